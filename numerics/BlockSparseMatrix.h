// The block sparse matrix of the implicit integrators, the constraint-reaction solvers and the tire
// models.
//
// Rows and columns are grouped into blocks of any size; only nonzero blocks are stored, each as a dense
// row-major array inside one value array. The pattern is built first (block sizes, blocks, symbolic
// fill-in), then the values are written through block addresses, factorised in place by a block LU
// without pivoting between blocks, and solved any number of times.
//
// Entries live in one pool addressed by index (entry 0 is never used and 0 means "none"); each block
// row is a chain of entries in ascending column order. A new block's values start at the current value
// count, so copying the entries of another matrix in its entry order reproduces its value layout.
#pragma once

#include <vector>

class NVector;
class SMatrix;
template <class T>
class NVectorT;

class BlockSparseMatrix {
 public:
  struct Entry {
    int offset;  // index of the block's first value
    int col;     // column block
    int next;    // next entry of the same block row, 0 at the end
    int row;     // row block
  };

  BlockSparseMatrix();
  ~BlockSparseMatrix();
  BlockSparseMatrix(const BlockSparseMatrix&) = delete;
  BlockSparseMatrix& operator=(const BlockSparseMatrix&) = delete;

  // ---- pattern ----
  int Clear();
  void AddRowBlock(int size);
  int AddColumnBlock(int size);
  void CopyBlockSizes(const BlockSparseMatrix& other);
  bool AddBlock(int row, int col);
  void CopyPattern(const BlockSparseMatrix& other, int rowOffset, int colOffset);
  void EnsureDiagonal();
  void FindDiagonals();
  void SymbolicFill();
  void AllocateValues();

  // ---- values ----
  void ZeroValues(int from);
  double* FindBlock(int row, int col);
  // Advances cursor (an entry index, first a row head) along its chain; returns the entry of column col
  // (moving the cursor past it) or 0, leaving the cursor at the first entry with a larger column.
  int FindInChain(int col, int& cursor) const;
  void AddToDiagonal(double x, int fromRow, int toRow);
  void AppendValuesFrom(const BlockSparseMatrix& source, int& position);
  int TotalRows() const;

  // ---- factorisation ----
  // In-place block LU. A diagonal block's pivot fails when it is 0 or not finite, or when
  // tolerance × (the largest magnitude of its scalar row over the whole block row, taken before any
  // elimination) exceeds it; a pivot that the elimination cancels is therefore refused.
  bool Factorize(double tolerance);
  // The same with each scalar row's reference given (TotalRows() values) in place of its largest
  // magnitude.
  bool Factorize(double tolerance, const double* rowReference);
  // The same with the values written block row by block row: fill(context, n) sets the values of block
  // row n (and its references) just before the row is eliminated, when only the rows before it have
  // been read; the row's values are zero when it is called.
  using RowFill = void (*)(void* context, int row);
  bool Factorize(double tolerance, const double* rowReference, RowFill fill, void* context);
  void Solve(const NVector& b, NVector& x);
  // The same on plain arrays of TotalRows() values; x may be b (solved in place).
  void Solve(const double* b, double* x);

  // ---- algebra and conversions ----
  void PatternOfProductWithTranspose(const BlockSparseMatrix& A, const BlockSparseMatrix& B);
  void MultiplyByTranspose(const BlockSparseMatrix& A, const BlockSparseMatrix& B);
  void Add(const BlockSparseMatrix& other);
  void Scale(double x);
  void MultiplyVector(const NVector& x, NVector& y) const;
  void Assign(const BlockSparseMatrix& other);
  bool PatternFromRows(const SMatrix& rows);
  void FillFromRows(const SMatrix& rows);
  // Adds per-body terms into the block of `entry`: column i of the block (its row stride is the count of
  // `columns`) gains, in rows 0..5, the six values of sixTerms[columns[i]] (when sixTerms is given) and,
  // in the following rows (from row 0 without six terms), the components of modalTerms[columns[i]].
  void AddColumnTerms(int entry, const NVectorT<int>& columns, const double (*sixTerms)[6],
                      const NVector* modalTerms);

  // ---- inspection ----
  int RowBlocks() const { return rowCount_; }
  int ColumnBlocks() const { return colCount_; }
  int RowSize(int i) const { return rowSizes_[i]; }
  int ColumnSize(int j) const { return colSizes_[j]; }
  int RowHead(int i) const { return heads_[i]; }
  int EntryCount() const { return entryCount_; }
  int EntryCapacity() const { return entryCap_; }
  int RowCapacity() const { return rowCap_; }
  const Entry& GetEntry(int e) const { return entries_[e]; }
  int DiagonalEntry(int i) const { return diag_[i]; }
  bool ValuesFinal() const { return valuesFinal_; }
  int ValueCount() const { return valueCount_; }
  int ValueCapacity() const { return valueCap_; }
  double* Values() { return values_; }
  const double* Values() const { return values_; }

 private:
  static int Grown(int capacity);
  void GrowRows();
  void GrowColumns();
  void GrowEntries();
  bool FactorDiagonal(double* a, int s, double tolerance, const double* reference) const;
  // Asks the memory for values [from, from + count) (a hint; nothing outside the values).
  void Prefetch(int from, int count) const;

  int rowCount_ = 0;
  int colCount_ = 0;
  int rowCap_ = 1;
  int colCap_ = 1;
  int* rowSizes_ = nullptr;
  int* colSizes_ = nullptr;
  int* heads_ = nullptr;
  int entryCount_ = 0;
  int entryCap_ = 2;
  Entry* entries_ = nullptr;
  bool valuesFinal_ = false;
  int valueCount_ = 0;
  int valueCap_ = 0;
  double* values_ = nullptr;
  int* diag_ = nullptr;
  // Scratch of the factorisation and the solves, kept between calls.
  std::vector<double> reference_;
  std::vector<int> rowStarts_;
};
