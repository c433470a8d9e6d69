// The Qt widget behind a window, and the translation of Qt's events into messages.
//
// Painting, sizing, moving, closing, focus and activation are sent to the window procedure at once
// (Qt needs the answer now: painting must happen inside the paint event). Mouse and key input is
// posted to the window's queue, as the message loop expects to see it (accelerators, dialog keys).
// Widgets made by a class's own factory (controls, dialogs) keep their painting and input; only their
// geometry, focus, activation and close requests are reported.
#include "platform/internal/Core.h"

#include <QtCore/QVariant>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>

namespace platform::internal {
namespace {

constexpr const char* kWidgetHwndProperty = "veltoHwnd";

struct PaintFrame {
  HWND hwnd;
  PaintInProgress info;
  PaintFrame* previous;
};
thread_local PaintFrame* t_paint = nullptr;

template <class F>
void GuardedEvent(F&& f) {
  try {
    f();
  } catch (...) {
    HoldException(std::current_exception());
  }
}

LPARAM PointParam(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(static_cast<short>(x)), static_cast<WORD>(static_cast<short>(y)));
}

WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

// Virtual key of a key on the X11 keyboard by its position (key code), as the program's accelerators
// expect whatever the keyboard layout (a Cyrillic layout keeps the Latin keys' codes).
int VirtualKeyByPosition(quint32 code) {
  static const char row1[] = "1234567890";   // codes 10..19
  static const char row2[] = "QWERTYUIOP";   // codes 24..33
  static const char row3[] = "ASDFGHJKL";    // codes 38..46
  static const char row4[] = "ZXCVBNM";      // codes 52..58
  if (code >= 10 && code <= 19) return row1[code - 10];
  if (code >= 24 && code <= 33) return row2[code - 24];
  if (code >= 38 && code <= 46) return row3[code - 38];
  if (code >= 52 && code <= 58) return row4[code - 52];
  switch (code) {
    case 20: return VK_OEM_MINUS;
    case 21: return VK_OEM_PLUS;
    case 34: return VK_OEM_4;
    case 35: return VK_OEM_6;
    case 47: return VK_OEM_1;
    case 48: return VK_OEM_7;
    case 49: return VK_OEM_3;
    case 51: return VK_OEM_5;
    case 59: return VK_OEM_COMMA;
    case 60: return VK_OEM_PERIOD;
    case 61: return VK_OEM_2;
    default: return 0;
  }
}

int VirtualKeyOf(const QKeyEvent* e) {
  const int k = e->key();
  const bool keypad = e->modifiers() & Qt::KeypadModifier;
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return k;
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return keypad ? VK_NUMPAD0 + (k - Qt::Key_0) : k;
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Clear: return VK_CLEAR;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_Meta: return VK_LWIN;
    default: break;
  }
  if (keypad) {
    switch (k) {
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Period:
      case Qt::Key_Comma: return VK_DECIMAL;
      case Qt::Key_Slash: return VK_DIVIDE;
      default: break;
    }
  }
  if (int vk = VirtualKeyByPosition(e->nativeScanCode())) return vk;
  switch (k) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Minus: return VK_OEM_MINUS;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Period: return VK_OEM_PERIOD;
    case Qt::Key_Slash: return VK_OEM_2;
    case Qt::Key_Semicolon: return VK_OEM_1;
    case Qt::Key_QuoteLeft: return VK_OEM_3;
    case Qt::Key_BracketLeft: return VK_OEM_4;
    case Qt::Key_Backslash: return VK_OEM_5;
    case Qt::Key_BracketRight: return VK_OEM_6;
    case Qt::Key_Apostrophe: return VK_OEM_7;
    default: return 0;
  }
}

UINT ClassStyle(HWND hwnd) { return static_cast<UINT>(GetClassLongPtr(hwnd, GCL_STYLE)); }

