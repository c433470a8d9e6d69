// The inverse Fourier transformation of a monitor's curves in the running program on a display: for two
// curves of known sines the "Fourier" window shows each curve beside the curve rebuilt from its
// transform (the same on the grid), and the spectrum window their amplitude lines at the harmonics
// k/(N·dt) with the sines' amplitudes and nothing elsewhere.
#include "desk/WindowShell.h"
#include "expressions/Table.h"
#include "monitors/Monitor.h"
#include "monitors/SpectrumDialogs.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"
#include "plots/TableDiagram.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

namespace {

using velto::monitors::monitor;

constexpr int kTransformPoints = 1024;
const double kTransformStep = 10.0 / (kTransformPoints - 1);
// y: harmonics 37 and 90 with amplitudes 2 and 0.5 on a mean of 1; z: harmonic 12 with amplitude 3.
double HarmonicOfTransform(int k) { return k / (kTransformPoints * kTransformStep); }

HWND TransformWindowTitled(const std::string& part) {
  HWND found = nullptr;
  for (HWND h = GetWindow(kvShell->GetClient(), GW_CHILD); h && !found; h = GetWindow(h, GW_HWNDNEXT))
    if (monitor* m = monitor::Of(h); m && m->GetTitle().ToUtf8().find(part) != std::string::npos) found = h;
  return found;
}

class FourierTransform : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    ShowWindow(kvShell->GetFrame(), SW_SHOWNORMAL);
    velto::test::PumpMessages();
    velto::monitors::LastPointExponent() = 10;
    velto::monitors::LastCurveForm() = 2;  // lines
  }
  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    program.reset();
  }
  std::unique_ptr<velto::test::RunningProgram> program;
};

TEST_F(FourierTransform, TwoCurvesGiveTheirRebuiltCurvesAndTheirAmplitudeLines) {
  Table t(3, kTransformPoints, false);
  t.SetName(0, kvstring("t"));
  t.SetName(1, kvstring("y"));
  t.SetName(2, kvstring("z"));
  t.SetsaUnits(0, saUnits(1.0, 0, 0, 1, 0, 0, 0, 0));
  for (int i = 0; i < kTransformPoints; ++i) {
    const double x = i * kTransformStep;
    const double row[3] = {x,
                           2.0 * std::sin(2 * M_PI * HarmonicOfTransform(37) * x) +
                               0.5 * std::sin(2 * M_PI * HarmonicOfTransform(90) * x) + 1.0,
                           3.0 * std::cos(2 * M_PI * HarmonicOfTransform(12) * x)};
    t.AddRow(row);
  }
  HWND source = velto::monitors::CreateMonitorWindow(kvstring("source"), {&t});
  ASSERT_NE(source, nullptr);
  velto::test::PumpMessages();
  const int before = monitor::LiveCount();
  bool opened = false;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    opened = true;
    EXPECT_STREQ(name, "FOURIER_T");
    EXPECT_EQ(GetDlgItem(dialog, 303), nullptr);
    ASSERT_EQ(SendDlgItemMessage(dialog, 102, LB_GETCOUNT, 0, 0), 2);
    velto::test::PressControl(dialog, 104);
    velto::test::PressControl(dialog, IDOK);
  });
  velto::test::ChooseInChild(source, velto::monitors::kFourierTransformCommand);
  platform::SetModalDialogHook(nullptr);
  ASSERT_TRUE(opened);
  velto::test::Settle(std::chrono::milliseconds(200));
  EXPECT_EQ(monitor::LiveCount(), before + 2);

  // The curves and their rebuilt forms, side by side on the same grid.
  HWND curves = TransformWindowTitled(" Fourier");
  ASSERT_NE(curves, nullptr);
  velto::plots::TableDiagram& c = *monitor::Of(curves)->GetDiagram();
  ASSERT_EQ(c.GetNColumns(), 5);
  EXPECT_EQ(c.GetName(1), kvstring("y"));
  EXPECT_EQ(c.GetName(2), kvstring("Fourier_y"));
  EXPECT_EQ(c.GetName(3), kvstring("z"));
  EXPECT_EQ(c.GetName(4), kvstring("Fourier_z"));
  ASSERT_EQ(c.GetRowCount(), kTransformPoints);
  for (int r = 0; r < kTransformPoints; ++r) {
    EXPECT_NEAR(*c(2, r), *c(1, r), 1e-9) << r;
    EXPECT_NEAR(*c(4, r), *c(3, r), 1e-9) << r;
  }

  // The amplitude lines: (f, 0), (f, A), (f, 0) per harmonic 1 .. 512.
  HWND lines = TransformWindowTitled(" Спектр");
  ASSERT_NE(lines, nullptr);
  velto::plots::TableDiagram& s = *monitor::Of(lines)->GetDiagram();
  ASSERT_EQ(s.GetNColumns(), 3);
  ASSERT_EQ(s.GetRowCount(), 3 * kTransformPoints / 2);
  for (int k = 1; k < kTransformPoints / 2; ++k) {
    EXPECT_NEAR(*s(0, 3 * (k - 1) + 1), HarmonicOfTransform(k), 1e-12) << k;
    EXPECT_NEAR(*s(1, 3 * (k - 1) + 1), k == 37 ? 2.0 : k == 90 ? 0.5 : 0.0, 1e-9) << k;
    EXPECT_NEAR(*s(2, 3 * (k - 1) + 1), k == 12 ? 3.0 : 0.0, 1e-9) << k;
  }
}

}  // namespace
