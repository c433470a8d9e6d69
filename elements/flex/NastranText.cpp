#include "elements/flex/NastranText.h"

#include "storage/MappedLineReader.h"

#include <charconv>
#include <limits>

namespace velto::flex {

bool IsDelimiter(char c, Delims d) { return c == ' ' || (d == Delims::kBlankTab && c == '\t'); }

bool IsBlankFrom(const std::string& text, std::size_t& pos, Delims d) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsDelimiter(text[i], d)) {
      pos = i;
      return false;
    }
  }
  return true;
}

std::string TakeToken(std::string& text, Delims d) {
  std::size_t i = 0;
  while (i < text.size() && IsDelimiter(text[i], d)) ++i;
  std::size_t j = i;
  while (j < text.size() && !IsDelimiter(text[j], d)) ++j;
  std::string token = text.substr(i, j - i);
  text.erase(0, j);
  return token;
}

bool IsSingleTokenFrom(const std::string& text, Delims d) {
  std::string rest = text;
  if (TakeToken(rest, d).empty()) return false;
  std::size_t pos = 0;
  return IsBlankFrom(rest, pos, d);
}

std::string Trimmed(const std::string& text, Delims d) {
  std::size_t i = 0, j = text.size();
  while (i < j && IsDelimiter(text[i], d)) ++i;
  while (j > i && IsDelimiter(text[j - 1], d)) --j;
  return text.substr(i, j - i);
}

int TakeFieldWindow(const std::string& text, std::size_t end, std::string& content, Delims d) {
  if (end > text.size()) end = text.size();
  content = Trimmed(text.substr(0, end), d);
  if (content.empty()) return 0;
  for (char c : content) {
    if (IsDelimiter(c, d)) return 2;
  }
  return 1;
}

namespace {

template <class T>
bool ParseInteger(const std::string& text, T& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > static_cast<long long>(std::numeric_limits<T>::max()) + 1) return false;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
  value = static_cast<T>(v);
  return true;
}

bool AllDigits(const std::string& s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool ParseShortField(const std::string& text, std::int16_t& value) { return ParseInteger(text, value); }
bool ParseIntField(const std::string& text, std::int32_t& value) { return ParseInteger(text, value); }

bool ParseRealField(const std::string& text, double& value) {
  std::size_t i = 0;
  std::string sign;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? "-" : "";
  if (i == text.size()) return false;
  const std::size_t point = text.find('.', i);
  if (point == std::string::npos) return false;
  const std::string whole = text.substr(i, point - i);
  if (!AllDigits(whole)) return false;
  std::size_t k = point + 1;
  while (k < text.size() && text[k] != 'e' && text[k] != 'E' && text[k] != '+' && text[k] != '-') ++k;
  const std::string fraction = text.substr(point + 1, k - point - 1);
  if (!AllDigits(fraction)) return false;
  std::string exponent;
  if (k < text.size()) {
    if (text[k] == 'e' || text[k] == 'E') ++k;
    std::string expSign;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) expSign = text[k++] == '-' ? "-" : "";
    const std::string digits = text.substr(k);
    if (digits.empty() || !AllDigits(digits) || digits.size() > 5) return false;
    exponent = "e" + expSign + digits;
  }
  // The normal form, converted without the locale.
  const std::string normal = sign + (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction) + exponent;
  double v = 0.0;
  const auto r = std::from_chars(normal.data(), normal.data() + normal.size(), v);
  if (r.ptr != normal.data() + normal.size()) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Too small for a double reads as zero; too large reads as no number (never as a value left over).
    if (exponent.rfind("e-", 0) != 0) return false;
    v = 0.0;
  } else if (r.ec != std::errc()) {
    return false;
  }
  value = v;
  return true;
}

bool CardLines::Next(std::string& line) {
  if (pushed_) {
    pushed_ = false;
    line = std::move(held_);
    hadComment_ = heldComment_;
    return true;
  }
  if (!reader_.ReadLine(line)) return false;
  ++count_;
  hadComment_ = false;
  if (strip_) {
    const std::size_t dollar = line.find('$');
    if (dollar != std::string::npos) {
      line.erase(dollar);
      hadComment_ = true;
    }
  }
  return true;
}

void CardLines::PushBack(std::string line) {
  held_ = std::move(line);
  heldComment_ = hadComment_;
  pushed_ = true;
}

