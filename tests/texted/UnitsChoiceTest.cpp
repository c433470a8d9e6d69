// The units filter of object lists: its combo of unit texts, the SELECT_UNITS dialog that reads a typed
// unit text, and the unit texts remembered for the next filters.
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "platform/WinControls.h"
#include "platform/WinRichEdit.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/texted/TextedFixture.h"
#include "texted/FormulaEdit.h"
#include "texted/UnitsChoice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kCheck = 300;
constexpr int kCombo = 301;
constexpr UINT kComboCount = 0x0146, kComboCurrent = 0x0147, kComboText = 0x0148, kComboSelect = 0x014E;

// A dialog window with a check box and a combo box, as the owners of a units filter have.
class FilterHost {
 public:
  FilterHost() {
    window = CreateWindowEx(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 120, nullptr, nullptr, nullptr, nullptr);
    CreateWindowEx(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 4, 4, 20, 20, window,
                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCheck)), nullptr, nullptr);
    CreateWindowEx(0, "ComboBox", "", WS_CHILD | WS_VISIBLE, 30, 4, 200, 24, window,
                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCombo)), nullptr, nullptr);
  }
  ~FilterHost() { DestroyWindow(window); }
  HWND Combo() const { return GetDlgItem(window, kCombo); }
  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    const int n = static_cast<int>(SendMessage(Combo(), kComboCount, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[256] = {};
      SendMessage(Combo(), kComboText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      items.emplace_back(text);
    }
    return items;
  }
  int Current() const { return static_cast<int>(SendMessage(Combo(), kComboCurrent, 0, 0)); }
  void Select(int i) const { SendMessage(Combo(), kComboSelect, static_cast<WPARAM>(i), 0); }
  bool Checked() const { return IsDlgButtonChecked(window, kCheck) == BST_CHECKED; }
  HWND window;
};

// Answers every SELECT_UNITS with the text typed into its field and OK (or Cancel for a null text);
// notes whether OK closed it and where the caret was left.
struct UnitsDialogAnswer {
  const char* text = nullptr;
  bool shown = false;
  bool closedByOk = false;
  int caret = -1;
};

void AnswerUnitsDialog(UnitsDialogAnswer* answer) {
  platform::SetModalDialogHook([answer](HWND dialog, const char* name) {
    if (std::string(name) != "SELECT_UNITS") return;
    answer->shown = true;
    HWND field = GetDlgItem(dialog, 100);
    char cls[32] = {};
    GetClassName(field, cls, sizeof cls);
    EXPECT_STREQ(cls, RICHEDIT_CLASS) << "the field is a formula field";
    if (!answer->text) {
      velto::test::PressControl(dialog, IDCANCEL);
      return;
    }
    SendMessage(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(answer->text));
    velto::test::PressControl(dialog, IDOK);
    answer->closedByOk = !IsWindowVisible(dialog);
    if (!answer->closedByOk) {
      CHARRANGE r{0, 0};
      SendMessage(field, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
      answer->caret = r.cpMin;
      velto::test::PressControl(dialog, IDCANCEL);
    }
  });
}

TEST(UnitsChoice, TheComboOffersTheTypedUnitsAndRemembersThemForTheNextFilter) {
  velto::test::TextedProject project;
  ClearRecentUnitTexts();
  UnitsDialogAnswer answer;
  AnswerUnitsDialog(&answer);

  FilterHost host;
  UnitsFilterChoice filter(host.window, kCheck, kCombo, nullptr);
  // Item 0 opens the dialog, item 1 is the dimensionless one and is selected; the combo waits disabled.
  const std::vector<std::string> fresh = host.Items();
  ASSERT_EQ(fresh.size(), 2u);
  kvstring other;
  LoadResString(other, 358);
  EXPECT_EQ(fresh[0], other.c_str());
  EXPECT_EQ(fresh[1], " [ ]");
  EXPECT_EQ(host.Current(), 1);
  EXPECT_FALSE(IsWindowEnabled(host.Combo()));
  EXPECT_FALSE(host.Checked());
  EXPECT_FALSE(filter.IsUnitsFilterOn());

  // Switched on: the check and the combo follow; the dimensionless entry is read.
  filter.SetEnabled(true);
  EXPECT_TRUE(host.Checked());
  EXPECT_TRUE(IsWindowEnabled(host.Combo()));
  EXPECT_TRUE(filter.IsUnitsFilterOn());
  EXPECT_TRUE(filter.GetFilterUnits().IsDimensionless());
  EXPECT_FALSE(answer.shown);

  // Item 0: the typed "[ m/s ]" becomes the filter's dimension and a new entry of the combo.
  answer.text = "[ m/s ]";
  host.Select(0);
  filter.ReadSelection();
  EXPECT_TRUE(answer.shown && answer.closedByOk);
  const saUnits speed = filter.GetFilterUnits();
  EXPECT_EQ(speed.length, 1);
  EXPECT_EQ(speed.time, -1);
  EXPECT_EQ(speed.mass, 0);
  const std::vector<std::string> withSpeed = host.Items();
  ASSERT_EQ(withSpeed.size(), 3u);
  EXPECT_EQ(host.Current(), 2);
  EXPECT_NE(withSpeed[2].find("m/ s"), std::string::npos) << withSpeed[2];

  // Item 0 again, cancelled: the previous entry is selected again and the dimension stays.
  answer = {};
  host.Select(0);
  filter.ReadSelection();
  EXPECT_TRUE(answer.shown);
  EXPECT_EQ(host.Current(), 2);
  EXPECT_TRUE(filter.GetFilterUnits().IsSameDimension(speed));

  // A text that does not read keeps the dialog open with the caret in the faulty text, and its
  // messages go to the output (the desk is left empty).
  answer = {};
  answer.text = "[ m/zzq ]";
  InfoDesk* desk = GetInfoDesk();
  const int pending = desk ? desk->GetCount() : 0;
  EXPECT_FALSE(filter.Choose());
  EXPECT_TRUE(answer.shown);
  EXPECT_FALSE(answer.closedByOk);
  EXPECT_GT(answer.caret, 0);
  if (desk) {
    EXPECT_LE(desk->GetCount(), pending);
  }
  EXPECT_TRUE(filter.GetFilterUnits().IsSameDimension(speed));

  // The next filter lists the remembered text, selected.
  FilterHost next;
  UnitsFilterChoice second(next.window, kCheck, kCombo, nullptr);
  EXPECT_EQ(next.Items(), withSpeed);
  EXPECT_EQ(next.Current(), 2);
  // A text chosen meanwhile elsewhere joins the combo when it drops down.
  UnitsFilterChoice noControls(nullptr, -1, -1, nullptr);
  noControls.SetUnits(saUnits(1.0, 1, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(noControls.GetFilterUnits().mass, 1);
  EXPECT_EQ(next.Items().size(), 3u);
  filter.SetUnits(saUnits(1.0, 1, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(host.Items().size(), 4u);
  second.AddRecentTexts();
  EXPECT_EQ(next.Items(), host.Items());
  second.AddRecentTexts();
  EXPECT_EQ(next.Items().size(), 4u);

  // Switched off: the combo waits again.
  filter.SetEnabled(false);
  EXPECT_FALSE(host.Checked());
  EXPECT_FALSE(IsWindowEnabled(host.Combo()));
  EXPECT_FALSE(filter.IsUnitsFilterOn());
  platform::SetModalDialogHook(nullptr);
  ClearRecentUnitTexts();
}

}  // namespace
