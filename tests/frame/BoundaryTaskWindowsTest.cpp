// The boundary-value task's editor in the running program shows the task as it stands, refuses what
// cannot be varied or run, keeps one row per scalar and condition, and Cancel after refused OKs leaves
// the saved project byte for byte as it was; an accepted edit saves as the same edit made in the text.
// Its run window, started from the calculation menu,
// follows the solution row by row to the closed-form fall time, solves again for a target edited in its
// list, ends an unreachable task with the messages of the batch line, refuses a target text that gives
// no value with the project left byte for byte as it was, and Stop or a close during a solution end it.
#include "Interface/BoundaryTaskDialogs.h"
#include "Interface/StudyDialogText.h"
#include "experiments/FileCommands.h"
#include "expressions/Table.h"
#include "model/AssemblyLeast.h"
#include "model/Variables.h"
#include "kernel/RunThread.h"
#include "tests/frame/StudyWindowsFixture.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include <sys/wait.h>

namespace {

using velto::iface::BoundaryTaskRunWindow;

// A ball falls from rest from H = 4.5·g metres (g = 9.80665 m/s²): its height H − g·T²/2 is 0 at
// T = 3 s and 24.516625 m at T = 2 s (the integration of a constant acceleration is exact). "when" varies
// the run's duration T from 1 s for the height 0; "never" asks for a height above the start.
const char* kBvtFallProject =
    "scalar gAcc=9.80665 [m/s2];\n"
    "scalar T=1 [s];\n"
    "scalar T2=2*T;\n"
    "scalar zero=0 [m];\n"
    "scalar high=100 [m];\n"
    "scalar A=1e-10 [m];\n"
    "scalar R=0;\n"
    "scalar iterations=30;\n"
    "scalar few=4;\n"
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
    "command fall=constRK4( T, 0.01 [s] );\n"
    "command when=boundaryProblem( list( T ), list( height ), list( zero ), A, R, iterations, fall );\n"
    "command never=boundaryProblem( list( T ), list( height ), list( high ), A, R, few, fall );\n"
    "set dynamics = fall;\n";

// The tags of the analysis tasks' messages (E5254, W5234…) in a text, in order.
std::vector<std::string> BvtTags(const std::string& text) {
  std::vector<std::string> tags;
  std::istringstream words(text);
  for (std::string w; words >> w;)
    if (w.size() == 6 && (w[0] == 'E' || w[0] == 'W' || w[0] == 'I') && w.compare(1, 2, "52") == 0 && w[5] == ':')
      tags.push_back(w.substr(0, 5));
  return tags;
}

class BoundaryTaskWindows : public velto::test::StudyWindowsFixture {
 protected:
  bool Edit(const std::function<void(velto::iface::BoundaryTaskDialog&)>& act) { return EditWith(Task("when"), act); }
  BoundaryTask* Task(const char* name) { return dynamic_cast<BoundaryTask*>(Object(name)); }
  void RunWindow(const char* name, const std::function<void(BoundaryTaskRunWindow&)>& act) {
    const UINT id = MenuCommand(name);
    ASSERT_NE(id, 0u);
    bool acted = false;
    onDialog_ = [&](QDialog& dialog) {
      if (auto* w = dynamic_cast<BoundaryTaskRunWindow*>(&dialog)) {
        acted = true;
        act(*w);
      }
    };
    Command(id);
    onDialog_ = nullptr;
    EXPECT_TRUE(acted);
  }
  double T() {
    double t = 0;
    EXPECT_TRUE(dynamic_cast<mvkBaseVariable*>(Object("T"))->GetCachedValue(&t));
    return t;
  }
  std::string Batch(const char* task, int expectedCode) {
    velto::test::TempDir batch;
    velto::test::WriteFile(batch.path() / "study.vlr", kBvtFallProject);
    const std::string out = (batch.path() / "out.txt").string();
    const std::string line = "\"" + velto::test::ProgramPath().string() + "\" \"[hide]\" \"" +
                             (batch.path() / "study.vlr").string() + "@" + task + "@1\" >\"" + out + "\" 2>&1";
    const int status = std::system(line.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, expectedCode) << velto::test::ReadFile(out);
    return velto::test::ReadFile(out);
  }
};

// The editor shows the task; a scalar given by an expression is refused with its reason, a scalar or a
// condition added twice gives one row; an empty iteration count, a later command and a target that gives
// no value are refused with the dialog kept open; Cancel then leaves the project as it was.
TEST_F(BoundaryTaskWindows, EditorShowsTheTaskRefusesWhatCannotBeUsedAndCancelChangesNothing) {
  ASSERT_NE(Open(kBvtFallProject), nullptr);
  const std::string before = SaveAs("before.vlr");
  const bool accepted = Edit([&](velto::iface::BoundaryTaskDialog& d) {
    EXPECT_EQ(d.NameField()->text().toStdString(), "when");
    EXPECT_EQ(d.CommandField()->text().toStdString(), "fall");
    EXPECT_EQ(d.Field(0)->text().toStdString(), "A");
    EXPECT_EQ(d.Field(1)->text().toStdString(), "R");
    EXPECT_EQ(d.Field(2)->text().toStdString(), "iterations");
    EXPECT_EQ(d.Field(3)->text().toStdString(), "0") << "no random points";
    EXPECT_FALSE(d.RandomBox()->isChecked());
    ASSERT_EQ(d.Varied()->topLevelItemCount(), 1);
    EXPECT_EQ(d.Varied()->topLevelItem(0)->text(1).toStdString(), " 1.00000e+00 [ s ]");
    ASSERT_EQ(d.Conditions()->topLevelItemCount(), 1);
    EXPECT_EQ(d.Conditions()->topLevelItem(0)->text(1).toStdString(), "zero");
    ASSERT_TRUE(d.SelectInTree(Object("T2")));
    EXPECT_FALSE(d.AddSelected());
    ASSERT_EQ(d.Warnings().size(), 1u);
    EXPECT_NE(d.Warnings()[0].find("3040"), std::string::npos) << d.Warnings()[0];
    ASSERT_TRUE(d.SelectInTree(Object("T")));
    EXPECT_TRUE(d.AddSelected());
    EXPECT_EQ(d.Varied()->topLevelItemCount(), 1) << "the same scalar twice gives one row";
    d.SetVariedMode(false);
    ASSERT_TRUE(d.SelectInTree(Object("height")));
    EXPECT_TRUE(d.AddSelected());
    EXPECT_EQ(d.Conditions()->topLevelItemCount(), 1) << "the same condition twice gives one row";
    d.Field(2)->setText("");
    d.PressOK();
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(d.Warnings().size(), 2u);
    EXPECT_NE(d.Warnings()[1].find("5403"), std::string::npos) << d.Warnings()[1];
    d.Field(2)->setText("iterations");
    d.CommandField()->setText("never");
    d.PressOK();
    ASSERT_EQ(d.Warnings().size(), 3u);
    EXPECT_NE(d.Warnings()[2].find("5408"), std::string::npos) << d.Warnings()[2];
    d.CommandField()->setText("fall");
    d.Conditions()->topLevelItem(0)->setText(1, "1 [m");
    d.PressOK();
    ASSERT_EQ(d.Warnings().size(), 4u);
    EXPECT_NE(d.Warnings()[3].find("5407"), std::string::npos) << d.Warnings()[3];
    EXPECT_TRUE(d.isVisible());
    d.reject();
  });
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(GetCurrentManager()->IsModified());
  EXPECT_EQ(SaveAs("after-cancel.vlr"), before);
}

// OK without a change changes nothing; a new iteration count, with random starts asked for over ranges
// that are the scalar's own value (so none are made), saves as the same edit typed into the text.
TEST_F(BoundaryTaskWindows, AnAcceptedEditSavesAsTheSameEditInTheText) {
  ASSERT_NE(Open(kBvtFallProject), nullptr);
  EXPECT_TRUE(Edit([](velto::iface::BoundaryTaskDialog& d) { d.PressOK(); }));
  EXPECT_FALSE(GetCurrentManager()->IsModified()) << "OK without a change changes nothing";
  const bool accepted = Edit([](velto::iface::BoundaryTaskDialog& d) {
    d.Field(2)->setText("40");
    d.RandomBox()->setChecked(true);
    d.Field(3)->setText("5");
    d.PressOK();
    EXPECT_TRUE(d.Warnings().empty()) << d.Warnings().front();
  });
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(GetCurrentManager()->IsModified());
  const std::string edited = SaveAs("edited.vlr");
  CloseAll();
  std::string text = kBvtFallProject;
  const std::string from = "A, R, iterations, fall";
  text.replace(text.find(from), from.size(), "A, R, 40, fall");
  ASSERT_NE(Open(text, "same.vlr"), nullptr);
  EXPECT_EQ(SaveAs("same-saved.vlr"), edited);
  // Ranges away from the value with no random points: the ranges stay, the number of points goes.
  ASSERT_TRUE(Edit([](velto::iface::BoundaryTaskDialog& d) {
    d.RandomBox()->setChecked(true);
    d.Field(3)->setText("0");
    d.Varied()->topLevelItem(0)->setText(1, "0.5 [s]");
    d.Varied()->topLevelItem(0)->setText(2, "5 [s]");
    d.PressOK();
    EXPECT_TRUE(d.Warnings().empty()) << d.Warnings().front();
  }));
  BoundaryTask* when = Task("when");
  EXPECT_EQ(when->GetParam(7), nullptr);
  const std::vector<mvkPassport*> lower = ListedObjects(when->GetParam(8)), upper = ListedObjects(when->GetParam(9));
  ASSERT_EQ(lower.size(), 1u);
  ASSERT_EQ(upper.size(), 1u);
  double lo = 0, hi = 0;
  ASSERT_TRUE(dynamic_cast<mvkBaseVariable*>(lower[0])->CalcValueDirect(&lo));
  ASSERT_TRUE(dynamic_cast<mvkBaseVariable*>(upper[0])->CalcValueDirect(&hi));
  EXPECT_EQ(lo, 0.5);
  EXPECT_EQ(hi, 5.0);
  EXPECT_FALSE(Edit([](velto::iface::BoundaryTaskDialog& d) {
    EXPECT_TRUE(d.RandomBox()->isChecked()) << "ranges switch the random starts on in the editor";
    EXPECT_EQ(d.Field(3)->text().toStdString(), "0");
    d.reject();
  }));
}

// The restriction dialog: two logical conditions in one text give two conditions (the second keeping
// the blank after the semicolon), a variable restricted twice gives a group of two; Cancel of the editor
// drops them, OK keeps them; taken out again, their objects leave the project, and the task solves with
// the restriction group holding.
TEST_F(BoundaryTaskWindows, RestrictionDialogGivesLogicalConditionsAndRestrictionGroups) {
  ASSERT_NE(Open(kBvtFallProject), nullptr);
  const std::string before = SaveAs("before.vlr");
  BoundaryTask* when = Task("when");
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "OK" : "Cancel");
    bool restricted = false;
    onDialog_ = [&](QDialog& dialog) {
      if (auto* r = dynamic_cast<velto::iface::BoundaryTaskRestrictionDialog*>(&dialog)) {
        restricted = true;
        r->LogicalField()->setText("time > 0 [s]; time < 100 [s]");
        for (int i = 0; i < 2; ++i) {
          ASSERT_TRUE(r->SelectInTree(Object("height")));
          EXPECT_TRUE(r->AddSelected());
        }
        ASSERT_EQ(r->Restrictions()->topLevelItemCount(), 2);
        r->Restrictions()->topLevelItem(0)->setText(1, "-1 [m]");
        r->Restrictions()->topLevelItem(1)->setText(2, "50 [m]");
        r->PressOK();
      } else if (auto* d = dynamic_cast<velto::iface::BoundaryTaskDialog*>(&dialog)) {
        d->SetVariedMode(false);
        EXPECT_TRUE(d->RestrictionsButton()->isEnabled());
        d->OpenRestrictions();
        if (keep)
          d->PressOK();
        else
          d->reject();
        EXPECT_TRUE(d->Warnings().empty()) << d->Warnings().front();
      }
    };
    EXPECT_EQ(when->Edit(), keep);
    onDialog_ = nullptr;
    EXPECT_TRUE(restricted);
    if (!keep) {
      EXPECT_FALSE(GetCurrentManager()->IsModified());
      EXPECT_EQ(SaveAs("after-cancel.vlr"), before);
    }
  }
  const std::vector<mvkPassport*> logical = ListedObjects(when->GetParam(10));
  ASSERT_EQ(logical.size(), 2u);
  EXPECT_EQ(velto::model::GetStringText(logical[1]->GetParam(0)).ToUtf8().substr(0, 6), " time ");
  ASSERT_EQ(ListedObjects(when->GetParam(11)).size(), 2u);
  ASSERT_EQ(when->Groups().size(), 1u);
  EXPECT_EQ(when->Groups()[0].size(), 2u);
  // The logical conditions taken out again (their objects leave the project); the group stays and holds
  // at the solution (height 0 m lies above −1 m).
  onDialog_ = [&](QDialog& dialog) {
    if (auto* r = dynamic_cast<velto::iface::BoundaryTaskRestrictionDialog*>(&dialog)) {
      EXPECT_EQ(r->LogicalField()->text().toStdString(), "time > 0 [s]; time < 100 [s]");
      EXPECT_EQ(r->Restrictions()->topLevelItemCount(), 2);
      r->LogicalField()->setText("");
      r->PressOK();
    } else if (auto* d = dynamic_cast<velto::iface::BoundaryTaskDialog*>(&dialog)) {
      d->OpenRestrictions();
      d->PressOK();
    }
  };
  EXPECT_TRUE(when->Edit());
  onDialog_ = nullptr;
  EXPECT_EQ(when->GetParam(10), nullptr);
  EXPECT_FALSE(mvkPassport::IsLiveObject(logical[1]));
  Command(1201);  // research
  EXPECT_TRUE(when->Execute(false)) << OutputText();
  EXPECT_NEAR(T(), 3.0, 1e-9);
}

