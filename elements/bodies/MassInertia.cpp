#include "elements/bodies/MassInertia.h"

#include "expressions/Expression.h"
#include "model/Passport.h"
#include "model/TypeCodes.h"
#include "storage/MemStream.h"
#include "kvcore/kvtolerance.h"
#include "model/FlagString.h"
#include "model/Function.h"
#include "model/LocalSystem.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/catalogue/ParameterObjects.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Plane.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"

#include <cmath>

using namespace velto::geometry;
using velto::model::detail::Items;

namespace {

using velto::kinds::kMassType;
constexpr int kControlType = 131;
using velto::kinds::kListType;


const saUnits& MassUnits() {
  static const saUnits u(1.0, 1, 0, 0, 0, 0, 0, 2);
  return u;
}

const saUnits& InertiaUnits() {
  static const saUnits u(1.0, 1, 2, 0, 0, 0, 0, 0);
  return u;
}

const saUnits& FlowUnits() {
  static const saUnits u(1.0, 1, 0, -1, 0, 0, 0, 0);
  return u;
}

double ValueAt(mvkPassport* obj, int i, bool* ok = nullptr) {
  double v = 0.0;
  const bool got = ValueOf(obj->GetParam(i), &v);
  if (ok) *ok = got;
  return got ? v : 0.0;
}

// Makes the internal reference object of a mass kind: internal, anonymous, in the project, a child and
// a worker of its owner.
template <class T>
T* MakeInternalRef(mvkPassport* owner) {
  T* ref = new T();
  mvkPassport::MarkInternal(ref, false);
  mvkPassport::MarkAnonymous(ref, false);
  if (project* prj = GetCurrentProject()) prj->Insert(ref);
  owner->SetChild(ref, false);
  owner->AddWorker(ref);
  return ref;
}

// A point or record given in `from`'s system, in `to`'s.
MIC CarryRecord(mvkPassport* to, mvkPassport* from, const MIC& r) {
  if (to == from) return r;
  return r.Moved(GetRelativeTrans(to, from));
}

// Formulas read a mass object's record in world coordinates.
const bool kMassRecordsForFormulas = [] {
  velto::expressions::GetExpressionLinks().massInertia = [](mvkPassport* obj, MIC& out) {
    auto* m = dynamic_cast<MICmvk*>(obj);
    if (!m) return false;
    MIC r;
    if (!m->GetMIC(r, false)) return false;
    out = CarryRecord(nullptr, AddrSystem(m), r);
    return true;
  };
  return true;
}();

}  // namespace

namespace velto::model {
bool QueryPlane(mvkPassport* obj, plane& out) {
  mvkPlane* p = AsPlane(obj);
  if (!p) return false;
  out = p->GetPlane(nullptr);
  return true;
}
}  // namespace velto::model

// ===== mirror images =====

vector3 mirrorV(const plane& P, const vector3& v) {
  const vector3 w = P.mirrorVector(v);
  const double length = EuclidNorm(w);
  if (std::fabs(length) < GetZERO()) ReportError("plane.mirrorV"_kv);
  return w * (1.0 / length);
}

MIC MirrorMIC(const MIC& m, const plane& P, const trans& T) {
  const vector3 u1 = -mirrorV(P, T.rotation.GetCol(0));
  const vector3 u2 = -mirrorV(P, T.rotation.GetCol(1));
  const vector3 u3 = -mirrorV(P, T.rotation.GetCol(2));
  // The nine-number constructor takes its values column by column: u1, u2, u3 are M's columns.
  const matrix M(u1.x, u1.y, u1.z, u2.x, u2.y, u2.z, u3.x, u3.y, u3.z);
  return MIC(m.mass, P.mirror(TransPoint(T, m.centre)), TxAxIT(M, m.tensor));
}

// ===== MICmvk =====

MICmvk::MICmvk(int subKind, int positions) : mvkPoint(subKind, positions - 1, kMassType) {
  AddFlags(kHostLink);
  primitives.Add(std::make_unique<mvkGeomText>(10, -15, 0, 0));
  primitives.Add(std::make_unique<mvkGeomMarker>(GetTypeColor(kMassType), 0));
}

