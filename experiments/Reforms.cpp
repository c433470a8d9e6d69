#include "experiments/Reforms.h"

#include "experiments/Events.h"
#include "kernel/ForceElement.h"
#include "kernel/GearModel.h"
#include "kernel/KernelState.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/IntegralTime.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "elements/bodies/Body.h"
#include "elements/bodies/MassInertia.h"
#include "elements/joints/Joint.h"
#include "elements/joints/Motions.h"
#include "elements/sensors/ProcessingSensors.h"
#include "elements/sensors/ProgramSensors.h"
#include "elements/sensors/VibrationSensor.h"
#include "desk/InfoDesk.h"

#include <algorithm>
#include <string>

namespace {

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
        if (only && formula->GetText() == FullNameOf(only)) next = only;
      }
    }
    if (!next || next == obj) break;
    obj = next;
  }
  return obj;
}

bool IsDiffEqVariable(mvkPassport* obj) {
  obj = Resolve(obj);
  return obj && obj->GetType(false) == 115 && obj->GetSubtype() == 14;
}

// The objects of a list parameter (or the one object standing there), references resolved.
std::vector<mvkPassport*> Items(mvkPassport* p) {
  std::vector<mvkPassport*> out;
  if (!p) return out;
  if (p->GetType(false) != 3) {
    out.push_back(Resolve(p));
    return out;
  }
  for (int i = 0; i < p->GetParameterCount(); ++i)
    if (mvkPassport* item = p->GetParam(i)) out.push_back(Resolve(item));
  return out;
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

std::vector<mvkPassport*> reform::ListItems() { return Items(GetParameterCount() > 0 ? GetParam(0) : nullptr); }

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

bool ReformRef::Apply() {
  auto* target = dynamic_cast<reform*>(Resolve(GetParam(0)));
  return target && target != this && target->Apply();
}

// ===== Motions, mass-flow controls =====

bool ReformMotions::Build() {
  const int s = GetSubtype();
  if (s == 146 || s == 147) MakeList(s + 2);
  return true;
}

bool ReformMotions::Apply() {
  const bool on = GetSubtype() == 146 || GetSubtype() == 148;
  for (mvkPassport* item : ListItems()) {
    auto* m = dynamic_cast<motion*>(item);
    if (!m) return false;
    if (!m->SetActive(on) && on) return false;
  }
  LowerRunState();
  return true;
}

bool ReformMassControls::Apply() {
  const bool on = GetSubtype() == 159;
  for (mvkPassport* item : ListItems())
    if (auto* control = dynamic_cast<ControlMIC*>(item)) control->SetActive(on);
  return true;
}

// ===== Sensor values into "var" sensors =====

bool UpdateSensor::Build() {
  if (!IsDiffEqVariable(GetParam(0))) {
    GetInfoDesk()->Add(1600, 6, FullNameOf(this));
    return false;
  }
  return Verify();
}

bool UpdateSensor::Verify() {
  mvkPassport* target = Resolve(GetParam(0));
  mvkPassport* source = Resolve(GetParam(1));
  if (!target || !source) return true;
  // A variable without a dimension record takes the one it is given.
  const saUnits* a = target->GetUnits();
  const saUnits* b = source->GetUnits();
  if (a && b && !a->IsSameDimension(*b)) {
    GetInfoDesk()->Add(1600, 7, FullNameOf(this));
    return false;
  }
  return true;
}

bool UpdateSensor::Apply() {
  auto* target = dynamic_cast<mvkSensorByDiffEq*>(Resolve(GetParam(0)));
  auto* source = dynamic_cast<mvkBaseVariable*>(Resolve(GetParam(1)));
  double v = 0.0;
  if (!target || !source || !source->GetCachedValue(&v)) return false;
  target->SetState(v);
  return true;
}

UpdateSensorsDLL::~UpdateSensorsDLL() { FreeLibrary(); }

void UpdateSensorsDLL::FreeLibrary() {
  velto::sensors::CloseProjectLibrary(library_);
  library_ = nullptr;
  function_ = nullptr;
}

bool UpdateSensorsDLL::Build() {
  if (!Verify()) return false;
  for (mvkPassport* out : Items(GetParam(3)))
    if (!IsDiffEqVariable(out)) {
      GetInfoDesk()->Add(1600, 6, FullNameOf(this));
      return false;
    }
  return true;
}

bool UpdateSensorsDLL::Verify() {
  const kvstring file = velto::model::GetStringText(GetParam(0));
  const kvstring name = velto::model::GetStringText(GetParam(1));
  if (file == libraryName_ && name == functionName_) return true;
  if (file != libraryName_ || !library_) {
    FreeLibrary();
    library_ = velto::sensors::OpenProjectLibrary(file);
    if (!library_) {
      GetInfoDesk()->Add(5500, 51, file);
      return false;
    }
    libraryName_ = file;
  }
  if (void* entry = velto::sensors::FindLibrarySymbol(library_, name)) {
    function_ = reinterpret_cast<Entry>(entry);
    functionName_ = name;
    return true;
  }
  GetInfoDesk()->Add(5500, 52, libraryName_, functionName_);
  FreeLibrary();
  // The next Verify loads the library again.
  libraryName_ = kvstring();
  return false;
}

bool UpdateSensorsDLL::Apply() {
  if (!function_) {
    GetInfoDesk()->Add(5500, 52, libraryName_, velto::model::GetStringText(GetParam(1)));
    return false;
  }
  std::vector<double> inputs;
  for (mvkPassport* item : Items(GetParam(2))) {
    auto* sensor = dynamic_cast<mvkBaseVariable*>(item);
    double v = 0.0;
    if (!sensor || !sensor->GetCachedValue(&v)) return false;
    inputs.push_back(v);
  }
  std::vector<mvkSensorByDiffEq*> targets;
  for (mvkPassport* item : Items(GetParam(3))) {
    auto* var = dynamic_cast<mvkSensorByDiffEq*>(item);
    if (!var) return false;
    targets.push_back(var);
  }
  std::vector<double> outputs(targets.size(), 0.0);
  int result = 0;
  try {
    result = function_(static_cast<int>(inputs.size()), inputs.data(), static_cast<int>(outputs.size()),
                       outputs.data());
  } catch (...) {
    GetInfoDesk()->Add(5500, 53, FullNameOf(this), functionName_);
    return false;
  }
  if (result != 0) {
    GetInfoDesk()->Add(5500, 54, FullNameOf(this), functionName_, kvstring(std::to_string(result).c_str()));
    return false;
  }
  for (std::size_t i = 0; i < targets.size(); ++i) targets[i]->SetState(outputs[i]);
  return true;
}

int UpdateSensorsDLL::GetDependLevel(bool resolve) {
  if (resolve) return 6;
  int level = 0;
  for (mvkPassport* item : Items(GetParam(2))) level = std::max(level, item->GetDependLevel(false));
  return level;
}

// ===== Vibration-exposure records =====

bool ReformVibration::Build() {
  mvkPassport* p = GetParameterRaw(0);
  std::vector<mvkPassport*> items;
  if (p && p->GetType(false) == 3) {
    for (int i = 0; i < p->GetParameterCount(); ++i) items.push_back(p->GetParameterRaw(static_cast<std::int16_t>(i)));
  } else if (p) {
    items.push_back(p);
  }
  for (mvkPassport* item : items)
    if (!item || item->GetType(false) != 130 || (item->GetSubtype() != 267 && item->GetSubtype() != 284)) {
      GetInfoDesk()->Add(1600, 5, FullNameOf(this));
      return false;
    }
  return true;
}

bool ReformVibration::Apply() {
  const bool start = GetSubtype() == 270 || GetSubtype() == 269;
  for (mvkPassport* item : ListItems())
    if (auto* sensor = dynamic_cast<mvkVibrationActionSen*>(item)) {
      if (start)
        sensor->StartRecording();
      else
        sensor->FinishRecording();
    }
  if (!start) GetInfoDesk()->Flush();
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
      if (j->GetSubtype() == 293 || !j->IsElementActive()) rebuild = true;
      continue;
    }
    if (!j->IsSwitchable()) {
      GetInfoDesk()->Add(1700, 6, FullNameOf(j));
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
      GetInfoDesk()->Add(1600, 0, FullNameOf(this));
      return false;
    }
    MakeList(151);
    return true;
  }
  for (mvkPassport* item : ListItems())
    if (!IsIntegralSensor(item)) {
      GetInfoDesk()->Add(1600, 0, FullNameOf(this));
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
    GetInfoDesk()->Add(1600, 1, FullNameOf(this));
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
    GetInfoDesk()->Add(1600, 2, FullNameOf(this));
    return false;
  }
  if (!sensor->ChangeUnits(saUnits(1.0, 1, 0, 0, 0, 0, 0, 2))) {
    GetInfoDesk()->Add(1600, 3, FullNameOf(this));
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
    GetInfoDesk()->Add(1600, 4, FullNameOf(this));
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
