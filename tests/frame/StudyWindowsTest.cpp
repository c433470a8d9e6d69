// The Monte Carlo command's windows in the running program: the editor shows the command as it stands,
// refuses what cannot be varied or run, an accepted edit is saved exactly as the same edit made in the
// text form, and Cancel (also after a refused OK) leaves the saved project byte for byte as it was; the
// run window started from the calculation menu shows progress that only rises and the realisation in
// progress, goes on past failed realisations, reports how many failed, and writes the report that the
// batch line writes for the same series.
#include "Interface/InterfaceMain.h"
#include "Interface/MonteCarloDialogs.h"
#include "desk/InfoDesk.h"
#include "files/ProjectManager.h"
#include "kit/Menus.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "kernel/KernelState.h"
#include "platform/WinFileDialog.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "shell/OutputWindow.h"
#include "shell/VeltoDoc.h"
#include "desk/WindowShell.h"
#include "studies/MonteCarlo.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "tests/frame/StudyWindowsFixture.h"

#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtTest/QTest>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace sfs = std::filesystem;
using velto::iface::MonteCarloDialog;
using velto::iface::MonteCarloRunWindow;

// A block of 2 kg on a slide held by a spring of stiffness k from 0.4 m, released at rest 0.1 m out; its
// stiffness is random in "scatter", the run's duration in "durations" (uniform over ±0.4 s around 0.3 s,
// so that some realisations have no time to run and fail).
const char* kStudyProject =
    "scalar k=800 [N/m];\n"
    "scalar dk=20 [N/m];\n"
    "scalar T=0.3 [s];\n"
    "scalar dT=0.8 [s];\n"
    "scalar k2=2*k;\n"
    "vector ex=vector( 1, 0, 0 );\n"
    "body base=body(  );\n"
    "body block=body(  );\n"
    "point anchor=point( 0 [m], 0 [m], 0 [m] );\n"
    "point centre=point( 0.5 [m], 0 [m], 0 [m] );\n"
    "solid ball=sphere( centre, 0.05 [m], mass = 2 [kg] );\n"
    "body block < ( centre, ball );\n"
    "set ground = base;\n"
    "joint slide=translational( base, block, centre, ex );\n"
    "force spring1=spring( base, anchor, block, centre, k, s0 = 0.4 [m] );\n"
    "sensor x=displacement( anchor, centre, ex );\n"
    "command swing=autoRKF5( T, 0.001 [s], 1e-8 [s], 0.01 [s], 1e-11, 1e-11 );\n"
    "wwwww randomK=normal( k, dk );\n"
    "wwwww randomT=equilibrium( T, dT );\n"
    "command durations=MonteCarlo( list( randomT ), list( x ), \"durations\", swing );\n"
    "command scatter=MonteCarlo( list( randomK ), list( x ), \"springs\", swing );\n"
    "command after=autoRKF5( T, 0.001 [s], 1e-8 [s], 0.01 [s], 1e-11, 1e-11 );\n"
    "set dynamics = swing;\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class MonteCarloWindows : public velto::test::StudyWindowsFixture {
 protected:
  MonteCarlo* Study(const char* name) {
    manager* m = GetCurrentManager();
    return m ? dynamic_cast<MonteCarlo*>(m->GetRoot()->FindChild(kvstring(name))) : nullptr;
  }
  bool Edit(MonteCarlo* study, const std::function<void(MonteCarloDialog&)>& act) { return EditWith(study, act); }
};

