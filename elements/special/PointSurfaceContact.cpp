#include "elements/special/PointSurfaceContact.h"

#include "desk/InfoDesk.h"
#include "elements/sensors/SensorList.h"
#include "kernel/Atoms.h"
#include "model/Function.h"
#include "model/KernelLink.h"
#include "model/LocalSystem.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/geometry/Node.h"
#include "model/geometry/Plane.h"
#include "model/geometry/Point.h"
#include "numerics/Tolerance.h"

#include <cmath>

using velto::special::PointContact;

namespace {

using velto::forces::ForceUnits;
using velto::forces::Units;

enum Position { kPoint = 0, kSurface, kLaw, kKfr, kFfr, kCr, kFd, kDmax };
using velto::special::AsLawFunction;
using velto::special::FirstBody;
constexpr int kPenetrationCode = 93;
constexpr double kOnsetLimit = 1e-4;  // m

}  // namespace

forcePointSurface::forcePointSurface() : ContactForce(121) {
  new ObjectInfo(this, kPenetrationCode, Units(0, 1, 0), kvstring("distance"));
}

// ===== Checks =====

bool forcePointSurface::Verify() {
  if (!velto::kernel_link::IsResearch()) {
    // D_max and the search band.
    Dmax_ = 1.0;
    if (Given(kDmax)) {
      mvkPassport* p = GetParam(kDmax);
      if (!p || !p->ChangeUnits(Units(0, 1, 0))) {
        Report(1100, 85);
        return false;
      }
      if (!ValueAt(kDmax, &Dmax_)) return false;
      if (!(Dmax_ > 0.0)) {
        Report(1100, 86);
        return false;
      }
    }
    band_ = 4.0 * Dmax_;

    // The elastic law: a function of the penetration, or a constant stiffness.
    if (!Given(kLaw)) {
      Report(5500, 6);
      return false;
    }
    elastic_ = nullptr;
    if (function* fn = AsLawFunction(GetParam(kLaw))) {
      if (fn->GetArgCount() > 1) {
        ReportArguments(kLaw, 1);
        return false;
      }
      if (!fn->ChangeUnits(ForceUnits())) {
        Report(1100, 1, ForceUnits().GetUnitsText(), FullNameOf(fn));
        return false;
      }
      if (fn->GetArgCount() == 1) {
        saUnits* au = fn->GetArgUnits(0);
        if (!au || !au->IsSameDimension(Units(0, 1, 0))) {
          Report(1100, 2, Units(0, 1, 0).GetUnitsText(), FullNameOf(fn));
          return false;
        }
      }
      if (!CheckZeroAtOrigin(fn, fn->GetArgCount())) return false;
      elastic_ = fn;
    } else {
      const saUnits stiffness = Units(1, 0, -2);
      mvkPassport* p = GetParam(kLaw);
      if (!p || !p->ChangeUnits(stiffness)) {
        Report(1100, 3, stiffness.GetUnitsText());
        return false;
      }
      if (!ValueAt(kLaw, &c_)) return false;
      if (!(c_ >= 0.0)) {
        Report(1100, 4);
        return false;
      }
    }

    if (!ReadLaws({kKfr, kFfr, kCr, kFd})) return false;

    // The point and the surface: a plane or a sphere.
    point_ = dynamic_cast<mvkPoint*>(GetParam(kPoint));
    surface_ = dynamic_cast<mvkBaseSurface*>(GetParam(kSurface));
    const bool plane = surface_ && surface_->GetType(false) == 108 && dynamic_cast<mvkPlane*>(surface_);
    const bool sphere = surface_ && surface_->GetType(false) == 105 && surface_->GetSubtype() == 218;
    if (!point_ || !(plane || sphere)) {
      Report(1100, 83);
      return false;
    }
    sphere_ = sphere;
  }
  // The "distance" variable goes into the project with its element.
  JoinOutputsToProject(this);
  return true;
}

// ===== Life cycle =====

bool forcePointSurface::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  return BuildAttachNodes();
}

bool forcePointSurface::Fixation() {
  pointBody_ = FirstBody(point_);
  surfaceBody_ = FirstBody(surface_);
  if (pointBody_ == nullptr) {
    Report(1100, 84, FullNameOf(point_));
    return false;
  }
  if (surfaceBody_ == nullptr) {
    Report(1100, 84, FullNameOf(surface_));
    return false;
  }
  if (pointBody_ == surfaceBody_) {
    Report(1100, 112, FullNameOf(this));
    return false;
  }
  // Node 0 at the point in its body; node 1 at the surface's frame in the surface's body.
  const vector3 local = TransPoint(GetRelativeTrans(pointBody_, nullptr), point_->gPoint3());
  trans t0;
  t0.origin = local;
  if (!FixAttachNodes(pointBody_, t0, surfaceBody_, GetRelativeTrans(surfaceBody_, surface_))) return false;
  if (sphere_) {
    radius_ = surface_->GetRadius();
  } else {
    auto* plane = static_cast<mvkPlane*>(surface_);
    sizeX_ = plane->GetSizeX();
    sizeY_ = plane->GetSizeY();
  }
  inContact_ = keptInContact_ = false;
  return ForceElement::Fixation();
}

