// plane: an oriented plane n·x = d with unit normal n and signed offset d (the plane's signed distance
// from the origin along n).
//
// hPoint(p) is the signed height of p over the plane (positive on the side n points to);
// projectionPoint(p) the foot of the perpendicular from p; mirror(p) the mirror image of a point and
// mirrorVector(v) that of a direction. crossLine meets a line with the plane, crossing three planes.
#pragma once

#include "kvcore/vector3.h"

class plane {
 public:
  // The plane z = 0.
  plane() = default;
  // The plane with the given normal (made unit) at signed distance `offset` from the origin along it.
  // A null normal gives the plane z = offset.
  plane(const vector3& normal, double offset) { set(normal, offset); }

  // The plane through `point` with the given normal (made unit); a null normal keeps the z direction.
  void setPlane(const vector3& normal, const vector3& point);
  static plane Through(const vector3& normal, const vector3& point) {
    plane p;
    p.setPlane(normal, point);
    return p;
  }

  // The unit normal and the signed offset.
  const vector3& norm() const { return n_; }
  double offset() const { return d_; }
  // The point of the plane nearest to the origin.
  vector3 origin() const { return d_ * n_; }

  // Signed height of p over the plane.
  double hPoint(const vector3& p) const { return VxV(n_, p) - d_; }
  // The foot of the perpendicular from p.
  vector3 projectionPoint(const vector3& p) const { return p - hPoint(p) * n_; }
  // The mirror image of the point p.
  vector3 mirror(const vector3& p) const { return p - 2.0 * hPoint(p) * n_; }
  // The mirror image of the direction v.
  vector3 mirrorVector(const vector3& v) const { return v - 2.0 * VxV(n_, v) * n_; }
  // The plane turned over (the same points, the opposite normal).
  plane reversed() const { return plane(-n_, -d_); }

  // The point where the line through `point` along `dir` meets the plane; false, out unchanged, when
  // the line runs parallel to the plane (|n·dir̂| ≤ the general zero).
  bool crossLine(const vector3& point, const vector3& dir, vector3& out) const;

 private:
  void set(const vector3& normal, double offset);

  vector3 n_{0.0, 0.0, 1.0};
  double d_ = 0.0;
};

// The point common to three planes; false, out unchanged, when they have no single common point
// (two of them parallel, or all three through one line).
bool crossing(const plane& a, const plane& b, const plane& c, vector3& out);
