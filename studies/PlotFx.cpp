#include "model/TypeCodes.h"
#include "studies/PlotFx.h"

#include "studies/StudyRuns.h"
#include "studies/StudyValues.h"

#include "desk/InfoDesk.h"
#include "experiments/FileCommands.h"
#include "experiments/BinaryTable.h"
#include "expressions/Table.h"
#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "desk/VeltoError.h"
#include "model/AssemblyLeast.h"
#include "model/ModelBridge.h"
#include "model/NameTable.h"
#include "model/FlagString.h"
#include "model/ModelLinks.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/saList.h"
#include "platform/WinFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace kl = velto::kernel_link;
using velto::studies::FullName;
using velto::studies::ValueOf;

using velto::studies::ClearStudy;
using velto::studies::LeaveResearch;
using velto::studies::Right;
using velto::studies::Number;
using velto::studies::ResText;
using velto::studies::DimensionOf;

namespace {

using velto::kinds::kValueType;
using velto::kinds::kSensorType;
using velto::kinds::kCommandType;
constexpr int kPlotFxKind = 21;

// Language texts of the protocol's title lines.
constexpr int kTitleText = 273;
constexpr int kProjectText = 45;
constexpr int kVariedCountText = 294;
// The time's label in trajectory plots.
constexpr int kTimeText = 29;

// Desk messages (group 3000 unless said otherwise).
constexpr int kNestedOrNotInSequence = 21;
constexpr int kNoOutputs = 24;
constexpr int kVariedCount = 25;
constexpr int kSpanCount = 26;
constexpr int kSpanUnits = 27;
constexpr int kCountUnits = 28;
constexpr int kCountCount = 29;
constexpr int kCountBelowTwo = 32;
constexpr int kNotByNumber = 40;
constexpr int kIndirectVaried = 68;
constexpr int kOutputNotSensor = 78;

// The numbers of values: each count's value truncated; false when one has no value.
bool Counts(mvkPassport* counts, std::size_t n, std::vector<int>& out) {
  out.clear();
  const std::vector<mvkPassport*> items = ListedObjects(counts);
  for (std::size_t i = 0; i < n; ++i) {
    double c = 0.0;
    if (i >= items.size() || !ValueOf(items[i], &c) || !std::isfinite(c)) return false;
    out.push_back(static_cast<int>(std::trunc(c)));
  }
  return true;
}

// Stands in the list of commands that record rows while a point runs: every row goes into the point's
// trajectory file. A row that cannot be written stops the analysis before its next point.
class TrajectoryTaker : public mvkCommand {
 public:
  TrajectoryTaker(BinaryTable* file, int* rows, std::atomic<bool>* failed)
      : mvkCommand(0, 0, -1), file_(file), rows_(rows), failed_(failed) {}
  bool Execute(bool) override { return false; }
  bool WriteResultRow() override {
    if (file_->GetMode() != BinaryFile::kWrite) return true;
    if (!file_->WriteRow()) {
      failed_->store(true);
      return false;
    }
    ++*rows_;
    return true;
  }
  bool WriteStartRow() override { return WriteResultRow(); }

 private:
  BinaryTable* file_;
  int* rows_;
  std::atomic<bool>* failed_;
};

velto::studies::PlotFxWindow& PfxEditorWindow() {
  static velto::studies::PlotFxWindow window;
  return window;
}
velto::studies::PlotFxWindow& PfxRunWindow() {
  static velto::studies::PlotFxWindow window;
  return window;
}

std::string PfxTrimmed(const std::string& text) {
  const std::size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
}

// The text a span or a number of values is shown with: its name, or the defining text of an unnamed value.
std::string PfxValueText(mvkPassport* obj) {
  if (!obj) return {};
  if (obj->GetNameIndex() != -1) return FullName(obj).ToUtf8();
  if (auto* value = dynamic_cast<mvkBaseVariable*>(obj)) return PfxTrimmed(value->GetText().ToUtf8());
  return {};
}

std::string PfxFormat(short width, short precision, double x) {
  char out[64] = {};
  FormatFloatSpec(width, precision, x, out);
  return out;
}

}  // namespace

namespace velto::studies {
void SetPlotFxEditor(PlotFxWindow editor) { PfxEditorWindow() = std::move(editor); }
void SetPlotFxRunWindow(PlotFxWindow window) { PfxRunWindow() = std::move(window); }
}  // namespace velto::studies

PlotFx::PlotFx() : mvkCommand(kPlotFxKind, 5, 313) {}
PlotFx::~PlotFx() = default;

