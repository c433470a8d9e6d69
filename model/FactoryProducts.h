// Small model objects that the object factory makes itself: the colour objects (type code 126) and the
// pairs of values of piecewise functions (type codes 10 and 11).
//
// A colour object answers one 32-bit colour value, red in the lowest byte, then green, then blue. The
// RGB colour takes its three components from the values at its parameters 0, 1 and 2 (0 to 255); the
// colour reference forwards to the colour at its parameter 0.
#pragma once

#include "model/Passport.h"

#include <cstdint>
#include <functional>

class mvkColor : public mvkPassport {
 public:
  mvkColor(int subtype, int parameterCount);
  // The colour value; black for a colour that gives none.
  virtual std::uint32_t GetColorValue() { return 0; }
  // The editor of the index and RGB colours (installed by the program's dialogs): true when the object
  // was edited. Without one the object editor edits them.
  static std::function<bool(mvkColor*)>& Editor();
};

// A colour by index (subtype 2, "index") into the palette of 100 colours: the value at parameter 0,
// dimensionless, 0..99 (desk messages 2200/1 for units, 2200/0 with the bound 99 for the range).
class mvkColorIndex : public mvkColor {
 public:
  mvkColorIndex() : mvkColor(2, 1) {}
  bool Build() override;
  bool Verify() override { return Build(); }
  bool Edit() override;
  // The palette's colour of the index (the value truncated); black when the value cannot be read.
  std::uint32_t GetColorValue() override;
};

// The colour of the colour object at parameter 0 (subtype 4).
class mvkColorRef : public mvkColor {
 public:
  mvkColorRef() : mvkColor(4, 1) {}
  std::uint32_t GetColorValue() override;
};

// A colour of three components, the values at parameters 0 (red), 1 (green) and 2 (blue) (subtype 209).
class mvkColorRGB : public mvkColor {
 public:
  mvkColorRGB() : mvkColor(209, 3) {}
  // Three dimensionless values 0..255 (desk messages 2200/1 and 2200/0 with the bound 255); a colour
  // whose values are not all given yet passes.
  bool Verify() override;
  bool Edit() override;
  // Each component rounded to a whole number and held to 0..255; a missing one counts 0.
  std::uint32_t GetColorValue() override;
};

// A pair of values (argument, value) of a piecewise function: type code 10 or 11, subtype 3.
class mvkPair : public mvkPassport {
 public:
  explicit mvkPair(int typeCode) : mvkPassport(typeCode, 3, 2, -1, nullptr, false) {}
  // The larger level of the two values (asked with the same flag); an empty position counts 0.
  int GetDependLevel(bool flag) override;
};

namespace velto::model {
// Installs the makers of these classes in the object factory (idempotent).
void InstallFactoryProductMakers();
}  // namespace velto::model
