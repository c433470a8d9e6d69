#include "model/TypeCodes.h"
#include "studies/BoundaryTask.h"
#include "studies/StudyValues.h"

#include "studies/RandomValues.h"
#include "studies/StudyRuns.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "elements/sensors/BoolObject.h"
#include "experiments/FileCommands.h"
#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "model/AssemblyLeast.h"
#include "model/Globals.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ModelBridge.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/FlagString.h"
#include "model/saList.h"
#include "numerics/LSystem.h"
#include "numerics/Tolerance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace kl = velto::kernel_link;

using velto::studies::FullName;
using velto::studies::ValueOf;
using velto::studies::SameDimension;

using velto::studies::ClearStudy;

namespace {

using velto::kinds::kValueType;
BoundaryTask* g_task = nullptr;
std::uint32_t g_seed = 0;

velto::studies::BoundaryTaskWindow& BvtRunWindow() {
  static velto::studies::BoundaryTaskWindow window;
  return window;
}

velto::studies::BoundaryTaskWindow& BvtEditorWindow() {
  static velto::studies::BoundaryTaskWindow window;
  return window;
}

std::string BvtTrimmed(const std::string& text) {
  const std::size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
}

// The text a value is shown with: its name, or the defining text of an unnamed value.
std::string BvtText(mvkPassport* obj) {
  if (!obj) return {};
  if (obj->GetNameIndex() != -1) return FullName(obj).ToUtf8();
  if (auto* value = dynamic_cast<mvkBaseVariable*>(obj)) return BvtTrimmed(value->GetText().ToUtf8());
  return {};
}

// A value of the object in the current units, "%12.5e" and the unit text.
std::string BvtValueText(mvkPassport* obj) {
  double v = 0;
  ValueOf(obj, &v);
  const saUnits dimension = velto::studies::DimensionOf(obj);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%12.5e", ToCurrentUnits(dimension, v));
  return std::string(buf) + " " + BvtTrimmed(dimension.GetUnitsText().ToUtf8());
}

// The texts of the logical conditions of a list, without their double quotes, joined by ';'.
std::string BvtLogicalText(mvkPassport* list) {
  std::string text;
  bool first = true;
  for (mvkPassport* item : list ? ListedObjects(list) : std::vector<mvkPassport*>()) {
    std::string piece = velto::model::GetStringText(item->GetParam(0)).ToUtf8();
    if (piece.size() >= 2 && piece.front() == '"' && piece.back() == '"') piece = piece.substr(1, piece.size() - 2);
    text += (first ? "" : ";") + piece;
    first = false;
  }
  return text;
}

// Two objects count as the same value: the same object, or two unnamed values equal within the zero
// tolerance and of one dimension.
bool BvtSameValue(mvkPassport* a, mvkPassport* b) {
  if (a == b) return true;
  if (!a || !b || !a->IsIndirect() || !b->IsIndirect()) return false;
  double x = 0, y = 0;
  return ValueOf(a, &x) && ValueOf(b, &y) && SameDimension(a, b) && velto::model::IsZeroValue(x - y);
}

}  // namespace

// ===== Restrictions =====

mvkRestriction::mvkRestriction() : mvkPassport(19, 3, 3, -1, nullptr, false) {}

int mvkRestriction::GetDependLevel(bool resolve) {
  mvkPassport* v = GetParam(0);
  return v ? v->GetDependLevel(resolve) : 0;
}

bool mvkRestriction::Verify() {
  mvkPassport* lower = GetParam(1);
  mvkPassport* upper = GetParam(2);
  if (!lower && !upper) return true;
  for (mvkPassport* bound : {lower, upper})
    if (bound && !SameDimension(bound, GetParam(0))) {
      GetInfoDesk()->Add(3000, 74);
      return false;
    }
  double lo = 0, hi = 0;
  if (lower && !ValueOf(lower, &lo)) return false;
  if (upper && !ValueOf(upper, &hi)) return false;
  if (lower && upper && hi < lo) {
    GetInfoDesk()->Add(3000, 73);
    return false;
  }
  return true;
}

bool mvkRestriction::Violation(double x, double* out) {
  *out = 0;
  mvkPassport* lower = GetParam(1);
  mvkPassport* upper = GetParam(2);
  double lo = 0, hi = 0;
  if (lower && !ValueOf(lower, &lo)) return false;
  if (upper && !ValueOf(upper, &hi)) return false;
  if (lower && upper) {
    if (x < lo || x > hi) *out = std::min(std::fabs(x - lo), std::fabs(hi - x));
  } else if (lower) {
    if (x < lo) *out = lo - x;
  } else if (upper) {
    if (x > hi) *out = x - hi;
  }
  return true;
}

// ===== The task =====

BoundaryTask::BoundaryTask() : mvkCommand(249, 12, 314) {}

std::atomic<bool>& BoundaryTask::StopRequested() {
  static std::atomic<bool> stop{false};
  return stop;
}

void BoundaryTask::SetRandomSeed(std::uint32_t seed) { g_seed = seed; }

