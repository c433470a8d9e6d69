// Dense eigen kernels and the Lanczos eigenvalue solvers, against analytic spectra and LAPACK.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "numerics/EigenKernels.h"
#include "numerics/EigenSolvers.h"
#include "tests/numerics/LapackRef.h"

namespace {

using lapack::Mat;

const double kPi = std::acos(-1.0);

DVector Vec(const std::vector<double>& v) {
  DVector r(static_cast<unsigned>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) r[static_cast<unsigned>(i)] = v[i];
  return r;
}

std::vector<double> Std(const DVector& v) { return std::vector<double>(v.begin(), v.end()); }

DMatrix Dense(const Mat& A) {
  DMatrix m(static_cast<unsigned>(A.rows), static_cast<unsigned>(A.cols));
  for (int i = 0; i < A.rows; ++i)
    for (int j = 0; j < A.cols; ++j) m(i, j) = A(i, j);
  return m;
}

// Runs TridiagQL on (d, e); eigenvalues returned, eigenvectors into Z.
bool RunQL(const std::vector<double>& d, const std::vector<double>& e, std::vector<double>& lambda, DVectorList& Z) {
  DVector dv = Vec(d), ev = Vec(e.empty() ? std::vector<double>{0.0} : e), out(static_cast<unsigned>(d.size()));
  const bool ok = TridiagQL(DVectorConstRange(dv, 0, dv.Size()), DVectorConstRange(ev, 0, ev.Size()),
                            DVectorRange(out, 0, out.Size()), Z);
  lambda = Std(out);
  return ok;
}

std::vector<double> Sorted(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// T z = λ z for every pair within tol, and the vectors orthonormal. The QL splits where an
// off-diagonal element is negligible in single precision next to its neighbours, so residuals of the
// eigenvectors are small against float precision, the eigenvalues (errors ~ e²/gap) much smaller.
constexpr double kQlResidual = 1e-7;
constexpr double kQlValue = 1e-11;

void CheckTridiagPairs(const std::vector<double>& d, const std::vector<double>& e, const std::vector<double>& lambda,
                       const DVectorList& Z, double tol) {
  const size_t m = d.size();
  ASSERT_EQ(Z.size(), m);
  for (size_t k = 0; k < m; ++k) {
    const DVector& z = Z[k];
    ASSERT_EQ(z.Size(), m);
    for (size_t i = 0; i < m; ++i) {
      double t = d[i] * z[i];
      if (i > 0) t += e[i - 1] * z[i - 1];
      if (i + 1 < m) t += e[i] * z[i + 1];
      EXPECT_NEAR(t, lambda[k] * z[i], tol) << "pair " << k << " row " << i;
    }
    for (size_t l = 0; l < m; ++l) EXPECT_NEAR(DotProduct(z, Z[l]), k == l ? 1.0 : 0.0, 1e-13);
  }
}

std::vector<double> SecondDifference(int n) {
  std::vector<double> lambda;
  for (int k = 1; k <= n; ++k) lambda.push_back(2.0 - 2.0 * std::cos(k * kPi / (n + 1)));
  return lambda;
}

// --- scalar helpers ----------------------------------------------------------------------------------

TEST(EigenKernels, PythagAndSignOf) {
  EXPECT_DOUBLE_EQ(Pythag(3, 4), 5.0);
  EXPECT_DOUBLE_EQ(Pythag(-4, 3), 5.0);
  EXPECT_DOUBLE_EQ(Pythag(1e200, 1e200), std::sqrt(2.0) * 1e200);  // no overflow
  EXPECT_DOUBLE_EQ(Pythag(1e-17, -2), 2.0);
  EXPECT_DOUBLE_EQ(Pythag(-7, 1e-17), 7.0);
  EXPECT_EQ(SignOf(-3, 0), 3.0);
  EXPECT_EQ(SignOf(3, -1e-300), -3.0);
  EXPECT_EQ(SignOf(-3, 2), 3.0);
}

// --- TridiagQL ---------------------------------------------------------------------------------------

TEST(TridiagQL, SmallCasesWithKnownPairs) {
  std::vector<double> lambda;
  DVectorList Z;
  ASSERT_TRUE(RunQL({4.5}, {}, lambda, Z));
  EXPECT_EQ(lambda, std::vector<double>{4.5});
  ASSERT_EQ(Z.size(), 1u);
  EXPECT_EQ(Z[0][0], 1.0);

  ASSERT_TRUE(RunQL({2, 2}, {1}, lambda, Z));
  EXPECT_NEAR(Sorted(lambda)[0], 1.0, 1e-14);
  EXPECT_NEAR(Sorted(lambda)[1], 3.0, 1e-14);
  for (int k = 0; k < 2; ++k) {
    const double sign = lambda[k] < 2 ? -1.0 : 1.0;  // (1,−1)/√2 for 1, (1,1)/√2 for 3
    EXPECT_NEAR(std::fabs(Z[k][0]), std::sqrt(0.5), 1e-14);
    EXPECT_NEAR(Z[k][1], sign * Z[k][0], 1e-14);
  }

  // A zero first coupling splits off d[0] unchanged, with the first unit vector.
  ASSERT_TRUE(RunQL({5, 1, 3}, {0, 2}, lambda, Z));
  EXPECT_EQ(lambda[0], 5.0);
  EXPECT_EQ(Std(Z[0]), (std::vector<double>{1, 0, 0}));
  CheckTridiagPairs({5, 1, 3}, {0, 2}, lambda, Z, 1e-13);
}

TEST(TridiagQL, SecondDifferenceMatrixHasTheAnalyticSpectrum) {
  for (int n : {5, 12, 60}) {
    SCOPED_TRACE(n);
    const std::vector<double> d(static_cast<size_t>(n), 2.0), e(static_cast<size_t>(n - 1), -1.0);
    std::vector<double> lambda;
    DVectorList Z;
    ASSERT_TRUE(RunQL(d, e, lambda, Z));
    const std::vector<double> exact = SecondDifference(n);
    EXPECT_LT(lapack::MaxDiff(Sorted(lambda), exact), kQlValue);
    CheckTridiagPairs(d, e, lambda, Z, kQlResidual);
    // Eigenvectors are ∝ sin(j·k·π/(n+1)): the unit vector of that shape and Z[p] are parallel.
    for (int p = 0; p < n; ++p) {
      const int k = static_cast<int>(std::lround(std::acos((2.0 - lambda[p]) / 2.0) * (n + 1) / kPi));
      double norm = 0, dot = 0;
      for (int j = 1; j <= n; ++j) {
        const double sj = std::sin(j * k * kPi / (n + 1));
        norm += sj * sj;
        dot += sj * Z[p][j - 1];
      }
      EXPECT_NEAR(std::fabs(dot) / std::sqrt(norm), 1.0, 1e-9) << "pair " << p;
    }
  }
}

TEST(TridiagQL, RandomMatricesAgreeWithDstev) {
  std::mt19937 g(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n : {2, 3, 7, 20, 45}) {
    for (double scale : {1.0, 1e6}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " scale " << scale);
      std::vector<double> d(n), e(n - 1);
      for (double& x : d) x = scale * u(g);
      for (double& x : e) x = scale * u(g);
      std::vector<double> lambda;
      DVectorList Z;
      ASSERT_TRUE(RunQL(d, e, lambda, Z));
      EXPECT_LT(lapack::MaxDiff(Sorted(lambda), lapack::TridiagEigen(d, e)), kQlValue * scale);
      CheckTridiagPairs(d, e, lambda, Z, kQlResidual * scale);
    }
  }
}

// A zero eigenvalue (free–free chain) and a matrix of small magnitude: both converge to the right
// spectrum instead of stalling or dropping couplings.
TEST(TridiagQL, ZeroEigenvalueAndSmallMagnitudes) {
  const int n = 10;
  for (double scale : {1.0, 1e-9, 1e-3}) {
    SCOPED_TRACE(scale);
    std::vector<double> d(n, 2.0 * scale), e(n - 1, -scale);
    d.front() = d.back() = scale;
    std::vector<double> lambda;
    DVectorList Z;
    ASSERT_TRUE(RunQL(d, e, lambda, Z));
    std::vector<double> exact;
    for (int k = 0; k < n; ++k) exact.push_back(scale * (2.0 - 2.0 * std::cos(k * kPi / n)));
    EXPECT_LT(lapack::MaxDiff(Sorted(lambda), Sorted(exact)), kQlValue * scale);
    EXPECT_LT(lapack::MaxDiff(Sorted(lambda), lapack::TridiagEigen(d, e)), kQlValue * scale);
    CheckTridiagPairs(d, e, lambda, Z, kQlResidual * scale);
  }
}

TEST(TridiagQL, NonConvergenceIsReported) {
  std::vector<double> lambda;
  DVectorList Z;
  EXPECT_FALSE(RunQL({1, 2, 3}, {std::nan(""), 1}, lambda, Z));
}

// --- SvdNullSpace ------------------------------------------------------------------------------------

DVectorList Rows(const Mat& A) {
  DVectorList rows;
  for (int i = 0; i < A.rows; ++i) {
    DVector r(static_cast<unsigned>(A.cols));
    for (int j = 0; j < A.cols; ++j) r[j] = A(i, j);
    rows.push_back(r);
  }
  return rows;
}

void CheckOrthonormal(const DVectorList& V, double tol) {
  for (size_t a = 0; a < V.size(); ++a)
    for (size_t b = 0; b < V.size(); ++b) EXPECT_NEAR(DotProduct(V[a], V[b]), a == b ? 1.0 : 0.0, tol);
}

TEST(SvdNullSpace, SmallCases) {
  const DMatrix none;
  DVectorList out;
  SvdNullSpace({Vec({1, 0, 0})}, none, true, out);
  ASSERT_EQ(out.size(), 2u);
  CheckOrthonormal(out, 1e-15);
  for (const DVector& v : out) EXPECT_NEAR(v[0], 0.0, 1e-15);

  SvdNullSpace({Vec({1, 0}), Vec({0, 1})}, none, true, out);
  EXPECT_TRUE(out.empty());

  // A zero matrix: every direction.
  SvdNullSpace({Vec({0, 0, 0})}, none, true, out);
  ASSERT_EQ(out.size(), 3u);
  CheckOrthonormal(out, 1e-15);

  SvdNullSpace({}, none, true, out);
  EXPECT_TRUE(out.empty());
}

TEST(SvdNullSpace, RankDeficientMatricesAgreeWithDgesvd) {
  std::mt19937 g(11);
  std::uniform_real_distribution<double> u(-1, 1);
  struct Case {
    int s, n, rank;
  };
  for (const Case c : {Case{1, 4, 1}, Case{3, 8, 3}, Case{5, 9, 3}, Case{7, 7, 4}, Case{10, 6, 2}, Case{20, 30, 20}}) {
    SCOPED_TRACE(testing::Message() << c.s << "x" << c.n << " rank " << c.rank);
    // A = B·C with B s×rank and C rank×n.
    Mat B(c.s, c.rank), C(c.rank, c.n), A(c.s, c.n);
    for (double& x : B.a) x = u(g);
    for (double& x : C.a) x = u(g);
    for (int i = 0; i < c.s; ++i)
      for (int j = 0; j < c.n; ++j)
        for (int k = 0; k < c.rank; ++k) A(i, j) += B(i, k) * C(k, j);
    DVectorList out;
    SvdNullSpace(Rows(A), DMatrix(), true, out);
    ASSERT_EQ(static_cast<int>(out.size()), c.n - lapack::Rank(A));
    CheckOrthonormal(out, 1e-13);
    for (const DVector& v : out) EXPECT_LT(lapack::MaxAbs(lapack::Mul(A, Std(v))), 1e-12);
    // The same subspace as LAPACK's: its null vectors project fully onto ours.
    Mat Vt;
    lapack::Svd(A, Vt);
    for (int k = lapack::Rank(A); k < c.n; ++k) {
      double proj = 0;
      for (const DVector& v : out) {
        double dot = 0;
        for (int j = 0; j < c.n; ++j) dot += Vt(k, j) * v[j];
        proj += dot * dot;
      }
      EXPECT_NEAR(proj, 1.0, 1e-12);
    }
  }
}

TEST(SvdNullSpace, RowsMappedThroughMatrix) {
  // Rows replaced by M·row: the null space of the images, not of the rows.
  const DMatrix M = Dense([] {
    Mat m(3, 3);
    m(0, 0) = 2; m(0, 1) = 1; m(1, 1) = 3; m(2, 2) = 1; m(1, 0) = 1;
    return m;
  }());
  DVectorList out;
  SvdNullSpace({Vec({1, 0, 0}), Vec({0, 0, 1})}, M, false, out);
  ASSERT_EQ(out.size(), 1u);
  // Images (2, 1, 0) and (0, 0, 1): null direction ±(1, −2, 0)/√5.
  EXPECT_NEAR(std::fabs(out[0][0]), 1 / std::sqrt(5.0), 1e-14);
  EXPECT_NEAR(out[0][1], -2 * out[0][0], 1e-14);
  EXPECT_NEAR(out[0][2], 0.0, 1e-14);
}

// --- Lanczos solvers ---------------------------------------------------------------------------------

struct Result {
  bool ok = false;
  std::vector<double> lambda;
  DVectorList vectors;
};

Result SolveWith(int type, const DMatrix& K, const DMatrix* M, bool sort = true) {
  std::unique_ptr<DGEPSolver> solver(CreateGEPSolver(type));
  Result res;
  DVector lambda;
  EXPECT_TRUE(solver->Setup(&K, M, M == nullptr, &lambda, &res.vectors));
  res.ok = solver->Solve();
  if (sort) solver->SortEigenpairs();
  res.lambda = Std(lambda);
  return res;
}

// Checks K x = λ M x, and xᵀ M y = δ (M = I when null).
void CheckPairs(const Mat& K, const Mat* M, const Result& r, double resTol, double orthoTol) {
  const int n = K.rows;
  double knorm = 0;
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += std::fabs(K(i, j));
    knorm = std::max(knorm, s);
  }
  ASSERT_EQ(static_cast<int>(r.vectors.size()), n);
  std::vector<std::vector<double>> Mx(n);
  for (int k = 0; k < n; ++k) {
    const std::vector<double> x = Std(r.vectors[k]);
    const std::vector<double> kx = lapack::Mul(K, x);
    Mx[k] = M ? lapack::Mul(*M, x) : x;
    double res = 0;
    for (int i = 0; i < n; ++i) res = std::max(res, std::fabs(kx[i] - r.lambda[k] * Mx[k][i]));
    EXPECT_LE(res, resTol * knorm) << "pair " << k;
  }
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      double dot = 0;
      for (int i = 0; i < n; ++i) dot += Mx[a][i] * r.vectors[b][i];
      EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, orthoTol) << a << "," << b;
    }
}

