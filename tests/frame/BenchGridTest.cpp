// The work grid and the picture of a 3-D view on the real window: the grid's points are drawn where the
// projection puts the grid nodes, a click in point-placement mode with snapping on makes a point on the
// nearest node, and the point survives saving and opening the project; picture files and the clipboard
// get the view's pixels. Needs an OpenGL context on the window (a virtual X
// display with Mesa's software renderer); skipped where the window gets none.
// Model headers come before Qt's, whose keyword macros would rename their members.
#include "desk/WindowShell.h"
#include "elements/bodies/SolidPrimitives.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/geometry/Point.h"
#include "plots/PictureExport.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "shell/FrameCommands.h"
#include "tests/frame/BenchProgramFixture.h"
#include "tests/frame/FrameMenuClicks.h"
#include "ui/BenchBar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/BenchTools.h"
#include "ui/BenchWindow.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include "render/GLPictureWidget.h"
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

bool PumpGridUntil(const std::function<bool()>& done, int ms = 8000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    velto::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The points named in the root assembly's name table.
std::set<mvkPassport*> NamedPoints(project* p) {
  std::set<mvkPassport*> points;
  mvkTableName* table = p && p->GetRoot() ? p->GetRoot()->GetTableObject() : nullptr;
  for (int i = 0; table && i < table->GetCount(); ++i)
    if (mvkPassport* o = table->GetObject(i); o && o->GetType(false) == 111) points.insert(o);
  return points;
}

// Whether a pixel within one pixel of (x, y) has about the colour (the view's depth shading tints it).
bool ColourNear(const QImage& picture, int x, int y, QRgb colour) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      const QRgb c = picture.pixel(x + dx, y + dy);
      if (std::abs(qRed(c) - qRed(colour)) < 64 && std::abs(qGreen(c) - qGreen(colour)) < 64 &&
          std::abs(qBlue(c) - qBlue(colour)) < 64)
        return true;
    }
  return false;
}

}  // namespace

// The step table of the grid tool: 1, 2 or 5 times a power of ten at or above (up) or at or below (down).
TEST(BenchGrid, NiceStepsAreOneTwoOrFiveTimesAPowerOfTen) {
  struct Case {
    double x;
    bool up;
    double expected;
  } const cases[] = {{0.03, true, 0.05},   {0.0013, true, 0.002}, {0.03, false, 0.02}, {0.0013, false, 0.001},
                     {0.2, true, 0.2},     {0.5, false, 0.5},     {0.07, true, 0.1},   {37, true, 200},
                     {37, false, 10}};
  for (const Case& c : cases)
    EXPECT_NEAR(velto::ui::BenchTools::NiceStepValue(c.x, c.up), c.expected, 1e-12 * c.expected)
        << c.x << (c.up ? " up" : " down");
  // The grid's colour stands out from the picture's background.
  using velto::ui::BenchTools;
  EXPECT_EQ(BenchTools::GridColour(RGB(127, 0, 0)), RGB(0, 0, 0));
  EXPECT_EQ(BenchTools::GridColour(RGB(255, 255, 255)), RGB(0, 0, 0));
  EXPECT_EQ(BenchTools::GridColour(RGB(0, 0, 0)), RGB(255, 255, 255));
}

