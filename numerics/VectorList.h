// Lists of owned NVector pointers, as the equation solvers keep their unknowns.
#pragma once

#include "numerics/NVector.h"

using NVectorList = NVectorT<NVector*>;

// Gives the list exactly n vectors: new empty ones appended, the surplus deleted.
void SetVectorCount(NVectorList& list, int n);
// dst[i] = src[i] for every i (program error on different counts or a null vector).
void V1_equate_V2(NVectorList& dst, const NVectorList& src);
// dst[i] += C·src[i] for every i (program error on different counts or a null vector).
void V1_add_V2_x_C(NVectorList& dst, const NVectorList& src, double C);
