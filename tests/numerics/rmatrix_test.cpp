// The sparse matrix with its rank-revealing LU, checked against LAPACK and hand-built systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "numerics/NVector.h"
#include "numerics/RMatrix.h"
#include "desk/VeltoError.h"
#include "tests/numerics/LapackRef.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ProgramErrorOf.h"

namespace {

using lapack::Mat;

// Enters the nonzero elements of A; columns of each row in a scrambled order so that the chains must
// sort themselves.
void Load(const Mat& A, RMatrix& R, std::mt19937& g) {
  for (int i = 0; i < A.rows; ++i) {
    std::vector<int> cols;
    for (int j = 0; j < A.cols; ++j)
      if (A(i, j) != 0.0) cols.push_back(j);
    std::shuffle(cols.begin(), cols.end(), g);
    for (int j : cols) {
      R.crtElem(i, j);
      *R(R.nnM - 1) = A(i, j);
    }
  }
}

NVector ToNVector(const std::vector<double>& v) {
  NVector n(static_cast<int>(v.size()));
  for (size_t k = 0; k < v.size(); ++k) n[static_cast<int>(k)] = v[k];
  return n;
}
std::vector<double> FromNVector(const NVector& n) { return std::vector<double>(n.v, n.v + n.n); }

struct SolveCase {
  int n;
  double fill;
  double diagonal;  // size of the added diagonal term (0: none)
  unsigned seed;
};

TEST(RMatrix, SolvesRandomSparseSystemsLikeLapack) {
  const SolveCase cases[] = {{20, 0.10, 0.0, 1}, {20, 0.10, 1.0, 2},   {20, 0.25, 0.0, 3},
                             {200, 0.02, 1.0, 4}, {2000, 0.001, 1.0, 5}, {2000, 0.001, 0.3, 6}};
  for (const SolveCase& c : cases) {
    SCOPED_TRACE(c.n);
    std::mt19937 g(c.seed);
    Mat A = lapack::RandomSparse(c.n, c.fill, c.diagonal, g);
    if (c.diagonal == 0.0)
      for (int i = 0; i < c.n; ++i) A(i, (i * 7 + 3) % c.n) += 0.5;  // structurally nonsingular
    std::vector<double> b(static_cast<size_t>(c.n));
    std::uniform_real_distribution<double> u(-1, 1);
    for (double& x : b) x = u(g);
    const std::vector<double> ref = lapack::Solve(A, b);
    ASSERT_FALSE(ref.empty());
    RMatrix R(c.n, c.n, 0);  // no pool yet: every element grows it
    Load(A, R, g);
    const auto t0 = std::chrono::steady_clock::now();
    R.LUplus();
    EXPECT_EQ(R.RangLU(), c.n);
    NVector X;
    R.reduceBack(ToNVector(b), 0, X);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (c.n >= 2000) std::printf("RMatrix %d x %d: LU and solve %.1f ms, %d elements after fill\n", c.n, c.n, ms, R.nnM);
    ASSERT_EQ(X.n, c.n);
    const std::vector<double> x = FromNVector(X);
    EXPECT_LE(lapack::MaxDiff(x, ref), 1e-9 * std::max(1.0, lapack::MaxAbs(ref)));
    std::vector<double> r = lapack::Mul(A, x);
    for (int i = 0; i < c.n; ++i) r[i] -= b[i];
    EXPECT_LE(lapack::MaxAbs(r), 1e-10);
  }
}

// Rank-deficient matrices: some rows are combinations of others, some columns are empty.
TEST(RMatrix, RankMatchesLapackOnDeficientMatrices) {
  const SolveCase cases[] = {{20, 0.10, 1.0, 11}, {20, 0.3, 0.0, 12}, {150, 0.03, 1.0, 13}, {300, 0.01, 0.5, 14}};
  for (const SolveCase& c : cases) {
    SCOPED_TRACE(c.n);
    std::mt19937 g(c.seed);
    Mat A = lapack::RandomSparse(c.n, c.fill, c.diagonal, g);
    std::uniform_int_distribution<int> pick(0, c.n - 1);
    for (int k = 0; k < c.n / 10 + 1; ++k) {
      const int i = pick(g), a = pick(g), b = pick(g);
      if (i == a || i == b) continue;
      for (int j = 0; j < c.n; ++j) A(i, j) = A(a, j) - 2.0 * A(b, j);
    }
    const int zeroCol = pick(g);
    for (int i = 0; i < c.n; ++i) A(i, zeroCol) = 0.0;
    A(0, c.n - 1) = 0.25;  // keep the last column present so that the column count is n
    const int ref = lapack::Rank(A);
    RMatrix R(c.n, c.n, 16);
    Load(A, R, g);
    R.LUplus();
    EXPECT_EQ(R.RangLU(), ref);
    // A consistent right-hand side (b = A·x0) is met exactly by the solution with free unknowns 0.
    std::vector<double> x0(static_cast<size_t>(c.n));
    std::uniform_real_distribution<double> u(-1, 1);
    for (double& v : x0) v = u(g);
    const std::vector<double> b = lapack::Mul(A, x0);
    NVector X;
    R.reduceBack(ToNVector(b), 0, X);
    std::vector<double> r = lapack::Mul(A, FromNVector(X));
    for (int i = 0; i < c.n; ++i) r[i] -= b[i];
    EXPECT_LE(lapack::MaxAbs(r), 1e-8);
    for (int k = R.RangLU(); k < R.nCol; ++k) EXPECT_EQ(X[R.colPerm[k]], 0.0);
  }
}

TEST(RMatrix, SmallCasesPivotAndRank) {
  {  // [[0,1],[1,0]]: the column candidate of the second row is the pivot, no column exchange
    RMatrix R(2, 2, 2);
    R.crtElem(0, 1);
    *R(0) = 1;
    R.crtElem(1, 0);
    *R(1) = 1;
    R.LUplus();
    EXPECT_EQ(R.chiefString(0), 1);
    EXPECT_EQ(R.colPerm[0], 0);
    EXPECT_EQ(R.RangLU(), 2);
    NVector B(2), X;
    B[0] = 3;
    B[1] = 5;
    R.reduceBack(B, 0, X);
    EXPECT_EQ(X[0], 5);
    EXPECT_EQ(X[1], 3);
  }
  {  // third row = first + second
    const double a[3][3] = {{2, 1, 3}, {1, 4, -2}, {3, 5, 1}};
    RMatrix R(3, 3, 9);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        R.crtElem(i, j);
        *R(R.nnM - 1) = a[i][j];
      }
    R.LUplus();
    EXPECT_EQ(R.RangLU(), 2);
    // any of the three rows may be the one left dependent; together they are a permutation
    EXPECT_EQ(R.chiefString(0) + R.chiefString(1) + R.chiefString(2), 3);
    EXPECT_NE(R.chiefString(0), R.chiefString(1));
    NVector B(3), X;
    B[0] = 1;
    B[1] = 2;
    B[2] = 3;
    R.reduceBack(B, 0, X);
    EXPECT_EQ(X[R.colPerm[2]], 0.0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i][0] * X[0] + a[i][1] * X[1] + a[i][2] * X[2], B[i], 1e-13);
  }
  {  // only zero elements: rank 0 and a zero solution of nCol entries
    RMatrix R(2, 2, 4);
    R.crtElem(0, 0);
    R.crtElem(1, 2);
    R.LUplus();
    EXPECT_EQ(R.RangLU(), 0);
    NVector B(2), X;
    B[0] = 1;
    R.reduceBack(B, 0, X);
    ASSERT_EQ(X.n, 3);
    EXPECT_EQ(X.MaxAbs(), 0.0);
  }
  {  // the tolerance is relative: elements of 1e-13 make a regular matrix on their own, and are
     // dropped next to an element of 1
    for (double big : {0.0, 1.0}) {
      RMatrix R(3, 3, 4);
      R.crtElem(0, 0);
      *R(0) = 1e-13;
      R.crtElem(1, 2);
      *R(1) = -5e-13;
      if (big != 0.0) {
        R.crtElem(2, 1);
        *R(2) = big;
      }
      R.LUplus();
      EXPECT_EQ(R.RangLU(), big != 0.0 ? 1 : 2);
      NVector B(3), X;
      B[0] = 1, B[1] = 1;
      R.reduceBack(B, 0, X);
      if (big == 0.0) {
        EXPECT_DOUBLE_EQ(X[0], 1e13);
        EXPECT_DOUBLE_EQ(X[2], -2e12);
      }
    }
  }
}

