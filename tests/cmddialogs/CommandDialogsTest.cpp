// The dialogs over the project's commands through the frame's commands: the choice of the main
// dynamics command and the list of commands, on the spring-mass-damper example; an edit through a
// dialog saves exactly as the same edit made in the text form.
#include "cmddialogs/CommandDialogs.h"
#include "experiments/CommandSequence.h"
#include "Interface/InterfaceMain.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/AssemblyLeast.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "platform/WinControls.h"
#include "shell/FrameCommands.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtWidgets/QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velto::test::BoxRecorder;
using velto::test::RunningProgram;

std::string ReadWhole(const fs::path& p) { return velto::test::ReadFile(p); }

std::string ListRows(HWND dialog, int id) {
  std::string rows;
  const auto n = static_cast<int>(SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char buffer[256] = {};
    SendDlgItemMessage(dialog, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    rows += std::string(i ? "," : "") + buffer;
  }
  return rows;
}

// The row of a command's name in a list; -1 when none.
int RowOf(HWND dialog, int id, const std::string& name) {
  const auto n = static_cast<int>(SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char buffer[256] = {};
    SendDlgItemMessage(dialog, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    if (name == buffer) return i;
  }
  return -1;
}

void Pick(HWND dialog, int id, int row) { velto::test::ClickListRow(GetDlgItem(dialog, id), row); }

class CommandDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    program_ = std::make_unique<RunningProgram>();
    dir_ = temp_.path();
    source_ = ReadWhole(velto::test::SourceDir() / "examples" / "spring-mass-damper.vlr");
    platform::SetModalDialogHook([this](HWND dialog, const char* name) {
      names_.push_back(name ? name : "");
      if (drive_) drive_(dialog);
      if (velto::test::DialogShown(dialog)) velto::test::TypeInDialog(dialog, Qt::Key_Escape);
    });
  }
  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    CloseAll();
    program_.reset();
  }
  void CloseAll() {
    for (manager* m : opened_) {
      m->Close(false);
      DestroyProjectManager(m);
    }
    opened_.clear();
  }
  // Opens the text as a project file of its own.
  manager* Open(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    velto::test::WriteFile(path, text);
    manager* m = CreateProjectManager();
    EXPECT_NE(m, nullptr);
    if (!m) return nullptr;
    EXPECT_TRUE(m->Open(kvstring(path.string()), true, false));
    opened_.push_back(m);
    return m;
  }
  // What the program saves for a text edited by hand (the reference of a dialog's edit).
  std::string SavedFromText(const std::string& name, const std::string& text) {
    manager* m = Open(name, text);
    m->SetModified(true);
    EXPECT_TRUE(m->Save());
    CloseAll();
    return ReadWhole(dir_ / name);
  }
  static std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
  // A frame command chosen on the frame's menu (the list of every command is the Calculation menu's last
  // item once the project has commands). The lists of one kind of command and the choice of the main one
  // have no item, button or key anywhere in the program: those are handed to the frame.
  static void Command(UINT id) {
    for (UINT unlisted : {3009u, 3016u, 3017u})
      if (id == unlisted) {
        SendMessage(kvShell->GetFrame(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
        return;
      }
    EXPECT_EQ(velto::test::ChooseFromFrameMenus(id), velto::test::MenuChoice::kChosen) << id;
  }
  static kvstring MainName() {
    mvkPassport* c = GetActiveDynamicsCommand();
    return c ? c->GetName() : kvstring();
  }

  std::unique_ptr<RunningProgram> program_;
  velto::test::TempDir temp_;
  fs::path dir_;
  std::string source_;
  std::vector<manager*> opened_;
  std::vector<std::string> names_;
  std::function<void(HWND)> drive_;
};

TEST_F(CommandDialogs, ChoosingAnotherMainDynamicsCommandSavesAsTheTextFormEdit) {
  const std::string expected =
      SavedFromText("by-text.vlr", Replace(source_, "set dynamics = settle;", "set dynamics = short;"));
  manager* m = Open("by-dialog.vlr", source_);
  ASSERT_TRUE(velto::frame::IsCommandEnabled(3017));
  std::string chosenBefore, chosenAfter;
  drive_ = [&](HWND d) {
    chosenBefore = ListRows(d, 101);
    Pick(d, 100, RowOf(d, 100, "short"));
    chosenAfter = ListRows(d, 101);
    velto::test::PressControl(d, IDOK);
  };
  Command(3017);
  EXPECT_EQ(names_, std::vector<std::string>{"SELECTSYSDYN"});
  EXPECT_EQ(chosenBefore, "settle");
  EXPECT_EQ(chosenAfter, "short");
  EXPECT_EQ(MainName(), kvstring("short"));
  EXPECT_TRUE(m->IsModified());
  ASSERT_TRUE(m->Save());
  EXPECT_EQ(ReadWhole(dir_ / "by-dialog.vlr"), expected);
}

TEST_F(CommandDialogs, TheSameMainCommandOrCancelChangesNothing) {
  manager* m = Open("same.vlr", source_);
  struct Case {
    const char* pick;
    UINT end;
  };
  for (const Case& c : {Case{"settle", IDOK}, Case{"short", IDCANCEL}}) {
    SCOPED_TRACE(c.pick);
    drive_ = [&](HWND d) {
      Pick(d, 100, RowOf(d, 100, c.pick));
      velto::test::PressControl(d, c.end);
    };
    Command(3017);
    EXPECT_EQ(MainName(), kvstring("settle"));
    EXPECT_FALSE(m->IsModified());
  }
}

TEST_F(CommandDialogs, TheListShowsTheCommandsOfItsKindAndDeletesOneAsTheTextFormWould) {
  const std::string spare = "command spare=constRK4( 0.1 [s], 0.001 [s] );\n";
  const std::string withSpare = Replace(source_, "set dynamics = settle;", spare + "set dynamics = settle;");
  const std::string expected = SavedFromText("by-text.vlr", source_);
  manager* m = Open("by-dialog.vlr", withSpare);
  std::vector<std::string> shown;
  std::vector<bool> runEnabled;
  drive_ = [&](HWND d) {
    shown.push_back(ListRows(d, 100));
    runEnabled.push_back(IsWindowEnabled(GetDlgItem(d, 102)) != FALSE);
  };
  Command(3016);  // dynamics commands
  Command(3009);  // sequences: none here
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("settle,short,spare"), std::string::npos) << shown[0];
  EXPECT_EQ(shown[0].find("result"), std::string::npos) << shown[0];
  EXPECT_EQ(shown[1], "");
  EXPECT_FALSE(runEnabled[0]) << "outside a run nothing runs from the list";
  // A command that others use opens the dependents dialog (cancelled here: it stays); an unused one goes
  // after the question.
  BoxRecorder boxes(IDYES);
  std::string dependents;
  SetModalQtDialogHook([&](QDialog& dialog) {
    dependents = dialog.objectName().toStdString();
    dialog.reject();
  });
  std::string afterDelete;
  drive_ = [&](HWND d) {
    Pick(d, 100, RowOf(d, 100, "short"));
    velto::test::PressControl(d, 103);
    Pick(d, 100, RowOf(d, 100, "spare"));
    velto::test::PressControl(d, 103);
    afterDelete = ListRows(d, 100);
  };
  Command(3011);  // every command
  SetModalQtDialogHook(nullptr);
  EXPECT_EQ(dependents, "DELETEDEPENDENT");
  EXPECT_EQ(boxes.boxes.size(), 1u) << "one question, for the unused command";
  EXPECT_EQ(afterDelete.find("spare"), std::string::npos) << afterDelete;
  EXPECT_NE(afterDelete.find("short"), std::string::npos) << afterDelete;
  EXPECT_TRUE(m->IsModified());
  ASSERT_TRUE(m->Save());
  EXPECT_EQ(ReadWhole(dir_ / "by-dialog.vlr"), expected);
}

