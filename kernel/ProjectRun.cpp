// project::Fixation, MakeModel, DeleteModel, CheckGravity, GearUndo and RunIntegration.
#include "kernel/ProjectRun.h"

#include "kernel/Condition.h"
#include "kernel/GearModel.h"
#include "kernel/Integrator.h"
#include "kernel/KernelState.h"
#include "kernel/ProjectJournal.h"
#include "kernel/Run.h"
#include "kernel/RunThread.h"
#include "model/AssemblyLeast.h"
#include "model/BuiltinVariables.h"
#include "storage/BinaryFile.h"
#include "files/JournalSerialize.h"
#include "model/Gravity.h"
#include "model/ImageLeast.h"
#include "model/IntegralTime.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/Transformer.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace kl = velto::kernel_link;

namespace velto::kernel {

ModelBuilders& GetModelBuilders() {
  static ModelBuilders builders;
  return builders;
}

mvkPassport* BodyOf(mvkPassport* obj) {
  for (mvkPassport* c = obj; c;) {
    if (c->GetType(false) == 112) return c;
    mvkPassport* next = c->GetContainer();
    if (next == c) break;
    c = next;
  }
  return nullptr;
}

bool AttachToBody(mvkPassport* body, mvkPassport* element, int point) {
  const auto attach = GetModelBuilders().attachElement;
  return body && attach && attach(body, element, point);
}

bool IsRunThreadActive() { return GetCurrentRunThread() != nullptr; }

namespace {
// Set while a model is made again in a run: its atoms start where their bodies are.
bool gAtomsFromBodies = false;

// The project's bodies forget the atoms of a model that is going: they outlive it (journal view shows
// their frames with no model, a model refused half made leaves them as they were).
void ForgetModelAtoms(project& p, mvkGearModel& model) {
  if (const auto flex = GetModelBuilders().forgetFlexBody)
    for (int i = 0; i < p.GetFlexBodyCount(); ++i) flex(p.GetFlexBodyAt(i));
  const auto forget = GetModelBuilders().forgetAtom;
  if (!forget) return;
  for (int i = 0; i < p.GetBodyCount(); ++i) {
    mvkPassport* body = p.GetBodyAt(i);
    if (const BaseAtom* atom = model.FindAtom(body)) forget(body, atom);
  }
}

// Forgets the atoms of a model still held here when it goes (a refused make).
struct ModelAtomsGuard {
  project& p;
  std::unique_ptr<mvkGearModel>& model;
  ~ModelAtomsGuard() {
    if (model) ForgetModelAtoms(p, *model);
  }
};
}  // namespace

bool RebuildModelInRun(project& p) {
  p.TakeModelPositions();
  p.TakeModelVelocities();
  p.DeleteModel();
  gAtomsFromBodies = true;
  const bool made = p.MakeModel();
  gAtomsFromBodies = false;
  return made;
}

void KeepBodiesAssembled(project& p) {
  const auto keep = GetModelBuilders().keepAssembled;
  if (!keep) return;
  for (int i = 0; i < p.GetBodyCount(); ++i) keep(p.GetBodyAt(i));
  for (int i = 0; i < p.GetFlexBodyCount(); ++i) keep(p.GetFlexBodyAt(i));
}

namespace {

void StatusState(int state) {
  // The status line keeps the program state when there is one to tell; else the state is only noted.
  if (const auto& f = GetManagerServices().programState) f(state);
  else kl::SetProgramState(state);
}

// The objects of the project in project order, taken before a pass (objects inserted by the pass are
// not visited; objects removed meanwhile are skipped).
std::vector<mvkPassport*> Snapshot(project& p) {
  std::vector<mvkPassport*> out;
  for (ListNode* n = p.GetHeadNode(); n; n = n->next) out.push_back(static_cast<mvkPassport*>(n->item));
  return out;
}

bool StillListed(project& p, mvkPassport* obj) { return mvkPassport::IsLiveObject(obj) && obj->IsInProject(); }

constexpr std::int16_t kStateListFlag = 0x400;

// Whether a fixed object is re-evaluated at every state: a variable, an object carrying the state-list
// flag, or a non-constant object of type code 120 that is used and depends on less than velocities.
bool IsNotedAtFixation(mvkPassport* obj) {
  if (obj->IsVariable() || (obj->GetFlags() & kStateListFlag) != 0) return true;
  if (obj->GetType(false) != 120 || obj->IsConstant()) return false;
  saList<mvkPassport> users;
  obj->CollectUsers(users);
  return users.GetCount() > 0 && obj->GetDependLevel(true) < 3;
}

// The noted objects into the variable-object list (updated at every state) and the state-object list
// (visible objects that move with a body and have no state user).
void SortNoted(const std::vector<mvkPassport*>& noted, std::vector<mvkPassport*>& variables,
               std::vector<mvkPassport*>& states) {
  for (mvkPassport* obj : noted) {
    if (!mvkPassport::IsLiveObject(obj)) continue;
    if ((obj->GetFlags() & kStateListFlag) != 0 || !obj->IsKindOf(1) || dynamic_cast<KVCBase*>(obj)) {
      variables.push_back(obj);
      continue;
    }
    auto* image = dynamic_cast<mvkImage*>(obj);
    if (!image || !image->DependsOnMotion()) continue;
    (obj->HasStateUser() ? variables : states).push_back(obj);
  }
}

// Every body of the index in the global frame with zero velocity (current and starting state).
void PlaceBodiesAtStart(project& p) {
  const auto place = GetModelBuilders().placeAtStart;
  if (!place) return;
  for (int i = 0; i < p.GetBodyCount(); ++i) place(p.GetBodyAt(i));
}

bool LargestError(double* out, bool positions) {
  project* p = GetCurrentProject();
  mvkGearModel* model = p ? p->GetModel() : nullptr;
  if (!model) return false;
  // The rows of either class in one sweep per element: class A counts the velocity errors of the rows
  // corrected from their velocity error alone too.
  const std::int32_t mask = positions ? (ROW_CLASS_A | ROW_CLASS_B) : (ROW_CLASS_A | ROW_CLASS_B | ROW_VELOCITY_LEVEL);
  double worst = 0.0;
  // Over many elements the memory is asked a few elements ahead, as the kernel's sweeps ask it: the
  // element's record, then (their places at hand) its row flags and values.
  const int n = model->GetElementCount();
  const bool ask = static_cast<std::size_t>(n) >= ElementMemory::kFrom;
  constexpr int kAhead = static_cast<int>(ElementMemory::kAhead);
  for (int i = 0; i < n; ++i) {
    if (ask) {
      if (i + 2 * kAhead < n) {
        // The record from its start (flags, counts, places of the rows) to its velocity errors.
        const KVCBase* later = model->GetElement(i + 2 * kAhead);
        __builtin_prefetch(later);
        __builtin_prefetch(&later->velErrors);
      }
      if (i + kAhead < n) {
        const KVCBase* next = model->GetElement(i + kAhead);
        const std::size_t rows = static_cast<std::size_t>(next->RowCount());
        ElementMemory::Ask(next->RowFlagData(), rows * sizeof(std::int32_t));
        ElementMemory::Ask(positions ? next->posErrors.v : next->velErrors.v, rows * sizeof(double));
      }
    }
    const KVCBase* e = model->GetElement(i);
    if (!e->IsEnabled()) continue;
    const std::int32_t* flags = e->RowFlagData();
    const double* values = positions ? e->posErrors.v : e->velErrors.v;
    for (int r = 0; r < e->RowCount(); ++r)
      if ((flags[r] & mask) != 0) worst = std::max(worst, std::fabs(values[r]));
  }
  *out = worst;
  return true;
}

// The joints of the project join the model: switched-on joints with rows as elements; the bodies of
// frozen and rigid joints form rigid groups (bodies sharing a rigid joint belong to one group), and each
// group of k bodies gets k − 1 rigid links from its first body (in project order) to the others.
// A switched-on joint that cannot be put into the model (a body of it has no atom) refuses the model,
// with a desk message naming the joint: a run without it would compute another mechanism.
bool AddJoints(project& p, mvkGearModel& model) {
  const ModelBuilders& builders = GetModelBuilders();
  std::vector<mvkPassport*> bodies;
  std::vector<int> parent;
  auto find = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  auto index = [&](mvkPassport* b) {
    for (std::size_t i = 0; i < bodies.size(); ++i)
      if (bodies[i] == b) return static_cast<int>(i);
    bodies.push_back(b);
    parent.push_back(static_cast<int>(parent.size()));
    return static_cast<int>(bodies.size()) - 1;
  };
  for (int i = 0; i < p.GetBodyCount(); ++i) index(p.GetBodyAt(i));
  // The rigid joints that fixation conditions installed for the time of an assembly join the rest.
  std::vector<mvkPassport*> joints, sources;
  for (int i = 0; i < p.GetJointCount(); ++i) joints.push_back(p.GetJointAt(i));
  sources = joints;
  for (int i = 0; i < p.GetConditionCount(); ++i)
    if (auto* c = dynamic_cast<mvkCondition*>(p.GetConditionAt(i)); c && c->GetInstalledJoint()) {
      joints.push_back(c->GetInstalledJoint());
      sources.push_back(c);
    }
  for (std::size_t n = 0; n < joints.size(); ++n) {
    mvkPassport* obj = joints[n];
    auto* element = dynamic_cast<constraint*>(obj);
    if (!element || !element->IsEnabled()) continue;
    std::vector<mvkPassport*> group;
    if (builders.rigidBodies && builders.rigidBodies(obj, group)) {
      for (mvkPassport* b : group)
        if (!model.FindAtom(b)) {
          // Named by the joint, or by the fixation condition that installed it.
          ReportOffModel(sources[n]);
          return false;
        }
      for (std::size_t k = 1; k < group.size(); ++k) parent[find(index(group[k]))] = find(index(group[0]));
      continue;
    }
    if (!model.BindNodes(element)) return false;
    model.AddElement(element);
  }
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const int root = find(static_cast<int>(i));
    if (root == static_cast<int>(i)) continue;
    // The group's first body is its lowest index: every member links to it.
    int first = root;
    for (std::size_t k = 0; k < bodies.size(); ++k)
      if (find(static_cast<int>(k)) == root) {
        first = static_cast<int>(k);
        break;
      }
    if (first == static_cast<int>(i)) continue;
    if (!builders.makeRigidLink) return false;
    if (!model.AdoptElement(builders.makeRigidLink(bodies[first], bodies[i]))) return false;
  }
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
    // Conditions act through the assembly of the model, not as elements of its runs.
    if (dynamic_cast<mvkCondition*>(obj)) return;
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
  probes.errorsDefined = [] {
    project* p = GetCurrentProject();
    return p != nullptr && p->GetModel() != nullptr;
  };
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

namespace {

// A variable whose value follows from the bodies' motion (it measures at nodes) or from the run's own
// state (time, step, state number, constraint errors, largest acceleration), and which nothing but the
// objects that use it reads. Other kinds may be read by what they feed without using it (a differential
// law by its state), so they count as read in evaluations.
bool MeasuresMotion(mvkBaseVariable* v) {
  if (dynamic_cast<IntegralTime*>(static_cast<mvkPassport*>(v))) return false;
  return dynamic_cast<mvkGlobalTime*>(v) || dynamic_cast<mvkSensorIntegratorStep*>(v) ||
         dynamic_cast<mvkStateNumber*>(v) || dynamic_cast<mvkPositionError*>(v) ||
         dynamic_cast<mvkVelocityError*>(v) || dynamic_cast<mvkMaxAcceleration*>(v) || v->GetNodeCount() > 0;
}

// Whether an evaluation of the model may read the variable: it is not a measure of the motion, or some
// object that uses it, directly or through others, is neither a command, a list nor such a variable.
// Commands and lists read variables only between steps (tables, journals).
bool ReadInEvaluation(mvkBaseVariable* v) {
  if (!MeasuresMotion(v)) return true;
  saList<mvkPassport> users = v->AllUsers();
  for (ListNode* n = users.GetHeadNode(); n; n = n->next) {
    auto* u = static_cast<mvkPassport*>(n->item);
    const int type = u->GetType(false);
    if (type == 301 || type == 139 || type == 3) continue;
    auto* variable = dynamic_cast<mvkBaseVariable*>(u);
    if (!variable || !MeasuresMotion(variable)) return true;
  }
  return false;
}

}  // namespace

bool project::MakeModel() {
  if (model_ && rebuildModel_) ReportError("project.MakeModel:модель необходимо удалить"_kv);
  if (model_) return true;
  auto model = std::make_unique<mvkGearModel>();
  const velto::kernel::ModelAtomsGuard forgetOnRefusal{*this, model};
  model->SetGravity(dynamic_cast<GravityBase*>(gravity_));
  const auto& addBody = GetModelBuilders().addBody;
  for (int i = 0; i < GetBodyCount(); ++i) {
    mvkPassport* body = GetBodyAt(i);
    if (!addBody) break;
    if (!addBody(*model, body, body == ground_)) return false;
  }
  // Flexible bodies after the bodies: their node children are bodies without atoms of their own.
  if (const auto addFlex = GetModelBuilders().addFlexBody)
    for (int i = 0; i < GetFlexBodyCount(); ++i)
      if (!addFlex(*model, GetFlexBodyAt(i))) return false;
  if (const auto restore = GetModelBuilders().restoreAtom; restore && velto::kernel::gAtomsFromBodies)
    for (int i = 0; i < model->GetAtomCount(); ++i) restore(model->GetAtomBody(i));
  for (int i = 0; i < GetSensorCount(); ++i)
    if (auto* v = dynamic_cast<mvkBaseVariable*>(GetSensorAt(i))) model->AddVariable(v, ReadInEvaluation(v));
  // Sensors that keep something of each accepted step (extremes, values at sign changes).
  for (int i = 0; i < GetSensorCount(); ++i) {
    mvkPassport* sensor = GetSensorAt(i);
    auto* v = dynamic_cast<mvkBaseVariable*>(sensor);
    model->AddStepObject(sensor, !v || ReadInEvaluation(v));
  }
  for (int i = 0; i < GetBodyCount(); ++i) model->AddDisplayBody(GetBodyAt(i));
  // Objects that own values integrated with the bodies, in project order.
  for (ListNode* n = GetHeadNode(); n; n = n->next)
    if (auto* part = dynamic_cast<IntegralTime*>(static_cast<mvkPassport*>(n->item))) model->AddIntegral(part);
  if (!velto::kernel::AddJoints(*this, *model)) return false;
  // Prescribed motions that are on.
  for (int i = 0; i < GetMotionCount(); ++i) {
    auto* element = dynamic_cast<constraint*>(GetMotionAt(i));
    if (element && element->IsEnabled() && model->BindNodes(element)) model->AddElement(element);
  }
  // Force elements, on or off (a reform may switch them on). One that cannot be bound refuses the model
  // with a desk message naming it, as a joint does.
  for (int i = 0; i < GetForceCount(); ++i) {
    mvkPassport* force = GetForceAt(i);
    model->AddStepObject(force);
    if (auto* element = dynamic_cast<constraint*>(force)) {
      if (!model->BindNodes(element)) return false;
      model->AddElement(element);
    }
  }
  // Deformable soil makes permanent at each accepted step what the tires on it wrote during the step, so
  // it is told after the forces.
  for (ListNode* n = GetHeadNode(); n; n = n->next)
    if (auto* obj = static_cast<mvkPassport*>(n->item); obj->GetType(false) == 135 && obj->GetSubtype() == 325)
      model->AddStepObject(obj);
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
  if (model_) velto::kernel::ForgetModelAtoms(*this, *model_);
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
  autoAttach_.Undo();
  DeleteModel();
  fixed_ = false;
  std::vector<mvkPassport*> lists = variableObjects_;
  lists.insert(lists.end(), stateObjects_.begin(), stateObjects_.end());
  variableObjects_.clear();
  stateObjects_.clear();
  for (mvkPassport* obj : lists)
    if (mvkPassport::IsLiveObject(obj) && !obj->Verify()) ReportError("project.GearUndo:ошибка в Verify"_kv);
  ResetImages();
  if (const auto refresh = GetModelBuilders().refreshMass)
    for (int i = 0; i < GetBodyCount(); ++i) refresh(GetBodyAt(i));
  FreeTypeIndex();
  gravity_ = nullptr;
  return true;
}

bool project::Fixation(bool assemble, bool rebuild) {
  if (!root_) return false;
  // A ground that is no body (a damaged project file) is no ground: nothing would hold the mechanism.
  if (!ground_ || ground_->GetType(false) != 112) {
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
  velto::kernel::PlaceBodiesAtStart(*this);
  UpdateLocalSystems();
  autoAttach_.Attach(*this);
  std::vector<mvkPassport*> noted;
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
    if (velto::kernel::IsNotedAtFixation(obj)) noted.push_back(obj);
  }
  if (rebuild) RebuildJointIndex();
  fixed_ = true;
  for (mvkPassport* obj : velto::kernel::Snapshot(*this)) {
    if (velto::kernel::StillListed(*this, obj) && !obj->UpdatePosition()) {
      GearUndo();
      return false;
    }
  }
  variableObjects_.clear();
  stateObjects_.clear();
  velto::kernel::SortNoted(noted, variableObjects_, stateObjects_);
  // A journal open for reading is shown without a model.
  if (manager_ && manager_->GetJournal() && manager_->GetJournal()->GetMode() == BinaryFile::kRead) return true;
  if (manager_) {
    manager_->DropIntegrator();
    manager_->GetIntegrator();
  }
  if (!MakeModel()) {
    GearUndo();
    return false;
  }
  velto::kernel::StatusState(9);
  if (assemble) {
    if (!AssembleInitialState()) {
      GetInfoDesk()->AddMessage(5200, 42);
      GearUndo();
      velto::kernel::StatusState(0);
      return false;
    }
  } else {
    runState_ = 2;
  }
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
