// Orientations: rotation matrices from a definition, held by the node kinds defined by two axes or by
// three angles.
//
// An orientation (type code 4, no name, internal) is a member of its node, which is its owner and
// container; its local system is the node's. The axis kinds take two vectors a and b (their directions
// carried into the orientation's system): the axis named first lies along a, the axis not named along
// unit of the right-handed cross product of the two, and the axis named second completes the frame, so
// that b only fixes the plane of the second axis. Columns of the result are the X, Y and Z axes.
//
//   62 XY: X = a, Z = unit(a × b), Y = Z × X        63 XZ: X = a, Y = unit(b × a), Z = X × Y
//   64 YZ: Y = a, X = unit(a × b), Z = X × Y        65 YX: Y = a, Z = unit(b × a), X = Y × Z
//   66 ZX: Z = a, Y = unit(a × b), X = Y × Z        67 ZY: Z = a, X = unit(b × a), Y = Z × X
//   3 (void): three angle scalars, the rotation kvcore REPundo(φ1, φ2, φ3)
//
// Parallel vectors: Verify queues (300, 0) with the orientation's full name and fails; CalcLocalMatrix
// raises "mvkOrientXY::параллельные вектора" (the kind's name) and never answers a degenerate frame.
#pragma once

#include "kvcore/matrix.h"
#include "model/Passport.h"

class mvkOrient : public mvkPassport {
 public:
  // mvkPassport(4, subKind, count, no name, no owner, 0), marked internal.
  mvkOrient(int subKind, int count);

  // ===== Added operations, in slot order =====
  // CalcLocalMatrix turned by the rotation of GetRelativeTrans(world, own system).
  virtual matrix GetWorldMatrix();
  // The orientation in the local system of the orientation (its node's system).
  virtual matrix CalcLocalMatrix() = 0;

  bool Build() override { return Verify(); }
};

class mvkOrientAxes : public mvkOrient {
 public:
  // first, second: the named axes (0 X, 1 Y, 2 Z); name: the class name of the error text.
  mvkOrientAxes(int subKind, int first, int second, const char* name);
  // Either vector missing: true. Parallel world directions: (300, 0), false.
  bool Verify() override;
  matrix CalcLocalMatrix() override;

 private:
  int first;
  int second;
  const char* name;
};

class mvkOrientXY : public mvkOrientAxes {
 public:
  mvkOrientXY() : mvkOrientAxes(62, 0, 1, "mvkOrientXY") {}
};
class mvkOrientXZ : public mvkOrientAxes {
 public:
  mvkOrientXZ() : mvkOrientAxes(63, 0, 2, "mvkOrientXZ") {}
};
class mvkOrientYZ : public mvkOrientAxes {
 public:
  mvkOrientYZ() : mvkOrientAxes(64, 1, 2, "mvkOrientYZ") {}
};
class mvkOrientYX : public mvkOrientAxes {
 public:
  mvkOrientYX() : mvkOrientAxes(65, 1, 0, "mvkOrientYX") {}
};
class mvkOrientZX : public mvkOrientAxes {
 public:
  mvkOrientZX() : mvkOrientAxes(66, 2, 0, "mvkOrientZX") {}
};
class mvkOrientZY : public mvkOrientAxes {
 public:
  mvkOrientZY() : mvkOrientAxes(67, 2, 1, "mvkOrientZY") {}
};

class mvkOrientVoid : public mvkOrient {
 public:
  mvkOrientVoid() : mvkOrient(3, 3) {}
  // Each present angle in angle units (5500, 1), then all three readable (a missing angle fails).
  bool Verify() override;
  matrix CalcLocalMatrix() override;
};