TEST(GEPSolver, FactoryTypes) {
  EXPECT_EQ(CreateGEPSolver(0), nullptr);
  EXPECT_EQ(CreateGEPSolver(4), nullptr);
  EXPECT_EQ(CreateGEPSolver(-1), nullptr);
  for (int type : {1, 2, 3}) {
    std::unique_ptr<DGEPSolver> s(CreateGEPSolver(type));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetType(), type);
  }
}

TEST(GEPSolver, SetupRefusesEmptyAndBadProblems) {
  std::unique_ptr<DGEPSolver> s(CreateGEPSolver(2));
  DVector lambda;
  DMatrix empty, K(3, 3), M(3, 3), M2(2, 2);
  K.SetIdentity(1.0);
  EXPECT_FALSE(s->Setup(&empty, nullptr, true, &lambda, nullptr));
  EXPECT_FALSE(s->Setup(&K, &M2, false, &lambda, nullptr));
  // A mass matrix that is not positive definite gives no M-norm.
  M.SetIdentity(1.0);
  M(2, 2) = 0.0;
  EXPECT_FALSE(s->Setup(&K, &M, false, &lambda, nullptr));
  M(2, 2) = -1.0;
  EXPECT_FALSE(s->Setup(&K, &M, false, &lambda, nullptr));
  EXPECT_EQ(s->Size(), 0u);
}

