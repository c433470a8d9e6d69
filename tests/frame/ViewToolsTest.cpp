// Parts of a project's 3-D view on a real window (a virtual X display with Mesa's software renderer;
// skipped where the window gets no OpenGL context): the composition of the window kept by the view when
// the saved project is read again, the viewing angle of a camera view set on its tool bar (the picture
// follows the perspective the angle gives), the assembly a view shows chosen in its dialog, the top
// view beside the picture, and project files dropped on the view.
#include "Interface/DisplaySettingsDialog.h"
#include "Interface/DisplayColourPage.h"
#include "Interface/DisplaySettingsPages.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "kit/StatusLine.h"
#include "model/AssemblyLeast.h"
#include "model/geometry/Point.h"
#include "model/Values.h"
#include "model/NameTable.h"
#include "platform/WinBeep.h"
#include "platform/WinControls.h"
#include "platform/WinDesktop.h"
#include "platform/WinDragDrop.h"
#include "platform/WinFileDialog.h"
#include "platform/WinListView.h"
#include "platform/WinToolbar.h"
#include "platform/WinGdi.h"
#include "platform/internal/QtBridge.h"
#include "model/PassportInternal.h"
#include "model/TypeCodes.h"
#include "render/Camera.h"
#include "shell/Startup.h"
#include "tests/frame/BenchProgramFixture.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/FileDialogPanel.h"
#include "tests/support/ObjectMenuClicks.h"
#include "ui/AssemblyChoice.h"
#include "ui/AssemblyPreview.h"
#include "ui/BenchBar.h"
#include "ui/BenchTools.h"
#include "ui/CameraDialogs.h"
#include "ui/CoordWindow.h"
#include "ui/ObjectCommands.h"
#include "ui/TopView.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QListView>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using velto::test::BenchProgram;
using velto::test::BenchPumpUntil;

bool ToolsRed(QRgb c) { return qRed(c) > 2 * qGreen(c) + 20 && qRed(c) > 2 * qBlue(c) + 20; }
bool ToolsBlue(QRgb c) { return qBlue(c) > 2 * qRed(c) + 20 && qBlue(c) > 2 * qGreen(c) + 20; }

// The grid switched on or off with the grid button of the view's tool bar.
void ToolsGridButton(BenchProgram& p) {
  EXPECT_TRUE(velto::test::ClickToolbarButton(p.bench->GetBar()->GetToolbar(), velto::ui::BenchBar::kGrid))
      << "the grid button";
}

// Snapping switched on or off: the view has no item, button or key of its own for it (the user ticks a box
// of the display settings' grid page), so its command is handed to the view.
void ToolsSnapSwitch(BenchProgram& p) {
  SendMessage(p.bench->GetWindow(), WM_COMMAND, 2126, 0);
  velto::test::PumpMessages();
}

int CountPixels(const QImage& image, bool (*kind)(QRgb)) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += kind(image.pixel(x, y)) ? 1 : 0;
  return n;
}

std::string WindowText(HWND w) {
  char text[256] = {};
  GetWindowText(w, text, sizeof text);
  return kvstring(text).ToUtf8();
}

// The view's tool bar and coordinate bar taken away on the composition page stay away when the saved
// project is read again: the view stays open through the reading, its picture on the whole client area
// with the sphere at its centre.
TEST(ViewTools, TheCompositionStaysWithTheViewWhenTheSavedProjectIsReadAgain) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  int shown = 0;
  p.onDialog = [&](QDialog& d) {
    auto* dialog = dynamic_cast<velto::iface::DisplaySettingsDialog*>(&d);
    if (!dialog || !dialog->CompositionPage()) return d.reject();
    ++shown;
    dialog->CompositionPage()->ToolBarBox()->setChecked(false);
    dialog->CompositionPage()->CoordinateBarBox()->setChecked(false);
    for (QDialogButtonBox* box : d.findChildren<QDialogButtonBox*>())
      if (QPushButton* b = box->button(QDialogButtonBox::Ok)) velto::test::ClickButton(b);
  };
  p.Command(2123);
  ASSERT_EQ(shown, 1);
  ASSERT_FALSE(p.bench->IsToolBarShown());
  ASSERT_FALSE(p.bench->GetTools().IsBarShown());

  velto::ui::BenchWindow* view = p.bench;
  ASSERT_TRUE(p.m->Save());
  ASSERT_TRUE(p.m->Reload(true));
  velto::test::Settle(std::chrono::seconds(5));
  ASSERT_EQ(velto::ui::BenchWindow::Find(p.m), view) << "the view stays open while the project is read";
  EXPECT_FALSE(view->IsToolBarShown());
  EXPECT_FALSE(view->GetTools().IsBarShown());
  RECT client{};
  GetClientRect(view->GetWindow(), &client);
  EXPECT_EQ(p.surface->GetWidget()->geometry(), QRect(0, 0, client.right, client.bottom));
  const QImage picture = p.Picture();
  EXPECT_TRUE(ToolsRed(picture.pixel(picture.width() / 2, picture.height() / 2)));
}

// A red ball of 0.1 m radius 2 m in front of a camera that looks at it.
constexpr const char* kCameraScene =
    "color red=RGB( 255, 0, 0 );\n"
    "point ballCentre=point( 0 [m], 0 [m], 0 [m] );\n"
    "point eye=point( 0 [m], -2 [m], 0 [m] );\n"
    "node eyeNode=node( eye, 0 [rad], 0 [rad], 0 [rad] );\n"
    "solid ball=sphere( ballCentre, 0.1 [m], mass = 1 [kg], color = red );\n"
    "camera cam=camera( eyeNode, 40 [deg], cameraFiX = 90 [deg] );\n";

// The radius in pixels of the ball's disc along the picture's vertical through its centre.
int DiscRadius(const QImage& image) {
  const int x = image.width() / 2, y0 = image.height() / 2;
  int r = 0;
  while (y0 - r - 1 >= 0 && ToolsRed(image.pixel(x, y0 - r - 1))) ++r;
  return r;
}

// A camera view's tool bar: hidden at first (the picture takes the whole window), shown by the menu
// command with the frame growing by its height so the picture keeps its size; the short camera layout
// with the viewing angle in whole degrees (shown in the project's angle unit, radians here); stepping the angle changes the perspective as the camera's
// would (the ball's disc has radius tan(asin(r / d)) / tan(angle / 2) · h / 2), and the steps wrap
// 0 to 180 and 180 to 0. The camera object keeps its own angle.
TEST(ViewTools, ACameraViewTakesItsAngleFromItsToolBar) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p(kCameraScene);
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  auto* cam = dynamic_cast<camera*>(p.m->GetProject()->GetRoot()->FindChild(kvstring("cam")));
  ASSERT_NE(cam, nullptr);
  HWND window = velto::ui::OpenCameraWindow(cam);
  ASSERT_NE(window, nullptr);
  velto::ui::BenchWindow* view = nullptr;
  for (velto::ui::BenchWindow* b : velto::ui::BenchWindow::All())
    if (b->GetWindow() == window) view = b;
  ASSERT_NE(view, nullptr);
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&view->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(BenchPumpUntil([&] { return surface->IsReady() && view->HasPicture(); }));
  velto::test::Settle(std::chrono::seconds(5));

  EXPECT_EQ(WindowText(window), "cam") << "a camera view goes by its camera";
  velto::ui::BenchBar* bar = view->GetBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(view->IsToolBarShown());
  EXPECT_FALSE(view->GetTools().IsBarShown());
  RECT client{};
  GetClientRect(window, &client);
  const QRect picture = surface->GetWidget()->geometry();
  EXPECT_EQ(picture, QRect(0, 0, client.right, client.bottom));

  p.Command(view, 2133);
  ASSERT_TRUE(view->IsToolBarShown());
  const int barHeight = bar->GetHeight();
  ASSERT_GT(barHeight, 0);
  RECT grown{};
  GetClientRect(window, &grown);
  EXPECT_EQ(grown.bottom, client.bottom + barHeight);
  EXPECT_EQ(grown.right, client.right);
  velto::test::WaitFor([&] { return surface->GetWidget()->geometry().size() == picture.size(); });
  EXPECT_EQ(surface->GetWidget()->geometry().size(), picture.size()) << "the picture keeps its size";
  EXPECT_EQ(surface->GetWidget()->geometry().top(), barHeight);

  // The camera layout: no mode buttons (the mode is always none), the angle field and its up-down.
  EXPECT_TRUE(bar->IsCameraLayout());
  EXPECT_EQ(SendMessage(bar->GetToolbar(), TB_BUTTONCOUNT, 0, 0), 8);
  EXPECT_EQ(SendMessage(bar->GetToolbar(), TB_COMMANDTOINDEX, 164, 0), -1);
  EXPECT_EQ(view->GetMode(), 0);
  ASSERT_NE(bar->GetAngleField(), nullptr);
  ASSERT_NE(bar->GetAngleUpDown(), nullptr);
  EXPECT_EQ(bar->GetAngleDegrees(), 40);
  EXPECT_EQ(WindowText(bar->GetAngleField()).rfind("0.69813", 0), 0u) << WindowText(bar->GetAngleField());

  const double h = surface->GetWidget()->height();
  const auto expected = [h](double degrees) {
    return std::tan(std::asin(0.1 / 2.0)) / std::tan(degrees * M_PI / 360.0) * h / 2.0;
  };
  const int at40 = DiscRadius(BenchProgram::Picture(view));
  EXPECT_NEAR(at40, expected(40), 2.0);
  for (int i = 0; i < 20; ++i) PressUpDown(bar->GetAngleUpDown(), -1);
  EXPECT_EQ(bar->GetAngleDegrees(), 20);
  EXPECT_EQ(WindowText(bar->GetAngleField()).rfind("0.34907", 0), 0u) << WindowText(bar->GetAngleField());
  const QImage narrow = BenchProgram::Picture(view);
  EXPECT_NEAR(DiscRadius(narrow), expected(20), 2.0);
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) narrow.save(QString(shots) + "/camera-angle-20.png");
  EXPECT_NEAR(cam->GetAngle(nullptr), 40 * M_PI / 180, 1e-12) << "the camera keeps its own angle";

  // Down to 0 and once more: 180; up again: 0.
  for (int i = 0; i < 20; ++i) PressUpDown(bar->GetAngleUpDown(), -1);
  EXPECT_EQ(bar->GetAngleDegrees(), 0);
  PressUpDown(bar->GetAngleUpDown(), -1);
  EXPECT_EQ(bar->GetAngleDegrees(), 180);
  EXPECT_EQ(SendMessage(bar->GetAngleUpDown(), UDM_GETPOS32, 0, 0), 180);
  PressUpDown(bar->GetAngleUpDown(), +1);
  EXPECT_EQ(bar->GetAngleDegrees(), 0);
  EXPECT_EQ(WindowText(bar->GetAngleField()).rfind("0.00000", 0), 0u) << WindowText(bar->GetAngleField());

  // The tool bar away again: the frame shrinks back.
  p.Command(view, 2133);
  EXPECT_FALSE(view->IsToolBarShown());
  RECT back{};
  GetClientRect(window, &back);
  EXPECT_EQ(back.bottom, client.bottom);
  velto::test::WaitFor([&] { return surface->GetWidget()->geometry() == picture; });
  EXPECT_EQ(surface->GetWidget()->geometry(), picture);
}

