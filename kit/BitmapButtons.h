// Painting shared by the owner-drawn controls of the program's dialogs: push buttons drawn from
// bitmaps, bitmaps with a transparent colour and a raised or sunken frame, and colour samples of the
// fixed palette.
//
// A button with control id N is drawn from bitmap N + 1000, N + 2000 when disabled, N + 3000 while
// pressed and N + 5000 when it has the focus; the disabled and focused forms fall back to N + 1000.
// Light grey (0xC0C0C0) is the transparent colour of every button and palette bitmap.
#pragma once

#include "platform/WinTypes.h"

struct DRAWITEMSTRUCT;

constexpr COLORREF kButtonTransparentColor = 0xC0C0C0;

// Frame styles: 0 none, 1 raised, any other value sunken.
constexpr short kFrameNone = 0;
constexpr short kFrameRaised = 1;
constexpr short kFrameSunken = 2;

// The WM_DRAWITEM handling of an owner-drawn button (other items are ignored). A missing bitmap is the
// program error "Не найден BITMAP для кнопки N" (pressed, normal) or "Не найден BITMAP_1000 для кнопки N"
// (after a fallback).
void DrawBitmapButton(HINSTANCE module, const DRAWITEMSTRUCT* item, HBRUSH background);
// The bitmap centred in the rectangle (where it is smaller) over the background brush (COLOR_BTNFACE
// when null), light grey transparent, then the frame around the rectangle.
void DrawButtonBitmap(HDC dc, HBITMAP bitmap, int x, int y, const RECT& rect, HBRUSH background, short frame);
// The part (left, top)-(right, bottom) of the bitmap at (x, y) with the transparent colour; an empty
// width or height means the bitmap's full one. A brush of exactly the transparent colour copies the
// bitmap as it is. No bitmap: nothing.
void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y, int left, int top, int right, int bottom,
                           HBRUSH background, short frame, COLORREF transparent);
// The width of the frame lines around a bitmap of the size: 2, or 1 below 70 pixels.
int FrameLineWidth(int width, int height);
// The control's client area filled with the colour; with the focus border, black with the colour 3
// pixels inside. Without a context, the control's own.
void PaintColorSwatch(COLORREF color, bool focusBorder, HWND control, HDC dc);
// An ellipse of the palette colour in the box (6, 6)-(51, 53) from the item's top left corner.
void DrawColorEllipse(int colorIndex, const DRAWITEMSTRUCT* item);
