// The 3-D view's own menu commands on a real window (a virtual X display with Mesa's software renderer;
// skipped where the window gets no OpenGL context): the display settings (command 2123), whose filter
// page takes a kind of objects out of the picture at the pixels the projection gives while Cancel leaves
// the picture as it was, and the film commands (2144 settings, 2142 start and stop), whose film holds a
// frame for every picture of a run.
#include "Interface/DisplaySettingsDialog.h"
#include "Interface/DisplaySettingsPages.h"
#include "Interface/InterfaceMain.h"
#include "Interface/VideoDialogs.h"
#include "files/ProjectManager.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "render/Video.h"
#include "shell/FrameCommands.h"
#include "desk/WindowShell.h"
#include "tests/frame/BenchProgramFixture.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/AviReader.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "ui/BenchTools.h"
#include "ui/BenchWindow.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLineEdit>
#include "render/GLPictureWidget.h"
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

bool MenuPumpUntil(const std::function<bool()>& done, int ms = 8000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    velto::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

bool MenuRed(QRgb c) { return qRed(c) > 2 * qGreen(c) + 20 && qRed(c) > 2 * qBlue(c) + 20; }
bool MenuBlue(QRgb c) { return qBlue(c) > 2 * qRed(c) + 20 && qBlue(c) > 2 * qGreen(c) + 20; }

// The program with a project open in its 3-D view of 640 x 480 that has drawn its first picture; the
// Qt dialogs the commands open are handed to `onDialog`.
using ViewMenuProgram = velto::test::BenchProgram;

TEST(BenchWindow, TheFilterPageTakesBodiesOutOfThePictureAndCancelKeepsIt) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  // A red sphere carried by a body left of the origin, a free blue sphere right of it.
  ViewMenuProgram p(
      "color red=RGB( 255, 0, 0 );\n"
      "color blue=RGB( 0, 0, 255 );\n"
      "point left=point( -1 [m], 0 [m], 0 [m] );\n"
      "point right=point( 1 [m], 0 [m], 0 [m] );\n"
      "body carrier=body(  );\n"
      "solid a=sphere( left, 0.5 [m], mass = 1 [kg], color = red );\n"
      "body carrier < ( left, a );\n"
      "solid b=sphere( right, 0.5 [m], mass = 1 [kg], color = blue );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  const QImage before = p.Picture();
  const int w = before.width(), h = before.height();
  // Front view, x right and y up: a scene point lies at the window's centre moved by its offset from
  // the view's centre, times the canvas's scale.
  const velto::render::Easel3D& canvas = p.bench->GetDisplay().GetCanvas();
  const double ppu = canvas.GetPixelsPerUnit(), ch = canvas.GetCentreH(), cv = canvas.GetCentreV();
  auto px = [&](double x) { return static_cast<int>(std::lround(w / 2.0 + (x - ch) * ppu)); };
  auto py = [&](double y) { return static_cast<int>(std::lround(h / 2.0 - (y - cv) * ppu)); };
  const int ly = py(-0.3);  // below the centres, away from the names
  ASSERT_TRUE(MenuRed(before.pixel(px(-1), ly)));
  ASSERT_TRUE(MenuBlue(before.pixel(px(1), ly)));

  // Bodies hidden with the filters switched on, then Cancel: the picture is the same to the byte.
  int shown = 0;
  auto hideBodies = [&](QDialog& d, QDialogButtonBox::StandardButton press) {
    auto* dialog = dynamic_cast<velto::iface::DisplaySettingsDialog*>(&d);
    if (!dialog) return d.reject();
    ++shown;
    velto::iface::DisplayFilterPage& page = *dialog->FilterPage();
    velto::test::ClickButton(page.Box(131));
    velto::test::ClickButton(page.Box(559));
    velto::test::ClickBoxButton(d, press);
  };
  p.onDialog = [&](QDialog& d) { hideBodies(d, QDialogButtonBox::Cancel); };
  p.Command(2123);
  ASSERT_EQ(shown, 1) << "the view's settings command opens the settings";
  const QImage cancelled = p.Picture();
  EXPECT_EQ(cancelled, before);

  // The same with OK: the body's sphere is gone, the free one stays, nothing else moved.
  p.onDialog = [&](QDialog& d) { hideBodies(d, QDialogButtonBox::Ok); };
  p.Command(2123);
  ASSERT_EQ(shown, 2);
  const QImage filtered = p.Picture();
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) filtered.save(QString(shots) + "/bench-filtered.png");
  // Where the red sphere was: the background, as left of it.
  EXPECT_FALSE(MenuRed(before.pixel(px(-1.8), ly)));
  EXPECT_EQ(filtered.pixel(px(-1), ly), filtered.pixel(px(-1.8), ly));
  EXPECT_FALSE(MenuRed(filtered.pixel(px(-1), py(0))));
  EXPECT_EQ(filtered.pixel(px(1), ly), before.pixel(px(1), ly));
  EXPECT_TRUE(MenuBlue(filtered.pixel(px(1.4), py(0))));

  // The grid page of the same view: the grid on with a step of 0.5 m, drawn at once (the view plane
  // through the origin lies on a grid level).
  p.bench->GetDisplay().SetViewMatrix(matrix::Identity());
  p.bench->GetDisplay().SetViewPoint(vector3(0.0, 0.0, 0.0));
  p.bench->GetDisplay().SetZoom(2.0);
  const QImage level = p.Picture();
  p.onDialog = [&](QDialog& d) {
    auto* dialog = dynamic_cast<velto::iface::DisplaySettingsDialog*>(&d);
    if (!dialog || !dialog->GridPage()) return d.reject();
    ++shown;
    dialog->GridPage()->GridBox()->setChecked(true);
    dialog->GridPage()->LengthEdit()->setText("0.5");
    dialog->GridPage()->LengthEdit()->textEdited("0.5");
    velto::test::ClickBoxButton(d, QDialogButtonBox::Ok);
  };
  p.Command(2123);
  ASSERT_EQ(shown, 3);
  EXPECT_TRUE(p.bench->GetTools().IsGridShown());
  EXPECT_TRUE(p.boxes.boxes.empty()) << "a 0.5 m step suits the view: nothing is asked";
  EXPECT_DOUBLE_EQ(p.bench->GetTools().GetLengthStep(), 0.5);
  EXPECT_NE(p.Picture(), level);
}

