#include "expressions/Table.h"

#include "expressions/TextScanner.h"
#include "storage/BinaryFile.h"
#include "model/saFile.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"

#include "model/Globals.h"
#include "platform/WinFiles.h"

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
// A name without its unit bracket; a digit expected (the message "a digit was expected").
constexpr int kUnitsExpected = 35;
constexpr int kNumberExpected = 3;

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
  // A file that cannot be found has not changed: what was read from it stays, and the time seen last is
  // kept for the file's return.
  if (now == 0) return false;
  const bool changed = now != *time;
  *time = now;
  return changed;
}

// ===================== Set-up =====================

SpectrumInfo::SpectrumInfo(int bands) : bandCount(bands > 0 ? bands : 0) {
  if (bandCount > 0) {
    bandEdges.assign(static_cast<std::size_t>(bandCount) + 1, 0.0);
    bandValues.assign(static_cast<std::size_t>(bandCount), 0.0);
  }
}

void Table::Init(int columns, int rows, bool key) {
  columnCount = std::max(columns, 0) + (key ? 1 : 0);
  needKey = key;
  const int first = rows > 0 ? rows : 20;
  std::uint64_t capacity = static_cast<std::uint64_t>(columnCount) * static_cast<std::uint64_t>(first);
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
  data.assign(static_cast<std::size_t>(capacity), 0.0);
}

void Table::Clear() {
  CloseWatchers(false);
  names.clear();
  unitTexts.clear();
  units.clear();
  factors.clear();
  data.clear();
  data.shrink_to_fit();
  columnCounts.clear();
  spectrum.reset();
  columnCount = 0;
  thinMask = 0;
  rowCount = 0;
  needKey = false;
  recordCounter = -1;
}

Table::~Table() { CloseWatchers(true); }

void Table::AttachWatcher(TableWatcher* watcher) {
  if (watcher && std::find(watchers.begin(), watchers.end(), watcher) == watchers.end()) watchers.push_back(watcher);
}

void Table::DetachWatcher(TableWatcher* watcher) {
  watchers.erase(std::remove(watchers.begin(), watchers.end(), watcher), watchers.end());
}

void Table::CloseWatchers(bool destroying) {
  // Each watcher is detached before it is told, so that it may delete itself.
  while (!watchers.empty()) {
    TableWatcher* w = watchers.front();
    watchers.erase(watchers.begin());
    w->TableClosing(*this, destroying);
  }
}

void Table::CopyFrom(const Table& other) {
  if (other.spectrum) spectrum = std::make_unique<SpectrumInfo>(*other.spectrum);
  Init(other.GetNColumns(), other.rowCount, other.needKey);
  columnCounts = other.columnCounts;
  SetNames(other.names.empty() ? nullptr : other.names.data());
  SetColumnUnits(other.units.empty() ? nullptr : other.units.data());
  SetUnitTexts(other.unitTexts.empty() ? nullptr : other.unitTexts.data());
  for (int r = 0; r < other.rowCount; ++r) AddRow(&other.data[other.Cell(0, r)]);
  format.mode = other.format.mode;
  format.width = other.format.width;
  format.digits = other.format.digits;
  columnDigits = other.columnDigits;
}

Table::Table(const Table& other) : thinning(other.thinning) { CopyFrom(other); }

