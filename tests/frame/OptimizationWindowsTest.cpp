// The optimisation command's windows in the running program: the editor shows the command as it stands,
// refuses what cannot be varied or run, an accepted edit is saved exactly as the same edit made in the
// text form, and Cancel (also after a refused OK) leaves the saved project byte for byte as it was; the
// run window started from the calculation menu follows the search point by point, finds the closed-form
// optimum and reports it as the batch line does; Stop and a close during the search end it.
#include "Interface/OptimizationDialogs.h"
#include "expressions/Table.h"
#include "desk/InfoDesk.h"
#include "model/Variables.h"
#include "Interface/StudyPlot.h"
#include "tests/frame/StudyWindowsFixture.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ShownWidgetWatch.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

using velto::iface::OptimizationDialog;
using velto::iface::OptimizationRunWindow;

// A ball falls from rest from H = 4.5·g metres; "area" integrates its height over the run's duration T,
// ∫₀ᵀ (H − g·t²/2) dt, which is largest where the height reaches 0: T = √(2H/g) = 3 s, the area then
// 3·H − 4.5·g = 88.25985 m s. "best" searches T for that maximum from 1 s with the step 1 s.
const char* kFallProject =
    "scalar gAcc=9.80665 [m/s2];\n"
    "scalar T=1 [s];\n"
    "scalar Tlow=0.1 [s];\n"
    "scalar Thigh=10 [s];\n"
    "scalar Tstep=1 [s];\n"
    "scalar spare=2 [s];\n"
    "scalar T2=2*T;\n"
    "scalar halvings=20;\n"
    "scalar limit=100;\n"
    "vector down=vector( 0, 0, -1 );\n"
    "vector up=vector( 0, 0, 1 );\n"
    "gravity g=parallel( down, g = gAcc );\n"
    "body base=body(  );\n"
    "body ball=body(  );\n"
    "point o=point( 0 [m], 0 [m], 0 [m] );\n"
    "point c=point( 0 [m], 0 [m], 44.129925 [m] );\n"
    "solid sp=sphere( c, 0.1 [m], mass = 2 [kg] );\n"
    "body ball < ( c, sp );\n"
    "set ground = base;\n"
    "sensor height=displacement( o, c, up );\n"
    "sensor area=integral( height );\n"
    "command fall=constRK4( T, 0.01 [s] );\n"
    "command best=optimizeCoord( maximum:, area, list( T ), list( Tlow ), list( Thigh ), list( Tstep ), halvings, "
    "limit, fall );\n"
    "command after=constRK4( T, 0.01 [s] );\n"
    "set dynamics = fall;\n";

std::string OptReplaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The line of the text that holds `tag` ("I5253"), without what comes before the tag.
std::string TaggedLine(const std::string& text, const std::string& tag) {
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);)
    if (const std::size_t at = l.find(tag); at != std::string::npos) return l.substr(at);
  return {};
}

class OptimizationWindows : public velto::test::StudyWindowsFixture {
 protected:
  OptimizeCoord* Search(const char* name) {
    manager* m = GetCurrentManager();
    return m ? dynamic_cast<OptimizeCoord*>(m->GetRoot()->FindChild(kvstring(name))) : nullptr;
  }
  bool Edit(OptimizeCoord* search, const std::function<void(OptimizationDialog&)>& act) { return EditWith(search, act); }
  // Runs the command through the run window with `act` on it.
  void RunWindow(UINT id, const std::function<void(OptimizationRunWindow&)>& act) {
    bool acted = false;
    onDialog_ = [&](QDialog& dialog) {
      if (auto* w = dynamic_cast<OptimizationRunWindow*>(&dialog)) {
        acted = true;
        act(*w);
      }
    };
    Command(id);
    onDialog_ = nullptr;
    EXPECT_TRUE(acted);
  }
};

