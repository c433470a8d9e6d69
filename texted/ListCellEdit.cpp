#include "texted/ListCellEdit.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "files/TextForm.h"
#include "kit/Tips.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "platform/WinRichEdit.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"
#include "texted/ObjectChoiceDialogs.h"
#include "texted/UnitsPopup.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int kChooserButton = 100;
constexpr int kCellCaptionText = 44, kChooserTipText = 51;
constexpr int kCellTextMax = 256;  // the cell's text, at most 255 characters
constexpr int kNarrowestField = 100;
constexpr int kAnyObjectCode = velto::kinds::kFunctionType;  // the reader takes whatever the text describes
constexpr int kOneValueCode = velto::kinds::kScalarType;

// The open field (one in the whole program).
struct CellField {
  HWND edit = nullptr;
  HWND list = nullptr;
  HWND chooser = nullptr;
  bool notify = false;
  std::vector<int> kinds;
  int column = -1;
  int row = -1;
  int numberBound = -1;
  WNDPROC editProc = nullptr;
  bool cancelled = false;
  bool chooserOpen = false;  // the object choice or a message box of the field is running
  bool unitsMenuShown = false;
  // The selection at the start and after the last key: the choice of an object goes there (the field
  // forgets its selection when the "..." button takes the focus).
  CHARRANGE selection{0, -1};
};
CellField g_field;

int KindOfColumn(int column) {
  if (column < 0 || column >= static_cast<int>(g_field.kinds.size())) return kCellNone;
  return g_field.kinds[static_cast<std::size_t>(column)];
}

bool IsObjectKind(int kind) { return kind == kCellObjectName || kind == kCellObject; }
bool IsValueKind(int kind) { return kind == kCellUnits || kind == kCellValue || IsObjectKind(kind); }

kvstring FieldText(HWND edit) {
  const int length = GetWindowTextLength(edit);
  std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  GetWindowText(edit, text.data(), static_cast<int>(text.size()));
  return kvstring(text.c_str());
}

// A whole text that reads as a finite decimal number, the point as separator whatever the locale.
bool IsCellNumber(const std::string& s, bool digitsOnly) {
  const std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  const std::string t = s.substr(b, e + 1 - b);
  if (digitsOnly) return t.find_first_not_of("0123456789") == std::string::npos;
  bool digits = false, point = false, exponent = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if ((c == '+' || c == '-') && (i == 0 || t[i - 1] == 'e' || t[i - 1] == 'E')) {
    } else if (c == '.' && !point && !exponent) {
      point = true;
    } else if ((c == 'e' || c == 'E') && digits && !exponent && i + 1 < t.size()) {
      exponent = true;
      digits = false;
    } else {
      return false;
    }
  }
  return digits;
}

// An object built from a text for a check goes again, unless it is one the project had before.
void DropIfBuilt(mvkPassport* object) {
  if (!object || !object->IsIndirect()) return;
  if (project* p = GetCurrentProject(); p && !object->HasUsers()) p->Remove(object);
}

// The units of "1 " + text read as a value, a text without brackets being a unit's name ("mm"); false
// (the reader's message queued) when it does not read.
bool UnitsOfText(const kvstring& text, saUnits* units) {
  const bool bare = text.Find('[') == 0 && !text.Trim().IsEmpty();
  mvkPassport* value = CreateObjectFromText(kOneValueCode, -1, kvstring(bare ? "1 [" : "1 ") + text + (bare ? "]" : ""));
  if (!value) return false;
  const saUnits* u = value->GetUnits();
  *units = u ? *u : saUnits();
  DropIfBuilt(value);
  return true;
}

// The object a text of an object cell stands for (null, with the reader's message, when none).
mvkPassport* CellObject(const kvstring& text, int numberBound) {
  return CreateObjectFromText(kAnyObjectCode, numberBound, text);
}

const saUnits& UnitsOrNone(mvkPassport* object) {
  static const saUnits none;
  const saUnits* u = object ? object->GetUnits() : nullptr;
  return u ? *u : none;
}

