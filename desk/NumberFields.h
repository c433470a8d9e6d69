// Number fields of dialogs: a field's whole text read as a number, and a field refused with a message
// from the desk while the focus stays on it.
#pragma once

#include "platform/WinTypes.h"

#include <optional>
#include <string>

namespace velto {

// A desk message by group and number; group 0: none.
struct DeskRefusal {
  int group = 0;
  int number = 0;
};

// The whole text as a finite number written without a locale: blanks around it and a leading sign
// allowed, nothing else. False (value untouched) for an empty text, trailing characters, infinity, NaN
// or a number out of the range of double.
bool ReadNumberText(const char* text, double* value);
// A number with an optional unit in square brackets after it ("0.5", "2 [ms]", "1e-3[ s ]"), written
// without a locale: blanks around either allowed, a leading sign allowed. The unit comes back as the text
// between the brackets without the blanks around it ("s"; "" for "[]"), and empty (no value) without
// brackets: what it means is the caller's to judge. False (value and unit untouched) for any other text,
// infinity, NaN or a number out of the range of double; then the refusal, when it names a group, is
// queued on the desk.
bool ReadNumberWithUnitText(const char* text, double* value, std::optional<std::string>* unit,
                            DeskRefusal refusal = {});
// The text of the dialog's item `id` read as ReadNumberText does.
bool ReadNumberField(HWND dialog, int id, double* value);
// Refuses a field: the desk message 5400/`number` in a warning box over the dialog (caption resource
// text `caption`), then the focus back on the item `id` with its text selected (id 0: the focus is left
// where it is).
void RefuseField(HWND dialog, int id, int number, int caption = 44);

}  // namespace velto
