// The font chooser: modally as "mvkChooseFont" (a face name only), or as the page "MVKCHOOSEFONT1" of a
// settings sheet bound to a font record (face name, automatic scaling of the font with the window, use of
// the font for the axis scale, and a full font chosen in the system font dialog).
//
// Controls: the face list 101 (the installed scalable faces of the interface's character set), the
// sample 102 ("ABCDEFGabcdefg01234" in the selected face), on the page the boxes 103 (automatic scaling)
// and 104 (for the scale), in the modal form OK 506 and Cancel 507. Switching automatic scaling off opens
// the system font dialog at once; cancelling it switches automatic scaling on again.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinFontDialog.h"
#include "platform/WinTypes.h"

struct FontSettings {
  kvstring faceName;
  bool autoScale = true;      // box 103
  bool applyToScale = false;  // box 104
  LOGFONT font;               // the full font for the non-automatic case
  bool optionsPresent = true;
  int pointSize = 0;          // of the full font, in tenths of a point
};

// Binds the modal chooser to the face name it shows and sets (just before it opens).
void SetFontDialogName(kvstring* name);
// Binds the page to its record (when the page is made) or unbinds it (null, when it is released).
void BindFontSettings(FontSettings* settings);

// The procedure of both forms. The page applies (PSN_APPLY) by storing the selected face; PSN_RESET
// changes nothing. Without a bound face name (and no init parameter) it is the program error "Выбор
// шрифта:нет начального значения".
INT_PTR FontChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The modal chooser over the owner on the name; true when confirmed (the name then holds the face).
bool ChooseFaceName(HWND owner, kvstring* name);
// The system font dialog on the bound record's font (the bound face when the font's face is "None", a
// height of 0 taken as -16), sizes 5 to 28 points; when confirmed the record's point size takes the
// size chosen. True when confirmed.
bool ChooseFullFont(HWND owner);
// Draws the sample of the selected face into control 102 (with the context given, else its own);
// nothing without a selected face.
void DrawFontSample(HWND dialog, HDC dc);
