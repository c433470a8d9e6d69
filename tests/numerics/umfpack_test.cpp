// The UMFPACK wrapper: reduced inverses against LAPACK, failures reported as failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "numerics/UmfpackLU.h"
#include "tests/numerics/LapackRef.h"

namespace {

using lapack::Mat;

std::vector<SparseColumn> Columns(const Mat& A) {
  std::vector<SparseColumn> cols(static_cast<size_t>(A.cols));
  for (int j = 0; j < A.cols; ++j) {
    cols[j].SetDimension(static_cast<unsigned>(A.rows));
    for (int i = 0; i < A.rows; ++i)
      if (A(i, j) != 0.0) cols[j].Append(static_cast<unsigned>(i), A(i, j));
  }
  return cols;
}

TEST(UmfpackLU, ReducedInverseOfADiagonalMatrix) {
  Mat A(3, 3);
  A(0, 0) = 2, A(1, 1) = 4, A(2, 2) = 8;
  std::vector<SparseColumn> out;
  ASSERT_TRUE(InvertReducedSparse(Columns(A), out, {1}, 1e-8));
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(out[0].Size(), 1u);
  EXPECT_EQ(out[0][0].key, 0u);
  EXPECT_DOUBLE_EQ(out[0][0].value, 0.5);
  ASSERT_EQ(out[1].Size(), 1u);
  EXPECT_EQ(out[1][0].key, 1u);
  EXPECT_DOUBLE_EQ(out[1][0].value, 0.125);
  // entries of magnitude exactly eps are dropped
  ASSERT_TRUE(InvertReducedSparse(Columns(A), out, {1}, 0.125));
  EXPECT_EQ(out[1].Size(), 0u);
}

TEST(UmfpackLU, ReducedInverseMatchesLapack) {
  std::mt19937 g(2);
  struct Case {
    int n;
    std::vector<int> removed;
  };
  // Removed runs at both ends and in the middle, as well as single indices.
  for (const Case& cs : {Case{5, {1, 3}}, Case{40, {1, 38}}, Case{40, {0, 1, 2, 7, 13, 20, 21, 30, 38, 39}}}) {
    const int n = cs.n;
    const std::vector<int>& removed = cs.removed;
    Mat A = lapack::RandomSparse(n, 0.3, 2.0, g);
    // the reduced dense matrix and its inverse by LAPACK (dgetrf + dgetri)
    std::vector<int> keep;
    for (int i = 0; i < n; ++i)
      if (std::find(removed.begin(), removed.end(), i) == removed.end()) keep.push_back(i);
    int m = static_cast<int>(keep.size()), info = 0, lwork = m * 64;
    Mat R(m, m);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) R(i, j) = A(keep[i], keep[j]);
    std::vector<double> c = R.ColumnMajor(), work(static_cast<size_t>(lwork));
    std::vector<int> ipiv(static_cast<size_t>(m));
    dgetrf_(&m, &m, c.data(), &m, ipiv.data(), &info);
    ASSERT_EQ(info, 0);
    dgetri_(&m, c.data(), &m, ipiv.data(), work.data(), &lwork, &info);
    ASSERT_EQ(info, 0);
    std::vector<SparseColumn> out;
    ASSERT_TRUE(InvertReducedSparse(Columns(A), out, removed, 1e-8));
    ASSERT_EQ(static_cast<int>(out.size()), m);
    for (int j = 0; j < m; ++j) {
      std::vector<double> col(static_cast<size_t>(m), 0.0);
      for (unsigned k = 0; k < out[j].Size(); ++k) col[out[j][k].key] = out[j][k].value;
      for (int i = 0; i < m; ++i) {
        const double ref = c[static_cast<size_t>(j) * m + i];
        EXPECT_NEAR(col[i], std::fabs(ref) > 1e-8 ? ref : 0.0, 1e-12) << i << "," << j;
      }
    }
  }
}