// The checks of a units cell: both the typed and the previous text read as units; without the owner's
// approval they must be of one dimension (an owner that is asked decides that itself, as for objects).
// The cell shows a text without "[" as the units of the value read.
bool CheckUnitsCell(const kvstring& text, const kvstring& previous, kvstring* shown, bool* ownerMessage) {
  saUnits typed, before;
  if (!UnitsOfText(text, &typed) || !UnitsOfText(previous, &before)) return false;
  if (!g_field.notify && !typed.IsSameDimension(before)) {
    GetInfoDesk()->Add(5500, 8, text);
    *ownerMessage = true;
    return false;
  }
  // The units as typed, in brackets (the units text of the value read would name the unit system's
  // unit of that dimension, not the one typed).
  if (text.Find('[') == 0) *shown = "[ " + text.Trim() + " ]";
  return true;
}

// The checks of an object cell: the typed and a non-empty previous text build objects; without the
// owner's approval the units must agree and a value is shown by its own text.
bool CheckObjectCell(const kvstring& text, const kvstring& previous, kvstring* shown, bool* ownerMessage) {
  mvkPassport* typed = CellObject(text, g_field.numberBound);
  if (!typed) return false;
  mvkPassport* before = nullptr;
  bool ok = true;
  if (!previous.Trim().IsEmpty()) {
    before = CellObject(previous, g_field.numberBound);
    ok = before != nullptr;
  }
  if (ok && !g_field.notify) {
    if (before && !UnitsOrNone(before).IsSameDimension(UnitsOrNone(typed))) {
      GetInfoDesk()->Add(5500, 8, text);
      *ownerMessage = true;
      ok = false;
    } else if (typed->GetType(false) == velto::kinds::kValueType) {
      if (mvkBaseVariable* v = AsVariable(typed)) *shown = v->GetText();
    }
  }
  if (before != typed) DropIfBuilt(before);
  DropIfBuilt(typed);
  return ok;
}

// A refused text: its message shown (the field counts as busy meanwhile), the text selected again and
// the focus back in the field.
bool Refuse(HWND messageOwner) {
  HWND edit = g_field.edit;
  if (InfoDesk* desk = GetInfoDesk(); desk && desk->GetCount() > 0) {
    const bool wasOpen = g_field.chooserOpen;
    g_field.chooserOpen = true;
    desk->Show(messageOwner, kCellCaptionText, MB_ICONWARNING);
    g_field.chooserOpen = wasOpen;
  }
  if (IsWindow(edit)) {
    SendMessage(edit, EM_SETSEL, 0, -1);
    SetFocus(edit);
  }
  return false;
}

void OpenChooser() {
  const int kind = KindOfColumn(g_field.column);
  if (!IsObjectKind(kind) || g_field.chooserOpen) return;
  g_field.chooserOpen = true;
  SendMessage(g_field.edit, EM_SETSEL, static_cast<WPARAM>(g_field.selection.cpMin), g_field.selection.cpMax);
  SelectObjectDialog::Open(g_field.edit, kAnyObjectCode, 1, g_field.numberBound, kind == kCellObjectName);
  // The field keeps the focus: when the window system hands the activation back to the field's window,
  // whenever that comes after the choice closed, the focus goes back to the field with it.
  g_field.chooserOpen = false;
  if (IsWindow(g_field.edit)) SetFocus(g_field.edit);
}

// The units menu of value fields, asked on each key released: true when the key ends there.
bool UnitsMenuKey(HWND edit, int key) {
  if (!IsValueKind(KindOfColumn(g_field.column))) return false;
  UnitsPopup units(edit, nullptr);
  if (!units.IsUnitsMenuKey(key, GetKeyState(VK_SHIFT) < 0)) {
    if (!g_field.unitsMenuShown) return false;
    g_field.unitsMenuShown = false;
    return true;
  }
  POINT at{0, 0};
  GetCursorPos(&at);
  const bool wasOpen = g_field.chooserOpen;
  g_field.chooserOpen = true;
  units.ShowUnitsMenu(at.x, at.y);
  g_field.chooserOpen = wasOpen;
  g_field.unitsMenuShown = true;
  return true;
}

