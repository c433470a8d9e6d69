// Dry friction between two bodies along an axis (ForceTransFriction) or about it (ForceRotFriction): an
// elastic element of stiffness k whose deflection z saturates at zmax = L/k, L the current value of the
// limit sensor. While |z| ≤ zmax the bodies stick: Q = −k·z − |k·z|·d·ẋ·(1 − (z/zmax)²), d the damping
// time; beyond it they slide: z held at ±zmax and Q = −L·sign(z). z follows the relative coordinate x
// from the last accepted step (z = z₀ + x − x₀), so any number of evaluations of trial states leave the
// state alone until AcceptStep commits it.
//
// x is the displacement of the first body's point relative to the second body along the axis (a node on
// the second body placed where node 0 was at the start), or the angle of the first body about the axis
// relative to the second, continued over full turns. Q acts on the first body along (about) node 0's X
// axis, −Q on the second.
//
// Positions (then "work", colour, visibility):
//   transFrict / rotFrict  first body, point, second body, axis, limit sensor [N | N m],
//                          k [N/m | N m/rad], damp [s]
#pragma once

#include "elements/forces/PairForce.h"

class FrictionElement : public PairForce {
 public:
  FrictionElement(int typeCode, bool rotational);
  bool Build() override;
  bool Fixation() override;
  bool Verify() override;
  void AcceptStep() override;
  bool compute() override;
  double GetDeflection() const { return z_; }
  double GetCoordinate() const { return x_; }

 private:
  // x and ẋ at the state being evaluated.
  bool Coordinate(double* x, double* rate);

  bool rotational_;
  mvkPassport* limit_ = nullptr;
  double k_ = 0.0;
  double d_ = 0.0;
  double x0_ = 0.0;
  double x_ = 0.0;
  double z0_ = 0.0;
  double z_ = 0.0;
};

class ForceTransFriction : public FrictionElement {
 public:
  ForceTransFriction() : FrictionElement(329, false) {}
};

class ForceRotFriction : public FrictionElement {
 public:
  ForceRotFriction() : FrictionElement(330, true) {}
};