void PlotFx::CollectParameterCommands(mvkPassport* object, std::vector<mvkPassport*>& out) {
  if (!object) return;
  for (int i = 0; i < object->GetParameterCount(); ++i) {
    mvkPassport* p = object->GetParameterRaw(i);
    if (!p) continue;
    // The lists of a command hold commands too (a sequence's members).
    if (p->GetType(false) != kCommandType) {
      for (mvkPassport* item : ListedObjects(p))
        if (item && item != p && item->GetType(false) == kCommandType &&
            std::find(out.begin(), out.end(), item) == out.end()) {
          out.push_back(item);
          CollectParameterCommands(item, out);
        }
      continue;
    }
    if (std::find(out.begin(), out.end(), p) != out.end()) continue;
    out.push_back(p);
    CollectParameterCommands(p, out);
  }
}

bool PlotFx::Verify() {
  InfoDesk* desk = GetInfoDesk();
  // A task running another command does not look at an analysis it does not use.
  if (mvkCommand* running = GetRunningTask(); running && running != this) {
    saList<mvkPassport> users = AllUsers();
    if (!users.Contains(running)) return true;
  }
  const std::vector<mvkPassport*> varied = ListedObjects(GetParam(0));
  const std::vector<mvkPassport*> spans = ListedObjects(GetParam(1));
  const std::vector<mvkPassport*> counts = ListedObjects(GetParam(2));
  const std::size_t n = varied.size();
  if (n < 1 || n > 2) {
    desk->Add(3000, kVariedCount, FullName(this));
    return false;
  }
  if (spans.size() != n) {
    desk->Add(3000, kSpanCount, FullName(this));
    return false;
  }
  if (counts.size() != n) {
    desk->Add(3000, kCountCount, FullName(this));
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    mvkPassport* s = varied[i];
    if (s->IsIndirect()) {
      desk->Add(3000, kIndirectVaried, FullName(this));
      return false;
    }
    mvkPassport* definition = s->GetParameterRaw(0);
    if ((definition && definition->GetType(false) != kValueType) || s->GetDependLevel(false) != 0) {
      desk->Add(3000, kNotByNumber, FullName(s));
      return false;
    }
    if (!spans[i]->ChangeUnits(DimensionOf(s))) {
      desk->Add(3000, kSpanUnits, FullName(this));
      return false;
    }
    if (!counts[i]->ChangeUnits(saUnits())) {
      desk->Add(3000, kCountUnits, FullName(this));
      return false;
    }
    double c = 0.0;
    if (!ValueOf(counts[i], &c)) return false;
    if (!(c >= 2.0)) {
      desk->Add(3000, kCountBelowTwo, FullName(this));
      return false;
    }
  }
  for (mvkPassport* output : ListedObjects(GetParam(3)))
    if (output->GetType(false) != kSensorType) {
      desk->Add(3000, kOutputNotSensor, FullName(this));
      return false;
    }
  std::vector<mvkPassport*> commands;
  CollectParameterCommands(this, commands);
  for (mvkPassport* c : commands)
    if (c == this || c->GetSubtype() == kPlotFxKind) {
      desk->Add(3000, kNestedOrNotInSequence, FullName(this), FullName(c));
      return false;
    }
  return true;
}

bool PlotFx::Build() {
  InfoDesk* desk = GetInfoDesk();
  if (ListedObjects(GetParam(3)).empty()) {
    desk->Add(3000, kNoOutputs, FullName(this));
    return false;
  }
  auto* command = dynamic_cast<mvkCommand*>(GetParam(4));
  if (!command) {
    desk->Add(5400, 3, FullName(this));
    return false;
  }
  if (!command->CanRunInSequence()) {
    desk->Add(3000, kNestedOrNotInSequence, FullName(this), FullName(command));
    return false;
  }
  if (GetOwner() && !AssemblyContains(GetOwner(), command, true)) {
    desk->Add(5400, 37, FullName(this));
    return false;
  }
  return Verify();
}

bool PlotFx::MakeGrid(Grid* grid) {
  const std::vector<mvkPassport*> varied = ListedObjects(GetParam(0));
  const std::vector<mvkPassport*> spans = ListedObjects(GetParam(1));
  const std::size_t n = std::min<std::size_t>(varied.size(), 2);
  std::vector<int> counts;
  if (n == 0 || !Counts(GetParam(2), n, counts)) return false;
  std::vector<double>* values[2] = {&grid->values1, &grid->values2};
  grid->values1.clear();
  grid->values2.clear();
  for (std::size_t i = 0; i < n; ++i) {
    double x0 = 0.0, span = 0.0;
    if (i >= spans.size() || !ValueOf(varied[i], &x0) || !ValueOf(spans[i], &span)) return false;
    const int c = std::max(counts[i], 1);
    const double h = c == 1 ? 0.0 : span / (c - 1);
    for (int j = 0; j < c; ++j) values[i]->push_back(x0 + j * h);
  }
  return true;
}