TEST(GEPSolver, DiagonalAndMultipleEigenvalues) {
  Mat K(3, 3);
  K(0, 0) = 1, K(1, 1) = 2, K(2, 2) = 3;
  std::unique_ptr<DGEPSolver> solver(CreateGEPSolver(2));
  DVector lambda;
  DVectorList vectors;
  const DMatrix Kd = Dense(K);
  ASSERT_TRUE(solver->Setup(&Kd, nullptr, true, &lambda, &vectors));
  ASSERT_TRUE(solver->Solve());
  EXPECT_EQ(vectors.size(), 3u);
  EXPECT_LT(lapack::MaxDiff(Sorted(Std(lambda)), {1, 2, 3}), 1e-13);
  solver->SortEigenpairs();
  EXPECT_TRUE(solver->IsSorted());
  EXPECT_LT(lapack::MaxDiff(Std(lambda), {1, 2, 3}), 1e-13);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::fabs(vectors[k][k]), 1.0, 1e-13);

  // Without reorthogonalisation the three-vector run is exact as well.
  const Result plain = SolveWith(1, Kd, nullptr);
  ASSERT_TRUE(plain.ok);
  EXPECT_LT(lapack::MaxDiff(plain.lambda, {1, 2, 3}), 1e-13);
  CheckPairs(K, nullptr, plain, kQlResidual, 1e-13);

  // 2·I: the start vector is an eigenvector, every pair comes from its own restarted run.
  Mat K2(6, 6);
  for (int i = 0; i < 6; ++i) K2(i, i) = 2;
  const Result r = SolveWith(2, Dense(K2), nullptr);
  ASSERT_TRUE(r.ok);
  EXPECT_LT(lapack::MaxDiff(r.lambda, std::vector<double>(6, 2.0)), 1e-14);
  CheckPairs(K2, nullptr, r, 1e-14, 1e-13);
}

