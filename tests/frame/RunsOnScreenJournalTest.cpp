// Runs and journals on a display, the cases a person meets at the edges: a live run paced against the
// pace's own clock (no wall clock, so a busy machine cannot move the figures), playbacks refused for a
// journal without frames or with all its frames at one moment, a position trace refused its pacing, and
// the journal viewer's slider paging, its refusals, a frame list stopped while it is filled and the
// viewer's place kept across a restart of the program. Needs a display (the suite's entry under a window
// manager gives one); skipped elsewhere.
#include "desk/RegistryValues.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "experiments/PositionTrace.h"
#include "files/JournalSerialize.h"
#include "files/ProjectManager.h"
#include "kernel/KernelState.h"
#include "kernel/Run.h"
#include "kit/ProjectBar.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "shell/OutputWindow.h"
#include "platform/Resources.h"
#include "platform/WinFileDialog.h"
#include "platform/WinToolbar.h"
#include "platform/WinTrackbar.h"
#include "platform/internal/QtBridge.h"
#include "platform/internal/Settings.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/MouseInput.h"
#include "tests/support/TestSupport.h"
#include "ui/JournalViewer.h"
#include "ui/PlaybackRun.h"
#include "ui/RealTimeDisplay.h"

#include <QtCore/QTimer>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A pendulum in the x-y plane: a ball on a rod 1 m long hinged at the origin, released at x = 0.5 m. Its
// dynamics runs `seconds` with the output step `output`; its position trace moves the ball's x from 0.5 m
// to −0.5 m in 11 points `traceStep` apart in time.
std::string RjPendulum(const std::string& seconds, const std::string& output, const std::string& traceStep) {
  return "scalar length=1 [m];\n"
         "scalar angle0=30 [deg];\n"
         "vector down=vector( 0, -1, 0 );\n"
         "vector ex=vector( 1, 0, 0 );\n"
         "vector axis=vector( 0 [m], 0 [m], 1 [m] );\n"
         "gravity g=parallel( down, g = 9.80665 [m/s2] );\n"
         "body base=body(  );\n"
         "body bob=body(  );\n"
         "point pivot=point( 0 [m], 0 [m], 0 [m] );\n"
         "point centre=point( length*sin(angle0), -length*cos(angle0), 0 [m] );\n"
         "solid ball=sphere( centre, 0.1 [m], mass = 2 [kg] );\n"
         "body bob < ( centre, ball );\n"
         "set ground = base;\n"
         "joint hinge=rotational( base, bob, pivot, axis );\n"
         "sensor x=displacement( pivot, centre, ex );\n"
         "condition atX=sensorValue( x, 0.5 [m], work = off: );\n"
         "qqqqq across=( atX, -0.5 [m] );\n"
         "command sweep=posTrace( 11, list( across ), time1step = " + traceStep + " [s] );\n"
         "command swing=autoRKF5( " + seconds + " [s], 0.001 [s], 1e-8 [s], " + output + " [s], 1e-9, 1e-9 );\n"
         "set dynamics = swing;\n";
}

bool RjOnDisplay() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return qpa && std::string(qpa) == "xcb";
}

// The real-time display opened, or closed, with a click on its item of the frame's menus.
void RjRealTimeDisplayItem() {
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1322), velto::test::MenuChoice::kChosen)
      << "the real-time display's menu item is there and enabled";
}

// Chooses the command's item with a click on the frame's menus.
void RjCommand(UINT id) {
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(id), velto::test::MenuChoice::kChosen) << "the item of command " << id;
}

// Clicks the project bar's button of a command the menus have no item for (playback, the trace's steps).
void RjBarButton(UINT id) {
  EXPECT_TRUE(velto::test::ClickToolbarButton(ProjectBar::GetToolbar(), id)) << "button " << id << " is there and enabled";
}

