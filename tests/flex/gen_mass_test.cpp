// The generalised mass of a flexible body: its invariants against a direct sum over the deformed nodes,
// its inverse, its product with a velocity and its transfer into a solver block.
#include "elements/flex/GenMass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace velto::flex;

namespace {

matrix Skew(const vector3& a) { return matrix::FromRows(0.0, -a.z, a.y, a.z, 0.0, -a.x, -a.y, a.x, 0.0); }

double Dist(const matrix& A, const matrix& B) {
  double d = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) d = std::max(d, std::fabs(A.a[i][j] - B.a[i][j]));
  return d;
}
double Dist(const smatrix& A, const matrix& B) {
  double d = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) d = std::max(d, std::fabs(A(i, j) - B.a[i][j]));
  return d;
}

// A cloud of lumped nodes with random masses, offsets and inertias, and H random shapes.
struct Cloud {
  std::vector<LumpedNode> nodes;
  std::vector<std::vector<double>> shapes;
  std::vector<const double*> ptrs;
  double mass = 0;

  Cloud(int count, int H, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    for (int p = 0; p < count; ++p) {
      LumpedNode n;
      n.mass.m = 1.0 + 0.5 * d(gen);
      n.r = {2 * d(gen), d(gen), 0.5 * d(gen)};
      n.mass.c = {0.1 * d(gen), 0.1 * d(gen), 0.1 * d(gen)};
      const double a = 0.02 + 0.01 * d(gen), b = 0.03 + 0.01 * d(gen), c = 0.025 + 0.01 * d(gen);
      n.mass.J = smatrix(a, 0.002 * d(gen), 0.001 * d(gen), b, 0.002 * d(gen), c);
      nodes.push_back(n);
      mass += n.mass.m;
    }
    shapes.assign(static_cast<std::size_t>(H), std::vector<double>(6 * static_cast<std::size_t>(count)));
    for (auto& s : shapes)
      for (double& x : s) x = 0.3 * d(gen);
    for (auto& s : shapes) ptrs.push_back(s.data());
  }

  // The mass blocks summed directly over the nodes deformed by q (c and J kept unrotated).
  void Direct(const std::vector<double>& q, matrix& b12, matrix& b22, DMatrix& rot) const {
    const int H = static_cast<int>(shapes.size());
    b12 = matrix();
    b22 = matrix();
    rot.Resize(3, static_cast<unsigned int>(H));
    rot.SetZero();
    for (std::size_t p = 0; p < nodes.size(); ++p) {
      const LumpedNode& n = nodes[p];
      vector3 r = n.r;
      for (int j = 0; j < H; ++j) {
        const double* x = shapes[j].data() + 6 * p;
        r = r + q[j] * vector3(x[0], x[1], x[2]);
      }
      const double m = n.mass.m;
      const vector3& c = n.mass.c;
      b12 -= Skew(m * (r + c));
      b22 += matrix(n.mass.J) - m * (Skew(r) * Skew(r) + Skew(r) * Skew(c) + Skew(c) * Skew(r));
      for (int j = 0; j < H; ++j) {
        const double* x = shapes[j].data() + 6 * p;
        const vector3 u(x[0], x[1], x[2]), th(x[3], x[4], x[5]);
        const vector3 col = VvV(m * r, u + VvV(th, c)) + VvV(m * c, u) + n.mass.J * th;
        rot(0, j) += col.x, rot(1, j) += col.y, rot(2, j) += col.z;
      }
    }
  }
};

// The largest difference between the assembled matrix at q and the direct sum.
double Deviation(const Cloud& cloud, const FEMGenMassMatrixBlocks& blocks, int order, const std::vector<double>& q) {
  FEMGenMassMatrix M;
  M.Prepare(blocks.GetH(), true, true);
  blocks.AssembleAt(q.data(), order, M);
  matrix b12, b22;
  DMatrix rot;
  cloud.Direct(q, b12, b22, rot);
  double d = std::max(Dist(M.B12(), b12), Dist(M.B22(), b22));
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < rot.Columns(); ++j) d = std::max(d, std::fabs(M.rotRows(i, j) - rot(i, j)));
  return d;
}

DMatrix Dense(const smatrix6H& M) {
  const unsigned n = static_cast<unsigned>(M.GetRows());
  DMatrix D(n, n);
  D.SetZero();
  M.PutInto(D, 0, 0);
  return D;
}

}  // namespace

