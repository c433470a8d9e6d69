// Formula fields: words, the formula window procedure and the completion pop-up.
#include "texted/FormulaEdit.h"
#include "texted/UnitsPopup.h"

#include "desk/WindowShell.h"
#include "kit/MagicBox.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/AssemblyLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinRichEdit.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <vector>

namespace {

std::map<HWND, WNDPROC>& PreviousProcs() {
  static std::map<HWND, WNDPROC> procs;
  return procs;
}

bool g_methodTips = true;
bool g_objectTips = true;
// The character typed last in a formula field (acted on when its key is released).
char g_typed = 0;

LRESULT CallPrevious(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto it = PreviousProcs().find(hwnd);
  if (it == PreviousProcs().end() || !it->second) return DefWindowProc(hwnd, message, wParam, lParam);
  const WNDPROC previous = it->second;
  if (message == WM_NCDESTROY) PreviousProcs().erase(hwnd);
  return CallWindowProc(previous, hwnd, message, wParam, lParam);
}

CHARRANGE Selection(HWND control) {
  CHARRANGE r{0, 0};
  SendMessage(control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r;
}

mvkPassport* FindProjectObject(const kvstring& name) {
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot() || name.IsEmpty()) return nullptr;
  return p->GetRoot()->FindChild(name);
}


// ---- the completion pop-up

struct CompletionPopup {
  HWND window = nullptr;
  HWND list = nullptr;
  HWND field = nullptr;
  mvkPassport* object = nullptr;
  int start = -1;
  kvstring prefix;
  std::vector<mvkPassport*> items;
};
CompletionPopup* g_popup = nullptr;

constexpr const char* kPopupClass = "CHILDPROMPT";
// The pop-up's size from its template: its width and its greatest height.
constexpr int kCompletionWidth = 180, kCompletionMaxHeight = 160;

void KnowStart() {
  if (g_popup && g_popup->start < 0) g_popup->start = Selection(g_popup->field).cpMin;
}

kvstring InsertTextOf(mvkPassport* item) {
  if (!g_popup || !item) return {};
  if (item->GetOwner() == g_popup->object) return item->GetName();
  kvstring full;
  item->GetFullName(full, '.');
  std::string text = full.c_str();
  for (mvkPassport* o = item->GetOwner(); o; o = o->GetOwner()) {
    const auto dot = text.find('.');
    if (dot != std::string::npos) text.erase(0, dot + 1);
    if (o == g_popup->object) break;
  }
  return kvstring(text.c_str());
}

void InsertSelected() {
  if (!g_popup) return;
  const int i = static_cast<int>(SendMessage(g_popup->list, LB_GETCURSEL, 0, 0));
  if (i < 0 || i >= static_cast<int>(g_popup->items.size())) return;
  KnowStart();
  const kvstring text = InsertTextOf(g_popup->items[static_cast<std::size_t>(i)]);
  HWND field = g_popup->field;
  CHARRANGE r{g_popup->start, g_popup->start + g_popup->prefix.Length()};
  CloseCompletionPopup();
  SendMessage(field, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
  SendMessage(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

LRESULT CALLBACK PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (g_popup && reinterpret_cast<HWND>(lParam) == g_popup->list) {
        if (HIWORD(wParam) == LBN_DBLCLK) {
          InsertSelected();
          return 0;
        }
        if (HIWORD(wParam) == LBN_SELCHANGE && IsWindow(g_popup->field)) SetFocus(g_popup->field);
      }
      return 0;
    case WM_DESTROY:
      if (g_popup && g_popup->window == hwnd) {
        CompletionPopup* popup = g_popup;
        g_popup = nullptr;
        delete popup;
      }
      return 0;
    case 6025:
    case 6026:
    case 6027:
    case 6030:
    case 6031:
    case 6033:
    case 6035:
    case 6036:
      CloseCompletionPopup();
      return 1;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void RegisterPopupClass() {
  static bool done = false;
  if (done) return;
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PopupProc;
  wc.lpszClassName = kPopupClass;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
  RegisterClassEx(&wc);
  done = true;
}

void SelectItem(int i) {
  if (!g_popup) return;
  SendMessage(g_popup->list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Words

bool IsEditDelimiter(char c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '"':
    case '#':
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
      return true;
    default:
      return false;
  }
}

EditWord GetWordAt(const kvstring& text, int p) {
  EditWord w;
  const int n = text.Length();
  const char* s = text.c_str();
  int a = p < 2 ? 0 : p - 1;
  if (a > n) a = n;
  while (a >= 1 && !IsEditDelimiter(s[a - 1])) --a;
  int e = a;
  while (e < n && !IsEditDelimiter(s[e])) ++e;
  if (e == a) return w;
  w.text = kvstring(std::string(s + a, static_cast<std::size_t>(e - a)).c_str());
  w.first = a;
  w.end = e;
  return w;
}

EditWord GetWordAt(HWND control, int position, bool select) {
  // Words never cross a line end: only the line of the character before the position is read.
  const int at = std::max(position - 1, 0);
  const int line = static_cast<int>(SendMessage(control, EM_EXLINEFROMCHAR, 0, at));
  const int lineStart = static_cast<int>(SendMessage(control, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
  if (lineStart < 0) return {};
  const int length = static_cast<int>(SendMessage(control, EM_LINELENGTH, static_cast<WPARAM>(lineStart), 0));
  std::vector<char> buffer(static_cast<std::size_t>(length) + 2, '\0');
  TEXTRANGE range{{lineStart, lineStart + length}, buffer.data()};
  SendMessage(control, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  EditWord w = GetWordAt(kvstring(buffer.data()), position - lineStart);
  if (w.IsEmpty()) return {};
  w.first += lineStart;
  w.end += lineStart;
  if (select) {
    CHARRANGE r{w.first, w.end};
    SendMessage(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
  }
  return w;
}

kvstring GetEditText(HWND control) {
  const int n = static_cast<int>(SendMessage(control, WM_GETTEXTLENGTH, 0, 0));
  std::vector<char> buffer(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
  TEXTRANGE range{{0, -1}, buffer.data()};
  SendMessage(control, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  return kvstring(buffer.data());
}


void SetFormulaTips(bool methods, bool objects) {
  g_methodTips = methods;
  g_objectTips = objects;
}

// ---------------------------------------------------------------------------------------------------
// The window procedure

void SubclassValueEdit(HWND control) {
  if (!control || PreviousProcs().count(control)) return;
  PreviousProcs()[control] = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FormulaEditProc)));
}

namespace {

void OnKeyReleased(HWND hwnd, int key) {
  const char typed = g_typed;
  g_typed = 0;
  UnitsPopup units(hwnd, nullptr);
  if (units.IsUnitsMenuKey(key, GetKeyState(VK_SHIFT) < 0)) {
    POINTL caret{0, 0};
    SendMessage(hwnd, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&caret), Selection(hwnd).cpMax);
    POINT at{caret.x, caret.y + 16};
    ClientToScreen(hwnd, &at);
    units.ShowUnitsMenu(at.x, at.y);
    return;
  }
  if (!typed) return;
  const int caret = Selection(hwnd).cpMin;
  if (typed == '=' && g_methodTips && GetKeyState(VK_SHIFT) >= 0) {
    const EditWord w = GetWordAt(hwnd, caret - 1);
    if (w.IsEmpty()) return;
    mvkObjectStruct* catalogue = GetObjectStruct();
    mvkMagicBox* box = mvkMagicBox::Get();
    if (!catalogue || !box) return;
    // The first character left of the word that is not a blank (one at the text's start counts as none).
    const std::string text = GetEditText(hwnd).c_str();
    char left = 0;
    for (int i = w.first - 1; i > 0 && i < static_cast<int>(text.size()); --i) {
      if (text[static_cast<std::size_t>(i)] != ' ') {
        left = text[static_cast<std::size_t>(i)];
        break;
      }
    }
    if (left == ',' || left == '(') {
      // A key parameter inside a declaration: a flag's values are offered; an unknown word before "="
      // after a kind keyword offers that kind's ways.
      const int code = catalogue->FindWord(w.text);
      if (code != 0) {
        if (catalogue->GetMethodValueType(code) == 136) box->ChooseFlagValue(code, GetParent(hwnd));
        return;
      }
      const EditWord before = GetWordAt(hwnd, w.first - 2);
      const int kind = before.IsEmpty() ? 0 : catalogue->FindType(before.text);
      if (kind != 0) box->CreateObject(kind, 3);
      return;
    }
    if (w.first <= 0) return;
    const EditWord before = GetWordAt(hwnd, w.first - 1);
    if (before.IsEmpty()) return;
    const int kind = catalogue->FindType(before.text);
    if (kind > 100 && kind < 140) box->CreateObject(kind, 3);
    return;
  }
  if (typed == '.' && g_objectTips && GetCurrentProject()) {
    EditWord w = GetWordAt(hwnd, caret);
    if (w.IsEmpty()) return;
    std::string name = w.text.c_str();
    if (name.empty() || name.back() != '.') return;
    name.pop_back();
    if (mvkPassport* object = FindProjectObject(kvstring(name.c_str()))) ShowCompletionPopup(object, hwnd);
  }
}

}  // namespace

LRESULT FormulaEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      CloseCompletionPopup();
      break;
    case WM_LBUTTONDBLCLK: {
      CloseCompletionPopup();
      POINTL at{static_cast<LONG>(static_cast<short>(LOWORD(static_cast<DWORD>(lParam)))),
                static_cast<LONG>(static_cast<short>(HIWORD(static_cast<DWORD>(lParam))))};
      const int c = static_cast<int>(SendMessage(hwnd, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&at)));
      if (c < 0) break;
      const EditWord w = GetWordAt(hwnd, c);
      if (w.IsEmpty()) break;
      if (mvkPassport* object = FindProjectObject(w.text)) {
        GetWordAt(hwnd, c, true);
        if (kvShell) kvShell->PostAll(6048, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(object));
        return 0;
      }
      break;
    }
    case WM_RBUTTONDOWN:
      CloseCompletionPopup();
      break;
    case WM_CHAR:
      if (g_popup && g_popup->field == hwnd) CompletionPopupKey(static_cast<int>(wParam & 0xFF));
      g_typed = static_cast<char>(wParam & 0xFF);
      break;
    case WM_KEYDOWN:
      if (g_popup && g_popup->field == hwnd) {
        if (wParam == VK_ESCAPE) {
          CloseCompletionPopup();
          return 0;
        }
        if (wParam == VK_UP || wParam == VK_DOWN) {
          CompletionPopupKey(wParam == VK_UP ? 38 : 40);
          return 0;
        }
        if (wParam == VK_RETURN) {
          CompletionPopupKey(13);
          return 0;
        }
      }
      break;
    case WM_KEYUP: {
      const LRESULT r = CallPrevious(hwnd, message, wParam, lParam);
      if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & ES_READONLY)) OnKeyReleased(hwnd, static_cast<int>(wParam));
      return r;
    }
    case WM_KILLFOCUS:
      break;
    default:
      break;
  }
  return CallPrevious(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------------
// The completion pop-up

HWND ShowCompletionPopup(mvkPassport* object, HWND field) {
  CloseCompletionPopup();
  if (!object || !field) return nullptr;
  std::vector<mvkPassport*> items;
  saList<mvkPassport> children = object->GetChildren();
  children.Rewind(1);
  while (mvkPassport* child = children.Next()) {
    if (child->IsFlag3() || child->IsIndirect()) continue;
    if (std::find(items.begin(), items.end(), child) == items.end()) items.push_back(child);
  }
  if (items.empty()) return nullptr;
  RegisterPopupClass();
  auto popup = std::make_unique<CompletionPopup>();
  popup->field = field;
  popup->object = object;
  popup->items = items;
  POINTL caret{0, 0};
  SendMessage(field, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&caret), Selection(field).cpMin);
  POINT at{caret.x, caret.y};
  ClientToScreen(field, &at);
  HWND owner = GetAncestor(field, GA_ROOT);
  popup->window = CreateWindowEx(WS_EX_TOOLWINDOW, kPopupClass, "", WS_POPUP | WS_BORDER, at.x, at.y,
                                 kCompletionWidth, kCompletionMaxHeight, owner, nullptr, nullptr, nullptr);
  if (!popup->window) return nullptr;
  popup->list = CreateWindowEx(0, "ListBox", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | WS_VSCROLL, 0, 0,
                               kCompletionWidth, kCompletionMaxHeight, popup->window,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(100)), nullptr, nullptr);
  for (mvkPassport* item : items) {
    const kvstring name = item->GetName();
    SendMessage(popup->list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  // As tall as its items and the frame, at most the template's height; above the caret line when there
  // is room, else one item below it; shifted left by its width when it would leave the screen.
  int itemHeight = static_cast<int>(SendMessage(popup->list, LB_GETITEMHEIGHT, 0, 0));
  if (itemHeight <= 0) itemHeight = 18;
  const int height = std::min(static_cast<int>(items.size()) * itemHeight + 2 * GetSystemMetrics(SM_CYDLGFRAME),
                              kCompletionMaxHeight);
  int x = at.x;
  if (x + kCompletionWidth > GetSystemMetrics(SM_CXFULLSCREEN)) x -= kCompletionWidth;
  const int y = at.y - height < 0 ? at.y + itemHeight : at.y - height - itemHeight;
  MoveWindow(popup->window, x, y, kCompletionWidth, height, FALSE);
  MoveWindow(popup->list, 0, 0, kCompletionWidth, height, FALSE);
  g_popup = popup.release();
  if (kvShell) kvShell->AddOwnWindow(g_popup->window, "CHILDPROMPT");
  ShowWindow(g_popup->window, SW_SHOWNOACTIVATE);
  SetFocus(field);
  return g_popup->window;
}

void CloseCompletionPopup() {
  if (!g_popup) return;
  CompletionPopup* popup = g_popup;
  g_popup = nullptr;
  if (popup->window && IsWindow(popup->window)) DestroyWindow(popup->window);
  delete popup;
}

HWND GetCompletionPopupWindow() { return g_popup ? g_popup->window : nullptr; }

std::vector<kvstring> GetCompletionItems() {
  std::vector<kvstring> names;
  if (g_popup)
    for (mvkPassport* item : g_popup->items) names.push_back(item->GetName());
  return names;
}

int GetCompletionSelection() {
  return g_popup ? static_cast<int>(SendMessage(g_popup->list, LB_GETCURSEL, 0, 0)) : -1;
}

void CompletionPopupKey(int code) {
  if (!g_popup || code == '.') return;
  if (code == 3 || code == 27) {
    CloseCompletionPopup();
    return;
  }
  if (code == 8) {
    if (g_popup->prefix.IsEmpty()) {
      CloseCompletionPopup();
    } else {
      std::string p = g_popup->prefix.c_str();
      p.pop_back();
      g_popup->prefix = kvstring(p.c_str());
    }
    return;
  }
  if (code == 13) {
    if (GetCompletionSelection() >= 0) InsertSelected();
    else CompletionPopupKey(0x7F);  // as any other key: the prefix is no identifier any more
    return;
  }
  if (code == 40 || code == 38) {
    KnowStart();
    const int count = static_cast<int>(g_popup->items.size());
    const int current = GetCompletionSelection();
    int next = code == 40 ? current + 1 : current - 1;
    if (current < 0) next = 0;
    SelectItem(std::clamp(next, 0, count - 1));
    return;
  }
  KnowStart();
  const char c = static_cast<char>(code);
  g_popup->prefix = g_popup->prefix + kvstring(std::string(1, c).c_str());
  if (!IsIdentifier(g_popup->prefix)) {
    CloseCompletionPopup();
    return;
  }
  // The first name that begins with the prefix, compared without regard to letter case.
  const std::string prefix = g_popup->prefix.c_str();
  int found = -1;
  for (std::size_t i = 0; i < g_popup->items.size() && found < 0; ++i) {
    const std::string name = g_popup->items[i]->GetName().c_str();
    if (name.size() < prefix.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < prefix.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(name[k])) == std::tolower(static_cast<unsigned char>(prefix[k]));
    if (same) found = static_cast<int>(i);
  }
  SelectItem(found);
}
