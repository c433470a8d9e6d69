// Open documents of the running program: numbering, activation, the document's save operations, the
// frame's command states for the project broadcasts, and the welcome dialog.
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "platform/WinControls.h"
#include "platform/WinFiles.h"
#include "platform/WinRegistry.h"
#include "shell/VeltoDoc.h"
#include "shell/core/InfoDesk.h"
#include "shell/core/WindowShell.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Documents : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    program_ = std::make_unique<velto::test::RunningProgram>();
    boxes_ = std::make_unique<velto::test::BoxRecorder>(IDOK);
  }
  void TearDown() override {
    velto::doc::SetSaveNameChooser({});
    boxes_.reset();
    program_.reset();
  }

  manager* NewProject() {
    manager* m = CreateProjectManager();
    EXPECT_NE(m, nullptr);
    if (m) {
      EXPECT_TRUE(m->New());
    }
    return m;
  }

  static bool Grayed(UINT id) {
    return (GetMenuState(kvShell->GetFrameMenu(), id, MF_BYCOMMAND) & MF_GRAYED) != 0;
  }

  velto::test::TempDir dir_;
  std::unique_ptr<velto::test::RunningProgram> program_;
  std::unique_ptr<velto::test::BoxRecorder> boxes_;
};

// A child-window kind whose windows belong to the project current when they are made.
class ProbeWindow : public kvWindow {};
LRESULT ProbeCreate(HWND hwnd, UINT, WPARAM, LPARAM) {
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new ProbeWindow));
  return 0;
}
LRESULT ProbeDestroy(HWND hwnd, UINT, WPARAM, LPARAM) {
  delete reinterpret_cast<kvWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
  return 0;
}
const MessageWorker kProbeKind[] = {{WM_CREATE, ProbeCreate}, {WM_DESTROY, ProbeDestroy}, {0, nullptr}};

bool OwnVisible(HWND h) { return (static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & WS_VISIBLE) != 0; }

HWND NewProbeChild() {
  MDICREATESTRUCT mcs{"ProjectProbe", "probe", nullptr, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100, WS_VISIBLE, 0};
  return reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
}

}  // namespace

TEST_F(Documents, SwitchingShowsOnlyTheCurrentProjectsWindows) {
  kvShell->AddChild(new WindowChild("ProjectProbe", kProbeKind, 1001, 5, 0, 0, CS_HREDRAW | CS_VREDRAW));
  manager* a = NewProject();
  HWND childA = NewProbeChild();
  ASSERT_NE(childA, nullptr);
  ASSERT_TRUE(OwnVisible(childA));
  ASSERT_EQ(GetWindowObject(childA)->GetManager(), a);
  velto::kernel_link::SetModelTime(2.5);

  manager* b = NewProject();
  EXPECT_EQ(GetCurrentManager(), b);
  EXPECT_FALSE(OwnVisible(childA));
  EXPECT_FALSE(IsWindowEnabled(childA));
  EXPECT_EQ(velto::kernel_link::GetModelTime(), 0.0);
  HWND childB = NewProbeChild();
  ASSERT_NE(childB, nullptr);

  ASSERT_TRUE(manager::MakeCurrent(a));
  EXPECT_TRUE(OwnVisible(childA));
  EXPECT_TRUE(IsWindowEnabled(childA));
  EXPECT_FALSE(OwnVisible(childB));
  EXPECT_EQ(velto::kernel_link::GetModelTime(), 2.5);
  EXPECT_EQ(kvShell->GetFrameMenuId(), 1001);

  ASSERT_TRUE(a->Close(false));
  DestroyProjectManager(a);
  ASSERT_TRUE(b->Close(false));
  DestroyProjectManager(b);
  EXPECT_EQ(GetCurrentManager(), nullptr);
  EXPECT_EQ(kvShell->GetFrameMenuId(), 1000);
}

