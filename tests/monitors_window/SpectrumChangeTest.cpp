// The spectrum scale change of a spectrum window in the running program on a display: the amplitude
// lines of two sines re-binned into four linear bands as RMS keep the variance of the sines in the band
// that holds them, then re-expressed as amplitudes over angular frequency (edges ×2π, values ×√2); the
// window title's value-kind marker follows each change. A scale whose units do not fit the argument is
// refused before anything changed.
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

constexpr int kChangePoints = 1024;
const double kChangeStep = 10.0 / (kChangePoints - 1);
constexpr double kChangeA1 = 2.0, kChangeA2 = 0.5;

void SettleChangeWindows() { velto::test::Settle(std::chrono::seconds(3)); }

HWND ActiveChangeChild() { return reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDIGETACTIVE, 0, 0)); }

class SpectrumChange : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    ShowWindow(kvShell->GetFrame(), SW_SHOWNORMAL);
    velto::test::PumpMessages();
    velto::monitors::LastPointExponent() = 10;
    velto::monitors::LastCurveForm() = 0;
  }
  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    program.reset();
  }
  std::unique_ptr<velto::test::RunningProgram> program;
};

// The amplitude lines of the two sines in a spectrum window of their own; null when it did not open.
monitor* SpectrumOfTwoSines() {
  Table t(2, kChangePoints, false);
  t.SetName(0, kvstring("t"));
  t.SetName(1, kvstring("y"));
  t.SetsaUnits(0, saUnits(1.0, 0, 0, 1, 0, 0, 0, 0));
  const double df = 1 / (kChangePoints * kChangeStep);
  for (int i = 0; i < kChangePoints; ++i) {
    const double x = i * kChangeStep;
    const double row[2] = {x, kChangeA1 * std::sin(2 * M_PI * 37 * df * x) + kChangeA2 * std::sin(2 * M_PI * 90 * df * x) + 1};
    t.AddRow(row);
  }
  HWND source = velto::monitors::CreateMonitorWindow(kvstring("source"), {&t});
  if (!source || !velto::test::WaitFor([&] { return ActiveChangeChild() == source; })) return nullptr;
  // Amplitude lines of every harmonic.
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    velto::test::PressControl(dialog, 310);
    velto::test::PressControl(dialog, 402);
    velto::test::PressControl(dialog, IDOK);
  });
  velto::test::ChooseInChild(source, velto::monitors::kSpectralAnalysisCommand);
  platform::SetModalDialogHook(nullptr);
  velto::test::WaitFor([&] {
    monitor* m = monitor::Of(ActiveChangeChild());
    return ActiveChangeChild() != source && m && m->GetColumnSpectrum(1);
  });
  HWND window = ActiveChangeChild();
  monitor* m = monitor::Of(window);
  return window != source && m && m->GetColumnSpectrum(1) ? m : nullptr;
}

