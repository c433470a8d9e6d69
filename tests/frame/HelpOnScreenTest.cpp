// The help as a person reaches it on a display, in both languages: F1 in the frame, the Help menu's three
// items clicked on the menu bar, the help buttons of the mass view, of the view's display settings and of
// the monitor's sensor dialog, and the object bar's help button followed by a kind. Each opens the help
// window on its page, whose title is read back; a topic without a page opens the contents with a message
// in the window's status line and no box. Needs a display (the suite's entry under a window manager gives
// one); skipped elsewhere.
#include "Interface/DisplaySettingsDialog.h"
#include "Interface/InterfaceMain.h"
#include "Interface/MassSumDialog.h"
#include "desk/WindowShell.h"
#include "editor/ObjectEditor.h"
#include "files/ProjectManager.h"
#include "kit/ObjectBar.h"
#include "kit/Toolbar.h"
#include "model/Manager.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinHelp.h"
#include "platform/internal/Core.h"
#include "shell/FrameCommands.h"
#include "tests/frame/FrameMenuClicks.h"
#include "ui/BenchBar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "ui/BenchWindow.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

bool HelpTestOnDisplay() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return qpa && std::string(qpa) == "xcb";
}

QWidget* HelpTestWidget(HWND hwnd) {
  const auto record = platform::internal::FindWindowRecord(hwnd);
  return record ? record->widget : nullptr;
}

// Runs messages until the help window shows a page, or for at most two seconds.
platform::HelpWindowState HelpShown() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  platform::HelpWindowState state;
  do {
    velto::test::PumpMessages();
    state = platform::GetHelpWindowState();
  } while (!(state.open && !state.pageTitle.empty()) && std::chrono::steady_clock::now() < until);
  velto::test::Settle();
  return platform::GetHelpWindowState();
}

// What a page is expected to show: its file (and anchor) and its title in English and in Russian.
struct HelpPage {
  const char* page;
  const char* english;
  const char* russian;
};

class HelpOnScreen : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!HelpTestOnDisplay()) GTEST_SKIP() << "no display";
    // The test program is not beside the pages: they are found beside the program.
    ::setenv("VELTO_HELP_DIR", velto::test::ProgramPath().parent_path().string().c_str(), 1);
    velto::test::WriteSettings(std::string("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"") +
                               GetParam() + "\"\n");
    boxes = std::make_unique<velto::test::BoxRecorder>(IDCANCEL);
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    ShowWindow(kvShell->GetFrame(), SW_SHOWNORMAL);
    velto::test::Settle();
  }
  void TearDown() override {
    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    SetModalQtDialogHook(nullptr);
    platform::SetModalDialogHook(nullptr);
    if (m) {
      if (m->GetProject() && m->GetProject()->IsFixed()) m->EndResearch(false);
      m->Close(false);
      DestroyProjectManager(m);
    }
    program.reset();
    if (boxes) {
      EXPECT_TRUE(boxes->boxes.empty()) << "help never asks in a box";
    }
    boxes.reset();
  }
  bool English() const { return std::string(GetParam()) == "english"; }

  // The help window shows the page with its title in the test's language.
  void ExpectPage(const HelpPage& expected, const char* how) {
    const platform::HelpWindowState state = HelpShown();
    EXPECT_TRUE(state.open) << how;
    EXPECT_EQ(state.page, expected.page) << how;
    const std::string title = English() ? expected.english : expected.russian;
    EXPECT_EQ(state.pageTitle, title) << how;
    EXPECT_NE(state.windowTitle.find(title), std::string::npos) << how << ": " << state.windowTitle;
    EXPECT_TRUE(state.status.empty()) << how << ": " << state.status;
    EXPECT_NE(state.folder.find(English() ? "/eng/help" : "/rus/help"), std::string::npos) << state.folder;
    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    velto::test::PumpMessages();
  }

  void Open(const char* example) {
    fs::copy_file(velto::test::SourceDir() / "examples" / example, dir / example);
    m = CreateProjectManager();
    ASSERT_TRUE(m && m->Open(kvstring((dir / example).string()), true, false));
    velto::frame::ShowProjectWindows(kvShell->GetFrame(), false);
    velto::test::Settle();
  }

  // Clicks the item `id` of the frame's last menu (Help) with the mouse.
  void ClickHelpMenuItem(UINT id) {
    QWidget* frame = HelpTestWidget(kvShell->GetFrame());
    ASSERT_NE(frame, nullptr);
    auto* bar = frame->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QAction* help = nullptr;
    for (QAction* top : bar->actions())
      if (top->menu()) help = top;
    ASSERT_NE(help, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(help).center());
    velto::test::PumpMessages();
    QMenu* menu = help->menu();
    ASSERT_TRUE(menu->isVisible());
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || a->data().toUInt() != id) continue;
      ASSERT_TRUE(a->isEnabled()) << id;
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
      return;
    }
    FAIL() << "no item " << id;
  }

  std::unique_ptr<velto::test::BoxRecorder> boxes;
  std::unique_ptr<velto::test::RunningProgram> program;
  velto::test::TempDir dir;
  manager* m = nullptr;
};

