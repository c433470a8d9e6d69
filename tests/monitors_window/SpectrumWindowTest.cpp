// The spectral analysis of a monitor's curve in the running program on a display: the monitor's command
// opens the dialog filled from the diagram; its OK opens a spectrum window whose peaks, for a sum of two
// sines, stand at the harmonics' frequencies with the sines' amplitudes, drawn at the pixels the plot
// layout gives for them; refusals keep the dialog open, and the chosen number of points comes back at the
// next opening.
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "expressions/Table.h"
#include "files/ProjectManager.h"
#include "kit/ObjectTrees.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorRequest.h"
#include "monitors/SpectrumDialogs.h"
#include "platform/WinControls.h"
#include "platform/WinTreeView.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"
#include "plots/TableDiagram.h"
#include "spectra/Scales.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TreeItemClicks.h"

#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractScrollArea>

#include <chrono>
#include <filesystem>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using velto::monitors::monitor;

constexpr int kPoints = 1024;
constexpr double kSpan = 10.0;
// Harmonics 37 and 90 of 1024 points over [0, 10] (grid step 10/1023): frequencies k/(N·dt).
const double kStep = kSpan / (kPoints - 1), kF1 = 37 / (kPoints * kStep), kF2 = 90 / (kPoints * kStep);
constexpr double kA1 = 2.0, kA2 = 0.5;

void SettleSpectrumWindows() { velto::test::Settle(std::chrono::seconds(3)); }

HWND ActiveChild();
// The source monitor made the active window (the spectral command goes to the active child).
bool SourceIsActive(HWND source) { return velto::test::WaitFor([&] { return ActiveChild() == source; }); }
// The new monitor the program made the active window, made so again once the program has settled (on a
// busy machine the window system may hand the activation back to the source late); null when none came.
HWND NewSpectrum(HWND source) {
  HWND found = nullptr;
  velto::test::WaitFor([&] {
    const HWND a = ActiveChild();
    if (a != source && monitor::Of(a)) found = a;
    return found != nullptr;
  });
  if (found && ActiveChild() != found) {
    SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(found), 0);
    velto::test::WaitFor([&] { return ActiveChild() == found; });
  }
  return found;
}

// A monitor window of the curve y = A1 sin(2π f1 t) + A2 sin(2π f2 t) + 1 on 1024 points over [0, 10] s.
HWND SumOfSinesMonitor() {
  Table t(2, kPoints, false);
  t.SetName(0, kvstring("t"));
  t.SetName(1, kvstring("y"));
  t.SetsaUnits(0, saUnits(1.0, 0, 0, 1, 0, 0, 0, 0));
  for (int i = 0; i < kPoints; ++i) {
    const double x = i * kStep;
    const double row[2] = {x, kA1 * std::sin(2 * M_PI * kF1 * x) + kA2 * std::sin(2 * M_PI * kF2 * x) + 1.0};
    t.AddRow(row);
  }
  return velto::monitors::CreateMonitorWindow(kvstring("source"), {&t});
}

std::string Text(HWND dialog, int id) {
  char buffer[256] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return buffer;
}

HWND ActiveChild() { return reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDIGETACTIVE, 0, 0)); }

class SpectrumWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    frame = kvShell->GetFrame();
    ShowWindow(frame, SW_SHOWNORMAL);
    MoveWindow(frame, 0, 0, 1240, 960, TRUE);
    velto::test::PumpMessages();
    velto::monitors::LastPointExponent() = 10;
    velto::monitors::LastCurveForm() = 0;
  }
  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    program.reset();
  }
  std::unique_ptr<velto::test::RunningProgram> program;
  HWND frame = nullptr;
};

