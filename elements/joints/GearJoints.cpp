#include "elements/joints/GearJoints.h"

#include "kernel/ConstraintEquations.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "elements/sensors/CoordinateSensors.h"
#include "model/geometry/Vector.h"

#include <algorithm>
#include <cmath>

using velto::geometry::CheckUnits;
using velto::geometry::LengthUnits;
using velto::geometry::ReportDesk;
using velto::geometry::ValueOf;

namespace {

using velto::kinds::kPointType;
using velto::kinds::kVectorType;

const saUnits& Dimensionless() {
  static const saUnits u(1.0, 0, 0, 0, 0, 0, 0, 0);
  return u;
}

}  // namespace

// ---- common part --------------------------------------------------------------------------------------

GearJoint::GearJoint(std::int16_t bodyCount, int subtypeCode, std::int16_t ownParams, int rows)
    : joint(bodyCount, subtypeCode, ownParams),
      angles_(bodyCount - 1, 0.0),
      keptAngles_(bodyCount - 1, 0.0),
      housingAxes_(6) {
  Allocate(bodyCount, rows);
  SetJointRowFlags();
}

bool GearJoint::Build() {
  const int n = GetBodyCount();
  for (int i = 0; i + 1 < n; ++i) bodies_[i] = GetParam(i);
  bodies_[n - 1] = GetParam(0);
  // The axis definitions follow the bodies: t, v, u, w.
  const int t = n - 1, v = n, u = n + 1, w = n + 2;
  if (normal_ == nullptr) {
    normal_ = new mvkVectorVXV();
    AdoptOwnObject(normal_);
    if (mvkPassport* host = GetContainer(); host != nullptr) host->RegisterWorker(normal_);
    for (int i = 0; i < n; ++i) {
      mvkNode* node = NodeAxis(i) == 2 ? static_cast<mvkNode*>(new mvkNodeRef()) : new mvkNodeXZ();
      AdoptOwnObject(node);
      SetNodeObject(i, node);
    }
  }
  for (int i = 0; i < n; ++i) HostNodeAtBody(i);
  BindCoordinateChildren();
  normal_->SetParameterChecked(0, GetParameterRaw(v), kVectorType, false);
  normal_->SetParameterChecked(1, GetParameterRaw(w), kVectorType, false);
  bool built = normal_->Build();
  for (int i = 0; i < n; ++i) {
    mvkNode* node = GetNodeObject(i);
    if (NodeAxis(i) == 2) {
      node->SetParameter(0, GetNodeObject(0), false);
    } else {
      const bool first = NodeAxis(i) == 0;
      node->SetParameterChecked(0, GetParameterRaw(first ? t : u), kPointType, false);
      node->SetParameterChecked(1, GetParameterRaw(first ? v : w), kVectorType, false);
      node->SetParameterChecked(2, normal_, kVectorType, false);
    }
  }
  for (int i = 0; i < n; ++i) built = GetNodeObject(i)->Build() && built;
  return built && Verify();
}

bool GearJoint::Verify() {
  const int position = RatioPosition();
  if (GetParameterRaw(position) == nullptr) {
    ReportDesk(this, 5500, 6);
    return false;
  }
  if (!CheckUnits(this, position, RatioIsLength() ? LengthUnits() : Dimensionless(), RatioIsLength() ? 0 : 7)) {
    return false;
  }
  double value = 0.0;
  if (!ValueOf(GetParam(position), &value)) return false;
  if (value == 0.0) {
    ReportDesk(this, 1000, 24);
    return false;
  }
  return true;
}

bool GearJoint::Fixation() {
  std::fill(angles_.begin(), angles_.end(), 0.0);
  std::fill(keptAngles_.begin(), keptAngles_.end(), 0.0);
  if (!joint::Fixation()) return false;
  if (!IsEnabled()) return true;
  double value = 0.0;
  if (!ValueOf(GetParam(RatioPosition()), &value)) return false;
  if (value == 0.0) {
    ReportDesk(this, 1000, 24);
    return false;
  }
  ratio_ = value;
  return true;
}

