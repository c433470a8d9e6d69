// Factorise and solve a chain of bodies' block-tridiagonal system (6x6 blocks, one block row per body)
// with the block sparse matrix and with the UMFPACK wrapper; build the block patterns of such chains and
// the sparse columns of the wrapper. The argument is the number of bodies (or of appended entries).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "numerics/BlockSparseMatrix.h"
#include "numerics/NVector.h"
#include "numerics/UmfpackLU.h"

namespace {

constexpr int kBlock = 6;

// Block (i, j) of the chain's matrix, row-major: diagonally dominant diagonal blocks, random couplings.
struct Chain {
  int bodies;
  std::vector<double> diag, lower, upper;  // per body 36 values (lower/upper of body 0 unused)
  explicit Chain(int n) : bodies(n), diag(36u * n), lower(36u * n), upper(36u * n) {
    std::mt19937 g(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int b = 0; b < n; ++b)
      for (int k = 0; k < 36; ++k) {
        diag[36u * b + k] = u(g) + (k % 7 == 0 ? 20.0 : 0.0);
        lower[36u * b + k] = u(g);
        upper[36u * b + k] = u(g);
      }
  }
};

void BM_BlockSparseChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Chain c(n);
  BlockSparseMatrix A;
  for (int i = 0; i < n; ++i) A.AddRowBlock(kBlock), A.AddColumnBlock(kBlock);
  for (int i = 0; i < n; ++i) {
    if (i > 0) A.AddBlock(i, i - 1);
    A.AddBlock(i, i);
    if (i + 1 < n) A.AddBlock(i, i + 1);
  }
  A.SymbolicFill();
  NVector b(n * kBlock), x;
  b.Fill(1.0);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      std::memcpy(A.FindBlock(i, i), &c.diag[36u * i], 36 * sizeof(double));
      if (i > 0) std::memcpy(A.FindBlock(i, i - 1), &c.lower[36u * i], 36 * sizeof(double));
      if (i + 1 < n) std::memcpy(A.FindBlock(i, i + 1), &c.upper[36u * i], 36 * sizeof(double));
    }
    if (!A.Factorize(1e-6)) state.SkipWithError("factorisation failed");
    A.Solve(b, x);
    benchmark::DoNotOptimize(x.v);
  }
  state.counters["unknowns"] = n * kBlock;
  state.SetComplexityN(n);
}

// The pattern of the chain: block rows and columns, the three blocks of each row, the fill-in.
void BM_BlockSparsePattern(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    BlockSparseMatrix A;
    for (int i = 0; i < n; ++i) A.AddRowBlock(kBlock), A.AddColumnBlock(kBlock);
    for (int i = 0; i < n; ++i) {
      if (i > 0) A.AddBlock(i, i - 1);
      A.AddBlock(i, i);
      if (i + 1 < n) A.AddBlock(i, i + 1);
    }
    A.SymbolicFill();
    benchmark::DoNotOptimize(A.Values());
  }
  state.SetComplexityN(n);
}

// The pattern of J·Jᵀ for the joints of the chain: joint i (5 rows) couples bodies i and i + 1.
void BM_BlockSparseProductPattern(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BlockSparseMatrix J;
  for (int i = 0; i + 1 < n; ++i) J.AddRowBlock(5);
  for (int i = 0; i < n; ++i) J.AddColumnBlock(kBlock);
  for (int i = 0; i + 1 < n; ++i) J.AddBlock(i, i), J.AddBlock(i, i + 1);
  J.AllocateValues();
  for (auto _ : state) {
    BlockSparseMatrix P;
    P.PatternOfProductWithTranspose(J, J);
    benchmark::DoNotOptimize(P.Values());
  }
  state.SetComplexityN(n);
}

// Appending n entries to one sparse column.
void BM_SparseColumnAppend(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    SparseColumn col;
    col.SetDimension(static_cast<unsigned>(n));
    for (int k = 0; k < n; ++k) col.Append(static_cast<unsigned>(k), 1.0);
    benchmark::DoNotOptimize(col.Data());
  }
  state.SetComplexityN(n);
}

// The chain's columns in compressed form for the UMFPACK wrapper.
std::vector<SparseColumn> ChainColumns(const Chain& c) {
  const int n = c.bodies;
  const int N = n * kBlock;
  std::vector<SparseColumn> cols(static_cast<size_t>(N));
  for (int jb = 0; jb < n; ++jb)
    for (int cc = 0; cc < kBlock; ++cc) {
      SparseColumn& col = cols[static_cast<size_t>(jb * kBlock + cc)];
      col.SetDimension(static_cast<unsigned>(N));
      for (int ib = jb - 1; ib <= jb + 1; ++ib) {
        if (ib < 0 || ib >= n) continue;
        const double* blk = ib == jb ? &c.diag[36u * ib] : ib > jb ? &c.lower[36u * ib] : &c.upper[36u * ib];
        for (int r = 0; r < kBlock; ++r) col.Append(static_cast<unsigned>(ib * kBlock + r), blk[r * kBlock + cc]);
      }
    }
  return cols;
}

// removedPerBody: that many unknowns of every body are removed (fixed) before the factorisation.
void UmfpackChain(benchmark::State& state, int removedPerBody) {
  const int n = static_cast<int>(state.range(0));
  const Chain c(n);
  const int N = n * kBlock;
  std::vector<int> removed;
  for (int b = 0; b < n; ++b)
    for (int k = 0; k < removedPerBody; ++k) removed.push_back(b * kBlock + k);
  const int kept = N - static_cast<int>(removed.size());
  std::vector<double> b(static_cast<size_t>(kept), 1.0), x(static_cast<size_t>(kept));
  for (auto _ : state) {
    const std::vector<SparseColumn> cols = ChainColumns(c);
    UmfpackLU lu;
    if (!lu.SetMatrix(cols, removed)) state.SkipWithError("factorisation failed");
    if (!lu.Solve(b.data(), x.data())) state.SkipWithError("solve failed");
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["unknowns"] = kept;
  state.SetComplexityN(n);
}

void BM_UmfpackChain(benchmark::State& state) { UmfpackChain(state, 0); }
// One unknown of every body removed, as for bodies with a fixed coordinate.
void BM_UmfpackChainRemoved(benchmark::State& state) { UmfpackChain(state, 1); }

}  // namespace

BENCHMARK(BM_BlockSparsePattern)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_BlockSparseProductPattern)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SparseColumnAppend)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_BlockSparseChain)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_UmfpackChain)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_UmfpackChainRemoved)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
