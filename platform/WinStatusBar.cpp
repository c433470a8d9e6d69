// The status window ("msctls_statusbar32") and the progress bar ("msctls_progress32").
//
// A status window is a row of parts, each with a text and its drawing flags; a part with SBT_OWNERDRAW
// is painted by the parent (WM_DRAWITEM into a memory context of the part's size). Texts drawn over
// the window with platform::DrawStatusWindowText stay until a part they cover gets a text again or the
// parts change.
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinStatusBar.h"
#include "platform/internal/Controls.h"
#include "platform/internal/Gdi.h"
#include "platform/internal/QtBridge.h"

#include <QtCore/QEvent>
#include <QtCore/QVariant>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QProgressBar>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using platform::internal::FromCp1251;
using platform::internal::IsUiThread;
using platform::internal::WidgetOf;

QColor SysColor(int index) {
  const COLORREF c = GetSysColor(index);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

struct Part {
  int right = -1;
  std::string text;
  UINT flags = 0;
  ULONG_PTR data = 0;
};

struct Overlay {
  QRect rect;
  QString text;
  UINT flags = 0;
};

constexpr int kPartTop = 2;

// The program sets its state's texts again and again, mostly the same, and asks for the window to be
// painted at once after each: the window is painted when a part, a text or its size changed.
class StatusBar final : public QWidget, public platform::internal::PaintsWhenDue {
 public:
  StatusBar(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {
    parts.resize(1);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  // The rectangle of a part in client coordinates.
  QRect PartRect(int i) const {
    if (i < 0 || i >= static_cast<int>(parts.size())) return {};
    const int left = i == 0 ? 0 : std::max(0, PartRight(i - 1));
    return QRect(QPoint(left, kPartTop), QPoint(std::max(left, PartRight(i)) - 1, height() - 1));
  }
  int PartRight(int i) const { return parts[static_cast<std::size_t>(i)].right < 0 ? width() : parts[static_cast<std::size_t>(i)].right; }

  // Drops the texts drawn over the rectangle; true when there were any.
  bool DropOverlays(const QRect& r) {
    const auto kept = std::remove_if(overlays.begin(), overlays.end(), [&](const Overlay& o) { return o.rect.intersects(r); });
    const bool dropped = kept != overlays.end();
    overlays.erase(kept, overlays.end());
    return dropped;
  }

  // Something of the window changed: it is painted again.
  void Touch() {
    due_ = true;
    update();
  }

  // An owner-drawn part shows what its parent draws, which the window cannot know changed.
  bool HasPaintDue() const override {
    return due_ || std::any_of(parts.begin(), parts.end(), [](const Part& p) { return (p.flags & SBT_OWNERDRAW) != 0; });
  }

  int PreferredHeight() const { return QFontMetrics(font()).height() + 8; }

  std::vector<Part> parts;
  std::vector<Overlay> overlays;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    due_ = true;
    QWidget::resizeEvent(event);
  }
  void showEvent(QShowEvent* event) override {
    due_ = true;
    QWidget::showEvent(event);
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
      due_ = true;
    QWidget::changeEvent(event);
  }

  void paintEvent(QPaintEvent* event) override {
    if (event->rect().contains(rect())) due_ = false;
    QPainter painter(this);
    painter.fillRect(rect(), SysColor(COLOR_BTNFACE));
    for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
      const Part& p = parts[static_cast<std::size_t>(i)];
      const QRect r = PartRect(i);
      if (r.width() <= 0) continue;
      if (p.flags & SBT_OWNERDRAW) {
        PaintOwnerDrawn(painter, i, r);
        continue;
      }
      PaintText(painter, r, FromCp1251(p.text.c_str()), p.flags);
    }
    for (const Overlay& o : overlays) PaintText(painter, o.rect, o.text, o.flags);
  }

 private:
  void PaintText(QPainter& painter, const QRect& r, const QString& text, UINT flags) {
    painter.fillRect(r, SysColor(COLOR_BTNFACE));
    if (!(flags & SBT_NOBORDERS)) {
      // The sunken border as rectangles one pixel wide, the same pixels as lines drawn with a pen: the
      // raster engine draws a rectangle twenty times faster than a line, and the bar is painted again at
      // every change of the program's state.
      const QColor shadow = SysColor(COLOR_BTNSHADOW), highlight = SysColor(COLOR_BTNHIGHLIGHT);
      painter.fillRect(QRect(r.topLeft(), r.topRight()), shadow);
      painter.fillRect(QRect(r.topLeft(), r.bottomLeft()), shadow);
      painter.fillRect(QRect(r.bottomLeft(), r.bottomRight()), highlight);
      painter.fillRect(QRect(r.topRight(), r.bottomRight()), highlight);
    }
    painter.setFont(font());
    painter.setPen(SysColor(COLOR_BTNTEXT));
    painter.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
  }

  void PaintOwnerDrawn(QPainter& painter, int i, const QRect& r) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, r.width(), r.height());
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT whole{0, 0, r.width(), r.height()};
    FillRect(dc, &whole, GetSysColorBrush(COLOR_BTNFACE));
    DRAWITEMSTRUCT di{0, static_cast<UINT>(GetDlgCtrlID(hwnd_)), static_cast<UINT>(i), ODA_DRAWENTIRE, 0, hwnd_, dc, whole,
                      parts[static_cast<std::size_t>(i)].data};
    try {
      if (HWND parent = GetParent(hwnd_)) SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(di.CtlID), reinterpret_cast<LPARAM>(&di));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
    const QImage image = platform::internal::BitmapOf(bitmap);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    painter.drawImage(r.topLeft(), image);
  }

  HWND hwnd_;
  bool due_ = true;
};

