// quaternion: a rotation as four numbers (q0, q1, q2, q3) = (cos φ/2, e·sin φ/2) for a turn by φ about
// the unit axis e; the components are stored in that order, scalar part first.
//
// The rotation matrix of a unit quaternion maps local coordinates into parent ones, as the rotation of
// a trans does: GetMatrix of quaternion(e, φ) is the matrix that turns by φ about e. The product p·q is
// the rotation "first q, then p", as the product of their matrices. Rate(ω) is the time derivative of
// a unit quaternion whose frame turns with the angular velocity ω given in parent axes: ½·(0, ω)·q.
#pragma once

#include "kvcore/matrix.h"
#include "kvcore/vector3.h"

struct quaternion {
  double q0 = 1.0;
  double q1 = 0.0;
  double q2 = 0.0;
  double q3 = 0.0;

  // The identity rotation (1, 0, 0, 0).
  constexpr quaternion() = default;
  constexpr quaternion(double w, double x, double y, double z) : q0(w), q1(x), q2(y), q3(z) {}
  // The turn by `angle` about `axis` (made unit; a null axis gives the identity).
  quaternion(const vector3& axis, double angle);
  // The unit quaternion of a rotation matrix (q0 ≥ 0).
  explicit quaternion(const matrix& R);

  double operator[](int i) const { return i == 0 ? q0 : (i == 1 ? q1 : (i == 2 ? q2 : q3)); }
  double& operator[](int i) { return i == 0 ? q0 : (i == 1 ? q1 : (i == 2 ? q2 : q3)); }

  // The vector part (q1, q2, q3).
  vector3 Vector() const { return {q1, q2, q3}; }
  double Norm() const { return std::sqrt(q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3); }
  // Scales to unit length (the identity when the norm is 0).
  void Normalize();
  quaternion Conjugate() const { return {q0, -q1, -q2, -q3}; }
  // The rotation matrix; a quaternion that is not unit is treated as its unit multiple.
  matrix GetMatrix() const;
  // The same, written into out (no matrix made and copied).
  void GetMatrix(matrix& out) const;
  // The derivative ½·(0, ω)·q for the angular velocity ω in parent axes.
  quaternion Rate(const vector3& omega) const;
  // The derivative ½·q·(0, ω) for the angular velocity ω in the frame's own axes.
  quaternion RateLocal(const vector3& omega) const;
  // The angular velocity in parent axes of a unit quaternion q turning with rate dq: 2·dq·q*.
  static vector3 Omega(const quaternion& q, const quaternion& dq);
};

quaternion operator*(const quaternion& p, const quaternion& q);
inline quaternion operator+(const quaternion& p, const quaternion& q) {
  return {p.q0 + q.q0, p.q1 + q.q1, p.q2 + q.q2, p.q3 + q.q3};
}
inline quaternion operator-(const quaternion& p, const quaternion& q) {
  return {p.q0 - q.q0, p.q1 - q.q1, p.q2 - q.q2, p.q3 - q.q3};
}
inline quaternion operator*(double k, const quaternion& q) { return {k * q.q0, k * q.q1, k * q.q2, k * q.q3}; }

// (In line: every placement of an atom normalises its quaternion and makes its rotation.)
inline void quaternion::Normalize() {
  const double n = Norm();
  if (n == 0.0) {
    *this = quaternion();
    return;
  }
  q0 /= n;
  q1 /= n;
  q2 /= n;
  q3 /= n;
}

inline void quaternion::GetMatrix(matrix& out) const {
  const double n2 = q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3;
  double(&a)[3][3] = out.a;
  if (n2 == 0.0) {
    a[0][0] = 1.0, a[0][1] = 0.0, a[0][2] = 0.0;
    a[1][0] = 0.0, a[1][1] = 1.0, a[1][2] = 0.0;
    a[2][0] = 0.0, a[2][1] = 0.0, a[2][2] = 1.0;
    return;
  }
  const double s = 2.0 / n2;
  const double xx = s * q1 * q1, yy = s * q2 * q2, zz = s * q3 * q3;
  const double xy = s * q1 * q2, xz = s * q1 * q3, yz = s * q2 * q3;
  const double wx = s * q0 * q1, wy = s * q0 * q2, wz = s * q0 * q3;
  a[0][0] = 1.0 - yy - zz, a[0][1] = xy - wz, a[0][2] = xz + wy;
  a[1][0] = xy + wz, a[1][1] = 1.0 - xx - zz, a[1][2] = yz - wx;
  a[2][0] = xz - wy, a[2][1] = yz + wx, a[2][2] = 1.0 - xx - yy;
}
