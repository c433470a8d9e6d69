// The scroll bar control ("SCROLLBAR") on a QScrollBar.
#include "platform/WinScrollBar.h"

#include "platform/internal/QtBridge.h"

#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <mutex>

namespace {

using platform::internal::IsUiThread;
using platform::internal::WidgetOf;

class ScrollBarWidget final : public QScrollBar {
 public:
  ScrollBarWidget(HWND hwnd, bool vertical, QWidget* parent)
      : QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, parent), hwnd_(hwnd), vertical_(vertical) {
    setTracking(true);
    QObject::connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { OnAction(action); });
    QObject::connect(this, &QAbstractSlider::sliderReleased, this, [this] { Tell(SB_THUMBPOSITION, sliderPosition()); });
  }
  // The position the owner set; a move the user makes is only told.
  int position = 0;
  int page = 0;
  int lowest = 0, highest = 0;
  void Show() {
    const QSignalBlocker block(this);
    // The widget's range is that of the first position of a page.
    setRange(lowest, std::max(lowest, highest - std::max(page, 1) + 1));
    setPageStep(std::max(page, 1));
    setValue(position);
  }

 private:
  void OnAction(int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: Tell(SB_LINERIGHT, 0); break;
      case QAbstractSlider::SliderSingleStepSub: Tell(SB_LINELEFT, 0); break;
      case QAbstractSlider::SliderPageStepAdd: Tell(SB_PAGERIGHT, 0); break;
      case QAbstractSlider::SliderPageStepSub: Tell(SB_PAGELEFT, 0); break;
      case QAbstractSlider::SliderToMinimum: Tell(SB_LEFT, 0); break;
      case QAbstractSlider::SliderToMaximum: Tell(SB_RIGHT, 0); break;
      case QAbstractSlider::SliderMove: Tell(SB_THUMBTRACK, sliderPosition()); break;
      default: return;
    }
    // The owner answers with the position it took; the widget shows that one.
    const QSignalBlocker block(this);
    setSliderPosition(position);
  }
  void Tell(WORD kind, int pos) {
    HWND parent = GetParent(hwnd_);
    if (!parent) return;
    try {
      SendMessage(parent, vertical_ ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(kind, static_cast<WORD>(pos)),
                  reinterpret_cast<LPARAM>(hwnd_));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
  }
  HWND hwnd_;
  bool vertical_;
};

ScrollBarWidget* ScrollBarOf(HWND hwnd) { return IsUiThread() ? dynamic_cast<ScrollBarWidget*>(WidgetOf(hwnd)) : nullptr; }

LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  ScrollBarWidget* s = bar == SB_CTL && info ? ScrollBarOf(hwnd) : nullptr;
  if (!s) return 0;
  if (info->fMask & SIF_RANGE) {
    s->lowest = info->nMin;
    s->highest = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE) s->page = static_cast<int>(info->nPage);
  if (info->fMask & SIF_POS) s->position = info->nPos;
  const int last = std::max(s->lowest, s->highest - std::max(s->page, 1) + 1);
  s->position = std::clamp(s->position, s->lowest, last);
  s->Show();
  if (redraw) s->update();
  return s->position;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  ScrollBarWidget* s = bar == SB_CTL && info ? ScrollBarOf(hwnd) : nullptr;
  if (!s) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = s->lowest;
    info->nMax = s->highest;
  }
  if (info->fMask & SIF_PAGE) info->nPage = static_cast<UINT>(s->page);
  if (info->fMask & SIF_POS) info->nPos = s->position;
  info->nTrackPos = s->sliderPosition();
  return TRUE;
}

namespace platform::internal {
void RegisterScrollBarClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ScrollBarProc;
    wc.lpszClassName = kScrollBarClass;
    RegisterSystemClass(wc, [](HWND hwnd, const CREATESTRUCT& cs, QWidget* parent) -> QWidget* {
      return new ScrollBarWidget(hwnd, (cs.style & SBS_VERT) != 0, parent);
    });
  });
}
}  // namespace platform::internal
