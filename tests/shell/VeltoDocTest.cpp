// Open documents of the running program: numbering, activation, the document's save operations, the
// frame's command states for the project broadcasts, and the welcome dialog.
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"
#include "platform/WinFileDialog.h"
#include "platform/FileLocks.h"
#include "platform/WinFiles.h"
#include "platform/WinRegistry.h"
#include "shell/Startup.h"
#include "shell/VeltoDoc.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <filesystem>
#include <memory>
#include <string>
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
    // No file dialog ever waits for a user: unless a test answers, every dialog is cancelled.
    platform::SetFileDialogHook([](const platform::FileDialogRequest&) { return platform::FileDialogAnswer{}; });
  }
  void TearDown() override {
    platform::SetFileDialogHook(nullptr);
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
  // Without a project only what can act without one is enabled.
  EXPECT_TRUE(Grayed(1104));
  EXPECT_TRUE(Grayed(1111));
  EXPECT_FALSE(Grayed(1101));
  manager* m = NewProject();
  EXPECT_FALSE(Grayed(1104));
  EXPECT_FALSE(Grayed(1111));
  kvShell->SendAll(6026, 0, 0);
  EXPECT_TRUE(Grayed(1104));
  EXPECT_TRUE(Grayed(1302));
  kvShell->SendAll(6025, 0, 0);
  EXPECT_FALSE(Grayed(1104));
  EXPECT_FALSE(Grayed(1111));
  EXPECT_TRUE(Grayed(1106));
  // A computation holding the project greys what could disturb it and offers the stop command.
  m->DisableCommands();
  EXPECT_TRUE(Grayed(1104));
  EXPECT_TRUE(Grayed(1101));
  EXPECT_FALSE(Grayed(1212));
  m->EnableCommands();
  EXPECT_FALSE(Grayed(1104));
  EXPECT_TRUE(Grayed(1212));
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
  ShowWindow(dialog, SW_SHOW);
  velto::test::TickByClick(dialog, 100, true);  // "Do not show again"
  velto::test::PressControl(dialog, 200);       // "New project"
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

// Every text of the welcome dialog stands whole in its control, in both languages: the buttons' and the
// check box's captions, and the last project's name, for which the field and the dialog grow as far as
// the screen allows; a name wider than that is shown to its end, the file's own name. Widths are measured
// with the metrics of the font each control draws in.
TEST_F(Documents, TheWelcomeDialogsTextsFitTheirControls) {
  const std::string last = "/home/engineer/projects/vehicle-dynamics/suspension/examples/pendulum.vlr";
  const std::string longest = "/home/" + std::string(600, 'x') + "/pendulum.vlr";
  for (const char* language : {"english", "russian"}) {
    for (const std::string& name : {last, longest}) {
      SCOPED_TRACE(std::string(language) + " " + name.substr(0, 40));
      program_.reset();
      velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"" + std::string(language) +
                                 "\"\n[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto\\Welcome]\n\"Last project\" = sz \"" + name +
                                 "\"\n");
      program_ = std::make_unique<velto::test::RunningProgram>();
      HWND dialog = CreateDialogParam(kvShell->GetResources(), "WELCOME", kvShell->GetFrame(), WelcomeDialogProc, 0);
      ASSERT_NE(dialog, nullptr);
      QWidget* window = platform::internal::WidgetOf(dialog);
      ASSERT_NE(window, nullptr);
      RECT work{};
      ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
      EXPECT_LE(window->frameGeometry().width(), work.right - work.left) << "the dialog stays within the screen";
      int checked = 0;
      for (QWidget* control : window->findChildren<QWidget*>()) {
        QString text;
        int room = 0;
        if (auto* field = qobject_cast<QLineEdit*>(control)) {
          text = field->text();
          room = 8;  // the frame and the text's margins
          if (name == longest) {
            EXPECT_EQ(field->cursorPosition(), field->text().size()) << "the name shown to its end";
            continue;
          }
        } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
          text = box->text();
          room = 24;  // the box and its gap
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
          text = button->text();
          room = 12;
        }
        if (text.isEmpty()) continue;
        ++checked;
        EXPECT_LE(control->fontMetrics().horizontalAdvance(QString(text).remove('&')) + room, control->width())
            << text.toStdString();
      }
      EXPECT_EQ(checked, name == longest ? 4 : 5);
      DestroyWindow(dialog);
    }
  }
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

