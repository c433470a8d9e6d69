// Assemblies (least form).
//
// An assembly (type code 102) is a container of model objects with its own name table; every project has
// one root assembly, the owner of everything else. This form holds what the passport and the name tables
// need: the assembly's flags word, its own name table and the containment test. The full class (system
// objects, filter, files, placement) replaces it.
#pragma once

#include "model/ImageLeast.h"

#include <cstdint>

class assembly : public mvkImage {
 public:
  // mvkImage(102, subtype, parameterCount, no name, no owner, 0), then the host-link bit.
  assembly(int subtype, int parameterCount);
  ~assembly() override;

  bool IsKindOf(int family) override;
  // Frees the old table when it differs and stores the new one.
  void SetTableObject(mvkTableName* table) override;
  mvkTableName* GetTableObject() override;

  using mvkPassport::SetFlags;
  // True when all bits of mask are set in the assembly's flags word.
  bool TestFlags(int mask) const { return (asmFlags & mask) == mask; }
  void SetFlags(int mask, bool on) { asmFlags = on ? (asmFlags | mask) : (asmFlags & ~mask); }

  // Whether object lies in this assembly: the first assembly up its owner chain is this one (an object
  // with no assembly above it counts as contained). With access, an assembly whose flags have 0x1 or 0x8
  // contains nothing.
  bool Contains(const mvkPassport* object, bool access) const;

 private:
  std::int32_t asmFlags = 0;
  mvkTableName* asmNameTable = nullptr;
};

// The containment test for any object of type code 102 (the access bits only for a real assembly).
bool AssemblyContains(const mvkPassport* assemblyObject, const mvkPassport* object, bool access);
