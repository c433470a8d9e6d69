// IntegralSub: integrates an external dynamic subsystem (inputs U, states X, outputs Y, known only through
// call-backs of its owner) alongside the mechanical model with a fixed sub-step of its own, and answers
// the model's requests for its outputs at any model time.
//
// The inputs are sampled from the model after every accepted step (PushInput); between samples the
// subsystem sees the newest one, held. The outputs are kept with their times and interpolated linearly,
// so the model's integrator may ask for any time between the oldest kept output and the subsystem's
// own time; a request beyond it integrates the subsystem up to (the next sub-step after) that time.
// Nothing is rolled back when the model rejects a step. Sub-step h (1e-4 by default) and method: 0 an
// explicit first-order step, 1 the classical fourth-order Runge–Kutta step (the default).
//
// Look-ups outside the buffers and an unknown method are program errors (ReportError: the text is
// shown and the operation does not return); a false call-back ends the operation with false.
#pragma once

#include "numerics/NVector.h"

#include <deque>

class IntegralSub {
 public:
  struct Sample {
    double t = 0.0;
    NVector v;
  };

  IntegralSub() = default;
  virtual ~IntegralSub() = default;
  IntegralSub(const IntegralSub&) = delete;
  IntegralSub& operator=(const IntegralSub&) = delete;

  // ---- the owner's call-backs ----
  // Sets nU, nY, nX from the subsystem and prepares it.
  virtual bool InitSizes() = 0;
  virtual bool GetInitialState(NVector& X) = 0;
  virtual bool CalcDerivatives(double t, const NVector& U, const NVector& X, NVector& dX) = 0;
  virtual bool CalcOutputs(double t, const NVector& U, const NVector& X, NVector& Y) = 0;
  // The model's current time and the current input values.
  virtual bool ReadInputs(double* t, NVector& U) = 0;

  // ---- for the owner ----
  // While the model is prepared for a run, before Reset.
  void SetMethod(double h, int method) {
    h_ = h;
    method_ = method;
  }
  // InitSizes; both buffers emptied; the vectors sized (their contents dropped).
  bool Reset();
  // After every accepted step of the model: the inputs read and kept (at most 3 samples); output
  // samples no longer needed from the model's time on are dropped (at least 3 stay).
  bool PushInput();
  // The outputs at model time t; Uin the inputs the owner has just read (they seed the input buffer
  // when it is empty). The first request sets the initial state and gives the outputs there.
  bool GetOutput(double t, const NVector& Uin, NVector& Yout);

  double GetStep() const { return h_; }
  int GetMethod() const { return method_; }
  // The time up to which the state has been integrated, and the state.
  double GetTime() const { return current_.t; }
  const NVector& GetState() const { return X_; }
  std::size_t GetOutputCount() const { return outputs_.size(); }

 protected:
  int nU = 0, nY = 0, nX = 0;

 private:
  bool Step();
  void InputAt(double t, NVector& U) const;
  void OutputAt(double t, NVector& Y) const;

  std::deque<Sample> inputs_;
  std::deque<Sample> outputs_;
  double h_ = 1e-4;
  int method_ = 1;
  NVector U_, X_, X0_, dX_;
  Sample current_;
  Sample inputSample_;
  double eps_ = 1e-12;
  NVector k1_, k2_, k3_, k4_;
};