// The edit class's own procedure, which the field's passes messages to (kept after the field closed, for
// the messages of its destruction).
WNDPROC g_editClassProc = nullptr;

LRESULT CellEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const WNDPROC base = g_editClassProc;
  if (!base) return DefWindowProc(hwnd, message, wParam, lParam);
  if (hwnd != g_field.edit) return CallWindowProc(base, hwnd, message, wParam, lParam);
  switch (message) {
    case WM_KEYDOWN:
      // Enter and Escape act when released; their presses go no further (to a dialog's default button).
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
      break;
    case WM_KEYUP: {
      const int key = static_cast<int>(wParam);
      const bool unitsMenu = UnitsMenuKey(hwnd, key);
      SendMessage(hwnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&g_field.selection));
      if (unitsMenu) return 0;
      if (key == VK_RETURN) {
        if (CommitListViewCellEdit(hwnd) && IsWindow(hwnd)) {
          g_field.cancelled = true;  // written: the loss of the focus on the way out commits nothing again
          DestroyWindow(hwnd);
        }
        return 0;
      }
      if (key == VK_ESCAPE) {
        g_field.cancelled = true;
        DestroyWindow(hwnd);
        return 0;
      }
      break;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kChooserButton && HIWORD(wParam) == BN_CLICKED) {
        OpenChooser();
        return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
      if (info && info->hdr.code == TTN_NEEDTEXT) {
        kvstring tip;
        LoadResString(tip, kChooserTipText);
        std::strncpy(info->szText, tip.c_str(), sizeof info->szText - 1);
        info->szText[sizeof info->szText - 1] = '\0';
        info->lpszText = info->szText;
        return 0;
      }
      break;
    }
    case WM_KILLFOCUS: {
      const HWND to = reinterpret_cast<HWND>(wParam);
      if (to && to == g_field.chooser) break;
      if (!g_field.cancelled && !g_field.chooserOpen) {
        if (!CommitListViewCellEdit(hwnd)) return CallWindowProc(base, hwnd, message, wParam, lParam);
      }
      if (!g_field.chooserOpen && IsWindow(hwnd)) {
        const LRESULT r = CallWindowProc(base, hwnd, message, wParam, lParam);
        g_field.cancelled = true;
        DestroyWindow(hwnd);
        return r;
      }
      break;
    }
    case WM_DESTROY:
      mvkTips::Remove(hwnd);
      g_field.cancelled = false;
      g_field.chooserOpen = false;
      g_field.unitsMenuShown = false;
      g_field.edit = nullptr;
      g_field.chooser = nullptr;
      g_field.editProc = nullptr;
      return CallWindowProc(base, hwnd, message, wParam, lParam);
    default:
      break;
  }
  return CallWindowProc(base, hwnd, message, wParam, lParam);
}

// The row's bounds in the list's client coordinates (the whole row, all columns); false when no row.
bool RowBounds(HWND list, int row, RECT* r) {
  *r = RECT{LVIR_BOUNDS, 0, 0, 0};
  return SendMessage(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(r)) != 0;
}

