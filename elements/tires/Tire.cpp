#include "elements/tires/Tire.h"

#include "elements/tires/TireMakers.h"
#include "desk/InfoDesk.h"
#include "elements/joints/Conditions.h"
#include "elements/joints/RigidJoints.h"
#include "model/FlagString.h"
#include "elements/roads/RoadGeometry.h"
#include "elements/roads/Roads.h"
#include "elements/sensors/SensorList.h"
#include "elements/tires/SoilTireParams.h"
#include "elements/tires/SoilTire.h"
#include "elements/tires/TireModel.h"
#include "elements/tires/TireM1.h"
#include "elements/tires/TireParams.h"
#include "kernel/Atoms.h"
#include "kvcore/kvmath.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/Node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kSmall = 1e-8;
using velto::kinds::kPointType;
using velto::kinds::kVectorType;

double Z8(double x) { return std::fabs(x) < kSmall ? 0.0 : x; }
double Sgn(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

}  // namespace

MvkTire::MvkTire() : PairForce(2, 322) {
  AddSharedOutputs(this);
  new ObjectInfo(this, 203, saUnits(), kvstring("RASlide"));
}

MvkTire::~MvkTire() = default;

mvkRoad* MvkTire::Road() const {
  mvkPassport* p = GetParam(0);
  return dynamic_cast<mvkRoad*>(p ? p->Dereference() : nullptr);
}

bool MvkTire::Refuse(int group, int number) {
  GetInfoDesk()->Add(group, number, FullNameOf(this));
  return false;
}

bool MvkTire::RefuseWith(int group, int number, const kvstring& a2) {
  GetInfoDesk()->Add(group, number, FullNameOf(this), a2);
  return false;
}

bool MvkTire::Verify() {
  mvkPassport* t = GetParam(4);
  mvkPassport* tmpl = t ? t->GetTemplate() : nullptr;
  if (tmpl && tmpl->GetSubtype() != 321) return RefuseWith(1100, 116, "параметры шины"_kv);
  params_ = dynamic_cast<MvkTireT*>(tmpl);
  mvkRoad* road = Road();
  if (!road) return Refuse(2600, 40);
  if (!params_) return false;
  // Model M3 treats the ring as a body of its own: without a ring body the tire runs model M2.
  int number = params_->GetModel();
  if (number == 2 && !Given(5)) number = 1;
  // The tread models load the road through its first part only.
  if (number != 0 && std::max(1, road->GetBodyCount()) > 1) return RefuseWith(2600, 41, FullNameOf(road));
  if (!model_ || model_->GetModelNumber() != number) model_.reset(CreateTireModel(number, this));
  if (!model_) return false;
  return model_->Verify();
}

bool MvkTire::BindPoints() {
  mvkRoad* road = Road();
  if (!road) return false;
  parts_ = std::max(1, road->GetBodyCount());
  const auto count = static_cast<std::int16_t>(parts_ + 2);
  if (GetPointCount() != count) SetPointCount(count);
  // Part i's point: the node of its first segment; a road that no body carries keeps segment 0's node.
  for (int i = 0; i < parts_; ++i) {
    mvkNode* node = nullptr;
    for (int s = 0; s < road->GetGeometryCount() && !node; ++s)
      if (geomRoad* g = road->GetGeometryAt(s); g && g->bodyIndex == i) node = g->node;
    if (!node) node = road->GetNode(0);
    SetNode(static_cast<std::uint16_t>(i), node);
  }
  SetNode(static_cast<std::uint16_t>(parts_), rim_);
  SetNode(static_cast<std::uint16_t>(parts_ + 1), ring_);
  return true;
}

bool MvkTire::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  // The rim node: at the wheel centre, its y axis along the wheel axis, fixed in the wheel body.
  if (!rim_) {
    rim_ = new mvkNodePVy();
    AdoptInternal(rim_);
  }
  if (!ring_) {
    ring_ = new mvkNodePVy();
    AdoptInternal(ring_);
  }
  mvkPassport* wheel = GetParam(1);
  if (wheel && rim_->GetContainer() != wheel) wheel->RegisterWorker(rim_);
  mvkPassport* ringBody = Given(5) ? GetParam(5) : wheel;
  if (ringBody && ring_->GetContainer() != ringBody) ringBody->RegisterWorker(ring_);
  for (mvkNode* n : {rim_, ring_}) {
    n->SetParameterChecked(0, GetParameterRaw(2), kPointType, false);
    n->SetParameterChecked(1, GetParameterRaw(3), kVectorType, false);
    if (!n->Build()) return false;
  }
  if (!BindPoints()) return false;
  if (project* p = GetCurrentProject()) {
    saList<mvkPassport> children = GetChildren();
    std::vector<mvkPassport*> infos;
    for (ListNode* n = children.GetHeadNode(); n; n = n->next)
      if (auto* c = static_cast<mvkPassport*>(n->item); dynamic_cast<ObjectInfo*>(c) && !c->IsInProject())
        infos.push_back(c);
    for (auto it = infos.rbegin(); it != infos.rend(); ++it) p->InsertAfter(this, *it);
  }
  ResetOutputs();
  return model_->Build();
}

