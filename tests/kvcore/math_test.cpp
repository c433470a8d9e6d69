// The geometric library: vectors, the 3x3 family, placements and their rates, rotations, loads, mass
// records, planes and quaternions. Answers come from hand-built matrices, closed forms and finite
// differences, never from the library's own formulas.
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kvcore/kvmath.h"

namespace {

constexpr double kPi = 3.141592653589793;

void ExpectVec(const vector3& a, const vector3& b, double tol, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

void ExpectMat(const baseMatrix& a, const baseMatrix& b, double tol, const std::string& what = "") {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.Get(i, j), b.Get(i, j), tol) << what << " (" << i << "," << j << ")";
}

// Rotations written out by hand.
matrix Rx(double t) { return matrix::FromRows(1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t)); }
matrix Ry(double t) { return matrix::FromRows(std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t)); }
matrix Rz(double t) { return matrix::FromRows(std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1); }

// A placement as a dense 4x4 array, the independent reference of the trans products.
using M4 = std::array<std::array<double, 4>, 4>;

M4 Dense(const matrix& R, const vector3& o) {
  M4 m{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = R.a[i][j];
    m[i][3] = o[i];
  }
  m[3][3] = 1.0;
  return m;
}

M4 Mul4(const M4& a, const M4& b) {
  M4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

// The inverse of a rigid placement computed the long way (Gauss-Jordan on the 4x4 form).
M4 Inv4(M4 a) {
  M4 r{};
  for (int i = 0; i < 4; ++i) r[i][i] = 1.0;
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int i = c + 1; i < 4; ++i)
      if (std::fabs(a[i][c]) > std::fabs(a[p][c])) p = i;
    std::swap(a[c], a[p]);
    std::swap(r[c], r[p]);
    const double d = a[c][c];
    for (int j = 0; j < 4; ++j) {
      a[c][j] /= d;
      r[c][j] /= d;
    }
    for (int i = 0; i < 4; ++i)
      if (i != c) {
        const double f = a[i][c];
        for (int j = 0; j < 4; ++j) {
          a[i][j] -= f * a[c][j];
          r[i][j] -= f * r[c][j];
        }
      }
  }
  return r;
}

void ExpectTrans(const trans& t, const M4& m, double tol, const std::string& what = "") {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(t.rotation.a[i][j], m[i][j], tol) << what;
    EXPECT_NEAR(t.origin[i], m[i][3], tol) << what;
  }
}

void ExpectDetrans(const detrans& d, const M4& m, double tol, const std::string& what = "") {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(d.rotation.a[i][j], m[i][j], tol) << what << " R(" << i << "," << j << ")";
    EXPECT_NEAR(d.origin[i], m[i][3], tol) << what << " o(" << i << ")";
  }
}

M4 Lin(double ka, const M4& a, double kb, const M4& b) {
  M4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = ka * a[i][j] + kb * b[i][j];
  return r;
}

// Two general placements.
trans GeneralA() { return trans(vector3(0.3, -1.2, 2.5), Rz(0.4) * Ry(-1.1) * Rx(2.3)); }
trans GeneralB() { return trans(vector3(-0.7, 0.2, 0.9), Rx(-0.6) * Rz(2.9) * Ry(0.35)); }

}  // namespace

// ---- vectors -------------------------------------------------------------------------------------

TEST(KvVector, NormsAndProducts) {
  EXPECT_EQ(EuclidNorm(vector3(1, 2, 2)), 3.0);
  EXPECT_EQ(EuclidNormPrecise(vector3(1, 2, 2)), 3.0);
  // Components whose squares overflow or underflow.
  EXPECT_DOUBLE_EQ(EuclidNormPrecise(vector3(3e200, 4e200, 0)), 5e200);
  EXPECT_DOUBLE_EQ(EuclidNormPrecise(vector3(0, 3e-200, 4e-200)), 5e-200);
  EXPECT_DOUBLE_EQ(EuclidNormSqrPrecise(vector3(3e-150, 4e-150, 0)), 25e-300);

  ExpectVec(VvV(vector3(1, 0, 0), vector3(0, 1, 0)), vector3(0, 0, 1), 0);  // right-handed
  ExpectVec(VvV(vector3(1, 2, 3), vector3(4, 5, 6)), vector3(-3, 6, -3), 0);
  EXPECT_EQ(VxV(vector3(1, 2, 3), vector3(4, 5, 6)), 32.0);
  ExpectVec(Hadamard(vector3(1, 2, 3), vector3(4, 5, 6)), vector3(4, 10, 18), 0);
  ExpectVec(UnitVector(vector3(0, 3, 4)), vector3(0, 0.6, 0.8), 1e-16);
  ExpectVec(UnitVector(nullVector3), nullVector3, 0);
  EXPECT_TRUE(IsIdentity(vector3(0, 0.6, 0.8)));
  EXPECT_FALSE(IsIdentity(vector3(0, 0.6, 0.9)));

  vector3 small(1e-13, -2.0, -1e-14);
  NullVecComps_ifSmall(small);
  EXPECT_EQ(small.x, 0.0);
  EXPECT_EQ(small.y, -2.0);
  EXPECT_EQ(small.z, 0.0);
}

