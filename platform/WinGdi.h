// Device contexts and the drawing the program does through them, and owner-drawn menu items.
//
// A device context (HDC) draws into a bitmap: CreateCompatibleDC makes a memory context, a bitmap from
// CreateCompatibleBitmap is selected into it, and every drawing call paints that bitmap's pixels. The
// context keeps the usual state: the selected font, pen, brush and bitmap, text and background colours,
// background mode, text alignment, mapping mode and a clipping region (in pixels). The mapping turns
// the logical coordinates that drawing calls take into pixels: MM_TEXT (one unit one pixel, y down) or
// MM_ISOTROPIC / MM_ANISOTROPIC, which take a window (origin, extents) of logical units onto a viewport
// (origin, extents) of pixels: pixel = (logical - window origin) * viewport extent / window extent +
// viewport origin, the isotropic mode with the same scale along both axes (the smaller one; the signs
// of the extents kept). Metafile contexts record logical units. Texts are the program's 8-bit text (code page 1251).
//
// Owner-drawn menu items (MF_OWNERDRAW; the item data is given where a text would be): before a popup
// shows such an item its owner window gets WM_MEASUREITEM (wParam 0, a MEASUREITEMSTRUCT of type
// ODT_MENU with the item's id and data) and sets the item's size; each time the item must be painted
// the owner gets WM_DRAWITEM (wParam 0, a DRAWITEMSTRUCT with a device context of the item's size,
// the item's rectangle, its state ODS_SELECTED / ODS_GRAYED / ODS_CHECKED and its data).
#pragma once

#include "platform/WinControls.h"

#include <cstdint>
#include <vector>

VELTO_DECLARE_HANDLE(HRGN);

// Owner-drawn items
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

// A stock font (GetStockObject): the variable-pitch system font.
constexpr int ANSI_VAR_FONT = 12;
// The system font (bold).
constexpr int SYSTEM_FONT = 13;

// Mapping modes, background modes, text alignment
constexpr int MM_TEXT = 1;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;

// Pens
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

// Region results
constexpr int ERROR_REGION = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

struct TEXTMETRIC {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
};

// A memory device context (the reference context is not needed: every context draws 32-bit colour).
// It starts with a 1x1 bitmap selected. Deleted with DeleteDC.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// A bitmap of the given size, black at first.
HBITMAP CreateCompatibleBitmap(HDC reference, int width, int height);
// Selects a bitmap, font, pen or brush into the context and returns the one it replaces; null when the
// object cannot be selected. A region is selected as the clipping region (a copy) and the result is
// the region kind. The objects stay owned by the caller; delete them only after they are deselected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

// MM_TEXT, MM_ISOTROPIC or MM_ANISOTROPIC; the previous mode, 0 for any other. In MM_TEXT the extents
// are 1 (the origins still apply).
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
// Extents and origins of the mapping (the previous ones into the last argument when given); extents of
// 0 and contexts in MM_TEXT refuse extents (FALSE).
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
// Logical points into pixels and back (rounded to the nearest).
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);
UINT SetTextAlign(HDC dc, UINT align);

HPEN CreatePen(int style, int width, COLORREF color);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
// A copy of the region becomes the clipping region; null removes clipping.
int SelectClipRgn(HDC dc, HRGN region);

// Fills left..right-1, top..bottom-1 with the brush (the current clip applies).
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// The outline drawn with the current pen (its width inside the rectangle), the inside filled with the
// current brush; left..right-1, top..bottom-1.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// The text with the top left corner of its cell at (x, y) (the alignment TA_LEFT | TA_TOP), in the
// current font and text colour; OPAQUE mode first fills its cell with the background colour.
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length);
// Width and height of the text's cell in the current font.
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int length, SIZE* size);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
// The colour of a pixel of the selected bitmap; CLR_INVALID outside it.
COLORREF GetPixel(HDC dc, int x, int y);

// DrawState: only pictures (DST_BITMAP, the bitmap in data) are drawn, over what is there (transparent
// pixels stay transparent), scaled to cx x cy (0 keeps the bitmap's size); DSS_DISABLED draws them greyed.
constexpr UINT DST_BITMAP = 0x0004;
constexpr UINT DSS_NORMAL = 0x0000;
constexpr UINT DSS_DISABLED = 0x0020;
using DRAWSTATEPROC = BOOL (*)(HDC dc, LPARAM data, WPARAM wData, int cx, int cy);
BOOL DrawState(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM wData, int x, int y, int cx, int cy,
               UINT flags);

// The icon scaled to cx x cy (0: 24) at (x, y), over what is there; the step and brush are not used.
constexpr UINT DI_NORMAL = 0x0003;
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker, UINT flags);

