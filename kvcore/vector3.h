// vector2, vector3 and uvector: small vectors of doubles with value semantics.
//
// vector3 is a free 3-vector (a direction, a velocity, a force). uvector is a position: a vector3 to
// which a transform applies as to a point (rotation and translation) and a transform derivative gives
// the velocity of that point; its length is whatever the coordinates say (it is not normalised).
//
// Free operations: VxV (dot product), VvV (cross product), EuclidNorm (length), EuclidNormPrecise (the
// length without overflow or underflow for extreme components), UnitVector, Hadamard (component-wise
// product), the two angles (unsigned between two vectors; signed about an axis), and the angle helpers
// addAngle and normAngle.
#pragma once

#include <cmath>

#include "kvcore/kvtolerance.h"

inline constexpr double kvPI = 3.141592653589793;

// A 2-vector (x, y).
struct vector2 {
  double x = 0.0;
  double y = 0.0;

  constexpr vector2() = default;
  constexpr vector2(double x_, double y_) : x(x_), y(y_) {}

  vector2& operator+=(const vector2& o) { x += o.x; y += o.y; return *this; }
  vector2& operator-=(const vector2& o) { x -= o.x; y -= o.y; return *this; }
  vector2& operator*=(double k) { x *= k; y *= k; return *this; }
};

inline constexpr vector2 operator+(vector2 a, const vector2& b) { return {a.x + b.x, a.y + b.y}; }
inline constexpr vector2 operator-(vector2 a, const vector2& b) { return {a.x - b.x, a.y - b.y}; }
inline constexpr vector2 operator-(const vector2& a) { return {-a.x, -a.y}; }
inline constexpr vector2 operator*(double k, const vector2& a) { return {k * a.x, k * a.y}; }
inline constexpr vector2 operator*(const vector2& a, double k) { return {k * a.x, k * a.y}; }
inline constexpr bool operator==(const vector2& a, const vector2& b) { return a.x == b.x && a.y == b.y; }

// A 3-vector of doubles. Components are x, y, z, also reachable as [0], [1], [2].
struct vector3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr vector3() = default;
  constexpr vector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  // From three consecutive doubles.
  explicit vector3(const double* p) : x(p[0]), y(p[1]), z(p[2]) {}

  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

  void Set(double x_, double y_, double z_) { x = x_; y = y_; z = z_; }
  void SetZero() { x = y = z = 0.0; }
  // Writes the three components to p[0..2].
  void CopyTo(double* p) const { p[0] = x; p[1] = y; p[2] = z; }

  vector3& operator+=(const vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  vector3& operator-=(const vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  vector3& operator*=(double k) { x *= k; y *= k; z *= k; return *this; }
  vector3& operator/=(double k) { x /= k; y /= k; z /= k; return *this; }

  // True when the length does not exceed tol.
  bool IsNull(double tol) const { return x * x + y * y + z * z <= tol * tol; }
  // True when the length does not exceed the geometric zero.
  bool IsNull() const { return IsNull(GetGeomZERO()); }

  // The part of this vector normal to the direction d: v − (v·d̂)d̂. A null d leaves the vector as is.
  vector3 projection(const vector3& d) const;
  // This vector turned about the axis by the angle (right-hand rule); a null axis leaves it as is.
  vector3 rotate(const vector3& axis, double angle) const;
};

// A position: a vector3 to which a trans applies as to a point and a detrans gives its velocity.
struct uvector : vector3 {
  constexpr uvector() = default;
  constexpr uvector(double x_, double y_, double z_) : vector3(x_, y_, z_) {}
  explicit constexpr uvector(const vector3& v) : vector3(v) {}
};

// The zero vector.
inline constexpr vector3 nullVector3{0.0, 0.0, 0.0};

inline constexpr vector3 operator+(const vector3& a, const vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline constexpr vector3 operator-(const vector3& a, const vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline constexpr vector3 operator-(const vector3& a) { return {-a.x, -a.y, -a.z}; }
inline constexpr vector3 operator*(double k, const vector3& a) { return {k * a.x, k * a.y, k * a.z}; }
inline constexpr vector3 operator*(const vector3& a, double k) { return {k * a.x, k * a.y, k * a.z}; }
inline constexpr vector3 operator/(const vector3& a, double k) { return {a.x / k, a.y / k, a.z / k}; }

// Two vectors are equal when they lie within the geometric zero of each other (so two positions
// "coincide"); use IsEqual with a tolerance of 0 for an exact comparison.
inline bool IsEqual(const vector3& a, const vector3& b, double tol) { return (a - b).IsNull(tol); }
inline bool operator==(const vector3& a, const vector3& b) { return IsEqual(a, b, GetGeomZERO()); }

// Dot product a·b.
inline constexpr double VxV(const vector3& a, const vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Cross product a×b.
inline constexpr vector3 VvV(const vector3& a, const vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Component-wise product.
inline constexpr vector3 Hadamard(const vector3& a, const vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// The length |v|.
inline double EuclidNorm(const vector3& v) { return std::sqrt(VxV(v, v)); }
// The length |v|, free of overflow and underflow for very large or very small components.
double EuclidNormPrecise(const vector3& v);
// The squared length |v|², scaled so that it does not overflow or underflow before the end.
double EuclidNormSqrPrecise(const vector3& v);
// v/|v|; the zero vector for a vector of zero length.
vector3 UnitVector(const vector3& v);
// True when v is null within the geometric zero (IsNull(v, tol) with an explicit tolerance).
inline bool IsNull(const vector3& v) { return v.IsNull(); }
inline bool IsNull(const vector3& v, double tol) { return v.IsNull(tol); }
// The identity test of a direction: true when v has unit length within the geometric zero.
bool IsIdentity(const vector3& v);
// Sets to 0 every component whose magnitude does not exceed the general zero (GetZERO).
void NullVecComps_ifSmall(vector3& v);

// The unsigned angle between a and b, 0 … π (0 when either is null).
double angle(const vector3& a, const vector3& b);
// The signed angle from a to b about the axis, −π … π: positive when turning a towards b is a
// right-hand turn about the axis. Both vectors are first projected onto the plane normal to the axis.
double angle(const vector3& a, const vector3& b, const vector3& axis);

// x reduced by whole turns into [−π, π): x − 2π·floor((x + π)/2π).
double normAngle(double x);
// b − a reduced by whole turns into (−π, π]: the shortest turn from angle a to angle b.
double addAngle(double a, double b);