TEST(KvVector, ProjectionRotationAndEquality) {
  // The part normal to the direction.
  ExpectVec(vector3(3, 4, 5).projection(vector3(0, 0, 2)), vector3(3, 4, 0), 1e-15);
  ExpectVec(vector3(1, 1, 0).projection(vector3(1, -1, 0)), vector3(1, 1, 0), 1e-15);
  ExpectVec(vector3(1, 2, 3).projection(nullVector3), vector3(1, 2, 3), 0);
  // Right-hand turns.
  ExpectVec(vector3(1, 0, 0).rotate(vector3(0, 0, 5), kPi / 2), vector3(0, 1, 0), 1e-15);
  const vector3 axis = UnitVector(vector3(1, 2, -0.5));
  const vector3 v(0.3, -0.4, 1.2);
  ExpectVec(v.rotate(axis, 0.77), REPundo(0.77 * axis) * v, 1e-14);
  // Positions coincide within the geometric zero.
  EXPECT_TRUE(vector3(1, 2, 3) == vector3(1 + 4e-7, 2, 3));
  EXPECT_FALSE(vector3(1, 2, 3) == vector3(1 + 4e-6, 2, 3));
  EXPECT_FALSE(IsEqual(vector3(1, 2, 3), vector3(1 + 1e-15, 2, 3), 0.0));
  // A position keeps its length.
  const uvector p(vector3(3, 4, 12));
  EXPECT_EQ(EuclidNorm(p), 13.0);
}

TEST(KvVector, Angles) {
  EXPECT_NEAR(angle(vector3(1, 0, 0), vector3(0, 2, 0)), kPi / 2, 1e-15);
  EXPECT_NEAR(angle(vector3(1, 0, 0), vector3(-1, 1e-9, 0)), kPi - 1e-9, 1e-15);
  EXPECT_NEAR(angle(vector3(1, 0, 0), vector3(1, 1e-9, 0)), 1e-9, 1e-20);  // acos would lose this
  // Signed about the third vector.
  EXPECT_NEAR(angle(vector3(1, 0, 0), vector3(0, 1, 0), vector3(0, 0, 1)), kPi / 2, 1e-15);
  EXPECT_NEAR(angle(vector3(1, 0, 0), vector3(0, 1, 0), vector3(0, 0, -1)), -kPi / 2, 1e-15);
  EXPECT_NEAR(angle(vector3(1, 0, 7), vector3(-1, -1, -3), vector3(0, 0, 2)), -3 * kPi / 4, 1e-15);

  struct Case {
    double x, norm;
  };
  for (const Case& c : {Case{kPi, -kPi}, Case{-kPi, -kPi}, Case{3 * kPi, -kPi}, Case{0.5, 0.5}, Case{2 * kPi + 0.5, 0.5},
                        Case{-2 * kPi - 0.5, -0.5}})
    EXPECT_NEAR(normAngle(c.x), c.norm, 1e-14) << c.x;
  struct Add {
    double a, b, d;
  };
  for (const Add& c : {Add{0.1, 0.3, 0.2}, Add{3.0, -3.0, 2 * kPi - 6.0}, Add{-3.0, 3.0, 6.0 - 2 * kPi},
                       Add{0.0, kPi, kPi}, Add{0.0, -kPi, kPi}, Add{1.0, 1.0 + 4 * kPi, 0.0}}) {
    const double d = addAngle(c.a, c.b);
    EXPECT_NEAR(d, c.d, 1e-14) << c.a << " " << c.b;
    EXPECT_GT(d, -kPi);
    EXPECT_LE(d, kPi);
  }
}

// ---- 3x3 matrices ---------------------------------------------------------------------------------

