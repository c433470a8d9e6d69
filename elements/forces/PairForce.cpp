#include "elements/forces/PairForce.h"

#include "kernel/Atoms.h"
#include "model/FlagString.h"
#include "model/Function.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Vector.h"
#include "numerics/Tolerance.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

namespace velto::forces {
saUnits Units(int mass, int length, int time, int angle) { return saUnits(1.0, mass, length, time, angle, 0, 0, 0); }
saUnits ForceUnits() { return saUnits(1.0, 1, 1, -2, 0, 0, 0, 5); }
}  // namespace velto::forces

kvstring ParameterNameOf(mvkPassport* obj) {
  if (!obj) return {};
  kvstring name = MessageName(obj);
  if (!name.IsEmpty()) return name;
  auto* variable = dynamic_cast<mvkBaseVariable*>(obj);
  return variable ? variable->GetText() : name;
}

namespace {
using velto::kinds::kNodeType;
using velto::kinds::kVectorType;
using velto::kinds::kPointType;
using velto::kinds::kFunctionType;
}  // namespace

bool PairForce::ReadMotion(Motion& m) {
  const ConstraintNode& a = Node(0);
  const ConstraintNode& b = Node(1);
  if (!a.atom || !b.atom) return false;
  m.p0 = a.atom->PointPosition(a.local.origin);
  m.p1 = b.atom->PointPosition(b.local.origin);
  m.n0 = a.atom->GetRotation() * a.local.rotation;
  m.n1 = b.atom->GetRotation() * b.local.rotation;
  m.d = m.p1 - m.p0;
  const vector3 v1 = b.atom->PointVelocity(b.local.origin);
  const vector3& w0 = a.atom->GetOmega();
  m.u = v1 - a.atom->GetVelocity() - VvV(w0, m.p1 - a.atom->GetOrigin());
  m.omega = b.atom->GetOmega() - w0;
  return true;
}

void PairForce::SetPairForces(const vector3& f0, const vector3& m0, const vector3& f1, const vector3& m1) {
  matrix R;
  vector3 arm;
  if (NodeFrame(0, R, arm)) PointForce(0) = strength(VxM(f0, R), VxM(m0, R));
  if (NodeFrame(1, R, arm)) PointForce(1) = strength(VxM(f1, R), VxM(m1, R));
}

mvkPassport* PairForce::AdoptInternal(mvkPassport* obj) {
  mvkPassport::MarkInternal(obj, true);
  mvkPassport::MarkAnonymous(obj, false);
  if (project* p = GetCurrentProject(); p != nullptr) p->Insert(obj);
  SetChild(obj, false);
  return obj;
}

bool PairForce::BuildNodes(int body0, int point0, int axis, int body1, int point1) {
  mvkPassport* b0 = GetParam(body0);
  mvkPassport* b1 = GetParam(body1);
  if (GetNode(0) == nullptr) {
    mvkNode* first = axis >= 0 ? static_cast<mvkNode*>(new mvkNodePVx()) : new mvkNodePoint();
    AdoptInternal(first);
    xVector_ = static_cast<mvkVector*>(AdoptInternal(new mvkVectorX()));
    yVector_ = static_cast<mvkVector*>(AdoptInternal(new mvkVectorY()));
    auto* second = new mvkNodeXY();
    AdoptInternal(second);
    xVector_->SetParameterChecked(0, first, kNodeType, false);
    yVector_->SetParameterChecked(0, first, kNodeType, false);
    second->SetParameterChecked(1, xVector_, kVectorType, false);
    second->SetParameterChecked(2, yVector_, kVectorType, false);
    SetNode(0, first);
    SetNode(1, second);
    second_ = second;
    if (mvkPassport* host = GetContainer()) {
      host->RegisterWorker(yVector_);
      if (axis < 0) host->RegisterWorker(xVector_);
    }
  }
  mvkNode* first = GetNode(0);
  mvkNode* second = second_;
  if (b0) {
    if (first->GetContainer() != b0) b0->RegisterWorker(first);
    if (axis >= 0 && xVector_->GetContainer() != b0) b0->RegisterWorker(xVector_);
  }
  if (b1 && second->GetContainer() != b1) b1->RegisterWorker(second);
  first->SetParameterChecked(0, GetParameterRaw(point0), kPointType, false);
  if (axis >= 0) {
    first->SetParameterChecked(1, GetParameterRaw(axis), kVectorType, false);
    second->SetParameterChecked(1, GetParameterRaw(axis), kVectorType, false);
  }
  second->SetParameterChecked(0, GetParameterRaw(point1), kPointType, false);
  if (!first->Build() || !yVector_->Build() || !xVector_->Build()) return false;
  return second->Build();
}

