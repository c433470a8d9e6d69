#include "experiments/SensorsTable.h"

#include "experiments/FileCommands.h"

#include "expressions/Table.h"
#include "model/BuiltinVariables.h"
#include "model/FlagString.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "platform/WinFiles.h"
#include "desk/InfoDesk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kFinalPosition = 131;
constexpr int kFormatPosition = 4;
constexpr int kBadFormat = 80;

std::optional<NumberFormat>& CommandLineFormat() {
  static std::optional<NumberFormat> format;
  return format;
}

// The text of the table's own number format; empty without one.
kvstring FormatText(mvkPassport* command) {
  auto* s = dynamic_cast<mvkString*>(command->GetParam(kFormatPosition));
  return s ? s->GetString() : kvstring();
}

// The bytes of a file; false when it cannot be read.
bool ReadWhole(const kvstring& path, std::string& out) {
  std::FILE* f = std::fopen(platform::NativePath(path.ToUtf8()).c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  std::size_t n = 0;
  out.clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

namespace velto::experiments {
void SetTableNumberFormat(const NumberFormat* format) {
  if (format)
    CommandLineFormat() = *format;
  else
    CommandLineFormat().reset();
}

namespace {
SensorsTableEditor g_sensorsTableEditor = nullptr;
}  // namespace

void SetSensorsTableEditor(SensorsTableEditor editor) { g_sensorsTableEditor = editor; }
bool HasSensorsTableEditor() { return g_sensorsTableEditor != nullptr; }
}  // namespace velto::experiments

ComSensorsTable::ComSensorsTable() : mvkCommand(295, 5, 180) {}

bool ComSensorsTable::Edit() {
  if (auto editor = velto::experiments::g_sensorsTableEditor) return editor(this);
  return mvkCommand::Edit();
}
ComSensorsTable::~ComSensorsTable() = default;

bool ComSensorsTable::Build() {
  if (GetParam(0) && GetParam(1) && GetParam(2) && ListedObjects(GetParam(2)).empty()) {
    GetInfoDesk()->Add(3000, 47, FullNameOf(this));
    return false;
  }
  NumberFormat format;
  if (!ChooseFormat(&format)) {
    GetInfoDesk()->Add(3000, kBadFormat, FullNameOf(this), FormatText(this));
    return false;
  }
  return true;
}

bool ComSensorsTable::ChooseFormat(NumberFormat* out) {
  const kvstring own = FormatText(this);
  NumberFormat format;
  if (!own.IsEmpty() && !ParseNumberFormat(own, &format)) return false;
  if (CommandLineFormat()) format = *CommandLineFormat();
  *out = format;
  return true;
}

bool ComSensorsTable::Execute(bool) {
  auto* file = dynamic_cast<mvkString*>(GetParam(0));
  auto* command = dynamic_cast<mvkCommand*>(GetParam(1));
  if (!file || !command) return false;
  auto* mode = dynamic_cast<mvkFLAG*>(GetParameterRaw(3));
  const bool finalOnly = mode && !mode->IsAnonymousSystem() && mode->GetValue() == kFinalPosition;
  NumberFormat format;
  if (!ChooseFormat(&format)) {
    GetInfoDesk()->Add(3000, kBadFormat, FullNameOf(this), FormatText(this));
    return false;
  }
  path_ = ProjectRelativeFileName(file->GetString());
  out_ = std::make_unique<platform::FileReplacement>();
  rows_ = 0;
  rowThisRun_ = false;
  outputFailed_ = false;
  if (table_) {
    table_->SetNumberFormat(format.mode, format.width, format.digits);
    for (int j = 0; j < table_->GetNColumns(); ++j) table_->SetColumnDigits(j, -1);
  }
  lastTimes_.clear();
  bool ok = false;
  {
    RunningTaskScope running(this);
    manager* m = GetCurrentManager();
    if (m) m->DisableCommands();
    if (!finalOnly) ResultRowCommands().push_back(this);
    ok = command->Execute(false);
    if (ok && finalOnly) ok = WriteResultRow();
    if (!finalOnly) std::erase(ResultRowCommands(), this);
    if (m) m->EnableCommands();
  }
  if (out_->IsOpen() && !outputFailed_ && !WriteHeldRows()) outputFailed_ = true;
  heldRows_.clear();
  // The rows written are kept when the run failed, with the time it stopped at.
  if (!ok && out_->IsOpen() && !outputFailed_) {
    const saUnits seconds(1.0, 0, 0, 1, 0, 0, 0, 3);
    char when[64];
    std::snprintf(when, sizeof when, "%.15g", ToCurrentUnits(seconds, velto::kernel_link::GetModelTime()));
    if (!out_->Write("\n//stopped at t = " + std::string(when) + seconds.GetUnitsText().str())) outputFailed_ = true;
  }
  if (out_->IsOpen() && !outputFailed_ && !out_->Commit()) outputFailed_ = true;
  if (outputFailed_) {
    GetInfoDesk()->Add(5300, 90, path_);
    ok = false;
    rows_ = 0;
  } else if (rows_ > 0) {
    writtenPath_ = path_;
  }
  out_.reset();
  return ok;
}

bool ComSensorsTable::OpenOutput() {
  if (!out_->Begin(path_.ToUtf8())) return false;
  // A later execution continues the table that the earlier ones wrote.
  std::string earlier;
  if (!writtenPath_.IsEmpty() && writtenPath_ == path_ && ReadWhole(path_, earlier)) {
    if (!out_->Write(earlier)) return false;
    rows_ = 0;
    // Rows follow the names line; a trailing comment line is no row.
    const std::size_t names = earlier.find("\n//");
    for (std::size_t at = names == std::string::npos ? earlier.size() : earlier.find('\n', names + 1);
         at < earlier.size(); at = earlier.find('\n', at + 1))
      if (earlier.compare(at + 1, 2, "//") != 0) ++rows_;
    return true;
  }
  return out_->Write(table_->HeadText({})) != FALSE;
}

bool ComSensorsTable::WriteResultRow() {
  const std::vector<mvkPassport*> sensors = ListedObjects(GetParam(2));
  std::vector<double> row;
  if (!SensorValues(sensors, row)) {
    GetInfoDesk()->Add(3000, 67, FullNameOf(this));
    return false;
  }
  if (!table_) {
    table_ = NewSensorTable(sensors);
    NumberFormat format;
    if (ChooseFormat(&format)) table_->SetNumberFormat(format.mode, format.width, format.digits);
  }
  if (table_->GetNColumns() != static_cast<int>(row.size())) return false;
  if (!out_ || outputFailed_) return false;
  if (!out_->IsOpen() && !OpenOutput()) {
    outputFailed_ = true;
    return false;
  }
  ScaleToColumns(*table_, row);
  KeepTimesApart(sensors, row);
  heldRows_ += table_->RowText(row.data(), static_cast<int>(row.size()));
  if (heldRows_.size() >= kRowBlock && !WriteHeldRows()) {
    outputFailed_ = true;
    return false;
  }
  ++rows_;
  rowThisRun_ = true;
  return true;
}

bool ComSensorsTable::WriteHeldRows() {
  if (heldRows_.empty()) return true;
  const bool written = out_ && out_->Write(heldRows_);
  heldRows_.clear();
  return written;
}

void ComSensorsTable::KeepTimesApart(const std::vector<mvkPassport*>& sensors, const std::vector<double>& row) {
  // Enough digits for any double: more cannot tell two values apart.
  constexpr int kMostDigits = 17;
  const bool first = lastTimes_.size() != row.size();
  if (first) lastTimes_.assign(row.size(), 0.0);
  for (std::size_t j = 0; j < row.size(); ++j) {
    mvkPassport* s = sensors[j] ? sensors[j]->Dereference() : nullptr;
    if (!dynamic_cast<mvkGlobalTime*>(s)) continue;
    const int column = static_cast<int>(j);
    if (!first && row[j] != lastTimes_[j])
      for (int digits = table_->GetColumnDigits(column);
           digits < kMostDigits && table_->CellText(column, row[j]) == table_->CellText(column, lastTimes_[j]);)
        table_->SetColumnDigits(column, ++digits);
    lastTimes_[j] = row[j];
  }
}

bool ComSensorsTable::WriteStartRow() {
  // Only the first run of an execution starts the table; a run that follows another goes on from its
  // last row.
  if (rowThisRun_) return true;
  return WriteResultRow();
}
