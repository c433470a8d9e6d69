#include "numerics/Tolerance.h"

#include <cfloat>
#include <cmath>

#include "kvcore/kvtolerance.h"

double ZERO = 1e-12;
double GeomZERO = 1e-6;
double FineZERO = 1e-13;

void SetZeroTolerances(double zero, double geomZero) {
  // The geometric library ignores a negative or non-finite value; so does the program, so that the
  // two never disagree.
  if (std::isfinite(zero) && zero >= 0.0) {
    ZERO = zero;
    FineZERO = 0.1 * zero;
    SetZERO(zero);
  }
  if (std::isfinite(geomZero) && geomZero >= 0.0) {
    GeomZERO = geomZero;
    SetGeomZERO(geomZero);
  }
}

bool IsFinite(double x) { return std::isfinite(x); }

double SafeDivide(double a, double b) {
  if (a == 0.0) return 0.0;
  if (b > 1.0 && a < b * DBL_MIN) return 0.0;
  if (b < 1.0 && a > b * DBL_MAX) return DBL_MAX;
  return a / b;
}

bool IsCloseRel(double a, double b, double tol) {
  const double d = std::fabs(a - b);
  return SafeDivide(d, std::fabs(a)) < tol && SafeDivide(d, std::fabs(b)) < tol;
}

bool IsCloseAbs(double a, double b, double tol) {
  const double d = a - b;
  return -tol < d && d < tol;
}