TEST(KvMatrix, ConstructionOrderAndAccess) {
  // Nine values column by column; columns counted from 1 by col and from 0 by GetCol.
  const matrix M(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_EQ(M(0, 1), 4.0);
  EXPECT_EQ(M(2, 0), 3.0);
  ExpectVec(M.col(1), vector3(1, 2, 3), 0);
  ExpectVec(M.col(3), vector3(7, 8, 9), 0);
  ExpectVec(M.GetCol(1), vector3(4, 5, 6), 0);
  ExpectVec(M.GetRow(0), vector3(1, 4, 7), 0);
  ExpectVec(M.col(4), nullVector3, 0);
  ExpectMat(matrix(vector3(1, 2, 3), vector3(4, 5, 6), vector3(7, 8, 9)), M, 0);
  ExpectMat(transpose(M), matrix::FromRows(1, 2, 3, 4, 5, 6, 7, 8, 9), 0);
  // A vector in the axes that are M's columns: Mᵀ·v.
  ExpectVec(VxM(vector3(1, 0, 0), M), vector3(1, 4, 7), 0);
  ExpectVec(MxV(M, vector3(1, 0, 0)), vector3(1, 2, 3), 0);
  // Six-value symmetric constructor takes the upper triangle row by row.
  const smatrix S(1, -0.1, 0.2, 2, 0.3, 3);
  EXPECT_EQ(S(1, 0), -0.1);
  EXPECT_EQ(S(2, 1), 0.3);
  EXPECT_EQ(S(2, 2), 3.0);
  ExpectMat(smatrix(4, 5, 6), matrix::Diagonal(4, 5, 6), 0);
}

TEST(KvMatrix, ProductsInverseAndTransposeAgainstHandValues) {
  const matrix A = matrix::FromRows(4, 7, 2, 3, 6, 1, 2, 5, 3);  // det 9
  const matrix B = matrix::FromRows(1, 0, -1, 2, 1, 0, 0, 3, 1);
  EXPECT_DOUBLE_EQ(A.Det(), 9.0);
  ExpectMat(A * B, matrix::FromRows(18, 13, -2, 15, 9, -2, 12, 14, 1), 0);
  ExpectMat(inverse(A), (1.0 / 9.0) * matrix::FromRows(13, -11, -5, -7, 8, 2, 3, -6, 3), 1e-15);
  matrix inv;
  ASSERT_TRUE(TryInverse(A, inv));
  ExpectMat(A * inv, matrix::Identity(), 1e-14);
  EXPECT_FALSE(TryInverse(matrix::FromRows(1, 2, 3, 2, 4, 6, 0, 1, 1), inv));
  EXPECT_FALSE(TryInverse(nullMatrix3, inv));
  // Symmetric inverse.
  const smatrix S(4, 1, 0, 3, 1, 2);  // det 18
  ExpectMat(inverse(S), (1.0 / 18.0) * smatrix(5, -2, 1, 8, -4, 11), 1e-15);
  smatrix sinv;
  EXPECT_FALSE(TryInverse(smatrix(1, 1, 0, 1, 0, 0), sinv));
  // Products with the inverse of a rotation.
  const matrix R = Rz(0.3) * Rx(-1.2);
  ExpectMat(iAxA(R, B), transpose(R) * B, 1e-15);
  ExpectMat(AxiA(B, R), B * transpose(R), 1e-15);
  ExpectMat(iAxA(R, R), matrix::Identity(), 1e-15);
}

TEST(KvMatrix, CongruenceAndCrossProductForms) {
  const matrix R = Rz(0.7) * Ry(0.2) * Rx(-0.4);
  const smatrix J(2, -0.3, 0.1, 3, 0.25, 4);
  const matrix dense = R * matrix(J) * transpose(R);
  ExpectMat(TxAxIT(R, J), dense, 1e-14);
  const matrix T2 = Rx(1.0);
  ExpectMat(T1xAxIT2(R, J, T2), R * matrix(J) * transpose(T2), 1e-14);
  // Into a block of the kind the result needs.
  smatrix out;
  TxAxIT(R, J, out);
  ExpectMat(out, dense, 1e-14);
  imatrix iout;
  TxAxIT(R, imatrix(2.5), iout);
  EXPECT_NEAR(iout.s, 2.5, 1e-15);

  const vector3 v(0.3, -1.1, 2.0), u(-0.5, 0.4, 0.9);
  ExpectVec(tilByV(v) * u, VvV(v, u), 1e-15);
  const matrix A = matrix::FromRows(1, 2, 0, -1, 3, 1, 2, 0, 4);
  ExpectVec(tilVxM(v, A) * u, VvV(v, A * u), 1e-14);
  ExpectVec(MxtilV(A, v) * u, A * VvV(v, u), 1e-14);
  ExpectVec(tilVxM(v, J) * u, VvV(v, J * u), 1e-14);
  ExpectMat(VTxV(v, u), matrix::FromRows(v.x * u.x, v.x * u.y, v.x * u.z, v.y * u.x, v.y * u.y, v.y * u.z, v.z * u.x,
                                         v.z * u.y, v.z * u.z),
            0);
  ExpectMat(VTxV(v), VTxV(v, v), 0);
}

// Every kind against its dense form, through the virtual interface.
TEST(KvMatrix, KindsActLikeTheirDenseForms) {
  std::unique_ptr<baseMatrix> kinds[] = {std::make_unique<imatrix>(1.5), std::make_unique<dmatrix>(1, -2, 3),
                                         std::make_unique<smatrix>(1, 2, 3, 4, 5, 6),
                                         std::make_unique<matrix>(1, -2, 3, 4, 0, 6, -7, 8, 9)};
  const matrix dense[] = {matrix::Diagonal(1.5, 1.5, 1.5), matrix::Diagonal(1, -2, 3),
                          matrix::FromRows(1, 2, 3, 2, 4, 5, 3, 5, 6), matrix(1, -2, 3, 4, 0, 6, -7, 8, 9)};
  const vector3 v(0.5, -1.5, 2.0);
  for (int k = 0; k < 4; ++k) {
    const baseMatrix& m = *kinds[k];
    EXPECT_EQ(m.GetType(), k + 1);
    ExpectMat(m, dense[k], 0, "kind " + std::to_string(k + 1));
    ExpectVec(MxV(m, v), dense[k] * v, 1e-15);
    ExpectVec(VxM(v, m), transpose(dense[k]) * v, 1e-15);
    vector3 acc(1, 1, 1);
    m.MulAdd(v, acc);
    m.MulAdd(v, acc);
    ExpectVec(acc, vector3(1, 1, 1) + 2.0 * (dense[k] * v), 1e-14);
    matrix t;
    m.TransposeInto(t);
    ExpectMat(t, transpose(dense[k]), 0);
    EXPECT_EQ(m.MaxAbs(), dense[k].MaxAbs());
    EXPECT_EQ(m.IsSymmetric(), dense[k].IsSymmetric());
    EXPECT_EQ(m.IsDiagonal(), dense[k].IsDiagonal());
    std::unique_ptr<baseMatrix> c(m.Clone());
    c->AddScaled(m, 2.0);  // 3·m
    ExpectMat(*c, 3.0 * dense[k], 1e-15);
    c->Sub(m);
    c->Negate();  // −2·m
    ExpectMat(*c, -2.0 * dense[k], 1e-15);
    double buf[4 * 5] = {};
    m.PutInto(buf + 5 + 1, 5);
    EXPECT_EQ(buf[5 + 1 + 2 * 5 + 2], dense[k](2, 2));
    EXPECT_EQ(buf[5 + 1 + 1 * 5 + 0], dense[k](1, 0));
    EXPECT_EQ(buf[0], 0.0);
  }
  // A kind keeps its structure: a diagonal block takes only the diagonal of a general one.
  dmatrix d;
  d.Assign(dense[3]);
  ExpectMat(d, matrix::Diagonal(1, 0, 9), 0);
  smatrix s;
  s.Assign(dense[3]);
  EXPECT_EQ(s(1, 0), 4.0);  // the upper element (0, 1)
  EXPECT_TRUE(matrix::Identity().IsIdentity());
  EXPECT_TRUE(smatrix(1 + 1e-10, 1e-10, 0, 1, 0, 1).IsIdentity(1e-9));
  EXPECT_FALSE(smatrix(1 + 1e-10, 1e-10, 0, 1, 0, 1).IsIdentity());
}

TEST(KvMatrix, ResultKindsAndWideningSum) {
  struct Case {
    int kind, add2, txaxit, t1xaxit2, tilv;
  };
  // add2: the kind of the sum with a diagonal block.
  for (const Case& c : {Case{0, 2, 0, 0, 0}, Case{1, 2, 1, 4, 4}, Case{2, 2, 3, 4, 4}, Case{3, 3, 3, 4, 4},
                        Case{4, 4, 4, 4, 4}}) {
    EXPECT_EQ(Get_AddMatr_ResType(c.kind, mt_dmatrix), c.add2) << c.kind;
    EXPECT_EQ(Get_TxAxIT_ResType(c.kind), c.txaxit) << c.kind;
    EXPECT_EQ(Get_T1xAxIT2_ResType(c.kind), c.t1xaxit2) << c.kind;
    EXPECT_EQ(Get_tilVxM_ResType(c.kind), c.tilv) << c.kind;
    std::unique_ptr<baseMatrix> b(baseMatrix::GetpNewMatr3ByType(c.kind));
    EXPECT_EQ(b ? static_cast<int>(b->GetType()) : 0, c.kind);
    if (b) {
      EXPECT_TRUE(b->IsNull());
    }
  }
  baseMatrix* p = nullptr;
  AddMatrAnyway(p, dmatrix(1, 2, 3));  // created
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetType(), mt_dmatrix);
  AddMatrAnyway(p, imatrix(1));  // fits
  EXPECT_EQ(p->GetType(), mt_dmatrix);
  AddMatrAnyway(p, smatrix(0, 1, 0, 0, 0, 0));  // widened to symmetric
  EXPECT_EQ(p->GetType(), mt_smatrix);
  AddMatrAnyway(p, matrix::FromRows(0, 0, 0, 0, 0, 5, 0, 0, 0));  // widened to general
  EXPECT_EQ(p->GetType(), mt_matrix);
  ExpectMat(*p, matrix::FromRows(2, 1, 0, 1, 3, 5, 0, 0, 4), 0);
  delete p;
}

