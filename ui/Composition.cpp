#include "ui/Composition.h"

#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "kit/TextListEditor.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"
#include "plots/Easel.h"
#include "texted/FontChooser.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace velto::ui {

namespace {

constexpr int kCandidateTitleLimit = 77;
// The element menu: its entries for pictures and texts, and their commands.
constexpr int kElementMenu = 700;
constexpr UINT kElementText = 701, kElementFramed = 702, kElementRemove = 703, kElementTransparent = 704,
               kElementFont = 1410;
constexpr const char* kPictureEntry = "&Illustrate";
constexpr const char* kTextEntry = "&Text";

// The entry of menu 700 for the element (by its text), its items checked as the element is; the menu
// is destroyed after the popup has run.
void ShowElementMenu(ElementComposition& c, HWND hwnd, AnimationElement& e) {
  if (!kvShell || !kvShell->GetResources()) return;
  HMENU menu = LoadMenu(kvShell->GetResources(), MAKEINTRESOURCE(kElementMenu));
  if (!menu) return;
  const std::string wanted = e.kind == 1 ? kPictureEntry : kTextEntry;
  HMENU entry = nullptr;
  for (int i = 0; i < GetMenuItemCount(menu) && !entry; ++i) {
    char text[64] = {};
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    if (wanted == text) entry = GetSubMenu(menu, i);
  }
  if (entry) {
    if (!c.offersTransparency) DeleteMenu(entry, kElementTransparent, MF_BYCOMMAND);
    CheckMenuItem(entry, kElementFramed, MF_BYCOMMAND | (e.framed ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(entry, kElementTransparent, MF_BYCOMMAND | (e.transparent ? MF_CHECKED : MF_UNCHECKED));
    POINT at{};
    GetCursorPos(&at);
    TrackPopupMenu(entry, TPM_LEFTBUTTON, at.x, at.y, 0, hwnd, nullptr);
  }
  DestroyMenu(menu);
}

// A command of the element menu; false for any other command.
bool OnElementCommand(ElementComposition& c, HWND hwnd, UINT id) {
  AnimationElement* e = CompositionElementOf(hwnd);
  if (!e) return false;
  switch (id) {
    case kElementText:
      if (e->kind == 0 && EditTextList(c.dialog, &e->lines)) InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    case kElementFramed:
      e->framed = !e->framed;
      InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    case kElementTransparent:
      if (!c.offersTransparency) return false;
      e->transparent = !e->transparent;
      InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    case kElementFont: {
      // The face chooser on the element's face; a confirmed face draws the element again.
      kvstring face(e->face.c_str());
      if (ChooseFaceName(c.dialog, &face)) {
        e->face = face.c_str();
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return true;
    }
    case kElementRemove:
      ReturnCompositionElement(c, e);
      RefreshCompositionView(c);
      if (c.area) InvalidateRect(c.area, nullptr, TRUE);
      return true;
    default:
      return false;
  }
}

struct CandidateSearch {
  ElementComposition* composition;
  HWND client;
};

BOOL CALLBACK CollectCompositionWindow(HWND child, LPARAM param) {
  const CandidateSearch& search = *reinterpret_cast<const CandidateSearch*>(param);
  if (GetParent(child) != search.client || GetWindow(child, GW_OWNER)) return TRUE;
  if (!(GetWindowLongPtr(child, GWL_EXSTYLE) & WS_EX_MDICHILD) || !IsWindowVisible(child)) return TRUE;
  char title[kCandidateTitleLimit + 1] = {};
  GetWindowText(child, title, sizeof title);
  auto e = std::make_unique<AnimationElement>();
  e->name = kvstring(title);
  e->source = child;
  e->kind = 1;
  search.composition->elements.push_back(std::move(e));
  return TRUE;
}

// The element of that name not placed yet at its default place: a picture 0.7 of the area at the top
// left corner, a text across the bottom quarter.
void PlaceNamedElement(ElementComposition& c, const kvstring& name) {
  AnimationElement* e = nullptr;
  for (auto& candidate : c.elements)
    if (candidate->name == name && !candidate->window && (!c.picturesOnly || candidate->kind == 1)) e = candidate.get();
  if (!e) return;
  const SIZE area = CompositionClientSize(c.area);
  int x = 0, y = 0, w = 0, h = 0;
  if (e->kind == 1) {
    const SIZE source = CompositionClientSize(e->source);
    AnimationDefaultSize(area.cx, area.cy, source.cx, source.cy, w, h);
  } else {
    w = area.cx;
    h = area.cy / 4;
    y = area.cy - h;
  }
  MakeCompositionElementWindow(c, e, x, y, w, h);
}

}  // namespace

AnimationElement* CompositionElementOf(HWND window) {
  return reinterpret_cast<AnimationElement*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

SIZE CompositionClientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void RefreshCompositionView(ElementComposition& c) {
  c.view.clear();
  for (auto& e : c.elements) c.view.push_back(e.get());
}

void CollectCompositionCandidates(ElementComposition& c) {
  if (HWND client = kvShell ? kvShell->GetClient() : nullptr) {
    CandidateSearch search{&c, client};
    EnumChildWindows(client, CollectCompositionWindow, reinterpret_cast<LPARAM>(&search));
  }
  RefreshCompositionView(c);
  for (auto& e : c.elements)
    SendDlgItemMessage(c.dialog, c.candidates, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e->name.c_str()));
}

HWND MakeCompositionElementWindow(ElementComposition& c, AnimationElement* e, int x, int y, int w, int h) {
  HWND window = CreateWindowEx(0, c.elementClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_THICKFRAME, x, y, w, h,
                               c.area, nullptr, kvShell ? kvShell->GetInstance() : nullptr, nullptr);
  if (!window) return nullptr;
  SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(e));
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  e->window = window;
  if (e->kind == 0) e->source = window;
  c.placed.push_back(e);
  return window;
}

void ReturnCompositionElement(ElementComposition& c, AnimationElement* e) {
  if (!e->window) return;
  HWND w = e->window;
  e->window = nullptr;
  c.placed.erase(std::remove(c.placed.begin(), c.placed.end(), e), c.placed.end());
  if (e->kind == 1 && c.dialog)
    SendDlgItemMessage(c.dialog, c.candidates, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e->name.c_str()));
  SetWindowLongPtr(w, GWLP_USERDATA, 0);
  DestroyWindow(w);
}

void PlaceListedElements(ElementComposition& c, int only) {
  HWND list = GetDlgItem(c.dialog, c.candidates);
  const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  std::vector<int> chosen;
  for (int i = 0; i < n; ++i)
    if (only >= 0 ? i == only : SendMessage(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) chosen.push_back(i);
  int removed = 0;
  for (int i : chosen) {
    const int index = i - removed;
    char text[256] = {};
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    PlaceNamedElement(c, kvstring(text));
    SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    ++removed;
  }
}

void AddCompositionText(ElementComposition& c) {
  std::vector<std::string> lines;
  if (!EditTextList(c.dialog, &lines)) return;
  auto e = std::make_unique<AnimationElement>();
  e->kind = 0;
  e->lines = std::move(lines);
  char name[32];
  std::snprintf(name, sizeof name, "текст %d", ++c.textCounter);
  e->name = kvstring::FromUtf8(name);
  AnimationElement* raw = e.get();
  c.elements.push_back(std::move(e));
  RefreshCompositionView(c);
  const SIZE area = CompositionClientSize(c.area);
  MakeCompositionElementWindow(c, raw, 0, area.cy - area.cy / 4, area.cx, area.cy / 4);
}

void DrawCompositionText(AnimationElement& e, HWND owner, HDC dc, int w, int h, const velto::plots::PictureOptions& options) {
  velto::plots::Easel easel(owner, 0);
  easel.SetOutputOptions(options);
  if (easel.BeginDraw(dc)) {
    easel.SetLogicalRect(0, 0, w, h);
    const AnimationTextLayout layout = LayoutAnimationText(e.lines, w, h);
    for (std::size_t i = 0; i < layout.x.size(); ++i)
      easel.OutText(e.lines[i], RGB(0, 0, 0), layout.lineHeight, layout.charWidth, layout.x[i], layout.y[i], e.face, 0);
    easel.EndDraw();
  }
  easel.ResetOutputOptions();
}

namespace {

// The screen point of a mouse message's client coordinates.
POINT ScreenPointOfMessage(HWND hwnd, LPARAM lParam) {
  POINT p{static_cast<short>(LOWORD(static_cast<DWORD>(lParam))), static_cast<short>(HIWORD(static_cast<DWORD>(lParam)))};
  ClientToScreen(hwnd, &p);
  return p;
}

}  // namespace

LRESULT CompositionElementMessage(ElementComposition& c, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                  bool movable) {
  switch (message) {
    case WM_SIZE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      // Dragged anywhere in its client area, the element moves: it follows the points of the mouse's
      // messages, on the screen (the element moves under the cursor meanwhile).
      if (movable) {
        c.dragged = hwnd;
        c.dragFrom = ScreenPointOfMessage(hwnd, lParam);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (c.dragged == hwnd && (wParam & MK_LBUTTON)) {
        const POINT now = ScreenPointOfMessage(hwnd, lParam);
        RECT r{};
        GetWindowRect(hwnd, &r);
        POINT at{r.left + now.x - c.dragFrom.x, r.top + now.y - c.dragFrom.y};
        ScreenToClient(GetParent(hwnd), &at);
        SetWindowPos(hwnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        c.dragFrom = now;
      }
      return 0;
    case WM_LBUTTONUP:
      c.dragged = nullptr;
      return 0;
    case WM_RBUTTONUP:
      if (AnimationElement* e = CompositionElementOf(hwnd); e && movable) ShowElementMenu(c, hwnd, *e);
      return 0;
    case WM_COMMAND:
      if (OnElementCommand(c, hwnd, LOWORD(wParam))) return 0;
      return DefWindowProc(hwnd, message, wParam, lParam);
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

bool RegisterCompositionClasses(ElementComposition& c, WNDCLASSEX& wc, CompositionWindowProc areaProc, const char* areaClass,
                                CompositionWindowProc elementProc) {
  wc.cbSize = sizeof wc;
  wc.hInstance = kvShell ? kvShell->GetInstance() : nullptr;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpfnWndProc = areaProc;
  wc.lpszClassName = areaClass;
  if (!RegisterClassEx(&wc)) {
    ReportErrorSystemModal(0, "Окно вывода иллюстрации не зарегистрировано"_kv);
    return false;
  }
  wc.lpfnWndProc = elementProc;
  wc.lpszClassName = c.elementClass;
  wc.cbWndExtra = sizeof(LONG_PTR);
  if (!RegisterClassEx(&wc)) {
    ReportErrorSystemModal(0, "Иллюстрация не зарегистрирована"_kv);
    return false;
  }
  return true;
}

}  // namespace velto::ui
