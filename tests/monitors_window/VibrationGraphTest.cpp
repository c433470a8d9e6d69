// The vibration graph of a vibration-exposure sensor in the running program on a display: the object
// command of an axis opens the dialog filled from the sensor's record; confirming it opens a window with
// the third-octave RMS spectrum of the chosen stretch — a sine of amplitude A gives A/√2 in its band and
// nothing elsewhere — and the limit curves of the published exposure table, drawn on logarithmic axes
// at the pixels the plot layout gives; refusals keep the dialog or open no window; Cancel changes nothing.
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "elements/sensors/VibrationSensor.h"
#include "expressions/Table.h"
#include "files/JournalSerialize.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorRequest.h"
#include "monitors/VibrationGraph.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"
#include "plots/TableDiagram.h"
#include "shell/OutputWindow.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ObjectMenuClicks.h"
#include "tests/support/TestSupport.h"
#include "ui/ObjectCommands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using velto::monitors::monitor;

// Combo box messages.
constexpr UINT kComboCount = 0x0146, kComboSelection = 0x0147, kComboSelect = 0x014E;
constexpr double kAmplitude = 3.0, kSine = 4.0;  // m/s², Hz: the band of 4 Hz (3.56 .. 4.49 Hz)

// Two vibration sensors of both kinds on one block of the ground body.
const char* const kVibrationProject = R"(body base=body(  );
body b1=body(  );
point o1=point( 0 [m], 0 [m], 0 [m] );
point c1=point( 0 [m], 0 [m], 0 [m] );
vector ez=vector( 0, 0, 1 );
solid s1=sphere( c1, 0.05 [m], mass = 1 [kg] );
node n1=node( c1, 0 [rad], 0 [rad], 0 [rad] );
body b1 < ( c1, s1, n1 );
body base < ( o1, ez );
set ground = base;
joint j1=translational( base, b1, c1, ez );
sensor_array Sensor1=vibration( b1, n1 );
sensor_array Car=vibration2( b1, n1 );
)";

void SettleVibration() { velto::test::Settle(std::chrono::seconds(3)); }

// a = A·sin(2π·f·t) sampled every `step` from `from` to `to` seconds.
std::unique_ptr<Table> SineRecord(double from, double to, double step, double amplitude = kAmplitude) {
  auto t = std::make_unique<Table>(2, 0, false);
  for (int i = 0; from + i * step <= to + 1e-9; ++i) {
    const double x = from + i * step;
    const double row[2] = {x, amplitude * std::sin(2 * M_PI * kSine * x)};
    t->AddRow(row);
  }
  return t;
}

std::string ItemText(HWND dialog, int id) {
  char buffer[256] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return kvstring(buffer).ToUtf8();
}

HWND ActiveVibrationChild() {
  return reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDIGETACTIVE, 0, 0));
}

class VibrationGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
    boxes = std::make_unique<velto::test::BoxRecorder>(IDOK);
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    ShowWindow(kvShell->GetFrame(), SW_SHOWNORMAL);
    velto::test::PumpMessages();
    velto::test::WriteFile(dir / "vibration.vlr", kVibrationProject);
    m = CreateProjectManager();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Open(kvstring((dir / "vibration.vlr").string()), true, false));
    sensor = dynamic_cast<mvkVibrationActionSen*>(m->GetRoot()->FindChild(kvstring("Sensor1")));
    car = dynamic_cast<mvkVibrationActionSen*>(m->GetRoot()->FindChild(kvstring("Car")));
    ASSERT_NE(sensor, nullptr);
    ASSERT_NE(car, nullptr);
    velto::monitors::GraphCurveForm() = 400;
    velto::monitors::GraphDurationIndex() = 6;
    if (InfoDesk* desk = GetInfoDesk()) desk->SetTop(0);
  }
  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    program.reset();
    boxes.reset();
  }
  // The object command of an axis (10039 x, 10040 y, 10041 z) with `act` on the dialog it opens; the
  // dialog's template name, empty when none opened. The samples are given to the sensors outside
  // calculation mode, where the object menu does not offer these items: the command is run as the menu's
  // item runs it (the menu's way is the journal's case below).
  std::string Command(mvkPassport* object, int command, const std::function<void(HWND)>& act) {
    std::string opened;
    platform::SetModalDialogHook([&](HWND dialog, const char* name) {
      opened = name;
      act(dialog);
      if (IsWindow(dialog) && IsWindowVisible(dialog)) velto::test::PressControl(dialog, IDCANCEL);
    });
    EXPECT_TRUE(velto::ui::RunObjectCommand(command, object));
    platform::SetModalDialogHook(nullptr);
    SettleVibration();
    return opened;
  }
  // Whether desk message (1300, number) was reported (written to the output window, or still pending
  // without one).
  static bool Reported(int number) {
    const std::string text = MessageText(1300, number);
    if (OutputWindow* o = GetOutputWindow(); o && o->GetListBox())
      for (int i = 0; i < SendMessage(o->GetListBox(), LB_GETCOUNT, 0, 0); ++i) {
        char line[2048] = {};
        SendMessage(o->GetListBox(), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
        if (kvstring(line).ToUtf8().find(text) != std::string::npos) return true;
      }
    InfoDesk* desk = GetInfoDesk();
    for (int i = 0; desk && i < desk->GetCount(); ++i)
      if (desk->GetPending(i).group == 1300 && desk->GetPending(i).number == number) return true;
    return false;
  }
  // A desk message's text after its prefix, as boxes and the output window show it.
  static std::string MessageText(int group, int number) {
    kvstring text;
    InfoDesk::Compose(text, group, number);
    return (text.Find(':') ? text.RightPart(':') : text).ToUtf8();
  }

  std::unique_ptr<velto::test::BoxRecorder> boxes;
  std::unique_ptr<velto::test::RunningProgram> program;
  velto::test::TempDir dir;
  manager* m = nullptr;
  mvkVibrationActionSen* sensor = nullptr;
  mvkVibrationActionSen* car = nullptr;
};

TEST(VibrationWindowRows, NearestFirstRowAndTheRowAtOrAfterTheEnd) {
  Table t(2, 0, false);
  for (int i = 0; i <= 30; ++i) {
    const double row[2] = {0.3 * i, 0.0};
    t.AddRow(row);
  }
  struct Case {
    double t0, t1;
    bool found;
    int first, last;
  } cases[] = {
      {2.0, 5.0, true, 7, 17},     // 2.1 s is nearer to 2.0 than 1.8 s; 5.1 s is the first at or after 5.0
      {-1.0, 20.0, true, 0, 30},   // a window over the whole record
      {0.0, 9.0, true, 0, 30},     // exactly the record's ends
      {9.5, 12.0, false, 0, 0},    // starts after the record
      {5.0, 2.0, true, 17, 7},     // end before start: no rows
  };
  for (const Case& c : cases) {
    int first = -1, last = -1;
    EXPECT_EQ(velto::monitors::VibrationWindowRows(t, c.t0, c.t1, &first, &last), c.found) << c.t0;
    if (!c.found) continue;
    EXPECT_EQ(first, c.first) << c.t0 << " " << c.t1;
    EXPECT_EQ(last, c.last) << c.t0 << " " << c.t1;
  }
  // A start halfway between two samples (exact binary times 0.25 apart) takes the earlier one.
  Table q(2, 0, false);
  for (int i = 0; i <= 8; ++i) {
    const double row[2] = {0.25 * i, 0.0};
    q.AddRow(row);
  }
  int first = -1, last = -1;
  ASSERT_TRUE(velto::monitors::VibrationWindowRows(q, 0.625, 1.5, &first, &last));
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 6);
}

