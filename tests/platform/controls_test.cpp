// Menus, accelerators, dialogs from templates, controls, the MDI client and the drawing objects.
#include "platform/Resources.h"
#include "platform/WinControls.h"
#include "platform/WinStatusBar.h"
#include "platform/internal/QtBridge.h"
#include "tests/platform/WinTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using velto::test::MessageLog;
using velto::test::RecordingProc;
using velto::test::ScopedClass;

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetResourceFolder((velto::test::SourceDir() / "resources").c_str());
    platform::SetResourceLanguage("ru");
    InitCommonControls();
    MessageLog::Clear();
  }
  void TearDown() override {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
    velto::test::DrainQueue();
    platform::SetResourceFolder(nullptr);
  }
  HWND Make(const char* cls, DWORD style, HWND parent = nullptr, LPVOID param = nullptr, int id = 0) {
    HWND h = CreateWindowEx(0, cls, "", style, 0, 0, 300, 200, parent,
                            reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, param);
    if (h) made_.push_back(h);
    return h;
  }
  static std::string MenuText(HMENU menu, UINT item, UINT how) {
    char text[128] = {};
    GetMenuString(menu, item, text, sizeof text, how);
    return text;
  }
  ScopedClass recorder_{"ControlsRecorder", RecordingProc};
  std::vector<HWND> made_;
};

