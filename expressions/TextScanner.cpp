#include "expressions/TextScanner.h"

#include "model/Units.h"
#include "model/saFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct Builtin {
  const char* name;
  int code;
  int hint;
};
constexpr Builtin kBuiltins[] = {
    {"sin", 19, 11177},    {"cos", 20, 11176},    {"tg", 21, 11179},        {"arcsin", 22, 11180},
    {"arccos", 23, 11181}, {"arctg", 24, 11182},  {"exp", 25, 11185},       {"lg", 26, 11183},
    {"ln", 27, 11184},     {"sqrt", 28, 11186},   {"sign", 29, 11187},      {"pow", 30, 11188},
    {"int", 31, 11189},    {"frac", 32, 11190},   {"abs", 33, 11178},       {"normAngle", 34, 11191},
    {"_D", 35, 11192},     {"_Di", 36, 11193},    {"worldX", 37, 11285},    {"worldY", 38, 11286},
    {"worldZ", 39, 11287}, {"localX", 40, 11288}, {"localY", 41, 11289},    {"localZ", 42, 11290},
    {"distancePP", 43, 0}, {"isAvailable", 44, 0},
};

TextScanner::UnitLookup& UnitLookupFn() {
  static TextScanner::UnitLookup fn;
  return fn;
}

