#include "kernel/Run.h"

#include "kernel/ForceElement.h"
#include "kernel/GearModel.h"
#include "kernel/Integrator.h"
#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "kernel/ModelLock.h"
#include "kernel/ProjectRun.h"
#include "kernel/RunThread.h"
#include "model/KernelLink.h"
#include "model/ProjectLeast.h"
#include "desk/InfoDesk.h"

#include <cstring>

namespace kl = velto::kernel_link;

namespace velto::kernel {

RunHooks& GetRunHooks() {
  static RunHooks hooks;
  return hooks;
}

bool CheckRunRequest(const RunContext& ctx) {
  if (ctx.outputInterval <= 0) {
    GetInfoDesk()->AddMessage(5400, 94);
    return false;
  }
  if (!ctx.model || !ctx.model->GetStateAssembler() || !ctx.integrator) return false;
  return ctx.integrator->CheckRun(kl::GetModelTime(), ctx.endTime);
}

namespace {

// The output step of a due accepted step; false when the journal frame could not be written.
bool DynOutputStep(RunContext& ctx) {
  bool ok = true;
  const double t = kl::GetModelTime();
  if (const auto& write = GetRunHooks().writeJournalFrame) ok = write(t);
  if (const auto& rows = GetRunHooks().resultRows) rows();
  const float bits = static_cast<float>(t);
  std::uint32_t raw = 0;
  std::memcpy(&raw, &bits, sizeof raw);
  ctx.outputTime = t;
  {
    // The windows of this thread (the monitors' records) take every output step; the interface thread
    // hears both messages together, the latest of them, once it has something to show.
    KernelLatestBroadcasts latest;
    KernelSendAll(6030, 0, static_cast<LPARAM>(raw));
    KernelSendAll(6033, static_cast<WPARAM>(ctx.acceptedSteps), reinterpret_cast<LPARAM>(&ctx.outputTime));
  }
  ++ctx.outputSteps;
  if (const auto& pace = GetRunHooks().paceOutputStep) pace();
  return ok;
}

// The trial evaluations of one step (however the step ends).
class TrialEvaluations {
 public:
  explicit TrialEvaluations(mvkGearModel& model) : model_(model) { model_.SetTrialEvaluations(true); }
  ~TrialEvaluations() { model_.SetTrialEvaluations(false); }
  TrialEvaluations(const TrialEvaluations&) = delete;
  TrialEvaluations& operator=(const TrialEvaluations&) = delete;

 private:
  mvkGearModel& model_;
};

}  // namespace

bool DynamicsRunProc(void* data) {
  RunContext& ctx = *static_cast<RunContext*>(data);
  mvkGearModel* model = ctx.model;
  Integrator& integrator = *ctx.integrator;
  SetRunFailed(false);
  // Values that failed before the run (in the research's preparation) were not this run's.
  kl::ForgetComputeFailures();
  model->BeginRun();
  if (const auto& begin = GetRunHooks().beginRun) begin();

  // Every force element settles its mode before the first step; a refusal ends the preparation.
  for (int i = 0; i < model->GetElementCount(); ++i) {
    auto* force = dynamic_cast<ForceElement*>(model->GetElement(i));
    if (force && !force->UpdateMode()) {
      if (const auto& end = GetRunHooks().endRun) end();
      return false;
    }
  }
  double t = kl::GetModelTime();
  std::vector<double> y;
  model->GetStateAssembler()->GetState(y);
  integrator.Reset();
  bool ok = true;
  TakeModelEvent();
  int code = ctx.model->Evaluate(t, y.data());
  if (code == Integrator::kOk) ctx.model->StartEvents(t);
  ReleaseModelEvent();
  if (code != Integrator::kOk) ok = false;
  if (const auto& rows = GetRunHooks().startRows; ok && rows) rows();
  // A value of the model that cannot be computed stops the run where it was met.
  if (kl::GetComputeFailureCount() > 0) ok = false;

  while (ok && t < ctx.endTime) {
    // Anything may have been changed while the run was paused.
    if (mvkRunThread::PausePoint()) ctx.model->ForgetEvaluation();
    TakeModelEvent();
    ctx.model->BeginEventInterval();
    {
      TrialEvaluations trial(*ctx.model);
      code = integrator.step1(*ctx.model, t, y, ctx.endTime);
    }
    if (code == Integrator::kOk) code = ctx.model->Evaluate(t, y.data());
    if (code != Integrator::kOk || kl::GetComputeFailureCount() > 0) {
      // The atoms go back to the last accepted state.
      ctx.model->GetStateAssembler()->SetState(y.data());
      ReleaseModelEvent();
      ok = false;
      break;
    }
    kl::SetModelTime(t);
    kl::SetStateNumber(kl::GetStateNumber() + 1.0);
    if (ctx.owner) ctx.owner->SetRunState(4);
    ctx.model->AcceptStep();
    ++ctx.acceptedSteps;
    // Events of the accepted state; a reform may change states (integrals, masses) or ask for a new
    // model, which is built from the bodies' current motion.
    int fired = 0;
    if (!ctx.model->ApplyEvents(t, &fired)) {
      ReleaseModelEvent();
      ok = false;
      break;
    }
    if (fired > 0) {
      ctx.eventSteps += 1;
      // A reform that changed what the model holds: the model is made again at once, its atoms where
      // the bodies are, and its switching functions start afresh from this state.
      const bool rebuild = ctx.owner && ctx.owner->IsModelMarkedForRebuild();
      if (rebuild) {
        const bool made = RebuildModelInRun(*ctx.owner);
        model = ctx.model = ctx.owner->GetModel();
        if (!made || !model) {
          ReleaseModelEvent();
          ok = false;
          break;
        }
        model->BeginRun();
        ++ctx.rebuilds;
      }
      model->GetStateAssembler()->GetState(y);
      code = model->Evaluate(t, y.data());
      if (code != Integrator::kOk) {
        ReleaseModelEvent();
        ok = false;
        break;
      }
      if (rebuild) model->StartEvents(t);
      // The step control starts afresh after the model changed.
      integrator.Reset();
    }
    ReleaseModelEvent();
    if (ctx.acceptedSteps % ctx.outputInterval == 0) {
      if (!DynOutputStep(ctx)) {
        SetRunFailed(true);
        RequestStop();
      }
    } else {
      // An output step held back reaches the windows in its time when the next one is far off.
      KernelHandOverLatest(false);
    }
    if (IsRunFailed() || kl::GetComputeFailureCount() > 0) ok = false;
    if (IsStopRequested(true)) break;
    // A model marked for rebuilding is made again before the next step; the state follows it.
    if (ok && ctx.owner && ctx.owner->IsModelMarkedForRebuild() && ctx.owner->GetModel() == model) {
      TakeModelEvent();
      const bool made = RebuildModelInRun(*ctx.owner);
      model = ctx.model = ctx.owner->GetModel();
      if (made) {
        model->BeginRun();
        model->GetStateAssembler()->GetState(y);
        ok = model->Evaluate(t, y.data()) == Integrator::kOk;
      } else {
        ok = false;
      }
      ReleaseModelEvent();
    }
  }
  // The windows show where the run ended.
  KernelHandOverLatest(true);
  integrator.ReportWarnings();
  kl::ReportComputeFailures();
  if (const auto& end = GetRunHooks().endRun) end();
  return ok && !IsRunFailed();
}

}  // namespace velto::kernel
