#include "elements/joints/Actuators.h"

#include "model/KernelLink.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "elements/bodies/Body.h"
#include "model/TypeCodes.h"
#include "model/geometry/GeomPrimitives.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Vector.h"
#include "elements/joints/Motions.h"

#include <functional>

using velto::geometry::ReportDesk;

namespace {

using velto::kinds::kPointType;
using velto::kinds::kVectorType;
using velto::kinds::kNodeType;
using velto::kinds::kMotionType;

trans BodyFrame(mvkPassport* obj) {
  body* b = AsBody(obj);
  return b != nullptr ? *b->GetTrans() : trans();
}

}  // namespace

Actuator::Actuator(int subtype, int parameterCount, int nodeCount)
    : mvkImage(116, subtype, parameterCount + 1, -1, nullptr, false), nodeCount_(nodeCount), nodes_(nodeCount, nullptr) {
  primitives.Add(std::make_unique<mvkGeomText>(20, 10, 1, 0));
}

Actuator::~Actuator() = default;

bool Actuator::IsDefined() {
  if (!velto::kernel_link::IsResearch()) return true;
  for (mvkPassport* u : velto::model::detail::Items(GetUsers())) {
    auto* m = dynamic_cast<motion*>(u);
    if (u->GetType(false) == kMotionType && m != nullptr && m->IsOn()) return true;
  }
  return IsIndirect();
}

void Actuator::UpdatePrimitives() {
  auto* label = primitives.GetCount() > 0 ? dynamic_cast<mvkGeomText*>(primitives.At(0)) : nullptr;
  if (label == nullptr) return;
  label->SetText(GetName());
  label->SetColor(GetColor());
  label->SetPosition(GetPosition());
}

vector3 Actuator::GetPosition() {
  return mvkPassport::IsLiveObject(nodes_[0]) ? nodes_[0]->GetWorldOrigin() : vector3();
}

mvkPassport* Actuator::GetBody(std::int16_t i) const {
  mvkNode* n = nodes_[i == 0 ? 0 : 1];
  return n != nullptr ? n->GetContainer() : nullptr;
}

bool Actuator::CheckBodies(int a, int b) {
  bodyA_ = GetParam(a);
  bodyB_ = GetParam(b);
  if (bodyA_ != nullptr && bodyA_ == bodyB_) {
    ReportDesk(this, 1500, 0);
    return false;
  }
  mvkPassport* bodies[2] = {bodyA_, bodyB_};
  for (int i = 0; i < 2; ++i)
    if (nodes_[i] != nullptr && bodies[i] != nullptr && nodes_[i]->GetContainer() != bodies[i])
      bodies[i]->RegisterWorker(nodes_[i]);
  return true;
}

void Actuator::Adopt(mvkPassport* obj) {
  if (project* p = GetCurrentProject(); p != nullptr) p->Insert(obj);
  mvkPassport::MarkInternal(obj, true);
  mvkPassport::MarkAnonymous(obj, false);
  SetChild(obj, false);
}

vector3 Actuator::InBodyA(const vector3& world) const {
  return VxM(world, BodyFrame(GetBody(0)).rotation);
}

const strength* Actuator::ForceScrew(std::int16_t i, const vector3& d) {
  const trans a = BodyFrame(GetBody(0));
  const trans b = BodyFrame(GetBody(1));
  if (i == 0) {
    const vector3 pA = nodes_[0]->GetLocalOrigin();
    const vector3 pB = TransPoint(iAxA(a, b), nodes_[1]->GetLocalOrigin());
    screw_ = strength(d, VvV(pB - pA, d));
  } else {
    const matrix r = AxA(transpose(b.rotation), a.rotation);
    screw_ = strength(-(r * d), vector3());
  }
  return &screw_;
}

const strength* Actuator::MomentScrew(std::int16_t i, const vector3& d) {
  if (i == 0) {
    screw_ = strength(vector3(), d);
  } else {
    const matrix r = AxA(transpose(BodyFrame(GetBody(1)).rotation), BodyFrame(GetBody(0)).rotation);
    screw_ = strength(vector3(), -(r * d));
  }
  return &screw_;
}

// ---- fixed direction ----------------------------------------------------------------------------------

