// project::Fixation, MakeModel, DeleteModel, CheckGravity, GearUndo and RunIntegration.
#include "kernel/ProjectRun.h"

#include "kernel/GearModel.h"
#include "kernel/Integrator.h"
#include "kernel/KernelState.h"
#include "kernel/ProjectJournal.h"
#include "kernel/Run.h"
#include "kernel/RunThread.h"
#include "model/AssemblyLeast.h"
#include "model/Gravity.h"
#include "model/IntegralTime.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/Transformer.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "shell/core/InfoDesk.h"
#include "shell/core/VeltoError.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace kl = velto::kernel_link;

namespace velto::kernel {

ModelBuilders& GetModelBuilders() {
  static ModelBuilders builders;
  return builders;
}

namespace {

void StatusState(int state) {
  kl::SetProgramState(state);
  if (const auto& f = GetManagerServices().programState) f(state);
}

// The objects of the project in project order, taken before a pass (objects inserted by the pass are
// not visited; objects removed meanwhile are skipped).
std::vector<mvkPassport*> Snapshot(project& p) {
  std::vector<mvkPassport*> out;
  for (ListNode* n = p.GetHeadNode(); n; n = n->next) out.push_back(static_cast<mvkPassport*>(n->item));
  return out;
}

bool StillListed(project& p, mvkPassport* obj) { return mvkPassport::IsLiveObject(obj) && obj->IsInProject(); }

bool LargestError(double* out, bool positions) {
  project* p = GetCurrentProject();
  mvkGearModel* model = p ? p->GetModel() : nullptr;
  if (!model) return false;
  double worst = 0.0;
  for (int i = 0; i < model->GetElementCount(); ++i) {
    const KVCBase* e = model->GetElement(i);
    if (!e->IsEnabled()) continue;
    worst = std::max({worst, positions ? e->MaxPosErrorA() : e->MaxVelErrorA(),
                      positions ? e->MaxPosErrorB() : e->MaxVelErrorB()});
  }
  *out = worst;
  return true;
}

Integrator* MakeIntegrator(manager* m) {
  auto* in = new Integrator;
  if (!in->SetParameters(m->methodIndex, 0.0, m->initialStep, m->minStep, m->maxStep, m->absTolerance,
                         m->relTolerance)) {
    delete in;
    return nullptr;
  }
  in->SetEventParameters(m->eventSetting1, m->eventSetting2);
  return in;
}

}  // namespace

void InstallKernelServices() {
  auto& services = velto::model::GetProjectServices();
  services.modelMembership = [](mvkPassport* obj, bool joins) {
    project* p = GetCurrentProject();
    mvkGearModel* model = p ? p->GetModel() : nullptr;
    if (auto* t = dynamic_cast<mvkTransformer*>(obj); model && t) {
      if (joins)
        model->AddTransformer(t);
      else
        model->RemoveTransformer(t);
    }
    auto* element = dynamic_cast<constraint*>(obj);
    if (!model || !element) return;
    if (!joins) {
      model->RemoveElement(element);
      return;
    }
    for (int i = 0; i < model->GetElementCount(); ++i)
      if (model->GetElement(i) == element) return;
    if (model->BindNodes(element)) model->AddElement(element);
    model->ResetStructure();
  };
  services.deleteModel = [](mvkGearModel* m) { delete m; };
  services.makeIntegrator = MakeIntegrator;
  services.deleteIntegrator = [](Integrator* in) { delete in; };
  kl::ModelProbes probes = kl::GetModelProbes();
  probes.integratorStep = [] {
    project* p = GetCurrentProject();
    manager* m = p ? p->GetManager() : GetCurrentManager();
    Integrator* in = m ? m->GetIntegrator() : nullptr;
    return in ? in->GetCurrentStep() : 0.0;
  };
  // The largest constraint errors of the current project's model (classes A and B); none without one.
  probes.positionErrorMax = [](double* out) { return LargestError(out, true); };
  probes.velocityErrorMax = [](double* out) { return LargestError(out, false); };
  kl::SetModelProbes(std::move(probes));
  InstallJournalServices();
}

}  // namespace velto::kernel

using velto::kernel::GetModelBuilders;

bool project::CheckGravity() {
  std::vector<mvkPassport*> found;
  for (ListNode* n = GetHeadNode(); n; n = n->next) {
    auto* obj = static_cast<mvkPassport*>(n->item);
    if (obj->GetType(false) == 104 && root_ && obj->GetOwner() == static_cast<mvkPassport*>(root_))
      found.push_back(obj);
  }
  if (found.size() > 1) {
    GetInfoDesk()->AddMessage(1800, 1);
    return false;
  }
  gravity_ = found.empty() ? nullptr : found.front();
  return true;
}