TEST_F(CommandDialogs, ANewSequenceSavesAsTheTextFormAndCancelLeavesNoTrace) {
  const std::string expected = SavedFromText(
      "by-text.vlr",
      Replace(source_, "set dynamics = settle;", "command both=sequence( list( settle, short ) );\nset dynamics = settle;"));
  const std::string unchanged = SavedFromText("unchanged.vlr", source_);
  manager* m = Open("by-dialog.vlr", source_);
  ASSERT_TRUE(velto::frame::IsCommandEnabled(3008));
  std::string generated, offered, chosen;
  bool openAfterEmptyConfirm = false;
  drive_ = [&](HWND d) {
    char name[64] = {};
    GetDlgItemText(d, 100, name, sizeof name);
    generated = name;
    offered = ListRows(d, 200);
    velto::test::PressControl(d, 300);  // nothing chosen yet: refused
    openAfterEmptyConfirm = (static_cast<DWORD>(GetWindowLong(d, GWL_STYLE)) & WS_VISIBLE) != 0;
    for (const char* c : {"settle", "short", "short"}) {
      Pick(d, 200, RowOf(d, 200, c));
      velto::test::PressControl(d, 202);
    }
    Pick(d, 201, 2);
    velto::test::PressControl(d, 203);
    chosen = ListRows(d, 201);
    SetDlgItemText(d, 100, "both");
    velto::test::PressControl(d, 300);
  };
  Command(3008);
  EXPECT_EQ(names_, std::vector<std::string>{"COMMANDLIST"});
  EXPECT_FALSE(generated.empty());
  EXPECT_EQ(offered, "comStartingLine,comDynamics,comForceAndAccelerate,comConditionChange,settle,result,short,sweep")
      << "every command before the new sequence, the system ones included";
  EXPECT_TRUE(openAfterEmptyConfirm) << "an empty sequence cannot be confirmed";
  EXPECT_EQ(chosen, "settle,short");
  EXPECT_TRUE(m->IsModified());
  ASSERT_TRUE(m->Save());
  EXPECT_EQ(ReadWhole(dir_ / "by-dialog.vlr"), expected);
  CloseAll();

  // Cancelled after a refused confirmation: nothing of the new sequence stays.
  manager* again = Open("cancelled.vlr", source_);
  drive_ = [&](HWND d) {
    velto::test::PressControl(d, 300);
    Pick(d, 200, RowOf(d, 200, "settle"));
    velto::test::PressControl(d, 202);
    velto::test::PressControl(d, 301);
  };
  Command(3008);
  EXPECT_FALSE(again->IsModified());
  again->SetModified(true);
  ASSERT_TRUE(again->Save());
  EXPECT_EQ(ReadWhole(dir_ / "cancelled.vlr"), unchanged);
}

}  // namespace