void MICmvk::AddMass(double) { ReportError("MICmvk.AddMass"_kv); }
void MICmvk::ChangeCurrentMass(double) { ReportError("MICmvk.ChangeCurrentMass"_kv); }

vector3 MICmvk::Vector3() {
  MIC record;
  GetMIC(record, false);
  return record.centre;
}

bool MICmvk::Write(MemStream& stream) { return stream.WriteDouble(GetCurrentMass()); }

bool MICmvk::Read(MemStream& stream) {
  double ignored = 0.0;
  return stream.ReadDouble(ignored);
}

void MICmvk::UpdatePrimitives() {
  if (primitives.GetCount() < 2) return;
  const vector3 p = gPoint3();
  const std::uint32_t colour = GetColor();
  if (auto* label = dynamic_cast<mvkGeomText*>(primitives.At(0))) {
    label->SetPosition(p);
    label->SetText(GetName());
    label->SetColor(colour);
  }
  if (auto* marker = dynamic_cast<mvkGeomMarker*>(primitives.At(1))) {
    marker->SetPoint(p);
    marker->SetStyle(6);
    marker->SetColor(colour);
  }
}

void MICmvk::ApplyMassControls() {
  if (!InResearch()) return;
  for (mvkPassport* u : Items(GetUsers())) {
    auto* c = u->GetType(false) == kControlType ? dynamic_cast<ControlMIC*>(u) : nullptr;
    if (c && c->IsMassChangeOn()) AddMass(c->GetIntegral());
  }
}

bool MICmvk::HasMassControls(bool any) {
  for (mvkPassport* u : Items(GetUsers())) {
    auto* c = u->GetType(false) == kControlType ? dynamic_cast<ControlMIC*>(u) : nullptr;
    if (c && (any || c->IsMassChangeOn())) return true;
  }
  if (HasContainerOfType(kBodyType)) return false;
  if (GetSubtype() == 6)
    if (auto* source = dynamic_cast<MICmvk*>(GetParam(0)); source && source != this) return source->HasMassControls(any);
  return false;
}

void MICmvk::Desk(int group, int number) { ReportDesk(this, group, number); }

bool MICmvk::VerifyMass(double* value) {
  if (GetParameterRaw(1)) {
    mvkPassport* p = GetParam(1);
    if (!p || !p->ChangeUnits(MassUnits())) {
      Desk(5500, 2);
      return false;
    }
  }
  if (!ValueOf(GetParam(1), value)) return false;
  if (*value < 0.0) {
    Desk(5500, 3);
    return false;
  }
  if (UsesMassInRoot()) {
    Desk(5500, 16);
    return false;
  }
  return true;
}

// ===== variable-mass kinds =====

MICVariableMass::MICVariableMass(int subKind, int positions) : MICmvk(subKind, positions), mvkTransformer(1, this) {
  SetCode(0, 1);
  SetValue(0, 0.0);
}

bool MICVariableMass::Read(MemStream& stream) { return stream.ReadDouble(currentMass); }

bool MICVariableMass::DoSwitch() {
  Desk(2400, 4);
  return false;
}

// ===== MICpoint =====

double MICpoint::GetMass() { return ValueAt(this, 1); }

bool MICpoint::Build() {
  if (!point) point = MakeInternalRef<mvkPointRef>(this);
  point->SetParameter(0, GetParameterRaw(0), true);
  return Verify();
}

bool MICpoint::Verify() {
  double value = 0.0;
  if (!VerifyMass(&value)) return false;
  currentMass = value;
  return true;
}

bool MICpoint::Fixation() {
  currentMass = GetMass();
  return mvkPoint::Fixation();
}

void MICpoint::Reset() {
  currentMass = GetMass();
  mvkPoint::Reset();
}

