// Entering a 6x6 block matrix into an empty 6-row sparse matrix, element by element.
//
// The sparse matrix numbers its elements in the order it creates them (crtElem), and a value is
// written through the address that operator()(number) gives. The element order is part of the
// contract with the callers, which address the elements by those numbers afterwards:
//   dmatrix6  the six diagonal elements (i, i), A11's diagonal then A22's           (numbers 0-5)
//   bmatrix6  the two diagonal 3x3 blocks, each column by column, rows top to bottom (0-17)
//   smatrix6  all 36 elements column by column; the lower-left block is A12ᵀ         (0-35)
//   matrix6   nothing
#pragma once

#include "numerics/Matrix6.h"

template <class Sparse>
Sparse& EnterMatrix6(const baseMatrix6& A, Sparse& R) {
  int number = 0;
  auto put = [&](int i, int j, double value) {
    R.crtElem(i, j);
    *R(number++) = value;
  };
  const baseMatrix* b11 = A.Block11();
  const baseMatrix* b12 = A.Block12();
  const baseMatrix* b22 = A.Block22();
  switch (A.GetKind()) {
    case 1:
      for (int i = 0; i < 3; ++i) put(i, i, b11->Get(i, i));
      for (int i = 0; i < 3; ++i) put(i + 3, i + 3, b22->Get(i, i));
      break;
    case 2:
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) put(i, j, b11->Get(i, j));
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) put(i + 3, j + 3, b22->Get(i, j));
      break;
    case 3:
      for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
          double value;
          if (i < 3 && j < 3)
            value = b11->Get(i, j);
          else if (i < 3)
            value = b12->Get(i, j - 3);
          else if (j < 3)
            value = b12->Get(j, i - 3);
          else
            value = b22->Get(i - 3, j - 3);
          put(i, j, value);
        }
      break;
    default:
      break;
  }
  return R;
}