bool BoundaryTask::Verify() {
  if (mvkCommand* running = GetRunningTask(); running && running != this && !AllUsers().Contains(running)) return true;
  InfoDesk* desk = GetInfoDesk();
  const std::vector<mvkPassport*> varied = ListedObjects(GetParam(0));
  const std::vector<mvkPassport*> conditions = ListedObjects(GetParam(1));
  const std::vector<mvkPassport*> targets = ListedObjects(GetParam(2));
  const bool ranges = GetParam(8) && GetParam(9);
  const std::vector<mvkPassport*> bottom = ranges ? ListedObjects(GetParam(8)) : std::vector<mvkPassport*>();
  const std::vector<mvkPassport*> top = ranges ? ListedObjects(GetParam(9)) : std::vector<mvkPassport*>();
  if (varied.empty()) {
    desk->Add(3000, 43, FullName(this));
    return false;
  }
  if (ranges && (bottom.size() != varied.size() || top.size() != varied.size())) {
    desk->Add(3000, 70, FullName(this));
    return false;
  }
  for (mvkPassport* v : varied) {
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
  if (conditions.empty()) {
    desk->Add(3000, 46, FullName(this));
    return false;
  }
  if (targets.size() != conditions.size()) {
    desk->Add(3000, 44, FullName(this));
    return false;
  }
  for (std::size_t j = 0; j < conditions.size(); ++j)
    if (!SameDimension(targets[j], conditions[j])) {
      desk->Add(3000, 45, FullName(this));
      return false;
    }
  if (ranges) {
    for (std::size_t i = 0; i < varied.size(); ++i)
      if (!SameDimension(bottom[i], varied[i]) || !SameDimension(top[i], varied[i])) {
        desk->Add(3000, 71, FullName(this));
        return false;
      }
    for (std::size_t i = 0; i < varied.size(); ++i) {
      double x = 0, lo = 0, hi = 0;
      if (!ValueOf(varied[i], &x) || !ValueOf(bottom[i], &lo) || !ValueOf(top[i], &hi)) return false;
      if (lo > x || hi < x) {
        desk->Add(3000, 72, FullName(this));
        return false;
      }
    }
  }
  // No room for the first row without an iteration; a negative limit is refused.
  double count = 0;
  if (GetParam(5) && ValueOf(GetParam(5), &count) && count < 1) {
    desk->Add(3000, 82, FullName(this));
    return false;
  }
  return true;
}

bool BoundaryTask::Build() {
  if (!Verify()) return false;
  restrictions_ = GetParam(11) ? ListedObjects(GetParam(11)) : std::vector<mvkPassport*>();
  groups_.clear();
  std::vector<bool> grouped(restrictions_.size(), false);
  for (std::size_t i = 0; i < restrictions_.size(); ++i) {
    if (grouped[i]) continue;
    auto* first = dynamic_cast<mvkRestriction*>(restrictions_[i]);
    std::vector<int> group = {static_cast<int>(i)};
    grouped[i] = true;
    for (std::size_t k = i + 1; k < restrictions_.size(); ++k) {
      auto* other = dynamic_cast<mvkRestriction*>(restrictions_[k]);
      if (!grouped[k] && first && other && other->Variable() == first->Variable()) {
        group.push_back(static_cast<int>(k));
        grouped[k] = true;
      }
    }
    groups_.push_back(group);
  }
  return true;
}

std::vector<BoundaryTask::Point> BoundaryTask::Evaluate(const std::vector<std::vector<double>>& xs) {
  velto::studies::StudyFunction function;
  function.command = dynamic_cast<mvkCommand*>(GetParam(6));
  function.inputs = varied_;
  function.outputs = outputs_;
  std::vector<Point> points;
  for (const velto::studies::StudyOutcome& o :
       velto::studies::GetStudyRunner().Run(function, xs, [] { return StopRequested().load(); }))
    points.push_back({o.ok, o.outputs});
  points.resize(xs.size());
  if (pump_) pump_();
  if (!xs.empty()) {
    lastX_ = xs.back();
    last_ = points.back();
  }
  return points;
}

bool BoundaryTask::Accepted(int j, double y) {
  const double t = targets_[static_cast<std::size_t>(j)];
  return std::fabs(y - t) <= std::fabs(rel_ * y) + abs_;
}

bool BoundaryTask::AllAccepted(const std::vector<double>& y) {
  for (std::size_t j = 0; j < conditions_.size(); ++j)
    if (j >= y.size() || !Accepted(static_cast<int>(j), y[j])) return false;
  return true;
}

void BoundaryTask::Record(double error) {
  std::vector<double> row = {error};
  const std::size_t m = conditions_.size();
  for (std::size_t j = 0; j < m; ++j) row.push_back(j < last_.y.size() ? last_.y[j] : 0.0);
  errorRows_.push_back(row);
  variedRows_.push_back(lastX_);
  std::vector<double> groupRow;
  const std::size_t base = m + logical_.size();
  for (const std::vector<int>& g : groups_) {
    const std::size_t at = base + static_cast<std::size_t>(g.front());
    groupRow.push_back(at < last_.y.size() ? last_.y[at] : 0.0);
  }
  groupRows_.push_back(groupRow);
  Shown();
}

void BoundaryTask::Shown() {
  if (rowShown_) rowShown_(static_cast<int>(errorRows_.size()) - 1);
}

bool BoundaryTask::InitialRun() {
  errorRows_.clear();
  variedRows_.clear();
  groupRows_.clear();
  StopRequested() = false;
  std::vector<double> x0;
  for (mvkPassport* v : varied_) {
    double x = 0;
    if (!ValueOf(v, &x)) return false;
    x0.push_back(x);
  }
  if (!Evaluate({x0}).front().ok) {
    GetInfoDesk()->Add(5200, 68, FullName(GetParam(6)));
    return false;
  }
  targets_.clear();
  for (mvkPassport* t : ListedObjects(GetParam(2))) {
    double v = 0;
    if (!ValueOf(t, &v)) return false;
    targets_.push_back(v);
  }
  if (overrideTargets_ && targetOverride_.size() == targets_.size()) targets_ = targetOverride_;
  if (!ValueOf(GetParam(4), &rel_) || !ValueOf(GetParam(3), &abs_)) return false;
  double error = 0;
  for (std::size_t j = 0; j < conditions_.size(); ++j) {
    const double y = last_.y[j];
    error = std::max(error, std::fabs(y - targets_[j]) / (std::fabs(rel_ * y) + abs_));
  }
  Record(error);
  return true;
}

bool BoundaryTask::ResidualCallback(void* context, NVector* x) {
  auto* task = static_cast<BoundaryTask*>(context);
  std::vector<double> point(x->Data(), x->Data() + x->Count());
  bool differs = point.size() != task->variedRows_.back().size();
  for (std::size_t i = 0; !differs && i < point.size(); ++i)
    differs = !IsZero(point[i] - task->variedRows_.back()[i]);
  std::vector<double> y;
  if (differs) {
    const Point p = task->Evaluate({point}).front();
    if (!p.ok) return false;
    y = p.y;
  } else {
    y.assign(task->errorRows_.back().begin() + 1, task->errorRows_.back().end());
  }
  task->solver_->ClearF();
  for (std::size_t j = 0; j < task->conditions_.size(); ++j) task->solver_->AppendF(y[j] - task->targets_[j]);
  return true;
}

bool BoundaryTask::JacobianCallback(void* context, NVector* x) {
  auto* task = static_cast<BoundaryTask*>(context);
  const std::size_t n = task->varied_.size(), m = task->conditions_.size();
  std::vector<double> point(x->Data(), x->Data() + x->Count());
  bool differs = point.size() != task->variedRows_.back().size();
  for (std::size_t i = 0; !differs && i < point.size(); ++i)
    differs = !IsZero(point[i] - task->variedRows_.back()[i]);
  // The base point when it is new, then one step in each parameter, all in one series.
  std::vector<std::vector<double>> xs;
  if (differs) xs.push_back(point);
  std::vector<double> steps(n);
  for (std::size_t i = 0; i < n; ++i) {
    double h = task->rel_ * point[i] + task->abs_;
    if (IsZero(h)) h = task->abs_ > 0 ? task->abs_ : 1e-8;  // a zero step cannot make a quotient
    steps[i] = h;
    std::vector<double> shifted = point;
    shifted[i] += h;
    xs.push_back(shifted);
  }
  const std::vector<Point> ys = task->Evaluate(xs);
  if (StopRequested()) return false;
  std::vector<double> y0;
  if (differs) {
    if (!ys.front().ok) return false;
    y0 = ys.front().y;
  } else {
    y0.assign(task->errorRows_.back().begin() + 1, task->errorRows_.back().end());
  }
  RMatrix a;
  a.crtRegular(static_cast<int>(m), static_cast<int>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p = ys[i + (differs ? 1 : 0)];
    if (!p.ok) return false;
    for (std::size_t j = 0; j < m; ++j) *a(static_cast<int>(j * n + i)) = (p.y[j] - y0[j]) / steps[i];
  }
  task->solver_->ClearMatrix();
  task->solver_->SetMatrix(a);
  return true;
}

bool BoundaryTask::IterationCallback(int k, double r) {
  BoundaryTask* task = g_task;
  if (!task || k >= task->iterLimit_ || StopRequested() || IsStopRequested(true)) return false;
  task->Record(r);
  return !task->AllAccepted(task->last_.y);
}

bool BoundaryTask::GroupViolation(const std::vector<double>& values, std::size_t g, double* out) {
  *out = 0;
  if (g >= groups_.size()) return false;
  bool first = true;
  for (int k : groups_[g]) {
    auto* r = dynamic_cast<mvkRestriction*>(restrictions_[static_cast<std::size_t>(k)]);
    double v = 0;
    if (!r || !r->Violation(values[static_cast<std::size_t>(k)], &v)) return false;
    *out = first ? v : std::min(*out, v);
    first = false;
  }
  return true;
}

bool BoundaryTask::RestrictionViolation(const std::vector<double>& values, double* out) {
  *out = 0;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    double v = 0;
    if (!GroupViolation(values, g, &v)) return false;
    *out = std::max(*out, v);
  }
  return true;
}

