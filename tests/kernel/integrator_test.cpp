// The explicit integrators against analytic solutions: exactness on polynomials, order of convergence,
// step control, damping, refusals of bad settings and the halving of rejected trials.
#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using velto::test::Integrate;
using velto::test::KernelStateGuard;
using velto::test::OscillatorSystem;

namespace {

constexpr double kG = 9.80665;

Integrator MakeIntegrator(int method, double step, double tol = 1e-8) {
  Integrator in;
  EXPECT_TRUE(in.SetParameters(method, 0.0, step, 1e-8, 0.1, tol, tol));
  return in;
}

}  // namespace

// Free fall from rest at 10 m for 1 s: a quadratic, integrated exactly by RK4 and RKF; the explicit
// first-order step errs by g·h·t/2 in position.
TEST(IntegratorTest, FreeFall) {
  KernelStateGuard guard;
  OscillatorSystem fall;
  fall.g = kG;
  struct Case {
    int method;
    double step;
    double tolerance;
  };
  for (const Case& c : {Case{1, 0.01, 1e-9}, Case{2, 0.01, 1e-9}}) {
    SCOPED_TRACE(c.method);
    Integrator in = MakeIntegrator(c.method, c.step);
    const auto y = Integrate(in, fall, {10.0, 0.0}, 0.0, 1.0);
    ASSERT_EQ(y.size(), 2u);
    EXPECT_NEAR(y[0], 5.096675, c.tolerance);
    EXPECT_NEAR(y[1], -kG, c.tolerance);
  }
  Integrator euler = MakeIntegrator(0, 0.01);
  const auto y = Integrate(euler, fall, {10.0, 0.0}, 0.0, 1.0);
  ASSERT_EQ(y.size(), 2u);
  EXPECT_NEAR(y[0] - 5.096675, kG * 0.01 * 1.0 / 2, 1e-9);
  EXPECT_NEAR(y[1], -kG, 1e-9);
}

// Spring–mass k = 100, x0 = 0.1: x(t) = 0.1 cos 10t. The error at t = 1 shrinks by 2^p when the step
// is halved; RKF at 1e-8 stays within 1e-6 of x(10).
TEST(IntegratorTest, SpringMassOrder) {
  KernelStateGuard guard;
  OscillatorSystem spring;
  spring.k = 100.0;
  const double exact = 0.1 * std::cos(10.0);
  struct Case {
    int method;
    double step;
    double ratio;
    double band;
  };
  for (const Case& c : {Case{0, 1e-4, 2.0, 0.3}, Case{1, 0.01, 16.0, 3.0}}) {
    SCOPED_TRACE(c.method);
    Integrator coarse = MakeIntegrator(c.method, c.step);
    Integrator fine = MakeIntegrator(c.method, c.step / 2);
    const auto a = Integrate(coarse, spring, {0.1, 0.0}, 0.0, 1.0);
    const auto b = Integrate(fine, spring, {0.1, 0.0}, 0.0, 1.0);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NEAR(std::fabs(a[0] - exact) / std::fabs(b[0] - exact), c.ratio, c.band);
  }
  Integrator rkf = MakeIntegrator(2, 0.01, 1e-8);
  long steps = 0;
  const auto y = Integrate(rkf, spring, {0.1, 0.0}, 0.0, 10.0, &steps);
  ASSERT_EQ(y.size(), 2u);
  EXPECT_NEAR(y[0], 0.1 * std::cos(100.0), 1e-6);
  EXPECT_NEAR(y[0], 0.0862319, 1e-6);
  // The step adapts: far fewer steps than a constant step at the minimum would take.
  EXPECT_LT(steps, 20000);
  EXPECT_GT(steps, 100);
}

