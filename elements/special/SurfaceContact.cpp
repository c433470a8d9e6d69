#include "elements/special/SurfaceContact.h"

#include "kernel/Atoms.h"
#include "model/KernelLink.h"
#include "model/LocalSystem.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/geometry/Node.h"
#include "model/geometry/Plane.h"
#include "numerics/Tolerance.h"

#include <cmath>

using velto::special::SphereContact;

namespace {
using velto::forces::Units;

enum Position { kSurfaceA = 0, kSurfaceB, kStiffnessA, kStiffnessB, kKfr, kFfr, kCr, kFd };
using velto::kinds::kBodyType;
constexpr double kOnsetLimit = 1e-4;  // m

mvkPassport* BodyOfSurface(mvkPassport* obj) {
  for (mvkPassport* c = obj ? obj->GetContainer() : nullptr; c; c = c->GetContainer()) {
    if (c->GetType(false) == kBodyType) return c;
    if (c->GetContainer() == c) break;
  }
  return nullptr;
}

mvkBaseSurface* AsSphere(mvkPassport* obj) {
  auto* s = dynamic_cast<mvkBaseSurface*>(obj);
  return s && s->GetType(false) == 105 && s->GetSubtype() == 218 ? s : nullptr;
}
}  // namespace

forceSurfaceSurface::forceSurfaceSurface() : ContactForce(123) {}

bool forceSurfaceSurface::Verify() {
  if (velto::kernel_link::IsResearch()) return true;
  sphereA_ = AsSphere(GetParam(kSurfaceA));
  sphereB_ = AsSphere(GetParam(kSurfaceB));
  if (!sphereA_ || !sphereB_) {
    Report(1100, 83);
    return false;
  }
  // Stiffnesses per unit volume, N/m3 (a plain number takes that unit).
  const saUnits perVolume = Units(1, -2, -2);
  double* out[2] = {&kA_, &kB_};
  for (int i = 0; i < 2; ++i) {
    mvkPassport* p = GetParam(kStiffnessA + i);
    if (!p || !p->ChangeUnits(perVolume)) {
      Report(1100, 91, FullNameOf(GetParam(kSurfaceA + i)), perVolume.GetUnitsText());
      return false;
    }
    if (!ValueAt(kStiffnessA + i, out[i])) return false;
    if (!(*out[i] >= 0.0)) {
      Report(1100, 4);
      return false;
    }
  }
  k_ = kA_ + kB_ > 0.0 ? kA_ * kB_ / (kA_ + kB_) : 0.0;
  return ReadLaws({kKfr, kFfr, kCr, kFd});
}

bool forceSurfaceSurface::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  inContact_ = keptInContact_ = false;
  if (node0_ == nullptr) {
    node0_ = new mvkNodeConst(false, false);
    node1_ = new mvkNodeConst(false, false);
    AdoptInternal(node0_);
    AdoptInternal(node1_);
    SetNode(0, node0_);
    SetNode(1, node1_);
  }
  return node0_->Build() && node1_->Build();
}

bool forceSurfaceSurface::Fixation() {
  bodyA_ = BodyOfSurface(sphereA_);
  bodyB_ = BodyOfSurface(sphereB_);
  if (bodyA_ == nullptr) {
    Report(1100, 84, FullNameOf(sphereA_));
    return false;
  }
  if (bodyB_ == nullptr) {
    Report(1100, 84, FullNameOf(sphereB_));
    return false;
  }
  if (sphereA_ == sphereB_ || bodyA_ == bodyB_) {
    Report(1100, 112, FullNameOf(this));
    return false;
  }
  // The nodes at the centres, in their bodies.
  node0_->SetConstPlacement(GetRelativeTrans(bodyA_, sphereA_));
  node1_->SetConstPlacement(GetRelativeTrans(bodyB_, sphereB_));
  if (node0_->GetContainer() != bodyA_) bodyA_->RegisterWorker(node0_);
  if (node1_->GetContainer() != bodyB_) bodyB_->RegisterWorker(node1_);
  if (!node0_->Fixation() || !node1_->Fixation()) return false;
  RA_ = sphereA_->GetRadius();
  RB_ = sphereB_->GetRadius();
  inContact_ = keptInContact_ = false;
  return ForceElement::Fixation();
}