void GearJoint::KeepState() { keptAngles_ = angles_; }
void GearJoint::ClearKeptState() { std::fill(keptAngles_.begin(), keptAngles_.end(), 0.0); }
void GearJoint::ClearState() { std::fill(angles_.begin(), angles_.end(), 0.0); }

matrix GearJoint::NodeOrientation(int k) const {
  const ConstraintNode& node = Node(k);
  return AxA(node.atom->GetRotation(), node.local.rotation);
}

double GearJoint::RelativeAngle(int h, int j) const {
  const matrix Gh = NodeOrientation(h);
  const vector3 psi = MxV(Gh, REPdo(iAxA(Gh, NodeOrientation(j))));
  return VxV(psi, Gh.GetCol(0));
}

void GearJoint::TakeHousingAxes(int h0, int h1) {
  for (int i = 0; i < 3; ++i) {
    housingAxes_[i] = NodeWorldAxis(h0, i);
    housingAxes_[3 + i] = NodeWorldAxis(h1, i);
  }
}

void GearJoint::Accumulate(int i, double m) { angles_[i] = keptAngles_[i] + addAngle(keptAngles_[i], m); }

void GearJoint::RevolutePos(int r, int h, int j, int slot) {
  const vector3& y = HousingAxis(slot, 1);
  const vector3& z = HousingAxis(slot, 2);
  RevolutePosError(*this, r, h, y, z, j, 0);
}

void GearJoint::RevoluteJacobian(int r, int h, int j, int slot) {
  const vector3& y = HousingAxis(slot, 1);
  const vector3& z = HousingAxis(slot, 2);
  ::RevoluteJacobian(*this, r, h, y, z, j);
}

void GearJoint::RevoluteVel(int r, int h, int j, int slot) {
  const vector3& y = HousingAxis(slot, 1);
  const vector3& z = HousingAxis(slot, 2);
  RevoluteVelError(*this, r, h, y, z, j);
}

void GearJoint::RevoluteAcc(int r, int h, int j, int slot) {
  const vector3& y = HousingAxis(slot, 1);
  const vector3& z = HousingAxis(slot, 2);
  RevoluteAccTerms(*this, r, h, y, z, j);
}

void GearJoint::CompleteGearRow() {
  for (int k = 0; k + 1 < NodeCount(); k += 2) CompleteRows(*this, 0, k, k + 1);
  if (NodeCount() % 2 == 1) CompleteRows(*this, 0, NodeCount() - 1, NodeCount() - 1);
}

namespace {

vector3 Omega(const KVCBase& c, int k) { return c.Node(k).atom->GetOmega(); }

}  // namespace

// ---- reduction ------------------------------------------------------------------------------------------

ReductionJoint::ReductionJoint() : GearJoint(4, 83, 8, 11) {
  AddCoordinateChild(new mvkAngleAxis(this, "gamma", true), 0);
}

bool ReductionJoint::calcErrPosVirtual() {
  TakeHousingAxes(0, 3);
  Accumulate(0, RelativeAngle(0, 1));
  Accumulate(1, RelativeAngle(3, 2));
  posErrors.v[0] = angles_[0] / ratio_ - angles_[1];
  RevolutePos(1, 0, 1, 0);
  RevolutePos(6, 3, 2, 1);
  return true;
}

bool ReductionJoint::calcJacobianVirtual() {
  const vector3& x0 = HousingAxis(0, 0);
  const vector3& x3 = HousingAxis(1, 0);
  Node(0).worldRow[0] = strength(nullVector3, (-1.0 / ratio_) * x0);
  Node(1).worldRow[0] = strength(nullVector3, (1.0 / ratio_) * x0);
  Node(2).worldRow[0] = strength(nullVector3, -x3);
  Node(3).worldRow[0] = strength(nullVector3, x3);
  CompleteGearRow();
  RevoluteJacobian(1, 0, 1, 0);
  RevoluteJacobian(6, 3, 2, 1);
  return true;
}

