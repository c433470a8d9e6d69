#include "elements/sensors/ProcessingSensors.h"
#include "elements/sensors/KinematicSensor.h"

#include "model/KernelLink.h"
#include "model/TypeCodes.h"
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>

namespace kl = velto::kernel_link;

namespace {

using velto::kinds::kListType;

int LevelOf(mvkPassport* p) { return p != nullptr ? p->GetDependLevel(false) : 0; }

bool ValueOf(mvkBaseVariable* v, double* out) {
  *out = 0.0;
  return v != nullptr && v->GetCachedValue(out);
}

std::vector<mvkBaseVariable*> ListInputs(mvkPassport* p) {
  std::vector<mvkBaseVariable*> out;
  for (mvkPassport* e : SensorListElements(p)) out.push_back(AsVariable(e));
  return out;
}

}  // namespace

std::vector<mvkPassport*> SensorListElements(mvkPassport* list) {
  std::vector<mvkPassport*> out;
  if (list == nullptr) return out;
  auto resolve = [](mvkPassport* e) -> mvkPassport* {
    mvkPassport* s = e != nullptr ? e->GetSemantic(true) : nullptr;
    return s != nullptr ? s : e;
  };
  mvkPassport* elements = list->GetType(false) == kListType ? list : list->CastTo(kListType);
  if (elements == nullptr) {
    out.push_back(resolve(list));
    return out;
  }
  for (int i = 0; i < elements->GetParameterCount(); ++i) out.push_back(resolve(elements->GetParam(i)));
  return out;
}

// ===== ProcessingSensor =====

mvkBaseVariable* ProcessingSensor::Input(int i) { return i < GetParameterCount() ? AsVariable(GetParam(i)) : nullptr; }

bool ProcessingSensor::InputValue(int i, double* out) { return ValueOf(Input(i), out); }

int ProcessingSensor::GetDependLevel(bool resolve) {
  if (resolve) return 6;
  int level = 1;
  for (int i = 0; i < GetParameterCount(); ++i) level = std::max(level, LevelOf(GetParam(i)));
  return level;
}

bool ProcessingSensor::IsDefined() {
  for (int i = 0; i < GetParameterCount(); ++i) {
    mvkPassport* p = GetParam(i);
    if (p == nullptr || !p->IsDefined()) return false;
  }
  return true;
}

bool ProcessingSensor::Build() {
  if (!mvkBaseVariable::Build()) return false;
  if (mvkBaseVariable* in = Input(0))
    if (const saUnits* u = in->GetUnits()) SetUnits(*u);
  return true;
}

// ===== constant =====

mvkSensorConst::mvkSensorConst() : mvkBaseVariable(115, 1, 0) {}

void mvkSensorConst::SetConstValue(double x) {
  constant_ = x;
  value = x;
  lastValue = x;
  SetStepValue(x);
}

bool mvkSensorConst::calc_value(double* out) {
  *out = constant_;
  return true;
}
bool mvkSensorConst::calc_dValue(double* out) {
  *out = 0.0;
  return true;
}
bool mvkSensorConst::calc_ddValue(double* out) {
  *out = 0.0;
  return true;
}

// ===== reference =====

namespace {
mvkBaseVariable* Referent(mvkSensorRef* s) { return s->GetParameterCount() > 0 ? AsVariable(s->GetParam(0)) : nullptr; }
}  // namespace

KinematicSensor* MeasuringSensor(mvkBaseVariable* v) {
  // A chain of references ends at its first variable that is not one; a chain that returns to itself
  // measures nothing.
  for (int depth = 0; v && depth < 64; ++depth) {
    if (auto* k = dynamic_cast<KinematicSensor*>(v)) return k;
    auto* ref = dynamic_cast<mvkSensorRef*>(v);
    if (!ref) return nullptr;
    v = Referent(ref);
  }
  return nullptr;
}

