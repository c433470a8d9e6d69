// The block sparse matrix: pattern rules, block LU against LAPACK, algebra against dense products.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "numerics/BlockSparseMatrix.h"
#include "numerics/BlockSparseSymmetric.h"
#include "numerics/NVector.h"
#include "numerics/SMatrix.h"
#include "tests/numerics/LapackRef.h"

namespace {

using lapack::Mat;

struct Pattern {
  std::vector<int> sizes;
  std::vector<std::pair<int, int>> blocks;
};

std::vector<int> Offsets(const std::vector<int>& sizes) {
  std::vector<int> o(sizes.size() + 1, 0);
  for (size_t i = 0; i < sizes.size(); ++i) o[i + 1] = o[i] + sizes[i];
  return o;
}

// Writes random values into every block of the pattern and returns the dense matrix; the diagonal
// blocks are made dominant so that the factorisation without pivoting between blocks is stable.
Mat FillRandom(BlockSparseMatrix& A, const std::vector<int>& rs, const std::vector<int>& cs,
               const std::vector<std::pair<int, int>>& blocks, std::mt19937& g, double dominance) {
  std::uniform_real_distribution<double> u(-1, 1);
  const std::vector<int> ro = Offsets(rs), co = Offsets(cs);
  Mat D(ro.back(), co.back());
  A.ZeroValues(0);
  for (auto [i, j] : blocks) {
    double* b = A.FindBlock(i, j);
    for (int r = 0; r < rs[i]; ++r)
      for (int c = 0; c < cs[j]; ++c) {
        double v = u(g);
        if (i == j && r == c) v += dominance;
        b[r * cs[j] + c] = v;
        D(ro[i] + r, co[j] + c) = v;
      }
  }
  return D;
}

NVector ToN(const std::vector<double>& v) {
  NVector n(static_cast<int>(v.size()));
  for (size_t k = 0; k < v.size(); ++k) n[static_cast<int>(k)] = v[k];
  return n;
}
std::vector<double> FromN(const NVector& n) { return std::vector<double>(n.v, n.v + n.n); }

void Build(BlockSparseMatrix& A, const Pattern& p) {
  for (int s : p.sizes) {
    A.AddRowBlock(s);
    A.AddColumnBlock(s);
  }
  for (auto [i, j] : p.blocks) A.AddBlock(i, j);
}

TEST(BlockSparseMatrix, SolvesMixedBlockSizesLikeTheDenseSolve) {
  std::vector<Pattern> patterns;
  {  // block tridiagonal, mixed sizes
    Pattern p{{1, 3, 6, 12, 6, 3, 1}, {}};
    for (int i = 0; i < 7; ++i) {
      p.blocks.push_back({i, i});
      if (i > 0) p.blocks.push_back({i, i - 1});
      if (i + 1 < 7) p.blocks.push_back({i, i + 1});
    }
    patterns.push_back(p);
  }
  {  // arrow: last row and column full (fill-free), first row and column full (maximal fill)
    Pattern p{{6, 12, 3, 6, 1, 6}, {}};
    for (int i = 0; i < 6; ++i) p.blocks.push_back({i, 5}), p.blocks.push_back({5, i});
    patterns.push_back(p);
    Pattern q{{12, 6, 6, 3, 1}, {}};
    for (int i = 0; i < 5; ++i) q.blocks.push_back({i, 0}), q.blocks.push_back({0, i});
    patterns.push_back(q);
  }
  {  // random pattern without its diagonal (EnsureDiagonal adds it)
    std::mt19937 g(9);
    Pattern p{{6, 1, 12, 3, 6, 6, 1, 3, 6, 12}, {}};
    std::uniform_int_distribution<int> pick(0, 9);
    for (int k = 0; k < 18; ++k) {
      const int i = pick(g), j = pick(g);
      if (i != j) p.blocks.push_back({i, j});
    }
    patterns.push_back(p);
  }
  std::mt19937 g(17);
  for (const Pattern& p : patterns) {
    BlockSparseMatrix A;
    Build(A, p);
    A.EnsureDiagonal();
    A.SymbolicFill();
    std::vector<std::pair<int, int>> all;
    for (int e = 1; e <= A.EntryCount(); ++e) all.push_back({A.GetEntry(e).row, A.GetEntry(e).col});
    // values: the pattern's blocks random, the fill-in blocks 0
    std::vector<std::pair<int, int>> given = p.blocks;
    for (int i = 0; i < static_cast<int>(p.sizes.size()); ++i) given.push_back({i, i});
    std::sort(given.begin(), given.end());
    given.erase(std::unique(given.begin(), given.end()), given.end());
    const Mat D = FillRandom(A, p.sizes, p.sizes, given, g, 30.0);
    std::vector<double> b(static_cast<size_t>(D.rows));
    std::uniform_real_distribution<double> u(-1, 1);
    for (double& x : b) x = u(g);
    ASSERT_TRUE(A.Factorize(1e-6));
    NVector X(3);
    A.Solve(ToN(b), X);
    ASSERT_EQ(X.n, A.TotalRows());
    const std::vector<double> ref = lapack::Solve(D, b);
    EXPECT_LE(lapack::MaxDiff(FromN(X), ref), 1e-12 * lapack::MaxAbs(ref));
    std::vector<double> r = lapack::Mul(D, FromN(X));
    for (size_t k = 0; k < r.size(); ++k) r[k] -= b[k];
    EXPECT_LE(lapack::MaxAbs(r), 1e-12 * lapack::MaxAbs(b));
  }
}

TEST(BlockSparseMatrix, CoupledMatrixFromFourParts) {
  // Q (2 blocks), P (1 block), B and C couplings; the coupled matrix gets the values by appending.
  std::mt19937 g(3);
  BlockSparseMatrix Q, B, C, P;
  const std::vector<int> qs{6, 6}, ps{3};
  for (int s : qs) Q.AddRowBlock(s), Q.AddColumnBlock(s), B.AddRowBlock(s), C.AddColumnBlock(s);
  for (int s : ps) P.AddRowBlock(s), P.AddColumnBlock(s), B.AddColumnBlock(s), C.AddRowBlock(s);
  Q.AddBlock(0, 0), Q.AddBlock(1, 1), Q.AddBlock(1, 0), Q.AddBlock(0, 1);
  B.AddBlock(1, 0);
  C.AddBlock(0, 0);
  P.AddBlock(0, 0);
  for (BlockSparseMatrix* m : {&Q, &B, &C, &P}) m->AllocateValues();
  const Mat DQ = FillRandom(Q, qs, qs, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, g, 20);
  const Mat DB = FillRandom(B, qs, ps, {{1, 0}}, g, 0);
  const Mat DC = FillRandom(C, ps, qs, {{0, 0}}, g, 0);
  const Mat DP = FillRandom(P, ps, ps, {{0, 0}}, g, 20);
  BlockSparseMatrix K;
  K.Clear();
  K.CopyBlockSizes(Q);
  K.CopyBlockSizes(P);
  K.CopyPattern(Q, 0, 0);
  K.CopyPattern(B, 0, Q.ColumnBlocks());
  K.CopyPattern(C, Q.RowBlocks(), 0);
  K.CopyPattern(P, Q.RowBlocks(), Q.ColumnBlocks());
  K.EnsureDiagonal();
  K.SymbolicFill();
  int pos = 0;
  for (BlockSparseMatrix* m : {&Q, &B, &C, &P}) K.AppendValuesFrom(*m, pos);
  K.ZeroValues(pos);
  Mat D(15, 15);
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) D(i, j) = DQ(i, j);
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 3; ++j) D(i, 12 + j) = DB(i, j), D(12 + j, i) = DC(j, i);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) D(12 + i, 12 + j) = DP(i, j);
  ASSERT_TRUE(K.Factorize(1e-6));
  std::vector<double> b(15, 1.0);
  NVector X;
  K.Solve(ToN(b), X);
  EXPECT_LE(lapack::MaxDiff(FromN(X), lapack::Solve(D, b)), 1e-12);
}

