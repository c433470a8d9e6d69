// Sensors that process other sensors (type code 115) and sensors with a state of their own.
//
// Value of each kind (x = parameter 0's value now, t = model time):
//   1   mvkSensorConst            a value set from outside (SetConstValue); 0 until set
//   4   mvkSensorRef              the referred sensor's value, rates, rows and nodes
//   9   mvkSensorExpr             the value of the expression (or variable) at parameter 0
//   7   "currentValue"            x sampled at the last accepted step at which sensor 2 changed sign (0
//       mvkValueForSensor         before the first change)
//   13  "converter"               y of k·x = a·ÿ + b·ẏ + y with the scalars (k, a, b, y₀) at parameters
//       mvkConverterSensor        1…4, y(0) = y₀, ẏ(0) = 0; with a = 0 first order (b·ẏ + y = k·x), with
//                                 a = b = 0 plainly k·x (nothing integrated)
//   14  "var" mvkSensorByDiffEq   a state starting at its scalar; its rate is the value of the "diff"
//                                 that names it (0 when none does); SetState for reforms
//   286 "diff"                    diff(var, rhs): makes rhs the var's rate; its own value is rhs
//       mvkDiffEquationForSensor
//   163 "processor" mvkProcessor  f(s₁, …, s₅) of the function at parameter 0 and the list at 1
//   177 "derivative"              ẋ (its rate ẍ)
//       mvkDerivative
//   184 "integral"                ∫ x dt from the start of the research (state 0; "integralNull" zeroes it)
//       mvkIntegralSensor
//   185/186/187 "max"/"maxAbs"/"min"  the extreme of x (of |x|) over the starting state and the accepted
//       mvkSensorMax/MaxAbs/Min       steps of the research, and the state now
//   190 "sensorDelay"             x(t − τ), τ the scalar at parameter 1, from the history of accepted steps
//       mvkSensorDelay            (quadratic interpolation; x at the first sample before it)
//   191 "sensorMean"              the mean of x over [t − τ, t] (over [t₀, t] while t − t₀ < τ), from the
//       mvkSensorMean             history by the trapezoidal rule
//   192 "prevValue"               the value x had at the last refresh (GetLastValue; 0 without one)
//       mvkSensorPrevValue
//   308/309 "currentMin"/"currentMax"  min / max of the listed sensors now
//       mvkCurrentMin/Max
//   290 "equationRoot"            the root x in [domainX0, domainX1] of f(…) = 0, the unknown at argument
//       mvkEquationRoot           nUnknown (1…5, default 1) and the listed sensors at the others, to the
//                                 tolerance "miscalculation" (default 1e-10); no value without a sign change
// States and histories start afresh when the project is fixed for a research (Fixation). Journals keep
// only each sensor's value record.
#pragma once

#include "model/IntegralTime.h"
#include "model/Storage.h"
#include "model/Variables.h"

#include <string>
#include <vector>

// A processing sensor: value and rates from its parameters.
class ProcessingSensor : public mvkBaseVariable {
 public:
  ProcessingSensor(int subtype, int parameterCount) : mvkBaseVariable(115, subtype, parameterCount) {}
  int GetDependLevel(bool resolve) override;
  bool IsConstant() override { return false; }
  bool IsDefined() override;
  bool CalcValueDirect(double* out) override { return calc_value(out); }
  bool calc_dValue(double* out) override { return NoRate(out); }
  bool calc_ddValue(double* out) override { return NoRate(out); }
  short GetDerivOrderByTime() override { return 0; }
  // Takes the units of parameter 0 when it has them.
  bool Build() override;

 protected:
  static bool NoRate(double* out) {
    *out = 0.0;
    return false;
  }
  // Parameter i as a variable (null when it is none).
  mvkBaseVariable* Input(int i);
  // The value of parameter i now.
  bool InputValue(int i, double* out);
};

class mvkSensorConst : public mvkBaseVariable {
 public:
  mvkSensorConst();
  void SetConstValue(double x);
  double GetConstValue() const { return constant_; }
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  bool calc_ddValue(double* out) override;
  bool CalcValueDirect(double* out) override { return calc_value(out); }
  short GetDerivOrderByTime() override { return 2; }
  int GetDependLevel(bool resolve) override { return resolve ? 6 : 1; }
  bool IsConstant() override { return false; }
  bool IsDefined() override { return true; }

