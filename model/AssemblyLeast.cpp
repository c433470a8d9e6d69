#include "model/AssemblyLeast.h"

#include "model/NameTable.h"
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
