// Runs as a person watches them on a display: a live run paced by the real-time display against the wall
// clock, and the playback of the run's journal in the project's 3-D view (every shown frame drawn where the
// journal has the bodies). Needs a display (the suite's entry under a window manager gives one; the 3-D
// view also an OpenGL context); skipped elsewhere.
#include "elements/bodies/SolidPrimitives.h"
#include "files/JournalSerialize.h"
#include "files/ProjectManager.h"
#include "kernel/Run.h"
#include "kernel/RunThread.h"
#include "kit/ProjectBar.h"
#include "kit/StatusLine.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "elements/bodies/SolidPrimitives.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "shell/FrameCommands.h"
#include "tests/frame/FrameMenuClicks.h"
#include "desk/Broadcasts.h"
#include "desk/WindowShell.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "platform/Resources.h"
#include "platform/WinFileDialog.h"
#include "platform/WinToolbar.h"
#include "platform/WinTrackbar.h"
#include "ui/BenchWindow.h"
#include "ui/JournalViewer.h"
#include "ui/PlaybackRun.h"
#include "ui/RealTimeDisplay.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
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

// Chooses the command's item with a click on the frame's menus.
void RunsCommand(UINT id) {
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(id), velto::test::MenuChoice::kChosen) << "the item of command " << id;
}

// Clicks the project bar's button of a command the menus have no item for (playback, the trace's steps).
void RunsBarButton(UINT id) {
  EXPECT_TRUE(velto::test::ClickToolbarButton(ProjectBar::GetToolbar(), id)) << "button " << id << " is there and enabled";
}

// The real-time display opened, or closed, with a click on its item of the frame's menus.
void RunsRealTimeDisplayItem() {
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1322), velto::test::MenuChoice::kChosen)
      << "the real-time display's menu item is there and enabled";
}

double RunsSecondsOf(int id) {
  const auto start = std::chrono::steady_clock::now();
  RunsCommand(id);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor time the program has used so far (all its threads), in seconds.
double RunsProcessorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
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

  RunsRealTimeDisplayItem();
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
  // The pace is never ahead of the wall clock; a machine busy with other work can take the processor away
  // from the run near its end, when no later step is left to make up for it, so a run that ended late is
  // made once more (up to three times) before its lateness counts.
  double paced = 0.0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const double from = velto::kernel_link::GetModelTime();
    const double cpuFrom = RunsProcessorSeconds();
    const double whole = RunsSecondsOf(1204);
    const double span = std::chrono::duration<double>(ended - began).count();
    // Waiting for the wall clock costs the processor next to nothing (no busy loop).
    EXPECT_LT(RunsProcessorSeconds() - cpuFrom, 0.5 * span) << "attempt " << attempt;
    EXPECT_LE(span, whole);
    EXPECT_NEAR(velto::kernel_link::GetModelTime() - from, 10.0, 1e-9);
    EXPECT_GE(span, 10.0 - 0.2) << "attempt " << attempt;
    paced = attempt == 0 ? span : std::min(paced, span);
    if (paced <= 10.0 + 0.2) break;
    std::printf("paced %.3f s on a busy machine: run again\n", span);
  }
  hooks.beginRun = begin;
  hooks.paceOutputStep = pace;
  EXPECT_NEAR(paced, 10.0, 0.2);
  EXPECT_DOUBLE_EQ(velto::ui::TimeMachine::GetScale(), 1.0);

  // The display closed: the same run goes as fast as it can, its output steps waiting for nothing (the
  // time spent in them, not the run's own span, which a busy machine stretches at will).
  RunsRealTimeDisplayItem();
  EXPECT_EQ(velto::ui::TimeMachine::Instance(), nullptr);
  const double before = velto::kernel_link::GetModelTime();
  double waited = 0.0;
  hooks.paceOutputStep = [&] {
    const auto from = std::chrono::steady_clock::now();
    if (pace) pace();
    waited += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  };
  const double free = RunsSecondsOf(1204);
  hooks.paceOutputStep = pace;
  EXPECT_NEAR(velto::kernel_link::GetModelTime() - before, 10.0, 1e-9);
  EXPECT_LT(waited, 1.0);
  std::printf("paced %.3f s, free %.3f s (%.3f s in its output steps)\n", paced, free, waited);

  if (m->GetProject()->IsFixed()) m->EndResearch(false);
  m->Close(false);
  DestroyProjectManager(m);
}

