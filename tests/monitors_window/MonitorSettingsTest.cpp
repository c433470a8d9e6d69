// A monitor's settings in the running program on a display: the ranges typed into its ranges-and-units
// dialog put the curve's points at the pixels the plot layout gives for them; the wheel and a zoom
// rectangle change the scales by the steps of the 1-2-5 scale series; a pen colour chosen in the pen
// dialog draws the curve in that colour; the background and grid colours of the colour dialog reach every
// monitor on OK, are kept with the program's settings, and change nothing on Cancel.
#include "desk/InfoDesk.h"
#include "desk/RegistryValues.h"
#include "desk/WindowShell.h"
#include "expressions/Table.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "monitors/FunctionMonitor.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorColours.h"
#include "plots/AxisMath.h"
#include "plots/TableDiagram.h"
#include "platform/WinColorDialog.h"
#include "platform/WinControls.h"
#include "platform/WinPropSheet.h"
#include "platform/WinScrollBar.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"
#include "shell/ObjectMenu.h"
#include "shell/Startup.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ListCellClicks.h"
#include "tests/support/MouseInput.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using velto::monitors::monitor;

void SettleSettings() { velto::test::Settle(std::chrono::seconds(3)); }

// The pendulum project in calculation mode after its 4-second run, with a monitor of its x coordinate
// at a known size.
class MonitorSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", dir_ / "pendulum.vlr");
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
    program_ = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    m_ = CreateProjectManager();
    ASSERT_NE(m_, nullptr);
    ASSERT_TRUE(m_->Open(kvstring((dir_ / "pendulum.vlr").string()), true, false));
    frame_ = kvShell->GetFrame();
    // The start-up picture would cover the pictures sampled.
    if (HWND splash = GetSplashWindow()) ShowWindow(splash, SW_HIDE);
    velto::test::PlaceFrameForClicks();
    ASSERT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen) << "calculation mode";
    ASSERT_TRUE(m_->GetProject()->IsFixed());
    mvkPassport* x = m_->GetProject()->GetRoot()->FindChild(kvstring("x"));
    ASSERT_NE(x, nullptr);
    window_ = velto::monitors::CreateMonitorFromObjects({x}, kvstring());
    ASSERT_NE(window_, nullptr);
    MoveWindow(window_, 0, 0, 600, 460, TRUE);
    ASSERT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen) << "dynamics: 4 s";
    SettleSettings();
    mon_ = monitor::Of(window_);
    ASSERT_NE(mon_, nullptr);
    ASSERT_GT(mon_->GetDiagram()->GetRowCount(), 150);
  }

  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    platform::SetColorDialogHook(nullptr);
    if (m_) {
      if (m_->GetProject() && m_->GetProject()->IsFixed()) m_->EndResearch(false);
      m_->Close(false);
      DestroyProjectManager(m_);
    }
    SettleSettings();
  }

  velto::plots::TableDiagram& D() { return *mon_->GetDiagram(); }

  // The pane's pixel of a value pair of the curve: the plot area of a diagram with one curve is laid
  // out isotropically, W pixels per unit, y up.
  struct Layout {
    int W = 0, H = 0;
    double left = 0, bottom = 0, right = 0, top = 0;
  };
  Layout PaneLayout() {
    RECT client{};
    GetClientRect(mon_->GetPane(), &client);
    Layout l;
    l.W = client.right;
    l.H = client.bottom;
    const double lh = static_cast<double>(l.H) / l.W, u = lh < 1 ? lh : 1;
    l.left = 0.175 * u;
    l.bottom = 0.16 * u;
    l.right = 1 - 0.05 * u;
    l.top = lh - 0.05 * u;
    return l;
  }
  int Px(const Layout& l, double t) {
    const auto* ax = D().XAxis();
    return static_cast<int>(std::floor((l.left + (t - ax->low) / (ax->high - ax->low) * (l.right - l.left)) * l.W + 0.5));
  }
  int Py(const Layout& l, double v) {
    const auto* ay = D().YAxis(0);
    return static_cast<int>(std::floor(l.H - (l.bottom + (v - ay->low) / (ay->high - ay->low) * (l.top - l.bottom)) * l.W + 0.5));
  }
  // Whether the pixel or one of its eight neighbours shows the colour.
  static bool Near(const std::vector<std::vector<unsigned>>& p, int x, int y, COLORREF colour) {
    const unsigned want = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int qx = x + dx, qy = y + dy;
        if (qy >= 0 && qy < static_cast<int>(p.size()) && qx >= 0 && qx < static_cast<int>(p[0].size()) &&
            (p[static_cast<std::size_t>(qy)][static_cast<std::size_t>(qx)] & 0xFFFFFF) == want)
          return true;
      }
    return false;
  }
  // The rows of the curve inside the x range shown: how many of them have the colour at their pixel.
  // The rows found in the colour, once the picture has caught up with the curve (a busy machine may
  // show it a few refreshes late); at most about ten seconds are waited.
  int RowsShownWhenSettled(COLORREF colour, int* checked) {
    int shown = RowsShownIn(colour, checked);
    for (int i = 0; i < 20 && shown != *checked; ++i) {
      SettleSettings();
      shown = RowsShownIn(colour, checked);
    }
    return shown;
  }
  int RowsShownIn(COLORREF colour, int* checked) {
    const Layout l = PaneLayout();
    const auto p = velto::test::ShownPixels(mon_->GetPane());
    int found = 0;
    *checked = 0;
    const int rows = D().GetRowCount();
    for (int r = 0; r < rows; r += 7) {
      const double t = *D()(0, r), v = *D()(1, r);
      if (t < D().XAxis()->low || t > D().XAxis()->high) continue;
      ++*checked;
      if (Near(p, Px(l, t), Py(l, v), colour)) ++found;
    }
    return found;
  }

  velto::test::TempDir dir_;
  velto::test::BoxRecorder boxes_{IDCANCEL};
  std::unique_ptr<velto::test::RunningProgram> program_;
  manager* m_ = nullptr;
  HWND frame_ = nullptr;
  HWND window_ = nullptr;
  monitor* mon_ = nullptr;
};

