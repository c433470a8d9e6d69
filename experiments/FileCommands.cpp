#include "experiments/FileCommands.h"

#include "experiments/ExportFunction.h"
#include "expressions/Table.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/saFile.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <cmath>

namespace {

using velto::kinds::kListType;
// Desk messages of the commands (group 3000) and of a table that cannot be written (5300).
constexpr int kRowHasUnits = 62;
constexpr int kRowBelowOne = 63;
constexpr int kRowBeyondTable = 64;
constexpr int kColumnsDiffer = 65;
constexpr int kDimensionDiffers = 66;
constexpr int kSensorWithoutValue = 67;
constexpr int kNotWritten = 90;

// A named sensor's full name; the text of an unnamed one (a formula written in the list).
kvstring ColumnName(mvkPassport* obj) {
  auto* v = dynamic_cast<mvkBaseVariable*>(obj);
  if (obj->GetNameIndex() == -1 && v) return v->GetText();
  return FullNameOf(obj);
}

bool ValueOf(mvkPassport* obj, double* out) {
  auto* v = dynamic_cast<mvkBaseVariable*>(obj);
  if (!v) return false;
  try {
    return v->GetCachedValue(out);
  } catch (const VeltoException&) {
    return false;
  }
}

void Message(int number, mvkPassport* command) { GetInfoDesk()->Add(3000, number, FullNameOf(command)); }

// Holds the running-task slot when it is free and the user commands locked, for its lifetime.
class CommandBracket {
 public:
  explicit CommandBracket(mvkCommand* command)
      : taken_(GetRunningTask() == nullptr), manager_(GetCurrentManager()) {
    if (taken_) SetRunningTask(command);
    if (manager_) manager_->DisableCommands(true);
  }
  ~CommandBracket() {
    if (taken_) SetRunningTask(nullptr);
    if (manager_) manager_->EnableCommands(true);
  }
  CommandBracket(const CommandBracket&) = delete;
  CommandBracket& operator=(const CommandBracket&) = delete;

 private:
  bool taken_;
  manager* manager_;
};

kvstring StringParam(mvkPassport* command, int i) {
  auto* s = dynamic_cast<mvkString*>(command->GetParam(i));
  return s ? s->GetString() : kvstring();
}

}  // namespace

kvstring ProjectRelativeFileName(const kvstring& name) {
  if (name.IsEmpty() || name[0] == '/') return name;
  project* p = GetCurrentProject();
  manager* m = p ? p->GetManager() : nullptr;
  if (!m) return name;
  const kvstring path = m->GetFileName();
  const kvstring file = GetFileNameOfPath(path);
  return path.Left(path.Length() - file.Length()) + name;
}

std::vector<mvkPassport*> ListedObjects(mvkPassport* list) {
  std::vector<mvkPassport*> out;
  if (!list) return out;
  if (list->GetType(false) != kListType) return {list};
  for (int i = 0; i < list->GetParameterCount(); ++i)
    if (mvkPassport* item = list->GetParam(i)) out.push_back(item);
  return out;
}

std::unique_ptr<Table> NewSensorTable(const std::vector<mvkPassport*>& sensors) {
  const int n = static_cast<int>(sensors.size());
  auto table = std::make_unique<Table>(n, 0, false);
  for (int i = 0; i < n; ++i) {
    table->SetName(i, ColumnName(sensors[static_cast<std::size_t>(i)]));
    // The column is written in the current unit system: its record keeps the dimension and takes the
    // SI size of the current unit, so that its header names the unit the numbers are written in.
    const saUnits* u = sensors[static_cast<std::size_t>(i)]->GetUnits();
    saUnits column = u ? *u : saUnits{};
    column.factor = FromCurrentUnits(column, 1.0);
    table->SetsaUnits(i, column);
  }
  return table;
}

void ScaleToColumns(const Table& table, std::vector<double>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const saUnits* u = table.GetColumnUnits(static_cast<int>(i));
    if (u && u->factor != 0.0) values[i] /= u->factor;
  }
}

bool SensorValues(const std::vector<mvkPassport*>& sensors, std::vector<double>& values) {
  values.assign(sensors.size(), 0.0);
  for (std::size_t i = 0; i < sensors.size(); ++i)
    if (!ValueOf(sensors[i], &values[i])) return false;
  return true;
}

// ===================== ComReadFromFile =====================

ComReadFromFile::ComReadFromFile() : mvkCommand(251, 3, -1) {}
ComReadFromFile::~ComReadFromFile() = default;

bool ComReadFromFile::CanExecute() { return GetCurrentProject() != nullptr; }

bool ComReadFromFile::ReadTable(const kvstring& path) {
  table_ = std::make_unique<Table>();
  saFFile file(path, "r");
  ++reads_;
  if (!table_->Read(&file)) {
    table_.reset();
    return false;
  }
  return true;
}

