// A child window of the frame used as a person uses it: made the active one with a click on its caption,
// its commands chosen on the menu bar the frame shows for it, its tool-bar buttons and a property sheet's
// tabs clicked with the mouse.
#pragma once

#include "platform/WinControls.h"
#include "platform/WinPropSheet.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"
#include "platform/internal/Core.h"
#include "platform/internal/QtBridge.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/support/MouseInput.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeySequence>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velto::test {

// The frame's active child window.
inline HWND ActiveChild() {
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  return client ? reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
}

// What the window system and the program each hold active, for a failure's message.
inline std::string ActivationState(HWND frame) {
  const auto name = [](QObject* o) {
    return o ? std::string(o->metaObject()->className()) + "/" + o->objectName().toStdString() : std::string("none");
  };
  std::string s = " (program's active " + std::to_string(reinterpret_cast<std::uintptr_t>(GetActiveWindow())) +
                  ", frame enabled " + std::to_string(IsWindowEnabled(frame)) + ", focus window " +
                  name(QGuiApplication::focusWindow()) + ", active widget " + name(QApplication::activeWindow()) +
                  ", modal " + name(QApplication::activeModalWidget()) + "; shown:";
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible())
      s += " " + name(top) + "=" + std::to_string(reinterpret_cast<std::uintptr_t>(platform::internal::WindowOf(top)));
  return s + ")";
}

// A click in the middle of the child's caption; waits until the frame is the active window (as the
// window manager makes it on a click, late on a busy machine) and the child its active child. The
// window system's pointer goes to the caption first, as the hand puts it there: a window manager whose
// focus follows the pointer would otherwise hand the frame's activation to the window under it. The
// activation is asked for again while it has not come, since a window manager busy with a window that
// just closed may give the focus elsewhere after the first request.
inline void ClickCaption(HWND child) {
  const auto record = platform::internal::FindWindowRecord(child);
  auto* sub = record && record->widget ? qobject_cast<QMdiSubWindow*>(record->widget->parentWidget()) : nullptr;
  ASSERT_NE(sub, nullptr) << "a child window of the frame";
  HWND frame = kvShell->GetFrame();
  const int caption = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
  const QPoint at(sub->width() / 3, caption / 2);
  PointerTo(sub->mapToGlobal(at));
  QElapsedTimer wait;
  wait.start();
  for (qint64 asked = -1000, round = 0; GetActiveWindow() != frame && wait.elapsed() < 20000;) {
    if (wait.elapsed() - asked >= 1000) {
      // The hand moves a little on the caption each time: the window system then reports the pointer
      // afresh, and the request goes with the time of that report; a request stamped before the window
      // manager's last change of the focus would be ignored.
      if (round++ > 0) PointerTo(sub->mapToGlobal(at + QPoint(round % 2, 0)));
      sub->window()->activateWindow();
      asked = wait.elapsed();
    }
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(GetActiveWindow(), frame) << "the frame clicked is the active window" << ActivationState(frame);
  if (ActiveChild() != child) {
    QTest::mouseMove(sub, at);
    QTest::mouseClick(sub, Qt::LeftButton, Qt::NoModifier, at);
    wait.restart();
    while (ActiveChild() != child && wait.elapsed() < 20000) PumpMessages();
  }
  ASSERT_EQ(ActiveChild(), child) << "the clicked window is the active one (shown " << sub->isVisible() << ", enabled " << IsWindowEnabled(child) << ", caption " << sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub) << ", active " << (sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub) << ", at "
                                  << sub->x() << "," << sub->y() << " " << sub->width() << "x" << sub->height() << ")";
  SettleAsTheLoop();
}

// The sub-window that holds a child window of the frame.
inline QMdiSubWindow* SubWindowOf(HWND child) {
  const auto record = platform::internal::FindWindowRecord(child);
  return record && record->widget ? qobject_cast<QMdiSubWindow*>(record->widget->parentWidget()) : nullptr;
}

// The child's system menu brought up as a right click on its caption brings it up (the window system turns
// the click into a context-menu request), and the item `pick` finds in it clicked while the menu is up (it
// runs a loop of its own); whether an enabled item was found and clicked. The frame is placed where the
// clicks are computed and the child made active first.
inline bool ChooseInSystemMenu(HWND child, const std::function<QAction*(QMenu*)>& pick) {
  PlaceFrameForClicks();
  ClickCaption(child);
  QMdiSubWindow* sub = SubWindowOf(child);
  QMenu* menu = sub ? sub->systemMenu() : nullptr;
  if (!menu) return false;
  bool chosen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!menu->isVisible()) return;
    watch.stop();
    QAction* item = pick(menu);
    if (item && item->isVisible() && item->isEnabled()) {
      QTest::mouseMove(menu, menu->actionGeometry(item).center());
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
      chosen = true;
    } else {
      QTest::keyClick(menu, Qt::Key_Escape);
    }
  });
  watch.start(20);
  const int caption = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
  const QPoint at(sub->width() / 3, caption / 2);
  QTest::mouseMove(sub, at);
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, sub->mapToGlobal(at));
  QApplication::sendEvent(sub, &request);
  watch.stop();
  CloseOpenMenus();
  SettleAsTheLoop();
  return chosen;
}