// The page a monitor's settings sheet shows, and a button of the sheet clicked.
HWND SettingsPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
void PressSettings(HWND sheet, int button) { velto::test::PressSheetButton(sheet, button); }

// Selects row r of the dialog's list with a click.

void SelectRow(HWND dialog, int list, int r) { velto::test::ClickListRow(GetDlgItem(dialog, list), r); }

std::string DialogText(HWND dialog, int id) {
  char text[128] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// The step of the 1-2-5 series that follows (or precedes) the given one.
double NextStep(double step, bool up) {
  const double p = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  const int lead = static_cast<int>(std::lround(step / p));
  if (up) return lead == 1 ? 2 * p : lead == 2 ? 5 * p : 10 * p;
  return lead == 1 ? 0.5 * p : lead == 2 ? p : 2 * p;
}

}  // namespace

TEST_F(MonitorSettings, RangesTypedInTheDialogPlaceTheCurveAndBadNumbersKeepItOpen) {
  const std::size_t boxesBefore = boxes_.boxes.size();
  const std::string unitsBefore = D().XAxis()->unitText;
  bool endedEarly = false;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    ASSERT_STREQ(name, "MONRANGEANDUNIT");
    // The argument's row and the curve's row, the argument first; the range cells typed over in place.
    HWND list = GetDlgItem(dialog, 100);
    ASSERT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(DialogText(dialog, 102), "Monitor 1");
    const auto type = [&](int row, int column, const char* text) {
      ASSERT_NE(velto::test::ClickCellForField(list, row, column), nullptr) << row << " " << column;
      EXPECT_EQ(velto::test::TypedIntoCell(text), nullptr) << text;
    };
    type(0, 3, "0");
    type(0, 4, "2");
    // A maximum below the minimum: its message, and the dialog stays with that row selected.
    type(1, 3, "1");
    type(1, 4, "-1");
    velto::test::PressControl(dialog, 150);
    endedEarly = !IsWindowVisible(dialog);
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    type(1, 3, "-1");
    type(1, 4, "1");
    velto::test::TypeIntoField(GetDlgItem(dialog, 102), "x of the pendulum");
    velto::test::PressControl(dialog, 150);
  });
  velto::test::ChooseInChild(window_, 2301);
  platform::SetModalDialogHook(nullptr);
  EXPECT_FALSE(endedEarly);
  ASSERT_EQ(boxes_.boxes.size(), boxesBefore + 1);
  EXPECT_EQ(mon_->GetTitle(), kvstring("x of the pendulum"));
  // The scales keep the titles and units they had.
  EXPECT_EQ(D().XAxis()->name, "Time");
  EXPECT_EQ(D().YAxis(0)->name, "x");
  EXPECT_EQ(D().XAxis()->unitText, unitsBefore);
  EXPECT_EQ(D().XAxis()->low, 0.0f);
  EXPECT_EQ(D().XAxis()->high, 2.0f);
  EXPECT_EQ(D().YAxis(0)->low, -1.0f);
  EXPECT_EQ(D().YAxis(0)->high, 1.0f);
  SettleSettings();
  int checked = 0;
  const int shown = RowsShownWhenSettled(velto::monitors::CurveColors()[0], &checked);
  EXPECT_GT(checked, 10);
  EXPECT_EQ(shown, checked);
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(window_, std::string(folder) + "/monitor-ranges.png");
}

