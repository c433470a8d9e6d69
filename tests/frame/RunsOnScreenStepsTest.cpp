// Stepping on a display as a person steps: a position trace run forward, stepped back and forth with the
// project tool bar's up-down and run back with its button, and the frames of a journal stepped with the
// journal viewer's up-down and reached with the bar's first and last buttons. Every step is checked in
// the picture: the ball is drawn at the pixel that the front view's projection gives for where the
// trace's condition puts it (x from the condition, y = −√(l² − x²)) or where the live run drew it at the
// frame's time. Needs a display with OpenGL (the suite's entry under a window manager gives one);
// skipped elsewhere.
#include "files/JournalSerialize.h"
#include "files/ProjectManager.h"
#include "elements/bodies/SolidPrimitives.h"
#include "experiments/PositionTrace.h"
#include "kit/ProjectBar.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "shell/FrameCommands.h"
#include "desk/WindowShell.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "platform/WinToolbar.h"
#include "platform/WinTrackbar.h"
#include "ui/BenchWindow.h"
#include "ui/JournalViewer.h"
#include "ui/PlaybackRun.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include "render/GLPictureWidget.h"
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A pendulum swinging in the front view's plane (x to the right, y up): a red ball of radius 0.1 m on a
// massless rod 1 m long hinged at the origin about z, released 30° from the vertical (x = 0.5 m). The
// trace moves the ball's x from 0.5 m to −0.5 m in 11 points 0.1 s apart; the dynamics swings it for 1 s
// (about half its period: it ends near x = −0.5 m) with an output step of 0.025 s.
constexpr const char* kStepsPendulum =
    "scalar length=1 [m];\n"
    "scalar angle0=30 [deg];\n"
    "scalar gAcc=9.80665 [m/s2];\n"
    "color red=RGB( 255, 0, 0 );\n"
    "vector down=vector( 0, -1, 0 );\n"
    "vector ex=vector( 1, 0, 0 );\n"
    "vector axis=vector( 0 [m], 0 [m], 1 [m] );\n"
    "gravity g=parallel( down, g = gAcc );\n"
    "body base=body(  );\n"
    "body bob=body(  );\n"
    "point pivot=point( 0 [m], 0 [m], 0 [m] );\n"
    "point centre=point( length*sin(angle0), -length*cos(angle0), 0 [m] );\n"
    "solid ball=sphere( centre, 0.1 [m], mass = 2 [kg], color = red );\n"
    "body bob < ( centre, ball );\n"
    "set ground = base;\n"
    "joint hinge=rotational( base, bob, pivot, axis );\n"
    "sensor x=displacement( pivot, centre, ex );\n"
    "condition atX=sensorValue( x, 0.5 [m], work = off: );\n"
    "qqqqq across=( atX, -0.5 [m] );\n"
    "command sweep=posTrace( 11, list( across ), time1step = 0.1 [s] );\n"
    "command swing=autoRKF5( 1 [s], 0.001 [s], 1e-8 [s], 0.025 [s], 1e-9, 1e-9 );\n"
    "set dynamics = swing;\n";
constexpr double kStepsRadius = 0.1;

bool StepsOnDisplay() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return qpa && std::string(qpa) == "xcb";
}

bool StepsPumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    velto::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Chooses the command's item with a click on the frame's menus.
void StepsCommand(UINT id) {
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(id), velto::test::MenuChoice::kChosen) << "the item of command " << id;
}

bool StepsRed(QRgb c) { return qRed(c) > 2 * qGreen(c) + 20 && qRed(c) > 2 * qBlue(c) + 20; }

// The trace's x at step k (1-based) and the ball's centre there.
double StepsX(int k) { return 0.5 - 0.1 * (k - 1); }
vector3 StepsCentre(int k) {
  const double x = StepsX(k);
  return vector3(x, -std::sqrt(1.0 - x * x), 0.0);
}

// The user clicks the project tool bar's button `id` where it is drawn.
void StepsClickBarButton(int id) {
  EXPECT_TRUE(velto::test::ClickToolbarButton(ProjectBar::GetToolbar(), static_cast<UINT>(id)))
      << "button " << id << " is there and enabled";
}

bool StepsBarEnabled(int id) {
  return SendMessage(ProjectBar::GetToolbar(), TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) != 0;
}

kvstring StepsField(int id) {
  char text[64] = {};
  GetWindowText(ProjectBar::GetControl(id), text, sizeof text);
  return kvstring(text);
}

