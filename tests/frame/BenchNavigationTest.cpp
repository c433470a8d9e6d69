// A person at the 3-D view of a project, on a real window: a drag in the rotate mode turns the view by
// the trackball's angle (the spheres land at the pixels that angle puts them), the wheel zooms by the
// zoom factor, a double click levels the view, and a click on a solid picks it: highlighted, named beside
// the cursor and in the status line. Mouse input goes in as the window system's events. Needs an OpenGL
// context on the window (a virtual X display with Mesa's software renderer); skipped where there is none.
// Before Qt, whose "slots" keyword would clash with the primitives' member of that name.
#include "editor/ObjectEditor.h"
#include "elements/bodies/SolidPrimitives.h"
#include "files/ProjectManager.h"
#include "Interface/AssemblyFilterDialog.h"
#include "Interface/InterfaceMain.h"
#include "kit/StatusLine.h"
#include "kit/ViewObjects.h"
#include "kvcore/kvmath.h"
#include "model/ImageLeast.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "shell/FrameCommands.h"
#include "desk/WindowShell.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "ui/BenchWindow.h"
#include "ui/EditorLink.h"
#include "ui/ViewPicker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include "render/GLPictureWidget.h"
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done, int ms = 8000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    velto::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

bool IsRed(QRgb c) { return qRed(c) > 2 * qGreen(c) + 20 && qRed(c) > 2 * qBlue(c) + 20; }
bool IsBlue(QRgb c) { return qBlue(c) > 2 * qRed(c) + 20 && qBlue(c) > 2 * qGreen(c) + 20; }

