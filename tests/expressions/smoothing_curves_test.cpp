// Smoothing and approximation curves: through (or near) their points, with the requested end tangents,
// closed on request, and the refusals of the kinds and limits the kernel cannot serve.
#include "ExprTestSupport.h"
#include "expressions/SmoothingCurves.h"
#include "tests/support/ProgramErrorOf.h"

#include <cmath>
#include <functional>
#include <random>

namespace {

// The distance from p to the curve: the best of a fine sampling, refined by a golden-section search.
double DistanceTo(const CurveResult& c, const vector3& p) {
  const double a = c.FirstParameter(), b = c.LastParameter();
  const int n = 4000;
  auto d = [&](double u) { return EuclidNorm(c.Value(u) - p); };
  int best = 0;
  for (int i = 1; i <= n; ++i)
    if (d(a + (b - a) * i / n) < d(a + (b - a) * best / n)) best = i;
  double lo = a + (b - a) * std::max(best - 1, 0) / n, hi = a + (b - a) * std::min(best + 1, n) / n;
  for (int k = 0; k < 100; ++k) {
    const double m1 = lo + (hi - lo) * 0.382, m2 = lo + (hi - lo) * 0.618;
    if (d(m1) < d(m2))
      hi = m2;
    else
      lo = m1;
  }
  return d((lo + hi) / 2);
}

double Angle(const vector3& a, const vector3& b) { return std::atan2(EuclidNorm(VvV(a, b)), VxV(a, b)); }

std::vector<vector3> Helix(int n) {
  std::vector<vector3> pts;
  for (int i = 0; i < n; ++i) {
    const double t = 0.6 * i;
    pts.emplace_back(50 * std::cos(t), 50 * std::sin(t), 10 * t);
  }
  return pts;
}

class SmoothingCurvesTest : public exprtest::ExprFixture {};

TEST_F(SmoothingCurvesTest, InterpolationPassesThroughItsPoints) {
  SmoothingCurve segment;
  segment.SetPoints(0, {vector3(0, 0, 0), vector3(10, 20, 30)}, vector3(), vector3());
  segment.SetInterpolation(1e-6, false);
  ASSERT_TRUE(segment.Build());
  const CurveResult& s = segment.GetCurve();
  const vector3 mid = s.Value((s.FirstParameter() + s.LastParameter()) / 2);
  EXPECT_NEAR(EuclidNorm(mid - vector3(5, 10, 15)), 0, 1e-9);

  std::mt19937 random(3);
  std::uniform_real_distribution<double> u(-100, 100);
  std::vector<vector3> pts;
  for (int i = 0; i < 10; ++i) pts.emplace_back(u(random), u(random), u(random));
  SmoothingCurve through;
  through.SetPoints(0, pts, vector3(), vector3());
  through.SetInterpolation(1e-6, false);
  ASSERT_TRUE(through.Build());
  for (const vector3& p : pts) EXPECT_LT(DistanceTo(through.GetCurve(), p), 1e-6);

  // Closed: a periodic curve whose ends meet with one tangent.
  SmoothingCurve closed;
  closed.SetPoints(0, Helix(5), vector3(), vector3());
  closed.SetInterpolation(1e-6, true);
  ASSERT_TRUE(closed.Build());
  const CurveResult& c = closed.GetCurve();
  EXPECT_TRUE(c.IsPeriodic());
  EXPECT_NEAR(EuclidNorm(c.Value(c.FirstParameter()) - c.Value(c.LastParameter())), 0, 1e-9);
  EXPECT_NEAR(EuclidNorm(c.Derivative(c.FirstParameter()) - c.Derivative(c.LastParameter())), 0, 1e-6);
}

TEST_F(SmoothingCurvesTest, EndTangentsAreMetForEveryKind) {
  const std::vector<vector3> pts = Helix(6);
  const vector3 t0 = UnitVector(vector3(1, 0.5, 0.2)), t1 = UnitVector(vector3(-0.2, -1, 0.6));
  for (short kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    SmoothingCurve curve;
    curve.SetPoints(kind, pts, t0 * 3, t1);
    ASSERT_TRUE(curve.Build());
    const CurveResult& c = curve.GetCurve();
    EXPECT_LT(Angle(c.Derivative(c.FirstParameter()), t0), 0.001);
    EXPECT_LT(Angle(c.Derivative(c.LastParameter()), t1), 0.001);
    EXPECT_NEAR(EuclidNorm(c.Value(c.FirstParameter()) - pts.front()), 0, 1e-6);
    EXPECT_NEAR(EuclidNorm(c.Value(c.LastParameter()) - pts.back()), 0, 1e-6);
    if (kind == 2) {
      EXPECT_EQ(curve.GetSolveAttempts(), 0);  // the Bezier poles give the tangents directly
    }
    if (kind == 0) {
      EXPECT_GE(curve.GetSolveAttempts(), 1);
      for (const vector3& p : pts) EXPECT_LT(DistanceTo(c, p), 1e-6);
    }
  }
  // A start tangent along x.
  SmoothingCurve alongX;
  alongX.SetPoints(0, pts, vector3(1, 0, 0), t1);
  ASSERT_TRUE(alongX.Build());
  EXPECT_LT(Angle(alongX.GetCurve().Derivative(alongX.GetCurve().FirstParameter()), vector3(1, 0, 0)), 0.001);
}

TEST_F(SmoothingCurvesTest, RefusalsOfKindsAndBezierLimits) {
  std::vector<vector3> many;
  for (int i = 0; i < 27; ++i) many.emplace_back(i, std::sin(i), 0);  // MaxDegree 25 + 2
  SmoothingCurve bezier;
  bezier.SetPoints(2, many, vector3(), vector3());
  EXPECT_EQ(ProgramErrorOf([&] { bezier.Build(); }),
            "Число опорных точек для кривой Безье превышает допустимое.\nЗадайте максимум 26 точек"_kv);
  SmoothingCurve unknown;
  unknown.SetPoints(5, Helix(3), vector3(), vector3());
  EXPECT_EQ(ProgramErrorOf([&] { unknown.Build(); }), "Неизвестный тип сглаживающей кривой"_kv);
  SmoothingCurve single;
  single.SetPoints(0, {vector3(1, 2, 3)}, vector3(), vector3());
  EXPECT_FALSE(single.Build());
}

TEST_F(SmoothingCurvesTest, ApproximationsStayWithinTheirTolerance) {
  std::vector<vector3> pts;
  for (int i = 0; i < 12; ++i) pts.emplace_back(10 * i, 20 * std::sin(0.5 * i), 5 * std::cos(0.3 * i));
  for (int kind : {1, 2, 3}) {
    SCOPED_TRACE(kind);
    ApproximationCurve a(kind, pts, vector3(), vector3());
    a.SetTolerances(1e-3, 0.5, 3, 8, false, 4);
    if (kind == 3) a.SetVariational(0, 8, 20, 4, false, 2, 0.5, 0.4, 0.2, 0.4);
    ASSERT_TRUE(a.Perform());
    for (const vector3& p : pts) EXPECT_LE(DistanceTo(a.GetCurve(), p), 0.5 + 1e-9);
  }
  // A closed polyline of kind 3: the first point repeated, the curve closes.
  std::vector<vector3> ring;
  for (int i = 0; i < 8; ++i) ring.emplace_back(30 * std::cos(i * 0.785398), 30 * std::sin(i * 0.785398), 0);
  ApproximationCurve closed(3, ring, vector3(), vector3());
  closed.SetTolerances(1e-3, 0.5, 3, 8, true, 4);
  closed.SetVariational(0, 8, 20, 4, false, 2, 0.5, 0.4, 0.2, 0.4);
  ASSERT_TRUE(closed.Perform());
  const CurveResult& c = closed.GetCurve();
  EXPECT_NEAR(EuclidNorm(c.Value(c.FirstParameter()) - c.Value(c.LastParameter())), 0, 1e-6);

  struct Case {
    int kind;
    int number;
  };
  for (const Case& k : {Case{3, 26}, Case{2, 27}}) {
    ApproximationCurve two(k.kind, {vector3(0, 0, 0), vector3(1, 1, 1)}, vector3(), vector3());
    EXPECT_FALSE(two.Perform());
    EXPECT_EQ(LastMessage().group, 500);
    EXPECT_EQ(LastMessage().number, k.number);
  }
  ApproximationCurve g1(1, pts, vector3(), vector3());
  g1.SetTolerances(1e-3, 0.5, 3, 8, false, 1);
  EXPECT_EQ(ProgramErrorOf([&] { g1.Perform(); }),
            "Ошибка! Попытка задать неподдерживаемую степень непрерывности кривой!"_kv);
  ApproximationCurve five(5, pts, vector3(), vector3());
  EXPECT_EQ(ProgramErrorOf([&] { five.Perform(); }), "Неизвестный тип сглаживающей кривой"_kv);
}

}  // namespace