bool mvkSensorRef::calc_value(double* out) { return ValueOf(Referent(this), out); }
bool mvkSensorRef::calc_dValue(double* out) {
  mvkBaseVariable* r = Referent(this);
  *out = 0.0;
  return r != nullptr && r->GetDValue(out);
}
bool mvkSensorRef::calc_ddValue(double* out) {
  mvkBaseVariable* r = Referent(this);
  *out = 0.0;
  return r != nullptr && r->GetDDValue(out);
}
short mvkSensorRef::GetDerivOrderByTime() {
  mvkBaseVariable* r = Referent(this);
  return r != nullptr ? r->GetDerivOrderByTime() : 0;
}
bool mvkSensorRef::IsDirectSensor() {
  mvkBaseVariable* r = Referent(this);
  return r != nullptr && r->IsDirectSensor();
}
int mvkSensorRef::GetNodeCount() {
  mvkBaseVariable* r = Referent(this);
  return r != nullptr ? r->GetNodeCount() : 0;
}
mvkPassport* mvkSensorRef::GetNodeObject(int k) {
  mvkBaseVariable* r = Referent(this);
  return r != nullptr ? r->GetNodeObject(k) : nullptr;
}
bool mvkSensorRef::valueAtom(void* out) {
  mvkBaseVariable* r = Referent(this);
  return r != nullptr && r->valueAtom(out);
}
bool mvkSensorRef::dValueAtom(void* out) {
  mvkBaseVariable* r = Referent(this);
  return r != nullptr && r->dValueAtom(out);
}
bool mvkSensorRef::FillJacobianRow(void* c, int row, int nodeOffset) {
  mvkBaseVariable* r = Referent(this);
  return r != nullptr && r->FillJacobianRow(c, row, nodeOffset);
}
bool mvkSensorRef::sensorAccH(void* c, int row, int nodeOffset, double* out) {
  mvkBaseVariable* r = Referent(this);
  return r != nullptr && r->sensorAccH(c, row, nodeOffset, out);
}

// ===== expression =====

bool mvkSensorExpr::calc_value(double* out) { return ValueOf(AsVariable(GetParam(0)), out); }
bool mvkSensorExpr::calc_dValue(double* out) {
  mvkBaseVariable* v = AsVariable(GetParam(0));
  *out = 0.0;
  return v != nullptr && v->GetDerivOrderByTime() >= 1 && v->GetDValue(out);
}
short mvkSensorExpr::GetDerivOrderByTime() {
  mvkBaseVariable* v = AsVariable(GetParam(0));
  return v != nullptr ? std::min<short>(1, v->GetDerivOrderByTime()) : 0;
}
int mvkSensorExpr::GetDependLevel(bool resolve) { return resolve ? 6 : LevelOf(GetParam(0)); }
bool mvkSensorExpr::IsConstant() {
  mvkPassport* p = GetParam(0);
  return p != nullptr && p->IsConstant();
}
bool mvkSensorExpr::Build() {
  mvkPassport* p = GetParam(0);
  if (p == nullptr) return true;
  if (!p->Build()) return false;
  if (const saUnits* u = p->GetUnits()) mvkScalar::SetUnits(*u);
  return true;
}
bool mvkSensorExpr::GetCachedValue(double* out) {
  if (!IsStudyMarked() && IsConstant()) return calc_value(out);
  return mvkScalar::GetCachedValue(out);
}
bool mvkSensorExpr::Fixation() {
  if (!mvkScalar::Fixation()) return false;
  double x = 0.0;
  if (IsConstant() && calc_value(&x)) {
    value = x;
    lastValue = x;
    valid = true;
    SetStepValue(x);
    SetLastValid(true);
  }
  return true;
}

// ===== value at a sign change =====

bool mvkValueForSensor::calc_value(double* out) {
  *out = held_;
  return true;
}

bool mvkValueForSensor::Fixation() {
  held_ = 0.0;
  lastSign_ = 0.0;
  hasSign_ = false;
  return ProcessingSensor::Fixation();
}

void mvkValueForSensor::AcceptStep() {
  double x = 0.0, s = 0.0;
  if (!InputValue(1, &s)) return;
  const double sign = s > 0.0 ? 1.0 : (s < 0.0 ? -1.0 : 0.0);
  if (hasSign_ && sign != 0.0 && lastSign_ != 0.0 && sign != lastSign_ && InputValue(0, &x)) held_ = x;
  if (sign != 0.0) lastSign_ = sign;
  hasSign_ = true;
}

// ===== integral =====

bool mvkIntegralSensor::GetIntegrand(std::int16_t, double* out) { return InputValue(0, out); }
bool mvkIntegralSensor::calc_value(double* out) {
  *out = GetStateValue(0);
  return true;
}
bool mvkIntegralSensor::calc_dValue(double* out) { return InputValue(0, out); }
bool mvkIntegralSensor::Fixation() {
  SetStateValue(0, 0.0);
  return ProcessingSensor::Fixation();
}

// ===== var and diff =====

