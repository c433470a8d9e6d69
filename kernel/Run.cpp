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
#include "shell/core/InfoDesk.h"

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
  const float bits = static_cast<float>(t);
  std::uint32_t raw = 0;
  std::memcpy(&raw, &bits, sizeof raw);
  KernelSendAll(6030, 0, static_cast<LPARAM>(raw));
  ctx.outputTime = t;
  KernelSendAll(6033, static_cast<WPARAM>(ctx.acceptedSteps), reinterpret_cast<LPARAM>(&ctx.outputTime));
  ++ctx.outputSteps;
  return ok;
}

}  // namespace

bool DynamicsRunProc(void* data) {
  RunContext& ctx = *static_cast<RunContext*>(data);
  mvkGearModel* model = ctx.model;
  Integrator& integrator = *ctx.integrator;
  SetRunFailed(false);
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
  int code = model->Evaluate(t, y.data());
  ReleaseModelEvent();
  if (code != Integrator::kOk) ok = false;

  while (ok && t < ctx.endTime) {
    mvkRunThread::PausePoint();
    TakeModelEvent();
    code = integrator.step1(*model, t, y, ctx.endTime);
    if (code == Integrator::kOk) code = model->Evaluate(t, y.data());
    if (code != Integrator::kOk) {
      // The atoms go back to the last accepted state.
      model->GetStateAssembler()->SetState(y.data());
      ReleaseModelEvent();
      ok = false;
      break;
    }
    kl::SetModelTime(t);
    kl::SetStateNumber(kl::GetStateNumber() + 1.0);
    if (ctx.owner) ctx.owner->SetRunState(4);
    model->AcceptStep();
    ++ctx.acceptedSteps;
    ReleaseModelEvent();
    if (ctx.acceptedSteps % ctx.outputInterval == 0 && !DynOutputStep(ctx)) {
      SetRunFailed(true);
      RequestStop();
    }
    if (IsRunFailed()) ok = false;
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
  integrator.ReportWarnings();
  kl::ReportComputeFailures();
  if (const auto& end = GetRunHooks().endRun) end();
  return ok && !IsRunFailed();
}

}  // namespace velto::kernel
