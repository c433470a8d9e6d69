#include "expressions/Equation.h"

#include "kvcore/kvstring.h"
#include "numerics/Tolerance.h"
#include "desk/VeltoError.h"

#include <cmath>

equation::equation(double argumentTolerance, double valueTolerance)
    : tolX(std::fabs(argumentTolerance)), tolF(std::fabs(valueTolerance)), eps(1.0) {
  volatile double one = 1.0;
  while (one + eps > one) eps /= 2;
}

void equation::SetFunction(void* ctx, Callback cb) {
  context = ctx;
  callback = cb;
}

bool equation::solution(double x1, double f1, double x2, double f2, double* root) {
  *root = 0.0;
  if (std::fabs(f1) < tolF) {
    *root = x1;
    return true;
  }
  if (std::fabs(f2) < tolF) {
    *root = x2;
    return true;
  }
  if (Sign(f1) == Sign(f2)) ReportError("equation::solution: некорректный начальный интервал"_kv);
  if (!callback) return false;

  double a = x1, fa = f1, b = x2, fb = f2, c, fc;
  if (std::fabs(fa) >= std::fabs(fb)) {
    c = a;
    fc = fa;
  } else {
    b = x1;
    fb = f1;
    a = c = x2;
    fa = fc = f2;
  }
  double d = b - a, e = d;
  if (std::fabs(fb) < tolF) {
    *root = b;
    return true;
  }
  while (fb != 0.0) {
    const double xm = (c - b) / 2;
    const double tol1 = 2 * eps * std::fabs(b) + tolX / 2;
    if (std::fabs(xm) <= tol1) break;
    bool interpolated = false;
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      const double s = fb / fa;
      double p, q;
      if (a == c) {
        p = 2 * xm * s;
        q = 1 - s;
      } else {
        q = fa / fc;
        const double r = fb / fc;
        p = s * (2 * xm * q * (q - r) - (b - a) * (r - 1));
        q = (q - 1) * (r - 1) * (s - 1);
      }
      if (p > 0) q = -q;
      p = std::fabs(p);
      if (3 * xm * q - std::fabs(tol1 * q) > 2 * p && std::fabs(e * q / 2) > p) {
        e = d;
        d = p / q;
        interpolated = true;
      }
    }
    if (!interpolated) {
      d = xm;
      e = d;
    }
    a = b;
    fa = fb;
    if (std::fabs(d) > tol1)
      b += d;
    else
      b += Sign(xm) * tol1;
    if (!callback(context, b, &fb)) return false;
    if (std::fabs(fb) < tolF) {
      *root = b;
      return true;
    }
    if (Sign(fc) * fb > 0) {
      c = a;
      fc = fa;
      d = e = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
  }
  if (!callback(context, b, &fb)) return false;
  *root = b;
  return true;
}
