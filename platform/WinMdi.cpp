// The multiple-document interface: the MDI client ("MDICLIENT") on a QMdiArea, the default frame and
// child procedures, and the list of child windows kept in the frame's window menu.
//
// A child made by WM_MDICREATE is a window of the program's class whose widget is placed in a
// QMdiSubWindow of the area; moving, sizing, showing and closing the child act on that sub-window (its
// caption and frame count in the size given, as the child's window rectangle), and the sub-window's
// close button asks the child to close itself (WM_SYSCOMMAND SC_CLOSE), and a double click on its caption
// is sent to the child (WM_NCLBUTTONDBLCLK, HTCAPTION). Activation by the user or by
// WM_MDIACTIVATE sends WM_MDIACTIVATE to the child that loses and the one that gains it.
#include "platform/WinControls.h"
#include "platform/internal/Controls.h"
#include "platform/internal/QtBridge.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

using platform::internal::FromCp1251;
using platform::internal::IsUiThread;
using platform::internal::WidgetOf;

constexpr UINT kMaxListed = 9;

struct Client {
  HWND frame = nullptr;
  HMENU windowMenu = nullptr;
  UINT firstId = 45000;
  std::vector<HWND> children;  // creation order
  HWND active = nullptr;
  int listed = 0;  // items this layer added to the window menu (separator included)
  HMENU listedIn = nullptr;
  bool activating = false;
};

std::recursive_mutex g_mdiMutex;
std::map<HWND, Client> g_clients;
std::map<HWND, HWND> g_childClient;  // child -> client

using Lock = std::lock_guard<std::recursive_mutex>;

Client* ClientOf(HWND client) {
  const auto it = g_clients.find(client);
  return it == g_clients.end() ? nullptr : &it->second;
}

HWND ClientOfChild(HWND child) {
  Lock lock(g_mdiMutex);
  const auto it = g_childClient.find(child);
  return it == g_childClient.end() ? nullptr : it->second;
}

QMdiSubWindow* SubOf(HWND child) {
  QWidget* w = WidgetOf(child);
  return w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
}

QMdiArea* AreaOf(HWND client) { return qobject_cast<QMdiArea*>(WidgetOf(client)); }

HWND ChildOfSub(QMdiSubWindow* sub) {
  return sub && sub->widget() ? platform::internal::WindowOf(sub->widget()) : nullptr;
}

// Removes what this layer added to the window menu and adds the current list again.
void RefreshWindowList(HWND client) {
  HMENU menu = nullptr;
  std::vector<HWND> children;
  HWND active = nullptr;
  UINT firstId = 45000;
  int listed = 0;
  HMENU listedIn = nullptr;
  {
    Lock lock(g_mdiMutex);
    Client* c = ClientOf(client);
    if (!c) return;
    c->children.erase(std::remove_if(c->children.begin(), c->children.end(), [](HWND h) { return !IsWindow(h); }),
                      c->children.end());
    menu = c->windowMenu;
    children = c->children;
    active = c->active;
    firstId = c->firstId;
    listed = c->listed;
    listedIn = c->listedIn;
  }
  if (listedIn && IsMenu(listedIn)) {
    for (int i = 0; i < listed; ++i) {
      const int count = GetMenuItemCount(listedIn);
      if (count <= 0) break;
      RemoveMenu(listedIn, static_cast<UINT>(count - 1), MF_BYPOSITION);
    }
  }
  int added = 0;
  if (menu && IsMenu(menu)) {
    std::vector<HWND> shown;
    for (HWND h : children) {
      if (IsWindowVisible(h) || GetWindowLongPtr(h, GWL_STYLE) & WS_VISIBLE) shown.push_back(h);
    }
    if (!shown.empty()) {
      AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
      ++added;
    }
    UINT n = 0;
    for (HWND h : shown) {
      if (n >= kMaxListed) break;
      char title[256] = {};
      GetWindowText(h, title, sizeof title);
      std::string text = "&" + std::to_string(n + 1) + " " + title;
      const UINT id = static_cast<UINT>(GetWindowLongPtr(h, GWLP_ID));
      AppendMenu(menu, MF_STRING | (h == active ? MF_CHECKED : 0), id ? id : firstId + n, text.c_str());
      ++added;
      ++n;
    }
  }
  Lock lock(g_mdiMutex);
  if (Client* c = ClientOf(client)) {
    c->listed = added;
    c->listedIn = menu;
  }
}

