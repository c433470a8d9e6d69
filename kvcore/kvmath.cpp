// Zero tolerances, locale set-up and the rotation builders.
#include "kvcore/kvmath.h"

#include <atomic>
#include <clocale>
#include <cmath>

namespace {

std::atomic<double> g_zero{1e-12};
std::atomic<double> g_geomZero{1e-6};

}  // namespace

void SetZERO(double zero) {
  if (std::isfinite(zero) && zero >= 0.0) g_zero.store(zero, std::memory_order_relaxed);
}

void SetGeomZERO(double geomZero) {
  if (std::isfinite(geomZero) && geomZero >= 0.0) g_geomZero.store(geomZero, std::memory_order_relaxed);
}

double GetZERO() { return g_zero.load(std::memory_order_relaxed); }
double GetGeomZERO() { return g_geomZero.load(std::memory_order_relaxed); }

void SetLocale() { std::setlocale(LC_NUMERIC, "C"); }

matrix REPundo(const vector3& phi) {
  const double t2 = VxV(phi, phi);
  const double t = std::sqrt(t2);
  // R = I + a·φ̃ + b·φ̃², a = sin t / t, b = (1 − cos t)/t², with series near t = 0.
  double a, b;
  if (t < 1e-4) {
    a = 1.0 - t2 / 6.0;
    b = 0.5 - t2 / 24.0;
  } else {
    a = std::sin(t) / t;
    b = (1.0 - std::cos(t)) / t2;
  }
  const matrix W = tilByV(phi);
  return matrix::Identity() + a * W + b * (W * W);
}

vector3 REPdo(const matrix& R) {
  const auto& m = R.a;
  // Twice the axial vector of the skew part: 2 sin t · e.
  const vector3 s(m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]);
  const double sn = 0.5 * EuclidNorm(s);              // sin t
  const double cs = 0.5 * (m[0][0] + m[1][1] + m[2][2] - 1.0);  // cos t
  const double t = std::atan2(sn, cs);
  if (t < 1e-4) return (0.5 * (1.0 + t * t / 6.0)) * s;  // t/(2 sin t) → ½(1 + t²/6)
  if (t < 3.0) return (0.5 * t / sn) * s;
  // Near π the skew part vanishes: take the axis from the symmetric part,
  // (R + Rᵀ)/2 − cos t·I = (1 − cos t)·e·eᵀ, from its largest diagonal element.
  const double k = 1.0 - cs;
  int i = 0;
  if (m[1][1] > m[i][i]) i = 1;
  if (m[2][2] > m[i][i]) i = 2;
  vector3 e;
  for (int j = 0; j < 3; ++j) e[j] = 0.5 * (m[i][j] + m[j][i]) / k;
  e[i] = std::sqrt(std::max(0.0, (m[i][i] - cs) / k));
  for (int j = 0; j < 3; ++j)
    if (j != i) e[j] /= e[i];
  e = UnitVector(e);
  if (VxV(e, s) < 0.0) e = -e;  // the sense given by the skew part
  return t * e;
}

matrix Lambda(int code, const vector3& a, const vector3& b) {
  if (code < 0 || code > 5) return matrix::Identity();
  const vector3 u = UnitVector(a);
  if (EuclidNorm(u) == 0.0) return matrix::Identity();
  vector3 w = b.projection(u);
  if (EuclidNormPrecise(w) <= GetGeomZERO() * EuclidNormPrecise(b) || EuclidNormPrecise(b) == 0.0) {
    // b gives no direction across a: use the world axis least aligned with a.
    int k = 0;
    if (std::fabs(u.y) < std::fabs(u[k])) k = 1;
    if (std::fabs(u.z) < std::fabs(u[k])) k = 2;
    vector3 axis;
    axis[k] = 1.0;
    w = axis.projection(u);
  }
  w = UnitVector(w);
  // The named axis i and the axis j that follows b; the third axis k completes the frame so that
  // (x, y, z) is right-handed.
  const int i = code / 2;
  const int j = (code % 2 == 0) ? (i + 1) % 3 : (i + 2) % 3;
  vector3 cols[3];
  cols[i] = u;
  cols[j] = w;
  const int k = 3 - i - j;
  // For the cyclic order (i, j, k): k = i × j; otherwise (i, k, j) is cyclic and k = j × i.
  cols[k] = (j == (i + 1) % 3) ? VvV(u, w) : VvV(w, u);
  return matrix(cols[0], cols[1], cols[2]);
}
