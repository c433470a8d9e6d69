// Menus, accelerator tables, the multiple-document frame and client, dialogs built from templates,
// the common controls the program uses (list box, tool bar, buttons, static texts, edit fields) and the
// basic drawing objects (brushes, fonts, cursors, icons, bitmaps).
//
// Resources are loaded from the resource store (Resources.h): `instance` is a resource library handle
// (platform::LoadResourceLibrary) and a resource is named by its number (MAKEINTRESOURCE) or, for
// dialog templates, by its name. A missing resource gives a null handle (a dialog box: -1).
//
// Menus are plain data owned by the program (HMENU); a menu given to a top-level window with SetMenu
// becomes its menu bar, and each change is shown at once. Choosing an item posts WM_COMMAND with the
// item's id to the window; WM_INITMENUPOPUP is sent before a popup opens and WM_MENUSELECT while the
// pointer moves over items.
//
// Dialog templates are Qt Designer forms. A form whose top widget is a QDialog makes a pop-up dialog
// (owned by `parent`); any other top widget makes a child dialog inside `parent`. Every control that
// carries a "ctrlId" property becomes a child window with that id: push buttons, check boxes and radio
// buttons are "Button" windows, labels "Static", line edits "Edit", list widgets "ListBox" and combo
// boxes "ComboBox". A click on a button sends WM_COMMAND (id, BN_CLICKED) to the dialog procedure.
// A list widget with the dynamic property "ownerDraw" set is an owner-drawn list box
// (LBS_OWNERDRAWFIXED): each row is painted by the dialog procedure on WM_DRAWITEM (ODT_LISTBOX, the row,
// its item data) into a memory context of the row's size.
// Two dynamic properties of the top widget are read: "frameless" (a pop-up without a caption) and
// "hidden" (the dialog is not shown after WM_INITDIALOG; its owner shows it).
#pragma once

#include "platform/WinUser.h"

// ---------------------------------------------------------------------------------------------------
// Resource names

inline LPCSTR MAKEINTRESOURCE(int id) {
  return reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(LPCSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }

// The layer's own window classes (controls, dialogs, the MDI client, the menu bar, tool bars) are
// registered; called once at start-up, before the first control is made. TRUE.
BOOL InitCommonControls();

// ---------------------------------------------------------------------------------------------------
// Menus

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_DEFAULT = 0x1000;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// A copy of the menu resource of the library (a new menu each time).
HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
// Destroys the menu and its popups; a popup that is also kept elsewhere dies with it.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// idOrPopup: the command id, or the HMENU of a popup with MF_POPUP.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
// RemoveMenu keeps a popup alive; DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
// The id of the item at a position; 0xFFFFFFFF for a popup or a bad position.
UINT GetMenuItemID(HMENU menu, int position);
// The flags of an item (MF_GRAYED, MF_CHECKED, MF_POPUP, ...); 0xFFFFFFFF when there is none. By command,
// the popups are searched too (depth first).
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int bufferMax, UINT flags);
// The previous state (MF_CHECKED / MF_GRAYED...), or 0xFFFFFFFF when the item does not exist.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
UINT EnableMenuItem(HMENU menu, UINT item, UINT enable);
// Shows the window's menu bar again after its menu changed.
BOOL DrawMenuBar(HWND hwnd);
// Shows a popup at a screen position and runs it; the chosen item is posted as WM_COMMAND to the owner,
// or returned with TPM_RETURNCMD (0 when nothing was chosen). Headless, nothing is chosen.
// Makes the item the menu's default one (shown in bold; GetMenuState reports MF_DEFAULT); the others lose it.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
// The window menu of a top-level window (restore, minimise, maximise, close: SC_RESTORE, SC_MINIMIZE,
// SC_MAXIMIZE, SC_CLOSE), made on first use; revert TRUE puts the items back as they were made and
// answers null. While its SC_CLOSE item is greyed the window's default procedure ignores SC_CLOSE, so the
// window's close button does nothing.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

// ---------------------------------------------------------------------------------------------------
// Accelerator tables

struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// For a key-down message that matches an entry (with the Ctrl, Shift and Alt keys as the entry asks),
// sends WM_COMMAND (command, 1) to hwnd and returns 1; a command whose item is greyed in the window's
// menu is not sent (the key is still taken). Other messages: 0.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);

