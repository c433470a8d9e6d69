// The parametric analysis and the command sequence on a real project: the result tables of a run by
// itself (the period 2π·√(m/k) of a spring and mass at every point, a failed point's row of zeros with
// "error" 0), a quiet run inside a sequence that keeps nothing and puts the scalars back, and a sequence
// that reaches itself through another, which is refused instead of recursing; the points' trajectory
// files hold the free oscillation of each computed point, a row for every step the point announced; a
// sequence's members run on a run thread while the interface thread takes its messages.
#include "experiments/CommandSequence.h"
#include "expressions/Table.h"
#include "studies/PlotFx.h"
#include "tests/studies/StudyTestFixture.h"

#include "kernel/KernelShell.h"
#include "model/KernelLink.h"
#include "model/Variables.h"
#include "platform/WinThread.h"
#include "platform/WinUser.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

const std::string kSpring =
    "scalar mass = 2 [kg];\n"
    "scalar stiffness = 200 [N/m];\n"
    "vector ex = vector(1, 0, 0);\n"
    "body base = body();\n"
    "body block = body();\n"
    "point anchor = point(0 [m], 0 [m], 0 [m]);\n"
    "point centre = point(0.5 [m], 0 [m], 0 [m]);\n"
    "solid ball = sphere(centre, 0.05 [m], mass = mass);\n"
    "body block < (centre, ball);\n"
    "set ground = base;\n"
    "joint slide = translational(base, block, centre, ex);\n"
    "force spring1 = spring(base, anchor, block, centre, stiffness, s0 = 0.4 [m]);\n"
    "sensor x = displacement(anchor, centre, ex);\n"
    "reform halt = stop();\n"
    "event back = extremum(list(halt), x, maximum:);\n"
    "command swing = autoRKF5(4 [s], 0.001 [s], 1e-9 [s], 0.02 [s], 1e-10, 1e-10);\n"
    "command grid = plotFx(list(stiffness, mass), list(200 [N/m], -2 [kg]), list(2, 3), list(time, x), swing);\n"
    "command quiet = sequence(list(grid));\n"
    "command s1 = sequence(list(swing));\n"
    "command s2 = sequence(list(s1));\n";

constexpr double kPi = 3.14159265358979323846;

}  // namespace

class PlotFxTest : public velto::test::StudyTestFixture {};

TEST_F(PlotFxTest, RunByItselfKeepsATablePerFirstValueWithTheFailedPointZeroAndFails) {
  manager* m = Research(kSpring);
  ASSERT_NE(m, nullptr);
  auto* grid = Find<PlotFx>(m, "grid");
  ASSERT_NE(grid, nullptr);
  PlotFx::Grid values;
  ASSERT_TRUE(grid->MakeGrid(&values));
  ASSERT_EQ(values.values1, (std::vector<double>{200.0, 400.0}));
  ASSERT_EQ(values.values2, (std::vector<double>{2.0, 1.0, 0.0}));
  // The points without mass fail, and so the analysis (E5238), but after every point was run.
  EXPECT_FALSE(grid->Execute(false));
  EXPECT_TRUE(std::filesystem::exists(dir / "grid.apr"));
  const auto& tables = grid->GetResultTables();
  ASSERT_EQ(tables.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const Table& t = *tables[i];
    ASSERT_EQ(t.GetNColumns(), 3);
    EXPECT_EQ(t.GetName(2).str(), "error");
    ASSERT_EQ(t.GetRowCount(), 3);
    for (int r = 0; r < 2; ++r) {
      const double k = values.values1[i], mass = values.values2[static_cast<std::size_t>(r)];
      EXPECT_NEAR(t.GetCElement(0, r), 2 * kPi * std::sqrt(mass / k), 1e-7) << i << " " << r;
      EXPECT_NEAR(t.GetCElement(1, r), 0.5, 1e-7);
      EXPECT_EQ(t.GetCElement(2, r), 1.0);
    }
    // No mass: the run fails, its row holds zeros.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(t.GetCElement(c, 2), 0.0) << i << " " << c;
  }
  // The scalars have their own values again.
  double k = 0.0, mass = 0.0;
  ASSERT_TRUE(Find<mvkBaseVariable>(m, "stiffness")->GetCachedValue(&k));
  ASSERT_TRUE(Find<mvkBaseVariable>(m, "mass")->GetCachedValue(&mass));
  EXPECT_EQ(k, 200.0);
  EXPECT_EQ(mass, 2.0);
  EXPECT_EQ(grid->GetProgress(), 0);
}