TEST_F(SpectrumWindow, PeaksOfASumOfSinesStandAtTheirFrequenciesAndAmplitudes) {
  HWND source = SumOfSinesMonitor();
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(SourceIsActive(source));

  // The dialog as it opens: the curve chosen, 2^10 points, frequency, RMS, all frequencies, bands.
  bool opened = false;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    opened = true;
    EXPECT_STREQ(name, "FOURIER_S");
    ASSERT_EQ(SendDlgItemMessage(dialog, 102, LB_GETCOUNT, 0, 0), 1);
    char item[64] = {};
    SendDlgItemMessage(dialog, 102, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, "y");
    EXPECT_EQ(SendDlgItemMessage(dialog, 102, LB_GETSEL, 0, 0), 1);
    EXPECT_EQ(Text(dialog, 200), "10");
    EXPECT_EQ(Text(dialog, 202), "1024");
    for (int id : {150, 303, 311, 319, 400}) EXPECT_EQ(IsDlgButtonChecked(dialog, id), BST_CHECKED) << id;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 160)));
    // Amplitudes drawn as lines.
    velto::test::PressControl(dialog, 310);
    velto::test::PressControl(dialog, 402);
    velto::test::PressControl(dialog, IDOK);
  });
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(velto::monitors::kSpectralAnalysisCommand), velto::test::MenuChoice::kChosen);
  platform::SetModalDialogHook(nullptr);
  ASSERT_TRUE(opened);
  HWND window = NewSpectrum(source);
  ASSERT_NE(window, source);
  monitor* m = monitor::Of(window);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->GetTitle().ToUtf8().find(" Спектр #амплитуда# "), std::string::npos) << m->GetTitle().ToUtf8();
  velto::plots::TableDiagram& d = *m->GetDiagram();
  ASSERT_EQ(d.GetNColumns(), 2);
  EXPECT_EQ(d.GetName(0).ToUtf8(), "Частота");
  EXPECT_EQ(d.GetName(1), kvstring("spectrum_y"));
  // Lines: (f, 0), (f, value), (f, 0) per harmonic 1 .. 512; the two sines and nothing else (window off).
  ASSERT_EQ(d.GetRowCount(), 3 * kPoints / 2);
  for (int k = 0; k < kPoints / 2; ++k) {
    const double f = *d(0, 3 * k + 1), v = *d(1, 3 * k + 1);
    // Every line at its harmonic (the last band, of half width, at its centre).
    if (k + 1 < kPoints / 2) {
      EXPECT_NEAR(f, (k + 1) / (kPoints * kStep), 1e-12);
    }
    const double expected = k + 1 == 37 ? kA1 : k + 1 == 90 ? kA2 : 0.0;
    EXPECT_NEAR(v, expected, 1e-9) << k;
  }

  // The picture: both peaks' tops at the pixels of the plot layout, no line between them.
  MoveWindow(window, 0, 0, 600, 460, TRUE);
  SettleSpectrumWindows();
  SendMessage(window, WM_KEYUP, VK_HOME, 0);
  SettleSpectrumWindows();
  auto pixels = velto::test::ShownPixels(m->GetPane());
  RECT client{};
  GetClientRect(m->GetPane(), &client);
  const int W = client.right, H = client.bottom;
  ASSERT_EQ(static_cast<int>(pixels.size()), H);
  ASSERT_EQ(static_cast<int>(pixels[0].size()), W);
  // The plot area of a diagram with one curve: isotropic, W pixels per unit, y up.
  const double lh = static_cast<double>(H) / W, u = lh < 1 ? lh : 1;
  const double left = 0.175 * u, bottom = 0.16 * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
  const auto* ax = d.XAxis();
  const auto* ay = d.YAxis(0);
  const auto px = [&](double f) { return static_cast<int>(std::floor((left + (f - ax->low) / (ax->high - ax->low) * (right - left)) * W + 0.5)); };
  const auto py = [&](double v) { return static_cast<int>(std::floor(H - (bottom + (v - ay->low) / (ay->high - ay->low) * (top - bottom)) * W + 0.5)); };
  const COLORREF pen = velto::monitors::CurveColors()[0];
  const unsigned curve = (GetRValue(pen) << 16) | (GetGValue(pen) << 8) | GetBValue(pen);
  const auto at = [&](int x, int y) {
    return y >= 0 && y < H && x >= 0 && x < W && (pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] & 0xFFFFFF) == curve;
  };
  const auto near = [&](int cx, int cy) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (at(cx + dx, cy + dy)) return true;
    return false;
  };
  ASSERT_GT(ay->high, kA1 * 0.99);
  // The screen shows the picture at its new size once the window system has the paint: a busy machine
  // may take a while.
  QElapsedTimer painted;
  painted.start();
  while (!(near(px(kF1), py(kA1)) && near(px(kF2), py(kA2))) && painted.elapsed() < 10000) {
    SettleSpectrumWindows();
    pixels = velto::test::ShownPixels(m->GetPane());
    ASSERT_EQ(static_cast<int>(pixels.size()), H);
  }
  for (const auto& [f, a] : {std::pair{kF1, kA1}, std::pair{kF2, kA2}}) {
    EXPECT_TRUE(near(px(f), py(a))) << "peak at " << f << " Hz: " << px(f) << "," << py(a) << "; the spectrum is the active child: "
                                    << (ActiveChild() == window) << ", the source: " << (ActiveChild() == source);
    EXPECT_TRUE(near(px(f), py(a / 2))) << "its line halfway";
    EXPECT_FALSE(near(px(f), py(a) - 4)) << "nothing above the peak";
  }
  // Halfway between the peaks the curve keeps to the zero line.
  const int mid = px(0.5 * (kF1 + kF2));
  for (int y = py(kA2 / 2); y > py(kA1); --y) EXPECT_FALSE(at(mid, y)) << y;
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(window, std::string(shots) + "/spectrum-lines.png");
}