Table& Table::operator=(const Table& other) {
  if (this == &other) return *this;
  const Table copy(other);  // other may own this table's rows through a view of them
  Clear();
  format = NumberFormat{};
  CopyFrom(copy);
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
  if (i < 0 || i >= n) ReportError("Table.SetName:index"_kv);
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

void Table::ApplySpectrumUnits(int i) {
  if (!spectrum) return;
  const auto k = static_cast<std::size_t>(i);
  const kvstring text = k < unitTexts.size() ? unitTexts[k] : kvstring();
  if (i == 0) {
    spectrum->argumentText = text;
    if (k < units.size()) spectrum->argumentUnits() = units[k];
  } else {
    spectrum->valueText = text;
    if (k < units.size()) spectrum->valueUnits() = units[k];
  }
}

void Table::SetUnitTexts(const kvstring* list) {
  if (!list) return;
  const int n = GetNColumns();
  unitTexts.assign(list, list + n);
  for (int i = 0; i < n; ++i) ApplySpectrumUnits(i);
}

void Table::SetsaUnits(int i, const kvstring& text) {
  const int n = GetNColumns();
  if (i < 0 || i >= n) ReportError("Table.SetsaUnits(int,kvstring):нет массива"_kv);
  if (unitTexts.empty()) {
    if (n > 1 && i > 0) ReportError("Table.SetsaUnits(int,kvstring):нет массива"_kv);
    unitTexts.assign(static_cast<std::size_t>(n), kvstring());
  }
  unitTexts[static_cast<std::size_t>(i)] = text;
  ApplySpectrumUnits(i);
}

void Table::SetColumnUnits(const saUnits* list) {
  if (!list) return;
  const int n = GetNColumns();
  units.assign(list, list + n);
  unitTexts.assign(static_cast<std::size_t>(n), kvstring());
  factors.assign(static_cast<std::size_t>(n), 1.0);
  for (int i = 0; i < n; ++i) {
    unitTexts[static_cast<std::size_t>(i)] = list[i].GetUnitsText();
    factors[static_cast<std::size_t>(i)] = list[i].factor;
    ApplySpectrumUnits(i);
  }
}

void Table::SetsaUnits(int i, saUnits u) {
  const int n = GetNColumns();
  if (i < 0 || i >= n) ReportError("Table.SetsaUnits(int,saUnits):нет массива"_kv);
  if (units.empty()) {
    if (n > 1 && i > 0) ReportError("Table.SetsaUnits(int,saUnits):нет массива"_kv);
    units.assign(static_cast<std::size_t>(n), saUnits{});
    factors.assign(static_cast<std::size_t>(n), 1.0);
    unitTexts.assign(static_cast<std::size_t>(n), kvstring());
  }
  const auto k = static_cast<std::size_t>(i);
  units[k] = u;
  if (unitTexts.size() != units.size()) unitTexts.resize(units.size());
  if (factors.size() != units.size()) factors.resize(units.size(), 1.0);
  unitTexts[k] = u.GetUnitsText();
  factors[k] = u.factor;
  ApplySpectrumUnits(i);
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

bool Table::SetSpectrum(const SpectrumInfo& s) {
  if (GetNColumns() > 2) ReportError("Table::SetSpectrum"_kv);
  auto fresh = std::make_unique<SpectrumInfo>(0);
  fresh->CopyFrom(s);
  spectrum = std::move(fresh);
  return true;
}

// ===================== Cells =====================

void Table::CheckCell(int column, int row) const {
  if (data.empty()) ReportError("Table::operator() : пустая таблица"_kv);
  if (column < 0 || row < 0 || column >= GetNColumns() || row >= rowCount)
    ReportError("Table::operator() : неверные индексы"_kv);
}

double* Table::operator()(int column, int row) {
  CheckCell(column, row);
  return &data[Cell(column, row)];
}

double Table::GetCElement(int column, int row) const {
  CheckCell(column, row);
  if (factors.empty()) ReportError("Table::GetCElement : невозможна конвертация в систему СИ"_kv);
  return data[Cell(column, row)] * factors[static_cast<std::size_t>(column)];
}

int Table::KeyRecord(int row) const {
  if (data.empty()) ReportError("Table::KeyRecord : пустая таблица"_kv);
  if (row < 0 || row >= rowCount) ReportError("Table::KeyRecord : неверный номер строки"_kv);
  if (!needKey) return row;
  return static_cast<int>(data[Cell(columnCount - 1, row)]);
}

void Table::SetRow(int row, const double* values, int count) {
  if (count != columnCount || row < 0 || row >= rowCount) ReportError("Table::operator() : неверные индексы"_kv);
  std::copy(values, values + count, data.begin() + static_cast<std::ptrdiff_t>(Cell(0, row)));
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
  if (columnCount == 0) return true;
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
  // A copy, since a watcher may detach itself while it is told.
  if (!watchers.empty()) {
    const std::vector<TableWatcher*> told = watchers;
    for (TableWatcher* w : told)
      if (std::find(watchers.begin(), watchers.end(), w) != watchers.end()) w->RowAdded(*this);
  }
  return true;
}

// ===================== Rows and columns =====================

void Table::SortByColumn(int column) { SortRows(0, rowCount - 1, column); }

void Table::SortRows(int first, int last, int column) {
  if (last - first < 1) return;
  CheckCell(column, first);
  CheckCell(column, last);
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

bool Table::IsMonotonic(int column, const double* range) const {
  const int n = N_st(column);
  if (n < 3) return true;
  CheckCell(column, 0);
  auto value = [&](int r) { return data[Cell(column, r)]; };
  int start = 1, end = n;
  if (range) {
    int s = -1, e = -1;
    for (int r = 0; r < n && (s < 0 || e < 0); ++r) {
      if (s < 0 && value(r) > range[0]) s = r;
      if (e < 0 && value(r) > range[1]) e = r;
    }
    start = s > 0 ? s : 1;
    end = e >= 0 ? e : n;
  }
  auto sign = [](double d) { return velto::model::IsZeroValue(d) ? 0 : (d < 0 ? -1 : 1); };
  double prev = value(start - 1);
  int first = 0, r = start;
  for (; r < end && first == 0; ++r) {
    first = sign(value(r) - prev);
    prev = value(r);
  }
  if (first == 0) return false;
  for (; r < end; ++r) {
    const int s = sign(value(r) - prev);
    if (s != 0 && s != first) return false;
    prev = value(r);
  }
  return true;
}

void Table::DeleteRows(int first, int last) {
  const int kf = KeyRecord(first);
  const int kl = KeyRecord(last);
  if (last < first) return;
  const int removed = last - first + 1;
  for (int r = last + 1; r < rowCount; ++r) {
    const int to = r - removed;
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(Cell(0, r)), columnCount,
                data.begin() + static_cast<std::ptrdiff_t>(Cell(0, to)));
    if (needKey) data[Cell(columnCount - 1, to)] -= static_cast<double>(kl - kf + 1);
  }
  rowCount -= removed;
}

namespace {

// Removes cell `column` from every row of a row-major block of `columns` columns.
void RemoveCell(std::vector<double>& data, int columns, int rows, int column) {
  std::size_t to = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      if (c != column) data[to++] = data[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)];
}

template <class T>
void EraseEntry(std::vector<T>& v, int i) {
  if (static_cast<std::size_t>(i) < v.size()) v.erase(v.begin() + i);
}

}  // namespace

void Table::DeleteColumn(int index, bool dropKey) {
  if (index < 0 || index >= GetNColumns())
    ReportError("Table::DeleteColumn : неверный индекс столбца таблицы"_kv);
  const std::size_t oldCapacity = data.size();
  if (dropKey && needKey) {
    RemoveCell(data, columnCount, rowCount, columnCount - 1);
    --columnCount;
    needKey = false;
    thinning = false;
    thinBound = 0;
  }
  EraseEntry(names, index);
  EraseEntry(unitTexts, index);
  EraseEntry(units, index);
  EraseEntry(factors, index);
  EraseEntry(columnCounts, index);
  EraseEntry(columnDigits, index);
  RemoveCell(data, columnCount, rowCount, index);
  --columnCount;
  if (rowCount > 0)
    data.resize(static_cast<std::size_t>(columnCount) * static_cast<std::size_t>(rowCount));
  else
    data.assign(static_cast<std::size_t>(columnCount) * oldCapacity / static_cast<std::size_t>(columnCount + 1), 0.0);
}

void Table::SwapColumns(int a, int b) {
  const int n = GetNColumns();
  if (a < 0 || b < 0 || a >= n || b >= n) ReportError("Table::operator() : неверные индексы"_kv);
  for (int r = 0; r < rowCount; ++r) std::swap(data[Cell(a, r)], data[Cell(b, r)]);
  auto swapIn = [&](auto& v) {
    if (v.size() > static_cast<std::size_t>(std::max(a, b))) std::swap(v[static_cast<std::size_t>(a)], v[static_cast<std::size_t>(b)]);
  };
  swapIn(names);
  swapIn(unitTexts);
  swapIn(units);
  swapIn(factors);
  swapIn(columnCounts);
  if (!columnDigits.empty()) {
    columnDigits.resize(static_cast<std::size_t>(n), -1);
    swapIn(columnDigits);
  }
}

Table& Table::Add(const Table& other, int index, double factor) {
  if (needKey && !other.needKey) ReportError("Table.Add(Table&):не совпадает needKey"_kv);
  if (index < 0 || index >= other.GetNColumns()) ReportError("Table::operator() : неверные индексы"_kv);
  if (other.factors.empty()) ReportError("Table.Factor:нет массива"_kv);
  CloseWatchers(false);  // the viewers show the old columns
  const int n = GetNColumns();
  const int count = other.N_st(index);
  const int R = std::max(rowCount, other.rowCount);
  const int S = columnCount;
  std::vector<double> cells(static_cast<std::size_t>(S + 1) * static_cast<std::size_t>(R), 0.0);
  std::vector<int> counts(static_cast<std::size_t>(n) + 1);
  const auto at = [&](int c, int r) { return static_cast<std::size_t>(r) * static_cast<std::size_t>(S + 1) + static_cast<std::size_t>(c); };
  for (int j = 0; j < n; ++j) {
    const int valid = columnCounts.empty() ? rowCount : columnCounts[static_cast<std::size_t>(j)];
    counts[static_cast<std::size_t>(j)] = valid;
    for (int r = 0; r < valid; ++r) cells[at(j, r)] = data[Cell(j, r)];
  }
  counts[static_cast<std::size_t>(n)] = count;
  for (int r = 0; r < count; ++r) cells[at(n, r)] = other.data[other.Cell(index, r)] * factor;
  if (needKey)
    for (int r = 0; r < R; ++r) cells[at(S, r)] = r < count ? other.KeyRecord(r) : -1.0;
  auto grow = [n](auto& v, auto fill) { v.resize(static_cast<std::size_t>(n), fill); };
  grow(names, kvstring());
  grow(unitTexts, kvstring());
  grow(units, saUnits{});
  grow(factors, 1.0);
  names.push_back(other.GetName(index));
  unitTexts.push_back(other.GetUnitText(index));
  units.push_back(other.units.empty() ? saUnits{} : other.units[static_cast<std::size_t>(index)]);
  factors.push_back(other.factors[static_cast<std::size_t>(index)]);
  thinning = false;
  thinBound = 0;
  columnCount = S + 1;
  columnCounts = std::move(counts);
  data = std::move(cells);
  rowCount = R;
  return *this;
}

// ===================== Text form =====================

namespace {

bool IsNameByte(unsigned char c) { return c == '_' || (c >= '0' && c <= '9') || IsCp1251Letter(c); }

// A column name as the reader takes it back (see Table::WriteText).
std::string ReadableName(const std::string& name) {
  std::string out;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    out += IsNameByte(c) || (c == '.' && !out.empty()) ? ch : '_';
  }
  while (!out.empty() && out.back() == '.') out.pop_back();
  if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out.insert(out.begin(), '_');
  std::string tidy;  // no empty part between points
  for (const char ch : out)
    if (!(ch == '.' && !tidy.empty() && tidy.back() == '.')) tidy += ch;
  return tidy;
}

// A unit text as written after its name: without the blanks the units service puts in front.
std::string HeaderUnits(const kvstring& text) {
  std::string u = text.str();
  const std::size_t start = u.find_first_not_of(" \t");
  if (start == std::string::npos) return "[ ]";
  return u.substr(start);
}

}  // namespace

