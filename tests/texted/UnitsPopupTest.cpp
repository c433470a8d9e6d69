// The units pop-up of value fields: where a chosen unit goes, and which keys open the menu.
#include "platform/WinRichEdit.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/texted/TextedFixture.h"
#include "texted/FormulaEdit.h"
#include "texted/UnitsPopup.h"
#include "tests/support/ShownWidgetWatch.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class UnitsField : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    InitCommonControls();
    platform::RegisterRichEditClass();
    top_ = CreateWindowEx(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 200, nullptr, nullptr, nullptr, nullptr);
    edit_ = CreateWindowEx(0, RICHEDIT_CLASS, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 400, 200, top_, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(edit_, nullptr);
    UnitsPopup::SetMenuActive(true);
  }
  void TearDown() override {
    UnitsPopup::SetChooser(nullptr);
    UnitsPopup::SetMenuActive(true);
    DestroyWindow(top_);
  }
  // Text with "|" for the caret (or "<" and ">" around a selection).
  void Set(const std::string& marked) {
    std::string text;
    int from = -1, to = -1;
    for (char c : marked) {
      if (c == '|' || c == '<') from = static_cast<int>(text.size());
      if (c == '|' || c == '>') to = static_cast<int>(text.size());
      if (c != '|' && c != '<' && c != '>') text += c;
    }
    SendMessage(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessage(edit_, EM_SETSEL, static_cast<WPARAM>(from), to);
  }
  std::string Marked() const {
    std::string text = GetEditText(edit_).c_str();
    CHARRANGE r{0, 0};
    SendMessage(edit_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
    text.insert(static_cast<std::size_t>(r.cpMax), "|");
    return text;
  }
  HWND top_ = nullptr;
  HWND edit_ = nullptr;
};

TEST_F(UnitsField, AChosenUnitGoesIntoItsBrackets) {
  const std::pair<const char*, const char*> cases[] = {
      {"12 |", "12 [ m| ]"},            // no bracket open: a whole bracket, the caret before its end
      {"12 [|", "12 [ m| ]"},           // an open bracket without an end: the unit and the end
      {"[ kg /| ]", "[ kg / m| ]"},     // a blank follows: none added after the unit
      {"[ kg /|]", "[ kg / m| ]"},      // the end right after the caret: a blank on both sides
      {"[ kg / |]", "[ kg / m| ]"},     // the caret after a blank: no second blank before
      {"12 [ <cm> ]", "12 [ m| ]"},     // a selection: the unit alone replaces it
  };
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(before);
    Set(before);
    UnitsPopup(edit_, nullptr).InsertUnit("m");
    EXPECT_EQ(Marked(), after);
  }
}

