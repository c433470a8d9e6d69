// The editors of the linear and logarithmic spectrum scales in the running program on a display: as the
// page of the spectral analysis dialog (its own scales) and as the editor of a scale object of an open
// project. An edit made in the editor saves exactly as the same edit made in the text form; Cancel
// leaves the saved project byte for byte as it was; a text that is no value keeps the dialog open.
#include "desk/ProgramState.h"
#include "desk/WindowShell.h"
#include "expressions/Table.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "monitors/Monitor.h"
#include "monitors/ScaleEditors.h"
#include "monitors/SpectrumDialogs.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"
#include "plots/TableDiagram.h"
#include "spectra/Scales.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using velto::monitors::monitor;

constexpr int kScalePoints = 1024;
// Harmonics 37 and 90 of 1024 points over [0, 10] s, amplitudes 2 and 0.5, on a mean of 1.
const double kScaleStep = 10.0 / (kScalePoints - 1);
constexpr double kScaleA1 = 2.0, kScaleA2 = 0.5;

void SettleScaleWindows() { velto::test::Settle(std::chrono::seconds(3)); }

std::string ScaleField(HWND dialog, int id) {
  char buffer[256] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return buffer;
}

std::string ScaleListItem(HWND dialog, int i) {
  char buffer[256] = {};
  SendDlgItemMessage(dialog, 500, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

int ScaleListCount(HWND dialog) { return static_cast<int>(SendDlgItemMessage(dialog, 500, LB_GETCOUNT, 0, 0)); }

bool ScaleChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// A value field typed over and left with Tab, the dialog made the active window first.
void TypeAndLeave(HWND dialog, int id, const char* text) { velto::test::TypeAndTabOut(dialog, id, text); }

HWND ScaleSinesMonitor() {
  Table t(2, kScalePoints, false);
  t.SetName(0, kvstring("t"));
  t.SetName(1, kvstring("y"));
  t.SetsaUnits(0, saUnits(1.0, 0, 0, 1, 0, 0, 0, 0));
  const double f1 = 37 / (kScalePoints * kScaleStep), f2 = 90 / (kScalePoints * kScaleStep);
  for (int i = 0; i < kScalePoints; ++i) {
    const double x = i * kScaleStep;
    const double row[2] = {x, kScaleA1 * std::sin(2 * M_PI * f1 * x) + kScaleA2 * std::sin(2 * M_PI * f2 * x) + 1.0};
    t.AddRow(row);
  }
  return velto::monitors::CreateMonitorWindow(kvstring("source"), {&t});
}

// What a listed window of the shell hears of the announcements of a scale edit: the current kind (6039),
// the object changed (6036) and the current object (6038).
struct Heard {
  UINT message;
  WPARAM w;
  LPARAM l;
  bool operator==(const Heard&) const = default;
};
std::vector<Heard> g_heard;

LRESULT CALLBACK HearingProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == 6036 || message == 6038 || message == 6039) {
    g_heard.push_back({message, w, l});
    return 0;
  }
  return DefWindowProc(hwnd, message, w, l);
}

class ScaleEditors : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    frame = kvShell->GetFrame();
    ShowWindow(frame, SW_SHOWNORMAL);
    velto::test::PumpMessages();
    velto::monitors::LastPointExponent() = 10;
    velto::monitors::LastCurveForm() = 0;
  }
  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    for (manager* m : managers) {
      m->Close(false);
      DestroyProjectManager(m);
    }
    program.reset();
  }
  manager* OpenText(const std::string& name, const std::string& text) {
    const std::filesystem::path path = dir.path() / name;
    std::ofstream(path) << text;
    manager* m = CreateProjectManager();
    managers.push_back(m);
    EXPECT_TRUE(m->Open(kvstring(path.string()), true, false)) << name;
    return m;
  }
  static std::string Rendered(manager* m) {
    std::string out;
    EXPECT_TRUE(velto::files::RenderProjectText(m->GetProject(), out));
    return out;
  }
  // Edits the scale in its main editor, `drive` acting on the open dialog.
  static bool EditInEditor(OmegaSpectrum* scale, std::function<void(HWND)> drive) {
    bool driven = false;
    // The dialog is driven once it is open, however long the machine takes to open it.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      HWND d = velto::monitors::OpenScaleEditor(dynamic_cast<OmegaSpectrumT1*>(scale) ? 0 : 1);
      if (!d) return;
      look.stop();
      driven = true;
      drive(d);
    });
    look.start(20);
    const bool result = scale->Edit();
    look.stop();
    EXPECT_TRUE(driven);
    return result;
  }
  velto::test::TempDir dir;
  std::unique_ptr<velto::test::RunningProgram> program;
  std::vector<manager*> managers;
  HWND frame = nullptr;
};

