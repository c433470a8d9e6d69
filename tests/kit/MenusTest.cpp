// Picture items of menus and the commands menu, on the program's own (hidden) frame: their sizes, the
// shared strip bitmaps, what they paint, the conversion of popups from the tool bar's buttons, and the
// commands popup with the project's own commands.
#include "kit/Menus.h"

#include "desk/VeltoError.h"
#include "desk/MenuOfCommand.h"
#include "desk/WindowShell.h"
#include "experiments/Command.h"
#include "files/ProjectManager.h"
#include "desk/InfoDesk.h"
#include "shell/VeltoDoc.h"
#include "kit/StatusLine.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinToolbar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using velto::test::RunningProgram;

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    program_ = std::make_unique<RunningProgram>();
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
  }
  void TearDown() override {
    velto::SetErrorBoxHandler(nullptr);
    while (!kvShell->GetDocuments().empty()) {
      manager* m = kvShell->GetDocuments().front()->GetManager();
      m->Close(false);
      DestroyProjectManager(m);
    }
    program_.reset();
  }
  static bool StripAvailable() {
    HBITMAP strip = LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(kToolbarStrip));
    if (!strip) return false;
    DeleteObject(strip);
    return true;
  }
  std::unique_ptr<RunningProgram> program_;
};

// A memory context of the item's size in which an item paints itself.
struct MenuCanvas {
  MenuCanvas(int w, int h) : rect{0, 0, w, h} {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bitmap);
  }
  ~MenuCanvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  void Draw(const kvMenuItem& item, UINT state) {
    const DRAWITEMSTRUCT di{ODT_MENU, 0, static_cast<UINT>(item.GetId()), ODA_DRAWENTIRE, state, nullptr, dc, rect,
                            reinterpret_cast<ULONG_PTR>(&item)};
    item.Draw(&di);
  }
  std::vector<COLORREF> Column(int left, int right) const {
    std::vector<COLORREF> pixels;
    for (int y = 2; y < rect.bottom - 2; ++y)
      for (int x = left; x < right; ++x) pixels.push_back(GetPixel(dc, x, y));
    return pixels;
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  RECT rect;
};

int CountNot(const std::vector<COLORREF>& pixels, COLORREF c) {
  int n = 0;
  for (COLORREF p : pixels) n += p != c;
  return n;
}

TEST_F(Menus, ItemsMeasureTheirTextAndPicture) {
  if (!StripAvailable()) GTEST_SKIP() << "no picture strip (icon theme missing)";
  HMENU popup = CreatePopupMenu();
  auto* picture = new kvMenuItemBitmap(popup, 1101, "", nullptr, kToolbarStrip, 1, true);
  auto* text = new kvMenuItemBitmap(popup, 1102, "Open", nullptr, -1, -1, true);
  auto* both = new kvMenuItemBitmap(popup, 1104, "Open", nullptr, kToolbarStrip, 2, true);
  MEASUREITEMSTRUCT mi{ODT_MENU, 0, 1101, 0, 0, reinterpret_cast<ULONG_PTR>(picture)};
  ASSERT_TRUE(kvMenuItem::MeasureItemThunk(&mi));
  EXPECT_EQ(mi.itemWidth, 0u + 24 + 5) << "no text: the picture's column only";
  EXPECT_EQ(static_cast<int>(mi.itemHeight), std::max(GetSystemMetrics(SM_CYMENU), 28));
  MEASUREITEMSTRUCT mt{ODT_MENU, 0, 1102, 0, 0, reinterpret_cast<ULONG_PTR>(text)};
  ASSERT_TRUE(kvMenuItem::MeasureItemThunk(&mt));
  MEASUREITEMSTRUCT mb{ODT_MENU, 0, 1104, 0, 0, reinterpret_cast<ULONG_PTR>(both)};
  ASSERT_TRUE(kvMenuItem::MeasureItemThunk(&mb));
  EXPECT_GT(mt.itemWidth, 0u);
  EXPECT_EQ(mb.itemWidth, mt.itemWidth + 29) << "the same text with a picture";
  // Data that is no item of the list is left alone.
  MEASUREITEMSTRUCT foreign{ODT_MENU, 0, 1, 0, 0, 12345};
  EXPECT_FALSE(kvMenuItem::MeasureItemThunk(&foreign));
  delete picture;
  delete text;
  delete both;
  DestroyMenu(popup);
}