std::string Table::HeadText(const std::vector<kvstring>& comments) const {
  std::string out;
  for (const kvstring& c : comments) out += "//" + c.str() + "\n";
  const int n = GetNColumns();
  out += std::to_string(n);
  std::vector<std::string> written(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    written[static_cast<std::size_t>(i)] = ReadableName(GetName(i).str());
    out += "\n" + written[static_cast<std::size_t>(i)] + " " + HeaderUnits(GetUnitText(i));
  }
  out += "\n//";
  for (int i = 0; i < n; ++i) out += (i ? "  " : "") + written[static_cast<std::size_t>(i)];
  return out;
}

void Table::SetColumnDigits(int column, int digits) {
  if (column < 0) return;
  if (static_cast<std::size_t>(column) >= columnDigits.size()) {
    if (digits < 0) return;
    columnDigits.resize(static_cast<std::size_t>(column) + 1, -1);
  }
  columnDigits[static_cast<std::size_t>(column)] = digits < 0 ? -1 : digits;
}

int Table::GetColumnDigits(int column) const {
  const bool own = column >= 0 && static_cast<std::size_t>(column) < columnDigits.size() &&
                   columnDigits[static_cast<std::size_t>(column)] >= 0;
  return own ? columnDigits[static_cast<std::size_t>(column)] : format.digits;
}