namespace {

// What the installed dialogs were asked, and the state of the program while they ran.
struct AskedDialog {
  platform::FileDialogRequest request;
  bool frameEnabled;
  bool modal;
};

class FileDialogDocuments : public Documents {
 protected:
  // The user types the names in turn and cancels once they run out.
  void Answer(std::vector<std::string> names) {
    platform::SetFileDialogHook([this, names](const platform::FileDialogRequest& r) {
      asked_.push_back({r, IsWindowEnabled(kvShell->GetFrame()) != FALSE, GetModalFlag()});
      platform::FileDialogAnswer a;
      if (static_cast<std::size_t>(r.attempt) < names.size()) {
        a.chosen = true;
        a.name = names[r.attempt];
      }
      return a;
    });
  }
  void AnswerBoxes(int answer) {
    boxes_.reset();
    boxes_ = std::make_unique<velto::test::BoxRecorder>(answer);
  }
  std::string BoxTexts() const {
    std::string out;
    for (const auto& b : boxes_->boxes) out += b.caption.ToUtf8() + ": " + b.text.ToUtf8() + "\n";
    return out;
  }
  static std::vector<std::string> Patterns(const platform::FileDialogRequest& r) {
    std::vector<std::string> out;
    for (const auto& f : r.filters) out.push_back(f.second);
    return out;
  }

  std::vector<AskedDialog> asked_;
};

TEST_F(FileDialogDocuments, SaveAsWritesTheProjectUnderTheNameChosenInTheDialog) {
  manager* m = NewProject();
  VeltoDoc* doc = kvShell->FindDocument(m);
  ASSERT_NE(doc, nullptr);
  m->SetModified(true);

  // A name typed without an extension gets the text form's.
  const std::string chosen = (dir_ / "model").string();
  const kvstring defaultFolder = kvShell->GetDefaultFolder();
  Answer({chosen});
  ASSERT_TRUE(velto::doc::Save(*doc));
  ASSERT_EQ(asked_.size(), 1u);
  const auto& r = asked_[0].request;
  kvstring title;
  LoadResString(title, 13);
  EXPECT_TRUE(r.save);
  EXPECT_EQ(r.owner, kvShell->GetFrame());
  EXPECT_EQ(r.title, title.str());
  EXPECT_EQ(r.initialFolder, defaultFolder.str());
  EXPECT_EQ(r.defaultExtension, "vlr");
  EXPECT_EQ(Patterns(r), (std::vector<std::string>{"*.vlr", "*.vbp", "*.vpp"}));
  EXPECT_EQ(r.filterIndex, 1);
  EXPECT_EQ(r.flags & (OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_FILEMUSTEXIST),
            static_cast<DWORD>(OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT));
  EXPECT_FALSE(asked_[0].frameEnabled) << "the frame is disabled while the dialog runs";
  EXPECT_TRUE(IsWindowEnabled(kvShell->GetFrame()));

  const fs::path written = dir_ / "model.vlr";
  ASSERT_TRUE(fs::exists(written));
  EXPECT_FALSE(velto::test::ReadFile(written).empty());
  EXPECT_EQ(m->GetFileName(), kvstring(written.string()));
  EXPECT_FALSE(m->IsModified());

  // Saving as the same file again: declining the overwrite question asks for another name; cancelling
  // then saves nothing and the file stays as it was.
  const std::string before = velto::test::ReadFile(written);
  m->SetModified(true);
  AnswerBoxes(IDNO);
  asked_.clear();
  Answer({written.string()});
  EXPECT_FALSE(velto::doc::SaveAs(*doc));
  ASSERT_EQ(asked_.size(), 2u);
  ASSERT_EQ(boxes_->boxes.size(), 1u);
  EXPECT_EQ(boxes_->boxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(velto::test::ReadFile(written), before);
  EXPECT_TRUE(m->IsModified());

  // Yes replaces it; a packed copy goes through the same dialog with its one filter.
  AnswerBoxes(IDYES);
  asked_.clear();
  Answer({written.string()});
  EXPECT_TRUE(velto::doc::SaveAs(*doc));
  EXPECT_FALSE(m->IsModified());
  asked_.clear();
  Answer({(dir_ / "copy").string()});
  ASSERT_TRUE(velto::doc::SaveCopyAs(*doc));
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(Patterns(asked_[0].request), std::vector<std::string>{"*.vpp"});
  EXPECT_TRUE(fs::exists(dir_ / "copy.vpp"));
  EXPECT_EQ(m->GetFileName(), kvstring(written.string()));
}

TEST_F(FileDialogDocuments, HeadlessWithoutAHookEveryDialogIsCancelled) {
  if (!platform::IsHeadless()) GTEST_SKIP() << "a display is in use";
  platform::SetFileDialogHook(nullptr);
  manager* m = NewProject();
  VeltoDoc* doc = kvShell->FindDocument(m);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(velto::doc::SaveAs(*doc));
  EXPECT_FALSE(velto::doc::SaveCopyAs(*doc));
  EXPECT_TRUE(m->GetFileName().IsEmpty());
  EXPECT_EQ(project::NewObject(122, 3), nullptr);
  EXPECT_TRUE(IsWindowEnabled(kvShell->GetFrame()));
}

TEST_F(FileDialogDocuments, AFileNameStringTakesAnExistingFileChosenInTheOpenDialog) {
  manager* m = NewProject();
  const fs::path table = dir_ / "table.tbl";
  velto::test::WriteFile(table, "1 2\n");
  Answer({(dir_ / "missing.tbl").string(), table.string()});
  mvkPassport* made = project::NewObject(122, 3);
  ASSERT_NE(made, nullptr);
  auto* text = dynamic_cast<mvkString*>(made);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetString(), kvstring(table.string()));
  EXPECT_EQ(made->GetOwner(), m->GetRoot());

  // The missing file was refused before the second answer was taken.
  ASSERT_EQ(asked_.size(), 2u);
  ASSERT_EQ(boxes_->boxes.size(), 1u) << BoxTexts();
  EXPECT_EQ(boxes_->boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  const auto& r = asked_[0].request;
  kvstring title;
  LoadResString(title, 25);
  EXPECT_FALSE(r.save);
  EXPECT_EQ(r.title, title.str());
  EXPECT_EQ(r.owner, kvShell->GetFrame());
  EXPECT_EQ(Patterns(r), (std::vector<std::string>{"*.*", "*.vlr", "*.vbp", "*.vpp", "*.tbl", "*.tb2", "*.vbg",
                                                   "*.dll"}));
  EXPECT_EQ(r.flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT),
            static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR));
  // Modal while it ran, and only then.
  EXPECT_TRUE(asked_[0].modal);
  EXPECT_FALSE(asked_[0].frameEnabled);
  EXPECT_FALSE(GetModalFlag());
  EXPECT_TRUE(IsWindowEnabled(kvShell->GetFrame()));

