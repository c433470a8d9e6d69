// The tool tip control ("tooltips_class32"): a window that shows hints for tools. A tool is a window
// (TTF_IDISHWND: uId is the tool's window) or a rectangle of a window (uId a number, rect in that
// window's client coordinates). With LPSTR_TEXTCALLBACK the hint is asked each time from the tool's
// window hwnd (WM_NOTIFY, TTN_NEEDTEXT, idFrom = uId, an NMTTDISPINFO of WinToolbar.h). The hint shows
// when the pointer rests over a tool; TTM_RELAYEVENT hands the control a mouse message (MSG*) of a tool.
#pragma once

#include "platform/WinControls.h"

struct TOOLINFO {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPSTR lpszText;
  LPARAM lParam;
};

constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_SUBCLASS = 0x0010;
inline LPSTR const LPSTR_TEXTCALLBACK = reinterpret_cast<LPSTR>(static_cast<LONG_PTR>(-1));
constexpr UINT TTM_ADDTOOL = WM_USER + 4;       // 1028
constexpr UINT TTM_DELTOOL = WM_USER + 5;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;    // 1031
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_ENUMTOOLS = WM_USER + 14;    // wParam the index, lParam a TOOLINFO*

namespace platform {
// Registers the class (done before the first tool tip window is made; called by the kit's tips).
void RegisterTooltipClass();
}  // namespace platform
