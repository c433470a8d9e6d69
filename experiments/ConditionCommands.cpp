#include "experiments/ConditionCommands.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "experiments/FileCommands.h"
#include "experiments/PositionTrace.h"
#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "files/TextForm.h"
#include "platform/WinUser.h"

#include <cmath>

namespace kl = velto::kernel_link;

namespace {

constexpr int kFinalValue = 129;
constexpr int kTotalIncrement = 128;
constexpr int kScalarType = 121;
constexpr int kConditionItemType = 14;
constexpr int kPlainValueType = 7;
constexpr int kModeIncrement = 0;
constexpr int kModeFinal = 1;
constexpr int kModeSwitch = 2;
constexpr UINT kStateAccepted = 6030;

// Desk messages of group 3000.
constexpr int kEmptyList = 0;
constexpr int kNoValueCondition = 1;
constexpr int kPointsBelowTwo = 32;
constexpr int kElementHoldsValue = 33;
constexpr int kElementNotOneValue = 34;
constexpr int kValueUnits = 35;
constexpr int kConditionWithoutValue = 36;
constexpr int kIncrementNotTime = 75;
constexpr int kPointsWithUnits = 76;

bool ValueOf(mvkPassport* obj, double* out) {
  auto* v = dynamic_cast<mvkBaseVariable*>(obj);
  if (!v) return false;
  try {
    return v->GetCachedValue(out) && std::isfinite(*out);
  } catch (const VeltoException&) {
    return false;
  }
}

const saUnits& Seconds() {
  static const saUnits seconds(1.0, 0, 0, 1, 0, 0, 0, 3);
  return seconds;
}

mvkCondition* ConditionOf(mvkPassport* item) {
  if (auto* element = dynamic_cast<CPT_Element*>(item)) return dynamic_cast<mvkCondition*>(element->GetParam(0));
  return dynamic_cast<mvkCondition*>(item);
}

// The change a list element gives its condition.
struct Change {
  mvkCondition* condition = nullptr;
  int mode = kModeSwitch;
  double value = 0.0;
};

// The changes of the list's elements, each stored in its condition; false at the first value that
// cannot be read (or an element without a condition).
bool CollectChanges(mvkPassport* list, std::vector<Change>& out) {
  out.clear();
  for (mvkPassport* item : ListedObjects(list)) {
    Change change;
    change.condition = ConditionOf(item);
    if (!change.condition) return false;
    if (auto* element = dynamic_cast<CPT_Element3*>(item)) {
      if (!ValueOf(element->GetParam(1), &change.value)) return false;
      change.mode = element->GetChangeMode();
    }
    change.condition->SetTarget(change.value, change.mode, nullptr);
    out.push_back(change);
  }
  return true;
}

// Whether the list holds an element whose condition holds exactly one value.
bool HasValueCondition(mvkPassport* list) {
  for (mvkPassport* item : ListedObjects(list))
    if (mvkCondition* c = ConditionOf(item); c && c->GetValueCount() == 1) return true;
  return false;
}

// Every condition of the project off.
void SwitchAllOff(project* p) {
  for (int i = 0; i < p->GetConditionCount(); ++i)
    if (auto* c = dynamic_cast<mvkCondition*>(p->GetConditionAt(i))) c->SetOn(false);
}

// The root's variable of that name reads its value afresh (called while computing: the value is kept).
void Refresh(project* p, const char* name) {
  assembly* root = p ? p->GetRoot() : nullptr;
  if (auto* v = dynamic_cast<mvkBaseVariable*>(root ? root->FindChild(kvstring(name)) : nullptr)) {
    v->Invalidate();
    double x = 0.0;
    v->GetCachedValue(&x);
  }
}

ConditionCommandEditor g_conditionEditor = nullptr;

// A new anonymous member of the root assembly, placed before `before`.
void JoinBefore(project* p, mvkPassport* before, mvkPassport* obj) {
  mvkPassport::MarkAnonymous(obj, false);
  p->InsertBefore(before, obj);
  if (assembly* root = p->GetRoot()) root->SetChild(obj, true);
}

// The value object of a condition's change: its source, else a new value of the change in the current
// units (text width 15, 7 digits) with the units of the condition's value.
mvkPassport* ChangeValueObject(project* p, mvkPassport* before, mvkCondition* c) {
  if (mvkPassport* source = c->GetTargetSource()) return source;
  const saUnits* units = c->GetValueUnits(0);
  const double shown = units ? ToCurrentUnits(*units, c->GetTarget()) : c->GetTarget();
  std::string text = FormatFloatSpec(15, 7, shown).str();
  text.erase(0, text.find_first_not_of(' '));
  if (units && !units->GetUnitsText().Trim().IsEmpty()) text += " " + units->GetUnitsText().Trim().str();
  mvkPassport* insertion = p->GetInsertionPoint();
  p->SetInsertionPoint(before);
  mvkPassport* value = CreateObjectFromText(kScalarType, before->GetNumber(), kvstring(text));
  p->SetInsertionPoint(insertion);
  if (value && units) value->ChangeUnits(*units);
  return value;
}

// Takes an object that nothing uses any longer and that has no name of its own out of the project,
// with the anonymous objects only it used.
void DropUnnamed(project* p, mvkPassport* obj) {
  if (!p || !obj || !mvkPassport::IsLiveObject(obj) || obj->HasUsers() > 0 || obj->GetNameIndex() >= 0) return;
  if (!obj->IsIndirect()) return;
  std::vector<mvkPassport*> params;
  for (int i = 0; i < obj->GetParameterCount(); ++i) params.push_back(obj->GetParameterRaw(i));
  // (A list closes up over a removed element: from the last one.)
  for (int i = obj->GetParameterCount() - 1; i >= 0; --i) obj->SetParameter(static_cast<std::int16_t>(i), nullptr, false);
  p->Remove(obj);
  // A condition's own element lives as long as its condition.
  for (mvkPassport* q : params)
    if (q && !dynamic_cast<mvkCondition*>(q) && !dynamic_cast<CPT_Element1*>(q)) DropUnnamed(p, q);
}

}  // namespace

