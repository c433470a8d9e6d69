// The numeric table: doubles stored row by row under named data columns, each column with a unit text,
// a units record and its factor to SI. Optionally the last cell of every row is a key column holding the
// row's record number; a thinning table keeps at most 8192 rows of a long recording by halving its rows
// (and doubling its record step) whenever it is full.
//
// Two file forms:
//  - the text form *.tbl (WriteText / Read): comment lines, the column count, one header per column
//    ("name [units]"), a comment line of the names, then the rows;
//  - the binary record inside a project file (Save / Load): int32 column count, int32 row count, per
//    column name + NUL, unit text + NUL and the 40-byte units record, then the cells row by row.
//
// Numbers are kept as written; GetCElement hands them out in SI (times the column's factor). Index and
// contract violations are program errors (ReportError) with the texts given at each operation.
#pragma once

#include "kvcore/kvstring.h"
#include "model/Units.h"

#include <cstdint>
#include <functional>
#include <vector>

class saFile;
class BinaryFile;
class mvkErrorTF;

// How a table prints its numbers: mode 1 exponent form (%W.De), 0 fixed form (%W.Df).
struct NumberFormat {
  int mode = 1;
  int width = 13;
  int digits = 5;
  int maxWidth = 20;
};

class Table {
 public:
  static constexpr int kThinRows = 8192;

  Table() { Init(0, 0, false); }
  Table(int columns, int rows, bool key) { Init(columns, rows, key); }
  Table(bool thin, int columns, int rows, bool key) : thinning(thin) { Init(columns, rows, key); }
  // A copy: the same columns and descriptions, rows offered again (keys renumbered from 0).
  Table(const Table& other);
  Table& operator=(const Table& other);
  ~Table() = default;

  // Sets up an empty table of `columns` data columns (a key column more with `key`); the first
  // allocation holds `rows` rows (20 when 0).
  void Init(int columns, int rows, bool key);
  // Frees everything; thinning and the number format stay.
  void Clear();

  // ===== Sizes =====
  int GetNColumns() const { return needKey ? columnCount - 1 : columnCount; }
  int GetRowCount() const { return rowCount; }
  int N_st(int i) const;

  // ===== Column descriptions =====
  // One name per data column copied from `list` (null: every name the text "0").
  void SetNames(const kvstring* list);
  void SetName(int i, const kvstring& name);
  // The name of column i; "i." without names; empty for a bad index.
  kvstring GetName(int i) const;
  void SetUnitTexts(const kvstring* list);
  void SetsaUnits(int i, const kvstring& text);
  // Units, unit texts (in the current unit system) and factors of every column from `list`.
  void SetColumnUnits(const saUnits* list);
  void SetsaUnits(int i, saUnits u);
  saUnits* GetColumnUnits(int i);
  kvstring GetUnitText(int i) const;
  double* Factor(int i);

  // ===== Cells =====
  // The cell of data column `column` in row `row`, as written.
  double* operator()(int column, int row);
  // The cell in SI.
  double GetCElement(int column, int row) const;
  int KeyRecord(int row) const;
  void SetRow(int row, const double* values, int count);
  // Offers one record (one value per data column); always true.
  bool AddRow(const double* values);
  // Rows in ascending order of a data column.
  void SortByColumn(int column);
  void SortRows(int first, int last, int column);

  NumberFormat GetNumberFormat() const { return format; }
  void SetNumberFormat(int mode, int width, int digits) {
    format.mode = mode;
    format.width = width;
    format.digits = digits;
  }

  // ===== Files =====
  // Writes the text form into the named file (comment lines first). A file that cannot be opened is not
  // reported: nothing is written and the result is still true.
  bool WriteText(const kvstring& fileName, const std::vector<kvstring>& comments) const;
  // Replaces the contents by the text form read from `file`. Read errors go to the read-error report
  // (see SetTableReadErrorReport): a report that answers true (the file was corrected) reads again;
  // otherwise false. A file that cannot be opened queues desk (5300, 0) with the file name and the
  // current folder; the table is then cleared and the result false.
  bool Read(saFile* file);
  // The binary record at the file's current position; false at the first transfer that fails.
  bool Save(BinaryFile& file) const;
  // Reads a binary record into this (cleared first); false when it cannot be read whole.
  bool Load(BinaryFile& file);

  bool IsThinning() const { return thinning; }
  bool HasKey() const { return needKey; }

 private:
  void Compact();
  std::size_t Cell(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columnCount) + static_cast<std::size_t>(column);
  }
  void ReadText(saFile* file);

  std::uint32_t thinBound = 0;
  int thinMask = 0;
  int recordCounter = -1;
  bool thinning = false;
  NumberFormat format;
  // Absent arrays are empty vectors.
  std::vector<kvstring> names;
  std::vector<kvstring> unitTexts;
  std::vector<saUnits> units;
  std::vector<double> factors;
  int columnCount = 0;
  int rowCount = 0;
  std::vector<int> columnCounts;
  std::vector<double> data;  // its size is the capacity
  bool needKey = false;
};

// Where Table::Read and the other readers of numeric files send a text-form error: the program installs
// the project's read-error report (it shows the message with the file, line and column and may let the
// user correct the file; true then). Without one, errors are only refused (false).
using TableReadErrorReport = bool (*)(const mvkErrorTF& error);
void SetTableReadErrorReport(TableReadErrorReport report);
bool ReportTableReadError(const mvkErrorTF& error);

// Reads a numeric text file with readText after clear, as Table::Read does: a text-form error goes to the
// read-error report, and when the report says the user corrected the file it is read again from the start;
// a file that cannot be opened gives (5300, 0). False, with the reader cleared, when nothing was read.
bool ReadNumericFile(saFile* file, const std::function<void()>& clear,
                     const std::function<void(saFile*)>& readText);

// The desk message of a file that cannot be opened: (5300, 0) with the name and the current folder.
void ReportCannotOpen(const kvstring& fileName);

// The last-write time of a file (0 when it cannot be read). HasFileChanged compares it with *time and
// stores the current one: true when it differs.
std::int64_t FileWriteTime(const kvstring& fileName);
bool HasFileChanged(const kvstring& fileName, std::int64_t* time);
