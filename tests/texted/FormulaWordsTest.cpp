// Words of formula fields, identifiers, and the completion pop-up's keys on a project's parts.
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
#include "tests/shell/ShellTestSupport.h"
#include "tests/texted/TextedFixture.h"
#include "texted/FormulaEdit.h"
#include "texted/Notepad.h"

#include <gtest/gtest.h>

#include <QtCore/Qt>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include <string>
#include <tuple>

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

// The pop-up stands one item above the caret line, or one item below it where it would leave the top
// of the screen, and moves left by its width where it would leave the right edge. Esc and Ctrl+C, as
// the keyboard gives them, close it and leave the text alone.
TEST(FormulaWords, ThePopUpSitsAboveOrBelowTheCaretLineAndEscOrCtrlCCloseIt) {
  velto::test::TextedProject project;
  kvNotepad::OpenProjectText();
  HWND control = kvNotepad::GetControl();
  ASSERT_NE(control, nullptr);
  HWND window = GetAncestor(control, GA_ROOT);
  assembly* root = project.Manager()->GetProject()->GetRoot();
  SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x = "));
  const int screen = GetSystemMetrics(SM_CXSCREEN);
  struct Case {
    int windowX, windowY;
    bool below, shifted;
  };
  for (const Case& c : {Case{20, 400, false, false}, Case{20, -40, true, false}, Case{screen - 120, 400, false, true}}) {
    SCOPED_TRACE(std::to_string(c.windowX) + ", " + std::to_string(c.windowY));
    MoveWindow(window, c.windowX, c.windowY, 600, 400, TRUE);
    velto::test::PumpMessages();
    SendMessage(control, EM_SETSEL, 4, 4);
    POINTL caret{0, 0};
    SendMessage(control, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&caret), 4);
    POINT at{caret.x, caret.y};
    ClientToScreen(control, &at);
    HWND popup = ShowCompletionPopup(root, control);
    ASSERT_NE(popup, nullptr);
    RECT r{};
    GetWindowRect(popup, &r);
    HWND list = GetWindow(popup, GW_CHILD);
    ASSERT_NE(list, nullptr);
    const int item = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(item, 0);
    const int height = r.bottom - r.top;
    ASSERT_EQ(c.below, at.y - height < 0) << "the case puts the caret line where it means to";
    ASSERT_EQ(c.shifted, at.x + (r.right - r.left) > screen);
    if (c.below) EXPECT_EQ(r.top, at.y + item);
    else EXPECT_EQ(r.bottom, at.y - item);
    EXPECT_EQ(r.left, c.shifted ? at.x - (r.right - r.left) : at.x);
    EXPECT_LE(height, static_cast<int>(GetCompletionItems().size()) * item + 2 * GetSystemMetrics(SM_CYDLGFRAME));
    CloseCompletionPopup();
  }

  // Esc and Ctrl+C (the control character 3 the keyboard types with it) close the list; the text stays.
  for (const auto& [key, modifiers, text] : {std::tuple{Qt::Key_Escape, Qt::NoModifier, QString(QChar(27))},
                                            std::tuple{Qt::Key_C, Qt::ControlModifier, QString(QChar(3))}}) {
    SendMessage(control, EM_SETSEL, 4, 4);
    ASSERT_NE(ShowCompletionPopup(root, control), nullptr);
    velto::test::TypeKeys(control, "ro");
    ASSERT_NE(GetCompletionPopupWindow(), nullptr);
    QWidget* w = platform::internal::WidgetOf(control);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(w, &release);
    velto::test::PumpMessages();
    EXPECT_EQ(GetCompletionPopupWindow(), nullptr) << key;
    EXPECT_EQ(velto::test::ControlText(control), "x = ro") << key;
    SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x = "));
  }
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

// "=" after a kind keyword and a name offers the kind's ways; the way chosen goes in as its keyword and
// "(". "=" after a flag's key word inside the parentheses offers the flag's values; the value chosen goes
// in as its word. Each palette is answered through the palettes' menu service.
TEST(FormulaWords, EqualsOffersTheKindsWaysAndAFlagsValues) {
  velto::test::TextedProject project;
  kvNotepad::OpenProjectText();
  HWND control = kvNotepad::GetControl();
  ASSERT_NE(control, nullptr);
  mvkMagicBox* box = mvkMagicBox::Get();
  if (!box) GTEST_SKIP() << "no palette window in this program";
  const mvkObjectStruct* catalogue = GetObjectStruct();
  ASSERT_NE(catalogue, nullptr);
  auto& services = GetMagicBoxServices();
  const auto savedTrack = services.trackPalette;
  int palettes = 0;
  int answer = 0;
  services.trackPalette = [&](HMENU, int, int, HWND) {
    ++palettes;
    return answer;
  };

  // A kind's ways: the first one written with a keyword is chosen.
  std::string keyword;
  services.trackPalette = [&](HMENU, int, int, HWND) {
    ++palettes;
    const std::vector<PaletteRecord>& ways = box->GetRecords();
    for (std::size_t i = 0; i < ways.size(); ++i) {
      keyword = catalogue->GetSubtypeKeyword(ways[i].type, ways[i].subtype).c_str();
      if (!keyword.empty()) return static_cast<int>(i);
    }
    return -1;
  };
  SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  velto::test::TypeKeys(control, "scalar v=");
  EXPECT_EQ(palettes, 1);
  ASSERT_FALSE(keyword.empty());
  EXPECT_EQ(velto::test::ControlText(control), "scalar v=" + keyword + "(");
  services.trackPalette = [&](HMENU, int, int, HWND) {
    ++palettes;
    return answer;
  };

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
  SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x( a, "));
  SendMessage(control, EM_SETSEL, 6, 6);
  answer = 1;  // the palette's first value
  velto::test::TypeKeys(control, flagWord + "=");
  EXPECT_EQ(palettes, 2);
  EXPECT_EQ(velto::test::ControlText(control), "x( a, " + flagWord + "=" + catalogue->GetWord(firstValue).c_str());

  // A plain "=" in an expression offers nothing.
  SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  velto::test::TypeKeys(control, "a = b");
  EXPECT_EQ(palettes, 2);
  services.trackPalette = savedTrack;
}
