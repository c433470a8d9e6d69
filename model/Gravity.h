// Gravity: the uniform field of gravitational acceleration of a project.
//
// GravityBase is what the computational model asks of the project's gravity: the acceleration (world
// axes, m/s²) at a point. The gravity object (type code 104, keyword "gravity") is a plain model object;
// the project uses the one that lies directly in its root assembly (project::CheckGravity).
//
// GravityPar (sub-kind 197, "parallel"), two positions: 0 the direction vector (a vector object, type
// code 110; vector objects answer unit directions), 1 the magnitude (any object with a numeric value, an
// acceleration; empty: 9.80665 m/s²). The acceleration is computed at each request from the current
// value of position 1 (a magnitude given by an expression or a sensor may change during a run); when
// that value cannot be read, the last value read is used. The direction is read from its vector at each
// request, except that through a research a constant vector in the root's axes is read once.
#pragma once

#include "model/Passport.h"

struct vector3;
class mvkVector;

class GravityBase {
 public:
  virtual ~GravityBase() = default;
  // g := the acceleration at `point` (world); returns g.
  virtual vector3& GetAcceleration(const vector3& point, vector3& g) = 0;
};

class gravity : public mvkPassport, public GravityBase {
 public:
  gravity(int subtype, int parameterCount) : mvkPassport(104, subtype, parameterCount, -1, nullptr, false) {}
};

class GravityPar : public gravity {
 public:
  GravityPar();
  ~GravityPar() override;

  bool Build() override { return Verify(); }
  // Keeps the direction vector of position 0 (refused with (1800, 2) when there is none); a magnitude
  // at position 1 must take the units of acceleration, else (1800, 0) with the object's full name.
  bool Verify() override;
  // Media and world accelerations share level 4.
  int GetDependLevel(bool) override { return 4; }
  vector3& GetAcceleration(const vector3& point, vector3& g) override;
  // A research takes the direction afresh.
  bool Fixation() override;
  void Reset() override;

 private:
  // The direction in world axes. While the project is fixed for a research a constant vector of the
  // root's own axes keeps its direction: it is taken once, not at every request (the model asks for
  // every body at every evaluation).
  void Direction(vector3& out);

  mvkVector* direction_ = nullptr;
  double lastMagnitude_ = 9.80665;
  bool directionKept_ = false;
  double keptDirection_[3] = {0.0, 0.0, 0.0};
  // With a kept direction and no magnitude object: the acceleration itself (the standard magnitude times
  // the direction), as the first request made it.
  bool accelerationKept_ = false;
  double keptAcceleration_[3] = {0.0, 0.0, 0.0};
};

namespace velto::model {
// Installs the maker of GravityPar in the object factory. Idempotent.
void InstallGravityMaker();
}  // namespace velto::model