// The pendulum of 4 s with an output step of 0.02 s opened in the program on a display, its 3-D view
// drawn, and run live once: `live` holds where the view drew the bob at each output step's time.
class RunsOnScreenPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RunsOnDisplay()) GTEST_SKIP() << "no display";
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
    boxes = std::make_unique<velto::test::BoxRecorder>(IDOK);
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    const fs::path file = dir / "pendulum.vlr";
    velto::test::WriteFile(file, RunsPendulum("4", "0.02"));
    m = CreateProjectManager();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
    HWND frame = kvShell->GetFrame();
    ShowWindow(frame, SW_SHOWNORMAL);
    velto::test::PumpMessages();
    velto::frame::ShowProjectWindows(frame, false);
    bench = velto::ui::BenchWindow::Find(m);
    ASSERT_NE(bench, nullptr);
    // The checks read where the view put the bodies, not its pixels: a small view draws its pictures in
    // a fraction of the time.
    MoveWindow(bench->GetWindow(), 0, 0, 320, 240, TRUE);
    auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
    ASSERT_NE(surface, nullptr);
    if (!RunsPumpUntil([&] { return surface->IsReady(); }, 3000)) GTEST_SKIP() << "no OpenGL context on the window";
    ASSERT_TRUE(RunsPumpUntil([&] { return bench->HasPicture(); }, 8000));

    // The live run draws every output step here (a view otherwise draws at most 60 pictures a second).
    velto::ui::BenchWindow::LiveDrawInterval() = std::chrono::milliseconds(0);
    velto::ui::BenchWindow::DrawObserver() = [this](velto::ui::BenchWindow& b) {
      vector3 c;
      if (&b == bench && RunsDrawnBob(b, c)) live[velto::kernel_link::GetModelTime()] = c;
    };
    RunsCommand(1201);
    ASSERT_TRUE(m->GetProject()->IsFixed());
    RunsCommand(1204);
    ASSERT_GE(live.size(), 195u);
    velto::ui::BenchWindow::DrawObserver() = nullptr;
  }

  void TearDown() override {
    velto::ui::BenchWindow::LiveDrawInterval() = std::chrono::milliseconds(16);
    velto::ui::FrameShownObserver() = nullptr;
    velto::ui::BenchWindow::DrawObserver() = nullptr;
    for (manager* each : {other, m}) {
      if (!each) continue;
      if (each->IsJournalView()) each->LeaveJournalView();
      if (each->GetProject() && each->GetProject()->IsFixed()) each->EndResearch(false);
      each->Close(false);
      DestroyProjectManager(each);
    }
    program.reset();
    boxes.reset();
  }

  // Every frame shown from now on, with where the view drew the bob after it and at which model time.
  struct Shown {
    std::int64_t frame;
    double time;
    vector3 bob;
    bool drawn;
  };
  void WatchShownFrames() {
    shown.clear();
    velto::ui::FrameShownObserver() = [this](std::int64_t i) { shown.push_back({i, 0.0, {}, false}); };
    velto::ui::BenchWindow::DrawObserver() = [this](velto::ui::BenchWindow& b) {
      vector3 c;
      if (&b == bench && !shown.empty() && RunsDrawnBob(b, c)) {
        shown.back().time = velto::kernel_link::GetModelTime();
        shown.back().bob = c;
        shown.back().drawn = true;
      }
    };
  }
  // Every frame shown was drawn with the bob where the live run drew it at the frame's time, and at the
  // journal's time of that frame.
  void CheckDrawn(JournalSerialize& journal, const char* what) {
    for (const Shown& s : shown) {
      ASSERT_TRUE(s.drawn) << what << " frame " << s.frame;
      EXPECT_EQ(s.time, journal.GetTime(s.frame)) << what;
      auto at = live.find(s.time);
      ASSERT_NE(at, live.end()) << what << " time " << s.time;
      EXPECT_NEAR(s.bob.x, at->second.x, 1e-12) << what << " frame " << s.frame;
      EXPECT_NEAR(s.bob.z, at->second.z, 1e-12) << what << " frame " << s.frame;
    }
  }
  std::vector<std::int64_t> ShownFrames() const {
    std::vector<std::int64_t> out;
    for (const Shown& s : shown) out.push_back(s.frame);
    return out;
  }

  std::unique_ptr<velto::test::BoxRecorder> boxes;
  std::unique_ptr<velto::test::RunningProgram> program;
  velto::test::TempDir dir;
  manager* m = nullptr;
  manager* other = nullptr;  // a second project the test opened
  velto::ui::BenchWindow* bench = nullptr;
  std::map<double, vector3> live;
  std::vector<Shown> shown;
};