void PairForce::ReadSwitch() {
  const int c = GetParameterCount();
  switchedOn_ = 1;
  if (c >= 3)
    if (auto* flag = dynamic_cast<mvkFLAG*>(GetParam(c - 3))) switchedOn_ = flag->GetValue() != 17 ? 1 : 0;
}

bool PairForce::Given(int position) const {
  mvkPassport* raw = GetParameterRaw(position);
  return raw != nullptr && !raw->IsFlag4();
}

bool PairForce::ValueAt(int position, double* out) const {
  return velto::geometry::ValueOf(GetParam(position), out);
}

void PairForce::Report(int group, int number, const kvstring& a2, const kvstring& a3) const {
  GetInfoDesk()->Add(group, number, FullNameOf(const_cast<PairForce*>(this)), a2, a3);
}

bool PairForce::CheckParameterUnits(int position, const saUnits& units, int number, const char* parameter) const {
  mvkPassport* p = GetParam(position);
  if (p && p->ChangeUnits(units)) return true;
  Report(1100, number, kvstring(parameter), units.GetUnitsText());
  return false;
}

bool PairForce::CheckCharacteristic(int position, const saUnits& value, const saUnits& argument,
                                    const int messages[4], const char* parameter, mvkPassport** out) {
  mvkPassport* obj = GetParam(position);
  *out = nullptr;
  if (!obj) return false;
  if (obj->GetType(false) == kFunctionType) {
    auto* fn = dynamic_cast<function*>(obj);
    if (!fn) return false;
    const int args = fn->GetArgCount();
    if (args > 1) {
      // The number of arguments allowed, then the function.
      const kvstring name = FullNameOf(this);
      const std::int32_t one = 1;
      const kvstring fname = FullNameOf(fn);
      GetInfoDesk()->AddMessage(1100, messages[0], InfoDesk::kText, &name, InfoDesk::kInt, &one, InfoDesk::kText,
                                &fname);
      return false;
    }
    if (!fn->ChangeUnits(value)) {
      Report(1100, messages[1], value.GetUnitsText(), FullNameOf(fn));
      return false;
    }
    if (args == 1) {
      saUnits* au = fn->GetArgUnits(0);
      if (!au || !au->IsSameDimension(argument)) {
        Report(1100, messages[2], argument.GetUnitsText(), FullNameOf(fn));
        return false;
      }
    }
    *out = fn;
    return true;
  }
  if (!obj->ChangeUnits(value)) {
    Report(1100, messages[3], ParameterNameOf(obj), value.GetUnitsText());
    return false;
  }
  *out = obj;
  return true;
}

bool PairForce::Evaluate(mvkPassport* characteristic, double x, double* out) const {
  auto* fn = dynamic_cast<function*>(characteristic);
  if (fn && fn->Value(out, x)) return true;
  if (!fn && velto::geometry::ValueOf(characteristic, out)) return true;
  Report(1100, 51);
  return false;
}

bool PairForce::EvaluateDerivative(mvkPassport* characteristic, double x, double* out) const {
  auto* fn = dynamic_cast<function*>(characteristic);
  if (!fn || fn->GetType(false) != kFunctionType) {
    *out = 0.0;  // a constant
    return true;
  }
  if (fn->Derivative(out, 0, x)) return true;
  Report(1100, 51);
  return false;
}