void DropConditionList(mvkPassport* list) { DropUnnamed(GetCurrentProject(), list); }

void SetConditionCommandEditor(ConditionCommandEditor editor) { g_conditionEditor = editor; }
ConditionCommandEditor GetConditionCommandEditor() { return g_conditionEditor; }

void AppendConditionElements(mvkPassport* list, const std::vector<mvkCondition*>& conditions) {
  project* p = GetCurrentProject();
  if (!p || !list) return;
  for (mvkCondition* c : conditions) {
    const auto at = static_cast<std::int16_t>(list->GetParameterCount());
    if (c->GetValueCount() != 1) {
      list->SetParameterChecked(at, c, kConditionItemType, false);
      continue;
    }
    auto* element = new CPT_Element3();
    mvkPassport* value = ChangeValueObject(p, list, c);
    JoinBefore(p, list, element);
    element->SetParameter(0, c, false);
    element->SetParameter(1, value, false);
    if (c->GetTargetMode() != kModeFinal) {
      auto* flag = new mvkFLAG(8, 0);
      flag->Set(kTotalIncrement);
      JoinBefore(p, element, flag);
      element->SetParameter(2, flag, false);
    }
    list->SetParameter(at, element, false);
    c->InitTarget();
  }
}

bool PrepareListedChanges(mvkPassport* list) {
  for (mvkPassport* item : ListedObjects(list)) {
    auto* element = dynamic_cast<CPT_Element3*>(item);
    mvkCondition* c = element ? ConditionOf(element) : nullptr;
    if (!c) continue;
    double value = 0.0;
    mvkPassport* source = element->GetParam(1);
    if (!ValueOf(source, &value)) return false;
    c->SetTarget(value, element->GetChangeMode(), source->GetType(false) == kPlainValueType ? nullptr : source);
  }
  return true;
}

// A new state accepted: a frame in every recording journal, a row of the commands that record rows,
// the state counted, 6030 to every window.
bool RecordAcceptedState(manager* m) {
  if (m && !m->WriteJournalFrames()) {
    GetInfoDesk()->Show(nullptr, 44, MB_ICONWARNING);
    return false;
  }
  kl::SetStateNumber(kl::GetStateNumber() + 1.0);
  bool rows = true;
  {
    // The rows read the state just found (their variables computed afresh).
    project* p = GetCurrentProject();
    if (p) p->ResetImages();
    kl::ComputingScope computing;
    Refresh(p, "time");
    Refresh(p, "stateNumber");
    rows = mvkCommand::WriteAllResultRows();
  }
  velto::kernel::KernelSendAll(kStateAccepted, 0, 0);
  return rows;
}

