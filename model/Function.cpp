#include "model/Function.h"

#include "kvcore/kvstring.h"
#include "model/Globals.h"
#include "model/Units.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <cmath>

function::function(int subtype, int parameterCount) : mvkPassport(120, subtype, parameterCount, -1, nullptr, false) {
  SetUnits(saUnits{});
}

function::function(int typeCode, int subtype, int parameterCount)
    : mvkPassport(typeCode, subtype, parameterCount, -1, nullptr, false) {}

double function::Function(double, double, double, double, double) { ReportError("function::Function"); }
double function::dFunction(short, double, double, double, double, double) { ReportError("function::dFunction"); }
double function::ddFunction(short, double, double, double, double, double) { ReportError("function::ddFunction"); }
double function::dddFunction(short, short, short, double, double, double, double, double) {
  ReportError("function::dddFunction");
}

double function::ddFunctionMixed(short i, short j, double x1, double x2, double x3, double x4, double x5) {
  if (i == j) return ddFunction(i, x1, x2, x3, x4, x5);
  throw VeltoException();
}

double function::ValueAtZero() { return Function(0, 0, 0, 0, 0); }
short function::GetArgCount() { return 0; }
saUnits* function::GetArgUnits(short) { return nullptr; }
double function::GetArgMin(short) { return 0.0; }
double function::GetArgMax(short) { return 0.0; }
double function::GetValueMax() { return 0.0; }
double function::GetValueMin() { return 0.0; }

int function::GetDependLevel(bool flag) {
  int level = 0;
  for (int i = 0; i < GetParameterCount(); ++i) {
    mvkPassport* p = GetParam(i);
    if (!p) continue;
    const int l = p->GetDependLevel(flag);
    if (l > level) level = l;
  }
  return level;
}

// ===================== Names for messages =====================

kvstring MessageName(mvkPassport* obj) {
  kvstring name;
  for (mvkPassport* o = obj; o; o = o->GetOwner()) {
    if (o->GetNameIndex() != -1) {
      o->GetFullName(name, '.', nullptr);
      return name;
    }
  }
  return name;
}

// ===================== Guarded evaluation =====================

void function::ReportEvaluationFailure(int number, const double* x, int nIndices, short i, short j, short k) {
  const kvstring name = MessageName(this);
  kvstring list;
  const short n = GetArgCount();
  if (n > 0 && n <= 5) {
    for (int a = 0; a < n; ++a) {
      if (a) list += ", ";
      list += kvstring::FromDouble(x[a]);
    }
  }
  const std::int32_t idx[3] = {i, j, k};
  InfoDesk* desk = GetInfoDesk();
  if (!desk) return;
  desk->AddMessage(2000, number, InfoDesk::kText, &name, InfoDesk::kText, &list, nIndices > 0 ? InfoDesk::kInt : 0,
                   nIndices > 0 ? &idx[0] : nullptr, nIndices > 1 ? InfoDesk::kInt : 0,
                   nIndices > 1 ? &idx[1] : nullptr, nIndices > 2 ? InfoDesk::kInt : 0,
                   nIndices > 2 ? &idx[2] : nullptr);
}

bool function::Value(double* out, double x1, double x2, double x3, double x4, double x5) {
  try {
    const double v = Function(x1, x2, x3, x4, x5);
    *out = v;
    return true;
  } catch (VeltoException&) {
    const double x[5] = {x1, x2, x3, x4, x5};
    ReportEvaluationFailure(19, x, 0, 0, 0, 0);
    return false;
  }
}

bool function::Derivative(double* out, short i, double x1, double x2, double x3, double x4, double x5) {
  try {
    const double v = dFunction(i, x1, x2, x3, x4, x5);
    *out = v;
    return true;
  } catch (VeltoException&) {
    const double x[5] = {x1, x2, x3, x4, x5};
    ReportEvaluationFailure(20, x, 1, i, 0, 0);
    return false;
  }
}

