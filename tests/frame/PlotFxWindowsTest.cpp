// The parametric analysis's windows in the running program: the editor shows the analysis as it stands
// and refuses what cannot be varied, run or applied (each refusal keeping it open); Cancel leaves the saved
// project byte for byte as it was, and an accepted edit saves exactly as the same edit made in the text
// form. The run window from the calculation menu computes the sweep of a spring's stiffness; its plot of
// final results shows the period of the spring and mass, 2π·√(m/k), at every point, at the pixels the
// diagram's layout gives, and closes with the run window; its trajectory plot shows each point's free
// oscillation, under the progress window (which can stop it) when there are more than ten.
#include "Interface/PlotFxDialogs.h"
#include "model/Variables.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorRequest.h"
#include "platform/WinControls.h"
#include "plots/TableDiagram.h"
#include "studies/PlotFx.h"
#include "tests/frame/StudyWindowsFixture.h"
#include "tests/support/DialogClicks.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using velto::iface::PlotFxDialog;
using velto::iface::PlotFxRunWindow;

// A block of 2 kg on a slide held by a spring of stiffness k from 0.4 m, released at rest 0.1 m out; the
// run stops at the first maximum of the stretch, one period 2π·√(m/k) after the start. The sweep runs k
// from 200 N/m over four values to 800 N/m.
const char* kPfxSweepProject =
    "scalar mass=2 [kg];\n"
    "scalar stiffness=200 [N/m];\n"
    "scalar extra=3;\n"
    "scalar k2=2*stiffness;\n"
    "vector ex=vector( 1, 0, 0 );\n"
    "body base=body(  );\n"
    "body block=body(  );\n"
    "point anchor=point( 0 [m], 0 [m], 0 [m] );\n"
    "point centre=point( 0.5 [m], 0 [m], 0 [m] );\n"
    "solid ball=sphere( centre, 0.05 [m], mass = mass );\n"
    "body block < ( centre, ball );\n"
    "set ground = base;\n"
    "joint slide=translational( base, block, centre, ex );\n"
    "force spring1=spring( base, anchor, block, centre, stiffness, s0 = 0.4 [m] );\n"
    "sensor x=displacement( anchor, centre, ex );\n"
    "reform halt=stop(  );\n"
    "event back=extremum( list( halt ), x, maximum: );\n"
    "command swing=autoRKF5( 4 [s], 0.001 [s], 1e-9 [s], 0.02 [s], 1e-10, 1e-10 );\n"
    "command sweep=plotFx( list( stiffness ), list( 600 [N/m] ), list( 4 ), list( time, x ), swing );\n"
    "command after=autoRKF5( 4 [s], 0.001 [s], 1e-9 [s], 0.02 [s], 1e-10, 1e-10 );\n"
    "set dynamics = swing;\n";

constexpr double kPfxPi = 3.14159265358979323846;

std::string PfxReplaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

void PfxSettle() { velto::test::Settle(std::chrono::seconds(3)); }

class PlotFxWindows : public velto::test::StudyWindowsFixture {
 protected:
  PlotFx* Sweep() {
    manager* m = GetCurrentManager();
    return m ? dynamic_cast<PlotFx*>(m->GetRoot()->FindChild(kvstring("sweep"))) : nullptr;
  }
  bool Edit(const std::function<void(PlotFxDialog&)>& act) { return EditWith(Sweep(), act); }
  static bool Mentions(const std::string& text, const char* code) { return text.find(code) != std::string::npos; }
};