// The rank and the solution do not depend on the units of the entries: matrices of large and of tiny
// entries against LAPACK's singular values and solve.
TEST(RMatrix, ToleranceScalesWithTheMatrix) {
  std::mt19937 g(77);
  std::uniform_real_distribution<double> u(-1, 1);
  {  // 300 × 300 of rank 150, entries about 50: the last 150 rows combine three of the first 150
    const int n = 300;
    Mat A(n, n);
    for (int i = 0; i < n / 2; ++i)
      for (int j = 0; j < n; ++j) A(i, j) = 50.0 * u(g);
    std::uniform_int_distribution<int> pick(0, n / 2 - 1);
    for (int i = n / 2; i < n; ++i)
      for (int t = 0; t < 3; ++t) {
        const int src = pick(g);
        const double c = u(g);
        for (int j = 0; j < n; ++j) A(i, j) += c * A(src, j);
      }
    ASSERT_EQ(lapack::Rank(A), n / 2);
    RMatrix R(n, n, 0);
    Load(A, R, g);
    R.LUplus();
    EXPECT_EQ(R.RangLU(), n / 2);
  }
  {  // 8 × 8, entries about 1e-11 (some below 1e-12), condition about 30: full rank and LAPACK's solution
    const int n = 8;
    Mat A(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) A(i, j) = 1e-11 * (u(g) + (i == j ? 2.5 : 0.0));
    A(0, 1) = 3e-13, A(5, 2) = -7e-13, A(7, 0) = 2e-13;
    const std::vector<double> s = lapack::SingularValues(A);
    ASSERT_LT(s.front() / s.back(), 100.0);
    std::vector<double> b(static_cast<size_t>(n));
    for (double& x : b) x = u(g);
    const std::vector<double> ref = lapack::Solve(A, b);
    RMatrix R(n, n, 0);
    Load(A, R, g);
    R.LUplus();
    EXPECT_EQ(R.RangLU(), n);
    NVector X;
    R.reduceBack(ToNVector(b), 0, X);
    EXPECT_LE(lapack::MaxDiff(FromNVector(X), ref), 1e-12 * lapack::MaxAbs(ref));
  }
}