TEST(BlockSparseMatrix, PivotTestRefusesZeroAndTinyPivots) {
  struct Case {
    double a[2][2];
    bool ok;
  };
  const Case cases[] = {
      {{{0, 1}, {1, 0}}, false},      // zero first pivot: its row's diagonal reference is 0
      {{{1, 1}, {1, 1}}, false},      // zero second pivot after elimination
      {{{1e-9, 1}, {1, 1}}, false},   // tiny against its row
      {{{2, 1}, {1, 3}}, true},
  };
  for (const Case& c : cases) {
    BlockSparseMatrix A;
    A.AddRowBlock(2);
    A.AddColumnBlock(2);
    A.AddBlock(0, 0);
    A.SymbolicFill();
    double* v = A.FindBlock(0, 0);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) v[i * 2 + j] = c.a[i][j];
    EXPECT_EQ(A.Factorize(1e-6), c.ok);
  }
  // A saddle point [[Q, B], [Bᵀ, 0]] factorises: the zero block is updated before its pivots are tested.
  BlockSparseMatrix S;
  S.AddRowBlock(2), S.AddColumnBlock(2), S.AddRowBlock(1), S.AddColumnBlock(1);
  S.AddBlock(0, 0), S.AddBlock(0, 1), S.AddBlock(1, 0), S.AddBlock(1, 1);
  S.SymbolicFill();
  const double q[4] = {2, 0, 0, 2}, bb[2] = {1, 1};
  std::copy(q, q + 4, S.FindBlock(0, 0));
  std::copy(bb, bb + 2, S.FindBlock(0, 1));
  std::copy(bb, bb + 2, S.FindBlock(1, 0));
  *S.FindBlock(1, 1) = 0.0;
  EXPECT_TRUE(S.Factorize(1e-6));
  NVector b(3), x;
  b[0] = 1, b[1] = 3, b[2] = 4;
  S.Solve(b, x);
  // 2x0 + l = 1, 2x1 + l = 3, x0 + x1 = 4  →  x0 = 1.5, x1 = 2.5, l = −2
  EXPECT_NEAR(x[0], 1.5, 1e-14);
  EXPECT_NEAR(x[1], 2.5, 1e-14);
  EXPECT_NEAR(x[2], -2.0, 1e-14);
}