// Damped oscillator c = 2 (ζ = 0.1): successive velocity zeros from above (the maxima of x) are T_d
// apart and their values fall by e^(−δ) = 0.531802.
TEST(IntegratorTest, DampedPeakRatio) {
  KernelStateGuard guard;
  OscillatorSystem damped;
  damped.k = 100.0;
  damped.c = 2.0;
  const double wd = 9.949874371066199;
  const double phi = std::atan2(1.0, wd);  // x = A e^(−t) cos(wd t − phi)
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    Integrator in = MakeIntegrator(method, method == 1 ? 1e-3 : 1e-3, 1e-10);
    std::vector<double> y{0.1, 0.0};
    double t = 0.0;
    std::vector<double> peakTimes, peakValues;
    in.Reset();
    while (t < 2.0 && peakTimes.size() < 3) {
      const std::vector<double> before = y;
      const double t0 = t;
      ASSERT_EQ(in.step1(damped, t, y, 2.0), 0);
      if (before[1] > 0.0 && y[1] <= 0.0) {
        // The zero of v by cubic Hermite interpolation over the step (v' = a at both ends).
        const double h = t - t0;
        double s = before[1] / (before[1] - y[1]);
        const double a0 = -100.0 * before[0] - 2.0 * before[1];
        const double a1 = -100.0 * y[0] - 2.0 * y[1];
        for (int it = 0; it < 20; ++it) {
          const double h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
          const double h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
          const double v = h00 * before[1] + h10 * h * a0 + h01 * y[1] + h11 * h * a1;
          const double d00 = 6 * s * s - 6 * s, d10 = 3 * s * s - 4 * s + 1;
          const double d01 = -6 * s * s + 6 * s, d11 = 3 * s * s - 2 * s;
          const double dv = d00 * before[1] + d10 * h * a0 + d01 * y[1] + d11 * h * a1;
          s -= v / dv;
        }
        peakTimes.push_back(t0 + s * h);
        peakValues.push_back(y[0]);  // x is flat at the peak: the step's end value is close
      }
    }
    ASSERT_GE(peakTimes.size(), 2u);
    const double td = 2.0 * M_PI / wd;
    // The first maximum after the start: v = 0 where wd t − phi = k π with x > 0.
    for (std::size_t i = 0; i < peakTimes.size(); ++i) EXPECT_NEAR(peakTimes[i], (i + 1) * td, 1e-4);
    const double xPeak1 = 0.1 / std::cos(phi) * std::exp(-td) * std::cos(wd * td - phi);
    const double xPeak2 = 0.1 / std::cos(phi) * std::exp(-2 * td) * std::cos(2 * wd * td - phi);
    EXPECT_NEAR(xPeak2 / xPeak1, 0.531802, 1e-6);
    // The integrated peak values (within the interpolation of one step) fall by the same ratio.
    EXPECT_NEAR(peakValues[1] / peakValues[0], 0.531802, 1e-4);
  }
}