TEST_F(VibrationGraph, TheBandOfTheSineHoldsItsRmsAndTheLimitsAreThePublishedOnes) {
  sensor->SetSamples(2, SineRecord(0.0, 10.0, 0.001));
  const int before = monitor::LiveCount();
  const std::string opened = Command(sensor, 10041, [&](HWND dialog) {
    // As it opens: the whole record, every criterion, the remembered duration and curve form.
    EXPECT_NE(ItemText(dialog, 100).find("0.0000000e+00"), std::string::npos) << ItemText(dialog, 100);
    EXPECT_NE(ItemText(dialog, 101).find("1.0000000e+01"), std::string::npos) << ItemText(dialog, 101);
    for (int id : {200, 201, 202, 400}) EXPECT_EQ(IsDlgButtonChecked(dialog, id), BST_CHECKED) << id;
    EXPECT_EQ(SendDlgItemMessage(dialog, 210, kComboCount, 0, 0), 9);
    EXPECT_EQ(SendDlgItemMessage(dialog, 210, kComboSelection, 0, 0), 6);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 210)));
    velto::test::TypeIntoField(GetDlgItem(dialog, 100), "2");
    velto::test::TypeIntoField(GetDlgItem(dialog, 101), "6000 [ms]");
    velto::test::PressControl(dialog, IDOK);
  });
  EXPECT_EQ(opened, "ORDER_FOR_VIBR1");
  EXPECT_EQ(sensor->dialogAxis, 2);
  ASSERT_EQ(monitor::LiveCount(), before + 1);
  HWND window = ActiveVibrationChild();
  monitor* w = monitor::Of(window);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetTitle().ToUtf8(), "Вибронагруженность: воздействие на человека");
  velto::plots::TableDiagram& d = *w->GetDiagram();
  ASSERT_EQ(d.GetNColumns(), 5);
  EXPECT_EQ(d.GetName(1).ToUtf8(), "Граница комфорта (8 ч)");
  EXPECT_EQ(d.GetName(2).ToUtf8(), "Граница утомляемости (8 ч)");
  EXPECT_EQ(d.GetName(3).ToUtf8(), "Граница безопасности (8 ч)");
  EXPECT_EQ(d.GetName(4).ToUtf8(), "Sensor1.Az_rms");

  // Bands of third-octaves centred at 2^((b−1)/3) Hz: the band of 4 Hz holds A/√2 (16 whole periods in
  // the window 2 .. 6 s), the others next to nothing. The limits of the vertical axis at 4 Hz (8 h):
  // tiredness 0.315 m/s², comfort 0.315/3.15 = 0.1, safety twice tiredness.
  int bandRows = 0;
  for (int r = 0; r < d.GetRowCount(); ++r) {
    const double f = d.GetCElement(0, r), v = d.GetCElement(4, r);
    if (f > 3.6 && f < 4.45) {
      if (v > 0) {
        ++bandRows;
        EXPECT_NEAR(v, kAmplitude / std::sqrt(2.0), 0.005 * kAmplitude) << f;
      }
    } else if (f < 3.5 || f > 4.6) {
      EXPECT_LT(v, 0.02 * kAmplitude) << f;
    }
    if (std::fabs(f - 4.0) < 1e-12) {
      EXPECT_NEAR(d.GetCElement(1, r), 0.1, 1e-12);
      EXPECT_NEAR(d.GetCElement(2, r), 0.315, 1e-12);
      EXPECT_NEAR(d.GetCElement(3, r), 0.63, 1e-12);
    }
  }
  EXPECT_GE(bandRows, 2);

  // Logarithmic axes from 0.01, one third-octave per division.
  const auto* ax = d.XAxis();
  EXPECT_EQ(ax->logScale, 1);
  EXPECT_NEAR(ax->logDesc.base, 0.01, 1e-15);
  EXPECT_NEAR(ax->logDesc.ratio, std::cbrt(2.0), 1e-12);
  EXPECT_EQ(d.settings().xDivisions, 20);
  EXPECT_EQ(d.settings().yDivisions, 20);

  // The picture: the band's top at 4 Hz in the spectrum's colour, the comfort limit's point at 4 Hz in
  // the first curve's colour, at the pixels of the plot layout on logarithmic axes.
  MoveWindow(window, 0, 0, 700, 520, TRUE);
  SettleVibration();
  const auto pixels = velto::test::ShownPixels(w->GetPane());
  RECT client{};
  GetClientRect(w->GetPane(), &client);
  const int W = client.right, H = client.bottom;
  ASSERT_EQ(static_cast<int>(pixels.size()), H);
  // The plot area: isotropic, W pixels per unit, y up; each of the 4 curves has an axis of its own at the
  // left unless their axes would take more than half the width, when one common axis serves them all.
  const double lh = static_cast<double>(H) / W, u = lh < 1 ? lh : 1;
  const double axisWidth = 0.01 + 0.05 + 0.01 + 5 * 0.019;
  const bool separate = (axisWidth * 4 + 0.01) * u <= 0.5;
  ASSERT_EQ(d.SeparateYAxes(), separate);
  const double left = separate ? (axisWidth * 4 + 0.01) * u : (axisWidth + 0.01) * u;
  const double bottom = 0.16 * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
  const auto axisOf = [&](int k) { return separate ? d.YAxis(k) : d.CommonYAxis(); };
  const auto px = [&](double f) {
    return static_cast<int>(std::floor(
        (left + std::log(f / ax->low) / std::log(static_cast<double>(ax->high) / ax->low) * (right - left)) * W + 0.5));
  };
  const auto py = [&](int k, double v) {
    const auto* ay = axisOf(k);
    return static_cast<int>(std::floor(
        H - (bottom + std::log(v / ay->low) / std::log(static_cast<double>(ay->high) / ay->low) * (top - bottom)) * W +
        0.5));
  };
  for (int k = 0; k < 4; ++k) {
    ASSERT_NE(axisOf(k), nullptr);
    ASSERT_EQ(axisOf(k)->logScale, 1) << k;
  }
  const auto colour = [](int k) {
    const COLORREF pen = velto::monitors::CurveColors()[static_cast<std::size_t>(k)];
    return (GetRValue(pen) << 16) | (GetGValue(pen) << 8) | GetBValue(pen);
  };
  const auto near = [&](int cx, int cy, unsigned c) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = cx + dx, y = cy + dy;
        if (y >= 0 && y < H && x >= 0 && x < W && (pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] & 0xFFFFFF) == c)
          return true;
      }
    return false;
  };
  ASSERT_LT(ax->low, 3.0);
  ASSERT_GT(ax->high, 5.0);
  // The band of 4 Hz: its edges 2^(5.5/3) and 2^(6.5/3) Hz rise as vertical lines (nothing between them
  // below its top), and its top, where the two decades of the axis reach it.
  const double top4 = kAmplitude / std::sqrt(2.0), low = std::pow(2.0, 5.5 / 3), high = std::pow(2.0, 6.5 / 3);
  EXPECT_TRUE(near(px(low), py(3, 0.3), colour(3))) << px(low) << "," << py(3, 0.3);
  EXPECT_TRUE(near(px(high), py(3, 0.3), colour(3))) << px(high) << "," << py(3, 0.3);
  EXPECT_FALSE(near(px(4.0), py(3, 0.3), colour(3)));
  if (top4 < axisOf(3)->high) {
    EXPECT_TRUE(near(px(4.0), py(3, top4), colour(3))) << px(4.0) << "," << py(3, top4);
  }
  EXPECT_TRUE(near(px(4.0), py(0, 0.1), colour(0))) << px(4.0) << "," << py(0, 0.1);
  EXPECT_TRUE(near(px(4.0), py(2, 0.63), colour(2))) << px(4.0) << "," << py(2, 0.63);
  if (top4 < axisOf(3)->high) {
    EXPECT_FALSE(near(px(4.0), py(3, top4) - 6, colour(3))) << "nothing above the band";
  }
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(window, std::string(shots) + "/vibration-graph.png");
}