// ---- placements -----------------------------------------------------------------------------------

TEST(KvTrans, FrameConventionAndComposition) {
  const trans Tz90(vector3(0, 0, 0), Rz(kPi / 2));
  const trans Tx(vector3(1, 0, 0));
  // x_parent = R·x_local + o: first the translation of the inner frame, then the rotation.
  ExpectVec(TransPoint(AxA(Tz90, Tx), vector3(1, 0, 0)), vector3(0, 2, 0), 1e-15);
  ExpectVec(TransPoint(AxA(Tx, Tz90), vector3(1, 0, 0)), vector3(1, 1, 0), 1e-15);
  // The columns of R are the local axes.
  ExpectVec(TransVector(Tz90, vector3(1, 0, 0)), Tz90.rotation.col(1), 0);
  ExpectVec((Tz90 * uvector(1, 0, 0)), vector3(0, 1, 0), 1e-15);

  const trans A = GeneralA(), B = GeneralB();
  const M4 a = Dense(A.rotation, A.origin), b = Dense(B.rotation, B.origin);
  ExpectTrans(AxA(A, B), Mul4(a, b), 1e-14, "AxA");
  ExpectTrans(A * B, Mul4(a, b), 1e-14, "A*B");
  ExpectTrans(iAxA(A, B), Mul4(Inv4(a), b), 1e-14, "iAxA");
  ExpectTrans(AxiA(A, B), Mul4(a, Inv4(b)), 1e-14, "AxiA");
  ExpectTrans(inverse(A), Inv4(a), 1e-14, "inverse");
  EXPECT_TRUE(iAxA(A, A).IsIdentity(1e-14));
  EXPECT_TRUE(AxiA(B, B).IsIdentity(1e-14));
  EXPECT_TRUE(AxA(A, inverse(A)).IsIdentity(1e-14));
  ExpectTrans(iAxA(A, AxA(A, B)), b, 1e-14, "iAxA(a, AxA(a, b))");

  const vector3 p(0.4, -2.0, 1.3);
  ExpectVec(VxT(TxV(A, p), A), p, 1e-14);
  ExpectVec(TransPoint(inverse(A), p), VxT(p, A), 1e-14);
  trans I = A;
  I.SetIdentity();
  EXPECT_TRUE(I.IsIdentity());
}

namespace {

// A moving frame with closed-form rates: rotation φ(t) = φ0 + φ1·t about a fixed axis composed with a
// second steady turn, origin o(t) = o0 + o1·t + o2·t².
struct Motion {
  vector3 axis = UnitVector(vector3(0.3, -0.5, 0.8));
  double w = 0.9;
  matrix R0 = Rx(0.4) * Rz(-0.3);

  trans At(double t) const {
    return trans(vector3(0.2 + 0.5 * t + 0.3 * t * t, -1.0 + 0.1 * t - 0.2 * t * t, 0.7 - 0.4 * t + 0.05 * t * t),
                 REPundo((w * t) * axis) * R0);
  }
  // Central differences of the placement, h = 1e-5 (first) and 1e-4 (second).
  M4 Rate(double t) const {
    const double h = 1e-5;
    const trans p = At(t + h), m = At(t - h);
    return Lin(0.5 / h, Dense(p.rotation, p.origin), -0.5 / h, Dense(m.rotation, m.origin));
  }
  detrans RateExact(double t) const {
    const trans T = At(t);
    return B1byLVW(T.rotation, vector3(0.5 + 0.6 * t, 0.1 - 0.4 * t, -0.4 + 0.1 * t), w * axis);
  }
  detrans AccelExact(double t) const {
    const trans T = At(t);
    return B2byLWAE(T.rotation, w * axis, vector3(0.6, -0.4, 0.1), nullVector3);
  }
};

}  // namespace