TEST(GEPSolver, OrderOneStandardAndGeneralised) {
  DMatrix K(1, 1), M(1, 1);
  K(0, 0) = 6, M(0, 0) = 4;
  for (bool standard : {true, false}) {
    std::unique_ptr<DGEPSolver> s(CreateGEPSolver(2));
    DVector lambda;
    ASSERT_TRUE(s->Setup(&K, &M, standard, &lambda, nullptr));
    ASSERT_TRUE(s->Solve());
    ASSERT_EQ(lambda.Size(), 1u);
    EXPECT_DOUBLE_EQ(lambda[0], standard ? 6.0 : 1.5);
    EXPECT_DOUBLE_EQ((*s->Eigenvectors())[0][0], standard ? 1.0 : 0.5);  // M-normalised
  }
}

TEST(GEPSolver, SecondDifferenceMatrix) {
  const int n = 30;
  Mat K(n, n);
  for (int i = 0; i < n; ++i) {
    K(i, i) = 2;
    if (i + 1 < n) K(i, i + 1) = K(i + 1, i) = -1;
  }
  const Result r = SolveWith(2, Dense(K), nullptr);
  ASSERT_TRUE(r.ok);
  EXPECT_LT(lapack::MaxDiff(r.lambda, SecondDifference(n)), 1e-10);
  CheckPairs(K, nullptr, r, 1e-6, 1e-10);
}

