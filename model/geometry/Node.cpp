#include "model/geometry/Node.h"

#include "kvcore/kvmath.h"
#include "model/LocalSystem.h"
#include "model/ProjectLeast.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Vector.h"
#include "desk/VeltoError.h"

using namespace velto::geometry;

mvkNode* AsNode(mvkPassport* obj) { return obj ? dynamic_cast<mvkNode*>(obj) : nullptr; }

// ===== mvkNode =====

mvkNode::mvkNode(int subKind, int countLessOne) : mvkPoint(subKind, countLessOne, kNodeType) { picturePending = 1; }

void mvkNode::MakePicture() {
  const std::uint32_t colour = GetTypeColor(kNodeType);
  primitives.Add(std::make_unique<mvkGeomText>(5, 15, 1, 0));
  for (int style = 1; style <= 3; ++style) primitives.Add(std::make_unique<mvkGeomArrow>(colour, style));
}

bool mvkNode::IsFixedNode() const { return inBody && InResearch(); }

trans mvkNode::GetTrans() {
  if (!inBody) ReportError("Вызов функции GetTrans() для узла не входящего в звено"_kv);
  return bodyPlacement;
}

vector3 mvkNode::GetAlfa() {
  if (!inBody) ReportError("Вызов функции GetAlfa() для узла не входящего в звено"_kv);
  return bodyPlacement.origin;
}

matrix mvkNode::GetLambda() {
  if (!inBody) ReportError("Вызов функции GetLambda() для узла не входящего в звено"_kv);
  return bodyPlacement.rotation;
}

mvkPassport* mvkNode::CastTo(int typeCode) {
  if (typeCode == 0 || typeCode == kNodeType || typeCode == kPointType) return this;
  return nullptr;
}

bool mvkNode::Build() {
  if (InResearch()) {
    UpdatePosition();
  } else {
    ownerSystem = AddrSystem(this);
    ownerTrans = GetRelativeTrans(nullptr, ownerSystem);
  }
  return Verify();
}

bool mvkNode::Fixation() {
  if (InResearch()) ReportError("node.Fixation():вызов функции в состоянии механизм запрещен"_kv);
  UpdateBodyFlag();
  const bool remembered = inBody;
  inBody = false;
  if (remembered) {
    bodyPlacement = GetLocalTrans();
    mvkPassport* s = AddrSystem(this);
    mvkPassport* b = NearestBody(this);
    if (s != b) bodyPlacement = AxA(GetRelativeTrans(b, s), bodyPlacement);
    storedPosition = bodyPlacement.origin;
  }
  inBody = remembered;
  frameSystem = nullptr;
  return true;
}

bool mvkNode::UpdatePosition() {
  frameSystem = IsFixedNode() ? NearestBody(this) : AddrSystem(this);
  frameTrans = GetRelativeTrans(nullptr, frameSystem);
  return true;
}

void mvkNode::Reset() {
  inBody = false;
  frameSystem = nullptr;
  frameTrans.SetIdentity();
}

trans mvkNode::FixedWorldTrans() {
  // The run thread and the interface thread both ask fixed nodes: the frame is refreshed into locals,
  // never into the node's members.
  mvkPassport* body = NearestBody(this);
  return AxA(GetRelativeTrans(nullptr, body), bodyPlacement);
}

mvkPassport* mvkNode::OwnSystem() { return AddrSystem(this); }

matrix mvkNode::WorldRotation() {
  mvkPassport* own = OwnSystem();
  return own ? GetRelativeTrans(nullptr, own).rotation : matrix::Identity();
}

void mvkNode::UpdatePrimitives() {
  EnsurePicture();
  if (primitives.GetCount() < 4) return;
  const trans w = GetWorldTrans();
  const std::uint32_t colour = GetColor();
  if (auto* label = dynamic_cast<mvkGeomText*>(primitives.At(0))) {
    label->SetPosition(GetPosition());
    label->SetText(GetName());
    label->SetColor(colour);
  }
  for (int k = 1; k <= 3; ++k)
    if (auto* arrow = dynamic_cast<mvkGeomArrow*>(primitives.At(k))) {
      arrow->SetAxis(w.origin, w.rotation.col(k));
      arrow->SetColor(colour);
    }
}