TEST(BenchWindow, AFilmStartedAndStoppedFromTheViewsMenuHoldsEveryPictureOfTheRun) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  // The recordings' dialogs as the program installs them (given back at the end).
  const auto codecDialog = mvkVideo::CodecDialog();
  const auto setupDialog = mvkVideo::SetupDialog();
  const auto fileDialog = mvkVideo::FileDialog();
  velto::iface::InstallVideoDialogs();
  {
    // The pendulum in red, run for 3 s with a picture every 1/15 s.
    ViewMenuProgram p(
        "scalar length=1 [m];\n"
        "vector down=vector( 0, 0, -1 );\n"
        "vector hingeAxis=vector( 0 [m], 1 [m], 0 [m] );\n"
        "gravity g=parallel( down, g = 9.80665 [m/s2] );\n"
        "color red=RGB( 255, 0, 0 );\n"
        "body base=body(  );\n"
        "body bob=body(  );\n"
        "point pivot=point( 0 [m], 0 [m], 0 [m] );\n"
        "point centre=point( 0.5 [m], 0 [m], -0.8660254 [m] );\n"
        "solid ball=sphere( centre, 0.1 [m], mass = 2 [kg], color = red );\n"
        "body bob < ( centre, ball );\n"
        "set ground = base;\n"
        "joint hinge=rotational( base, bob, pivot, hingeAxis );\n"
        "command swing=autoRKF5( 3 [s], 0.001 [s], 1e-8 [s], 0.0666666666666667 [s], 1e-9, 1e-9 );\n"
        "set dynamics = swing;\n");
    ASSERT_NE(p.bench, nullptr);
    if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
    const fs::path film = p.dir / "swing.avi";
    std::vector<std::string> dialogs;
    p.onDialog = [&](QDialog& d) {
      if (auto* setup = dynamic_cast<velto::iface::VideoSetupDialog*>(&d)) {
        dialogs.push_back("setup");
        setup->FileEdit()->setText(QString::fromStdString((p.dir / "swing").string()));
        setup->RateEdit()->setText("15");
        setup->accept();
      } else if (auto* codec = dynamic_cast<velto::iface::VideoCodecDialog*>(&d)) {
        dialogs.push_back("codec");
        codec->UncompressedButton()->setChecked(true);
        codec->accept();
      } else {
        dialogs.push_back("other");
        d.reject();
      }
    };
    p.Command(2144);
    ASSERT_EQ(dialogs, std::vector<std::string>{"setup"});
    mvkVideo& video = p.bench->GetVideo();
    EXPECT_STREQ(video.GetFileName().c_str(), film.string().c_str());
    const auto boxes = [&] {
      return static_cast<DWORD>(GetWindowLongPtr(p.bench->GetWindow(), GWL_STYLE)) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    };
    ASSERT_EQ(boxes(), WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    p.Command(2142);
    ASSERT_TRUE(video.IsRecording());
    EXPECT_EQ(dialogs.back(), "codec");
    // While it records the frame can be neither minimised nor maximised, nor sized at its borders;
    // its caption still moves it.
    EXPECT_EQ(boxes(), 0u);
    const auto hitAt = [&](bool border) {
      RECT r{};
      GetWindowRect(p.bench->GetWindow(), &r);
      const int y = (r.top + r.bottom) / 2;
      POINT origin{0, 0};
      ClientToScreen(p.bench->GetWindow(), &origin);
      const POINT at = border ? POINT{r.right - 1, y} : POINT{(r.left + r.right) / 2, (r.top + origin.y) / 2 + 1};
      return SendMessage(p.bench->GetWindow(), WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
    };
    EXPECT_EQ(hitAt(true), HTCLIENT);
    EXPECT_EQ(hitAt(false), HTCAPTION);
    // While it records the settings stay shut.
    p.Command(2144);
    EXPECT_EQ(dialogs.size(), 2u);
    ASSERT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen) << "calculation mode";
    ASSERT_TRUE(p.m->GetProject()->IsFixed());
    ASSERT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen) << "dynamics";
    p.Command(2142);
    EXPECT_FALSE(video.IsRecording());
    EXPECT_EQ(boxes(), WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    EXPECT_EQ(hitAt(true), HTRIGHT);

    // A picture at 0, 1/15, ..., 3 s: frame k holds the picture of time k / 15 s, so the film of a 3-s
    // run holds 3 · 15 + 1 = 46 frames, the first at the run's start and the last at its end (the last
    // position plus one).
    const velto::test::AviFile f = velto::test::ReadAviFile(film);
    ASSERT_TRUE(f.ok) << f.fault;
    EXPECT_EQ(f.frames.size(), 46u);
    EXPECT_EQ(f.totalFrames, 46u);
    EXPECT_EQ(f.rate, 15u);
    EXPECT_EQ(f.bitCount, 24u);
    // The last frame is the view's picture at the run's end, pixel for pixel.
    const QImage view = p.Picture();
    ASSERT_EQ(QSize(static_cast<int>(f.width), static_cast<int>(f.height)), view.size());
    int differing = 0;
    for (int y = 0; y < view.height(); ++y)
      for (int x = 0; x < view.width(); ++x) {
        const COLORREF c = velto::test::FramePixel(f, 45, x, y);
        differing += (view.pixel(x, y) & 0xFFFFFFu) != (qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFFu) ? 1 : 0;
      }
    EXPECT_EQ(differing, 0);
    if (velto::test::HaveFfprobe()) {
      const std::string probe = velto::test::Probe(film);
      EXPECT_NE(probe.find("r_frame_rate=15/1"), std::string::npos) << probe;
      EXPECT_NE(probe.find("nb_read_frames=46"), std::string::npos) << probe;
    }
  }
  mvkVideo::CodecDialog() = codecDialog;
  mvkVideo::SetupDialog() = setupDialog;
  mvkVideo::FileDialog() = fileDialog;
}

}  // namespace

