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
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Table;

class PlotFx : public mvkCommand {
 public:
  PlotFx();
  ~PlotFx() override;

  bool Build() override;
  bool Verify() override;
  // From the frame (interactive) with the program's run window installed (SetPlotFxRunWindow): the
  // window, from which the points are computed (RunInteractive); otherwise the run by itself.
  bool Execute(bool interactive) override;
  // The editor of the program's interface when one is installed (SetPlotFxEditor), else the object
  // editor.
  bool Edit() override;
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
    // Told the percentage of the points done before each point is started (on the calling thread).
    std::function<void(int)> progress;
    // One trajectory file per point (none when empty): the course of the measured variables over the
    // point's run, a row at its start and at every output step. The points are then computed here, in
    // their order.
    std::vector<kvstring> trajectories;
  };
  // The run over the grid: true when every point was tried, false when stopped (or a count is missing).
  bool RunPoints(const Grid& grid, const RunOptions& options);

  // The result tables of the last run that kept them (one per value of x1).
  const std::vector<std::unique_ptr<Table>>& GetResultTables() const { return tables_; }
  // The protocol file a run by itself writes: "<analysis name>.apr" in the project's folder.
  kvstring DefaultProtocolPath();

  // ===== Editing (the editor's model side) =====
  // A varied row: the scalar, its span text and its number-of-values text (a name or a number with units).
  struct EditRow {
    mvkPassport* scalar = nullptr;
    std::string span;
    std::string count;
  };
  struct EditRecord {
    std::string name;
    std::string command;
    std::vector<EditRow> rows;
    std::vector<mvkPassport*> outputs;
  };
  EditRecord ReadEdit();
  // Whether a picked object may be varied: 1 yes (*span and *count receive the default texts: 0.05 of the
  // current value in current units, and "2"); 0 refused with a desk message naming it (3000/39 shown
  // read-only, 3000/40 not a plain independent scalar); -1 refused silently (no value).
  static int CheckVaried(mvkPassport* obj, std::string* span, std::string* count);
  // The current value of a varied scalar as its row shows it: current units, "%12.5e", a blank, units.
  static std::string CurrentValueText(mvkPassport* scalar);
  // Whether a picked command may be run at the points: false with 5400/8 (not before this analysis in the
  // project's order) or 3000/21 (it cannot run in a sequence).
  bool CheckPickedCommand(mvkPassport* command);
  // Applies an edit as the editor's OK does. A refusal leaves its message on the desk and the project as
  // it was. *changed tells whether the analysis differs from what it was (then the project is modified).
  bool ApplyEdit(const EditRecord& edit, bool* changed);

  // ===== The run window's side =====
  // The points computed for the run window: the tables are kept (with the grid, for the plots), the
  // protocol written when a file is named; afterwards the scalars are back on their own values and the
  // project is prepared again. `progress` is told the percentage of the points done before each point.
  bool RunInteractive(const kvstring& protocol, std::atomic<bool>* abort, std::function<void(int)> progress = {},
                      std::vector<kvstring> trajectories = {});
  // The names of the trajectory files of `points` points: "plotFx<r>_<k>.tbr" in the project's folder.
  static std::vector<kvstring> TrajectoryFileNames(int points, unsigned r);
  // Rows written into the trajectory file of the last point a run reached.
  int LastTrajectoryRows() const { return trajectoryRows_; }
  // The trajectory of grid point (i1, i2) of the last run: measured variable y (an index into the list)
  // against the model time (x < 0) or against measured variable x, in current units, from the point's
  // file. The y column is named "<y>(<x1 name>=<x1><units>[, <x2 name>=<x2><units>])". No rows when the
  // file cannot be read.
  std::unique_ptr<Table> BuildTrajectoryTable(int x, int y, int i1, int i2);
  // The grid of the last run that kept its tables.
  const Grid& LastGrid() const { return lastGrid_; }
  // Drops the result tables and the grid (the run window closes).
  void ReleaseResults();
  // The final-result curves of output y against varied scalar x (indexes into the lists): one curve with
  // one varied scalar; with two, one curve per value of the other scalar, named after it. Each is a table
  // of two columns (x, y) in current units; a failed point is left out, and a curve stops at the first
  // result table without its row. A y index out of range, or an x that is no varied scalar, gives none.
  std::vector<std::unique_ptr<Table>> BuildFinalResultTables(int x, int y);

  // Every command among the object's parameters, and among those commands' parameters, once each.
  static void CollectParameterCommands(mvkPassport* object, std::vector<mvkPassport*>& out);

 private:
  std::atomic<int> progress_{0};
  // The points of the last run whose model run failed.
  std::size_t failedPoints_ = 0;
  std::vector<std::unique_ptr<Table>> tables_;
  Grid lastGrid_;
  std::vector<kvstring> trajectoryFiles_;
  int trajectoryRows_ = 0;
};

namespace velto::studies {
// The windows of the program's interface: the editor (true: the user accepted an edit) and the run
// window (Execute waits until it is gone). Null removes them.
using PlotFxWindow = std::function<bool(PlotFx*)>;
void SetPlotFxEditor(PlotFxWindow editor);
void SetPlotFxRunWindow(PlotFxWindow window);
}  // namespace velto::studies