// Singular matrices whose diagonal pivots vanish only through the elimination of earlier block rows:
// LAPACK's singular values confirm the rank, and the factorisation must refuse them.
TEST(BlockSparseMatrix, RefusesPivotsCancelledByElimination) {
  struct Case {
    std::vector<int> sizes;
    Mat dense;
  };
  std::vector<Case> cases;
  {  // [[0.1, 0.3], [0.3, 0.9]] as two 1×1 blocks: the second pivot is 0.9 − 0.3·0.3/0.1
    Mat D(2, 2);
    D(0, 0) = 0.1, D(0, 1) = D(1, 0) = 0.3, D(1, 1) = 0.9;
    cases.push_back({{1, 1}, D});
  }
  {  // 8×8 symmetric positive semidefinite of rank 5 (G Gᵀ with G 8×5) in blocks 2, 3, 3
    std::mt19937 g(5);
    std::uniform_real_distribution<double> u(-1, 1);
    Mat G(8, 5), D(8, 8);
    for (double& x : G.a) x = u(g);
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 5; ++k) D(i, j) += G(i, k) * G(j, k);
    cases.push_back({{2, 3, 3}, D});
  }
  for (const Case& c : cases) {
    ASSERT_LT(lapack::Rank(c.dense), c.dense.rows);
    const int nb = static_cast<int>(c.sizes.size());
    BlockSparseMatrix A;
    for (int s : c.sizes) A.AddRowBlock(s), A.AddColumnBlock(s);
    std::vector<std::pair<int, int>> all;
    for (int i = 0; i < nb; ++i)
      for (int j = 0; j < nb; ++j) A.AddBlock(i, j), all.push_back({i, j});
    A.SymbolicFill();
    const std::vector<int> o = Offsets(c.sizes);
    for (auto [i, j] : all) {
      double* b = A.FindBlock(i, j);
      for (int r = 0; r < c.sizes[i]; ++r)
        for (int t = 0; t < c.sizes[j]; ++t) b[r * c.sizes[j] + t] = c.dense(o[i] + r, o[j] + t);
    }
    EXPECT_FALSE(A.Factorize(1e-6)) << c.dense.rows;
  }
}

