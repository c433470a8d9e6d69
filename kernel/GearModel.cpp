#include "kernel/GearModel.h"

#include "kernel/KernelState.h"
#include "model/Gravity.h"
#include "model/IntegralTime.h"
#include "model/KernelLink.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "model/Variables.h"
#include "shell/core/InfoDesk.h"

#include <cmath>

namespace kl = velto::kernel_link;

// ---------------------------------------------------------------------------------------------------
// StateAssembler

void StateAssembler::Layout() {
  const int n = model_->GetAtomCount();
  for (int i = 0; i < n; ++i) {
    IAtom* a = model_->GetAtom(i);
    a->positionIndex = 7 * i;
    a->velocityIndex = 7 * n + 6 * i;
  }
  integralStart_ = 13 * n;
  int next = integralStart_;
  for (IntegralTime* part : integrals_) {
    part->SetBlockIndex(next);
    next += part->GetStateCount();
  }
  size_ = next;
}

void StateAssembler::GetState(std::vector<double>& y) const {
  y.assign(size_, 0.0);
  for (int i = 0; i < model_->GetAtomCount(); ++i) {
    const IAtom* a = model_->GetAtom(i);
    double* q = &y[a->positionIndex];
    const vector3& x = a->GetOrigin();
    const quaternion& p = a->GetQuaternion();
    q[0] = x.x, q[1] = x.y, q[2] = x.z;
    q[3] = p.q0, q[4] = p.q1, q[5] = p.q2, q[6] = p.q3;
    double* u = &y[a->velocityIndex];
    const vector3& v = a->GetVelocity();
    const vector3& w = a->GetOmegaLocal();
    u[0] = v.x, u[1] = v.y, u[2] = v.z, u[3] = w.x, u[4] = w.y, u[5] = w.z;
  }
  for (IntegralTime* part : integrals_)
    for (int k = 0; k < part->GetStateCount(); ++k) y[part->GetBlockIndex() + k] = part->GetStateValue(k);
}

void StateAssembler::SetState(const double* y) {
  for (int i = 0; i < model_->GetAtomCount(); ++i) {
    IAtom* a = model_->GetAtom(i);
    const double* q = y + a->positionIndex;
    a->SetPosition(vector3(q[0], q[1], q[2]), quaternion(q[3], q[4], q[5], q[6]));
    const double* u = y + a->velocityIndex;
    a->SetVelocity(vector3(u[0], u[1], u[2]), vector3(u[3], u[4], u[5]));
  }
  for (IntegralTime* part : integrals_)
    for (int k = 0; k < part->GetStateCount(); ++k) part->SetStateValue(k, y[part->GetBlockIndex() + k]);
}

bool StateAssembler::GetDerivatives(const double* y, double* dy) const {
  for (int i = 0; i < model_->GetAtomCount(); ++i) {
    const IAtom* a = model_->GetAtom(i);
    const double* q = y + a->positionIndex;
    const double* u = y + a->velocityIndex;
    double* dq = dy + a->positionIndex;
    double* du = dy + a->velocityIndex;
    dq[0] = u[0], dq[1] = u[1], dq[2] = u[2];
    // ṗ = ½·p·(0, ω) with ω in atom axes.
    const double w1 = u[3], w2 = u[4], w3 = u[5];
    dq[3] = -0.5 * (q[4] * w1 + q[5] * w2 + q[6] * w3);
    dq[4] = 0.5 * (q[3] * w1 + q[5] * w3 - q[6] * w2);
    dq[5] = 0.5 * (q[3] * w2 + q[6] * w1 - q[4] * w3);
    dq[6] = 0.5 * (q[3] * w3 + q[4] * w2 - q[5] * w1);
    const vector3& acc = a->GetAcceleration();
    const vector3& eps = a->GetAngularAccelerationLocal();
    du[0] = acc.x, du[1] = acc.y, du[2] = acc.z, du[3] = eps.x, du[4] = eps.y, du[5] = eps.z;
  }
  for (IntegralTime* part : integrals_) {
    if (!part->IsIntegrating()) {
      for (int k = 0; k < part->GetStateCount(); ++k) dy[part->GetBlockIndex() + k] = 0.0;
      continue;
    }
    for (int k = 0; k < part->GetStateCount(); ++k)
      if (!part->GetIntegrand(static_cast<std::int16_t>(k), &dy[part->GetBlockIndex() + k])) return false;
  }
  return true;
}

void StateAssembler::Normalize(double* y) const {
  for (int i = 0; i < model_->GetAtomCount(); ++i) {
    double* q = y + model_->GetAtom(i)->positionIndex + 3;
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (norm > 0.0)
      for (int k = 0; k < 4; ++k) q[k] /= norm;
  }
}