// The assembly choice of a project view: the project's assemblies listed with the shown one selected;
// choosing the sub-assembly shows its blue ball alone (fitted to the picture's centre, no red of the
// root's ball) under a caption that names it; the view shows it again after the project is read anew;
// choosing the root brings both balls and the view's own caption back. Cancel changes nothing.
TEST(ViewTools, TheAssemblyChoiceShowsOneAssemblyAndTheViewKeepsItWhenTheProjectIsReadAgain) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::TempDir parts;
  velto::test::WriteFile(parts / "part.vlr", "color blue=RGB( 0, 0, 255 );\n"
                                              "point c=point( 0 [m], 0 [m], 0 [m] );\n"
                                              "solid s=sphere( c, 0.5 [m], mass = 1 [kg], color = blue );\n");
  const std::string partFile = (parts / "part.vlr").string();
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n"
                 "point p3=point( 3 [m], 0 [m], 0 [m] );\n"
                 "node n=nodePoint( p3 );\n"
                 "assembly side=assembly( \"" + partFile + "\", n );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  const std::string ownCaption = WindowText(p.bench->GetWindow());
  const QImage both = p.Picture();
  ASSERT_GT(CountPixels(both, ToolsRed), 0);
  ASSERT_GT(CountPixels(both, ToolsBlue), 0);

  std::vector<std::string> listed;
  int selected = -1;
  std::string choose;  // the row to choose ("" cancels)
  auto previous = platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    if (std::string(name ? name : "") != "ASSEMBLYCHANGE") return (void)EndDialog(dialog, IDCANCEL);
    HWND list = GetDlgItem(dialog, 101);
    listed.clear();
    int row = -1;
    for (int i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
      char text[512] = {};
      SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      listed.push_back(kvstring(text).Trim().ToUtf8());
      if (listed.back() == choose) row = i;
    }
    selected = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
    if (row < 0) return velto::test::PressControl(dialog, 201);
    velto::test::ClickListRow(list, row);
    velto::test::PressControl(dialog, 200);
  });

  // Cancel: nothing changes.
  p.Command(2102);
  ASSERT_EQ(listed.size(), 2u) << "the root and its assembly";
  EXPECT_EQ(listed[1], "side");
  EXPECT_EQ(selected, 0) << "the shown assembly, the root, is selected";
  EXPECT_EQ(p.bench->GetShownAssembly(), p.m->GetProject()->GetRoot());
  EXPECT_EQ(p.Picture(), both);

  choose = "side";
  p.Command(2102);
  assembly* side = dynamic_cast<assembly*>(p.m->GetProject()->GetRoot()->FindChild(kvstring("side")));
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(p.bench->GetShownAssembly(), side);
  EXPECT_EQ(p.bench->GetShownAssemblyName().ToUtf8(), "side");
  EXPECT_EQ(WindowText(p.bench->GetWindow()), "Агрегат side");
  QImage alone = p.Picture();
  EXPECT_EQ(CountPixels(alone, ToolsRed), 0);
  EXPECT_TRUE(ToolsBlue(alone.pixel(alone.width() / 2, alone.height() / 2)));

  ASSERT_TRUE(p.m->Reload(true));
  velto::test::Settle(std::chrono::seconds(5));
  ASSERT_EQ(velto::ui::BenchWindow::Find(p.m), p.bench);
  side = dynamic_cast<assembly*>(p.m->GetProject()->GetRoot()->FindChild(kvstring("side")));
  EXPECT_EQ(p.bench->GetShownAssembly(), side);
  EXPECT_EQ(WindowText(p.bench->GetWindow()), "Агрегат side");
  alone = p.Picture();
  EXPECT_EQ(CountPixels(alone, ToolsRed), 0);
  EXPECT_TRUE(ToolsBlue(alone.pixel(alone.width() / 2, alone.height() / 2)));

  choose = listed.empty() ? "" : listed[0];
  p.Command(2102);
  EXPECT_EQ(selected, 1) << "the shown assembly is selected";
  EXPECT_EQ(p.bench->GetShownAssembly(), p.m->GetProject()->GetRoot());
  EXPECT_EQ(WindowText(p.bench->GetWindow()), ownCaption);
  const QImage again = p.Picture();
  EXPECT_GT(CountPixels(again, ToolsRed), 0);
  EXPECT_GT(CountPixels(again, ToolsBlue), 0);
  platform::SetModalDialogHook(previous);
}

QImage DialogPicture(HWND dialog, int id);

// The project's root assembly has no name of its own: the view's choice of an assembly names it by its
// file, in square brackets in the name field, and draws the whole project.
TEST(ViewTools, TheAssemblyChoiceNamesTheUnnamedRootByItsFile) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::TempDir parts;
  velto::test::WriteFile(parts / "part.vlr", "color blue=RGB( 0, 0, 255 );\n"
                                              "point c=point( 0 [m], 0 [m], 0 [m] );\n"
                                              "solid s=sphere( c, 0.5 [m], mass = 1 [kg], color = blue );\n");
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n"
                 "point p3=point( 3 [m], 0 [m], 0 [m] );\n"
                 "node n=nodePoint( p3 );\n"
                 "assembly side=assembly( \"" + (parts / "part.vlr").string() + "\", n );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  assembly* root = p.m->GetProject()->GetRoot();
  ASSERT_TRUE(root->GetName().IsEmpty());
  const std::string file = root->GetFilePath().ToUtf8();
  ASSERT_FALSE(file.empty());
  std::string first, name;
  QImage picture;
  auto previous = platform::SetModalDialogHook([&](HWND dialog, const char* which) {
    if (std::string(which ? which : "") != "ASSEMBLYCHANGE") return (void)EndDialog(dialog, IDCANCEL);
    HWND list = GetDlgItem(dialog, 101);
    char text[512] = {};
    SendMessage(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    first = kvstring(text).Trim().ToUtf8();
    velto::test::ClickListRow(list, 0);
    GetDlgItemText(dialog, 102, text, sizeof text);
    name = kvstring(text).ToUtf8();
    picture = DialogPicture(dialog, 100);
    velto::test::PressControl(dialog, 201);
  });
  p.Command(2102);
  platform::SetModalDialogHook(previous);
  EXPECT_EQ(first, file);
  EXPECT_EQ(name, "[" + file + "]");
  ASSERT_FALSE(picture.isNull());
  EXPECT_GT(CountPixels(picture, ToolsRed), 0);
  EXPECT_GT(CountPixels(picture, ToolsBlue), 0);
}

// The top view: command 2128 puts a pane a fifth of the picture wide on its left, a caption strip above
// it and the splitter at its right edge. It sees the scene from above the main view, as wide as the main
// view shows: a blue ball 3 m behind the red one (hidden behind it in the main view) shows in the pane
// above the red one, 3 m · (pane width / main view's visible width) pixels higher. Dragging the splitter
// widens the pane and its caption; the composition page shows the top view and takes it away; a frame
// too narrow for the splitter's share takes it away too.
TEST(ViewTools, TheTopViewSeesTheSceneFromAboveBesideThePicture) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  // The splitter's line colour: the first table colour 50 or more from the background in some component.
  EXPECT_EQ(velto::ui::TopView::LineColour(RGB(0, 0, 0)), 0xE5E5E5u);
  EXPECT_EQ(velto::ui::TopView::LineColour(RGB(255, 255, 255)), 0xCCCCCCu);
  EXPECT_EQ(velto::ui::TopView::LineColour(0xE5E5E5), 0xB2B2B2u) << "colour 1 as background starts at 0";

  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "color blue=RGB( 0, 0, 255 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "point behind=point( 0 [m], 0 [m], -3 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n"
                 "solid b=sphere( behind, 0.3 [m], mass = 1 [kg], color = blue );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  const QImage before = p.Picture();
  ASSERT_EQ(CountPixels(before, ToolsBlue), 0) << "the blue ball hides behind the red one";

  // The view's menu shows the top view checked once it is there.
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 2128, "top");
  const auto topChecked = [&] {
    SendMessage(p.bench->GetWindow(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    return (GetMenuState(menu, 2128, MF_BYCOMMAND) & MF_CHECKED) != 0;
  };
  EXPECT_FALSE(topChecked());
  p.Command(2128);
  velto::ui::TopView* top = p.bench->GetTopView();
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(topChecked());
  DestroyMenu(menu);
  const RECT picture = p.bench->GetPictureRect();
  const int width = picture.right - picture.left;
  const int paneWidth = static_cast<int>(0.2 * width);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  const auto placeOf = [&](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    POINT at{r.left, r.top};
    ScreenToClient(p.bench->GetWindow(), &at);
    return RECT{at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top)};
  };
  EXPECT_EQ(top->GetSplitterX(), paneWidth);
  RECT pane = placeOf(top->GetPane()), title = placeOf(top->GetTitle()), split = placeOf(top->GetSplitter());
  EXPECT_EQ(pane.left, 0);
  EXPECT_EQ(pane.top, picture.top + caption);
  EXPECT_EQ(pane.right, paneWidth);
  EXPECT_EQ(pane.bottom, picture.bottom);
  EXPECT_EQ(title.top, picture.top);
  EXPECT_EQ(title.right, paneWidth);
  EXPECT_EQ(split.left, paneWidth);
  EXPECT_EQ(split.top, picture.top);

  auto* paneSurface = dynamic_cast<velto::render::QtGLSurface*>(&top->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(paneSurface, nullptr);
  ASSERT_TRUE(BenchPumpUntil([&] { return paneSurface->IsReady(); }, 3000));
  velto::test::Settle(std::chrono::seconds(5));
  const auto paneShot = [&] {
    top->Draw();
    return paneSurface->GetWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  };
  const QImage seen = paneShot();
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) seen.save(QString(shots) + "/bench-top-view.png");
  const auto centroid = [&seen](bool (*kind)(QRgb), double& x, double& y) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int j = 0; j < seen.height(); ++j)
      for (int i = 0; i < seen.width(); ++i)
        if (kind(seen.pixel(i, j))) {
          sx += i;
          sy += j;
          ++n;
        }
    if (n > 0) {
      x = sx / n;
      y = sy / n;
    }
    return n;
  };
  double rx = 0, ry = 0, bx = 0, by = 0;
  ASSERT_GT(centroid(ToolsRed, rx, ry), 0);
  ASSERT_GT(centroid(ToolsBlue, bx, by), 0);
  const SIZE mainSize = p.bench->GetClientSize();
  ASSERT_EQ(seen.width(), paneWidth);
  const double topPixelsPerMetre = seen.width() / (mainSize.cx / p.bench->GetPixelsPerUnit());
  EXPECT_NEAR(ry - by, 3.0 * topPixelsPerMetre, 2.0) << "the blue ball above the red one by 3 m";
  EXPECT_NEAR(rx, bx, 1.0);
  // Centred on the main view's target (the scene's box with the points' names: a little right of the
  // balls).
  EXPECT_NEAR(rx, seen.width() / 2.0 - p.bench->GetTarget().x * topPixelsPerMetre, 2.0);
  // The main picture right of the splitter is as it was.
  const QImage after = p.Picture();
  EXPECT_EQ(after.pixel(after.width() / 2, after.height() / 2), before.pixel(before.width() / 2, before.height() / 2));

  // Dragging the splitter 100 pixels to the right.
  HWND splitter = top->GetSplitter();
  velto::test::DragIn(splitter, POINT{1, 10}, POINT{101, 10});
  EXPECT_EQ(top->GetSplitterX(), paneWidth + 100);
  pane = placeOf(top->GetPane());
  title = placeOf(top->GetTitle());
  split = placeOf(top->GetSplitter());
  EXPECT_EQ(pane.right, paneWidth + 100);
  EXPECT_EQ(title.right, paneWidth + 100);
  EXPECT_EQ(split.left, paneWidth + 100);
  EXPECT_EQ(split.top, picture.top) << "the splitter stays at the picture's top";

  // The composition page: its top-view box is checked; unchecked and OK, the top view goes.
  bool boxChecked = false;
  p.onDialog = [&](QDialog& d) {
    auto* dialog = dynamic_cast<velto::iface::DisplaySettingsDialog*>(&d);
    if (!dialog || !dialog->CompositionPage()) return d.reject();
    boxChecked = dialog->CompositionPage()->TopViewBox()->isChecked();
    dialog->CompositionPage()->TopViewBox()->setChecked(false);
    for (QDialogButtonBox* box : d.findChildren<QDialogButtonBox*>())
      if (QPushButton* b = box->button(QDialogButtonBox::Ok)) velto::test::ClickButton(b);
  };
  HWND paneWindow = top->GetPane();
  int dialogs = 0;
  const auto onComposition = p.onDialog;
  p.onDialog = [&](QDialog& d) {
    ++dialogs;
    onComposition(d);
  };
  p.Command(2123);
  ASSERT_EQ(dialogs, 1);
  EXPECT_TRUE(boxChecked);
  EXPECT_FALSE(p.bench->HasTopView());
  EXPECT_FALSE(IsWindow(paneWindow));

  // Back with 2128, then a frame so narrow that a fifth of its picture is within two frame widths of
  // the left edge: the top view goes.
  p.Command(2128);
  ASSERT_TRUE(p.bench->HasTopView());
  RECT outer{}, client{};
  GetWindowRect(p.bench->GetWindow(), &outer);
  GetClientRect(p.bench->GetWindow(), &client);
  const int border = (outer.right - outer.left) - client.right;
  MoveWindow(p.bench->GetWindow(), 0, 0, border + 10 * GetSystemMetrics(SM_CXFRAME), 480, TRUE);
  velto::test::PumpMessages();
  EXPECT_FALSE(p.bench->HasTopView());
}