TEST_F(PlotFxTest, InsideASequenceTheAnalysisKeepsNothing) {
  manager* m = Research(kSpring);
  ASSERT_NE(m, nullptr);
  auto* quiet = Find<ComList>(m, "quiet");
  ASSERT_NE(quiet, nullptr);
  GetInfoDesk()->SetTop(0);
  EXPECT_TRUE(quiet->Execute(false));
  // Every point ran: the two without mass are reported.
  int failed = 0;
  for (int i = 0; i < GetInfoDesk()->GetCount(); ++i)
    if (GetInfoDesk()->GetPending(i).group == 5200 && GetInfoDesk()->GetPending(i).number == 39) ++failed;
  EXPECT_EQ(failed, 2) << Desk();
  EXPECT_FALSE(std::filesystem::exists(dir / "grid.apr"));
  EXPECT_TRUE(Find<PlotFx>(m, "grid")->GetResultTables().empty());
  double k = 0.0;
  ASSERT_TRUE(Find<mvkBaseVariable>(m, "stiffness")->GetCachedValue(&k));
  EXPECT_EQ(k, 200.0);
}

TEST_F(PlotFxTest, ASequenceThatReachesItselfIsRefused) {
  manager* m = Research(kSpring);
  ASSERT_NE(m, nullptr);
  auto* s1 = Find<ComList>(m, "s1");
  auto* s2 = Find<ComList>(m, "s2");
  ASSERT_TRUE(s1 && s2);
  EXPECT_TRUE(s1->Build());
  // s1 now runs s2, which runs s1.
  mvkPassport* list = s1->GetParameterRaw(0);
  ASSERT_NE(list, nullptr);
  list->SetParameter(0, s2, true);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(s1->Build());
  ASSERT_GE(GetInfoDesk()->GetCount(), 1);
  EXPECT_EQ(GetInfoDesk()->GetPending(0).group, 3000);
  EXPECT_EQ(GetInfoDesk()->GetPending(0).number, 81);
  EXPECT_FALSE(s1->CanRunInSequence());
  EXPECT_FALSE(s2->CanRunInSequence());
  EXPECT_FALSE(s1->CanExecute());
  EXPECT_FALSE(s2->Execute(false));
  EXPECT_EQ(s2->FindLoop(), s1);
}

// The final-result curves of a 2×3 grid whose third mass (0 kg) fails everywhere: against the mass, one
// curve per stiffness named after it, of the two computed points; against the stiffness, one curve per
// computed mass (the failed one gives none). The values are the periods 2π·√(m/k).
TEST_F(PlotFxTest, FinalResultCurvesLeaveOutFailedPointsAndAreNamedAfterTheOtherScalar) {
  manager* m = Research(kSpring);
  ASSERT_NE(m, nullptr);
  auto* grid = Find<PlotFx>(m, "grid");
  ASSERT_NE(grid, nullptr);
  std::vector<int> told;
  EXPECT_TRUE(grid->RunInteractive(kvstring(), nullptr, [&](int percent) { told.push_back(percent); }));
  EXPECT_EQ(told, (std::vector<int>{0, 16, 33, 50, 66, 83}));
  const auto period = [](double mass, double k) { return 2 * kPi * std::sqrt(mass / k); };

  const auto byMass = grid->BuildFinalResultTables(1, 0);
  ASSERT_EQ(byMass.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const Table& t = *byMass[i];
    const double k = 200.0 * static_cast<double>(i + 1);
    EXPECT_EQ(t.GetName(0).str(), "mass");
    const std::string name = t.GetName(1).str();
    EXPECT_EQ(name.rfind(i == 0 ? "time(stiffness=  2.0000e+02" : "time(stiffness=  4.0000e+02", 0), 0u) << name;
    EXPECT_NE(name.find("kg/ s2"), std::string::npos) << name;  // N/m in base units
    EXPECT_EQ(name.back(), ')') << name;
    ASSERT_EQ(t.GetRowCount(), 2);
    for (int r = 0; r < 2; ++r) {
      const double mass = 2.0 - r;
      EXPECT_EQ(t.GetCElement(0, r), mass);
      EXPECT_NEAR(t.GetCElement(1, r), period(mass, k), 1e-7);
    }
  }

  const auto byStiffness = grid->BuildFinalResultTables(0, 0);
  ASSERT_EQ(byStiffness.size(), 2u) << "the failed mass gives no curve";
  for (std::size_t i = 0; i < 2; ++i) {
    const Table& t = *byStiffness[i];
    const double mass = 2.0 - static_cast<double>(i);
    EXPECT_EQ(t.GetName(1).str().rfind(i == 0 ? "time(mass=  2.0000e+00" : "time(mass=  1.0000e+00", 0), 0u) << t.GetName(1).str();
    ASSERT_EQ(t.GetRowCount(), 2);
    for (int r = 0; r < 2; ++r) {
      const double k = 200.0 * (r + 1);
      EXPECT_EQ(t.GetCElement(0, r), k);
      EXPECT_NEAR(t.GetCElement(1, r), period(mass, k), 1e-7);
    }
  }
  EXPECT_TRUE(grid->BuildFinalResultTables(2, 0).empty()) << "x is no varied scalar";
  EXPECT_TRUE(grid->BuildFinalResultTables(0, 2).empty()) << "y is no measured variable";
  grid->ReleaseResults();
  EXPECT_TRUE(grid->BuildFinalResultTables(0, 0).empty());
}