TEST(UmfpackLU, FailuresAreReportedAsFailures) {
  {  // singular: the factorisation fails with UMFPACK's positive warning kept, and no solve is given
    Mat A(3, 3);
    A(0, 0) = 1, A(0, 1) = 2, A(1, 0) = 2, A(1, 1) = 4, A(2, 2) = 1;
    UmfpackLU lu;
    EXPECT_FALSE(lu.SetMatrix(Columns(A), {}));
    EXPECT_GT(lu.Status(), 0.0);
    double b[3] = {1, 1, 1}, x[3];
    EXPECT_FALSE(lu.Solve(b, x));
    std::vector<SparseColumn> out;
    EXPECT_FALSE(InvertReducedSparse(Columns(A), out, {}, 1e-8));
  }
  {  // singular to working precision: a 6×6 matrix of rank 3 (B·Bᵀ, B 6×3 of non-representable entries),
     // whose pivots are rounding residues rather than zeros, fails as the exactly singular one does
    Mat B(6, 3), A(6, 6);
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < 3; ++k) B(i, k) = 0.1 * (i + 1) + 0.3 / (k + 1) + 0.07 * i * k;
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 3; ++k) A(i, j) += B(i, k) * B(j, k);
    UmfpackLU lu;
    EXPECT_FALSE(lu.SetMatrix(Columns(A), {}));
    EXPECT_EQ(lu.Status(), 1.0) << "UMFPACK's singular-matrix status";
    double b[6] = {1, 2, 3, 4, 5, 6}, x[6];
    EXPECT_FALSE(lu.Solve(b, x));
    std::vector<SparseColumn> out;
    EXPECT_FALSE(InvertReducedSparse(Columns(A), out, {}, 1e-8));
    std::vector<int> ap, ai;
    std::vector<double> ax;
    ap.push_back(0);
    for (int j = 0; j < 6; ++j) {
      for (int i = 0; i < 6; ++i) ai.push_back(i), ax.push_back(A(i, j));
      ap.push_back(static_cast<int>(ai.size()));
    }
    EXPECT_FALSE(lu.SetCompressed(6, ap, ai, ax));
    // Badly scaled but regular (condition 1 after UMFPACK's row scaling): still solved exactly.
    Mat D(3, 3);
    D(0, 0) = 1e-9, D(1, 1) = 1.0, D(2, 2) = 1e9;
    ASSERT_TRUE(lu.SetMatrix(Columns(D), {}));
    double d[3] = {1e-9, 2.0, 3e9}, y[3];
    ASSERT_TRUE(lu.Solve(d, y));
    EXPECT_DOUBLE_EQ(y[0], 1.0);
    EXPECT_DOUBLE_EQ(y[1], 2.0);
    EXPECT_DOUBLE_EQ(y[2], 3.0);
  }
  {  // nothing left after removal, and an empty column list
    Mat A(2, 2);
    A(0, 0) = A(1, 1) = 1;
    std::vector<SparseColumn> out;
    EXPECT_FALSE(InvertReducedSparse(Columns(A), out, {0, 1}, 1e-8));
    EXPECT_FALSE(InvertReducedSparse({}, out, {}, 1e-8));
  }
  {  // a solve without any factorisation
    UmfpackLU lu;
    double b[1] = {1}, x[1];
    EXPECT_FALSE(lu.Solve(b, x));
  }
  {  // a good matrix solves, and a refactorisation with a singular one withdraws the old factors
    Mat A(2, 2);
    A(0, 0) = 2, A(1, 1) = 4, A(0, 1) = 1;
    UmfpackLU lu;
    ASSERT_TRUE(lu.SetMatrix(Columns(A), {}));
    double b[2] = {4, 8}, x[2];
    ASSERT_TRUE(lu.Solve(b, x));
    EXPECT_DOUBLE_EQ(x[1], 2.0);
    EXPECT_DOUBLE_EQ(x[0], 1.0);
    Mat S(2, 2);
    S(0, 0) = 1, S(0, 1) = 1, S(1, 0) = 1, S(1, 1) = 1;
    EXPECT_FALSE(lu.SetMatrix(Columns(S), {}));
    EXPECT_FALSE(lu.Solve(b, x));
  }
}

}  // namespace
