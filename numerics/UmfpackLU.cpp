#include "numerics/UmfpackLU.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#if __has_include(<suitesparse/umfpack.h>)
#include <suitesparse/umfpack.h>
#else
#include <umfpack.h>
#endif

namespace {

double g_control[UMFPACK_CONTROL];
double g_info[UMFPACK_INFO];

// UMFPACK answers OK for a matrix that is singular to working precision as long as no pivot is exactly
// zero. Its estimate of the reciprocal condition number (smallest over largest pivot magnitude of the
// scaled factors) below n·ε marks such a matrix: the factorisation then fails as a singular one.
int CheckedNumericStatus(int status, int n, const double* info, bool conditionCheck = true) {
  if (status != UMFPACK_OK || !conditionCheck) return status;
  const double rcond = info[UMFPACK_RCOND];
  if (!(rcond >= n * DBL_EPSILON)) return UMFPACK_WARNING_singular_matrix;
  return status;
}

}  // namespace

void ZeroDoubles(double* buffer, int n) {
  if (n > 0) std::memset(buffer, 0, sizeof(double) * static_cast<size_t>(n));
}

UmfpackLU::UmfpackLU() { umfpack_di_defaults(g_control); }

UmfpackLU::~UmfpackLU() {
  FreeNumeric();
  FreeSymbolic();
}

void UmfpackLU::FreeSymbolic() {
  if (symbolic_) umfpack_di_free_symbolic(&symbolic_);
  symbolic_ = nullptr;
}

bool UmfpackLU::SetCompressed(int n, std::vector<int>& ap, std::vector<int>& ai, std::vector<double>& ax) {
  FreeNumeric();
  const bool samePattern = symbolic_ && ap == Ap_ && ai == Ai_;
  if (!samePattern) {
    FreeSymbolic();
    Ap_.swap(ap);
    Ai_.swap(ai);
  }
  Ax_.swap(ax);
  if (n <= 0 || static_cast<int>(Ap_.size()) != n + 1) {
    status_ = UMFPACK_ERROR_n_nonpositive;
    return false;
  }
  return Factor();
}

bool UmfpackLU::Refactorize(std::vector<double>& ax) {
  FreeNumeric();
  if (Ap_.size() < 2 || ax.size() != Ai_.size()) {
    status_ = UMFPACK_ERROR_invalid_matrix;
    return false;
  }
  Ax_.swap(ax);
  return Factor();
}

// The symbolic analysis when none is kept, then the numeric factorisation of Ap_, Ai_, Ax_.
bool UmfpackLU::Factor() {
  const int n = static_cast<int>(Ap_.size()) - 1;
  double control[UMFPACK_CONTROL];
  umfpack_di_defaults(control);
  if (symmetric_) control[UMFPACK_STRATEGY] = UMFPACK_STRATEGY_SYMMETRIC;
  try {
    ZeroDoubles(g_info, UMFPACK_INFO);
    if (!symbolic_) {
      const int s = umfpack_di_symbolic(n, n, Ap_.data(), Ai_.data(), Ax_.data(), &symbolic_, control, g_info);
      ++symbolicCount_;
      status_ = s;
      if (s != UMFPACK_OK) {
        FreeSymbolic();
        return false;
      }
    }
    const int s = CheckedNumericStatus(
        umfpack_di_numeric(Ap_.data(), Ai_.data(), Ax_.data(), symbolic_, &numeric_, control, g_info), n, g_info,
        !regularised_);
    status_ = s;
    if (s != UMFPACK_OK) {
      FreeNumeric();
      return false;
    }
    return true;
  } catch (...) {
    status_ = -DBL_MAX;
    FreeNumeric();
    FreeSymbolic();
    return false;
  }
}

void UmfpackLU::FreeNumeric() {
  if (numeric_) umfpack_di_free_numeric(&numeric_);
  numeric_ = nullptr;
}