TEST_F(VibrationGraph, ChoicesComeBackAndNoCriterionDrawsTheSpectrumAlone) {
  sensor->SetSamples(0, SineRecord(0.0, 8.0, 0.001));
  Command(sensor, 10039, [&](HWND dialog) {
    for (int id : {200, 201, 202}) {
      velto::test::PressControl(dialog, id);
      EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, 210)) != 0, id != 202) << id;
    }
    SendDlgItemMessage(dialog, 210, kComboSelect, 2, 0);
    velto::test::PressControl(dialog, 401);
    velto::test::PressControl(dialog, IDOK);
  });
  EXPECT_EQ(sensor->dialogAxis, 0);
  monitor* w = monitor::Of(ActiveVibrationChild());
  ASSERT_NE(w, nullptr);
  velto::plots::TableDiagram& d = *w->GetDiagram();
  // The envelope: one point per third-octave band b = 0 .. 20, at its nominal centre 2^((b−1)/3) Hz.
  ASSERT_EQ(d.GetNColumns(), 2);
  EXPECT_EQ(d.GetName(1).ToUtf8(), "Sensor1.Ax_rms");
  ASSERT_EQ(d.GetRowCount(), 21);
  for (int b = 0; b < 21; ++b)
    EXPECT_NEAR(d.GetCElement(0, b), std::pow(2.0, (b - 1) / 3.0), 1e-9) << b;
  EXPECT_NEAR(d.GetCElement(1, 7), kAmplitude / std::sqrt(2.0), 0.005 * kAmplitude);

  // The curve form and duration come back; the criteria are ticked again.
  Command(sensor, 10039, [&](HWND dialog) {
    EXPECT_EQ(IsDlgButtonChecked(dialog, 401), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessage(dialog, 210, kComboSelection, 0, 0), 2);
    for (int id : {200, 201, 202}) EXPECT_EQ(IsDlgButtonChecked(dialog, id), BST_CHECKED) << id;
  });
  EXPECT_EQ(velto::monitors::GraphCurveForm(), 401);
  EXPECT_EQ(velto::monitors::GraphDurationIndex(), 2);
}

