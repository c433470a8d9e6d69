// Arithmetic on strengths two doubles at a time, for the inner loops of the constraint passes: a
// strength (force x y z, moment x y z, six contiguous doubles) is three pairs (fx fy | fz mx | my mz).
// The sums are those of the plain formulas, grouped differently (results agree to round-off).
#pragma once

#include "kvcore/mechanics.h"
#include "numerics/DoublePairs.h"

namespace strength_pairs {

using double_pairs::Both;
using double_pairs::Load;
using double_pairs::Pair;
using double_pairs::Store;

static_assert(sizeof(strength) == 6 * sizeof(double), "a strength is six contiguous doubles");

// A strength held as three pairs.
struct Pairs {
  Pair a, b, c;

  Pairs() : a(Both(0.0)), b(Both(0.0)), c(Both(0.0)) {}
  Pairs(Pair a_, Pair b_, Pair c_) : a(a_), b(b_), c(c_) {}
  explicit Pairs(const strength& s) {
    const double* p = &s.force.x;
    a = Load(p);
    b = Load(p + 2);
    c = Load(p + 4);
  }

  void StoreTo(strength& s) const {
    double* p = &s.force.x;
    Store(p, a);
    Store(p + 2, b);
    Store(p + 4, c);
  }

  // this += s·k
  void AddScaled(const strength& s, double k) {
    const double* p = &s.force.x;
    const Pair kk = Both(k);
    a += Load(p) * kk;
    b += Load(p + 2) * kk;
    c += Load(p + 4) * kk;
  }

  double Dot(const strength& s) const {
    const double* p = &s.force.x;
    const Pair v = a * Load(p) + b * Load(p + 2) + c * Load(p + 4);
    return v[0] + v[1];
  }

  // (this·s, this·t)
  Pair Dot(const strength& s, const strength& t) const {
    const double* p = &s.force.x;
    const double* q = &t.force.x;
    const Pair u = a * Load(p) + b * Load(p + 2) + c * Load(p + 4);
    const Pair v = a * Load(q) + b * Load(q + 2) + c * Load(q + 4);
    return Pair{u[0], v[0]} + Pair{u[1], v[1]};
  }
};

// out += in
inline void AddTo(strength& out, const Pairs& in) {
  Pairs sum(out);
  sum.a += in.a;
  sum.b += in.b;
  sum.c += in.c;
  sum.StoreTo(out);
}

}  // namespace strength_pairs
