// More of the tool bar control ("ToolbarWindow32", WinControls.h): deleting buttons, their rectangles,
// changing their images, and the record of the tool tip request (TTN_NEEDTEXT).
#pragma once

#include "platform/WinControls.h"

constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
constexpr UINT TB_GETITEMRECT = WM_USER + 29;
constexpr UINT TB_CHANGEBITMAP = WM_USER + 43;
constexpr UINT TB_GETRECT = WM_USER + 51;
constexpr DWORD CCS_NORESIZE = 0x0004;
constexpr DWORD CCS_NODIVIDER = 0x0040;
constexpr DWORD TBSTYLE_WRAPABLE = 0x0200;

// A button with a drop-down arrow (TBSTYLE_DROPDOWN): a press on its arrow part does not press the button
// but asks the tool bar's parent for a drop-down (WM_NOTIFY, TBN_DROPDOWN with an NMTOOLBAR: iItem the
// button's command, rcButton its rectangle in the tool bar); a press on the rest of it presses it.
constexpr BYTE TBSTYLE_DROPDOWN = 0x08;
constexpr UINT TBN_DROPDOWN = static_cast<UINT>(-710);
constexpr LRESULT TBDDRET_DEFAULT = 0;
struct NMTOOLBAR {
  NMHDR hdr;
  int iItem;
  TBBUTTON tbButton;
  int cchText;
  LPSTR pszText;
  RECT rcButton;
};
// Presses the arrow part of a drop-down button as a click does (false when there is no such button).
bool PressDropDownArrow(HWND toolbar, int command);

// The tool tip request sent to the tool bar's parent (WM_NOTIFY, code TTN_NEEDTEXT, idFrom = the
// button's command): the parent answers with a text in szText, a text pointer in lpszText, or a string
// id (MAKEINTRESOURCE) in lpszText with the library in hinst.
struct NMTTDISPINFO {
  NMHDR hdr;
  LPSTR lpszText;
  char szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};

// The up-down control ("msctls_updown32"): two arrow buttons that step a position within a range. A
// click asks the parent first (WM_NOTIFY, UDN_DELTAPOS with the position and the step); a non-zero
// answer refuses the step, otherwise the position moves (within the range).
constexpr UINT UDM_SETACCEL = WM_USER + 107;
constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
constexpr UINT UDM_SETPOS32 = WM_USER + 113;
constexpr UINT UDM_GETPOS32 = WM_USER + 114;
constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);
struct NMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
};
struct UDACCEL {
  UINT nSec;
  UINT nInc;
};
// Presses an arrow of the control as a click does (delta +1 up, -1 down).
void PressUpDown(HWND updown, int delta);
