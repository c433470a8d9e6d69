// Function kinds built on another function of the project: integrals, local smoothing, the periodic
// repetition and the inverse, and the random realisation of a spectrum.
#include "expressions/Equation.h"
#include "expressions/FunctionProducts.h"

#include "model/FlagString.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "numerics/Tolerance.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <numbers>
#include <random>

namespace {

constexpr double kDefaultTolerance = 1e-6;

void ComplainOverFunctions(mvkPassport* obj, int number) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Add(2000, number, MessageName(obj));
}

void Complain2(mvkPassport* obj, mvkPassport* other, int number) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Add(2000, number, MessageName(obj), MessageName(other));
}

function* FunctionAt(mvkPassport* obj, int i) {
  auto* f = dynamic_cast<function*>(obj->GetParam(i));
  return f != obj ? f : nullptr;
}

// An optional position is absent when empty or holding an anonymous system object.
mvkPassport* Optional(mvkPassport* obj, int i) {
  mvkPassport* p = obj->GetParam(i);
  return p && !p->IsAnonymousSystem() ? p : nullptr;
}

bool ReadValue(mvkPassport* p, double* out) {
  mvkBaseVariable* v = AsVariable(p);
  return v && v->GetCachedValue(out);
}

double ReadOrThrow(mvkPassport* p) {
  double v = 0;
  if (!ReadValue(p, &v)) throw VeltoException();
  return v;
}

saUnits UnitsOf(mvkPassport* p) { return p && p->GetUnits() ? *p->GetUnits() : saUnits{}; }

saUnits ArgUnitsOf(function* f, short i) {
  const saUnits* u = f ? f->GetArgUnits(i) : nullptr;
  return u ? *u : saUnits{};
}

bool Accepts(mvkPassport* p, const saUnits& u) {
  try {
    return p && p->ChangeUnits(u);
  } catch (const VeltoException&) {
    return false;
  }
}

// The tolerance check shared by the integrals: a value ≥ 0 and dimensionless.
bool CheckTolerance(mvkPassport* obj, mvkPassport* tol) {
  if (!tol) return true;
  double v = 0;
  if (!ReadValue(tol, &v)) return false;
  if (v < 0) {
    ComplainOverFunctions(obj, 42);
    return false;
  }
  if (!UnitsOf(tol).IsDimensionless()) {
    ComplainOverFunctions(obj, 43);
    return false;
  }
  return true;
}

double ToleranceAt(mvkPassport* obj, int i) {
  mvkPassport* p = Optional(obj, i);
  double v = kDefaultTolerance;
  if (p) ReadValue(p, &v);
  return v;
}

void ReplaceUnits(saUnits*& units, const saUnits& u) {
  if (units)
    *units = u;
  else
    units = new saUnits(u);
}

}  // namespace

// ===================== IntegralFunction =====================

bool IntegralFunction::Verify() {
  function* f = FunctionAt(this, 0);
  if (!f) return false;
  if (f->GetArgCount() != 1) {
    Complain2(this, f, 38);
    return false;
  }
  const saUnits u = ArgUnitsOf(f, 0);
  if (!Accepts(GetParam(1), u)) {
    ComplainOverFunctions(this, 39);
    return false;
  }
  if (!CheckTolerance(this, Optional(this, 2))) return false;
  SetUnits(UnitsOf(f).Multiply(u));
  return true;
}

double IntegralFunction::Function(double x, double, double, double, double) {
  function* f = FunctionAt(this, 0);
  double a = 0, out = 0;
  ReadValue(GetParam(1), &a);
  if (!f || !f->Integrate1(a, x, ToleranceAt(this, 2), &out)) {
    ComplainOverFunctions(this, 41);
    throw VeltoException();
  }
  return out;
}

double IntegralFunction::dFunction(short, double, double, double, double, double) {
  ReportError("IntegralFunction::dFunction");
}
double IntegralFunction::ddFunction(short, double, double, double, double, double) {
  ReportError("IntegralFunction::ddFunction");
}
double IntegralFunction::dddFunction(short, short, short, double, double, double, double, double) {
  ReportError("IntegralFunction::dddFunction");
}

