#include "studies/LeastSquares.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "numerics/LSystem.h"

#include <cmath>

namespace {

constexpr int kMaxUnknowns = 128;
constexpr double kFailed = 1.7e308;

}  // namespace

mvkMNK::mvkMNK(double tol) : Tol(tol) {}

void mvkMNK::SetA(const RMatrix& a) {
  A = a;
  Solved = false;
}

void mvkMNK::SetP(const NVector& p) {
  P = p;
  Solved = false;
}

bool mvkMNK::run() {
  const int nr = A.nM;
  const int nc = A.nColumns();
  if (nr <= 0) ReportError("mvkMNK::run: A.N_Strings <= 0"_kv);
  if (nc <= 0) ReportError("mvkMNK::run: A.N_Columns <= 0"_kv);
  if (B.Count() != nr) ReportError("mvkMNK::run: B.N != A.N_Strings"_kv);
  if (P.Count() != nr) ReportError("mvkMNK::run: P.N != A.N_Strings"_kv);
  // The rows as dense vectors, once.
  std::vector<double> a(static_cast<std::size_t>(nr) * nc, 0.0);
  for (int e = 0; e < nr; ++e)
    for (int k = A.heads[e]; k >= 0; k = A.pool[k].next) a[static_cast<std::size_t>(e) * nc + A.pool[k].column] = A.pool[k].value;
  const auto at = [&](int e, int j) { return a[static_cast<std::size_t>(e) * nc + j]; };
  if (nc > kMaxUnknowns) {
    GetInfoDesk()->Add(5600, 4);
    return false;
  }
  RMatrix m;
  m.crtRegular(nc, nc);
  NVector r;
  r.setN(nc, 0.0);
  normal_.assign(static_cast<std::size_t>(nc) * nc, 0.0);
  double minM = 1.0, minR = 1.0;
  for (int i = 0; i < nc; ++i)
    for (int j = 0; j < nc; ++j) {
      double s = 0;
      for (int e = 0; e < nr; ++e) s += at(e, j) * at(e, i) / P(e);
      *m(i * nc + j) = s;
      normal_[static_cast<std::size_t>(i) * nc + j] = s;
      if (std::fabs(s) > 0 && std::fabs(s) < minM) minM = std::fabs(s);
    }
  for (int i = 0; i < nc; ++i) {
    double s = 0;
    for (int e = 0; e < nr; ++e) s += B(e) * at(e, i) / P(e);
    r(i) = s;
    if (std::fabs(s) > 0 && std::fabs(s) < minR) minR = std::fabs(s);
  }
  const double factor = minM < minR ? 1.0 / minM : 1.0 / minR;
  m.mult(factor);
  r *= factor;
  // Entries spanning too many orders of magnitude overflow under the scaling: refused, not solved.
  for (int k = 0; k < nc * nc; ++k)
    if (!std::isfinite(*m(k))) {
      GetInfoDesk()->Add(5200, 1);
      return false;
    }
  for (int i = 0; i < nc; ++i)
    if (!std::isfinite(r(i))) {
      GetInfoDesk()->Add(5200, 1);
      return false;
    }
  LSystemPlus system(Tol);
  system.ClearMatrix();
  system.SetMatrix(m);
  system.ClearB();
  system.AppendB(r);
  if (!system.Solve()) return false;
  Solved = true;
  system.X(X);
  S = 0;
  for (int e = 0; e < nr; ++e) {
    double d = B(e);
    for (int j = 0; j < nc; ++j) d -= at(e, j) * X(j);
    S += d * d / P(e);
  }
  return true;
}

mvkIdentification::mvkIdentification(double tol) : mvkMNK(tol) {}

void mvkIdentification::SetX0(const NVector& x0) {
  X0 = x0;
  Done = false;
}

void mvkIdentification::SetP(const NVector& p) {
  mvkMNK::SetP(p);
  Done = false;
}

void mvkIdentification::SetCallbacks(void* context, SensitivityFn sensitivity, ResidualFn residual) {
  Context = context;
  SensitivityFn_ = sensitivity;
  ResidualFn_ = residual;
}

bool mvkIdentification::CalcSensitivities() {
  if (SensitivityFn_ && SensitivityFn_(Context, Xcur)) return true;
  GetInfoDesk()->Add(5200, 43);
  return false;
}

