#include "model/TypeCodes.h"
#include "studies/Optimization.h"
#include "studies/StudyValues.h"

#include "studies/StudyRuns.h"

#include "desk/InfoDesk.h"
#include "experiments/ExportFunction.h"
#include "experiments/FileCommands.h"
#include "kernel/KernelShell.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/saList.h"
#include "desk/VeltoError.h"
#include "numerics/Tolerance.h"
#include "platform/WinFiles.h"

#include <cmath>
#include <cstdio>

namespace kl = velto::kernel_link;

using velto::studies::FullName;
using velto::studies::ValueOf;
using velto::studies::SameDimension;

using velto::studies::ClearStudy;
using velto::studies::LeaveResearch;
using velto::studies::Right;
using velto::studies::Number;
using velto::studies::ResText;

namespace {

using velto::kinds::kValueType;
constexpr int kMaximum = 91;
constexpr double kSuccess = 1e-5;

kvstring& ProtocolFile() {
  static kvstring path;
  return path;
}

bool Dimensionless(mvkPassport* a) { return !a || !a->GetUnits() || a->GetUnits()->IsDimensionless(); }

double Snap(double x) { return IsZero(x) ? 0.0 : x; }

}  // namespace

namespace velto::studies {

SearchResult CoordinateSearch(SearchSettings s, const CriterionBatch& evaluate) {
  SearchResult r;
  const std::size_t n = s.x0.size();
  const int b = s.direction >= 0 ? 1 : -1;
  std::FILE* protocol = nullptr;
  std::string head, widthsText;
  std::vector<std::size_t> widths;
  std::vector<std::string> heads;
  if (!s.protocolFile.IsEmpty()) {
    protocol = std::fopen(platform::NativePath(s.protocolFile.ToUtf8()).c_str(), "wb");
    if (!protocol) r.protocolFailed = true;
    heads.push_back((s.names.empty() ? std::string() : s.names[0].str()) + "(" + ResText(269) + ")");
    for (std::size_t i = 0; i < n; ++i) heads.push_back(i + 1 < s.names.size() ? s.names[i + 1].str() : std::string());
    for (const std::string& h : heads) widths.push_back(std::max<std::size_t>(15, h.size()));
  }
  const auto stopped = [&] { return s.stop && s.stop->load(); };
  const auto one = [&](const std::vector<double>& x, double* f) {
    const auto out = evaluate({x}, false);
    ++r.evaluations;
    if (out.empty() || !out[0].first) return false;
    *f = out[0].second;
    return true;
  };

  std::vector<double> xB(n), xP(n), xT(n);
  for (std::size_t i = 0; i < n; ++i) xB[i] = Snap(s.x0[i]);
  double fBest = 0;
  if (!one(s.x0, &fBest)) {
    // Once more, keeping the messages that say why.
    evaluate({s.x0}, true);
    ++r.evaluations;
    r.result = 1;
    if (protocol) std::fclose(protocol);
    return r;
  }
  xP = xB;
  int phase = 1, j = 0;
  bool converged = false;
  int k = 0;
  for (; k < s.iterationLimit; ++k) {
    double fT = fBest;
    bool failed = false;
    xT = xB;
    if (phase == 2) {
      // The pattern move: the criterion after each coordinate is set; the points go out together.
      std::vector<std::vector<double>> points;
      for (std::size_t i = 0; i < n; ++i) {
        xT[i] = xP[i] + (xB[i] - xP[i]) * 2.0;
        if (xT[i] < s.lower[i] || xT[i] > s.upper[i]) xT[i] = xB[i];
        xT[i] = Snap(xT[i]);
        points.push_back(xT);
      }
      const auto out = evaluate(points, false);
      for (std::size_t i = 0; i < n && !failed; ++i) {
        ++r.evaluations;
        if (i >= out.size() || !out[i].first) failed = true;
      }
      if (!failed && !out.empty()) fT = out.back().second;
    }
    bool success = false;
    if (!failed) {
      for (std::size_t i = 0; i < n; ++i) {
        if (stopped()) {
          r.result = 1;
          break;
        }
        const double t = xT[i];
        const double h = std::pow(0.5, j) * s.steps[i];
        double f = 0;
        xT[i] = t + h;
        if (s.lower[i] < xT[i] && xT[i] < s.upper[i]) {
          xT[i] = Snap(xT[i]);
          if (one(xT, &f) && b * f > b * fT) {
            fT = f;
            continue;
          }
        }
        xT[i] = t - h;
        if (s.lower[i] < xT[i] && xT[i] < s.upper[i]) {
          xT[i] = Snap(xT[i]);
          if (one(xT, &f) && b * f > b * fT) {
            s.steps[i] = -s.steps[i];
            fT = f;
            continue;
          }
        }
        xT[i] = t;
      }
      success = r.result == 0 && b * (fT - fBest) >= kSuccess;
    }
    if (r.result == 0) {
      if (success) {
        xP = xB;
        xB = xT;
        fBest = fT;
        phase = 2;
      } else {
        if (phase == 1 && ++j > s.halvingLimit) {
          converged = true;
          break;
        }
        phase = 1;
      }
    }
    if (protocol) {
      std::string text = ResText(267) + std::to_string(k + 1) + " " + ResText(268) + std::to_string(j) + " " +
                         ResText(270) + std::to_string(r.evaluations) + "\n";
      text += Right(heads[0], widths[0]);
      for (std::size_t i = 1; i <= n; ++i) text += Right(heads[i], widths[i]) + "  ";
      text += "\n" + Right(Number(fBest), widths[0]) + "  ";
      for (std::size_t i = 1; i <= n; ++i) text += Right(Number(xT[i - 1]), widths[i]) + "  ";
      text += "\n";
      if (std::fwrite(text.data(), 1, text.size(), protocol) != text.size()) r.protocolFailed = true;
    }
    if (stopped()) {
      r.result = 1;
      break;
    }
  }
  if (!converged && r.result == 0 && k >= s.iterationLimit) r.iterationLimit = true;
  r.x.resize(n);
  for (std::size_t i = 0; i < n; ++i) r.x[i] = Snap(xB[i]);
  r.best = fBest;
  if (protocol && std::fclose(protocol) != 0) r.protocolFailed = true;
  return r;
}

}  // namespace velto::studies

