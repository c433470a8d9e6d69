// Dimensions, the unit tables, the unit parser, unit texts and the conversions between SI and the current
// unit system or a unit written as text.
#include "model/Units.h"

#include "model/UnitSystem.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const UnitKindRow kKinds[saUnits::kKindCount] = {
    {"length", "m", 0, 1, 0, 0, 0, 0},        {"mass", "kg", 1, 0, 0, 0, 0, 0},
    {"time", "s", 0, 0, 1, 0, 0, 0},          {"angle", "rad", 0, 0, 0, 1, 0, 0},
    {"force", "N", 1, 1, -2, 0, 0, 0},        {"work", "J", 1, 2, -2, 0, 0, 0},
    {"pressure", "Pa", 1, -1, -2, 0, 0, 0},   {"power", "W", 1, 2, -3, 0, 0, 0},
    {"frequency", "Hz", 0, 0, -1, 0, 0, 0},   {"temperature", "K", 0, 0, 0, 0, 1, 0},
    {"current", "A", 0, 0, 0, 0, 0, 1},       {"voltage", "V", 1, 2, -3, 0, 0, -1},
    {"resistance", "Ohm", 1, 2, -3, 0, 0, -2}, {"capacity", "F", -1, -2, 4, 0, 0, 2},
    {"charge", "C", 0, 0, 1, 0, 0, 1},        {"induction", "T", 1, 0, -2, 0, 0, -1},
};

const NamedUnitRow kNamed[saUnits::kNamedUnitCount] = {
    {"m", 1, 1},          {"cm", 1, 0.01},      {"mm", 1, 0.001},       {"mcm", 1, 1e-6},
    {"km", 1, 1000},      {"in", 1, 0.0254},    {"mile", 1, 1609.344},  {"kg", 2, 1},
    {"g", 2, 0.001},      {"t", 2, 1000},       {"s", 3, 1},            {"ms", 3, 0.001},
    {"h", 3, 3600},       {"min", 3, 60},       {"deg", 4, 0.01745329251994},
    {"rad", 4, 1},        {"N", 5, 1},          {"kN", 5, 1000},        {"tf", 5, 9806.65},
    {"kgf", 5, 9.80665},  {"J", 6, 1},          {"kJ", 6, 1000},        {"Pa", 7, 1},
    {"kPa", 7, 1000},     {"MPa", 7, 1000000},  {"atm", 7, 101325},     {"W", 8, 1},
    {"kW", 8, 1000},      {"MW", 8, 1000000},   {"Hz", 9, 1},           {"kHz", 9, 1000},
    {"MHz", 9, 1000000},  {"lb", 2, 0.45359237}, {"din", 5, 1e-5},      {"K", 10, 1},
    {"Cel", 10, 1},       {"Far", 10, 0.556},   {"R", 10, 1.25},        {"Ra", 10, 0.556},
    {"erg", 6, 1e-7},     {"ft", 1, 0.3048},    {"lbf", 5, 4.44822},    {"cal", 6, 4.1868},
    {"kcal", 6, 4186.8},  {"hp", 8, 745.7},     {"at", 7, 98066.5},     {"A", 11, 1},
    {"mA", 11, 0.001},    {"V", 12, 1},         {"kV", 12, 1000},       {"MV", 12, 1000000},
    {"Ohm", 13, 1},       {"kOhm", 13, 1000},   {"MOhm", 13, 1000000},  {"F", 14, 1},
    {"C", 15, 1},         {"T", 16, 1},         {"Gs", 16, 0.0001},
};

velto::model::UnitTextService& Service() {
  static velto::model::UnitTextService s;
  return s;
}

// The unit name of quantity kind k in the current set (SI before a set is current).
kvstring KindUnitName(int k) {
  if (const saUnitSystem* set = GetCurrentUnitNames()) return (*set)[static_cast<unsigned>(k)];
  if (k < 1 || k > saUnits::kKindCount) ReportError("Error index in saUnitsSystem");
  return kKinds[k - 1].siUnit;
}

