// Runs as a person watches them on a display: a live run paced by the real-time display against the wall
// clock, and the playback of the run's journal in the project's 3-D view (every shown frame drawn where the
// journal has the bodies). Needs a display (the suite's entry under a window manager gives one; the 3-D
// view also an OpenGL context); skipped elsewhere.
#include "elements/bodies/SolidPrimitives.h"
#include "files/JournalSerialize.h"
#include "files/ProjectManager.h"
#include "kernel/Run.h"
#include "kit/ProjectBar.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
// Qt's "slots" keyword macro must not reach the solids' member of that name.
#pragma push_macro("slots")
#undef slots
#include "elements/bodies/SolidPrimitives.h"
#pragma pop_macro("slots")
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "shell/FrameCommands.h"
#include "desk/WindowShell.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/BenchWindow.h"
#include "ui/PlaybackRun.h"
#include "ui/RealTimeDisplay.h"

#include <QtCore/QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

bool RunsOnDisplay() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return qpa && std::string(qpa) == "xcb";
}

bool RunsPumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    velto::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The pendulum of the examples, its dynamics command running `seconds` with an output step `output`.
std::string RunsPendulum(const std::string& seconds, const std::string& output) {
  std::string text = velto::test::ReadFile(velto::test::SourceDir() / "examples" / "pendulum.vlr");
  const std::string from = "autoRKF5( 4 [s], 0.001 [s], 1e-8 [s], 0.02 [s],";
  const std::size_t at = text.find(from);
  if (at != std::string::npos)
    text.replace(at, from.size(), "autoRKF5( " + seconds + " [s], 0.001 [s], 1e-8 [s], " + output + " [s],");
  return text;
}