bool function::Derivative2(double* out, short i, double x1, double x2, double x3, double x4, double x5) {
  try {
    const double v = ddFunction(i, x1, x2, x3, x4, x5);
    *out = v;
    return true;
  } catch (VeltoException&) {
    const double x[5] = {x1, x2, x3, x4, x5};
    ReportEvaluationFailure(21, x, 1, i, 0, 0);
    return false;
  }
}

bool function::Derivative3(double* out, short i, short j, short k, double x1, double x2, double x3, double x4,
                           double x5) {
  try {
    const double v = dddFunction(i, j, k, x1, x2, x3, x4, x5);
    *out = v;
    return true;
  } catch (VeltoException&) {
    const double x[5] = {x1, x2, x3, x4, x5};
    ReportEvaluationFailure(22, x, 3, i, j, k);
    return false;
  }
}

bool function::DerivativeMixed(double* out, short i, short j, double x1, double x2, double x3, double x4,
                               double x5) {
  try {
    const double v = i == j ? ddFunction(i, x1, x2, x3, x4, x5) : ddFunctionMixed(i, j, x1, x2, x3, x4, x5);
    *out = v;
    return true;
  } catch (VeltoException&) {
    const double x[5] = {x1, x2, x3, x4, x5};
    ReportEvaluationFailure(23, x, 2, i, j, 0);
    return false;
  }
}

namespace {
// The first n arguments, the rest 0; false for n outside lo..5.
bool Spread(short n, const double* args, int lo, double x[5]) {
  if (n < lo || n > 5 || (n > 0 && !args)) return false;
  for (int a = 0; a < 5; ++a) x[a] = a < n ? args[a] : 0.0;
  return true;
}
}  // namespace

bool function::ValueN(double* out, short n, const double* args) {
  double x[5];
  if (!Spread(n, args, 0, x)) return false;
  return Value(out, x[0], x[1], x[2], x[3], x[4]);
}

bool function::DerivativeN(double* out, short n, const double* args, short i) {
  double x[5];
  if (!Spread(n, args, 0, x)) return false;
  return Derivative(out, n == 0 ? 0 : i, x[0], x[1], x[2], x[3], x[4]);
}

bool function::Derivative2N(double* out, short n, const double* args, short i) {
  double x[5];
  if (!Spread(n, args, 0, x)) return false;
  return Derivative2(out, n == 0 ? 0 : i, x[0], x[1], x[2], x[3], x[4]);
}

bool function::Derivative3N(double* out, short n, const double* args, short i, short j, short k) {
  double x[5];
  if (!Spread(n, args, 1, x)) return false;
  return Derivative3(out, i, j, k, x[0], x[1], x[2], x[3], x[4]);
}

bool function::EvaluateBySelector(double* out, short n, const double* args, const DerivativeSelector& s) {
  switch (s.kind) {
    case 0: return ValueN(out, n, args);
    case 1: return DerivativeN(out, n, args, s.i);
    case 2: return Derivative2N(out, n, args, s.i);
    case 3: {
      double x[5];
      if (!Spread(n, args, 0, x)) return false;
      return DerivativeMixed(out, s.i, s.j, x[0], x[1], x[2], x[3], x[4]);
    }
    case 4: return Derivative3N(out, n, args, s.i, s.j, s.k);
    default: return false;
  }
}

double DefaultIntegrationTolerance() { return 1e-6; }

// ===================== Adaptive quadrature =====================

bool function::Integrate(const DerivativeSelector& sel, double* args, short count, short index, double lower,
                         double relTol, double* out) {
  *out = 0.0;
  if (count < 1 || count > 5 || index < 0 || index >= count || !args) return false;
  // A working copy: the caller's arguments stay as they are.
  double work[5] = {0, 0, 0, 0, 0};
  for (int a = 0; a < count; ++a) work[a] = args[a];
  return Quanc8(
      [&](double x, double* y) {
        work[index] = x;
        return EvaluateBySelector(y, count, work, sel);
      },
      lower, args[index], relTol, out);
}

bool function::Integrate1(double a, double b, double tol, double* out) {
  double args[1] = {b};
  return Integrate(DerivativeSelector{}, args, 1, 0, a, tol, out);
}

