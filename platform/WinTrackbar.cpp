// The trackbar ("msctls_trackbar32") on a QSlider.
#include "platform/WinTrackbar.h"

#include "platform/internal/QtBridge.h"

#include <QtGui/QPainter>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSlider>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using platform::internal::IsUiThread;
using platform::internal::WidgetOf;

class Trackbar final : public QSlider {
 public:
  Trackbar(HWND hwnd, QWidget* parent) : QSlider(Qt::Horizontal, parent), hwnd_(hwnd) {
    setTickPosition(QSlider::TicksBelow);
    setTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QObject::connect(this, &QSlider::sliderMoved, this, [this](int pos) { Tell(TB_THUMBTRACK, pos); });
    QObject::connect(this, &QSlider::sliderReleased, this, [this] { Tell(TB_THUMBPOSITION, value()); });
    QObject::connect(this, &QSlider::valueChanged, this, [this](int pos) {
      if (!isSliderDown()) Tell(TB_ENDTRACK, pos);
    });
  }
  void SetQuietly(int pos) {
    const QSignalBlocker block(this);
    setValue(pos);
  }
  void SetRangeQuietly(int lo, int hi) {
    const QSignalBlocker block(this);
    setRange(lo, hi);
  }
  int selStart = -1, selEnd = -1;
  std::vector<int> tics;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QSlider::paintEvent(event);
    if (selStart < 0 || selEnd < selStart || maximum() <= minimum()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - handle.width();
    auto x = [&](int pos) {
      return groove.left() + handle.width() / 2 +
             QStyle::sliderPositionFromValue(minimum(), maximum(), std::clamp(pos, minimum(), maximum()), span);
    };
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(x(selStart), groove.top() - 4), QPoint(x(selEnd), groove.top() - 2)),
                     palette().highlight());
  }

 private:
  void Tell(WORD kind, int pos) {
    HWND parent = GetParent(hwnd_);
    if (!parent) return;
    try {
      SendMessage(parent, WM_HSCROLL, MAKEWPARAM(kind, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd_));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
  }
  HWND hwnd_;
};

Trackbar* TrackbarOf(HWND hwnd) { return IsUiThread() ? dynamic_cast<Trackbar*>(WidgetOf(hwnd)) : nullptr; }

LRESULT TrackbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Trackbar* t = TrackbarOf(hwnd);
  if (!t) return DefWindowProc(hwnd, message, wParam, lParam);
  const int value = static_cast<int>(lParam);
  switch (message) {
    case TBM_GETPOS: return t->value();
    case TBM_GETRANGEMIN: return t->minimum();
    case TBM_GETRANGEMAX: return t->maximum();
    case TBM_SETPOS: t->SetQuietly(value); break;
    case TBM_SETRANGE: t->SetRangeQuietly(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))); break;
    case TBM_SETRANGEMIN: t->SetRangeQuietly(value, t->maximum()); break;
    case TBM_SETRANGEMAX: t->SetRangeQuietly(t->minimum(), value); break;
    case TBM_SETPAGESIZE: {
      const int old = t->pageStep();
      t->setPageStep(std::max(1, value));
      return old;
    }
    case TBM_GETPAGESIZE: return t->pageStep();
    case TBM_SETLINESIZE: {
      const int old = t->singleStep();
      t->setSingleStep(std::max(1, value));
      return old;
    }
    case TBM_GETLINESIZE: return t->singleStep();
    case TBM_CLEARTICS: t->tics.clear(); t->setTickInterval(0); break;
    case TBM_SETTIC:
      if (value <= t->minimum() || value >= t->maximum()) return FALSE;
      t->tics.push_back(value);
      // The slider draws evenly spaced ticks: the distance of the first one.
      t->setTickInterval(t->tics.front() - t->minimum());
      return TRUE;
    case TBM_GETNUMTICS: return static_cast<LRESULT>(t->tics.size()) + 2;  // with the ends
    case TBM_SETSEL:
      t->selStart = static_cast<short>(LOWORD(lParam));
      t->selEnd = static_cast<short>(HIWORD(lParam));
      break;
    case TBM_SETSELSTART: t->selStart = value; break;
    case TBM_SETSELEND: t->selEnd = value; break;
    case TBM_GETSELSTART: return t->selStart;
    case TBM_GETSELEND: return t->selEnd;
    case TBM_CLEARSEL: t->selStart = t->selEnd = -1; break;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
  // Messages that change the picture redraw it when asked (wParam TRUE), as the ones of the system do.
  if (wParam) t->update();
  return 0;
}

}  // namespace

namespace platform::internal {
void RegisterTrackbarClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TrackbarProc;
    wc.lpszClassName = kTrackbarClass;
    RegisterSystemClass(wc, [](HWND hwnd, const CREATESTRUCT&, QWidget* parent) -> QWidget* {
      return new Trackbar(hwnd, parent);
    });
  });
}
}  // namespace platform::internal
