// The numeric table: doubles stored row by row under named data columns, each column with a unit text,
// a units record and its factor to SI. Optionally the last cell of every row is a key column holding the
// row's record number; a thinning table keeps at most 8192 rows of a long recording by halving its rows
// (and doubling its record step) whenever it is full. A table may carry the description of a spectrum
// (SpectrumInfo): the units of its first data column are then the spectrum's argument units, those of the
// others its value units.
//
// Two file forms:
//  - the text form *.tbl (WriteText / Read): comment lines, the column count, one header per column
//    ("name [units]"), a comment line of the names, then the rows (layout at WriteText);
//  - the binary record inside a project file (Save / Load): int32 column count, int32 row count, per
//    column name + NUL, unit text + NUL and the 40-byte units record, then the cells row by row.
//
// Numbers are kept as written; GetCElement hands them out in SI (times the column's factor). Index and
// contract violations are program errors (ReportError) with the texts given at each operation; negative
// indices are refused like indices past the end. Counts read from files are checked against the file
// before anything is allocated.
#pragma once

#include "kvcore/kvstring.h"
#include "model/Units.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class saFile;
class BinaryFile;
class mvkErrorTF;
class Table;

// How a table prints its numbers: mode 1 exponent form (%W.De), 0 fixed form (%W.Df); maxWidth is the
// largest width the number-format dialog accepts.
struct NumberFormat {
  int mode = 1;
  int width = 13;
  int digits = 5;
  int maxWidth = 20;
};

// Reads a number format written as printf writes one, "%W.De" (exponent form) or "%W.Df" (fixed form):
// the width W (0..60) and the digits D (0..30) may each be left out (width 0: as wide as the number
// needs; digits 6). False, with *out unchanged, for any other text.
bool ParseNumberFormat(const kvstring& text, NumberFormat* out);

// The description of a spectrum held in a table: kind words (value kind, -, frequency unit, -), units
// records (the third of the argument, the fourth of the values), the unit texts of the argument and value
// columns, and the bands (bandCount + 1 edges, bandCount values).
struct SpectrumInfo {
  explicit SpectrumInfo(int bands = 0);
  void CopyFrom(const SpectrumInfo& other) { *this = other; }

  std::int16_t kinds[4] = {2, 2, 0, 0};
  saUnits units[4];
  kvstring argumentText;
  kvstring valueText;
  int bandCount = 0;
  int drawMode = 0;
  std::vector<double> bandEdges;
  std::vector<double> bandValues;

  saUnits& argumentUnits() { return units[2]; }
  saUnits& valueUnits() { return units[3]; }
};

// A window that shows a table (the table viewer). The table does not own its watchers: it tells each of
// them about every appended row, and tells them to close when its rows are thrown away (Clear, and so
// assignment, Read and Load) or when it is destroyed; a watcher that closes by itself detaches first.
class TableWatcher {
 public:
  virtual void RowAdded(Table& table) = 0;
  // The watcher is already detached when this is called; `destroying`: the table is being destroyed.
  virtual void TableClosing(Table& table, bool destroying) = 0;

 protected:
  ~TableWatcher() = default;
};

class Table {
 public:
  static constexpr int kThinRows = 8192;

  Table() { Init(0, 0, false); }
  Table(int columns, int rows, bool key) { Init(columns, rows, key); }
  Table(bool thin, int columns, int rows, bool key) : thinning(thin) { Init(columns, rows, key); }
  // A copy: the same columns, descriptions and spectrum, rows offered again (keys renumbered from 0, a
  // thinning copy thins anew); a copy of a table without names names every column "0".
  Table(const Table& other);
  // The same on this table, which keeps its own thinning mode.
  Table& operator=(const Table& other);
  ~Table();

  // Sets up an empty table of `columns` data columns (a key column more with `key`); the first
  // allocation holds `rows` rows (20 when 0), halved while above the thinning bound.
  void Init(int columns, int rows, bool key);
  // Frees everything; thinning and the number format stay.
  void Clear();

  // ===== Sizes =====
  int GetNColumns() const { return needKey ? columnCount - 1 : columnCount; }
  int GetRowCount() const { return rowCount; }
  // Doubles allocated for the cells (at least rows x all columns).
  int GetCapacity() const { return static_cast<int>(data.size()); }
  // A record is stored when (record number AND mask) is 0: 2^k - 1 after k compactions.
  int GetThinMask() const { return thinMask; }
  // Valid rows of data column i: the row count unless the table was built by Add.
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
  const saUnits* GetColumnUnits(int i) const { return const_cast<Table*>(this)->GetColumnUnits(i); }
  kvstring GetUnitText(int i) const;
  double* Factor(int i);

  // ===== Spectrum =====
  // For tables of at most two data columns (more: program error "Table::SetSpectrum", nothing changed):
  // the table's spectrum becomes a copy of s.
  bool SetSpectrum(const SpectrumInfo& s);
  SpectrumInfo* GetSpectrum() { return spectrum.get(); }

  // ===== Cells =====
  // The cell of data column `column` in row `row`, as written.
  double* operator()(int column, int row);
  // The cell in SI.
  double GetCElement(int column, int row) const;
  int KeyRecord(int row) const;
  // Overwrites row `row` (< row count) of a table of `count` columns with `count` values.
  void SetRow(int row, const double* values, int count);
  // Offers one record (one value per data column); always true.
  bool AddRow(const double* values);