namespace {

bool DialogOpen(HWND d) { return IsWindow(d) && (static_cast<DWORD>(GetWindowLong(d, GWL_STYLE)) & WS_VISIBLE) != 0; }

std::string Field(HWND d, int id) {
  char buffer[128] = {};
  GetDlgItemText(d, id, buffer, sizeof buffer);
  return buffer;
}

double Value(mvkPassport* command, int i) {
  double v = -1.0;
  mvkPassport* p = command ? command->GetParam(i) : nullptr;
  if (auto* var = p ? AsVariable(p) : nullptr) var->GetCachedValue(&v);
  return v;
}

TEST_F(CommandDialogs, ADynamicsCommandEditedInItsEditorSavesAsTheTextFormEdit) {
  const std::string from = "command short=autoRKF5( 0.3 [s], 0.001 [s], 1e-8 [s], 0.01 [s], 1e-11, 1e-11 );";
  const std::string to = "command shorter=autoRKF5( 0.25 [s], 0.002 [s], 1e-8 [s], 0.01 [s], 1e-10, 1e-11 );";
  std::string byText = Replace(source_, from, to);
  byText = Replace(byText, "list( x ), short );", "list( x ), shorter );");
  const std::string expected = SavedFromText("by-text.vlr", byText);
  const std::string unchanged = SavedFromText("unchanged.vlr", source_);

  manager* m = Open("by-dialog.vlr", source_);
  mvkPassport* command = m->GetProject()->GetRoot()->FindChild(kvstring("short"));
  ASSERT_NE(command, nullptr);
  // Cancelled after typed values and a refused confirmation: the command keeps what it had.
  BoxRecorder boxes;
  std::vector<std::string> shown;
  bool openAfterRefusal = false;
  drive_ = [&](HWND d) {
    for (int id = 100; id <= 106; ++id) shown.push_back(Field(d, id));
    SetDlgItemText(d, 102, "0.002 [s]");
    SetDlgItemText(d, 101, "2 [kg]");  // not a duration
    velto::test::PressControl(d, IDOK);
    openAfterRefusal = DialogOpen(d);
    SetDlgItemText(d, 101, "");
    velto::test::PressControl(d, IDOK);
    openAfterRefusal = openAfterRefusal && DialogOpen(d);
    velto::test::PressControl(d, IDCANCEL);
  };
  EXPECT_FALSE(command->Edit());
  EXPECT_EQ(names_, std::vector<std::string>{"RKF_AUTO5"});
  ASSERT_EQ(shown.size(), 7u);
  EXPECT_EQ(shown[0], "short");
  EXPECT_EQ(shown[1], "3.00000e-01 [ s ]");
  EXPECT_EQ(shown[2], "1.00000e-03 [ s ]");
  EXPECT_EQ(shown[5], "1.00000e-11") << "tolerances carry no unit";
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(boxes.boxes.size(), 2u) << "a wrong dimension and an empty field, each with its box";
  EXPECT_NEAR(Value(command, 0), 0.3, 1e-15);
  EXPECT_NEAR(Value(command, 1), 0.001, 1e-18);
  EXPECT_FALSE(m->IsModified());
  m->SetModified(true);
  ASSERT_TRUE(m->Save());
  EXPECT_EQ(ReadWhole(dir_ / "by-dialog.vlr"), unchanged);
  CloseAll();

  // Typed as the text form has it: the same file; fields left alone keep their parameters.
  m = Open("by-dialog.vlr", source_);
  command = m->GetProject()->GetRoot()->FindChild(kvstring("short"));
  names_.clear();
  drive_ = [&](HWND d) {
    SetDlgItemText(d, 100, "shorter");
    SetDlgItemText(d, 101, "0.25 [s]");
    SetDlgItemText(d, 102, "0.002 [s]");
    SetDlgItemText(d, 105, "1e-10");
    velto::test::PressControl(d, IDOK);
  };
  EXPECT_TRUE(command->Edit());
  EXPECT_EQ(MainName(), kvstring("settle")) << "the box was left clear";
  EXPECT_TRUE(m->IsModified());
  ASSERT_TRUE(m->Save());
  EXPECT_EQ(ReadWhole(dir_ / "by-dialog.vlr"), expected);
}

TEST_F(CommandDialogs, ANewConstantStepCommandFromTheFrameBecomesTheMainOneOrLeavesNoTrace) {
  const std::string unchanged = SavedFromText("unchanged.vlr", source_);
  manager* m = Open("new.vlr", source_);
  ASSERT_TRUE(velto::frame::IsCommandEnabled(3019));
  // Cancelled: nothing of the new command stays.
  drive_ = [&](HWND d) { velto::test::PressControl(d, IDCANCEL); };
  Command(3019);
  EXPECT_EQ(names_, std::vector<std::string>{"RK_CONST4"});
  EXPECT_FALSE(m->IsModified());
  m->SetModified(true);
  ASSERT_TRUE(m->Save());
  EXPECT_EQ(ReadWhole(dir_ / "new.vlr"), unchanged);

  drive_ = [&](HWND d) {
    SetDlgItemText(d, 100, "steady");
    SetDlgItemText(d, 101, "0.5 [s]");
    SetDlgItemText(d, 102, "0.0005 [s]");
    velto::test::TickByClick(d, 201, true);
    velto::test::PressControl(d, IDOK);
  };
  Command(3019);
  EXPECT_EQ(MainName(), kvstring("steady"));
  EXPECT_EQ(m->constantStep, 0.0005) << "the main command's step becomes the settings' step";
  EXPECT_TRUE(m->IsModified());
  ASSERT_TRUE(m->Save());
  const std::string saved = ReadWhole(dir_ / "new.vlr");
  EXPECT_NE(saved.find("command steady=constRK4( 0.5 [s], 0.0005 [s] );"), std::string::npos) << saved;
  EXPECT_NE(saved.find("set dynamics = steady;"), std::string::npos) << saved;
}

}  // namespace