bool Quanc8(const std::function<bool(double, double*)>& f, double a, double b, double relTol, double* out) {
  *out = 0.0;
  if (velto::model::IsZeroValue(std::fabs(a - b))) return true;
  constexpr int kLevMin = 1;
  int levMax = 30;
  constexpr int kLevOut = 6;
  constexpr int kNoMax = 5000;
  int noFin = kNoMax - 8 * (levMax - kLevOut + (1 << (kLevOut + 1)));
  const double w0 = 3956.0 / 14175.0, w1 = 23552.0 / 14175.0, w2 = -3712.0 / 14175.0, w3 = 41984.0 / 14175.0,
               w4 = -18160.0 / 14175.0;
  double x[17], fv[17];
  double fSave[9][31], xSave[9][31], qRight[32];
  auto F = [&](double at, double* y) { return f(at, y); };

  x[0] = a;
  if (!F(a, &fv[0])) return false;
  const double stone = (b - a) / 16.0;
  x[8] = (a + b) / 2.0;
  x[4] = (x[0] + x[8]) / 2.0;
  x[12] = (x[8] + b) / 2.0;
  x[2] = (x[0] + x[4]) / 2.0;
  x[6] = (x[4] + x[8]) / 2.0;
  x[10] = (x[8] + x[12]) / 2.0;
  x[14] = (x[12] + b) / 2.0;
  x[16] = b;
  for (int j = 2; j <= 16; j += 2)
    if (!F(x[j], &fv[j])) return false;
  int lev = 0, nim = 1, noFun = 9;
  double qPrev = 0.0, area = 0.0, cor = 0.0, result = 0.0;
  for (;;) {
    x[1] = (x[0] + x[2]) / 2.0;
    if (!F(x[1], &fv[1])) {
      *out = result;
      return false;
    }
    for (int j = 3; j <= 15; j += 2) {
      x[j] = (x[j - 1] + x[j + 1]) / 2.0;
      if (!F(x[j], &fv[j])) {
        *out = result;
        return false;
      }
    }
    noFun += 8;
    const double step = (x[16] - x[0]) / 16.0;
    const double qLeft =
        (w0 * (fv[0] + fv[8]) + w1 * (fv[1] + fv[7]) + w2 * (fv[2] + fv[6]) + w3 * (fv[3] + fv[5]) + w4 * fv[4]) *
        step;
    qRight[lev + 1] = (w0 * (fv[8] + fv[16]) + w1 * (fv[9] + fv[15]) + w2 * (fv[10] + fv[14]) +
                       w3 * (fv[11] + fv[13]) + w4 * fv[12]) *
                      step;
    const double qNow = qLeft + qRight[lev + 1];
    const double qDiff = qNow - qPrev;
    area += qDiff;
    const double estErr = std::fabs(qDiff) / 1023.0;
    const double tolErr = relTol * std::fabs(area) * (step / stone);
    bool accept;
    if (lev < kLevMin) {
      accept = false;
    } else if (lev >= levMax) {
      accept = true;
    } else if (noFun > noFin) {
      noFin *= 2;
      levMax = kLevOut;
      accept = true;
    } else {
      accept = estErr <= tolErr;
    }
    if (!accept) {
      nim *= 2;
      ++lev;
      for (int i = 1; i <= 8; ++i) {
        fSave[i][lev] = fv[i + 8];
        xSave[i][lev] = x[i + 8];
      }
      qPrev = qLeft;
      for (int m = 8; m >= 1; --m) {
        fv[2 * m] = fv[m];
        x[2 * m] = x[m];
      }
      continue;
    }
    result += qNow;
    cor += qDiff / 1023.0;
    while (nim % 2 != 0) {
      nim /= 2;
      --lev;
    }
    ++nim;
    if (lev <= 0) break;
    qPrev = qRight[lev];
    x[0] = x[16];
    fv[0] = fv[16];
    for (int m = 1; m <= 8; ++m) {
      fv[2 * m] = fSave[m][lev];
      x[2 * m] = xSave[m][lev];
    }
  }
  *out = result + cor;
  return true;
}
