// The multi-line formula and text control ("RichEdit20A").
//
// A plain-text editing control for model texts: many lines, undo and redo, marks of a different
// character format laid over ranges of the text, search, and the positions of characters. Character
// positions count the characters of the text, each line ending in one "\n" (the text that WM_GETTEXT and
// EM_GETTEXTRANGE give, in code page 1251).
//
// Keys and clicks reach the control's window procedure first, as WM_KEYDOWN, WM_CHAR, WM_KEYUP,
// WM_LBUTTONDOWN, WM_LBUTTONDBLCLK and WM_RBUTTONDOWN (client coordinates), so that a subclass procedure
// (SetWindowLongPtr GWLP_WNDPROC) sees them; the control edits only when the message reaches its own
// procedure. WM_CHAR sent by the program itself types its character at the selection.
//
// Notifications to the parent, by the event mask (EM_SETEVENTMASK): ENM_CHANGE — WM_COMMAND EN_CHANGE
// after each change the user made (changes made through messages report none); ENM_SELCHANGE —
// WM_NOTIFY with a SELCHANGE (code EN_SELCHANGE) when the selection or the caret moved.
//
// Marks (EM_SETCHARFORMAT with SCF_SELECTION): the format is laid over the selected range and moves with
// the text when it is edited; they are no edits (no undo step, no change of the modified flag). SCF_ALL
// or SCF_DEFAULT take every mark away and set the control's font (face and size, in twips) when the mask
// names them. EM_GETCHARFORMAT with SCF_SELECTION describes the mark at the selection's start (effects and
// colour; no mark: no effects and CFE_AUTOCOLOR).
#pragma once

#include "platform/WinControls.h"

constexpr const char* RICHEDIT_CLASS = "RichEdit20A";

struct CHARRANGE {
  LONG cpMin;
  LONG cpMax;
};
struct TEXTRANGE {
  CHARRANGE chrg;
  LPSTR lpstrText;
};
struct FINDTEXTEX {
  CHARRANGE chrg;
  LPCSTR lpstrText;
  CHARRANGE chrgText;
};
struct CHARFORMAT {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  char szFaceName[32];
};
struct SELCHANGE {
  NMHDR nmhdr;
  CHARRANGE chrg;
  WORD seltyp;
};

constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_WANTRETURN = 0x1000;

constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_LINEINDEX = 0x00BB;
constexpr UINT EM_LINELENGTH = 0x00C1;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_LINEFROMCHAR = 0x00C9;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_POSFROMCHAR = 0x00D6;
constexpr UINT EM_CHARFROMPOS = 0x00D7;
constexpr UINT EM_CANPASTE = WM_USER + 50;
constexpr UINT EM_EXGETSEL = WM_USER + 52;
constexpr UINT EM_EXLIMITTEXT = WM_USER + 53;
constexpr UINT EM_EXLINEFROMCHAR = WM_USER + 54;
constexpr UINT EM_EXSETSEL = WM_USER + 55;
constexpr UINT EM_GETCHARFORMAT = WM_USER + 58;
constexpr UINT EM_GETEVENTMASK = WM_USER + 59;
constexpr UINT EM_PASTESPECIAL = WM_USER + 64;
constexpr UINT EM_SETCHARFORMAT = WM_USER + 68;
constexpr UINT EM_SETEVENTMASK = WM_USER + 69;
constexpr UINT EM_GETTEXTRANGE = WM_USER + 75;
constexpr UINT EM_FINDTEXTEX = WM_USER + 79;
constexpr UINT EM_REDO = WM_USER + 84;
constexpr UINT EM_CANREDO = WM_USER + 85;

constexpr WORD EN_SELCHANGE = 0x0702;
constexpr DWORD ENM_CHANGE = 0x00000001;
constexpr DWORD ENM_KEYEVENTS = 0x00010000;
constexpr DWORD ENM_MOUSEEVENTS = 0x00020000;
constexpr DWORD ENM_SELCHANGE = 0x00080000;

constexpr WPARAM SCF_DEFAULT = 0x0000;
constexpr WPARAM SCF_SELECTION = 0x0001;
constexpr WPARAM SCF_ALL = 0x0004;
constexpr DWORD CFM_BOLD = 0x00000001;
constexpr DWORD CFM_ITALIC = 0x00000002;
constexpr DWORD CFM_UNDERLINE = 0x00000004;
constexpr DWORD CFM_STRIKEOUT = 0x00000008;
constexpr DWORD CFM_CHARSET = 0x08000000;
constexpr DWORD CFM_FACE = 0x20000000;
constexpr DWORD CFM_COLOR = 0x40000000;
constexpr DWORD CFM_SIZE = 0x80000000;
constexpr DWORD CFE_BOLD = 0x0001;
constexpr DWORD CFE_ITALIC = 0x0002;
constexpr DWORD CFE_UNDERLINE = 0x0004;
constexpr DWORD CFE_STRIKEOUT = 0x0008;
constexpr DWORD CFE_AUTOCOLOR = 0x40000000;

constexpr WPARAM FR_DOWN = 0x0001;
constexpr WPARAM FR_WHOLEWORD = 0x0002;
constexpr WPARAM FR_MATCHCASE = 0x0004;

namespace platform {
// Registers the class (also done at start-up); safe to call again.
void RegisterRichEditClass();
}  // namespace platform