void SetActiveChild(HWND client, HWND child) {
  HWND old = nullptr;
  {
    Lock lock(g_mdiMutex);
    Client* c = ClientOf(client);
    if (!c || c->active == child) return;
    old = c->active;
    c->active = child;
  }
  if (old && IsWindow(old)) SendMessage(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
  if (child && IsWindow(child)) {
    SendMessage(child, WM_NCACTIVATE, TRUE, 0);
    SendMessage(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
  }
  RefreshWindowList(client);
}

constexpr char kOwnItem[] = "veltoChildSystemItem";

class SubWindow final : public QMdiSubWindow {
 public:
  explicit SubWindow(HWND child) : child_(child) { setAttribute(Qt::WA_DeleteOnClose, false); }

  // The tracking sizes the child gives (WM_GETMINMAXINFO) bound its sub-window, as they bound the sizing
  // of any window. A child that leaves the defaults as they are keeps the sub-window's own bounds.
  void ApplyTrackLimits() {
    if (!IsWindow(child_)) return;
    const POINT leastDefault{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    const POINT mostDefault{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    MINMAXINFO info{};
    info.ptMaxSize = POINT{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    info.ptMinTrackSize = leastDefault;
    info.ptMaxTrackSize = mostDefault;
    SendMessage(child_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const bool own = info.ptMinTrackSize.x != leastDefault.x || info.ptMinTrackSize.y != leastDefault.y ||
                     info.ptMaxTrackSize.x != mostDefault.x || info.ptMaxTrackSize.y != mostDefault.y;
    if (own) {
      const QSize least(std::max(0, static_cast<int>(info.ptMinTrackSize.x)), std::max(0, static_cast<int>(info.ptMinTrackSize.y)));
      setMinimumSize(least);
      setMaximumSize(least.expandedTo(QSize(static_cast<int>(info.ptMaxTrackSize.x), static_cast<int>(info.ptMaxTrackSize.y))));
    } else if (limited_) {
      setMinimumSize(0, 0);
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (own || limited_) RefreshFrameRegions();
    limited_ = own;
  }

  // The sub-window takes its bounds for dragging and the places of its borders from its layout's
  // request: after a change not made by its own drag it gets one at once.
  void RefreshFrameRegions() {
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
  }

 protected:
  // A double click on the caption (its text, not its buttons) is the child's to answer
  // (WM_NCLBUTTONDBLCLK with HTCAPTION); the default answer maximises or restores the window.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && IsWindow(child_) && OnCaption(e->pos())) {
      e->accept();
      try {
        SendMessage(child_, WM_NCLBUTTONDBLCLK, static_cast<WPARAM>(HTCAPTION),
                    MAKELPARAM(static_cast<WORD>(static_cast<short>(e->globalPos().x())),
                               static_cast<WORD>(static_cast<short>(e->globalPos().y()))));
      } catch (...) {
        platform::internal::HoldException(std::current_exception());
      }
      return;
    }
    QMdiSubWindow::mouseDoubleClickEvent(e);
  }
  // The frame around the child sizes the window only where the child's hit test (WM_NCHITTEST) answers
  // a sizing code: a child may keep its size by answering HTCLIENT there. Then the pointer keeps the
  // arrow and a press there does nothing.
  void mousePressEvent(QMouseEvent* e) override {
    try {
      ApplyTrackLimits();
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
    if (e->button() == Qt::LeftButton && SizingRefused(e)) {
      refusedPress_ = true;
      e->accept();
      return;
    }
    pressGeometry_ = geometry();
    QMdiSubWindow::mousePressEvent(e);
    try {
      TakeActivationOnPress();
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
  }
  // A window activated while another top-level window was active may stay Qt's active sub-window while
  // the client records another child as active; a press on it then changes nothing in Qt, and the
  // frame's commands would go on to the other child. The press makes it the client's active child.
  void TakeActivationOnPress() {
    if (!IsWindow(child_) || !mdiArea() || mdiArea()->activeSubWindow() != this) return;
    HWND client = ClientOfChild(child_);
    if (client && reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) != child_)
      SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child_), 0);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // A drag from a refused press is no one's (the frame may still hold the operation of an earlier
    // hover over an edge that sizes).
    if (refusedPress_) {
      e->accept();
      return;
    }
    if (e->buttons() == Qt::NoButton && SizingRefused(e)) {
      setCursor(Qt::ArrowCursor);
      e->accept();
      return;
    }
    const QRect before = geometry();
    QMdiSubWindow::mouseMoveEvent(e);
    if ((e->buttons() & Qt::LeftButton) && geometry().size() != before.size()) {
      try {
        AskSizing();
      } catch (...) {
        platform::internal::HoldException(std::current_exception());
      }
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (refusedPress_ && e->button() == Qt::LeftButton) {
      refusedPress_ = false;
      e->accept();
      return;
    }
    QMdiSubWindow::mouseReleaseEvent(e);
    // A size the child corrected is not the one the drag gave: the borders are found again where they
    // now stand.
    if (corrected_ && e->button() == Qt::LeftButton) {
      corrected_ = false;
      RefreshFrameRegions();
    }
  }
  void closeEvent(QCloseEvent* e) override {
    // The child decides: its procedure closes it through the client, or refuses.
    e->ignore();
    if (!IsWindow(child_)) return;
    try {
      SendMessage(child_, WM_SYSCOMMAND, SC_CLOSE, 0);
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
  }

 private:
  // Whether the point of the event lies on the frame where the child answers no sizing code.
  bool SizingRefused(QMouseEvent* e) {
    if (isMinimized() || isMaximized() || !IsWindow(child_)) return false;
    if (QWidget* inner = widget(); !inner || inner->geometry().contains(e->pos())) return false;
    LRESULT hit = HTNOWHERE;
    try {
      hit = SendMessage(child_, WM_NCHITTEST, 0,
                        MAKELPARAM(static_cast<WORD>(static_cast<short>(e->globalPos().x())),
                                   static_cast<WORD>(static_cast<short>(e->globalPos().y()))));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
      return true;
    }
    // HTNOWHERE is taken as no answer (a procedure that answers 0 to what it does not handle).
    return hit != HTNOWHERE && hit != HTCAPTION && (hit < HTLEFT || hit > HTBOTTOMRIGHT);
  }
  // A drag of the frame's border has sized the sub-window: the child is told the edge and the frame's
  // new rectangle on the screen (WM_SIZING) and may correct it, as a window keeping its proportions does.
  // The edge is the one the drag moved since the press (a corner when two have moved).
  void AskSizing() {
    if (!IsWindow(child_) || !parentWidget() || isMinimized() || isMaximized()) return;
    const QRect now = geometry();
    const bool left = now.left() != pressGeometry_.left(), top = now.top() != pressGeometry_.top();
    const bool right = !left && now.right() != pressGeometry_.right();
    const bool bottom = !top && now.bottom() != pressGeometry_.bottom();
    WPARAM edge = 0;
    if (top) edge = left ? WMSZ_TOPLEFT : right ? WMSZ_TOPRIGHT : WMSZ_TOP;
    else if (bottom) edge = left ? WMSZ_BOTTOMLEFT : right ? WMSZ_BOTTOMRIGHT : WMSZ_BOTTOM;
    else if (left) edge = WMSZ_LEFT;
    else if (right) edge = WMSZ_RIGHT;
    if (!edge) return;
    const QPoint origin = parentWidget()->mapToGlobal(now.topLeft());
    RECT r{origin.x(), origin.y(), origin.x() + now.width(), origin.y() + now.height()};
    const RECT asked = r;
    SendMessage(child_, WM_SIZING, edge, reinterpret_cast<LPARAM>(&r));
    if (r.left == asked.left && r.top == asked.top && r.right == asked.right && r.bottom == asked.bottom) return;
    const QPoint at = parentWidget()->mapFromGlobal(QPoint(r.left, r.top));
    setGeometry(QRect(at, QSize(std::max<LONG>(1, r.right - r.left), std::max<LONG>(1, r.bottom - r.top))));
    corrected_ = true;
  }
  bool OnCaption(QPoint p) {
    QStyleOptionTitleBar title;
    title.initFrom(this);
    title.rect = QRect(0, 0, width(), style()->pixelMetric(QStyle::PM_TitleBarHeight, &title, this));
    title.titleBarFlags = windowFlags();
    title.titleBarState = static_cast<int>(windowState());
    title.subControls = QStyle::SC_All;
    if (!title.rect.contains(p)) return false;
    return style()->hitTestComplexControl(QStyle::CC_TitleBar, &title, p, this) == QStyle::SC_TitleBarLabel;
  }

 public:
  // The items the child put into its system menu (GetSystemMenu; ids below the SC_ range, and the
  // separators among them) lead the sub-window's system menu each time it opens; choosing one sends the
  // child WM_SYSCOMMAND with its id.
  void LeadSystemMenuWithOwnItems() {
    QMenu* menu = systemMenu();
    if (!menu) return;
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] {
      for (QAction* a : menu->actions())
        if (a->property(kOwnItem).toBool()) {
          menu->removeAction(a);
          a->deleteLater();
        }
      HMENU items = IsWindow(child_) ? GetSystemMenu(child_, FALSE) : nullptr;
      QAction* before = menu->actions().isEmpty() ? nullptr : menu->actions().front();
      const int count = items ? GetMenuItemCount(items) : 0;
      bool afterOwn = false;  // a separator is the child's own when it follows an item of its own
      for (int i = 0; i < count; ++i) {
        const UINT id = GetMenuItemID(items, i);
        const UINT state = GetMenuState(items, static_cast<UINT>(i), MF_BYPOSITION);
        const bool separator = state != 0xFFFFFFFFu && (state & MF_SEPARATOR);
        const bool own = separator ? afterOwn : state != 0xFFFFFFFFu && !(state & MF_POPUP) && id < 0xF000;
        afterOwn = own && !separator;
        if (!own) continue;
        QAction* a = new QAction(menu);
        a->setProperty(kOwnItem, true);
        if (separator) {
          a->setSeparator(true);
        } else {
          char text[256] = {};
          GetMenuString(items, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
          a->setText(FromCp1251(text));
          a->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
          const HWND child = child_;
          QObject::connect(a, &QAction::triggered, a, [child, id] {
            if (!IsWindow(child)) return;
            try {
              SendMessage(child, WM_SYSCOMMAND, id, 0);
            } catch (...) {
              platform::internal::HoldException(std::current_exception());
            }
          });
        }
        menu->insertAction(before, a);
      }
    });
  }

 private:
  HWND child_;
  bool limited_ = false;
  bool refusedPress_ = false;  // the left button went down on a border the child keeps fixed
  QRect pressGeometry_;        // where the sub-window stood when the left button went down
  bool corrected_ = false;     // the child corrected the size of the drag going on (WM_SIZING)
};

class MdiArea final : public QMdiArea {
 public:
  MdiArea(HWND client, QWidget* parent) : QMdiArea(parent), client_(client) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QObject::connect(this, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
      HWND child = ChildOfSub(sub);
      // Qt reports no active child while another top-level window (a dialog, another program) is active; the
      // client's active child stays what it was, as the frame's commands and windows made after it expect.
      if (!sub && !isActiveWindow()) return;
      {
        Lock lock(g_mdiMutex);
        Client* c = ClientOf(client_);
        if (!c || c->activating) return;
      }
      try {
        if (child || !sub) SetActiveChild(client_, child);
      } catch (...) {
        platform::internal::HoldException(std::current_exception());
      }
    });
  }

 protected:
  // The frame becoming active again (after a dialog, on which the frame waited disabled) gives the
  // activation back to the active child, as the program knows it.
  bool event(QEvent* e) override {
    const bool handled = QMdiArea::event(e);
    if (e->type() == QEvent::WindowActivate) ReturnToActiveChild();
    return handled;
  }

  // The free area shows the class's background (the work area's system colour), which the window
  // system gives as the palette's window colour, now and after the system's colours change.
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::PaletteChange) {
      const QBrush wanted(palette().color(QPalette::Window));
      if (background() != wanted) setBackground(wanted);
    }
    QMdiArea::changeEvent(e);
    // The window system may activate the frame as soon as a modal dialog hides, before the dialog's loop
    // enables the frame again: the active child gets the activation once the frame is enabled.
    if (e->type() == QEvent::EnabledChange && isEnabled() && isActiveWindow()) ReturnToActiveChild();
  }

  // A click on the free area (the viewport, where no child window is) is told to the parent as a click
  // on any child window is: with WM_PARENTNOTIFY, at the point in the parent's client area.
  bool viewportEvent(QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
      const auto* m = static_cast<QMouseEvent*>(e);
      const UINT event = m->button() == Qt::RightButton ? WM_RBUTTONDOWN
                         : m->button() == Qt::LeftButton ? WM_LBUTTONDOWN
                         : m->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                           : 0;
      HWND parent = event && IsWindow(client_) ? GetParent(client_) : nullptr;
      if (parent) {
        POINT p{m->globalPos().x(), m->globalPos().y()};
        ScreenToClient(parent, &p);
        try {
          SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(event), 0),
                      MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x)), static_cast<WORD>(static_cast<short>(p.y))));
        } catch (...) {
          platform::internal::HoldException(std::current_exception());
        }
      }
    }
    return QMdiArea::viewportEvent(e);
  }

 private:
  // The active child, as the program knows it, is the sub-window Qt holds active, the one on top and
  // the one with the focus, as the frame's commands go to it. Qt does not activate a sub-window while the
  // frame is disabled (a child made active by a modal dialog), and raises each one it deactivates (as
  // when the program loses the focus while its dialog hides); on the frame's activation Qt would give
  // the focus to the widget that held it last, or to the first one that takes it, and make that one's
  // sub-window the active one.
  void ReturnToActiveChild() {
    HWND active = nullptr;
    {
      Lock lock(g_mdiMutex);
      if (Client* c = ClientOf(client_)) active = c->active;
    }
    QMdiSubWindow* sub = active && IsWindow(active) ? SubOf(active) : nullptr;
    if (!sub || !sub->widget() || !sub->widget()->isEnabled()) return;
    if (activeSubWindow() != sub) setActiveSubWindow(sub);
    const QList<QMdiSubWindow*> stacked = subWindowList(QMdiArea::StackingOrder);
    if (!stacked.isEmpty() && stacked.back() != sub) sub->raise();
    if (!sub->isAncestorOf(window()->focusWidget())) sub->widget()->setFocus(Qt::ActiveWindowFocusReason);
  }

  HWND client_;
};

