// Scalar kinds of a project (type code 121): a scalar defined by another variable, the distance between
// two points, the definite integral of a function of one argument and the sum of a range of a list.
// (The reference and expression kinds live with the expression compiler, which makes them.)
//
// Every kind is made by the object factory with no arguments and filled through SetParameter; building
// one after a project is read only verifies it. Checks report through the message desk (group 2000) with
// the object's full dotted name and make Verify answer false.
#pragma once

#include "model/Variables.h"

#include <functional>

struct vector3;

// A scalar whose value is that of the variable at its parameter 0 (sub-kind 2).
class mvkScalarDef : public mvkScalar {
 public:
  mvkScalarDef() : mvkScalar(121, 2, 1) {}

  bool Build() override { return Verify(); }
  // True without a parameter; otherwise parameter 0 must be a variable, whose units the scalar takes.
  bool Verify() override;
  int GetDependLevel(bool) override { return 0; }
  bool calc_value(double* out) override;
  // Parameter 0's text; the scalar's own text without a variable there.
  kvstring GetText() override;
};

// The distance between the world positions of the points at parameters 0 and 1 (sub-kind 11), in metres.
class mvkScalarDist : public mvkScalar {
 public:
  mvkScalarDist();

  int GetDependLevel(bool) override { return 0; }
  // False when either parameter is not a point (or no point service is installed).
  bool calc_value(double* out) override;
  // The current value as a plain decimal number (SI, no unit text).
  kvstring GetText() override;
};

// The definite integral of a function of one argument between two limits (sub-kind 184). Parameters:
// the function, the lower and the upper limit, and an optional tolerance (relative; 1e-6 by default).
// The integral is computed once, when the object is verified; it stays fixed during a run.
class ScalarIntegral : public mvkScalar {
 public:
  static constexpr double kDefaultTolerance = 1e-6;

  ScalarIntegral() : mvkScalar(121, 184, 4) {}

  bool Build() override { return Verify(); }
  // Checks the function (one argument: 2000/38), the units of the limits (2000/39, 2000/40) and the
  // tolerance (not negative: 2000/42, dimensionless: 2000/43), then integrates (failure: 2000/41).
  bool Verify() override;
  // The largest level among the function and the two limits.
  int GetDependLevel(bool flag) override;
  double Function(double, double, double, double, double) override { return result; }
  // An integral has no derivatives: each is a programming error.
  double dFunction(short, double, double, double, double, double) override;
  double ddFunction(short, double, double, double, double, double) override;
  double dddFunction(short, short, short, double, double, double, double, double) override;
  short GetDerivOrderByArg() override { return 0; }
  short GetDerivOrderByTime() override { return 0; }
  bool calc_value(double* out) override {
    *out = result;
    return true;
  }

  double GetResult() const { return result; }

 private:
  double result = 0.0;
};

// The sum of the elements first..last (numbered from 1) of a list of scalars (sub-kind 318). Parameters:
// the list, the first and the last element number (dimensionless; a fraction is truncated toward zero
// after taking 1 from the first). A first number above the last gives an empty sum.
class ScalarListSum : public mvkScalar {
 public:
  ScalarListSum() : mvkScalar(121, 318, 3) {}

  bool Build() override { return Verify(); }
  // Checks the numbers (dimensionless: 2000/87, with values: 2000/88, within the list: 2000/89) and the
  // elements of the range (scalars: 2000/84, of one dimension: 2000/86); the sum takes their units and
  // its value is computed.
  bool Verify() override;
  // 0 for an empty list or a missing number; else the largest level of the elements in the range.
  int GetDependLevel(bool flag) override;
  short GetDerivOrderByArg() override { return 0; }
  short GetDerivOrderByTime() override { return 0; }
  // A number without a value: 2000/88; an element without a value: 2000/90 with its number.
  bool calc_value(double* out) override;
};

namespace velto::model {

// The world position of a point object (the point kinds install it): false when the object is no point.
using PointPositionQuery = std::function<bool(mvkPassport* point, vector3* world)>;
void SetPointPositionQuery(PointPositionQuery query);

// Registers the kinds above with the object factory (once).
void InstallScalarMakers();

}  // namespace velto::model
