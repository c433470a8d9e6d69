#include "expressions/TimeFunctions.h"

#include "kvcore/kvstring.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/catalogue/Factory.h"
#include "numerics/Tolerance.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kTimePi = std::numbers::pi;
}  // namespace

// ===== TimeFunctionBase =====

TimeFunctionBase::~TimeFunctionBase() { delete argUnits; }

void TimeFunctionBase::EnsureArgUnits() {
  if (!argUnits) argUnits = new saUnits();
}

bool TimeFunctionBase::ReadParam(int i, double* out) {
  mvkBaseVariable* v = AsVariable(GetParam(i));
  return v && v->GetCachedValue(out);
}

saUnits TimeFunctionBase::ParamUnits(int i) {
  mvkPassport* p = GetParam(i);
  return p && p->GetUnits() ? *p->GetUnits() : saUnits{};
}

bool TimeFunctionBase::PositionsSet(int n) {
  for (int i = 0; i < n; ++i)
    if (!GetParam(i)) return false;
  return true;
}

void TimeFunctionBase::Complain(int number) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Add(2000, number, MessageName(this));
}

// ===== SinFunction =====

double SinFunction::Function(double x, double, double, double, double) {
  return amplitude * std::sin(omega * (x - shift));
}

double SinFunction::dFunction(short i, double x, double, double, double, double) {
  if (i != 0) return 0.0;
  return amplitude * omega * std::cos(omega * (x - shift));
}

double SinFunction::ddFunction(short i, double x, double, double, double, double) {
  if (i != 0) return 0.0;
  return -amplitude * omega * omega * std::sin(omega * (x - shift));
}

double SinFunction::dddFunction(short i, short j, short k, double x, double, double, double, double) {
  if (i != 0 || j != 0 || k != 0) return 0.0;
  return -amplitude * omega * omega * omega * std::cos(omega * (x - shift));
}

double SinFunction::GetArgMin(short) { return 0.0; }

double SinFunction::GetArgMax(short i) {
  double period = 0.0, x0 = 0.0;
  ReadParam(1, &period);
  ReadParam(2, &x0);
  return GetArgMin(i) + period + x0;
}

double SinFunction::GetValueMax() { return amplitude == 0.0 ? 1.0 : std::fabs(1.1 * amplitude); }

double SinFunction::GetValueMin() { return -GetValueMax(); }

bool SinFunction::Verify() {
  EnsureArgUnits();
  try {
    if (!PositionsSet(3)) return true;
    SetUnits(ParamUnits(0));
    *argUnits = ParamUnits(1);
    if (!ParamUnits(2).Divide(*argUnits).IsDimensionless()) {
      Complain(0);
      return false;
    }
    if (!ReadParam(0, &amplitude) || !ReadParam(1, &omega) || !ReadParam(2, &shift)) return false;
  } catch (const kvstring&) {
    Complain(0);
    return false;
  }
  if (ZERO >= omega) {  // the period
    Complain(1);
    return false;
  }
  omega = 2.0 * kTimePi / omega;
  return true;
}

// ===== JumpFunction =====

void JumpFunction::Refresh() {
  if (!PositionsSet(4)) throw VeltoException();
  ReadParam(0, &t0);
  ReadParam(1, &duration);
  ReadParam(2, &y0);
  ReadParam(3, &y1);
}

double JumpFunction::Function(double x, double, double, double, double) {
  Refresh();
  if (x <= t0) return y0;
  if (x > t0 + duration) return y1;
  const double u = x - t0 - duration / 2;
  return (y1 - y0) / 2 * std::sin(kTimePi * u / duration) + (y0 + y1) / 2;
}

double JumpFunction::dFunction(short i, double x, double, double, double, double) {
  if (i != 0) return 0.0;
  Refresh();
  if (x <= t0 || x > t0 + duration) return 0.0;
  const double u = x - t0 - duration / 2;
  return (y1 - y0) * kTimePi / (2 * duration) * std::cos(kTimePi * u / duration);
}

double JumpFunction::ddFunction(short i, double x, double, double, double, double) {
  if (i != 0) return 0.0;
  Refresh();
  if (x <= t0 || x > t0 + duration) return 0.0;
  const double u = x - t0 - duration / 2;
  return -(y1 - y0) * kTimePi * kTimePi / (2 * duration * duration) * std::sin(kTimePi * u / duration);
}

double JumpFunction::dddFunction(short i, short j, short k, double x, double, double, double, double) {
  if (i != 0 || j != 0 || k != 0) return 0.0;
  Refresh();
  if (x <= t0 || x > t0 + duration) return 0.0;
  const double u = x - t0 - duration / 2;
  return -(y1 - y0) * kTimePi * kTimePi * kTimePi / (2 * duration * duration * duration) * std::cos(kTimePi * u / duration);
}