HWND CreateChild(HWND client, const MDICREATESTRUCT* mcs) {
  if (!mcs || !IsUiThread()) return nullptr;
  QMdiArea* area = AreaOf(client);
  UINT id;
  {
    Lock lock(g_mdiMutex);
    Client* c = ClientOf(client);
    if (!c) return nullptr;
    id = c->firstId + static_cast<UINT>(c->children.size());
  }
  const bool visible = (mcs->style & WS_VISIBLE) != 0;
  const DWORD style = (mcs->style & ~WS_VISIBLE) | WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU;
  HWND child = CreateWindowEx(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, 0, 0, 0, 0, client,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), static_cast<HINSTANCE>(mcs->hOwner),
                              const_cast<MDICREATESTRUCT*>(mcs));
  if (!child) return nullptr;
  {
    Lock lock(g_mdiMutex);
    if (Client* c = ClientOf(client)) c->children.push_back(child);
    g_childClient[child] = client;
  }
  if (area) {
    if (QWidget* inner = WidgetOf(child)) {
      auto* sub = new SubWindow(child);
      // The caption's buttons are those of the child's style: close always, minimise and maximise with
      // their boxes.
      Qt::WindowFlags buttons = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowCloseButtonHint;
      if (mcs->style & WS_MINIMIZEBOX) buttons |= Qt::WindowMinimizeButtonHint;
      if (mcs->style & WS_MAXIMIZEBOX) buttons |= Qt::WindowMaximizeButtonHint;
      sub->setWindowFlags(buttons);
      sub->setWidget(inner);
      area->addSubWindow(sub);
      sub->LeadSystemMenuWithOwnItems();
      sub->setWindowTitle(FromCp1251(mcs->szTitle ? mcs->szTitle : ""));
      const QSize areaSize = area->viewport()->size();
      const int w = mcs->cx == CW_USEDEFAULT ? std::max(200, areaSize.width() * 3 / 4) : mcs->cx;
      const int h = mcs->cy == CW_USEDEFAULT ? std::max(150, areaSize.height() * 3 / 4) : mcs->cy;
      sub->resize(w, h);
      if (mcs->x != CW_USEDEFAULT) {
        sub->move(mcs->x, mcs->y);
      } else {
        const int k = static_cast<int>(area->subWindowList().size() - 1) % 8;
        sub->move(k * 24, k * 24);
      }
    }
  }
  if (visible) {
    ShowWindow(child, SW_SHOW);
    SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
  }
  RefreshWindowList(client);
  return child;
}

