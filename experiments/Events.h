// Events: model objects (type code 118) that watch one measured variable during a dynamics run and, when
// it crosses a threshold, leaves or enters an interval or passes a local extremum, apply their reforms in
// list order. Each event offers switching functions to the computational model through mvkTransformer;
// the model brackets the firing step and calls DoSwitch.
//
//   eventReformsBySensor (3 / 212): 0 reforms, 1 sensor, 2 threshold; 3 logCondition, 4 ratio, 5 gauge,
//                        6 timer, 7 work. One function: the sensor against the threshold, code 0.
//   eventPointSwitch     (210 / 313): 0 reform below, 1 reform above, 2 sensor, 3 threshold; 4 gauge,
//                        5 timer, 6 work. Functions -s against -t and s against t, codes 1.
//   eventIntervalSwitch  (211 / 314): 0 reform on leaving, 1 on entering, 2 sensor, 3 lower, 4 upper;
//                        5 gauge, 6 timer, 7 work. Functions -s, s, -s, s against -a, a, -b, b, codes 1.
//   localExtremum        (215 / 216): 0 reforms, 1 sensor, 2 kind ("maximum:", "minimum:", "any:");
//                        3 logCondition, 4 ratio, 5 gauge, 6 timer, 7 work. One function: the sensor with
//                        the kernel's code 4 (maximum), 5 (minimum) or 6 (either) after its kind.
// "gauge": one constant child per listed sensor (named after the sensor's full name, dots as "_") keeps
// the value the sensor had when the event last acted. "logCondition": a list of logical conditions that
// must all hold for the event to act; otherwise the firing passes without effect.
// Build turns the old layouts into the current ones (a single reform into a one-element list placed just
// before the event; 210 and 211 drop their surplus scalar).
//
// Desk messages: 1700/0 a reform failed (the run stops), 1700/1 a threshold that cannot take the
// sensor's dimension, 1700/2 interval bounds not increasing, 1700/5 the event acted (name, model time),
// 5400/5 a child "timer" of another kind, 5500/19 a timer child still used, 5500/21 the sensor is
// evaluated before its threshold.
#pragma once

#include "model/Passport.h"
#include "model/Transformer.h"
#include "model/Variables.h"

#include <cstdint>

class event : public mvkPassport, public mvkTransformer {
 public:
  event(int subKind, int parameterCount, int functionCount);

  // Switches the event on or off: joins or leaves the computational model, broadcast 6036.
  virtual void SetActive(bool on);
  int GetDependLevel(bool) override { return 6; }
  // Journal frame: int32 (bit 0: not active or not working); the single-firing kinds add 'Y' or 'N'.
  bool Write(MemStream& stream) override;
  bool Read(MemStream& stream) override;

  bool IsActive() const { return active != 0; }
  bool HasFired() const { return fired != 0; }

 protected:
  // A setting at position i: null when empty or the catalogue's anonymous default.
  mvkPassport* Setting(int i) const;
  // The option of a flag setting; fallback when absent.
  int FlagSetting(int i, int fallback) const;
  // The sensor's current value.
  bool SensorValue(int i, double* out) const;
  // active/fired from the work setting at position i.
  void SettleWork(int i);
  // The dimension and order checks of a scalar against the sensor (1700/1, 5500/21).
  bool CheckScalar(int sensor, int scalar);
  bool ApplyReform(mvkPassport* reform);
  // Every reform of the list at position i in order; false at the first that fails.
  bool ApplyReformList(int i);
  // The gauge children after the setting at position i: made for the listed sensors, or removed when the
  // setting is absent (false, with 5500/19, when one that must go is used).
  bool UpdateGaugeChildren(int i);
  // The listed sensors' values into the gauge children; 1700/2 and false when one cannot be stored.
  bool StoreGaugeValues(int i);
  // True when the setting at position i is absent or every condition of its list holds.
  bool CheckLogConditions(int i);
  // The timer child after the setting at position i (Build).
  bool UpdateTimerChild(int i);
  void StartTimer(int i);
  // Desk 1700/5 with the event's name and the model time, broadcast 6036.
  void Announce(bool messageFirst);
  // A single reform (or extremum kind) at position 0 becomes a one-element list placed before the event.
  void MakeReformList(int listSubKind);

  std::uint8_t active = 1;
  std::uint8_t fired = 0;
  std::uint8_t single = 1;
  bool hasFiredByte_ = false;  // the kinds whose journal record carries the fired byte
};

class eventReformsBySensor : public event {
 public:
  explicit eventReformsBySensor(int subKind);
  bool IsWorking() override;
  bool GetValueTransformer(int i, double* out) override;
  bool DoSwitch() override;
  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  int GetKindCode(int) override { return 5; }
  void SetActive(bool on) override;
};

class eventPointSwitch : public event {
 public:
  explicit eventPointSwitch(int subKind);
  bool IsWorking() override { return IsActive(); }
  bool GetValueTransformer(int i, double* out) override;
  bool DoSwitch() override;
  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
};

class eventIntervalSwitch : public event {
 public:
  explicit eventIntervalSwitch(int subKind);
  bool IsWorking() override { return IsActive(); }
  bool GetValueTransformer(int i, double* out) override;
  bool DoSwitch() override;
  bool Build() override;
  bool Verify() override;
  bool Fixation() override;

 private:
  bool Bounds(double* a, double* b);
};

class localExtremum : public event {
 public:
  explicit localExtremum(int subKind);
  bool IsWorking() override;
  bool GetValueTransformer(int i, double* out) override;
  bool DoSwitch() override;
  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  int GetKindCode(int) override { return 5; }
  void SetActive(bool on) override;

 private:
  void SettleKind();
};

// The time since it was last started (type 115, sub-kind 165): model time - start time while running,
// else 0. An event with "timerOn:" owns one, named "timer".
class mvkRelativeTime : public mvkBaseVariable {
 public:
  mvkRelativeTime();
  // Start time := the model time; running.
  bool Start();
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  bool calc_ddValue(double* out) override;
  short GetDerivOrderByTime() override { return 1; }
  int GetDependLevel(bool) override { return 1; }
  bool IsDefined() override { return true; }
  bool IsConstant() override { return false; }
  bool Fixation() override;
  bool IsRunning() const { return running != 0; }
  // Behind its record in a journal frame: the running byte and the start time (not in "vpp001").
  bool WriteJournalTail(MemStream& stream) override;
  bool ReadJournalTail(MemStream& stream) override;

 private:
  std::uint8_t running = 0;
  double startTime = 0.0;
};