TEST_F(Controls, MenusFromTheResourceStore) {
  HINSTANCE library = platform::LoadResourceLibrary(platform::ResourceSet::Language, "en");
  HMENU menu = LoadMenu(library, MAKEINTRESOURCE(1000));
  ASSERT_TRUE(IsMenu(menu));
  EXPECT_EQ(MenuText(menu, 0, MF_BYPOSITION), "&File");
  HMENU file = GetSubMenu(menu, 0);
  ASSERT_TRUE(IsMenu(file));
  EXPECT_EQ(GetMenuItemID(menu, 0), 0xFFFFFFFFu);  // a popup
  EXPECT_EQ(GetMenuItemID(file, 0), 1102u);
  // By command the popups are searched; the state comes back as it was before.
  EXPECT_EQ(EnableMenuItem(menu, 1104, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(menu, 1104, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(menu, 9999, MF_BYCOMMAND | MF_GRAYED), 0xFFFFFFFFu);
  // An id listed in two popups changes in both.
  HMENU view = nullptr;
  for (int i = 0; i < GetMenuItemCount(menu); ++i)
    if (MenuText(menu, static_cast<UINT>(i), MF_BYPOSITION) == "&View") view = GetSubMenu(menu, i);
  ASSERT_NE(view, nullptr);
  AppendMenu(file, MF_STRING, 1321, "again");
  EnableMenuItem(menu, 1321, MF_BYCOMMAND | MF_GRAYED);
  EXPECT_TRUE(GetMenuState(view, 1321, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(file, 1321, MF_BYCOMMAND) & MF_GRAYED);
  CheckMenuItem(menu, 1102, MF_BYCOMMAND | MF_CHECKED);
  EXPECT_TRUE(GetMenuState(file, 1102, MF_BYCOMMAND) & MF_CHECKED);
  ModifyMenu(menu, 1102, MF_BYCOMMAND | MF_STRING, 1102, "Brand new");
  EXPECT_EQ(MenuText(menu, 1102, MF_BYCOMMAND), "Brand new");
  // A removed popup lives on; a deleted one goes; destroying the menu takes its popups.
  HMENU help = GetSubMenu(menu, GetMenuItemCount(menu) - 1);
  RemoveMenu(menu, static_cast<UINT>(GetMenuItemCount(menu) - 1), MF_BYPOSITION);
  EXPECT_TRUE(IsMenu(help));
  DeleteMenu(menu, 0, MF_BYPOSITION);
  EXPECT_FALSE(IsMenu(file));
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(IsMenu(view));
  EXPECT_TRUE(DestroyMenu(help));
  EXPECT_EQ(LoadMenu(library, MAKEINTRESOURCE(4242)), nullptr);
}

// A menu searched by command again and again (the program sets the marks of all its commands after each
// change of its state) finds its items where each change of what it holds put them: an item appended
// to a submenu, one inserted before the others, one turned into another command, one removed, a
// submenu deleted and another put in. What the searches by command find is checked against the items
// read by position.
TEST_F(Controls, ItemsByCommandAreFoundWhereEachChangeOfTheMenuPutThem) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu(), edit = CreatePopupMenu(), tools = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 11, "Open");
  AppendMenu(file, MF_STRING, 12, "Save");
  AppendMenu(edit, MF_STRING, 21, "Cut");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "Edit");
  AppendMenu(tools, MF_STRING, 21, "Cut here");
  const std::vector<UINT> ids = {11, 12, 13, 14, 21};
  // The items with the command as the bar's submenus hold them, position by position.
  const auto places = [&](UINT id) {
    std::vector<std::pair<HMENU, int>> found;
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
      HMENU sub = GetSubMenu(bar, i);
      for (int j = 0; sub && j < GetMenuItemCount(sub); ++j)
        if (GetMenuItemID(sub, j) == id) found.push_back({sub, j});
    }
    return found;
  };
  struct Step {
    const char* change;
    std::function<void()> make;
    std::map<UINT, std::size_t> items;  // how many items each command has after it
  };
  const std::vector<Step> steps = {
      {"none", [] {}, {{11, 1}, {12, 1}, {13, 0}, {14, 0}, {21, 1}}},
      {"an item appended to a submenu", [&] { AppendMenu(edit, MF_STRING, 11, "Open again"); },
       {{11, 2}, {12, 1}, {13, 0}, {14, 0}, {21, 1}}},
      {"an item inserted first", [&] { InsertMenu(file, 0, MF_BYPOSITION | MF_STRING, 13, "New"); },
       {{11, 2}, {12, 1}, {13, 1}, {14, 0}, {21, 1}}},
      {"an item turned into another command", [&] { ModifyMenu(file, 12, MF_BYCOMMAND | MF_STRING, 14, "Save as"); },
       {{11, 2}, {12, 0}, {13, 1}, {14, 1}, {21, 1}}},
      {"an item removed", [&] { RemoveMenu(edit, 0, MF_BYPOSITION); }, {{11, 2}, {12, 0}, {13, 1}, {14, 1}, {21, 0}}},
      {"a submenu deleted", [&] { DeleteMenu(bar, 1, MF_BYPOSITION); }, {{11, 1}, {12, 0}, {13, 1}, {14, 1}, {21, 0}}},
      {"a submenu put in first",
       [&] { InsertMenu(bar, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(tools), "Tools"); },
       {{11, 1}, {12, 0}, {13, 1}, {14, 1}, {21, 1}}},
  };
  for (const Step& step : steps) {
    step.make();
    // Each command greyed and enabled again through the bar, twice, then read by position.
    for (int round = 0; round < 2; ++round)
      for (UINT id : ids) {
        const auto at = places(id);
        ASSERT_EQ(at.size(), step.items.at(id)) << step.change << ", command " << id;
        const UINT before = EnableMenuItem(bar, id, MF_BYCOMMAND | MF_GRAYED);
        EXPECT_EQ(before, at.empty() ? 0xFFFFFFFFu : MF_ENABLED) << step.change << ", command " << id;
        for (const auto& [menu, position] : at)
          EXPECT_TRUE(GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_GRAYED)
              << step.change << ", command " << id << " at " << position;
        if (!at.empty()) {
          EXPECT_EQ(MenuText(bar, id, MF_BYCOMMAND), MenuText(at[0].first, static_cast<UINT>(at[0].second), MF_BYPOSITION))
              << step.change << ", command " << id;
        }
        EnableMenuItem(bar, id, MF_BYCOMMAND | MF_ENABLED);
        for (const auto& [menu, position] : at)
          EXPECT_FALSE(GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_GRAYED)
              << step.change << ", command " << id << " at " << position;
      }
  }
  EXPECT_TRUE(DestroyMenu(bar));
}

// The menu windows in the whole program (a menu is a top-level window of its own), once the widgets of
// closed ones have gone as they go at the next turn of the loop.
int MenuWindowsLeft() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int menus = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) menus += qobject_cast<QMenu*>(w) != nullptr;
  return menus;
}