kvstring PlotFx::DefaultProtocolPath() {
  kvstring name = GetName();
  if (name.IsEmpty()) name = "plotFx"_kv;
  return ProjectRelativeFileName(name + ".apr");
}

bool PlotFx::RunPoints(const Grid& grid, const RunOptions& options) {
  InfoDesk* desk = GetInfoDesk();
  progress_ = 0;
  velto::studies::StudyFunction function;
  function.command = dynamic_cast<mvkCommand*>(GetParam(4));
  function.inputs = ListedObjects(GetParam(0));
  function.outputs = ListedObjects(GetParam(3));
  if (function.inputs.size() > 2) function.inputs.resize(2);
  const std::size_t n = function.inputs.size();
  const std::size_t nOut = function.outputs.size();
  if (!function.command || n == 0 || grid.values1.empty() || (n == 2) != !grid.values2.empty()) return false;

  const std::size_t c1 = grid.values1.size();
  const std::size_t c2 = grid.values2.empty() ? 1 : grid.values2.size();
  std::vector<std::vector<double>> points;
  points.reserve(c1 * c2);
  for (std::size_t i1 = 0; i1 < c1; ++i1)
    for (std::size_t i2 = 0; i2 < c2; ++i2) {
      std::vector<double> x = {grid.values1[i1]};
      if (n == 2) x.push_back(grid.values2[i2]);
      points.push_back(std::move(x));
    }
  const std::size_t total = points.size();

  // The result tables: the variables in current units, then "error".
  tables_.clear();
  if (options.tables) {
    for (std::size_t i = 0; i < c1; ++i) {
      std::unique_ptr<Table> columns = NewSensorTable(function.outputs);
      auto table = std::make_unique<Table>(static_cast<int>(nOut + 1), 0, false);
      for (int c = 0; c < static_cast<int>(nOut); ++c) {
        table->SetName(c, columns->GetName(c));
        if (const saUnits* u = columns->GetColumnUnits(c)) table->SetsaUnits(c, *u);
      }
      table->SetName(static_cast<int>(nOut), "error"_kv);
      tables_.push_back(std::move(table));
    }
  }

  // The protocol's head.
  std::vector<mvkPassport*> columns = function.inputs;
  columns.insert(columns.end(), function.outputs.begin(), function.outputs.end());
  std::vector<std::size_t> widths;
  std::string text;
  std::FILE* protocol = nullptr;
  if (!options.protocol.IsEmpty()) {
    protocol = std::fopen(platform::NativePath(options.protocol.ToUtf8()).c_str(), "wb");
    if (!protocol) {
      desk->Add(5300, 90, options.protocol);
    } else {
      kvstring projectFile;
      if (manager* m = GetCurrentManager()) projectFile = m->GetFileName();
      text = ResText(kTitleText) + "\n" + ResText(kProjectText) + ":" + projectFile.str() + "\n" +
             ResText(kVariedCountText) + ":" + std::to_string(n) + "\n";
      for (mvkPassport* column : columns) {
        const std::string head = FullName(column).str() + DimensionOf(column).GetUnitsText().str();
        widths.push_back(std::max<std::size_t>(15, head.size()));
        text += Right(head, widths.back()) + "  ";
      }
    }
  }

  // The points, in any order; their rows in grid order.
  bool stopped = false;
  std::size_t asked = 0;
  const auto stop = [&]() {
    progress_ = static_cast<int>(asked * 100 / total);
    ++asked;
    if (options.progress) options.progress(progress_.load());
    if (IsStopRequested(true) || (options.abort && options.abort->load())) stopped = true;
    return stopped;
  };
  // With trajectory files the points run here, in order: before each point its file is made ready.
  const bool withFiles = options.trajectories.size() == total;
  std::vector<mvkBaseVariable*> recorded;
  for (mvkPassport* o : function.outputs) recorded.push_back(dynamic_cast<mvkBaseVariable*>(o));
  BinaryTable file;
  std::atomic<bool> writeFailed{false};
  trajectoryRows_ = 0;
  TrajectoryTaker taker(&file, &trajectoryRows_, &writeFailed);
  const auto next = [&]() {
    if (withFiles) file.Close();
    if (writeFailed.load()) stopped = true;
    const std::size_t k = asked;
    if (stop() || !withFiles) return stopped;
    trajectoryRows_ = 0;
    file.SetFileName(options.trajectories[k]);
    if (!file.SetVariables(recorded, true)) stopped = true;
    return stopped;
  };
  std::vector<velto::studies::StudyOutcome> outcomes;
  {
    RunningTaskScope running(this);
    if (withFiles) {
      ResultRowCommands().push_back(&taker);
      velto::studies::SerialStudyRunner here;
      outcomes = here.Run(function, points, next);
      std::erase(ResultRowCommands(), &taker);
      file.Close();
    } else {
      outcomes = velto::studies::GetStudyRunner().Run(function, points, stop);
    }
  }
  std::vector<double> row(nOut + 1, 0.0);
  failedPoints_ = 0;
  for (std::size_t k = 0; k < outcomes.size(); ++k) {
    const velto::studies::StudyOutcome& o = outcomes[k];
    const bool ok = o.ok && o.outputs.size() == nOut;
    std::fill(row.begin(), row.end(), 0.0);
    if (ok) {
      for (std::size_t c = 0; c < nOut; ++c) row[c] = o.outputs[c];
      row[nOut] = 1.0;
    } else {
      ++failedPoints_;
      std::string values;
      for (std::size_t c = 0; c < n; ++c)
        values += (c ? ", " : "") + Number(ToCurrentUnits(DimensionOf(function.inputs[c]), points[k][c]));
      desk->Add(5200, 39, FullName(this), kvstring(std::to_string(k + 1)), kvstring(values),
                kvstring::FromUtf8(o.message));
    }
    if (options.tables) {
      Table& table = *tables_[k / c2];
      std::vector<double> cells = row;
      for (std::size_t c = 0; c < nOut; ++c) {
        const saUnits* u = table.GetColumnUnits(static_cast<int>(c));
        if (u && u->factor != 0.0) cells[c] /= u->factor;
      }
      table.AddRow(cells.data());
    }
    if (protocol && ok) {
      text += "\n";
      for (std::size_t c = 0; c < n; ++c)
        text += Right(Number(ToCurrentUnits(DimensionOf(columns[c]), points[k][c])), widths[c]) + "  ";
      for (std::size_t c = 0; c < nOut; ++c)
        text += Right(Number(ToCurrentUnits(DimensionOf(columns[n + c]), o.outputs[c])), widths[n + c]) + "  ";
    }
    progress_ = static_cast<int>((k + 1) * 100 / total);
  }
  stopped = stopped || outcomes.size() < total;
  if (protocol) {
    const bool written = std::fwrite(text.data(), 1, text.size(), protocol) == text.size();
    if (std::fclose(protocol) != 0 || !written) desk->Add(5300, 90, options.protocol);
  }
  if (stopped) desk->Add(5200, 34, FullName(this));
  return !stopped;
}

