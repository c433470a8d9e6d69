#include "model/AssemblyLeast.h"

#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "desk/InfoDesk.h"

#include <algorithm>

using velto::model::detail::Items;
using velto::model::detail::RemoveAll;

namespace {
assembly* g_inBuild = nullptr;
bool g_reportBuild = false;
kvstring (*g_stringText)(mvkPassport*) = nullptr;
}  // namespace

namespace velto::model {
kvstring GetStringText(mvkPassport* obj) { return obj && g_stringText ? g_stringText(obj) : kvstring(); }
void SetStringTextAccessor(kvstring (*accessor)(mvkPassport*)) { g_stringText = accessor; }
}  // namespace velto::model

assembly* GetAssemblyInBuild() { return g_inBuild; }
bool IsAssemblyBuildReporting() { return g_reportBuild; }

namespace {
int g_deletingMembers = 0;
}
bool IsDeletingAssemblyMembers() { return g_deletingMembers > 0; }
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

void assembly::SetCadDocument(cadbridge::ExDoc* doc, void (*release)(cadbridge::ExDoc*)) {
  cadDocument = std::unique_ptr<cadbridge::ExDoc, void (*)(cadbridge::ExDoc*)>(doc, release);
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
  // Another file for a read assembly: the old contents go first, which needs the assembly to be
  // separable from the rest of the project.
  if (isRead && name.ToUpper() != readName.ToUpper()) {
    if (prj && !prj->IsSelfContained(this)) {
      kvstring fullName;
      GetFullName(fullName);
      GetInfoDesk()->Add(2700, 0, fullName);
      return false;
    }
    Unload();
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
  if (GetOwner() && !g_reportBuild && !UpdateHost()) return false;
  return true;
}

bool assembly::BuildWithReport() {
  const bool saved = g_reportBuild;
  g_reportBuild = true;
  bool ok = false;
  try {
    ok = Build();
  } catch (...) {
    g_reportBuild = saved;
    throw;
  }
  g_reportBuild = saved;
  if (!ok) {
    kvstring fullName;
    GetFullName(fullName);
    GetInfoDesk()->Add(2700, 3, fullName);
  }
  return ok;
}

bool assembly::Verify() {
  kvstring fullName;
  if (UsesMassInRoot()) {
    GetFullName(fullName);
    GetInfoDesk()->Add(5500, 16, fullName);
    return false;
  }
  if (!isRead) return true;
  mvkPassport* nameString = GetParameterCount() > 0 ? GetParameterRaw(0) : nullptr;
  kvstring name = velto::model::GetStringText(nameString).ToUpper();
  kvstring last = readName.ToUpper();
  if (TestFlags(kPacked)) {
    auto stem = [](const kvstring& text) {
      const std::string s = text.c_str();
      const std::size_t dot = s.rfind('.');
      return dot == std::string::npos ? text : kvstring(s.substr(0, dot).c_str());
    };
    name = stem(name);
    last = stem(last);
  }
  if (name == last) return true;
  project* prj = GetCurrentProject();
  if (prj && !prj->IsSelfContained(this)) {
    GetFullName(fullName);
    GetInfoDesk()->Add(2700, 0, fullName);
    return false;
  }
  if (prj && GetOwner() != prj->GetRoot() && HasReferrers()) {
    GetFullName(fullName);
    GetInfoDesk()->Add(2700, 1, fullName);
    return false;
  }
  Unload();
  isRead = false;
  return Build();
}

void assembly::Unload() {
  if (!isRead && GetParameterCount() > 0 && GetParameterRaw(0)) return;
  formalObjects.clear();
  // The kinds the file made public or private go with its contents.
  filter.types = AssemblyFilter::Open().types;
  mvkPassport* owner = GetOwner();
  const bool announce = GetParameterCount() > 0 && GetParameterRaw(0) &&
                        (!owner || owner->GetChildren().Contains(this));
  DeleteMembers(announce);
  delete unitNames;
  unitNames = nullptr;
  isRead = false;
  // The members made from a CAD document are gone; the document goes after them.
  cadDocument.reset();
}

void assembly::DeleteMembers(bool announce) {
  filter.objects.clear();
  struct Deleting {
    Deleting() { ++g_deletingMembers; }
    ~Deleting() { --g_deletingMembers; }
  } deleting;
  project* prj = GetCurrentProject();
  if (prj) {
    prj->Renumber(true);
    saList<mvkPassport> under;
    AllChildren(under, 0, nullptr, false);
    // From the last object of the project to the first, so that what depends on an object (usually
    // listed after it) goes before it. Removing an object takes what hangs under it along, so an entry
    // of the snapshot may be gone by the time the walk reaches it.
    std::vector<mvkPassport*> objects;
    for (mvkPassport* x : Items(*prj)) objects.push_back(x);
    manager* m = prj->GetManager();
    for (auto it = objects.rbegin(); it != objects.rend() && !under.IsEmpty(); ++it) {
      mvkPassport* x = *it;
      if (!under.Contains(x)) continue;
      RemoveAll(under, x);
      if (!mvkPassport::IsLiveObject(x) || !prj->Contains(x)) continue;
      if (announce) velto::model::SendAll(6037, 0, reinterpret_cast<LPARAM>(x));
      if (m) m->DropObjectReferences(x);
      prj->Remove(x);
    }
  }
  delete asmNameTable;
  asmNameTable = nullptr;
  velto::model::SendAll(6041, 0, 0);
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
