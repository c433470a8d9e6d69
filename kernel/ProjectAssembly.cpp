// The initial-state assembly of a fixed project: AssembleInitialState (a direct attempt, then staged
// attempts of 16 to 512 steps), AssembleWithConditions, AssembleInSteps, AssemblePosition (the position
// and velocity levels of the model), ResetBodyPlacements and EnsureAssembled.
//
// The conditions that are on take part: value conditions as targets of the levels they set, fixation
// conditions through their rigid joints, reform conditions before and after the others. Without any,
// the assembly runs on the model's own rows (an off-constraint start is pulled onto the constraints in
// the mass metric) and the staged attempts repeat the direct one from the bodies' defined placements.
#include "kernel/Condition.h"
#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "kernel/ModelLock.h"
#include "kernel/ProjectRun.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "desk/InfoDesk.h"

namespace {

constexpr UINT kPositionsChanged = 6031;
constexpr UINT kAssemblyStepDone = 6033;

// The model exists and is current: made when missing; rebuilt when marked (a fixation installed or
// removed its rigid joint), its atoms then starting where the bodies are, moving as they move.
bool FreshModel(project& p) {
  if (p.IsModelMarkedForRebuild() && p.GetModel()) {
    if (!velto::kernel::RebuildModelInRun(p)) return false;
  } else if (p.IsModelMarkedForRebuild()) {
    p.DeleteModel();
  }
  return p.MakeModel() && p.GetModel() && p.GetModel()->GetStateAssembler();
}

// Whether every object the condition acts on lies on one computational body (its rows then say nothing).
// Objects with no atom at all lie on none: the condition goes on to its binding, which names it.
bool OnOneBody(mvkCondition* c, mvkGearModel* model) {
  const int n = c->GetBodyCount();
  if (n < 2) return false;
  const BaseAtom* first = model->FindAtom(c->GetBody(0));
  if (!first) return false;
  for (int i = 1; i < n; ++i)
    if (model->FindAtom(c->GetBody(static_cast<std::int16_t>(i))) != first) return false;
  return true;
}

// The reform conditions of the sub-kind act: before-actions switch their condition off.
bool RunReforms(const std::vector<mvkCondition*>& active, int subtype) {
  for (mvkCondition* c : active) {
    if (c->GetSubtype() != subtype) continue;
    if (!(subtype == mvkCondition::kBefore ? c->DoBefore() : c->DoAfter())) return false;
    if (subtype == mvkCondition::kBefore) c->SetOn(false);
  }
  return true;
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

bool project::ReleasePositionConstraints(bool keepBoth) {
  for (mvkCondition* c : activeConditions_)
    if (c->HasRigidAtLevel(0) && !(keepBoth && c->HasRigidAtLevel(1)) && !c->UndoRigidConstraint()) return false;
  return true;
}

bool project::ReleaseVelocityConstraints(bool keepBoth) {
  for (mvkCondition* c : activeConditions_)
    if (c->HasRigidAtLevel(1) && !(keepBoth && c->HasRigidAtLevel(0)) && !c->UndoRigidConstraint()) return false;
  return true;
}

namespace {

// The active-condition list refilled: every condition of the index that is on, switched on.
void ListActive(project& p, std::vector<mvkCondition*>& active) {
  active.clear();
  for (int i = 0; i < p.GetConditionCount(); ++i) {
    auto* c = dynamic_cast<mvkCondition*>(p.GetConditionAt(i));
    if (!c || !c->IsOn()) continue;
    c->kvcFlags |= KVC_ENABLED;
    active.push_back(c);
  }
}

// The value conditions of the level as targets. False when a condition's node cannot be bound to any
// atom (a node on no body without a ground body): the binding has said which condition.
bool LevelTargets(std::vector<mvkCondition*>& active, mvkGearModel* model, int level, std::vector<KVCBase*>& targets) {
  targets.clear();
  for (mvkCondition* c : active) {
    if (!c->HasValueAtLevel(level) || OnOneBody(c, model)) continue;
    c->UpdateGeometry();
    // A node the condition could not place on an atom (the ground's) is bound through the model.
    if (c->GetBodyCount() > 0 && !model->BindNodes(c)) {
      targets.clear();
      return false;
    }
    targets.push_back(c);
  }
  return true;
}

bool RealiseRigid(std::vector<mvkCondition*>& active, int level) {
  for (mvkCondition* c : active)
    if (c->HasRigidAtLevel(level) && !c->DoRigidConstraint()) return false;
  return true;
}

}  // namespace

bool project::AssembleInitialState() {
  InfoDesk* desk = GetInfoDesk();
  const int before = desk->GetCount();
  bool ok = AssembleWithConditions(false, false);
  if (!ok) {
    desk->SetTop(before);
    // A model that cannot be made again (its message queued) ends the attempts; the conditions are still
    // switched off below, and a rigid joint one installed goes with it.
    const bool reset = ResetBodyPlacements();
    if (reset)
      velto::kernel::KernelSendAll(kPositionsChanged, 0, 0);
    else
      ListActive(*this, activeConditions_);
    const int queued = desk->GetCount();
    for (int steps = 16; reset && steps <= 512; steps *= 2) {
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
  std::vector<mvkCondition*> active;
  active.swap(activeConditions_);
  for (mvkCondition* c : active) {
    // A rigid joint an abandoned attempt left installed goes with its condition.
    if (c->GetInstalledJoint()) c->UndoRigidConstraint();
    c->SetOn(false);
  }
  if (ok && IsModelMarkedForRebuild() && !FreshModel(*this)) return false;
  return ok;
}

bool project::AssembleWithConditions(bool strict, bool keepBoth) {
  if (!MakeModel() || !model_) return false;
  ListActive(*this, activeConditions_);
  if (!RunReforms(activeConditions_, mvkCondition::kBefore)) return false;
  if (!FreshModel(*this)) return false;
  const bool r = AssemblePosition(strict, keepBoth, 1.0);
  if (r) {
    if (!RunReforms(activeConditions_, mvkCondition::kAfter)) return false;
    if (IsModelMarkedForRebuild() && !FreshModel(*this)) return false;
  }
  std::vector<mvkCondition*> active;
  active.swap(activeConditions_);
  if (r)
    for (mvkCondition* c : active) c->SetOn(false);
  ResetImages();
  return r;
}

bool project::AssembleInSteps(int steps) {
  if (steps < 2) return false;
  if (!MakeModel() || !model_) return false;
  ListActive(*this, activeConditions_);
  if (activeConditions_.empty()) return AssemblePosition(true, false, 1.0);
  // One-value conditions approach their targets by equal increments from their present values.
  std::vector<double> increments(activeConditions_.size(), 0.0);
  for (std::size_t i = 0; i < activeConditions_.size(); ++i) {
    mvkCondition* c = activeConditions_[i];
    if (c->GetValueCount() != 1) continue;
    double now = 0.0;
    c->GetValueByAtom(0, now);
    increments[i] = (c->GetTargetMode() == 0 ? c->GetTarget() : c->GetTarget() - now) / (steps - 1);
  }
  if (!RunReforms(activeConditions_, mvkCondition::kBefore)) return false;
  if (!FreshModel(*this)) return false;
  bool r = false;
  for (int k = 1; k <= steps - 1; ++k) {
    for (std::size_t i = 0; i < activeConditions_.size(); ++i) {
      mvkCondition* c = activeConditions_[i];
      c->ReservedCheck();
      if (c->GetValueCount() != 1) continue;
      double now = 0.0;
      c->GetValueByAtom(0, now);
      c->SetValue(0, now + increments[i]);
    }
    r = AssemblePosition(true, k != steps - 1, 1.0);
    if (!r) return false;
    ResetImages();
    velto::kernel::KernelSendAll(kAssemblyStepDone, static_cast<WPARAM>(k), 0);
  }
  if (!RunReforms(activeConditions_, mvkCondition::kAfter)) return false;
  if (!FreshModel(*this)) return false;
  return r;
}

bool project::AssemblePosition(bool strict, bool keepBoth, double tolerance) {
  InfoDesk* desk = GetInfoDesk();
  runState_ = 0;
  if (!RealiseRigid(activeConditions_, 0)) return false;
  if (!FreshModel(*this) || !model_->PrepareLevel(0)) return false;
  std::vector<KVCBase*> targets;
  if (!LevelTargets(activeConditions_, model_, 0, targets)) {
    ReleasePositionConstraints(false);
    desk->AddMessage(5200, 6);
    return false;
  }
  model_->SetPositionTargets(targets);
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
  velto::kernel::KeepBodiesAssembled(*this);
  ReleaseModelEvent();
  if (!ReleasePositionConstraints(keepBoth)) return false;

  if (!RealiseRigid(activeConditions_, 1)) return false;
  if (!FreshModel(*this)) return false;
  const bool bound = LevelTargets(activeConditions_, model_, 1, targets);
  if (bound) model_->SetVelocityTargets(targets);
  if (!bound || !model_->SolveVelocities(result)) {
    model_->ReleaseTargets();
    ReleaseVelocityConstraints(false);
    desk->AddMessage(5200, 7);
    return true;  // the assembled positions stay
  }
  model_->ReleaseTargets();
  TakeModelVelocities();
  // The assembled velocities start the computation too (a model made again keeps them).
  velto::kernel::KeepBodiesAssembled(*this);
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
