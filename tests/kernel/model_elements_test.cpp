// Elements in the computational model: forces of elements move the atoms (spring–mass order and
// damping against the analytic answers), the accepted-step protocol, the step and limit checks that
// halve trial steps, and a failing element computation.
#include "kernel/GearModel.h"
#include "kernel/Run.h"
#include "model/Passport.h"
#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using velto::kernel::RunContext;
using velto::test::KernelStateGuard;

namespace {

// A test element at one atom: F = −k (x − x₀) − c v along world x, at the reference point.
class SpringToWall : public KVCBase {
 public:
  SpringToWall(IAtom* atom, double k, double c) : k_(k), c_(c) {
    Allocate(1, 0);
    kvcFlags |= KVC_ENABLED | KVC_FORCES;
    Node(0).atom = atom;
  }
  bool Compute() override {
    ++computes;
    if (failAt >= 0 && velto::kernel_link::GetModelTime() > failAt) return false;
    const IAtom* a = Node(0).atom;
    Node(0).appliedForce.force = vector3(-k_ * a->GetOrigin().x - c_ * a->GetVelocity().x, 0, 0);
    return true;
  }
  // The accepted-step protocol and the checks.
  void KeepState() override {
    if (journal) journal->push_back("kept");
    keptTime = velto::kernel_link::GetModelTime();
  }
  bool CheckLimits() override { return !(limitAt >= 0 && keptTime < limitAt && velto::kernel_link::GetModelTime() > limitAt); }
  bool CheckStep(double h) override { return h <= maxStep; }

  int computes = 0;
  double failAt = -1.0;
  double limitAt = -1.0;
  double maxStep = 1e30;
  double keptTime = 0.0;
  std::vector<std::string>* journal = nullptr;

 private:
  double k_, c_;
};

class StepProbe : public mvkPassport {
 public:
  explicit StepProbe(std::vector<std::string>* journal) : mvkPassport(114, 1, 0, -1, nullptr, false), journal_(journal) {}
  void AcceptStep() override {
    journal_->push_back("accept");
    times.push_back(velto::kernel_link::GetModelTime());
  }
  std::vector<double> times;

 private:
  std::vector<std::string>* journal_;
};

struct ElementOscillator {
  std::unique_ptr<SpringToWall> spring;  // outlives the model that holds it
  mvkGearModel model;
  IAtom* atom = nullptr;
  ElementOscillator(double k, double c) {
    trans T;
    T.origin = vector3(0.1, 0, 0);
    atom = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), T);
    spring = std::make_unique<SpringToWall>(atom, k, c);
    model.AddElement(spring.get());
    model.InitStateAssembler();
  }
};

bool RunTo(mvkGearModel& model, Integrator& in, double start, double end) {
  velto::kernel_link::SetModelTime(start);
  RunContext ctx;
  ctx.model = &model;
  ctx.integrator = &in;
  ctx.endTime = end;
  return velto::kernel::CheckRunRequest(ctx) && velto::kernel::DynamicsRunProc(&ctx);
}

Integrator ElementMethod(int method, double step, double tol = 1e-8) {
  Integrator in;
  EXPECT_TRUE(in.SetParameters(method, 0.0, step, 1e-8, 0.1, tol, tol));
  in.SetEventParameters(1e-6, 1e-6);
  return in;
}

class ModelElementsTest : public ::testing::Test {
 protected:
  void SetUp() override { velto::kernel::InstallNullKernelShell(); }
  KernelStateGuard guard_;
};

}  // namespace

// Spring–mass k = 100 N/m, m = 1 kg, x₀ = 0.1 m: halving the step divides the error at t = 1 by 2
// (method 0) and 16 (RK4); RKF at 1e-8 meets x(10) = 0.0862319 within 1e-6.
TEST_F(ModelElementsTest, SpringMassOrder) {
  const double exact = 0.1 * std::cos(10.0);
  struct Case {
    int method;
    double step, ratio, band;
  };
  for (const Case& c : {Case{0, 1e-3, 2.0, 0.3}, Case{1, 0.01, 16.0, 3.0}}) {
    SCOPED_TRACE(c.method);
    double error[2];
    for (int half = 0; half < 2; ++half) {
      ElementOscillator o(100.0, 0.0);
      Integrator in = ElementMethod(c.method, c.step / (1 + half));
      ASSERT_TRUE(RunTo(o.model, in, 0.0, 1.0));
      error[half] = std::fabs(o.atom->GetOrigin().x - exact);
    }
    EXPECT_NEAR(error[0] / error[1], c.ratio, c.band);
  }
  ElementOscillator o(100.0, 0.0);
  Integrator rkf = ElementMethod(2, 0.01, 1e-8);
  ASSERT_TRUE(RunTo(o.model, rkf, 0.0, 10.0));
  EXPECT_NEAR(o.atom->GetOrigin().x, 0.0862319, 1e-6);
}

