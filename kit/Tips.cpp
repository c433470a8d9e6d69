#include "kit/Tips.h"

#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "platform/WinThread.h"
#include "platform/WinTooltips.h"

#include <list>
#include <string>

namespace {

struct mvkTipsWnd {
  HWND tooltip;
  HWND control;
  HWND parent;
};

struct mvkTipsProc {
  std::string className;
  WNDPROC proc;
};

std::list<mvkTipsWnd>& TipsWndList() {
  static std::list<mvkTipsWnd> list;
  return list;
}

std::list<mvkTipsProc>& TipsProcList() {
  static std::list<mvkTipsProc> list;
  return list;
}

HHOOK g_hook = nullptr;

// Steps shared by both forms of adding: the hook, the parent's tool tip window, the record.
HWND Register(HWND control, HWND parent) {
  platform::RegisterTooltipClass();
  if (!g_hook) g_hook = SetWindowsHookEx(WH_GETMESSAGE, mvkTips::MessageHook, nullptr, GetCurrentThreadId());
  HWND tooltip = mvkTips::FindByParent(parent);
  if (!tooltip) {
    tooltip = CreateWindowEx(0, "tooltips_class32", nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, parent, nullptr, kvShell ? kvShell->GetInstance() : nullptr, nullptr);
  }
  TipsWndList().push_back(mvkTipsWnd{tooltip, control, parent});
  return tooltip;
}

std::string ClassOf(HWND window) {
  char name[257] = {};
  GetClassName(window, name, 256);
  return name;
}

}  // namespace

void mvkTips::Add(HWND control, HWND parent) {
  HWND tooltip = Register(control, parent);
  TOOLINFO info{};
  info.cbSize = 48;
  info.uFlags = TTF_IDISHWND;
  info.hwnd = parent;
  info.uId = reinterpret_cast<UINT_PTR>(control);
  info.lpszText = LPSTR_TEXTCALLBACK;
  SendMessage(tooltip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
}

void mvkTips::AddGrid(HWND control, HWND parent, int left, int top, int right, int bottom) {
  HWND tooltip = Register(control, parent);
  RECT client{};
  GetClientRect(control, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  const int cellWidth = right - left, cellHeight = bottom - top;
  if (cellWidth <= 0 || cellHeight <= 0) return;
  const int rows = height / cellHeight, columns = width / cellWidth;
  if (rows == 0 || columns == 0) return;
  const int w = width / columns, h = height / rows;
  UINT_PTR id = 0;
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      TOOLINFO info{};
      info.cbSize = 48;
      info.uFlags = 0;
      info.hwnd = control;
      info.uId = id++;
      info.rect = RECT{i * w, j * h, (i + 1) * w, (j + 1) * h};
      info.lpszText = LPSTR_TEXTCALLBACK;
      SendMessage(tooltip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
    }
  }
  const std::string name = ClassOf(control);
  bool known = false;
  for (const mvkTipsProc& p : TipsProcList()) known = known || p.className == name;
  if (!known)
    TipsProcList().push_back(mvkTipsProc{name, reinterpret_cast<WNDPROC>(GetWindowLongPtr(control, GWLP_WNDPROC))});
  SetWindowLongPtr(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&mvkTips::DefWndProcForWnd));
}

void mvkTips::Remove(HWND parent) {
  auto& list = TipsWndList();
  HWND destroyed = nullptr;
  for (auto it = list.begin(); it != list.end();) {
    if (it->parent != parent) {
      ++it;
      continue;
    }
    // The records of one parent share its tool tip window: it goes once.
    if (it->tooltip && it->tooltip != destroyed && IsWindow(it->tooltip)) {
      destroyed = it->tooltip;
      DestroyWindow(it->tooltip);
    }
    it = list.erase(it);
  }
  if (list.empty() && g_hook) {
    UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
  }
}

HWND mvkTips::FindByControl(HWND control) {
  for (const mvkTipsWnd& r : TipsWndList())
    if (r.control == control) return r.tooltip;
  return nullptr;
}

HWND mvkTips::FindByParent(HWND parent) {
  for (const mvkTipsWnd& r : TipsWndList())
    if (r.parent == parent) return r.tooltip;
  return nullptr;
}

HWND mvkTips::GetParentOfControl(HWND control) {
  for (const mvkTipsWnd& r : TipsWndList())
    if (r.control == control) return r.parent;
  return nullptr;
}

LRESULT mvkTips::MessageHook(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  HWND tooltip = msg ? FindByControl(msg->hwnd) : nullptr;
  if (code >= 0 && tooltip) {
    switch (msg->message) {
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP: {
        MSG relay{};
        relay.hwnd = msg->hwnd;
        relay.message = msg->message;
        relay.wParam = msg->wParam;
        relay.lParam = msg->lParam;
        SendMessage(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
        break;
      }
      default:
        break;
    }
  }
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

LRESULT mvkTips::DefWndProcForWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    SendMessage(GetParentOfControl(window), WM_NOTIFY, wParam, lParam);
    return 0;
  }
  const std::string name = ClassOf(window);
  WNDPROC proc = nullptr;
  for (const mvkTipsProc& p : TipsProcList())
    if (p.className == name) proc = p.proc;
  if (!proc) ReportError(kvstring("mvkTips::DefWndProcForWnd"));
  return CallWindowProc(proc, window, message, wParam, lParam);
}

bool mvkTips::IsHookInstalled() { return g_hook != nullptr; }
int mvkTips::GetCount() { return static_cast<int>(TipsWndList().size()); }