bool mvkSensorByDiffEq::GetIntegrand(std::int16_t, double* out) {
  *out = 0.0;
  return equation_ == nullptr || equation_->GetCachedValue(out);
}
bool mvkSensorByDiffEq::calc_value(double* out) {
  *out = GetStateValue(0);
  return true;
}
bool mvkSensorByDiffEq::calc_dValue(double* out) { return GetIntegrand(0, out); }
bool mvkSensorByDiffEq::Build() {
  if (!mvkBaseVariable::Build()) return false;
  if (mvkBaseVariable* start = Input(0)) {
    if (const saUnits* u = start->GetUnits()) SetUnits(*u);
    double x = 0.0;
    if (start->GetCachedValue(&x)) SetStateValue(0, x);
  }
  return true;
}
bool mvkSensorByDiffEq::Fixation() {
  double x = 0.0;
  InputValue(0, &x);
  SetStateValue(0, x);
  return ProcessingSensor::Fixation();
}
void mvkSensorByDiffEq::Reset() {
  equation_ = nullptr;
  ProcessingSensor::Reset();
}

bool mvkDiffEquationForSensor::Build() {
  if (!mvkBaseVariable::Build()) return false;
  if (dynamic_cast<mvkSensorByDiffEq*>(GetParam(0)) == nullptr) return false;
  if (mvkBaseVariable* rhs = Input(1))
    if (const saUnits* u = rhs->GetUnits()) SetUnits(*u);
  return true;
}
bool mvkDiffEquationForSensor::Fixation() {
  if (auto* var = dynamic_cast<mvkSensorByDiffEq*>(GetParam(0))) var->SetEquation(this);
  return ProcessingSensor::Fixation();
}
void mvkDiffEquationForSensor::Reset() {
  if (auto* var = dynamic_cast<mvkSensorByDiffEq*>(GetParam(0)); var && var->GetEquation() == this)
    var->SetEquation(nullptr);
  ProcessingSensor::Reset();
}

// ===== converter =====

bool mvkConverterSensor::Coefficients(double c[4]) {
  for (int i = 0; i < 4; ++i)
    if (!InputValue(i + 1, &c[i])) return false;
  return true;
}

bool mvkConverterSensor::IsIntegrating() {
  double c[4];
  return Coefficients(c) && (c[1] != 0.0 || c[2] != 0.0);
}

bool mvkConverterSensor::GetIntegrand(std::int16_t i, double* out) {
  *out = 0.0;
  double c[4], x = 0.0;
  if (!Coefficients(c) || !InputValue(0, &x)) return false;
  const double y = GetStateValue(0), dy = GetStateValue(1);
  if (c[1] != 0.0) {
    *out = i == 0 ? dy : (c[0] * x - y - c[2] * dy) / c[1];
  } else if (c[2] != 0.0) {
    *out = i == 0 ? (c[0] * x - y) / c[2] : 0.0;
  }
  return true;
}

bool mvkConverterSensor::calc_value(double* out) {
  double c[4], x = 0.0;
  *out = 0.0;
  if (!Coefficients(c)) return false;
  if (c[1] == 0.0 && c[2] == 0.0) {
    if (!InputValue(0, &x)) return false;
    *out = c[0] * x;
    return true;
  }
  *out = GetStateValue(0);
  return true;
}

bool mvkConverterSensor::calc_dValue(double* out) { return GetIntegrand(0, out); }

bool mvkConverterSensor::Fixation() {
  double c[4] = {0.0, 0.0, 0.0, 0.0};
  Coefficients(c);
  SetStateValue(0, c[3]);
  SetStateValue(1, 0.0);
  return ProcessingSensor::Fixation();
}

// ===== processor =====

bool mvkProcessor::IsDefined() {
  mvkPassport* f = GetParam(0);
  if (f == nullptr || !f->IsDefined()) return false;
  for (mvkBaseVariable* v : ListInputs(GetParam(1)))
    if (v == nullptr || !v->IsDefined()) return false;
  return true;
}

int mvkProcessor::GetDependLevel(bool resolve) {
  if (resolve) return 6;
  int level = std::max(1, LevelOf(GetParam(0)));
  for (mvkBaseVariable* v : ListInputs(GetParam(1))) level = std::max(level, LevelOf(v));
  return level;
}

bool mvkProcessor::Arguments(std::vector<mvkBaseVariable*>& inputs, double args[5]) {
  inputs = ListInputs(GetParam(1));
  std::fill(args, args + 5, 0.0);
  if (inputs.size() > 5) return false;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (!ValueOf(inputs[i], &args[i])) return false;
  return true;
}