void RunsCommand(int id) {
  SendMessage(kvShell->GetFrame(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
  velto::test::PumpMessages();
}

double RunsSecondsOf(int id) {
  const auto start = std::chrono::steady_clock::now();
  RunsCommand(id);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RunsSetScale(const char* text) {
  velto::ui::TimeMachine* tm = velto::ui::TimeMachine::Instance();
  ASSERT_NE(tm, nullptr);
  SetDlgItemText(tm->GetWindow(), 100, text);
}

// The centre of the bob's sphere as the view last drew it.
bool RunsDrawnBob(velto::ui::BenchWindow& bench, vector3& centre) {
  std::function<mvkImage*(mvkImage*)> find = [&](mvkImage* image) -> mvkImage* {
    if (!image) return nullptr;
    if (image->GetName() == kvstring("ball")) return image;
    for (mvkPassport* c : velto::model::detail::Items(image->GetChildren()))
      if (c->IsKindOf(1))
        if (mvkImage* hit = find(c->GetImage()); hit && hit != image) return hit;
    return nullptr;
  };
  for (mvkImage* o : bench.GetDisplay().GetObjects())
    if (mvkImage* ball = find(o)) {
      PrimitiveList& list = ball->GetPrimitives();
      for (int i = 0; i < list.GetCount(); ++i) {
        mvkGeomPrimitive* p = list.At(i);
        if (auto* c = dynamic_cast<mvkGeomContainer*>(p)) p = c->GetSlotCount() > 0 ? c->GetSlot(0) : nullptr;
        if (auto* s = dynamic_cast<mvkGeomSphere*>(p)) {
          centre = s->frame.origin;
          return true;
        }
      }
    }
  return false;
}

TEST(RunsOnScreen, TheRealTimeDisplayPacesALiveRunByTheWallClock) {
  if (!RunsOnDisplay()) GTEST_SKIP() << "no display";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  const fs::path file = dir / "pendulum10.vlr";
  velto::test::WriteFile(file, RunsPendulum("10", "0.05"));
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  ShowWindow(kvShell->GetFrame(), SW_SHOWNORMAL);
  velto::test::PumpMessages();
  RunsCommand(1201);  // calculation mode
  ASSERT_TRUE(m->GetProject()->IsFixed());

  RunsCommand(1322);
  velto::ui::TimeMachine* tm = velto::ui::TimeMachine::Instance();
  ASSERT_NE(tm, nullptr) << "the command opens the real-time display";
  EXPECT_TRUE(IsWindowVisible(tm->GetWindow()));
  // It opens folded, showing only the scale and the first gauge.
  char fold[16] = {};
  GetDlgItemText(tm->GetWindow(), 101, fold, sizeof fold);
  EXPECT_STREQ(fold, ">>");
  EXPECT_TRUE(tm->IsFolded());

  // A scale that is no positive number keeps the run from starting, with a message naming the text.
  for (const char* bad : {"0", "-1", "abc"}) {
    RunsSetScale(bad);
    boxes.boxes.clear();
    const double before = velto::kernel_link::GetModelTime();
    RunsCommand(1204);
    EXPECT_EQ(velto::kernel_link::GetModelTime(), before) << bad;
    ASSERT_EQ(boxes.boxes.size(), 1u) << bad;
    EXPECT_NE(std::string(boxes.boxes[0].text.c_str()).find(bad), std::string::npos) << boxes.boxes[0].text.c_str();
    EXPECT_NE(std::string(boxes.boxes[0].text.c_str()).find("display scale"), std::string::npos)
        << boxes.boxes[0].text.c_str();
  }

  // Scale 1: ten seconds of model time take ten seconds on the wall clock (the pendulum computes far
  // faster than that).
  RunsSetScale("1");
  // The run's own span on the wall clock: from the start of its integration to its last output step
  // (making the model and opening the journals before it are no part of the pace).
  auto& hooks = velto::kernel::GetRunHooks();
  const auto begin = hooks.beginRun, pace = hooks.paceOutputStep;
  std::chrono::steady_clock::time_point began, ended;
  hooks.beginRun = [&] {
    began = std::chrono::steady_clock::now();
    if (begin) begin();
  };
  hooks.paceOutputStep = [&] {
    if (pace) pace();
    ended = std::chrono::steady_clock::now();
  };
  const double start = velto::kernel_link::GetModelTime();
  const double whole = RunsSecondsOf(1204);
  hooks.beginRun = begin;
  hooks.paceOutputStep = pace;
  const double paced = std::chrono::duration<double>(ended - began).count();
  EXPECT_LE(paced, whole);
  EXPECT_NEAR(velto::kernel_link::GetModelTime() - start, 10.0, 1e-9);
  EXPECT_NEAR(paced, 10.0, 0.2);
  EXPECT_DOUBLE_EQ(velto::ui::TimeMachine::GetScale(), 1.0);

  // The display closed: the same run goes as fast as it can.
  RunsCommand(1322);
  EXPECT_EQ(velto::ui::TimeMachine::Instance(), nullptr);
  const double free = RunsSecondsOf(1204);
  EXPECT_NEAR(velto::kernel_link::GetModelTime() - start, 20.0, 1e-9);
  EXPECT_LT(free, 5.0);
  std::printf("paced %.3f s, free %.3f s\n", paced, free);

  if (m->GetProject()->IsFixed()) m->EndResearch(false);
  m->Close(false);
  DestroyProjectManager(m);
}

TEST(RunsOnScreen, PlaybackDrawsEveryShownFrameWhereTheJournalHasTheBodies) {
  if (!RunsOnDisplay()) GTEST_SKIP() << "no display";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  const fs::path file = dir / "pendulum.vlr";
  velto::test::WriteFile(file, RunsPendulum("4", "0.02"));
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  velto::test::PumpMessages();
  velto::frame::ShowProjectWindows(frame, false);
  velto::ui::BenchWindow* bench = velto::ui::BenchWindow::Find(m);
  ASSERT_NE(bench, nullptr);
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  if (!RunsPumpUntil([&] { return surface->IsReady(); }, 3000)) GTEST_SKIP() << "no OpenGL context on the window";
  ASSERT_TRUE(RunsPumpUntil([&] { return bench->HasPicture(); }, 8000));

  // The live run: where the view drew the bob at each output step's time.
  std::map<double, vector3> live;
  velto::ui::BenchWindow::DrawObserver() = [&](velto::ui::BenchWindow& b) {
    vector3 c;
    if (&b == bench && RunsDrawnBob(b, c)) live[velto::kernel_link::GetModelTime()] = c;
  };
  RunsCommand(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  RunsCommand(1204);
  ASSERT_GE(live.size(), 195u);

  RunsCommand(1213);  // the journal
  ASSERT_TRUE(m->IsJournalView());
  JournalSerialize* journal = m->GetJournal();
  ASSERT_NE(journal, nullptr);
  const std::int64_t count = journal->GetFrameCount();
  ASSERT_GE(count, 195);

  struct Shown {
    std::int64_t frame;
    double time;
    vector3 bob;
    bool drawn;
  };
  std::vector<Shown> shown;
  velto::ui::FrameShownObserver() = [&](std::int64_t i) { shown.push_back({i, 0.0, {}, false}); };
  velto::ui::BenchWindow::DrawObserver() = [&](velto::ui::BenchWindow& b) {
    vector3 c;
    if (&b == bench && !shown.empty() && RunsDrawnBob(b, c)) {
      shown.back().time = velto::kernel_link::GetModelTime();
      shown.back().bob = c;
      shown.back().drawn = true;
    }
  };
  // Every frame drawn with the bob where the live run drew it at the frame's time, and at the journal's
  // time of that frame.
  auto checkDrawn = [&](const char* what) {
    for (const Shown& s : shown) {
      ASSERT_TRUE(s.drawn) << what << " frame " << s.frame;
      EXPECT_EQ(s.time, journal->GetTime(s.frame)) << what;
      auto at = live.find(s.time);
      ASSERT_NE(at, live.end()) << what << " time " << s.time;
      EXPECT_NEAR(s.bob.x, at->second.x, 1e-12) << what << " frame " << s.frame;
      EXPECT_NEAR(s.bob.z, at->second.z, 1e-12) << what << " frame " << s.frame;
    }
  };
  auto expectedFrames = [&](std::int64_t from, int n) {
    std::vector<std::int64_t> out;
    for (std::int64_t i = from; i < count; i += n) out.push_back(i);
    if (out.back() != count - 1) out.push_back(count - 1);
    return out;
  };
  auto shownFrames = [&] {
    std::vector<std::int64_t> out;
    for (const Shown& s : shown) out.push_back(s.frame);
    return out;
  };

  // Every third frame from the start (the view was on the last frame: playing starts over), the last one
  // always.
  SetWindowText(ProjectBar::GetControl(103), "3");
  ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, count - 1));
  shown.clear();
  RunsCommand(1206);
  EXPECT_EQ(shownFrames(), expectedFrames(0, 3));
  checkDrawn("from the start");
  EXPECT_EQ(journal->GetCurrentFrame(), count - 1) << "the journal stays on the last frame shown";

  // From a chosen frame: playing goes on from there.
  ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 50));
  shown.clear();
  SetWindowText(ProjectBar::GetControl(103), "7");
  RunsCommand(1206);
  EXPECT_EQ(shownFrames(), expectedFrames(50, 7));
  checkDrawn("from frame 50");

  // At real-time pace with scale 0.5 the 4 s of the journal take 2 s; frames come in order of time,
  // the first and the last among them.
  RunsCommand(1322);
  ASSERT_NE(velto::ui::TimeMachine::Instance(), nullptr);
  RunsSetScale("0.5");
  ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 0));
  shown.clear();
  // From the first frame shown to the last.
  std::vector<std::chrono::steady_clock::time_point> at;
  velto::ui::FrameShownObserver() = [&](std::int64_t i) {
    at.push_back(std::chrono::steady_clock::now());
    shown.push_back({i, 0.0, {}, false});
  };
  RunsCommand(1206);
  ASSERT_GE(at.size(), 2u);
  const double seconds = std::chrono::duration<double>(at.back() - at.front()).count();
  const double span = journal->GetTime(count - 1) - journal->GetTime(0);
  EXPECT_NEAR(seconds, 0.5 * span, 0.1 * 0.5 * span);
  std::printf("real-time playback of %.3f s at 0.5: %.3f s, %zu frames shown\n", span, seconds, shown.size());
  ASSERT_GE(shown.size(), 5u);
  EXPECT_EQ(shown.front().frame, 0);
  EXPECT_EQ(shown.back().frame, count - 1);
  for (std::size_t k = 1; k < shown.size(); ++k) EXPECT_GT(shown[k].frame, shown[k - 1].frame);
  checkDrawn("in real time");
  RunsCommand(1322);

  velto::ui::FrameShownObserver() = nullptr;
  velto::ui::BenchWindow::DrawObserver() = nullptr;
  if (m->IsJournalView()) m->LeaveJournalView();
  if (m->GetProject()->IsFixed()) m->EndResearch(false);
  m->Close(false);
  DestroyProjectManager(m);
}

}  // namespace
