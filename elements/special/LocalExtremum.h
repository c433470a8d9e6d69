// A stationary point of f(x) of n variables under m < n equality constraints g(x) = 0, by Newton's method
// on the Lagrange conditions ∇f + Σ λ_q·∇g_q = 0, g = 0 in the unknowns z = (x, λ).
//
// The caller gives the derivatives through two callbacks at the variables z (of which it reads the first
// n): the first-order one fills dF (n entries), dG (constraint by constraint: entry q·n + i is ∂g_q/∂x_i)
// and G (m entries); the second-order one fills ddF (the Hessian of f, the upper triangle packed row by
// row: (0,0), (0,1) … (0,n−1), (1,1) …, n(n+1)/2 entries), ddG (one such block per constraint) and dG.
// The sizes tell n and m. The multipliers start at the scale of the derivatives: λ_q = S / max|ddG_q| with
// S the larger of max|ddF| and max|dG|, 0 for a constraint without curvature.
//
// Use: construct, SetFunctions, Reset, the n start values (AppendX), Solve; then X gives z.
// Failures queue desk messages (5200, 47) when Newton's method fails, (5200, 48) and (5200, 49) when the
// first- or second-order callback fails, and answer false. Sizes that do not fit together are program
// errors.
#pragma once

#include "numerics/LSystem.h"
#include "numerics/RMatrix.h"

class LocalExtremum : public NLSystemPlus {
 public:
  using FirstOrder = bool (*)(void* user, const NVector& z, NVector& dF, NVector& dG, NVector& G);
  using SecondOrder = bool (*)(void* user, const NVector& z, NVector& ddF, NVector& ddG, NVector& dG);

  explicit LocalExtremum(double tolerance);

  void SetFunctions(void* user, FirstOrder first, SecondOrder second);
  bool Solve();

  int Variables() const { return n_; }
  int Constraints() const { return m_; }

 private:
  static bool Residual(void* self, NVector* z);
  static bool Jacobian(void* self, NVector* z);

  int n_ = 0;
  int m_ = 0;
  NVector dF_, ddF_, G_, dG_, ddG_;
  RMatrix K_;
  bool structure_ = false;
  FirstOrder first_ = nullptr;
  SecondOrder second_ = nullptr;
  void* user_ = nullptr;
};
