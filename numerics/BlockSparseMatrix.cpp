#include "numerics/BlockSparseMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "numerics/NVector.h"
#include "numerics/SMatrix.h"

namespace {

template <class T>
T* Regrow(T* old, int used, int cap) {
  T* fresh = new T[cap];
  for (int i = 0; i < used; ++i) fresh[i] = old[i];
  delete[] old;
  return fresh;
}

}  // namespace

BlockSparseMatrix::BlockSparseMatrix() {
  rowSizes_ = new int[1];
  colSizes_ = new int[1];
  heads_ = new int[1];
  diag_ = new int[1];
  entries_ = new Entry[2];
  std::memset(entries_, 0, sizeof(Entry) * 2);
}

BlockSparseMatrix::~BlockSparseMatrix() {
  delete[] rowSizes_;
  delete[] colSizes_;
  delete[] heads_;
  delete[] diag_;
  delete[] entries_;
  delete[] values_;
}

// Lists double when full, so that building a pattern of n blocks copies O(n) elements in all.
int BlockSparseMatrix::Grown(int capacity) { return capacity < 1 ? 1 : 2 * capacity; }

void BlockSparseMatrix::GrowRows() {
  const int cap = Grown(rowCap_);
  rowSizes_ = Regrow(rowSizes_, rowCount_, cap);
  heads_ = Regrow(heads_, rowCount_, cap);
  diag_ = Regrow(diag_, rowCount_, cap);
  rowCap_ = cap;
}

void BlockSparseMatrix::GrowColumns() {
  const int cap = Grown(colCap_);
  colSizes_ = Regrow(colSizes_, colCount_, cap);
  colCap_ = cap;
}

void BlockSparseMatrix::GrowEntries() {
  const int cap = Grown(entryCap_);
  Entry* fresh = new Entry[cap];
  std::memcpy(fresh, entries_, sizeof(Entry) * (entryCount_ + 1));
  std::memset(fresh + entryCount_ + 1, 0, sizeof(Entry) * (cap - entryCount_ - 1));
  delete[] entries_;
  entries_ = fresh;
  entryCap_ = cap;
}

// ---- pattern ------------------------------------------------------------------------------------------

int BlockSparseMatrix::Clear() {
  rowCount_ = colCount_ = entryCount_ = valueCount_ = 0;
  valuesFinal_ = false;
  return 0;
}

void BlockSparseMatrix::AddRowBlock(int size) {
  if (rowCount_ == rowCap_) GrowRows();
  rowSizes_[rowCount_] = size;
  heads_[rowCount_] = 0;
  diag_[rowCount_] = 0;
  ++rowCount_;
}

int BlockSparseMatrix::AddColumnBlock(int size) {
  if (colCount_ == colCap_) GrowColumns();
  colSizes_[colCount_++] = size;
  return size;
}

void BlockSparseMatrix::CopyBlockSizes(const BlockSparseMatrix& other) {
  for (int i = 0; i < other.rowCount_; ++i) AddRowBlock(other.rowSizes_[i]);
  for (int j = 0; j < other.colCount_; ++j) AddColumnBlock(other.colSizes_[j]);
}

bool BlockSparseMatrix::AddBlock(int row, int col) {
  if (entryCount_ + 1 == entryCap_) GrowEntries();
  int prev = 0;
  int e = heads_[row];
  while (e != 0 && entries_[e].col < col) {
    prev = e;
    e = entries_[e].next;
  }
  if (e != 0 && entries_[e].col == col) return false;
  const int n = ++entryCount_;
  Entry& ne = entries_[n];
  ne.offset = valueCount_;
  ne.col = col;
  ne.row = row;
  ne.next = e;
  if (prev == 0)
    heads_[row] = n;
  else
    entries_[prev].next = n;
  valueCount_ += rowSizes_[row] * colSizes_[col];
  valuesFinal_ = false;
  return true;
}

void BlockSparseMatrix::CopyPattern(const BlockSparseMatrix& other, int rowOffset, int colOffset) {
  for (int e = 1; e <= other.entryCount_; ++e)
    AddBlock(rowOffset + other.entries_[e].row, colOffset + other.entries_[e].col);
}

void BlockSparseMatrix::EnsureDiagonal() {
  for (int i = 0; i < rowCount_; ++i) AddBlock(i, i);
  AllocateValues();
}

void BlockSparseMatrix::FindDiagonals() {
  for (int i = 0; i < rowCount_; ++i) {
    int e = heads_[i];
    while (e != 0 && entries_[e].col != i) e = entries_[e].next;
    diag_[i] = e;
  }
}

void BlockSparseMatrix::SymbolicFill() {
  FindDiagonals();
  for (int n = 1; n < rowCount_; ++n) {
    for (int e = heads_[n]; e != 0 && entries_[e].col < n; e = entries_[e].next) {
      const int k = entries_[e].col;
      int pos = e;  // position in row n: last block with column ≤ j
      for (int kj = entries_[diag_[k]].next; kj != 0; kj = entries_[kj].next) {
        const int j = entries_[kj].col;
        while (entries_[pos].next != 0 && entries_[entries_[pos].next].col <= j) pos = entries_[pos].next;
        if (entries_[pos].col != j) {
          AddBlock(n, j);
          pos = entries_[pos].next;  // the new block follows pos in the chain
        }
      }
    }
  }
  AllocateValues();
}

