// trans (a rigid placement) and detrans (its time derivative).
//
// A trans T = (R, o) maps the coordinates of a point given in its own (local) frame into its parent's:
// x_parent = R·x_local + o. The columns of R are the local axes in parent components, o the local origin.
// As a 4x4 matrix T = [R o; 0 1], and every operation here is the matrix operation on that form:
//   AxA(A, B)  = A·B     (B's frame placed in A's parent: first B, then A)
//   iAxA(A, B) = A⁻¹·B   (B seen from A: both placed in one parent)
//   AxiA(A, B) = A·B⁻¹
//   inverse(T) = T⁻¹ = [Rᵀ −Rᵀo; 0 1]
// R is a rotation, so its inverse is its transpose.
//
// A detrans V = (Ṙ, ȯ) is the derivative [Ṙ ȯ; 0 0] of a moving trans, or its second derivative
// (R̈, ö) for an acceleration. The same products apply, with the derivative's zero bottom row: the rate
// of A·B with A fixed is AxA(A, Ḃ), of A·B with B fixed AxA(Ȧ, B), of A⁻¹·B with A fixed iAxA(A, Ḃ).
// inverse_B1(T, V) is the first and inverse_B2(T, V, A) the second time derivative of T⁻¹. A detrans
// applied to a position (uvector) gives the velocity (acceleration) of that point: Ṙ·p + ȯ.
// B1byLVW(R, v, ω) makes the rate of a frame with rotation R, origin velocity v and angular velocity ω
// (parent axes): Ṙ = ω̃·R, ȯ = v. B2byLWAE(R, ω, a, ε) makes its second derivative: R̈ = (ε̃ + ω̃ω̃)·R,
// ö = a. omega_MxtM(Ṙ, R) gives ω back: the axial vector of Ṙ·Rᵀ.
#pragma once

#include "kvcore/matrix.h"
#include "kvcore/vector3.h"

struct trans {
  matrix rotation = matrix::Identity();
  vector3 origin;

  // The identity placement.
  trans() = default;
  trans(const vector3& o, const matrix& R) : rotation(R), origin(o) {}
  trans(const matrix& R, const vector3& o) : rotation(R), origin(o) {}
  // A pure translation.
  explicit trans(const vector3& o) : origin(o) {}
  // A pure rotation.
  explicit trans(const matrix& R) : rotation(R) {}

  void SetIdentity() {
    rotation.SetIdentity();
    origin.SetZero();
  }
  bool IsIdentity(double tol = 0.0) const { return rotation.IsIdentity(tol) && origin.IsNull(tol); }
};

struct detrans {
  matrix rotation;  // Ṙ (R̈ for a second derivative)
  vector3 origin;   // ȯ (ö)

  // The zero rate.
  detrans() = default;
  detrans(const vector3& dO, const matrix& dR) : rotation(dR), origin(dO) {}
  detrans(const matrix& dR, const vector3& dO) : rotation(dR), origin(dO) {}

  void SetZero() {
    rotation.SetZero();
    origin.SetZero();
  }
  // The velocity of the origin.
  const vector3& LinearVelocity() const { return origin; }
  // The angular velocity in parent axes, for the frame's current rotation R.
  vector3 AngularVelocity(const matrix& R) const;

  detrans& operator+=(const detrans& o) {
    rotation += o.rotation;
    origin += o.origin;
    return *this;
  }
  detrans& operator-=(const detrans& o) {
    rotation -= o.rotation;
    origin -= o.origin;
    return *this;
  }
  detrans& operator*=(double k) {
    rotation *= k;
    origin *= k;
    return *this;
  }
};

// ---- placements ---------------------------------------------------------------------------------

// T applied to a point of its frame: R·p + o.
inline vector3 TransPoint(const trans& T, const vector3& p) { return T.rotation * p + T.origin; }
inline vector3 TxV(const trans& T, const vector3& p) { return TransPoint(T, p); }
// T's rotation applied to a direction: R·v.
inline vector3 TransVector(const trans& T, const vector3& v) { return T.rotation * v; }
// A point given in T's parent expressed in T's frame: Rᵀ·(p − o).
inline vector3 VxT(const vector3& p, const trans& T) { return VxM(p - T.origin, T.rotation); }

inline uvector operator*(const trans& T, const uvector& p) { return uvector(TransPoint(T, p)); }

trans AxA(const trans& A, const trans& B);
trans iAxA(const trans& A, const trans& B);
trans AxiA(const trans& A, const trans& B);
trans inverse(const trans& T);
inline trans operator*(const trans& A, const trans& B) { return AxA(A, B); }

// ---- rates --------------------------------------------------------------------------------------

detrans AxA(const trans& A, const detrans& B);    // A·Ḃ
detrans AxA(const detrans& A, const trans& B);    // Ȧ·B
detrans AxA(const detrans& A, const detrans& B);  // Ȧ·Ḃ (a term of a second derivative)
detrans iAxA(const trans& A, const detrans& B);   // A⁻¹·Ḃ
detrans AxiA(const detrans& A, const trans& B);   // Ȧ·B⁻¹
inline detrans operator*(const trans& A, const detrans& B) { return AxA(A, B); }
inline detrans operator*(const detrans& A, const trans& B) { return AxA(A, B); }
inline detrans operator*(const detrans& A, const detrans& B) { return AxA(A, B); }

inline detrans operator+(detrans a, const detrans& b) { return a += b; }
inline detrans operator-(detrans a, const detrans& b) { return a -= b; }
inline detrans operator-(detrans a) { return a *= -1.0; }
inline detrans operator*(double k, detrans a) { return a *= k; }
inline detrans operator*(detrans a, double k) { return a *= k; }

// The velocity of a point p of the moving frame (parent axes): Ṙ·p + ȯ.
inline vector3 operator*(const detrans& V, const uvector& p) { return V.rotation * p + V.origin; }

// d/dt T⁻¹ for T moving with rate V.
detrans inverse_B1(const trans& T, const detrans& V);
// d²/dt² T⁻¹ for T moving with rate V and second derivative A.
detrans inverse_B2(const trans& T, const detrans& V, const detrans& A);

// The axial vector ω of Ṙ·Rᵀ (its skew part): the angular velocity, in parent axes, of a frame with
// rotation R and rotation rate Ṙ.
vector3 omega_MxtM(const matrix& dR, const matrix& R);
// The rate of a frame with rotation R, origin velocity v and angular velocity w (parent axes).
detrans B1byLVW(const matrix& R, const vector3& v, const vector3& w);
// The second derivative of a frame with rotation R, angular velocity w, origin acceleration a and
// angular acceleration e (parent axes).
detrans B2byLWAE(const matrix& R, const vector3& w, const vector3& a, const vector3& e);
