#include "numerics/LSystem.h"

#include <cmath>

#include "numerics/NumError.h"
#include "desk/InfoDesk.h"

// ---- linear ---------------------------------------------------------------------------------------------

LSystemPlus::LSystemPlus(double eps_) : eps(eps_) {}

LSystemPlus::~LSystemPlus() { SetVectorCount(Xs, 0); }

void LSystemPlus::ClearMatrix() {
  A.clear();
  decomposed = solved = false;
}

void LSystemPlus::SetMatrix(const RMatrix& m) {
  A << m;
  decomposed = solved = false;
}

void LSystemPlus::ClearB() {
  B.setN(0);
  solved = false;
}

void LSystemPlus::AppendB(double x) {
  B.Append(x);
  solved = false;
}

void LSystemPlus::AppendB(const NVector& v) {
  B.AppendVector(v);
  solved = false;
}

bool LSystemPlus::Solve() {
  if (!decomposed) {
    LU = A;
    LU.LUplus();
    ++decompositions_;
    decomposed = true;
  }
  SetVectorCount(Xs, A.nMatrices());
  if (!solved) {
    LU.reduceBack(B, Xs);
    solved = true;
  }
  const int r = LU.RangLU();
  if (r == A.nRows()) return true;
  bool inconsistent = false;
  for (int k = r; k < A.nRows(); ++k) {
    const int row = LU.chiefString(k);
    if (LU.isStringMask(row)) continue;
    const double d = std::fabs(A.Ai_x_V(row, Xs) - B[row]);
    if (d > eps) {
      inconsistent = true;
      if (rowNotify) rowNotify(rowNotifyContext, row);
    }
  }
  if (inconsistent) {
    GetInfoDesk()->Add(5200, 0);
    return false;
  }
  return true;
}

NVector& LSystemPlus::X(NVector& out) const {
  if (!solved) ReportError("LSystemPlus::X: Система еще не решена."_kv);
  if (A.nMatrices() > 1) ReportError("LSystemPlus::X: Матрица блочная, вызов с простым вектором недопустим."_kv);
  out = *Xs.v[0];
  return out;
}

// ---- nonlinear ----------------------------------------------------------------------------------------

NLSystemPlus::NLSystemPlus(double eps_) : LSystemPlus(eps_) {
  SetVectorCount(Xn, 1);
  SetVectorCount(Xt, 1);
}

NLSystemPlus::~NLSystemPlus() {
  SetVectorCount(Xn, 0);
  SetVectorCount(Xt, 0);
}

void NLSystemPlus::Reset() {
  for (int i = 0; i < Xn.n; ++i) Xn.v[i]->setN(0);
  current = 0;
  converged = false;
}

void NLSystemPlus::AppendX(double x) {
  SetVectorCount(Xn, current + 1 > Xn.n ? current + 1 : Xn.n);
  Xn.v[current]->Append(x);
  converged = false;
}

void NLSystemPlus::SetFunction(void* ctx, SimpleFunction build, SimpleFunction residual) {
  block = false;
  context = ctx;
  buildSimple = build;
  residualSimple = residual;
}

bool NLSystemPlus::CallResidual(NVectorList& P) {
  const bool ok = block ? (residualBlock && residualBlock(context, P)) : (residualSimple && residualSimple(context, P.v[0]));
  if (!ok) GetInfoDesk()->Add(5200, 44);
  return ok;
}

bool NLSystemPlus::CallBuild(NVectorList& P) {
  const bool ok = block ? (buildBlock && buildBlock(context, P)) : (buildSimple && buildSimple(context, P.v[0]));
  if (!ok) GetInfoDesk()->Add(5200, 43);
  return ok;
}

double NLSystemPlus::SetRightSide(NVector& rhs) {
  rhs.setN(F.n);
  double m = 0.0;
  for (int i = 0; i < F.n; ++i) {
    rhs.v[i] = -F.v[i];
    m = std::fmax(m, std::fabs(F.v[i]));
    if (std::isnan(F.v[i])) m = HUGE_VAL;  // a non-finite residual never counts as small
  }
  return m;
}

bool NLSystemPlus::Solve(bool buildAtStart) {
  try {
    SetVectorCount(Xn, current + 1);
    SetVectorCount(Xt, current + 1);
    if (!CallResidual(Xn)) return false;
    resNorm = SetRightSide(B);
    solved = false;
    double step = 1.0;
    int iteration = 0;
    bool go = true;
    NVectorList& dx = Xs;
    auto trial = [&](double factor) -> bool {  // Xt = Xn + factor·dx, residual there into Bt
      V1_equate_V2(Xt, Xn);
      V1_add_V2_x_C(Xt, dx, factor);
      return CallResidual(Xt);
    };
    auto accept = [&](double t) {
      V1_equate_V2(Xn, Xt);
      B = Bt;
      solved = false;
      resNorm = t;
    };
    while (eps < resNorm && minStep < step && iteration < maxIter && go) {
      ++iteration;
      if (!CallBuild(Xn)) return false;
      if (!LSystemPlus::Solve()) {
        GetInfoDesk()->Add(5200, 1);
        return false;
      }
      if (!trial(step)) return false;
      double t = SetRightSide(Bt);
      if (t <= eps) {
        accept(t);
      } else if (t < resNorm) {
        accept(t);
        while (step < 1.0) {
          const double s = std::fmin(1.7 * step, 1.0);
          if (!trial(s - step)) return false;
          const double t2 = SetRightSide(Bt);
          if (t2 < resNorm) {
            accept(t2);
            step = s;
          } else {
            break;
          }
        }
      } else {
        while (resNorm <= t && minStep < step) {
          step /= 2;
          if (!trial(step)) return false;
          t = SetRightSide(Bt);
        }
        if (t < resNorm) accept(t);
      }
      if (progress) go = progress(iteration, resNorm);
    }
    if (iteration == 0 && buildAtStart && !CallBuild(Xn)) return false;
    if (resNorm <= eps) {
      converged = true;
      return true;
    }
    if (!go) {
      converged = false;
      return false;
    }
    GetInfoDesk()->Add(5200, step < minStep ? 2 : 3);
    return false;
  } catch (const VeltoException&) {
    GetInfoDesk()->Add(5200, 1);
    return false;
  }
}

NVector& NLSystemPlus::X(NVector& out) const {
  if (!converged) ReportError("NLSystemPlus::X: Система еще не решена."_kv);
  if (block) ReportError("NLSystemPlus::X: Матрица блочная, вызов с простым вектором недопустим."_kv);
  out = *Xn.v[0];
  return out;
}
