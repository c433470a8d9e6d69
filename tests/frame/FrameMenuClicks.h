// The frame's commands chosen as a person chooses them on a display: the frame placed where the clicks are
// computed, the menu bar's title clicked, then the item in the menu that opened. Items are looked for in
// every menu of the bar, each opened with a click (a menu fills its items in as it opens).
#pragma once

#include "desk/WindowShell.h"
#include "platform/WinControls.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"
#include "platform/internal/Core.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/MouseInput.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace velto::test {

// The frame shown at the place and size the clicks assume; waits until the window system has put it there.
inline void PlaceFrameForClicks() {
  HWND frame = kvShell->GetFrame();
  RECT r{};
  GetWindowRect(frame, &r);
  if (IsWindowVisible(frame) && r.left == 0 && r.top == 0 && r.right == 1100 && r.bottom == 800) return;
  ShowWindow(frame, SW_SHOWNORMAL);
  MoveWindow(frame, 0, 0, 1100, 800, TRUE);
  Settle();
}

inline QMenuBar* FrameMenuBar() {
  if (!kvShell) return nullptr;
  const auto record = platform::internal::FindWindowRecord(kvShell->GetFrame());
  return record && record->widget ? record->widget->findChild<QMenuBar*>() : nullptr;
}

// Runs the waiting messages as the program's own loop does (its shortcut keys translated) until none come.
inline void SettleAsTheLoop() {
  QElapsedTimer wait;
  wait.start();
  for (int idle = 0; wait.elapsed() < 2000 && idle < 5;) {
    QApplication::processEvents();
    MSG msg{};
    bool any = false;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      kvShell->ProcessMessage(msg);
    }
    idle = any ? 0 : idle + 1;
  }
  Settle();
}

// A left click at `at` (in w's coordinates) on the widget that is there.
inline void ClickAt(QWidget* w, QPoint at) {
  QWidget* target = w->childAt(at);
  if (!target) target = w;
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(w, at));
  PumpMessages();
}

// A key typed in a window as a person types it there: the key's press and release go to the window's
// widget, and the program's loop runs on (its shortcut keys translated) until it has settled.
inline void PressKeyIn(HWND window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const auto record = platform::internal::FindWindowRecord(window);
  QWidget* widget = record ? record->widget.data() : nullptr;
  if (!widget) return;
  QTest::keyClick(widget, key, modifiers);
  SettleAsTheLoop();
}

// Escape pressed until no menu is open and the bar has let go of the keys (the first Escape closes a menu
// and leaves the bar holding the focus, where a click on another title opens nothing).
inline void CloseOpenMenus() {
  while (QWidget* popup = QApplication::activePopupWidget()) {
    QTest::keyClick(popup, Qt::Key_Escape);
    PumpMessages();
  }
  if (QMenuBar* bar = FrameMenuBar(); bar && bar->hasFocus()) {
    QTest::keyClick(bar, Qt::Key_Escape);
    PumpMessages();
  }
}

// The item of `menu` that gives command `id`, or null.
inline QAction* ItemOfCommand(QMenu* menu, UINT id) {
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && a->data().toUInt() == id) return a;
  return nullptr;
}