// A window's bar shown again and again (its menu set anew, an item changed, a menu refilled as it opens)
// keeps one menu window per menu, the same one each time; the menu windows of a menu set aside go with it.
TEST_F(Controls, ABarShownAgainKeepsOneMenuWindowPerMenu) {
  HWND w = Make("ControlsRecorder", WS_OVERLAPPEDWINDOW);
  const int before = MenuWindowsLeft();
  HMENU bar = CreateMenu(), file = CreatePopupMenu(), recent = CreatePopupMenu(), edit = CreatePopupMenu();
  AppendMenu(recent, MF_STRING, 1301, "one.vlr");
  AppendMenu(file, MF_STRING, 1102, "Open");
  AppendMenu(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), "Recent");
  AppendMenu(edit, MF_STRING, 1201, "Undo");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "Edit");
  SetMenu(w, bar);
  QMenuBar* shown = platform::internal::WidgetOf(w)->findChild<QMenuBar*>();
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->actions().size(), 2);
  const QPointer<QMenu> fileMenu = shown->actions()[0]->menu();
  ASSERT_TRUE(fileMenu);
  Q_EMIT fileMenu->aboutToShow();
  ASSERT_EQ(fileMenu->actions().size(), 2);
  const QPointer<QMenu> recentMenu = fileMenu->actions()[1]->menu();
  ASSERT_TRUE(recentMenu);
  // The bar's own (its extension's menu) and the three.
  const int shownFirst = MenuWindowsLeft();
  EXPECT_GE(shownFirst, before + 3);
  for (int round = 0; round < 20; ++round) {
    SetMenu(w, bar);
    ModifyMenu(edit, 1201, MF_BYCOMMAND | MF_STRING, 1201, "Undo again");
    Q_EMIT fileMenu->aboutToShow();
    ASSERT_EQ(MenuWindowsLeft(), shownFirst) << "round " << round;
  }
  ASSERT_TRUE(fileMenu && recentMenu);
  EXPECT_EQ(shown->actions()[0]->menu(), fileMenu.data());
  EXPECT_EQ(fileMenu->actions()[1]->menu(), recentMenu.data());
  EXPECT_EQ(fileMenu->actions()[1]->text(), "Recent");
  // Another menu on the bar: the windows of the first go.
  HMENU other = CreateMenu(), tools = CreatePopupMenu();
  AppendMenu(tools, MF_STRING, 1401, "Options");
  AppendMenu(other, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), "Tools");
  SetMenu(w, other);
  EXPECT_EQ(MenuWindowsLeft(), shownFirst - 2);
  EXPECT_FALSE(fileMenu);
  EXPECT_FALSE(recentMenu);
  ASSERT_EQ(shown->actions().size(), 1);
  EXPECT_EQ(shown->actions()[0]->text(), "Tools");
  SetMenu(w, nullptr);
  DestroyMenu(bar);
  DestroyMenu(other);
}

// A click on the bar of a window that is not the active one makes that window active before its menu
// opens (WM_ACTIVATE comes before WM_INITMENUPOPUP), so that the item chosen is the window's own
// command. A menu the bar sets aside while it is open (the window is given another menu meanwhile)
// stays until it closes, and its item chosen still comes to the window.
TEST_F(Controls, AClickOnTheBarOfAnotherWindowMakesItActiveBeforeItsMenuOpens) {
  HWND w = Make("ControlsRecorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND other = Make("ControlsRecorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HMENU bar = CreateMenu(), file = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 1102, "Open");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
  SetMenu(w, bar);
  SetActiveWindow(other);
  ASSERT_TRUE(velto::test::PumpUntil([&] {
    return QApplication::activeWindow() == platform::internal::WidgetOf(other) && GetActiveWindow() == other;
  })) << "the other window is the active one";
  QMenuBar* shown = platform::internal::WidgetOf(w)->findChild<QMenuBar*>();
  ASSERT_TRUE(shown && shown->isVisible());
  ASSERT_EQ(shown->actions().size(), 1);
  const QPointer<QMenu> menu = shown->actions()[0]->menu();
  ASSERT_TRUE(menu);
  MessageLog::Clear();
  QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, shown->actionGeometry(shown->actions()[0]).center());
  ASSERT_TRUE(velto::test::PumpUntil([&] { return menu && menu->isVisible(); })) << "the menu opens";
  EXPECT_EQ(GetActiveWindow(), w);
  const auto heard = MessageLog::Only({WM_ACTIVATE, WM_INITMENUPOPUP}, w);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].message, static_cast<UINT>(WM_ACTIVATE));
  EXPECT_EQ(LOWORD(heard[0].wParam), WA_ACTIVE);
  EXPECT_EQ(heard[1].message, static_cast<UINT>(WM_INITMENUPOPUP));
  EXPECT_EQ(reinterpret_cast<HMENU>(heard[1].wParam), file);

  // Another menu on the bar while this one is open.
  HMENU next = CreateMenu(), tools = CreatePopupMenu();
  AppendMenu(tools, MF_STRING, 1401, "Options");
  AppendMenu(next, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), "Tools");
  SetMenu(w, next);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(menu && menu->isVisible()) << "the open menu stays open";
  ASSERT_EQ(menu->actions().size(), 1);
  MessageLog::Clear();
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(menu->actions()[0]).center());
  ASSERT_TRUE(velto::test::PumpUntil([&] { return MessageLog::Count(WM_COMMAND, w) > 0; })) << "its item chosen";
  EXPECT_EQ(LOWORD(MessageLog::Only({WM_COMMAND}, w)[0].wParam), 1102);
  EXPECT_TRUE(velto::test::PumpUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !menu;
  })) << "closed, the menu set aside goes";
  SetMenu(w, nullptr);
  DestroyMenu(bar);
  DestroyMenu(next);
}

