#include "numerics/BlockSparseSymmetric.h"

#include "numerics/BlockSizes.h"
#include "numerics/DoublePairs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

void BlockSparseSymmetric::Clear() {
  sizes_.clear();
  starts_.assign(1, 0);
  pattern_.clear();
  diagonal_.clear();
  columnStart_.clear();
  factorWidth_ = productWidth_ = 0;
  belowRow_.clear();
  belowOffset_.clear();
  updateStart_.clear();
  updates_.clear();
  values_.clear();
}

int BlockSparseSymmetric::AddBlockRow(int size) {
  if (starts_.empty()) starts_.push_back(0);
  sizes_.push_back(size);
  starts_.push_back(starts_.back() + size);
  pattern_.emplace_back();
  return static_cast<int>(sizes_.size()) - 1;
}

void BlockSparseSymmetric::AddBlock(int row, int col) {
  if (row == col) return;
  if (row < col) std::swap(row, col);
  pattern_[col].push_back(row);
}

void BlockSparseSymmetric::Analyse() {
  const int n = BlockCount();
  // Fill-in along the elimination tree: column k's rows below its first one join that row's column.
  for (int k = 0; k < n; ++k) {
    std::vector<int>& rows = pattern_[k];
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.size() > 1) {
      std::vector<int>& parent = pattern_[rows.front()];
      parent.insert(parent.end(), rows.begin() + 1, rows.end());
    }
  }
  diagonal_.assign(n, 0);
  columnStart_.assign(n + 1, 0);
  belowRow_.clear();
  belowOffset_.clear();
  int position = 0;
  std::size_t widest = 0;
  for (int k = 0; k < n; ++k) {
    const int s = sizes_[k];
    diagonal_[k] = position;
    position += s * s;
    const int first = position;
    for (int i : pattern_[k]) {
      belowRow_.push_back(i);
      belowOffset_.push_back(position);
      position += sizes_[i] * s;
    }
    widest = std::max(widest, static_cast<std::size_t>(position - first));
    columnStart_[k + 1] = static_cast<int>(belowRow_.size());
  }
  values_.assign(static_cast<std::size_t>(position), 0.0);
  scaled_.assign(widest, 0.0);
  int largest = 0;
  for (int s : sizes_) largest = std::max(largest, s);
  row_.assign(static_cast<std::size_t>(largest), 0.0);
  // Sized with the pattern, so that a factorisation allocates nothing.
  inverse_.assign(static_cast<std::size_t>(TotalRows()), 0.0);
  positive_ = -1;
  // The updates of each column's elimination: every pair a ≥ b of its blocks below.
  updateStart_.assign(n + 1, 0);
  updates_.clear();
  for (int k = 0; k < n; ++k) {
    for (int a = columnStart_[k]; a < columnStart_[k + 1]; ++a)
      for (int b = columnStart_[k]; b <= a; ++b) updates_.push_back(Offset(belowRow_[a], belowRow_[b]));
    updateStart_[k + 1] = static_cast<int>(updates_.size());
  }
  // The widths of the pattern: per block column its height (diagonal block included), per block row the
  // sizes of its blocks of L and the heights of their columns.
  std::vector<int> height(static_cast<std::size_t>(n), 0), rowWidth(static_cast<std::size_t>(n), 0),
      rowProduct(static_cast<std::size_t>(n), 0);
  for (int k = 0; k < n; ++k) {
    height[k] = sizes_[k];
    for (int q = columnStart_[k]; q < columnStart_[k + 1]; ++q) height[k] += sizes_[belowRow_[q]];
  }
  for (int k = 0; k < n; ++k) {
    rowWidth[k] += sizes_[k];
    rowProduct[k] += height[k];
    for (int q = columnStart_[k]; q < columnStart_[k + 1]; ++q) {
      rowWidth[belowRow_[q]] += sizes_[k];
      rowProduct[belowRow_[q]] += height[k];
    }
  }
  for (int k = 0; k < n; ++k) {
    factorWidth_ = std::max({factorWidth_, height[k], rowWidth[k]});
    productWidth_ = std::max(productWidth_, rowProduct[k]);
  }
  pattern_.assign(static_cast<std::size_t>(n), {});
}

