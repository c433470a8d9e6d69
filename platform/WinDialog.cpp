// Dialogs built from templates, and the controls inside them and elsewhere: buttons, static texts, edit
// fields, list boxes and combo boxes.
//
// A dialog window ("#32770") runs its dialog procedure first for every message; when the procedure
// answers FALSE the default handling follows (WM_CLOSE becomes WM_COMMAND IDCANCEL, a system close
// becomes WM_CLOSE). Keys that Qt gives to the dialog itself stay the program's: Enter chooses IDOK,
// Esc IDCANCEL; a dialog never closes behind the program's back. A pop-up dialog has no Qt parent
// (so that disabling its owner, as a modal dialog does, leaves it usable); it stays above its owner.
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "platform/WinRichEdit.h"
#include "platform/WinTreeView.h"
#include "platform/WinGdi.h"
#include "platform/Resources.h"
#include "platform/internal/Controls.h"
#include "platform/internal/Gdi.h"
#include "platform/internal/QtBridge.h"
#include "platform/internal/ResourceWidgets.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtUiTools/QUiLoader>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtGui/QRegularExpressionValidator>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include <map>
#include <mutex>
#include <string>

namespace {

using platform::internal::FromCp1251;
using platform::internal::IsUiThread;
using platform::internal::ToCp1251;
using platform::internal::WidgetOf;

constexpr const char* kDialogClass = "#32770";

struct DialogState {
  DLGPROC proc = nullptr;
  bool modal = false;
  bool page = false;  // a property sheet's page: Enter and Esc are the sheet's
  bool ended = false;
  INT_PTR result = 0;
};

std::recursive_mutex g_mutex;
std::map<HWND, DialogState> g_dialogs;
using Lock = std::lock_guard<std::recursive_mutex>;

bool FindDialog(HWND hwnd, DialogState* out) {
  Lock lock(g_mutex);
  const auto it = g_dialogs.find(hwnd);
  if (it == g_dialogs.end()) return false;
  if (out) *out = it->second;
  return true;
}

int ControlId(const QWidget* w) {
  const QVariant v = w->property(platform::kControlIdProperty);
  bool ok = false;
  const int id = v.isValid() ? v.toInt(&ok) : 0;
  return ok ? id : 0;
}

// ---- the dialog window

LRESULT DialogDefault(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_NCDESTROY: {
      Lock lock(g_mutex);
      g_dialogs.erase(hwnd);
      return DefWindowProc(hwnd, message, wParam, lParam);
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogState state;
  if (message != WM_NCCREATE && message != WM_CREATE && FindDialog(hwnd, &state) && state.proc) {
    const INT_PTR r = state.proc(hwnd, message, wParam, lParam);
    switch (message) {
      case WM_INITDIALOG:
      case WM_CTLCOLORMSGBOX:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC:
      case WM_COMPAREITEM:
      case WM_VKEYTOITEM:
      case WM_CHARTOITEM:
      case WM_QUERYDRAGICON:
        return r;
      default:
        break;
    }
    if (r) return IsWindow(hwnd) ? GetWindowLongPtr(hwnd, DWLP_MSGRESULT) : 0;
    if (message == WM_NCDESTROY) return DialogDefault(hwnd, message, wParam, lParam);
  }
  return DialogDefault(hwnd, message, wParam, lParam);
}

// Keys that Qt gives to a dialog: Enter and Esc become the dialog's commands, F1 its help (WM_HELP).
class DialogKeys final : public QObject {
 public:
  DialogKeys(HWND dialog, QObject* parent) : QObject(parent), dialog_(dialog) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const int key = k->key();
    if (key == Qt::Key_F1 && !(k->modifiers() & Qt::ShiftModifier) && IsWindow(dialog_)) {
      HWND focus = GetFocus();
      HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, focus ? GetDlgCtrlID(focus) : 0, focus ? focus : dialog_, 0, {}};
      GetCursorPos(&info.MousePos);
      try {
        SendMessage(dialog_, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      } catch (...) {
        platform::internal::HoldException(std::current_exception());
      }
      return true;
    }
    if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    if (!IsWindow(dialog_)) return false;
    if (key != Qt::Key_Escape) {
      // A focused push button or a multi-line edit takes Enter itself.
      QWidget* focus = QApplication::focusWidget();
      if (qobject_cast<QPushButton*>(focus) || qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus))
        return false;
      HWND ok = GetDlgItem(dialog_, IDOK);
      if (ok && !IsWindowEnabled(ok)) return true;
    }
    (void)watched;
    DialogState state;
    HWND target = FindDialog(dialog_, &state) && state.page && GetParent(dialog_) ? GetParent(dialog_) : dialog_;
    try {
      SendMessage(target, WM_COMMAND, MAKEWPARAM(key == Qt::Key_Escape ? IDCANCEL : IDOK, 0), 0);
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
    return true;
  }

 private:
  HWND dialog_;
};

void RegisterDialogClass();
void RegisterControlClasses();

// ---- controls

// Sends a notification of a control to its parent window.
void Notify(HWND control, WORD code) {
  if (!IsWindow(control)) return;
  HWND parent = GetParent(control);
  if (!parent) return;
  try {
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                reinterpret_cast<LPARAM>(control));
  } catch (...) {
    platform::internal::HoldException(std::current_exception());
  }
}

QString TextParam(LPARAM lParam) { return FromCp1251(reinterpret_cast<LPCSTR>(lParam)); }

// An edit of a dialog template that loses the focus tells its dialog (EN_KILLFOCUS).
constexpr WORD kEditKillFocus = 0x0200;
constexpr UINT kEditSetReadOnly = 0x00CF;
constexpr UINT kEditSetSelection = 0x00B1;