bool PlotFx::Execute(bool interactive) {
  if (interactive && PfxRunWindow()) {
    if (!Verify()) return false;
    return PfxRunWindow()(this);
  }
  manager* m = GetCurrentManager();
  project* p = GetCurrentProject();
  // By itself (not inside another command) the analysis keeps its tables and writes its protocol.
  const bool alone = GetRunningTask() == nullptr;
  Grid grid;
  if (!MakeGrid(&grid)) return false;
  if (m) m->DisableCommands(true);
  RunOptions options;
  if (alone) {
    options.tables = true;
    options.protocol = DefaultProtocolPath();
  }
  bool result = RunPoints(grid, options);
  // By itself the analysis fails when a point failed (its row is missing from the protocol).
  if (result && alone && failedPoints_ > 0) {
    GetInfoDesk()->Add(5200, 38, FullName(this), kvstring(std::to_string(failedPoints_)),
                       kvstring(std::to_string(grid.PointCount())));
    GetInfoDesk()->Flush();
    result = false;
  }
  if (m) m->EnableCommands(true);
  progress_ = 0;
  // The varied scalars show their own values again, and the project is prepared from them.
  LeaveResearch(p);
  for (mvkPassport* scalar : ListedObjects(GetParam(0))) ClearStudy(scalar);
  if (p && p->Fixation(true, true)) velto::kernel::KernelSendAll(6027, 0, 0);
  return result;
}