// A right click on the row of a curve in the ranges dialog opens the menu of the curve's sensor; the
// argument's row (model time) has no object and opens none.
TEST_F(MonitorSettings, ARightClickOnACurvesRowOpensItsSensorsMenu) {
  std::vector<std::string> headers;
  velto::objmenu::ObjectMenuTracker() = [&](HMENU menu) {
    char text[256] = {};
    GetMenuString(menu, 0, text, sizeof text, MF_BYPOSITION);
    headers.push_back(text);
    return 0;
  };
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    HWND list = GetDlgItem(dialog, 100);
    ASSERT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 2);
    velto::test::ClickListCell(list, 1, 0, Qt::RightButton);
    EXPECT_EQ(headers.size(), 1u);
    velto::test::ClickListCell(list, 0, 0, Qt::RightButton);
    EXPECT_EQ(headers.size(), 1u) << "time has no menu";
    velto::test::PressControl(dialog, 150);
  });
  velto::test::ChooseInChild(window_, 2301);
  platform::SetModalDialogHook(nullptr);
  velto::objmenu::ObjectMenuTracker() = nullptr;
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_NE(headers.front().find(" x="), std::string::npos) << headers.front();
}

TEST_F(MonitorSettings, TheWheelAndTheZoomRectangleStepTheScales) {
  velto::test::PressKeyIn(window_, Qt::Key_Home);
  SettleSettings();
  const auto width = [&](const velto::plots::AxisScale* a) { return static_cast<double>(a->high) - a->low; };
  const double x0 = width(D().XAxis()), y0 = width(D().YAxis(0));
  const int nx = D().XAxis()->divisions, ny = D().YAxis(0)->divisions;
  // A turn away from the user: one step out on both axes; back towards the user: the view again.
  HWND pane = mon_->GetPane();
  RECT paneRect{};
  GetClientRect(pane, &paneRect);
  const POINT middle{paneRect.right / 2, paneRect.bottom / 2};
  velto::test::WheelIn(pane, middle, 120);
  EXPECT_NEAR(width(D().XAxis()) / D().XAxis()->divisions, NextStep(x0 / nx, true), 1e-6 * x0);
  EXPECT_NEAR(width(D().YAxis(0)) / D().YAxis(0)->divisions, NextStep(y0 / ny, true), 1e-6 * y0);
  velto::test::WheelIn(pane, middle, -120);
  EXPECT_NEAR(width(D().XAxis()), x0, 1e-6 * x0);
  EXPECT_NEAR(width(D().YAxis(0)), y0, 1e-6 * y0);

  const auto drag = [&](int ax, int ay, int bx, int by) { velto::test::DragIn(pane, POINT{ax, ay}, POINT{bx, by}); };
  const Layout l = PaneLayout();
  // A zoom-in rectangle over t 1.0..1.9 s and x -0.2..0.35 m: each scale takes the rectangle in with the
  // smallest step of the 1-2-5 series whose divisions span it.
  velto::test::ChooseInChild(window_, 2501);
  EXPECT_EQ(mon_->GetZoomMode(), 1);
  drag(Px(l, 1.0), Py(l, 0.35), Px(l, 1.9), Py(l, -0.2));
  EXPECT_EQ(mon_->GetZoomMode(), 0);
  const auto* ax = D().XAxis();
  const auto* ay = D().YAxis(0);
  const auto smallestStep = [](double span, int n) {
    for (int k = -6; k <= 6; ++k)
      for (const double m : {1.0, 2.0, 5.0})
        if (m * std::pow(10.0, k) * n >= span) return m * std::pow(10.0, k);
    return 0.0;
  };
  EXPECT_NEAR(width(ax) / ax->divisions, smallestStep(0.9, ax->divisions), 1e-6);
  EXPECT_NEAR(width(ay) / ay->divisions, smallestStep(0.55, ay->divisions), 1e-6);
  EXPECT_LE(ax->low, 1.0 + 0.02);
  EXPECT_GE(ax->high, 1.9 - 0.02);
  EXPECT_LE(ay->low, -0.2 + 0.02);
  EXPECT_GE(ay->high, 0.35 - 0.02);

  // Both ends left of the plot area: nothing changes and the mode stays.
  const float lowBefore = ax->low, highBefore = ax->high;
  velto::test::ChooseInChild(window_, 2501);
  const Layout k = PaneLayout();
  const int leftOfPlot = static_cast<int>(k.left * k.W) - 30;
  drag(leftOfPlot, k.H / 3, leftOfPlot + 10, k.H / 2);
  EXPECT_EQ(mon_->GetZoomMode(), 1);
  EXPECT_EQ(ax->low, lowBefore);
  EXPECT_EQ(ax->high, highBefore);

  // A click in zoom-out mode along x: one step out on x alone.
  const double yBefore = width(D().YAxis(0)), xStep = width(D().XAxis()) / D().XAxis()->divisions;
  velto::test::ChooseInChild(window_, 2402);
  EXPECT_EQ(mon_->GetZoomMode(), 2);
  const Layout c = PaneLayout();
  drag(Px(c, 1.5), Py(c, 0.1), Px(c, 1.5) + 1, Py(c, 0.1) + 1);
  EXPECT_NEAR(width(D().XAxis()) / D().XAxis()->divisions, NextStep(xStep, true), 1e-6);
  EXPECT_NEAR(width(D().YAxis(0)), yBefore, 1e-9);
  EXPECT_EQ(mon_->GetZoomMode(), 0);

  // A zoom-out rectangle over the middle half of the view both ways: each scale's present view fills it
  // (the present range squeezed into the rectangle, then the axis's own scaling).
  velto::test::ChooseInChild(window_, 2401);
  const Layout o = PaneLayout();
  const velto::plots::AxisScale xView = *D().XAxis(), yView = *D().YAxis(0);
  const int x1 = Px(o, xView.low + 0.25 * width(&xView)), x2 = Px(o, xView.low + 0.75 * width(&xView));
  const int y1 = Py(o, yView.low + 0.75 * width(&yView)), y2 = Py(o, yView.low + 0.25 * width(&yView));
  drag(x1, y1, x2, y2);
  const auto squeezed = [](velto::plots::AxisScale axis, double p0, double p1, double b1, double b2) {
    const double a = std::min(b1, b2), b = std::max(b1, b2), lo = axis.low, hi = axis.high;
    return velto::plots::ScaleAxis(axis, {lo - (a - p0) * (hi - lo) / (b - a), lo - (a - p1) * (hi - lo) / (b - a)}, true);
  };
  const auto ex = squeezed(xView, o.left, o.right, static_cast<double>(x1) / o.W, static_cast<double>(x2) / o.W);
  const auto ey = squeezed(yView, o.bottom, o.top, static_cast<double>(o.H - y1) / o.W, static_cast<double>(o.H - y2) / o.W);
  EXPECT_NEAR(D().XAxis()->low, ex.low, 1e-6 * (ex.high - ex.low));
  EXPECT_NEAR(D().XAxis()->high, ex.high, 1e-6 * (ex.high - ex.low));
  EXPECT_NEAR(D().YAxis(0)->low, ey.low, 1e-6 * (ey.high - ey.low));
  EXPECT_NEAR(D().YAxis(0)->high, ey.high, 1e-6 * (ey.high - ey.low));
  EXPECT_GE(width(D().XAxis()), 2 * width(&xView) * (1 - 1e-3));
  EXPECT_EQ(mon_->GetZoomMode(), 0);
}