saUnits* IntegralFunction::GetArgUnits(short) {
  function* f = FunctionAt(this, 0);
  return f ? f->GetArgUnits(0) : nullptr;
}

double IntegralFunction::GetArgMin(short) {
  double a = 0;
  ReadValue(GetParam(1), &a);
  return a;
}
double IntegralFunction::GetArgMax(short i) { return GetArgMin(i); }

// ===================== IntegralFunctionN =====================

short IntegralFunctionN::GetArgCount() {
  function* f = FunctionAt(this, 0);
  return f ? f->GetArgCount() : 0;
}

saUnits* IntegralFunctionN::GetArgUnits(short i) {
  function* f = FunctionAt(this, 0);
  return f ? f->GetArgUnits(i) : nullptr;
}

short IntegralFunctionN::GetDerivOrderByArg() {
  function* f = FunctionAt(this, 0);
  return f ? static_cast<short>(f->GetDerivOrderByArg() + 1) : 0;
}

double IntegralFunctionN::GetArgMin(short) {
  double a = 0;
  ReadValue(GetParam(2), &a);
  return a;
}
double IntegralFunctionN::GetArgMax(short i) { return GetArgMin(i); }

bool IntegralFunctionN::Verify() {
  function* f = FunctionAt(this, 0);
  if (!f) return false;
  double number = 0;
  ReadValue(GetParam(1), &number);
  const int k = static_cast<int>(std::trunc(number)) - 1;
  if (!UnitsOf(GetParam(1)).IsDimensionless()) {
    ComplainOverFunctions(this, 55);
    return false;
  }
  if (k < 0) {
    ComplainOverFunctions(this, 56);
    return false;
  }
  if (k > GetArgCount() - 1) {
    ComplainOverFunctions(this, 57);
    return false;
  }
  const saUnits u = ArgUnitsOf(f, static_cast<short>(k));
  if (!Accepts(GetParam(2), u)) {
    ComplainOverFunctions(this, 39);
    return false;
  }
  if (!CheckTolerance(this, Optional(this, 3))) return false;
  SetUnits(UnitsOf(f).Multiply(u));
  return true;
}

IntegralFunctionN::Setup IntegralFunctionN::Prepare(double x1, double x2, double x3, double x4, double x5) {
  Setup s{};
  s.f = FunctionAt(this, 0);
  if (!s.f) throw VeltoException();
  s.n = s.f->GetArgCount();
  s.tol = ToleranceAt(this, 3);
  s.k = static_cast<short>(static_cast<int>(std::trunc(ReadOrThrow(GetParam(1)))) - 1);
  s.a = ReadOrThrow(GetParam(2));
  if (s.k < 0 || s.k >= s.n) throw VeltoException();
  const double all[5] = {x1, x2, x3, x4, x5};
  std::copy(all, all + 5, s.x);
  return s;
}

double IntegralFunctionN::Integral(const Setup& s, const DerivativeSelector& sel) {
  double args[5];
  std::copy(s.x, s.x + 5, args);
  double out = 0;
  if (!s.f->Integrate(sel, args, s.n, s.k, s.a, s.tol, &out)) {
    ComplainOverFunctions(this, 41);
    throw VeltoException();
  }
  return out;
}

double IntegralFunctionN::Function(double x1, double x2, double x3, double x4, double x5) {
  const Setup s = Prepare(x1, x2, x3, x4, x5);
  return Integral(s, DerivativeSelector{0, 0, 0, 0});
}

double IntegralFunctionN::dFunction(short i, double x1, double x2, double x3, double x4, double x5) {
  const Setup s = Prepare(x1, x2, x3, x4, x5);
  if (i == s.k) return s.f->Function(x1, x2, x3, x4, x5);
  return Integral(s, DerivativeSelector{1, i, 0, 0});
}

double IntegralFunctionN::ddFunction(short i, double x1, double x2, double x3, double x4, double x5) {
  const Setup s = Prepare(x1, x2, x3, x4, x5);
  if (i == s.k) return s.f->dFunction(s.k, x1, x2, x3, x4, x5);
  return Integral(s, DerivativeSelector{2, i, 0, 0});
}

