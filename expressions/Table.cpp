#include "expressions/Table.h"

#include "expressions/TextScanner.h"
#include "files/core/BinaryFile.h"
#include "model/saFile.h"
#include "shell/core/InfoDesk.h"
#include "shell/core/VeltoError.h"
#include "shell/core/WindowShell.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

TableReadErrorReport& ReadErrorReport() {
  static TableReadErrorReport report = nullptr;
  return report;
}

// Text-form error code of a token of the wrong kind in a numeric file.
constexpr int kBadToken = 39;
// The scanner's end-of-file error.
constexpr int kEndOfText = 15;

}  // namespace

void SetTableReadErrorReport(TableReadErrorReport report) { ReadErrorReport() = report; }

bool ReportTableReadError(const mvkErrorTF& error) {
  return ReadErrorReport() ? ReadErrorReport()(error) : false;
}

void ReportCannotOpen(const kvstring& fileName) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Add(5300, 0, fileName, GetCurrentFolder());
}

std::int64_t FileWriteTime(const kvstring& fileName) {
  struct stat st {};
  if (fileName.IsEmpty() || ::stat(fileName.c_str(), &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

bool HasFileChanged(const kvstring& fileName, std::int64_t* time) {
  const std::int64_t now = FileWriteTime(fileName);
  const bool changed = now != *time;
  *time = now;
  return changed;
}

// ===================== Set-up =====================

void Table::Init(int columns, int rows, bool key) {
  columnCount = columns + (key ? 1 : 0);
  needKey = key;
  const int first = rows > 0 ? rows : 20;
  std::uint32_t capacity = static_cast<std::uint32_t>(columnCount) * static_cast<std::uint32_t>(first);
  thinMask = 0;
  rowCount = 0;
  recordCounter = -1;
  names.clear();
  unitTexts.clear();
  units.clear();
  factors.clear();
  columnCounts.clear();
  if (thinning) {
    thinBound = static_cast<std::uint32_t>(columnCount) * kThinRows;
    while (capacity > thinBound) capacity /= 2;
  } else {
    thinBound = 0;
  }
  data.assign(capacity, 0.0);
}

void Table::Clear() {
  names.clear();
  unitTexts.clear();
  units.clear();
  factors.clear();
  data.clear();
  data.shrink_to_fit();
  columnCounts.clear();
  columnCount = 0;
  thinMask = 0;
  rowCount = 0;
  needKey = false;
  recordCounter = -1;
}

Table::Table(const Table& other) : thinning(other.thinning) {
  Init(other.GetNColumns(), other.rowCount, other.needKey);
  columnCounts = other.columnCounts;
  SetNames(other.names.empty() ? nullptr : other.names.data());
  SetColumnUnits(other.units.empty() ? nullptr : other.units.data());
  SetUnitTexts(other.unitTexts.empty() ? nullptr : other.unitTexts.data());
  const int n = other.GetNColumns();
  for (int r = 0; r < other.rowCount; ++r) AddRow(&other.data[other.Cell(0, r)]);
  (void)n;
  format.mode = other.format.mode;
  format.width = other.format.width;
  format.digits = other.format.digits;
}

Table& Table::operator=(const Table& other) {
  if (this == &other) return *this;
  Table copy(other);
  const bool keepThinning = thinning;
  const NumberFormat keepFormat = format;
  Clear();
  thinning = keepThinning;
  Init(copy.GetNColumns(), copy.rowCount, copy.needKey);
  columnCounts = copy.columnCounts;
  names = copy.names;
  unitTexts = copy.unitTexts;
  units = copy.units;
  factors = copy.factors;
  for (int r = 0; r < copy.rowCount; ++r) AddRow(&copy.data[copy.Cell(0, r)]);
  format = keepFormat;
  format.mode = other.format.mode;
  format.width = other.format.width;
  format.digits = other.format.digits;
  return *this;
}

// ===================== Sizes and descriptions =====================

int Table::N_st(int i) const {
  if (columnCounts.empty()) return rowCount;
  if (i < 0 || i >= GetNColumns()) ReportError("Table.N_st(int):error index"_kv);
  return columnCounts[static_cast<std::size_t>(i)];
}

void Table::SetNames(const kvstring* list) {
  const int n = GetNColumns();
  names.assign(static_cast<std::size_t>(n), kvstring("0"));
  if (list)
    for (int i = 0; i < n; ++i) names[static_cast<std::size_t>(i)] = list[i];
}

void Table::SetName(int i, const kvstring& name) {
  const int n = GetNColumns();
  if (i >= n) ReportError("Table.SetName:index"_kv);
  if (names.empty()) {
    if (n > 1 && i > 0) ReportError("Table.SetName(int,string)"_kv);
    names.assign(static_cast<std::size_t>(n), kvstring());
  }
  names[static_cast<std::size_t>(i)] = name;
}

kvstring Table::GetName(int i) const {
  if (i < 0 || i >= GetNColumns()) return kvstring();
  if (!names.empty()) return names[static_cast<std::size_t>(i)];
  return kvstring(i) + ".";
}

void Table::SetUnitTexts(const kvstring* list) {
  if (!list) return;
  const int n = GetNColumns();
  unitTexts.assign(list, list + n);
}

void Table::SetsaUnits(int i, const kvstring& text) {
  const int n = GetNColumns();
  if (unitTexts.empty()) {
    if (n > 1 && i > 0) ReportError("Table.SetsaUnits(int,kvstring):нет массива"_kv);
    unitTexts.assign(static_cast<std::size_t>(n), kvstring());
  }
  unitTexts.at(static_cast<std::size_t>(i)) = text;
}

void Table::SetColumnUnits(const saUnits* list) {
  if (!list) return;
  const int n = GetNColumns();
  units.assign(list, list + n);
  unitTexts.resize(static_cast<std::size_t>(n));
  factors.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    unitTexts[static_cast<std::size_t>(i)] = list[i].GetUnitsText();
    factors[static_cast<std::size_t>(i)] = list[i].factor;
  }
}

void Table::SetsaUnits(int i, saUnits u) {
  const int n = GetNColumns();
  if (units.empty()) {
    if (n > 1 && i > 0) ReportError("Table.SetsaUnits(int,saUnits):нет массива"_kv);
    units.assign(static_cast<std::size_t>(n), saUnits{});
    factors.assign(static_cast<std::size_t>(n), 1.0);
    unitTexts.assign(static_cast<std::size_t>(n), kvstring());
  }
  const auto k = static_cast<std::size_t>(i);
  units.at(k) = u;
  unitTexts.at(k) = u.GetUnitsText();
  factors.at(k) = u.factor;
}

saUnits* Table::GetColumnUnits(int i) {
  if (i < 0 || i >= GetNColumns() || units.empty()) return nullptr;
  return &units[static_cast<std::size_t>(i)];
}

kvstring Table::GetUnitText(int i) const {
  if (i < 0 || i >= GetNColumns() || unitTexts.empty()) return kvstring();
  return unitTexts[static_cast<std::size_t>(i)];
}

double* Table::Factor(int i) {
  if (i < 0 || i >= GetNColumns()) ReportError("Table.Factor:неверный индекс"_kv);
  if (factors.empty()) ReportError("Table.Factor:нет массива"_kv);
  return &factors[static_cast<std::size_t>(i)];
}

// ===================== Cells =====================

double* Table::operator()(int column, int row) {
  if (data.empty()) ReportError("Table::operator() : пустая таблица"_kv);
  if (column < 0 || row < 0 || column >= GetNColumns() || row >= rowCount)
    ReportError("Table::operator() : неверные индексы"_kv);
  return &data[Cell(column, row)];
}

double Table::GetCElement(int column, int row) const {
  if (data.empty()) ReportError("Table::operator() : пустая таблица"_kv);
  if (column < 0 || row < 0 || column >= GetNColumns() || row >= rowCount)
    ReportError("Table::operator() : неверные индексы"_kv);
  if (factors.empty()) ReportError("Table::GetCElement : невозможна конвертация в систему СИ"_kv);
  return data[Cell(column, row)] * factors[static_cast<std::size_t>(column)];
}

int Table::KeyRecord(int row) const {
  if (data.empty()) ReportError("Table::KeyRecord : пустая таблица"_kv);
  if (row >= rowCount) ReportError("Table::KeyRecord : неверный номер строки"_kv);
  if (!needKey) return row;
  return static_cast<int>(data[Cell(columnCount - 1, row)]);
}

void Table::SetRow(int row, const double* values, int count) {
  std::copy(values, values + count, data.begin() + static_cast<std::ptrdiff_t>(row) * count);
}

void Table::Compact() {
  rowCount /= 2;
  thinMask = 2 * thinMask + 1;
  for (int i = 1; i < rowCount; ++i)
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(Cell(0, 2 * i)), columnCount,
                data.begin() + static_cast<std::ptrdiff_t>(Cell(0, i)));
}

bool Table::AddRow(const double* values) {
  ++recordCounter;
  if (thinning && (recordCounter & thinMask) != 0) return true;
  const std::size_t capacity = data.size();
  if (static_cast<std::size_t>(rowCount + 1) * static_cast<std::size_t>(columnCount) > capacity) {
    std::size_t fresh = capacity ? 2 * capacity : static_cast<std::size_t>(columnCount) * 20;
    if (thinning && fresh > thinBound) fresh = thinBound;
    if (thinning && capacity == thinBound)
      Compact();
    else
      data.resize(fresh, 0.0);
  }
  if (thinning && (recordCounter & thinMask) != 0) return true;
  const int n = GetNColumns();
  std::copy(values, values + n, data.begin() + static_cast<std::ptrdiff_t>(Cell(0, rowCount)));
  if (needKey) data[Cell(columnCount - 1, rowCount)] = static_cast<double>(recordCounter);
  ++rowCount;
  return true;
}

void Table::SortByColumn(int column) { SortRows(0, rowCount - 1, column); }

void Table::SortRows(int first, int last, int column) {
  if (first >= last || column < 0 || column >= GetNColumns()) return;
  const int count = last - first + 1;
  std::vector<int> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), first);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return data[Cell(column, a)] < data[Cell(column, b)]; });
  std::vector<double> rows(static_cast<std::size_t>(count) * static_cast<std::size_t>(columnCount));
  for (int k = 0; k < count; ++k)
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(Cell(0, order[static_cast<std::size_t>(k)])), columnCount,
                rows.begin() + static_cast<std::ptrdiff_t>(k) * columnCount);
  std::copy(rows.begin(), rows.end(), data.begin() + static_cast<std::ptrdiff_t>(Cell(0, first)));
}

