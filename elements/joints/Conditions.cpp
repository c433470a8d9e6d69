#include "elements/joints/Conditions.h"

#include "expressions/Expression.h"
#include "expressions/TreeExpr.h"
#include "kernel/ForceElement.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Variables.h"
#include "elements/bodies/Body.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "elements/joints/Joint.h"
#include "elements/joints/RigidJoints.h"
#include "elements/sensors/CoordinateSensors.h"
#include "desk/InfoDesk.h"
#include "kvcore/kvmath.h"
#include "model/LocalSystem.h"

#include <string>
#include <utility>
#include <vector>

using velto::geometry::CheckUnits;
using velto::geometry::ReportDesk;

namespace {

constexpr int kConditionGroup = 1900;
constexpr int kConditionTypePosition = 1;
constexpr int kConstantValueType = 7;
using velto::kinds::kPointType;
using velto::kinds::kVectorType;
using velto::kinds::kNodeType;

velto::joints::WheelContactSearch gWheelContactSearch = nullptr;

// The present value of a scalar parameter (a number, an expression, a variable).
bool ScalarValue(mvkPassport* p, double& out) {
  out = 0.0;
  auto* v = dynamic_cast<mvkBaseVariable*>(p);
  if (!v) return false;
  if (v->GetCachedValue(&out)) return true;
  return v->calc_value(&out);
}

// An object the condition made for itself: internal, nameless, its child, in the project.
void AdoptOwn(mvkPassport* owner, mvkPassport* obj) {
  mvkPassport::MarkInternal(obj, true);
  if (project* p = GetCurrentProject()) p->Insert(obj);
  mvkPassport::MarkAnonymous(obj, false);
  owner->SetChild(obj, false);
}

// The target's source: the value object unless it is a constant number.
mvkPassport* TargetSource(mvkPassport* value) {
  return value && value->GetType(false) != kConstantValueType ? value : nullptr;
}

}  // namespace

// ---- measured variable -------------------------------------------------------------------------------

mvkSensorCondition::mvkSensorCondition() : mvkCondition(255, 3) {}

mvkBaseVariable* mvkSensorCondition::Variable() {
  mvkPassport* p = GetParam(0);
  // A formula that is nothing but the name of a variable stands for that variable.
  if (auto* e = dynamic_cast<mvkExpression*>(p)) {
    const mvkTreeExpr* t = e->GetTree();
    if (t && t->operation == kOpRef && t->childCount == 0) p = e->GetListObject(t->index);
  }
  return dynamic_cast<mvkBaseVariable*>(p);
}

bool mvkSensorCondition::IsDefined() {
  mvkPassport* v = Variable();
  return v && v->IsDefined();
}

int mvkSensorCondition::GetDependLevel(bool resolve) {
  if (resolve) return 3;
  mvkPassport* v = Variable();
  return v ? v->GetDependLevel(false) : 3;
}

bool mvkSensorCondition::Verify() {
  mvkBaseVariable* v = Variable();
  if (!v || !GetParam(1)) return true;
  if (!v->IsDirectSensor()) {
    ReportDesk(this, kConditionGroup, 0);
    return false;
  }
  if (const saUnits* u = v->GetUnits(); u && !GetParam(1)->ChangeUnits(*u)) {
    ReportDesk(this, kConditionGroup, 1);
    return false;
  }
  const int level = v->GetDependLevel(false);
  if (level != 2 && level != 3) {
    ReportDesk(this, kConditionGroup, 0);
    return false;
  }
  level_ = level;
  InitTarget();
  return true;
}

void mvkSensorCondition::InitTarget() {
  double x = 0.0;
  ScalarValue(GetParam(1), x);
  targetValue_ = x;
  SetTarget(x, 1, TargetSource(GetParam(1)));
}

