// The frame's commands as a user reaches them: every command of the table either does something or is
// greyed, in every state of the program; the dispatch order; saving, closing and reopening through the
// commands; the menus' document list and marks; the settings dialog; the close refused during a run;
// files dropped on the frame.
#include "Interface/CalcSettingsDialog.h"
#include "Interface/InterfaceMain.h"
#include "experiments/Command.h"
#include "editor/ObjectEditor.h"
#include "Interface/RefBook.h"
#include "files/JournalSerialize.h"
#include "files/ProjectManager.h"
#include "kernel/KernelState.h"
#include "kernel/Run.h"
#include "model/AssemblyLeast.h"
#include "model/AutoAttaching.h"
#include "model/KernelLink.h"
#include "model/FileServices.h"
#include "model/Manager.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Subproject.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "monitors/Monitor.h"
#include "plots/TableDiagram.h"
#include "platform/WinDragDrop.h"
#include "platform/WinPrint.h"
#include "platform/WinFileDialog.h"
#include "platform/WinGdi.h"
#include "platform/WinControls.h"
#include "platform/WinRegistry.h"
#include "platform/WinStatusBar.h"
#include "platform/internal/Core.h"
#include "kit/Menus.h"
#include "kit/ObjectBar.h"
#include "kit/ProjectBar.h"
#include "kit/Toolbar.h"
#include "platform/WinToolbar.h"
#include "shell/DesktopKitLeast.h"
#include "shell/FrameCommands.h"
#include "shell/FrameDrop.h"
#include "shell/OutputWindow.h"
#include "shell/Startup.h"
#include "shell/VeltoDoc.h"
#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"
#include "desk/WindowShell.h"
#include "platform/WinHelp.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ShownWidgetWatch.h"
#include "tests/support/TestSupport.h"
#include "ui/AnimationDialog.h"
#include "ui/RealTimeDisplay.h"

#include <gtest/gtest.h>

#include <QtGui/QPageLayout>
#include <QtPrintSupport/QPrinter>
#include <QtCore/QTimer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtGui/QHelpEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidgetAction>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QMessageBox>
#include <QtGui/QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velto::test::BoxRecorder;
using velto::test::RunningProgram;

// The program's states as a user meets them: no project, editing, calculation mode, viewing the results
// of a run, and a computation holding the project.
enum class State { NoProject, Editing, Research, Results, Running };

const char* StateName(State s) {
  switch (s) {
    case State::NoProject: return "no project";
    case State::Editing: return "editing";
    case State::Research: return "research";
    case State::Results: return "viewing results";
    case State::Running: return "running";
  }
  return "";
}

// The commands that no state enables, each with its reason: the walks fail on any other command greyed
// in every state.
struct GreyedEverywhere {
  UINT id;
  const char* reason;
};
const GreyedEverywhere kGreyedEverywhere[] = {
    {1106, "closes stored results opened for viewing with Open results, enabled only while they are viewed: the "
              "walk opens none (BarsWalk.StoredResultsOpenedFromTheFileMenuAreClosedFromIt does)"},
    {1109, "edits an assembly of a project that has a file, in editing: the walk edits a new project"},
    {1110, "ends the editing of a subproject: the walk edits none"},
    {1122, "offers the research journal when it differs from the stored one: the walk stores none"},
    {1211, "runs a prepared position trace forward: the walk prepares none"},
    {1523, "arranges minimised windows: the walk minimises none"},
    {3037, "a new command of a kind that the type catalogue does not know"},
    {1525, "closes the windows of the frame: the item before it (close the window) closed the walk's only one"},
    {3010, "back to the start once a run has moved the model, in calculation mode: the walk starts at the start"},
};

// The commands that may be enabled and leave nothing a user can notice, each with its reason.
const GreyedEverywhere kActsUnseen[] = {
    {3024, "the item of the dynamics methods that has no method of its own makes no command"},
    {1112, "the document's operation without arguments does nothing"},
    {1114, "the journal save request: the journal is written as it is recorded"},
    {1116, "the journal command without effect"},
    {1118, "answers whether a project is current"},
};

template <std::size_t N>
const char* ReasonOf(const GreyedEverywhere (&table)[N], UINT id) {
  for (const GreyedEverywhere& g : table)
    if (g.id == id) return g.reason;
  return nullptr;
}

// The pendulum of the examples with a run of 1 s (its journal has 50 frames).
std::string ShortPendulum() {
  std::string text = velto::test::ReadFile(velto::test::SourceDir() / "examples" / "pendulum.vlr");
  const std::string from = "autoRKF5( 4 [s],";
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), "autoRKF5( 1 [s],");
  return text;
}

class FrameCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    // The suite runs in Russian unless VELTO_TEST_LANGUAGE names English (the runs under a window manager
    // take both).
    const char* language = std::getenv("VELTO_TEST_LANGUAGE");
    english_ = language && std::string(language) == "english";
    velto::test::WriteSettings(english_ ? "[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n"
                                        : "");
    program_ = std::make_unique<RunningProgram>();
    // Shown (as a user has it), without the start-up splash's pause.
    ShowWindow(kvShell->GetFrame(), SW_SHOW);
    boxes_ = std::make_unique<BoxRecorder>(IDCANCEL);
    // Every file dialog is answered from names_ (cancelled once they run out); every modal dialog is
    // noted and cancelled.
    platform::SetFileDialogHook([this](const platform::FileDialogRequest& r) {
      fileDialogs_.push_back(r.title);
      requests_.push_back(r);
      platform::FileDialogAnswer a;
      if (!names_.empty()) {
        a.chosen = true;
        a.name = names_.front();
        a.filterIndex = 1;
        names_.erase(names_.begin());
      }
      return a;
    });
    platform::SetModalDialogHook([this](HWND dialog, const char* name) {
      modalDialogs_.push_back(name ? name : "");
      if (onDialog_) onDialog_(dialog, name ? name : "");
      else EndDialog(dialog, IDCANCEL);
    });
    // The Qt dialogs likewise.
    SetModalQtDialogHook([this](QDialog& dialog) {
      modalDialogs_.push_back(dialog.objectName().toStdString());
      if (onQtDialog_) onQtDialog_(dialog);
      else dialog.reject();
    });
    const fs::path source = velto::test::SourceDir() / "examples" / "pendulum.vlr";
    pendulum_ = dir_ / "pendulum.vlr";
    fs::copy_file(source, pendulum_);
    shortRun_ = dir_ / "short-run.vlr";
    velto::test::WriteFile(shortRun_, ShortPendulum());
    // The printer set-up is noted and cancelled.
    platform::PrintDialogHook() = [this](QPrinter&, int&) {
      modalDialogs_.push_back("print set-up");
      return false;
    };
  }
  void TearDown() override {
    platform::PrintDialogHook() = nullptr;
    platform::SetModalDialogHook(nullptr);
    SetModalQtDialogHook(nullptr);
    platform::SetFileDialogHook(nullptr);
    boxes_.reset();
    program_.reset();
    IsStopRequested(true);
  }

  static HWND Frame() { return kvShell->GetFrame(); }
  // The window's own visibility (the frame stays hidden in these tests).
  static bool OwnVisible(HWND h) {
    return h && (static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & WS_VISIBLE) != 0;
  }

  manager* NewProject() {
    manager* m = CreateProjectManager();
    EXPECT_NE(m, nullptr);
    if (m) { EXPECT_TRUE(m->New()); }
    return m;
  }

  manager* OpenPendulum() {
    manager* m = CreateProjectManager();
    EXPECT_NE(m, nullptr);
    if (!m) return nullptr;
    EXPECT_TRUE(m->Open(kvstring(pendulum_.string()), true, false));
    return m;
  }

  void CloseAll() {
    while (!kvShell->GetDocuments().empty()) {
      manager* m = kvShell->GetDocuments().front()->GetManager();
      while (m->GetCommandLockCount() > 0) m->EnableCommands(true);
      if (m->IsJournalView()) m->LeaveJournalView();
      if (m->GetProject() && m->GetProject()->IsFixed()) m->EndResearch(false);
      m->Close(false);
      DestroyProjectManager(m);
    }
  }

  void Enter(State s) {
    CloseAll();
    // So do the help window, the animation dialog and the real-time display: each state starts without them.
    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    if (HWND animation = velto::ui::GetAnimationDialog()) SendMessage(animation, WM_CLOSE, 0, 0);
    if (velto::ui::TimeMachine* tm = velto::ui::TimeMachine::Instance()) SendMessage(tm->GetWindow(), WM_CLOSE, 0, 0);
    // Windows of the MDI client (the output window in its MDI form) start small in a corner.
    for (HWND c = GetWindow(kvShell->GetClient(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      MoveWindow(c, 0, 0, 120, 80, TRUE);
    if (s == State::Editing) NewProject();
    if (s == State::Research || s == State::Running) {
      manager* m = OpenPendulum();
      ASSERT_NE(m, nullptr);
      ASSERT_TRUE(m->BeginResearch()) << "the pendulum enters its research";
      // A computation holds the project as a run does.
      if (s == State::Running) m->DisableCommands(true);
    }
    if (s == State::Results) {
      // A playback of the results ends (the repeat setting, which a command of the walk switches, is off).
      GetProgramProperties().autoRepeatJournal = false;
      manager* m = CreateProjectManager();
      ASSERT_NE(m, nullptr);
      ASSERT_TRUE(m->Open(kvstring(shortRun_.string()), true, false));
      Choose(1201);
      ASSERT_TRUE(m->GetProject()->IsFixed());
      Choose(1204);
      Choose(1213);
      ASSERT_TRUE(m->IsJournalView()) << "the run's journal is viewed";
    }
  }

  // The project tool bar's Qt tool bar and the hints of its buttons (each asked as the pointer rests on
  // the button).
  static QToolBar* BarWidget() {
    const auto record = platform::internal::FindWindowRecord(ProjectBar::GetToolbar());
    return record ? qobject_cast<QToolBar*>(record->widget) : nullptr;
  }
  static std::vector<kvstring> BarHints() {
    std::vector<kvstring> hints;
    if (QToolBar* bar = BarWidget()) {
      for (QAction* a : bar->actions()) {
        if (a->isSeparator() || qobject_cast<QWidgetAction*>(a)) continue;
        a->hover();
        hints.push_back(kvstring::FromUtf8(a->toolTip().toStdString()));
      }
    }
    return hints;
  }

  // The popup of the frame's menu that holds the command, or null.
  static HMENU PopupOf(UINT id) {
    HMENU bar = kvShell->GetFrameMenu();
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
      HMENU sub = GetSubMenu(bar, i);
      if (sub && GetMenuState(sub, id, MF_BYCOMMAND) != 0xFFFFFFFFu) return sub;
    }
    return nullptr;
  }

  // The state a user sees: the menu item as its menu opens, else the command's own rule.
  static bool Enabled(UINT id) {
    if (HMENU popup = PopupOf(id)) {
      SendMessage(Frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
      return (GetMenuState(popup, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
    }
    return velto::frame::IsCommandEnabled(id);
  }

  static bool Checked(UINT id) {
    HMENU popup = PopupOf(id);
    if (!popup) return false;
    SendMessage(Frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    return (GetMenuState(popup, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
  }

  // The command handed to the frame, as the walks of every command and every menu item do (their items
  // are chosen with clicks in the on-screen walk), and for the commands that have no item of their own.
  static void Command(UINT id) {
    SendMessage(Frame(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    velto::test::PumpMessages();
  }
  // The command's item chosen with a click on the frame's menus.
  static void Choose(UINT id) {
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(id), velto::test::MenuChoice::kChosen) << "the item of command " << id;
  }

  // What a user could notice of the program.
  std::string Snapshot() {
    std::ostringstream out;
    out << "docs:";
    for (VeltoDoc* d : kvShell->GetDocuments()) {
      manager* m = d->GetManager();
      project* p = m->GetProject();
      out << " [" << d->GetNumber() << " " << m->GetFileName().ToUtf8() << (m->IsModified() ? " *" : "")
          << (p && p->IsFixed() ? " research" : "") << (m->IsJournalView() ? " view" : "")
          << " journal=" << m->GetResearchJournal() << "/"
          << (m->GetResearchJournal() ? m->GetResearchJournal()->GetFrameCount() : -1)
          << " attach=" << (p && p->GetAutoAttaching().IsEnabled()) << "]";
    }
    out << " current=" << GetCurrentManager() << " time=" << velto::kernel_link::GetModelTime()
        << " boxes=" << boxes_->boxes.size() << " files=" << fileDialogs_.size()
        << " dialogs=" << modalDialogs_.size() << " highlight=" << GetHighlightSetting()
        << " repeat=" << GetProgramProperties().autoRepeatJournal << " beep=" << velto::IsBeepOff()
        << " stop=" << IsStopRequested(false) << " animation=" << (velto::ui::GetAnimationDialog() != nullptr);
    if (HWND kinds = GetTypeBarWindow()) out << " kinds=" << OwnVisible(kinds);
    out << " refBook=" << (velto::iface::GetRefBook() != nullptr) << "/" << velto::iface::IsRefBookDocked();
    if (velto::iface::RefBook* book = velto::iface::GetRefBook()) out << "/" << book->Kind();
    if (const platform::HelpWindowState help = platform::GetHelpWindowState(); help.open) out << " help=" << help.page;
    if (OutputWindow* o = GetOutputWindow()) {
      out << " output=" << OwnVisible(o->GetWindow()) << "/" << o->IsDocked() << "/" << o->PendingCount();
      if (HWND list = o->GetListBox()) out << "/" << SendMessage(list, LB_GETCOUNT, 0, 0);
    }
    // The program's windows of their own (dialogs, tool windows) on screen.
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) shown += w->isVisible();
    out << " windows=" << shown;
    // The windows of the MDI client, where they stand.
    for (HWND c = GetWindow(kvShell->GetClient(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(c, &r);
      out << " child=" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "/" << OwnVisible(c);
    }
    return out.str();
  }

  bool english_ = false;
  velto::test::TempDir dir_;
  fs::path pendulum_;
  fs::path shortRun_;
  std::unique_ptr<RunningProgram> program_;
  std::unique_ptr<BoxRecorder> boxes_;
  std::vector<std::string> names_;
  std::vector<std::string> fileDialogs_;
  std::vector<platform::FileDialogRequest> requests_;
  std::vector<std::string> modalDialogs_;
  std::function<void(HWND, const std::string&)> onDialog_;
  std::function<void(QDialog&)> onQtDialog_;
};

TEST_F(FrameCommands, EveryCommandActsOrIsGreyed) {
  const std::vector<UINT> ids = velto::frame::CommandTableIds();
  ASSERT_EQ(ids.size(), 113u);
  std::set<UINT> enabledSomewhere;
  for (State state : {State::NoProject, State::Editing, State::Research, State::Results, State::Running}) {
    int acted = 0;
    bool fresh = false;
    for (UINT id : ids) {
      if (id == 1113 || id == 1699) continue;  // they close the frame (below)
      // A command that did something leaves another state: the next one starts afresh.
      if (!fresh) {
        Enter(state);
        if (HasFatalFailure()) return;
        fresh = true;
        // The mode marks: exactly one with a project, none without.
        const int marks = Checked(1201) + Checked(1210) + Checked(1213);
        EXPECT_EQ(marks, state == State::NoProject ? 0 : 1) << StateName(state);
      }
      if (!Enabled(id)) continue;
      enabledSomewhere.insert(id);
      // A project-bar button shows the same state as the menu.
      if (HWND bar = ProjectBar::GetToolbar(); bar && SendMessage(bar, TB_COMMANDTOINDEX, id, 0) >= 0) {
        EXPECT_TRUE(SendMessage(bar, TB_ISBUTTONENABLED, id, 0) > 0) << id << " in " << StateName(state);
      }
      // The mode already in force, chosen again, may leave everything as it is.
      const bool currentMode = (id == 1201 || id == 1210 || id == 1213) && Checked(id);
      const std::string before = Snapshot();
      Command(id);
      fresh = false;
      if (!ReasonOf(kActsUnseen, id) && !currentMode) {
        EXPECT_NE(Snapshot(), before) << "command " << id << " is enabled in " << StateName(state)
                                      << " but does nothing";
      }
      ++acted;
    }
    EXPECT_GT(acted, 10) << StateName(state);
  }
  // A command no state enables is out of the user's reach, unless named with its reason.
  for (UINT id : ids) {
    if (id == 1113 || id == 1699) continue;
    const bool named = ReasonOf(kGreyedEverywhere, id) != nullptr;
    EXPECT_TRUE(enabledSomewhere.count(id) || named) << "command " << id << " is greyed in every state";
  }
  CloseAll();
  // Exit, chosen on the File menu, posts the frame's close, which closes the frame.
  ASSERT_TRUE(Enabled(1699));
  Choose(1699);
  EXPECT_FALSE(IsWindow(Frame()));
}

// Every item of the frame's menus as a user meets it: each popup of the menu bar opened, and each popup
// within it as it opens, and every item either greyed or, chosen, doing something the user can notice,
// in every state of the program. The items that lists add as their popup opens (the project's
// commands, the open documents, the subprojects) are walked with the rest.
TEST_F(FrameCommands, EveryMenuItemActsOrIsGreyed) {
  const auto textOf = [](HMENU menu, int position) {
    char text[512] = {};
    GetMenuString(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return std::string(kvstring(text).ToUtf8());
  };
  // An item by its text and the texts of the popups above it (lists grow as documents open and files
  // are used, so positions move).
  using Path = std::vector<std::string>;
  const auto find = [&](HMENU menu, const std::string& text) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
      if (!(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) && textOf(menu, i) == text) return i;
    return -1;
  };
  // Opens the popups along the path as a user does, from the menu bar; the popup that holds the item.
  const auto open = [&](const Path& path) -> HMENU {
    HMENU menu = kvShell->GetFrameMenu();
    for (std::size_t k = 0; menu && k + 1 < path.size(); ++k) {
      const int at = find(menu, path[k]);
      HMENU sub = at >= 0 ? GetSubMenu(menu, at) : nullptr;
      if (sub) SendMessage(Frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(at, 0));
      menu = sub;
    }
    return menu;
  };
  std::function<void(HMENU, Path&, std::vector<Path>&)> collect = [&](HMENU menu, Path& path, std::vector<Path>& items) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) continue;
      path.push_back(textOf(menu, i));
      if (HMENU sub = GetSubMenu(menu, i)) {
        SendMessage(Frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(i, 0));
        collect(sub, path, items);
      } else {
        items.push_back(path);
      }
      path.pop_back();
    }
  };
  const std::vector<UINT> table = velto::frame::CommandTableIds();
  const auto name = [](const Path& path) {
    std::string n;
    for (const std::string& t : path) n += (n.empty() ? "" : " > ") + t;
    return n;
  };
  // Each item of the frame's menus, and whether some state enabled it.
  std::map<UINT, std::string> seen;
  std::set<UINT> enabledSomewhere;
  for (State state : {State::NoProject, State::Editing, State::Research, State::Results, State::Running}) {
    Enter(state);
    if (HasFatalFailure()) return;
    std::vector<Path> items;
    Path path;
    collect(kvShell->GetFrameMenu(), path, items);
    ASSERT_GT(items.size(), 30u) << StateName(state);
    int acted = 0, greyed = 0;
    bool fresh = true;
    for (const Path& item : items) {
      // A command that did something leaves another state: the next one starts afresh.
      if (!fresh) {
        Enter(state);
        if (HasFatalFailure()) return;
        fresh = true;
      }
      HMENU popup = open(item);
      ASSERT_NE(popup, nullptr) << name(item) << " in " << StateName(state);
      const int at = find(popup, item.back());
      // An entry of a list that a command before changed (a file used last) may be gone.
      if (at < 0) continue;
      const UINT id = GetMenuItemID(popup, at);
      if (id == 1113 || id == 1699) continue;  // they close the frame (the walk of the commands' table)
      const UINT flags = GetMenuState(popup, static_cast<UINT>(at), MF_BYPOSITION);
      const bool listed = std::find(table.begin(), table.end(), id) != table.end();
      if (listed) seen.emplace(id, name(item));
      if (flags & (MF_GRAYED | MF_DISABLED)) {
        ++greyed;
        continue;
      }
      enabledSomewhere.insert(id);
      // The marked entry of a list (the current document, the current project of the subprojects) is
      // the choice already made: choosing it again may leave everything as it is.
      const bool currentEntry = (flags & MF_CHECKED) && (std::find(table.begin(), table.end(), id) == table.end() ||
                                                         id == 1201 || id == 1210 || id == 1213);
      const std::string before = Snapshot();
      Command(id);
      fresh = false;
      if (!currentEntry && !ReasonOf(kActsUnseen, id)) {
        EXPECT_NE(Snapshot(), before) << "menu item " << name(item) << " (" << id << ") is enabled in "
                                      << StateName(state) << " but does nothing";
      }
      ++acted;
    }
    EXPECT_GT(acted, 10) << StateName(state);
    EXPECT_GT(greyed, 0) << StateName(state);
  }
  // An item no state enables is out of the user's reach, unless named with its reason.
  for (const auto& [id, item] : seen) {
    EXPECT_TRUE(enabledSomewhere.count(id) || ReasonOf(kGreyedEverywhere, id))
        << "menu item " << item << " (" << id << ") is greyed in every state";
  }
  CloseAll();
}

// The builders' commands sent to the frame: the reference book opens (or stays open) at the builders'
// kind, and a new point trace starts in the object editor while the project is edited, not in
// calculation mode. The command of a kind the catalogue does not know stays greyed.
TEST_F(FrameCommands, BuilderCommandsOpenTheBookAndTheEditor) {
  Enter(State::Editing);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(Enabled(3037));
  ASSERT_TRUE(Enabled(1419));
  // The builders' commands have no item, button or key (nothing in the program sends them): they are
  // handed to the frame.
  for (int round = 0; round < 2; ++round) {
    Command(1419);
    velto::iface::RefBook* book = velto::iface::GetRefBook();
    ASSERT_NE(book, nullptr) << "round " << round;
    EXPECT_EQ(book->Kind(), 303) << "round " << round;
  }
  ASSERT_TRUE(Enabled(1417));
  Command(1417);
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(editor->GetLevelCount(), 1);
  mvkPassport* made = editor->GetLastItemObject();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetType(false), 303);
  EXPECT_EQ(made->GetSubtype(), 217);
  editor->Cancel();
  mvkDesktop::CloseIfEmpty();
  Enter(State::Research);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(Enabled(1417));
  EXPECT_TRUE(Enabled(1419));
  Command(1417);
  EXPECT_TRUE(mvkDesktop::Get() == nullptr || mvkDesktop::Get()->GetLevelCount() == 0);
  CloseAll();
}

// The solver settings command: the program's current values in the dialog, a value typed and confirmed
// becomes the one the next model takes; in a research the values are shown read-only and OK keeps them.
TEST_F(FrameCommands, SolverSettingsEditTheCurrentValuesOutsideAResearch) {
  CalcSettings saved = GetCalcSettings();
  for (State state : {State::Editing, State::Research}) {
    Enter(state);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Enabled(1425)) << StateName(state);
    bool shown = false, editable = false;
    onQtDialog_ = [&](QDialog& dialog) {
      auto* d = dynamic_cast<velto::iface::dlgCalcSettings*>(&dialog);
      if (d == nullptr) return;
      shown = true;
      auto* edit = d->findChild<QLineEdit*>(QStringLiteral("stabKsi"));
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->text().toStdString(), "0.4");
      editable = edit->isEnabled();
      edit->setText(QStringLiteral("0.55"));
      velto::test::ClickButton(d->OkButton());
    };
    const size_t before = modalDialogs_.size();
    Choose(1425);
    onQtDialog_ = nullptr;
    EXPECT_TRUE(shown) << StateName(state);
    ASSERT_EQ(modalDialogs_.size(), before + 1);
    EXPECT_EQ(modalDialogs_.back(), "dlgCalcSettings");
    EXPECT_EQ(editable, state == State::Editing);
    EXPECT_EQ(GetCalcSettings().stabKsi, state == State::Editing ? 0.55 : 0.4) << StateName(state);
    GetCalcSettings() = saved;
  }
  CloseAll();
}

// The document's object operations: an object others depend on is confirmed for removal through the
// dependents dialog, which lists what holds it (cancelled: nothing changes), and deleted after them; one
// that stands alone is asked about and deleted.
TEST_F(FrameCommands, DocumentsDeleteObjectsOthersDependOnAfterThem) {
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  VeltoDoc* doc = kvShell->GetDocuments().back();
  mvkPassport* root = m->GetRoot();
  mvkPassport* bob = root->FindChild("bob");  // the hinge and the sensors use it
  mvkPassport* period = root->FindChild("period");  // nobody uses it
  ASSERT_TRUE(bob && period);
  BoxRecorder yes(IDYES);

  // The dialog lists the hinge that holds the bob; cancelled, the answer is no and nothing changes.
  std::vector<std::string> listed;
  bool confirm = false;
  onQtDialog_ = [&](QDialog& dialog) {
    if (auto* list = dialog.findChild<QListWidget*>(QStringLiteral("102")))
      for (int i = 0; i < list->count(); ++i) listed.push_back(list->item(i)->text().toStdString());
    if (confirm) dialog.accept();
    else dialog.reject();
  };
  EXPECT_FALSE(velto::doc::ConfirmChange(*doc, bob, true));
  ASSERT_FALSE(modalDialogs_.empty());
  EXPECT_EQ(modalDialogs_.back(), "DELETEDEPENDENT");
  EXPECT_NE(std::find(listed.begin(), listed.end(), "hinge"), listed.end());
  EXPECT_TRUE(yes.boxes.empty());
  EXPECT_EQ(root->FindChild("bob"), bob);
  EXPECT_FALSE(m->IsModified());
  // Confirmed, the answer is yes; the deletion takes the hinge first, then the bob.
  confirm = true;
  EXPECT_TRUE(velto::doc::ConfirmChange(*doc, bob, true));
  EXPECT_NE(root->FindChild("bob"), nullptr) << "the dialog of a change deletes nothing itself";
  EXPECT_TRUE(velto::doc::DeleteObject(*doc, bob));
  EXPECT_EQ(root->FindChild("bob"), nullptr);
  EXPECT_EQ(root->FindChild("hinge"), nullptr);
  EXPECT_TRUE(m->IsModified());
  onQtDialog_ = nullptr;

  EXPECT_TRUE(velto::doc::ConfirmChange(*doc, period, true));
  EXPECT_EQ(yes.boxes.size(), 1u);
  EXPECT_TRUE(velto::doc::VerifyObject(*doc, period));
  EXPECT_TRUE(velto::doc::DeleteObject(*doc, period));
  EXPECT_EQ(root->FindChild("period"), nullptr);
  EXPECT_TRUE(m->IsModified());
  CloseAll();
}

// The import asks for a STEP or IGES model; a file that is no model adds nothing to the project.
TEST_F(FrameCommands, ImportAsksForAModelAndAddsNothingFromAnUnreadableFile) {
  manager* m = NewProject();
  ASSERT_NE(m, nullptr);
  const fs::path junk = dir_ / "junk.stp";
  velto::test::WriteFile(junk, "not a model\n");
  names_ = {junk.string()};
  const int objects = m->GetProject()->GetCount();
  ASSERT_TRUE(Enabled(1117));
  Choose(1117);
  ASSERT_EQ(requests_.size(), 1u);
  const platform::FileDialogRequest& r = requests_[0];
  EXPECT_FALSE(r.save);
  EXPECT_EQ(r.defaultExtension, "stp");
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[0].second, "*.step;*.stp");
  EXPECT_EQ(r.filters[1].second, "*.iges;*.igs");
  EXPECT_EQ(m->GetProject()->GetCount(), objects);
  EXPECT_FALSE(m->IsModified());
  EXPECT_FALSE(fs::exists(dir_ / "junk.vbg"));
  // The message window says which file gave nothing.
  OutputWindow* o = GetOutputWindow();
  ASSERT_NE(o, nullptr);
  bool named = false;
  for (int i = 0; o->GetListBox() && i < SendMessage(o->GetListBox(), LB_GETCOUNT, 0, 0); ++i) {
    char line[1024] = {};
    SendMessage(o->GetListBox(), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    named = named || std::string(line).find(junk.string()) != std::string::npos;
  }
  EXPECT_TRUE(named) << "the import gave nothing and said nothing";
  CloseAll();
}

// A menu item whose command has a project-bar button shows the button's picture (greyed with the item);
// the others keep an empty mark column.
TEST_F(FrameCommands, MenuItemsShowThePicturesOfTheBarButtons) {
  if (!LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(kToolbarStrip))) GTEST_SKIP() << "no icon theme";
  HMENU file = PopupOf(1104);
  ASSERT_NE(file, nullptr);
  SendMessage(Frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
  // Save has the picture of its button (cell 2 of the strip); Exit, without a button, its text only.
  auto* save = dynamic_cast<kvMenuItemBitmap*>(kvMenuItem::Find(platform::GetMenuItemData(file, 1104, MF_BYCOMMAND)));
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->HasImage());
  EXPECT_EQ(save->GetIndex(), 2);
  auto* exit = dynamic_cast<kvMenuItemBitmap*>(kvMenuItem::Find(platform::GetMenuItemData(file, 1699, MF_BYCOMMAND)));
  ASSERT_NE(exit, nullptr);
  EXPECT_FALSE(exit->HasImage());
  // The picture is drawn in the item's first 24 columns, greyed when the item is.
  constexpr int kWidth = 200, kHeight = 28;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP canvas = CreateCompatibleBitmap(dc, kWidth, kHeight);
  HGDIOBJ old = SelectObject(dc, canvas);
  const auto mark = [&](const kvMenuItem& item, UINT state) {
    const DRAWITEMSTRUCT di{ODT_MENU, 0, static_cast<UINT>(item.GetId()), ODA_DRAWENTIRE, state, nullptr, dc,
                            RECT{0, 0, kWidth, kHeight}, reinterpret_cast<ULONG_PTR>(&item)};
    SendMessage(Frame(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
    std::vector<COLORREF> pixels;
    for (int x = 1; x < 25; ++x)
      for (int y = 2; y < 26; ++y) pixels.push_back(GetPixel(dc, x, y));
    return pixels;
  };
  const auto drawn = [](const std::vector<COLORREF>& pixels) {
    return std::count_if(pixels.begin(), pixels.end(), [](COLORREF c) { return c != GetSysColor(COLOR_MENU); });
  };
  const std::vector<COLORREF> plain = mark(*save, 0), greyed = mark(*save, ODS_GRAYED);
  EXPECT_GT(drawn(plain), 20) << "Save shows the picture of its button";
  EXPECT_NE(plain, greyed);
  EXPECT_EQ(drawn(mark(*exit, 0)), 0) << "a command without a button has no picture";
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
}

// What a user reads in the frame with a project open is in the program's language alone: every item of
// every menu as it opens, the status line's state text, the project bar's labels (none cut off). With
// VELTO_SCREENSHOT_DIR set, the frame is also kept as a picture there for a look.
TEST_F(FrameCommands, EveryTextIsInTheProgramsLanguage) {
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  velto::test::PumpMessages();
  // Cyrillic letters of the program's code page (and the two letters outside its block).
  const auto cyrillic = [](const kvstring& t) {
    for (unsigned char c : t.str())
      if (c >= 0xC0 || c == 0xA8 || c == 0xB8) return true;
    return false;
  };
  const auto latin = [](const kvstring& t) {
    for (unsigned char c : t.str())
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return false;
  };
  std::vector<kvstring> texts;
  const auto walk = [&](HMENU popup, const auto& self) -> void {
    SendMessage(Frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
      const UINT state = GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
      if (state & MF_SEPARATOR) continue;
      // The items of the project's own commands carry the names the user gave them.
      if (!GetSubMenu(popup, i) && GetMenuItemID(popup, i) >= 40001) continue;
      char buffer[256] = {};
      GetMenuString(popup, static_cast<UINT>(i), buffer, sizeof buffer, MF_BYPOSITION);
      kvstring text(buffer);
      if (kvMenuItem* item = kvMenuItem::Find(platform::GetMenuItemData(popup, static_cast<UINT>(i), MF_BYPOSITION)))
        text = item->GetText();
      EXPECT_FALSE(text.IsEmpty()) << "an item without a text";
      texts.push_back(text);
      if (HMENU sub = GetSubMenu(popup, i)) self(sub, self);
    }
  };
  HMENU bar = kvShell->GetFrameMenu();
  for (int i = 0; i < GetMenuItemCount(bar); ++i) {
    char title[256] = {};
    GetMenuString(bar, static_cast<UINT>(i), title, sizeof title, MF_BYPOSITION);
    texts.push_back(kvstring(title));
    if (HMENU popup = GetSubMenu(bar, i)) walk(popup, walk);
  }
  StatusLine* status = GetStatusLineObject();
  ASSERT_NE(status, nullptr);
  status->Clear();
  char line[256] = {};
  GetWindowText(status->GetWindow(), line, sizeof line);
  EXPECT_NE(kvstring(line).Trim(), kvstring()) << "the status line shows the project's state";
  texts.push_back(kvstring(line));
  // The project bar's hints.
  for (const kvstring& hint : BarHints()) texts.push_back(hint);
  ASSERT_GT(texts.size(), 50u);
  for (const kvstring& t : texts) {
    // File patterns, key names and the program's name are Latin in either language.
    if (english_) {
      EXPECT_FALSE(cyrillic(t)) << t.ToUtf8();
    } else if (latin(t) && !cyrillic(t)) {
      const std::string u = t.ToUtf8();
      const bool allowed = u.find('*') != std::string::npos || u.find("VELTO") != std::string::npos ||
                           u.find("Velto") != std::string::npos || u.find("Ctrl") != std::string::npos ||
                           u.find("F1") != std::string::npos || u.find("STEP") != std::string::npos ||
                           u.find("IGES") != std::string::npos;
      EXPECT_TRUE(allowed) << "English text in the Russian frame: " << u;
    }
  }
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR")) {
    const fs::path file = fs::path(folder) / (std::string("frame-") + (english_ ? "en" : "ru") + ".png");
    EXPECT_TRUE(velto::test::SaveWindowPicture(Frame(), file.string())) << file;
  }
  CloseAll();
}

TEST_F(FrameCommands, GreyedButtonsMatchTheStateAfterEachChange) {
  HWND bar = GetProjectBarWindow();
  ASSERT_NE(bar, nullptr);
  auto buttonEnabled = [](int id) { return SendMessage(ProjectBar::GetToolbar(), TB_ISBUTTONENABLED, id, 0) > 0; };
  // No project: Save, the modes and the run are greyed; New and Open are not.
  for (int id : {1104, 1201, 1210, 1204, 1212}) EXPECT_FALSE(buttonEnabled(id)) << id;
  for (int id : {1101, 1102}) EXPECT_TRUE(buttonEnabled(id)) << id;
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(buttonEnabled(1104));
  EXPECT_TRUE(buttonEnabled(1201));
  EXPECT_FALSE(buttonEnabled(1204));
  Choose(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  EXPECT_FALSE(buttonEnabled(1104));
  EXPECT_TRUE(buttonEnabled(1204));
  EXPECT_TRUE(buttonEnabled(1210));
  // A run holds the project: the frame may not close (the window menu's close is greyed too).
  m->DisableCommands(true);
  EXPECT_TRUE(buttonEnabled(1212));
  EXPECT_FALSE(buttonEnabled(1204));
  HMENU sys = GetSystemMenu(Frame(), FALSE);
  ASSERT_NE(sys, nullptr);
  EXPECT_TRUE(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
  // The frame's close as the window manager hands it (its title bar's button and window menu are its own,
  // not the program's): both refused.
  SendMessage(Frame(), WM_SYSCOMMAND, SC_CLOSE, 0);
  SendMessage(Frame(), WM_CLOSE, 0, 0);
  velto::test::PumpMessages();
  EXPECT_TRUE(IsWindow(Frame()));
  EXPECT_EQ(kvShell->GetDocuments().size(), 1u);
  EXPECT_FALSE(kvShell->IsFrameClosing());
  m->EnableCommands(true);
  EXPECT_FALSE(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(buttonEnabled(1212));
  Choose(1210);
  EXPECT_FALSE(m->GetProject()->IsFixed());
  EXPECT_TRUE(buttonEnabled(1104));
  CloseAll();
  EXPECT_FALSE(buttonEnabled(1104));
}

TEST_F(FrameCommands, DispatchOrder) {
  manager* a = NewProject();
  manager* b = NewProject();
  ASSERT_EQ(GetCurrentManager(), b);
  const int first = kvShell->FindDocument(a)->GetNumber();
  // The MDI window list and the subproject entries change nothing here: no window and no subproject is
  // listed, so no item gives these ids; they are handed to the frame to see where they go.
  EXPECT_EQ(SendMessage(Frame(), WM_COMMAND, 45001, 0), 0);
  EXPECT_EQ(SendMessage(Frame(), WM_COMMAND, 1, 0), 0);
  EXPECT_EQ(GetCurrentManager(), b);
  // A document's entry in the projects' list makes its project current.
  Choose(static_cast<UINT>(first));
  EXPECT_EQ(GetCurrentManager(), a);
  // An id nobody knows reaches the active modeless dialog when it comes from a key; chosen on the frame's
  // menus it is the active child's, though the dialog took the activation after the click.
  HWND dialog = kvShell->RunDialog("SETLANGUAGE", [](HWND h, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_COMMAND && LOWORD(wParam) == 2999) SetWindowLongPtr(h, GWLP_USERDATA, 77);
    return message == WM_INITDIALOG;
  });
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  SetActiveWindow(dialog);
  if (GetActiveWindow() == dialog) {
    // No item or key gives this id: it is handed to the frame to see where it goes.
    SendMessage(Frame(), WM_COMMAND, MAKEWPARAM(2999, 0), 0);
    EXPECT_EQ(GetWindowLongPtr(dialog, GWLP_USERDATA), 0) << "a menu item's command is not the dialog's";
    SendMessage(Frame(), WM_COMMAND, MAKEWPARAM(2999, 1), 0);
    EXPECT_EQ(GetWindowLongPtr(dialog, GWLP_USERDATA), 77) << "a key's command reaches the dialog";
  }
  DestroyWindow(dialog);
}

TEST_F(FrameCommands, SaveCloseAndReopenKeepTheProjectByteForByte) {
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  const fs::path saved = dir_ / "saved.vlr";
  names_ = {saved.string()};
  Choose(1105);  // save as
  ASSERT_TRUE(fs::exists(saved));
  const std::string first = velto::test::ReadFile(saved);
  EXPECT_EQ(m->GetFileName(), kvstring(saved.string()));
  m->SetModified(true);
  Choose(1104);  // save under its name, no question
  EXPECT_EQ(fileDialogs_.size(), 1u);
  EXPECT_FALSE(m->IsModified());
  EXPECT_EQ(velto::test::ReadFile(saved), first);
  Choose(1111);  // close
  EXPECT_TRUE(kvShell->GetDocuments().empty());
  EXPECT_EQ(GetCurrentManager(), nullptr);
  names_ = {saved.string()};
  Choose(1101);  // open
  ASSERT_EQ(kvShell->GetDocuments().size(), 1u);
  manager* reopened = GetCurrentManager();
  ASSERT_NE(reopened, nullptr);
  const fs::path again = dir_ / "again.vlr";
  names_ = {again.string()};
  Choose(1105);
  EXPECT_EQ(velto::test::ReadFile(again), first);
  // A packed copy leaves the project's own name.
  names_ = {(dir_ / "copy.vpp").string()};
  Choose(1119);
  EXPECT_TRUE(fs::exists(dir_ / "copy.vpp"));
  EXPECT_EQ(reopened->GetFileName(), kvstring(again.string()));
}

// An open project's file: its document is found by the file's name, opened again under a name spelled
// in another case it is the same document (the name as the folder stores it), and while it is open the
// program sets and clears the file's read-only attribute, keeping its other permissions.
TEST_F(FrameCommands, AnOpenFileFindsItsDocumentAndItsReadOnlyAttributeFollowsTheProgram) {
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  const kvstring name = m->GetFileName();
  VeltoDoc* doc = FindDocumentByFileName(name);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetManager(), m);
  EXPECT_EQ(FindDocumentByFileName(name + "x"), nullptr);

  std::string upper = name.ToUtf8();
  const auto base = upper.find_last_of('/') + 1;
  for (std::size_t i = base; i < upper.size(); ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
  ASSERT_NE(upper, name.ToUtf8());
  EXPECT_TRUE(m->Open(kvstring(upper.c_str()), true, false)) << "reopened in its own document";
  EXPECT_EQ(kvShell->GetDocuments().size(), 1u);
  EXPECT_EQ(m->GetFileName(), name);
  EXPECT_EQ(FindDocumentByFileName(name), doc);
  EXPECT_NE(m->GetProject(), nullptr);

  // (The open project's file counts as read-only for other openings all the while: its lock says so.)
  const fs::path file(name.ToUtf8());
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  SetReadOnlyIfAllowed(name);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(ClearReadOnlyIfAllowed(name));
  EXPECT_TRUE((fs::status(file).permissions() & fs::perms::owner_write) != fs::perms::none);
  EXPECT_TRUE((fs::status(file).permissions() & fs::perms::group_read) != fs::perms::none);
}

TEST_F(FrameCommands, AFailedOpenLeavesNoDocumentAndKeepsItsReasonsVisible) {
  // A manager left without a project is current.
  manager* empty = CreateProjectManager();
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(empty->GetProject(), nullptr);
  velto::test::WriteFile(dir_ / "junk.vbp", "not a project");
  names_ = {(dir_ / "junk.vbp").string()};
  Choose(1101);
  // The empty untitled project that was current goes with the failed one.
  EXPECT_TRUE(kvShell->GetDocuments().empty());
  EXPECT_EQ(GetCurrentManager(), nullptr);

  // With a real project open the failure's message stays in the output window.
  manager* kept = OpenPendulum();
  ASSERT_NE(kept, nullptr);
  OutputWindow* o = GetOutputWindow();
  ASSERT_NE(o, nullptr);
  o->Clear();
  names_ = {(dir_ / "junk.vbp").string()};
  Choose(1101);
  EXPECT_EQ(GetCurrentManager(), kept);
  ASSERT_NE(o->GetListBox(), nullptr);
  EXPECT_GT(SendMessage(o->GetListBox(), LB_GETCOUNT, 0, 0) + o->PendingCount(), 0);
}

TEST_F(FrameCommands, RunsReportWhatIsMissing) {
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  Choose(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  // No position-trace command: the desk says so.
  boxes_->boxes.clear();
  EXPECT_TRUE(velto::test::ClickToolbarButton(ProjectBar::GetToolbar(), 1211)) << "the trace button";
  ASSERT_EQ(boxes_->boxes.size(), 1u);
  EXPECT_EQ(boxes_->boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_FALSE(boxes_->boxes[0].text.IsEmpty());
  // No condition-change command of the project's own: the built-in one asks for its conditions (here
  // cancelled, which changes nothing).
  boxes_->boxes.clear();
  modalDialogs_.clear();
  // The built-in condition change has no item or button of its own: its command is handed to the frame.
  Command(1401);
  EXPECT_EQ(modalDialogs_, std::vector<std::string>{"ConditionEdit"});
  EXPECT_TRUE(boxes_->boxes.empty());
  // The dynamics advances the model time.
  const double before = velto::kernel_link::GetModelTime();
  Choose(1204);
  EXPECT_GT(velto::kernel_link::GetModelTime(), before);
  // A fresh research starts from the beginning.
  Choose(1201);
  EXPECT_TRUE(m->GetProject()->IsFixed());
  EXPECT_EQ(velto::kernel_link::GetModelTime(), before);
}

// The research set's run button runs the current command for a hundredth of the run settings' step
// duration (the initial step with the selector at 1, else the maximum step), whatever the duration field
// holds; afterwards the field counts again. The pendulum's "swing" is an automatic method with a largest
// step of 0.02 s: the button's run lasts 0.0002 s.
TEST_F(FrameCommands, TheBarsRunButtonRunsAHundredthOfTheSettingsStep) {
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  Choose(1201);
  ASSERT_EQ(ProjectBar::GetSet(), ProjectBarSet::Research);
  const ManagerServices saved = GetManagerServices();
  std::vector<double> read;
  GetManagerServices().readRunDuration = [&read, inner = saved.readRunDuration](manager& mm, double& d) {
    const bool ok = inner(mm, d);
    if (ok) read.push_back(d);
    return ok;
  };
  SetWindowText(ProjectBar::GetControl(101), "3 [s]");
  const double before = velto::kernel_link::GetModelTime();
  ASSERT_TRUE(velto::test::ClickToolbarButton(ProjectBar::GetToolbar(), 304)) << "the run button";
  ASSERT_EQ(read.size(), 1u);
  EXPECT_NEAR(read[0], 0.0002, 1e-15);
  EXPECT_NEAR(velto::kernel_link::GetModelTime() - before, 0.0002, 1e-12);
  double seconds = 0.0;
  EXPECT_TRUE(ProjectBar::ReadDuration(&seconds));
  EXPECT_DOUBLE_EQ(seconds, 3.0) << "the field again once the button's run is over";
  GetManagerServices() = saved;
  CloseAll();
}

// The project's own commands stand at the end of the calculation menu under their names, numbered from
// 40001 in project order, with the item that lists every command after them; choosing one in the research
// state runs it.
TEST_F(FrameCommands, TheProjectsCommandsStandInTheCalculationMenuAndRun) {
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  HMENU popup = PopupOf(1204);
  ASSERT_NE(popup, nullptr);
  const auto commandItems = [&] {
    SendMessage(Frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    std::vector<std::pair<UINT, std::string>> items;
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
      const UINT id = GetMenuItemID(popup, i);
      if (GetSubMenu(popup, i) || (id < 40001 && id != 3011)) continue;
      char buffer[256] = {};
      GetMenuString(popup, static_cast<UINT>(i), buffer, sizeof buffer, MF_BYPOSITION);
      kvstring text(buffer);
      if (kvMenuItem* item = kvMenuItem::Find(platform::GetMenuItemData(popup, static_cast<UINT>(i), MF_BYPOSITION)))
        text = item->GetText();
      items.emplace_back(id, id == 3011 ? std::string() : text.ToUtf8());
    }
    return items;
  };
  const std::vector<std::pair<UINT, std::string>> expected = {{40001, "swing"}, {40002, "result"}, {3011, ""}};
  EXPECT_EQ(commandItems(), expected);
  EXPECT_EQ(commandItems(), expected) << "opened again, the menu holds each command once";
  Choose(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  EXPECT_EQ(commandItems(), expected);
  EXPECT_TRUE(Enabled(40001));
  // "swing" integrates the pendulum over its duration of 4 s.
  Choose(40001);
  EXPECT_NEAR(velto::kernel_link::GetModelTime(), 4.0, 1e-9);
  CloseAll();
}

// A body left without a name (`body extra=body();` made again after `body extra < ( q );`: the first
// body, without a name and without parts) stays in the project saved with its results (File / Save the
// project with its results) and in that file opened on its own. It has no mass, so no run can begin on
// such a project (E5274 names it "[*]"): the save packs the project as it stands.
TEST_F(FrameCommands, AnUnnamedBodyIsKeptWhenTheProjectIsSavedWithItsResults) {
  const fs::path file = dir_ / "unnamed.vlr";
  velto::test::WriteFile(file, velto::test::ReadFile(pendulum_) +
                                   "point q=point( 0 [m], 0 [m], 1 [m] );\n"
                                   "solid sq=sphere( q, 0.01 [m], mass = 1 [kg] );\nbody extra=body(  );\n"
                                   "body extra < ( q, sq );\nbody extra=body(  );\n");
  const auto bodies = [](manager* m) {
    int n = 0, unnamed = 0;
    project* current = GetCurrentProject();
    SetCurrentProject(m->GetProject());
    for (mvkPassport* obj : velto::model::detail::Items(*m->GetProject())) {
      if (obj->GetType(false) != 112 || obj->IsFlag4()) continue;
      ++n;
      if (obj->GetNameIndex() < 0) ++unnamed;
    }
    SetCurrentProject(current);
    return std::make_pair(n, unnamed);
  };
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  const auto read = bodies(m);
  ASSERT_EQ(read, std::make_pair(4, 1)) << "base, bob, extra and the unnamed one";
  names_ = {(dir_ / "results.vpp").string()};
  // A user saves results from calculation mode, which a body without mass (the unnamed one) keeps this
  // project out of: the save is handed to the frame.
  Command(1107);
  ASSERT_TRUE(fs::exists(dir_ / "results.vpp"));
  manager* opened = GetCurrentManager();
  ASSERT_NE(opened, m) << "the saved project opens beside the first";
  EXPECT_EQ(bodies(opened), read) << "the project with its results";
  CloseAll();
  manager* again = CreateProjectManager();
  ASSERT_TRUE(again->Open(kvstring((dir_ / "results.vpp").string()), true, false));
  EXPECT_EQ(bodies(again), read) << "the saved file opened on its own";
  CloseAll();
}

// Saved with its results before any run (File / Save the project with its results), the project opens
// from the packed file recording into it: the record button is down, a run's frames go into the file,
// and the file opened again carries them.
TEST_F(FrameCommands, AProjectSavedWithItsResultsBeforeAnyRunRecordsItsRunsIntoItsOwnFile) {
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(pendulum_.string()), true, false));
  Choose(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  const fs::path packed = dir_ / "recorded.vpp";
  names_ = {packed.string()};
  Choose(1107);
  manager* opened = GetCurrentManager();
  ASSERT_NE(opened, m);
  ASSERT_NE(opened, nullptr);
  ASSERT_TRUE(opened->GetProject()->IsFixed());
  EXPECT_TRUE(opened->IsPackedJournalRecording());
  EXPECT_TRUE(SendMessage(ProjectBar::GetToolbar(), TB_ISBUTTONCHECKED, 1107, 0) > 0);
  const auto before = fs::file_size(packed);
  Choose(1204);
  JournalSerialize* journal = opened->GetProjectJournal();
  ASSERT_NE(journal, nullptr);
  const std::int64_t frames = journal->GetFrameCount();
  EXPECT_GT(frames, 10);
  EXPECT_TRUE(opened->IsPackedJournalRecording()) << "the refreshed commands leave the recording on";
  EXPECT_TRUE(SendMessage(ProjectBar::GetToolbar(), TB_ISBUTTONCHECKED, 1107, 0) > 0);
  CloseAll();
  EXPECT_GT(fs::file_size(packed), before);
  manager* again = CreateProjectManager();
  ASSERT_TRUE(again->Open(kvstring(packed.string()), true, false));
  ASSERT_NE(again->GetProjectJournal(), nullptr);
  EXPECT_EQ(again->GetProjectJournal()->GetFrameCount(), frames);
  EXPECT_TRUE(again->IsJournalView());
  CloseAll();
}

// The printer chosen in "Printer set-up" (a PDF file, A5 landscape) is the one the next print dialog
// opens on; a dialog cancelled changes nothing.
TEST_F(FrameCommands, ThePrinterChosenInTheSetUpIsWhereTheNextDialogOpens) {
  const fs::path pdf = dir_ / "chosen.pdf";
  struct Seen {
    std::string file;
    QPageLayout::Orientation orientation;
    QPageSize::PageSizeId size;
  };
  std::vector<Seen> seen;
  platform::PrintDialogHook() = [&](QPrinter& printer, int&) {
    seen.push_back({printer.outputFileName().toStdString(), printer.pageLayout().orientation(),
                    printer.pageLayout().pageSize().id()});
    if (seen.size() > 1) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setPageSize(QPageSize(QPageSize::A5));
    printer.setPageOrientation(QPageLayout::Landscape);
    return true;
  };
  for (int k = 0; k < 3; ++k)
    ASSERT_EQ(velto::test::ChooseFromFrameMenu(1409), velto::test::MenuChoice::kChosen) << k;
  platform::ForgetChosenPrinter();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[0].file, pdf.string());
  for (std::size_t k : {1u, 2u}) {
    EXPECT_EQ(seen[k].file, pdf.string()) << k;
    EXPECT_EQ(seen[k].orientation, QPageLayout::Landscape) << k;
    EXPECT_EQ(seen[k].size, QPageSize::A5) << k;
  }
}

// "Edit an assembly" lists the project's assemblies; the one chosen opens as a subproject, and the
// dialog names the file it reads (in capitals) with every assembly that reads the same file.
TEST_F(FrameCommands, AnAssemblyChosenInTheDialogOpensAsASubproject) {
  velto::test::WriteFile(dir_ / "part.vlr", "scalar k=1;\n");
  velto::test::WriteFile(dir_ / "other.vlr", "scalar j=2;\n");
  velto::test::WriteFile(dir_ / "model.vlr",
                         "point p0=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( p0 );\n"
                         "assembly a=assembly( \"part.vlr\", n );\nassembly b=assembly( \"other.vlr\", n );\n");
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring((dir_ / "model.vlr").string()), true, false));
  ASSERT_TRUE(Enabled(1109));
  const auto text = [](HWND list, int row) {
    char buffer[512] = {};
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(buffer));
    return kvstring(buffer).Trim().ToUtf8();
  };
  // The root chosen and confirmed: no subproject opens.
  onDialog_ = [&](HWND dialog, const std::string& name) {
    if (name != "ASSEMBLYEDIT") return (void)EndDialog(dialog, IDCANCEL);
    velto::test::ClickListRow(GetDlgItem(dialog, 100), 0);
    velto::test::PressControl(dialog, 103);  // "Edit"
  };
  Choose(1109);
  ASSERT_EQ(modalDialogs_, std::vector<std::string>{"ASSEMBLYEDIT"});
  EXPECT_EQ(m->GetCurrentSubproject(), nullptr);
  modalDialogs_.clear();

  std::vector<std::string> listed, sameFile;
  std::string file;
  onDialog_ = [&](HWND dialog, const std::string& name) {
    if (name != "ASSEMBLYEDIT") return (void)EndDialog(dialog, IDCANCEL);
    HWND list = GetDlgItem(dialog, 100);
    int row = -1;
    for (int i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
      listed.push_back(text(list, i));
      if (listed.back() == "a") row = i;
    }
    ASSERT_GE(row, 0);
    velto::test::ClickListRow(list, row);
    char buffer[512] = {};
    GetDlgItemText(dialog, 101, buffer, sizeof buffer);
    file = kvstring(buffer).ToUtf8();
    HWND same = GetDlgItem(dialog, 102);
    for (int i = 0; i < SendMessage(same, LB_GETCOUNT, 0, 0); ++i) sameFile.push_back(text(same, i));
    velto::test::PressControl(dialog, 103);
  };
  Choose(1109);
  ASSERT_EQ(modalDialogs_, std::vector<std::string>{"ASSEMBLYEDIT"});
  EXPECT_EQ(listed.size(), 3u) << "the root and its two assemblies";
  EXPECT_EQ(file, kvstring((dir_ / "part.vlr").string()).ToUpper().ToUtf8());
  EXPECT_EQ(sameFile, std::vector<std::string>{"a"});
  ASSERT_NE(m->GetCurrentSubproject(), nullptr);
  EXPECT_EQ(m->GetCurrentSubproject()->GetRoot(), m->GetMainProject()->GetRoot()->FindChild("a"));
  CloseAll();
}

// The equilibrium command of the frame searches to the conditions the project chose for it (its
// equilibrium command's): the fixed holder stays, the block comes to rest m·g/k below the spring's free
// length (0.575483375 m, within the search's tolerance, 7.02e-5 m). A project without state conditions
// is refused with the message that says so, not with that of a failed assembly.
TEST_F(FrameCommands, EquilibriumSearchesToTheProjectsConditions) {
  const fs::path held = dir_ / "equilibrium_held.vlr";
  fs::copy_file(velto::test::SourceDir() / "tests" / "data" / "experiments" / "equilibrium_held.vlr", held);
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(held.string()), true, false));
  Choose(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  OutputWindow* o = GetOutputWindow();
  ASSERT_NE(o, nullptr);
  o->Clear();
  Choose(1202);
  auto lines = [o] {
    o->MovePendingLines();
    std::vector<std::string> out;
    const int n = static_cast<int>(SendMessage(o->GetListBox(), LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char line[512] = {};
      SendMessage(o->GetListBox(), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
      out.emplace_back(line);
    }
    return out;
  };
  EXPECT_TRUE(lines().empty()) << lines().front();
  auto value = [m](const char* name) {
    auto* v = dynamic_cast<mvkBaseVariable*>(m->GetRoot()->FindChild(name));
    double x = -1.0;
    if (!v) return x;
    v->Invalidate();
    if (!v->Update() || !v->GetCachedValue(&x)) return -1.0;
    return x;
  };
  EXPECT_NEAR(value("zh"), 1.0, 1e-9);
  EXPECT_NEAR(value("zb"), 0.575483375, 7.02e-5);

  manager* pendulum = OpenPendulum();
  ASSERT_NE(pendulum, nullptr);
  Choose(1201);
  o->Clear();
  Choose(1202);
  const std::vector<std::string> refused = lines();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].substr(0, 6), "E5290:");
}

TEST_F(FrameCommands, TheFileMenuListsTheOpenProjectsOnce) {
  manager* a = NewProject();
  manager* b = OpenPendulum();
  ASSERT_NE(b, nullptr);
  HMENU file = PopupOf(1111);
  ASSERT_NE(file, nullptr);
  const int fixed = GetMenuItemCount(file);
  for (int round = 0; round < 2; ++round) {
    SendMessage(Frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
    ASSERT_EQ(GetMenuItemCount(file), fixed + 3) << "one separator and two entries";
  }
  EXPECT_TRUE(GetMenuState(file, static_cast<UINT>(fixed), MF_BYPOSITION) & MF_SEPARATOR);
  const UINT na = static_cast<UINT>(kvShell->FindDocument(a)->GetNumber());
  const UINT nb = static_cast<UINT>(kvShell->FindDocument(b)->GetNumber());
  EXPECT_EQ(GetMenuItemID(file, fixed + 1), na);
  EXPECT_EQ(GetMenuItemID(file, fixed + 2), nb);
  EXPECT_FALSE(GetMenuState(file, na, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_TRUE(GetMenuState(file, nb, MF_BYCOMMAND) & MF_CHECKED);
  char entry[512] = {};
  GetMenuString(file, nb, entry, sizeof entry, MF_BYCOMMAND);
  const std::string text = kvstring(entry).ToUtf8();
  EXPECT_NE(text.find("-["), std::string::npos) << text;
  EXPECT_NE(text.find("pendulum.vlr]"), std::string::npos) << text;
  // The entry makes its project current.
  Choose(na);
  EXPECT_EQ(GetCurrentManager(), a);
  // The lock of the commands is lifted while the menu opens and put back.
  kvShell->SetCommandsLocked(true);
  SendMessage(Frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
  EXPECT_TRUE(kvShell->AreCommandsLocked());
  kvShell->SetCommandsLocked(false);
  // 1325 is never offered.
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 1325, "x");
  SendMessage(Frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  EXPECT_TRUE(GetMenuState(popup, 1325, MF_BYCOMMAND) & MF_GRAYED);
  DestroyMenu(popup);
  CloseAll();
  SendMessage(Frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(PopupOf(1111)), 0);
  EXPECT_TRUE(GetMenuState(PopupOf(1111), 1111, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(FrameCommands, SettingsDialogWritesOnlyOnOk) {
  struct Case {
    int box;
    std::function<bool()> value;
  };
  const std::vector<Case> cases = {
      {101, [] { return GetProgramProperties().unitsTips; }},
      {102, [] { return GetProgramProperties().notepadMethodTips; }},
      {103, [] { return GetProgramProperties().notepadObjectsTips; }},
      {104, [] { return GetHighlightSetting(); }},
      {105, [] { return GetProgramProperties().autoRepeatJournal; }},
      {106, [] { return IsWelcomeShown(); }},
      {107, [] { return GetProgramProperties().saveBitmap; }},
      {108, [] { return velto::IsBeepOff(); }},
      {109, [] { return GetProgramProperties().writeCache; }},
  };
  for (const Case& c : cases) {
    const bool before = c.value();
    // Cancel changes nothing.
    onDialog_ = [&](HWND dialog, const std::string&) {
      EXPECT_EQ(IsDlgButtonChecked(dialog, c.box) == BST_CHECKED, before) << c.box;
      velto::test::PressControl(dialog, c.box);
      velto::test::PressControl(dialog, IDCANCEL);
    };
    Choose(1424);
    EXPECT_EQ(c.value(), before) << c.box;
    onDialog_ = [&](HWND dialog, const std::string&) {
      velto::test::PressControl(dialog, c.box);
      velto::test::PressControl(dialog, IDOK);
    };
    Choose(1424);
    EXPECT_EQ(c.value(), !before) << c.box;
  }
  EXPECT_EQ(modalDialogs_.size(), 2 * cases.size());
  // The write cache cannot change during a research.
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->BeginResearch());
  bool enabled = true;
  onDialog_ = [&](HWND dialog, const std::string&) {
    enabled = IsWindowEnabled(GetDlgItem(dialog, 109)) != FALSE;
    EndDialog(dialog, 0);
  };
  Choose(1424);
  EXPECT_FALSE(enabled);
}

TEST_F(FrameCommands, TheAboutBoxShowsTheProgramAndWaitsForTheUser) {
  std::string title;
  bool splashPicture = true;
  onDialog_ = [&](HWND dialog, const std::string& name) {
    EXPECT_EQ(name, "ABOUTDIALOG");
    char text[256] = {};
    GetDlgItemText(dialog, 111, text, sizeof text);
    title = text;
    splashPicture = GetDlgItem(dialog, 1041) && IsWindowVisible(GetDlgItem(dialog, 1041));
    // No timer ends it: it is still there after the messages ran.
    velto::test::PumpMessages();
    EXPECT_TRUE(IsWindow(dialog));
    velto::test::PressControl(dialog, IDOK);
  };
  Choose(1608);
  EXPECT_EQ(title, GetProgramTitle());
  EXPECT_FALSE(splashPicture);
}

TEST_F(FrameCommands, DroppedProjectFilesOpen) {
  HWND frame = Frame();
  ShowWindow(frame, SW_SHOW);
  const fs::path other = dir_ / "OTHER.VLR";
  fs::copy_file(pendulum_, other);
  velto::test::WriteFile(dir_ / "notes.txt", "text");
  struct Case {
    std::vector<std::string> files;
    bool taken;
  };
  // A name the program's texts cannot hold (code page 1251) would name another file.
  const fs::path accented = dir_ / "proj-\u00e9.vlr";
  fs::copy_file(pendulum_, accented);
  const std::vector<Case> refused = {
      {{pendulum_.string(), other.string()}, false},  // two files
      {{(dir_ / "notes.txt").string()}, false},       // not a project file
      {{accented.string()}, false},
  };
  for (const Case& c : refused) {
    const platform::DropOutcome out = platform::DragFilesOnto(frame, c.files);
    EXPECT_FALSE(out.entered) << c.files.front();
  }
  EXPECT_TRUE(kvShell->GetDocuments().empty());

  // Capitals in the extension are fine; the project opens in a new document.
  platform::DropOutcome out = platform::DragFilesOnto(frame, {other.string()});
  EXPECT_TRUE(out.entered);
  EXPECT_TRUE(out.dropped);
  EXPECT_EQ(out.effect, DROPEFFECT_MOVE);
  ASSERT_EQ(kvShell->GetDocuments().size(), 1u);
  manager* m = GetCurrentManager();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetFileName(), kvstring(other.string()));
  // The project already open, a research and a modal step are refused.
  EXPECT_FALSE(platform::DragFilesOnto(frame, {other.string()}).entered);
  SetModalFlag(true);
  EXPECT_FALSE(platform::DragFilesOnto(frame, {pendulum_.string()}).entered);
  SetModalFlag(false);
  EXPECT_TRUE(platform::DragFilesOnto(frame, {pendulum_.string()}).dropped);
  EXPECT_EQ(kvShell->GetDocuments().size(), 2u);
}

// A text table dropped on a monitor is drawn over its plot when its argument has the plot's dimension:
// the monitor's diagram holds the dropped curve and the pane shows pixels of its pen. A table against a
// length, two tables at once, another kind of file and any drop while a modal step runs are refused.
TEST_F(FrameCommands, ATextTableDroppedOnAMonitorIsDrawnOverItsPlot) {
  auto line = [](double slope, const char* argumentUnits) {
    Table t(2, 0, false);
    for (int k = 0; k <= 40; ++k) {
      const double row[2] = {0.1 * k, slope * 0.1 * k};
      t.AddRow(row);
    }
    t.SetName(0, kvstring("t"));
    t.SetName(1, kvstring("y"));
    t.SetsaUnits(0, saUnits(kvstring(argumentUnits)));
    t.SetsaUnits(1, saUnits(kvstring("m")));
    t.SetsaUnits(0, kvstring(("[" + std::string(argumentUnits) + "]").c_str()));
    t.SetsaUnits(1, kvstring("[m]"));
    return t;
  };
  HWND window = velto::monitors::CreateMonitorForTable(line(1.0, "s"), false);
  velto::monitors::monitor* mon = velto::monitors::monitor::Of(window);
  ASSERT_NE(mon, nullptr);
  MoveWindow(window, 0, 0, 500, 400, TRUE);
  velto::test::Settle(std::chrono::seconds(3));
  const fs::path steep = dir_ / "steep.TBL", length = dir_ / "length.tbl";
  ASSERT_TRUE(line(2.0, "s").WriteText(kvstring(steep.string()), {}));
  ASSERT_TRUE(line(2.0, "m").WriteText(kvstring(length.string()), {}));
  velto::plots::TableDiagram* d = mon->GetDiagram();
  ASSERT_NE(d, nullptr);
  const int columnsBefore = d->GetNColumns();

  EXPECT_FALSE(platform::DragFilesOnto(window, {pendulum_.string()}).entered);
  EXPECT_FALSE(platform::DragFilesOnto(window, {steep.string(), length.string()}).entered);
  SetModalFlag(true);
  EXPECT_FALSE(platform::DragFilesOnto(window, {steep.string()}).entered);
  SetModalFlag(false);
  const platform::DropOutcome refused = platform::DragFilesOnto(window, {length.string()});
  EXPECT_TRUE(refused.entered);
  EXPECT_FALSE(refused.dropped);
  EXPECT_EQ(mon->GetDiagram()->GetNColumns(), columnsBefore);

  const platform::DropOutcome out = platform::DragFilesOnto(window, {steep.string()});
  EXPECT_TRUE(out.dropped);
  EXPECT_EQ(out.effect, DROPEFFECT_COPY);
  d = mon->GetDiagram();
  ASSERT_EQ(d->GetNColumns(), columnsBefore + 1);
  EXPECT_DOUBLE_EQ(d->Value(columnsBefore, 40), 8.0);
  velto::test::Settle(std::chrono::seconds(3));
  const COLORREF pen = d->GetPen(columnsBefore).colour;
  const unsigned rgb = (GetRValue(pen) << 16) | (GetGValue(pen) << 8) | GetBValue(pen);
  int shown = 0;
  for (const auto& row : velto::test::ShownPixels(mon->GetPane()))
    for (unsigned pixel : row) shown += (pixel & 0xFFFFFF) == rgb ? 1 : 0;
  EXPECT_GT(shown, 50);
}

}  // namespace
namespace {

TEST_F(FrameCommands, TheStatusLineShowsWhatTheProgramDoes) {
  StatusLine* status = GetStatusLineObject();
  ASSERT_NE(status, nullptr);
  auto res = [](int id) {
    kvstring t;
    LoadResString(t, id);
    return t;
  };
  auto parts = [status] { return static_cast<int>(SendMessage(status->GetWindow(), SB_GETPARTS, 0, 0)); };
  // Editing without a project: two parts, the ready text and no project.
  EXPECT_EQ(StatusLine::GetState(), 1);
  EXPECT_EQ(parts(), 2);
  EXPECT_EQ(status->GetPartText(0), res(127));
  EXPECT_EQ(status->GetPartText(1), kvstring());
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(StatusLine::GetState(), 1);
  EXPECT_EQ(status->GetPartText(1), res(120)) << "a main project is edited";
  // Research: three parts, the project's research text and the model time.
  Choose(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  EXPECT_EQ(StatusLine::GetState(), 0);
  EXPECT_EQ(parts(), 3);
  EXPECT_EQ(status->GetPartText(2), res(121));
  EXPECT_EQ(status->GetPartText(1), FormatStatusTime(velto::kernel_link::GetModelTime()).Trim())
      << "the time without its padding, whole in its part";
  // A transient text takes the place of the ready text while it is there.
  status->SetText("busy", false);
  EXPECT_EQ(status->GetPartText(0), kvstring("busy"));
  char shown[64] = {};
  GetWindowText(status->GetWindow(), shown, sizeof shown);
  EXPECT_STREQ(shown, "busy");
}

// A long run leaves the window alive: the status line shows on the display how far the run has come,
// the commands that would start another computation are greyed, and Stop, chosen from the menu, ends the
// run at once, long before its end.
TEST_F(FrameCommands, TheWindowLivesDuringARunAndStopEndsIt) {
  // The pendulum swings for a day: far longer than the test waits.
  std::string text = velto::test::ReadFile(pendulum_);
  const std::string swing = "autoRKF5( 4 [s]";
  ASSERT_NE(text.find(swing), std::string::npos);
  text.replace(text.find(swing), swing.size(), "autoRKF5( 86400 [s]");
  velto::test::WriteFile(pendulum_, text);
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  Choose(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  HWND line = GetStatusLineObject()->GetWindow();

  struct Look {
    std::string status;
    std::vector<std::vector<unsigned>> pixels;
    bool runEnabled;
    bool stopEnabled;
  };
  std::vector<Look> looks;
  double stopTime = -1.0;
  double clickedTime = -1.0;
  // The user looks at the window twice, then clicks the project bar's Stop button.
  QElapsedTimer firstLook;
  QTimer ticks;
  ticks.setInterval(400);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    // What the status line shows beside its progress bar: the run's progress and the model time.
    const StatusLine* status = GetStatusLineObject();
    // The first look comes once the run holds the project and the line shows its progress: on a busy
    // display the ticks come while the menu that starts the run is still being opened.
    if (looks.empty() && (m->GetCommandLockCount() == 0 || status->GetProgressText().IsEmpty())) return;
    const std::string shown = (status->GetProgressText() + " | " + status->GetTimeText()).ToUtf8();
    // The second look waits for the line to move (a busy machine may hold the run for a while), up to
    // a bound after which the test fails on it.
    if (looks.size() == 1 && shown == looks[0].status && firstLook.elapsed() < 20000) return;
    if (looks.empty()) firstLook.start();
    looks.push_back({shown, velto::test::ShownPixels(line), Enabled(1204), Enabled(1212)});
    if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
      velto::test::SaveWindowPicture(Frame(), (fs::path(folder) / (std::string("run-") + (english_ ? "en" : "ru") + ".png")).string());
    if (looks.size() == 2) {
      ticks.stop();
      stopTime = velto::kernel_link::GetModelTime();
      EXPECT_TRUE(velto::test::ClickToolbarButton(ProjectBar::GetToolbar(), 1212)) << "the Stop button";
      // The click has been handled once the helper returns; on a busy display that may be well after
      // the press, and the run goes on until then.
      clickedTime = velto::kernel_link::GetModelTime();
    }
  });
  ticks.start();
  // A window that never answers is stopped from outside after a while, so that the test fails rather
  // than waits a day.
  std::atomic<bool> ended{false};
  std::thread watchdog([&ended] {
    for (int i = 0; i < 300 && !ended.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!ended.load()) RequestStop();
  });
  Choose(1204);
  ended = true;
  watchdog.join();
  ticks.stop();

  ASSERT_EQ(looks.size(), 2u) << "the window handled nothing during the run";
  for (const Look& look : looks) {
    // The run's progress with the running command's name, and the model time.
    EXPECT_NE(look.status.find("% ( swing ) | "), std::string::npos) << look.status;
    EXPECT_FALSE(look.runEnabled) << "a second run could start during the run";
    EXPECT_TRUE(look.stopEnabled);
  }
  EXPECT_NE(looks[0].status, looks[1].status) << "the progress did not move";
  // The display itself changed between the two looks (sampled pixels of the status line).
  ASSERT_FALSE(looks[0].pixels.empty());
  ASSERT_EQ(looks[0].pixels.size(), looks[1].pixels.size());
  int changed = 0;
  for (std::size_t y = 0; y < looks[0].pixels.size(); y += 2)
    for (std::size_t x = 0; x < looks[0].pixels[y].size() && x < looks[1].pixels[y].size(); x += 2)
      changed += looks[0].pixels[y][x] != looks[1].pixels[y][x];
  EXPECT_GT(changed, 0) << "the status line was not repainted during the run";
  // The run ended where the user stopped it (a step of this run is at most 0.02 s), not after a day.
  const double end = velto::kernel_link::GetModelTime();
  EXPECT_GE(end, stopTime);
  EXPECT_LT(end, clickedTime + 0.1);
  EXPECT_FALSE(IsStopRequested(false));
  // The commands come back with the end of the run, on the bar as in the menus (the bar is looked at
  // before any menu opens).
  HWND bar = ProjectBar::GetToolbar();
  ASSERT_NE(bar, nullptr);
  for (int id : {1101, 1102, 1204, 1212}) {
    ASSERT_GE(SendMessage(bar, TB_COMMANDTOINDEX, id, 0), 0) << id;
    EXPECT_EQ(SendMessage(bar, TB_ISBUTTONENABLED, id, 0) > 0, velto::frame::IsCommandEnabled(static_cast<UINT>(id))) << id;
  }
  EXPECT_TRUE(Enabled(1204));
  EXPECT_FALSE(Enabled(1212));
}

// The project bar's buttons show their commands' pictures, and a hint with the command's text when the
// pointer rests on them.
TEST_F(FrameCommands, TheProjectBarShowsPicturesAndHints) {
  QToolBar* bar = BarWidget();
  ASSERT_NE(bar, nullptr);
  // The start set: nine entries, every button with its picture and a hint from the string table.
  EXPECT_EQ(ProjectBar::GetSet(), ProjectBarSet::Start);
  EXPECT_EQ(SendMessage(ProjectBar::GetToolbar(), TB_BUTTONCOUNT, 0, 0), 9);
  int buttons = 0, pictures = 0;
  for (QAction* a : bar->actions()) {
    if (a->isSeparator() || qobject_cast<QWidgetAction*>(a)) continue;
    ++buttons;
    pictures += !a->icon().isNull();
  }
  EXPECT_EQ(buttons, 6);
  if (LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(kToolbarStrip))) {
    EXPECT_EQ(pictures, buttons);
  }
  const std::vector<kvstring> hints = BarHints();
  ASSERT_EQ(hints.size(), 6u);
  kvstring open;
  LoadResString(open, 112);
  EXPECT_EQ(hints[1], open) << "the hint of Open is string 112";
  for (const kvstring& h : hints) EXPECT_FALSE(h.IsEmpty());
  // The start set greys Save with results and Open results.
  EXPECT_FALSE(SendMessage(ProjectBar::GetToolbar(), TB_ISBUTTONENABLED, 1107, 0) > 0);
  EXPECT_FALSE(SendMessage(ProjectBar::GetToolbar(), TB_ISBUTTONENABLED, 1103, 0) > 0);
  // A project: the edit set; research: the research set with its fields.
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(ProjectBar::GetSet(), ProjectBarSet::Edit);
  EXPECT_EQ(SendMessage(ProjectBar::GetToolbar(), TB_BUTTONCOUNT, 0, 0), 24);
  Choose(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  EXPECT_EQ(ProjectBar::GetSet(), ProjectBarSet::Research);
  EXPECT_EQ(SendMessage(ProjectBar::GetToolbar(), TB_BUTTONCOUNT, 0, 0), 62);
  for (int id : {101, 102, 103, 104}) EXPECT_NE(ProjectBar::GetControl(id), nullptr) << id;
  char text[64] = {};
  GetWindowText(ProjectBar::GetControl(101), text, sizeof text);
  EXPECT_EQ(kvstring(text), ProjectBar::FormatDuration(m->runDuration));
  Choose(1210);
  EXPECT_EQ(ProjectBar::GetSet(), ProjectBarSet::Edit);
  EXPECT_EQ(ProjectBar::GetControl(101), nullptr) << "the fields go with the research set";
  CloseAll();
  EXPECT_EQ(ProjectBar::GetSet(), ProjectBarSet::Start);
}

// The research set's fields as the runs read them. The duration shows in exponent form below 1 and above
// 99.999 (width 15, 7 digits) and in fixed form between (width 6, 3 decimals), with the time unit after
// it; it reads a number with its unit or the name of a time value of the project, and refuses what is
// none (5400/54), a value of another dimension (5400/0, the value left as it was) and a duration not above
// 0. A count of 0 is refused (5400/94). The step up-down refuses a step past its range. In journal view
// only the count field is there and the duration is the manager's. Stop raises the stop request only
// outside the idle states.
TEST_F(FrameCommands, TheProjectBarsFieldsReadAndShowWhatARunTakes) {
  // The research records its journal (the write cache on, whatever an earlier test left).
  const bool cache = GetProgramProperties().writeCache;
  GetProgramProperties().writeCache = true;
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  Choose(1201);
  ASSERT_EQ(ProjectBar::GetSet(), ProjectBarSet::Research);
  const kvstring unit = saUnits(1.0, 0, 0, 1, 0, 0, 0, 0).GetUnitsText();
  const auto trimmed = [](const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    std::string s(text);
    return kvstring(s.substr(s.find_first_not_of(' ')).c_str());
  };
  struct Shown {
    double seconds;
    const char* format;
  } shown[] = {{0.5, "%15.7e"}, {12.0, "%6.3f"}, {99.999, "%6.3f"}, {100.0, "%15.7e"}};
  for (const Shown& c : shown) {
    ProjectBar::ShowDuration(c.seconds);
    char text[64] = {};
    GetWindowText(ProjectBar::GetControl(101), text, sizeof text);
    EXPECT_EQ(kvstring(text), trimmed(c.format, c.seconds) + unit) << c.seconds;
  }

  const double period = 2.0 * 3.14159265358979323846 * std::sqrt(1.0 / 9.80665);
  struct Read {
    const char* text;
    bool ok;
    double seconds;
    int message;  // the desk's message 5400/n, -1 none
  } reads[] = {{"0.5 [s]", true, 0.5, -1},  {"250 [ms]", true, 0.25, -1},  {"2", true, 2.0, -1},
               {"period", true, period, -1}, {"length", false, 0, 0},      {"2 [m]", false, 0, 0},
               {"-1", false, 0, 54},         {"0", false, 0, 54},          {"nosuchvalue", false, 0, 54},
               {"", false, 0, 54}};
  mvkPassport* length = m->GetProject()->GetRoot()->FindChild("length");
  ASSERT_NE(length, nullptr);
  const int objects = m->GetProject()->GetCount();
  InfoDesk* desk = GetInfoDesk();
  for (const Read& r : reads) {
    SCOPED_TRACE(r.text);
    const int before = desk->GetCount();
    SetWindowText(ProjectBar::GetControl(101), r.text);
    double seconds = -7.0;
    EXPECT_EQ(ProjectBar::ReadDuration(&seconds), r.ok);
    if (r.ok) {
      EXPECT_NEAR(seconds, r.seconds, 1e-12);
      EXPECT_EQ(desk->GetCount(), before);
    } else {
      ASSERT_EQ(desk->GetCount(), before + 1);
      EXPECT_EQ(desk->GetPending(before).group, 5400);
      EXPECT_EQ(desk->GetPending(before).number, r.message);
      desk->SetTop(before);
    }
    EXPECT_EQ(m->GetProject()->GetCount(), objects) << "no object left behind";
  }
  ASSERT_NE(length->GetUnits(), nullptr);
  EXPECT_TRUE(length->GetUnits()->IsSameDimension(saUnits(1.0, 0, 1, 0, 0, 0, 0, 0))) << "the length stays a length";

  // The count.
  struct Count {
    const char* text;
    bool ok;
    int count;
  } counts[] = {{"3", true, 3}, {"0", false, 0}, {"x", false, 0}, {"1", true, 1}};
  for (const Count& c : counts) {
    SCOPED_TRACE(c.text);
    const int before = desk->GetCount();
    SetWindowText(ProjectBar::GetControl(103), c.text);
    int count = -1;
    EXPECT_EQ(ProjectBar::ReadCountField(&count), c.ok);
    if (c.ok) {
      EXPECT_EQ(count, c.count);
      EXPECT_EQ(m->runCount, c.count) << "kept as the manager's count";
    } else {
      ASSERT_EQ(desk->GetCount(), before + 1);
      EXPECT_EQ(desk->GetPending(before).number, 94);
      desk->SetTop(before);
    }
  }

  // The step up-down: a step up from the top of its range is refused, one down from it is not.
  HWND updown = ProjectBar::GetControl(104);
  ASSERT_NE(updown, nullptr);
  int lower = 0, upper = 0;
  SendMessage(updown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, GetPlaybackStepCount());
  SetWindowText(ProjectBar::GetControl(102), std::to_string(upper).c_str());
  NMUPDOWN up{{updown, 104, UDN_DELTAPOS}, upper, 1};
  EXPECT_EQ(SendMessage(ProjectBar::GetHost(), WM_NOTIFY, 104, reinterpret_cast<LPARAM>(&up)), 1);
  SetWindowText(ProjectBar::GetControl(102), "1");
  NMUPDOWN down{{updown, 104, UDN_DELTAPOS}, 1, -1};
  EXPECT_EQ(SendMessage(ProjectBar::GetHost(), WM_NOTIFY, 104, reinterpret_cast<LPARAM>(&down)), 1) << "below 1";

  // Stop: nothing in the idle states, the request during a run's state.
  const int state = StatusLine::GetState();
  IsStopRequested(true);
  for (int s : {0, 1}) {
    StatusLine::SetState(s);
    StopCommand();
    EXPECT_FALSE(IsStopRequested(true)) << s;
  }
  StatusLine::SetState(2);
  StopCommand();
  EXPECT_TRUE(IsStopRequested(true));
  StatusLine::SetState(state);

  // Journal view: the count field alone; the duration is the manager's.
  SetWindowText(ProjectBar::GetControl(101), "4 [s]");
  Choose(1204);
  Choose(1213);
  ASSERT_TRUE(m->IsJournalView()) << Snapshot();
  EXPECT_EQ(ProjectBar::GetSet(), ProjectBarSet::Journal);
  EXPECT_EQ(ProjectBar::GetControl(101), nullptr);
  EXPECT_EQ(ProjectBar::GetControl(102), nullptr);
  EXPECT_NE(ProjectBar::GetControl(103), nullptr);
  m->runDuration = 1.25;
  double seconds = 0.0;
  EXPECT_TRUE(ProjectBar::ReadDuration(&seconds));
  EXPECT_EQ(seconds, 1.25);
  m->LeaveJournalView();
  CloseAll();
  GetProgramProperties().writeCache = cache;
}

// The list of the project's commands (3011) as a user sees it: a row for each command (the program's own
// first, then the project's) with the command in the row, its icon at the row's left and its name beside
// it; the chosen row in the highlight colour.
TEST_F(FrameCommands, TheCommandListShowsEachCommandWithItsIcon) {
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  std::vector<mvkCommand*> commands;
  std::vector<QRect> rows;
  QImage picture;
  COLORREF back = 0;
  int chosen = -1;
  onDialog_ = [&](HWND dialog, const std::string& name) {
    if (name == "COMMANDALL") {
      HWND list = GetDlgItem(dialog, 100);
      const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i)
        commands.push_back(reinterpret_cast<mvkCommand*>(SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
      chosen = n - 2;
      SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
      back = static_cast<COLORREF>(SendMessage(list, LVM_GETBKCOLOR, 0, 0));
      const auto record = platform::internal::FindWindowRecord(list);
      if (auto* w = record ? qobject_cast<QListWidget*>(record->widget) : nullptr) {
        w->resize(w->width(), 26 * n + 8);  // every row in sight
        for (int i = 0; i < w->count(); ++i) rows.push_back(w->visualItemRect(w->item(i)));
        picture = w->viewport()->grab().toImage();
        if (const char* screens = std::getenv("VELTO_SCREENSHOT_DIR"))
          picture.save(QString::fromStdString(std::string(screens) + "/command-list.png"));
      }
    }
    EndDialog(dialog, IDCANCEL);
  };
  // The list of every command: the last item of the Calculation menu, after the project's commands.
  Choose(3011);
  onDialog_ = nullptr;
  ASSERT_GE(commands.size(), 2u);
  for (mvkCommand* c : commands) ASSERT_NE(c, nullptr);
  EXPECT_EQ(commands[commands.size() - 2]->GetName(), kvstring("swing"));
  EXPECT_EQ(commands.back()->GetName(), kvstring("result"));
  ASSERT_EQ(rows.size(), commands.size());
  ASSERT_FALSE(picture.isNull());
  const auto at = [&](int x, int y) {
    const QColor c = picture.pixelColor(x, y);
    return RGB(c.red(), c.green(), c.blue());
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(commands[i]->GetName().str());
    const QRect& r = rows[i];
    EXPECT_EQ(r.height(), 26) << "a 24-pixel icon and a pixel above and below";
    const COLORREF fill = static_cast<int>(i) == chosen ? GetSysColor(COLOR_HIGHLIGHT) : back;
    EXPECT_EQ(at(r.right() - 3, r.top() + r.height() / 2), fill);
    int ink = 0, pictured = 0;
    for (int y = r.top() + 1; y < r.top() + 25; ++y) {
      for (int x = r.left() + 1; x < r.left() + 25; ++x) pictured += at(x, y) != fill;
      for (int x = r.left() + 25; x < r.left() + 120; ++x) ink += at(x, y) != fill;
    }
    EXPECT_GT(ink, 10) << "the name";
    const int icon = commands[i]->GetIconId();
    HICON loaded = icon >= 0 ? LoadIcon(kvShell->GetResources(), MAKEINTRESOURCE(icon)) : nullptr;
    if (loaded) {
      EXPECT_GT(pictured, 20) << "the icon " << icon;
      DestroyIcon(loaded);
    } else if (icon < 0) {
      EXPECT_EQ(pictured, 0) << "no icon";
    }
  }
  CloseAll();
}

// The bars as a user sees them during research: the project tool bar's research set with its pictures
// and fields across the top, the object bar with its kinds on the right. The pictures are checked where
// the layout puts them (the pixels the display shows, not a stored picture).
TEST_F(FrameCommands, TheBarsShowTheirPicturesOnTheDisplay) {
  if (!LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(kToolbarStrip))) GTEST_SKIP() << "no icon theme";
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  Choose(1201);
  ASSERT_EQ(ProjectBar::GetSet(), ProjectBarSet::Research);
  MoveWindow(Frame(), 0, 0, 1100, 800, TRUE);
  velto::test::PumpMessages();
  const auto shown = velto::test::ShownPixels(Frame());
  if (shown.empty()) GTEST_SKIP() << "the display cannot be read";
  RECT frame{};
  GetWindowRect(Frame(), &frame);
  // Pixels inside a screen rectangle that differ from its top-left pixel (the bar's background).
  const auto drawn = [&](const RECT& r, POINT backAt = POINT{-1, -1}) {
    int n = 0;
    const int y0 = r.top - frame.top, x0 = r.left - frame.left;
    if (y0 < 0 || x0 < 0 || y0 >= static_cast<int>(shown.size())) return -1;
    if (backAt.x < 0) backAt = POINT{r.left, r.top};
    const unsigned back = shown[static_cast<std::size_t>(backAt.y - frame.top)][static_cast<std::size_t>(backAt.x - frame.left)];
    for (int y = y0; y < r.bottom - frame.top && y < static_cast<int>(shown.size()); ++y)
      for (int x = x0; x < r.right - frame.left && x < static_cast<int>(shown[static_cast<std::size_t>(y)].size()); ++x)
        n += shown[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != back;
    return n;
  };
  HWND bar = ProjectBar::GetToolbar();
  for (int id : {1102, 1101, 1204, 1212}) {
    RECT item{};
    const LRESULT index = SendMessage(bar, TB_COMMANDTOINDEX, id, 0);
    ASSERT_TRUE(SendMessage(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item))) << id;
    POINT a{item.left, item.top}, b{item.right, item.bottom};
    ClientToScreen(bar, &a);
    ClientToScreen(bar, &b);
    EXPECT_GT(drawn(RECT{a.x, a.y, b.x, b.y}), 40) << "the picture of button " << id;
  }
  // The duration field lies over its placeholders and shows the run's duration.
  HWND duration = ProjectBar::GetControl(101);
  ASSERT_NE(duration, nullptr);
  EXPECT_TRUE(IsWindowVisible(duration));
  // The object bar: the create button at (2, 3) of the bar, its picture 4 pixels inside.
  HWND kinds = GetTypeBarWindow();
  ASSERT_NE(kinds, nullptr);
  POINT origin{0, 0};
  ClientToScreen(kinds, &origin);
  EXPECT_GT(drawn(RECT{origin.x + 2, origin.y + 3, origin.x + 2 + 32, origin.y + 3 + 32}), 20) << "the create button";
  const RECT point = ObjectBar::GetToolbar()->GetButtonRect(111);
  EXPECT_GT(drawn(point, origin), 20) << "the point kind's picture (against the bar's own background)";
  // The help-pick button shows its picture, not its number.
  const RECT help = ObjectBar::GetToolbar()->GetButtonRect(415);
  EXPECT_GT(drawn(help, origin), 20) << "the help button's picture";
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR")) {
    const fs::path file = fs::path(folder) / (std::string("bars-") + (english_ ? "english" : "russian") + ".png");
    EXPECT_TRUE(velto::test::SaveWindowPicture(Frame(), file.string())) << file;
  }
  CloseAll();
}

// The progress bar of a dynamics run started from the menu: it appears in the status line, moves with
// the run and reaches its end; then the bar goes and the program is idle in research again.
std::vector<int>* g_barPositions = nullptr;
std::atomic<int> g_barLatest{-1};
WNDPROC g_barProc = nullptr;
LRESULT RecordingBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == PBM_SETPOS && g_barPositions) {
    g_barPositions->push_back(static_cast<int>(wParam));
    g_barLatest = static_cast<int>(wParam);
  }
  return CallWindowProc(g_barProc, hwnd, message, wParam, lParam);
}

TEST_F(FrameCommands, TheProgressBarFollowsARunToItsEnd) {
  // The pendulum swings long enough for the window to be looked at during the run (60 s of model time,
  // 3000 output steps).
  std::string text = velto::test::ReadFile(pendulum_);
  const std::string swing = "autoRKF5( 4 [s]";
  ASSERT_NE(text.find(swing), std::string::npos);
  text.replace(text.find(swing), swing.size(), "autoRKF5( 60 [s]");
  velto::test::WriteFile(pendulum_, text);
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  Choose(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  StatusLine* status = GetStatusLineObject();
  ASSERT_NE(status, nullptr);
  HWND line = status->GetWindow();
  std::vector<int> positions;
  HWND watched = nullptr;
  std::atomic<bool> watching{false};
  g_barLatest = -1;
  // The bar as the display shows it: the part done is drawn in another colour than the part to come.
  std::vector<unsigned> done, toCome;
  RECT bar{};
  QTimer ticks;
  ticks.setInterval(5);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    HWND progress = status->GetProgressBar();
    if (!progress || !IsWindow(progress)) return;
    if (!watched) {
      watched = progress;
      g_barPositions = &positions;
      g_barProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(progress, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingBarProc)));
      watching = true;
    }
    const LRESULT at = SendMessage(progress, PBM_GETPOS, 0, 0);
    if (!done.empty() || at < 30 || at > 70) return;
    RECT r{}, s{};
    GetWindowRect(progress, &r);
    GetWindowRect(line, &s);
    bar = RECT{r.left - s.left, r.top - s.top, r.right - s.left, r.bottom - s.top};
    velto::test::PumpMessages();
    const auto pixels = velto::test::ShownPixels(line);
    const int y = (bar.top + bar.bottom) / 2;
    if (pixels.empty() || y >= static_cast<int>(pixels.size())) return;
    for (int x = bar.left + 4; x < bar.left + 40; x += 6) done.push_back(pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
    for (int x = bar.right - 40; x < bar.right - 4; x += 6) toCome.push_back(pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
    if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
      velto::test::SaveWindowPicture(Frame(), (fs::path(folder) / (std::string("progress-") + (english_ ? "en" : "ru") + ".png")).string());
  });
  // The run waits for the display where a person would be watching it: at its first output step until
  // the bar is watched, and at a third and two thirds of its way until the bar has shown it got there
  // (on a busy machine the run could otherwise be over before the interface drew the bar at all).
  auto& hooks = velto::kernel::GetRunHooks();
  const std::function<void()> pace = hooks.paceOutputStep;
  int held = 0;
  hooks.paceOutputStep = [&pace, &watching, &held] {
    if (pace) pace();
    const auto waitFor = [](const auto& ready) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!ready() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const double done = velto::kernel_link::GetModelTime() / 60.0;
    if (held == 0) {
      waitFor([&watching] { return watching.load(); });
      held = 1;
    }
    if (held == 1 && done >= 1.0 / 3.0) {
      waitFor([] { return g_barLatest.load() >= 25; });
      held = 2;
    }
    if (held == 2 && done >= 2.0 / 3.0) {
      waitFor([] { return g_barLatest.load() >= 55; });
      held = 3;
    }
  };
  ticks.start();
  Choose(1204);
  ticks.stop();
  hooks.paceOutputStep = pace;
  g_barPositions = nullptr;

  ASSERT_NE(watched, nullptr) << "no progress bar was shown during the run";
  ASSERT_GE(positions.size(), 3u);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << "the bar went back";
  EXPECT_LT(positions.front(), 50);
  EXPECT_EQ(positions.back(), 100) << "the bar did not reach its end";
  std::vector<int> distinct = positions;
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_GE(distinct.size(), 3u) << "the bar did not move";
  if (!done.empty()) {
    // Each sample of a side alike, and the two sides unlike.
    EXPECT_EQ(std::count(done.begin(), done.end(), done.front()), static_cast<long>(done.size()));
    EXPECT_EQ(std::count(toCome.begin(), toCome.end(), toCome.front()), static_cast<long>(toCome.size()));
    EXPECT_NE(done.front(), toCome.front()) << "the part done looks like the part to come";
  }
  // The run is over: the bar is gone and the program is idle in research.
  EXPECT_EQ(StatusLine::GetState(), 0);
  EXPECT_EQ(status->GetProgressBar(), nullptr);
  EXPECT_FALSE(IsWindow(watched));
  EXPECT_EQ(SendMessage(line, SB_GETPARTS, 0, 0), 3);
  EXPECT_NEAR(velto::kernel_link::GetModelTime(), 60.0, 1e-6);
  EXPECT_TRUE(Enabled(1204));
  EXPECT_FALSE(Enabled(1212));
}

// Dialogs as a user meets them: the About box keeps its size from one opening to the next with its OK
// button whole, OK is the default button and has the keys; the language dialog offers the language the
// program speaks; the settings dialog shows its labels whole; the welcome dialog offers no last project
// when there is none.
TEST_F(FrameCommands, DialogsOpenWholeAndReadyForTheKeys) {
  std::vector<RECT> aboutSizes;
  onDialog_ = [&](HWND dialog, const std::string& name) {
    velto::test::PumpMessages();
    if (name == "ABOUTDIALOG") {
      RECT box{}, ok{};
      GetClientRect(dialog, &box);
      HWND button = GetDlgItem(dialog, IDOK);
      ASSERT_NE(button, nullptr);
      GetWindowRect(button, &ok);
      POINT corners[2] = {{ok.left, ok.top}, {ok.right, ok.bottom}};
      for (POINT& c : corners) ScreenToClient(dialog, &c);
      ok = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
      EXPECT_TRUE(ok.left >= 0 && ok.top >= 0 && ok.right <= box.right && ok.bottom <= box.bottom)
          << "the OK button is cut off";
      EXPECT_EQ(GetWindowLong(button, GWL_STYLE) & 0x0F, static_cast<LONG>(BS_DEFPUSHBUTTON));
      HWND focus = GetFocus();
      EXPECT_TRUE(focus && IsChild(dialog, focus)) << "the dialog opened without the keys";
      aboutSizes.push_back(box);
    } else if (name == "PROPERTIES") {
      for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char label[256] = {};
        GetWindowText(c, label, sizeof label);
        EXPECT_TRUE(velto::test::ShowsAllOfItself(c)) << "the label is cut off: " << kvstring(label).ToUtf8();
      }
    } else if (name == "WELCOME") {
      char last[256] = {};
      GetDlgItemText(dialog, 301, last, sizeof last);
      EXPECT_STREQ(last, "");
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1))) << "an empty last project can be opened";
    }
    EndDialog(dialog, IDCANCEL);
  };
  Choose(1608);
  Choose(1608);
  ASSERT_EQ(aboutSizes.size(), 2u);
  EXPECT_EQ(aboutSizes[0].right - aboutSizes[0].left, aboutSizes[1].right - aboutSizes[1].left);
  EXPECT_EQ(aboutSizes[0].bottom - aboutSizes[0].top, aboutSizes[1].bottom - aboutSizes[1].top);
  Choose(1424);
  ShowWelcome();
  EXPECT_EQ(modalDialogs_, (std::vector<std::string>{"ABOUTDIALOG", "ABOUTDIALOG", "PROPERTIES", "WELCOME"}));

  // The language dialog offers the language in use: the other one is chosen, then the dialog shows it.
  const int other = english_ ? 100 : 200;
  std::vector<int> offered;
  onDialog_ = [&](HWND dialog, const std::string&) {
    offered.push_back(IsDlgButtonChecked(dialog, 200) == BST_CHECKED ? 200 : 100);
    velto::test::PressControl(dialog, other);
    velto::test::PressControl(dialog, IDOK);
  };
  Choose(1420);
  Choose(1420);
  EXPECT_EQ(offered, (std::vector<int>{english_ ? 200 : 100, other}));
}