bool BoundaryTask::RandomStartsConfigured() { return GetParam(7) && GetParam(8) && GetParam(9); }

bool BoundaryTask::Check(const Point& at, bool messages) {
  InfoDesk* desk = GetInfoDesk();
  for (std::size_t j = 0; j < conditions_.size(); ++j)
    if (!Accepted(static_cast<int>(j), at.y[j])) {
      if (messages) desk->Add(5200, 56, FullName(conditions_[j]));
      return false;
    }
  const std::size_t m = conditions_.size(), L = logical_.size();
  if (!restrictions_.empty()) {
    std::vector<double> rv(at.y.begin() + static_cast<long>(m + L), at.y.end());
    double v = 0;
    if (RestrictionViolation(rv, &v) && v != 0) {
      if (messages) desk->AddMessage(5200, 64, InfoDesk::kDouble, &v);
      return false;
    }
  }
  for (std::size_t k = 0; k < L; ++k)
    if (at.y[m + k] != 1.0) {
      const std::int32_t number = static_cast<std::int32_t>(k + 1);
      if (messages) desk->AddMessage(5200, 63, InfoDesk::kInt, &number);
      return false;
    }
  return true;
}

bool BoundaryTask::RandomSearch(bool constrained) {
  if (!RandomStartsConfigured()) return false;
  const std::size_t n = varied_.size(), m = conditions_.size(), L = logical_.size();
  const std::vector<mvkPassport*> bottom = ListedObjects(GetParam(8)), top = ListedObjects(GetParam(9));
  std::vector<double> lo(n), hi(n), best(n);
  double N = 0;
  if (!ValueOf(GetParam(7), &N)) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (!ValueOf(bottom[i], &lo[i]) || !ValueOf(top[i], &hi[i]) || !ValueOf(varied_[i], &best[i])) return false;
  // Every trial point is drawn first; the runs go out together.
  velto::studies::DrawStream draws(g_seed ? g_seed : static_cast<std::uint32_t>(std::time(nullptr)));
  std::vector<std::vector<double>> xs;
  for (int t = 0; t < N + 1; ++t) {
    std::vector<double> x = best;
    if (t > 0)
      for (std::size_t i = 0; i < n; ++i) x[i] = lo[i] + draws.Next() * (hi[i] - lo[i]) / 32767;
    xs.push_back(x);
  }
  if (IsStopRequested(true)) {
    StopRequested() = true;
    return false;
  }
  const std::vector<Point> ys = Evaluate(xs);
  double bestScore = 0;
  int bestClass = 0;  // 0: none yet
  for (std::size_t t = 0; t < xs.size(); ++t) {
    if (!ys[t].ok) continue;
    const std::vector<double>& y = ys[t].y;
    double d = 0;
    for (std::size_t j = 0; j < m; ++j) d = std::max(d, std::fabs(y[j] - targets_[j]));
    if (!constrained) {
      if (bestClass == 0 || d < bestScore) {
        best = xs[t];
        bestScore = d;
        bestClass = 1;
      }
      continue;
    }
    double s = 0;
    for (std::size_t k = 0; k < L; ++k) s += y[m + k] - 1;
    std::vector<double> rv(y.begin() + static_cast<long>(m + L), y.end());
    double v = 0;
    if (!RestrictionViolation(rv, &v)) continue;
    const int cls = s == 0 ? (v == 0 ? 1 : 2) : (v == 0 ? 3 : 4);
    const double score = v == 0 ? d : std::max(d, v);
    if (bestClass != 0 && cls > bestClass) continue;
    if (bestClass == 0 || cls < bestClass || score < bestScore) {
      best = xs[t];
      bestScore = score;
      bestClass = cls;
    }
  }
  // The model is left at the best point.
  const Point at = Evaluate({best}).front();
  if (!at.ok) return false;
  // The second solve starts from there: its first row.
  variedRows_.push_back(best);
  std::vector<double> row = {0.0};
  row.insert(row.end(), at.y.begin(), at.y.begin() + static_cast<long>(m));
  errorRows_.push_back(row);
  std::vector<double> groupRow;
  for (const std::vector<int>& g : groups_) {
    const std::size_t a = m + L + static_cast<std::size_t>(g.front());
    groupRow.push_back(a < at.y.size() ? at.y[a] : 0.0);
  }
  groupRows_.push_back(groupRow);
  Shown();
  return true;
}

