// Words of formula fields and identifiers; the completion pop-up and the palettes of the text editor's
// formula field as a person meets them, the editor opened from the frame's menu and the text typed.
#include "kit/MagicBox.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinRichEdit.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"
#include "tests/editor/EditorInput.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ShownWidgetWatch.h"
#include "tests/texted/TextedFixture.h"
#include "texted/FormulaEdit.h"
#include "texted/Notepad.h"

#include <gtest/gtest.h>

#include <QtCore/Qt>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <string>
#include <tuple>
#include <vector>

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

// The editor opened from the frame's Project menu, its text pasted in whole and the caret put at its end
// with Ctrl+End.
HWND OpenEditorWithText(const std::string& text) {
  EXPECT_EQ(velto::test::ChooseFromFrameMenus(1301), velto::test::MenuChoice::kChosen) << "Project text";
  HWND control = kvNotepad::GetControl();
  if (!control) return nullptr;
  velto::test::ReplaceWholeText(control, text);
  EXPECT_EQ(velto::test::ControlText(control), text);
  return control;
}

// The list of the open completion pop-up, read back from its control: its rows and the selected one.
HWND CompletionList() {
  HWND popup = GetCompletionPopupWindow();
  return popup ? GetWindow(popup, GW_CHILD) : nullptr;
}
std::vector<std::string> CompletionRows() {
  std::vector<std::string> rows;
  HWND list = CompletionList();
  const int n = list ? static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0)) : 0;
  for (int i = 0; i < n; ++i) {
    char row[256] = {};
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row));
    rows.emplace_back(row);
  }
  return rows;
}
int CompletionRow() {
  HWND list = CompletionList();
  return list ? static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0)) : -1;
}

// A key as the keyboard gives it, with the text it types (Esc and Ctrl+C type control characters).
void KeyWithText(HWND control, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QWidget* w = platform::internal::WidgetOf(control);
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(w, &release);
  velto::test::PumpMessages();
}

// A body's name and a point typed: the pop-up lists the body's parts (its own two points, in their order); a typed prefix selects the first part that begins with it, the Up and Down keys move the
// selection within the list, Enter puts the name in place of the prefix.
TEST(FormulaWords, CompletionOffersThePartsAndInsertsTheChosenName) {
  velto::test::TextedProject project;
  HWND control = OpenEditorWithText("x = ");
  ASSERT_NE(control, nullptr);
  velto::test::TypeKeys(control, "crankBody.");
  ASSERT_NE(GetCompletionPopupWindow(), nullptr) << "the point after a body's name opens the list";
  EXPECT_TRUE(IsWindowVisible(GetCompletionPopupWindow()));
  // The body's own points: its mass centre and its geometric centre.
  const std::vector<std::string> parts{"bodyMC", "bodyGC"};
  ASSERT_EQ(CompletionRows(), parts);
  velto::test::TypeKeys(control, "b");
  EXPECT_EQ(CompletionRow(), 0);
  velto::test::TypeKeys(control, "odyG");
  EXPECT_EQ(CompletionRow(), 1) << "the first part that begins with the prefix";
  velto::test::PressKey(control, Qt::Key_Down);
  EXPECT_EQ(CompletionRow(), 1) << "the last row stays";
  velto::test::PressKey(control, Qt::Key_Up);
  EXPECT_EQ(CompletionRow(), 0);
  velto::test::PressKey(control, Qt::Key_Up);
  EXPECT_EQ(CompletionRow(), 0) << "the first row stays";
  velto::test::PressKey(control, Qt::Key_Down);
  EXPECT_EQ(CompletionRow(), 1);
  velto::test::PressKey(control, Qt::Key_Up);
  // Enter puts the name in place of the typed prefix.
  velto::test::PressKey(control, Qt::Key_Return);
  EXPECT_EQ(GetCompletionPopupWindow(), nullptr);
  EXPECT_EQ(velto::test::ControlText(control), "x = crankBody.bodyMC");

  // A character that makes the prefix no identifier closes the list, and so does Backspace on an empty one.
  velto::test::TypeKeys(control, "+crankBody.");
  ASSERT_NE(GetCompletionPopupWindow(), nullptr);
  velto::test::TypeKeys(control, "/");
  EXPECT_EQ(GetCompletionPopupWindow(), nullptr);
  EXPECT_EQ(velto::test::ControlText(control), "x = crankBody.bodyMC+crankBody./");
  velto::test::TypeKeys(control, "crankBody.");
  ASSERT_NE(GetCompletionPopupWindow(), nullptr);
  KeyWithText(control, Qt::Key_Backspace, Qt::NoModifier, QString(QChar(8)));
  EXPECT_EQ(GetCompletionPopupWindow(), nullptr);
  EXPECT_EQ(velto::test::ControlText(control), "x = crankBody.bodyMC+crankBody./crankBody");
}