  // Cancelled: no object.
  asked_.clear();
  Answer({});
  EXPECT_EQ(project::NewObject(122, 3), nullptr);
  EXPECT_EQ(asked_.size(), 1u);
}

TEST_F(FileDialogDocuments, TheFramesOpenCommandOpensTheChosenProjectInANewDocument) {
  // A project on disk to open.
  manager* first = NewProject();
  const fs::path saved = dir_ / "saved.vbp";
  first->SetFileName(kvstring(saved.string()));
  ASSERT_TRUE(first->Save());
  ASSERT_TRUE(first->Close(false));
  DestroyProjectManager(first);
  ASSERT_TRUE(kvShell->GetDocuments().empty());

  // Cancelled: nothing made.
  Answer({});
  EXPECT_EQ(velto::doc::FrameOpenProject(kvShell->GetFrame()), 0);
  EXPECT_TRUE(kvShell->GetDocuments().empty());
  ASSERT_EQ(asked_.size(), 1u);
  const auto& r = asked_[0].request;
  kvstring title;
  LoadResString(title, 12);
  EXPECT_EQ(r.title, title.str());
  EXPECT_EQ(Patterns(r), (std::vector<std::string>{"*.*", "*.vlr", "*.vbp", "*.vpp", "*.vbg"}));
  EXPECT_EQ(r.flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST), static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST));
  EXPECT_FALSE(asked_[0].frameEnabled);
  EXPECT_TRUE(IsWindowEnabled(kvShell->GetFrame()));

  // A file that is no project: the new manager goes again.
  velto::test::WriteFile(dir_ / "junk.vbp", "not a project");
  asked_.clear();
  Answer({(dir_ / "junk.vbp").string()});
  EXPECT_EQ(velto::doc::FrameOpenProject(kvShell->GetFrame()), 0);
  EXPECT_TRUE(kvShell->GetDocuments().empty());
  EXPECT_EQ(GetCurrentManager(), nullptr);

  asked_.clear();
  Answer({saved.string()});
  EXPECT_EQ(velto::doc::FrameOpenProject(kvShell->GetFrame()), 1);
  ASSERT_EQ(kvShell->GetDocuments().size(), 1u);
  manager* opened = kvShell->GetDocuments().front()->GetManager();
  EXPECT_EQ(GetCurrentManager(), opened);
  ASSERT_NE(opened->GetProject(), nullptr);
  EXPECT_EQ(opened->GetFileName(), kvstring(saved.string()));
  EXPECT_TRUE(IsWindowEnabled(kvShell->GetFrame()));
}

