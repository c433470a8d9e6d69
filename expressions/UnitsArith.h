// Dimension records that the unit derivation of expressions hands out for its built-in functions.
// Products, quotients, sums and square roots of dimensions are those of saUnits itself (model/Units.h).
#pragma once

#include "model/Units.h"

namespace velto::expressions {

// Exactly the dimension of an angle (angle exponent 1, every other exponent 0).
inline bool IsAngleUnits(const saUnits& u) {
  return u.angle == 1 && u.mass == 0 && u.length == 0 && u.time == 0 && u.temperature == 0 && u.current == 0;
}

// The angle (quantity kind 4) and the length (quantity kind 1), in SI.
inline saUnits AngleUnits() { return saUnits(1.0, 0, 0, 0, 1, 0, 0, 4); }
inline saUnits LengthUnits() { return saUnits(1.0, 0, 1, 0, 0, 0, 0, 1); }

}  // namespace velto::expressions