TEST_F(Controls, AcceleratorsSendTheirCommandsUnlessTheItemIsGreyed) {
  HWND w = Make("ControlsRecorder", WS_OVERLAPPEDWINDOW);
  const ACCEL entries[] = {{FVIRTKEY, VK_F5, 1204}, {FVIRTKEY | FCONTROL, 'S', 1104}};
  HACCEL table = CreateAcceleratorTable(entries, 2);
  ASSERT_NE(table, nullptr);
  HMENU menu = CreateMenu();
  AppendMenu(menu, MF_STRING, 1204, "Dynamics");
  SetMenu(w, menu);
  MSG key{w, WM_KEYDOWN, VK_F5, 0, 0, {}, 0};
  EXPECT_EQ(TranslateAccelerator(w, table, &key), 1);
  auto commands = MessageLog::Only({WM_COMMAND}, w);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, MAKEWPARAM(1204, 1));
  EnableMenuItem(menu, 1204, MF_BYCOMMAND | MF_GRAYED);
  EXPECT_EQ(TranslateAccelerator(w, table, &key), 1);  // the key is taken, nothing is sent
  EXPECT_EQ(MessageLog::Count(WM_COMMAND, w), 1);
  MSG up{w, WM_KEYUP, VK_F5, 0, 0, {}, 0};
  MSG other{w, WM_KEYDOWN, VK_F6, 0, 0, {}, 0};
  MSG withoutCtrl{w, WM_KEYDOWN, 'S', 0, 0, {}, 0};
  EXPECT_EQ(TranslateAccelerator(w, table, &up), 0);
  EXPECT_EQ(TranslateAccelerator(w, table, &other), 0);
  EXPECT_EQ(TranslateAccelerator(w, table, &withoutCtrl), 0);
  SetMenu(w, nullptr);
  DestroyMenu(menu);
  DestroyAcceleratorTable(table);
  HINSTANCE library = platform::LoadResourceLibrary(platform::ResourceSet::Language, "ru");
  HACCEL loaded = LoadAccelerators(library, MAKEINTRESOURCE(99));
  EXPECT_NE(loaded, nullptr);
  DestroyAcceleratorTable(loaded);
}

std::vector<std::pair<UINT, WPARAM>> g_dialog;
LPARAM g_initParam = 0;
INT_PTR RecordingDialog(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) g_initParam = lParam;
  if (message == WM_INITDIALOG || message == WM_COMMAND) g_dialog.push_back({message, wParam});
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
    EndDialog(hwnd, 42);
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    EndDialog(hwnd, 7);
    return TRUE;
  }
  return message == WM_INITDIALOG;
}

TEST_F(Controls, DialogsFromTemplatesTalkThroughTheirControls) {
  g_dialog.clear();
  HINSTANCE library = platform::LoadResourceLibrary(platform::ResourceSet::Language, "ru");
  HWND owner = Make("ControlsRecorder", WS_OVERLAPPEDWINDOW);
  HWND dialog = CreateDialogParam(library, "SETLANGUAGE", owner, RecordingDialog, 77);
  ASSERT_NE(dialog, nullptr);
  made_.push_back(dialog);
  EXPECT_TRUE(IsDialogWindow(dialog));
  EXPECT_EQ(g_initParam, 77);
  EXPECT_EQ(GetParent(dialog), owner);  // owned
  for (int id : {1000, 100, 200, IDOK, IDCANCEL}) EXPECT_NE(GetDlgItem(dialog, id), nullptr) << id;
  char cls[32] = {};
  GetClassName(GetDlgItem(dialog, 100), cls, sizeof cls);
  EXPECT_STREQ(cls, "Button");
  CheckRadioButton(dialog, 100, 200, 200);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 200), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 100), BST_UNCHECKED);
  const char* question = "\xDF\xE7\xFB\xEA?";  // "Язык?" in code page 1251
  SetDlgItemText(dialog, 1000, question);
  char text[64] = {};
  GetDlgItemText(dialog, 1000, text, sizeof text);
  EXPECT_STREQ(text, question);
  // A click reaches the dialog procedure as the button's command.
  SendDlgItemMessage(dialog, IDOK, BM_CLICK, 0, 0);
  ASSERT_GE(g_dialog.size(), 2u);
  EXPECT_EQ(g_dialog.back(), (std::pair<UINT, WPARAM>{WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED)}));
  // Esc through the dialog's keyboard handling, and a close, are IDCANCEL.
  MSG esc{dialog, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}, 0};
  EXPECT_TRUE(IsDialogMessage(dialog, &esc));
  EXPECT_EQ(LOWORD(g_dialog.back().second), IDCANCEL);
  MSG foreign{owner, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}, 0};
  EXPECT_FALSE(IsDialogMessage(dialog, &foreign));
  EXPECT_FALSE(IsDialogMessage(owner, &foreign));
  EXPECT_EQ(CreateDialogParam(library, "NOSUCHTEMPLATE", owner, RecordingDialog, 0), nullptr);
}

