// The text editor in the running program: the project's text edited by typed keys, applied, saved and
// read back; a reading error lands on its line and word and loses neither the project nor the text.
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "files/TextForm.h"
#include "model/Manager.h"
#include "model/AssemblyLeast.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "platform/WinRichEdit.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/texted/TextedFixture.h"
#include "texted/Notepad.h"

#include <gtest/gtest.h>

#include <QtCore/Qt>

#include <cmath>
#include <fstream>
#include <memory>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(TextEditorWindow, TypedChangeIsAppliedSavedAndReadBack) {
  velto::test::TextedProject project;
  ASSERT_NEAR(project.Scalar("crank"), 0.2, 1e-12);
  ASSERT_EQ(velto::test::ChooseFromFrameMenus(1301), velto::test::MenuChoice::kChosen) << "Project text";
  velto::test::PumpMessages();
  HWND editor = kvNotepad::GetWindow();
  HWND control = kvNotepad::GetControl();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(IsWindowVisible(editor));
  const std::string shown = velto::test::ControlText(control);
  EXPECT_EQ(CountOf(shown, "scalar crank=0.2 [m]"), 1) << shown.substr(0, 300);

  // The caret after "crank=0.2", then Backspace and "25" as the keyboard types them.
  ASSERT_TRUE(velto::test::FindInEditor("crank=0.2"));
  velto::test::CaretToSelectionEnd(control);
  velto::test::PressKey(control, Qt::Key_Backspace);
  velto::test::TypeKeys(control, "25");
  EXPECT_TRUE(kvNotepad::IsModified());
  EXPECT_TRUE(IsTextEditorModified());
  EXPECT_EQ(CountOf(velto::test::ControlText(control), "scalar crank=0.25 [m]"), 1);

  // Apply (the tool bar's first button): the model takes the new length.
  velto::test::ClickBarButton(GetDlgItem(editor, 300), 406);  // Apply, on the editor's tool bar
  velto::test::PumpMessages();
  EXPECT_NEAR(project.Scalar("crank"), 0.25, 1e-12);
  EXPECT_FALSE(kvNotepad::IsModified());
  EXPECT_TRUE(project.Manager()->IsModified());
  EXPECT_EQ(project.Manager()->GetFileName(), kvstring::FromUtf8(project.File().string()));
  // The project file itself is untouched until the project is saved.
  EXPECT_EQ(CountOf(velto::test::TextedProject::Read(project.File()), "crank=0.2 [m]"), 1);

  ASSERT_TRUE(project.Manager()->Save());
  const std::string saved = velto::test::TextedProject::Read(project.File());
  EXPECT_EQ(CountOf(saved, "crank=0.25 [m]"), 1);
  // Read back into a project of its own (a copy: the file itself is open).
  const fs::path copy = project.Folder() / "read-back.vlr";
  fs::copy_file(project.File(), copy);
  manager* again = CreateProjectManager();
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(again->Open(kvstring::FromUtf8(copy.string()), true, false));
  auto* crank = dynamic_cast<mvkBaseVariable*>(again->GetProject()->GetRoot()->FindChild("crank"));
  ASSERT_NE(crank, nullptr);
  double length = 0.0;
  ASSERT_TRUE(crank->CalcValueDirect(&length));
  EXPECT_NEAR(length, 0.25, 1e-12);

  // Closing the editor removes its own file and nothing else of the folder.
  const kvstring ownFile = kvNotepad::GetFileName();
  SendMessage(editor, WM_CLOSE, 0, 0);
  velto::test::PumpMessages();
  EXPECT_EQ(kvNotepad::GetWindow(), nullptr);
  EXPECT_FALSE(fs::exists(ownFile.ToUtf8()));
  EXPECT_TRUE(fs::exists(project.File()));
}