int BoundaryTask::Solve() {
  InfoDesk* desk = GetInfoDesk();
  randomStart_ = false;
  solution_.clear();
  if (!InitialRun()) return 1;
  NLSystemPlus solver(abs_);
  solver_ = &solver;
  struct Release {
    BoundaryTask* task;
    ~Release() { task->solver_ = nullptr; }
  } release{this};
  const auto load = [&] {
    solver.Reset();
    for (double x : variedRows_.back()) solver.AppendX(x);
  };
  load();
  solver.SetFunction(this, &JacobianCallback, &ResidualCallback);
  solver.SetProgress(&IterationCallback);
  solver.maxIter = std::numeric_limits<int>::max();
  // The solve ends by the iteration call-back when the conditions are met within |R·y| + A: that stop is
  // a success.
  // The point the solve ended at, and the model's values there.
  Point at;
  const auto solve = [&] {
    if (solver.Solve(false)) {
      NVector x;
      solver.X(x);
      solution_.assign(x.Data(), x.Data() + x.Count());
      at = lastX_ == solution_ ? last_ : Evaluate({solution_}).front();
      return at.ok;
    }
    if (StopRequested() || !last_.ok || variedRows_.back() != lastX_ || !AllAccepted(last_.y)) return false;
    solution_ = lastX_;
    at = last_;
    return true;
  };
  int mark = desk->GetCount();
  bool ok = solve();
  bool failed = false;
  const bool random = RandomStartsConfigured();
  if (!ok) {
    failed = true;
    if (StopRequested()) return 1;
  } else {
    desk->SetTop(mark);
    failed = !Check(at, !random);
  }
  if (failed && random) {
    desk->SetTop(mark);
    if (!RandomSearch(!logical_.empty() || !restrictions_.empty())) return 1;
    randomStart_ = true;
    load();
    mark = desk->GetCount();
    failed = !solve();
    if (!failed) {
      desk->SetTop(mark);
      failed = !Check(at, true);
    }
  }
  return failed ? 1 : 0;
}