bool PairForce::CheckDampedFunction(mvkPassport* characteristic, bool damping) const {
  if (!damping || !characteristic || characteristic->GetType(false) != kFunctionType) return true;
  auto* fn = dynamic_cast<function*>(characteristic);
  if (fn && fn->GetDerivOrderByArg() != 0) return true;
  Report(1100, 7, FullNameOf(characteristic));
  return false;
}

bool PairForce::PositiveValue(int position, const saUnits& units, int unitsNumber, int valueNumber,
                              double* value) const {
  mvkPassport* p = GetParam(position);
  if (!p || !p->ChangeUnits(units)) {
    Report(1100, unitsNumber, ParameterNameOf(p), units.GetUnitsText());
    return false;
  }
  if (!ValueAt(position, value)) return false;
  if (IsGeomZero(*value) || *value < 0.0) {
    Report(1100, valueNumber, ParameterNameOf(p));
    return false;
  }
  return true;
}

bool PairForce::ReadDampingTime(int position, bool* flag, double* tau) const {
  *flag = false;
  if (!Given(position)) return true;
  const saUnits seconds = velto::forces::Units(0, 0, 1);
  mvkPassport* p = GetParam(position);
  if (!p || !p->ChangeUnits(seconds)) {
    Report(1100, 5, seconds.GetUnitsText());
    return false;
  }
  if (!ValueAt(position, tau)) return false;
  if (*tau < 0.0) {
    Report(1100, 6);
    return false;
  }
  *flag = true;
  return true;
}

bool PairForce::CheckLinearSpringGiven(int law, bool* freeLength) const {
  *freeLength = false;
  if (!Given(law)) {
    Report(5500, 6);
    return false;
  }
  if (Given(law + 2) && Given(law + 1)) {
    Report(1100, 38);
    return false;
  }
  *freeLength = Given(law + 2);
  return true;
}

bool PairForce::ReadLinearSpring(int law, const char* preloadName, const char* freeLengthName, double* c,
                                 bool* damping, double* tau) const {
  if (!Given(law)) return true;
  *damping = false;
  const saUnits newtonPerMetre = velto::forces::Units(1, 0, -2);
  mvkPassport* stiffness = GetParam(law);
  if (!stiffness || !stiffness->ChangeUnits(newtonPerMetre)) {
    Report(1100, 3, newtonPerMetre.GetUnitsText());
    return false;
  }
  if (!ValueAt(law, c)) return false;
  if (*c < 0.0) {
    Report(1100, 4);
    return false;
  }
  if (!Given(law + 2)) {
    if (Given(law + 1)) {
      if (!CheckParameterUnits(law + 1, velto::forces::ForceUnits(), 19, preloadName)) return false;
      double f0 = 0.0;
      if (!ValueAt(law + 1, &f0)) return false;
      if (!IsGeomZero(f0) && *c == 0.0) {
        Report(1100, 20, preloadName);
        return false;
      }
    }
  } else if (!CheckParameterUnits(law + 2, velto::forces::Units(0, 1, 0), 18, freeLengthName)) {
    return false;
  }
  return ReadDampingTime(law + 3, damping, tau);
}

bool PairForce::ApplyLineSpring(double c, double l0, double lmin, bool damping, double tau) {
  Motion m;
  if (!ReadMotion(m)) return false;
  const double L = EuclidNorm(m.d);
  vector3 f;
  if (IsGeomZero(l0) && IsGeomZero(L)) {
    if (damping && !IsGeomZero(EuclidNorm(m.u))) f = m.u * (c * tau);
  } else {
    if (!IsGeomZero(l0) && L < lmin) {
      Report(1100, 16);
      return false;
    }
    double force = c * (L - l0);
    if (damping) force += c * tau * VxV(m.u, m.d) / L;
    f = m.d * (force / L);
  }
  SetPairForces(f, vector3(), f * -1.0, vector3());
  return true;
}

bool PairForce::NodeOrigins(vector3& p0, vector3& p1, matrix& axes0) {
  mvkNode* a = GetNode(0);
  mvkNode* b = GetNode(1);
  if (!a || !b) return false;
  const trans t0 = a->GetWorldTrans();
  p0 = t0.origin;
  axes0 = t0.rotation;
  p1 = b->GetWorldOrigin();
  return true;
}
