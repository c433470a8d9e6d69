// Quoted texts of the layer's text files: UTF-8 on disk, code page 1251 in the program.
#include "platform/internal/TextCodec.h"

#include "kvcore/kvstring.h"
#include "kvcore/utf8.h"

namespace platform::internal {
namespace {

constexpr char kHex[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends one CP1251 byte as UTF-8, or returns false when the code page does not define it.
bool AppendCp1251(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return true;
  }
  const char32_t cp = Cp1251ToUnicode(c);
  if (cp == 0xFFFD) return false;
  AppendUtf8(out, cp);
  return true;
}

}  // namespace

std::string QuoteText(std::string_view cp1251) {
  std::string out = "\"";
  for (const char ch : cp1251) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\0': out += "\\0"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if ((c < 0x20 || c == 0x7F) || !AppendCp1251(out, c)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += '"';
  return out;
}

bool UnquoteText(std::string_view text, std::size_t& pos, std::string& cp1251, std::string& error, bool strict) {
  cp1251.clear();
  if (pos >= text.size() || text[pos] != '"') {
    error = "a quoted text was expected";
    return false;
  }
  ++pos;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\') {
      if (pos + 1 >= text.size()) break;
      const char e = text[pos + 1];
      pos += 2;
      switch (e) {
        case '\\': cp1251 += '\\'; break;
        case '"': cp1251 += '"'; break;
        case '0': cp1251 += '\0'; break;
        case 'n': cp1251 += '\n'; break;
        case 'r': cp1251 += '\r'; break;
        case 't': cp1251 += '\t'; break;
        case 'x': {
          const int hi = pos < text.size() ? HexValue(text[pos]) : -1;
          const int lo = pos + 1 < text.size() ? HexValue(text[pos + 1]) : -1;
          if (hi < 0 || lo < 0) {
            error = "\\x needs two hexadecimal digits";
            return false;
          }
          cp1251 += static_cast<char>(hi * 16 + lo);
          pos += 2;
          break;
        }
        default:
          error = std::string("unknown escape \\") + e;
          return false;
      }
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      error = "a control character in a quoted text";
      return false;
    }
    if (c < 0x80) {
      cp1251 += static_cast<char>(c);
      ++pos;
      continue;
    }
    char32_t cp = 0;
    if (!DecodeUtf8(text, pos, cp)) {
      error = "invalid UTF-8";
      return false;
    }
    const unsigned char b = UnicodeToCp1251(cp);
    if (b == 0) {
      if (strict) {
        error = "a character outside code page 1251";
        return false;
      }
      cp1251 += '?';
    } else {
      cp1251 += static_cast<char>(b);
    }
  }
  error = "the closing quote is missing";
  return false;
}

std::string EncodeName(std::string_view cp1251) {
  std::string out;
  for (const char ch : cp1251) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '%' || !AppendCp1251(out, c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool DecodeName(std::string_view text, std::string& cp1251, std::string& error) {
  cp1251.clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c == '%') {
      const int hi = pos + 1 < text.size() ? HexValue(text[pos + 1]) : -1;
      const int lo = pos + 2 < text.size() ? HexValue(text[pos + 2]) : -1;
      if (hi < 0 || lo < 0) {
        error = "% needs two hexadecimal digits";
        return false;
      }
      cp1251 += static_cast<char>(hi * 16 + lo);
      pos += 3;
    } else if (c < 0x20 || c == 0x7F) {
      error = "a control character in a name";
      return false;
    } else if (c < 0x80) {
      cp1251 += static_cast<char>(c);
      ++pos;
    } else {
      char32_t cp = 0;
      if (!DecodeUtf8(text, pos, cp)) {
        error = "invalid UTF-8";
        return false;
      }
      const unsigned char b = UnicodeToCp1251(cp);
      if (b == 0) {
        error = "a character outside code page 1251";
        return false;
      }
      cp1251 += static_cast<char>(b);
    }
  }
  return true;
}

}  // namespace platform::internal
