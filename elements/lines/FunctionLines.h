// Function lines: the graph of a function of one argument in the XY plane of a node.
//
//   "functionX" (23)      y = f(x) for x from −L/2 to L/2 ("lengthLine" L, 1 m by default);
//   "functionPolar" (24)  r = f(φ) for φ from −Φ/2 to Φ/2 ("lengthArc" Φ, 2π by default, at most 2π).
// "lineN" points (7 by default) are drawn whatever the resolution. The curve in the geometry library is
// a call-back curve that asks the function for its points and derivatives (millimetres; the XY curve's
// parameter is x in millimetres, the polar curve's φ in radians). A failed evaluation in a call-back
// queues the function's own message (2000, 19..22); it is shown by whoever shows the desk next, never
// from inside the geometry library.
#pragma once

#include "elements/lines/Line.h"

class function;

class mvkLineFunction : public mvkLine {
 public:
  bool Build() override;
  bool Verify() override;
  bool MakeGeometry() override;
  int GetPointCount(int) override { return pointCount; }
  void GetCoordsWorld(int n, std::vector<vector3>& out) override;
  bool CheckProfile(mvkPrimitivSection* profile, void* unused) override;
  int LineStylePosition() const override { return 4; }

  function* GetFunction() const { return fn; }
  double GetRange() const { return range; }

 protected:
  explicit mvkLineFunction(int subKind);
  bool IsPolar() const { return GetSubtype() == velto::lines::kFunctionPolar; }
  // The point of the line's plane for the sample parameter s; false when f cannot be evaluated.
  bool PlanePoint(double s, double& x, double& y);

  function* fn = nullptr;
  double range = 1.0;
  int pointCount = 0;
};

class mvkLineFunctionXY : public mvkLineFunction {
 public:
  mvkLineFunctionXY() : mvkLineFunction(velto::lines::kFunctionX) {}
};

class mvkLineFunctionPolar : public mvkLineFunction {
 public:
  mvkLineFunctionPolar() : mvkLineFunction(velto::lines::kFunctionPolar) {}
};
