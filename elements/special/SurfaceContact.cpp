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
using velto::special::SurfacePatch;

namespace {
using velto::forces::Units;

enum Position { kSurfaceA = 0, kSurfaceB, kStiffnessA, kStiffnessB, kKfr, kFfr, kCr, kFd };
using velto::special::FirstBody;
constexpr double kOnsetLimit = 1e-4;  // m

mvkBaseSurface* AsSphere(mvkPassport* obj) {
  auto* s = dynamic_cast<mvkBaseSurface*>(obj);
  return s && s->GetType(false) == 105 && s->GetSubtype() == 218 ? s : nullptr;
}

mvkPlane* PlaneSurface(mvkPassport* obj) {
  return obj && obj->GetType(false) == 108 ? dynamic_cast<mvkPlane*>(obj) : nullptr;
}
}  // namespace

forceSurfaceSurface::forceSurfaceSurface() : ContactForce(123) {}

bool forceSurfaceSurface::Verify() {
  if (velto::kernel_link::IsResearch()) return true;
  // The pair: the sphere is A whichever position it takes.
  mvkPassport* first = GetParam(kSurfaceA);
  mvkPassport* second = GetParam(kSurfaceB);
  int positionA = kSurfaceA;
  surfaceA_ = surfaceB_ = nullptr;
  if (AsSphere(first) && AsSphere(second)) {
    surfaceA_ = AsSphere(first);
    surfaceB_ = AsSphere(second);
    plane_ = false;
    level_ = 0;
  } else if (AsSphere(first) && PlaneSurface(second)) {
    surfaceA_ = AsSphere(first);
    surfaceB_ = PlaneSurface(second);
    plane_ = true;
    level_ = 2;
  } else if (PlaneSurface(first) && AsSphere(second)) {
    surfaceA_ = AsSphere(second);
    surfaceB_ = PlaneSurface(first);
    positionA = kSurfaceB;
    plane_ = true;
    level_ = 2;
  } else {
    Report(1100, 83);
    return false;
  }
  // A plane without an area has no rectangle to touch.
  if (plane_) {
    auto* plane = static_cast<mvkPlane*>(surfaceB_);
    if (!(plane->GetSizeX() > 0.0) || !(plane->GetSizeY() > 0.0)) {
      Report(1100, 83);
      return false;
    }
  }
  // Stiffnesses per unit volume, N/m3 (a plain number takes that unit), each with its own surface.
  const saUnits perVolume = Units(1, -2, -2);
  double k[2] = {0.0, 0.0};
  for (int i = 0; i < 2; ++i) {
    mvkPassport* p = GetParam(kStiffnessA + i);
    if (!p || !p->ChangeUnits(perVolume)) {
      Report(1100, 91, FullNameOf(GetParam(kSurfaceA + i)), perVolume.GetUnitsText());
      return false;
    }
    if (!ValueAt(kStiffnessA + i, &k[i])) return false;
    if (!(k[i] >= 0.0)) {
      Report(1100, 4);
      return false;
    }
  }
  kA_ = positionA == kSurfaceA ? k[0] : k[1];
  kB_ = positionA == kSurfaceA ? k[1] : k[0];
  return ReadLaws({kKfr, kFfr, kCr, kFd});
}

bool forceSurfaceSurface::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  inContact_ = keptInContact_ = false;
  return BuildAttachNodes();
}

bool forceSurfaceSurface::Fixation() {
  bodyA_ = FirstBody(surfaceA_);
  bodyB_ = FirstBody(surfaceB_);
  if (bodyA_ == nullptr) {
    Report(1100, 84, FullNameOf(surfaceA_));
    return false;
  }
  if (bodyB_ == nullptr) {
    Report(1100, 84, FullNameOf(surfaceB_));
    return false;
  }
  if (surfaceA_ == surfaceB_ || bodyA_ == bodyB_) {
    Report(1100, 112, FullNameOf(this));
    return false;
  }
  // Node 0 at the sphere's centre in its body, node 1 at B's frame in its body.
  if (!FixAttachNodes(bodyA_, GetRelativeTrans(bodyA_, surfaceA_), bodyB_, GetRelativeTrans(bodyB_, surfaceB_)))
    return false;
  RA_ = surfaceA_->GetRadius();
  if (plane_) {
    auto* plane = static_cast<mvkPlane*>(surfaceB_);
    sizeX_ = plane->GetSizeX();
    sizeY_ = plane->GetSizeY();
  } else {
    RB_ = surfaceB_->GetRadius();
  }
  inContact_ = keptInContact_ = false;
  return ForceElement::Fixation();
}

void forceSurfaceSurface::Reset() {
  ReattachNodes(bodyA_, bodyB_);
  inContact_ = keptInContact_ = false;
  patch_ = SurfacePatch();
  ForceElement::Reset();
}

