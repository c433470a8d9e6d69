// The tool tip control on QToolTip: the control watches its tools' widgets for Qt's tool tip event and
// asks the tool's window for the text.
#include "platform/WinTooltips.h"

#include "platform/Resources.h"
#include "platform/WinToolbar.h"
#include "platform/internal/QtBridge.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QHelpEvent>
#include <QtWidgets/QToolTip>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

using platform::internal::IsUiThread;
using platform::internal::WidgetOf;

struct Tool {
  TOOLINFO info;
  QPointer<QWidget> widget;
};

class TipWindow final : public QWidget {
 public:
  TipWindow(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) { hide(); }
  std::vector<Tool> tools;

  void Watch(QWidget* w) {
    if (w) w->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    for (const Tool& t : tools) {
      if (t.widget != watched) continue;
      if (!(t.info.uFlags & TTF_IDISHWND)) {
        const QRect r(QPoint(t.info.rect.left, t.info.rect.top), QPoint(t.info.rect.right - 1, t.info.rect.bottom - 1));
        if (!r.contains(help->pos())) continue;
      }
      const QString text = TextOf(t);
      if (text.isEmpty()) QToolTip::hideText();
      else QToolTip::showText(help->globalPos(), text, t.widget);
      return true;
    }
    return false;
  }

 private:
  QString TextOf(const Tool& t) {
    if (t.info.lpszText != LPSTR_TEXTCALLBACK) return platform::internal::FromCp1251(t.info.lpszText ? t.info.lpszText : "");
    NMTTDISPINFO request{};
    request.hdr = NMHDR{hwnd_, t.info.uId, TTN_NEEDTEXT};
    try {
      SendMessage(t.info.hwnd, WM_NOTIFY, static_cast<WPARAM>(t.info.uId), reinterpret_cast<LPARAM>(&request));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
      return {};
    }
    if (request.lpszText && IS_INTRESOURCE(request.lpszText)) {
      char text[512] = {};
      if (request.hinst && LoadString(request.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(request.lpszText)), text, sizeof text) > 0)
        return platform::internal::FromCp1251(text);
      return {};
    }
    if (request.lpszText) return platform::internal::FromCp1251(request.lpszText);
    return platform::internal::FromCp1251(request.szText, static_cast<int>(strnlen(request.szText, sizeof request.szText)));
  }

  HWND hwnd_;
};

TipWindow* TipOf(HWND hwnd) { return IsUiThread() ? dynamic_cast<TipWindow*>(WidgetOf(hwnd)) : nullptr; }

LRESULT TipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TipWindow* tip = TipOf(hwnd);
  if (!tip) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case TTM_ADDTOOL: {
      const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
      if (!info) return FALSE;
      Tool t{*info, nullptr};
      t.widget = WidgetOf((info->uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(info->uId) : info->hwnd);
      tip->Watch(t.widget);
      tip->tools.push_back(t);
      return TRUE;
    }
    case TTM_DELTOOL: {
      const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
      if (!info) return 0;
      auto& v = tip->tools;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (it->info.hwnd == info->hwnd && it->info.uId == info->uId) {
          v.erase(it);
          break;
        }
      }
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(tip->tools.size());
    case TTM_ENUMTOOLS: {
      auto* out = reinterpret_cast<TOOLINFO*>(lParam);
      if (!out || wParam >= tip->tools.size()) return FALSE;
      *out = tip->tools[wParam].info;
      return TRUE;
    }
    case TTM_RELAYEVENT:
      // The hint follows Qt's own resting of the pointer over the tool; a relayed message needs nothing.
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void RegisterTipClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TipProc;
    wc.lpszClassName = "tooltips_class32";
    platform::internal::RegisterSystemClass(wc, [](HWND hwnd, const CREATESTRUCT&, QWidget*) -> QWidget* {
      // The control has no parent widget: it is never part of its owner's layout.
      return new TipWindow(hwnd, nullptr);
    });
  });
}

struct TipClassInstaller {
  TipClassInstaller() { RegisterTipClass(); }
};
const TipClassInstaller g_tipClass;

}  // namespace

namespace platform {
void RegisterTooltipClass() { RegisterTipClass(); }
}  // namespace platform
