// The results and subproject commands as a person meets them on a display: chosen from the frame's menu
// bar (the File menu's "Discard results...", the Project menu's "Edit an assembly..."), answered in the
// program's own boxes and dialogs, and checked in the files and the windows they leave. Needs a display
// (the suite's entry under a window manager gives one); skipped elsewhere.
#include "files/JournalSerialize.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/Values.h"
#include "model/Variables.h"
#include "model/Subproject.h"
#include "platform/WinUser.h"
#include "platform/internal/Core.h"
#include "shell/FrameCommands.h"
#include "desk/WindowShell.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "ui/BenchWindow.h"
#include "ui/JournalViewer.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

bool ResultsMenusOnDisplay() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return qpa && std::string(qpa) == "xcb";
}

// Opens the menu `title` of the frame's bar as a click on it does and reports whether its item `id` is
// there and enabled; with `choose` an enabled item is chosen and what it posts is handled.
enum class ResultsMenusItem { kMissing, kGreyed, kEnabled };
ResultsMenusItem ResultsMenusOpen(const QString& title, UINT id, bool choose) {
  const velto::test::FrameMenuItemState read = velto::test::ReadFrameMenuItem(id);
  if (!read.found) return ResultsMenusItem::kMissing;
  EXPECT_EQ(QString(velto::test::MenuTitleOfCommand()[id]).remove('&'), title) << "the menu of command " << id;
  if (!read.enabled) return ResultsMenusItem::kGreyed;
  if (choose) { EXPECT_EQ(velto::test::ChooseFromFrameMenu(id), velto::test::MenuChoice::kChosen) << id; }
  return ResultsMenusItem::kEnabled;
}

// Chooses the command's item with a click on the frame's menus.
void ResultsMenusCommand(UINT id) {
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(id), velto::test::MenuChoice::kChosen) << "the item of command " << id;
}

// The pendulum of the examples run for 1 s with its output every 0.02 s.
std::string ResultsMenusPendulum() {
  std::string text = velto::test::ReadFile(velto::test::SourceDir() / "examples" / "pendulum.vlr");
  const std::string from = "autoRKF5( 4 [s],";
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), "autoRKF5( 1 [s],");
  return text;
}

class ResultsMenusOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ResultsMenusOnDisplay()) GTEST_SKIP() << "no display";
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
    boxes = std::make_unique<velto::test::BoxRecorder>(IDNO);
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    ShowWindow(kvShell->GetFrame(), SW_SHOWNORMAL);
    velto::test::PumpMessages();
  }
  void TearDown() override {
    if (m) {
      if (m->IsJournalView()) m->LeaveJournalView();
      if (m->GetProject() && m->GetProject()->IsFixed()) m->EndResearch(false);
      m->Close(false);
      DestroyProjectManager(m);
    }
    program.reset();
    boxes.reset();
  }
  manager* Open(const fs::path& file) {
    m = CreateProjectManager();
    if (m && !m->Open(kvstring(file.string()), true, false)) return nullptr;
    velto::frame::ShowProjectWindows(kvShell->GetFrame(), false);
    velto::test::PumpMessages();
    return m;
  }

  std::unique_ptr<velto::test::BoxRecorder> boxes;
  std::unique_ptr<velto::test::RunningProgram> program;
  velto::test::TempDir dir;
  manager* m = nullptr;
};