bool mvkSensorCondition::Fixation() {
  mvkBaseVariable* v = Variable();
  if (!v || !GetParam(1)) {
    ReportDesk(this, 5500, 6);
    return false;
  }
  if (!v->IsDirectSensor()) {
    ReportDesk(this, kConditionGroup, 0);
    return false;
  }
  variable_ = v;
  level_ = v->GetDependLevel(false);
  if (!ScalarValue(GetParam(1), targetValue_)) return false;
  mvkCondition::Fixation();
  Allocate(v->GetNodeCount(), 1);
  const bool positions = level_ == 2;
  kvcFlags = (IsOn() ? KVC_ENABLED : 0) | KVC_REACTIONS | (positions ? KVC_POSITION_ROWS : KVC_VELOCITY_ROWS);
  RowFlags(0) = ROW_ACTIVE | ROW_CLASS_A | (positions ? ROW_REPORT_POS : ROW_REPORT_VEL);
  return true;
}

bool mvkSensorCondition::GetValue(int, double& out) {
  mvkBaseVariable* v = Variable();
  if (!v || !v->IsDefined()) {
    out = targetValue_;
    return true;
  }
  return v->GetCachedValue(&out);
}

bool mvkSensorCondition::GetValueByAtom(int, double& out) {
  out = 0.0;
  mvkBaseVariable* v = variable_ ? variable_ : Variable();
  return v && v->valueAtom(&out);
}

saUnits* mvkSensorCondition::GetValueUnits(int) {
  mvkBaseVariable* v = Variable();
  return v ? const_cast<saUnits*>(v->GetUnits()) : nullptr;
}

trans& mvkSensorCondition::GetAttachTrans(trans& out, int index) {
  out = trans();
  if (auto* v = MeasuringSensor(variable_)) v->GetNode(out, index);
  return out;
}

void mvkSensorCondition::UpdateGeometry() {
  if (!variable_) return;
  trans t;
  for (int i = 0; i < variable_->GetNodeCount() && i < NodeCount(); ++i)
    SetNode(i, GetBody(static_cast<std::int16_t>(i)), GetAttachTrans(t, i));
}

bool mvkSensorCondition::HasValueAtLevel(int level) {
  return (level == 0 && level_ == 2) || (level == 1 && level_ == 3);
}

bool mvkSensorCondition::calcJacobianVirtual() { return variable_ && variable_->FillJacobianRow(static_cast<KVCBase*>(this), 0, 0); }

bool mvkSensorCondition::calcErrPosVirtual() {
  posErrors.v[0] = 0.0;
  if ((kvcFlags & KVC_POSITION_ROWS) == 0) return true;
  double x = 0.0;
  if (!variable_ || !variable_->valueAtom(&x)) return false;
  posErrors.v[0] = x - targetValue_;
  return true;
}

bool mvkSensorCondition::calcErrVelVirtual() {
  velErrors.v[0] = 0.0;
  if ((kvcFlags & KVC_POSITION_ROWS) != 0) {
    // A row of a run: the rate of the held value.
    if (IsHeldInRun() && !(variable_ && variable_->dValueAtom(&velErrors.v[0]))) return false;
    return true;
  }
  if ((kvcFlags & KVC_VELOCITY_ROWS) == 0) return true;
  double x = 0.0;
  if (!variable_ || !variable_->valueAtom(&x)) return false;
  velErrors.v[0] = x - targetValue_;
  return true;
}

bool mvkSensorCondition::calcAccTermsVirtual() {
  ownAccTerms.v[0] = 0.0;
  if (!IsHeldInRun()) return true;
  return variable_ && variable_->sensorAccH(static_cast<KVCBase*>(this), 0, 0, &ownAccTerms.v[0]);
}

std::int16_t mvkSensorCondition::GetBodyCount() {
  mvkBaseVariable* v = variable_ ? variable_ : Variable();
  return static_cast<std::int16_t>(v ? v->GetNodeCount() : 0);
}

mvkPassport* mvkSensorCondition::GetBody(std::int16_t index) {
  auto* v = MeasuringSensor(variable_ ? variable_ : Variable());
  if (!v || index < 0 || index >= v->GetNodeCount()) return nullptr;
  // A node on no body is measured on the ground.
  mvkPassport* body = v->GetNodeBody(index);
  project* p = GetCurrentProject();
  return body ? body : (p ? p->GetGround() : nullptr);
}

// ---- relative velocities -----------------------------------------------------------------------------

mvkConditionVelocity::mvkConditionVelocity(int subtype, std::int16_t count, const saUnits& units, int valuePosition,
                                           int unitsNumber)
    : mvkCondition(subtype, count), units_(units), valuePosition_(valuePosition), unitsNumber_(unitsNumber) {
  Allocate(2, 3);
}