// The editor shows the command as it stands; what cannot be varied is refused with its reason, a scalar
// added twice gives one row, a new row shows its value as both bounds; refusals at OK keep the dialog
// open, and Cancel after them leaves the saved project byte for byte as it was.
TEST_F(OptimizationWindows, EditorShowsTheCommandRefusesWhatCannotBeUsedAndCancelChangesNothing) {
  ASSERT_NE(Open(kFallProject), nullptr);
  OptimizeCoord* best = Search("best");
  ASSERT_NE(best, nullptr);
  const std::string before = SaveAs("before.vlr");
  const bool accepted = Edit(best, [&](OptimizationDialog& d) {
    EXPECT_EQ(d.NameField()->text().toStdString(), "best");
    EXPECT_EQ(d.CommandField()->text().toStdString(), "fall");
    EXPECT_EQ(d.HalvingsField()->text().toStdString(), "20");
    EXPECT_EQ(d.LimitField()->text().toStdString(), "100");
    EXPECT_TRUE(d.Maximum()->isChecked());
    EXPECT_TRUE(d.ParameterMode()->isChecked());
    ASSERT_EQ(d.ParameterList()->topLevelItemCount(), 1);
    QTreeWidgetItem* row = d.ParameterList()->topLevelItem(0);
    EXPECT_EQ(row->text(0).toStdString(), "T");
    EXPECT_EQ(row->text(1).toStdString(), "Tlow");
    EXPECT_EQ(row->text(2).toStdString(), "Thigh");
    EXPECT_EQ(row->text(3).toStdString(), "Tstep");
    ASSERT_EQ(d.CriterionList()->count(), 1);
    EXPECT_EQ(d.CriterionList()->item(0)->text().toStdString(), "area");
    // "T2" is given by an expression; "T" is there already; "Thigh" gives a new row at its value.
    ASSERT_TRUE(d.SelectInTree(Object("T2")));
    EXPECT_FALSE(d.AddSelected());
    ASSERT_TRUE(d.SelectInTree(Object("T")));
    EXPECT_TRUE(d.AddSelected());
    EXPECT_EQ(d.ParameterList()->topLevelItemCount(), 1) << "the same scalar twice gives one row";
    ASSERT_TRUE(d.SelectInTree(Object("Thigh")));
    EXPECT_TRUE(d.AddSelected());
    ASSERT_EQ(d.ParameterList()->topLevelItemCount(), 2);
    row = d.ParameterList()->topLevelItem(1);
    EXPECT_EQ(row->text(1).toStdString(), " 1.00000e+01 [ s ]");
    EXPECT_EQ(row->text(2).toStdString(), " 1.00000e+01 [ s ]");
    EXPECT_EQ(row->text(3).toStdString(), "0.0 [ s ]");
    // The criterion mode offers the sensors and locks the parameters.
    d.SetParameterMode(false);
    EXPECT_FALSE(d.ParameterList()->isEnabled());
    EXPECT_TRUE(d.Minimum()->isEnabled());
    d.SetParameterMode(true);
    // The command itself and a command after it are refused as the command to run.
    EXPECT_FALSE(d.PickCommand(best));
    EXPECT_FALSE(d.PickCommand(Object("after")));
    EXPECT_EQ(d.CommandField()->text().toStdString(), "fall");
    // Refusals at OK, in order, each keeping the dialog open.
    row->setText(3, "no such thing");
    velto::test::ClickButton(d.OkButton());
    EXPECT_TRUE(d.isVisible());
    d.CommandField()->setText("after");
    velto::test::ClickButton(d.OkButton());
    d.CommandField()->setText("fall");
    d.ParameterList()->clear();
    velto::test::ClickButton(d.OkButton());
    EXPECT_TRUE(d.isVisible());
    ASSERT_TRUE(d.SelectInTree(Object("T")));
    EXPECT_TRUE(d.AddSelected());
    d.CriterionList()->clear();
    velto::test::ClickButton(d.OkButton());
    EXPECT_TRUE(d.isVisible()) << "no criterion is refused with a message, the program goes on";
    ASSERT_EQ(d.Warnings().size(), 7u);
    EXPECT_NE(d.Warnings()[6].find("E3020"), std::string::npos) << d.Warnings()[6];
    EXPECT_NE(d.Warnings()[0].find("E3010"), std::string::npos) << d.Warnings()[0];
    EXPECT_NE(d.Warnings()[1].find("E5408"), std::string::npos) << d.Warnings()[1];
    EXPECT_NE(d.Warnings()[2].find("E5408"), std::string::npos) << d.Warnings()[2];
    EXPECT_NE(d.Warnings()[3].find("E5407"), std::string::npos) << d.Warnings()[3];
    EXPECT_NE(d.Warnings()[4].find("E5408"), std::string::npos) << d.Warnings()[4];
    EXPECT_NE(d.Warnings()[5].find("E3016"), std::string::npos) << d.Warnings()[5];
    d.reject();
  });
  EXPECT_FALSE(accepted);
  EXPECT_EQ(TakeBoxes().size(), 7u);
  EXPECT_FALSE(GetCurrentManager()->IsModified());
  EXPECT_EQ(SaveAs("after-cancel.vlr"), before);
}

