#include "kit/BitmapButtons.h"

#include "desk/VeltoError.h"
#include "model/geometry/GeomPrimitives.h"
#include "platform/WinGdi.h"

#include <algorithm>

namespace {

struct BitmapSize {
  int width = 0;
  int height = 0;
};

BitmapSize SizeOf(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || GetObject(bitmap, sizeof info, &info) == 0) return {};
  return {static_cast<int>(info.bmWidth), static_cast<int>(info.bmHeight)};
}

COLORREF BrushColor(HBRUSH brush) {
  LOGBRUSH info{};
  if (brush && GetObject(brush, sizeof info, &info) != 0) return info.lbColor;
  return CLR_INVALID;
}

// Four lines of width w inside the area from (left, top) with its right and bottom edges at right and
// bottom: left and top in the first pen, right and bottom in the second.
void DrawFrame(HDC dc, int left, int top, int right, int bottom, int w, short frame) {
  if (frame == kFrameNone) return;
  const bool raised = frame == kFrameRaised;
  HPEN light = CreatePen(PS_SOLID, w, GetSysColor(raised ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW));
  HPEN dark = CreatePen(PS_SOLID, w, GetSysColor(raised ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT));
  HGDIOBJ old = SelectObject(dc, light);
  MoveToEx(dc, left + w, bottom, nullptr);
  LineTo(dc, left + w, top + w);
  LineTo(dc, right, top + w);
  SelectObject(dc, dark);
  LineTo(dc, right, bottom);
  LineTo(dc, left + w, bottom);
  SelectObject(dc, old);
  DeleteObject(light);
  DeleteObject(dark);
}

// The bitmap's part at (x, y) over what the target shows, pixels of the transparent colour left out.
void Compose(HDC dc, HBITMAP bitmap, int x, int y, int sx, int sy, int w, int h, COLORREF transparent, bool masked) {
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  if (masked) TransparentBlt(dc, x, y, w, h, source, sx, sy, w, h, transparent);
  else BitBlt(dc, x, y, w, h, source, sx, sy, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace

int FrameLineWidth(int width, int height) { return width < 70 || height < 70 ? 1 : 2; }

void DrawButtonBitmap(HDC dc, HBITMAP bitmap, int x, int y, const RECT& rect, HBRUSH background, short frame) {
  if (!dc || !bitmap) return;
  HBRUSH own = background ? nullptr : CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  HBRUSH brush = background ? background : own;
  const BitmapSize size = SizeOf(bitmap);
  const int rw = rect.right - rect.left, rh = rect.bottom - rect.top;
  if (size.width < rw) x = rect.left + (rw - size.width) / 2;
  if (size.height < rh) y = rect.top + (rh - size.height) / 2;
  if (BrushColor(brush) == kButtonTransparentColor) {
    Compose(dc, bitmap, x, y, 0, 0, size.width, size.height, kButtonTransparentColor, false);
  } else {
    FillRect(dc, &rect, brush);
    Compose(dc, bitmap, x, y, 0, 0, size.width, size.height, kButtonTransparentColor, true);
  }
  const int w = FrameLineWidth(size.width, size.height);
  DrawFrame(dc, rect.left, rect.top, rect.left + rw - w, rect.top + rh - w, w, frame);
  if (own) DeleteObject(own);
}

void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y, int left, int top, int right, int bottom,
                           HBRUSH background, short frame, COLORREF transparent) {
  if (!dc || !bitmap) return;
  const BitmapSize size = SizeOf(bitmap);
  if (left == right) {
    left = 0;
    right = size.width;
  }
  if (top == bottom) {
    top = 0;
    bottom = size.height;
  }
  const int w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) return;
  Compose(dc, bitmap, x, y, left, top, w, h, transparent, !(background && BrushColor(background) == transparent));
  const int line = FrameLineWidth(size.width, size.height);
  int frameRight = x + size.width - line, frameBottom = y + size.height - line;
  if (right < size.width) frameRight = x + right - line;
  else if (bottom < size.height) frameBottom = y + bottom - line;
  DrawFrame(dc, x, y, frameRight, frameBottom, line, frame);
}

void DrawBitmapButton(HINSTANCE module, const DRAWITEMSTRUCT* item, HBRUSH background) {
  if (!item || item->CtlType != ODT_BUTTON) return;
  const int n = static_cast<int>(item->CtlID);
  int id = n + 1000;
  bool fallback = false;
  short frame = kFrameRaised;
  if (item->itemState & ODS_DISABLED) {
    id = n + 2000;
    fallback = true;
  } else if (item->itemState & ODS_SELECTED) {
    id = n + 3000;
    frame = kFrameSunken;
  } else if (item->itemState & ODS_FOCUS) {
    id = n + 5000;
    fallback = true;
  }
  HBITMAP bitmap = LoadBitmap(module, MAKEINTRESOURCE(id));
  if (!bitmap && fallback) bitmap = LoadBitmap(module, MAKEINTRESOURCE(n + 1000));
  if (!bitmap) {
    ReportError((fallback ? "Не найден BITMAP_1000 для кнопки "_kv : "Не найден BITMAP для кнопки "_kv) + kvstring(n));
  }
  DrawButtonBitmap(item->hDC, bitmap, item->rcItem.left, item->rcItem.top, item->rcItem, background, frame);
  DeleteObject(bitmap);
}

void PaintColorSwatch(COLORREF color, bool focusBorder, HWND control, HDC dc) {
  if (!control) return;
  HDC own = dc ? nullptr : GetDC(control);
  HDC target = dc ? dc : own;
  RECT r{};
  GetClientRect(control, &r);
  if (focusBorder) {
    HBRUSH black = CreateSolidBrush(0);
    FillRect(target, &r, black);
    DeleteObject(black);
    r.left += 3;
    r.top += 3;
    r.right -= 3;
    r.bottom -= 3;
  }
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(target, &r, brush);
  DeleteObject(brush);
  if (own) ReleaseDC(control, own);
}

void DrawColorEllipse(int colorIndex, const DRAWITEMSTRUCT* item) {
  if (!item || !item->hDC) return;
  const CustomColor palette;
  HBRUSH brush = CreateSolidBrush(palette.GetColor(colorIndex));
  HGDIOBJ old = SelectObject(item->hDC, brush);
  const int x = item->rcItem.left, y = item->rcItem.top;
  Ellipse(item->hDC, x + 6, y + 6, x + 51, y + 53);
  SelectObject(item->hDC, old);
  DeleteObject(brush);
}
