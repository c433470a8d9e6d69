// The mouse used on a window as a person uses it: each press, move and release enters Qt where the window
// system's events enter (the top-level window hears it and hands it to the widget under the pointer, or to
// the one that holds the pressed button), the platform layer makes the window's message of it, and the
// program's loop takes that message before the next step. Points are given in the window's client
// coordinates.
#pragma once

#include "platform/WinUser.h"
#include "platform/internal/Core.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/PointerPlace.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <string>

namespace velto::test {

// The widget that shows a window, or null.
inline QWidget* WidgetOfWindow(HWND window) {
  const auto record = window ? platform::internal::FindWindowRecord(window) : nullptr;
  return record ? record->widget.data() : nullptr;
}

// The pointer of the window system put over `global`, as a hand on the mouse puts it before pressing;
// waits until the window system reports it there (code that reads the cursor's place finds it).
inline void PointerTo(QPoint global) {
  if (QCursor::pos() == global) return;
  PlacePointer(global);
  PumpMessages();
}

// Why a window cannot take the mouse, for a failure's message: no widget, or which of its ancestors is hidden.
inline std::string WhyNotShown(HWND window) {
  QWidget* widget = WidgetOfWindow(window);
  if (!widget) return "no widget";
  std::string why;
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    char cls[64] = {};
    if (HWND h = platform::internal::WindowOf(w)) GetClassName(h, cls, sizeof cls);
    why += std::string(w->isHidden() ? " hidden:" : " ") + w->metaObject()->className() + "/" + cls + "/" +
           w->objectName().toStdString();
  }
  return why + (IsWindowVisible(window) ? " (WS_VISIBLE)" : " (not WS_VISIBLE)");
}

// A point of the window's client area where the window is seen (no other window lies over it), looked for
// from the top left corner in steps of 10 pixels: where a person would click it. The client area's middle
// when none is found.
inline POINT ShownPointIn(HWND window) {
  QWidget* widget = WidgetOfWindow(window);
  RECT r{};
  GetClientRect(window, &r);
  if (widget && widget->isVisible()) {
    // Over the other windows of the screen first; else within its own window, whatever lies over that.
    QWidget* top = widget->window();
    for (const bool onScreen : {true, false})
      for (int y = 10; y < r.bottom; y += 10)
        for (int x = 10; x < r.right; x += 10) {
          const QPoint p(x, y);
          QWidget* there = onScreen ? QApplication::widgetAt(widget->mapToGlobal(p)) : top->childAt(widget->mapTo(top, p));
          if (there && (there == widget || widget->isAncestorOf(there))) return POINT{x, y};
        }
  }
  return POINT{r.right / 2, r.bottom / 2};
}

// A window shown on the screen as the mouse meets it: its widget, the top-level widget that holds it and
// that one's window, where the events enter. All null, and the test failed, when it is not shown.
struct MouseTarget {
  QWidget* widget = nullptr;
  QWidget* top = nullptr;
  QWindow* handle = nullptr;
  // A point of the window's client area in the coordinates of the window the events enter.
  QPoint InTop(POINT at) const { return widget->mapTo(top, QPoint(at.x, at.y)); }
};
inline MouseTarget MouseTargetOf(HWND window) {
  QWidget* widget = WidgetOfWindow(window);
  if (!widget || !widget->isVisible()) {
    ADD_FAILURE() << "a window shown on the screen: " << WhyNotShown(window);
    return {};
  }
  QWidget* top = widget->window();
  if (!top->windowHandle()) {
    ADD_FAILURE() << "the window's top-level widget has no window of the window system";
    return {};
  }
  return {widget, top, top->windowHandle()};
}

enum class MouseStep { kPress, kMove, kRelease, kClick, kDoubleClick };

// One step of the mouse at `at` in the client area of `window`. A press, a click, a double click or a move
// with no button held puts the window system's pointer there first (code that reads the cursor's place
// finds it there); a move with a button held leaves the pointer where the press put it, as the window
// system's report of it would come without the button the test holds.
inline void MouseIn(HWND window, POINT at, MouseStep step, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers keys = Qt::NoModifier) {
  const MouseTarget target = MouseTargetOf(window);
  if (!target.handle) return;
  QWindow* handle = target.handle;
  const QPoint inTop = target.InTop(at);
  // The pointer is put where the hand is, except while a button is held (see above).
  if (step != MouseStep::kRelease && (step != MouseStep::kMove || QGuiApplication::mouseButtons() == Qt::NoButton))
    PointerTo(target.top->mapToGlobal(inTop));
  switch (step) {
    case MouseStep::kPress: QTest::mousePress(handle, button, keys, inTop); break;
    case MouseStep::kMove: QTest::mouseMove(handle, inTop); break;
    case MouseStep::kRelease: QTest::mouseRelease(handle, button, keys, inTop); break;
    case MouseStep::kClick: QTest::mouseClick(handle, button, keys, inTop); break;
    case MouseStep::kDoubleClick: QTest::mouseDClick(handle, button, keys, inTop); break;
  }
  PumpMessages();
}

inline void ClickIn(HWND window, POINT at, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers keys = Qt::NoModifier) {
  MouseIn(window, at, MouseStep::kClick, button, keys);
}

inline void DoubleClickIn(HWND window, POINT at) { MouseIn(window, at, MouseStep::kDoubleClick); }

// A drag with `button` held from `from` to `to` (both in the client coordinates the window has at the
// press) in `steps` moves; the window may move under the pointer meanwhile, as a splitter or an element
// does, and each move is aimed at the screen point the hand has reached.
inline void DragIn(HWND window, POINT from, POINT to, int steps = 1, Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers keys = Qt::NoModifier) {
  const MouseTarget drag = MouseTargetOf(window);
  if (!drag.handle) return;
  QWindow* handle = drag.handle;
  const QPoint start = drag.InTop(from), end = drag.InTop(to);
  PointerTo(drag.top->mapToGlobal(start));
  QTest::mousePress(handle, button, keys, start);
  PumpMessages();
  for (int k = 1; k <= steps; ++k) {
    QTest::mouseMove(handle, start + (end - start) * k / steps);
    PumpMessages();
  }
  QTest::mouseRelease(handle, button, keys, end);
  PumpMessages();
}

// The wheel turned by `delta` (120 a notch, positive away from the user) with the pointer at `at`.
inline void WheelIn(HWND window, POINT at, int delta) {
  QWidget* widget = WidgetOfWindow(window);
  ASSERT_TRUE(widget && widget->isVisible()) << "a window shown on the screen: " << WhyNotShown(window);
  const QPoint local(at.x, at.y);
  PointerTo(widget->mapToGlobal(local));
  QWidget* target = widget->childAt(local);
  if (!target) target = widget;
  const QPoint there = target->mapFrom(widget, local);
  QWheelEvent turn(QPointF(there), QPointF(target->mapToGlobal(there)), QPoint(), QPoint(0, delta), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &turn);
  PumpMessages();
}

}  // namespace velto::test