double IntegralFunctionN::ddFunctionMixed(short i, short j, double x1, double x2, double x3, double x4, double x5) {
  const Setup s = Prepare(x1, x2, x3, x4, x5);
  if (i == s.k) return s.f->dFunction(j, x1, x2, x3, x4, x5);
  // ∂²/∂xi∂xk of the integral is the integrand's ∂f/∂xi at the point.
  if (j == s.k) return s.f->dFunction(i, x1, x2, x3, x4, x5);
  if (i == j) return Integral(s, DerivativeSelector{2, i, 0, 0});
  return Integral(s, DerivativeSelector{3, i, j, 0});
}

double IntegralFunctionN::dddFunction(short i, short j, short l, double x1, double x2, double x3, double x4,
                                      double x5) {
  const Setup s = Prepare(x1, x2, x3, x4, x5);
  if (i == s.k) return s.f->ddFunctionMixed(j, l, x1, x2, x3, x4, x5);
  if (j != s.k && l != s.k) return Integral(s, DerivativeSelector{4, i, j, l});
  if (j != s.k) return s.f->ddFunctionMixed(i, j, x1, x2, x3, x4, x5);
  return s.f->ddFunctionMixed(i, l, x1, x2, x3, x4, x5);
}

// ===================== LocalSmoothF =====================

function* LocalSmoothF::Base() { return FunctionAt(this, 0); }

short LocalSmoothF::GetArgCount() {
  function* f = Base();
  return f ? f->GetArgCount() : 0;
}
saUnits* LocalSmoothF::GetArgUnits(short i) {
  function* f = Base();
  return f ? f->GetArgUnits(i) : nullptr;
}
double LocalSmoothF::GetArgMin(short i) {
  function* f = Base();
  return f ? f->GetArgMin(i) : 0.0;
}
double LocalSmoothF::GetArgMax(short i) {
  function* f = Base();
  return f ? f->GetArgMax(i) : 0.0;
}
double LocalSmoothF::GetValueMax() {
  function* f = Base();
  return f ? f->GetValueMax() : 0.0;
}
double LocalSmoothF::GetValueMin() {
  function* f = Base();
  return f ? f->GetValueMin() : 0.0;
}

bool LocalSmoothF::Verify() {
  function* f = Base();
  mvkPassport* list = GetParam(1);
  if (!f) return false;
  const int n = f->GetArgCount();
  if (!list || list->GetParameterCount() != n) {
    Complain2(this, f, 48);
    return false;
  }
  for (int i = 0; i < n; ++i) {
    double h = 0;
    if (!ReadValue(list->GetParam(i), &h)) return false;
    if (IsZero(h) || h < 0) {
      ComplainOverFunctions(this, 54);
      return false;
    }
    if (!UnitsOf(list->GetParam(i)).IsSameDimension(ArgUnitsOf(f, static_cast<short>(i)))) {
      if (InfoDesk* desk = GetInfoDesk()) {
        const kvstring own = MessageName(this), other = MessageName(f);
        const std::int32_t number = i + 1;
        desk->AddMessage(2000, 49, InfoDesk::kText, &own, InfoDesk::kText, &other, InfoDesk::kInt, &number);
      }
      return false;
    }
  }
  SetUnits(UnitsOf(f));
  return true;
}

double LocalSmoothF::HalfWidth(int i) {
  mvkPassport* list = GetParam(1);
  return ReadOrThrow(list ? list->GetParam(i) : nullptr);
}

double LocalSmoothF::Mean(double* x, int k, int n) {
  const double h = HalfWidth(k);
  const double centre = x[k];
  double sum = 0;
  for (int c = 0; c <= 8; ++c) {
    x[k] = centre - h + c * h / 4;
    if (k > 0) {
      sum += Mean(x, k - 1, n);
    } else {
      double v = 0;
      if (!Base()->ValueN(&v, static_cast<short>(n), x)) {
        x[k] = centre;
        Complain2(this, Base(), 50);
        throw VeltoException();
      }
      sum += v;
    }
  }
  x[k] = centre;
  return sum / 9;
}