void BlockSparseSymmetric::ProductPattern(std::vector<int>& start, std::vector<int>& blocks) const {
  // (L·Lᵀ)_ij = Σ_k L_ik·L_jk over k ≤ min(i, j); where L_ik and L_jk are in the pattern (k < j < i),
  // so is L_ij: column k's rows below its first join that row's column, whose rows do so in turn, so
  // every pair of rows of a column meets in the column of the lesser. The pattern of L·Lᵀ is thus that
  // of L and Lᵀ (A's within it): row i's blocks of L left of the diagonal, i, and column i's below it.
  const int n = BlockCount();
  std::vector<std::vector<int>> left(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k)
    for (int q = columnStart_[k]; q < columnStart_[k + 1]; ++q) left[belowRow_[q]].push_back(k);
  start.assign(1, 0);
  blocks.clear();
  for (int i = 0; i < n; ++i) {
    blocks.insert(blocks.end(), left[i].begin(), left[i].end());
    blocks.push_back(i);
    blocks.insert(blocks.end(), belowRow_.begin() + columnStart_[i], belowRow_.begin() + columnStart_[i + 1]);
    start.push_back(static_cast<int>(blocks.size()));
  }
}

bool BlockSparseSymmetric::PositivePivots() const {
  if (positive_ < 0) {
    // 1/d has the sign of d.
    positive_ = 1;
    for (const double v : inverse_)
      if (!(v > 0.0)) {
        positive_ = 0;
        break;
      }
  }
  return positive_ == 1;
}

int BlockSparseSymmetric::Offset(int row, int col) const {
  if (row < col) std::swap(row, col);
  if (row == col) return diagonal_[row];
  const auto first = belowRow_.begin() + columnStart_[col];
  const auto last = belowRow_.begin() + columnStart_[col + 1];
  const auto it = std::lower_bound(first, last, row);
  if (it == last || *it != row) return -1;
  return belowOffset_[static_cast<std::size_t>(it - belowRow_.begin())];
}

void BlockSparseSymmetric::BlockRanges(std::vector<int>& out) const {
  out.clear();
  for (int k = 0; k < BlockCount(); ++k) {
    out.push_back(diagonal_[k]);
    out.push_back(sizes_[k] * sizes_[k]);
    for (int q = columnStart_[k]; q < columnStart_[k + 1]; ++q) {
      out.push_back(belowOffset_[q]);
      out.push_back(sizes_[belowRow_[q]] * sizes_[k]);
    }
  }
}

void BlockSparseSymmetric::ZeroValues() {
  if (!values_.empty()) std::memset(values_.data(), 0, sizeof(double) * values_.size());
}

