// The multi-line text control ("RichEdit20A") on a Qt plain-text editor; see WinRichEdit.h.
#include "platform/WinRichEdit.h"
#include "platform/internal/Gdi.h"
#include "platform/internal/QtBridge.h"

#include <QtGui/QClipboard>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

using platform::internal::FromCp1251;
using platform::internal::IsUiThread;
using platform::internal::ToCp1251;
using platform::internal::WidgetOf;

// Set when an input message sent by the control's event filter reached the control's own procedure.
thread_local bool t_defaultReached = false;
thread_local int t_filterDepth = 0;

class RichEdit;

RichEdit* EditOf(HWND hwnd);

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

class RichEdit final : public QPlainTextEdit {
 public:
  RichEdit(HWND hwnd, QWidget* parent) : QPlainTextEdit(parent), hwnd_(hwnd) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(false);
    setUndoRedoEnabled(true);
    installEventFilter(this);
    viewport()->installEventFilter(this);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
      if (quiet_ == 0 && (mask_ & ENM_CHANGE)) NotifyParentCommand(EN_CHANGE);
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { SelectionMoved(); });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { SelectionMoved(); });
  }

  HWND hwnd() const { return hwnd_; }
  DWORD mask_ = 0;
  int quiet_ = 0;  // changes made through messages: no EN_CHANGE

  struct Mark {
    QTextCursor range;
    DWORD effects;
    COLORREF color;
  };
  std::vector<Mark> marks;

  void ShowMarks() {
    QList<QTextEdit::ExtraSelection> list;
    for (const Mark& m : marks) {
      QTextEdit::ExtraSelection s;
      s.cursor = m.range;
      s.format.setFontWeight((m.effects & CFE_BOLD) ? QFont::Bold : QFont::Normal);
      s.format.setFontItalic(m.effects & CFE_ITALIC);
      s.format.setFontUnderline(m.effects & CFE_UNDERLINE);
      s.format.setFontStrikeOut(m.effects & CFE_STRIKEOUT);
      if (!(m.effects & CFE_AUTOCOLOR))
        s.format.setForeground(QColor(GetRValue(m.color), GetGValue(m.color), GetBValue(m.color)));
      list.push_back(s);
    }
    setExtraSelections(list);
  }

  void NotifyParentCommand(WORD code) {
    HWND parent = GetParent(hwnd_);
    if (!parent) return;
    try {
      SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd_)), code),
                  reinterpret_cast<LPARAM>(hwnd_));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
  }

  void SelectionMoved() {
    if (!(mask_ & ENM_SELCHANGE)) return;
    HWND parent = GetParent(hwnd_);
    if (!parent) return;
    const QTextCursor c = textCursor();
    SELCHANGE sc{};
    sc.nmhdr.hwndFrom = hwnd_;
    sc.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
    sc.nmhdr.code = EN_SELCHANGE;
    sc.chrg.cpMin = c.selectionStart();
    sc.chrg.cpMax = c.selectionEnd();
    sc.seltyp = c.hasSelection() ? 1 : 0;
    try {
      SendMessage(parent, WM_NOTIFY, sc.nmhdr.idFrom, reinterpret_cast<LPARAM>(&sc));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
  }

 protected:
  // Sends an input message to the control's window procedure; true when it reached the control's own.
  bool Route(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd_)) return true;
    const bool saved = t_defaultReached;
    t_defaultReached = false;
    ++t_filterDepth;
    try {
      SendMessage(hwnd_, message, wParam, lParam);
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
    --t_filterDepth;
    const bool reached = t_defaultReached;
    t_defaultReached = saved;
    return reached && IsWindow(hwnd_);
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress: {
        if (watched != this) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const int vk = platform::internal::VirtualKeyOfEvent(k);
        if (vk && !Route(WM_KEYDOWN, static_cast<WPARAM>(vk), 1)) return true;
        if (!k->text().isEmpty()) {
          const std::string bytes = ToCp1251(k->text().left(1));
          if (bytes.size() == 1 && bytes[0] != '\0' && bytes[0] != '\x7F') {
            if (!Route(WM_CHAR, static_cast<BYTE>(bytes[0]), 1)) return true;
          }
        }
        return false;
      }
      case QEvent::KeyRelease: {
        if (watched != this) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const int vk = platform::internal::VirtualKeyOfEvent(k);
        if (vk && !Route(WM_KEYUP, static_cast<WPARAM>(vk), static_cast<LPARAM>(0xC0000001u))) return true;
        return false;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        if (watched != viewport()) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        UINT message = 0;
        if (m->button() == Qt::LeftButton)
          message = e->type() == QEvent::MouseButtonDblClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        else if (m->button() == Qt::RightButton)
          message = WM_RBUTTONDOWN;
        if (!message) return false;
        const LPARAM at = MAKELPARAM(static_cast<WORD>(m->pos().x()), static_cast<WORD>(m->pos().y()));
        return !Route(message, 0, at);
      }
      default:
        return false;
    }
  }

 private:
  HWND hwnd_;
};