TEST(GEPSolver, RandomSymmetricMatricesAgreeWithDsyev) {
  std::mt19937 g(3);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n : {8, 50}) {
    SCOPED_TRACE(n);
    Mat B(n, n), K(n, n);
    for (double& x : B.a) x = u(g);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) K(i, j) += B(k, i) * B(k, j);
    for (int i = 0; i < n; ++i) K(i, i) += 0.1;
    const Result r = SolveWith(2, Dense(K), nullptr);
    ASSERT_TRUE(r.ok);
    const std::vector<double> ref = lapack::SymEigen(K);
    for (int k = 0; k < n; ++k) EXPECT_NEAR(r.lambda[k], ref[k], 1e-9 * std::fabs(ref[k])) << k;
    CheckPairs(K, nullptr, r, 1e-6, 1e-10);
  }
}

// A chain of masses m_i joined by springs c_i, fixed at the left end (or free at both ends).
void SpringMassChain(int n, double stiffness, bool free, Mat& K, Mat& M) {
  K = Mat(n, n);
  M = Mat(n, n);
  for (int i = 0; i < n; ++i) {
    M(i, i) = 1.0 + 0.5 * std::sin(1.0 + i);
    const double c = stiffness * (1.0 + 0.3 * std::cos(2.0 * i));
    // Spring i joins mass i−1 (or the ground) to mass i.
    if (i > 0 || !free) K(i, i) += c;
    if (i > 0) {
      K(i - 1, i - 1) += c;
      K(i - 1, i) -= c;
      K(i, i - 1) -= c;
    }
  }
}

TEST(GEPSolver, SpringMassChainAgreesWithDsygv) {
  for (double stiffness : {1.0, 1e12}) {
    SCOPED_TRACE(stiffness);
    Mat K, M;
    SpringMassChain(25, stiffness, false, K, M);
    const DMatrix Md = Dense(M);
    const Result r = SolveWith(2, Dense(K), &Md);
    ASSERT_TRUE(r.ok);
    const std::vector<double> ref = lapack::GenSymEigen(K, M);
    ASSERT_EQ(ref.size(), 25u);
    for (size_t k = 0; k < ref.size(); ++k) EXPECT_NEAR(r.lambda[k], ref[k], 1e-9 * ref[k]) << k;
    CheckPairs(K, &M, r, 1e-6, 1e-9);
  }
}

