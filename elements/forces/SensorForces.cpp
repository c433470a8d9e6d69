#include "elements/forces/SensorForces.h"

#include "kernel/Atoms.h"
#include "model/FlagString.h"
#include "model/Function.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "model/geometry/Vector.h"
#include "elements/joints/RigidJoints.h"
#include "desk/InfoDesk.h"

#include <algorithm>

namespace {
using velto::kinds::kNodeType;
using velto::kinds::kVectorType;
using velto::kinds::kPointType;
constexpr int kUnlock = 75;
using velto::kinds::kExpressionType;
constexpr int kMaxArguments = 5;
enum { kBody0 = 0, kPoint0 = 1, kDirection = 2, kBody1 = 3, kPoint1 = 4 };
}  // namespace

SensorLoad::SensorLoad(std::int16_t points, int typeCode, bool moment)
    : PairForce(points, typeCode), moment_(moment) {}

bool SensorLoad::IsUnlocked() const {
  mvkPassport* raw = GetParameterRaw(FixingPosition());
  if (!raw || raw->IsAnonymousSystem()) return false;
  auto* flag = dynamic_cast<mvkFLAG*>(GetParam(FixingPosition()));
  return flag && flag->GetValue() == kUnlock;
}

bool SensorLoad::Verify() {
  if (!Given(FunctionPosition()) || !Given(ListPosition())) return true;
  function_ = dynamic_cast<function*>(GetParam(FunctionPosition()));
  if (!function_) return false;
  sensors_.clear();
  for (mvkPassport* element : ListElements(GetParam(ListPosition()))) {
    mvkPassport* target = element ? element->Dereference() : nullptr;
    sensors_.push_back(target ? target : element);
  }
  const int count = function_->GetArgCount();
  const kvstring self = FullNameOf(this);
  const kvstring fname = FullNameOf(function_);
  if (static_cast<int>(sensors_.size()) < count) {
    GetInfoDesk()->Add(1100, 10, self, fname);
    return false;
  }
  const saUnits units = moment_ ? velto::forces::Units(1, 2, -2) : velto::forces::ForceUnits();
  if (!function_->ChangeUnits(units)) {
    GetInfoDesk()->Add(1100, moment_ ? 12 : 1, self, units.GetUnitsText(), fname);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    mvkPassport* sensor = sensors_[i];
    saUnits* argument = function_->GetArgUnits(static_cast<short>(i));
    saUnits* own = sensor ? sensor->GetUnits() : nullptr;
    if (!argument || !own || !argument->IsSameDimension(*own)) {
      // A sensor named in the list stands there as a formula of it: name it by its text.
      auto* variable = dynamic_cast<mvkBaseVariable*>(sensor);
      const kvstring sname = variable && sensor->GetType(false) == kExpressionType ? variable->GetText() : FullNameOf(sensor);
      GetInfoDesk()->Add(1100, 11, self, kvstring(std::to_string(i)), fname, sname);
      return false;
    }
  }
  arguments_.assign(static_cast<std::size_t>(count), 0.0);
  return true;
}

bool SensorLoad::Magnitude(double* f) {
  if (!function_) return false;
  const int count = static_cast<int>(arguments_.size());
  for (int i = 0; i < count; ++i) {
    auto* sensor = dynamic_cast<mvkBaseVariable*>(sensors_[i]);
    if (!sensor || !sensor->GetCachedValue(&arguments_[i])) {
      Report(1100, 51);
      return false;
    }
  }
  // Functions of more than five arguments are evaluated at their first five.
  const short n = static_cast<short>(std::min(count, kMaxArguments));
  if (!function_->ValueN(f, n, arguments_.data())) {
    Report(1100, 51);
    return false;
  }
  return true;
}

vector3 SensorLoad::PointAt(int position) const {
  auto* point = dynamic_cast<mvkPoint*>(GetParam(position));
  return point ? point->gPoint3() : vector3();
}

vector3 SensorLoad::DirectionObject() const {
  auto* vector = dynamic_cast<mvkVector*>(GetParam(kDirection));
  return vector ? vector->gVector3() : vector3();
}

void SensorLoad::SetPointForceAt(int i, const vector3& force, const vector3& moment, const vector3& at) {
  matrix R;
  vector3 arm;
  if (!NodeFrame(i, R, arm)) return;
  const ConstraintNode& node = Node(i);
  const vector3 origin = node.atom->PointPosition(node.local.origin);
  const vector3 m = moment + VvV(at - origin, force);
  PointForce(i) = strength(VxM(force, R), VxM(m, R));
}

