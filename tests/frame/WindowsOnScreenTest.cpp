// The program's own windows on a small screen (the suite's entry gives a virtual display of 1024 x 768
// under a window manager): each window with a title bar that a menu command opens, modeless or modal,
// lies wholly inside the screen's available area and below the frame's menu and bars; and the interface
// font chosen from the menu reaches the texts of the windows. Skipped without such a display.
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "model/Manager.h"
#include "platform/WinUser.h"
#include "platform/WinControls.h"
#include "platform/internal/QtBridge.h"
#include "plots/Easel.h"
#include "plots/TableViewer.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool OnSmallScreen() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return qpa && std::string(qpa) == "xcb" && GetSystemMetrics(SM_CYSCREEN) <= 800;
}

struct OnScreenWindows {
  std::set<HWND> before;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTitled(HWND hwnd, LPARAM data) {
  auto* w = reinterpret_cast<OnScreenWindows*>(data);
  const auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  if (IsWindowVisible(hwnd) && (style & WS_CAPTION) == WS_CAPTION && hwnd != kvShell->GetFrame() && !w->before.count(hwnd))
    w->found.push_back(hwnd);
  return TRUE;
}

std::vector<HWND> TitledWindowsBut(const std::set<HWND>& before) {
  OnScreenWindows w{before, {}};
  EnumWindows(CollectTitled, reinterpret_cast<LPARAM>(&w));
  return w.found;
}

std::string TitleOf(HWND hwnd) {
  char text[128] = {};
  GetWindowText(hwnd, text, sizeof text);
  return text;
}

// Where a window lies: its outer rectangle, the screen's available area and the frame's client top.
struct WindowPlace {
  bool areaKnown = false;
  RECT area{};
  POINT clientTop{0, 0};
  RECT outer{};
};

WindowPlace PlaceOf(HWND hwnd) {
  WindowPlace p;
  p.areaKnown = SystemParametersInfo(SPI_GETWORKAREA, 0, &p.area, 0);
  ClientToScreen(kvShell->GetFrame(), &p.clientTop);
  GetWindowRect(hwnd, &p.outer);
  return p;
}

// The window's outer rectangle inside the available area and below the frame's client top.
bool LiesOnScreen(HWND hwnd) {
  const WindowPlace p = PlaceOf(hwnd);
  const RECT& r = p.outer;
  return p.areaKnown && r.left >= p.area.left && r.right <= p.area.right && r.bottom <= p.area.bottom &&
         r.top >= p.clientTop.y;
}

void ExpectOnScreen(HWND hwnd) {
  const WindowPlace p = PlaceOf(hwnd);
  ASSERT_TRUE(p.areaKnown);
  const RECT& r = p.outer;
  SCOPED_TRACE("\"" + TitleOf(hwnd) + "\" at " + std::to_string(r.left) + "," + std::to_string(r.top) + " - " +
               std::to_string(r.right) + "," + std::to_string(r.bottom));
  EXPECT_GE(r.left, p.area.left);
  EXPECT_LE(r.right, p.area.right);
  EXPECT_LE(r.bottom, p.area.bottom);
  EXPECT_GE(r.top, p.clientTop.y) << "below the frame's menu and bars";
}

// The windows as they lie once the program has placed them: the window manager decorates a window some
// time after it is shown, and the program then moves it inside again.
void ExpectAllOnScreen(const std::vector<HWND>& windows) {
  velto::test::WaitFor([&windows] { return std::all_of(windows.begin(), windows.end(), LiesOnScreen); });
  for (HWND w : windows) ExpectOnScreen(w);
}

// Escape, then the Cancel button, as a user gets rid of a dialog.
void CloseAsAUser(HWND dialog) {
  if (QWidget* w = platform::internal::WidgetOf(dialog)) QTest::keyClick(w, Qt::Key_Escape);
  velto::test::PumpMessages();
  if (IsWindow(dialog) && IsWindowVisible(dialog))
    if (QWidget* cancel = platform::internal::WidgetOf(GetDlgItem(dialog, 507))) QTest::mouseClick(cancel, Qt::LeftButton);
}

}  // namespace

TEST(WindowsOnScreen, EveryWindowAMenuOpensLiesInsideTheAvailableAreaBelowTheFramesMenu) {
  if (!OnSmallScreen()) GTEST_SKIP() << "needs a display of at most 800 pixels' height";
  // The text editor remembers a rectangle larger than this screen and over the frame's menu.
  velto::test::WriteSettings(
      "[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n"
      "[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto\\Text Editor]\n\"left\" = dword 0x00000000\n"
      "\"top\" = dword 0x00000000\n\"right\" = dword 0x000003E8\n\"bottom\" = dword 0x000003E8\n");
  velto::test::BoxRecorder boxes{IDCANCEL};
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  const fs::path file = dir / "pendulum.vlr";
  fs::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", file);
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  velto::test::PlaceFrameForClicks();
  const std::vector<HWND> already = TitledWindowsBut({});
  const std::set<HWND> before(already.begin(), already.end());

  // The project's text and the interface font: a modal window is looked at while it waits for the user, a
  // modeless one once the command is done.
  for (const UINT command : {1301u, 1410u}) {
    SCOPED_TRACE("command " + std::to_string(command));
    std::vector<HWND> opened;
    bool modal = false;
    platform::SetModalDialogHook([&](HWND dialog, const char*) {
      modal = true;
      velto::test::Settle();
      opened = TitledWindowsBut(before);
      ExpectAllOnScreen(opened);
      CloseAsAUser(dialog);
    });
    ASSERT_EQ(velto::test::ChooseFromFrameMenu(command), velto::test::MenuChoice::kChosen);
    platform::SetModalDialogHook(nullptr);
    if (!modal) {
      opened = TitledWindowsBut(before);
      ExpectAllOnScreen(opened);
      for (HWND w : opened)
        if (IsWindow(w)) SendMessage(w, WM_CLOSE, 0, 0);
      velto::test::SettleAsTheLoop();
    }
    EXPECT_FALSE(opened.empty()) << "a window opens";
  }
  // A result table: its diagram (640 x 480) and its viewer.
  const fs::path table = dir / "result.tbl";
  velto::test::WriteFile(table, "2\ntime [s]\nx [m]\n0 0\n1 1\n2 4\n");
  ASSERT_TRUE(velto::plots::OpenTableFile(kvShell->GetFrame(), kvstring(table.string())));
  velto::test::SettleAsTheLoop();
  const std::vector<HWND> plots = TitledWindowsBut(before);
  EXPECT_EQ(plots.size(), 2u);
  ExpectAllOnScreen(plots);
  for (HWND w : plots)
    if (IsWindow(w)) SendMessage(w, WM_CLOSE, 0, 0);
  m->Close(false);
  DestroyProjectManager(m);
}