TEST_F(ScaleEditors, PagesOfTheSpectralDialogRebinTheSpectrumOrLeaveTheChoice) {
  HWND source = ScaleSinesMonitor();
  ASSERT_NE(source, nullptr);
  SettleScaleWindows();
  velto::test::BoxRecorder boxes(IDOK);
  std::vector<std::string> opened;
  bool stayedOpen = false;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    opened.push_back(name);
    const std::string n = name;
    if (n == "SPECTR_TYPE2") {
      // Cancelled the first time: the choice goes back to all frequencies.
      EXPECT_TRUE(ScaleChecked(dialog, 31));
      EXPECT_TRUE(ScaleChecked(dialog, 42));
      EXPECT_TRUE(ScaleChecked(dialog, 44));
      velto::test::PressControl(dialog, IDCANCEL);
    } else if (n == "SPECTR_TYPE1") {
      // The dialog's linear scale: 512 bands of 1/T = 0.1 Hz from 0.1 Hz, bounds.
      for (int id : {31, 41, 43}) EXPECT_TRUE(ScaleChecked(dialog, id)) << id;
      EXPECT_EQ(ScaleField(dialog, 63), "512");
      ASSERT_EQ(ScaleListCount(dialog), 513);
      EXPECT_EQ(ScaleListItem(dialog, 0).rfind("1)  1.0000e-01", 0), 0u) << ScaleListItem(dialog, 0);
      EXPECT_EQ(ScaleListItem(dialog, 512).rfind("513)  5.1200e+01", 0), 0u) << ScaleListItem(dialog, 512);
      // Four bands: five edges, 12.775 Hz apart.
      TypeAndLeave(dialog, 53, "4");
      ASSERT_EQ(ScaleListCount(dialog), 5);
      EXPECT_EQ(ScaleListItem(dialog, 1).rfind("2)  1.2875e+01", 0), 0u) << ScaleListItem(dialog, 1);
      // A lower bound that is no value: the list empties and Yes keeps the page.
      TypeAndLeave(dialog, 50, "abc");
      EXPECT_EQ(ScaleListCount(dialog), 0);
      velto::test::PressControl(dialog, IDOK);
      stayedOpen = IsWindow(dialog) && IsWindowVisible(dialog);
      TypeAndLeave(dialog, 50, "0.1 [Hz]");
      EXPECT_EQ(ScaleListCount(dialog), 5);
      velto::test::PressControl(dialog, IDOK);
    } else {
      velto::test::PressControl(dialog, 402);  // lines
      velto::test::PressControl(dialog, 322);
      EXPECT_TRUE(ScaleChecked(dialog, 319));
      EXPECT_FALSE(ScaleChecked(dialog, 322));
      velto::test::PressControl(dialog, 321);
      EXPECT_TRUE(ScaleChecked(dialog, 321));
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 331)));
      velto::test::PressControl(dialog, IDOK);
    }
  });
  velto::test::ChooseInChild(source, velto::monitors::kSpectralAnalysisCommand);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"FOURIER_S", "SPECTR_TYPE2", "SPECTR_TYPE1"}));
  EXPECT_TRUE(stayedOpen);
  for (const auto& b : boxes.boxes) ADD_FAILURE() << b.text.ToUtf8();
  SettleScaleWindows();
  HWND window = reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDIGETACTIVE, 0, 0));
  monitor* m = monitor::Of(window);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(window, source);
  velto::plots::TableDiagram& d = *m->GetDiagram();
  // Lines at the centres of the four bands; both sines fall into the first, whose RMS is
  // sqrt(A1²/2 + A2²/2); the mean lies below the scale.
  ASSERT_EQ(d.GetRowCount(), 3 * 4);
  const double rms = std::sqrt((kScaleA1 * kScaleA1 + kScaleA2 * kScaleA2) / 2);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(*d(0, 3 * k + 1), 0.1 + (k + 0.5) * 12.775, 1e-9) << k;
    EXPECT_NEAR(*d(1, 3 * k + 1), k == 0 ? rms : 0.0, 1e-9) << k;
  }
}

