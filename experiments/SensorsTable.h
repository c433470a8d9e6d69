// The sensor-table command.
//
// ComSensorsTable (301/295, "sensorsTable"): 0 the table file name (a string; a relative name is taken in
// the project's folder), 1 the command to run, 2 the list of sensors, 3 the trace mode ("allPositions:"
// 130, the default, or "finalPosition:" 131), 4 the number format of the table ("numberFormat", a string
// such as "%23.15e"; the table's default "%13.5e" without one). It runs its command non-interactively and
// records the listed sensors in a text table (*.tbl), columns named after the sensors and written in the
// current unit system: in "allPositions:" mode a row for the state the run starts from and one at every
// output step of the run, in "finalPosition:" mode one row at its end.
//
// The rows are not held: they go to a temporary file beside the table as they come, which replaces the
// table when the command ends. A command that fails after rows were written still leaves them, followed
// by a comment line with the model time at which it stopped; one that wrote no row leaves the previous
// file as it was. A later execution continues the table its earlier ones wrote (the rows of that file
// come first). The number format given on the program's command line (SetTableNumberFormat) is used by
// every table in place of its own.
// Desk messages: 3000/47 an empty sensor list (Build), 3000/80 a number format that does not read
// (Build), 3000/67 a sensor without a value (a row), 5300/90 a table that cannot be written (the previous
// file is kept whole; the command fails).
#pragma once

#include "experiments/Command.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class Table;
struct NumberFormat;
namespace platform {
class FileReplacement;
}

class ComSensorsTable : public mvkCommand {
 public:
  ComSensorsTable();
  ~ComSensorsTable() override;
  bool Build() override;
  bool Execute(bool interactive) override;
  bool WriteResultRow() override;
  bool WriteStartRow() override;
  // The sensor-table editor when the interface installed one, else the object editor.
  bool Edit() override;
  // The columns of the table (names, units, number format); null before the first row.
  const Table* GetTable() const { return table_.get(); }
  // The rows of the table file the last execution wrote, earlier executions' rows included.
  long GetRowCount() const { return rows_; }

 private:
  // The number format the table is written in: the command line's, else the command's own, else the
  // default; false when the command's own does not read.
  bool ChooseFormat(NumberFormat* out);
  // Opens the temporary file of this execution and writes the head (and the earlier rows); false when
  // it cannot be written.
  bool OpenOutput();
  // Gives the model-time columns of a row about to be written the digits that tell its time from the
  // last row's (a long run's consecutive times can agree in the format's digits).
  void KeepTimesApart(const std::vector<mvkPassport*>& sensors, const std::vector<double>& row);
  // Writes the rows held back (they go to the file in blocks of kRowBlock bytes); false when they could
  // not be written.
  bool WriteHeldRows();
  static constexpr std::size_t kRowBlock = 64 * 1024;

  std::unique_ptr<Table> table_;
  std::unique_ptr<platform::FileReplacement> out_;
  kvstring path_;          // the table file of the execution in progress
  kvstring writtenPath_;   // the table file the last execution wrote
  long rows_ = 0;          // rows in the file of the execution in progress
  bool rowThisRun_ = false;
  bool outputFailed_ = false;
  std::vector<double> lastTimes_;  // the last row's model-time cells, by column (the others unused)
  std::string heldRows_;           // rows not yet written (the file is only read once it is committed)
};

namespace velto::experiments {
// The number format every sensor table is written in, in place of its own (null: each its own).
void SetTableNumberFormat(const NumberFormat* format);
// The editor of the sensor-table command (the interface installs it; null leaves it to the object
// editor). It answers true when the edit was confirmed.
using SensorsTableEditor = bool (*)(ComSensorsTable* command);
void SetSensorsTableEditor(SensorsTableEditor editor);
bool HasSensorsTableEditor();
}  // namespace velto::experiments
