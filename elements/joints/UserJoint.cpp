#include "elements/joints/UserJoint.h"

#include "kernel/ConstraintEquations.h"
#include "kvcore/kvtolerance.h"
#include "kvcore/mechanics.h"
#include "kvcore/trans.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ParameterObjects.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "elements/sensors/CoordinateSensors.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>

using velto::geometry::ReportDesk;

namespace {

constexpr int kFramePosition = 2;
constexpr int kFirstFlagPosition = 3;
constexpr int kLimitPosition = 9;
constexpr int kFrictionPosition = 10;
constexpr int kLimitSubtype = 297;
constexpr int kFrictionSubtype = 298;
// The "yes" (free) value of degree of freedom k is 40 + 2k.
constexpr int kFreeOption = 40;
constexpr std::uint8_t kTranslation = 1;
constexpr std::uint8_t kRotation = 0;
constexpr std::uint8_t kLowerSide = 1;
constexpr double kNever = 1e12;
constexpr double kAtOnce = 1e-12;

const char* const kNames[6] = {"x", "y", "z", "fiX", "fiY", "fiZ"};

double MaxAbs(const vector3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// The time to stop of one part (translations or rotations).
double PartTimeToStop(const vector3& v, const vector3& a, double eps) {
  const double vmax = MaxAbs(v), amax = MaxAbs(a);
  if (vmax < eps) return amax < eps ? kAtOnce : kNever;
  if (amax < eps) return kNever;
  return -VxV(v, v) / VxV(v, a);
}

bool IsZero(double x) { return std::fabs(x) <= GetZERO(); }

}  // namespace

UserJoint::UserJoint() : joint(2, 86, 11) {
  Allocate(2, 1);
  frame0_ = matrix::Identity();
}

UserJoint::~UserJoint() {
  // Children never put into a project go with the joint; the project deletes the others.
  for (mvkPassport* c : children_)
    if (c != nullptr && mvkPassport::IsLiveObject(c) && !c->IsInProject()) delete c;
}

// ---- definition -----------------------------------------------------------------------------------------

bool UserJoint::Build() {
  TakeBodiesFromParameters();
  if (GetNodeObject(0) == nullptr) {
    for (int i = 0; i < 2; ++i) {
      auto* node = new mvkNodeRef();
      AdoptOwnObject(node);
      SetNodeObject(i, node);
    }
  }
  HostNodeAtBody(0);
  HostNodeAtBody(1);
  bool built = true;
  for (int i = 0; i < 2; ++i) {
    mvkNode* node = GetNodeObject(i);
    node->SetParameter(0, GetParam(kFramePosition), false);
    built = node->Build() && built;
  }
  return built && Verify();
}

mvkPassport* UserJoint::TemplateAt(int position, int subtype, bool& wrong) const {
  wrong = false;
  mvkPassport* raw = GetParam(position);
  if (raw == nullptr || raw->IsAnonymousSystem()) return nullptr;
  mvkPassport* set = raw->GetTemplate();
  if (set == nullptr || set->GetType(false) != 134 || set->GetSubtype() != subtype) {
    wrong = true;
    return nullptr;
  }
  return set;
}

bool UserJoint::Verify() {
  bool wrong = false;
  limit_ = dynamic_cast<mvkUserJointLimit*>(TemplateAt(kLimitPosition, kLimitSubtype, wrong));
  if (wrong) {
    ReportDesk(this, 1000, 42);
    return false;
  }
  friction_ = dynamic_cast<mvkUserJointFriction*>(TemplateAt(kFrictionPosition, kFrictionSubtype, wrong));
  if (wrong) {
    ReportDesk(this, 1000, 41);
    return false;
  }
  project* p = GetCurrentProject();
  mvkPassport* previous = this;
  for (int k = 0; k < 6; ++k) {
    const bool locked = OptionAt(kFirstFlagPosition + k) != kFreeOption + 2 * k;
    mvkPassport* child = FindChild(kNames[k]);
    if (locked) {
      if (child == nullptr) continue;
      const std::vector<mvkPassport*> users = velto::model::detail::Items(child->AllUsers());
      if (!users.empty()) {
        kvstring list, childName, jointName;
        for (mvkPassport* u : users) {
          if (u->IsIndirect()) continue;
          kvstring name;
          u->GetFullName(name);
          if (!list.empty()) list += ", ";
          list += name;
        }
        child->GetFullName(childName);
        GetFullName(jointName);
        GetInfoDesk()->Add(1000, 1, childName, jointName, list);
        return false;
      }
      for (mvkPassport*& c : children_)
        if (c == child) c = nullptr;
      if (p != nullptr && child->IsInProject()) {
        p->Remove(child);
      } else {
        delete child;
      }
      continue;
    }
    if (child == nullptr) {
      if (k < 3) {
        child = new mvkBodyNodeDisplacement(this, kNames[k], true);
      } else {
        child = new mvkSensorREP(this, kNames[k], true);
      }
      children_[k] = child;
    }
    if (auto* variable = dynamic_cast<mvkAngleAxis*>(child); variable != nullptr && GetNodeObject(0) != nullptr)
      variable->SetBodies(bodies_[0], GetNodeObject(0), bodies_[1], GetNodeObject(1), k % 3);
    if (p != nullptr) p->InsertAfter(previous, child);
    previous = child;
  }
  return true;
}

bool UserJoint::Fixation() {
  for (int k = 0; k < 6; ++k) locked_[k] = OptionAt(kFirstFlagPosition + k) != kFreeOption + 2 * k;
  rowKind_.clear();
  rowAxis_.clear();
  rowSide_.clear();
  auto addRow = [this](std::uint8_t kind, int axis) {
    rowKind_.push_back(kind);
    rowAxis_.push_back(axis);
    rowSide_.push_back(kLowerSide);
  };
  nR_ = 0;
  for (int k = 0; k < 3; ++k)
    if (locked_[k]) addRow(kTranslation, k);
  for (int k = 0; k < 3; ++k) {
    if (!locked_[3 + k]) continue;
    addRow(kRotation, k);
    ++nR_;
  }
  nL_ = static_cast<std::int32_t>(rowKind_.size());
  freeRotation_ = 0;
  if (nR_ == 2) {
    if (rowAxis_[nL_ - 1] == 1) {
      freeRotation_ = 2;
    } else if (rowAxis_[nL_ - 2] == 0) {
      freeRotation_ = 1;
    }
  }
  nF_ = 0;
  if (friction_ != nullptr) {
    for (int k = 0; k < 6; ++k)
      if (!locked_[k]) addRow(k < 3 ? kTranslation : kRotation, k % 3);
    nF_ = static_cast<std::int32_t>(rowKind_.size()) - nL_;
  }
  nB_ = 0;
  if (limit_ != nullptr) {
    double stop = 0.0;
    for (int k = 0; k < 3; ++k)
      if (!locked_[k] && (limit_->GetStop(k, true, true, stop) || limit_->GetStop(k, true, false, stop)))
        addRow(kTranslation, k);
    for (int k = 0; k < 3; ++k)
      if (!locked_[3 + k] && limit_->GetStop(k, false, true, stop)) addRow(kRotation, k);
    nB_ = static_cast<std::int32_t>(rowKind_.size()) - nL_ - nF_;
  }
  const int m = nL_ + nF_ + nB_;
  hasRows_ = m > 0;
  Allocate(2, std::max(1, m));

  kvcFlags = KVC_REACTIONS;
  if (nB_ > 0) kvcFlags |= KVC_SWITCHING;
  if (nF_ > 0) kvcFlags |= KVC_ITERATED | KVC_FRICTION;
  if (nL_ > 0 || nB_ > 0) kvcFlags |= KVC_POSITION_ROWS;
  kvcFlags |= KVC_VELOCITY_ROWS | KVC_JOINT;
  if (!hasRows_) RowFlags(0) = ROW_CLASS_A;
  for (int r = 0; r < nL_; ++r) RowFlags(r) = ROW_ACTIVE | ROW_CLASS_A | ROW_REPORT_POS | ROW_REPORT_VEL | ROW_JOINT;
  for (int r = nL_; r < nL_ + nF_; ++r) RowFlags(r) = ROW_ACTIVE | ROW_VELOCITY_LEVEL | ROW_REPORT_VEL | ROW_JOINT;
  for (int r = nL_ + nF_; r < m; ++r) RowFlags(r) = ROW_CLASS_B | ROW_REPORT_POS | ROW_REPORT_VEL | ROW_JOINT;
  keptAngles_ = vector3();
  return joint::Fixation();
}

bool UserJoint::IsSticking() const { return nF_ > 0 && IsRowActive(nL_); }

// ---- frames and relative motion -------------------------------------------------------------------------

void UserJoint::UpdateFrames() {
  const ConstraintNode& n0 = Node(0);
  const ConstraintNode& n1 = Node(1);
  frame0_ = AxA(n0.atom->GetRotation(), n0.local.rotation);
  const matrix g1 = AxA(n1.atom->GetRotation(), n1.local.rotation);
  for (int k = 0; k < 3; ++k) {
    axes0_[k] = frame0_.GetCol(k);
    axes1_[k] = g1.GetCol(k);
  }
  direction1_ = direction2_ = vector3();
  if (nR_ != 1) return;
  const int k = rowAxis_[nL_ - 1];
  meanAxis_ = axes0_[k] + axes1_[k];
  const double length = EuclidNorm(meanAxis_);
  if (length <= 0.0) return;
  const vector3 u = meanAxis_ / length;
  int least = 0;
  for (int j = 1; j < 3; ++j)
    if (std::fabs(VxV(u, axes0_[j])) < std::fabs(VxV(u, axes0_[least]))) least = j;
  direction1_ = VvV(u, axes0_[least]);
  direction1_ = direction1_ / EuclidNorm(direction1_);
  direction2_ = VvV(u, direction1_);
}

void UserJoint::RelativePlacement(vector3& d, vector3& phi) const {
  const ConstraintNode& n0 = Node(0);
  const ConstraintNode& n1 = Node(1);
  const trans t0 = AxA(n0.atom->GetTrans(), n0.local);
  const trans t1 = AxA(n1.atom->GetTrans(), n1.local);
  const trans t = iAxA(t0, t1);
  d = t.origin;
  phi = REPdo(t.rotation);
  for (int k = 0; k < 3; ++k) {
    if (locked_[k]) d[k] = 0.0;
    if (locked_[3 + k]) phi[k] = 0.0;
  }
}

void UserJoint::RelativeVelocity(vector3& v, vector3& w) const {
  const ConstraintNode& n0 = Node(0);
  const ConstraintNode& n1 = Node(1);
  const matrix g0 = AxA(n0.atom->GetRotation(), n0.local.rotation);
  const vector3 arm0 = MxV(n0.atom->GetRotation(), n0.local.origin);
  const vector3 arm1 = MxV(n1.atom->GetRotation(), n1.local.origin);
  const vector3 p0 = n0.atom->GetOrigin() + arm0, p1 = n1.atom->GetOrigin() + arm1;
  const vector3& w0 = n0.atom->GetOmega();
  const vector3& w1 = n1.atom->GetOmega();
  const vector3 v0 = n0.atom->GetVelocity() + VvV(w0, arm0);
  const vector3 v1 = n1.atom->GetVelocity() + VvV(w1, arm1);
  v = VxM((v1 - v0) - VvV(w0, p1 - p0), g0);
  w = VxM(w1 - w0, g0);
  for (int k = 0; k < 3; ++k) {
    if (locked_[k]) v[k] = 0.0;
    if (locked_[3 + k]) w[k] = 0.0;
  }
}

void UserJoint::RelativeAcceleration(vector3& a, vector3& alpha) const {
  const ConstraintNode& n0 = Node(0);
  const ConstraintNode& n1 = Node(1);
  const matrix g0 = AxA(n0.atom->GetRotation(), n0.local.rotation);
  const vector3 arm0 = MxV(n0.atom->GetRotation(), n0.local.origin);
  const vector3 arm1 = MxV(n1.atom->GetRotation(), n1.local.origin);
  const vector3 p0 = n0.atom->GetOrigin() + arm0, p1 = n1.atom->GetOrigin() + arm1;
  const vector3& w0 = n0.atom->GetOmega();
  const vector3& w1 = n1.atom->GetOmega();
  const vector3& e0 = n0.atom->GetAngularAcceleration();
  const vector3& e1 = n1.atom->GetAngularAcceleration();
  const vector3 a0 = n0.atom->GetAcceleration() + VvV(e0, arm0) + VvV(w0, VvV(w0, arm0));
  const vector3 a1 = n1.atom->GetAcceleration() + VvV(e1, arm1) + VvV(w1, VvV(w1, arm1));
  const vector3 dp = p1 - p0;
  a = VxM((a1 - a0) - VvV(e0, dp) - VvV(w0, VvV(w0, dp)), g0);
  alpha = VxM(e1 - e0, g0);
  for (int k = 0; k < 3; ++k) {
    if (locked_[k]) a[k] = 0.0;
    if (locked_[3 + k]) alpha[k] = 0.0;
  }
}

double UserJoint::TimeToStop() const {
  vector3 v, w, a, alpha;
  RelativeVelocity(v, w);
  RelativeAcceleration(a, alpha);
  const double tv = PartTimeToStop(v, a, stickVelocity);
  const double tw = PartTimeToStop(w, alpha, stickVelocity);
  return tv > 0.0 && tw > 0.0 ? std::max(tv, tw) : kNever;
}

// ---- rows -----------------------------------------------------------------------------------------------

bool UserJoint::calcErrPosVirtual() {
  UpdateFrames();
  for (int r = 0; r < nL_; ++r) {
    const vector3& d = axes0_[rowAxis_[r]];
    if (rowKind_[r] == kTranslation) {
      LinePosError(*this, r, 0, d, 1);
    } else if (nR_ == 3) {
      AxisPosErrorRep(*this, r, 0, d, 1);
    } else if (nR_ == 2) {
      AxisPosErrorAngle(*this, r, 0, d, 1, freeRotation_);
    } else {
      SumAxisPosError(*this, r, 0, d, 1, axes1_[rowAxis_[r]]);
    }
  }
  for (int r = nL_ + nF_; r < nL_ + nF_ + nB_; ++r) {
    if (!IsRowActive(r)) continue;
    const vector3& d = axes0_[rowAxis_[r]];
    if (rowKind_[r] == kTranslation) {
      LinePosError(*this, r, 0, d, 1);
    } else {
      AxisPosErrorRep(*this, r, 0, d, 1);
    }
    double stop = 0.0;
    if (limit_ == nullptr || !limit_->GetStop(rowAxis_[r], rowKind_[r] == kTranslation, rowSide_[r] == kLowerSide, stop))
      ReportError(kvstring::FromUtf8("UserJoint::calcErrPosVirtual(): некорректная работа ограничения"));
    posErrors.v[r] -= stop;
  }
  return true;
}

// The direction of friction row r: the joint axis, or with one locked rotation one of the two directions
// normal to the mean axis for the two rotational rows.
const vector3& UserJoint::FrictionRowDirection(int r) const {
  if (nR_ == 1 && rowKind_[r] == kRotation && r >= nL_ + nF_ - 2) return FrictionDirection(r - (nL_ + nF_ - 2));
  return axes0_[rowAxis_[r]];
}

bool UserJoint::calcJacobianVirtual() {
  if (!hasRows_) return true;
  for (int r = 0; r < nL_; ++r) {
    const vector3& d = axes0_[rowAxis_[r]];
    if (rowKind_[r] == kTranslation) {
      LineJacobian(*this, r, 0, d, 1);
    } else if (nR_ == 1) {
      SumAxisJacobian(*this, r, 0, d, 1, axes1_[rowAxis_[r]]);
    } else {
      AxisJacobian(*this, r, 0, d, 1);
    }
  }
  const bool sticking = IsSticking();
  for (int r = nL_; r < nL_ + nF_; ++r) {
    if (!sticking) {
      for (int i = 0; i < 2; ++i) {
        ConstraintNode& n = Node(i);
        n.worldRow[r] = n.referenceRow[r] = strength();
      }
      continue;
    }
    const vector3& d = FrictionRowDirection(r);
    if (rowKind_[r] == kTranslation) {
      LineJacobian(*this, r, 0, d, 1);
    } else {
      AxisJacobian(*this, r, 0, d, 1);
    }
  }
  for (int r = nL_ + nF_; r < nL_ + nF_ + nB_; ++r) {
    if (!IsRowActive(r)) {
      for (int i = 0; i < 2; ++i) {
        ConstraintNode& n = Node(i);
        n.worldRow[r] = n.referenceRow[r] = strength();
      }
      continue;
    }
    const vector3& d = axes0_[rowAxis_[r]];
    if (rowKind_[r] == kTranslation) {
      LineJacobian(*this, r, 0, d, 1);
    } else {
      AxisJacobian(*this, r, 0, d, 1);
    }
  }
  return true;
}

void UserJoint::VelocityLevelRows(RowTerm line, RowTerm axis, SumRowTerm sumAxis) {
  for (int r = 0; r < nL_; ++r) {
    const vector3& d = axes0_[rowAxis_[r]];
    if (rowKind_[r] == kTranslation) {
      line(*this, r, 0, d, 1);
    } else if (nR_ == 1) {
      sumAxis(*this, r, 0, d, 1, axes1_[rowAxis_[r]]);
    } else {
      axis(*this, r, 0, d, 1);
    }
  }
  if (IsSticking()) {
    for (int r = nL_; r < nL_ + nF_; ++r) {
      const vector3& d = FrictionRowDirection(r);
      (rowKind_[r] == kTranslation ? line : axis)(*this, r, 0, d, 1);
    }
  }
  for (int r = nL_ + nF_; r < nL_ + nF_ + nB_; ++r) {
    if (!IsRowActive(r)) continue;
    (rowKind_[r] == kTranslation ? line : axis)(*this, r, 0, axes0_[rowAxis_[r]], 1);
  }
}

bool UserJoint::calcErrVelVirtual() {
  if (hasRows_) VelocityLevelRows(&LineVelError, &AxisVelError, &SumAxisVelError);
  return true;
}

bool UserJoint::calcAccTermsVirtual() {
  if (hasRows_) VelocityLevelRows(&LineAccTerms, &AxisAccTerms, &SumAxisAccTerms);
  return true;
}

// ---- friction -------------------------------------------------------------------------------------------

void UserJoint::FillQuantities(UserJointQuantities& q) const {
  q.n = nL_;
  q.k = nR_;
  for (int r = 0; r < 6 && r < RowCount() && r < nL_ + nF_; ++r) {
    q.axis[r] = rowAxis_[r];
    q.R[r] = reactions.v[r];
  }
  q.threshold = stickVelocity;
  q.F = iteratedValue;
  q.u = meanAxis_;
}

vector3 UserJoint::FrictionArms() const {
  UserJointQuantities q;
  FillQuantities(q);
  return friction_->FrictionArms(q);
}

double UserJoint::RowVelocity(int r, const vector3& v, const vector3& w) const {
  if (rowKind_[r] == kTranslation) return v[rowAxis_[r]];
  if (nR_ == 1 && FrictionRow(r) && r >= nL_ + nF_ - 2) return VxV(MxV(frame0_, w), FrictionRowDirection(r));
  return w[rowAxis_[r]];
}

void UserJoint::GetIterationChange(double& now, double& before) {
  before = iteratedValue;
  now = 0.0;
  if (friction_ != nullptr && nF_ > 0) {
    UserJointQuantities q;
    FillQuantities(q);
    now = friction_->FrictionLimit(q);
  }
  iteratedValue = now;
}

bool UserJoint::CalcSwitchForces() {
  if (nF_ == 0) return true;
  Node(0).switchForce = Node(1).switchForce = strength();
  if (friction_ == nullptr || IsSticking()) return true;
  UserJointQuantities q;
  FillQuantities(q);
  RelativeVelocity(q.v, q.w);
  const strength local = friction_->FrictionWrench(q);
  const vector3 f = MxV(frame0_, local.force);
  const vector3 n = MxV(frame0_, local.moment);
  const ConstraintNode& n0 = Node(0);
  const ConstraintNode& n1 = Node(1);
  const vector3 p1 = n1.atom->GetOrigin() + MxV(n1.atom->GetRotation(), n1.local.origin);
  // The screw at P1, taken about each body's reference point.
  Node(1).switchForce = move0(strength(f, n), p1 - n1.atom->GetOrigin());
  Node(0).switchForce = move0(strength(-f, -n), p1 - n0.atom->GetOrigin());
  return true;
}

void UserJoint::SetFrictionRows(bool active) {
  for (int r = nL_; r < nL_ + nF_; ++r) {
    if (active) {
      EnableRow(r);
    } else {
      DisableRow(r);
    }
  }
}

void UserJoint::TryStick() {
  if (nF_ == 0 || friction_ == nullptr || IsSticking()) return;
  vector3 v, w;
  RelativeVelocity(v, w);
  if (MaxAbs(v) < stickVelocity && MaxAbs(w) < stickVelocity) SetFrictionRows(true);
}

int UserJoint::FrictionDecision(double step) const {
  if (nF_ == 0 || friction_ == nullptr) return 0;
  vector3 v, w, a, alpha;
  RelativeVelocity(v, w);
  RelativeAcceleration(a, alpha);
  const double eps = stickVelocity;
  const bool slow = MaxAbs(v) < eps && MaxAbs(w) < eps;
  if (IsSticking()) {
    if (slow) return (eps < step * MaxAbs(a) || eps < step * MaxAbs(alpha)) ? 1 : 0;
    return step < TimeToStop() ? 1 : 0;
  }
  if (!slow) return step > TimeToStop() ? 2 : 0;
  const vector3 arms = FrictionArms();
  const double limit = friction_->FrictionFactor() * iteratedValue;
  for (int r = nL_; r < nL_ + nF_; ++r) {
    const double acc = RowVelocity(r, a, alpha);
    const double bound = rowDiagonal.v[r] * limit * (rowKind_[r] == kTranslation ? 1.0 : arms[rowAxis_[r]]);
    if (std::fabs(acc) > bound) return 0;
  }
  return 2;
}

bool UserJoint::CheckStep(double step) { return FrictionDecision(step) == 0; }

bool UserJoint::AdjustReactions() {
  if (nF_ == 0 || friction_ == nullptr || !IsSticking()) return false;
  vector3 v, w;
  RelativeVelocity(v, w);
  bool changed = false;
  for (int r = nL_; r < nL_ + nF_; ++r) {
    const double c = RowVelocity(r, v, w);
    double& lambda = reactions.v[r];
    if (std::fabs(c) >= stickVelocity && !IsZero(lambda) && c * lambda > 0.0) {
      lambda = 0.0;
      changed = true;
    }
  }
  UserJointQuantities q;
  FillQuantities(q);
  const double f = friction_->FreeReactionNorm(q);
  const double fk = iteratedValue;
  if (friction_->FrictionFactor() * fk < f && !IsZero(f)) {
    const double factor = fk / f;
    if (std::fabs(factor - 1.0) > 1e-6) {
      for (int r = nL_; r < nL_ + nF_; ++r) reactions.v[r] *= factor;
      changed = true;
    }
  }
  return changed;
}

void UserJoint::GetRowBounds(int row, bool& hasLower, double& lower, bool& hasUpper, double& upper) {
  if (LimitRow(row)) {
    // A stop only pushes the coordinate back into its range.
    hasLower = rowSide_[row] == kLowerSide;
    hasUpper = !hasLower;
    lower = upper = 0.0;
    return;
  }
  if (row >= nL_ + nF_ + nB_) return;
  if (row < nL_ || friction_ == nullptr) {
    hasLower = hasUpper = false;
    lower = upper = 0.0;
    return;
  }
  double bound = friction_->FrictionFactor() * iteratedValue;
  if (rowKind_[row] == kRotation) bound *= FrictionArms()[rowAxis_[row]];
  hasLower = hasUpper = true;
  lower = -bound;
  upper = bound;
  vector3 v, w;
  RelativeVelocity(v, w);
  const double c = RowVelocity(row, v, w);
  // Velocities below the stick threshold count as rest.
  if (c >= stickVelocity) upper = 0.0;
  if (c <= -stickVelocity) lower = 0.0;
}

// ---- limits ---------------------------------------------------------------------------------------------

bool UserJoint::LimitCrossed(int r, const vector3& d, const vector3& phi, int& side) const {
  int crossed = 0;
  if (!limit_->CheckAxis(d, phi, keptAngles_, rowAxis_[r], rowKind_[r] == kTranslation, crossed)) return false;
  side = crossed;
  return true;
}

bool UserJoint::CheckLimits() {
  if (nB_ == 0 || limit_ == nullptr) return true;
  bool placed = false;
  vector3 d, phi;
  for (int r = nL_ + nF_; r < nL_ + nF_ + nB_; ++r) {
    if (IsRowActive(r)) continue;
    if (!placed) {
      RelativePlacement(d, phi);
      placed = true;
    }
    int side = 0;
    if (LimitCrossed(r, d, phi, side)) return false;
  }
  return true;
}

void UserJoint::ApplySwitch(double step) {
  if (const int decision = FrictionDecision(step); decision != 0) SetFrictionRows(decision == 2);
  if (nB_ == 0 || limit_ == nullptr) return;
  vector3 d, phi, v, w;
  RelativePlacement(d, phi);
  RelativeVelocity(v, w);
  for (int r = nL_ + nF_; r < nL_ + nF_ + nB_; ++r) {
    int side = 0;
    if (!IsRowActive(r)) {
      if (!LimitCrossed(r, d, phi, side)) continue;
      rowSide_[r] = static_cast<std::uint8_t>(side);
      EnableRow(r);
      continue;
    }
    // Released when the stop no longer pushes and the coordinate moves back into its range.
    const double c = RowVelocity(r, v, w);
    const bool inward = rowSide_[r] == kLowerSide ? c >= stickVelocity : c <= -stickVelocity;
    if (IsZero(reactions.v[r]) && inward) DisableRow(r);
  }
}

void UserJoint::KeepState() {
  if (nB_ == 0 || Node(0).atom == nullptr || Node(1).atom == nullptr) return;
  vector3 d;
  RelativePlacement(d, keptAngles_);
}

void UserJoint::ClearKeptState() { KeepState(); }