TEST_F(Documents, NumbersFollowCreationAndClosingActivatesTheLast) {
  manager* a = NewProject();
  manager* b = NewProject();
  manager* c = NewProject();
  ASSERT_EQ(kvShell->GetDocuments().size(), 3u);
  const int first = kvShell->FindDocument(a)->GetNumber();
  EXPECT_GE(first, 30000);
  EXPECT_EQ(kvShell->FindDocument(b)->GetNumber(), first + 1);
  EXPECT_EQ(kvShell->FindDocument(c)->GetNumber(), first + 2);
  EXPECT_EQ(GetCurrentManager(), c);

  ASSERT_TRUE(velto::doc::ActivateDocument(first + 1));
  EXPECT_EQ(GetCurrentManager(), b);
  EXPECT_EQ(GetCurrentProject(), b->GetProject());
  EXPECT_FALSE(velto::doc::ActivateDocument(first + 7));

  ASSERT_TRUE(b->Close(false));
  DestroyProjectManager(b);
  std::vector<int> numbers;
  for (VeltoDoc* d : kvShell->GetDocuments()) numbers.push_back(d->GetNumber());
  EXPECT_EQ(numbers, (std::vector<int>{first, first + 2}));
  EXPECT_EQ(GetCurrentManager(), c);  // the last document took over
  manager* d = NewProject();
  EXPECT_EQ(kvShell->FindDocument(d)->GetNumber(), first + 3);
}

TEST_F(Documents, SaveAsAsksForANameAndKeepsTheOldNameWhenNothingWasSaved) {
  manager* m = NewProject();
  VeltoDoc* doc = kvShell->FindDocument(m);
  ASSERT_NE(doc, nullptr);
  // No name chosen: nothing happens.
  EXPECT_FALSE(velto::doc::Save(*doc));
  EXPECT_TRUE(m->GetFileName().IsEmpty());

  kvstring answer;
  int asked = 0;
  velto::doc::SetSaveNameChooser(
      [&](int titleId, const std::vector<std::pair<int, const char*>>& filters, const char* extension, kvstring* name) {
        ++asked;
        EXPECT_EQ(titleId, 13);
        EXPECT_EQ(filters.size(), std::string(extension) == "vlr" ? 3u : 1u);
        *name = answer;
        return true;
      });
  answer = kvstring((dir_ / "first.vbp").string());
  ASSERT_TRUE(velto::doc::Save(*doc));  // no name yet: through SaveAs
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(m->GetFileName(), answer);
  EXPECT_TRUE(fs::exists(dir_ / "first.vbp"));
  EXPECT_EQ(kvShell->GetTitle() ? m->GetTitle() : kvstring(), kvstring("first.vbp - ") + kvShell->GetTitle());

  // The frame shows the current project's title, with "*" exactly while it is modified.
  char caption[512] = {};
  m->SetModified(true);
  GetWindowText(kvShell->GetFrame(), caption, sizeof caption);
  EXPECT_EQ(std::string(caption), std::string("first.vbp* - ") + kvShell->GetTitle());
  m->SetModified(false);
  GetWindowText(kvShell->GetFrame(), caption, sizeof caption);
  EXPECT_EQ(std::string(caption), std::string("first.vbp - ") + kvShell->GetTitle());

  // A folder that does not exist: the save fails and the project keeps the name of its real file.
  m->SetModified(true);
  answer = kvstring((dir_ / "gone" / "second.vbp").string());
  EXPECT_FALSE(velto::doc::SaveAs(*doc));
  EXPECT_EQ(m->GetFileName(), kvstring((dir_ / "first.vbp").string()));
  EXPECT_TRUE(m->IsModified());

  // A packed copy leaves the project's own name alone.
  answer = kvstring((dir_ / "copy.vpp").string());
  ASSERT_TRUE(velto::doc::SaveCopyAs(*doc));
  EXPECT_TRUE(fs::exists(dir_ / "copy.vpp"));
  EXPECT_EQ(m->GetFileName(), kvstring((dir_ / "first.vbp").string()));
}