TEST_F(VibrationGraph, TheCarBodyKindHasNoCriteriaAndFifteenBands) {
  car->SetSamples(1, SineRecord(0.0, 8.0, 0.001));
  velto::monitors::GraphCurveForm() = 401;
  const std::string opened = Command(car, 10040, [&](HWND dialog) {
    for (int id : {200, 201, 202, 210}) {
      HWND c = GetDlgItem(dialog, id);
      EXPECT_TRUE(c == nullptr || !IsWindowEnabled(c)) << id;
    }
    velto::test::PressControl(dialog, IDOK);
  });
  EXPECT_EQ(opened, "ORDER_FOR_VIBR2");
  monitor* w = monitor::Of(ActiveVibrationChild());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetTitle().ToUtf8(), "Вибронагруженность: кузов автомобиля");
  velto::plots::TableDiagram& d = *w->GetDiagram();
  ASSERT_EQ(d.GetNColumns(), 2);
  EXPECT_EQ(d.GetName(1).ToUtf8(), "Car.Ay_rms");
  // 15 bands up to the band of 2^(13/3) ≈ 20.2 Hz (upper edge 2^(13.5/3) ≈ 22.6 Hz).
  ASSERT_EQ(d.GetRowCount(), 15);
  EXPECT_NEAR(d.GetCElement(0, 14), std::pow(2.0, 13.0 / 3.0), 1e-9);
  EXPECT_NEAR(d.GetCElement(1, 7), kAmplitude / std::sqrt(2.0), 0.005 * kAmplitude);
  EXPECT_EQ(d.settings().xDivisions, 15);
  EXPECT_EQ(d.settings().yDivisions, 20);
  EXPECT_EQ(velto::monitors::GraphDurationIndex(), 6);
}

TEST_F(VibrationGraph, RefusalsKeepTheDialogOrOpenNoWindow) {
  sensor->SetSamples(2, SineRecord(0.0, 10.0, 0.001));
  const int before = monitor::LiveCount();
  boxes->boxes.clear();
  // A time that does not read: the message over the dialog, which stays open.
  bool stayed = false;
  Command(sensor, 10041, [&](HWND dialog) {
    velto::test::TypeIntoField(GetDlgItem(dialog, 100), "два");
    velto::test::PressControl(dialog, IDOK);
    stayed = IsWindow(dialog) && IsWindowVisible(dialog);
    velto::test::TypeIntoField(GetDlgItem(dialog, 100), "2 [m]");
    velto::test::PressControl(dialog, IDOK);
    stayed = stayed && IsWindow(dialog) && IsWindowVisible(dialog);
  });
  EXPECT_TRUE(stayed);
  ASSERT_EQ(boxes->boxes.size(), 2u);
  EXPECT_EQ(boxes->boxes[0].text.ToUtf8(), MessageText(5300, 54));
  EXPECT_EQ(boxes->boxes[1].text.ToUtf8(), MessageText(5300, 53));
  // A window that starts after the record, and one that ends before it starts: no window.
  struct Case {
    const char *from, *to;
    int message;
  } cases[] = {{"20", "30", 43}, {"6", "2", 31}};
  for (const Case& c : cases) {
    Command(sensor, 10041, [&](HWND dialog) {
      velto::test::TypeIntoField(GetDlgItem(dialog, 100), c.from);
      velto::test::TypeIntoField(GetDlgItem(dialog, 101), c.to);
      velto::test::PressControl(dialog, IDOK);
    });
    EXPECT_TRUE(Reported(c.message)) << c.message;
    EXPECT_EQ(monitor::LiveCount(), before) << c.message;
  }
  // Without samples of the axis the command opens nothing.
  EXPECT_EQ(Command(sensor, 10039, [](HWND) {}), "");
}

