// The program-wide zero tolerances and the small scalar functions that go with them.
//
// ZERO is the general zero of computations (1e-12 by default), GeomZERO the zero of geometric
// quantities: lengths, distances, coordinates (1e-6). FineZERO is always ZERO / 10; the section
// geometry of solids uses it. The three are plain doubles, set at start-up to their defaults and
// changed only through SetZeroTolerances, which the calculation settings call when they are loaded
// or confirmed; it also hands ZERO and GeomZERO to the geometric library (SetZERO, SetGeomZERO), so
// that the program and that library always use the same two values.
#pragma once

#include <cmath>

extern double ZERO;
extern double GeomZERO;
extern double FineZERO;

// Makes zero and geomZero the tolerances in force: ZERO, GeomZERO, FineZERO = zero / 10, and the
// geometric library's two tolerances. A negative or non-finite value leaves its tolerance as it is.
void SetZeroTolerances(double zero, double geomZero);

// −ZERO < x < ZERO (strict on both sides; false for NaN). Reads the tolerance in force.
inline bool IsZero(double x) { return -ZERO < x && x < ZERO; }
// −GeomZERO < x < GeomZERO.
inline bool IsGeomZero(double x) { return -GeomZERO < x && x < GeomZERO; }

// −1 for x < 0, +1 for x > 0, 0 otherwise (also for −0.0 and NaN).
inline signed char Sign(double x) { return x < 0.0 ? -1 : (x > 0.0 ? 1 : 0); }
inline double Sqr(double x) { return x * x; }
inline double AbsValue(double x) { return std::fabs(x); }
inline int AbsInt(int n) { return n < 0 ? -n : n; }
// False for NaN and ±∞.
bool IsFinite(double x);

// a / b for magnitudes a, b ≥ 0, without underflow or overflow: 0 when a is 0 or the quotient would
// underflow, DBL_MAX when it would overflow (also for b = 0).
double SafeDivide(double a, double b);
// True when |a − b| is below tol relative to |a| and relative to |b| (both, strictly).
bool IsCloseRel(double a, double b, double tol);
// True when −tol < a − b < tol (strictly; false for tol ≤ 0 and for NaN).
bool IsCloseAbs(double a, double b, double tol);
