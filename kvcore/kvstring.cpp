#include "kvcore/kvstring.h"

#include "kvcore/utf8.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Code points of the upper half of code page 1251 (0x80..0xFF).
constexpr char16_t kUpperHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  //
};

// Upper/lower pairs of code page 1251 outside the ranges A-Z and 0xC0-0xDF.
constexpr unsigned char kCasePairs[][2] = {
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F},
    {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3},
    {0xBD, 0xBE},
};

struct CaseTables {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  constexpr CaseTables() {
    for (int i = 0; i < 256; ++i) upper[i] = lower[i] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c) {
      upper[c] = static_cast<unsigned char>(c - 'a' + 'A');
      lower[c - 'a' + 'A'] = static_cast<unsigned char>(c);
    }
    for (int c = 0xE0; c <= 0xFF; ++c) {
      upper[c] = static_cast<unsigned char>(c - 0x20);
      lower[c - 0x20] = static_cast<unsigned char>(c);
    }
    for (const auto& p : kCasePairs) {
      upper[p[1]] = p[0];
      lower[p[0]] = p[1];
    }
  }
};
constexpr CaseTables kCase;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

char Cp1251ToUpper(char c) { return static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]); }
char Cp1251ToLower(char c) { return static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]); }

char32_t Cp1251ToUnicode(unsigned char c) { return c < 0x80 ? c : kUpperHalf[c - 0x80]; }

unsigned char UnicodeToCp1251(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<unsigned char>(cp - 0x0410 + 0xC0);
  for (int i = 0; i < 64; ++i)
    if (kUpperHalf[i] == cp && cp != 0xFFFD) return static_cast<unsigned char>(0x80 + i);
  return 0;
}

kvstring kvstring::FromUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    char32_t cp = 0;
    if (!DecodeUtf8(in, i, cp)) {
      out += '?';
      ++i;
      continue;
    }
    const unsigned char ch = UnicodeToCp1251(cp);
    out += (ch == 0 && cp != 0) ? '?' : static_cast<char>(ch);
  }
  return kvstring(std::move(out));
}

std::string kvstring::ToUtf8() const {
  std::string out;
  out.reserve(s_.size() * 2);
  for (char c : s_) AppendUtf8(out, Cp1251ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

kvstring kvstring::FromDouble(double v) {
  if (std::isnan(v)) return kvstring("nan");
  if (std::isinf(v)) return kvstring(v > 0 ? "inf" : "-inf");
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return kvstring(buf, static_cast<std::size_t>(r.ptr - buf));
}

kvstring& kvstring::operator=(double v) { return *this = FromDouble(v); }

std::strong_ordering operator<=>(const kvstring& a, const kvstring& b) {
  const std::size_t n = std::min(a.s_.size(), b.s_.size());
  const int c = std::memcmp(a.s_.data(), b.s_.data(), n);  // memcmp compares unsigned bytes
  if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.s_.size() <=> b.s_.size();
}

int kvstring::Find(char c) const {
  const auto p = s_.find(c);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

int kvstring::Find(const kvstring& text) const {
  const auto p = s_.find(text.s_);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

kvstring kvstring::LeftPart(char c) const {
  const auto p = s_.find(c);
  return p == std::string::npos ? kvstring() : kvstring(s_.substr(0, p));
}

kvstring kvstring::RightPart(char c) const {
  const auto p = s_.find(c);
  return p == std::string::npos ? kvstring() : kvstring(s_.substr(p + 1));
}

kvstring kvstring::RightSplit(char c) const {
  const auto p = s_.rfind(c);
  return p == std::string::npos ? kvstring() : kvstring(s_.substr(0, p));
}

kvstring kvstring::LastPart(char c) const {
  const auto p = s_.rfind(c);
  return p == std::string::npos ? kvstring() : kvstring(s_.substr(p + 1));
}

kvstring kvstring::Left(int n) const {
  if (n <= 0) return {};
  return kvstring(s_.substr(0, static_cast<std::size_t>(n)));
}

kvstring kvstring::Right(int n) const {
  if (n <= 0) return {};
  const std::size_t k = std::min(s_.size(), static_cast<std::size_t>(n));
  return kvstring(s_.substr(s_.size() - k));
}

kvstring kvstring::Mid(int from, int n) const {
  if (from < 0) from = 0;
  if (static_cast<std::size_t>(from) >= s_.size() || n == 0) return {};
  return kvstring(s_.substr(static_cast<std::size_t>(from), n < 0 ? std::string::npos : static_cast<std::size_t>(n)));
}

kvstring kvstring::Trim() const { return kvstring(Trimmed(s_)); }

kvstring kvstring::ToUpper() const {
  kvstring r(*this);
  for (char& c : r.s_) c = Cp1251ToUpper(c);
  return r;
}

kvstring kvstring::ToLower() const {
  kvstring r(*this);
  for (char& c : r.s_) c = Cp1251ToLower(c);
  return r;
}

int kvstring::Str_num(double* value) const {
  std::string_view t = Trimmed(s_);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return 0;
  // A sign after the optional '+' must not be doubled ("+-1").
  if (s_.find_first_not_of(" \t\r\n") != std::string::npos && t.size() < Trimmed(s_).size() && t.front() == '-')
    return 0;
  double v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity and underflow as zero, as the C library does.
    errno = 0;
    std::string copy(t);
    char* end = nullptr;
    v = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return 0;
  } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    return 0;
  }
  if (value) *value = v;
  return 1;
}

int kvstring::Str_int(long long* value) const {
  std::string_view t = Trimmed(s_);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return 0;
  long long v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return 0;
  if (value) *value = v;
  return 1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool DecodeUtf8(std::string_view text, std::size_t& pos, char32_t& cp) {
  if (pos >= text.size()) return false;
  const auto b0 = static_cast<unsigned char>(text[pos]);
  int extra = 0;
  if (b0 < 0x80) {
    cp = b0;
    ++pos;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    cp = b0 & 0x1F;
    extra = 1;
  } else if ((b0 & 0xF0) == 0xE0) {
    cp = b0 & 0x0F;
    extra = 2;
  } else if ((b0 & 0xF8) == 0xF0) {
    cp = b0 & 0x07;
    extra = 3;
  } else {
    return false;
  }
  if (pos + static_cast<std::size_t>(extra) >= text.size()) return false;
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  pos += static_cast<std::size_t>(extra) + 1;
  return true;
}
