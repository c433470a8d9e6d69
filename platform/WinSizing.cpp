// Sizing borders of child windows. A child window with WS_THICKFRAME is sized by dragging its edges:
// while the pointer is within SM_CXFRAME (SM_CYFRAME) pixels of an edge, the window is asked where the
// point lies (WM_NCHITTEST); a sizing answer (HTLEFT ... HTBOTTOMRIGHT) shows the sizing cursor, and a
// left-button drag from there moves that edge. The new size keeps within the tracking sizes the window
// gives in WM_GETMINMAXINFO, and is applied with SetWindowPos (the window gets WM_SIZE). The drag is
// framed by WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE. The band lies over the window's own children too,
// as a frame around the client area would. MDI children are left to the frame of their sub-window.
#include "platform/internal/Core.h"

#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <algorithm>

namespace platform::internal {
namespace {

bool IsSizingHit(LRESULT hit) { return hit >= HTLEFT && hit <= HTBOTTOMRIGHT; }

Qt::CursorShape CursorOf(LRESULT hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT: return Qt::SizeHorCursor;
    case HTTOP:
    case HTBOTTOM: return Qt::SizeVerCursor;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return Qt::SizeFDiagCursor;
    default: return Qt::SizeBDiagCursor;
  }
}

class SizingFilter final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type type = e->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
      return false;
    if (!watched->isWidgetType()) return false;
    auto* me = static_cast<QMouseEvent*>(e);
    const QPoint global = me->globalPos();
    try {
      if (dragging_) {
        if (type == QEvent::MouseMove) Track(global);
        if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) {
          Track(global);
          EndDrag();
        }
        return true;
      }
      LRESULT hit = HTNOWHERE;
      HWND target = Find(static_cast<QWidget*>(watched), global, &hit);
      if (type == QEvent::MouseMove) {
        if (target && !(me->buttons() & Qt::LeftButton)) {
          SetShape(CursorOf(hit));
          return true;
        }
        SetShape(Qt::ArrowCursor);
        return false;
      }
      if (!target) return false;
      if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) BeginDrag(target, hit, global);
      return true;  // the band is no client area: its clicks are not the window's
    } catch (...) {
      HoldException(std::current_exception());
      return true;
    }
  }

 private:
  // The innermost child window with a sizing frame whose band holds the point and which answers a
  // sizing hit; null when there is none.
  static HWND Find(QWidget* widget, QPoint global, LRESULT* hit) {
    const int bx = GetSystemMetrics(SM_CXFRAME), by = GetSystemMetrics(SM_CYFRAME);
    for (QWidget* w = widget; w; w = w->parentWidget()) {
      if (HWND hwnd = HwndOfWidget(w)) {
        const DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
        const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
        // MDI children are sized by the frame of their sub-window.
        if ((style & WS_CHILD) && (style & WS_THICKFRAME) && !(exStyle & WS_EX_MDICHILD)) {
          const QPoint p = w->mapFromGlobal(global);
          const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() < w->width() && p.y() < w->height();
          const bool band = p.x() < bx || p.y() < by || p.x() >= w->width() - bx || p.y() >= w->height() - by;
          if (inside && band) {
            const LRESULT h = SendMessage(hwnd, WM_NCHITTEST, 0,
                                          MAKELPARAM(static_cast<WORD>(static_cast<short>(global.x())),
                                                     static_cast<WORD>(static_cast<short>(global.y()))));
            if (IsSizingHit(h)) {
              *hit = h;
              return hwnd;
            }
          }
        }
      }
      if (w->isWindow()) break;
    }
    return nullptr;
  }

  void SetShape(Qt::CursorShape shape) {
    if (shape == Qt::ArrowCursor) {
      if (overriding_) QApplication::restoreOverrideCursor();
      overriding_ = false;
      return;
    }
    if (overriding_) QApplication::changeOverrideCursor(QCursor(shape));
    else QApplication::setOverrideCursor(QCursor(shape));
    overriding_ = true;
  }

  void BeginDrag(HWND hwnd, LRESULT hit, QPoint global) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT topLeft{r.left, r.top};
    if (HWND parent = GetParent(hwnd)) ScreenToClient(parent, &topLeft);
    hwnd_ = hwnd;
    hit_ = hit;
    start_ = global;
    startRect_ = RECT{topLeft.x, topLeft.y, topLeft.x + (r.right - r.left), topLeft.y + (r.bottom - r.top)};
    dragging_ = true;
    SetShape(CursorOf(hit));
    SendMessage(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  }

  void EndDrag() {
    dragging_ = false;
    SetShape(Qt::ArrowCursor);
    if (IsWindow(hwnd_)) SendMessage(hwnd_, WM_EXITSIZEMOVE, 0, 0);
    hwnd_ = nullptr;
  }

  void Track(QPoint global) {
    if (!IsWindow(hwnd_)) {
      dragging_ = false;
      SetShape(Qt::ArrowCursor);
      return;
    }
    const int dx = global.x() - start_.x(), dy = global.y() - start_.y();
    RECT r = startRect_;
    const bool left = hit_ == HTLEFT || hit_ == HTTOPLEFT || hit_ == HTBOTTOMLEFT;
    const bool right = hit_ == HTRIGHT || hit_ == HTTOPRIGHT || hit_ == HTBOTTOMRIGHT;
    const bool top = hit_ == HTTOP || hit_ == HTTOPLEFT || hit_ == HTTOPRIGHT;
    const bool bottom = hit_ == HTBOTTOM || hit_ == HTBOTTOMLEFT || hit_ == HTBOTTOMRIGHT;
    if (left) r.left += dx;
    if (right) r.right += dx;
    if (top) r.top += dy;
    if (bottom) r.bottom += dy;
    MINMAXINFO info{};
    info.ptMaxSize = POINT{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    info.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    SendMessage(hwnd_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const int minW = std::max(0, static_cast<int>(info.ptMinTrackSize.x));
    const int minH = std::max(0, static_cast<int>(info.ptMinTrackSize.y));
    const int maxW = std::max(minW, static_cast<int>(info.ptMaxTrackSize.x));
    const int maxH = std::max(minH, static_cast<int>(info.ptMaxTrackSize.y));
    const int w = std::clamp(static_cast<int>(r.right - r.left), minW, maxW);
    const int h = std::clamp(static_cast<int>(r.bottom - r.top), minH, maxH);
    // The edge that is dragged moves; the opposite one stays.
    if (left) r.left = r.right - w;
    else r.right = r.left + w;
    if (top) r.top = r.bottom - h;
    else r.bottom = r.top + h;
    SetWindowPos(hwnd_, nullptr, r.left, r.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  bool dragging_ = false;
  bool overriding_ = false;
  HWND hwnd_ = nullptr;
  LRESULT hit_ = HTNOWHERE;
  QPoint start_;
  RECT startRect_{};
};

}  // namespace

void InstallSizingFilter() {
  static SizingFilter* filter = nullptr;
  if (filter || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  filter = new SizingFilter;
  QCoreApplication::instance()->installEventFilter(filter);
}

}  // namespace platform::internal