// The editor shows the command as it stands and copies its random rows as text; what cannot be varied is refused with its reason, a scalar
// added twice gives one row, a new row has a spread of 0 in the scalar's units; a refused OK keeps the
// dialog open, and Cancel after it leaves the saved project byte for byte as it was.
TEST_F(MonteCarloWindows, EditorShowsTheCommandRefusesWhatCannotBeVariedAndCancelChangesNothing) {
  ASSERT_NE(Open(kStudyProject), nullptr);
  MonteCarlo* study = Study("scatter");
  ASSERT_NE(study, nullptr);
  const std::string before = SaveAs("before.vlr");
  const bool accepted = Edit(study, [&](MonteCarloDialog& d) {
    EXPECT_EQ(d.NameField()->text().toStdString(), "scatter");
    EXPECT_EQ(d.FileField()->text().toStdString(), "springs.mcr");
    EXPECT_EQ(d.CommandField()->text().toStdString(), "swing");
    ASSERT_EQ(d.RandomList()->topLevelItemCount(), 1);
    EXPECT_EQ(d.RandomList()->topLevelItem(0)->text(0).toStdString(), "k");
    EXPECT_EQ(d.RandomList()->topLevelItem(0)->text(1).toStdString(), "нормальное");
    EXPECT_EQ(d.RandomList()->topLevelItem(0)->text(2).toStdString(), "dk");
    ASSERT_EQ(d.OutputList()->count(), 1);
    EXPECT_EQ(d.OutputList()->item(0)->text().toStdString(), "x");
    // Ctrl+Insert in the list of random parameters copies its rows as text.
    QGuiApplication::clipboard()->clear();
    QApplication::setActiveWindow(&d);
    d.RandomList()->setFocus();
    QTest::keyClick(d.RandomList(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "\nk\tнормальное\t\tdk\t");
    // Only scalars defined before the command are offered; "k2" is, but is given by an expression.
    ASSERT_TRUE(d.SelectInTree(Object("k2")));
    EXPECT_FALSE(d.AddSelected());
    ASSERT_TRUE(d.SelectInTree(Object("k")));
    EXPECT_TRUE(d.AddSelected());
    EXPECT_EQ(d.RandomList()->topLevelItemCount(), 1) << "the same scalar twice gives one row";
    ASSERT_TRUE(d.SelectInTree(Object("T")));
    EXPECT_TRUE(d.AddSelected());
    ASSERT_EQ(d.RandomList()->topLevelItemCount(), 2);
    EXPECT_EQ(d.RandomList()->topLevelItem(1)->text(2).toStdString(), "0.0 [ s ]");
    // The mode of outputs offers the sensor and locks the random parameters.
    d.SetRandomMode(false);
    EXPECT_FALSE(d.RandomList()->isEnabled());
    EXPECT_TRUE(d.OutputList()->isEnabled());
    EXPECT_FALSE(d.SelectInTree(Object("k2")));
    d.SetRandomMode(true);
    // A command defined after this one, and a study that cannot run inside another, are refused.
    EXPECT_FALSE(d.PickCommand(Object("after")));
    EXPECT_FALSE(d.PickCommand(Object("durations")));
    EXPECT_EQ(d.CommandField()->text().toStdString(), "swing");
    // Refusals at OK, in order, each keeping the dialog open.
    d.RandomList()->topLevelItem(1)->setText(2, "no such thing");
    velto::test::ClickButton(d.OkButton());
    EXPECT_TRUE(d.isVisible());
    d.FileField()->setText("");
    velto::test::ClickButton(d.OkButton());
    d.FileField()->setText("springs.mcr");
    d.CommandField()->setText("after");
    velto::test::ClickButton(d.OkButton());
    EXPECT_TRUE(d.isVisible());
    // Each refusal is shown in a box: three while the rows were chosen, three at OK.
    ASSERT_EQ(d.Warnings().size(), 6u);
    EXPECT_NE(d.Warnings()[3].find("E5407"), std::string::npos) << d.Warnings()[3];
    EXPECT_NE(d.Warnings()[4].find("E5404"), std::string::npos) << d.Warnings()[4];
    EXPECT_NE(d.Warnings()[5].find("E5408"), std::string::npos) << d.Warnings()[5];
    d.reject();
  });
  EXPECT_FALSE(accepted);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_GE(boxes.size(), 6u);
  EXPECT_NE(boxes[0].find("E3008"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[1].find("E5408"), std::string::npos) << boxes[1];
  EXPECT_NE(boxes[2].find("E3021"), std::string::npos) << boxes[2];
  EXPECT_FALSE(GetCurrentManager()->IsModified());
  EXPECT_EQ(SaveAs("after-cancel.vlr"), before);
}

// An edit accepted in the editor saves exactly as the same edit made in the project's text; OK without a
// change leaves the project unmodified.
TEST_F(MonteCarloWindows, AnAcceptedEditSavesAsTheSameEditInTheText) {
  ASSERT_NE(Open(kStudyProject), nullptr);
  EXPECT_TRUE(Edit(Study("scatter"), [](MonteCarloDialog& d) { velto::test::ClickButton(d.OkButton()); }));
  EXPECT_FALSE(GetCurrentManager()->IsModified()) << "OK without a change changes nothing";
  const bool accepted = Edit(Study("scatter"), [&](MonteCarloDialog& d) {
    d.RandomList()->topLevelItem(0)->setText(2, "25 [N/m]");
    ASSERT_TRUE(d.SelectInTree(Object("T")));
    ASSERT_TRUE(d.AddSelected());
    d.SetDistribution(1, false);
    d.RandomList()->topLevelItem(1)->setText(2, "dT");
    d.FileField()->setText("kx");
    velto::test::ClickButton(d.OkButton());
    EXPECT_TRUE(d.Warnings().empty()) << d.Warnings().front();
  });
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(GetCurrentManager()->IsModified());
  const std::string edited = SaveAs("edited.vlr");
  CloseAll();

  std::string text = Replaced(kStudyProject, "wwwww randomK=normal( k, dk );", "wwwww randomK=normal( k, 25 [N/m] );");
  text = Replaced(text, "list( randomK ), list( x ), \"springs\"", "list( randomK, equilibrium( T, dT ) ), list( x ), \"kx\"");
  ASSERT_NE(Open(text, "same.vlr"), nullptr);
  EXPECT_EQ(SaveAs("same-saved.vlr"), edited);
}

// The run window from the calculation menu: a count of 0 is refused; numbers and ranges lock the fixed
// seed; a series of 100 with failing realisations shows rising progress up to 100, goes on past the
// failures, says how many failed, and writes the report the batch line writes for the project.
TEST_F(MonteCarloWindows, RunWindowShowsRisingProgressReportsFailuresAndMatchesTheBatchLine) {
  ASSERT_NE(Open(kStudyProject), nullptr);
  Command(1201);  // research
  ASSERT_TRUE(GetCurrentManager()->GetProject()->IsFixed());
  const UINT id = MenuCommand("durations");
  ASSERT_NE(id, 0u);
  std::vector<int> progress;
  std::vector<std::string> labels;
  bool ran = false;
  int failed = 0;
  onDialog_ = [&](QDialog& dialog) {
    auto* w = dynamic_cast<MonteCarloRunWindow*>(&dialog);
    if (!w) return;
    w->CountField()->setText("0");
    w->Start();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Warnings().size(), 1u);
    w->SetCountMode(false);
    EXPECT_TRUE(w->FixedSeed()->isChecked());
    EXPECT_FALSE(w->FixedSeed()->isEnabled());
    w->Start();  // an empty range field
    EXPECT_EQ(w->Warnings().size(), 2u);
    w->SetCountMode(true);
    EXPECT_TRUE(w->FixedSeed()->isEnabled());
    EXPECT_TRUE(w->FixedSeed()->isChecked());
    w->CountField()->setText("100");
    QObject::connect(w->Progress(), &QProgressBar::valueChanged, [&](int v) {
      progress.push_back(v);
      labels.push_back(w->Current()->text().toStdString());
      EXPECT_TRUE(w->StopButton()->isEnabled());
      EXPECT_FALSE(w->StartButton()->isEnabled());
    });
    w->Start();
    ran = true;
    EXPECT_FALSE(w->isVisible()) << "the window closes when the series has ended";
    EXPECT_EQ(w->LastReport().computed, 100);
    EXPECT_GT(w->LastReport().failed, 0);
    EXPECT_LT(w->LastReport().failed, 100);
    failed = w->LastReport().failed;
  };
  Command(id);
  onDialog_ = nullptr;
  ASSERT_TRUE(ran);
  ASSERT_FALSE(progress.empty());
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]) << i;
  EXPECT_EQ(progress.back(), 100);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "# 50"), labels.end());
  const std::string output = OutputText();
  EXPECT_NE(output.find("W5235"), std::string::npos) << output;
  // Every failed realisation is reported.
  std::istringstream lines(output);
  int reported = 0;
  for (std::string l; std::getline(lines, l);)
    if (l.find("E5236") != std::string::npos) {
      ++reported;
      EXPECT_NE(l.find("E3042"), std::string::npos) << "a failed realisation without its reason: " << l;
    }
  EXPECT_EQ(reported, failed) << output;
  const std::string windowReport = velto::test::ReadFile(dir_.path() / "durations.mcr");
  CloseAll();

  // The batch line on a copy of the project computes realisations 1-100 with the fixed seed.
  velto::test::TempDir batch;
  velto::test::WriteFile(batch.path() / "study.vlr", kStudyProject);
  const std::string line = "\"" + velto::test::ProgramPath().string() + "\" \"[hide]\" \"" +
                           (batch.path() / "study.vlr").string() + "@durations@1\" >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0);
  EXPECT_EQ(velto::test::ReadFile(batch.path() / "durations.mcr"), windowReport);
}

}  // namespace