// The coordinate-system window: 77 x 77 pixels in the top right corner of the picture, the world axes
// from its centre in the program's "Coord" colour (x to the right and y up in a view that is not turned,
// nothing to the left or below), a new colour at its next drawing; a double click levels a view turned
// by 50 degrees about the screen's vertical onto world axes; command 2129 and the composition page hide
// and show it, and the menu shows it checked while it is shown.
TEST(ViewTools, TheCoordinateWindowShowsTheAxesAsTheViewIsTurned) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  const COLORREF saved = velto::iface::GetCoordinateSystemColour();
  velto::iface::SetCoordinateSystemColour(RGB(0, 200, 0));
  velto::ui::CoordWindow* coord = p.bench->GetCoordinateWindow();
  ASSERT_NE(coord, nullptr);
  const RECT picture = p.bench->GetPictureRect();
  RECT r{};
  GetWindowRect(coord->GetWindow(), &r);
  POINT at{r.left, r.top};
  ScreenToClient(p.bench->GetWindow(), &at);
  EXPECT_EQ(at.x, picture.right - 77);
  EXPECT_EQ(at.y, picture.top);
  EXPECT_EQ(r.right - r.left, 77);
  EXPECT_EQ(r.bottom - r.top, 77);

  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&coord->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(BenchPumpUntil([&] { return surface->IsReady(); }, 3000));
  velto::test::Settle(std::chrono::seconds(5));
  const auto shot = [&] {
    coord->Draw();
    return surface->GetWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  };
  const auto green = [](QRgb c) { return qGreen(c) > 2 * qRed(c) + 40 && qGreen(c) > 2 * qBlue(c) + 40; };
  // Green pixels in a band of the picture (x0..x1, y0..y1).
  const auto greenIn = [&green](const QImage& image, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(image.height() - 1, y1); ++y)
      for (int x = std::max(0, x0); x <= std::min(image.width() - 1, x1); ++x) n += green(image.pixel(x, y)) ? 1 : 0;
    return n;
  };
  QImage axes = shot();
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) axes.save(QString(shots) + "/bench-coordinate-window.png");
  const int c = axes.width() / 2, m = axes.height() / 2;
  EXPECT_GT(greenIn(axes, c + 8, axes.width() - 1, m - 2, m + 2), 0) << "the x axis to the right";
  EXPECT_EQ(greenIn(axes, 0, c - 12, m - 2, m + 2), 0) << "nothing to the left";
  EXPECT_GT(greenIn(axes, c - 2, c + 2, 0, m - 8), 0) << "the y axis upwards";
  EXPECT_EQ(greenIn(axes, c - 2, c + 2, m + 12, axes.height() - 1), 0) << "nothing below (the z axis comes out of the picture at the centre)";
  // Another colour at the next drawing, in every view's window; the windows share one axes model that
  // lives while a window does.
  velto::ui::BenchWindow* second = velto::ui::BenchWindow::OpenNew();
  ASSERT_NE(second, nullptr);
  BenchPumpUntil([&] { return second->HasPicture(); });
  velto::ui::CoordWindow* otherCoord = second->GetCoordinateWindow();
  ASSERT_NE(otherCoord, nullptr);
  EXPECT_EQ(velto::ui::CoordWindow::Count(), 2);
  auto* otherSurface = dynamic_cast<velto::render::QtGLSurface*>(&otherCoord->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(otherSurface, nullptr);
  ASSERT_TRUE(BenchPumpUntil([&] { return otherSurface->IsReady(); }, 3000));
  velto::iface::SetCoordinateSystemColour(RGB(0, 0, 255));
  axes = shot();
  EXPECT_EQ(greenIn(axes, 0, axes.width() - 1, 0, axes.height() - 1), 0);
  EXPECT_GT(CountPixels(axes, ToolsBlue), 0);
  otherCoord->Draw();
  const QImage otherAxes = otherSurface->GetWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(greenIn(otherAxes, 0, otherAxes.width() - 1, 0, otherAxes.height() - 1), 0) << "the other view's too";
  EXPECT_GT(CountPixels(otherAxes, ToolsBlue), 0);
  SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(second->GetWindow()), 0);
  BenchPumpUntil([] { return velto::ui::CoordWindow::Count() == 1; }, 2000);
  EXPECT_EQ(velto::ui::CoordWindow::Count(), 1);

  // Turned by 50 degrees about the screen's vertical, then a double click: world axes again.
  const double a = 50 * M_PI / 180;
  matrix turn = matrix::Identity();
  turn(0, 0) = std::cos(a);
  turn(0, 2) = std::sin(a);
  turn(2, 0) = -std::sin(a);
  turn(2, 2) = std::cos(a);
  p.bench->Rotate(turn);
  ASSERT_GT(std::fabs(p.bench->GetOrientation()(0, 0) - 1.0), 0.1);
  velto::test::DoubleClickIn(coord->GetWindow(), POINT{38, 38});
  const matrix o = p.bench->GetOrientation();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double e = std::fabs(o(i, j));
      EXPECT_TRUE(e < 1e-9 || std::fabs(e - 1.0) < 1e-9) << i << "," << j << ": " << o(i, j);
    }
  // Level already: a second double click turns nothing.
  velto::test::DoubleClickIn(coord->GetWindow(), POINT{38, 38});
  const matrix again = p.bench->GetOrientation();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(again(i, j), o(i, j)) << i << "," << j;

  // Command 2129 hides it, the menu shows it unchecked; the composition page shows it again.
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 2129, "coord");
  const auto checked = [&] {
    SendMessage(p.bench->GetWindow(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    return (GetMenuState(menu, 2129, MF_BYCOMMAND) & MF_CHECKED) != 0;
  };
  EXPECT_TRUE(checked());
  p.Command(2129);
  EXPECT_FALSE(IsWindowVisible(coord->GetWindow()));
  EXPECT_FALSE(checked());
  DestroyMenu(menu);
  bool boxWas = true;
  p.onDialog = [&](QDialog& d) {
    auto* dialog = dynamic_cast<velto::iface::DisplaySettingsDialog*>(&d);
    if (!dialog || !dialog->CompositionPage()) return d.reject();
    boxWas = dialog->CompositionPage()->CoordinateWindowBox()->isChecked();
    dialog->CompositionPage()->CoordinateWindowBox()->setChecked(true);
    for (QDialogButtonBox* box : d.findChildren<QDialogButtonBox*>())
      if (QPushButton* b = box->button(QDialogButtonBox::Ok)) velto::test::ClickButton(b);
  };
  p.Command(2123);
  EXPECT_FALSE(boxWas);
  EXPECT_TRUE(IsWindowVisible(coord->GetWindow()));
  velto::iface::SetCoordinateSystemColour(saved);

  // The last view closed: no coordinate window is left, and the shared axes model goes with it.
  SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(p.bench->GetWindow()), 0);
  p.bench = nullptr;
  BenchPumpUntil([] { return velto::ui::CoordWindow::Count() == 0; }, 2000);
  EXPECT_EQ(velto::ui::CoordWindow::Count(), 0);
  EXPECT_FALSE(velto::ui::CoordWindow::HasAxesModel());
}

}  // namespace

namespace {
// The texts of a list view's row.
std::vector<std::string> GroupRowTexts(HWND list, int row) {
  std::vector<std::string> texts;
  for (int c = 0; c < 4; ++c) {
    char buffer[256] = {};
    LVITEM item{};
    item.iSubItem = c;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    texts.push_back(kvstring(buffer).ToUtf8());
  }
  return texts;
}
// A click on a cell of the rows' list as the list reports it.
void ClickGroupCell(HWND dialog, int row, int column) {
  NMITEMACTIVATE click{};
  click.hdr.hwndFrom = GetDlgItem(dialog, 101);
  click.hdr.idFrom = 101;
  click.hdr.code = NM_CLICK;
  click.iItem = row;
  click.iSubItem = column;
  SendMessage(dialog, WM_NOTIFY, 101, reinterpret_cast<LPARAM>(&click));
}
}  // namespace

// The group display attributes of a view: the dialog lists the all-objects row; numbers typed into
// its cells are clamped (70000 → 65535) and "Применить" puts them in effect at once: at transparency
// 50 the red ball's pixel lies half-way between red and the background. The dialog shows the stored
// row again; OK while they are out of effect asks (string 214) and "No" keeps them out of effect, the
// ball opaque again. Reading the project anew resets them.
TEST(ViewTools, GroupDisplayAttributesMakeTheViewHalfTransparentAndAreShownAgain) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  const QImage opaque = p.Picture();
  // A point of the ball a quarter of a metre down and left of its centre: the project's axes start at
  // the centre and would show through the ball.
  const double quarter = 0.25 * std::min(opaque.width(), opaque.height()) / (2.0 * p.bench->GetScale());
  const int cx = static_cast<int>(opaque.width() / 2 - quarter), cy = static_cast<int>(opaque.height() / 2 + quarter);
  const QRgb red = opaque.pixel(cx, cy), background = opaque.pixel(3, 3);
  ASSERT_TRUE(ToolsRed(red));

  std::vector<std::vector<std::string>> shown;
  std::function<void(HWND)> act;
  auto previous = platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    if (std::string(name ? name : "") != "BENCHCONTENTS") return (void)EndDialog(dialog, IDCANCEL);
    HWND list = GetDlgItem(dialog, 101);
    shown.clear();
    for (int r = 0; r < SendMessage(list, LVM_GETITEMCOUNT, 0, 0); ++r) shown.push_back(GroupRowTexts(list, r));
    act(dialog);
  });

  act = [&](HWND dialog) {
    HWND edit = GetDlgItem(dialog, 104);
    ClickGroupCell(dialog, 0, 2);
    SetWindowText(edit, "50");
    ClickGroupCell(dialog, 0, 1);  // the next cell takes what was typed
    SetWindowText(edit, "70000");
    velto::test::TypeInDialog(dialog, Qt::Key_Return);  // Enter ends the typing only
    velto::test::PressControl(dialog, 302);
    velto::test::PressControl(dialog, 301);
  };
  p.Command(2138);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (std::vector<std::string>{"Все типы", "0", "0", "100"}));
  const auto& set = p.bench->GetGroupAttributes();
  EXPECT_TRUE(set.inEffect);
  EXPECT_EQ(set.allTransparency, 50);
  EXPECT_EQ(set.allLevel, 65535);
  EXPECT_FALSE(set.noAllRow);
  const QImage half = p.Picture();
  const QRgb mixed = half.pixel(cx, cy);
  EXPECT_NEAR(qRed(mixed), (qRed(red) + qRed(background)) / 2, 4);
  EXPECT_NEAR(qGreen(mixed), (qGreen(red) + qGreen(background)) / 2, 4);
  EXPECT_NEAR(qBlue(mixed), (qBlue(red) + qBlue(background)) / 2, 4);

  // Out of effect; the dialog shows the stored row; OK asks, and "No" leaves them out of effect.
  p.Command(2139);
  EXPECT_FALSE(set.inEffect);
  EXPECT_EQ(p.Picture().pixel(cx, cy), red);
  act = [](HWND dialog) { velto::test::PressControl(dialog, 300); };
  const std::size_t boxes = p.boxes.boxes.size();
  p.Command(2138);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (std::vector<std::string>{"Все типы", "65535", "50", "100"}));
  ASSERT_EQ(p.boxes.boxes.size(), boxes + 1);
  EXPECT_EQ(p.boxes.boxes.back().text.ToUtf8(), "Атрибуты изображения не действуют. Включить их?");
  EXPECT_FALSE(set.inEffect);
  EXPECT_EQ(p.Picture().pixel(cx, cy), red);

  p.Command(2139);
  EXPECT_NE(p.Picture().pixel(cx, cy), red);
  ASSERT_TRUE(p.m->Reload(true));
  velto::test::Settle(std::chrono::seconds(5));
  EXPECT_FALSE(set.inEffect);
  EXPECT_EQ(set.allTransparency, 0);
  EXPECT_EQ(p.Picture().pixel(cx, cy), red);
  platform::SetModalDialogHook(previous);
}

// The grid tool of a top view on the grid formula: snapping takes a point to the nearest multiple of
// the length step (a half step up), cylindrical coordinates to multiples of the angle step, and with
// snapping off an angle next to the axis to whole radians. A step finer than ten pixels of the view is
// refused and the next nice step above ten pixels proposed (Yes takes it with its 1 % tolerance,
// Cancel keeps the old one); a step not below the view's scale proposes the nice step below half the
// scale. Grid and snapping off, any step suits. The grid's colour is the background's inverse, black on
// a background with a 127 component.
TEST(ViewTools, TheGridToolSnapsAndChecksItsStepByTheGridFormula) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  using velto::ui::BenchTools;
  velto::render::Display3D& view = p.bench->GetDisplay();
  BenchTools& tools = p.bench->GetTools();
  auto look = [&](double zoom) {
    view.SetViewMatrix(matrix::Identity());
    view.SetZoom(zoom);
    view.SetViewPoint(vector3());
    p.bench->Redraw();
  };
  look(1.5);
  ASSERT_EQ(tools.GetViewAxis(), 3);
  EXPECT_TRUE(tools.CheckLengthStep(1e-9, false)) << "grid and snapping off";
  ToolsGridButton(p);
  ToolsSnapSwitch(p);
  ASSERT_TRUE(tools.IsSnapOn());

  const double deg = kvPI / 180;
  struct Snap {
    vector3 at;
    double step;
    int kind;
    vector3 want;
  } const snaps[] = {
      {{0.26, -0.04, 0}, 0.1, BenchTools::kCartesian, {0.3, 0, 0}},
      {{0.25, 0, 0}, 0.5, BenchTools::kCartesian, {0.5, 0, 0}},
      {{0.24, -0.26, 0.1}, 0.5, BenchTools::kCartesian, {0, -0.5, 0}},
      // φ 40° → 45° (steps of 15°), ρ 0.26 → 0.3, z 0.04 → 0.
      {{0.26 * std::cos(40 * deg), 0.26 * std::sin(40 * deg), 0.04}, 0.1, BenchTools::kCylindrical, {45 * deg, 0.3, 0}},
  };
  for (const Snap& s : snaps) {
    ASSERT_TRUE(tools.SetSteps(s.step, 15 * deg)) << s.step;
    const vector3 got = tools.SnapPoint(s.at, s.kind, false);
    EXPECT_NEAR(got.x, s.want.x, 1e-12) << s.at.x << ", " << s.at.y;
    EXPECT_NEAR(got.y, s.want.y, 1e-12) << s.at.x << ", " << s.at.y;
    EXPECT_NEAR(got.z, s.want.z, 1e-12) << s.at.x << ", " << s.at.y;
  }
  ToolsSnapSwitch(p);
  ASSERT_FALSE(tools.IsSnapOn());
  const vector3 nearAxis(1e-8 * std::cos(1.4), 1e-8 * std::sin(1.4), 0);
  EXPECT_NEAR(tools.SnapPoint(nearAxis, BenchTools::kCylindrical, false).x, 1.0, 1e-12);
  ToolsSnapSwitch(p);

  // Ten pixels span 0.15 m: a 0.1 m step is too fine, and the next nice step above is 0.2 m.
  const SIZE size = p.bench->GetClientSize();
  look(std::min(size.cx, size.cy) * 0.15 / 20.0);
  std::vector<std::string> proposals;
  int answer = IDCANCEL;
  auto kept = BenchTools::StepQuestion();
  BenchTools::StepQuestion() = [&](const kvstring& proposal) {
    proposals.push_back(proposal.ToUtf8());
    return answer;
  };
  ASSERT_TRUE(tools.SetSteps(0.5, 15 * deg));
  EXPECT_FALSE(tools.SetSteps(0.1, 15 * deg)) << "too fine";
  EXPECT_TRUE(proposals.empty()) << "set quietly";
  EXPECT_FALSE(tools.CheckLengthStep(0.1, true));
  ASSERT_EQ(proposals.size(), 1u);
  EXPECT_EQ(proposals[0].rfind("2.0000e-01", 0), 0u) << proposals[0];
  EXPECT_DOUBLE_EQ(tools.GetLengthStep(), 0.5) << "Cancel keeps the step";
  answer = IDYES;
  EXPECT_TRUE(tools.CheckLengthStep(0.1, true));
  EXPECT_NEAR(tools.GetLengthStep(), 0.2, 1e-12);
  EXPECT_NEAR(BenchTools::StepTolerance(), 0.002, 1e-15);

  // The view shows 0.07 m from its centre to the shorter edge: a 0.1 m step is too coarse and the
  // proposal is the nice step below 0.035 m.
  look(0.07);
  answer = IDCANCEL;
  proposals.clear();
  EXPECT_FALSE(tools.CheckLengthStep(0.1, true));
  ASSERT_EQ(proposals.size(), 1u);
  EXPECT_EQ(proposals[0].rfind("2.0000e-02", 0), 0u) << proposals[0];
  BenchTools::StepQuestion() = kept;

  struct Ink {
    COLORREF background, grid;
  } const inks[] = {{RGB(127, 0, 0), RGB(0, 0, 0)}, {RGB(255, 255, 255), RGB(0, 0, 0)}, {RGB(0, 0, 0), RGB(255, 255, 255)},
                    {RGB(0, 127, 200), RGB(0, 0, 0)}, {RGB(10, 20, 30), RGB(245, 235, 225)}};
  for (const Ink& i : inks) EXPECT_EQ(BenchTools::GridColour(i.background), i.grid) << std::hex << i.background;
}