TEST(BenchWindow, TheCompositionPageTakesTheToolAndCoordinateBarsAwayAndCancelKeepsThem) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  ViewMenuProgram p("color red=RGB( 255, 0, 0 );\n"
                    "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                    "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  QWidget* picture = p.surface->GetWidget();
  RECT client{};
  GetClientRect(p.bench->GetWindow(), &client);
  const QRect withBars = picture->geometry();
  ASSERT_GT(withBars.top(), 0) << "the tool bar above the picture";
  ASSERT_LT(withBars.bottom() + 1, client.bottom) << "the coordinate bar below it";

  int shown = 0;
  auto compose = [&](bool toolBar, bool coordinateBar, QDialogButtonBox::StandardButton press) {
    p.onDialog = [&, toolBar, coordinateBar, press](QDialog& d) {
      auto* dialog = dynamic_cast<velto::iface::DisplaySettingsDialog*>(&d);
      if (!dialog || !dialog->CompositionPage()) return d.reject();
      ++shown;
      // The boxes show what the window shows now.
      EXPECT_EQ(dialog->CompositionPage()->ToolBarBox()->isChecked(), p.bench->IsToolBarShown());
      EXPECT_EQ(dialog->CompositionPage()->CoordinateBarBox()->isChecked(), p.bench->GetTools().IsBarShown());
      dialog->CompositionPage()->ToolBarBox()->setChecked(toolBar);
      dialog->CompositionPage()->CoordinateBarBox()->setChecked(coordinateBar);
      velto::test::ClickBoxButton(d, press);
    };
    p.Command(2123);
  };
  // Both bars off, then Cancel: the window is as it was.
  const QImage before = p.Picture();
  compose(false, false, QDialogButtonBox::Cancel);
  ASSERT_EQ(shown, 1);
  EXPECT_TRUE(p.bench->IsToolBarShown());
  EXPECT_TRUE(p.bench->GetTools().IsBarShown());
  EXPECT_EQ(picture->geometry(), withBars);
  EXPECT_EQ(p.Picture(), before);

  // With OK the picture takes the whole client area, and the sphere stays at its centre.
  compose(false, false, QDialogButtonBox::Ok);
  ASSERT_EQ(shown, 2);
  EXPECT_FALSE(p.bench->IsToolBarShown());
  EXPECT_FALSE(p.bench->GetTools().IsBarShown());
  EXPECT_EQ(picture->geometry(), QRect(0, 0, client.right, client.bottom));
  const QImage bare = p.Picture();
  EXPECT_EQ(bare.height(), client.bottom);
  EXPECT_TRUE(MenuRed(bare.pixel(bare.width() / 2, bare.height() / 2)));

  // The tool bar back alone: the picture starts below it again and reaches the bottom.
  compose(true, false, QDialogButtonBox::Ok);
  ASSERT_EQ(shown, 3);
  EXPECT_EQ(picture->geometry().top(), withBars.top());
  EXPECT_EQ(picture->geometry().bottom() + 1, client.bottom);
}