TEST_F(RunsOnScreenPlayback, PlaybackDrawsEveryShownFrameWhereTheJournalHasTheBodies) {
  RunsCommand(1213);  // the journal
  ASSERT_TRUE(m->IsJournalView());
  JournalSerialize* journal = m->GetJournal();
  ASSERT_NE(journal, nullptr);
  const std::int64_t count = journal->GetFrameCount();
  ASSERT_GE(count, 195);

  WatchShownFrames();
  auto checkDrawn = [&](const char* what) { CheckDrawn(*journal, what); };
  auto expectedFrames = [&](std::int64_t from, int n) {
    std::vector<std::int64_t> out;
    for (std::int64_t i = from; i < count; i += n) out.push_back(i);
    if (out.back() != count - 1) out.push_back(count - 1);
    return out;
  };
  auto shownFrames = [&] { return ShownFrames(); };

  // Every third frame from the start (the view was on the last frame: playing starts over), the last one
  // always.
  SetWindowText(ProjectBar::GetControl(103), "3");
  ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, count - 1));
  shown.clear();
  RunsBarButton(1206);
  EXPECT_EQ(shownFrames(), expectedFrames(0, 3));
  checkDrawn("from the start");
  EXPECT_EQ(journal->GetCurrentFrame(), count - 1) << "the journal stays on the last frame shown";

  // From a chosen frame: playing goes on from there.
  ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 50));
  shown.clear();
  SetWindowText(ProjectBar::GetControl(103), "7");
  RunsBarButton(1206);
  EXPECT_EQ(shownFrames(), expectedFrames(50, 7));
  checkDrawn("from frame 50");

  // At real-time pace with scale 0.5 the 4 s of the journal take 2 s; frames come in order of time,
  // the first and the last among them.
  RunsRealTimeDisplayItem();
  ASSERT_NE(velto::ui::TimeMachine::Instance(), nullptr);
  RunsSetScale("0.5");
  // From the first frame shown to the last. The pace is never ahead of the wall clock; a machine busy with
  // other work can hold the program back by more than the schedule makes up, so a late playback is played
  // once more (up to three times) before its lateness counts.
  std::vector<std::chrono::steady_clock::time_point> at;
  velto::ui::FrameShownObserver() = [&](std::int64_t i) {
    at.push_back(std::chrono::steady_clock::now());
    shown.push_back({i, 0.0, {}, false});
  };
  const double span = journal->GetTime(count - 1) - journal->GetTime(0);
  double seconds = 0.0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 0));
    shown.clear();
    at.clear();
    RunsBarButton(1206);
    ASSERT_GE(at.size(), 2u);
    seconds = std::chrono::duration<double>(at.back() - at.front()).count();
    EXPECT_GE(seconds, 0.9 * 0.5 * span) << "attempt " << attempt;
    if (seconds <= 1.1 * 0.5 * span) break;
    std::printf("played %.3f s on a busy machine: again\n", seconds);
  }
  EXPECT_NEAR(seconds, 0.5 * span, 0.1 * 0.5 * span);
  std::printf("real-time playback of %.3f s at 0.5: %.3f s, %zu frames shown\n", span, seconds, shown.size());
  ASSERT_GE(shown.size(), 5u);
  EXPECT_EQ(shown.front().frame, 0);
  EXPECT_EQ(shown.back().frame, count - 1);
  for (std::size_t k = 1; k < shown.size(); ++k) EXPECT_GT(shown[k].frame, shown[k - 1].frame);
  checkDrawn("in real time");
  RunsRealTimeDisplayItem();
}