// File / Discard results... after a run: greyed while there is nothing to drop or while the journal
// viewer edits the frames; "No" keeps everything; "Yes" empties the journals (their files shrink to their
// headers) and keeps the project (its file, its objects, its 3-D view), after which a new run records
// afresh.
TEST_F(ResultsMenusOnScreen, DiscardResultsFromTheFileMenuEmptiesTheJournalsAndKeepsTheProject) {
  const fs::path file = dir / "pendulum.vlr";
  velto::test::WriteFile(file, ResultsMenusPendulum());
  const std::string projectBytes = velto::test::ReadFile(file);
  ASSERT_NE(Open(file), nullptr);
  EXPECT_EQ(ResultsMenusOpen("File", 1121, false), ResultsMenusItem::kGreyed) << "no results yet";

  ResultsMenusCommand(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  ResultsMenusCommand(1204);
  JournalSerialize* journal = m->GetJournal();
  ASSERT_NE(journal, nullptr);
  const std::int64_t frames = journal->GetFrameCount();
  ASSERT_GE(frames, 50) << "one frame per output step of the 1 s run";
  const fs::path journalFile = journal->GetName().str();
  ASSERT_TRUE(fs::exists(journalFile)) << journalFile;
  const auto fullSize = fs::file_size(journalFile);

  // While the journal viewer is open (in the journal's view) the frames are the viewer's to edit.
  ResultsMenusCommand(1213);
  ASSERT_TRUE(m->IsJournalView());
  EXPECT_EQ(ResultsMenusOpen("File", 1121, false), ResultsMenusItem::kEnabled);
  ASSERT_EQ(ResultsMenusOpen("Calculation", 1115, true), ResultsMenusItem::kEnabled) << "Journal viewer...";
  ASSERT_NE(velto::ui::JournalViewer::GetWindow(), nullptr);
  EXPECT_EQ(ResultsMenusOpen("File", 1121, false), ResultsMenusItem::kGreyed) << "the journal viewer is open";
  ASSERT_EQ(ResultsMenusOpen("Calculation", 1115, true), ResultsMenusItem::kEnabled);
  ASSERT_EQ(velto::ui::JournalViewer::GetWindow(), nullptr);
  ResultsMenusCommand(1201);
  ASSERT_FALSE(m->IsJournalView());
  ASSERT_EQ(m->GetJournal()->GetFrameCount(), frames);

  // "No": the question is asked and nothing changes.
  boxes->boxes.clear();
  ASSERT_EQ(ResultsMenusOpen("File", 1121, true), ResultsMenusItem::kEnabled);
  ASSERT_EQ(boxes->boxes.size(), 1u) << "the question";
  EXPECT_EQ(boxes->boxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
  EXPECT_NE(boxes->boxes[0].text.ToUtf8().find("The journal holds recorded frames"), std::string::npos) << boxes->boxes[0].text.ToUtf8();
  EXPECT_EQ(m->GetJournal()->GetFrameCount(), frames);
  EXPECT_EQ(fs::file_size(journalFile), fullSize);

  // "Yes": the frames are gone from the journal and its file.
  boxes.reset();
  boxes = std::make_unique<velto::test::BoxRecorder>(IDYES);
  ASSERT_EQ(ResultsMenusOpen("File", 1121, true), ResultsMenusItem::kEnabled);
  ASSERT_EQ(boxes->boxes.size(), 1u);
  EXPECT_EQ(m->GetJournal() ? m->GetJournal()->GetFrameCount() : 0, 0);
  if (m->GetResearchJournal()) {
    EXPECT_EQ(m->GetResearchJournal()->GetFrameCount(), 0);
  }
  if (m->GetProjectJournal()) {
    EXPECT_EQ(m->GetProjectJournal()->GetFrameCount(), 0);
  }
  ASSERT_TRUE(fs::exists(journalFile));
  EXPECT_LT(fs::file_size(journalFile) * 10, fullSize) << "the file keeps only its header";
  EXPECT_EQ(ResultsMenusOpen("File", 1121, false), ResultsMenusItem::kGreyed) << "nothing left to drop";

  // The project is as it was: its file, its objects and its view.
  EXPECT_EQ(velto::test::ReadFile(file), projectBytes);
  EXPECT_FALSE(m->IsModified());
  for (const char* name : {"bob", "base", "hinge", "swing", "x", "z"})
    EXPECT_NE(m->GetRoot()->FindChild(kvstring(name)), nullptr) << name;
  EXPECT_NE(velto::ui::BenchWindow::Find(m), nullptr);

  // A new run records afresh into the emptied journal.
  ResultsMenusCommand(1210);
  ResultsMenusCommand(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  ResultsMenusCommand(1204);
  ASSERT_NE(m->GetJournal(), nullptr);
  EXPECT_EQ(m->GetJournal()->GetFrameCount(), frames);
  EXPECT_NEAR(velto::kernel_link::GetModelTime(), 1.0, 1e-9);
}

// Project / Edit an assembly...: the dialog lists the project's assemblies; the one chosen opens as the
// subproject being edited, whose objects are the assembly's file's; ending the edit returns to the main
// project. Greyed while a run holds the project.
TEST_F(ResultsMenusOnScreen, AnAssemblyChosenFromTheProjectMenuOpensAsASubproject) {
  velto::test::WriteFile(dir / "part.vlr", "scalar k=3 [m];\nscalar twice=k*2;\n");
  velto::test::WriteFile(dir / "model.vlr",
                         "point p0=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( p0 );\n"
                         "assembly a=assembly( \"part.vlr\", n );\n");
  ASSERT_NE(Open(dir / "model.vlr"), nullptr);
  std::vector<std::string> listed;
  int dialogs = 0;
  // The modal dialog is answered as the user does: the assembly's row chosen in the list, then the button
  // that opens it.
  std::function<void()> answer = [&] {
    HWND dialog = GetActiveWindow();
    char caption[256] = {};
    GetWindowText(dialog, caption, sizeof caption);
    HWND list = dialog ? GetDlgItem(dialog, 100) : nullptr;
    if (!list) {
      QTimer::singleShot(50, answer);
      return;
    }
    ++dialogs;
    int row = -1;
    for (int i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
      char text[512] = {};
      SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      listed.push_back(kvstring(text).Trim().ToUtf8());
      if (listed.back() == "a") row = i;
    }
    if (row >= 0) {
      velto::test::ClickListRow(list, row);
      velto::test::PressControl(dialog, 103);
    } else {
      velto::test::PressControl(dialog, 104);
    }
  };
  QTimer::singleShot(100, answer);
  ASSERT_EQ(ResultsMenusOpen("Project", 1109, true), ResultsMenusItem::kEnabled);
  EXPECT_EQ(dialogs, 1);
  ASSERT_EQ(listed.size(), 2u) << "the root and its assembly";
  EXPECT_EQ(listed[1], "a");
  ASSERT_NE(m->GetCurrentSubproject(), nullptr);
  assembly* a = dynamic_cast<assembly*>(m->GetMainProject()->GetRoot()->FindChild("a"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(m->GetCurrentSubproject()->GetRoot(), a);
  EXPECT_NE(a->FindChild("twice"), nullptr);
  char title[512] = {};
  GetWindowText(kvShell->GetFrame(), title, sizeof title);
  EXPECT_NE(std::string(title).find("part"), std::string::npos) << title;

  // Ending the edit returns to the main project.
  ASSERT_EQ(ResultsMenusOpen("Project", 1110, true), ResultsMenusItem::kEnabled);
  EXPECT_EQ(m->GetCurrentSubproject(), nullptr);
}


// The whole way of an assembly edited as a subproject, as a person goes it: the Project menu's "Edit an
// assembly...", the assembly chosen in the dialog and opened, a value of it changed, File / Save, the edit
// ended, the project saved, closed and opened again. The assembly's file holds the new value and every
// link to the rest of the project is back: its formal parameter takes the project's length, its point
// is hosted by the project's body, the project's ball and sensor stand on that point; and the pendulum
// they make runs its second.
TEST_F(ResultsMenusOnScreen, AnAssemblyEditedAsASubprojectKeepsItsLinksThroughSavingAndReopening) {
  velto::test::WriteFile(dir / "part.vlr",
                         "scalar len=1 [m];\n"
                         "scalar a0=30 [deg];\n"
                         "scalar bobMass=2 [kg];\n"
                         "scalar free=5;\n"
                         "point tip=point( len*sin(a0), 0 [m], -len*cos(a0) );\n"
                         "set parameter = len;\n");
  const fs::path model = dir / "model.vlr";
  velto::test::WriteFile(model,
                         "scalar length=1 [m];\n"
                         "scalar gAcc=9.80665 [m/s2];\n"
                         "vector down=vector( 0, 0, -1 );\n"
                         "vector ex=vector( 1, 0, 0 );\n"
                         "vector hingeAxis=vector( 0 [m], 1 [m], 0 [m] );\n"
                         "gravity g=parallel( down, g = gAcc );\n"
                         "body base=body(  );\n"
                         "body bob=body(  );\n"
                         "point pivot=point( 0 [m], 0 [m], 0 [m] );\n"
                         "node n=nodePoint( pivot );\n"
                         "assembly a=assembly( \"part.vlr\", n, #len = length );\n"
                         "solid ball=sphere( a.tip, 0.01 [m], mass = a.bobMass );\n"
                         "body bob < ( a.tip, ball );\n"
                         "set ground = base;\n"
                         "joint hinge=rotational( base, bob, pivot, hingeAxis );\n"
                         "sensor x=displacement( pivot, a.tip, ex );\n"
                         "command swing=autoRKF5( 1 [s], 0.001 [s], 1e-8 [s], 0.02 [s], 1e-9, 1e-9 );\n"
                         "set dynamics = swing;\n");
  ASSERT_NE(Open(model), nullptr);
  ASSERT_NE(m->GetProject(), nullptr);

  int dialogs = 0;
  std::function<void()> answer = [&] {
    HWND dialog = GetActiveWindow();
    HWND list = dialog ? GetDlgItem(dialog, 100) : nullptr;
    if (!list) {
      QTimer::singleShot(50, answer);
      return;
    }
    ++dialogs;
    for (int i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
      char text[512] = {};
      SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      if (kvstring(text).Trim().ToUtf8() != "a") continue;
      velto::test::ClickListRow(list, i);
    }
    velto::test::PressControl(dialog, 103);
  };
  QTimer::singleShot(100, answer);
  ASSERT_EQ(ResultsMenusOpen("Project", 1109, true), ResultsMenusItem::kEnabled);
  ASSERT_EQ(dialogs, 1);
  ASSERT_NE(m->GetCurrentSubproject(), nullptr);
  assembly* a = dynamic_cast<assembly*>(m->GetMainProject()->GetRoot()->FindChild("a"));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(m->GetCurrentSubproject()->GetRoot(), a);

  // The value changed in the subproject, which is saved from the File menu and left.
  auto* free = dynamic_cast<mvkScalar*>(a->FindChild("free"));
  ASSERT_NE(free, nullptr);
  auto* number = dynamic_cast<mvkValue*>(free->GetParameterRaw(0));
  ASSERT_NE(number, nullptr);
  number->SetRawValue(7.25);
  number->SetText("7.25");
  ASSERT_TRUE(free->Propagate(false, false));
  m->SetModified(true);
  ASSERT_EQ(ResultsMenusOpen("File", 1104, true), ResultsMenusItem::kEnabled);
  EXPECT_FALSE(m->IsModified());
  EXPECT_NE(velto::test::ReadFile(dir / "part.vlr").find("7.25"), std::string::npos) << "the assembly's file";
  ASSERT_EQ(ResultsMenusOpen("Project", 1110, true), ResultsMenusItem::kEnabled);
  ASSERT_EQ(m->GetCurrentSubproject(), nullptr);
  m->SetModified(true);
  ASSERT_EQ(ResultsMenusOpen("File", 1104, true), ResultsMenusItem::kEnabled);
  EXPECT_FALSE(m->IsModified());

  // The whole project closed and opened again.
  m->Close(false);
  DestroyProjectManager(m);
  m = nullptr;
  ASSERT_NE(Open(model), nullptr);
  ASSERT_NE(m->GetProject(), nullptr);
  mvkPassport* root = m->GetMainProject()->GetRoot();
  a = dynamic_cast<assembly*>(root->FindChild("a"));
  ASSERT_NE(a, nullptr);
  double value = 0.0;
  auto* read = dynamic_cast<mvkBaseVariable*>(a->FindChild("free"));
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(read->calc_value(&value));
  EXPECT_EQ(value, 7.25);
  EXPECT_EQ(a->FindChild("len")->GetSemantic(false), root->FindChild("length")) << "the formal parameter's link";
  EXPECT_EQ(a->FindChild("tip")->GetContainer(), root->FindChild("bob")) << "the hosted point";
  mvkPassport* ball = root->FindChild("ball");
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(ball->GetParameterRaw(0), a->FindChild("tip")) << "the ball stands on the assembly's point";

  // The pendulum runs its second: released 30° out, it is nearly at the other side then (period
  // 2π·sqrt(L/g)·(1 + θ0²/16 + 11θ0⁴/3072) = 2.0413 s, θ(1 s) ≈ θ0·cos(2π/T) = −0.5223 rad, x = L·sin θ).
  ResultsMenusCommand(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  ResultsMenusCommand(1204);
  EXPECT_NEAR(velto::kernel_link::GetModelTime(), 1.0, 1e-9);
  auto* x = dynamic_cast<mvkBaseVariable*>(m->GetProject()->GetRoot()->FindChild("x"));
  ASSERT_NE(x, nullptr);
  double xv = 0.0;
  ASSERT_TRUE(x->CalcValueDirect(&xv));
  EXPECT_NEAR(xv, std::sin(-0.5223), 0.01);
}

}  // namespace