bool ReductionJoint::calcErrVelVirtual() {
  const vector3& x0 = HousingAxis(0, 0);
  const vector3& x3 = HousingAxis(1, 0);
  velErrors.v[0] = VxV(Omega(*this, 1) - Omega(*this, 0), x0) / ratio_ - VxV(Omega(*this, 2) - Omega(*this, 3), x3);
  RevoluteVel(1, 0, 1, 0);
  RevoluteVel(6, 3, 2, 1);
  return true;
}

bool ReductionJoint::calcAccTermsVirtual() {
  const vector3& x0 = HousingAxis(0, 0);
  const vector3& x3 = HousingAxis(1, 0);
  ownAccTerms.v[0] = VxV(Omega(*this, 1) - Omega(*this, 0), VvV(Omega(*this, 0), x0)) / ratio_ -
                     VxV(Omega(*this, 2) - Omega(*this, 3), VvV(Omega(*this, 3), x3));
  subtractedAccTerms.v[0] = 0.0;
  RevoluteAcc(1, 0, 1, 0);
  RevoluteAcc(6, 3, 2, 1);
  return true;
}

// ---- rack -----------------------------------------------------------------------------------------------

RackJoint::RackJoint() : GearJoint(4, 85, 8, 11) {
  AddCoordinateChild(new mvkAngleAxis(this, "gamma", true), 0);
}

bool RackJoint::calcErrPosVirtual() {
  TakeHousingAxes(0, 3);
  const vector3& x3 = HousingAxis(1, 0);
  const double s = VxV(Node(2).position - Node(3).position, x3);
  posErrors.v[0] = addAngle(s / ratio_, RelativeAngle(0, 1));
  RevolutePos(1, 0, 1, 0);
  LockPosError(*this, 6, 3, 2);
  LinePosError(*this, 9, 3, HousingAxis(1, 1), 2);
  LinePosError(*this, 10, 3, HousingAxis(1, 2), 2);
  return true;
}

bool RackJoint::calcJacobianVirtual() {
  const vector3& x0 = HousingAxis(0, 0);
  const vector3& x3 = HousingAxis(1, 0);
  Node(0).worldRow[0] = strength(nullVector3, -x0);
  Node(1).worldRow[0] = strength(nullVector3, x0);
  Node(2).worldRow[0] = strength((-1.0 / ratio_) * x3, nullVector3);
  Node(3).worldRow[0] = strength((1.0 / ratio_) * x3, nullVector3);
  CompleteGearRow();
  RevoluteJacobian(1, 0, 1, 0);
  LockJacobian(*this, 6, 3, 2);
  LineJacobian(*this, 9, 3, HousingAxis(1, 1), 2);
  LineJacobian(*this, 10, 3, HousingAxis(1, 2), 2);
  return true;
}

bool RackJoint::calcErrVelVirtual() {
  const vector3& x0 = HousingAxis(0, 0);
  const vector3& x3 = HousingAxis(1, 0);
  velErrors.v[0] =
      VxV(Omega(*this, 1) - Omega(*this, 0), x0) - VxV(Node(2).velocity - Node(3).velocity, x3) / ratio_;
  RevoluteVel(1, 0, 1, 0);
  LockVelError(*this, 6, 3, 2);
  LineVelError(*this, 9, 3, HousingAxis(1, 1), 2);
  LineVelError(*this, 10, 3, HousingAxis(1, 2), 2);
  return true;
}

bool RackJoint::calcAccTermsVirtual() {
  const vector3& x0 = HousingAxis(0, 0);
  const vector3& x3 = HousingAxis(1, 0);
  ownAccTerms.v[0] = VxV(Omega(*this, 1) - Omega(*this, 0), VvV(Omega(*this, 0), x0)) -
                     VxV(Node(2).velocity - Node(3).velocity, VvV(Omega(*this, 0), x3)) / ratio_;
  subtractedAccTerms.v[0] = 0.0;
  RevoluteAcc(1, 0, 1, 0);
  LockAccTerms(*this, 6, 3, 2);
  LineAccTerms(*this, 9, 3, HousingAxis(1, 1), 2);
  LineAccTerms(*this, 10, 3, HousingAxis(1, 2), 2);
  return true;
}

