#include "expressions/Table2.h"

#include "expressions/Table.h"
#include "expressions/TextScanner.h"
#include "storage/BinaryFile.h"
#include "model/saFile.h"
#include "desk/VeltoError.h"

namespace {

constexpr int kBadToken = 39;
constexpr int kEndOfText = 15;
constexpr int kRoomStep = 10;

double SignedNumber(TextScanner& s) {
  s.Next();
  double sign = 1.0;
  if (s.GetKind() == kTokMinus || s.GetKind() == kTokPlus) {
    if (s.GetKind() == kTokMinus) sign = -1.0;
    s.Next();
  }
  if (s.GetKind() != kTokNumber) s.Raise(kBadToken);
  return sign * s.GetNumber();
}

saUnits EmptyUnits() {
  saUnits u;
  u.factor = 0.0;
  return u;
}

}  // namespace

void Table2::Clear() {
  for (Header& h : headers) h = Header{kvstring(), kvstring(), EmptyUnits(), 0.0};
  m = r = 0;
  arg1.clear();
  arg2.clear();
  values.clear();
}

double Table2::Arg1(int i) const {
  if (arg1.empty()) ReportError("Table2::Arg1() : пустая таблица"_kv);
  if (i < 0 || i >= m) ReportError("Table2::Arg1() : неверные индексы"_kv);
  return arg1[static_cast<std::size_t>(i)] * headers[1].factor;
}

double Table2::Arg2(int i) const {
  if (arg2.empty() && r == 0 && m == 0) ReportError("Table2::Arg2() : пустая таблица"_kv);
  if (i < 0 || i >= r) ReportError("Table2::Arg2() : неверные индексы"_kv);
  return arg2[static_cast<std::size_t>(i)] * headers[2].factor;
}

double Table2::operator()(int row, int column) const {
  if (values.empty() && r == 0 && m == 0) ReportError("Table2::operator() : пустая таблица"_kv);
  if (row < 0 || row >= r || column < 0 || column >= m) ReportError("Table2::operator() : неверные индексы"_kv);
  return values[static_cast<std::size_t>(row) * m + column] * headers[0].factor;
}

void Table2::ReadText(saFile* file) {
  TextScanner s(file, true);
  s.SetKeepComments(false);
  s.Next();
  if (s.GetKind() != kTokNumber) s.Raise(kBadToken);
  const int count = static_cast<int>(s.GetNumber());
  if (count <= 0) s.Raise(kBadToken);
  auto header = [&](Header& h) {
    s.MarkTextStart();
    s.Next();
    if (s.GetKind() != kTokName && s.GetKind() != kTokDottedName) s.Raise(kBadToken);
    h.name = s.GetText();
    h.units = s.GetTokenUnits();
    h.factor = h.units.factor;
    const std::string raw = s.GetMarkedText().str();
    const std::size_t open = raw.find('[');
    if (open != std::string::npos) {
      const std::size_t close = raw.find(']', open);
      h.unitText = kvstring(raw.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
    }
  };
  header(headers[0]);
  header(headers[1]);
  m = count;
  arg1.assign(static_cast<std::size_t>(m), 0.0);
  for (int i = 0; i < m; ++i) arg1[static_cast<std::size_t>(i)] = SignedNumber(s);
  header(headers[2]);

  std::size_t room = kRoomStep;
  arg2.assign(room, 0.0);
  values.assign(room * static_cast<std::size_t>(m), 0.0);
  int rows = 0;
  for (;;) {
    double first = 0;
    try {
      first = SignedNumber(s);
    } catch (const mvkErrorTF& e) {
      if (e.code == kEndOfText) break;
      throw;
    }
    arg2[static_cast<std::size_t>(rows)] = first;
    for (int j = 0; j < m; ++j) values[static_cast<std::size_t>(rows) * m + j] = SignedNumber(s);
    ++rows;
    if (static_cast<std::size_t>(rows) >= room) {
      room = static_cast<std::size_t>(rows) + kRoomStep;
      arg2.resize(room, 0.0);
      values.resize(room * static_cast<std::size_t>(m), 0.0);
    }
  }
  r = rows;
  arg2.resize(static_cast<std::size_t>(r));
  values.resize(static_cast<std::size_t>(r) * m);
}

bool Table2::Read(saFile* file) {
  return ReadNumericFile(file, [this] { Clear(); }, [this](saFile* f) { ReadText(f); });
}

bool Table2::Save(BinaryFile& file) const {
  if (!file.WriteInt32(m) || !file.WriteInt32(r)) return false;
  for (const Header& h : headers) {
    if (!file.WriteText(h.name) || !file.WriteText(h.unitText)) return false;
    unsigned char record[saUnits::kRecordSize];
    h.units.ToRecord(record);
    if (file.Write(record, 1, static_cast<int>(saUnits::kRecordSize)) != static_cast<int>(saUnits::kRecordSize))
      return false;
  }
  for (double v : arg1)
    if (!file.WriteDouble(v)) return false;
  for (double v : arg2)
    if (!file.WriteDouble(v)) return false;
  for (double v : values)
    if (!file.WriteDouble(v)) return false;
  return true;
}

bool Table2::Load(BinaryFile& file) {
  Clear();
  std::int32_t mm = 0, rr = 0;
  if (!file.ReadInt32(mm) || !file.ReadInt32(rr)) return false;
  if (mm < 0 || rr < 0) return false;
  for (Header& h : headers) {
    if (!file.ReadText(h.name) || !file.ReadText(h.unitText)) return false;
    unsigned char record[saUnits::kRecordSize];
    if (file.Read(record, 1, static_cast<int>(saUnits::kRecordSize)) != static_cast<int>(saUnits::kRecordSize))
      return false;
    if (!saUnits::FromRecord(record, saUnits::kRecordSize, &h.units)) return false;
    h.factor = h.units.factor;
  }
  const std::int64_t cells = static_cast<std::int64_t>(mm) + rr + static_cast<std::int64_t>(mm) * rr;
  if (!file.CanRead(cells, 8)) return false;
  arg1.assign(static_cast<std::size_t>(mm), 0.0);
  arg2.assign(static_cast<std::size_t>(rr), 0.0);
  values.assign(static_cast<std::size_t>(mm) * static_cast<std::size_t>(rr), 0.0);
  for (double& v : arg1)
    if (!file.ReadDouble(v)) return false;
  for (double& v : arg2)
    if (!file.ReadDouble(v)) return false;
  for (double& v : values)
    if (!file.ReadDouble(v)) return false;
  m = mm;
  r = rr;
  return true;
}
