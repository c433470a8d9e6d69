#include "experiments/DynamicsCommands.h"

#include "experiments/FileCommands.h"

#include "files/JournalSerialize.h"
#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "kernel/Run.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/catalogue/Registries.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <cmath>

namespace kl = velto::kernel_link;

namespace {

double g_runStartTime = 0.0;

// The status line's program state (also the kernel's).
void ProgramState(int state) {
  kl::SetProgramState(state);
  if (const auto& f = GetManagerServices().programState) f(state);
}

// The current value of parameter i; false when it gives none.
bool ParamValue(mvkPassport* cmd, int i, double* out) {
  auto* v = dynamic_cast<mvkBaseVariable*>(cmd->GetParam(i));
  return v && v->GetCachedValue(out);
}

// A time; a bare number becomes one, read in the time unit of the current unit system.
bool IsTime(mvkPassport* obj) { return obj->ChangeUnits(saUnits(1.0, 0, 0, 1, 0, 0, 0, 3)); }

bool IsDimensionless(mvkPassport* obj) {
  const saUnits* u = obj->GetUnits();
  return !u || u->IsDimensionless();
}

bool AllGiven(mvkPassport* cmd, int count) {
  for (int i = 0; i < count; ++i)
    if (!cmd->GetParam(i)) return false;
  return true;
}

bool IsConstStepMethod(int method) {
  for (const IntegrationMethodRow* r = GetConstStepMethods(); r->subtype != 0; ++r)
    if (r->methodIndex == method) return true;
  return false;
}

bool IsAutoStepMethod(int method) {
  for (const IntegrationMethodRow* r = GetAutoStepMethods(); r->subtype != 0; ++r)
    if (r->methodIndex == method) return true;
  return false;
}

// The user commands are locked for a computation's time.
class CommandLock {
 public:
  explicit CommandLock(manager* m) : m_(m) {
    if (m_) m_->DisableCommands();
  }
  ~CommandLock() {
    if (m_) m_->EnableCommands();
  }
  CommandLock(const CommandLock&) = delete;
  CommandLock& operator=(const CommandLock&) = delete;

 private:
  manager* m_;
};

manager* CurrentManager() {
  project* p = GetCurrentProject();
  return p && p->GetManager() ? p->GetManager() : GetCurrentManager();
}

}  // namespace

// ===== ComDynamics =====

ComDynamics::ComDynamics(int subKind, int parameterCount) : mvkCommand(subKind, parameterCount, 302) {}

ComDynamics::~ComDynamics() = default;

double ComDynamics::GetDuration() {
  manager* m = CurrentManager();
  return m ? m->runDuration : 0.0;
}

bool ComDynamics::CanExecute() {
  manager* m = CurrentManager();
  return mvkCommand::CanExecute() && !(m && m->IsJournalView());
}

int ComDynamics::GetProgress() { return GetDynamicsProgress(); }

void ComDynamics::CheckState(const char* who) {
  manager* m = CurrentManager();
  if (!GetCurrentProject() || !kl::IsResearch() || (m && m->IsJournalView()))
    ReportError(kvstring(who) + ".Execute:команду нельзя выполнить"_kv);
}

bool ComDynamics::RunWithManagerSettings() {
  manager* m = CurrentManager();
  RunningTaskScope running(this);
  CommandLock lock(m);
  return velto::experiments::RunDynamics(m);
}

ComDynamicsSys::ComDynamicsSys() : ComDynamics(224, 0) { MarkSystem(this); }

bool ComDynamicsSys::Execute(bool) {
  CheckState("ComDynamics");
  return RunWithManagerSettings();
}

namespace {
velto::experiments::DynamicsCommandEditor g_dynamicsEditor = nullptr;
}  // namespace

bool ComDynamicsAuto::Edit() { return g_dynamicsEditor ? g_dynamicsEditor(this) : ComDynamics::Edit(); }
bool ComDynamicsConst::Edit() { return g_dynamicsEditor ? g_dynamicsEditor(this) : ComDynamics::Edit(); }

ComDynamicsAuto::ComDynamicsAuto(int subKind) : ComDynamics(subKind, 6) {
  methodIndex = GetMethodIndexForKind(subKind);
}

double ComDynamicsAuto::GetDuration() {
  double d = 0.0;
  return GetParam(0) && ParamValue(this, 0, &d) ? d : ComDynamics::GetDuration();
}