bool HasReadOnlyMark(const fs::path& p) {
  const DWORD a = GetFileAttributes(p.string().c_str());
  return a != INVALID_FILE_ATTRIBUTES && ((a & FILE_ATTRIBUTE_READONLY) || platform::IsFileMarkedOpen(p.string()));
}

// A project whose file was read-only when it was opened is saved under another name through "Save"; the
// original keeps its own read-only attribute.
TEST_F(Documents, SaveAsOfAReadOnlyProjectWritesTheNewFile) {
  manager* m = NewProject();
  VeltoDoc* doc = kvShell->FindDocument(m);
  ASSERT_NE(doc, nullptr);
  kvstring answer = kvstring((dir_ / "orig.vbp").string());
  velto::doc::SetSaveNameChooser(
      [&](int, const std::vector<std::pair<int, const char*>>&, const char*, kvstring* name) {
        *name = answer;
        return true;
      });
  ASSERT_TRUE(velto::doc::Save(*doc));
  ASSERT_TRUE(m->Close(false));
  SetFileAttributes((dir_ / "orig.vbp").string().c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(m->Open(answer, true, false));
  ASSERT_TRUE(m->IsReadOnly());
  m->SetModified(true);
  answer = kvstring((dir_ / "copy.vbp").string());
  EXPECT_TRUE(velto::doc::Save(*doc));
  EXPECT_TRUE(fs::exists(dir_ / "copy.vbp"));
  EXPECT_EQ(m->GetFileName(), answer);
  EXPECT_FALSE(m->IsModified());
  EXPECT_FALSE(m->IsReadOnly());
  EXPECT_TRUE(HasReadOnlyMark(dir_ / "orig.vbp"));
  ASSERT_TRUE(m->Close(false));
  EXPECT_TRUE(HasReadOnlyMark(dir_ / "orig.vbp"));
  EXPECT_FALSE(HasReadOnlyMark(dir_ / "copy.vbp"));
  DestroyProjectManager(m);
}

// A project opened under a bare name (relative to the working folder) is saved into its own file after
// another project, in another folder, was current.
TEST_F(Documents, ABareNameStillNamesTheSameFileAfterSwitching) {
  fs::create_directory(dir_ / "a");
  fs::create_directory(dir_ / "b");
  manager* a = NewProject();
  a->SetFileName(kvstring((dir_ / "a" / "model.vbp").string()));
  ASSERT_TRUE(a->Save());
  ASSERT_TRUE(a->Close(false));
  // The working folder to come back to (the one a test started in may be a removed test folder).
  const fs::path here = fs::temp_directory_path();
  fs::current_path(dir_ / "a");
  const bool opened = a->Open(kvstring("model.vbp"), true, false);
  manager* b = NewProject();
  b->SetFileName(kvstring((dir_ / "b" / "other.vbp").string()));
  const bool switched = b->Save() && manager::MakeCurrent(a) && manager::MakeCurrent(b) && manager::MakeCurrent(a);
  a->SetModified(true);
  const bool saved = a->Save();
  const fs::path cwd = fs::current_path();
  fs::current_path(here);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(switched);
  EXPECT_TRUE(saved);
  EXPECT_EQ(cwd, dir_ / "a");
  EXPECT_FALSE(fs::exists(dir_ / "b" / "model.vbp"));
  a->Close(false);
  DestroyProjectManager(a);
  b->Close(false);
  DestroyProjectManager(b);
}

// The frame's close asks about every document; "Yes" saves each project whole, also one whose manager is
// not the current one.
TEST_F(Documents, FrameCloseSavesAProjectThatIsNotCurrentWhole) {
  manager* a = NewProject();
  a->SetFileName(kvstring((dir_ / "a.vbp").string()));
  auto* note = new mvkStringDef(-1, nullptr);
  note->SetString("keep me");
  a->GetProject()->Insert(note);
  a->GetRoot()->SetChild(note, false);
  a->GetRoot()->RegisterWorker(note);
  ASSERT_EQ(a->GetRoot()->GetTableObject()->Add("note", note, false), 0);
  a->SetModified(true);
  manager* b = NewProject();  // current; unnamed, so its "Yes" cannot save and the frame stays
  b->SetModified(true);
  ASSERT_EQ(GetCurrentManager(), b);
  boxes_.reset();
  boxes_ = std::make_unique<velto::test::BoxRecorder>(IDYES);
  SendMessage(kvShell->GetFrame(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(fs::exists(dir_ / "a.vbp"));
  ASSERT_EQ(kvShell->FindDocument(a), nullptr);  // a was closed (and deleted)
  manager* check = CreateProjectManager();
  ASSERT_TRUE(check->Open(kvstring((dir_ / "a.vbp").string()), true, false));
  EXPECT_NE(check->GetRoot()->FindChild(kvstring("note")), nullptr);
  check->Close(false);
  DestroyProjectManager(check);
  b->Close(false);
  DestroyProjectManager(b);
}

// Closing a project that is not current leaves the frame showing the current project's title.
TEST_F(Documents, ClosingAnotherProjectKeepsTheFrameTitle) {
  manager* a = NewProject();
  manager* b = NewProject();
  b->SetFileName(kvstring((dir_ / "b.vbp").string()));
  ASSERT_TRUE(b->Save());
  ASSERT_EQ(GetCurrentManager(), b);
  char before[512] = {};
  GetWindowText(kvShell->GetFrame(), before, sizeof before);
  ASSERT_EQ(kvstring(before), b->GetTitle());
  ASSERT_TRUE(a->Close(false));
  char after[512] = {};
  GetWindowText(kvShell->GetFrame(), after, sizeof after);
  EXPECT_EQ(kvstring(after), b->GetTitle());
  DestroyProjectManager(a);
  b->Close(false);
  DestroyProjectManager(b);
}

}  // namespace

// Save a copy under the packed filter writes the form the typed name's extension says, so that the copy
// opens again under its name: a packed file for ".vpp", the text form for ".vlr", the binary image for
// ".vbp"; a name no project is opened under is refused (E5702) and nothing is written. A text file of
// another kind is no project for the open command either, as for the command line.
TEST_F(Documents, SaveCopyWritesTheFormItsNameSays) {
  manager* m = NewProject();
  VeltoDoc* doc = kvShell->FindDocument(m);
  ASSERT_NE(doc, nullptr);
  kvstring answer;
  velto::doc::SetSaveNameChooser(
      [&](int, const std::vector<std::pair<int, const char*>>&, const char*, kvstring* name) {
        *name = answer;
        return true;
      });
  struct Case {
    const char* file;
    int form;  // the image's packed flag (the byte after its tag), or -1 for the text form (no tag)
  };
  for (const Case& c : {Case{"copy.vpp", 1}, Case{"copy.vlr", -1}, Case{"copy.VBP", 0}}) {
    SCOPED_TRACE(c.file);
    answer = kvstring((dir_ / c.file).string());
    ASSERT_TRUE(velto::doc::SaveCopyAs(*doc));
    const std::string bytes = velto::test::ReadFile(dir_ / c.file);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 7) == std::string("vpp003\0", 7), c.form >= 0);
    if (c.form >= 0) {
      EXPECT_EQ(bytes[7], c.form);
    }
    manager* copy = CreateProjectManager();
    EXPECT_TRUE(copy->Open(answer, true, false)) << "the copy opens under its name";
    ASSERT_TRUE(copy->Close(false));
    DestroyProjectManager(copy);
  }
  EXPECT_EQ(m->GetFileName(), kvstring()) << "a copy leaves the project's own name";

  GetInfoDesk()->SetTop(0);
  answer = kvstring((dir_ / "copy.txt").string());
  boxes_->boxes.clear();
  EXPECT_FALSE(velto::doc::SaveCopyAs(*doc));
  EXPECT_FALSE(fs::exists(dir_ / "copy.txt"));
  ASSERT_FALSE(boxes_->boxes.empty());
  // The message that the name is no project file's, with the name.
  EXPECT_NE(boxes_->boxes.back().text.ToUtf8().find("copy.txt"), std::string::npos) << boxes_->boxes.back().text.ToUtf8();
  EXPECT_NE(boxes_->boxes.back().text.ToUtf8().find("vlr, vbp, vpp"), std::string::npos);

  fs::copy_file(dir_ / "copy.vlr", dir_ / "notes.txt");
  manager* other = CreateProjectManager();
  boxes_->boxes.clear();
  EXPECT_FALSE(other->Open(kvstring((dir_ / "notes.txt").string()), false, false));
  EXPECT_EQ(other->GetProject(), nullptr);
  ASSERT_FALSE(boxes_->boxes.empty());
  EXPECT_NE(boxes_->boxes.back().text.ToUtf8().find("vlr, vbp, vpp"), std::string::npos) << boxes_->boxes.back().text.ToUtf8();
  DestroyProjectManager(other);
  ASSERT_TRUE(m->Close(false));
  DestroyProjectManager(m);
}
