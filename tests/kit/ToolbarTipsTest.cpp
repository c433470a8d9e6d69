// One-button tool bars in place of placeholders, and the shared tool tip windows of dialogs.
#include "kit/Tips.h"
#include "kit/Toolbar.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "platform/WinToolbar.h"
#include "platform/WinTooltips.h"
#include "shell/DesktopKitLeast.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class KitControls : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = std::make_unique<velto::test::RunningProgram>();
    owner_ = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, kvShell->GetFrame(), nullptr, nullptr,
                            nullptr);
    ASSERT_NE(owner_, nullptr);
  }
  void TearDown() override {
    if (IsWindow(owner_)) DestroyWindow(owner_);
    program_.reset();
  }
  HWND Placeholder(int id, int x, int y, int w, int h, DWORD style = WS_TABSTOP) {
    return CreateWindowEx(0, "Button", "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, owner_,
                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
  static SIZE SizeOf(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  std::unique_ptr<velto::test::RunningProgram> program_;
  HWND owner_ = nullptr;
};

TEST_F(KitControls, ToolBarsTakeThePlaceOfTheirPlaceholders) {
  Toolbar bars(owner_);
  struct Case {
    int w, h;
    LONG barW, barH;
  };
  // A 24 x 24 button: at least 32 x 32, else the placeholder's size.
  const Case cases[] = {{20, 20, 32, 32}, {40, 30, 40, 32}, {40, 40, 40, 40}, {31, 33, 32, 33}};
  int id = 1;
  for (const Case& c : cases) {
    HWND placeholder = Placeholder(id, 10 * id, 5, c.w, c.h);
    bars.Create(placeholder, TBSTATE_ENABLED, TBSTYLE_BUTTON, 100 + id, kvShell->GetResources(), 1204, 24, 24, 0);
    EXPECT_FALSE(IsWindow(placeholder));
    HWND bar = bars.GetBars().back();
    EXPECT_EQ(GetDlgCtrlID(bar), id) << "child ids count the tool bars";
    EXPECT_EQ(SizeOf(bar).cx, c.barW) << c.w << "x" << c.h;
    EXPECT_EQ(SizeOf(bar).cy, c.barH) << c.w << "x" << c.h;
    EXPECT_EQ(bars.FindBar(id), bar) << "the command is the placeholder's id";
    EXPECT_TRUE(GetWindowLongPtr(bar, GWL_STYLE) & WS_TABSTOP);
    ++id;
  }
  // A 20 x 20 button: a 10 x 10 placeholder gives a tool bar of 28 x 28, a 40 x 40 one keeps its size.
  {
    Toolbar small(owner_);
    const Case smallCases[] = {{10, 10, 28, 28}, {40, 40, 40, 40}};
    int smallId = 60;
    for (const Case& c : smallCases) {
      small.Create(Placeholder(smallId, 300, 5, c.w, c.h), TBSTATE_ENABLED, TBSTYLE_BUTTON, 100, kvShell->GetResources(), 1204,
                   20, 20, 0);
      EXPECT_EQ(SizeOf(small.FindBar(smallId)).cx, c.barW) << c.w << "x" << c.h;
      EXPECT_EQ(SizeOf(small.FindBar(smallId)).cy, c.barH) << c.w << "x" << c.h;
      ++smallId;
    }
    small.DestroyAll();
  }
  // The second only changes; an id no bar holds answers the count of bars.
  EXPECT_TRUE(bars.IsButtonEnabled(1));
  bars.DisableButton(2);
  EXPECT_TRUE(bars.IsButtonEnabled(1));
  EXPECT_FALSE(bars.IsButtonEnabled(2));
  EXPECT_EQ(bars.EnableButton(77), 4);
  EXPECT_EQ(bars.DisableButton(77), 4);
  EXPECT_FALSE(bars.IsButtonChecked(77));
  EXPECT_FALSE(bars.IsButtonEnabled(77));
  const RECT none = bars.GetButtonRect(77);
  EXPECT_EQ(none.left | none.top | none.right | none.bottom, 0);
  bars.CheckButton(3, TRUE);
  EXPECT_TRUE(bars.IsButtonChecked(3));

  // A new image keeps the command, the state and the tool tip.
  bars.SetButtonImage(2, 5);
  TBBUTTON b{};
  HWND second = bars.FindBar(2);
  ASSERT_EQ(SendMessage(second, TB_BUTTONCOUNT, 0, 0), 1);
  SendMessage(second, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(b.iBitmap, 5);
  EXPECT_EQ(b.idCommand, 2);
  EXPECT_FALSE(b.fsState & TBSTATE_ENABLED);
  EXPECT_EQ(static_cast<int>(b.dwData), 102);

  // The tool tip text: the string of the data word from the language library.
  NMTTDISPINFO info{};
  info.hdr.idFrom = 3;
  ASSERT_TRUE(bars.GetTooltipText(&info));
  EXPECT_EQ(info.lpszText, MAKEINTRESOURCE(103));
  EXPECT_EQ(info.hinst, kvShell->GetResources());
  info.hdr.idFrom = 77;
  EXPECT_FALSE(bars.GetTooltipText(&info));

  // Without a tool tip id the bar has no tool tips; CreateAt places button size + 8.
  bars.CreateAt(200, 100, 9, TBSTATE_ENABLED, TBSTYLE_CHECK, -1, kvShell->GetResources(), 1204, 24, 24, 0);
  HWND plain = bars.FindBar(9);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(GetWindowLongPtr(plain, GWL_STYLE) & TBSTYLE_TOOLTIPS);
  EXPECT_TRUE(GetWindowLongPtr(bars.FindBar(1), GWL_STYLE) & TBSTYLE_TOOLTIPS);
  EXPECT_EQ(SizeOf(plain).cx, 32);
  RECT where{};
  GetWindowRect(plain, &where);
  POINT corner{where.left, where.top};
  ScreenToClient(owner_, &corner);
  EXPECT_EQ(corner.x, 200);
  EXPECT_EQ(corner.y, 100);

  bars.DestroyAll();
  EXPECT_TRUE(bars.GetBars().empty());
  EXPECT_FALSE(IsWindow(plain));
}

// Counts the relayed mouse messages a tool tip window receives.
int g_relayed = 0;
UINT g_lastRelayed = 0;
WNDPROC g_tipProc = nullptr;
LRESULT CountingTipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == TTM_RELAYEVENT) {
    ++g_relayed;
    g_lastRelayed = reinterpret_cast<const MSG*>(lParam)->message;
  }
  return CallWindowProc(g_tipProc, hwnd, message, wParam, lParam);
}

// Every child, the tool bars' buttons' windows among them, reports presses to the dialog afterwards.
TEST_F(KitControls, ClearingNoParentNotifyReachesEveryChild) {
  HWND quiet = CreateWindowEx(WS_EX_NOPARENTNOTIFY, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, owner_,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(41)), nullptr, nullptr);
  HWND inner = CreateWindowEx(WS_EX_NOPARENTNOTIFY, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, quiet,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(42)), nullptr, nullptr);
  HWND plain = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, owner_,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(43)), nullptr, nullptr);
  ASSERT_TRUE(quiet && inner && plain);
  EXPECT_TRUE(ClearNoParentNotify(owner_));
  for (HWND w : {quiet, inner, plain}) EXPECT_EQ(GetWindowLongPtr(w, GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY, 0) << GetDlgCtrlID(w);
  for (HWND w : {inner, quiet, plain}) DestroyWindow(w);
}

