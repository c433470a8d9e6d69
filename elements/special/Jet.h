// "controlJet": a switched jet engine on one body. Its thrust, of fixed direction in the body (the x axis of
// a node given by a point and a vector), rises as F·(1 − e^(−Δt/T_on)) after the jet is switched on and
// decays as F·e^(−Δt/T_off) after it is switched off (Δt the time since the switch); it is exactly F from
// Δt = ln 100·T_on on and exactly 0 from Δt = ln 100·T_off on. A switch in mid-phase starts the new curve
// where the thrust stands, so the thrust is continuous.
//
// A control signal (a measured variable) switches the jet across a hysteresis band of width w about the
// level a: with "activeRight:" the jet goes on when the signal rises through a + w/2 and off when it falls
// through a − w/2; with "activeLeft:" the other way round. At the start of a run the jet is on when the
// signal already lies on the thrust side of a.
//
// The burnt fuel m_f, integrated with the model, grows at P/u (u the exhaust velocity); it is the value
// of the child variable "expendedFuel". The journal keeps the switching mode after the force record.
//
// Positions: body, point, direction, F [N], T_on [s], T_off [s], signal, a, w, sense flag, u [m/s], then
// work, colour, visibility ("work = off:" switches the jet off: no thrust and no fuel).
#pragma once

#include "elements/forces/PairForce.h"
#include "model/InfoSource.h"
#include "model/IntegralTime.h"
#include "model/Transformer.h"

class ForceJet : public PairForce, public mvkTransformer, public IntegralTime, public InfoSource {
 public:
  ForceJet();

  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  bool Write(MemStream& stream) override;
  bool Read(MemStream& stream) override;
  bool compute() override;
  bool SetActive(bool on) override;
  bool UpdateMode() override;

  bool IsWorking() override { return true; }
  bool GetValueTransformer(int i, double* out) override;
  bool DoSwitch() override;
  bool GetIntegrand(std::int16_t i, double* out) override;
  bool IsIntegrating() override { return IsSwitchedOn(); }
  bool GetInfoValue(int code, double* out) override;

  // −1 never switched on, 0 decaying, 1 rising.
  int Mode() const { return mode_; }
  // The thrust at the model time t.
  double Thrust(double t) const;

 private:
  // Decides the mode from the signal at the start of a run; false when the signal has no value.
  bool StartMode(bool report);
  // Hands the level of now to the computational model, which compares the signal with its own copy.
  void PublishLevel();

  std::int16_t mode_ = -1;
  double switchTime_ = -1.0;
  double F_ = 0.0, tOn_ = 0.0, tOff_ = 0.0, levelA_ = 0.0, levelB_ = 0.0, u_ = 0.0;
  double t99On_ = 1.0, t99Off_ = 1.0;
  mvkNode* node_ = nullptr;
};