bool BoundaryTask::Execute(bool interactive) {
  if (interactive && BvtRunWindow()) {
    if (!Build()) {
      GetInfoDesk()->Flush();
      return false;
    }
    StopRequested() = false;
    const bool ok = BvtRunWindow()(this);
    StopRequested() = false;
    return ok;
  }
  const bool ok = Run(nullptr, nullptr, nullptr);
  // Without the run window the recorded rows go to "<name>.tbl" beside the project: the error measure,
  // the conditions, the varied scalars and the restricted variables.
  if (!errorRows_.empty()) {
    std::vector<mvkPassport*> columns = conditions_;
    columns.insert(columns.end(), varied_.begin(), varied_.end());
    for (const std::vector<int>& g : groups_)
      columns.push_back(dynamic_cast<mvkRestriction*>(restrictions_[static_cast<std::size_t>(g.front())])->Variable());
    std::vector<std::vector<double>> rows;
    for (std::size_t r = 0; r < errorRows_.size(); ++r) {
      std::vector<double>& row = rows.emplace_back(errorRows_[r]);
      row.resize(1 + conditions_.size(), 0.0);
      if (r < variedRows_.size()) row.insert(row.end(), variedRows_[r].begin(), variedRows_[r].end());
      row.resize(1 + conditions_.size() + varied_.size(), 0.0);
      if (r < groupRows_.size()) row.insert(row.end(), groupRows_[r].begin(), groupRows_[r].end());
    }
    velto::studies::WriteHistoryTable(this, "error", columns, rows);
    GetInfoDesk()->Flush();
  }
  return ok;
}

bool BoundaryTask::Run(const std::vector<double>* targets, const std::function<void(int)>& rowShown,
                       const std::function<void()>& pump) {
  InfoDesk* desk = GetInfoDesk();
  errorRows_.clear();
  variedRows_.clear();
  groupRows_.clear();
  double count = 0;
  if (!ValueOf(GetParam(5), &count) || !Build()) {
    desk->Flush();
    return false;
  }
  overrideTargets_ = targets != nullptr;
  targetOverride_ = targets ? *targets : std::vector<double>();
  rowShown_ = rowShown;
  pump_ = pump;
  struct Forget {
    BoundaryTask* task;
    ~Forget() {
      task->overrideTargets_ = false;
      task->rowShown_ = nullptr;
      task->pump_ = nullptr;
    }
  } forget{this};
  iterLimit_ = std::max(1, static_cast<int>(std::trunc(count)));
  varied_ = ListedObjects(GetParam(0));
  conditions_ = ListedObjects(GetParam(1));
  logical_.clear();
  outputs_ = conditions_;
  if (GetParam(10))
    for (mvkPassport* item : ListedObjects(GetParam(10)))
      if (auto* b = dynamic_cast<mvkBoolObj*>(item)) {
        logical_.push_back(b);
        outputs_.push_back(b->GetSensor());
      }
  for (mvkPassport* r : restrictions_) outputs_.push_back(dynamic_cast<mvkRestriction*>(r)->Variable());
  g_task = this;
  StopRequested() = false;
  manager* m = GetCurrentManager();
  if (m) m->DisableCommands(true);
  int result = 1;
  {
    RunningTaskScope running(this);
    result = Solve();
  }
  if (m) m->EnableCommands(true);
  g_task = nullptr;
  if (result != 0) {
    desk->Add(5200, 54, FullName(this));
    for (mvkPassport* v : std::vector<mvkPassport*>(varied_)) ClearStudy(v);
    desk->Flush();
    return false;
  }
  // The model shows the solution.
  if (!velto::studies::RunsInThisProcess() || lastX_ != solution_) Evaluate({solution_});
  std::string found;
  for (std::size_t i = 0; i < varied_.size() && i < solution_.size(); ++i)
    found += (i ? ", " : "") + FullName(varied_[i]).str() + " = " + velto::studies::Number(solution_[i]);
  const double measure = errorRows_.empty() ? 0.0 : errorRows_.back()[0];
  desk->Add(5200, 61, FullName(this), velto::studies::Number(measure).c_str(), kvstring(found));
  if (m) m->studyId = 249;
  desk->Flush();
  return true;
}

