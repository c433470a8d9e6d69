// The kinematic sensors a user makes (type code 115): displacements, velocities, accelerations and angles
// of points, bodies and directions. Each is a KinematicSensor bound to the objects of its parameters.
//
// With P, v, a a point's position, velocity and acceleration, ω, ε a body's angular velocity and
// acceleration, e the unit direction of the vector (x axis of a direction node) and, for the relative
// kinds, v_rel = v(P in body 2) − v(material point of body 1 at P) (the velocity of P seen from body 1):
//   171 "displacement"(p0, p1, v)                  (P1 − P0)·e                          length     level 2
//   172 "bodyDisplacement"(b1, p1, v, b2, p2)      (P2 − P1)·e                          length     level 2
//   173 "transVelocity"(b1, v, b2, p)              e·v_rel                              velocity   level 3
//   174 "transAcceleration"(b1, v, b2, p)          e·(a2 − a1 − 2 ω1 × v_rel)            accel.     level 4
//   175 "rotVelocity"(b1, v, b2)                   e·(ω2 − ω1)                          ang. vel.  level 3
//   176 "rotAcceleration"(b1, v, b2)               e·(ε2 − ε1 − ω1 × (ω2 − ω1))          ang. acc.  level 4
//   180 "componentVelocity"(p, v)                  e·v                                  velocity   level 3
//   181 "componentAcceleration"(p, v)              e·a                                  accel.     level 4
//   182 "velocity"(p)                              |v|                                  velocity   level 3
//   183 "acceleration"(p)                          |a|                                  accel.     level 4
//   169 "angleVV"(v1, v2)                          angle from v1 to v2: in [0, π], or signed about the
//                                                  "axisDirection" vector n in (−π, π]    angle      level 2
//   170 "angleVP"(v, plane)                        π/2 − the angle from v to the plane's normal (in
//                                                  [−π/2, π/2] without an axis: positive on the normal's side)
// In 172–176 the vector turns with body 1 ("lockVector:", the default of "fixingVector") or keeps its
// world direction ("unlockVector:"); the relative acceleration of 174 and 176 is the one seen from body 1
// (with its Coriolis part). A point or a vector moves with the body it lies in; the points of 172 and 173
// are taken into their named bodies when the project is fixed for a research.
#pragma once

#include "elements/sensors/KinematicSensor.h"

#include <string>
#include <vector>

// A kind with parameters: binds its attachments from them at every use.
class ParameterSensor : public KinematicSensor {
 public:
  using KinematicSensor::KinematicSensor;
};

class mvkDisplacement : public ParameterSensor {
 public:
  mvkDisplacement();

 protected:
  mvkDisplacement(int subtype, int parameterCount);
  bool BindFromParameters() override;
  bool Measure(const NodeMotion* nodes, int order, SensorMeasure& out) override;
};

class mvkBodyDisplacement : public mvkDisplacement {
 public:
  mvkBodyDisplacement();

 protected:
  bool BindFromParameters() override;
};

class mvkTransVelocity : public ParameterSensor {
 public:
  mvkTransVelocity();

 protected:
  mvkTransVelocity(int subtype, const saUnits& units, int level);
  bool BindFromParameters() override;
  bool Measure(const NodeMotion* nodes, int order, SensorMeasure& out) override;
};

class mvkTransAcceleration : public mvkTransVelocity {
 public:
  mvkTransAcceleration();
};

class mvkRotVelocity : public ParameterSensor {
 public:
  mvkRotVelocity();

 protected:
  mvkRotVelocity(int subtype, const saUnits& units, int level);
  bool BindFromParameters() override;
  bool Measure(const NodeMotion* nodes, int order, SensorMeasure& out) override;
};

class mvkRotAcceleration : public mvkRotVelocity {
 public:
  mvkRotAcceleration();
};

class VelWorldPointV : public ParameterSensor {
 public:
  VelWorldPointV();

 protected:
  VelWorldPointV(int subtype, const saUnits& units, int level);
  bool BindFromParameters() override;
  bool Measure(const NodeMotion* nodes, int order, SensorMeasure& out) override;
};

class AccWorldPointV : public VelWorldPointV {
 public:
  AccWorldPointV();
};

class VelAbsWorldPoint : public ParameterSensor {
 public:
  VelAbsWorldPoint();

 protected:
  VelAbsWorldPoint(int subtype, const saUnits& units, int level);
  bool BindFromParameters() override;
  bool Measure(const NodeMotion* nodes, int order, SensorMeasure& out) override;
};

class AccAbsWorldPoint : public VelAbsWorldPoint {
 public:
  AccAbsWorldPoint();
};

class mvkAngleVV : public ParameterSensor {
 public:
  mvkAngleVV();

 protected:
  explicit mvkAngleVV(int subtype);
  bool BindFromParameters() override;
  bool Measure(const NodeMotion* nodes, int order, SensorMeasure& out) override;
};

class mvkAnglePLV : public mvkAngleVV {
 public:
  mvkAnglePLV();

 protected:
  bool BindFromParameters() override;
  bool Measure(const NodeMotion* nodes, int order, SensorMeasure& out) override;
};

namespace velto::sensors {

// Installs the makers of every sensor class of this library in the object factory. Idempotent.
void InstallSensorMakers();
// The class names InstallSensorMakers installs.
const std::vector<std::string>& SensorMakerClasses();

}  // namespace velto::sensors
