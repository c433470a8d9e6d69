// The function base: everything in the model that has a value as a function of up to five arguments —
// the function kinds of the expressions library and, through mvkBaseVariable, every scalar, expression
// and sensor (which ignore the arguments).
//
// `function` fixes the virtual operations by which an object gives its value, its partial derivatives up
// to the third order, integrals over one argument, its argument count, the units and ranges of its
// arguments and the range of its values. Arguments are always passed as five doubles x1..x5; a function
// of n arguments uses the first n. Argument indices are 0-based (index 0 is x1). The units record of the
// passport is the units of the function's value.
//
// Callers evaluate through the guarded operations (Value, Derivative, ...): a function that cannot
// evaluate throws VeltoException; the guarded operation queues desk message 2000/19..23 naming the
// function and its arguments, leaves *out as it was and answers false. Program errors
// (VeltoProgException) pass through.
#pragma once

#include "model/Passport.h"

#include <cstdint>
#include <functional>

class kvstring;

// What is to be evaluated or integrated: kind 0 the value, 1 ∂f/∂x(i), 2 ∂²f/∂x(i)², 3 ∂²f/∂x(i)∂x(j),
// 4 the third partial derivative by i, j, k.
struct DerivativeSelector {
  std::int16_t kind = 0;
  std::int16_t i = 0;
  std::int16_t j = 0;
  std::int16_t k = 0;
};

class function : public mvkPassport {
 public:
  // Type code 120 with that subtype and parameter count; no name, no owner, not locked; a dimensionless
  // units record of the value.
  function(int subtype, int parameterCount);
  // The same passport with any type code and no units record (the variables make their own).
  function(int typeCode, int subtype, int parameterCount);

  // ===== Operations every kind supplies (the base answers with a program error) =====
  virtual double Function(double x1, double x2, double x3, double x4, double x5);
  virtual double dFunction(short i, double x1, double x2, double x3, double x4, double x5);
  virtual double ddFunction(short i, double x1, double x2, double x3, double x4, double x5);
  // i = j: ddFunction(i); otherwise VeltoException.
  virtual double ddFunctionMixed(short i, short j, double x1, double x2, double x3, double x4, double x5);
  virtual double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5);
  // The definite integral of what `sel` names over argument `index`, from `lower` to args[index], the
  // other arguments held (adaptive eight-panel Newton–Cotes quadrature with Richardson correction,
  // relative tolerance). False when an evaluation fails (*out then holds the sum so far).
  virtual bool Integrate(const DerivativeSelector& sel, double* args, short count, short index, double lower,
                         double relTol, double* out);
  // ∫ from a to b of the value of a one-argument function (signed: a > b gives the negated integral).
  virtual bool Integrate1(double a, double b, double tol, double* out);
  // Function with all arguments 0.
  virtual double ValueAtZero();
  virtual double ReservedA() { return 0.0; }
  virtual double ReservedB() { return 0.0; }
  virtual short GetDerivOrderByArg() { return 0; }
  virtual short GetDerivOrderByTime() { return 0; }
  virtual short GetArgCount();
  virtual saUnits* GetArgUnits(short i);
  virtual double GetArgMin(short i);
  virtual double GetArgMax(short i);
  virtual double GetValueMax();
  virtual double GetValueMin();

  // The largest level of the objects at the positional parameters (asked with the same flag); 0 for none.
  int GetDependLevel(bool flag) override;

  // ===== Guarded evaluation (true when the value was stored in *out) =====
  bool Value(double* out, double x1 = 0, double x2 = 0, double x3 = 0, double x4 = 0, double x5 = 0);
  bool Derivative(double* out, short i, double x1 = 0, double x2 = 0, double x3 = 0, double x4 = 0, double x5 = 0);
  bool Derivative2(double* out, short i, double x1 = 0, double x2 = 0, double x3 = 0, double x4 = 0,
                   double x5 = 0);
  bool Derivative3(double* out, short i, short j, short k, double x1 = 0, double x2 = 0, double x3 = 0,
                   double x4 = 0, double x5 = 0);
  bool DerivativeMixed(double* out, short i, short j, double x1 = 0, double x2 = 0, double x3 = 0, double x4 = 0,
                       double x5 = 0);

  // Array forms: n arguments (missing ones are 0). An n outside the accepted range evaluates nothing,
  // leaves *out as it was and answers false.
  bool ValueN(double* out, short n, const double* args);                                  // n 0..5
  bool DerivativeN(double* out, short n, const double* args, short i);                    // n 0..5
  bool Derivative2N(double* out, short n, const double* args, short i);                   // n 0..5
  bool Derivative3N(double* out, short n, const double* args, short i, short j, short k);  // n 1..5
  // Kind 0..4 of the selector through the forms above; any other kind (or n outside 0..5): false.
  bool EvaluateBySelector(double* out, short n, const double* args, const DerivativeSelector& s);

 protected:
  // The desk message of a failed guarded evaluation.
  void ReportEvaluationFailure(int number, const double* x, int nIndices, short i, short j, short k);
};

// The relative tolerance of integrals when none is given.
double DefaultIntegrationTolerance();

// The full dotted name used in messages: the object's own, or that of its nearest named owner.
kvstring MessageName(mvkPassport* obj);

// The adaptive quadrature itself (QUANC8) over any integrand: f(x, &y) answers false when it cannot give
// y. The integral from a to b (signed); false when an evaluation fails (*out then holds the sum so far).
bool Quanc8(const std::function<bool(double, double*)>& f, double a, double b, double relTol, double* out);