std::string RjOutputText() {
  std::string text;
  OutputWindow* o = GetOutputWindow();
  for (int i = 0; o && o->GetListBox() && i < SendMessage(o->GetListBox(), LB_GETCOUNT, 0, 0); ++i) {
    char line[2048] = {};
    SendMessage(o->GetListBox(), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    text += kvstring(line).ToUtf8() + "\n";
  }
  return text;
}

HWND RjViewer() { return velto::ui::JournalViewer::GetWindow(); }

kvstring RjViewerText(int id) {
  char text[256] = {};
  GetDlgItemText(RjViewer(), id, text, sizeof text);
  return kvstring(text);
}

// A button of the viewer clicked where a person clicks it, the pointer brought there first.
void RjPress(int id) {
  HWND button = GetDlgItem(RjViewer(), id);
  ASSERT_TRUE(velto::test::ReachedByClick(velto::test::WidgetOfWindow(button))) << "button " << id;
  RECT r{};
  GetClientRect(button, &r);
  velto::test::ClickIn(button, POINT{r.right / 2, r.bottom / 2});
  velto::test::SettleAsTheLoop();
}

std::int64_t RjSliderPos() { return SendMessage(GetDlgItem(RjViewer(), 302), TBM_GETPOS, 0, 0); }

// The program on a display with the pendulum open in research; `boxes` records every message box.
class RunsOnScreenJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RjOnDisplay()) GTEST_SKIP() << "no display";
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
    boxes = std::make_unique<velto::test::BoxRecorder>(IDOK);
  }

  void TearDown() override {
    velto::ui::SetRealTimeClock(nullptr);
    velto::ui::FrameShownObserver() = nullptr;
    PosTrace::StepShownObserver() = nullptr;
    CloseProject();
    program.reset();
    boxes.reset();
  }

  // Starts the program (when it does not run) and opens the pendulum in research.
  void OpenPendulum(const std::string& seconds, const std::string& output, const std::string& traceStep = "0.1") {
    if (!program) program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    const fs::path file = dir / "pendulum.vlr";
    velto::test::WriteFile(file, RjPendulum(seconds, output, traceStep));
    m = CreateProjectManager();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
    ShowWindow(kvShell->GetFrame(), SW_SHOWNORMAL);
    MoveWindow(kvShell->GetFrame(), 0, 0, 1000, 800, TRUE);
    velto::test::PumpMessages();
    RjCommand(1201);
    ASSERT_TRUE(m->GetProject()->IsFixed());
  }

  // The live run, then its journal viewed.
  JournalSerialize* RunAndViewJournal() {
    RjCommand(1204);
    RjCommand(1213);
    EXPECT_TRUE(m->IsJournalView());
    return m->IsJournalView() ? m->GetJournal() : nullptr;
  }

  void CloseProject() {
    if (!m) return;
    if (m->IsJournalView()) m->LeaveJournalView();
    if (m->GetProject() && m->GetProject()->IsFixed()) m->EndResearch(false);
    m->Close(false);
    DestroyProjectManager(m);
    m = nullptr;
  }

  // The text of desk message group/number without its "W5313: " mark, with `args` in place of its "@1",
  // "@2", …, up to its first argument not given.
  static std::string MessageText(int group, int number, const std::vector<std::string>& args = {}) {
    std::string text;
    EXPECT_TRUE(platform::FindResourceText(platform::ResourceSet::Messages, static_cast<UINT>(group + number), text,
                                           "en"));
    std::string reason = text.substr(text.find(": ") + 2);
    for (std::size_t k = 0; k < 9; ++k) {
      const std::string mark = "@" + std::to_string(k + 1);
      const std::size_t at = reason.find(mark);
      if (at == std::string::npos) break;
      if (k < args.size()) {
        reason.replace(at, mark.size(), args[k]);
      } else {
        reason.erase(at);
        break;
      }
    }
    return reason;
  }
  // Whether a box showed that text.
  bool Shown(int group, int number, const std::vector<std::string>& args = {}) const {
    const std::string reason = MessageText(group, number, args);
    for (const auto& box : boxes->boxes)
      if (std::string(box.text.c_str()).find(reason) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<velto::test::BoxRecorder> boxes;
  std::unique_ptr<velto::test::RunningProgram> program;
  velto::test::TempDir dir;
  manager* m = nullptr;
};

// With the real-time display open a live run keeps to the display scale on the pace's clock: 10 s of
// model time take 10 s × scale of that clock (within 2 %), every output step at its due moment (the
// model itself costs nothing on this clock: it is faster than real time), so no lag builds up from step
// to step. With the display closed the run never waits: the clock is not even read.
TEST_F(RunsOnScreenJournal, ALiveRunKeepsToTheScaleOnThePacesClock) {
  OpenPendulum("10", "0.05");
  // A clock that moves 1 ms at every reading: waiting is reading it until it has gone far enough. The
  // pace reads it once at every step of the run, whose steps are longer than that at these scales, so
  // the model stays faster than real time.
  constexpr double kTick = 1e-3;
  std::atomic<std::int64_t> ticks{0};
  velto::ui::SetRealTimeClock([&ticks] { return kTick * static_cast<double>(++ticks); });
  auto& hooks = velto::kernel::GetRunHooks();
  const auto begin = hooks.beginRun, pace = hooks.paceOutputStep;
  // The run's own hooks back whichever way the test ends.
  struct Restore {
    velto::kernel::RunHooks& hooks;
    decltype(velto::kernel::RunHooks::beginRun) begin;
    decltype(velto::kernel::RunHooks::paceOutputStep) pace;
    ~Restore() {
      hooks.beginRun = begin;
      hooks.paceOutputStep = pace;
    }
  } restore{hooks, begin, pace};
  double began = 0.0, startModel = 0.0, worstLate = 0.0, ended = 0.0;
  int steps = 0;
  hooks.beginRun = [&] {
    if (begin) begin();
    began = kTick * static_cast<double>(ticks.load());
    startModel = velto::kernel_link::GetModelTime();
  };
  hooks.paceOutputStep = [&] {
    if (pace) pace();
    ended = kTick * static_cast<double>(ticks.load());
    const double due = (velto::kernel_link::GetModelTime() - startModel) * velto::ui::TimeMachine::GetScale();
    worstLate = std::max(worstLate, std::fabs((ended - began) - due));
    ++steps;
  };
  RjRealTimeDisplayItem();
  ASSERT_NE(velto::ui::TimeMachine::Instance(), nullptr);
  for (const char* scale : {"1", "0.5"}) {
    SetDlgItemText(velto::ui::TimeMachine::Instance()->GetWindow(), 100, scale);
    steps = 0;
    worstLate = 0.0;
    const double model = velto::kernel_link::GetModelTime();
    RjCommand(1204);
    ASSERT_NEAR(velto::kernel_link::GetModelTime() - model, 10.0, 1e-9) << scale;
    const double expected = 10.0 * std::atof(scale);
    EXPECT_DOUBLE_EQ(velto::ui::TimeMachine::GetScale(), std::atof(scale));
    EXPECT_GE(steps, 200) << scale;  // at least one at every output step
    EXPECT_NEAR(ended - began, expected, 0.02 * expected) << "scale " << scale;
    // Each step within a few readings of its due moment.
    EXPECT_LE(worstLate, 4 * kTick) << "scale " << scale;
    std::printf("scale %s: 10 s of model time took %.3f s on the pace's clock, worst step %.1f ms off\n", scale,
                ended - began, worstLate * 1e3);
  }

  RjRealTimeDisplayItem();
  ASSERT_EQ(velto::ui::TimeMachine::Instance(), nullptr);
  ticks = 0;
  RjCommand(1204);
  EXPECT_EQ(ticks.load(), 0) << "no pacing without the display";
}

// A journal without frames cannot be played (in steps or in real time), a journal whose frames all lie at
// one moment cannot be played in real time (it goes back to its first frame) but plays in steps, and a
// position trace whose steps take no time is not started while the real-time display paces.
TEST_F(RunsOnScreenJournal, PlaybacksAndTracesRefuseWhatTheyCannotShow) {
  OpenPendulum("1", "0.025", "0");
  std::vector<int> steps;
  PosTrace::StepShownObserver() = [&](int k) { steps.push_back(k); };
  std::vector<std::int64_t> shown;
  velto::ui::FrameShownObserver() = [&](std::int64_t i) { shown.push_back(i); };

  // The trace with the display open: refused before any step.
  RjRealTimeDisplayItem();
  ASSERT_NE(velto::ui::TimeMachine::Instance(), nullptr);
  RjBarButton(1211);
  EXPECT_TRUE(Shown(5300, 38));
  EXPECT_TRUE(steps.empty());
  RjRealTimeDisplayItem();
  ASSERT_EQ(velto::ui::TimeMachine::Instance(), nullptr);

  // Without it the trace runs its 11 steps, all at the moment it started.
  boxes->boxes.clear();
  RjBarButton(1211);
  EXPECT_EQ(steps.size(), 11u);
  EXPECT_TRUE(boxes->boxes.empty());
  RjCommand(1213);
  ASSERT_TRUE(m->IsJournalView());
  JournalSerialize* journal = m->GetJournal();
  ASSERT_NE(journal, nullptr);
  const std::int64_t count = journal->GetFrameCount();
  ASSERT_GE(count, 11);
  for (std::int64_t i = 1; i < count; ++i) ASSERT_EQ(journal->GetTime(i), journal->GetTime(0)) << i;

  // In real time: refused, back on the first frame, nothing else shown.
  ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 5));
  RjRealTimeDisplayItem();
  ASSERT_NE(velto::ui::TimeMachine::Instance(), nullptr);
  boxes->boxes.clear();
  shown.clear();
  RjBarButton(1206);
  EXPECT_TRUE(Shown(5300, 38));
  EXPECT_EQ(shown, (std::vector<std::int64_t>{0}));
  EXPECT_EQ(journal->GetCurrentFrame(), 0);
  // In steps: every frame.
  RjRealTimeDisplayItem();
  SetWindowText(ProjectBar::GetControl(103), "1");
  boxes->boxes.clear();
  shown.clear();
  RjBarButton(1206);
  EXPECT_TRUE(boxes->boxes.empty());
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) EXPECT_EQ(shown[static_cast<std::size_t>(i)], i);
  // With the repeat setting it starts over after the last frame until it is stopped.
  GetProgramProperties().autoRepeatJournal = true;
  shown.clear();
  velto::ui::FrameShownObserver() = [&](std::int64_t i) {
    shown.push_back(i);
    if (static_cast<std::int64_t>(shown.size()) == 2 * count + 3) RequestStop();
  };
  RjBarButton(1206);
  GetProgramProperties().autoRepeatJournal = false;
  velto::ui::FrameShownObserver() = [&](std::int64_t i) { shown.push_back(i); };
  ASSERT_EQ(static_cast<std::int64_t>(shown.size()), 2 * count + 3);
  for (std::size_t k = 0; k < shown.size(); ++k)
    EXPECT_EQ(shown[k], static_cast<std::int64_t>(k) % count) << "shown " << k;

  // Emptied, the journal plays nothing either way and says why.
  ASSERT_TRUE(journal->Truncate());
  ASSERT_EQ(journal->GetFrameCount(), 0);
  for (bool paced : {false, true}) {
    if (paced) RjRealTimeDisplayItem();
    ASSERT_EQ(velto::ui::TimeMachine::Instance() != nullptr, paced);
    boxes->boxes.clear();
    shown.clear();
    // The play button greys for an empty journal once the bar is brought up to date: the refusal behind
    // it is reached by handing its command to the frame.
    SendMessage(kvShell->GetFrame(), WM_COMMAND, MAKEWPARAM(1206, 0), 0);
    velto::test::PumpMessages();
    EXPECT_TRUE(Shown(5300, 13)) << (paced ? "in real time" : "in steps");
    EXPECT_TRUE(shown.empty());
  }
  RjRealTimeDisplayItem();
}

