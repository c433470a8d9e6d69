// The condition dialogs as a person meets them on a display: a new condition change chosen from the
// Project menu's "New command" submenu opens "ConditionEdit" in the interface's language, the
// conditions are ticked and given their values with mouse clicks and typed keys, and the command that is
// confirmed brings the slider-crank (crank r = 0.2 m, rod l = 0.6 m) to the position the crank's geometry
// gives when it runs. Needs a display (the suite's entry under a window manager gives one); skipped
// elsewhere.
#include "experiments/Command.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "platform/WinControls.h"
#include "platform/internal/Core.h"
#include "shell/FrameCommands.h"
#include "desk/WindowShell.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QTimer>
#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

bool CondMenusOnDisplay() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return qpa && std::string(qpa) == "xcb";
}

// Opens the bar's menu `title`, then its submenu `sub`, and chooses the item `id` there with clicks, as a
// person does; false when one of them is missing or greyed.
bool CondMenusChoose(const QString& title, const QString& sub, UINT id) {
  return velto::test::ChooseAlongMenuPath({title, sub}, id);
}

double CondMenusSensor(manager* m, const char* name) {
  auto* v = dynamic_cast<mvkBaseVariable*>(m->GetProject()->GetRoot()->FindChild(kvstring(name)));
  if (!v) return NAN;
  velto::kernel_link::ComputingScope computing;
  v->Invalidate();
  double x = NAN;
  v->GetCachedValue(&x);
  return x;
}

class ConditionMenusOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CondMenusOnDisplay()) GTEST_SKIP() << "no display";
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

  std::unique_ptr<velto::test::BoxRecorder> boxes;
  std::unique_ptr<velto::test::RunningProgram> program;
  velto::test::TempDir dir;
  manager* m = nullptr;
};

TEST_F(ConditionMenusOnScreen, ANewConditionChangeFromTheMenuIsEditedWithTheMouseAndMovesTheCrank) {
  const std::filesystem::path file = dir.path() / "crank.vlr";
  std::filesystem::copy_file(velto::test::DataPath("experiments/slider_crank_conditions.vlr"), file);
  m = CreateProjectManager();
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  velto::frame::ShowProjectWindows(kvShell->GetFrame(), false);
  velto::test::PumpMessages();

  std::string title;
  std::vector<std::string> headers;
  std::vector<std::string> row;
  int columnWidth = 0, viewportWidth = 0;
  platform::SetModalDialogHook([&](HWND d, const char*) {
    QTreeWidget* tree = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && (tree = w->findChild<QTreeWidget*>(QStringLiteral("conditions")))) {
        title = w->windowTitle().toStdString();
        break;
      }
    ASSERT_NE(tree, nullptr);
    for (int k = 0; k < 3; ++k) headers.push_back(tree->headerItem()->text(k).toStdString());
    columnWidth = tree->columnWidth(1);
    viewportWidth = tree->viewport()->width();
    QTreeWidgetItem* tip = tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
    ASSERT_NE(tip, nullptr);
    const int y = tree->visualItemRect(tip).center().y();
    const auto cell = [&](int column) { return QPoint(tree->header()->sectionViewportPosition(column) + 6, y); };
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell(0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell(2));
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "0.05 [m]");
    QTest::keyClick(editor, Qt::Key_Return);
    velto::test::PumpMessages();
    row = {tip->text(0).toStdString(), tip->text(1).toStdString(), tip->text(2).toStdString(),
           tip->checkState(0) == Qt::Checked ? "ticked" : "not ticked"};
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
      tree->window()->grab().save(QString::fromUtf8(shots) + "/condition-edit.png");
    SetDlgItemText(d, 200, "toHalf");
    velto::test::PressControl(d, 416);
  });
  ASSERT_TRUE(CondMenusChoose("Project", "New command", 3005));
  EXPECT_EQ(title, "Change of the current state of the mechanism");
  EXPECT_EQ(headers, (std::vector<std::string>{"Condition", "Change", "Value"}));
  EXPECT_NEAR(columnWidth, viewportWidth / 3, 2) << "three columns share the list's width";
  EXPECT_EQ(row, (std::vector<std::string>{"tipAt", "finalValue:", "0.05 [m]", "ticked"}));
  mvkPassport* made = m->GetProject()->GetRoot()->FindChild(kvstring("toHalf"));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(m->IsModified());

  // The command run in the calculation mode: the tip at 0.05 m, the slider at x + √(l² − r² + x²).
  ASSERT_TRUE(m->BeginResearch());
  auto* command = dynamic_cast<mvkCommand*>(made);
  ASSERT_NE(command, nullptr);
  ASSERT_TRUE(command->Execute(true));
  EXPECT_NEAR(CondMenusSensor(m, "tipX"), 0.05, 1e-9);
  EXPECT_NEAR(CondMenusSensor(m, "sliderX"), 0.05 + std::sqrt(0.32 + 0.0025), 1e-9);
}

}  // namespace
