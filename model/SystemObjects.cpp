// The system objects of an assembly, the work assembly, the re-check of referrers, and the model's busy
// tests.
//
// Every assembly that gets a name table owns, once, a set of objects the program makes itself: four
// default run commands, the constant "PI" with its value, the built-in variables, the centre of mass
// "assemblyMC" with its two flags and the unit vectors of the axes "projectX", "projectY", "projectZ"
// with their values. They are system objects (read-only, never written into project images: images
// refer to them by name) and follow the assembly in the project order.
//
// The objects are made from the classes the program has. Values, scalars, variables and flags belong to
// the object model; the classes of the commands, of the centre-of-mass point and of the vector join the
// program through the factory's class makers, and an object whose class has not joined is not made
// (nor the flags or values made only for it). The value class's maker is installed with the expression
// classes at program start; before that (the object model on its own) assemblies get no system objects.
#include "model/AssemblyLeast.h"
#include "model/BuiltinVariables.h"
#include "model/FlagString.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "model/Units.h"
#include "model/Values.h"
#include "model/catalogue/Factory.h"

#include <algorithm>
#include <array>

using namespace velto::model::detail;

namespace {

constexpr double kPi = 3.141592653589793;

// The six system variables, in the order they are marked.
constexpr std::array<const char*, 6> kSystemVariables = {
    "PI", "time", "IntegratorStep", "stateNumber", "constraint_pos_error_max", "constraint_vel_error_max"};

bool g_modelBusy = false;

mvkPassport* MakeFromClass(const char* className, int typeCode, int subtype, int count) {
  velto::model::ObjectMaker make = velto::model::GetClassMaker(className);
  return make ? make(typeCode, subtype, count) : nullptr;
}

// A value object (made by the value class's maker) holding x with the given dimension.
mvkPassport* MakeValue(double x, const saUnits& u, bool textFromUnits) {
  mvkPassport* obj = MakeFromClass("mvkValue", 7, 7, -1);
  if (auto* value = dynamic_cast<mvkValue*>(obj)) {
    value->SetRawValue(x);
    value->SetUnits(u);
    if (textFromUnits) value->SetText(u.GetUnitsText());
  }
  return obj;
}

// The object that follows obj in the project order; null when obj is last or not listed.
mvkPassport* Follower(project& p, mvkPassport* obj) {
  for (ListNode* n = p.GetHeadNode(); n; n = n->next)
    if (n->item == obj) return n->next ? static_cast<mvkPassport*>(n->next->item) : nullptr;
  return nullptr;
}

}  // namespace

namespace velto::model {
ModelBusyProbes& GetModelBusyProbes() {
  static ModelBusyProbes probes;
  return probes;
}
}  // namespace velto::model

void SetModelBusy() { g_modelBusy = true; }
void ClearModelBusy() { g_modelBusy = false; }

bool IsModelBusy() {
  const auto& probes = velto::model::GetModelBusyProbes();
  return velto::model::ObjectEditorExists() || mvkPassport::IsEditing() ||
         (probes.editingDialogOpen && probes.editingDialogOpen()) || g_modelBusy;
}

bool IsModelEditable() {
  const auto& probes = velto::model::GetModelBusyProbes();
  return !IsModelBusy() && !(probes.textEditorModified && probes.textEditorModified());
}

// ===== System objects =====

void assembly::SetTableObject(mvkTableName* table) {
  if (asmNameTable != table) {
    // The members keep their names: the old entries move into the new table before it goes.
    if (asmNameTable && table) table->Merge(*asmNameTable);
    delete asmNameTable;
  }
  asmNameTable = table;
  if (table) MakeSystemObjects();
}

