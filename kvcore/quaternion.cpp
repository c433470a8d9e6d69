// Quaternions.
#include "kvcore/quaternion.h"

#include <cmath>

quaternion::quaternion(const vector3& axis, double angle) {
  const double len = EuclidNormPrecise(axis);
  if (len == 0.0) return;
  const double s = std::sin(0.5 * angle) / len;
  q0 = std::cos(0.5 * angle);
  q1 = s * axis.x;
  q2 = s * axis.y;
  q3 = s * axis.z;
}

quaternion::quaternion(const matrix& R) {
  // Shepperd's method: take the largest of the four squared components to keep the division sound.
  const auto& a = R.a;
  const double tr = a[0][0] + a[1][1] + a[2][2];
  const double w4 = 1.0 + tr, x4 = 1.0 + a[0][0] - a[1][1] - a[2][2], y4 = 1.0 - a[0][0] + a[1][1] - a[2][2],
               z4 = 1.0 - a[0][0] - a[1][1] + a[2][2];
  if (w4 >= x4 && w4 >= y4 && w4 >= z4) {
    const double s = 2.0 * std::sqrt(w4);
    q0 = 0.25 * s;
    q1 = (a[2][1] - a[1][2]) / s;
    q2 = (a[0][2] - a[2][0]) / s;
    q3 = (a[1][0] - a[0][1]) / s;
  } else if (x4 >= y4 && x4 >= z4) {
    const double s = 2.0 * std::sqrt(x4);
    q0 = (a[2][1] - a[1][2]) / s;
    q1 = 0.25 * s;
    q2 = (a[0][1] + a[1][0]) / s;
    q3 = (a[0][2] + a[2][0]) / s;
  } else if (y4 >= z4) {
    const double s = 2.0 * std::sqrt(y4);
    q0 = (a[0][2] - a[2][0]) / s;
    q1 = (a[0][1] + a[1][0]) / s;
    q2 = 0.25 * s;
    q3 = (a[1][2] + a[2][1]) / s;
  } else {
    const double s = 2.0 * std::sqrt(z4);
    q0 = (a[1][0] - a[0][1]) / s;
    q1 = (a[0][2] + a[2][0]) / s;
    q2 = (a[1][2] + a[2][1]) / s;
    q3 = 0.25 * s;
  }
  if (q0 < 0.0) *this = -1.0 * *this;
  Normalize();
}

matrix quaternion::GetMatrix() const {
  matrix r;
  GetMatrix(r);
  return r;
}

quaternion operator*(const quaternion& p, const quaternion& q) {
  return {p.q0 * q.q0 - p.q1 * q.q1 - p.q2 * q.q2 - p.q3 * q.q3, p.q0 * q.q1 + p.q1 * q.q0 + p.q2 * q.q3 - p.q3 * q.q2,
          p.q0 * q.q2 - p.q1 * q.q3 + p.q2 * q.q0 + p.q3 * q.q1, p.q0 * q.q3 + p.q1 * q.q2 - p.q2 * q.q1 + p.q3 * q.q0};
}

quaternion quaternion::Rate(const vector3& omega) const {
  return 0.5 * (quaternion(0.0, omega.x, omega.y, omega.z) * *this);
}

quaternion quaternion::RateLocal(const vector3& omega) const {
  return 0.5 * (*this * quaternion(0.0, omega.x, omega.y, omega.z));
}

vector3 quaternion::Omega(const quaternion& q, const quaternion& dq) {
  const quaternion w = 2.0 * (dq * q.Conjugate());
  return w.Vector();
}