namespace {

// Dot products two at a time in pairs of doubles.
using double_pairs::Load;
using double_pairs::Pair;

// (w·x, w·y) over S values.
template <int S>
inline Pair Dots(const double* w, const double* x, const double* y) {
  Pair u{0.0, 0.0}, v{0.0, 0.0};
  #pragma GCC unroll 3
  for (int t = 0; t + 1 < S; t += 2) {
    const Pair wt = Load(w + t);
    u += wt * Load(x + t);
    v += wt * Load(y + t);
  }
  Pair d = Pair{u[0], v[0]} + Pair{u[1], v[1]};
  if constexpr (S % 2 == 1) d += Pair{w[S - 1], w[S - 1]} * Pair{x[S - 1], y[S - 1]};
  return d;
}

using block_sizes::BySize;

// One block column of the factorisation, its block size s (S when S > 0).
struct Column {
  double* values;
  double* scaled;          // W = L·D of the blocks below, laid out as they are from `base` on
  double* w;               // one row of L·D in the diagonal block
  double* inverse;         // 1/d of the column's rows
  const int* sizes;
  const int* belowRow;
  const int* belowOffset;
  const int* targets;      // the update targets, pair by pair
  int from, to, diagonal, base;
};

// One block below the diagonal, si rows (SI when SI > 0): W = A_ik·L_kk⁻ᵀ into wik and L_ik = W·D_k⁻¹ in
// place of A_ik.
template <int S, int SI>
inline void BelowBlock(double* lik, double* wik, const double* a, const double* inverse, int sRun, int siRun) {
  const int s = S > 0 ? S : sRun;
  const int si = SI > 0 ? SI : siRun;
  #pragma GCC unroll 6
  for (int r = 0; r < si; ++r) {
    double* x = lik + r * s;
    double* y = wik + r * s;
    #pragma GCC unroll 6
    for (int t = 0; t < s; ++t) {
      const double* lt = a + t * s;
      double v = x[t];
      #pragma GCC unroll 6
      for (int u = 0; u < t; ++u) v -= y[u] * lt[u];
      y[t] = v;
      x[t] = v * inverse[t];
    }
  }
}

// out (sa × sb, SA × SA when SA > 0) −= W_a·L_bᵀ; Diagonal: the lower triangle only.
template <int S, int SA, bool Diagonal>
inline void UpdateBlock(double* out, const double* wa, const double* lb, int sRun, int saRun, int sbRun) {
  const int s = S > 0 ? S : sRun;
  const int sa = SA > 0 ? SA : saRun;
  const int sb = SA > 0 ? SA : sbRun;
  if constexpr (S > 0 && SA > 0) {
    // Known sizes: the products two columns at a time.
    #pragma GCC unroll 6
    for (int r = 0; r < SA; ++r) {
      const double* wr = wa + r * S;
      const int width = Diagonal ? r + 1 : SA;
      double* o = out + r * SA;
      #pragma GCC unroll 3
      for (int col = 0; col + 1 < width; col += 2) {
        const Pair d = Dots<S>(wr, lb + col * S, lb + (col + 1) * S);
        o[col] -= d[0];
        o[col + 1] -= d[1];
      }
      if (width % 2 == 1) {
        const double* lc = lb + (width - 1) * S;
        double v = 0.0;
        #pragma GCC unroll 6
        for (int t = 0; t < S; ++t) v += wr[t] * lc[t];
        o[width - 1] -= v;
      }
    }
    return;
  }
  #pragma GCC unroll 6
  for (int r = 0; r < sa; ++r) {
    const double* wr = wa + r * s;
    const int width = Diagonal ? r + 1 : sb;
    #pragma GCC unroll 6
    for (int col = 0; col < width; ++col) {
      const double* lc = lb + col * s;
      double v = 0.0;
      #pragma GCC unroll 6
      for (int t = 0; t < s; ++t) v += wr[t] * lc[t];
      out[r * sb + col] -= v;
    }
  }
}

template <int S>
bool FactorColumn(const Column& c, int sRun, double tolerance, const double* reference) {
  const int s = S > 0 ? S : sRun;
  double* a = c.values + c.diagonal;
  double* w = c.w;
  double* inverse = c.inverse;
  // The diagonal block: L_kk below its diagonal, D_k on it.
  #pragma GCC unroll 6
  for (int j = 0; j < s; ++j) {
    double* rj = a + j * s;
    #pragma GCC unroll 6
    for (int t = 0; t < j; ++t) {
      const double* rt = a + t * s;
      double v = rj[t];
      #pragma GCC unroll 6
      for (int u = 0; u < t; ++u) v -= w[u] * rt[u];
      w[t] = v;
      rj[t] = v * inverse[t];
    }
    double d = rj[j];
    #pragma GCC unroll 6
    for (int u = 0; u < j; ++u) d -= w[u] * rj[u];
    rj[j] = d;
    const double pivot = std::fabs(d);
    if (!(pivot > 0.0) || !std::isfinite(pivot)) return false;
    if (reference != nullptr && tolerance * std::fabs(reference[j]) > pivot) return false;
    inverse[j] = 1.0 / d;
  }
  // The blocks below: W = A_ik·L_kk⁻ᵀ (kept) and L_ik = W·D_k⁻¹.
  for (int q = c.from; q < c.to; ++q) {
    const int si = c.sizes[c.belowRow[q]];
    double* lik = c.values + c.belowOffset[q];
    double* wik = c.scaled + (c.belowOffset[q] - c.base);
    if (S > 0 && si == S)
      BelowBlock<S, S>(lik, wik, a, inverse, s, si);
    else
      BelowBlock<S, 0>(lik, wik, a, inverse, s, si);
  }
  // A_ij −= W_ik·L_jkᵀ for every pair i ≥ j of the blocks below (the lower triangle on the diagonal).
  const int* target = c.targets;
  for (int qa = c.from; qa < c.to; ++qa) {
    const int sa = c.sizes[c.belowRow[qa]];
    const double* wa = c.scaled + (c.belowOffset[qa] - c.base);
    for (int qb = c.from; qb <= qa; ++qb, ++target) {
      const int sb = c.sizes[c.belowRow[qb]];
      const double* lb = c.values + c.belowOffset[qb];
      double* out = c.values + *target;
      if (S > 0 && sa == S && sb == S) {
        if (qa == qb)
          UpdateBlock<S, S, true>(out, wa, lb, s, sa, sb);
        else
          UpdateBlock<S, S, false>(out, wa, lb, s, sa, sb);
      } else if (qa == qb) {
        UpdateBlock<S, 0, true>(out, wa, lb, s, sa, sb);
      } else {
        UpdateBlock<S, 0, false>(out, wa, lb, s, sa, sb);
      }
    }
  }
  return true;
}

// L·y = x over one block column: the unit diagonal block, then the blocks below.
template <int S>
void ForwardColumn(const double* values, int sRun, int diagonal, const int* sizes, const int* starts,
                   const int* belowRow, const int* belowOffset, int from, int to, double* xk, double* x) {
  const int s = S > 0 ? S : sRun;
  const double* a = values + diagonal;
  #pragma GCC unroll 6
  for (int j = 1; j < s; ++j) {
    double v = xk[j];
    #pragma GCC unroll 6
    for (int t = 0; t < j; ++t) v -= a[j * s + t] * xk[t];
    xk[j] = v;
  }
  for (int q = from; q < to; ++q) {
    const int i = belowRow[q];
    const double* l = values + belowOffset[q];
    double* xi = x + starts[i];
    const int si = sizes[i];
    if constexpr (S > 0) {
      if (si == S) {
        // The common block size: two rows' products at a time.
        #pragma GCC unroll 3
        for (int r = 0; r + 1 < S; r += 2) {
          const Pair d = Dots<S>(xk, l + r * S, l + (r + 1) * S);
          xi[r] -= d[0];
          xi[r + 1] -= d[1];
        }
        if constexpr (S % 2 == 1) {
          double v = 0.0;
          #pragma GCC unroll 6
          for (int t = 0; t < S; ++t) v += l[(S - 1) * S + t] * xk[t];
          xi[S - 1] -= v;
        }
        continue;
      }
    }
    for (int r = 0; r < si; ++r) {
      double v = 0.0;
      #pragma GCC unroll 6
      for (int t = 0; t < s; ++t) v += l[r * s + t] * xk[t];
      xi[r] -= v;
    }
  }
}

// D·z = y and Lᵀ·x = z over one block column, the columns after it solved.
template <int S>
void BackwardColumn(const double* values, int sRun, int diagonal, const double* inverse, const int* sizes,
                    const int* starts, const int* belowRow, const int* belowOffset, int from, int to, double* xk,
                    const double* x) {
  const int s = S > 0 ? S : sRun;
  const double* a = values + diagonal;
  #pragma GCC unroll 6
  for (int j = 0; j < s; ++j) xk[j] *= inverse[j];
  for (int q = from; q < to; ++q) {
    const int i = belowRow[q];
    const double* l = values + belowOffset[q];
    const double* xi = x + starts[i];
    const int si = sizes[i];
    if (S > 0 && si == S) {
      // The common block size: the rows' products summed in registers, two values at a time.
      constexpr int P = (S + 1) / 2;
      Pair acc[P > 0 ? P : 1];
      #pragma GCC unroll 3
      for (int t = 0; t < P; ++t) acc[t] = Pair{0.0, 0.0};
      #pragma GCC unroll 6
      for (int r = 0; r < S; ++r) {
        const Pair xr{xi[r], xi[r]};
        const double* lr = l + r * S;
        #pragma GCC unroll 3
        for (int t = 0; t + 1 < S; t += 2) acc[t / 2] += Load(lr + t) * xr;
        if constexpr (S % 2 == 1) acc[P - 1][0] += lr[S - 1] * xr[0];
      }
      #pragma GCC unroll 3
      for (int t = 0; t + 1 < S; t += 2) {
        xk[t] -= acc[t / 2][0];
        xk[t + 1] -= acc[t / 2][1];
      }
      if constexpr (S % 2 == 1) xk[S - 1] -= acc[P - 1][0];
      continue;
    }
    for (int r = 0; r < si; ++r) {
      const double xr = xi[r];
      #pragma GCC unroll 6
      for (int t = 0; t < s; ++t) xk[t] -= l[r * s + t] * xr;
    }
  }
  #pragma GCC unroll 6
  for (int j = s - 2; j >= 0; --j) {
    double v = xk[j];
    #pragma GCC unroll 6
    for (int t = j + 1; t < s; ++t) v -= a[t * s + j] * xk[t];
    xk[j] = v;
  }
}

}  // namespace