// Settings that cannot run are refused with (5200, 79) before anything runs, and leave the settings as
// they were.
TEST(IntegratorTest, RefusesBadSettings) {
  KernelStateGuard guard;
  const double nan = std::nan("");
  struct Case {
    int method;
    double initial, minStep, maxStep, absTol, relTol;
    const char* setting;
  };
  const Case cases[] = {
      {1, 0.0, 1e-4, 0.1, 1e-3, 1e-3, "initialStep"},  {1, -0.01, 1e-4, 0.1, 1e-3, 1e-3, "initialStep"},
      {0, nan, 1e-4, 0.1, 1e-3, 1e-3, "initialStep"},  {2, 0.01, 0.0, 0.1, 1e-3, 1e-3, "minStep"},
      {2, 0.01, 1e-4, 1e-5, 1e-3, 1e-3, "maxStep"},    {2, 0.01, 1e-4, 0.1, -1.0, 1e-3, "absTolerance"},
      {2, 0.01, 1e-4, 0.1, 0.0, 0.0, "relTolerance"},  {9, 0.01, 1e-4, 0.1, 1e-3, 1e-3, "method"},
      {-1, 0.01, 1e-4, 0.1, 1e-3, 1e-3, "method"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Integrator in;
    ASSERT_TRUE(in.SetParameters(1, 0.0, 0.005, 1e-4, 0.1, 1e-3, 1e-3));
    const int before = GetInfoDesk()->GetCount();
    EXPECT_FALSE(in.SetParameters(c.method, 0.0, c.initial, c.minStep, c.maxStep, c.absTol, c.relTol));
    ASSERT_EQ(GetInfoDesk()->GetCount(), before + 1);
    const auto m = GetInfoDesk()->GetPending(before);
    EXPECT_EQ(m.group, 5200);
    EXPECT_EQ(m.number, 79);
    EXPECT_EQ(m.args[0], kvstring(c.setting));
    EXPECT_EQ(in.GetMethod(), 1);
    EXPECT_EQ(in.GetInitialStep(), 0.005);
  }
  Integrator in;
  for (double end : {1.0, 0.5, nan}) {
    const int before = GetInfoDesk()->GetCount();
    EXPECT_FALSE(in.CheckRun(1.0, end));
    EXPECT_EQ(GetInfoDesk()->GetCount(), before + 1);
  }
  EXPECT_TRUE(in.CheckRun(1.0, 1.5));
}

namespace {
// A trial ending after `limit` is refused until the step is small; evaluations with a step above
// `maxEval` fail with a velocity-limit code and queue a message.
struct ProbeSystem : OscillatorSystem {
  double limit = 1e30;
  double maxEval = 1e30;
  double minAccepted = 1e30;
  double lastStart = 0.0;
  int Derivatives(double t, const double* y, double* dy) override {
    if (currentStep && *currentStep > maxEval) {
      GetInfoDesk()->AddMessage(5200, 71);
      return Integrator::kVelocityLimit;
    }
    return OscillatorSystem::Derivatives(t, y, dy);
  }
  bool CheckTrial(double t, const double*, double h) override {
    if (t > limit && t - h < limit && h > 1e-6) return false;
    minAccepted = std::min(minAccepted, h);
    return true;
  }
  const double* currentStep = nullptr;
};
}  // namespace

// A limit inside a step is bracketed by halving to the minimum event interval; a failed evaluation of
// the automatic method is retried with a smaller step and its message dropped; with a constant step it
// ends the run.
TEST(IntegratorTest, HalvingOfRejectedTrials) {
  KernelStateGuard guard;
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    Integrator in = MakeIntegrator(method, 0.01);
    in.SetEventParameters(1e-6, 1e-6);
    ProbeSystem probe;
    probe.limit = 0.505;
    double t = 0.0;
    std::vector<double> y{0.0, 0.0};
    double bracket = 1.0;
    while (t < 1.0) {
      const double t0 = t;
      ASSERT_EQ(in.step1(probe, t, y, 1.0), 0);
      if (t0 < 0.505 && t >= 0.505) bracket = t - t0;
    }
    EXPECT_LE(bracket, 2e-6);
    EXPECT_EQ(t, 1.0);
  }
  Integrator rkf = MakeIntegrator(2, 0.1, 1e-3);
  ProbeSystem failing;
  failing.currentStep = &rkf.currentStep;
  failing.maxEval = 0.02;
  const int before = GetInfoDesk()->GetCount();
  const auto y = Integrate(rkf, failing, {0.0, 0.0}, 0.0, 0.5);
  EXPECT_EQ(y.size(), 2u);
  EXPECT_EQ(GetInfoDesk()->GetCount(), before);
  Integrator rk4 = MakeIntegrator(1, 0.1);
  failing.currentStep = &rk4.currentStep;
  double t = 0.0;
  std::vector<double> state{0.0, 0.0};
  EXPECT_EQ(rk4.step1(failing, t, state, 0.5), Integrator::kVelocityLimit);
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(GetInfoDesk()->GetCount(), before + 1);
}

