// The cells of report lists edited in place (texted/ListCellEdit.h): the commit of a value typed over one
// of an object's parameters. A committed parameter is recorded in the project's undo archive first, so
// that every edit made in a list can be taken back one by one.
#pragma once

#include "kvcore/kvstring.h"

class mvkPassport;

namespace velto::objman {

// Writes a value typed in a report list over parameter `position` of `object`: the text is read as an
// object of the kind the position requires (a number with units or a formula for a scalar position),
// the object's present parameters are recorded in the project's undo archive, the read object takes the
// position and the object is rebuilt and checked. False, with the desk message pending and the object
// as it was, when the text does not read or the object refuses the value.
bool CommitParameterCell(mvkPassport* object, int position, const kvstring& text);

}  // namespace velto::objman