TEST_F(KitControls, ControlsOfOneParentShareATipWindow) {
  // Without the project bar's fields (research only) no control is registered.
  mvkTips::Remove(GetProjectBarWindow());
  ASSERT_EQ(mvkTips::GetCount(), 0);
  ASSERT_FALSE(mvkTips::IsHookInstalled());
  HWND a = Placeholder(11, 0, 0, 30, 20), b = Placeholder(12, 40, 0, 30, 20);
  mvkTips::Add(a, owner_);
  mvkTips::Add(b, owner_);
  EXPECT_TRUE(mvkTips::IsHookInstalled());
  HWND tip = mvkTips::FindByParent(owner_);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(mvkTips::FindByControl(a), tip);
  EXPECT_EQ(mvkTips::FindByControl(b), tip);
  EXPECT_EQ(mvkTips::GetParentOfControl(b), owner_);
  EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 2);

  // Mouse messages of a registered control are relayed, a double click is not. The hook's filter alone is
  // fed the messages the loop would hand it: these kit tests run without a display to move a mouse on.
  g_tipProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(tip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingTipProc)));
  struct Case {
    UINT message;
    bool relayed;
  };
  for (const Case& c : {Case{WM_LBUTTONDOWN, true}, Case{WM_LBUTTONDBLCLK, false}, Case{WM_LBUTTONUP, true},
                        Case{WM_MOUSEMOVE, true}, Case{WM_RBUTTONUP, true}, Case{WM_KEYDOWN, false}}) {
    g_relayed = 0;
    MSG msg{a, c.message, 0, 0, 0, {}};
    mvkTips::MessageHook(0, PM_REMOVE, reinterpret_cast<LPARAM>(&msg));
    EXPECT_EQ(g_relayed, c.relayed ? 1 : 0) << c.message;
    if (c.relayed) {
      EXPECT_EQ(g_lastRelayed, c.message);
    }
  }
  g_relayed = 0;
  MSG other{owner_, WM_LBUTTONDOWN, 0, 0, 0, {}};
  mvkTips::MessageHook(0, PM_REMOVE, reinterpret_cast<LPARAM>(&other));
  EXPECT_EQ(g_relayed, 0) << "a window without hints";

  // Removing another window changes nothing; removing the parent destroys the shared window once.
  mvkTips::Remove(a);
  EXPECT_EQ(mvkTips::GetCount(), 2);
  EXPECT_TRUE(mvkTips::IsHookInstalled());
  mvkTips::Remove(owner_);
  EXPECT_FALSE(IsWindow(tip));
  EXPECT_EQ(mvkTips::GetCount(), 0);
  EXPECT_FALSE(mvkTips::IsHookInstalled()) << "no hook after the last dialog";
  mvkTips::Add(a, owner_);
  EXPECT_TRUE(mvkTips::IsHookInstalled()) << "the next add installs it again";
  mvkTips::Remove(owner_);
}

