#include "kernel/Run.h"

#include "kernel/ForceElement.h"
#include "kernel/GearModel.h"
#include "kernel/Integrator.h"
#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "kernel/ModelLock.h"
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
  if (const auto& rows = GetRunHooks().resultRows) rows();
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

// The model is deleted and made again from the project; every body's atom keeps its motion. False when
// the new model cannot be made.
static bool RebuildModel(RunContext& ctx, double t) {
  struct Motion {
    mvkPassport* body;
    vector3 origin;
    quaternion q;
    vector3 v, w;
  };
  std::vector<Motion> kept;
  for (int i = 0; i < ctx.model->GetAtomCount(); ++i) {
    const IAtom* a = ctx.model->GetAtom(i);
    kept.push_back({ctx.model->GetAtomBody(i), a->GetOrigin(), a->GetQuaternion(), a->GetVelocity(),
                    a->GetOmegaLocal()});
  }
  ctx.owner->DeleteModel();
  ctx.model = nullptr;
  if (!ctx.owner->MakeModel()) return false;
  ctx.model = ctx.owner->GetModel();
  for (int i = 0; i < ctx.model->GetAtomCount(); ++i) {
    IAtom* a = ctx.model->GetAtom(i);
    for (const Motion& m : kept)
      if (m.body && m.body == ctx.model->GetAtomBody(i)) {
        a->SetPosition(m.origin, m.q);
        a->SetVelocity(m.v, m.w);
      }
  }
  ++ctx.rebuilds;
  std::vector<double> y;
  ctx.model->GetStateAssembler()->GetState(y);
  if (ctx.model->Evaluate(t, y.data()) != Integrator::kOk) return false;
  ctx.model->StartEvents(t);
  return true;
}

bool DynamicsRunProc(void* data) {
  RunContext& ctx = *static_cast<RunContext*>(data);
  mvkGearModel& model = *ctx.model;
  Integrator& integrator = *ctx.integrator;
  SetRunFailed(false);
  model.BeginRun();
  if (const auto& begin = GetRunHooks().beginRun) begin();

  // Every force element settles its mode before the first step; a refusal ends the preparation.
  for (int i = 0; i < model.GetElementCount(); ++i) {
    auto* force = dynamic_cast<ForceElement*>(model.GetElement(i));
    if (force && !force->UpdateMode()) {
      if (const auto& end = GetRunHooks().endRun) end();
      return false;
    }
  }
  double t = kl::GetModelTime();
  std::vector<double> y;
  model.GetStateAssembler()->GetState(y);
  integrator.Reset();
  bool ok = true;
  TakeModelEvent();
  int code = ctx.model->Evaluate(t, y.data());
  if (code == Integrator::kOk) ctx.model->StartEvents(t);
  ReleaseModelEvent();
  if (code != Integrator::kOk) ok = false;

  while (ok && t < ctx.endTime) {
    mvkRunThread::PausePoint();
    TakeModelEvent();
    ctx.model->BeginEventInterval();
    code = integrator.step1(*ctx.model, t, y, ctx.endTime);
    if (code == Integrator::kOk) code = ctx.model->Evaluate(t, y.data());
    if (code != Integrator::kOk) {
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
      if (ctx.owner && ctx.owner->IsModelMarkedForRebuild() && !RebuildModel(ctx, t)) {
        ReleaseModelEvent();
        ok = false;
        break;
      }
      ctx.model->GetStateAssembler()->GetState(y);
      code = ctx.model->Evaluate(t, y.data());
      if (code != Integrator::kOk) {
        ReleaseModelEvent();
        ok = false;
        break;
      }
      // The step control starts afresh after the model changed.
      integrator.Reset();
    }
    ReleaseModelEvent();
    if (ctx.acceptedSteps % ctx.outputInterval == 0 && !DynOutputStep(ctx)) {
      SetRunFailed(true);
      RequestStop();
    }
    if (IsRunFailed()) ok = false;
    if (IsStopRequested(true)) break;
  }
  integrator.ReportWarnings();
  kl::ReportComputeFailures();
  if (const auto& end = GetRunHooks().endRun) end();
  return ok && !IsRunFailed();
}

}  // namespace velto::kernel
