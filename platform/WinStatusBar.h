// The status window and the progress bar controls.
//
// Status windows ("msctls_statusbar32"): a row of parts along the bottom of the parent. SB_SETPARTS
// takes the count in wParam and the right edges (client x, -1 for the right end) in lParam; SB_SETTEXT
// takes the part (low byte) with the drawing flags in wParam and the text in lParam (with SBT_OWNERDRAW
// lParam is item data: the part is drawn by the parent's WM_DRAWITEM, a DRAWITEMSTRUCT with CtlType 0,
// the part as itemID, the status window, a device context of the part's size and the data). SB_GETRECT
// fills the part's rectangle. The window's text (WM_SETTEXT, GetWindowText) is part 0's. A status
// window's height follows its font.
//
// Progress bars ("msctls_progress32"): a range 0..100 unless PBM_SETRANGE (low and high word of lParam).
#pragma once

#include "platform/WinControls.h"

constexpr UINT SB_SETTEXT = WM_USER + 1;
constexpr UINT SB_GETTEXT = WM_USER + 2;
constexpr UINT SB_GETTEXTLENGTH = WM_USER + 3;
constexpr UINT SB_SETPARTS = WM_USER + 4;
constexpr UINT SB_GETPARTS = WM_USER + 6;
constexpr UINT SB_GETRECT = WM_USER + 10;
constexpr UINT SBT_OWNERDRAW = 0x1000;
constexpr UINT SBT_NOBORDERS = 0x0100;
constexpr DWORD SBARS_SIZEGRIP = 0x0100;
constexpr DWORD CCS_BOTTOM = 0x0003;

constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_GETPOS = WM_USER + 8;

// A status window at the bottom of the parent, as wide as its client area.
HWND CreateStatusWindow(LONG style, LPCSTR text, HWND parent, UINT id);
// Draws a text as a status part does: the rectangle filled with the button face, the text in the
// button text colour and the context's font, 2 pixels in, vertically centred; without SBT_NOBORDERS a
// sunken edge around the rectangle.
void DrawStatusText(HDC dc, const RECT* rect, LPCSTR text, UINT flags);

namespace platform {
// Draws a text over a rectangle of a status window as DrawStatusText does; it stays until a text of a
// part it covers is set again or the parts change (the window's own device context on the desktop).
void DrawStatusWindowText(HWND status, const RECT* rect, LPCSTR text, UINT flags);
}  // namespace platform