namespace velto::studies {
void SetBoundaryTaskRunWindow(BoundaryTaskWindow window) { BvtRunWindow() = std::move(window); }
}  // namespace velto::studies

namespace velto::studies {
void SetBoundaryTaskEditor(BoundaryTaskWindow editor) { BvtEditorWindow() = std::move(editor); }
}  // namespace velto::studies

bool BoundaryTask::Edit() {
  if (!BvtEditorWindow()) return mvkCommand::Edit();
  return BvtEditorWindow()(this);
}

BoundaryTask::EditRecord BoundaryTask::ReadEdit() {
  EditRecord r;
  project* p = GetCurrentProject();
  if (GetNameIndex() != -1) {
    r.name = GetName().ToUtf8();
  } else if (p && p->GetRoot()) {
    kvstring generated;
    p->GenerateName(generated, p->GetRoot()->GetTableObject(), velto::kinds::kCommandType);
    r.name = generated.ToUtf8();
  }
  r.command = GetParam(6) ? FullName(GetParam(6)).ToUtf8() : std::string();
  const auto field = [](mvkPassport* obj, const char* missing) { return obj ? BvtText(obj) : std::string(missing); };
  r.absError = field(GetParam(3), "0.0001");
  r.relError = field(GetParam(4), "0.0001");
  r.iterations = field(GetParam(5), "100");
  r.randPoints = field(GetParam(7), "0");
  const bool ranges = GetParam(8) && GetParam(9);
  r.random = GetParam(7) || ranges;
  const std::vector<mvkPassport*> varied = ListedObjects(GetParam(0));
  const std::vector<mvkPassport*> bottom = ranges ? ListedObjects(GetParam(8)) : std::vector<mvkPassport*>();
  const std::vector<mvkPassport*> top = ranges ? ListedObjects(GetParam(9)) : std::vector<mvkPassport*>();
  for (std::size_t i = 0; i < varied.size(); ++i) {
    VariedRow row{varied[i], BvtValueText(varied[i]), BvtValueText(varied[i])};
    if (i < bottom.size() && i < top.size()) {
      row.lower = BvtText(bottom[i]);
      row.upper = BvtText(top[i]);
    }
    r.varied.push_back(row);
  }
  const std::vector<mvkPassport*> conditions = ListedObjects(GetParam(1));
  const std::vector<mvkPassport*> targets = ListedObjects(GetParam(2));
  for (std::size_t j = 0; j < conditions.size(); ++j)
    r.conditions.push_back({conditions[j], j < targets.size() ? BvtText(targets[j]) : std::string()});
  r.logical = BvtLogicalText(GetParam(10));
  for (mvkPassport* item : GetParam(11) ? ListedObjects(GetParam(11)) : std::vector<mvkPassport*>())
    if (auto* restriction = dynamic_cast<mvkRestriction*>(item))
      r.restrictions.push_back({restriction->Variable(), BvtText(restriction->GetParam(1)), BvtText(restriction->GetParam(2))});
  return r;
}

bool BoundaryTask::NewRestrictionRow(mvkPassport* variable, RestrictionRow* row) {
  if (!variable || !velto::model::IsCompatibleType(115, variable)) return false;
  row->variable = variable;
  row->lower.clear();
  row->upper.clear();
  return true;
}

bool BoundaryTask::NewVariedRow(mvkPassport* scalar, VariedRow* row) {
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
  row->scalar = scalar;
  row->lower = row->upper = BvtValueText(scalar);
  return true;
}

bool BoundaryTask::NewConditionRow(mvkPassport* variable, ConditionRow* row) {
  if (!variable || !velto::model::IsCompatibleType(115, variable)) return false;
  row->variable = variable;
  row->target = "0.0 " + BvtTrimmed(velto::studies::DimensionOf(variable).GetUnitsText().ToUtf8());
  return true;
}