TEST(GEPSolver, FreeChainHasOneRigidBodyMode) {
  Mat K, M;
  SpringMassChain(12, 1e4, true, K, M);
  const DMatrix Kd = Dense(K), Md = Dense(M);
  std::unique_ptr<DGEPSolver> s(CreateGEPSolver(2));
  DVector lambda;
  DVectorList vectors;
  ASSERT_TRUE(s->Setup(&Kd, &Md, false, &lambda, &vectors));
  ASSERT_TRUE(s->Solve());
  s->SortEigenpairs();
  const std::vector<double> ref = lapack::GenSymEigen(K, M);
  EXPECT_NEAR(lambda[0], 0.0, 1e-8 * ref.back());
  for (size_t k = 1; k < ref.size(); ++k) EXPECT_NEAR(lambda[k], ref[k], 1e-9 * ref[k]) << k;
  EXPECT_EQ(s->FindZeroModes(), 1u);
  EXPECT_EQ(lambda[0], 0.0);
  s->RemoveZeroModes();
  ASSERT_EQ(lambda.Size(), 11u);
  ASSERT_EQ(vectors.size(), 11u);
  for (size_t k = 1; k < ref.size(); ++k) EXPECT_NEAR(lambda[k - 1], ref[k], 1e-9 * ref[k]);
}

// A random orthogonal matrix: the eigenvectors of a random symmetric matrix, from LAPACK.
Mat RandomOrthogonal(int n, std::mt19937& g) {
  std::uniform_real_distribution<double> u(-1, 1);
  Mat A(n, n), Z;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) A(i, j) = A(j, i) = u(g);
  lapack::SymEigen(A, &Z);
  return Z;
}

// K = D Q Λ Qᵀ D and M = D² (M = I without D): K x = λ M x has exactly the eigenvalues Λ.
void WithSpectrum(const std::vector<double>& spectrum, const Mat& Q, const std::vector<double>* D, Mat& K, Mat& M) {
  const int n = static_cast<int>(spectrum.size());
  K = Mat(n, n);
  M = Mat(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += Q(k, i) * spectrum[k] * Q(k, j);
      K(i, j) = D ? (*D)[i] * s * (*D)[j] : s;
    }
  for (int i = 0; i < n; ++i) M(i, i) = D ? (*D)[i] * (*D)[i] : 1.0;
}

double InfNorm(const Mat& A) {
  double norm = 0;
  for (int i = 0; i < A.rows; ++i) {
    double s = 0;
    for (int j = 0; j < A.cols; ++j) s += std::fabs(A(i, j));
    norm = std::max(norm, s);
  }
  return norm;
}

// Largest ‖K x − λ M x‖∞ / (‖K‖∞ ‖x‖₂) over the pairs.
double WorstResidual(const Mat& K, const Mat* M, const Result& r) {
  const double knorm = InfNorm(K);
  double worst = 0;
  for (size_t k = 0; k < r.vectors.size(); ++k) {
    const std::vector<double> x = Std(r.vectors[k]);
    const std::vector<double> kx = lapack::Mul(K, x), mx = M ? lapack::Mul(*M, x) : x;
    double res = 0;
    for (size_t i = 0; i < x.size(); ++i) res = std::max(res, std::fabs(kx[i] - r.lambda[k] * mx[i]));
    double norm2 = 0;
    for (double v : x) norm2 += v * v;
    worst = std::max(worst, res / (knorm * std::sqrt(norm2)));
  }
  return worst;
}

// Graded spectra (eight decades) used to break down early against a bound scaled by ‖K‖, giving the
// lowest eigenvalues wrong by factors of 4 to 20 while reporting success.
TEST(GEPSolver, GradedSpectraGiveTheExactEigenvalues) {
  const std::vector<double> six{1, 39.81, 1584.9, 63096, 2.512e6, 1e8};
  Mat K(6, 6);
  for (int i = 0; i < 6; ++i) K(i, i) = six[i];
  Result r = SolveWith(2, Dense(K), nullptr);
  ASSERT_TRUE(r.ok);
  // Errors of about the rounding of ‖K‖, far below the factors 4 to 20 of the fault.
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(r.lambda[k], six[k], 1e-15 * six.back() + 1e-12 * six[k]) << k;
  std::mt19937 g(11);
  for (int n : {10, 40}) {
    SCOPED_TRACE(n);
    std::vector<double> spectrum(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) spectrum[i] = std::pow(10.0, 8.0 * i / (n - 1));
    Mat Kr, M;
    WithSpectrum(spectrum, RandomOrthogonal(n, g), nullptr, Kr, M);
    r = SolveWith(2, Dense(Kr), nullptr);
    ASSERT_TRUE(r.ok);
    // Rounding K itself moves its eigenvalues by about 1e-15 ‖K‖.
    for (int k = 0; k < n; ++k) EXPECT_NEAR(r.lambda[k], spectrum[k], 1e-11 * spectrum.back()) << k;
    EXPECT_LE(WorstResidual(Kr, nullptr, r), 1e-7);
  }
}