OptimizeF1::OptimizeF1(int subKind, int parameterCount) : mvkCommand(subKind, parameterCount, 200) {}

bool OptimizeF1::Verify() {
  // While another study runs, the objects it uses are not checked again.
  if (mvkCommand* running = GetRunningTask(); running && running != this) {
    if (!AllUsers().Contains(running)) return true;
  }
  InfoDesk* desk = GetInfoDesk();
  const std::vector<mvkPassport*> params = ListedObjects(GetParam(2));
  const std::vector<mvkPassport*> lower = ListedObjects(GetParam(3));
  const std::vector<mvkPassport*> upper = ListedObjects(GetParam(4));
  const std::vector<mvkPassport*> steps = ListedObjects(GetParam(5));
  if (params.empty()) {
    desk->Add(3000, 16, FullName(this));
    return false;
  }
  if (lower.size() != params.size() || upper.size() != params.size() || steps.size() != params.size()) {
    desk->Add(3000, 11, FullName(this));
    return false;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    mvkPassport* v = params[i];
    double value = 0, lo = 0, hi = 0;
    if (!ValueOf(v, &value)) return false;
    if (v->IsIndirect()) {
      desk->Add(3000, 17);
      return false;
    }
    if (v->IsFlag4()) {
      desk->Add(3000, 9, FullName(v));
      return false;
    }
    mvkPassport* definition = v->GetParameterRaw(0);
    if ((definition && definition->GetType(false) != kValueType) || v->GetDependLevel(false) != 0) {
      desk->Add(3000, 10, FullName(v));
      return false;
    }
    if (v->HasReferent()) {
      mvkPassport* referent = v->GetSemantic(false);
      if (referent && referent != v) {
        desk->Add(3000, 15, FullName(v));
        return false;
      }
    }
    if (!SameDimension(lower[i], v)) {
      desk->Add(3000, 12, FullName(this), FullName(v));
      return false;
    }
    if (!ValueOf(lower[i], &lo)) return false;
    if (lo > value) {
      desk->Add(3000, 22, FullName(this), FullName(v));
      return false;
    }
    if (!SameDimension(upper[i], v)) {
      desk->Add(3000, 79, FullName(this), FullName(v));
      return false;
    }
    if (!ValueOf(upper[i], &hi)) return false;
    if (hi < value) {
      desk->Add(3000, 23, FullName(this), FullName(v));
      return false;
    }
    if (!SameDimension(steps[i], v)) {
      desk->Add(3000, 79, FullName(this), FullName(v));
      return false;
    }
  }
  double count = 0;
  if (!ValueOf(GetParam(6), &count)) return false;
  if (!Dimensionless(GetParam(6)) || count < 0) {
    desk->Add(3000, 18, FullName(this));
    return false;
  }
  if (!ValueOf(GetParam(7), &count)) return false;
  if (!Dimensionless(GetParam(7)) || count < 0) {
    desk->Add(3000, 19, FullName(this));
    return false;
  }
  // Without a criterion or a command there is nothing to optimise.
  if (!dynamic_cast<mvkBaseVariable*>(GetParam(1))) {
    desk->Add(3000, 20, FullName(this));
    return false;
  }
  auto* command = dynamic_cast<mvkCommand*>(GetParam(8));
  if (!command) {
    desk->Add(5400, 3, FullName(this));
    return false;
  }
  if (!command->CanRunInSequence()) {
    desk->Add(3000, 21, FullName(this), FullName(command));
    return false;
  }
  if (GetOwner() && !AssemblyContains(GetOwner(), command, true)) {
    desk->Add(5400, 37, FullName(this));
    return false;
  }
  return true;
}

