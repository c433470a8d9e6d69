// The frame's commands chosen as a person chooses them on a display: the frame placed where the clicks are
// computed, the menu bar's title clicked, then the item in the menu that opened. Items are looked for in
// every menu of the bar, each opened with a click (a menu fills its items in as it opens).
#pragma once

#include "desk/WindowShell.h"
#include "platform/WinUser.h"
#include "platform/internal/Core.h"
#include "tests/shell/ShellTestSupport.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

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

enum class MenuChoice { kChosen, kGreyed, kMissing };

// Chooses command `id` with the mouse: the bar's menus opened in turn until one holds the item, which is
// clicked when enabled. The bar is read afresh before each click, as the frame puts up the menus of the
// window that has become active. Every menu is closed again before this returns.
inline MenuChoice ChooseFromFrameMenu(UINT id) {
  PlaceFrameForClicks();
  SettleAsTheLoop();
  for (int k = 0;; ++k) {
    CloseOpenMenus();
    QMenuBar* bar = FrameMenuBar();
    if (!bar) return MenuChoice::kMissing;
    QAction* top = nullptr;
    int shown = 0;
    for (QAction* a : bar->actions())
      if (a->menu() && a->isVisible() && shown++ == k) top = a;
    if (!top) return MenuChoice::kMissing;
    if (!top->isEnabled()) continue;
    ClickAt(bar, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    QElapsedTimer wait;
    wait.start();
    while (!menu->isVisible() && wait.elapsed() < 3000) PumpMessages();
    if (!menu->isVisible()) continue;
    QAction* item = ItemOfCommand(menu, id);
    if (!item) continue;
    if (!item->isEnabled()) {
      CloseOpenMenus();
      return MenuChoice::kGreyed;
    }
    ClickAt(menu, menu->actionGeometry(item).center());
    CloseOpenMenus();
    SettleAsTheLoop();
    return MenuChoice::kChosen;
  }
}

}  // namespace velto::test