// Order 2 is exact for lumped nodes whose mass centres and inertias keep their directions; order 1 and
// order 0 leave errors of second and first order in q.
TEST(GenMass, InvariantsMatchTheDeformedBodyInEachOrder) {
  const int H = 4;
  const Cloud cloud(9, H, 7);
  const std::vector<double> dir = {0.7, -0.4, 0.9, 0.2};
  FEMGenMassMatrixBlocks blocks[3];
  for (int order = 0; order < 3; ++order) ComputeInvariants(cloud.mass, cloud.nodes, H, cloud.ptrs.data(), order, blocks[order]);

  // Constant parts: every order gives the same at q = 0, and block 11 is the mass.
  const std::vector<double> zero(H, 0.0);
  for (int order = 0; order < 3; ++order) {
    EXPECT_LT(Deviation(cloud, blocks[order], order, zero), 1e-12) << order;
    EXPECT_DOUBLE_EQ(blocks[order].B11()(1, 1), cloud.mass);
  }
  // The second-order lists stay zero below order 2.
  for (int j = 0; j < H; ++j) EXPECT_EQ(blocks[1].rotInertiaTerms2[j].MaxAbs(), 0.0);

  // Order 2 is exact at a large deformation.
  std::vector<double> q(H);
  for (int j = 0; j < H; ++j) q[j] = 0.5 * dir[j];
  EXPECT_LT(Deviation(cloud, blocks[2], 2, q), 1e-12);

  // The error slopes over q = 1e-2 … 1e-4.
  for (int order = 0; order < 2; ++order) {
    std::vector<double> q1(H), q2(H);
    for (int j = 0; j < H; ++j) q1[j] = 1e-2 * dir[j], q2[j] = 1e-4 * dir[j];
    const double e1 = Deviation(cloud, blocks[order], order, q1), e2 = Deviation(cloud, blocks[order], order, q2);
    const double slope = std::log10(e1 / e2) / 2.0;
    EXPECT_NEAR(slope, order + 1.0, 0.05) << "order " << order;
  }

  // transRows and the Coriolis rows: Σ m (u + θ × c) and 2 Σ m u + Σ θ × (m c).
  for (int j = 0; j < H; ++j) {
    vector3 t, cor;
    for (std::size_t p = 0; p < cloud.nodes.size(); ++p) {
      const double* x = cloud.shapes[j].data() + 6 * p;
      const vector3 u(x[0], x[1], x[2]), th(x[3], x[4], x[5]);
      const auto& n = cloud.nodes[p].mass;
      t = t + n.m * (u + VvV(th, n.c));
      cor = cor + 2.0 * n.m * u + VvV(th, n.m * n.c);
    }
    EXPECT_NEAR(blocks[2].transRows(0, j), t.x, 1e-12);
    EXPECT_NEAR(blocks[2].transRows(2, j), t.z, 1e-12);
    EXPECT_NEAR(blocks[2].coriolisRows(1, j), cor.y, 1e-12);
  }
}

// The inverse of [[A, B], [Bᵀ, I]] against the dense matrix, for H = 0, 1 and 5; the product with a
// velocity against the dense image.
TEST(GenMass, InverseAndVelocityProductAgreeWithTheDenseMatrix) {
  for (int H : {0, 1, 5}) {
    const Cloud cloud(7, H, 11 + H);
    FEMGenMassMatrixBlocks blocks;
    ComputeInvariants(cloud.mass, cloud.nodes, H, cloud.ptrs.data(), 2, blocks);
    // Scale the coupling so that A − B Bᵀ stays positive definite.
    blocks.transRows.Scale(0.1);
    blocks.rotRows.Scale(0.1);
    FEMGenMassMatrix M, Minv;
    M.Prepare(H, true, true);
    std::vector<double> q(H, 0.05);
    blocks.AssembleAt(q.data(), 2, M);
    ASSERT_TRUE(M.Invert(Minv));
    const DMatrix A = Dense(M), B = Dense(Minv);
    const unsigned n = 6 + H;
    double err = 0;
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = 0; j < n; ++j) {
        double s = 0;
        for (unsigned k = 0; k < n; ++k) s += A(i, k) * B(k, j);
        err = std::max(err, std::fabs(s - (i == j ? 1.0 : 0.0)));
      }
    EXPECT_LT(err, 1e-10) << "H = " << H;

    // (f, t, g) = M (v, w, q̇).
    std::vector<double> x(n);
    for (unsigned i = 0; i < n; ++i) x[i] = 0.3 + 0.1 * i * (i % 2 ? -1 : 1);
    vector3 f, t;
    DVector g;
    M.MulVelocity({x[0], x[1], x[2]}, {x[3], x[4], x[5]}, x.data() + 6, f, t, g);
    std::vector<double> y(n, 0.0);
    for (unsigned i = 0; i < n; ++i)
      for (unsigned k = 0; k < n; ++k) y[i] += A(i, k) * x[k];
    EXPECT_NEAR(f.x, y[0], 1e-12);
    EXPECT_NEAR(f.z, y[2], 1e-12);
    EXPECT_NEAR(t.y, y[4], 1e-12);
    ASSERT_EQ(g.Size(), static_cast<unsigned>(H));
    for (int i = 0; i < H; ++i) EXPECT_NEAR(g[i], y[6 + i], 1e-12);

    // With the scalar-mass flag only element (0, 0) of block 11 counts.
    M.B11()(1, 1) = 99.0;
    M.B11()(0, 2) = 7.0;
    vector3 f2, t2;
    M.MulVelocity({x[0], x[1], x[2]}, {x[3], x[4], x[5]}, x.data() + 6, f2, t2, g);
    EXPECT_NEAR(f2.y, y[1], 1e-12);
    EXPECT_NEAR(f2.x, y[0], 1e-12);
  }
}

