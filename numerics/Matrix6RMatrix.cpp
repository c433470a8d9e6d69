// The 6x6 block matrices entering themselves into the program's sparse matrix.
#include "numerics/Matrix6.h"
#include "numerics/Matrix6Sparse.h"
#include "numerics/RMatrix.h"

RMatrix& baseMatrix6::FillRMatrix(RMatrix& R) const { return R; }
RMatrix& dmatrix6::FillRMatrix(RMatrix& R) const { return EnterMatrix6(*this, R); }
RMatrix& bmatrix6::FillRMatrix(RMatrix& R) const { return EnterMatrix6(*this, R); }
RMatrix& smatrix6::FillRMatrix(RMatrix& R) const { return EnterMatrix6(*this, R); }