// Round grids by the grid formula (top view, target inside the picture, snapping on, l = 0.1 m): a
// cylindrical grid seen from above and a spherical one seen along Z are polar fields about the origin:
// the centre, the four axes dotted at every step out to the farthest snapped corner, and the rays of the
// right angle's divided step a' (n = the nearest whole (π/2)/a) only on the rings after the first one whose
// arc between rays reaches a step (k0 = ceil(1/a')), so 1 + 4K + (K − k0)(4n − 4) points for K rings.
// A cylindrical grid seen from the front is the plain lattice; a spherical one needs the view plane
// within 1 % of a step of the origin.
TEST(ViewTools, RoundGridsHaveTheRingsAndRaysOfTheGridFormula) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point far=point( 3 [m], 3 [m], -3 [m] );\n"
                 "solid a=sphere( far, 0.02 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  using velto::ui::BenchTools;
  velto::render::Display3D& view = p.bench->GetDisplay();
  BenchTools& tools = p.bench->GetTools();
  const double l = 0.1, deg = kvPI / 180, zoom = 1.23;
  auto look = [&](const matrix& m, const vector3& target) {
    view.SetViewMatrix(m);
    view.SetZoom(zoom);
    view.SetViewPoint(target);
    p.bench->Redraw();
  };
  look(matrix::Identity(), vector3(0, 0, 0.3));
  ToolsGridButton(p);
  ToolsSnapSwitch(p);
  ASSERT_TRUE(tools.IsSnapOn());
  look(matrix::Identity(), vector3(0, 0, 0.3));

  // The farthest corner of the picture snapped to the step, measured from the target in the view plane.
  const SIZE size = p.bench->GetClientSize();
  const double ppu = p.bench->GetPixelsPerUnit();
  auto snapped = [&](double v) { return std::floor(v / l + 0.5) * l; };
  const double rmax = std::hypot(snapped(size.cx / ppu / 2), snapped(size.cy / ppu / 2));
  ASSERT_GT(std::fabs(rmax / l - std::round(rmax / l)), 1e-3) << "a corner on a ring would make the count fragile";
  const int K = static_cast<int>(std::ceil(rmax / l)) - 1;
  ASSERT_GT(K, 8);

  struct Round {
    int kind;
    double angleStep;
    int n;
  } const rounds[] = {{BenchTools::kCylindrical, 40 * deg, 2},  // a' = 45°
                      {BenchTools::kCylindrical, 30 * deg, 3},  // kept
                      {BenchTools::kSpherical, 10 * deg, 9},
                      {BenchTools::kSpherical, 50 * deg, 2}};  // 1.8 → 2, a' = 45°
  // A new kind is chosen in a view plane through the origin (where every kind has a grid: a view plane
  // that does not suit the new kind switches the grid off as the kind is chosen).
  auto choose = [&](int kind, const vector3& target) {
    look(matrix::Identity(), vector3(0, 0, 0));
    tools.SelectKind(kind);
    look(matrix::Identity(), target);
  };
  for (const Round& r : rounds) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << ", step " << r.angleStep / deg << "°");
    choose(r.kind, vector3(0, 0, r.kind == BenchTools::kSpherical ? 0.0005 : 0.3));
    ASSERT_TRUE(tools.SetSteps(l, r.angleStep));
    const std::vector<vector3> points = tools.CollectGrid(false);
    const double aPrime = kvPI / 2 / r.n;
    const int k0 = static_cast<int>(std::ceil(1 / aPrime));
    EXPECT_EQ(points.size(), static_cast<std::size_t>(1 + 4 * K + (K - k0) * (4 * r.n - 4)));
    // Every point is the centre, on an axis at a whole step, or on a ring beyond the first at a ray.
    int centre = 0;
    for (const vector3& q : points) {
      ASSERT_NEAR(q.z, 0.0, 1e-9);
      const double radius = std::hypot(q.x, q.y);
      if (radius < 1e-9) {
        ++centre;
        continue;
      }
      const double k = radius / l, ray = std::atan2(q.y, q.x) / aPrime;
      ASSERT_NEAR(k, std::round(k), 1e-4) << q.x << ", " << q.y;
      ASSERT_NEAR(ray, std::round(ray), 1e-4) << q.x << ", " << q.y;
      const bool onAxis = std::fabs(q.x) < 1e-6 || std::fabs(q.y) < 1e-6;
      if (!onAxis) { ASSERT_GT(std::lround(k), k0) << "a ray inside the first ring"; }
    }
    EXPECT_EQ(centre, 1);
  }

  // Drawn: a point of the first ring with rays is in the grid's colour, the same angle on the ring
  // before it is not (the picture centre is the origin).
  choose(BenchTools::kCylindrical, vector3(0, 0, 0));
  ASSERT_TRUE(tools.SetSteps(l, 40 * deg));
  ASSERT_FALSE(tools.CollectGrid(false).empty());
  const QImage picture = p.Picture();
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) picture.save(QString(shots) + "/view-polar-grid.png");
  const COLORREF ink = BenchTools::GridColour(view.GetCanvas().GetBackgroundRGB());
  auto inked = [&](double r, double phi) {
    const vector3 at = tools.WorldToPixel(vector3(r * std::cos(phi), r * std::sin(phi), 0.0));
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        const QRgb c = picture.pixel(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy);
        if (std::abs(qRed(c) - GetRValue(ink)) < 40 && std::abs(qGreen(c) - GetGValue(ink)) < 40 &&
            std::abs(qBlue(c) - GetBValue(ink)) < 40)
          return true;
      }
    return false;
  };
  EXPECT_TRUE(inked(3 * l, 45 * deg));
  EXPECT_TRUE(inked(2 * l, 90 * deg)) << "the axis";
  EXPECT_FALSE(inked(2 * l, 45 * deg)) << "no ray on the first ring";

  // A spherical grid along Z with the view plane 2 % of a step off the origin: nothing, grid off.
  choose(BenchTools::kSpherical, vector3(0, 0, 0.002));
  EXPECT_TRUE(tools.CollectGrid(false).empty());
  EXPECT_FALSE(tools.IsGridShown());

  // A cylindrical grid seen from the front (looking along −Y): the lattice of the view plane.
  choose(BenchTools::kCylindrical, vector3(0, 0, 0));
  const matrix front(vector3(1, 0, 0), vector3(0, 0, 1), vector3(0, -1, 0));
  look(front, vector3(0, 0.2, 0));
  ToolsGridButton(p);
  look(front, vector3(0, 0.2, 0));
  ASSERT_EQ(tools.GetViewAxis(), 2);
  ASSERT_TRUE(tools.SetSteps(l, 15 * deg));
  const std::vector<vector3> lattice = tools.CollectGrid(false);
  const int u = static_cast<int>(std::ceil(static_cast<float>(std::hypot(size.cx / ppu / 2, size.cy / ppu / 2)) / l));
  EXPECT_EQ(lattice.size(), static_cast<std::size_t>(4 * u * u));
  for (const vector3& q : lattice) {
    ASSERT_NEAR(q.y, 0.2, 1e-9);
    ASSERT_NEAR(q.x / l, std::round(q.x / l), 1e-6);
    ASSERT_NEAR(q.z / l, std::round(q.z / l), 1e-6);
  }

  // The axis a view looks along needs its direction cosine within 1e-6 of 1 (turns of 1 and 2 mrad: 5e-7
  // and 2e-6 off); a meridian view's plane is vertical and passes through the world Z axis within the
  // step tolerance.
  auto tilted = [](double a) {
    return matrix(vector3(1, 0, 0), vector3(0, std::cos(a), std::sin(a)), vector3(0, -std::sin(a), std::cos(a)));
  };
  const double c = std::cos(30 * deg), s30 = std::sin(30 * deg);
  const matrix turned(vector3(c, s30, 0), vector3(0, 0, 1), vector3(s30, -c, 0));
  struct Orientation {
    matrix m;
    vector3 target;
    int axis;
    bool meridian;
  } const orientations[] = {{tilted(1e-3), {0, 0, 0}, 3, false}, {tilted(2e-3), {0, 0, 0}, 0, false},
                            {front, {0, 0, 0}, 2, true},           {front, {0, 0.0005, 0}, 2, true},
                            {front, {0, 0.2, 0}, 2, false},        {turned, {0, 0, 0}, 0, true}};
  for (const Orientation& o : orientations) {
    view.SetViewMatrix(o.m);
    view.SetViewPoint(o.target);
    EXPECT_EQ(tools.GetViewAxis(), o.axis) << o.target.y;
    EXPECT_EQ(tools.IsMeridianView(), o.meridian) << o.target.y;
  }
}