void BlockSparseMatrix::AllocateValues() {
  if (valueCap_ < valueCount_) {
    delete[] values_;
    values_ = new double[valueCount_];
    valueCap_ = valueCount_;
  }
  valuesFinal_ = true;
}

// ---- values -------------------------------------------------------------------------------------------

void BlockSparseMatrix::ZeroValues(int from) {
  if (from < valueCount_) std::memset(values_ + from, 0, sizeof(double) * static_cast<std::size_t>(valueCount_ - from));
}

double* BlockSparseMatrix::FindBlock(int row, int col) {
  for (int e = heads_[row]; e != 0 && entries_[e].col <= col; e = entries_[e].next)
    if (entries_[e].col == col) return values_ + entries_[e].offset;
  return nullptr;
}

int BlockSparseMatrix::FindInChain(int col, int& cursor) const {
  while (cursor != 0 && entries_[cursor].col < col) cursor = entries_[cursor].next;
  if (cursor != 0 && entries_[cursor].col == col) {
    const int found = cursor;
    cursor = entries_[cursor].next;
    return found;
  }
  return 0;
}

void BlockSparseMatrix::AddToDiagonal(double x, int fromRow, int toRow) {
  for (int i = fromRow; i < toRow; ++i) {
    const int s = rowSizes_[i];
    double* a = values_ + entries_[diag_[i]].offset;
    for (int t = 0; t < s; ++t) a[t * (s + 1)] += x;
  }
}

void BlockSparseMatrix::AppendValuesFrom(const BlockSparseMatrix& source, int& position) {
  if (source.valueCount_ > 0) std::memcpy(values_ + position, source.values_, sizeof(double) * source.valueCount_);
  position += source.valueCount_;
}

int BlockSparseMatrix::TotalRows() const {
  int t = 0;
  for (int i = 0; i < rowCount_; ++i) t += rowSizes_[i];
  return t;
}

// ---- factorisation ------------------------------------------------------------------------------------

bool BlockSparseMatrix::FactorDiagonal(double* a, int s, double tolerance, const double* reference) const {
  for (int j = 0; j < s; ++j) {
    double* rj = a + j * s;
    for (int t = 0; t < j; ++t) {
      const double l = rj[t] / a[t * s + t];
      rj[t] = l;
      const double* rt = a + t * s;
      for (int m = t + 1; m < s; ++m) rj[m] -= l * rt[m];
    }
    const double pivot = std::fabs(rj[j]);
    if (!(pivot > 0.0) || !std::isfinite(pivot) || tolerance * reference[j] > pivot) return false;
  }
  return true;
}

bool BlockSparseMatrix::Factorize(double tolerance) { return Factorize(tolerance, nullptr); }

bool BlockSparseMatrix::Factorize(double tolerance, const double* rowReference) {
  return Factorize(tolerance, rowReference, nullptr, nullptr);
}

