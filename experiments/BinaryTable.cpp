#include "experiments/BinaryTable.h"

#include "expressions/Table.h"
#include "model/KernelLink.h"
#include "model/Passport.h"
#include "model/Variables.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Desk messages of group 5300.
constexpr int kCannotOpen = 1;
constexpr int kNoValue = 11;
constexpr int kWriteFailed = 15;
// The progress bar of a progress window and its set-position message.
constexpr int kProgressBar = 100;
constexpr UINT kSetProgressPos = WM_USER + 2;
// Rows read at a time while loading.
constexpr std::int64_t kBlockRows = 4096;
// Rows between two looks at the interface's messages while loading on its thread.
constexpr std::int64_t kPumpRows = 256;

// A fresh file name beside `target` (the same folder, so that a rename replaces the target at once); the
// file exists, empty. Empty when none could be made.
kvstring TemporaryBeside(const kvstring& target) {
  std::string pattern = target.ToUtf8() + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return kvstring();
  ::close(fd);
  return kvstring::FromUtf8(pattern);
}

}  // namespace

BinaryTable::~BinaryTable() { Close(); }

bool BinaryTable::SetVariables(const std::vector<mvkBaseVariable*>& variables, bool create) {
  if (GetMode() != kClosed && create) Close();
  variables_ = variables;
  names_.clear();
  for (mvkBaseVariable* v : variables_) names_.push_back(FullNameOf(v));
  if (!create) return false;
  return Open(GetName(), kWrite, false);
}

bool BinaryTable::Create(bool temporary) {
  const auto n = static_cast<std::int16_t>(std::min<std::size_t>(variables_.size(), 32767));
  recordSize_ = 8 * n + 8;
  if (n == 0) {
    mode = kClosed;
    return true;
  }
  target_ = GetName();
  const kvstring temp = TemporaryBeside(target_);
  if (temp.IsEmpty()) {
    ReportFile(7);
    target_ = kvstring();
    mode = kClosed;
    return false;
  }
  SetFileName(temp);
  if (!BinaryFile::Create(temporary)) {
    std::remove(temp.ToUtf8().c_str());
    SetFileName(target_);
    target_ = kvstring();
    mode = kClosed;
    return false;
  }
  bool ok = WriteInt16(n);
  names_.clear();
  for (std::int16_t i = 0; ok && i < n; ++i) {
    mvkBaseVariable* v = variables_[static_cast<std::size_t>(i)];
    names_.push_back(FullNameOf(v));
    unsigned char record[saUnits::kRecordSize];
    const saUnits* u = v ? v->GetUnits() : nullptr;
    (u ? *u : saUnits{}).ToRecord(record);
    ok = WriteText(names_.back()) &&
         Write(record, 1, static_cast<int>(saUnits::kRecordSize)) == static_cast<int>(saUnits::kRecordSize);
  }
  if (!ok) {
    if (InfoDesk* desk = GetInfoDesk()) desk->Add(5300, kWriteFailed, target_);
    const kvstring keep = target_;
    target_ = kvstring();
    BinaryFile::Close();
    std::remove(temp.ToUtf8().c_str());
    SetFileName(keep);
    return false;
  }
  GetPos(dataStart_);
  return true;
}

bool BinaryTable::WriteRow() {
  if (GetMode() != kWrite || !HasValidHandle()) return true;
  std::vector<double> row;
  row.reserve(variables_.size() + 1);
  row.push_back(velto::kernel_link::GetModelTime());
  for (mvkBaseVariable* v : variables_) {
    double value = 0.0;
    if (v && v->IsDefined()) {
      bool has = false;
      try {
        has = v->GetCachedValue(&value);
      } catch (const VeltoException&) {
        has = false;
      }
      if (!has) {
        value = 0.0;
        if (InfoDesk* desk = GetInfoDesk()) desk->Add(5300, kNoValue, FullNameOf(v));
      }
    }
    row.push_back(value);
  }
  const int bytes = static_cast<int>(row.size() * sizeof(double));
  if (Write(row.data(), 1, bytes) != bytes) {
    if (InfoDesk* desk = GetInfoDesk()) desk->Add(5300, kWriteFailed, target_.IsEmpty() ? GetName() : target_);
    return false;
  }
  return true;
}

void BinaryTable::Close() {
  variables_.clear();
  names_.clear();
  const bool writing = !target_.IsEmpty();
  const kvstring temp = GetName();
  const bool flushed = !writing || !HasValidHandle() || Flush();
  BinaryFile::Close();
  if (writing) {
    const kvstring target = target_;
    target_ = kvstring();
    SetFileName(target);
    if (!flushed || std::rename(temp.ToUtf8().c_str(), target.ToUtf8().c_str()) != 0) {
      std::remove(temp.ToUtf8().c_str());
      if (InfoDesk* desk = GetInfoDesk()) desk->Add(5300, kWriteFailed, target);
    }
  }
  dataStart_ = FilePos();
  recordSize_ = 8;
}