StatusBar* StatusBarOf(HWND hwnd) { return IsUiThread() ? dynamic_cast<StatusBar*>(WidgetOf(hwnd)) : nullptr; }

LRESULT StatusProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  StatusBar* bar = StatusBarOf(hwnd);
  if (!bar) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_SETFONT: {
      QFont f;
      if (platform::internal::FontOf(reinterpret_cast<HFONT>(wParam), &f)) {
        bar->setFont(f);
        bar->setProperty("veltoFont", static_cast<qulonglong>(wParam));
        if (LOWORD(static_cast<DWORD_PTR>(lParam))) bar->Touch();
      }
      return 0;
    }
    case WM_GETFONT:
      return static_cast<LRESULT>(bar->property("veltoFont").toULongLong());
    case SB_SETPARTS: {
      const int n = static_cast<int>(wParam);
      const auto* edges = reinterpret_cast<const int*>(lParam);
      if (n <= 0 || n > 256 || !edges) return FALSE;
      bool same = n == static_cast<int>(bar->parts.size()) && bar->overlays.empty();
      for (int i = 0; same && i < n; ++i) same = bar->parts[static_cast<std::size_t>(i)].right == edges[i];
      if (same) return TRUE;
      std::vector<Part> parts(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        parts[static_cast<std::size_t>(i)].right = edges[i];
        if (i < static_cast<int>(bar->parts.size())) {
          const Part& old = bar->parts[static_cast<std::size_t>(i)];
          parts[static_cast<std::size_t>(i)].text = old.text;
          parts[static_cast<std::size_t>(i)].flags = old.flags;
          parts[static_cast<std::size_t>(i)].data = old.data;
        }
      }
      bar->parts = std::move(parts);
      bar->overlays.clear();
      bar->Touch();
      return TRUE;
    }
    case SB_GETPARTS: {
      const int n = static_cast<int>(bar->parts.size());
      if (auto* out = reinterpret_cast<int*>(lParam)) {
        for (int i = 0; i < std::min(n, static_cast<int>(wParam)); ++i) out[i] = bar->parts[static_cast<std::size_t>(i)].right;
      }
      return n;
    }
    case SB_SETTEXT: {
      const int i = static_cast<int>(wParam & 0xFF);
      if (i >= static_cast<int>(bar->parts.size())) return FALSE;
      Part& p = bar->parts[static_cast<std::size_t>(i)];
      const Part was = p;
      p.flags = static_cast<UINT>(wParam) & 0xFF00;
      if (p.flags & SBT_OWNERDRAW) {
        p.data = static_cast<ULONG_PTR>(lParam);
        p.text.clear();
      } else {
        p.data = 0;
        p.text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      }
      const bool dropped = bar->DropOverlays(bar->PartRect(i));
      // An owner-drawn part is drawn again whenever it is set: what its parent draws may have changed.
      if (dropped || p.flags != was.flags || p.data != was.data || p.text != was.text || (p.flags & SBT_OWNERDRAW))
        bar->Touch();
      // The window's text is part 0's.
      if (i == 0) DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(p.text.c_str()));
      return TRUE;
    }
    case WM_SETTEXT:
      return StatusProc(hwnd, SB_SETTEXT, 0, lParam);
    case SB_GETTEXTLENGTH:
    case SB_GETTEXT: {
      const int i = static_cast<int>(wParam & 0xFF);
      if (i >= static_cast<int>(bar->parts.size())) return 0;
      const Part& p = bar->parts[static_cast<std::size_t>(i)];
      if (message == SB_GETTEXT && lParam) std::memcpy(reinterpret_cast<char*>(lParam), p.text.c_str(), p.text.size() + 1);
      return MAKELONG(static_cast<WORD>(p.text.size()), static_cast<WORD>(p.flags));
    }
    case SB_GETRECT: {
      const int i = static_cast<int>(wParam);
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (!out || i < 0 || i >= static_cast<int>(bar->parts.size())) return FALSE;
      const QRect r = bar->PartRect(i);
      *out = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
      return TRUE;
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* bar = IsUiThread() ? qobject_cast<QProgressBar*>(WidgetOf(hwnd)) : nullptr;
  if (!bar) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case PBM_SETPOS: {
      const int old = bar->value();
      bar->setValue(std::clamp(static_cast<int>(wParam), bar->minimum(), bar->maximum()));
      return old;
    }
    case PBM_GETPOS:
      return bar->value();
    case PBM_SETRANGE: {
      const LRESULT old = MAKELONG(static_cast<WORD>(bar->minimum()), static_cast<WORD>(bar->maximum()));
      bar->setRange(LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
      return old;
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void RegisterClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = StatusProc;
    wc.lpszClassName = "msctls_statusbar32";
    platform::internal::RegisterSystemClass(wc, [](HWND hwnd, const CREATESTRUCT&, QWidget* parent) -> QWidget* {
      return new StatusBar(hwnd, parent);
    });
    WNDCLASSEX pc{};
    pc.cbSize = sizeof pc;
    pc.lpfnWndProc = ProgressProc;
    pc.lpszClassName = "msctls_progress32";
    platform::internal::RegisterSystemClass(pc, [](HWND, const CREATESTRUCT&, QWidget* parent) -> QWidget* {
      auto* bar = new QProgressBar(parent);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      return bar;
    });
  });
}