std::string Table::CellText(int column, double value) const {
  char spec[32];
  std::snprintf(spec, sizeof spec, "%%%d.%d%c", std::clamp(format.width, 0, 60),
                std::clamp(GetColumnDigits(column), 0, 30), format.mode == 1 ? 'e' : 'f');
  // The widest cell: a fixed-form number of 309 digits and 30 decimals.
  char cell[512];
  std::snprintf(cell, sizeof cell, spec, value);
  return cell;
}

void Table::AppendCell(std::string& out, int column, double value) const {
  out += CellText(column, value);
  out += "  ";
}

std::string Table::RowText(const double* values, int count) const {
  std::string out = "\n";
  for (int j = 0; j < count; ++j) AppendCell(out, j, values[j]);
  return out;
}

std::string Table::TextForm(const std::vector<kvstring>& comments) const {
  std::string out = HeadText(comments);
  const int n = GetNColumns();
  const std::string zeros(static_cast<std::size_t>(std::max(format.width, 0)), '0');
  for (int r = 0; r < rowCount; ++r) {
    out += "\n";
    for (int j = 0; j < n; ++j) {
      if (r < N_st(j)) {
        AppendCell(out, j, data[Cell(j, r)]);
      } else {
        out += zeros + "  ";
      }
    }
  }
  return out;
}

