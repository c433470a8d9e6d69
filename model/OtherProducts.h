// Small model objects the object factory makes itself: the function array (129), the controlled
// mass-inertia object (131) and the stiffness matrices (123).
#pragma once

#include "kvcore/kvstring.h"
#include "model/IntegralTime.h"
#include "model/Passport.h"

#include <cstdint>

class Table;

// A function of one argument for every data column of a table file ("tablePieceLineA"; type code 129,
// subtype 2, three parameters). The table and the column functions are made when the file is read.
class FunctionArray : public mvkPassport {
 public:
  FunctionArray() : mvkPassport(129, 2, 3, -1, nullptr, false) {}

  Table* GetTable() const { return table; }
  const kvstring& GetFileName() const { return fileName; }
  std::int64_t GetFileTime() const { return fileTime; }

 private:
  Table* table = nullptr;
  std::int64_t fileTime = 0;  // of the file the table was last read from
  kvstring fileName;
};

// The controlled mass-inertia object ("MIP_control_1", type code 131) is ControlMIC of
// model/bodies/MassInertia.h.

// A 6x6 stiffness (type code 123).
class Stiffness6x6 : public mvkPassport {
 public:
  Stiffness6x6(int subtype, int parameterCount, std::int32_t value)
      : mvkPassport(123, subtype, parameterCount, -1, nullptr, false), value(value) {}

  std::int32_t GetValue() const { return value; }

 private:
  std::int32_t value;
  void* link = nullptr;  // not owned
};

// The stiffness at parameter 0 (subtype 4).
class StiffnessRef : public Stiffness6x6 {
 public:
  StiffnessRef() : Stiffness6x6(4, 1, 0) {}
};