TEST(KvTrans, InverseRateMatchesFiniteDifference) {
  // T(t): a turn about z by ωt, then a translation by (vt, 0, 0).
  const double w = 0.7, v = 1.3, h = 1e-6;
  auto T = [&](double t) { return trans(vector3(v * t, 0, 0), Rz(w * t)); };
  // Its inverse written out by hand: rotation by −ωt, origin −Rz(−ωt)·(vt, 0, 0).
  auto Tinv = [&](double t) { return Dense(Rz(-w * t), -(Rz(-w * t) * vector3(v * t, 0, 0))); };
  for (double t : {0.0, 0.4, 2.5}) {
    const matrix dR = w * matrix::FromRows(-std::sin(w * t), -std::cos(w * t), 0, std::cos(w * t), -std::sin(w * t), 0,
                                           0, 0, 0);
    const detrans V(vector3(v, 0, 0), dR);
    ExpectDetrans(inverse_B1(T(t), V), Lin(0.5 / h, Tinv(t + h), -0.5 / h, Tinv(t - h)), 1e-6,
                  "t=" + std::to_string(t));
    // The same rate from velocities, and the angular velocity back from it.
    const detrans V2 = B1byLVW(Rz(w * t), vector3(v, 0, 0), vector3(0, 0, w));
    ExpectMat(V2.rotation, dR, 1e-15);
    ExpectVec(omega_MxtM(dR, Rz(w * t)), vector3(0, 0, w), 1e-15);
    ExpectVec(V.AngularVelocity(Rz(w * t)), vector3(0, 0, w), 1e-15);
  }
}

TEST(KvTrans, RatesOfGeneralMotionMatchFiniteDifferences) {
  const Motion m;
  const Motion other{UnitVector(vector3(-0.2, 0.9, 0.1)), -1.4, Ry(1.0)};
  for (double t : {0.0, 0.8, -1.7}) {
    const std::string at = "t=" + std::to_string(t);
    const trans T = m.At(t);
    const detrans V = m.RateExact(t);
    ExpectDetrans(V, m.Rate(t), 1e-8, "B1byLVW " + at);
    // Angular velocity in parent axes.
    ExpectVec(omega_MxtM(V.rotation, T.rotation), m.w * m.axis, 1e-14, at.c_str());
    // Velocity of a point of the frame.
    const uvector p(vector3(0.3, 0.8, -1.1));
    const double h = 1e-5;
    ExpectVec(V * p, (TransPoint(m.At(t + h), p) - TransPoint(m.At(t - h), p)) / (2 * h), 1e-8, at.c_str());
    // The inverse and its first and second derivatives.
    auto inv = [&](double s) {
      const trans I = inverse(m.At(s));
      return Dense(I.rotation, I.origin);
    };
    ExpectDetrans(inverse_B1(T, V), Lin(0.5 / h, inv(t + h), -0.5 / h, inv(t - h)), 1e-8, "inverse_B1 " + at);
    const double h2 = 1e-4;
    M4 second = Lin(1.0 / (h2 * h2), inv(t + h2), 1.0 / (h2 * h2), inv(t - h2));
    second = Lin(1.0, second, -2.0 / (h2 * h2), inv(t));
    ExpectDetrans(inverse_B2(T, V, m.AccelExact(t)), second, 1e-6, "inverse_B2 " + at);
    // Acceleration of the frame itself.
    const trans Tp = m.At(t + h2), Tm = m.At(t - h2);
    M4 acc = Lin(1.0 / (h2 * h2), Dense(Tp.rotation, Tp.origin), 1.0 / (h2 * h2), Dense(Tm.rotation, Tm.origin));
    acc = Lin(1.0, acc, -2.0 / (h2 * h2), Dense(T.rotation, T.origin));
    ExpectDetrans(m.AccelExact(t), acc, 1e-6, "B2byLWAE " + at);

    // Rate of a relative placement T1⁻¹·T2 (frame 2 seen from frame 1): product rule.
    const trans T2 = other.At(t);
    const detrans V2 = other.RateExact(t);
    const detrans rel = AxA(inverse_B1(T, V), T2) + iAxA(T, V2);
    auto relAt = [&](double s) {
      const trans r = iAxA(m.At(s), other.At(s));
      return Dense(r.rotation, r.origin);
    };
    ExpectDetrans(rel, Lin(0.5 / h, relAt(t + h), -0.5 / h, relAt(t - h)), 1e-8, "relative " + at);
    // Rate of T1·T2⁻¹, and of T1·T2 in operator form.
    const detrans relB = AxiA(V, T2) + AxA(T, inverse_B1(T2, V2));
    auto relBAt = [&](double s) {
      const trans r = AxiA(m.At(s), other.At(s));
      return Dense(r.rotation, r.origin);
    };
    ExpectDetrans(relB, Lin(0.5 / h, relBAt(t + h), -0.5 / h, relBAt(t - h)), 1e-8, "AxiA rate " + at);
    const detrans prod = V * T2 + T * V2;
    auto prodAt = [&](double s) {
      const trans r = m.At(s) * other.At(s);
      return Dense(r.rotation, r.origin);
    };
    ExpectDetrans(prod, Lin(0.5 / h, prodAt(t + h), -0.5 / h, prodAt(t - h)), 1e-8, "product rate " + at);
    // The acceleration of a point seen from a moving frame: D = (T⁻¹)¨·T2 + 2·(T⁻¹)˙·Ṫ2 + T⁻¹·T̈2.
    const detrans D = inverse_B2(T, V, m.AccelExact(t)) * T2 + 2.0 * (inverse_B1(T, V) * V2) +
                      inverse(T) * other.AccelExact(t);
    auto relP = [&](double s) { return TransPoint(iAxA(m.At(s), other.At(s)), p); };
    ExpectVec(D * p, (relP(t + h2) - 2.0 * relP(t) + relP(t - h2)) / (h2 * h2), 1e-6, ("point acc " + at).c_str());
  }
}

