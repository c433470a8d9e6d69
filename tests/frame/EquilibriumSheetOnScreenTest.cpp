// The equilibrium settings' property sheet as a person meets it on a display: chosen from the menu bar
// during the calculation, its first page lists the project's conditions; a condition ticked and given a
// value with the mouse and keys becomes what the equilibrium search holds, and the search then finds
// the closed-form rest state. The model (tests/data/experiments/equilibrium_conditions.vlr): a block of
// 2 kg hangs on a spring of 800 N/m (free length 0.4 m) under a holder that slides on the ground; held at
// the height chosen on the page, the holder stays there and the block rests m·g/k below the spring's
// free length under it. Needs a display (the suite's entry under a window manager gives one); skipped
// elsewhere.
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "platform/WinControls.h"
#include "platform/WinPropSheet.h"
#include "platform/internal/Core.h"
#include "platform/internal/QtBridge.h"
#include "shell/FrameCommands.h"
#include "desk/WindowShell.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

bool EqSheetOnDisplay() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return qpa && std::string(qpa) == "xcb";
}

// Chooses the item `id` of the frame's menus as a person does: its menu opened, the item clicked. False
// when it is missing or greyed.
bool EqSheetChoose(UINT id) { return velto::test::ChooseFromFrameMenus(id) == velto::test::MenuChoice::kChosen; }

double EqSheetSensor(manager* m, const char* name) {
  auto* v = dynamic_cast<mvkBaseVariable*>(m->GetProject()->GetRoot()->FindChild(kvstring(name)));
  if (!v) return NAN;
  velto::kernel_link::ComputingScope computing;
  v->Invalidate();
  double x = NAN;
  v->GetCachedValue(&x);
  return x;
}

std::vector<std::string> EqSheetNames(manager* m) {
  std::vector<std::string> out;
  for (mvkPassport* c : m->stateConditions) out.push_back(c->GetName().str());
  return out;
}

class EquilibriumSheetOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EqSheetOnDisplay()) GTEST_SKIP() << "no display";
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
    boxes = std::make_unique<velto::test::BoxRecorder>(IDOK);
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    ShowWindow(kvShell->GetFrame(), SW_SHOWNORMAL);
    velto::test::PumpMessages();
  }
  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    if (m) {
      if (m->GetProject() && m->GetProject()->IsFixed()) m->EndResearch(false);
      m->Close(false);
      DestroyProjectManager(m);
    }
    program.reset();
    boxes.reset();
  }
  // Runs the sheet from the menu bar; `drive` gets its window, its list of conditions and its tabs.
  void RunSheet(const std::function<void(HWND, QTreeWidget*, QTabBar*)>& drive) {
    bool driven = false;
    platform::SetModalDialogHook([&](HWND sheet, const char* name) {
      EXPECT_STREQ(name, "ConditionEqulibrium");
      QWidget* window = platform::internal::WidgetOf(sheet);
      ASSERT_NE(window, nullptr);
      auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("conditions"));
      auto* tabs = window->findChild<QTabBar*>();
      ASSERT_TRUE(tree && tabs);
      driven = true;
      drive(sheet, tree, tabs);
    });
    ASSERT_TRUE(EqSheetChoose(1405));
    platform::SetModalDialogHook(nullptr);
    EXPECT_TRUE(driven) << "the sheet opened";
  }
  static QPoint Cell(QTreeWidget* tree, QTreeWidgetItem* item, int column) {
    return QPoint(tree->header()->sectionViewportPosition(column) + 6, tree->visualItemRect(item).center().y());
  }
  static QTreeWidgetItem* Row(QTreeWidget* tree, const char* name) {
    const auto found = tree->findItems(QString::fromLatin1(name), Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.front();
  }
  static void Press(HWND sheet, const char* text) {
    for (auto* b : platform::internal::WidgetOf(sheet)->findChildren<QPushButton*>())
      if (b->text() == QString::fromLatin1(text) && b->isVisible()) {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
      }
    ADD_FAILURE() << "no button " << text;
  }

  std::unique_ptr<velto::test::BoxRecorder> boxes;
  std::unique_ptr<velto::test::RunningProgram> program;
  velto::test::TempDir dir;
  manager* m = nullptr;
};