bool StateAssembler::ClaimIntegral(IntegralTime* part) {
  if (!part || part->GetAssembler()) return false;
  part->SetAssembler(this);
  integrals_.push_back(part);
  return true;
}

bool StateAssembler::ReleaseIntegral(IntegralTime* part) {
  if (!part || part->GetAssembler() != this) return false;
  part->SetAssembler(nullptr);
  part->SetBlockIndex(-1);
  std::erase(integrals_, part);
  return true;
}

// ---------------------------------------------------------------------------------------------------
// mvkGearModel

mvkGearModel::mvkGearModel() {
  const CalcSettings& s = GetCalcSettings();
  velLimit = s.velLimit;
  accLimit = s.accLimit;
  minMass = s.minMass;
}

mvkGearModel::~mvkGearModel() {
  for (KVCBase* e : elements_) {
    e->FreeWork();
    if (auto* c = dynamic_cast<constraint*>(e)) c->ClearNodeAtoms();
    if (e->GetModel() == this) e->SetModel(nullptr);
  }
  if (assembler_) {
    const auto parts = pendingIntegrals_;
    for (IntegralTime* part : parts) assembler_->ReleaseIntegral(part);
  }
}

void mvkGearModel::SetGroundBody(mvkPassport* body, const trans& frame) {
  groundBody_ = body;
  ground_.SetPosition(frame);
}

IAtom* mvkGearModel::AddRigidAtom(mvkPassport* body, double mass, const vector3& inertia, const trans& frame,
                                  const vector3& velocity, const vector3& omegaLocal) {
  const double least = std::min({mass, inertia.x, inertia.y, inertia.z});
  if (!(least >= minMass)) {
    kvstring name;
    if (body) body->GetFullName(name);
    const double limit = minMass;
    GetInfoDesk()->AddMessage(5200, 74, InfoDesk::kText, &name, InfoDesk::kDouble, &limit);
    return nullptr;
  }
  auto atom = std::make_unique<IAtom>(mass, inertia);
  atom->SetPosition(frame);
  atom->SetVelocity(velocity, omegaLocal);
  atoms_.push_back(std::move(atom));
  bodies_.push_back(body);
  return atoms_.back().get();
}

void mvkGearModel::AddElement(KVCBase* element) {
  if (!element) return;
  element->SetModel(this);
  elements_.push_back(element);
}

void mvkGearModel::RemoveElement(KVCBase* element) {
  if (std::erase(elements_, element) == 0) return;
  element->FreeWork();
  if (element->GetModel() == this) element->SetModel(nullptr);
  ResetStructure();
}

bool mvkGearModel::BindNodes(constraint* element) {
  trans placement;
  for (int i = 0; i < element->NodeCount(); ++i) {
    IAtom* atom = GetIAtom(FindAtom(element->GetBody(static_cast<std::int16_t>(i))));
    if (!atom) return false;
    element->Node(i).atom = atom;
    element->SetNodeTrans(i, element->GetAttachTrans(placement, i));
  }
  return true;
}

BaseAtom* mvkGearModel::FindAtom(const mvkPassport* body) {
  if (!body) return nullptr;
  if (body == groundBody_) return &ground_;
  for (std::size_t i = 0; i < bodies_.size(); ++i)
    if (bodies_[i] == body) return atoms_[i].get();
  return nullptr;
}

void mvkGearModel::InitStateAssembler() {
  const CalcSettings& s = GetCalcSettings();
  velLimit = s.velLimit;
  accLimit = s.accLimit;
  minMass = s.minMass;
  velto::kernel::SetMassTermsOrder(s.flexDepLvl);
  if (atoms_.empty() && pendingIntegrals_.empty()) {
    assembler_.reset();
    return;
  }
  for (KVCBase* e : elements_) e->ClearKept();
  assembler_ = std::make_unique<StateAssembler>(this);
  assembler_->SetGravity(gravity_);
  for (IntegralTime* part : pendingIntegrals_) assembler_->ClaimIntegral(part);
  assembler_->Layout();
  force_.assign(atoms_.size(), vector3());
  moment_.assign(atoms_.size(), vector3());
}

void mvkGearModel::FailAtom(int code, int atom, double t) {
  kvstring name;
  if (bodies_[atom]) bodies_[atom]->GetFullName(name);
  GetInfoDesk()->AddMessage(5200, code == Integrator::kVelocityLimit ? 71 : 72, InfoDesk::kText, &name,
                            InfoDesk::kDouble, &t);
}