bool ComReadFromFile::Verify() {
  if (!GetParam(0) || !GetParam(1) || !GetParam(2) || GetRunningTask()) return true;
  const kvstring name = StringParam(this, 0);
  mvkPassport* rowScalar = GetParam(1);
  double v = 0.0;
  if (!ValueOf(rowScalar, &v)) return false;
  const kvstring path = ProjectRelativeFileName(name);
  const bool changed = HasFileChanged(path, &heldTime_);
  if (name != heldName_ || !table_ || changed) {
    if (!ReadTable(path)) return false;
  }
  heldName_ = name;
  if (const saUnits* u = rowScalar->GetUnits(); u && !u->IsDimensionless()) {
    Message(kRowHasUnits, this);
    return false;
  }
  if (!(v >= 1.0)) {
    Message(kRowBelowOne, this);
    return false;
  }
  if (v >= static_cast<double>(table_->GetRowCount()) + 1.0) {
    Message(kRowBeyondTable, this);
    return false;
  }
  const std::vector<mvkPassport*> scalars = ListedObjects(GetParam(2));
  if (static_cast<int>(scalars.size()) != table_->GetNColumns()) {
    Message(kColumnsDiffer, this);
    return false;
  }
  for (std::size_t i = 0; i < scalars.size(); ++i) {
    const saUnits* u = scalars[i]->GetUnits();
    const saUnits* column = table_->GetColumnUnits(static_cast<int>(i));
    if (!(u ? *u : saUnits{}).IsSameDimension(column ? *column : saUnits{})) {
      const kvstring self = FullNameOf(this), scalar = FullNameOf(scalars[i]);
      const std::int32_t number = static_cast<std::int32_t>(i) + 1;
      GetInfoDesk()->AddMessage(3000, kDimensionDiffers, InfoDesk::kText, &self, InfoDesk::kText, &scalar,
                                InfoDesk::kInt, &number);
      return false;
    }
  }
  return true;
}

bool ComReadFromFile::Execute(bool) {
  const std::vector<mvkPassport*> scalars = ListedObjects(GetParam(2));
  double v = 0.0;
  if (!ValueOf(GetParam(1), &v)) return false;
  bool ok = false;
  {
    CommandBracket bracket(this);
    const kvstring path = ProjectRelativeFileName(StringParam(this, 0));
    if ((HasFileChanged(path, &heldTime_) || !table_) && !ReadTable(path)) return false;
    // The row and the columns are checked again: the file may have changed since Verify.
    const double row = std::floor(v) - 1.0;
    if (!(row >= 0.0)) {
      Message(kRowBelowOne, this);
      return false;
    }
    if (row >= table_->GetRowCount()) {
      Message(kRowBeyondTable, this);
      return false;
    }
    if (static_cast<int>(scalars.size()) != table_->GetNColumns()) {
      Message(kColumnsDiffer, this);
      return false;
    }
    std::vector<double> values(scalars.size());
    for (std::size_t i = 0; i < scalars.size(); ++i)
      values[i] = table_->GetCElement(static_cast<int>(i), static_cast<int>(row));
    ok = ExportFunction::Call(GetParam(2), nullptr, nullptr, 1, values.data(), nullptr, false) == 0;
    GetInfoDesk()->Flush();
  }
  return ok;
}

// ===================== ComWriteToFile =====================

ComWriteToFile::ComWriteToFile() : mvkCommand(252, 2, -1) {}
ComWriteToFile::~ComWriteToFile() = default;

bool ComWriteToFile::Verify() {
  if (!GetParam(0) || !GetParam(1) || GetRunningTask()) return true;
  InfoDesk* desk = GetInfoDesk();
  const int level = desk->GetCount();
  table_ = std::make_unique<Table>();
  saFFile file(ProjectRelativeFileName(StringParam(this, 0)), "r");
  if (table_->Read(&file)) {
    if (table_->GetNColumns() != static_cast<int>(ListedObjects(GetParam(1)).size())) {
      desk->SetTop(level);
      Message(kColumnsDiffer, this);
      return false;
    }
  } else {
    table_.reset();
  }
  desk->SetTop(level);
  return true;
}

bool ComWriteToFile::Execute(bool) {
  const kvstring path = ProjectRelativeFileName(StringParam(this, 0));
  const std::vector<mvkPassport*> sensors = ListedObjects(GetParam(1));
  std::vector<double> values;
  {
    CommandBracket bracket(this);
    if (!SensorValues(sensors, values)) {
      Message(kSensorWithoutValue, this);
      return false;
    }
    if (!table_) table_ = NewSensorTable(sensors);
    if (table_->GetNColumns() != static_cast<int>(values.size())) {
      Message(kColumnsDiffer, this);
      return false;
    }
    ScaleToColumns(*table_, values);
    table_->AddRow(values.data());
    if (!table_->WriteText(path, {})) {
      GetInfoDesk()->Add(5300, kNotWritten, path);
      return false;
    }
  }
  return true;
}