bool mvkNode::IsMovable() {
  if (IsFlag4()) return false;
  mvkPassport* p = GetParameterRaw(0);
  if (!p || p->GetType(false) != kPointType || p->IsFlag4() || !p->IsIndirect()) return false;
  if (p->HasUsers() != 1) return false;
  saList<mvkPassport> users = p->GetUsers();
  if (users.Next() != this) return false;
  mvkImage* image = p->GetImage();
  return image && image->IsMovable();
}

bool mvkNode::Travel(saList<mvkPassport>& values) {
  mvkPassport* p = GetParameterRaw(0);
  mvkImage* image = p ? p->GetImage() : nullptr;
  if (!image || !image->Travel(values)) return false;
  if (project* prj = GetCurrentProject()) prj->InsertBefore(this, p);
  return true;
}

// ===== Constant node =====

mvkNodeConst::mvkNodeConst(bool drawn, bool constant) : mvkNode(1, 0), constant(constant) {
  if (!drawn) picturePending = 0;
}

trans mvkNodeConst::GetWorldTrans() {
  if (IsFixedNode()) return FixedWorldTrans();
  mvkPassport* s = InResearch() ? frameSystem : ownerSystem;
  if (!s) return bodyPlacement;
  return AxA(InResearch() ? frameTrans : ownerTrans, bodyPlacement);
}

bool mvkNodeConst::Fixation() {
  savedPlacement = bodyPlacement;
  return mvkNode::Fixation();
}

void mvkNodeConst::Reset() {
  mvkNode::Reset();
  bodyPlacement = savedPlacement;
  storedPosition = bodyPlacement.origin;
}

void mvkNodeConst::SetConstPlacement(const trans& t) {
  bodyPlacement = t;
  storedPosition = t.origin;
}

// ===== Kinds computed from a definition =====

trans mvkNodeKind::GetWorldTrans() {
  if (IsFixedNode()) return FixedWorldTrans();
  velto::geometry::EvaluationGuard guard(this, "mvkNode::GetWorldTrans");
  return CalcWorldTrans();
}

vector3 mvkNodeKind::GetWorldOrigin() {
  if (IsFixedNode()) return FixedWorldTrans().origin;
  velto::geometry::EvaluationGuard guard(this, "mvkNode::GetWorldOrigin");
  return CalcWorldOrigin();
}

matrix mvkNodeKind::GetWorldMatrix() {
  if (IsFixedNode()) return FixedWorldTrans().rotation;
  velto::geometry::EvaluationGuard guard(this, "mvkNode::GetWorldMatrix");
  return CalcWorldMatrix();
}

trans mvkNodeKind::GetLocalTrans() {
  if (IsFixedNode()) return bodyPlacement;
  velto::geometry::EvaluationGuard guard(this, "mvkNode::GetLocalTrans");
  return CalcLocalTrans();
}

vector3 mvkNodeKind::GetLocalOrigin() {
  if (IsFixedNode()) return bodyPlacement.origin;
  velto::geometry::EvaluationGuard guard(this, "mvkNode::GetLocalOrigin");
  return CalcLocalOrigin();
}

matrix mvkNodeKind::GetLocalMatrix() {
  if (IsFixedNode()) return bodyPlacement.rotation;
  velto::geometry::EvaluationGuard guard(this, "mvkNode::GetLocalMatrix");
  return CalcLocalMatrix();
}

vector3 mvkNodeKind::CalcLocalOrigin() {
  mvkPoint* p = OriginPoint();
  if (!p) return vector3();
  return CarryPoint(OwnSystem(), AddrSystem(p), p->lPoint3());
}

vector3 mvkNodeKind::CalcWorldOrigin() {
  mvkPoint* p = OriginPoint();
  return p ? p->gPoint3() : vector3();
}