class EditFocusOut final : public QObject {
 public:
  EditFocusOut(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusOut) Notify(hwnd_, kEditKillFocus);
    return false;
  }

 private:
  HWND hwnd_;
};

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Keys typed into an edit reach its window procedure when the program has replaced that procedure (a
// subclassed edit): WM_KEYDOWN on a press, WM_KEYUP on a release. A key the replacing procedure passes
// on to the edit's own procedure is typed as usual; one it keeps is not seen by the edit or its dialog.
// An edit whose procedure is its own takes its keys as before.
thread_local bool t_editKeyDefault = false;

class EditKeys final : public QObject {
 public:
  EditKeys(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    if (!IsWindow(hwnd_) || reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd_, GWLP_WNDPROC)) == EditProc) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const int vk = platform::internal::VirtualKeyOfEvent(k);
    if (!vk) return false;
    const bool press = e->type() == QEvent::KeyPress;
    const bool saved = t_editKeyDefault;
    t_editKeyDefault = false;
    try {
      const platform::internal::RoutedKeyModifiers modifiers(static_cast<int>(k->modifiers()));
      SendMessage(hwnd_, press ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk),
                  press ? 1 : static_cast<LPARAM>(0xC0000001u));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
    const bool reached = t_editKeyDefault;
    t_editKeyDefault = saved;
    return !reached;
  }

 private:
  HWND hwnd_;
};

LRESULT CopyText(const QString& text, WPARAM bufferMax, LPARAM buffer) {
  const std::string bytes = ToCp1251(text);
  auto* out = reinterpret_cast<char*>(buffer);
  if (!out || bufferMax == 0) return 0;
  const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(bufferMax - 1));
  std::memcpy(out, bytes.data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}