bool mvkProcessor::calc_value(double* out) {
  *out = 0.0;
  auto* f = dynamic_cast<function*>(GetParam(0));
  std::vector<mvkBaseVariable*> inputs;
  double a[5];
  if (f == nullptr || !Arguments(inputs, a)) return false;
  *out = f->Function(a[0], a[1], a[2], a[3], a[4]);
  return std::isfinite(*out);
}

bool mvkProcessor::calc_dValue(double* out) {
  *out = 0.0;
  auto* f = dynamic_cast<function*>(GetParam(0));
  std::vector<mvkBaseVariable*> inputs;
  double a[5];
  if (f == nullptr || !Arguments(inputs, a)) return false;
  // Chain rule over the arguments.
  double rate = 0.0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    double d = 0.0;
    if (!inputs[i]->GetDValue(&d)) return false;
    if (d != 0.0) rate += f->dFunction(static_cast<short>(i), a[0], a[1], a[2], a[3], a[4]) * d;
  }
  *out = rate;
  return std::isfinite(rate);
}

// ===== derivative =====

bool mvkDerivative::calc_value(double* out) {
  mvkBaseVariable* in = Input(0);
  *out = 0.0;
  return in != nullptr && in->GetDerivOrderByTime() >= 1 && in->GetDValue(out);
}
bool mvkDerivative::calc_dValue(double* out) {
  mvkBaseVariable* in = Input(0);
  *out = 0.0;
  return in != nullptr && in->GetDerivOrderByTime() >= 2 && in->GetDDValue(out);
}
short mvkDerivative::GetDerivOrderByTime() {
  mvkBaseVariable* in = Input(0);
  return in != nullptr && in->GetDerivOrderByTime() >= 2 ? 1 : 0;
}
bool mvkDerivative::Build() {
  if (!mvkBaseVariable::Build()) return false;
  mvkBaseVariable* in = Input(0);
  if (in == nullptr) return true;
  if (const saUnits* u = in->GetUnits()) SetUnits(u->Divide(saUnits(1.0, 0, 0, 1, 0, 0, 0, 3)));
  return true;
}

// ===== extremes =====

double mvkSensorExtreme::Of(double x) const { return GetSubtype() == 186 ? std::fabs(x) : x; }

double mvkSensorExtreme::Pick(double a, double b) const { return GetSubtype() == 187 ? std::min(a, b) : std::max(a, b); }

bool mvkSensorExtreme::calc_value(double* out) {
  double x = 0.0;
  if (!InputValue(0, &x)) {
    *out = kept_;
    return has_;
  }
  if (!has_ && kl::IsResearch() && kl::GetModelTime() == start_) {
    kept_ = Of(x);
    has_ = true;
  }
  *out = has_ ? Pick(kept_, Of(x)) : Of(x);
  return true;
}

bool mvkSensorExtreme::Fixation() {
  has_ = false;
  kept_ = 0.0;
  start_ = kl::GetModelTime();
  return ProcessingSensor::Fixation();
}

void mvkSensorExtreme::AcceptStep() {
  double x = 0.0;
  if (!InputValue(0, &x)) return;
  kept_ = has_ ? Pick(kept_, Of(x)) : Of(x);
  has_ = true;
}

// ===== history =====

bool HistorySensor::Fixation() {
  history_.Clear();
  return ProcessingSensor::Fixation();
}

bool HistorySensor::Build() {
  if (!ProcessingSensor::Build()) return false;
  double tau = 0.0;
  return Window(&tau);
}

bool HistorySensor::Window(double* tau) { return InputValue(1, tau) && *tau >= 0.0; }

namespace {

// The samples of the history and the state now, in time order.
struct Series {
  std::vector<double> t, x;
};

Series Samples(const mvkStorage& h, double now, double current) {
  Series s;
  for (std::size_t i = 0; i < h.GetCount(); ++i) {
    s.t.push_back(h.GetTime(i));
    s.x.push_back(h.GetValue(i));
  }
  if (s.t.empty() || now > s.t.back()) {
    s.t.push_back(now);
    s.x.push_back(current);
  }
  return s;
}

}  // namespace

