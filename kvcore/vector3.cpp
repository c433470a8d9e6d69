// Vector operations.
#include "kvcore/vector3.h"

#include <algorithm>
#include <cmath>

vector3 vector3::projection(const vector3& d) const {
  const double dd = VxV(d, d);
  if (dd == 0.0) return *this;
  return *this - (VxV(*this, d) / dd) * d;
}

vector3 vector3::rotate(const vector3& axis, double angle) const {
  const double len = EuclidNormPrecise(axis);
  if (len == 0.0) return *this;
  const vector3 e = axis / len;
  const double c = std::cos(angle), s = std::sin(angle);
  // Rodrigues: v cos φ + (e×v) sin φ + e (e·v)(1 − cos φ).
  return c * *this + s * VvV(e, *this) + (VxV(e, *this) * (1.0 - c)) * e;
}

double EuclidNormPrecise(const vector3& v) {
  const double m = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
  if (m == 0.0 || !std::isfinite(m)) return m;
  const vector3 u = v / m;
  return m * std::sqrt(VxV(u, u));
}

double EuclidNormSqrPrecise(const vector3& v) {
  const double n = EuclidNormPrecise(v);
  return n * n;
}

vector3 UnitVector(const vector3& v) {
  const double n = EuclidNormPrecise(v);
  return n > 0.0 ? v / n : nullVector3;
}

bool IsIdentity(const vector3& v) { return std::fabs(EuclidNorm(v) - 1.0) <= GetGeomZERO(); }

void NullVecComps_ifSmall(vector3& v) {
  const double z = GetZERO();
  if (std::fabs(v.x) <= z) v.x = 0.0;
  if (std::fabs(v.y) <= z) v.y = 0.0;
  if (std::fabs(v.z) <= z) v.z = 0.0;
}

double angle(const vector3& a, const vector3& b) {
  // atan2 of |a×b| and a·b keeps full accuracy near 0 and π.
  return std::atan2(EuclidNorm(VvV(a, b)), VxV(a, b));
}

double angle(const vector3& a, const vector3& b, const vector3& axis) {
  const vector3 e = UnitVector(axis);
  const vector3 pa = a.projection(e), pb = b.projection(e);
  return std::atan2(VxV(VvV(pa, pb), e), VxV(pa, pb));
}

double normAngle(double x) { return x - 2.0 * kvPI * std::floor((x + kvPI) / (2.0 * kvPI)); }

double addAngle(double a, double b) {
  double d = std::remainder(b - a, 2.0 * kvPI);  // in [−π, π]
  if (d <= -kvPI) d += 2.0 * kvPI;
  return d;
}