// The message window as a user meets it: a reading error stays when another project opens; undocked,
// Cascade leaves it a usable size; closed from the window menu, its tool button is released and its lines
// come back with it. The project keeps its path as it is written (the Project menu shows it), and an
// information message has the information icon and the frame's spelling of the program in its caption.
TEST_F(FrameCommands, TheMessageWindowKeepsWhatItShows) {
  OutputWindow* o = GetOutputWindow();
  ASSERT_NE(o, nullptr);
  velto::test::WriteFile(dir_ / "junk.vbp", "not a project");
  names_ = {(dir_ / "junk.vbp").string()};
  Choose(1101);
  ASSERT_TRUE(o->HoldsError());
  names_ = {pendulum_.string()};
  Choose(1101);
  ASSERT_NE(GetCurrentProject(), nullptr);
  EXPECT_TRUE(o->HoldsError()) << "the reading error went when the next project opened";

  // Undocked and cascaded: more than a title bar.
  if (o->IsDocked()) Choose(2204);
  ASSERT_FALSE(o->IsDocked());
  ASSERT_TRUE(o->IsVisible());
  Choose(1521);
  RECT r{};
  GetClientRect(o->GetWindow(), &r);
  EXPECT_GT(r.bottom - r.top, 40) << "Cascade collapsed the message window";
  // Closed as the active window: the button comes up, and the lines are there when it shows again.
  HWND bar = ProjectBar::GetToolbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(SendMessage(bar, TB_ISBUTTONCHECKED, 2201, 0));
  const LRESULT lines = SendMessage(o->GetListBox(), LB_GETCOUNT, 0, 0);
  SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(o->GetWindow()), 0);
  Choose(1524);
  EXPECT_FALSE(o->IsVisible());
  EXPECT_FALSE(SendMessage(bar, TB_ISBUTTONCHECKED, 2201, 0)) << "the Messages button stayed pressed";
  Choose(2201);
  EXPECT_TRUE(o->IsVisible());
  ASSERT_NE(o->GetListBox(), nullptr);
  EXPECT_EQ(SendMessage(o->GetListBox(), LB_GETCOUNT, 0, 0), lines);

  // The path the Project menu shows (the root assembly's file) is the file system's, letter for letter.
  assembly* root = GetCurrentManager()->GetMainProject()->GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetFilePath().ToUtf8(), pendulum_.string());

  // An information message.
  boxes_->boxes.clear();
  GetInfoDesk()->AddMessage(5600, 12);
  GetInfoDesk()->Show(Frame(), 44, MB_ICONWARNING);
  ASSERT_EQ(boxes_->boxes.size(), 1u);
  EXPECT_EQ(boxes_->boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(boxes_->boxes[0].caption, kvstring("Velto"));
  char title[256] = {};
  GetWindowText(Frame(), title, sizeof title);
  EXPECT_NE(std::string(title).find("Velto"), std::string::npos) << title;
}

