// Small text rules of the object editor's value field: dotted names, plain numbers and the units a
// plain number typed into a cell with units is given; and the size of a text as the editor draws it.
#pragma once

#include "kvcore/kvstring.h"

namespace velto::editor {

// A name, or names joined by points ("a.b_1"): each part a letter (Cyrillic of code page 1251 included)
// or "_" followed by letters, digits or "_". The empty text is not one.
bool IsDottedIdentifier(const kvstring& text);

// A number as the user types it: optional sign, digits with an optional decimal point and an optional
// exponent, surrounding blanks allowed; nothing else (no units, no names, no operators).
bool IsPlainNumber(const kvstring& text);

// The text read for a cell: a plain number gets the cell's units text (" [m]") appended; any other
// text, and any text for a cell without units, is read as typed.
kvstring WithCellUnits(const kvstring& text, const kvstring& unitsText);

// The width and height of a text in the font the editor's rows and its cell hint are drawn in.
struct EditorTextExtent {
  int width = 0;
  int height = 0;
};
EditorTextExtent MeasureEditorText(const kvstring& text);

}  // namespace velto::editor
