// The colour dialog: a colour chosen from the full range, starting from a given one.
//
// Who answers: a hook when one is set (tests, scripted runs); otherwise, headless, nobody, and the dialog
// counts as cancelled; otherwise a modal colour dialog on the UI thread, centred over its owner.
#pragma once

#include "platform/WinTypes.h"

#include <functional>

struct CHOOSECOLOR {
  DWORD lStructSize = sizeof(CHOOSECOLOR);
  HWND hwndOwner = nullptr;
  HWND hInstance = nullptr;
  // In: the colour shown first (with CC_RGBINIT); out: the colour chosen.
  COLORREF rgbResult = 0;
  COLORREF* lpCustColors = nullptr;  // 16 colours the dialog offers besides its own; may be null
  DWORD Flags = 0;
  LPARAM lCustData = 0;
  void* lpfnHook = nullptr;
  LPCSTR lpTemplateName = nullptr;
};
using LPCHOOSECOLOR = CHOOSECOLOR*;

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_ANYCOLOR 0x00000100

// TRUE when a colour was chosen (then in rgbResult); FALSE when cancelled.
BOOL ChooseColor(LPCHOOSECOLOR request);

namespace platform {
// Answers the colour dialogs in place of the user: the hook gets the colour shown first and answers
// whether one was chosen, writing it. An empty function removes the hook; returns the one replaced.
using ColorDialogHook = std::function<bool(COLORREF* colour)>;
ColorDialogHook SetColorDialogHook(ColorDialogHook hook);
}  // namespace platform
