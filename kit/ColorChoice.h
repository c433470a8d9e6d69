// The simple colour chooser ("mvkChooseColorSimple"): a colour index of the fixed palette picked from its
// hundred swatches (buttons 101..200, ten to a row; the button id less 101 is the index), the chosen
// colour shown in the sample 300.
#pragma once

#include "platform/WinTypes.h"

// The dialog's procedure: a swatch makes its index the current one; OK (506) ends with it, Cancel (507)
// with -1. Swatches and the sample are painted on WM_DRAWITEM, a swatch holding the focus with a black
// border.
INT_PTR SimpleColorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the dialog over the owner from the index; the index chosen (0..99), or -1 when cancelled.
int ChooseColorIndex(HWND owner, int initial);

// The system colour dialog for a plain colour, fully open and starting from *colour, over the owner (the
// frame without one), offering the program's 16 custom colours and keeping what the user made of them.
// True with the colour chosen in *colour; false (and *colour as it was) when cancelled.
bool ChooseColorDialog(COLORREF* colour, HWND owner);
