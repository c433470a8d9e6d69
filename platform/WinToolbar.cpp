// The tool bar control ("ToolbarWindow32") on a QToolBar: buttons with images from a bitmap strip,
// separators, check buttons, enabling, hiding and the check state by command id. A pressed button sends
// WM_COMMAND (command, BN_CLICKED) to the tool bar's parent; with TBSTYLE_TOOLTIPS the parent is asked
// for the tool tip (WM_NOTIFY, TTN_NEEDTEXT) when the pointer comes over a button.
#include "platform/WinControls.h"
#include "platform/WinToolbar.h"
#include "platform/Resources.h"
#include "platform/internal/Controls.h"
#include "platform/internal/Gdi.h"
#include "platform/internal/QtBridge.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAction>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using platform::internal::IsUiThread;
using platform::internal::WidgetOf;

struct Button {
  TBBUTTON data;
  QAction* action;
};

class ToolBar final : public QToolBar {
 public:
  explicit ToolBar(QWidget* parent) : QToolBar(parent) {
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
  }
  std::vector<Button> buttons;
  std::vector<QPixmap> images;
  QSize imageSize{16, 16};
  bool tooltips = false;
};

ToolBar* ToolBarOf(HWND hwnd) { return IsUiThread() ? dynamic_cast<ToolBar*>(WidgetOf(hwnd)) : nullptr; }

int IndexOf(ToolBar* bar, int command) {
  for (std::size_t i = 0; i < bar->buttons.size(); ++i) {
    if (bar->buttons[i].data.idCommand == command && !(bar->buttons[i].data.fsStyle & TBSTYLE_SEP)) return static_cast<int>(i);
  }
  return -1;
}

BYTE StateOf(const Button& b) {
  BYTE s = 0;
  if (b.action->isEnabled()) s |= TBSTATE_ENABLED;
  if (b.action->isChecked()) s |= TBSTATE_CHECKED;
  if (!b.action->isVisible()) s |= TBSTATE_HIDDEN;
  return s;
}

void ApplyState(Button& b, BYTE state) {
  b.data.fsState = state;
  b.action->setEnabled(state & TBSTATE_ENABLED);
  if (b.action->isCheckable()) b.action->setChecked(state & TBSTATE_CHECKED);
  b.action->setVisible(!(state & TBSTATE_HIDDEN));
}

QString AskToolTip(HWND hwnd, int command) {
  HWND parent = GetParent(hwnd);
  if (!parent) return {};
  NMTTDISPINFO info{};
  info.hdr = NMHDR{hwnd, static_cast<UINT_PTR>(command), TTN_NEEDTEXT};
  try {
    SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&info));
  } catch (...) {
    platform::internal::HoldException(std::current_exception());
    return {};
  }
  if (info.lpszText && IS_INTRESOURCE(info.lpszText)) {
    char text[512] = {};
    if (info.hinst && LoadString(info.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText)), text, sizeof text) > 0)
      return platform::internal::FromCp1251(text);
    return {};
  }
  if (info.lpszText) return platform::internal::FromCp1251(info.lpszText);
  return platform::internal::FromCp1251(info.szText, static_cast<int>(strnlen(info.szText, sizeof info.szText)));
}

// The rectangle of a button in the tool bar's client coordinates.
RECT ButtonRect(ToolBar* bar, QAction* action) {
  RECT r{};
  if (QWidget* w = bar->widgetForAction(action)) {
    const QRect g = w->geometry();
    r = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  }
  return r;
}

// Asks the tool bar's parent for the drop-down of the button.
void SendDropDown(HWND hwnd, ToolBar* bar, const Button& b) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  NMTOOLBAR info{};
  info.hdr = NMHDR{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), TBN_DROPDOWN};
  info.iItem = b.data.idCommand;
  info.tbButton = b.data;
  info.rcButton = ButtonRect(bar, b.action);
  try {
    SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&info));
  } catch (...) {
    platform::internal::HoldException(std::current_exception());
  }
}

// The arrow part of a drop-down button: a press there asks for the drop-down instead of pressing the
// button (the button's own menu, which only draws the arrow, never opens).
class DropDownArrow final : public QObject {
 public:
  DropDownArrow(HWND hwnd, ToolBar* bar, int command, QObject* parent) : QObject(parent), hwnd_(hwnd), bar_(bar), command_(command) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!button || (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)) return QObject::eventFilter(watched, e);
    const auto* mouse = static_cast<QMouseEvent*>(e);
    if (mouse->button() != Qt::LeftButton || mouse->pos().x() < button->width() - ArrowWidth(button)) return QObject::eventFilter(watched, e);
    for (const Button& b : bar_->buttons)
      if (b.data.idCommand == command_ && !(b.data.fsStyle & TBSTYLE_SEP) && b.action->isEnabled()) {
        SendDropDown(hwnd_, bar_, b);
        platform::internal::RethrowHeldException();
        break;
      }
    return true;
  }
  static int ArrowWidth(QToolButton* button) { return std::max(8, button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button)); }

 private:
  HWND hwnd_;
  ToolBar* bar_;
  int command_;
};