// Waits until `menu` has come up; whether it has. A submenu comes up after its own
// delay: the wait leaves the processor to the program and the display meanwhile, and on a busy machine the
// display may take seconds. The program fills a menu's items in as it comes up, before it is shown.
// A menu the frame's bar let go meanwhile (the frame put up another window's menus) is gone: not come up.
inline bool WaitForMenu(QMenu* menu) {
  const QPointer<QMenu> watched(menu);
  QElapsedTimer wait;
  wait.start();
  while (watched && !watched->isVisible() && wait.elapsed() < 10000) {
    PumpMessages();
    if (watched && !watched->isVisible()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return watched && watched->isVisible();
}

// The submenu of `entry` in the open `menu` opened as a person opens it, and waited for: the hand on the
// entry, a click on it; when the submenu has not come up, Right typed while the entry is the menu's
// current one (it opens the submenu at once, with no delay of its own), else the entry clicked again. On a
// busy display the submenu's delay may run out after a crossing of the pointer, reported late, took the
// entry away from the click. Whether the submenu came up; one that did not after every try is told on the
// error stream, with what the menu showed, for the test's failure to name.
inline bool OpenSubmenu(QMenu* menu, QAction* entry) {
  const QPointer<QMenu> holder(menu);
  const QPointer<QAction> watched(entry);
  const QPointer<QMenu> sub(entry ? entry->menu() : nullptr);
  if (!sub) return false;
  const bool onDisplay = QGuiApplication::platformName() != QLatin1String("offscreen");
  // Until the submenu is up, or the menu that holds it closed (nothing comes up from a closed menu).
  const auto cameUp = [&] {
    QElapsedTimer wait;
    wait.start();
    while (sub && !sub->isVisible() && holder && holder->isVisible() && wait.elapsed() < 10000) {
      PumpMessages();
      if (sub && !sub->isVisible()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return sub && sub->isVisible();
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!holder || !holder->isVisible() || !watched || !sub) break;
    const QPoint at = holder->actionGeometry(watched).center();
    if (onDisplay) PointerTo(holder->mapToGlobal(at));
    ClickAt(holder, at);
    if (cameUp()) return true;
    if (holder && holder->isVisible() && watched && holder->activeAction() == watched) {
      QTest::keyClick(holder, Qt::Key_Right);
      PumpMessages();
      if (cameUp()) return true;
    }
  }
  std::fprintf(stderr, "menu search: the submenu \"%s\" of \"%s\" did not come up after three tries (%s)\n",
               watched ? QString(watched->text()).remove('&').toUtf8().constData() : "(its entry went)",
               holder ? QString(holder->title()).remove('&').toUtf8().constData() : "(gone)",
               !holder                     ? "its menu went"
               : !holder->isVisible()      ? "its menu closed"
               : !sub                      ? "the submenu went"
               : holder->activeAction() == watched ? "the entry is current"
                                                   : "another entry is current");
  return false;
}

// The open menu that shows command `id`: `menu` itself, or one of its submenus (and theirs), each opened
// with a click on its entry and closed again with Escape when the item is not there; null when none is.
// `*missed` is set when a submenu did not come up, so that the item may lie where it was not looked for.
inline QMenu* OpenMenuHolding(QMenu* menu, UINT id, bool* missed) {
  if (ItemOfCommand(menu, id)) return menu;
  for (QAction* entry : menu->actions()) {
    QMenu* sub = entry->menu();
    if (!sub || !entry->isVisible() || !entry->isEnabled()) continue;
    if (!OpenSubmenu(menu, entry)) {
      *missed = true;
      continue;
    }
    if (QMenu* holder = OpenMenuHolding(sub, id, missed)) return holder;
    QTest::keyClick(sub, Qt::Key_Escape);
    PumpMessages();
  }
  return nullptr;
}

// kNotTaken: the item was there and enabled, but neither the clicks nor the keys chose it.
enum class MenuChoice { kChosen, kGreyed, kMissing, kNotTaken };

// The title of the bar's menu where each command's item was found last: a person who has used an item
// goes to its menu first. Only the order of the search depends on it.
inline std::map<UINT, QString>& MenuTitleOfCommand() {
  static std::map<UINT, QString> titles;
  return titles;
}

// The hand rested on the bar, past its last title, before a menu of the bar is opened. A pointer left where
// the menu comes up (over the entry of a submenu read before) puts the menu under the pointer as it shows:
// the window manager, whose focus follows the pointer, then gives the focus to whatever lies under the
// pointer, and when it does so after the menu has taken the keyboard, the program is told it lost its
// activation and every menu closes (on a busy machine, about one opening in thirty). Past the titles, the
// pointer makes no title current when the display reports it late, and no menu comes up under it.
inline void RestPointerOnBar(QMenuBar* bar) {
  int end = 0;
  for (QAction* a : bar->actions())
    if (a->isVisible()) end = std::max(end, bar->actionGeometry(a).right());
  if (end + 8 >= bar->width()) return;
  PointerTo(bar->mapToGlobal(QPoint((end + bar->width()) / 2, bar->height() / 2)));
}

// The bar's menu titled `title` (its text as the bar holds it, '&' included) opened with a click on the title,
// waiting until it has come up; the menu, or null when the bar has no such title (or it is greyed) or
// it did not open. A click that landed while the frame was putting up another window's menus opens
// nothing: the same title is clicked once more, on the bar as it is then.
inline QMenu* OpenBarMenu(const QString& title) {
  for (int click = 0; click < 2; ++click) {
    CloseOpenMenus();
    QMenuBar* bar = FrameMenuBar();
    if (!bar) return nullptr;
    QAction* top = nullptr;
    for (QAction* a : bar->actions())
      if (a->menu() && a->isVisible() && a->text() == title) top = a;
    if (!top || !top->isEnabled()) return nullptr;
    QMenu* menu = top->menu();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) RestPointerOnBar(bar);
    ClickAt(bar, bar->actionGeometry(top).center());
    if (WaitForMenu(menu)) return menu;
  }
  return nullptr;
}

// Opens the bar's menus (and their submenus) with clicks in turn until one holds the item of command `id`,
// the menu that held it last time first; the item, its menu left open, or null with every menu closed.
// The bar is read afresh before each click, as the frame puts up the menus of the window that has become
// active.
inline QAction* OpenFrameMenuItem(UINT id, QMenu** holder) {
  PlaceFrameForClicks();
  SettleAsTheLoop();
  const auto known = MenuTitleOfCommand().find(id);
  // A search that found no item after a submenu did not come up (a menu closed under the hand) is made
  // once more, as a person looks again.
  bool missed = false;
  for (int pass = 0; pass < 2 && (pass == 0 || missed); ++pass) {
    missed = false;
    // k = -1: the menu that held the item last; then every menu of the bar in turn.
    for (int k = known != MenuTitleOfCommand().end() ? -1 : 0;; ++k) {
      CloseOpenMenus();
      QMenuBar* bar = FrameMenuBar();
      if (!bar) return nullptr;
      QAction* top = nullptr;
      int shown = 0;
      for (QAction* a : bar->actions()) {
        if (!a->menu() || !a->isVisible()) continue;
        if (k < 0 ? a->text() == known->second : shown == k) top = a;
        ++shown;
      }
      if (!top) {
        if (k < 0) continue;
        break;
      }
      const QString title = top->text();
      QMenu* opened = top->isEnabled() ? OpenBarMenu(title) : nullptr;
      if (!opened) continue;
      if (QMenu* menu = OpenMenuHolding(opened, id, &missed)) {
        MenuTitleOfCommand()[id] = title;
        *holder = menu;
        return ItemOfCommand(menu, id);
      }
    }
  }
  CloseOpenMenus();
  return nullptr;
}

// Plain item `item` of the open `menu` clicked with the hand on it; whether it was chosen. A menu chooses
// the item under a release only while that item is its current one: on a busy display a crossing of the
// pointer reported late can make another current, and the click chooses nothing and leaves the menu up.
// The item is then clicked again, and at the third time chosen with the keys (made current, Enter), as a
// person would. An item the program draws itself (a widget in the menu) takes the click on its widget;
// either way the choice is heard from the item's action.
inline bool ChooseMenuItem(QMenu* menu, QAction* item) {
  const QPointer<QMenu> holder(menu);
  const QPointer<QAction> watched(item);
  bool chosen = false;
  const QMetaObject::Connection heard = QObject::connect(item, &QAction::triggered, [&chosen] { chosen = true; });
  for (int attempt = 0; attempt < 3 && !chosen && holder && holder->isVisible() && watched; ++attempt) {
    PointerTo(holder->mapToGlobal(holder->actionGeometry(watched).center()));
    // The display's report of the hand may have closed the menu meanwhile, or made its items anew.
    if (!holder || !holder->isVisible() || !watched) break;
    if (attempt < 2) {
      // The widget under the item is found and clicked at once: the program may make its items anew
      // whenever events run.
      ClickAt(holder, holder->actionGeometry(watched).center());
    } else {
      holder->setActiveAction(watched);
      QTest::keyClick(holder, Qt::Key_Return);
    }
    QElapsedTimer wait;
    wait.start();
    while (!chosen && holder && holder->isVisible() && wait.elapsed() < 5000) PumpMessages();
  }
  QObject::disconnect(heard);
  return chosen;
}

// Chooses command `id` with the mouse: the bar's menus (and their submenus) opened in turn until one holds
// the item, which is clicked when enabled. Every menu is closed again before this returns.
inline MenuChoice ChooseFromFrameMenu(UINT id) {
  // An item whose menu closed under the hand before it was chosen is looked for once more.
  for (int look = 0; look < 2; ++look) {
    QMenu* menu = nullptr;
    QAction* item = OpenFrameMenuItem(id, &menu);
    if (!item) return look == 0 ? MenuChoice::kMissing : MenuChoice::kNotTaken;
    if (!item->isEnabled()) {
      CloseOpenMenus();
      return MenuChoice::kGreyed;
    }
    const bool chosen = ChooseMenuItem(menu, item);
    CloseOpenMenus();
    SettleAsTheLoop();
    if (chosen) return MenuChoice::kChosen;
  }
  return MenuChoice::kNotTaken;
}

// The item of command `id` as its menu shows it when opened with a click: whether it is there, enabled,
// checked. Every menu is closed again before this returns.
struct FrameMenuItemState {
  bool found = false;
  bool enabled = false;
  bool checked = false;
};
inline FrameMenuItemState ReadFrameMenuItem(UINT id) {
  QMenu* menu = nullptr;
  QAction* item = OpenFrameMenuItem(id, &menu);
  FrameMenuItemState state;
  if (item) state = {true, item->isEnabled(), item->isChecked()};
  CloseOpenMenus();
  return state;
}

// Clicks the button of command `id` on a tool bar (the project bar, a view's bar) where it is drawn; a
// button the bar has no room for is chosen from the menu of the bar's extension button, which lists the
// rest. False when the bar has no such button, or it is greyed.
inline bool ClickToolbarButton(HWND toolbar, UINT id) {
  const auto record = toolbar ? platform::internal::FindWindowRecord(toolbar) : nullptr;
  auto* widget = record ? qobject_cast<QToolBar*>(record->widget) : nullptr;
  const LRESULT index = widget ? SendMessage(toolbar, TB_COMMANDTOINDEX, id, 0) : -1;
  if (index < 0 || SendMessage(toolbar, TB_ISBUTTONENABLED, id, 0) <= 0) return false;
  RECT r{};
  if (!SendMessage(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r))) return false;
  const QRect place(r.left, r.top, r.right - r.left, r.bottom - r.top);
  QWidget* there = widget->childAt(place.center());
  if (there && there->geometry() == place) {
    ClickAt(widget, place.center());
    SettleAsTheLoop();
    return true;
  }
  // Not on the bar: the extension button's menu, which runs a loop of its own while it is up, holds it.
  auto* more = widget->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
  if (!more || !more->isVisible() || index >= widget->actions().size()) return false;
  QAction* action = widget->actions()[static_cast<int>(index)];
  bool chosen = false;
  int looks = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) return;
    watch.stop();
    if (menu->actions().contains(action)) {
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
      chosen = true;
    } else {
      QTest::keyClick(menu, Qt::Key_Escape);
    }
    ++looks;
  });
  watch.start(20);
  QTest::mouseClick(more, Qt::LeftButton);
  watch.stop();
  CloseOpenMenus();
  SettleAsTheLoop();
  return chosen && looks == 1;
}

}  // namespace velto::test