namespace {

// In a project that counts time in milliseconds the editor shows the command's bare durations and steps as
// the milliseconds they are and its tolerances as they are; a confirmed edit keeps its times in seconds,
// and the box 201 makes the command the main one.
TEST_F(CommandDialogs, InMillisecondsTheEditorShowsTheCommandsTimesInMilliseconds) {
  manager* m = Open("smd-ms.vlr", ReadWhole(velto::test::SourceDir() / "tests" / "data" / "units" / "smd_mm_g_ms.vlr"));
  ASSERT_NE(m, nullptr);
  mvkPassport* command = m->GetProject()->GetRoot()->FindChild(kvstring("settle"));
  ASSERT_NE(command, nullptr);
  const kvstring mainBefore = MainName();
  std::vector<std::string> shown;
  drive_ = [&](HWND d) {
    for (int id = 101; id <= 106; ++id) shown.push_back(Field(d, id));
    SetDlgItemText(d, 101, "1500");  // bare: in the project's time unit
    SetDlgItemText(d, 102, "0.5 [ms]");
    velto::test::PressControl(d, 201);
    velto::test::PressControl(d, IDOK);
  };
  EXPECT_TRUE(command->Edit());
  EXPECT_EQ(names_, std::vector<std::string>{"RKF_AUTO5"});
  // The text gives 2000, 1, 1e-5 and 10 (milliseconds) and 1e-9, 1e-9.
  EXPECT_EQ(shown, (std::vector<std::string>{"2.00000e+03 [ ms ]", "1.00000e+00 [ ms ]", "1.00000e-05 [ ms ]",
                                             "1.00000e+01 [ ms ]", "1.00000e-09", "1.00000e-09"}));
  EXPECT_NEAR(Value(command, 0), 1.5, 1e-15) << "kept in seconds";
  EXPECT_NEAR(Value(command, 1), 5e-4, 1e-18);
  EXPECT_NEAR(Value(command, 2), 1e-8, 1e-20) << "a field left alone keeps its time";
  EXPECT_NEAR(Value(command, 4), 1e-9, 1e-22);
  EXPECT_NE(mainBefore, kvstring("settle"));
  EXPECT_EQ(MainName(), kvstring("settle"));
  EXPECT_TRUE(m->IsModified());
}

// A time retyped in the editor is compared with the command's bare one in the project's time unit: the same
// time, bare or with a unit, leaves the project unmodified; another time modifies it.
TEST_F(CommandDialogs, InMillisecondsARetypedTimeIsComparedInMilliseconds) {
  struct Case {
    int field;
    const char* text;
    bool modified;
  };
  const Case cases[] = {{101, "2000", false}, {101, "2 [s]", false},   {102, "1", false},
                        {102, "1 [ms]", false}, {104, "10.0", false},  {101, "2001", true},
                        {102, "1 [s]", true}};
  const std::string text = ReadWhole(velto::test::SourceDir() / "tests" / "data" / "units" / "smd_mm_g_ms.vlr");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " " + c.text);
    manager* m = Open("smd-ms-retyped.vlr", text);
    ASSERT_NE(m, nullptr);
    mvkPassport* command = m->GetProject()->GetRoot()->FindChild(kvstring("settle"));
    ASSERT_NE(command, nullptr);
    ASSERT_FALSE(m->IsModified());
    drive_ = [&](HWND d) {
      SetDlgItemText(d, c.field, c.text);
      velto::test::PressControl(d, IDOK);
    };
    EXPECT_TRUE(command->Edit());
    EXPECT_EQ(m->IsModified(), c.modified);
    CloseAll();
  }
}

}  // namespace