// A dialog opens centred on its owner, but never past the edges of the screen's work area: an owner at
// any corner (or larger than the screen) leaves the whole dialog on the screen.
TEST_F(Controls, DialogsCentredOnTheirOwnerStayInsideTheWorkArea) {
  RECT work{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  ASSERT_GT(work.right - work.left, 400);
  ASSERT_GT(work.bottom - work.top, 300);
  EXPECT_FALSE(SystemParametersInfo(0, 0, &work, 0));
  HINSTANCE library = platform::LoadResourceLibrary(platform::ResourceSet::Language, "ru");
  const struct {
    int x, y, w, h;
  } owners[] = {{work.left, work.top, 300, 200},
                {work.right - 40, work.bottom - 30, 300, 200},
                {work.left - 250, work.bottom - 20, 300, 200},
                {work.right - 60, work.top - 150, 300, 200},
                {work.left - 100, work.top - 100, 4000, 3000}};
  for (const auto& o : owners) {
    HWND owner = Make("ControlsRecorder", WS_OVERLAPPEDWINDOW);
    MoveWindow(owner, o.x, o.y, o.w, o.h, FALSE);
    HWND dialog = CreateDialogParam(library, "SETLANGUAGE", owner, RecordingDialog, 0);
    ASSERT_NE(dialog, nullptr);
    made_.push_back(dialog);
    RECT r{};
    GetWindowRect(dialog, &r);
    EXPECT_GE(r.left, work.left) << o.x << "," << o.y;
    EXPECT_GE(r.top, work.top) << o.x << "," << o.y;
    EXPECT_LE(r.right, work.right) << o.x << "," << o.y;
    EXPECT_LE(r.bottom, work.bottom) << o.x << "," << o.y;
  }
}

INT_PTR ClickOkAtOnce(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    PostMessage(GetDlgItem(hwnd, IDOK), BM_CLICK, 0, 0);
    return TRUE;
  }
  return RecordingDialog(hwnd, message, wParam, lParam);
}

TEST_F(Controls, AModalDialogDisablesItsOwnerAndAnswersTheEndValue) {
  HINSTANCE library = platform::LoadResourceLibrary(platform::ResourceSet::Language, "ru");
  HWND owner = Make("ControlsRecorder", WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(DialogBoxParam(library, "SETLANGUAGE", owner, ClickOkAtOnce, 0), 42);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(DialogBoxParam(library, "NOSUCHTEMPLATE", owner, ClickOkAtOnce, 0), -1);
}

TEST_F(Controls, ListBoxKeepsItsLines) {
  HWND parent = Make("ControlsRecorder", WS_OVERLAPPEDWINDOW);
  HWND list = Make("listbox", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, parent);
  ASSERT_NE(list, nullptr);
  const char* first = "\xEF\xE5\xF0\xE2\xE0\xFF";  // "первая" in code page 1251
  EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(first)), 0);
  EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("third")), 1);
  EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("second")), 1);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
  char line[64] = {};
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line)), 6);
  EXPECT_STREQ(line, first);
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 5, reinterpret_cast<LPARAM>(line)), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 0, 0), 6);
  for (int i = 0; i < 200; ++i) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
  SendMessage(list, LB_SETTOPINDEX, 150, 0);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 150);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
}

LRESULT ChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MDIACTIVATE) MessageLog::Add({hwnd, message, wParam, lParam, 0});
  return DefMDIChildProc(hwnd, message, wParam, lParam);
}