// ---- rotations ------------------------------------------------------------------------------------

TEST(KvRotation, RotationVectorConversions) {
  // A rotation about x alone: the first parameter is the angle.
  ExpectMat(REPundo(vector3(0.6, 0, 0)), Rx(0.6), 1e-15);
  ExpectMat(REPundo(0, 0, -1.2), Rz(-1.2), 1e-15);
  ExpectVec(REPdo(Rx(0.6)), vector3(0.6, 0, 0), 1e-15);
  ExpectVec(REPdo(Ry(-2.0)), vector3(0, -2.0, 0), 1e-15);
  ExpectVec(REPdo(matrix::Identity()), nullVector3, 0);

  const vector3 e = UnitVector(vector3(0.2, -0.7, 0.4));
  for (double t : {0.0, 1e-9, 1e-5, 0.3, 2.0, 2.99, 3.01, kPi - 1e-4, kPi - 1e-9, kPi}) {
    const vector3 phi = t * e;
    const matrix R = REPundo(phi);
    // The angle and axis by hand, via Rodrigues written out independently.
    const matrix K = matrix::FromRows(0, -e.z, e.y, e.z, 0, -e.x, -e.y, e.x, 0);
    ExpectMat(R, matrix::Identity() + std::sin(t) * K + (1 - std::cos(t)) * (K * K), 1e-15, "t=" + std::to_string(t));
    const vector3 back = REPdo(R);
    if (t < kPi) ExpectVec(back, phi, 1e-14, ("REPdo t=" + std::to_string(t)).c_str());
    ExpectMat(REPundo(back), R, 1e-12, "round trip t=" + std::to_string(t));
  }
  // Round trips from general rotations, including half turns about several axes.
  const matrix Rs[] = {GeneralA().rotation, GeneralB().rotation, Rx(kPi), Ry(kPi) * Rz(1e-8),
                       REPundo(kPi * UnitVector(vector3(1, 1, 1))), REPundo(kPi * UnitVector(vector3(-1, 2, -0.3)))};
  for (const matrix& R : Rs) {
    const vector3 phi = REPdo(R);
    EXPECT_LE(EuclidNorm(phi), kPi + 1e-12);
    ExpectMat(REPundo(phi), R, 1e-12, "round trip");
  }
}

TEST(KvRotation, LambdaBuildsTheNamedRightHandedFrames) {
  const vector3 a(0.3, -1.0, 0.4), b(1.0, 0.5, 2.0);
  const vector3 ua = UnitVector(a), ub = UnitVector(b.projection(a));
  // (code, axis along a, axis toward b), columns counted from 1.
  struct Case {
    int code, named, toward;
  };
  for (const Case& c : {Case{0, 1, 2}, Case{1, 1, 3}, Case{2, 2, 3}, Case{3, 2, 1}, Case{4, 3, 1}, Case{5, 3, 2}}) {
    const matrix L = Lambda(c.code, a, b);
    const std::string what = "code " + std::to_string(c.code);
    ExpectMat(iAxA(L, L), matrix::Identity(), 1e-15, what);
    EXPECT_NEAR(L.Det(), 1.0, 1e-15) << what;
    ExpectVec(L.col(c.named), ua, 1e-15, what.c_str());
    ExpectVec(L.col(c.toward), ub, 1e-15, what.c_str());
  }
  // Code 2 as callers describe it: second axis a, third the part of b normal to a, first = second × third.
  const matrix L2 = Lambda(2, a, b);
  ExpectVec(L2.col(1), VvV(L2.col(2), L2.col(3)), 1e-15);
  // Code 4 with z up and x forward gives the identity.
  ExpectMat(Lambda(4, vector3(0, 0, 2), vector3(3, 0, 1)), matrix::Identity(), 1e-15);
  // A reference along the named axis still gives a right-handed orthonormal frame.
  for (int code = 0; code < 6; ++code) {
    const matrix L = Lambda(code, vector3(1, 0, 0), vector3(-2, 0, 0));
    ExpectMat(iAxA(L, L), matrix::Identity(), 1e-15, "degenerate code " + std::to_string(code));
    EXPECT_NEAR(L.Det(), 1.0, 1e-15);
    ExpectVec(L.col(code / 2 + 1), vector3(1, 0, 0), 1e-15);
  }
  ExpectMat(Lambda(0, nullVector3, b), matrix::Identity(), 0);
}

TEST(KvRotation, AngularVelocityFromRotationRate) {
  // R(t) = R1(t)·R0 with R1 a steady turn about an axis: ω = rate · axis.
  const vector3 e = UnitVector(vector3(1, -2, 0.5));
  auto R = [&](double t) { return REPundo((1.7 * t) * e) * Ry(0.4) * Rx(1.1); };
  const double h = 1e-6, t = 0.35;
  const matrix dR = (1.0 / (2 * h)) * (R(t + h) - R(t - h));
  ExpectVec(omega_MxtM(dR, R(t)), 1.7 * e, 1e-8);
}

// ---- quaternions ----------------------------------------------------------------------------------