bool MvkTire::Fixation() {
  mvkRoad* road = Road();
  if (!road || !params_) return false;
  if (!BindPoints()) return false;
  // Every road part needs a carrying body to take the reaction; a segment that no body carries is refused.
  bool carried = road->GetBodyCount() >= 1;
  for (int s = 0; s < road->GetGeometryCount() && carried; ++s)
    if (geomRoad* g = road->GetGeometryAt(s); !g || g->bodyIndex < 0 || !g->node || !road->GetBodyAt(g->bodyIndex))
      carried = false;
  if (!carried) {
    GetInfoDesk()->Add(3500, 3, FullNameOf(road), FullNameOf(this));
    return false;
  }
  set_ = params_->GetSet();
  pieceRel_.assign(static_cast<std::size_t>(road->GetGeometryCount()), trans());
  placements_.assign(pieceRel_.size(), trans());
  for (int s = 0; s < road->GetGeometryCount(); ++s) {
    geomRoad* g = road->GetGeometryAt(s);
    pieceRel_[static_cast<std::size_t>(s)] =
        iAxA(GetNode(static_cast<std::uint16_t>(g->bodyIndex))->GetWorldTrans(), g->node->GetWorldTrans());
  }
  road->RefreshGeometries();
  if (!model_ || !model_->Fixation()) return false;
  ResetOutputs();
  if (!PairForce::Fixation()) return false;
  return MakeWeld();
}

bool MvkTire::MakeWeld() {
  RemoveWeld();
  mvkPassport* wheel = GetParam(1);
  mvkPassport* ring = Given(5) ? GetParam(5) : wheel;
  project* p = GetCurrentProject();
  if (!p || !wheel || !ring || ring == wheel) return true;
  // Model M3 moves the ring body itself.
  if (model_ && model_->GetModelNumber() == 2) return true;
  auto adopt = [&](mvkPassport* obj) {
    p->Insert(obj);
    mvkPassport::MarkAnonymous(obj, true);
    SetChild(obj, false);
  };
  auto* list = new mvkList(2);
  adopt(list);
  weldList_ = list;
  list->SetParameter(0, wheel, true);
  list->SetParameter(1, ring, true);
  auto* joint = new RigidJoint();
  adopt(joint);
  weldJoint_ = joint;
  joint->SetParameter(0, list, true);
  if (!joint->Build()) {
    RemoveWeld();
    return false;
  }
  joint->Fixation();
  return true;
}

void MvkTire::RemoveWeld() {
  project* p = GetCurrentProject();
  if (weldJoint_ && p) p->Remove(weldJoint_);
  if (weldList_ && p) p->Remove(weldList_);
  weldJoint_ = weldList_ = nullptr;
}

void MvkTire::ResetOutputs() {
  delta = gamma = SxVW = 0.0;
  load = strength();
  deltaValid = gammaValid = SxVWValid = false;
}

void MvkTire::Reset() {
  RemoveWeld();
  ResetOutputs();
  if (model_) model_->Reset();
  PairForce::Reset();
}

void MvkTire::ClearForces() {
  for (int i = 0; i < GetPointCount(); ++i) PointForce(i) = strength();
  ResetOutputs();
  if (model_) model_->OnNoContact();
}

void MvkTire::KeepState() {
  if (model_) model_->KeepState();
}
void MvkTire::ClearKeptState() {
  if (model_) model_->ClearKeptState();
}
void MvkTire::ClearState() {
  if (model_) model_->ClearState();
}

bool MvkTire::compute() {
  if (!model_) {
    ClearForces();
    return true;
  }
  model_->ResetOutputs();
  return model_->Compute();
}

bool MvkTire::IsDefined() {
  if (!mvkPassport::IsDefined()) return false;
  if (GetQueriedQuantity() == 203) return RASlideValid;
  return OutputDefined(GetQueriedQuantity());
}

bool MvkTire::GetInfoValue(int code, double* out) {
  if (code == 203) {
    *out = RASlide;
    return true;
  }
  if (!OutputValue(code, out)) *out = 0.0;
  return true;
}