// ----- Reference -----

mvkNode* mvkNodeRef::Target() {
  mvkNode* t = AsNode(GetParam(0));
  return t == this ? nullptr : t;
}

bool mvkNodeRef::Verify() {
  if (DefinitionLoops(this)) ReportError(LoopErrorText("mvkNodeRef::Verify"));
  return true;
}

vector3 mvkNodeRef::CalcLocalOrigin() {
  mvkNode* t = Target();
  return t ? CarryPoint(OwnSystem(), AddrSystem(t), t->GetLocalOrigin()) : vector3();
}

matrix mvkNodeRef::CalcLocalMatrix() {
  mvkNode* t = Target();
  return t ? CarryMatrix(OwnSystem(), AddrSystem(t), t->GetLocalMatrix()) : matrix::Identity();
}

trans mvkNodeRef::CalcLocalTrans() {
  mvkNode* t = Target();
  if (!t) return trans();
  mvkPassport* own = OwnSystem();
  mvkPassport* its = AddrSystem(t);
  const trans local = t->GetLocalTrans();
  return own == its ? local : AxA(GetRelativeTrans(own, its), local);
}

vector3 mvkNodeRef::CalcWorldOrigin() {
  mvkNode* t = Target();
  return t ? t->GetWorldOrigin() : vector3();
}

matrix mvkNodeRef::CalcWorldMatrix() {
  mvkNode* t = Target();
  return t ? t->GetWorldMatrix() : matrix::Identity();
}

trans mvkNodeRef::CalcWorldTrans() {
  mvkNode* t = Target();
  return t ? t->GetWorldTrans() : trans();
}

// ----- Origin point with the axes of another node -----

bool mvkNodeDef::Verify() {
  if (DefinitionLoops(this)) ReportError(LoopErrorText("mvkNodeDef::Verify"));
  return true;
}

matrix mvkNodeDef::CalcLocalMatrix() {
  mvkNode* n = AsNode(GetParam(1));
  return n ? CarryMatrix(OwnSystem(), AddrSystem(n), n->GetLocalMatrix()) : matrix::Identity();
}

matrix mvkNodeDef::CalcWorldMatrix() {
  mvkNode* n = AsNode(GetParam(1));
  return n ? n->GetWorldMatrix() : WorldRotation();
}

// ----- Origin point with the axes of the local system -----

bool mvkNodePoint::Verify() {
  if (DefinitionLoops(this)) ReportError(LoopErrorText("mvkNodePoint::Verify"));
  return true;
}

trans mvkNodePoint::CalcWorldTrans() {
  const trans local = CalcLocalTrans();
  mvkPassport* own = OwnSystem();
  return own ? AxA(GetRelativeTrans(nullptr, own), local) : local;
}

// ----- Origin point with one axis along a vector -----

bool mvkNodePV::Verify() {
  if (DefinitionLoops(this)) ReportError(LoopErrorText("mvkNodePV::Verify"));
  return true;
}

matrix mvkNodePV::CalcLocalMatrix() {
  mvkVector* v = AsVector(GetParam(1));
  if (!v) return matrix::Identity();
  const vector3 d = CarryDirection(OwnSystem(), AddrSystem(v), v->lVector3());
  const int code = GetSubtype() == 57 ? 0 : (GetSubtype() == 58 ? 3 : 4);
  return Lambda(code, d, vector3(1, 0, 0));
}

matrix mvkNodePV::CalcWorldMatrix() { return WorldRotation() * CalcLocalMatrix(); }

// ----- Orientation members -----

mvkNodeOriented::mvkNodeOriented(int subKind, int countLessOne, std::unique_ptr<mvkOrient> member, int definition)
    : mvkNodeKind(subKind, countLessOne), orientation(std::move(member)), definition(definition) {
  orientation->SetContainer(this);
  orientation->SetOwner(this);
}

mvkNodeOriented::~mvkNodeOriented() { orientation.reset(); }