RichEdit* EditOf(HWND hwnd) {
  return IsUiThread() ? dynamic_cast<RichEdit*>(WidgetOf(hwnd)) : nullptr;
}

// Runs a change made through a message: no EN_CHANGE for it.
template <typename F>
void Quietly(RichEdit* e, F&& f) {
  ++e->quiet_;
  f();
  --e->quiet_;
}

QString EditText(RichEdit* e) { return e->document()->toPlainText(); }

void Select(RichEdit* e, int from, int to) {
  const int n = e->document()->characterCount() - 1;
  from = std::clamp(from, 0, n);
  to = std::clamp(to, 0, n);
  QTextCursor c(e->document());
  c.setPosition(from);
  c.setPosition(to, QTextCursor::KeepAnchor);
  e->setTextCursor(c);
}

// Finds text in [from, to) (down) or backwards from `from` down to `to`; -1 when none.
int FindInEdit(RichEdit* e, const QString& what, int from, int to, WPARAM flags) {
  if (what.isEmpty()) return -1;
  const QString text = EditText(e);
  const int n = text.size();
  const Qt::CaseSensitivity cs = (flags & FR_MATCHCASE) ? Qt::CaseSensitive : Qt::CaseInsensitive;
  auto wholeWord = [&](int at) {
    if (!(flags & FR_WHOLEWORD)) return true;
    const bool before = at > 0 && IsWordChar(text[at - 1]);
    const int end = at + what.size();
    const bool after = end < n && IsWordChar(text[end]);
    return !before && !after;
  };
  if (flags & FR_DOWN) {
    if (to < 0 || to > n) to = n;
    int at = std::clamp(from, 0, n);
    while (true) {
      at = text.indexOf(what, at, cs);
      if (at < 0 || at + what.size() > to) return -1;
      if (wholeWord(at)) return at;
      ++at;
    }
  }
  if (from < 0 || from > n) from = n;
  if (to < 0) to = 0;
  int at = from - what.size();
  while (at >= to) {
    at = text.lastIndexOf(what, at, cs);
    if (at < to || at < 0) return -1;
    if (wholeWord(at)) return at;
    --at;
  }
  return -1;
}