double LocalSmoothF::Smoothed(const double* x) {
  function* f = Base();
  if (!f) throw VeltoException();
  const int n = f->GetArgCount();
  double copy[5];
  std::copy(x, x + 5, copy);
  if (n <= 0) {
    double v = 0;
    if (!f->ValueN(&v, 0, copy)) throw VeltoException();
    return v;
  }
  return Mean(copy, n - 1, n);
}

double LocalSmoothF::Slope(int i, const double* x) {
  const double h = HalfWidth(i);
  double p[5], m[5];
  std::copy(x, x + 5, p);
  std::copy(x, x + 5, m);
  p[i] += h;
  m[i] -= h;
  return (Smoothed(p) - Smoothed(m)) / (2 * h);
}

double LocalSmoothF::Mixed(int i, int j, const double* x) {
  if (i == j) {
    const double h = HalfWidth(i);
    if (IsZero(h * h)) {
      if (InfoDesk* desk = GetInfoDesk()) {
        const std::int32_t order = 2;
        const kvstring own = MessageName(this);
        desk->AddMessage(2000, 50, InfoDesk::kInt, &order, InfoDesk::kText, &own);
      }
      throw VeltoException();
    }
    double p[5], m[5];
    std::copy(x, x + 5, p);
    std::copy(x, x + 5, m);
    p[i] += h;
    m[i] -= h;
    return (Smoothed(p) - 2 * Smoothed(x) + Smoothed(m)) / (h * h);
  }
  const double h = HalfWidth(j);
  double p[5], m[5];
  std::copy(x, x + 5, p);
  std::copy(x, x + 5, m);
  p[j] += h;
  m[j] -= h;
  return (Slope(i, p) - Slope(i, m)) / (2 * h);
}

double LocalSmoothF::Function(double x1, double x2, double x3, double x4, double x5) {
  const double x[5] = {x1, x2, x3, x4, x5};
  return Smoothed(x);
}

double LocalSmoothF::dFunction(short i, double x1, double x2, double x3, double x4, double x5) {
  const double x[5] = {x1, x2, x3, x4, x5};
  return Slope(i, x);
}

double LocalSmoothF::ddFunction(short i, double x1, double x2, double x3, double x4, double x5) {
  const double x[5] = {x1, x2, x3, x4, x5};
  return Mixed(i, i, x);
}

double LocalSmoothF::ddFunctionMixed(short i, short j, double x1, double x2, double x3, double x4, double x5) {
  const double x[5] = {x1, x2, x3, x4, x5};
  return Mixed(i, j, x);
}

double LocalSmoothF::dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) {
  const double x[5] = {x1, x2, x3, x4, x5};
  if (i == j && j == k) {
    const double h = HalfWidth(i);
    if (IsZero(h * h)) {
      if (InfoDesk* desk = GetInfoDesk()) {
        const std::int32_t order = 3;
        const kvstring own = MessageName(this);
        desk->AddMessage(2000, 50, InfoDesk::kInt, &order, InfoDesk::kText, &own);
      }
      throw VeltoException();
    }
    auto shifted = [&](double d) {
      double p[5];
      std::copy(x, x + 5, p);
      p[i] += d;
      return Smoothed(p);
    };
    return (shifted(h) - 3 * shifted(h / 3) + 3 * shifted(-h / 3) - shifted(-h)) * 27 / (8 * h * h * h);
  }
  const double h = HalfWidth(k);
  double p[5], m[5];
  std::copy(x, x + 5, p);
  std::copy(x, x + 5, m);
  p[k] += h;
  m[k] -= h;
  return (Mixed(i, j, p) - Mixed(i, j, m)) / (2 * h);
}

// ===================== PeriodicFunction =====================

bool PeriodicFunction::Verify() {
  if (!GetParam(0) || !GetParam(1) || !GetParam(2)) return true;
  base = FunctionAt(this, 0);
  if (!base) return false;
  if (base->GetArgCount() > 1) {
    ComplainOverFunctions(this, 73);
    return false;
  }
  const saUnits u = ArgUnitsOf(base, 0);
  if (base->GetArgCount() == 1 && !Accepts(GetParam(1), u)) {
    Complain2(this, base, 74);
    return false;
  }
  if (!Accepts(GetParam(2), u)) {
    Complain2(this, base, 75);
    return false;
  }
  if (!ReadValue(GetParam(1), &x0) || !ReadValue(GetParam(2), &period)) return false;
  if (IsZero(period)) {
    ComplainOverFunctions(this, 76);
    return false;
  }
  SetUnits(UnitsOf(base));
  return true;
}

