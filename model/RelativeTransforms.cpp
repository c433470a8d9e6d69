// Local systems, the lookup of an object's positioning system and the transforms between frames.
#include "model/AssemblyLeast.h"
#include "model/LocalSystem.h"
#include "model/ProjectLeast.h"
#include "desk/VeltoError.h"
#include "model/TypeCodes.h"

namespace {

using velto::kinds::kAssemblyType;
using velto::kinds::kNodeType;
using velto::kinds::kBodyType;
using velto::kinds::kFlexBodyType;

mvkPassport* g_referenceObject = nullptr;
velto::model::FrameAccess g_frameAccess;

// The frame of x in the frame of its positioning system. An object that is not a local system has no
// frame of its own and sits at the identity.
trans PlacementOf(mvkPassport* x) {
  if (auto* ls = dynamic_cast<mvkLocalSystem*>(x)) return ls->GetPlacement();
  return trans();
}

bool IsBodyType(mvkPassport* x) {
  const int type = x->GetType(false);
  return type == kBodyType || type == kFlexBodyType;
}

// Whether x is `start` or lies up the chain of positioning systems from it.
bool InSystemChain(mvkPassport* start, mvkPassport* x) {
  for (mvkPassport* s = start; s; s = AddrSystem(s))
    if (s == x) return true;
  return false;
}

// The frame of x in the frame of `stop` (a system of x's chain, or null for the top of the chain), in
// editing mode.
trans EditingFrame(mvkPassport* x, mvkPassport* stop) {
  trans t;
  for (; x && x != stop; x = AddrSystem(x)) t = AxA(PlacementOf(x), t);
  return t;
}

// The frame of x in the global frame, in computation mode: the walk stops at the first body, whose
// absolute transform comes from the model.
trans ComputationFrame(mvkPassport* x) {
  trans t;
  for (; x; x = AddrSystem(x)) {
    if (IsBodyType(x)) return AxA(velto::model::BodyTrans(x), t);
    t = AxA(PlacementOf(x), t);
  }
  return t;
}

}  // namespace

// ===== Local systems =====

mvkLocalSystem::mvkLocalSystem(int typeCode, int subtype, int parameterCount, int nameIndex,
                               mvkPassport* owner, bool flag)
    : mvkImage(typeCode, subtype, parameterCount, nameIndex, owner, flag) {}

bool mvkLocalSystem::IsKindOf(int family) { return family == 2 || mvkImage::IsKindOf(family); }

trans mvkLocalSystem::GetPlacement() { return PlacementFromNode(definingNode); }

void mvkLocalSystem::Reserved70() {}

trans mvkLocalSystem::PlacementFromNode(mvkPassport* node) {
  if (!node) return trans();
  mvkPassport* a = AddrSystem(this);
  mvkPassport* b = AddrSystem(node);
  const trans local = velto::model::NodeLocalTrans(node);
  if (a == b) return local;
  // A node positioned inside the very frame it defines cannot place that frame relative to anything: its
  // local transform is all there is (asking for the relative transform would come back here forever).
  if (InSystemChain(b, this)) return local;
  return AxA(GetRelativeTrans(a, b), local);
}

// ===== Assemblies =====

trans assembly::GetPlacement() {
  if (IsComputationMode()) return placement;
  definingNode = GetParam(1);
  return PlacementFromNode(definingNode);
}

bool assembly::Fixation() {
  project* prj = GetCurrentProject();
  const bool isRoot = prj ? prj->GetRoot() == this : GetOwner() == nullptr;
  if (isRoot) {
    placement.SetIdentity();
  } else {
    definingNode = GetParam(1);
    placement = PlacementFromNode(definingNode);
  }
  return true;
}

// ===== Lookup and relative transforms =====

bool IsComputationMode() {
  project* prj = GetCurrentProject();
  return prj && prj->IsFixed();
}

mvkPassport* GetReferenceObject() { return g_referenceObject; }
void SetReferenceObject(mvkPassport* obj) { g_referenceObject = obj; }

mvkPassport* AddrSystem(mvkPassport* obj) {
  static const kvstring kNoOwner = "AddrSystem:объект не имеет хозяина и не является ASSEMBLY"_kv;
  if (!obj) ReportError(kNoOwner);
  const bool computing = IsComputationMode();
  mvkPassport* up = computing ? obj->GetContainer() : obj->GetOwner();
  if (!up) {
    const int type = obj->GetType(false);
    if (type == kAssemblyType || type == kNodeType) return nullptr;
    ReportError(kNoOwner);
  }
  for (; up; up = computing ? up->GetContainer() : up->GetOwner())
    if (up->IsKindOf(2)) return up;
  return nullptr;
}

void CalcRelativeTrans(mvkPassport* a, mvkPassport* b, trans& out) {
  if (a == b) {
    out.SetIdentity();
    return;
  }
  if (g_referenceObject) {
    if (!a) a = g_referenceObject;
    if (!b) b = g_referenceObject;
  }
  if (a == b) {
    out.SetIdentity();
    return;
  }
  trans ta, tb;
  if (IsComputationMode()) {
    ta = ComputationFrame(a);
    tb = ComputationFrame(b);
  } else {
    // The common frame: the first system of a's chain that is also in b's chain.
    mvkPassport* common = nullptr;
    if (a && b) {
      for (mvkPassport* x = a; x && !common; x = AddrSystem(x))
        if (InSystemChain(b, x)) common = x;
    }
    ta = EditingFrame(a, common);
    tb = EditingFrame(b, common);
  }
  out = iAxA(ta, tb);
}

trans GetRelativeTrans(mvkPassport* a, mvkPassport* b) {
  trans out;
  CalcRelativeTrans(a, b, out);
  return out;
}

// ===== Body products =====

trans GetTransInFrame(mvkPassport* b1, mvkPassport* b2) {
  return iAxA(velto::model::BodyTrans(b1), velto::model::BodyTrans(b2));
}

detrans GetDeTransInFrame(mvkPassport* b1, mvkPassport* b2) {
  const trans t1 = velto::model::BodyTrans(b1);
  const trans t2 = velto::model::BodyTrans(b2);
  return AxA(inverse_B1(t1, velto::model::BodyVelocity(b1)), t2) + iAxA(t1, velto::model::BodyVelocity(b2));
}

matrix GetRotationInFrame(mvkPassport* b1, mvkPassport* b2) {
  return transpose(velto::model::BodyTrans(b1).rotation) * velto::model::BodyTrans(b2).rotation;
}

matrix GetRotationRateInFrame(mvkPassport* b1, mvkPassport* b2) {
  const matrix r1 = velto::model::BodyTrans(b1).rotation;
  const matrix r2 = velto::model::BodyTrans(b2).rotation;
  const matrix dr1 = velto::model::BodyVelocity(b1).rotation;
  const matrix dr2 = velto::model::BodyVelocity(b2).rotation;
  return transpose(r1) * dr2 + transpose(dr1) * r2;
}

// ===== Accessors of the node and body classes =====

namespace velto::model {

FrameAccess& GetFrameAccess() { return g_frameAccess; }

trans NodeLocalTrans(mvkPassport* node) {
  return g_frameAccess.nodeLocalTrans ? g_frameAccess.nodeLocalTrans(node) : trans();
}

trans BodyTrans(mvkPassport* body) { return g_frameAccess.bodyTrans ? g_frameAccess.bodyTrans(body) : trans(); }

detrans BodyVelocity(mvkPassport* body) {
  return g_frameAccess.bodyVelocity ? g_frameAccess.bodyVelocity(body) : detrans();
}

}  // namespace velto::model