// The trajectory files of a 2×3 grid: one per point, in the project's folder, numbered in grid order;
// each holds the course of the point's run from its start, which for a computed point is the spring's
// free oscillation x(t) = 0.4 m + 0.1 m · cos(√(k/m) · t) up to its first maximum one period later.
TEST_F(PlotFxTest, TrajectoryFilesHoldEachPointsCourseFromItsStart) {
  manager* m = Research(kSpring);
  ASSERT_NE(m, nullptr);
  auto* grid = Find<PlotFx>(m, "grid");
  ASSERT_NE(grid, nullptr);
  const std::vector<kvstring> files = PlotFx::TrajectoryFileNames(6, 7);
  ASSERT_EQ(files.size(), 6u);
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(std::filesystem::path(files[k].ToUtf8()), dir / ("plotFx7_" + std::to_string(k) + ".tbr"));
  EXPECT_TRUE(grid->RunInteractive(kvstring(), nullptr, {}, files));
  for (const kvstring& f : files) EXPECT_TRUE(std::filesystem::exists(f.ToUtf8())) << f.ToUtf8();

  for (int i1 = 0; i1 < 2; ++i1)
    for (int i2 = 0; i2 < 2; ++i2) {
      const double k = 200.0 * (i1 + 1), mass = 2.0 - i2;
      const double w = std::sqrt(k / mass);
      const auto course = grid->BuildTrajectoryTable(-1, 1, i1, i2);
      ASSERT_GT(course->GetRowCount(), 10) << i1 << "," << i2;
      EXPECT_EQ(course->GetCElement(0, 0), 0.0);
      EXPECT_NEAR(course->GetCElement(0, course->GetRowCount() - 1), 2 * kPi / w, 1e-6);
      for (int r = 0; r < course->GetRowCount(); ++r)
        EXPECT_NEAR(course->GetCElement(1, r), 0.4 + 0.1 * std::cos(w * course->GetCElement(0, r)), 1e-6);
      const std::string name = course->GetName(1).str();
      EXPECT_EQ(name.rfind("x(stiffness=" + std::string(i1 ? "  4.0000e+02" : "  2.0000e+02"), 0), 0u) << name;
      EXPECT_NE(name.find(std::string(", mass=") + (i2 ? "  1.0000e+00" : "  2.0000e+00") + " [ kg ])"), std::string::npos)
          << name;
      // Against the measured time the curve is the same course.
      const auto byVariable = grid->BuildTrajectoryTable(0, 1, i1, i2);
      ASSERT_EQ(byVariable->GetRowCount(), course->GetRowCount());
      for (int r = 0; r < course->GetRowCount(); r += 7) {
        EXPECT_NEAR(byVariable->GetCElement(0, r), course->GetCElement(0, r), 1e-12);
        EXPECT_EQ(byVariable->GetCElement(1, r), course->GetCElement(1, r));
      }
    }
  EXPECT_EQ(grid->LastTrajectoryRows(), 0) << "the last point (no mass) fails before its first row";
  EXPECT_EQ(grid->BuildTrajectoryTable(-1, 2, 0, 0)->GetRowCount(), 0) << "y is no measured variable";
  std::filesystem::remove(files[0].ToUtf8());
  EXPECT_EQ(grid->BuildTrajectoryTable(-1, 1, 0, 0)->GetRowCount(), 0) << "a file that cannot be read";
  grid->ReleaseResults();
}

