#include "experiments/ExportFunction.h"

#include "experiments/Command.h"
#include "kernel/KernelShell.h"
#include "kernel/RunThread.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Variables.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <vector>

namespace kl = velto::kernel_link;

namespace {

using velto::kinds::kScalarType;
using velto::kinds::kSensorType;
using velto::kinds::kListType;

ExportFunction* g_current = nullptr;

// The elements of a list object as stored; a single object stands for itself.
std::vector<mvkPassport*> Elements(mvkPassport* list) {
  std::vector<mvkPassport*> out;
  if (!list) return out;
  if (list->GetType(false) != kListType) return {list};
  for (int i = 0; i < list->GetParameterCount(); ++i)
    if (mvkPassport* item = list->GetParameterRaw(static_cast<std::int16_t>(i))) out.push_back(item);
  return out;
}

void ExportProgramState(int state) {
  kl::SetProgramState(state);
  if (const auto& f = GetManagerServices().programState) f(state);
}

// The object checked again after a change of its value, and everything that depends on it (a spring
// takes its stiffness anew from the scalar that gives it).
bool VerifyInProject(mvkPassport* obj) { return obj->Verify() && obj->Propagate(false, false); }

// Back to the scalar's own value, for it and everything that depends on it.
void ClearStudy(mvkBaseVariable* scalar) {
  if (!scalar->IsStudyMarked()) return;
  scalar->ClearStudyMark();
  VerifyInProject(scalar);
}

// Whether the run keeps the variable's value: it is one of the sensors the project indexed when it was
// fixed.
bool InSensorIndex(const project& p, mvkPassport* v) {
  for (int i = 0; i < p.GetSensorCount(); ++i)
    if (const mvkPassport* s = p.GetSensorAt(i); s == v || (s && s == v->Dereference())) return true;
  return false;
}

// Prepares the project for a computation and says so: research begins.
bool Prepare(project* p) {
  if (!p->Fixation(true, true)) return false;
  velto::kernel::KernelSendAll(6027, 0, 0);
  return true;
}

}  // namespace

ExportFunction::ExportFunction(bool ownThread, int priority) {
  if (ownThread) thread_ = std::make_unique<mvkRunThread>(&ExportFunction::ThreadProc, this, priority);
}

ExportFunction::~ExportFunction() = default;

void ExportFunction::SetEnter(mvkPassport* list) {
  std::vector<mvkPassport*> items = Elements(list);
  if (!items.empty() && items[0]->GetType(false) != kScalarType)
    ReportError("ExportFunction.SetExit:тип объекта д.б. SCALAR"_kv);
  inputs_ = std::move(items);
}

void ExportFunction::SetExit(mvkPassport* list) {
  std::vector<mvkPassport*> items = Elements(list);
  if (!items.empty() && items[0]->GetType(false) != kSensorType)
    ReportError("ExportFunction.SetExit:тип объекта д.б. SENSOR"_kv);
  outputs_ = std::move(items);
}

ExportFunction* ExportFunction::GetCurrent() { return g_current; }
void ExportFunction::SetCurrent(ExportFunction* f) { g_current = f; }

bool ExportFunction::ThreadProc(void* self) { return static_cast<ExportFunction*>(self)->Evaluate(); }

int ExportFunction::Analysis(int keepMessages, int n_in, double* in, int n_out, double* out) {
  ExportFunction* f = g_current;
  if (!f) ReportError("ExportFunction.Analysis:неопределены данные для вызова функции"_kv);
  f->keepMessages_ = keepMessages;
  f->nIn_ = n_in;
  f->in_ = in;
  f->nOut_ = n_out;
  f->out_ = out;
  if (f->thread_) {
    // A run thread runs once: each evaluation gets a fresh one.
    f->thread_ = std::make_unique<mvkRunThread>(&ExportFunction::ThreadProc, f, 0);
    return f->thread_->Go(nullptr, true) ? 0 : 1;
  }
  return f->Evaluate() ? 0 : 1;
}