// F1 in the frame (the window's page) and the Help menu's items: the contents, the user's guide and the
// examples.
TEST_P(HelpOnScreen, F1AndTheHelpMenuOpenTheirPages) {
  const HelpPage contents{"contents.html", "Contents", "Содержание"};
  // F1 with no child window active: the page on the window.
  QWidget* frame = HelpTestWidget(kvShell->GetFrame());
  ASSERT_NE(frame, nullptr);
  frame->activateWindow();
  velto::test::Settle();
  QTest::keyClick(frame, Qt::Key_F1);
  ExpectPage({"window.html", "The window and its menus", "Окно программы и меню"}, "F1");

  ClickHelpMenuItem(1606);
  ExpectPage(contents, "Help / Contents");
  ClickHelpMenuItem(1607);
  ExpectPage({"guide.html", "Getting started", "Начало работы"}, "Help / User's guide");
  ClickHelpMenuItem(1609);
  ExpectPage({"examples.html", "Example projects", "Примеры проектов"}, "Help / Examples");
}

// The help buttons of dialogs (and F1 in two of them): the mass view, the view's display settings and the
// monitor's and the board's choice of sensors.
TEST_P(HelpOnScreen, HelpButtonsOfDialogsOpenTheirPages) {
  ASSERT_NO_FATAL_FAILURE(Open("slider-crank.vlr"));
  int clicked = 0;
  bool byKey = false;  // F1 in place of the button
  SetModalQtDialogHook([&](QDialog& dialog) {
    if (dynamic_cast<velto::iface::dlgMassSum*>(&dialog) || dynamic_cast<velto::iface::DisplaySettingsDialog*>(&dialog)) {
      auto* help = dialog.findChild<QPushButton*>(QStringLiteral("help"));
      if (help) {
        velto::test::Settle();
        if (byKey) QTest::keyClick(&dialog, Qt::Key_F1);
        else QTest::mouseClick(help, Qt::LeftButton);
        ++clicked;
      }
    }
    if (dialog.isVisible()) dialog.reject();
  });
  const HelpPage mass{"mass.html", "Mass properties", "Массово-инерционные характеристики"};
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1402), velto::test::MenuChoice::kChosen);
  EXPECT_EQ(clicked, 1) << "the mass view has a help button";
  ExpectPage(mass, "the mass view's help button");
  byKey = true;
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1402), velto::test::MenuChoice::kChosen);
  ExpectPage(mass, "F1 in the mass view");
  byKey = false;

  velto::ui::BenchWindow* bench = velto::ui::BenchWindow::Find(m);
  ASSERT_NE(bench, nullptr);
  ASSERT_TRUE(velto::test::ClickToolbarButton(bench->GetBar()->GetToolbar(), 2123)) << "the display settings' button";
  EXPECT_EQ(clicked, 3) << "the display settings have a help button";
  ExpectPage({"views.html#display-settings", "3-D views", "Трёхмерные виды"}, "the display settings' help");
  SetModalQtDialogHook(nullptr);

  // The dialogs of calculation mode made from templates: the monitor's and the board's sensors, by their
  // help buttons, and the board's by F1.
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen) << "calculation mode";
  ASSERT_TRUE(m->GetProject()->IsFixed());
  struct TemplateHelp {
    UINT command;
    const char* dialog;
    int button;  // 0: F1 on the dialog
    HelpPage page;
  };
  for (const TemplateHelp& t :
       {TemplateHelp{1311, "MonitorDialog", 106, {"monitors.html", "Monitors and boards", "Мониторы и табло"}},
        TemplateHelp{1312, "BoardDialog", 107, {"monitors.html#boards", "Monitors and boards", "Мониторы и табло"}},
        TemplateHelp{1312, "BoardDialog", 0, {"monitors.html#boards", "Monitors and boards", "Мониторы и табло"}}}) {
    bool pressed = false;
    platform::SetModalDialogHook([&](HWND dialog, const char* name) {
      if (std::string(name) == t.dialog && t.button == 0) {
        if (QWidget* d = HelpTestWidget(dialog)) {
          QTest::keyClick(d, Qt::Key_F1);
          pressed = true;
        }
      } else if (std::string(name) == t.dialog) {
        auto* help = qobject_cast<QPushButton*>(HelpTestWidget(GetDlgItem(dialog, t.button)));
        if (help && help->isVisible()) {
          QTest::mouseClick(help, Qt::LeftButton);
          pressed = true;
        }
      }
      velto::test::PressControl(dialog, IDCANCEL);
    });
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(t.command), velto::test::MenuChoice::kChosen) << t.dialog;
    platform::SetModalDialogHook(nullptr);
    EXPECT_TRUE(pressed) << t.dialog << " has a help button";
    ExpectPage(t.page, t.dialog);
  }
}