bool ParseNumberFormat(const kvstring& text, NumberFormat* out) {
  const std::string& s = text.str();
  std::size_t i = 0;
  auto number = [&](int* value) {
    const std::size_t start = i;
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3) v = v * 10 + (s[i++] - '0');
    *value = static_cast<int>(v);
    return i > start && !(i < s.size() && s[i] >= '0' && s[i] <= '9');
  };
  if (s.empty() || s[i++] != '%') return false;
  int width = -1, digits = -1;
  if (i < s.size() && s[i] >= '0' && s[i] <= '9' && !number(&width)) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!number(&digits)) return false;
  }
  if (i + 1 != s.size() || (s[i] != 'e' && s[i] != 'f')) return false;
  const int mode = s[i] == 'e' ? 1 : 0;
  if (digits < 0) digits = 6;
  // Without a width the cell is as wide as the number needs.
  if (width < 0) width = 0;
  if (digits > 30 || width > 60) return false;
  out->mode = mode;
  out->width = width;
  out->digits = digits;
  return true;
}

bool Table::WriteText(const kvstring& fileName, const std::vector<kvstring>& comments) const {
  if (fileName.IsEmpty()) return false;
  const std::string out = TextForm(comments);
  return platform::ReplaceFileAtomically(platform::NativePath(fileName.ToUtf8()), out) != FALSE;
}