// The window shows the conditions with their targets, the varied scalar at its value and the error
// measure's curve; the solution adds one row per iteration and ends at T = 3 s within the tolerance the
// task gives (|height| ≤ A); a target edited in the list is used by the next solution (T = 2 s).
TEST_F(BoundaryTaskWindows, RunWindowSolvesForTheClosedFormAndForAnEditedTarget) {
  ASSERT_NE(Open(kBvtFallProject), nullptr);
  Command(1201);  // research
  ASSERT_TRUE(GetCurrentManager()->GetProject()->IsFixed());
  bool ran = false;
  RunWindow("when", [&](BoundaryTaskRunWindow& w) {
    ASSERT_EQ(w.List(0)->topLevelItemCount(), 1);
    EXPECT_EQ(w.List(0)->topLevelItem(0)->text(0).toStdString(), "height");
    EXPECT_EQ(w.List(0)->topLevelItem(0)->text(1).toStdString(), "zero");
    EXPECT_EQ(w.List(0)->topLevelItem(0)->text(2), velto::iface::study::Res(27));
    ASSERT_EQ(w.List(1)->topLevelItemCount(), 1);
    EXPECT_EQ(w.List(1)->topLevelItem(0)->text(1), velto::iface::study::ValueText(Object("T"), 1.0));
    EXPECT_EQ(w.List(2)->topLevelItemCount(), 0);
    // Only the error measure: N and the error; nothing: no diagram and no table.
    ASSERT_NE(w.Diagram(), nullptr);
    EXPECT_EQ(w.Diagram()->GetNColumns(), 2);
    w.CriterionBox()->setChecked(false);
    EXPECT_EQ(w.Diagram(), nullptr);
    EXPECT_FALSE(w.TableButton()->isEnabled());
    w.CriterionBox()->setChecked(true);
    w.List(1)->topLevelItem(0)->setCheckState(0, Qt::Checked);
    ASSERT_NE(w.Diagram(), nullptr);
    ASSERT_EQ(w.Diagram()->GetNColumns(), 3);
    int rows = 0;
    w.SetRowWatch([&] {
      ++rows;
      EXPECT_TRUE(w.StopButton()->isEnabled());
      EXPECT_NE(GetCurrentRunThread(), nullptr) << "the solution runs on a run thread, the window stays live";
    });
    w.Start();
    EXPECT_TRUE(w.Result());
    EXPECT_TRUE(w.StartButton()->isEnabled()) << "the task can be solved again";
    Table& d = *w.Diagram();
    ASSERT_GE(d.GetRowCount(), 2);
    EXPECT_EQ(d.GetRowCount(), rows);
    EXPECT_EQ(*d(2, 0), 1.0);
    EXPECT_NEAR(*d(2, d.GetRowCount() - 1), 3.0, 1e-9);
    EXPECT_EQ(w.IterationField()->text().toStdString(), std::to_string(rows - 1));
    const double height = w.List(0)->topLevelItem(0)->text(2).split(' ', Qt::SkipEmptyParts)[0].toDouble();
    EXPECT_LE(std::fabs(height), 1e-10);
    // Another target, typed into the list.
    w.List(0)->topLevelItem(0)->setText(1, "24.516625 [m]");
    w.Start();
    EXPECT_TRUE(w.Result());
    EXPECT_NEAR(*(*w.Diagram())(2, w.Diagram()->GetRowCount() - 1), 2.0, 1e-9);
    ran = true;
    w.close();
  });
  ASSERT_TRUE(ran);
  EXPECT_NEAR(T(), 2.0, 1e-9) << "the last solution stays as the study value";
}