void forcePointSurface::Reset() {
  ReattachNodes(pointBody_, surfaceBody_);
  inContact_ = keptInContact_ = false;
  distance_ = 0.0;
  ForceElement::Reset();
}

bool forcePointSurface::SetActive(bool on) {
  inContact_ = keptInContact_ = false;
  return ForceElement::SetActive(on);
}

// ===== Contact =====

bool forcePointSurface::FindContact(vector3& p, PointContact& contact, bool& found) {
  const ConstraintNode& a = Node(0);
  const ConstraintNode& b = Node(1);
  if (!a.atom || !b.atom) return false;
  p = a.atom->PointPosition(a.local.origin);
  if (sphere_) {
    found = velto::special::PointSphereContact(p, b.atom->PointPosition(b.local.origin), radius_, band_, contact);
  } else {
    trans frame;
    frame.rotation = b.atom->GetRotation() * b.local.rotation;
    frame.origin = b.atom->PointPosition(b.local.origin);
    found = velto::special::PointPlaneContact(p, frame, sizeX_, sizeY_, band_, contact);
  }
  return true;
}

bool forcePointSurface::UpdateContact() {
  PointContact contact;
  contact.normal = normal_;
  bool found = false;
  if (!FindContact(position_, contact, found)) return false;
  distance_ = contact.distance;
  if (found) normal_ = contact.normal;
  inContact_ = found && -Dmax_ < distance_ && distance_ < 0.0;
  vn_ = 0.0;
  vt_ = vector3();
  vtNorm_ = 0.0;
  if (inContact_) {
    // The velocity of the point relative to the surface's body, at the point.
    const ConstraintNode& a = Node(0);
    const ConstraintNode& b = Node(1);
    const vector3 vp = a.atom->PointVelocity(a.local.origin);
    const vector3 vs = b.atom->GetVelocity() + VvV(b.atom->GetOmega(), position_ - b.atom->GetOrigin());
    const vector3 v = vp - vs;
    vn_ = VxV(v, normal_);
    vt_ = v - normal_ * vn_;
    vtNorm_ = EuclidNorm(vt_);
  }
  return true;
}

bool forcePointSurface::CalcContactForce() {
  N_ = Fdamp_ = Ffric_ = 0.0;
  if (!UpdateContact()) return false;
  if (!inContact_) return true;
  const double depth = -distance_;
  double elastic = 0.0;
  if (elastic_) {
    if (!static_cast<function*>(elastic_)->Value(&elastic, depth)) {
      Report(1100, 52);
      return false;
    }
  } else {
    elastic = c_ * depth;
  }
  if (!Damping(elastic, vn_, &Fdamp_)) return false;
  N_ = elastic + Fdamp_;
  if (!Friction(N_, vtNorm_, &Ffric_)) return false;
  if (!std::isfinite(N_) || !std::isfinite(Ffric_)) {
    Report(1100, 51);
    return false;
  }
  return true;
}

bool forcePointSurface::compute() {
  if (!IsSwitchedOn()) return true;
  if (!CalcContactForce()) return false;
  vector3 F;
  if (inContact_) {
    const double nn = EuclidNorm(normal_);
    if (nn > 0.0) F = normal_ * (N_ / nn);
    if (vtNorm_ > 0.0) F = F - vt_ * (Ffric_ / vtNorm_);
  }
  // The point's body takes F at the point; the surface's body −F at the same point, carried to node 1.
  const ConstraintNode& b = Node(1);
  const vector3 o1 = b.atom->PointPosition(b.local.origin);
  SetPairForces(F, vector3(), F * -1.0, VvV(position_ - o1, F * -1.0));
  return true;
}

bool forcePointSurface::CheckLimits() {
  if (!IsSwitchedOn() || keptInContact_) return true;
  vector3 p;
  PointContact contact;
  bool found = false;
  if (!FindContact(p, contact, found)) return true;
  const bool touching = found && -Dmax_ < contact.distance && contact.distance < 0.0;
  return !(touching && -contact.distance > kOnsetLimit);
}

void forcePointSurface::KeepState() {
  vector3 p;
  PointContact contact;
  bool found = false;
  if (FindContact(p, contact, found))
    keptInContact_ = found && -Dmax_ < contact.distance && contact.distance < 0.0;
  else
    keptInContact_ = inContact_;
}

vector3& forcePointSurface::GetAttachPoint(vector3& out, mvkPassport* body) {
  if (point_ && body && (body == pointBody_ || body == surfaceBody_)) {
    out = point_->gPoint3();
    return out;
  }
  return ForceElement::GetAttachPoint(out, body);
}

bool forcePointSurface::GetInfoValue(int code, double* out) {
  if (code != kPenetrationCode) return false;
  *out = GetPenetration();
  return true;
}
