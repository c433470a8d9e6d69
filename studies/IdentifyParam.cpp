#include "model/TypeCodes.h"
#include "studies/IdentifyParam.h"
#include "studies/StudyValues.h"

#include "studies/LeastSquares.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "experiments/ExportFunction.h"
#include "experiments/FileCommands.h"
#include "kernel/KernelState.h"
#include "model/AssemblyLeast.h"
#include "model/Function.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/saList.h"

#include <cmath>
#include <limits>

using velto::studies::FullName;
using velto::studies::ValueOf;

using velto::studies::ClearStudy;

namespace {

using velto::kinds::kValueType;
IdentifyParam* g_current = nullptr;

bool SameUnits(const saUnits* a, const saUnits* b) {
  const saUnits none;
  return (a ? *a : none).IsSameDimension(b ? *b : none);
}

}  // namespace

IdentifyParam::IdentifyParam() : mvkCommand(250, 13, 315), mvkTransformer(1, this) {
  SetCode(0, 1);  // the argument rising through the sample's value
}

double IdentifyParam::Value(int position, bool* ok) {
  double v = 0;
  if (!ValueOf(GetParam(position), &v)) *ok = false;
  return v;
}

bool IdentifyParam::Setup() {
  params_ = ListedObjects(GetParam(0));
  scales_ = ListedObjects(GetParam(1));
  quantities_ = ListedObjects(GetParam(2));
  measured_ = ListedObjects(GetParam(3));
  weights_ = ListedObjects(GetParam(4));
  bool ok = true;
  K_ = static_cast<int>(std::trunc(Value(8, &ok)));
  iterLimit_ = static_cast<int>(std::trunc(Value(9, &ok)));
  return ok;
}

bool IdentifyParam::Verify() {
  if (mvkCommand* running = GetRunningTask(); running && running != this && !AllUsers().Contains(running)) return true;
  Setup();
  InfoDesk* desk = GetInfoDesk();
  const kvstring name = FullName(this);
  if (params_.empty()) {
    desk->Add(3000, 43, name);
    return false;
  }
  for (mvkPassport* v : params_) {
    if (v->IsFlag4()) {
      desk->Add(3000, 39, FullName(v));
      return false;
    }
    mvkPassport* definition = v->GetParameterRaw(0);
    if ((definition && definition->GetType(false) != kValueType) || v->GetDependLevel(false) != 0) {
      desk->Add(3000, 40, FullName(v));
      return false;
    }
  }
  const auto fail = [&](int number) {
    desk->Add(3000, number, name);
    return false;
  };
  if (quantities_.empty()) return fail(47);
  if (measured_.size() != quantities_.size()) return fail(48);
  if (weights_.size() != quantities_.size()) return fail(49);
  if (scales_.size() != params_.size()) return fail(60);
  for (std::size_t j = 0; j < quantities_.size(); ++j) {
    if (!SameUnits(measured_[j]->GetUnits(), quantities_[j]->GetUnits())) return fail(50);
    if (!SameUnits(weights_[j]->GetUnits(), quantities_[j]->GetUnits())) return fail(61);
    double w = 0;
    if (!ValueOf(weights_[j], &w) || !(w > 0)) return fail(58);
  }
  for (mvkPassport* f : measured_) {
    auto* fn = dynamic_cast<function*>(f);
    if (!fn || fn->GetArgCount() > 1) return fail(51);
  }
  for (mvkPassport* f : measured_) {
    auto* fn = static_cast<function*>(dynamic_cast<function*>(f));
    if (fn->GetArgCount() == 1 && !SameUnits(GetParam(5) ? GetParam(5)->GetUnits() : nullptr, fn->GetArgUnits(0)))
      return fail(52);
  }
  if (K_ < 1) return fail(53);
  bool ok = true;
  const double a = Value(6, &ok), b = Value(7, &ok);
  if (K_ == 1) {
    if (!ok) return false;
    if (std::fabs(a - b) > 1e-6) return fail(54);
  }
  if (!SameUnits(GetParam(6) ? GetParam(6)->GetUnits() : nullptr, GetParam(5) ? GetParam(5)->GetUnits() : nullptr))
    return fail(56);
  if (!SameUnits(GetParam(7) ? GetParam(7)->GetUnits() : nullptr, GetParam(6) ? GetParam(6)->GetUnits() : nullptr))
    return fail(55);
  if (iterLimit_ < 1) return fail(57);
  return true;
}