bool IsBlankChar(char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void PutInt32(unsigned char* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
std::int32_t GetInt32(const unsigned char* p) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

// Reports a unit text that does not read, as the text reader's errors are reported: the message of a
// reader's code is the one numbered code + 1.
void ReportUnitReadError(int code, int column) {
  const kvstring source;
  const std::int32_t line = 1;
  const std::int32_t col = column;
  GetInfoDesk()->AddMessage(5100, code + 1, InfoDesk::kText, &source, InfoDesk::kInt, &line, InfoDesk::kInt, &col);
}

// The SI size of one unit written as `unitText` ("[ km / h ]", or the bare unit part), as a number 1 written
// with those units becomes when it is read; false after the error has been reported.
bool UnitTextSize(const kvstring& unitText, double* size) {
  kvstring inner = unitText;
  if (unitText.Find('[') != 0) inner = unitText.RightPart('[');
  if (inner.Find(']') == 0) inner += "]";
  const int level = GetInfoDesk()->GetCount();
  try {
    *size = ParseUnitText(inner).factor;
    return true;
  } catch (const UnitParseError& e) {
    ReportUnitReadError(e.code, e.column);
  } catch (const VeltoException&) {
    // The unknown name is on the desk already.
    if (GetInfoDesk()->GetCount() == level) ReportUnitReadError(35, 1);
  }
  return false;
}

// The SI factor of a current unit name; a failing lookup raises the programming error `what`.
double CurrentFactor(int kind, const char* what) {
  try {
    return saUnits(KindUnitName(kind)).factor;
  } catch (const VeltoException&) {
  }
  ReportError(kvstring("Ошибка при переводе единиц("_kv) + what + ")");
}

}  // namespace

// ===================================================================================================
// The record

saUnits::saUnits(double f, int m, int l, int t, int a, int temp, int cur, int k)
    : factor(f), mass(m), length(l), time(t), angle(a), temperature(temp), current(cur), kind(k), unitIndex(-1) {}

saUnits::saUnits(const kvstring& unitName) {
  for (int i = 0; i < kNamedUnitCount; ++i) {
    if (unitName != kNamed[i].name) continue;
    const UnitKindRow& k = kKinds[kNamed[i].kind - 1];
    factor = kNamed[i].factor;
    mass = k.mass;
    length = k.length;
    time = k.time;
    angle = k.angle;
    temperature = k.temperature;
    current = k.current;
    kind = kNamed[i].kind;
    unitIndex = i;
    return;
  }
  if (unitName.Find(' ') != 0 || unitName.Find('/') != 0) {
    saUnits read;
    if (!TextToUnitValue("[ " + unitName + " ]", &read)) throw VeltoException(unitName);
    *this = read;
    return;
  }
  GetInfoDesk()->AddMessage(5500, 13);
  throw VeltoException(unitName);
}

saUnits saUnits::Multiply(const saUnits& b) const {
  saUnits r = *this;
  return r.MultiplyBy(b);
}

saUnits saUnits::Divide(const saUnits& b) const {
  saUnits r = *this;
  return r.DivideBy(b);
}

saUnits saUnits::MultiplyBy(const saUnits& b) {
  if (b.IsDimensionless()) return *this;
  factor *= b.factor;
  mass += b.mass;
  length += b.length;
  time += b.time;
  angle += b.angle;
  temperature += b.temperature;
  current += b.current;
  kind = 0;
  unitIndex = -1;
  return *this;
}

saUnits saUnits::DivideBy(const saUnits& b) {
  if (b.IsDimensionless()) return *this;
  factor /= b.factor;
  mass -= b.mass;
  length -= b.length;
  time -= b.time;
  angle -= b.angle;
  temperature -= b.temperature;
  current -= b.current;
  kind = 0;
  unitIndex = -1;
  return *this;
}

saUnits saUnits::Sum(const saUnits& other) const {
  if (!IsSameDimension(other)) {
    const kvstring a = GetUnitsText();
    const kvstring b = other.GetUnitsText();
    GetInfoDesk()->AddMessage(5500, 12, InfoDesk::kText, &a, InfoDesk::kText, &b);
    throw VeltoException();
  }
  return *this;
}

saUnits saUnits::Sqrt() {
  const std::int32_t* e[] = {&mass, &length, &time, &angle, &temperature, &current};
  for (const std::int32_t* x : e)
    if (*x % 2 != 0) throw VeltoException();
  mass /= 2;
  length /= 2;
  time /= 2;
  angle /= 2;
  temperature /= 2;
  current /= 2;
  return *this;
}

namespace {
// The terms (unit name, power) of a unit name of the current set: "kg" is kg¹, "kgf s2 / m" is kgf¹ s²
// m⁻¹. False for a text that is not a product or quotient of names with powers.
bool UnitNameTerms(const std::string& text, std::vector<std::pair<std::string, int>>& terms) {
  terms.clear();
  int sign = 1;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (IsBlankChar(c)) {
      ++pos;
    } else if (c == '/' && sign > 0) {
      sign = -1;
      ++pos;
    } else if (c == '1' && terms.empty() && sign > 0) {
      ++pos;
    } else if (IsLetter(c)) {
      const std::size_t start = pos;
      while (pos < text.size() && IsLetter(text[pos])) ++pos;
      const std::size_t end = pos;
      int power = 0;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && power <= saUnits::kMaxExponent)
        power = power * 10 + (text[pos++] - '0');
      terms.emplace_back(text.substr(start, end - start), sign * (power > 0 ? power : 1));
    } else {
      return false;
    }
  }
  return true;
}
}  // namespace

