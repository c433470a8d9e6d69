#include "elements/flex/GenMass.h"

#include "numerics/GenMassInverse.h"

#include <algorithm>
#include <cmath>

namespace velto::flex {

namespace {

matrix Skew(const vector3& a) { return matrix::FromRows(0.0, -a.z, a.y, a.z, 0.0, -a.x, -a.y, a.x, 0.0); }

void AddColumn(DMatrix& P, unsigned int j, const vector3& v, double x = 1.0) {
  P(0, j) += x * v.x;
  P(1, j) += x * v.y;
  P(2, j) += x * v.z;
}

}  // namespace

// ---- kernels ----------------------------------------------------------------------------------------------

void SkewSkewUpper(const vector3& a, const vector3& b, smatrix& S) {
  S(0, 0) = -(a.y * b.y + a.z * b.z);
  S(1, 1) = -(a.x * b.x + a.z * b.z);
  S(2, 2) = -(a.x * b.x + a.y * b.y);
  S(0, 1) = b.x * a.y;
  S(0, 2) = b.x * a.z;
  S(1, 2) = b.y * a.z;
}

void SubSymPart(const matrix& M, smatrix& S) {
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) S(i, j) -= M.a[i][j] + M.a[j][i];
}

void AddSymPartScaled(const matrix& M, double x, smatrix& S) {
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) S(i, j) += x * (M.a[i][j] + M.a[j][i]);
}

void SymMinusATB(const smatrix& S, const matrix& M, const matrix& N, smatrix& R) {
  smatrix out = S;
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j)
      for (int k = 0; k < 3; ++k) out(i, j) -= M.a[k][i] * N.a[k][j];
  R = out;
}

void SymMinusABT(const smatrix& S, const matrix& M, const matrix& N, smatrix& R) {
  smatrix out = S;
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j)
      for (int k = 0; k < 3; ++k) out(i, j) -= M.a[i][k] * N.a[j][k];
  R = out;
}

void SymMinusPQT(const smatrix& S, const DMatrix& P, const DMatrix& Q, smatrix& R) {
  smatrix out = S;
  const unsigned int n = P.Columns();
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j)
      for (unsigned int k = 0; k < n; ++k) out(i, j) -= P(i, k) * Q(j, k);
  R = out;
}

void MatMinusPQT(const matrix& M, const DMatrix& P, const DMatrix& Q, matrix& R) {
  matrix out = M;
  const unsigned int n = P.Columns();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (unsigned int k = 0; k < n; ++k) out.a[i][j] -= P(i, k) * Q(j, k);
  R = out;
}

void SubSymTimes3xN(const smatrix& S, const DMatrix& A, DMatrix& P) {
  for (unsigned int k = 0; k < A.Columns(); ++k)
    for (int i = 0; i < 3; ++i) P(i, k) -= S(i, 0) * A(0, k) + S(i, 1) * A(1, k) + S(i, 2) * A(2, k);
}

void SubMatTimes3xN(const matrix& M, const DMatrix& A, DMatrix& P) {
  for (unsigned int k = 0; k < A.Columns(); ++k)
    for (int i = 0; i < 3; ++i) P(i, k) -= M.a[i][0] * A(0, k) + M.a[i][1] * A(1, k) + M.a[i][2] * A(2, k);
}

void SubMatTTimes3xN(const matrix& M, const DMatrix& A, DMatrix& P) {
  for (unsigned int k = 0; k < A.Columns(); ++k)
    for (int i = 0; i < 3; ++i) P(i, k) -= M.a[0][i] * A(0, k) + M.a[1][i] * A(1, k) + M.a[2][i] * A(2, k);
}

void SubATB(const DMatrix& A, const DMatrix& B, DMatrix& C) {
  for (unsigned int k = 0; k < A.Rows(); ++k)
    for (unsigned int i = 0; i < A.Columns(); ++i) {
      const double a = A(k, i);
      for (unsigned int j = 0; j < B.Columns(); ++j) C(i, j) -= a * B(k, j);
    }
}

void AddAB(const DMatrix& A, const DMatrix& B, DMatrix& C) {
  for (unsigned int i = 0; i < A.Rows(); ++i)
    for (unsigned int k = 0; k < A.Columns(); ++k) {
      const double a = A(i, k);
      for (unsigned int j = 0; j < B.Columns(); ++j) C(i, j) += a * B(k, j);
    }
}

