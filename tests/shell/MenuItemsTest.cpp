// Owner-drawn items of the frame's popups: which popups are converted, how the items measure and draw
// themselves through the frame, and their end with the shell.
#include "platform/WinGdi.h"
#include "platform/WinControls.h"
#include "kit/Menus.h"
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

TEST_F(MenuItems, TheCommandListsKeepPlainItems) {
  for (UINT kept : {2123u, 2301u}) {
    HMENU plain = Popup({1101, 1104, kept});
    Open(plain);
    EXPECT_FALSE(GetMenuState(plain, 1101, MF_BYCOMMAND) & MF_OWNERDRAW) << kept;
    DestroyMenu(plain);
  }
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

TEST_F(MenuItems, TheFrameMeasuresAndDrawsItsItems) {
  HMENU popup = CreatePopupMenu();
  auto* a = new kvMenuItemBitmap(popup, 1201, "&A", nullptr, -1, -1, true);
  auto* longer = new kvMenuItemBitmap(popup, 1202, "A much longer text", nullptr, -1, -1, true);
  auto* shortcut = new kvMenuItemBitmap(popup, 1203, "A much longer text\tCtrl+Shift+F12", nullptr, -1, -1, true);
  const MEASUREITEMSTRUCT ma = Measure(reinterpret_cast<ULONG_PTR>(a));
  const MEASUREITEMSTRUCT ml = Measure(reinterpret_cast<ULONG_PTR>(longer));
  const MEASUREITEMSTRUCT ms = Measure(reinterpret_cast<ULONG_PTR>(shortcut));
  EXPECT_GT(ma.itemWidth, 0u);
  EXPECT_GE(ma.itemHeight, static_cast<UINT>(GetSystemMetrics(SM_CYMENU)));
  EXPECT_GT(ml.itemWidth, ma.itemWidth + 50);
  EXPECT_GT(ms.itemWidth, ml.itemWidth + 40);
  EXPECT_EQ(ms.itemHeight, ma.itemHeight);
  // Data that is no item of the program's list is left alone.
  int stranger = 0;
  const MEASUREITEMSTRUCT foreign = Measure(reinterpret_cast<ULONG_PTR>(&stranger));
  EXPECT_EQ(foreign.itemWidth, 0u);
  EXPECT_EQ(foreign.itemHeight, 0u);

  const COLORREF menu = GetSysColor(COLOR_MENU), highlight = GetSysColor(COLOR_HIGHLIGHT);
  ASSERT_NE(menu, highlight);
  auto draw = [&](UINT state, ItemCanvas& c) {
    DRAWITEMSTRUCT di{ODT_MENU, 0, 1203, ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(popup), c.dc, c.rect,
                      reinterpret_cast<ULONG_PTR>(shortcut)};
    SendMessage(kvShell->GetFrame(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
  };
  ItemCanvas plain(300, 28), selected(300, 28), checked(300, 28);
  draw(0, plain);
  draw(ODS_SELECTED, selected);
  draw(ODS_CHECKED, checked);
  EXPECT_EQ(GetPixel(plain.dc, 299, 0), menu);
  EXPECT_EQ(GetPixel(selected.dc, 299, 0), highlight);
  // The text right of the picture column, the shortcut at the right end, no mark unless checked.
  EXPECT_GT(plain.CountNot(menu, 30, 100), 0);
  EXPECT_GT(plain.CountNot(menu, 220, 300), 0);
  EXPECT_EQ(plain.CountNot(menu, 0, 24), 0);
  EXPECT_GT(checked.CountNot(menu, 0, 24), 0);
  DestroyMenu(popup);
}

TEST(MenuItemsEnd, TheItemsGoWithTheShell) {
  velto::test::EnsureApplication();
  {
    RunningProgram program;
    HMENU popup = CreatePopupMenu();
    new kvMenuItemBitmap(popup, 1401, "x", nullptr, -1, -1, true);
    EXPECT_GT(kvMenuItem::Count(), 0);
    DestroyMenu(popup);
  }
  EXPECT_EQ(kvMenuItem::Count(), 0);
}

}  // namespace