// The viewer over a long journal: its frame list stopped part-way while it is filled leaves the viewer
// without a list for good but working (the counter, the stepping, the slider); the slider's page and
// ticks follow the frame count and its width; a journal too short to lose frames refuses it; and the
// viewer comes back at its rectangle after the program was ended and started again.
TEST_F(RunsOnScreenJournal, TheViewerOverALongJournalItsPagingRefusalsAndPlace) {
  OpenPendulum("4", "0.001");
  JournalSerialize* journal = RunAndViewJournal();
  ASSERT_NE(journal, nullptr);
  ASSERT_GE(journal->GetFrameCount(), 4000);
  const std::int64_t count = journal->GetFrameCount();
  ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 100));

  // The list of so many frames is filled under a progress window; "Stop" pressed as soon as it shows.
  bool stopped = false, frameDisabled = false;
  QTimer press;
  press.setInterval(0);
  QObject::connect(&press, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || !w->findChild<QProgressBar*>()) continue;
      for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == "Stop") {
          frameDisabled = !IsWindowEnabled(kvShell->GetFrame());
          velto::test::ClickButton(b);
          stopped = true;
          press.stop();
          return;
        }
    }
  });
  press.start();
  RjCommand(1115);
  press.stop();
  ASSERT_TRUE(stopped) << "the progress window showed";
  EXPECT_TRUE(frameDisabled) << "the other windows wait while the list is filled";
  ASSERT_NE(RjViewer(), nullptr);
  EXPECT_EQ(GetDlgItem(RjViewer(), 101), nullptr) << "the list stopped part-way is gone";
  EXPECT_TRUE(IsWindowEnabled(kvShell->GetFrame()));
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible() && w->findChild<QProgressBar*>() && w->findChild<QPushButton*>() &&
                 w->findChild<QPushButton*>()->text() == "Stop")
        << "the progress window closed";
  const kvstring total = kvstring("/") + kvstring(static_cast<int>(count));
  EXPECT_EQ(RjViewerText(105), kvstring("101") + total);
  // Rebuilding the texts makes no list again; stepping goes on with the counter and the slider.
  velto::ui::JournalViewer::UpdateTexts(-1);
  EXPECT_EQ(GetDlgItem(RjViewer(), 101), nullptr);
  std::vector<std::int64_t> shown;
  velto::ui::FrameShownObserver() = [&](std::int64_t i) { shown.push_back(i); };
  velto::test::ClickUpDown(GetDlgItem(RjViewer(), 104), 1);
  velto::test::PumpMessages();
  EXPECT_EQ(shown, (std::vector<std::int64_t>{101}));
  EXPECT_EQ(RjViewerText(105), kvstring("102") + total);
  EXPECT_EQ(RjSliderPos(), 101);
  RjCommand(1115);
  ASSERT_EQ(RjViewer(), nullptr);

  // Paging: 1000 frames over a slider 200 pixels wide make pages of 50 frames and 19 ticks (with the two
  // ends 21); a click beside the thumb moves a page and shows that frame. 10 frames: a page of one and a tick at each.
  struct Paging {
    std::int64_t frames;
    int page, ticks;
  };
  for (const Paging& c : {Paging{1000, 50, 21}, Paging{10, 1, 10}}) {
    ASSERT_TRUE(journal->DeletePoints(c.frames, journal->GetFrameCount() - 1));
    ASSERT_EQ(journal->GetFrameCount(), c.frames);
    ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 0));
    RjCommand(1115);
    ASSERT_NE(RjViewer(), nullptr);
    HWND slider = GetDlgItem(RjViewer(), 302);
    RECT r{};
    GetWindowRect(slider, &r);
    POINT at{r.left, r.top};
    ScreenToClient(RjViewer(), &at);
    MoveWindow(slider, at.x, at.y, 200, r.bottom - r.top, TRUE);
    velto::ui::JournalViewer::RefreshSlider(RjViewer());
    EXPECT_EQ(SendMessage(slider, TBM_GETPAGESIZE, 0, 0), c.page) << c.frames;
    EXPECT_EQ(SendMessage(slider, TBM_GETNUMTICS, 0, 0), c.ticks) << c.frames;
    EXPECT_EQ(SendMessage(slider, TBM_GETRANGEMAX, 0, 0), c.frames - 1);
    shown.clear();
    velto::test::ClickSliderGroove(slider, true);
    EXPECT_EQ(RjSliderPos(), c.page) << c.frames;
    EXPECT_EQ(shown, (std::vector<std::int64_t>{c.page})) << c.frames;
    if (c.frames == 1000) {
      // The interval 10 … 19 lists its ten frames as "11)" … "20)"; with the journal on a frame outside
      // it, the list rebuilt selects the interval's nearest end and the slider goes there.
      ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 10));
      RjPress(543);
      ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 19));
      RjPress(544);
      ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 500));
      velto::ui::JournalViewer::UpdateTexts(-1);
      HWND combo = GetDlgItem(RjViewer(), 101);
      ASSERT_EQ(SendMessage(combo, 0x0146 /* CB_GETCOUNT */, 0, 0), 10);
      for (int k : {0, 9}) {
        char text[64] = {};
        SendMessage(combo, 0x0148 /* CB_GETLBTEXT */, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(std::string(text).substr(0, 3), k == 0 ? "11)" : "20)");
      }
      EXPECT_EQ(SendMessage(combo, 0x0147 /* CB_GETCURSEL */, 0, 0), 9);
      EXPECT_EQ(RjSliderPos(), 19);
      // On a frame before it, the start.
      ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 3));
      velto::ui::JournalViewer::UpdateTexts(-1);
      EXPECT_EQ(SendMessage(combo, 0x0147 /* CB_GETCURSEL */, 0, 0), 0);
      EXPECT_EQ(RjSliderPos(), 10);
      // The end marked at 30 and then the start at 50: the interval 30 … 50.
      ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 30));
      RjPress(544);
      ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 50));
      RjPress(543);
      EXPECT_EQ(velto::ui::JournalViewer::GetPlayStart(), 30);
      EXPECT_EQ(velto::ui::JournalViewer::GetPlayEnd(), 50);
      EXPECT_EQ(SendMessage(combo, 0x0146 /* CB_GETCOUNT */, 0, 0), 21);
    }
    RjCommand(1115);
    ASSERT_EQ(RjViewer(), nullptr);
  }

  // Three frames cannot lose an interval of two; two frames cannot lose one.
  ASSERT_TRUE(journal->DeletePoints(3, journal->GetFrameCount() - 1));
  ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 1));
  RjCommand(1115);
  ASSERT_NE(RjViewer(), nullptr);
  RjPress(543);
  ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 2));
  RjPress(544);
  EXPECT_EQ(velto::ui::JournalViewer::GetPlayStart(), 1);
  EXPECT_EQ(velto::ui::JournalViewer::GetPlayEnd(), 2);
  boxes->boxes.clear();
  RjPress(107);
  EXPECT_TRUE(Shown(5400, 50));
  EXPECT_EQ(journal->GetFrameCount(), 3);
  RjPress(106);  // asked, then deleted
  ASSERT_EQ(journal->GetFrameCount(), 2);
  boxes->boxes.clear();
  RjPress(106);
  EXPECT_TRUE(Shown(5400, 50));
  EXPECT_EQ(journal->GetFrameCount(), 2);

  // The viewer moved and widened, closed, and the program ended.
  HWND viewer = RjViewer();
  RECT before{};
  GetWindowRect(viewer, &before);
  const int width = before.right - before.left + 60, height = before.bottom - before.top;
  velto::test::PlaceFrameForClicks();
  MoveWindow(viewer, 140, 90, width, height, TRUE);
  velto::test::SettleAsTheLoop();
  GetWindowRect(viewer, &before);
  RjCommand(1115);
  ASSERT_EQ(RjViewer(), nullptr);
  CloseProject();
  program.reset();
  // The rectangle is in the settings file, four 4-byte numbers under the viewer's key.
  platform::internal::ReloadSettings();
  {
    velto::SettingsKey key;
    ASSERT_TRUE(key.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\LookBox"));
    std::int32_t kept[4] = {};
    ASSERT_TRUE(key.ReadBinary("left", &kept[0], 4));
    ASSERT_TRUE(key.ReadBinary("right", &kept[1], 4));
    ASSERT_TRUE(key.ReadBinary("top", &kept[2], 4));
    ASSERT_TRUE(key.ReadBinary("bottom", &kept[3], 4));
    EXPECT_EQ(kept[0], before.left);
    EXPECT_EQ(kept[1], before.right);
    EXPECT_EQ(kept[2], before.top);
    EXPECT_EQ(kept[3], before.bottom);
  }
  // Started again, a journal viewed: the viewer opens where it was.
  OpenPendulum("0.2", "0.02");
  ASSERT_NE(RunAndViewJournal(), nullptr);
  RjCommand(1115);
  ASSERT_NE(RjViewer(), nullptr);
  RECT after{};
  GetWindowRect(RjViewer(), &after);
  // The window manager's border (2 pixels) is counted in the rectangle once the display has told its
  // width, which on a busy machine may come after the window is placed.
  EXPECT_NEAR(after.left, before.left, 2);
  EXPECT_NEAR(after.top, before.top, 2);
  EXPECT_NEAR(after.right, before.right, 2);
  EXPECT_NEAR(after.bottom, before.bottom, 2);
}

