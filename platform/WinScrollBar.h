// The scroll bar control ("SCROLLBAR"): a horizontal bar, or a vertical one with SBS_VERT, over a range
// of positions with a page size. A move is told to the parent with WM_HSCROLL (WM_VSCROLL for a vertical
// bar): LOWORD(wParam) the kind of move (SB_LINELEFT ... SB_ENDSCROLL), HIWORD(wParam) the position for
// SB_THUMBTRACK and SB_THUMBPOSITION, lParam the bar. The bar does not move by itself: its owner sets
// the new position (SetScrollInfo), as with the system's bars.
#pragma once

#include "platform/WinUser.h"

constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;

constexpr WORD SB_LINELEFT = 0, SB_LINEUP = 0;
constexpr WORD SB_LINERIGHT = 1, SB_LINEDOWN = 1;
constexpr WORD SB_PAGELEFT = 2, SB_PAGEUP = 2;
constexpr WORD SB_PAGERIGHT = 3, SB_PAGEDOWN = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_LEFT = 6, SB_TOP = 6;
constexpr WORD SB_RIGHT = 7, SB_BOTTOM = 7;
constexpr WORD SB_ENDSCROLL = 8;

// SetScrollInfo's and GetScrollInfo's `bar` for a scroll bar control.
constexpr int SB_CTL = 2;

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS;

struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

// For a scroll bar control (bar SB_CTL): sets the parts of the mask; answers the position.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);

// The class name, registered by InitCommonControls.
inline constexpr const char* kScrollBarClass = "SCROLLBAR";