// The ball's centre as the view last drew it.
bool StepsDrawnBall(velto::ui::BenchWindow& bench, vector3& centre) {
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

// The program with the pendulum open on a display and its 3-D view drawn; research begun.
class RunsOnScreenSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every output step of a live run is drawn here (a view otherwise draws at most 60 pictures a second).
    velto::ui::BenchWindow::LiveDrawInterval() = std::chrono::milliseconds(0);
    if (!StepsOnDisplay()) GTEST_SKIP() << "no display";
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
    boxes = std::make_unique<velto::test::BoxRecorder>(IDOK);
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    const fs::path file = dir / "swinging.vlr";
    velto::test::WriteFile(file, kStepsPendulum);
    m = CreateProjectManager();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
    HWND frame = kvShell->GetFrame();
    ShowWindow(frame, SW_SHOWNORMAL);
    MoveWindow(frame, 0, 0, 1000, 800, TRUE);
    velto::test::PumpMessages();
    velto::frame::ShowProjectWindows(frame, false);
    bench = velto::ui::BenchWindow::Find(m);
    ASSERT_NE(bench, nullptr);
    surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
    ASSERT_NE(surface, nullptr);
    if (!StepsPumpUntil([&] { return surface->IsReady(); }, 3000)) GTEST_SKIP() << "no OpenGL context on the window";
    ASSERT_TRUE(StepsPumpUntil([&] { return bench->HasPicture(); }, 8000));
    StepsCommand(1201);
    ASSERT_TRUE(m->GetProject()->IsFixed());
  }

  void TearDown() override {
    velto::ui::BenchWindow::LiveDrawInterval() = std::chrono::milliseconds(16);
    PosTrace::StepShownObserver() = nullptr;
    velto::ui::FrameShownObserver() = nullptr;
    velto::ui::BenchWindow::DrawObserver() = nullptr;
    if (m) {
      if (m->IsJournalView()) m->LeaveJournalView();
      if (m->GetProject() && m->GetProject()->IsFixed()) m->EndResearch(false);
      m->Close(false);
      DestroyProjectManager(m);
    }
    program.reset();
    boxes.reset();
  }

  // The picture as the view draws it now, and the pixel the front view's projection gives a point of
  // the x-y plane: the window's centre moved by the point's offset from the view's centre, times the
  // scale (the shorter side spans twice the zoom).
  void Grab() {
    velto::test::PumpMessages();
    picture = surface->GetWidget()->grabFramebuffer();
    const double ppu = std::min(picture.width(), picture.height()) / (2.0 * bench->GetDisplay().GetZoom());
    const velto::render::Easel3D& canvas = bench->GetDisplay().GetCanvas();
    EXPECT_NEAR(canvas.GetPixelsPerUnit(), ppu, 1e-6 * ppu);
    scale = ppu;
    centreH = canvas.GetCentreH();
    centreV = canvas.GetCentreV();
  }
  QRgb PixelAt(double x, double y) const {
    const int px = static_cast<int>(std::lround(picture.width() / 2.0 + (x - centreH) * scale));
    const int py = static_cast<int>(std::lround(picture.height() / 2.0 - (y - centreV) * scale));
    return picture.pixel(px, py);
  }
  // The ball drawn about `c` (red inside its disc, below and left of the centre where no name is
  // written) and not about `away`.
  void ExpectBallAt(const vector3& c, const vector3& away, const std::string& what) {
    Grab();
    for (double f : {0.0, 0.4})
      EXPECT_TRUE(StepsRed(PixelAt(c.x - f * kStepsRadius, c.y - f * kStepsRadius))) << what << " at " << c.x << ", " << c.y;
    EXPECT_FALSE(StepsRed(PixelAt(away.x, away.y))) << what << ": nothing at " << away.x << ", " << away.y;
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) picture.save(QString(shots) + "/steps-" + QString::fromStdString(what).replace(' ', '-') + ".png");
  }

  std::unique_ptr<velto::test::BoxRecorder> boxes;
  std::unique_ptr<velto::test::RunningProgram> program;
  velto::test::TempDir dir;
  manager* m = nullptr;
  velto::ui::BenchWindow* bench = nullptr;
  velto::render::QtGLSurface* surface = nullptr;
  QImage picture;
  double scale = 1.0, centreH = 0.0, centreV = 0.0;
};

