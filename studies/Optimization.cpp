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
#include "desk/VeltoError.h"
#include "numerics/Tolerance.h"
#include "platform/WinFiles.h"

#include <algorithm>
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
using velto::studies::DimensionOf;

namespace {

using velto::kinds::kValueType;
constexpr int kMaximum = 91;
constexpr double kSuccess = 1e-5;

using velto::kinds::kCommandType;

velto::studies::OptimizationWindow& OptEditorWindow() {
  static velto::studies::OptimizationWindow window;
  return window;
}

velto::studies::OptimizationWindow& OptRunWindow() {
  static velto::studies::OptimizationWindow window;
  return window;
}

std::string OptTrimmed(const std::string& text) {
  const std::size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
}

// The text a bound or a step is shown with: its name, or the defining text of an unnamed value.
std::string BoundText(mvkPassport* obj) {
  if (!obj) return {};
  if (obj->GetNameIndex() != -1) return FullName(obj).ToUtf8();
  if (auto* value = dynamic_cast<mvkBaseVariable*>(obj)) return OptTrimmed(value->GetText().ToUtf8());
  return {};
}

// A count's value truncated to an integer; `missing` without a value.
long CountOf(mvkPassport* obj, long missing) {
  double x = 0;
  return ValueOf(obj, &x) && std::isfinite(x) ? static_cast<long>(std::trunc(x)) : missing;
}

// The unsigned number at the start of a digits-only field (0 when there is none).
unsigned long FieldCount(const std::string& text) {
  const std::string t = OptTrimmed(text);
  std::size_t i = 0;
  unsigned long n = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9' && n < 100000000ul; ++i) n = n * 10 + static_cast<unsigned long>(t[i] - '0');
  return n;
}

// Two objects count as the same value: the same object, or two unnamed values equal within the zero
// tolerance and of one dimension.
bool SameValue(mvkPassport* a, mvkPassport* b) {
  if (a == b) return true;
  if (!a || !b || !a->IsIndirect() || !b->IsIndirect()) return false;
  double x = 0, y = 0;
  return ValueOf(a, &x) && ValueOf(b, &y) && SameDimension(a, b) && IsZero(x - y);
}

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
    if (s.evaluated) s.evaluated();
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
  if (s.pointShown) s.pointShown(fBest, xB);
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
      if (s.evaluated) s.evaluated();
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
        if (s.pointShown) s.pointShown(fBest, xB);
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
    // A step of zero never leaves the start, a negative one turns the search around: neither searches.
    double step = 0;
    if (!ValueOf(steps[i], &step)) return false;
    if (!(step > 0)) {
      desk->Add(3000, 13, FullName(this), FullName(v), kvstring(Number(step).c_str()));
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

bool OptimizeF1::Edit() {
  if (!OptEditorWindow()) return mvkCommand::Edit();
  return OptEditorWindow()(this);
}

OptimizeF1::EditRecord OptimizeF1::ReadEdit() {
  EditRecord r;
  if (GetNameIndex() != -1) {
    r.name = GetName().ToUtf8();
  } else if (project* p = GetCurrentProject(); p && p->GetRoot()) {
    kvstring generated;
    p->GenerateName(generated, p->GetRoot()->GetTableObject(), kCommandType);
    r.name = generated.ToUtf8();
  }
  if (mvkPassport* command = GetParam(8)) r.command = FullName(command).ToUtf8();
  const std::vector<mvkPassport*> params = ListedObjects(GetParam(2));
  const std::vector<mvkPassport*> lower = ListedObjects(GetParam(3));
  const std::vector<mvkPassport*> upper = ListedObjects(GetParam(4));
  const std::vector<mvkPassport*> steps = ListedObjects(GetParam(5));
  for (std::size_t i = 0; i < params.size(); ++i)
    r.rows.push_back({params[i], i < lower.size() ? BoundText(lower[i]) : std::string(),
                      i < upper.size() ? BoundText(upper[i]) : std::string(),
                      i < steps.size() ? BoundText(steps[i]) : std::string()});
  r.criterion = GetParam(1);
  auto* kind = dynamic_cast<mvkFLAG*>(GetParam(0));
  r.maximum = !kind || kind->GetValue() == kMaximum;
  r.halvings = std::to_string(CountOf(GetParam(6), 1));
  r.limit = std::to_string(CountOf(GetParam(7), 100));
  return r;
}

bool OptimizeF1::NewRow(mvkPassport* scalar, EditRow* row) {
  if (!scalar || !velto::model::IsCompatibleType(121, scalar)) return false;
  InfoDesk* desk = GetInfoDesk();
  if (scalar->IsFlag4()) {
    desk->Add(3000, 9, FullName(scalar));
    return false;
  }
  mvkPassport* definition = scalar->GetParameterCount() > 0 ? scalar->GetParameterRaw(0) : nullptr;
  if ((definition && definition->GetType(false) != kValueType) || scalar->GetDependLevel(false) != 0) {
    desk->Add(3000, 10, FullName(scalar));
    return false;
  }
  double value = 0;
  if (!ValueOf(scalar, &value)) return false;
  const saUnits dimension = DimensionOf(scalar);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%12.5e", ToCurrentUnits(dimension, value));
  const std::string unit = OptTrimmed(dimension.GetUnitsText().ToUtf8());
  row->scalar = scalar;
  row->lower = row->upper = std::string(buf) + " " + unit;
  row->step = "0.0 " + unit;
  return true;
}

bool OptimizeF1::CheckPickedCommand(mvkPassport* command) {
  project* p = GetCurrentProject();
  if (!p || !command) return false;
  p->Renumber(true);
  if (command->GetNumber() >= GetNumber()) {
    GetInfoDesk()->AddMessage(5400, 8);
    return false;
  }
  auto* c = dynamic_cast<mvkCommand*>(command);
  if (!c || !c->CanRunInSequence()) {
    GetInfoDesk()->Add(3000, 21, FullName(this), FullName(command));
    return false;
  }
  return true;
}

bool OptimizeF1::ApplyEdit(const EditRecord& edit, bool* changed) {
  if (changed) *changed = false;
  project* p = GetCurrentProject();
  InfoDesk* desk = GetInfoDesk();
  if (!p || !p->GetRoot()) return false;
  mvkPassport* root = p->GetRoot();
  p->Renumber(true);
  const int own = GetNumber();

  // The checks that need no new object, in the order the user meets them.
  const kvstring newName = kvstring::FromUtf8(OptTrimmed(edit.name));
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
  const std::string commandText = OptTrimmed(edit.command);
  mvkPassport* command = commandText.empty() ? nullptr : root->FindChild(kvstring::FromUtf8(commandText));
  if (!command || command->GetType(false) != kCommandType) {
    desk->Add(5400, 3, newName);
    return false;
  }
  if (command->GetNumber() >= own) {
    desk->AddMessage(5400, 8);
    return false;
  }
  if (edit.rows.empty()) {
    desk->Add(3000, 16, newName);
    return false;
  }
  if (!edit.criterion) {
    desk->Add(3000, 20, newName);
    return false;
  }

  // The objects of the texts: a text that is unchanged keeps its object, a name finds the named object,
  // another text makes an unnamed value before this command. Everything made here goes again when the
  // edit is refused further on.
  std::vector<mvkPassport*> made;
  const auto rollback = [&]() {
    for (auto it = made.rbegin(); it != made.rend(); ++it) p->Remove(*it);
    p->Renumber(true);
    return false;
  };
  const auto adopt = [&](mvkPassport* obj) {
    mvkPassport::MarkAnonymous(obj, false);
    if (!obj->GetOwner()) root->SetChild(obj, false);
    p->InsertBefore(this, obj);
    made.push_back(obj);
  };
  const auto valueOf = [&](const std::string& typed, mvkPassport* previous) -> mvkPassport* {
    const std::string text = OptTrimmed(typed);
    if (previous && !text.empty() && BoundText(previous) == text) return previous;
    if (text.empty()) return nullptr;
    const int level = desk->GetCount();
    mvkPassport* named = root->FindChild(kvstring::FromUtf8(text));
    mvkPassport* obj = named ? named : velto::model::FindOrMakeScalar(text, root);
    desk->SetTop(level);
    if (obj && !named && obj->IsIndirect()) {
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
  const auto countOf = [&](const std::string& typed, mvkPassport* previous) -> mvkPassport* {
    const unsigned long n = FieldCount(typed);
    if (previous && CountOf(previous, -1) == static_cast<long>(n)) return previous;
    return valueOf(std::to_string(n), nullptr);
  };

  mvkPassport* before[9];
  for (int i = 0; i < 9; ++i) before[i] = GetParameterRaw(static_cast<std::int16_t>(i));
  mvkPassport* halvings = countOf(edit.halvings, GetParam(6));
  if (!halvings) {
    desk->AddMessage(5400, 7);
    return rollback();
  }
  const std::vector<mvkPassport*> previousLists[4] = {ListedObjects(GetParam(2)), ListedObjects(GetParam(3)),
                                                      ListedObjects(GetParam(4)), ListedObjects(GetParam(5))};
  std::vector<mvkPassport*> lists[4];
  for (std::size_t i = 0; i < edit.rows.size(); ++i) {
    const EditRow& row = edit.rows[i];
    // The previous bounds of the same scalar, kept when their texts are unchanged.
    mvkPassport* kept[3] = {nullptr, nullptr, nullptr};
    for (std::size_t k = 0; k < previousLists[0].size(); ++k)
      if (previousLists[0][k] == row.scalar)
        for (int c = 0; c < 3; ++c)
          if (k < previousLists[c + 1].size()) kept[c] = previousLists[c + 1][k];
    mvkPassport* lo = valueOf(row.lower, kept[0]);
    mvkPassport* hi = lo ? valueOf(row.upper, kept[1]) : nullptr;
    mvkPassport* step = hi ? valueOf(row.step, kept[2]) : nullptr;
    if (!lo || !hi || !step) {
      desk->AddMessage(5400, 7);
      return rollback();
    }
    lists[0].push_back(row.scalar);
    lists[1].push_back(lo);
    lists[2].push_back(hi);
    lists[3].push_back(step);
  }
  mvkPassport* limit = countOf(edit.limit, GetParam(7));
  if (!limit) {
    desk->AddMessage(5400, 7);
    return rollback();
  }
  mvkPassport* newLists[4];
  for (int c = 0; c < 4; ++c) {
    auto* list = new mvkList(static_cast<int>(lists[c].size()));
    for (std::size_t i = 0; i < lists[c].size(); ++i) list->SetParameter(static_cast<std::int16_t>(i), lists[c][i], false);
    adopt(list);
    newLists[c] = list;
  }
  const int kindValue = edit.maximum ? kMaximum : kMaximum + 1;
  auto* previousKind = dynamic_cast<mvkFLAG*>(GetParam(0));
  mvkPassport* kind = previousKind;
  if (!previousKind || previousKind->GetValue() != kindValue) {
    auto* flag = new mvkFLAG(8, 0);
    flag->Set(kindValue);
    adopt(flag);
    kind = flag;
  }

  // The command takes the new parameters; a refused Build puts the previous ones back.
  mvkPassport* after[9] = {kind, edit.criterion, newLists[0], newLists[1], newLists[2], newLists[3], halvings, limit, command};
  for (int i = 0; i < 9; ++i) SetParameter(static_cast<std::int16_t>(i), after[i], false);
  if (!Build()) {
    for (int i = 0; i < 9; ++i) SetParameter(static_cast<std::int16_t>(i), before[i], false);
    return rollback();
  }

  // Accepted: what changed, then the previous lists and the values no longer used go.
  bool differs = renamed || before[8] != command || !SameValue(before[7], limit) || !SameValue(before[6], halvings);
  for (int c = 0; c < 4 && !differs; ++c) {
    differs = previousLists[c].size() != lists[c].size();
    for (std::size_t i = 0; i < lists[c].size() && !differs; ++i) differs = !SameValue(previousLists[c][i], lists[c][i]);
  }
  if (!differs) differs = kind != previousKind || before[1] != edit.criterion;
  std::vector<mvkPassport*> unused;
  for (int c = 2; c <= 5; ++c)
    if (before[c] && before[c]->IsIndirect() && !before[c]->HasUsers()) p->Remove(before[c]);
  for (int c = 1; c < 4; ++c) unused.insert(unused.end(), previousLists[c].begin(), previousLists[c].end());
  unused.push_back(before[0]);
  unused.push_back(before[6]);
  unused.push_back(before[7]);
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

OptimizeCoord::OptimizeCoord() : OptimizeF1(248, 9) {}

std::atomic<bool>& OptimizeCoord::StopRequested() {
  static std::atomic<bool> stop{false};
  return stop;
}

void OptimizeCoord::SetProtocolFile(const kvstring& path) { ProtocolFile() = path; }

bool OptimizeCoord::Execute(bool interactive) {
  if (interactive && OptRunWindow()) {
    if (!Build()) {
      GetInfoDesk()->Flush();
      return false;
    }
    StopRequested() = false;
    const bool ok = OptRunWindow()(this);
    StopRequested() = false;
    return ok;
  }
  return Search(nullptr, nullptr);
}

bool OptimizeCoord::Search(const std::function<void(double, const std::vector<double>&)>& pointShown,
                           const std::function<void()>& evaluated) {
  StopRequested() = false;
  manager* m = GetCurrentManager();
  if (m) m->DisableCommands(true);
  bool ok = false;
  {
    RunningTaskScope running(this);
    ok = Run(pointShown, evaluated);
  }
  if (m) m->EnableCommands(true);
  StopRequested() = false;
  return ok;
}

bool OptimizeCoord::Run(const std::function<void(double, const std::vector<double>&)>& pointShown,
                        const std::function<void()>& evaluated) {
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
  s.pointShown = pointShown;
  s.evaluated = evaluated;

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

namespace velto::studies {

void SetOptimizationEditor(OptimizationWindow editor) { OptEditorWindow() = std::move(editor); }
void SetOptimizationRunWindow(OptimizationWindow window) { OptRunWindow() = std::move(window); }

}  // namespace velto::studies
