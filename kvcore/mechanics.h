// strength (a force and moment pair) and MIC (mass, centre and inertia tensor).
//
// A strength is a force F and a moment M about some reference point, both in some axes. Moving it to
// another reference point keeps F and adds the moment of F about the new point:
//   move0(s, r)                 (F, M + r×F): r is the vector from the new reference point to the old one
//                               (a load acting at r reduced to the origin);
//   move(s, from, to)           (F, M + (from − to)×F): the same between two points of one frame;
//   move(s, from, T, to)        s given in a frame and acting at its point `from`, re-expressed through T
//                               (that frame's placement in another one) and moved to the point `to` of
//                               the other frame: (R·F, R·M + (T·from − to)×R·F);
//   move_inv(s, from, T, to)    the reverse: s given in T's parent at the parent point `from`,
//                               re-expressed in T's frame about its point `to`.
// VxM(s, R) and MxV(R, s) turn both vectors with Rᵀ or R.
//
// A MIC holds the mass, the mass centre and the inertia tensor about the mass centre, all in one
// coordinate system. The tensor is the true inertia tensor: its off-diagonal elements are the products
// of inertia with negative sign (−∫xy dm …). `+=` combines two records of the same system into the
// record of both masses (parallel-axis shift of both tensors to the common centre). A record is moved
// into another system with T·centre and TxAxIT(R, tensor) (MIC::Moved).
#pragma once

#include "kvcore/matrix.h"
#include "kvcore/trans.h"
#include "kvcore/vector3.h"

struct strength {
  vector3 force;
  vector3 moment;

  constexpr strength() = default;
  constexpr strength(const vector3& f, const vector3& m) : force(f), moment(m) {}

  void SetZero() {
    force.SetZero();
    moment.SetZero();
  }
  bool IsNull(double tol = 0.0) const { return force.IsNull(tol) && moment.IsNull(tol); }

  strength& operator+=(const strength& o) {
    force += o.force;
    moment += o.moment;
    return *this;
  }
  strength& operator-=(const strength& o) {
    force -= o.force;
    moment -= o.moment;
    return *this;
  }
  strength& operator*=(double k) {
    force *= k;
    moment *= k;
    return *this;
  }

  // This pair, given in T's frame and acting at `from` there, in T's parent about the parent point
  // `to` (move(*this, from, T, to)); the first form acts at the frame's origin.
  strength move(const trans& T, const vector3& to) const;
  strength move(const trans& T, const vector3& from, const vector3& to) const;
};

inline strength operator+(strength a, const strength& b) { return a += b; }
inline strength operator-(strength a, const strength& b) { return a -= b; }
inline strength operator-(strength a) { return a *= -1.0; }
inline strength operator*(double k, strength a) { return a *= k; }
inline strength operator*(const strength& a, double k) { return k * a; }

inline strength VxM(const strength& s, const matrix& R) { return {VxM(s.force, R), VxM(s.moment, R)}; }
inline strength MxV(const matrix& R, const strength& s) { return {R * s.force, R * s.moment}; }

// See the header comment for the four moves.
inline strength move0(const strength& s, const vector3& r) { return {s.force, s.moment + VvV(r, s.force)}; }
inline strength move(const strength& s, const vector3& from, const vector3& to) {
  return {s.force, s.moment + VvV(from - to, s.force)};
}
strength move(const strength& s, const vector3& from, const trans& T, const vector3& to);
strength move_inv(const strength& s, const vector3& from, const trans& T, const vector3& to);
// The same with the result in an out parameter.
inline void move(const strength& s, const vector3& from, const vector3& to, strength& out) { out = move(s, from, to); }
inline void move(const strength& s, const vector3& from, const trans& T, const vector3& to, strength& out) {
  out = move(s, from, T, to);
}

struct MIC {
  double mass = 0.0;
  vector3 centre;
  smatrix tensor;  // about the centre

  // The empty record: zero mass at the origin, zero tensor.
  MIC() = default;
  MIC(double m, const vector3& c, const smatrix& J) : mass(m), centre(c), tensor(J) {}

  void SetZero() { *this = MIC(); }
  // A record that can describe a body: every value finite, mass ≥ 0, principal moments ≥ 0 and each
  // at most the sum of the other two (within 1e-9 of the largest element).
  bool test() const;

  // The record of both masses, in the same system. When the masses cancel, the centre stays this
  // record's centre and both tensors are taken about it.
  MIC& operator+=(const MIC& o);
  MIC& operator-=(const MIC& o) { return *this += -o; }
  // Mass and tensor scaled; the centre stays.
  MIC& operator*=(double k) {
    mass *= k;
    tensor.Scale(k);
    return *this;
  }
  // Mass and tensor negated (a removed mass); the centre stays.
  MIC operator-() const { return MIC(-mass, centre, -tensor); }

  // The inertia tensor about the system's origin (the tensor about the centre shifted by the centre).
  smatrix TensorAboutOrigin() const;
  // The record expressed in T's parent: centre T·c, tensor R·J·Rᵀ.
  MIC Moved(const trans& T) const { return MIC(mass, TransPoint(T, centre), TxAxIT(T.rotation, tensor)); }
};

inline MIC operator+(MIC a, const MIC& b) { return a += b; }
inline MIC operator-(MIC a, const MIC& b) { return a -= b; }
inline MIC operator*(double k, MIC a) { return a *= k; }
inline MIC operator*(MIC a, double k) { return a *= k; }

// The parallel-axis term of a unit mass at offset d: |d|²I − d·dᵀ.
smatrix ShiftTensor(const vector3& d);
// The eigenvalues of a symmetric matrix in ascending order.
vector3 EigenValues(const smatrix& A);