// ===================== Text form =====================

bool Table::WriteText(const kvstring& fileName, const std::vector<kvstring>& comments) const {
  std::FILE* f = std::fopen(fileName.c_str(), "wb");
  if (!f) return true;
  std::string out;
  for (const kvstring& c : comments) out += "//" + c.str() + "\n";
  const int n = GetNColumns();
  out += std::to_string(n);
  for (int i = 0; i < n; ++i) {
    const kvstring u = GetUnitText(i);
    out += "\n" + GetName(i).str() + " " + (u.IsEmpty() ? std::string("[ ]") : u.str());
  }
  out += "\n//";
  for (int i = 0; i < n; ++i) out += (i ? "  " : "") + GetName(i).str();
  char spec[32];
  std::snprintf(spec, sizeof spec, "%%%d.%d%c", format.width, format.digits, format.mode == 1 ? 'e' : 'f');
  char cell[128];
  for (int r = 0; r < rowCount; ++r) {
    out += "\n";
    for (int j = 0; j < n; ++j) {
      if (r < N_st(j)) {
        std::snprintf(cell, sizeof cell, spec, data[Cell(j, r)]);
        out += cell;
      } else {
        out += std::string(static_cast<std::size_t>(std::max(format.width, 0)), '0');
      }
      out += "  ";
    }
  }
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  return true;
}