// The mouse as the window system reports it to the picture: press, moves with the button held, release.
struct Mouse {
  velto::render::GLPictureWidget* widget;
  void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(p), QPointF(widget->mapToGlobal(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
    velto::test::PumpMessages();
  }
  void Drag(QPoint from, QPoint to) {
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  void Click(QPoint p) {
    Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  }
  void DoubleClick(QPoint p) {
    Click(p);
    Send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  }
  // A wheel event that Qt has not made itself goes to its receiver only: it is given to the window the
  // picture fills, where the window system's own event ends up.
  void Wheel(QPoint p, int delta) {
    QWidget* window = widget->parentWidget();
    const QPoint at = widget->mapTo(window, p);
    QWheelEvent e(QPointF(at), QPointF(window->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &e);
    velto::test::PumpMessages();
  }
};

// The program with a project of two spheres (red about (−1, 0, 0), blue about (1, 0, 0), radius 0.5 m)
// and its view on the screen.
struct SpheresView {
  velto::test::BoxRecorder boxes{IDCANCEL};
  velto::test::RunningProgram program{SW_SHOW};
  velto::test::TempDir dir;
  manager* m = nullptr;
  velto::ui::BenchWindow* bench = nullptr;
  velto::render::QtGLSurface* surface = nullptr;

  // The project: a red sphere at x = -1 and a blue one at x = 1 (more statements may follow).
  std::string text =
      "color red=RGB( 255, 0, 0 );\n"
      "color blue=RGB( 0, 0, 255 );\n"
      "point left=point( -1 [m], 0 [m], 0 [m] );\n"
      "point right=point( 1 [m], 0 [m], 0 [m] );\n"
      "solid a=sphere( left, 0.5 [m], mass = 1 [kg], color = red );\n"
      "solid b=sphere( right, 0.5 [m], mass = 1 [kg], color = blue );\n";

  // False when the window gets no OpenGL context.
  bool Open() {
    const fs::path file = dir / "spheres.vlr";
    velto::test::WriteFile(file, text);
    m = CreateProjectManager();
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(m->Open(kvstring(file.string()), true, false));
    HWND frame = kvShell->GetFrame();
    ShowWindow(frame, SW_SHOWNORMAL);
    MoveWindow(frame, 0, 0, 1000, 800, TRUE);
    velto::test::PumpMessages();
    velto::frame::ShowProjectWindows(frame, false);
    bench = velto::ui::BenchWindow::Find(m);
    EXPECT_NE(bench, nullptr);
    if (!bench) return false;
    MoveWindow(bench->GetWindow(), 0, 0, 640, 480, TRUE);
    surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
    if (!surface || !WaitFor([&] { return surface->IsReady(); }, 3000)) return false;
    EXPECT_TRUE(WaitFor([&] { return bench->HasPicture(); }));
    WaitFor([] { return false; }, 300);
    bench->Redraw();
    return true;
  }
  ~SpheresView() {
    if (m) {
      m->Close(false);
      DestroyProjectManager(m);
    }
  }
  QImage Picture(const char* name) {
    bench->Redraw();
    const QImage picture = surface->GetWidget()->grabFramebuffer();
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) {
      QDir().mkpath(shots);
      picture.save(QString(shots) + "/" + name + ".png");
    }
    return picture;
  }
  // Where the view draws a world point, worked out from the orientation, target and scale it reports.
  QPoint Expected(const vector3& world, const matrix& orientation) {
    const SIZE s = bench->GetClientSize();
    const double ppu = std::min(s.cx, s.cy) / (2.0 * bench->GetScale());
    const vector3 v = transpose(orientation) * world, t = transpose(orientation) * bench->GetTarget();
    return QPoint(static_cast<int>(std::lround(s.cx / 2.0 + (v.x - t.x) * ppu)),
                  static_cast<int>(std::lround(s.cy / 2.0 - (v.y - t.y) * ppu)));
  }
};

bool HasXcb() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return qpa && std::string(qpa) == "xcb";
}

TEST(BenchWindow, ADragInTheRotateModeTurnsTheViewByTheTrackballAngle) {
  if (!HasXcb()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  SpheresView view;
  if (!view.Open()) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow& bench = *view.bench;
  EXPECT_EQ(bench.GetViewNumber(), 1);
  Mouse mouse{view.surface->GetWidget()};
  const SIZE s = bench.GetClientSize();
  const int cx = s.cx / 2, cy = s.cy / 2;
  bench.SetMode(velto::ui::BenchWindow::kRotate);
  mouse.Drag(QPoint(cx + 20, cy), QPoint(cx + 140, cy));
  // The trackball: both points lifted onto the sphere of radius² (w/2)² + (h/2)² about the centre; a
  // drag to the right turns about the view's y axis by twice the angle between them.
  const double r2 = (s.cx / 2.0) * (s.cx / 2.0) + (s.cy / 2.0) * (s.cy / 2.0);
  const double az = std::sqrt(r2 - 20.0 * 20.0), bz = std::sqrt(r2 - 140.0 * 140.0);
  // The angle between (20, 0, az) and (140, 0, bz), from its sine and cosine.
  const double theta = std::atan2(std::fabs(20.0 * bz - 140.0 * az), 20.0 * 140.0 + az * bz);
  const double a = -2.0 * theta;
  const matrix expected = matrix::FromRows(std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a));
  const matrix o = bench.GetOrientation();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(o(i, j), expected(i, j), 1e-6) << i << "," << j;
  EXPECT_EQ(bench.GetNavigationState(), velto::ui::BenchWindow::kIdle);
  // The spheres' centres are drawn where that orientation puts them.
  QImage picture = view.Picture("bench-rotated");
  const QPoint red = view.Expected({-1, 0, 0}, expected), blue = view.Expected({1, 0, 0}, expected);
  EXPECT_TRUE(IsRed(picture.pixel(red))) << red.x() << "," << red.y();
  EXPECT_TRUE(IsBlue(picture.pixel(blue))) << blue.x() << "," << blue.y();
  // The record of the view follows.
  const matrix recorded = REPundo(bench.GetViewRecord().rotation);
  EXPECT_NEAR(recorded(0, 2), expected(0, 2), 1e-6);

  // The wheel: one step back shows 1.5 times as much, so the red sphere's radius shrinks by as much.
  const double scale = bench.GetScale();
  mouse.Wheel(QPoint(cx, cy), -120);
  EXPECT_NEAR(bench.GetScale(), scale * 1.5, 1e-12 * scale);
  picture = view.Picture("bench-zoomed-out");
  const QPoint centre = view.Expected({-1, 0, 0}, expected);
  const double ppu = std::min(s.cx, s.cy) / (2.0 * bench.GetScale());
  const int r = static_cast<int>(std::floor(0.5 * ppu));
  EXPECT_TRUE(IsRed(picture.pixel(centre.x(), centre.y() + r - 2)));
  EXPECT_FALSE(IsRed(picture.pixel(centre.x(), centre.y() + r + 3)));

  // A double click in the rotate mode levels the view: it looks along a world axis again, with a world
  // axis horizontal.
  mouse.DoubleClick(QPoint(cx, cy));
  const matrix levelled = bench.GetOrientation();
  for (int j = 0; j < 3; ++j) {
    const vector3 c = levelled.GetCol(j);
    EXPECT_NEAR(std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z), 1.0, 1e-9) << "column " << j;
  }
}