mvkConditionVelocity::~mvkConditionVelocity() = default;

void mvkConditionVelocity::SetVariable(int i, std::unique_ptr<mvkAngleAxis> v) { variables_[i] = std::move(v); }

mvkPassport* mvkConditionVelocity::GetBody(std::int16_t index) {
  return index == 0 ? bodyA_ : (index == 1 ? bodyB_ : nullptr);
}

bool mvkConditionVelocity::Build() {
  bodyA_ = GetParam(0);
  bodyB_ = GetParam(2);
  if (bodyA_ && bodyA_ == bodyB_) {
    ReportDesk(this, kConditionGroup, 8);
    return false;
  }
  if (!nodeB_) {
    nodeB_ = new mvkNodePVx();
    AdoptOwn(this, nodeB_);
    nodeA_ = new mvkNodeRef();
    AdoptOwn(this, nodeA_);
    nodeA_->SetParameterChecked(0, nodeB_, kNodeType, false);
    MakeOwnObjects();
  }
  if (bodyB_) bodyB_->RegisterWorker(nodeB_);
  if (bodyA_) bodyA_->RegisterWorker(nodeA_);
  PrepareNodeOnB();
  if (!nodeB_->Build() || !nodeA_->Build()) return false;
  for (int i = 0; i < 3; ++i) variables_[i]->SetBodies(bodyA_, nodeA_, bodyB_, nodeB_, i);
  return Verify();
}

bool mvkConditionVelocity::Verify() {
  if (GetParameterRaw(valuePosition_) && !CheckUnits(this, valuePosition_, units_, unitsNumber_)) return false;
  if (GetParameterRaw(valuePosition_)) InitTarget();
  return true;
}

void mvkConditionVelocity::InitTarget() {
  mvkPassport* value = GetParam(valuePosition_);
  double x = 0.0;
  ScalarValue(value, x);
  targetValue_ = x;
  SetTarget(x, 1, TargetSource(value));
}

bool mvkConditionVelocity::Fixation() {
  if (!ScalarValue(GetParam(valuePosition_), targetValue_)) {
    ReportDesk(this, 5500, 6);
    return false;
  }
  kvcFlags = KVC_REACTIONS | KVC_VELOCITY_ROWS;
  for (int r = 0; r < 3; ++r) RowFlags(r) = ROW_ACTIVE | ROW_CLASS_A | ROW_REPORT_VEL;
  mvkCondition::Fixation();
  if (IsOn()) kvcFlags |= KVC_ENABLED;
  return true;
}

bool mvkConditionVelocity::GetValueByAtom(int, double& out) {
  out = 0.0;
  return variables_[0]->dValueAtom(&out);
}

bool mvkConditionVelocity::GetValue(int i, double& out) {
  if (IsOn()) {
    out = targetValue_;
    return true;
  }
  return GetValueByAtom(i, out);
}

trans& mvkConditionVelocity::GetAttachTrans(trans& out, int) {
  out = nodeB_ ? nodeB_->GetWorldTrans() : trans();
  return out;
}

void mvkConditionVelocity::UpdateGeometry() {
  if (!nodeB_) return;
  const trans t = nodeB_->GetWorldTrans();
  SetNode(0, bodyA_, t);
  SetNode(1, bodyB_, t);
}

bool mvkConditionVelocity::calcJacobianVirtual() {
  for (int i = 0; i < 3; ++i)
    if (!variables_[i]->FillJacobianRow(static_cast<KVCBase*>(this), i, 0)) return false;
  return true;
}

bool mvkConditionVelocity::calcErrPosVirtual() {
  for (int i = 0; i < 3; ++i) posErrors.v[i] = 0.0;
  return true;
}

bool mvkConditionVelocity::calcErrVelVirtual() {
  for (int i = 0; i < 3; ++i) {
    double d = 0.0;
    if (!variables_[i]->dValueAtom(&d)) return false;
    velErrors.v[i] = i == 0 ? d - targetValue_ : d;
  }
  return true;
}

