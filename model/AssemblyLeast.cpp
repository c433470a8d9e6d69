#include "model/AssemblyLeast.h"

#include "model/NameTable.h"

assembly::assembly(int subtype, int parameterCount) : mvkImage(102, subtype, parameterCount, -1, nullptr, false) {
  AddFlags(kHostLink);
}

assembly::~assembly() { delete asmNameTable; }

bool assembly::IsKindOf(int family) { return family == 2 || mvkImage::IsKindOf(family); }

void assembly::SetTableObject(mvkTableName* table) {
  if (asmNameTable != table) delete asmNameTable;
  asmNameTable = table;
}

mvkTableName* assembly::GetTableObject() { return asmNameTable; }

bool assembly::Contains(const mvkPassport* object, bool access) const {
  if (!object) return false;
  if (access && (asmFlags & 0x9) != 0) return false;
  return AssemblyContains(this, object, false);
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
