// The initial-state assembly of a fixed project: AssembleInitialState (a direct attempt, then staged
// attempts of 16 to 512 steps), AssembleWithConditions, AssembleInSteps, AssemblePosition (the position
// and velocity levels of the model), ResetBodyPlacements and EnsureAssembled.
//
// The active conditions take part through the lists kept here: while the project has none, the
// assembly runs on the model's own rows (an off-constraint start is pulled onto the constraints in the
// mass metric) and the staged attempts repeat the direct one from the bodies' defined placements.
#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "kernel/ModelLock.h"
#include "kernel/ProjectRun.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "shell/core/InfoDesk.h"

namespace {

constexpr UINT kPositionsChanged = 6031;
constexpr UINT kAssemblyStepDone = 6033;

// The model exists and is current: rebuilt when marked, made when missing.
bool FreshModel(project& p) {
  if (p.IsModelMarkedForRebuild()) p.DeleteModel();
  return p.MakeModel() && p.GetModel() && p.GetModel()->GetStateAssembler();
}

}  // namespace

bool project::ResetBodyPlacements() {
  if (const auto place = velto::kernel::GetModelBuilders().placeAtStart) {
    for (int i = 0; i < GetBodyCount(); ++i) place(GetBodyAt(i));
    for (int i = 0; i < GetFlexBodyCount(); ++i) place(GetFlexBodyAt(i));
  }
  DeleteModel();
  return MakeModel() && model_ && model_->GetStateAssembler();
}

bool project::EnsureAssembled() {
  if (GetCurrentProject() != this || !fixed_) return true;
  if (!model_ && !MakeModel()) return false;
  if (!model_ || !model_->GetStateAssembler()) return false;
  if (runState_ >= 2) return true;
  return AssemblePosition(true, false, 1.0);
}

bool project::ReleasePositionConstraints(bool) { return true; }
bool project::ReleaseVelocityConstraints(bool) { return true; }

bool project::AssembleInitialState() {
  InfoDesk* desk = GetInfoDesk();
  const int before = desk->GetCount();
  bool ok = AssembleWithConditions(false, false);
  if (!ok) {
    desk->SetTop(before);
    if (!ResetBodyPlacements()) return false;
    velto::kernel::KernelSendAll(kPositionsChanged, 0, 0);
    const int queued = desk->GetCount();
    for (int steps = 16; steps <= 512; steps *= 2) {
      if (AssembleInSteps(steps)) {
        ok = true;
        break;
      }
      if (!ResetBodyPlacements()) break;
      if (steps == 512) break;  // the messages of the last attempt stay queued
      desk->SetTop(queued);
      if (IsStopRequested(true)) break;
    }
  }
  // The active conditions are taken off the list and switched off here.
  return ok;
}

bool project::AssembleWithConditions(bool strict, bool keepBoth) {
  if (!MakeModel() || !model_) return false;
  if (!FreshModel(*this)) return false;
  const bool r = AssemblePosition(strict, keepBoth, 1.0);
  if (r && IsModelMarkedForRebuild() && !FreshModel(*this)) return false;
  ResetImages();
  return r;
}

bool project::AssembleInSteps(int steps) {
  if (steps < 2) return false;
  if (!MakeModel() || !model_) return false;
  // Without active conditions there is nothing to approach in steps.
  (void)kAssemblyStepDone;
  return AssemblePosition(true, false, 1.0);
}

bool project::AssemblePosition(bool strict, bool keepBoth, double tolerance) {
  InfoDesk* desk = GetInfoDesk();
  runState_ = 0;
  if (!FreshModel(*this) || !model_->PrepareLevel(0)) return false;
  model_->SetPositionTargets({});
  AssemblyResult result;
  if (!model_->SolvePositions(result, tolerance)) {
    // A strict assembly asks whether a result outside the precision is to be refused.
    if (!strict || model_->AskPrecision(result)) {
      model_->ReleaseTargets();
      ReleasePositionConstraints(false);
      desk->AddMessage(5200, 6);
      return false;
    }
  }
  model_->ReleaseTargets();
  TakeModelPositions();
  UpdateLocalSystems();
  runState_ = 1;
  TakeModelEvent();
  if (!model_->PrepareLevel(1)) {
    ReleaseModelEvent();
    return false;
  }
  for (int i = 0; i < GetSensorCount(); ++i)
    if (auto* v = dynamic_cast<mvkBaseVariable*>(GetSensorAt(i))) v->Invalidate();
  ReleaseModelEvent();
  if (!ReleasePositionConstraints(keepBoth)) return false;

  if (!FreshModel(*this)) return false;
  model_->SetVelocityTargets({});
  if (!model_->SolveVelocities(result)) {
    model_->ReleaseTargets();
    ReleaseVelocityConstraints(false);
    desk->AddMessage(5200, 7);
    return true;  // the assembled positions stay
  }
  model_->ReleaseTargets();
  TakeModelVelocities();
  runState_ = 2;
  if (!model_->PrepareLevel(2)) return false;
  // The evaluation of level 2 marked the atoms changed: positions and velocities are the bodies' own
  // again, and the accelerations it gave are read from the atoms on demand.
  runState_ = 2;
  DynUpdateVariables();
  if (!ReleaseVelocityConstraints(keepBoth)) return false;
  if (IsModelMarkedForRebuild() && !FreshModel(*this)) return false;
  return true;
}
