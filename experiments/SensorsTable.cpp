#include "experiments/SensorsTable.h"

#include "experiments/FileCommands.h"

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

constexpr int kFinalPosition = 131;

}  // namespace

ComSensorsTable::ComSensorsTable() : mvkCommand(295, 4, 180) {}
ComSensorsTable::~ComSensorsTable() = default;

bool ComSensorsTable::Build() {
  if (GetParam(0) && GetParam(1) && GetParam(2) && ListedObjects(GetParam(2)).empty()) {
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
  bool ok = false;
  {
    RunningTaskScope running(this);
    manager* m = GetCurrentManager();
    if (m) m->DisableCommands();
    if (!finalOnly) ResultRowCommands().push_back(this);
    ok = command->Execute(false);
    if (ok && finalOnly) ok = WriteResultRow();
    if (ok && table_) {
      const kvstring path = ProjectRelativeFileName(file->GetString());
      if (!table_->WriteText(path, {})) {
        GetInfoDesk()->Add(5300, 90, path);
        ok = false;
      }
    }
    if (!finalOnly) std::erase(ResultRowCommands(), this);
    if (m) m->EnableCommands();
  }
  return ok;
}

bool ComSensorsTable::WriteResultRow() {
  const std::vector<mvkPassport*> sensors = ListedObjects(GetParam(2));
  std::vector<double> row;
  if (!SensorValues(sensors, row)) {
    GetInfoDesk()->Add(3000, 67, FullName(this));
    return false;
  }
  if (!table_) table_ = NewSensorTable(sensors);
  if (table_->GetNColumns() != static_cast<int>(row.size())) return false;
  return table_->AddRow(row.data());
}