TEST(BenchWindow, GridSnapPlacesAPointOnTheNearestNodeAndItSurvivesSaveAndOpen) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::BoxRecorder boxes(IDCANCEL);
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  const fs::path file = dir / "grid.vlr";
  velto::test::WriteFile(file, "point far=point( 1 [m], 1 [m], 0 [m] );\n");
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  MoveWindow(frame, 0, 0, 1000, 800, TRUE);
  velto::test::PumpMessages();
  velto::frame::ShowProjectWindows(frame, false);
  velto::ui::BenchWindow* bench = velto::ui::BenchWindow::Find(m);
  ASSERT_NE(bench, nullptr);
  MoveWindow(bench->GetWindow(), 0, 0, 640, 480, TRUE);
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  if (!PumpGridUntil([&] { return surface->IsReady(); }, 3000)) GTEST_SKIP() << "no OpenGL context on the window";
  ASSERT_TRUE(PumpGridUntil([&] { return bench->HasPicture(); }));
  PumpGridUntil([] { return false; }, 300);

  // A top view (looking down the world Z axis) of the plane z = 0.3 m, 1.5 m from the centre to the
  // shorter edge of the picture.
  velto::render::Display3D& view = bench->GetDisplay();
  view.SetViewMatrix(matrix::Identity());
  view.SetZoom(1.5);
  view.SetViewPoint(vector3(0.0, 0.0, 0.3));
  bench->Redraw();
  velto::ui::BenchTools& tools = bench->GetTools();
  boxes.boxes.clear();
  EXPECT_EQ(tools.GetViewAxis(), 3);
  ASSERT_TRUE(velto::test::ClickToolbarButton(bench->GetBar()->GetToolbar(), 2125)) << "the grid button";
  // Snapping has no item or button of its own in the view (a box of the display settings' grid page).
  SendMessage(bench->GetWindow(), WM_COMMAND, 2126, 0);
  ASSERT_TRUE(tools.IsGridOn());
  ASSERT_TRUE(tools.IsSnapOn());
  EXPECT_TRUE(boxes.boxes.empty()) << "a 0.1 m step suits this view: nothing is asked; "
                                   << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.str());
  bench->Redraw();

  const SIZE size = bench->GetClientSize();
  const double ppu = std::min(size.cx, size.cy) / (2.0 * 1.5);
  auto px = [&](double x) { return static_cast<int>(std::lround(size.cx / 2.0 + x * ppu)); };
  auto py = [&](double y) { return static_cast<int>(std::lround(size.cy / 2.0 - y * ppu)); };

  // The lattice: (2u)² points with u = ceil(half-diagonal / step), each on a node of the plane.
  const double half = std::hypot(size.cx / ppu / 2, size.cy / ppu / 2);
  const int u = static_cast<int>(std::ceil(static_cast<float>(half) / 0.1));
  const std::vector<vector3> nodes = tools.CollectGrid(false);
  EXPECT_EQ(nodes.size(), static_cast<std::size_t>(4 * u * u));
  for (const vector3& n : nodes) {
    ASSERT_NEAR(n.z, 0.3, 1e-12);
    ASSERT_NEAR(n.x * 10, std::round(n.x * 10), 1e-9);
  }
  // Drawn: the grid's colour at the nodes' pixels, not half-way between them.
  const QImage picture = surface->GetWidget()->grabFramebuffer();
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) {
    QDir().mkpath(shots);
    picture.save(QString(shots) + "/bench-grid.png");
  }
  const QRgb ink = velto::ui::BenchTools::GridColour(view.GetCanvas().GetBackgroundRGB());
  const QRgb inkRgb = qRgb(GetRValue(ink), GetGValue(ink), GetBValue(ink));
  for (const double x : {-0.5, 0.2, 0.7})
    for (const double y : {-0.3, 0.4}) {
      EXPECT_TRUE(ColourNear(picture, px(x), py(y), inkRgb)) << x << ", " << y;
      EXPECT_FALSE(ColourNear(picture, px(x + 0.05), py(y + 0.05), inkRgb)) << x << ", " << y;
    }

  // The view plane at z = 0.25 lies between grid levels: no grid, and the grid switches itself off.
  view.SetViewPoint(vector3(0.0, 0.0, 0.25));
  EXPECT_TRUE(tools.CollectGrid(false).empty());
  EXPECT_FALSE(tools.IsGridShown());
  view.SetViewPoint(vector3(0.0, 0.0, 0.3));
  ASSERT_TRUE(velto::test::ClickToolbarButton(bench->GetBar()->GetToolbar(), 2125)) << "the grid button";
  ASSERT_TRUE(tools.IsSnapOn());

  // A click near (0.26, −0.04) in point-placement mode: a point on the node (0.3, 0, 0.3).
  project* p = m->GetProject();
  const std::set<mvkPassport*> before = NamedPoints(p);
  const int modeBefore = bench->GetMode();
  ASSERT_NE(modeBefore, velto::ui::BenchWindow::kPlacePoint);
  bench->SetMode(velto::ui::BenchWindow::kPlacePoint);
  ASSERT_EQ(bench->GetMode(), velto::ui::BenchWindow::kPlacePoint);
  velto::test::ClickIn(bench->GetWindow(), velto::test::ViewPoint(bench, px(0.26), py(-0.04)));
  std::set<mvkPassport*> after = NamedPoints(p);
  mvkPassport* placed = nullptr;
  for (mvkPassport* o : after)
    if (!before.count(o)) placed = o;
  ASSERT_NE(placed, nullptr) << "the click placed a named point";
  EXPECT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(bench->GetMode(), modeBefore) << "one point a placement: the bar is back in its earlier mode";
  EXPECT_EQ(placed->GetSubtype(), 2);
  const vector3 c = AsPoint(placed)->Vector3();
  EXPECT_NEAR(c.x, 0.3, 1e-12);
  EXPECT_NEAR(c.y, 0.0, 1e-12);
  EXPECT_NEAR(c.z, 0.3, 1e-12);
  const kvstring name = p->GetRoot()->GetTableObject()->NameOf(placed, -1);
  ASSERT_FALSE(name.IsEmpty());

  // Saved and opened again, the point is there under its name, at the same place.
  ASSERT_TRUE(m->Save());
  ASSERT_TRUE(m->Close(false));
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  p = m->GetProject();
  mvkTableName* table = p->GetRoot()->GetTableObject();
  ASSERT_NE(table, nullptr);
  const int entry = table->Find(name);
  ASSERT_GE(entry, 0) << name.str();
  mvkPoint* reread = AsPoint(table->GetObject(entry));
  ASSERT_NE(reread, nullptr);
  EXPECT_EQ(reread->GetSubtype(), 2);
  const vector3 r = reread->Vector3();
  EXPECT_NEAR(r.x, 0.3, 1e-12);
  EXPECT_NEAR(r.y, 0.0, 1e-12);
  EXPECT_NEAR(r.z, 0.3, 1e-12);
  m->Close(false);
}

