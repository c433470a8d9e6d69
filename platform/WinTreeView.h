// The tree view control ("SysTreeView32") and the image lists that give the pictures of tree and list
// view items.
//
// Items are named by handles (HTREEITEM) that stay valid until the item is deleted; a deleted item's
// handle is refused by every message afterwards. Each item holds a text (the program's 8-bit text, code
// page 1251), an image of the tree's image list, a data word (lParam) and whether it shows an expansion
// button: an item inserted with cChildren > 0 or I_CHILDRENCALLBACK shows one before it has children,
// so that its children can be built when it is first opened.
//
// Notifications go to the parent as WM_NOTIFY (wParam = the control id):
// - TVN_ITEMEXPANDING before an item opens or closes (NMTREEVIEW: action TVE_EXPAND or TVE_COLLAPSE,
//   itemNew = the item with its state before the change; a non-zero answer to an opening keeps it
//   closed) and TVN_ITEMEXPANDED after. The user's openings and closings always notify; TVM_EXPAND
//   notifies the first opening of an item only (until TVE_COLLAPSE | TVE_COLLAPSERESET, which also
//   removes the item's children), and its closings do not notify.
// - TVN_SELCHANGED when the selected item changes, by the user (TVC_BYMOUSE, TVC_BYKEYBOARD) or by
//   TVM_SELECTITEM (TVC_UNKNOWN).
// - NM_CLICK and NM_DBLCLK (NMHDR) for clicks of the left button; a non-zero answer to NM_DBLCLK keeps
//   the item from opening or closing.
// - TVN_GETINFOTIP (style TVS_INFOTIP) when the pointer rests on an item: the parent writes the tip into
//   the buffer; an empty tip shows nothing.
#pragma once

#include "platform/WinImageList.h"
#include "platform/WinListView.h"  // NM_CLICK, NM_DBLCLK
#include "platform/WinUser.h"

VELTO_DECLARE_HANDLE(HTREEITEM);

constexpr const char* WC_TREEVIEW = "SysTreeView32";

constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
constexpr DWORD TVS_INFOTIP = 0x0800;

constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_INSERTITEM = TV_FIRST + 0;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;
constexpr UINT TVM_EXPAND = TV_FIRST + 2;
constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
constexpr UINT TVM_GETITEM = TV_FIRST + 12;
constexpr UINT TVM_SETITEM = TV_FIRST + 13;
constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;

// TVM_INSERTITEM: where the new item goes.
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFE));

// TVM_EXPAND (wParam).
constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;
constexpr UINT TVE_COLLAPSERESET = 0x8000;

// TVM_GETNEXTITEM and TVM_SELECTITEM (wParam).
constexpr UINT TVGN_ROOT = 0x0000;
constexpr UINT TVGN_NEXT = 0x0001;
constexpr UINT TVGN_PREVIOUS = 0x0002;
constexpr UINT TVGN_PARENT = 0x0003;
constexpr UINT TVGN_CHILD = 0x0004;
constexpr UINT TVGN_CARET = 0x0009;

constexpr UINT TVSIL_NORMAL = 0;

constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;

constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVIS_EXPANDEDONCE = 0x0040;

constexpr int I_CHILDRENCALLBACK = -1;

// The action of TVN_SELCHANGED.
constexpr UINT TVC_UNKNOWN = 0x0000;
constexpr UINT TVC_BYMOUSE = 0x0001;
constexpr UINT TVC_BYKEYBOARD = 0x0002;

constexpr UINT TVN_FIRST = static_cast<UINT>(-400);
constexpr UINT TVN_SELCHANGED = TVN_FIRST - 2;
constexpr UINT TVN_ITEMEXPANDING = TVN_FIRST - 5;
constexpr UINT TVN_ITEMEXPANDED = TVN_FIRST - 6;
constexpr UINT TVN_GETINFOTIP = TVN_FIRST - 13;

struct TVITEM {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
using LPTVITEM = TVITEM*;

struct TVINSERTSTRUCT {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEM item;
};

struct NMTREEVIEW {
  NMHDR hdr;
  UINT action;
  TVITEM itemOld;
  TVITEM itemNew;
  POINT ptDrag;
};
using LPNMTREEVIEW = NMTREEVIEW*;

struct NMTVGETINFOTIP {
  NMHDR hdr;
  LPSTR pszText;
  int cchTextMax;
  HTREEITEM hItem;
  LPARAM lParam;
};
using LPNMTVGETINFOTIP = NMTVGETINFOTIP*;

// TVM_GETITEMRECT: lParam points to a RECT whose first word holds the item on the way in.
inline void TreeView_SetRectItem(RECT* r, HTREEITEM item) { *reinterpret_cast<HTREEITEM*>(r) = item; }

namespace platform {

// Registers the class (done once; creating a window of the class needs it).
void RegisterTreeViewClass();

}  // namespace platform
