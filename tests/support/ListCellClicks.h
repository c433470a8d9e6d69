// A user's clicks on the cells of report lists (the platform's list view, drawn by a Qt item view) and
// the keys typed into the field that edits a cell in place.
#pragma once

#include "platform/WinListView.h"
#include "platform/internal/QtBridge.h"
#include "tests/shell/ShellTestSupport.h"
#include "texted/ListCellEdit.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace velto::test {

// The pointer to the middle of the cell, and the button (the left one unless told) pressed and released
// there. The list (its dialog just shown, still being placed by the window manager) may move while the
// pointer does: the pointer is moved again until the cell stays where it is and the pointer is on it,
// since the program looks for the cell under the pointer. Then the list's window is the active one, as a
// click makes it, and the program has taken what the window system told it meanwhile: a window manager
// whose focus follows the pointer activates the window the pointer entered when it gets round to it, and
// an activation that came after the click would take the focus from the cell field the click opened
// (which closes it).
inline void ClickListCell(HWND list, int row, int column, Qt::MouseButton button = Qt::LeftButton) {
  SendMessage(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
  QApplication::processEvents();
  QWidget* viewport = static_cast<QAbstractScrollArea*>(platform::internal::WidgetOf(list))->viewport();
  const auto cellCentre = [&](QPoint* at) {
    RECT r{LVIR_LABEL, column, 0, 0};
    if (!SendMessage(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r))) return false;
    *at = QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2) - viewport->pos();
    return true;
  };
  QPoint at;
  QElapsedTimer settling;
  settling.start();
  for (bool ready = false; !ready;) {
    if (QApplication::activeWindow() != viewport->window()) {
      ASSERT_TRUE(ActivateAndWait(list)) << "the list's window is the active one";
    }
    ASSERT_TRUE(cellCentre(&at));
    for (;;) {
      const QPoint global = viewport->mapToGlobal(at);
      QCursor::setPos(global);
      PumpMessages();
      QPoint now;
      ASSERT_TRUE(cellCentre(&now));
      if ((now == at && viewport->mapToGlobal(now) == global && QCursor::pos() == global) || settling.elapsed() > 10000) break;
      at = now;
    }
    Settle();
    QPoint now;
    ASSERT_TRUE(cellCentre(&now));
    ready = (QApplication::activeWindow() == viewport->window() && now == at && QCursor::pos() == viewport->mapToGlobal(at)) ||
            settling.elapsed() > 20000;
  }
  QTest::mouseClick(viewport, button, Qt::NoModifier, at);
  PumpMessages();
}

// The cell field a click opened, once it is open (a click opens it after the double-click time, later on a
// busy machine); null when none opens within the limit.
inline HWND OpenedCellEdit(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  WaitFor([] { return GetListViewCellEdit() != nullptr; }, limit);
  return GetListViewCellEdit();
}

// A click on the cell and the field it opens, or null. When the field closed because the window system
// took the activation from the list's window meanwhile (a window manager whose focus follows the pointer
// hands it round when the pointer crosses into another window, late on a busy machine), the person
// clicks once more in the window that has become active again.
inline HWND ClickCellForField(HWND list, int row, int column) {
  for (int click = 0; click < 3; ++click) {
    ClickListCell(list, row, column);
    if (HWND edit = OpenedCellEdit()) return edit;
    QWidget* widget = platform::internal::WidgetOf(list);
    if (widget && QApplication::activeWindow() == widget->window()) return nullptr;
  }
  return nullptr;
}

inline std::string ListCellText(HWND list, int row, int column) {
  char buffer[256] = {};
  LVITEM item{LVIF_TEXT, row, column, 0, 0, buffer, 256, 0, 0};
  SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return buffer;
}

// Types the text over the whole text of the open cell field and presses Enter; the field open after it
// (null: it closed).
inline HWND TypedIntoCell(const char* text) {
  HWND edit = GetListViewCellEdit();
  auto* field = edit ? qobject_cast<QLineEdit*>(platform::internal::WidgetOf(edit)) : nullptr;
  if (!field) return nullptr;
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, QString::fromLatin1(text));
  QTest::keyClick(field, Qt::Key_Return);
  PumpMessages();
  return GetListViewCellEdit();
}

}  // namespace velto::test
