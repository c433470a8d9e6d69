// The 6x6 block matrices entering themselves into the program's sparse matrix.
#include "numerics/Matrix6.h"
#include "numerics/Matrix6Sparse.h"

#if __has_include("numerics/RMatrix.h")
#include "numerics/RMatrix.h"

RMatrix& baseMatrix6::FillRMatrix(RMatrix& R) const { return R; }
RMatrix& dmatrix6::FillRMatrix(RMatrix& R) const { return EnterMatrix6(*this, R); }
RMatrix& bmatrix6::FillRMatrix(RMatrix& R) const { return EnterMatrix6(*this, R); }
RMatrix& smatrix6::FillRMatrix(RMatrix& R) const { return EnterMatrix6(*this, R); }

#else
// Until the sparse matrix is part of the library, entering into it is a program error.
#include "numerics/NumError.h"

RMatrix& baseMatrix6::FillRMatrix(RMatrix& R) const { return R; }
RMatrix& dmatrix6::FillRMatrix(RMatrix&) const { ReportError("dmatrix6::FillRMatrix: "_kv + "нет RMatrix"_kv); }
RMatrix& bmatrix6::FillRMatrix(RMatrix&) const { ReportError("bmatrix6::FillRMatrix: "_kv + "нет RMatrix"_kv); }
RMatrix& smatrix6::FillRMatrix(RMatrix&) const { ReportError("smatrix6::FillRMatrix: "_kv + "нет RMatrix"_kv); }
#endif