double PeriodicFunction::Function(double x, double, double, double, double) {
  if (!base || IsZero(period)) throw VeltoException();
  const double q = (x - x0) / period;
  const int s = (x0 < x || IsZero(x - x0)) ? 0 : -1;
  long long n = static_cast<long long>(s == 0 ? std::floor(q) : std::ceil(q));
  if (n != 0 && IsZero(q - static_cast<double>(n))) n -= s;
  const double xr = x - static_cast<double>(n + s) * period;
  double v = 0;
  if (!base->Value(&v, xr)) throw VeltoException();
  return v;
}

double PeriodicFunction::dFunction(short, double, double, double, double, double) {
  ReportError("PeriodicFunction::dFunction");
}
double PeriodicFunction::ddFunction(short, double, double, double, double, double) {
  ReportError("PeriodicFunction::ddFunction");
}
double PeriodicFunction::dddFunction(short, short, short, double, double, double, double, double) {
  ReportError("PeriodicFunction::dddFunction");
}

saUnits* PeriodicFunction::GetArgUnits(short) { return base ? base->GetArgUnits(0) : nullptr; }
double PeriodicFunction::GetArgMin(short) { return x0 - std::fabs(period); }
double PeriodicFunction::GetArgMax(short) { return x0 + 2 * std::fabs(period); }
double PeriodicFunction::GetValueMax() { return base ? base->GetValueMax() : 0.0; }
double PeriodicFunction::GetValueMin() { return base ? base->GetValueMin() : 0.0; }

// ===================== InverseFunction =====================

bool InverseFunction::Verify() {
  hasRange = false;
  eps = 1e-9;
  if (!GetParam(0)) return true;
  base = FunctionAt(this, 0);
  if (!base || base->GetArgCount() != 1) {
    ComplainOverFunctions(this, 77);
    return false;
  }
  const saUnits u = ArgUnitsOf(base, 0);
  if (mvkPassport* tol = Optional(this, 1)) {
    if (!Accepts(tol, u)) {
      Complain2(this, base, 78);
      return false;
    }
    if (!ReadValue(tol, &eps)) return false;
  }
  if (mvkPassport* start = Optional(this, 2)) {
    if (!Accepts(start, u)) {
      Complain2(this, base, 74);
      return false;
    }
    hasRange = true;
    if (!ReadValue(start, &a)) return false;
  }
  if (mvkPassport* end = Optional(this, 3)) {
    if (!hasRange) {
      ComplainOverFunctions(this, 80);
      return false;
    }
    if (!Accepts(end, u)) {
      Complain2(this, base, 79);
      return false;
    }
    if (!ReadValue(end, &b)) return false;
    if (b < a) {
      ComplainOverFunctions(this, 81);
      return false;
    }
  } else if (hasRange) {
    ComplainOverFunctions(this, 80);
    return false;
  }
  SetUnits(u);
  return true;
}

void InverseFunction::Fail() {
  if (InfoDesk* desk = GetInfoDesk()) {
    const kvstring name = MessageName(this);
    desk->AddMessage(2000, 19, InfoDesk::kText, &name, InfoDesk::kDouble, &y);
  }
  throw VeltoException();
}

double InverseFunction::Base(double x) {
  double v = 0;
  if (!base || !base->Value(&v, x)) Fail();
  return v;
}

bool InverseFunction::Residual(void* context, double x, double* out) {
  auto* self = static_cast<InverseFunction*>(context);
  double v = 0;
  if (!self->base->Value(&v, x)) return false;
  *out = v - self->y;
  return true;
}