// Messages every control answers alike: its font.
LRESULT CommonControlMessage(HWND, QWidget* w, UINT message, WPARAM wParam, LPARAM, bool* handled) {
  *handled = false;
  if (message == WM_SETFONT) {
    *handled = true;
    QFont f;
    if (w && platform::internal::FontOf(reinterpret_cast<HFONT>(wParam), &f)) {
      w->setFont(f);
      w->setProperty("veltoFont", static_cast<qulonglong>(wParam));
    }
    return 0;
  }
  if (message == WM_GETFONT) {
    *handled = true;
    return w ? static_cast<LRESULT>(w->property("veltoFont").toULongLong()) : 0;
  }
  return 0;
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* b = qobject_cast<QAbstractButton*>(IsUiThread() ? WidgetOf(hwnd) : nullptr);
  bool handled = false;
  const LRESULT common = CommonControlMessage(hwnd, b, message, wParam, lParam, &handled);
  if (handled) return common;
  switch (message) {
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      if (b) b->setText(TextParam(lParam));
      return r;
    }
    case BM_GETCHECK:
      return (b && b->isCheckable() && b->isChecked()) ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      if (b && (b->isCheckable() || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))) {
        b->setCheckable(true);
        const QSignalBlocker block(b);
        b->setChecked(wParam == BST_CHECKED);
      }
      return 0;
    case BM_CLICK:
      if (b) b->click();
      return 0;
    case BM_SETIMAGE: {
      if (!b) return 0;
      const QImage image = wParam == IMAGE_BITMAP ? platform::internal::BitmapOf(reinterpret_cast<HBITMAP>(lParam))
                                                  : QImage();
      const QIcon icon = wParam == IMAGE_ICON ? platform::internal::IconOf(reinterpret_cast<HICON>(lParam))
                                              : QIcon(QPixmap::fromImage(image));
      b->setIcon(icon);
      if (!image.isNull()) b->setIconSize(image.size());
      // An icon is shown at the size it was drawn at.
      if (wParam == IMAGE_ICON && !icon.availableSizes().isEmpty()) b->setIconSize(icon.availableSizes().front());
      // The picture must not push the button's text out of it: the button grows to what both need.
      if (!b->text().isEmpty() && b->sizeHint().width() > b->width()) b->resize(b->sizeHint().width(), b->height());
      return 0;
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* label = qobject_cast<QLabel*>(IsUiThread() ? WidgetOf(hwnd) : nullptr);
  bool handled = false;
  const LRESULT common = CommonControlMessage(hwnd, label, message, wParam, lParam, &handled);
  if (handled) return common;
  if (message == WM_SETTEXT) {
    const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
    if (label) label->setText(TextParam(lParam));
    return r;
  }
  if (message == STM_SETIMAGE || message == STM_GETIMAGE) {
    if (!label || wParam != IMAGE_BITMAP) return 0;
    const LRESULT before = static_cast<LRESULT>(label->property("veltoImage").toULongLong());
    if (message == STM_GETIMAGE) return before;
    const auto bitmap = reinterpret_cast<HBITMAP>(lParam);
    label->setProperty("veltoImage", static_cast<qulonglong>(reinterpret_cast<ULONG_PTR>(bitmap)));
    if (bitmap) label->setPixmap(QPixmap::fromImage(platform::internal::BitmapOf(bitmap)));
    else label->clear();
    return before;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

QString EditText(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText();
  if (auto* e = qobject_cast<QTextEdit*>(w)) return e->toPlainText();
  return {};
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
  bool handled = false;
  const LRESULT common = CommonControlMessage(hwnd, w, message, wParam, lParam, &handled);
  if (handled) return common;
  switch (message) {
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      const QSignalBlocker block(w);
      if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(TextParam(lParam));
      else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setPlainText(TextParam(lParam));
      else if (auto* e = qobject_cast<QTextEdit*>(w)) e->setPlainText(TextParam(lParam));
      return r;
    }
    case WM_GETTEXT:
      if (w) return CopyText(EditText(w), wParam, lParam);
      return DefWindowProc(hwnd, message, wParam, lParam);
    case kEditSetReadOnly: {
      const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
      SetWindowLongPtr(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~static_cast<LONG_PTR>(ES_READONLY)));
      if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(wParam != 0);
      else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setReadOnly(wParam != 0);
      else if (auto* e = qobject_cast<QTextEdit*>(w)) e->setReadOnly(wParam != 0);
      return TRUE;
    }
    case kEditSetSelection:
      // From wParam up to lParam (-1: the end of the text); the caret stands at the end of the selection.
      if (auto* e = qobject_cast<QLineEdit*>(w)) {
        const int length = e->text().size();
        const int from = std::clamp(static_cast<int>(wParam), 0, length);
        const int to = lParam < 0 ? length : std::clamp(static_cast<int>(lParam), from, length);
        e->setSelection(from, to - from);
      }
      return 0;
    case WM_GETTEXTLENGTH:
      if (w) return static_cast<LRESULT>(ToCp1251(EditText(w)).size());
      return DefWindowProc(hwnd, message, wParam, lParam);
    case EM_EXGETSEL:
      // The selection and the line questions of a one-line edit, as a rich edit answers them.
      if (auto* e = qobject_cast<QLineEdit*>(w); e && lParam) {
        auto* r = reinterpret_cast<CHARRANGE*>(lParam);
        r->cpMin = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
        r->cpMax = e->hasSelectedText() ? e->selectionStart() + e->selectedText().size() : e->cursorPosition();
      }
      return 0;
    case EM_EXLINEFROMCHAR:
    case EM_LINEINDEX:
      if (qobject_cast<QLineEdit*>(w)) return 0;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case EM_LINELENGTH:
      if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().size();
      return DefWindowProc(hwnd, message, wParam, lParam);
    case EM_GETTEXTRANGE:
      if (auto* e = qobject_cast<QLineEdit*>(w); e && lParam) {
        auto* range = reinterpret_cast<TEXTRANGE*>(lParam);
        const int length = e->text().size();
        const int from = std::clamp(static_cast<int>(range->chrg.cpMin), 0, length);
        const int to = range->chrg.cpMax < 0 ? length : std::clamp(static_cast<int>(range->chrg.cpMax), from, length);
        const std::string bytes = ToCp1251(e->text().mid(from, to - from));
        if (range->lpstrText) std::memcpy(range->lpstrText, bytes.c_str(), bytes.size() + 1);
        return static_cast<LRESULT>(bytes.size());
      }
      return 0;
    case EM_REPLACESEL:
      if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->insert(TextParam(lParam));
        Notify(hwnd, EN_CHANGE);
      }
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      // A key passed on by a replacing procedure: the edit types it itself.
      t_editKeyDefault = true;
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// ---- list boxes

// Clicks on a list box reach its window procedure first; the list reacts only when the procedure
// leaves them to the list box's own default (a subclass that takes a click keeps the list unchanged).
thread_local bool t_listDefaultReached = false;

class ListMouse final : public QObject {
 public:
  ListMouse(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    UINT message = 0;
    auto* viewport = qobject_cast<QWidget*>(watched);
    if (!viewport) return false;
    QMouseEvent* m = nullptr;
    switch (e->type()) {
      case QEvent::MouseButtonPress:
        m = static_cast<QMouseEvent*>(e);
        message = m->button() == Qt::LeftButton ? WM_LBUTTONDOWN : m->button() == Qt::RightButton ? WM_RBUTTONDOWN : 0;
        break;
      case QEvent::MouseButtonDblClick:
        m = static_cast<QMouseEvent*>(e);
        message = m->button() == Qt::LeftButton ? WM_LBUTTONDBLCLK : 0;
        break;
      case QEvent::MouseMove:
      case QEvent::Leave: {
        // The pointer moving over the list, and leaving it, are told to the list's procedure; the list
        // itself goes on as usual.
        if (!IsWindow(hwnd_)) return false;
        LPARAM at = 0;
        if (e->type() == QEvent::MouseMove) {
          const auto* move = static_cast<QMouseEvent*>(e);
          QWidget* box = viewport->parentWidget();
          const QPoint p = box ? viewport->mapTo(box, move->pos()) : move->pos();
          at = MAKELPARAM(static_cast<WORD>(p.x()), static_cast<WORD>(p.y()));
        }
        try {
          SendMessage(hwnd_, e->type() == QEvent::MouseMove ? WM_MOUSEMOVE : WM_MOUSELEAVE, 0, at);
        } catch (...) {
          platform::internal::HoldException(std::current_exception());
        }
        return false;
      }
      default:
        return false;
    }
    if (!message || !IsWindow(hwnd_)) return false;
    QWidget* list = viewport->parentWidget();
    const QPoint p = list ? viewport->mapTo(list, m->pos()) : m->pos();
    const bool saved = t_listDefaultReached;
    t_listDefaultReached = false;
    try {
      SendMessage(hwnd_, message, 0, MAKELPARAM(static_cast<WORD>(p.x()), static_cast<WORD>(p.y())));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
    const bool reached = t_listDefaultReached;
    t_listDefaultReached = saved;
    return !reached;
  }

 private:
  HWND hwnd_;
};

// A push button of style BS_OWNERDRAW: its parent paints it on WM_DRAWITEM (ODT_BUTTON) into a memory
// context of the button's size, told whether it is pressed, has the focus or is disabled.
constexpr DWORD kOwnerDrawnButton = 0x000B;

class OwnerDrawnButton final : public QObject {
 public:
  OwnerDrawnButton(HWND hwnd, QAbstractButton* button) : QObject(button), hwnd_(hwnd), button_(button) {
    button->setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) button_->update();
    if (e->type() != QEvent::Paint) return false;
    const int w = button_->width(), h = button_->height();
    HWND parent = IsWindow(hwnd_) ? GetParent(hwnd_) : nullptr;
    if (w <= 0 || h <= 0 || !parent) return true;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT r{0, 0, w, h};
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    UINT state = 0;
    if (button_->isDown()) state |= ODS_SELECTED;
    if (button_->hasFocus()) state |= ODS_FOCUS;
    if (!button_->isEnabled()) state |= ODS_DISABLED;
    const UINT id = static_cast<UINT>(GetDlgCtrlID(hwnd_));
    DRAWITEMSTRUCT di{ODT_BUTTON, id, 0, ODA_DRAWENTIRE, state, hwnd_, dc, r, 0};
    try {
      SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&di));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
    const QImage image = platform::internal::BitmapOf(bitmap);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    QPainter painter(button_);
    painter.drawImage(0, 0, image);
    return true;
  }

 private:
  HWND hwnd_;
  QAbstractButton* button_;
};

// The item data of a row (LB_SETITEMDATA), kept beside its text.
constexpr int kItemDataRole = Qt::UserRole + 1;
constexpr const char* kItemHeightProperty = "veltoItemHeight";
constexpr const char* kItemWidthProperty = "veltoItemWidth";

