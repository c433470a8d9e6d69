// The small scalar kinds that the expression compiler and the factory make, beside the variables and
// values of the model (model/Variables.h, model/Values.h): the cycle variable ("~"), the scalar
// reference and the scalar that stands for an expression.
#pragma once

#include "kvcore/kvstring.h"
#include "model/Values.h"
#include "model/Variables.h"

#include <cstdint>

// The cycle variable "~" (type 7, subtype 316): a counter, -1 until set. While a generated list is
// being built, verifying it takes the number of the build's current cycle; outside a build it keeps the
// number it took last.
class mvkCycleVar : public mvkScalar {
 public:
  mvkCycleVar() : mvkScalar(7, 316, 0) {}
  void SetCounter(std::int32_t n) { counter_ = n; }
  std::int32_t GetCounter() const { return counter_; }
  // Takes the current cycle number while a generated list is being built; true.
  bool Verify() override;
  bool Build() override { return Verify(); }
  // The counter as a double; no cached value while the counter is -1.
  bool GetCachedValue(double* out) override;
  bool calc_value(double* out) override {
    *out = counter_;
    return true;
  }
  bool CalcValueDirect(double* out) override { return calc_value(out); }
  kvstring GetText() override { return "~"; }
  bool IsConstant() override { return false; }
  // The passport record, then the int32 counter: an element of a generated list read from a file keeps
  // the number of the cycle that made it.
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;

 private:
  std::int32_t counter_ = -1;
};

// A scalar that stands for the variable at its parameter 0 (type 121, subtype 4).
class mvkScalarRef : public mvkScalar {
 public:
  mvkScalarRef() : mvkScalar(121, 4, 1) {}
  // Building after reading only verifies.
  bool Build() override { return Verify(); }
  // True without a parameter; otherwise parameter 0 must be a variable, whose units the scalar takes.
  bool Verify() override;
  int GetDependLevel(bool flag) override;
  // Parameter 0's value for the current instant; false when it has none or is no variable.
  bool calc_value(double* out) override;
  // The defining text of an implicitly made object at parameter 0, else the full dotted name of the
  // object named.
  kvstring GetText() override;
};

// A scalar defined by the expression at its parameter 0 (type 121, subtype 9).
class mvkScalarExp : public mvkScalar {
 public:
  mvkScalarExp() : mvkScalar(121, 9, 1) {}
  // Whether the objects the expression names are defined (in a research, whether the value can be
  // had when the expression follows the model state).
  bool IsDefined() override;
  bool Build() override { return Verify(); }
  // True without a parameter; otherwise the expression must build and verify; the scalar takes its
  // units and its text.
  bool Verify() override;
  int GetDependLevel(bool flag) override;
  bool calc_value(double* out) override;
  kvstring GetText() override;
};
