// project::RunEquilibrium: the equilibrium search of the project's model on a run thread, with the
// manager's equilibrium settings, journal frames and broadcasts at the output steps.
#include "kernel/Equilibrium.h"
#include "kernel/Condition.h"
#include "kernel/GearModel.h"
#include "kernel/Integrator.h"
#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "kernel/ModelLock.h"
#include "kernel/ProjectRun.h"
#include "kernel/Run.h"
#include "kernel/RunThread.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "desk/InfoDesk.h"

#include <cstring>

namespace kl = velto::kernel_link;

namespace {

struct EquilibriumRun {
  mvkGearModel* model = nullptr;
  EquilibriumSettings settings;
  int outputInterval = 1;
  double lastAcceleration = 0.0;
  bool searched = false;
};

// The measure of the search in progress (or of the last one) for the "sysVLR_maxaccel1" variable.
struct MeasureProbe {
  const EquilibriumSearch* search = nullptr;
  double last = 0.0;
  bool valid = false;
};
MeasureProbe g_measure;

void InstallMeasureProbe() {
  kl::ModelProbes probes = kl::GetModelProbes();
  if (probes.maxAcceleration) return;
  probes.maxAcceleration = [](double* out) {
    if (g_measure.search) {
      *out = g_measure.search->GetMaxAcceleration();
      return true;
    }
    *out = g_measure.last;
    return g_measure.valid;
  };
  kl::SetModelProbes(std::move(probes));
}

bool OutputStep(long step) {
  const double t = kl::GetModelTime();
  bool ok = true;
  if (const auto& write = velto::kernel::GetRunHooks().writeJournalFrame) ok = write(t);
  const float bits = static_cast<float>(t);
  std::uint32_t raw = 0;
  std::memcpy(&raw, &bits, sizeof raw);
  velto::kernel::KernelSendAll(6030, 0, static_cast<LPARAM>(raw));
  double time = t;
  velto::kernel::KernelSendAll(6033, static_cast<WPARAM>(step), reinterpret_cast<LPARAM>(&time));
  return ok;
}

bool EquilibriumRunProc(void* data) {
  auto& run = *static_cast<EquilibriumRun*>(data);
  SetRunFailed(false);
  Integrator integrator;
  EquilibriumSearch search(*run.model, integrator, run.settings);
  search.output = [&run](long step) {
    if (step % run.outputInterval != 0) return true;
    // Never hold the model while the interface is told.
    ReleaseModelEvent();
    const bool ok = OutputStep(step);
    TakeModelEvent();
    return ok;
  };
  g_measure.search = &search;
  TakeModelEvent();
  const bool ok = search.Run(kl::GetModelTime());
  ReleaseModelEvent();
  g_measure.search = nullptr;
  g_measure.last = search.GetMaxAcceleration();
  g_measure.valid = true;
  return ok;
}

}  // namespace

bool project::RunEquilibrium(int outputInterval, double endTime) {
  if (outputInterval <= 0) {
    GetInfoDesk()->AddMessage(5400, 94);
    return false;
  }
  if (!model_ || !model_->GetStateAssembler() || !(endTime > kl::GetModelTime())) return false;
  if (model_->GetHighestEventCode() > 3) {
    GetInfoDesk()->AddMessage(5200, 31);
    return false;
  }
  // The fixations among the conditions that are on hold their bodies for the search: their rigid joints
  // are installed and the model is made again with them, and again without them afterwards, its atoms
  // starting where the bodies are.
  std::vector<mvkCondition*> held;
  auto release = [&held, this] {
    if (held.empty()) return true;
    for (mvkCondition* c : held) c->UndoRigidConstraint();
    held.clear();
    return velto::kernel::RebuildModelInRun(*this) && model_ && model_->GetStateAssembler();
  };
  for (int i = 0; i < GetConditionCount(); ++i) {
    auto* c = dynamic_cast<mvkCondition*>(GetConditionAt(i));
    if (!c || !c->IsOn() || !(c->HasRigidAtLevel(0) || c->HasRigidAtLevel(1))) continue;
    if (!c->DoRigidConstraint()) {
      release();
      return false;
    }
    held.push_back(c);
  }
  if (!held.empty() && !(velto::kernel::RebuildModelInRun(*this) && model_ && model_->GetStateAssembler())) {
    release();
    return false;
  }
  // The value conditions among them hold as rows of the search's model: a measured value kept at its
  // target, a relative velocity kept at its value (zero for a body that is to come to rest).
  std::vector<mvkCondition*> rows;
  auto releaseRows = [&rows, this] {
    for (mvkCondition* c : rows) {
      if (model_) model_->RemoveElement(c);
      c->SetHeldInRun(false);
    }
    rows.clear();
  };
  for (int i = 0; i < GetConditionCount(); ++i) {
    auto* c = dynamic_cast<mvkCondition*>(GetConditionAt(i));
    if (!c || !c->IsOn() || !(c->HasValueAtLevel(0) || c->HasValueAtLevel(1))) continue;
    c->UpdateGeometry();
    if (c->GetBodyCount() > 0 && !model_->BindNodes(c)) {
      releaseRows();
      release();
      GetInfoDesk()->AddMessage(5200, 6);
      return false;
    }
    c->SetHeldInRun(true);
    model_->AddElement(c);
    rows.push_back(c);
  }
  if (!rows.empty()) model_->ResetStructure();
  InstallMeasureProbe();
  EquilibriumRun run;
  run.model = model_;
  run.outputInterval = outputInterval;
  if (manager* m = manager_) {
    run.settings.initialStep = m->eqInitialStep;
    run.settings.minStep = m->eqMinStep;
    run.settings.maxStep = m->eqMaxStep;
    run.settings.absTolerance = m->eqAbsTolerance;
    run.settings.relTolerance = m->eqRelTolerance;
    run.settings.restTolerance = m->eqRestTolerance;
    run.settings.iterations = m->eqIterations;
    run.settings.usePrediction = m->eqUsePrediction;
    run.settings.predictionPoints = m->eqPredictionPoints;
    run.settings.stepsPerPoint = m->eqStepsPerPoint;
  }
  bool ok = false;
  {
    mvkRunThread thread(EquilibriumRunProc, &run, 0);
    ok = thread.Go(nullptr, true);
  }
  releaseRows();
  return release() && ok;
}
