#include "elements/joints/RigidLink.h"

#include "kernel/ConstraintEquations.h"
#include "model/LocalSystem.h"
#include "model/geometry/Node.h"

mvkRigidLink::mvkRigidLink(mvkPassport* first, mvkPassport* second) : joint(2, 3, -3) {
  bodies_[0] = first;
  bodies_[1] = second;
  Allocate(2, 6);
  SetJointRowFlags();
}

mvkRigidLink::~mvkRigidLink() {
  for (int i = 0; i < 2; ++i) delete GetNodeObject(i);
}

bool mvkRigidLink::Build() {
  for (int i = 0; i < 2; ++i) {
    if (GetNodeObject(i) != nullptr || bodies_[i] == nullptr) continue;
    auto* node = new mvkNodeConst(false, true);
    node->SetConstPlacement(inverse(velto::model::BodyTrans(bodies_[i])));
    mvkPassport::MarkInternal(node, true);
    mvkPassport::MarkAnonymous(node, false);
    bodies_[i]->SetChild(node, false);
    bodies_[i]->RegisterWorker(node);
    node->Build();
    SetNodeObject(i, node);
  }
  kvcFlags |= KVC_ENABLED;
  return true;
}

trans& mvkRigidLink::GetAttachTrans(trans& out, int index) {
  mvkNode* node = index >= 0 && index < 2 ? GetNodeObject(index) : nullptr;
  out = node != nullptr ? velto::model::BodyTrans(bodies_[index]) * node->GetBodyPlacement() : trans();
  return out;
}

bool mvkRigidLink::calcJacobianVirtual() {
  PointJacobian(*this, 0, 0, 1);
  LockJacobian(*this, 3, 0, 1);
  return true;
}

bool mvkRigidLink::calcErrPosVirtual() {
  PointPosError(*this, 0, 0, 1);
  LockPosError(*this, 3, 0, 1);
  return true;
}

bool mvkRigidLink::calcErrVelVirtual() {
  PointVelError(*this, 0, 0, 1);
  LockVelError(*this, 3, 0, 1);
  return true;
}

bool mvkRigidLink::calcAccTermsVirtual() {
  PointAccTerms(*this, 0, 0, 1);
  LockAccTerms(*this, 3, 0, 1);
  return true;
}