bool LookupUnit(const kvstring& name, saUnits* out) {
  if (UnitLookupFn()) return UnitLookupFn()(name, out);
  return TextToUnitValue(name, out);
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsNameChar(int c) { return c == '_' || IsDigit(c) || IsCp1251Letter(c); }
bool IsAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool IsCp1251Letter(int c) {
  if (c < 0 || c > 255) return false;
  if (IsAsciiLetter(c)) return true;
  if (c < 0x80) return false;
  const char32_t u = Cp1251ToUnicode(static_cast<unsigned char>(c));
  return u >= 0x400 && u <= 0x4FF;
}

// ===================== CharReader =====================

int CharReader::Read() {
  const int c = file->GetChar();
  previousColumn = column;
  // In-memory and mapped files hand out signed characters: -1 is the letter 0xFF unless the file is
  // really at its end.
  if (c == EOF && file->IsEof()) {
    atEnd = true;
    last = -1;
    return -1;
  }
  atEnd = false;
  last = static_cast<unsigned char>(c);
  ++column;
  if (last == '\n' || last == '\r') {
    ++line;
    column = 1;
  }
  return last;
}

void CharReader::Unread() {
  if (atEnd && file->IsEof()) return;
  file->Seek(-1, 1);
  const int c = static_cast<unsigned char>(file->GetChar());
  file->Seek(-1, 1);
  if (c == '\n' || c == '\r') {
    --line;
    column = previousColumn;
  } else {
    --column;
  }
  atEnd = false;
}

// ===================== TextScanner =====================

TextScanner::TextScanner(saFile* file, bool unitsMode) : unitsMode(unitsMode), keepComments(!unitsMode) {
  reader.file = file;
}

void TextScanner::SetUnitLookup(UnitLookup lookup) { UnitLookupFn() = std::move(lookup); }

const kvstring& TextScanner::GetFileName() const { return reader.file->GetName(); }

void TextScanner::Raise(int code) const { throw mvkErrorTF(reader.file->GetName(), code, reader.line, reader.column); }

int TextScanner::FindBuiltinFunction(const kvstring& name) {
  // Every name read before a parenthesis is looked up here, most of them method names of declarations.
  static const std::unordered_map<std::string_view, int> codes = [] {
    std::unordered_map<std::string_view, int> m;
    for (const Builtin& b : kBuiltins) m.try_emplace(b.name, b.code);
    return m;
  }();
  const auto it = codes.find(std::string_view(name.str()));
  return it == codes.end() ? 0 : it->second;
}

kvstring TextScanner::GetBuiltinFunctionName(int code) {
  for (const Builtin& b : kBuiltins)
    if (b.code == code) return kvstring(b.name);
  return kvstring();
}

int TextScanner::GetBuiltinFunctionHintId(int code) {
  for (const Builtin& b : kBuiltins)
    if (b.code == code) return b.hint;
  return 0;
}

int TextScanner::SkipBlanks() {
  int c = reader.Read();
  while (c >= 0 && IsBlank(c)) c = reader.Read();
  return c;
}

void TextScanner::PushBack() {
  if (pushedBack) Raise(1);
  pushedBack = true;
  std::swap(kind, prevKind);
  std::swap(number, prevNumber);
  std::swap(text, prevText);
  std::swap(functionCode, prevFunctionCode);
  std::swap(units, prevUnits);
}

void TextScanner::MarkTextStart() { reader.file->GetPos(textStart); }

int TextScanner::Next() {
  if (pushedBack) {
    pushedBack = false;
    std::swap(kind, prevKind);
    std::swap(number, prevNumber);
    std::swap(text, prevText);
    std::swap(functionCode, prevFunctionCode);
    std::swap(units, prevUnits);
    return 0;
  }
  prevKind = kind;
  prevNumber = number;
  prevText = text;
  prevFunctionCode = functionCode;
  prevUnits = units;
  bool openComment = false;

  for (;;) {
    FilePos before;
    reader.file->GetPos(before);
    const int startLine = reader.line;
    const int startColumn = reader.column;
    const int c = reader.Read();
    if (c < 0 || (c == 0 && reader.file->IsEof())) {
      kind = kTokEnd;
      Raise(openComment ? 4 : 15);
    }
    switch (c) {
      case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case '$':
        continue;
      case '+': kind = kTokPlus; return 0;
      case '*': kind = kTokStar; return 0;
      case '{': kind = kTokLBrace; return 0;
      case '}': kind = kTokRBrace; return 0;
      case '(': kind = kTokLParen; return 0;
      case ')': kind = kTokRParen; return 0;
      case ';': kind = kTokSemicolon; return 0;
      case ',': kind = kTokComma; return 0;
      case '&': kind = kTokAnd; return 0;
      case '|': kind = kTokOr; return 0;
      case '~': kind = kTokTilde; return 0;
      case '[': kind = kTokLBracket; text = kvstring(); return 0;
      case ']': kind = kTokRBracket; text = kvstring(); return 0;
      case '-':
        if (reader.Read() == '>') {
          kind = kTokLessEqual;
        } else {
          reader.Unread();
          kind = kTokMinus;
        }
        return 0;
      case '<':
        if (reader.Read() == '=') {
          kind = kTokLessEqual;
        } else {
          reader.Unread();
          kind = kTokLess;
        }
        return 0;
      case '>':
        if (reader.Read() == '=') {
          kind = kTokGreaterEqual;
        } else {
          reader.Unread();
          kind = kTokGreater;
        }
        return 0;
      case '=':
        if (reader.Read() == '=') {
          kind = kTokEqual;
        } else {
          reader.Unread();
          kind = kTokAssign;
        }
        return 0;
      case '!':
        if (reader.Read() == '=') {
          kind = kTokNotEqual;
        } else {
          reader.Unread();
          kind = kTokGreater;
        }
        return 0;
      case '"': {
        kind = kTokString;
        text = kvstring();
        for (;;) {
          const int s = reader.Read();
          if (s < 0 || (s == 0 && reader.file->IsEof())) Raise(46);
          if (s == '"') break;
          text += static_cast<char>(s);
        }
        return 0;
      }
      case '#': {
        const int n = reader.Read();
        if (!(n == '_' || IsCp1251Letter(n))) Raise(32);
        text = kvstring(static_cast<char>(n));
        for (;;) {
          const int s = reader.Read();
          if (s < 0) Raise(4);
          if (!IsNameChar(s)) {
            reader.Unread();
            break;
          }
          text += static_cast<char>(s);
        }
        kind = kTokArgument;
        return 0;
      }
      case '/': {
        const int n = reader.Read();
        if (n == '*') {
          kvstring body;
          bool star = false;
          bool closed = false;
          for (;;) {
            const int s = reader.Read();
            if (s < 0 || (s == 0 && reader.file->IsEof())) break;
            body += static_cast<char>(s);
            if (star && s == '/') {
              closed = true;
              break;
            }
            if (s == '*')
              star = true;
            else if (s != '\n' && s != '\v' && s != '\r')
              star = false;
          }
          if (!closed) {
            openComment = true;
            if (reader.atEnd == false) reader.Unread();
            continue;
          }
          if (keepComments) {
            kvstring t = (startColumn == 1 && startLine != 1) ? kvstring("\n/*") : kvstring("/*");
            t += body;
            if (commentSink) commentSink(t);
            if (before.Get() == textStart.Get()) reader.file->GetPos(textStart);
          }
          continue;
        }
        if (n == '/' || n == '\\') {
          kvstring body;
          for (;;) {
            const int s = reader.Read();
            if (s < 0 || (s == 0 && reader.file->IsEof())) {
              reader.Unread();
              break;
            }
            if (s == '\n' || s == '\r' || s == '\v') break;
            body += static_cast<char>(s);
          }
          if (n == '/' && keepComments) {
            kvstring t = (startColumn == 1 && startLine != 1) ? kvstring("\n//") : kvstring("//");
            t += body;
            if (commentSink) commentSink(t);
          }
          continue;
        }
        reader.Unread();
        kind = kTokSlash;
        return 0;
      }
      default:
        break;
    }
    if (c == '_' || IsCp1251Letter(c)) {
      ReadName(c);
      return 0;
    }
    if (c == '.' && kind == kTokRBracket) {
      kind = kTokMember;
      return 0;
    }
    if (IsDigit(c) || c == '.') {
      reader.Unread();
      ReadNumber();
      return 0;
    }
    Raise(5);
  }
}

void TextScanner::ReadName(int first) {
  text = kvstring(static_cast<char>(first));
  functionCode = 0;
  int c;
  for (;;) {
    c = reader.Read();
    if (c < 0) Raise(4);
    if (!IsNameChar(c)) break;
    text += static_cast<char>(c);
  }
  if (c == '.') {
    kind = kTokDottedName;
    text += '.';
    for (;;) {
      c = reader.Read();
      while (c >= 0 && IsNameChar(c)) {
        text += static_cast<char>(c);
        c = reader.Read();
      }
      if (c < 0) Raise(4);
      if (c != '.') break;
      text += '.';
    }
    if (c == '[') {
      kind = kTokLBracket;
      return;
    }
    reader.Unread();
    if (unitsMode) ReadUnitBracket(true);
    return;
  }
  if (c == ':') {
    kind = kTokLabel;
    text += ':';
    return;
  }
  reader.Unread();
  c = SkipBlanks();
  if (c == '(') {
    const int code = FindBuiltinFunction(text);
    if (code) {
      kind = kTokBuiltin;
      functionCode = code;
      return;
    }
  }
  kind = kTokName;
  if (unitsMode) {
    reader.Unread();
    ReadUnitBracket(true);
    return;
  }
  if (c == '[') {
    kind = kTokLBracket;
    return;
  }
  if (c == ']') {
    kind = kTokRBracket;
    return;
  }
  reader.Unread();
}

void TextScanner::ReadUnitBracket(bool required) {
  units = saUnits{};
  const int c = SkipBlanks();
  if (c == '[') {
    units = ReadUnits();
    return;
  }
  if (required) Raise(35);
  reader.Unread();
}

void TextScanner::ReadNumber() {
  std::string literal;
  int c = reader.Read();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = reader.Read();
  }
  // The digits are collected and converted at the end as the C library's strtod converts them: an
  // integer part of any length, subnormal magnitudes kept.
  bool hasInteger = false;
  if (IsDigit(c)) {
    hasInteger = true;
    literal += static_cast<char>(c);
    for (;;) {
      c = reader.Read();
      if (!IsDigit(c)) break;
      literal += static_cast<char>(c);
    }
  } else if (c != '.') {
    Raise(3);
  }
  if (!hasInteger) literal.assign(1, '0');
  if (c == '.') {
    c = reader.Read();
    if (IsDigit(c)) {
      literal += '.';
      while (IsDigit(c)) {
        literal += static_cast<char>(c);
        c = reader.Read();
      }
    } else if (c < 0 || IsBlank(c) || c == ';' || (c == 0 && reader.file->IsEof())) {
      if (!hasInteger) Raise(3);
    } else {
      Raise(3);
    }
  }
  if (c == 'E' || c == 'e') {
    literal += 'e';
    c = reader.Read();
    if (c == '+' || c == '-') {
      if (c == '-') literal += '-';
      c = reader.Read();
    }
    if (c == '.') Raise(15);
    if (!IsDigit(c)) Raise(3);
    literal += static_cast<char>(c);
    double value = c - '0';
    for (;;) {
      c = reader.Read();
      if (!IsDigit(c)) break;
      if (value > 214748363.7) Raise(3);
      value = value * 10 + (c - '0');
      literal += static_cast<char>(c);
    }
  }
  reader.Unread();
  // Correctly rounded conversion of the digits read.
  number = std::strtod(literal.c_str(), nullptr);
  if (negative) number = -number;
  kind = kTokNumber;
  ReadUnitBracket(false);
}