TEST_F(MonitorSettings, APenColourChosenDrawsTheCurveInIt) {
  const COLORREF green = RGB(0, 160, 0);
  int asked = 0;
  platform::SetColorDialogHook([&](COLORREF* colour) {
    ++asked;
    *colour = green;
    return true;
  });
  std::string narrowest, widestAgain;
  platform::SetModalDialogHook([&](HWND sheet, const char* name) {
    ASSERT_STREQ(name, "SELECTMONITORPEN1");
    HWND dialog = SettingsPage(sheet);
    // The curve's entry, then the argument's.
    ASSERT_EQ(SendDlgItemMessage(dialog, 101, LB_GETCOUNT, 0, 0), 2);
    SelectRow(dialog, 101, 0);
    // 0.5 mm is a step of its own; down from the first step wraps to the last and back.
    EXPECT_EQ(DialogText(dialog, 500), "0.50");
    PressUpDown(GetDlgItem(dialog, 501), -1);
    EXPECT_EQ(DialogText(dialog, 500), "0.25");
    PressUpDown(GetDlgItem(dialog, 501), -1);
    narrowest = DialogText(dialog, 500);
    PressUpDown(GetDlgItem(dialog, 501), 1);
    widestAgain = DialogText(dialog, 500);
    velto::test::PressControl(dialog, 200);
    PressSettings(sheet, PSBTN_OK);
  });
  velto::test::ChooseInChild(window_, 2304);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(narrowest, "1.50");
  EXPECT_EQ(widestAgain, "0.25");
  EXPECT_EQ(mon_->GetPens()[1].colour, green);
  SettleSettings();
  int checked = 0;
  EXPECT_EQ(RowsShownWhenSettled(green, &checked), checked);
  EXPECT_GT(checked, 10);

  // Cancel keeps the pens.
  platform::SetColorDialogHook([](COLORREF* colour) {
    *colour = RGB(200, 0, 0);
    return true;
  });
  platform::SetModalDialogHook([&](HWND sheet, const char*) {
    SelectRow(SettingsPage(sheet), 101, 0);
    velto::test::PressControl(SettingsPage(sheet), 200);
    PressSettings(sheet, PSBTN_CANCEL);
  });
  velto::test::ChooseInChild(window_, 2304);
  EXPECT_EQ(mon_->GetPens()[1].colour, green);
}