// The editor shows the analysis; a scalar given by an expression is refused, a new row gets a span of
// 0.05 of the scalar's value and two values, a command after the analysis is refused; at OK three varied
// rows, a span that is no value and an empty measured list are refused in turn, each keeping the dialog
// open; Cancel then leaves the project unmodified and its saved text byte for byte as it was.
TEST_F(PlotFxWindows, EditorRefusesInTurnAndCancelChangesNothing) {
  ASSERT_NE(Open(kPfxSweepProject), nullptr);
  ASSERT_NE(Sweep(), nullptr);
  const std::string before = SaveAs("before.vlr");
  const bool accepted = Edit([&](PlotFxDialog& d) {
    EXPECT_EQ(d.objectName().toStdString(), "PLOT_FX");
    EXPECT_EQ(d.NameField()->text().toStdString(), "sweep");
    EXPECT_EQ(d.CommandField()->text().toStdString(), "swing");
    ASSERT_EQ(d.VariedList()->topLevelItemCount(), 1);
    QTreeWidgetItem* row = d.VariedList()->topLevelItem(0);
    EXPECT_EQ(row->text(0).toStdString(), "stiffness");
    EXPECT_EQ(row->text(1).toStdString().rfind("2.00000e+02 ", 0), 0u) << row->text(1).toStdString();
    EXPECT_NE(row->text(1).toStdString().find("kg/ s2"), std::string::npos) << row->text(1).toStdString();
    EXPECT_EQ(row->text(2).toStdString(), "600 [N/m]");
    EXPECT_EQ(row->text(3).toStdString(), "4");
    ASSERT_EQ(d.OutputList()->count(), 2);
    EXPECT_EQ(d.OutputList()->item(0)->text().toStdString(), "time");
    EXPECT_EQ(d.OutputList()->item(1)->text().toStdString(), "x");
    EXPECT_TRUE(d.VariedList()->isEnabled());
    EXPECT_FALSE(d.OutputList()->isEnabled());
    ASSERT_TRUE(d.SelectInTree(Object("k2")));
    EXPECT_FALSE(d.AddSelected()) << "a scalar given by an expression";
    ASSERT_TRUE(d.SelectInTree(Object("stiffness")));
    EXPECT_TRUE(d.AddSelected());
    EXPECT_EQ(d.VariedList()->topLevelItemCount(), 1) << "the same scalar twice gives one row";
    ASSERT_TRUE(d.SelectInTree(Object("mass")));
    EXPECT_TRUE(d.AddSelected());
    ASSERT_EQ(d.VariedList()->topLevelItemCount(), 2);
    const std::string span = d.VariedList()->topLevelItem(1)->text(2).toStdString();
    EXPECT_EQ(std::strtod(span.c_str(), nullptr), 0.1) << span;
    EXPECT_NE(span.find("kg"), std::string::npos) << span;
    EXPECT_EQ(d.VariedList()->topLevelItem(1)->text(3).toStdString(), "2");
    ASSERT_TRUE(d.SelectInTree(Object("extra")));
    EXPECT_TRUE(d.AddSelected());
    EXPECT_FALSE(d.PickCommand(Object("after")));
    EXPECT_EQ(d.CommandField()->text().toStdString(), "swing");
    // At OK: three varied rows; then a span that is no value; then no measured variable.
    velto::test::ClickButton(d.OkButton());
    EXPECT_TRUE(d.isVisible());
    delete d.VariedList()->topLevelItem(2);
    d.VariedList()->topLevelItem(1)->setText(2, "abc");
    velto::test::ClickButton(d.OkButton());
    EXPECT_TRUE(d.isVisible());
    d.VariedList()->topLevelItem(1)->setText(2, "-1 [kg]");
    d.SetVariedMode(false);
    EXPECT_TRUE(d.OutputList()->isEnabled());
    EXPECT_FALSE(d.VariedList()->isEnabled());
    d.OutputList()->selectAll();
    d.DeleteSelectedOutputs();
    velto::test::ClickButton(d.OkButton());
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(d.Warnings().size(), 5u);
    EXPECT_TRUE(Mentions(d.Warnings()[0], "E3040")) << d.Warnings()[0];
    EXPECT_TRUE(Mentions(d.Warnings()[1], "E5408")) << d.Warnings()[1];
    EXPECT_TRUE(Mentions(d.Warnings()[2], "E3025")) << d.Warnings()[2];
    EXPECT_TRUE(Mentions(d.Warnings()[3], "E5407")) << d.Warnings()[3];
    EXPECT_TRUE(Mentions(d.Warnings()[4], "E3024")) << d.Warnings()[4];
    d.reject();
  });
  EXPECT_FALSE(accepted);
  EXPECT_EQ(TakeBoxes().size(), 5u) << "each refusal is shown in a box";
  EXPECT_FALSE(GetCurrentManager()->IsModified());
  EXPECT_EQ(SaveAs("after-cancel.vlr"), before);
}

