#include "kit/StdFunctionMenu.h"

#include "desk/WindowShell.h"
#include "expressions/TextScanner.h"
#include "kit/StatusLine.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinRichEdit.h"
#include "platform/WinUser.h"

#include <cstdint>

namespace {

constexpr int kFirstFunctionCode = 19;
constexpr int kLastFunctionCode = 44;
constexpr int kFunctionsPerColumn = 5;

HBRUSH g_hintBrush = nullptr;
COLORREF g_hintColour = 0;
bool g_hintClassRegistered = false;

void RegisterHintClass() {
  if (g_hintClassRegistered) return;
  WNDCLASS wc{};
  wc.style = CS_CLASSDC;
  wc.cbWndExtra = 4;
  wc.lpfnWndProc = StdFunctionPopupWndProc;
  wc.hInstance = kvShell ? kvShell->GetInstance() : nullptr;
  wc.lpszClassName = "SelectStdFunction";
  RegisterClass(&wc);
  g_hintClassRegistered = true;
}

// Places the hint text over the menu item's row: above the menu's point, moved left to end at the
// screen's edge when it would pass it.
void ShowHint(HWND owner, StdFunctionPopup* popup, const kvstring& text) {
  // Measured in the hint's font on a memory context (the toolkit's window contexts do not measure).
  SIZE size{0, 0};
  if (HDC dc = CreateCompatibleDC(nullptr)) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  const int width = size.cx + 2 * GetSystemMetrics(SM_CXBORDER) + 8;
  const int height = size.cy + 2 * GetSystemMetrics(SM_CYBORDER);
  int x = popup->x;
  const int screen = GetSystemMetrics(SM_CXSCREEN);
  if (x + width > screen) x = screen - width;
  SetWindowPos(owner, nullptr, x, popup->y - height, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
  SetWindowPos(popup->hint, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowText(popup->hint, text.c_str());
  if (StatusLine* status = GetStatusLineObject()) status->SetText(text, false);
}

}  // namespace

LRESULT CALLBACK StdFunctionPopupWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MENUSELECT: {
      if (HIWORD(wParam) == 0xFFFF && lParam == 0) return 0;  // the menu closed
      auto* popup = reinterpret_cast<StdFunctionPopup*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
      if (!popup || !popup->hint) return 0;
      const int code = LOWORD(wParam);
      const int promptId = TextScanner::GetBuiltinFunctionHintId(code);
      mvkObjectStruct* catalogue = GetObjectStruct();
      const kvstring text = catalogue ? catalogue->LoadPromptText(promptId) : kvstring();
      ShowHint(hwnd, popup, text);
      return 0;
    }
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
      SetBkColor(dc, g_hintColour);
      SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
      return reinterpret_cast<LRESULT>(g_hintBrush);
    }
    case WM_DESTROY:
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void StdFunctionPopup::Show(int atX, int atY) {
  if (!target) return;
  HMENU menu = CreatePopupMenu();
  if (!g_hintBrush) {
    g_hintColour = GetSysColor(COLOR_INFOBK);
    g_hintBrush = CreateSolidBrush(g_hintColour);
  }
  RegisterHintClass();
  if (!owner || !IsWindow(owner)) {
    HINSTANCE instance = kvShell ? kvShell->GetInstance() : nullptr;
    // A tip window of the system: a plain top-level window would be taken over by the window manager as
    // it is shown (framed and handed the focus), which closes the menu under the pointer.
    owner = CreateWindowEx(WS_EX_TOOLWINDOW, "SelectStdFunction", "", WS_POPUP | WS_BORDER, 5, 5, 5, 5,
                           kvShell ? kvShell->GetFrame() : nullptr, nullptr, instance, nullptr);
    SetWindowLongPtr(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    hint = CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 0, 5, 5, owner, nullptr, instance,
                          nullptr);
  }
  for (int code = kFirstFunctionCode; code <= kLastFunctionCode; ++code) {
    const int index = code - kFirstFunctionCode;
    const UINT flags = MF_STRING | (index > 0 && index % kFunctionsPerColumn == 0 ? MF_MENUBREAK : 0);
    AppendMenu(menu, flags, static_cast<UINT_PTR>(code), TextScanner::GetBuiltinFunctionName(code).c_str());
  }
  x = atX;
  y = atY;
  const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD, atX, atY, 0, owner, nullptr);
  if (chosen >= kFirstFunctionCode && chosen <= kLastFunctionCode) {
    const kvstring text = TextScanner::GetBuiltinFunctionName(chosen) + kvstring("()");
    SendMessage(target, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    SetFocus(target);
    CHARRANGE r{0, 0};
    SendMessage(target, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
    SendMessage(target, EM_SETSEL, static_cast<WPARAM>(r.cpMax - 1), r.cpMax - 1);
  }
  DestroyMenu(menu);
}

void StdFunctionPopup::Destroy() {
  if (owner && IsWindow(owner)) DestroyWindow(owner);
  owner = nullptr;
  hint = nullptr;
  if (g_hintBrush) {
    DeleteObject(g_hintBrush);
    g_hintBrush = nullptr;
  }
}