TEST_F(KitControls, GridHints) {
  HWND grid = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 50, 100, 30, owner_, nullptr, nullptr, nullptr);
  mvkTips::AddGrid(grid, owner_, 0, 0, 40, 10);
  HWND tip = mvkTips::FindByControl(grid);
  ASSERT_NE(tip, nullptr);
  ASSERT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 6) << "2 columns x 3 rows";
  for (int i = 0; i < 6; ++i) {
    TOOLINFO t{};
    ASSERT_TRUE(SendMessage(tip, TTM_ENUMTOOLS, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&t)));
    EXPECT_EQ(t.uId, static_cast<UINT_PTR>(i));
    EXPECT_EQ(t.hwnd, grid);
    const int column = i / 3, row = i % 3;
    EXPECT_EQ(t.rect.left, column * 50) << i;
    EXPECT_EQ(t.rect.top, row * 10) << i;
    EXPECT_EQ(t.rect.right, (column + 1) * 50) << i;
    EXPECT_EQ(t.rect.bottom, (row + 1) * 10) << i;
  }
  // The grid control hands its hint requests to the parent, the rest to its own procedure.
  static int notified = 0;
  static WNDPROC ownerProc = nullptr;
  ownerProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(owner_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(
      +[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_NOTIFY) ++notified;
        return CallWindowProc(ownerProc, h, m, w, l);
      })));
  NMHDR hdr{grid, 4, TTN_NEEDTEXT};
  SendMessage(grid, WM_NOTIFY, 4, reinterpret_cast<LPARAM>(&hdr));
  EXPECT_EQ(notified, 1);
  SetWindowText(grid, "still a label");
  char text[64] = {};
  GetWindowText(grid, text, sizeof text);
  EXPECT_STREQ(text, "still a label");
  // A cell larger than the control: the record stays, without areas.
  HWND small = CreateWindowEx(0, "Static", "", WS_CHILD, 0, 0, 20, 5, owner_, nullptr, nullptr, nullptr);
  const int before = static_cast<int>(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0));
  mvkTips::AddGrid(small, owner_, 0, 0, 40, 10);
  EXPECT_EQ(mvkTips::FindByControl(small), tip);
  EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), before);
  mvkTips::Remove(owner_);
}

}  // namespace