TEST_F(RunsOnScreenSteps, ATraceRunsStepsAndRunsBackWithTheBallWhereItsConditionPutsIt) {
  ExpectBallAt(StepsCentre(1), StepsCentre(11), "before the trace");
  EXPECT_EQ(StepsField(102), kvstring("1"));

  // The steps announced, and the ball as the view drew it at each model time.
  std::mutex lock;
  std::vector<int> steps;
  PosTrace::StepShownObserver() = [&](int k) {
    std::lock_guard guard(lock);
    steps.push_back(k);
  };
  std::map<double, vector3> drawn;
  velto::ui::BenchWindow::DrawObserver() = [&](velto::ui::BenchWindow& b) {
    vector3 c;
    if (&b == bench && StepsDrawnBall(b, c)) drawn[velto::kernel_link::GetModelTime()] = c;
  };

  // Forward from the first position to the last, every step shown (the bar's count is 1).
  StepsClickBarButton(1211);
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(StepsField(102), kvstring("11"));
  EXPECT_EQ(PosTrace::GetCurrentStep(), 11);
  // Each position drawn 0.1 s after the one before, the ball on the circle at the condition's x.
  ASSERT_GE(drawn.size(), 11u);
  for (int k = 1; k <= 11; ++k) {
    auto at = drawn.lower_bound(0.1 * (k - 1) - 1e-9);
    ASSERT_NE(at, drawn.end()) << k;
    EXPECT_NEAR(at->first, 0.1 * (k - 1), 1e-9) << k;
    EXPECT_NEAR(at->second.x, StepsCentre(k).x, 1e-6) << k;
    EXPECT_NEAR(at->second.y, StepsCentre(k).y, 1e-6) << k;
  }
  ExpectBallAt(StepsCentre(11), StepsCentre(1), "after the run");
  // At the last step only going back is open.
  EXPECT_TRUE(StepsBarEnabled(201));
  EXPECT_FALSE(StepsBarEnabled(1211));

  // The up-down: two positions back, one forward, each shown where the condition puts the ball.
  HWND updown = ProjectBar::GetControl(104);
  ASSERT_NE(updown, nullptr);
  ASSERT_TRUE(IsWindowEnabled(updown));
  steps.clear();
  for (const auto& [delta, k] : std::vector<std::pair<int, int>>{{-1, 10}, {-1, 9}, {1, 10}}) {
    velto::test::ClickUpDown(updown, delta);
    velto::test::PumpMessages();
    EXPECT_EQ(StepsField(102), kvstring(k));
    ExpectBallAt(StepsCentre(k), StepsCentre(1), "stepped to " + std::to_string(k));
  }
  EXPECT_EQ(steps, (std::vector<int>{10, 9, 10}));
  EXPECT_TRUE(StepsBarEnabled(1211)) << "below the last step the trace may run forward again";

  // The bar's run-back button: from step 10 back to the first position.
  steps.clear();
  StepsClickBarButton(201);
  EXPECT_EQ(steps, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(StepsField(102), kvstring("1"));
  ExpectBallAt(StepsCentre(1), StepsCentre(11), "run back");
  EXPECT_FALSE(StepsBarEnabled(201));
  EXPECT_TRUE(StepsBarEnabled(1211));
  // Below the first position the up-down refuses.
  velto::test::ClickUpDown(updown, -1);
  velto::test::PumpMessages();
  EXPECT_EQ(PosTrace::GetCurrentStep(), 1);

  // The journal holds the positions the runs showed, in their order: forward 1 … 11, back 10 … 1.
  velto::ui::BenchWindow::DrawObserver() = nullptr;
  StepsCommand(1213);
  ASSERT_TRUE(m->IsJournalView());
  JournalSerialize* journal = m->GetJournal();
  ASSERT_NE(journal, nullptr);
  std::vector<int> expected;
  for (int k = 1; k <= 11; ++k) expected.push_back(k);
  for (int k = 10; k >= 1; --k) expected.push_back(k);
  ASSERT_EQ(journal->GetFrameCount(), static_cast<std::int64_t>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, static_cast<std::int64_t>(i)));
    velto::test::PumpMessages();
    vector3 c;
    ASSERT_TRUE(StepsDrawnBall(*bench, c));
    EXPECT_NEAR(c.x, StepsCentre(expected[i]).x, 1e-6) << "frame " << i;
    EXPECT_NEAR(c.y, StepsCentre(expected[i]).y, 1e-6) << "frame " << i;
  }
  ExpectBallAt(StepsCentre(1), StepsCentre(11), "the journal's last frame");
}

