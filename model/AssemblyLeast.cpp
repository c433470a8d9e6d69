#include "model/AssemblyLeast.h"

#include "model/FlagString.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"

#include <algorithm>

namespace {
assembly* g_inBuild = nullptr;
kvstring (*g_stringText)(mvkPassport*) = nullptr;
}  // namespace

namespace velto::model {
kvstring GetStringText(mvkPassport* obj) { return obj && g_stringText ? g_stringText(obj) : kvstring(); }
void SetStringTextAccessor(kvstring (*accessor)(mvkPassport*)) { g_stringText = accessor; }
}  // namespace velto::model

assembly* GetAssemblyInBuild() { return g_inBuild; }
void SetAssemblyInBuild(assembly* a) { g_inBuild = a; }

assembly::assembly(int subtype, int parameterCount)
    : mvkLocalSystem(102, subtype, parameterCount, -1, nullptr, false) {
  AddFlags(kHostLink);
  if (const saUnitSystem* current = GetCurrentUnitNames()) unitNames = new saUnitSystem(*current);
}

assembly::~assembly() {
  delete unitNames;
  delete asmNameTable;
}

bool assembly::IsKindOf(int family) { return mvkLocalSystem::IsKindOf(family); }

namespace {
// The filter flag from the option of parameter 2: value 89 sets it, any other value clears it. Without
// an option (or with an anonymous system flag) the flag is set when setWithout, else left alone.
void TakeFilterOption(assembly& a, bool setWithout) {
  mvkPassport* flag = a.GetParameterCount() > 2 ? a.GetParameterRaw(2) : nullptr;
  if (!flag || (flag->GetType(false) == 136 && flag->IsAnonymousSystem())) {
    if (setWithout) a.SetFilterFlag();
    return;
  }
  auto* option = dynamic_cast<mvkFLAG*>(flag);
  if (option && option->GetValue() == 89)
    a.SetFilterFlag();
  else
    a.ClearFilterFlag();
}
}  // namespace

bool assembly::Build() {
  const auto& readFile = velto::model::GetModelLinks().readAssemblyFile;
  if (!readFile) return mvkLocalSystem::Build();
  project* prj = GetCurrentProject();
  const bool isRoot = prj && prj->GetRoot() == this;
  const kvstring name = velto::model::GetStringText(GetParameterCount() > 0 ? GetParameterRaw(0) : nullptr);
  if (!isRead && name.IsEmpty()) {
    TakeFilterOption(*this, false);
    return true;
  }
  assembly* running = g_inBuild;
  const bool ok = readFile(this);
  g_inBuild = running;
  if (!ok) return false;
  TakeFilterOption(*this, !isRoot);
  if (!isRead || readName.ToUpper() != name.ToUpper()) {
    readName = name;
    isRead = true;
  }
  if (GetOwner() && !UpdateHost()) return false;
  return true;
}

mvkPassport* assembly::FindReferrer(const kvstring& name) {
  if (!isRead) {
    if (project* prj = GetCurrentProject(); prj && !IsInProject()) prj->Add(this);
    if (!GetTableObject()) SetTableObject(new mvkTableName);
    MakeSystemObjects();
    if (!Build()) {
      isRead = true;
      return nullptr;
    }
  }
  mvkPassport* found = FindChild(name);
  return found && found->HasReferent() ? found : nullptr;
}

mvkTableName* assembly::GetTableObject() { return asmNameTable; }

bool assembly::HasReferrers() {
  return std::any_of(formalObjects.begin(), formalObjects.end(),
                     [](mvkPassport* f) { return mvkPassport::IsLiveObject(f) && f->GetSemantic(false); });
}

saList<mvkPassport> assembly::GetReferrers() {
  saList<mvkPassport> out;
  for (mvkPassport* f : formalObjects)
    if (mvkPassport::IsLiveObject(f) && f->GetSemantic(false)) out.Add(f);
  return out;
}

bool assembly::Contains(const mvkPassport* object, bool access) const {
  if (!object) return false;
  if (access && (asmFlags & (kSubprojectMark | kPacked)) != 0) return false;
  return AssemblyContains(this, object, false);
}

bool assembly::IsLoaded() const { return isRead || (!g_inBuild && readName.IsEmpty()); }

void assembly::AddIndirectObject(mvkPassport* obj) {
  if (obj && std::find(formalObjects.begin(), formalObjects.end(), obj) == formalObjects.end())
    formalObjects.push_back(obj);
}

saUnitSystem& assembly::GetUnitNames() {
  if (!unitNames) {
    const saUnitSystem* current = GetCurrentUnitNames();
    unitNames = current ? new saUnitSystem(*current) : new saUnitSystem;
  }
  return *unitNames;
}

void assembly::MarkRead() {
  isRead = true;
  // The text of the file-name string of parameter 0 (empty without one).
  mvkPassport* nameString = GetParameterRaw(0);
  readName = nameString ? velto::model::GetStringText(nameString) : kvstring();
}

bool AssemblyContains(const mvkPassport* assemblyObject, const mvkPassport* object, bool access) {
  if (!object) return false;
  if (access) {
    if (auto* a = dynamic_cast<const assembly*>(assemblyObject)) return a->Contains(object, true);
  }
  for (mvkPassport* o = object->GetOwner(); o; o = o->GetOwner()) {
    if (const_cast<mvkPassport*>(o)->GetType(false) == 102) return o == assemblyObject;
  }
  return true;
}
