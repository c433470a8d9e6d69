#include "model/TypeCodes.h"
#include "studies/IdentifyParam.h"
#include "studies/StudyRuns.h"
#include "studies/StudyValues.h"

#include "studies/LeastSquares.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "experiments/ExportFunction.h"
#include "experiments/FileCommands.h"
#include "kernel/KernelState.h"
#include "model/AssemblyLeast.h"
#include "model/Function.h"
#include "model/FlagString.h"
#include "model/Globals.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ModelBridge.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/saList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using velto::studies::FullName;
using velto::studies::ValueOf;

using velto::studies::ClearStudy;
using velto::studies::DimensionOf;

namespace {

using velto::kinds::kValueType;
IdentifyParam* g_current = nullptr;

bool SameUnits(const saUnits* a, const saUnits* b) {
  const saUnits none;
  return (a ? *a : none).IsSameDimension(b ? *b : none);
}


std::string IdTrimmed(const std::string& text) {
  const std::size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
}

// The text a value is shown with: its name, or the defining text of an unnamed value.
std::string IdText(mvkPassport* obj) {
  if (!obj) return {};
  if (obj->GetNameIndex() != -1) return FullName(obj).ToUtf8();
  if (auto* value = dynamic_cast<mvkBaseVariable*>(obj)) return IdTrimmed(value->GetText().ToUtf8());
  return {};
}

// Two objects count as the same value: the same object, or two unnamed values equal within the zero
// tolerance and of one dimension.
bool IdSameValue(mvkPassport* a, mvkPassport* b) {
  if (a == b) return true;
  if (!a || !b || !a->IsIndirect() || !b->IsIndirect()) return false;
  double x = 0, y = 0;
  return ValueOf(a, &x) && ValueOf(b, &y) && SameUnits(a->GetUnits(), b->GetUnits()) &&
         velto::model::IsZeroValue(x - y);
}


velto::studies::IdentificationWindow& IdEditorWindow() {
  static velto::studies::IdentificationWindow window;
  return window;
}

velto::studies::IdentificationWindow& IdRunWindow() {
  static velto::studies::IdentificationWindow window;
  return window;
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

namespace {
// The value of a variable at the state the model was last placed in: the model refreshes only the
// variables that take part in it, while the argument and the quantities of an identification may not
// (a trial step's end, the state after an accepted step).
bool IdFreshValue(mvkPassport* obj, double* out) {
  auto* v = dynamic_cast<mvkBaseVariable*>(obj);
  if (!v) return false;
  if (velto::kernel_link::IsResearch()) {
    v->Invalidate();
    v->Update();
  }
  return ValueOf(obj, out);
}
}  // namespace

bool IdentifyParam::GetValueTransformer(int, double* out) { return IdFreshValue(GetParam(5), out); }

bool IdentifyParam::DoSwitch() {
  const std::size_t m = quantities_.size();
  const int p = static_cast<int>(samples_.size() / m);
  if (p >= K_) {
    RequestStop();
    return true;
  }
  for (mvkPassport* q : quantities_) {
    double v = 0;
    if (!IdFreshValue(q, &v)) return false;
    samples_.push_back(v);
  }
  bool ok = true;
  const double a = Value(6, &ok), b = Value(7, &ok);
  if (K_ > 1) SetValue(0, a + (b - a) * (p + 1) / (K_ - 1));
  else SetValue(0, std::numeric_limits<double>::infinity());
  return ok;
}

std::atomic<bool>& IdentifyParam::Started() {
  static std::atomic<bool> started{false};
  return started;
}

void IdentifyParam::ChooseDynamics() {
  // The project's main dynamics command, else its last one, else "comDynamics".
  project* p = GetCurrentProject();
  dynamics_ = dynamic_cast<mvkCommand*>(GetActiveDynamicsCommand());
  if (!dynamics_ && p)
    for (mvkPassport* c : std::vector<mvkPassport*>(p->GetCommands()))
      if (c->GetSubtype() >= 224 && c->GetSubtype() <= 239) dynamics_ = dynamic_cast<mvkCommand*>(c);
  if (!dynamics_ && p && p->GetRoot()) dynamics_ = dynamic_cast<mvkCommand*>(p->GetRoot()->FindChild("comDynamics"));
}

bool IdentifyParam::SampledRun(const std::vector<double>* at, std::vector<double>* samples) {
  samples->clear();
  if (!Verify() || !Setup()) return false;
  ChooseDynamics();
  std::vector<double> x(params_.size());
  for (std::size_t i = 0; i < params_.size(); ++i)
    if (at ? i >= at->size() : !ValueOf(params_[i], &x[i])) return false;
  if (at) x = *at;
  IdentifyParam* outer = g_current;
  g_current = this;
  bool ok = false;
  {
    RunningTaskScope running(this);
    ok = SampleRun(x);
  }
  g_current = outer;
  if (ok) *samples = samples_;
  return ok;
}

bool IdentifyParam::SampleRun(const std::vector<double>& x) {
  bool ok = true;
  const double a = Value(6, &ok);
  if (!ok) return false;
  SetValue(0, a);
  samples_.clear();
  ExportFunction call(false, 0);
  call.SetCommand(dynamics_);
  call.SetInputs(params_);
  call.SetOutputs({});
  std::vector<double> in = x;
  ExportFunction* outer = ExportFunction::GetCurrent();
  ExportFunction::SetCurrent(&call);
  sampling_ = true;
  const int result = ExportFunction::Analysis(1, static_cast<int>(in.size()), in.data(), 0, nullptr);
  sampling_ = false;
  ExportFunction::SetCurrent(outer);
  IsStopRequested(true);
  if (pump_) pump_();
  if (result != 0) return false;
  if (samples_.size() != static_cast<std::size_t>(K_) * quantities_.size()) {
    GetInfoDesk()->Add(5200, 59, FullName(this));
    return false;
  }
  return true;
}

bool IdentifyParam::SampleRuns(const std::vector<std::vector<double>>& us, std::vector<std::vector<double>>& samples) {
  const std::size_t n = params_.size();
  if (!Started()) {
    // Stopped by the user: the run that would follow is not made, and the stop request goes.
    IsStopRequested(true);
    GetInfoDesk()->Add(5200, 59, FullName(this));
    return false;
  }
  std::vector<std::vector<double>> xs;
  for (const std::vector<double>& u : us) {
    std::vector<double>& x = xs.emplace_back(n);
    for (std::size_t i = 0; i < n; ++i) {
      double s = 0;
      if (!ValueOf(scales_[i], &s)) return false;
      x[i] = u[i] * s;
    }
  }
  samples.clear();
  if (velto::studies::RunsInThisProcess()) {
    for (const std::vector<double>& x : xs) {
      if (!SampleRun(x)) return false;
      samples.push_back(samples_);
    }
    return true;
  }
  // The runs of one call go to the workers together (the difference quotients' runs at once).
  velto::studies::StudyFunction function;
  function.command = this;
  function.inputs = params_;
  function.samples = true;
  const std::vector<velto::studies::StudyOutcome> outcomes = velto::studies::GetStudyRunner().Run(function, xs, nullptr);
  if (pump_) pump_();
  if (outcomes.size() != xs.size()) return false;
  for (const velto::studies::StudyOutcome& o : outcomes) {
    if (!o.ok) return false;
    if (o.outputs.size() != static_cast<std::size_t>(K_) * quantities_.size()) {
      GetInfoDesk()->Add(5200, 59, FullName(this));
      return false;
    }
    samples.push_back(o.outputs);
  }
  return true;
}

bool IdentifyParam::ResidualsOf(const std::vector<double>& samples, std::vector<double>& r) {
  const std::size_t m = quantities_.size();
  bool ok = true;
  const double a = Value(6, &ok), b = Value(7, &ok);
  if (!ok) return false;
  r.clear();
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const std::size_t p = k / m, j = k % m;
    const double t = K_ == 1 ? a : a + (b - a) * static_cast<double>(p) / (K_ - 1);
    double y = 0;
    try {
      y = dynamic_cast<function*>(measured_[j])->Function(t, 0, 0, 0, 0);
    } catch (const VeltoException&) {
      return false;
    }
    r.push_back(y - samples[k]);
  }
  return true;
}

bool IdentifyParam::Residuals(const std::vector<double>& u, std::vector<double>& r) {
  std::vector<std::vector<double>> samples;
  return SampleRuns({u}, samples) && ResidualsOf(samples[0], r);
}

bool IdentifyParam::Evaluate(const std::vector<double>& u, double* crit, std::vector<double>* rms) {
  std::vector<double> r;
  if (!Residuals(u, r)) return false;
  const std::size_t m = quantities_.size();
  double sum = 0;
  std::vector<double> own(m, 0.0);
  for (std::size_t k = 0; k < r.size(); ++k) {
    double w = 1;
    ValueOf(weights_[k % m], &w);
    sum += r[k] * r[k] / (w * w);
    own[k % m] += r[k] * r[k];
  }
  *crit = std::sqrt(sum / K_);
  if (rms) {
    for (double& q : own) q = std::sqrt(q / K_);
    *rms = own;
  }
  return true;
}

void IdentifyParam::AddHistory(const std::vector<double>& u, double crit, const std::vector<double>& rms) {
  std::vector<double> row = {crit}, values = {crit};
  for (std::size_t i = 0; i < u.size(); ++i) {
    row.push_back(u[i]);
    double s = 1;
    ValueOf(scales_[i], &s);
    values.push_back(u[i] * s);
  }
  history_.push_back(row);
  valueHistory_.push_back(values);
  quantityHistory_.push_back(rms);
  if (rowShown_) rowShown_();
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
  // The point and one step in each parameter, run together.
  std::vector<std::vector<double>> points = {u};
  std::vector<double> deltas;
  for (std::size_t j = 0; j < u.size(); ++j) {
    std::vector<double> shifted = u;
    double delta = h * u[j] + abs;
    if (delta == 0) delta = abs > 0 ? abs : 1e-8;  // no quotient with a zero step
    shifted[j] += delta;
    deltas.push_back(delta);
    points.push_back(std::move(shifted));
  }
  std::vector<std::vector<double>> samples;
  if (!self->SampleRuns(points, samples)) return false;
  std::vector<double> r0;
  if (!self->ResidualsOf(samples[0], r0)) return false;
  RMatrix a;
  a.crtRegular(static_cast<int>(r0.size()), static_cast<int>(u.size()));
  for (std::size_t j = 0; j < u.size(); ++j) {
    std::vector<double> r;
    if (!self->ResidualsOf(samples[j + 1], r)) return false;
    for (std::size_t k = 0; k < r0.size(); ++k) *a(static_cast<int>(k * u.size() + j)) = (r[k] - r0[k]) / deltas[j];
  }
  self->solver_->SetA(a);
  return true;
}

int IdentifyParam::IterationCallback(int iteration, double, int* done) {
  IdentifyParam* self = g_current;
  if (!self || iteration >= self->iterLimit_ - 1 || IsStopRequested(false) || !Started()) return -1;
  // A line search that found no better point leaves the parameters where they were: that is a stall,
  // not convergence, and the solver's step control ends it (5200/2 once the step is below its least).
  if (!self->solver_->Moved) return 1;
  // The point the iteration accepted (the scalars hold the last trial run's values, which after a
  // rejected trial are not the iteration's result).
  const std::size_t n = self->params_.size();
  std::vector<double> u(n);
  for (std::size_t i = 0; i < n; ++i) u[i] = self->solver_->Xcur(static_cast<int>(i));
  double crit = 0;
  std::vector<double> rms;
  if (!self->Evaluate(u, &crit, &rms)) return -1;
  const std::vector<double> previous = self->history_.back();
  self->AddHistory(u, crit, rms);
  const std::vector<double>& row = self->history_.back();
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

bool IdentifyParam::Execute(bool interactive) {
  if (interactive && IdRunWindow()) {
    manager* m = GetCurrentManager();
    if (m && !m->AcceptStudyValues(false)) return false;
    if (!Verify() || !Setup()) {
      GetInfoDesk()->Flush();
      return false;
    }
    Started() = false;
    const bool ok = IdRunWindow()(this);
    Started() = false;
    return ok;
  }
  Started() = true;
  const bool ok = Identify(nullptr, nullptr);
  Started() = false;
  // Without the run window the history goes to "<name>.tbl" beside the project.
  if (!history_.empty()) {
    std::vector<mvkPassport*> columns = params_;
    columns.insert(columns.end(), quantities_.begin(), quantities_.end());
    std::vector<std::vector<double>> rows;
    for (std::size_t r = 0; r < valueHistory_.size(); ++r) {
      rows.push_back(valueHistory_[r]);
      rows.back().insert(rows.back().end(), quantityHistory_[r].begin(), quantityHistory_[r].end());
    }
    velto::studies::WriteHistoryTable(this, "criterion", columns, rows);
    GetInfoDesk()->Flush();
  }
  return ok;
}

bool IdentifyParam::Identify(const std::function<void()>& rowShown, const std::function<void()>& pump) {
  InfoDesk* desk = GetInfoDesk();
  manager* m = GetCurrentManager();
  project* p = GetCurrentProject();
  history_.clear();
  valueHistory_.clear();
  quantityHistory_.clear();
  if (!p || !Verify() || !Setup()) {
    desk->Flush();
    return false;
  }
  rowShown_ = rowShown;
  pump_ = pump;
  struct Forget {
    IdentifyParam* self;
    ~Forget() {
      self->rowShown_ = nullptr;
      self->pump_ = nullptr;
    }
  } forget{this};
  ChooseDynamics();
  const std::size_t n = params_.size();
  std::vector<double> u(n);
  for (std::size_t i = 0; i < n; ++i) {
    double v = 0, s = 0;
    if (!ValueOf(params_[i], &v) || !ValueOf(scales_[i], &s) || s == 0) return false;
    u[i] = v / s;
  }
  if (m) m->DisableCommands(true);
  g_current = this;
  bool success = false;
  {
    RunningTaskScope running(this);
    double crit = 0;
    std::vector<double> rms;
    if (!Evaluate(u, &crit, &rms)) {
      desk->Add(5200, 58, FullName(this));
    } else {
      AddHistory(u, crit, rms);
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
      for (std::size_t i = 0; i < n && success; ++i) u[i] = solver.Xcur(static_cast<int>(i));
      // The last history row is the result (a success by the criterion alone leaves none there).
      if (success && !std::equal(u.begin(), u.end(), history_.back().begin() + 1)) {
        success = Evaluate(u, &crit, &rms);
        if (success) AddHistory(u, crit, rms);
      }
      solver_ = nullptr;
    }
  }
  g_current = nullptr;
  if (m) m->EnableCommands(true);
  if (!success) {
    desk->Add(5200, 57, FullName(this));
    // (A scalar checked again checks this command again, which lists its objects anew.)
    for (mvkPassport* v : std::vector<mvkPassport*>(params_)) ClearStudy(v);
  } else {
    // The scalars keep the solver's result (the last run may have been a rejected trial).
    std::string found;
    for (std::size_t i = 0; i < n; ++i) {
      double s = 1;
      ValueOf(scales_[i], &s);
      auto* v = dynamic_cast<mvkBaseVariable*>(params_[i]);
      v->SetStudyValue(u[i] * s);
      v->Verify() && v->Propagate(false, false);
      found += (i ? ", " : "") + FullName(params_[i]).str() + " = " + velto::studies::Number(u[i] * s);
    }
    desk->Add(5200, 60, FullName(this), velto::studies::Number(history_.back()[0]).c_str(), kvstring(found));
    if (m) m->studyId = 250;
  }
  desk->Flush();
  return success;
}

bool IdentifyParam::Edit() {
  if (!IdEditorWindow()) return mvkCommand::Edit();
  return IdEditorWindow()(this);
}

namespace velto::studies {
void SetIdentificationEditor(IdentificationWindow editor) { IdEditorWindow() = std::move(editor); }
void SetIdentificationRunWindow(IdentificationWindow window) { IdRunWindow() = std::move(window); }
}  // namespace velto::studies

IdentifyParam::EditRecord IdentifyParam::ReadEdit() {
  EditRecord r;
  project* p = GetCurrentProject();
  if (GetNameIndex() != -1) {
    r.name = GetName().ToUtf8();
  } else if (p && p->GetRoot()) {
    kvstring generated;
    p->GenerateName(generated, p->GetRoot()->GetTableObject(), velto::kinds::kCommandType);
    r.name = generated.ToUtf8();
  }
  const std::vector<mvkPassport*> params = ListedObjects(GetParam(0));
  const std::vector<mvkPassport*> scales = ListedObjects(GetParam(1));
  for (std::size_t i = 0; i < params.size(); ++i) r.parameters.push_back({params[i], i < scales.size() ? IdText(scales[i]) : ""});
  const std::vector<mvkPassport*> quantities = ListedObjects(GetParam(2));
  const std::vector<mvkPassport*> measured = ListedObjects(GetParam(3));
  const std::vector<mvkPassport*> weights = ListedObjects(GetParam(4));
  for (std::size_t j = 0; j < quantities.size(); ++j)
    r.quantities.push_back({quantities[j], j < measured.size() ? (measured[j]->GetNameIndex() != -1 ? FullName(measured[j]).ToUtf8() : std::string()) : "",
                            j < weights.size() ? IdText(weights[j]) : ""});
  r.argument = GetParam(5);
  if (!r.argument && p && p->GetRoot()) r.argument = p->GetRoot()->FindChild("time");
  r.argStart = IdText(GetParam(6));
  r.argEnd = IdText(GetParam(7));
  r.points = IdText(GetParam(8));
  const auto field = [](mvkPassport* obj, const char* missing) { return obj ? IdText(obj) : std::string(missing); };
  r.absError = field(GetParam(10), "0.0001");
  r.relError = field(GetParam(11), "0.0001");
  r.derivStep = field(GetParam(12), "0.01");
  r.iterations = field(GetParam(9), "100");
  return r;
}

bool IdentifyParam::NewParameterRow(mvkPassport* scalar, ParameterRow* row) {
  if (!scalar || !velto::model::IsCompatibleType(121, scalar)) return false;
  InfoDesk* desk = GetInfoDesk();
  if (scalar->IsFlag4()) {
    desk->Add(3000, 39, FullName(scalar));
    return false;
  }
  mvkPassport* definition = scalar->GetParameterCount() > 0 ? scalar->GetParameterRaw(0) : nullptr;
  if ((definition && definition->GetType(false) != kValueType) || scalar->GetDependLevel(false) != 0) {
    desk->Add(3000, 40, FullName(scalar));
    return false;
  }
  double v = 0;
  if (!ValueOf(scalar, &v)) return false;
  const double scale = v != 0 && (std::fabs(v) <= 0.001 || std::fabs(v) >= 1000) ? v : 1.0;
  const saUnits dimension = DimensionOf(scalar);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%14.6e", ToCurrentUnits(dimension, scale));
  row->scalar = scalar;
  row->scale = std::string(buf) + " " + IdTrimmed(dimension.GetUnitsText().ToUtf8());
  return true;
}

bool IdentifyParam::ApplyEdit(const EditRecord& edit, bool* changed, int* field) {
  if (changed) *changed = false;
  if (field) *field = 0;
  project* p = GetCurrentProject();
  InfoDesk* desk = GetInfoDesk();
  if (!p || !p->GetRoot()) return false;
  mvkPassport* root = p->GetRoot();
  p->Renumber(true);

  const kvstring newName = kvstring::FromUtf8(IdTrimmed(edit.name));
  const bool renamed = GetNameIndex() == -1 || !(newName == GetName());
  if (renamed && newName.IsEmpty()) {
    desk->AddMessage(5400, 4);
    return false;
  }
  if (renamed && !IsIdentifier(newName)) {
    desk->Add(5400, 52, newName);
    return false;
  }
  if (renamed && !velto::model::ValidateName(newName.ToUtf8().c_str(), this)) return false;

  // The objects of the texts: an unchanged text keeps its object, a name finds the named object, another
  // text makes an unnamed object before this command. Everything made here goes again on a refusal.
  std::vector<mvkPassport*> made;
  const auto rollback = [&]() {
    for (auto it = made.rbegin(); it != made.rend(); ++it) p->Remove(*it);
    p->Renumber(true);
    return false;
  };
  const auto objectOf = [&](int kind, const std::string& typed, mvkPassport* previous) -> mvkPassport* {
    const std::string text = IdTrimmed(typed);
    if (text.empty()) return nullptr;
    if (previous && IdText(previous) == text) return previous;
    if (mvkPassport* named = root->FindChild(kvstring::FromUtf8(text))) return velto::model::IsCompatibleType(kind, named) ? named : nullptr;
    const int level = desk->GetCount();
    mvkPassport* obj = nullptr;
    if (kind == 121) {
      obj = velto::model::FindOrMakeScalar(text, root);
    } else if (const auto& parse = velto::model::GetModelLinks().parseObjectText) {
      try {
        obj = parse(kind, root, kvstring::FromUtf8(text));
        if (obj && !obj->Build()) obj = nullptr;
      } catch (...) {
        obj = nullptr;
      }
    }
    desk->SetTop(level);
    if (obj && obj->IsIndirect()) {
      if (mvkPassport* number = obj->GetParameterCount() > 0 ? obj->GetParameterRaw(0) : nullptr;
          number && number->IsIndirect() && number->HasUsers() <= 1) {
        p->InsertBefore(this, number);
        made.push_back(number);
      }
      p->InsertBefore(this, obj);
      made.push_back(obj);
    }
    return obj && velto::model::IsCompatibleType(kind, obj) ? obj : nullptr;
  };

  mvkPassport* before[13];
  for (int i = 0; i < 13; ++i) before[i] = GetParameterRaw(static_cast<std::int16_t>(i));
  std::vector<mvkPassport*> previous[5];
  for (int c = 0; c < 5; ++c) previous[c] = ListedObjects(GetParam(c));
  const auto previousAt = [&](int list, int key, mvkPassport* owner) -> mvkPassport* {
    for (std::size_t k = 0; k < previous[key].size(); ++k)
      if (previous[key][k] == owner && k < previous[list].size()) return previous[list][k];
    return nullptr;
  };
  std::vector<mvkPassport*> lists[5];
  for (const ParameterRow& row : edit.parameters) {
    mvkPassport* scale = objectOf(121, row.scale, previousAt(1, 0, row.scalar));
    if (!scale) {
      desk->AddMessage(5400, 7);
      return rollback();
    }
    lists[0].push_back(row.scalar);
    lists[1].push_back(scale);
  }
  for (const QuantityRow& row : edit.quantities) {
    mvkPassport* fn = objectOf(120, row.measured, previousAt(3, 2, row.quantity));
    mvkPassport* weight = fn ? objectOf(121, row.weight, previousAt(4, 2, row.quantity)) : nullptr;
    if (!fn || !weight) {
      desk->AddMessage(5400, 7);
      return rollback();
    }
    lists[2].push_back(row.quantity);
    lists[3].push_back(fn);
    lists[4].push_back(weight);
  }
  // Without an argument there is nothing to sample: a message, and the dialog stays.
  if (!edit.argument) {
    desk->Add(3000, 83, newName);
    return rollback();
  }
  mvkPassport* values[3] = {objectOf(121, edit.argStart, before[6]), nullptr, nullptr};
  values[1] = values[0] ? objectOf(121, edit.argEnd, before[7]) : nullptr;
  values[2] = values[1] ? objectOf(121, edit.points, before[8]) : nullptr;
  if (!values[2]) {
    desk->AddMessage(5400, 7);
    return rollback();
  }
  const std::string* texts[4] = {&edit.absError, &edit.relError, &edit.derivStep, &edit.iterations};
  const int positions[4] = {10, 11, 12, 9};
  mvkPassport* fields[4];
  for (int f = 0; f < 4; ++f) {
    if (IdTrimmed(*texts[f]).empty()) {
      desk->Add(5400, 3, newName);
      if (field) *field = f + 1;
      return rollback();
    }
    fields[f] = objectOf(121, *texts[f], before[positions[f]]);
    if (!fields[f]) {
      desk->AddMessage(5400, 7);
      if (field) *field = f + 1;
      return rollback();
    }
  }
  mvkPassport* newLists[5];
  for (int c = 0; c < 5; ++c) {
    auto* list = new mvkList(static_cast<int>(lists[c].size()));
    for (std::size_t i = 0; i < lists[c].size(); ++i) list->SetParameter(static_cast<std::int16_t>(i), lists[c][i], false);
    mvkPassport::MarkAnonymous(list, false);
    if (!list->GetOwner()) root->SetChild(list, false);
    p->InsertBefore(this, list);
    made.push_back(list);
    newLists[c] = list;
  }
  mvkPassport* after[13] = {newLists[0], newLists[1], newLists[2], newLists[3], newLists[4], edit.argument,
                            values[0], values[1], values[2], fields[3], fields[0], fields[1], fields[2]};
  for (int i = 0; i < 13; ++i) SetParameter(static_cast<std::int16_t>(i), after[i], false);
  if (!Build()) {
    for (int i = 0; i < 13; ++i) SetParameter(static_cast<std::int16_t>(i), before[i], false);
    return rollback();
  }

  bool differs = renamed || before[5] != edit.argument;
  for (int i = 6; i < 13 && !differs; ++i) differs = !IdSameValue(before[i], after[i]);
  for (int c = 0; c < 5 && !differs; ++c) {
    differs = previous[c].size() != lists[c].size();
    for (std::size_t i = 0; i < lists[c].size() && !differs; ++i) differs = !IdSameValue(previous[c][i], lists[c][i]);
  }
  std::vector<mvkPassport*> unused;
  for (int c = 0; c < 5; ++c)
    if (before[c] && before[c]->IsIndirect() && !before[c]->HasUsers()) p->Remove(before[c]);
  for (int c = 1; c < 5; ++c) unused.insert(unused.end(), previous[c].begin(), previous[c].end());
  unused.insert(unused.end(), before + 6, before + 13);
  for (mvkPassport* obj : unused)
    if (mvkPassport::IsLiveObject(obj) && obj->IsIndirect() && !obj->HasUsers()) p->Remove(obj);
  if (renamed) {
    bool nameChanged = false;
    ReadObjectNameText(newName, this, &nameChanged);
  }
  if (GetOwner()) GetOwner()->RegisterWorker(this);
  if (changed) *changed = differs;
  if (differs) {
    if (manager* m = GetCurrentManager()) m->SetModified(true);
    velto::model::SendAll(6036, 0, 0);
  }
  return true;
}