namespace {
// The scanner's characters for the unit parser (lines and columns keep counting). The NUL that ends an
// in-memory text is the end of the text, as it is for a unit text.
class ReaderCharSource final : public UnitCharSource {
 public:
  explicit ReaderCharSource(CharReader& reader) : reader_(reader) {}
  int Read() override {
    const int c = reader_.Read();
    return c == 0 && reader_.file->IsEof() ? -1 : c;
  }
  void Unread() override { reader_.Unread(); }

 private:
  CharReader& reader_;
};
}  // namespace

saUnits TextScanner::ReadUnits() {
  ReaderCharSource in(reader);
  try {
    return ::ReadUnitBracket(in, LookupUnit);
  } catch (const UnitParseError& e) {
    Raise(e.code);
  }
}

kvstring TextScanner::GetMarkedText() {
  saFile* f = reader.file;
  FilePos end;
  f->GetPos(end);
  f->SetPos(textStart);
  kvstring out;
  FilePos pos;
  int c;
  for (;;) {
    f->GetPos(pos);
    if (pos.Get() >= end.Get()) {
      f->SetPos(end);
      return out;
    }
    c = f->GetChar();
    if (c == EOF && f->IsEof()) break;
    if (!IsBlank(static_cast<unsigned char>(c))) break;
  }
  for (;;) {
    f->GetPos(pos);
    if (pos.Get() >= end.Get() || (c == EOF && f->IsEof())) break;
    out += static_cast<char>(c);
    c = f->GetChar();
  }
  f->SetPos(end);
  return out.Trim();
}

int TextScanner::ReadBracketText(kvstring& out) {
  if (kind != kTokLBracket) return 1;
  int depth = 0;
  for (;;) {
    const int c = reader.Read();
    if (c < 0 || (c == 0 && reader.file->IsEof())) Raise(4);
    if (c == ']') {
      if (depth == 0) break;
      --depth;
    } else if (c == '[') {
      ++depth;
    }
    out += static_cast<char>(c);
  }
  kind = kTokRBracket;
  return 0;
}