// Graded and clustered spectra of sizes 6 to 60, standard and generalised, with and without
// reorthogonalisation: every result the solver accepts has small residuals and the exact eigenvalues;
// otherwise it answers false.
TEST(GEPSolver, AcceptedPairsHaveSmallResidualsOrTheSolverAnswersFalse) {
  std::mt19937 g(2024);
  std::uniform_real_distribution<double> u(0, 1);
  int cases = 0, acceptedOrtho = 0, casesOrtho = 0;
  for (int trial = 0; trial < 24; ++trial) {
    const int n = 6 + static_cast<int>(u(g) * 55);
    std::vector<double> spectrum(static_cast<size_t>(n));
    if (trial % 2 == 0) {  // graded over 4 to 10 decades
      const double decades = 4 + 6 * u(g);
      for (int i = 0; i < n; ++i) spectrum[i] = std::pow(10.0, decades * i / (n - 1));
    } else {  // clusters of nearly equal eigenvalues, relative spread 1e-12 … 1e-4
      const int clusters = 1 + n / 6;
      for (int i = 0; i < n; ++i) {
        const int c = i % clusters;
        spectrum[i] = std::pow(10.0, c) * (1.0 + std::pow(10.0, -4 - 8 * u(g)) * (i / clusters));
      }
    }
    std::sort(spectrum.begin(), spectrum.end());
    std::vector<double> D(static_cast<size_t>(n));
    for (double& d : D) d = 0.5 + u(g);
    const bool generalised = trial % 4 >= 2;
    Mat K, M;
    WithSpectrum(spectrum, RandomOrthogonal(n, g), generalised ? &D : nullptr, K, M);
    const DMatrix Md = Dense(M);
    for (int type : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << "trial " << trial << " n " << n << " type " << type);
      const Result r = SolveWith(type, Dense(K), generalised ? &Md : nullptr);
      ++cases;
      if (type == 2) ++casesOrtho;
      if (!r.ok) continue;
      if (type == 2) ++acceptedOrtho;
      // The residual bound of the acceptance, and eigenvalues within it.
      EXPECT_LE(WorstResidual(K, generalised ? &M : nullptr, r), 1e-7);
      for (int k = 0; k < n; ++k) EXPECT_NEAR(r.lambda[k], spectrum[k], 1e-7 * InfNorm(K)) << k;
    }
  }
  // The reorthogonalising solver, the one modal analysis uses, solves nearly all of them.
  EXPECT_GE(acceptedOrtho, casesOrtho * 9 / 10);
  std::printf("accepted %d of %d reorthogonalising solves (%d solves in all)\n", acceptedOrtho, casesOrtho, cases);
}

TEST(GEPSolver, SelectOrthoPlaceholderLeavesOutputs) {
  DMatrix K(2, 2);
  K.SetIdentity(3.0);
  std::unique_ptr<DGEPSolver> s(CreateGEPSolver(3));
  DVector lambda;
  ASSERT_TRUE(s->Setup(&K, nullptr, true, &lambda, nullptr));
  lambda[0] = lambda[1] = -7.0;
  EXPECT_TRUE(s->Solve());
  EXPECT_EQ(Std(lambda), (std::vector<double>{-7.0, -7.0}));
}

// --- post-processing ---------------------------------------------------------------------------------

// A solver bound to given eigenvalues (diagonal K solved), so the post-processing sees a known list.
struct Bound {
  std::unique_ptr<DGEPSolver> solver{CreateGEPSolver(2)};
  DMatrix K;
  DVector lambda;
  DVectorList vectors;
  explicit Bound(const std::vector<double>& values) {
    const unsigned n = static_cast<unsigned>(values.size());
    K.Resize(n, n);
    K.SetZero();
    EXPECT_TRUE(solver->Setup(&K, nullptr, true, &lambda, &vectors));
    for (unsigned i = 0; i < n; ++i) {
      lambda[i] = values[i];
      vectors[i].SetZero();
      vectors[i][i] = 1.0;  // vector i marks its eigenvalue's original place
    }
  }
};

