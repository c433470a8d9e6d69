// The text layer of the NASTRAN readers: how a card line splits into fields (free form with commas,
// fixed form with fields of 8 or 16 columns), how a fixed-form card goes on over continuation lines, and
// the integer and real fields (the real form may write its exponent without "E": 1.5-3 = 0.0015).
//
// A line is held as text and consumed from the left; each field read is removed with what precedes it.
#pragma once

#include <cstdint>
#include <string>

class MappedLineReader;

namespace velto::flex {

// Delimiters: blank and tab, or (fixed-form card lines) blank alone.
enum class Delims { kBlankTab, kBlank };

bool IsDelimiter(char c, Delims d);
// True when the text holds only delimiters; otherwise pos = the first other character.
bool IsBlankFrom(const std::string& text, std::size_t& pos, Delims d = Delims::kBlankTab);
// The first token; it and the delimiters before it are removed from text. Empty when text is blank.
std::string TakeToken(std::string& text, Delims d = Delims::kBlankTab);
// False for a blank text; otherwise true when only delimiters follow the first token.
bool IsSingleTokenFrom(const std::string& text, Delims d = Delims::kBlankTab);
// The text without leading and trailing delimiters.
std::string Trimmed(const std::string& text, Delims d = Delims::kBlankTab);

// The class of a field window [0, end) of text: 0 blank, 1 one token, 2 two or more tokens; content is the
// trimmed text of the window.
int TakeFieldWindow(const std::string& text, std::size_t end, std::string& content, Delims d);

// Number fields on a whole text. Integers: an optional sign, then digits only; a value out of range is
// refused (it would otherwise wrap into another number).
bool ParseShortField(const std::string& text, std::int16_t& value);
bool ParseIntField(const std::string& text, std::int32_t& value);
// The NASTRAN real: optional sign, a decimal point required, digits around it, then optionally an
// exponent introduced by E/e and/or a sign ("1.5E+2", "1.5-3", "1.5e3").
bool ParseRealField(const std::string& text, double& value);

// Lines of a file with one line of look-ahead and the line counter of the messages.
class CardLines {
 public:
  // stripComments: the text from the first "$" of every line is removed (hadComment tells that the last
  // line handed out held one).
  CardLines(MappedLineReader& reader, bool stripComments) : reader_(reader), strip_(stripComments) {}
  // The next line (the one pushed back, if any); false at the end of the file.
  bool Next(std::string& line);
  // The line will be handed out again by the next call of Next (it was read already and counted).
  void PushBack(std::string line);
  bool HasPushed() const { return pushed_; }
  int LineCount() const { return count_; }
  bool HadComment() const { return hadComment_; }
  void SetStripComments(bool strip) { strip_ = strip; }

 private:
  MappedLineReader& reader_;
  bool strip_ = false;
  std::string held_;
  bool heldComment_ = false;
  bool hadComment_ = false;
  bool pushed_ = false;
  int count_ = 0;
};

// One card being read field by field. The caller sets the form (free or fixed), the field width of a
// fixed-form card (8 or 16) and the star flag, after the name has been consumed from rest.
struct Card {
  std::string name;
  std::string rest;     // the text not yet consumed
  bool free = false;    // free form: fields separated by commas
  bool star = false;    // fixed form written with "*" continuation lines
  int width = 8;        // fixed form: 8 (small fields) or 16 (large fields)
  int field = 2;        // number of the next field (the name is field 1)
  bool lineEnded = false;  // the line has no more text for the next field

  // Reads the card name of a line. Returns false when the line is to be skipped (fixed form: the name
  // window does not hold one token; free form: the name has two or more tokens). firstIsComma is set for
  // a free-form line whose first non-blank character is a comma (the caller's message).
  bool Start(const std::string& line, bool& firstIsComma);

  // Fixed form: whether field f is at a continuation position.
  bool IsContinuationField(int f) const { return f > 2 && (f - 2) % (width == 8 ? 8 : 4) == 0; }
  // Fixed form: the index of the card line holding field f.
  int LineIndexOf(int f) const { return (f - 2) / (width == 8 ? 8 : 4); }

  // The next field of the current line: its class (0 blank, 1 one token, 2 more) and its trimmed text.
  // Free form: up to the next comma; commaFollows tells whether a comma ended it. Fixed form: one field
  // width (the rest of the line when no more remains). Advances field. lineEnded is set when nothing
  // of the line is left after the field.
  int NextField(std::string& text, bool* commaFollows = nullptr);

  // Fixed form: the next field at a continuation position (the text at hand is the marker). Reads the
  // continuation line from lines. Results: 0 a field (class in kind, text in text), 1 an empty
  // continuation (the line holds nothing more, or a blank field ends it), -1 continuation error (eof
  // set at the end of the file), -2/-3 the card has ended and the line read begins the next card (it
  // is pushed back). Advances field on 0 and 1.
  int ReadContinuation(CardLines& lines, std::string& text, int& kind, bool& eof);
};

}  // namespace velto::flex
