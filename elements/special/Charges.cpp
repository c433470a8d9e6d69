#include "elements/special/Charges.h"

#include "desk/InfoDesk.h"
#include "kernel/Atoms.h"
#include "kernel/GearModel.h"
#include "model/Units.h"
#include "model/geometry/Node.h"
#include "numerics/Tolerance.h"

#include <cmath>

namespace {
enum Position { kBody = 0, kPoint, kCharge, kEps };
constexpr int kPointType = 111;
constexpr double kPi = 3.14159265358979323846;

saUnits ChargeUnits() { return saUnits(1.0, 0, 0, 1, 0, 0, 1, 0); }
}  // namespace

ElectricCharge::ElectricCharge() : PairForce(1, 124) {}

bool ElectricCharge::Verify() {
  if (!Given(kCharge)) {
    Report(5500, 6);
    return false;
  }
  mvkPassport* q = GetParam(kCharge);
  if (!q || !q->ChangeUnits(ChargeUnits())) {
    Report(1100, 97, ChargeUnits().GetUnitsText());
    return false;
  }
  if (!ValueAt(kCharge, &q_)) return false;
  eps_ = 1.0;
  if (Given(kEps)) {
    mvkPassport* e = GetParam(kEps);
    if (!e || !e->ChangeUnits(saUnits(1.0, 0, 0, 0, 0, 0, 0, 0))) {
      Report(1100, 95);
      return false;
    }
    if (!ValueAt(kEps, &eps_)) return false;
  }
  if (!(eps_ >= 1.0)) {
    Report(1100, 96);
    return false;
  }
  return true;
}

bool ElectricCharge::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  mvkNode* node = GetNode(0);
  if (node == nullptr) {
    node = new mvkNodePoint();
    AdoptInternal(node);
    SetNode(0, node);
  }
  if (mvkPassport* body = GetParam(kBody); body && node->GetContainer() != body) body->RegisterWorker(node);
  node->SetParameterChecked(0, GetParameterRaw(kPoint), kPointType, false);
  return node->Build();
}

bool ElectricCharge::Fixation() {
  peers_.clear();
  peersModel_ = nullptr;
  return ForceElement::Fixation();
}

void ElectricCharge::FindPeers() {
  peers_.clear();
  peersModel_ = GetModel();
  auto* model = dynamic_cast<mvkGearModel*>(peersModel_);
  if (!model) return;
  for (int i = 0; i < model->GetElementCount(); ++i)
    if (auto* c = dynamic_cast<ElectricCharge*>(model->GetElement(i))) peers_.push_back(c);
}

bool ElectricCharge::compute() {
  if (!IsSwitchedOn()) return true;
  if (peersModel_ != GetModel() || peers_.empty()) FindPeers();
  const ConstraintNode& own = Node(0);
  if (!own.atom) return false;
  const vector3 p = own.atom->PointPosition(own.local.origin);
  vector3 F;
  for (ElectricCharge* other : peers_) {
    if (other == this || !other->IsEnabled() || !other->IsSwitchedOn()) continue;
    const ConstraintNode& rec = other->Node(0);
    if (!rec.atom) continue;
    const vector3 r = p - rec.atom->PointPosition(rec.local.origin);
    const double len = EuclidNorm(r);
    if (IsGeomZero(len)) {
      Report(1100, 99, FullNameOf(other));
      GetInfoDesk()->Add(5200, 8);
      return false;
    }
    const double f = q_ * other->q_ / (2.0 * kPi * kEpsilon0 * (eps_ + other->eps_) * len * len);
    F = F + r * (f / len);
  }
  matrix R;
  vector3 arm;
  if (NodeFrame(0, R, arm)) PointForce(0) = strength(VxM(F, R), vector3());
  return true;
}

vector3& ElectricCharge::GetAttachPoint(vector3& out, mvkPassport* body) {
  if (body && body == GetParam(kBody)) {
    mvkNode* node = GetNode(0);
    out = node ? node->GetWorldOrigin() : vector3();
    return out;
  }
  return ForceElement::GetAttachPoint(out, body);
}
