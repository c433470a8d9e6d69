// Forces and moments whose magnitude is a function of the current values of sensors: f(s1, …, sn), n ≤ 5,
// sensor i of the list feeding argument i (extra sensors are ignored; a function without arguments gives
// a constant load and the list may be empty). The direction is the vector of position 2: with "fixing" =
// "lock" (the default) it is fixed in the first body and turns with it; with "unlock" it follows the vector
// object and the points are the point objects' current world positions.
//
// Positions (then "fixing", "work", colour, visibility):
//   force2   first body, point 1, direction, second body, point 2, f [N], sensor list
//            f along the direction acting at point 2 on the first body, the opposite force on the second
//   moment2  first body, point 1, direction, second body, point 2, f [N m], sensor list
//            f about the direction on the first body, the opposite moment on the second
//   force    body, point, direction, f [N], sensor list      f along the direction at the point
//   moment   body, point, direction, f [N m], sensor list    f about the direction
#pragma once

#include "elements/forces/PairForce.h"

#include <vector>

class function;

// What the four kinds share: the function and its sensors, and the mode.
class SensorLoad : public PairForce {
 public:
  // points: 1 or 2; moment: the value is a moment.
  SensorLoad(std::int16_t points, int typeCode, bool moment);
  // The function and the sensor list cached, their units checked.
  bool Verify() override;
  vector3& GetAttachPoint(vector3& out, mvkPassport* body) override;
  // "unlock": the record points are the point objects' world positions.
  void UpdateAttachPoints() override;
  bool IsUnlocked() const;

 protected:
  bool TwoBodies() const { return pointCount_ == 2; }
  int FunctionPosition() const { return TwoBodies() ? 5 : 3; }
  int ListPosition() const { return TwoBodies() ? 6 : 4; }
  int FixingPosition() const { return TwoBodies() ? 7 : 5; }
  // The function at the sensors' current values; (1100, 51) when a sensor or the function has none.
  bool Magnitude(double* f);
  // World position of the point object at the position.
  vector3 PointAt(int position) const;
  // World direction of the vector object of position 2 (as it is, not normalised).
  vector3 DirectionObject() const;
  // Point force i := the screw (force, moment about `at`), world axes, carried to node i's origin.
  void SetPointForceAt(int i, const vector3& force, const vector3& moment, const vector3& at);
  // The one-body kinds' Build: node 0 (point and direction) and its X axis.
  bool BuildSingle();
  // The two-body kinds' Build.
  bool BuildPair();

  bool moment_;
  mvkPassport* xAxis_ = nullptr;  // the one-body kinds' X axis of node 0
  function* function_ = nullptr;
  std::vector<mvkPassport*> sensors_;
  std::vector<double> arguments_;
};

class ForceSensor : public SensorLoad {
 public:
  ForceSensor() : SensorLoad(2, 107, false) {}
  bool Build() override { return BuildPair(); }
  bool compute() override;
};

class MomentSensor : public SensorLoad {
 public:
  MomentSensor() : SensorLoad(2, 108, true) {}
  bool Build() override { return BuildPair(); }
  bool compute() override;
  vector3& GetAttachPoint(vector3& out, mvkPassport* body) override { return ForceElement::GetAttachPoint(out, body); }
};

class ForceVector : public SensorLoad {
 public:
  ForceVector() : SensorLoad(1, 109, false) {}
  bool Build() override { return BuildSingle(); }
  bool compute() override;
};

class MomentVector : public SensorLoad {
 public:
  MomentVector() : SensorLoad(1, 110, true) {}
  bool Build() override { return BuildSingle(); }
  bool compute() override;
};
