// Elementary functions of time: kinds of the function base (type code 120) built from a few scalar
// parameters, mostly to prescribe inputs as functions of time.
//
//  - SinFunction ("sinusoid", subtype 20): A·sin(2π/T·(x − x0)); its constants are taken by Verify (and
//    so by Build).
//  - JumpFunction ("jump", subtype 18): a half sine wave from y0 to y1 over [t0, t0 + Δ].
//  - SwingFunction ("swing", subtype 19): one swing about y0 over [t0, t0 + Δ], up to y0 + a, down to
//    y0 − k·a, back to y0 (k, the ratio of the opposite swing, is 1 when its position is empty).
//  - RefFunction (subtype 4): stands for the function at its parameter 0 and forwards everything to it.
//
// The first three are functions of one argument x (the first; the others are ignored) with analytic
// derivatives up to the third order; a derivative by any other index is 0. The jump and the swing read
// their parameters at every evaluation, so a parameter that changes during a run changes them at once.
#pragma once

#include "model/Function.h"

struct saUnits;

namespace velto::expressions {
// Wires the classes of this file into the object factory (called by InstallExpressionMakers).
void InstallTimeFunctionMakers();
}  // namespace velto::expressions

// The common part of the one-argument kinds: the record of the argument units, created dimensionless by
// the first Verify and owned by the object.
class TimeFunctionBase : public function {
 public:
  TimeFunctionBase(int subtype, int parameterCount) : function(subtype, parameterCount) {}
  ~TimeFunctionBase() override;
  TimeFunctionBase(const TimeFunctionBase&) = delete;
  TimeFunctionBase& operator=(const TimeFunctionBase&) = delete;

  short GetArgCount() override { return 1; }
  saUnits* GetArgUnits(short) override { return argUnits; }
  // The checks of Verify, which also give the function its value and argument units (and the sinusoid
  // its constants): a function built from a project is ready for its users.
  bool Build() override { return Verify(); }

 protected:
  void EnsureArgUnits();
  // The value of the scalar at position i; false when the position is empty or gives no value.
  bool ReadParam(int i, double* out);
  // The units of the object at position i (dimensionless when it has none).
  saUnits ParamUnits(int i);
  // Positions 0..n-1 all hold an object.
  bool PositionsSet(int n);
  // Queues desk message (2000, number) with the full name.
  void Complain(int number);

  saUnits* argUnits = nullptr;
};

// A·sin(ω·(x − x0)), ω = 2π/T. Positions: 0 amplitude A (value units), 1 period T (argument units),
// 2 shift x0 (argument units).
class SinFunction : public TimeFunctionBase {
 public:
  SinFunction() : TimeFunctionBase(20, 3) {}

  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  short GetDerivOrderByArg() override { return 3; }
  double GetArgMin(short i) override;
  double GetArgMax(short i) override;
  double GetValueMax() override;
  double GetValueMin() override;
  bool Verify() override;

  double GetAmplitude() const { return amplitude; }
  double GetOmega() const { return omega; }
  double GetShift() const { return shift; }

 private:
  double amplitude = 0.0;
  double omega = 0.0;  // holds the period between reading and the end of Verify
  double shift = 0.0;
};

// A smooth step from y0 to y1 over [t0, t0 + Δ]. Positions: 0 start t0 (argument units), 1 duration Δ,
// 2 initial value y0 (value units), 3 final value y1.
class JumpFunction : public TimeFunctionBase {
 public:
  JumpFunction() : TimeFunctionBase(18, 4) {}

  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  short GetDerivOrderByArg() override { return 1; }
  double GetArgMin(short i) override;
  double GetArgMax(short i) override;
  double GetValueMax() override;
  double GetValueMin() override;
  bool Verify() override;

 protected:
  JumpFunction(int subtype, int parameterCount) : TimeFunctionBase(subtype, parameterCount) {}
  // Reads t0, Δ, y0 and the fourth parameter into the members; throws VeltoException when a required
  // position is empty.
  virtual void Refresh();
  // The lowest and highest values the function takes (parameters read afresh).
  virtual void ValueRange(double* lo, double* hi);
  // The checks of Verify shared by the jump and the swing (the swing also checks its ratio).
  bool VerifyTimeKind(bool swing);
  // Plot ranges of the argument: from a little before the start to a little after the end.
  void ArgRange(double* lo, double* hi);

  double t0 = 0.0;
  double duration = 0.0;
  double y0 = 0.0;
  double y1 = 0.0;  // the final value (jump) or the amplitude a (swing)
};

// One swing about y0 over [t0, t0 + Δ]. Positions: 0 start t0, 1 duration Δ, 2 base value y0, 3 amplitude
// a, 4 (optional, dimensionless) ratio k of the opposite swing.
class SwingFunction : public JumpFunction {
 public:
  SwingFunction() : JumpFunction(19, 5) {}

  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  bool Verify() override;

 protected:
  void Refresh() override;
  void ValueRange(double* lo, double* hi) override;

 private:
  // The derivative of order n (0..3) at x, members refreshed.
  double Evaluate(int n, double x);
  double ratio = 1.0;
};

// Stands for the function at position 0: as many arguments as it has, every operation forwarded.
class RefFunction : public function {
 public:
  RefFunction() : function(4, 1) {}

  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  short GetDerivOrderByArg() override;
  short GetArgCount() override;
  saUnits* GetArgUnits(short i) override;
  double GetArgMin(short i) override;
  double GetArgMax(short i) override;
  double GetValueMax() override;
  double GetValueMin() override;
  bool Verify() override;
  int GetDependLevel(bool flag) override;

 private:
  // The function at position 0 (remembered); null when the position is empty or holds no function.
  function* Target();
  // Throws VeltoException when no function is referenced.
  function* RequireTarget();
  // The program error when the referenced function has no derivative of that order.
  void CheckOrder(short order);

  function* resolved = nullptr;
};
