// A reading error met while a project file is opened: the file is corrected in the editor while the
// opening waits; saving and closing ends the correction with the file to be read again.
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "model/Manager.h"
#include "platform/WinRichEdit.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/texted/TextedFixture.h"
#include "texted/Notepad.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
  // The faulty name is replaced, the file saved (the save button) and the window closed.
  SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("scalar a=1 [m];\nscalar b=a*2;\n"));
  SendMessage(editor, WM_COMMAND, 406, 0);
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
  m->Open(kvstring::FromUtf8(broken.string()), true, false);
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
  // Read again, it opens.
  EXPECT_TRUE(m->Open(kvstring::FromUtf8(broken.string()), true, false));
}

}  // namespace