int ColumnWidth(HWND list, int column) {
  return static_cast<int>(SendMessage(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

}  // namespace

kvstring ListCellText(HWND list, int row, int column) {
  char buffer[kCellTextMax] = {};
  LVITEM item{LVIF_TEXT, row, column, 0, 0, buffer, kCellTextMax, 0, 0};
  SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return kvstring(buffer);
}

void SetListCellText(HWND list, int row, int column, const kvstring& text) {
  std::string t = text.c_str();
  LVITEM item{LVIF_TEXT, row, column, 0, 0, t.data(), 0, 0, 0};
  SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void CellEditedNotice::Replace(const kvstring& shown) {
  const std::size_t n = static_cast<std::size_t>(shown.Length());
  replacement.reset(new char[n + 1]);
  std::memcpy(replacement.get(), shown.c_str(), n + 1);
}

void ListViewHitTest(HWND list, int columns, POINT screen, int* column, int* row) {
  *column = *row = -1;
  if (!list || !IsWindow(list)) return;
  RECT client{};
  GetClientRect(list, &client);
  int total = 0;
  for (int k = 0; k < columns; ++k) total += ColumnWidth(list, k);
  RECT first{};
  const bool any = RowBounds(list, 0, &first);
  const int offset = any && total > client.right - client.left ? static_cast<int>(first.left) : 0;
  POINT p = screen;
  ScreenToClient(list, &p);
  if (any) {
    const int h = static_cast<int>(first.bottom - first.top), y0 = static_cast<int>(first.bottom);
    const int count = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
      if (p.y < y0 + i * h) {
        *row = i;
        break;
      }
  }
  if (columns < 1) return;
  int edge = ColumnWidth(list, 0) + offset;
  if (p.x < edge) {
    *column = 0;
    return;
  }
  for (int k = 1; k < columns; ++k) {
    const int w = ColumnWidth(list, k);
    if (p.x > edge && p.x < edge + w) {
      *column = k;
      return;
    }
    edge += w;
  }
}

int BeginListViewCellEdit(HWND list, const std::vector<int>& kinds, bool notify, kvstring* out, int numberBound) {
  if (g_field.edit) return -1;
  if (!list || !IsWindow(list)) return -1;
  g_field.list = list;
  g_field.notify = notify;
  g_field.kinds = kinds;
  POINT at{0, 0};
  GetCursorPos(&at);
  int column = -1, row = -1;
  ListViewHitTest(list, static_cast<int>(kinds.size()), at, &column, &row);
  const int count = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
  if (row < 0 || column < 0 || row >= count || column >= static_cast<int>(kinds.size()) ||
      kinds[static_cast<std::size_t>(column)] == kCellNone)
    return column;
  g_field.column = column;
  g_field.row = row;
  const int kind = kinds[static_cast<std::size_t>(column)];

  RECT bounds{};
  RowBounds(list, row, &bounds);
  int left = static_cast<int>(bounds.left);
  for (int k = 0; k < column; ++k) left += ColumnWidth(list, k);
  const int top = static_cast<int>(bounds.top) - 2;
  const int width = std::max(ColumnWidth(list, column), kNarrowestField);
  const int height = static_cast<int>(bounds.bottom - bounds.top);
  RECT window{};
  GetWindowRect(list, &window);
  const int listWidth = static_cast<int>(window.right - window.left);
  if (left + width > listWidth) left = listWidth - width;

  // The field lies over the list (its child, so that it moves with it and no dialog takes its keys).
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | ES_AUTOHSCROLL |
                      (kind == kCellDigits ? ES_NUMBER : 0);
  HWND edit = CreateWindowEx(WS_EX_NOPARENTNOTIFY, "Edit", "", style, left, top, width, height, list, nullptr,
                             kvShell ? kvShell->GetInstance() : nullptr, nullptr);
  if (!edit) return column;
  BringWindowToTop(edit);
  if (HFONT font = reinterpret_cast<HFONT>(SendMessage(list, WM_GETFONT, 0, 0)))
    SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  HWND chooser = nullptr;
  if (IsObjectKind(kind)) {
    chooser = CreateWindowEx(0, "Button", "...", WS_CHILD | WS_VISIBLE, width - height, 0, height, height, edit,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kChooserButton)),
                             kvShell ? kvShell->GetInstance() : nullptr, nullptr);
  }
  if (kind == kCellReadOnly) SendMessage(edit, EM_SETREADONLY, TRUE, 0);

  LVITEM selected{LVIF_STATE, row, 0, LVIS_SELECTED, LVIS_SELECTED, nullptr, 0, 0, 0};
  SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&selected));
  g_field.edit = edit;
  g_field.chooser = chooser;
  g_field.cancelled = g_field.chooserOpen = g_field.unitsMenuShown = false;
  g_field.editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CellEditProc)));
  g_editClassProc = g_field.editProc;
  const kvstring text = ListCellText(list, row, column);
  SetWindowText(edit, text.c_str());
  SendMessage(edit, EM_SETSEL, 0, -1);
  g_field.selection = CHARRANGE{0, -1};
  SetFocus(edit);
  if (out) *out = text;
  g_field.numberBound = numberBound;
  if (chooser) mvkTips::Add(chooser, edit);
  return column;
}

