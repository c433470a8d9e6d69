#include "elements/joints/ShaftJoints.h"

#include "kernel/ConstraintEquations.h"
#include "model/TypeCodes.h"
#include "model/geometry/Node.h"
#include "elements/sensors/CoordinateSensors.h"
#include "model/geometry/Vector.h"

namespace {

using velto::kinds::kPointType;
using velto::kinds::kVectorType;

}  // namespace

// ---- spherical ------------------------------------------------------------------------------------------

SphericalJoint::SphericalJoint() : joint(2, 76, 3) {
  AddCoordinateChild(new mvkSensorREP(this, "fiX", true), 0);
  AddCoordinateChild(new mvkSensorREP(this, "fiY", true), 1);
  AddCoordinateChild(new mvkSensorREP(this, "fiZ", true), 2);
  Allocate(2, 3);
  SetJointRowFlags();
}

bool SphericalJoint::Build() {
  TakeBodiesFromParameters();
  if (centre_ == nullptr) {
    centre_ = new mvkNodePoint();
    AdoptOwnObject(centre_);
    for (int i = 0; i < 2; ++i) {
      auto* node = new mvkNodeRef();
      AdoptOwnObject(node);
      SetNodeObject(i, node);
    }
  }
  HostNodeAtBody(0);
  HostNodeAtBody(1);
  BindCoordinateChildren();
  centre_->SetParameterChecked(0, GetParameterRaw(2), kPointType, false);
  GetNodeObject(0)->SetParameter(0, centre_, false);
  GetNodeObject(1)->SetParameter(0, centre_, false);
  const bool centreBuilt = centre_->Build();
  const bool firstBuilt = GetNodeObject(0)->Build();
  const bool secondBuilt = GetNodeObject(1)->Build();
  return centreBuilt && firstBuilt && secondBuilt;
}

bool SphericalJoint::calcErrPosVirtual() {
  PointPosError(*this, 0, 0, 1);
  return true;
}

bool SphericalJoint::calcJacobianVirtual() {
  PointJacobian(*this, 0, 0, 1);
  return true;
}

bool SphericalJoint::calcErrVelVirtual() {
  PointVelError(*this, 0, 0, 1);
  return true;
}

bool SphericalJoint::calcAccTermsVirtual() {
  PointAccTerms(*this, 0, 0, 1);
  return true;
}

// ---- shaft kinds ----------------------------------------------------------------------------------------

ShaftJoint::ShaftJoint(int subtypeCode, std::int16_t ownParams, int rows, const Layout& layout)
    : joint(2, subtypeCode, ownParams), layout_(layout) {
  Allocate(2, rows);
  SetJointRowFlags();
}

mvkPassport* ShaftJoint::Definition(int position) { return position == kAux ? aux_ : GetParameterRaw(position); }

bool ShaftJoint::Build() {
  TakeBodiesFromParameters();
  if (aux_ == nullptr) {
    aux_ = new mvkVectorVXV();
    AdoptOwnObject(aux_);
    if (mvkPassport* host = GetContainer(); host != nullptr) host->RegisterWorker(aux_);
    SetNodeObject(0, new mvkNodeZX());
    SetNodeObject(1, layout_.secondNodeZY ? static_cast<mvkNode*>(new mvkNodeZY()) : new mvkNodeZX());
    AdoptOwnObject(GetNodeObject(0));
    AdoptOwnObject(GetNodeObject(1));
  }
  HostNodeAtBody(0);
  HostNodeAtBody(1);
  // The coordinate children follow the bodies on every Build (after the user changes a body too).
  BindCoordinateChildren();
  aux_->SetParameterChecked(0, GetParameterRaw(layout_.auxA), kVectorType, false);
  aux_->SetParameterChecked(1, GetParameterRaw(layout_.auxB), kVectorType, false);
  const int definitions[2][3] = {{layout_.point0, layout_.zAxis0, layout_.otherAxis0},
                                 {layout_.point1, layout_.zAxis1, layout_.otherAxis1}};
  for (int k = 0; k < 2; ++k) {
    mvkNode* node = GetNodeObject(k);
    node->SetParameterChecked(0, Definition(definitions[k][0]), kPointType, false);
    node->SetParameterChecked(1, Definition(definitions[k][1]), kVectorType, false);
    node->SetParameterChecked(2, Definition(definitions[k][2]), kVectorType, false);
  }
  const bool auxBuilt = aux_->Build();
  const bool firstBuilt = GetNodeObject(0)->Build();
  const bool secondBuilt = GetNodeObject(1)->Build();
  return auxBuilt && firstBuilt && secondBuilt;
}