TEST_F(MonitorSettings, ColoursReachTheMonitorsOnOkAndAreKeptWithTheSettings) {
  const COLORREF back = RGB(0, 0, 64), grid = RGB(250, 250, 0);
  const COLORREF oldBack = velto::monitors::MonitorBackgroundColour();
  const COLORREF oldGrid = velto::plots::GetGridColor();
  int call = 0;
  platform::SetColorDialogHook([&](COLORREF* colour) {
    *colour = call++ % 2 == 0 ? back : grid;
    return true;
  });
  const auto corner = [&] {
    const auto p = velto::test::ShownPixels(mon_->GetPane());
    return p.empty() ? 0u : p[2][2] & 0xFFFFFF;
  };
  const unsigned before = corner();
  const auto pick = [](HWND sheet, int ending) {
    velto::test::PressControl(SettingsPage(sheet), 101);
    velto::test::PressControl(SettingsPage(sheet), 102);
    PressSettings(sheet, ending);
  };
  velto::test::ChooseSheetTab(window_, 2304, 0, [&](HWND sheet) { pick(sheet, PSBTN_CANCEL); });
  SettleSettings();
  EXPECT_EQ(corner(), before);
  EXPECT_EQ(velto::plots::GetGridColor(), oldGrid);

  // A function monitor beside the monitor takes the new background too.
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1314), velto::test::MenuChoice::kChosen);
  HWND functions = reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDIGETACTIVE, 0, 0));
  auto* fm = velto::monitors::mvkFunMonitor::Of(functions);
  ASSERT_NE(fm, nullptr);
  MoveWindow(functions, 610, 0, 600, 460, TRUE);
  SettleSettings();
  const auto functionCorner = [&] {
    const auto p = velto::test::ShownPixels(fm->GetPane());
    return p.empty() ? 0u : p[2][2] & 0xFFFFFF;
  };
  EXPECT_EQ(functionCorner(), 0xFFFFFFu);

  velto::test::ChooseSheetTab(window_, 2304, 0, [&](HWND sheet) { pick(sheet, PSBTN_OK); });
  SettleSettings();
  EXPECT_EQ(corner(), 0x000040u);
  EXPECT_EQ(functionCorner(), 0x000040u);
  EXPECT_EQ(velto::plots::GetGridColor(), grid);
  // A vertical grid line between the first two labels of the x axis, above the curve's reach.
  const Layout l = PaneLayout();
  const auto p = velto::test::ShownPixels(mon_->GetPane());
  const int n = D().XAxis()->divisions;
  const int gx = static_cast<int>(std::floor((l.left + (l.right - l.left) / n) * l.W + 0.5));
  const int gy = static_cast<int>(l.H - (l.top - 0.02) * l.W);
  EXPECT_TRUE(Near(p, gx, gy, grid)) << gx << "," << gy;
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(window_, std::string(folder) + "/monitor-colours.png");

  // Kept with the settings under the window colours.
  kvShell->SaveSettings();
  velto::SettingsKey key;
  ASSERT_TRUE(key.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Color\\Window"));
  DWORD stored = 0;
  ASSERT_TRUE(key.ReadDword("Monitor", &stored));
  EXPECT_EQ(stored, back);
  ASSERT_TRUE(key.ReadDword("Net", &stored));
  EXPECT_EQ(stored, grid);

  // The colours of the later tests as they were.
  call = 0;
  platform::SetColorDialogHook([&](COLORREF* colour) {
    *colour = call++ % 2 == 0 ? oldBack : oldGrid;
    return true;
  });
  velto::test::ChooseSheetTab(window_, 2304, 0, [&](HWND sheet) { pick(sheet, PSBTN_OK); });
}

