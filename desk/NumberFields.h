// Number fields of dialogs: a field's whole text read as a number, and a field refused with a message
// from the desk while the focus stays on it.
#pragma once

#include "platform/WinTypes.h"

namespace velto {

// The whole text as a finite number written without a locale: blanks around it and a leading sign
// allowed, nothing else. False (value untouched) for an empty text, trailing characters, infinity, NaN
// or a number out of the range of double.
bool ReadNumberText(const char* text, double* value);
// The text of the dialog's item `id` read as ReadNumberText does.
bool ReadNumberField(HWND dialog, int id, double* value);
// Refuses a field: the desk message 5400/`number` in a warning box over the dialog (caption resource
// text `caption`), then the focus back on the item `id` with its text selected (id 0: the focus is left
// where it is).
void RefuseField(HWND dialog, int id, int number, int caption = 44);

}  // namespace velto
