// Words of formula fields, identifiers, and the completion pop-up's keys on a project's parts.
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "platform/WinRichEdit.h"
#include "tests/texted/TextedFixture.h"
#include "texted/FormulaEdit.h"
#include "texted/Notepad.h"

#include <gtest/gtest.h>

#include <QtCore/Qt>

namespace {

TEST(FormulaWords, WordAtIsSearchedFromTheCharacterLeftOfThePosition) {
  struct Case {
    const char* text;
    int position;
    const char* word;
    int first;
  };
  const Case cases[] = {
      {"ab cd", 4, "cd", 3},          // a click on "d": the second word
      {"ab cd", 3, "ab", 0},          // a click on "c": the character left of it is the blank, so the first word
      {"ab cd", 5, "cd", 3},          // a caret at the end: the word that ends there
      {"x = A.B.C;", 9, "A.B.C", 4},  // the point binds a dotted name
      {"f(a,bc)", 6, "bc", 4},
      {"a[ m ]", 4, "m", 3},
      {"q  ", 3, "", -1},  // only blanks left of the position
      {"ab", 0, "ab", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.position));
    const EditWord w = GetWordAt(kvstring(c.text), c.position);
    EXPECT_EQ(std::string(w.text.c_str()), c.word);
    EXPECT_EQ(w.first, c.first);
  }
  for (char d : std::string("\t\n\r \"#&()*+,-/;<=>[]|")) EXPECT_TRUE(IsEditDelimiter(d)) << int(d);
  for (char d : std::string("._aZ09.'$")) EXPECT_FALSE(IsEditDelimiter(d)) << d;
}

TEST(FormulaWords, IdentifiersBeginWithALetterOrUnderscore) {
  const std::pair<const char*, bool> cases[] = {
      {"ma", true}, {"_x1", true}, {"\xE6\xE8\xE2", true} /* Cyrillic */, {"1x", false},
      {"a-", false}, {"", false}, {"a.b", false}, {"A_9", true},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(IsIdentifier(kvstring(text)), expected) << text;
}

TEST(FormulaWords, CompletionOffersThePartsAndInsertsTheChosenName) {
  velto::test::TextedProject project;
  kvNotepad::OpenProjectText();
  HWND control = kvNotepad::GetControl();
  ASSERT_NE(control, nullptr);
  assembly* root = project.Manager()->GetProject()->GetRoot();
  SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x = "));
  SendMessage(control, EM_SETSEL, 4, 4);
  ASSERT_NE(ShowCompletionPopup(root, control), nullptr);
  const std::vector<kvstring> items = GetCompletionItems();
  // The root's parts in project order, without internal ones: the scalars of the file among them.
  const auto indexOf = [&](const char* name) {
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i] == name) return static_cast<int>(i);
    return -1;
  };
  const int rod = indexOf("rod");
  ASSERT_GE(indexOf("crank"), 0);
  ASSERT_GT(rod, indexOf("crank"));
  ASSERT_LT(rod + 1, static_cast<int>(items.size()));
  for (int i = 0; i < rod; ++i) EXPECT_NE(std::string(items[static_cast<std::size_t>(i)].c_str()).rfind("ro", 0), 0u);

  // "ro" selects the first part that begins with it; "(" has the Down key's code and moves on.
  velto::test::TypeKeys(control, "ro");
  EXPECT_EQ(GetCompletionSelection(), rod);
  CompletionPopupKey('(');
  EXPECT_EQ(GetCompletionSelection(), rod + 1);
  CompletionPopupKey(38);
  EXPECT_EQ(GetCompletionSelection(), rod);
  // Enter puts the name in place of the typed prefix.
  velto::test::PressKey(control, Qt::Key_Return);
  EXPECT_EQ(GetCompletionPopupWindow(), nullptr);
  EXPECT_EQ(velto::test::ControlText(control), "x = rod");

  // A character that makes the prefix no identifier closes the list, and so does Backspace on an empty one.
  ASSERT_NE(ShowCompletionPopup(root, control), nullptr);
  CompletionPopupKey('-');
  EXPECT_EQ(GetCompletionPopupWindow(), nullptr);
  ASSERT_NE(ShowCompletionPopup(root, control), nullptr);
  CompletionPopupKey(8);
  EXPECT_EQ(GetCompletionPopupWindow(), nullptr);
}

TEST(FormulaWords, APointAfterANameWithoutPartsOpensNothing) {
  velto::test::TextedProject project;
  kvNotepad::OpenProjectText();
  HWND control = kvNotepad::GetControl();
  ASSERT_NE(control, nullptr);
  SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  // A scalar has no parts: typing its name and a point leaves the list closed.
  velto::test::TypeKeys(control, "crank.");
  EXPECT_EQ(GetCompletionPopupWindow(), nullptr);
  EXPECT_EQ(velto::test::ControlText(control), "crank.");
}

}  // namespace
