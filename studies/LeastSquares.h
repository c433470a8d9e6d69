// Weighted linear least squares (mvkMNK) and the Gauss-Newton identification built on it
// (mvkIdentification).
//
// mvkMNK finds X minimising Σ_e (B_e − A_e·X)² / P_e: the normal equations M = Σ A_eᵀA_e / P_e,
// r = Σ B_e A_e / P_e are scaled by 1 / (the smallest non-zero magnitude among their entries below 1) and
// solved by the small linear system. S is the weighted residual sum at X. Size errors are program errors
// ("mvkMNK::run: …"); more than 128 unknowns is desk 5600/4; a normal matrix that does not stay finite
// under the scaling is desk 5200/1; a dependent row that is not met is the linear system's 5200/0.
//
// mvkIdentification runs Gauss-Newton with step control on residuals R(x) given by call-backs: each
// iteration takes the sensitivities ∂R/∂x at the accepted point, solves for the correction, tries it with
// the step factor (lengthened by 1.7 towards 1 after a success, halved down to MinStep after a failure).
// The criterion is C(x) = Σ R_i² / P_i; the iteration ends when C ≤ Tol (true), when the iteration
// call-back says so, or when the step factor falls to MinStep (5200/2, or 5200/3).
//
// After a successful run, StandardErrors gives the standard deviation of each parameter estimate from the
// sensitivities at the result: the diagonal of σ²·(JᵀP⁻¹J)⁻¹ with σ² = C / (residuals − parameters), the
// scatter of the weighted residuals about the fit.
#pragma once

#include "numerics/NVector.h"
#include "numerics/RMatrix.h"

#include <vector>

class mvkMNK {
 public:
  explicit mvkMNK(double tol);
  void SetA(const RMatrix& a);
  void SetP(const NVector& p);
  bool run();

  double Tol;
  bool Solved = false;
  RMatrix A;
  NVector B;
  NVector P;
  NVector X;
  double S = 0;

 protected:
  // The normal matrix of the last run (before scaling), n by n, row by row.
  std::vector<double> normal_;
};

class mvkIdentification : public mvkMNK {
 public:
  using SensitivityFn = bool (*)(void* context, const NVector& x);
  using ResidualFn = bool (*)(void* context, const NVector& x);
  using IterationFn = int (*)(int iteration, double criterion, int* done);

  explicit mvkIdentification(double tol);
  void SetX0(const NVector& x0);
  void SetP(const NVector& p);
  void SetCallbacks(void* context, SensitivityFn sensitivity, ResidualFn residual);
  void SetIterationFn(IterationFn fn) { IterationFn_ = fn; }
  void ClearResiduals() { R.setN(0); }
  void AppendResidual(double r) { R.Append(r); }
  bool run();
  // The standard deviation of each parameter at Xcur (asks the sensitivities once more); false when they
  // cannot be had or there are no more residuals than parameters.
  bool StandardErrors(std::vector<double>& out);

  NVector R;
  NVector Xcur;
  NVector X0;
  bool Done = false;
  NVector Xtry;
  double Scur = 0;
  double MinStep = 1e-5;
  // Whether the iteration in progress (the one the iteration call-back is told of) accepted a trial
  // point: false after a line search that found no improvement, where the point has not moved.
  bool Moved = false;

 private:
  bool CalcSensitivities();
  bool CalcResiduals();
  bool Criterion(const NVector& x, double* s);
  bool Iterate();

  void* Context = nullptr;
  ResidualFn ResidualFn_ = nullptr;
  SensitivityFn SensitivityFn_ = nullptr;
  IterationFn IterationFn_ = nullptr;
};
