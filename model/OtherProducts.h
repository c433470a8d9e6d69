// Small model objects the object factory makes itself: the controlled mass-inertia object (131) and the
// stiffness matrices (123).
#pragma once

#include "kvcore/kvstring.h"
#include "model/IntegralTime.h"
#include "model/Passport.h"

#include <cstdint>

// The controlled mass-inertia object ("MIP_control_1", type code 131) is ControlMIC of
// elements/bodies/MassInertia.h.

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