// The live run drew no torn or stale frame: every picture drawn during the run (after the start's picture
// at time 0) shows the model at one of the journal's frames, and the bob where that frame has it (the bob's coordinates computed from the
// frame's recorded state by the project's sensors x and z, not taken from the picture).
TEST_F(RunsOnScreenPlayback, EachFrameDrawnLiveShowsTheBobWhereTheJournalHasIt) {
  RunsCommand(1213);
  ASSERT_TRUE(m->IsJournalView());
  JournalSerialize* journal = m->GetJournal();
  ASSERT_NE(journal, nullptr);
  std::map<double, std::int64_t> frames;
  for (std::int64_t i = 0; i < journal->GetFrameCount(); ++i) frames[journal->GetTime(i)] = i;
  mvkPassport* root = m->GetProject()->GetRoot();
  auto* x = dynamic_cast<mvkBaseVariable*>(root->FindChild("x"));
  auto* z = dynamic_cast<mvkBaseVariable*>(root->FindChild("z"));
  ASSERT_TRUE(x && z);
  int compared = 0;
  double worst = 0.0;
  for (const auto& [time, bob] : live) {
    if (time == 0.0) continue;  // the picture of research's start, before the run
    const auto frame = frames.find(time);
    ASSERT_NE(frame, frames.end()) << "drawn at " << time << ", a moment the journal has no frame of";
    ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, frame->second));
    double xv = 0.0, zv = 0.0;
    ASSERT_TRUE(x->CalcValueDirect(&xv) && z->CalcValueDirect(&zv));
    EXPECT_NEAR(bob.x, xv, 1e-9) << "frame " << frame->second;
    EXPECT_NEAR(bob.z, zv, 1e-9) << "frame " << frame->second;
    worst = std::max({worst, std::abs(bob.x - xv), std::abs(bob.z - zv)});
    ++compared;
  }
  EXPECT_GE(compared, 195);
  std::printf("%d frames drawn live, largest difference from the journal %.3g m\n", compared, worst);
}

std::vector<long> g_runsStepsAnnounced;
LRESULT RunsStepRecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == velto::broadcast::kStepDone) g_runsStepsAnnounced.push_back(static_cast<long>(wParam));
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The bar's step field follows a run at the display's pace, not step by step: when the run ends it shows
// the last step the run announced.
TEST_F(RunsOnScreenPlayback, WhenARunEndsTheBarsStepFieldShowsItsLastStep) {
  WNDCLASS wc{};
  wc.lpfnWndProc = RunsStepRecorderProc;
  wc.lpszClassName = "RunsStepRecorder";
  RegisterClass(&wc);
  HWND recorder = CreateWindowEx(0, "RunsStepRecorder", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(recorder, nullptr);
  kvShell->AddOwnWindow(recorder, kvstring("stepRecorder"));
  g_runsStepsAnnounced.clear();
  RunsCommand(1204);
  DestroyWindow(recorder);
  ASSERT_GE(g_runsStepsAnnounced.size(), 195u) << "a step announced for each output step";
  const kvstring last(static_cast<int>(g_runsStepsAnnounced.back()));
  const auto field = [] {
    char text[32] = {};
    GetWindowText(ProjectBar::GetControl(102), text, sizeof text);
    return kvstring(text);
  };
  EXPECT_TRUE(RunsPumpUntil([&] { return field() == last; }, 5000)) << field().c_str() << " shown, " << last.c_str() << " announced last";
}

}  // namespace

namespace {

HWND RunsViewer() { return velto::ui::JournalViewer::GetWindow(); }

kvstring RunsViewerText(int id) {
  char text[256] = {};
  GetDlgItemText(RunsViewer(), id, text, sizeof text);
  return kvstring(text);
}

// The user picks entry `item` of the viewer's frame list. The list is the journal's frames: the keys would
// show every frame between, and the open list takes a click only after the double-click time, so the choice
// is given to the viewer as the list gives it.
void RunsPickListed(int item) {
  HWND combo = GetDlgItem(RunsViewer(), 101);
  SendMessage(combo, 0x014E /* CB_SETCURSEL */, static_cast<WPARAM>(item), 0);
  SendMessage(RunsViewer(), WM_COMMAND, MAKEWPARAM(101, 1 /* CBN_SELCHANGE */), reinterpret_cast<LPARAM>(combo));
  velto::test::PumpMessages();
}

void RunsPress(int id) {
  velto::test::PressControl(RunsViewer(), id);
}

std::vector<std::string> RunsListed() {
  HWND combo = GetDlgItem(RunsViewer(), 101);
  std::vector<std::string> out;
  const int n = static_cast<int>(SendMessage(combo, 0x0146 /* CB_GETCOUNT */, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[256] = {};
    SendMessage(combo, 0x0148 /* CB_GETLBTEXT */, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.emplace_back(text);
  }
  return out;
}

// The records of the journal's frames as its file holds them.
std::vector<std::string> RunsFrameRecords(JournalSerialize& journal) {
  const std::string bytes = velto::test::ReadFile(fs::path(journal.GetName().ToUtf8()));
  std::vector<std::string> out;
  for (std::int64_t i = 0; i < journal.GetFrameCount(); ++i) {
    const auto from = static_cast<std::size_t>(journal.GetFrameStart(i).Get());
    const auto to = static_cast<std::size_t>(journal.GetFrameEnd(i).Get());
    out.push_back(bytes.substr(from, to - from));
  }
  return out;
}

// Watches for the thinning's progress dialog: notes that it was shown and, when asked, holds the thinning
// before its first frame the moment the dialog shows and presses its Cancel right after.
class ThinningProgressWatch : public QObject {
 public:
  explicit ThinningProgressWatch(bool cancel) : cancel_(cancel) { qApp->installEventFilter(this); }
  ~ThinningProgressWatch() override { qApp->removeEventFilter(this); }
  int shown = 0;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* dialog = qobject_cast<QWidget*>(o);
    if (e->type() != QEvent::Show || !dialog || dialog->objectName() != QStringLiteral("DELPOINTS_PROGRESS")) return false;
    ++shown;
    if (!cancel_) return false;
    if (mvkRunThread* run = GetCurrentRunThread()) run->Suspend();
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == "Cancel") QTimer::singleShot(0, b, [b] { velto::test::ClickButton(b); });
    return false;
  }

 private:
  bool cancel_;
};

}  // namespace

