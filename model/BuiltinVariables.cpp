#include "model/BuiltinVariables.h"

#include "kvcore/kvstring.h"
#include "model/KernelLink.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/catalogue/Factory.h"
#include "desk/VeltoError.h"

#include <cstring>

namespace kl = velto::kernel_link;

namespace {

using velto::kinds::kVariableType;

// Seconds: factor 1, time exponent 1, quantity kind 3 (time).
saUnits TimeUnits() { return saUnits(1.0, 0, 0, 1, 0, 0, 0, 3); }

// One of the model's constraint-error maxima: 0 and false without a computational model.
bool ReadConstraintError(const std::function<bool(double*)>& probe, double* out) {
  *out = 0.0;
  if (!probe) return false;
  double x = 0.0;
  if (!probe(&x)) return false;
  *out = x;
  return true;
}

// Asked for every frame a journal records: the model says whether its maxima have values without the
// sweeps over its elements that compute them.
bool HasConstraintError(const std::function<bool(double*)>& probe) {
  if (const auto& defined = kl::GetModelProbes().errorsDefined; defined && probe) return defined();
  double x = 0.0;
  return ReadConstraintError(probe, &x);
}

[[noreturn]] void StateNumberHasNoDerivative() { ReportError("mvkStateNumber::dValue()"); }
[[noreturn]] void StateNumberHasNoSecondDerivative() { ReportError("mvkStateNumber::ddValue()"); }

}  // namespace

// ===================================================================================================
// mvkGlobalTime

mvkGlobalTime::mvkGlobalTime() : mvkBaseVariable(kVariableType, 164, 0) { SetUnits(TimeUnits()); }

bool mvkGlobalTime::calc_value(double* out) {
  *out = kl::GetModelTime();
  return true;
}

bool mvkGlobalTime::calc_dValue(double* out) {
  *out = 1.0;
  return true;
}

bool mvkGlobalTime::calc_ddValue(double* out) {
  *out = 0.0;
  return true;
}

bool mvkGlobalTime::valueAtom(void* out) {
  if (!out) return false;
  return calc_value(static_cast<double*>(out));
}

bool mvkGlobalTime::dValueAtom(void* out) {
  if (!out) return false;
  return calc_dValue(static_cast<double*>(out));
}

// ===================================================================================================
// mvkSensorIntegratorStep

mvkSensorIntegratorStep::mvkSensorIntegratorStep() : mvkBaseVariable(kVariableType, 193, 0) {
  SetUnits(TimeUnits());
}

bool mvkSensorIntegratorStep::calc_value(double* out) {
  const auto& step = kl::GetModelProbes().integratorStep;
  *out = step ? step() : 0.0;
  return true;
}

bool mvkSensorIntegratorStep::calc_dValue(double*) { ReportError("mvkSensorIntegratorStep::dValue()"); }

bool mvkSensorIntegratorStep::calc_ddValue(double*) { ReportError("mvkSensorIntegratorStep::ddValue()"); }

// ===================================================================================================
// mvkStateNumber

mvkStateNumber::mvkStateNumber() : mvkBaseVariable(kVariableType, 7, 0) { SetUnits(saUnits()); }

bool mvkStateNumber::calc_value(double* out) {
  *out = kl::GetStateNumber();
  return true;
}

bool mvkStateNumber::calc_dValue(double*) { StateNumberHasNoDerivative(); }

bool mvkStateNumber::calc_ddValue(double*) { StateNumberHasNoSecondDerivative(); }

// ===================================================================================================
// mvkPositionError, mvkVelocityError

mvkPositionError::mvkPositionError() : mvkBaseVariable(kVariableType, 303, 0) { SetUnits(saUnits()); }

bool mvkPositionError::calc_value(double* out) {
  return ReadConstraintError(kl::GetModelProbes().positionErrorMax, out);
}

bool mvkPositionError::calc_dValue(double*) { StateNumberHasNoDerivative(); }

bool mvkPositionError::calc_ddValue(double*) { StateNumberHasNoSecondDerivative(); }

bool mvkPositionError::IsDefined() { return HasConstraintError(kl::GetModelProbes().positionErrorMax); }

mvkVelocityError::mvkVelocityError() : mvkBaseVariable(kVariableType, 304, 0) { SetUnits(saUnits()); }

bool mvkVelocityError::calc_value(double* out) {
  return ReadConstraintError(kl::GetModelProbes().velocityErrorMax, out);
}

bool mvkVelocityError::calc_dValue(double*) { StateNumberHasNoDerivative(); }

bool mvkVelocityError::calc_ddValue(double*) { StateNumberHasNoSecondDerivative(); }

bool mvkVelocityError::IsDefined() { return HasConstraintError(kl::GetModelProbes().velocityErrorMax); }

// ===================================================================================================
// mvkMaxAcceleration

mvkMaxAcceleration::mvkMaxAcceleration() : mvkBaseVariable(kVariableType, 196, 0) { SetUnits(saUnits()); }

bool mvkMaxAcceleration::calc_value(double* out) {
  return ReadConstraintError(kl::GetModelProbes().maxAcceleration, out);
}

bool mvkMaxAcceleration::calc_dValue(double*) { StateNumberHasNoDerivative(); }

bool mvkMaxAcceleration::calc_ddValue(double*) { StateNumberHasNoSecondDerivative(); }

bool mvkMaxAcceleration::IsDefined() { return HasConstraintError(kl::GetModelProbes().maxAcceleration); }

// ===================================================================================================

namespace velto::model {

const std::array<BuiltinVariableKind, 5>& GetBuiltinVariableKinds() {
  static const std::array<BuiltinVariableKind, 5> kinds = {{
      {"time", "mvkGlobalTime", []() -> mvkBaseVariable* { return new mvkGlobalTime(); }},
      {"stateNumber", "mvkStateNumber", []() -> mvkBaseVariable* { return new mvkStateNumber(); }},
      {"IntegratorStep", "mvkSensorIntegratorStep", []() -> mvkBaseVariable* { return new mvkSensorIntegratorStep(); }},
      {"constraint_pos_error_max", "mvkPositionError", []() -> mvkBaseVariable* { return new mvkPositionError(); }},
      {"constraint_vel_error_max", "mvkVelocityError", []() -> mvkBaseVariable* { return new mvkVelocityError(); }},
  }};
  return kinds;
}

mvkBaseVariable* MakeBuiltinVariable(const kvstring& name) {
  for (const BuiltinVariableKind& k : GetBuiltinVariableKinds())
    if (std::strcmp(name.c_str(), k.name) == 0) return k.make();
  return nullptr;
}

void InstallBuiltinVariableMakers() {
  SetClassMaker("mvkGlobalTime", [](int, int, int) -> mvkPassport* { return new mvkGlobalTime(); });
  SetClassMaker("mvkSensorIntegratorStep",
                [](int, int, int) -> mvkPassport* { return new mvkSensorIntegratorStep(); });
  SetClassMaker("mvkMaxAcceleration", [](int, int, int) -> mvkPassport* { return new mvkMaxAcceleration(); });
}

}  // namespace velto::model