bool ComDynamicsAuto::Verify() {
  if (!AllGiven(this, 6)) return true;
  const kvstring name = FullNameOf(this);
  if (!IsTime(GetParam(0))) {
    GetInfoDesk()->Add(3000, 41, name);
    return false;
  }
  static constexpr int kStepMessages[3] = {15, 17, 19};
  for (int i = 1; i <= 3; ++i)
    if (!IsTime(GetParam(i))) {
      GetInfoDesk()->AddMessage(5400, kStepMessages[i - 1]);
      return false;
    }
  for (int i = 4; i <= 5; ++i)
    if (!IsDimensionless(GetParam(i))) {
      GetInfoDesk()->AddMessage(5400, i == 4 ? 20 : 21);
      return false;
    }
  double v[6];
  for (int i = 0; i < 6; ++i)
    if (!ParamValue(this, i, &v[i])) return false;
  const double duration = v[0], h0 = v[1], hmin = v[2], hmax = v[3], absTol = v[4], relTol = v[5];
  int number = 0;
  if (duration <= 0.0) {
    GetInfoDesk()->AddMessage(3000, 42);
    return false;
  }
  if (h0 <= 0.0)
    number = 16;
  else if (hmin <= 0.0)
    number = 18;
  else if (hmax < hmin)
    number = 22;
  else if (absTol < 0.0)
    number = 23;
  else if (relTol < 0.0)
    number = 24;
  if (number != 0) {
    GetInfoDesk()->AddMessage(5400, number);
    return false;
  }
  if (h0 > duration && hmin > duration) {
    GetInfoDesk()->Add(3000, 77, name);
    return false;
  }
  return true;
}

bool ComDynamicsAuto::Execute(bool) {
  CheckState("ComDynamics");
  // The checks give bare numbers their units before the values are taken.
  if (!Verify()) return false;
  manager* m = CurrentManager();
  double v[5];
  for (int i = 0; i < 5; ++i)
    if (!ParamValue(this, i + 1, &v[i])) return false;
  if (m) {
    m->initialStep = v[0];
    m->minStep = v[1];
    m->maxStep = v[2];
    m->absTolerance = v[3];
    m->relTolerance = v[4];
    m->methodIndex = methodIndex;
    m->runDuration = GetDuration();
  }
  return RunWithManagerSettings();
}

ComDynamicsConst::ComDynamicsConst(int subKind) : ComDynamics(subKind, 2) {
  methodIndex = GetMethodIndexForKind(subKind);
}

double ComDynamicsConst::GetDuration() {
  double d = 0.0;
  return GetParam(0) && ParamValue(this, 0, &d) ? d : ComDynamics::GetDuration();
}

bool ComDynamicsConst::Verify() {
  if (!AllGiven(this, 2)) return true;
  const kvstring name = FullNameOf(this);
  if (!IsTime(GetParam(0))) {
    GetInfoDesk()->Add(3000, 41, name);
    return false;
  }
  if (!IsTime(GetParam(1))) {
    GetInfoDesk()->Add(3000, 42, name);
    return false;
  }
  double duration = 0.0, step = 0.0;
  if (!ParamValue(this, 0, &duration) || !ParamValue(this, 1, &step)) return false;
  if (duration <= 0.0) {
    GetInfoDesk()->AddMessage(3000, 42);
    return false;
  }
  if (step <= 0.0) {
    GetInfoDesk()->AddMessage(5400, 26);
    return false;
  }
  if (duration < step) {
    GetInfoDesk()->Add(3000, 77, name);
    return false;
  }
  return true;
}

bool ComDynamicsConst::Execute(bool) {
  CheckState("ComDynamics");
  if (!Verify()) return false;
  manager* m = CurrentManager();
  double step = 0.0;
  if (!ParamValue(this, 1, &step)) return false;
  if (m) {
    m->initialStep = step;
    m->methodIndex = methodIndex;
    m->runDuration = GetDuration();
  }
  return RunWithManagerSettings();
}

// ===== ComStartingLine =====

ComStartingLine::ComStartingLine() : mvkCommand(241, 0, 303) { MarkSystem(this); }

bool ComStartingLine::Execute(bool interactive) {
  project* p = GetCurrentProject();
  if (!p || !kl::IsResearch()) ReportError("ComStartingLine.Execute:команду нельзя выполнить"_kv);
  manager* m = CurrentManager();
  JournalSerialize* journal = m ? m->GetJournal() : nullptr;
  if (journal && journal->GetFrameCount() > 0) {
    if (interactive && kl::IsUiThread()) {
      GetInfoDesk()->AddMessage(5400, 98);
      if (GetInfoDesk()->Show(nullptr, 44, MB_YESNO) != IDYES) return false;
    } else {
      GetInfoDesk()->Add(5300, 68, FullNameOf(this));
    }
    if (m) m->TruncateJournals();
  }
  RunningTaskScope running(this);
  ProgramState(9);
  // Whatever fails below, the status line does not stay in its busy state.
  struct StateBack {
    ~StateBack() { ProgramState(0); }
  } stateBack;
  if (m && !std::isfinite(m->runDuration)) return false;
  kl::SetStateNumber(1.0);
  kl::SetModelTime(0.0);
  p->GearUndo();
  velto::kernel::KernelSendAll(6035, 0, 0);
  if (!p->Fixation(true, true)) return false;
  p->ResetImages();
  velto::kernel::KernelSendAll(6027, 0, 0);
  velto::kernel::KernelSendAll(6031, 0, 0);
  GetInfoDesk()->Flush();
  return true;
}

// ===== ComEquilibrium =====

ComEquilibrium::ComEquilibrium() : mvkCommand(243, 1, 307) {}