 private:
  double constant_ = 0.0;
};

class mvkSensorRef : public ProcessingSensor {
 public:
  mvkSensorRef() : ProcessingSensor(4, 1) {}
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  bool calc_ddValue(double* out) override;
  short GetDerivOrderByTime() override;
  bool IsDirectSensor() override;
  int GetNodeCount() override;
  mvkPassport* GetNodeObject(int k) override;
  bool valueAtom(void* out) override;
  bool dValueAtom(void* out) override;
  bool FillJacobianRow(void* c, int row, int nodeOffset) override;
  bool sensorAccH(void* c, int row, int nodeOffset, double* out) override;
};

class mvkSensorExpr : public mvkScalar {
 public:
  mvkSensorExpr() : mvkScalar(115, 9, 1) {}
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  bool calc_ddValue(double* out) override {
    *out = 0.0;
    return false;
  }
  short GetDerivOrderByTime() override;
  int GetDependLevel(bool resolve) override;
  bool IsConstant() override;
  bool Build() override;
  // A constant is in no model's list of variables, so nothing refreshes its cache during a run: it is
  // read from its definition (a study value still goes first), and its cache is set when fixed.
  bool GetCachedValue(double* out) override;
  bool Fixation() override;
};

class mvkValueForSensor : public ProcessingSensor {
 public:
  mvkValueForSensor() : ProcessingSensor(7, 2) {}
  bool calc_value(double* out) override;
  bool Fixation() override;
  void AcceptStep() override;

 private:
  double held_ = 0.0, lastSign_ = 0.0;
  bool hasSign_ = false;
};

// A processing sensor with states integrated with the model.
class IntegratingSensor : public ProcessingSensor, public IntegralTime {
 public:
  IntegratingSensor(int subtype, int parameterCount, int states)
      : ProcessingSensor(subtype, parameterCount), IntegralTime(states, this, true) {}
  int GetDependLevel(bool resolve) override { return resolve ? 6 : 2; }
  bool IsIntegrating() override { return true; }
};

class mvkIntegralSensor : public IntegratingSensor {
 public:
  mvkIntegralSensor() : IntegratingSensor(184, 1, 1) {}
  bool GetIntegrand(std::int16_t i, double* out) override;
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  short GetDerivOrderByTime() override { return 1; }
  bool IsDefined() override { return Input(0) != nullptr; }
  bool Fixation() override;
};

class mvkDiffEquationForSensor;

class mvkSensorByDiffEq : public IntegratingSensor {
 public:
  mvkSensorByDiffEq() : IntegratingSensor(14, 1, 1) {}
  bool GetIntegrand(std::int16_t i, double* out) override;
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  short GetDerivOrderByTime() override { return 1; }
  bool IsDefined() override { return true; }
  bool Build() override;
  bool Fixation() override;
  void Reset() override;
  // The state now (reforms "updateSensor").
  void SetState(double x) { SetStateValue(0, x); }
  void SetEquation(mvkDiffEquationForSensor* e) { equation_ = e; }
  mvkDiffEquationForSensor* GetEquation() const { return equation_; }

 private:
  mvkDiffEquationForSensor* equation_ = nullptr;
};

class mvkDiffEquationForSensor : public ProcessingSensor {
 public:
  mvkDiffEquationForSensor() : ProcessingSensor(286, 2) {}
  bool calc_value(double* out) override { return InputValue(1, out); }
  bool Build() override;
  bool Fixation() override;
  void Reset() override;
};

class mvkConverterSensor : public IntegratingSensor {
 public:
  mvkConverterSensor() : IntegratingSensor(13, 5, 2) {}
  bool GetIntegrand(std::int16_t i, double* out) override;
  bool IsIntegrating() override;
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  short GetDerivOrderByTime() override { return 1; }
  bool Fixation() override;

 private:
  // k, a, b, y₀ from the scalars.
  bool Coefficients(double c[4]);
};

