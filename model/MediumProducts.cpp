#include "model/MediumProducts.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "model/Function.h"
#include "model/KernelLink.h"
#include "model/LocalSystem.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/geometry/Node.h"
#include "model/geometry/Vector.h"
#include "kvcore/kvtolerance.h"

#include <cmath>

namespace {
// Zero by the general tolerance (the same value the computations use: it is handed to kvcore with them).
bool IsZeroValue(double x) { return std::fabs(x) < GetZERO(); }

}  // namespace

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

bool MediumAero::FrameNow(trans* frame, detrans* rate) {
  *frame = placement;
  rate->SetZero();
  return true;
}

bool MediumAero::RelativeVelocityAt(const vector3& p, const vector3& v, vector3* out) {
  trans F;
  detrans dF;
  if (!FrameNow(&F, &dF)) return false;
  const vector3 local = VxM(p - F.origin, F.rotation);  // p in the medium frame
  vector3 flow;
  if (!GetVelocity(local, &flow)) return false;
  // The medium's velocity at p: that of the frame's point there plus the flow turned into world axes.
  const vector3 carried = dF.rotation * local + dF.origin;
  *out = v - carried - F.rotation * flow;
  return true;
}

bool MediumAero::DensityAt(const vector3& p, double* out) {
  trans F;
  detrans dF;
  return FrameNow(&F, &dF) && GetDensity(VxM(p - F.origin, F.rotation), out);
}

bool MediumAero::SoundSpeedAt(const vector3& p, double* out) {
  trans F;
  detrans dF;
  return FrameNow(&F, &dF) && GetSecondCharacteristic(VxM(p - F.origin, F.rotation), out) && !IsZeroValue(*out);
}

bool MediumAero::BaseAngularVelocity(vector3* out) {
  trans F;
  detrans dF;
  if (!FrameNow(&F, &dF)) return false;
  *out = dF.AngularVelocity(F.rotation);
  return true;
}

bool MediumAero::CurlAt(const vector3& p, vector3* out) {
  trans F;
  detrans dF;
  if (!FrameNow(&F, &dF)) return false;
  const vector3 local = VxM(p - F.origin, F.rotation);
  double g[6];
  const int pairs[6][2] = {{2, 1}, {1, 2}, {0, 2}, {2, 0}, {1, 0}, {0, 1}};
  for (int i = 0; i < 6; ++i)
    if (!GetVelocityDerivative(pairs[i][0], pairs[i][1], local, &g[i])) return false;
  *out = F.rotation * vector3(g[0] - g[1], g[2] - g[3], g[4] - g[5]);
  return true;
}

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

namespace {
saUnits Dimension(int mass, int length, int time) { return saUnits(1.0, mass, length, time, 0, 0, 0, 0); }

kvstring NameOf(mvkPassport* obj) {
  kvstring name;
  if (obj) obj->GetFullName(name, '.');
  return name;
}

// Whether argument k of f exists and has the dimension of u.
bool ArgumentIs(function* f, int k, const saUnits& u) {
  saUnits* a = f->GetArgUnits(static_cast<short>(k));
  return a && a->IsSameDimension(u);
}
}  // namespace

bool MediumAeroBase::Verify() {
  mvkPassport* density = GetParam(0);
  if (!density || !density->ChangeUnits(Dimension(1, -3, 0))) {
    GetInfoDesk()->Add(5500, 4, NameOf(density));
    return false;
  }
  mvkPassport* sound = GetParam(1);
  if (!sound || !sound->ChangeUnits(Dimension(0, 1, -1))) {
    GetInfoDesk()->Add(2900, 6, NameOf(this));
    return false;
  }
  mvkBaseVariable* a = AsVariable(sound);
  double value = 0.0;
  if (!a || !a->GetCachedValue(&value)) return false;
  if (IsZeroValue(value)) {
    GetInfoDesk()->Add(2900, 7, NameOf(this));
    return false;
  }
  auto* speed = dynamic_cast<function*>(GetParam(3));
  if (!speed || !speed->ChangeUnits(Dimension(0, 1, -1))) {
    GetInfoDesk()->Add(2900, 1, NameOf(this), NameOf(GetParam(3)));
    return false;
  }
  if (speed->GetArgCount() >= 1 && !ArgumentIs(speed, 0, Dimension(0, 0, 1))) {
    GetInfoDesk()->Add(2900, 0, NameOf(this), NameOf(speed));
    return false;
  }
  return true;
}