bool IdentifyParam::IsWorking() { return sampling_ && g_current == this; }

bool IdentifyParam::GetValueTransformer(int, double* out) { return ValueOf(GetParam(5), out); }

bool IdentifyParam::DoSwitch() {
  const std::size_t m = quantities_.size();
  const int p = static_cast<int>(samples_.size() / m);
  if (p >= K_) {
    RequestStop();
    return true;
  }
  for (mvkPassport* q : quantities_) {
    double v = 0;
    if (!ValueOf(q, &v)) return false;
    samples_.push_back(v);
  }
  bool ok = true;
  const double a = Value(6, &ok), b = Value(7, &ok);
  if (K_ > 1) SetValue(0, a + (b - a) * (p + 1) / (K_ - 1));
  else SetValue(0, std::numeric_limits<double>::infinity());
  return ok;
}

bool IdentifyParam::Residuals(const std::vector<double>& u, std::vector<double>& r) {
  const std::size_t n = params_.size(), m = quantities_.size();
  bool ok = true;
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    double s = 0;
    if (!ValueOf(scales_[i], &s)) return false;
    x[i] = u[i] * s;
  }
  const double a = Value(6, &ok), b = Value(7, &ok);
  if (!ok) return false;
  SetValue(0, a);
  samples_.clear();
  ExportFunction call(false, 0);
  call.SetCommand(dynamics_);
  call.SetInputs(params_);
  call.SetOutputs({});
  ExportFunction* outer = ExportFunction::GetCurrent();
  ExportFunction::SetCurrent(&call);
  sampling_ = true;
  const int result = ExportFunction::Analysis(1, static_cast<int>(n), x.data(), 0, nullptr);
  sampling_ = false;
  ExportFunction::SetCurrent(outer);
  IsStopRequested(true);
  if (result != 0) return false;
  if (samples_.size() != static_cast<std::size_t>(K_) * m) {
    GetInfoDesk()->Add(5200, 59, FullName(this));
    return false;
  }
  r.clear();
  for (std::size_t k = 0; k < samples_.size(); ++k) {
    const std::size_t p = k / m, j = k % m;
    const double t = K_ == 1 ? a : a + (b - a) * static_cast<double>(p) / (K_ - 1);
    double y = 0;
    try {
      y = dynamic_cast<function*>(measured_[j])->Function(t, 0, 0, 0, 0);
    } catch (const VeltoException&) {
      return false;
    }
    r.push_back(y - samples_[k]);
  }
  return true;
}

bool IdentifyParam::Evaluate(const std::vector<double>& u, double* crit) {
  std::vector<double> r;
  if (!Residuals(u, r)) return false;
  const std::size_t m = quantities_.size();
  double sum = 0;
  for (std::size_t k = 0; k < r.size(); ++k) {
    double w = 1;
    ValueOf(weights_[k % m], &w);
    sum += r[k] * r[k] / (w * w);
  }
  *crit = std::sqrt(sum / K_);
  return true;
}

bool IdentifyParam::ResidualCallback(void* context, const NVector& x) {
  auto* self = static_cast<IdentifyParam*>(context);
  std::vector<double> r;
  if (!self->Residuals(std::vector<double>(x.Data(), x.Data() + x.Count()), r)) return false;
  self->solver_->ClearResiduals();
  for (double v : r) self->solver_->AppendResidual(v);
  return true;
}

