// Owner-drawn items of the frame's popups: which popups are converted, how the items measure and draw
// themselves through the frame, and their end with the shell.
#include "platform/WinGdi.h"
#include "platform/WinControls.h"
#include "shell/DesktopKitLeast.h"
#include "desk/WindowShell.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using velto::test::RunningProgram;

class MenuItems : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    program_ = std::make_unique<RunningProgram>();
  }
  void TearDown() override { program_.reset(); }

  static HMENU Popup(std::initializer_list<UINT> ids) {
    HMENU popup = CreatePopupMenu();
    for (UINT id : ids) {
      if (id == 0) AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
      else AppendMenu(popup, MF_STRING, id, ("&Item " + std::to_string(id) + "\tCtrl+" + std::to_string(id % 10)).c_str());
    }
    return popup;
  }
  static void Open(HMENU popup) {
    SendMessage(kvShell->GetFrame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  }
  static MEASUREITEMSTRUCT Measure(ULONG_PTR data) {
    MEASUREITEMSTRUCT mi{ODT_MENU, 0, 0, 0, 0, data};
    SendMessage(kvShell->GetFrame(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi));
    return mi;
  }

  std::unique_ptr<RunningProgram> program_;
};

TEST_F(MenuItems, PopupsBecomeOwnerDrawnExceptTheCommandLists) {
  HMENU popup = Popup({1101, 0, 1150});
  HMENU sub = CreatePopupMenu();
  AppendMenu(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "sub");
  EnableMenuItem(popup, 1150, MF_BYCOMMAND | MF_GRAYED);
  Open(popup);
  EXPECT_TRUE(GetMenuState(popup, 1101, MF_BYCOMMAND) & MF_OWNERDRAW);
  // States stay; separators and submenus stay as they are.
  EXPECT_TRUE(GetMenuState(popup, 1150, MF_BYCOMMAND) & MF_OWNERDRAW);
  EXPECT_TRUE(GetMenuState(popup, 1150, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(GetSubMenu(popup, 3), sub);
  const int count = MenuItemCount();
  EXPECT_GE(count, 2);
  // Opening again makes no new items.
  Open(popup);
  EXPECT_EQ(MenuItemCount(), count);

  for (UINT kept : {3010u, 2123u, 2301u}) {
    HMENU plain = Popup({1101, kept});
    Open(plain);
    EXPECT_FALSE(GetMenuState(plain, 1101, MF_BYCOMMAND) & MF_OWNERDRAW) << kept;
    DestroyMenu(plain);
  }
  DestroyMenu(popup);
}

// A white memory context for an item's picture.
struct ItemCanvas {
  ItemCanvas(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bitmap);
    rect = RECT{0, 0, w, h};
  }
  ~ItemCanvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  int CountNot(COLORREF c, int l, int r) const {
    int n = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = l; x < r; ++x) n += GetPixel(dc, x, y) != c;
    return n;
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  RECT rect;
};

TEST_F(MenuItems, TheFrameMeasuresItsItemsByTheirTexts) {
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 1201, "&A");
  AppendMenu(popup, MF_STRING, 1202, "A much longer text");
  AppendMenu(popup, MF_STRING, 1203, "A much longer text\tCtrl+Shift+F12");
  Open(popup);
  char text[8] = {};
  EXPECT_EQ(GetMenuString(popup, 1201, text, sizeof text, MF_BYCOMMAND), 0) << "owner-drawn items have no text";
  const MEASUREITEMSTRUCT a = Measure(platform::GetMenuItemData(popup, 1201, MF_BYCOMMAND));
  const MEASUREITEMSTRUCT longer = Measure(platform::GetMenuItemData(popup, 1202, MF_BYCOMMAND));
  const MEASUREITEMSTRUCT shortcut = Measure(platform::GetMenuItemData(popup, 1203, MF_BYCOMMAND));
  EXPECT_GT(a.itemWidth, 0u);
  EXPECT_GE(a.itemHeight, 20u);
  EXPECT_GT(longer.itemWidth, a.itemWidth + 50);
  EXPECT_GT(shortcut.itemWidth, longer.itemWidth + 40);
  EXPECT_EQ(shortcut.itemHeight, a.itemHeight);
  // Data that is no item of the program's list is left alone.
  kvMenuItem stranger(1, "stranger");
  const MEASUREITEMSTRUCT foreign = Measure(reinterpret_cast<ULONG_PTR>(&stranger));
  EXPECT_EQ(foreign.itemWidth, 0u);
  EXPECT_EQ(foreign.itemHeight, 0u);
  DestroyMenu(popup);
}

TEST_F(MenuItems, ItemsDrawTheirStateAndText) {
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 1301, "Text\tF5");
  Open(popup);
  const ULONG_PTR data = platform::GetMenuItemData(popup, 1301, MF_BYCOMMAND);
  ASSERT_NE(FindMenuItem(data), nullptr);
  const COLORREF menu = GetSysColor(COLOR_MENU), highlight = GetSysColor(COLOR_HIGHLIGHT);
  ASSERT_NE(menu, highlight);
  auto draw = [&](UINT state, ItemCanvas& c) {
    DRAWITEMSTRUCT di{ODT_MENU, 0, 1301, ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(popup), c.dc, c.rect, data};
    SendMessage(kvShell->GetFrame(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
  };
  ItemCanvas plain(200, 24), selected(200, 24), checked(200, 24);
  draw(0, plain);
  draw(ODS_SELECTED, selected);
  draw(ODS_CHECKED, checked);
  EXPECT_EQ(GetPixel(plain.dc, 199, 0), menu);
  EXPECT_EQ(GetPixel(selected.dc, 199, 0), highlight);
  // The text right of the mark column, the shortcut at the right end, no mark unless checked.
  EXPECT_GT(plain.CountNot(menu, 22, 100), 0);
  EXPECT_GT(plain.CountNot(menu, 150, 200), 0);
  EXPECT_EQ(plain.CountNot(menu, 0, 20), 0);
  EXPECT_GT(checked.CountNot(menu, 0, 20), 0);
  DestroyMenu(popup);
}

TEST(MenuItemsEnd, TheItemsGoWithTheShell) {
  velto::test::EnsureApplication();
  {
    RunningProgram program;
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 1401, "x");
    SendMessage(kvShell->GetFrame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_GT(MenuItemCount(), 0);
    DestroyMenu(popup);
  }
  EXPECT_EQ(MenuItemCount(), 0);
}

}  // namespace
