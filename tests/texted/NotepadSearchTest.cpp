// The text editor's search, replacement, declarations of objects and marks of reading errors, on the
// editor of an open project opened from the frame's menu; the search and replacement as a person uses
// them, through the editor's tool bar and its search dialog.
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "desk/InfoDesk.h"
#include "platform/WinRichEdit.h"
#include "platform/WinStatusBar.h"
#include "platform/internal/QtBridge.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/texted/TextedFixture.h"
#include "texted/Notepad.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <memory>
#include <string>

namespace {

// The editor opened from the frame's Project menu; its text pasted in, its caret and selection moved with
// the keys, and its search dialog opened with the tool bar's Find and Replace buttons, its fields typed
// and its buttons and boxes clicked.
class NotepadSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = std::make_unique<velto::test::TextedProject>();
    ASSERT_EQ(velto::test::ChooseFromFrameMenus(1301), velto::test::MenuChoice::kChosen) << "Project text";
    control_ = kvNotepad::GetControl();
    ASSERT_NE(control_, nullptr);
  }
  void TearDown() override { platform::SetModalDialogHook(nullptr); }
  // Keys typed in the text, as the keyboard gives them.
  void Keys(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1) {
    QWidget* w = platform::internal::WidgetOf(control_);
    ASSERT_NE(w, nullptr);
    for (int k = 0; k < times; ++k) QTest::keyClick(w, static_cast<Qt::Key>(key), modifiers);
    velto::test::PumpMessages();
  }
  // The whole text pasted over the editor's; the caret then moved to the text's start (Ctrl+Home).
  void SetText(const char* text) {
    velto::test::PasteWholeText(control_, text);
    ASSERT_EQ(velto::test::ControlText(control_), text);
    Keys(Qt::Key_Home, Qt::ControlModifier);
  }
  // The characters from `from` to `to` selected with the keys: Ctrl+Home, Right to the start, Shift+Right on.
  void SelectWithKeys(int from, int to) {
    Keys(Qt::Key_Home, Qt::ControlModifier);
    if (from > 0) Keys(Qt::Key_Right, Qt::NoModifier, from);
    Keys(Qt::Key_Right, Qt::ShiftModifier, to - from);
  }
  CHARRANGE Sel() const {
    CHARRANGE r{0, 0};
    SendMessage(control_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // The editor's search dialog, opened with its tool-bar button (Find 407, Replace 408; at the bar's end, they
  // may stand in the menu of its extension button).
  HWND OpenSearch(bool replace) {
    const UINT button = replace ? 408 : 407;
    EXPECT_TRUE(velto::test::ClickToolbarButton(GetDlgItem(kvNotepad::GetWindow(), 300), button)) << "button " << button;

    EXPECT_TRUE(velto::test::WaitFor([] { return kvNotepad::GetFindDialog() && IsWindowVisible(kvNotepad::GetFindDialog()); }))
        << "the search dialog shown";
    return kvNotepad::GetFindDialog();
  }
  // The status bar's first part: the editor's state, or that the search wrapped around.
  std::string StatusText(int part) const {
    char buffer[256] = {};
    SendMessage(kvNotepad::GetStatusBar(), SB_GETTEXT, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  static std::string Resource(int id) {
    kvstring s;
    LoadResString(s, id);
    return s.c_str();
  }
  bool Wrapped() const { return StatusText(0) == Resource(320); }
  bool Modified() const { return StatusText(1) == Resource(173); }
  CHARFORMAT FormatAt(int position) const {
    SendMessage(control_, EM_SETSEL, static_cast<WPARAM>(position), position + 1);
    CHARFORMAT f{};
    f.cbSize = sizeof f;
    SendMessage(control_, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
    return f;
  }
  bool Marked(int position) const {
    const CHARFORMAT f = FormatAt(position);
    return (f.dwEffects & CFE_BOLD) && (f.dwEffects & CFE_UNDERLINE) && !(f.dwEffects & CFE_AUTOCOLOR) &&
           f.crTextColor == 0x0000FF;
  }
  std::unique_ptr<velto::test::TextedProject> project_;
  HWND control_ = nullptr;
};

TEST_F(NotepadSearch, FindNextWrapsAroundToTheFirstOccurrence) {
  SetText("ab x ab y ab z");
  Keys(Qt::Key_End, Qt::ControlModifier);
  HWND dialog = OpenSearch(false);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1025))) << "Find has no Replace All";
  velto::test::TypeIntoField(GetDlgItem(dialog, 1152), "ab");
  // Past the last occurrence: the search starts over from the top, selects the first and says so.
  velto::test::PressControl(dialog, IDOK);
  EXPECT_EQ(Sel().cpMin, 0);
  EXPECT_EQ(Sel().cpMax, 2);
  EXPECT_TRUE(Wrapped()) << StatusText(0);
  // The next search finds the next one without wrapping.
  velto::test::PressControl(dialog, IDOK);
  EXPECT_EQ(Sel().cpMin, 5);
  EXPECT_FALSE(Wrapped()) << StatusText(0);
  // Upwards from the second: the first; then, wrapping, the last.
  velto::test::PressControl(dialog, 1056);
  velto::test::PressControl(dialog, IDOK);
  EXPECT_EQ(Sel().cpMin, 0);
  velto::test::PressControl(dialog, IDOK);
  EXPECT_EQ(Sel().cpMin, 10);
  EXPECT_TRUE(Wrapped());
  velto::test::PressControl(dialog, 1057);
  // Whole words and letter case, each search from the text's start.
  SetText("abc AB ab");
  velto::test::TickByClick(dialog, 1040, true);
  velto::test::PressControl(dialog, IDOK);
  EXPECT_EQ(Sel().cpMin, 4);
  Keys(Qt::Key_Home, Qt::ControlModifier);
  velto::test::TickByClick(dialog, 1041, true);
  velto::test::PressControl(dialog, IDOK);
  EXPECT_EQ(Sel().cpMin, 7);
  // A text that is nowhere: said so, and the selection stays.
  velto::test::TypeIntoField(GetDlgItem(dialog, 1152), "nothing");
  {
    velto::test::BoxRecorder boxes;
    velto::test::PressControl(dialog, IDOK);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(std::string(boxes.boxes[0].text.c_str()).find("nothing"), std::string::npos) << boxes.boxes[0].text.c_str();
  }
  EXPECT_EQ(Sel().cpMin, 7);
  // Close ends the dialog.
  velto::test::PressControl(dialog, IDCANCEL);
  EXPECT_EQ(kvNotepad::GetFindDialog(), nullptr);
}

TEST_F(NotepadSearch, ReplaceAllReplacesEachOccurrenceOnce) {
  SetText("a b a\nba");
  HWND dialog = OpenSearch(true);
  ASSERT_NE(dialog, nullptr);
  velto::test::TypeIntoField(GetDlgItem(dialog, 1152), "a");
  velto::test::TypeIntoField(GetDlgItem(dialog, 1153), "aa");
  // The replacement holds the find text: every occurrence is replaced once, and the search ends.
  velto::test::PressControl(dialog, 1025);
  EXPECT_EQ(velto::test::ControlText(control_), "aa b aa\nbaa");
  EXPECT_TRUE(Modified()) << StatusText(1);
  // None to replace: said so.
  velto::test::TypeIntoField(GetDlgItem(dialog, 1152), "zz");
  velto::test::BoxRecorder boxes;
  velto::test::PressControl(dialog, 1025);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(velto::test::ControlText(control_), "aa b aa\nbaa");
}

TEST_F(NotepadSearch, ReplaceTakesOnlyASelectionEqualToTheFindText) {
  SetText("AB ab ab");
  SelectWithKeys(0, 2);
  ASSERT_EQ(Sel().cpMax, 2);
  // The selection goes into the find field of the dialog it opens.
  HWND dialog = OpenSearch(true);
  ASSERT_NE(dialog, nullptr);
  char shown[64] = {};
  GetDlgItemText(dialog, 1152, shown, sizeof shown);
  EXPECT_STREQ(shown, "AB");
  velto::test::TypeIntoField(GetDlgItem(dialog, 1152), "ab");
  velto::test::TypeIntoField(GetDlgItem(dialog, 1153), "x");
  velto::test::TickByClick(dialog, 1041, true);
  // With match case the selection "AB" is not "ab": nothing is replaced, the next "ab" is selected.
  velto::test::PressControl(dialog, 1024);
  EXPECT_EQ(velto::test::ControlText(control_), "AB ab ab");
  EXPECT_EQ(Sel().cpMin, 3);
  // Now it is: replaced, and the search goes on to the next.
  velto::test::PressControl(dialog, 1024);
  EXPECT_EQ(velto::test::ControlText(control_), "AB x ab");
  EXPECT_EQ(Sel().cpMin, 5);
  // Without match case "AB" counts.
  velto::test::TickByClick(dialog, 1041, false);
  velto::test::TypeIntoField(GetDlgItem(dialog, 1153), "y");
  SelectWithKeys(0, 2);
  velto::test::PressControl(dialog, 1024);
  EXPECT_EQ(velto::test::ControlText(control_), "y x ab");
}

// The search for an object's declaration in the generated text; a user reaches it from other windows
// (a Ctrl+click on an object in a view or a list), which the tests of those windows walk.
TEST_F(NotepadSearch, TheDeclarationIsTheWholeNameNotPartOfALongerOne) {
  // The generated text of the project: "crank" is the first scalar; "crankBody" and "crank*cos" around it
  // must not count as the body.
  kvNotepad::RefreshProjectText();
  mvkPassport* body = project_->Manager()->GetProject()->GetRoot()->FindChild("crankBody");
  ASSERT_NE(body, nullptr);
  const int at = kvNotepad::SelectObjectText(body);
  ASSERT_GE(at, 0);
  const std::string text = velto::test::ControlText(control_);
  EXPECT_EQ(text.substr(static_cast<std::size_t>(at), 9), "crankBody");
  EXPECT_EQ(text.rfind("body crankBody=", static_cast<std::size_t>(at)), static_cast<std::size_t>(at) - 5);
}

// Where a reading error's mark goes, for places the reader gives; TextEditorWindow applies a faulty text
// from the tool bar and finds the mark on screen.
TEST_F(NotepadSearch, AnErrorMarksTheWordBeforeItsPlace) {
  struct Case {
    const char* text;
    int line;
    int column;
    int markFrom;  // absolute positions of the marked range
    int markTo;
  };
  const Case cases[] = {
      {"a=1;\nbody x=body( q );", 1, 14, 18, 19},   // right after "q": the word "q"
      {"a=1;\nbody x=body( q   );", 1, 17, 18, 19},  // after blanks: the word before them
      {"a=1;\nscalar s=2; )", 1, 12, 5, 17},         // after ";" and a blank: from the line start
      {"wrong", 0, 0, 0, 5},                        // at a line start: the word there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_NO_FATAL_FAILURE(SetText(c.text));
    kvNotepad::MarkErrorPosition(control_, c.line, c.column);
    int line = -1, column = -1;
    velto::test::CaretPlace(control_, &line, &column);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(column, c.column);
    const int length = static_cast<int>(std::string(c.text).size());
    for (int p = 0; p < length; ++p) EXPECT_EQ(Marked(p), p >= c.markFrom && p < c.markTo) << "at " << p;
  }
  // A new mark replaces the old one.
  ASSERT_NO_FATAL_FAILURE(SetText("one two"));
  kvNotepad::MarkErrorPosition(control_, 0, 3);
  kvNotepad::MarkErrorPosition(control_, 0, 7);
  EXPECT_FALSE(Marked(0));
  EXPECT_TRUE(Marked(4));
}

// The model's announcement of a changed object (6036, as the program broadcasts it after an edit
// elsewhere) regenerates the text only while it holds no edits of the user's.
TEST_F(NotepadSearch, AChangedObjectRegeneratesOnlyAnUneditedText) {
  mvkPassport* crank = project_->Manager()->GetProject()->GetRoot()->FindChild("crank");
  ASSERT_NE(crank, nullptr);
  const std::string generated = velto::test::ControlText(control_);
  // Unedited: the text is made again from the model, and stays unmodified.
  // A text that differs from the model without an edit of the user's (as the text a program's change left).
  SendMessage(control_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("stale"));
  SendMessage(kvNotepad::GetWindow(), 6036, 0, reinterpret_cast<LPARAM>(crank));
  EXPECT_EQ(velto::test::ControlText(control_), generated);
  EXPECT_FALSE(kvNotepad::IsModified());
  // With edits not yet applied the text stays as the user made it.
  Keys(Qt::Key_Home, Qt::ControlModifier);
  velto::test::TypeKeys(control_, "x");
  ASSERT_TRUE(kvNotepad::IsModified());
  const std::string edited = velto::test::ControlText(control_);
  SendMessage(kvNotepad::GetWindow(), 6036, 0, reinterpret_cast<LPARAM>(crank));
  SendMessage(kvNotepad::GetWindow(), 6041, 0, 0);
  EXPECT_EQ(velto::test::ControlText(control_), edited);
  EXPECT_TRUE(kvNotepad::IsModified());
}

}  // namespace