void Tile(QMdiArea* area, bool vertical) {
  std::vector<QMdiSubWindow*> subs;
  for (QMdiSubWindow* s : area->subWindowList()) {
    if (s->isVisible() && !s->isMinimized()) subs.push_back(s);
  }
  if (subs.empty()) return;
  const QSize size = area->viewport()->size();
  const int n = static_cast<int>(subs.size());
  for (int i = 0; i < n; ++i) {
    subs[static_cast<std::size_t>(i)]->showNormal();
    if (vertical) {
      const int w = size.width() / n;
      subs[static_cast<std::size_t>(i)]->setGeometry(i * w, 0, w, size.height());
    } else {
      const int h = size.height() / n;
      subs[static_cast<std::size_t>(i)]->setGeometry(0, i * h, size.width(), h);
    }
  }
}

// The windows overlap from the top left corner down, each a title bar lower and to the right of the one
// before, the active one on top; each keeps its own size as far as the client has room for it (a window
// is never made smaller than its title bar and a few lines).
void Cascade(QMdiArea* area) {
  std::vector<QMdiSubWindow*> subs;
  for (QMdiSubWindow* s : area->subWindowList(QMdiArea::StackingOrder)) {
    if (s->isVisible() && !s->isMinimized()) subs.push_back(s);
  }
  if (subs.empty()) return;
  const QSize room = area->viewport()->size();
  const int step = std::max(16, subs.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, subs.front()));
  const int least = 4 * step;
  for (std::size_t i = 0; i < subs.size(); ++i) {
    QMdiSubWindow* sub = subs[i];
    sub->showNormal();
    const int offset = static_cast<int>(i) * step;
    const int at = room.height() - offset >= least && room.width() - offset >= least ? offset : 0;
    const int width = std::max(least, std::min(sub->width(), room.width() - at));
    const int height = std::max(least, std::min(sub->height(), room.height() - at));
    sub->setGeometry(at, at, width, height);
    sub->raise();
  }
}

