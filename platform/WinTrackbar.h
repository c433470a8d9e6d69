// The trackbar ("msctls_trackbar32"): a horizontal slider over a range of positions with a page size,
// tick marks and a selection (a marked part of the range, drawn as a band beside the groove). A move of
// the thumb is told to the parent with WM_HSCROLL: LOWORD(wParam) the kind of move, HIWORD(wParam) the
// position for TB_THUMBTRACK and TB_THUMBPOSITION, lParam the trackbar. While the thumb is dragged the
// parent hears TB_THUMBTRACK, at its release TB_THUMBPOSITION; a move by the keys or a click on the
// groove ends with TB_ENDTRACK. TBM_SETPOS tells nobody.
#pragma once

#include "platform/WinUser.h"

constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_SETTIC = WM_USER + 4;
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;  // lParam = MAKELPARAM(min, max)
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_CLEARTICS = WM_USER + 9;
constexpr UINT TBM_SETSEL = WM_USER + 10;  // lParam = MAKELPARAM(start, end)
constexpr UINT TBM_SETSELSTART = WM_USER + 11;
constexpr UINT TBM_SETSELEND = WM_USER + 12;
constexpr UINT TBM_GETNUMTICS = WM_USER + 16;
constexpr UINT TBM_GETSELSTART = WM_USER + 17;
constexpr UINT TBM_GETSELEND = WM_USER + 18;
constexpr UINT TBM_CLEARSEL = WM_USER + 19;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;

// Kinds of moves (LOWORD of WM_HSCROLL's wParam).
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;

// The class name, registered by InitCommonControls.
inline constexpr const char* kTrackbarClass = "msctls_trackbar32";
