// A film of a run through a camera riding on the pendulum's bob, on the real window of a 3-D view (a
// virtual X display with Mesa's software renderer; skipped where the window gets no OpenGL context).
// The camera sits on a node of the bob two metres in front of it and looks at it, so in every frame of
// the film the bob fills the picture's centre while the pendulum swings. The film is read back by the
// test's own AVI reader and by ffprobe.
#include "files/ProjectManager.h"
#include "kvcore/kvmath.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "render/Camera.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "render/Video.h"
#include "shell/FrameCommands.h"
#include "desk/WindowShell.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/AviReader.h"
#include "tests/support/TestSupport.h"
#include "ui/BenchTools.h"
#include "ui/BenchWindow.h"
#include "model/geometry/Node.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include "render/GLPictureWidget.h"
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

bool FilmPumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    velto::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

bool FilmRed(COLORREF c) { return GetRValue(c) > 2 * GetGValue(c) + 20 && GetRValue(c) > 2 * GetBValue(c) + 20; }

// The pendulum of the examples with a bob of 0.1 m radius in red, run for 3 s with a picture every
// 1/15 s; a node on the bob 2 m in front of it (on -y) carries the camera, turned a quarter about its
// x axis so that it looks along +y at the bob.
constexpr const char* kFilmPendulum =
    "scalar length=1 [m];\n"
    "scalar angle0=30 [deg];\n"
    "vector down=vector( 0, 0, -1 );\n"
    "vector hingeAxis=vector( 0 [m], 1 [m], 0 [m] );\n"
    "gravity g=parallel( down, g = 9.80665 [m/s2] );\n"
    "color red=RGB( 255, 0, 0 );\n"
    "body base=body(  );\n"
    "body bob=body(  );\n"
    "point pivot=point( 0 [m], 0 [m], 0 [m] );\n"
    "point centre=point( length*sin(angle0), 0 [m], -length*cos(angle0) );\n"
    "point eye=point( length*sin(angle0), -2 [m], -length*cos(angle0) );\n"
    "node eyeNode=node( eye, 0 [rad], 0 [rad], 0 [rad] );\n"
    "solid ball=sphere( centre, 0.1 [m], mass = 2 [kg], color = red );\n"
    "body bob < ( centre, ball, eye, eyeNode );\n"
    "set ground = base;\n"
    "joint hinge=rotational( base, bob, pivot, hingeAxis );\n"
    "camera cam=camera( eyeNode, 40 [deg], cameraFiX = 90 [deg] );\n"
    "command swing=autoRKF5( 3 [s], 0.001 [s], 1e-8 [s], 0.0666666666666667 [s], 1e-9, 1e-9 );\n"
    "set dynamics = swing;\n";

TEST(BenchWindow, ACameraOnTheBobKeepsItAtTheCentreOfEveryFrameOfTheFilm) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::BoxRecorder boxes(IDCANCEL);
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  const fs::path file = dir / "camera.vlr";
  velto::test::WriteFile(file, kFilmPendulum);
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  HWND frame = kvShell->GetFrame();
  velto::test::PlaceFrameForClicks();
  velto::frame::ShowProjectWindows(frame, false);
  velto::ui::BenchWindow* bench = velto::ui::BenchWindow::Find(m);
  ASSERT_NE(bench, nullptr);
  MoveWindow(bench->GetWindow(), 0, 0, 400, 300, TRUE);
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  if (!FilmPumpUntil([&] { return surface->IsReady(); }, 3000)) GTEST_SKIP() << "no OpenGL context on the window";
  ASSERT_TRUE(FilmPumpUntil([&] { return bench->HasPicture(); }, 8000));
  auto* cam = dynamic_cast<camera*>(m->GetProject()->GetRoot()->FindChild(kvstring("cam")));
  ASSERT_NE(cam, nullptr);
  EXPECT_NEAR(cam->GetAspect(), 4.0 / 3.0, 1e-15);
  bench->GetDisplay().SetCamera(cam);
  FilmPumpUntil([] { return false; }, 300);

  mvkVideo& film = bench->GetVideo();
  film.SetFileName(kvstring((dir / "swing").string().c_str()));
  ASSERT_TRUE(film.Start());
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen) << "calculation mode";
  ASSERT_TRUE(m->GetProject()->IsFixed());
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen) << "dynamics: 3 s, a picture every 1/15 s";
  const int last = film.GetLastPosition();
  // The last picture of the view, as the film's last frame must hold it.
  const QImage shown = surface->GetWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
  film.Stop();
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) shown.save(QString(shots) + "/bench-camera-film.png");

  const velto::test::AviFile f = velto::test::ReadAviFile(dir / "swing.avi");
  ASSERT_TRUE(f.ok) << f.fault;
  // Pictures at 0, 1/15, ..., 3 s: frames 0 to 45.
  EXPECT_EQ(last, 45);
  ASSERT_EQ(f.frames.size(), static_cast<std::size_t>(last + 1));
  EXPECT_EQ(f.rate, 15u);
  const int w = static_cast<int>(f.width), h = static_cast<int>(f.height);
  ASSERT_EQ(w, shown.width());
  ASSERT_EQ(h, shown.height());
  // The bob's disc (some 0.1 / (2·tan 20°) of the half height, about 0.14 × h / 2) covers the centre
  // of every frame; well outside it is no red.
  const int r = static_cast<int>(0.1 / (2 * std::tan(20 * M_PI / 180)) * h / 2);
  for (int k = 0; k < static_cast<int>(f.frames.size()); ++k) {
    EXPECT_TRUE(FilmRed(velto::test::FramePixel(f, k, w / 2, h / 2))) << "frame " << k;
    EXPECT_TRUE(FilmRed(velto::test::FramePixel(f, k, w / 2 - r / 2, h / 2 + r / 2))) << "frame " << k;
    EXPECT_FALSE(FilmRed(velto::test::FramePixel(f, k, w / 2 - 2 * r, h / 2))) << "frame " << k;
    EXPECT_FALSE(FilmRed(velto::test::FramePixel(f, k, w / 2, h / 2 + 2 * r))) << "frame " << k;
  }
  // The last frame is the view's last picture, pixel for pixel.
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb c = shown.pixel(x, y);
      differing += velto::test::FramePixel(f, last, x, y) != RGB(qRed(c), qGreen(c), qBlue(c)) ? 1 : 0;
    }
  EXPECT_EQ(differing, 0);
  if (velto::test::HaveFfprobe()) {
    const std::string probe = velto::test::Probe(dir / "swing.avi");
    EXPECT_NE(probe.find("codec_name=rawvideo"), std::string::npos) << probe;
    EXPECT_NE(probe.find("r_frame_rate=15/1"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(last + 1)), std::string::npos) << probe;
  }
  bench->GetDisplay().SetCamera(nullptr);
  if (m->GetProject()->IsFixed()) m->EndResearch(false);
  m->Close(false);
  DestroyProjectManager(m);
}

