// Force screws and mass records.
#include "kvcore/mechanics.h"

#include <algorithm>
#include <cmath>

strength strength::move(const trans& T, const vector3& to) const { return ::move(*this, nullVector3, T, to); }

strength strength::move(const trans& T, const vector3& from, const vector3& to) const {
  return ::move(*this, from, T, to);
}

strength move(const strength& s, const vector3& from, const trans& T, const vector3& to) {
  const vector3 f = T.rotation * s.force;
  return {f, T.rotation * s.moment + VvV(TransPoint(T, from) - to, f)};
}

strength move_inv(const strength& s, const vector3& from, const trans& T, const vector3& to) {
  const vector3 f = VxM(s.force, T.rotation);
  return {f, VxM(s.moment, T.rotation) + VvV(VxT(from, T) - to, f)};
}

smatrix ShiftTensor(const vector3& d) {
  const double q = VxV(d, d);
  return smatrix(q - d.x * d.x, -d.x * d.y, -d.x * d.z, q - d.y * d.y, -d.y * d.z, q - d.z * d.z);
}

MIC& MIC::operator+=(const MIC& o) {
  const double m = mass + o.mass;
  vector3 c = centre;
  if (std::fabs(m) > GetZERO()) c = (mass * centre + o.mass * o.centre) / m;
  smatrix J = tensor + o.tensor;
  J.AddScaled(ShiftTensor(centre - c), mass);
  J.AddScaled(ShiftTensor(o.centre - c), o.mass);
  mass = m;
  centre = c;
  tensor = J;
  return *this;
}

smatrix MIC::TensorAboutOrigin() const {
  smatrix J = tensor;
  J.AddScaled(ShiftTensor(centre), mass);
  return J;
}

vector3 EigenValues(const smatrix& A) {
  // Closed form for a symmetric 3x3 matrix (trigonometric solution of the characteristic cubic).
  const double a11 = A.a[0], a12 = A.a[1], a13 = A.a[2], a22 = A.a[3], a23 = A.a[4], a33 = A.a[5];
  const double p1 = a12 * a12 + a13 * a13 + a23 * a23;
  double e1, e2, e3;
  if (p1 == 0.0) {
    e1 = a11;
    e2 = a22;
    e3 = a33;
  } else {
    const double q = (a11 + a22 + a33) / 3.0;
    const double b11 = a11 - q, b22 = a22 - q, b33 = a33 - q;
    const double p2 = b11 * b11 + b22 * b22 + b33 * b33 + 2.0 * p1;
    const double p = std::sqrt(p2 / 6.0);
    // det(B)/2 with B = (A − qI)/p.
    const double detB = (b11 * (b22 * b33 - a23 * a23) - a12 * (a12 * b33 - a23 * a13) + a13 * (a12 * a23 - b22 * a13)) /
                        (p * p * p);
    const double r = std::clamp(detB / 2.0, -1.0, 1.0);
    const double phi = std::acos(r) / 3.0;
    e1 = q + 2.0 * p * std::cos(phi);
    e3 = q + 2.0 * p * std::cos(phi + 2.0 * kvPI / 3.0);
    e2 = 3.0 * q - e1 - e3;
  }
  double e[3] = {e1, e2, e3};
  std::sort(e, e + 3);
  return {e[0], e[1], e[2]};
}

bool MIC::test() const {
  if (!std::isfinite(mass) || !std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z))
    return false;
  for (double e : tensor.a)
    if (!std::isfinite(e)) return false;
  const double tol = 1e-9 * tensor.MaxAbs();
  if (mass < 0.0) return false;
  const vector3 I = EigenValues(tensor);  // ascending
  return I.x >= -tol && I.x + I.y >= I.z - tol;
}
