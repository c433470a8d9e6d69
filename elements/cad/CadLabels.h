// What the imported objects share when they read a CAD document: label entries, locations as the
// model's transforms, names and the desk messages of binding. Kernel types appear here, so only the
// sources of this folder include it.
#pragma once

#include "kvcore/kvstring.h"
#include "kvcore/trans.h"

#include <TDF_Label.hxx>
#include <TopLoc_Location.hxx>

class mvkPassport;
namespace cadbridge {
class ExDoc;
}

namespace velto::cad {

// The label's entry in the document's label tree ("0:1:1:2").
kvstring EntryOf(const TDF_Label& label);
// The label of an entry, never created; a null label when the document has none of that entry.
TDF_Label LabelOf(const cadbridge::ExDoc& doc, const kvstring& entry);
// A location as a model transform: the rotation from its vectorial part (columns), the origin from its
// translation times `scale` (0.001 turns the document's millimetres into metres).
trans LocationToTrans(const TopLoc_Location& location, double scale);
// Desk message (3300, number) with the object's full dotted name.
void DeskWithName(int number, mvkPassport* object);
// The text of the string object at the object's parameter 0 (resolved); empty without one.
kvstring EntryParameter(mvkPassport* object);

}  // namespace velto::cad