bool mvkSensorDelay::calc_value(double* out) {
  double tau = 0.0, current = 0.0;
  *out = 0.0;
  if (!Window(&tau) || !InputValue(0, &current)) return false;
  const Series s = Samples(history_, kl::GetModelTime(), current);
  const double at = kl::GetModelTime() - tau;
  const std::size_t n = s.t.size();
  if (n == 1 || at <= s.t.front()) {
    *out = s.x.front();
    return true;
  }
  if (at >= s.t.back()) {
    *out = s.x.back();
    return true;
  }
  // The interval holding `at`, then the quadratic through three neighbouring samples.
  const std::size_t hi = static_cast<std::size_t>(std::upper_bound(s.t.begin(), s.t.end(), at) - s.t.begin());
  if (n == 2) {
    const double w = (at - s.t[0]) / (s.t[1] - s.t[0]);
    *out = s.x[0] + w * (s.x[1] - s.x[0]);
    return true;
  }
  std::size_t i0 = hi >= 2 ? hi - 2 : 0;
  if (hi < n - 1 && hi >= 1 && at - s.t[hi - 1] > s.t[hi] - at) i0 = hi - 1;
  i0 = std::min(i0, n - 3);
  double sum = 0.0;
  for (std::size_t j = i0; j < i0 + 3; ++j) {
    double l = 1.0;
    for (std::size_t m = i0; m < i0 + 3; ++m)
      if (m != j) l *= (at - s.t[m]) / (s.t[j] - s.t[m]);
    sum += l * s.x[j];
  }
  *out = sum;
  return true;
}

bool mvkSensorMean::calc_value(double* out) {
  double tau = 0.0, current = 0.0;
  *out = 0.0;
  if (!Window(&tau) || !InputValue(0, &current)) return false;
  const double now = kl::GetModelTime();
  const Series s = Samples(history_, now, current);
  const double from = std::max(now - tau, s.t.front());
  if (!(now > from)) {
    *out = s.x.back();
    return true;
  }
  double area = 0.0;
  for (std::size_t i = 1; i < s.t.size(); ++i) {
    const double a = std::max(from, s.t[i - 1]), b = s.t[i];
    if (b <= a) continue;
    const double span = s.t[i] - s.t[i - 1];
    auto at = [&](double t) { return s.x[i - 1] + (s.x[i] - s.x[i - 1]) * (t - s.t[i - 1]) / span; };
    area += 0.5 * (at(a) + at(b)) * (b - a);
  }
  *out = area / (now - from);
  return true;
}

// ===== previous value =====

bool mvkSensorPrevValue::calc_value(double* out) {
  mvkBaseVariable* in = Input(0);
  *out = 0.0;
  if (in != nullptr && !in->GetLastValue(out)) *out = 0.0;
  return true;
}

// ===== current min / max =====

bool mvkCurrentExtreme::IsDefined() {
  const std::vector<mvkBaseVariable*> inputs = ListInputs(GetParam(0));
  if (inputs.empty()) return false;
  for (mvkBaseVariable* v : inputs)
    if (v == nullptr || !v->IsDefined()) return false;
  return true;
}

int mvkCurrentExtreme::GetDependLevel(bool resolve) {
  if (resolve) return 6;
  int level = 1;
  for (mvkBaseVariable* v : ListInputs(GetParam(0))) level = std::max(level, LevelOf(v));
  return level;
}

bool mvkCurrentExtreme::Build() {
  if (!mvkBaseVariable::Build()) return false;
  const std::vector<mvkBaseVariable*> inputs = ListInputs(GetParam(0));
  if (!inputs.empty() && inputs.front() != nullptr)
    if (const saUnits* u = inputs.front()->GetUnits()) SetUnits(*u);
  return true;
}

bool mvkCurrentExtreme::calc_value(double* out) {
  *out = 0.0;
  const std::vector<mvkBaseVariable*> inputs = ListInputs(GetParam(0));
  if (inputs.empty()) return false;
  bool first = true;
  for (mvkBaseVariable* v : inputs) {
    double x = 0.0;
    if (!ValueOf(v, &x)) return false;
    *out = first ? x : (GetSubtype() == 308 ? std::min(*out, x) : std::max(*out, x));
    first = false;
  }
  return true;
}

// ===== equation root =====

mvkEquationRoot::mvkEquationRoot() : mvkProcessor(290, 6) {}

double mvkEquationRoot::KeyScalar(int key, double fallback) {
  mvkObjectStruct* catalogue = GetObjectStruct();
  const int at = catalogue != nullptr ? catalogue->FindKeyParamPos(115, 290, key) : -1;
  if (at < 0 || at >= GetParameterCount()) return fallback;
  double x = fallback;
  return ValueOf(AsVariable(GetParam(at)), &x) ? x : fallback;
}