// The colour dialog on its own: a grid colour chosen shows on the preview only, the monitors keep theirs
// until OK; the zero-axes box switches the monitor at once and Cancel does not take that back; OK twice
// keeps one "Net" entry; without a current monitor the box switches nothing.
TEST_F(MonitorSettings, TheColourDialogPreviewsAndTheZeroAxesBoxActsAtOnce) {
  const COLORREF grid = RGB(250, 0, 250), grid2 = RGB(0, 200, 200);
  const COLORREF oldGrid = velto::plots::GetGridColor();
  const auto nets = [] {
    int n = 0;
    for (const auto& p : GetMdiProperties()) n += p.name == kvstring("Net");
    return n;
  };
  const bool boldBefore = D().settings().boldZeroLines;
  COLORREF chosen = grid;
  platform::SetColorDialogHook([&](COLORREF* colour) {
    *colour = chosen;
    return true;
  });
  const auto hasColour = [](HWND w, COLORREF c) {
    const unsigned want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    for (const auto& row : velto::test::ShownPixels(w))
      for (unsigned v : row)
        if ((v & 0xFFFFFF) == want) return true;
    return false;
  };
  bool previewShows = false, paneShows = true;
  COLORREF gridMeanwhile = 0;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    ASSERT_STREQ(name, "MONITORCOLOR");
    // Beside the monitor, so that the picture of each can be looked at.
    RECT r{};
    GetWindowRect(dialog, &r);
    MoveWindow(dialog, 640, 480, r.right - r.left, r.bottom - r.top, TRUE);
    velto::test::PressControl(dialog, 102);
    SettleSettings();
    previewShows = hasColour(GetDlgItem(dialog, 100), grid);
    paneShows = hasColour(mon_->GetPane(), grid);
    gridMeanwhile = velto::plots::GetGridColor();
    velto::test::PressControl(dialog, 103);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 103) == BST_CHECKED, !boldBefore);
    velto::test::PressControl(dialog, IDCANCEL);
  });
  EXPECT_FALSE(velto::monitors::RunMonitorColourDialog(window_));
  EXPECT_TRUE(previewShows);
  EXPECT_FALSE(paneShows);
  EXPECT_EQ(gridMeanwhile, oldGrid);
  EXPECT_EQ(velto::plots::GetGridColor(), oldGrid);
  EXPECT_EQ(D().settings().boldZeroLines, !boldBefore);

  // OK twice: one entry, holding the last grid colour.
  const auto pickGridAndOk = [&](HWND dialog, const char*) {
    velto::test::PressControl(dialog, 102);
    velto::test::PressControl(dialog, IDOK);
  };
  platform::SetModalDialogHook(pickGridAndOk);
  EXPECT_TRUE(velto::monitors::RunMonitorColourDialog(window_));
  chosen = grid2;
  EXPECT_TRUE(velto::monitors::RunMonitorColourDialog(window_));
  EXPECT_EQ(nets(), 1);
  EXPECT_EQ(velto::plots::GetGridColor(), grid2);
  EXPECT_EQ(GetWindowColor(kvstring("Net")), grid2);
  SettleSettings();
  EXPECT_TRUE(hasColour(mon_->GetPane(), grid2));

  // No current monitor: the box stays clear and the monitor's zero axes as they are.
  const HWND current = monitor::CurrentWindow();
  monitor::CurrentWindow() = nullptr;
  bool boxChecked = true;
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    velto::test::PressControl(dialog, 103);
    boxChecked = IsDlgButtonChecked(dialog, 103) == BST_CHECKED;
    velto::test::PressControl(dialog, IDCANCEL);
  });
  velto::monitors::RunMonitorColourDialog(frame_);
  monitor::CurrentWindow() = current;
  EXPECT_FALSE(boxChecked);
  EXPECT_EQ(D().settings().boldZeroLines, !boldBefore);

  // The colours of the later tests as they were.
  chosen = oldGrid;
  platform::SetModalDialogHook(pickGridAndOk);
  velto::monitors::RunMonitorColourDialog(window_);
}