TEST(GEPSolverPost, FindZeroModesTable) {
  struct Case {
    std::vector<double> values;
    bool sort;
    unsigned count;
    std::vector<double> after;
  };
  const std::vector<Case> cases = {
      {{-1e-12, 3e-9, 5, 7, 9, 11, 13, 15}, false, 2, {0, 0, 5, 7, 9, 11, 13, 15}},
      // Six near-zero values of a free body in noisy arithmetic, plus elastic modes.
      {{100, 2e-7, -3e-7, 1e-3, 5e-4, 0.2, 0.9, 250, 400}, false, 6, {100, 0, 0, 1e-3, 5e-4, 0.2, 0.9, 250, 400}},
      {{1, 2, 3}, false, 0, {1, 2, 3}},
      // Sorted: the scan stops at the first value above the bound.
      {{-1, 1e-9, 1, 2, 100}, true, 3, {-1, 1e-9, 1, 2, 100}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    Bound b(cases[c].values);
    if (cases[c].sort) b.solver->SortEigenpairs();
    EXPECT_EQ(b.solver->FindZeroModes(), cases[c].count);
    if (!cases[c].sort) {
      EXPECT_EQ(Std(b.lambda), cases[c].after);
    }
  }
  Bound b({-1, 1e-9, 1, 2, 100});
  b.solver->SortEigenpairs();
  EXPECT_EQ(b.solver->FindZeroModes(), 3u);
  EXPECT_EQ(Std(b.lambda), (std::vector<double>{0, 0, 1, 2, 100}));
}

TEST(GEPSolverPost, SortAndRemoveKeepPairsTogether) {
  Bound b({9, 1e-12, 4, 2e-12, 1});
  b.solver->SortEigenpairs();
  EXPECT_EQ(Std(b.lambda), (std::vector<double>{1e-12, 2e-12, 1, 4, 9}));
  EXPECT_EQ(b.vectors[0][1], 1.0);
  EXPECT_EQ(b.vectors[4][0], 1.0);
  EXPECT_EQ(b.solver->FindZeroModes(), 2u);
  b.solver->RemoveZeroModes();
  EXPECT_EQ(Std(b.lambda), (std::vector<double>{1, 4, 9}));
  ASSERT_EQ(b.vectors.size(), 3u);
  EXPECT_EQ(b.vectors[0][4], 1.0);
  EXPECT_EQ(b.vectors[1][2], 1.0);
  EXPECT_EQ(b.vectors[2][0], 1.0);

  // Unsorted: the listed pairs go, the rest keep their order.
  Bound u({9, 1e-12, 4, 2e-12, 1});
  EXPECT_EQ(u.solver->FindZeroModes(), 2u);
  u.solver->RemoveZeroModes();
  EXPECT_EQ(Std(u.lambda), (std::vector<double>{9, 4, 1}));
  EXPECT_EQ(u.vectors[1][2], 1.0);
}

TEST(GEPSolverPost, TransformEigenvectorsIsTheDenseProduct) {
  Mat K(3, 3);
  K(0, 0) = 2, K(0, 1) = K(1, 0) = 1, K(1, 1) = 3, K(2, 2) = 5, K(1, 2) = K(2, 1) = -1;
  const DMatrix Kd = Dense(K);
  std::unique_ptr<DGEPSolver> s(CreateGEPSolver(2));
  DVector lambda;
  DVectorList e;
  ASSERT_TRUE(s->Setup(&Kd, nullptr, true, &lambda, &e));
  ASSERT_TRUE(s->Solve());
  // A basis of three vectors of length 4.
  DVectorList basis = {Vec({1, 2, 0, -1}), Vec({0, 1, 1, 3}), Vec({2, 0, -1, 1})};
  const DVectorList original = basis;
  const DVectorList before = e;
  s->TransformEigenvectors(basis);
  ASSERT_EQ(basis.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(basis[i].Size(), 4u);
    for (int l = 0; l < 4; ++l) {
      double x = 0;
      for (int j = 0; j < 3; ++j) x += e[i][j] * original[j][l];
      EXPECT_NEAR(basis[i][l], x, 1e-15);
    }
    EXPECT_EQ(Std(e[i]), Std(before[i]));
  }
}

}  // namespace