// The pop-up stands one item above the caret line, or one item below it where it would leave the top
// of the screen, and moves left by its width where it would leave the right edge. Esc and Ctrl+C, as
// the keyboard gives them, close it and leave the text alone.
TEST(FormulaWords, ThePopUpSitsAboveOrBelowTheCaretLineAndEscOrCtrlCCloseIt) {
  velto::test::TextedProject project;
  HWND control = OpenEditorWithText("x = ");
  ASSERT_NE(control, nullptr);
  HWND window = GetAncestor(control, GA_ROOT);
  const int screen = GetSystemMetrics(SM_CXSCREEN);
  struct Case {
    int windowX, windowY;
    bool below, shifted;
  };
  for (const Case& c : {Case{20, 400, false, false}, Case{20, -40, true, false}, Case{screen - 120, 400, false, true}}) {
    SCOPED_TRACE(std::to_string(c.windowX) + ", " + std::to_string(c.windowY));
    // The window moved where the case needs it (as its caption dragged there); the caret after "x = ".
    MoveWindow(window, c.windowX, c.windowY, 600, 400, TRUE);
    velto::test::Settle();
    velto::test::ReplaceWholeText(control, "x = ");
    POINTL caret{0, 0};
    SendMessage(control, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&caret), 4);
    POINT at{caret.x, caret.y};
    ClientToScreen(control, &at);
    velto::test::TypeKeys(control, "crankBody.");
    HWND popup = GetCompletionPopupWindow();
    ASSERT_NE(popup, nullptr);
    // The caret stands after the point now: the list stands at the place it had when the point was typed.
    SendMessage(control, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&caret), 14);
    at = POINT{caret.x, caret.y};
    ClientToScreen(control, &at);
    RECT r{};
    GetWindowRect(popup, &r);
    const int item = static_cast<int>(SendMessage(CompletionList(), LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(item, 0);
    const int height = r.bottom - r.top;
    ASSERT_EQ(c.below, at.y - height < 0) << "the case puts the caret line where it means to";
    ASSERT_EQ(c.shifted, at.x + (r.right - r.left) > screen);
    if (c.below) EXPECT_EQ(r.top, at.y + item);
    else EXPECT_EQ(r.bottom, at.y - item);
    EXPECT_EQ(r.left, c.shifted ? at.x - (r.right - r.left) : at.x);
    EXPECT_LE(height, static_cast<int>(CompletionRows().size()) * item + 2 * GetSystemMetrics(SM_CYDLGFRAME));
    KeyWithText(control, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    EXPECT_EQ(GetCompletionPopupWindow(), nullptr);
  }

  // Esc and Ctrl+C (the control character 3 the keyboard types with it) close the list; the text stays.
  for (const auto& [key, modifiers, text] : {std::tuple{Qt::Key_Escape, Qt::NoModifier, QString(QChar(27))},
                                            std::tuple{Qt::Key_C, Qt::ControlModifier, QString(QChar(3))}}) {
    velto::test::ReplaceWholeText(control, "x = ");
    velto::test::TypeKeys(control, "crankBody.bo");
    ASSERT_NE(GetCompletionPopupWindow(), nullptr);
    KeyWithText(control, key, modifiers, text);
    EXPECT_EQ(GetCompletionPopupWindow(), nullptr) << key;
    EXPECT_EQ(velto::test::ControlText(control), "x = crankBody.bo") << key;
  }
}

TEST(FormulaWords, APointAfterANameWithoutPartsOpensNothing) {
  velto::test::TextedProject project;
  HWND control = OpenEditorWithText("");
  ASSERT_NE(control, nullptr);
  // A scalar has no parts: typing its name and a point leaves the list closed.
  velto::test::TypeKeys(control, "crank.");
  EXPECT_EQ(GetCompletionPopupWindow(), nullptr);
  EXPECT_EQ(velto::test::ControlText(control), "crank.");
}

}  // namespace

