#include "elements/special/Aerodynamics.h"

#include "desk/InfoDesk.h"
#include "elements/sensors/FlowAngles.h"
#include "elements/sensors/ProcessingSensors.h"
#include "elements/sensors/SensorList.h"
#include "kernel/Atoms.h"
#include "model/FlagString.h"
#include "model/Function.h"
#include "model/MediumProducts.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/geometry/Node.h"
#include "numerics/Tolerance.h"

#include <cmath>
#include <vector>

namespace {
enum Position { kMedium = 0, kBody, kNode, kArea, kLength, kSymmetry, kCx, kCy, kCz, kMx, kMy, kMz, kMxw, kMyw, kMzw, kList };
constexpr int kNodeType = 109;
constexpr int kSymmetric = 110;

saUnits Angle() { return saUnits(1.0, 0, 0, 0, 1, 0, 0, 4); }
saUnits PerRadian() { return saUnits(1.0, 0, 0, 0, -1, 0, 0, 0); }
saUnits None() { return saUnits(1.0, 0, 0, 0, 0, 0, 0, 0); }

double UnsignedAngle(const vector3& a, const vector3& b) {
  const double c = VxV(a, b);
  const double s = EuclidNorm(VvV(a, b));
  return std::atan2(s, c);
}

std::vector<mvkBaseVariable*> Variables(mvkPassport* list) {
  std::vector<mvkBaseVariable*> out;
  if (list)
    for (mvkPassport* item : SensorListElements(list)) out.push_back(AsVariable(item));
  return out;
}

bool Symmetric(mvkPassport* flag) {
  auto* f = dynamic_cast<mvkFLAG*>(flag);
  return f && f->GetValue() == kSymmetric;
}
}  // namespace

Aerodynamics4::Aerodynamics4() : PairForce(1, 128) {
  new ObjectInfo(this, 9, Angle(), kvstring("alphaSpace"));
  new ObjectInfo(this, 79, Angle(), kvstring("alpha"));
  new ObjectInfo(this, 7, Angle(), kvstring("beta"));
  new ObjectInfo(this, 80, saUnits(1.0, 0, 1, -1, 0, 0, 0, 0), kvstring("velocity"));
  new ObjectInfo(this, 0, None(), kvstring("Mach"));
}

bool Aerodynamics4::Build() {
  ReadSwitch();
  if (node_ == nullptr) {
    node_ = new mvkNodeRef();
    AdoptInternal(node_);
    SetNode(0, node_);
  }
  if (mvkPassport* body = GetParam(kBody); body && node_->GetContainer() != body) body->RegisterWorker(node_);
  node_->SetParameterChecked(0, GetParameterRaw(kNode), kNodeType, false);
  node_->Build();
  JoinOutputsToProject(this);
  return Verify();
}

bool Aerodynamics4::CheckFunction(int position, bool damping, int n) {
  auto* fn = dynamic_cast<function*>(GetParam(position));
  if (!fn) {
    Report(5500, 6);
    return false;
  }
  if (damping) {
    if (!fn->ChangeUnits(PerRadian())) {
      Report(1100, 105, FullNameOf(fn), PerRadian().GetUnitsText());
      return false;
    }
  } else if (!fn->ChangeUnits(None())) {
    Report(1100, 67, FullNameOf(fn));
    return false;
  }
  const int c = fn->GetArgCount();
  if (c > n) {
    const kvstring name = FullNameOf(this);
    const std::int32_t count = n;
    const kvstring fname = FullNameOf(fn);
    GetInfoDesk()->AddMessage(1100, 0, InfoDesk::kText, &name, InfoDesk::kInt, &count, InfoDesk::kText, &fname);
    return false;
  }
  if (c >= 1) {
    saUnits* a0 = fn->GetArgUnits(0);
    if (!a0 || !a0->IsSameDimension(Angle())) {
      Report(1100, 69, FullNameOf(fn));
      return false;
    }
  }
  if (c >= 2) {
    saUnits* a1 = fn->GetArgUnits(1);
    if (!a1 || !a1->IsSameDimension(None())) {
      Report(1100, 70, FullNameOf(fn));
      return false;
    }
  }
  return true;
}

bool Aerodynamics4::Verify() {
  medium_ = dynamic_cast<MediumAero*>(GetParam(kMedium));
  if (!medium_ || !GetParam(kBody) || !GetParam(kNode)) {
    Report(5500, 6);
    return false;
  }
  const std::vector<mvkBaseVariable*> listed = Variables(GetParam(kList));
  // The coefficient functions take the angle, the Mach number and at most three listed variables.
  if (listed.size() > 3) {
    const kvstring name = FullNameOf(this);
    const std::int32_t count = 5;
    const kvstring fname = FullNameOf(GetParam(kList));
    GetInfoDesk()->AddMessage(1100, 0, InfoDesk::kText, &name, InfoDesk::kInt, &count, InfoDesk::kText, &fname);
    return false;
  }
  const int n = 2 + static_cast<int>(listed.size());
  for (int i = kCx; i <= kMz; ++i)
    if (!CheckFunction(i, false, n)) return false;
  for (int i = kMxw; i <= kMzw; ++i)
    if (!CheckFunction(i, true, n)) return false;
  mvkPassport* area = GetParam(kArea);
  if (!area || !area->ChangeUnits(saUnits(1.0, 0, 2, 0, 0, 0, 0, 0))) {
    Report(1100, 71, ParameterNameOf(area));
    return false;
  }
  mvkPassport* length = GetParam(kLength);
  if (!length || !length->ChangeUnits(saUnits(1.0, 0, 1, 0, 0, 0, 0, 0))) {
    Report(5500, 0);
    return false;
  }
  return true;
}