TEST_F(SpectrumWindow, RefusalsKeepTheDialogAndThePointsComeBack) {
  HWND source = SumOfSinesMonitor();
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(SourceIsActive(source));
  const int before = monitor::LiveCount();
  velto::test::BoxRecorder boxes(IDOK);
  std::vector<std::string> messages;
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    auto press = [&](int id) {
      const std::size_t n = boxes.boxes.size();
      velto::test::PressControl(dialog, id);
      messages.push_back(boxes.boxes.size() > n ? boxes.boxes.back().text.ToUtf8() : std::string());
    };
    // No curve chosen.
    velto::test::PressControl(dialog, 103);
    EXPECT_EQ(SendDlgItemMessage(dialog, 102, LB_GETSELCOUNT, 0, 0), 0);
    press(IDOK);
    velto::test::PressControl(dialog, 104);
    // A range whose upper bound lies below the lower one; then one below the curve's start.
    velto::test::PressControl(dialog, 151);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 160)));
    velto::test::TypeIntoField(GetDlgItem(dialog, 160), "6");
    velto::test::TypeIntoField(GetDlgItem(dialog, 161), "4 [s]");
    press(IDOK);
    velto::test::TypeIntoField(GetDlgItem(dialog, 160), "-3");
    velto::test::TypeIntoField(GetDlgItem(dialog, 161), "-1 [s]");
    press(IDOK);
    velto::test::TypeIntoField(GetDlgItem(dialog, 161), "4 [m]");
    press(IDOK);
    // The spin stops at 17 and at 3.
    HWND spin = GetDlgItem(dialog, 201);
    ASSERT_NE(spin, nullptr);
    for (int i = 0; i < 10; ++i) PressUpDown(spin, 1);
    EXPECT_EQ(Text(dialog, 200), "17");
    EXPECT_EQ(Text(dialog, 202), "131072");
    for (int i = 0; i < 20; ++i) PressUpDown(spin, -1);
    EXPECT_EQ(Text(dialog, 200), "3");
    EXPECT_EQ(Text(dialog, 202), "8");
    PressUpDown(spin, 1);
    velto::test::TypeIntoField(GetDlgItem(dialog, 161), "4 [s]");
    press(IDOK);
  });
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(velto::monitors::kSpectralAnalysisCommand), velto::test::MenuChoice::kChosen);
  platform::SetModalDialogHook(nullptr);
  ASSERT_EQ(messages.size(), 5u);
  // The texts of messages (5300, 55), (5300, 51) twice and (5300, 53).
  const char* expected[] = {"Не выбрано ни одной кривой", "Диапазон пуст", "Диапазон пуст", "Единицы измерения значения не подходят"};
  for (int i = 0; i < 4; ++i) EXPECT_NE(messages[static_cast<std::size_t>(i)].find(expected[i]), std::string::npos) << messages[static_cast<std::size_t>(i)];
  EXPECT_EQ(messages[4], "");  // accepted: the range 0 .. 4 s on 2^4 points
  EXPECT_EQ(monitor::LiveCount(), before + 1);
  monitor* m = monitor::Of(NewSpectrum(source));
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->GetWindow(), source);
  // RMS over 8 harmonics of 16 points on [0, 4] s: the first edge half a harmonic above zero.
  const double df = 1.0 / (16 * (4.0 / 15));
  EXPECT_NEAR(*m->GetDiagram()->operator()(0, 0), 0.5 * df, 1e-12);
  EXPECT_EQ(m->GetDiagram()->GetRowCount(), 4 * 8);

  // Reopened: the last number of points; Cancel makes nothing.
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    EXPECT_EQ(Text(dialog, 200), "4");
    EXPECT_EQ(Text(dialog, 202), "16");
    velto::test::PressControl(dialog, IDCANCEL);
  });
  velto::test::ChooseInChild(source, velto::monitors::kSpectralAnalysisCommand);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(monitor::LiveCount(), before + 1);
}


