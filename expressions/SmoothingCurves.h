// Smooth curves through or near the points of a polyline, made by the geometry kernel: SmoothingCurve
// (interpolating B-spline, approximating B-spline or Bezier curve, optionally leaving the first point and
// reaching the last along given tangents) and ApproximationCurve (interpolation, B-spline, least-squares
// or variational approximation). Points are in millimetres, as the kernel's geometry is.
//
// The kernel's types stay out of this header: the result is read through the accessors below; code that
// needs the kernel's curve itself includes SmoothingCurvesOcct.h. Failures of the kernel end a build with
// false (ApproximationCurve queues desk (500, 25)); an unknown kind, a Bezier curve of too many points and
// an unsupported continuity are program errors.
#pragma once

#include "kvcore/trans.h"
#include "kvcore/vector3.h"
#include "numerics/NVector.h"

#include <memory>
#include <vector>

class NLSystemPlus;

// The curve a build made (none before a successful build).
class CurveResult {
 public:
  CurveResult();
  ~CurveResult();
  CurveResult(const CurveResult&) = delete;
  CurveResult& operator=(const CurveResult&) = delete;

  bool HasCurve() const;
  double FirstParameter() const;
  double LastParameter() const;
  vector3 Value(double u) const;
  // The first derivative by the parameter.
  vector3 Derivative(double u) const;
  bool IsPeriodic() const;
  bool IsClosed() const;

  struct Impl;
  Impl& Get() const { return *impl; }

 private:
  std::unique_ptr<Impl> impl;
};

class SmoothingCurve {
 public:
  SmoothingCurve();
  ~SmoothingCurve();

  // Kind 0 interpolation, 1 B-spline approximation, 2 Bezier curve. Tangents are kept as unit vectors,
  // a tangent of zero length (within GeomZERO) as "not given".
  void SetPoints(short kind, const std::vector<vector3>& points, const vector3& startTangent,
                 const vector3& endTangent);
  void SetInterpolation(double tolerance, bool periodic);
  bool Build();
  // The curve of the kind for the offsets p of the auxiliary points near the ends.
  bool MakeCurve(const NVector& p);
  // The lateral components of the curve's unit end tangents in the end frames (all 0 when they match).
  void EndResiduals(const NVector& p, double* r1, double* r2, double* r3, double* r4);

  const CurveResult& GetCurve() const { return curve; }
  // How many nonlinear solves the last build tried (for the end tangents).
  int GetSolveAttempts() const { return attempts; }

 private:
  static bool Residual(void* context, NVector* x);
  static bool Jacobian(void* context, NVector* x);
  bool Solve();
  vector3 Auxiliary(bool start, double along, const NVector& p) const;

  CurveResult curve;
  short kind = -1;
  std::vector<vector3> points;
  vector3 startTangent, endTangent;
  bool tangents = false;
  double interpolationTolerance = 1e-6;
  bool periodic = false;
  short minDegree = 3, maxDegree = 8;
  int continuity = 4;  // C2
  double approximationTolerance = 1e-3;
  trans startFrame, endFrame;
  double L0 = 0.0, L1 = 0.0;
  int attempts = 0;
  NLSystemPlus* system = nullptr;  // the solve in progress
  NVector solution;
};

class ApproximationCurve {
 public:
  ApproximationCurve() = default;
  ApproximationCurve(int kind, const std::vector<vector3>& points, const vector3& startTangent,
                     const vector3& endTangent);
  ~ApproximationCurve();

  void SetPoints(int kind, const std::vector<vector3>& points, const vector3& startTangent, const vector3& endTangent);
  // The first and last tangents of the sequence become the end tangents.
  void SetPoints(int kind, const std::vector<vector3>& points, const std::vector<vector3>& tangentSequence);
  void SetTolerances(double coincidence, double approximation, int minDegree, int maxDegree, bool periodic,
                     int continuity);
  void SetVariational(int interiorFree, int maxDegree, int maxSegments, int continuity, bool withMinMax,
                      int iterations, double approximation, double weight1, double weight2, double weight3);
  bool Perform();

  const CurveResult& GetCurve() const { return curve; }

 private:
  CurveResult curve;
  int kind = -1;
  std::vector<vector3> points;
  std::vector<vector3> tangentSequence;
  vector3 startTangent, endTangent;
  bool tangents = false;
  double coincidenceTolerance = 1e-3;
  double approximationTolerance = 1e-2;
  int minDegree = 3;
  int maxDegree = 8;
  bool periodic = false;
  int continuity = 4;
  int interiorFree = 0;
  int maxSegments = 10;
  bool withMinMax = false;
  int iterations = 2;
  double weights[3] = {0.4, 0.2, 0.4};
};