TEST_F(VibrationGraph, CancelLeavesTheProjectAsItWas) {
  sensor->SetSamples(2, SineRecord(0.0, 10.0, 0.001));
  ASSERT_TRUE(m->Packing(kvstring((dir / "before.vlr").string())));
  const bool modified = m->IsModified();
  const int before = monitor::LiveCount();
  Command(sensor, 10041, [&](HWND dialog) {
    velto::test::TypeIntoField(GetDlgItem(dialog, 100), "3");
    velto::test::PressControl(dialog, 402);
    velto::test::PressControl(dialog, IDCANCEL);
  });
  EXPECT_EQ(monitor::LiveCount(), before);
  EXPECT_EQ(m->IsModified(), modified);
  EXPECT_EQ(velto::monitors::GraphCurveForm(), 400);
  ASSERT_TRUE(m->Packing(kvstring((dir / "after.vlr").string())));
  EXPECT_EQ(velto::test::ReadFile(dir / "after.vlr"), velto::test::ReadFile(dir / "before.vlr"));
  EXPECT_NE(sensor->GetSamples(2), nullptr);
}

// The blocks of the sensors' run project driven at 4 Hz with 10 mm amplitude, run for 10 s: in journal
// view a sensor without a record of its own has it read from the journalled "Az" while the dialog is open.
TEST(VibrationGraphJournal, TheRecordIsReadFromTheJournalWhileTheDialogIsOpen) {
  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  velto::test::WriteFile(dir / "run.vlr",
                         velto::test::ReadFile(velto::test::SourceDir() / "tests" / "data" / "spectra" / "vibration_run.vlr"));
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring((dir / "run.vlr").string()), true, false));
  const auto frameCommand = [](int id) {
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(static_cast<UINT>(id)), velto::test::MenuChoice::kChosen);
    velto::test::PumpMessages();
  };
  frameCommand(1201);  // calculation mode
  ASSERT_TRUE(m->GetProject()->IsFixed());
  frameCommand(1204);  // the run
  auto* seat = dynamic_cast<mvkVibrationActionSen*>(m->GetRoot()->FindChild(kvstring("seat")));
  ASSERT_NE(seat, nullptr);
  ASSERT_NE(seat->GetSamples(2), nullptr);
  frameCommand(1213);  // the journal
  ASSERT_TRUE(m->IsJournalView());
  seat->SetSamples(2, nullptr);
  const int before = monitor::LiveCount();
  std::string opened;
  int rows = 0;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    opened = name;
    rows = seat->GetSamples(2) ? seat->GetSamples(2)->GetRowCount() : 0;
    // The default window starts where the journalled values stop being zero: the record's start at 0.5 s.
    const double from = std::atof(ItemText(dialog, 100).c_str());
    EXPECT_GE(from, 0.5);
    EXPECT_LT(from, 0.52);
    velto::test::PressControl(dialog, IDCANCEL);
  });
  EXPECT_TRUE(velto::test::ChooseInObjectMenu(seat, velto::ui::kVibrationGraphZ)) << "the seat's menu item of axis z";
  platform::SetModalDialogHook(nullptr);
  SettleVibration();
  EXPECT_EQ(opened, "ORDER_FOR_VIBR1");
  // One row per journal frame, deleted again when the dialog closed.
  EXPECT_EQ(rows, m->GetJournal()->GetFrameCount());
  EXPECT_GT(rows, 2);
  EXPECT_EQ(seat->GetSamples(2), nullptr);
  EXPECT_EQ(monitor::LiveCount(), before);
  m->LeaveJournalView();
  if (m->GetProject()->IsFixed()) m->EndResearch(false);
  m->Close(false);
  DestroyProjectManager(m);
}

}  // namespace