void mvkNodeOriented::FeedMember() {
  for (int i = 0; i < definition; ++i) {
    mvkPassport* raw = GetParameterRaw(i + 1);
    if (orientation->GetParameterRaw(i) != raw) orientation->SetParameter(static_cast<std::int16_t>(i), raw, true);
  }
}

bool mvkNodeOriented::Build() {
  if (InResearch()) {
    UpdatePosition();
  } else {
    ownerSystem = AddrSystem(this);
    ownerTrans = GetRelativeTrans(nullptr, ownerSystem);
  }
  FeedMember();
  if (DefinitionLoops(this)) ReportError(LoopErrorText("mvkNode::Build"));
  return orientation->Build();
}

bool mvkNodeOriented::Verify() {
  FeedMember();
  if (DefinitionLoops(this)) ReportError(LoopErrorText("mvkNode::Verify"));
  return orientation->Verify();
}

matrix mvkNodeOriented::CalcLocalMatrix() { return orientation->CalcLocalMatrix(); }

matrix mvkNodeOriented::CalcWorldMatrix() { return orientation->GetWorldMatrix(); }

mvkNodeVelto::mvkNodeVelto() : mvkNodeOriented(55, 5, std::make_unique<mvkOrientVoid>(), 3) {}
mvkNodeVoid::mvkNodeVoid() : mvkNodeOriented(3, 5, std::make_unique<mvkOrientVoid>(), 3) {}
mvkNodeXY::mvkNodeXY() : mvkNodeOriented(49, 4, std::make_unique<mvkOrientXY>(), 2) {}
mvkNodeXZ::mvkNodeXZ() : mvkNodeOriented(50, 4, std::make_unique<mvkOrientXZ>(), 2) {}
mvkNodeYZ::mvkNodeYZ() : mvkNodeOriented(51, 4, std::make_unique<mvkOrientYZ>(), 2) {}
mvkNodeYX::mvkNodeYX() : mvkNodeOriented(52, 4, std::make_unique<mvkOrientYX>(), 2) {}
mvkNodeZX::mvkNodeZX() : mvkNodeOriented(53, 4, std::make_unique<mvkOrientZX>(), 2) {}
mvkNodeZY::mvkNodeZY() : mvkNodeOriented(54, 4, std::make_unique<mvkOrientZY>(), 2) {}

// ----- Reference node turned by three angles -----

matrix mvkNodeVeltoPN::Turn() {
  vector3 phi;
  for (int i = 0; i < 3; ++i) ValueOf(GetParam(i + 2), &phi[i]);
  return REPundo(phi);
}

bool mvkNodeVeltoPN::Verify() {
  if (DefinitionLoops(this)) ReportError(LoopErrorText("mvkNodeVeltoPN::Verify"));
  double v;
  for (int i = 2; i <= 4; ++i)
    if (!ValueOf(GetParam(i), &v)) return false;
  mvkOrientVoid check;
  mvkPassport* reference = GetParam(1);
  check.SetOwner(reference);
  check.SetContainer(reference);
  for (int i = 0; i < 3; ++i) check.SetParameter(static_cast<std::int16_t>(i), GetParameterRaw(i + 2), false);
  const bool ok = check.Verify();
  // The temporary leaves no trace in the users of the angles.
  for (int i = 0; i < 3; ++i) check.SetParameter(static_cast<std::int16_t>(i), nullptr, false);
  check.SetOwner(nullptr);
  check.SetContainer(nullptr);
  return ok;
}

matrix mvkNodeVeltoPN::CalcLocalMatrix() {
  mvkNode* n = AsNode(GetParam(1));
  if (!n) return Turn();
  return CarryMatrix(OwnSystem(), AddrSystem(n), n->GetLocalMatrix() * Turn());
}

matrix mvkNodeVeltoPN::CalcWorldMatrix() {
  mvkNode* n = AsNode(GetParam(1));
  if (!n) return WorldRotation() * Turn();
  return n->GetWorldMatrix() * Turn();
}
