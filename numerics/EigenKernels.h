// Dense eigen kernels of the Lanczos solvers.
//
// TridiagQL finds all eigenvalues and eigenvectors of a symmetric tridiagonal matrix by the implicit
// QL method with Wilkinson-type shifts. SvdNullSpace finds an orthonormal basis of the null space of
// a dense matrix given row by row, through the Golub–Reinsch singular value decomposition
// (Householder bidiagonalisation followed by implicit-shift QR on the bidiagonal matrix).
//
// The work storage is local to each call: the kernels may run in several threads at once.
#pragma once

#include <vector>

#include "numerics/TVector_r.h"

using DVectorList = std::vector<DVector>;

// Overflow-safe √(a² + b²): |b| when |a| < 1e-16, |a| when |b| < 1e-16.
double Pythag(double a, double b);
// |a| with the sign of b (b = 0 counts as positive).
double SignOf(double a, double b);

// The tridiagonal matrix of order m = size of d: diagonal d, off-diagonal e (e[i] couples rows i and
// i+1; only e[0..m-2] is read). The eigenvalues go into `eigenvalues` (m entries, in the order the
// method finds them, not sorted) and the orthonormal eigenvectors into Z (m vectors of m entries,
// Z[i] belongs to eigenvalue i). False when an eigenvalue does not converge within 29 sweeps.
bool TridiagQL(const DVectorConstRange& d, const DVectorConstRange& e, const DVectorRange& eigenvalues,
               DVectorList& Z);

// Orthonormal basis of the null space of the s × n matrix whose rows are `rows` (n = length of the
// first row). When asGiven is false every row is first replaced by M applied to it. `out` receives the
// right singular vectors whose singular values are below n·max(σ)·1e-16 (all n of them for a zero
// matrix), in the order of the decomposition; an s × n matrix with s < n has at least n − s of them.
void SvdNullSpace(const DVectorList& rows, const DMatrix& M, bool asGiven, DVectorList& out);