TEST_F(ScaleEditors, AnEditSavesAsTheTextFormAndCancelLeavesTheProjectAsItWas) {
  const std::string head = "scalar top=90 [Hz];\n";
  manager* edited = OpenText("edited.vlr", head + "spectralScale lin=linear( bounds:, 1 [Hz], upperBound = top, bandsN = 9 );\n");
  ASSERT_NE(edited->GetProject(), nullptr);
  auto* scale = dynamic_cast<OmegaSpectrumT1*>(edited->GetRoot()->FindChild(kvstring("lin")));
  ASSERT_NE(scale, nullptr);
  const std::string before = Rendered(edited);
  velto::test::BoxRecorder boxes(IDOK);

  // Cancel after changing values and the layout: the project saves as before.
  EXPECT_FALSE(EditInEditor(scale, [](HWND d) {
    EXPECT_EQ(ScaleField(d, 200), "lin");
    EXPECT_EQ(ScaleField(d, 51), "top");
    EXPECT_EQ(ScaleListCount(d), 10);
    velto::test::PressControl(d, 44);
    TypeAndLeave(d, 54, "5 [Hz]");
    EXPECT_EQ(ScaleListCount(d), 19);
    TypeAndLeave(d, 53, "7");
    velto::test::PressControl(d, 301);
  }));
  EXPECT_EQ(Rendered(edited), before);

  // A text that is no value keeps the editor open; the accepted edit saves as the text form says.
  bool stayed = false;
  EXPECT_TRUE(EditInEditor(scale, [&](HWND d) {
    velto::test::PressControl(d, 30);
    TypeAndLeave(d, 53, "4 [m");
    velto::test::PressControl(d, 300);
    stayed = IsWindow(d) != FALSE;
    TypeAndLeave(d, 50, "20 [Hz]");
    TypeAndLeave(d, 53, "4");
    EXPECT_EQ(ScaleListCount(d), 4);  // centres 20 .. 90 Hz
    EXPECT_EQ(ScaleListItem(d, 3).rfind("4)  9.0000e+01", 0), 0u) << ScaleListItem(d, 3);
    velto::test::PressControl(d, 300);
  }));
  EXPECT_TRUE(stayed);
  manager* typed = OpenText("typed.vlr", head + "spectralScale lin=linear( simpleMean:, 20 [Hz], upperBound = top, bandsN = 4 );\n");
  EXPECT_EQ(Rendered(edited), Rendered(typed));
  std::vector<double> edges;
  ASSERT_TRUE(scale->GetBandEdges(edges));
  EXPECT_EQ(edges.size(), 5u);
}

TEST_F(ScaleEditors, EditsAnnounceTheKindTheChangeAndTheCurrentObject) {
  // The default layout of a new logarithmic scale as the text form gives it.
  manager* typed = OpenText("typed.vlr",
                            "spectralScale ref=logarithmic( bounds:, 1 [Hz], upperBound_rel = 100, octaveParameter = 3 );\n");
  auto* ref = dynamic_cast<OmegaSpectrum*>(typed->GetRoot()->FindChild(kvstring("ref")));
  ASSERT_NE(ref, nullptr);
  std::vector<double> expected;
  ASSERT_TRUE(ref->GetBandEdges(expected));
  manager* m = OpenText("heard.vlr", "spectralScale lin=linear( bounds:, 1 [Hz], upperBound = 90 [Hz], bandsN = 9 );\n");
  auto* scale = dynamic_cast<OmegaSpectrumT1*>(m->GetRoot()->FindChild(kvstring("lin")));
  ASSERT_NE(scale, nullptr);
  WNDCLASS wc{};
  wc.lpfnWndProc = HearingProc;
  wc.lpszClassName = "ScaleHearing";
  RegisterClass(&wc);
  HWND ear = CreateWindowEx(0, "ScaleHearing", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND editor = CreateWindowEx(0, "ScaleHearing", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  kvShell->AddOwnWindow(ear);
  const auto accept = [](HWND d) {
    TypeAndLeave(d, 53, "4");
    velto::test::PressControl(d, 300);
  };
  const LPARAM self = reinterpret_cast<LPARAM>(static_cast<OmegaSpectrum*>(scale));

  // Accepted with no object editor open: kind 0, then the change and the current object.
  g_heard.clear();
  EXPECT_TRUE(EditInEditor(scale, accept));
  EXPECT_EQ(g_heard, (std::vector<Heard>{{6039, 0, -1}, {6036, 0, self}, {6038, 0, self}}));

  // With the object editor open: the scale kind's code, no current object; the editor is usable again.
  velto::SetObjectEditorWindowProbe([editor] { return editor; });
  g_heard.clear();
  bool disabled = false;
  EXPECT_TRUE(EditInEditor(scale, [&](HWND d) {
    disabled = !IsWindowEnabled(editor);
    TypeAndLeave(d, 53, "5");
    velto::test::PressControl(d, 300);
  }));
  velto::SetObjectEditorWindowProbe({});
  EXPECT_TRUE(disabled);
  EXPECT_TRUE(IsWindowEnabled(editor));
  EXPECT_EQ(g_heard, (std::vector<Heard>{{6039, 133, -1}, {6036, 0, self}}));

  // A new logarithmic scale cancelled: false, only the kind announced, and the scale is in the project
  // with the default layout, that of the text form's third octaves from 1 Hz up to a hundred times that.
  auto* fresh = new OmegaSpectrumT2();
  g_heard.clear();
  EXPECT_FALSE(EditInEditor(fresh, [](HWND d) { velto::test::PressControl(d, 301); }));
  EXPECT_EQ(g_heard, (std::vector<Heard>{{6039, 0, -1}}));
  EXPECT_TRUE(fresh->IsInProject());
  std::vector<double> edges;
  ASSERT_TRUE(fresh->GetBandEdges(edges));
  EXPECT_EQ(edges, expected);
  DestroyWindow(ear);
  DestroyWindow(editor);
}

}  // namespace
