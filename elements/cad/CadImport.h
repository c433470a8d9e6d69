// The import of a STEP or IGES file into the current project.
#pragma once

#include "kvcore/kvstring.h"

class assembly;

namespace velto::cad {

// fileType 1 reads STEP, 2 IGES; any other is a programming error ("manager::DoImport: Incorrect type
// of file") answered with false. The file is translated into a CAD document saved beside it
// ("<name>.vbg", desk message (3300, 8); a document that cannot be saved: (3300, 2) and false). Then,
// when there is a project and the user agrees to (3300, 9), an assembly of that document placed at the
// origin of the root assembly is added to the project and built (a failure leaves the objects made so
// far and queues (3300, 10)). True in every other case, a file that cannot be read included.
// `made` gets the new assembly (null when none was made).
bool DoImport(int fileType, const kvstring& fileName, assembly** made = nullptr);

}  // namespace velto::cad