kvstring saUnits::GetUnitsText() const {
  if (Service().unitsText) return Service().unitsText(*this);
  if (kind >= 1) return " [ " + KindUnitName(kind) + " ]";
  const std::int32_t exps[6] = {mass, length, time, angle, temperature, current};
  const int kinds[6] = {2, 1, 3, 4, 10, 11};
  // The unit names of the base dimensions, each to its exponent. A name that is itself a product or
  // quotient ("kgf s2 / m") is taken apart into its names, so that powers apply to the whole unit and
  // the text stays one numerator over one denominator; equal names are gathered.
  std::vector<std::pair<std::string, long>> powers;
  std::vector<std::pair<std::string, int>> terms;
  kvstring num, den;
  for (int i = 0; i < 6; ++i) {
    const int e = exps[i];
    if (e == 0) continue;
    const kvstring name = KindUnitName(kinds[i]);
    if (!UnitNameTerms(name.str(), terms)) terms.assign(1, {name.str(), 1});
    for (const auto& [unit, p] : terms) {
      auto it = std::find_if(powers.begin(), powers.end(), [&](const auto& x) { return x.first == unit; });
      if (it == powers.end()) it = powers.insert(powers.end(), {unit, 0});
      it->second += static_cast<long>(p) * e;
    }
  }
  for (const auto& [unit, p] : powers) {
    if (p == 0) continue;
    kvstring piece(unit);
    const long a = p < 0 ? -p : p;
    if (a != 1) piece += kvstring(a);
    (p > 0 ? num : den) += " " + piece;
  }
  if (num.IsEmpty() && den.IsEmpty()) return {};
  kvstring r = " [" + (num.IsEmpty() ? kvstring(" 1") : num);
  if (!den.IsEmpty()) r += "/" + den;
  return r + " ]";
}

saUnits saUnits::FromText(const kvstring& text) {
  kvstring inner = text;
  if (text.Find('[') != 0) inner = text.RightPart('[');
  else if (text.Trim().IsEmpty()) return {};
  if (inner.Find(']') == 0) inner += "]";
  const int level = GetInfoDesk()->GetCount();
  try {
    return ParseUnitText(inner);
  } catch (const UnitParseError& e) {
    ReportUnitReadError(e.code, e.column);
  } catch (const VeltoException&) {
    if (GetInfoDesk()->GetCount() == level) ReportUnitReadError(35, 1);
  }
  return {};
}

void saUnits::ToRecord(unsigned char out[kRecordSize]) const {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &factor, 8);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
  const std::int32_t f[8] = {mass, length, time, angle, temperature, current, kind, unitIndex};
  for (int i = 0; i < 8; ++i) PutInt32(out + 8 + 4 * i, f[i]);
}

