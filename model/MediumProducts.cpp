#include "model/MediumProducts.h"

#include "model/Function.h"
#include "model/KernelLink.h"
#include "model/ProjectLeast.h"
#include "model/geometry/Vector.h"
#include "model/Variables.h"

MediumAero::MediumAero(int subtype, int parameterCount) : mvkPassport(128, subtype, parameterCount, -1, nullptr, false) {}

bool MediumAero::GetVelocity(const vector3&, vector3*) { return false; }
bool MediumAero::GetVelocityRate(const vector3&, vector3*) { return false; }
bool MediumAero::GetVelocityDerivative(int, int, const vector3&, double*) { return false; }
bool MediumAero::GetVelocityDerivative2(int, int, int, const vector3&, double*) { return false; }
bool MediumAero::GetVelocityDerivativeTime(int, int, const vector3&, double*) { return false; }
mvkPassport* MediumAero::BaseBody() { return nullptr; }
bool MediumAero::GetDensity(const vector3&, double*) { return false; }
bool MediumAero::GetSecondCharacteristic(const vector3&, double*) { return false; }
bool MediumAero::Check(bool) { return false; }

// ===== MediumAeroBase =====

namespace {
// The speed function's value (order 0) or time derivative (order 1) at the model time, times the direction.
bool UniformVelocity(mvkPassport* direction, mvkPassport* speed, int order, vector3* out) {
  auto* d = dynamic_cast<mvkVector*>(direction);
  auto* f = dynamic_cast<function*>(speed);
  if (!d || !f) return false;
  const double t = velto::kernel_link::GetModelTime();
  double s = 0.0;
  if (order == 0 ? !f->Value(&s, t) : !f->Derivative(&s, 0, t)) return false;
  *out = d->gVector3() * s;
  return true;
}
}  // namespace

bool MediumAeroBase::GetVelocity(const vector3&, vector3* out) { return UniformVelocity(GetParam(2), GetParam(3), 0, out); }

bool MediumAeroBase::GetVelocityRate(const vector3&, vector3* out) {
  return UniformVelocity(GetParam(2), GetParam(3), 1, out);
}

bool MediumAeroBase::GetVelocityDerivative(int, int, const vector3&, double* out) {
  *out = 0.0;
  return true;
}

bool MediumAeroBase::GetVelocityDerivative2(int, int, int, const vector3&, double* out) {
  *out = 0.0;
  return true;
}

bool MediumAeroBase::GetVelocityDerivativeTime(int, int, const vector3&, double* out) {
  *out = 0.0;
  return true;
}

mvkPassport* MediumAeroBase::BaseBody() {
  project* p = GetCurrentProject();
  return p ? p->GetGround() : nullptr;
}

bool MediumAeroBase::GetDensity(const vector3&, double* out) {
  mvkBaseVariable* v = AsVariable(GetParam(0));
  return v && v->GetCachedValue(out);
}

bool MediumAeroBase::GetSecondCharacteristic(const vector3&, double* out) {
  mvkBaseVariable* v = AsVariable(GetParam(1));
  return v && v->GetCachedValue(out);
}

// ===== MediumAeroRef =====

template <typename R, typename F>
R MediumAeroRef::Forward(R refusal, F&& call) {
  thread_local int depth = 0;
  auto* target = dynamic_cast<MediumAero*>(GetParam(0));
  if (!target || target == this || depth >= 64) return refusal;
  ++depth;
  struct Leave {
    ~Leave() { --depth; }
  } leave;
  return call(target);
}

bool MediumAeroRef::GetVelocity(const vector3& point, vector3* out) {
  return Forward(false, [&](MediumAero* m) { return m->GetVelocity(point, out); });
}

bool MediumAeroRef::GetVelocityRate(const vector3& point, vector3* out) {
  return Forward(false, [&](MediumAero* m) { return m->GetVelocityRate(point, out); });
}

bool MediumAeroRef::GetVelocityDerivative(int component, int coord, const vector3& point, double* out) {
  return Forward(false, [&](MediumAero* m) { return m->GetVelocityDerivative(component, coord, point, out); });
}

bool MediumAeroRef::GetVelocityDerivative2(int component, int coord1, int coord2, const vector3& point,
                                           double* out) {
  return Forward(false,
                 [&](MediumAero* m) { return m->GetVelocityDerivative2(component, coord1, coord2, point, out); });
}

bool MediumAeroRef::GetVelocityDerivativeTime(int component, int coord, const vector3& point, double* out) {
  return Forward(false, [&](MediumAero* m) { return m->GetVelocityDerivativeTime(component, coord, point, out); });
}

mvkPassport* MediumAeroRef::BaseBody() {
  return Forward(static_cast<mvkPassport*>(nullptr), [](MediumAero* m) { return m->BaseBody(); });
}

bool MediumAeroRef::GetDensity(const vector3& point, double* out) {
  return Forward(false, [&](MediumAero* m) { return m->GetDensity(point, out); });
}

bool MediumAeroRef::GetSecondCharacteristic(const vector3& point, double* out) {
  return Forward(false, [&](MediumAero* m) { return m->GetSecondCharacteristic(point, out); });
}

bool MediumAeroRef::Check(bool report) {
  return Forward(false, [&](MediumAero* m) { return m->Check(report); });
}