COLORREF ColorRefOf(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// The rows of an owner-drawn list box: the list's parent paints each on WM_DRAWITEM into a memory context
// of the row's size, and tells the rows' height on WM_MEASUREITEM (asked once; LB_SETITEMHEIGHT sets it).
// The rows of a list that runs from left to right stand side by side: they also take the width measured.
class OwnerDrawnRows final : public QStyledItemDelegate {
 public:
  OwnerDrawnRows(HWND hwnd, QListWidget* list) : QStyledItemDelegate(list), hwnd_(hwnd), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int w = option.rect.width(), h = option.rect.height();
    HWND parent = IsWindow(hwnd_) ? GetParent(hwnd_) : nullptr;
    if (w <= 0 || h <= 0 || !parent) return;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT r{0, 0, w, h};
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    UINT state = 0;
    if (option.state & QStyle::State_Selected) state |= ODS_SELECTED;
    if (option.state & QStyle::State_HasFocus) state |= ODS_FOCUS;
    if (!(option.state & QStyle::State_Enabled)) state |= ODS_DISABLED;
    const UINT id = static_cast<UINT>(GetDlgCtrlID(hwnd_));
    DRAWITEMSTRUCT di{ODT_LISTBOX, id, static_cast<UINT>(index.row()), ODA_DRAWENTIRE, state, hwnd_, dc, r,
                      static_cast<ULONG_PTR>(index.data(kItemDataRole).toULongLong())};
    try {
      SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&di));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
    const QImage image = platform::internal::BitmapOf(bitmap);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    painter->drawImage(option.rect.topLeft(), image);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    int height = list_->property(kItemHeightProperty).toInt();
    if (height <= 0 && IsWindow(hwnd_) && GetParent(hwnd_)) {
      MEASUREITEMSTRUCT mi{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd_)), 0, static_cast<UINT>(list_->viewport()->width()),
                           0, 0};
      SendMessage(GetParent(hwnd_), WM_MEASUREITEM, static_cast<WPARAM>(mi.CtlID), reinterpret_cast<LPARAM>(&mi));
      height = mi.itemHeight > 0 ? static_cast<int>(mi.itemHeight) : size.height();
      list_->setProperty(kItemHeightProperty, height);
      // A width set with LB_SETCOLUMNWIDTH stands over the one measured.
      if (list_->flow() == QListView::LeftToRight && mi.itemWidth > 0 && list_->property(kItemWidthProperty).toInt() <= 0)
        list_->setProperty(kItemWidthProperty, static_cast<int>(mi.itemWidth));
    }
    size.setHeight(height);
    if (const int width = list_->property(kItemWidthProperty).toInt(); width > 0) size.setWidth(width);
    return size;
  }

 private:
  HWND hwnd_;
  QListWidget* list_;
};

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* list = qobject_cast<QListWidget*>(IsUiThread() ? WidgetOf(hwnd) : nullptr);
  bool handled = false;
  const LRESULT common = CommonControlMessage(hwnd, list, message, wParam, lParam, &handled);
  if (handled) return common;
  if (!list && message >= LB_ADDSTRING && message <= 0x01B0) return LB_ERR;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      t_listDefaultReached = true;
      return 0;
    case LB_ADDSTRING:
      list->addItem(TextParam(lParam));
      return list->count() - 1;
    case LB_ITEMFROMPOINT: {
      const QPoint at = list->viewport()->mapFrom(list, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      const QModelIndex index = list->indexAt(at);
      if (index.isValid()) return MAKELONG(static_cast<WORD>(index.row()), 0);
      return MAKELONG(static_cast<WORD>(std::max(list->count() - 1, 0)), 1);
    }
    case LB_INSERTSTRING: {
      const int at = static_cast<int>(static_cast<INT_PTR>(wParam));
      const int row = (at < 0 || at > list->count()) ? list->count() : at;
      list->insertItem(row, TextParam(lParam));
      return row;
    }
    case LB_DELETESTRING: {
      const int row = static_cast<int>(wParam);
      if (row < 0 || row >= list->count()) return LB_ERR;
      delete list->takeItem(row);
      return list->count();
    }
    case LB_RESETCONTENT:
      list->clear();
      return 0;
    case LB_GETCOUNT:
      return list->count();
    case LB_GETTEXT: {
      const int row = static_cast<int>(wParam);
      if (row < 0 || row >= list->count()) return LB_ERR;
      const std::string bytes = ToCp1251(list->item(row)->text());
      if (lParam) {
        std::memcpy(reinterpret_cast<char*>(lParam), bytes.data(), bytes.size());
        reinterpret_cast<char*>(lParam)[bytes.size()] = '\0';
      }
      return static_cast<LRESULT>(bytes.size());
    }
    case LB_GETTEXTLEN: {
      const int row = static_cast<int>(wParam);
      if (row < 0 || row >= list->count()) return LB_ERR;
      return static_cast<LRESULT>(ToCp1251(list->item(row)->text()).size());
    }
    case LB_SETCURSEL: {
      const int row = static_cast<int>(static_cast<INT_PTR>(wParam));
      list->setCurrentRow(row >= 0 && row < list->count() ? row : -1);
      return row >= 0 && row < list->count() ? row : LB_ERR;
    }
    case LB_GETCURSEL:
      return list->currentRow() >= 0 ? list->currentRow() : LB_ERR;
    // Lists of several selected items: wParam selects (non-zero) or deselects the item lParam (-1: all).
    case LB_SETSEL: {
      const int row = static_cast<int>(static_cast<INT_PTR>(lParam));
      if (row < -1 || row >= list->count()) return LB_ERR;
      for (int i = row < 0 ? 0 : row; i < (row < 0 ? list->count() : row + 1); ++i) list->item(i)->setSelected(wParam != 0);
      return 0;
    }
    case LB_GETSEL: {
      const int row = static_cast<int>(wParam);
      if (row < 0 || row >= list->count()) return LB_ERR;
      return list->item(row)->isSelected() ? 1 : 0;
    }
    case LB_GETSELCOUNT:
      return static_cast<LRESULT>(list->selectedItems().size());
    case LB_SETTOPINDEX: {
      const int row = static_cast<int>(wParam);
      if (row < 0 || row >= list->count()) return LB_ERR;
      list->scrollToItem(list->item(row), QAbstractItemView::PositionAtTop);
      return 0;
    }
    case LB_GETTOPINDEX: {
      const QModelIndex top = list->indexAt(QPoint(2, 2));
      return top.isValid() ? top.row() : 0;
    }
    case LB_SETITEMDATA: {
      const int row = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (row < 0 || row >= list->count()) return LB_ERR;
      list->item(row)->setData(kItemDataRole, static_cast<qulonglong>(lParam));
      return 0;
    }
    case LB_GETITEMDATA: {
      const int row = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (row < 0 || row >= list->count()) return LB_ERR;
      return static_cast<LRESULT>(list->item(row)->data(kItemDataRole).toULongLong());
    }
    case LB_SETITEMHEIGHT: {
      const int height = static_cast<int>(LOWORD(lParam));
      if (height <= 0 || height > 255) return LB_ERR;
      list->setProperty(kItemHeightProperty, height);
      list->doItemsLayout();
      return 0;
    }
    case LB_SETCOLUMNWIDTH: {
      const int width = static_cast<int>(wParam);
      if (width <= 0) return LB_ERR;
      if (list->property(kItemWidthProperty).toInt() != width) {
        list->setProperty(kItemWidthProperty, width);
        list->doItemsLayout();
      }
      return 0;
    }
    case LVM_GETBKCOLOR:
      return static_cast<LRESULT>(ColorRefOf(list->palette().color(QPalette::Base)));
    case LVM_GETTEXTCOLOR:
      return static_cast<LRESULT>(ColorRefOf(list->palette().color(QPalette::Text)));
    case LB_GETITEMHEIGHT:
      if (list->property(kItemHeightProperty).toInt() > 0) return list->property(kItemHeightProperty).toInt();
      return list->count() ? list->visualItemRect(list->item(0)).height() : list->fontMetrics().height();
    case LB_SETHORIZONTALEXTENT:
      list->setProperty("veltoExtent", static_cast<int>(wParam));
      list->setHorizontalScrollBarPolicy((GetWindowLongPtr(hwnd, GWL_STYLE) & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                                          : Qt::ScrollBarAlwaysOff);
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return list->property("veltoExtent").toInt();
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

QListWidget* MakeListWidget(HWND hwnd, const CREATESTRUCT& cs, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setUniformItemSizes(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setVerticalScrollBarPolicy((cs.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  list->setHorizontalScrollBarPolicy((cs.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  return list;
}

void WireList(HWND hwnd, QListWidget* list, DWORD style) {
  list->viewport()->installEventFilter(new ListMouse(hwnd, list));
  // A list box hears the pointer moving over it without a button pressed.
  list->viewport()->setMouseTracking(true);
  if (style & LBS_OWNERDRAWFIXED) list->setItemDelegate(new OwnerDrawnRows(hwnd, list));
  QObject::connect(list, &QListWidget::currentRowChanged, list, [hwnd] { Notify(hwnd, LBN_SELCHANGE); });
  QObject::connect(list, &QListWidget::itemDoubleClicked, list, [hwnd] { Notify(hwnd, LBN_DBLCLK); });
}

// ---- combo boxes (the few messages the program uses)

constexpr UINT CB_ADDSTRING_ = 0x0143;
constexpr UINT CB_RESETCONTENT_ = 0x014B;
constexpr UINT CB_GETCOUNT_ = 0x0146;
constexpr UINT CB_GETCURSEL_ = 0x0147;
constexpr UINT CB_SETCURSEL_ = 0x014E;
constexpr UINT CB_GETLBTEXT_ = 0x0148;
constexpr UINT CB_GETLBTEXTLEN_ = 0x0149;
constexpr UINT CB_GETITEMDATA_ = 0x0150;
constexpr UINT CB_SETITEMDATA_ = 0x0151;
constexpr UINT CB_INITSTORAGE_ = 0x0161;
constexpr UINT CB_FINDSTRING_ = 0x014C;
constexpr WORD CBN_SELCHANGE_ = 1;

LRESULT ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* combo = qobject_cast<QComboBox*>(IsUiThread() ? WidgetOf(hwnd) : nullptr);
  bool handled = false;
  const LRESULT common = CommonControlMessage(hwnd, combo, message, wParam, lParam, &handled);
  if (handled) return common;
  if (!combo) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    // The text of a list one may write in is its field's: what the program puts there is shown, and what
    // the user typed or chose there is what the program reads.
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      if (combo->isEditable()) {
        const QSignalBlocker block(combo);
        combo->setEditText(TextParam(lParam));
      }
      return r;
    }
    case WM_GETTEXT:
      if (combo->isEditable()) return CopyText(combo->currentText(), wParam, lParam);
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_GETTEXTLENGTH:
      if (combo->isEditable()) return static_cast<LRESULT>(ToCp1251(combo->currentText()).size());
      return DefWindowProc(hwnd, message, wParam, lParam);
    case CB_ADDSTRING_: {
      const QSignalBlocker block(combo);
      combo->addItem(TextParam(lParam));
      return combo->count() - 1;
    }
    case CB_RESETCONTENT_: {
      const QSignalBlocker block(combo);
      combo->clear();
      return 0;
    }
    case CB_GETCOUNT_:
      return combo->count();
    case CB_GETCURSEL_:
      return combo->currentIndex() >= 0 ? combo->currentIndex() : LB_ERR;
    case CB_SETCURSEL_: {
      const QSignalBlocker block(combo);
      combo->setCurrentIndex(static_cast<int>(static_cast<INT_PTR>(wParam)));
      return combo->currentIndex();
    }
    case CB_GETLBTEXT_:
    case CB_GETLBTEXTLEN_: {
      const int i = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (i < 0 || i >= combo->count()) return LB_ERR;
      const std::string text = ToCp1251(combo->itemText(i));
      if (message == CB_GETLBTEXT_ && lParam) std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
      return static_cast<LRESULT>(text.size());
    }
    case CB_GETITEMDATA_: {
      const int i = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (i < 0 || i >= combo->count()) return LB_ERR;
      return static_cast<LRESULT>(combo->itemData(i).toLongLong());
    }
    case CB_SETITEMDATA_: {
      const int i = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (i < 0 || i >= combo->count()) return LB_ERR;
      combo->setItemData(i, QVariant::fromValue(static_cast<qlonglong>(lParam)));
      return 0;
    }
    case CB_FINDSTRING_: {
      // The first item after wParam (-1: from the top), wrapping round, whose text begins with the
      // string, letter case aside.
      const QString prefix = TextParam(lParam);
      const int n = combo->count();
      const int after = static_cast<int>(static_cast<INT_PTR>(wParam));
      const int first = after < 0 || after >= n ? 0 : after + 1;
      for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        if (combo->itemText(i).startsWith(prefix, Qt::CaseInsensitive)) return i;
      }
      return LB_ERR;
    }
    case CB_INITSTORAGE_:
      // Room is made as the items come: the number of items asked for is the answer.
      return static_cast<LRESULT>(wParam);
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// ---- classes

struct ControlClass {
  const char* name;
  WNDPROC proc;
};

void RegisterControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto reg = [](const char* name, WNDPROC proc, platform::internal::WidgetFactory factory) {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = proc;
      wc.lpszClassName = name;
      wc.cbWndExtra = 0;
      platform::internal::RegisterSystemClass(wc, std::move(factory));
    };
    reg("Button", ButtonProc, [](HWND hwnd, const CREATESTRUCT& cs, QWidget* parent) -> QWidget* {
      const DWORD kind = static_cast<DWORD>(cs.style) & 0x0F;
      QAbstractButton* b;
      if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) b = new QCheckBox(parent);
      else if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) b = new QRadioButton(parent);
      else b = new QPushButton(parent);
      if (cs.lpszName) b->setText(FromCp1251(cs.lpszName));
      if (kind == kOwnerDrawnButton) b->installEventFilter(new OwnerDrawnButton(hwnd, b));
      QObject::connect(b, &QAbstractButton::clicked, b, [hwnd] { Notify(hwnd, BN_CLICKED); });
      return b;
    });
    reg("Static", StaticProc, [](HWND, const CREATESTRUCT& cs, QWidget* parent) -> QWidget* {
      auto* l = new QLabel(parent);
      if (cs.lpszName) l->setText(FromCp1251(cs.lpszName));
      if ((cs.style & 0x0F) == SS_CENTER) l->setAlignment(Qt::AlignCenter);
      return l;
    });
    reg("Edit", EditProc, [](HWND hwnd, const CREATESTRUCT& cs, QWidget* parent) -> QWidget* {
      auto* e = new QLineEdit(parent);
      if (cs.lpszName) e->setText(FromCp1251(cs.lpszName));
      if (cs.style & 0x0800) e->setReadOnly(true);  // ES_READONLY
      if (cs.style & 0x2000) e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));  // ES_NUMBER
      QObject::connect(e, &QLineEdit::textEdited, e, [hwnd] { Notify(hwnd, EN_CHANGE); });
      // A procedure that replaces the edit's own sees its keys, as in an edit of a template.
      e->installEventFilter(new EditKeys(hwnd, e));
      return e;
    });
    reg("ListBox", ListBoxProc, [](HWND hwnd, const CREATESTRUCT& cs, QWidget* parent) -> QWidget* {
      QListWidget* list = MakeListWidget(hwnd, cs, parent);
      WireList(hwnd, list, cs.style);
      return list;
    });
    reg("ComboBox", ComboProc, [](HWND hwnd, const CREATESTRUCT&, QWidget* parent) -> QWidget* {
      auto* c = new QComboBox(parent);
      QObject::connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), c,
                       [hwnd] { Notify(hwnd, CBN_SELCHANGE_); });
      return c;
    });
  });
}

void RegisterDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DialogWindowProc;
    wc.cbWndExtra = 24;  // DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kDialogClass;
    platform::internal::RegisterSystemClass(wc, nullptr);
  });
}

struct Installer {
  Installer() { platform::internal::RegisterDialogClasses(); }
};
const Installer g_installer;

// The class and style of a control made from a template widget; false for widgets that are no control.
bool ControlClassOf(QWidget* w, const char** cls, DWORD* style) {
  *style = WS_CHILD | WS_TABSTOP;
  if (qobject_cast<QCheckBox*>(w)) {
    *cls = "Button";
    *style |= BS_AUTOCHECKBOX;
  } else if (qobject_cast<QRadioButton*>(w)) {
    *cls = "Button";
    *style |= BS_AUTORADIOBUTTON;
  } else if (qobject_cast<QAbstractButton*>(w)) {
    *cls = "Button";
    if (auto* p = qobject_cast<QPushButton*>(w); p && p->isDefault()) *style |= BS_DEFPUSHBUTTON;
    if (qobject_cast<QPushButton*>(w) && w->property("ownerDraw").toBool()) *style = (*style & ~0x0Fu) | kOwnerDrawnButton;
  } else if (qobject_cast<QLabel*>(w)) {
    *cls = "Static";
    *style &= ~WS_TABSTOP;
  } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)) {
    *cls = "Edit";
  } else if (qobject_cast<QListWidget*>(w)) {
    *cls = "ListBox";
    *style |= WS_VSCROLL | LBS_NOTIFY;
    if (w->property("ownerDraw").toBool()) *style |= LBS_OWNERDRAWFIXED;
  } else if (qobject_cast<QComboBox*>(w)) {
    *cls = "ComboBox";
  } else if (qobject_cast<QProgressBar*>(w)) {
    *cls = "msctls_progress32";
    *style &= ~WS_TABSTOP;
  } else {
    *cls = "Static";  // a container or any other widget with an id: a plain child window
    *style &= ~WS_TABSTOP;
  }
  return true;
}