bool saUnits::FromRecord(const unsigned char* in, std::size_t size, saUnits* out) {
  if (!in || size < kRecordSize) {
    GetInfoDesk()->AddMessage(5300, 71);
    return false;
  }
  saUnits u;
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  std::memcpy(&u.factor, &bits, 8);
  std::int32_t* f[8] = {&u.mass, &u.length, &u.time, &u.angle, &u.temperature, &u.current, &u.kind, &u.unitIndex};
  for (int i = 0; i < 8; ++i) *f[i] = GetInt32(in + 8 + 4 * i);
  // Exponents far beyond any quantity (only a damaged record has them) would overflow the arithmetic
  // and the unit texts; a factor that is no finite number would spoil every value.
  static const char* const kExponentNames[6] = {"mass", "length", "time", "angle", "temperature", "current"};
  for (int i = 0; i < 6; ++i) {
    if (*f[i] < -kMaxExponent || *f[i] > kMaxExponent) {
      const kvstring field = kExponentNames[i];
      GetInfoDesk()->AddMessage(5300, 80, InfoDesk::kText, &field, InfoDesk::kInt, f[i]);
      return false;
    }
  }
  if (!std::isfinite(u.factor)) {
    const kvstring field = "factor";
    const std::int32_t value = 0;
    GetInfoDesk()->AddMessage(5300, 80, InfoDesk::kText, &field, InfoDesk::kInt, &value);
    return false;
  }
  const bool kindOk = u.kind >= 0 && u.kind <= kKindCount;
  const bool indexOk = u.unitIndex >= -1 && u.unitIndex < kNamedUnitCount;
  if (!kindOk || !indexOk) {
    const kvstring field = kindOk ? "unitIndex" : "kind";
    const std::int32_t value = kindOk ? u.unitIndex : u.kind;
    GetInfoDesk()->AddMessage(5300, 80, InfoDesk::kText, &field, InfoDesk::kInt, &value);
    return false;
  }
  if (out) *out = u;
  return true;
}

const UnitKindRow* GetUnitKinds() { return kKinds; }
const NamedUnitRow* GetNamedUnits() { return kNamed; }

int FindUnitKind(const kvstring& keyword) {
  for (int k = 0; k < saUnits::kKindCount; ++k)
    if (keyword == kKinds[k].name) return k + 1;
  return 0;
}

// ===================================================================================================
// The unit parser

saUnits ReadUnitBracket(UnitCharSource& in, const UnitNameLookup& lookup) {
  auto skip = [&] {
    int c = in.Read();
    while (c >= 0 && IsBlankChar(static_cast<char>(c))) c = in.Read();
    return c;
  };
  auto isLetter = [](int c) { return c >= 0 && IsLetter(static_cast<char>(c)); };
  auto isBlank = [](int c) { return c >= 0 && IsBlankChar(static_cast<char>(c)); };
  // A product of factors up to a '/' or ']' (left unread).
  auto product = [&]() -> saUnits {
    std::vector<saUnits> factors;
    for (;;) {
      int c = skip();
      if (c == '/' || c == ']') {
        in.Unread();
        break;
      }
      if (c < 0) throw UnitParseError{4, 0};
      if (!isLetter(c)) throw UnitParseError{35, 0};
      std::string name(1, static_cast<char>(c));
      for (c = in.Read(); isLetter(c); c = in.Read()) name += static_cast<char>(c);
      if (c < 0) throw UnitParseError{4, 0};
      saUnits unit;
      if (!lookup(kvstring(name), &unit)) throw UnitParseError{35, 0};
      if (c >= '1' && c <= '9') {
        if (unit.IsDimensionless()) throw UnitParseError{35, 0};
        long power = c - '0';
        for (c = in.Read(); c >= '0' && c <= '9'; c = in.Read()) {
          power = power * 10 + (c - '0');
          if (power > saUnits::kMaxExponent) throw UnitParseError{35, 0};
        }
        if (c < 0) throw UnitParseError{4, 0};
        const saUnits base = unit;
        for (long k = 1; k < power; ++k) unit.MultiplyBy(base);
      }
      if (!(isBlank(c) || c == '/' || c == ']')) throw UnitParseError{35, 0};
      in.Unread();
      factors.push_back(unit);
    }
    saUnits result;
    for (auto it = factors.rbegin(); it != factors.rend(); ++it) result = it->Multiply(result);
    return result;
  };

  saUnits numerator;
  int c = skip();
  if (c < 0) throw UnitParseError{4, 0};
  if (c != '1') {
    in.Unread();
    numerator = product();
  }
  c = skip();
  if (c == ']') return numerator;
  if (c < 0) throw UnitParseError{4, 0};
  if (c != '/') throw UnitParseError{35, 0};
  const saUnits denominator = product();
  c = in.Read();
  if (c < 0) throw UnitParseError{4, 0};
  if (c != ']') throw UnitParseError{35, 0};
  return numerator.Divide(denominator);
}