TEST_F(RunsOnScreenSteps, JournalFramesStepBothWaysAndTheBarJumpsToTheEnds) {
  // The live run: where the view drew the ball at each output time.
  std::map<double, vector3> live;
  velto::ui::BenchWindow::DrawObserver() = [&](velto::ui::BenchWindow& b) {
    vector3 c;
    if (&b == bench && StepsDrawnBall(b, c)) live[velto::kernel_link::GetModelTime()] = c;
  };
  bench->Redraw();
  velto::test::PumpMessages();
  StepsCommand(1204);
  velto::ui::BenchWindow::DrawObserver() = nullptr;
  ASSERT_GE(live.size(), 40u);
  StepsCommand(1213);
  ASSERT_TRUE(m->IsJournalView());
  JournalSerialize* journal = m->GetJournal();
  ASSERT_NE(journal, nullptr);
  const std::int64_t count = journal->GetFrameCount();
  ASSERT_GE(count, 41);
  std::vector<std::int64_t> shown;
  velto::ui::FrameShownObserver() = [&](std::int64_t i) { shown.push_back(i); };
  // The ball where the live run drew it at frame i's time.
  auto liveAt = [&](std::int64_t i) {
    auto at = live.find(journal->GetTime(i));
    EXPECT_NE(at, live.end()) << "frame " << i;
    return at == live.end() ? vector3() : at->second;
  };
  const vector3 start = liveAt(0);
  EXPECT_NEAR(start.x, 0.5, 1e-5);

  // The viewer's up-down steps forward and back from the frame nearest 0.5 s (the ball near the bottom,
  // far from where it started).
  std::int64_t mid = 1;
  for (std::int64_t i = 1; i + 2 < count; ++i)
    if (std::fabs(journal->GetTime(i) - 0.5) < std::fabs(journal->GetTime(mid) - 0.5)) mid = i;
  StepsCommand(1115);
  HWND viewer = velto::ui::JournalViewer::GetWindow();
  ASSERT_NE(viewer, nullptr);
  // The middle frame picked in the frame list, given as the list gives it (see RunsPickListed).
  HWND combo = GetDlgItem(viewer, 101);
  SendMessage(combo, 0x014E /* CB_SETCURSEL */, static_cast<WPARAM>(mid), 0);
  SendMessage(viewer, WM_COMMAND, MAKEWPARAM(101, 1 /* CBN_SELCHANGE */), reinterpret_cast<LPARAM>(combo));
  velto::test::PumpMessages();
  ExpectBallAt(liveAt(mid), start, "the middle frame");
  HWND updown = GetDlgItem(viewer, 104);
  std::vector<std::int64_t> expected{mid};
  std::int64_t at = mid;
  for (int delta : {1, 1, -1, -1, -1}) {
    velto::test::ClickUpDown(updown, delta);
    velto::test::PumpMessages();
    at += delta;
    expected.push_back(at);
    ExpectBallAt(liveAt(at), start, "stepped to frame " + std::to_string(at));
  }
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(SendMessage(GetDlgItem(viewer, 302), TBM_GETPOS, 0, 0), mid - 1);

  // The bar's last and first buttons, with the viewer open and with it closed.
  for (bool open : {true, false}) {
    if (!open) StepsCommand(1115);
    ASSERT_EQ(velto::ui::JournalViewer::GetWindow() != nullptr, open);
    shown.clear();
    StepsClickBarButton(547);
    EXPECT_EQ(shown, (std::vector<std::int64_t>{count - 1}));
    EXPECT_EQ(journal->GetCurrentFrame(), count - 1);
    if (open) {
      EXPECT_EQ(SendMessage(GetDlgItem(viewer, 302), TBM_GETPOS, 0, 0), count - 1);
    }
    ExpectBallAt(liveAt(count - 1), start, "the last frame");
    shown.clear();
    StepsClickBarButton(546);
    EXPECT_EQ(shown, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(journal->GetCurrentFrame(), 0);
    if (open) {
      EXPECT_EQ(SendMessage(GetDlgItem(viewer, 302), TBM_GETPOS, 0, 0), 0);
    }
    ExpectBallAt(start, liveAt(count - 1), "the first frame");
  }
}

}  // namespace