TEST(BlockSparseMatrix, PatternRulesAndGrowth) {
  BlockSparseMatrix A;
  // Lists double when full (entry 0 takes a slot of the pool).
  const int poolAfter[] = {2, 4, 4, 8, 8, 8, 8, 16, 16};  // capacity after adding block k (1-based)
  for (int i = 0; i < 9; ++i) A.AddRowBlock(2), A.AddColumnBlock(1 + i % 2);
  EXPECT_EQ(A.RowCapacity(), 16);  // 1 → 2 → 4 → 8 → 16
  for (int k = 0; k < 9; ++k) {
    EXPECT_TRUE(A.AddBlock(8 - k, 8 - k));
    EXPECT_EQ(A.EntryCapacity(), poolAfter[k]) << k;
  }
  const int values = A.ValueCount();
  EXPECT_FALSE(A.AddBlock(3, 3));
  EXPECT_EQ(A.ValueCount(), values);
  // descending columns in one row form an ascending chain
  A.AddBlock(0, 7), A.AddBlock(0, 4), A.AddBlock(0, 2);
  int last = -1;
  for (int e = A.RowHead(0); e != 0; e = A.GetEntry(e).next) {
    EXPECT_GT(A.GetEntry(e).col, last);
    last = A.GetEntry(e).col;
  }
  A.AllocateValues();
  for (int j : {0, 2, 4, 7}) EXPECT_NE(A.FindBlock(0, j), nullptr);
  EXPECT_EQ(A.FindBlock(0, 5), nullptr);
  // FindInChain with one cursor over ascending columns
  int cursor = A.RowHead(0);
  EXPECT_NE(A.FindInChain(2, cursor), 0);
  EXPECT_EQ(A.FindInChain(3, cursor), 0);
  EXPECT_EQ(A.GetEntry(cursor).col, 4);
  // Clear and a smaller pattern reuse the value array
  const double* before = A.Values();
  A.Clear();
  A.AddRowBlock(1), A.AddColumnBlock(1), A.AddBlock(0, 0), A.AllocateValues();
  EXPECT_EQ(A.Values(), before);
  *A.FindBlock(0, 0) = 4.0;
  ASSERT_TRUE(A.Factorize(1e-6));
  NVector b(1), x;
  b[0] = 2.0;
  A.Solve(b, x);
  EXPECT_EQ(x[0], 0.5);
}