TEST(RMatrix, RegularBlockAgreesWithTheGeneralVariant) {
  std::mt19937 g(21);
  for (int n : {3, 8, 25}) {
    Mat A = lapack::RandomSparse(n, 1.0, 0.0, g);
    A(0, 0) = 1e-3;  // a row exchange is needed at the first step
    RMatrix reg, gen(n, n, 0);
    reg.crtRegular(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) *reg(i * n + j) = A(i, j);
    Load(A, gen, g);
    EXPECT_EQ(reg.regular, 1);
    reg.LUplus();
    gen.LUplus();
    EXPECT_NE(reg.chiefString(0), 0);
    std::vector<double> b(static_cast<size_t>(n), 1.0);
    NVector X1, X2;
    reg.reduceBack(ToNVector(b), 0, X1);
    gen.reduceBack(ToNVector(b), 0, X2);
    const std::vector<double> ref = lapack::Solve(A, b);
    EXPECT_LE(lapack::MaxDiff(FromNVector(X1), ref), 1e-10 * lapack::MaxAbs(ref));
    EXPECT_LE(lapack::MaxDiff(FromNVector(X2), ref), 1e-10 * lapack::MaxAbs(ref));
  }
}

TEST(RMatrix, PoolGrowthDuringTheDecompositionChangesNothing) {
  std::mt19937 g(31);
  const Mat A = lapack::RandomSparse(60, 0.08, 1.0, g);
  int count = 0;
  for (double v : A.a) count += v != 0.0;
  RMatrix tight(60, 60, count), ample(60, 60, 100000);
  std::mt19937 g1(5), g2(5);
  Load(A, tight, g1);
  Load(A, ample, g2);
  ASSERT_EQ(tight.nnM, tight.nnmM);
  tight.LUplus();
  ample.LUplus();
  EXPECT_GT(tight.nnmM, count);
  ASSERT_EQ(tight.nnM, ample.nnM);
  for (int k = 0; k < tight.nnM; ++k) {
    EXPECT_EQ(tight.pool[k].value, ample.pool[k].value);
    EXPECT_EQ(tight.pool[k].column, ample.pool[k].column);
  }
  for (int i = 0; i < 60; ++i) EXPECT_EQ(tight.rowPerm[i], ample.rowPerm[i]);
}

TEST(RMatrix, AssemblyOperations) {
  RMatrix R(3, 3, 1);
  R.crtElem(0, 4);
  R.crtElem(0, 1);
  R.crtElem(0, 2);
  *R(0) = 4;
  *R(1) = 1;
  *R(2) = 2;
  R.crtElem(2, 0);
  *R(3) = 7;
  R.crtElem(2, 2);
  *R(4) = 3;
  EXPECT_EQ(R.nColumns(), 5);
  // row 2 += 2 × row 0: merge with new elements and sums
  R.add_I_A_to_J(0, 2.0, 2);
  const double row2[5] = {7, 2, 7, 0, 8};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(R.elementIJ(2, j), row2[j]);
  short flag = 5;
  EXPECT_EQ(R.elementIJ(1, 3, flag), 0.0);
  EXPECT_EQ(flag, 0);
  NVector V(5);
  V.Fill(1.0);
  EXPECT_EQ(R.Ai_x_V(2, V), 24.0);
  // chains stay sorted
  for (int i = 0; i < 3; ++i)
    for (int e = R.heads[i]; e >= 0 && R.pool[e].next >= 0; e = R.pool[e].next)
      EXPECT_LT(R.pool[e].column, R.pool[R.pool[e].next].column);
  R.mult(0.5);
  EXPECT_EQ(R.elementIJ(0, 4), 2.0);
  RMatrix other;
  other = R;
  other << R;
  EXPECT_EQ(other.nM, 6);
  EXPECT_EQ(other.elementIJ(5, 4), 4.0);
  R.deleteElem(1.5);
  short f2;
  R.elementIJ(0, 1, f2);
  EXPECT_EQ(f2, 0);
}