// The journal viewer as a person uses it: it lists every frame with its time, steps through the frames
// by the list and the up-down with the view following, marks an interval that playback then plays, thins
// the journal in its dialog and deletes a frame and an interval; the journal saved with the project then
// holds exactly the frames kept, each record as it was recorded.
TEST_F(RunsOnScreenPlayback, TheJournalViewerStepsMarksThinsAndCutsTheJournal) {
  RunsCommand(1213);
  ASSERT_TRUE(m->IsJournalView());
  JournalSerialize* journal = m->GetJournal();
  ASSERT_NE(journal, nullptr);
  const std::int64_t count = journal->GetFrameCount();
  ASSERT_GE(count, 201);  // at least every output step of 4 s every 0.02 s, the start included
  const std::vector<std::string> recorded = RunsFrameRecords(*journal);
  std::vector<double> recordedTimes;
  for (std::int64_t i = 0; i < count; ++i) recordedTimes.push_back(journal->GetTime(i));

  // The frame command opens the viewer and presses the bar's button.
  RunsCommand(1115);
  ASSERT_NE(RunsViewer(), nullptr);
  EXPECT_TRUE(IsWindowVisible(RunsViewer()));
  EXPECT_TRUE(SendMessage(ProjectBar::GetToolbar(), TB_ISBUTTONCHECKED, 1115, 0));
  // One entry per frame: its number, ")" and its time with the time unit.
  std::vector<std::string> listed = RunsListed();
  ASSERT_EQ(listed.size(), static_cast<std::size_t>(count));
  for (std::int64_t i : {std::int64_t{0}, std::int64_t{1}, std::int64_t{137}, count - 1}) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d)%15.7e [ s ]", static_cast<int>(i + 1), journal->GetTime(i));
    EXPECT_EQ(listed[static_cast<std::size_t>(i)], expected);
  }
  EXPECT_TRUE(velto::ui::JournalViewer::HasDistinctTimes());

  // Stepping: a frame picked in the list, then the up-down forward and back; each frame drawn where the
  // live run had the bob, the counter and the slider on it.
  WatchShownFrames();
  RunsPickListed(10);
  HWND updown = GetDlgItem(RunsViewer(), 104);
  for (int delta : {1, 1, 1, -1}) {
    velto::test::ClickUpDown(updown, delta);
    velto::test::PumpMessages();
  }
  EXPECT_EQ(ShownFrames(), (std::vector<std::int64_t>{10, 11, 12, 13, 12}));
  CheckDrawn(*journal, "stepping");
  EXPECT_EQ(RunsViewerText(105), kvstring("13/") + kvstring(static_cast<int>(count)));
  EXPECT_EQ(SendMessage(GetDlgItem(RunsViewer(), 302), TBM_GETPOS, 0, 0), 12);

  // The interval 12 … 40 marked by its buttons: the list holds its frames only, and playing covers it.
  RunsPress(543);
  RunsPickListed(40);
  RunsPress(544);
  listed = RunsListed();
  ASSERT_EQ(listed.size(), 29u);
  EXPECT_EQ(listed.front().substr(0, 3), "13)");
  EXPECT_EQ(listed.back().substr(0, 3), "41)");
  EXPECT_EQ(velto::ui::JournalViewer::GetPlayStart(), 12);
  EXPECT_EQ(velto::ui::JournalViewer::GetPlayEnd(), 40);
  SetWindowText(ProjectBar::GetControl(103), "1");
  WatchShownFrames();
  RunsBarButton(1206);
  std::vector<std::int64_t> interval;
  for (std::int64_t i = 12; i <= 40; ++i) interval.push_back(i);
  EXPECT_EQ(ShownFrames(), interval);
  CheckDrawn(*journal, "interval playback");

  // Thinning runs under a progress dialog whose Cancel leaves the journal as it was: every frame, the
  // list and the interval stay, no part-written file is left beside the journal, and the frame takes
  // commands again.
  auto answerThinning = [](QTimer& timer, const char* n, std::string* offered) {
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, [&timer, n, offered] {
      QWidget* dialog = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "Thin the journal") dialog = w;
      if (!dialog) return;
      auto* field = dialog->findChild<QLineEdit*>();
      ASSERT_NE(field, nullptr);
      if (offered) *offered = field->text().toStdString();
      field->setText(n);
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "Yes") velto::test::ClickButton(b);
      timer.stop();
    });
    timer.start();
  };
  {
    const std::vector<std::string> before = RunsFrameRecords(*journal);
    ThinningProgressWatch cancelling(true);
    QTimer answer;
    answerThinning(answer, "4", nullptr);
    RunsPress(108);
    EXPECT_EQ(cancelling.shown, 1);
    EXPECT_EQ(journal->GetFrameCount(), count);
    EXPECT_EQ(RunsFrameRecords(*journal), before);
    EXPECT_EQ(RunsListed().size(), 29u);
    EXPECT_FALSE(std::filesystem::exists(journal->GetName().ToUtf8() + ".part"));
    EXPECT_TRUE(IsWindowEnabled(kvShell->GetFrame()));
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(w->isVisible() && w->objectName() == QStringLiteral("DELPOINTS_PROGRESS"));
  }

  // Thinning: the dialog offers the bar's output interval; with 4 typed the journal keeps its first and
  // its last frame and one frame for every fourth one between (that one or one before it, by time). The
  // interval goes with it.
  SetWindowText(ProjectBar::GetControl(103), "3");
  std::string offered;
  QTimer answer;
  answerThinning(answer, "4", &offered);
  ThinningProgressWatch progress(false);
  RunsPress(108);
  EXPECT_EQ(offered, "3");
  EXPECT_EQ(progress.shown, 1) << "the thinning shows its progress";
  EXPECT_TRUE(IsWindowEnabled(kvShell->GetFrame()));
  // The frames kept, found among the recorded ones by their times.
  std::map<double, std::int64_t> recordedAt;
  for (std::int64_t i = 0; i < count; ++i) recordedAt[recordedTimes[static_cast<std::size_t>(i)]] = i;
  ASSERT_EQ(recordedAt.size(), static_cast<std::size_t>(count)) << "the recorded frames lie at distinct times";
  std::vector<std::int64_t> kept;
  for (std::int64_t k = 0; k < journal->GetFrameCount(); ++k) {
    auto at = recordedAt.find(journal->GetTime(k));
    ASSERT_NE(at, recordedAt.end()) << "kept frame " << k;
    kept.push_back(at->second);
  }
  ASSERT_EQ(kept.size(), static_cast<std::size_t>(1 + (count - 2) / 4 + 1));
  EXPECT_EQ(kept.front(), 0);
  EXPECT_EQ(kept.back(), count - 1);
  for (std::size_t j = 1; j + 1 < kept.size(); ++j) {
    EXPECT_GT(kept[j], kept[j - 1]);
    EXPECT_LE(kept[j], static_cast<std::int64_t>(4 * j));
  }
  EXPECT_EQ(RunsListed().size(), kept.size());
  EXPECT_EQ(velto::ui::JournalViewer::GetPlayEnd(), static_cast<std::int64_t>(kept.size()) - 1);

  // Deleting the current frame 7 leaves the viewer on frame 6; deleting the interval 10 … 12 on frame 9.
  boxes->boxes.clear();
  WatchShownFrames();
  RunsPickListed(7);
  RunsPress(106);
  ASSERT_EQ(boxes->boxes.size(), 1u) << "the deletion is confirmed first";
  kept.erase(kept.begin() + 7);
  ASSERT_EQ(journal->GetFrameCount(), static_cast<std::int64_t>(kept.size()));
  EXPECT_EQ(journal->GetCurrentFrame(), 6);
  EXPECT_EQ(ShownFrames().back(), 6);
  RunsPickListed(10);
  RunsPress(543);
  RunsPickListed(12);
  RunsPress(544);
  EXPECT_EQ(RunsListed().size(), 3u);
  WatchShownFrames();
  RunsPress(107);
  kept.erase(kept.begin() + 10, kept.begin() + 13);
  ASSERT_EQ(journal->GetFrameCount(), static_cast<std::int64_t>(kept.size()));
  EXPECT_EQ(journal->GetCurrentFrame(), 9);
  EXPECT_EQ(ShownFrames(), (std::vector<std::int64_t>{9}));
  CheckDrawn(*journal, "after deleting");
  EXPECT_EQ(RunsListed().size(), kept.size()) << "the interval went with its frames";
  EXPECT_EQ(RunsViewerText(105), kvstring("10/") + kvstring(static_cast<int>(kept.size())));
  // Without a marked interval there is nothing to delete.
  boxes->boxes.clear();
  RunsPress(107);
  ASSERT_EQ(boxes->boxes.size(), 1u);
  EXPECT_NE(std::string(boxes->boxes[0].text.c_str()).find("No interval"), std::string::npos);

  // Closed and opened again, the viewer comes back where it was.
  RECT before{};
  // Read once the frame is where the menu clicks put it and the window system has settled.
  velto::test::PlaceFrameForClicks();
  velto::test::SettleAsTheLoop();
  GetWindowRect(RunsViewer(), &before);
  RunsCommand(1115);
  EXPECT_EQ(RunsViewer(), nullptr);
  EXPECT_FALSE(SendMessage(ProjectBar::GetToolbar(), TB_ISBUTTONCHECKED, 1115, 0));
  RunsCommand(1115);
  ASSERT_NE(RunsViewer(), nullptr);
  RECT after{};
  GetWindowRect(RunsViewer(), &after);
  // Within the window manager's border: a window placed before it is decorated may take its border
  // outside the rectangle it was given (the place is kept from a decorated window and given back to one
  // that is not yet).
  constexpr int kBorder = 4;
  EXPECT_NEAR(after.left, before.left, kBorder);
  EXPECT_NEAR(after.top, before.top, kBorder);
  EXPECT_NEAR(after.right - after.left, before.right - before.left, 2 * kBorder);

  // Saved with its results and opened again by the program: exactly the kept frames, record for record.
  const fs::path saved = dir / "cut.vpp";
  platform::SetFileDialogHook([&](const platform::FileDialogRequest&) {
    platform::FileDialogAnswer a;
    a.chosen = true;
    a.name = saved.string();
    return a;
  });
  RunsCommand(1107);
  platform::SetFileDialogHook(nullptr);
  other = GetCurrentManager();
  ASSERT_NE(other, m);
  ASSERT_NE(other, nullptr);
  if (!other->IsJournalView()) RunsCommand(1213);
  JournalSerialize* reread = other->GetJournal();
  ASSERT_NE(reread, nullptr);
  const std::vector<std::string> records = RunsFrameRecords(*reread);
  ASSERT_EQ(records.size(), kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k)
    EXPECT_TRUE(records[k] == recorded[static_cast<std::size_t>(kept[k])]) << "frame " << k << " (recorded " << kept[k] << ")";
}

