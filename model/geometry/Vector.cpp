#include "model/geometry/Vector.h"

#include "model/AssemblyLeast.h"
#include "model/LocalSystem.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/DerivedPoints.h"
#include "model/geometry/Node.h"
#include "model/geometry/Plane.h"
#include "model/geometry/Point.h"
#include "desk/VeltoError.h"

#include <cmath>

using namespace velto::geometry;

namespace {

// The grab distance of the vector drag: how far behind the dragged position the attachment point
// follows (set when a drag begins).
double g_grabDistance = 0.0;

bool IsZeroLength(const vector3& v) { return !(EuclidNorm(v) >= GetZERO()); }

mvkPassport* RootAssembly() {
  project* p = GetCurrentProject();
  return p ? p->GetRoot() : nullptr;
}

}  // namespace

mvkVector* AsVector(mvkPassport* obj) { return obj ? dynamic_cast<mvkVector*>(obj) : nullptr; }

mvkVector::mvkVector(int subKind, int countLessOne, int nameIndex, mvkPassport* owner, bool flag)
    : mvkImage(kVectorType, subKind, countLessOne, nameIndex, owner, flag) {
  primitives.Add(std::make_unique<mvkGeomText>(-20, -5, 1, 0));
  primitives.Add(std::make_unique<mvkGeomArrow>(GetTypeColor(kVectorType), 0));
}

mvkVector::~mvkVector() { cached = false; }

int mvkVector::DefinitionCount() const { return GetObjectStruct()->GetParamCount(kVectorType, GetSubtype()); }

int mvkVector::AttachPosition() const {
  return GetObjectStruct()->FindKeyParamPos(kVectorType, GetSubtype(), catalogue::key::point);
}

bool mvkVector::UsesCache() { return cached && InResearch(); }

bool mvkVector::DefinitionMissing() {
  const int n = DefinitionCount();
  for (int i = 0; i < n; ++i)
    if (!GetParam(i)) return true;
  return false;
}

bool mvkVector::StoreUnit(const vector3& c) {
  if (IsZeroLength(c)) {
    ReportDesk(this, kGroupVector, 0);
    return false;
  }
  direction = c / EuclidNorm(c);
  return true;
}

vector3 mvkVector::lVector3() {
  if (UsesCache()) return direction;
  EvaluationGuard guard(this, "mvkVector::lVector3");
  if (cached) {
    const vector3 saved = direction;
    CalcVector();
    const vector3 result = direction;
    direction = saved;
    return result;
  }
  if (!CalcVector()) ReportError("mvkVector::lVector3 "_kv);
  return direction;
}

vector3 mvkVector::gVector3() {
  vector3 local;
  if (UsesCache()) {
    local = direction;
  } else {
    EvaluationGuard guard(this, "mvkVector::gVector3");
    if (cached) {
      const vector3 saved = direction;
      CalcVector();
      local = direction;
      direction = saved;
    } else {
      if (!CalcVector()) ReportError("mvkVector::gVector3"_kv);
      local = direction;
    }
  }
  mvkPassport* own = AddrSystem(this);
  if (!own || own == RootAssembly()) return local;
  return GetRelativeTrans(nullptr, own).rotation * local;
}

mvkPassport* mvkVector::GetAttachParam() {
  if (GetSubtype() == 4) {
    mvkVector* target = AsVector(GetParam(0));
    return target && target != this ? target->GetAttachParam() : nullptr;
  }
  const int at = AttachPosition();
  return at >= 0 ? GetParameterRaw(at) : nullptr;
}

void mvkVector::CheckOnBody() {
  cached = false;
  for (mvkPassport* h = GetContainer(); h; h = h->GetContainer())
    if (h->GetType(false) == kBodyType) {
      cached = true;
      return;
    }
}

vector3 mvkVector::GetOriginLocal() {
  if (UsesCache()) return origin;
  const int at = AttachPosition();
  mvkPoint* point = at >= 0 ? AsPoint(GetParam(at)) : nullptr;
  if (!point) return vector3();
  return CarryPoint(AddrSystem(this), nullptr, point->gPoint3());
}

