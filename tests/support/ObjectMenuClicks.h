// An object's menu used as a person uses it: the reference book opened from the Project menu and set to
// every kind, the object's row right-clicked there, and the item clicked in the menu that comes up (in a
// submenu opened with a click on its entry when the item lies there).
#pragma once

#include "Interface/RefBook.h"
#include "model/Passport.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/support/MouseInput.h"
#include "tests/support/ShownWidgetWatch.h"

#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QWidgetAction>

namespace velto::test {

// The reference book opened from the frame's menu when it is not open, made to show every kind with its
// kinds button; null when it did not open or its kinds menu offered no such entry.
inline velto::iface::RefBook* OpenBookOnEveryKind() {
  if (!velto::iface::GetRefBook() && ChooseFromFrameMenu(2205) != MenuChoice::kChosen) return nullptr;
  velto::iface::RefBook* book = velto::iface::GetRefBook();
  if (!book || book->Kind() == 0) return book;
  bool chosen = false;
  {
    const auto watch = ChooseWhenMenuShown(0, &chosen);
    QTest::mouseClick(book->Button(101), Qt::LeftButton);
    PumpMessages();
  }
  return chosen && book->Kind() == 0 ? book : nullptr;
}

// Item `id` of the open menu clicked, or of one of its submenus, each opened with a click on its entry
// (a submenu fills its items in as it opens) and closed again when the item is not there; whether the
// item was found shown and enabled, and clicked.
inline bool ClickMenuCommand(QMenu* menu, unsigned id, int depth = 0) {
  for (QAction* a : menu->actions()) {
    // A menu of columns is one grid of cells, each with the item it shows (in the order of the cells).
    if (auto* grid = qobject_cast<QWidgetAction*>(a) ? static_cast<QWidgetAction*>(a)->defaultWidget() : nullptr;
        grid && grid->layout() && a->data().toUInt() == 0) {
      const auto items = grid->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
      for (int k = 0; k < items.size() && k < grid->layout()->count(); ++k) {
        QWidget* cell = grid->layout()->itemAt(k)->widget();
        if (items[k]->data().toUInt() != id || !cell) continue;
        if (!cell->isVisible() || !cell->isEnabled() || !items[k]->isEnabled()) return false;
        PointerTo(cell->mapToGlobal(cell->rect().center()));
        QTest::mouseMove(cell, cell->rect().center());
        QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
        return true;
      }
    }
    if (a->isSeparator() || a->menu() || a->data().toUInt() != id) continue;
    if (!a->isVisible() || !a->isEnabled()) return false;
    return ChooseMenuItem(menu, a);
  }
  if (depth >= 3) return false;
  // The submenus from the last: the settings' submenus stand at the menu's end, and a submenu left for the
  // next one above is not passed over by the hand.
  const auto entries = menu->actions();
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    QAction* a = *e;
    QMenu* sub = a->menu();
    if (!sub || !a->isVisible() || !a->isEnabled()) continue;
    // The hand goes to the entry first: a pointer left over another entry would make that one current
    // once the display reports it, and close the submenu opened here.
    const QPoint entry = menu->actionGeometry(a).center();
    PointerTo(menu->mapToGlobal(entry));
    QTest::mouseMove(menu, entry);
    if (!OpenSubmenu(menu, a)) continue;
    if (ClickMenuCommand(sub, id, depth + 1)) return true;
    // Closed again with the key that goes back to the menu above (a submenu may lie over the entries
    // below its own, where the next click would land on it).
    QTest::keyClick(sub, Qt::Key_Left);
    QElapsedTimer wait;
    wait.start();
    while (sub->isVisible() && wait.elapsed() < 5000) PumpMessages();
    if (!menu->isVisible()) return false;
  }
  return false;
}

// Clicks the item of command `id` in the next popup menu shown (in a submenu, opened with a click on its
// entry, when it lies there); a menu without it, or with it greyed, is closed with Escape. `chosen`
// tells which.
inline std::unique_ptr<ShownWidgetWatch> ChooseCommandWhenMenuShown(unsigned id, bool* chosen) {
  *chosen = false;
  return WhenMenuShown([id, chosen](QMenu* menu) {
    *chosen = ClickMenuCommand(menu, id);
    for (int k = 0; !*chosen && k < 5 && QApplication::activePopupWidget(); ++k)
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  });
}

// The object's menu brought up with a right click on its row of the reference book (the frame shown where
// the clicks are computed, the book opened and set to every kind first): the button pressed on the row,
// the context-menu request the window system makes of the press, the button let go. Its item of command
// `id` is clicked while the menu is up; whether it was shown, enabled and clicked. The command has run
// when this returns (the menu's loop ends with it); a book opened for the click is closed again from the
// Project menu.
inline bool ChooseInObjectMenu(mvkPassport* object, unsigned id) {
  PlaceFrameForClicks();
  const bool wasOpen = velto::iface::GetRefBook() != nullptr;
  velto::iface::RefBook* book = OpenBookOnEveryKind();
  QTreeWidgetItem* row = book && object ? book->FindItem(object, true) : nullptr;
  if (!row) return false;
  QTreeWidget* tree = book->Tree();
  tree->scrollToItem(row);
  PumpMessages();
  QWidget* viewport = tree->viewport();
  const QPoint at = tree->visualItemRect(row).center();
  bool chosen = false;
  {
    const auto watch = ChooseCommandWhenMenuShown(id, &chosen);
    QTest::mouseMove(viewport, at);
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &request);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at);
    PumpMessages();
  }
  if (!wasOpen && velto::iface::GetRefBook()) ChooseFromFrameMenu(2205);
  return chosen;
}

}  // namespace velto::test
