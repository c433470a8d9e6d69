// The 3-D view that the program opens with a project, on a real window: two spheres of known places
// and colours are drawn where the view's fitting and projection put them. Needs an OpenGL context on
// the window (a virtual X display with Mesa's software renderer); skipped where the window gets none.
#include "elements/bodies/SolidPrimitives.h"
#include "files/ProjectManager.h"
#include "model/KernelLink.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Manager.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "shell/FrameCommands.h"
#include "desk/WindowShell.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/BenchWindow.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include "render/GLPictureWidget.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

bool PumpUntil(const std::function<bool()>& done, int ms = 8000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    velto::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

bool Reddish(QRgb c) { return qRed(c) > 2 * qGreen(c) + 20 && qRed(c) > 2 * qBlue(c) + 20; }
bool Bluish(QRgb c) { return qBlue(c) > 2 * qRed(c) + 20 && qBlue(c) > 2 * qGreen(c) + 20; }

TEST(BenchWindow, TheProjectsViewShowsItsSolidsWhereTheProjectionPutsThem) {
  // A window's OpenGL context needs a display (the suite's entry under a window manager gives one).
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::BoxRecorder boxes(IDCANCEL);
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  const fs::path file = dir / "spheres.vlr";
  // A red sphere left of the origin and a blue one right of it, both of radius 0.5 m.
  velto::test::WriteFile(file,
                         "color red=RGB( 255, 0, 0 );\n"
                         "color blue=RGB( 0, 0, 255 );\n"
                         "point left=point( -1 [m], 0 [m], 0 [m] );\n"
                         "point right=point( 1 [m], 0 [m], 0 [m] );\n"
                         "solid a=sphere( left, 0.5 [m], mass = 1 [kg], color = red );\n"
                         "solid b=sphere( right, 0.5 [m], mass = 1 [kg], color = blue );\n");
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  HWND frame = kvShell->GetFrame();
  velto::test::PlaceFrameForClicks();
  velto::frame::ShowProjectWindows(frame, false);
  velto::ui::BenchWindow* bench = velto::ui::BenchWindow::Find(m);
  ASSERT_NE(bench, nullptr) << "opening a project opens its 3-D view";
  MoveWindow(bench->GetWindow(), 0, 0, 640, 480, TRUE);
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  if (!PumpUntil([&] { return surface->IsReady(); }, 3000)) GTEST_SKIP() << "no OpenGL context on the window";
  ASSERT_TRUE(PumpUntil([&] { return bench->HasPicture(); }));
  // Let the last resize draw.
  PumpUntil([] { return false; }, 300);
  bench->Redraw();
  const QImage picture = surface->GetWidget()->grabFramebuffer();
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) {
    QDir().mkpath(shots);
    picture.save(QString(shots) + "/bench-spheres.png");
    velto::test::SaveWindowPicture(frame, std::string(shots) + "/bench-spheres-frame.png");
  }
  const int w = picture.width(), h = picture.height();
  ASSERT_GT(w, 100);
  ASSERT_GT(h, 100);
  // The view is fitted to its scene: the circle of the zoom's radius about the view point fills the
  // shorter window side, and the scene holds both spheres (x −1.5..1.5, y −0.5..0.5) besides the project's
  // own axes, so the zoom is at least half the spheres' x-y diagonal.
  velto::render::Display3D& view = bench->GetDisplay();
  const velto::render::Easel3D& canvas = view.GetCanvas();
  const double zoom = view.GetZoom();
  EXPECT_GE(zoom, 0.5 * std::hypot(3.0, 1.0) - 1e-9);
  const double ppu = std::min(w, h) / (2.0 * zoom);
  EXPECT_NEAR(canvas.GetPixelsPerUnit(), ppu, 1e-6 * ppu);
  // Front view: x to the right, y up; a scene point (x, y) lies at the window's centre moved by its
  // offset from the view's centre, times the scale.
  const double ch = canvas.GetCentreH(), cv = canvas.GetCentreV();
  auto px = [&](double x) { return static_cast<int>(std::lround(w / 2.0 + (x - ch) * ppu)); };
  auto py = [&](double y) { return static_cast<int>(std::lround(h / 2.0 - (y - cv) * ppu)); };
  // Inside each disc, below and left of its centre (the name is written up and right of it).
  for (const double f : {0.0, 0.3}) {
    EXPECT_TRUE(Reddish(picture.pixel(px(-1 - f * 0.5), py(-0.6 * 0.5)))) << f;
    EXPECT_TRUE(Bluish(picture.pixel(px(1 - f * 0.5), py(-0.6 * 0.5)))) << f;
  }
  // Edges within a pixel or two of the projection: just inside and just outside each sphere's outline
  // along the x axis, away from the other sphere.
  const int r = static_cast<int>(std::floor(0.5 * ppu));
  EXPECT_TRUE(Reddish(picture.pixel(px(-1) - r + 2, py(0))));
  EXPECT_FALSE(Reddish(picture.pixel(px(-1) - r - 2, py(0))));
  EXPECT_TRUE(Bluish(picture.pixel(px(1) + r - 2, py(0))));
  EXPECT_FALSE(Bluish(picture.pixel(px(1) + r + 2, py(0))));
  // Between the spheres and above them: the background.
  EXPECT_FALSE(Reddish(picture.pixel(px(0), py(0))) || Bluish(picture.pixel(px(0), py(0))));
  EXPECT_FALSE(Reddish(picture.pixel(px(-1), py(0.9))) || Bluish(picture.pixel(px(1), py(0.9))));
  m->Close(false);
  DestroyProjectManager(m);
}

