#include "elements/forces/ForceImage.h"

#include "kernel/Constraint.h"
#include "kernel/ForceElement.h"
#include "kernel/ProjectRun.h"
#include "model/Gravity.h"
#include "model/KernelLink.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "elements/bodies/Body.h"
#include "model/TypeCodes.h"
#include "model/geometry/GeomPrimitives.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Point.h"
#include "elements/joints/Joint.h"
#include "numerics/Tolerance.h"
#include "desk/InfoDesk.h"

#include <memory>

namespace {

using velto::kinds::kBodyType;
using velto::kinds::kJointType;
using velto::kinds::kForceType;
using velto::kinds::kPointType;

kvstring ElementImageName(mvkPassport* element, int point) {
  kvstring name;
  if (element) element->GetFullName(name, '.');
  return name + "_" + kvstring(point + 1);
}

}  // namespace

mvkImageForce::mvkImageForce(ForceImageView* view, mvkPassport* body, mvkPassport* element, int pointIndex)
    : mvkImage(kTypeCode, 2, 2, -1, nullptr, false),
      view_(view),
      kind_(element ? element->GetType(false) : 0),
      element_(element),
      point_(pointIndex) {
  primitives.Add(std::make_unique<mvkGeomArrow>(0, 4));
  primitives.Add(std::make_unique<mvkGeomArrow>(0, 5));
  Join(body, ElementImageName(element, pointIndex));
}

mvkImageForce::mvkImageForce(ForceImageView* view, mvkPassport* body)
    : mvkImage(kTypeCode, 2, 1, -1, nullptr, false), view_(view), kind_(kGravityKind) {
  primitives.Add(std::make_unique<mvkGeomArrow>(0, 4));
  Join(body, "gravity");
}

mvkImageForce::mvkImageForce(mvkPassport* body, ForceImageView* view)
    : mvkImage(kTypeCode, 2, 1, -1, nullptr, false), view_(view), kind_(kInertiaKind) {
  primitives.Add(std::make_unique<mvkGeomArrow>(0, 6));
  Join(body, "inertia");
}

void mvkImageForce::Join(mvkPassport* body, const kvstring& name) {
  SetParameterChecked(0, body, kBodyType, true);
  if (auto* image = dynamic_cast<mvkImage*>(body)) colour_ = image->GetColor();
  if (!body) return;
  body->SetChild(this, false);
  mvkPassport::MarkInternal(this, true);
  if (body->GetTableObject() == nullptr) body->SetTableEntries(new mvkTableName);
  // A name the table refuses leaves the image without one.
  if (body->GetTableObject()->Add(name, this, false) != 0) GetInfoDesk()->Flush();
}

mvkPassport* mvkImageForce::Body() const { return GetParam(0); }

bool mvkImageForce::MassCentre(vector3& centre, double& mass) const {
  auto* b = dynamic_cast<body*>(Body());
  if (!b || !b->HasMassModel()) return false;
  const MIC mic = b->GetMIC(false);
  centre = TransPoint(*b->GetTrans(), mic.centre);
  mass = mic.mass;
  return true;
}

bool mvkImageForce::ElementPoints(vector3& node, vector3& display) {
  auto* element = dynamic_cast<constraint*>(element_);
  if (!element || point_ < 0 || point_ >= element->NodeCount()) return false;
  node = element->Node(point_).worldPoint;
  display = node;
  if (mvkPoint* reduction = AsPoint(GetParam(1))) display = reduction->gPoint3();
  return true;
}

void mvkImageForce::GetForce(vector3& force, vector3& moment) {
  force = vector3();
  moment = vector3();
  if (kind_ == kGravityKind || kind_ == kInertiaKind) {
    vector3 centre;
    double mass = 0.0;
    if (!MassCentre(centre, mass)) return;
    if (kind_ == kGravityKind) {
      project* p = GetCurrentProject();
      auto* gravity = p ? dynamic_cast<GravityBase*>(p->GetGravity()) : nullptr;
      vector3 g;
      if (gravity) gravity->GetAcceleration(centre, g);
      force = g * mass;
    } else {
      auto* b = dynamic_cast<body*>(Body());
      const MIC mic = b->GetMIC(false);
      const detrans* a = b->GetAcceleration();
      force = (a->origin + MxV(a->rotation, mic.centre)) * -mass;
    }
    return;
  }
  auto* element = dynamic_cast<constraint*>(element_);
  if (!element || point_ < 0 || point_ >= element->NodeCount()) return;
  // Only an element that takes part shows its load.
  if (!element->IsEnabled()) return;
  if (kind_ == kJointType)
    if (auto* j = dynamic_cast<joint*>(element_); j && !j->IsElementActive()) return;
  if (kind_ == kForceType)
    if (auto* f = dynamic_cast<ForceElement*>(element_); f && !f->IsSwitchedOn()) return;
  // The node records belong to the run thread while a run goes on elsewhere: they are read as they are.
  project* p = GetCurrentProject();
  const bool runElsewhere = velto::kernel_link::IsMultithreaded() && velto::kernel::IsRunThreadActive() &&
                            velto::kernel_link::IsUiThread();
  if (p && p->GetModel() && !runElsewhere) element->UpdateAttachPoints();
  const strength screw = element->nodeForceSKP(point_);
  force = screw.force;
  moment = screw.moment;
  vector3 node, display;
  if (!ElementPoints(node, display)) return;
  const vector3 arm = node - display;
  if (!IsGeomZero(EuclidNorm(arm))) moment = moment + VvV(arm, force);
}

bool mvkImageForce::IsSame(const mvkImageForce& other) const {
  return GetParameterRaw(0) == other.GetParameterRaw(0) && element_ == other.element_ && point_ == other.point_ &&
         kind_ == other.kind_;
}

void mvkImageForce::Reset() {
  for (int i = 0; i < GetParameterCount(); ++i) SetParameter(static_cast<std::int16_t>(i), nullptr, true);
}

vector3 mvkImageForce::GetPosition() {
  if (kind_ == kGravityKind || kind_ == kInertiaKind) {
    vector3 centre;
    double mass = 0.0;
    MassCentre(centre, mass);
    return centre;
  }
  vector3 node, display;
  return ElementPoints(node, display) ? display : vector3();
}

void mvkImageForce::UpdatePrimitives() {
  const vector3 start = GetPosition();
  const double forceScale = view_ ? view_->GetForceScale() : 1.0;
  const double momentScale = view_ ? view_->GetMomentScale() : 1.0;
  vector3 force, moment;
  GetForce(force, moment);
  for (int i = 0; i < primitives.GetCount(); ++i) {
    auto* arrow = dynamic_cast<mvkGeomArrow*>(primitives.At(i));
    if (!arrow) continue;
    arrow->SetColor(colour_);
    arrow->SetAxis(start, i == 0 ? force * forceScale : moment * momentScale);
  }
}

bool mvkImageForce::IsHidden() {
  project* p = GetCurrentProject();
  if (!p || !velto::geometry::InResearch() || p->GetRunState() < 4) return true;
  return display_ == kHidden;
}

void mvkImageForce::DrawInView(mvkDisplay& display) {
  if (IsHidden()) return;
  UpdatePrimitives();
  mvkImage::DrawInView(display);
}