// ===== MediumAeroXYZ =====

namespace {
enum XyzPosition { kXyzNode = 0, kXyzDensity, kXyzSound, kXyzVx, kXyzVy, kXyzVz };
const char* const kAxisLetter[3] = {"X", "Y", "Z"};
const char* const kArgDigit[3] = {"1", "2", "3"};
}  // namespace

bool MediumAeroXYZ::Field(int position, const vector3& p, double* out) {
  auto* f = dynamic_cast<function*>(GetParam(position));
  return f && f->Value(out, p.x, p.y, p.z, velto::kernel_link::GetModelTime(), 0.0);
}

bool MediumAeroXYZ::GetVelocity(const vector3& p, vector3* out) {
  return Field(kXyzVx, p, &out->x) && Field(kXyzVy, p, &out->y) && Field(kXyzVz, p, &out->z);
}

bool MediumAeroXYZ::GetVelocityRate(const vector3& p, vector3* out) {
  const double t = velto::kernel_link::GetModelTime();
  double* c[3] = {&out->x, &out->y, &out->z};
  for (int i = 0; i < 3; ++i) {
    auto* f = dynamic_cast<function*>(GetParam(kXyzVx + i));
    if (!f || !f->Derivative(c[i], 3, p.x, p.y, p.z, t, 0.0)) return false;
  }
  return true;
}

bool MediumAeroXYZ::GetVelocityDerivative(int component, int coord, const vector3& p, double* out) {
  auto* f = component >= 0 && component < 3 ? dynamic_cast<function*>(GetParam(kXyzVx + component)) : nullptr;
  if (!f || f->GetDerivOrderByArg() < 1 || coord < 0 || coord > 2) return false;
  return f->Derivative(out, static_cast<short>(coord), p.x, p.y, p.z, velto::kernel_link::GetModelTime(), 0.0);
}

bool MediumAeroXYZ::GetVelocityDerivative2(int component, int coord1, int coord2, const vector3& p, double* out) {
  auto* f = component >= 0 && component < 3 ? dynamic_cast<function*>(GetParam(kXyzVx + component)) : nullptr;
  if (!f || f->GetDerivOrderByArg() < 2 || coord1 < 0 || coord1 > 2 || coord2 < 0 || coord2 > 2) return false;
  const double t = velto::kernel_link::GetModelTime();
  if (coord1 == coord2) return f->Derivative2(out, static_cast<short>(coord1), p.x, p.y, p.z, t, 0.0);
  return f->DerivativeMixed(out, static_cast<short>(coord1), static_cast<short>(coord2), p.x, p.y, p.z, t, 0.0);
}

bool MediumAeroXYZ::GetVelocityDerivativeTime(int component, int coord, const vector3& p, double* out) {
  auto* f = component >= 0 && component < 3 ? dynamic_cast<function*>(GetParam(kXyzVx + component)) : nullptr;
  if (!f || f->GetDerivOrderByArg() < 2 || coord < 0 || coord > 2) return false;
  return f->DerivativeMixed(out, static_cast<short>(coord), 3, p.x, p.y, p.z, velto::kernel_link::GetModelTime(),
                            0.0);
}

bool MediumAeroXYZ::GetDensity(const vector3& p, double* out) { return Field(kXyzDensity, p, out); }

bool MediumAeroXYZ::GetSecondCharacteristic(const vector3& p, double* out) {
  if (!Field(kXyzSound, p, out)) return false;
  if (IsZeroValue(*out)) {
    // Asked at every evaluation of a run: said once.
    if (!reportedSound_) GetInfoDesk()->Add(2900, 7, NameOf(this));
    reportedSound_ = true;
    return false;
  }
  return true;
}

bool MediumAeroXYZ::Check(bool report) {
  for (int i = 0; i < 3; ++i) {
    auto* f = dynamic_cast<function*>(GetParam(kXyzVx + i));
    if (!f || f->GetDerivOrderByArg() < 2) {
      if (report) GetInfoDesk()->Add(2000, 44, NameOf(GetParam(kXyzVx + i)));
      return false;
    }
  }
  return true;
}