// An edit accepted in the editor saves exactly as the same edit made in the project's text; OK without a
// change leaves the project unmodified.
TEST_F(PlotFxWindows, AnAcceptedEditSavesAsTheSameEditInTheText) {
  ASSERT_NE(Open(kPfxSweepProject), nullptr);
  EXPECT_TRUE(Edit([](PlotFxDialog& d) { velto::test::ClickButton(d.OkButton()); }));
  EXPECT_FALSE(GetCurrentManager()->IsModified()) << "OK without a change changes nothing";
  const bool accepted = Edit([&](PlotFxDialog& d) {
    d.VariedList()->topLevelItem(0)->setText(2, "300 [N/m]");
    d.VariedList()->topLevelItem(0)->setText(3, "3");
    ASSERT_TRUE(d.SelectInTree(Object("mass")));
    ASSERT_TRUE(d.AddSelected());
    d.VariedList()->topLevelItem(1)->setText(2, "-1 [kg]");
    d.SetVariedMode(false);
    d.OutputList()->item(1)->setSelected(true);
    d.DeleteSelectedOutputs();
    d.NameField()->setText("periods");
    velto::test::ClickButton(d.OkButton());
    EXPECT_TRUE(d.Warnings().empty()) << d.Warnings().front();
  });
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(GetCurrentManager()->IsModified());
  const std::string edited = SaveAs("edited.vlr");
  CloseAll();

  const std::string text =
      PfxReplaced(kPfxSweepProject, "command sweep=plotFx( list( stiffness ), list( 600 [N/m] ), list( 4 ), list( time, x ), swing );",
               "command periods=plotFx( list( stiffness, mass ), list( 300 [N/m], -1 [kg] ), list( 3, 2 ), list( time ), swing );");
  ASSERT_NE(Open(text, "same.vlr"), nullptr);
  EXPECT_EQ(SaveAs("same-saved.vlr"), edited);
}