TEST_F(EquilibriumSheetOnScreen, ConditionsTickedOnTheFirstPageAreWhatTheSearchHolds) {
  const std::filesystem::path file = dir.path() / "held.vlr";
  std::filesystem::copy_file(velto::test::DataPath("experiments/equilibrium_conditions.vlr"), file);
  m = CreateProjectManager();
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  velto::frame::ShowProjectWindows(kvShell->GetFrame(), false);
  velto::test::PumpMessages();
  // The calculation mode, as the menu enters it.
  ASSERT_TRUE(EqSheetChoose(1201));
  ASSERT_TRUE(m->GetProject()->IsFixed());
  ASSERT_TRUE(velto::frame::IsCommandEnabled(1405));

  std::string caption;
  std::vector<std::string> tabTexts, headers, rows, valueAfterEdit;
  bool tickedAfterClick = false, parametersShown = false;
  RunSheet([&](HWND sheet, QTreeWidget* tree, QTabBar* tabs) {
    char text[128] = {};
    GetWindowText(sheet, text, sizeof text);
    caption = text;
    for (int i = 0; i < tabs->count(); ++i) tabTexts.push_back(tabs->tabText(i).toStdString());
    for (int k = 0; k < tree->columnCount(); ++k) headers.push_back(tree->headerItem()->text(k).toStdString());
    for (int r = 0; r < tree->topLevelItemCount(); ++r) {
      QTreeWidgetItem* item = tree->topLevelItem(r);
      rows.push_back(item->text(0).toStdString() + (item->checkState(0) == Qt::Checked ? " ticked" : ""));
    }
    QTreeWidgetItem* atValue = Row(tree, "atValue");
    ASSERT_NE(atValue, nullptr);
    // A click on the icon's column ticks the condition; one on its value opens an editor in the cell.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(tree, atValue, 0));
    tickedAfterClick = atValue->checkState(0) == Qt::Checked;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(tree, atValue, 1));
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "0.85 [m]");
    QTest::keyClick(editor, Qt::Key_Return);
    velto::test::PumpMessages();
    valueAfterEdit = {atValue->text(1).toStdString(), atValue->checkState(0) == Qt::Checked ? "ticked" : "not ticked"};
    // The second tab shows the search's parameters; back on the first, the choice is still there.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    parametersShown = SendMessage(sheet, PSM_GETCURRENTPAGEIDX, 0, 0) == 1 && page && GetDlgItem(page, 107);
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
      platform::internal::WidgetOf(sheet)->grab().save(QString::fromUtf8(shots) + "/equilibrium-sheet.png");
    Press(sheet, "OK");
  });
  EXPECT_EQ(caption, "Equilibrium search settings");
  EXPECT_EQ(tabTexts, (std::vector<std::string>{"State conditions", "Search settings"}));
  EXPECT_EQ(headers, (std::vector<std::string>{"Condition", "Value"}));
  EXPECT_EQ(rows, (std::vector<std::string>{"fixJoint", "atValue", "still"})) << "none ticked at first";
  EXPECT_TRUE(tickedAfterClick);
  EXPECT_EQ(valueAfterEdit, (std::vector<std::string>{"0.85 [m]", "ticked"}));
  EXPECT_TRUE(parametersShown);
  EXPECT_EQ(EqSheetNames(m), (std::vector<std::string>{"atValue"}));

  // The frame's equilibrium search holds the holder at the height typed on the page: the block rests
  // m·g/k below the spring's free length under it (within the search's tolerance).
  const double sag = 2.0 * 9.80665 / 800.0;
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1202), velto::test::MenuChoice::kChosen) << "the equilibrium's menu item";
  EXPECT_NEAR(EqSheetSensor(m, "zh"), 0.85, 1e-6);
  EXPECT_NEAR(EqSheetSensor(m, "zb"), 0.85 - 0.4 - sag, 7.02e-5);

  // Opened again, the page shows the choice ticked; cancelled, the choice stays what it was.
  std::vector<std::string> again;
  RunSheet([&](HWND sheet, QTreeWidget* tree, QTabBar*) {
    for (int r = 0; r < tree->topLevelItemCount(); ++r) {
      QTreeWidgetItem* item = tree->topLevelItem(r);
      again.push_back(item->text(0).toStdString() + (item->checkState(0) == Qt::Checked ? " ticked" : ""));
    }
    QTreeWidgetItem* atValue = Row(tree, "atValue");
    ASSERT_NE(atValue, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(tree, atValue, 0));
    QTreeWidgetItem* fixJoint = Row(tree, "fixJoint");
    ASSERT_NE(fixJoint, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(tree, fixJoint, 0));
    Press(sheet, "Cancel");
  });
  EXPECT_EQ(again, (std::vector<std::string>{"fixJoint", "atValue ticked", "still"}));
  EXPECT_EQ(EqSheetNames(m), (std::vector<std::string>{"atValue"}));

  // The holder's slide fixed instead, from the starting position of a new calculation: the holder
  // stays at z = 1 m, which it would leave without the condition.
  RunSheet([&](HWND sheet, QTreeWidget* tree, QTabBar*) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(tree, Row(tree, "atValue"), 0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(tree, Row(tree, "fixJoint"), 0));
    Press(sheet, "OK");
  });
  EXPECT_EQ(EqSheetNames(m), (std::vector<std::string>{"fixJoint"}));
  m->EndResearch(false);
  ASSERT_TRUE(m->BeginResearch());
  velto::test::PumpMessages();
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1202), velto::test::MenuChoice::kChosen) << "the equilibrium's menu item";
  EXPECT_NEAR(EqSheetSensor(m, "zh"), 1.0, 1e-6);
  EXPECT_NEAR(EqSheetSensor(m, "zb"), 1.0 - 0.4 - sag, 7.02e-5);
}

}  // namespace