std::vector<mvkCondition*> ListedConditions(mvkPassport* list) {
  std::vector<mvkCondition*> out;
  for (mvkPassport* item : ListedObjects(list))
    if (mvkCondition* c = ConditionOf(item)) out.push_back(c);
  return out;
}

// ===================== CPT_Element3 =====================

CPT_Element3::CPT_Element3() : CPT_Element(7, 3) {}

int CPT_Element3::GetChangeMode() {
  auto* flag = dynamic_cast<mvkFLAG*>(GetParam(2));
  return !flag || flag->GetValue() == kFinalValue ? kModeFinal : kModeIncrement;
}

bool CPT_Element3::Verify() {
  auto* condition = dynamic_cast<mvkCondition*>(GetParam(0));
  if (!condition) return true;
  if (condition->GetValueCount() != 1) {
    GetInfoDesk()->Add(3000, kElementNotOneValue, FullNameOf(condition));
    return false;
  }
  mvkPassport* value = GetParam(1);
  const saUnits* units = condition->GetValueUnits(0);
  if (value && !value->ChangeUnits(units ? *units : saUnits())) {
    GetInfoDesk()->Add(3000, kValueUnits, FullNameOf(condition));
    return false;
  }
  return true;
}

// ===================== ComCondChange =====================

ComCondChange::ComCondChange(bool system) : mvkCommand(245, 1, 309) {
  if (system) mvkPassport::MarkSystem(this);
}

bool ComCondChange::Build() {
  mvkPassport* list = GetParam(0);
  // The built-in command has no list between its runs.
  if (!list && IsFlag4()) return true;
  if (ListedObjects(list).empty()) {
    GetInfoDesk()->Add(3000, kEmptyList, FullNameOf(this));
    return false;
  }
  if (!HasValueCondition(list)) {
    GetInfoDesk()->Add(3000, kNoValueCondition, FullNameOf(this));
    return false;
  }
  for (mvkPassport* item : ListedObjects(list))
    if (dynamic_cast<CPT_Element*>(item) && !item->Verify()) return false;
  return true;
}

void ComCondChange::BuildElementList(const std::vector<mvkCondition*>& conditions) {
  project* p = GetCurrentProject();
  if (!p) return;
  auto* list = new mvkList(2);
  JoinBefore(p, this, list);
  if (assembly* root = p->GetRoot()) root->RegisterWorker(list);
  SetParameter(0, list, false);
  AppendConditionElements(list, conditions);
}

void ComCondChange::DiscardList() {
  project* p = GetCurrentProject();
  mvkPassport* list = GetParameterRaw(0);
  if (!p || !list) return;
  SetParameter(0, nullptr, false);
  DropUnnamed(p, list);
}

bool ComCondChange::Edit() { return g_conditionEditor ? g_conditionEditor(this) : mvkCommand::Edit(); }

bool ComCondChange::Execute(bool interactive) {
  if (!GetCurrentProject()) return false;
  // The built-in command asks for its conditions each time it runs and drops them afterwards.
  if (IsFlag4() && g_conditionEditor) {
    if (!Edit()) return true;
    struct Discard {
      ComCondChange* c;
      ~Discard() { c->DiscardList(); }
    } discard{this};
    return ExecuteListed(interactive);
  }
  return ExecuteListed(interactive);
}

bool ComCondChange::ExecuteListed(bool) {
  InfoDesk* desk = GetInfoDesk();
  project* p = GetCurrentProject();
  manager* m = GetCurrentManager();
  if (!p) return false;
  if (IsFlag4() && ListedObjects(GetParam(0)).empty()) {
    desk->Add(3000, kEmptyList, FullNameOf(this));
    desk->Show(nullptr, 44, MB_ICONWARNING);
    return false;
  }
  if (!p->MakeModel()) {
    desk->Flush();
    return false;
  }
  std::vector<Change> changes;
  if (!CollectChanges(GetParam(0), changes)) return false;
  RunningTaskScope running(this);
  SwitchAllOff(p);
  for (Change& change : changes) {
    if (change.mode == kModeFinal) {
      change.condition->SetValue(0, change.value);
    } else if (change.mode == kModeIncrement) {
      double now = 0.0;
      if (!change.condition->GetValue(0, now)) {
        desk->Flush();
        return false;
      }
      change.condition->SetValue(0, now + change.value);
    }
    change.condition->SetOn(true);
  }
  if (!p->AssembleWithConditions(true, false)) {
    desk->Flush();
    assembly* root = p->GetRoot();
    if (auto* back = dynamic_cast<mvkCommand*>(root ? root->FindChild("comStartingLine"_kv) : nullptr)) back->Execute(false);
    return false;
  }
  if (m && !m->RecordCommand(this)) {
    desk->Show(nullptr, 44, MB_ICONWARNING);
    return false;
  }
  return RecordAcceptedState(m);
}