// A user's click on the object's item in a picking dialog's tree (the branches on the way opened).
void SpwClickObjectItem(HWND tree, mvkPassport* object) {
  HTREEITEM item = TreeView::FindObjectItem(tree, object, true);
  ASSERT_NE(item, nullptr);
  velto::test::ClickTreeItem(tree, item);
}

// The scale "of an object" is picked in the tree of the project's frequency scales (the selection dialog
// over field 330, which then names it; a scalar is not offered); the spectrum sums the harmonics over
// that scale's bands: a bar from edge to edge for each band, the RMS of each sine in the band holding its
// frequency and nothing in the others.
TEST_F(SpectrumWindow, AScaleOfTheProjectPickedInItsTreeGivesTheBands) {
  velto::test::TempDir dir;
  const std::filesystem::path file = dir.path() / "scales.vlr";
  velto::test::WriteFile(file, "scalar k=2;\n"
                               "spectralScale bands=linear( bounds:, 0 [Hz], upperBound = 10 [Hz], bandsN = 5 );\n");
  manager* pm = CreateProjectManager();
  ASSERT_NE(pm, nullptr);
  ASSERT_TRUE(pm->Open(kvstring(file.string()), true, false));
  assembly* root = pm->GetProject()->GetRoot();
  auto* scale = dynamic_cast<OmegaSpectrum*>(root->FindChild(kvstring("bands")));
  ASSERT_NE(scale, nullptr);
  std::vector<double> edges;
  ASSERT_TRUE(scale->GetBandEdges(edges));
  ASSERT_EQ(edges, (std::vector<double>{0, 2, 4, 6, 8, 10}));

  HWND source = SumOfSinesMonitor();
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(SourceIsActive(source));
  std::vector<std::string> names;
  std::string named;
  bool scalarOffered = true;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    names.push_back(name);
    if (names.back() == "SELECT_OBJECT") {
      HWND tree = GetDlgItem(dialog, 100);
      scalarOffered = TreeView::FindObjectItem(tree, root->FindChild(kvstring("k")), true) != nullptr;
      SpwClickObjectItem(tree, scale);
      return;
    }
    velto::test::PressControl(dialog, 320);
    named = Text(dialog, 330);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 320), BST_CHECKED);
    velto::test::PressControl(dialog, IDOK);
  });
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(velto::monitors::kSpectralAnalysisCommand), velto::test::MenuChoice::kChosen);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(names, (std::vector<std::string>{"FOURIER_S", "SELECT_OBJECT"}));
  EXPECT_FALSE(scalarOffered);
  EXPECT_EQ(named, "bands");
  monitor* m = monitor::Of(NewSpectrum(source));
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->GetWindow(), source);
  velto::plots::TableDiagram& d = *m->GetDiagram();
  // Bars: (low, 0), (low, v), (high, v), (high, 0) for each band.
  ASSERT_EQ(d.GetRowCount(), 4 * 5);
  for (int b = 0; b < 5; ++b) {
    SCOPED_TRACE(b);
    EXPECT_DOUBLE_EQ(*d(0, 4 * b), edges[static_cast<std::size_t>(b)]);
    EXPECT_DOUBLE_EQ(*d(0, 4 * b + 3), edges[static_cast<std::size_t>(b) + 1]);
    const double expected = b == 1 ? kA1 / std::sqrt(2.0) : b == 4 ? kA2 / std::sqrt(2.0) : 0.0;
    EXPECT_NEAR(*d(1, 4 * b + 1), expected, 1e-9);
  }
  pm->Close(false);
  DestroyProjectManager(pm);
}

}  // namespace
