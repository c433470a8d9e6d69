#include "model/TypeCodes.h"
#include "studies/PlotFx.h"

#include "studies/StudyRuns.h"
#include "studies/StudyValues.h"

#include "desk/InfoDesk.h"
#include "experiments/FileCommands.h"
#include "expressions/Table.h"
#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "model/AssemblyLeast.h"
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

}  // namespace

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
    if (IsStopRequested(true) || (options.abort && options.abort->load())) stopped = true;
    return stopped;
  };
  std::vector<velto::studies::StudyOutcome> outcomes;
  {
    RunningTaskScope running(this);
    outcomes = velto::studies::GetStudyRunner().Run(function, points, stop);
  }
  std::vector<double> row(nOut + 1, 0.0);
  for (std::size_t k = 0; k < outcomes.size(); ++k) {
    const velto::studies::StudyOutcome& o = outcomes[k];
    const bool ok = o.ok && o.outputs.size() == nOut;
    std::fill(row.begin(), row.end(), 0.0);
    if (ok) {
      for (std::size_t c = 0; c < nOut; ++c) row[c] = o.outputs[c];
      row[nOut] = 1.0;
    } else {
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

bool PlotFx::Execute(bool) {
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
  const bool result = RunPoints(grid, options);
  if (m) m->EnableCommands(true);
  progress_ = 0;
  // The varied scalars show their own values again, and the project is prepared from them.
  LeaveResearch(p);
  for (mvkPassport* scalar : ListedObjects(GetParam(0))) ClearStudy(scalar);
  if (p && p->Fixation(true, true)) velto::kernel::KernelSendAll(6027, 0, 0);
  return result;
}
