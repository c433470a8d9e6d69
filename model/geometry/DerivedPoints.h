// Points that take their position from other geometric objects (type code 111, sub-kind):
//
//   29 "move" P, V, r                      P + r·V
//   30 "mirror" P, plane                   the mirror image of P in the plane
//   38 "pointToPlane" P, plane [, dir]     the projection of P onto the plane (along dir when given)
//   291 "pointOnRay" A, B, t               A + t·(B − A)
//   300 "intersectionCC" C1, r1, C2, r2, N the intersection of two circles in the plane normal to N
//   301 "tangentC" C, r, P, N              where the tangent from P touches the circle about C
//   302 "tangentCC" C1, r1, C2, r2, N [, side]  where a common tangent touches the first circle
//
// Every input is carried into the point's own system. The circle kinds work in an auxiliary node
// (origin C1, X toward the second point, Y along N × (second − C1)) and keep the point on its +Y side;
// the node and its two vectors are internal, anonymous project objects made by Build just before the
// point. Desk messages: (5500, 0) a length that is not one, (5500, 7) a fraction with units,
// (100, 0) a projection direction parallel to the plane, (100, 1) coincident centres, (100, 2) a
// negative radius, (100, 3) no real solution, (100, 4) the point at the centre.
#pragma once

#include "model/geometry/Point.h"

class mvkNodeXY;
class mvkVectorPP;
class mvkVectorVXV;

class mvkPointPVR : public mvkPoint {
 public:
  mvkPointPVR() : mvkPoint(29, 5, 111) {}
  vector3 Vector3() override;
  bool Verify() override;
};

class mvkPointPLS : public mvkPoint {
 public:
  mvkPointPLS() : mvkPoint(30, 4, 111) {}
  vector3 Vector3() override;
};

class mvkPointProjectionToPlane : public mvkPoint {
 public:
  mvkPointProjectionToPlane() : mvkPoint(38, 5, 111) {}
  vector3 Vector3() override;
  bool Verify() override;
  bool IsVariable() override { return true; }
};

class mvkPointOnRay : public mvkPoint {
 public:
  mvkPointOnRay() : mvkPoint(291, 5, 111) {}
  vector3 Vector3() override;
  bool Verify() override;
};

// The common part of the three circle constructions.
class mvkPointCircles : public mvkPoint {
 public:
  // secondPosition: the parameter of the second point (C2 or P); normalPosition: of N.
  mvkPointCircles(int subKind, int countLessOne, int secondPosition, int normalPosition)
      : mvkPoint(subKind, countLessOne, 111), secondPosition(secondPosition), normalPosition(normalPosition) {}
  vector3 Vector3() override;
  bool Build() override;
  bool Verify() override;
  bool IsVariable() override { return !inBody; }

  mvkNodeXY* GetAuxNode() const { return auxNode; }

 protected:
  // The point (x, y, 0) in the auxiliary node's frame for the distance d of the second point along X;
  // false with its desk message when there is none.
  virtual bool Construct(double d, vector3& out) = 0;
  // The radius at position i (negative values are the constructions' to refuse).
  double Radius(int i);
  // The construction carried into the own system.
  bool Solve(vector3& out);

  int secondPosition;
  int normalPosition;
  mvkNodeXY* auxNode = nullptr;
  mvkVectorPP* auxBetween = nullptr;
  mvkVectorVXV* auxCross = nullptr;
};

class mvkPointIntersectionCC : public mvkPointCircles {
 public:
  mvkPointIntersectionCC() : mvkPointCircles(300, 7, 2, 4) {}

 protected:
  bool Construct(double d, vector3& out) override;
};

class mvkPointTangentC : public mvkPointCircles {
 public:
  mvkPointTangentC() : mvkPointCircles(301, 6, 2, 3) {}

 protected:
  bool Construct(double d, vector3& out) override;
};

class mvkPointTangentCC : public mvkPointCircles {
 public:
  mvkPointTangentCC() : mvkPointCircles(302, 8, 2, 4) {}
  // The outer tangent unless the side flag holds another value than 148.
  bool IsOuter();

 protected:
  bool Construct(double d, vector3& out) override;
};

// The construction of the circle kinds in the auxiliary frame, for tests and for the kinds: the
// result and 0, or the desk message number of group 100 that refuses the input.
int IntersectCircles(double r1, double r2, double d, vector3& out);
int TangentFromPoint(double r, double d, vector3& out);
int CommonTangent(double r1, double r2, double d, bool outer, vector3& out);