// ---- differential ---------------------------------------------------------------------------------------

DifferentialJoint::DifferentialJoint() : GearJoint(5, 84, 9, 16) {
  AddCoordinateChild(new mvkAngleAxis(this, "gamma", true), 0);
  AddCoordinateChild(new mvkAngleAxis(this, "teta", true), 0, 2, 3);
}

bool DifferentialJoint::calcErrPosVirtual() {
  TakeHousingAxes(0, 4);
  Accumulate(0, RelativeAngle(0, 1));
  Accumulate(1, RelativeAngle(4, 2));
  Accumulate(2, RelativeAngle(4, 3));
  posErrors.v[0] = angles_[0] / ratio_ - 0.5 * (angles_[1] + angles_[2]);
  RevolutePos(1, 0, 1, 0);
  RevolutePos(6, 4, 2, 1);
  RevolutePos(11, 4, 3, 1);
  return true;
}

bool DifferentialJoint::calcJacobianVirtual() {
  const vector3& x0 = HousingAxis(0, 0);
  const vector3& x4 = HousingAxis(1, 0);
  Node(0).worldRow[0] = strength(nullVector3, (-1.0 / ratio_) * x0);
  Node(1).worldRow[0] = strength(nullVector3, (1.0 / ratio_) * x0);
  Node(2).worldRow[0] = strength(nullVector3, -0.5 * x4);
  Node(3).worldRow[0] = strength(nullVector3, -0.5 * x4);
  Node(4).worldRow[0] = strength(nullVector3, x4);
  CompleteGearRow();
  RevoluteJacobian(1, 0, 1, 0);
  RevoluteJacobian(6, 4, 2, 1);
  RevoluteJacobian(11, 4, 3, 1);
  return true;
}

bool DifferentialJoint::calcErrVelVirtual() {
  const vector3& x0 = HousingAxis(0, 0);
  const vector3& x4 = HousingAxis(1, 0);
  velErrors.v[0] = VxV(Omega(*this, 1) - Omega(*this, 0), x0) / ratio_ -
                   0.5 * VxV(Omega(*this, 2) - Omega(*this, 4), x4) - 0.5 * VxV(Omega(*this, 3) - Omega(*this, 4), x4);
  RevoluteVel(1, 0, 1, 0);
  RevoluteVel(6, 4, 2, 1);
  RevoluteVel(11, 4, 3, 1);
  return true;
}

bool DifferentialJoint::calcAccTermsVirtual() {
  const vector3& x0 = HousingAxis(0, 0);
  const vector3& x4 = HousingAxis(1, 0);
  const vector3 q4 = VvV(Omega(*this, 4), x4);
  ownAccTerms.v[0] = VxV(Omega(*this, 1) - Omega(*this, 0), VvV(Omega(*this, 0), x0)) / ratio_ -
                     0.5 * VxV(Omega(*this, 2) - Omega(*this, 4), q4) - 0.5 * VxV(Omega(*this, 3) - Omega(*this, 4), q4);
  subtractedAccTerms.v[0] = 0.0;
  RevoluteAcc(1, 0, 1, 0);
  RevoluteAcc(6, 4, 2, 1);
  RevoluteAcc(11, 4, 3, 1);
  return true;
}

// ---- wheel gear -----------------------------------------------------------------------------------------

namespace {

// Positions of the wheel gear.
constexpr int kWheelBody[2] = {0, 3};
constexpr int kWheelCentre[2] = {1, 4};
constexpr int kWheelAxis[2] = {2, 5};
constexpr int kWheelRatio = 6;
const double kCos45 = std::sqrt(0.5);

}  // namespace

