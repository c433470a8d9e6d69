// The condition change and the position trace on the slider-crank held by its crank's angle (crank
// r = 0.1 m, rod l = 0.3 m; the sensor "fromUp" reads θ − 90°): what a change leaves behind besides the
// new position (one state more, one journal frame, one announcement to the windows), a failed search that
// takes the research back to its starting line, the trace's progress while it runs, and a trace refused
// because its condition has lost its value.
#include "experiments/ConditionCommands.h"
#include "experiments/PositionTrace.h"
#include "files/JournalSerialize.h"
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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace {

constexpr double kPiCrank = 3.14159265358979323846;

// The slider's place for the crank at θ.
double SliderAt(double theta) {
  const double r = 0.1, l = 0.3;
  return r * std::cos(theta) + std::sqrt(l * l - r * r * std::sin(theta) * std::sin(theta));
}

class ConditionChangeTest : public velto::test::ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
    velto::test::UseRunMakers(makers);
    velto::kernel::GetKernelShell().sendAll = [this](UINT msg, WPARAM, LPARAM) { sent.push_back(msg); };
    cache_ = GetProgramProperties().writeCache;
    GetProgramProperties().writeCache = true;
    std::filesystem::copy_file(velto::test::DataPath("experiments/crank_angle_conditions.vlr"), dir / "model.vlr");
    m = Open("model.vlr");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->BeginResearch()) << Desk();
    ASSERT_TRUE(m->GetProject()->MakeModel()) << Desk();
    ASSERT_NE(m->GetResearchJournal(), nullptr);
  }
  void TearDown() override {
    PosTrace::StepShownObserver() = nullptr;
    PosTrace::DetachBar();
    GetProgramProperties().writeCache = cache_;
    if (project* p = GetCurrentProject(); p && p->IsFixed()) p->GearUndo();
    ManagerTestFixture::TearDown();
  }
  mvkCommand* Command(const char* name) {
    auto* c = dynamic_cast<mvkCommand*>(m->GetRoot()->FindChild(kvstring(name)));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  double Sensor(const char* name) {
    auto* v = dynamic_cast<mvkBaseVariable*>(m->GetRoot()->FindChild(kvstring(name)));
    EXPECT_NE(v, nullptr) << name;
    if (!v) return NAN;
    velto::kernel_link::ComputingScope computing;
    v->Invalidate();
    double x = NAN;
    v->GetCachedValue(&x);
    return x;
  }
  // The crank's angle from the slide, read from its sensor.
  double Crank() { return Sensor("fromUp") + kPiCrank / 2; }
  std::int64_t Frames() { return m->GetResearchJournal()->GetFrameCount(); }
  int Sent(UINT msg) { return static_cast<int>(std::count(sent.begin(), sent.end(), msg)); }

  velto::test::KernelStateGuard guard_;
  manager* m = nullptr;
  std::vector<UINT> sent;
  bool cache_ = false;
};

TEST_F(ConditionChangeTest, AChangeCountsOneStateRecordsOneFrameAndTellsTheWindowsOnce) {
  EXPECT_NEAR(Crank(), kPiCrank / 3, 1e-9) << "the sensor reads θ − 90° at the start";
  const double state = velto::kernel_link::GetStateNumber();
  const std::int64_t frames = Frames();

  ASSERT_TRUE(Command("toUpright")->Execute(false)) << Desk();
  EXPECT_NEAR(Crank(), kPiCrank / 2, 1e-9);
  EXPECT_NEAR(Sensor("sliderX"), 0.28284271247461906, 1e-9);
  EXPECT_NEAR(Sensor("tipZ"), 0.1, 1e-9);
  EXPECT_EQ(velto::kernel_link::GetStateNumber(), state + 1);
  EXPECT_EQ(Frames(), frames + 1);
  EXPECT_EQ(Sent(6030), 1);

  // An increment of 30° counts from where the crank stands: twice gives 150°.
  for (int k = 1; k <= 2; ++k) {
    ASSERT_TRUE(Command("turn")->Execute(false)) << Desk();
    const double theta = kPiCrank / 2 + k * kPiCrank / 6;
    EXPECT_NEAR(Crank(), theta, 1e-9) << k;
    EXPECT_NEAR(Sensor("sliderX"), SliderAt(theta), 1e-9) << k;
    EXPECT_EQ(velto::kernel_link::GetStateNumber(), state + 1 + k);
    EXPECT_EQ(Frames(), frames + 1 + k);
    EXPECT_EQ(Sent(6030), 1 + k);
  }
}