mvkConditionTransV::mvkConditionTransV()
    : mvkConditionVelocity(258, 6, saUnits(1.0, 0, 1, -1, 0, 0, 0, 0), 4, 14) {
  for (int i = 0; i < 3; ++i) SetVariable(i, std::make_unique<mvkBodyNodeDisplacement>(this, kvstring(), false));
  for (int i = 0; i < 3; ++i) Own(i)->AddFlags(1);
}

void mvkConditionTransV::PrepareNodeOnB() {
  nodeB_->SetParameterChecked(0, GetParameterRaw(3), kPointType, false);
  nodeB_->SetParameterChecked(1, GetParameterRaw(1), kVectorType, false);
}

mvkConditionRotV::mvkConditionRotV() : mvkConditionVelocity(259, 5, saUnits(1.0, 0, 0, -1, 1, 0, 0, 0), 3, 15) {
  for (int i = 0; i < 3; ++i) SetVariable(i, std::make_unique<mvkSensorREP>(this, kvstring(), false));
  for (int i = 0; i < 3; ++i) Own(i)->AddFlags(1);
}

void mvkConditionRotV::MakeOwnObjects() {
  centre_ = new mvkPointConst();
  AdoptOwn(this, centre_);
  nodeB_->SetParameter(0, centre_, false);
}

void mvkConditionRotV::PrepareNodeOnB() { nodeB_->SetParameterChecked(1, GetParameterRaw(1), kVectorType, false); }

bool mvkConditionRotV::Fixation() {
  if (body* b = AsBody(bodyB_); b && centre_) {
    const MIC mic = b->GetMIC(false);
    centre_->SetCoordinates(TransPoint(*b->GetTrans(), mic.centre));
    nodeB_->UpdatePosition();
    nodeA_->UpdatePosition();
  }
  return mvkConditionVelocity::Fixation();
}

// ---- fixations ---------------------------------------------------------------------------------------

mvkConditionBody::mvkConditionBody() : mvkConditionBody(257) {}

mvkConditionBody::mvkConditionBody(int subtype) : mvkCondition(subtype, 3) {}

mvkConditionBody::~mvkConditionBody() {
  if (rigid_ && mvkPassport::IsLiveObject(rigid_)) UndoRigidConstraint();
}

void mvkConditionBody::TakeMode() {
  auto* flag = dynamic_cast<mvkFLAG*>(GetParam(kConditionTypePosition));
  mode_ = flag ? flag->GetValue() : kPositionVelocity;
}

bool mvkConditionBody::Verify() {
  TakeMode();
  // The ground alone is held already: the fixation holds nothing more, and a search under it takes the
  // whole free model.
  const std::vector<mvkPassport*> bodies = ListElements(GetParam(0));
  const project* p = GetCurrentProject();
  const bool groundAlone = bodies.size() == 1 && p && bodies[0] && bodies[0] == p->GetGround();
  if (bodies.size() < 2 && !groundAlone) {
    ReportDesk(this, kConditionGroup, 2);
    return false;
  }
  return true;
}

bool mvkConditionBody::HasRigidAtLevel(int level) {
  switch (mode_) {
    case kPosition:
      return level == 0;
    case kVelocity:
      return level == 1;
    default:
      return level == 0 || level == 1;
  }
}

std::vector<mvkPassport*> mvkConditionBody::Bodies() { return ListElements(GetParam(0)); }

std::int16_t mvkConditionBody::GetBodyCount() { return static_cast<std::int16_t>(Bodies().size()); }

mvkPassport* mvkConditionBody::GetBody(std::int16_t index) {
  const std::vector<mvkPassport*> bodies = Bodies();
  return index >= 0 && index < static_cast<int>(bodies.size()) ? bodies[index] : nullptr;
}

bool mvkConditionBody::DoRigidConstraint() {
  if (rigid_) return true;
  if (Bodies().size() < 2) return true;  // the ground alone
  auto* list = new mvkList(2);
  mvkPassport::MarkAnonymous(list, false);
  rigid_ = new RigidJoint();
  mvkPassport::MarkAnonymous(rigid_, false);
  rigid_->SetParameter(0, list, true);
  if (project* p = GetCurrentProject()) p->MarkModelForRebuild();
  for (mvkPassport* b : Bodies()) list->SetParameter(static_cast<std::int16_t>(list->GetParameterCount()), b, false);
  if (!rigid_->Build()) {
    UndoRigidConstraint();
    return false;
  }
  rigid_->Fixation();
  SetInstalledJoint(rigid_);
  return true;
}