bool BinaryTable::OpenRead() {
  const bool hadHandle = HasValidHandle();
  if (!BinaryFile::OpenRead()) {
    if (!hadHandle && !HasValidHandle())
      if (InfoDesk* desk = GetInfoDesk()) desk->Add(5300, kCannotOpen, GetName());
    return false;
  }
  names_.clear();
  std::int16_t n = 0;
  // Every record takes at least its NUL and its units record; a negative count is refused by the check
  // (5300/71), as a header that ends inside a record is.
  if (!ReadInt16(n) || !CanRead(n, 1 + static_cast<std::int64_t>(saUnits::kRecordSize))) return false;
  for (std::int16_t i = 0; i < n; ++i) {
    kvstring name;
    unsigned char record[saUnits::kRecordSize];
    if (!ReadText(name) || !CanRead(1, static_cast<std::int64_t>(saUnits::kRecordSize)) ||
        Read(record, 1, static_cast<int>(saUnits::kRecordSize)) != static_cast<int>(saUnits::kRecordSize)) {
      names_.clear();
      return false;
    }
    names_.push_back(name);
  }
  recordSize_ = 8 * static_cast<std::int32_t>(names_.size()) + 8;
  GetPos(dataStart_);
  return true;
}

std::int64_t BinaryTable::GetRowCount() {
  if (GetMode() == kClosed || !HasValidHandle() || recordSize_ <= 0) return 0;
  const std::int64_t bytes = GetFileSize().Get() - dataStart_.Get();
  return bytes > 0 ? bytes / recordSize_ : 0;
}

bool BinaryTable::LoadSensorTable(bool timeAsKey, const std::vector<kvstring>& requested, const double* factors,
                                  Table& target, const kvstring& keyName, HWND progress) {
  const int b = static_cast<int>(requested.size());
  if (b + 1 != target.GetNColumns())
    ReportError(
        "BinaryTable::LoadSensorTable : число запрошенных датчиков не равно числу столбцов в таблице"_kv);
  if (GetMode() != kRead || !HasValidHandle()) return false;
  const int m = static_cast<int>(names_.size());
  // Where each of the file's m + 1 values goes: a column of the target or nowhere (-1); the key
  // variable's values go to column 0 (or to the requested column of the same name).
  std::vector<int> column(static_cast<std::size_t>(m) + 1, -1);
  int keyVariable = -1;
  if (timeAsKey) column[0] = 0;
  for (int q = 1; q <= m; ++q) {
    const kvstring& name = names_[static_cast<std::size_t>(q - 1)];
    if (!timeAsKey && keyVariable < 0 && !keyName.IsEmpty() && name == keyName) keyVariable = q;
    for (int p = 1; p <= b; ++p)
      if (name == requested[static_cast<std::size_t>(p - 1)]) {
        column[static_cast<std::size_t>(q)] = p;
        break;
      }
  }

  Table working(target.GetNColumns(), 0, false);
  working = target;
  const std::int64_t rows = GetRowCount();
  const bool pump = kvShell && kvShell->IsShellThread();
  std::vector<double> row(static_cast<std::size_t>(b) + 1, 0.0);
  std::vector<double> block;
  const std::int64_t perRecord = m + 1;
  Seek(dataStart_);
  bool cancelled = false;
  for (std::int64_t done = 0; done < rows && !cancelled;) {
    const std::int64_t count = std::min(kBlockRows, rows - done);
    block.resize(static_cast<std::size_t>(count * perRecord));
    const int bytes = static_cast<int>(count * recordSize_);
    if (Read(block.data(), 1, bytes) != bytes) break;
    for (std::int64_t r = 0; r < count && !cancelled; ++r) {
      const double* values = &block[static_cast<std::size_t>(r * perRecord)];
      for (int q = 0; q <= m; ++q) {
        const int j = column[static_cast<std::size_t>(q)];
        if (q == keyVariable) row[0] = factors[j > 0 ? j : 0] * values[q];
        if (j >= 0) row[static_cast<std::size_t>(j)] = factors[j] * values[q];
      }
      working.AddRow(row.data());
      ++done;
      if (pump && done % kPumpRows == 0) kvShell->LocalRun();
      if (progress) {
        if (!IsWindow(progress)) {
          cancelled = true;
          break;
        }
        if (HWND bar = GetDlgItem(progress, kProgressBar))
          SendMessage(bar, kSetProgressPos, static_cast<WPARAM>(done * 100 / rows), 0);
      }
    }
  }
  if (cancelled) return false;
  target = working;
  return true;
}
