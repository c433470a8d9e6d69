// The colour dialog: a colour chosen from the full range, starting from a given one.
//
// Who answers: a hook when one is set (tests, scripted runs); otherwise, headless, nobody, and the dialog
// counts as cancelled; otherwise a modal colour dialog on the UI thread, centred over its owner. The 16
// custom colours (lpCustColors) are offered and what the user made of them is written back in place,
// also when the dialog is cancelled.
//
// A hook procedure (CC_ENABLEHOOK with lpfnHook) makes the dialog a window of this layer whose messages
// go to the hook first (a nonzero answer is the message's result): WM_INITDIALOG with the CHOOSECOLOR as
// lParam once the window is made (the hook may move and size it and make child dialogs on it: they are
// shown between the colours and the dialog's buttons); WM_COMMAND IDOK or IDCANCEL when the user presses
// OK or Cancel, before the dialog lets them go: a nonzero answer keeps it open; WM_DESTROY when it goes.
// OK is the dialog's control 1 and Cancel its control 2. Headless, such a dialog is shown only while a
// modal dialog hook is set (tests); the dialog with a hook goes to that hook as "CHOOSECOLOR" once shown.
#pragma once

#include "platform/WinTypes.h"

#include <functional>

using LPCCHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSECOLOR {
  DWORD lStructSize = sizeof(CHOOSECOLOR);
  HWND hwndOwner = nullptr;
  HWND hInstance = nullptr;
  // In: the colour shown first (with CC_RGBINIT); out: the colour chosen.
  COLORREF rgbResult = 0;
  COLORREF* lpCustColors = nullptr;  // 16 colours the dialog offers besides its own; may be null
  DWORD Flags = 0;
  LPARAM lCustData = 0;
  LPCCHOOKPROC lpfnHook = nullptr;
  LPCSTR lpTemplateName = nullptr;
};
using LPCHOOSECOLOR = CHOOSECOLOR*;

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_ENABLEHOOK 0x00000010
#define CC_ANYCOLOR 0x00000100

// TRUE when a colour was chosen (then in rgbResult); FALSE when cancelled.
BOOL ChooseColor(LPCHOOSECOLOR request);

namespace platform {
// Answers the colour dialogs in place of the user: the hook gets the colour shown first and answers
// whether one was chosen, writing it. An empty function removes the hook; returns the one replaced.
using ColorDialogHook = std::function<bool(COLORREF* colour)>;
ColorDialogHook SetColorDialogHook(ColorDialogHook hook);
}  // namespace platform
