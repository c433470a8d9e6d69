#include "experiments/SensorsTable.h"

#include "expressions/Table.h"
#include "model/FlagString.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/geometry/Point.h"
#include "model/geometry/Vector.h"
#include "shell/core/InfoDesk.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

kvstring FullName(mvkPassport* obj) {
  kvstring name;
  if (obj) obj->GetFullName(name);
  return name;
}

std::vector<mvkPassport*> ListItems(mvkPassport* list) {
  std::vector<mvkPassport*> out;
  if (!list) return out;
  if (list->GetType(false) != 3) return {list};
  for (int i = 0; i < list->GetParameterCount(); ++i)
    if (mvkPassport* item = list->GetParam(i)) out.push_back(item);
  return out;
}

constexpr int kFinalPosition = 131;

// A named sensor's full name; the text of an unnamed one (a formula written in the list).
kvstring ColumnName(mvkPassport* obj) {
  auto* v = dynamic_cast<mvkBaseVariable*>(obj);
  if (obj->GetNameIndex() == -1 && v) return v->GetText();
  return FullName(obj);
}

// A relative name is taken in the project's folder.
kvstring TableFileName(const kvstring& name) {
  if (name.IsEmpty() || name[0] == '/') return name;
  project* p = GetCurrentProject();
  manager* m = p ? p->GetManager() : nullptr;
  if (!m) return name;
  const kvstring path = m->GetFileName();
  const kvstring file = GetFileNameOfPath(path);
  return path.Left(path.Length() - file.Length()) + name;
}

}  // namespace

ComSensorsTable::ComSensorsTable() : mvkCommand(295, 4, 180) {}
ComSensorsTable::~ComSensorsTable() = default;

bool ComSensorsTable::Build() {
  if (GetParam(0) && GetParam(1) && GetParam(2) && ListItems(GetParam(2)).empty()) {
    GetInfoDesk()->Add(3000, 47, FullName(this));
    return false;
  }
  return true;
}

bool ComSensorsTable::Execute(bool) {
  auto* file = dynamic_cast<mvkString*>(GetParam(0));
  auto* command = dynamic_cast<mvkCommand*>(GetParam(1));
  if (!file || !command) return false;
  auto* mode = dynamic_cast<mvkFLAG*>(GetParameterRaw(3));
  const bool finalOnly = mode && !mode->IsAnonymousSystem() && mode->GetValue() == kFinalPosition;
  table_.reset();
  bool ok = false;
  {
    RunningTaskScope running(this);
    manager* m = GetCurrentManager();
    if (m) m->DisableCommands();
    if (!finalOnly) ResultRowCommands().push_back(this);
    ok = command->Execute(false);
    if (ok && finalOnly) ok = WriteResultRow();
    if (ok && table_) table_->WriteText(TableFileName(file->GetString()), {});
    if (!finalOnly) std::erase(ResultRowCommands(), this);
    if (m) m->EnableCommands();
  }
  return ok;
}

bool ComSensorsTable::WriteResultRow() {
  const std::vector<mvkPassport*> sensors = ListItems(GetParam(2));
  std::vector<double> row(sensors.size());
  for (std::size_t i = 0; i < sensors.size(); ++i) {
    auto* v = dynamic_cast<mvkBaseVariable*>(sensors[i]);
    if (!v || !v->GetCachedValue(&row[i])) {
      GetInfoDesk()->Add(3000, 67, FullName(this));
      return false;
    }
  }
  if (!table_) {
    const int n = static_cast<int>(sensors.size());
    table_ = std::make_unique<Table>(n, 0, false);
    for (int i = 0; i < n; ++i) {
      table_->SetName(i, ColumnName(sensors[i]));
      if (const saUnits* u = sensors[i]->GetUnits()) table_->SetsaUnits(i, *u);
    }
  }
  return table_->AddRow(row.data());
}
