// The project-file record of an object built from a table file: its passport record and, in a packed
// project file, the table itself after it, so that a packed project opens without its table files.
// Used by the function, line and surface kinds that read tables (T is Table or Table2).
#pragma once

#include "storage/ProjectBinFile.h"
#include "model/Passport.h"

#include <memory>

namespace velto::expressions {

template <class T>
bool WritePassportAndTable(mvkPassport& obj, ProjectBinFile& file, const std::unique_ptr<T>& table) {
  if (!obj.mvkPassport::WritePassport(file)) return false;
  if (!file.IsPacked()) return true;
  // A table not read yet is read now; when its file cannot be read, its reader has said why.
  if (!table && !obj.Verify()) return false;
  return table && table->Save(file);
}

// Reads such a record. Outside a packed file the object builds itself from its table file and
// `embedded` is false; in a packed file the table is read into `table` (kept as it was when the read
// fails) and the caller finishes the object from it.
template <class T>
bool ReadPassportAndTable(mvkPassport& obj, ProjectBinFile& file, std::unique_ptr<T>& table, bool& embedded) {
  embedded = file.IsPacked();
  if (!obj.ReadPassportData(file, !embedded)) return false;
  if (!embedded) return true;
  auto fresh = std::make_unique<T>();
  if (!fresh->Load(file)) return false;
  table = std::move(fresh);
  return true;
}

}  // namespace velto::expressions
