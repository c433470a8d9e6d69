// Fonts as the dialogs choose them: the logical font record, the enumeration of the installed font
// families, and the font dialog.
//
// Who answers the font dialog: a hook when one is set (tests, scripted runs); otherwise, headless,
// nobody, and the dialog counts as cancelled; otherwise a modal font dialog on the UI thread.
#pragma once

#include "platform/WinTypes.h"

#include <functional>

constexpr int LF_FACESIZE = 32;

struct LOGFONT {
  LONG lfHeight = 0;  // negative: the character height in pixels
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  char lfFaceName[LF_FACESIZE] = {};
};
using LPLOGFONT = LOGFONT*;

// Character sets of lfCharSet besides DEFAULT_CHARSET (1) and RUSSIAN_CHARSET (204) of the controls.
constexpr BYTE ANSI_CHARSET = 0;

constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;
constexpr WORD SCREEN_FONTTYPE = 0x2000;

// Called once for each family (its face name in lfFaceName) with its type; a zero answer stops.
using FONTENUMPROC = int (*)(const LOGFONT* font, const void* metrics, DWORD fontType, LPARAM data);
// The installed families that can write the record's character set (Latin for ANSI_CHARSET, Cyrillic for
// RUSSIAN_CHARSET, any other set for the others), or
// only the family named by its face name when that is not empty; the last answer of the procedure.
int EnumFontFamiliesEx(HDC dc, const LOGFONT* font, FONTENUMPROC proc, LPARAM data, DWORD flags);

struct CHOOSEFONT {
  DWORD lStructSize = sizeof(CHOOSEFONT);
  HWND hwndOwner = nullptr;
  HDC hDC = nullptr;
  LPLOGFONT lpLogFont = nullptr;  // in (with CF_INITTOLOGFONTSTRUCT) and out
  INT iPointSize = 0;             // out: the size chosen in tenths of a point
  DWORD Flags = 0;
  COLORREF rgbColors = 0;
  LPARAM lCustData = 0;
  void* lpfnHook = nullptr;
  LPCSTR lpTemplateName = nullptr;
  HINSTANCE hInstance = nullptr;
  LPSTR lpszStyle = nullptr;
  WORD nFontType = 0;
  INT nSizeMin = 0;  // with CF_LIMITSIZE: the sizes offered, in points
  INT nSizeMax = 0;
};
using LPCHOOSEFONT = CHOOSEFONT*;

constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_PRINTERFONTS = 0x00000002;
constexpr DWORD CF_BOTH = CF_SCREENFONTS | CF_PRINTERFONTS;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_SCRIPTSONLY = 0x00000400;
constexpr DWORD CF_LIMITSIZE = 0x00002000;

// TRUE when a font was chosen (the record and iPointSize then hold it; with CF_LIMITSIZE the size lies
// within the limits); FALSE when cancelled.
BOOL ChooseFont(LPCHOOSEFONT request);

namespace platform {
// Answers the font dialogs in place of the user: the hook gets the request as the dialog would (the
// record filled when CF_INITTOLOGFONTSTRUCT is set) and answers whether a font was chosen, writing it.
// An empty function removes the hook; returns the one replaced.
using FontDialogHook = std::function<bool(CHOOSEFONT* request)>;
FontDialogHook SetFontDialogHook(FontDialogHook hook);
}  // namespace platform