double InverseFunction::Function(double value, double, double, double, double) {
  equation root(eps, eps);
  root.SetFunction(this, &Residual);
  y = value;
  double xa = hasRange ? a : 0.0, xb = hasRange ? b : 1.0;
  const double fa = Base(xa);
  double fb = Base(xb);
  const double da = fa - y;
  if (std::fabs(da) < eps) return xa;
  double db = fb - y;
  if (std::fabs(db) < eps) return xb;
  if (hasRange) {
    if (fa < fb) {
      if (fb < y) return xb;
      if (fa > y) return xa;
    } else {
      if (fb > y) return xb;
      if (fa < y) return xa;
    }
  }
  const int sa = Sign(da);
  int sb = Sign(db);
  if (!hasRange && sa == sb && ((sa > 0 && da < db) || (sa < 0 && da > db))) {
    xb = -xb;
    fb = Base(xb);
    db = fb - y;
    sb = Sign(db);
  }
  while (sa == sb) {
    if (hasRange) {
      xb -= 0.1 * (xb - xa);
      if (IsZero(xb - xa)) Fail();
    } else {
      xb *= 10;
      if (std::fabs(xb) > 1.7976931348623156e305) Fail();
    }
    fb = Base(xb);
    db = fb - y;
    sb = Sign(db);
  }
  double x = 0;
  if (!root.solution(xa, da, xb, db, &x)) Fail();
  return x;
}

double InverseFunction::dFunction(short, double, double, double, double, double) {
  ReportError("InverseFunction::dFunction");
}
double InverseFunction::ddFunction(short, double, double, double, double, double) {
  ReportError("InverseFunction::ddFunction");
}
double InverseFunction::dddFunction(short, short, short, double, double, double, double, double) {
  ReportError("InverseFunction::dddFunction");
}

saUnits* InverseFunction::GetArgUnits(short) { return base ? base->GetUnits() : nullptr; }
double InverseFunction::GetArgMin(short) { return base ? base->GetArgMin(0) : 0.0; }
double InverseFunction::GetArgMax(short) { return base ? base->GetArgMax(0) : 0.0; }
double InverseFunction::GetValueMax() { return base ? base->GetValueMax() : 0.0; }
double InverseFunction::GetValueMin() { return base ? base->GetValueMin() : 0.0; }

// ===================== RandomFunction1 =====================

namespace {

// Option codes of the flags of the random function.
constexpr int kCycles = 121;
constexpr int kAmplitude = 117;
constexpr int kDensity = 118;
constexpr int kDispersion = 119;
constexpr int kRootMeanSquare = 120;

constexpr unsigned kSeeds[4] = {34972501u, 78198002u, 22539415u, 10929132u};

int FlagValue(mvkPassport* p) {
  auto* f = dynamic_cast<mvkFLAG*>(p);
  return f ? f->GetValue() : 0;
}

// The band edges: a list of scalars, or an object whose parameter 0 is such a list (an array scale).
bool ReadEdges(mvkPassport* p, std::vector<double>* edges, saUnits* units) {
  if (p && p->GetType(false) != 3) p = p->GetParam(0);
  if (!p || p->GetType(false) != 3) return false;
  edges->clear();
  for (int i = 0; i < p->GetParameterCount(); ++i) {
    double v = 0;
    if (!ReadValue(p->GetParam(i), &v)) return false;
    edges->push_back(v);
  }
  *units = p->GetParameterCount() > 0 ? UnitsOf(p->GetParam(0)) : saUnits{};
  return edges->size() >= 2;
}

// The C library's generator of the range 0..32767, with its own state (the sequence of the classic
// linear congruential rand).
class Rand15 {
 public:
  explicit Rand15(unsigned seed) : state(seed) {}
  int Next() {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state / 65536u) % 32768u);
  }

 private:
  unsigned state;
};

}  // namespace

void SpectralSum(unsigned seed, const std::vector<double>& edges, const std::vector<double>& values, double x0,
                 double length, int count, std::vector<double>* xs, std::vector<double>* ys) {
  // Without a seed each realisation is new, also two in the same second.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  Rand15 generator(seed ? seed : static_cast<unsigned>(now ^ (now >> 32) ^ std::time(nullptr)));
  xs->assign(static_cast<std::size_t>(count), 0.0);
  ys->assign(static_cast<std::size_t>(count), 0.0);
  for (int k = 0; k < count; ++k) (*xs)[static_cast<std::size_t>(k)] = count > 1 ? x0 + k * length / (count - 1) : x0;
  for (std::size_t b = 0; b + 1 < edges.size() && b < values.size(); ++b) {
    const double phase = generator.Next() / 32767.0 * 2 * std::numbers::pi;
    const double width = edges[b + 1] - edges[b];
    const double amplitude = std::sqrt(2 * values[b] * width);
    const double centre = edges[b] + width / 2;
    for (int k = 0; k < count; ++k)
      (*ys)[static_cast<std::size_t>(k)] += amplitude * std::sin(centre * (*xs)[static_cast<std::size_t>(k)] + phase);
  }
}

