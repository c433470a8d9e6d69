// Two doubles as one value of the compiler's vector extension, for inner loops that work two values at
// a time; each lane rounds as a double alone, so results equal those of the plain loops.
#pragma once

#include <cstring>

namespace double_pairs {

typedef double Pair __attribute__((vector_size(16)));

inline Pair Load(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

inline Pair Both(double x) { return Pair{x, x}; }

}  // namespace double_pairs