bool BlockSparseSymmetric::Factorize(double tolerance, const double* rowReference) {
  const int n = BlockCount();
  inverse_.resize(static_cast<std::size_t>(TotalRows()));
  positive_ = -1;
  Column c{values_.data(), scaled_.data(), row_.data(), nullptr, sizes_.data(), belowRow_.data(),
           belowOffset_.data(), nullptr, 0, 0, 0, 0};
  for (int k = 0; k < n; ++k) {
    const int s = sizes_[k];
    c.inverse = inverse_.data() + starts_[k];
    c.targets = updates_.data() + updateStart_[k];
    c.from = columnStart_[k];
    c.to = columnStart_[k + 1];
    c.diagonal = diagonal_[k];
    c.base = diagonal_[k] + s * s;
    const double* reference = rowReference != nullptr ? rowReference + starts_[k] : nullptr;
    const bool ok =
        BySize(s, [&](auto size) { return FactorColumn<decltype(size)::value>(c, s, tolerance, reference); });
    if (!ok) return false;
  }
  return true;
}

void BlockSparseSymmetric::Solve(double* x) const {
  const int n = BlockCount();
  const double* values = values_.data();
  for (int k = 0; k < n; ++k) {
    const int s = sizes_[k];
    BySize(s, [&](auto size) {
      ForwardColumn<decltype(size)::value>(values, s, diagonal_[k], sizes_.data(), starts_.data(), belowRow_.data(),
                                           belowOffset_.data(), columnStart_[k], columnStart_[k + 1],
                                           x + starts_[k], x);
    });
  }
  for (int k = n - 1; k >= 0; --k) {
    const int s = sizes_[k];
    BySize(s, [&](auto size) {
      BackwardColumn<decltype(size)::value>(values, s, diagonal_[k], inverse_.data() + starts_[k], sizes_.data(),
                                            starts_.data(), belowRow_.data(), belowOffset_.data(), columnStart_[k],
                                            columnStart_[k + 1], x + starts_[k], x);
    });
  }
}