bool BlockSparseMatrix::Factorize(double tolerance, const double* rowReference, RowFill fill, void* context) {
  int first = 0;  // first scalar row of block row n
  for (int n = 0; n < rowCount_; first += rowSizes_[n], ++n) {
    const int sn = rowSizes_[n];
    if (fill) {
      for (int b = heads_[n]; b != 0; b = entries_[b].next)
        std::fill_n(values_ + entries_[b].offset, sn * colSizes_[entries_[b].col], 0.0);
      fill(context, n);
    }
    // Each scalar row's reference is its largest magnitude over the whole block row before any earlier
    // row is subtracted, so that a pivot cancelled by the elimination is refused. Without a tolerance
    // only zero and non-finite pivots fail, and no reference is needed.
    reference_.assign(static_cast<size_t>(sn), 0.0);
    if (rowReference != nullptr) {
      for (int r = 0; r < sn; ++r) reference_[r] = rowReference[first + r];
    } else if (tolerance != 0.0) {
      for (int b = heads_[n]; b != 0; b = entries_[b].next) {
        const int w = colSizes_[entries_[b].col];
        const double* v = values_ + entries_[b].offset;
        for (int r = 0; r < sn; ++r) {
          double largest = reference_[r];
          for (int c = 0; c < w; ++c) largest = std::max(largest, std::fabs(v[r * w + c]));
          reference_[r] = largest;
        }
      }
    }
    int e = heads_[n];
    for (; e != 0 && entries_[e].col < n; e = entries_[e].next) {
      const int k = entries_[e].col;
      const int sk = rowSizes_[k];
      double* lnk = values_ + entries_[e].offset;
      const double* ukk = values_ + entries_[diag_[k]].offset;
      // A(n,k) ← A(n,k)·U(k,k)⁻¹, row by row.
      for (int r = 0; r < sn; ++r) {
        double* x = lnk + r * sk;
        for (int j = 0; j < sk; ++j) {
          x[j] /= ukk[j * sk + j];
          const double q = x[j];
          for (int m = j + 1; m < sk; ++m) x[m] -= q * ukk[j * sk + m];
        }
      }
      // A(n,j) −= A(n,k)·U(k,j) for the blocks after the diagonal of row k.
      int pos = entries_[e].next;
      for (int kj = entries_[diag_[k]].next; kj != 0; kj = entries_[kj].next) {
        const int j = entries_[kj].col;
        while (pos != 0 && entries_[pos].col < j) pos = entries_[pos].next;
        const int sj = colSizes_[j];
        const double* ukj = values_ + entries_[kj].offset;
        double* anj = values_ + entries_[pos].offset;
        for (int r = 0; r < sn; ++r) {
          const double* l = lnk + r * sk;
          double* out = anj + r * sj;
          for (int t = 0; t < sk; ++t) {
            const double lt = l[t];
            if (lt == 0.0) continue;
            const double* u = ukj + t * sj;
            for (int c = 0; c < sj; ++c) out[c] -= lt * u[c];
          }
        }
      }
    }
    // e is the diagonal block (n, n).
    double* dnn = values_ + entries_[e].offset;
    if (!FactorDiagonal(dnn, sn, tolerance, reference_.data())) return false;
    for (int nj = entries_[e].next; nj != 0; nj = entries_[nj].next) {
      const int sj = colSizes_[entries_[nj].col];
      double* a = values_ + entries_[nj].offset;
      for (int i = 1; i < sn; ++i)
        for (int t = 0; t < i; ++t) {
          const double l = dnn[i * sn + t];
          if (l == 0.0) continue;
          for (int c = 0; c < sj; ++c) a[i * sj + c] -= l * a[t * sj + c];
        }
    }
  }
  return true;
}

void BlockSparseMatrix::Prefetch(int from, int count) const {
  if (from < 0 || from + count > valueCount_) return;
  const double* first = values_ + from;
  for (int t = 0; t < count; t += 8) __builtin_prefetch(first + t);
}

void BlockSparseMatrix::Solve(const NVector& b, NVector& x) {
  if (&b != &x) x.setN(TotalRows());
  Solve(b.v, x.v);
}

void BlockSparseMatrix::Solve(const double* b, double* x) {
  // The values are read once per pass, in their order (backwards in the second pass): they are asked
  // for kAhead values before they are needed, so that a matrix larger than the caches streams in
  // behind the arithmetic instead of stalling it.
  constexpr int kAhead = 512;
  rowStarts_.resize(static_cast<std::size_t>(rowCount_) + 1);
  int* offs = rowStarts_.data();
  offs[0] = 0;
  for (int i = 0; i < rowCount_; ++i) offs[i + 1] = offs[i] + rowSizes_[i];
  const int total = offs[rowCount_];
  double* w = x;
  if (w != b)
    for (int t = 0; t < total; ++t) w[t] = b[t];
  for (int i = 0; i < rowCount_; ++i) {
    const int s = rowSizes_[i];
    double* wi = w + offs[i];
    int e = heads_[i];
    for (; e != 0 && entries_[e].col < i; e = entries_[e].next) {
      const int k = entries_[e].col;
      const int sk = rowSizes_[k];
      const double* a = values_ + entries_[e].offset;
      const double* wk = w + offs[k];
      Prefetch(entries_[e].offset + kAhead, s * sk);
      for (int r = 0; r < s; ++r) {
        double acc = 0.0;
        for (int c = 0; c < sk; ++c) acc += a[r * sk + c] * wk[c];
        wi[r] -= acc;
      }
    }
    const double* d = values_ + entries_[e].offset;
    for (int r = 1; r < s; ++r)
      for (int t = 0; t < r; ++t) wi[r] -= d[r * s + t] * wi[t];
  }
  for (int i = rowCount_ - 1; i >= 0; --i) {
    const int s = rowSizes_[i];
    double* wi = w + offs[i];
    const int de = diag_[i];
    for (int e = entries_[de].next; e != 0; e = entries_[e].next) {
      const int j = entries_[e].col;
      const int sj = colSizes_[j];
      const double* a = values_ + entries_[e].offset;
      const double* wj = w + offs[j];
      Prefetch(entries_[e].offset - kAhead, s * sj);
      for (int r = 0; r < s; ++r) {
        double acc = 0.0;
        for (int c = 0; c < sj; ++c) acc += a[r * sj + c] * wj[c];
        wi[r] -= acc;
      }
    }
    const double* d = values_ + entries_[de].offset;
    for (int r = s - 1; r >= 0; --r) {
      double acc = wi[r];
      for (int t = r + 1; t < s; ++t) acc -= d[r * s + t] * wi[t];
      wi[r] = acc / d[r * s + r];
    }
  }
}
