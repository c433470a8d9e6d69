// A square sparse matrix in compressed-column form with its LU factorisation by UMFPACK.
//
// SetMatrix takes the matrix as sparse columns (key = row index) with a set of removed indices (each
// names a row and a column) and factorises what is left; Solve solves A x = b with the factors. Every
// UMFPACK call is checked: a failed or singular factorisation leaves Factorize false with UMFPACK's
// status kept (a matrix whose reciprocal condition estimate is below n·ε counts as singular, with
// UMFPACK's singular-matrix status), and Solve answers false when there are no valid factors or UMFPACK refuses the solve.
// The control values are UMFPACK's own defaults. InvertReducedSparse is the one-shot form: remove,
// factorise, and return the inverse column by column with the entries of magnitude eps or less dropped.
//
// The control and information arrays are shared by all instances: one factorisation at a time.
#pragma once

#include <vector>

#include "numerics/TVector_r.h"

using SparseColumn = TVector_s_Arr<unsigned int, double>;

class UmfpackLU {
 public:
  UmfpackLU();
  ~UmfpackLU();
  UmfpackLU(const UmfpackLU&) = delete;
  UmfpackLU& operator=(const UmfpackLU&) = delete;

  // Builds the compressed columns of the matrix without the removed rows and columns (removed in
  // ascending order) and factorises it.
  bool SetMatrix(const std::vector<SparseColumn>& columns, const std::vector<int>& removed);
  bool Factorize();
  // Takes a matrix already in compressed-column form (n columns; column j's row indices ascending in
  // ai[ap[j] .. ap[j+1])) and factorises it. The symbolic analysis of the previous call is kept while
  // the pattern (n, ap, ai) stays the same, so only the numeric factorisation is made again.
  bool SetCompressed(int n, std::vector<int>& ap, std::vector<int>& ai, std::vector<double>& ax);
  // New values on the pattern of the last SetCompressed (ax as long as its row indices): the numeric
  // factorisation only. False without a pattern or when the sizes differ.
  bool Refactorize(std::vector<double>& ax);
  // SetCompressed with UMFPACK's symmetric strategy (for a structurally symmetric matrix whose diagonal
  // serves as pivots, such as the saddle-point systems of the integrators); the default otherwise.
  void SetSymmetricStrategy(bool on) { symmetric_ = on; }
  // A matrix of SetCompressed that carries a regularisation of its own (the integrators' saddle-point
  // systems give redundant rows pivots of the size of their ε): a small reciprocal condition estimate is
  // then expected, and only UMFPACK's own singular status (an exactly zero pivot) fails.
  void SetRegularised(bool on) { regularised_ = on; }
  // Symbolic analyses made by SetCompressed.
  int SymbolicCount() const { return symbolicCount_; }
  // Solves A x = b for arrays of n doubles; false without valid factors or when UMFPACK fails.
  bool Solve(const double* b, double* x) const;
  bool InverseColumns(std::vector<SparseColumn>& out, double eps) const;

  int Size() const { return Ap_.empty() ? 0 : static_cast<int>(Ap_.size()) - 1; }
  double Status() const { return status_; }
  bool HasFactors() const { return numeric_ != nullptr && status_ == 0.0; }

 private:
  bool Factor();
  void FreeNumeric();
  void FreeSymbolic();

  void* numeric_ = nullptr;
  void* symbolic_ = nullptr;  // kept by SetCompressed for its pattern
  int symbolicCount_ = 0;
  bool symmetric_ = false;
  bool regularised_ = false;
  std::vector<int> Ap_;
  std::vector<int> Ai_;
  std::vector<double> Ax_;
  double status_ = 0.0;
};

bool InvertReducedSparse(const std::vector<SparseColumn>& columns, std::vector<SparseColumn>& out,
                         const std::vector<int>& removed, double eps);
void ZeroDoubles(double* buffer, int n);
