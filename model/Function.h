// The base of everything that has a value as a function of up to five real arguments: the function kinds
// of the expressions library and, through mvkBaseVariable, every scalar, expression and sensor.
//
// The units record of the passport is the units of the function's value. Integrate1 integrates a function
// of one argument with the adaptive eight-panel Newton-Cotes scheme (QUANC8) against a relative tolerance.
#pragma once

#include "model/Passport.h"

#include <functional>

class function : public mvkPassport {
 public:
  // Type code 120 with that sub-kind and parameter count, no name, no owner, a dimensionless units record.
  function(int subtype, int parameterCount);
  // The same passport of any type code, without a units record (variables make their own).
  function(int typeCode, int subtype, int parameterCount);

  // The value; the partial derivatives by argument i (i, j, k are 0-based argument numbers).
  virtual double Function(double x1, double x2, double x3, double x4, double x5) = 0;
  virtual double dFunction(short i, double x1, double x2, double x3, double x4, double x5) = 0;
  virtual double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) = 0;
  // i = j: ddFunction; i != j: throws VeltoException.
  virtual double ddFunctionMixed(short i, short j, double x1, double x2, double x3, double x4, double x5);
  virtual double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) = 0;
  // The integral of the value over the first argument from a to b (the others 0); false when a value
  // cannot be computed (*out then holds the sum so far).
  virtual bool Integrate1(double a, double b, double tolerance, double* out);
  // Function with all arguments 0.
  virtual double ValueAtZero();
  virtual short GetDerivOrderByArg();
  virtual short GetDerivOrderByTime();
  virtual short GetArgCount() = 0;
  virtual saUnits* GetArgUnits(short i) = 0;
  virtual double GetArgMin();
  virtual double GetArgMax();
  virtual double GetValueMax();
  virtual double GetValueMin();
};

// The adaptive quadrature itself over any integrand: f(x, &y) answers false when it cannot give y.
// The integral from a to b; false when an evaluation fails (*out then holds the sum so far).
bool Quanc8(const std::function<bool(double, double*)>& f, double a, double b, double relTol, double* out);