bool IdentifyParam::SensitivityCallback(void* context, const NVector& x) {
  auto* self = static_cast<IdentifyParam*>(context);
  bool ok = true;
  const double h = self->Value(12, &ok), abs = self->Value(10, &ok);
  if (!ok) return false;
  const std::vector<double> u(x.Data(), x.Data() + x.Count());
  std::vector<double> r0;
  if (!self->Residuals(u, r0)) return false;
  RMatrix a;
  a.crtRegular(static_cast<int>(r0.size()), static_cast<int>(u.size()));
  for (std::size_t j = 0; j < u.size(); ++j) {
    std::vector<double> shifted = u;
    double delta = h * u[j] + abs;
    if (delta == 0) delta = abs > 0 ? abs : 1e-8;  // no quotient with a zero step
    shifted[j] += delta;
    std::vector<double> r;
    if (!self->Residuals(shifted, r)) return false;
    for (std::size_t k = 0; k < r0.size(); ++k) *a(static_cast<int>(k * u.size() + j)) = (r[k] - r0[k]) / delta;
  }
  self->solver_->SetA(a);
  return true;
}

int IdentifyParam::IterationCallback(int iteration, double, int* done) {
  IdentifyParam* self = g_current;
  if (!self || iteration >= self->iterLimit_ - 1 || IsStopRequested(false)) return -1;
  // The point the iteration accepted (the scalars hold the last trial run's values, which after a
  // rejected trial are not the iteration's result).
  const std::size_t n = self->params_.size();
  std::vector<double> u(n);
  for (std::size_t i = 0; i < n; ++i) u[i] = self->solver_->Xcur(static_cast<int>(i));
  double crit = 0;
  if (!self->Evaluate(u, &crit)) return -1;
  std::vector<double> row = {crit};
  row.insert(row.end(), u.begin(), u.end());
  const std::vector<double> previous = self->history_.back();
  self->history_.push_back(row);
  bool ok = true;
  const double rel = self->Value(11, &ok), abs = self->Value(10, &ok);
  for (std::size_t i = 0; i < n; ++i) {
    const double d = row[i + 1] - previous[i + 1];
    const double tol = std::fabs(rel * row[i + 1]) + abs;
    if (std::fabs(tol) < std::fabs(d)) return 1;
  }
  *done = 1;
  return 0;
}

bool IdentifyParam::Execute(bool) {
  InfoDesk* desk = GetInfoDesk();
  manager* m = GetCurrentManager();
  project* p = GetCurrentProject();
  if (!p || !Verify() || !Setup()) return false;
  dynamics_ = nullptr;
  for (mvkPassport* c : std::vector<mvkPassport*>(p->GetCommands()))
    if (c->GetSubtype() >= 224 && c->GetSubtype() <= 239) dynamics_ = dynamic_cast<mvkCommand*>(c);
  if (!dynamics_ && p->GetRoot()) dynamics_ = dynamic_cast<mvkCommand*>(p->GetRoot()->FindChild("comDynamics"));
  const std::size_t n = params_.size();
  std::vector<double> u(n);
  history_.clear();
  std::vector<double> row0 = {0.0};
  for (std::size_t i = 0; i < n; ++i) {
    double v = 0, s = 0;
    if (!ValueOf(params_[i], &v) || !ValueOf(scales_[i], &s) || s == 0) return false;
    u[i] = v / s;
    row0.push_back(u[i]);
  }
  if (m) m->DisableCommands(true);
  g_current = this;
  bool success = false;
  {
    RunningTaskScope running(this);
    double crit = 0;
    if (!Evaluate(u, &crit)) {
      desk->Add(5200, 58, FullName(this));
    } else {
      row0[0] = crit;
      history_.push_back(row0);
      bool ok = true;
      mvkIdentification solver(Value(10, &ok));
      solver_ = &solver;
      NVector x0, weights;
      for (double v : u) x0.Append(v);
      for (int k = 0; k < K_; ++k)
        for (mvkPassport* w : weights_) {
          double v = 1;
          ValueOf(w, &v);
          weights.Append(v);
        }
      solver.SetX0(x0);
      solver.SetP(weights);
      solver.SetCallbacks(this, &SensitivityCallback, &ResidualCallback);
      solver.SetIterationFn(&IterationCallback);
      success = solver.run();
      solver_ = nullptr;
    }
  }
  g_current = nullptr;
  if (m) m->EnableCommands(true);
  if (!success) {
    desk->Add(5200, 57, FullName(this));
    for (mvkPassport* v : params_) ClearStudy(v);
  } else if (m) {
    m->studyId = 250;
  }
  desk->Flush();
  return success;
}