void JumpFunction::ArgRange(double* lo, double* hi) {
  double start = 0.0, length = 0.0;
  ReadParam(0, &start);
  ReadParam(1, &length);
  // From 0.85·t0 (0 when t0 is 0) to 15% of the duration past the end; a start at or below 0 keeps
  // the same margin before it, so the whole transition is always inside the range.
  *lo = start > 0.0 ? 0.85 * start : (start == 0.0 ? 0.0 : start - 0.15 * std::fabs(length));
  *hi = start + 1.15 * length;
  if (*hi <= *lo) *hi = *lo + 1.0;
}

double JumpFunction::GetArgMin(short) {
  double lo, hi;
  ArgRange(&lo, &hi);
  return lo;
}

double JumpFunction::GetArgMax(short) {
  double lo, hi;
  ArgRange(&lo, &hi);
  return hi;
}

void JumpFunction::ValueRange(double* lo, double* hi) {
  double a = 0.0, b = 0.0;
  ReadParam(2, &a);
  ReadParam(3, &b);
  *lo = std::min(a, b);
  *hi = std::max(a, b);
}

// The values reached with a margin of 15% of the span on both sides; a span of 0 gets 15% of the level
// (1.0 when the level is 0), so the range is never empty.
double JumpFunction::GetValueMax() {
  double lo, hi;
  ValueRange(&lo, &hi);
  const double span = hi - lo;
  const double margin = span > 0.0 ? 0.15 * span : (hi == 0.0 ? 1.0 : 0.15 * std::fabs(hi));
  return hi + margin;
}

double JumpFunction::GetValueMin() {
  double lo, hi;
  ValueRange(&lo, &hi);
  const double span = hi - lo;
  const double margin = span > 0.0 ? 0.15 * span : (lo == 0.0 ? 1.0 : 0.15 * std::fabs(lo));
  return lo - margin;
}

bool JumpFunction::VerifyTimeKind(bool swing) {
  EnsureArgUnits();
  if (!PositionsSet(4)) return true;
  if (swing && GetParam(4) && !ParamUnits(4).IsDimensionless()) {
    Complain(4);
    return false;
  }
  SetUnits(ParamUnits(2));
  *argUnits = ParamUnits(0);
  if (!ParamUnits(1).IsSameDimension(*argUnits)) {
    if (InfoDesk* desk = GetInfoDesk()) desk->Add(2000, 2, kvstring("1"), MessageName(this));
    return false;
  }
  if (!ParamUnits(3).IsSameDimension(ParamUnits(2))) {
    Complain(0);
    return false;
  }
  if (!ReadParam(1, &duration)) return false;
  if (ZERO >= duration) {
    Complain(3);
    return false;
  }
  return true;
}

bool JumpFunction::Verify() { return VerifyTimeKind(false); }

// ===== SwingFunction =====

void SwingFunction::Refresh() {
  JumpFunction::Refresh();
  ratio = 1.0;
  if (GetParam(4)) ReadParam(4, &ratio);
}

double SwingFunction::Evaluate(int n, double x) {
  Refresh();
  const double a = y1, k = ratio, d = duration;
  if (x <= t0 || x > t0 + d) return n == 0 ? y0 : 0.0;
  const double q = 4 * kTimePi / d, h = 2 * kTimePi / d;
  if (x <= t0 + d / 4 || x > t0 + 3 * d / 4) {
    // The quarters: a half wave of height c from and back to the base (first: c = a; last: c = −k·a,
    // drawn as a wave of height k·a below y0).
    const bool first = x <= t0 + d / 4;
    const double c = first ? a : k * a;
    const double s = q * (x - t0 - (first ? d / 8 : 7 * d / 8));
    switch (n) {
      case 0: return first ? y0 + c / 2 + c / 2 * std::sin(s) : y0 - c / 2 + c / 2 * std::sin(s);
      case 1: return c / 2 * q * std::cos(s);
      case 2: return -c / 2 * q * q * std::sin(s);
      default: return -c / 2 * q * q * q * std::cos(s);
    }
  }
  const double s = h * (x - t0 - d / 4);
  const double c = a / 2 * (k + 1);
  switch (n) {
    case 0: return y0 + a / 2 * (1 - k) + c * std::cos(s);
    case 1: return -c * h * std::sin(s);
    case 2: return -c * h * h * std::cos(s);
    default: return c * h * h * h * std::sin(s);
  }
}

double SwingFunction::Function(double x, double, double, double, double) { return Evaluate(0, x); }