// A derivative that is not a number ends the step with the acceleration-limit code and its message,
// never a NaN state.
TEST(IntegratorTest, NonFiniteDerivativeFails) {
  KernelStateGuard guard;
  struct NanSystem : IntegrationSystem {
    int Derivatives(double, const double*, double* dy) override {
      dy[0] = std::nan("");
      return 0;
    }
  } sys;
  for (int method : {0, 1}) {
    Integrator in = MakeIntegrator(method, 0.01);
    double t = 0.0;
    std::vector<double> y{1.0};
    const int before = GetInfoDesk()->GetCount();
    EXPECT_EQ(in.step1(sys, t, y, 1.0), Integrator::kAccelerationLimit);
    EXPECT_EQ(y[0], 1.0);
    ASSERT_EQ(GetInfoDesk()->GetCount(), before + 1);
    EXPECT_EQ(GetInfoDesk()->GetPending(before).number, 72);
  }
}

// A derivative that is not finite at any stage of a trial, at any place of the state: the constant-step
// methods end the step at that stage, with no evaluation after it, the message naming the stage's time
// and the state left as it was; Runge–Kutta–Fehlberg halves the trial and goes on, its message dropped,
// and takes the first stage again (with the system's mark kept) only after a first stage that failed.
TEST(IntegratorTest, NonFiniteDerivativeAtEveryStage) {
  KernelStateGuard guard;
  struct SpoiltStage : IntegrationSystem {
    int spoilt = 0;  // the evaluation (counted from 1) that gives `value` at `index`
    std::size_t index = 0;
    double value = 0.0;
    int evaluations = 0;
    int Derivatives(double, const double* y, double* dy) override {
      ++evaluations;
      for (int i = 0; i < 3; ++i) dy[i] = 1.0 + 0.5 * y[i];
      if (evaluations == spoilt) dy[index] = value;
      return 0;
    }
    unsigned long DerivativesMark(double) override { return 1; }
  };
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Case {
    int method;
    int spoilt;
    std::size_t index;
    double value;
    const char* time;  // the constant-step methods' message
  };
  const Case cases[] = {
      {0, 1, 0, nan, "0"},    {0, 1, 2, -inf, "0"},   {1, 1, 1, inf, "0"},   {1, 2, 0, nan, "0.25"},
      {1, 3, 2, nan, "0.25"}, {1, 4, 1, -inf, "0.5"}, {2, 1, 0, nan, ""},    {2, 2, 2, inf, ""},
      {2, 3, 1, nan, ""},     {2, 4, 0, nan, ""},     {2, 5, 2, -inf, ""},   {2, 6, 1, nan, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << ", evaluation " << c.spoilt << ", index " << c.index);
    Integrator in = MakeIntegrator(c.method, 0.5, 1e-3);
    SpoiltStage sys;
    sys.spoilt = c.spoilt;
    sys.index = c.index;
    sys.value = c.value;
    double t = 0.0;
    const std::vector<double> start{1.0, 2.0, 3.0};
    std::vector<double> y = start;
    const int before = GetInfoDesk()->GetCount();
    const int code = in.step1(sys, t, y, 1.0);
    if (c.method != 2) {
      EXPECT_EQ(code, Integrator::kAccelerationLimit);
      EXPECT_EQ(sys.evaluations, c.spoilt);
      EXPECT_EQ(t, 0.0);
      EXPECT_EQ(y, start);
      ASSERT_EQ(GetInfoDesk()->GetCount(), before + 1);
      EXPECT_EQ(GetInfoDesk()->GetPending(before).number, 72);
      EXPECT_EQ(GetInfoDesk()->GetPending(before).args[1].ToUtf8(), c.time);
      continue;
    }
    EXPECT_EQ(code, Integrator::kOk);
    EXPECT_EQ(in.GetRejectionCount(), 1);
    EXPECT_EQ(t, 0.05);  // half of the largest step
    EXPECT_EQ(GetInfoDesk()->GetCount(), before);
    // The halved trial takes the first stage of the failed one unless that stage was the spoilt one.
    EXPECT_EQ(sys.evaluations, c.spoilt + (c.spoilt == 1 ? 6 : 5));
    for (double v : y) EXPECT_TRUE(std::isfinite(v));
  }
}