TEST_F(Documents, ProjectBroadcastsSetTheFrameCommands) {
  manager* m = NewProject();
  kvShell->SendAll(6026, 0, 0);
  EXPECT_TRUE(Grayed(1104));
  EXPECT_TRUE(Grayed(1302));
  kvShell->SendAll(6025, 0, 0);
  EXPECT_FALSE(Grayed(1104));
  EXPECT_FALSE(Grayed(1111));
  EXPECT_TRUE(Grayed(1106));
  // Research while a computation holds the lock: nothing changes.
  m->DisableCommands();
  UpdateFrameCommands(6027);
  EXPECT_FALSE(Grayed(1104));
  m->EnableCommands();
  UpdateFrameCommands(6027);
  EXPECT_TRUE(Grayed(1104));
  EXPECT_FALSE(Grayed(1107));
  UpdateFrameCommands(6035);
  EXPECT_FALSE(Grayed(1104));
  EXPECT_TRUE(Grayed(1107));
  // Other messages leave everything as it was.
  UpdateFrameCommands(6030);
  EXPECT_FALSE(Grayed(1104));
}

TEST_F(Documents, WelcomeDialogShowsTheLastProjectAndStoresTheCheckBox) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (WindowShell::GetRegistryRoot() + "\\Welcome").c_str(), 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string last = "/projects/model.vbp";
  ASSERT_EQ(RegSetValueEx(key, "Last project", 0, REG_SZ, reinterpret_cast<const BYTE*>(last.data()),
                          static_cast<DWORD>(last.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);

  HWND dialog = CreateDialogParam(kvShell->GetResources(), "WELCOME", kvShell->GetFrame(), WelcomeDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  char text[256] = {};
  GetDlgItemText(dialog, 301, text, sizeof text);
  EXPECT_EQ(std::string(text), last);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1)));
  CheckDlgButton(dialog, 100, BST_CHECKED);
  SendMessage(dialog, WM_COMMAND, 200, 0);
  if (IsWindow(dialog)) DestroyWindow(dialog);

  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (WindowShell::GetRegistryRoot() + "\\Welcome").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  char show[8] = {};
  DWORD size = sizeof show;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueEx(key, "Show", nullptr, &type, reinterpret_cast<BYTE*>(show), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(show[0], '0');
  EXPECT_FALSE(IsWelcomeShown());
  EXPECT_EQ(ShowWelcome(), 0);  // switched off: no dialog
}

TEST_F(Documents, TheLastProjectChoiceLeavesNoDocumentWhenItCannotOpen) {
  auto setLast = [](const std::string& name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (WindowShell::GetRegistryRoot() + "\\Welcome").c_str(), 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, "Last project", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.data()),
                  static_cast<DWORD>(name.size()));
    RegCloseKey(key);
  };
  velto::test::WriteFile(dir_ / "notes.txt", "text");
  setLast((dir_ / "notes.txt").string());
  EXPECT_EQ(CarryOutWelcomeChoice(1), 0);
  EXPECT_TRUE(kvShell->GetDocuments().empty());
  setLast((dir_ / "missing.vbp").string());
  EXPECT_EQ(CarryOutWelcomeChoice(1), 0);
  EXPECT_TRUE(kvShell->GetDocuments().empty());
  EXPECT_EQ(GetCurrentManager(), nullptr);

  // A project saved and closed is the one the choice opens again.
  manager* m = NewProject();
  m->SetFileName(kvstring((dir_ / "model.vbp").string()));
  ASSERT_TRUE(m->Save());
  ASSERT_TRUE(m->Close(false));
  DestroyProjectManager(m);
  EXPECT_EQ(CarryOutWelcomeChoice(1), 0);
  ASSERT_EQ(kvShell->GetDocuments().size(), 1u);
  manager* opened = kvShell->GetDocuments().front()->GetManager();
  ASSERT_NE(opened->GetProject(), nullptr);
  EXPECT_EQ(opened->GetFileName(), kvstring((dir_ / "model.vbp").string()));
  EXPECT_EQ(CarryOutWelcomeChoice(200), 1);
  EXPECT_EQ(kvShell->GetDocuments().size(), 2u);
}