vector3& SensorLoad::GetAttachPoint(vector3& out, mvkPassport* body) {
  if (!IsUnlocked()) return ForceElement::GetAttachPoint(out, body);
  out = PointAt(TwoBodies() && body != GetParam(kBody0) ? kPoint1 : kPoint0);
  return out;
}

void SensorLoad::UpdateAttachPoints() {
  if (!IsUnlocked()) {
    ForceElement::UpdateAttachPoints();
    return;
  }
  Node(0).worldPoint = PointAt(kPoint0);
  if (TwoBodies()) Node(1).worldPoint = PointAt(kPoint1);
}

bool SensorLoad::BuildSingle() {
  if (!Verify()) return false;
  ReadSwitch();
  mvkPassport* b0 = GetParam(kBody0);
  if (GetNode(0) == nullptr) {
    auto* first = new mvkNodePVx();
    AdoptInternal(first);
    auto* x = new mvkVectorX();
    AdoptInternal(x);
    x->SetParameterChecked(0, first, kNodeType, false);
    SetNode(0, first);
    xAxis_ = x;
  }
  mvkNode* first = GetNode(0);
  if (b0) {
    if (first->GetContainer() != b0) b0->RegisterWorker(first);
    if (xAxis_->GetContainer() != b0) b0->RegisterWorker(xAxis_);
  }
  first->SetParameterChecked(0, GetParameterRaw(kPoint0), kPointType, false);
  first->SetParameterChecked(1, GetParameterRaw(kDirection), kVectorType, false);
  if (!first->Build() || !xAxis_->Build()) return false;
  if (!Given(FunctionPosition()) || !Given(ListPosition())) {
    Report(5500, 6);
    return false;
  }
  return true;
}

bool SensorLoad::BuildPair() {
  if (!Verify()) return false;
  ReadSwitch();
  if (!BuildNodes(kBody0, kPoint0, kDirection, kBody1, kPoint1)) return false;
  if (!Given(FunctionPosition()) || !Given(ListPosition())) {
    Report(5500, 6);
    return false;
  }
  return true;
}

// ===== the kinds =====

bool ForceSensor::compute() {
  if (!IsSwitchedOn()) return true;
  double f = 0.0;
  if (!Magnitude(&f)) return false;
  if (!IsUnlocked()) {
    Motion m;
    if (!ReadMotion(m)) return false;
    const vector3 F = m.n0.GetCol(0) * f;
    SetPairForces(F, VvV(m.d, F), F * -1.0, vector3());
    return true;
  }
  const vector3 P1 = PointAt(kPoint0), P2 = PointAt(kPoint1);
  const vector3 F = DirectionObject() * f;
  SetPointForceAt(0, F, VvV(P2 - P1, F), P1);
  SetPointForceAt(1, F * -1.0, vector3(), P2);
  return true;
}

bool MomentSensor::compute() {
  if (!IsSwitchedOn()) return true;
  double f = 0.0;
  if (!Magnitude(&f)) return false;
  vector3 M;
  if (!IsUnlocked()) {
    Motion m;
    if (!ReadMotion(m)) return false;
    M = m.n0.GetCol(0) * f;
  } else {
    M = DirectionObject() * f;
  }
  SetPairForces(vector3(), M, vector3(), M * -1.0);
  return true;
}

bool ForceVector::compute() {
  if (!IsSwitchedOn()) return true;
  double f = 0.0;
  if (!Magnitude(&f)) return false;
  const ConstraintNode& node = Node(0);
  if (!node.atom) return false;
  if (!IsUnlocked()) {
    const vector3 F = (node.atom->GetRotation() * node.local.rotation).GetCol(0) * f;
    SetPointForceAt(0, F, vector3(), node.atom->PointPosition(node.local.origin));
    return true;
  }
  // The force along the unit direction of the vector, acting at the point object.
  const vector3 F = Lambda(0, DirectionObject(), vector3(0, 1, 0)).GetCol(0) * f;
  SetPointForceAt(0, F, vector3(), PointAt(kPoint0));
  return true;
}

bool MomentVector::compute() {
  if (!IsSwitchedOn()) return true;
  double f = 0.0;
  if (!Magnitude(&f)) return false;
  const ConstraintNode& node = Node(0);
  if (!node.atom) return false;
  const vector3 axis =
      IsUnlocked() ? DirectionObject() : (node.atom->GetRotation() * node.local.rotation).GetCol(0);
  const vector3 M = axis * f;
  SetPointForceAt(0, vector3(), M, node.atom->PointPosition(node.local.origin));
  return true;
}