void AddButtons(HWND hwnd, ToolBar* bar, const TBBUTTON* buttons, int count) {
  for (int i = 0; i < count; ++i) {
    Button b{buttons[i], nullptr};
    if (b.data.fsStyle & TBSTYLE_SEP) {
      if (b.data.iBitmap > 0) {
        // A separator of a given width: room for a control placed over it.
        auto* room = new QWidget(bar);
        room->setFixedWidth(b.data.iBitmap);
        b.action = bar->addWidget(room);
      } else {
        b.action = bar->addSeparator();
      }
    } else {
      b.action = bar->addAction(QString());
      if (b.data.iBitmap >= 0 && static_cast<std::size_t>(b.data.iBitmap) < bar->images.size())
        b.action->setIcon(QIcon(bar->images[static_cast<std::size_t>(b.data.iBitmap)]));
      else if (static_cast<ULONG_PTR>(b.data.iString) > 0xFFFF)
        b.action->setText(platform::internal::FromCp1251(reinterpret_cast<LPCSTR>(b.data.iString)));
      else
        b.action->setText(QString::number(b.data.idCommand));
      b.action->setCheckable(b.data.fsStyle & TBSTYLE_CHECK);
      const int command = b.data.idCommand;
      QObject::connect(b.action, &QAction::triggered, bar, [hwnd, command] {
        HWND parent = GetParent(hwnd);
        if (!parent) return;
        try {
          SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
        } catch (...) {
          platform::internal::HoldException(std::current_exception());
        }
      });
      if (b.data.fsStyle & TBSTYLE_DROPDOWN) {
        if (auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(b.action))) {
          tool->setMenu(new QMenu(tool));
          tool->setPopupMode(QToolButton::MenuButtonPopup);
          tool->installEventFilter(new DropDownArrow(hwnd, bar, command, tool));
        }
      }
      if (bar->tooltips) {
        QAction* a = b.action;
        QObject::connect(a, &QAction::hovered, bar, [hwnd, command, a] { a->setToolTip(AskToolTip(hwnd, command)); });
      }
    }
    bar->buttons.push_back(b);
    if (!(b.data.fsStyle & TBSTYLE_SEP)) ApplyState(bar->buttons.back(), b.data.fsState);
  }
}

void AddBitmap(ToolBar* bar, const TBADDBITMAP* source, int count) {
  if (!source) return;
  QImage strip;
  if (source->hInst) {
    HBITMAP bitmap = LoadBitmap(source->hInst, MAKEINTRESOURCE(static_cast<int>(source->nID)));
    strip = platform::internal::BitmapOf(bitmap);
    if (bitmap) DeleteObject(bitmap);
  } else {
    strip = platform::internal::BitmapOf(reinterpret_cast<HBITMAP>(source->nID));
  }
  const QSize size = bar->imageSize;
  for (int i = 0; i < count; ++i) {
    if (strip.isNull() || (i + 1) * size.width() > strip.width()) {
      bar->images.emplace_back();
      continue;
    }
    // Light grey is the strips' transparent colour.
    QImage cell = strip.copy(i * size.width(), 0, size.width(), size.height()).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < cell.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(cell.scanLine(y));
      for (int x = 0; x < cell.width(); ++x)
        if ((line[x] & 0xFFFFFF) == 0xC0C0C0) line[x] = 0;
    }
    bar->images.push_back(QPixmap::fromImage(cell));
  }
}