// The table of the plotted values in a viewer that follows the monitor's table, and the command that
// closes every monitor of the project (the viewer with them).
TEST_F(MonitorSettings, TheTableViewerFollowsTheMonitorAndCloseAllClosesThem) {
  mvkPassport* z = m_->GetProject()->GetRoot()->FindChild(kvstring("z"));
  ASSERT_NE(z, nullptr);
  HWND second = velto::monitors::CreateMonitorFromObjects({z}, kvstring());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(D().WatcherCount(), 0);
  velto::test::ChooseInChild(window_, 2321);
  EXPECT_EQ(D().WatcherCount(), 1);
  EXPECT_EQ(monitor::LiveCount(), 2);
  velto::test::ChooseInChild(window_, 2320);
  SettleSettings();
  EXPECT_EQ(monitor::LiveCount(), 0);
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_FALSE(IsWindow(second));
  mon_ = nullptr;
}

// The scroll bars lie along the plot area; a line step moves the x scale by one division, the end goes
// to the last position a page can start at, and codes past the end of the list change nothing.
TEST_F(MonitorSettings, TheScrollBarsMoveTheScalesByDivisions) {
  velto::test::PressKeyIn(window_, Qt::Key_Home);
  SettleSettings();
  HWND h = mon_->GetScrollBar(false), v = mon_->GetScrollBar(true);
  ASSERT_TRUE(h && v);
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_TRUE(IsWindowVisible(v));
  // Under the plot area, from its left edge to its right edge, 16 pixels high at the window's bottom.
  const Layout l = PaneLayout();
  RECT hr{}, client{};
  GetWindowRect(h, &hr);
  POINT a{hr.left, hr.top};
  ScreenToClient(window_, &a);
  GetClientRect(window_, &client);
  EXPECT_NEAR(a.x, l.left * l.W, 1.5);
  EXPECT_EQ(a.y, client.bottom - 16);
  EXPECT_NEAR(hr.right - hr.left, (l.right - l.left) * l.W, 2.0);
  EXPECT_EQ(l.W, client.right - 16);

  const auto* ax = D().XAxis();
  const double low = ax->low, step = (static_cast<double>(ax->high) - ax->low) / ax->divisions;
  SendMessage(window_, WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), reinterpret_cast<LPARAM>(h));
  EXPECT_NEAR(ax->low, low + step, 1e-6);
  SendMessage(window_, WM_HSCROLL, MAKEWPARAM(9, 0), reinterpret_cast<LPARAM>(h));
  EXPECT_NEAR(ax->low, low + step, 1e-6);
  SendMessage(window_, WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), reinterpret_cast<LPARAM>(h));
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(h, SB_CTL, &si));
  EXPECT_EQ(si.nPos, si.nMax - static_cast<int>(si.nPage) + 1);
  int pos = 0, max = 0, min = 0, page = 0, line = 0;
  D().GetXScrollInfo(&pos, &max, &min, &page, &line);
  EXPECT_EQ(pos, max - page + 1);

  // Hidden: the picture takes the whole client area below the monitor bar.
  velto::test::ChooseInChild(window_, 2328);
  EXPECT_FALSE(IsWindowVisible(h));
  RECT pane{};
  GetClientRect(mon_->GetPane(), &pane);
  EXPECT_EQ(pane.right, client.right);
  EXPECT_EQ(pane.bottom, client.bottom - mon_->BarBand());
}