TEST(KvQuaternion, MatrixRoundTripAndProducts) {
  const matrix Rs[] = {matrix::Identity(), Rx(0.5), Ry(-2.0), Rz(3.0), Rx(kPi), Ry(kPi), Rz(kPi),
                       GeneralA().rotation, GeneralB().rotation, REPundo(kPi * UnitVector(vector3(1, 1, 1))),
                       // Large turns about axes near x, y and z (each of the four ways of reading a matrix).
                       REPundo(2.8 * UnitVector(vector3(1, 0.3, -0.2))), REPundo(2.8 * UnitVector(vector3(0.3, 1, -0.2))),
                       REPundo(2.8 * UnitVector(vector3(0.2, -0.3, 1)))};
  for (const matrix& R : Rs) {
    const quaternion q(R);
    EXPECT_NEAR(q.Norm(), 1.0, 1e-15);
    EXPECT_GE(q.q0, 0.0);
    ExpectMat(q.GetMatrix(), R, 1e-14, "round trip");
  }
  // The stored order is (cos φ/2, e sin φ/2), and the matrix turns by φ about e.
  const quaternion qz(vector3(0, 0, 3), kPi / 2);
  EXPECT_NEAR(qz.q0, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(qz.q3, std::sqrt(0.5), 1e-15);
  EXPECT_EQ(qz[3], qz.q3);
  ExpectMat(qz.GetMatrix(), Rz(kPi / 2), 1e-15);
  // A quaternion that is not unit still gives a rotation.
  ExpectMat((2.0 * qz).GetMatrix(), Rz(kPi / 2), 1e-15);
  // Products follow the matrix products.
  const quaternion p(GeneralA().rotation), q(GeneralB().rotation);
  ExpectMat((p * q).GetMatrix(), GeneralA().rotation * GeneralB().rotation, 1e-14);
  ExpectMat((p * p.Conjugate()).GetMatrix(), matrix::Identity(), 1e-15);
}

TEST(KvQuaternion, RatesFollowAngularVelocity) {
  const vector3 w(0.4, -1.2, 0.7);
  const quaternion q0(GeneralA().rotation);
  // q(t) = turn by |w|t about w, then q0: the frame turns with w in parent axes.
  auto q = [&](double t) { return quaternion(w, EuclidNorm(w) * t) * q0; };
  const double h = 1e-6;
  const quaternion fd = (1.0 / (2 * h)) * (q(h) - q(-h));
  const quaternion rate = q0.Rate(w);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(rate[i], fd[i], 1e-9);
  ExpectVec(quaternion::Omega(q0, rate), w, 1e-15);
  // In the frame's own axes the same motion has ω_local = Rᵀ·ω.
  const quaternion local = q0.RateLocal(VxM(w, q0.GetMatrix()));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(local[i], fd[i], 1e-9);
}

// ---- loads and mass records -----------------------------------------------------------------------

TEST(KvMechanics, MovingLoads) {
  const strength s(vector3(1, 2, -0.5), vector3(0.3, 0, 0.1));
  const vector3 a(0.5, -1, 2), b(-1, 0.5, 0.25);
  // F acting at a, about b: the moment gains (a − b) × F.
  const strength at_b = move(s, a, b);
  ExpectVec(at_b.force, s.force, 0);
  ExpectVec(at_b.moment, s.moment + VvV(a - b, s.force), 1e-15);
  strength out;
  move(s, a, b, out);
  ExpectVec(out.moment, at_b.moment, 0);
  ExpectVec(move0(s, a).moment, move(s, a, nullVector3).moment, 1e-15);
  // Through a placement: the same physical load in the other frame. Its moment about any point q of
  // the other frame equals the moment of the original load about the point that q is in the first.
  const trans T = GeneralA();
  const strength moved = move(s, a, T, b);
  ExpectVec(moved.force, T.rotation * s.force, 1e-15);
  const vector3 q(0.7, 0.1, -0.3);
  const vector3 qLocal = VxT(q, T);
  const vector3 momentLocal = s.moment + VvV(a - qLocal, s.force);
  ExpectVec(moved.moment + VvV(b - q, moved.force), T.rotation * momentLocal, 1e-14);
  ExpectVec(s.move(T, a, b).moment, moved.moment, 0);
  ExpectVec(s.move(T, b).moment, move(s, nullVector3, T, b).moment, 0);
  // move_inv undoes it.
  const strength back = move_inv(moved, b, T, a);
  ExpectVec(back.force, s.force, 1e-14);
  ExpectVec(back.moment, s.moment, 1e-14);
  // Both parts turn with VxM and MxV.
  const strength r = VxM(MxV(T.rotation, s), T.rotation);
  ExpectVec(r.moment, s.moment, 1e-15);
  ExpectVec((2.0 * s - s).force, s.force, 0);
}

TEST(KvMechanics, MassRecordsSumWithParallelAxisShift) {
  // Two 1 kg point masses at (±1, 0, 0).
  MIC sum;
  sum += MIC(1.0, vector3(1, 0, 0), smatrix());
  sum += MIC(1.0, vector3(-1, 0, 0), smatrix());
  EXPECT_EQ(sum.mass, 2.0);
  ExpectVec(sum.centre, nullVector3, 0);
  ExpectMat(sum.tensor, smatrix(0, 2, 2), 1e-15);

  // A box a×b×c of mass m from its two halves along x (each m/2, a/2 long, centred at ±a/4), each
  // half's tensor about its own centre: the sum is the whole box, m(b²+c²)/12 …
  const double m = 6.0, a = 2.0, b = 1.0, c = 0.5;
  auto box = [](double m_, double a_, double b_, double c_) {
    return smatrix(m_ * (b_ * b_ + c_ * c_) / 12, m_ * (a_ * a_ + c_ * c_) / 12, m_ * (a_ * a_ + b_ * b_) / 12);
  };
  const vector3 centre(0.3, -0.2, 1.0);
  const MIC half1(m / 2, centre + vector3(a / 4, 0, 0), box(m / 2, a / 2, b, c));
  const MIC half2(m / 2, centre - vector3(a / 4, 0, 0), box(m / 2, a / 2, b, c));
  const MIC whole = half1 + half2;
  EXPECT_DOUBLE_EQ(whole.mass, m);
  ExpectVec(whole.centre, centre, 1e-15);
  ExpectMat(whole.tensor, box(m, a, b, c), 1e-14);
  // Removing a half gives the other one back.
  const MIC rest = whole - half1;
  EXPECT_NEAR(rest.mass, m / 2, 1e-15);
  ExpectVec(rest.centre, half2.centre, 1e-14);
  ExpectMat(rest.tensor, half2.tensor, 1e-13);
  // Products of inertia are stored with negative sign: a point mass at (1, 1, 0) about the origin.
  MIC pt(2.0, vector3(1, 1, 0), smatrix());
  ExpectMat(pt.TensorAboutOrigin(), smatrix(2, -2, 0, 2, 0, 4), 1e-15);
  // Carried into another system: centre by the placement, tensor by R·J·Rᵀ.
  const trans T = GeneralB();
  const MIC moved = whole.Moved(T);
  ExpectVec(moved.centre, TransPoint(T, whole.centre), 1e-15);
  ExpectMat(moved.tensor, T.rotation * matrix(whole.tensor) * transpose(T.rotation), 1e-14);
  EXPECT_TRUE(moved.test());
}

TEST(KvMechanics, MassRecordTest) {
  struct Case {
    MIC r;
    bool ok;
    const char* what;
  };
  const Case cases[] = {
      {MIC(), true, "empty record"},
      {MIC(1.0, vector3(1, 2, 3), smatrix(1, 1, 2)), true, "flat plate limit"},
      {MIC(1.0, vector3(), smatrix(1, 1, 2.5)), false, "triangle inequality broken"},
      {MIC(1.0, vector3(), smatrix(-1, 2, 2)), false, "negative principal moment"},
      {MIC(-1.0, vector3(), smatrix(1, 1, 1)), false, "negative mass"},
      {MIC(1.0, vector3(NAN, 0, 0), smatrix(1, 1, 1)), false, "centre not a number"},
      {MIC(1.0, vector3(), smatrix(2, -0.5, 0.2, 2, 0.1, 3)), true, "with products of inertia"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.r.test(), c.ok) << c.what;
  // Eigenvalues in ascending order against a rotated diagonal tensor.
  const vector3 ev = EigenValues(TxAxIT(GeneralA().rotation, smatrix(3, 1, 2)));
  ExpectVec(ev, vector3(1, 2, 3), 1e-13);
}

// ---- planes ---------------------------------------------------------------------------------------

TEST(KvPlane, HeightProjectionMirrorAndCrossings) {
  const plane P = plane::Through(vector3(0, 0, 2), vector3(5, 5, 1));  // z = 1, normal made unit
  ExpectVec(P.norm(), vector3(0, 0, 1), 0);
  EXPECT_EQ(P.offset(), 1.0);
  EXPECT_EQ(P.hPoint(vector3(3, -1, 4)), 3.0);
  EXPECT_EQ(P.hPoint(vector3(3, -1, -1)), -2.0);
  ExpectVec(P.projectionPoint(vector3(3, -1, 4)), vector3(3, -1, 1), 0);
  ExpectVec(P.mirror(vector3(3, -1, 4)), vector3(3, -1, -2), 0);
  ExpectVec(P.mirrorVector(vector3(1, 2, 3)), vector3(1, 2, -3), 0);
  // A tilted plane through the origin: the part across the normal.
  const plane Q(vector3(1, 1, 0), 0.0);
  ExpectVec(Q.projectionPoint(vector3(2, 0, 5)), vector3(1, -1, 5), 1e-15);

  vector3 hit;
  ASSERT_TRUE(P.crossLine(vector3(1, 1, 5), vector3(1, 0, -2), hit));
  ExpectVec(hit, vector3(3, 1, 1), 1e-15);
  vector3 untouched(9, 9, 9);
  EXPECT_FALSE(P.crossLine(vector3(0, 0, 5), vector3(1, 1, 0), untouched));
  ExpectVec(untouched, vector3(9, 9, 9), 0);

  ASSERT_TRUE(crossing(plane(vector3(2, 0, 0), 1), plane::Through(vector3(0, 1, 0), vector3(0, 2, 0)),
                       plane::Through(vector3(1, 1, 1), vector3(1, 2, 3)), hit));
  ExpectVec(hit, vector3(1, 2, 3), 1e-14);
  EXPECT_FALSE(crossing(plane(vector3(1, 0, 0), 0), plane(vector3(-2, 0, 0), 1), plane(vector3(0, 0, 1), 0), hit));
  EXPECT_FALSE(crossing(plane(vector3(1, 0, 0), 0), plane(vector3(0, 1, 0), 0), plane(vector3(1, 1, 0), 0), hit));
}

// ---- settings -------------------------------------------------------------------------------------

TEST(KvSettings, TolerancesAndLocale) {
  const double zero = GetZERO(), geom = GetGeomZERO();
  EXPECT_EQ(zero, 1e-12);
  EXPECT_EQ(geom, 1e-6);
  SetZERO(1e-10);
  SetGeomZERO(1e-3);
  SetZERO(-1.0);  // ignored
  SetGeomZERO(NAN);
  EXPECT_EQ(GetZERO(), 1e-10);
  EXPECT_EQ(GetGeomZERO(), 1e-3);
  EXPECT_TRUE(vector3(1, 2, 3) == vector3(1.0005, 2, 3));
  SetZERO(zero);
  SetGeomZERO(geom);

  // A user locale with a decimal comma does not reach number texts after SetLocale.
  const bool comma = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  SetLocale();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", 0.5);
  EXPECT_STREQ(buf, "0.5");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  if (!comma) GTEST_LOG_(INFO) << "no decimal-comma locale installed; checked the C locale only";
}
