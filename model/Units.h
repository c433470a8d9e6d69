// Dimensions of quantities and their unit texts.
//
// saUnits is the dimension record every quantity of the model carries: the SI size of the unit it was
// written in, six exponents of the base dimensions (mass, length, time, angle, temperature, current), the
// quantity kind (1..16, 0 for a compound dimension) and the named unit it was made from (0..57, -1 for
// none). Numbers are always kept in SI; the record checks dimensions, writes the unit text shown next to a
// number in the current unit system (" [ kg m2/ s2 ]") and reads unit names and unit texts back.
//
// Files store the record as its 40-byte little-endian image: factor (8 bytes), the six exponents, kind
// and unit index (4 bytes each).
#pragma once

#include "kvcore/kvstring.h"

#include <cstddef>
#include <cstdint>
#include <functional>

struct saUnits {
  double factor = 1.0;          // SI size of one unit as written
  std::int32_t mass = 0;        // exponents of the base dimensions
  std::int32_t length = 0;
  std::int32_t time = 0;
  std::int32_t angle = 0;
  std::int32_t temperature = 0;
  std::int32_t current = 0;
  std::int32_t kind = 0;        // quantity kind 1..16, 0 for a compound dimension
  std::int32_t unitIndex = -1;  // named unit the record was made from, -1 for none

  static constexpr std::size_t kRecordSize = 40;
  // The largest exponent magnitude a units record read from a file may hold.
  static constexpr std::int32_t kMaxExponent = 1000;
  static constexpr int kKindCount = 16;
  static constexpr int kNamedUnitCount = 58;

  // The no-units record.
  saUnits() = default;
  // Fills the fields in this order; no named unit.
  saUnits(double factor, int mass, int length, int time, int angle, int temperature, int current, int kind);
  // The record of a named unit ("kN") or of a compound unit text ("din / cm2"). An unknown name adds desk
  // message (5500, 13) and throws VeltoException; an unreadable compound text throws without a message.
  explicit saUnits(const kvstring& unitName);
  explicit saUnits(const char* unitName) : saUnits(kvstring(unitName)) {}

  // True when all six exponents are equal (factor, kind and unit index do not matter).
  bool IsSameDimension(const saUnits& other) const {
    return mass == other.mass && length == other.length && time == other.time && angle == other.angle &&
           temperature == other.temperature && current == other.current;
  }
  // True when all six exponents are 0.
  bool IsDimensionless() const {
    return mass == 0 && length == 0 && time == 0 && angle == 0 && temperature == 0 && current == 0;
  }

  // The dimension of a product / quotient. A dimensionless operand gives a copy of this record (its
  // factor is not applied); otherwise factors multiply (divide), exponents add (subtract), and the result
  // has no kind and no named unit.
  saUnits Multiply(const saUnits& b) const;
  saUnits Divide(const saUnits& b) const;
  // The same in place; a copy of the changed record is returned.
  saUnits MultiplyBy(const saUnits& b);
  saUnits DivideBy(const saUnits& b);
  // The dimension of a sum or difference: a copy of this record. Different dimensions add desk message
  // (5500, 12) with both unit texts and throw VeltoException.
  saUnits Sum(const saUnits& other) const;
  // Halves every exponent in place and returns a copy. An odd exponent throws VeltoException before
  // anything changes.
  saUnits Sqrt();

  // The unit text in the current unit system: " [ N ]" for a record of a kind, " [ kg m2/ s2 ]" for a
  // compound dimension, empty for a dimensionless record without kind.
  kvstring GetUnitsText() const;
  // The record for a unit text as written after a number (" [ kg m2/ s2 ]"). A text that does not read is
  // reported through the desk (the parser's error) and gives the no-units record.
  static saUnits FromText(const kvstring& text);

