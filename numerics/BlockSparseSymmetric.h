// The symmetric block sparse matrix of the constraint-reaction solvers: a symmetric matrix stored by its
// lower triangle in blocks, factorised in place as L·D·Lᵀ (L unit lower triangular, D diagonal) without
// pivoting, which positive definite matrices allow, and solved any number of times.
//
// Rows and columns share one grouping into blocks. The pattern is given as blocks (i, j) of either
// triangle, each pair being stored once as its lower block (max(i, j), min(i, j)). Analyse adds the
// fill-in of the factors along the elimination tree (the structure of block column k, less its first
// block row p, joins column p), lays the values out column by column (the diagonal block, then the blocks
// below it by ascending block row; every block dense and row-major, block (i, j) size(i) × size(j)) and
// records for every column the blocks its elimination updates, so that the numeric passes walk flat
// arrays. Only the lower triangle of a diagonal block is read or written by the factorisation.
//
// The factorisation refuses a pivot d_r that is 0 or not finite, or smaller in magnitude than
// tolerance × |reference_r| (the caller's reference of scalar row r, usually A_rr); a pivot cancelled by
// the elimination, which shows a singular (redundant) matrix, is so refused.
//
// For the error bounds of the callers, Analyse also counts the widths of the factors' pattern: the most
// scalar values in a row or a column of L (its diagonal included), which bounds the terms of every sum
// the factorisation and the solves make, and a bound on the scalar values in a row of L·Lᵀ (the sum over
// the row's blocks of L of their columns' heights, each block's diagonal included).
#pragma once

#include <vector>

class BlockSparseSymmetric {
 public:
  // ---- pattern ----
  void Clear();
  // A block of rows (and columns) of the given size; its index.
  int AddBlockRow(int size);
  // Block (row, col) or its mirror; the diagonal blocks are always in the pattern.
  void AddBlock(int row, int col);
  // Adds the fill-in, lays out the values (zero) and records the elimination's updates.
  void Analyse();

  int BlockCount() const { return static_cast<int>(sizes_.size()); }
  int BlockSize(int i) const { return sizes_[i]; }
  int BlockStart(int i) const { return starts_[i]; }
  int TotalRows() const { return starts_.empty() ? 0 : starts_.back(); }
  // Blocks stored below the diagonal, fill-in included (after Analyse).
  int LowerBlockCount() const { return static_cast<int>(belowRow_.size()); }
  // The widths of the factors' pattern (see above; after Analyse).
  int FactorWidth() const { return factorWidth_; }
  int ProductWidth() const { return productWidth_; }
  // Per block row i, the block columns where A or |L|·|Lᵀ| may have values, each once and ascending, i
  // itself included (after Analyse): blocks[start[i]] … blocks[start[i + 1] − 1].
  void ProductPattern(std::vector<int>& start, std::vector<int>& blocks) const;

  // ---- values (after Analyse) ----
  // The offset in Values() of the lower block of (row, col); −1 when the pattern has none.
  int Offset(int row, int col) const;
  int DiagonalOffset(int i) const { return diagonal_[i]; }
  double* Values() { return values_.data(); }
  const double* Values() const { return values_.data(); }
  int ValueCount() const { return static_cast<int>(values_.size()); }
  // (offset, count) of every stored block's values, in storage order (diagonal blocks whole).
  void BlockRanges(std::vector<int>& out) const;
  void ZeroValues();

  // ---- factorisation ----
  // In place; rowReference (TotalRows() values) may be null with tolerance 0.
  bool Factorize(double tolerance, const double* rowReference);
  // After a factorisation that succeeded: whether every pivot d_r is positive (asked of the pivots
  // kept for the solves once per factorisation, not counted by the factorisation itself).
  bool PositivePivots() const;
  // x := A⁻¹·x with the factors.
  void Solve(double* x) const;

 private:
  std::vector<int> sizes_;
  std::vector<int> starts_;                 // first scalar row of each block, then the total
  std::vector<std::vector<int>> pattern_;   // before Analyse: per column, the block rows below
  std::vector<int> diagonal_;               // value offset of block (k, k)
  std::vector<int> columnStart_;            // per column: its blocks below in belowRow_/belowOffset_
  std::vector<int> belowRow_;
  std::vector<int> belowOffset_;
  std::vector<int> updateStart_;            // per column: its update targets in updates_
  std::vector<int> updates_;                // per pair a ≥ b of the column's blocks below: block (a, b)
  std::vector<double> values_;
  // Scratch of the factorisation: L·D of one column's blocks below, and one row of the diagonal block.
  std::vector<double> scaled_;
  std::vector<double> row_;
  std::vector<double> inverse_;  // 1/d of every scalar row, for the solves
  mutable signed char positive_ = -1;  // PositivePivots of the last factorisation; −1 until asked
  int factorWidth_ = 0;
  int productWidth_ = 0;
};