LRESULT ClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      const auto* ccs = cs ? static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams) : nullptr;
      Lock lock(g_mdiMutex);
      Client& c = g_clients[hwnd];
      c.frame = cs ? cs->hwndParent : nullptr;
      if (ccs) {
        c.windowMenu = static_cast<HMENU>(ccs->hWindowMenu);
        c.firstId = ccs->idFirstChild;
      }
      return 0;
    }
    case WM_NCDESTROY: {
      Lock lock(g_mdiMutex);
      g_clients.erase(hwnd);
      return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_MDICREATE:
      return reinterpret_cast<LRESULT>(CreateChild(hwnd, reinterpret_cast<const MDICREATESTRUCT*>(lParam)));
    case WM_MDIDESTROY: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (IsWindow(child) && ClientOfChild(child) == hwnd) DestroyWindow(child);
      return 0;
    }
    case WM_MDIACTIVATE: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (!IsWindow(child) || ClientOfChild(child) != hwnd) return 0;
      QMdiSubWindow* sub = SubOf(child);
      QMdiArea* area = AreaOf(hwnd);
      {
        Lock lock(g_mdiMutex);
        if (Client* c = ClientOf(hwnd)) c->activating = true;
      }
      if (area && sub) area->setActiveSubWindow(sub);
      // The child made active takes the focus, as an activated child does: Qt makes the sub-window that
      // holds the frame's focus its active one whenever the frame becomes active again (after a dialog
      // that opened this child, the window manager activates the frame late on a busy machine), and
      // without the focus here that would be the child active before.
      if (area && sub && sub->widget() && !sub->isAncestorOf(area->window()->focusWidget()))
        sub->widget()->setFocus(Qt::OtherFocusReason);
      {
        Lock lock(g_mdiMutex);
        if (Client* c = ClientOf(hwnd)) c->activating = false;
      }
      SetActiveChild(hwnd, child);
      return 0;
    }
    case WM_MDIGETACTIVE: {
      HWND active = nullptr;
      {
        Lock lock(g_mdiMutex);
        if (Client* c = ClientOf(hwnd)) active = c->active;
      }
      if (active && !IsWindow(active)) active = nullptr;
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = (active && SubOf(active) && SubOf(active)->isMaximized()) ? TRUE : FALSE;
      return reinterpret_cast<LRESULT>(active);
    }
    case WM_MDISETMENU: {
      HWND frame = nullptr;
      {
        Lock lock(g_mdiMutex);
        if (Client* c = ClientOf(hwnd)) frame = c->frame;
      }
      HMENU old = frame ? GetMenu(frame) : nullptr;
      if (lParam) {
        // The list moves to the new window menu.
        {
          Lock lock(g_mdiMutex);
          if (Client* c = ClientOf(hwnd)) c->windowMenu = reinterpret_cast<HMENU>(lParam);
        }
      }
      if (wParam && frame) SetMenu(frame, reinterpret_cast<HMENU>(wParam));
      RefreshWindowList(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_MDIREFRESHMENU:
      RefreshWindowList(hwnd);
      return 0;
    case WM_MDICASCADE:
      if (QMdiArea* area = AreaOf(hwnd)) Cascade(area);
      return TRUE;
    case WM_MDITILE:
      if (QMdiArea* area = AreaOf(hwnd)) Tile(area, !(wParam & MDITILE_HORIZONTAL));
      return TRUE;
    case WM_MDIICONARRANGE:
      return 0;
    case WM_MDINEXT:
      if (QMdiArea* area = AreaOf(hwnd)) {
        if (lParam) area->activatePreviousSubWindow();
        else area->activateNextSubWindow();
      }
      return 0;
    case WM_MDIMAXIMIZE:
      if (QMdiSubWindow* sub = SubOf(reinterpret_cast<HWND>(wParam))) sub->showMaximized();
      return 0;
    case WM_MDIRESTORE:
      if (QMdiSubWindow* sub = SubOf(reinterpret_cast<HWND>(wParam))) sub->showNormal();
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void RegisterClientClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ClientProc;
    wc.lpszClassName = "MDICLIENT";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_APPWORKSPACE + 1));
    platform::internal::RegisterSystemClass(
        wc, [](HWND hwnd, const CREATESTRUCT&, QWidget* parent) -> QWidget* { return new MdiArea(hwnd, parent); });
  });
}