struct StatusClassInstaller {
  StatusClassInstaller() { RegisterClasses(); }
};
const StatusClassInstaller g_statusClasses;

}  // namespace

HWND CreateStatusWindow(LONG style, LPCSTR text, HWND parent, UINT id) {
  RegisterClasses();
  if (!parent || !IsWindow(parent)) return nullptr;
  RECT client{};
  GetClientRect(parent, &client);
  HWND hwnd = CreateWindowEx(0, "msctls_statusbar32", text, static_cast<DWORD>(style), 0, client.bottom - 22, client.right, 22,
                             parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  if (!hwnd) return nullptr;
  if (StatusBar* bar = StatusBarOf(hwnd)) {
    const int h = bar->PreferredHeight();
    MoveWindow(hwnd, 0, client.bottom - h, client.right, h, TRUE);
    if (text && *text) SendMessage(hwnd, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  }
  return hwnd;
}

void DrawStatusText(HDC dc, const RECT* rect, LPCSTR text, UINT flags) {
  if (!dc || !rect) return;
  FillRect(dc, rect, GetSysColorBrush(COLOR_BTNFACE));
  if (!(flags & SBT_NOBORDERS)) {
    const RECT edges[] = {{rect->left, rect->top, rect->right, rect->top + 1},
                          {rect->left, rect->top, rect->left + 1, rect->bottom}};
    for (const RECT& e : edges) FillRect(dc, &e, GetSysColorBrush(COLOR_BTNSHADOW));
    const RECT lit[] = {{rect->left, rect->bottom - 1, rect->right, rect->bottom},
                        {rect->right - 1, rect->top, rect->right, rect->bottom}};
    for (const RECT& e : lit) FillRect(dc, &e, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  }
  if (!text || !*text) return;
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const int y = rect->top + (rect->bottom - rect->top - static_cast<int>(tm.tmHeight)) / 2;
  TextOut(dc, rect->left + 2, y, text, static_cast<int>(std::strlen(text)));
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
}

void platform::DrawStatusWindowText(HWND status, const RECT* rect, LPCSTR text, UINT flags) {
  StatusBar* bar = StatusBarOf(status);
  if (!bar || !rect) return;
  const QRect r(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
  if (r.width() <= 0 || r.height() <= 0) return;
  bar->overlays.erase(std::remove_if(bar->overlays.begin(), bar->overlays.end(), [&](const Overlay& o) { return o.rect == r; }),
                      bar->overlays.end());
  bar->overlays.push_back(Overlay{r, FromCp1251(text ? text : ""), flags});
  bar->Touch();
}
