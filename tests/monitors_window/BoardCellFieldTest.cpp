// The cell field of a board when the person turns to another program: what was typed goes into the cell
// and the field closes; a text that does not read keeps the field open with its message.
#include "desk/WindowShell.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "monitors/DigitalBoard.h"
#include "files/ProjectManager.h"
#include "platform/WinUser.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ListCellClicks.h"
#include "tests/support/TestSupport.h"
#include "texted/ListCellEdit.h"
#include "texted/UnitsPopup.h"

#include <gtest/gtest.h>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QCursor>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Types the text over the field's text without pressing Enter.
void TypeIntoOpenField(const char* text) {
  auto* field = qobject_cast<QLineEdit*>(platform::internal::WidgetOf(GetListViewCellEdit()));
  ASSERT_NE(field, nullptr);
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, QString::fromLatin1(text));
  velto::test::PumpMessages();
}

// The window system tells the program that another program has become the active one (the report the
// program's window layer turns into WM_ACTIVATEAPP to its top-level windows).
void AnotherProgramActivated() {
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  velto::test::PumpMessages();
}

// The pendulum in calculation mode with a board of its sensor x (one row: name, value, units), on the
// frame the person sees.
class BoardCellField : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", file);
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
    boxes = std::make_unique<velto::test::BoxRecorder>(IDCANCEL);
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    m = CreateProjectManager();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
    ShowWindow(kvShell->GetFrame(), SW_SHOWNORMAL);
    velto::test::PumpMessages();
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen);  // calculation mode
    velto::test::PumpMessages();
    mvkPassport* x = m->GetProject()->GetRoot()->FindChild(kvstring("x"));
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(velto::monitors::OpenBoardForObjects({x}, kvstring()));
    b = velto::monitors::board::Of(reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDIGETACTIVE, 0, 0)));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->GetRowCount(), 1);
    EXPECT_EQ(b->CellText(0, 1), "  5.0000e-01");
    UnitsPopup::SetMenuActive(false);  // "[" opens no units menu while typing here
  }
  void TearDown() override {
    UnitsPopup::SetMenuActive(true);
    if (m) {
      if (m->GetProject() && m->GetProject()->IsFixed()) m->EndResearch(false);
      m->Close(false);
      DestroyProjectManager(m);
    }
    velto::test::Settle(std::chrono::seconds(3));
    program.reset();
    boxes.reset();
  }

  velto::test::TempDir dir;
  std::filesystem::path file = dir / "pendulum.vlr";
  std::unique_ptr<velto::test::BoxRecorder> boxes;
  std::unique_ptr<velto::test::RunningProgram> program;
  manager* m = nullptr;
  velto::monitors::board* b = nullptr;
};

TEST_F(BoardCellField, TurningToAnotherProgramPutsTheTypedTextIntoTheCell) {
  // Millimetres typed, then another program activated: the field closes and the cell shows them.
  ASSERT_NE(velto::test::ClickCellForField(b->GetList(), 0, 2), nullptr);
  TypeIntoOpenField("[mm]");
  AnotherProgramActivated();
  EXPECT_EQ(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(b->CellText(0, 2), "[mm]");
  EXPECT_EQ(b->CellText(0, 1), "  5.0000e+02");

  // Seconds do not measure a length: the field stays open with the message, the cell as it was.
  const std::size_t shown = boxes->boxes.size();
  HWND field = velto::test::ClickCellForField(b->GetList(), 0, 2);
  ASSERT_NE(field, nullptr);
  TypeIntoOpenField("[s]");
  AnotherProgramActivated();
  EXPECT_EQ(GetListViewCellEdit(), field);
  EXPECT_GT(boxes->boxes.size(), shown);
  EXPECT_EQ(b->CellText(0, 2), "[mm]");
  // Activated again (no change), then Escape leaves the cell as it was.
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  velto::test::PumpMessages();
  EXPECT_EQ(GetListViewCellEdit(), field);
  if (auto* edit = qobject_cast<QLineEdit*>(platform::internal::WidgetOf(field))) QTest::keyClick(edit, Qt::Key_Escape);
  velto::test::PumpMessages();
  EXPECT_EQ(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(b->CellText(0, 2), "[mm]");

  // The name cell is shown for copying only: the field closes and the name stays.
  ASSERT_NE(velto::test::ClickCellForField(b->GetList(), 0, 0), nullptr);
  TypeIntoOpenField("y");
  AnotherProgramActivated();
  EXPECT_EQ(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(b->CellText(0, 0), "x");
}

// The same with another program's window on the display: the pointer moved onto it (the window manager's
// focus follows the pointer) makes it the active one, and the millimetres typed are in the cell.
TEST_F(BoardCellField, ThePointerOnAnotherProgramsWindowPutsTheTypedTextIntoTheCell) {
  if (QGuiApplication::platformName() != "xcb" || !std::getenv("VELTO_WINDOW_MANAGER"))
    GTEST_SKIP() << "no window manager on an X display";
  const QString other = QStandardPaths::findExecutable("xmessage");
  if (other.isEmpty()) GTEST_SKIP() << "xmessage is not installed";
  ASSERT_NE(velto::test::ClickCellForField(b->GetList(), 0, 2), nullptr);
  TypeIntoOpenField("[mm]");
  QProcess message;
  message.start(other, {"-geometry", "300x120+900+760", "-name", "other", "another program"});
  ASSERT_TRUE(message.waitForStarted(20000));
  // The pointer is moved onto the other window until the program is no longer the active one (the other
  // window appears when its program and the window manager get round to it).
  const bool left = velto::test::WaitFor(
      [] {
        QCursor::setPos(1000, 820);
        return QGuiApplication::applicationState() != Qt::ApplicationActive;
      },
      std::chrono::seconds(60));
  message.kill();
  message.waitForFinished(20000);
  ASSERT_TRUE(left) << "the other program became the active one";
  EXPECT_EQ(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(b->CellText(0, 2), "[mm]");
  EXPECT_EQ(b->CellText(0, 1), "  5.0000e+02");
}

}  // namespace
