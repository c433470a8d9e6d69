// Helpers of the kernel tests: a guard that saves and restores the program-wide run state a test touches,
// and small ODE systems with analytic solutions.
#pragma once

#include "kernel/Integrator.h"
#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "kernel/Run.h"
#include "model/Manager.h"
#include "model/KernelLink.h"
#include "desk/InfoDesk.h"

#include <cmath>
#include <functional>
#include <vector>

namespace velto::test {

// Saves and restores the multithreaded setting, the program state, the model clock, the stop and
// failure flags, the kernel's shell entries and the desk's pending messages.
class KernelStateGuard {
 public:
  KernelStateGuard()
      : multithreaded_(velto::kernel_link::IsMultithreaded()),
        programState_(velto::kernel_link::GetProgramState()),
        time_(velto::kernel_link::GetModelTime()),
        stateNumber_(velto::kernel_link::GetStateNumber()),
        shell_(velto::kernel::GetKernelShell()),
        desk_(GetInfoDesk()->GetCount()) {
    IsStopRequested(true);
    SetRunFailed(false);
  }
  ~KernelStateGuard() {
    velto::kernel_link::SetMultithreaded(multithreaded_);
    velto::kernel_link::SetProgramState(programState_);
    velto::kernel_link::SetModelTime(time_);
    velto::kernel_link::SetStateNumber(stateNumber_);
    velto::kernel::GetKernelShell() = shell_;
    IsStopRequested(true);
    SetRunFailed(false);
    GetInfoDesk()->SetTop(desk_);
  }
  KernelStateGuard(const KernelStateGuard&) = delete;
  KernelStateGuard& operator=(const KernelStateGuard&) = delete;

 private:
  bool multithreaded_;
  int programState_;
  double time_;
  double stateNumber_;
  velto::kernel::KernelShell shell_;
  int desk_;
};

// A research that records into a journal in the user's cache: the program's cache setting is on while the
// guard lives; the setting and the runs' journal-frame hook (which a test may wrap) are restored after.
class ResearchJournalGuard {
 public:
  ResearchJournalGuard() { GetProgramProperties().writeCache = true; }
  ~ResearchJournalGuard() {
    GetProgramProperties().writeCache = cache_;
    velto::kernel::GetRunHooks().writeJournalFrame = hook_;
  }
  ResearchJournalGuard(const ResearchJournalGuard&) = delete;
  ResearchJournalGuard& operator=(const ResearchJournalGuard&) = delete;

 private:
  bool cache_ = GetProgramProperties().writeCache;
  std::function<bool(double)> hook_ = velto::kernel::GetRunHooks().writeJournalFrame;
};

// x'' + c x' + k x = -g (m = 1); y = [x, v].
struct OscillatorSystem : IntegrationSystem {
  double k = 0.0, c = 0.0, g = 0.0;
  int Derivatives(double, const double* y, double* dy) override {
    dy[0] = y[1];
    dy[1] = -k * y[0] - c * y[1] - g;
    return 0;
  }
};

// Integrates from t0 to tEnd; the final state (empty when a step failed).
inline std::vector<double> Integrate(Integrator& integrator, IntegrationSystem& system, std::vector<double> y,
                                     double t0, double tEnd, long* steps = nullptr) {
  double t = t0;
  integrator.Reset();
  while (t < tEnd) {
    if (integrator.step1(system, t, y, tEnd) != 0) return {};
  }
  if (steps) *steps = integrator.GetStepCount();
  return y;
}

}  // namespace velto::test