int ExportFunction::Call(mvkPassport* inputs, mvkPassport* outputs, mvkCommand* command, int keepMessages, double* in,
                         double* out, bool ownThread) {
  ExportFunction local(ownThread, 0);
  local.SetCommand(command);
  local.SetEnter(inputs);
  local.SetExit(outputs);
  ExportFunction* outer = g_current;
  g_current = &local;
  struct Restore {
    ExportFunction* outer;
    ~Restore() { g_current = outer; }
  } restore{outer};
  return Analysis(keepMessages, local.GetInputCount(), in, local.GetOutputCount(), out);
}

bool ExportFunction::Evaluate() {
  InfoDesk* desk = GetInfoDesk();
  const int level = desk ? desk->GetCount() : 0;
  // Kept messages stay pending for the caller, who reports them with the outcome: the preparations
  // below (which show what is pending) do not take them to the output window.
  struct DeskHold {
    InfoDesk* held;
    explicit DeskHold(InfoDesk* d) : held(d) {
      if (held) held->Hold();
    }
    ~DeskHold() {
      if (held) held->Release();
    }
  } hold(keepMessages_ != 0 ? desk : nullptr);
  project* p = GetCurrentProject();
  if (!p) return false;
  bool failed = false;
  if (p->IsFixed()) {
    kl::SetModelTime(0.0);
    p->GearUndo();
    velto::kernel::KernelSendAll(6035, 0, 0);
  }
  // New values, each checked by its own object.
  const int n = std::min<int>(nIn_, static_cast<int>(inputs_.size()));
  for (int i = 0; i < n; ++i) {
    mvkPassport* input = inputs_[static_cast<std::size_t>(i)];
    auto* scalar = dynamic_cast<mvkBaseVariable*>(input);
    if (!scalar) {
      failed = true;
      continue;
    }
    scalar->SetStudyValue(in_[i]);
    if (VerifyInProject(scalar)) {
      velto::kernel::KernelSendAll(6036, 0, reinterpret_cast<LPARAM>(input));
    } else {
      ClearStudy(scalar);
      failed = true;
    }
  }
  if (!failed) {
    if (Prepare(p))
      ExportProgramState(0);
    else
      failed = true;
  } else if (!p->IsFixed()) {
    Prepare(p);
  }
  if (failed && !p->IsFixed()) {
    // Back to the scalars' own values for a consistent research.
    for (mvkPassport* input : inputs_)
      if (auto* scalar = dynamic_cast<mvkBaseVariable*>(input)) ClearStudy(scalar);
    Prepare(p);
  }
  if (!failed && command_) {
    mvkPassport* startingLine = p->GetRoot() ? p->GetRoot()->FindChild("comStartingLine") : nullptr;
    if (command_ != startingLine && !command_->Execute(false)) failed = true;
  }
  if (!failed) {
    const int m = std::min<int>(nOut_, static_cast<int>(outputs_.size()));
    for (int j = 0; j < m; ++j) {
      auto* sensor = dynamic_cast<mvkBaseVariable*>(outputs_[static_cast<std::size_t>(j)]);
      bool has = false;
      try {
        // The run keeps the values of the sensors of the project's index; one outside it (the compiled
        // sensor of a logical condition, which nothing uses) is computed here for the state the run
        // ended in.
        if (sensor && kl::IsResearch() && !InSensorIndex(*p, sensor)) {
          sensor->Invalidate();
          sensor->Update();
        }
        has = sensor && sensor->GetCachedValue(&out_[j]);
      } catch (const VeltoException&) {
        has = false;
      }
      if (!has) {
        if (desk) desk->Add(1300, 28, FullNameOf(outputs_[static_cast<std::size_t>(j)]));
        failed = true;
        break;
      }
    }
  }
  if (!keepMessages_ && desk) desk->SetTop(level);
  return !failed;
}