RandomFunction1::~RandomFunction1() { delete argUnits; }

void RandomFunction1::SetArgUnits(const saUnits& u) { ReplaceUnits(argUnits, u); }

bool RandomFunction1::Verify() {
  const bool cycles = FlagValue(GetParam(0)) == kCycles;
  std::vector<double> edges;
  saUnits edgeUnits;
  if (!ReadEdges(GetParam(1), &edges, &edgeUnits)) return false;
  // The units of the argument: frequency × argument is dimensionless (an angle for angular frequencies).
  saUnits angle;
  angle.angle = 1;
  const saUnits scale = cycles ? saUnits{}.Divide(edgeUnits) : angle.Divide(edgeUnits);
  function* spectrum = FunctionAt(this, 3);
  if (!spectrum) return false;
  if (spectrum->GetArgCount() > 1) {
    ComplainOverFunctions(this, 73);
    return false;
  }
  if (spectrum->GetArgCount() == 1 && !ArgUnitsOf(spectrum, 0).IsSameDimension(edgeUnits)) {
    ComplainOverFunctions(this, 66);
    return false;
  }
  if (!Accepts(GetParam(4), scale)) {
    ComplainOverFunctions(this, 68);
    return false;
  }
  const saUnits startUnits = UnitsOf(GetParam(4));
  if (!Accepts(GetParam(5), startUnits)) {
    ComplainOverFunctions(this, 67);
    return false;
  }
  SetArgUnits(startUnits);

  for (std::size_t i = 1; i < edges.size(); ++i)
    if (!(edges[i] > edges[i - 1])) return false;  // bands of no or negative width
  const std::size_t m = edges.size() - 1;
  std::vector<double> values(m);
  for (std::size_t i = 0; i < m; ++i) {
    double integral = 0, s0 = 0, s1 = 0;
    if (!spectrum->Integrate1(edges[i], edges[i + 1], 1e-6, &integral)) return false;
    if (!spectrum->Value(&s0, edges[i]) || !spectrum->Value(&s1, edges[i + 1])) return false;
    if (s0 < 0 || s1 < 0) {
      ComplainOverFunctions(this, 69);
      return false;
    }
    values[i] = integral / (edges[i + 1] - edges[i]);
  }
  const int kind = FlagValue(GetParam(2));
  const saUnits su = UnitsOf(spectrum);
  saUnits valueUnits = su;
  try {
    if (kind == kDensity) valueUnits = su.Multiply(edgeUnits).Sqrt();
    if (kind == kDispersion) valueUnits.Sqrt();
  } catch (const VeltoException&) {
    ComplainOverFunctions(this, 70);
    return false;
  }
  SetUnits(valueUnits);
  // To angular frequency and spectral density.
  if (cycles) {
    for (double& e : edges) e *= 2 * std::numbers::pi;
    if (kind == kDensity)
      for (double& v : values) v /= 2 * std::numbers::pi;
  }
  for (std::size_t i = 0; i < m; ++i) {
    const double width = edges[i + 1] - edges[i];
    if (kind == kRootMeanSquare) values[i] = values[i] * values[i] / width;
    if (kind == kDispersion) values[i] = values[i] / width;
    if (kind == kAmplitude) values[i] = values[i] * values[i] / 2 / width;
  }
  const double omegaMax = edges.back();
  double length = 0;
  if (!ReadValue(GetParam(5), &length)) return false;
  double density = 8;
  if (mvkPassport* p = Optional(this, 6)) {
    if (!UnitsOf(p).IsDimensionless()) {
      if (InfoDesk* desk = GetInfoDesk()) desk->Add(1300, 32);
      return false;
    }
    if (!ReadValue(p, &density)) return false;
    if (density < 4) {
      if (InfoDesk* desk = GetInfoDesk()) desk->Add(1300, 33);
      return false;
    }
  }
  const double step = 1 / (density * omegaMax);
  const double samples = std::floor(length / step + 1);
  // At least the two ends of a positive length.
  if (!(length > 0) || !(samples >= 2) || samples > 1e8) return false;
  int choice = 0;
  if (mvkPassport* p = Optional(this, 7)) {
    if (!UnitsOf(p).IsDimensionless()) {
      ComplainOverFunctions(this, 71);
      return false;
    }
    double g = 0;
    if (!ReadValue(p, &g)) return false;
    if (g < 0 || std::floor(g) > 4) {
      ComplainOverFunctions(this, 72);
      return false;
    }
    choice = static_cast<int>(std::floor(g));
  }
  double x0 = 0;
  if (!ReadValue(GetParam(4), &x0)) return false;
  std::vector<double> xs, ys;
  SpectralSum(choice > 0 ? kSeeds[choice - 1] : 0u, edges, values, x0, length, static_cast<int>(samples), &xs, &ys);
  auto fresh = std::make_unique<Table>(2, static_cast<int>(xs.size()), false);
  fresh->SetsaUnits(0, startUnits);
  fresh->SetsaUnits(1, su);
  for (std::size_t k = 0; k < xs.size(); ++k) {
    const double row[2] = {xs[k] / (startUnits.factor ? startUnits.factor : 1.0), ys[k] / (su.factor ? su.factor : 1.0)};
    fresh->AddRow(row);
  }
  table = std::move(fresh);
  return true;
}