// No state puts the slider beyond r + l: the change answers false, and the research is back on its
// starting line (the start's state number, the crank at its first angle), with no frame of the change.
TEST_F(ConditionChangeTest, AFailedSearchGoesBackToTheStartingLine) {
  ASSERT_TRUE(Command("toUpright")->Execute(false)) << Desk();
  ASSERT_EQ(velto::kernel_link::GetStateNumber(), 2.0);
  sent.clear();
  EXPECT_FALSE(Command("tooFar")->Execute(false));
  EXPECT_EQ(velto::kernel_link::GetStateNumber(), 1.0);
  EXPECT_NEAR(Crank(), kPiCrank / 3, 1e-9);
  EXPECT_NEAR(Sensor("sliderX"), SliderAt(kPiCrank / 3), 1e-9);
  EXPECT_EQ(Sent(6030), 0);
}

// The trace from the dead centre to θ = 180° in 20 points tells its share of the points while it runs:
// a quarter after 5 of them; none once it has ended.
TEST_F(ConditionChangeTest, ATraceTellsTheShareOfItsPointsPassed) {
  ASSERT_TRUE(Command("toDead")->Execute(false)) << Desk();
  EXPECT_NEAR(Crank(), 0.0, 1e-9);
  mvkCommand* sweep = Command("sweep");
  std::vector<int> progress;
  std::vector<double> angles;
  m->runCount = 1;
  PosTrace::StepShownObserver() = [&](int k) {
    progress.push_back(sweep->GetProgress());
    angles.push_back(Crank());
    EXPECT_EQ(k, static_cast<int>(progress.size()));
  };
  const std::int64_t frames = Frames();
  ASSERT_TRUE(sweep->Execute(false)) << Desk();
  ASSERT_EQ(progress.size(), 20u);
  EXPECT_EQ(progress[4], 25);
  EXPECT_EQ(progress.back(), 100);
  for (std::size_t k = 0; k < angles.size(); ++k) EXPECT_NEAR(angles[k], kPiCrank * static_cast<double>(k) / 19, 1e-9) << k;
  EXPECT_EQ(Frames(), frames + 20);
  EXPECT_EQ(sweep->GetProgress(), 0);
  EXPECT_NEAR(Sensor("sliderX"), 0.2, 1e-9);
}

// A trace whose condition has lost what it measures (the crank's direction gone from its angle sensor) is
// refused before it moves anything, naming the command and the condition.
TEST_F(ConditionChangeTest, ATraceOfAConditionWithoutItsValueIsRefused) {
  mvkPassport* fromUp = m->GetRoot()->FindChild("fromUp");
  ASSERT_NE(fromUp, nullptr);
  mvkPassport* direction = fromUp->GetParameterRaw(1);
  fromUp->SetParameter(1, nullptr, false);
  GetInfoDesk()->SetTop(0);
  const double state = velto::kernel_link::GetStateNumber();
  EXPECT_FALSE(Command("sweep")->Execute(false));
  fromUp->SetParameter(1, direction, false);
  bool said = false;
  for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
    const auto& p = GetInfoDesk()->GetPending(i);
    said = said || (p.group == 3000 && p.number == 36 && p.args[0] == "sweep" && p.args[1] == "crankAt");
  }
  EXPECT_TRUE(said) << Desk();
  EXPECT_EQ(velto::kernel_link::GetStateNumber(), state);
  EXPECT_NEAR(Crank(), kPiCrank / 3, 1e-9);
}

}  // namespace
