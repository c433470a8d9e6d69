// Small model objects the object factory makes itself: the controlled mass-inertia object (131) and the
// stiffness matrices (123).
#pragma once

#include "kvcore/kvstring.h"
#include "model/IntegralTime.h"
#include "model/Passport.h"

#include <cstdint>

// The controlled mass-inertia object ("MIP_control_1"; type code 131, subtype 2, three parameters) with
// one state value of its own, integrated while its integration switch is on (its check and fixation set
// the switch).
class ControlMIC : public mvkPassport, public IntegralTime {
 public:
  ControlMIC() : mvkPassport(131, 2, 3, -1, nullptr, false), IntegralTime(1, this, false) {}

  // No time derivative can be given yet.
  bool GetIntegrand(std::int16_t, double*) override { return false; }
  bool IsIntegrating() override { return integrating != 0; }
  void SetIntegrating(bool on) { integrating = on ? 1 : 0; }

 private:
  std::uint8_t integrating = 0;
};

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
