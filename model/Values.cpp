#include "model/Values.h"

#include "storage/ProjectBinFile.h"

#include "model/Units.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <cfloat>
#include <cmath>
#include <cstring>

mvkValue::mvkValue() : mvkScalar(7, 7, 1) { MarkAnonymous(this, false); }

bool mvkValue::Build() {
  value = (units ? units->factor : 1.0) * value;
  if (!(std::fabs(value) <= DBL_MAX)) {
    const double largest = DBL_MAX;
    GetInfoDesk()->AddMessage(2000, 46, InfoDesk::kDouble, &largest);
    return false;
  }
  // A magnitude below the smallest normal double is kept as read (as strtod gives it), not made 0.
  lastValue = value;
  SetStepValue(value);
  valid = true;
  SetLastValid(true);
  return true;
}

bool mvkValue::ChangeUnits(const saUnits& newUnits) {
  if (!units) mvkPassport::SetUnits(saUnits());
  if (!units->IsDimensionless()) return newUnits.IsSameDimension(*units);
  if (!text.IsEmpty() && text.Find('[') != 0 && !newUnits.IsDimensionless()) return false;
  *units = newUnits;
  value = FromCurrentUnits(newUnits, value);
  lastValue = value;
  SetStepValue(value);
  if (text.IsEmpty()) {
    text = GetText();
  } else {
    if (text.Find('[') != 0) text = text.LeftPart('[');
    if (text.Find(']') != 0) text = text.LeftPart(']');
    text += newUnits.GetUnitsText();
  }
  return true;
}

kvstring mvkValue::GetText() {
  if (!text.IsEmpty()) {
    std::size_t i = 0;
    const std::string& s = text.str();
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    text = kvstring(s.substr(i));
    return text;
  }
  const saUnits dim = units ? *units : saUnits();
  const kvstring number = FormatFloatSpec(19, 11, ToCurrentUnits(dim, value));
  const kvstring unitText = dim.GetUnitsText();
  return unitText.IsEmpty() ? number : number + " " + unitText;
}

void mvkValue::AppendRecord(std::vector<unsigned char>& out) {
  unsigned char buf[12];
  const std::uint32_t n = static_cast<std::uint32_t>(GetNumber());
  for (int i = 0; i < 4; ++i) buf[i] = static_cast<unsigned char>(n >> (8 * i));
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  for (int i = 0; i < 8; ++i) buf[4 + i] = static_cast<unsigned char>(bits >> (8 * i));
  out.insert(out.end(), buf, buf + 12);
  out.insert(out.end(), text.str().begin(), text.str().end());
  out.push_back(0);
  unsigned char rec[saUnits::kRecordSize];
  (units ? *units : saUnits()).ToRecord(rec);
  out.insert(out.end(), rec, rec + saUnits::kRecordSize);
}

bool mvkValue::ReadRecord(const unsigned char* data, std::size_t size, std::size_t* used) {
  std::size_t pos = 0;
  auto done = [&](bool ok) {
    if (used) *used = pos;
    return ok;
  };
  if (size < 12) {
    GetInfoDesk()->AddMessage(5300, 71);
    return done(false);
  }
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(data[i]) << (8 * i);
  SetObjectNumber(static_cast<std::int32_t>(n));
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(data[4 + i]) << (8 * i);
  std::memcpy(&value, &bits, 8);
  pos = 12;
  const void* nul = std::memchr(data + pos, 0, size - pos);
  if (!nul) {
    GetInfoDesk()->AddMessage(5300, 71);
    return done(false);
  }
  const std::size_t end = static_cast<const unsigned char*>(nul) - data;
  text = kvstring(reinterpret_cast<const char*>(data + pos), end - pos);
  pos = end + 1;
  saUnits u;
  if (!saUnits::FromRecord(data + pos, size - pos, &u)) return done(false);
  pos += saUnits::kRecordSize;
  mvkPassport::SetUnits(u);
  return done(true);
}

bool mvkValue::WritePassport(ProjectBinFile& file) {
  unsigned char rec[saUnits::kRecordSize];
  (units ? *units : saUnits()).ToRecord(rec);
  return file.WriteInt32(GetNumber()) && file.WriteDouble(value) && file.WriteText(text) &&
         file.Write(rec, 1, static_cast<int>(saUnits::kRecordSize)) == static_cast<int>(saUnits::kRecordSize);
}

bool mvkValue::ReadPassport(ProjectBinFile& file) {
  std::int32_t n = -1;
  double x = 0.0;
  kvstring t;
  if (!file.ReadInt32(n) || !file.ReadDouble(x) || !file.ReadText(t)) return false;
  if (!file.CanRead(static_cast<std::int64_t>(saUnits::kRecordSize))) return false;
  unsigned char rec[saUnits::kRecordSize];
  if (file.Read(rec, 1, static_cast<int>(saUnits::kRecordSize)) != static_cast<int>(saUnits::kRecordSize)) {
    return false;
  }
  saUnits u;
  if (!saUnits::FromRecord(rec, sizeof rec, &u)) return false;
  SetObjectNumber(n);
  value = x;
  text = t;
  mvkPassport::SetUnits(u);
  file.MapNumber(n, this);
  return true;
}