// ===== kinematics =====

double MvkTire::CalcRollingRadius(double rl) {
  rollingRadius = std::fabs(rl) < kSmall ? 0.0 : 3.0 / (1.0 / rl + 2.0 / offsetRadius);
  return rollingRadius;
}

double MvkTire::CalcRadiusAtOffset(double y) {
  const MvkTireGeomT* g = params_ ? params_->geometry : nullptr;
  if (!g) return offsetRadius = 0.0;
  const double R = g->outerRadius, rp = g->profileRadius;
  // Beyond the crown's half width the radius of its edge.
  const double yy = std::min(std::fabs(y), rp);
  offsetRadius = std::fabs(y) < kSmall ? R : std::sqrt(rp * rp - yy * yy) - rp + R;
  return offsetRadius;
}

double MvkTire::CalcLongitudinalSlip(double v, double omega) {
  const double w = rollingRadius * omega;
  SxVWValid = true;
  if (-1e-4 < v && v < 1e-4 && -1e-4 < w && w < 1e-4) return SxVW = 0.0;
  const double sv = Sgn(v), sw = Sgn(w);
  if (sv == sw) return SxVW = (v - w) / (std::fabs(v) + std::fabs(w));
  return SxVW = (sv == 1.0 || (sv == 0.0 && sw == -1.0)) ? 1.0 : -1.0;
}

double MvkTire::CalcSlipAngle(const vector3& v) {
  deltaValid = true;
  if (std::fabs(v.x) < kSmall) {
    if (std::fabs(v.y) < kSmall) {
      deltaValid = false;
      return delta = 0.0;
    }
    return delta = v.y > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
  }
  return delta = Z8(std::atan(v.y / v.x));
}

// ===== the run's frames =====

bool MvkTire::PointFrame(int i, trans& out) const {
  const ConstraintNode& n = Node(i);
  if (!n.atom) return false;
  out.origin = n.atom->PointPosition(n.local.origin);
  out.rotation = n.atom->GetRotation() * n.local.rotation;
  return true;
}

void MvkTire::RelativeTo(int part, const vector3& centre, vector3& v, vector3& w) const {
  const ConstraintNode& a = Node(part);
  const ConstraintNode& b = Node(parts_);
  const vector3 v1 = b.atom->PointVelocity(b.local.origin);
  const vector3& w0 = a.atom->GetOmega();
  v = v1 - a.atom->GetVelocity() - VvV(w0, centre - a.atom->GetOrigin());
  w = b.atom->GetOmega() - w0;
}

bool MvkTire::UpdatePlacements() {
  mvkRoad* road = Road();
  // The pieces where the run has them: each from the frame of its part's node.
  for (int s = 0; s < road->GetGeometryCount(); ++s) {
    geomRoad* g = road->GetGeometryAt(s);
    trans part;
    if (!PointFrame(g->bodyIndex, part)) return false;
    placements_[static_cast<std::size_t>(s)] = AxA(part, pieceRel_[static_cast<std::size_t>(s)]);
  }
  return true;
}

// ===== makers =====

namespace velto::tires {
namespace {
using velto::model::ClassMakerEntry;
using velto::model::MakeDefault;
const std::vector<ClassMakerEntry>& Entries() {
  static const std::vector<ClassMakerEntry> entries = {
      {"MvkTireT", &MakeDefault<MvkTireT>},
      {"mvkSoilTireT", &MakeDefault<mvkSoilTireT>},
      {"MvkTire", &MakeDefault<MvkTire>},
      {"mvkSoilTire", &MakeDefault<mvkSoilTire>},
  };
  return entries;
}
// The wheel conditions' contact search: that of the tire's model from the rim node's placement.
int SearchWheelContact(mvkPassport* obj, velto::joints::WheelContact& c) {
  auto* t = dynamic_cast<MvkTire*>(obj);
  if (!t) return -1;
  c.wheel = t->GetParam(1);
  Tire_M* model = t->GetModel();
  if (!model || !t->RimNode()) return 0;
  return model->FindWheelContact(t->RimNode()->GetWorldTrans(), c.found, c.object, c.point, c.normal, c.heading) ? 1
                                                                                                             : 0;
}
}  // namespace
const std::vector<std::string>& TireMakerClasses() {
  static const std::vector<std::string> names = velto::model::ClassMakerNames(Entries());
  return names;
}
void InstallTireMakers() {
  velto::model::SetClassMakers(Entries());
  velto::joints::SetWheelContactSearch(&SearchWheelContact);
}
}  // namespace velto::tires