double RandomFunction1::Function(double x, double, double, double, double) {
  if (!table || table->GetRowCount() < 2) return 0.0;
  Table& t = *table;
  const int n = t.GetRowCount();
  if (x < t.GetCElement(0, 0) || x > t.GetCElement(0, n - 1)) return 0.0;
  int lo = 1, hi = n - 1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (t.GetCElement(0, mid) > x)
      hi = mid;
    else
      lo = mid + 1;
  }
  const double xa = t.GetCElement(0, lo - 1), ya = t.GetCElement(1, lo - 1);
  const double xb = t.GetCElement(0, lo), yb = t.GetCElement(1, lo);
  return ((yb - ya) * x + (ya * xb - yb * xa)) / (xb - xa);
}

bool RandomFunction1::Integrate1(double a, double b, double tol, double* out) {
  if (b < a) {
    const bool ok = Integrate1(b, a, tol, out);
    *out = -*out;
    return ok;
  }
  *out = 0.0;
  if (!table || table->GetRowCount() < 2) return true;
  Table& t = *table;
  const int count = t.GetRowCount();
  bool started = false;
  for (int s = 0; s < count - 1; ++s) {
    double x0 = t.GetCElement(0, s), y0 = t.GetCElement(1, s);
    double x1 = t.GetCElement(0, s + 1), y1 = t.GetCElement(1, s + 1);
    if (b < x0 && started) break;
    if (a > x0 && a > x1 && s != count - 2) continue;
    if (!started) {
      x0 = a;
      y0 = Function(a, 0, 0, 0, 0);
      started = true;
    }
    if (x1 > b || (x1 < b && s == count - 2)) {
      x1 = b;
      y1 = Function(b, 0, 0, 0, 0);
    }
    *out += (y0 + y1) / 2 * (x1 - x0);
  }
  return true;
}

double RandomFunction1::dFunction(short, double, double, double, double, double) {
  ReportError("RandomFunction1::dFunction");
}
double RandomFunction1::ddFunction(short, double, double, double, double, double) {
  ReportError("RandomFunction1::ddFunction");
}
double RandomFunction1::dddFunction(short, short, short, double, double, double, double, double) {
  ReportError("RandomFunction1::dddFunction");
}

double RandomFunction1::GetArgMin(short) { return table && table->GetRowCount() ? table->GetCElement(0, 0) : 0.0; }
double RandomFunction1::GetArgMax(short) {
  return table && table->GetRowCount() ? table->GetCElement(0, table->GetRowCount() - 1) : 0.0;
}