bool MICpoint::GetMIC(MIC& out, bool withControls) {
  if (withControls) ApplyMassControls();
  // The current mass is checked with the controls applied too: a run that drains the mass below zero
  // must not hand a negative mass to the body.
  if (currentMass < 0.0) {
    Desk(2400, 4);
    return false;
  }
  mvkPoint* p = point ? static_cast<mvkPoint*>(point) : AsPoint(GetParam(0));
  out.mass = currentMass;
  out.tensor = smatrix();
  out.centre = vector3();
  if (!p) return true;
  mvkPassport* own = AddrSystem(this);
  out.centre = CarryPoint(own, AddrSystem(p), p->lPoint3());
  return true;
}

// ===== MICnode =====

double MICnode::GetMass() { return ValueAt(this, 1); }

bool MICnode::Build() {
  if (!node) node = MakeInternalRef<mvkNodeRef>(this);
  node->SetParameter(0, GetParameterRaw(0), true);
  return Verify();
}

bool MICnode::Verify() {
  double value = 0.0;
  return VerifyMass(&value);
}

bool MICnode::GetMIC(MIC& out, bool) {
  smatrix J;
  if (auto* tensor = dynamic_cast<mvkTensor*>(GetParam(2))) J = tensor->GetTensor();
  mvkNode* n = node ? static_cast<mvkNode*>(node) : AsNode(GetParam(0));
  matrix R = matrix::Identity();
  vector3 o;
  if (n) {
    R = n->GetLocalMatrix();
    o = n->GetLocalOrigin();
    mvkPassport* own = AddrSystem(this);
    mvkPassport* system = AddrSystem(n);
    if (system != own) {
      const trans T = GetRelativeTrans(own, system);
      R = T.rotation * R;
      o = TransPoint(T, o);
    }
  }
  bool ok = false;
  out.mass = ValueAt(this, 1, &ok);
  out.centre = o;
  out.tensor = TxAxIT(R, J);
  return ok;
}

// ===== MICref =====

MICmvk* MICref::Target() {
  auto* t = dynamic_cast<MICmvk*>(GetParam(0));
  return t == this ? nullptr : t;
}

bool MICref::GetMIC(MIC& out, bool withControls) {
  MICmvk* t = Target();
  return t && t->GetMIC(out, withControls);
}

double MICref::GetMass() {
  MICmvk* t = Target();
  return t ? t->GetMass() : 0.0;
}

// ===== MICexpr =====

bool MICexpr::Verify() {
  mvkPassport* p = GetParam(0);
  if (!p) return true;
  if (auto* m = dynamic_cast<MICmvk*>(p); m && p->GetType(false) == kMassType) {
    if (m == this) return false;
    MIC r;
    if (!m->GetMIC(r, false)) return false;
    record = CarryRecord(AddrSystem(this), AddrSystem(m), r);
    return true;
  }
  if (!p->Build() || !p->Verify()) return false;
  if (p->GetType(false) != 9) {
    Desk(2400, 8);
    return false;
  }
  // A formula over mass objects gives its record in world coordinates.
  mvkTreeResult result;
  if (auto* e = dynamic_cast<mvkExpression*>(p)) e->GetResult(result);
  if (!result.ok || result.kind != 1) {
    Desk(2000, 63);
    return false;
  }
  record = CarryRecord(AddrSystem(this), nullptr, result.mic);
  return true;
}

// ===== MICvarX =====

double MICvarX::GetMass() { return ValueAt(this, 1); }

void MICvarX::AddMass(double dm) {
  currentMass = GetMass() + dm;
  if (std::fabs(currentMass) < GetZERO()) currentMass = 0.0;
}