// A playback whose next frame is more than three seconds away asks first: the whole seconds in the
// question, No stops it. Nearer frames, or no real-time display, ask nothing.
TEST_F(RunsOnScreenJournal, ALongWaitIsAskedAbout) {
  OpenPendulum("0.2", "0.02");
  EXPECT_TRUE(velto::ui::ConfirmLongWait(3.7)) << "no display, no question";
  EXPECT_TRUE(boxes->boxes.empty());
  RjRealTimeDisplayItem();
  ASSERT_NE(velto::ui::TimeMachine::Instance(), nullptr);
  EXPECT_TRUE(velto::ui::ConfirmLongWait(3.0));
  EXPECT_TRUE(boxes->boxes.empty());
  for (const int answer : {IDNO, IDYES}) {
    boxes.reset();  // the recorder going takes its hook with it
    boxes = std::make_unique<velto::test::BoxRecorder>(answer);
    EXPECT_EQ(velto::ui::ConfirmLongWait(3.7), answer == IDYES);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_TRUE(Shown(5300, 37, {"3"})) << boxes->boxes[0].text.c_str();
    EXPECT_EQ(boxes->boxes[0].type & 0xF, static_cast<UINT>(MB_YESNO));
  }
  RjRealTimeDisplayItem();
}

// A saved journal cut short or damaged inside a frame: the program opens it with the frames before the
// damage, tells in its output window once which file and up to which frame, and plays those frames.
TEST_F(RunsOnScreenJournal, ACutOrDamagedJournalOpensUpToItsLastWholeFrame) {
  OpenPendulum("0.2", "0.02");
  JournalSerialize* journal = RunAndViewJournal();
  ASSERT_NE(journal, nullptr);
  const fs::path saved = dir / "swing.vpp";
  platform::SetFileDialogHook([&](const platform::FileDialogRequest&) {
    platform::FileDialogAnswer a;
    a.chosen = true;
    a.name = saved.string();
    return a;
  });
  RjCommand(1107);
  platform::SetFileDialogHook(nullptr);
  CloseProject();
  m = GetCurrentManager();
  ASSERT_NE(m, nullptr);
  if (!m->IsJournalView()) RjCommand(1213);
  ASSERT_TRUE(m->IsJournalView());
  const std::int64_t count = m->GetJournal()->GetFrameCount();
  ASSERT_GE(count, 11);
  // Frame 7 (the 8th): where it begins and ends in the file.
  const std::int64_t from = m->GetJournal()->GetFrameStart(7).Get(), to = m->GetJournal()->GetFrameEnd(7).Get();
  const double lastWholeTime = m->GetJournal()->GetTime(6);
  CloseProject();
  const std::string good = velto::test::ReadFile(saved);
  ASSERT_LE(static_cast<std::size_t>(to), good.size());

  struct Damage {
    const char* what;
    std::string bytes;
  };
  std::string damaged = good;
  // The frame's closing mark (int32 140) overwritten.
  damaged[static_cast<std::size_t>(to) - 4] = '\x7F';
  for (const Damage& d : {Damage{"cut inside frame 8", good.substr(0, static_cast<std::size_t>((from + to) / 2))},
                          Damage{"frame 8 damaged", damaged}}) {
    velto::test::WriteFile(saved, d.bytes);
    platform::SetFileDialogHook([&](const platform::FileDialogRequest&) {
      platform::FileDialogAnswer a;
      a.chosen = true;
      a.name = saved.string();
      return a;
    });
    const std::size_t before = RjOutputText().size();
    RjCommand(1101);
    platform::SetFileDialogHook(nullptr);
    m = GetCurrentManager();
    ASSERT_NE(m, nullptr) << d.what;
    // Told in the output window: the file and its last whole frame.
    const std::string all = RjOutputText();
    const std::string told = all.size() >= before ? all.substr(before) : all;
    EXPECT_NE(told.find(MessageText(5300, 79, {saved.string(), "7"})), std::string::npos) << d.what << ": " << told;
    if (!m->IsJournalView()) RjCommand(1213);
    ASSERT_TRUE(m->IsJournalView()) << d.what;
    JournalSerialize* opened = m->GetJournal();
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->GetFrameCount(), 7) << d.what;
    EXPECT_EQ(opened->GetTime(6), lastWholeTime);
    std::vector<std::int64_t> shown;
    velto::ui::FrameShownObserver() = [&](std::int64_t i) { shown.push_back(i); };
    ASSERT_TRUE(velto::ui::ShowJournalFrame(*opened, 0));
    shown.clear();
    SetWindowText(ProjectBar::GetControl(103), "1");
    RjBarButton(1206);
    EXPECT_EQ(shown, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6})) << d.what;
    velto::ui::FrameShownObserver() = nullptr;
    CloseProject();
    // Told once, of the user's file: leaving the journal view reads the journal again and copies it into
    // the cache, and neither tells the damage again nor names the copy.
    const std::string after = RjOutputText();
    const std::string since = after.size() >= before ? after.substr(before) : after;
    const std::string kept = MessageText(5300, 79, {saved.string(), "7"});
    std::size_t times = 0;
    for (std::size_t at = since.find(kept); at != std::string::npos; at = since.find(kept, at + 1)) ++times;
    EXPECT_EQ(times, 1u) << d.what << ": " << since;
    EXPECT_EQ(since.find("cache ("), std::string::npos) << d.what << ": " << since;
  }
}

