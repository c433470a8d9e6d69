// Dampers: a force (or moment) that resists the relative motion of two bodies.
//
//   damperTrans    force along node 0's X axis through point 2, from the relative velocity along it
//   damperRotary   moment about node 0's X axis, from the relative angular velocity about it
//   damper         force along the line between the points, from the rate of their distance
//   damperComplex  a linear force along the line and a linear moment against the whole relative angular
//                  velocity
// The law of the first three is a linear coefficient (a scalar in N s/m, N m s/rad, or dimensionless,
// taken in those units), a characteristic function of the velocity that vanishes at zero, or a scalar
// of force (moment) units, a constant.
//
// Positions (then "work", colour, visibility):
//   damperTrans, damperRotary   first body, point 1, axis, second body, point 2, law
//   damper                      first body, point 1, second body, point 2, law
//   damperComplex               first body, point 1, second body, point 2, ct [N s/m], cr [N m s/rad]
#pragma once

#include "elements/forces/PairForce.h"

// The law of the first three kinds: linear coefficient, or a characteristic (function or constant).
struct DamperLaw {
  bool linear = false;
  double c = 0.0;
  mvkPassport* characteristic = nullptr;
};

class DamperTrans : public PairForce {
 public:
  DamperTrans();
  bool Build() override;
  bool Verify() override;
  bool compute() override;

 protected:
  explicit DamperTrans(int typeCode) : PairForce(typeCode) {}
  DamperLaw law_;
};

class DamperRot : public DamperTrans {
 public:
  DamperRot();
  bool Verify() override;
  bool compute() override;
};

class DamperSimple : public PairForce {
 public:
  DamperSimple();
  bool Build() override;
  bool Verify() override;
  bool compute() override;
  // Closed-form velocity derivatives: a linear law, or a characteristic with a first derivative.
  bool HasDiffMatrix() override;
  // The velocity-derivative matrix alone: 2 × 2 blocks of force by linear velocity.
  bool MakeDiffMatrix() override;
  // K = (k/|d|²)·d·dᵀ, k the coefficient or the characteristic's slope at the rate of the distance:
  // −K in the blocks (0, 0) and (1, 1), K in (0, 1) and (1, 0), in the first node's body axes.
  bool CalcForceDiff(int reuse) override;

 private:
  DamperLaw law_;
  // Of the last compute (world): the points' offset, the relative velocity, the first node's axes.
  vector3 d_;
  vector3 u_;
  matrix n0_;
};

class DamperComplex : public PairForce {
 public:
  DamperComplex();
  bool Build() override;
  bool Verify() override;
  bool compute() override;

 private:
  double ct_ = 0.0;
  double cr_ = 0.0;
};