class mvkProcessor : public ProcessingSensor {
 public:
  mvkProcessor() : ProcessingSensor(163, 2) {}
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  short GetDerivOrderByTime() override { return 1; }
  bool IsDefined() override;
  int GetDependLevel(bool resolve) override;
  bool Build() override { return mvkBaseVariable::Build(); }

 protected:
  mvkProcessor(int subtype, int parameterCount) : ProcessingSensor(subtype, parameterCount) {}
  // The listed sensors' values (at most five); false when one has none.
  bool Arguments(std::vector<mvkBaseVariable*>& inputs, double args[5]);
};

class mvkDerivative : public ProcessingSensor {
 public:
  mvkDerivative() : ProcessingSensor(177, 1) {}
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  short GetDerivOrderByTime() override;
  bool Build() override;
};

// 185 max, 186 maxAbs, 187 min.
class mvkSensorExtreme : public ProcessingSensor {
 public:
  explicit mvkSensorExtreme(int subtype) : ProcessingSensor(subtype, 1) {}
  bool calc_value(double* out) override;
  bool Fixation() override;
  void AcceptStep() override;

 private:
  double Pick(double a, double b) const;
  double Of(double x) const;
  double kept_ = 0.0;
  double start_ = 0.0;  // model time at Fixation: the state then counts
  bool has_ = false;
};
class mvkSensorMax : public mvkSensorExtreme {
 public:
  mvkSensorMax() : mvkSensorExtreme(185) {}
};
class mvkSensorMaxAbs : public mvkSensorExtreme {
 public:
  mvkSensorMaxAbs() : mvkSensorExtreme(186) {}
};
class mvkSensorMin : public mvkSensorExtreme {
 public:
  mvkSensorMin() : mvkSensorExtreme(187) {}
};

// 190 delay, 191 mean: sensors of the history of their input.
class HistorySensor : public ProcessingSensor {
 public:
  explicit HistorySensor(int subtype) : ProcessingSensor(subtype, 2) {}
  bool UsesHistory() override { return true; }
  mvkStorage* GetStorage() override { return &history_; }
  bool Fixation() override;
  bool Build() override;

 protected:
  // τ from the scalar at parameter 1 (seconds); false when it is missing or negative.
  bool Window(double* tau);
  mvkStorage history_;
};

class mvkSensorDelay : public HistorySensor {
 public:
  mvkSensorDelay() : HistorySensor(190) {}
  bool calc_value(double* out) override;
};

class mvkSensorMean : public HistorySensor {
 public:
  mvkSensorMean() : HistorySensor(191) {}
  bool calc_value(double* out) override;
};

class mvkSensorPrevValue : public ProcessingSensor {
 public:
  mvkSensorPrevValue() : ProcessingSensor(192, 1) {}
  bool calc_value(double* out) override;
};

// 308 currentMin, 309 currentMax.
class mvkCurrentExtreme : public ProcessingSensor {
 public:
  explicit mvkCurrentExtreme(int subtype) : ProcessingSensor(subtype, 1) {}
  bool calc_value(double* out) override;
  bool IsDefined() override;
  int GetDependLevel(bool resolve) override;
  bool Build() override;
};
class mvkCurrentMin : public mvkCurrentExtreme {
 public:
  mvkCurrentMin() : mvkCurrentExtreme(308) {}
};
class mvkCurrentMax : public mvkCurrentExtreme {
 public:
  mvkCurrentMax() : mvkCurrentExtreme(309) {}
};

class mvkEquationRoot : public mvkProcessor {
 public:
  mvkEquationRoot();
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override { return NoRate(out); }
  short GetDerivOrderByTime() override { return 0; }

 private:
  double KeyScalar(int key, double fallback);
};

// The elements of a list parameter: an inline list, a named object list (its element list) or a single
// object given in its place; each element taken to the object it stands for.
std::vector<mvkPassport*> SensorListElements(mvkPassport* list);

namespace velto::sensors {

// Installs the makers of the processing sensors in the object factory. Idempotent.
void InstallProcessingSensorMakers();
const std::vector<std::string>& ProcessingSensorMakerClasses();

}  // namespace velto::sensors
