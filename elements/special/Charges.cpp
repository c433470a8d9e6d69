#include "elements/special/Charges.h"

#include "desk/InfoDesk.h"
#include "kernel/Atoms.h"
#include "kernel/GearModel.h"
#include "model/LocalSystem.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/geometry/Vector.h"
#include "model/geometry/Node.h"
#include "numerics/Tolerance.h"

#include <cmath>

namespace {
enum Position { kBody = 0, kPoint, kCharge, kEps };
using velto::kinds::kPointType;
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

// ===== MagneticDipole =====

namespace {
enum DipolePosition { kDipoleBody = 0, kDipolePoint, kAxis, kMoment };
saUnits MomentUnits() { return saUnits(1.0, 0, 2, 0, 0, 0, 1, 0); }
}  // namespace

MagneticDipole::MagneticDipole() : PairForce(1, 125) {}

bool MagneticDipole::Verify() {
  if (!Given(kMoment)) return true;
  mvkPassport* m = GetParam(kMoment);
  if (!m || !m->ChangeUnits(MomentUnits())) {
    Report(1100, 98, MomentUnits().GetUnitsText());
    return false;
  }
  return ValueAt(kMoment, &m_);
}

bool MagneticDipole::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  mvkNode* node = GetNode(0);
  if (node == nullptr) {
    node = new mvkNodePoint();
    AdoptInternal(node);
    SetNode(0, node);
  }
  if (mvkPassport* body = GetParam(kDipoleBody); body && node->GetContainer() != body) body->RegisterWorker(node);
  node->SetParameterChecked(0, GetParameterRaw(kDipolePoint), kPointType, false);
  if (!node->Build()) return false;
  if (!Given(kMoment)) {
    Report(5500, 6);
    return false;
  }
  return true;
}

bool MagneticDipole::Fixation() {
  peers_.clear();
  peersModel_ = nullptr;
  auto* axis = dynamic_cast<mvkVector*>(GetParam(kAxis));
  mvkPassport* body = GetParam(kDipoleBody);
  if (!axis || !body) {
    Report(5500, 6);
    return false;
  }
  const vector3 world = axis->gVector3();
  const double len = EuclidNorm(world);
  if (IsGeomZero(len)) {
    Report(5500, 6);
    return false;
  }
  axis_ = MxV(GetRelativeTrans(body, nullptr).rotation, world * (1.0 / len));
  return ForceElement::Fixation();
}

bool MagneticDipole::State(vector3& position, vector3& moment) {
  const ConstraintNode& rec = Node(0);
  matrix R;
  vector3 arm;
  if (!rec.atom || !NodeFrame(0, R, arm)) return false;
  position = rec.atom->PointPosition(rec.local.origin);
  moment = MxV(R, axis_) * m_;
  return true;
}

bool MagneticDipole::compute() {
  if (!IsSwitchedOn()) return true;
  if (peersModel_ != GetModel() || peers_.empty()) {
    peers_.clear();
    peersModel_ = GetModel();
    if (auto* model = dynamic_cast<mvkGearModel*>(peersModel_))
      for (int i = 0; i < model->GetElementCount(); ++i)
        if (auto* d = dynamic_cast<MagneticDipole*>(model->GetElement(i))) peers_.push_back(d);
  }
  vector3 p2, m2;
  if (!State(p2, m2)) return false;
  vector3 F, T;
  for (MagneticDipole* other : peers_) {
    if (other == this || !other->IsEnabled() || !other->IsSwitchedOn()) continue;
    vector3 p1, m1;
    if (!other->State(p1, m1)) continue;
    vector3 r = p2 - p1;
    if (IsGeomZero(r.x)) r.x = 0.0;
    if (IsGeomZero(r.y)) r.y = 0.0;
    if (IsGeomZero(r.z)) r.z = 0.0;
    const double len = EuclidNorm(r);
    if (IsGeomZero(len)) {
      Report(1100, 100, FullNameOf(other));
      GetInfoDesk()->Add(5200, 8);
      return false;
    }
    const double r2 = len * len, r5 = r2 * r2 * len;
    const double mr = VxV(m1, r);
    const vector3 B = (r * (3.0 * mr) - m1 * r2) * (1e-7 / r5);
    // F_j = Σ_i m2_i ∂B_i/∂r_j.
    const double rv[3] = {r.x, r.y, r.z}, mv1[3] = {m1.x, m1.y, m1.z}, mv2[3] = {m2.x, m2.y, m2.z};
    const double bv[3] = {B.x, B.y, B.z};
    double f[3] = {0.0, 0.0, 0.0};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        const double J = 1e-7 * (3.0 * (i == j ? mr : 0.0) + 3.0 * rv[i] * mv1[j] - 2.0 * mv1[i] * rv[j]) / r5 -
                         5.0 * rv[j] * bv[i] / r2;
        f[j] += mv2[i] * J;
      }
    F = F + vector3(f[0], f[1], f[2]);
    T = T + VvV(m2, B);
  }
  matrix R;
  vector3 arm;
  if (NodeFrame(0, R, arm)) PointForce(0) = strength(VxM(F, R), VxM(T, R));
  return true;
}

vector3& MagneticDipole::GetAttachPoint(vector3& out, mvkPassport* body) {
  if (body && body == GetParam(kDipoleBody)) {
    mvkNode* node = GetNode(0);
    out = node ? node->GetWorldOrigin() : vector3();
    return out;
  }
  return ForceElement::GetAttachPoint(out, body);
}