TEST(BlockSparseMatrix, SymbolicFill) {
  {  // block tridiagonal: nothing added
    BlockSparseMatrix A;
    for (int i = 0; i < 5; ++i) A.AddRowBlock(2), A.AddColumnBlock(2);
    for (int i = 0; i < 5; ++i) {
      A.AddBlock(i, i);
      if (i) A.AddBlock(i, i - 1), A.AddBlock(i - 1, i);
    }
    const int n = A.EntryCount();
    A.SymbolicFill();
    EXPECT_EQ(A.EntryCount(), n);
  }
  {  // full first row and column: exactly (1,2) and (2,1)
    BlockSparseMatrix A;
    for (int i = 0; i < 3; ++i) A.AddRowBlock(1), A.AddColumnBlock(1);
    for (int i = 0; i < 3; ++i) A.AddBlock(i, i), A.AddBlock(0, i), A.AddBlock(i, 0);
    const int n = A.EntryCount();
    A.SymbolicFill();
    ASSERT_EQ(A.EntryCount(), n + 2);
    std::vector<std::pair<int, int>> added{{A.GetEntry(n + 1).row, A.GetEntry(n + 1).col},
                                           {A.GetEntry(n + 2).row, A.GetEntry(n + 2).col}};
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::pair<int, int>>{{1, 2}, {2, 1}}));
  }
}

// Writes the dense symmetric matrix D into the lower blocks of A; the upper triangle of the diagonal
// blocks gets a value the factorisation must never read.
void WriteLower(BlockSparseSymmetric& A, const Mat& D) {
  A.ZeroValues();
  for (int i = 0; i < A.BlockCount(); ++i)
    for (int j = 0; j <= i; ++j) {
      const int offset = A.Offset(i, j);
      if (offset < 0) continue;
      double* b = A.Values() + offset;
      const int si = A.BlockSize(i), sj = A.BlockSize(j);
      for (int r = 0; r < si; ++r)
        for (int c = 0; c < sj; ++c)
          b[r * sj + c] = i == j && c > r ? 1e300 : D(A.BlockStart(i) + r, A.BlockStart(j) + c);
    }
}

