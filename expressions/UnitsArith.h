// Arithmetic of dimension records used by the expression code: product, quotient and square root.
// (Kept here until the units module offers them on saUnits itself.)
#pragma once

#include "model/Units.h"

#include <cmath>

namespace velto::expressions {

inline saUnits UnitsProduct(const saUnits& a, const saUnits& b) {
  saUnits r;
  r.factor = a.factor * b.factor;
  r.mass = a.mass + b.mass;
  r.length = a.length + b.length;
  r.time = a.time + b.time;
  r.angle = a.angle + b.angle;
  r.temperature = a.temperature + b.temperature;
  r.current = a.current + b.current;
  r.kind = 0;
  r.unitIndex = -1;
  return r;
}

inline saUnits UnitsQuotient(const saUnits& a, const saUnits& b) {
  saUnits r;
  r.factor = a.factor / b.factor;
  r.mass = a.mass - b.mass;
  r.length = a.length - b.length;
  r.time = a.time - b.time;
  r.angle = a.angle - b.angle;
  r.temperature = a.temperature - b.temperature;
  r.current = a.current - b.current;
  r.kind = 0;
  r.unitIndex = -1;
  return r;
}

// False when an exponent is odd.
inline bool UnitsSqrt(const saUnits& a, saUnits* out) {
  const int e[6] = {a.mass, a.length, a.time, a.angle, a.temperature, a.current};
  for (int v : e)
    if (v % 2 != 0) return false;
  saUnits r;
  r.factor = std::sqrt(a.factor);
  r.mass = a.mass / 2;
  r.length = a.length / 2;
  r.time = a.time / 2;
  r.angle = a.angle / 2;
  r.temperature = a.temperature / 2;
  r.current = a.current / 2;
  r.kind = 0;
  r.unitIndex = -1;
  *out = r;
  return true;
}

inline bool IsAngleUnits(const saUnits& u) {
  return u.angle == 1 && u.mass == 0 && u.length == 0 && u.time == 0 && u.temperature == 0 && u.current == 0;
}

inline saUnits AngleUnits() {
  saUnits u;
  u.angle = 1;
  u.unitIndex = 4;
  return u;
}

inline saUnits LengthUnits() {
  saUnits u;
  u.length = 1;
  u.unitIndex = 1;
  return u;
}

}  // namespace velto::expressions