// ---------------------------------------------------------------------------------------------------
// The multiple-document interface: a frame window holds an MDI client ("MDICLIENT") whose children are
// the document windows. The client is created with a CLIENTCREATESTRUCT (the window submenu where the
// list of children is kept, and the id of the first child); a child is created by WM_MDICREATE with an
// MDICREATESTRUCT (its CREATESTRUCT's lpCreateParams points to it).

struct CLIENTCREATESTRUCT {
  HANDLE hWindowMenu;
  UINT idFirstChild;
};
struct MDICREATESTRUCT {
  LPCSTR szClass;
  LPCSTR szTitle;
  HANDLE hOwner;
  int x;
  int y;
  int cx;
  int cy;
  DWORD style;
  LPARAM lParam;
};
constexpr DWORD MDIS_ALLCHILDSTYLES = 0x0001;
constexpr WPARAM MDITILE_VERTICAL = 0x0000;
constexpr WPARAM MDITILE_HORIZONTAL = 0x0001;
constexpr WPARAM MDITILE_SKIPDISABLED = 0x0002;

// The frame's default: WM_SIZE fills the frame's client area with the MDI client, WM_COMMAND of a window
// list id activates that child, WM_SETFOCUS gives the focus to the active child; the rest as
// DefWindowProc.
LRESULT DefFrameProc(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam);
// A child's default: WM_CLOSE destroys the child through its client, WM_CHILDACTIVATE and clicks
// activate it, WM_SETTEXT renames its entry in the window list; the rest as DefWindowProc.
LRESULT DefMDIChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Ctrl+F4 closes and Ctrl+F6 / Ctrl+Tab switch the active child; 1 when the key was taken.
BOOL TranslateMDISysAccel(HWND client, MSG* msg);

// ---------------------------------------------------------------------------------------------------
// Dialogs

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// A modeless dialog from the template; WM_INITDIALOG gets `param`. Null when the template is missing.
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
inline HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc) {
  return CreateDialogParam(instance, templateName, parent, proc, 0);
}
// A modal dialog: the owner is disabled while the dialog's own message loop runs; the result is the
// value given to EndDialog, or -1 when the template is missing.
INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
inline INT_PTR DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
  return DialogBoxParam(instance, templateName, owner, proc, 0);
}
namespace platform {
// Called with every modal dialog after its WM_INITDIALOG, once it is on the screen, before its loop runs (tests
// answer dialogs through it, e.g. by EndDialog). An empty function removes the hook; returns the one replaced.
using ModalDialogHook = std::function<void(HWND dialog, const char* templateName)>;
ModalDialogHook SetModalDialogHook(ModalDialogHook hook);
}  // namespace platform
// Ends a modal dialog (its loop returns the result) or hides a modeless one (the caller destroys it).
BOOL EndDialog(HWND dialog, INT_PTR result);
// Keyboard handling of a dialog for a message of one of its windows: Enter chooses the default button
// (IDOK), Esc IDCANCEL; the control's own keys stay with it. True when the message belongs to the
// dialog (it has then been handled).
BOOL IsDialogMessage(HWND dialog, MSG* msg);
// The default procedure of dialog windows: calls the dialog procedure first.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int bufferMax);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
// True for a window made by CreateDialogParam or DialogBoxParam.
bool IsDialogWindow(HWND hwnd);

constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;

// ---------------------------------------------------------------------------------------------------
// Controls

// Buttons
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_BITMAP = 0x0080;
constexpr WORD BN_CLICKED = 0;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BM_GETIMAGE = 0x00F6;
constexpr UINT BM_SETIMAGE = 0x00F7;
constexpr UINT BST_UNCHECKED = 0x0000;
constexpr UINT BST_CHECKED = 0x0001;
constexpr WPARAM IMAGE_BITMAP = 0;
constexpr WPARAM IMAGE_ICON = 1;
// A picture control's bitmap (lParam; null empties it): answers the bitmap it showed before. The control
// shows a copy, so the caller may delete the bitmap it keeps once the next one is set.
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;

// Static texts
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;

// Edit fields
constexpr WORD EN_CHANGE = 0x0300;

