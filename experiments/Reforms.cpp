#include "experiments/Reforms.h"

#include "experiments/Events.h"
#include "kernel/ForceElement.h"
#include "kernel/GearModel.h"
#include "kernel/KernelState.h"
#include "model/FlagString.h"
#include "model/IntegralTime.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/bodies/Body.h"
#include "model/bodies/MassInertia.h"
#include "model/joints/Joint.h"
#include "shell/core/InfoDesk.h"

namespace {

kvstring FullName(mvkPassport* obj) {
  kvstring name;
  if (obj) obj->GetFullName(name);
  return name;
}

// The object a parameter stands for: a reference object (sub-kind 4) names it at its parameter 0, and a
// formula that is nothing but the name of one variable (an expression whose variable list holds one
// element and whose text is that element's name) stands for that variable.
mvkPassport* Resolve(mvkPassport* obj) {
  for (int depth = 0; obj && depth < 32; ++depth) {
    mvkPassport* next = nullptr;
    if (obj->GetSubtype() == 4 && obj->GetParameterCount() > 0) {
      next = obj->GetParameterRaw(0);
    } else if (obj->GetType(false) == 9 && obj->GetParameterCount() > 0) {
      mvkPassport* vars = obj->GetParameterRaw(0);
      auto* formula = dynamic_cast<mvkBaseVariable*>(obj);
      if (vars && vars->GetType(false) == 3 && vars->GetParameterCount() == 1 && formula) {
        mvkPassport* only = vars->GetParameterRaw(0);
        if (only && formula->GetText() == FullName(only)) next = only;
      }
    }
    if (!next || next == obj) break;
    obj = next;
  }
  return obj;
}

bool IsIntegralSensor(mvkPassport* obj) {
  obj = Resolve(obj);
  return obj && obj->GetType(false) == 115 && obj->GetSubtype() == 184;
}

}  // namespace

reform::reform(int subKind, int parameterCount) : mvkPassport(119, subKind, parameterCount, -1, nullptr, false) {}

int reform::GetDependLevel(bool resolve) {
  if (resolve) return 6;
  mvkPassport* p = GetParameterCount() > 0 ? GetParam(0) : nullptr;
  return p ? p->GetDependLevel(false) : 6;
}

void reform::MakeList(int listSubKind) {
  if (GetSubtype() == listSubKind) return;
  SetSubtype(listSubKind);
  mvkPassport* single = GetParameterRaw(0);
  auto* list = new mvkList;
  mvkPassport::MarkAnonymous(list, false);
  if (mvkPassport* owner = GetOwner()) {
    owner->SetChild(list, false);
    owner->RegisterWorker(list);
  }
  if (single) list->SetParameter(0, single, false);
  SetParameter(0, list, true);
  if (project* p = GetCurrentProject()) p->InsertBefore(this, list);
}

std::vector<mvkPassport*> reform::ListItems() {
  std::vector<mvkPassport*> out;
  mvkPassport* p = GetParameterCount() > 0 ? GetParam(0) : nullptr;
  if (!p) return out;
  if (p->GetType(false) != 3) {
    out.push_back(Resolve(p));
    return out;
  }
  for (int i = 0; i < p->GetParameterCount(); ++i)
    if (mvkPassport* item = p->GetParam(i)) out.push_back(Resolve(item));
  return out;
}

void reform::LowerRunState() {
  project* p = GetCurrentProject();
  if (p && p->GetRunState() > 2) p->SetRunState(2);
}

bool ReformStop::Apply() {
  RequestStop();
  return true;
}

bool ReformComplex::Apply() {
  for (mvkPassport* item : ListItems()) {
    auto* r = dynamic_cast<reform*>(item);
    if (!r || !r->Apply()) return false;
  }
  return true;
}

// ===== Force elements =====

bool ReformForces::Build() {
  const int s = GetSubtype();
  if (s == 142 || s == 143) MakeList(s + 2);
  return true;
}

bool ReformForces::Apply() {
  const bool on = GetSubtype() == 142 || GetSubtype() == 144;
  for (mvkPassport* item : ListItems()) {
    auto* force = dynamic_cast<ForceElement*>(item);
    if (!force || !force->SetActive(on)) return false;
  }
  LowerRunState();
  return true;
}

// ===== Joints =====

bool ReformJoints::Build() {
  const int s = GetSubtype();
  if (s >= 136 && s <= 138) MakeList(s + 3);
  return true;
}