// Points placed from a top view of the plane z = 0.3 m with snapping on (l = 0.1 m, 15°): the kind of
// coordinates and a base system choose the point's form (world or based; Cartesian, cylindrical or
// spherical), and the point stands on the grid node of its kind: (0.26, −0.04) → (0.3, 0, 0.3); near
// (0.3, 0.4) cylindrically ρ 0.5 at 60° (from 53.1°). A local system dropped there stands on a new
// point and is turned like the view; nothing is made while the project is busy.
TEST(ViewTools, PointsPlacedFromTheViewTakeTheFormOfTheCoordinateKind) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.02 [m], mass = 1 [kg], color = red );\n"
                 "node base=node( origin, 0 [rad], 0 [rad], 0 [rad] );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  using velto::ui::BenchTools;
  velto::render::Display3D& view = p.bench->GetDisplay();
  BenchTools& tools = p.bench->GetTools();
  mvkPassport* base = p.m->GetProject()->GetRoot()->FindChild(kvstring("base"));
  ASSERT_NE(base, nullptr);
  auto look = [&] {
    view.SetViewMatrix(matrix::Identity());
    view.SetZoom(1.5);
    view.SetViewPoint(vector3(0, 0, 0.3));
    p.bench->Redraw();
  };
  look();
  ToolsGridButton(p);
  ToolsSnapSwitch(p);
  look();
  ASSERT_TRUE(tools.IsSnapOn());
  ASSERT_TRUE(tools.SetSteps(0.1, 15 * kvPI / 180));
  const double c60 = std::cos(kvPI / 3), s60 = std::sin(kvPI / 3);
  struct Placing {
    int kind;
    bool based;
    vector3 near, at;
    int subtype;
  } const placings[] = {{BenchTools::kCartesian, false, {0.26, -0.04, 0.3}, {0.3, 0, 0.3}, 2},
                        {BenchTools::kCylindrical, false, {0.3, 0.4, 0.3}, {0.5 * c60, 0.5 * s60, 0.3}, 31},
                        {BenchTools::kCartesian, true, {0.26, -0.04, 0.3}, {0.3, 0, 0.3}, 33},
                        {BenchTools::kCylindrical, true, {0.3, 0.4, 0.3}, {0.5 * c60, 0.5 * s60, 0.3}, 34}};
  // The view laid out again with its grid (a change of kind or base may have moved the view and so
  // switched the grid off).
  auto ready = [&] {
    look();
    if (!tools.IsGridShown()) {
      ToolsGridButton(p);
      look();
    }
    if (!tools.IsSnapOn()) ToolsSnapSwitch(p);
    return tools.IsSnapOn();
  };
  for (const Placing& c : placings) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.based ? " with a base" : ""));
    tools.SelectKind(c.kind);
    if (c.based) tools.SetBaseSystem(base, false);
    ASSERT_TRUE(ready());
    ASSERT_EQ(tools.GetBaseSystem(), c.based ? base : nullptr);
    const vector3 px = tools.WorldToPixel(c.near);
    mvkPassport* point = tools.CreatePointAt(static_cast<int>(px.x), static_cast<int>(px.y));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetType(false), 111);
    EXPECT_EQ(point->GetSubtype(), c.subtype);
    if (c.based) { EXPECT_EQ(point->GetParameterRaw(0), base); }
    const vector3 at = AsPoint(point)->Vector3();
    EXPECT_NEAR(at.x, c.at.x, 1e-9);
    EXPECT_NEAR(at.y, c.at.y, 1e-9);
    EXPECT_NEAR(at.z, c.at.z, 1e-9);
    EXPECT_FALSE(p.m->GetProject()->GetRoot()->GetTableObject()->NameOf(point, -1).IsEmpty()) << "named";
    if (c.subtype == 2) {
      // The coordinates are values written as numbers of the exponent form with four decimals (a zero
      // reached from below is no "-0").
      const char* texts[] = {"3.0000e-01", "0.0000e+00", "3.0000e-01"};
      for (int i = 0; i < 3; ++i) {
        auto* v = dynamic_cast<mvkValue*>(point->GetParameterRaw(i));
        ASSERT_NE(v, nullptr) << i;
        std::string text = v->GetText().ToUtf8();
        text.erase(0, text.find_first_not_of(' '));
        EXPECT_EQ(text.rfind(texts[i], 0), 0u) << i << ": " << text;
      }
    }
  }

  // A local system: on a new point at the node, turned like the (unturned) view.
  tools.SelectKind(BenchTools::kCartesian);
  tools.SelectBaseByName(kvstring("(мир)"));
  ASSERT_TRUE(ready());
  ASSERT_EQ(tools.GetBaseSystem(), nullptr);
  const vector3 px = tools.WorldToPixel(vector3(-0.41, 0.19, 0.3));
  mvkPassport* system = tools.CreateLocalSystemAt(static_cast<int>(px.x), static_cast<int>(px.y));
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->GetType(false), 109);
  EXPECT_EQ(system->GetSubtype(), 55);
  mvkPassport* on = system->GetParameterRaw(0);
  ASSERT_NE(on, nullptr);
  const vector3 at = AsPoint(on)->Vector3();
  EXPECT_NEAR(at.x, -0.4, 1e-9);
  EXPECT_NEAR(at.y, 0.2, 1e-9);
  for (int i = 1; i <= 3; ++i) {
    auto* angle = dynamic_cast<mvkValue*>(system->GetParameterRaw(i));
    ASSERT_NE(angle, nullptr) << i;
    double value = 1;
    ASSERT_TRUE(angle->GetCachedValue(&value)) << i;
    EXPECT_NEAR(value, 0.0, 1e-12) << i;
  }

  // The project busy (fixed for research): nothing is made.
  project* pr = p.m->GetProject();
  pr->SetFixed(true);
  ASSERT_TRUE(p.m->IsProjectBusy());
  const int count = pr->GetRoot()->GetTableObject()->GetCount();
  EXPECT_EQ(tools.CreatePointAt(static_cast<int>(px.x), static_cast<int>(px.y)), nullptr);
  EXPECT_EQ(tools.CreateLocalSystemAt(static_cast<int>(px.x), static_cast<int>(px.y)), nullptr);
  EXPECT_EQ(pr->GetRoot()->GetTableObject()->GetCount(), count);
  pr->SetFixed(false);

  // Points hidden by the view's filter and kept out by the root's filter: the new point is let in first.
  TypeFilter& filter = view.GetSettings().filter;
  filter.mode = 1;
  filter.hidden[111] = 1;
  AssemblyFilter keepOut;
  keepOut.lastFlag = 1;
  keepOut.SetKindFlag(106);
  pr->GetRoot()->SetFilter(keepOut);
  ASSERT_FALSE(p.bench->IsTypeShown(111));
  mvkPassport* seen = tools.CreatePointAt(static_cast<int>(px.x), static_cast<int>(px.y));
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(p.bench->IsTypeShown(111));
  EXPECT_FALSE(pr->GetRoot()->GetFilter().IsActive());
  EXPECT_TRUE(filter.ShowsObject(seen));
}

// The view's settings open at the page shown last, and command 2130 (also the answer "No" to the
// question about a step that does not suit the view) at the grid page; new steps typed on the grid page
// and left for another page are dropped by Cancel.
TEST(ViewTools, TheGridSettingsOpenAtTheGridPageAndCancelKeepsTheSteps) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  using velto::iface::DisplaySettingsDialog;
  using velto::ui::BenchTools;
  BenchTools& tools = p.bench->GetTools();
  // What each opening showed first: the page's index and whether it is the grid page.
  int opened = 0, shownIndex = -1;
  bool atGrid = false;
  std::function<void(DisplaySettingsDialog&, QTabWidget&)> act;
  p.onDialog = [&](QDialog& d) {
    auto* dialog = dynamic_cast<DisplaySettingsDialog*>(&d);
    auto* tabs = d.findChild<QTabWidget*>();
    if (!dialog || !tabs) return d.reject();
    ++opened;
    shownIndex = tabs->currentIndex();
    atGrid = dialog->GridPage() && tabs->currentWidget() == dialog->GridPage();
    if (act) act(*dialog, *tabs);
    d.reject();
  };
  // The picture page chosen, then cancelled: the next opening shows it again.
  act = [](DisplaySettingsDialog&, QTabWidget& tabs) { tabs.setCurrentIndex(1); };
  p.Command(2123);
  act = nullptr;
  p.Command(2123);
  ASSERT_EQ(opened, 2);
  EXPECT_EQ(shownIndex, 1) << "the page shown last";
  EXPECT_FALSE(atGrid);

  // 2130: the grid page; steps typed there, another page chosen, Cancel: the steps stay.
  const double length = tools.GetLengthStep(), angle = tools.GetAngleStep();
  act = [](DisplaySettingsDialog& dialog, QTabWidget& tabs) {
    dialog.GridPage()->LengthEdit()->setText("0.2");
    dialog.GridPage()->LengthEdit()->textEdited("0.2");
    dialog.GridPage()->AngleEdit()->setText("30");
    dialog.GridPage()->AngleEdit()->textEdited("30");
    tabs.setCurrentIndex(0);
  };
  // The grid's settings have no item of their own: the view opens them when its step question is answered
  // No (the case below); here their command is handed to the view.
  SendMessage(p.bench->GetWindow(), WM_COMMAND, 2130, 0);
  velto::test::PumpMessages();
  act = nullptr;
  ASSERT_EQ(opened, 3);
  EXPECT_TRUE(atGrid);
  EXPECT_EQ(tools.GetLengthStep(), length);
  EXPECT_EQ(tools.GetAngleStep(), angle);
  p.Command(2123);
  EXPECT_EQ(shownIndex, 0) << "the page left last";

  // A step too fine for the view answered "No": the settings open at the grid page.
  velto::render::Display3D& view = p.bench->GetDisplay();
  view.SetViewMatrix(matrix::Identity());
  view.SetZoom(1.5);
  view.SetViewPoint(vector3());
  p.bench->Redraw();
  ToolsGridButton(p);
  ASSERT_TRUE(tools.IsGridShown());
  auto kept = BenchTools::StepQuestion();
  BenchTools::StepQuestion() = [](const kvstring&) { return IDNO; };
  atGrid = false;
  const int before = opened;
  EXPECT_FALSE(tools.CheckLengthStep(1e-6, true));
  BenchTools::StepQuestion() = kept;
  EXPECT_EQ(opened, before + 1);
  EXPECT_TRUE(atGrid);
}

// A base system is picked in one view at a time: switched on in one view, the pick holds for every
// view, the object menus offer their pick command (it hands a local system to the picking view as its
// base), and the other view's pick button refuses (it beeps and stays up) until the first view ends it.
TEST(ViewTools, ABaseSystemPickInOneViewHoldsForEveryView) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n"
                 "node base=node( origin, 0 [rad], 0 [rad], 0 [rad] );\n"
                 "node base2=node( origin, 0 [rad], 0 [rad], 0 [rad] );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow* second = velto::ui::BenchWindow::OpenNew();
  ASSERT_NE(second, nullptr);
  BenchPumpUntil([&] { return second->HasPicture(); });
  using velto::ui::BenchTools;
  using velto::ui::IsObjectCommandEnabled;
  BenchTools& one = p.bench->GetTools();
  BenchTools& two = second->GetTools();
  mvkPassport* base = p.m->GetProject()->GetRoot()->FindChild(kvstring("base"));
  ASSERT_NE(base, nullptr);
  auto button = [](BenchTools& t) {
    return t.GetBarWindow() ? SendDlgItemMessage(t.GetBarWindow(), 511, BM_GETCHECK, 0, 0) : -1;
  };
  ASSERT_FALSE(BenchTools::IsBasePickActive());
  EXPECT_FALSE(IsObjectCommandEnabled(10023, nullptr)) << "no pick under way";
  EXPECT_FALSE(IsObjectCommandEnabled(10023, base));
  one.ToggleBasePick();
  EXPECT_TRUE(one.IsBasePickOn());
  EXPECT_TRUE(BenchTools::IsBasePickActive()) << "for every view";
  EXPECT_EQ(button(one), BST_CHECKED);
  EXPECT_TRUE(IsObjectCommandEnabled(10023, nullptr)) << "the menus see the pick";
  EXPECT_TRUE(IsObjectCommandEnabled(10023, base));
  const long beeps = platform::GetBeepCount();
  QTest::mouseClick(platform::internal::WidgetOf(GetDlgItem(two.GetBarWindow(), 511)), Qt::LeftButton);
  velto::test::PumpMessages();
  EXPECT_FALSE(two.IsBasePickOn()) << "refused while the first view picks";
  EXPECT_NE(button(two), BST_CHECKED);
  EXPECT_EQ(platform::GetBeepCount(), beeps + 1) << "the refusal beeps";

  // The menus' pick command (chosen in the node's object menu) hands the local system to the picking
  // view, which ends its pick.
  mvkPassport* base2 = p.m->GetProject()->GetRoot()->FindChild(kvstring("base2"));
  ASSERT_NE(base2, nullptr);
  ASSERT_TRUE(velto::test::ChooseInObjectMenu(base2, 10023)) << "the pick item of base2's menu";
  velto::test::PumpMessages();
  EXPECT_EQ(one.GetBaseSystem(), base2);
  EXPECT_EQ(two.GetBaseSystem(), nullptr);
  EXPECT_FALSE(one.IsBasePickOn());
  EXPECT_FALSE(BenchTools::IsBasePickActive());
  EXPECT_FALSE(IsObjectCommandEnabled(10023, nullptr));
  two.ToggleBasePick();
  EXPECT_TRUE(two.IsBasePickOn());
  two.ToggleBasePick();

  // The bar's list: the neutral entry and each system picked once, found by its whole name ("base" is
  // not taken for the listed "base2"); a body picked during a base pick changes nothing and ends it; the
  // base system's object removed, the neutral entry is chosen again.
  HWND list = GetDlgItem(one.GetBarWindow(), 111);
  const auto entries = [&] { return SendMessage(list, 0x0146, 0, 0); };
  const auto chosen = [&] { return SendMessage(list, 0x0147, 0, 0); };
  EXPECT_EQ(entries(), 2);
  EXPECT_EQ(chosen(), 1);
  mvkPassport* ball = p.m->GetProject()->GetRoot()->FindChild(kvstring("a"));
  ASSERT_NE(ball, nullptr);
  one.ToggleBasePick();
  // A body's menu has no pick item: its command is run as the menus run it.
  ASSERT_TRUE(velto::ui::RunObjectCommand(10023, ball));
  velto::test::PumpMessages();
  EXPECT_EQ(one.GetBaseSystem(), base2) << "a body is no base system";
  EXPECT_FALSE(one.IsBasePickOn());
  one.ToggleBasePick();
  ASSERT_TRUE(velto::test::ChooseInObjectMenu(base, 10023)) << "the pick item of base's menu";
  velto::test::PumpMessages();
  EXPECT_EQ(one.GetBaseSystem(), base);
  EXPECT_EQ(entries(), 3) << "a new entry for base";
  EXPECT_EQ(chosen(), 2);
  kvShell->SendAll(6037, 0, reinterpret_cast<LPARAM>(base));
  EXPECT_EQ(one.GetBaseSystem(), nullptr);
  EXPECT_EQ(chosen(), 0) << "the neutral entry";
}

