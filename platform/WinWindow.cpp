// Window classes and windows: creation and destruction, the default procedure, long values, geometry,
// visibility, relations, focus and activation.
//
// A window's record lives in a registry keyed by its HWND; handles are never reused, so a stale handle
// is simply not found. Records of windows with a widget are changed on the UI thread; other threads
// read them under the core lock, and calls from another thread that must send messages or touch the
// widget are carried out on the window's own thread.
#include "platform/internal/Core.h"
#include "platform/internal/Controls.h"

#include <QtCore/QMetaObject>
#include <QtCore/QVariant>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMdiSubWindow>

#include <algorithm>
#include <optional>
#include <cstring>
#include <unordered_map>

namespace platform::internal {
namespace {

struct Registry {
  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  std::vector<HWND> topLevels;  // topmost first
  std::unordered_map<std::string, std::shared_ptr<WindowClass>> classes;  // by lower-case name
  std::uintptr_t nextHandle = 0x10000;
  ATOM nextAtom = 0xC000;
  std::function<bool(HBRUSH, QColor*)> brushResolver;
  std::function<void(HWND, HMENU)> menuBarHandler;
  bool dropping = false;
};

Registry& Reg() {
  static auto* registry = new Registry;  // guarded by CoreMutex; never destroyed
  return *registry;
}

constexpr const char* kHwndProperty = "veltoHwnd";

std::string ClassKey(const char* name) {
  std::string key(name);
  for (auto& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

bool IsAtomName(LPCSTR name) { return reinterpret_cast<std::uintptr_t>(name) < 0x10000; }

std::shared_ptr<WindowClass> FindClassLocked(LPCSTR name) {
  if (!name) return nullptr;
  auto& classes = Reg().classes;
  if (IsAtomName(name)) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    for (auto& entry : classes)
      if (entry.second->atom == atom) return entry.second;
    return nullptr;
  }
  auto it = classes.find(ClassKey(name));
  return it == classes.end() ? nullptr : it->second;
}

std::shared_ptr<Window> LookupOrFail(HWND hwnd) {
  auto w = FindWindowRecord(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

bool OnOwnerThread(const Window& w) { return w.threadId == CurrentThreadId(); }

bool HasWidget(const Window& w) {
  CoreLock lock(CoreMutex());
  return w.hasWidget;
}

// Runs fn on the window's thread (at once when that is the calling thread).
LRESULT OnOwner(const Window& w, const std::function<LRESULT()>& fn) {
  if (OnOwnerThread(w)) return fn();
  LRESULT result = 0;
  if (!CallOnThread(w.threadId, fn, &result)) return 0;
  return result;
}

// Sends to a window, holding back an exception so that a sequence (destruction) can finish.
void SendKeepingError(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, std::exception_ptr* error) {
  try {
    SendMessage(hwnd, message, wParam, lParam);
  } catch (...) {
    if (!*error) *error = std::current_exception();
  }
}

QWidget* WidgetLocked(const std::shared_ptr<Window>& w) { return w ? w->widget.data() : nullptr; }

std::vector<HWND>* SiblingsLocked(const Window& w) {
  if (w.parent) {
    auto p = FindWindowLocked(w.parent);
    return p ? &p->children : nullptr;
  }
  return &Reg().topLevels;
}

HWND RootLocked(HWND hwnd) {
  auto w = FindWindowLocked(hwnd);
  while (w && (w->style & WS_CHILD) && w->parent) {
    auto p = FindWindowLocked(w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->handle : nullptr;
}

// ---- geometry

QPoint FromParentClient(QWidget* widget, QWidget* parentWindowWidget, QPoint p) {
  QWidget* qtParent = widget->parentWidget();
  if (qtParent && parentWindowWidget && qtParent != parentWindowWidget && parentWindowWidget->isAncestorOf(qtParent))
    return qtParent->mapFrom(parentWindowWidget, p);
  return p;
}

void ReadWidgetGeometry(QWidget* widget, QWidget* parentWindowWidget, QRect* client, QRect* frame) {
  if (widget->isWindow()) {
    *client = widget->geometry();
    *frame = widget->frameGeometry();
    return;
  }
  QPoint p = widget->pos();
  QWidget* qtParent = widget->parentWidget();
  if (qtParent && parentWindowWidget && qtParent != parentWindowWidget && parentWindowWidget->isAncestorOf(qtParent))
    p = qtParent->mapTo(parentWindowWidget, p);
  *client = QRect(p, widget->size());
  *frame = *client;
}

QWidget* ParentWindowWidget(const std::shared_ptr<Window>& w) {
  if (!w->parent) return nullptr;
  CoreLock lock(CoreMutex());
  return WidgetLocked(FindWindowLocked(w->parent));
}

// Reads the widget's geometry into the cache; returns the old and new values.
void RefreshGeometry(const std::shared_ptr<Window>& w, QRect* oldClient, QRect* oldFrame, QRect* newClient,
                     QRect* newFrame) {
  QWidget* widget = w->widget.data();
  QWidget* parentWidget = ParentWindowWidget(w);
  CoreLock lock(CoreMutex());
  *oldClient = w->client;
  *oldFrame = w->frame;
  if (widget && IsUiThread()) {
    lock.unlock();
    QRect c, f;
    ReadWidgetGeometry(widget, parentWidget, &c, &f);
    lock.lock();
    w->client = c;
    w->frame = f;
  }
  *newClient = w->client;
  *newFrame = w->frame;
}

void SendGeometryChange(HWND hwnd, const QRect& oldClient, const QRect& oldFrame, const QRect& newClient,
                        const QRect& newFrame, bool forceSize) {
  const bool moved = oldFrame.topLeft() != newFrame.topLeft() || oldClient.topLeft() != newClient.topLeft();
  const bool sized = forceSize || oldFrame.size() != newFrame.size() || oldClient.size() != newClient.size();
  if (!moved && !sized) return;
  WINDOWPOS wp{hwnd,           nullptr,         newFrame.x(),
               newFrame.y(),   newFrame.width(), newFrame.height(),
               static_cast<UINT>(SWP_NOZORDER | SWP_NOACTIVATE | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE))};
  SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

// Screen position of the client area's origin.
QPoint ClientOrigin(HWND hwnd) {
  std::shared_ptr<Window> w;
  QWidget* widget = nullptr;
  {
    CoreLock lock(CoreMutex());
    w = FindWindowLocked(hwnd);
    if (!w) return {};
    if (IsUiThread()) widget = w->widget.data();
  }
  if (widget) return widget->mapToGlobal(QPoint(0, 0));
  QPoint origin;
  HWND parent = nullptr;
  {
    CoreLock lock(CoreMutex());
    origin = w->client.topLeft();
    parent = (w->style & WS_CHILD) ? w->parent : nullptr;
  }
  return parent ? ClientOrigin(parent) + origin : origin;
}

void ApplyBackground(const std::shared_ptr<Window>& w) {
  QWidget* widget = w->widget.data();
  if (!widget || !w->ownsWidget) return;
  HBRUSH brush;
  std::function<bool(HBRUSH, QColor*)> resolver;
  {
    CoreLock lock(CoreMutex());
    brush = w->cls->background;
    resolver = Reg().brushResolver;
  }
  QColor color;
  bool known = false;
  const auto value = reinterpret_cast<std::uintptr_t>(brush);
  if (value >= 1 && value <= 31) {
    const COLORREF c = GetSysColor(static_cast<int>(value - 1));
    color = QColor(GetRValue(c), GetGValue(c), GetBValue(c));
    known = true;
  } else if (brush && resolver) {
    known = resolver(brush, &color);
  }
  if (!known) return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// ---- destruction

void CollectSubtreeLocked(HWND hwnd, std::vector<std::shared_ptr<Window>>* out) {
  auto w = FindWindowLocked(hwnd);
  if (!w) return;
  out->push_back(w);
  for (HWND c : w->children) CollectSubtreeLocked(c, out);
}

void UnlinkLocked(const std::shared_ptr<Window>& w) {
  auto& reg = Reg();
  if (auto* siblings = SiblingsLocked(*w)) siblings->erase(std::remove(siblings->begin(), siblings->end(), w->handle), siblings->end());
  reg.windows.erase(w->handle);
  w->dead = true;
  if (w->cls) --w->cls->windowCount;
  for (auto& entry : reg.windows)
    if (entry.second->owner == w->handle) entry.second->owner = nullptr;
  if (auto q = QueueOfThreadLocked(w->threadId)) {
    DropTimersOfWindowLocked(*q, w->handle);
    PurgeMessagesOfWindowLocked(*q, w->handle);
    if (q->focus == w->handle) q->focus = nullptr;
    if (q->active == w->handle) q->active = nullptr;
  }
}

void ReleaseWidget(const std::shared_ptr<Window>& w) {
  QWidget* widget = w->widget.data();
  if (!widget) return;
  if (w->ownsWidget)
    DetachWindowWidget(widget);
  else
    RemoveEventBridge(widget);
}

void SendDestroyMessages(HWND hwnd, std::exception_ptr* error) {
  SendKeepingError(hwnd, WM_DESTROY, 0, 0, error);
  std::vector<HWND> children;
  {
    CoreLock lock(CoreMutex());
    if (auto w = FindWindowLocked(hwnd)) children = w->children;
  }
  for (HWND c : children) SendDestroyMessages(c, error);
}

void FinishDestroy(HWND hwnd, std::exception_ptr* error) {
  std::vector<HWND> children;
  {
    CoreLock lock(CoreMutex());
    if (auto w = FindWindowLocked(hwnd)) children = w->children;
  }
  for (HWND c : children) FinishDestroy(c, error);
  auto w = FindWindowRecord(hwnd);
  if (!w) return;
  SendKeepingError(hwnd, WM_NCDESTROY, 0, 0, error);
  CoreLock lock(CoreMutex());
  UnlinkLocked(w);
}

void NotifyParents(HWND child, WPARAM wParam, LPARAM lParam, std::exception_ptr* error) {
  HWND current = child;
  for (int depth = 0; depth < 256; ++depth) {
    HWND parent = nullptr;
    {
      CoreLock lock(CoreMutex());
      auto w = FindWindowLocked(current);
      if (!w || !(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY) || !w->parent) return;
      parent = w->parent;
    }
    if (error)
      SendKeepingError(parent, WM_PARENTNOTIFY, wParam, lParam, error);
    else
      SendMessage(parent, WM_PARENTNOTIFY, wParam, lParam);
    current = parent;
  }
}

// The active window went: the window the window system holds active, when it is another of the
// program's shown windows, becomes the program's active one. The window system tells nothing of a
// window it had active all along, as when the one that went was asked to take the activation and never
// got it (a dialog still being mapped by a busy window manager refuses the focus).
void FollowWindowSystemActivation(HWND gone) {
  QWidget* active = QApplication::activeWindow();
  const HWND top = active ? WindowOf(active) : nullptr;
  if (!top || top == gone || !IsWindow(top) || !IsWindowVisible(top) || GetActiveWindow()) return;
  QtActivated(top);
}

void DestroyTree(const std::shared_ptr<Window>& root) {
  const HWND hwnd = root->handle;
  std::exception_ptr error;
  DWORD exStyle;
  LONG_PTR id;
  {
    CoreLock lock(CoreMutex());
    std::vector<std::shared_ptr<Window>> subtree;
    CollectSubtreeLocked(hwnd, &subtree);
    for (auto& w : subtree) w->destroying = true;
    exStyle = root->exStyle;
    id = root->id;
  }
  if (!(exStyle & WS_EX_NOPARENTNOTIFY))
    NotifyParents(hwnd, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(id)), reinterpret_cast<LPARAM>(hwnd), &error);

  // Owned windows go first.
  std::vector<HWND> owned;
  {
    CoreLock lock(CoreMutex());
    for (auto& entry : Reg().windows)
      if (entry.second->owner == hwnd && !entry.second->destroying) owned.push_back(entry.first);
  }
  for (HWND o : owned) {
    auto w = FindWindowRecord(o);
    if (!w) continue;
    if (OnOwnerThread(*w)) {
      try {
        DestroyWindow(o);
      } catch (...) {
        if (!error) error = std::current_exception();
      }
    } else {
      CoreLock lock(CoreMutex());
      w->owner = nullptr;
    }
  }

  if (QWidget* widget = root->widget.data()) widget->hide();
  bool wasActive = false;
  {
    CoreLock lock(CoreMutex());
    if (auto q = QueueOfThreadLocked(root->threadId)) {
      if (q->focus && (q->focus == hwnd || IsChildLocked(hwnd, q->focus))) q->focus = nullptr;
      wasActive = q->active == hwnd;
      if (wasActive) q->active = nullptr;
    }
  }

  std::vector<std::shared_ptr<Window>> subtree;
  {
    CoreLock lock(CoreMutex());
    CollectSubtreeLocked(hwnd, &subtree);
  }
  SendDestroyMessages(hwnd, &error);
  FinishDestroy(hwnd, &error);
  {
    // A child moved out of the tree by a handler of the destruction (a list kept for the next showing
    // of its window) lives on with its widget.
    CoreLock lock(CoreMutex());
    for (auto& w : subtree)
      if (!w->dead) w->destroying = false;
    subtree.erase(std::remove_if(subtree.begin(), subtree.end(), [](const auto& w) { return !w->dead; }),
                  subtree.end());
  }

  if (wasActive) FollowWindowSystemActivation(hwnd);

  // The widgets go when control is back in an event loop (their own handler may be running now).
  QWidget* rootWidget = root->widget.data();
  for (auto& w : subtree) ReleaseWidget(w);
  for (auto& w : subtree) {
    QWidget* widget = w->widget.data();
    if (!widget) continue;
    if (widget == rootWidget || !rootWidget || !rootWidget->isAncestorOf(widget)) {
      widget->hide();
      widget->deleteLater();
    }
  }
  if (error) std::rethrow_exception(error);
}

// ---- focus and activation

HWND ActivateInternal(HWND top) {
  auto q = CurrentQueue();
  HWND old;
  {
    CoreLock lock(CoreMutex());
    old = q->active;
    if (old == top) return old;
    q->active = top;
  }
  if (old && IsWindow(old)) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(top));
  }
  if (top && IsWindow(top)) {
    SendMessage(top, WM_NCACTIVATE, TRUE, 0);
    SendMessage(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(top) ? 1 : 0), reinterpret_cast<LPARAM>(old));
  }
  return old;
}

void ChangeFocus(HWND hwnd) {
  auto q = CurrentQueue();
  HWND old;
  {
    CoreLock lock(CoreMutex());
    old = q->focus;
    if (old == hwnd) return;
    q->focus = hwnd;
  }
  if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && IsWindow(hwnd)) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

// ---- creation

HWND CreateWindowImpl(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                      int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param, QWidget* existing) {
  bool messageOnly = false;
  if (parent == HWND_MESSAGE) {
    messageOnly = true;
    parent = nullptr;
    style &= ~WS_CHILD;
  }
  std::shared_ptr<WindowClass> cls;
  std::shared_ptr<Window> parentWindow;
  std::shared_ptr<Window> ownerWindow;
  auto w = std::make_shared<Window>();
  const bool child = (style & WS_CHILD) != 0;
  bool parentHasWidget = false;
  {
    CoreLock lock(CoreMutex());
    cls = FindClassLocked(className);
    if (!cls) {
      lock.unlock();
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (child) {
      parentWindow = FindWindowLocked(parent);
      if (!parent || !parentWindow || parentWindow->destroying) {
        lock.unlock();
        SetLastError(parent ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
      parentHasWidget = parentWindow->hasWidget;
    } else if (parent) {
      // The owner of a top-level window is the top-level window of the one given.
      auto root = FindWindowLocked(RootLocked(parent));
      if (!root || root->destroying) {
        lock.unlock();
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      ownerWindow = root;
    }
    auto& reg = Reg();
    reg.nextHandle += 0x10;
    w->handle = reinterpret_cast<HWND>(reg.nextHandle);
    w->cls = cls;
    w->proc = cls->proc;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->instance = instance;
    if (child) {
      w->id = reinterpret_cast<LONG_PTR>(menu);
      w->parent = parent;
    } else {
      w->menu = menu;
      w->owner = ownerWindow ? ownerWindow->handle : nullptr;
    }
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    w->threadId = CurrentThreadId();
    w->messageOnly = messageOnly;
  }

  const bool overlapped = !child && !(style & WS_POPUP);
  bool defaultPos = false;
  int X = x, Y = y, W = width, H = height;
  if (x == CW_USEDEFAULT) {
    if (overlapped) defaultPos = true;
    X = Y = 0;
  }
  if (width == CW_USEDEFAULT) {
    if (overlapped) {
      W = GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
      H = GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
    } else {
      W = H = 0;
    }
  }
  W = std::max(W, 0);
  H = std::max(H, 0);

  const bool withWidget = !messageOnly && IsUiThread() && WidgetsAvailable() &&
                          (!child || parentHasWidget);
  CREATESTRUCT cs{param, instance, menu, parent, H, W, Y, X, static_cast<LONG>(style), windowName, className, exStyle};
  {
    CoreLock lock(CoreMutex());
    if (child && (parentWindow->dead || parentWindow->destroying)) {  // went meanwhile (another thread)
      lock.unlock();
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    w->client = w->frame = QRect(X, Y, W, H);
    auto& reg = Reg();
    reg.windows.emplace(w->handle, w);
    if (child)
      parentWindow->children.push_back(w->handle);
    else
      reg.topLevels.insert(reg.topLevels.begin(), w->handle);
    ++cls->windowCount;
  }
  const HWND hwnd = w->handle;

  try {
    if (withWidget) {
      QWidget* qtParent = child ? parentWindow->widget.data() : (ownerWindow ? ownerWindow->widget.data() : nullptr);
      QWidget* widget = existing;
      bool owns = false;
      if (!widget && cls->factory) widget = cls->factory(hwnd, cs, qtParent);
      if (!widget) {
        Qt::WindowFlags flags = Qt::Widget;
        if (!child) {
          flags = (exStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
          if ((style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION) {
            flags |= Qt::FramelessWindowHint;
            // A tool popup without a caption is a hint or a pick list laid over other windows: the window
            // manager must neither frame it nor move it, so it is made as a tip window of the system.
            if (exStyle & WS_EX_TOOLWINDOW) flags = Qt::ToolTip | Qt::FramelessWindowHint;
          }
          if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
        }
        widget = CreateWindowWidget(hwnd, qtParent, flags);
        owns = true;
      } else {
        InstallEventBridge(widget, hwnd);
      }
      {
        CoreLock lock(CoreMutex());
        w->widget = widget;
        w->hasWidget = true;
        w->ownsWidget = owns;
      }
      if (!existing) {
        if (child) {
          const QPoint p = FromParentClient(widget, qtParent, QPoint(X, Y));
          widget->setGeometry(p.x(), p.y(), W, H);
        } else {
          if (!defaultPos) widget->move(X, Y);
          widget->resize(W, H);
        }
        if (!child && windowName) widget->setWindowTitle(FromCp1251(windowName));
      }
      if (style & WS_DISABLED) widget->setEnabled(false);
      ApplyBackground(w);
      QRect oc, of, nc, nf;
      RefreshGeometry(w, &oc, &of, &nc, &nf);
    }

    if (!CallProcOf(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
      std::exception_ptr error;
      if (IsWindow(hwnd)) FinishDestroy(hwnd, &error);
      if (QWidget* widget = w->widget.data()) {
        ReleaseWidget(w);
        if (!existing) widget->deleteLater();
      }
      return nullptr;
    }
    if (CallProcOf(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
      return nullptr;
    }
    if (!IsWindow(hwnd)) return nullptr;  // destroyed by its own creation handler
    QRect client;
    {
      CoreLock lock(CoreMutex());
      client = w->client;
    }
    const WPARAM sizeType = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessage(hwnd, WM_SIZE, sizeType,
                MAKELPARAM(static_cast<WORD>(client.width()), static_cast<WORD>(client.height())));
    SendMessage(hwnd, WM_MOVE, 0,
                MAKELPARAM(static_cast<WORD>(static_cast<short>(client.x())), static_cast<WORD>(static_cast<short>(client.y()))));
    if (child && !(exStyle & WS_EX_NOPARENTNOTIFY))
      NotifyParents(hwnd, MAKEWPARAM(WM_CREATE, static_cast<WORD>(w->id)), reinterpret_cast<LPARAM>(hwnd), nullptr);
    if ((style & WS_VISIBLE) && IsWindow(hwnd)) {
      int command = SW_SHOW;
      if (style & WS_MAXIMIZE) command = SW_SHOWMAXIMIZED;
      if (style & WS_MINIMIZE) command = SW_SHOWMINIMIZED;
      ShowWindow(hwnd, command);
    }
  } catch (...) {
    // A creation handler failed: the window is dropped without further messages.
    std::vector<std::shared_ptr<Window>> subtree;
    {
      CoreLock lock(CoreMutex());
      CollectSubtreeLocked(hwnd, &subtree);
      for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) UnlinkLocked(*it);
    }
    for (auto& sw : subtree) {
      QWidget* widget = sw->widget.data();
      ReleaseWidget(sw);
      if (widget && !(sw == w && existing)) {
        widget->hide();
        widget->deleteLater();
      }
    }
    throw;
  }
  RethrowHeldException();
  return IsWindow(hwnd) ? hwnd : nullptr;
}

ATOM RegisterClassImpl(const WNDCLASSEX& wc, bool system, WidgetFactory factory) {
  if (!wc.lpszClassName || IsAtomName(wc.lpszClassName) || !*wc.lpszClassName || wc.cbClsExtra < 0 ||
      wc.cbWndExtra < 0 || wc.cbClsExtra > 40000 || wc.cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  CoreLock lock(CoreMutex());
  auto& reg = Reg();
  const std::string key = ClassKey(wc.lpszClassName);
  if (reg.classes.count(key)) {
    lock.unlock();
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc.lpszClassName;
  c->atom = reg.nextAtom++;
  if (reg.nextAtom < 0xC000) reg.nextAtom = 0xC000;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->clsExtra = wc.cbClsExtra;
  c->wndExtra = wc.cbWndExtra;
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->iconSmall = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  if (wc.lpszMenuName && !IsAtomName(wc.lpszMenuName)) {
    c->menuNameText = wc.lpszMenuName;
    c->menuName = c->menuNameText.c_str();
  } else {
    c->menuName = wc.lpszMenuName;
  }
  c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  c->system = system;
  c->factory = std::move(factory);
  reg.classes.emplace(key, c);
  return c->atom;
}

template <class T>
bool ReadExtra(const std::vector<BYTE>& bytes, int index, T* value) {
  if (index < 0 || static_cast<size_t>(index) + sizeof(T) > bytes.size()) return false;
  std::memcpy(value, bytes.data() + index, sizeof(T));
  return true;
}

template <class T>
bool WriteExtra(std::vector<BYTE>& bytes, int index, T value, T* old) {
  if (index < 0 || static_cast<size_t>(index) + sizeof(T) > bytes.size()) return false;
  std::memcpy(old, bytes.data() + index, sizeof(T));
  std::memcpy(bytes.data() + index, &value, sizeof(T));
  return true;
}

LONG_PTR GetWindowValue(HWND hwnd, int index, bool pointerSized) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    lock.unlock();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID:
      return (w->style & WS_CHILD) ? w->id : reinterpret_cast<LONG_PTR>(w->menu);
    case GWL_STYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA:
      return w->userData;
    default:
      break;
  }
  if (pointerSized) {
    LONG_PTR v = 0;
    if (ReadExtra(w->extra, index, &v)) return v;
  } else {
    LONG v = 0;
    if (ReadExtra(w->extra, index, &v)) return v;
  }
  lock.unlock();
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR SetWindowValue(HWND hwnd, int index, LONG_PTR value, bool pointerSized) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    lock.unlock();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      if (w->style & WS_CHILD) return reinterpret_cast<LONG_PTR>(w->parent);  // use SetParent
      old = reinterpret_cast<LONG_PTR>(w->owner);
      w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID:
      if (w->style & WS_CHILD) {
        old = w->id;
        w->id = value;
      } else {
        old = reinterpret_cast<LONG_PTR>(w->menu);
        w->menu = reinterpret_cast<HMENU>(value);
      }
      return old;
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    default:
      break;
  }
  if (pointerSized) {
    LONG_PTR previous = 0;
    if (WriteExtra<LONG_PTR>(w->extra, index, value, &previous)) return previous;
  } else {
    LONG previous = 0;
    if (WriteExtra<LONG>(w->extra, index, static_cast<LONG>(value), &previous)) return previous;
  }
  lock.unlock();
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

ULONG_PTR GetClassValue(HWND hwnd, int index, bool pointerSized) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    lock.unlock();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const auto& c = *w->cls;
  switch (index) {
    case GCLP_MENUNAME:
      return reinterpret_cast<ULONG_PTR>(c.menuName);
    case GCLP_HBRBACKGROUND:
      return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR:
      return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON:
      return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM:
      return reinterpret_cast<ULONG_PTR>(c.iconSmall);
    case GCLP_HMODULE:
      return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA:
      return static_cast<ULONG_PTR>(c.wndExtra);
    case GCL_CBCLSEXTRA:
      return static_cast<ULONG_PTR>(c.clsExtra);
    case GCLP_WNDPROC:
      return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE:
      return c.style;
    case GCW_ATOM:
      return c.atom;
    default:
      break;
  }
  if (pointerSized) {
    ULONG_PTR v = 0;
    if (ReadExtra(c.extra, index, &v)) return v;
  } else {
    DWORD v = 0;
    if (ReadExtra(c.extra, index, &v)) return v;
  }
  lock.unlock();
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

ULONG_PTR SetClassValue(HWND hwnd, int index, LONG_PTR value, bool pointerSized) {
  std::shared_ptr<WindowClass> cls;
  ULONG_PTR old = 0;
  {
    CoreLock lock(CoreMutex());
    auto w = FindWindowLocked(hwnd);
    if (!w) {
      lock.unlock();
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    cls = w->cls;
    auto& c = *cls;
    switch (index) {
      case GCLP_HBRBACKGROUND:
        old = reinterpret_cast<ULONG_PTR>(c.background);
        c.background = reinterpret_cast<HBRUSH>(value);
        break;
      case GCLP_HCURSOR:
        old = reinterpret_cast<ULONG_PTR>(c.cursor);
        c.cursor = reinterpret_cast<HCURSOR>(value);
        return old;
      case GCLP_HICON:
        old = reinterpret_cast<ULONG_PTR>(c.icon);
        c.icon = reinterpret_cast<HICON>(value);
        return old;
      case GCLP_HICONSM:
        old = reinterpret_cast<ULONG_PTR>(c.iconSmall);
        c.iconSmall = reinterpret_cast<HICON>(value);
        return old;
      case GCLP_HMODULE:
        old = reinterpret_cast<ULONG_PTR>(c.instance);
        c.instance = reinterpret_cast<HINSTANCE>(value);
        return old;
      case GCLP_WNDPROC:
        old = reinterpret_cast<ULONG_PTR>(c.proc);
        c.proc = reinterpret_cast<WNDPROC>(value);
        return old;
      case GCL_STYLE:
        old = c.style;
        c.style = static_cast<UINT>(value);
        return old;
      case GCLP_MENUNAME: {
        old = reinterpret_cast<ULONG_PTR>(c.menuName);
        auto name = reinterpret_cast<LPCSTR>(value);
        if (name && !IsAtomName(name)) {
          c.menuNameText = name;
          c.menuName = c.menuNameText.c_str();
        } else {
          c.menuName = name;
        }
        return old;
      }
      default: {
        bool written;
        if (pointerSized) {
          ULONG_PTR previous = 0;
          written = WriteExtra<ULONG_PTR>(c.extra, index, static_cast<ULONG_PTR>(value), &previous);
          old = previous;
        } else {
          DWORD previous = 0;
          written = WriteExtra<DWORD>(c.extra, index, static_cast<DWORD>(value), &previous);
          old = previous;
        }
        if (!written) {
          lock.unlock();
          SetLastError(ERROR_INVALID_INDEX);
        }
        return old;
      }
    }
  }
  // A new background: repaint the class's windows with it.
  std::vector<HWND> windows;
  {
    CoreLock lock(CoreMutex());
    for (auto& entry : Reg().windows)
      if (entry.second->cls == cls && entry.second->hasWidget) windows.push_back(entry.first);
  }
  for (HWND h : windows) {
    if (auto w = FindWindowRecord(h)) {
      OnOwner(*w, [&]() -> LRESULT {
        ApplyBackground(w);
        if (QWidget* widget = w->widget.data()) widget->update();
        return 0;
      });
    }
  }
  return old;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Internal services

std::shared_ptr<Window> FindWindowLocked(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& windows = Reg().windows;
  auto it = windows.find(hwnd);
  if (it == windows.end() || it->second->dead) return nullptr;
  return it->second;
}

std::shared_ptr<Window> FindWindowRecord(HWND hwnd) {
  if (!hwnd) return nullptr;
  CoreLock lock(CoreMutex());
  return FindWindowLocked(hwnd);
}

bool IsChildLocked(HWND parent, HWND hwnd) {
  if (!parent || !hwnd) return false;
  auto w = FindWindowLocked(hwnd);
  for (int depth = 0; w && (w->style & WS_CHILD) && w->parent && depth < 4096; ++depth) {
    if (w->parent == parent) return true;
    w = FindWindowLocked(w->parent);
  }
  return false;
}

LRESULT CallProcOf(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* delivered) {
  WNDPROC proc = nullptr;
  {
    CoreLock lock(CoreMutex());
    auto w = FindWindowLocked(hwnd);
    if (!w || w->threadId != CurrentThreadId()) {
      if (delivered) *delivered = false;
      return 0;
    }
    proc = w->proc;
  }
  if (delivered) *delivered = true;
  if (!proc) return 0;
  ++ProcDepth();
  struct Depth {
    ~Depth() { --ProcDepth(); }
  } depth;
  return proc(hwnd, message, wParam, lParam);
}

void DropWindowsOfThread(DWORD threadId) {
  CoreLock lock(CoreMutex());
  auto& reg = Reg();
  std::vector<std::shared_ptr<Window>> gone;
  for (auto& entry : reg.windows)
    if (entry.second->threadId == threadId) gone.push_back(entry.second);
  for (auto& w : gone) UnlinkLocked(w);
}

void DestroyWindowsOfCurrentThread() {
  const DWORD self = CurrentThreadId();
  for (int round = 0; round < 64; ++round) {
    std::vector<HWND> roots;
    {
      CoreLock lock(CoreMutex());
      for (auto& entry : Reg().windows) {
        const auto& w = *entry.second;
        if (w.threadId != self || w.destroying) continue;
        auto parent = (w.style & WS_CHILD) ? FindWindowLocked(w.parent) : nullptr;
        if (!parent || parent->threadId != self) roots.push_back(entry.first);
      }
    }
    if (roots.empty()) return;
    for (HWND h : roots) {
      try {
        DestroyWindow(h);
      } catch (...) {
      }
    }
  }
}

void DropAllWindows() {
  std::vector<std::shared_ptr<Window>> all;
  {
    CoreLock lock(CoreMutex());
    auto& reg = Reg();
    reg.dropping = true;
    for (auto& entry : reg.windows) all.push_back(entry.second);
    for (auto& w : all) UnlinkLocked(w);
  }
  std::vector<QPointer<QWidget>> widgets;
  for (auto& w : all) {
    if (!w->widget) continue;
    widgets.emplace_back(w->widget.data());
    ReleaseWidget(w);
  }
  for (auto& p : widgets)
    if (p && !p->parentWidget()) delete p.data();
  for (auto& p : widgets)
    if (p) delete p.data();
  CoreLock lock(CoreMutex());
  Reg().dropping = false;
}

void ApplyPendingOuter(HWND hwnd, QWidget* widget) {
  auto w = FindWindowRecord(hwnd);
  if (!w || w->destroying || !widget || !widget->isWindow()) return;
  QRect outer;
  {
    CoreLock lock(CoreMutex());
    if (!w->hasPendingOuter) return;
    const QRect fr = widget->frameGeometry(), g = widget->geometry();
    // Still undecorated, or a state that has a size of its own: wait, or forget the rectangle.
    if (fr == g && !(widget->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
    w->hasPendingOuter = false;
    if (widget->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
    outer = w->pendingOuter;
  }
  const QRect fr = widget->frameGeometry(), g = widget->geometry();
  widget->resize(std::max(0, outer.width() - (fr.width() - g.width())),
                 std::max(0, outer.height() - (fr.height() - g.height())));
  widget->move(outer.topLeft());
}

void KeepInsideOnceDecorated(HWND hwnd, QWidget* widget) {
  auto w = FindWindowRecord(hwnd);
  if (!w || w->destroying || !widget || !widget->isWindow()) return;
  {
    CoreLock lock(CoreMutex());
    if (!w->placeWhenDecorated || widget->frameGeometry() == widget->geometry()) return;
    w->placeWhenDecorated = false;
    if (widget->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
  }
  KeepInsideScreen(widget);
}

void NotifyGeometry(HWND hwnd, bool forceSize) {
  auto w = FindWindowRecord(hwnd);
  if (!w || w->destroying) return;
  QRect oc, of, nc, nf;
  RefreshGeometry(w, &oc, &of, &nc, &nf);
  SendGeometryChange(hwnd, oc, of, nc, nf, forceSize);
}

void QtFocusIn(HWND hwnd) {
  auto w = FindWindowRecord(hwnd);
  if (!w || w->destroying) return;
  ChangeFocus(hwnd);
}

void QtFocusOut(HWND hwnd, QWidget* newFocus) {
  if (newFocus && HwndOfWidget(newFocus)) return;  // the new focus window reports it
  auto q = CurrentQueue();
  {
    CoreLock lock(CoreMutex());
    if (q->focus != hwnd) return;
    q->focus = nullptr;
  }
  if (IsWindow(hwnd)) SendMessage(hwnd, WM_KILLFOCUS, 0, 0);
}

BOOL CALLBACK FindEnabledOwnedPopup(HWND w, LPARAM lParam) {
  auto* search = reinterpret_cast<std::pair<HWND, HWND>*>(lParam);
  if (GetWindow(w, GW_OWNER) == search->first && IsWindowVisible(w) && IsWindowEnabled(w)) search->second = w;
  return TRUE;
}

void QtActivated(HWND hwnd) {
  auto w = FindWindowRecord(hwnd);
  if (!w || w->destroying) return;
  // A window disabled by a modal dialog it owns (the window manager may hand it the activation, for
  // instance just after the dialog appeared) passes the activation on to that dialog, which keeps the
  // keys.
  if (!IsWindowEnabled(hwnd)) {
    std::pair<HWND, HWND> search{hwnd, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindEnabledOwnedPopup, reinterpret_cast<LPARAM>(&search));
    if (search.second) {
      SetActiveWindow(search.second);
      return;
    }
  }
  ActivateInternal(hwnd);
}

void QtDeactivated(HWND hwnd) {
  auto q = CurrentQueue();
  {
    CoreLock lock(CoreMutex());
    if (q->active != hwnd) return;
    q->active = nullptr;
  }
  if (!IsWindow(hwnd)) return;
  SendMessage(hwnd, WM_NCACTIVATE, FALSE, 0);
  SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(hwnd) ? 1 : 0), 0);
}

void QtVisibilityChanged(HWND hwnd, bool visible) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  if (!w || w->destroying) return;
  if (visible)
    w->style |= WS_VISIBLE;
  else
    w->style &= ~WS_VISIBLE;
}

void QtWindowStateChanged(HWND hwnd) {
  auto w = FindWindowRecord(hwnd);
  if (!w || w->destroying) return;
  QWidget* widget = w->widget.data();
  if (!widget || !widget->isWindow()) return;
  bool changed;
  {
    CoreLock lock(CoreMutex());
    const DWORD before = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    if (widget->isMinimized()) w->style |= WS_MINIMIZE;
    if (widget->isMaximized()) w->style |= WS_MAXIMIZE;
    changed = before != (w->style & (WS_MINIMIZE | WS_MAXIMIZE));
  }
  NotifyGeometry(hwnd, changed);
}

void QtWidgetDestroyed(HWND hwnd) {
  {
    CoreLock lock(CoreMutex());
    if (Reg().dropping) return;
  }
  auto w = FindWindowRecord(hwnd);
  if (!w || w->destroying) return;
  // The widget went without DestroyWindow (its Qt parent was deleted): the window goes with it.
  {
    CoreLock lock(CoreMutex());
    w->widget = nullptr;
    w->hasWidget = false;
  }
  try {
    DestroyTree(w);
  } catch (...) {
    HoldException(std::current_exception());
  }
}

void BroadcastActivateApp(bool active) {
  std::vector<HWND> tops;
  {
    CoreLock lock(CoreMutex());
    const DWORD self = CurrentThreadId();
    for (HWND h : Reg().topLevels) {
      auto w = FindWindowLocked(h);
      if (w && w->threadId == self && !w->messageOnly) tops.push_back(h);
    }
  }
  for (HWND h : tops)
    if (IsWindow(h)) SendMessage(h, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

void BroadcastSysColorChange() {
  std::vector<std::shared_ptr<Window>> all;
  std::vector<HWND> tops;
  {
    CoreLock lock(CoreMutex());
    const DWORD self = CurrentThreadId();
    for (HWND h : Reg().topLevels) {
      auto w = FindWindowLocked(h);
      if (!w || w->threadId != self || w->messageOnly) continue;
      tops.push_back(h);
      CollectSubtreeLocked(h, &all);
    }
  }
  for (const auto& w : all)
    if (IsWindow(w->handle)) ApplyBackground(w);
  for (HWND h : tops)
    if (IsWindow(h)) SendMessage(h, WM_SYSCOLORCHANGE, 0, 0);
  for (const auto& w : all)
    if (IsWindow(w->handle)) InvalidateRect(w->handle, nullptr, TRUE);
}

HWND HwndOfWidget(const QObject* widget) {
  if (!widget) return nullptr;
  const QVariant v = widget->property(kHwndProperty);
  if (!v.isValid()) return nullptr;
  auto hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(v.toULongLong()));
  return FindWindowRecord(hwnd) ? hwnd : nullptr;
}

QWidget* WidgetOf(HWND hwnd) {
  if (!IsUiThread()) return nullptr;
  auto w = FindWindowRecord(hwnd);
  return w ? w->widget.data() : nullptr;
}

HWND WindowOf(const QWidget* widget) { return HwndOfWidget(widget); }

QRect AvailableScreenArea(const QPoint& at) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QRect(0, 0, 1024, 768);
  QScreen* screen = QGuiApplication::screenAt(at);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

namespace {

// The top of the client area (below its menu and bars) of the program's main window that owns the
// window, in screen pixels; none for a window without a visible owner.
std::optional<int> OwnerClientTop(HWND hwnd) {
  HWND root = nullptr;
  {
    CoreLock lock(CoreMutex());
    for (auto w = FindWindowLocked(hwnd); w && w->owner; w = FindWindowLocked(w->owner)) root = w->owner;
  }
  if (!root || root == hwnd || !IsWindowVisible(root) || IsIconic(root)) return std::nullopt;
  POINT corner{0, 0};
  if (!ClientToScreen(root, &corner)) return std::nullopt;
  return static_cast<int>(corner.y);
}

// The decoration the window manager puts around the program's main window that owns the window; none
// when it has none or there is no such window.
QMargins OwnerDecoration(HWND hwnd) {
  HWND root = nullptr;
  {
    CoreLock lock(CoreMutex());
    for (auto w = FindWindowLocked(hwnd); w && w->owner; w = FindWindowLocked(w->owner)) root = w->owner;
  }
  QWidget* main = root ? WidgetOf(root) : nullptr;
  if (!main || !main->isVisible()) return QMargins();
  const QRect f = main->frameGeometry(), g = main->geometry();
  return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

}  // namespace

void KeepInsideScreen(QWidget* window) {
  if (!window) return;
  QRect frame = window->frameGeometry();
  const HWND hwnd = HwndOfWidget(window);
  // Before the window manager has decorated a window its frame is reckoned as that of the program's
  // main window when that one is decorated, else as a title bar above the client area.
  const bool framed = frame.size() != window->size();
  if (!framed && !(window->windowFlags() & Qt::FramelessWindowHint)) {
    const QMargins m = hwnd ? OwnerDecoration(hwnd) : QMargins();
    frame = m.isNull() ? frame.adjusted(0, -GetSystemMetrics(SM_CYCAPTION), 0, 0) : frame + m;
  }
  QRect area = AvailableScreenArea(frame.center());
  // A window of the program stays off its main window's menu and bars where there is room below them.
  const bool sizable = hwnd && (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_THICKFRAME);
  if (const std::optional<int> below = hwnd ? OwnerClientTop(hwnd) : std::nullopt;
      below && *below > area.top() && (sizable || area.bottom() - *below + 1 >= frame.height()))
    area.setTop(*below);
  // A window that can be sized and is larger than the area is made as large as the area.
  if (sizable && (frame.width() > area.width() || frame.height() > area.height())) {
    const int cut = std::max(0, frame.width() - area.width()), cutHigh = std::max(0, frame.height() - area.height());
    window->resize(window->width() - cut, window->height() - cutHigh);
    frame.setSize(frame.size() - QSize(cut, cutHigh));
  }
  const int dx = std::max(area.left() - frame.left(), std::min(0, area.right() - frame.right()));
  const int dy = std::max(area.top() - frame.top(), std::min(0, area.bottom() - frame.bottom()));
  // Too wide or too high: the left or top edge inside.
  const int x = frame.width() > area.width() ? area.left() - frame.left() : dx;
  const int y = frame.height() > area.height() ? area.top() - frame.top() : dy;
  if (x != 0 || y != 0) window->move(window->pos() + QPoint(x, y));
}

HWND NearestWindowOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (HWND h = HwndOfWidget(w)) return h;
  return nullptr;
}

ATOM RegisterSystemClass(const WNDCLASSEX& windowClass, WidgetFactory factory) {
  return RegisterClassImpl(windowClass, true, std::move(factory));
}

HWND AttachWidget(QWidget* widget, LPCSTR className, HWND parent, DWORD style, DWORD exStyle, int id, LPCSTR text,
                  LPVOID createParam) {
  if (!widget || !IsUiThread()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const QRect g = widget->geometry();
  if (!widget->isHidden()) style |= WS_VISIBLE;
  return CreateWindowImpl(exStyle, className, text, style, g.x(), g.y(), g.width(), g.height(), parent,
                          reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, createParam, widget);
}

void SetBrushColorResolver(std::function<bool(HBRUSH, QColor*)> resolver) {
  CoreLock lock(CoreMutex());
  Reg().brushResolver = std::move(resolver);
}

void SetMenuBarHandler(std::function<void(HWND, HMENU)> handler) {
  CoreLock lock(CoreMutex());
  Reg().menuBarHandler = std::move(handler);
}

}  // namespace platform::internal

using namespace platform::internal;

// ---------------------------------------------------------------------------------------------------
// Window classes

ATOM RegisterClass(const WNDCLASS* windowClass) {
  if (!windowClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEX ex{sizeof(WNDCLASSEX),       windowClass->style,        windowClass->lpfnWndProc,
                windowClass->cbClsExtra,  windowClass->cbWndExtra,   windowClass->hInstance,
                windowClass->hIcon,       windowClass->hCursor,      windowClass->hbrBackground,
                windowClass->lpszMenuName, windowClass->lpszClassName, nullptr};
  return RegisterClassImpl(ex, false, nullptr);
}

ATOM RegisterClassEx(const WNDCLASSEX* windowClass) {
  if (!windowClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return RegisterClassImpl(*windowClass, false, nullptr);
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE instance) {
  (void)instance;
  CoreLock lock(CoreMutex());
  auto c = FindClassLocked(className);
  DWORD error = 0;
  if (!c)
    error = ERROR_CLASS_DOES_NOT_EXIST;
  else if (c->windowCount > 0)
    error = ERROR_CLASS_HAS_WINDOWS;
  else if (c->system)
    error = ERROR_ACCESS_DENIED;
  if (error) {
    lock.unlock();
    SetLastError(error);
    return FALSE;
  }
  Reg().classes.erase(ClassKey(c->name.c_str()));
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* windowClass) {
  (void)instance;
  CoreLock lock(CoreMutex());
  auto c = FindClassLocked(className);
  if (!c || !windowClass) {
    lock.unlock();
    SetLastError(c ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *windowClass = WNDCLASS{c->style,  c->proc,   c->clsExtra,   c->wndExtra, c->instance,
                          c->icon,   c->cursor, c->background, c->menuName, c->name.c_str()};
  return TRUE;
}

int GetClassName(HWND hwnd, LPSTR buffer, int bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    lock.unlock();
    buffer[0] = '\0';
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const std::string& name = w->cls->name;
  const size_t n = std::min(name.size(), static_cast<size_t>(bufferSize - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

ULONG_PTR GetClassLongPtr(HWND hwnd, int index) { return GetClassValue(hwnd, index, true); }
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) { return SetClassValue(hwnd, index, value, true); }
ULONG_PTR GetClassLong(HWND hwnd, int index) { return GetClassValue(hwnd, index, false); }
ULONG_PTR SetClassLong(HWND hwnd, int index, LONG_PTR value) { return SetClassValue(hwnd, index, value, false); }

// ---------------------------------------------------------------------------------------------------
// Windows

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowImpl(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, param,
                          nullptr);
}

BOOL DestroyWindow(HWND hwnd) {
  auto w = LookupOrFail(hwnd);
  if (!w) return FALSE;
  if (!OnOwnerThread(*w)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    CoreLock lock(CoreMutex());
    if (w->destroying) return TRUE;  // already on its way
  }
  DestroyTree(w);
  RethrowHeldException();
  return TRUE;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(hwnd, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      if (cs && cs->lpszName && !IsAtomName(cs->lpszName)) {
        CoreLock lock(CoreMutex());
        if (auto w = FindWindowLocked(hwnd)) w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // A greyed close item of the window menu keeps the window open.
          if (!platform::internal::IsSystemCloseGrayed(hwnd)) SendMessage(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        case SC_KEYMENU:
          // The space bar with Alt: the window's own menu.
          if (lParam == ' ') platform::internal::TrackWindowMenu(hwnd);
          break;
        default:
          break;
      }
      return 0;
    case WM_SETTEXT: {
      auto text = reinterpret_cast<LPCSTR>(lParam);
      std::shared_ptr<Window> w;
      {
        CoreLock lock(CoreMutex());
        w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        w->text = text ? text : "";
      }
      if (IsUiThread())
        if (QWidget* widget = w->widget.data())
          if (widget->isWindow()) widget->setWindowTitle(FromCp1251(text));
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPSTR>(lParam);
      if (!buffer || wParam == 0) return 0;
      CoreLock lock(CoreMutex());
      auto w = FindWindowLocked(hwnd);
      if (!w) {
        buffer[0] = '\0';
        return 0;
      }
      const size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
      std::memcpy(buffer, w->text.data(), n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      CoreLock lock(CoreMutex());
      auto w = FindWindowLocked(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      QRect client;
      DWORD style = 0;
      {
        CoreLock lock(CoreMutex());
        auto w = FindWindowLocked(hwnd);
        if (!w) return 0;
        client = w->client;
        style = w->style;
      }
      if (!(wp->flags & SWP_NOMOVE))
        SendMessage(hwnd, WM_MOVE, 0,
                    MAKELPARAM(static_cast<WORD>(static_cast<short>(client.x())),
                               static_cast<WORD>(static_cast<short>(client.y()))));
      if (!(wp->flags & SWP_NOSIZE)) {
        if (style & WS_MINIMIZE)
          SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        else
          SendMessage(hwnd, WM_SIZE, (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                      MAKELPARAM(static_cast<WORD>(client.width()), static_cast<WORD>(client.height())));
      }
      return 0;
    }
    case WM_NCHITTEST: {
      RECT r{};
      if (!GetWindowRect(hwnd, &r)) return HTNOWHERE;
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return HTNOWHERE;
      // A child window with a sizing frame is sized at the band of SM_CXFRAME pixels along its edges;
      // an MDI child at the frame of its sub-window.
      const DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
      const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
      if (exStyle & WS_EX_MDICHILD) {
        // The frame of its sub-window around the client area, which always sizes it (as an MDI child
        // always has a sizing frame): the sides and the bottom, and the top band as deep as a side is
        // wide; the rest of the band above the client area is the caption.
        POINT origin{0, 0};
        RECT client{};
        ClientToScreen(hwnd, &origin);
        GetClientRect(hwnd, &client);
        const RECT inner{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
        if (x >= inner.left && x < inner.right && y >= inner.top && y < inner.bottom) return HTCLIENT;
        const int side = std::max(1, static_cast<int>(inner.left - r.left));
        const bool left = x < inner.left, right = x >= inner.right;
        const bool top = y < r.top + side, bottom = y >= inner.bottom;
        if (!left && !right && !top && !bottom) return HTCAPTION;
        if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        return left ? HTLEFT : HTRIGHT;
      }
      if ((style & WS_CHILD) && (style & WS_THICKFRAME)) {
        const int bx = GetSystemMetrics(SM_CXFRAME), by = GetSystemMetrics(SM_CYFRAME);
        const bool left = x < r.left + bx, right = x >= r.right - bx;
        const bool top = y < r.top + by, bottom = y >= r.bottom - by;
        if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
      }
      return HTCLIENT;
    }
    case WM_SETCURSOR: {
      const DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
      if (style & WS_CHILD) {
        HWND parent = GetParent(hwnd);
        if (parent && SendMessage(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      }
      return FALSE;
    }
    case WM_MOUSEACTIVATE: {
      const DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
      if (style & WS_CHILD) {
        HWND parent = GetParent(hwnd);
        if (parent) {
          const LRESULT r = SendMessage(parent, WM_MOUSEACTIVATE, wParam, lParam);
          if (r) return r;
        }
      }
      return MA_ACTIVATE;
    }
    case WM_MOUSEWHEEL:
    case WM_HELP: {
      const DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
      if (style & WS_CHILD)
        if (HWND parent = GetParent(hwnd)) return SendMessage(parent, message, wParam, lParam);
      return 0;
    }
    case WM_CONTEXTMENU: {
      const DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
      if (style & WS_CHILD)
        if (HWND parent = GetParent(hwnd)) SendMessage(parent, WM_CONTEXTMENU, wParam, lParam);
      return 0;
    }
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &p);
      SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                  MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x)), static_cast<WORD>(static_cast<short>(p.y))));
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_F1) {
        HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, GetDlgCtrlID(hwnd), hwnd, 0, {}};
        GetCursorPos(&info.MousePos);
        SendMessage(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (HIWORD(static_cast<DWORD_PTR>(lParam)) & 0x2000)) {
        HWND root = GetAncestor(hwnd, GA_ROOT);
        if (root) SendMessage(root, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
        HWND focus = GetFocus();
        if (focus != hwnd && !IsChild(hwnd, focus)) {
          // A window whose widget keeps a focused child gets it back from Qt; otherwise the window
          // itself takes the focus.
          QWidget* widget = WidgetOf(hwnd);
          QWidget* kept = widget ? widget->focusWidget() : nullptr;
          if (!kept || kept == widget || !NearestWindowOf(kept)) SetFocus(hwnd);
        }
      }
      return 0;
    case WM_NCACTIVATE:
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
      return TRUE;
    default:
      return 0;
  }
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) { return GetWindowValue(hwnd, index, true); }
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) { return SetWindowValue(hwnd, index, value, true); }
LONG_PTR GetWindowLong(HWND hwnd, int index) { return GetWindowValue(hwnd, index, false); }
LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value) { return SetWindowValue(hwnd, index, value, false); }

BOOL IsWindow(HWND hwnd) { return FindWindowRecord(hwnd) != nullptr; }

BOOL IsWindowVisible(HWND hwnd) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  if (!w) return FALSE;
  for (int depth = 0; w && depth < 4096; ++depth) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!(w->style & WS_CHILD) || !w->parent) return TRUE;
    w = FindWindowLocked(w->parent);
  }
  return w ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL IsIconic(HWND hwnd) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

BOOL IsChild(HWND parent, HWND hwnd) {
  CoreLock lock(CoreMutex());
  return IsChildLocked(parent, hwnd);
}

BOOL ShowWindow(HWND hwnd, int command) {
  auto w = LookupOrFail(hwnd);
  if (!w) return FALSE;
  if (!OnOwnerThread(*w)) return static_cast<BOOL>(OnOwner(*w, [&] { return static_cast<LRESULT>(ShowWindow(hwnd, command)); }));

  bool wasVisible, top;
  DWORD oldState;
  {
    CoreLock lock(CoreMutex());
    wasVisible = (w->style & WS_VISIBLE) != 0;
    top = !(w->style & WS_CHILD);
    oldState = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
  }
  const bool hide = command == SW_HIDE;
  if (hide != !wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, hide ? FALSE : TRUE, 0);
  if (!IsWindow(hwnd)) return wasVisible;

  DWORD state = oldState;
  switch (command) {
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      state = 0;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      state = WS_MINIMIZE;
      break;
    case SW_SHOWMAXIMIZED:
      state = WS_MAXIMIZE;
      break;
    default:
      break;
  }
  {
    CoreLock lock(CoreMutex());
    w->style = (w->style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) | state | (hide ? 0 : WS_VISIBLE);
  }
  if (QWidget* widget = w->widget.data()) {
    const bool quiet = command == SW_SHOWNA || command == SW_SHOWNOACTIVATE || command == SW_SHOWMINNOACTIVE;
    if (top && !hide) widget->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    if (hide) {
      widget->hide();
    } else if (top) {
      if (state == WS_MINIMIZE)
        widget->showMinimized();
      else if (state == WS_MAXIMIZE)
        widget->showMaximized();
      else if (oldState != state)
        widget->showNormal();
      else
        widget->show();
    } else {
      if (state == WS_MAXIMIZE) {
        if (QWidget* pw = widget->parentWidget()) widget->setGeometry(pw->rect());
      }
      widget->show();
    }
  }
  // An owned window with a title bar opens wholly inside the screen's available area, off the main
  // window's menu where there is room (its first normal show, and again once the window manager has put
  // its decoration around it; later moves are the user's). The main window keeps the place it is given.
  bool firstShow = false;
  if (top && !hide && state == 0) {
    CoreLock lock(CoreMutex());
    firstShow = !w->placedOnScreen && (w->style & WS_CAPTION) == WS_CAPTION && w->owner;
    if (firstShow) w->placedOnScreen = true;
  }
  if (firstShow)
    if (QWidget* widget = w->widget.data()) {
      KeepInsideScreen(widget);
      const bool decorated = widget->frameGeometry() != widget->geometry();
      CoreLock lock(CoreMutex());
      w->placeWhenDecorated = !decorated;
    }
  NotifyGeometry(hwnd, oldState != state);
  const bool activates = top && !hide &&
                         (command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_SHOWMAXIMIZED ||
                          command == SW_RESTORE || command == SW_SHOWDEFAULT);
  if (activates && IsWindow(hwnd)) SetActiveWindow(hwnd);
  RethrowHeldException();
  return wasVisible;
}

BOOL ShowOwnedPopups(HWND owner, BOOL show) {
  std::vector<HWND> popups;
  {
    CoreLock lock(CoreMutex());
    for (auto& entry : Reg().windows) {
      const auto& w = *entry.second;
      if (w.owner == owner && (w.style & WS_POPUP) && !w.destroying) popups.push_back(entry.first);
    }
  }
  for (HWND h : popups) {
    auto w = FindWindowRecord(h);
    if (!w) continue;
    bool visible, hiddenByOwner;
    {
      CoreLock lock(CoreMutex());
      visible = (w->style & WS_VISIBLE) != 0;
      hiddenByOwner = w->hiddenByOwner;
    }
    if (!show && visible) {
      SendMessage(h, WM_SHOWWINDOW, FALSE, SW_PARENTCLOSING);
      {
        CoreLock lock(CoreMutex());
        w->hiddenByOwner = true;
      }
      SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (show && hiddenByOwner) {
      SendMessage(h, WM_SHOWWINDOW, TRUE, SW_PARENTOPENING);
      {
        CoreLock lock(CoreMutex());
        w->hiddenByOwner = false;
      }
      SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  auto w = LookupOrFail(hwnd);
  if (!w) return FALSE;
  if (!OnOwnerThread(*w))
    return static_cast<BOOL>(
        OnOwner(*w, [&] { return static_cast<LRESULT>(SetWindowPos(hwnd, insertAfter, x, y, width, height, flags)); }));

  WINDOWPOS wp{hwnd, insertAfter, x, y, width, height, flags};
  if (!(flags & SWP_NOSENDCHANGING)) SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  if (!IsWindow(hwnd)) return FALSE;
  flags = wp.flags;
  // A changed frame takes the style's minimise and maximise boxes into an MDI child's caption.
  if (flags & SWP_FRAMECHANGED) {
    if (auto* sub = w->widget ? qobject_cast<QMdiSubWindow*>(w->widget->parentWidget()) : nullptr) {
      DWORD style = 0;
      {
        CoreLock lock(CoreMutex());
        style = w->style;
      }
      Qt::WindowFlags buttons = sub->windowFlags();
      buttons.setFlag(Qt::WindowMinimizeButtonHint, (style & WS_MINIMIZEBOX) != 0);
      buttons.setFlag(Qt::WindowMaximizeButtonHint, (style & WS_MAXIMIZEBOX) != 0);
      if (buttons != sub->windowFlags()) {
        const bool shown = sub->isVisible();
        sub->setWindowFlags(buttons);
        if (shown) sub->show();
      }
    }
  }

  QRect oldClient, oldFrame;
  bool top;
  {
    CoreLock lock(CoreMutex());
    oldClient = w->client;
    oldFrame = w->frame;
    top = !(w->style & WS_CHILD);
  }
  const bool move = !(flags & SWP_NOMOVE);
  const bool size = !(flags & SWP_NOSIZE);
  const int cx = std::max(wp.cx, 0), cy = std::max(wp.cy, 0);
  QWidget* widget = w->widget.data();
  if (move || size) {
    if (widget) {
      if (widget->isWindow()) {
        const QRect fr = widget->frameGeometry(), g = widget->geometry();
        // The size asked for is the outer one. Before the window system has decorated the window (it
        // does so only once the window is shown) the decoration is unknown: the rectangle is kept and
        // applied again when the decoration appears, so that a window placed before it is shown gets
        // the outer size asked for, not that size plus the decoration.
        const bool decorationKnown = fr != g;
        {
          CoreLock lock(CoreMutex());
          if (decorationKnown) {
            w->hasPendingOuter = false;
          } else if (size) {
            w->hasPendingOuter = true;
            w->pendingOuter = QRect(move ? wp.x : fr.x(), move ? wp.y : fr.y(), cx, cy);
          } else if (move && w->hasPendingOuter) {
            // Moved only: the outer size asked for earlier still waits for the decoration.
            w->pendingOuter.moveTo(wp.x, wp.y);
          }
        }
        if (move) widget->move(wp.x, wp.y);
        if (size) widget->resize(std::max(0, cx - (fr.width() - g.width())), std::max(0, cy - (fr.height() - g.height())));
      } else {
        const QPoint p = FromParentClient(widget, ParentWindowWidget(w), QPoint(wp.x, wp.y));
        if (move && size)
          widget->setGeometry(p.x(), p.y(), cx, cy);
        else if (move)
          widget->move(p);
        else
          widget->resize(cx, cy);
      }
    } else {
      CoreLock lock(CoreMutex());
      QRect r = w->frame;
      if (move) r.moveTo(wp.x, wp.y);
      if (size) r.setSize(QSize(cx, cy));
      w->frame = w->client = r;
    }
  }

  if (!(flags & SWP_NOZORDER)) {
    CoreLock lock(CoreMutex());
    if (auto* siblings = SiblingsLocked(*w)) {
      siblings->erase(std::remove(siblings->begin(), siblings->end(), hwnd), siblings->end());
      auto pos = siblings->begin();
      if (insertAfter == HWND_BOTTOM) {
        pos = siblings->end();
      } else if (insertAfter && insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) {
        auto it = std::find(siblings->begin(), siblings->end(), insertAfter);
        pos = it == siblings->end() ? siblings->begin() : it + 1;
      }
      siblings->insert(pos, hwnd);
    }
    lock.unlock();
    if (widget) {
      if (insertAfter == HWND_BOTTOM) {
        widget->lower();
      } else if (auto after = FindWindowRecord(insertAfter); after && after->widget &&
                                                             after->widget->parentWidget() == widget->parentWidget()) {
        widget->stackUnder(after->widget.data());
      } else {
        widget->raise();
      }
    }
  }

  if (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) {
    const bool show = (flags & SWP_SHOWWINDOW) != 0;
    {
      CoreLock lock(CoreMutex());
      if (show)
        w->style |= WS_VISIBLE;
      else
        w->style &= ~WS_VISIBLE;
    }
    if (widget) widget->setVisible(show);
  }

  QRect c0, f0, newClient, newFrame;
  RefreshGeometry(w, &c0, &f0, &newClient, &newFrame);
  SendGeometryChange(hwnd, oldClient, oldFrame, newClient, newFrame, false);
  if (widget && !(flags & SWP_NOREDRAW) && IsWindow(hwnd)) widget->update();
  if (top && !(flags & SWP_NOACTIVATE) && IsWindowVisible(hwnd)) SetActiveWindow(hwnd);
  RethrowHeldException();
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  auto w = LookupOrFail(hwnd);
  if (!w || !rect) return FALSE;
  if (IsUiThread() && w->widget) {
    const QSize s = w->widget->size();
    *rect = RECT{0, 0, s.width(), s.height()};
    return TRUE;
  }
  CoreLock lock(CoreMutex());
  *rect = RECT{0, 0, w->client.width(), w->client.height()};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  auto w = LookupOrFail(hwnd);
  if (!w || !rect) return FALSE;
  QRect frame;
  HWND parent = nullptr;
  if (IsUiThread() && w->widget) {
    QWidget* widget = w->widget.data();
    if (widget->isWindow()) {
      frame = widget->frameGeometry();
    } else if (auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget())) {
      // An MDI child's frame is its sub-window, caption included: the rectangle that moving and sizing
      // the child take.
      frame = QRect(sub->mapToGlobal(QPoint(0, 0)), sub->size());
    } else {
      frame = QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    }
  } else {
    CoreLock lock(CoreMutex());
    frame = w->frame;
    parent = (w->style & WS_CHILD) ? w->parent : nullptr;
  }
  if (parent) frame.translate(ClientOrigin(parent));
  *rect = RECT{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  if (!point || !IsWindow(hwnd)) return FALSE;
  const QPoint origin = ClientOrigin(hwnd);
  point->x += origin.x();
  point->y += origin.y();
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (!point || !IsWindow(hwnd)) return FALSE;
  const QPoint origin = ClientOrigin(hwnd);
  point->x -= origin.x();
  point->y -= origin.y();
  return TRUE;
}

HWND GetParent(HWND hwnd) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    lock.unlock();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w->style & WS_CHILD) return w->parent;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
  auto w = LookupOrFail(child);
  if (!w) return nullptr;
  if (newParent == HWND_MESSAGE) newParent = nullptr;
  if (!OnOwnerThread(*w))
    return reinterpret_cast<HWND>(OnOwner(*w, [&] { return reinterpret_cast<LRESULT>(SetParent(child, newParent)); }));
  std::shared_ptr<Window> np;
  HWND old;
  {
    CoreLock lock(CoreMutex());
    if (newParent) {
      np = FindWindowLocked(newParent);
      if (!np || newParent == child || IsChildLocked(child, newParent)) {
        lock.unlock();
        SetLastError(np ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    old = w->parent;
    if (auto* siblings = SiblingsLocked(*w)) siblings->erase(std::remove(siblings->begin(), siblings->end(), child), siblings->end());
    w->parent = newParent;
    if (np) {
      np->children.push_back(child);
      w->style |= WS_CHILD;
      w->style &= ~WS_POPUP;
    } else {
      w->style &= ~WS_CHILD;
      Reg().topLevels.insert(Reg().topLevels.begin(), child);
    }
  }
  if (QWidget* widget = w->widget.data()) {
    const bool visible = !widget->isHidden();
    const QPoint pos = widget->pos();
    if (np && np->widget)
      widget->setParent(np->widget.data(), Qt::Widget);
    else
      widget->setParent(nullptr, Qt::Window);
    widget->move(pos);
    if (visible) widget->show();
  }
  QRect a, b, c, d;
  RefreshGeometry(w, &a, &b, &c, &d);
  RethrowHeldException();
  return old;
}

HWND GetWindow(HWND hwnd, UINT command) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    lock.unlock();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  switch (command) {
    case GW_CHILD:
      return w->children.empty() ? nullptr : w->children.front();
    case GW_OWNER:
      return (w->style & WS_CHILD) ? nullptr : w->owner;
    case GW_HWNDFIRST:
    case GW_HWNDLAST:
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      // Siblings of the other sort (message-only or not) are passed over. A walk over the siblings asks
      // for the one after the one it was given last: the place found then is tried first, which keeps
      // the walk linear.
      const auto* all = SiblingsLocked(*w);
      if (!all || all->empty()) return nullptr;
      const auto n = static_cast<std::ptrdiff_t>(all->size());
      const auto same = [&](std::ptrdiff_t i) {
        const auto s = FindWindowLocked((*all)[static_cast<std::size_t>(i)]);
        return s && s->messageOnly == w->messageOnly;
      };
      thread_local struct {
        const std::vector<HWND>* list;
        std::ptrdiff_t at;
      } last{nullptr, -1};
      std::ptrdiff_t from = 0, step = 1;
      if (command == GW_HWNDLAST) {
        from = n - 1;
        step = -1;
      } else if (command == GW_HWNDNEXT || command == GW_HWNDPREV) {
        std::ptrdiff_t at = -1;
        if (last.list == all && last.at >= 0 && last.at < n && (*all)[static_cast<std::size_t>(last.at)] == hwnd) at = last.at;
        if (at < 0) {
          const auto it = std::find(all->begin(), all->end(), hwnd);
          if (it == all->end()) return nullptr;
          at = it - all->begin();
        }
        step = command == GW_HWNDNEXT ? 1 : -1;
        from = at + step;
      }
      for (std::ptrdiff_t i = from; i >= 0 && i < n; i += step)
        if (same(i)) {
          last = {all, i};
          return (*all)[static_cast<std::size_t>(i)];
        }
      return nullptr;
    }
    default:
      return nullptr;
  }
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return (w->style & WS_CHILD) ? w->parent : nullptr;
    case GA_ROOT:
      return RootLocked(hwnd);
    case GA_ROOTOWNER: {
      HWND h = RootLocked(hwnd);
      for (int depth = 0; depth < 4096; ++depth) {
        auto r = FindWindowLocked(h);
        if (!r || !r->owner) break;
        h = RootLocked(r->owner);
      }
      return h;
    }
    default:
      return nullptr;
  }
}

// The focus the program holds reaches Qt too. A window that takes the focus while it or a parent is
// disabled holds it here, but Qt cannot give it the keyboard focus and keeps its own on another widget of
// the window; when the window system hands the activation back to the window (a moment after a dialog
// over it closed), Qt moves the focus to that other widget, and the window loses the focus it was given.
namespace {
void TellQtTheFocus(HWND focus) {
  QWidget* widget = focus ? WidgetOf(focus) : nullptr;
  if (!widget || !widget->isEnabled()) return;
  // A part of the window's own widget (the field of a drop-down list) holds it already.
  QWidget* kept = widget->window()->focusWidget();
  if (kept != widget && !(kept && widget->isAncestorOf(kept))) widget->setFocus(Qt::OtherFocusReason);
}
}  // namespace

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = LookupOrFail(hwnd);
  if (!w) return FALSE;
  if (!OnOwnerThread(*w))
    return static_cast<BOOL>(OnOwner(*w, [&] { return static_cast<LRESULT>(EnableWindow(hwnd, enable)); }));
  bool wasDisabled;
  {
    CoreLock lock(CoreMutex());
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
  }
  if (wasDisabled == !enable) return wasDisabled;
  if (!enable) {
    HWND focus = GetFocus();
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
  }
  if (QWidget* widget = w->widget.data()) widget->setEnabled(enable != FALSE);
  if (enable) {
    HWND focus = GetFocus();
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) TellQtTheFocus(focus);
  }
  SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  RethrowHeldException();
  return wasDisabled;
}

HWND SetFocus(HWND hwnd) {
  if (!hwnd) {
    auto q = CurrentQueue();
    HWND old;
    {
      CoreLock lock(CoreMutex());
      old = q->focus;
      q->focus = nullptr;
    }
    if (old && IsWindow(old)) {
      SendMessage(old, WM_KILLFOCUS, 0, 0);
      if (QWidget* widget = WidgetOf(old)) widget->clearFocus();
    }
    RethrowHeldException();
    return old;
  }
  auto w = LookupOrFail(hwnd);
  if (!w) return nullptr;
  if (!OnOwnerThread(*w)) return reinterpret_cast<HWND>(OnOwner(*w, [&] { return reinterpret_cast<LRESULT>(SetFocus(hwnd)); }));
  HWND old = GetFocus();
  if (old == hwnd) {
    TellQtTheFocus(hwnd);
    RethrowHeldException();
    return old;
  }
  const HWND top = GetAncestor(hwnd, GA_ROOT);
  if (top && GetActiveWindow() != top) {
    ActivateInternal(top);
    if (QWidget* tw = WidgetOf(top))
      if (tw->isVisible()) tw->activateWindow();
    old = GetFocus();
  }
  if (!IsWindow(hwnd)) return old;
  ChangeFocus(hwnd);
  if (QWidget* widget = w->widget.data()) widget->setFocus(Qt::OtherFocusReason);
  RethrowHeldException();
  return old;
}

HWND GetFocus() {
  auto q = CurrentQueue();
  CoreLock lock(CoreMutex());
  return FindWindowLocked(q->focus) ? q->focus : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  if (!hwnd) {
    auto q = CurrentQueue();
    HWND old;
    {
      CoreLock lock(CoreMutex());
      old = q->active;
    }
    if (old) {
      CoreLock lock(CoreMutex());
      q->active = nullptr;
    }
    if (old && IsWindow(old)) {
      SendMessage(old, WM_NCACTIVATE, FALSE, 0);
      SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), 0);
    }
    RethrowHeldException();
    return old;
  }
  auto w = LookupOrFail(hwnd);
  if (!w) return nullptr;
  if (!OnOwnerThread(*w))
    return reinterpret_cast<HWND>(OnOwner(*w, [&] { return reinterpret_cast<LRESULT>(SetActiveWindow(hwnd)); }));
  const HWND top = GetAncestor(hwnd, GA_ROOT);
  const HWND old = ActivateInternal(top);
  if (QWidget* widget = WidgetOf(top))
    if (widget->isVisible()) widget->activateWindow();
  RethrowHeldException();
  return old;
}

HWND GetActiveWindow() {
  auto q = CurrentQueue();
  CoreLock lock(CoreMutex());
  return FindWindowLocked(q->active) ? q->active : nullptr;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  if (!parent) return EnumWindows(proc, lParam);
  std::vector<std::shared_ptr<Window>> all;
  {
    CoreLock lock(CoreMutex());
    if (!FindWindowLocked(parent)) {
      lock.unlock();
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    CollectSubtreeLocked(parent, &all);
  }
  for (size_t i = 1; i < all.size(); ++i) {
    if (!IsWindow(all[i]->handle)) continue;
    if (!proc(all[i]->handle, lParam)) return FALSE;
  }
  return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> tops;
  {
    CoreLock lock(CoreMutex());
    for (HWND h : Reg().topLevels) {
      auto w = FindWindowLocked(h);
      if (w && w->threadId == threadId && !w->messageOnly) tops.push_back(h);
    }
  }
  if (tops.empty()) return FALSE;
  for (HWND h : tops) {
    if (!IsWindow(h)) continue;
    if (!proc(h, lParam)) return FALSE;
  }
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> tops;
  {
    CoreLock lock(CoreMutex());
    for (HWND h : Reg().topLevels) {
      auto w = FindWindowLocked(h);
      if (w && !w->messageOnly) tops.push_back(h);
    }
  }
  for (HWND h : tops) {
    if (!IsWindow(h)) continue;
    if (!proc(h, lParam)) return FALSE;
  }
  return TRUE;
}

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  buffer[0] = '\0';
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(bufferSize), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND GetDlgItem(HWND dialog, int id) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(dialog);
  if (!w) {
    lock.unlock();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (HWND h : w->children) {
    auto c = FindWindowLocked(h);
    if (c && c->id == id) return h;
  }
  lock.unlock();
  SetLastError(1421L);  // ERROR_CONTROL_ID_NOT_FOUND
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    lock.unlock();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

HMENU GetMenu(HWND hwnd) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  return (w && !(w->style & WS_CHILD)) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  std::function<void(HWND, HMENU)> handler;
  {
    CoreLock lock(CoreMutex());
    auto w = FindWindowLocked(hwnd);
    if (!w || (w->style & WS_CHILD)) {
      lock.unlock();
      SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->menu = menu;
    handler = Reg().menuBarHandler;
  }
  if (handler) handler(hwnd, menu);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  auto w = LookupOrFail(hwnd);
  if (!w) return FALSE;
  if (!HasWidget(*w)) return TRUE;
  if (!IsUiThread()) return RunOnUiThread([hwnd] { UpdateWindow(hwnd); }) ? TRUE : FALSE;
  if (QWidget* widget = w->widget.data()) {
    const auto* due = dynamic_cast<const platform::internal::PaintsWhenDue*>(widget);
    if (widget->isVisible() && (!due || due->HasPaintDue())) widget->repaint();
  }
  RethrowHeldException();
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  (void)erase;
  if (!hwnd) return TRUE;
  auto w = LookupOrFail(hwnd);
  if (!w) return FALSE;
  if (!HasWidget(*w)) return TRUE;
  const QRect r = rect ? QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)) : QRect();
  auto update = [hwnd, r, whole = rect == nullptr] {
    if (QWidget* widget = WidgetOf(hwnd)) {
      if (whole)
        widget->update();
      else
        widget->update(r);
    }
  };
  if (IsUiThread())
    update();
  else if (QCoreApplication::instance())
    QMetaObject::invokeMethod(QCoreApplication::instance(), update, Qt::QueuedConnection);
  return TRUE;
}