void assembly::MakeSystemObjects() {
  project* p = GetCurrentProject();
  const bool subAssembly = p && p->GetRoot() && p->GetRoot() != this;
  auto hideVariables = [this] {
    for (const char* name : kSystemVariables) mvkPassport::MarkInternal(FindChild(name), true);
  };
  if (FindChild("PI")) {
    if (subAssembly) hideVariables();
    return;
  }
  // The objects belong to a project; without one, or before the value class has joined, none are made.
  if (!p || !asmNameTable || !velto::model::GetClassMaker("mvkValue")) return;

  mvkPassport* anchor = Follower(*p, this);
  MakeDefaultCommands();

  // Places obj: system (unless marked otherwise before), child, worker, named, before the anchor.
  auto place = [&](mvkPassport* obj, const char* name, bool system, bool worker) {
    if (system) mvkPassport::MarkSystem(obj);
    SetChild(obj, false);
    if (worker) RegisterWorker(obj);
    if (name) asmNameTable->Add(name, obj, false);
    p->InsertBefore(anchor, obj);
  };

  // The constant pi: an anonymous dimensionless value and the scalar "PI" defined by it.
  mvkPassport* piValue = MakeValue(kPi, saUnits{}, true);
  if (piValue) {
    place(piValue, nullptr, true, true);
    piValue->Build();
    auto* pi = new mvkScalarDef();
    pi->SetParameter(0, piValue, true);
    place(pi, "PI", true, true);
    pi->Build();
  }

  // The built-in variables (not built here).
  for (const auto& kind : velto::model::GetBuiltinVariableKinds())
    if (mvkPassport* variable = kind.make()) place(variable, kind.name, true, true);

  // The centre of mass of the assembly's bodies, hidden, with its mode flag.
  if (mvkPassport* centre = MakeFromClass("mvkPointMassAll", 111, 70, -1)) {
    auto* mode = new mvkFLAG(8, 0);
    mode->Set(25);
    mvkPassport::MarkAnonymous(mode, false);
    mvkPassport::MarkInternal(mode, true);
    place(mode, nullptr, false, false);
    auto* hidden = new mvkFLAG(8, 0);
    hidden->Set(23);
    mvkPassport::MarkAnonymous(hidden, true);
    place(hidden, nullptr, false, false);
    const int n = centre->GetParameterCount();
    if (n >= 3) centre->SetParameter(static_cast<std::int16_t>(n - 3), mode, true);
    if (n >= 1) centre->SetParameter(static_cast<std::int16_t>(n - 1), hidden, true);
    place(centre, "assemblyMC", true, true);
    centre->Build();
  }

  // The unit vectors of the axes, each defined by three length values.
  saUnits length;
  length.length = 1;
  const char* axisNames[3] = {"projectX", "projectY", "projectZ"};
  for (int axis = 0; axis < 3; ++axis) {
    mvkPassport* vector = MakeFromClass("mvkVectorVoid", 110, 3, -1);
    if (!vector) break;
    for (int c = 0; c < 3; ++c) {
      mvkPassport* component = MakeValue(c == axis ? 1.0 : 0.0, length, false);
      if (!component) continue;
      place(component, nullptr, true, true);
      component->Build();
      vector->SetParameter(static_cast<std::int16_t>(c), component, true);
    }
    place(vector, axisNames[axis], true, true);
    vector->Build();
  }

  if (subAssembly) hideVariables();
}

void assembly::MakeDefaultCommands() {
  project* p = GetCurrentProject();
  if (!p) return;
  struct Command {
    const char* className;
    int subtype;
    int count;
    const char* name;
  };
  static constexpr Command commands[] = {
      {"ComStartingLine", 241, -1, "comStartingLine"},
      {"ComDynamicsSys", 224, -1, "comDynamics"},
      {"ComForceAndAcc", 244, -1, "comForceAndAccelerate"},
      {"ComCondChange", 245, 1, "comConditionChange"},
  };
  for (const Command& c : commands) {
    mvkPassport* command = MakeFromClass(c.className, 301, c.subtype, c.count);
    if (!command) continue;
    SetChild(command, false);
    RegisterWorker(command);
    if (asmNameTable) asmNameTable->Add(c.name, command, false);
    p->InsertAfter(this, command);
  }
}

// ===== The work assembly =====

bool assembly::EnterWorkAssembly() {
  if (project* p = GetCurrentProject()) p->SetGround(groundBody);
  SetCurrentUnitsNames(GetUnitNames());
  for (const char* name : kSystemVariables)
    if (mvkPassport* v = FindChild(name)) v->ClearInternal();
  ClearFilterFlag();
  return true;
}

void assembly::LeaveWorkAssembly() {
  for (const char* name : kSystemVariables) mvkPassport::MarkInternal(FindChild(name), true);
  mvkPassport* flag = GetParameterRaw(2);
  auto* option = dynamic_cast<mvkFLAG*>(flag);
  if (!flag || (flag->GetType(false) == 136 && flag->IsAnonymousSystem()) || (option && option->GetValue() == 89))
    SetFilterFlag();
  else
    ClearFilterFlag();
}

void assembly::SetUnits(const saUnitSystem& names) {
  auto* copy = new saUnitSystem(names);
  delete unitNames;
  unitNames = copy;
  if (!isRead) {
    isRead = true;
    readName = filePath;
  }
}

// ===== Referrers and mass data =====

bool assembly::CheckReferrers() {
  std::vector<mvkPassport*> candidates;
  for (mvkPassport* r : Items(GetReferrers())) {
    candidates.push_back(r);
    if (r->GetType(false) == 139)
      if (mvkPassport* size = r->FindChild("size")) candidates.push_back(size);
  }
  std::vector<mvkPassport*> collected;
  auto collect = [&](mvkPassport* x) {
    if (std::find(collected.begin(), collected.end(), x) == collected.end()) collected.push_back(x);
  };
  for (mvkPassport* c : candidates) {
    saList<mvkPassport> users;
    c->CollectUsers(users);
    for (mvkPassport* u : Items(users)) {
      if (u->GetType(false) == 3 || std::find(collected.begin(), collected.end(), u) != collected.end()) continue;
      collect(u);
      for (mvkPassport* child : Items(u->GetChildren())) collect(child);
    }
  }
  project* p = GetCurrentProject();
  if (!p) return true;
  const std::vector<mvkPassport*> order = Items(*p);
  for (mvkPassport* x : order) {
    if (std::find(collected.begin(), collected.end(), x) == collected.end()) continue;
    if (!x->Verify()) return false;
    if (x->HasHostLink())
      if (mvkPassport* host = x->GetContainer(); host && !host->UpdateMassProperties()) return false;
  }
  return true;
}

bool assembly::UpdateMassProperties() {
  mvkPassport* centre = FindChild("assemblyMC");
  return !centre || centre->Propagate(false, true);
}
