// The zoom modes' rubber band and the broadcasts a project's 3-D view follows, on a real window (Mesa's
// software renderer on a virtual display; skipped where the window gets no OpenGL context). The mouse goes
// in as the window system's events; what the view shows is read from its pixels at the places the view's
// projection puts the spheres, and from the band widget the picture shows.
#include "desk/Broadcasts.h"
#include "desk/WindowShell.h"
#include "model/ImageLeast.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "platform/WinControls.h"
#include "platform/WinToolbar.h"
#include "tests/frame/BenchProgramFixture.h"
#include "ui/BenchBar.h"
#include "ui/BenchWindow.h"
#include "ui/CameraDialogs.h"
#include "render/Camera.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QRubberBand>
#include <QtWidgets/QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <string>

namespace {

const char* const kRbSpheres =
    "color red=RGB( 255, 0, 0 );\n"
    "color blue=RGB( 0, 0, 255 );\n"
    "point left=point( -1 [m], 0 [m], 0 [m] );\n"
    "point right=point( 1 [m], 0 [m], 0 [m] );\n"
    "solid a=sphere( left, 0.5 [m], mass = 1 [kg], color = red );\n"
    "solid b=sphere( right, 0.5 [m], mass = 1 [kg], color = blue );\n";

bool RbIsRed(QRgb c) { return qRed(c) > 2 * qGreen(c) + 20 && qRed(c) > 2 * qBlue(c) + 20; }

void RbSend(QWidget* widget, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held,
            Qt::KeyboardModifiers keys = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(p), QPointF(widget->mapToGlobal(p)), button, held, keys);
  QApplication::sendEvent(widget, &e);
  velto::test::PumpMessages();
}

// The view's picture widget, and the button of the view's tool bar pressed where it is drawn.
velto::render::GLPictureWidget* RbPicture(velto::test::BenchProgram& view) { return view.surface->GetWidget(); }

void RbPressButton(velto::test::BenchProgram& view, int command) {
  HWND toolbar = view.bench->GetBar()->GetToolbar();
  const auto index = SendMessage(toolbar, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0);
  ASSERT_GE(index, 0) << command;
  RECT r{};
  SendMessage(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  QToolBar* bar = RbPicture(view)->parentWidget()->findChild<QToolBar*>();
  ASSERT_NE(bar, nullptr);
  const QPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  QWidget* button = bar->childAt(centre);
  ASSERT_NE(button, nullptr) << command;
  RbSend(button, QEvent::MouseButtonPress, button->mapFrom(bar, centre), Qt::LeftButton, Qt::LeftButton);
  RbSend(button, QEvent::MouseButtonRelease, button->mapFrom(bar, centre), Qt::LeftButton, Qt::NoButton);
}

// Where the view draws a world point now, from the orientation, target and scale it reports.
QPoint RbProjected(velto::ui::BenchWindow& bench, const vector3& world) {
  const SIZE s = bench.GetClientSize();
  const double ppu = std::min(s.cx, s.cy) / (2.0 * bench.GetScale());
  const matrix o = bench.GetOrientation();
  const vector3 v = transpose(o) * world, t = transpose(o) * bench.GetTarget();
  return QPoint(static_cast<int>(std::lround(s.cx / 2.0 + (v.x - t.x) * ppu)),
                static_cast<int>(std::lround(s.cy / 2.0 - (v.y - t.y) * ppu)));
}

// The release of a zoom or shift drag waits one double-click time for a second click: until the view
// has taken it as a single click.
void RbAfterRelease(velto::ui::BenchWindow& bench) {
  EXPECT_TRUE(velto::test::WaitFor([&] { return !bench.IsReleasePending(); })) << "the release was not taken";
}

QRubberBand* RbBand(velto::test::BenchProgram& view) {
  QRubberBand* band = RbPicture(view)->findChild<QRubberBand*>();
  return band && band->isVisible() ? band : nullptr;
}

}  // namespace