// The bob of the pendulum as the view last drew it: the centre of its sphere's primitive.
bool DrawnBob(velto::ui::BenchWindow& bench, vector3& centre) {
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

// The pendulum's angle from the vertical (θ'' = −g/L sin θ from 30° at rest), by the classical
// Runge–Kutta method with steps of at most 10 µs: exact to far below the view's tolerance. The times are
// asked for in increasing order, and each integration goes on from where the last one stopped.
class PendulumReference {
 public:
  double AngleAt(double t) {
    const int n = static_cast<int>(std::ceil((t - t_) / 1e-5));
    const double h = n > 0 ? (t - t_) / n : 0.0;
    for (int i = 0; i < n; ++i) {
      const double k1t = w_, k1w = -kGl * std::sin(th_);
      const double k2t = w_ + 0.5 * h * k1w, k2w = -kGl * std::sin(th_ + 0.5 * h * k1t);
      const double k3t = w_ + 0.5 * h * k2w, k3w = -kGl * std::sin(th_ + 0.5 * h * k2t);
      const double k4t = w_ + h * k3w, k4w = -kGl * std::sin(th_ + h * k3t);
      th_ += h / 6 * (k1t + 2 * k2t + 2 * k3t + k4t);
      w_ += h / 6 * (k1w + 2 * k2w + 2 * k3w + k4w);
    }
    if (n > 0) t_ = t;
    return th_;
  }

 private:
  static constexpr double kGl = 9.80665 / 1.0;
  double t_ = 0.0, th_ = 30.0 * M_PI / 180.0, w_ = 0.0;
};

TEST(BenchWindow, ARunIsDrawnFrameByFrameWhereTheModelIs) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::BoxRecorder boxes(IDCANCEL);
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  const fs::path file = dir / "pendulum.vlr";
  velto::test::WriteFile(file, velto::test::ReadFile(velto::test::SourceDir() / "examples" / "pendulum.vlr"));
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  velto::test::PumpMessages();
  velto::frame::ShowProjectWindows(frame, false);
  velto::ui::BenchWindow* bench = velto::ui::BenchWindow::Find(m);
  ASSERT_NE(bench, nullptr);
  // The checks read where the view put the bob, not its pixels: a small view draws its 200 pictures in a
  // fraction of the time.
  MoveWindow(bench->GetWindow(), 0, 0, 320, 240, TRUE);
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  if (!PumpUntil([&] { return surface->IsReady(); }, 3000)) GTEST_SKIP() << "no OpenGL context on the window";
  ASSERT_TRUE(PumpUntil([&] { return bench->HasPicture(); }));
  struct Drawn {
    double time;
    vector3 bob;
  };
  std::vector<Drawn> drawn;
  // Every output step drawn (a view otherwise draws at most 60 pictures a second).
  velto::ui::BenchWindow::LiveDrawInterval() = std::chrono::milliseconds(0);
  velto::ui::BenchWindow::DrawObserver() = [&](velto::ui::BenchWindow& b) {
    vector3 c;
    if (&b == bench && DrawnBob(b, c)) drawn.push_back({velto::kernel_link::GetModelTime(), c});
  };
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen) << "calculation mode";
  ASSERT_TRUE(m->GetProject()->IsFixed());
  drawn.clear();
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen) << "dynamics: 4 s, output every 0.02 s";
  velto::ui::BenchWindow::DrawObserver() = nullptr;
  velto::ui::BenchWindow::LiveDrawInterval() = std::chrono::milliseconds(16);
  // A picture at every output step, each with the bob where the pendulum is at that step's time. The
  // run's own integration error grows to some 3e-5 m over the 4 s; a picture one output step late would
  // be off by a millimetre or more even at the turning points (half of g·sin 30° × (0.02 s)²).
  EXPECT_GE(drawn.size(), 195u);
  int checked = 0;
  std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) { return a.time < b.time; });
  // Each state once: the run hands a state over as new and again as its step done, and the picture
  // drawn for the first already shows it.
  const auto twice = std::adjacent_find(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) { return a.time == b.time; });
  EXPECT_EQ(twice, drawn.end()) << "the state at " << twice->time << " s drawn twice";
  PendulumReference reference;
  for (const Drawn& d : drawn) {
    if (d.time <= 0.0) continue;
    const double th = reference.AngleAt(d.time);
    EXPECT_NEAR(d.bob.x, std::sin(th), 2e-4) << d.time;
    EXPECT_NEAR(d.bob.z, -std::cos(th), 2e-4) << d.time;
    EXPECT_NEAR(d.bob.y, 0.0, 1e-9);
    ++checked;
  }
  EXPECT_GE(checked, 190);
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) {
    QDir().mkpath(shots);
    surface->GetWidget()->grabFramebuffer().save(QString(shots) + "/bench-pendulum.png");
  }
  if (m->GetProject()->IsFixed()) m->EndResearch(false);
  m->Close(false);
  DestroyProjectManager(m);
}