// What only a display shows: a right click on the free area of the client opens the frame's menus as one
// pop-up, and a message box is wide enough for its caption.
TEST_F(FrameCommands, TheClientAreaHasItsMenuAndBoxesShowTheirCaptions) {
  if (platform::IsHeadless()) GTEST_SKIP() << "needs a display";
  const auto client = platform::internal::FindWindowRecord(kvShell->GetClient());
  auto* area = client ? qobject_cast<QAbstractScrollArea*>(client->widget.data()) : nullptr;
  ASSERT_NE(area, nullptr);
  std::vector<std::string> popup;
  auto watch = velto::test::WhenMenuShown([&](QMenu* menu) {
    for (QAction* a : menu->actions()) popup.push_back(a->text().toStdString());
    menu->close();
  });
  const QPoint at(area->viewport()->width() - 20, area->viewport()->height() - 20);
  QMouseEvent press(QEvent::MouseButtonPress, at, area->viewport()->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(area->viewport(), &press);
  velto::test::PumpMessages();
  HMENU menu = kvShell->GetFrameMenu();
  ASSERT_EQ(popup.size(), static_cast<std::size_t>(GetMenuItemCount(menu)));
  char first[64] = {};
  GetMenuString(menu, 0, first, sizeof first, MF_BYPOSITION);
  EXPECT_EQ(popup[0], kvstring(first).ToUtf8());

  // The system information: a short text under the program's long caption.
  boxes_.reset();
  int boxWidth = 0, captionWidth = 0;
  velto::test::ShownWidgetWatch boxWatch([] { return qobject_cast<QMessageBox*>(velto::test::ShownWidgetWatch::ActiveModal()); },
                                         [&](QWidget* w) {
                                           auto* box = static_cast<QMessageBox*>(w);
                                           boxWidth = box->width();
                                           captionWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
                                           box->accept();
                                         });
  Choose(1605);
  ASSERT_GT(boxWidth, 0);
  EXPECT_GT(boxWidth, captionWidth + 60) << "the caption is cut off";
}

// The file dialog writes the sizes and dates of its list in the program's language.
TEST_F(FrameCommands, TheFileDialogListsInTheProgramsLanguage) {
  if (platform::IsHeadless()) GTEST_SKIP() << "needs a display";
  velto::test::WriteFile(dir_ / "sized.vlr", std::string(50000, ' '));
  platform::SetFileDialogHook(nullptr);
  std::string size, date;
  QTimer look;
  int tries = 0;
  look.setInterval(100);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (++tries == 1) dialog->setDirectory(QString::fromStdString(dir_.path().string()));
    auto* view = dialog->findChild<QTreeView*>();
    QAbstractItemModel* model = view ? view->model() : nullptr;
    const QModelIndex root = view ? view->rootIndex() : QModelIndex();
    for (int row = 0; model && row < model->rowCount(root); ++row) {
      if (model->index(row, 0, root).data().toString() != QStringLiteral("sized.vlr")) continue;
      size = model->index(row, 1, root).data().toString().toStdString();
      date = model->index(row, 3, root).data().toString().toStdString();
    }
    if ((!size.empty() && !date.empty()) || tries > 50) {
      look.stop();
      dialog->reject();
    }
  });
  look.start();
  Choose(1101);
  ASSERT_FALSE(size.empty()) << "the file was not listed";
  // 50000 bytes are 48.8 KB of 1024 bytes, written whole above 10.
  EXPECT_EQ(size, english_ ? "49 KB" : "49 \u041a\u0411");
  // The date as the language writes it: day.month.year in Russian, day/month/year in English, no AM/PM.
  EXPECT_NE(date.find(english_ ? '/' : '.'), std::string::npos) << date;
  EXPECT_EQ(date.find("AM"), std::string::npos) << date;
  EXPECT_EQ(date.find("PM"), std::string::npos) << date;
}