bool mvkConditionBody::UndoRigidConstraint() {
  if (!rigid_) return true;
  RigidJoint* j = rigid_;
  rigid_ = nullptr;
  SetInstalledJoint(nullptr);
  mvkPassport* list = j->GetParameterRaw(0);
  for (int i = 0; i < j->GetBodyCount(); ++i) RemoveOwnedObject(j->GetNodeObject(i));
  delete j;
  delete list;
  if (project* p = GetCurrentProject()) p->MarkModelForRebuild();
  return true;
}

mvkConditionJoint::mvkConditionJoint() : mvkConditionBody(256) {}

bool mvkConditionJoint::IsDefined() { return dynamic_cast<joint*>(GetParam(0)) != nullptr; }

bool mvkConditionJoint::Verify() {
  TakeMode();
  return true;
}

std::vector<mvkPassport*> mvkConditionJoint::Bodies() {
  std::vector<mvkPassport*> out;
  auto* j = dynamic_cast<constraint*>(GetParam(0));
  if (!j) return out;
  for (std::int16_t i = 0; i < j->GetBodyCount(); ++i)
    if (mvkPassport* b = j->GetBody(i)) out.push_back(b);
  return out;
}

// ---- wheel without slip ------------------------------------------------------------------------------

mvkConditionWheelNoSlip::mvkConditionWheelNoSlip() : mvkCondition(260, 2) {
  Allocate(2, 1);
  slide_ = std::make_unique<mvkBodyNodeDisplacement>(this, kvstring(), false);
  slide_->AddFlags(1);
}

mvkConditionWheelNoSlip::~mvkConditionWheelNoSlip() = default;

mvkPassport* mvkConditionWheelNoSlip::Tire() { return GetParam(0); }

bool mvkConditionWheelNoSlip::Build() {
  mvkPassport* tire = Tire();
  const int subtype = tire ? tire->GetSubtype() : 0;
  if (!tire || tire->GetType(false) != 114 || (subtype != 322 && subtype != 129 && subtype != 201)) {
    ReportDesk(this, kConditionGroup, 4);
    return false;
  }
  if (!roadNode_) {
    for (mvkNode** n : {&roadNode_, &wheelNode_}) {
      auto* node = new mvkNodeConst(false, false);
      mvkPassport::MarkInternal(node, true);
      mvkPassport::MarkAnonymous(node, false);
      if (project* p = GetCurrentProject()) p->Add(node);
      node->Build();
      *n = node;
    }
  }
  return Verify();
}

bool mvkConditionWheelNoSlip::FindContact() {
  found_ = false;
  velto::joints::WheelContact c;
  const int answer = gWheelContactSearch ? gWheelContactSearch(Tire(), c) : -1;
  // Only a tire answers the contact search; other objects have no contact to look for.
  if (answer < 0) return true;
  if (auto* tire = dynamic_cast<KVCBase*>(Tire()); tire && !tire->IsEnabled()) return false;
  if (answer == 0) return false;
  wheel_ = c.wheel;
  found_ = c.found && c.object && c.wheel;
  if (!found_) return true;
  contact_ = c.object;
  point_ = c.point;
  normal_ = c.normal;
  heading_ = c.heading;
  return true;
}

void mvkConditionWheelNoSlip::PlaceAtContact() {
  trans C;
  C.origin = point_;
  // z along the road's normal, x along the wheel's rolling direction: the row is the slide along x.
  C.rotation = Lambda(4, normal_, heading_);
  for (auto [node, owner] : {std::pair{roadNode_, contact_}, std::pair{wheelNode_, wheel_}}) {
    auto* n = dynamic_cast<mvkNodeConst*>(node);
    if (!n || !owner) continue;
    n->SetOwner(owner);
    owner->RegisterWorker(n);
    n->UpdateBodyFlag();
    n->SetConstPlacement(iAxA(GetRelativeTrans(nullptr, owner), C));
    n->UpdatePosition();
  }
  slide_->SetBodies(contact_, roadNode_, wheel_, wheelNode_, 0);
  SetNode(0, contact_, C);
  SetNode(1, wheel_, C);
}