bool MediumAeroXYZ::FrameNow(trans* frame, detrans* rate) {
  if (!base_) return false;
  const auto& access = velto::model::GetFrameAccess();
  const trans body = access.bodyTrans ? access.bodyTrans(base_) : trans();
  const detrans motion = access.bodyVelocity ? access.bodyVelocity(base_) : detrans();
  *frame = AxA(body, GetPlacement());
  *rate = AxA(motion, GetPlacement());
  return true;
}

bool MediumAeroXYZ::Verify() {
  const saUnits length = Dimension(0, 1, 0), time = Dimension(0, 0, 1), speed = Dimension(0, 1, -1);
  // The arguments of a scalar field (density, speed of sound): x, y, z lengths, t a time.
  auto scalarArguments = [&](function* f) {
    const int count = f->GetArgCount();
    for (int k = 0; k < 3 && k < count; ++k)
      if (!ArgumentIs(f, k, length)) {
        GetInfoDesk()->Add(2900, 8, NameOf(this), NameOf(f), kvstring(kArgDigit[k]), kvstring("X"));
        return false;
      }
    if (count > 3 && !ArgumentIs(f, 3, time)) {
      GetInfoDesk()->Add(2900, 9, NameOf(this), NameOf(f), kvstring("X"));
      return false;
    }
    return true;
  };
  auto* density = dynamic_cast<function*>(GetParam(kXyzDensity));
  if (!density || !density->ChangeUnits(Dimension(1, -3, 0))) {
    GetInfoDesk()->Add(5500, 4, NameOf(GetParam(kXyzDensity)));
    return false;
  }
  if (!scalarArguments(density)) return false;
  auto* sound = dynamic_cast<function*>(GetParam(kXyzSound));
  if (!sound || !sound->ChangeUnits(speed)) {
    GetInfoDesk()->Add(2900, 6, NameOf(this));
    return false;
  }
  if (!scalarArguments(sound)) return false;
  for (int i = 0; i < 3; ++i) {
    auto* f = dynamic_cast<function*>(GetParam(kXyzVx + i));
    if (!f || !f->ChangeUnits(speed)) {
      GetInfoDesk()->Add(2900, 4, NameOf(this), NameOf(GetParam(kXyzVx + i)), kvstring(kAxisLetter[i]));
      return false;
    }
  }
  for (int i = 0; i < 3; ++i) {
    auto* f = static_cast<function*>(GetParam(kXyzVx + i));
    const int count = f->GetArgCount();
    for (int k = 0; k < 3 && k < count; ++k)
      if (!ArgumentIs(f, k, length)) {
        GetInfoDesk()->Add(2900, 2, NameOf(this), NameOf(f), kvstring(kArgDigit[k]), kvstring(kAxisLetter[i]));
        return false;
      }
    if (count > 3 && !ArgumentIs(f, 3, time)) {
      GetInfoDesk()->Add(2900, 3, NameOf(this), NameOf(f), kvstring(kAxisLetter[i]));
      return false;
    }
  }
  return true;
}

bool MediumAeroXYZ::Fixation() {
  using velto::kinds::kBodyType;
  reportedSound_ = false;
  base_ = nullptr;
  auto* node = dynamic_cast<mvkNode*>(GetParam(kXyzNode));
  if (!node || !node->HasContainerOfType(kBodyType)) {
    GetInfoDesk()->Add(2900, 5, NameOf(this), NameOf(GetParam(kXyzNode)));
    return false;
  }
  mvkPassport* body = node->GetContainer();
  while (body && body->GetType(true) != kBodyType) body = body->GetContainer();
  if (!body) ReportError(kvstring("MediumAeroXYZ::Fixation"));
  base_ = body;
  mvkPassport* system = AddrSystem(node);
  const trans nodeInSystem = node->GetLocalTrans();
  SetPlacement(system == body ? nodeInSystem : AxA(GetRelativeTrans(body, system), nodeInSystem));
  return true;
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

bool MediumAeroRef::FrameNow(trans* frame, detrans* rate) {
  return Forward(false, [&](MediumAero* m) { return m->FrameNow(frame, rate); });
}