struct ClassInstaller {
  ClassInstaller() { RegisterClientClass(); }
};
const ClassInstaller g_mdiClass;

}  // namespace

void platform::internal::RegisterMdiClasses() { RegisterClientClass(); }

LRESULT DefFrameProc(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (client && IsWindow(client) && wParam != SIZE_MINIMIZED) {
        const int top = platform::MenuBarHeight(frame);
        const int w = LOWORD(static_cast<DWORD_PTR>(lParam));
        const int h = HIWORD(static_cast<DWORD_PTR>(lParam));
        MoveWindow(client, 0, top, w, std::max(0, h - top), TRUE);
      }
      return 0;
    case WM_COMMAND:
      if (client && IsWindow(client)) {
        const UINT id = LOWORD(wParam);
        HWND target = nullptr;
        {
          Lock lock(g_mdiMutex);
          if (Client* c = ClientOf(client)) {
            for (HWND h : c->children) {
              if (IsWindow(h) && static_cast<UINT>(GetWindowLongPtr(h, GWLP_ID)) == id) target = h;
            }
          }
        }
        if (target) {
          SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(target), 0);
          return 0;
        }
      }
      return DefWindowProc(frame, message, wParam, lParam);
    case WM_SETFOCUS:
      if (client && IsWindow(client)) {
        HWND active = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
        SetFocus(active ? active : client);
      }
      return 0;
    default:
      return DefWindowProc(frame, message, wParam, lParam);
  }
}

