#include "elements/joints/SphereSphereJoint.h"

#include "kernel/ConstraintEquations.h"
#include "model/TypeCodes.h"
#include "model/geometry/Node.h"

namespace {

using velto::kinds::kPointType;

}  // namespace

SphereSphereJoint::SphereSphereJoint() : joint(2, 88, 4) {
  Allocate(2, 1);
  SetJointRowFlags();
}

bool SphereSphereJoint::Build() {
  bodies_[0] = GetParam(0);
  bodies_[1] = GetParam(2);
  if (GetNodeObject(0) == nullptr) {
    for (int i = 0; i < 2; ++i) {
      auto* node = new mvkNodePoint();
      AdoptOwnObject(node);
      SetNodeObject(i, node);
    }
  }
  HostNodeAtBody(0);
  HostNodeAtBody(1);
  GetNodeObject(0)->SetParameterChecked(0, GetParameterRaw(1), kPointType, false);
  GetNodeObject(1)->SetParameterChecked(0, GetParameterRaw(3), kPointType, false);
  const bool firstBuilt = GetNodeObject(0)->Build();
  const bool secondBuilt = GetNodeObject(1)->Build();
  return firstBuilt && secondBuilt;
}

bool SphereSphereJoint::Fixation() {
  if (!joint::Fixation()) return false;
  if (GetNodeObject(0) != nullptr && GetNodeObject(1) != nullptr) {
    length_ = EuclidNorm(GetNodeObject(1)->GetWorldOrigin() - GetNodeObject(0)->GetWorldOrigin());
  }
  return true;
}

bool SphereSphereJoint::calcErrPosVirtual() {
  DistancePosError(*this, 0, 0, 1, length_);
  return true;
}

bool SphereSphereJoint::calcJacobianVirtual() {
  DistanceJacobian(*this, 0, 0, 1);
  return true;
}

bool SphereSphereJoint::calcErrVelVirtual() {
  DistanceVelError(*this, 0, 0, 1);
  return true;
}

bool SphereSphereJoint::calcAccTermsVirtual() {
  DistanceAccTerms(*this, 0, 0, 1);
  return true;
}