// Curves moved and removed in the ranges dialog: the argument's row never moves, the rows change places
// with their curves, a removed curve leaves the picture and the monitor's sensors, and the last curve
// stays.
TEST_F(MonitorSettings, TheRangesDialogMovesAndRemovesCurves) {
  mvkPassport* x = m_->GetProject()->GetRoot()->FindChild(kvstring("x"));
  mvkPassport* z = m_->GetProject()->GetRoot()->FindChild(kvstring("z"));
  HWND both = velto::monitors::CreateMonitorFromObjects({x, z}, kvstring());
  ASSERT_NE(both, nullptr);
  MoveWindow(both, 0, 0, 600, 460, TRUE);
  SettleSettings();
  monitor* b = monitor::Of(both);
  ASSERT_EQ(b->GetDiagram()->GetNColumns(), 3);
  const double x10 = *(*b->GetDiagram())(1, 10), z10 = *(*b->GetDiagram())(2, 10);
  ASSERT_TRUE(b->GetDiagram()->SeparateYAxes());
  std::vector<std::string> names;
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    // Whatever is found, the dialog closes.
    struct Closer {
      HWND dialog;
      ~Closer() {
        if (IsWindowVisible(dialog)) velto::test::PressControl(dialog, IDCANCEL);
      }
    } closer{dialog};
    HWND list = GetDlgItem(dialog, 100);
    const auto rows = [&] {
      std::vector<std::string> out;
      const int n = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) out.push_back(velto::test::ListCellText(list, i, 0));
      return out;
    };
    ASSERT_EQ(rows().size(), 3u);
    velto::test::ClickListCell(list, 1, 0);  // the name: the row is selected, nothing edited
    EXPECT_EQ(GetListViewCellEdit(), nullptr);
    velto::test::PressControl(dialog, 122);  // up: refused
    EXPECT_EQ(rows()[1], "x");
    velto::test::PressControl(dialog, 123);  // down
    EXPECT_EQ(rows()[1], "z");
    EXPECT_EQ(rows()[2], "x");
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
    velto::test::PressControl(dialog, 123);  // down from the last row: refused
    EXPECT_EQ(rows()[2], "x");
    velto::test::PressControl(dialog, 121);  // remove x
    velto::test::ClickListCell(list, 1, 0);
    velto::test::PressControl(dialog, 121);  // the last curve: refused
    names = rows();
    velto::test::PressControl(dialog, 150);
  });
  velto::test::ChooseInChild(both, 2301);
  platform::SetModalDialogHook(nullptr);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "z");
  velto::plots::TableDiagram& d = *b->GetDiagram();
  ASSERT_EQ(d.GetNColumns(), 2);
  EXPECT_EQ(d.GetName(1), kvstring("z"));
  EXPECT_EQ(*d(1, 10), z10);
  EXPECT_NE(*d(1, 10), x10);
  EXPECT_EQ(b->ColumnSensorName(1), kvstring("z"));
  EXPECT_EQ(b->ColumnSensorName(2), kvstring());
  // A new build (the next research) keeps only the curve shown.
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1210), velto::test::MenuChoice::kChosen) << "editing mode";
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen) << "research again";
  SettleSettings();
  ASSERT_EQ(b->GetSensorNames().size(), 1u);
  EXPECT_EQ(b->GetSensorNames()[0], kvstring("z"));
}

// Curves too many for a scale each share one common y scale: the ranges dialog lists the argument and
// that scale, and removing a curve there is refused.
TEST_F(MonitorSettings, ACommonYScaleShowsTwoRowsAndNoCurveIsRemoved) {
  constexpr int kCurves = 9;
  Table lines(kCurves + 1, 0, false);
  for (int k = 0; k <= 40; ++k) {
    double row[kCurves + 1] = {0.1 * k};
    for (int c = 1; c <= kCurves; ++c) row[c] = 0.1 * k * c;
    lines.AddRow(row);
  }
  lines.SetName(0, kvstring("t"));
  for (int c = 1; c <= kCurves; ++c) lines.SetName(c, kvstring(("line" + std::to_string(c)).c_str()));
  HWND many = velto::monitors::CreateMonitorForTable(lines, false);
  ASSERT_NE(many, nullptr);
  MoveWindow(many, 0, 0, 600, 460, TRUE);
  SettleSettings();
  monitor* b = monitor::Of(many);
  ASSERT_EQ(b->GetDiagram()->GetNColumns(), kCurves + 1);
  ASSERT_FALSE(b->GetDiagram()->SeparateYAxes());
  std::size_t rowsShown = 0, rowsAfterRemove = 0;
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    HWND list = GetDlgItem(dialog, 100);
    const auto rows = [&] { return static_cast<std::size_t>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0)); };
    rowsShown = rows();
    velto::test::ClickListCell(list, 1, 0);  // the common scale's row
    velto::test::PressControl(dialog, 121);  // remove: refused
    rowsAfterRemove = rows();
    velto::test::PressControl(dialog, 150);
  });
  velto::test::ChooseInChild(many, 2301);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(rowsShown, 2u);
  EXPECT_EQ(rowsAfterRemove, 2u);
  ASSERT_EQ(b->GetDiagram()->GetNColumns(), kCurves + 1);
}