void ShaftJoint::UpdateAxes() {
  // All taken before any is stored: the stores cannot then make the rotations be read again.
  const vector3 x0 = NodeWorldAxis(0, 0), y0 = NodeWorldAxis(0, 1), z0 = NodeWorldAxis(0, 2);
  const vector3 y1 = NodeWorldAxis(1, 1), z1 = NodeWorldAxis(1, 2);
  x0_ = x0;
  y0_ = y0;
  z0_ = z0;
  y1_ = y1;
  z1_ = z1;
  n_ = VvV(x0, y1);
}

namespace {

// Cardan kinds: aux = second shaft × pin; node 0 (centre, first shaft, pin), node 1 (centre, second
// shaft, aux as y).
constexpr ShaftJoint::Layout kCardanLayout{4, 5, true, 2, 3, 5, 2, 4, ShaftJoint::kAux};
// Constant-velocity kinds: aux = first × second shaft; both nodes (centre, own shaft, aux as x).
constexpr ShaftJoint::Layout kVeltoLayout{3, 4, false, 2, 3, ShaftJoint::kAux, 2, 4, ShaftJoint::kAux};
// Rotation transfer: each node on its own shaft point.
constexpr ShaftJoint::Layout kTransferLayout{3, 5, false, 2, 3, ShaftJoint::kAux, 4, 5, ShaftJoint::kAux};

}  // namespace

// ---- cardan ---------------------------------------------------------------------------------------------

CardanJoint::CardanJoint() : ShaftJoint(77, 6, 4, kCardanLayout) {}

bool CardanJoint::calcErrPosVirtual() {
  UpdateAxes();
  PointPosError(*this, 0, 0, 1);
  CrossPosError(*this, 3, 0, x0_, 1, y1_);
  return true;
}

bool CardanJoint::calcJacobianVirtual() {
  PointJacobian(*this, 0, 0, 1);
  CrossJacobian(*this, 3, 0, 1, n_);
  return true;
}

bool CardanJoint::calcErrVelVirtual() {
  PointVelError(*this, 0, 0, 1);
  CrossVelError(*this, 3, 0, 1, n_);
  return true;
}

bool CardanJoint::calcAccTermsVirtual() {
  PointAccTerms(*this, 0, 0, 1);
  CrossAccTerms(*this, 3, 0, x0_, 1, y1_);
  return true;
}

CardanTransJoint::CardanTransJoint() : ShaftJoint(78, 6, 3, kCardanLayout) {}

bool CardanTransJoint::calcErrPosVirtual() {
  UpdateAxes();
  LinePosError(*this, 0, 0, x0_, 1);
  LinePosError(*this, 1, 0, y0_, 1);
  CrossPosError(*this, 2, 0, x0_, 1, y1_);
  return true;
}

bool CardanTransJoint::calcJacobianVirtual() {
  LineJacobian(*this, 0, 0, x0_, 1);
  LineJacobian(*this, 1, 0, y0_, 1);
  CrossJacobian(*this, 2, 0, 1, n_);
  return true;
}

bool CardanTransJoint::calcErrVelVirtual() {
  LineVelError(*this, 0, 0, x0_, 1);
  LineVelError(*this, 1, 0, y0_, 1);
  CrossVelError(*this, 2, 0, 1, n_);
  return true;
}

bool CardanTransJoint::calcAccTermsVirtual() {
  LineAccTerms(*this, 0, 0, x0_, 1);
  LineAccTerms(*this, 1, 0, y0_, 1);
  CrossAccTerms(*this, 2, 0, x0_, 1, y1_);
  return true;
}