void SubRowsCrossV(const DMatrix& P, const vector3& v, DMatrix& Q) {
  for (unsigned int i = 0; i < P.Rows(); ++i) {
    const vector3 x = VvV(vector3(P(i, 0), P(i, 1), P(i, 2)), v);
    Q(i, 0) -= x.x;
    Q(i, 1) -= x.y;
    Q(i, 2) -= x.z;
  }
}

void Add3xNTimesV(const DMatrix& T, const double* q, vector3& v) {
  for (unsigned int k = 0; k < T.Columns(); ++k) {
    v.x += T(0, k) * q[k];
    v.y += T(1, k) * q[k];
    v.z += T(2, k) * q[k];
  }
}

void AddTransposed3xNTimesV(const vector3& v, const DMatrix& T, double* g) {
  for (unsigned int k = 0; k < T.Columns(); ++k) g[k] += T(0, k) * v.x + T(1, k) * v.y + T(2, k) * v.z;
}

double* SubtractSym6x6FromBlock(const smatrix& B11, const matrix& B12, const smatrix& B22, double* cursor) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) *cursor++ -= B11(i, j);
    for (int j = 0; j < 3; ++j) *cursor++ -= B12.a[i][j];
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) *cursor++ -= B12.a[j][i];
    for (int j = 0; j < 3; ++j) *cursor++ -= B22(i, j);
  }
  return cursor;
}

double* SubtractSym6x6FromBlock(const baseMatrix6& B, double* cursor) {
  smatrix b11, b22;
  matrix b12;
  B.GetBlock11(b11);
  B.GetBlock12(b12);
  B.GetBlock22(b22);
  return SubtractSym6x6FromBlock(b11, b12, b22, cursor);
}

bool IsNearOne(double a, double tol) { return 1.0 - tol < a && a < 1.0 + tol; }

void NodeMassApply(const NodeMass& node, const vector3& u, const vector3& theta, vector3& f, vector3& t) {
  f = node.m * (u + VvV(theta, node.c));
  t = node.m * VvV(node.c, u) + node.J * theta;
}

void NodalMassProduct(const std::vector<NodeMass>& nodes, const double* X, DVector& Y) {
  Y.Resize(static_cast<unsigned int>(6 * nodes.size()));
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const double* x = X + 6 * k;
    vector3 f, t;
    NodeMassApply(nodes[k], {x[0], x[1], x[2]}, {x[3], x[4], x[5]}, f, t);
    double* y = Y.At(static_cast<unsigned int>(6 * k));
    y[0] = f.x, y[1] = f.y, y[2] = f.z, y[3] = t.x, y[4] = t.y, y[5] = t.z;
  }
}

void SparseRowsProduct(const SparseRows& S, const double* x, DVector& y) {
  y.SetZero();
  for (std::size_t i = 0; i < S.size() && i < y.Size(); ++i)
    for (const auto& [j, value] : S[i]) y[static_cast<unsigned int>(i)] += x[j] * value;
}

// ---- FEMGenMassMatrix ------------------------------------------------------------------------------------

void FEMGenMassMatrix::Prepare(int H, bool scalarMass, bool unitModal) {
  massIsScalar = scalarMass;
  modalIsUnit = unitModal;
  if (!RigidSym()) SetRigidPart(new smatrix6);
  Init(H, H);
  smatrix6H::SetZero();
}

bool FEMGenMassMatrix::Invert(FEMGenMassMatrix& out) const {
  InvertGenMassMatrix(*this, out);
  return true;
}

void FEMGenMassMatrix::MulVelocity(const vector3& v, const vector3& w, const double* qdot, vector3& f, vector3& t,
                                   DVector& g) const {
  const unsigned int H = static_cast<unsigned int>(GetH());
  f = massIsScalar ? B11()(0, 0) * v : B11() * v;
  f = f + B12() * w;
  Add3xNTimesV(transRows, qdot, f);
  t = B12().MulTV(v) + B22() * w;
  Add3xNTimesV(rotRows, qdot, t);
  g.Resize(H);
  if (modalIsUnit) {
    for (unsigned int i = 0; i < H; ++i) g[i] = qdot[i];
  } else {
    g.SetZero();
    for (unsigned int i = 0; i < H; ++i)
      for (unsigned int j = 0; j < H; ++j) g[i] += modalBlock(i, j) * qdot[j];
  }
  AddTransposed3xNTimesV(v, transRows, g.Data());
  AddTransposed3xNTimesV(w, rotRows, g.Data());
}