TEST(BlockSparseSymmetric, SolvesLikeTheDenseSolveWithItsFillIn) {
  struct Case {
    Pattern pattern;
    int lowerBlocks;  // after the fill-in; −1: not checked
  };
  std::vector<Case> cases;
  {  // block tridiagonal, mixed sizes: no fill-in
    Pattern p{{1, 3, 6, 5, 6, 3, 1}, {}};
    for (int i = 1; i < 7; ++i) p.blocks.push_back({i, i - 1});
    cases.push_back({p, 6});
  }
  {  // the first row full: every lower block fills; the last row full: none does
    Pattern first{{6, 5, 3, 1, 6}, {}}, last{{6, 5, 3, 1, 6}, {}};
    for (int i = 1; i < 5; ++i) first.blocks.push_back({0, i}), last.blocks.push_back({i - 1, 4});
    cases.push_back({first, 10});
    cases.push_back({last, 4});
  }
  {  // equal sizes, the first row full (the kernels unrolled for one block size, with fill-in)
    Pattern equal{{5, 5, 5, 5}, {}};
    for (int i = 1; i < 4; ++i) equal.blocks.push_back({0, i});
    cases.push_back({equal, 6});
  }
  {  // random pattern, either triangle given
    std::mt19937 g(9);
    Pattern p{{6, 1, 5, 3, 6, 6, 1, 3, 6, 5}, {}};
    std::uniform_int_distribution<int> pick(0, 9);
    for (int k = 0; k < 14; ++k) p.blocks.push_back({pick(g), pick(g)});
    cases.push_back({p, -1});
  }
  std::mt19937 g(23);
  std::uniform_real_distribution<double> u(-1, 1);
  for (const Case& c : cases) {
    BlockSparseSymmetric A;
    A.Clear();
    for (int s : c.pattern.sizes) A.AddBlockRow(s);
    for (auto [i, j] : c.pattern.blocks) A.AddBlock(i, j);
    A.Analyse();
    if (c.lowerBlocks >= 0) {
      EXPECT_EQ(A.LowerBlockCount(), c.lowerBlocks);
    }
    // Symmetric and diagonally dominant on the pattern (fill-in blocks zero): positive definite.
    const std::vector<int> o = Offsets(c.pattern.sizes);
    const int n = o.back();
    Mat D(n, n);
    std::vector<std::pair<int, int>> given = c.pattern.blocks;
    for (int i = 0; i < A.BlockCount(); ++i) given.push_back({i, i});
    for (auto [bi, bj] : given)
      for (int r = o[bi]; r < o[bi + 1]; ++r)
        for (int t = o[bj]; t < o[bj + 1]; ++t) D(r, t) = D(t, r) = u(g);
    for (int r = 0; r < n; ++r) D(r, r) = 40.0 + u(g);
    WriteLower(A, D);
    std::vector<double> reference(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) reference[r] = std::fabs(D(r, r));
    ASSERT_TRUE(A.Factorize(1e-12, reference.data()));
    std::vector<double> b(static_cast<size_t>(n));
    for (double& x : b) x = u(g);
    std::vector<double> x = b;
    A.Solve(x.data());
    const std::vector<double> ref = lapack::Solve(D, b);
    EXPECT_LE(lapack::MaxDiff(x, ref), 1e-13 * lapack::MaxAbs(ref));
    // The product pattern of every block row (which the error bounds of the callers sum over): the
    // blocks where |L|·|Lᵀ| of these factors has a value, no more and no fewer, ascending (they hold A's
    // pattern).
    Mat L(n, n);
    for (int i = 0; i < A.BlockCount(); ++i)
      for (int j = 0; j <= i; ++j) {
        const int offset = A.Offset(i, j);
        if (offset < 0) continue;
        const double* v = A.Values() + offset;
        const int si = A.BlockSize(i), sj = A.BlockSize(j);
        for (int r = 0; r < si; ++r)
          for (int t = 0; t < sj; ++t)
            if (i != j || t < r) L(o[i] + r, o[j] + t) = std::fabs(v[r * sj + t]);
      }
    for (int r = 0; r < n; ++r) L(r, r) = 1.0;
    std::vector<int> start, blocks;
    A.ProductPattern(start, blocks);
    ASSERT_EQ(start.size(), static_cast<size_t>(A.BlockCount()) + 1);
    for (int i = 0; i < A.BlockCount(); ++i) {
      std::vector<int> expected;
      for (int j = 0; j < A.BlockCount(); ++j) {
        bool value = false;
        for (int r = o[i]; r < o[i + 1]; ++r)
          for (int t = o[j]; t < o[j + 1]; ++t)
            for (int k = 0; k < n; ++k) value = value || L(r, k) * L(t, k) > 0.0;
        if (value) expected.push_back(j);
      }
      EXPECT_EQ(std::vector<int>(blocks.begin() + start[i], blocks.begin() + start[i + 1]), expected) << "block row " << i;
    }
  }
}

// Singular positive semidefinite matrices (redundant rows) are refused by their pivots; a definite one
// of the same shape is not.
TEST(BlockSparseSymmetric, RefusesPivotsOfSingularMatrices) {
  struct Case {
    std::vector<int> sizes;
    int rank;  // of G Gᵀ, G random n × rank
    bool ok;
  };
  const Case cases[] = {{{2, 3, 3}, 5, false}, {{1, 1, 1}, 2, false}, {{3, 2}, 4, false}, {{2, 3, 3}, 8, true}};
  std::mt19937 g(5);
  std::uniform_real_distribution<double> u(-1, 1);
  for (const Case& c : cases) {
    const std::vector<int> o = Offsets(c.sizes);
    const int n = o.back();
    Mat G(n, c.rank), D(n, n);
    for (double& x : G.a) x = u(g);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < c.rank; ++k) D(i, j) += G(i, k) * G(j, k);
    ASSERT_EQ(lapack::Rank(D) == n, c.ok);
    BlockSparseSymmetric A;
    for (int s : c.sizes) A.AddBlockRow(s);
    for (int i = 0; i < static_cast<int>(c.sizes.size()); ++i)
      for (int j = 0; j < i; ++j) A.AddBlock(i, j);
    A.Analyse();
    WriteLower(A, D);
    std::vector<double> reference(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) reference[r] = std::fabs(D(r, r));
    EXPECT_EQ(A.Factorize(1e-12, reference.data()), c.ok) << n << " rows, rank " << c.rank;
  }
  // A zero pivot fails even without a tolerance.
  BlockSparseSymmetric Z;
  Z.AddBlockRow(2);
  Z.Analyse();
  const double zero[4] = {1, 0, 1, 1};  // rows (1, ·) and (1, 1): the second pivot cancels
  std::copy(zero, zero + 4, Z.Values());
  EXPECT_FALSE(Z.Factorize(0.0, nullptr));
}