bool ReformJoints::Apply() {
  const int s = GetSubtype();
  const bool remove = s == 138 || s == 141;
  const bool on = s == 136 || s == 139;
  bool rebuild = false;
  for (mvkPassport* item : ListItems()) {
    auto* j = dynamic_cast<joint*>(item);
    if (!j) return false;
    if (remove) {
      j->SwitchOff();
      if (j->GetSubtype() == 293 || !j->IsActive()) rebuild = true;
      continue;
    }
    if (!j->IsSwitchable()) {
      GetInfoDesk()->Add(1700, 6, FullName(j));
      return false;
    }
    j->SetActive(on);
  }
  LowerRunState();
  if (rebuild)
    if (project* p = GetCurrentProject()) p->MarkModelForRebuild();
  return true;
}

// ===== Events =====

bool ReformEvents::Build() {
  const int s = GetSubtype();
  if (s == 155 || s == 156) MakeList(s + 2);
  return true;
}

bool ReformEvents::Apply() {
  const bool on = GetSubtype() == 155 || GetSubtype() == 157;
  for (mvkPassport* item : ListItems())
    if (auto* e = dynamic_cast<event*>(item)) e->SetActive(on);
  return true;
}

// ===== Integrals, timer =====

bool ReformIntgrNull::Build() {
  if (GetSubtype() == 150) {
    if (!IsIntegralSensor(GetParam(0))) {
      GetInfoDesk()->Add(1600, 0, FullName(this));
      return false;
    }
    MakeList(151);
    return true;
  }
  for (mvkPassport* item : ListItems())
    if (!IsIntegralSensor(item)) {
      GetInfoDesk()->Add(1600, 0, FullName(this));
      return false;
    }
  return true;
}

bool ReformIntgrNull::Apply() {
  for (mvkPassport* item : ListItems())
    if (auto* part = dynamic_cast<IntegralTime*>(item)) part->SetStateValue(0, 0.0);
  return true;
}

bool ReformTimerOn::Build() {
  mvkPassport* p = Resolve(GetParam(0));
  if (!p || p->GetSubtype() != 165) {
    GetInfoDesk()->Add(1600, 1, FullName(this));
    return false;
  }
  return true;
}

bool ReformTimerOn::Apply() {
  if (auto* timer = dynamic_cast<mvkRelativeTime*>(Resolve(GetParam(0)))) timer->Start();
  return true;
}

// ===== Mass =====

int ReformChangeMass::GetDependLevel(bool resolve) {
  if (resolve) return 6;
  mvkPassport* p = GetParam(1);
  return p ? p->GetDependLevel(false) : 6;
}

bool ReformChangeMass::Verify() {
  mvkPassport* mic = Resolve(GetParam(0));
  mvkPassport* sensor = GetParam(2);
  if (!mic || !sensor) return true;
  auto* m = dynamic_cast<MICmvk*>(mic);
  if (!m || !m->IsMassVariable()) {
    GetInfoDesk()->Add(1600, 2, FullName(this));
    return false;
  }
  if (!sensor->ChangeUnits(saUnits(1.0, 1, 0, 0, 0, 0, 0, 2))) {
    GetInfoDesk()->Add(1600, 3, FullName(this));
    return false;
  }
  return true;
}

bool ReformChangeMass::Apply() {
  auto* mic = dynamic_cast<MICmvk*>(Resolve(GetParam(0)));
  if (!mic) return false;
  // The body that holds the characteristic.
  body* holder = nullptr;
  for (mvkPassport* c = mic->GetContainer(); c; c = c->GetContainer())
    if (c->GetType(false) == 112) {
      holder = dynamic_cast<body*>(c);
      break;
    }
  double v = 0.0;
  auto* sensor = dynamic_cast<mvkBaseVariable*>(GetParam(2));
  if (!sensor || !sensor->GetCachedValue(&v)) {
    GetInfoDesk()->Add(1600, 4, FullName(this));
    return false;
  }
  auto* mode = dynamic_cast<mvkFLAG*>(GetParam(1));
  constexpr int kAddMass = 109;
  if (mode && mode->GetValue() == kAddMass)
    mic->ChangeCurrentMass(v);
  else
    mic->ChangeCurrentMass(v - mic->GetCurrentMass());
  if (holder) {
    if (!holder->UpdateMass(false)) return false;
    project* p = GetCurrentProject();
    mvkGearModel* model = p ? p->GetModel() : nullptr;
    if (model && !model->UpdateBodyMass(holder)) return false;
  }
  return true;
}