// The cursor over the picture follows the view's mouse mode as the cursor table has it, each with its
// hint on the status line (the selection's hint tells a base pick apart); holding Ctrl in the view shows
// the rotation cursor; the refused drag's cursor stays until the button is released.
TEST(ViewTools, TheCursorFollowsTheModeByTheCursorTable) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchTools& tools = p.bench->GetTools();
  StatusLine* status = GetStatusLineObject();
  ASSERT_NE(status, nullptr);
  auto cursor = [](int id) { return LoadCursor(kvShell->GetResources(), MAKEINTRESOURCE(id)); };
  auto text = [](int id) {
    kvstring t;
    LoadResString(t, id);
    return t.ToUtf8();
  };
  HWND view = p.bench->GetWindow();
  // The mouse moved over the picture (a pixel to and fro, so that each move is one).
  int nudge = 0;
  auto hover = [&] { velto::test::MouseIn(view, velto::test::ViewMiddle(p.bench, ++nudge % 2), velto::test::MouseStep::kMove); };
  struct Row {
    int mode, cursor, hint;
  } const table[] = {{1, 206, 49}, {2, 207, 51}, {3, 210, 53}, {4, 211, 54}, {5, 212, 55}, {6, 215, 55}, {8, 214, 92}};
  SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(view), 0);
  for (const Row& r : table) {
    SetFocus(view);
    p.bench->SetMode(r.mode);
    status->SetText(kvstring("-"), false);
    tools.ShowArrowCursor();
    tools.UpdateCursor();
    EXPECT_EQ(tools.GetShownCursor(), cursor(r.cursor)) << "mode " << r.mode;
    EXPECT_EQ(status->GetPartText(0).ToUtf8(), text(r.hint)) << "mode " << r.mode;
  }
  // A base pick: the selection cursor with its own hint.
  p.bench->SetMode(0);
  tools.ToggleBasePick();
  ASSERT_TRUE(tools.IsBasePickOn());
  tools.ShowArrowCursor();
  hover();
  EXPECT_EQ(tools.GetShownCursor(), cursor(207));
  EXPECT_EQ(status->GetPartText(0).ToUtf8(), text(50));
  tools.ToggleBasePick();
  p.bench->SetMode(0);

  // Ctrl held with the focus in the view: the rotation quasi-mode, its cursor and hint; released, the
  // stored mode (shift) again.
  if (std::system("xdotool version >/dev/null 2>&1") == 0) {
    p.bench->SetMode(4);
    SetFocus(view);
    tools.ShowArrowCursor();
    ASSERT_EQ(std::system("xdotool keydown ctrl"), 0);
    hover();
    const int held = p.bench->GetMode();
    const HCURSOR shown = tools.GetShownCursor();
    const std::string hint = status->GetPartText(0).ToUtf8();
    ASSERT_EQ(std::system("xdotool keyup ctrl"), 0);
    EXPECT_EQ(held, 3);
    EXPECT_EQ(shown, cursor(210));
    EXPECT_EQ(hint, text(53));
    hover();
    EXPECT_EQ(p.bench->GetMode(), 4);
    EXPECT_EQ(tools.GetShownCursor(), cursor(211));
  }

  // A refused drag step: the forbidden cursor whatever the mode, until the button is released.
  p.bench->SetMode(3);
  tools.ShowForbiddenCursor();
  EXPECT_EQ(status->GetPartText(0).ToUtf8(), text(56));
  hover();
  EXPECT_EQ(tools.GetShownCursor(), cursor(209));
  tools.RefreshCursor();
  EXPECT_EQ(tools.GetShownCursor(), cursor(210));
  p.bench->SetMode(0);
}

// The mouse over the picture takes the keyboard focus into the view only from windows that do not keep
// it: an edit field, a list or a combo box, or a window whose class draws on its parent's context keep
// it (the arrow is shown); a view that is not the active one takes nothing; the active view takes the
// focus from any other window.
TEST(ViewTools, TheViewTakesTheFocusOnlyFromWindowsThatDoNotKeepIt) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchTools& tools = p.bench->GetTools();
  HWND view = p.bench->GetWindow();
  const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  int nudge = 0;
  auto hover = [&] { velto::test::MouseIn(view, velto::test::ViewMiddle(p.bench, ++nudge % 2), velto::test::MouseStep::kMove); };

  WNDCLASS plain{};
  plain.lpfnWndProc = DefWindowProc;
  plain.lpszClassName = "ViewFocusProbe";
  RegisterClass(&plain);
  WNDCLASS parentDc = plain;
  parentDc.style = CS_PARENTDC;
  parentDc.lpszClassName = "ViewFocusProbeParentDc";
  RegisterClass(&parentDc);
  // An owner of the probes beside the view (another window of the program).
  HWND owner = CreateWindow("ViewFocusProbe", "probes", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 0, 300, 200, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  auto probe = [&](const char* kind) {
    return CreateWindow(kind, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 120, 24, owner, nullptr, nullptr, nullptr);
  };
  SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(view), 0);
  p.bench->SetMode(4);
  for (const char* kind : {"EDIT", "edit", "LISTBOX", "ComboBox", "ViewFocusProbeParentDc"}) {
    HWND w = probe(kind);
    ASSERT_NE(w, nullptr) << kind;
    SetFocus(w);
    ASSERT_EQ(GetFocus(), w) << kind;
    hover();
    EXPECT_EQ(GetFocus(), w) << kind << " keeps the focus";
    EXPECT_EQ(tools.GetShownCursor(), arrow) << kind;
    DestroyWindow(w);
  }
  HWND other = probe("ViewFocusProbe");
  ASSERT_NE(other, nullptr);
  // Another view is the active one: this view neither takes the focus nor shows its mode's cursor.
  velto::ui::BenchWindow* second = velto::ui::BenchWindow::OpenNew();
  ASSERT_NE(second, nullptr);
  BenchPumpUntil([&] { return second->HasPicture(); });
  // Side by side, so that the mouse over this view is over it alone.
  MoveWindow(view, 0, 0, 400, 400, TRUE);
  MoveWindow(second->GetWindow(), 420, 0, 400, 400, TRUE);
  velto::test::PumpMessages();
  SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(second->GetWindow()), 0);
  SetFocus(other);
  hover();
  EXPECT_EQ(GetFocus(), other);
  EXPECT_EQ(tools.GetShownCursor(), arrow);
  // The active view takes it and shows the shift cursor of mode 4.
  SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(view), 0);
  SetFocus(other);
  hover();
  EXPECT_EQ(GetFocus(), view);
  EXPECT_EQ(tools.GetShownCursor(), LoadCursor(kvShell->GetResources(), MAKEINTRESOURCE(211)));
  p.bench->SetMode(0);
  DestroyWindow(owner);
}

namespace {

bool PreviewGreen(QRgb c) { return qGreen(c) > 2 * qRed(c) + 20 && qGreen(c) > 2 * qBlue(c) + 20; }

// An assembly of two balls of 0.2 m radius: a blue one at (1, 0, 0) and a green one at (-1, 0, 2) m, so
// that the orientation a preview is seen in moves them apart on the screen by more than their size.
constexpr const char* kTwoBallsPart = "color blue=RGB( 0, 0, 255 );\n"
                                      "color green=RGB( 0, 255, 0 );\n"
                                      "point b=point( 1 [m], 0 [m], 0 [m] );\n"
                                      "point g=point( -1 [m], 0 [m], 2 [m] );\n"
                                      "solid sb=sphere( b, 0.2 [m], mass = 1 [kg], color = blue );\n"
                                      "solid sg=sphere( g, 0.2 [m], mass = 1 [kg], color = green );\n";
const vector3 kBlueBall(1, 0, 0), kGreenBall(-1, 0, 2);

// Where a point of the two balls' assembly lands in a preview of the picture's size seen in the
// orientation (view axes = transpose(orientation) times world axes), upOnScreen metres higher on the
// screen: the scene's box in view axes is each ball's centre +- its radius, and the box is fitted as a view
// fits it, half its diagonal across half the shorter side of the picture, its centre at the picture's
// centre.
QPoint TwoBallsPixel(const matrix& orientation, const vector3& world, const QSize& size, double upOnScreen = 0.0) {
  const matrix toView = transpose(orientation);
  const vector3 a = toView * kBlueBall, b = toView * kGreenBall, p = toView * world;
  const double dx = std::fabs(a.x - b.x) + 0.4, dy = std::fabs(a.y - b.y) + 0.4;
  const double pixelsPerMetre = std::min(size.width(), size.height()) / std::hypot(dx, dy);
  const vector3 c = 0.5 * (a + b);
  return QPoint(static_cast<int>(std::lround(size.width() / 2.0 + (p.x - c.x) * pixelsPerMetre)),
                static_cast<int>(std::lround(size.height() / 2.0 - (p.y + upOnScreen - c.y) * pixelsPerMetre)));
}

// The two balls in a preview: each ball's centre in its colour; 0.5 m above the blue ball's centre on the
// screen (0.3 m off its edge), the corners and nothing red (the root's ball is no part of the assembly) on
// the background of the project views.
void ExpectTwoBalls(const QImage& picture, const matrix& orientation, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(picture.isNull());
  const COLORREF bench = GetWindowColor("bench");
  const QRgb background = qRgb(GetRValue(bench), GetGValue(bench), GetBValue(bench));
  const QPoint blue = TwoBallsPixel(orientation, kBlueBall, picture.size());
  const QPoint green = TwoBallsPixel(orientation, kGreenBall, picture.size());
  const QPoint above = TwoBallsPixel(orientation, kBlueBall, picture.size(), 0.5);
  EXPECT_TRUE(ToolsBlue(picture.pixel(blue))) << blue.x() << "," << blue.y();
  EXPECT_TRUE(PreviewGreen(picture.pixel(green))) << green.x() << "," << green.y();
  EXPECT_EQ(picture.pixel(above) & 0xFFFFFF, background & 0xFFFFFF) << above.x() << "," << above.y();
  const int w = picture.width() - 1, h = picture.height() - 1;
  for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
    EXPECT_EQ(picture.pixel(corner) & 0xFFFFFF, background & 0xFFFFFF) << corner.x() << "," << corner.y();
  EXPECT_EQ(CountPixels(picture, ToolsRed), 0);
}

// The previews' own orientation: the transpose of the turn by the rotation vector (0.555, -0.555, 0),
// that is by 0.7849 rad about (1, -1, 0) / sqrt(2) (Rodrigues' formula R = I + sin(a) K + (1 - cos(a)) K²).
matrix ObliquePreview() {
  const double turn = std::hypot(0.555, 0.555), s = std::sin(turn), c1 = 1 - std::cos(turn), k = 1 / std::sqrt(2.0);
  const matrix K = matrix::FromRows(0, 0, -k, 0, 0, -k, k, k, 0);
  return transpose(matrix::Identity() + s * K + c1 * (K * K));
}

QImage DialogPicture(HWND dialog, int id) {
  auto* label = qobject_cast<QLabel*>(platform::internal::WidgetOf(GetDlgItem(dialog, id)));
  return label ? label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

}  // namespace

// Previews of assemblies are drawn off the screen by the 3-D view code: a bitmap of the asked size with
// the assembly's objects fitted to it, on the background of the project views. The view's choice of an
// assembly (2102) shows the selected one as the view sees it (its orientation and shaded picture); the
// choice of an assembly to edit (1109) shows it in the previews' own oblique orientation, shaded only
// with "Реальное изображение". The view's own picture is the same after the dialogs as before.
TEST(ViewTools, AssemblyPreviewsDrawTheAssemblyFittedIntoTheDialogsPictures) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::TempDir parts;
  velto::test::WriteFile(parts / "balls.vlr", kTwoBallsPart);
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n"
                 "point p5=point( 5 [m], 0 [m], 0 [m] );\n"
                 "node n=nodePoint( p5 );\n"
                 "assembly side=assembly( \"" + (parts / "balls.vlr").string() + "\", n );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  auto* side = dynamic_cast<assembly*>(p.m->GetProject()->GetRoot()->FindChild(kvstring("side")));
  ASSERT_NE(side, nullptr);

  // The bitmap itself, seen from above.
  HBITMAP bitmap = velto::ui::RenderAssemblyBitmap(200, 150, side, matrix::Identity(), nullptr, true);
  ASSERT_NE(bitmap, nullptr);
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
  ASSERT_TRUE(platform::GetBitmapPixels(bitmap, &w, &h, &pixels));
  ASSERT_EQ(w, 200);
  ASSERT_EQ(h, 150);
  ExpectTwoBalls(QImage(reinterpret_cast<const uchar*>(pixels.data()), w, h, QImage::Format_RGB32).copy(),
                 matrix::Identity(), "the bitmap");
  DeleteObject(bitmap);

  velto::render::Display3D& view = p.bench->GetDisplay();
  view.SetViewMatrix(matrix::Identity());
  p.bench->Redraw();
  const QImage before = p.Picture();

