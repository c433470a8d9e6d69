// A sparse matrix that carries child blocks whose rows lie inside its own rows, each block with its own
// vector of unknowns (numbered depth-first: the root 0, then each child followed by its subtree).
//
// LUplus decomposes the children first, eliminates each child's dependent rows from the parent with
// the child's multipliers and masks the child's rows in the parent, then decomposes the parent's rest;
// reduceBack solves from the root down. A lone root behaves exactly as its RMatrix.
#pragma once

#include "numerics/RMatrix.h"
#include "numerics/VectorList.h"

class RMatrixBloc : public RMatrix {
 public:
  int nBloc = 0;
  int capacity = 0;
  RMatrixBloc** blocs = nullptr;
  int* offsets = nullptr;

  RMatrixBloc() = default;
  RMatrixBloc(const RMatrixBloc&) = delete;
  ~RMatrixBloc() override;
  RMatrixBloc& operator=(const RMatrixBloc& other);

  int nRows() const { return nM; }
  int nMatrices() const;
  void testBloc() const;
  void LUplus();
  // Solves for the right-hand side B (left unchanged) into one vector per matrix of the tree.
  void reduceBack(const NVector& B, NVectorList& X) const;
  double Ai_x_V(int i, const NVectorList& X) const;
  void clear();
  void growBlocs(int d);

 private:
  void combineB(NVector& B, int absOffset) const;
  void redBack(NVector& B, int offset, NVectorList& X, int& counter) const;
  void addRowTerms(int i, int absOffset, const NVectorList& X, int& counter, double& sum) const;
};
