// A person at the tools around a 3-D view, on a real window: the tool bar's mode buttons decide what a
// drag does (a turn by the trackball's angle, a shift that carries the picture with the cursor), the
// coordinate bar reads out the grid point under the cursor and moves the view plane to a typed depth,
// and the body-force display draws the forces of a hanging mass as arrows from their points, as long on
// the screen whatever the zoom. Buttons are pressed and the mouse moved as the window system's events.
// Needs an OpenGL context on the window (a virtual X display with Mesa's software renderer); skipped
// where there is none.
// Model headers come before Qt's, whose keyword macros would rename their members.
#include "desk/Broadcasts.h"
#include "desk/WindowShell.h"
#include "elements/bodies/SolidPrimitives.h"
#include "files/JournalSerialize.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "plots/PictureExport.h"
#include "platform/WinControls.h"
#include "platform/WinFileDialog.h"
#include "platform/WinGdi.h"
#include "platform/WinToolbar.h"
#include "platform/internal/Core.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "shell/FrameCommands.h"
#include "shell/ObjectMenu.h"
#include "platform/internal/QtBridge.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "Interface/InterfaceMain.h"
#include "Interface/MassSumDialog.h"
#include "ui/BenchBar.h"
#include "ui/BenchTools.h"
#include "ui/BenchWindow.h"
#include "ui/BodyForceView.h"
#include "ui/BodyForceDialog.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtGui/QImage>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include "render/GLPictureWidget.h"
#include <QtWidgets/QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

bool TbWaitFor(const std::function<bool()>& done, int ms = 8000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    velto::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

bool TbHasXcb() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return qpa && std::string(qpa) == "xcb";
}

bool TbIsRed(QRgb c) { return qRed(c) > 2 * qGreen(c) + 20 && qRed(c) > 2 * qBlue(c) + 20; }

void TbSend(QWidget* widget, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(p), QPointF(widget->mapToGlobal(p)), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &e);
  velto::test::PumpMessages();
}