bool project::MakeModel() {
  if (model_ && rebuildModel_) ReportError("project.MakeModel:модель необходимо удалить"_kv);
  if (model_) return true;
  auto model = std::make_unique<mvkGearModel>();
  model->SetGravity(dynamic_cast<GravityBase*>(gravity_));
  const auto& addBody = GetModelBuilders().addBody;
  for (int i = 0; i < GetBodyCount(); ++i) {
    mvkPassport* body = GetBodyAt(i);
    if (!addBody) break;
    if (!addBody(*model, body, body == ground_)) return false;
  }
  for (int i = 0; i < GetSensorCount(); ++i) {
    if (auto* v = dynamic_cast<mvkBaseVariable*>(GetSensorAt(i))) model->AddVariable(v);
    // Sensors with a time integral integrate with the bodies.
    if (auto* part = dynamic_cast<IntegralTime*>(GetSensorAt(i))) model->AddIntegral(part);
  }
  // The joints that take part in the computation bring their reaction rows.
  for (int i = 0; i < GetJointCount(); ++i)
    if (auto* element = dynamic_cast<constraint*>(GetJointAt(i)); element && element->IsEnabled() && model->BindNodes(element))
      model->AddElement(element);
  for (int i = 0; i < GetForceCount(); ++i) {
    mvkPassport* force = GetForceAt(i);
    model->AddStepObject(force);
    if (auto* element = dynamic_cast<constraint*>(force); element && model->BindNodes(element))
      model->AddElement(element);
  }
  // The switching functions of every object that has them, in project order.
  for (ListNode* n = GetHeadNode(); n; n = n->next)
    if (auto* t = dynamic_cast<mvkTransformer*>(static_cast<mvkPassport*>(n->item))) model->AddTransformer(t);
  if (manager_) model->SetEventParameters(manager_->eventSetting1, manager_->eventSetting2);
  model->InitStateAssembler();
  if (!model->GetStateAssembler()) return false;
  model_ = model.release();
  rebuildModel_ = false;
  return true;
}

void project::DeleteModel() {
  delete model_;
  model_ = nullptr;
  rebuildModel_ = false;
}

bool project::GearUndo() {
  runState_ = 0;
  if (model_) {
    TakeModelPositions();
    TakeModelVelocities();
  }
  for (mvkPassport* obj : velto::kernel::Snapshot(*this))
    if (velto::kernel::StillListed(*this, obj)) obj->Reset();
  DeleteModel();
  fixed_ = false;
  const std::vector<mvkPassport*> variables = variableObjects_;
  variableObjects_.clear();
  for (mvkPassport* obj : variables)
    if (mvkPassport::IsLiveObject(obj) && !obj->Verify()) ReportError("project.GearUndo:ошибка в Verify"_kv);
  ResetImages();
  FreeTypeIndex();
  gravity_ = nullptr;
  return true;
}

bool project::Fixation(bool assemble, bool rebuild) {
  if (!root_) return false;
  if (!ground_) {
    GetInfoDesk()->AddMessage(5200, 40);
    return false;
  }
  if (!CheckGravity()) return false;
  if (rebuild) RebuildTypeIndex();
  if (GetBodyCount() < 2) {
    GetInfoDesk()->AddMessage(5200, 41);
    GearUndo();
    return false;
  }
  for (int i = 0; i < GetSensorCount(); ++i)
    if (auto* v = dynamic_cast<mvkBaseVariable*>(GetSensorAt(i))) v->RefreshValue();
  UpdateLocalSystems();
  for (mvkPassport* obj : velto::kernel::Snapshot(*this)) {
    if (!velto::kernel::StillListed(*this, obj)) continue;
    bool ok = false;
    try {
      ok = obj->Fixation();
    } catch (const kvstring&) {
      ok = false;  // the object has reported its own error
    } catch (const std::exception&) {
      kvstring name;
      if (!obj->IsIndirect()) {
        obj->GetFullName(name);
      } else if (obj->HasUsers() == 1) {
        saList<mvkPassport> users = obj->GetUsers();
        if (mvkPassport* user = users.Current()) user->GetFullName(name);
      }
      GetInfoDesk()->AddMessage(5600, 11, InfoDesk::kText, &name);
      ok = false;
    }
    if (!ok) {
      GearUndo();
      return false;
    }
  }
  if (rebuild) RebuildJointIndex();
  fixed_ = true;
  for (mvkPassport* obj : velto::kernel::Snapshot(*this)) {
    if (velto::kernel::StillListed(*this, obj) && !obj->UpdatePosition()) {
      GearUndo();
      return false;
    }
  }
  if (manager_) {
    manager_->DropIntegrator();
    manager_->GetIntegrator();
  }
  if (!MakeModel()) {
    GearUndo();
    return false;
  }
  velto::kernel::StatusState(9);
  // The initial-state assembly under conditions comes with the constraint solver; until then the
  // bodies start from their placements and velocities as given.
  (void)assemble;
  runState_ = 2;
  velto::kernel::StatusState(0);
  GetInfoDesk()->Flush();
  fixed_ = true;
  return true;
}

bool project::RunIntegration(int outputInterval, double endTime) {
  manager* m = manager_;
  velto::kernel::RunContext ctx;
  ctx.owner = this;
  ctx.model = model_;
  ctx.integrator = m ? m->GetIntegrator() : nullptr;
  ctx.outputInterval = outputInterval;
  ctx.endTime = endTime;
  if (!velto::kernel::CheckRunRequest(ctx)) return false;
  mvkRunThread run(velto::kernel::DynamicsRunProc, &ctx, 0);
  return run.Go(nullptr, true);
}