TEST(BenchWindow, AZoomDragDrawsItsBandFromEightPixelsAndZoomsIntoItOrShrinksTheViewIntoIt) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::BenchProgram view(kRbSpheres);
  if (!view.ready) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow& bench = *view.bench;
  velto::render::GLPictureWidget* picture = RbPicture(view);
  const SIZE s = bench.GetClientSize();
  ASSERT_GT(s.cx, s.cy);
  const QPoint centre(s.cx / 2, s.cy / 2);

  // Zoom in: a drag of 7 x 50 pixels draws no band, and its release zooms in by one step.
  RbPressButton(view, 162);
  ASSERT_EQ(bench.GetMode(), 5);
  const double scale0 = bench.GetScale();
  RbSend(picture, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
  RbSend(picture, QEvent::MouseMove, centre + QPoint(7, 50), Qt::NoButton, Qt::LeftButton);
  EXPECT_FALSE(bench.HasRubberBand());
  EXPECT_EQ(RbBand(view), nullptr);
  RbSend(picture, QEvent::MouseButtonRelease, centre + QPoint(7, 50), Qt::LeftButton, Qt::NoButton);
  RbAfterRelease(bench);
  EXPECT_NEAR(bench.GetScale(), scale0 / 1.5, 1e-9 * scale0) << "one zoom step";

  // 8 x 8 pixels: the band is shown; grown to 160 x 60 about the red sphere's centre, its release brings
  // the band's width onto the window's width, its centre to the window's centre.
  const double scale1 = bench.GetScale();
  const QPoint red = RbProjected(bench, {-1, 0, 0});
  ASSERT_TRUE(RbIsRed(view.Picture().pixel(red)));
  const QPoint from = red - QPoint(80, 30);
  RbSend(picture, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  RbSend(picture, QEvent::MouseMove, from + QPoint(8, 8), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(bench.HasRubberBand());
  ASSERT_NE(RbBand(view), nullptr);
  EXPECT_EQ(RbBand(view)->geometry(), QRect(from, from + QPoint(8, 8)));
  RbSend(picture, QEvent::MouseMove, from + QPoint(160, 60), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(RbBand(view)->geometry(), QRect(from, from + QPoint(160, 60)));
  RbSend(picture, QEvent::MouseButtonRelease, from + QPoint(160, 60), Qt::LeftButton, Qt::NoButton);
  RbAfterRelease(bench);
  EXPECT_EQ(RbBand(view), nullptr) << "the band goes with the release";
  // Half the window's smaller side spans the scale: the band's 160 pixels of the old picture now span the
  // window's width.
  const double worldWidth = 160.0 / (std::min(s.cx, s.cy) / (2.0 * scale1));
  const double expected = worldWidth * std::min(s.cx, s.cy) / (2.0 * s.cx);
  EXPECT_NEAR(bench.GetScale(), expected, 1e-6 * expected);
  EXPECT_NEAR(RbProjected(bench, {-1, 0, 0}).x(), centre.x(), 1.5);
  EXPECT_NEAR(RbProjected(bench, {-1, 0, 0}).y(), centre.y(), 1.5);
  EXPECT_TRUE(RbIsRed(view.Picture().pixel(centre))) << "the red sphere fills the middle";

  // Zoom out: the present picture shrinks into a band of 160 x 60 pixels about a point to the lower right:
  // what was at the window's centre is drawn at the band's centre, the window's width shrunk to 160.
  RbPressButton(view, 163);
  ASSERT_EQ(bench.GetMode(), 6);
  const double scale2 = bench.GetScale();
  const QPoint bandCentre = centre + QPoint(120, 60);
  RbSend(picture, QEvent::MouseButtonPress, bandCentre - QPoint(80, 30), Qt::LeftButton, Qt::LeftButton);
  RbSend(picture, QEvent::MouseMove, bandCentre + QPoint(80, 30), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(bench.HasRubberBand());
  RbSend(picture, QEvent::MouseButtonRelease, bandCentre + QPoint(80, 30), Qt::LeftButton, Qt::NoButton);
  RbAfterRelease(bench);
  EXPECT_NEAR(bench.GetScale(), scale2 * s.cx / 160.0, 1e-6 * scale2 * s.cx / 160.0);
  const QPoint shrunk = RbProjected(bench, {-1, 0, 0});
  EXPECT_NEAR(shrunk.x(), bandCentre.x(), 1.5);
  EXPECT_NEAR(shrunk.y(), bandCentre.y(), 1.5);
  EXPECT_TRUE(RbIsRed(view.Picture().pixel(bandCentre)));
  EXPECT_FALSE(RbIsRed(view.Picture().pixel(centre)));
}

// In the shift mode a click with the Shift key held brings the clicked point to the window's centre, the
// scale kept; without Shift a click moves nothing. The release acts after the double-click time, when the
// view reads the key from the display: the key is held on the display itself (xdotool).
TEST(BenchWindow, AShiftClickInTheShiftModeCentresTheClickedPoint) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  if (std::system("xdotool version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
  velto::test::BenchProgram view(kRbSpheres);
  if (!view.ready) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow& bench = *view.bench;
  velto::render::GLPictureWidget* picture = RbPicture(view);
  const SIZE s = bench.GetClientSize();
  const QPoint centre(s.cx / 2, s.cy / 2);
  RbPressButton(view, 161);
  ASSERT_EQ(bench.GetMode(), 4);
  const double scale = bench.GetScale();
  auto click = [&](QPoint at) {
    RbSend(picture, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    RbSend(picture, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  };

  const QPoint red = RbProjected(bench, {-1, 0, 0});
  ASSERT_TRUE(RbIsRed(view.Picture().pixel(red)));
  ASSERT_FALSE(RbIsRed(view.Picture().pixel(centre)));
  click(red);
  RbAfterRelease(bench);
  EXPECT_EQ(RbProjected(bench, {-1, 0, 0}), red) << "a click without Shift moves nothing";

  ASSERT_EQ(std::system("xdotool keydown shift"), 0);
  click(red);
  RbAfterRelease(bench);
  ASSERT_EQ(std::system("xdotool keyup shift"), 0);
  velto::test::PumpMessages();
  EXPECT_NEAR(bench.GetScale(), scale, 1e-9 * scale) << "the scale is kept";
  const QPoint moved = RbProjected(bench, {-1, 0, 0});
  EXPECT_NEAR(moved.x(), centre.x(), 1.5);
  EXPECT_NEAR(moved.y(), centre.y(), 1.5);
  EXPECT_TRUE(RbIsRed(view.Picture().pixel(centre))) << "the red sphere is drawn at the centre";
}

TEST(BenchWindow, TheViewFollowsTheBroadcastsOfTheProjectAndItsObjects) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::BenchProgram view(kRbSpheres);
  if (!view.ready) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow& bench = *view.bench;
  mvkPassport* root = view.m->GetRoot();
  auto* a = dynamic_cast<mvkImage*>(root->FindChild(kvstring("a")));
  auto* b = dynamic_cast<mvkImage*>(root->FindChild(kvstring("b")));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  auto send = [](UINT message, WPARAM w, LPARAM l) {
    kvShell->SendAll(message, w, l);
    velto::test::PumpMessages();
  };

  // A project about to be loaded empties the view, which stays open; the project opened again brings its
  // assembly back by name with the view as it was (its record, kept by the shift, applied again).
  bench.Shift(vector3(0.4, 0.2, 0));
  velto::test::PumpMessages();
  ASSERT_TRUE(bench.GetViewRecord().valid);
  const double scale = bench.GetScale();
  const vector3 target = bench.GetTarget();
  const QPoint red = RbProjected(bench, {-1, 0, 0});
  ASSERT_TRUE(RbIsRed(view.Picture().pixel(red)));
  HWND window = bench.GetWindow();
  send(velto::broadcast::kProjectToLoad, 0, 0);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(bench.GetShownAssembly(), nullptr);
  EXPECT_FALSE(RbIsRed(view.Picture().pixel(red))) << "nothing is drawn";
  send(velto::broadcast::kProjectOpened, 1, 0);
  velto::test::BenchPumpUntil([&] { return bench.GetShownAssembly() != nullptr; }, 3000);
  EXPECT_EQ(static_cast<mvkPassport*>(bench.GetShownAssembly()), root);
  EXPECT_NEAR(bench.GetScale(), scale, 1e-9 * scale);
  EXPECT_NEAR(EuclidNorm(bench.GetTarget() - target), 0.0, 1e-9);
  EXPECT_TRUE(RbIsRed(view.Picture().pixel(red))) << "drawn again where it was";

  // The highlighted object removed: no highlight; an assembly highlighted elsewhere clears it too.
  bench.Highlight(a);
  ASSERT_EQ(bench.GetHighlighted(), a);
  send(velto::broadcast::kObjectRemoved, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(b)));
  EXPECT_EQ(bench.GetHighlighted(), a) << "another object removed";
  send(velto::broadcast::kObjectRemoved, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(a)));
  EXPECT_EQ(bench.GetHighlighted(), nullptr);
  bench.Highlight(b);
  ASSERT_EQ(bench.GetHighlighted(), b);
  send(velto::broadcast::kHighlight, 0, reinterpret_cast<LPARAM>(root));
  EXPECT_EQ(bench.GetHighlighted(), nullptr);
  EXPECT_TRUE(view.boxes.boxes.empty());
}

namespace {

const char* const kRbCameraScene =
    "color red=RGB( 255, 0, 0 );\n"
    "point ballCentre=point( 0 [m], 0 [m], 0 [m] );\n"
    "point eye=point( 0 [m], -2 [m], 0 [m] );\n"
    "node eyeNode=node( eye, 0 [rad], 0 [rad], 0 [rad] );\n"
    "solid ball=sphere( ballCentre, 0.1 [m], mass = 1 [kg], color = red );\n"
    "camera cam=camera( eyeNode, 40 [deg], cameraFiX = 90 [deg] );\n";

// An item of a menu as the menu reports it: its id (0 for a separator) and state.
struct RbItem {
  UINT id;
  UINT state;
  bool operator==(const RbItem& o) const { return id == o.id && state == o.state; }
};

std::vector<RbItem> RbItems(HMENU menu) {
  std::vector<RbItem> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i)
    items.push_back({GetMenuItemID(menu, i), GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION)});
  return items;
}

bool RbHas(const std::vector<RbItem>& items, UINT id) {
  return std::any_of(items.begin(), items.end(), [id](const RbItem& i) { return i.id == id; });
}

// The view's submenu of the frame's menu (the one holding "close view"), opened for a view's window.
std::vector<RbItem> RbOpenViewMenu(HMENU bar, HWND view, HMENU* submenu) {
  for (int i = 0; i < GetMenuItemCount(bar); ++i) {
    HMENU sub = GetSubMenu(bar, i);
    if (!sub || GetMenuState(sub, 2119, MF_BYCOMMAND) == 0xFFFFFFFFu) continue;
    SendMessage(view, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), i);
    velto::test::PumpMessages();
    *submenu = sub;
    return RbItems(sub);
  }
  return {};
}

}  // namespace

TEST(BenchWindow, TheViewMenuHoldsTheItemsOfItsSortOfViewAndTheWholeScreensViewOnlyClosesAndMinimises) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::BenchProgram view(kRbCameraScene);
  if (!view.ready) GTEST_SKIP() << "no OpenGL context on the window";
  SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(view.bench->GetWindow()), 0);
  velto::test::PumpMessages();
  HMENU bar = GetMenu(view.frame);
  ASSERT_NE(bar, nullptr);
  HMENU sub = nullptr;
  const std::vector<RbItem> project = RbOpenViewMenu(bar, view.bench->GetWindow(), &sub);
  ASSERT_NE(sub, nullptr);
  constexpr UINT kNotForCameras[] = {2131, 2132, 2125, 2126, 2130, 2129, 1316, 2137, 2140, 2124};
  for (UINT id : {2131u, 2132u, 2129u, 1316u, 2137u, 2124u}) EXPECT_TRUE(RbHas(project, id)) << id;
  EXPECT_FALSE(RbHas(project, 2147)) << "a project view has no frame sequence";

  // A camera view: none of the project view's own items, no separator over another, the frame sequence
  // checked while the camera records one.
  auto* cam = dynamic_cast<camera*>(view.m->GetProject()->GetRoot()->FindChild(kvstring("cam")));
  ASSERT_NE(cam, nullptr);
  HWND cameraWindow = velto::ui::OpenCameraWindow(cam);
  ASSERT_NE(cameraWindow, nullptr);
  velto::test::PumpMessages();
  HMENU cameraSub = nullptr;
  std::vector<RbItem> cameraItems = RbOpenViewMenu(bar, cameraWindow, &cameraSub);
  ASSERT_EQ(cameraSub, sub) << "both sorts share the submenu";
  for (UINT id : kNotForCameras) EXPECT_FALSE(RbHas(cameraItems, id)) << id;
  ASSERT_TRUE(RbHas(cameraItems, 2147));
  for (std::size_t i = 0; i + 1 < cameraItems.size(); ++i)
    EXPECT_FALSE((cameraItems[i].state & MF_SEPARATOR) && (cameraItems[i + 1].state & MF_SEPARATOR)) << i;
  EXPECT_FALSE(GetMenuState(sub, 2147, MF_BYCOMMAND) & MF_CHECKED);
  cam->SetSequence(true, kvstring((view.dir / "frame.png").string().c_str()), nullptr);
  cameraItems = RbOpenViewMenu(bar, cameraWindow, &cameraSub);
  EXPECT_TRUE(GetMenuState(sub, 2147, MF_BYCOMMAND) & MF_CHECKED);
  cam->SwitchSequenceOff();

  // The project view again: its items are back where they were.
  EXPECT_EQ(RbOpenViewMenu(bar, view.bench->GetWindow(), &sub), project);

  // The whole screen's view: everything grey but closing (and minimising and stereo, where present).
  velto::test::PressKeyIn(view.bench->GetWindow(), Qt::Key_F9);
  velto::ui::BenchWindow* full = nullptr;
  for (velto::ui::BenchWindow* b : velto::ui::BenchWindow::All())
    if (b->IsFullScreen()) full = b;
  ASSERT_NE(full, nullptr);
  const std::vector<RbItem> whole = RbOpenViewMenu(bar, full->GetWindow(), &sub);
  int offered = 0;
  for (const RbItem& item : whole) {
    if (item.state & MF_SEPARATOR) continue;
    const bool grey = (item.state & MF_GRAYED) != 0;
    EXPECT_EQ(grey, item.id != 2119 && item.id != 2149 && item.id != 2150) << item.id;
    offered += !grey;
  }
  EXPECT_EQ(offered, 1) << "close view";
  SendMessage(full->GetWindow(), WM_CLOSE, 0, 0);
  velto::test::PumpMessages();
  // And the window's view has its menu as before.
  EXPECT_EQ(RbOpenViewMenu(bar, view.bench->GetWindow(), &sub), project);

  // A project about to be loaded closes the camera view; the project view stays.
  kvShell->SendAll(velto::broadcast::kProjectToLoad, 0, 0);
  velto::test::BenchPumpUntil([&] { return !IsWindow(cameraWindow); }, 3000);
  EXPECT_FALSE(IsWindow(cameraWindow));
  EXPECT_TRUE(IsWindow(view.bench->GetWindow()));
  kvShell->SendAll(velto::broadcast::kProjectOpened, 1, 0);
  velto::test::PumpMessages();
}

