// Property sheets (the common controls' modal form).
#pragma once

#include "platform/WinControls.h"

// Property sheets: a modal window of tabbed pages, each a child dialog from its template, with OK,
// Cancel, Apply (unless PSH_NOAPPLYNOW) and Help (when a page has PSP_HASHELP, enabled on such a page).
// A page is made when it is first shown (WM_INITDIALOG gets its PROPSHEETPAGE, a copy the sheet keeps);
// the pages made hear the sheet's notifications as WM_NOTIFY with a PSHNOTIFY and answer through
// DWLP_MSGRESULT:
//   PSN_SETACTIVE   the page is being shown;
//   PSN_KILLACTIVE  the page is being left (another tab, OK, Apply): TRUE keeps it (its data is not valid);
//   PSN_APPLY       OK (lParam TRUE) or Apply (FALSE), to every page made, in order: PSNRET_INVALID keeps
//                   the sheet open, PSNRET_INVALID_NOCHANGEPAGE also shows that page;
//   PSN_RESET       Cancel, Esc or a close, to every page made (lParam TRUE for a close);
//   PSN_QUERYCANCEL before that, to the page shown: TRUE keeps the sheet open;
//   PSN_HELP        the Help button, to the page shown.
// The sheet answers the two questions the message loop asks every top-level window, PSM_ISDIALOGMESSAGE
// and PSM_GETCURRENTPAGEHWND (WinControls.h).
constexpr UINT PSM_SETCURSEL = WM_USER + 101;           // wParam: the page's index
constexpr UINT PSM_CHANGED = WM_USER + 104;             // wParam: the page; Apply becomes enabled
constexpr UINT PSM_UNCHANGED = WM_USER + 109;           // wParam: the page; Apply is greyed when no page is changed
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;         // wParam: PSBTN_x
constexpr UINT PSM_HWNDTOINDEX = WM_USER + 129;         // wParam: a page made; -1 for any other window
constexpr UINT PSM_INDEXTOHWND = WM_USER + 130;         // wParam: an index; null while that page is not made
constexpr UINT PSM_GETCURRENTPAGEIDX = WM_USER + 150;   // the index of the page shown (-1 once closed)

constexpr int PSBTN_OK = 3;
constexpr int PSBTN_APPLYNOW = 4;
constexpr int PSBTN_CANCEL = 5;
constexpr int PSBTN_HELP = 6;
constexpr int IDHELP = 9;
constexpr int ID_APPLY_NOW = 0x3021;

constexpr UINT PSN_FIRST = static_cast<UINT>(-200);
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr UINT PSN_APPLY = PSN_FIRST - 2;
constexpr UINT PSN_RESET = PSN_FIRST - 3;
constexpr UINT PSN_HELP = PSN_FIRST - 5;
constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;
constexpr LRESULT PSNRET_NOERROR = 0;
constexpr LRESULT PSNRET_INVALID = 1;
constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2;

struct PSHNOTIFY {
  NMHDR hdr;  // hwndFrom: the sheet; code: PSN_x
  LPARAM lParam;
};
using LPPSHNOTIFY = PSHNOTIFY*;

constexpr DWORD PSP_DEFAULT = 0x0000;
constexpr DWORD PSP_USETITLE = 0x0008;   // the tab shows pszTitle (else the template's caption)
constexpr DWORD PSP_HASHELP = 0x0020;

struct PROPSHEETPAGE {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCSTR pszTemplate;  // a template's name
  HICON hIcon;         // unused
  LPCSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
};
using LPPROPSHEETPAGE = PROPSHEETPAGE*;
using LPCPROPSHEETPAGE = const PROPSHEETPAGE*;

constexpr DWORD PSH_DEFAULT = 0x0000;
constexpr DWORD PSH_PROPSHEETPAGE = 0x0008;  // ppsp holds the page records (the only form taken)
constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
constexpr DWORD PSH_HASHELP = 0x0200;        // the Help button is shown on every page
constexpr DWORD PSH_MODELESS = 0x0400;       // not taken: the sheet is always modal

struct PROPSHEETHEADER {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;  // the owner, disabled while the sheet runs
  HINSTANCE hInstance;
  HICON hIcon;  // unused
  LPCSTR pszCaption;
  UINT nPages;
  UINT nStartPage;
  LPCPROPSHEETPAGE ppsp;
};
using LPCPROPSHEETHEADER = const PROPSHEETHEADER*;

// Runs a modal property sheet (the modal dialog hook, when set, is called with the sheet and its start
// page's template). 1 when OK or Apply took the pages' data, 0 when nothing was applied, -1 when the
// header is refused (no pages, no PSH_PROPSHEETPAGE, PSH_MODELESS, a start page out of range) or a page's
// template is missing.
INT_PTR PropertySheet(LPCPROPSHEETHEADER header);