bool PlotFx::RunInteractive(const kvstring& protocol, std::atomic<bool>* abort, std::function<void(int)> progress,
                            std::vector<kvstring> trajectories) {
  manager* m = GetCurrentManager();
  project* p = GetCurrentProject();
  ReleaseResults();
  Grid grid;
  if (!MakeGrid(&grid)) return false;
  if (m) m->DisableCommands(true);
  RunOptions options;
  options.tables = true;
  options.protocol = protocol;
  options.abort = abort;
  options.progress = std::move(progress);
  options.trajectories = std::move(trajectories);
  const bool result = RunPoints(grid, options);
  lastGrid_ = std::move(grid);
  trajectoryFiles_ = std::move(options.trajectories);
  if (m) m->EnableCommands(true);
  LeaveResearch(p);
  for (mvkPassport* scalar : ListedObjects(GetParam(0))) ClearStudy(scalar);
  if (p && p->Fixation(true, true)) velto::kernel::KernelSendAll(6027, 0, 0);
  return result;
}

void PlotFx::ReleaseResults() {
  tables_.clear();
  trajectoryFiles_.clear();
  trajectoryRows_ = 0;
  lastGrid_ = Grid();
  progress_ = 0;
}

std::vector<std::unique_ptr<Table>> PlotFx::BuildFinalResultTables(int x, int y) {
  std::vector<std::unique_ptr<Table>> out;
  const std::vector<mvkPassport*> varied = ListedObjects(GetParam(0));
  const std::vector<mvkPassport*> outputs = ListedObjects(GetParam(3));
  const std::size_t n = std::min<std::size_t>(varied.size(), 2);
  if (x < 0 || static_cast<std::size_t>(x) >= n || y < 0 || static_cast<std::size_t>(y) >= outputs.size() ||
      tables_.empty() || lastGrid_.values1.size() != tables_.size())
    return out;
  const std::size_t c1 = tables_.size();
  const std::size_t c2 = lastGrid_.values2.empty() ? 1 : lastGrid_.values2.size();
  const int nOut = static_cast<int>(outputs.size());
  const saUnits xDim = DimensionOf(varied[static_cast<std::size_t>(x)]);
  const saUnits* yUnits = tables_[0]->GetColumnUnits(y);
  const kvstring yName = tables_[0]->GetName(y);
  const double xFactor = ToCurrentUnits(xDim, 1.0);
  // A curve of (x, y) pairs, its y column named as given.
  const auto curve = [&](const kvstring& name, const std::vector<std::pair<double, double>>& points) {
    auto t = std::make_unique<Table>(2, 0, false);
    t->SetName(0, FullName(varied[static_cast<std::size_t>(x)]));
    t->SetsaUnits(0, xDim);
    t->SetName(1, name);
    if (yUnits) t->SetsaUnits(1, *yUnits);
    for (const auto& [a, b] : points) {
      const double row[2] = {a * xFactor, b};
      t->AddRow(row);
    }
    return t;
  };
  const auto computed = [&](const Table& t, int r) { return t.GetCElement(nOut, r) != 0.0; };
  // The other scalar's value in a curve's name: "(<name>=<value><units>)".
  const auto named = [&](mvkPassport* other, double value) {
    const saUnits dim = DimensionOf(other);
    return kvstring(yName.str() + "(" + FullName(other).str() + "=" + PfxFormat(12, 4, ToCurrentUnits(dim, value)) +
                    dim.GetUnitsText().str() + ")");
  };
  if (n == 1) {
    std::vector<std::pair<double, double>> points;
    for (std::size_t i1 = 0; i1 < c1; ++i1) {
      const Table& t = *tables_[i1];
      if (t.GetRowCount() == 0) break;
      if (computed(t, 0)) points.emplace_back(lastGrid_.values1[i1], t.GetCElement(y, 0));
    }
    out.push_back(curve(yName, points));
    return out;
  }
  if (x == 1) {
    for (std::size_t i1 = 0; i1 < c1; ++i1) {
      const Table& t = *tables_[i1];
      std::vector<std::pair<double, double>> points;
      for (int r = 0; r < t.GetRowCount() && static_cast<std::size_t>(r) < c2; ++r)
        if (computed(t, r)) points.emplace_back(lastGrid_.values2[static_cast<std::size_t>(r)], t.GetCElement(y, r));
      if (!points.empty()) out.push_back(curve(named(varied[0], lastGrid_.values1[i1]), points));
    }
    return out;
  }
  for (std::size_t i2 = 0; i2 < c2; ++i2) {
    std::vector<std::pair<double, double>> points;
    for (std::size_t i1 = 0; i1 < c1; ++i1) {
      const Table& t = *tables_[i1];
      if (static_cast<std::size_t>(t.GetRowCount()) <= i2) break;
      if (computed(t, static_cast<int>(i2)))
        points.emplace_back(lastGrid_.values1[i1], t.GetCElement(y, static_cast<int>(i2)));
    }
    if (!points.empty()) out.push_back(curve(named(varied[1], lastGrid_.values2[i2]), points));
  }
  return out;
}