// The pace of a live run from one output step's wall and model seconds: ahead of real time it waits the
// difference and the working share is the computing part of the step; behind, it shows the lag.
TEST(RealTimePace, GaugesAndWaitFollowTheStepsTimes) {
  struct Case {
    double real, model, wait;
    int lag, work;
  };
  for (const Case& c : {Case{0.25, 1.0, 0.75, 0, 25}, Case{0.5, 0.5, 0.0, 0, 100}, Case{1.0, 0.25, 0.0, 75, 100},
                        Case{0.0, 0.5, 0.5, 0, 0}, Case{0.125, 0.0, 0.0, 0, 100}}) {
    const velto::ui::PaceStep step = velto::ui::ComputePace(c.real, c.model);
    EXPECT_DOUBLE_EQ(step.wait, c.wait) << c.real << " s real, " << c.model << " s model";
    EXPECT_EQ(step.lag, c.lag) << c.real << " s real, " << c.model << " s model";
    EXPECT_EQ(step.work, c.work) << c.real << " s real, " << c.model << " s model";
  }
}

// With the real-time display open a journal that cannot be paced is refused with its reason and nothing
// is played: fewer than five frames, frames that take longer to draw than the span allows (a clock that
// runs ten seconds per reading). Closed, the same four frames play step by step.
TEST_F(RunsOnScreenPlayback, RealTimePlaybackRefusesJournalsItCannotPace) {
  RunsCommand(1213);
  ASSERT_TRUE(m->IsJournalView());
  JournalSerialize* journal = m->GetJournal();
  ASSERT_NE(journal, nullptr);
  ASSERT_GE(journal->GetFrameCount(), 201);
  SetWindowText(ProjectBar::GetControl(103), "1");
  auto refusedWith = [&](int number) {
    std::string expected;
    EXPECT_TRUE(platform::FindResourceText(platform::ResourceSet::Messages, 5300u + static_cast<UINT>(number),
                                           expected, "en"));
    // The box shows the text without its "W5334: " mark.
    const std::string reason = expected.substr(expected.find(": ") + 2);
    for (const auto& box : boxes->boxes)
      if (std::string(box.text.c_str()).find(reason) != std::string::npos) return true;
    return false;
  };
  RunsRealTimeDisplayItem();
  ASSERT_NE(velto::ui::TimeMachine::Instance(), nullptr);

  // Four frames marked: too few for real time.
  velto::ui::SetPlayInterval({0, 3});
  boxes->boxes.clear();
  WatchShownFrames();
  RunsBarButton(1206);
  EXPECT_TRUE(refusedWith(34));
  EXPECT_TRUE(ShownFrames().empty());

  // The whole journal with frames that cost ten seconds each to draw: measured twice, then refused, and
  // the journal back on its first frame.
  velto::ui::SetPlayInterval({});
  ASSERT_TRUE(velto::ui::GoToFirstFrame(*journal));
  double fake = 0.0;
  velto::ui::SetRealTimeClock([&fake] { return fake += 10.0; });
  boxes->boxes.clear();
  WatchShownFrames();
  RunsBarButton(1206);
  velto::ui::SetRealTimeClock(nullptr);
  EXPECT_TRUE(refusedWith(35));
  EXPECT_EQ(ShownFrames(), (std::vector<std::int64_t>{0, 0, 0})) << "shown, measured again, back to the first";
  EXPECT_EQ(journal->GetCurrentFrame(), 0);

  // Display closed: the four frames play at the bar's interval of one.
  RunsRealTimeDisplayItem();
  ASSERT_EQ(velto::ui::TimeMachine::Instance(), nullptr);
  velto::ui::SetPlayInterval({0, 3});
  boxes->boxes.clear();
  WatchShownFrames();
  RunsBarButton(1206);
  EXPECT_TRUE(boxes->boxes.empty());
  EXPECT_EQ(ShownFrames(), (std::vector<std::int64_t>{0, 1, 2, 3}));
  CheckDrawn(*journal, "stepping four frames");
  // The interval was marked here as the journal viewer would: it goes as the viewer's does.
  velto::ui::SetPlayInterval({});
}

