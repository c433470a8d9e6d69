// Products, sums, copies and conversions of the block sparse matrix.
#include <algorithm>
#include <cstring>
#include <vector>

#include "numerics/BlockSparseMatrix.h"
#include "numerics/NVector.h"
#include "numerics/SMatrix.h"

void BlockSparseMatrix::PatternOfProductWithTranspose(const BlockSparseMatrix& A, const BlockSparseMatrix& B) {
  Clear();
  for (int i = 0; i < A.rowCount_; ++i) AddRowBlock(A.rowSizes_[i]);
  for (int j = 0; j < B.rowCount_; ++j) AddColumnBlock(B.rowSizes_[j]);
  // The block rows of B that hold each block column, in ascending order (a transpose of B's pattern).
  const int shared = std::max(A.colCount_, B.colCount_);
  std::vector<int> start(static_cast<size_t>(shared) + 1, 0);
  for (int e = 1; e <= B.entryCount_; ++e) ++start[B.entries_[e].col + 1];
  for (int c = 0; c < shared; ++c) start[c + 1] += start[c];
  std::vector<int> rowsOf(static_cast<size_t>(B.entryCount_)), fill(start.begin(), start.end() - 1);
  for (int j = 0; j < B.rowCount_; ++j)
    for (int b = B.heads_[j]; b != 0; b = B.entries_[b].next) rowsOf[fill[B.entries_[b].col]++] = j;
  // Block (i, j) exists when rows i of A and j of B share a block column; each row's blocks are added in
  // ascending column order, so the entry order (and value layout) is row by row, column by column.
  std::vector<int> seen(static_cast<size_t>(B.rowCount_), -1), cols;
  for (int i = 0; i < A.rowCount_; ++i) {
    cols.clear();
    for (int a = A.heads_[i]; a != 0; a = A.entries_[a].next) {
      const int c = A.entries_[a].col;
      for (int k = start[c]; k < start[c + 1]; ++k)
        if (seen[rowsOf[k]] != i) {
          seen[rowsOf[k]] = i;
          cols.push_back(rowsOf[k]);
        }
    }
    std::sort(cols.begin(), cols.end());
    for (int j : cols) AddBlock(i, j);
  }
  AllocateValues();
}

void BlockSparseMatrix::MultiplyByTranspose(const BlockSparseMatrix& A, const BlockSparseMatrix& B) {
  ZeroValues(0);
  for (int i = 0; i < rowCount_; ++i) {
    const int ri = rowSizes_[i];
    for (int e = heads_[i]; e != 0; e = entries_[e].next) {
      const int j = entries_[e].col;
      const int rj = colSizes_[j];
      double* out = values_ + entries_[e].offset;
      int a = A.heads_[i], b = B.heads_[j];
      while (a != 0 && b != 0) {
        const int ca = A.entries_[a].col, cb = B.entries_[b].col;
        if (ca < cb) {
          a = A.entries_[a].next;
        } else if (cb < ca) {
          b = B.entries_[b].next;
        } else {
          const int w = A.colSizes_[ca];
          const double* pa = A.values_ + A.entries_[a].offset;
          const double* pb = B.values_ + B.entries_[b].offset;
          for (int r = 0; r < ri; ++r)
            for (int c = 0; c < rj; ++c) {
              double s = 0.0;
              for (int t = 0; t < w; ++t) s += pa[r * w + t] * pb[c * w + t];
              out[r * rj + c] += s;
            }
          a = A.entries_[a].next;
          b = B.entries_[b].next;
        }
      }
    }
  }
}

void BlockSparseMatrix::Add(const BlockSparseMatrix& other) {
  for (int i = 0; i < rowCount_ && i < other.rowCount_; ++i) {
    int cursor = heads_[i];
    for (int o = other.heads_[i]; o != 0; o = other.entries_[o].next) {
      const int col = other.entries_[o].col;
      const int mine = FindInChain(col, cursor);
      if (mine == 0) continue;
      const int size = rowSizes_[i] * colSizes_[col];
      double* dst = values_ + entries_[mine].offset;
      const double* src = other.values_ + other.entries_[o].offset;
      for (int t = 0; t < size; ++t) dst[t] += src[t];
    }
  }
}

void BlockSparseMatrix::Scale(double x) {
  for (int k = 0; k < valueCount_; ++k) values_[k] *= x;
}

void BlockSparseMatrix::MultiplyVector(const NVector& x, NVector& y) const {
  std::vector<int> ro(static_cast<size_t>(rowCount_) + 1, 0), co(static_cast<size_t>(colCount_) + 1, 0);
  for (int i = 0; i < rowCount_; ++i) ro[i + 1] = ro[i] + rowSizes_[i];
  for (int j = 0; j < colCount_; ++j) co[j + 1] = co[j] + colSizes_[j];
  std::vector<double> res(static_cast<size_t>(ro[rowCount_]), 0.0);
  std::vector<double> xs(x.v, x.v + co[colCount_]);
  for (int i = 0; i < rowCount_; ++i)
    for (int e = heads_[i]; e != 0; e = entries_[e].next) {
      const int j = entries_[e].col;
      const int w = colSizes_[j];
      const double* a = values_ + entries_[e].offset;
      for (int r = 0; r < rowSizes_[i]; ++r) {
        double s = 0.0;
        for (int c = 0; c < w; ++c) s += a[r * w + c] * xs[co[j] + c];
        res[ro[i] + r] += s;
      }
    }
  y.setN(ro[rowCount_]);
  for (int t = 0; t < ro[rowCount_]; ++t) y.v[t] = res[t];
}