// An edit accepted in the editor saves exactly as the same edit made in the project's text; OK without a
// change leaves the project unmodified.
TEST_F(OptimizationWindows, AnAcceptedEditSavesAsTheSameEditInTheText) {
  ASSERT_NE(Open(kFallProject), nullptr);
  EXPECT_TRUE(Edit(Search("best"), [](OptimizationDialog& d) { velto::test::ClickButton(d.OkButton()); }));
  EXPECT_FALSE(GetCurrentManager()->IsModified()) << "OK without a change changes nothing";
  const bool accepted = Edit(Search("best"), [&](OptimizationDialog& d) {
    d.ParameterList()->topLevelItem(0)->setText(3, "0.5 [s]");
    ASSERT_TRUE(d.SelectInTree(Object("spare")));
    ASSERT_TRUE(d.AddSelected());
    QTreeWidgetItem* row = d.ParameterList()->topLevelItem(1);
    row->setText(1, "1 [s]");
    row->setText(2, "Thigh");
    row->setText(3, "0.25 [s]");
    d.HalvingsField()->setText("10");
    d.Minimum()->setChecked(true);
    velto::test::ClickButton(d.OkButton());
    EXPECT_TRUE(d.Warnings().empty()) << d.Warnings().front();
  });
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(GetCurrentManager()->IsModified());
  const std::string edited = SaveAs("edited.vlr");
  CloseAll();

  const std::string text = OptReplaced(
      kFallProject,
      "optimizeCoord( maximum:, area, list( T ), list( Tlow ), list( Thigh ), list( Tstep ), halvings, ",
      "optimizeCoord( minimum:, area, list( T, spare ), list( Tlow, 1 [s] ), list( Thigh, Thigh ), "
      "list( 0.5 [s], 0.25 [s] ), 10, ");
  ASSERT_NE(Open(text, "same.vlr"), nullptr);
  EXPECT_EQ(SaveAs("same-saved.vlr"), edited);
}

// The run window from the calculation menu: 2 curves and the combined table; a protocol box whose file
// choice is cancelled starts nothing; the search shows the start point as N = 0 and then every accepted
// point with N rising by one and the criterion never falling; it ends at the closed-form optimum
// T = 3 s, says so as the batch line says it, writes the protocol, and cannot be started again.
TEST_F(OptimizationWindows, RunWindowFollowsTheSearchToTheClosedFormOptimumAsTheBatchLineFindsIt) {
  ASSERT_NE(Open(kFallProject), nullptr);
  Command(1201);  // research
  ASSERT_TRUE(GetCurrentManager()->GetProject()->IsFixed());
  const UINT id = MenuCommand("best");
  ASSERT_NE(id, 0u);
  bool ran = false;
  RunWindow(id, [&](OptimizationRunWindow& w) {
    ASSERT_EQ(w.List()->count(), 2);
    ASSERT_EQ(w.DiagramCount(), 3);
    kvstring criterion;
    LoadResString(criterion, 269);
    EXPECT_EQ(w.List()->item(0)->text().toStdString(), "area(" + criterion.ToUtf8() + ")");
    EXPECT_EQ(w.List()->item(1)->text().toStdString(), "T");
    EXPECT_EQ(w.CurrentDiagram(), 0);
    w.ShowAll(true);
    EXPECT_EQ(w.CurrentDiagram(), 2);
    w.List()->setCurrentRow(1);
    EXPECT_FALSE(w.AllBox()->isChecked()) << "selecting a row leaves the combined diagram";
    EXPECT_EQ(w.CurrentDiagram(), 1);
    // The protocol box with the file choice cancelled: nothing starts.
    w.ProtocolBox()->setChecked(true);
    w.Start();
    EXPECT_FALSE(w.ProtocolBox()->isChecked());
    EXPECT_TRUE(w.StartButton()->isEnabled());
    EXPECT_EQ(w.Diagram(0).GetRowCount(), 0);
    // Now with a protocol file.
    names_ = {(dir_.path() / "search.opr").string()};
    w.ProtocolBox()->setChecked(true);
    int points = 0;
    w.SetPointWatch([&] {
      ++points;
      EXPECT_TRUE(w.StopButton()->isEnabled());
      EXPECT_FALSE(w.StartButton()->isEnabled());
    });
    w.Start();
    ran = true;
    EXPECT_TRUE(w.Result());
    EXPECT_FALSE(w.StartButton()->isEnabled()) << "one window runs the search once";
    EXPECT_FALSE(w.StopButton()->isEnabled());
    Table& all = w.Diagram(2);
    ASSERT_GT(all.GetRowCount(), 1);
    EXPECT_EQ(all.GetRowCount(), points);
    for (int r = 0; r < all.GetRowCount(); ++r) {
      EXPECT_EQ(*all(0, r), r);
      if (r > 0) {
        EXPECT_GE(*all(1, r), *all(1, r - 1)) << "the criterion of an accepted point never falls";
      }
      EXPECT_EQ(*w.Diagram(1)(1, r), *all(2, r));
    }
    EXPECT_NEAR(*all(1, 0), 1 * 4.5 * 9.80665 - 9.80665 / 6, 1e-6) << "the start point: T = 1 s";
    const int last = all.GetRowCount() - 1;
    EXPECT_NEAR(*all(2, last), 3.0, 1e-6);
    EXPECT_NEAR(*all(1, last), 3 * 4.5 * 9.80665 - 4.5 * 9.80665, 1e-6);
    w.close();
  });
  ASSERT_TRUE(ran);
  const std::string found = TaggedLine(OutputText(), "I5253");
  EXPECT_NE(found.find("T = 3.0000000e+00"), std::string::npos) << OutputText();
  EXPECT_FALSE(velto::test::ReadFile(dir_.path() / "search.opr").empty());
  CloseAll();

  // The batch line on a copy of the project finds the same optimum and says it in the same words.
  velto::test::TempDir batch;
  velto::test::WriteFile(batch.path() / "study.vlr", kFallProject);
  const std::string out = (batch.path() / "out.txt").string();
  const std::string line = "\"" + velto::test::ProgramPath().string() + "\" \"[hide]\" \"" +
                           (batch.path() / "study.vlr").string() + "@best@1\" >\"" + out + "\" 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0);
  EXPECT_EQ(TaggedLine(velto::test::ReadFile(out), "I5253"), found);
}