// A read-only control keeps its caret and its selection for the keys (the arrows, Home, End, with Shift),
// as an edit control of the system does: only typing is refused.
void SetRichEditReadOnly(QPlainTextEdit* e, bool readOnly) {
  e->setReadOnly(readOnly);
  if (readOnly) e->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

LRESULT RichEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  RichEdit* e = EditOf(hwnd);
  if (!e) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      t_defaultReached = true;
      return 0;
    case WM_CHAR:
      if (t_filterDepth > 0) {
        t_defaultReached = true;
      } else if (!e->isReadOnly()) {
        // A character sent by the program is typed as the user types it.
        const char c = static_cast<char>(wParam & 0xFF);
        QString s = c == '\r' ? QStringLiteral("\n") : FromCp1251(&c, 1);
        e->textCursor().insertText(s);
        e->setTextCursor(e->textCursor());
      }
      return 0;
    case WM_SETFONT: {
      QFont f;
      if (platform::internal::FontOf(reinterpret_cast<HFONT>(wParam), &f)) e->setFont(f);
      e->setProperty("veltoFont", static_cast<qulonglong>(wParam));
      return 0;
    }
    case WM_GETFONT:
      return static_cast<LRESULT>(e->property("veltoFont").toULongLong());
    case WM_SETTEXT: {
      Quietly(e, [&] {
        e->marks.clear();
        e->ShowMarks();
        // The document's own filling: the widget's would also give the whole text the caret's character
        // format again, a second pass over every line of a large text for a format it already has.
        e->document()->setPlainText(FromCp1251(reinterpret_cast<LPCSTR>(lParam)));
        e->moveCursor(QTextCursor::Start);
        e->document()->setModified(false);
      });
      return TRUE;
    }
    case WM_GETTEXT: {
      const std::string bytes = ToCp1251(EditText(e));
      auto* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0) return 0;
      const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(wParam - 1));
      std::memcpy(out, bytes.data(), n);
      out[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(e->document()->characterCount() - 1);
    case EM_GETSEL: {
      const QTextCursor c = e->textCursor();
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(c.selectionStart());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(c.selectionEnd());
      return MAKELONG(static_cast<WORD>(c.selectionStart()), static_cast<WORD>(c.selectionEnd()));
    }
    case EM_EXGETSEL: {
      const QTextCursor c = e->textCursor();
      if (auto* r = reinterpret_cast<CHARRANGE*>(lParam)) {
        r->cpMin = c.selectionStart();
        r->cpMax = c.selectionEnd();
      }
      return 0;
    }
    case EM_SETSEL:
    case EM_EXSETSEL: {
      LONG from = 0, to = 0;
      if (message == EM_SETSEL) {
        from = static_cast<LONG>(static_cast<int>(wParam));
        to = static_cast<LONG>(lParam);
      } else if (auto* r = reinterpret_cast<const CHARRANGE*>(lParam)) {
        from = r->cpMin;
        to = r->cpMax;
      }
      const int n = e->document()->characterCount() - 1;
      if (from < 0) {
        QTextCursor c = e->textCursor();
        c.clearSelection();
        e->setTextCursor(c);
      } else {
        if (to < 0) to = n;
        Select(e, from, to);
      }
      return e->textCursor().selectionEnd();
    }
    case EM_REPLACESEL:
      if (lParam) Quietly(e, [&] {
          QTextCursor c = e->textCursor();
          c.insertText(FromCp1251(reinterpret_cast<LPCSTR>(lParam)).replace(QLatin1Char('\r'), QString()));
          e->setTextCursor(c);
        });
      return 0;
    case EM_GETTEXTRANGE: {
      auto* r = reinterpret_cast<TEXTRANGE*>(lParam);
      if (!r || !r->lpstrText) return 0;
      const QString text = EditText(e);
      const int n = text.size();
      const int from = std::clamp(static_cast<int>(r->chrg.cpMin), 0, n);
      const int to = r->chrg.cpMax < 0 ? n : std::clamp(static_cast<int>(r->chrg.cpMax), from, n);
      const std::string bytes = ToCp1251(text.mid(from, to - from));
      std::memcpy(r->lpstrText, bytes.data(), bytes.size());
      r->lpstrText[bytes.size()] = '\0';
      return static_cast<LRESULT>(bytes.size());
    }
    case EM_GETLINECOUNT:
      return e->document()->blockCount();
    case EM_LINEINDEX: {
      int line = static_cast<int>(wParam);
      if (line < 0) line = e->textCursor().blockNumber();
      const QTextBlock b = e->document()->findBlockByNumber(line);
      return b.isValid() ? b.position() : -1;
    }
    case EM_LINELENGTH: {
      const QTextBlock b = e->document()->findBlock(static_cast<int>(wParam));
      return b.isValid() ? b.length() - 1 : 0;
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
      const int at = static_cast<int>(message == EM_LINEFROMCHAR ? wParam : lParam);
      if (at < 0) return e->textCursor().blockNumber();
      const QTextBlock b = e->document()->findBlock(at);
      return b.isValid() ? b.blockNumber() : e->document()->blockCount() - 1;
    }
    case EM_SCROLLCARET:
      e->ensureCursorVisible();
      return 0;
    case EM_GETMODIFY:
      return e->document()->isModified() ? TRUE : FALSE;
    case EM_SETMODIFY:
      e->document()->setModified(wParam != 0);
      return 0;
    case EM_SETREADONLY: {
      SetRichEditReadOnly(e, wParam != 0);
      const auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
      SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
      return TRUE;
    }
    case EM_CANUNDO:
      return e->document()->isUndoAvailable() ? TRUE : FALSE;
    case EM_CANREDO:
      return e->document()->isRedoAvailable() ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO:
      if (!e->document()->isUndoAvailable()) return FALSE;
      Quietly(e, [&] { e->undo(); });
      return TRUE;
    case EM_REDO:
      if (!e->document()->isRedoAvailable()) return FALSE;
      Quietly(e, [&] { e->redo(); });
      return TRUE;
    case EM_EMPTYUNDOBUFFER: {
      const bool modified = e->document()->isModified();
      e->document()->clearUndoRedoStacks();
      e->document()->setModified(modified);
      return 0;
    }
    case EM_CANPASTE:
      return (!e->isReadOnly() && QApplication::clipboard() && !QApplication::clipboard()->text().isEmpty()) ? TRUE
                                                                                                           : FALSE;
    case EM_PASTESPECIAL:
    case WM_PASTE:
      if (!e->isReadOnly() && QApplication::clipboard()) {
        const QString text = QApplication::clipboard()->text();
        Quietly(e, [&] { e->textCursor().insertText(text); });
      }
      return 0;
    case WM_COPY:
      e->copy();
      return 0;
    case WM_CUT:
      Quietly(e, [&] { e->cut(); });
      return 0;
    case WM_CLEAR:
      Quietly(e, [&] {
        QTextCursor c = e->textCursor();
        c.removeSelectedText();
        e->setTextCursor(c);
      });
      return 0;
    case EM_EXLIMITTEXT:
      return 0;
    case EM_SETEVENTMASK: {
      const DWORD old = e->mask_;
      e->mask_ = static_cast<DWORD>(lParam);
      return static_cast<LRESULT>(old);
    }
    case EM_GETEVENTMASK:
      return static_cast<LRESULT>(e->mask_);
    case EM_SETCHARFORMAT: {
      const auto* f = reinterpret_cast<const CHARFORMAT*>(lParam);
      if (!f) return FALSE;
      if (wParam & SCF_SELECTION) {
        const QTextCursor c = e->textCursor();
        if (!c.hasSelection()) return TRUE;
        DWORD effects = f->dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT);
        if (!(f->dwMask & CFM_COLOR) || (f->dwEffects & CFE_AUTOCOLOR)) effects |= CFE_AUTOCOLOR;
        RichEdit::Mark m{c, effects, f->crTextColor};
        e->marks.push_back(m);
        e->ShowMarks();
        return TRUE;
      }
      e->marks.clear();
      e->ShowMarks();
      QFont font = e->font();
      if ((f->dwMask & CFM_FACE) && f->szFaceName[0]) font.setFamily(FromCp1251(f->szFaceName));
      if ((f->dwMask & CFM_SIZE) && f->yHeight > 0) font.setPointSizeF(f->yHeight / 20.0);
      if (f->dwMask & CFM_BOLD) font.setBold(f->dwEffects & CFE_BOLD);
      if (f->dwMask & CFM_ITALIC) font.setItalic(f->dwEffects & CFE_ITALIC);
      e->setFont(font);
      return TRUE;
    }
    case EM_GETCHARFORMAT: {
      auto* f = reinterpret_cast<CHARFORMAT*>(lParam);
      if (!f) return 0;
      f->dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR | CFM_FACE | CFM_SIZE;
      f->dwEffects = CFE_AUTOCOLOR;
      f->crTextColor = 0;
      const QFont font = e->font();
      f->yHeight = static_cast<LONG>(font.pointSizeF() * 20);
      const std::string face = ToCp1251(font.family()).substr(0, sizeof f->szFaceName - 1);
      std::memcpy(f->szFaceName, face.c_str(), face.size() + 1);
      if (wParam & SCF_SELECTION) {
        const int at = e->textCursor().selectionStart();
        for (auto it = e->marks.rbegin(); it != e->marks.rend(); ++it) {
          if (at >= it->range.selectionStart() && at < it->range.selectionEnd()) {
            f->dwEffects = it->effects;
            f->crTextColor = it->color;
            break;
          }
        }
      }
      return static_cast<LRESULT>(f->dwMask);
    }
    case EM_FINDTEXTEX: {
      auto* ft = reinterpret_cast<FINDTEXTEX*>(lParam);
      if (!ft || !ft->lpstrText) return -1;
      const QString what = FromCp1251(ft->lpstrText);
      const int at = FindInEdit(e, what, ft->chrg.cpMin, ft->chrg.cpMax, wParam);
      if (at >= 0) {
        ft->chrgText.cpMin = at;
        ft->chrgText.cpMax = at + what.size();
      } else {
        ft->chrgText.cpMin = ft->chrgText.cpMax = -1;
      }
      return at;
    }
    case EM_POSFROMCHAR: {
      auto* p = reinterpret_cast<POINTL*>(wParam);
      if (!p) return 0;
      QTextCursor c(e->document());
      c.setPosition(std::clamp(static_cast<int>(lParam), 0, e->document()->characterCount() - 1));
      const QRect r = e->cursorRect(c);
      const QPoint at = e->viewport()->mapTo(e, r.topLeft());
      p->x = at.x();
      p->y = at.y();
      return 0;
    }
    case EM_CHARFROMPOS: {
      const auto* p = reinterpret_cast<const POINTL*>(lParam);
      if (!p) return -1;
      const QTextCursor c = e->cursorForPosition(QPoint(p->x, p->y));
      return c.position();
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

namespace platform {

void RegisterRichEditClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RichEditProc;
    wc.lpszClassName = RICHEDIT_CLASS;
    platform::internal::RegisterSystemClass(wc, [](HWND hwnd, const CREATESTRUCT& cs, QWidget* parent) -> QWidget* {
      auto* e = new RichEdit(hwnd, parent);
      if (cs.lpszName && *cs.lpszName) e->setPlainText(FromCp1251(cs.lpszName));
      if (cs.style & ES_READONLY) SetRichEditReadOnly(e, true);
      e->setHorizontalScrollBarPolicy((cs.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      e->setVerticalScrollBarPolicy((cs.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      return e;
    });
  });
}

}  // namespace platform

namespace {
struct RichEditInstaller {
  RichEditInstaller() { platform::RegisterRichEditClass(); }
};
const RichEditInstaller g_richEditClass;
}  // namespace