void BlockSparseMatrix::Assign(const BlockSparseMatrix& other) {
  if (this == &other) return;
  if (rowCap_ < other.rowCount_) {
    delete[] rowSizes_;
    delete[] heads_;
    delete[] diag_;
    rowCap_ = other.rowCount_;
    rowSizes_ = new int[rowCap_];
    heads_ = new int[rowCap_];
    diag_ = new int[rowCap_];
  }
  if (colCap_ < other.colCount_) {
    delete[] colSizes_;
    colCap_ = other.colCount_;
    colSizes_ = new int[colCap_];
  }
  if (entryCap_ < other.entryCount_ + 1) {
    delete[] entries_;
    entryCap_ = other.entryCount_ + 1;
    entries_ = new Entry[entryCap_];
    std::memset(entries_, 0, sizeof(Entry) * entryCap_);
  }
  rowCount_ = other.rowCount_;
  colCount_ = other.colCount_;
  entryCount_ = other.entryCount_;
  for (int i = 0; i < rowCount_; ++i) {
    rowSizes_[i] = other.rowSizes_[i];
    heads_[i] = other.heads_[i];
    diag_[i] = other.diag_[i];
  }
  for (int j = 0; j < colCount_; ++j) colSizes_[j] = other.colSizes_[j];
  std::memcpy(entries_, other.entries_, sizeof(Entry) * (entryCount_ + 1));
  valueCount_ = other.valueCount_;
  valuesFinal_ = other.valuesFinal_;
  if (other.valuesFinal_) {
    if (valueCap_ < other.valueCount_) {
      delete[] values_;
      valueCap_ = other.valueCount_;
      values_ = new double[valueCap_];
    }
    if (valueCount_ > 0) std::memcpy(values_, other.values_, sizeof(double) * valueCount_);
  }
}

bool BlockSparseMatrix::PatternFromRows(const SMatrix& rows) {
  const int nRows = rows.RowCount();
  std::vector<const SMatrixElem*> cursor(static_cast<size_t>(nRows));
  for (int r = 0; r < nRows; ++r) cursor[r] = rows.Head(r);
  std::vector<int> colOffsets(static_cast<size_t>(colCount_) + 1, 0);
  for (int j = 0; j < colCount_; ++j) colOffsets[j + 1] = colOffsets[j] + colSizes_[j];
  int s0 = 0;
  for (int i = 0; i < rowCount_; ++i) {
    const int h = rowSizes_[i];
    if (h > 0 && s0 + h <= nRows) {
      for (int j = 0; j < colCount_; ++j) {
        const int a = colOffsets[j], w = colSizes_[j];
        if (w <= 0 || !cursor[s0] || cursor[s0]->column != a) continue;
        AddBlock(i, j);
        // Every scalar row of the block must hold exactly the columns a … a + w − 1.
        for (int r = s0; r < s0 + h; ++r)
          for (int t = 0; t < w; ++t) {
            if (!cursor[r] || cursor[r]->column != a + t) return false;
            cursor[r] = cursor[r]->next;
          }
      }
    }
    s0 += h;
  }
  for (int r = 0; r < nRows; ++r)
    if (cursor[r]) return false;
  AllocateValues();
  return true;
}

void BlockSparseMatrix::FillFromRows(const SMatrix& rows) {
  const int nRows = rows.RowCount();
  std::vector<const SMatrixElem*> cursor(static_cast<size_t>(nRows));
  for (int r = 0; r < nRows; ++r) cursor[r] = rows.Head(r);
  int s0 = 0;
  for (int i = 0; i < rowCount_; ++i) {
    const int h = rowSizes_[i];
    for (int e = heads_[i]; e != 0; e = entries_[e].next) {
      const int w = colSizes_[entries_[e].col];
      double* block = values_ + entries_[e].offset;
      for (int r = 0; r < h; ++r)
        for (int t = 0; t < w; ++t) {
          block[r * w + t] = cursor[s0 + r]->value;
          cursor[s0 + r] = cursor[s0 + r]->next;
        }
    }
    s0 += h;
  }
}

void BlockSparseMatrix::AddColumnTerms(int entry, const NVectorT<int>& columns, const double (*sixTerms)[6],
                                       const NVector* modalTerms) {
  const int stride = columns.n;
  double* block = values_ + entries_[entry].offset;
  const int m = modalTerms ? modalTerms[0].n : 0;
  const int base = sixTerms ? 6 : 0;
  for (int i = 0; i < stride; ++i) {
    const int item = columns.v[i];
    if (sixTerms)
      for (int r = 0; r < 6; ++r) block[r * stride + i] += sixTerms[item][r];
    if (modalTerms && m > 0)
      for (int t = 0; t < m; ++t) block[(base + t) * stride + i] += modalTerms[item].v[t];
  }
}