namespace {

// The next value of a row: an optional "+" or "-" token, then a number (else error 39).
double ReadSignedNumber(TextScanner& s) {
  s.Next();
  double sign = 1.0;
  if (s.GetKind() == kTokMinus || s.GetKind() == kTokPlus) {
    if (s.GetKind() == kTokMinus) sign = -1.0;
    s.Next();
  }
  if (s.GetKind() != kTokNumber) s.Raise(kBadToken);
  return sign * s.GetNumber();
}

// The unit text of a header: "[" + the raw text between its brackets + "]".
kvstring BracketText(const kvstring& raw) {
  const std::string& text = raw.str();
  const std::size_t open = text.find('[');
  if (open == std::string::npos) return kvstring();
  const std::size_t close = text.find(']', open);
  return kvstring(text.substr(open, close == std::string::npos ? std::string::npos : close - open)) + "]";
}

}  // namespace

void Table::ReadText(saFile* file) {
  TextScanner s(file, true);
  s.SetKeepComments(false);
  s.Next();
  if (s.GetKind() != kTokNumber) s.Raise(kBadToken);
  const int n = static_cast<int>(s.GetNumber());
  if (n <= 0) s.Raise(kBadToken);
  Init(n, 0, false);
  names.assign(static_cast<std::size_t>(n), kvstring());
  unitTexts.assign(static_cast<std::size_t>(n), kvstring());
  units.assign(static_cast<std::size_t>(n), saUnits{});
  factors.assign(static_cast<std::size_t>(n), 1.0);
  for (int i = 0; i < n; ++i) {
    s.MarkTextStart();
    s.Next();
    if (s.GetKind() != kTokName && s.GetKind() != kTokDottedName) s.Raise(kBadToken);
    const auto k = static_cast<std::size_t>(i);
    names[k] = s.GetText();
    units[k] = s.GetTokenUnits();
    factors[k] = units[k].factor;
    unitTexts[k] = BracketText(s.GetMarkedText());
  }
  std::vector<double> row(static_cast<std::size_t>(n));
  for (;;) {
    try {
      row[0] = ReadSignedNumber(s);
    } catch (const mvkErrorTF& e) {
      if (e.code == kEndOfText) break;
      throw;
    }
    // A value that ends the file starts no row: the data end there. (A one-column row is complete with
    // it; the scanner's look-ahead for a unit bracket reaches the end past trailing blanks.)
    if (file->IsEof()) {
      if (n == 1) AddRow(row.data());
      break;
    }
    for (int j = 1; j < n; ++j) row[static_cast<std::size_t>(j)] = ReadSignedNumber(s);
    AddRow(row.data());
  }
}

