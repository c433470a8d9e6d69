#include "editor/EditorText.h"

#include <cctype>
#include <string>

namespace velto::editor {

namespace {

// Letters of code page 1251: Latin, and the Cyrillic block 0xC0..0xFF with Ё (0xA8) and ё (0xB8).
bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0xC0 || c == 0xA8 || c == 0xB8; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || std::isdigit(c); }

std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

}  // namespace

bool IsDottedIdentifier(const kvstring& text) {
  const std::string& s = text.str();
  if (s.empty()) return false;
  bool partStart = true;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (partStart) {
      if (!IsNameStart(c)) return false;
      partStart = false;
    } else if (c == '.') {
      partStart = true;
    } else if (!IsNameChar(c)) {
      return false;
    }
  }
  return !partStart;
}

bool IsPlainNumber(const kvstring& text) {
  const std::string s = Trimmed(text.str());
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == s.size();
}

kvstring WithCellUnits(const kvstring& text, const kvstring& unitsText) {
  const std::string units = Trimmed(unitsText.str());
  if (units.empty() || !IsPlainNumber(text)) return text;
  return kvstring(Trimmed(text.str()) + " " + units);
}

}  // namespace velto::editor
