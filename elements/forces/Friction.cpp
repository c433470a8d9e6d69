#include "elements/forces/Friction.h"

#include "kernel/Atoms.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/geometry/Node.h"
#include "numerics/Tolerance.h"

#include <cmath>
#include <numbers>

using velto::forces::Units;

namespace {
enum { kBody0 = 0, kPoint = 1, kBody1 = 2, kAxis = 3, kLimit = 4, kStiffness = 5, kDamp = 6 };
using velto::kinds::kPointType;
using velto::kinds::kVectorType;
using velto::kinds::kNodeType;
}  // namespace

FrictionElement::FrictionElement(int typeCode, bool rotational) : PairForce(typeCode), rotational_(rotational) {}

bool FrictionElement::Build() {
  mvkPassport* b0 = GetParam(kBody0);
  mvkPassport* b1 = GetParam(kBody1);
  limit_ = GetParam(kLimit);
  ReadSwitch();
  if (GetNode(0) == nullptr) {
    auto* first = new mvkNodePVx();
    AdoptInternal(first);
    auto* second = new mvkNodeRef();
    AdoptInternal(second);
    second->SetParameterChecked(0, first, kNodeType, false);
    SetNode(0, first);
    SetNode(1, second);
  }
  mvkNode* first = GetNode(0);
  mvkNode* second = GetNode(1);
  first->SetParameterChecked(0, GetParameterRaw(kPoint), kPointType, false);
  first->SetParameterChecked(1, GetParameterRaw(kAxis), kVectorType, false);
  if (b0 && first->GetContainer() != b0) b0->RegisterWorker(first);
  if (!first->Build()) return false;
  if (b1 && second->GetContainer() != b1) b1->RegisterWorker(second);
  if (!second->Build()) return false;
  return Verify();
}

bool FrictionElement::Verify() {
  const saUnits limit = rotational_ ? Units(1, 2, -2) : velto::forces::ForceUnits();
  mvkPassport* sensor = GetParam(kLimit);
  if (!sensor || !sensor->ChangeUnits(limit)) {
    Report(1100, 125, limit.GetUnitsText());
    return false;
  }
  const saUnits stiffness = rotational_ ? Units(1, 2, -2, -1) : Units(1, 0, -2);
  mvkPassport* k = GetParam(kStiffness);
  if (!k || !k->ChangeUnits(stiffness)) {
    Report(1100, 126, stiffness.GetUnitsText());
    return false;
  }
  if (!ValueAt(kStiffness, &k_)) return false;
  if (IsZero(k_) || k_ < 0.0) {
    Report(1100, 127);
    return false;
  }
  d_ = 0.0;
  mvkPassport* raw = GetParameterRaw(kDamp);
  if (!raw || raw->IsAnonymousSystem()) return true;
  bool damped = false;
  return ReadDampingTime(kDamp, &damped, &d_);
}

bool FrictionElement::Fixation() {
  x0_ = x_ = z0_ = z_ = 0.0;
  return ForceElement::Fixation();
}

void FrictionElement::AcceptStep() {
  z0_ = z_;
  x0_ = x_;
}

bool FrictionElement::Coordinate(double* x, double* rate) {
  Motion m;
  if (!ReadMotion(m)) return false;
  const vector3 axis = m.n1.GetCol(0);  // the axis as the second body carries it
  const ConstraintNode& b = Node(1);
  if (rotational_) {
    // The angle of node 0 in node 1's axes, continued from the accepted one over full turns.
    const double principal = REPdo(transpose(m.n1) * m.n0).x;
    const double turns = std::round((x0_ - principal) / (2.0 * std::numbers::pi));
    *x = principal + turns * 2.0 * std::numbers::pi;
    *rate = -VxV(m.omega, axis);
    return true;
  }
  const ConstraintNode& a = Node(0);
  const vector3 v0 = a.atom->PointVelocity(a.local.origin);
  const vector3 carried = b.atom->GetVelocity() + VvV(b.atom->GetOmega(), m.p0 - b.atom->GetOrigin());
  *x = -VxV(m.d, axis);
  *rate = VxV(v0 - carried, axis);
  return true;
}

bool FrictionElement::compute() {
  if (!IsSwitchedOn()) return true;
  double x = 0.0, rate = 0.0, L = 0.0;
  auto* sensor = dynamic_cast<mvkBaseVariable*>(limit_);
  if (!Coordinate(&x, &rate) || !sensor || !sensor->GetCachedValue(&L)) {
    Report(1100, 51);
    return false;
  }
  x_ = x;
  const double zmax = L / k_;
  double z = z0_ + (x - x0_);
  double Q = 0.0;
  if (std::fabs(z) > zmax) {
    const double s = z > 0.0 ? 1.0 : (z < 0.0 ? -1.0 : 0.0);
    z = s * zmax;
    Q = -L * s;
  } else if (zmax != 0.0) {
    const double r = z / zmax;
    Q = -k_ * z - std::fabs(k_ * z) * d_ * rate * (1.0 - r * r);
  }  // a zero limit at zero deflection: no force, the limit of both branches
  z_ = z;
  Motion m;
  if (!ReadMotion(m)) return false;
  const vector3 along = m.n0.GetCol(0) * Q;
  if (rotational_) {
    SetPairForces(vector3(), along, vector3(), along * -1.0);
  } else {
    // −Q acts on the second body at node 0's point, carried to node 1's.
    SetPairForces(along, vector3(), along * -1.0, VvV(m.p0 - m.p1, along * -1.0));
  }
  return true;
}