// Item `id` that the child put into its system menu, chosen there with the mouse.
inline void ChooseFromSystemMenu(HWND child, UINT id) {
  char text[256] = {};
  ASSERT_GT(GetMenuString(GetSystemMenu(child, FALSE), id, text, sizeof text, MF_BYCOMMAND), 0) << "item " << id;
  const QString wanted = platform::internal::FromCp1251(text);
  EXPECT_TRUE(ChooseInSystemMenu(child, [&](QMenu* menu) -> QAction* {
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && a->text() == wanted) return a;
    return nullptr;
  })) << "item " << id << " of the system menu shown, enabled and clicked";
}

// The child closed as a person closes it: Close chosen in its system menu.
inline void CloseFromSystemMenu(HWND child) {
  EXPECT_TRUE(ChooseInSystemMenu(child, [](QMenu* menu) -> QAction* {
    for (QAction* a : menu->actions())
      if (a->shortcuts().contains(QKeySequence(QKeySequence::Close)) || QString(a->text()).remove('&') == "Close") return a;
    return nullptr;
  })) << "Close of the system menu shown, enabled and clicked";
}

// Item `id` of a top-level window's own menu (GetSystemMenu) chosen as a person chooses it there: Alt+Space
// typed where the window's focus is brings the menu up (the window manager's caption menu lacks the
// program's items), and the item is clicked while the menu is up (it runs a loop of its own). Whether the
// menu came up and the item was shown, enabled and clicked.
inline bool ChooseFromWindowMenu(HWND window, UINT id) {
  char text[256] = {};
  if (GetMenuString(GetSystemMenu(window, FALSE), id, text, sizeof text, MF_BYCOMMAND) <= 0) return false;
  const QString wanted = platform::internal::FromCp1251(text);
  const auto record = platform::internal::FindWindowRecord(window);
  QWidget* top = record && record->widget ? record->widget->window() : nullptr;
  if (!top || !top->isVisible()) return false;
  QWidget* focus = QApplication::focusWidget();
  QWidget* typedIn = focus && top->isAncestorOf(focus) ? focus : top;
  bool shown = false, chosen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) return;
    watch.stop();
    shown = true;
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && a->text() == wanted && a->isVisible() && a->isEnabled()) {
        QTest::mouseMove(menu, menu->actionGeometry(a).center());
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
        chosen = true;
        return;
      }
    QTest::keyClick(menu, Qt::Key_Escape);
  });
  watch.start(20);
  QTest::keyClick(typedIn, Qt::Key_Space, Qt::AltModifier);
  // The menu comes up when the program's loop takes the key's request.
  QElapsedTimer wait;
  wait.start();
  while (!shown && wait.elapsed() < 10000) SettleAsTheLoop();
  watch.stop();
  CloseOpenMenus();
  SettleAsTheLoop();
  return chosen;
}

// Command `id` of the child chosen on the frame's menu bar with the child made active first.
inline void ChooseInChild(HWND child, UINT id) {
  ClickCaption(child);
  EXPECT_EQ(ChooseFromFrameMenu(id), MenuChoice::kChosen) << "the item of command " << id;
}

// A click on button `id` of a tool bar, on its left part (clear of a drop-down arrow).
inline void ClickBarButton(HWND toolbar, int id) {
  const LRESULT index = SendMessage(toolbar, TB_COMMANDTOINDEX, static_cast<WPARAM>(id), 0);
  ASSERT_GE(index, 0) << "button " << id;
  ASSERT_GT(SendMessage(toolbar, TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0), 0) << "button " << id;
  RECT r{};
  ASSERT_TRUE(SendMessage(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)));
  const auto record = platform::internal::FindWindowRecord(toolbar);
  auto* widget = record ? qobject_cast<QToolBar*>(record->widget) : nullptr;
  ASSERT_NE(widget, nullptr);
  const QPoint at(r.left + (r.right - r.left) / 3, (r.top + r.bottom) / 2);
  // A bar narrower than its buttons hides the last ones behind its extension button.
  auto* button = qobject_cast<QToolButton*>(widget->childAt(at));
  ASSERT_TRUE(button && button->isVisible() && button->objectName() != "qt_toolbar_ext_button") << "button " << id << " shown on the bar";
  // A button hidden behind the extension button keeps a place another button now covers.
  ASSERT_EQ(button->geometry(), QRect(r.left, r.top, r.right - r.left, r.bottom - r.top)) << "button " << id << " at its own place on the bar";
  ClickAt(widget, at);
  SettleAsTheLoop();
}