RackWheelJoint::RackWheelJoint() : joint(2, 87, 7) {
  Allocate(2, 1);
  SetJointRowFlags();
}

bool RackWheelJoint::Build() {
  for (int i = 0; i < 2; ++i) bodies_[i] = GetParam(kWheelBody[i]);
  if (centreLine_ == nullptr) {
    centreLine_ = new mvkVectorPP();
    AdoptOwnObject(centreLine_);
    if (mvkPassport* host = GetContainer(); host != nullptr) host->RegisterWorker(centreLine_);
    for (int i = 0; i < 2; ++i) {
      auto* node = new mvkNodeXY();
      AdoptOwnObject(node);
      SetNodeObject(i, node);
    }
  }
  for (int i = 0; i < 2; ++i) HostNodeAtBody(i);
  BindCoordinateChildren();
  centreLine_->SetParameterChecked(0, GetParameterRaw(kWheelCentre[0]), kPointType, false);
  centreLine_->SetParameterChecked(1, GetParameterRaw(kWheelCentre[1]), kPointType, false);
  if (!centreLine_->Build()) {
    // Without a centre line the nodes have no y axis: coinciding centres are the joint's own fault.
    mvkPoint* c0 = AsPoint(GetParam(kWheelCentre[0]));
    mvkPoint* c1 = AsPoint(GetParam(kWheelCentre[1]));
    if (c0 != nullptr && c1 != nullptr && EuclidNorm(c1->gPoint3() - c0->gPoint3()) == 0.0) ReportDesk(this, 1000, 3);
    return false;
  }
  bool built = true;
  for (int i = 0; i < 2; ++i) {
    mvkNode* node = GetNodeObject(i);
    node->SetParameterChecked(0, GetParameterRaw(kWheelCentre[i]), kPointType, false);
    node->SetParameterChecked(1, GetParameterRaw(kWheelAxis[i]), kVectorType, false);
    node->SetParameterChecked(2, centreLine_, kVectorType, false);
    built = node->Build() && built;
  }
  return built && Verify();
}

bool RackWheelJoint::Verify() {
  if (GetParameterRaw(kWheelRatio) == nullptr) {
    ReportDesk(this, 5500, 6);
    return false;
  }
  if (!CheckUnits(this, kWheelRatio, Dimensionless(), 7)) return false;
  double value = 0.0;
  if (!ValueOf(GetParam(kWheelRatio), &value)) return false;
  if (value == 0.0) {
    ReportDesk(this, 1000, 24);
    return false;
  }
  if (GetNodeObject(0) == nullptr || GetNodeObject(1) == nullptr) return true;
  // Coinciding centres leave the centre line undefined (every pass divides by the centre distance).
  const trans g0 = GetNodeObject(0)->GetWorldTrans(), g1 = GetNodeObject(1)->GetWorldTrans();
  const vector3 d = g1.origin - g0.origin;
  const double length = EuclidNorm(d);
  const double scale = std::max({1.0, EuclidNorm(g0.origin), EuclidNorm(g1.origin)});
  if (length <= 1e-12 * scale ||
      (std::fabs(VxV(g0.rotation.GetCol(0), d)) > kCos45 * length &&
       std::fabs(VxV(g1.rotation.GetCol(0), d)) > kCos45 * length)) {
    ReportDesk(this, 1000, 3);
    return false;
  }
  return true;
}

bool RackWheelJoint::Fixation() {
  angles_ = kept_ = {0.0, 0.0};
  if (!joint::Fixation()) return false;
  if (!IsEnabled()) return true;
  double value = 0.0;
  if (!ValueOf(GetParam(kWheelRatio), &value)) return false;
  if (value == 0.0) {
    ReportDesk(this, 1000, 24);
    return false;
  }
  ratio_ = value;
  if (GetNodeObject(0) != nullptr && GetNodeObject(1) != nullptr) {
    const trans g0 = GetNodeObject(0)->GetWorldTrans(), g1 = GetNodeObject(1)->GetWorldTrans();
    FixFrames(g0.origin, g0.rotation, g1.origin, g1.rotation);
  }
  return true;
}

