// The token scanner of object-description texts: project text forms, typed definitions, unit texts and
// numeric table files.
//
// TextScanner reads the characters of a character file one at a time and turns them into tokens (kinds
// below): names, dotted names, numbers with an optional unit bracket ("3 [kg m2]"), strings, operators,
// brackets and separators; white space and comments are skipped. Errors are raised as mvkErrorTF with
// the file name, an error code and the line and column of the reader.
#pragma once

#include "storage/FilePos.h"
#include "kvcore/kvstring.h"
#include "model/Units.h"

#include <functional>

class saFile;
class mvkPassport;

// A text-form error: the file, the error code and the place (line and column from 1).
class mvkErrorTF {
 public:
  mvkErrorTF(const kvstring& fileName, int code, int line, int column)
      : fileName(fileName), code(code), line(line), column(column) {}
  kvstring fileName;
  int code;
  int line;
  int column;
};

// How deep the readers of texts let constructs nest: parentheses, calls and conditions of a formula, and
// lists, method calls and blocks of a value. Deeper nesting is the text-form error kErrorTextTooDeep at
// the place where the limit is passed, so that no text exhausts the stack of the reader or of the
// recursive operations on what it builds. A formula's evaluation tree (long sums and products included)
// is kept at most kMaxFormulaDepth levels deep, which the binary project file's reader accepts.
constexpr int kMaxTextNesting = 200;
constexpr int kMaxFormulaDepth = 1000;
constexpr int kErrorTextTooDeep = 54;

// Token kinds.
enum TokenKind {
  kTokString = 1,
  kTokNumber = 2,
  kTokName = 3,
  kTokDottedName = 4,
  kTokLabel = 6,
  kTokLBrace = 7,
  kTokRBrace = 8,
  kTokLParen = 9,
  kTokRParen = 10,
  kTokMember = 11,
  kTokComma = 12,
  kTokSemicolon = 13,
  kTokAssign = 15,
  kTokSlash = 16,
  kTokEnd = 17,
  kTokPlus = 18,
  kTokMinus = 19,
  kTokStar = 20,
  kTokBuiltin = 21,
  kTokArgument = 22,
  kTokLess = 23,
  kTokLessEqual = 24,  // also "->"
  kTokGreater = 25,    // also "!"
  kTokGreaterEqual = 26,
  kTokEqual = 27,
  kTokNotEqual = 28,
  kTokAnd = 29,
  kTokOr = 30,
  kTokLBracket = 31,
  kTokRBracket = 32,
  kTokTilde = 33,
};

// Counts lines and columns over a character file and un-reads one character.
struct CharReader {
  saFile* file = nullptr;
  int line = 1;
  int column = 1;
  int previousColumn = 1;
  int last = 0;        // the last character read (as an unsigned byte), -1 at the end of the file
  bool atEnd = false;  // the last read met the end of the file

  int Read();
  void Unread();
};

class TextScanner {
 public:
  // unitsMode: every name must be followed by a unit bracket (numeric table files).
  explicit TextScanner(saFile* file, bool unitsMode = false);

  // Reads the next token; 0. Raises mvkErrorTF.
  int Next();
  // Makes the previous token current again (error 1 when already pushed back).
  void PushBack();
  void MarkTextStart();
  // The characters from the text start to the reading position, except the last character read, trimmed.
  kvstring GetMarkedText();
  // Right after a token of kind 31: the raw text up to the matching ']' (nested brackets copied), kind
  // 32; 0. 1 without reading when the current token is not of kind 31. Error 4 at the end of the text.
  int ReadBracketText(kvstring& out);
  // Reads a unit bracket whose '[' has just been read, with the units module's unit parser (names
  // through the unit lookup below); a parser error is raised as mvkErrorTF with its code.
  saUnits ReadUnits();

  static int FindBuiltinFunction(const kvstring& name);
  static kvstring GetBuiltinFunctionName(int code);
  static int GetBuiltinFunctionHintId(int code);

  int GetKind() const { return kind; }
  const kvstring& GetText() const { return text; }
  double GetNumber() const { return number; }
  const saUnits& GetTokenUnits() const { return units; }
  int GetFunctionCode() const { return functionCode; }
  int GetLine() const { return reader.line; }
  int GetColumn() const { return reader.column; }
  const kvstring& GetFileName() const;
  bool GetKeepComments() const { return keepComments; }
  void SetKeepComments(bool keep) { keepComments = keep; }
  // Units mode on or off; comments are kept exactly while it is off (formal argument lists read in it).
  void SetUnitsMode(bool on) {
    unitsMode = on;
    keepComments = !on;
  }
  bool GetUnitsMode() const { return unitsMode; }
  // The text start (the mark) saved and restored around a nested reading.
  FilePos GetMark() const { return textStart; }
  void SetMark(const FilePos& mark) { textStart = mark; }
  // Pushed back and not yet read again.
  bool IsPushedBack() const { return pushedBack; }

  // Where kept comments go (the text-form reader makes comment objects of them).
  void SetCommentSink(std::function<void(const kvstring&)> sink) { commentSink = std::move(sink); }

  // The unit-name table used inside brackets: a name → its units; false when unknown. The default asks
  // the units module (TextToUnitValue).
  using UnitLookup = std::function<bool(const kvstring& name, saUnits* out)>;
  static void SetUnitLookup(UnitLookup lookup);

  [[noreturn]] void Raise(int code) const;

 private:
  void ReadName(int first);
  void ReadNumber();
  void ReadUnitBracket(bool required);
  bool IsBlank(int c) const { return c == ' ' || (c >= '\t' && c <= '\r'); }
  int SkipBlanks();

  CharReader reader;
  bool unitsMode;
  bool pushedBack = false;
  bool keepComments;
  FilePos textStart;

  int kind = 0, prevKind = 0;
  double number = 0, prevNumber = 0;
  kvstring text, prevText;
  int functionCode = 0, prevFunctionCode = 0;
  saUnits units, prevUnits;
  std::function<void(const kvstring&)> commentSink;
};

// Letter classification of code page 1251 (Latin and Cyrillic letters).
bool IsCp1251Letter(int c);