void TbClick(QWidget* widget, QPoint p) {
  TbSend(widget, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  TbSend(widget, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

void TbDrag(QWidget* widget, QPoint from, QPoint to) {
  TbSend(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  TbSend(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  TbSend(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// A project opened in the program on a display, its view 720 × 480 on the screen (wide enough for every
// button of its tool bar).
struct TbView {
  velto::test::BoxRecorder boxes{IDCANCEL};
  velto::test::RunningProgram program{SW_SHOW};
  velto::test::TempDir dir;
  manager* m = nullptr;
  velto::ui::BenchWindow* bench = nullptr;
  velto::render::QtGLSurface* surface = nullptr;

  // False when the window gets no OpenGL context.
  bool Open(const std::string& text) {
    const fs::path file = dir / "tools.vlr";
    velto::test::WriteFile(file, text);
    m = CreateProjectManager();
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(m->Open(kvstring(file.string()), true, false));
    // The frame where the menu clicks are computed.
    velto::test::PlaceFrameForClicks();
    velto::frame::ShowProjectWindows(kvShell->GetFrame(), false);
    bench = velto::ui::BenchWindow::Find(m);
    EXPECT_NE(bench, nullptr);
    if (!bench) return false;
    MoveWindow(bench->GetWindow(), 0, 0, 720, 480, TRUE);
    surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
    if (!surface || !TbWaitFor([&] { return surface->IsReady(); }, 3000)) return false;
    EXPECT_TRUE(TbWaitFor([&] { return bench->HasPicture(); }));
    TbWaitFor([] { return false; }, 300);
    bench->Redraw();
    return true;
  }
  ~TbView() {
    if (m) {
      if (m->GetProject() && m->GetProject()->IsFixed()) m->EndResearch(true);
      m->Close(false);
      DestroyProjectManager(m);
    }
  }
  velto::render::GLPictureWidget* Picture() const { return surface->GetWidget(); }
  QImage Grab(const char* name) {
    bench->Redraw();
    const QImage picture = surface->GetWidget()->grabFramebuffer();
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) {
      QDir().mkpath(shots);
      picture.save(QString(shots) + "/" + name + ".png");
    }
    return picture;
  }
  // Presses a button of the view's tool bar where it is drawn.
  void PressButton(int command) {
    HWND toolbar = bench->GetBar()->GetToolbar();
    const auto index = SendMessage(toolbar, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0);
    ASSERT_GE(index, 0) << command;
    RECT r{};
    SendMessage(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    QToolBar* bar = Picture()->parentWidget()->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    const QPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QWidget* button = bar->childAt(centre);
    ASSERT_NE(button, nullptr) << command;
    TbClick(button, button->mapFrom(bar, centre));
  }
  // Where the view draws a world point for a view of this orientation, target and scale.
  QPoint Expected(const vector3& world, const matrix& orientation, const vector3& target, double scale) const {
    const SIZE s = bench->GetClientSize();
    const double ppu = std::min(s.cx, s.cy) / (2.0 * scale);
    const vector3 v = transpose(orientation) * world, t = transpose(orientation) * target;
    return QPoint(static_cast<int>(std::lround(s.cx / 2.0 + (v.x - t.x) * ppu)),
                  static_cast<int>(std::lround(s.cy / 2.0 - (v.y - t.y) * ppu)));
  }
};

double FieldNumber(HWND bar, int id) {
  char text[64] = {};
  GetDlgItemText(bar, id, text, sizeof text);
  return std::strtod(text, nullptr);
}

// Whether a coordinate field of the bar takes typing (the template names it coord1..coord3).
bool FieldEditable(QWidget* window, int field) {
  auto* edit = window->findChild<QLineEdit*>(QString("coord%1").arg(field));
  return edit && !edit->isReadOnly();
}

const char* const kTbSpheres =
    "color red=RGB( 255, 0, 0 );\n"
    "color blue=RGB( 0, 0, 255 );\n"
    "point left=point( -1 [m], 0 [m], 0 [m] );\n"
    "point right=point( 1 [m], 0 [m], 0 [m] );\n"
    "solid a=sphere( left, 0.5 [m], mass = 1 [kg], color = red );\n"
    "solid b=sphere( right, 0.5 [m], mass = 1 [kg], color = blue );\n";

// A 2 kg bob hanging at rest 1 m below a hinge (away from the vectors drawn at the origin): the hinge
// holds it up with m·g, its weight pulls down with m·g, no inertia force.
const char* const kTbPendulum =
    "vector down=vector( 0, 0, -1 );\n"
    "vector hingeAxis=vector( 0 [m], 1 [m], 0 [m] );\n"
    "gravity g=parallel( down, g = 9.80665 );\n"
    "body base=body(  );\n"
    "body bob=body(  );\n"
    "point pivot=point( 0.6 [m], 0 [m], 0.3 [m] );\n"
    "point centre=point( 0.6 [m], 0 [m], -0.7 [m] );\n"
    "solid ball=sphere( centre, 0.01 [m], mass = 2 [kg] );\n"
    "body bob < ( centre, ball );\n"
    "set ground = base;\n"
    "joint hinge=rotational( base, bob, pivot, hingeAxis );\n"
    "command hang=autoRKF5( 0.1 [s], 0.001 [s], 1e-8 [s], 0.02 [s], 1e-9, 1e-9 );\n"
    "set dynamics = hang;\n";

// The wheel as the window system reports it: to the window the picture fills, at a point of the picture.
void TbWheel(QWidget* picture, QPoint p, int delta) {
  QWidget* window = picture->parentWidget();
  const QPoint at = picture->mapTo(window, p);
  QWheelEvent e(QPointF(at), QPointF(window->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(window, &e);
  velto::test::PumpMessages();
}

// Clicks a button of a bar of the view (the coordinate bar's apply and kind buttons) where it is drawn.
void TbClickBarButton(HWND bar, int id) {
  QWidget* button = platform::internal::WidgetOf(GetDlgItem(bar, id));
  ASSERT_NE(button, nullptr) << id;
  ASSERT_TRUE(button->isEnabled()) << id;
  QTest::mouseClick(button, Qt::LeftButton);
  velto::test::PumpMessages();
}

}  // namespace

TEST(BenchWindow, ANewViewFitsTheModelTheWheelZoomsAboutTheCursorAndFitBringsTheWholeModelBack) {
  if (!TbHasXcb()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  TbView view;
  // A vector at the origin is drawn as an arrow whose length follows the zoom: at the fitted zoom it stays
  // inside the spheres' box, which alone decides the fit.
  if (!view.Open(std::string(kTbSpheres) + "vector up=vector( 0, 1, 0 );\n")) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow& bench = *view.bench;
  // The spheres span x −1.5…1.5 and y −0.5…0.5: the view is centred on the origin with half the box's
  // diagonal in the picture's shorter side.
  const double fitted = 0.5 * std::hypot(3.0, 1.0);
  EXPECT_NEAR(bench.GetScale(), fitted, 1e-6);
  EXPECT_NEAR(bench.GetTarget().x, 0.0, 1e-6);
  EXPECT_NEAR(bench.GetTarget().y, 0.0, 1e-6);
  const matrix front = matrix::Identity();
  QImage picture = view.Grab("bench-fitted");
  const QPoint red = view.Expected({-1, 0, 0}, front, bench.GetTarget(), bench.GetScale());
  EXPECT_TRUE(TbIsRed(picture.pixel(red))) << red.x() << "," << red.y();

  // The wheel forward over the red sphere's centre brings the model 1.5 times nearer, and that centre
  // stays under the cursor; backward takes it back.
  TbWheel(view.Picture(), red, 120);
  EXPECT_NEAR(bench.GetScale(), fitted / 1.5, 1e-9);
  EXPECT_EQ(view.Expected({-1, 0, 0}, front, bench.GetTarget(), bench.GetScale()), red);
  picture = view.Grab("bench-wheel-in");
  const SIZE s = bench.GetClientSize();
  const double radius = 0.5 * std::min(s.cx, s.cy) / (2.0 * bench.GetScale());
  EXPECT_TRUE(TbIsRed(picture.pixel(red)));
  EXPECT_TRUE(TbIsRed(picture.pixel(red.x(), red.y() + static_cast<int>(radius) - 3))) << "the sphere is larger";
  TbWheel(view.Picture(), QPoint(s.cx - 40, 40), -120);
  EXPECT_NEAR(bench.GetScale(), fitted, 1e-9);
  EXPECT_NE(view.Expected({0, 0, 0}, front, bench.GetTarget(), bench.GetScale()), QPoint(s.cx / 2, s.cy / 2));

  // Fit on the tool bar, with its hint, fits the model again.
  HWND toolbar = bench.GetBar()->GetToolbar();
  const auto index = SendMessage(toolbar, TB_COMMANDTOINDEX, velto::ui::BenchBar::kFit, 0);
  ASSERT_GE(index, 0);
  RECT r{};
  SendMessage(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  QToolBar* bar = view.Picture()->parentWidget()->findChild<QToolBar*>();
  ASSERT_NE(bar, nullptr);
  QWidget* button = bar->childAt(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  ASSERT_NE(button, nullptr);
  auto* tool = qobject_cast<QToolButton*>(button);
  ASSERT_NE(tool, nullptr);
  tool->defaultAction()->hover();
  EXPECT_EQ(tool->defaultAction()->toolTip().toStdString(), "Fit the model into the view");
  TbWheel(view.Picture(), red, 120);
  view.PressButton(velto::ui::BenchBar::kFit);
  EXPECT_NEAR(bench.GetScale(), fitted, 1e-6);
  EXPECT_NEAR(bench.GetTarget().x, 0.0, 1e-6);
  EXPECT_NEAR(bench.GetTarget().y, 0.0, 1e-6);

  // And so does the item of the View menu.
  TbWheel(view.Picture(), red, 120);
  TbWheel(view.Picture(), red, 120);
  ASSERT_NEAR(bench.GetScale(), fitted / 2.25, 1e-9);
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(2121), velto::test::MenuChoice::kChosen);
  EXPECT_NEAR(bench.GetScale(), fitted, 1e-6);
  EXPECT_NEAR(bench.GetTarget().x, 0.0, 1e-6);
}

// Ctrl+Insert typed in the view puts its picture on the clipboard: another program (xclip) reads it as a
// PNG of the picture's size, with the red sphere and the background where the view draws them.
// A fitted view maps the scene isotropically: in a wide and in a tall picture a scene point lands at
// the client centre + (x, −y) × pixels per unit, pixels per unit being the shorter side over the model's
// diameter (the spheres' box spans x −1.5…1.5, y −0.5…0.5); each sphere is as high as it is wide. The
// view's picture, as files and recorders ask for it, comes with the same centred mapping for GDI
// drawing over it: logical units are pixels, y upwards about the centre.
TEST(BenchWindow, TheFittedViewIsIsotropicAtAnyAspectAndItsPictureCarriesTheCentredMapping) {
  if (!TbHasXcb()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  TbView view;
  if (!view.Open(kTbSpheres)) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow& bench = *view.bench;
  const double radius = 0.5 * std::hypot(3.0, 1.0);
  const auto isBlue = [](QRgb c) { return qBlue(c) > 2 * qRed(c) + 20 && qBlue(c) > 2 * qGreen(c) + 20; };
  const SIZE windows[] = {{720, 400}, {460, 640}};
  for (const SIZE w : windows) {
    SCOPED_TRACE(std::to_string(w.cx) + " x " + std::to_string(w.cy));
    const SIZE before = bench.GetClientSize();
    MoveWindow(bench.GetWindow(), 0, 0, w.cx, w.cy, TRUE);
    ASSERT_TRUE(TbWaitFor([&] {
      const SIZE now = bench.GetClientSize();
      const RECT r = view.surface->GetClientRect();
      return (now.cx != before.cx || now.cy != before.cy) && r.right - r.left == now.cx && r.bottom - r.top == now.cy;
    }));
    view.PressButton(velto::ui::BenchBar::kFit);
    const SIZE s = bench.GetClientSize();
    const double ppu = std::min(s.cx, s.cy) / (2.0 * radius);
    const QImage picture = view.Grab(w.cx > w.cy ? "bench-mapping-wide" : "bench-mapping-tall");
    ASSERT_EQ(picture.width(), s.cx);
    const int half = static_cast<int>(0.5 * ppu);  // a sphere's radius in pixels
    for (const double x : {-1.0, 1.0}) {
      const QPoint centre(static_cast<int>(std::lround(s.cx / 2.0 + x * ppu)), static_cast<int>(std::lround(s.cy / 2.0)));
      const auto ours = [&](QPoint p) {
        const QRgb c = picture.pixel(p);
        return x < 0 ? TbIsRed(c) : isBlue(c);
      };
      EXPECT_TRUE(ours(centre)) << centre.x() << "," << centre.y();
      for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
        EXPECT_TRUE(ours(centre + d * (half - 3))) << "inside the outline " << d.x() << "," << d.y();
        EXPECT_FALSE(ours(centre + d * (half + 3))) << "beyond the outline " << d.x() << "," << d.y();
      }
    }

    // The picture into a memory context, as a picture file asks for it.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, s.cx, s.cy);
    HGDIOBJ old = SelectObject(dc, bitmap);
    velto::plots::PictureOptions options;
    options.right = s.cx;
    options.bottom = s.cy;
    options.noBackground = 0;
    SendMessage(bench.GetWindow(), velto::plots::kDrawPictureMessage, reinterpret_cast<WPARAM>(dc),
                reinterpret_cast<LPARAM>(&options));
    EXPECT_EQ(GetMapMode(dc), MM_ISOTROPIC);
    // 0.3 m above the red sphere's centre, in the mapping's units: a pixel of the sphere, on the screen
    // where the formula puts it.
    const int cx = s.cx / 2, cy = s.cy / 2;
    POINT above{cx - static_cast<int>(std::lround(ppu)), cy + static_cast<int>(std::lround(0.3 * ppu))};
    const POINT logical = above;
    ASSERT_TRUE(LPtoDP(dc, &above, 1));
    EXPECT_EQ(above.x, cx - std::lround(ppu));
    EXPECT_EQ(above.y, cy - std::lround(0.3 * ppu));
    const COLORREF there = GetPixel(dc, logical.x, logical.y);
    EXPECT_TRUE(TbIsRed(qRgb(GetRValue(there), GetGValue(there), GetBValue(there))));
    // A black square drawn there covers those pixels of the picture.
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    const RECT square{logical.x - 2, logical.y - 2, logical.x + 3, logical.y + 3};
    FillRect(dc, &square, black);
    DeleteObject(black);
    SelectObject(dc, old);
    DeleteDC(dc);
    int bw = 0, bh = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(platform::GetBitmapPixels(bitmap, &bw, &bh, &pixels));
    EXPECT_EQ(pixels[static_cast<std::size_t>(above.y) * bw + above.x] & 0xFFFFFF, 0u);
    const std::uint32_t beside = pixels[static_cast<std::size_t>(above.y) * bw + above.x + 6];
    EXPECT_TRUE(TbIsRed(beside)) << "the picture itself is copied in place";
    DeleteObject(bitmap);
  }
}

TEST(BenchWindow, CtrlInsertPutsTheViewsPictureOnTheClipboard) {
  if (!TbHasXcb()) GTEST_SKIP() << "no display with OpenGL";
  if (std::system("xclip -version >/dev/null 2>&1") != 0 || std::system("xdotool version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xclip or xdotool is missing";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  TbView view;
  if (!view.Open(kTbSpheres)) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow& bench = *view.bench;
  const QImage shown = view.Grab("bench-before-copy");
  const QPoint red = view.Expected({-1, 0, 0}, matrix::Identity(), bench.GetTarget(), bench.GetScale());
  ASSERT_TRUE(TbIsRed(shown.pixel(red)));
  const QRgb sphere = shown.pixel(red), background = shown.pixel(3, 3);

  // The program asks the display whether Ctrl is held: the display's own key holds it.
  QWidget* window = view.Picture()->parentWidget();
  window->activateWindow();
  SetFocus(bench.GetWindow());
  ASSERT_EQ(std::system("xdotool keydown ctrl"), 0);
  QTest::keyClick(window, Qt::Key_Insert, Qt::ControlModifier);
  for (int round = 0; round < 4; ++round) {
    MSG msg{};
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) kvShell->ProcessMessage(msg);
  }
  ASSERT_EQ(std::system("xdotool keyup ctrl"), 0);

  // The program answers xclip's request from its own loop while xclip runs.
  const fs::path file = view.dir / "clipboard.png";
  QProcess xclip;
  xclip.setStandardOutputFile(QString::fromStdString(file.string()));
  xclip.start("xclip", {"-selection", "clipboard", "-o", "-t", "image/png"});
  ASSERT_TRUE(TbWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
  ASSERT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
  const SIZE s = bench.GetClientSize();
  const auto sample = [](QPoint p, QRgb c) {
    return " " + std::to_string(p.x()) + "," + std::to_string(p.y()) + "," + std::to_string(qRed(c)) + "," +
           std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c));
  };
  const std::string script = (velto::test::SourceDir() / "tests" / "plots" / "read_png.py").string();
  const std::string cmd = "python3 " + script + " " + file.string() + " " + std::to_string(s.cx) + " " + std::to_string(s.cy) +
                          sample(red, sphere) + sample(QPoint(3, 3), background);
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

TEST(BenchWindow, TheToolBarsModeButtonsDecideWhatADragDoes) {
  if (!TbHasXcb()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  TbView view;
  if (!view.Open(kTbSpheres)) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow& bench = *view.bench;
  velto::ui::BenchBar* bar = bench.GetBar();
  ASSERT_NE(bar, nullptr);

  // The picture lies between the tool bar above it and the coordinate bar below it.
  RECT client{};
  GetClientRect(bench.GetWindow(), &client);
  const int top = bar->GetHeight(), bottom = bench.GetTools().GetBarHeight();
  EXPECT_GT(top, 20);
  EXPECT_GT(bottom, 20);
  EXPECT_EQ(view.Picture()->geometry().top(), top);
  EXPECT_EQ(view.Picture()->geometry().height(), client.bottom - top - bottom);
  RECT coordinates{};
  GetWindowRect(bench.GetTools().GetBarWindow(), &coordinates);
  POINT corner{client.right, client.bottom};
  ClientToScreen(bench.GetWindow(), &corner);
  EXPECT_EQ(coordinates.bottom, corner.y);
  EXPECT_EQ(bench.GetMode(), 0);

  // The rotate button: a drag to the right turns the view about its y axis by twice the angle between
  // the two points lifted onto the trackball's sphere of radius² (w/2)² + (h/2)².
  const SIZE s = bench.GetClientSize();
  const int cx = s.cx / 2, cy = s.cy / 2;
  view.PressButton(160);
  EXPECT_EQ(bench.GetMode(), 3);
  EXPECT_TRUE(bar->IsButtonChecked(160));
  TbSend(view.Picture(), QEvent::MouseMove, QPoint(cx, cy), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(bench.GetTools().GetShownCursor(), LoadCursor(kvShell->GetResources(), MAKEINTRESOURCE(210)))
      << "the rotation cursor";
  TbDrag(view.Picture(), QPoint(cx + 20, cy), QPoint(cx + 140, cy));
  const double r2 = (s.cx / 2.0) * (s.cx / 2.0) + (s.cy / 2.0) * (s.cy / 2.0);
  const double az = std::sqrt(r2 - 20.0 * 20.0), bz = std::sqrt(r2 - 140.0 * 140.0);
  const double a = -2.0 * std::atan2(std::fabs(20.0 * bz - 140.0 * az), 20.0 * 140.0 + az * bz);
  const matrix turned = matrix::FromRows(std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a));
  const matrix o = bench.GetOrientation();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(o(i, j), turned(i, j), 1e-6) << i << "," << j;
  // Pressed again, the button gives mode 0 back (the hidden button of no mode is checked).
  view.PressButton(160);
  EXPECT_EQ(bench.GetMode(), 0);
  EXPECT_TRUE(bar->IsButtonChecked(168));

  // The shift button: the picture follows the cursor, the red sphere's centre moves by the drag.
  bench.GetDisplay().SetViewMatrix(matrix::Identity());
  const vector3 target = bench.GetTarget();
  const double scale = bench.GetScale();
  view.PressButton(161);
  EXPECT_EQ(bench.GetMode(), 4);
  EXPECT_FALSE(bar->IsButtonChecked(160));
  const QPoint red = view.Expected({-1, 0, 0}, matrix::Identity(), target, scale);
  ASSERT_TRUE(TbIsRed(view.Grab("toolbar-before-shift").pixel(red)));
  TbDrag(view.Picture(), QPoint(cx, cy), QPoint(cx + 90, cy + 70));
  TbWaitFor([] { return false; }, 600);  // the release waits for a second click
  const QImage shifted = view.Grab("toolbar-shifted");
  EXPECT_TRUE(TbIsRed(shifted.pixel(red + QPoint(90, 70)))) << "the sphere's centre went with the cursor";
  EXPECT_FALSE(TbIsRed(shifted.pixel(red))) << "and left its old place";
  EXPECT_NEAR(bench.GetScale(), scale, 1e-12 * scale) << "a shift keeps the scale";

  // Zoom in, then zoom out, then zoom out pressed again: mode 0, not the other zoom mode.
  view.PressButton(162);
  EXPECT_EQ(bench.GetMode(), 5);
  view.PressButton(163);
  EXPECT_EQ(bench.GetMode(), 6);
  EXPECT_FALSE(bar->IsButtonChecked(162));
  view.PressButton(163);
  EXPECT_EQ(bench.GetMode(), 0);
  // Without the results of a run the body-force buttons cannot be used.
  for (int id : {170, 171, 166}) EXPECT_FALSE(bar->IsButtonEnabled(id)) << id;
}

TEST(BenchWindow, TheCoordinateBarReadsOutTheGridPointUnderTheCursorAndMovesTheViewPlane) {
  if (!TbHasXcb()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  TbView view;
  if (!view.Open("point far=point( 1 [m], 1 [m], 0 [m] );\n")) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow& bench = *view.bench;
  velto::ui::BenchTools& tools = bench.GetTools();
  HWND bar = tools.GetBarWindow();
  ASSERT_NE(bar, nullptr);

  // A top view of the plane z = 0.3 m, 1.5 m from the centre to the shorter edge, grid and snapping on
  // with the 0.1 m step.
  bench.GetDisplay().SetViewMatrix(matrix::Identity());
  bench.GetDisplay().SetZoom(1.5);
  bench.GetDisplay().SetViewPoint(vector3(0.0, 0.0, 0.3));
  bench.Redraw();
  view.PressButton(velto::ui::BenchBar::kGrid);
  // Snapping has no item or button of its own in the view (a box of the display settings' grid page).
  SendMessage(bench.GetWindow(), WM_COMMAND, 2126, 0);
  ASSERT_TRUE(tools.IsGridOn());
  ASSERT_TRUE(tools.IsSnapOn());
  EXPECT_TRUE(bench.GetBar()->IsButtonChecked(2125)) << "the grid button is pressed while the grid is on";

  // The cursor over the world point (0.26, −0.04) of the plane reads out the nearest node (0.3, 0, 0.3).
  const SIZE s = bench.GetClientSize();
  const double ppu = std::min(s.cx, s.cy) / (2.0 * 1.5);
  auto at = [&](double x, double y) {
    return QPoint(static_cast<int>(std::lround(s.cx / 2.0 + x * ppu)), static_cast<int>(std::lround(s.cy / 2.0 - y * ppu)));
  };
  TbSend(view.Picture(), QEvent::MouseMove, at(0.26, -0.04), Qt::NoButton, Qt::NoButton);
  EXPECT_NEAR(FieldNumber(bar, 101), 0.3, 1e-12);
  EXPECT_NEAR(FieldNumber(bar, 102), 0.0, 1e-12);
  EXPECT_NEAR(FieldNumber(bar, 103), 0.3, 1e-12);
  TbSend(view.Picture(), QEvent::MouseMove, at(-0.43, 0.61), Qt::NoButton, Qt::NoButton);
  EXPECT_NEAR(FieldNumber(bar, 101), -0.4, 1e-12);
  EXPECT_NEAR(FieldNumber(bar, 102), 0.6, 1e-12);

  // Looking down Z only the depth (z) can be typed, and only its button applies it.
  struct Field {
    int field, button;
    bool editable;
  } const fields[] = {{1, 104, false}, {2, 105, false}, {3, 106, true}};
  QWidget* window = view.Picture()->parentWidget();
  for (const Field& f : fields) {
    EXPECT_EQ(FieldEditable(window, f.field), f.editable) << f.field;
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(bar, f.button)) != 0, f.editable) << f.button;
  }
  // A typed depth of 0.5 m puts the view plane there: the target moves along the viewing direction only.
  SetDlgItemText(bar, 103, "0.5");
  TbClickBarButton(bar, 106);
  EXPECT_NEAR(bench.GetTarget().z, 0.5, 1e-12);
  EXPECT_NEAR(bench.GetTarget().x, 0.0, 1e-12);
  EXPECT_NEAR(bench.GetTarget().y, 0.0, 1e-12);
  TbSend(view.Picture(), QEvent::MouseMove, at(0.26, -0.04), Qt::NoButton, Qt::NoButton);
  EXPECT_NEAR(FieldNumber(bar, 103), 0.5, 1e-12);
  // A text that is no number: a warning, and the view stays.
  view.boxes.boxes.clear();
  SetDlgItemText(bar, 103, "abc");
  TbClickBarButton(bar, 106);
  ASSERT_EQ(view.boxes.boxes.size(), 1u);
  EXPECT_NE(std::string(view.boxes.boxes[0].text.c_str()).find("not a number"), std::string::npos)
      << view.boxes.boxes[0].text.c_str();
  EXPECT_NEAR(bench.GetTarget().z, 0.5, 1e-12);

  // The cylindrical kind from the kind menu: in a top view the height stays the typed field, the angle
  // and the radius do not apply; the first unit becomes the angle's.
  velto::ui::BenchTools::KindMenuTracker() = [](HMENU) { return static_cast<int>(velto::ui::BenchTools::kCylindrical); };
  TbClickBarButton(bar, 107);
  velto::ui::BenchTools::KindMenuTracker() = nullptr;
  EXPECT_EQ(tools.GetKind(), velto::ui::BenchTools::kCylindrical);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(bar, 106)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(bar, 104)));
  char unit[32] = {}, length[32] = {};
  GetDlgItemText(bar, 108, unit, sizeof unit);
  GetDlgItemText(bar, 109, length, sizeof length);
  EXPECT_STRNE(unit, length);
  // Over (0.3, 0.4) the read-out is the polar angle, the radius 0.5 and the height.
  TbSend(view.Picture(), QEvent::MouseMove, at(0.3, 0.4), Qt::NoButton, Qt::NoButton);
  EXPECT_NEAR(FieldNumber(bar, 102), 0.5, 1e-12);
  EXPECT_NEAR(FieldNumber(bar, 103), 0.5, 1e-12);
}

TEST(BenchWindow, TheForcesOnAHangingMassAreArrowsFromTheirPointsOfTheSameScreenLengthAtAnyZoom) {
  if (!TbHasXcb()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  TbView view;
  if (!view.Open(kTbPendulum)) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow& bench = *view.bench;
  velto::ui::BenchBar* bar = bench.GetBar();
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen) << "calculation mode";
  ASSERT_TRUE(view.m->GetProject()->IsFixed());
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen) << "run";
  ASSERT_TRUE(TbWaitFor([&] { return view.m->GetProject()->GetRunState() > 3; }));
  TbWaitFor([] { return false; }, 300);

  // Seen from the front (looking along +Y, Z up), the middle of the pendulum at the middle of the
  // picture.
  const matrix front = matrix::FromRows(1, 0, 0, 0, 0, -1, 0, 1, 0);
  const vector3 middle(0.6, 0.0, -0.2);
  auto look = [&](double scale) {
    bench.GetDisplay().SetViewMatrix(front);
    bench.GetDisplay().SetViewPoint(middle);
    bench.GetDisplay().SetZoom(scale);
    bench.GetDisplay().ScalePrimitives();
    bench.Redraw();
  };
  look(2.0);
  ASSERT_TRUE(bar->IsButtonEnabled(170)) << "the results of a run are there";
  view.PressButton(170);
  EXPECT_TRUE(bench.IsForceDisplayOn());
  ASSERT_TRUE(bar->IsButtonEnabled(171));
  ASSERT_TRUE(bar->IsButtonEnabled(166));
  velto::ui::BodyForceView* forces = bench.GetForceView();
  ASSERT_NE(forces, nullptr);
  // The body-choice mode: a click on the bob shows its forces (the weight and the hinge's load; its
  // inertia force only when asked for), the first ones setting the scale: the longest force, m·g, is
  // drawn half the scene size long.
  view.PressButton(166);
  EXPECT_EQ(bench.GetMode(), 7);
  const QPoint bob = view.Expected({0.6, 0, -0.7}, front, middle, 2.0);
  TbClick(view.Picture(), bob);
  mvkPassport* bobBody = view.m->GetProject()->GetRoot()->FindChild(kvstring("bob"));
  ASSERT_NE(bobBody, nullptr);
  const std::vector<mvkImageForce*> ofBob = forces->ImagesOfBody(bobBody);
  ASSERT_EQ(ofBob.size(), 3u);
  int shown = 0;
  for (mvkImageForce* image : ofBob) shown += forces->IsShown(image) ? 1 : 0;
  EXPECT_EQ(shown, 2);
  const double mg = 2.0 * 9.80665;
  EXPECT_NEAR(forces->GetRelativeForceScale(), 0.5 / mg, 1e-6 / mg);
  EXPECT_EQ(forces->GetCalcLevels(), 1) << "the shown forces are computed for every frame";
  // All bodies: the ground's reaction joins (the ground has neither inertia force nor weight), the
  // scale stays, and the display still holds one level of force calculation.
  view.PressButton(171);
  EXPECT_EQ(forces->GetImages().size(), 4u);
  mvkPassport* ground = view.m->GetProject()->GetRoot()->FindChild(kvstring("base"));
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(forces->ImagesOfBody(ground).size(), 1u);
  EXPECT_NEAR(forces->GetRelativeForceScale(), 0.5 / mg, 1e-6 / mg);
  EXPECT_EQ(forces->GetCalcLevels(), 1);
  // A body's images are made once; switching on twice takes no second level.
  std::vector<mvkImageForce*> again;
  EXPECT_FALSE(forces->BuildBodyImages(bobBody, again));
  EXPECT_EQ(again.size(), 3u);
  EXPECT_EQ(forces->GetImages().size(), 4u);
  forces->SwitchOn();
  EXPECT_EQ(forces->GetCalcLevels(), 1);

  const QRgb background = [&] {
    const COLORREF c = bench.GetDisplay().GetCanvas().GetBackgroundRGB();
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
  }();
  auto inked = [&](const QImage& picture, QPoint p) {
    for (int dx = -1; dx <= 1; ++dx) {
      const QRgb c = picture.pixel(p.x() + dx, p.y());
      if (std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
              std::abs(qBlue(c) - qBlue(background)) > 60)
        return true;
    }
    return false;
  };
  for (const double scale : {2.0, 4.0}) {
    look(scale);
    const QImage picture = view.Grab(scale == 2.0 ? "forces-near" : "forces-far");
    const SIZE s = bench.GetClientSize();
    // Half the scene size on the screen: 0.5·scale world units at min(w, h)/(2·scale) pixels each.
    const int length = static_cast<int>(std::lround(std::min(s.cx, s.cy) / 4.0));
    const QPoint pivot = view.Expected({0.6, 0, 0.3}, front, middle, scale);
    const QPoint centre = view.Expected({0.6, 0, -0.7}, front, middle, scale);
    // The hinge's load on the bob points up from the pivot, the weight down from the bob's centre.
    for (int k = 3; k < length - 8; k += 4) {
      EXPECT_TRUE(inked(picture, pivot - QPoint(0, k))) << "scale " << scale << ", " << k << " px above the pivot";
      EXPECT_TRUE(inked(picture, centre + QPoint(0, k))) << "scale " << scale << ", " << k << " px below the bob";
    }
    EXPECT_FALSE(inked(picture, pivot - QPoint(0, length + 6))) << "scale " << scale << ": the arrow ends there";
    EXPECT_FALSE(inked(picture, centre + QPoint(0, length + 6))) << "scale " << scale;
    EXPECT_FALSE(inked(picture, pivot + QPoint(40, -length / 2))) << "nothing beside the arrow";
  }
  // Switched off, the arrows go and the force calculation is released.
  view.PressButton(170);
  EXPECT_FALSE(bench.IsForceDisplayOn());
  EXPECT_EQ(forces->GetCalcLevels(), 0);
  look(2.0);
  const QImage off = view.Grab("forces-off");
  const QPoint pivot = view.Expected({0.6, 0, 0.3}, front, middle, 2.0);
  EXPECT_FALSE(inked(off, pivot - QPoint(0, 30)));
  EXPECT_FALSE(inked(off, view.Expected({0.6, 0, -0.7}, front, middle, 2.0) + QPoint(0, 30)));

  // Leaving research takes the results away: the body-force buttons are disabled and the body-choice
  // mode is dropped.
  view.PressButton(170);
  view.PressButton(166);
  ASSERT_EQ(bench.GetMode(), 7);
  view.m->EndResearch(false);
  velto::test::PumpMessages();
  ASSERT_FALSE(view.m->GetProject()->IsFixed());
  for (int id : {170, 171, 166}) EXPECT_FALSE(bar->IsButtonEnabled(id)) << id;
  EXPECT_EQ(bench.GetMode(), 0);
}

// A stored journal opened from the File menu shows its first frame: a pendulum of 0.5 m let go from rest
// at 60°. The force display computes the forces of that frame (the hinge pulls the bob along the rod
// with m·g·cos 60°, whatever state the run ended in), the research journal takes no frame of it, and
// switching the display off lets the computation go.
TEST(BenchWindow, TheForcesOfAViewedJournalAreComputedForTheFrameItShows) {
  if (!TbHasXcb()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  const std::string swinging = [] {
    std::string text = kTbPendulum;
    const std::string hanging = "point centre=point( 0.6 [m], 0 [m], -0.7 [m] );";
    text.replace(text.find(hanging), hanging.size(), "point centre=point( 1.0330127019 [m], 0 [m], 0.05 [m] );");
    return text;
  }();
  TbView view;
  if (!view.Open(swinging)) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow& bench = *view.bench;
  manager* m = view.m;
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen);
  ASSERT_TRUE(TbWaitFor([&] {
    JournalSerialize* j = m->GetResearchJournal();
    return j && j->GetFrameCount() > 5 && m->GetCommandLockCount() == 0 && m->GetProject()->GetRunState() > 3;
  }));
  JournalSerialize* research = m->GetResearchJournal();
  ASSERT_TRUE(research->FlushFrames());
  const int recorded = research->GetFrameCount();
  const fs::path stored = view.dir / "kept.vpp";
  fs::copy_file(research->GetName().ToUtf8(), stored);

  platform::SetFileDialogHook([&](const platform::FileDialogRequest&) {
    platform::FileDialogAnswer a;
    a.chosen = true;
    a.name = stored.string();
    a.filterIndex = 1;
    return a;
  });
  const bool opened = (velto::test::ChooseFromFrameMenu(1103) == velto::test::MenuChoice::kChosen);
  platform::SetFileDialogHook(nullptr);
  ASSERT_TRUE(opened) << "Open results... is offered in the research";
  ASSERT_TRUE(m->IsJournalOpenForReading());
  ASSERT_TRUE(m->IsJournalView());
  EXPECT_EQ(m->GetProject()->GetModel(), nullptr) << "the journal view holds no computational model";

  velto::test::PumpMessages();
  bench.GetBar()->Update();
  ASSERT_TRUE(bench.GetBar()->IsButtonEnabled(170));
  view.PressButton(170);
  view.PressButton(171);  // every body
  ASSERT_TRUE(bench.IsForceDisplayOn());
  EXPECT_EQ(m->GetForceCalcDepth(), 1);
  EXPECT_NE(m->GetProject()->GetModel(), nullptr);
  mvkPassport* bob = m->GetProject()->GetRoot()->FindChild(kvstring("bob"));
  ASSERT_NE(bob, nullptr);
  mvkImageForce* hinge = nullptr;
  for (mvkImageForce* image : bench.GetForceView()->ImagesOfBody(bob))
    if (image->GetKind() != mvkImageForce::kGravityKind && image->GetKind() != mvkImageForce::kInertiaKind) hinge = image;
  ASSERT_NE(hinge, nullptr);
  vector3 force, moment;
  hinge->GetForce(force, moment);
  // Let go from rest: along the rod towards the pivot, (−sin 60°, 0, cos 60°), the hinge pulls with
  // m·g·cos 60°; across it, the ball's own inertia Ic = 2/5·m·r² takes the share Ic / (Ic + m·L²) of the
  // weight's part m·g·sin 60°, which the hinge holds back along (cos 60°, 0, sin 60°).
  const double mg = 2.0 * 9.80665, ic = 0.4 * 2.0 * 0.01 * 0.01;
  const double along = mg * 0.5, across = mg * std::sqrt(0.75) * ic / (ic + 2.0 * 0.25);
  EXPECT_NEAR(force.x, -along * std::sqrt(0.75) + across * 0.5, 1e-6);
  EXPECT_NEAR(force.y, 0.0, 1e-9);
  EXPECT_NEAR(force.z, along * 0.5 + across * std::sqrt(0.75), 1e-6);
  EXPECT_EQ(research->GetFrameCount(), recorded) << "the forces of a viewed frame are no frame of the research";

  view.PressButton(170);
  EXPECT_FALSE(bench.IsForceDisplayOn());
  EXPECT_EQ(m->GetForceCalcDepth(), 0);
  EXPECT_EQ(m->GetProject()->GetModel(), nullptr);
}

TEST(BenchWindow, TheBodyForceDialogChoosesWhichArrowsAreDrawnHowLongAndAboutWhichPoint) {
  if (!TbHasXcb()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  TbView view;
  // A point level with the pivot, 0.3 m beside it: the hinge's load m·g (straight up) taken about it has
  // the moment 0.3 m·m·g.
  if (!view.Open(std::string(kTbPendulum) + "point side=point( 0.9 [m], 0 [m], 0.3 [m] );\n"))
    GTEST_SKIP() << "no OpenGL context on the window";
  using velto::ui::BodyForceDialog;
  velto::ui::BenchWindow& bench = *view.bench;
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen) << "calculation mode";
  ASSERT_TRUE(view.m->GetProject()->IsFixed());
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen) << "run";
  ASSERT_TRUE(TbWaitFor([&] { return view.m->GetProject()->GetRunState() > 3; }));
  TbWaitFor([] { return false; }, 300);
  const matrix front = matrix::FromRows(1, 0, 0, 0, 0, -1, 0, 1, 0);
  const vector3 middle(0.6, 0.0, -0.2);
  bench.GetDisplay().SetViewMatrix(front);
  bench.GetDisplay().SetViewPoint(middle);
  bench.GetDisplay().SetZoom(2.0);
  bench.GetDisplay().ScalePrimitives();
  bench.ShowPoints();
  bench.Redraw();
  bench.GetBar()->Update();
  view.PressButton(170);
  view.PressButton(166);
  const QPoint bob = view.Expected({0.6, 0, -0.7}, front, middle, 2.0);
  TbClick(view.Picture(), bob);
  mvkPassport* bobBody = view.m->GetProject()->GetRoot()->FindChild(kvstring("bob"));
  ASSERT_EQ(BodyForceDialog::All().size(), 1u) << "a click on the bob in the body-choice mode opens its dialog";
  BodyForceDialog* dialog = BodyForceDialog::All().front();
  EXPECT_EQ(dialog->GetBody(), bobBody);
  EXPECT_TRUE(dialog->windowTitle().startsWith("bob")) << dialog->windowTitle().toStdString();
  velto::test::ClickButton(dialog->PinButton());  // it stays while the test works in the view
  TbClick(view.Picture(), bob);
  ASSERT_EQ(BodyForceDialog::All().size(), 1u) << "the bob's open dialog is brought back, not a second one";
  ASSERT_EQ(dialog->RowCount(), 3);

  // One row per force: |F| in newtons; the weight and the hinge's load are shown, the inertia force not.
  int weight = -1, hinge = -1, inertia = -1;
  for (int row = 0; row < dialog->RowCount(); ++row) {
    const int kind = dialog->ImageAt(row)->GetKind();
    (kind == mvkImageForce::kGravityKind ? weight : kind == mvkImageForce::kInertiaKind ? inertia : hinge) = row;
  }
  ASSERT_TRUE(weight >= 0 && hinge >= 0 && inertia >= 0);
  auto cell = [&](int row, int column) { return dialog->List()->topLevelItem(row)->text(column).toStdString(); };
  const double mg = 2.0 * 9.80665;
  struct RowCase { int row; double force; bool shown; bool slider; bool pickable; };
  for (const RowCase& c : {RowCase{weight, mg, true, true, false}, RowCase{hinge, mg, true, true, true},
                           RowCase{inertia, 0.0, false, false, false}}) {
    EXPECT_NEAR(std::strtod(cell(c.row, BodyForceDialog::kColForce).c_str(), nullptr), c.force, 1e-3) << c.row;
    EXPECT_NE(cell(c.row, BodyForceDialog::kColForce).find("N"), std::string::npos) << c.row;
    EXPECT_EQ(bench.GetForceView()->IsShown(dialog->ImageAt(c.row)), c.shown) << c.row;
    EXPECT_EQ(cell(c.row, BodyForceDialog::kColPoint), "(none)");
    // Selected: a zero force leaves its slider off; only an element's load takes a reduction point;
    // the arrows are half the scene size long (slider at 25: 2·25 % of it).
    dialog->SelectRow(c.row);
    EXPECT_EQ(dialog->ForceSlider()->isEnabled(), c.slider) << c.row;
    EXPECT_FALSE(dialog->MomentSlider()->isEnabled()) << c.row << ": no moment about its own point";
    EXPECT_EQ(dialog->PickButton()->isEnabled(), c.pickable) << c.row;
    EXPECT_EQ(dialog->ForceSlider()->value(), c.slider ? 25 : 0) << c.row;
  }

  // The force column's header opens the number format dialog: fixed form with three digits.
  int formats = 0;
  const auto previousHook = SetModalQtDialogHook([&](QDialog& d) {
    auto* format = dynamic_cast<velto::iface::dlgNumberFormat*>(&d);
    if (!format) return d.reject();
    ++formats;
    format->Mode()->setCurrentIndex(1);
    format->Digits()->setValue(3);
    for (QDialogButtonBox* box : d.findChildren<QDialogButtonBox*>()) velto::test::ClickButton(box->button(QDialogButtonBox::Ok));
  });
  QHeaderView* header = dialog->List()->header();
  TbClick(header->viewport(), QPoint(header->sectionViewportPosition(BodyForceDialog::kColForce) + 20, header->height() / 2));
  SetModalQtDialogHook(previousHook);
  EXPECT_EQ(formats, 1);
  EXPECT_EQ(cell(weight, BodyForceDialog::kColForce).rfind("19.613", 0), 0u) << cell(weight, BodyForceDialog::kColForce);

  // The weight's slider at 30: its arrow (and the hinge's, of the same force) is 60 % of the scene
  // size long, the scene size being half the smaller side of the picture on the screen.
  const QRgb background = [&] {
    const COLORREF c = bench.GetDisplay().GetCanvas().GetBackgroundRGB();
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
  }();
  // An arrow's ink: the names drawn (which stand one under the other where they meet) are not arrows.
  auto inked = [&](const QImage& picture, QPoint p) {
    for (int dx = -1; dx <= 1; ++dx) {
      const QPoint at(p.x() + dx, p.y());
      const auto& names = bench.GetDisplay().GetCanvas().GetPlacedTexts();
      if (std::any_of(names.begin(), names.end(), [&at](const auto& n) {
            return QRect(n.left, n.top, n.width, n.height).contains(at);
          }))
        continue;
      const QRgb c = picture.pixel(at);
      if (std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
              std::abs(qBlue(c) - qBlue(background)) > 60)
        return true;
    }
    return false;
  };
  dialog->SelectRow(weight);
  dialog->ForceSlider()->setValue(30);
  EXPECT_NEAR(bench.GetForceView()->GetRelativeForceScale(), 0.6 / mg, 1e-9);
  const SIZE s = bench.GetClientSize();
  const int length = static_cast<int>(std::lround(0.6 * std::min(s.cx, s.cy) / 2.0));
  const QPoint pivot = view.Expected({0.6, 0, 0.3}, front, middle, 2.0);
  QImage picture = view.Grab("force-dialog-30");
  for (int k = 3; k < length - 8; k += 4) {
    EXPECT_TRUE(inked(picture, pivot - QPoint(0, k))) << k << " px above the pivot";
    EXPECT_TRUE(inked(picture, bob + QPoint(0, k))) << k << " px below the bob";
  }
  EXPECT_FALSE(inked(picture, pivot - QPoint(0, length + 6)));
  EXPECT_FALSE(inked(picture, bob + QPoint(0, length + 6)));

  // A click on the weight's shown cell takes its arrow away; the hinge's stays.
  QTreeWidget* list = dialog->List();
  auto cellPoint = [&](int row, int column) {
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    return QPoint(list->header()->sectionViewportPosition(column) + list->columnWidth(column) / 2, r.center().y());
  };
  TbClick(list->viewport(), cellPoint(weight, BodyForceDialog::kColShown));
  EXPECT_FALSE(bench.GetForceView()->IsShown(dialog->ImageAt(weight)));
  picture = view.Grab("force-dialog-weight-off");
  for (int k = 12; k < length - 8; k += 8) {
    EXPECT_FALSE(inked(picture, bob + QPoint(0, k))) << k << " px below the bob";
    EXPECT_TRUE(inked(picture, pivot - QPoint(0, k))) << k << " px above the pivot";
  }

  // A right click on a force's name gives the context menu of its source, the hinge; the weight has
  // none.
  int menus = 0;
  const auto previousTracker = velto::objmenu::ObjectMenuTracker();
  velto::objmenu::ObjectMenuTracker() = [&](HMENU) {
    ++menus;
    return 0;
  };
  for (const int row : {weight, hinge}) {
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, cellPoint(row, BodyForceDialog::kColName),
                                list->viewport()->mapToGlobal(cellPoint(row, BodyForceDialog::kColName)));
    QApplication::sendEvent(list->viewport(), &menuEvent);
    velto::test::PumpMessages();
  }
  velto::objmenu::ObjectMenuTracker() = previousTracker;
  EXPECT_EQ(menus, 1);

  // The hinge's reduction point: picking the body is refused and picking goes on; the point beside the
  // pivot is taken, and the moment about it is 0.3 m·m·g.
  TbClick(list->viewport(), cellPoint(hinge, BodyForceDialog::kColName));
  ASSERT_EQ(dialog->SelectedRow(), hinge);
  ASSERT_TRUE(dialog->PickButton()->isEnabled());
  velto::test::ClickButton(dialog->PickButton());
  kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(bobBody));
  EXPECT_TRUE(dialog->PickButton()->isChecked());
  EXPECT_EQ(dialog->ImageAt(hinge)->GetParameterRaw(1), nullptr);
  TbClick(view.Picture(), view.Expected({0.9, 0, 0.3}, front, middle, 2.0));
  TbWaitFor([&] { return !dialog->PickButton()->isChecked(); }, 2000);
  mvkPassport* side = view.m->GetProject()->GetRoot()->FindChild(kvstring("side"));
  EXPECT_FALSE(dialog->PickButton()->isChecked());
  EXPECT_EQ(dialog->ImageAt(hinge)->GetParameterRaw(1), side);
  EXPECT_EQ(cell(hinge, BodyForceDialog::kColPoint), "side");
  EXPECT_NEAR(std::strtod(cell(hinge, BodyForceDialog::kColMoment).c_str(), nullptr), 0.3 * mg, 1e-3);
  EXPECT_TRUE(dialog->MomentSlider()->isEnabled());

  // Unpinned, it goes when it loses activation.
  velto::test::ClickButton(dialog->PinButton());
  QApplication::setActiveWindow(view.Picture()->window());
  QEvent deactivated(QEvent::ActivationChange);
  QApplication::sendEvent(dialog, &deactivated);
  EXPECT_TRUE(BodyForceDialog::All().empty());
  velto::test::PumpMessages();
}
