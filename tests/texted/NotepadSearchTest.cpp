// The text editor's search, replacement, declarations of objects and marks of reading errors, on the
// editor of an open project.
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "platform/WinRichEdit.h"
#include "tests/texted/TextedFixture.h"
#include "texted/Notepad.h"

#include <gtest/gtest.h>

namespace {

class NotepadSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = std::make_unique<velto::test::TextedProject>();
    kvNotepad::OpenProjectText();
    control_ = kvNotepad::GetControl();
    ASSERT_NE(control_, nullptr);
  }
  void SetText(const char* text, int caret = 0) {
    SendMessage(control_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    SendMessage(control_, EM_SETSEL, static_cast<WPARAM>(caret), caret);
  }
  CHARRANGE Sel() const {
    CHARRANGE r{0, 0};
    SendMessage(control_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
    return r;
  }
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
  SetText("ab x ab y ab z", 12);
  // Past the last occurrence: the search starts over from the top, selects the first and says so.
  EXPECT_EQ(kvNotepad::FindText("ab", FR_DOWN, false), 0);
  EXPECT_TRUE(kvNotepad::IsWrapped());
  EXPECT_EQ(Sel().cpMin, 0);
  EXPECT_EQ(Sel().cpMax, 2);
  // The next search finds the next one without wrapping.
  EXPECT_EQ(kvNotepad::FindText("ab", FR_DOWN, false), 5);
  EXPECT_FALSE(kvNotepad::IsWrapped());
  // Upwards from the second: the first; then, wrapping, the last.
  EXPECT_EQ(kvNotepad::FindText("ab", 0, false), 0);
  EXPECT_EQ(kvNotepad::FindText("ab", 0, false), 10);
  EXPECT_TRUE(kvNotepad::IsWrapped());
  // Whole words and letter case.
  SetText("abc AB ab");
  EXPECT_EQ(kvNotepad::FindText("ab", FR_DOWN | FR_WHOLEWORD, false), 4);
  SetText("abc AB ab");
  EXPECT_EQ(kvNotepad::FindText("ab", FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE, false), 7);
  EXPECT_EQ(kvNotepad::FindText("nothing", FR_DOWN, false), -1);
}

TEST_F(NotepadSearch, ReplaceAllReplacesEachOccurrenceOnce) {
  SetText("a b a\nba");
  // The replacement holds the find text: every occurrence is replaced once, and the search ends.
  EXPECT_EQ(kvNotepad::ReplaceAll("a", "aa", FR_DOWN), 3);
  EXPECT_EQ(velto::test::ControlText(control_), "aa b aa\nbaa");
  EXPECT_TRUE(kvNotepad::IsModified());
  EXPECT_EQ(kvNotepad::ReplaceAll("zz", "y", FR_DOWN), 0);
}

TEST_F(NotepadSearch, ReplaceTakesOnlyASelectionEqualToTheFindText) {
  SetText("AB ab ab");
  SendMessage(control_, EM_SETSEL, 0, 2);
  // With match case the selection "AB" is not "ab": nothing is replaced, the next "ab" is selected.
  kvNotepad::ReplaceNext("ab", "x", FR_DOWN | FR_MATCHCASE);
  EXPECT_EQ(velto::test::ControlText(control_), "AB ab ab");
  EXPECT_EQ(Sel().cpMin, 3);
  // Now it is: replaced, and the search goes on to the next.
  kvNotepad::ReplaceNext("ab", "x", FR_DOWN | FR_MATCHCASE);
  EXPECT_EQ(velto::test::ControlText(control_), "AB x ab");
  EXPECT_EQ(Sel().cpMin, 5);
  // Without match case "AB" counts.
  SendMessage(control_, EM_SETSEL, 0, 2);
  kvNotepad::ReplaceNext("ab", "y", FR_DOWN);
  EXPECT_EQ(velto::test::ControlText(control_), "y x ab");
}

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
    SetText(c.text);
    kvNotepad::MarkErrorPosition(control_, c.line, c.column);
    int line = -1, column = -1;
    velto::test::CaretPlace(control_, &line, &column);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(column, c.column);
    const int length = static_cast<int>(std::string(c.text).size());
    for (int p = 0; p < length; ++p) EXPECT_EQ(Marked(p), p >= c.markFrom && p < c.markTo) << "at " << p;
  }
  // A new mark replaces the old one.
  SetText("one two");
  kvNotepad::MarkErrorPosition(control_, 0, 3);
  kvNotepad::MarkErrorPosition(control_, 0, 7);
  EXPECT_FALSE(Marked(0));
  EXPECT_TRUE(Marked(4));
}

TEST_F(NotepadSearch, AChangedObjectRegeneratesOnlyAnUneditedText) {
  mvkPassport* crank = project_->Manager()->GetProject()->GetRoot()->FindChild("crank");
  ASSERT_NE(crank, nullptr);
  const std::string generated = velto::test::ControlText(control_);
  // Unedited: the text is made again from the model, and stays unmodified.
  SetText("stale");
  SendMessage(kvNotepad::GetWindow(), 6036, 0, reinterpret_cast<LPARAM>(crank));
  EXPECT_EQ(velto::test::ControlText(control_), generated);
  EXPECT_FALSE(kvNotepad::IsModified());
  // With edits not yet applied the text stays as the user made it.
  SendMessage(control_, EM_SETSEL, 0, 0);
  SendMessage(control_, WM_CHAR, 'x', 0);
  ASSERT_TRUE(kvNotepad::IsModified());
  const std::string edited = velto::test::ControlText(control_);
  SendMessage(kvNotepad::GetWindow(), 6036, 0, reinterpret_cast<LPARAM>(crank));
  SendMessage(kvNotepad::GetWindow(), 6041, 0, 0);
  EXPECT_EQ(velto::test::ControlText(control_), edited);
  EXPECT_TRUE(kvNotepad::IsModified());
}

}  // namespace