TEST_F(Menus, ItemsOfOneStripShareItsBitmapUntilTheLastGoes) {
  if (!StripAvailable()) GTEST_SKIP() << "no picture strip (icon theme missing)";
  HMENU popup = CreatePopupMenu();
  const int items = kvMenuItem::Count();
  auto* a = new kvMenuItemBitmap(popup, 1101, "a", nullptr, kToolbarStrip, 1, true);
  auto* b = new kvMenuItemBitmap(popup, 1102, "b", nullptr, kToolbarStrip, 0, true);
  EXPECT_EQ(kvMenuItem::Count(), items + 2);
  ASSERT_TRUE(a->HasImage());
  EXPECT_EQ(a->GetBitmap(), b->GetBitmap());
  EXPECT_EQ(SharedMenuBitmapUsers(kToolbarStrip), 2);
  EXPECT_EQ(GetMenuItemCount(popup), 2) << "appended as owner-drawn items";
  EXPECT_TRUE(GetMenuState(popup, 1101, MF_BYCOMMAND) & MF_OWNERDRAW);
  EXPECT_EQ(platform::GetMenuItemData(popup, 1101, MF_BYCOMMAND), reinterpret_cast<ULONG_PTR>(a));
  const HBITMAP shared = a->GetBitmap();
  DeleteMenuItemAt(popup, 0);
  EXPECT_EQ(kvMenuItem::Count(), items + 1);
  EXPECT_EQ(GetMenuItemCount(popup), 1);
  EXPECT_EQ(SharedMenuBitmapUsers(kToolbarStrip), 1) << "the other item keeps the bitmap";
  BITMAP info{};
  EXPECT_NE(GetObject(shared, sizeof info, &info), 0);
  delete b;
  EXPECT_EQ(SharedMenuBitmapUsers(kToolbarStrip), 0);
  EXPECT_EQ(GetObject(shared, sizeof info, &info), 0) << "freed with its last user";
  DestroyMenu(popup);
}

