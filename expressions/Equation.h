// A root of a scalar equation f(x) = 0 inside a bracketing interval: bisection combined with secant and
// inverse quadratic interpolation steps (the bracket is never left). f is reached through a call-back.
#pragma once

class equation {
 public:
  // Writes f(x) into *f; false when it cannot evaluate.
  using Callback = bool (*)(void* context, double x, double* f);

  // The absolute values of the argument and value tolerances.
  equation(double argumentTolerance, double valueTolerance);

  void SetFunction(void* context, Callback callback);

  // f1 = f(x1), f2 = f(x2) are computed by the caller. True with the root in *root; false when the
  // call-back failed. Ends of the same sign (neither within the value tolerance) are a program error.
  bool solution(double x1, double f1, double x2, double f2, double* root);

  double GetEps() const { return eps; }

 private:
  double tolX;
  double tolF;
  double eps;
  Callback callback = nullptr;
  void* context = nullptr;
};