bool mvkEquationRoot::calc_value(double* out) {
  *out = 0.0;
  auto* f = dynamic_cast<function*>(GetParam(0));
  std::vector<mvkBaseVariable*> inputs;
  double known[5];
  if (f == nullptr || !Arguments(inputs, known)) return false;
  const int unknown = std::clamp(static_cast<int>(KeyScalar(catalogue::key::nUnknown, 1.0)), 1, 5) - 1;
  double tol = KeyScalar(catalogue::key::miscalculation, 1e-10);
  if (!(tol > 0.0)) tol = 1e-10;
  double lo = KeyScalar(catalogue::key::domainX0, 0.0), hi = KeyScalar(catalogue::key::domainX1, 1.0);
  // The unknown takes its argument place; the listed sensors fill the others in order.
  auto g = [&](double x) {
    double a[5];
    int k = 0;
    for (int i = 0; i < 5; ++i) a[i] = i == unknown ? x : known[k++];
    return f->Function(a[0], a[1], a[2], a[3], a[4]);
  };
  double flo = g(lo), fhi = g(hi);
  if (!std::isfinite(flo) || !std::isfinite(fhi)) return false;
  if (flo == 0.0) return *out = lo, true;
  if (fhi == 0.0) return *out = hi, true;
  if ((flo > 0.0) == (fhi > 0.0)) return false;
  // Bisection safeguarded regula falsi (Illinois).
  int side = 0;
  for (int it = 0; it < 200 && std::fabs(hi - lo) > tol; ++it) {
    double x = (lo * fhi - hi * flo) / (fhi - flo);
    if (!(x > std::min(lo, hi) && x < std::max(lo, hi))) x = 0.5 * (lo + hi);
    const double fx = g(x);
    if (!std::isfinite(fx)) return false;
    if (fx == 0.0) {
      lo = hi = x;
      break;
    }
    if ((fx > 0.0) == (fhi > 0.0)) {
      hi = x;
      fhi = fx;
      if (side == -1) flo *= 0.5;
      side = -1;
    } else {
      lo = x;
      flo = fx;
      if (side == 1) fhi *= 0.5;
      side = 1;
    }
  }
  *out = 0.5 * (lo + hi);
  return true;
}

// ===== the factory =====

namespace velto::sensors {

namespace {

const std::vector<velto::model::ClassMakerEntry>& Entries() {
  using velto::model::MakeDefault;
  static const std::vector<velto::model::ClassMakerEntry> entries = {
      {"mvkSensorConst", &MakeDefault<mvkSensorConst>},
      {"mvkSensorRef", &MakeDefault<mvkSensorRef>},
      {"mvkSensorExpr", &MakeDefault<mvkSensorExpr>},
      {"mvkValueForSensor", &MakeDefault<mvkValueForSensor>},
      {"mvkConverterSensor", &MakeDefault<mvkConverterSensor>},
      {"mvkSensorByDiffEq", &MakeDefault<mvkSensorByDiffEq>},
      {"mvkDiffEquationForSensor", &MakeDefault<mvkDiffEquationForSensor>},
      {"mvkProcessor", &MakeDefault<mvkProcessor>},
      {"mvkDerivative", &MakeDefault<mvkDerivative>},
      {"mvkIntegralSensor", &MakeDefault<mvkIntegralSensor>},
      {"mvkSensorMax", &MakeDefault<mvkSensorMax>},
      {"mvkSensorMaxAbs", &MakeDefault<mvkSensorMaxAbs>},
      {"mvkSensorMin", &MakeDefault<mvkSensorMin>},
      {"mvkSensorDelay", &MakeDefault<mvkSensorDelay>},
      {"mvkSensorMean", &MakeDefault<mvkSensorMean>},
      {"mvkSensorPrevValue", &MakeDefault<mvkSensorPrevValue>},
      {"mvkCurrentMin", &MakeDefault<mvkCurrentMin>},
      {"mvkCurrentMax", &MakeDefault<mvkCurrentMax>},
      {"mvkEquationRoot", &MakeDefault<mvkEquationRoot>},
  };
  return entries;
}

}  // namespace

void InstallProcessingSensorMakers() { velto::model::SetClassMakers(Entries()); }

const std::vector<std::string>& ProcessingSensorMakerClasses() {
  static const std::vector<std::string> names = velto::model::ClassMakerNames(Entries());
  return names;
}

}  // namespace velto::sensors