bool ActuatorForce::Build() {
  if (!CheckBodies(0, 3)) return false;
  if (nodes_[0] == nullptr) {
    auto* first = new mvkNodePVx();
    auto* second = new mvkNodeXY();
    Adopt(first);
    SetChild(second, false);
    nodes_[0] = first;
    nodes_[1] = second;
    if (bodyA_ != nullptr) bodyA_->RegisterWorker(first);
    if (bodyB_ != nullptr) bodyB_->RegisterWorker(second);
    auto* yAxis = new mvkVectorY();
    Adopt(yAxis);
    yAxis->SetParameterChecked(0, first, kNodeType, false);
    if (GetOwner() != nullptr) GetOwner()->RegisterWorker(yAxis);
    second->SetParameterChecked(2, yAxis, kVectorType, false);
    if (project* p = GetCurrentProject(); p != nullptr) p->Insert(second);
    mvkPassport::MarkInternal(second, true);
    mvkPassport::MarkAnonymous(second, false);
  }
  nodes_[0]->SetParameterChecked(0, GetParameterRaw(1), kPointType, false);
  nodes_[0]->SetParameterChecked(1, GetParameterRaw(2), kVectorType, false);
  const bool first = nodes_[0]->Build();
  nodes_[1]->SetParameterChecked(1, GetParameterRaw(2), kVectorType, false);
  nodes_[1]->SetParameterChecked(0, GetParameterRaw(4), kPointType, false);
  const bool second = nodes_[1]->Build();
  return first && second;
}

vector3 ActuatorForce::Direction() const { return nodes_[0]->GetLocalMatrix().GetCol(0); }

const strength* ActuatorForce::compute(std::int16_t i) { return ForceScrew(i, Direction()); }
const strength* ActuatorMoment::compute(std::int16_t i) { return MomentScrew(i, Direction()); }

// ---- fixed in space -----------------------------------------------------------------------------------

namespace {

// Point nodes at the points of positions a and b, hosted by the bodies (made on the first Build).
bool BuildPointNodes(Actuator& act, std::vector<mvkNode*>& nodes, mvkPassport* bodyA, mvkPassport* bodyB, int a,
                     int b, const std::function<void(mvkPassport*)>& adopt) {
  if (nodes[0] == nullptr) {
    for (int i = 0; i < 2; ++i) {
      auto* node = new mvkNodePoint();
      adopt(node);
      nodes[i] = node;
    }
    if (bodyA != nullptr) bodyA->RegisterWorker(nodes[0]);
    if (bodyB != nullptr) bodyB->RegisterWorker(nodes[1]);
  }
  nodes[0]->SetParameterChecked(0, act.GetParameterRaw(a), kPointType, false);
  const bool first = nodes[0]->Build();
  nodes[1]->SetParameterChecked(0, act.GetParameterRaw(b), kPointType, false);
  const bool second = nodes[1]->Build();
  return first && second;
}

}  // namespace

bool ActuatorFreeForce::Build() {
  if (!CheckBodies(0, 3)) return false;
  return BuildPointNodes(*this, nodes_, bodyA_, bodyB_, 1, 4, [this](mvkPassport* o) { Adopt(o); });
}

vector3 ActuatorFreeForce::Direction() const {
  auto* v = dynamic_cast<mvkVector*>(GetParam(2));
  return v != nullptr ? InBodyA(v->gVector3()) : vector3();
}

const strength* ActuatorFreeForce::compute(std::int16_t i) { return ForceScrew(i, Direction()); }
const strength* ActuatorFreeMoment::compute(std::int16_t i) { return MomentScrew(i, Direction()); }

// ---- point to point -----------------------------------------------------------------------------------

bool ActuatorForcePP::Build() {
  if (!CheckBodies(0, 2)) return false;
  const bool nodes = BuildPointNodes(*this, nodes_, bodyA_, bodyB_, 1, 3, [this](mvkPassport* o) { Adopt(o); });
  if (line_ == nullptr) {
    auto* line = new mvkVectorPP();
    Adopt(line);
    if (GetOwner() != nullptr) GetOwner()->RegisterWorker(line);
    line_ = line;
  }
  line_->SetParameterChecked(0, GetParameterRaw(1), kPointType, false);
  line_->SetParameterChecked(1, GetParameterRaw(3), kPointType, false);
  return line_->Build() && nodes;
}

const strength* ActuatorForcePP::compute(std::int16_t i) {
  return ForceScrew(i, line_ != nullptr ? InBodyA(line_->gVector3()) : vector3());
}

mvkPassport* CreateActuator(int, int subtype, int) {
  switch (subtype) {
    case 130: return new ActuatorFreeForce();
    case 131: return new ActuatorForce();
    case 132: return new ActuatorFreeMoment();
    case 133: return new ActuatorMoment();
    case 134: return new ActuatorForcePP();
    default: return nullptr;
  }
}