namespace {

// The next value of a row: an optional "+" or "-" token, then a number (else error 39).
// The scanner of a table takes every name for a header and asks for its unit bracket (error 35). In
// the rows a name ("nan", "inf", a word) stands where a number belongs: told as a number expected there.
void NextTableToken(TextScanner& s) {
  try {
    s.Next();
  } catch (const mvkErrorTF& e) {
    if (e.code != kUnitsExpected || s.GetKind() != kTokName) throw;
    throw mvkErrorTF(e.fileName, kNumberExpected, e.line, e.column);
  }
}

double ReadSignedNumber(TextScanner& s) {
  NextTableToken(s);
  double sign = 1.0;
  if (s.GetKind() == kTokMinus || s.GetKind() == kTokPlus) {
    if (s.GetKind() == kTokMinus) sign = -1.0;
    NextTableToken(s);
  }
  if (s.GetKind() == kTokName) s.Raise(kNumberExpected);
  if (s.GetKind() != kTokNumber) s.Raise(kBadToken);
  return sign * s.GetNumber();
}

// The unit text of a header read from `start` to `end` of the file: "[" + the raw text between its
// brackets + "]" (blanks inside kept). The file is left at `end`.
kvstring BracketText(saFile* file, const FilePos& start, const FilePos& end) {
  std::string text;
  file->SetPos(start);
  FilePos at = start;
  while (at.Get() < end.Get()) {
    const int c = file->GetChar();
    if (c < 0) break;
    text += static_cast<char>(c);
    file->GetPos(at);
  }
  file->SetPos(end);
  const std::size_t open = text.find('[');
  if (open == std::string::npos) return kvstring();
  const std::size_t close = text.find(']', open);
  return kvstring(text.substr(open, close == std::string::npos ? std::string::npos : close - open)) + "]";
}

}  // namespace

namespace {

// The size of a character file in bytes; the file is left at its start.
std::int64_t FileSize(saFile* file) {
  FilePos end;
  file->Seek(0, 2);
  file->GetPos(end);
  file->Rewind();
  return end.Get();
}

}  // namespace

void Table::ReadText(saFile* file) {
  // Every column header takes at least four characters ("a[]" and a separator): a larger count than the
  // file could hold is a wrong token, refused before anything is allocated.
  const std::int64_t size = FileSize(file);
  TextScanner s(file, true);
  s.SetKeepComments(false);
  s.Next();
  if (s.GetKind() != kTokNumber) s.Raise(kBadToken);
  const double count = s.GetNumber();
  if (!(count >= 1.0) || count > static_cast<double>(size / 3 + 1)) s.Raise(kBadToken);
  const int n = static_cast<int>(count);
  Init(n, 0, false);
  names.assign(static_cast<std::size_t>(n), kvstring());
  unitTexts.assign(static_cast<std::size_t>(n), kvstring());
  units.assign(static_cast<std::size_t>(n), saUnits{});
  factors.assign(static_cast<std::size_t>(n), 1.0);
  for (int i = 0; i < n; ++i) {
    FilePos start, end;
    file->GetPos(start);
    s.Next();
    file->GetPos(end);
    if (s.GetKind() != kTokName && s.GetKind() != kTokDottedName) s.Raise(kBadToken);
    const auto k = static_cast<std::size_t>(i);
    names[k] = s.GetText();
    units[k] = s.GetTokenUnits();
    factors[k] = units[k].factor;
    unitTexts[k] = BracketText(file, start, end);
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
  for (std::size_t k = 0; k < cells; ++k)
    if (!file.WriteDouble(data[k])) return false;
  return true;
}

bool Table::Load(BinaryFile& file) {
  Clear();
  const bool whole = [&] {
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
    if (!file.CanRead(cells, 8)) return false;
    std::vector<double> read(static_cast<std::size_t>(cells), 0.0);
    for (double& v : read)
      if (!file.ReadDouble(v)) return false;
    data = std::move(read);
    rowCount = rows;
    return true;
  }();
  if (!whole) Clear();
  return whole;
}