vector3 mvkVector::GetOriginWorld() {
  mvkPassport* own = AddrSystem(this);
  if (UsesCache()) return own ? TransPoint(GetRelativeTrans(nullptr, own), origin) : origin;
  const int at = AttachPosition();
  if (mvkPoint* point = at >= 0 ? AsPoint(GetParam(at)) : nullptr) return point->gPoint3();
  return own ? GetRelativeTrans(nullptr, own).origin : vector3();
}

bool mvkVector::Fixation() {
  if (InResearch()) ReportError("vector.Fixation():вызов функции в состоянии механизм запрещен"_kv);
  CheckOnBody();
  mvkPassport* own = AddrSystem(this);
  if (cached) {
    CalcVector();
    mvkPassport* host = GetContainer();
    mvkPassport* hostSystem = host && host->IsKindOf(2) ? host : (host ? AddrSystem(host) : nullptr);
    if (own != hostSystem) direction = GetRelativeTrans(hostSystem, own).rotation * direction;
    origin = TransPoint(GetRelativeTrans(hostSystem, nullptr), GetOriginWorld());
  } else {
    cached = IsConstant();
    const bool keep = cached;
    cached = false;  // the origin from the definition
    origin = TransPoint(GetRelativeTrans(own, nullptr), GetOriginWorld());
    cached = keep;
  }
  return true;
}

void mvkVector::Reset() { cached = false; }

bool mvkVector::Verify() {
  if (DefinitionLoops(this)) ReportError(LoopErrorText("mvkVector::Verify"));
  try {
    EvaluationGuard guard(this, "mvkVector::Verify");
    return CalcVector();
  } catch (...) {
    ReportDesk(this, kGroupVector, 1);
    return false;
  }
}

bool mvkVector::IsDefined() {
  if (InResearch() && cached) return true;
  if (InResearch()) {
    project* p = GetCurrentProject();
    if (p && p->GetManager() && p->GetManager()->IsJournalView()) return true;
  }
  if (DefinitionMissing()) return false;
  const vector3 saved = direction;
  bool ok = false;
  try {
    EvaluationGuard guard(this, "mvkVector::IsDefined");
    ok = CalcVector();
  } catch (...) {
    ok = false;
  }
  direction = saved;
  return ok;
}

bool mvkVector::IsVariable() {
  if (UsesCache()) return false;
  const int n = DefinitionCount();
  for (int i = 0; i < n; ++i)
    if (mvkPassport* p = GetParam(i))
      if (!p->IsConstant()) return true;
  return false;
}

mvkPassport* mvkVector::MakeKeyObject(int key, bool create) {
  if (key != catalogue::key::point) return mvkPassport::MakeKeyObject(key, create);
  if (GetSubtype() == 4) {
    mvkVector* target = AsVector(GetParam(0));
    return target && target != this ? target->MakeKeyObject(key, create) : nullptr;
  }
  mvkPassport* attach = GetAttachParam();
  mvkPassport* first = GetParameterRaw(0);
  if (mvkVector* source = AsVector(GetParam(0))) {
    if (attach && !attach->IsAnonymousSystem() && !create) return attach;
    if (source == this) return nullptr;
    if (mvkPassport* a = source->GetAttachParam()) return a;
    return source->MakeKeyObject(key, false);
  }
  if (!first && !attach) return mvkPassport::MakeKeyObject(key, false);
  if (attach) return attach;
  return mvkPassport::MakeKeyObject(key, create);
}