int mvkGearModel::ApplyForcesAndSolve() {
  const std::size_t n = atoms_.size();
  if (force_.size() != n) {
    force_.assign(n, vector3());
    moment_.assign(n, vector3());
  }
  vector3 g;
  for (std::size_t i = 0; i < n; ++i) {
    IAtom& a = *atoms_[i];
    vector3 f, m;
    if (gravity_) {
      gravity_->GetAcceleration(a.GetOrigin(), g);
      f = g * a.GetMass();
    }
    force_[i] = f;
    moment_[i] = m;
  }
  // Node forces: world force and its moment about the atom's reference point. The atom's place in the
  // model follows from its state index (7 position values per free atom); the ground takes none.
  for (KVCBase* e : elements_) {
    for (int k = 0; k < e->NodeCount(); ++k) {
      const ConstraintNode& node = e->Node(k);
      if (!node.atom || node.atom->positionIndex < 0) continue;
      const std::size_t i = static_cast<std::size_t>(node.atom->positionIndex / 7);
      force_[i] += node.appliedForce.force;
      moment_[i] += node.appliedForce.moment;
    }
  }
  // Accelerations: v̇ = F/m (world); ω̇ = I⁻¹ (M_A − ω × I ω) in atom axes.
  for (std::size_t i = 0; i < n; ++i) {
    IAtom& a = *atoms_[i];
    const vector3& w = a.GetOmegaLocal();
    const double speed = std::max(EuclidNorm(a.GetVelocity()), EuclidNorm(w));
    if (!(speed <= velLimit)) {
      FailAtom(Integrator::kVelocityLimit, static_cast<int>(i), time_);
      return Integrator::kVelocityLimit;
    }
    const matrix& R = a.GetRotation();
    const vector3 aWorld = force_[i] * a.GetInverseMass();
    const vector3 mLocal = VxM(moment_[i], R);
    const vector3& I = a.GetInertia();
    const vector3 Iw(I.x * w.x, I.y * w.y, I.z * w.z);
    const vector3 rhs = mLocal - VvV(w, Iw);
    const vector3& invI = a.GetInverseInertia();
    const vector3 eps(rhs.x * invI.x, rhs.y * invI.y, rhs.z * invI.z);
    const vector3 aLocal = VxM(aWorld, R);
    const double worst = std::max(EuclidNorm(aLocal), EuclidNorm(eps));
    if (!(worst <= accLimit)) {
      FailAtom(Integrator::kAccelerationLimit, static_cast<int>(i), time_);
      return Integrator::kAccelerationLimit;
    }
    a.SetAcceleration(aLocal, eps);
  }
  return Integrator::kOk;
}

int mvkGearModel::ComputeForcesAndAccelerations(double /*tol*/, int /*pass*/) {
  kl::ComputingScope computing;
  for (KVCBase* e : elements_) e->ResetState();
  for (mvkBaseVariable* v : variables_) v->Invalidate();
  for (mvkBaseVariable* v : variables_) v->Update();
  for (KVCBase* e : elements_) {
    if (e->IsEnabled()) e->UpdateAttachPoints();
    if (!e->Compute()) return Integrator::kObjectFailed;
  }
  return ApplyForcesAndSolve();
}

int mvkGearModel::Evaluate(double t, const double* y) {
  time_ = t;
  kl::SetModelTime(t);
  if (assembler_) assembler_->SetState(y);
  // A new state: the bodies' motion copies are refreshed from the atoms when read.
  if (project* p = GetCurrentProject(); p && p->GetModel() == this) p->SetRunState(0);
  const int code = ComputeForcesAndAccelerations(0.001, 0);
  DynUpdateVariables();
  return code;
}

int mvkGearModel::Derivatives(double t, const double* y, double* dy) {
  const int code = Evaluate(t, y);
  if (code != Integrator::kOk) return code;
  if (!assembler_->GetDerivatives(y, dy)) return Integrator::kObjectFailed;
  return Integrator::kOk;
}

bool mvkGearModel::CheckTrial(double t, const double* y, double h) {
  if (elements_.empty() && events_.empty()) return true;
  if (Evaluate(t, y) != Integrator::kOk) return true;  // the failure shows in the next step
  if (TrialFiresEvent(t)) return false;
  for (KVCBase* e : elements_)
    if (e->IsEnabled() && !e->CheckStep(h)) return false;
  for (KVCBase* e : elements_)
    if (e->IsEnabled() && !e->CheckLimits()) return false;
  return true;
}

void mvkGearModel::Normalize(double* y) {
  if (assembler_) assembler_->Normalize(y);
}

void mvkGearModel::AcceptStep() {
  for (KVCBase* e : elements_) e->StoreKept();
  for (mvkPassport* obj : stepObjects_) obj->AcceptStep();
  for (mvkBaseVariable* v : variables_) v->KeepStepValue();
}

void DynUpdateVariables() {
  project* p = GetCurrentProject();
  if (!p) return;
  for (int i = 0; i < p->GetSensorCount(); ++i) {
    mvkPassport* obj = p->GetSensorAt(i);
    if (auto* v = dynamic_cast<mvkBaseVariable*>(obj)) v->RefreshValue();
  }
}
