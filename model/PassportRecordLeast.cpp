// The passport record of project files (least form): the project-file module supplies the record
// itself. Until then no record is written or read, and both operations answer false.
#include "model/Passport.h"

bool mvkPassport::WritePassport(ProjectBinFile&) { return false; }

bool mvkPassport::ReadPassport(ProjectBinFile&) { return false; }