mvkPassport* mvkVector::MakeReferenceKeyPoint(bool create, int requiredType) {
  mvkPassport* attach = GetAttachParam();
  if (attach && !attach->IsAnonymousSystem() && !create) return attach;
  mvkPassport* ref = nullptr;
  if (attach && attach->IsAnonymousSystem() && dynamic_cast<mvkPointRef*>(attach)) {
    ref = attach;
  } else {
    ref = new mvkPointRef();
    MarkAnonymous(ref, true);
  }
  mvkPassport* first = GetParameterRaw(0);
  if (!first) {
    mvkPassport* base = mvkPassport::MakeKeyObject(catalogue::key::point, false);
    MarkInternal(base, true);
    if (ref->GetParameterRaw(0) != base) ref->SetParameter(0, base, true);
  } else if (ref->GetParameterRaw(0) != first) {
    if (requiredType)
      ref->SetParameterChecked(0, first, requiredType, true);
    else
      ref->SetParameter(0, first, true);
  }
  if (!ref->GetOwner() && GetOwner()) GetOwner()->SetChild(ref, false);
  if (!ref->GetContainer() && GetContainer()) GetContainer()->RegisterWorker(ref);
  if (project* p = GetCurrentProject()) p->InsertBefore(this, ref);
  ref->Build();
  return ref;
}

void mvkVector::UpdatePrimitives() {
  if (primitives.GetCount() < 2) return;
  const std::uint32_t colour = GetColor();
  if (auto* label = dynamic_cast<mvkGeomText*>(primitives.At(0))) {
    label->SetPosition(GetPosition());
    label->SetText(GetName());
    label->SetColor(colour);
  }
  if (auto* arrow = dynamic_cast<mvkGeomArrow*>(primitives.At(1))) {
    arrow->SetColor(colour);
    arrow->SetAxis(GetOriginWorld(), gVector3());
    // Named at its head: the vectors of one point (the project's axes among them) keep their names apart.
    if (auto* label = dynamic_cast<mvkGeomText*>(primitives.At(0))) label->FollowArrow(arrow);
  }
}

bool mvkVector::IsMovable() {
  if (GetSubtype() == 4) return false;
  mvkPassport* attach = GetAttachParam();
  if (!attach) return true;
  if (attach->GetType(false) != kPointType) return false;
  if (!IsFlag4() && attach->IsFlag4()) return true;
  if (attach->IsIndirect())
    if (mvkImage* image = attach->GetImage()) return image->IsMovable();
  return false;
}

bool mvkVector::Travel(saList<mvkPassport>& values) {
  const int at = AttachPosition();
  mvkPassport* attach = GetAttachParam();
  if (values.GetCount() == 0) {
    // A failed drag: the attachment point restores itself.
    mvkImage* image = attach ? attach->GetImage() : nullptr;
    return image ? image->Travel(values) : true;
  }
  if (at < 0) return false;
  values.Rewind(1);
  mvkPassport* entries[7] = {};
  for (int i = 0; i < 7; ++i) entries[i] = values.Next();
  double mode = 0.0;
  if (ValueOf(entries[6], &mode) && mode == 1.0) {
    mvkNode* view = AsNode(entries[5]);
    auto* arrow = primitives.GetCount() > 1 ? dynamic_cast<mvkGeomArrow*>(primitives.At(1)) : nullptr;
    const vector3 screen = arrow ? arrow->GetViewPoint() : vector3();
    const vector3 grabbed = view ? view->GetWorldMatrix() * screen : screen;
    g_grabDistance = EuclidNorm(grabbed - GetOriginWorld());
  }
  vector3 p;
  for (int i = 0; i < 3; ++i)
    if (!ValueOf(entries[i], &p[i])) return false;
  p -= gVector3() * g_grabDistance;
  for (int i = 0; i < 3; ++i)
    if (auto* s = dynamic_cast<mvkScalar*>(entries[i])) {
      s->SetNumber(p[i]);
      s->SetText(kvstring::FromDouble(p[i]));
    }
  mvkPassport* point = attach;
  if (!(point && point->GetType(false) == kPointType && point->IsIndirect() && point->GetSubtype() != 4)) {
    point = project::MakeObject(kPointType, 3);
    if (!point) return false;
    if (mvkPassport* host = GetContainer()) host->RegisterWorker(point);
    if (GetOwner() && !point->GetOwner()) GetOwner()->SetChild(point, false);
    SetParameter(static_cast<std::int16_t>(at), point, true);
    MarkAnonymous(point, false);
  }
  if (project* prj = GetCurrentProject()) prj->InsertBefore(this, point);
  mvkImage* image = point->GetImage();
  const bool ok = image && image->Travel(values);
  if (ok && point->IsFlag4()) point->ClearPassportFlag4();
  return ok;
}