// ===== Editing =====

bool PlotFx::Edit() {
  if (!PfxEditorWindow()) return mvkCommand::Edit();
  return PfxEditorWindow()(this);
}

PlotFx::EditRecord PlotFx::ReadEdit() {
  EditRecord r;
  if (GetNameIndex() != -1) {
    r.name = GetName().ToUtf8();
  } else if (project* p = GetCurrentProject(); p && p->GetRoot()) {
    kvstring generated;
    p->GenerateName(generated, p->GetRoot()->GetTableObject(), kCommandType);
    r.name = generated.ToUtf8();
  }
  if (mvkPassport* command = GetParam(4)) r.command = FullName(command).ToUtf8();
  const std::vector<mvkPassport*> varied = ListedObjects(GetParam(0));
  const std::vector<mvkPassport*> spans = ListedObjects(GetParam(1));
  const std::vector<mvkPassport*> counts = ListedObjects(GetParam(2));
  for (std::size_t i = 0; i < varied.size(); ++i)
    r.rows.push_back({varied[i], i < spans.size() ? PfxValueText(spans[i]) : std::string(),
                      i < counts.size() ? PfxValueText(counts[i]) : std::string()});
  r.outputs = ListedObjects(GetParam(3));
  return r;
}

std::string PlotFx::CurrentValueText(mvkPassport* scalar) {
  double x = 0.0;
  if (!ValueOf(scalar, &x)) return {};
  const saUnits dim = DimensionOf(scalar);
  return PfxTrimmed(PfxFormat(12, 5, ToCurrentUnits(dim, x))) + " " + PfxTrimmed(dim.GetUnitsText().ToUtf8());
}

int PlotFx::CheckVaried(mvkPassport* obj, std::string* span, std::string* count) {
  if (!obj) return -1;
  InfoDesk* desk = GetInfoDesk();
  if (obj->IsFlag4()) {
    desk->Add(3000, 39, FullName(obj));
    return 0;
  }
  mvkPassport* definition = obj->GetParameterCount() > 0 ? obj->GetParameterRaw(0) : nullptr;
  if ((definition && definition->GetType(false) != kValueType) || obj->GetDependLevel(false) != 0 ||
      !velto::model::IsCompatibleType(121, obj)) {
    desk->Add(3000, kNotByNumber, FullName(obj));
    return 0;
  }
  double x = 0.0;
  if (!ValueOf(obj, &x)) return -1;
  const saUnits dim = DimensionOf(obj);
  if (span)
    *span = PfxTrimmed(PfxFormat(12, 5, ToCurrentUnits(dim, 0.05 * x))) + " " + PfxTrimmed(dim.GetUnitsText().ToUtf8());
  if (count) *count = "2";
  return 1;
}

bool PlotFx::CheckPickedCommand(mvkPassport* command) {
  project* p = GetCurrentProject();
  if (!p || !command) return false;
  p->Renumber(true);
  if (command->GetNumber() >= GetNumber()) {
    GetInfoDesk()->AddMessage(5400, 8);
    return false;
  }
  auto* c = dynamic_cast<mvkCommand*>(command);
  if (!c || !c->CanRunInSequence()) {
    GetInfoDesk()->Add(3000, kNestedOrNotInSequence, FullName(this), FullName(command));
    return false;
  }
  return true;
}