  QImage chosen, wire, shaded;
  std::string dialogs;
  auto previous = platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    const std::string which = name ? name : "";
    dialogs += which + ";";
    auto select = [&](int list, const char* wanted) {
      HWND l = GetDlgItem(dialog, list);
      for (int i = 0; i < SendMessage(l, LB_GETCOUNT, 0, 0); ++i) {
        char text[512] = {};
        SendMessage(l, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        if (kvstring(text).Trim().ToUtf8() != wanted) continue;
        velto::test::ClickListRow(l, i);
      }
    };
    if (which == "ASSEMBLYCHANGE") {
      select(101, "side");
      chosen = DialogPicture(dialog, 100);
      if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
        velto::test::SaveWindowPicture(dialog, std::string(shots) + "/assembly-change-dialog.png");
      velto::test::PressControl(dialog, 201);
    } else if (which == "ASSEMBLYEDIT") {
      select(100, "side");
      wire = DialogPicture(dialog, 105);
      velto::test::TickByClick(dialog, 106, true);
      shaded = DialogPicture(dialog, 105);
      if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
        velto::test::SaveWindowPicture(dialog, std::string(shots) + "/assembly-edit-dialog.png");
      velto::test::PressControl(dialog, 104);
    } else {
      EndDialog(dialog, IDCANCEL);
    }
  });
  p.Command(2102);
  p.Command(1109);
  platform::SetModalDialogHook(previous);
  EXPECT_EQ(dialogs, "ASSEMBLYCHANGE;ASSEMBLYEDIT;");
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) {
    chosen.save(QString(shots) + "/preview-change.png");
    shaded.save(QString(shots) + "/preview-edit.png");
    wire.save(QString(shots) + "/preview-edit-wire.png");
  }
  ExpectTwoBalls(chosen, matrix::Identity(), "the view's choice");
  ExpectTwoBalls(shaded, ObliquePreview(), "the choice to edit, shaded");
  ASSERT_FALSE(wire.isNull());
  EXPECT_EQ(wire.size(), shaded.size());
  EXPECT_LT(CountPixels(wire, ToolsBlue), CountPixels(shaded, ToolsBlue) / 2) << "a wire frame without real image";
  EXPECT_EQ(p.m->GetCurrentSubproject(), nullptr);
  EXPECT_EQ(p.bench->GetShownAssembly(), p.m->GetProject()->GetRoot());
  EXPECT_EQ(p.Picture(), before);
}

namespace {

// The open dialog's file list: the row of a file, once the list has read its folder.
QModelIndex ListedFile(QListView* list, const QString& name) {
  QAbstractItemModel* model = list->model();
  for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
    const QModelIndex i = model->index(row, 0, list->rootIndex());
    if (i.data().toString() == name) return i;
  }
  return {};
}

bool PictureShown(HWND panel) { return IsWindowVisible(GetDlgItem(panel, 100)) && !DialogPicture(panel, 100).isNull(); }

}  // namespace

// The open dialog's preview panel beside the file list (the file dialog itself, not a stand-in): the
// preview is offered only for the assembly files' type; with it on, the assembly a selected *.vlr file
// holds is read and drawn fitted into picture 100 in the previews' oblique orientation with its objects
// listed, only when the text after the name's last '.' is exactly "vlr", and only once for the same file;
// a file that cannot be read gives its messages in a box owned by the dialog and no picture; with the
// preview off the ".bmp" picture of the same name stands for the file.
TEST(ViewTools, TheOpenDialogPreviewsTheSelectedAssemblyFile) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  velto::test::TempDir parts;
  velto::test::WriteFile(parts / "a.b.vlr", std::string("set remark=\"Two balls\";\n") + kTwoBallsPart);
  velto::test::WriteFile(parts / "A.VLR", kTwoBallsPart);
  velto::test::WriteFile(parts / "x.vlr", kTwoBallsPart);
  velto::test::WriteFile(parts / "broken.vlr", "solid s=sphere( nowhere, 0.2 [m], mass = 1 [kg] );\n");
  QImage magenta(64, 48, QImage::Format_RGB32);
  magenta.fill(qRgb(255, 0, 255));
  ASSERT_TRUE(magenta.save(QString::fromStdString((parts / "x.bmp").string()), "BMP"));
  BenchProgram p("point origin=point( 0 [m], 0 [m], 0 [m] );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";

  const char* shots = std::getenv("VELTO_SCREENSHOT_DIR");
  bool shown = false;
  auto previous = platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    if (!name || std::string(name) != "ASSEMBLYPREVIEW") {
      EndDialog(dialog, IDCANCEL);
      return;
    }
    shown = true;
    auto* files = qobject_cast<QFileDialog*>(platform::internal::WidgetOf(dialog));
    // The dialog goes however the checks end.
    struct Reject {
      QFileDialog* files;
      ~Reject() {
        if (files) files->reject();
      }
    } reject{files};
    HWND panel = velto::test::FileDialogPanel(dialog);
    ASSERT_NE(files, nullptr);
    ASSERT_NE(panel, nullptr);
    auto* list = files->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    const bool drawn = BenchPumpUntil([&] { return files->isVisible(); }, 3000);
    ASSERT_TRUE(drawn);
    files->setDirectory(QString::fromStdString(parts.path().string()));
    auto choose = [&](const char* file) {
      SCOPED_TRACE(file);
      ASSERT_TRUE(BenchPumpUntil([&] { return ListedFile(list, QString::fromUtf8(file)).isValid(); }, 5000));
      const QModelIndex i = ListedFile(list, QString::fromUtf8(file));
      list->scrollTo(i);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(i).center());
      char path[1024] = {};
      SendMessage(dialog, CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path));
      EXPECT_EQ(std::string(path), (parts / file).string());
      // The preview waits out a double click (and the machine may be busy).
      velto::test::Settle(std::chrono::milliseconds(GetDoubleClickTime() + 1500));
    };
    // A box clicked into the state `on`; one in that state already is clicked twice, so that what it
    // switches is asked for anew.
    auto click = [&](int box, bool on) {
      if ((IsDlgButtonChecked(panel, box) == BST_CHECKED) == on) velto::test::PressControl(panel, box);
      velto::test::PressControl(panel, box);
    };
    auto chooseType = [&](int index) {
      auto* types = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      ASSERT_NE(types, nullptr);
      // As the user does it: the arrow keys on the type box.
      while (types->currentIndex() != index) {
        const int before = types->currentIndex();
        QTest::keyClick(types, before < index ? Qt::Key_Down : Qt::Key_Up);
        if (types->currentIndex() == before) break;
      }
      velto::test::PumpMessages();
    };

    // The dialog opens on "*.*": no preview offered.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(panel, 102)));
    EXPECT_EQ(IsDlgButtonChecked(panel, 103), BST_CHECKED);
    chooseType(1);  // assembly files
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(panel, 102)));
    click(102, true);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(panel, 104)));
    click(105, true);

    choose("A.VLR");
    EXPECT_FALSE(PictureShown(panel)) << "an extension in capitals is no assembly file";
    EXPECT_EQ(SendDlgItemMessage(panel, 101, LB_GETCOUNT, 0, 0), 0);
    choose("a.b.vlr");
    ASSERT_TRUE(PictureShown(panel));
    if (shots) velto::test::SaveWindowPicture(dialog, std::string(shots) + "/open-dialog-preview.png");
    const QImage balls = DialogPicture(panel, 100);
    ExpectTwoBalls(balls, ObliquePreview(), "the file's assembly");
    std::vector<std::string> objects;
    for (int i = 0; i < SendDlgItemMessage(panel, 101, LB_GETCOUNT, 0, 0); ++i) {
      char text[256] = {};
      SendDlgItemMessage(panel, 101, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      objects.push_back(kvstring(text).Trim().ToUtf8());
    }
    // The file's own objects, none of the system objects the assembly makes for itself.
    std::sort(objects.begin(), objects.end());
    EXPECT_EQ(objects, (std::vector<std::string>{"b", "blue", "g", "green", "sb", "sg"}));
    char remark[256] = {};
    GetDlgItemText(panel, 500, remark, sizeof remark);
    EXPECT_STREQ(remark, "Two balls");

    // The same file again is not read again: the balls, now red in the file, stay as they were drawn
    // until the real-image switch asks for a new picture.
    std::string red = kTwoBallsPart;
    for (const char* colour : {"RGB( 0, 0, 255 )", "RGB( 0, 255, 0 )"}) red.replace(red.find(colour), 16, "RGB( 255, 0, 0 )");
    velto::test::WriteFile(parts / "a.b.vlr", red);
    choose("A.VLR");
    choose("a.b.vlr");
    EXPECT_EQ(DialogPicture(panel, 100), balls);
    click(105, true);
    EXPECT_EQ(CountPixels(DialogPicture(panel, 100), ToolsBlue), 0);
    EXPECT_GT(CountPixels(DialogPicture(panel, 100), ToolsRed), 100);

    // An assembly that cannot be read: its messages in a box over the dialog, no picture.
    const std::size_t boxes = p.boxes.boxes.size();
    choose("broken.vlr");
    ASSERT_EQ(p.boxes.boxes.size(), boxes + 1);
    EXPECT_EQ(p.boxes.boxes.back().caption.str(), "Velto");
    EXPECT_EQ(p.boxes.boxes.back().owner, dialog);
    // The reader's message names the file and the place of the unknown name.
    EXPECT_NE(p.boxes.boxes.back().text.ToUtf8().find((parts / "broken.vlr").string() + ", строка 1, позиция 25"),
              std::string::npos)
        << p.boxes.boxes.back().text.ToUtf8();
    EXPECT_FALSE(PictureShown(panel));

    // Preview off: the picture file beside the assembly file, and nothing without one.
    click(102, false);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(panel, 104)));
    EXPECT_FALSE(PictureShown(panel)) << "broken.bmp does not exist";
    choose("x.vlr");
    ASSERT_TRUE(PictureShown(panel));
    const QImage picture = DialogPicture(panel, 100);
    const SIZE size = velto::ui::PreviewSize(panel, 100);
    EXPECT_EQ(picture.size(), QSize(size.cx, size.cy));
    for (const QPoint at : {QPoint(0, 0), QPoint(size.cx / 2, size.cy / 2), QPoint(size.cx - 1, size.cy - 1)})
      EXPECT_EQ(picture.pixel(at) & 0xFFFFFF, 0xFF00FFu) << at.x() << "," << at.y();
    if (shots) velto::test::SaveWindowPicture(dialog, std::string(shots) + "/open-dialog-picture-file.png");

    // Another file type: the switch unchecked and disabled, the picture gone.
    click(102, true);
    chooseType(2);
    EXPECT_EQ(IsDlgButtonChecked(panel, 102), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(panel, 102)));
    EXPECT_FALSE(PictureShown(panel));
  });
  p.Command(1101);
  platform::SetModalDialogHook(previous);
  EXPECT_TRUE(shown);
  // The temporary assemblies left nothing behind.
  EXPECT_EQ(p.m->GetProject()->GetRoot()->FindChild(kvstring("sb")), nullptr);

  // Without an open project the dialog reads the file into a project of its own, which goes with it.
  ASSERT_TRUE(p.m->Close(false));
  ASSERT_EQ(p.m->GetProject(), nullptr);
  QImage alone;
  previous = platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    if (!name || std::string(name) != "ASSEMBLYPREVIEW") return (void)EndDialog(dialog, IDCANCEL);
    auto* files = qobject_cast<QFileDialog*>(platform::internal::WidgetOf(dialog));
    HWND panel = velto::test::FileDialogPanel(dialog);
    if (!files || !panel) return;
    struct Reject {
      QFileDialog* files;
      ~Reject() { files->reject(); }
    } reject{files};
    auto* list = files->findChild<QListView*>(QStringLiteral("listView"));
    files->setDirectory(QString::fromStdString(parts.path().string()));
    files->selectNameFilter(files->nameFilters()[1]);
    auto* types = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    while (types && types->currentIndex() < 1) QTest::keyClick(types, Qt::Key_Down);
    velto::test::PumpMessages();
    // The panel greys the preview and real-image boxes for this start (no control to click): they are
    // ticked in code, each telling the panel as its click would.
    for (int box : {102, 105}) {
      CheckDlgButton(panel, box, BST_CHECKED);
      SendMessage(panel, WM_COMMAND, MAKEWPARAM(box, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(panel, box)));
    }
    if (!BenchPumpUntil([&] { return ListedFile(list, QStringLiteral("x.vlr")).isValid(); }, 5000)) return;
    const QModelIndex i = ListedFile(list, QStringLiteral("x.vlr"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(i).center());
    // The preview comes a double-click time after the click (longer on a loaded machine).
    BenchPumpUntil([&] { return PictureShown(panel); }, 10000);
    alone = DialogPicture(panel, 100);
  });
  p.Command(1101);
  platform::SetModalDialogHook(previous);
  ASSERT_FALSE(alone.isNull());
  ExpectTwoBalls(alone, ObliquePreview(), "without a project");
  EXPECT_EQ(p.m->GetProject(), nullptr);
  EXPECT_EQ(GetCurrentProject(), nullptr);
}

