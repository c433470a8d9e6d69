#include "elements/joints/AxisJoints.h"

#include "kernel/ConstraintEquations.h"
#include "model/TypeCodes.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "elements/sensors/CoordinateSensors.h"

using velto::geometry::CheckUnits;
using velto::geometry::LengthUnits;
using velto::geometry::ReportDesk;
using velto::geometry::ValueOf;

namespace {

using velto::kinds::kPointType;
using velto::kinds::kVectorType;
// Positions of the kinds.
constexpr int kPointPosition = 2;
constexpr int kAxisPosition = 3;
constexpr int kPitchPosition = 4;

}  // namespace

// ---- common part --------------------------------------------------------------------------------------

AxisJoint::AxisJoint(int subtypeCode, std::int16_t ownParams, int rows) : joint(2, subtypeCode, ownParams) {
  Allocate(2, rows);
  SetJointRowFlags();
}

bool AxisJoint::Build() {
  TakeBodiesFromParameters();
  if (GetNodeObject(0) == nullptr) {
    auto* first = new mvkNodePVx();
    AdoptOwnObject(first);
    SetNodeObject(0, first);
    auto* second = new mvkNodeRef();
    AdoptOwnObject(second);
    SetNodeObject(1, second);
    BindCoordinateChildren();
  }
  HostNodeAtBody(0);
  HostNodeAtBody(1);
  mvkNode* first = GetNodeObject(0);
  mvkNode* second = GetNodeObject(1);
  first->SetParameterChecked(0, GetParameterRaw(kPointPosition), kPointType, false);
  first->SetParameterChecked(1, GetParameterRaw(kAxisPosition), kVectorType, false);
  second->SetParameter(0, first, false);
  const bool firstBuilt = first->Build();
  const bool secondBuilt = second->Build();
  return firstBuilt && secondBuilt;
}

// ---- rotational -----------------------------------------------------------------------------------------

RotationalJoint::RotationalJoint() : AxisJoint(72, 4, 5) {
  AddCoordinateChild(new mvkAngleAxis(this, "gamma", true), 0);
}

bool RotationalJoint::calcErrPosVirtual() {
  UpdateAxes();
  RevolutePosError(*this, 0, 0, y0_, z0_, 1, 0);
  return true;
}

bool RotationalJoint::calcJacobianVirtual() {
  RevoluteJacobian(*this, 0, 0, y0_, z0_, 1);
  return true;
}

bool RotationalJoint::calcErrVelVirtual() {
  RevoluteVelError(*this, 0, 0, y0_, z0_, 1);
  return true;
}

bool RotationalJoint::calcAccTermsVirtual() {
  RevoluteAccTerms(*this, 0, 0, y0_, z0_, 1);
  return true;
}

// ---- translational --------------------------------------------------------------------------------------

TranslationalJoint::TranslationalJoint() : AxisJoint(73, 4, 5) {
  AddCoordinateChild(new mvkBodyNodeDisplacement(this, "s", true), 0);
}

bool TranslationalJoint::calcErrPosVirtual() {
  UpdateAxes();
  LockPosError(*this, 0, 0, 1);
  LinePosError(*this, 3, 0, y0_, 1);
  LinePosError(*this, 4, 0, z0_, 1);
  return true;
}

bool TranslationalJoint::calcJacobianVirtual() {
  LockJacobian(*this, 0, 0, 1);
  LineJacobian(*this, 3, 0, y0_, 1);
  LineJacobian(*this, 4, 0, z0_, 1);
  return true;
}

bool TranslationalJoint::calcErrVelVirtual() {
  LockVelError(*this, 0, 0, 1);
  LineVelError(*this, 3, 0, y0_, 1);
  LineVelError(*this, 4, 0, z0_, 1);
  return true;
}

bool TranslationalJoint::calcAccTermsVirtual() {
  LockAccTerms(*this, 0, 0, 1);
  LineAccTerms(*this, 3, 0, y0_, 1);
  LineAccTerms(*this, 4, 0, z0_, 1);
  return true;
}