TEST(BenchWindow, F9ShowsTheProjectOnTheWholeScreenAndEscOnlyPutsItAside) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  ViewMenuProgram p("color red=RGB( 255, 0, 0 );\n"
                    "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                    "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  velto::test::PressKeyIn(p.bench->GetWindow(), Qt::Key_F9);
  velto::ui::BenchWindow* full = nullptr;
  for (velto::ui::BenchWindow* b : velto::ui::BenchWindow::All())
    if (b->IsFullScreen()) full = b;
  ASSERT_NE(full, nullptr);
  ASSERT_EQ(velto::ui::BenchWindow::All().size(), 2u) << "the window's own view stays";
  HWND window = full->GetWindow();
  // As large as the screen (a window manager may still frame it).
  RECT r{};
  GetClientRect(window, &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
  // A complete view: its tool bar and coordinate bar, and the project's sphere in the middle of its
  // picture.
  EXPECT_TRUE(full->IsToolBarShown());
  EXPECT_TRUE(full->GetTools().IsBarShown());
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&full->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(MenuPumpUntil([&] { return surface->IsReady() && full->HasPicture(); }));
  full->Redraw();
  const QImage picture = surface->GetWidget()->grabFramebuffer();
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) picture.save(QString(shots) + "/bench-full-screen.png");
  EXPECT_GT(picture.width(), 640);
  // The sphere of 0.5 m radius about the origin, placed by the canvas's centre and scale.
  const velto::render::Easel3D& canvas = full->GetDisplay().GetCanvas();
  const double ppu = canvas.GetPixelsPerUnit();
  const int cx = static_cast<int>(std::lround(picture.width() / 2.0 - canvas.GetCentreH() * ppu));
  const int cy = static_cast<int>(std::lround(picture.height() / 2.0 + canvas.GetCentreV() * ppu));
  const int radius = static_cast<int>(0.5 * ppu);
  ASSERT_GT(radius, 40);
  for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
    EXPECT_TRUE(MenuRed(picture.pixel(cx + d.x() * (radius - 12) + d.y() * 8, cy + d.y() * (radius - 12) + d.x() * 8)))
        << d.x() << "," << d.y();
    EXPECT_FALSE(MenuRed(picture.pixel(cx + d.x() * (radius + 12) + d.y() * 8, cy + d.y() * (radius + 12) + d.x() * 8)))
        << d.x() << "," << d.y();
  }
  // Esc puts it aside; closing it as a view closes it.
  velto::test::PressKeyIn(window, Qt::Key_Escape);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(IsIconic(window));
  // A view that covers the screen has no menu bar or caption of its own: the Close of the View menu the
  // frame gives it is handed to it.
  SendMessage(window, WM_COMMAND, MAKEWPARAM(2119, 0), 0);
  MenuPumpUntil([&] { return !IsWindow(window); }, 3000);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(velto::ui::BenchWindow::All().size(), 1u);
}