double* FEMGenMassMatrix::SubtractFromBlock(double* cursor, bool rigidPart, bool modalPart) const {
  const unsigned int H = static_cast<unsigned int>(GetH());
  if (rigidPart && !modalPart) return SubtractSym6x6FromBlock(B11(), B12(), B22(), cursor);
  if (modalPart && !rigidPart) {
    for (unsigned int i = 0; i < H; ++i)
      for (unsigned int j = 0; j < H; ++j) *cursor++ -= modalBlock(i, j);
    return cursor;
  }
  if (!rigidPart) return cursor;
  const auto modal = [&](unsigned int i, unsigned int j) {
    return modalIsUnit ? (i == j ? 1.0 : 0.0) : modalBlock(i, j);
  };
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) {
      double x;
      if (i < 3) x = j < 3 ? B11()(i, j) : B12().a[i][j - 3];
      else x = j < 3 ? B12().a[j][i - 3] : B22()(i - 3, j - 3);
      *cursor++ -= x;
    }
    const DMatrix& rows = i < 3 ? transRows : rotRows;
    for (unsigned int k = 0; k < H; ++k) *cursor++ -= rows(i % 3, k);
  }
  for (unsigned int m = 0; m < H; ++m) {
    for (int i = 0; i < 3; ++i) *cursor++ -= transRows(i, m);
    for (int i = 0; i < 3; ++i) *cursor++ -= rotRows(i, m);
    for (unsigned int k = 0; k < H; ++k) *cursor++ -= modal(m, k);
  }
  return cursor;
}

// ---- FEMGenMassMatrixBlocks ------------------------------------------------------------------------------

void FEMGenMassMatrixBlocks::Resize(int H, bool scalarMass, bool unitModal) {
  massIsScalar = scalarMass;
  modalIsUnit = unitModal;
  Init(H, H);
  SetRigidPart(new smatrix6);
  const std::size_t h = static_cast<std::size_t>(H);
  couplingTerms.assign(h, matrix());
  rotInertiaTerms1.assign(h, smatrix());
  rotInertiaTerms2.assign(h, smatrix());
  rotModalTerms.assign(h, DMatrix());
  for (DMatrix& m : rotModalTerms) m.Resize(3, static_cast<unsigned int>(H));
  rotInertiaCross.assign(h, {});
  for (std::size_t j = 0; j < h; ++j) rotInertiaCross[j].assign(j, matrix());
  rotInertiaCrossSym.assign(h > 0 ? 3 * h * (h - 1) : 0, 0.0);
  offsetRows.Resize(3, static_cast<unsigned int>(H));
  coriolisRows.Resize(3, static_cast<unsigned int>(H));
}

void FEMGenMassMatrixBlocks::SetZero() {
  smatrix6H::SetZero();
  offsetRows.SetZero();
  coriolisRows.SetZero();
  for (std::size_t j = 0; j < couplingTerms.size(); ++j) {
    couplingTerms[j] = matrix();
    rotInertiaTerms1[j] = smatrix();
    rotModalTerms[j].SetZero();
    rotInertiaTerms2[j] = smatrix();
    for (matrix& w : rotInertiaCross[j]) w = matrix();
  }
  std::fill(rotInertiaCrossSym.begin(), rotInertiaCrossSym.end(), 0.0);
}

void FEMGenMassMatrixBlocks::SymmetriseCross() {
  const std::size_t h = rotInertiaCross.size();
  rotInertiaCrossSym.assign(h > 0 ? 3 * h * (h - 1) : 0, 0.0);
  double* out = rotInertiaCrossSym.data();
  for (std::size_t j = 0; j < h; ++j)
    for (const matrix& M : rotInertiaCross[j])
      for (int i = 0; i < 3; ++i)
        for (int k = i; k < 3; ++k) *out++ = M.a[i][k] + M.a[k][i];
}

FEMGenMassMatrixBlocks& FEMGenMassMatrixBlocks::CopyFrom(const FEMGenMassMatrixBlocks& other) {
  if (!RigidSym()) SetRigidPart(new smatrix6);
  if (GetH() != other.GetH() || modalIsUnit != other.modalIsUnit) {
    modalIsUnit = other.modalIsUnit;
    Init(other.GetH(), other.GetH());
  }
  Assign(other);
  couplingTerms = other.couplingTerms;
  rotInertiaTerms1 = other.rotInertiaTerms1;
  rotInertiaTerms2 = other.rotInertiaTerms2;
  rotInertiaCross = other.rotInertiaCross;
  rotInertiaCrossSym = other.rotInertiaCrossSym;
  rotModalTerms = other.rotModalTerms;
  offsetRows = other.offsetRows;
  coriolisRows = other.coriolisRows;
  return *this;
}