TEST(BlockSparseAlgebra, ProductsSumsAndCopies) {
  std::mt19937 g(41);
  // A over 3 constraint rows (sizes 1, 3, 2) and 4 body columns (6, 6, 3, 1)
  const std::vector<int> rs{1, 3, 2}, cs{6, 6, 3, 1};
  const std::vector<std::pair<int, int>> pa{{0, 0}, {0, 2}, {1, 1}, {2, 3}, {2, 0}};
  BlockSparseMatrix A;
  for (int s : rs) A.AddRowBlock(s);
  for (int s : cs) A.AddColumnBlock(s);
  for (auto [i, j] : pa) A.AddBlock(i, j);
  A.AllocateValues();
  const Mat DA = FillRandom(A, rs, cs, pa, g, 0);
  BlockSparseMatrix P;
  P.PatternOfProductWithTranspose(A, A);
  P.MultiplyByTranspose(A, A);
  // dense A·Aᵀ
  Mat ref(DA.rows, DA.rows);
  for (int i = 0; i < DA.rows; ++i)
    for (int j = 0; j < DA.rows; ++j)
      for (int k = 0; k < DA.cols; ++k) ref(i, j) += DA(i, k) * DA(j, k);
  const std::vector<int> ro = Offsets(rs);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double* b = P.FindBlock(i, j);
      const bool share = (i == j) || (i == 0 && j == 2) || (i == 2 && j == 0);
      ASSERT_EQ(b != nullptr, share) << i << "," << j;
      if (!b) continue;
      for (int r = 0; r < rs[i]; ++r)
        for (int c = 0; c < rs[j]; ++c) EXPECT_NEAR(b[r * rs[j] + c], ref(ro[i] + r, ro[j] + c), 1e-14);
    }
  // y = A x, whatever y's length was
  std::vector<double> x(16);
  for (double& v : x) v = std::uniform_real_distribution<double>(-1, 1)(g);
  NVector y(40);
  A.MultiplyVector(ToN(x), y);
  EXPECT_EQ(y.n, 6);
  EXPECT_LE(lapack::MaxDiff(FromN(y), lapack::Mul(DA, x)), 1e-14);
  // Add of a subset pattern, Scale
  BlockSparseMatrix S;
  S.CopyBlockSizes(A);
  S.AddBlock(1, 1);
  S.AllocateValues();
  S.ZeroValues(0);
  S.FindBlock(1, 1)[0] = 1.0;
  const double before00 = A.FindBlock(0, 0)[0], before11 = A.FindBlock(1, 1)[0];
  A.Add(S);
  EXPECT_EQ(A.FindBlock(1, 1)[0], before11 + 1.0);
  EXPECT_EQ(A.FindBlock(0, 0)[0], before00);
  A.Scale(2.0);
  EXPECT_EQ(A.FindBlock(0, 0)[0], 2 * before00);
  // Assign: a full copy; from a matrix whose values are not final, no values
  BlockSparseMatrix C;
  C.Assign(A);
  EXPECT_EQ(C.ValueCount(), A.ValueCount());
  EXPECT_EQ(C.FindBlock(2, 3)[0], A.FindBlock(2, 3)[0]);
  BlockSparseMatrix open, D;
  open.AddRowBlock(2), open.AddColumnBlock(2), open.AddBlock(0, 0);
  D.Assign(open);
  EXPECT_EQ(D.ValueCount(), 4);
  EXPECT_FALSE(D.ValuesFinal());
  EXPECT_EQ(D.ValueCapacity(), 0);
}