TEST(RMatrix, ProgramErrors) {
  struct Case {
    std::function<void()> f;
    const char* text;
  };
  const Case cases[] = {
      {[] { RMatrix R(-1, 0, 0); }, "RMatrix::RMatrix: nM < 0"},
      {[] { RMatrix R(2, 1, 0); }, "RMatrix::RMatrix: nmM < nM"},
      {[] {
         RMatrix R(1, 1, 1);
         R.crtElem(0, 0);
         R.crtElem(0, 0);
       },
       "RMatrix::crtElem: Элемент уже существует"},
      {[] {
         RMatrix R(1, 1, 1);
         R.crtElem(0, 0);
         *R(0) = 1;
         R.LUplus();
         R.crtElem(0, 1);
       },
       "RMatrix::crtElem: вызов при разложенной матрице"},
      {[] {
         RMatrix R(1, 1, 1);
         R.crtElem(0, 0);
         R.LUplus();
         R.LUplus();
       },
       "RMatrix::LUplus: повторное разложение матрицы"},
      {[] {
         RMatrix R(1, 1, 1);
         R.RangLU();
       },
       "RMatrix::RangLU: обращение к функции при !flagLU."},
      {[] {
         RMatrix R(2, 2, 2);
         R.crtElem(0, 0);
         R.crtElem(1, 1);
         *R(0) = *R(1) = 1;
         R.LUplus();
         NVector B(1), X;
         R.reduceBack(B, 0, X);
       },
       "RMatrix::reduceBack: Правая часть с индексом не соответствует размеру матрицы."},
      {[] {
         RMatrix R(1, 1, 1);
         R.crtElem(1, 0);
       },
       "RMatrix::crtElem: Некорректное значение  i"},
      {[] {
         RMatrix R(2, 2, 2);
         R.add_I_A_to_J(1, 1.0, 1);
       },
       "RMatrix::add_I_A_to_J: некорректные индексы i, j."},
      {[] {
         RMatrix R(1, 1, 1);
         R.crtElem(0, 0);
         R.crtRegular(2, 2);
       },
       "RMatrix::crtRegular: матрица не пустая"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramErrorOf(c.f), kvstring::FromUtf8(c.text));
}

std::string ReadAll(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

TEST(RMatrix, DumpPagesOfFiveColumns) {
  velto::test::TempDir dir;
  // 2 rows × 7 columns, not decomposed: a page of 5, a newline, a page of 2.
  RMatrix R(2, 2, 14);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 7; ++j) {
      R.crtElem(i, j);
      *R(R.nnM - 1) = 10 * i + j;
    }
  const std::string path = (dir / "seven.txt").string();
  ASSERT_TRUE(R.print(path.c_str()));
  auto label = [](int a, int b, bool col) {
    char idx[32], out[64];
    std::snprintf(idx, sizeof idx, "%3d/%3d", a, b);
    std::snprintf(out, sizeof out, col ? "%14s  " : "%-12s", idx);
    return std::string(out);
  };
  auto val = [](double v) {
    char out[64];
    std::snprintf(out, sizeof out, "%14.6e  ", v);
    return std::string(out);
  };
  std::string want = "\n            ";
  for (int j = 0; j < 5; ++j) want += label(j, j, true);
  for (int i = 0; i < 2; ++i) {
    want += "\n" + label(i, i, false);
    for (int j = 0; j < 5; ++j) want += val(10 * i + j);
  }
  want += "\n            " + label(5, 5, true) + label(6, 6, true) + "\n";
  for (int i = 0; i < 2; ++i) want += label(i, i, false) + val(10 * i + 5) + val(10 * i + 6) + "\n";
  EXPECT_EQ(ReadAll(path), want);

  // 10 columns: two full pages, then the trailer of a multiple of five (form feed, 12 blanks, blank rows).
  RMatrix T(1, 1, 10);
  for (int j = 0; j < 10; ++j) {
    T.crtElem(0, j);
    *T(j) = j + 1;
  }
  const std::string path10 = (dir / "ten.txt").string();
  ASSERT_TRUE(T.print(path10.c_str()));
  const std::string got = ReadAll(path10);
  const std::string tail = "\f\n            \n\n";
  ASSERT_GE(got.size(), tail.size());
  EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
  EXPECT_EQ(std::count(got.begin(), got.end(), '\f'), 2);
}

}  // namespace