bool PlotFx::ApplyEdit(const EditRecord& edit, bool* changed) {
  if (changed) *changed = false;
  project* p = GetCurrentProject();
  InfoDesk* desk = GetInfoDesk();
  if (!p || !p->GetRoot()) return false;
  mvkPassport* root = p->GetRoot();
  p->Renumber(true);
  const int own = GetNumber();

  // The checks that need no new object, in the order of the editor's fields.
  const kvstring newName = kvstring::FromUtf8(PfxTrimmed(edit.name));
  const bool renamed = GetNameIndex() == -1 || !(newName == GetName());
  if (renamed && newName.IsEmpty()) {
    desk->AddMessage(5400, 4);
    return false;
  }
  if (renamed && !IsIdentifier(newName)) {
    desk->Add(5400, 52, newName);
    return false;
  }
  if (renamed && !velto::model::ValidateName(newName.ToUtf8().c_str(), this)) return false;
  const std::string commandText = PfxTrimmed(edit.command);
  mvkPassport* command = commandText.empty() ? nullptr : root->FindChild(kvstring::FromUtf8(commandText));
  if (!command || command->GetType(false) != kCommandType) {
    desk->AddMessage(5400, 3);
    return false;
  }
  if (command->GetNumber() > own) {
    desk->AddMessage(5400, 8);
    return false;
  }
  if (edit.outputs.empty()) {
    desk->Add(3000, kNoOutputs, newName);
    return false;
  }
  if (edit.rows.empty() || edit.rows.size() > 2) {
    desk->Add(3000, kVariedCount, newName);
    return false;
  }

  // The spans and numbers of values: a name of the project (defined before the analysis), or a new value
  // read from the text. New objects stand before the analysis in the order the text reader places them
  // (the varied list, the spans with their list, the numbers with theirs, the measured list) and go again
  // when the edit is refused.
  std::vector<mvkPassport*> made;
  const auto adopt = [&](mvkPassport* obj) {
    mvkPassport::MarkAnonymous(obj, false);
    if (!obj->GetOwner()) root->SetChild(obj, false);
    p->InsertBefore(this, obj);
    made.push_back(obj);
  };
  const auto rollback = [&]() {
    for (auto it = made.rbegin(); it != made.rend(); ++it) p->Remove(*it);
    p->Renumber(true);
    return false;
  };
  const auto makeList = [&](const std::vector<mvkPassport*>& items) {
    auto* list = new mvkList(static_cast<int>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) list->SetParameter(static_cast<std::int16_t>(i), items[i], false);
    adopt(list);
    return list;
  };
  const auto resolve = [&](const std::string& raw) -> mvkPassport* {
    const std::string text = PfxTrimmed(raw);
    if (text.empty()) return nullptr;
    if (mvkPassport* named = root->FindChild(kvstring::FromUtf8(text))) {
      if (named->GetNumber() >= own || !velto::model::IsCompatibleType(121, named)) return nullptr;
      return named;
    }
    const int before = desk->GetCount();
    mvkPassport* value = velto::model::FindOrMakeScalar(text, root);
    desk->SetTop(before);
    if (!value) return nullptr;
    if (mvkPassport* number = value->GetParameterCount() > 0 ? value->GetParameterRaw(0) : nullptr;
        number && number != value && number->IsIndirect() && number->HasUsers() <= 1)
      adopt(number);
    adopt(value);
    if (!velto::model::IsCompatibleType(121, value)) return nullptr;
    return value;
  };
  std::vector<mvkPassport*> varied, spans, counts;
  for (const EditRow& row : edit.rows) varied.push_back(row.scalar);
  mvkList* variedList = makeList(varied);
  for (const EditRow& row : edit.rows) {
    mvkPassport* span = resolve(row.span);
    if (!span) {
      desk->AddMessage(5400, 7);
      return rollback();
    }
    spans.push_back(span);
  }
  mvkList* spanList = makeList(spans);
  for (const EditRow& row : edit.rows) {
    mvkPassport* count = resolve(row.count);
    if (!count) {
      desk->AddMessage(5400, 7);
      return rollback();
    }
    counts.push_back(count);
  }
  mvkList* countList = makeList(counts);
  mvkList* outputList = makeList(edit.outputs);

  // The analysis takes the new parameters; a refused Build puts the previous ones back.
  mvkPassport* before[5] = {GetParameterRaw(0), GetParameterRaw(1), GetParameterRaw(2), GetParameterRaw(3),
                            GetParameterRaw(4)};
  const std::vector<std::string> oldSpans = [&] {
    std::vector<std::string> t;
    for (mvkPassport* s : ListedObjects(before[1])) t.push_back(PfxValueText(s));
    for (mvkPassport* c : ListedObjects(before[2])) t.push_back(PfxValueText(c));
    return t;
  }();
  SetParameter(0, variedList, false);
  SetParameter(1, spanList, false);
  SetParameter(2, countList, false);
  SetParameter(3, outputList, false);
  SetParameter(4, command, false);
  if (!Build()) {
    for (int i = 0; i < 5; ++i) SetParameter(static_cast<std::int16_t>(i), before[i], false);
    return rollback();
  }

  // Accepted: what changed, then the previous lists and the values no longer used go.
  std::vector<std::string> newSpans;
  for (mvkPassport* s : spans) newSpans.push_back(PfxValueText(s));
  for (mvkPassport* c : counts) newSpans.push_back(PfxValueText(c));
  const bool differs = renamed || before[4] != command || ListedObjects(before[0]) != varied ||
                       ListedObjects(before[3]) != edit.outputs || oldSpans != newSpans;
  std::vector<mvkPassport*> oldValues = ListedObjects(before[1]);
  for (mvkPassport* c : ListedObjects(before[2])) oldValues.push_back(c);
  for (mvkPassport* list : {before[0], before[1], before[2], before[3]})
    if (list && list->IsIndirect() && !list->HasUsers()) p->Remove(list);
  for (mvkPassport* value : oldValues)
    if (mvkPassport::IsLiveObject(value) && value->IsIndirect() && !value->HasUsers()) {
      mvkPassport* number = value->GetParameterCount() > 0 ? value->GetParameterRaw(0) : nullptr;
      p->Remove(value);
      if (number && mvkPassport::IsLiveObject(number) && number->IsIndirect() && !number->HasUsers()) p->Remove(number);
    }
  if (renamed) {
    bool nameChanged = false;
    ReadObjectNameText(newName, this, &nameChanged);
  }
  if (GetOwner()) GetOwner()->RegisterWorker(this);
  if (changed) *changed = differs;
  if (differs) {
    if (manager* m = GetCurrentManager()) m->SetModified(true);
    velto::model::SendAll(6036, 0, 0);
  }
  return true;
}