void forceSurfaceSurface::Reset() {
  if (bodyA_ && node0_ && node0_->GetContainer() != bodyA_) bodyA_->RegisterWorker(node0_);
  if (bodyB_ && node1_ && node1_->GetContainer() != bodyB_) bodyB_->RegisterWorker(node1_);
  inContact_ = keptInContact_ = false;
  contact_ = SphereContact();
  ForceElement::Reset();
}

bool forceSurfaceSurface::SetActive(bool on) {
  inContact_ = keptInContact_ = false;
  return ForceElement::SetActive(on);
}

bool forceSurfaceSurface::FindContact(SphereContact& contact, bool* found) {
  const ConstraintNode& a = Node(0);
  const ConstraintNode& b = Node(1);
  if (!a.atom || !b.atom) return false;
  *found = velto::special::SphereSphereContact(a.atom->PointPosition(a.local.origin), RA_,
                                               b.atom->PointPosition(b.local.origin), RB_, contact);
  return true;
}

bool forceSurfaceSurface::CalcContactForce() {
  N_ = Fdamp_ = Ffric_ = 0.0;
  bool found = false;
  if (!FindContact(contact_, &found)) return false;
  inContact_ = found && contact_.gap < 0.0;
  vn_ = 0.0;
  vt_ = vector3();
  vtNorm_ = 0.0;
  if (!inContact_) return true;
  // The velocity of A's material point at the contact point relative to B's.
  const ConstraintNode& a = Node(0);
  const ConstraintNode& b = Node(1);
  const vector3& P = contact_.point;
  const vector3 va = a.atom->GetVelocity() + VvV(a.atom->GetOmega(), P - a.atom->GetOrigin());
  const vector3 vb = b.atom->GetVelocity() + VvV(b.atom->GetOmega(), P - b.atom->GetOrigin());
  const vector3 v = va - vb;
  vn_ = VxV(v, contact_.normal);
  vt_ = v - contact_.normal * vn_;
  vtNorm_ = EuclidNorm(vt_);
  const double elastic = std::fabs(k_ * contact_.volume);
  if (!Damping(elastic, vn_, &Fdamp_)) return false;
  N_ = elastic + Fdamp_;
  if (!Friction(N_, vtNorm_, &Ffric_)) return false;
  if (!std::isfinite(N_) || !std::isfinite(Ffric_)) {
    Report(1100, 51);
    return false;
  }
  return true;
}

bool forceSurfaceSurface::compute() {
  if (!IsSwitchedOn()) return true;
  if (!CalcContactForce()) return false;
  vector3 F;
  if (inContact_) {
    F = contact_.normal * N_;
    if (vtNorm_ > 0.0) F = F - vt_ * (Ffric_ / vtNorm_);
  }
  // A takes F at the contact point, B the opposite; both carried to their centres.
  const ConstraintNode& a = Node(0);
  const ConstraintNode& b = Node(1);
  const vector3 oA = a.atom->PointPosition(a.local.origin);
  const vector3 oB = b.atom->PointPosition(b.local.origin);
  const vector3& P = contact_.point;
  SetPairForces(F, VvV(P - oA, F), F * -1.0, VvV(P - oB, F * -1.0));
  return true;
}

bool forceSurfaceSurface::CheckLimits() {
  if (!IsSwitchedOn() || keptInContact_) return true;
  SphereContact contact;
  bool found = false;
  if (!FindContact(contact, &found)) return true;
  return !(found && contact.gap < -kOnsetLimit);
}

void forceSurfaceSurface::KeepState() {
  SphereContact contact;
  bool found = false;
  if (FindContact(contact, &found))
    keptInContact_ = found && contact.gap < 0.0;
  else
    keptInContact_ = inContact_;
}

vector3& forceSurfaceSurface::GetAttachPoint(vector3& out, mvkPassport* body) {
  if (body && (body == bodyA_ || body == bodyB_)) {
    out = contact_.point;
    return out;
  }
  return ForceElement::GetAttachPoint(out, body);
}