// The run window from the calculation menu: the protocol wanted with its file chooser cancelled starts
// nothing and clears the box; the run computes the four points and writes the protocol; the final-result
// plot of the run time against the stiffness holds the period 2π·√(m/k) of each point and draws it at the
// pixels of the diagram's layout; the plot closes with the run window.
TEST_F(PlotFxWindows, RunWindowPlotsThePeriodAgainstTheStiffness) {
  ASSERT_NE(Open(kPfxSweepProject), nullptr);
  ShowWindow(kvShell->GetFrame(), SW_SHOWNORMAL);
  MoveWindow(kvShell->GetFrame(), 0, 0, 1240, 960, TRUE);
  Command(1201);  // research
  ASSERT_TRUE(GetCurrentManager()->GetProject()->IsFixed());
  const UINT id = MenuCommand("sweep");
  ASSERT_NE(id, 0u);
  const double ks[4] = {200, 400, 600, 800};
  const auto period = [](double k) { return 2 * kPfxPi * std::sqrt(2.0 / k); };
  HWND plot = nullptr;
  bool ran = false;
  onDialog_ = [&](QDialog& dialog) {
    auto* w = dynamic_cast<PlotFxRunWindow*>(&dialog);
    if (!w) return;
    EXPECT_EQ(w->objectName().toStdString(), "Plot_Fx_RUN");
    EXPECT_FALSE(w->FinalButton()->isEnabled());
    w->ProtocolBox()->setChecked(true);
    names_.clear();
    w->Start();
    EXPECT_FALSE(w->ProtocolBox()->isChecked()) << "a cancelled choice clears the box";
    EXPECT_TRUE(w->StartButton()->isEnabled()) << "and starts nothing";
    EXPECT_FALSE(w->FinalButton()->isEnabled());
    names_ = {(dir_.path() / "sweep.apr").string()};
    w->ProtocolBox()->setChecked(true);
    w->Start();
    ran = true;
    EXPECT_TRUE(w->LastResult());
    EXPECT_FALSE(w->StartButton()->isEnabled()) << "start is used once";
    EXPECT_FALSE(w->StopButton()->isEnabled());
    EXPECT_TRUE(w->FinalButton()->isEnabled());
    ASSERT_EQ(w->XChoice()->currentText().toStdString(), "stiffness");
    ASSERT_EQ(w->YChoice()->currentText().toStdString(), "time");
    plot = w->PlotFinalResults();
    ASSERT_NE(plot, nullptr);
    auto* m = velto::monitors::monitor::Of(plot);
    ASSERT_NE(m, nullptr);
    velto::plots::TableDiagram& d = *m->GetDiagram();
    ASSERT_EQ(d.GetNColumns(), 2);
    EXPECT_EQ(d.GetName(0).ToUtf8(), "stiffness");
    EXPECT_EQ(d.GetName(1).ToUtf8(), "time");
    ASSERT_EQ(d.GetRowCount(), 4);
    for (int r = 0; r < 4; ++r) {
      EXPECT_NEAR(*d(0, r), ks[r], 1e-9) << r;
      EXPECT_NEAR(*d(1, r), period(ks[r]), 1e-6) << r;
    }

    // The picture: every point on the curve at the pixels of the plot layout (the run window moved off
    // the plot).
    dialog.move(660, 600);
    MoveWindow(plot, 0, 0, 600, 460, TRUE);
    PfxSettle();
    velto::test::PressKeyIn(plot, Qt::Key_Home);
    PfxSettle();
    const auto pixels = velto::test::ShownPixels(m->GetPane());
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
    const auto px = [&](double v) { return static_cast<int>(std::floor((left + (v - ax->low) / (ax->high - ax->low) * (right - left)) * W + 0.5)); };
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
    for (double k : ks) EXPECT_TRUE(near(px(k), py(period(k)))) << "k = " << k << ": " << px(k) << "," << py(period(k));
    // Not where a block of 1 kg would put the second point (the first stands on the y axis).
    EXPECT_FALSE(near(px(ks[1]), py(2 * kPfxPi * std::sqrt(1.0 / ks[1]))));
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
      velto::test::SaveWindowPicture(plot, std::string(shots) + "/plotfx-final.png");
    dialog.close();
  };
  Command(id);
  onDialog_ = nullptr;
  ASSERT_TRUE(ran);
  EXPECT_FALSE(IsWindow(plot)) << "the plot closes with the run window";
  // The protocol: three title lines, the header, a row per point, no line end after the last.
  const std::string protocol = velto::test::ReadFile(dir_.path() / "sweep.apr");
  int lines = 1;
  for (char c : protocol) lines += c == '\n';
  EXPECT_EQ(lines, 8) << protocol;
  EXPECT_NE(protocol.back(), '\n');
  // The scalar is back on its own value.
  double k = 0.0;
  ASSERT_TRUE(dynamic_cast<mvkBaseVariable*>(Object("stiffness"))->GetCachedValue(&k));
  EXPECT_EQ(k, 200.0);
}