// The settings sheet has the pages of its view: eight for a project's view, three (filters, picture,
// finite elements) for a camera's view. The grid page
// reads its steps with their units: a length in the angle field or an angle in the length field is
// refused with its message and the page stays, nothing applied; steps with units of their kind apply.
TEST(ViewTools, TheSettingsSheetHasThePagesOfItsViewAndTheGridPageReadsStepsWithUnits) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p(kCameraScene);
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  using velto::iface::DisplaySettingsDialog;
  std::vector<std::string> tabs;
  std::function<void(DisplaySettingsDialog&, QTabWidget&)> act;
  p.onDialog = [&](QDialog& d) {
    auto* dialog = dynamic_cast<DisplaySettingsDialog*>(&d);
    auto* t = d.findChild<QTabWidget*>();
    if (!dialog || !t) return d.reject();
    tabs.clear();
    for (int i = 0; i < t->count(); ++i) tabs.push_back(t->tabText(i).toStdString());
    if (act) act(*dialog, *t);
    d.reject();
  };
  p.Command(2123);
  ASSERT_EQ(tabs.size(), 8u);
  EXPECT_EQ(tabs[4], "Сетка");

  // The grid page: each bad field refused with its message, the page kept, the steps unchanged.
  velto::ui::BenchTools& tools = p.bench->GetTools();
  const double length = tools.GetLengthStep(), angle = tools.GetAngleStep();
  struct Case {
    const char* length;
    const char* angle;
    int message;  // the desk's (5500, n); 0 for a good pair
  };
  const Case cases[] = {
      {"0.2 [m]", "0.2 [m]", 10},
      {"15 [deg]", "15 [deg]", 9},
      {"20 [cm]", "45 [deg]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.length) + " / " + c.angle);
    bool applied = false, stayed = false;
    p.boxes.boxes.clear();
    act = [&](DisplaySettingsDialog& dialog, QTabWidget& t) {
      ASSERT_NE(dialog.GridPage(), nullptr);
      t.setCurrentWidget(dialog.GridPage());
      for (auto [edit, text] : {std::pair{dialog.GridPage()->LengthEdit(), c.length},
                                std::pair{dialog.GridPage()->AngleEdit(), c.angle}}) {
        edit->setText(QString::fromUtf8(text));
        emit edit->textEdited(edit->text());
      }
      t.setCurrentIndex(0);
      stayed = t.currentWidget() == dialog.GridPage();
      applied = dialog.Apply();
    };
    p.Command(2123);
    act = nullptr;
    if (c.message) {
      EXPECT_TRUE(stayed);
      EXPECT_FALSE(applied);
      ASSERT_GE(p.boxes.boxes.size(), 1u);
      kvstring expected;
      InfoDesk::Compose(expected, 5500, c.message);
      // The box shows the message's text without its code.
      const std::string text = expected.ToUtf8(), shown = p.boxes.boxes[0].text.Trim().ToUtf8();
      EXPECT_FALSE(shown.empty());
      EXPECT_NE(text.find(shown), std::string::npos) << text;
      EXPECT_EQ(tools.GetLengthStep(), length);
      EXPECT_EQ(tools.GetAngleStep(), angle);
    } else {
      EXPECT_FALSE(stayed);
      EXPECT_TRUE(applied);
      EXPECT_TRUE(p.boxes.boxes.empty());
      EXPECT_NEAR(tools.GetLengthStep(), 0.2, 1e-12);
      EXPECT_NEAR(tools.GetAngleStep(), std::atan(1.0), 1e-12);
    }
  }

  // A camera's view.
  auto* cam = dynamic_cast<camera*>(p.m->GetProject()->GetRoot()->FindChild(kvstring("cam")));
  ASSERT_NE(cam, nullptr);
  HWND window = velto::ui::OpenCameraWindow(cam);
  velto::ui::BenchWindow* view = nullptr;
  for (velto::ui::BenchWindow* b : velto::ui::BenchWindow::All())
    if (b->GetWindow() == window) view = b;
  ASSERT_NE(view, nullptr);
  tabs.clear();
  p.Command(view, 2123);
  EXPECT_EQ(tabs, (std::vector<std::string>{"Фильтры", "Изображение", "МКЭ"}));
}

// While the project is researched its view's settings sheet has no colour page: seven pages.
TEST(ViewTools, TheSettingsSheetOfAResearchedProjectHasNoColourPage) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p(velto::test::ReadFile(velto::test::SourceDir() / "examples" / "pendulum.vlr"));
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  std::vector<std::string> tabs;
  p.onDialog = [&](QDialog& d) {
    auto* dialog = dynamic_cast<velto::iface::DisplaySettingsDialog*>(&d);
    for (int i = 0; dialog && i < dialog->Tabs()->count(); ++i) tabs.push_back(dialog->Tabs()->tabText(i).toStdString());
    d.reject();
  };
  p.Command(1201);
  ASSERT_TRUE(p.m->GetProject()->IsFixed());
  p.Command(2123);
  EXPECT_EQ(tabs, (std::vector<std::string>{"Фильтры", "Изображение", "МКЭ", "Качество", "Сетка", "Состав", "Стерео"}));
}

namespace {

// The view of the drop tests: a red ball on a node at the origin; the part dropped on it, a larger blue
// ball at its own origin.
constexpr const char* kDropViewText = "color red=RGB( 255, 0, 0 );\n"
                                      "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                                      "node n=nodePoint( origin );\n"
                                      "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n";
constexpr const char* kDroppedPartText = "color blue=RGB( 0, 0, 255 );\n"
                                         "point centre=point( 0 [m], 0 [m], 0 [m] );\n"
                                         "solid b=sphere( centre, 0.8 [m], mass = 1 [kg], color = blue );\n";

std::vector<assembly*> DropRootAssemblies(manager* m) {
  std::vector<assembly*> found;
  for (mvkPassport* c : velto::model::detail::Items(m->GetProject()->GetRoot()->GetChildren()))
    if (auto* a = dynamic_cast<assembly*>(c)) found.push_back(a);
  return found;
}

}  // namespace

// A project file dropped on a 3-D view becomes a sub-assembly of the project standing on the object
// under the drop point (the node at the red ball's centre): the blue ball of the dropped file, larger than the red
// one, covers the middle of the picture. Dropped where no object is, nothing is made; a file of another kind, the
// open project's own file and a drop while a modal step runs are refused.
TEST(ViewTools, AProjectFileDroppedOnAViewBecomesASubAssemblyOnTheObjectUnderIt) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p(kDropViewText);
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  const std::filesystem::path part = p.dir / "part.VLR";
  velto::test::WriteFile(part, kDroppedPartText);
  velto::test::WriteFile(p.dir / "notes.txt", "text");
  auto assemblies = [&] { return DropRootAssemblies(p.m); };
  const QImage before = p.Picture();
  const int w = before.width(), h = before.height(), top = p.bench->GetPictureTop();
  // Inside the red ball, off the node's mark at the middle.
  const QPoint inside(w / 2 - 60, h / 2 + 60);
  ASSERT_TRUE(ToolsRed(before.pixel(inside)));
  HWND view = p.bench->GetWindow();

  EXPECT_FALSE(platform::DragFilesOnto(view, {(p.dir / "notes.txt").string()}, w / 2, top + h / 2).entered);
  EXPECT_FALSE(platform::DragFilesOnto(view, {p.file.string()}, w / 2, top + h / 2).entered);
  SetModalFlag(true);
  EXPECT_FALSE(platform::DragFilesOnto(view, {part.string()}, w / 2, top + h / 2).entered);
  SetModalFlag(false);
  const platform::DropOutcome empty = platform::DragFilesOnto(view, {part.string()}, 3, top + 3);
  EXPECT_TRUE(empty.dropped);
  EXPECT_TRUE(assemblies().empty());

  const platform::DropOutcome out = platform::DragFilesOnto(view, {part.string()}, w / 2, top + h / 2);
  EXPECT_TRUE(out.dropped);
  EXPECT_EQ(out.effect, DROPEFFECT_COPY);
  ASSERT_EQ(assemblies().size(), 1u);
  assembly* a = assemblies().front();
  EXPECT_EQ(velto::model::GetStringText(a->GetParameterRaw(0)), kvstring(part.string()));
  EXPECT_NE(a->FindChild(kvstring("b")), nullptr);
  velto::test::Settle(std::chrono::seconds(5));
  const QImage after = p.Picture();
  EXPECT_TRUE(ToolsBlue(after.pixel(inside)));
  // The new sub-assembly is written with the project.
  ASSERT_TRUE(p.m->Save());
  EXPECT_NE(velto::test::ReadFile(p.file).find("part.VLR"), std::string::npos);
}

// The program's binary project files dropped on a view: the binary image and the packed project each
// become a sub-assembly on the object under the drop point (their blue ball covers the middle of the
// picture); a file of that kind that does not read adds nothing and tells why in the output window.
TEST(ViewTools, ABinaryProjectDroppedOnAViewBecomesASubAssemblyAndOneThatDoesNotReadIsTold) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p(kDropViewText);
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  // The part written by the program itself in both binary forms.
  const std::filesystem::path text = p.dir / "part.vlr";
  velto::test::WriteFile(text, kDroppedPartText);
  {
    manager* writer = CreateProjectManager();
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->Open(kvstring(text.string()), true, false));
    ASSERT_TRUE(writer->Packing(kvstring((p.dir / "part.vbp").string())));
    ASSERT_TRUE(writer->Packing(kvstring((p.dir / "part.vpp").string())));
    writer->Close(false);
    DestroyProjectManager(writer);
  }
  ASSERT_EQ(GetCurrentManager(), p.m);
  const std::filesystem::path broken = p.dir / "broken.vbp";
  velto::test::WriteFile(broken, "not a project at all\n");
  auto assemblies = [&] { return DropRootAssemblies(p.m); };
  const QImage before = p.Picture();
  const int w = before.width(), h = before.height(), top = p.bench->GetPictureTop();
  const QPoint inside(w / 2 - 60, h / 2 + 60);
  ASSERT_TRUE(ToolsRed(before.pixel(inside)));
  HWND view = p.bench->GetWindow();

  const std::size_t children = velto::model::detail::Items(p.m->GetProject()->GetRoot()->GetChildren()).size();
  const platform::DropOutcome refused = platform::DragFilesOnto(view, {broken.string()}, w / 2, top + h / 2);
  EXPECT_TRUE(refused.dropped);
  EXPECT_TRUE(assemblies().empty());
  EXPECT_EQ(velto::model::detail::Items(p.m->GetProject()->GetRoot()->GetChildren()).size(), children)
      << "nothing made for the drop stays";
  EXPECT_NE(velto::test::OutputLog().find("broken.vbp"), std::string::npos) << velto::test::OutputLog();

  for (const char* name : {"part.vbp", "part.vpp"}) {
    const std::filesystem::path file = p.dir / name;
    const platform::DropOutcome out = platform::DragFilesOnto(view, {file.string()}, w / 2, top + h / 2);
    EXPECT_TRUE(out.dropped) << name;
    EXPECT_EQ(out.effect, DROPEFFECT_COPY) << name;
    const std::vector<assembly*> found = assemblies();
    ASSERT_FALSE(found.empty()) << name;
    assembly* a = found.back();
    EXPECT_EQ(velto::model::GetStringText(a->GetParameterRaw(0)), kvstring(file.string())) << name;
    EXPECT_NE(a->FindChild(kvstring("b")), nullptr) << name;
  }
  EXPECT_EQ(assemblies().size(), 2u);
  velto::test::Settle(std::chrono::seconds(5));
  EXPECT_TRUE(ToolsBlue(p.Picture().pixel(inside)));
}

// Switching the grid on (the view's command) levels a tilted view for the grid's kind: a spherical grid
// turns it to look horizontally at an azimuth of the angle step (15°) with its plane through the origin;
// a Cartesian grid turns it along the nearest world axis with its target on a plane of the length step.
TEST(ViewTools, SwitchingTheGridOnLevelsTheViewForTheGridsKind) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchTools& tools = p.bench->GetTools();
  const double deg = kvPI / 180;
  // Looking 20° down onto the ground at an azimuth of 50°, the target off the grid's planes.
  const vector3 along(std::cos(20 * deg) * std::cos(50 * deg), std::cos(20 * deg) * std::sin(50 * deg), std::sin(20 * deg));
  // The picture's x axis level, its y axis up the slope.
  const vector3 right = UnitVector(VvV(vector3(0, 0, 1), along)), up = VvV(along, right);
  const matrix tilted = matrix::FromRows(right.x, up.x, along.x, right.y, up.y, along.y, right.z, up.z, along.z);
  struct Case {
    int kind;
    vector3 looking;
    double depth;
  } cases[] = {
      {velto::ui::BenchTools::kSpherical, {std::cos(45 * deg), std::sin(45 * deg), 0}, 0.0},
      {velto::ui::BenchTools::kCartesian, {0, 1, 0}, 0.2},
  };
  for (const Case& c : cases) {
    p.bench->GetDisplay().SetViewMatrix(tilted);
    p.bench->GetDisplay().SetViewPoint(vector3(0.1, 0.23, 0.23));
    p.bench->Redraw();
    tools.SetKind(c.kind);
    ToolsGridButton(p);
    const vector3 v = p.bench->GetOrientation().GetCol(2);
    ASSERT_TRUE(tools.IsGridOn()) << c.kind;
    EXPECT_NEAR(EuclidNorm(v - c.looking), 0.0, 1e-9) << c.kind;
    EXPECT_NEAR(VxV(p.bench->GetTarget(), v), c.depth, 1e-9) << c.kind;
    ToolsGridButton(p);
    ASSERT_FALSE(tools.IsGridOn());
  }
}
