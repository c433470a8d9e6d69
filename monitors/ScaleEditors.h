// The editors of the linear and logarithmic spectrum scales. Each kind has one dialog procedure serving
// two templates: the main one ("SPECTR_TYPE1_MAIN", "SPECTR_TYPE2_MAIN", with the object's name), opened
// modeless when a scale object of the project is edited, and the page ("SPECTR_TYPE1", "SPECTR_TYPE2"),
// opened modally by the spectrum dialogs on a scale of their own.
//
// The dialog never writes numbers into the scale: every text typed into a value field becomes, when the
// field is read back, a scalar of the project (of the scale, for a scale outside any project) that the
// scale references at the parameter's position. Beside each value it shows the value the band layout
// accepts, and below them the band centres or edges. Cancel gives every position its object back.
#pragma once

#include "platform/WinTypes.h"

class OmegaSpectrum;

namespace velto::monitors {

INT_PTR LinearScaleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR LogScaleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The page of the scale's kind, modal; true when the user confirmed (the scale then verifies).
bool RunScalePage(OmegaSpectrum* scale);
// Edits a linear or logarithmic scale object in its main template and tells the open windows what became
// of it (6039, 6036, 6038). A new scale (not yet in the project) gets the kind's defaults first and is in
// the project afterwards either way. True when a change was recorded.
bool EditScaleObject(OmegaSpectrum* scale);
// The window of the open editor of a kind (0 linear, 1 logarithmic); null when none is open.
HWND OpenScaleEditor(int kind);
// Makes EditScaleObject the Edit of the linear and logarithmic scales.
void InstallScaleEditors();

}  // namespace velto::monitors