bool CommitListViewCellEdit(HWND edit) {
  if (g_field.chooserOpen) return true;
  if (!edit || edit != g_field.edit || !IsWindow(g_field.list)) return true;
  const int kind = KindOfColumn(g_field.column);
  if (kind == kCellNone || kind == kCellReadOnly) return true;
  const kvstring text = FieldText(edit);
  if (text.IsEmpty() && kind != kCellUnits) {
    SetListCellText(g_field.list, g_field.row, g_field.column, text);
    return true;
  }
  const kvstring previous = ListCellText(g_field.list, g_field.row, g_field.column);
  kvstring shown = text;
  bool ownerMessage = false;  // a units mismatch is told over the list's owner
  bool ok = true;
  switch (kind) {
    case kCellText:
      break;
    case kCellUnits:
      ok = CheckUnitsCell(text, previous, &shown, &ownerMessage);
      break;
    case kCellObjectName:
    case kCellObject:
      ok = CheckObjectCell(text, previous, &shown, &ownerMessage);
      break;
    default:
      ok = CheckCellText(kind, text);
      break;
  }
  HWND parent = GetParent(g_field.list);
  if (!ok) return Refuse(ownerMessage ? parent : g_field.list);
  if (g_field.notify && parent) {
    CellEditedNotice notice;
    notice.text = text.c_str();
    const int row = g_field.row, column = g_field.column;
    SendMessage(parent, velto::broadcast::kCellEdited, MAKEWPARAM(static_cast<WORD>(row), static_cast<WORD>(column)),
                reinterpret_cast<LPARAM>(&notice));
    if (!notice.accepted) return Refuse(g_field.list);
    if (IsObjectKind(kind) && notice.replacement) shown = kvstring(notice.replacement.get());
  }
  SetListCellText(g_field.list, g_field.row, g_field.column, shown);
  return true;
}

bool EndListViewCellEdit() {
  HWND edit = g_field.edit;
  if (!edit || !IsWindow(edit)) {
    g_field.edit = nullptr;
    return true;
  }
  const bool readOnly = (GetWindowLongPtr(edit, GWL_STYLE) & ES_READONLY) != 0;
  if (readOnly || CommitListViewCellEdit(edit)) {
    g_field.cancelled = true;  // the text is written: losing the focus now must not commit it again
    DestroyWindow(edit);
    return true;
  }
  return false;
}

HWND GetListViewCellEdit() { return g_field.edit; }
HWND GetListViewCellChooser() { return g_field.chooser; }

void InsertListViewColumns(HWND list, int n, const int* titles) {
  if (!list || n <= 0 || !titles) return;
  RECT r{};
  GetClientRect(list, &r);
  const int width = static_cast<int>(r.right - r.left) / n;
  for (int i = 0; i < n; ++i) {
    kvstring title;
    LoadResString(title, titles[i]);
    std::string text = title.c_str();
    LVCOLUMN c{LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM, LVCFMT_LEFT, width, text.data(), 0, i};
    SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
  }
}

bool CheckCellText(int kind, const kvstring& text) {
  if (text.IsEmpty() || kind == kCellNone || kind == kCellReadOnly || kind == kCellText) return true;
  if (kind == kCellUnits || kind == kCellValue) {
    saUnits units;
    return UnitsOfText(text, &units);
  }
  if (IsObjectKind(kind)) {
    mvkPassport* object = CellObject(text, -1);
    DropIfBuilt(object);
    return object != nullptr;
  }
  if (!IsCellNumber(text.str(), kind == kCellDigits)) {
    GetInfoDesk()->AddMessage(5400, 45);
    return false;
  }
  return true;
}