// The view draws what the assemblies' access filters admit. The blue sphere lies in a body, the red one
// does not: with the root's filter switched on in the filter dialog (chosen on the frame's menu) and
// only bodies admitted, the red sphere leaves the picture and the blue one stays, shown for its body
// (its context mark set); with the filter off again both are drawn.
TEST(BenchWindow, TheViewDrawsWhatTheAccessFiltersAdmit) {
  if (!HasXcb()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  SpheresView view;
  view.text += "body g=body(  );\nbody carrier=body(  );\nbody carrier < ( right, b );\nset ground = g;\n";
  if (!view.Open()) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow& bench = *view.bench;
  const matrix orientation = bench.GetOrientation();
  const auto spheres = [&](const char* name) {
    const QImage picture = view.Picture(name);
    const QPoint red = view.Expected({-1, 0, 0}, orientation), blue = view.Expected({1, 0, 0}, orientation);
    return std::pair{IsRed(picture.pixel(red)), IsBlue(picture.pixel(blue))};
  };
  EXPECT_EQ(spheres("bench-filter-off"), std::pair(true, true));

  const auto filter = [&](bool on) {
    SetModalQtDialogHook([on](QDialog& d) {
      auto* dialog = dynamic_cast<velto::iface::dlgAssemblyFilter*>(&d);
      ASSERT_NE(dialog, nullptr);
      velto::test::ClickButton(dialog->Button("closeAll"));
      if (on) velto::test::ClickButton(dialog->KindBox(112));
      if (dialog->Active()->isChecked() != on) velto::test::ClickButton(dialog->Active());
      velto::test::ClickButton(dialog->Button("ok"));
    });
    EXPECT_EQ(velto::test::ChooseFromFrameMenus(1415), velto::test::MenuChoice::kChosen);
    SetModalQtDialogHook(nullptr);
    // The view takes the assembly's change once the posted message arrives.
    mvkPassport* red = view.m->GetProject()->GetRoot()->FindChild("a");
    EXPECT_TRUE(WaitFor([&] { return bench.GetDisplay().Contains(red) != on; })) << "the view took the filter";
  };
  filter(true);
  assembly* root = view.m->GetProject()->GetRoot();
  ASSERT_TRUE(root->GetFilter().IsActive());
  ASSERT_TRUE(root->GetFilter().KindFlag(112));
  EXPECT_EQ(spheres("bench-filter-bodies"), std::pair(false, true));
  std::vector<ViewObject> shown;
  CollectViewObjects(root, nullptr, shown);
  const auto named = [&](const char* name) {
    for (const ViewObject& v : shown)
      if (v.object->GetName() == kvstring(name)) return &v;
    return static_cast<const ViewObject*>(nullptr);
  };
  EXPECT_EQ(named("a"), nullptr);
  ASSERT_NE(named("b"), nullptr);
  EXPECT_TRUE(named("b")->shownForItsBody);
  ASSERT_NE(named("carrier"), nullptr);
  EXPECT_FALSE(named("carrier")->shownForItsBody);

  filter(false);
  EXPECT_FALSE(root->GetFilter().IsActive());
  EXPECT_EQ(spheres("bench-filter-off-again"), std::pair(true, true));
}

// A sub-assembly read from its own file is drawn with all it holds when the file says nothing of its
// kinds (as the text form writes a file whose kinds are all public), though its filter is on; a file that
// makes only points public keeps its spheres out of the picture.
TEST(BenchWindow, ASubAssemblyIsDrawnAsItsFilesKindsAllow) {
  if (!HasXcb()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  const struct {
    const char* what;
    const char* kinds;
    bool drawn;
  } cases[] = {{"a file without kinds lines", "", true},
               {"a file that makes only points public", "set privateType = ALL;\nset publicType = point;\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SpheresView view;
    velto::test::WriteFile(view.dir / "part.vlr", view.text + c.kinds);
    // The root holds two smaller green spheres about the same centres, drawn whatever the part shows.
    view.text = "color green=RGB( 0, 255, 0 );\n"
                "point gl=point( -1 [m], 0 [m], 0 [m] );\n"
                "point gr=point( 1 [m], 0 [m], 0 [m] );\n"
                "solid ga=sphere( gl, 0.3 [m], mass = 1 [kg], color = green );\n"
                "solid gb=sphere( gr, 0.3 [m], mass = 1 [kg], color = green );\n"
                "point o=point( 0 [m], 0 [m], 0 [m] );\n"
                "node n=nodePoint( o );\n"
                "assembly part=assembly( \"part.vlr\", n );\n";
    if (!view.Open()) GTEST_SKIP() << "no OpenGL context on the window";
    auto* part = dynamic_cast<assembly*>(view.m->GetProject()->GetRoot()->FindChild("part"));
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(part->GetFilter().IsActive());
    velto::ui::BenchWindow& bench = *view.bench;
    const matrix orientation = bench.GetOrientation();
    const QImage picture = view.Picture(c.drawn ? "bench-part-all-kinds" : "bench-part-points-only");
    const QPoint red = view.Expected({-1, 0, 0}, orientation), blue = view.Expected({1, 0, 0}, orientation);
    EXPECT_EQ(IsRed(picture.pixel(red)), c.drawn) << red.x() << "," << red.y();
    EXPECT_EQ(IsBlue(picture.pixel(blue)), c.drawn) << blue.x() << "," << blue.y();
    const auto isGreen = [](QRgb p) { return qGreen(p) > 2 * qRed(p) + 20 && qGreen(p) > 2 * qBlue(p) + 20; };
    EXPECT_EQ(isGreen(picture.pixel(red)), !c.drawn);
    EXPECT_EQ(bench.GetDisplay().Contains(part->FindChild("a")), c.drawn);
  }
}

TEST(BenchWindow, AClickOnASolidPicksItHighlightedAndNamed) {
  if (!HasXcb()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  SpheresView view;
  if (!view.Open()) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow& bench = *view.bench;
  Mouse mouse{view.surface->GetWidget()};
  ASSERT_EQ(bench.GetMode(), velto::ui::BenchWindow::kNoTool);
  // Inside the blue disc, away from its centre point.
  const double ppu = bench.GetPixelsPerUnit();
  const QPoint centre = view.Expected({1, 0, 0}, matrix::Identity());
  const QPoint inside(centre.x() - static_cast<int>(0.25 * ppu), centre.y() + static_cast<int>(0.2 * ppu));
  mouse.Send(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
  ASSERT_NE(bench.GetPicker(), nullptr) << "a candidate under the cursor";
  ASSERT_NE(bench.GetPicker()->GetCurrent(), nullptr);
  EXPECT_EQ(bench.GetPicker()->GetShownName(), kvstring("b"));
  EXPECT_TRUE(bench.GetPicker()->HasPanel());
  // The panel stands right of the cursor.
  EXPECT_GT(bench.GetPicker()->GetPanelPosition().x, centre.x());
  mvkImage* picked = bench.GetPicker()->GetCurrent();
  EXPECT_EQ(bench.GetHighlighted(), picked);
  // The highlighted sphere is drawn in the selection colour.
  const QImage picture = view.Picture("bench-picked");
  EXPECT_FALSE(IsBlue(picture.pixel(inside)));
  mouse.Send(QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(bench.GetPicker(), nullptr) << "the release takes the candidate";
  StatusLine* status = GetStatusLineObject();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetPartText(0), kvstring("b"));
  // With an access filter that admits nothing the same click offers nothing.
  assembly* root = view.m->GetProject()->GetRoot();
  const AssemblyFilter kept = root->GetFilter();
  AssemblyFilter closed;
  closed.lastFlag = 1;
  root->SetFilter(closed);
  mouse.Send(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(bench.GetPicker(), nullptr) << "a hidden kind is not picked";
  mouse.Send(QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
  root->SetFilter(kept);
  // A click on the empty background picks nothing and clears the highlight.
  const SIZE s = bench.GetClientSize();
  mouse.Click(QPoint(s.cx / 2, 10));
  velto::test::PumpMessages();
  EXPECT_EQ(bench.GetPicker(), nullptr);
  EXPECT_EQ(bench.GetHighlighted(), nullptr);
}

// With the object editor making a sphere, a click in the view on the blue sphere's centre puts the point
// there into the editor's cell, which waits for a point: the view picks the kind the cell takes.
TEST(BenchWindow, AClickInTheViewFillsTheObjectEditorsCell) {
  if (!HasXcb()) GTEST_SKIP() << "no display with OpenGL";
  SpheresView view;
  if (!view.Open()) GTEST_SKIP() << "no OpenGL context on the window";
  mvkObjectStruct* cat = GetObjectStruct();
  const int solid = cat->FindType(kvstring("solid"));
  velto::editor::StartNewObject(solid, cat->FindMethod(kvstring("sphere"), solid));
  velto::test::PumpMessages();
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(velto::ui::IsAwaitingPick());
  EXPECT_EQ(velto::ui::GetNextParameterKind(), editor->GetCellKind(0));
  Mouse mouse{view.surface->GetWidget()};
  mouse.Click(view.Expected({1, 0, 0}, matrix::Identity()));
  WaitFor([editor] { return editor->Current()->currentCell == 1; }, 2000);
  EXPECT_EQ(editor->GetCellText(0), kvstring("right"));
  EXPECT_EQ(editor->Current()->currentCell, 1);
  editor->Cancel();
  velto::test::PumpMessages();
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_FALSE(velto::ui::IsAwaitingPick());
}

// Every solid a view draws, by the box of its drawn primitive in view axes.
void CollectSolids(mvkImage* image, std::vector<std::pair<mvkImage*, vector3>>& out, int depth = 0) {
  if (!image || depth > 32) return;
  for (mvkPassport* c : velto::model::detail::Items(image->GetChildren()))
    if (c->IsKindOf(1))
      if (mvkImage* child = c->GetImage(); child && child != image) CollectSolids(child, out, depth + 1);
  if (image->IsHidden()) return;
  PrimitiveList& list = image->GetPrimitives();
  for (int i = 0; i < list.GetCount(); ++i) {
    mvkGeomPrimitive* p = list.At(i);
    if (auto* c = dynamic_cast<mvkGeomContainer*>(p)) p = c->GetSlotCount() > 0 ? c->GetSlot(0) : nullptr;
    if (dynamic_cast<mvkGeomSphere*>(p) || dynamic_cast<mvkGeomCylinder*>(p) || dynamic_cast<mvkGeomOCTriangleSet*>(p)) {
      const vector3 lo = list.At(i)->GetBoxMin(), hi = list.At(i)->GetBoxMax();
      if (lo.x <= hi.x) out.push_back({image, 0.5 * (lo + hi)});
    }
  }
}

TEST(BenchWindow, EveryExampleOpensWithItsModelFittedInItsView) {
  if (!HasXcb()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::BoxRecorder boxes(IDCANCEL);
  velto::test::RunningProgram program(SW_SHOW);
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  MoveWindow(frame, 0, 0, 1000, 800, TRUE);
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(velto::test::SourceDir() / "examples")) {
    if (entry.path().extension() != ".vlr") continue;
    velto::test::TempDir dir;
    const fs::path file = dir / entry.path().filename();
    velto::test::WriteFile(file, velto::test::ReadFile(entry.path()));
    manager* m = CreateProjectManager();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Open(kvstring(file.string()), true, false)) << file;
    velto::test::PumpMessages();
    velto::frame::ShowProjectWindows(frame, false);
    velto::ui::BenchWindow* bench = velto::ui::BenchWindow::Find(m);
    ASSERT_NE(bench, nullptr) << file;
    auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
    if (!surface || !WaitFor([&] { return surface->IsReady(); }, 3000)) GTEST_SKIP() << "no OpenGL context";
    ASSERT_TRUE(WaitFor([&] { return bench->HasPicture(); })) << file;
    WaitFor([] { return false; }, 200);
    bench->Redraw();
    const QImage picture = surface->GetWidget()->grabFramebuffer();
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) {
      QDir().mkpath(shots);
      picture.save(QString(shots) + "/example-" + QString::fromStdString(entry.path().stem().string()) + ".png");
    }
    // The view is fitted: every solid's centre lies in the picture and is drawn over the background.
    std::vector<std::pair<mvkImage*, vector3>> solids;
    for (mvkImage* o : bench->GetDisplay().GetObjects()) CollectSolids(o, solids);
    const SIZE s = bench->GetClientSize();
    const QRgb background = picture.pixel(1, 1);
    const double ppu = bench->GetPixelsPerUnit();
    const vector3 t = transpose(bench->GetOrientation()) * bench->GetTarget();
    for (const auto& [image, centre] : solids) {
      const int px = static_cast<int>(std::lround(s.cx / 2.0 + (centre.x - t.x) * ppu));
      const int py = static_cast<int>(std::lround(s.cy / 2.0 - (centre.y - t.y) * ppu));
      ASSERT_TRUE(px >= 0 && px < picture.width() && py >= 0 && py < picture.height())
          << file << " " << image->GetName().c_str() << " at " << px << "," << py;
      EXPECT_NE(picture.pixel(px, py), background) << file << " " << image->GetName().c_str();
    }
    ++examples;
    m->Close(false);
    DestroyProjectManager(m);
    velto::test::PumpMessages();
  }
  EXPECT_GE(examples, 8);
}

}  // namespace