// ---- cylindrical ----------------------------------------------------------------------------------------

CylindricalJoint::CylindricalJoint() : AxisJoint(74, 4, 4) {
  AddCoordinateChild(new mvkAngleAxis(this, "gamma", true), 0);
  AddCoordinateChild(new mvkBodyNodeDisplacement(this, "s", true), 0);
}

bool CylindricalJoint::calcErrPosVirtual() {
  UpdateAxes();
  LinePosError(*this, 0, 0, y0_, 1);
  LinePosError(*this, 1, 0, z0_, 1);
  AxisPairPosErrorAngle(*this, 2, 0, y0_, z0_, 1, 0);
  return true;
}

bool CylindricalJoint::calcJacobianVirtual() {
  LineJacobian(*this, 0, 0, y0_, 1);
  LineJacobian(*this, 1, 0, z0_, 1);
  AxisPairJacobian(*this, 2, 0, y0_, z0_, 1);
  return true;
}

bool CylindricalJoint::calcErrVelVirtual() {
  LineVelError(*this, 0, 0, y0_, 1);
  LineVelError(*this, 1, 0, z0_, 1);
  AxisPairVelError(*this, 2, 0, y0_, z0_, 1);
  return true;
}

bool CylindricalJoint::calcAccTermsVirtual() {
  LineAccTerms(*this, 0, 0, y0_, 1);
  LineAccTerms(*this, 1, 0, z0_, 1);
  AxisPairAccTerms(*this, 2, 0, y0_, z0_, 1);
  return true;
}

// ---- screw ----------------------------------------------------------------------------------------------

ScrewJoint::ScrewJoint() : AxisJoint(75, 5, 5) {
  AddCoordinateChild(new mvkBodyNodeDisplacement(this, "s", true), 0);
}

bool ScrewJoint::Verify() {
  // Every screw row divides by the pitch: an empty position cannot be computed.
  if (GetParameterRaw(kPitchPosition) == nullptr) {
    ReportDesk(this, 5500, 6);
    return false;
  }
  return CheckUnits(this, kPitchPosition, LengthUnits(), 0);
}

bool ScrewJoint::Fixation() {
  if (!joint::Fixation()) return false;
  if (!IsEnabled()) return true;
  double h = 0.0;
  if (!ValueOf(GetParam(kPitchPosition), &h) || h == 0.0) {
    ReportDesk(this, 1000, 24);
    return false;
  }
  h_ = h;
  return true;
}

bool ScrewJoint::calcErrPosVirtual() {
  UpdateAxes(true);
  ScrewPosError(*this, 0, 0, x0_, 1, h_);
  LinePosError(*this, 1, 0, y0_, 1);
  LinePosError(*this, 2, 0, z0_, 1);
  AxisPairPosErrorAngle(*this, 3, 0, y0_, z0_, 1, 0);
  return true;
}

bool ScrewJoint::calcJacobianVirtual() {
  ScrewJacobian(*this, 0, 0, x0_, 1, h_);
  LineJacobian(*this, 1, 0, y0_, 1);
  LineJacobian(*this, 2, 0, z0_, 1);
  AxisPairJacobian(*this, 3, 0, y0_, z0_, 1);
  return true;
}

bool ScrewJoint::calcErrVelVirtual() {
  ScrewVelError(*this, 0, 0, x0_, 1, h_);
  LineVelError(*this, 1, 0, y0_, 1);
  LineVelError(*this, 2, 0, z0_, 1);
  AxisPairVelError(*this, 3, 0, y0_, z0_, 1);
  return true;
}

bool ScrewJoint::calcAccTermsVirtual() {
  ScrewAccTerms(*this, 0, 0, x0_, 1, h_);
  LineAccTerms(*this, 1, 0, y0_, 1);
  LineAccTerms(*this, 2, 0, z0_, 1);
  AxisPairAccTerms(*this, 3, 0, y0_, z0_, 1);
  return true;
}
