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

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {
enum Position { kBody = 0, kPoint, kCharge, kEps };
using velto::kinds::kPointType;
constexpr double kPi = 3.14159265358979323846;

saUnits ChargeUnits() { return saUnits(1.0, 0, 0, 1, 0, 0, 1, 0); }
}  // namespace

// ===== The model-wide solution =====

struct FieldForce::Solution {
  KVCModel* model = nullptr;
  std::vector<FieldForce*> members;
  std::vector<Record> records;
  // The member that solved last: the first of them that was on.
  std::size_t first = static_cast<std::size_t>(-1);
};

bool FieldForce::Fixation() {
  solution_.reset();
  return ForceElement::Fixation();
}

void FieldForce::Gather() {
  auto solution = std::make_shared<Solution>();
  solution->model = GetModel();
  if (auto* model = dynamic_cast<mvkGearModel*>(solution->model))
    for (int i = 0; i < model->GetElementCount(); ++i)
      if (auto* e = dynamic_cast<FieldForce*>(model->GetElement(i)); e && typeid(*e) == typeid(*this))
        solution->members.push_back(e);
  // An element the model does not hold (yet) still has its own record.
  if (std::find(solution->members.begin(), solution->members.end(), this) == solution->members.end())
    solution->members.push_back(this);
  solution->records.resize(solution->members.size());
  for (std::size_t i = 0; i < solution->members.size(); ++i) {
    solution->members[i]->solution_ = solution;
    solution->members[i]->index_ = i;
  }
}

bool FieldForce::IsOn() { return IsEnabled() && IsSwitchedOn(); }

bool FieldForce::Solve() {
  Solution& s = *solution_;
  s.first = s.members.size();
  for (std::size_t i = 0; i < s.members.size(); ++i) {
    FieldForce& e = *s.members[i];
    Record& r = s.records[i];
    r.on = e.IsOn() && e.State(r.position, r.vector);
    r.force = r.moment = vector3();
    if (r.on && s.first == s.members.size()) s.first = i;
  }
  for (std::size_t p = s.first; p < s.members.size(); ++p) {
    if (!s.records[p].on) continue;
    for (std::size_t q = p + 1; q < s.members.size(); ++q) {
      if (!s.records[q].on) continue;
      if (!s.members[p]->Pair(*s.members[q], s.records[p], s.records[q])) {
        s.first = static_cast<std::size_t>(-1);
        GetInfoDesk()->Add(5200, 8);
        return false;
      }
    }
  }
  return true;
}

bool FieldForce::OwnPairs(Record& mine) {
  const Solution& s = *solution_;
  if (!State(mine.position, mine.vector)) return false;
  for (std::size_t i = 0; i < s.members.size(); ++i) {
    FieldForce& other = *s.members[i];
    if (i == index_ || !other.IsOn()) continue;
    Record theirs;
    if (!other.State(theirs.position, theirs.vector)) continue;
    const bool done = i < index_ ? other.Pair(*this, theirs, mine) : Pair(other, mine, theirs);
    if (!done) {
      GetInfoDesk()->Add(5200, 8);
      return false;
    }
  }
  return true;
}

bool FieldForce::compute() {
  if (!IsSwitchedOn()) return true;
  if (!solution_ || solution_->model != GetModel()) Gather();
  Solution& s = *solution_;
  Record own;
  const Record* mine = &own;
  if (IsHeld()) {
    // A difference of this element's forces alone (its derivatives by its own motion): its pairs with the
    // others as they are now, the model's solution left as the evaluation made it.
    if (!OwnPairs(own)) return false;
  } else {
    // The model computes its elements in their order: the first of the kind that is on solves the pairs
    // for the state of the evaluation, the others copy their records (an element before it that has come
    // on, or one after it when it has gone off, solves instead).
    const bool leaderOff = s.first >= s.members.size() || !s.members[s.first]->IsOn();
    if ((index_ <= s.first || leaderOff) && !Solve()) return false;
    mine = &s.records[index_];
  }
  matrix R;
  vector3 arm;
  if (NodeFrame(0, R, arm)) PointForce(0) = strength(VxM(mine->force, R), VxM(mine->moment, R));
  return true;
}

// ===== ElectricCharge =====

ElectricCharge::ElectricCharge() : FieldForce(124) {}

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

bool ElectricCharge::State(vector3& position, vector3& vector) {
  const ConstraintNode& own = Node(0);
  if (!own.atom) return false;
  position = own.atom->PointPosition(own.local.origin);
  vector = vector3();
  return true;
}

bool ElectricCharge::Pair(FieldForce& other, Record& mine, Record& theirs) {
  const auto& charge = static_cast<ElectricCharge&>(other);
  const vector3 r = mine.position - theirs.position;  // from the other charge to this one
  const double len = EuclidNorm(r);
  if (IsGeomZero(len)) {
    Report(1100, 99, FullNameOf(&other));
    return false;
  }
  const double f = q_ * charge.q_ / (2.0 * kPi * kEpsilon0 * (eps_ + charge.eps_) * len * len);
  mine.force = mine.force + r * (f / len);
  theirs.force = theirs.force - r * (f / len);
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

MagneticDipole::MagneticDipole() : FieldForce(125) {}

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
  return FieldForce::Fixation();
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

// The field of this dipole (1) at the other (2) with r from 1 to 2: B = 10⁻⁷·(3·r·(m1·r) − m1·r²)/r⁵; the
// other takes F = ∇(m2·B) and τ = m2 × B at its point, this one −F and the torque that keeps the pair's
// angular momentum, −τ − r × F.
bool MagneticDipole::Pair(FieldForce& other, Record& mine, Record& theirs) {
  const vector3& m1 = mine.vector;
  const vector3& m2 = theirs.vector;
  vector3 r = theirs.position - mine.position;
  if (IsGeomZero(r.x)) r.x = 0.0;
  if (IsGeomZero(r.y)) r.y = 0.0;
  if (IsGeomZero(r.z)) r.z = 0.0;
  const double len = EuclidNorm(r);
  if (IsGeomZero(len)) {
    Report(1100, 100, FullNameOf(&other));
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
  const vector3 F(f[0], f[1], f[2]), T = VvV(m2, B);
  theirs.force = theirs.force + F;
  theirs.moment = theirs.moment + T;
  mine.force = mine.force - F;
  mine.moment = mine.moment - T - VvV(r, F);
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