TEST(BenchWindow, TheTypeFilterHidesKindsByTheirSwitchesAndThePointButtonShowsThePoints) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::BenchProgram view(kRbSpheres);
  if (!view.ready) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow& bench = *view.bench;
  TypeFilter& filter = bench.GetDisplay().GetSettings().filter;
  // Bodies (112) list the kinds they take in; points (111) and joints (113) list none.
  struct Case {
    int mode, typeZero, body, point;
    bool assembly, bodyShown, pointShown, jointShown;
  };
  const Case cases[] = {
      {0, 1, 1, 1, true, true, true, true},      // the filter off shows everything
      {1, 0, 0, 0, true, true, true, true},      // on, nothing switched off
      {1, 1, 0, 0, true, true, false, false},    // type 0 hides the kinds that list none
      {1, 0, 1, 0, true, false, true, true},     // a body's own switch
      {1, 1, 1, 1, true, false, false, false},
      {1, 0, 0, 1, true, true, false, true},     // a point's own switch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << c.typeZero << c.body << c.point);
    filter.mode = static_cast<std::int16_t>(c.mode);
    filter.hidden[0] = static_cast<std::uint8_t>(c.typeZero);
    filter.hidden[112] = static_cast<std::uint8_t>(c.body);
    filter.hidden[111] = static_cast<std::uint8_t>(c.point);
    filter.hidden[102] = 1;
    filter.hidden[113] = 0;
    EXPECT_EQ(bench.IsTypeShown(102), c.assembly);
    EXPECT_EQ(bench.IsTypeShown(112), c.bodyShown);
    EXPECT_EQ(bench.IsTypeShown(111), c.pointShown);
    EXPECT_EQ(bench.IsTypeShown(113), c.jointShown);
  }
  // Points hidden by type 0: the point button of the tool bar switches them on, type 0 with them.
  filter.mode = 1;
  filter.hidden[0] = 1;
  filter.hidden[111] = 1;
  filter.hidden[102] = 0;
  ASSERT_FALSE(bench.IsTypeShown(111));
  // The pointer over the picture brings the tool bar up to date.
  RbSend(RbPicture(view), QEvent::MouseMove, QPoint(40, 40), Qt::NoButton, Qt::NoButton);
  ASSERT_TRUE(bench.GetBar()->IsButtonEnabled(164));
  RbPressButton(view, 164);
  EXPECT_EQ(bench.GetMode(), 1);
  EXPECT_TRUE(bench.IsTypeShown(111));
  EXPECT_EQ(filter.hidden[0], 0);
  EXPECT_EQ(filter.hidden[111], 0);
  // A kind the views do not draw is left alone.
  filter.hidden[0] = 1;
  bench.ShowType(121);
  EXPECT_EQ(filter.hidden[0], 1);
}
