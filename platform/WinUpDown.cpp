// The up-down control ("msctls_updown32") on two arrow buttons.
#include "platform/WinControls.h"
#include "platform/WinToolbar.h"
#include "platform/internal/Controls.h"
#include "platform/internal/QtBridge.h"

#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace {

using platform::internal::IsUiThread;
using platform::internal::WidgetOf;

class UpDown final : public QWidget {
 public:
  UpDown(HWND hwnd, QWidget* parent, HWND notify) : QWidget(parent), hwnd_(hwnd), notify_(notify) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int delta : {1, -1}) {
      auto* b = new QToolButton(this);
      b->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      b->setAutoRepeat(true);
      layout->addWidget(b);
      QObject::connect(b, &QToolButton::clicked, this, [this, delta] { Step(delta); });
    }
  }
  void Step(int delta) {
    // Notifications go to the window the control was created in, also after it was moved into another.
    HWND parent = notify_ && IsWindow(notify_) ? notify_ : GetParent(hwnd_);
    NMUPDOWN nm{NMHDR{hwnd_, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_)), UDN_DELTAPOS}, pos, delta};
    LRESULT refused = 0;
    try {
      if (parent) refused = SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(hwnd_)), reinterpret_cast<LPARAM>(&nm));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
      return;
    }
    if (!refused) pos = std::clamp(pos + delta, std::min(lower, upper), std::max(lower, upper));
  }
  int lower = 0, upper = 100, pos = 0;

 private:
  HWND hwnd_;
  HWND notify_;
};

UpDown* UpDownOf(HWND hwnd) { return IsUiThread() ? dynamic_cast<UpDown*>(WidgetOf(hwnd)) : nullptr; }

LRESULT UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  UpDown* u = UpDownOf(hwnd);
  if (!u) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case UDM_SETRANGE32:
      u->lower = static_cast<int>(static_cast<INT_PTR>(wParam));
      u->upper = static_cast<int>(lParam);
      u->pos = std::clamp(u->pos, std::min(u->lower, u->upper), std::max(u->lower, u->upper));
      return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = u->lower;
      if (lParam) *reinterpret_cast<int*>(lParam) = u->upper;
      return 0;
    case UDM_SETPOS32: {
      const int previous = u->pos;
      u->pos = std::clamp(static_cast<int>(lParam), std::min(u->lower, u->upper), std::max(u->lower, u->upper));
      return previous;
    }
    case UDM_GETPOS32:
      return u->pos;
    case UDM_SETACCEL:
      return TRUE;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

namespace platform::internal {
void RegisterUpDownClass() {
    static std::once_flag once;
    std::call_once(once, [] {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = UpDownProc;
      wc.lpszClassName = "msctls_updown32";
      platform::internal::RegisterSystemClass(wc, [](HWND hwnd, const CREATESTRUCT& cs, QWidget* parent) -> QWidget* {
        return new UpDown(hwnd, parent, cs.hwndParent);
      });
    });
}
}  // namespace platform::internal

void PressUpDown(HWND updown, int delta) {
  if (UpDown* u = UpDownOf(updown)) u->Step(delta);
}