bool ReadNumericFile(saFile* file, const std::function<void()>& clear,
                     const std::function<void(saFile*)>& readText) {
  for (;;) {
    clear();
    try {
      file->Open();
      file->Rewind();
      readText(file);
      file->Close();
      return true;
    } catch (const mvkErrorTF& e) {
      file->Close();
      if (!ReportTableReadError(e)) return false;
    } catch (const mvkFileError& e) {
      if (e.GetCode() == mvkFileError::kCannotOpen) ReportCannotOpen(file->GetName());
      clear();
      return false;
    } catch (const VeltoProgException&) {
      throw;
    } catch (...) {
      clear();
      return false;
    }
  }
}

bool Table::Read(saFile* file) {
  return ReadNumericFile(file, [this] { Clear(); }, [this](saFile* f) { ReadText(f); });
}

// ===================== Binary record =====================

bool Table::Save(BinaryFile& file) const {
  if (!file.WriteInt32(columnCount) || !file.WriteInt32(rowCount)) return false;
  const int n = GetNColumns();
  for (int i = 0; i < columnCount; ++i) {
    const bool data_ = i < n;
    if (!file.WriteText(data_ ? GetName(i) : kvstring()) || !file.WriteText(data_ ? GetUnitText(i) : kvstring()))
      return false;
    unsigned char record[saUnits::kRecordSize];
    const saUnits u = data_ && !units.empty() ? units[static_cast<std::size_t>(i)] : saUnits{};
    u.ToRecord(record);
    if (file.Write(record, 1, static_cast<int>(saUnits::kRecordSize)) != static_cast<int>(saUnits::kRecordSize))
      return false;
  }
  const std::size_t cells = static_cast<std::size_t>(columnCount) * static_cast<std::size_t>(rowCount);
  if (cells == 0) return false;  // the last write transfers no bytes
  for (std::size_t k = 0; k < cells; ++k)
    if (!file.WriteDouble(data[k])) return false;
  return true;
}

bool Table::Load(BinaryFile& file) {
  Clear();
  std::int32_t columns = 0, rows = 0;
  if (!file.ReadInt32(columns) || !file.ReadInt32(rows)) return false;
  // Every column takes at least its two NULs and its units record; every cell 8 bytes.
  if (columns <= 0 || rows < 0 ||
      !file.CanRead(columns, 2 + static_cast<std::int64_t>(saUnits::kRecordSize)))
    return false;
  columnCount = columns;
  names.assign(static_cast<std::size_t>(columns), kvstring());
  unitTexts.assign(static_cast<std::size_t>(columns), kvstring());
  units.assign(static_cast<std::size_t>(columns), saUnits{});
  factors.assign(static_cast<std::size_t>(columns), 1.0);
  for (std::size_t i = 0; i < static_cast<std::size_t>(columns); ++i) {
    if (!file.ReadText(names[i]) || !file.ReadText(unitTexts[i])) return false;
    unsigned char record[saUnits::kRecordSize];
    if (file.Read(record, 1, static_cast<int>(saUnits::kRecordSize)) != static_cast<int>(saUnits::kRecordSize))
      return false;
    if (!saUnits::FromRecord(record, saUnits::kRecordSize, &units[i])) return false;
    factors[i] = units[i].factor;
  }
  const std::int64_t cells = static_cast<std::int64_t>(columns) * rows;
  if (cells == 0 || !file.CanRead(cells, 8)) return false;
  data.assign(static_cast<std::size_t>(cells), 0.0);
  for (std::size_t k = 0; k < data.size(); ++k)
    if (!file.ReadDouble(data[k])) return false;
  rowCount = rows;
  return true;
}