// "=" after a kind keyword and a name offers the kind's ways; the way clicked goes in as its keyword and
// "(". "=" after a flag's key word inside the parentheses offers the flag's values; the value clicked goes
// in as its word. Each palette comes up as the program shows it and its item is clicked there.
TEST(FormulaWords, EqualsOffersTheKindsWaysAndAFlagsValues) {
  if (platform::IsHeadless()) GTEST_SKIP() << "the palettes are menus, which need a display";
  velto::test::TextedProject project;
  HWND control = OpenEditorWithText("");
  ASSERT_NE(control, nullptr);
  mvkMagicBox* box = mvkMagicBox::Get();
  if (!box) GTEST_SKIP() << "no palette window in this program";
  const mvkObjectStruct* catalogue = GetObjectStruct();
  ASSERT_NE(catalogue, nullptr);
  GetMagicBoxServices().trackPalette = nullptr;
  int palettes = 0;

  // A kind's ways: the first one written with a keyword is clicked in the palette that comes up.
  std::string keyword;
  bool clicked = false;
  {
    const auto watch = velto::test::WhenMenuShown([&](QMenu* palette) {
      ++palettes;
      const std::vector<PaletteRecord>& ways = box->GetRecords();
      for (std::size_t i = 0; i < ways.size() && !clicked; ++i) {
        keyword = catalogue->GetSubtypeKeyword(ways[i].type, ways[i].subtype).c_str();
        if (!keyword.empty()) clicked = velto::test::ClickPaletteItem(palette, static_cast<UINT>(i));
      }
      if (!clicked) QTest::keyClick(palette, Qt::Key_Escape);
    });
    velto::test::TypeKeys(control, "scalar v=");
    velto::test::WaitFor([&] { return palettes > 0 && !QApplication::activePopupWidget(); });
  }
  EXPECT_EQ(palettes, 1);
  ASSERT_TRUE(clicked) << "a way with a keyword in the palette";
  EXPECT_EQ(velto::test::ControlText(control), "scalar v=" + keyword + "(");

  // A flag's values: a key word whose values are flags, typed after "(" and followed by "=".
  int flagKey = 0;
  for (int k = 1; k < catalogue->GetWordCount() && !flagKey; ++k) {
    if (catalogue->GetMethodValueType(k) != 136 || catalogue->GetWord(k).IsEmpty()) continue;
    for (int w = 0; w <= 205; ++w) {
      if (catalogue->IsKeyFlagAllowed(k, w)) {
        flagKey = k;
        break;
      }
    }
  }
  if (!flagKey) GTEST_SKIP() << "the catalogue has no flag-valued key word";
  int firstValue = -1;
  for (int w = 0; w <= 205 && firstValue < 0; ++w)
    if (catalogue->IsKeyFlagAllowed(flagKey, w)) firstValue = w;
  const std::string flagWord = catalogue->GetWord(flagKey).c_str();
  velto::test::ReplaceWholeText(control, "x( a, ");
  clicked = false;
  {
    const auto watch = velto::test::WhenMenuShown([&](QMenu* palette) {
      ++palettes;
      clicked = velto::test::ClickPaletteItem(palette, 1);  // the palette's first value
      if (!clicked) QTest::keyClick(palette, Qt::Key_Escape);
    });
    velto::test::TypeKeys(control, flagWord + "=");
    velto::test::WaitFor([&] { return palettes > 1 && !QApplication::activePopupWidget(); });
  }
  EXPECT_EQ(palettes, 2);
  EXPECT_TRUE(clicked) << "the first value in the palette";
  EXPECT_EQ(velto::test::ControlText(control), "x( a, " + flagWord + "=" + catalogue->GetWord(firstValue).c_str());

  // A plain "=" in an expression offers nothing.
  velto::test::ReplaceWholeText(control, "");
  {
    const auto watch = velto::test::WhenMenuShown([&](QMenu* palette) {
      ++palettes;
      QTest::keyClick(palette, Qt::Key_Escape);
    });
    velto::test::TypeKeys(control, "a = b");
    velto::test::Settle();
  }
  EXPECT_EQ(palettes, 2);
}