matrix RackWheelJoint::CommonFrame(const vector3& u, const vector3& axis) {
  const vector3 e3 = UnitVector(VvV(axis, u));
  return matrix(UnitVector(VvV(u, e3)), u, e3);
}

void RackWheelJoint::FixFrames(const vector3& p0, const matrix& g0, const vector3& p1, const matrix& g1) {
  const vector3 d = p1 - p0;
  reference_ = std::fabs(VxV(g1.GetCol(0), d)) < std::fabs(VxV(g0.GetCol(0), d)) ? 1 : 0;
  const matrix m = CommonFrame(UnitVector(d), (reference_ == 0 ? g0 : g1).GetCol(0));
  c0_ = iAxA(m, g0);
  c1_ = iAxA(m, g1);
}

matrix RackWheelJoint::NodeOrientation(int k) const {
  const ConstraintNode& node = Node(k);
  return AxA(node.atom->GetRotation(), node.local.rotation);
}

void RackWheelJoint::UpdateGeometry() {
  a0_ = NodeOrientation(0).GetCol(0);
  a1_ = NodeOrientation(1).GetCol(0);
  d_ = Node(1).position - Node(0).position;
  length_ = EuclidNorm(d_);
  u_ = (1.0 / length_) * d_;
  w_ = (1.0 / ratio_) * a0_ - a1_;
  q_ = (1.0 / length_) * VvV(w_, u_);
  r_ = VxV(w_, u_) * u_;
}

bool RackWheelJoint::calcErrPosVirtual() {
  UpdateGeometry();
  const matrix m = CommonFrame(u_, reference_ == 0 ? a0_ : a1_);
  const matrix c[2] = {c0_, c1_};
  const vector3 a[2] = {a0_, a1_};
  for (int i = 0; i < 2; ++i) {
    const matrix b = AxA(m, c[i]);
    const double turn = VxV(b * REPdo(iAxA(b, NodeOrientation(i))), a[i]);
    angles_[i] = kept_[i] + addAngle(kept_[i], turn);
  }
  posErrors.v[0] = angles_[0] / ratio_ - angles_[1];
  return true;
}

bool RackWheelJoint::calcJacobianVirtual() {
  Node(0).worldRow[0] = strength(q_, (1.0 / ratio_) * a0_ - (reference_ == 0 ? r_ : nullVector3));
  Node(1).worldRow[0] = strength(-q_, -a1_ - (reference_ == 1 ? r_ : nullVector3));
  CompleteRows(*this, 0, 0, 1);
  return true;
}

bool RackWheelJoint::calcErrVelVirtual() {
  const vector3 dd = Node(1).velocity - Node(0).velocity;
  const vector3 frame = VxV(u_, Omega(*this, reference_)) * u_ + (1.0 / length_) * VvV(u_, dd);
  velErrors.v[0] = VxV(Omega(*this, 0) - frame, a0_) / ratio_ - VxV(Omega(*this, 1) - frame, a1_);
  return true;
}

bool RackWheelJoint::calcAccTermsVirtual() {
  const vector3 dd = Node(1).velocity - Node(0).velocity;
  const double lengthRate = VxV(u_, dd);
  const vector3 du = (1.0 / length_) * (dd - lengthRate * u_);
  const vector3 dw = (1.0 / ratio_) * VvV(Omega(*this, 0), a0_) - VvV(Omega(*this, 1), a1_);
  const vector3 dr = (VxV(dw, u_) + VxV(w_, du)) * u_ + VxV(w_, u_) * du;
  const vector3 dq = (1.0 / length_) * (VvV(dw, u_) + VvV(w_, du)) - (lengthRate / length_) * q_;
  ownAccTerms.v[0] = -VxV(dr, Omega(*this, reference_)) - VxV(dq, dd);
  subtractedAccTerms.v[0] = 0.0;
  return true;
}