namespace {
// The characters of a text; the position counts the characters read.
class TextCharSource final : public UnitCharSource {
 public:
  explicit TextCharSource(const std::string& s) : s_(s) {}
  int Read() override {
    if (pos_ >= s_.size()) {
      atEnd_ = true;
      return -1;
    }
    atEnd_ = false;
    return static_cast<unsigned char>(s_[pos_++]);
  }
  void Unread() override {
    if (!atEnd_ && pos_ > 0) --pos_;
    atEnd_ = false;
  }
  std::size_t Position() const { return pos_; }

 private:
  const std::string& s_;
  std::size_t pos_ = 0;
  bool atEnd_ = false;
};
}  // namespace

saUnits ParseUnitText(const kvstring& text) {
  TextCharSource in(text.str());
  try {
    return ReadUnitBracket(in, [](const kvstring& name, saUnits* out) {
      *out = saUnits(name);
      return true;
    });
  } catch (const UnitParseError& e) {
    throw UnitParseError{e.code, static_cast<int>(in.Position()) + (e.code == 4 ? 1 : 0)};
  }
}

bool TextToUnitValue(const kvstring& text, saUnits* out) {
  if (Service().textToUnits) {
    if (!out) return false;
    saUnits u = *out;
    if (!Service().textToUnits(text, &u)) return false;
    *out = u;
    return true;
  }
  if (!out) return false;
  // The same few unit texts come back for every number of a model ("m", "kg", "N m"): a text read once
  // is answered from the texts read before. Only texts that read are kept (a refused text says why each
  // time), and the unit tables never change, so the answer is the one a new reading would give.
  thread_local std::unordered_map<std::string, saUnits> known;
  if (const auto it = known.find(text.str()); it != known.end()) {
    *out = it->second;
    return true;
  }
  int open = 0, close = 0;
  for (char c : text.str()) {
    open += c == '[';
    close += c == ']';
  }
  if (open > 1 || close > 1) return false;
  kvstring inner = text;
  if (open == 1) inner = text.RightPart('[');
  if (close == 1) inner = inner.LeftPart(']');
  try {
    *out = ParseUnitText(inner + "]");
    constexpr std::size_t kMostKnown = 256;
    if (known.size() < kMostKnown) known.emplace(text.str(), *out);
    return true;
  } catch (const UnitParseError&) {
  } catch (const VeltoException&) {
  } catch (const VeltoProgException&) {
  }
  return false;
}

// ===================================================================================================
// Conversions

double PowInt(double x, int n) {
  unsigned long long e = n < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(n))
                               : static_cast<unsigned long long>(n);
  double acc = 1.0;
  double base = x;
  while (e != 0) {
    if (e & 1ULL) acc *= base;
    base *= base;
    e >>= 1;
  }
  return n < 0 ? 1.0 / acc : acc;
}

double ConvertFromUnitText(const kvstring& unitText, double x) {
  if (Service().convertFromUnitText) return Service().convertFromUnitText(unitText, x);
  double v = 1.0;
  if (!UnitTextSize(unitText, &v)) return x;
  return x * v;
}

double EvalUnitsFactor(const kvstring& unitText, double x) {
  double v = 1.0;
  if (!UnitTextSize(unitText, &v)) return x;
  return x / v;
}

namespace {
// The product of the current units' factors of the six base dimensions, each to dim's exponent.
double BaseFactor(const saUnits& dim, const char* what) {
  const int kinds[6] = {2, 1, 3, 4, 10, 11};
  const std::int32_t exps[6] = {dim.mass, dim.length, dim.time, dim.angle, dim.temperature, dim.current};
  double f = 1.0;
  // A quantity without a base dimension needs no look-up of its unit (its power is 1 whatever it is).
  for (int i = 0; i < 6; ++i)
    if (exps[i] != 0) f *= PowInt(CurrentFactor(kinds[i], what), exps[i]);
  return f;
}
}  // namespace

double FromCurrentUnits(const saUnits& dim, double x) {
  if (dim.kind != 0) return x * CurrentFactor(dim.kind, "default1");
  return x * BaseFactor(dim, "SI");
}

double ToCurrentUnits(const saUnits& dim, double x) {
  if (dim.kind != 0) return x / CurrentFactor(dim.kind, "default2");
  return x / BaseFactor(dim, "default");
}

namespace velto::model {
void SetUnitTextService(UnitTextService service) { Service() = std::move(service); }
}  // namespace velto::model