// The three forms of the transfer into a solver block: 36, H² and (6+H)² values, each the negated
// row-major image of the matrix.
TEST(GenMass, SubtractFromBlockWritesTheRowMajorImage) {
  const int H = 2;
  const Cloud cloud(5, H, 3);
  FEMGenMassMatrixBlocks blocks;
  ComputeInvariants(cloud.mass, cloud.nodes, H, cloud.ptrs.data(), 2, blocks);
  FEMGenMassMatrix M, Minv;
  M.Prepare(H, true, true);
  blocks.AssembleAt(std::vector<double>(H, 0.0).data(), 2, M);
  M.transRows.Scale(0.1);
  M.rotRows.Scale(0.1);
  M.Invert(Minv);  // the inverse stores its modal block
  const DMatrix D = Dense(Minv);
  const unsigned n = 6 + H;
  struct Case {
    bool rigid, modal;
    unsigned first, count;
  } cases[] = {{true, false, 0, 6}, {false, true, 6, H}, {true, true, 0, n}};
  for (const Case& c : cases) {
    std::vector<double> block(c.count * c.count + 1, 0.0);
    double* end = Minv.SubtractFromBlock(block.data(), c.rigid, c.modal);
    EXPECT_EQ(end - block.data(), static_cast<long>(c.count * c.count));
    for (unsigned i = 0; i < c.count; ++i)
      for (unsigned j = 0; j < c.count; ++j)
        EXPECT_DOUBLE_EQ(block[i * c.count + j], -D(c.first + i, c.first + j)) << i << "," << j;
    EXPECT_EQ(block.back(), 0.0);
  }
  // With H = 0 both parts write 36 values.
  FEMGenMassMatrix R;
  R.Prepare(0, true, true);
  double six[37] = {};
  EXPECT_EQ(R.SubtractFromBlock(six, true, true) - six, 36);
}

TEST(GenMass, SmallKernels) {
  smatrix S;
  SkewSkewUpper({1, 0, 0}, {1, 0, 0}, S);
  EXPECT_EQ(S(0, 0), 0.0);
  EXPECT_EQ(S(1, 1), -1.0);
  EXPECT_EQ(S(2, 2), -1.0);
  EXPECT_EQ(S(0, 1), 0.0);
  // a~ b~ against the product of skew matrices, upper half, for a not parallel to b.
  const vector3 a(0.3, -1.2, 0.7), b(2.0, 0.5, -0.4);
  SkewSkewUpper(a, b, S);
  EXPECT_LT(Dist(S, Skew(a) * Skew(b)), 1e-15);

  smatrix T(1, 2, 3, 4, 5, 6);
  const smatrix T0 = T;
  SubSymPart(Skew({1, 2, 3}), T);
  EXPECT_EQ(T.MaxAbs(), T0.MaxAbs());
  EXPECT_EQ(T(0, 2), T0(0, 2));

  for (double tol : {1e-3, 1e-9}) {
    EXPECT_FALSE(IsNearOne(1 + tol, tol));
    EXPECT_FALSE(IsNearOne(1 - tol, tol));
    EXPECT_TRUE(IsNearOne(1 + tol / 2, tol));
  }

  NodeMass node{2.0, {}, smatrix(1, 2, 3)};
  vector3 f, t;
  NodeMassApply(node, {1, 2, 3}, {1, 1, 1}, f, t);
  EXPECT_EQ(f, vector3(2, 4, 6));
  EXPECT_EQ(t, vector3(1, 2, 3));

  SparseRows rows = {{{0, 2.0}, {2, 1.0}}, {}, {{1, -1.0}}};
  DVector y;
  y.Resize(3);
  const double x[3] = {1, 2, 3};
  SparseRowsProduct(rows, x, y);
  EXPECT_EQ(y[0], 5.0);
  EXPECT_EQ(y[1], 0.0);
  EXPECT_EQ(y[2], -2.0);

  // n = 0: the 3 x n kernels leave their outputs alone.
  DMatrix empty(3, 0), P(3, 0);
  vector3 v(1, 2, 3);
  Add3xNTimesV(empty, nullptr, v);
  EXPECT_EQ(v, vector3(1, 2, 3));
  matrix R;
  MatMinusPQT(Skew(v), empty, P, R);
  EXPECT_EQ(Dist(R, Skew(v)), 0.0);
}
