// The commands that move values between the model and text tables (*.tbl).
//
// ComReadFromFile (301/251, "readFromFile"): 0 the file name (a string), 1 the row number (a
// dimensionless scalar, rows counted from 1, its integer part taken), 2 the list of scalars. It gives the
// row's values (in SI) to the scalars as study values through the export function, which prepares the
// project again. The table is read when the name or the file's last-write time changes, not otherwise.
// Desk messages (with the command's full name): 3000/62 a row number with units, 3000/63 below 1,
// 3000/64 beyond the table, 3000/65 a list that does not match the table's columns, 3000/66 a scalar
// whose dimension differs from its column's (the scalar's full name and the column number follow).
//
// ComWriteToFile (301/252, "writeToFile"): 0 the file name, 1 the list of sensors. Each execution appends
// the sensors' current values as a row and writes the whole table; a file that already holds a table of
// as many columns is continued (Verify reads it), one of another width is 3000/65.
//
// Both take a relative file name in the project's folder. A sensor without a value is 3000/67 (nothing
// written); a table that cannot be written is 5300/90 with the file name, the previous file kept whole.
// They hold the running-task slot (when free) and lock the user commands while they run.
#pragma once

#include "experiments/Command.h"

#include <cstdint>
#include <memory>
#include <vector>

class Table;

// A table file name as the commands take it: a relative name is taken in the project's folder.
kvstring ProjectRelativeFileName(const kvstring& name);
// The elements of a list object as stored; a single object stands for itself; none for null.
std::vector<mvkPassport*> ListedObjects(mvkPassport* list);
// A table of one column per sensor, named after it (its full name; a formula written in the list by its
// text) and carrying its dimension in the current unit system (the header names the current unit, the
// factor is its SI size); no key column, no thinning.
std::unique_ptr<Table> NewSensorTable(const std::vector<mvkPassport*>& sensors);
// The sensors' current values; false at the first without one.
bool SensorValues(const std::vector<mvkPassport*>& sensors, std::vector<double>& values);
// Values in SI, one per data column, turned into the units each column is written in (its factor).
void ScaleToColumns(const Table& table, std::vector<double>& values);

class ComReadFromFile : public mvkCommand {
 public:
  ComReadFromFile();
  ~ComReadFromFile() override;
  bool Build() override { return Verify(); }
  bool Verify() override;
  bool Execute(bool interactive) override;
  // A project is open.
  bool CanExecute() override;
  const Table* GetTable() const { return table_.get(); }
  // How many times the file was read (the table is kept while the file does not change).
  int GetReadCount() const { return reads_; }

 private:
  // Reads the named file into a new table; false, holding none, when it cannot be read.
  bool ReadTable(const kvstring& path);

  kvstring heldName_;
  std::int64_t heldTime_ = 0;
  std::unique_ptr<Table> table_;
  int reads_ = 0;
};

class ComWriteToFile : public mvkCommand {
 public:
  ComWriteToFile();
  ~ComWriteToFile() override;
  bool Build() override { return Verify(); }
  bool Verify() override;
  bool Execute(bool interactive) override;
  const Table* GetTable() const { return table_.get(); }

 private:
  std::unique_ptr<Table> table_;
};