// ===================== ComPosTrace =====================

ComPosTrace::ComPosTrace() : mvkCommand(242, 4, 301) {}

bool ComPosTrace::Build() {
  mvkPassport* list = GetParam(1);
  if (ListedObjects(list).empty()) {
    GetInfoDesk()->Add(3000, kEmptyList, FullNameOf(this));
    return false;
  }
  if (!HasValueCondition(list)) {
    GetInfoDesk()->Add(3000, kNoValueCondition, FullNameOf(this));
    return false;
  }
  for (mvkPassport* item : ListedObjects(list))
    if (dynamic_cast<CPT_Element*>(item) && !item->Verify()) return false;
  return Verify();
}

bool ComPosTrace::Verify() {
  InfoDesk* desk = GetInfoDesk();
  mvkPassport* points = GetParam(0);
  if (!points) return true;
  if (!points->ChangeUnits(saUnits())) {
    desk->Add(3000, kPointsWithUnits, FullNameOf(this));
    return false;
  }
  double n = 0.0;
  if (!ValueOf(points, &n)) return false;
  if (!(std::trunc(n) >= 2.0)) {
    desk->Add(3000, kPointsBelowTwo, FullNameOf(this));
    return false;
  }
  if (mvkPassport* increment = GetParam(2); increment && !increment->ChangeUnits(Seconds())) {
    desk->Add(3000, kIncrementNotTime, FullNameOf(this));
    return false;
  }
  return true;
}

bool ComPosTrace::Edit() { return g_conditionEditor ? g_conditionEditor(this) : mvkCommand::Edit(); }

void ComPosTrace::BuildElementList(const std::vector<mvkCondition*>& conditions) {
  project* p = GetCurrentProject();
  if (!p) return;
  auto* list = new mvkList(2);
  JoinBefore(p, this, list);
  if (assembly* root = p->GetRoot()) root->RegisterWorker(list);
  SetParameter(1, list, false);
  AppendConditionElements(list, conditions);
}

int ComPosTrace::GetProgress() {
  const int n = PosTrace::GetStepCount();
  return running_ && n > 0 ? PosTrace::GetCurrentStep() * 100 / n : 0;
}

bool ComPosTrace::Execute(bool) {
  InfoDesk* desk = GetInfoDesk();
  project* p = GetCurrentProject();
  if (!p) return false;
  double count = 0.0, increment = 0.0;
  if (!ValueOf(GetParam(0), &count)) return false;
  if (GetParam(2) && !ValueOf(GetParam(2), &increment)) return false;
  const int n = static_cast<int>(std::trunc(count));
  if (n < 1) return false;

  RunningTaskScope running(this);
  for (mvkPassport* item : ListedObjects(GetParam(1))) {
    mvkCondition* c = ConditionOf(item);
    if (c && !c->IsDefined()) {
      desk->Add(3000, kConditionWithoutValue, FullNameOf(this), FullNameOf(c));
      desk->Flush();
      return false;
    }
  }
  std::vector<Change> changes;
  if (!CollectChanges(GetParam(1), changes)) return false;
  if (!p->MakeModel()) {
    desk->Flush();
    return true;
  }
  // Each value condition's step, from the value it starts at; point 1 is the state the trace starts from.
  SwitchAllOff(p);
  std::vector<mvkCondition*> conditions;
  for (const Change& c : changes) {
    double start = 0.0;
    if (c.mode != kModeSwitch && !c.condition->GetValue(0, start)) {
      desk->Flush();
      return true;
    }
    conditions.push_back(c.condition);
  }
  PosTrace::SetConditions(conditions);
  PosTrace::SetTimeStep(increment);
  PosTrace::SetStepCount(n);
  PosTrace::Prepare(this);
  running_ = true;
  PosTrace::RunForward();
  running_ = false;
  return true;
}
