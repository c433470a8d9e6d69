// The cells of report lists edited in place: the check a typed text must pass for its column's kind, and
// the commit of a value typed over one of an object's parameters. A committed parameter is recorded in
// the project's undo archive first, so that every edit made in a list can be taken back one by one.
#pragma once

#include "kvcore/kvstring.h"

class mvkPassport;

namespace velto::objman {

// The kinds of the columns of a report list.
enum CellKind {
  kCellNone = 0,         // not edited
  kCellNumber = 1,       // a number (also every kind not listed here)
  kCellUnits = 2,        // a units text (its dimension is checked by the list's owner)
  kCellText = 3,         // any text
  kCellDigits = 4,       // a number typed with digits only
  kCellValue = 6,        // units read as a value: "1 " and the text must read ("[mm]")
  kCellObject = 7,       // an object description: the text must build an object ("1.5 [mm]", a formula)
  kCellReadOnly = 8,     // shown for selecting and copying; nothing is written
};

// Whether the typed text may be written into a cell of that kind. An empty text always may (the cell is
// emptied). A text that is not a number in a number column adds desk message (5400, 45); a value that
// does not read adds the reader's message.
bool CheckCellText(int kind, const kvstring& text);

// Writes a value typed in a report list over parameter `position` of `object`: the text is read as an
// object of the kind the position requires (a number with units or a formula for a scalar position),
// the object's present parameters are recorded in the project's undo archive, the read object takes the
// position and the object is rebuilt and checked. False, with the desk message pending and the object
// as it was, when the text does not read or the object refuses the value.
bool CommitParameterCell(mvkPassport* object, int position, const kvstring& text);

}  // namespace velto::objman
