// "forcePointLine1": a point of one body held to a line whose vertices belong to another body, like a pin
// in a slot. The line is the cubic spline (not-a-knot ends) through the vertices parameterised by the chord length
// of their chain; at every evaluation the element finds the foot point of the pin on the spline (the
// nearest spline point, by Newton's method from the nearest chord) and acts with
//   F(δ, a1 … an) towards the foot point, δ = |P − foot point| (the law at position 2, the list's
//   variables as further arguments),
//   a damping force across the line, −c·v_n ("normDamp": a coefficient in N s/m or a function of the
//   speed across the line),
//   friction along the line against the sliding speed v_τ: K_fr·N on the friction ramp, or F_fr1(N, v_τ, …).
// The line's body takes the opposite force at the pin, so the two loads balance. A pin beyond an end of
// the line feels nothing.
//
// Positions: point, list of vertices, law [N], list of variables, forceZone, K_fr, F_fr1, normDamp, work,
// colour, visibility. The element owns the measured variable "delta" (δ, m).
#pragma once

#include "elements/forces/PairForce.h"
#include "model/InfoSource.h"

#include <vector>

class mvkNodeConst;
class mvkPoint;

namespace velto::special {

// A cubic spline through points with not-a-knot ends, parameterised by the cumulative chord length.
class ChordSpline {
 public:
  // False with fewer than two points or two coincident neighbours.
  bool Make(const std::vector<vector3>& points);
  double Length() const { return knots_.empty() ? 0.0 : knots_.back(); }
  vector3 Value(double s) const;
  vector3 Derivative(double s) const;
  vector3 SecondDerivative(double s) const;
  // The foot point of p: the parameter of the nearest spline point, found from the nearest chord; false
  // when it lies beyond an end of the line.
  bool FootPoint(const vector3& p, double* s) const;

 private:
  int Segment(double s) const;
  std::vector<double> knots_;
  std::vector<vector3> points_;
  std::vector<vector3> second_;  // second derivatives at the knots
};

}  // namespace velto::special

class ForcePointLine1 : public PairForce, public InfoSource {
 public:
  ForcePointLine1();

  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  bool compute() override;
  bool GetInfoValue(int code, double* out) override;
  double GetDelta() const { return delta_; }
  bool OnLine() const { return onLine_; }

 private:
  bool Law(mvkPassport* law, double first, double second, int fixed, double* out);

  mvkNodeConst* node0_ = nullptr;
  mvkNodeConst* node1_ = nullptr;
  mvkPoint* point_ = nullptr;
  std::vector<mvkPoint*> vertices_;
  mvkPassport* lineBody_ = nullptr;
  velto::special::ChordSpline spline_;
  double delta_ = 0.0;
  double s_ = 0.0;
  bool onLine_ = false;
  double mu_ = 0.0;
  double damping_ = 0.0;
  mvkPassport* dampingLaw_ = nullptr;
  mvkPassport* frictionLaw_ = nullptr;
};
