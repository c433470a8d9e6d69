// A function of two arguments given as a grid: m values of the first argument, r values of the second
// and r × m function values (row i of the second argument, column j of the first at i*m + j).
//
// The text form, read by Read (scanner tokens in units mode; line breaks mean nothing; comments are
// skipped): the number m (truncated); the header of the value, then of the first argument — each a name
// or dotted name with optional units in brackets; m first-argument values; the header of the second
// argument; then rows to the end of the file, each the second-argument value and m function values.
// Any value may follow a separate "+" or "-" token. A wrong token is text-form error 39 with the line and
// column; the end of the file inside a row is the scanner's error 15.
//
// Values are kept as written; Arg1, Arg2 and operator() hand them out in SI (times the header's factor).
// The binary record (Save / Load): int32 m, int32 r; for headers 0 (value), 1 (first argument),
// 2 (second argument) the name + NUL, the unit text + NUL and the 40-byte units record; m doubles, r
// doubles, r × m doubles.
#pragma once

#include "kvcore/kvstring.h"
#include "model/Units.h"

#include <vector>

class saFile;
class BinaryFile;

class Table2 {
 public:
  Table2() { Clear(); }

  // Frees the arrays: m = r = 0, empty names and unit texts, units records and factors of 0.
  void Clear();
  // Reads the text form; true for a complete table. Errors are reported here (the read-error report,
  // or desk (5300, 0) for a file that cannot be opened) and never leave the call.
  bool Read(saFile* file);
  bool Save(BinaryFile& file) const;
  bool Load(BinaryFile& file);

  int GetArg1Count() const { return m; }
  int GetArg2Count() const { return r; }
  // Header 0 value, 1 first argument, 2 second argument.
  saUnits& GetUnits(int i) { return headers[i].units; }
  const kvstring& GetName(int i) const { return headers[i].name; }
  const kvstring& GetUnitText(int i) const { return headers[i].unitText; }

  double Arg1(int i) const;
  double Arg2(int i) const;
  // The function value at (row of the second argument, column of the first argument).
  double operator()(int row, int column) const;

 private:
  struct Header {
    kvstring name;
    kvstring unitText;
    saUnits units;
    double factor = 0.0;
  };
  void ReadText(saFile* file);

  Header headers[3];
  int m = 0;
  int r = 0;
  std::vector<double> arg1, arg2, values;
};
