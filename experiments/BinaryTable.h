// The binary table file (*.tbr): the course of a list of measured variables during a run.
//
// Layout (little-endian, no padding): the container's format tag "vpp003" + NUL (7 bytes); int16 n, the
// number of variables; n records of the variable's full dotted name in code page 1251 + NUL and its
// 40-byte units record; then rows of n + 1 doubles (the model time, then the values in header order) up
// to the end of the file. Record size 8n + 8; rows = (file size - data start) / record size, so a row cut
// short at the end is not a row.
//
// Writing (SetVariables with create, WriteRow per output step, Close) goes to a temporary file beside
// the target that Close renames over it: a run that fails half way never leaves a half-written file in
// place of the previous one. Reading (Open mode 2, LoadSensorTable) checks the header against the file's
// size before it allocates anything and reads the rows in blocks, keeping only the requested columns.
//
// Desk messages: 5300/1 the file cannot be opened for reading; 5300/11 a variable without a value when a
// row is written (0 is written); 5300/15 a row or the header cannot be written; the container's own
// (5300/7, 69, 71) for a missing file, a wrong tag and a file that ends inside its header.
#pragma once

#include "storage/BinaryFile.h"

#include <vector>

class Table;
class mvkBaseVariable;
struct HWND__;
using HWND = HWND__*;

class BinaryTable : public BinaryFile {
 public:
  BinaryTable() = default;
  ~BinaryTable() override;

  // Closes an open file when create is set; binds the variables (their full names become the names);
  // with create, creates the file named by SetFileName and writes the header: the result. Without
  // create, false.
  bool SetVariables(const std::vector<mvkBaseVariable*>& variables, bool create);
  // Writes the header into a temporary file beside the target; with no variables bound, creates nothing
  // and answers true.
  bool Create(bool temporary) override;
  // Appends one row: the model time and each bound variable's value (0 for one not defined, or without a
  // value: 5300/11). True and nothing written when no file is open; false (5300/15) when a write fails.
  bool WriteRow();
  // Unbinds the variables and forgets the names; a file being written is renamed over its target
  // (5300/15 when that fails, the temporary file then removed).
  void Close() override;
  // Opens an existing file and reads its header (names and data start); false, with a desk message, for
  // a missing file, a wrong tag, a negative count or a header that runs past the end of the file.
  bool OpenRead() override;

  // Loads the rows of the open file into `target`, whose data column 0 is the key and columns 1..b the
  // requested names (b + 1 must be its data-column count: program error otherwise). The key is the time
  // (timeAsKey) or the variable named keyName; factors[j] scales what goes into column j; a requested name
  // absent from the file leaves its column 0. Rows already in the target stay; the file's complete rows
  // are appended. With a progress window (a dialog with a progress bar, control 100) its position follows
  // the rows; a progress window closed during the load cancels it and leaves the target unchanged.
  // Returns false when cancelled or no file is open for reading.
  bool LoadSensorTable(bool timeAsKey, const std::vector<kvstring>& requested, const double* factors, Table& target,
                       const kvstring& keyName, HWND progress);

  const std::vector<kvstring>& GetNames() const { return names_; }
  int GetRecordSize() const { return recordSize_; }
  FilePos GetDataStart() const { return dataStart_; }
  // Complete rows between the data start and the end of the open file.
  std::int64_t GetRowCount();

 private:
  std::vector<mvkBaseVariable*> variables_;
  std::vector<kvstring> names_;
  std::int32_t recordSize_ = 8;
  FilePos dataStart_;
  kvstring target_;  // the file a write replaces when it is closed; empty while reading
};
