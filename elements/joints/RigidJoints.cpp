#include "elements/joints/RigidJoints.h"

#include "model/ProjectLeast.h"
#include "elements/bodies/Body.h"
#include "model/FlagString.h"
#include "model/TypeCodes.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"

#include <algorithm>
#include <limits>

using velto::geometry::ReportDesk;

namespace {

using velto::kinds::kBodyType;

void CollectElements(mvkPassport* list, std::vector<mvkPassport*>& out, std::vector<mvkPassport*>& open) {
  if (list == nullptr || std::find(open.begin(), open.end(), list) != open.end()) return;
  open.push_back(list);
  for (int i = 0; i < list->GetParameterCount(); ++i) {
    mvkPassport* e = list->GetParam(static_cast<std::int16_t>(i));
    if (e == nullptr) continue;
    if (dynamic_cast<mvkList*>(e) != nullptr) {
      CollectElements(e, out, open);
    } else {
      out.push_back(e);
    }
  }
}

// A node of the joint on the body's internal node, hosted by the body and inserted into the project.
mvkNode* MakeBodyNode(mvkPassport* owner, mvkPassport* bodyObj) {
  auto* node = new mvkNodeRef();
  mvkPassport::MarkAnonymous(node, true);
  mvkPassport::MarkInternal(node, true);
  owner->SetChild(node, false);
  if (body* b = AsBody(bodyObj); b != nullptr) node->SetParameter(0, b->GetInternalNode(), false);
  if (bodyObj != nullptr) bodyObj->RegisterWorker(node);
  if (project* p = GetCurrentProject(); p != nullptr) p->Insert(node);
  return node;
}

void RemoveNode(mvkNode* node) {
  if (node == nullptr) return;
  if (project* p = GetCurrentProject(); p != nullptr && node->IsInProject()) {
    p->Remove(node);
  } else {
    delete node;
  }
}

}  // namespace

std::vector<mvkPassport*> ListElements(mvkPassport* list) {
  std::vector<mvkPassport*> out, open;
  if (dynamic_cast<mvkList*>(list) != nullptr) CollectElements(list, out, open);
  return out;
}

// ---- rigid ------------------------------------------------------------------------------------------------

RigidJoint::RigidJoint() : joint(0, kRigidJointSubtype, 0) {}

void RigidJoint::SetupState() {
  joint::SetupState();
  SetActiveState(true);
}

bool RigidJoint::Build() {
  const std::vector<mvkPassport*> elements = ListElements(GetParam(0));
  if (elements.size() < 2) {
    ReportDesk(this, 1000, 43);
    return false;
  }
  for (int i = 0; i < GetBodyCount(); ++i) RemoveNode(GetNodeObject(i));
  ResizeBodyTable(static_cast<std::int16_t>(elements.size()));
  for (std::size_t j = 0; j < elements.size(); ++j) {
    bodies_[j] = elements[j];
    SetNodeObject(static_cast<int>(j), MakeBodyNode(this, elements[j]));
  }
  return true;
}

bool RigidJoint::Fixation() {
  SetupState();
  return true;
}

// ---- rigid2 -----------------------------------------------------------------------------------------------

RigidJoint2::RigidJoint2() : joint(0, 317, 1) { ResizeBodyTable(2); }

void RigidJoint2::SetupState() {
  joint::SetupState();
  SetActiveState(true);
}

bool RigidJoint2::Build() { return Verify(); }

void RigidJoint2::DropNodes() {
  for (int q = 0; q < 2; ++q) {
    RemoveNode(GetNodeObject(q));
    SetNodeObject(q, nullptr);
    bodies_[q] = nullptr;
  }
}

bool RigidJoint2::Verify() {
  mvkPassport* fixed = GetParam(0);
  body* fixedBody = AsBody(fixed);
  const vector3 p0 = fixedBody != nullptr ? fixedBody->GetBasePoint() : vector3();
  double best = std::numeric_limits<double>::max();
  mvkPassport* nearest = nullptr;
  for (mvkPassport* e : ListElements(GetParam(1))) {
    body* b = e->GetType(false) == kBodyType ? AsBody(e) : nullptr;
    if (b == nullptr) {
      ReportDesk(this, 1000, 44);
      return false;
    }
    const double d = EuclidNorm(b->GetBasePoint() - p0);
    if (d < best) {
      best = d;
      nearest = e;
    }
  }
  if (nearest != nullptr && nearest == fixed) {
    ReportDesk(this, 1000, 45);
    return false;
  }
  if (nearest == nullptr) {
    DropNodes();
    return true;
  }
  bodies_[0] = fixed;
  bodies_[1] = nearest;
  for (int q = 0; q < 2; ++q) {
    if (GetNodeObject(q) == nullptr) {
      SetNodeObject(q, MakeBodyNode(this, bodies_[q]));
    } else {
      HostNodeAtBody(q);
    }
    if (body* b = AsBody(bodies_[q]); b != nullptr) GetNodeObject(q)->SetParameter(0, b->GetInternalNode(), false);
  }
  return true;
}

bool RigidJoint2::Fixation() {
  SetupState();
  return true;
}
