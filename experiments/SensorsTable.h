// The sensor-table command.
//
// ComSensorsTable (301/295, "sensorsTable"): 0 the table file name (a string; a relative name is taken in
// the project's folder), 1 the command to run, 2 the list of sensors, 3 the trace mode ("allPositions:"
// 130, the default, or "finalPosition:" 131). It runs its command non-interactively and records the
// listed sensors in a text table (*.tbl), one row at every output step of that run (or one at its end),
// columns named and dimensioned after the sensors; the file is written when the command succeeded. The
// table stays with the command: a later execution appends its rows to those of the earlier ones.
// Desk messages: 3000/47 an empty sensor list (Build), 3000/67 a sensor without a value (a row), 5300/90
// a table that cannot be written (the previous file is kept whole; the command fails).
#pragma once

#include "experiments/Command.h"
#include "model/Variables.h"

#include <memory>

class Table;

class ComSensorsTable : public mvkCommand {
 public:
  ComSensorsTable();
  ~ComSensorsTable() override;
  bool Build() override;
  bool Execute(bool interactive) override;
  bool WriteResultRow() override;
  const Table* GetTable() const { return table_.get(); }

 private:
  std::unique_ptr<Table> table_;
};