namespace {

// An existing sequence edited in its dialog: the dialog offers only the commands before it; emptied, its
// confirmation is refused, and the cancel after it gives the sequence back its members.
TEST_F(CommandDialogs, ACancelAfterARefusedConfirmationGivesASequenceBackItsMembers) {
  const std::string text = ReadWhole(velto::test::SourceDir() / "tests" / "data" / "experiments" / "spring_sequence.vlr");
  const std::string unchanged = SavedFromText("unchanged.vlr", text);
  manager* m = Open("edited.vlr", text);
  ASSERT_NE(m, nullptr);
  auto* sequence = dynamic_cast<ComList*>(m->GetProject()->GetRoot()->FindChild(kvstring("nested")));
  ASSERT_NE(sequence, nullptr);
  std::string offered, chosenAtStart, chosenAfterRemoving;
  bool openAfterRefusal = false;
  drive_ = [&](HWND d) {
    offered = ListRows(d, 200);
    chosenAtStart = ListRows(d, 201);
    for (int i = 0; i < 2; ++i) {
      Pick(d, 201, 0);
      velto::test::PressControl(d, 203);
    }
    chosenAfterRemoving = ListRows(d, 201);
    velto::test::PressControl(d, 300);  // empty: refused
    openAfterRefusal = DialogOpen(d);
    velto::test::PressControl(d, 301);
  };
  EXPECT_FALSE(velto::cmddialogs::EditSequence(sequence));
  EXPECT_EQ(offered, "comStartingLine,comDynamics,comForceAndAccelerate,comConditionChange,half,refused,twice,broken")
      << "only the commands before the sequence";
  EXPECT_EQ(chosenAtStart, "twice,half");
  EXPECT_EQ(chosenAfterRemoving, "");
  EXPECT_TRUE(openAfterRefusal);
  std::string members;
  for (mvkCommand* c : sequence->Members()) members += std::string(members.empty() ? "" : ",") + (c ? c->GetName().c_str() : "?");
  EXPECT_EQ(members, "twice,half");
  EXPECT_FALSE(m->IsModified());
  m->SetModified(true);
  ASSERT_TRUE(m->Save());
  EXPECT_EQ(ReadWhole(dir_ / "edited.vlr"), unchanged);
}

}  // namespace