// Stop pressed while the run goes (after two of the four points): the run ends before the next point and
// answers false; the plot of final results holds the two computed points, each at its period.
TEST_F(PlotFxWindows, StopEndsTheRunAndThePlotKeepsTheComputedPoints) {
  ASSERT_NE(Open(kPfxSweepProject), nullptr);
  Command(1201);  // research
  const UINT id = MenuCommand("sweep");
  ASSERT_NE(id, 0u);
  std::vector<int> shown;
  bool ran = false;
  onDialog_ = [&](QDialog& dialog) {
    auto* w = dynamic_cast<PlotFxRunWindow*>(&dialog);
    if (!w) return;
    QObject::connect(w->Progress(), &QProgressBar::valueChanged, [&, w](int v) {
      shown.push_back(v);
      EXPECT_TRUE(w->StopButton()->isEnabled());
      if (v >= 50) velto::test::ClickButton(w->StopButton());
    });
    w->Start();
    ran = true;
    EXPECT_FALSE(w->LastResult());
    EXPECT_TRUE(w->FinalButton()->isEnabled());
    HWND plot = w->PlotFinalResults();
    ASSERT_NE(plot, nullptr);
    velto::plots::TableDiagram& d = *velto::monitors::monitor::Of(plot)->GetDiagram();
    ASSERT_EQ(d.GetRowCount(), 2);
    for (int r = 0; r < 2; ++r) {
      const double k = 200.0 * (r + 1);
      EXPECT_NEAR(*d(0, r), k, 1e-9);
      EXPECT_NEAR(*d(1, r), 2 * kPfxPi * std::sqrt(2.0 / k), 1e-6);
    }
    // The button asks the plotting dialog (final results: text 274) for the variable and the argument,
    // offering the measured variables and the varied scalar: the same plot.
    std::vector<std::string> offered;
    platform::SetModalDialogHook([&](HWND box, const char* name) {
      EXPECT_STREQ(name, "MonitorDialog");
      const auto choose = [&](const char* item) {
        const int n = static_cast<int>(SendDlgItemMessage(box, 103, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
          char text[64] = {};
          SendDlgItemMessage(box, 103, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
          offered.push_back(text);
          if (std::string(text) == item) velto::test::ClickListRow(GetDlgItem(box, 103), static_cast<int>(i));
        }
        velto::test::PressControl(box, 108);
      };
      choose("time");
      velto::test::PressControl(box, 105);
      choose("stiffness");
      velto::test::PressControl(box, IDOK);
    });
    velto::test::ClickButton(w->FinalButton());
    platform::SetModalDialogHook(nullptr);
    EXPECT_EQ(offered, (std::vector<std::string>{"time", "x", "stiffness"}));
    ASSERT_EQ(w->PlotWindows().size(), 2u);
    velto::plots::TableDiagram& chosen = *velto::monitors::monitor::Of(w->PlotWindows().back())->GetDiagram();
    ASSERT_EQ(chosen.GetRowCount(), 2);
    for (int r = 0; r < 2; ++r) {
      EXPECT_EQ(*chosen(0, r), *d(0, r));
      EXPECT_EQ(*chosen(1, r), *d(1, r));
    }
    dialog.close();
  };
  Command(id);
  onDialog_ = nullptr;
  ASSERT_TRUE(ran);
  EXPECT_EQ(shown, (std::vector<int>{25, 50})) << "the share of points done, before each point";

  // The close box during a run: the run ends before its next point, then the window closes by itself.
  bool closed = false;
  onDialog_ = [&](QDialog& dialog) {
    auto* w = dynamic_cast<PlotFxRunWindow*>(&dialog);
    if (!w) return;
    QObject::connect(w->Progress(), &QProgressBar::valueChanged, [w](int v) {
      if (v >= 50) w->close();
    });
    w->Start();
    EXPECT_FALSE(w->LastResult());
    EXPECT_FALSE(w->Running());
    closed = !w->isVisible();
  };
  Command(id);
  onDialog_ = nullptr;
  EXPECT_TRUE(closed);
  EXPECT_TRUE(GetCurrentManager()->GetProject()->IsFixed()) << "the project is in research again";
}

}  // namespace

// After a run, "Параметры траекторий" plots the stretch against the time for every point: the curve of
// stiffness k is the free oscillation 0.4 m + 0.1 m · cos(√(k/m) · t), at the pixels of the plot layout.
// While the run window is open its plot is known as one of its windows and the plotted names find their
// objects; when it closes the plot and the points' trajectory files go with it.
TEST_F(PlotFxWindows, TrajectoryPlotShowsEachPointsOscillation) {
  ASSERT_NE(Open(kPfxSweepProject), nullptr);
  ShowWindow(kvShell->GetFrame(), SW_SHOWNORMAL);
  MoveWindow(kvShell->GetFrame(), 0, 0, 1240, 960, TRUE);
  Command(1201);  // research
  const UINT id = MenuCommand("sweep");
  ASSERT_NE(id, 0u);
  HWND plot = nullptr;
  std::vector<kvstring> files;
  bool ran = false;
  onDialog_ = [&](QDialog& dialog) {
    auto* w = dynamic_cast<PlotFxRunWindow*>(&dialog);
    if (!w) return;
    EXPECT_FALSE(w->TrajectoryButton()->isEnabled());
    files = w->TrajectoryFiles();
    ASSERT_EQ(files.size(), 4u);
    w->Start();
    ran = true;
    EXPECT_TRUE(w->TrajectoryButton()->isEnabled()) << "the last point recorded its course";
    for (const kvstring& f : files) EXPECT_TRUE(std::filesystem::exists(f.ToUtf8())) << f.ToUtf8();
    ASSERT_EQ(w->TrajectoryXChoice()->count(), 3);  // the time, then the two measured variables
    w->TrajectoryXChoice()->setCurrentIndex(0);
    w->YChoice()->setCurrentIndex(1);
    ASSERT_EQ(w->YChoice()->currentText().toStdString(), "x");
    plot = w->PlotTrajectories();
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(velto::iface::IsPlotFxWindow(plot));
    EXPECT_FALSE(velto::iface::IsPlotFxWindow(kvShell->GetFrame()));
    EXPECT_EQ(velto::iface::FindPlotObject(kvstring("stiffness")), Object("stiffness"));
    EXPECT_EQ(velto::iface::FindPlotObject(kvstring("x")), Object("x"));
    EXPECT_EQ(velto::iface::FindPlotObject(kvstring()), Object("time"));
    EXPECT_EQ(velto::iface::FindPlotObject(kvstring("mass")), nullptr) << "neither varied nor measured";
    auto* m = velto::monitors::monitor::Of(plot);
    ASSERT_NE(m, nullptr);
    velto::plots::TableDiagram& d = *m->GetDiagram();
    ASSERT_GE(d.GetNColumns(), 2);
    EXPECT_EQ(d.GetName(1).ToUtf8().rfind("x(stiffness=  2.0000e+02", 0), 0u) << d.GetName(1).ToUtf8();
    ASSERT_GT(d.GetRowCount(), 5);
    const double w0 = std::sqrt(200.0 / 2.0);
    for (int r = 0; r < d.GetRowCount(); ++r)
      EXPECT_NEAR(*d(1, r), 0.4 + 0.1 * std::cos(w0 * *d(0, r)), 1e-6) << r;
    // The other points over the span they all share, between their own steps on straight lines.
    ASSERT_EQ(d.GetNColumns(), 5);
    for (int c = 2; c <= 4; ++c) {
      const double wc = std::sqrt(200.0 * c / 2.0);
      for (int r = 0; r < d.GetRowCount(); ++r)
        EXPECT_NEAR(*d(c, r), 0.4 + 0.1 * std::cos(wc * *d(0, r)), 3e-4) << c << "," << r;
    }
    EXPECT_NEAR(*d(0, d.GetRowCount() - 1), 2 * kPfxPi * std::sqrt(2.0 / 800), 0.02) << "the shortest course";

    dialog.move(660, 600);
    MoveWindow(plot, 0, 0, 600, 460, TRUE);
    PfxSettle();
    velto::test::PressKeyIn(plot, Qt::Key_Home);
    PfxSettle();
    const auto pixels = velto::test::ShownPixels(m->GetPane());
    RECT client{};
    GetClientRect(m->GetPane(), &client);
    const int W = client.right, H = client.bottom;
    ASSERT_EQ(static_cast<int>(pixels.size()), H);
    // The plot area: the y axes of the n data columns side by side (0.165 each, beyond a margin of 0.01)
    // unless they would take more than half the width, then one common axis.
    const double lh = static_cast<double>(H) / W, u = lh < 1 ? lh : 1;
    const int n = d.GetNColumns() - 1;
    const double separate = (0.165 * n + 0.01) * u;
    const double left = separate > 0.5 ? 0.175 * u : separate, bottom = 0.16 * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
    const auto* ax = d.XAxis();
    const auto* ay = d.YAxis(0);
    const auto px = [&](double v) { return static_cast<int>(std::floor((left + (v - ax->low) / (ax->high - ax->low) * (right - left)) * W + 0.5)); };
    const auto py = [&](double v) { return static_cast<int>(std::floor(H - (bottom + (v - ay->low) / (ay->high - ay->low) * (top - bottom)) * W + 0.5)); };
    const COLORREF pen = velto::monitors::CurveColors()[0];
    const unsigned curve = (GetRValue(pen) << 16) | (GetGValue(pen) << 8) | GetBValue(pen);
    const auto near = [&](int cx, int cy) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = cx + dx, y = cy + dy;
          if (y >= 0 && y < H && x >= 0 && x < W && (pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] & 0xFFFFFF) == curve)
            return true;
        }
      return false;
    };
    const double tEnd = *d(0, d.GetRowCount() - 1);
    for (double t : {0.25 * tEnd, 0.5 * tEnd, 0.8 * tEnd, 0.95 * tEnd})  // (at the start all four meet)
      EXPECT_TRUE(near(px(t), py(0.4 + 0.1 * std::cos(w0 * t)))) << "t = " << t;
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
      velto::test::SaveWindowPicture(plot, std::string(shots) + "/plotfx-trajectories.png");
    dialog.close();
  };
  Command(id);
  onDialog_ = nullptr;
  ASSERT_TRUE(ran);
  EXPECT_FALSE(IsWindow(plot));
  EXPECT_FALSE(velto::iface::IsPlotFxWindow(plot));
  EXPECT_EQ(velto::iface::FindPlotObject(kvstring("stiffness")), nullptr) << "no run window";
  for (const kvstring& f : files) EXPECT_FALSE(std::filesystem::exists(f.ToUtf8())) << f.ToUtf8();
}

