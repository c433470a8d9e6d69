// Small sparse linear systems A x = B with rank checking, and a damped Newton solver built on them.
//
// LSystemPlus decomposes a copy of its matrix once and solves; rows that the decomposition found
// dependent are checked against B, so that a consistent rank-deficient system is accepted (the free
// unknowns are 0) and an inconsistent one is refused with desk message (5200, 0).
//
// NLSystemPlus solves F(x) = 0 by Newton steps J dx = −F with step halving and growth. The caller's build
// function loads J at a point (ClearMatrix, SetMatrix), the residual function fills F (ClearF, AppendF).
// Failures queue desk messages of group 5200 and answer false; a stop by the progress function answers
// false with converged cleared (the point is not a solution).
#pragma once

#include "numerics/NVector.h"
#include "numerics/RMatrixBloc.h"
#include "numerics/VectorList.h"

class LSystemPlus {
 public:
  using RowNotify = void (*)(void* context, int row);

  explicit LSystemPlus(double eps);
  virtual ~LSystemPlus();
  LSystemPlus(const LSystemPlus&) = delete;
  LSystemPlus& operator=(const LSystemPlus&) = delete;

  void ClearMatrix();
  void SetMatrix(const RMatrix& m);
  void ClearB();
  void AppendB(double x);
  void AppendB(const NVector& v);
  bool Solve();
  NVector& X(NVector& out) const;
  void SetRowNotify(RowNotify notify, void* context) {
    rowNotify = notify;
    rowNotifyContext = context;
  }
  // How many decompositions Solve has made (the decomposition is reused while the matrix is unchanged).
  int Decompositions() const { return decompositions_; }

 protected:
  double eps;
  bool decomposed = false;
  bool solved = false;
  RMatrixBloc A;
  NVector B;
  NVectorList Xs;
  RMatrixBloc LU;
  RowNotify rowNotify = nullptr;
  void* rowNotifyContext = nullptr;
  int decompositions_ = 0;
};

class NLSystemPlus : public LSystemPlus {
 public:
  using SimpleFunction = bool (*)(void* context, NVector* x);
  using BlockFunction = bool (*)(void* context, NVectorList& x);
  using Progress = bool (*)(int iteration, double resNorm);

  explicit NLSystemPlus(double eps);
  ~NLSystemPlus() override;

  void Reset();
  void AppendX(double x);
  void SetFunction(void* context, SimpleFunction build, SimpleFunction residual);
  void SetProgress(Progress p) { progress = p; }
  void ClearF() { F.setN(0); }
  void AppendF(double x) { F.Append(x); }
  bool Solve(bool buildAtStart);
  NVector& X(NVector& out) const;
  bool Converged() const { return converged; }

  double minStep = 0.0001;
  int maxIter = 100;

 private:
  bool CallResidual(NVectorList& P);
  bool CallBuild(NVectorList& P);
  double SetRightSide(NVector& rhs);  // rhs = −F; returns its maximum norm

  NVector F;
  NVectorList Xn;
  int current = 0;
  bool converged = false;
  NVectorList Xt;
  NVector Bt;
  double resNorm = 0.0;
  bool block = true;
  void* context = nullptr;
  BlockFunction buildBlock = nullptr, residualBlock = nullptr;
  SimpleFunction residualSimple = nullptr, buildSimple = nullptr;
  Progress progress = nullptr;
};