// A control of a template is made with WS_EX_NOPARENTNOTIFY, as a dialog's controls are. A dialog that
// clears the style on a push button or an edit hears the presses on it as WM_PARENTNOTIFY (at the point
// in the dialog's client area); an edit then shows no menu of its own at a right click. The platform has
// no mouse capture: the release of the left button on such a button reaches the dialog as WM_LBUTTONUP,
// as it would reach a dialog that captured the mouse at the press.
class ControlPresses final : public QObject {
 public:
  ControlPresses(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type type = e->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::ContextMenu)
      return false;
    if (!IsWindow(hwnd_) || (GetWindowLongPtr(hwnd_, GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY)) return false;
    HWND parent = GetParent(hwnd_);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!parent || !widget) return false;
    if (type == QEvent::ContextMenu) return qobject_cast<QLineEdit*>(watched) != nullptr;
    auto* m = static_cast<QMouseEvent*>(e);
    UINT message = 0;
    if (type == QEvent::MouseButtonPress)
      message = m->button() == Qt::LeftButton ? WM_LBUTTONDOWN : m->button() == Qt::RightButton ? WM_RBUTTONDOWN : 0;
    else if (m->button() == Qt::LeftButton && qobject_cast<QAbstractButton*>(watched))
      message = WM_LBUTTONUP;
    if (!message) return false;
    POINT p{m->globalPos().x(), m->globalPos().y()};
    ScreenToClient(parent, &p);
    try {
      if (message == WM_LBUTTONUP) SendMessage(parent, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      else
        SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(message), static_cast<WORD>(GetDlgCtrlID(hwnd_))),
                    MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
    return false;
  }

 private:
  HWND hwnd_;
};

