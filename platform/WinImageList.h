// Image lists: numbered pictures of one size, kept in the order they were added, that tree views,
// list views, menus and tool bars draw by index.
//
// A list is made with its picture size and grows by one picture at each addition. An icon added to a list
// is drawn at the list's size (an icon file of another size is scaled). Merging lays the second picture
// over the first in a new list of one picture. Pictures keep the icons' transparency; a list's background
// colour CLR_NONE (the only one used) leaves it so when the list draws.
#pragma once

#include "platform/WinGdi.h"

VELTO_DECLARE_HANDLE(HIMAGELIST);

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;

// A list of pictures of cx x cy pixels; null for a size below 1.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// The number of pictures; 0 for a handle that is no list.
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
// Puts the icon at index (-1: appends it); the index it took, -1 when the list or the icon is not one.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) { return ImageList_ReplaceIcon(list, -1, icon); }
// Adds the pictures of a strip (its width a multiple of the list's picture width, cut left to right);
// the index of the first, -1 when the bitmap cannot be read. The mask is not used.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// The same, with the pixels of the colour `mask` made transparent.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// A new list of one picture: picture i1 of list1 with picture i2 of list2 laid over it, shifted by
// (dx, dy); null when either picture does not exist.
HIMAGELIST ImageList_Merge(HIMAGELIST list1, int i1, HIMAGELIST list2, int i2, int dx, int dy);
// A new icon of picture i (the caller destroys it); null when there is no such picture.
HICON ImageList_GetIcon(HIMAGELIST list, int i, UINT flags);
// Draws picture i with its top-left corner at (x, y) of the context.
BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT style);