// A sequence started on the interface thread runs its members on a run thread while the interface thread
// keeps taking its messages: a message posted to it from inside a member is taken before the member goes
// on (a caller that only waited would leave the member waiting for good).
TEST_F(PlotFxTest, ASequenceRunsItsMembersOnARunThreadWhileTheInterfaceThreadPumps) {
  manager* m = Research(kSpring);
  ASSERT_NE(m, nullptr);
  auto* s1 = Find<ComList>(m, "s1");
  ASSERT_NE(s1, nullptr);
  namespace kl = velto::kernel_link;
  const bool wasMultithreaded = kl::IsMultithreaded();
  kl::SetMultithreaded(true);
  kl::SetUiThread(std::this_thread::get_id());
  constexpr UINT kPing = WM_USER + 77;
  const DWORD ui = GetCurrentThreadId();
  std::mutex lock;
  std::set<std::thread::id> senders;
  std::atomic<bool> asked{false}, taken{false};
  bool answeredInTime = false;
  velto::kernel::KernelShell& shell = velto::kernel::GetKernelShell();
  const velto::kernel::KernelShell saved = shell;
  shell.sendAll = [&](UINT, WPARAM, LPARAM) {
    {
      std::lock_guard hold(lock);
      senders.insert(std::this_thread::get_id());
    }
    if (asked.exchange(true)) return;
    PostThreadMessage(ui, kPing, 0, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!taken.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    answeredInTime = taken.load();
  };
  shell.localRun = [&] {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
      if (msg.message == kPing) taken = true;
  };
  const bool ran = s1->Execute(true);
  shell = saved;
  kl::SetMultithreaded(wasMultithreaded);
  EXPECT_TRUE(ran) << Desk();
  ASSERT_FALSE(senders.empty()) << "the member announced no step";
  EXPECT_EQ(senders.count(std::this_thread::get_id()), 0u) << "a member ran on the interface thread";
  EXPECT_EQ(senders.size(), 1u) << "the members run on one run thread";
  EXPECT_TRUE(answeredInTime) << "the interface thread took no message while the member ran";
}

// While the points of an analysis run with trajectory files, every output step a point announces (6030
// with its time, then 6033) is one more row of that point's file, which begins with the row of the
// point's start.
TEST_F(PlotFxTest, EachAnnouncedStepOfAPointIsARowOfItsTrajectoryFile) {
  manager* m = Research(kSpring);
  ASSERT_NE(m, nullptr);
  auto* grid = Find<PlotFx>(m, "grid");
  ASSERT_NE(grid, nullptr);
  std::map<int, int> newStates, stepsDone;  // by the point's percentage when it began
  velto::kernel::KernelShell& shell = velto::kernel::GetKernelShell();
  const velto::kernel::KernelShell saved = shell;
  shell.sendAll = [&](UINT message, WPARAM, LPARAM) {
    if (message == 6030) ++newStates[grid->GetProgress()];
    if (message == 6033) ++stepsDone[grid->GetProgress()];
  };
  const std::vector<kvstring> files = PlotFx::TrajectoryFileNames(6, 3);
  const bool ran = grid->RunInteractive(kvstring(), nullptr, {}, files);
  shell = saved;
  EXPECT_TRUE(ran);
  const int percent[6] = {0, 16, 33, 50, 66, 83};
  for (int i1 = 0; i1 < 2; ++i1)
    for (int i2 = 0; i2 < 2; ++i2) {
      const int k = i1 * 3 + i2;
      SCOPED_TRACE(k);
      const int rows = grid->BuildTrajectoryTable(-1, 1, i1, i2)->GetRowCount();
      EXPECT_GT(stepsDone[percent[k]], 10);
      EXPECT_EQ(rows, stepsDone[percent[k]] + 1);
      EXPECT_EQ(newStates[percent[k]], stepsDone[percent[k]]);
    }
  // The point without mass fails before its first step: nothing announced, no row.
  for (int i1 = 0; i1 < 2; ++i1) {
    EXPECT_EQ(stepsDone[percent[i1 * 3 + 2]], 0);
    EXPECT_EQ(grid->BuildTrajectoryTable(-1, 1, i1, 2)->GetRowCount(), 0);
  }
  grid->ReleaseResults();
}