TEST_F(SpectrumChange, RebinnedBandsKeepTheVarianceAndTheArgumentChangesByTwoPi) {
  monitor* m = SpectrumOfTwoSines();
  ASSERT_NE(m, nullptr);
  HWND window = m->GetWindow();
  const double lo = m->GetColumnSpectrum(1)->bandEdges.front(), hi = m->GetColumnSpectrum(1)->bandEdges.back();

  // Four linear bands over the spectrum's range, as RMS.
  velto::test::BoxRecorder boxes(IDOK);
  std::vector<std::string> opened;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    opened.push_back(name);
    if (std::string(name) == "SPECTR_TYPE1") {
      // Four bands typed, the field left with Tab.
      velto::test::TypeAndTabOut(dialog, 53, "4");
      velto::test::PressControl(dialog, IDOK);
      return;
    }
    EXPECT_EQ(IsDlgButtonChecked(dialog, 310), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 402), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 319), BST_CHECKED);
    velto::test::PressControl(dialog, 321);
    velto::test::PressControl(dialog, 311);
    velto::test::PressControl(dialog, IDOK);
    if (IsWindow(dialog) && IsWindowVisible(dialog)) velto::test::PressControl(dialog, IDCANCEL);
  });
  velto::test::ChooseInChild(window, velto::monitors::kSpectrumScaleChangeCommand);
  SettleChangeWindows();
  EXPECT_EQ(opened, (std::vector<std::string>{"CHAHGE_SPECTR_SCALE", "SPECTR_TYPE1"}));
  for (const auto& b : boxes.boxes) ADD_FAILURE() << b.text.ToUtf8();
  velto::plots::TableDiagram* d = m->GetDiagram();
  ASSERT_EQ(d->GetRowCount(), 3 * 4);
  const double width = (hi - lo) / 4, rms = std::sqrt((kChangeA1 * kChangeA1 + kChangeA2 * kChangeA2) / 2);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(*(*d)(0, 3 * k + 1), lo + (k + 0.5) * width, 1e-9) << k;
    EXPECT_NEAR(*(*d)(1, 3 * k + 1), k == 0 ? rms : 0.0, 1e-9) << k;
  }
  EXPECT_NE(m->GetTitle().ToUtf8().find(" #СКЗ# "), std::string::npos) << m->GetTitle().ToUtf8();

  // The same bands as amplitudes over angular frequency.
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    EXPECT_EQ(IsDlgButtonChecked(dialog, 311), BST_CHECKED);
    velto::test::PressControl(dialog, 304);
    velto::test::PressControl(dialog, 310);
    velto::test::PressControl(dialog, IDOK);
    if (IsWindow(dialog) && IsWindowVisible(dialog)) velto::test::PressControl(dialog, IDCANCEL);
  });
  velto::test::ChooseInChild(window, velto::monitors::kSpectrumScaleChangeCommand);
  platform::SetModalDialogHook(nullptr);
  SettleChangeWindows();
  d = m->GetDiagram();
  ASSERT_EQ(d->GetRowCount(), 3 * 4);
  EXPECT_EQ(d->GetName(0).ToUtf8(), "Круговая частота");
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(*(*d)(0, 3 * k + 1), 2 * M_PI * (lo + (k + 0.5) * width), 1e-9) << k;
    EXPECT_NEAR(*(*d)(1, 3 * k + 1), k == 0 ? rms * std::sqrt(2.0) : 0.0, 1e-9) << k;
  }
  const std::string title = m->GetTitle().ToUtf8();
  EXPECT_NE(title.find(" #амплитуда# "), std::string::npos) << title;
  EXPECT_EQ(title.find("СКЗ"), std::string::npos) << title;
}

// A linear scale in hertz does not fit an angular argument: the change is refused with its message before
// any spectrum changed, and the dialog stays open.
TEST_F(SpectrumChange, AScaleOfAnotherArgumentIsRefusedAndChangesNothing) {
  monitor* m = SpectrumOfTwoSines();
  ASSERT_NE(m, nullptr);
  const int rows = m->GetDiagram()->GetRowCount();
  const double firstEdge = *(*m->GetDiagram())(0, 0);
  const std::string title = m->GetTitle().ToUtf8();
  velto::test::BoxRecorder boxes(IDOK);
  bool stayed = false;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    if (std::string(name) == "SPECTR_TYPE1") {
      // Four bands typed, the field left with Tab.
      velto::test::TypeAndTabOut(dialog, 53, "4");
      velto::test::PressControl(dialog, IDOK);
      return;
    }
    velto::test::PressControl(dialog, 321);
    velto::test::PressControl(dialog, 304);
    velto::test::PressControl(dialog, 311);
    velto::test::PressControl(dialog, IDOK);
    stayed = IsWindow(dialog) && IsWindowVisible(dialog);
    if (stayed) velto::test::PressControl(dialog, IDCANCEL);
  });
  velto::test::ChooseInChild(m->GetWindow(), velto::monitors::kSpectrumScaleChangeCommand);
  platform::SetModalDialogHook(nullptr);
  SettleChangeWindows();
  EXPECT_TRUE(stayed);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // Message (5300, 56).
  EXPECT_NE(boxes.boxes[0].text.ToUtf8().find("Единицы выбранной шкалы не подходят"), std::string::npos)
      << boxes.boxes[0].text.ToUtf8();
  EXPECT_EQ(m->GetDiagram()->GetRowCount(), rows);
  EXPECT_EQ(*(*m->GetDiagram())(0, 0), firstEdge);
  EXPECT_EQ(m->GetTitle().ToUtf8(), title);
}

}  // namespace