// A run with the view open goes at its own speed: of 4,000 output steps the view draws at most one picture
// each 1/60 s of the run, and once the run is over its last state.
TEST(BenchWindow, ALongRunIsDrawnAtMostSixtyTimesASecondAndItsLastStateAfterIt) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  velto::test::BoxRecorder boxes(IDCANCEL);
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  const fs::path file = dir / "pendulum.vlr";
  std::string text = velto::test::ReadFile(velto::test::SourceDir() / "examples" / "pendulum.vlr");
  const std::string step = "1e-8 [s], 0.02 [s]";
  ASSERT_NE(text.find(step), std::string::npos);
  text.replace(text.find(step), step.size(), "1e-8 [s], 0.001 [s]");
  velto::test::WriteFile(file, text);
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  velto::test::PumpMessages();
  velto::frame::ShowProjectWindows(frame, false);
  velto::ui::BenchWindow* bench = velto::ui::BenchWindow::Find(m);
  ASSERT_NE(bench, nullptr);
  MoveWindow(bench->GetWindow(), 0, 0, 320, 240, TRUE);
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  if (!PumpUntil([&] { return surface->IsReady(); }, 3000)) GTEST_SKIP() << "no OpenGL context on the window";
  ASSERT_TRUE(PumpUntil([&] { return bench->HasPicture(); }));
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen) << "calculation mode";
  ASSERT_TRUE(m->GetProject()->IsFixed());
  std::vector<std::pair<double, vector3>> drawn;
  velto::ui::BenchWindow::DrawObserver() = [&](velto::ui::BenchWindow& b) {
    vector3 c;
    if (&b == bench && DrawnBob(b, c)) drawn.push_back({velto::kernel_link::GetModelTime(), c});
  };
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen) << "dynamics: 4 s, output every 0.001 s";
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
  const std::size_t during = drawn.size();
  EXPECT_NEAR(velto::kernel_link::GetModelTime(), 4.0, 1e-9);
  EXPECT_LE(static_cast<double>(during), ms / 16.0 + 2.0) << ms << " ms";
  // Not each of the 4,000 output steps is drawn, however long a busy machine takes over the run (the
  // pace itself is the bound above).
  EXPECT_LT(during, 4000u);
  // After the run the view shows its last state, with the bob where the pendulum is at 4 s.
  velto::test::Settle();
  velto::ui::BenchWindow::DrawObserver() = nullptr;
  ASSERT_FALSE(drawn.empty());
  EXPECT_NEAR(drawn.back().first, 4.0, 1e-9);
  PendulumReference reference;
  const double th = reference.AngleAt(4.0);
  EXPECT_NEAR(drawn.back().second.x, std::sin(th), 2e-4);
  EXPECT_NEAR(drawn.back().second.z, -std::cos(th), 2e-4);
  if (m->GetProject()->IsFixed()) m->EndResearch(false);
  m->Close(false);
  DestroyProjectManager(m);
}

}  // namespace