TEST_F(Menus, ItemsPaintTheirStates) {
  if (!StripAvailable()) GTEST_SKIP() << "no picture strip (icon theme missing)";
  HMENU popup = CreatePopupMenu();
  const COLORREF menu = GetSysColor(COLOR_MENU), highlight = GetSysColor(COLOR_HIGHLIGHT);
  kvMenuItemBitmap* text = new kvMenuItemBitmap(popup, 1102, "Text", nullptr, -1, -1, true);
  kvMenuItemBitmap* picture = new kvMenuItemBitmap(popup, 1104, "Save", nullptr, kToolbarStrip, 2, true);
  constexpr int kW = 160, kH = 28;
  // Plain text item: nothing in the picture column; checked: the check mark icon 163 there.
  MenuCanvas plain(kW, kH), checked(kW, kH);
  plain.Draw(*text, 0);
  checked.Draw(*text, ODS_CHECKED);
  EXPECT_EQ(CountNot(plain.Column(0, 24), menu), 0);
  EXPECT_GT(CountNot(checked.Column(0, 24), menu), 20) << "the check mark";
  EXPECT_GT(CountNot(plain.Column(30, 80), menu), 0) << "the text right of the picture column";
  // Selected: highlight right of the picture column (the column itself stays in the menu colour).
  MenuCanvas selected(kW, kH);
  selected.Draw(*picture, ODS_SELECTED);
  EXPECT_EQ(GetPixel(selected.dc, kW - 2, 1), highlight);
  EXPECT_EQ(GetPixel(selected.dc, 0, 0), menu);
  // The raised frame of a selected picture: highlight left and top, dark shadow right and bottom, one
  // pixel outside the 24 x 24 cell at (1, (28 - 24) / 2).
  const int top = (kH - 24) / 2;
  EXPECT_EQ(GetPixel(selected.dc, 0, top + 10), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(GetPixel(selected.dc, 25, top + 10), GetSysColor(COLOR_3DDKSHADOW));
  // Greyed: the veil icon 181 over the picture changes it.
  MenuCanvas normal(kW, kH), greyed(kW, kH);
  normal.Draw(*picture, 0);
  greyed.Draw(*picture, ODS_GRAYED);
  EXPECT_GT(CountNot(normal.Column(1, 25), menu), 20) << "the picture";
  EXPECT_NE(normal.Column(1, 25), greyed.Column(1, 25)) << "veiled when greyed";
  // A veiled pixel lies between the picture's and the veil's colour: paler than the picture.
  int paler = 0;
  const auto n = normal.Column(1, 25), g = greyed.Column(1, 25);
  for (std::size_t i = 0; i < n.size(); ++i)
    paler += (GetRValue(g[i]) + GetGValue(g[i]) + GetBValue(g[i])) > (GetRValue(n[i]) + GetGValue(n[i]) + GetBValue(n[i]));
  EXPECT_GT(paler, 20);
  delete text;
  delete picture;
  DestroyMenu(popup);
}

// A tool bar of three buttons (1101 picture 1, 1104 picture 2, 1204 picture 13) for the conversions.
HWND MakeToolbar(HWND parent) {
  HWND bar = CreateWindowEx(0, "ToolbarWindow32", nullptr, WS_CHILD | TBSTYLE_FLAT, 0, 0, 300, 30, parent, nullptr,
                            nullptr, nullptr);
  TBBUTTON buttons[4] = {};
  const int ids[] = {1101, 0, 1104, 1204}, images[] = {1, 0, 2, 13};
  for (int i = 0; i < 4; ++i) {
    buttons[i].idCommand = ids[i];
    buttons[i].iBitmap = images[i];
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = ids[i] ? TBSTYLE_BUTTON : TBSTYLE_SEP;
  }
  SendMessage(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessage(bar, TB_ADDBUTTONS, 4, reinterpret_cast<LPARAM>(buttons));
  return bar;
}

TEST_F(Menus, PopupsTakeThePicturesOfTheToolbarsButtons) {
  HWND bar = MakeToolbar(kvShell->GetFrame());
  // No item has a button: the popup stays as it is.
  HMENU none = CreatePopupMenu();
  AppendMenu(none, MF_STRING, 1403, "a");
  AppendMenu(none, MF_STRING, 1416, "b");
  const int items = kvMenuItem::Count();
  EXPECT_EQ(MakeMenuImagesFromToolbar(none, bar, kToolbarStrip), 0);
  EXPECT_FALSE(GetMenuState(none, 1403, MF_BYCOMMAND) & MF_OWNERDRAW);
  EXPECT_EQ(kvMenuItem::Count(), items);

  HMENU popup = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 1101, "&Open\tCtrl+O");
  AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenu(popup, MF_STRING | MF_GRAYED, 1104, "Save");
  AppendMenu(popup, MF_STRING | MF_CHECKED, 1403, "Mark");
  AppendMenu(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More");
  EXPECT_NE(MakeMenuImagesFromToolbar(popup, bar, kToolbarStrip), 0);
  struct Expect {
    int position, index;
  };
  for (const Expect& e : {Expect{0, 1}, Expect{2, 2}, Expect{3, -1}, Expect{4, -1}}) {
    auto* item = dynamic_cast<kvMenuItemBitmap*>(
        kvMenuItem::Find(platform::GetMenuItemData(popup, static_cast<UINT>(e.position), MF_BYPOSITION)));
    ASSERT_NE(item, nullptr) << e.position;
    EXPECT_EQ(item->GetIndex(), e.index) << e.position;
  }
  EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_TRUE(GetMenuState(popup, 1104, MF_BYCOMMAND) & MF_GRAYED) << "states stay";
  EXPECT_TRUE(GetMenuState(popup, 1403, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_EQ(GetSubMenu(popup, 4), sub) << "the submenu stays attached";
  kvstring text;
  kvMenuItem::Find(platform::GetMenuItemData(popup, 0, MF_BYPOSITION))->GetText(text);
  EXPECT_EQ(text, kvstring("&Open\tCtrl+O"));
  // Converted again (the popup opens again): the picture items stay, no new objects.
  const int converted = kvMenuItem::Count();
  MakeMenuImagesFromToolbar(popup, bar, kToolbarStrip);
  EXPECT_EQ(kvMenuItem::Count(), converted);

  // From indices: a plain item without an index stays plain.
  HMENU indexed = CreatePopupMenu();
  AppendMenu(indexed, MF_STRING, 201, "x");
  AppendMenu(indexed, MF_STRING, 202, "y");
  const int cells[] = {-1, 5};
  EXPECT_NE(MakeMenuImagesFromIndices(indexed, kToolbarStrip, cells, 2), 0);
  EXPECT_FALSE(GetMenuState(indexed, 201, MF_BYCOMMAND) & MF_OWNERDRAW);
  EXPECT_TRUE(GetMenuState(indexed, 202, MF_BYCOMMAND) & MF_OWNERDRAW);
  const int noCells[] = {-1, -1};
  HMENU plain = CreatePopupMenu();
  AppendMenu(plain, MF_STRING, 201, "x");
  EXPECT_EQ(MakeMenuImagesFromIndices(plain, kToolbarStrip, noCells, 2), 0);
  for (HMENU m : {none, popup, indexed, plain}) {
    while (GetMenuItemCount(m) > 0 && GetSubMenu(m, 0) == nullptr) DeleteMenuItemAt(m, 0);
    DestroyMenu(m);
  }
  DestroyWindow(bar);
}

TEST_F(Menus, CommandIconsByFrameCommand) {
  struct Case {
    int id, icon;
  };
  const Case cases[] = {{1204, 302}, {3019, 302}, {3027, 302}, {1212, 310}, {3010, 303},
                        {3037, -10}, {3039, 180}, {1101, -1},  {99, -1}};
  for (const Case& c : cases) EXPECT_EQ(CommandIconForId(c.id), c.icon) << c.id;
  EXPECT_EQ(CommandSubkindForId(3019), 226);
  EXPECT_EQ(CommandSubkindForId(3018), 225);
  EXPECT_EQ(CommandSubkindForId(3014), 21);
  EXPECT_EQ(CommandSubkindForId(1101), 0);
  HMENU empty = CreatePopupMenu();
  EXPECT_EQ(SubmenuIcon(empty), 134);
  AppendMenu(empty, MF_STRING, 1212, "stop");
  EXPECT_EQ(SubmenuIcon(empty), 310);
  DestroyMenu(empty);
}

// The commands popup as the frame's "calculation" menu holds it, rebuilt at each opening.
HMENU CommandsPopup() {
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 1201, "Research");
  AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenu(popup, MF_STRING, 1204, "Dynamics");
  AppendMenu(popup, MF_STRING, 3010, "Start line");
  AppendMenu(popup, MF_STRING, 1212, "Stop");
  return popup;
}

std::vector<UINT> Ids(HMENU popup) {
  std::vector<UINT> ids;
  for (int i = 0; i < GetMenuItemCount(popup); ++i)
    ids.push_back((GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) ? 0u : GetMenuItemID(popup, i));
  return ids;
}

TEST_F(Menus, TheCommandsPopupListsTheProjectsCommandsOnce) {
  // Without a project: the fixed items get their icons, nothing is added.
  HMENU popup = CommandsPopup();
  BuildCommandsMenu(popup);
  EXPECT_EQ(Ids(popup), (std::vector<UINT>{1201, 0, 1204, 3010, 1212}));
  EXPECT_TRUE(GetMenuState(popup, 1204, MF_BYCOMMAND) & MF_OWNERDRAW) << "an item with its command's icon";
  EXPECT_FALSE(GetMenuState(popup, 1201, MF_BYCOMMAND) & MF_OWNERDRAW) << "no icon for research";

  // The pendulum has two commands ("swing", "result").
  velto::test::TempDir dir;
  std::filesystem::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", dir / "pendulum.vlr");
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring((dir / "pendulum.vlr").string()), true, false));
  const std::vector<UINT> expected{1201, 0, 1204, 3010, 1212, 0, 40001, 40002, 3011};
  for (int opening = 0; opening < 2; ++opening) {
    BuildCommandsMenu(popup);
    EXPECT_EQ(Ids(popup), expected) << "opening " << opening;
  }
  EXPECT_EQ(FindCommandByMenuId(40001)->GetName(), kvstring("swing"));
  EXPECT_EQ(FindCommandByMenuId(40002)->GetName(), kvstring("result"));
  EXPECT_EQ(FindCommandByMenuId(40003), nullptr);
  char text[64] = {};
  GetMenuString(popup, 3011, text, sizeof text, MF_BYCOMMAND);
  kvstring all;
  LoadResString(all, 206);
  EXPECT_EQ(kvstring(text), all + "...");
  // While a stored journal is viewed the commands and the list are greyed.
  CommandsMenuState viewing = CurrentCommandsMenuState();
  viewing.journalView = true;
  BuildCommandsMenu(popup, viewing);
  EXPECT_TRUE(GetMenuState(popup, 40001, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(popup, 3011, MF_BYCOMMAND) & MF_GRAYED);
  BuildCommandsMenu(popup);
  EXPECT_FALSE(GetMenuState(popup, 40001, MF_BYCOMMAND) & MF_GRAYED);
  // A command made by the program (passport flag 0x4) or an anonymous one (0x10) is not listed: the
  // other takes the first number, and the number the unlisted one had before no longer finds it.
  mvkPassport* swing = m->GetRoot()->FindChild("swing");
  ASSERT_NE(swing, nullptr);
  const std::int16_t flags = swing->GetFlags();
  for (std::int16_t flag : {std::int16_t{0x4}, std::int16_t{0x10}}) {
    SCOPED_TRACE(flag);
    swing->AddFlags(flag);
    BuildCommandsMenu(popup);
    EXPECT_EQ(Ids(popup), (std::vector<UINT>{1201, 0, 1204, 3010, 1212, 0, 40001, 3011}));
    ASSERT_NE(FindCommandByMenuId(40001), nullptr);
    EXPECT_EQ(FindCommandByMenuId(40001)->GetName(), kvstring("result"));
    swing->SetFlags(flags);
  }
  BuildCommandsMenu(popup);
  EXPECT_EQ(Ids(popup), expected);
  // A command id of 40000 is refused.
  EXPECT_THROW(FindCommandByMenuId(40001)->SetCommandId(40000), VeltoProgException);
  m->Close(false);
  // The project closed: its items go, the separator left from the build stays.
  BuildCommandsMenu(popup);
  EXPECT_EQ(Ids(popup), (std::vector<UINT>{1201, 0, 1204, 3010, 1212, 0}));
  while (GetMenuItemCount(popup) > 0) DeleteMenuItemAt(popup, 0);
  DestroyMenu(popup);
}

// A row of the command list (an owner-drawn list box): the list's background with the command's icon at
// (1, 1) and its name from x = 25 in the list's text colour; selected, the highlight and its text colour.
// The colours come from the list (LVM_GETBKCOLOR / LVM_GETTEXTCOLOR), which a list box answers.
TEST_F(Menus, CommandListRowsShowTheIconAndTheName) {
  velto::test::TempDir dir;
  std::filesystem::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", dir / "pendulum.vlr");
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring((dir / "pendulum.vlr").string()), true, false));
  HMENU popup = CommandsPopup();
  BuildCommandsMenu(popup);  // numbers the commands
  mvkCommand* swing = FindCommandByMenuId(kFirstCommandMenuId);
  ASSERT_NE(swing, nullptr);
  ASSERT_EQ(swing->GetIconId(), 302) << "a dynamics command";
  HWND list = CreateWindowEx(0, "ListBox", nullptr, WS_CHILD | LBS_OWNERDRAWFIXED, 0, 0, 200, 100, kvShell->GetFrame(),
                             nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  const auto back = static_cast<COLORREF>(SendMessage(list, LVM_GETBKCOLOR, 0, 0));
  const auto ink = static_cast<COLORREF>(SendMessage(list, LVM_GETTEXTCOLOR, 0, 0));
  ASSERT_NE(back, ink) << "the list answers its own colours";
  HICON icon = LoadIcon(kvShell->GetResources(), MAKEINTRESOURCE(302));
  constexpr int kW = 200, kH = 26;
  struct Row {
    UINT state;
    COLORREF back, text;
  } rows[] = {{0, back, ink}, {ODS_SELECTED, GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    MenuCanvas canvas(kW, kH);
    const DRAWITEMSTRUCT di{ODT_LISTBOX, 100, 0, ODA_DRAWENTIRE, row.state, list, canvas.dc, canvas.rect,
                            reinterpret_cast<ULONG_PTR>(swing)};
    EXPECT_EQ(DrawCommandListItem(list, &di), 1);
    EXPECT_EQ(GetPixel(canvas.dc, kW - 2, kH / 2), row.back);
    EXPECT_EQ(GetPixel(canvas.dc, 0, kH / 2), row.back) << "the icon starts one pixel in";
    // The name: ink right of x = 25 only, its strongest pixels (the glyphs are smoothed) near the text
    // colour.
    int inked = 0, nearest = 255, left = kW;
    for (int y = 0; y < kH; ++y)
      for (int x = 25; x < kW; ++x) {
        const COLORREF p = GetPixel(canvas.dc, x, y);
        if (p == row.back) continue;
        ++inked;
        nearest = std::min(nearest, std::max({std::abs(GetRValue(p) - GetRValue(row.text)),
                                              std::abs(GetGValue(p) - GetGValue(row.text)),
                                              std::abs(GetBValue(p) - GetBValue(row.text))}));
        left = std::min(left, x);
      }
    EXPECT_GT(inked, 10);
    EXPECT_LE(nearest, 48);
    EXPECT_GE(left, 25);
    int pictured = 0;
    for (int y = 1; y < 25; ++y)
      for (int x = 1; x < 25; ++x) pictured += GetPixel(canvas.dc, x, y) != row.back;
    if (icon) {
      EXPECT_GT(pictured, 20) << "the command's icon";
    }
  }
  // A row without a command is the background only.
  MenuCanvas empty(kW, kH);
  const DRAWITEMSTRUCT none{ODT_LISTBOX, 100, 0, ODA_DRAWENTIRE, 0, list, empty.dc, empty.rect, 0};
  EXPECT_EQ(DrawCommandListItem(list, &none), 1);
  EXPECT_EQ(CountNot(empty.Column(0, kW), back), 0);
  if (icon) DestroyIcon(icon);
  DestroyWindow(list);
  while (GetMenuItemCount(popup) > 0) DeleteMenuItemAt(popup, 0);
  DestroyMenu(popup);
  m->Close(false);
}

// The menu holding a command: the menu itself for its own item, the innermost pop-up for a nested one
// (found only with recursion, depth first so the earlier pop-up wins), null for a missing id or no menu.
TEST_F(Menus, TheMenuOfACommandIsTheOneThatHoldsIt) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  HMENU view = CreatePopupMenu();
  HMENU nested = CreatePopupMenu();
  AppendMenu(nested, MF_STRING, 2301, "ranges");
  AppendMenu(nested, MF_STRING, 2304, "settings");
  AppendMenu(file, MF_STRING, 1101, "open");
  AppendMenu(file, MF_POPUP, reinterpret_cast<UINT_PTR>(nested), "monitor");
  AppendMenu(view, MF_STRING, 2304, "settings again");
  AppendMenu(bar, MF_STRING, 1608, "about");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "file");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "view");
  struct Case {
    HMENU menu;
    int id;
    bool recurse;
    HMENU expected;
  } cases[] = {
      {bar, 1608, false, bar},    {bar, 1608, true, bar},       {bar, 1101, false, nullptr},
      {bar, 1101, true, file},    {bar, 2301, true, nested},    {file, 2301, false, nullptr},
      {bar, 2304, true, nested},  {view, 2304, false, view},    {bar, 9999, true, nullptr},
      {nullptr, 1101, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(FindMenuOfCommand(c.menu, c.id, c.recurse), c.expected);
  }
  DestroyMenu(bar);
}

}  // namespace