bool BoundaryTask::ApplyEdit(const EditRecord& edit, bool* changed, int* field) {
  if (changed) *changed = false;
  if (field) *field = 0;
  project* p = GetCurrentProject();
  InfoDesk* desk = GetInfoDesk();
  if (!p || !p->GetRoot()) return false;
  mvkPassport* root = p->GetRoot();
  p->Renumber(true);
  const int own = GetNumber();

  const kvstring newName = kvstring::FromUtf8(BvtTrimmed(edit.name));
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
  const std::string commandText = BvtTrimmed(edit.command);
  mvkPassport* command = commandText.empty() ? nullptr : root->FindChild(kvstring::FromUtf8(commandText));
  if (!command || command->GetType(false) != velto::kinds::kCommandType) {
    desk->Add(5400, 3, newName);
    return false;
  }
  if (command->GetNumber() >= own) {
    desk->AddMessage(5400, 8);
    return false;
  }

  // The objects of the texts: an unchanged text keeps its object, a name finds the named object, another
  // text makes an unnamed value before this task. Everything made here goes again on a refusal.
  std::vector<mvkPassport*> made;
  const auto rollback = [&]() {
    for (auto it = made.rbegin(); it != made.rend(); ++it) p->Remove(*it);
    p->Renumber(true);
    return false;
  };
  const auto valueOf = [&](const std::string& typed, mvkPassport* previous) -> mvkPassport* {
    const std::string text = BvtTrimmed(typed);
    if (text.empty()) return nullptr;
    if (previous && BvtText(previous) == text) return previous;
    if (mvkPassport* named = root->FindChild(kvstring::FromUtf8(text)))
      return velto::model::IsCompatibleType(121, named) ? named : nullptr;
    const int level = desk->GetCount();
    mvkPassport* obj = velto::model::FindOrMakeScalar(text, root);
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
    return obj && velto::model::IsCompatibleType(121, obj) ? obj : nullptr;
  };
  // The value of an object made or found above (an unnamed value new to the project is computed now).
  const auto numberOf = [](mvkPassport* obj, double* out) {
    if (ValueOf(obj, out)) return true;
    auto* variable = dynamic_cast<mvkBaseVariable*>(obj);
    return variable && variable->calc_value(out);
  };

  mvkPassport* before[12];
  for (int i = 0; i < 12; ++i) before[i] = GetParameterRaw(static_cast<std::int16_t>(i));
  const bool hadRanges = before[8] && before[9];
  std::vector<mvkPassport*> previous[5] = {ListedObjects(before[0]), ListedObjects(before[1]), ListedObjects(before[2]),
                                           hadRanges ? ListedObjects(before[8]) : std::vector<mvkPassport*>(),
                                           hadRanges ? ListedObjects(before[9]) : std::vector<mvkPassport*>()};
  const auto previousAt = [&](int list, int key, mvkPassport* owner) -> mvkPassport* {
    for (std::size_t k = 0; k < previous[key].size(); ++k)
      if (previous[key][k] == owner && k < previous[list].size()) return previous[list][k];
    return nullptr;
  };
  // Lists: 0 varied, 1 conditions, 2 targets, 3 lower and 4 upper ends.
  std::vector<mvkPassport*> lists[5];
  bool ranges = edit.random;
  bool allAtValue = true;
  for (const VariedRow& row : edit.varied) {
    lists[0].push_back(row.scalar);
    if (!edit.random) continue;
    mvkPassport* lo = valueOf(row.lower, previousAt(3, 0, row.scalar));
    mvkPassport* hi = lo ? valueOf(row.upper, previousAt(4, 0, row.scalar)) : nullptr;
    if (!lo || !hi) {
      desk->AddMessage(5400, 7);
      return rollback();
    }
    double x = 0, a = 0, b = 0;
    if (!ValueOf(row.scalar, &x) || !numberOf(lo, &a) || !numberOf(hi, &b) || !velto::model::IsZeroValue(a - x) ||
        !velto::model::IsZeroValue(b - x))
      allAtValue = false;
    lists[3].push_back(lo);
    lists[4].push_back(hi);
  }
  // Ranges at the scalars' own values give no random starts.
  if (ranges && allAtValue) ranges = false;
  for (const ConditionRow& row : edit.conditions) {
    mvkPassport* target = valueOf(row.target, previousAt(2, 1, row.variable));
    if (!target) {
      desk->AddMessage(5400, 7);
      return rollback();
    }
    lists[1].push_back(row.variable);
    lists[2].push_back(target);
  }
  const std::string* texts[3] = {&edit.absError, &edit.relError, &edit.iterations};
  const int positions[3] = {3, 4, 5};
  mvkPassport* fields[3];
  for (int f = 0; f < 3; ++f) {
    if (BvtTrimmed(*texts[f]).empty()) {
      desk->Add(5400, 3, newName);
      if (field) *field = f + 1;
      return rollback();
    }
    fields[f] = valueOf(*texts[f], before[positions[f]]);
    if (!fields[f]) {
      desk->AddMessage(5400, 7);
      if (field) *field = f + 1;
      return rollback();
    }
  }
  mvkPassport* points = nullptr;
  if (ranges && !BvtTrimmed(edit.randPoints).empty()) {
    points = valueOf(edit.randPoints, before[7]);
    double n = 0;
    if (!points || !numberOf(points, &n)) {
      desk->AddMessage(5400, 7);
      if (field) *field = 4;
      return rollback();
    }
    if (velto::model::IsZeroValue(n)) points = nullptr;
  }
  // The logical conditions and the restrictions: new objects only when their texts changed.
  const EditRecord old = ReadEdit();
  bool sameRestrictions = old.restrictions.size() == edit.restrictions.size();
  for (std::size_t i = 0; i < edit.restrictions.size() && sameRestrictions; ++i) {
    const RestrictionRow &a = old.restrictions[i], &b = edit.restrictions[i];
    sameRestrictions = a.variable == b.variable && a.lower == BvtTrimmed(b.lower) && a.upper == BvtTrimmed(b.upper);
  }
  const bool sameLogical = old.logical == edit.logical;
  const auto adopt = [&](mvkPassport* obj) {
    mvkPassport::MarkAnonymous(obj, false);
    if (!obj->GetOwner()) root->SetChild(obj, false);
    p->InsertBefore(this, obj);
    made.push_back(obj);
  };
  const auto listOf = [&](const std::vector<mvkPassport*>& items) -> mvkPassport* {
    if (items.empty()) return nullptr;
    auto* list = new mvkList(static_cast<int>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) list->SetParameter(static_cast<std::int16_t>(i), items[i], false);
    adopt(list);
    return list;
  };
  mvkPassport* logicalList = before[10];
  if (!sameLogical) {
    std::vector<mvkPassport*> items;
    std::size_t from = 0;
    while (from <= edit.logical.size()) {
      std::size_t to = edit.logical.find(';', from);
      if (to == std::string::npos) to = edit.logical.size();
      const std::string piece = edit.logical.substr(from, to - from);
      from = to + 1;
      if (BvtTrimmed(piece).empty()) continue;
      auto* text = new mvkStringDef(-1, nullptr);
      text->SetString(kvstring::FromUtf8(piece));
      adopt(text);
      auto* condition = new mvkBoolObj();
      condition->SetParameter(0, text, false);
      adopt(condition);
      if (!condition->Build()) return rollback();
      items.push_back(condition);
    }
    logicalList = listOf(items);
  }
  mvkPassport* restrictionList = before[11];
  if (!sameRestrictions) {
    std::vector<mvkPassport*> items;
    for (const RestrictionRow& row : edit.restrictions) {
      mvkPassport* bounds[2] = {nullptr, nullptr};
      const std::string* texts2[2] = {&row.lower, &row.upper};
      for (int b = 0; b < 2; ++b) {
        if (BvtTrimmed(*texts2[b]).empty()) continue;
        bounds[b] = valueOf(*texts2[b], nullptr);
        if (!bounds[b]) {
          desk->AddMessage(5400, 7);
          return rollback();
        }
      }
      auto* restriction = new mvkRestriction();
      restriction->SetParameter(0, row.variable, false);
      restriction->SetParameter(1, bounds[0], false);
      restriction->SetParameter(2, bounds[1], false);
      adopt(restriction);
      if (!restriction->Build()) return rollback();
      items.push_back(restriction);
    }
    restrictionList = listOf(items);
  }
  mvkPassport* newLists[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  for (int c = 0; c < 5; ++c) {
    if (c >= 3 && !ranges) continue;
    auto* list = new mvkList(static_cast<int>(lists[c].size()));
    for (std::size_t i = 0; i < lists[c].size(); ++i) list->SetParameter(static_cast<std::int16_t>(i), lists[c][i], false);
    mvkPassport::MarkAnonymous(list, false);
    if (!list->GetOwner()) root->SetChild(list, false);
    p->InsertBefore(this, list);
    made.push_back(list);
    newLists[c] = list;
  }
  mvkPassport* after[12] = {newLists[0], newLists[1], newLists[2], fields[0], fields[1], fields[2], command,
                            points, newLists[3], newLists[4], logicalList, restrictionList};
  for (int i = 0; i < 12; ++i) SetParameter(static_cast<std::int16_t>(i), after[i], false);
  if (!Build()) {
    for (int i = 0; i < 12; ++i) SetParameter(static_cast<std::int16_t>(i), before[i], false);
    return rollback();
  }

  bool differs = renamed || before[6] != command || hadRanges != ranges || (before[7] == nullptr) != (points == nullptr) ||
                 !sameLogical || !sameRestrictions;
  for (int i = 3; i < 6 && !differs; ++i) differs = !BvtSameValue(before[i], after[i]);
  if (!differs && points) differs = !BvtSameValue(before[7], points);
  for (int c = 0; c < 5 && !differs; ++c) {
    differs = previous[c].size() != lists[c].size() && (c < 3 || ranges);
    for (std::size_t i = 0; i < lists[c].size() && i < previous[c].size() && !differs; ++i)
      differs = !BvtSameValue(previous[c][i], lists[c][i]);
  }
  const int listPositions[5] = {0, 1, 2, 8, 9};
  for (int c = 0; c < 5; ++c) {
    mvkPassport* old = before[listPositions[c]];
    if (old && old->IsIndirect() && !old->HasUsers()) p->Remove(old);
  }
  std::vector<mvkPassport*> unused;
  for (int c = 2; c < 5; ++c) unused.insert(unused.end(), previous[c].begin(), previous[c].end());
  for (int i : {3, 4, 5, 7}) unused.push_back(before[i]);
  for (mvkPassport* obj : unused)
    if (obj && mvkPassport::IsLiveObject(obj) && obj->IsIndirect() && !obj->HasUsers()) p->Remove(obj);
  // Replaced logical conditions and restrictions go with their lists, their texts and bounds.
  for (int position : {10, 11}) {
    mvkPassport* list = before[position];
    if (!list || list == after[position]) continue;
    const std::vector<mvkPassport*> items = ListedObjects(list);
    if (list->IsIndirect() && !list->HasUsers()) p->Remove(list);
    for (mvkPassport* item : items) {
      if (!mvkPassport::IsLiveObject(item) || !item->IsIndirect() || item->HasUsers()) continue;
      std::vector<mvkPassport*> parts;
      for (std::int16_t k = position == 10 ? 0 : 1; k < (position == 10 ? 1 : 3); ++k) parts.push_back(item->GetParameterRaw(k));
      p->Remove(item);
      for (mvkPassport* part : parts)
        if (part && mvkPassport::IsLiveObject(part) && part->IsIndirect() && !part->HasUsers()) p->Remove(part);
    }
  }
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
