// Force sensors (class mvkAMCForce, type code 115): a component of the force or moment that an element
// applies to a body, taken about a point of the body.
//
//   166 "force"(flag, b, p, v, element)          the load of a force element on body b
//   167 "jointForce"(flag, b, p, v, joint)       the reaction of a joint on b (with its own forces)
//   168 "actuatorForce"(flag, b, p, v, motion)   the driving force of a prescribed motion on b
//
// With the flag "force:" (the default) the value is F·e, with "moment:" M_P·e: F and M_P the sums over the
// element's nodes on b of their applied, switching and reaction forces, the moment taken about P. e is
// the vector's direction, turning with b ("fixing" = "lock:", the default) or kept in world axes
// ("unlock:"); P is the point taken into b when the project is fixed. The value is that of the state the
// model evaluated last, so it exists only while a model runs. Units N or N m; dependence level 4 (the
// reactions follow the accelerations); no rates and no Jacobian row.
//
// Build checks, with the sensor's full name first: the element must be of the sensor's kind (5500, 91),
// and b one of the element's bodies (5500, 90).
#pragma once

#include "elements/sensors/MotionSensors.h"

class constraint;

class mvkAMCForce : public ParameterSensor {
 public:
  // subtype 166, 167 or 168.
  mvkAMCForce(int subtype, int parameterCount);

  bool Build() override;
  bool IsDirectSensor() override { return false; }
  short GetDerivOrderByTime() override { return 0; }
  // The flag asks for the moment.
  bool IsMoment();
  // The element of position 4 when it is of the sensor's kind, else null.
  constraint* GetElement();

 protected:
  bool BindFromParameters() override;
  bool Measure(const NodeMotion* nodes, int order, SensorMeasure& out) override;
};

namespace velto::sensors {
// The factory's maker of mvkAMCForce: the subtype it is given and 6 positions.
mvkPassport* MakeAMCForce(int typeCode, int subtype, int count);
}  // namespace velto::sensors
