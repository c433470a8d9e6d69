// A reading error met while a project file is opened: the file is corrected in the editor while the
// opening waits; saving and closing ends the correction with the file to be read again.
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "platform/WinRichEdit.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/texted/TextedFixture.h"
#include "texted/Notepad.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct CorrectionSeen {
  int mode = -1;
  int line = -1;
  int column = -1;
  bool modal = false;  // the editor counted as holding unsaved text meanwhile
};
CorrectionSeen g_seen;

void CorrectAndClose(HWND, UINT, UINT_PTR id, DWORD) {
  HWND editor = kvNotepad::GetWindow();
  if (!editor) return;
  KillTimer(kvShell->GetFrame(), id);
  HWND control = kvNotepad::GetControl();
  g_seen.mode = kvNotepad::GetMode();
  g_seen.modal = IsTextEditorModified();
  velto::test::CaretPlace(control, &g_seen.line, &g_seen.column);
  // The faulty name is replaced (the corrected text pasted over all of it), the file saved (the save
  // button) and the window closed.
  velto::test::PasteWholeText(control, "scalar a=1 [m];\nscalar b=a*2;\n");
  velto::test::ClickBarButton(GetDlgItem(editor, 300), 406);
}

TEST(CorrectionRun, TheFileIsCorrectedWhileTheOpeningWaits) {
  velto::test::TextedProject project;
  ShowWindow(kvShell->GetFrame(), SW_SHOW);
  const fs::path broken = project.Folder() / "broken.vlr";
  const std::string brokenText = "scalar a=1 [m];\nscalar b=a*zzq;\n";
  std::ofstream(broken, std::ios::binary) << brokenText;
  velto::test::BoxRecorder boxes;
  g_seen = {};
  SetTimer(kvShell->GetFrame(), 4711, 20, CorrectAndClose);
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  // The corrected file is read again: the opening ends with the project open.
  EXPECT_TRUE(m->Open(kvstring::FromUtf8(broken.string()), true, false));
  ASSERT_NE(m->GetProject(), nullptr);
  EXPECT_NE(m->GetProject()->GetRoot()->FindChild(kvstring("b")), nullptr);
  // The editor was in correction mode on the file, at the error's line.
  EXPECT_EQ(g_seen.mode, 0);
  EXPECT_TRUE(g_seen.modal);
  EXPECT_EQ(g_seen.line, 1);
  EXPECT_GT(g_seen.column, 0);
  // The correction run is over and its window closed; the file holds the correction and its previous
  // contents are kept in the ".bak" beside it.
  EXPECT_EQ(kvNotepad::GetWindow(), nullptr);
  EXPECT_FALSE(IsTextEditorModified());
  EXPECT_EQ(velto::test::TextedProject::Read(broken), "scalar a=1 [m];\nscalar b=a*2;\n");
  EXPECT_EQ(velto::test::TextedProject::Read(project.Folder() / "broken.bak"), brokenText);
  // Opened once more, it reads as it is.
  EXPECT_TRUE(m->Open(kvstring::FromUtf8(broken.string()), true, false));
}

}  // namespace

namespace {

// The texts of the boxes shown, each answered with the next answer (IDYES after the last).
struct ScriptedBoxes {
  explicit ScriptedBoxes(std::vector<int> script) : answers(std::move(script)) {
    platform::SetMessageBoxHook([this](HWND, const char* text, const char*, UINT) {
      shown.emplace_back(text ? text : "");
      if (next < answers.size()) return answers[next++];
      return IDYES;
    });
  }
  ~ScriptedBoxes() { platform::SetMessageBoxHook({}); }
  std::vector<int> answers;
  std::size_t next = 0;
  std::vector<std::string> shown;
};

// What a box shows for desk message 5300/number (the text after its prefix).
std::string DeskQuestion(int number) {
  kvstring text;
  InfoDesk::Compose(text, 5300, number);
  const std::string all = text.c_str();
  return all.substr(all.find(':') + 1);
}

bool g_typeBeforeClosing = false;
bool g_stayedAfterNo = false;

// Closes the correction window without saving: once refused (No), then confirmed.
void CloseWithoutSaving(HWND, UINT, UINT_PTR id, DWORD) {
  HWND editor = kvNotepad::GetWindow();
  if (!editor) return;
  KillTimer(kvShell->GetFrame(), id);
  if (g_typeBeforeClosing) velto::test::TypeKeys(kvNotepad::GetControl(), "q");
  SendMessage(editor, WM_CLOSE, 0, 0);
  g_stayedAfterNo = kvNotepad::GetWindow() == editor && IsWindow(editor);
  SendMessage(editor, WM_CLOSE, 0, 0);
}

// Closing the correction without saving asks (5300/50, or 5300/49 for a changed text); Yes ends the
// opening without reading the file again, and the file is as it was.
TEST(CorrectionRun, ClosingWithoutSavingAsksAndLeavesTheFile) {
  velto::test::TextedProject project;
  ShowWindow(kvShell->GetFrame(), SW_SHOW);
  const fs::path broken = project.Folder() / "broken.vlr";
  const std::string brokenText = "scalar a=1 [m];\nscalar b=a*zzq;\n";
  struct Case {
    bool type;                    // a key typed before closing
    std::vector<int> answers;     // the boxes' answers in turn
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {false, {IDNO, IDYES}, {DeskQuestion(50), DeskQuestion(50)}},
      // The question whether to save the change comes first (answered No each time).
      {true, {IDNO, IDNO, IDNO, IDYES}, {"", DeskQuestion(49), "", DeskQuestion(49)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type ? "changed" : "unchanged");
    std::ofstream(broken, std::ios::binary | std::ios::trunc) << brokenText;
    g_typeBeforeClosing = c.type;
    g_stayedAfterNo = false;
    ScriptedBoxes boxes(c.answers);
    SetTimer(kvShell->GetFrame(), 4712, 20, CloseWithoutSaving);
    manager* m = CreateProjectManager();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->Open(kvstring::FromUtf8(broken.string()), true, false));
    EXPECT_TRUE(g_stayedAfterNo) << "No keeps the correction open";
    EXPECT_EQ(kvNotepad::GetWindow(), nullptr);
    EXPECT_FALSE(IsTextEditorModified());
    ASSERT_EQ(boxes.shown.size(), c.asked.size());
    for (std::size_t i = 0; i < c.asked.size(); ++i) {
      if (!c.asked[i].empty()) {
        EXPECT_EQ(boxes.shown[i], c.asked[i]) << i;
      }
    }
    EXPECT_EQ(velto::test::TextedProject::Read(broken), brokenText);
    EXPECT_FALSE(fs::exists(project.Folder() / "broken.bak"));
  }
}

}  // namespace