TEST_F(Controls, TheMdiClientListsItsChildrenInTheWindowMenu) {
  ScopedClass childClass{"ControlsChild", ChildProc};
  HWND frame = Make("ControlsRecorder", WS_OVERLAPPEDWINDOW);
  HMENU windowMenu = CreatePopupMenu();
  AppendMenu(windowMenu, MF_STRING, 1521, "Cascade");
  CLIENTCREATESTRUCT ccs{windowMenu, 500};
  HWND client = Make("MDICLIENT", WS_CHILD | WS_VISIBLE, frame, &ccs, 1);
  ASSERT_NE(client, nullptr);
  auto create = [&](const char* title) {
    MDICREATESTRUCT mcs{"ControlsChild", title, nullptr, CW_USEDEFAULT, CW_USEDEFAULT, 120, 90, WS_VISIBLE, 0};
    return reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  };
  HWND a = create("Alpha");
  HWND b = create("Beta");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(GetWindowLongPtr(a, GWLP_ID), 500);
  EXPECT_EQ(GetWindowLongPtr(b, GWLP_ID), 501);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)), b);
  // The menu: its own item, a separator and the children, the active one checked.
  ASSERT_EQ(GetMenuItemCount(windowMenu), 4);
  EXPECT_EQ(MenuText(windowMenu, 2, MF_BYPOSITION), "&1 Alpha");
  EXPECT_EQ(MenuText(windowMenu, 3, MF_BYPOSITION), "&2 Beta");
  EXPECT_TRUE(GetMenuState(windowMenu, 501, MF_BYCOMMAND) & MF_CHECKED);
  MessageLog::Clear();
  SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
  const auto activations = MessageLog::Only({WM_MDIACTIVATE});
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(activations[0].hwnd, b);  // the child losing the activation hears first
  EXPECT_EQ(activations[1].hwnd, a);
  for (const auto& m : activations) {
    EXPECT_EQ(reinterpret_cast<HWND>(m.wParam), b);
    EXPECT_EQ(reinterpret_cast<HWND>(m.lParam), a);
  }
  // A child that closes goes from the client and from the menu; the other one becomes active.
  SendMessage(a, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)), b);
  EXPECT_EQ(GetMenuItemCount(windowMenu), 3);
  SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(b), 0);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(GetMenuItemCount(windowMenu), 1);
  DestroyMenu(windowMenu);
}

// The child the program makes active while a modal dialog holds the frame disabled (the dialog's OK
// opens a window) is, once the frame is back, Qt's active sub-window, the one on top and the one with the
// focus: the frame's commands go to it. The window system may activate the frame as soon as the dialog
// hides, before the dialog's loop enables the frame again, or after.
TEST_F(Controls, AChildMadeActiveWhileADialogHoldsTheFrameIsOnTopWhenTheFrameIsBack) {
  ScopedClass childClass{"ControlsChild", ChildProc};
  for (const bool activatedWhileDisabled : {true, false}) {
    SCOPED_TRACE(activatedWhileDisabled ? "the frame activated before it is enabled" : "the frame enabled first");
    HWND frame = Make("ControlsRecorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CLIENTCREATESTRUCT ccs{nullptr, 500};
    HWND client = Make("MDICLIENT", WS_CHILD | WS_VISIBLE, frame, &ccs, 1);
    ASSERT_NE(client, nullptr);
    QWidget* frameWidget = platform::internal::WidgetOf(frame);
    auto* area = qobject_cast<QMdiArea*>(platform::internal::WidgetOf(client));
    ASSERT_TRUE(frameWidget && area);
    const auto activate = [](QWidget* window) {
      window->activateWindow();
      return velto::test::PumpUntil([&] { return QApplication::activeWindow() == window; });
    };
    ASSERT_TRUE(activate(frameWidget));
    // Two children over each other: Alpha, made last, active and on top.
    const auto create = [&](const char* title) {
      MDICREATESTRUCT mcs{"ControlsChild", title, nullptr, 0, 0, 160, 110, WS_VISIBLE, 0};
      return reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    };
    HWND beta = create("Beta");
    HWND alpha = create("Alpha");
    ASSERT_TRUE(alpha && beta);
    const auto subOf = [](HWND child) { return qobject_cast<QMdiSubWindow*>(platform::internal::WidgetOf(child)->parentWidget()); };
    const auto top = [&] {
      const auto stacked = area->subWindowList(QMdiArea::StackingOrder);
      return stacked.isEmpty() ? nullptr : stacked.back();
    };
    ASSERT_EQ(area->activeSubWindow(), subOf(alpha));
    ASSERT_EQ(top(), subOf(alpha));

    // The dialog: the frame disabled, the dialog active; its OK makes Beta the active child and hides it.
    HWND dialog = Make("ControlsRecorder", WS_POPUP | WS_CAPTION | WS_VISIBLE, frame);
    EnableWindow(frame, FALSE);
    ASSERT_TRUE(activate(platform::internal::WidgetOf(dialog)));
    SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(beta), 0);
    ASSERT_EQ(reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)), beta);
    ShowWindow(dialog, SW_HIDE);
    if (activatedWhileDisabled) {
      ASSERT_TRUE(activate(frameWidget));
    }
    EnableWindow(frame, TRUE);
    DestroyWindow(dialog);
    if (!activatedWhileDisabled) {
      ASSERT_TRUE(activate(frameWidget));
    }

    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)), beta);
    EXPECT_EQ(area->activeSubWindow(), subOf(beta)) << "Qt's active sub-window is the program's active child";
    EXPECT_EQ(top(), subOf(beta)) << "the active child is on top";
    EXPECT_TRUE(subOf(beta)->isAncestorOf(QApplication::focusWidget())) << "and has the focus";
    DestroyWindow(frame);
  }
}

