// The dialog of the objects verified during the calculation (frame command 1422) and the switch that
// fixes auxiliary objects to the ground (the dialog's check box and frame command 1421), on the
// slider-crank example in the running program.
#include "Interface/RefBook.h"
#include "desk/Broadcasts.h"
#include "kit/ObjectTrees.h"
#include "kit/TypeIcons.h"
#include "model/AutoAttaching.h"
#include "model/Globals.h"
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "platform/internal/QtBridge.h"
#include "shell/ObjectMenu.h"

#include "tests/support/ChildWindowClicks.h"
#include "tests/objman/SliderCrankFixture.h"
#include "tests/support/DialogClicks.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class VerifiedObjects : public velto::test::SliderCrankProject {
 protected:
  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    velto::objmenu::ObjectMenuTracker() = nullptr;
    SetHighlightSetting(false);
    if (velto::iface::GetRefBook()) velto::iface::CloseRefBook();
    if (manager_ && manager_->GetProject() && manager_->GetProject()->IsFixed()) manager_->EndResearch(true);
    SliderCrankProject::TearDown();
  }

  // Frame command 1422 with `act` run on the open dialog; false when no dialog opened.
  bool Run(const std::function<void(HWND)>& act) {
    bool opened = false;
    platform::SetModalDialogHook([&](HWND dialog, const char* name) {
      opened = true;
      EXPECT_STREQ(name, "POSVERIFY");
      act(dialog);
      if (velto::test::DialogShown(dialog)) velto::test::TypeInDialog(dialog, Qt::Key_Escape);
    });
    // The command has no item on the frame's menus: given as its callers give it.
    SendMessage(kvShell->GetFrame(), WM_COMMAND, 1422, 0);
    platform::SetModalDialogHook(nullptr);
    return opened;
  }

  static bool Ticked(HWND dialog) { return IsDlgButtonChecked(dialog, 100) == BST_CHECKED; }
  static void Click(HWND dialog, int id) { velto::test::PressControl(dialog, id); }
  static QTreeWidget* ListWidget(HWND dialog) {
    return dynamic_cast<QTreeWidget*>(platform::internal::WidgetOf(GetDlgItem(dialog, 200)));
  }
  static std::vector<mvkPassport*> Rows(HWND dialog) {
    HWND list = GetDlgItem(dialog, 200);
    std::vector<mvkPassport*> out;
    const int n = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) out.push_back(ListView::ObjectAt(list, i));
    return out;
  }
  AutoAttaching& Attaching() { return manager_->GetProject()->GetAutoAttaching(); }
};

// During research the list holds the project's state objects and their number; choosing a row highlights
// its object (the reference book follows), a right click on a row opens the object's menu.
TEST_F(VerifiedObjects, TheStateObjectsAreListedAndTheirRowsLeadToTheirObjects) {
  // Two lines drawn between points of different links: they move with the bodies, and nothing uses them.
  const std::filesystem::path file = dir_ / "slider-crank.vlr";
  ASSERT_TRUE(manager_->Close(false));
  velto::test::WriteFile(file, velto::test::ReadFile(file) +
                                   "line crankLine=polyLine( list( a, tip ) );\n"
                                   "line rodLine=polyLine( list( tip, sliderPoint ) );\n");
  ASSERT_TRUE(manager_->Open(kvstring(file.string()), true, false));
  std::vector<mvkPassport*> before;
  ASSERT_TRUE(Run([&](HWND dialog) { before = Rows(dialog); }));
  EXPECT_TRUE(before.empty()) << "nothing is verified while the project is edited";

  ASSERT_TRUE(manager_->BeginResearch());
  // The lines are the objects the calculation verifies (the bodies' own parts are placed with their bodies).
  const std::vector<mvkPassport*> expected{Object("crankLine"), Object("rodLine")};
  ASSERT_TRUE(expected[0] && expected[1]);

  EXPECT_EQ(velto::test::ChooseFromFrameMenus(2205), velto::test::MenuChoice::kChosen);
  ASSERT_NE(velto::iface::GetRefBook(), nullptr);
  SetHighlightSetting(true);
  std::vector<std::string> menuHeaders;
  velto::objmenu::ObjectMenuTracker() = [&](HMENU menu) {
    char text[256] = {};
    GetMenuString(menu, 0, text, sizeof text, MF_BYPOSITION);
    menuHeaders.emplace_back(text);
    return 0;
  };
  const int iconUsers = GetTypeIconUsers();
  std::vector<mvkPassport*> rows;
  char count[16] = {};
  mvkPassport* highlighted = nullptr;
  ASSERT_TRUE(Run([&](HWND dialog) {
    rows = Rows(dialog);
    GetDlgItemText(dialog, 300, count, sizeof count);
    QTreeWidget* list = ListWidget(dialog);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->topLevelItemCount(), 2);
    // The second row, clicked: the book shows its object.
    QTreeWidgetItem* second = list->topLevelItem(1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(second).center());
    velto::test::PumpMessages();
    highlighted = velto::iface::GetRefBook()->SelectedObject();
    // A right click on the first row, and one below the last row (no object: no menu).
    QTreeWidgetItem* first = list->topLevelItem(0);
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualItemRect(first).center());
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(5, list->viewport()->height() - 2));
    Click(dialog, IDOK);
  }));
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(std::string(count), std::to_string(expected.size()));
  EXPECT_EQ(highlighted, rows.size() > 1 ? rows[1] : nullptr);
  ASSERT_EQ(menuHeaders.size(), 1u);
  // The menu's header is the object's definition.
  const std::string definition = std::string(rows[0]->GetName().str()) + "=";
  EXPECT_NE(menuHeaders[0].find(definition), std::string::npos) << menuHeaders[0];
  EXPECT_EQ(GetTypeIconUsers(), iconUsers) << "the dialog gives the pictures back";
}