TEST_F(FrameCommands, TheProjectBarStaysInANarrowFrame) {
  HWND bar = GetProjectBarWindow();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(OpenPendulum(), nullptr);
  MoveWindow(Frame(), 0, 0, 420, 500, TRUE);
  velto::test::PumpMessages();
  RECT frame{}, r{};
  GetWindowRect(Frame(), &frame);
  GetWindowRect(bar, &r);
  EXPECT_LE(r.right, frame.right) << "the bar keeps inside the frame";
  GetWindowRect(ProjectBar::GetToolbar(), &r);
  EXPECT_LE(r.right, frame.right);
  CloseAll();
}

// Two projects whose solids made frame nodes for themselves: closing the one that is not current
// deletes its own objects only.
TEST_F(FrameCommands, ClosingAProjectThatIsNotCurrentLeavesTheOtherWhole) {
  const fs::path other = dir_ / "other.vlr";
  fs::copy_file(pendulum_, other);
  manager* a = OpenPendulum();
  manager* b = CreateProjectManager();
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(b->Open(kvstring(other.string()), true, false));
  const int objects = b->GetProject()->GetCount();
  ASSERT_TRUE(a->Close(false));
  DestroyProjectManager(a);
  EXPECT_EQ(b->GetProject()->GetCount(), objects);
  ASSERT_TRUE(b->Close(false));
  DestroyProjectManager(b);
}

}  // namespace
