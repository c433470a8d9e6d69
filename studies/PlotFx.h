// The parametric analysis ("plotFx", 301/21): another command repeated over a grid of values of one or
// two scalars of the model, recording the final values of chosen measured variables at every point.
//
// Parameters: 0 the list of varied scalars (x1, then x2), 1 their spans (in each scalar's units), 2 their
// numbers of values (dimensionless, at least 2), 3 the measured variables, 4 the command run at each
// point. The values of a scalar run from its own value to own value + span in steps of span / (count − 1);
// the points go x1 outer, x2 inner: point k = i1·c2 + i2.
//
// Each point is one evaluation of the model as a function (the varied scalars take the point's values as
// study values, the project is prepared again, the command runs, the variables are read) through the
// study runner, which may compute the points in any order and gives them back in order. A point whose run
// fails is no error of the analysis: its messages are reported (5200/39), its row holds zeros with
// "error" 0, and the analysis goes on. A stop request ends it before the next point (the points computed
// stay). Afterwards the scalars are back on their own values and the project is prepared again.
//
// Result tables (one per value of x1, one row per value of x2): the measured variables in the current
// unit system, then the column "error" (1 computed, 0 failed). The protocol (*.apr, code page 1251):
// the title (language text 273), "<text 45>:<project file>", "<text 294>:<n>", the header row of the
// varied scalars and the variables (full name and unit text, right-aligned in max(15, length) columns,
// each followed by two blanks), then a row per successful point in scientific notation with 7 digits,
// each beginning with a line end; no line end after the last row.
//
// Run inside another command (a sequence, another analysis) the analysis keeps nothing: no tables, no
// protocol. Run by itself without its run window (the batch line), it writes its protocol beside the
// project as "<analysis name>.apr" and keeps its result tables.
#pragma once

#include "experiments/Command.h"

#include <atomic>
#include <memory>
#include <vector>

class Table;

class PlotFx : public mvkCommand {
 public:
  PlotFx();
  ~PlotFx() override;

  bool Build() override;
  bool Verify() override;
  bool Execute(bool interactive) override;
  bool ShowsProgressBar() override { return true; }
  int GetProgress() override { return progress_.load(); }

  // The grid of the current parameters: values1 (c1 values of x1), values2 (c2 values of x2, empty with
  // one varied scalar). False when a count or a span has no value.
  struct Grid {
    std::vector<double> values1;
    std::vector<double> values2;
    int PointCount() const { return static_cast<int>(values1.size() * (values2.empty() ? 1 : values2.size())); }
  };
  bool MakeGrid(Grid* grid);

  // What a run keeps: the result tables, and the protocol file (none when empty).
  struct RunOptions {
    bool tables = false;
    kvstring protocol;
    std::atomic<bool>* abort = nullptr;
  };
  // The run over the grid: true when every point was tried, false when stopped (or a count is missing).
  bool RunPoints(const Grid& grid, const RunOptions& options);

  // The result tables of the last run that kept them (one per value of x1).
  const std::vector<std::unique_ptr<Table>>& GetResultTables() const { return tables_; }
  // The protocol file a run by itself writes: "<analysis name>.apr" in the project's folder.
  kvstring DefaultProtocolPath();

  // Every command among the object's parameters, and among those commands' parameters, once each.
  static void CollectParameterCommands(mvkPassport* object, std::vector<mvkPassport*>& out);

 private:
  std::atomic<int> progress_{0};
  std::vector<std::unique_ptr<Table>> tables_;
};