bool mvkConditionWheelNoSlip::Verify() {
  project* p = GetCurrentProject();
  auto* tire = dynamic_cast<KVCBase*>(Tire());
  if (!p || !p->IsFixed() || !IsOn() || (tire && !tire->IsEnabled())) return true;
  if (!FindContact()) {
    kvstring names[2];
    GetFullName(names[0]);
    if (Tire()) Tire()->GetFullName(names[1]);
    GetInfoDesk()->AddMessage(kConditionGroup, 5, InfoDesk::kText, &names[0], InfoDesk::kText, &names[1]);
    return false;
  }
  if (!found_) {
    SwitchOff();
    return true;
  }
  SwitchOn();
  PlaceAtContact();
  return true;
}

bool mvkConditionWheelNoSlip::HasValueAtLevel(int level) {
  if (level != 1 || (kvcFlags & KVC_ENABLED) == 0) return false;
  project* p = GetCurrentProject();
  if (p && p->IsFixed() && IsOn() && !Verify()) {
    SwitchOff();
    return false;
  }
  return (kvcFlags & KVC_ENABLED) != 0 && (!p || !p->IsFixed() || found_);
}

bool mvkConditionWheelNoSlip::Fixation() {
  kvcFlags = KVC_REACTIONS | KVC_VELOCITY_ROWS;
  RowFlags(0) = ROW_ACTIVE | ROW_CLASS_A | ROW_REPORT_VEL;
  mvkCondition::Fixation();
  if (IsOn()) kvcFlags |= KVC_ENABLED;
  return true;
}

bool mvkConditionWheelNoSlip::IsDefined() {
  project* p = GetCurrentProject();
  if (!p || !p->IsFixed()) return true;
  return FindContact() && found_;
}

bool mvkConditionWheelNoSlip::IsVariable() {
  project* p = GetCurrentProject();
  manager* m = p ? p->GetManager() : nullptr;
  if (m && m->IsJournalView()) return false;
  auto* tire = dynamic_cast<KVCBase*>(Tire());
  return !(tire && !tire->IsEnabled());
}

trans& mvkConditionWheelNoSlip::GetAttachTrans(trans& out, int) {
  out = roadNode_ ? roadNode_->GetWorldTrans() : trans();
  return out;
}

void mvkConditionWheelNoSlip::UpdateGeometry() {
  if (!roadNode_ || !contact_) return;
  const trans t = roadNode_->GetWorldTrans();
  SetNode(0, contact_, t);
  SetNode(1, wheel_, t);
}

bool mvkConditionWheelNoSlip::calcJacobianVirtual() { return slide_->FillJacobianRow(static_cast<KVCBase*>(this), 0, 0); }

bool mvkConditionWheelNoSlip::calcErrVelVirtual() {
  double d = 0.0;
  if (!slide_->dValueAtom(&d)) return false;
  velErrors.v[0] = d;
  return true;
}

namespace velto::joints {
void SetWheelContactSearch(WheelContactSearch search) { gWheelContactSearch = search; }
}  // namespace velto::joints

// ---- the makers --------------------------------------------------------------------------------------

namespace velto::joints {

namespace {

const std::vector<velto::model::ClassMakerEntry>& Entries() {
  using velto::model::MakeDefault;
  static const std::vector<velto::model::ClassMakerEntry> entries = {
      {"mvkSensorCondition", &MakeDefault<mvkSensorCondition>},
      {"mvkConditionJoint", &MakeDefault<mvkConditionJoint>},
      {"mvkConditionBody", &MakeDefault<mvkConditionBody>},
      {"mvkConditionTransV", &MakeDefault<mvkConditionTransV>},
      {"mvkConditionRotV", &MakeDefault<mvkConditionRotV>},
      {"mvkConditionWheelNoSlip", &MakeDefault<mvkConditionWheelNoSlip>},
      {"CPT_Element1", &MakeDefault<CPT_Element1>},
  };
  return entries;
}

}  // namespace

void InstallConditionMakers() { velto::model::SetClassMakers(Entries()); }

const std::vector<std::string>& ConditionMakerClasses() {
  static const std::vector<std::string> names = velto::model::ClassMakerNames(Entries());
  return names;
}

}  // namespace velto::joints
