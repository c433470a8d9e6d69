// The frame's commands that make a new analysis task (Monte Carlo, optimisation, function plot,
// boundary-value task, identification), items of the frame's menu, open its editor at once: cancelled, also after a refused OK that
// made rows, the task goes with every object made for it and the saved project is byte for byte as it
// was; accepted, the task stands in the project under the editor's name, after the command it runs.
#include "Interface/BoundaryTaskDialogs.h"
#include "Interface/IdentificationDialog.h"
#include "Interface/MonteCarloDialogs.h"
#include "Interface/OptimizationDialogs.h"
#include "Interface/PlotFxDialogs.h"
#include "desk/MenuOfCommand.h"
#include "studies/BoundaryTask.h"
#include "tests/frame/StudyWindowsFixture.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

namespace {

const char* kNewTaskProject =
    "scalar gAcc=9.80665 [m/s2];\n"
    "scalar T=1 [s];\n"
    "scalar zero=0 [m];\n"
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
    "set dynamics = fall;\n";

class NewStudyCommands : public velto::test::StudyWindowsFixture {
 protected:
  // The editor of type D met through the frame's command `id`: the scalar T is added in its first list
  // mode, OK is refused (nothing to measure yet), and the editor is cancelled.
  template <class D>
  void CancelAfterARefusedOK(UINT id) {
    bool acted = false;
    onDialog_ = [&](QDialog& dialog) {
      auto* d = dynamic_cast<D*>(&dialog);
      if (!d) return;
      acted = true;
      EXPECT_FALSE(d->NameField()->text().isEmpty()) << "a new task shows a generated name";
      ASSERT_TRUE(d->SelectInTree(Object("T")));
      EXPECT_TRUE(d->AddSelected());
      d->PressOK();
      EXPECT_TRUE(d->isVisible()) << "OK without a measured quantity is refused";
      EXPECT_FALSE(d->Warnings().empty());
      d->reject();
    };
    Command(id);
    onDialog_ = nullptr;
    EXPECT_TRUE(acted);
  }
  int Commands() {
    int n = 0;
    saList<mvkPassport> children = GetCurrentManager()->GetRoot()->GetChildren();
    for (ListNode* node = children.GetHeadNode(); node; node = node->next)
      if (static_cast<mvkPassport*>(node->item)->GetType(false) == 301) ++n;
    return n;
  }
};

TEST_F(NewStudyCommands, ACancelledNewTaskLeavesTheProjectAsItWas) {
  struct Case {
    const char* kind;
    UINT id;
    void (NewStudyCommands::*cancel)(UINT);
  } cases[] = {
      {"Monte Carlo", 3000, &NewStudyCommands::CancelAfterARefusedOK<velto::iface::MonteCarloDialog>},
      {"optimisation", 3012, &NewStudyCommands::CancelAfterARefusedOK<velto::iface::OptimizationDialog>},
      {"function plot", 3014, &NewStudyCommands::CancelAfterARefusedOK<velto::iface::PlotFxDialog>},
      {"boundary task", 3020, &NewStudyCommands::CancelAfterARefusedOK<velto::iface::BoundaryTaskDialog>},
      {"identification", 3022, &NewStudyCommands::CancelAfterARefusedOK<velto::iface::IdentificationDialog>},
  };
  ASSERT_NE(Open(kNewTaskProject), nullptr);
  const std::string before = SaveAs("before.vlr");
  const int commands = Commands();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The item stands in a submenu of the frame's menu, enabled as that opens.
    HMENU bar = kvShell->GetFrameMenu();
    HMENU holder = FindMenuOfCommand(bar, static_cast<int>(c.id), true);
    ASSERT_NE(holder, nullptr);
    EXPECT_NE(holder, bar);
    for (int i = 0; i < GetMenuItemCount(bar); ++i)
      if (HMENU popup = GetSubMenu(bar, i); popup && FindMenuOfCommand(popup, static_cast<int>(c.id), true))
        SendMessage(kvShell->GetFrame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_FALSE(GetMenuState(holder, c.id, MF_BYCOMMAND) & MF_GRAYED);
    (this->*c.cancel)(c.id);
    EXPECT_EQ(Commands(), commands);
    EXPECT_FALSE(GetCurrentManager()->IsModified());
    EXPECT_EQ(SaveAs("after-cancel.vlr"), before);
  }
}

TEST_F(NewStudyCommands, AnAcceptedNewTaskStandsUnderItsNameAfterItsCommand) {
  ASSERT_NE(Open(kNewTaskProject), nullptr);
  bool acted = false;
  onDialog_ = [&](QDialog& dialog) {
    auto* d = dynamic_cast<velto::iface::BoundaryTaskDialog*>(&dialog);
    if (!d) return;
    acted = true;
    d->NameField()->setText("reach");
    d->CommandField()->setText("fall");
    ASSERT_TRUE(d->SelectInTree(Object("T")));
    EXPECT_TRUE(d->AddSelected());
    d->SetVariedMode(false);
    ASSERT_TRUE(d->SelectInTree(Object("height")));
    EXPECT_TRUE(d->AddSelected());
    ASSERT_EQ(d->Conditions()->topLevelItemCount(), 1);
    d->Conditions()->topLevelItem(0)->setText(1, "zero");
    d->PressOK();
    EXPECT_FALSE(d->isVisible()) << (d->Warnings().empty() ? std::string() : d->Warnings().back());
  };
  Command(3020);
  onDialog_ = nullptr;
  ASSERT_TRUE(acted);
  auto* task = dynamic_cast<BoundaryTask*>(Object("reach"));
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->GetParam(6), Object("fall"));
  EXPECT_TRUE(GetCurrentManager()->IsModified());
  const std::string saved = SaveAs("after-ok.vlr");
  const auto at = saved.find("command reach=boundaryProblem( list( T ), list( height ), list( zero )");
  EXPECT_NE(at, std::string::npos) << saved;
  EXPECT_LT(saved.find("command fall="), at);
}

}  // namespace