TEST_F(Controls, BrushesAndRoundedScaling) {
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  COLORREF c = 0;
  ASSERT_TRUE(platform::GetBrushColor(brush, &c));
  EXPECT_EQ(c, RGB(10, 20, 30));
  LOGBRUSH lb{};
  EXPECT_EQ(GetObject(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(10, 20, 30));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_FALSE(platform::GetBrushColor(brush, &c));
  struct {
    int n, num, den, result;
  } cases[] = {{10, 96, 72, 13}, {-10, 96, 72, -13}, {1, 1, 2, 1}, {-1, 1, 2, -1}, {5, 3, -2, -8}, {7, 3, 0, -1}};
  for (const auto& m : cases) EXPECT_EQ(MulDiv(m.n, m.num, m.den), m.result) << m.n << " " << m.num << " " << m.den;
}

TEST_F(Controls, ToolBarButtonsByCommand) {
  HWND parent = Make("ControlsRecorder", WS_OVERLAPPEDWINDOW);
  HWND bar = Make("ToolbarWindow32", WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, parent);
  ASSERT_NE(bar, nullptr);
  SendMessage(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(24, 24));
  TBADDBITMAP images{platform::LoadResourceLibrary(platform::ResourceSet::Language, "ru"), 1000};
  EXPECT_EQ(SendMessage(bar, TB_ADDBITMAP, 18, reinterpret_cast<LPARAM>(&images)), 0);
  TBBUTTON buttons[3] = {};
  buttons[0] = {0, 301, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0};
  buttons[1] = {0, 0, 0, TBSTYLE_SEP, {}, 0, 0};
  buttons[2] = {1, 302, TBSTATE_ENABLED | TBSTATE_CHECKED, TBSTYLE_CHECK, {}, 0, 0};
  SendMessage(bar, TB_ADDBUTTONS, 3, reinterpret_cast<LPARAM>(buttons));
  EXPECT_EQ(SendMessage(bar, TB_BUTTONCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(bar, TB_COMMANDTOINDEX, 302, 0), 2);
  EXPECT_TRUE(SendMessage(bar, TB_ISBUTTONCHECKED, 302, 0));
  SendMessage(bar, TB_CHECKBUTTON, 302, MAKELPARAM(0, 0));
  EXPECT_FALSE(SendMessage(bar, TB_ISBUTTONCHECKED, 302, 0));
  SendMessage(bar, TB_ENABLEBUTTON, 301, MAKELPARAM(0, 0));
  EXPECT_FALSE(SendMessage(bar, TB_ISBUTTONENABLED, 301, 0));
  EXPECT_EQ(SendMessage(bar, TB_ISBUTTONCHECKED, 999, 0), -1);
}

// A status window's parts stand sunken from two pixels below its top to its bottom, each from the right
// edge of the one before to its own: the shadow colour along the top and left, the highlight along the
// bottom and right (the corners at the bottom left and top right are the highlight's), the face inside;
// a part without borders is all face.
TEST_F(Controls, AStatusWindowsPartsStandSunkenInTheirBorders) {
  HWND parent = Make("ControlsRecorder", WS_OVERLAPPEDWINDOW);
  HWND status = CreateStatusWindow(WS_CHILD | WS_VISIBLE, "", parent, 7);
  ASSERT_NE(status, nullptr);
  made_.push_back(status);
  MoveWindow(status, 0, 170, 300, 30, TRUE);
  const int rights[] = {100, 220, -1};
  SendMessage(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(rights));
  SendMessage(status, SB_SETTEXT, 2 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(""));
  QWidget* widget = platform::internal::WidgetOf(status);
  ASSERT_NE(widget, nullptr);
  const QImage picture = widget->grab().toImage();
  ASSERT_EQ(picture.size(), QSize(300, 30));
  const auto colour = [](int index) {
    const COLORREF c = GetSysColor(index);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
  };
  const QRgb shadow = colour(COLOR_BTNSHADOW), highlight = colour(COLOR_BTNHIGHLIGHT), face = colour(COLOR_BTNFACE);
  ASSERT_NE(shadow, face);
  ASSERT_NE(highlight, face);
  struct Case {
    int x, y;
    QRgb expected;
    const char* where;
  };
  const std::vector<Case> cases = {
      {50, 0, face, "above the first part"},         {50, 1, face, "above the first part"},
      {50, 2, shadow, "the first part's top"},       {0, 15, shadow, "its left"},
      {50, 29, highlight, "its bottom"},             {99, 15, highlight, "its right"},
      {0, 2, shadow, "its top left corner"},         {99, 2, highlight, "its top right corner"},
      {0, 29, highlight, "its bottom left corner"},  {99, 29, highlight, "its bottom right corner"},
      {50, 15, face, "its inside"},                  {1, 3, face, "its inside by the top left corner"},
      {98, 28, face, "its inside by the bottom right"}, {100, 2, shadow, "the second part's top left"},
      {100, 15, shadow, "the second part's left"},   {219, 15, highlight, "the second part's right"},
      {160, 29, highlight, "the second part's bottom"}, {220, 2, face, "the borderless part's top"},
      {220, 15, face, "the borderless part's left"}, {299, 29, face, "the borderless part's corner"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(picture.pixel(c.x, c.y), c.expected) << c.where << " (" << c.x << ", " << c.y << ")";
}

// UpdateWindow paints a status window at once when a part, a text, a text drawn over it or its size
// changed since it was last painted, and not when the program sets the same parts and texts again (as
// it does at every change of its state).
TEST_F(Controls, AStatusWindowIsPaintedAtOnceWhenItChanged) {
  HWND parent = Make("ControlsRecorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND status = CreateStatusWindow(WS_CHILD | WS_VISIBLE, "", parent, 7);
  ASSERT_NE(status, nullptr);
  made_.push_back(status);
  QWidget* widget = platform::internal::WidgetOf(status);
  ASSERT_NE(widget, nullptr);
  ASSERT_TRUE(widget->isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(widget->window()));
  class PaintCount final : public QObject {
   public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++count;
      return false;
    }
  } paints;
  widget->installEventFilter(&paints);
  const auto setParts = [status](std::vector<int> rights) {
    SendMessage(status, SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
  };
  const auto setText = [status](WPARAM part, const char* text) {
    SendMessage(status, SB_SETTEXT, part, reinterpret_cast<LPARAM>(text));
  };
  const RECT over{4, 4, 60, 16};
  struct Step {
    const char* change;
    std::function<void()> make;
    bool painted;
  };
  const std::vector<Step> steps = {
      {"the parts set", [&] { setParts({100, -1}); }, true},
      {"the same parts again", [&] { setParts({100, -1}); }, false},
      {"a text", [&] { setText(0, "Ready"); }, true},
      {"the same text again", [&] { setText(0, "Ready"); }, false},
      {"another text", [&] { setText(0, "Busy"); }, true},
      {"the same text without borders", [&] { setText(0 | SBT_NOBORDERS, "Busy"); }, true},
      {"the other part's same empty text", [&] { setText(1, ""); }, false},
      {"a text drawn over the first part", [&] { platform::DrawStatusWindowText(status, &over, "Over", 0); }, true},
      {"the first part's text set again, which takes the drawn text away", [&] { setText(0 | SBT_NOBORDERS, "Busy"); }, true},
      {"the same parts with a drawn text", [&] {
         platform::DrawStatusWindowText(status, &over, "Over", 0);
         UpdateWindow(status);
         setParts({100, -1});
       }, true},
      {"other parts", [&] { setParts({150, -1}); }, true},
      {"a new size", [&] { MoveWindow(status, 0, 150, 280, 30, TRUE); }, true},
      {"the same again after all", [&] {
         setParts({150, -1});
         setText(0 | SBT_NOBORDERS, "Busy");
       }, false},
  };
  for (const Step& step : steps) {
    step.make();
    paints.count = 0;
    UpdateWindow(status);
    EXPECT_EQ(paints.count > 0, step.painted) << step.change;
  }
  widget->removeEventFilter(&paints);
}

}  // namespace