// A task that cannot reach its target ends in the window with the messages the batch line gives (and
// the batch line's failure code); the varied scalar keeps its own value.
TEST_F(BoundaryTaskWindows, AnUnreachableTargetEndsAsTheBatchLineEnds) {
  ASSERT_NE(Open(kBvtFallProject), nullptr);
  Command(1201);  // research
  RunWindow("never", [&](BoundaryTaskRunWindow& w) {
    w.Start();
    EXPECT_FALSE(w.Result());
    w.close();
  });
  const std::vector<std::string> tags = BvtTags(OutputText());
  ASSERT_FALSE(tags.empty());
  EXPECT_EQ(tags.back(), "E5254");
  EXPECT_EQ(T(), 1.0);
  CloseAll();
  EXPECT_EQ(BvtTags(Batch("never", 7)), tags);
}

// A target text that gives no value is refused with a box before anything runs, and the project saves
// byte for byte as before; Stop, and a close during a solution, end it unsolved with T at its own value.
TEST_F(BoundaryTaskWindows, RefusedTargetsChangeNothingAndStopOrCloseEndTheSolution) {
  ASSERT_NE(Open(kBvtFallProject), nullptr);
  const std::string before = SaveAs("before.vlr");
  Command(1201);  // research
  BoundaryTask* when = Task("when");
  ASSERT_NE(when, nullptr);
  onDialog_ = [&](QDialog& dialog) {
    auto* w = dynamic_cast<BoundaryTaskRunWindow*>(&dialog);
    if (!w) return;
    for (const char* text : {"", "no such thing", "1 [m"}) {
      SCOPED_TRACE(text);
      w->List(0)->topLevelItem(0)->setText(1, text);
      w->Start();
      EXPECT_FALSE(w->Result());
      EXPECT_EQ(w->Diagram()->GetRowCount(), 0) << "nothing ran";
      ASSERT_FALSE(w->Warnings().empty());
      EXPECT_NE(w->Warnings().back().find("5407"), std::string::npos) << w->Warnings().back();
    }
    w->close();
  };
  EXPECT_FALSE(when->Execute(true));
  EXPECT_EQ(T(), 1.0);
  for (const bool byClose : {false, true}) {
    SCOPED_TRACE(byClose ? "close" : "stop");
    bool acted = false;
    onDialog_ = [&](QDialog& dialog) {
      auto* w = dynamic_cast<BoundaryTaskRunWindow*>(&dialog);
      if (!w) return;
      acted = true;
      w->SetRowWatch([w, byClose] {
        if (byClose)
          w->close();
        else
          w->Stop();
      });
      w->Start();
      EXPECT_FALSE(w->Result());
      EXPECT_LE(w->Diagram()->GetRowCount(), 2);
      EXPECT_EQ(w->isVisible(), !byClose);
      if (!byClose) w->close();
    };
    EXPECT_FALSE(when->Execute(true));
    onDialog_ = nullptr;
    EXPECT_TRUE(acted);
    EXPECT_NE(OutputText().find("E5254"), std::string::npos) << OutputText();
    EXPECT_EQ(T(), 1.0);
  }
  GetCurrentManager()->EndResearch(false);
  EXPECT_EQ(SaveAs("after.vlr"), before);
}

}  // namespace