  // ===== Rows and columns =====
  // Rows in ascending order of a data column (whole rows move, key cells with them; rows of equal values
  // keep their order).
  void SortByColumn(int column);
  void SortRows(int first, int last, int column);
  // Whether the column runs in one direction (equal neighbours allowed, a constant column is not);
  // `range` (lo, hi) limits the test to the rows from the one before the first value above lo up to the
  // first value above hi.
  bool IsMonotonic(int column, const double* range = nullptr) const;
  // Removes rows first..last; later key cells are lowered by the number of records removed.
  void DeleteRows(int first, int last);
  // Removes a data column (with dropKey the key column first, which also ends thinning).
  void DeleteColumn(int index, bool dropKey);
  void SwapColumns(int a, int b);
  // Appends data column `index` of `other` times `factor` as a new last data column; the table becomes
  // as long as the longer of the two (shorter columns padded with 0, their valid counts kept). A key
  // table needs a key table (program error "Table.Add(Table&):не совпадает needKey", nothing changed).
  Table& Add(const Table& other, int index, double factor);

  NumberFormat GetNumberFormat() const { return format; }
  void SetNumberFormat(int mode, int width, int digits) {
    format.mode = mode;
    format.width = width;
    format.digits = digits;
  }
  // The digits one data column is written with, in place of the format's (below 0: the format's again);
  // the other columns keep the format's.
  void SetColumnDigits(int column, int digits);
  int GetColumnDigits(int column) const;
  // A number as a cell of the column is written: in the table's format with the column's digits, without
  // the blanks that follow it.
  std::string CellText(int column, double value) const;

  // ===== Files =====
  // Writes the text form into the named file, in code page 1251, lines separated by a line feed, none
  // after the last row:
  //   "//" comment (one line per comment) / N / per column: name, one blank, unit text ("[ ]" without
  //   one) / "//" names separated by two blanks / per row: per column the number in the table's format
  //   (or as many "0" as the width past the column's valid rows) and two blanks.
  // The key column is not written. A name the reader would not take as a column name is written
  // readable: blanks and other characters outside names become "_", a leading digit or point gets a "_"
  // in front and a trailing point is dropped ("2." -> "_2"). The file is replaced whole (a temporary file
  // in the same folder renamed over it): false, with the old file intact, when it cannot be written.
  bool WriteText(const kvstring& fileName, const std::vector<kvstring>& comments) const;
  // The text form as WriteText writes it.
  std::string TextForm(const std::vector<kvstring>& comments) const;
  // The parts of the text form, for a writer that streams rows to its file: the head (the comments, the
  // column count, the headers and the names line) and one row (a line feed, then `count` numbers given
  // as written, each in the table's format followed by two blanks).
  std::string HeadText(const std::vector<kvstring>& comments) const;
  std::string RowText(const double* values, int count) const;
  // Replaces the contents by the text form read from `file`. Read errors go to the read-error report
  // (see SetTableReadErrorReport): a report that answers true (the file was corrected) reads again;
  // otherwise false. A file that cannot be opened queues desk (5300, 0) with the file name and the
  // current folder; the table is then cleared and the result false. A column count below 1 or larger
  // than the file could hold is refused as a wrong token (39).
  bool Read(saFile* file);
  // The binary record at the file's current position; false at the first transfer that fails. A table
  // without rows writes its counts and columns and succeeds.
  bool Save(BinaryFile& file) const;
  // Reads a binary record into this (cleared first); false when it cannot be read whole or its counts do
  // not fit in the file.
  bool Load(BinaryFile& file);

  bool IsThinning() const { return thinning; }
  bool HasKey() const { return needKey; }

  // ===== Viewers =====
  void AttachWatcher(TableWatcher* watcher);
  void DetachWatcher(TableWatcher* watcher);
  int WatcherCount() const { return static_cast<int>(watchers.size()); }

 private:
  void CloseWatchers(bool destroying);
  void Compact();
  void AppendCell(std::string& out, int column, double value) const;
  std::size_t Cell(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columnCount) + static_cast<std::size_t>(column);
  }
  void ReadText(saFile* file);
  void CheckCell(int column, int row) const;
  void ApplySpectrumUnits(int i);
  void CopyFrom(const Table& other);

  std::uint32_t thinBound = 0;
  int thinMask = 0;
  int recordCounter = -1;
  bool thinning = false;
  NumberFormat format;
  std::vector<int> columnDigits;  // per data column; below 0 (or absent): the format's
  // Absent arrays are empty vectors.
  std::vector<kvstring> names;
  std::vector<kvstring> unitTexts;
  std::vector<saUnits> units;
  std::vector<double> factors;
  int columnCount = 0;
  int rowCount = 0;
  std::vector<int> columnCounts;
  std::vector<double> data;  // its size is the capacity
  std::unique_ptr<SpectrumInfo> spectrum;
  bool needKey = false;
  std::vector<TableWatcher*> watchers;  // not copied with the table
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
// stores the current one: true when it differs; false, and *time kept, when the file cannot be found.
std::int64_t FileWriteTime(const kvstring& fileName);
bool HasFileChanged(const kvstring& fileName, std::int64_t* time);