bool mvkIdentification::CalcResiduals() {
  if (ResidualFn_ && ResidualFn_(Context, Xtry)) return true;
  GetInfoDesk()->Add(5200, 44);
  return false;
}

bool mvkIdentification::Criterion(const NVector& x, double* s) {
  const NVector kept = Xtry;
  Xtry = x;
  if (!CalcResiduals()) return false;
  Xtry = kept;
  if (R.Count() != P.Count()) ReportError("NVector: sizes differ"_kv);
  double sum = 0;
  for (int i = 0; i < R.Count(); ++i) sum += R(i) / P(i) * R(i);
  *s = sum;
  return true;
}

// x + f·d, element by element.
static NVector Plus(const NVector& x, double f, const NVector& d) {
  NVector out = x;
  for (int i = 0; i < out.Count(); ++i) out(i) += f * d(i);
  return out;
}

bool mvkIdentification::Iterate() {
  Xcur = X0;
  if (!Criterion(Xcur, &Scur)) return false;
  double step = 1.0;
  int iteration = 0;
  std::int16_t go = 1;
  int done = 0;
  while (Tol < Scur && MinStep < step && go >= 1) {
    ++iteration;
    Moved = false;
    if (!CalcSensitivities()) return false;
    B = R;
    B *= -1.0;
    if (!mvkMNK::run()) {
      GetInfoDesk()->Add(5200, 1);
      return false;
    }
    Xtry = Plus(Xcur, step, X);
    double snew = 0;
    if (!Criterion(Xtry, &snew)) snew = kFailed;
    const auto accept = [&] {
      Xcur = Xtry;
      Scur = snew;
      Moved = true;
    };
    if (snew <= Tol) {
      accept();
    } else if (snew < Scur) {
      accept();
      while (step < 1.0) {
        const double next = std::min(1.7 * step, 1.0);
        Xtry = Plus(Xcur, next - step, X);
        if (!Criterion(Xtry, &snew)) return false;
        if (!(snew < Scur)) break;
        accept();
        step = next;
      }
    } else {
      while (!(snew < Scur) && MinStep < step && !(snew != snew)) {
        step *= 0.5;
        Xtry = Plus(Xcur, step, X);
        if (!Criterion(Xtry, &snew)) snew = kFailed;
      }
      if (snew < Scur) accept();
    }
    if (IterationFn_) go = static_cast<std::int16_t>(IterationFn_(iteration, Scur, &done));
  }
  if (Scur <= Tol) return Done = true;
  if (go == 0 && done != 0) return Done = true;
  if (go < 0) return Done = false;
  GetInfoDesk()->Add(5200, step < MinStep ? 2 : 3);
  return false;
}

bool mvkIdentification::run() {
  try {
    return Iterate();
  } catch (const VeltoProgException&) {
    ReportError("mvkIdentification::run() raised an exception"_kv);
  } catch (const VeltoException&) {
    GetInfoDesk()->Add(5200, 1);
    return false;
  }
  return false;
}

bool mvkIdentification::StandardErrors(std::vector<double>& out) {
  out.clear();
  const int n = Xcur.Count();
  if (n <= 0 || R.Count() <= n) return false;
  // The residuals and the sensitivities at the result.
  double s = 0;
  if (!Criterion(Xcur, &s) || !CalcSensitivities()) return false;
  NVector keepB = B;
  B = R;
  const bool ok = mvkMNK::run();
  B = keepB;
  if (!ok) return false;
  const double sigma2 = s / (R.Count() - n);
  // The diagonal of the inverse normal matrix, one column at a time.
  for (int j = 0; j < n; ++j) {
    RMatrix m;
    m.crtRegular(n, n);
    for (int k = 0; k < n * n; ++k) *m(k) = normal_[static_cast<std::size_t>(k)];
    NVector e;
    e.setN(n, 0.0);
    e(j) = 1.0;
    LSystemPlus system(Tol);
    system.ClearMatrix();
    system.SetMatrix(m);
    system.ClearB();
    system.AppendB(e);
    if (!system.Solve()) return false;
    NVector column;
    system.X(column);
    if (!(column(j) >= 0)) return false;
    out.push_back(std::sqrt(sigma2 * column(j)));
  }
  return true;
}