bool Card::Start(const std::string& line, bool& firstIsComma) {
  firstIsComma = false;
  field = 2;
  lineEnded = false;
  std::size_t first = 0;
  const bool blank = IsBlankFrom(line, first, Delims::kBlankTab);
  free = !blank && line.find(',', first) != std::string::npos;
  if (free) {
    if (line[first] == ',') {
      firstIsComma = true;
      return false;
    }
    const std::size_t comma = line.find(',', first);
    std::string head;
    if (TakeFieldWindow(line, comma, head, Delims::kBlankTab) != 1) return false;
    name = head;
    star = false;
    rest = line.substr(comma + 1);
    return true;
  }
  std::string head;
  if (TakeFieldWindow(line, 8, head, Delims::kBlank) != 1) return false;
  star = head.size() > 1 && head.back() == '*';
  if (star) head.pop_back();
  name = head;
  rest = line.size() > 8 ? line.substr(8) : std::string();
  return true;
}

int Card::NextField(std::string& text, bool* commaFollows) {
  int cls = 0;
  if (free) {
    const std::size_t comma = rest.find(',');
    cls = TakeFieldWindow(rest, comma, text, Delims::kBlankTab);
    if (commaFollows) *commaFollows = comma != std::string::npos;
    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    lineEnded = comma == std::string::npos;
  } else {
    const std::size_t w = static_cast<std::size_t>(width);
    if (rest.size() > w) {
      cls = TakeFieldWindow(rest, w, text, Delims::kBlank);
      rest.erase(0, w);
    } else {
      cls = TakeFieldWindow(rest, rest.size(), text, Delims::kBlank);
      rest.clear();
    }
    lineEnded = rest.empty();
    if (commaFollows) *commaFollows = false;
  }
  ++field;
  return cls;
}

int Card::ReadContinuation(CardLines& lines, std::string& text, int& kind, bool& eof) {
  eof = false;
  if (rest.size() > static_cast<std::size_t>(width)) return -1;
  const std::string marker = Trimmed(rest, Delims::kBlank);
  if (star && !marker.empty()) return -1;
  std::string line;
  if (!lines.Next(line)) {
    eof = true;
    return -1;
  }
  std::string first;
  const int cls = TakeFieldWindow(line, 8, first, Delims::kBlank);
  if (star) {
    if (cls != 1 || first != "*") {
      lines.PushBack(std::move(line));
      return -2;
    }
  } else if (marker.empty()) {
    if (cls != 0) {
      lines.PushBack(std::move(line));
      return -3;
    }
  } else {
    if (cls == 1 && first != marker) return -1;
    if (cls != 1) {
      lines.PushBack(std::move(line));
      return -3;
    }
  }
  rest = line.size() > 8 ? line.substr(8) : std::string();
  lineEnded = false;
  if (rest.empty()) {
    ++field;
    lineEnded = true;
    return 1;
  }
  kind = NextField(text);
  if (kind == 2) return -1;
  if (kind == 0 && rest.empty()) return 1;
  return 0;
}

}  // namespace velto::flex

#include "elements/flex/ReaderMessages.h"
#include "desk/InfoDesk.h"

#include <vector>

namespace velto::flex {

void ReaderMessage(int number, const kvstring& file, int line, std::initializer_list<MessageArg> more) {
  std::vector<MessageArg> args;
  args.emplace_back(std::string(file.c_str()));
  args.emplace_back(line);
  for (const MessageArg& a : more) args.push_back(a);
  int kinds[5] = {0, 0, 0, 0, 0};
  const void* ptrs[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  for (std::size_t k = 0; k < args.size() && k < 5; ++k) {
    kinds[k] = args[k].kind;
    ptrs[k] = args[k].kind == 1 ? static_cast<const void*>(&args[k].i)
              : args[k].kind == 2 ? static_cast<const void*>(&args[k].d)
                                  : static_cast<const void*>(&args[k].s);
  }
  GetInfoDesk()->AddMessage(3300, number, kinds[0], ptrs[0], kinds[1], ptrs[1], kinds[2], ptrs[2], kinds[3], ptrs[3],
                            kinds[4], ptrs[4]);
}

void OpenFailedMessage(const kvstring& file) { GetInfoDesk()->AddMessage(3300, 100, InfoDesk::kText, &file); }

}  // namespace velto::flex