void FEMGenMassMatrixBlocks::AssembleAt(const double* q, int order, FEMGenMassMatrix& M) const {
  M.Assign(*this);
  if (order < 1) return;
  const std::size_t H = couplingTerms.size();
  matrix& b12 = M.B12();
  smatrix& b22 = M.B22();
  for (std::size_t j = 0; j < H; ++j) {
    const double qj = q[j];
    if (qj == 0.0) continue;
    b12.AddScaled(couplingTerms[j], qj);
    b22.AddScaled(rotInertiaTerms1[j], qj);
    const DMatrix& R = rotModalTerms[j];
    for (unsigned int i = 0; i < 3; ++i)
      for (unsigned int k = 0; k < R.Columns(); ++k) M.rotRows(i, k) += qj * R(i, k);
    if (order < 2) continue;
    b22.AddScaled(rotInertiaTerms2[j], qj * qj);
    const double* cross = j > 0 ? CrossSym(j, 0) : nullptr;
    for (std::size_t k = 0; k < j; ++k, cross += 6) AddSymScaled(cross, qj * q[k], b22);
  }
}

// ---- invariants -------------------------------------------------------------------------------------------

void ComputeInvariants(double totalMass, const std::vector<LumpedNode>& nodes, int H, const double* const* shapes,
                       int order, FEMGenMassMatrixBlocks& out) {
  out.Resize(H, true, true);
  out.SetZero();
  smatrix& b11 = out.B11();
  matrix& b12 = out.B12();
  smatrix& b22 = out.B22();
  b11 = smatrix(totalMass, totalMass, totalMass);
  DMatrix mu(3, static_cast<unsigned int>(H));  // Σ m u_j
  mu.SetZero();
  std::vector<vector3> u(static_cast<std::size_t>(H)), th(static_cast<std::size_t>(H)), w(static_cast<std::size_t>(H));
  for (std::size_t p = 0; p < nodes.size(); ++p) {
    const LumpedNode& n = nodes[p];
    const double m = n.mass.m;
    const vector3& r = n.r;
    const vector3& c = n.mass.c;
    const smatrix& J = n.mass.J;
    const vector3 s = r + c;
    const vector3 mr = m * r;
    // Constant blocks.
    b12 -= Skew(m * s);
    smatrix rr;
    SkewSkewUpper(r, mr, rr);
    b22 += J;
    b22 -= rr;
    SubSymPart(Skew(c) * Skew(mr), b22);
    for (int j = 0; j < H; ++j) {
      const double* x = shapes[j] + 6 * p;
      u[j] = {x[0], x[1], x[2]};
      th[j] = {x[3], x[4], x[5]};
      w[j] = u[j] + VvV(th[j], c);  // the node's mass-centre motion in mode j
      AddColumn(out.transRows, static_cast<unsigned int>(j), m * w[j]);
      AddColumn(out.rotRows, static_cast<unsigned int>(j), VvV(mr, w[j]) + VvV(m * c, u[j]) + J * th[j]);
      AddColumn(mu, static_cast<unsigned int>(j), m * u[j]);
      AddColumn(out.offsetRows, static_cast<unsigned int>(j), VvV(th[j], m * c));
    }
    if (order < 1) continue;
    for (int j = 0; j < H; ++j) {
      const vector3 muj = m * u[j];
      const matrix muSkew = Skew(muj);
      out.couplingTerms[j] -= muSkew;
      SubSymPart(Skew(s) * muSkew, out.rotInertiaTerms1[j]);
      for (int k = 0; k < H; ++k) AddColumn(out.rotModalTerms[j], static_cast<unsigned int>(k), VvV(muj, w[k]));
      if (order < 2) continue;
      smatrix sq;
      SkewSkewUpper(muj, u[j], sq);
      out.rotInertiaTerms2[j] -= sq;
      for (int k = 0; k < j; ++k) out.rotInertiaCross[j][k] -= muSkew * Skew(u[k]);
    }
  }
  for (unsigned int j = 0; j < static_cast<unsigned int>(H); ++j) {
    for (unsigned int i = 0; i < 3; ++i) out.coriolisRows(i, j) = 2.0 * mu(i, j) + out.offsetRows(i, j);
  }
  out.SymmetriseCross();
}

}  // namespace velto::flex