  // The 40-byte file image.
  void ToRecord(unsigned char out[kRecordSize]) const;
  // Reads a 40-byte image. A kind outside 0..16 or a unit index outside -1..57 adds desk message
  // (5300, 80) with the bad field's name and value and answers false; *out is then unchanged.
  static bool FromRecord(const unsigned char* in, std::size_t size, saUnits* out);
};

// One row of the quantity kinds: the SI unit name and the six exponents.
struct UnitKindRow {
  const char* name;     // the keyword of the kind in the settings text ("length")
  const char* siUnit;   // "m"
  int mass, length, time, angle, temperature, current;
};
// One row of the named units.
struct NamedUnitRow {
  const char* name;
  int kind;
  double factor;
};
// Rows 1..16 of the quantity kinds (index kind - 1) and the 58 named units, in their fixed order.
const UnitKindRow* GetUnitKinds();
const NamedUnitRow* GetNamedUnits();
// The quantity kind whose keyword is `keyword` ("force" -> 5); 0 when none.
int FindUnitKind(const kvstring& keyword);

// Error of the unit parser: code 35 for an unexpected character (or a power after a dimensionless
// factor), code 4 for a text that ends inside the bracket.
struct UnitParseError {
  int code;
  int column;  // 1-based position in the text read (0 when the source keeps its own position)
};

// The characters of a unit bracket for the unit parser: Read gives the next character (0..255), or a
// negative value at the end of the text; Unread steps back over the last character read.
class UnitCharSource {
 public:
  virtual int Read() = 0;
  virtual void Unread() = 0;

 protected:
  ~UnitCharSource() = default;
};
// A unit name (letters only) to its record; false when the name is unknown.
using UnitNameLookup = std::function<bool(const kvstring& name, saUnits* out)>;

// The unit parser: the one reader of unit brackets, for unit texts and for the expression lexer. Reads
// from after the '[' up to and including the closing ']'. Blanks are skipped; the numerator is "1" or a
// product, then either ']' or '/' and a product as the denominator, then ']'. A product is a run of
// factors, empty for the no-units record ("[kN /]" reads as "[kN]"); the factors are multiplied from the
// last one back, so that a single unit keeps its quantity kind. A factor is a unit name of letters A-Z and
// a-z, resolved through lookup (unknown: code 35), with an optional power: a decimal integer starting with
// 1..9, at most 1000. There are no negative powers. A power after a dimensionless unit and any other
// character throw code 35, the end of the text before the closing ']' code 4 (column 0).
saUnits ReadUnitBracket(UnitCharSource& in, const UnitNameLookup& lookup);

// The unit parser over a text (the text after '['), with names resolved through
// saUnits(const kvstring&), so an unknown name throws VeltoException (after its desk message). Throws
// UnitParseError with the column on a syntax error.
saUnits ParseUnitText(const kvstring& textAfterBracket);

// Reads the bracketed unit part of a text into *out; false (and *out unchanged) on more than one '[' or
// ']', or when the part does not read. Nothing is reported.
bool TextToUnitValue(const kvstring& text, saUnits* out);
// x given in the unit that unitText names, returned in SI.
double ConvertFromUnitText(const kvstring& unitText, double x);
// x given in SI, returned in the unit that unitText names.
double EvalUnitsFactor(const kvstring& unitText, double x);
// x given in SI, returned in the current unit system's unit for dim; and back.
double ToCurrentUnits(const saUnits& dim, double x);
double FromCurrentUnits(const saUnits& dim, double x);
// x to the integer power n by binary exponentiation; n = 0 gives 1.0.
double PowInt(double x, int n);

namespace velto::model {

// Replacement services for tests that want fixed unit texts: an entry that is set answers instead of the
// units module; an empty entry leaves the real behaviour.
struct UnitTextService {
  std::function<kvstring(const saUnits&)> unitsText;
  std::function<bool(const kvstring&, saUnits*)> textToUnits;
  std::function<double(const kvstring&, double)> convertFromUnitText;
};
void SetUnitTextService(UnitTextService service);

}  // namespace velto::model