// The current position for lines, and a line from it to (x, y) in the current pen (the end point itself
// is not drawn; the position moves there).
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
// The lines from each point to the next in the current pen, as LineTo draws them (the last point is not
// drawn); FALSE for fewer than two points.
BOOL Polyline(HDC dc, const POINT* points, int count);
// An ellipse in left..right-1, top..bottom-1: outlined with the current pen, filled with the brush.
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);

// Raster operations of BitBlt: the source (S) with the destination (D).
constexpr DWORD SRCCOPY = 0x00CC0020;      // S
constexpr DWORD SRCPAINT = 0x00EE0086;     // S | D
constexpr DWORD SRCAND = 0x008800C6;       // S & D
constexpr DWORD SRCINVERT = 0x00660046;    // S ^ D
constexpr DWORD NOTSRCCOPY = 0x00330008;   // ~S
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
// Copies width x height pixels from (sx, sy) of the source context to (x, y) of the destination,
// combined by the raster operation; FALSE for other operations.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
// Copies the source part (sx, sy, sw, sh) to (x, y, width, height) of the destination; the source
// pixels of the transparent colour leave the destination as it was.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                    COLORREF transparent);
// Copies the source part (sx, sy, sw, sh) onto (x, y, width, height) of the destination, scaled to it
// (SRCCOPY only; FALSE for other operations).
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh, DWORD rop);

// Painting a window on WM_PAINT: BeginPaint gives a memory context of the client size, first filled with
// the class's background brush; EndPaint puts what was drawn into it on the window. Outside a WM_PAINT
// sent for a paint of the window the drawing goes nowhere.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

namespace platform {

// Holds one painter on the context's bitmap until the matching EndHeldPainting (pairs nest): the drawing
// calls on the bitmap in between, from the calling thread, paint with it instead of starting a painter
// each (a picture of many texts and rectangles). What they draw is the same. Nothing for a metafile
// context or one without a bitmap; DeleteDC ends what the context still holds.
void BeginHeldPainting(HDC dc);
void EndHeldPainting(HDC dc);

// A device context that records what is drawn into it as a Windows metafile instead of painting: lines,
// polylines, rectangles and texts with their pens, brushes, fonts, text colour and background mode (not
// the clipping region, nor copies of pictures). Its units are the metafile's: a window of width x height
// units from (0, 0), y down; null for sizes outside 1..32767. Ended with FinishMetafile.
HDC CreateMetafileContext(int width, int height);
// The metafile of what was drawn (its 18-byte header, the records and the end record); the context is
// deleted. Empty for a context that records no metafile.
std::vector<unsigned char> FinishMetafile(HDC dc);

// Writes the picture of a bitmap into a file of the given format ("BMP", "PNG", "JPG", "TIF", "GIF", "PCX"
// and the other formats the installed image writers know); quality 0..100 for JPEG, -1 for the writer's
// default. A JPEG picture with a smoothing factor of 1..100 is smoothed before it is encoded: each sample
// becomes (1 - 8 SF) times itself plus SF times each of its eight neighbours, SF = factor / 1024, the
// border samples repeated outwards (0: not smoothed). False when the format is unknown or the file cannot
// be written.
bool SaveBitmapFile(HBITMAP bitmap, const char* path, const char* format, int quality, int smoothing = 0);
// Fades the pixels of a rectangle of the context's bitmap that differ from `background`: each becomes
// itself OR `fade` (light backgrounds) or itself AND `fade` (dark ones); pixels of the background colour
// stay. False when the context has no bitmap.
bool FadeArea(HDC dc, const RECT& area, COLORREF background, COLORREF fade, bool light);
// Width and height of a bitmap; false for any other handle.
bool GetBitmapSize(HBITMAP bitmap, int* width, int* height);
// The bitmap's pixels: rows from the top of 32-bit words 0xFFRRGGBB; false for any other handle.
bool GetBitmapPixels(HBITMAP bitmap, int* width, int* height, std::vector<std::uint32_t>* pixels);
// A bitmap holding a copy of the pixels: rows from the top, each `stride` bytes apart, of 32-bit words
// 0xAARRGGBB (the alpha is dropped); null for an empty size.
HBITMAP CreateBitmapFromPixels(int width, int height, const void* pixels, int stride);
// Puts a copy of the bitmap's picture on the clipboard (what was there goes); false for a handle that is
// no bitmap or when there is no clipboard.
bool SetClipboardBitmap(HBITMAP bitmap);
// Adds data of a MIME type to what the clipboard holds (a picture put there just before stays); false
// when there is no clipboard.
bool AddClipboardData(const char* mimeType, const std::vector<unsigned char>& bytes);

// The item data of an owner-drawn menu item (by command, popups searched too, or by position); 0 for
// any other item or none.
ULONG_PTR GetMenuItemData(HMENU menu, UINT item, UINT flags);

}  // namespace platform