// A click on tab `index` of a property sheet; the sheet shows that page after it.
inline void ClickSheetTab(HWND sheet, int index) {
  const auto record = platform::internal::FindWindowRecord(sheet);
  QTabBar* tabs = record && record->widget ? record->widget->findChild<QTabBar*>() : nullptr;
  ASSERT_NE(tabs, nullptr) << "the sheet's tabs";
  ASSERT_LT(index, tabs->count());
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
  PumpMessages();
}

// Command `id` of the child chosen on the menu, and in the property sheet it opens the tab `tab` clicked
// before `answer` acts on the sheet.
inline void ChooseSheetTab(HWND child, UINT id, int tab, const std::function<void(HWND sheet)>& answer) {
  platform::SetModalDialogHook([&](HWND sheet, const char*) {
    ClickSheetTab(sheet, tab);
    EXPECT_EQ(SendMessage(sheet, PSM_GETCURRENTPAGEIDX, 0, 0), tab) << "the tab clicked shows its page";
    answer(sheet);
  });
  ChooseInChild(child, id);
  platform::SetModalDialogHook(nullptr);
}

// A left click in the middle of a control (a push button, a check box) of a window or dialog.
inline void ClickControl(HWND control) {
  const auto record = platform::internal::FindWindowRecord(control);
  QWidget* widget = record ? record->widget : nullptr;
  ASSERT_TRUE(widget && widget->isVisible() && widget->isEnabled()) << "a control shown and enabled";
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
  PumpMessages();
}

// Searches an open menu for the item of command `id`, opening its submenus in turn with a click (a
// submenu fills its items in as it opens) and closing each again with Escape when it does not hold it.
inline bool FindInOpenMenu(QMenu* menu, UINT id, QMenu** where, QAction** item, int depth = 0) {
  if (QAction* a = ItemOfCommand(menu, id)) {
    *where = menu;
    *item = a;
    return true;
  }
  if (depth > 3) return false;
  for (QAction* a : menu->actions()) {
    if (!a->menu() || !a->isVisible() || !a->isEnabled()) continue;
    QMenu* sub = a->menu();
    if (!OpenSubmenu(menu, a)) continue;
    if (FindInOpenMenu(sub, id, where, item, depth + 1)) return true;
    if (sub->isVisible()) {
      QTest::keyClick(sub, Qt::Key_Escape);
      PumpMessages();
    }
  }
  return false;
}

// Chooses command `id` with the mouse as ChooseFromFrameMenu does, looking in the submenus of the bar's
// menus as well when no menu of the bar holds it itself.
inline MenuChoice ChooseFromFrameMenus(UINT id) {
  if (const MenuChoice direct = ChooseFromFrameMenu(id); direct != MenuChoice::kMissing) return direct;
  for (std::size_t k = 0;; ++k) {
    CloseOpenMenus();
    QMenuBar* bar = FrameMenuBar();
    std::vector<QAction*> titles;
    for (QAction* a : bar ? bar->actions() : QList<QAction*>())
      if (a->menu() && a->isVisible() && a->isEnabled()) titles.push_back(a);
    if (k >= titles.size()) return MenuChoice::kMissing;
    QMenu* menu = OpenBarMenu(titles[k]->text());
    QMenu* where = nullptr;
    QAction* item = nullptr;
    if (!menu || !FindInOpenMenu(menu, id, &where, &item)) continue;
    const bool enabled = item->isEnabled();
    const bool chosen = enabled && ChooseMenuItem(where, item);
    CloseOpenMenus();
    if (!enabled) return MenuChoice::kGreyed;
    SettleAsTheLoop();
    return chosen ? MenuChoice::kChosen : MenuChoice::kNotTaken;
  }
}

// The frame's menu titled path[0] opened with a click on the bar, then its submenus path[1..] with clicks
// on their entries, and the item of command `id` of the last clicked; false, with the menus closed, when a
// step is missing or the item greyed.
inline bool ChooseAlongMenuPath(const std::vector<QString>& path, UINT id) {
  PlaceFrameForClicks();
  SettleAsTheLoop();
  QMenuBar* bar = FrameMenuBar();
  QMenu* menu = nullptr;
  for (QAction* a : bar && !path.empty() ? bar->actions() : QList<QAction*>())
    if (a->menu() && a->isVisible() && a->isEnabled() && QString(a->text()).remove('&') == path[0]) menu = OpenBarMenu(a->text());
  for (std::size_t k = 1; menu && k < path.size(); ++k) {
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
      if (a->menu() && a->isVisible() && a->isEnabled() && QString(a->text()).remove('&') == path[k]) entry = a;
    if (!entry) {
      menu = nullptr;
      break;
    }
    menu = OpenSubmenu(menu, entry) ? entry->menu() : nullptr;
  }
  QAction* item = menu ? ItemOfCommand(menu, id) : nullptr;
  const bool chosen = item && item->isVisible() && item->isEnabled() && ChooseMenuItem(menu, item);
  CloseOpenMenus();
  SettleAsTheLoop();
  return chosen;
}

}  // namespace velto::test