void WireTemplateControl(HWND hwnd, QWidget* w) {
  if (qobject_cast<QPushButton*>(w) || qobject_cast<QLineEdit*>(w)) w->installEventFilter(new ControlPresses(hwnd, w));
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    QObject::connect(b, &QAbstractButton::clicked, b, [hwnd] { Notify(hwnd, BN_CLICKED); });
    if (auto* p = qobject_cast<QPushButton*>(b)) p->setAutoDefault(false);
    if ((static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)) & 0x0F) == kOwnerDrawnButton)
      b->installEventFilter(new OwnerDrawnButton(hwnd, b));
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    QObject::connect(e, &QLineEdit::textEdited, e, [hwnd] { Notify(hwnd, EN_CHANGE); });
    e->installEventFilter(new EditFocusOut(hwnd, e));
    e->installEventFilter(new EditKeys(hwnd, e));
  } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [hwnd] { Notify(hwnd, EN_CHANGE); });
  } else if (auto* l = qobject_cast<QListWidget*>(w)) {
    WireList(hwnd, l, static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)));
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    QObject::connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), c, [hwnd] { Notify(hwnd, CBN_SELCHANGE_); });
    // A drop-down list one may write in takes the text as typed: no entry completes it meanwhile (a typed
    // "1" stayed "10" when the list held "10").
    if (c->isEditable()) c->setCompleter(nullptr);
  }
}

// A placeholder widget of a template whose dynamic property "windowClass" names a registered class
// (a tree or list view): the control is made in its place, with its id, its geometry, and the style
// WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER plus the property "windowStyle".
bool MakeClassControl(QWidget* w, HWND parentWindow, int id) {
  const QByteArray cls = w->property("windowClass").toByteArray();
  if (cls.isEmpty()) return false;
  if (cls == WC_TREEVIEW) platform::RegisterTreeViewClass();
  if (cls == WC_LISTVIEW) platform::RegisterListViewClass();
  QWidget* host = WidgetOf(parentWindow);
  const QPoint at = host ? w->mapTo(host, QPoint(0, 0)) : w->pos();
  DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | static_cast<DWORD>(w->property("windowStyle").toUInt());
  if (!w->isEnabled()) style |= WS_DISABLED;
  CreateWindowEx(0, cls.constData(), "", style, at.x(), at.y(), w->width(), w->height(), parentWindow,
                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  return true;
}

// Makes the windows of the template's controls, parents before children.
void AttachControls(QWidget* parentWidget, HWND parentWindow) {
  const QObjectList children = parentWidget->children();
  std::vector<QWidget*> placeholders;
  for (QObject* o : children) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    const int id = ControlId(w);
    HWND next = parentWindow;
    if (id != 0 && MakeClassControl(w, parentWindow, id)) {
      placeholders.push_back(w);
      continue;
    }
    if (id != 0) {
      const char* cls = "Static";
      DWORD style = 0;
      ControlClassOf(w, &cls, &style);
      if (!w->isEnabled()) style |= WS_DISABLED;
      std::string text;
      if (auto* b = qobject_cast<QAbstractButton*>(w)) text = ToCp1251(b->text());
      else if (auto* l = qobject_cast<QLabel*>(w)) text = ToCp1251(l->text());
      else if (auto* e = qobject_cast<QLineEdit*>(w)) text = ToCp1251(e->text());
      HWND control = platform::internal::AttachWidget(w, cls, parentWindow, style, WS_EX_NOPARENTNOTIFY, id, text.c_str(), nullptr);
      if (control) {
        WireTemplateControl(control, w);
        next = control;
      }
    }
    AttachControls(w, next);
  }
  for (QWidget* w : placeholders) delete w;
}

QWidget* LoadTemplate(HINSTANCE instance, LPCSTR name) {
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  platform::ResourceSet set;
  std::string language;
  const bool library = instance && platform::GetResourceLibraryInfo(instance, &set, &language);
  const std::string path = platform::FindDialogFile(name, library ? language.c_str() : nullptr);
  if (path.empty()) return nullptr;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const std::unique_ptr<QUiLoader> loader = platform::NewFormLoader();
  loader->setWorkingDirectory(QFileInfo(file).absoluteDir());
  QWidget* root = loader->load(&file, nullptr);
  if (!root) {
    std::fprintf(stderr, "velto: dialog template %s cannot be built: %s\n", path.c_str(),
                 loader->errorString().toUtf8().constData());
  }
  return root;
}

HWND CreateDialogWindow(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param, bool modal,
                        bool page = false) {
  if (!IsUiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RegisterDialogClass();
  RegisterControlClasses();
  QWidget* root = LoadTemplate(instance, templateName);
  if (!root) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const bool popup = !page && (qobject_cast<QDialog*>(root) != nullptr || !parent);
  const bool startHidden = root->property("hidden").toBool();
  DWORD style = WS_CLIPSIBLINGS;
  if (popup) {
    const bool frameless = root->property("frameless").toBool();
    style |= WS_POPUP | (frameless ? 0 : WS_CAPTION | WS_SYSMENU);
    root->setWindowFlags(frameless ? Qt::Dialog | Qt::FramelessWindowHint : Qt::Dialog);
    if (!root->windowTitle().isEmpty()) root->setWindowTitle(root->windowTitle());
  } else {
    style |= WS_CHILD;
    QWidget* parentWidget = WidgetOf(parent);
    root->setParent(parentWidget, Qt::Widget);
  }
  root->hide();
  const std::string title = ToCp1251(root->windowTitle());
  HWND dialog = platform::internal::AttachWidget(root, kDialogClass, popup ? nullptr : parent, style, 0, 0,
                                                 title.c_str(), reinterpret_cast<LPVOID>(param));
  if (!dialog) {
    delete root;
    return nullptr;
  }
  if (popup && parent && IsWindow(parent)) SetWindowLongPtr(dialog, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(parent));
  {
    Lock lock(g_mutex);
    DialogState& s = g_dialogs[dialog];
    s.proc = proc;
    s.modal = modal;
    s.page = page;
  }
  SetWindowLongPtr(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  AttachControls(root, dialog);
  root->installEventFilter(new DialogKeys(dialog, root));
  if (popup) {
    // Above the owner, centred on it (on the screen without one).
    QWidget* owner = parent ? WidgetOf(parent) : nullptr;
    if (owner) owner = owner->window();
    root->adjustSize();
    const QRect area = owner ? owner->frameGeometry()
                             : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                  : QRect(0, 0, 1024, 768));
    root->move(area.center() - QPoint(root->width() / 2, root->height() / 2));
    root->winId();
    platform::internal::KeepInsideScreen(root);
    if (owner && owner->windowHandle() && root->windowHandle()) root->windowHandle()->setTransientParent(owner->windowHandle());
  }
  HWND focus = nullptr;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if ((GetWindowLongPtr(c, GWL_STYLE) & (WS_TABSTOP | WS_DISABLED)) == WS_TABSTOP) {
      focus = c;
      break;
    }
  }
  const LRESULT setFocus = SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
  if (!IsWindow(dialog)) return nullptr;
  DialogState state;
  FindDialog(dialog, &state);
  if (!startHidden && !state.ended) ShowWindow(dialog, SW_SHOW);
  // Shown, its frame is known (and the procedure may have moved or sized it): wholly on the screen.
  if (popup && IsWindow(dialog)) platform::internal::KeepInsideScreen(root);
  if (setFocus && focus && IsWindow(focus) && !state.ended) SetFocus(focus);
  return dialog;
}

}  // namespace