bool forceSurfaceSurface::SetActive(bool on) {
  inContact_ = keptInContact_ = false;
  return ForceElement::SetActive(on);
}

bool forceSurfaceSurface::FindContact(SurfacePatch& patch, bool* found) {
  const ConstraintNode& a = Node(0);
  const ConstraintNode& b = Node(1);
  if (!a.atom || !b.atom) return false;
  const vector3 cA = a.atom->PointPosition(a.local.origin);
  if (plane_) {
    trans frame;
    frame.rotation = b.atom->GetRotation() * b.local.rotation;
    frame.origin = b.atom->PointPosition(b.local.origin);
    *found = velto::special::SpherePlaneContact(cA, RA_, frame, sizeX_, sizeY_, kA_, kB_, level_, patch);
    return true;
  }
  // Two spheres: one facet along the line of centres.
  SphereContact contact;
  *found = velto::special::SphereSphereContact(cA, RA_, b.atom->PointPosition(b.local.origin), RB_, contact);
  const double sum = kA_ + kB_;
  const double k = sum > 0.0 ? kA_ * kB_ / sum : 0.0;
  patch.gap = contact.gap;
  patch.count = 1;
  patch.reference = patch.point[0] = contact.point;
  patch.normal[0] = contact.normal;
  patch.force[0] = std::fabs(k * contact.volume);
  return true;
}

bool forceSurfaceSurface::CalcContactForces() {
  for (int i = 0; i < velto::special::kMaxFacets; ++i) {
    N_[i] = Ffric_[i] = 0.0;
    vt_[i] = vector3();
  }
  bool found = false;
  if (!FindContact(patch_, &found)) return false;
  inContact_ = found && patch_.gap < 0.0;
  if (!inContact_) return true;
  const ConstraintNode& a = Node(0);
  const ConstraintNode& b = Node(1);
  for (int i = 0; i < patch_.count; ++i) {
    // The velocity of A's material point at the facet point relative to B's.
    const vector3& P = patch_.point[i];
    const vector3 va = a.atom->GetVelocity() + VvV(a.atom->GetOmega(), P - a.atom->GetOrigin());
    const vector3 vb = b.atom->GetVelocity() + VvV(b.atom->GetOmega(), P - b.atom->GetOrigin());
    const vector3 v = va - vb;
    const double vn = VxV(v, patch_.normal[i]);
    vt_[i] = v - patch_.normal[i] * vn;
    const double elastic = patch_.force[i];
    double damping = 0.0;
    if (!Damping(elastic, vn, &damping)) return false;
    N_[i] = elastic + damping;
    if (!Friction(N_[i], EuclidNorm(vt_[i]), &Ffric_[i])) return false;
    if (!std::isfinite(N_[i]) || !std::isfinite(Ffric_[i])) {
      Report(1100, 51);
      return false;
    }
  }
  return true;
}

double forceSurfaceSurface::NormalForce() const {
  double sum = 0.0;
  if (inContact_)
    for (int i = 0; i < patch_.count; ++i) sum += N_[i];
  return sum;
}

bool forceSurfaceSurface::compute() {
  if (!IsSwitchedOn()) return true;
  if (!CalcContactForces()) return false;
  // A takes every facet's force at its point, B the opposite; both carried to their nodes.
  const ConstraintNode& a = Node(0);
  const ConstraintNode& b = Node(1);
  const vector3 oA = a.atom->PointPosition(a.local.origin);
  const vector3 oB = b.atom->PointPosition(b.local.origin);
  vector3 F, MA, MB;
  if (inContact_) {
    for (int i = 0; i < patch_.count; ++i) {
      vector3 f = patch_.normal[i] * N_[i];
      const double vt = EuclidNorm(vt_[i]);
      if (vt > 0.0) f = f - vt_[i] * (Ffric_[i] / vt);
      F = F + f;
      MA = MA + VvV(patch_.point[i] - oA, f);
      MB = MB + VvV(patch_.point[i] - oB, f * -1.0);
    }
  }
  SetPairForces(F, MA, F * -1.0, MB);
  return true;
}

bool forceSurfaceSurface::CheckLimits() {
  if (!IsSwitchedOn() || keptInContact_) return true;
  SurfacePatch patch;
  bool found = false;
  if (!FindContact(patch, &found)) return true;
  return !(found && patch.gap < -kOnsetLimit);
}

void forceSurfaceSurface::KeepState() {
  SurfacePatch patch;
  bool found = false;
  if (FindContact(patch, &found))
    keptInContact_ = found && patch.gap < 0.0;
  else
    keptInContact_ = inContact_;
}

vector3& forceSurfaceSurface::GetAttachPoint(vector3& out, mvkPassport* body) {
  if (body && (body == bodyA_ || body == bodyB_)) {
    out = patch_.reference;
    return out;
  }
  return ForceElement::GetAttachPoint(out, body);
}