double SwingFunction::dFunction(short i, double x, double, double, double, double) {
  return i == 0 ? Evaluate(1, x) : 0.0;
}

double SwingFunction::ddFunction(short i, double x, double, double, double, double) {
  return i == 0 ? Evaluate(2, x) : 0.0;
}

double SwingFunction::dddFunction(short i, short j, short k, double x, double, double, double, double) {
  return i == 0 && j == 0 && k == 0 ? Evaluate(3, x) : 0.0;
}

// The swing reaches y0 + a and y0 − k·a and starts and ends at y0.
void SwingFunction::ValueRange(double* lo, double* hi) {
  double base = 0.0, a = 0.0, k = 1.0;
  ReadParam(2, &base);
  ReadParam(3, &a);
  if (GetParam(4)) ReadParam(4, &k);
  *lo = std::min({base, base + a, base - k * a});
  *hi = std::max({base, base + a, base - k * a});
}

bool SwingFunction::Verify() { return VerifyTimeKind(true); }

// ===== RefFunction =====

function* RefFunction::Target() {
  resolved = dynamic_cast<function*>(GetParam(0));
  return resolved;
}

function* RefFunction::RequireTarget() {
  function* f = Target();
  if (!f) throw VeltoException();
  return f;
}

void RefFunction::CheckOrder(short order) {
  if (GetDerivOrderByArg() >= order) return;
  const kvstring text = order == 1   ? " не имеет производной"_kv
                        : order == 2 ? " не имеет второй производной"_kv
                                     : " не имеет третьей производной"_kv;
  ReportError(MessageName(this) + text);
}

// A failure of the referenced function has been reported under its own name; it fails this evaluation
// too, so that the caller never takes a made-up value for a computed one.
double RefFunction::Function(double x1, double x2, double x3, double x4, double x5) {
  double out = 0.0;
  if (!RequireTarget()->Value(&out, x1, x2, x3, x4, x5)) throw VeltoException();
  return out;
}

double RefFunction::dFunction(short i, double x1, double x2, double x3, double x4, double x5) {
  function* f = RequireTarget();
  CheckOrder(1);
  double out = 0.0;
  if (!f->Derivative(&out, i, x1, x2, x3, x4, x5)) throw VeltoException();
  return out;
}

double RefFunction::ddFunction(short i, double x1, double x2, double x3, double x4, double x5) {
  function* f = RequireTarget();
  CheckOrder(2);
  double out = 0.0;
  if (!f->Derivative2(&out, i, x1, x2, x3, x4, x5)) throw VeltoException();
  return out;
}

double RefFunction::dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) {
  function* f = RequireTarget();
  CheckOrder(3);
  double out = 0.0;
  if (!f->Derivative3(&out, i, j, k, x1, x2, x3, x4, x5)) throw VeltoException();
  return out;
}

short RefFunction::GetDerivOrderByArg() {
  function* f = Target();
  return f ? f->GetDerivOrderByArg() : 0;
}

short RefFunction::GetArgCount() {
  function* f = Target();
  return f ? f->GetArgCount() : 0;
}

saUnits* RefFunction::GetArgUnits(short i) {
  function* f = Target();
  return f ? f->GetArgUnits(i) : nullptr;
}

double RefFunction::GetArgMin(short i) {
  function* f = Target();
  return f ? f->GetArgMin(i) : 0.0;
}

double RefFunction::GetArgMax(short i) {
  function* f = Target();
  return f ? f->GetArgMax(i) : 1.0;
}

double RefFunction::GetValueMax() {
  function* f = Target();
  return f ? f->GetValueMax() : 1.0;
}

double RefFunction::GetValueMin() {
  function* f = Target();
  return f ? f->GetValueMin() : -1.0;
}

bool RefFunction::Verify() {
  mvkPassport* p = GetParam(0);
  if (p && p->GetUnits()) SetUnits(*p->GetUnits());
  Target();
  return true;
}

int RefFunction::GetDependLevel(bool flag) {
  if (flag) return 0;
  mvkPassport* p = GetParam(0);
  return p ? p->GetDependLevel(false) : 0;
}

// ===== Factory =====

namespace velto::expressions {

void InstallTimeFunctionMakers() {
  using velto::model::SetClassMaker;
  SetClassMaker("SinFunction", [](int, int, int) -> mvkPassport* { return new SinFunction(); });
  SetClassMaker("JumpFunction", [](int, int, int) -> mvkPassport* { return new JumpFunction(); });
  SetClassMaker("SwingFunction", [](int, int, int) -> mvkPassport* { return new SwingFunction(); });
  SetClassMaker("RefFunction", [](int, int, int) -> mvkPassport* { return new RefFunction(); });
}

}  // namespace velto::expressions