LRESULT ToolbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ToolBar* bar = ToolBarOf(hwnd);
  if (!bar) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case TB_BUTTONSTRUCTSIZE:
      return 0;
    case TB_SETBITMAPSIZE:
      bar->imageSize = QSize(LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
      bar->setIconSize(bar->imageSize);
      return TRUE;
    case TB_ADDBITMAP: {
      const int first = static_cast<int>(bar->images.size());
      AddBitmap(bar, reinterpret_cast<const TBADDBITMAP*>(lParam), static_cast<int>(wParam));
      return first;
    }
    case TB_ADDBUTTONS:
      AddButtons(hwnd, bar, reinterpret_cast<const TBBUTTON*>(lParam), static_cast<int>(wParam));
      return TRUE;
    case TB_SETEXTENDEDSTYLE:
      return 0;
    case TB_AUTOSIZE:
      if (QWidget* p = bar->parentWidget()) {
        const QSize hint = bar->sizeHint();
        SetWindowPos(hwnd, nullptr, 0, 0, p->width(), hint.height(), SWP_NOZORDER | SWP_NOMOVE);
      }
      return 0;
    case TB_BUTTONCOUNT:
      return static_cast<LRESULT>(bar->buttons.size());
    case TB_COMMANDTOINDEX:
      return IndexOf(bar, static_cast<int>(wParam));
    case TB_GETBUTTON: {
      const std::size_t i = wParam;
      if (i >= bar->buttons.size() || !lParam) return FALSE;
      TBBUTTON b = bar->buttons[i].data;
      if (!(b.fsStyle & TBSTYLE_SEP)) b.fsState = StateOf(bar->buttons[i]);
      *reinterpret_cast<TBBUTTON*>(lParam) = b;
      return TRUE;
    }
    case TB_ENABLEBUTTON:
    case TB_CHECKBUTTON:
    case TB_HIDEBUTTON:
    case TB_PRESSBUTTON: {
      const int i = IndexOf(bar, static_cast<int>(wParam));
      if (i < 0) return FALSE;
      Button& b = bar->buttons[static_cast<std::size_t>(i)];
      BYTE s = StateOf(b);
      const bool on = LOWORD(static_cast<DWORD_PTR>(lParam)) != 0;
      const BYTE bit = message == TB_ENABLEBUTTON ? TBSTATE_ENABLED
                       : message == TB_CHECKBUTTON ? TBSTATE_CHECKED
                       : message == TB_HIDEBUTTON  ? TBSTATE_HIDDEN
                                                   : TBSTATE_PRESSED;
      s = on ? static_cast<BYTE>(s | bit) : static_cast<BYTE>(s & ~bit);
      if (message == TB_CHECKBUTTON && on) b.action->setCheckable(true);
      ApplyState(b, s);
      return TRUE;
    }
    case TB_DELETEBUTTON: {
      const std::size_t i = wParam;
      if (i >= bar->buttons.size()) return FALSE;
      bar->removeAction(bar->buttons[i].action);
      delete bar->buttons[i].action;
      bar->buttons.erase(bar->buttons.begin() + static_cast<std::ptrdiff_t>(i));
      return TRUE;
    }
    case TB_GETITEMRECT: {
      const std::size_t i = wParam;
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (i >= bar->buttons.size() || !out) return FALSE;
      if (bar->layout()) bar->layout()->activate();
      QWidget* w = bar->widgetForAction(bar->buttons[i].action);
      if (!w) return FALSE;
      const QRect r = w->geometry();
      *out = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
      return TRUE;
    }
    case TB_GETRECT: {
      const int i = IndexOf(bar, static_cast<int>(wParam));
      if (i < 0) return FALSE;
      return ToolbarProc(hwnd, TB_GETITEMRECT, static_cast<WPARAM>(i), lParam);
    }
    case TB_CHANGEBITMAP: {
      const int i = IndexOf(bar, static_cast<int>(wParam));
      const int image = LOWORD(static_cast<DWORD_PTR>(lParam));
      if (i < 0) return FALSE;
      Button& b = bar->buttons[static_cast<std::size_t>(i)];
      b.data.iBitmap = image;
      if (image >= 0 && static_cast<std::size_t>(image) < bar->images.size()) b.action->setIcon(QIcon(bar->images[static_cast<std::size_t>(image)]));
      return TRUE;
    }
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONENABLED: {
      const int i = IndexOf(bar, static_cast<int>(wParam));
      if (i < 0) return -1;
      const BYTE s = StateOf(bar->buttons[static_cast<std::size_t>(i)]);
      return (s & (message == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED : TBSTATE_ENABLED)) ? TRUE : FALSE;
    }
    case TB_GETSTATE: {
      const int i = IndexOf(bar, static_cast<int>(wParam));
      return i < 0 ? -1 : StateOf(bar->buttons[static_cast<std::size_t>(i)]);
    }
    case TB_SETSTATE: {
      const int i = IndexOf(bar, static_cast<int>(wParam));
      if (i < 0) return FALSE;
      ApplyState(bar->buttons[static_cast<std::size_t>(i)], static_cast<BYTE>(LOWORD(static_cast<DWORD_PTR>(lParam))));
      return TRUE;
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

void platform::internal::RegisterToolbarClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ToolbarProc;
    wc.lpszClassName = "ToolbarWindow32";
    platform::internal::RegisterSystemClass(wc, [](HWND, const CREATESTRUCT& cs, QWidget* parent) -> QWidget* {
      auto* bar = new ToolBar(parent);
      bar->tooltips = (cs.style & TBSTYLE_TOOLTIPS) != 0;
      return bar;
    });
  });
}

namespace platform::internal {
void RegisterUpDownClass();
void RegisterTrackbarClass();
void RegisterScrollBarClass();
}

BOOL InitCommonControls() {
  platform::internal::RegisterUpDownClass();
  platform::internal::RegisterTrackbarClass();
  platform::internal::RegisterScrollBarClass();
  platform::internal::RegisterDialogClasses();
  platform::internal::RegisterMdiClasses();
  platform::internal::RegisterMenuClasses();
  platform::internal::RegisterToolbarClasses();
  return TRUE;
}

bool PressDropDownArrow(HWND toolbar, int command) {
  ToolBar* bar = ToolBarOf(toolbar);
  if (!bar) return false;
  const int i = IndexOf(bar, command);
  if (i < 0 || !(bar->buttons[static_cast<std::size_t>(i)].data.fsStyle & TBSTYLE_DROPDOWN)) return false;
  auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(bar->buttons[static_cast<std::size_t>(i)].action));
  if (!tool) return false;
  const QPoint at(tool->width() - DropDownArrow::ArrowWidth(tool) / 2, tool->height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, tool->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(tool, &press);
  platform::internal::RethrowHeldException();
  QMouseEvent release(QEvent::MouseButtonRelease, at, tool->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(tool, &release);
  return true;
}
