// The stepping of position traces on the slider-crank (crank r = 0.2 m, rod l = 0.6 m): the condition on
// the crank tip's x moved in equal steps, the slider then at x + √(l² − r² + x²) at every step; which steps
// a run announces for a given output interval, forward and back; the refusals of a trace that cannot run.
#include "elements/lines/LineMakers.h"
#include "experiments/PositionTrace.h"
#include "kernel/Condition.h"
#include "kernel/KernelShell.h"
#include "kernel/ProjectRun.h"
#include "kernel/Run.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "tests/files/ManagerTestFixture.h"
#include "tests/files/RunMakers.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

class PositionTraceTest : public velto::test::ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
    velto::lines::InstallLineMakers();
    velto::test::UseRunMakers(makers, {&velto::lines::LineMakerClasses()});
    std::filesystem::copy_file(velto::test::DataPath("experiments/slider_crank_conditions.vlr"), dir / "model.vlr");
    m = Open("model.vlr");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->BeginResearch()) << Desk();
    ASSERT_TRUE(m->GetProject()->MakeModel()) << Desk();
    tip = dynamic_cast<mvkCondition*>(m->GetProject()->GetRoot()->FindChild("tipAt"));
    ASSERT_NE(tip, nullptr);
    PosTrace::StepShownObserver() = [this](int k) { steps.push_back(k); };
  }
  void TearDown() override {
    PosTrace::StepShownObserver() = nullptr;
    PosTrace::DetachBar();
    if (project* p = GetCurrentProject(); p && p->IsFixed()) p->GearUndo();
    ManagerTestFixture::TearDown();
  }
  // The trace of the tip from its start (0.1 m) to `target` in n steps, `dt` seconds apart.
  void Trace(double target, int mode, int n, double dt) {
    tip->SetTarget(target, mode, nullptr);
    PosTrace::SetConditions({tip});
    PosTrace::SetTimeStep(dt);
    PosTrace::SetStepCount(n);
    PosTrace::Prepare(nullptr);
  }
  double Sensor(const char* name) {
    auto* v = dynamic_cast<mvkBaseVariable*>(m->GetProject()->GetRoot()->FindChild(kvstring(name)));
    EXPECT_NE(v, nullptr) << name;
    if (!v) return NAN;
    velto::kernel_link::ComputingScope computing;
    v->Invalidate();
    double x = NAN;
    v->GetCachedValue(&x);
    return x;
  }

  velto::test::KernelStateGuard guard_;
  manager* m = nullptr;
  mvkCondition* tip = nullptr;
  std::vector<int> steps;
};

TEST_F(PositionTraceTest, StepsDivideTheChangeEvenly) {
  // A final value: (target − start) / (n − 1) per step, the last step exactly at the target.
  Trace(-0.1, 1, 20, 0.0);
  // (The start is the tip's x as the assembled model has it.)
  EXPECT_NEAR(PosTrace::GetStartValue(0), 0.1, 1e-9);
  EXPECT_NEAR(PosTrace::GetIncrement(0), -0.2 / 19, 1e-12);
  EXPECT_NEAR(PosTrace::GetStartValue(0) + 19 * PosTrace::GetIncrement(0), -0.1, 1e-12);
  // A change: the target itself spread over the steps.
  Trace(-0.05, 0, 11, 0.0);
  EXPECT_NEAR(PosTrace::GetIncrement(0), -0.005, 1e-17);
  // One step moves nothing.
  Trace(-0.1, 1, 1, 0.0);
  EXPECT_EQ(PosTrace::GetIncrement(0), 0.0);
}

TEST_F(PositionTraceTest, ARunAnnouncesItsStartTheFirstStepEveryNthAndTheLast) {
  Trace(-0.1, 1, 20, 0.5);
  m->runCount = 5;
  const double t0 = velto::kernel_link::GetModelTime();
  ASSERT_TRUE(PosTrace::Run(true));
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 7, 12, 17, 20}));
  EXPECT_EQ(PosTrace::GetCurrentStep(), 20);
  // Every step advanced the model time; the slider stands where the crank's geometry puts it.
  EXPECT_NEAR(velto::kernel_link::GetModelTime() - t0, 19 * 0.5, 1e-9);
  EXPECT_NEAR(Sensor("tipX"), -0.1, 1e-9);
  EXPECT_NEAR(Sensor("sliderX"), -0.1 + std::sqrt(0.32 + 0.01), 1e-9);

  // One step back, by hand: the tip one increment back.
  steps.clear();
  ASSERT_TRUE(PosTrace::StepBackward());
  EXPECT_EQ(steps, (std::vector<int>{19}));
  const double x19 = 0.1 - 0.2 * 18 / 19;
  EXPECT_NEAR(Sensor("tipX"), x19, 1e-9);
  EXPECT_NEAR(Sensor("sliderX"), x19 + std::sqrt(0.32 + x19 * x19), 1e-9);

  // Back to the first step: the same rule counted from step 19.
  steps.clear();
  ASSERT_TRUE(PosTrace::Run(false));
  EXPECT_EQ(steps, (std::vector<int>{19, 18, 13, 8, 3, 1}));
  EXPECT_NEAR(Sensor("tipX"), 0.1, 1e-9);
  EXPECT_NEAR(Sensor("sliderX"), 0.1 + std::sqrt(0.33), 1e-9);
}

TEST_F(PositionTraceTest, TracesThatCannotRunAreRefused) {
  // Nothing listed: no step.
  PosTrace::SetConditions({});
  EXPECT_FALSE(PosTrace::Run(true));
  EXPECT_FALSE(PosTrace::StepForward());
  EXPECT_TRUE(steps.empty());
  // Without time passing it cannot be paced by the real-time display; without the display it runs.
  auto& hooks = velto::kernel::GetRunHooks();
  const auto pacing = hooks.pacing;
  hooks.pacing = [] { return true; };
  Trace(-0.1, 1, 3, 0.0);
  EXPECT_FALSE(PosTrace::Run(true));
  EXPECT_TRUE(steps.empty());
  Trace(-0.1, 1, 3, 0.1);
  EXPECT_TRUE(PosTrace::Run(true));
  hooks.pacing = pacing;
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
  // A position that cannot be found ends the run at the last step found.
  steps.clear();
  Trace(0.1, 1, 3, 0.0);
  tip->SetTarget(-1.0, 1, nullptr);
  PosTrace::Prepare(nullptr);
  EXPECT_TRUE(PosTrace::Run(true));
  EXPECT_EQ(PosTrace::GetCurrentStep(), 1) << "x = −0.55 m is out of the crank's reach";
}

}  // namespace