bool Aerodynamics4::UpdateFlowState(FlowState& s) {
  if (!medium_) return false;
  const ConstraintNode& rec = Node(0);
  vector3 origin, velocity, unused;
  matrix axes;
  if (rec.atom) {
    origin = rec.atom->PointPosition(rec.local.origin);
    velocity = rec.atom->PointVelocity(rec.local.origin);
    axes = rec.atom->GetRotation() * rec.local.rotation;
  } else {
    // Outside a run: the node's placement, at rest.
    if (!node_) return false;
    const trans t = node_->GetWorldTrans();
    origin = t.origin;
    axes = t.rotation;
  }
  vector3 wind;
  if (!medium_->GetVelocity(origin, &wind)) return false;
  s.v = VxM(velocity - wind, axes);
  const vector3 e1(1, 0, 0), e3(0, 0, 1);
  s.beta = SideslipAngle(s.v, e3);
  s.alpha = AngleOfAttack(s.v, e1, e3);
  s.alphaSpace = UnsignedAngle(s.v, e1);
  double a = 0.0;
  if (!medium_->GetSecondCharacteristic(origin, &a)) return false;
  s.V = EuclidNorm(s.v);
  if (IsZero(a)) {
    if (!reportedSound_) GetInfoDesk()->Add(2900, 7, FullNameOf(medium_));
    reportedSound_ = true;
    return false;
  }
  s.mach = s.V / a;
  return medium_->GetDensity(origin, &s.rho);
}

bool Aerodynamics4::Coefficient(int position, double angle, double mach, const double* extra, int extraCount,
                                double* out) {
  auto* fn = static_cast<function*>(GetParam(position));
  bool ok = false;
  if (extraCount == 0) {
    ok = fn->Value(out, angle, mach, 0.0, 0.0, 0.0);
  } else {
    double args[5] = {angle, mach, 0.0, 0.0, 0.0};
    for (int i = 0; i < extraCount; ++i) args[2 + i] = extra[i];
    ok = fn->ValueN(out, static_cast<short>(2 + extraCount), args);
  }
  if (!ok || !std::isfinite(*out)) {
    Report(1100, 51);
    return false;
  }
  return true;
}

bool Aerodynamics4::compute() {
  if (!IsSwitchedOn()) return true;
  double S = 0.0, L = 0.0;
  if (!ValueAt(kArea, &S) || !ValueAt(kLength, &L)) return false;
  FlowState s;
  if (!UpdateFlowState(s)) {
    Report(1100, 51);
    return false;
  }
  if (IsZero(s.V)) {
    PointForce(0) = strength();
    return true;
  }
  double alpha = s.alpha, beta = s.beta, signA = 1.0, signB = 1.0;
  if (Symmetric(GetParam(kSymmetry))) {
    signA = alpha < 0.0 ? -1.0 : 1.0;
    signB = beta < 0.0 ? -1.0 : 1.0;
    alpha = std::fabs(alpha);
    beta = std::fabs(beta);
  }
  double extra[3] = {0.0, 0.0, 0.0};
  const std::vector<mvkBaseVariable*> listed = Variables(GetParam(kList));
  for (std::size_t i = 0; i < listed.size() && i < 3; ++i)
    if (!listed[i] || !listed[i]->GetCachedValue(&extra[i])) {
      Report(1100, 51);
      return false;
    }
  const int count = static_cast<int>(listed.size() < 3 ? listed.size() : 3);
  double cx, cy, cz, mx, my, mz, mxw, myw, mzw;
  if (!Coefficient(kCx, s.alphaSpace, s.mach, extra, count, &cx) ||
      !Coefficient(kMx, s.alphaSpace, s.mach, extra, count, &mx) ||
      !Coefficient(kMxw, s.alphaSpace, s.mach, extra, count, &mxw) ||
      !Coefficient(kCy, alpha, s.mach, extra, count, &cy) || !Coefficient(kMz, alpha, s.mach, extra, count, &mz) ||
      !Coefficient(kMzw, alpha, s.mach, extra, count, &mzw) ||
      !Coefficient(kCz, beta, s.mach, extra, count, &cz) || !Coefficient(kMy, beta, s.mach, extra, count, &my) ||
      !Coefficient(kMyw, beta, s.mach, extra, count, &myw))
    return false;
  cy *= signA;
  mz *= signA;
  cz *= signB;
  my *= signB;
  const double G = 0.5 * s.rho * s.V * s.V * S;
  const double D = 0.5 * s.rho * s.V * S * L * L;
  const ConstraintNode& rec = Node(0);
  const matrix axes = rec.atom->GetRotation() * rec.local.rotation;
  const vector3 w = VxM(rec.atom->GetOmega(), axes);
  const vector3 Fe(-cx * G, cy * G, -cz * G);
  const vector3 Me(G * L * mx + D * mxw * w.x, G * L * my + D * myw * w.y, G * L * mz + D * mzw * w.z);
  // Element axes → world → the body's axes.
  const vector3 F = MxV(axes, Fe);
  const vector3 M = MxV(axes, Me);
  matrix R;
  vector3 arm;
  if (NodeFrame(0, R, arm)) PointForce(0) = strength(VxM(F, R), VxM(M, R));
  return true;
}

vector3& Aerodynamics4::GetAttachPoint(vector3& out, mvkPassport* body) {
  out = node_ ? node_->GetWorldOrigin() : vector3();
  (void)body;
  return out;
}

bool Aerodynamics4::GetInfoValue(int code, double* out) {
  FlowState s;
  *out = 0.0;
  if (!UpdateFlowState(s)) return false;
  switch (code) {
    case 9: *out = s.alphaSpace; return true;
    case 79: *out = s.alpha; return true;
    case 7: *out = s.beta; return true;
    case 80: *out = s.V; return true;
    case 0: *out = s.mach; return true;
    default: return false;
  }
}