// The status line's time follows the frames played: when a frame is about to be shown it holds the time of
// the frame shown before it, and after the playback, in the idle status line, that of the last one.
TEST_F(RunsOnScreenPlayback, TheStatusLineShowsTheTimeOfEachFramePlayed) {
  RunsCommand(1213);
  ASSERT_TRUE(m->IsJournalView());
  JournalSerialize* journal = m->GetJournal();
  ASSERT_NE(journal, nullptr);
  const std::int64_t count = journal->GetFrameCount();
  StatusLine* status = GetStatusLineObject();
  ASSERT_NE(status, nullptr);
  SetWindowText(ProjectBar::GetControl(103), "400");
  ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, count - 1));
  std::vector<std::int64_t> frames;
  std::vector<std::string> read;
  velto::ui::FrameShownObserver() = [&](std::int64_t i) {
    frames.push_back(i);
    read.push_back(status->GetTimeText().ToUtf8());
  };
  RunsBarButton(1206);
  velto::ui::FrameShownObserver() = nullptr;
  ASSERT_EQ(frames, (std::vector<std::int64_t>{0, 400, 800, 1200, count - 1}));
  for (std::size_t k = 1; k < frames.size(); ++k)
    EXPECT_EQ(read[k], FormatStatusTime(journal->GetTime(frames[k - 1])).ToUtf8()) << "frame " << frames[k];
  EXPECT_EQ(status->GetTimeText().ToUtf8(), FormatStatusTime(journal->GetTime(count - 1)).ToUtf8());
  const std::string part = status->GetPartText(1).ToUtf8();
  EXPECT_NE(part.find("4.0000"), std::string::npos) << part;
}