bool MICvarX::Verify() {
  if (GetParameterRaw(1)) {
    mvkPassport* p = GetParam(1);
    if (!p || !p->ChangeUnits(MassUnits())) {
      Desk(5500, 2);
      return false;
    }
    double v = 0.0;
    if (!ValueOf(p, &v)) return false;
    currentMass = v;
  }
  kvstring self = FullNameOf(this);
  auto argIsMass = [](function* f) {
    saUnits* u = f->GetArgUnits(0);
    return u && u->IsSameDimension(MassUnits());
  };
  if (GetParameterRaw(2)) {
    auto* f = dynamic_cast<function*>(GetParam(2));
    if (!f || !f->ChangeUnits(LengthUnits())) {
      Desk(2400, 0);
      return false;
    }
    if (f->GetArgCount() > 1) {
      GetInfoDesk()->Add(2400, 3, self, FullNameOf(f));
      return false;
    }
    if (f->GetArgCount() == 1 && !argIsMass(f)) {
      GetInfoDesk()->Add(2400, 1, self, FullNameOf(f));
      return false;
    }
  }
  for (int i : {3, 4}) {
    if (!GetParameterRaw(i)) continue;
    auto* f = dynamic_cast<function*>(GetParam(i));
    if (f && f->GetArgCount() > 1) {
      GetInfoDesk()->Add(2400, 3, self, FullNameOf(f));
      return false;
    }
    if (!f || !f->ChangeUnits(InertiaUnits())) {
      GetInfoDesk()->Add(2400, 2, self, FullNameOf(f), InertiaUnits().GetUnitsText());
      return false;
    }
    if (f->GetArgCount() == 1 && !argIsMass(f)) {
      GetInfoDesk()->Add(5500, 1, self, FullNameOf(f));
      return false;
    }
  }
  return true;
}

bool MICvarX::Build() {
  if (!Verify()) return false;
  if (!node) node = MakeInternalRef<mvkNodeRef>(this);
  node->SetParameter(0, GetParameterRaw(0), true);
  return true;
}

bool MICvarX::Fixation() {
  bool ok = false;
  currentMass = ValueAt(this, 1, &ok);
  if (!ok) return false;
  if (HasContainerOfType(kBodyType) && node) {
    mvkPassport* b = nullptr;
    for (mvkPassport* o = GetOwner(); o && !b; o = o->GetOwner())
      if (o->GetType(false) == kBodyType) b = o;
    if (!b) b = NearestBody(this);
    if (b) b->RegisterWorker(node);
  }
  return true;
}

void MICvarX::Reset() {
  currentMass = GetMass();
  mvkPoint::Reset();
}

bool MICvarX::GetMIC(MIC& out, bool withControls) {
  if (withControls) ApplyMassControls();
  if (currentMass < 0.0) {
    Desk(2400, 4);
    return false;
  }
  const double m = currentMass;
  double x = 0.0, a = 0.0, t = 0.0;
  auto value = [m](mvkPassport* p, double* v) {
    auto* f = dynamic_cast<function*>(p);
    return f && f->Value(v, m, 0, 0, 0, 0);
  };
  if (!value(GetParam(2), &x) || !value(GetParam(3), &a) || !value(GetParam(4), &t)) return false;
  vector3 centre(x, 0.0, 0.0);
  const smatrix tensor(a, t, t);
  mvkNode* n = node ? static_cast<mvkNode*>(node) : AsNode(GetParam(0));
  matrix R = matrix::Identity();
  if (n) {
    R = n->GetLocalMatrix();
    centre = TransPoint(n->GetLocalTrans(), centre);
    mvkPassport* own = AddrSystem(this);
    mvkPassport* system = AddrSystem(n);
    if (system != own) {
      const trans T = GetRelativeTrans(own, system);
      R = T.rotation * R;
      centre = TransPoint(T, centre);
    }
  }
  out.centre = centre;
  out.tensor = TxAxIT(R, tensor);
  out.mass = m;
  return true;
}

// ===== MICmirror =====

MICmvk* MICmirror::Source() {
  auto* s = dynamic_cast<MICmvk*>(GetParam(0));
  return s == this ? nullptr : s;
}

double MICmirror::GetMass() {
  MICmvk* s = Source();
  return s ? s->GetMass() : 0.0;
}

void MICmirror::AddMass(double dm) { currentMass = GetMass() + dm; }

bool MICmirror::IsMassVariable() {
  MICmvk* s = Source();
  return s && s->IsMassVariable();
}