void PostMouse(HWND hwnd, QWidget* widget, QMouseEvent* e) {
  UINT message = 0;
  const Qt::MouseButton button = e->button();
  const bool dbl = e->type() == QEvent::MouseButtonDblClick && (ClassStyle(hwnd) & CS_DBLCLKS);
  switch (e->type()) {
    case QEvent::MouseMove:
      message = WM_MOUSEMOVE;
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (button == Qt::LeftButton) message = dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
      if (button == Qt::RightButton) message = dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
      if (button == Qt::MiddleButton) message = dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN;
      break;
    case QEvent::MouseButtonRelease:
      if (button == Qt::LeftButton) message = WM_LBUTTONUP;
      if (button == Qt::RightButton) message = WM_RBUTTONUP;
      if (button == Qt::MiddleButton) message = WM_MBUTTONUP;
      break;
    default:
      break;
  }
  if (!message) return;
  const QPoint global = e->globalPos();
  SetLastCursorPos(POINT{global.x(), global.y()});
  SendMessage(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(message)));
  const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
                    message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
  if (down) {
    // Each ancestor of a child window hears of the click, at the point in its own client area.
    const UINT event = message == WM_LBUTTONDBLCLK ? WM_LBUTTONDOWN
                       : message == WM_RBUTTONDBLCLK ? WM_RBUTTONDOWN
                       : message == WM_MBUTTONDBLCLK ? WM_MBUTTONDOWN
                                                     : message;
    HWND current = hwnd;
    for (int depth = 0; depth < 256 && current; ++depth) {
      const auto style = static_cast<DWORD>(GetWindowLongPtr(current, GWL_STYLE));
      const auto exStyle = static_cast<DWORD>(GetWindowLongPtr(current, GWL_EXSTYLE));
      if (!(style & WS_CHILD) || (exStyle & WS_EX_NOPARENTNOTIFY)) break;
      HWND parent = GetParent(current);
      if (!parent) break;
      POINT p{global.x(), global.y()};
      ScreenToClient(parent, &p);
      SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(event), 0), PointParam(p.x, p.y));
      current = parent;
    }
  }
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = MouseKeys(e->buttons(), e->modifiers());
  msg.lParam = PointParam(e->pos().x(), e->pos().y());
  msg.time = GetTickCount();
  msg.pt = POINT{global.x(), global.y()};
  PostInputMessage(msg);
  (void)widget;
}

void PostWheel(HWND hwnd, QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  if (delta == 0) return;
  const QPoint global = e->globalPosition().toPoint();
  SetLastCursorPos(POINT{global.x(), global.y()});
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = WM_MOUSEWHEEL;
  msg.wParam = MAKEWPARAM(static_cast<WORD>(MouseKeys(e->buttons(), e->modifiers())), static_cast<WORD>(static_cast<short>(delta)));
  msg.lParam = PointParam(global.x(), global.y());
  msg.time = GetTickCount();
  msg.pt = POINT{global.x(), global.y()};
  PostInputMessage(msg);
}

void PostKey(HWND hwnd, QKeyEvent* e) {
  const int vk = VirtualKeyOf(e);
  const bool press = e->type() == QEvent::KeyPress;
  if (!vk && e->text().isEmpty()) return;
  const bool alt = (e->modifiers() & Qt::AltModifier) || vk == VK_MENU;
  const bool system = alt || vk == VK_F10;
  const quint32 scan = e->nativeScanCode() >= 8 ? e->nativeScanCode() - 8 : e->nativeScanCode();
  DWORD lp = 1u | ((scan & 0xFFu) << 16);
  if (e->modifiers() & Qt::AltModifier) lp |= 1u << 29;
  if (press) {
    if (e->isAutoRepeat()) lp |= 1u << 30;
  } else {
    lp |= (1u << 30) | (1u << 31);
  }
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  msg.wParam = static_cast<WPARAM>(vk);
  msg.lParam = static_cast<LPARAM>(lp);
  msg.time = GetTickCount();
  msg.pt = LastCursorPos();
  if (press && !e->text().isEmpty()) {
    const QChar c = e->text().at(0);
    if (c.unicode() != 0x7F) {  // Delete makes no character
      const std::string bytes = ToCp1251(QString(c));
      if (bytes.size() == 1 && bytes[0] != '\0') msg.lPrivate = 0x10000u | static_cast<BYTE>(bytes[0]);
    }
  }
  msg.lPrivate |= kMsgModifiersKnown;
  if (e->modifiers() & Qt::ShiftModifier) msg.lPrivate |= kMsgShift;
  if (e->modifiers() & Qt::ControlModifier) msg.lPrivate |= kMsgControl;
  if (e->modifiers() & Qt::AltModifier) msg.lPrivate |= kMsgAlt;
  PostInputMessage(msg);
}

