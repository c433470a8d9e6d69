#include "kernel/ForceElement.h"

#include "files/core/MemStream.h"
#include "kernel/GearModel.h"
#include "kernel/ProjectRun.h"
#include "model/FlagString.h"
#include "model/ModelLinks.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/geometry/Node.h"

#include <cstring>

namespace {
// The catalogue's positions of the kind, less the visibility flag mvkImage adds.
int KindPositions(int typeCode) {
  const int count = GetObjectStruct()->GetParamCount(114, typeCode);
  return count > 0 ? count - 1 : 0;
}
}  // namespace

ForceElement::ForceElement(std::int16_t n, int typeCode, bool blockFlag)
    : mvkImage(114, typeCode, KindPositions(typeCode), -1, nullptr, false),
      blockFlag_(blockFlag),
      pointCount_(n) {
  drawsWorkers = 1;  // the element's nodes and vectors take its colour
  kvcFlags |= KVC_FORCES | KVC_ENABLED;
  if (n > 0) {
    Allocate(n, 0);
    nodes_.assign(static_cast<std::size_t>(n), nullptr);
    pointForces_.assign(static_cast<std::size_t>(n), strength());
  }
}

ForceElement::~ForceElement() { FreeWork(); }

bool ForceElement::Fixation() {
  for (std::int16_t i = 0; i < pointCount_; ++i) velto::kernel::AttachToBody(GetBody(i), this, i);
  const int c = GetParameterCount();
  bool on = true;
  if (c >= 3) {
    if (auto* flag = dynamic_cast<mvkFLAG*>(GetParam(c - 3))) on = flag->GetValue() != 17;
  }
  switchedOn_ = on ? 1 : 0;
  if (on) {
    kvcFlags |= KVC_ENABLED;
    SetPassportFlag80();
  } else {
    kvcFlags &= ~KVC_ENABLED;
    ClearPassportFlag80();
  }
  return true;
}

void ForceElement::Reset() {
  for (strength& f : pointForces_) f.SetZero();
  SetPassportFlag80();
}

mvkPassport* ForceElement::GetBody(std::int16_t i) {
  mvkPassport* node = GetNode(static_cast<std::uint16_t>(i));
  for (mvkPassport* c = node ? node->GetContainer() : nullptr; c; c = c->GetContainer()) {
    if (c->GetType(false) == 112) return c;
    if (c->GetContainer() == c) break;
  }
  return nullptr;
}

trans& ForceElement::GetAttachTrans(trans& out, int i) {
  mvkNode* node = GetNode(static_cast<std::uint16_t>(i));
  out = node ? node->GetWorldTrans() : trans();
  return out;
}

mvkNode* ForceElement::FindNodeOfBody(mvkPassport* body) {
  for (std::int16_t i = 0; i < pointCount_; ++i)
    if (GetBody(i) == body) return nodes_[i];
  return nullptr;
}

vector3& ForceElement::GetAttachPoint(vector3& out, mvkPassport* body) {
  mvkNode* node = FindNodeOfBody(body);
  out = node ? node->GetWorldOrigin() : vector3();
  return out;
}

vector3 ForceElement::GetPosition() {
  mvkNode* node = GetNode(0);
  return node ? node->GetWorldOrigin() : vector3();
}

bool ForceElement::NodeFrame(int i, matrix& bodyAxes, vector3& arm) {
  const ConstraintNode& rec = Node(i);
  if (!rec.atom) return false;
  const matrix& RA = rec.atom->GetRotation();
  arm = MxV(RA, rec.local.origin);
  bodyAxes = RA * rec.local.rotation;
  if (mvkNode* node = nodes_[i]; node && node->IsFixedNode()) bodyAxes = bodyAxes * transpose(node->GetBodyPlacement().rotation);
  return true;
}

bool ForceElement::Compute() {
  if (!IsEnabled()) {
    for (int i = 0; i < pointCount_; ++i) Node(i).appliedForce.SetZero();
    return true;
  }
  if (!compute()) return false;
  matrix R;
  vector3 arm;
  for (int i = 0; i < pointCount_; ++i) {
    strength& applied = Node(i).appliedForce;
    if (!NodeFrame(i, R, arm)) {
      applied.SetZero();
      continue;
    }
    const strength& p = pointForces_[i];
    applied.force = MxV(R, p.force);
    applied.moment = MxV(R, p.moment) + VvV(arm, applied.force);
  }
  return true;
}

bool ForceElement::HasFlaggedBlock() {
  if (!IsTakingPart()) return false;
  for (int i = 0; i < pointCount_; ++i)
    if (Node(i).atom && Node(i).atom->BlockFlag()) return true;
  return false;
}

bool ForceElement::TouchesBlock(const SolverBlock* block) {
  if (!IsTakingPart()) return false;
  for (int i = 0; i < pointCount_; ++i)
    if (Node(i).atom && Node(i).atom->IsInBlock(block)) return true;
  return false;
}

bool ForceElement::TouchesOtherBlock(const SolverBlock* block) {
  if (!IsTakingPart()) return false;
  for (int i = 0; i < pointCount_; ++i)
    if (Node(i).atom && Node(i).atom->IsInOtherBlock(block)) return true;
  return false;
}

void ForceElement::HoldForces(bool alreadyComputed) {
  if (!alreadyComputed) Compute();
  for (int i = 0; i < pointCount_; ++i) Node(i).heldForce = Node(i).appliedForce;
  held_ = true;
}

void ForceElement::ReleaseForces() {
  if (difference_) {
    for (int i = 0; i < pointCount_; ++i) Node(i).appliedForce = Node(i).heldForce;
    difference_ = false;
  }
  held_ = false;
}

bool ForceElement::SetActive(bool on) {
  if ((switchedOn_ != 0) == on) return true;
  switchedOn_ = on ? 1 : 0;
  project* p = GetCurrentProject();
  if (on) {
    SetPassportFlag80();
    if (p) p->AttachToModel(this);
    SwitchOn();
  } else {
    ClearPassportFlag80();
    if (p) p->DetachFromModel(this);
    SwitchOff();
  }
  velto::model::SendAll(6036, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(this)));
  return true;
}

bool ForceElement::Write(MemStream& stream) {
  const std::int32_t flags = switchedOn_ ? 0 : 1;
  if (stream.Write(&flags, sizeof flags, 1) != sizeof flags) return false;
  if (!switchedOn_) return true;
  return WriteNodes(stream);
}

bool ForceElement::Read(MemStream& stream) {
  std::int32_t flags = 0;
  if (stream.Read(&flags, sizeof flags, 1) != static_cast<int>(sizeof flags)) return false;
  const bool off = (flags & 1) != 0;
  if (off && switchedOn_) SetActive(false);
  if (!off && !switchedOn_) SetActive(true);
  if (!switchedOn_) return true;
  if (!ReadNodes(stream)) return false;
  // The inverse of Compute: the body-axes force at the node from the applied force about the atom's
  // reference point.
  matrix R;
  vector3 arm;
  for (int i = 0; i < pointCount_; ++i) {
    if (!NodeFrame(i, R, arm)) continue;
    const strength& applied = Node(i).appliedForce;
    pointForces_[i].force = VxM(applied.force, R);
    pointForces_[i].moment = VxM(applied.moment - VvV(arm, applied.force), R);
  }
  return true;
}