void platform::internal::RegisterDialogClasses() {
  RegisterDialogClass();
  RegisterControlClasses();
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  return CreateDialogWindow(instance, templateName, parent, proc, param, false);
}

HWND platform::internal::CreatePageDialog(HINSTANCE instance, LPCSTR templateName, HWND sheet, DLGPROC proc,
                                          LPARAM param) {
  if (!sheet) return nullptr;
  return CreateDialogWindow(instance, templateName, sheet, proc, param, false, true);
}

bool platform::internal::DialogTemplateSize(HINSTANCE instance, LPCSTR templateName, int* width, int* height,
                                            std::string* title) {
  if (!IsUiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QWidget* root = LoadTemplate(instance, templateName);
  if (!root) return false;
  const QRect children = root->childrenRect();
  const QSize size = root->size().expandedTo(QSize(children.right() + 1, children.bottom() + 1));
  if (width) *width = size.width();
  if (height) *height = size.height();
  if (title) *title = ToCp1251(root->windowTitle());
  delete root;
  return true;
}

namespace {
std::mutex g_modalHookMutex;
platform::ModalDialogHook g_modalHook;
}  // namespace

platform::ModalDialogHook platform::SetModalDialogHook(ModalDialogHook hook) {
  std::lock_guard<std::mutex> lock(g_modalHookMutex);
  std::swap(g_modalHook, hook);
  return hook;
}

platform::ModalDialogHook platform::internal::CurrentModalDialogHook() {
  std::lock_guard<std::mutex> lock(g_modalHookMutex);
  return g_modalHook;
}

void platform::internal::WaitOnScreenForHook(HWND dialog) {
  QWidget* widget = dialog && IsWindowVisible(dialog) ? WidgetOf(dialog) : nullptr;
  if (!widget || !widget->isWindow() || !widget->isVisible()) return;
  QWindow* window = widget->windowHandle();
  if (!window) return;
  QElapsedTimer waited;
  waited.start();
  while (!window->isExposed() && waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    if (!window->isExposed()) QThread::msleep(5);
  }
}

INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  HWND dialog = CreateDialogWindow(instance, templateName, owner, proc, param, true);
  if (!dialog) return -1;
  const bool disableOwner = owner && IsWindow(owner) && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  // The keys go to the dialog from the start: when its procedure left the focus elsewhere (or disabling
  // the owner took it), the default button, else the first control that takes the tab, gets it.
  if (IsWindow(dialog) && IsWindowVisible(dialog)) {
    HWND focus = GetFocus();
    if (!focus || (focus != dialog && !IsChild(dialog, focus))) {
      HWND first = nullptr, preferred = nullptr;
      for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const auto style = static_cast<DWORD>(GetWindowLongPtr(c, GWL_STYLE));
        if ((style & (WS_TABSTOP | WS_DISABLED | WS_VISIBLE)) != (WS_TABSTOP | WS_VISIBLE)) continue;
        if (!first) first = c;
        char cls[16] = {};
        GetClassName(c, cls, sizeof cls);
        if (!preferred && (style & 0x0F) == BS_DEFPUSHBUTTON && std::strcmp(cls, "Button") == 0) preferred = c;
      }
      if (HWND target = preferred ? preferred : first) SetFocus(target);
    }
  }
  platform::ModalDialogHook hook;
  {
    std::lock_guard<std::mutex> lock(g_modalHookMutex);
    hook = g_modalHook;
  }
  if (hook) {
    platform::internal::WaitOnScreenForHook(dialog);
    hook(dialog, templateName);
  }
  INT_PTR result = 0;
  for (;;) {
    DialogState state;
    if (!FindDialog(dialog, &state) || !IsWindow(dialog)) break;
    if (state.ended) {
      result = state.result;
      break;
    }
    MSG msg{};
    const BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The quit belongs to the main loop: it goes back to the queue and the dialog ends.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got == -1) break;
    if (!IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  if (disableOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  if (owner && IsWindow(owner) && IsWindowVisible(owner)) SetActiveWindow(owner);
  return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  bool modal = false;
  {
    Lock lock(g_mutex);
    const auto it = g_dialogs.find(dialog);
    if (it == g_dialogs.end()) {
      if (platform::internal::EndPropertySheet(dialog)) return TRUE;
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    it->second.ended = true;
    it->second.result = result;
    modal = it->second.modal;
  }
  ShowWindow(dialog, SW_HIDE);
  if (modal) PostMessage(nullptr, WM_NULL, 0, 0);
  return TRUE;
}

bool IsDialogWindow(HWND hwnd) { return FindDialog(hwnd, nullptr); }

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  if (!msg || !IsDialogWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) {
    const int command = msg->wParam == VK_ESCAPE ? IDCANCEL : IDOK;
    HWND button = GetDlgItem(dialog, command);
    if (command == IDCANCEL || !button || IsWindowEnabled(button))
      SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), reinterpret_cast<LPARAM>(button));
    return TRUE;
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return DialogWindowProc(dialog, message, wParam, lParam);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int bufferMax) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (buffer && bufferMax > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowText(item, buffer, bufferMax));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessage(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? static_cast<UINT>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  for (int id = firstId; id <= lastId; ++id) CheckDlgButton(dialog, id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}