// Translates one Qt event of a window's widget; true when the event is taken.
bool TranslateEvent(HWND hwnd, QWidget* widget, QEvent* e, bool full) {
  {
    auto w = FindWindowRecord(hwnd);
    if (!w || w->destroying) {
      if (e->type() == QEvent::Close) {
        e->ignore();
        return true;
      }
      return full && e->type() == QEvent::Paint;
    }
  }
  switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
      return TranslateDropEvent(hwnd, widget, e);
    case QEvent::Paint: {
      if (!full) return false;
      PaintFrame frame{hwnd, PaintInProgress{widget, static_cast<QPaintEvent*>(e)->rect()}, t_paint};
      t_paint = &frame;
      GuardedEvent([&] { SendMessage(hwnd, WM_PAINT, 0, 0); });
      t_paint = frame.previous;
      return true;
    }
    case QEvent::Move:
    case QEvent::Resize:
      GuardedEvent([&] {
        ApplyPendingOuter(hwnd, widget);
        KeepInsideOnceDecorated(hwnd, widget);
        NotifyGeometry(hwnd, false);
      });
      return false;
    case QEvent::Close:
      e->ignore();
      if (widget->isWindow()) GuardedEvent([&] { SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); });
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      if (!full) return false;
      GuardedEvent([&] { PostMouse(hwnd, widget, static_cast<QMouseEvent*>(e)); });
      return true;
    case QEvent::Wheel:
      if (!full) return false;
      PostWheel(hwnd, static_cast<QWheelEvent*>(e));
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (!full) return false;
      PostKey(hwnd, static_cast<QKeyEvent*>(e));
      return true;
    case QEvent::ShortcutOverride:
      // Keys go to the message loop (the program's accelerators); Alt combinations stay with Qt's
      // menu bar.
      if (!full || (static_cast<QKeyEvent*>(e)->modifiers() & Qt::AltModifier)) return false;
      e->accept();
      return true;
    case QEvent::ContextMenu:
      if (!full) return false;
      e->accept();  // WM_CONTEXTMENU comes from WM_RBUTTONUP
      return true;
    case QEvent::FocusIn:
      GuardedEvent([&] { QtFocusIn(hwnd); });
      return false;
    case QEvent::FocusOut:
      GuardedEvent([&] { QtFocusOut(hwnd, QApplication::focusWidget()); });
      return false;
    case QEvent::WindowActivate:
      if (widget->isWindow()) GuardedEvent([&] { QtActivated(hwnd); });
      return false;
    case QEvent::WindowDeactivate:
      if (widget->isWindow()) GuardedEvent([&] { QtDeactivated(hwnd); });
      return false;
    case QEvent::WindowStateChange:
      GuardedEvent([&] { QtWindowStateChanged(hwnd); });
      return false;
    case QEvent::Show:
    case QEvent::Hide:
      // WS_VISIBLE is the window's own state: a child stays "visible" while only its parent hides.
      if (!e->spontaneous()) QtVisibilityChanged(hwnd, !widget->isHidden());
      if (e->type() == QEvent::Show) GuardedEvent([&] { ApplyPendingOuter(hwnd, widget); });
      return false;
    default:
      return false;
  }
}

class WindowWidget final : public QWidget {
 public:
  WindowWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), hwnd_(hwnd) {
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setProperty(kWidgetHwndProperty, static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(hwnd)));
  }

  void Detach() {
    hwnd_ = nullptr;
    setProperty(kWidgetHwndProperty, QVariant());
  }

 protected:
  bool event(QEvent* e) override {
    if (hwnd_) {
      if (TranslateEvent(hwnd_, this, e, true)) return true;
    } else if (e->type() == QEvent::Close) {
      e->ignore();
      return true;
    } else if (e->type() == QEvent::Paint) {
      return true;
    }
    return QWidget::event(e);
  }

 private:
  HWND hwnd_;
};

class EventBridge final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!watched->isWidgetType()) return false;
    HWND hwnd = HwndOfWidget(watched);
    if (!hwnd) return false;
    return TranslateEvent(hwnd, static_cast<QWidget*>(watched), e, false);
  }
};

EventBridge* Bridge() {
  static auto* bridge = new EventBridge;  // lives as long as the process
  return bridge;
}

void WatchDestruction(QWidget* widget, HWND hwnd) {
  QObject::connect(widget, &QObject::destroyed, [hwnd] { QtWidgetDestroyed(hwnd); });
}

}  // namespace

int VirtualKeyOfEvent(const QKeyEvent* e) { return VirtualKeyOf(e); }

QWidget* CreateWindowWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags) {
  auto* widget = new WindowWidget(hwnd, parent, flags);
  WatchDestruction(widget, hwnd);
  return widget;
}

void DetachWindowWidget(QWidget* widget) {
  if (auto* w = dynamic_cast<WindowWidget*>(widget)) w->Detach();
}

void InstallEventBridge(QWidget* widget, HWND hwnd) {
  widget->setProperty(kWidgetHwndProperty, static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(hwnd)));
  widget->installEventFilter(Bridge());
  WatchDestruction(widget, hwnd);
}

void RemoveEventBridge(QWidget* widget) {
  widget->removeEventFilter(Bridge());
  widget->setProperty(kWidgetHwndProperty, QVariant());
}

const PaintInProgress* ActivePaint(HWND hwnd) {
  for (PaintFrame* f = t_paint; f; f = f->previous)
    if (f->hwnd == hwnd) return &f->info;
  return nullptr;
}

}  // namespace platform::internal