// List boxes
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETSEL = 0x0185;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETSEL = 0x0187;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_GETSELCOUNT = 0x0190;
constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;
constexpr UINT LB_GETHORIZONTALEXTENT = 0x0193;
constexpr UINT LB_SETTOPINDEX = 0x0197;
// The width of every item of a list whose items stand side by side (wParam, pixels).
constexpr UINT LB_SETCOLUMNWIDTH = 0x0195;
// The item at a point of the list box (lParam, client coordinates): index in the low word, 1 in the high
// word when the point lies past the items.
constexpr UINT LB_ITEMFROMPOINT = 0x01A9;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
// The colours an owner-drawn list paints with (answered by list boxes too): background and text.
constexpr UINT LVM_GETBKCOLOR = 0x1000;
constexpr UINT LVM_GETTEXTCOLOR = 0x1023;
constexpr LRESULT LB_ERR = -1;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;

// Tool bars ("ToolbarWindow32")
struct TBBUTTON {
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  BYTE bReserved[6];
  DWORD_PTR dwData;
  INT_PTR iString;
};
struct TBADDBITMAP {
  HINSTANCE hInst;
  UINT_PTR nID;
};
// Edit control styles: scrolling sideways, read-only, digits only (typed).
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_NUMBER = 0x2000;
constexpr BYTE TBSTATE_CHECKED = 0x01;
constexpr BYTE TBSTATE_PRESSED = 0x02;
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;
constexpr BYTE TBSTATE_INDETERMINATE = 0x10;
constexpr BYTE TBSTYLE_BUTTON = 0x00;
constexpr BYTE TBSTYLE_SEP = 0x01;
constexpr BYTE TBSTYLE_CHECK = 0x02;
constexpr BYTE TBSTYLE_GROUP = 0x04;
constexpr BYTE TBSTYLE_CHECKGROUP = TBSTYLE_GROUP | TBSTYLE_CHECK;
constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
constexpr DWORD TBSTYLE_FLAT = 0x0800;
constexpr DWORD TBSTYLE_TRANSPARENT = 0x8000;
constexpr DWORD CCS_TOP = 0x0001;
constexpr DWORD TBSTYLE_EX_DRAWDDARROWS = 0x0001;
constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;  // 1025
constexpr UINT TB_CHECKBUTTON = WM_USER + 2;   // 1026
constexpr UINT TB_PRESSBUTTON = WM_USER + 3;
constexpr UINT TB_HIDEBUTTON = WM_USER + 4;
constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
constexpr UINT TB_SETSTATE = WM_USER + 17;
constexpr UINT TB_GETSTATE = WM_USER + 18;
constexpr UINT TB_ADDBITMAP = WM_USER + 19;
constexpr UINT TB_ADDBUTTONS = WM_USER + 20;
constexpr UINT TB_GETBUTTON = WM_USER + 23;
constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
constexpr UINT TB_SETBITMAPSIZE = WM_USER + 32;
constexpr UINT TB_AUTOSIZE = WM_USER + 33;
constexpr UINT TB_SETEXTENDEDSTYLE = WM_USER + 84;

// Property sheets: the two questions the message loop asks every top-level window (answered 0 by
// windows that are no property sheet).
constexpr UINT PSM_ISDIALOGMESSAGE = WM_USER + 117;      // 1141
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;  // 1142

// Tool tips and notifications
constexpr UINT TTN_NEEDTEXT = static_cast<UINT>(-520);

// ---------------------------------------------------------------------------------------------------
// Drawing objects

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH GetSysColorBrush(int index);
// Brushes, fonts, bitmaps and pens made by this layer; stock objects are left alone.
BOOL DeleteObject(HGDIOBJ object);
// Fills a LOGBRUSH for a brush or a BITMAP for a bitmap; the number of bytes written, 0 on failure.
int GetObject(HGDIOBJ object, int size, LPVOID buffer);
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int DEFAULT_GUI_FONT = 17;
HGDIOBJ GetStockObject(int index);

// Fonts: the face name and the height (negative: character height in pixels, as a point size gives
// with MulDiv(points, LOGPIXELSY, 72)).
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD RUSSIAN_CHARSET = 204;
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR faceName);
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
// The screen's device context (null window) for GetDeviceCaps; there is no drawing through it.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
int GetDeviceCaps(HDC dc, int index);
int MulDiv(int number, int numerator, int denominator);

// Cursors and icons. System cursors are named by the IDC_ numbers with a null instance.
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
// Sets the cursor of the whole application (null: the windows' own cursors); returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
BOOL DestroyIcon(HICON icon);
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);

namespace platform {

// The colour a brush of this layer paints with; false for any other handle.
bool GetBrushColor(HBRUSH brush, COLORREF* color);

// The height of a top-level window's menu bar (a child window along its top edge); 0 without a menu.
int MenuBarHeight(HWND window);

}  // namespace platform