namespace {

struct DiagramFound {
  HWND diagram = nullptr;
  HWND viewer = nullptr;
};

BOOL CALLBACK CollectDiagram(HWND hwnd, LPARAM data) {
  char name[64] = {};
  GetClassName(hwnd, name, sizeof name);
  auto* f = reinterpret_cast<DiagramFound*>(data);
  if (std::string(name) == "VeltoDiagram") f->diagram = hwnd;
  if (std::string(name) == "VeltoTableViewer") f->viewer = hwnd;
  return TRUE;
}

// The pixels of the diagram a table file opens as, at one size; the diagram and its viewer closed again.
std::vector<std::vector<unsigned>> DiagramPixels(const fs::path& table) {
  EXPECT_TRUE(velto::plots::OpenTableFile(kvShell->GetFrame(), kvstring(table.string())));
  DiagramFound found;
  EnumWindows(CollectDiagram, reinterpret_cast<LPARAM>(&found));
  EXPECT_NE(found.diagram, nullptr);
  if (!found.diagram) return {};
  velto::test::SettleAsTheLoop();
  MoveWindow(found.diagram, 20, 120, 600, 400, TRUE);
  velto::test::SettleAsTheLoop();
  auto pixels = velto::test::ShownPixels(found.diagram);
  DestroyWindow(found.diagram);
  if (found.viewer) SendMessage(found.viewer, WM_CLOSE, 0, 0);
  velto::test::SettleAsTheLoop();
  return pixels;
}

}  // namespace

// The interface font chosen from the Options menu (its font dialog, a face picked in its list, OK) is the
// one font of the program's texts: the frame's menus and the diagrams draw theirs in it.
TEST(InterfaceFont, TheFaceChosenFromTheMenuDrawsTheTextsOfTheDiagrams) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "needs a display";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  velto::test::BoxRecorder boxes{IDCANCEL};
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  const fs::path table = dir / "result.tbl";
  velto::test::WriteFile(table, "2\ntime [s]\ndistance [m]\n0 0\n1 1\n2 4\n3 9\n");
  velto::test::PlaceFrameForClicks();
  const std::string before = GetShellHooks().getFontFaceName().c_str();
  const auto oldPixels = DiagramPixels(table);
  ASSERT_FALSE(oldPixels.empty());

  std::string chosen;
  bool shown = false;
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    shown = true;
    constexpr UINT kFaceCount = 0x0146, kFaceText = 0x0148;
    const int n = static_cast<int>(SendDlgItemMessage(dialog, 101, kFaceCount, 0, 0));
    // A monospaced face where there is one: its letters are wider than the proportional start's.
    int pick = -1;
    for (int i = 0; i < n; ++i) {
      char text[64] = {};
      SendDlgItemMessage(dialog, 101, kFaceText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      const std::string face = text;
      if (face == before) continue;
      if (pick < 0 || face.find("Mono") != std::string::npos) {
        pick = i;
        chosen = face;
        if (face.find("Mono") != std::string::npos) break;
      }
    }
    if (pick >= 0) {
      velto::test::ChooseComboItem(GetDlgItem(dialog, 101), pick);
    }
    QWidget* ok = platform::internal::WidgetOf(GetDlgItem(dialog, 506));
    if (ok) QTest::mouseClick(ok, Qt::LeftButton);
    else CloseAsAUser(dialog);
  });
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1410), velto::test::MenuChoice::kChosen);
  platform::SetModalDialogHook(nullptr);
  ASSERT_TRUE(shown);
  ASSERT_FALSE(chosen.empty()) << "another face is installed";
  EXPECT_EQ(std::string(GetShellHooks().getFontFaceName().c_str()), chosen) << "the frame's face";
  EXPECT_EQ(velto::plots::GetFontFaceName(), chosen) << "the diagrams' face";

  // The same table drawn again: its axis labels and names come out in the new face.
  const auto newPixels = DiagramPixels(table);
  ASSERT_EQ(newPixels.size(), oldPixels.size());
  int changed = 0;
  for (std::size_t y = 0; y < newPixels.size(); ++y)
    for (std::size_t x = 0; x < std::min(newPixels[y].size(), oldPixels[y].size()); ++x)
      changed += (newPixels[y][x] & 0xFFFFFF) != (oldPixels[y][x] & 0xFFFFFF);
  EXPECT_GT(changed, 50) << "the texts look different";
}