LRESULT DefMDIChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_WINDOWPOSCHANGING: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      QMdiSubWindow* sub = IsUiThread() ? SubOf(hwnd) : nullptr;
      if (!wp || !sub) return 0;
      // The sub-window is the child's frame: it takes the position and the size, within the child's bounds.
      if (!(wp->flags & SWP_NOSIZE))
        if (auto* own = dynamic_cast<SubWindow*>(sub)) own->ApplyTrackLimits();
      if (!(wp->flags & SWP_NOMOVE)) sub->move(wp->x, wp->y);
      if (!(wp->flags & SWP_NOSIZE)) {
        sub->resize(std::max(0, wp->cx), std::max(0, wp->cy));
        if (auto* own = dynamic_cast<SubWindow*>(sub)) own->RefreshFrameRegions();
      }
      if (wp->flags & SWP_SHOWWINDOW) sub->show();
      if (wp->flags & SWP_HIDEWINDOW) sub->hide();
      wp->flags |= SWP_NOMOVE | SWP_NOSIZE;
      return 0;
    }
    case WM_SHOWWINDOW:
      if (QMdiSubWindow* sub = IsUiThread() ? SubOf(hwnd) : nullptr) {
        if (wParam) sub->show();
        else sub->hide();
      }
      if (HWND client = ClientOfChild(hwnd)) RefreshWindowList(client);
      return 0;
    case WM_CLOSE:
      if (HWND client = ClientOfChild(hwnd)) SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
      else DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessage(hwnd, WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE:
          if (QMdiSubWindow* sub = SubOf(hwnd)) sub->showMinimized();
          return 0;
        case SC_MAXIMIZE:
          if (QMdiSubWindow* sub = SubOf(hwnd)) sub->showMaximized();
          return 0;
        case SC_RESTORE:
          if (QMdiSubWindow* sub = SubOf(hwnd)) sub->showNormal();
          return 0;
        default:
          return DefWindowProc(hwnd, message, wParam, lParam);
      }
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      if (QMdiSubWindow* sub = IsUiThread() ? SubOf(hwnd) : nullptr)
        sub->setWindowTitle(FromCp1251(reinterpret_cast<LPCSTR>(lParam)));
      if (HWND client = ClientOfChild(hwnd)) RefreshWindowList(client);
      return r;
    }
    case WM_NCLBUTTONDBLCLK:
      // On the caption: a window with a maximise box is maximised, or restored when it is maximised or
      // minimised.
      if (QMdiSubWindow* sub = wParam == static_cast<WPARAM>(HTCAPTION) && IsUiThread() ? SubOf(hwnd) : nullptr) {
        const bool maximisable = (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX) != 0;
        if (sub->isMinimized() || sub->isMaximized()) sub->showNormal();
        else if (maximisable) sub->showMaximized();
      }
      return 0;
    case WM_CHILDACTIVATE:
      if (HWND client = ClientOfChild(hwnd)) SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(hwnd), 0);
      return 0;
    case WM_NCDESTROY: {
      HWND client = ClientOfChild(hwnd);
      QPointer<QMdiSubWindow> sub = IsUiThread() ? SubOf(hwnd) : nullptr;
      HWND next = nullptr;
      bool wasActive = false;
      {
        Lock lock(g_mdiMutex);
        g_childClient.erase(hwnd);
        if (Client* c = client ? ClientOf(client) : nullptr) {
          c->children.erase(std::remove(c->children.begin(), c->children.end(), hwnd), c->children.end());
          wasActive = c->active == hwnd;
          if (wasActive) c->active = nullptr;
          for (auto it = c->children.rbegin(); it != c->children.rend(); ++it) {
            if (*it != hwnd && IsWindow(*it) && (GetWindowLongPtr(*it, GWL_STYLE) & WS_VISIBLE)) {
              next = *it;
              break;
            }
          }
        }
      }
      if (sub) {
        sub->hide();
        if (QWidget* inner = sub->widget()) inner->setParent(nullptr);
        sub->deleteLater();
      }
      const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      if (client && IsWindow(client)) {
        if (wasActive) {
          if (next) SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(next), 0);
          else SetActiveChild(client, nullptr);
        }
        RefreshWindowList(client);
      }
      return r;
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

BOOL TranslateMDISysAccel(HWND client, MSG* msg) {
  if (!msg || !client || !IsWindow(client)) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return FALSE;
  HWND active = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
  if (!active) return FALSE;
  switch (msg->wParam) {
    case VK_F4:
      PostMessage(active, WM_SYSCOMMAND, SC_CLOSE, 0);
      return TRUE;
    case VK_F6:
    case VK_TAB:
      SendMessage(client, WM_MDINEXT, reinterpret_cast<WPARAM>(active), GetKeyState(VK_SHIFT) < 0 ? 1 : 0);
      return TRUE;
    default:
      return FALSE;
  }
}