// With runs multithreaded (as the program starts) the playback reads and shows its frames on the run thread while the interface
// thread stays alive (a timer on it keeps firing between the frames), and a question the playback asks
// from the run thread (the first wait of a real-time playback longer than three seconds) is answered on
// the interface thread without a deadlock: No stops it after its first frame.
TEST_F(RunsOnScreenJournal, PlaybackOnTheRunThreadKeepsTheInterfaceAliveAndAsksThroughTheFrame) {
  OpenPendulum("1", "0.02");
  JournalSerialize* journal = RunAndViewJournal();
  ASSERT_NE(journal, nullptr);
  const std::int64_t count = journal->GetFrameCount();
  ASSERT_GE(count, 51);
  ASSERT_TRUE(velto::kernel_link::IsMultithreaded()) << "runs go on a worker thread unless the settings say otherwise";
  const std::thread::id ui = std::this_thread::get_id();
  std::atomic<int> beats{0};
  QTimer beat;
  beat.setInterval(1);
  QObject::connect(&beat, &QTimer::timeout, [&] { ++beats; });
  beat.start();
  std::vector<std::int64_t> shown;
  std::vector<int> beatsAt;
  bool offThread = true;
  velto::ui::FrameShownObserver() = [&](std::int64_t i) {
    shown.push_back(i);
    beatsAt.push_back(beats.load());
    offThread = offThread && std::this_thread::get_id() != ui;
    // Each frame takes a little while, as drawing a large model would.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 0));
  shown.clear();
  beatsAt.clear();
  offThread = true;
  SetWindowText(ProjectBar::GetControl(103), "1");
  RjBarButton(1206);
  velto::ui::FrameShownObserver() = [&](std::int64_t i) { shown.push_back(i); };
  // The observer sees this test's frames only (it holds the test's own vector).
  struct ObserverGone {
    ~ObserverGone() { velto::ui::FrameShownObserver() = nullptr; }
  } observerGone;
  ASSERT_EQ(static_cast<std::int64_t>(shown.size()), count);
  for (std::int64_t i = 0; i < count; ++i) EXPECT_EQ(shown[static_cast<std::size_t>(i)], i);
  EXPECT_TRUE(offThread) << "the frames were shown from the run thread";
  EXPECT_GT(beatsAt.back() - beatsAt.front(), 5) << "the interface thread's timer fired while the frames played";

  // Real time at a scale that puts the second frame more than three seconds after the first.
  RjRealTimeDisplayItem();
  ASSERT_NE(velto::ui::TimeMachine::Instance(), nullptr);
  HWND display = velto::ui::TimeMachine::Instance()->GetWindow();
  char scale[64] = {};
  GetDlgItemText(display, 100, scale, sizeof scale);
  SetDlgItemText(display, 100, "100000");
  boxes.reset();
  boxes = std::make_unique<velto::test::BoxRecorder>(IDNO);
  ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, 0));
  shown.clear();
  const auto start = std::chrono::steady_clock::now();
  RjBarButton(1206);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(Shown(5300, 37)) << "asked";
  EXPECT_EQ(shown, (std::vector<std::int64_t>{0}));
  EXPECT_LT(seconds, 3.0) << "No stopped it without waiting";
  // The display keeps its scale for the program's later playbacks: give it back.
  SetDlgItemText(velto::ui::TimeMachine::Instance()->GetWindow(), 100, scale);
  RjRealTimeDisplayItem();
}

}  // namespace