// ===== Components =====

bool mvkVectorComponents::CalcVector() {
  if (UsesCache() || DefinitionMissing()) return true;
  for (int i = 0; i < 3; ++i)
    if (!CheckUnits(this, i, LengthUnits(), 0)) return false;
  vector3 c;
  for (int i = 0; i < 3; ++i)
    if (!ValueOf(GetParam(i), &c[i])) return false;
  return StoreUnit(c);
}

// ===== Node axes =====

bool mvkVectorAxis::CalcVector() {
  if (UsesCache() || DefinitionMissing()) return true;
  mvkNode* node = AsNode(GetParam(0));
  if (!node) return false;
  const vector3 axis = node->GetLocalMatrix().GetCol(column);
  direction = CarryDirection(AddrSystem(this), AddrSystem(node), axis);
  return true;
}

mvkPassport* mvkVectorAxis::MakeKeyObject(int key, bool create) {
  if (key != catalogue::key::point) return mvkPassport::MakeKeyObject(key, create);
  return MakeReferenceKeyPoint(create, 0);
}

// ===== Two points =====

bool mvkVectorPP::CalcVector() {
  if (UsesCache() || DefinitionMissing()) return true;
  mvkPoint* a = AsPoint(GetParam(0));
  mvkPoint* b = AsPoint(GetParam(1));
  if (!a || !b) return false;
  mvkPassport* own = AddrSystem(this);
  const vector3 pa = CarryPoint(own, AddrSystem(a), a->lPoint3());
  const vector3 pb = CarryPoint(own, AddrSystem(b), b->lPoint3());
  return StoreUnit(pb - pa);
}

mvkPassport* mvkVectorPP::MakeKeyObject(int key, bool create) {
  if (key != catalogue::key::point) return mvkPassport::MakeKeyObject(key, create);
  return MakeReferenceKeyPoint(create, 0);
}

vector3 mvkVectorPP::GetOriginLocal() {
  if (UsesCache()) return mvkVector::GetOriginLocal();
  mvkPoint* point = AsPoint(GetParam(2));
  if (!point) point = AsPoint(GetParam(0));
  if (!point) return vector3();
  return CarryPoint(AddrSystem(this), nullptr, point->gPoint3());
}

vector3 mvkVectorPP::GetOriginWorld() {
  if (UsesCache()) return mvkVector::GetOriginWorld();
  mvkPoint* point = AsPoint(GetParam(2));
  if (!point) point = AsPoint(GetParam(0));
  return point ? point->gPoint3() : vector3();
}

// ===== Products of vectors =====

bool mvkVectorVXV::CalcVector() {
  if (UsesCache() || DefinitionMissing()) return true;
  mvkVector* va = AsVector(GetParam(0));
  mvkVector* vb = AsVector(GetParam(1));
  if (!va || !vb) return false;
  mvkPassport* own = AddrSystem(this);
  const vector3 a = CarryDirection(own, AddrSystem(va), va->lVector3());
  const vector3 b = CarryDirection(own, AddrSystem(vb), vb->lVector3());
  vector3 c = VvV(a, b);
  if (IsZeroLength(c)) c = VvV(a, vector3(1, 0, 0));
  if (IsZeroLength(c)) c = VvV(a, vector3(0, 1, 0));
  direction = UnitVector(c);
  return true;
}