// The check box shows the option and changes it only with OK; switched on while the project computes, the
// user is told once (text 335) that it applies from the next preparation, and the running calculation
// attaches nothing. The option is not written with the project.
TEST_F(VerifiedObjects, TheFixingOptionChangesOnlyWithOkAndWarnsWhileComputing) {
  const std::string text = Text();
  velto::test::BoxRecorder boxes(IDOK);
  bool shown = true;
  // Ticked and closed with Escape: nothing changes.
  ASSERT_TRUE(Run([&](HWND dialog) {
    shown = Ticked(dialog);
    Click(dialog, 100);
    QTest::keyClick(platform::internal::WidgetOf(GetDlgItem(dialog, 100)), Qt::Key_Escape);
  }));
  EXPECT_FALSE(shown);
  EXPECT_FALSE(Attaching().IsEnabled());
  // Ticked and confirmed: on, without a word while the project is edited.
  ASSERT_TRUE(Run([&](HWND dialog) {
    Click(dialog, 100);
    Click(dialog, IDOK);
  }));
  EXPECT_TRUE(Attaching().IsEnabled());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(Text(), text);
  // The frame command switches it back (it has no item on the frame's menus: given as its callers give it).
  SendMessage(kvShell->GetFrame(), WM_COMMAND, 1421, 0);
  EXPECT_FALSE(Attaching().IsEnabled());
  EXPECT_TRUE(boxes.boxes.empty());

  ASSERT_TRUE(manager_->BeginResearch());
  const std::size_t attached = Attaching().GetRecords().size();
  kvstring warning, caption;
  LoadResString(warning, 335);
  LoadResString(caption, 44);
  // On during research, by the command and by the dialog: one message each, the calculation unchanged.
  SendMessage(kvShell->GetFrame(), WM_COMMAND, 1421, 0);
  EXPECT_TRUE(Attaching().IsEnabled());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, warning);
  EXPECT_EQ(boxes.boxes[0].caption, caption);
  EXPECT_EQ(Attaching().GetRecords().size(), attached);
  ASSERT_TRUE(Run([&](HWND dialog) {
    shown = Ticked(dialog);
    Click(dialog, 100);
    Click(dialog, IDOK);
  }));
  EXPECT_TRUE(shown);
  EXPECT_FALSE(Attaching().IsEnabled());
  EXPECT_EQ(boxes.boxes.size(), 1u) << "switching off says nothing";
  ASSERT_TRUE(Run([&](HWND dialog) {
    Click(dialog, 100);
    Click(dialog, IDOK);
  }));
  EXPECT_TRUE(Attaching().IsEnabled());
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, warning);
  EXPECT_EQ(Attaching().GetRecords().size(), attached);
  manager_->EndResearch(true);
  EXPECT_EQ(Text(), text);
}

}  // namespace