OptimizeCoord::OptimizeCoord() : OptimizeF1(248, 9) {}

std::atomic<bool>& OptimizeCoord::StopRequested() {
  static std::atomic<bool> stop{false};
  return stop;
}

void OptimizeCoord::SetProtocolFile(const kvstring& path) { ProtocolFile() = path; }

bool OptimizeCoord::Execute(bool) {
  StopRequested() = false;
  manager* m = GetCurrentManager();
  if (m) m->DisableCommands(true);
  bool ok = false;
  {
    RunningTaskScope running(this);
    ok = Run();
  }
  if (m) m->EnableCommands(true);
  StopRequested() = false;
  return ok;
}

bool OptimizeCoord::Run() {
  InfoDesk* desk = GetInfoDesk();
  auto* kind = dynamic_cast<mvkFLAG*>(GetParam(0));
  mvkPassport* criterion = GetParam(1);
  auto* command = dynamic_cast<mvkCommand*>(GetParam(8));
  const std::vector<mvkPassport*> params = ListedObjects(GetParam(2));
  const std::vector<mvkPassport*> lower = ListedObjects(GetParam(3));
  const std::vector<mvkPassport*> upper = ListedObjects(GetParam(4));
  const std::vector<mvkPassport*> steps = ListedObjects(GetParam(5));
  const std::size_t n = params.size();
  if (!criterion || !command || n == 0 || lower.size() != n || upper.size() != n || steps.size() != n) {
    desk->Flush();
    return false;
  }
  velto::studies::SearchSettings s;
  s.x0.resize(n);
  s.steps.resize(n);
  s.lower.resize(n);
  s.upper.resize(n);
  s.names.push_back(FullName(criterion));
  for (std::size_t i = 0; i < n; ++i) {
    s.names.push_back(FullName(params[i]));
    if (!ValueOf(params[i], &s.x0[i]) || !ValueOf(steps[i], &s.steps[i]) || !ValueOf(lower[i], &s.lower[i]) ||
        !ValueOf(upper[i], &s.upper[i])) {
      desk->Flush();
      return false;
    }
  }
  s.direction = kind && kind->GetValue() != kMaximum ? -1 : 1;
  double K = 0, H = 0;
  if (!ValueOf(GetParam(7), &K) || !ValueOf(GetParam(6), &H)) {
    desk->Flush();
    return false;
  }
  s.iterationLimit = static_cast<int>(std::trunc(K));
  s.halvingLimit = static_cast<int>(std::trunc(H));
  s.protocolFile = ProtocolFile().IsEmpty() ? kvstring() : ProjectRelativeFileName(ProtocolFile());
  s.stop = &StopRequested();

  velto::studies::StudyFunction function;
  function.command = command;
  function.inputs = params;
  function.outputs = {criterion};
  const velto::studies::CriterionBatch evaluate = [&](const std::vector<std::vector<double>>& points, bool keep) {
    std::vector<std::pair<bool, double>> out;
    if (keep) {
      // The evaluation whose messages say why the start point fails.
      for (const std::vector<double>& x : points) {
        ExportFunction call(false, 0);
        call.SetCommand(command);
        call.SetInputs(params);
        call.SetOutputs({criterion});
        std::vector<double> in = x;
        double f = 0;
        ExportFunction* outer = ExportFunction::GetCurrent();
        ExportFunction::SetCurrent(&call);
        const int result = ExportFunction::Analysis(1, static_cast<int>(in.size()), in.data(), 1, &f);
        ExportFunction::SetCurrent(outer);
        out.emplace_back(result == 0, f);
      }
      return out;
    }
    for (const velto::studies::StudyOutcome& o : velto::studies::GetStudyRunner().Run(function, points, nullptr))
      out.emplace_back(o.ok && !o.outputs.empty(), o.outputs.empty() ? 0.0 : o.outputs[0]);
    return out;
  };
  const velto::studies::SearchResult result = velto::studies::CoordinateSearch(s, evaluate);
  evaluations_ = result.evaluations;
  if (result.protocolFailed) desk->Add(5300, 90, s.protocolFile);
  project* p = GetCurrentProject();
  if (result.result != 0) {
    desk->Add(5200, 67, FullName(this));
    LeaveResearch(p);
    for (mvkPassport* v : params) ClearStudy(v);
    if (p && p->Fixation(true, true)) velto::kernel::KernelSendAll(6027, 0, 0);
    desk->Flush();
    return false;
  }
  if (result.iterationLimit) desk->Add(5200, 52, FullName(this));
  optimum_ = result.x;
  best_ = result.best;
  // The optimum stays in the scalars as study values; the model is shown there.
  LeaveResearch(p);
  for (std::size_t i = 0; i < n; ++i) {
    auto* v = dynamic_cast<mvkBaseVariable*>(params[i]);
    v->SetStudyValue(result.x[i]);
    v->Verify() && v->Propagate(false, false);
  }
  const int level = desk->GetCount();
  if (p && p->Fixation(true, true)) velto::kernel::KernelSendAll(6027, 0, 0);
  mvkPassport* startingLine = p && p->GetRoot() ? p->GetRoot()->FindChild("comStartingLine") : nullptr;
  if (command != startingLine) command->Execute(false);
  desk->SetTop(level);
  std::string optimum;
  for (std::size_t i = 0; i < n; ++i)
    optimum += (i ? ", " : "") + FullName(params[i]).str() + " = " + Number(result.x[i]);
  desk->Add(5200, 53, FullName(this), Number(result.best).c_str(), kvstring(optimum));
  if (manager* m = GetCurrentManager()) m->studyId = 248;
  desk->Flush();
  return true;
}
