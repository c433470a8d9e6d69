// The built-in variables every assembly carries: the model time "time", the step counter "stateNumber",
// the integration step "IntegratorStep" and the largest constraint errors of positions and velocities
// "constraint_pos_error_max" and "constraint_vel_error_max".
//
// They are measured quantities (type code 115) with no parameters whose values come from program-wide
// run state (velto::kernel_link): the model time and state number, the integrator's current step and the
// computational model's constraint-error maxima. The assembly creates them, names them and marks them as
// system objects when it gets its name table.
//
// The cache of mvkBaseVariable applies unchanged: in the research state a read answers the value taken
// when the model state was evaluated; outside it a read answers the base direct value (0.0).
#pragma once

#include "model/Variables.h"

#include <array>

class kvstring;

// The model time (subtype 164, seconds). Its first time derivative is 1 and its second 0.
class mvkGlobalTime : public mvkBaseVariable {
 public:
  mvkGlobalTime();

  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  bool calc_ddValue(double* out) override;
  short GetDerivOrderByTime() override { return 2; }
  int GetDependLevel(bool) override { return 1; }
  bool IsDefined() override { return true; }
  bool IsDirectSensor() override { return true; }
  // For the state being evaluated: out (a double) := the model time, and its rate 1.
  bool valueAtom(void* out) override;
  bool dValueAtom(void* out) override;
};

// The current step size of the project's integrator (subtype 193, seconds); 0 without an integrator.
// It has no time derivatives: asking for one is a programming error.
class mvkSensorIntegratorStep : public mvkBaseVariable {
 public:
  mvkSensorIntegratorStep();

  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  bool calc_ddValue(double* out) override;
  short GetDerivOrderByTime() override { return 0; }
  int GetDependLevel(bool) override { return 6; }
  bool IsDefined() override { return true; }
  bool IsConstant() override { return false; }
};

// The state number (subtype 7, dimensionless): 1 when a research begins, advanced with every state.
class mvkStateNumber : public mvkBaseVariable {
 public:
  mvkStateNumber();

  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  bool calc_ddValue(double* out) override;
  short GetDerivOrderByTime() override { return 0; }
  int GetDependLevel(bool) override { return 0; }
  bool IsDefined() override { return true; }
  bool IsConstant() override { return false; }
};

// The largest constraint position error of the computational model (subtype 303, dimensionless); 0 and
// no value without a model. Defined only while there is a model.
class mvkPositionError : public mvkBaseVariable {
 public:
  mvkPositionError();

  bool calc_value(double* out) override;
  // No derivatives: the same programming error as the state number's.
  bool calc_dValue(double* out) override;
  bool calc_ddValue(double* out) override;
  short GetDerivOrderByTime() override { return 0; }
  bool IsConstant() override { return false; }
  int GetDependLevel(bool) override { return 5; }
  bool IsDefined() override;
};

// The largest acceleration of the free bodies at zero velocity in the latest equilibrium search (subtype
// 196, the system variable "sysVLR_maxaccel1" of the search), m/s² or rad/s²; no value before a search.
class mvkMaxAcceleration : public mvkBaseVariable {
 public:
  mvkMaxAcceleration();

  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  bool calc_ddValue(double* out) override;
  short GetDerivOrderByTime() override { return 0; }
  bool IsConstant() override { return false; }
  int GetDependLevel(bool) override { return 5; }
  bool IsDefined() override;
};

// The largest constraint velocity error of the computational model (subtype 304), as mvkPositionError.
class mvkVelocityError : public mvkBaseVariable {
 public:
  mvkVelocityError();

  bool calc_value(double* out) override;
  // No derivatives: the same programming error as the state number's.
  bool calc_dValue(double* out) override;
  bool calc_ddValue(double* out) override;
  short GetDerivOrderByTime() override { return 0; }
  bool IsConstant() override { return false; }
  int GetDependLevel(bool) override { return 5; }
  bool IsDefined() override;
};

namespace velto::model {

// One built-in variable: its name in the assembly's name table, its class and a maker.
struct BuiltinVariableKind {
  const char* name;
  const char* className;
  mvkBaseVariable* (*make)();
};

// The five built-in variables in the order an assembly creates them: "time", "stateNumber",
// "IntegratorStep", "constraint_pos_error_max", "constraint_vel_error_max".
const std::array<BuiltinVariableKind, 5>& GetBuiltinVariableKinds();
// A new built-in variable of that name (not named, owned or marked); null for any other name.
mvkBaseVariable* MakeBuiltinVariable(const kvstring& name);
// Installs the object factory's makers of the built-in variables it has cases for (the model time and
// the integrator step).
void InstallBuiltinVariableMakers();

}  // namespace velto::model