bool mvkVectorROTV::CalcVector() {
  if (UsesCache() || DefinitionMissing()) return true;
  if (!CheckUnits(this, 2, AngleUnits(), 1)) return false;
  mvkVector* vv = AsVector(GetParam(0));
  mvkVector* va = AsVector(GetParam(1));
  if (!vv || !va) return false;
  mvkPassport* own = AddrSystem(this);
  const vector3 v = CarryDirection(own, AddrSystem(vv), vv->lVector3());
  const vector3 axis = CarryDirection(own, AddrSystem(va), va->lVector3());
  double phi = 0.0;
  if (!ValueOf(GetParam(2), &phi)) return false;
  const double alpha = angle(axis, v);
  const bool turn = std::fabs(alpha) >= GetZERO() && std::fabs(kvPI - alpha) >= GetZERO() && std::fabs(phi) >= GetZERO();
  direction = turn ? UnitVector(v.rotate(axis, phi)) : v;
  return true;
}

bool mvkVectorToPlane::CalcVector() {
  if (UsesCache() || DefinitionMissing()) return true;
  mvkVector* vv = AsVector(GetParam(0));
  mvkVector* vn = AsVector(GetParam(1));
  if (!vv || !vn) return false;
  mvkPassport* own = AddrSystem(this);
  const vector3 v = CarryDirection(own, AddrSystem(vv), vv->lVector3());
  const vector3 n = CarryDirection(own, AddrSystem(vn), vn->lVector3());
  return StoreUnit(v.projection(n));
}

bool mvkVectorPLS::CalcVector() {
  if (UsesCache() || DefinitionMissing()) return true;
  mvkVector* vv = AsVector(GetParam(0));
  mvkPlane* pl = AsPlane(GetParam(1));
  if (!vv || !pl) return false;
  mvkPassport* own = AddrSystem(this);
  const vector3 n = CarryDirection(own, AddrSystem(pl), pl->GetLocalNormal());
  const vector3 v = CarryDirection(own, AddrSystem(vv), vv->lVector3());
  return StoreUnit(v - 2.0 * VxV(n, v) * n);
}

mvkPassport* mvkVectorPLS::MakeKeyObject(int key, bool create) {
  if (key != catalogue::key::point) return mvkPassport::MakeKeyObject(key, create);
  mvkPassport* attach = GetAttachParam();
  mvkVector* source = AsVector(GetParam(0));
  mvkPassport* pl = GetParam(1);
  if (!source || !pl) {
    if (attach && !source) return attach;
    return MakeReferenceKeyPoint(create, 0);
  }
  if (attach && !attach->IsAnonymousSystem() && !create) return attach;
  mvkPassport* image = nullptr;
  if (attach && attach->IsAnonymousSystem() && dynamic_cast<mvkPointPLS*>(attach)) {
    image = attach;
  } else {
    image = new mvkPointPLS();
    MarkAnonymous(image, true);
    if (GetOwner()) GetOwner()->SetChild(image, false);
    if (GetContainer()) GetContainer()->RegisterWorker(image);
  }
  if (project* p = GetCurrentProject()) p->InsertBefore(this, image);
  mvkPassport* from = source != this ? source->GetAttachParam() : nullptr;
  if (!from && source != this) from = source->MakeKeyObject(key, false);
  if (from) image->SetParameterChecked(0, from, kPointType, true);
  image->SetParameterChecked(1, GetParameterRaw(1), kPlaneType, true);
  image->Build();
  return image;
}

bool mvkVectorReverse::CalcVector() {
  if (UsesCache() || DefinitionMissing()) return true;
  mvkVector* source = AsVector(GetParam(0));
  bool ok = false;
  if (source) {
    EvaluationGuard guard(source, "mvkVectorReverse::CalcVector");
    ok = source->CalcVector();
  }
  if (!ok) {
    ReportDesk(this, kGroupVector, 0);
    return false;
  }
  direction = -CarryDirection(AddrSystem(this), AddrSystem(source), source->GetStoredDirection());
  return true;
}

// ===== Components in a node's frame =====

bool mvkVectorNode::CalcVector() {
  if (UsesCache() || DefinitionMissing()) return true;
  for (int i : {3, 1, 2})
    if (!CheckUnits(this, i, LengthUnits(), 0)) return false;
  vector3 c;
  for (int i = 0; i < 3; ++i)
    if (!ValueOf(GetParam(i + 1), &c[i])) return false;
  if (IsZeroLength(c)) {
    ReportDesk(this, kGroupVector, 0);
    return false;
  }
  mvkNode* node = AsNode(GetParam(0));
  if (!node) return false;
  const vector3 inNode = node->GetLocalMatrix() * (c / EuclidNorm(c));
  direction = CarryDirection(AddrSystem(this), AddrSystem(node), inNode);
  return true;
}