std::vector<kvstring> PlotFx::TrajectoryFileNames(int points, unsigned r) {
  std::vector<kvstring> names;
  for (int k = 0; k < points; ++k)
    names.push_back(ProjectRelativeFileName(kvstring("plotFx" + std::to_string(r) + "_" + std::to_string(k) + ".tbr")));
  return names;
}

std::unique_ptr<Table> PlotFx::BuildTrajectoryTable(int x, int y, int i1, int i2) {
  auto curve = std::make_unique<Table>(2, 0, false);
  const std::vector<mvkPassport*> varied = ListedObjects(GetParam(0));
  const std::vector<mvkPassport*> outputs = ListedObjects(GetParam(3));
  const int nOut = static_cast<int>(outputs.size());
  const std::size_t c1 = lastGrid_.values1.size();
  const std::size_t c2 = lastGrid_.values2.empty() ? 1 : lastGrid_.values2.size();
  if (y < 0 || y >= nOut || x >= nOut || tables_.empty() || i1 < 0 || i2 < 0 || static_cast<std::size_t>(i1) >= c1 ||
      static_cast<std::size_t>(i2) >= c2 || varied.empty())
    return curve;
  const std::size_t k = static_cast<std::size_t>(i1) * c2 + static_cast<std::size_t>(i2);
  const Table& columns = *tables_[0];
  // The columns: the time or variable x, then variable y, each in current units.
  double factors[2] = {1.0, 1.0};
  const auto take = [&](int c, int from) {
    curve->SetName(c, columns.GetName(from));
    if (const saUnits* u = columns.GetColumnUnits(from)) {
      curve->SetsaUnits(c, *u);
      if (u->factor != 0.0) factors[c] = 1.0 / u->factor;
    }
  };
  if (x < 0) {
    const saUnits seconds(1.0, 0, 0, 1, 0, 0, 0, 3);
    curve->SetName(0, kvstring(ResText(kTimeText)));
    curve->SetsaUnits(0, seconds);
    factors[0] = ToCurrentUnits(seconds, 1.0);
  } else {
    take(0, x);
  }
  take(1, y);
  if (k < trajectoryFiles_.size()) {
    BinaryTable file;
    if (file.Open(trajectoryFiles_[k], BinaryFile::kRead, false)) {
      file.LoadSensorTable(x < 0, {columns.GetName(y)}, factors, *curve, x < 0 ? kvstring() : columns.GetName(x),
                           nullptr);
      file.Close();
    }
  }
  // "<y>(<x1>=<value><units>[, <x2>=<value><units>])"
  std::string name = columns.GetName(y).str() + "(";
  for (std::size_t i = 0; i < std::min<std::size_t>(varied.size(), 2); ++i) {
    const saUnits dim = DimensionOf(varied[i]);
    const double value = i == 0 ? lastGrid_.values1[static_cast<std::size_t>(i1)]
                                : lastGrid_.values2[static_cast<std::size_t>(i2)];
    name += (i ? ", " : "") + FullName(varied[i]).str() + "=" + PfxFormat(12, 4, ToCurrentUnits(dim, value)) +
            dim.GetUnitsText().str();
  }
  curve->SetName(1, kvstring(name + ")"));
  return curve;
}