TEST(TextEditorWindow, AReadingErrorLandsOnItsWordAndLosesNothing) {
  velto::test::TextedProject project;
  const std::string before = velto::test::TextedProject::Read(project.File());
  ASSERT_EQ(velto::test::ChooseFromFrameMenus(1301), velto::test::MenuChoice::kChosen) << "Project text";
  velto::test::PumpMessages();
  HWND editor = kvNotepad::GetWindow();
  HWND control = kvNotepad::GetControl();
  ASSERT_NE(control, nullptr);

  // A length of an unknown name on the rod's line: "rod=0.6" becomes "rod=0.6*zzq".
  ASSERT_TRUE(velto::test::FindInEditor("rod=0.6"));
  velto::test::CaretToSelectionEnd(control);
  int errorLine = -1, errorColumn = -1;
  velto::test::CaretPlace(control, &errorLine, &errorColumn);
  velto::test::TypeKeys(control, "*zzq");
  const std::string edited = velto::test::ControlText(control);
  ASSERT_EQ(CountOf(edited, "rod=0.6*zzq"), 1);

  velto::test::BoxRecorder boxes;
  velto::test::ClickBarButton(GetDlgItem(editor, 300), 406);  // Apply, on the editor's tool bar
  velto::test::PumpMessages();

  // The project is the one before the apply.
  EXPECT_NEAR(project.Scalar("rod"), 0.6, 1e-12);
  EXPECT_EQ(velto::test::TextedProject::Read(project.File()), before);
  // The edited text is still in the editor, unapplied, and the caret is on the faulty word's line, with
  // the word marked.
  EXPECT_EQ(kvNotepad::GetWindow(), editor);
  EXPECT_EQ(velto::test::ControlText(control), edited);
  EXPECT_TRUE(kvNotepad::IsModified());
  int line = -1, column = -1;
  velto::test::CaretPlace(control, &line, &column);
  EXPECT_EQ(line, errorLine);
  EXPECT_GE(column, errorColumn);
  CHARRANGE caret{0, 0};
  SendMessage(control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&caret));
  const int lineStart = static_cast<int>(SendMessage(control, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
  const int zzq = lineStart + static_cast<int>(edited.substr(static_cast<std::size_t>(lineStart)).find("zzq"));
  SendMessage(control, EM_SETSEL, static_cast<WPARAM>(zzq), zzq + 1);
  CHARFORMAT f{};
  f.cbSize = sizeof f;
  SendMessage(control, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
  EXPECT_TRUE((f.dwEffects & CFE_BOLD) && (f.dwEffects & CFE_UNDERLINE)) << "the faulty word is marked";
  EXPECT_EQ(f.crTextColor, 0x0000FFu);
  SendMessage(control, EM_SETSEL, static_cast<WPARAM>(caret.cpMax), caret.cpMax);
  if (const char* screens = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(editor, (fs::path(screens) / "texted-reading-error.png").string());
  // The text that failed is also on the disk, in the editor's file beside the project (what a program
  // killed now would leave).
  const kvstring ownFile = kvNotepad::GetFileName();
  EXPECT_EQ(fs::path(ownFile.ToUtf8()).parent_path(), project.Folder());
  EXPECT_EQ(velto::test::TextedProject::Read(ownFile.ToUtf8()), edited);

  // Corrected and applied again: now the project takes it.
  ASSERT_TRUE(velto::test::FindInEditor("0.6*zzq"));
  velto::test::TypeKeys(control, "0.7");
  velto::test::ClickBarButton(GetDlgItem(editor, 300), 406);  // Apply, on the editor's tool bar
  velto::test::PumpMessages();
  EXPECT_NEAR(project.Scalar("rod"), 0.7, 1e-12);
  EXPECT_FALSE(kvNotepad::IsModified());
}

TEST(TextEditorWindow, ClosingWithUnappliedTextAsksAndNoKeepsTheModel) {
  if (platform::IsHeadless()) GTEST_SKIP() << "the editor's window menu needs a display";
  velto::test::TextedProject project;
  ASSERT_EQ(velto::test::ChooseFromFrameMenus(1301), velto::test::MenuChoice::kChosen) << "Project text";
  HWND control = kvNotepad::GetControl();
  ASSERT_TRUE(velto::test::FindInEditor("crank=0.2"));
  velto::test::CaretToSelectionEnd(control);
  velto::test::TypeKeys(control, "9");
  // Closed from the window's own menu (Alt+Space, Close): Cancel keeps the window and the text; No closes it
  // and the model stays as it was.
  HWND editor = kvNotepad::GetWindow();
  const auto close = [editor] {
    EXPECT_TRUE(velto::test::ChooseFromWindowMenu(editor, SC_CLOSE)) << "Close in the editor's window menu";
  };
  {
    velto::test::BoxRecorder cancel(IDCANCEL);
    close();
    EXPECT_EQ(cancel.boxes.size(), 1u);
  }
  EXPECT_NE(kvNotepad::GetWindow(), nullptr);
  EXPECT_TRUE(kvNotepad::IsModified());
  {
    velto::test::BoxRecorder no(IDNO);
    close();
  }
  EXPECT_EQ(kvNotepad::GetWindow(), nullptr);
  EXPECT_FALSE(IsTextEditorModified());
  EXPECT_NEAR(project.Scalar("crank"), 0.2, 1e-12);
}

}  // namespace