bool ComEquilibrium::CanExecute() {
  manager* m = CurrentManager();
  return mvkCommand::CanExecute() && !(m && m->IsJournalView());
}

std::vector<mvkPassport*> ComEquilibrium::GetConditions() {
  mvkPassport* given = GetParam(0);
  if (!given) return {};
  if (given->GetType(false) == 103) return {given};
  std::vector<mvkPassport*> out;
  for (mvkPassport* c : ListedObjects(given))
    if (c && c->GetType(false) == 103) out.push_back(c);
  return out;
}

bool ComEquilibrium::Execute(bool) {
  manager* m = CurrentManager();
  if (!GetCurrentProject() || !kl::IsResearch() || (m && m->IsJournalView()))
    ReportError("ComEquilibrium.Execute:команду нельзя выполнить"_kv);
  if (!m) return false;
  // Without conditions the search takes the whole free model as it is.
  const std::vector<mvkPassport*> conditions = GetConditions();
  RunningTaskScope running(this);
  CommandLock lock(m);
  // The command's conditions serve this search only; the manager's own choice comes back afterwards.
  const std::vector<mvkPassport*> chosen = m->stateConditions;
  m->SetStateConditions(conditions);
  const bool ok = m->RunEquilibrium(conditions.empty());
  m->SetStateConditions(chosen);
  return ok;
}

// ===== ComForceAndAcc =====

ComForceAndAcc::ComForceAndAcc() : mvkCommand(244, 0, 308) { MarkSystem(this); }

bool ComForceAndAcc::Execute(bool) {
  project* p = GetCurrentProject();
  if (!p || !kl::IsResearch()) ReportError("ComForceAndAcc.Execute:команду нельзя выполнить"_kv);
  manager* m = CurrentManager();
  if (m && !m->RecordCommand(this)) {
    GetInfoDesk()->Show(nullptr, 44, MB_ICONWARNING);
    return false;
  }
  int code = 1;
  {
    RunningTaskScope running(this);
    CommandLock lock(m);
    ProgramState(5);
    if (mvkGearModel* model = p->GetModel()) {
      constexpr double kTolerance = 0.001;
      velto::kernel_link::ComputingScope computing;
      model->ResetConstraintStates();
      code = model->ComputeForcesAndAccelerations(kTolerance, 0);
      // A state the constraints refuse is computed again in the second pass.
      if (code == 0 && !model->CheckConstraintSteps(kTolerance)) code = model->ComputeForcesAndAccelerations(kTolerance, 1);
    }
    ProgramState(0);
    p->ResetImages();
  }
  if (code == 0) {
    if (!m || m->WriteJournalFrames()) {
      velto::kernel::KernelSendAll(6030, 0, 0);
      return true;
    }
  }
  GetInfoDesk()->Flush();
  return false;
}

// ===== Main dynamics command, progress, the normal dynamics =====

void SetActiveDynamicsCommand(mvkCommand* command) {
  project* p = GetCurrentProject();
  if (p) {
    for (mvkPassport* c : std::vector<mvkPassport*>(p->GetCommands()))
      if (c->GetSubtype() >= 224 && c->GetSubtype() <= 239) p->RemoveCommand(c);
    if (command) p->AddCommand(command);
    p->RescanCommands();
  }
  auto* dyn = dynamic_cast<ComDynamics*>(command);
  if (!dyn || dyn->GetSubtype() == 224 || dyn->IsFlag4()) return;
  manager* m = CurrentManager();
  // The checks give bare numbers their units; settings that fail them are not taken.
  if (!m || !dyn->Verify()) return;
  if (IsConstStepMethod(dyn->methodIndex)) {
    double step = 0.0;
    if (ParamValue(dyn, 1, &step)) m->constantStep = step;
  } else if (IsAutoStepMethod(dyn->methodIndex)) {
    double v[5];
    for (int i = 0; i < 5; ++i)
      if (!ParamValue(dyn, i + 1, &v[i])) return;
    m->initialStep = v[0];
    m->minStep = v[1];
    m->maxStep = v[2];
    m->absTolerance = v[3];
    m->relTolerance = v[4];
  }
}

int GetDynamicsProgress() {
  manager* m = CurrentManager();
  if (!m || !(m->runDuration > 0.0)) return 0;
  return static_cast<int>(std::floor(100.0 * (kl::GetModelTime() - g_runStartTime) / m->runDuration));
}

namespace velto::experiments {

void SetDynamicsCommandEditor(DynamicsCommandEditor editor) { g_dynamicsEditor = editor; }

double GetRunStartTime() { return g_runStartTime; }

bool RunDynamics(manager* m) {
  if (!m || !m->GetProject()) return false;
  project* p = m->GetProject();
  if (!p->GetModel() && !p->MakeModel()) {
    GetInfoDesk()->Flush();
    return false;
  }
  // The integrator follows the settings the command has just put into the manager.
  m->DropIntegrator();
  g_runStartTime = kl::GetModelTime();
  return m->RunDynamics();
}

}  // namespace velto::experiments