// Trajectories of 12 points are drawn under the progress window, its bar counting the 12 points;
// "Прервать" pressed after the first curve stops the plot with the curves drawn so far.
TEST_F(PlotFxWindows, ProgressWindowOverMoreThanTenCurvesStopsThePlot) {
  const std::string twelve = PfxReplaced(kPfxSweepProject, "plotFx( list( stiffness ), list( 600 [N/m] ), list( 4 )",
                                         "plotFx( list( stiffness, mass ), list( 600 [N/m], 1 [kg] ), list( 4, 3 )");
  ASSERT_NE(twelve, kPfxSweepProject);
  ASSERT_NE(Open(twelve.c_str()), nullptr);
  Command(1201);  // research
  const UINT id = MenuCommand("sweep");
  ASSERT_NE(id, 0u);
  int barMaximum = -1;
  bool ran = false;
  onDialog_ = [&](QDialog& dialog) {
    auto* w = dynamic_cast<PlotFxRunWindow*>(&dialog);
    if (!w) return;
    w->Start();
    ran = true;
    EXPECT_TRUE(w->LastResult());
    ASSERT_EQ(w->TrajectoryFiles().size(), 12u);
    ASSERT_TRUE(w->TrajectoryButton()->isEnabled());
    w->YChoice()->setCurrentIndex(1);
    QTimer::singleShot(0, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() != QStringLiteral("GRAPHPROGRESS") || !top->isVisible()) continue;
        if (auto* bar = top->findChild<QProgressBar*>()) barMaximum = bar->maximum();
        for (auto* button : top->findChildren<QPushButton*>())
          // Clicked with the mouse; the progress window's own loop runs what the click brings about.
          if (button->text() == QStringLiteral("Прервать") && velto::test::ReachedByClick(button))
            QTest::mouseClick(button, Qt::LeftButton);
      }
    });
    HWND plot = w->PlotTrajectories();
    ASSERT_NE(plot, nullptr);
    auto* m = velto::monitors::monitor::Of(plot);
    ASSERT_NE(m, nullptr);
    const int curves = m->GetDiagram()->GetNColumns() - 1;
    EXPECT_GE(curves, 1);
    EXPECT_LT(curves, 12) << "the plot stopped with the progress window";
    dialog.close();
  };
  Command(id);
  onDialog_ = nullptr;
  ASSERT_TRUE(ran);
  EXPECT_EQ(barMaximum, 12) << "the progress window was shown over the 12 curves";
}