// The object bar's help button, then a kind: the kind's page (generated from the catalogue), twice; the
// mode ends with the click, so a third click on a kind chooses it and opens no help.
TEST_P(HelpOnScreen, TheObjectBarsHelpPickOpensThePageOfTheKind) {
  ASSERT_NO_FATAL_FAILURE(Open("pendulum.vlr"));
  Toolbar* buttons = ObjectBar::GetToolbar();
  ASSERT_NE(buttons, nullptr);
  const auto click = [&](int id) {
    auto* bar = qobject_cast<QToolBar*>(HelpTestWidget(buttons->FindBar(id)));
    ASSERT_NE(bar, nullptr) << id;
    ASSERT_FALSE(bar->actions().isEmpty());
    QWidget* button = bar->widgetForAction(bar->actions().front());
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
    velto::test::PumpMessages();
  };
  struct Kind {
    int code;
    HelpPage page;
  };
  for (const Kind& k : {Kind{111, {"kind-point.html", "Point (point)", "Точка (point)"}},
                        Kind{112, {"kind-body.html", "Body (body)", "Тело (body)"}}}) {
    ASSERT_NO_FATAL_FAILURE(click(415));
    EXPECT_TRUE(ObjectBar::IsHelpPick());
    ASSERT_NO_FATAL_FAILURE(click(k.code));
    EXPECT_FALSE(ObjectBar::IsHelpPick());
    ExpectPage(k.page, k.page.page);
  }
  click(111);
  velto::test::Settle();
  EXPECT_FALSE(platform::GetHelpWindowState().open) << "out of the mode a kind is chosen, not explained";
}

// The object editor making a sphere: its help button on the object (415) opens the kind's page at the way
// the object is made, its own help button (101) the page on the editor.
TEST_P(HelpOnScreen, TheObjectEditorsHelpButtonsOpenTheKindsWayAndTheEditorsPage) {
  ASSERT_NO_FATAL_FAILURE(Open("pendulum.vlr"));
  mvkObjectStruct* catalogue = GetObjectStruct();
  const int solid = catalogue->FindType(kvstring("solid"));
  velto::editor::StartNewObject(solid, catalogue->FindMethod(kvstring("sphere"), solid));
  velto::test::Settle();
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  const auto click = [&](int id) {
    auto* button = qobject_cast<QPushButton*>(HelpTestWidget(GetDlgItem(editor->GetWindow(), id)));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  };
  ASSERT_NO_FATAL_FAILURE(click(415));
  ExpectPage({"kind-solid.html#m-sphere", "Solid (solid)", "Твёрдое тело (форма) (solid)"}, "the object's help");
  ASSERT_NO_FATAL_FAILURE(click(101));
  ExpectPage({"editor.html", "The object editor", "Редактор объектов"}, "the editor's help");
  editor->Cancel();
  velto::test::PumpMessages();
}

// A topic that has no page: the contents, and the message in the help window's status line.
TEST_P(HelpOnScreen, ATopicWithoutAPageOpensTheContentsWithAMessage) {
  kvShell->ShowHelpTopic("::/noSuchTopic1_p9.htm");
  const platform::HelpWindowState state = HelpShown();
  EXPECT_TRUE(state.open);
  EXPECT_EQ(state.page, "contents.html");
  EXPECT_NE(state.status.find("noSuchTopic1_p9.htm"), std::string::npos) << state.status;
}

INSTANTIATE_TEST_SUITE_P(Languages, HelpOnScreen, ::testing::Values("english", "russian"));

}  // namespace