// Stop ends the search at its next test and says so; a close during the search ends it too, and the
// command's Execute then answers false with the parameter back at its own value.
TEST_F(OptimizationWindows, StopAndCloseDuringTheSearchEndIt) {
  ASSERT_NE(Open(kFallProject), nullptr);
  Command(1201);  // research
  OptimizeCoord* best = Search("best");
  ASSERT_NE(best, nullptr);
  for (const bool byClose : {false, true}) {
    SCOPED_TRACE(byClose ? "close" : "stop");
    bool acted = false;
    onDialog_ = [&](QDialog& dialog) {
      auto* w = dynamic_cast<OptimizationRunWindow*>(&dialog);
      if (!w) return;
      acted = true;
      w->SetPointWatch([w, byClose] {
        if (byClose)
          w->close();
        else
          w->Stop();
      });
      w->Start();
      EXPECT_FALSE(w->Result());
      EXPECT_EQ(w->Diagram(0).GetRowCount(), 1) << "the search ends after its start point";
      EXPECT_EQ(w->isVisible(), !byClose);
      if (!byClose) w->close();
    };
    EXPECT_FALSE(best->Execute(true));
    onDialog_ = nullptr;
    EXPECT_TRUE(acted);
    const std::string output = OutputText();
    EXPECT_NE(output.find("E5267"), std::string::npos) << output;
    EXPECT_EQ(output.find("I5253"), std::string::npos) << output;
    if (!byClose) {
      EXPECT_NE(output.find("W5269"), std::string::npos) << output;
    }
    double t = 0;
    ASSERT_TRUE(dynamic_cast<mvkBaseVariable*>(Object("T"))->GetCachedValue(&t));
    EXPECT_EQ(t, 1.0);
    if (OutputWindow* o = GetOutputWindow()) o->Clear();
  }
}

// The diagram of the run window has the picture menu of a right click: its second item copies the
// diagram's picture, at the area's size, to the clipboard.
TEST_F(OptimizationWindows, ARightClickOnTheDiagramCopiesItsPicture) {
  ASSERT_NE(Open(kFallProject), nullptr);
  Command(1201);  // research
  const UINT id = MenuCommand("best");
  ASSERT_NE(id, 0u);
  RunWindow(id, [&](OptimizationRunWindow& w) {
    velto::iface::study::TablePlot* plot = nullptr;
    for (QWidget* child : w.findChildren<QWidget*>())
      if (!plot) plot = dynamic_cast<velto::iface::study::TablePlot*>(child);
    ASSERT_NE(plot, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QGuiApplication::clipboard()->clear();
    std::vector<std::string> offered;
    const auto watch = velto::test::WhenMenuShown([&](QMenu* menu) {
      for (QAction* a : menu->actions()) offered.push_back(a->text().toStdString());
      menu->setActiveAction(menu->actions().back());
      QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint at = plot->mapTo(&w, plot->rect().center());
    QTest::mousePress(w.windowHandle(), Qt::RightButton, {}, at);
    QTest::mouseRelease(w.windowHandle(), Qt::RightButton, {}, at);
    ASSERT_TRUE(watch->Acted());
    kvstring copy;
    LoadResString(copy, 272);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1], copy.ToUtf8());
    const QImage image = QGuiApplication::clipboard()->image();
    EXPECT_EQ(image.size(), plot->size());
    w.close();
  });
}

}  // namespace