bool UmfpackLU::SetMatrix(const std::vector<SparseColumn>& columns, const std::vector<int>& removed) {
  FreeSymbolic();
  const int N = static_cast<int>(columns.size());
  const int r = static_cast<int>(removed.size());
  const int n = N - r;
  if (n < 0) {
    FreeNumeric();
    Ap_.assign(1, 0);
    Ai_.clear();
    Ax_.clear();
    return Factorize();
  }
  Ap_.assign(static_cast<size_t>(n) + 1, 0);
  // New index of every source row and column (−1 for a removed one): one pass over the removed list,
  // so that building the columns stays linear in the number of entries. Removed indices come in
  // ascending order; an index outside 0 … N−1 removes nothing.
  std::vector<int> newIndex(static_cast<size_t>(N));
  {
    size_t cursor = 0;
    int below = 0;
    for (int c = 0; c < N; ++c) {
      while (cursor < removed.size() && removed[cursor] < c) ++cursor;
      if (cursor < removed.size() && removed[cursor] == c) {
        newIndex[static_cast<size_t>(c)] = -1;
        for (; cursor < removed.size() && removed[cursor] == c; ++cursor) ++below;
      } else {
        newIndex[static_cast<size_t>(c)] = c - below;
      }
    }
  }
  // The kept source columns, in order.
  std::vector<int> kept;
  kept.reserve(static_cast<size_t>(n));
  for (int c = 0; c < N && static_cast<int>(kept.size()) < n; ++c)
    if (newIndex[static_cast<size_t>(c)] >= 0) kept.push_back(c);
  // Row keys beyond the column count keep the old rule: shifted down by the removed indices below.
  auto rowIndex = [&](unsigned key) -> int {
    if (key < static_cast<unsigned>(N)) return newIndex[key];
    int below = 0;
    for (int idx : removed) {
      if (static_cast<unsigned>(idx) > key) break;
      if (static_cast<unsigned>(idx) == key) return -1;
      ++below;
    }
    return static_cast<int>(key) - below;
  };
  int total = 0;
  for (int j = 0; j < static_cast<int>(kept.size()); ++j) {
    const SparseColumn& col = columns[static_cast<size_t>(kept[j])];
    int count = 0;
    for (unsigned k = 0; k < col.Size(); ++k)
      if (rowIndex(col[k].key) >= 0) ++count;
    Ap_[j + 1] = Ap_[j] + count;
    total += count;
  }
  for (int j = static_cast<int>(kept.size()); j < n; ++j) Ap_[j + 1] = Ap_[j];
  Ai_.assign(static_cast<size_t>(total), 0);
  Ax_.assign(static_cast<size_t>(total), 0.0);
  int l = 0;
  for (int j = 0; j < static_cast<int>(kept.size()); ++j) {
    const SparseColumn& col = columns[static_cast<size_t>(kept[j])];
    for (unsigned k = 0; k < col.Size(); ++k) {
      const int row = rowIndex(col[k].key);
      if (row < 0) continue;
      Ai_[l] = row;
      Ax_[l] = col[k].value;
      ++l;
    }
  }
  return Factorize();
}

bool UmfpackLU::Factorize() {
  if (Ap_.empty()) return true;
  try {
    ZeroDoubles(g_info, UMFPACK_INFO);
    FreeNumeric();
    const int n = static_cast<int>(Ap_.size()) - 1;
    if (n <= 0) {
      status_ = UMFPACK_ERROR_n_nonpositive;
      return false;
    }
    void* symbolic = nullptr;
    int s = umfpack_di_symbolic(n, n, Ap_.data(), Ai_.data(), Ax_.data(), &symbolic, g_control, g_info);
    status_ = s;
    if (s != UMFPACK_OK) {
      if (symbolic) umfpack_di_free_symbolic(&symbolic);
      return false;
    }
    s = CheckedNumericStatus(
        umfpack_di_numeric(Ap_.data(), Ai_.data(), Ax_.data(), symbolic, &numeric_, g_control, g_info), n, g_info);
    umfpack_di_free_symbolic(&symbolic);
    status_ = s;
    if (s != UMFPACK_OK) {
      // A singular matrix (or one singular to working precision) still leaves a numeric object behind;
      // it must not be used for solves.
      FreeNumeric();
      return false;
    }
    return true;
  } catch (...) {
    status_ = -DBL_MAX;
    FreeNumeric();
    return false;
  }
}

bool UmfpackLU::Solve(const double* b, double* x) const {
  if (!numeric_ || status_ != 0.0) return false;
  try {
    double info[UMFPACK_INFO];
    const int s = umfpack_di_solve(UMFPACK_A, Ap_.data(), Ai_.data(), Ax_.data(), x, b, numeric_, g_control, info);
    if (s != UMFPACK_OK) return false;
    const int n = Size();
    for (int i = 0; i < n; ++i)
      if (!std::isfinite(x[i])) return false;
    return true;
  } catch (...) {
    return false;
  }
}

bool UmfpackLU::InverseColumns(std::vector<SparseColumn>& out, double eps) const {
  const int n = Size();
  if (n == 0) return false;
  TVector_r<unsigned int, double> b(static_cast<unsigned>(n)), x(static_cast<unsigned>(n));
  ZeroDoubles(b.Data(), n);
  out.clear();
  out.resize(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) {
    SparseColumn& col = out[static_cast<size_t>(c)];
    col.SetDimension(static_cast<unsigned>(n));
    b[static_cast<unsigned>(c)] = 1.0;
    if (c > 0) b[static_cast<unsigned>(c - 1)] = 0.0;
    if (!Solve(b.Data(), x.Data())) return false;
    for (int i = 0; i < n; ++i)
      if (std::fabs(x[static_cast<unsigned>(i)]) > eps) col.Append(static_cast<unsigned>(i), x[static_cast<unsigned>(i)]);
  }
  return true;
}

bool InvertReducedSparse(const std::vector<SparseColumn>& columns, std::vector<SparseColumn>& out,
                         const std::vector<int>& removed, double eps) {
  UmfpackLU lu;
  if (!lu.SetMatrix(columns, removed)) return false;
  if (lu.Size() == 0) return false;
  return lu.InverseColumns(out, eps);
}