TEST_F(UnitsField, KeysOpenTheMenuWhereABracketCanTakeAUnit) {
  UnitsPopup popup(edit_, nullptr);
  struct Case {
    const char* text;
    int key;
    bool shift;
    bool opens;
  };
  const Case cases[] = {
      {"12 [|", VK_OEM_4, false, true},     // "[" just typed, nothing closes it
      {"12 [| ]", VK_OEM_4, false, false},  // a "]" follows on the line
      {"[ kg |", VK_SPACE, false, true},    // a blank inside an open bracket
      {"[ kg ] |", VK_SPACE, false, false}, // a blank outside
      {"[ kg /|", VK_OEM_2, false, true},
      {"12|", VK_F3, false, true},          // F3 always
      {"12 [|", VK_OEM_4, true, false},     // Shift held
      {"12 x|", 'X', false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Set(c.text);
    EXPECT_EQ(popup.IsUnitsMenuKey(c.key, c.shift), c.opens);
  }
  // A cancelled menu switches the opening while typing off, until F3.
  UnitsPopup::SetChooser([] { return kvstring(); });
  Set("12 [|");
  EXPECT_FALSE(popup.ShowUnitsMenu(0, 0));
  EXPECT_FALSE(popup.IsUnitsMenuKey(VK_OEM_4, false));
  EXPECT_TRUE(popup.IsUnitsMenuKey(VK_F3, false));
  EXPECT_TRUE(popup.IsUnitsMenuKey(VK_OEM_4, false));
  UnitsPopup::SetChooser([] { return kvstring("kg"); });
  EXPECT_TRUE(popup.ShowUnitsMenu(0, 0));
  EXPECT_EQ(Marked(), "12 [ kg| ]");
}

// The label beside a field shows the field's dimension in the units in force; a plain number typed gets
// them appended. A pop-up without a label keeps no dimension and appends nothing.
TEST_F(UnitsField, TheLabelShowsTheFieldsUnitsAndANumberTakesThem) {
  HWND label = CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, top_, nullptr, nullptr, nullptr);
  ShowWindow(top_, SW_SHOW);
  UnitsPopup popup(edit_, label);
  popup.SetUnits(saUnits(kvstring("kN")));
  char shown[64] = {};
  GetWindowText(label, shown, sizeof shown);
  EXPECT_EQ(std::string(shown), "[ N ]") << "a force in the units in force";
  popup.SetUnits(saUnits());
  GetWindowText(label, shown, sizeof shown);
  EXPECT_EQ(std::string(shown), "[  ]");
  popup.SetUnits(saUnits(kvstring("m")));
  Set("old|");
  kvstring typed("0.25");
  EXPECT_TRUE(popup.AppendUnits(typed));
  EXPECT_EQ(std::string(GetEditText(edit_).c_str()), "0.25 [ m ]");
  kvstring formula("length*2");
  EXPECT_FALSE(popup.AppendUnits(formula)) << "only a plain number takes the units";
  UnitsPopup bare(edit_, nullptr);
  bare.SetUnits(saUnits(kvstring("m")));
  EXPECT_TRUE(bare.GetUnits().IsDimensionless());
  kvstring number("3");
  EXPECT_FALSE(bare.AppendUnits(number));
}

// On a display: "[" typed in a formula field opens the units menu, one submenu per quantity; a unit
// chosen from the length submenu goes into the bracket.
TEST_F(UnitsField, TypingABracketOffersTheUnitsAndTheChosenOneGoesIn) {
  if (platform::IsHeadless()) GTEST_SKIP() << "the menu needs a display";
  SubclassValueEdit(edit_);
  ShowWindow(top_, SW_SHOW);
  SetFocus(edit_);
  Set("12 |");
  std::vector<std::string> titles;
  std::vector<std::string> lengthUnits;
  const auto watch = velto::test::WhenMenuShown([&](QMenu* menu) {
    for (QAction* a : menu->actions())
      if (a->menu()) titles.push_back(a->text().toStdString());
    // The submenus opened in turn as a person opens them (velto::test::OpenSubmenu: the hand on the entry,
    // a click, and Right or a second click when a late crossing of the pointer took the entry away); the
    // one that offers "cm" is the length one, and "cm" is clicked there.
    for (QAction* a : menu->actions()) {
      QMenu* sub = a->menu();
      if (!sub) continue;
      if (!velto::test::OpenSubmenu(menu, a)) {
        ADD_FAILURE() << "the submenu \"" << a->text().toStdString() << "\" did not come up";
        continue;
      }
      std::vector<std::string> names;
      QAction* centimetre = nullptr;
      for (QAction* u : sub->actions()) {
        names.push_back(u->text().toStdString());
        if (u->text() == "cm") centimetre = u;
      }
      if (!centimetre) {
        QTest::keyClick(sub, Qt::Key_Escape);
        continue;
      }
      lengthUnits = names;
      velto::test::ClickMenuItem(sub, centimetre);
      return;
    }
    menu->hide();
  });
  velto::test::TypeKeys(edit_, "[");
  EXPECT_EQ(titles.size(), 16u) << "one submenu per quantity";
  EXPECT_NE(std::find(lengthUnits.begin(), lengthUnits.end(), "m"), lengthUnits.end());
  EXPECT_EQ(std::find(lengthUnits.begin(), lengthUnits.end(), "kg"), lengthUnits.end());
  EXPECT_EQ(Marked(), "12 [ cm| ]");
}

}  // namespace