// The view's picture handed on: a picture file and the clipboard get exactly the pixels the view shows.
TEST(BenchWindow, APictureFileAndTheClipboardGetThePixelsTheViewShows) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::BoxRecorder boxes(IDCANCEL);
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  const fs::path file = dir / "picture.vlr";
  velto::test::WriteFile(file,
                         "color green=RGB( 0, 160, 0 );\n"
                         "point centre=point( 0.5 [m], 0.2 [m], 0 [m] );\n"
                         "solid ball=sphere( centre, 0.4 [m], mass = 1 [kg], color = green );\n");
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  MoveWindow(frame, 0, 0, 1000, 800, TRUE);
  velto::test::PumpMessages();
  velto::frame::ShowProjectWindows(frame, false);
  velto::ui::BenchWindow* bench = velto::ui::BenchWindow::Find(m);
  ASSERT_NE(bench, nullptr);
  MoveWindow(bench->GetWindow(), 0, 0, 500, 400, TRUE);
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  if (!PumpGridUntil([&] { return surface->IsReady(); }, 3000)) GTEST_SKIP() << "no OpenGL context on the window";
  ASSERT_TRUE(PumpGridUntil([&] { return bench->HasPicture(); }));
  PumpGridUntil([] { return false; }, 300);
  bench->Redraw();
  const QImage shown = surface->GetWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  ASSERT_GT(shown.width(), 100);
  // The picture holds more than the background: the ball is there.
  int green = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (qGreen(shown.pixel(x, y)) > 2 * qRed(shown.pixel(x, y)) + 20) ++green;
  EXPECT_GT(green, 100);

  velto::plots::PictureSettings settings;
  settings.format = 6;  // PNG: no loss
  settings.width = shown.width();
  settings.height = shown.height();
  const fs::path png = dir / "view.png";
  ASSERT_TRUE(settings.Write(bench->GetWindow(), png.string()));
  const QImage written = QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(written, shown) << "the file holds the view's pixels";

  QGuiApplication::clipboard()->clear();
  // Ctrl+Insert, the key of this command, is typed in the view in the clipboard test of the tool bar's
  // tests (the display's own Ctrl key needed); here the clipboard's pixels are held against the file's.
  SendMessage(bench->GetWindow(), WM_COMMAND, 2135, 0);
  const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(copied, shown) << "the clipboard holds the view's pixels";
  m->Close(false);
}
