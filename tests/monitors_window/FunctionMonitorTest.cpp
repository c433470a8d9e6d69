// Function monitors in the running program on a display: a function drawn over its free argument puts
// its points at the pixels the picture's layout gives for the closed form; the scan of a range, the axis
// scales, the shift buttons, the unit fields (with their refusals), the pen width's spin, a reversed
// range, the removal of a drawn function from the project and the windows' numbering behave as the
// viewer's user meets them.
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Function.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "monitors/FuncViewer.h"
#include "monitors/FunctionMonitor.h"
#include "plots/TableDiagram.h"
#include "platform/WinControls.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"
#include "shell/Startup.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "ui/EditorLink.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/MouseInput.h"
#include "tests/support/TestSupport.h"

#include <QtWidgets/QListWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using velto::monitors::FuncViewer;
using velto::monitors::mvkFunMonitor;

void SettleFunctions() { velto::test::Settle(std::chrono::seconds(3)); }

constexpr const char* kProjectText =
    "function lin(x [s]) = 2 [m]*#x/(1 [s]);\n"
    "function wave(p [rad]) = 1 [m]*sin(#p);\n"
    "function three(a [m], b [s], c [kg]) = #a*#b*#c/(1 [s])/(1 [kg]);\n"
    "function mass(x [s]) = 1 [kg]*#x/(1 [s]);\n"
    "scalar k=3 [m];\n"
    "function lk(x [s]) = k*#x/(1 [s]);\n";

// The picture's layout for a pane of W x H pixels (origin at the lower left corner, y up).
struct FunLayout {
  int W = 0, H = 0, u = 0, w = 0, L = 0, D = 0, R = 0, T = 0;
  explicit FunLayout(HWND pane) {
    RECT r{};
    GetClientRect(pane, &r);
    W = r.right;
    H = r.bottom;
    u = static_cast<int>(static_cast<float>(std::min(W, H)) * 0.031f);
    w = static_cast<int>(0.6 * u);
    L = static_cast<int>(1.5 * u + 7 * w);
    D = static_cast<int>(3.7 * u);
    R = static_cast<int>(W - 12 * w);
    T = static_cast<int>(H - 1.5 * u);
  }
  // Device pixel of a point in axis units.
  int Px(const mvkFunMonitor& m, double x) const {
    return static_cast<int>(std::floor(L + (x - m.xMin) / (m.xMax - m.xMin) * (R - L) + 0.5));
  }
  int Py(const mvkFunMonitor& m, double v) const {
    return H - static_cast<int>(std::floor(D + (v - m.yMin) / (m.yMax - m.yMin) * (T - D) + 0.5));
  }
};

bool NearColour(const std::vector<std::vector<unsigned>>& p, int x, int y, COLORREF colour) {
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

int CountColour(const std::vector<std::vector<unsigned>>& p, COLORREF colour, int x0, int y0, int x1, int y1) {
  const unsigned want = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min<int>(y1, static_cast<int>(p.size())); ++y)
    for (int x = std::max(x0, 0); x < std::min<int>(x1, p.empty() ? 0 : static_cast<int>(p[0].size())); ++x)
      if ((p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] & 0xFFFFFF) == want) ++n;
  return n;
}

class FunctionMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::ofstream out(dir_ / "functions.vlr");
      out << kProjectText;
    }
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
    program_ = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    m_ = CreateProjectManager();
    ASSERT_NE(m_, nullptr);
    ASSERT_TRUE(m_->Open(kvstring((dir_ / "functions.vlr").string()), true, false));
    frame_ = kvShell->GetFrame();
    ShowWindow(frame_, SW_SHOWNORMAL);
    MoveWindow(frame_, 0, 0, 1240, 960, TRUE);
    // The start-up picture would cover the pictures sampled.
    if (HWND splash = GetSplashWindow()) ShowWindow(splash, SW_HIDE);
    velto::test::PumpMessages();
  }

  void TearDown() override {
    if (GetInfoDesk()) GetInfoDesk()->Flush();
    if (m_) {
      m_->Close(false);
      DestroyProjectManager(m_);
    }
    SettleFunctions();
  }

  // Frame command 1314; the new window at a known size.
  HWND Open() {
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(static_cast<UINT>(1314)), velto::test::MenuChoice::kChosen);
    HWND w = reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDIGETACTIVE, 0, 0));
    if (!mvkFunMonitor::Of(w)) return nullptr;
    MoveWindow(w, 0, 0, 900, 640, TRUE);
    SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w), 0);
    BringWindowToTop(w);
    SettleFunctions();
    return w;
  }
  HWND Panel(mvkFunMonitor& m) { return m.GetViewer()->GetWindow(); }
  // A button of the panel clicked with the pointer.
  void Command(mvkFunMonitor& m, int id) {
    velto::test::PressControl(Panel(m), id);
    SettleFunctions();
  }
  // Chooses the function in combo 220 as the user does: the list dropped down and its entry clicked.
  bool Choose(mvkFunMonitor& m, const char* name) {
    HWND combo = GetDlgItem(Panel(m), 220);
    const int n = static_cast<int>(SendMessage(combo, 0x0146, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[256] = {};
      SendMessage(combo, 0x0148, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      if (std::string(text) == name) {
        velto::test::ClickComboEntry(combo, i);
        SettleFunctions();
        return !::testing::Test::HasFailure();
      }
    }
    return false;
  }
  // A double click on row `row` of the list of drawn functions (221), where the row is drawn.
  void DoubleClickDrawn(mvkFunMonitor& m, int row) {
    HWND list = GetDlgItem(Panel(m), 221);
    const auto record = platform::internal::FindWindowRecord(list);
    auto* widget = record ? qobject_cast<QListWidget*>(record->widget.data()) : nullptr;
    ASSERT_TRUE(velto::test::ReachedByClick(widget)) << "the list of drawn functions";
    ASSERT_TRUE(row >= 0 && row < widget->count()) << "row " << row << " of " << widget->count();
    const QPoint at = widget->viewport()->mapTo(widget, widget->visualItemRect(widget->item(row)).center());
    velto::test::DoubleClickIn(list, POINT{at.x(), at.y()});
    SettleFunctions();
  }
  std::string Field(mvkFunMonitor& m, int id) {
    char text[257] = {};
    GetDlgItemText(Panel(m), id, text, sizeof text);
    return text;
  }
  // A text typed into field `id` of the panel as a person types it: once the frame that holds the monitor
  // is the active window, the field clicked and its text typed over.
  void Type(mvkFunMonitor& m, int id, const char* text) {
    ASSERT_TRUE(velto::test::WaitForDialogActivation(Panel(m))) << "the frame is the active window";
    ASSERT_NO_FATAL_FAILURE(velto::test::TypeIntoField(GetDlgItem(Panel(m), id), text)) << "field " << id;
    EXPECT_EQ(Field(m, id), text) << "field " << id;
  }
  // Draws the function over its argument a (0-based) from lo to hi, the other arguments as typed.
  void DrawOver(mvkFunMonitor& m, const char* name, int a, const char* lo, const char* hi) {
    ASSERT_TRUE(Choose(m, name)) << name;
    Command(m, 102 + a);
    Type(m, 110 + 2 * a, lo);
    Type(m, 111 + 2 * a, hi);
    Command(m, 334);
  }
  static bool BoxSays(const velto::test::BoxRecorder& boxes, const std::string& part) {
    for (const auto& b : boxes.boxes)
      if (std::string(b.text.c_str()).find(part) != std::string::npos) return true;
    return false;
  }

  velto::test::TempDir dir_;
  std::unique_ptr<velto::test::RunningProgram> program_;
  manager* m_ = nullptr;
  HWND frame_ = nullptr;
};

TEST_F(FunctionMonitor, AnEmptyMonitorDrawsTheGridOnlyAndTitlesCount) {
  const int before = velto::monitors::FunctionMonitorCount();
  HWND w = Open();
  ASSERT_NE(w, nullptr);
  mvkFunMonitor& m = *mvkFunMonitor::Of(w);
  char title[128] = {};
  GetWindowText(w, title, sizeof title);
  EXPECT_EQ(std::string(title), "Function monitor " + std::to_string(before + 1));
  // The viewer offers every function of the project while nothing is drawn and the unit fields are empty.
  EXPECT_EQ(SendDlgItemMessage(Panel(m), 220, 0x0146, 0, 0), 5);

  const FunLayout l(m.GetPane());
  const auto p = velto::test::ShownPixels(m.GetPane());
  ASSERT_FALSE(p.empty());
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(w, std::string(folder) + "/function-monitor-empty.png");
  const COLORREF grid = velto::plots::GetGridColor();
  // Every vertical grid line at L + k (R - L) / 10 and the bottom line at D; no text, no curve.
  for (int k = 1; k <= 10; ++k) {
    const int x = static_cast<int>(std::floor(l.L + k * (l.R - l.L) / 10.0 + 0.5));
    EXPECT_TRUE(NearColour(p, x, l.H - static_cast<int>(l.D + 5.5 * (l.T - l.D) / 10), grid)) << k;
  }
  EXPECT_TRUE(NearColour(p, (l.L + l.R) / 2, l.H - l.D, grid));
  EXPECT_EQ(CountColour(p, RGB(0, 0, 0), 0, 0, l.W, l.H), 0);

  // The count never goes back: a monitor opened after this one is closed takes the next number.
  velto::test::CloseFromSystemMenu(w);
  SettleFunctions();
  ASSERT_FALSE(IsWindow(w));
  HWND again = Open();
  ASSERT_NE(again, nullptr);
  GetWindowText(again, title, sizeof title);
  EXPECT_EQ(std::string(title), "Function monitor " + std::to_string(before + 2));
}

TEST_F(FunctionMonitor, ASineIsDrawnAtTheAxisPixelsOfItsClosedForm) {
  HWND w = Open();
  ASSERT_NE(w, nullptr);
  mvkFunMonitor& m = *mvkFunMonitor::Of(w);
  DrawOver(m, "wave", 0, "0", "6.283185307179586");
  ASSERT_EQ(m.Drawn().size(), 1u);
  // The units of the first function fill the empty unit fields.
  EXPECT_NE(Field(m, 223).find("m"), std::string::npos);
  EXPECT_NE(Field(m, 222).find("rad"), std::string::npos);
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(w, std::string(folder) + "/function-monitor-sine.png");
  EXPECT_LE(m.yMin, -0.99);
  EXPECT_GE(m.yMax, 0.99);
  const FunLayout l(m.GetPane());
  const auto p = velto::test::ShownPixels(m.GetPane());
  const COLORREF ink = velto::monitors::FunctionColors()[0];
  int on = 0, off = 0, checked = 0;
  for (int i = 0; i <= 100; i += 2) {
    const double x = m.xMin + i * (m.xMax - m.xMin) / 100;
    ++checked;
    const double v = std::sin(x);
    if (NearColour(p, l.Px(m, x), l.Py(m, v), ink)) ++on;
    // A quarter of the range above or below the curve is no point of it.
    const double away = v > 0 ? v - 0.5 * (m.yMax - m.yMin) : v + 0.5 * (m.yMax - m.yMin);
    if (NearColour(p, l.Px(m, x), l.Py(m, away), ink)) ++off;
  }
  EXPECT_EQ(on, checked);
  EXPECT_EQ(off, 0);
}

TEST_F(FunctionMonitor, TheScanScalesAndShiftsTheAxes) {
  HWND w = Open();
  ASSERT_NE(w, nullptr);
  mvkFunMonitor& m = *mvkFunMonitor::Of(w);
  // f(x) = 2x over [0, 1] s: the scan samples x = 0 .. 0.99, so the values run from 0 to 1.98 m.
  Choose(m, "lin");
  Command(m, 102);
  Type(m, 110, "0");
  Type(m, 111, "1");
  m.Drawn().clear();
  ASSERT_TRUE(m.GetViewer()->ScanValueRange());
  EXPECT_DOUBLE_EQ(m.yMinSI, 0.0);
  EXPECT_NEAR(m.yMaxSI, 1.98, 1e-12);
  EXPECT_EQ(m.xMinSI, 0.0);
  EXPECT_EQ(m.xMaxSI, 1.0);
  m.ResetRanges();

  Command(m, 334);
  ASSERT_EQ(m.Drawn().size(), 1u);
  // The vertical scale covers [0, 1.98] in ten divisions of 1, 2 or 5 times a power of ten.
  EXPECT_LE(m.yMin, 0.0);
  EXPECT_GE(m.yMax, 1.98);
  const double step = m.yStep, mant = step / std::pow(10.0, std::floor(std::log10(step)));
  EXPECT_TRUE(std::fabs(mant - 1) < 1e-9 || std::fabs(mant - 2) < 1e-9 || std::fabs(mant - 5) < 1e-9) << step;
  EXPECT_NEAR(m.yMax - m.yMin, 10 * step, 1e-9);
  EXPECT_EQ(m.yLabels.size(), 11u);
  EXPECT_DOUBLE_EQ(m.xMin, 0.0);
  EXPECT_DOUBLE_EQ(m.xMax, 1.0);
  // The range fields show the common range, read-only, in "%10.3e" and the abscissa's units.
  EXPECT_EQ(Field(m, 110).substr(0, 10), " 0.000e+00");
  EXPECT_EQ(Field(m, 111).substr(0, 10), " 1.000e+00");

  // A shift moves both ends by one division before the scale is made anew.
  const double x0 = m.xMin, x1 = m.xMax, dx = m.xStep;
  Command(m, 217);
  EXPECT_NEAR(m.xMin, x0 + dx, 1e-12);
  EXPECT_NEAR(m.xMax, x1 + dx, 1e-12);
  const double y0 = m.yMin, y1 = m.yMax, dy = m.yStep;
  Command(m, 210);
  EXPECT_NEAR(m.yMin, y0 - dy, 1e-12);
  EXPECT_NEAR(m.yMax, y1 - dy, 1e-12);
  // The curve still lies at its closed form's pixels: 101 points, X_i = x_min + i (x_max - x_min) / 100.
  const FunLayout l(m.GetPane());
  const auto p = velto::test::ShownPixels(m.GetPane());
  int on = 0, checked = 0;
  for (int i = 0; i <= 100; i += 5) {
    const double x = m.xMin + i * (m.xMax - m.xMin) / 100;
    if (2 * x > m.yMax) continue;  // above the plot area
    ++checked;
    if (NearColour(p, l.Px(m, x), l.Py(m, 2 * x), velto::monitors::FunctionColors()[0])) ++on;
  }
  EXPECT_GE(checked, 15);
  EXPECT_EQ(on, checked);
}

TEST_F(FunctionMonitor, UnitFieldsConvertAndRefuseWhatDoesNotFit) {
  HWND w = Open();
  ASSERT_NE(w, nullptr);
  mvkFunMonitor& m = *mvkFunMonitor::Of(w);
  // A range typed with its own units is read in SI (before anything is drawn the range fields take
  // what is typed; afterwards they show the common range, read-only).
  ASSERT_TRUE(Choose(m, "lin"));
  Command(m, 102);
  double v = 0;
  Type(m, 110, "500 [ms]");
  ASSERT_TRUE(m.GetViewer()->ReadValue(110, &v));
  EXPECT_NEAR(v, 0.5, 1e-12);
  DrawOver(m, "lin", 0, "0", "1");
  ASSERT_EQ(m.Drawn().size(), 1u);
  const double siMax = m.yMaxSI;
  // Millimetres on the ordinate: the values shown are a thousand times the SI ones.
  Type(m, 223, "[mm]");
  Command(m, 208);
  EXPECT_NEAR(m.yMax / m.yMaxSI, 1000.0, 1e-9);
  EXPECT_GE(m.yMax, 0.5 * siMax * 1000);
  // A range field of a drawn function takes no key.
  {
    const std::string shown = Field(m, 110);
    ASSERT_NO_FATAL_FAILURE(velto::test::TypeIntoField(GetDlgItem(Panel(m), 110), "7"));
    EXPECT_EQ(Field(m, 110), shown);
  }

  struct Case {
    int field;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {223, "[kg]", "ordinate units do not fit"},  // against the values' metres
      {222, "[m]", "abscissa units do not fit"},   // against the argument's seconds
      {223, "[foo]", "cannot be read"},            // no such unit
  };
  for (const Case& c : cases) {
    const std::string kept = Field(m, c.field);
    velto::test::BoxRecorder boxes(IDOK);
    const double yMax = m.yMax, xMax = m.xMax;
    Type(m, c.field, c.text);
    Command(m, 204);
    EXPECT_TRUE(BoxSays(boxes, c.message)) << c.text;
    // Nothing is rescaled, and no factor of 0 reaches the ranges.
    EXPECT_EQ(m.yMax, yMax) << c.text;
    EXPECT_EQ(m.xMax, xMax) << c.text;
    EXPECT_TRUE(std::isfinite(m.yMin) && std::isfinite(m.xMin)) << c.text;
    Type(m, c.field, kept.c_str());
  }
  // The list offers only what fits the fields: the mass does not (kilograms against millimetres).
  Command(m, 101);
  const int n = static_cast<int>(SendDlgItemMessage(Panel(m), 220, 0x0146, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[256] = {};
    SendDlgItemMessage(Panel(m), 220, 0x0148, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    EXPECT_NE(std::string(text), "mass");
  }
}

TEST_F(FunctionMonitor, AReversedRangeDrawsNothingAndThePenSpinWraps) {
  HWND w = Open();
  ASSERT_NE(w, nullptr);
  mvkFunMonitor& m = *mvkFunMonitor::Of(w);
  {
    velto::test::BoxRecorder boxes(IDOK);
    DrawOver(m, "lin", 0, "1", "0");
    EXPECT_TRUE(BoxSays(boxes, "below its minimum"));
    EXPECT_TRUE(m.Drawn().empty());
  }
  DrawOver(m, "lin", 0, "0", "1");
  ASSERT_EQ(m.Drawn().size(), 1u);
  const FunLayout l(m.GetPane());
  const COLORREF ink = velto::monitors::FunctionColors()[0];
  const int thin = CountColour(velto::test::ShownPixels(m.GetPane()), ink, l.L + 2, l.H - l.T + 2, l.R - 2, l.H - l.D - 2);
  HWND spin = GetDlgItem(Panel(m), 501);
  ASSERT_NE(spin, nullptr);
  const char* widths[] = {"0.75", "1.00", "1.25", "1.50", "0.25", "0.50"};
  for (const char* expected : widths) {
    PressUpDown(spin, 1);
    SettleFunctions();
    EXPECT_EQ(Field(m, 500), expected);
  }
  PressUpDown(spin, -1);
  PressUpDown(spin, -1);
  SettleFunctions();
  EXPECT_EQ(Field(m, 500), "1.50");
  EXPECT_DOUBLE_EQ(m.GetViewer()->GetPenWidth(), 1.5);
  // The wider pen covers more of the plot area.
  const int wide = CountColour(velto::test::ShownPixels(m.GetPane()), ink, l.L + 2, l.H - l.T + 2, l.R - 2, l.H - l.D - 2);
  EXPECT_GT(wide, thin * 3 / 2);
}

TEST_F(FunctionMonitor, SeveralFunctionsShareTheAbscissaAndLeaveWithTheirObjects) {
  HWND w = Open();
  ASSERT_NE(w, nullptr);
  mvkFunMonitor& m = *mvkFunMonitor::Of(w);
  Type(m, 223, "[m]");
  DrawOver(m, "lin", 0, "0", "1");
  ASSERT_EQ(m.Drawn().size(), 1u);
  // A function of three arguments with the second one free: its fixed ones as typed, in their units.
  ASSERT_TRUE(Choose(m, "three"));
  Command(m, 103);
  // The range fields of the second function show the common range, read-only.
  EXPECT_EQ(Field(m, 112).substr(0, 10), " 0.000e+00");
  Type(m, 131, "2");
  Type(m, 133, "3");
  Command(m, 334);
  ASSERT_EQ(m.Drawn().size(), 2u);
  const auto& e = *m.Drawn()[1];
  EXPECT_EQ(e.freeArgument, 2);
  EXPECT_EQ(e.colour, 1);
  EXPECT_EQ(std::string(e.GetArgumentText(0).c_str()).substr(0, 10), " 2.000e+00");
  EXPECT_EQ(std::string(e.GetArgumentText(2).c_str()).substr(0, 10), " 3.000e+00");
  EXPECT_DOUBLE_EQ(m.xMaxSI, 1.0);
  // The vertical range grew to 2·1·3 = 6 m over the same abscissa.
  EXPECT_GE(m.yMax, 5.94);
  const FunLayout l(m.GetPane());
  auto p = velto::test::ShownPixels(m.GetPane());
  const COLORREF second = velto::monitors::FunctionColors()[1];
  EXPECT_TRUE(NearColour(p, l.Px(m, 0.5), l.Py(m, 3.0), second));
  // Its legend (name and argument lines) is written in its colour right of the plot area.
  EXPECT_GT(CountColour(p, second, l.R + 1, 0, l.W, l.H), 0);
  EXPECT_EQ(SendDlgItemMessage(Panel(m), 221, LB_GETCOUNT, 0, 0), 2);

  // The function leaves the project: its curve and its line go.
  project* prj = m_->GetProject();
  mvkPassport* three = prj->GetRoot()->FindChild(kvstring("three"));
  ASSERT_NE(three, nullptr);
  kvShell->SendAll(velto::broadcast::kObjectRemoved, 0, reinterpret_cast<LPARAM>(three));
  SettleFunctions();
  ASSERT_EQ(m.Drawn().size(), 1u);
  EXPECT_EQ(SendDlgItemMessage(Panel(m), 221, LB_GETCOUNT, 0, 0), 1);
  p = velto::test::ShownPixels(m.GetPane());
  EXPECT_EQ(CountColour(p, second, l.L + 1, 0, l.W, l.H), 0);
  // The last one too: the monitor is reset.
  kvShell->SendAll(velto::broadcast::kObjectRemoved, 0, reinterpret_cast<LPARAM>(prj->GetRoot()->FindChild(kvstring("lin"))));
  SettleFunctions();
  EXPECT_TRUE(m.Drawn().empty());
  EXPECT_EQ(m.xMin, 0.0);
  EXPECT_EQ(m.xMax, 0.0);
  EXPECT_EQ(m.yMin, 1e10);
  EXPECT_EQ(m.yMax, -1e10);
  EXPECT_EQ(m.colourCounter, -1);
  EXPECT_EQ(SendDlgItemMessage(Panel(m), 221, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(FunctionMonitor, AChangedObjectRescansAndADoubleClickHandsTheFunctionOver) {
  HWND w = Open();
  ASSERT_NE(w, nullptr);
  mvkFunMonitor& m = *mvkFunMonitor::Of(w);
  DrawOver(m, "lk", 0, "0", "10");
  ASSERT_EQ(m.Drawn().size(), 1u);
  const double before = m.yMaxSI;
  EXPECT_GE(before, 3 * 9.9 - 1e-9);
  EXPECT_LT(before, 10 * 9.9);
  // An object the drawn function uses changes (broadcast 6036 naming the scalar k, here from 3 m to 10 m):
  // the drawn function is scanned again over the range shown and the vertical range grows to k x up to
  // x = 9.9.
  auto* k = dynamic_cast<mvkScalar*>(m_->GetProject()->GetRoot()->FindChild(kvstring("k")));
  ASSERT_NE(k, nullptr);
  // The value as the scalar's editor gives it: its definition holds the new number.
  auto* definition = dynamic_cast<mvkScalar*>(k->GetParameterRaw(0));
  ASSERT_NE(definition, nullptr);
  definition->SetNumber(10.0);
  k->RefreshValue();
  // A change of an object no drawn function uses rescans nothing.
  kvShell->SendAll(velto::broadcast::kObjectChanged, 0,
                   reinterpret_cast<LPARAM>(m_->GetProject()->GetRoot()->FindChild(kvstring("mass"))));
  SettleFunctions();
  EXPECT_EQ(m.yMaxSI, before);
  kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(k)));
  SettleFunctions();
  EXPECT_GE(m.yMaxSI, 10 * 9.9 - 1e-9);
  EXPECT_LE(m.yMinSI, 0.0);

  // A window that hears the picked-object broadcast, as the object editor does.
  static mvkPassport* picked = nullptr;
  picked = nullptr;
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND h, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == velto::broadcast::kPickedObject) picked = reinterpret_cast<mvkPassport*>(lParam);
    return DefWindowProc(h, message, wParam, lParam);
  };
  wc.lpszClassName = "FunctionPickProbe";
  RegisterClassEx(&wc);
  HWND probe = CreateWindowEx(0, "FunctionPickProbe", "", WS_POPUP, 0, 0, 1, 1, frame_, nullptr, nullptr, nullptr);
  ASSERT_NE(probe, nullptr);
  kvShell->AddOwnWindow(probe, kvstring("probe"));
  // Without an editor asking for a function the double click hands nothing over; with one it does.
  DoubleClickDrawn(m, 0);
  EXPECT_EQ(picked, nullptr);
  velto::monitors::SetFunctionViewerEditorQuery([] { return 120; });
  DoubleClickDrawn(m, 0);
  velto::monitors::SetFunctionViewerEditorQuery([] { return velto::ui::GetNextParameterKind(); });
  EXPECT_EQ(picked, m_->GetProject()->GetRoot()->FindChild(kvstring("lk")));
  DestroyWindow(probe);
}

}  // namespace