bool MICmirror::Fixation() {
  currentMass = GetMass();
  GetMIC(cached, false);
  return mvkPoint::Fixation();
}

void MICmirror::Reset() {
  currentMass = GetMass();
  mvkPoint::Reset();
}

bool MICmirror::GetMIC(MIC& out, bool withControls) {
  auto applyControls = [&]() {
    if (!HasMassControls(false) || !withControls) return true;
    ApplyMassControls();
    if (currentMass < 0.0) {
      Desk(2400, 4);
      return false;
    }
    out.mass = currentMass;
    return true;
  };
  if (IsInBody() && InResearch()) {
    out = cached;
    return applyControls();
  }
  plane P;
  MICmvk* source = Source();
  if (!source || !velto::model::QueryPlane(GetParam(1), P)) return false;
  MIC r;
  if (!source->GetMIC(r, withControls)) return false;
  out = MirrorMIC(r, P, GetRelativeTrans(nullptr, AddrSystem(source)));
  if (!applyControls()) return false;
  out = out.Moved(GetRelativeTrans(AddrSystem(this), nullptr));
  return true;
}

// ===== ControlMIC =====

ControlMIC::ControlMIC() : mvkPassport(kControlType, 2, 3, -1, nullptr, false), IntegralTime(1, this, false) {}

bool ControlMIC::FlagSaysActive() {
  mvkPassport* raw = GetParameterRaw(2);
  if (!raw || raw->IsAnonymousSystem()) return true;
  auto* flag = dynamic_cast<mvkFLAG*>(GetParam(2));
  return flag && flag->GetValue() == 16;
}

bool ControlMIC::Fixation() {
  active = FlagSaysActive();
  return true;
}

void ControlMIC::Reset() { SetStateValue(0, 0.0); }

namespace {
// The flows of a control: the elements of the list at position 1 (none when it holds no list).
std::vector<mvkPassport*> Flows(mvkPassport* control) {
  std::vector<mvkPassport*> out;
  mvkPassport* list = control->GetParam(1);
  if (!list || list->GetType(false) != kListType) return out;
  for (int i = 0; i < list->GetParameterCount(); ++i)
    if (mvkPassport* e = list->GetParam(i)) out.push_back(e);
  return out;
}
}  // namespace

bool ControlMIC::Verify() {
  auto* m = dynamic_cast<MICmvk*>(GetParam(0));
  if (m && !m->IsMassVariable()) {
    ReportDesk(m, 2400, 5);
    return false;
  }
  for (mvkPassport* e : Flows(this)) {
    saUnits* u = e->GetUnits();
    if (!u || !u->IsSameDimension(FlowUnits())) {
      ReportDesk(this, 2400, 6);
      return false;
    }
  }
  active = FlagSaysActive();
  return true;
}

bool ControlMIC::GetIntegrand(std::int16_t, double* out) {
  *out = 0.0;
  if (!active) return true;
  for (mvkPassport* e : Flows(this)) {
    double v = 0.0;
    if (ValueOf(e, &v)) {
      *out += v;
    } else {
      GetInfoDesk()->Add(2400, 7, FullNameOf(this), FullNameOf(e));
    }
  }
  return true;
}

bool ControlMIC::SetActive(bool on) {
  if (on == active) return true;
  active = on;
  if (project* prj = GetCurrentProject()) {
    if (on)
      prj->AttachToModel(this);
    else
      prj->DetachFromModel(this);
  }
  ShellSendAll(6036, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(this)));
  return true;
}

bool ControlMIC::Write(MemStream& stream) {
  return stream.WriteInt32(active ? 0 : 1) && stream.WriteDouble(GetStateValue(0));
}

bool ControlMIC::Read(MemStream& stream) {
  std::int32_t flags = 0;
  if (!stream.ReadInt32(flags)) return false;
  const bool off = (flags & 1) != 0;
  if (off && active) SetActive(false);
  if (!off && !active) SetActive(true);
  double integral = 0.0;
  if (!stream.ReadDouble(integral)) return false;
  SetStateValue(0, integral);
  return true;
}