TEST(BlockSparseAlgebra, ScalarRowsConvertIntoBlocks) {
  // Scalar 3×5 matrix over block rows (2, 1) and block columns (2, 3).
  auto make = [](SMatrix& s, const std::vector<std::vector<std::pair<int, double>>>& rows) {
    s.SetRows(static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
      for (auto [c, v] : rows[r]) s.Append(static_cast<int>(r), c, v);
  };
  auto blocks = [] {
    auto m = std::make_unique<BlockSparseMatrix>();
    m->AddRowBlock(2), m->AddRowBlock(1), m->AddColumnBlock(2), m->AddColumnBlock(3);
    return m;
  };
  {
    SMatrix s;
    make(s, {{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}, {{0, 6}, {1, 7}, {2, 8}, {3, 9}, {4, 10}}, {{2, 11}, {3, 12}, {4, 13}}});
    auto m = blocks();
    ASSERT_TRUE(m->PatternFromRows(s));
    m->FillFromRows(s);
    EXPECT_EQ(m->FindBlock(1, 0), nullptr);
    const double* b01 = m->FindBlock(0, 1);
    EXPECT_EQ(b01[0], 3);
    EXPECT_EQ(b01[5], 10);
    EXPECT_EQ(m->FindBlock(1, 1)[2], 13);
    EXPECT_EQ(m->FindBlock(0, 0)[3], 7);
  }
  {  // second row of block row 0 has an element in block column 0 where the first row has none
    SMatrix s;
    make(s, {{{2, 1}, {3, 1}, {4, 1}}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}, {}});
    EXPECT_FALSE(blocks()->PatternFromRows(s));
  }
  {  // a row of a block shorter than the block's width
    SMatrix s;
    make(s, {{{0, 1}, {1, 1}}, {{0, 1}}, {}});
    EXPECT_FALSE(blocks()->PatternFromRows(s));
  }
  {  // a row holding the block's first and last column but not the middle one
    SMatrix s;
    make(s, {{{2, 1}, {3, 1}, {4, 1}}, {{2, 1}, {4, 1}, {5, 1}}, {}});
    EXPECT_FALSE(blocks()->PatternFromRows(s));
  }
}

TEST(BlockSparseAlgebra, ColumnTermsOfBodies) {
  BlockSparseMatrix A;
  A.AddRowBlock(8), A.AddColumnBlock(2), A.AddBlock(0, 0), A.AllocateValues(), A.ZeroValues(0);
  NVectorT<int> columns;
  columns.Append(1).Append(0);
  const double six[2][6] = {{1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}};
  NVector modal[2];
  modal[0].setN(2, 7.0);
  modal[1].setN(2, 8.0);
  A.AddColumnTerms(1, columns, six, modal);
  const double* b = A.FindBlock(0, 0);
  EXPECT_EQ(b[0 * 2 + 0], 10);  // column 0 holds record 1
  EXPECT_EQ(b[5 * 2 + 1], 6);
  EXPECT_EQ(b[6 * 2 + 0], 8);
  EXPECT_EQ(b[7 * 2 + 1], 7);
  BlockSparseMatrix M;
  M.AddRowBlock(2), M.AddColumnBlock(2), M.AddBlock(0, 0), M.AllocateValues(), M.ZeroValues(0);
  M.AddColumnTerms(1, columns, nullptr, modal);  // only modal terms: rows 0 … m − 1
  EXPECT_EQ(M.FindBlock(0, 0)[0], 8);
  EXPECT_EQ(M.FindBlock(0, 0)[3], 7);
}

}  // namespace
