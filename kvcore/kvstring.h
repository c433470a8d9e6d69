// kvstring: the program's 8-bit text, in code page 1251, with value semantics.
//
// Every text of the model (names, messages, file contents) is a kvstring. Letter case is changed by a
// fixed table of the code page, never by the process locale. UTF-8 is used only at the boundaries
// (toolkit, file names, terminal): FromUtf8/ToUtf8 convert. A Russian text written in the source (UTF-8)
// becomes a kvstring through the literal suffix _kv: "Ошибка"_kv.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

class kvstring {
 public:
  kvstring() = default;
  kvstring(const char* s) : s_(s ? s : "") {}
  kvstring(const char* s, std::size_t n) : s_(s, n) {}
  explicit kvstring(std::string s) : s_(std::move(s)) {}
  explicit kvstring(std::string_view s) : s_(s) {}
  explicit kvstring(char c) : s_(1, c) {}
  explicit kvstring(int n) : s_(std::to_string(n)) {}
  explicit kvstring(long n) : s_(std::to_string(n)) {}
  explicit kvstring(long long n) : s_(std::to_string(n)) {}

  kvstring& operator=(const char* s) {
    s_ = s ? s : "";
    return *this;
  }
  kvstring& operator=(int n) {
    s_ = std::to_string(n);
    return *this;
  }
  // The shortest decimal text that reads back as the same double ("0.1", "1e+20", "inf", "nan").
  kvstring& operator=(double v);

  // Converts UTF-8 to code page 1251; a character the code page lacks becomes '?'.
  static kvstring FromUtf8(std::string_view utf8);
  // The text in UTF-8.
  std::string ToUtf8() const;
  // The decimal text of a double, as operator=(double) writes it.
  static kvstring FromDouble(double v);

  int Length() const { return static_cast<int>(s_.size()); }
  std::size_t size() const { return s_.size(); }
  bool IsEmpty() const { return s_.empty(); }
  bool empty() const { return s_.empty(); }
  const char* c_str() const { return s_.c_str(); }
  explicit operator const char*() const { return s_.c_str(); }
  const std::string& str() const { return s_; }
  std::string& str() { return s_; }
  std::string_view view() const { return s_; }

  // Reading past the end gives the terminating zero; writing needs a valid index.
  char operator[](int i) const { return (i >= 0 && static_cast<std::size_t>(i) < s_.size()) ? s_[i] : '\0'; }
  char& operator[](int i) { return s_.at(static_cast<std::size_t>(i)); }

  kvstring& operator+=(const kvstring& o) {
    s_ += o.s_;
    return *this;
  }
  kvstring& operator+=(const char* o) {
    if (o) s_ += o;
    return *this;
  }
  kvstring& operator+=(char c) {
    s_ += c;
    return *this;
  }
  friend kvstring operator+(kvstring a, const kvstring& b) { return a += b; }
  friend kvstring operator+(kvstring a, const char* b) { return a += b; }
  friend kvstring operator+(const char* a, const kvstring& b) { return kvstring(a) += b; }
  friend kvstring operator+(kvstring a, char c) { return a += c; }

  friend bool operator==(const kvstring& a, const kvstring& b) { return a.s_ == b.s_; }
  friend bool operator==(const kvstring& a, const char* b) { return a.s_ == (b ? b : ""); }
  // Ordering of texts: byte by byte as unsigned characters (the order of the code page).
  friend std::strong_ordering operator<=>(const kvstring& a, const kvstring& b);

  // Position of the first occurrence of c plus one; 0 when c does not occur.
  int Find(char c) const;
  // Position of the first occurrence of the text; -1 when it does not occur.
  int Find(const kvstring& text) const;

  // The text before the first c; empty when c does not occur.
  kvstring LeftPart(char c) const;
  // The text after the first c; empty when c does not occur.
  kvstring RightPart(char c) const;
  // The text before the last c; empty when c does not occur.
  kvstring RightSplit(char c) const;
  // The text after the last c; empty when c does not occur.
  kvstring LastPart(char c) const;

  kvstring Left(int n) const;
  kvstring Right(int n) const;
  kvstring Mid(int from, int n = -1) const;
  // A copy without leading and trailing blanks (space, tab, CR, LF).
  kvstring Trim() const;

  // Copies with letters changed: Latin and Cyrillic letters of the code page (including Ё/ё and the
  // letters of the other Cyrillic alphabets of the code page).
  kvstring ToUpper() const;
  kvstring ToLower() const;

  // Reads the whole text (blanks around it allowed) as a number: 1 with *value set when it reads as
  // one, 0 otherwise (*value untouched). Decimal point only, never the locale's separator.
  int Str_num(double* value) const;
  // The same for an integer; 1 when the text is an integer within range.
  int Str_int(long long* value) const;

 private:
  std::string s_;
};

// Case change of one character of code page 1251.
char Cp1251ToUpper(char c);
char Cp1251ToLower(char c);
// The Unicode code point of a character of code page 1251 (U+FFFD for the one unused byte, 0x98).
char32_t Cp1251ToUnicode(unsigned char c);
// The character of code page 1251 for a code point; 0 when the code page has none.
unsigned char UnicodeToCp1251(char32_t cp);

// A text written in the source (UTF-8) as a kvstring in code page 1251.
inline kvstring operator""_kv(const char* s, std::size_t n) { return kvstring::FromUtf8(std::string_view(s, n)); }

template <>
struct std::hash<kvstring> {
  std::size_t operator()(const kvstring& s) const noexcept { return std::hash<std::string>()(s.str()); }
};