TEST(BenchWindow, AViewFollowingALocalSystemOnTheBobKeepsItAtTheCentreOfEveryFrame) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  velto::test::BoxRecorder boxes(IDCANCEL);
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  // The same pendulum with a local system at the bob's centre, carried by the bob.
  std::string text = kFilmPendulum;
  const std::string members = "body bob < ( centre, ball, eye, eyeNode );";
  text.replace(text.find(members), members.size(),
               "node bobNode=node( centre, 0 [rad], 0 [rad], 0 [rad] );\nbody bob < ( centre, ball, eye, eyeNode, bobNode );");
  const fs::path file = dir / "follow.vlr";
  velto::test::WriteFile(file, text);
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  HWND frame = kvShell->GetFrame();
  velto::test::PlaceFrameForClicks();
  velto::frame::ShowProjectWindows(frame, false);
  velto::ui::BenchWindow* bench = velto::ui::BenchWindow::Find(m);
  ASSERT_NE(bench, nullptr);
  MoveWindow(bench->GetWindow(), 0, 0, 400, 300, TRUE);
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  if (!FilmPumpUntil([&] { return surface->IsReady(); }, 3000)) GTEST_SKIP() << "no OpenGL context on the window";
  ASSERT_TRUE(FilmPumpUntil([&] { return bench->HasPicture(); }, 8000));
  mvkPassport* bob = m->GetProject()->GetRoot()->FindChild(kvstring("bob"));
  ASSERT_NE(bob, nullptr);
  auto* node = dynamic_cast<mvkNode*>(m->GetProject()->GetRoot()->FindChild(kvstring("bobNode")));
  ASSERT_NE(node, nullptr);
  // Chosen as the base system, as a pick in the view chooses it: the view looks in its frame.
  bench->GetTools().SetBaseSystem(node, true);
  EXPECT_EQ(bench->GetDisplay().GetFollowed(), node);
  // Near enough for the ball to be a disc of some 60 px.
  bench->GetDisplay().SetZoom(0.25);
  bench->GetDisplay().ScalePrimitives();
  bench->Redraw();
  FilmPumpUntil([] { return false; }, 300);

  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen) << "calculation mode";
  ASSERT_TRUE(m->GetProject()->IsFixed());
  const vector3 start = node->GetWorldTrans().origin;
  mvkVideo& film = bench->GetVideo();
  film.SetFileName(kvstring((dir / "follow").string().c_str()));
  ASSERT_TRUE(film.Start());
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen) << "dynamics: 3 s, a picture every 1/15 s";
  film.Stop();
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
    surface->GetWidget()->grabFramebuffer().save(QString(shots) + "/bench-following.png");
  EXPECT_GT(EuclidNorm(node->GetWorldTrans().origin - start), 0.1) << "the bob swung";

  const velto::test::AviFile f = velto::test::ReadAviFile(dir / "follow.avi");
  ASSERT_TRUE(f.ok) << f.fault;
  ASSERT_GT(f.frames.size(), 40u);
  const int w = static_cast<int>(f.width), h = static_cast<int>(f.height);
  // The disc of 0.1 m radius at the view's scale about the centre of every frame, sampled on its left
  // diagonals (clear of the local system's axes and of the names written to the right of the
  // centre); nothing red well outside it.
  const int r = static_cast<int>(0.1 * std::min(w, h) / (2.0 * bench->GetScale()));
  ASSERT_GT(r, 20);
  for (int k = 0; k < static_cast<int>(f.frames.size()); ++k) {
    for (const int sy : {-1, 1})
      EXPECT_TRUE(FilmRed(velto::test::FramePixel(f, k, w / 2 - r / 2, h / 2 + sy * r / 2))) << "frame " << k << ", " << sy;
    EXPECT_FALSE(FilmRed(velto::test::FramePixel(f, k, w / 2 - 2 * r, h / 2 + r))) << "frame " << k;
  }
  // The world frame again: the view no longer follows.
  bench->GetTools().SelectBaseByName(kvstring("(world)"));
  EXPECT_EQ(bench->GetDisplay().GetFollowed(), nullptr);
  if (m->GetProject()->IsFixed()) m->EndResearch(false);
  m->Close(false);
  DestroyProjectManager(m);
}

}  // namespace