// F8 shows the project in stereo on the whole screen: a new full-screen view whose two eyes' pictures
// stand side by side (the sphere in each half), the window's own view left as it was; F8 in that view
// makes no other. F4 there puts the view aside while the group display attributes' dialog is open and
// brings it back after.
TEST(BenchWindow, F8ShowsTheProjectInStereoAndF4StepsAsideForTheGroupAttributes) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  ViewMenuProgram p("color red=RGB( 255, 0, 0 );\n"
                    "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                    "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  velto::test::PressKeyIn(p.bench->GetWindow(), Qt::Key_F8);
  velto::ui::BenchWindow* full = nullptr;
  for (velto::ui::BenchWindow* b : velto::ui::BenchWindow::All())
    if (b->IsFullScreen()) full = b;
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->GetDisplay().GetCanvas().GetStereo().enabled);
  EXPECT_FALSE(p.bench->GetDisplay().GetCanvas().GetStereo().enabled);
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&full->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(MenuPumpUntil([&] { return surface->IsReady() && full->HasPicture(); }));
  full->Redraw();
  const QImage picture = surface->GetWidget()->grabFramebuffer();
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) picture.save(QString(shots) + "/bench-stereo-f8.png");
  // Each eye's picture fills its half of the window: the sphere at each half's centre, nothing red at
  // the middle line between them.
  const int w = picture.width(), h = picture.height();
  int left = 0, right = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (MenuRed(picture.pixel(x, y))) ++(x < w / 2 ? left : right);
  EXPECT_GT(left, 1000);
  EXPECT_GT(right, 1000);
  EXPECT_NEAR(left, right, left / 5);
  EXPECT_TRUE(MenuRed(picture.pixel(w / 4, h / 2)));
  EXPECT_TRUE(MenuRed(picture.pixel(3 * w / 4, h / 2)));
  EXPECT_FALSE(MenuRed(picture.pixel(w / 2, h / 2)));
  HWND window = full->GetWindow();
  velto::test::PressKeyIn(window, Qt::Key_F8);
  EXPECT_EQ(velto::ui::BenchWindow::All().size(), 2u) << "the full-screen view draws in stereo itself";

  bool asideWhileOpen = false;
  std::string opened;
  auto previous = platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    opened += std::string(name ? name : "") + ";";
    asideWhileOpen = IsIconic(window) != FALSE;
    EndDialog(dialog, IDCANCEL);
  });
  velto::test::PressKeyIn(window, Qt::Key_F4);
  platform::SetModalDialogHook(previous);
  EXPECT_EQ(opened, "BENCHCONTENTS;");
  EXPECT_TRUE(asideWhileOpen);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_FALSE(IsIconic(window));
  EXPECT_TRUE(IsWindowVisible(window));
  // Closed as above: the full-screen view has no menu bar or caption of its own.
  SendMessage(window, WM_COMMAND, MAKEWPARAM(2119, 0), 0);
  MenuPumpUntil([&] { return !IsWindow(window); }, 3000);
}