mvkPassport* mvkVectorNode::MakeKeyObject(int key, bool create) {
  if (key != catalogue::key::point) return mvkPassport::MakeKeyObject(key, create);
  return MakeReferenceKeyPoint(create, kPointType);
}

vector3 mvkVectorNode::GetOriginLocal() {
  if (UsesCache()) return mvkVector::GetOriginLocal();
  mvkPoint* point = AsPoint(GetParam(AttachPosition()));
  if (!point) point = AsNode(GetParam(0));
  if (!point) return vector3();
  return CarryPoint(AddrSystem(this), nullptr, point->gPoint3());
}

vector3 mvkVectorNode::GetOriginWorld() {
  if (UsesCache()) return mvkVector::GetOriginWorld();
  mvkPoint* point = AsPoint(GetParam(AttachPosition()));
  if (!point) point = AsNode(GetParam(0));
  if (point) return point->gPoint3();
  mvkPassport* own = AddrSystem(this);
  return own ? GetRelativeTrans(nullptr, own).origin : vector3();
}

// ===== Reference =====

bool mvkVectorRef::CalcVector() {
  if (UsesCache() || DefinitionMissing()) return true;
  mvkVector* source = AsVector(GetParam(0));
  bool ok = false;
  if (source) {
    EvaluationGuard guard(source, "mvkVectorRef::CalcVector");
    ok = source->CalcVector();
  }
  if (!ok) {
    ReportDesk(this, kGroupVector, 0);
    return false;
  }
  direction = CarryDirection(AddrSystem(this), AddrSystem(source), source->GetStoredDirection());
  return true;
}

bool mvkVectorRef::Fixation() {
  if (InResearch()) ReportError("vector.Fixation():вызов функции в состоянии механизм запрещен"_kv);
  CheckOnBody();
  if (!cached) return true;
  CalcVector();
  mvkPassport* host = GetContainer();
  mvkPassport* hostSystem = host ? AddrSystem(host) : nullptr;
  mvkPassport* own = AddrSystem(this);
  if (own != hostSystem) direction = GetRelativeTrans(hostSystem, own).rotation * direction;
  mvkVector* source = AsVector(GetParam(0));
  const vector3 world = source ? source->GetOriginWorld() : vector3();
  ownOrigin = hostSystem ? TransPoint(GetRelativeTrans(hostSystem, nullptr), world) : world;
  return true;
}

vector3 mvkVectorRef::GetOriginLocal() {
  if (UsesCache()) return ownOrigin;
  mvkVector* source = AsVector(GetParam(0));
  if (!source || source == this) return vector3();
  EvaluationGuard guard(this, "mvkVectorRef::GetOriginLocal");
  return source->GetOriginLocal();
}

vector3 mvkVectorRef::GetOriginWorld() {
  if (UsesCache()) {
    mvkPassport* own = AddrSystem(this);
    return own ? TransPoint(GetRelativeTrans(nullptr, own), ownOrigin) : ownOrigin;
  }
  mvkVector* source = AsVector(GetParam(0));
  if (!source || source == this) return vector3();
  EvaluationGuard guard(this, "mvkVectorRef::GetOriginWorld");
  return source->GetOriginWorld();
}

// ===== Constant =====

mvkVectorConst::mvkVectorConst() : mvkVector(1, 1) { primitives.Clear(); }

vector3 mvkVectorConst::GetOriginLocal() {
  mvkPoint* point = AsPoint(GetParam(0));
  return point ? CarryPoint(AddrSystem(this), nullptr, point->gPoint3()) : vector3();
}

vector3 mvkVectorConst::GetOriginWorld() {
  mvkPoint* point = AsPoint(GetParam(0));
  return point ? point->gPoint3() : vector3();
}
