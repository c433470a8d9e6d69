// IntegralTime: the part of a model object that owns state values integrated over time together with the
// mechanical state of the model (the controlled mass-inertia object, the integral and converter sensors,
// the jet force). The owner says how many values it has, gives their time derivatives now
// (GetIntegrand) and whether they take part in the integration now (IsIntegrating). The simulation
// kernel claims the part (assembler), gives it a block index and reads and writes the values.
#pragma once

#include <cstdint>

class mvkPassport;

class IntegralTime {
 public:
  // count values, all 0.0; coupled: the implicit solvers couple the values with their dependents.
  IntegralTime(int count, mvkPassport* owner, bool coupled);
  virtual ~IntegralTime();
  IntegralTime(const IntegralTime&) = delete;
  IntegralTime& operator=(const IntegralTime&) = delete;

  // The time derivative of value i now; false when it cannot be computed.
  virtual bool GetIntegrand(std::int16_t i, double* out) = 0;
  virtual bool ReservedQuery() { return false; }
  // Whether the values take part in the integration now.
  virtual bool IsIntegrating() = 0;

  mvkPassport* GetIntegralOwner() const { return owner; }
  std::int16_t GetStateCount() const { return count; }
  bool IsCoupled() const { return coupled; }
  // Value i (0 outside 0..count-1); setting one outside is ignored.
  double GetStateValue(int i) const { return i >= 0 && i < count ? values[i] : 0.0; }
  void SetStateValue(int i, double v) {
    if (i >= 0 && i < count) values[i] = v;
  }
  void* GetAssembler() const { return assembler; }
  void SetAssembler(void* a) { assembler = a; }
  std::int32_t GetBlockIndex() const { return index; }
  void SetBlockIndex(std::int32_t i) { index = i; }

 private:
  mvkPassport* owner;
  std::int16_t count;
  bool coupled;
  void* assembler = nullptr;
  std::int32_t index = -1;
  double* values;
};