// Damped, c = 2 N·s/m (ζ = 0.1): the maxima lie at k·T_d (T_d = 2π/ω_d, ω_d = 9.949874) and fall by
// e^(−δ) = 0.531802 per period; at the analytic peak times the velocity is zero within 1e-4 s of
// motion.
TEST_F(ModelElementsTest, DampedPeakRatio) {
  const double td = 2.0 * M_PI / 9.949874371066199;
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    ElementOscillator o(100.0, 2.0);
    Integrator in = ElementMethod(method, 1e-3, 1e-10);
    ASSERT_TRUE(RunTo(o.model, in, 0.0, td));
    const double x1 = o.atom->GetOrigin().x;
    EXPECT_LE(std::fabs(o.atom->GetVelocity().x / o.atom->GetAcceleration().x), 1e-4);
    ASSERT_TRUE(RunTo(o.model, in, td, 2.0 * td));
    const double x2 = o.atom->GetOrigin().x;
    EXPECT_LE(std::fabs(o.atom->GetVelocity().x / o.atom->GetAcceleration().x), 1e-4);
    EXPECT_NEAR(x2 / x1, 0.531802, 1e-4);
  }
}

// After every accepted step the elements keep their state before the step objects accept it; trial
// evaluations (six per RKF step) accept nothing.
TEST_F(ModelElementsTest, AcceptedStepProtocol) {
  std::vector<std::string> journal;
  ElementOscillator o(100.0, 0.0);
  o.spring->journal = &journal;
  StepProbe probe(&journal);
  o.model.AddStepObject(&probe);
  Integrator in = ElementMethod(2, 0.01, 1e-6);
  ASSERT_TRUE(RunTo(o.model, in, 0.0, 0.5));
  const long steps = in.GetStepCount();
  ASSERT_EQ(journal.size(), static_cast<std::size_t>(2 * steps));
  for (long i = 0; i < steps; ++i) {
    EXPECT_EQ(journal[2 * i], "kept");
    EXPECT_EQ(journal[2 * i + 1], "accept");
  }
  EXPECT_GT(o.spring->computes, 6 * steps);
  EXPECT_EQ(probe.times.back(), 0.5);
}

// An element's limit that turns false at t = 0.5 brackets the event by halving to the minimum event
// interval; a step check refusing steps above 1e-3 keeps every accepted step at or below it.
TEST_F(ModelElementsTest, StepAndLimitChecks) {
  std::vector<std::string> journal;
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    ElementOscillator o(100.0, 0.0);
    o.spring->limitAt = 0.5;
    StepProbe probe(&journal);
    o.model.AddStepObject(&probe);
    Integrator in = ElementMethod(method, 0.01);
    ASSERT_TRUE(RunTo(o.model, in, 0.0, 1.0));
    double bracket = 1.0, before = 0.0;
    for (double t : probe.times) {
      if (before < 0.5 && t >= 0.5) bracket = t - before;
      before = t;
    }
    EXPECT_LE(bracket, 2e-6);
  }
  ElementOscillator o(100.0, 0.0);
  o.spring->maxStep = 1e-3;
  StepProbe probe(&journal);
  o.model.AddStepObject(&probe);
  Integrator in = ElementMethod(2, 0.01, 1e-3);
  ASSERT_TRUE(RunTo(o.model, in, 0.0, 0.2));
  double before = 0.0;
  for (double t : probe.times) {
    EXPECT_LE(t - before, 1e-3 + 1e-15);
    before = t;
  }
}

// An element whose computation answers false fails the evaluation: the run ends with false at the last
// accepted state.
TEST_F(ModelElementsTest, FailingComputeEndsTheRun) {
  ElementOscillator o(100.0, 0.0);
  o.spring->failAt = 0.3;
  Integrator in = ElementMethod(1, 0.01);
  EXPECT_FALSE(RunTo(o.model, in, 0.0, 1.0));
  EXPECT_LE(velto::kernel_link::GetModelTime(), 0.3 + 1e-9);
  EXPECT_TRUE(std::isfinite(o.atom->GetOrigin().x));
}