// ---- constant velocity ----------------------------------------------------------------------------------

VeltoJoint::VeltoJoint() : ShaftJoint(79, 5, 4, kVeltoLayout) {
  AddCoordinateChild(new mvkSensorREP(this, "fiX", true), 0);
  AddCoordinateChild(new mvkSensorREP(this, "fiY", true), 1);
}

bool VeltoJoint::calcErrPosVirtual() {
  UpdateAxes();
  PointPosError(*this, 0, 0, 1);
  SumAxisPosError(*this, 3, 0, z0_, 1, z1_);
  return true;
}

bool VeltoJoint::calcJacobianVirtual() {
  PointJacobian(*this, 0, 0, 1);
  SumAxisJacobian(*this, 3, 0, z0_, 1, z1_);
  return true;
}

bool VeltoJoint::calcErrVelVirtual() {
  PointVelError(*this, 0, 0, 1);
  SumAxisVelError(*this, 3, 0, z0_, 1, z1_);
  return true;
}

bool VeltoJoint::calcAccTermsVirtual() {
  PointAccTerms(*this, 0, 0, 1);
  SumAxisAccTerms(*this, 3, 0, z0_, 1, z1_);
  return true;
}

VeltoTransJoint::VeltoTransJoint() : ShaftJoint(80, 5, 3, kVeltoLayout) {
  AddCoordinateChild(new mvkBodyNodeDisplacement(this, "s", true), 0);
  AddCoordinateChild(new mvkSensorREP(this, "fiX", true), 0);
  AddCoordinateChild(new mvkSensorREP(this, "fiY", true), 1);
}

bool VeltoTransJoint::calcErrPosVirtual() {
  UpdateAxes();
  LinePosError(*this, 0, 0, x0_, 1);
  LinePosError(*this, 1, 0, y0_, 1);
  SumAxisPosError(*this, 2, 0, z0_, 1, z1_);
  return true;
}

bool VeltoTransJoint::calcJacobianVirtual() {
  LineJacobian(*this, 0, 0, x0_, 1);
  LineJacobian(*this, 1, 0, y0_, 1);
  SumAxisJacobian(*this, 2, 0, z0_, 1, z1_);
  return true;
}

bool VeltoTransJoint::calcErrVelVirtual() {
  LineVelError(*this, 0, 0, x0_, 1);
  LineVelError(*this, 1, 0, y0_, 1);
  SumAxisVelError(*this, 2, 0, z0_, 1, z1_);
  return true;
}

bool VeltoTransJoint::calcAccTermsVirtual() {
  LineAccTerms(*this, 0, 0, x0_, 1);
  LineAccTerms(*this, 1, 0, y0_, 1);
  SumAxisAccTerms(*this, 2, 0, z0_, 1, z1_);
  return true;
}

// ---- rotation transfer ----------------------------------------------------------------------------------

RotExchangeJoint::RotExchangeJoint() : ShaftJoint(81, 6, 1, kTransferLayout) {
  AddCoordinateChild(new mvkBodyNodeDisplacement(this, "x", true), 0);
  AddCoordinateChild(new mvkBodyNodeDisplacement(this, "y", true), 1);
  AddCoordinateChild(new mvkBodyNodeDisplacement(this, "z", true), 2);
  AddCoordinateChild(new mvkSensorREP(this, "fiX", true), 0);
  AddCoordinateChild(new mvkSensorREP(this, "fiY", true), 1);
}

bool RotExchangeJoint::calcErrPosVirtual() {
  UpdateAxes();
  SumAxisPosError(*this, 0, 0, z0_, 1, z1_);
  return true;
}

bool RotExchangeJoint::calcJacobianVirtual() {
  SumAxisJacobian(*this, 0, 0, z0_, 1, z1_);
  return true;
}

bool RotExchangeJoint::calcErrVelVirtual() {
  SumAxisVelError(*this, 0, 0, z0_, 1, z1_);
  return true;
}

bool RotExchangeJoint::calcAccTermsVirtual() {
  SumAxisAccTerms(*this, 0, 0, z0_, 1, z1_);
  return true;
}
