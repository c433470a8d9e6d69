// The font dialog: a face and a size in points chosen from the fonts installed, and the list of the
// faces that scale (outline fonts).
//
// Who answers: a hook when one is set (tests, scripted runs); otherwise, headless, nobody, and the dialog
// counts as cancelled; otherwise a modal font dialog on the UI thread over its owner.
#pragma once

#include "platform/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

struct CHOOSEFONT {
  DWORD lStructSize = sizeof(CHOOSEFONT);
  HWND hwndOwner = nullptr;
  // In and out: the face (CP1251) and the size in tenths of a point.
  char faceName[32] = {};
  INT iPointSize = 0;
  DWORD Flags = 0;
  // Sizes offered, in points (with CF_LIMITSIZE).
  INT nSizeMin = 0;
  INT nSizeMax = 0;
};
using LPCHOOSEFONT = CHOOSEFONT*;

#define CF_SCREENFONTS 0x00000001
#define CF_BOTH 0x00000003
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CF_LIMITSIZE 0x00002000
#define CF_SCRIPTSONLY 0x00000400

// TRUE when a font was chosen (then in faceName and iPointSize); FALSE when cancelled.
BOOL ChooseFont(LPCHOOSEFONT request);

namespace platform {
// The faces of the outline fonts installed (CP1251 names), sorted, each once.
std::vector<std::string> ScalableFontFaces();
// Answers the font dialogs in place of the user: the hook gets the face and size shown first and answers
// whether a font was chosen, writing them. An empty function removes the hook; returns the one replaced.
using FontDialogHook = std::function<bool(std::string* face, int* tenthsOfPoint)>;
FontDialogHook SetFontDialogHook(FontDialogHook hook);
}  // namespace platform
