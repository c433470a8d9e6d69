#include "experiments/PositionTrace.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "experiments/ConditionCommands.h"
#include "kernel/Condition.h"
#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "kernel/ProjectRun.h"
#include "kernel/Run.h"
#include "kernel/RunThread.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "platform/WinControls.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"

#include <atomic>
#include <cmath>

namespace kl = velto::kernel_link;

namespace {

constexpr int kTraceFinalOnly = 131;
constexpr UINT kTraceStepShown = 6033;
constexpr int kTraceRunBack = 201;
constexpr int kTraceRunForward = 1211;
constexpr int kTraceStepField = 102;
constexpr int kTraceUpDown = 104;
constexpr double kTraceZeroTime = 1e-12;

struct TraceState {
  std::vector<mvkCondition*> conditions;
  std::vector<double> start;
  std::vector<double> increment;
  int stepCount = 20;
  std::atomic<int> step{1};
  double timeStep = 0.0;
  HWND bar = nullptr;
  mvkPassport* command = nullptr;
  project* owner = nullptr;  // the project whose conditions are listed
  std::atomic<bool> stepping{false};
};

TraceState& Trace() {
  static TraceState state;
  return state;
}

// The list belongs to the project it was made in: once another project is current (or the project has
// closed) the trace is empty.
TraceState& TraceNow() {
  TraceState& t = Trace();
  if (t.owner != GetCurrentProject() && !t.conditions.empty()) {
    t.conditions.clear();
    t.start.clear();
    t.increment.clear();
    t.command = nullptr;
    t.step = 1;
  }
  return t;
}

HWND TraceBarControl(int id) {
  HWND bar = Trace().bar;
  if (!bar || !IsWindow(bar)) return nullptr;
  for (HWND c = GetWindow(bar, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetDlgCtrlID(c) == id) return c;
  return nullptr;
}

void TraceEnableButton(int id, bool on) {
  HWND bar = Trace().bar;
  if (bar && IsWindow(bar)) SendMessage(bar, TB_ENABLEBUTTON, static_cast<WPARAM>(id), MAKELONG(on ? 1 : 0, 0));
}

// The bar as a new trace finds it: 1211 enabled, 201 disabled, the up-down over 1 … the step count.
void TraceRefreshBar() {
  ShellEnableCommand(kTraceRunForward);
  TraceEnableButton(kTraceRunBack, false);
  if (HWND updown = TraceBarControl(kTraceUpDown)) SendMessage(updown, UDM_SETRANGE32, 1, Trace().stepCount);
}

bool TraceFinalOnly(mvkPassport* command) {
  auto* flag = dynamic_cast<mvkFLAG*>(command ? command->GetParam(3) : nullptr);
  return flag && flag->GetValue() == kTraceFinalOnly;
}

void TraceSwitchAllOff(project* p) {
  for (int i = 0; i < p->GetConditionCount(); ++i)
    if (auto* c = dynamic_cast<mvkCondition*>(p->GetConditionAt(i))) c->SetOn(false);
}

void TraceState6033(int step) {
  // Receivers read the time through lParam only when the trace advances it.
  static thread_local double time = 0.0;
  time = kl::GetModelTime();
  velto::kernel::KernelSendAll(kTraceStepShown, static_cast<WPARAM>(step),
                               PosTrace::AdvancesTime() ? reinterpret_cast<LPARAM>(&time) : 0);
  if (const auto& observe = PosTrace::StepShownObserver()) observe(step);
  if (IsUiThread()) velto::kernel::KernelLocalRun();
}

void TraceProgramState(int state) {
  if (const auto& f = GetManagerServices().programState) f(state);
}

void TraceProgressText() {
  if (const auto& f = GetManagerServices().updateProgressText) f();
}

class SteppingFlag {
 public:
  SteppingFlag() { Trace().stepping = true; }
  ~SteppingFlag() { Trace().stepping = false; }
  SteppingFlag(const SteppingFlag&) = delete;
  SteppingFlag& operator=(const SteppingFlag&) = delete;
};

// The model put at step p: every value condition at its value of that step, the listed conditions on and
// the others off, the position searched; the model time grows by the time step.
bool TraceSolveAt(int p) {
  TraceState& t = TraceNow();
  project* proj = GetCurrentProject();
  if (!proj) return false;
  for (mvkCondition* c : t.conditions) {
    if (!c->IsDefined()) {
      GetInfoDesk()->Add(1900, 3, FullNameOf(c));
      return false;
    }
  }
  TraceSwitchAllOff(proj);
  for (std::size_t i = 0; i < t.conditions.size(); ++i) {
    mvkCondition* c = t.conditions[i];
    if (c->GetValueCount() == 1 && i < t.start.size()) c->SetValue(0, t.start[i] + (p - 1) * t.increment[i]);
    c->SetOn(true);
  }
  const double before = kl::GetModelTime();
  if (!proj->AssembleWithConditions(true, false)) return false;
  // While the trace runs on the run thread the views draw the bodies' display copies.
  if (const auto& sync = velto::kernel::GetModelBuilders().syncDisplayCopy)
    for (int i = 0; i < proj->GetBodyCount(); ++i) sync(proj->GetBodyAt(i));
  // The search places the model at its own time: the trace's time is set afterwards.
  kl::SetModelTime(before + t.timeStep);
  TraceProgressText();
  return true;
}

bool TraceRunProc(void* data) { return PosTrace::Run(*static_cast<bool*>(data)); }

bool TraceRunOnThread(bool forward) {
  manager* m = GetCurrentManager();
  TraceProgramState(6);
  if (m) m->DisableCommands(true);
  bool ok = false;
  {
    SteppingFlag stepping;
    PosTrace::LockCommands();
    mvkRunThread thread(TraceRunProc, &forward, 0);
    ok = thread.Go(nullptr, true);
  }
  if (m) m->EnableCommands(true);
  PosTrace::UnlockCommands();
  TraceProgramState(0);
  GetInfoDesk()->Flush();
  return ok;
}

bool TraceSingleStep(int direction) {
  TraceState& t = TraceNow();
  if (t.conditions.empty()) {
    GetInfoDesk()->AddMessage(5400, 53);
    GetInfoDesk()->Show(t.bar, 44, MB_ICONWARNING);
    return false;
  }
  const int next = t.step + direction;
  if (next < 1 || next > t.stepCount) return false;
  bool ok = false;
  {
    SteppingFlag stepping;
    PosTrace::LockCommands();
    ok = TraceSolveAt(next);
    if (ok) {
      t.step = next;
      if (project* p = GetCurrentProject()) p->ResetImages();
      TraceState6033(next);
    } else {
      GetInfoDesk()->Flush();
    }
  }
  PosTrace::UnlockCommands();
  return ok;
}

}  // namespace

namespace PosTrace {

void SetConditions(const std::vector<mvkCondition*>& conditions) {
  Trace().conditions = conditions;
  Trace().owner = GetCurrentProject();
}
const std::vector<mvkCondition*>& GetConditions() { return TraceNow().conditions; }

void SetTimeStep(double dt) { Trace().timeStep = dt; }
bool AdvancesTime() { return std::fabs(Trace().timeStep) > kTraceZeroTime; }

void SetStepCount(int n) {
  Trace().stepCount = n < 1 ? 1 : n;
  TraceRefreshBar();
}

int GetStepCount() { return Trace().stepCount; }
mvkPassport* GetCommand() { return Trace().command; }
int GetCurrentStep() { return Trace().step; }

double GetStartValue(std::size_t i) { return i < Trace().start.size() ? Trace().start[i] : 0.0; }
double GetIncrement(std::size_t i) { return i < Trace().increment.size() ? Trace().increment[i] : 0.0; }

void Prepare(mvkPassport* command) {
  TraceState& t = TraceNow();
  t.start.clear();
  t.increment.clear();
  if (!command || command != t.command)
    if (HWND field = TraceBarControl(kTraceStepField)) SendMessage(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("1"));
  t.command = command;
  t.step = 1;
  TraceRefreshBar();
  for (mvkCondition* c : t.conditions) {
    double start = 0.0, increment = 0.0;
    // Mode 0: the target is the change; 1: the final value; a condition without a value is only switched on.
    const int mode = c->GetTargetMode();
    if (c->GetValueCount() == 1 && c->GetValue(0, start) && t.stepCount > 1 && (mode == 0 || mode == 1))
      increment = (mode == 0 ? c->GetTarget() : c->GetTarget() - start) / (t.stepCount - 1);
    if (c->GetValueCount() != 1) start = 0.0;
    t.start.push_back(start);
    t.increment.push_back(increment);
  }
}

void AttachBar(HWND toolbar) {
  TraceState& t = Trace();
  t.bar = toolbar;
  t.step = 1;
  Prepare(nullptr);
  t.stepping = false;
}

void DetachBar() {
  TraceState& t = Trace();
  t.conditions.clear();
  t.bar = nullptr;
  t.start.clear();
  t.increment.clear();
  t.command = nullptr;
  t.step = 1;
}

HWND GetBar() { return Trace().bar; }

bool Step(int direction) { return TraceSolveAt(Trace().step + direction); }

bool StepForward() { return TraceSingleStep(1); }
bool StepBackward() { return TraceSingleStep(-1); }

bool RunForward() { return TraceRunOnThread(true); }
bool RunBackward() { return TraceRunOnThread(false); }

bool Run(bool forward) {
  TraceState& t = TraceNow();
  InfoDesk* desk = GetInfoDesk();
  manager* m = GetCurrentManager();
  auto& hooks = velto::kernel::GetRunHooks();
  // Without time passing between the steps the real-time display has nothing to pace by.
  if (!AdvancesTime() && hooks.pacing && hooks.pacing()) {
    desk->AddMessage(5300, 38);
    desk->Show(nullptr, 44, MB_ICONWARNING);
    return false;
  }
  if (t.conditions.empty()) {
    desk->AddMessage(5400, 53);
    desk->Show(t.bar, 44, MB_ICONWARNING);
    return false;
  }
  if (m && !m->RecordCommand(t.command)) {
    desk->Show(nullptr, 44, MB_ICONWARNING);
    return false;
  }
  const bool announcing = !TraceFinalOnly(t.command);
  const int start = t.step;
  const int last = forward ? t.stepCount : 1;
  const int direction = forward ? 1 : -1;
  int n = m ? m->runCount : 1;
  if (m) {
    if (const auto& read = GetManagerServices().readCountField; read && !read(*m, n)) {
      desk->Flush();
      return false;
    }
  }
  if (announcing) {
    TraceState6033(start);
    TraceProgressText();
    if (!RecordAcceptedState(m)) {
      desk->Flush();
      return false;
    }
  }
  if (hooks.beginRun) hooks.beginRun();
  int k = 0;
  for (int p = start + direction; forward ? p <= last : p >= last; p += direction) {
    t.step = p;
    if (!TraceSolveAt(p)) {
      // The step stays on the last position found.
      t.step = p - direction;
      desk->Flush();
      break;
    }
    const bool shown = announcing ? (k == n || p == start + direction || p == last) : p == last;
    if (shown) {
      if (project* proj = GetCurrentProject()) proj->ResetImages();
      TraceState6033(p);
      if (!RecordAcceptedState(m)) {
        desk->Flush();
        break;
      }
      if (hooks.paceOutputStep) hooks.paceOutputStep();
      k = 0;
    }
    if (IsStopRequested(true)) break;
    ++k;
  }
  if (hooks.endRun) hooks.endRun();
  return true;
}

bool IsStepping() { return Trace().stepping; }

bool CanRunForward() { return TraceNow().conditions.empty() || Trace().step < Trace().stepCount; }
bool CanRunBack() { return !TraceNow().conditions.empty() && Trace().step > 1; }

void LockCommands() {
  if (!IsUiThread()) return;
  ShellGrayCommand(kTraceRunForward);
  TraceEnableButton(kTraceRunBack, false);
}

void UnlockCommands() {
  if (!IsUiThread() || Trace().stepping) return;
  if (CanRunBack()) TraceEnableButton(kTraceRunBack, true);
  else TraceEnableButton(kTraceRunBack, false);
  if (CanRunForward()) ShellEnableCommand(kTraceRunForward);
  else ShellGrayCommand(kTraceRunForward);
  if (HWND updown = TraceBarControl(kTraceUpDown)) EnableWindow(updown, TRUE);
}

std::function<void(int)>& StepShownObserver() {
  static std::function<void(int)> observer;
  return observer;
}

}  // namespace PosTrace
