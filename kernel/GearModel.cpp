#include "kernel/GearModel.h"

#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "kernel/ModalNewton.h"
#include "kernel/NewtonSystem.h"
#include "kernel/ProjectRun.h"
#include "kernel/Reactions.h"
#include "model/Gravity.h"
#include "model/IntegralTime.h"
#include "model/KernelLink.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Storage.h"
#include "model/UnitSystem.h"
#include "model/Variables.h"
#include "desk/InfoDesk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <vector>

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
  // The modal coordinates of flexible atoms (q, then q̇) after the velocities; their chunks in the
  // reaction solvers after the atoms.
  int next = 13 * n;
  int chunk = n;
  for (int i = 0; i < n; ++i)
    if (ModalAtom* m = model_->GetAtom(i)->AsModalAtom()) {
      m->modalIndex = next;
      next += 2 * m->ModalCount();
      m->chunkAtom = chunk;
      chunk += m->ChunkCount();
      m->PlaceNodes();
    }
  model_->chunkCount_ = chunk - n;
  integralStart_ = next;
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
  for (ModalAtom* m : model_->modal_) {
    std::copy(m->Q(), m->Q() + m->ModalCount(), y.begin() + m->modalIndex);
    std::copy(m->Qdot(), m->Qdot() + m->ModalCount(), y.begin() + m->modalIndex + m->ModalCount());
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
  for (ModalAtom* m : model_->modal_) {
    m->SetModalState(y + m->modalIndex, y + m->modalIndex + m->ModalCount());
    m->UpdateNodes();
  }
  for (IntegralTime* part : integrals_)
    for (int k = 0; k < part->GetStateCount(); ++k) part->SetStateValue(k, y[part->GetBlockIndex() + k]);
}

void StateAssembler::SetParts(const double* y) {
  for (IntegralTime* part : integrals_)
    for (int k = 0; k < part->GetStateCount(); ++k) part->SetStateValue(k, y[part->GetBlockIndex() + k]);
}

bool StateAssembler::HoldsParts(const double* y) const {
  for (IntegralTime* part : integrals_)
    for (int k = 0; k < part->GetStateCount(); ++k)
      if (y[part->GetBlockIndex() + k] != part->GetStateValue(k)) return false;
  return true;
}

void StateAssembler::AtomDerivatives(const IAtom& a, const double* y, double* dy) {
  const double* q = y + a.positionIndex;
  const double* u = y + a.velocityIndex;
  double* dq = dy + a.positionIndex;
  double* du = dy + a.velocityIndex;
  dq[0] = u[0], dq[1] = u[1], dq[2] = u[2];
  // ṗ = ½·p·(0, ω) with ω in atom axes.
  const double w1 = u[3], w2 = u[4], w3 = u[5];
  dq[3] = -0.5 * (q[4] * w1 + q[5] * w2 + q[6] * w3);
  dq[4] = 0.5 * (q[3] * w1 + q[5] * w3 - q[6] * w2);
  dq[5] = 0.5 * (q[3] * w2 + q[6] * w1 - q[4] * w3);
  dq[6] = 0.5 * (q[3] * w3 + q[4] * w2 - q[5] * w1);
  const vector3& acc = a.GetAcceleration();
  const vector3& eps = a.GetAngularAccelerationLocal();
  du[0] = acc.x, du[1] = acc.y, du[2] = acc.z, du[3] = eps.x, du[4] = eps.y, du[5] = eps.z;
}

bool StateAssembler::GetDerivatives(const double* y, double* dy, bool atomsMade) const {
  if (!atomsMade)
    for (int i = 0; i < model_->GetAtomCount(); ++i) AtomDerivatives(*model_->GetAtom(i), y, dy);
  for (const ModalAtom* m : model_->modal_) {
    const int H = m->ModalCount();
    std::copy(y + m->modalIndex + H, y + m->modalIndex + 2 * H, dy + m->modalIndex);
    std::copy(m->Qddot(), m->Qddot() + H, dy + m->modalIndex + H);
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

mvkGearModel::mvkGearModel()
    : reactions_(std::make_unique<ReactionSolver>(ReactionSolver::AllRows)),
      positionSolver_(std::make_unique<ReactionSolver>(ReactionSolver::PositionRows)),
      assemblySolver_(std::make_unique<ReactionSolver>(ReactionSolver::PositionRows)) {
  CopySettings();
}

void mvkGearModel::CopySettings() {
  const CalcSettings& s = GetCalcSettings();
  velLimit = s.velLimit;
  accLimit = s.accLimit;
  minMass = s.minMass;
  stabT = s.stabT;
  stabN = s.stabN;
  stabKsi = s.stabKsi;
  stabAbsAccLim = s.stabAbsAccLim;
  stabRelAccLim = s.stabRelAccLim;
  corrPos = s.corrPos;
  corrVel = s.corrVel;
  posPrecisionA = s.E2amc_PosPrec;
  posPrecisionB = s.E1amc_PosPrec;
  velPrecisionA = s.E2amc_VelPrec;
  velPrecisionB = s.E1amc_VelPrec;
  goalPrecision = s.NLT_goalPrec;
  maxIterations = std::max(1, static_cast<int>(s.NLT_maxNIter));
  passesPerMatrix = std::max(1, static_cast<int>(s.NLT_NIterNoA));
}

void mvkGearModel::ResetStructure() {
  ++structureResets_;
  memoryTaken_ = false;
  ForgetEvaluation();
  reactions_->Invalidate();
  positionSolver_->Invalidate();
  assemblySolver_->Invalidate();
}

mvkGearModel::~mvkGearModel() {
  ReleaseTargets();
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
    // The first value below the limit: the mass, or a principal moment of inertia.
    const double values[4] = {mass, inertia.x, inertia.y, inertia.z};
    static const char* const kSymbols[4] = {"m", "J1", "J2", "J3"};
    int k = 0;
    while (k < 3 && values[k] >= minMass) ++k;
    const kvstring which = kSymbols[k];
    const double value = values[k];
    GetInfoDesk()->AddMessage(5200, 74, InfoDesk::kText, &name, InfoDesk::kText, &which, InfoDesk::kDouble, &value,
                              InfoDesk::kDouble, &limit);
    return nullptr;
  }
  auto atom = std::make_unique<IAtom>(mass, inertia);
  atom->SetPosition(frame);
  atom->SetVelocity(velocity, omegaLocal);
  atoms_.push_back(std::move(atom));
  bodies_.push_back(body);
  framesTakeable_ = -1;
  return atoms_.back().get();
}

ModalAtom* mvkGearModel::AddModalAtom(mvkPassport* body, std::unique_ptr<ModalAtom> atom) {
  if (!atom) return nullptr;
  modal_.push_back(atom.get());
  atoms_.push_back(std::move(atom));
  bodies_.push_back(body);
  framesTakeable_ = -1;
  return modal_.back();
}

void mvkGearModel::SyncModalNodes() {
  for (ModalAtom* m : modal_) m->UpdateNodes();
}

void mvkGearModel::AddModalDisplacements(bool velocities, double factor) {
  for (ModalAtom* m : modal_) {
    const int H = m->ModalCount();
    std::vector<double> x(velocities ? m->Qdot() : m->Q(), (velocities ? m->Qdot() : m->Q()) + H);
    for (int j = 0; j < H; ++j) {
      const strength& c = acc_[static_cast<std::size_t>(m->chunkAtom + j / 6)];
      const double d[6] = {c.force.x, c.force.y, c.force.z, c.moment.x, c.moment.y, c.moment.z};
      x[static_cast<std::size_t>(j)] += factor * d[j % 6];
    }
    if (velocities)
      m->SetModalVelocities(x.data());
    else
      m->SetModalState(x.data(), m->Qdot());
    m->UpdateNodes();
  }
}

void mvkGearModel::AddElement(KVCBase* element) {
  if (!element) return;
  element->SetModel(this);
  elements_.push_back(element);
  memoryTaken_ = false;
  ForgetEvaluation();
  reactions_->Invalidate();
  positionSolver_->Invalidate();
}

void mvkGearModel::RemoveElement(KVCBase* element) {
  if (std::erase(elements_, element) == 0) return;
  element->FreeWork();
  if (element->GetModel() == this) element->SetModel(nullptr);
  ResetStructure();
}

bool mvkGearModel::AdoptElement(std::unique_ptr<constraint> element) {
  if (!element || !BindNodes(element.get())) return false;
  AddElement(element.get());
  ownedElements_.push_back(std::move(element));
  return true;
}

void ReportOffModel(mvkPassport* obj, bool noGroundToCarry) {
  struct KindMessages {
    int type, group, number, onNoBodyNumber;  // number 0: no message
  };
  // Conditions, joints, force elements, motions.
  static constexpr KindMessages kKinds[] = {
      {103, 1900, 10, 9}, {113, 1000, 46, 46}, {114, 1100, 72, 72}, {117, 1400, 0, 37}};
  if (!obj || !obj->IsInProject()) return;
  const int type = obj->GetType(false);
  for (const KindMessages& kind : kKinds) {
    const int number = noGroundToCarry ? kind.onNoBodyNumber : kind.number;
    if (kind.type != type || number == 0) continue;
    kvstring name;
    obj->GetFullName(name);
    GetInfoDesk()->AddMessage(kind.group, number, InfoDesk::kText, &name);
    return;
  }
}

bool mvkGearModel::BindNodes(constraint* element) {
  trans placement;
  for (int i = 0; i < element->NodeCount(); ++i) {
    const auto k = static_cast<std::int16_t>(i);
    element->GetAttachTrans(placement, i);
    if (element->SetNode(i, element->GetAttachment(k), placement)) continue;
    // A body that keeps no link to its atom: the model's own table answers (for a flexible body, the
    // node atom of its frame).
    IAtom* atom = GetIAtom(FindAtom(element->GetBody(k)));
    if (ModalAtom* m = atom ? atom->AsModalAtom() : nullptr) atom = m->NodeCount() > 0 ? m->Node(0) : nullptr;
    if (!atom) {
      // A node on no body is carried by the project's ground body; without one it cannot be bound.
      const project* p = GetCurrentProject();
      ReportOffModel(dynamic_cast<mvkPassport*>(element), !element->GetBody(k) && p && !p->GetGround());
      element->ClearNodeAtoms();
      return false;
    }
    element->Node(i).atom = atom;
    element->SetNodeTrans(i, placement);
  }
  return true;
}

BaseAtom* mvkGearModel::FindAtom(const mvkPassport* body) {
  if (!body) return nullptr;
  if (body == groundBody_) return &ground_;
  for (std::size_t i = 0; i < bodies_.size(); ++i)
    if (bodies_[i] == body) return atoms_[i].get();
  // A body that rides on another's atom (a node of a flexible body) answers through its link.
  if (const auto link = velto::kernel::GetModelBuilders().bodyAtom)
    if (BaseAtom* a = link(const_cast<mvkPassport*>(body))) {
      IAtom* i = a->AsIAtom();
      if (i && i->AsModalNode() && i->AsModalNode()->Owner()) return a;
      for (const auto& own : atoms_)
        if (own.get() == a) return a;
    }
  return nullptr;
}

void mvkGearModel::InitStateAssembler() {
  ForgetEvaluation();
  const CalcSettings& s = GetCalcSettings();
  CopySettings();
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
  memoryTaken_ = false;  // the atoms' places in the state changed
  SyncModalNodes();
  reactions_->Invalidate();
  positionSolver_->Invalidate();
}

void mvkGearModel::FailAtom(int code, int atom, double t) {
  kvstring name;
  if (bodies_[atom]) bodies_[atom]->GetFullName(name);
  GetInfoDesk()->AddMessage(5200, code == Integrator::kVelocityLimit ? 71 : 72, InfoDesk::kText, &name,
                            InfoDesk::kDouble, &t);
}

namespace {

// The larger of the lengths of a and b as std::max of them gives it, with one root: that of the larger
// square.
double LargerLength(const vector3& a, const vector3& b) { return std::sqrt(std::max(VxV(a, a), VxV(b, b))); }

// A flexible atom gathers its generalised forces: its weight first, then the forces at its nodes.
[[gnu::noinline]] void ModalWeight(ModalAtom& m, GravityBase* gravity) {
  std::fill(m.generalisedForce.begin(), m.generalisedForce.end(), 0.0);
  if (gravity) {
    vector3 g;
    gravity->GetAcceleration(m.GetOrigin(), g);
    m.AddGravityForces(m.GetRotation().MulTV(g), m.generalisedForce.data());
  }
}

}  // namespace

// (Made inline into the sweep of GravityForces.)
inline void mvkGearModel::GravityForce(std::size_t i) {
  vector3 f;
  if (ModalAtom* m = atoms_[i]->AsModalAtom()) {
    ModalWeight(*m, gravity_);
    force_[i] = vector3();
    moment_[i] = vector3();
    return;
  }
  if (gravity_) {
    const IAtom& a = *atoms_[i];
    vector3 g;
    gravity_->GetAcceleration(a.GetOrigin(), g);
    f = g * a.GetMass();
  }
  force_[i] = f;
  moment_[i] = vector3();
}

void mvkGearModel::GravityForces() {
  const std::size_t n = atoms_.size();
  if (force_.size() != n) {
    force_.assign(n, vector3());
    moment_.assign(n, vector3());
  }
  for (std::size_t i = 0; i < n; ++i) GravityForce(i);
}

void mvkGearModel::AddNodeForces(const KVCBase& e) {
  // Node forces: world force and its moment about the atom's reference point; the ground takes none.
  for (int k = 0; k < e.NodeCount(); ++k) {
    const ConstraintNode& node = e.Node(k);
    const int a = node.AtomNumber();
    if (a < 0) continue;
    if (const ModalNodeAtom* modal = node.atom->AsModalNode()) {
      modal->AddForce(node.appliedForce, modal->Owner()->generalisedForce.data());
      continue;
    }
    const auto i = static_cast<std::size_t>(a);
    force_[i] += node.appliedForce.force;
    moment_[i] += node.appliedForce.moment;
  }
}

// Per atom the applied forces: gravity and every node's applied force (world, about the reference point).
void mvkGearModel::SumAppliedForces() {
  GravityForces();
  for (KVCBase* e : elements_) AddNodeForces(*e);
}

int mvkGearModel::ApplyForcesAndSolve(bool forcesGathered) {
  const std::size_t n = atoms_.size();
  if (!forcesGathered) SumAppliedForces();
  // The reactions of the constraint rows; with switching rows, passes of the switching iteration.
  const bool switching = HasSwitchingRows();
  for (int pass = 0;; ++pass) {
    if (switching) {
      for (KVCBase* e : elements_)
        if (IsSwitching(*e) && !e->CalcSwitchForces()) return Integrator::kObjectFailed;
    }
    if (const int code = FreeAccelerations(switching); code != Integrator::kOk) return code;
    if (!switching) {
      if (const int code = SolveReactions(); code != Integrator::kOk) return code;
      break;
    }
    freeAcc_ = acc_;
    reactions_->SetBounded(true);
    const int code = SolveReactions();
    reactions_->SetBounded(false);
    if (code != Integrator::kOk) return code;
    bool adjusted = false;
    for (KVCBase* e : elements_)
      if (IsSwitching(*e) && e->AdjustReactions()) adjusted = true;
    if (adjusted && !reactions_->Empty()) {
      acc_ = freeAcc_;
      reactions_->ApplyReactions(acc_);
    }
    // The iterated values (friction forces) must settle: relative change within 1e-6.
    double change = 0.0;
    for (KVCBase* e : elements_) {
      if (!e->IsEnabled() || (e->kvcFlags & KVC_ITERATED) == 0) continue;
      double now = 0.0, before = 0.0;
      e->GetIterationChange(now, before);
      const double size = std::max(std::fabs(now), std::fabs(before));
      if (size > 1e-6) change = std::max(change, std::fabs(now - before) / size);
    }
    if (change <= 1e-6) break;
    if (pass + 1 >= maxIterations) {
      GetInfoDesk()->AddMessage(5200, 83, InfoDesk::kDouble, &time_);
      return Integrator::kReactions;
    }
  }
  // The limit is checked on the larger square (the square root of the larger of two squares is the
  // larger of their roots, a square that is not a number included); an evaluation for the derivatives
  // writes each atom's part of them at once.
  const DerivativesTarget target = derivativesTarget_;
  for (std::size_t i = 0; i < n; ++i) {
    const strength& a = acc_[i];
    const double worst = LargerLength(a.force, a.moment);
    if (!(worst <= accLimit)) {
      FailAtom(Integrator::kAccelerationLimit, static_cast<int>(i), time_);
      return Integrator::kAccelerationLimit;
    }
    IAtom& atom = *atoms_[i];
    atom.SetAcceleration(a.force, a.moment);
    if (target.dy != nullptr) StateAssembler::AtomDerivatives(atom, target.y, target.dy);
  }
  if (target.dy != nullptr) derivativesTarget_.atomsMade = true;
  for (ModalAtom* m : modal_) {
    const int H = m->ModalCount();
    std::vector<double>& qdd = modalScratch_[0];
    qdd.resize(static_cast<std::size_t>(H));
    for (int j = 0; j < H; ++j) {
      const strength& c = acc_[static_cast<std::size_t>(m->chunkAtom + j / 6)];
      const double d[6] = {c.force.x, c.force.y, c.force.z, c.moment.x, c.moment.y, c.moment.z};
      qdd[static_cast<std::size_t>(j)] = d[j % 6];
    }
    m->SetModalAccelerations(qdd.data());
    m->UpdateNodeAccelerations();
  }
  return Integrator::kOk;
}

namespace {

// A flexible atom's (a_A, α_A, q̈) under its gathered generalised forces into acc[i]; the modal
// accelerations into its chunks.
// (f and g: the model's scratch, kept from one evaluation to the next.)
[[gnu::noinline]] void FreeModalAcceleration(ModalAtom& m, bool switchForces, std::size_t i,
                                             std::vector<strength>& acc, std::vector<double>& f,
                                             std::vector<double>& g) {
  const int H = m.ModalCount();
  f.assign(m.generalisedForce.begin(), m.generalisedForce.end());
  if (switchForces && m.switchForce.size() == f.size())
    for (std::size_t k = 0; k < f.size(); ++k) f[k] += m.switchForce[k];
  g.assign(f.size(), 0.0);
  m.FreeAccelerations(f.data(), g.data());
  acc[i] = strength(vector3(g[0], g[1], g[2]), vector3(g[3], g[4], g[5]));
  for (int c = 0; c < m.ChunkCount(); ++c) {
    double d[6] = {};
    for (int k = 0; k < 6 && 6 * c + k < H; ++k) d[k] = g[static_cast<std::size_t>(6 + 6 * c + k)];
    acc[static_cast<std::size_t>(m.chunkAtom + c)] = strength(vector3(d[0], d[1], d[2]), vector3(d[3], d[4], d[5]));
  }
}

}  // namespace

// (Made inline into the sweep of FreeAccelerations: the rigid atom's part is a few products.)
inline bool mvkGearModel::FreeAcceleration(std::size_t i, bool switchForces) {
  IAtom& a = *atoms_[i];
  const vector3& w = a.GetOmegaLocal();
  const vector3& v = a.GetVelocity();
  const double speed = LargerLength(v, w);
  if (!(speed <= velLimit)) return false;
  if (ModalAtom* m = a.AsModalAtom()) {
    FreeModalAcceleration(*m, switchForces, i, acc_, modalScratch_[0], modalScratch_[1]);
    return true;
  }
  const matrix& R = a.GetRotation();
  vector3 f = force_[i], m = moment_[i];
  if (switchForces) {
    f += switchForce_[i];
    m += switchMoment_[i];
  }
  const vector3 aWorld = f * a.GetInverseMass();
  const vector3 mLocal = VxM(m, R);
  const vector3& I = a.GetInertia();
  const vector3 Iw(I.x * w.x, I.y * w.y, I.z * w.z);
  const vector3 rhs = mLocal - VvV(w, Iw);
  const vector3& invI = a.GetInverseInertia();
  acc_[i] = strength(VxM(aWorld, R), vector3(rhs.x * invI.x, rhs.y * invI.y, rhs.z * invI.z));
  return true;
}

int mvkGearModel::FreeAccelerations(bool switchForces) {
  const std::size_t n = atoms_.size();
  // Free accelerations: v̇ = F/m (world); ω̇ = I⁻¹ (M_A − ω × I ω) in atom axes. The switch forces of
  // switching rows join the node forces.
  acc_.resize(static_cast<std::size_t>(SolverAtomCount()));
  if (switchForces) {
    switchForce_.assign(n, vector3());
    switchMoment_.assign(n, vector3());
    for (ModalAtom* m : modal_) m->switchForce.assign(m->generalisedForce.size(), 0.0);
    for (KVCBase* e : elements_) {
      if (!IsSwitching(*e)) continue;
      for (int k = 0; k < e->NodeCount(); ++k) {
        const ConstraintNode& node = e->Node(k);
        const int a = node.AtomNumber();
        if (a < 0) continue;
        if (const ModalNodeAtom* modal = node.atom->AsModalNode()) {
          modal->AddForce(node.switchForce, modal->Owner()->switchForce.data());
          continue;
        }
        const auto i = static_cast<std::size_t>(a);
        switchForce_[i] += node.switchForce.force;
        switchMoment_[i] += node.switchForce.moment;
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    if (!FreeAcceleration(i, switchForces)) {
      FailAtom(Integrator::kVelocityLimit, static_cast<int>(i), time_);
      return Integrator::kVelocityLimit;
    }
  return Integrator::kOk;
}

bool mvkGearModel::IsSwitching(const KVCBase& e) {
  return e.IsEnabled() && (e.kvcFlags & (KVC_SWITCHING | KVC_ITERATED)) != 0;
}

bool mvkGearModel::HasSwitchingRows() const {
  return std::any_of(elements_.begin(), elements_.end(), [](const KVCBase* e) { return IsSwitching(*e); });
}

// ---------------------------------------------------------------------------------------------------
// Constraints

namespace {

bool HasReactionRows(const KVCBase& e) { return e.IsEnabled() && (e.kvcFlags & KVC_REACTIONS) != 0; }

// The world points of an enabled element's nodes before its forces are computed. Only elements that
// apply forces read them while the model is evaluated: the journal's node records and the pictures make
// them when they take them (constraint::WriteNodes, the force pictures), so the other elements' nodes
// are left alone.
void RefreshAttachPoints(KVCBase& e) {
  if ((e.kvcFlags & (KVC_ENABLED | KVC_FORCES)) == (KVC_ENABLED | KVC_FORCES)) e.UpdateAttachPoints();
}

// An element's state after a placement that kept `held` of its passes (mvkGearModel::Place); with
// appliedOnly the nodes' reactions and switch forces stay (KVCBase::ResetState).
void ResetElement(KVCBase& e, int held, bool appliedOnly = false) {
  if (held == 0)
    e.ResetState(appliedOnly);
  else
    e.ResetAtSamePositions(held == 2, appliedOnly);
}

bool IsPositionLevel(const KVCBase& e, int r) {
  return (e.kvcFlags & KVC_POSITION_ROWS) != 0 && (e.RowFlags(r) & ROW_VELOCITY_LEVEL) == 0;
}

// The four passes of an element, in their order.
bool AllPasses(KVCBase& e) {
  return e.UpdatePositionErrors() && e.UpdateJacobian() && e.UpdateVelocityErrors() && e.UpdateAccTerms();
}

// The right-hand side of the reactions: the stabilised row equation G·a = c − h, c the correction. The
// solver's sweep makes each element's passes just before it reads the element's rows.
class StabilisedRows : public ReactionSolver::RowRhs {
 public:
  double omega = 0.0, ksi = 0.0, absLimit = 0.0, relLimit = 0.0;
  bool on = true;

  bool Prepare(KVCBase& e) override { return AllPasses(e); }

  double Value(KVCBase& e, int r, double jg) override {
    double out = 0.0;
    Values(e, &r, 1, &jg, &out);
    return out;
  }
  void Values(KVCBase& e, const int* rows, int count, const double* jg, double* out) override {
    const bool positionRows = (e.kvcFlags & KVC_POSITION_ROWS) != 0;
    const std::int32_t* flags = e.RowFlagData();
    const double *atom = e.atomAccTerms.v, *own = e.ownAccTerms.v, *subtracted = e.subtractedAccTerms.v;
    const double *pos = e.posErrors.v, *vel = e.velErrors.v;
    // The settings in locals: the stores into out cannot then make them be read again at every row.
    const double w = omega, kv = 2.0 * ksi * omega, kp = omega * omega, lowest = absLimit, relative = relLimit;
    if (!on) {
      for (int i = 0; i < count; ++i) {
        const int r = rows[i];
        const double h = atom[r] + own[r] - subtracted[r];
        out[i] = 0.0 - h - jg[i];
      }
      return;
    }
    for (int i = 0; i < count; ++i) {
      const int r = rows[i];
      const double h = atom[r] + own[r] - subtracted[r];
      const double g = jg[i];
      double c = positionRows && (flags[r] & ROW_VELOCITY_LEVEL) == 0 ? -(kv * vel[r] + kp * pos[r]) : -w * vel[r];
      const double bound = lowest + relative * std::fabs(h + g);
      c = std::clamp(c, -bound, bound);
      out[i] = c - h - g;
    }
  }
  void TermSizes(KVCBase& e, const int* rows, int count, double* out) override {
    const double *atom = e.atomAccTerms.v, *own = e.ownAccTerms.v, *subtracted = e.subtractedAccTerms.v;
    for (int i = 0; i < count; ++i) {
      const int r = rows[i];
      out[i] = std::fabs(atom[r] + own[r] - subtracted[r]);
    }
  }
};

// The stabilisation of the reaction solve from the model's settings and the step in use.
StabilisedRows StabilisationOf(const mvkGearModel& model) {
  StabilisedRows rhs;
  const double period = std::max(model.stabT, model.stabN * model.GetStepInUse());
  rhs.on = model.stabilise && period > 0.0;
  rhs.omega = rhs.on ? 2.0 * kvPI / period : 0.0;
  rhs.ksi = model.stabKsi;
  rhs.absLimit = model.stabAbsAccLim;
  rhs.relLimit = model.stabRelAccLim;
  return rhs;
}

// The right-hand side of the corrections: −e (positions) or −ė (velocities). The velocity-level rows of
// switching elements (sticking friction) keep their relative velocity: the switching checks between
// steps read it.
class ErrorRows : public ReactionSolver::RowRhs {
 public:
  explicit ErrorRows(bool velocities) : velocities_(velocities) {}
  double Value(KVCBase& e, int r, double) override {
    if (!velocities_) return -e.posErrors.v[r];
    const bool kept = (e.kvcFlags & (KVC_SWITCHING | KVC_ITERATED)) != 0 && (e.RowFlags(r) & ROW_VELOCITY_LEVEL) != 0;
    return kept ? 0.0 : -e.velErrors.v[r];
  }
  // Value of each row, the element's flags and errors taken once.
  void Values(KVCBase& e, const int* rows, int count, const double*, double* out) override {
    const double* errors = velocities_ ? e.velErrors.v : e.posErrors.v;
    const bool keeps = velocities_ && (e.kvcFlags & (KVC_SWITCHING | KVC_ITERATED)) != 0;
    const std::int32_t* flags = e.RowFlagData();
    for (int i = 0; i < count; ++i) {
      const int r = rows[i];
      out[i] = keeps && (flags[r] & ROW_VELOCITY_LEVEL) != 0 ? 0.0 : -errors[r];
    }
  }
  // The corrections measure the errors they leave.
  bool MustHold() const override { return false; }

 private:
  bool velocities_;
};

}  // namespace

void mvkGearModel::TakeElementMemory() {
  if (memoryTaken_) return;
  forceMemory_.Record(elements_, ElementMemory::Forces);
  passMemory_.Record(elements_, ElementMemory::Passes);
  sweepMemory_.Record(elements_, ElementMemory::Sweep);
  TakeSweepOrder();
  memoryTaken_ = true;
}

void mvkGearModel::TakeSweepOrder() {
  const std::size_t n = atoms_.size(), count = elements_.size();
  std::vector<int> first(n, -1), last(n, -1);
  for (std::size_t k = 0; k < count; ++k) {
    const KVCBase& e = *elements_[k];
    for (int j = 0; j < e.NodeCount(); ++j)
      if (const int a = e.Node(j).AtomNumber(); a >= 0 && static_cast<std::size_t>(a) < n) {
        if (first[a] < 0) first[a] = static_cast<int>(k);
        last[a] = static_cast<int>(k);
      }
  }
  sweep_.firstStart.assign(count + 1, 0);
  sweep_.lastStart.assign(count + 1, 0);
  sweep_.untouched.clear();
  for (std::size_t i = 0; i < n; ++i) {
    if (first[i] < 0) {
      sweep_.untouched.push_back(static_cast<int>(i));
      continue;
    }
    ++sweep_.firstStart[static_cast<std::size_t>(first[i]) + 1];
    ++sweep_.lastStart[static_cast<std::size_t>(last[i]) + 1];
  }
  for (std::size_t k = 0; k < count; ++k) {
    sweep_.firstStart[k + 1] += sweep_.firstStart[k];
    sweep_.lastStart[k + 1] += sweep_.lastStart[k];
  }
  sweep_.first.resize(static_cast<std::size_t>(sweep_.firstStart[count]));
  sweep_.last.resize(static_cast<std::size_t>(sweep_.lastStart[count]));
  std::vector<int> nextFirst(sweep_.firstStart.begin(), sweep_.firstStart.end() - 1);
  std::vector<int> nextLast(sweep_.lastStart.begin(), sweep_.lastStart.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (first[i] < 0) continue;
    sweep_.first[static_cast<std::size_t>(nextFirst[static_cast<std::size_t>(first[i])]++)] = static_cast<int>(i);
    sweep_.last[static_cast<std::size_t>(nextLast[static_cast<std::size_t>(last[i])]++)] = static_cast<int>(i);
  }
  // An element's rows are visited once every atom it touches has all its forces; the visits keep the
  // elements' order.
  sweep_.readyAt.resize(count);
  int ready = -1;
  for (std::size_t k = 0; k < count; ++k) {
    ready = std::max(ready, static_cast<int>(k));
    const KVCBase& e = *elements_[k];
    for (int j = 0; j < e.NodeCount(); ++j)
      if (const int a = e.Node(j).AtomNumber(); a >= 0 && static_cast<std::size_t>(a) < n) ready = std::max(ready, last[a]);
    sweep_.readyAt[k] = ready;
  }
}

bool mvkGearModel::UpdateConstraintPasses(bool velocities, RowVisitor* visitor) {
  TakeElementMemory();
  for (std::size_t k = 0; k < elements_.size(); ++k) {
    passMemory_.Ask(k + ElementMemory::kAhead);
    KVCBase* e = elements_[k];
    if (!HasReactionRows(*e)) continue;
    if (!e->UpdatePositionErrors() || !e->UpdateJacobian()) return false;
    if (velocities && (!e->UpdateVelocityErrors() || !e->UpdateAccTerms())) return false;
    if (visitor) visitor->Rows(*e);
  }
  return true;
}

bool mvkGearModel::UpdateLeftOutPasses() {
  // The elements in blocks have theirs made by the solve (StabilisedRows::Prepare).
  for (KVCBase* e : reactions_->LeftOut())
    if (!AllPasses(*e)) return false;
  return true;
}

void mvkGearModel::ReportInconsistent(const ReactionSolver& solver) {
  kvstring list;
  for (KVCBase* e : solver.InconsistentElements()) {
    kvstring name;
    if (auto* obj = dynamic_cast<mvkPassport*>(e)) obj->GetFullName(name);
    if (name.empty()) continue;
    if (!list.empty()) list += ", ";
    list += name;
  }
  const double time = time_;
  GetInfoDesk()->AddMessage(5200, 73, InfoDesk::kText, &list, InfoDesk::kDouble, &time);
}

int mvkGearModel::SolveReactions() {
  reactions_->Prepare(elements_, SolverAtomCount());
  if (reactions_->Empty()) return Integrator::kOk;
  if (!UpdateLeftOutPasses()) return Integrator::kObjectFailed;
  StabilisedRows rhs = StabilisationOf(*this);
  if (!reactions_->Solve(acc_, rhs, goalPrecision, true)) {
    if (reactions_->PassFailed()) return Integrator::kObjectFailed;
    ReportInconsistent(*reactions_);
    return Integrator::kReactions;
  }
  return Integrator::kOk;
}

int mvkGearModel::EvaluateWithoutReactions(double t, const double* y, RowVisitor* visitor) {
  const int held = Place(t, y);
  if (EvaluatedVariables().empty()) return SweepWithoutReactions(held, visitor);
  int code = ComputeForces(held, true);
  if (code != Integrator::kOk) return code;
  kl::ComputingScope computing;
  if ((code = FreeAccelerations(false)) != Integrator::kOk) return code;
  reactions_->Prepare(elements_, SolverAtomCount());
  if (!reactions_->Empty() && !UpdateConstraintPasses(true, visitor)) return Integrator::kObjectFailed;
  // Nothing is kept for a later placement: the passes that follow move the state at every pass.
  return Integrator::kOk;
}

void mvkGearModel::LentRows::Exchange() {
  KVCBase& e = *element;
  for (int i = 0; i < e.NodeCount(); ++i) {
    ConstraintNode& node = e.Node(i);
    node.worldRow.swap(worldView[static_cast<std::size_t>(i)]);
    node.referenceRow.swap(referenceView[static_cast<std::size_t>(i)]);
  }
  RowValues* own[5] = {&e.posErrors, &e.velErrors, &e.ownAccTerms, &e.atomAccTerms, &e.subtractedAccTerms};
  for (int j = 0; j < 5; ++j) own[j]->swap(valueView[j]);
}

void mvkGearModel::LentRows::GiveBack() {
  if (!element) return;
  Exchange();
  element->ForgetPasses();
  element = nullptr;
}

void mvkGearModel::LentRows::LendTo(KVCBase& e) {
  GiveBack();
  // The node reactions the last solve left are made from the element's own rows before they are lent.
  e.MakeNodeReactions();
  const auto nodes = static_cast<std::size_t>(e.NodeCount());
  const auto m = static_cast<std::size_t>(e.RowCount());
  if (world.size() < nodes) {
    world.resize(nodes);
    reference.resize(nodes);
    worldView.resize(nodes);
    referenceView.resize(nodes);
  }
  for (std::size_t i = 0; i < nodes; ++i) {
    for (std::vector<strength>* rows : {&world[i], &reference[i]}) {
      if (rows->size() != m) rows->resize(m);
      std::memset(static_cast<void*>(rows->data()), 0, m * sizeof(strength));
    }
    worldView[i].Set(world[i].data(), static_cast<int>(m));
    referenceView[i].Set(reference[i].data(), static_cast<int>(m));
  }
  // (The passes zero these before they write them.)
  for (int j = 0; j < 5; ++j) {
    values[j].setN(static_cast<int>(m));
    valueView[j].Set(values[j].v, static_cast<int>(m));
  }
  element = &e;
  Exchange();
}

// One sweep over the elements, each taken once while its data is at hand: its state reset, its forces
// computed and added to its atoms' (gravity first, at an atom's first element), its four passes made;
// an atom's free acceleration as soon as its last element added its forces, and the visit of an
// element's rows as soon as all its atoms have theirs. Every sum keeps the order of the separate
// sweeps (gravity, then the elements in order), so the values are those of ComputeForces,
// FreeAccelerations and UpdateConstraintPasses made one after another, and so is the outcome: a
// refused Compute first, then the velocity limit (the first atom beyond it), then a refused pass.
int mvkGearModel::SweepWithoutReactions(int held, RowVisitor* visitor) {
  kl::ComputingScope computing;
  framesTaken_ = false;
  if (project* p = GetCurrentProject(); p && p->GetModel() == this) p->SetRunState(0);
  const std::size_t n = atoms_.size(), count = elements_.size();
  if (force_.size() != n) {
    force_.assign(n, vector3());
    moment_.assign(n, vector3());
  }
  acc_.resize(static_cast<std::size_t>(SolverAtomCount()));
  reactions_->Prepare(elements_, SolverAtomCount());
  const bool rows = !reactions_->Empty();
  TakeElementMemory();
  std::size_t fastest = n;  // the first atom beyond the velocity limit
  const auto complete = [&](int i) {
    const auto a = static_cast<std::size_t>(i);
    if (!FreeAcceleration(a, false)) fastest = std::min(fastest, a);
  };
  for (const int i : sweep_.untouched) {
    GravityForce(static_cast<std::size_t>(i));
    complete(i);
  }
  bool passed = true;
  std::size_t visited = 0;
  const int* first = sweep_.first.data();
  const int* last = sweep_.last.data();
  // The elements visited within a few steps of their passes make them into lent arrays (lent_), given
  // back at the visit with the passes forgotten.
  constexpr std::size_t kLent = 4;
  const bool lend = rows && visitor && count >= lendFrom;
  if (lend && lent_.size() != kLent) lent_.resize(kLent);
  // Every slot is given back when the sweep ends, whatever way it ends.
  struct GiveBackAll {
    std::vector<LentRows>& lent;
    ~GiveBackAll() {
      for (LentRows& slot : lent) slot.GiveBack();
    }
  } giveBackAll{lent_};
  // Element j's visit, with the atoms it is the first and the last to touch.
  const auto visit = [&](std::size_t j) {
    for (int i = sweep_.firstStart[j]; i < sweep_.firstStart[j + 1]; ++i) visitor->OpenAtom(first[i]);
    if (HasReactionRows(*elements_[j])) visitor->Rows(*elements_[j]);
    for (int i = sweep_.lastStart[j]; i < sweep_.lastStart[j + 1]; ++i) visitor->CloseAtom(last[i]);
    if (LentRows& slot = lent_[j % kLent]; lend && slot.element == elements_[j]) slot.GiveBack();
  };
  if (rows && visitor)
    for (const int i : sweep_.untouched) {
      visitor->OpenAtom(i);
      visitor->CloseAtom(i);
    }
  for (std::size_t k = 0; k < count; ++k) {
    sweepMemory_.Ask(k + ElementMemory::kAhead);
    KVCBase& e = *elements_[k];
    if (lend && held == 0 && passed && fastest == n && HasReactionRows(e) &&
        static_cast<std::size_t>(sweep_.readyAt[k]) < k + kLent)
      lent_[k % kLent].LendTo(e);
    ResetElement(e, held, true);
    RefreshAttachPoints(e);
    if (!e.Compute()) {
      for (++k; k < count; ++k) ResetElement(*elements_[k], held, true);
      return Integrator::kObjectFailed;
    }
    for (int j = sweep_.firstStart[k]; j < sweep_.firstStart[k + 1]; ++j) GravityForce(static_cast<std::size_t>(first[j]));
    AddNodeForces(e);
    for (int j = sweep_.lastStart[k]; j < sweep_.lastStart[k + 1]; ++j) complete(last[j]);
    if (!rows || !passed) continue;
    if (HasReactionRows(e) && !AllPasses(e)) {
      passed = false;
      continue;
    }
    if (!visitor || fastest < n) continue;
    for (; visited <= k && static_cast<std::size_t>(sweep_.readyAt[visited]) <= k; ++visited) visit(visited);
  }
  if (fastest < n) {
    FailAtom(Integrator::kVelocityLimit, static_cast<int>(fastest), time_);
    return Integrator::kVelocityLimit;
  }
  if (!passed) return Integrator::kObjectFailed;
  if (rows && visitor)
    for (; visited < count; ++visited) visit(visited);
  // Nothing is kept for a later placement: the passes that follow move the state at every pass.
  return Integrator::kOk;
}

bool mvkGearModel::MayPassWithoutReactions() const {
  return assembler_ && assembler_->GetIntegrals().empty() && EvaluatedVariables().empty() && !HasSwitchingRows() &&
         !reactions_->ProvedRedundant();
}

void mvkGearModel::StabilisedRowValues(KVCBase& e, const int* rows, int count, const double* jg, double* out) const {
  StabilisedRows rhs = StabilisationOf(*this);
  rhs.Values(e, rows, count, jg, out);
}

int mvkGearModel::CheckAccelerations(const double* d) {
  for (std::size_t i = 0; i < atoms_.size(); ++i) {
    if (!WithinAccelerationLimit(d + 6 * i)) {
      FailAtom(Integrator::kAccelerationLimit, static_cast<int>(i), time_);
      return Integrator::kAccelerationLimit;
    }
  }
  return Integrator::kOk;
}

void mvkGearModel::UpdateErrorMaxima() {
  for (double& m : maxima_) m = 0.0;
  for (KVCBase* e : elements_) {
    if (!HasReactionRows(*e)) continue;
    if (!e->UpdatePositionErrors() || !e->UpdateJacobian() || !e->UpdateVelocityErrors()) continue;
    maxima_[0] = std::max(maxima_[0], e->MaxPosErrorA());
    maxima_[1] = std::max(maxima_[1], e->MaxPosErrorB());
    maxima_[2] = std::max(maxima_[2], e->MaxVelErrorA());
    maxima_[3] = std::max(maxima_[3], e->MaxVelErrorB());
  }
}

// The velocity errors of an element with reaction rows: their largest value over the active rows and the
// maxima of the classes taken into the measure; false when the element refuses the pass.
bool mvkGearModel::VelocityMeasure::Take(KVCBase& e) {
  if (!e.UpdatePositionErrors() || !e.UpdateJacobian() || !e.UpdateVelocityErrors()) return false;
  // One loop over the rows for the three maxima (those of KVCBase::MaxVelErrorA and MaxVelErrorB).
  const std::int32_t* flags = e.RowFlagData();
  const double* errors = e.velErrors.v;
  for (int r = 0; r < e.RowCount(); ++r) {
    const std::int32_t f = flags[r];
    const double v = std::fabs(errors[r]);
    if ((f & ROW_ACTIVE) != 0) worst = std::max(worst, v);
    if ((f & (ROW_CLASS_A | ROW_VELOCITY_LEVEL)) != 0) worstA = std::max(worstA, v);
    if ((f & ROW_CLASS_B) != 0) worstB = std::max(worstB, v);
  }
  return true;
}

bool mvkGearModel::CorrectPositions(VelocityMeasure* velocities) {
  positionSolver_->Prepare(elements_, SolverAtomCount());
  if (positionSolver_->Empty()) return true;
  ErrorRows rhs(false);
  double last = 0.0;
  for (int pass = 0; pass <= maxIterations; ++pass) {
    // One sweep: the passes (afresh after the first: the atoms moved at the end of every pass), the
    // largest error of the rows corrected and the maxima of the classes. With velocities, the velocity
    // errors that the velocity correction measures first are taken in the same sweep: the last sweep's
    // hold (the atoms do not move after it). The first sweep takes them too: it ends the correction at
    // most steps (the errors a step leaves are mostly within the goal), and a sweep that does not end it
    // has them taken again by the next. Switching elements are left to that correction (their velocity
    // passes start afresh there).
    double worst = 0.0, worstA = 0.0, worstB = 0.0;
    if (velocities) {
      *velocities = VelocityMeasure{};
      velocities->taken = true;
    }
    for (KVCBase* e : elements_) {
      if (!HasReactionRows(*e)) continue;
      if (pass > 0) e->ResetState(true);
      if (!e->UpdatePositionErrors() || !e->UpdateJacobian()) return false;
      // One loop over the rows for the three maxima (those of KVCBase::MaxPosErrorA and MaxPosErrorB).
      const std::int32_t* flags = e->RowFlagData();
      const double* errors = e->posErrors.v;
      const bool positionRows = (e->kvcFlags & KVC_POSITION_ROWS) != 0;
      for (int r = 0; r < e->RowCount(); ++r) {
        const std::int32_t f = flags[r];
        const double v = std::fabs(errors[r]);
        if ((f & ROW_ACTIVE) != 0 && positionRows && (f & ROW_VELOCITY_LEVEL) == 0) worst = std::max(worst, v);
        if ((f & ROW_CLASS_A) != 0) worstA = std::max(worstA, v);
        if ((f & ROW_CLASS_B) != 0) worstB = std::max(worstB, v);
      }
      if (!velocities || velocities->failed || !velocities->taken) continue;
      if (IsSwitching(*e))
        velocities->taken = false;
      else if (!velocities->Take(*e))
        velocities->failed = true;
    }
    maxima_[0] = worstA;
    maxima_[1] = worstB;
    // Done at the target, when a pass no longer halves the error (round-off), or out of passes.
    if (worst <= goalPrecision || (pass > 0 && worst > 0.5 * last) || pass == maxIterations) break;
    last = worst;
    acc_.assign(static_cast<std::size_t>(SolverAtomCount()), strength());
    if (!positionSolver_->Solve(acc_, rhs, goalPrecision, false)) return false;
    for (std::size_t i = 0; i < atoms_.size(); ++i) {
      IAtom& a = *atoms_[i];
      const vector3 origin = a.GetOrigin() + a.GetRotation() * acc_[i].force;
      const vector3& turn = acc_[i].moment;
      const double angle = EuclidNorm(turn);
      quaternion q = a.GetQuaternion();
      if (angle > 0.0) q = q * quaternion(turn / angle, angle);
      a.SetPosition(origin, q);
    }
    AddModalDisplacements(false, 1.0);
  }
  return maxima_[0] <= posPrecisionA && maxima_[1] <= posPrecisionB;
}

bool mvkGearModel::CorrectVelocities(const VelocityMeasure* measured) {
  reactions_->Prepare(elements_, SolverAtomCount());
  if (reactions_->Empty()) return true;
  // One sweep: the velocity errors with their largest value over the active rows and the maxima of the
  // classes. Before the projection the position passes are made first and a refused pass fails the
  // correction; after it the velocity passes are made afresh (switching rows, which may follow the
  // velocities, start afresh) and an element that refuses is left out.
  VelocityMeasure m;
  const auto measure = [&](bool projected) {
    m = VelocityMeasure{};
    for (KVCBase* e : elements_) {
      if (!HasReactionRows(*e)) continue;
      if (projected) {
        if (IsSwitching(*e))
          e->ResetState();
        else
          e->ResetVelocityPasses();
      }
      if (!m.Take(*e) && !projected) return false;
    }
    maxima_[2] = m.worstA;
    maxima_[3] = m.worstB;
    return true;
  };
  if (measured && measured->taken) {
    // Taken by the position correction's last sweep at these positions and velocities.
    if (measured->failed) return false;
    m = *measured;
    maxima_[2] = m.worstA;
    maxima_[3] = m.worstB;
  } else if (!measure(false)) {
    return false;
  }
  if (m.worst > goalPrecision) {
    ErrorRows rhs(true);
    acc_.assign(static_cast<std::size_t>(SolverAtomCount()), strength());
    // The rows are kept: the evaluation at the corrected state, at the same positions, keeps the factors.
    if (!reactions_->Solve(acc_, rhs, goalPrecision, false, true)) return false;
    for (std::size_t i = 0; i < atoms_.size(); ++i) {
      IAtom& a = *atoms_[i];
      a.SetVelocity(a.GetVelocity() + a.GetRotation() * acc_[i].force, a.GetOmegaLocal() + acc_[i].moment);
    }
    AddModalDisplacements(true, 1.0);
    measure(true);
  }
  return maxima_[2] <= velPrecisionA && maxima_[3] <= velPrecisionB;
}

void mvkGearModel::StoreAtoms(double* y) const {
  for (const auto& atom : atoms_) {
    double* q = y + atom->positionIndex;
    const vector3& x = atom->GetOrigin();
    const quaternion& p = atom->GetQuaternion();
    q[0] = x.x, q[1] = x.y, q[2] = x.z;
    q[3] = p.q0, q[4] = p.q1, q[5] = p.q2, q[6] = p.q3;
    double* u = y + atom->velocityIndex;
    const vector3& v = atom->GetVelocity();
    const vector3& w = atom->GetOmegaLocal();
    u[0] = v.x, u[1] = v.y, u[2] = v.z, u[3] = w.x, u[4] = w.y, u[5] = w.z;
  }
  for (const ModalAtom* m : modal_) {
    std::copy(m->Q(), m->Q() + m->ModalCount(), y + m->modalIndex);
    std::copy(m->Qdot(), m->Qdot() + m->ModalCount(), y + m->modalIndex + m->ModalCount());
  }
}

int mvkGearModel::Correct(double t, double* y) {
  const bool keep = PassesHold(t);
  ForgetEvaluation();
  if (!assembler_ || (!corrPos && !corrVel)) return Integrator::kOk;
  reactions_->Prepare(elements_, SolverAtomCount());
  if (reactions_->Empty()) return Integrator::kOk;
  // The corrections start from the passes at the trial state: those the trial check made there serve.
  const int moved = PlaceAtoms(y);
  const int held = keep ? 2 - moved : 0;
  // (The corrections' solves write no reactions, and no pass reads the nodes' reactions or switch forces.)
  if (held < 2)
    for (KVCBase* e : elements_)
      if (HasReactionRows(*e)) ResetElement(*e, held, true);
  const int deskLevel = GetInfoDesk()->GetCount();
  VelocityMeasure measured;
  if (corrPos && !CorrectPositions(corrVel ? &measured : nullptr)) {
    GetInfoDesk()->SetTop(deskLevel);
    GetInfoDesk()->AddMessage(5200, 75, InfoDesk::kDouble, &t);
    return Integrator::kPositionCorrection;
  }
  if (corrVel && !CorrectVelocities(&measured)) {
    GetInfoDesk()->SetTop(deskLevel);
    GetInfoDesk()->AddMessage(5200, 76, InfoDesk::kDouble, &t);
    return Integrator::kVelocityCorrection;
  }
  StoreAtoms(y);
  // The passes and, after both corrections, the four maxima hold at the corrected state: the
  // evaluation there and the accepted step take them.
  passesHold_ = t == time_ && MayKeepEvaluation();
  maximaHold_ = passesHold_ && corrPos && corrVel;
  return Integrator::kOk;
}

int mvkGearModel::ComputeElementForces() {
  ForgetEvaluation();
  return ComputeForces(0);
}

namespace {

// Brings the variables up to date in their order. Over many of them each one's data is asked for a few
// variables ahead, in the stages of mvkBaseVariable::AskMemory: a variable reads objects that lie apart
// (its arrays, the bodies it measures), one after the other. What Update asks of the program for each
// variable (a research on, the thread) is asked once for the sweep.
void UpdateInOrder(const std::vector<mvkBaseVariable*>& variables) {
  const std::size_t n = variables.size();
  constexpr std::size_t kMany = 256, kAhead = 4;
  if (n == 0) return;
  if (!kl::IsResearch()) {
    for (mvkBaseVariable* v : variables) v->Update();
    return;
  }
  kl::ComputingScope computing;
  velto::model::SweepScope sweep;
  const bool uiThread = kl::IsUiThread();
  if (n < kMany) {
    for (mvkBaseVariable* v : variables) v->UpdateInSweep(uiThread);
    return;
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (k + 4 * kAhead < n) __builtin_prefetch(variables[k + 4 * kAhead]);
    if (k + 3 * kAhead < n) variables[k + 3 * kAhead]->AskMemory(1);
    if (k + 2 * kAhead < n) variables[k + 2 * kAhead]->AskMemory(2);
    if (k + kAhead < n) variables[k + kAhead]->AskMemory(3);
    variables[k]->UpdateInSweep(uiThread);
  }
}

}  // namespace

void mvkGearModel::RefreshVariables() {
  kl::ComputingScope computing;
  const std::vector<mvkBaseVariable*>& variables = EvaluatedVariables();
  for (mvkBaseVariable* v : variables) v->Invalidate();
  for (mvkBaseVariable* v : variables) v->Update();
}

bool mvkGearModel::FramesTakeable() {
  if (framesTakeable_ < 0) {
    // Every body with an atom a display body (whose frame the take makes), no flexible body's atom (its
    // node bodies are not display bodies).
    std::vector<const mvkPassport*> shown(displayBodies_.begin(), displayBodies_.end());
    std::sort(shown.begin(), shown.end());
    bool all = modal_.empty() && velto::model::GetProjectServices().takePosition != nullptr;
    for (std::size_t i = 0; all && i < bodies_.size(); ++i) all = std::binary_search(shown.begin(), shown.end(), bodies_[i]);
    framesTakeable_ = all ? 1 : 0;
  }
  return framesTakeable_ == 1;
}

project* mvkGearModel::TakeBodyFrames() {
  project* p = GetCurrentProject();
  if (!p || p->GetModel() != this || !FramesTakeable()) return nullptr;
  if (const auto takeAll = velto::kernel::GetModelBuilders().takePositions) {
    takeAll(displayBodies_.data(), displayBodies_.size());
  } else {
    const auto take = velto::model::GetProjectServices().takePosition;
    for (mvkPassport* b : displayBodies_) take(b);
  }
  // The positions hold while the variables are brought up to date: read from the working copies.
  p->SetRunState(1);
  framesTaken_ = true;
  return p;
}

int mvkGearModel::ComputeForces(int heldPasses, bool gatherForces, bool lateFollow) {
  kl::ComputingScope computing;
  // The bodies of the project refresh their motion from the atoms when read.
  framesTaken_ = false;
  if (project* p = GetCurrentProject(); p && p->GetModel() == this) p->SetRunState(0);
  const std::vector<mvkBaseVariable*>& variables = EvaluatedVariables();
  if (readVariables_.empty()) {
    if (gatherForces) GravityForces();
    // Nothing reads the elements between their reset and their forces: one sweep makes both (and adds
    // the node forces to the atoms' while the element is at hand).
    TakeElementMemory();
    int code = Integrator::kOk;
    for (std::size_t k = 0; k < elements_.size(); ++k) {
      forceMemory_.Ask(k + ElementMemory::kAhead);
      KVCBase& e = *elements_[k];
      ResetElement(e, heldPasses);
      RefreshAttachPoints(e);
      if (!e.Compute()) {
        for (++k; k < elements_.size(); ++k) ResetElement(*elements_[k], heldPasses);
        code = Integrator::kObjectFailed;
        break;
      }
      if (gatherForces) AddNodeForces(e);
    }
    // No element reads the variables (measures of the motion that tables and journals take): they follow
    // the sweep, those of the level of accelerations after the solve (with lateFollow only then: a
    // constraint error or a reaction taken here would be taken again, a sweep over every element each).
    project* taken = !trialEvaluations_ && !variables.empty() ? TakeBodyFrames() : nullptr;
    for (mvkBaseVariable* v : variables) v->Invalidate();
    lateLeftOut_ = lateFollow && !trialEvaluations_;
    if (lateLeftOut_) {
      KnowLateVariables();
      UpdateInOrder(earlyVariables_);
    } else {
      UpdateInOrder(variables);
    }
    if (taken) taken->SetRunState(0);
    return code;
  }
  for (KVCBase* e : elements_) ResetElement(*e, heldPasses);
  for (mvkBaseVariable* v : variables) v->Invalidate();
  for (mvkBaseVariable* v : variables) v->Update();
  for (KVCBase* e : elements_) {
    RefreshAttachPoints(*e);
    if (!e->Compute()) return Integrator::kObjectFailed;
  }
  if (gatherForces) {
    GravityForces();
    for (KVCBase* e : elements_) AddNodeForces(*e);
  }
  return Integrator::kOk;
}

int mvkGearModel::ComputeForcesAndAccelerations(double /*tol*/, int /*pass*/) {
  ForgetEvaluation();
  if (const int code = ComputeForces(0, true); code != Integrator::kOk) return code;
  kl::ComputingScope computing;
  return ApplyForcesAndSolve(true);
}

bool mvkGearModel::CheckConstraintSteps(double tol) {
  for (KVCBase* e : elements_)
    if (e->IsEnabled() && !e->CheckStep(tol)) return false;
  return true;
}

void mvkGearModel::ResetConstraintStates() {
  ForgetEvaluation();
  for (KVCBase* e : elements_) e->ResetState();
  reactions_->Invalidate();
  positionSolver_->Invalidate();
}

ImplicitSystem* mvkGearModel::GetImplicitSystem() {
  if (!assembler_) return nullptr;
  // The block passes know rigid atoms only: a model with flexible atoms takes its matrix whole.
  if (!modal_.empty()) {
    if (!modalNewton_) modalNewton_ = std::make_unique<ModalNewtonSystem>(*this);
    return modalNewton_.get();
  }
  if (!newton_) newton_ = std::make_unique<ModelNewtonSystem>(*this);
  return newton_.get();
}

void mvkGearModel::PlaceState(double t, const double* y) { Place(t, y); }

bool mvkGearModel::PassesHold(double t) const { return passesHold_ && t == time_ && MayKeepEvaluation(); }

int mvkGearModel::Place(double t, const double* y) {
  const bool keep = PassesHold(t);
  const bool maxima = maximaHold_;
  ForgetEvaluation();
  time_ = t;
  kl::SetModelTime(t);
  ++velto::model::tStateGeneration;
  framesTaken_ = false;
  // A new state: the bodies' motion copies are refreshed from the atoms when read.
  if (project* p = GetCurrentProject(); p && p->GetModel() == this) p->SetRunState(0);
  if (!assembler_) return 0;
  const int moved = PlaceAtoms(y);
  const int held = keep ? 2 - moved : 0;
  maximaHold_ = maxima && held == 2;
  return held;
}

namespace {
// Whether an atom holds the position q (origin, quaternion) of a state vector: exactly, or as placing q
// normalises the quaternion.
bool HoldsPosition(const IAtom& atom, const double* q) {
  const vector3& x = atom.GetOrigin();
  if (q[0] != x.x || q[1] != x.y || q[2] != x.z) return false;
  const quaternion& p = atom.GetQuaternion();
  if (q[3] == p.q0 && q[4] == p.q1 && q[5] == p.q2 && q[6] == p.q3) return true;
  quaternion placed(q[3], q[4], q[5], q[6]);
  placed.Normalize();
  return placed.q0 == p.q0 && placed.q1 == p.q1 && placed.q2 == p.q2 && placed.q3 == p.q3;
}

bool HoldsVelocity(const IAtom& atom, const double* u) {
  const vector3& v = atom.GetVelocity();
  const vector3& w = atom.GetOmegaLocal();
  return u[0] == v.x && u[1] == v.y && u[2] == v.z && u[3] == w.x && u[4] == w.y && u[5] == w.z;
}
}  // namespace

int mvkGearModel::PlaceAtoms(const double* y) {
  framesTaken_ = false;
  int moved = 0;
  if (!assembler_->HoldsParts(y)) {
    assembler_->SetParts(y);
    moved = 2;
  }
  for (const auto& atom : atoms_) {
    const double* q = y + atom->positionIndex;
    const double* u = y + atom->velocityIndex;
    if (!HoldsPosition(*atom, q)) {
      atom->SetMotion(vector3(q[0], q[1], q[2]), quaternion(q[3], q[4], q[5], q[6]), vector3(u[0], u[1], u[2]),
                      vector3(u[3], u[4], u[5]));
      moved = 2;
    } else if (!HoldsVelocity(*atom, u)) {
      atom->SetVelocity(vector3(u[0], u[1], u[2]), vector3(u[3], u[4], u[5]));
      moved = std::max(moved, 1);
    }
  }
  for (ModalAtom* m : modal_) {
    const double* q = y + m->modalIndex;
    const double* qd = q + m->ModalCount();
    if (!m->HoldsModal(q, nullptr))
      moved = 2;
    else if (!m->HoldsModal(q, qd))
      moved = std::max(moved, 1);
    m->SetModalState(q, qd);
  }
  if (moved > 0) SyncModalNodes();
  return moved;
}

int mvkGearModel::Evaluate(double t, const double* y) {
  const int held = Place(t, y);
  for (mvkPassport* body : massBodies_)
    if (!UpdateBodyMass(body)) return Integrator::kObjectFailed;
  lateLeftOut_ = false;
  int code = ComputeForces(held, true, true);
  if (code == Integrator::kOk) {
    kl::ComputingScope computing;
    code = ApplyForcesAndSolve(true);
  }
  // Late variables the sweep left out are taken where the evaluation failed too: none stays unknown.
  if (code == Integrator::kOk || lateLeftOut_) UpdateLateVariables();
  lateLeftOut_ = false;
  RefreshVariableValues();
  if (code == Integrator::kOk && MayKeepEvaluation()) {
    kept_.valid = true;
    kept_.allVariables = !trialEvaluations_ || readVariables_.size() == variables_.size();
    kept_.time = t;
    EvaluationSettings(kept_.settings);
    passesHold_ = true;
  }
  return code;
}

void mvkGearModel::KnowLateVariables() {
  if (lateVariablesKnown_) return;
  const auto late = [](const std::vector<mvkBaseVariable*>& from, std::vector<mvkBaseVariable*>& to) {
    to.clear();
    for (mvkBaseVariable* v : from)
      if (v->GetDependLevel(false) >= 4) to.push_back(v);
  };
  late(variables_, lateVariables_);
  late(readVariables_, lateReadVariables_);
  earlyVariables_.clear();
  for (mvkBaseVariable* v : variables_)
    if (v->GetDependLevel(false) < 4) earlyVariables_.push_back(v);
  std::vector<const mvkBaseVariable*> read(readVariables_.begin(), readVariables_.end());
  std::sort(read.begin(), read.end());
  trialRefreshed_.clear();
  for (mvkBaseVariable* v : variables_)
    if (std::binary_search(read.begin(), read.end(), v) || v->UsesHistory()) trialRefreshed_.push_back(v);
  trialSensorCount_ = -1;
  if (project* p = GetCurrentProject(); p && p->GetModel() == this) {
    std::vector<const mvkBaseVariable*> all(variables_.begin(), variables_.end());
    std::sort(all.begin(), all.end());
    bool every = true;
    for (int i = 0; every && i < p->GetSensorCount(); ++i)
      if (const auto* v = dynamic_cast<const mvkBaseVariable*>(p->GetSensorAt(i)))
        every = std::binary_search(all.begin(), all.end(), v);
    if (every) trialSensorCount_ = p->GetSensorCount();
  }
  lateVariablesKnown_ = true;
}

void mvkGearModel::RefreshVariableValues() {
  if (trialEvaluations_) {
    KnowLateVariables();
    project* p = GetCurrentProject();
    if (trialSensorCount_ >= 0 && p && p->GetModel() == this && p->GetSensorCount() == trialSensorCount_) {
      for (mvkBaseVariable* v : trialRefreshed_) v->RefreshValue();
      return;
    }
  }
  DynUpdateVariables();
}

void mvkGearModel::UpdateLateVariables() {
  if (variables_.empty()) return;
  KnowLateVariables();
  // All first: a variable taken again may read another one of them.
  const std::vector<mvkBaseVariable*>& taken = trialEvaluations_ ? lateReadVariables_ : lateVariables_;
  for (mvkBaseVariable* v : taken) v->Invalidate();
  for (mvkBaseVariable* v : taken) v->Update();
}

// Variables and step objects that only tables, journals and windows read (at accepted states) do not
// change what an evaluation makes: an evaluation may serve again at the same state, its passes may be
// those of the corrections before it.
bool mvkGearModel::MayKeepEvaluation() const {
  return assembler_ && events_.empty() && readStepObjects_ == 0 && readVariables_.empty() && !HasSwitchingRows();
}

// What an evaluation reads of the model's settings besides the state and the time.
void mvkGearModel::EvaluationSettings(double* out, double step) const {
  out[0] = std::max(stabT, stabN * step);
  out[1] = stabilise ? 1.0 : 0.0;
  out[2] = stabKsi;
  out[3] = stabAbsAccLim;
  out[4] = stabRelAccLim;
  out[5] = goalPrecision;
  out[6] = velLimit;
  out[7] = accLimit;
  out[8] = static_cast<double>(maxIterations);
}

unsigned long mvkGearModel::DerivativesMark(double h) {
  if (!MayKeepEvaluation()) return 0;
  DerivativesInputs& in = derivativesInputs_;
  double now[9];
  EvaluationSettings(now, h);
  const int builds = reactions_->PatternBuilds();
  const bool redundant = reactions_->ProvedRedundant();
  if (in.mark == 0 || !std::equal(now, now + 9, in.settings) || in.structureResets != structureResets_ ||
      in.patternBuilds != builds || in.redundant != redundant) {
    std::copy(now, now + 9, in.settings);
    in.structureResets = structureResets_;
    in.patternBuilds = builds;
    in.redundant = redundant;
    ++in.mark;
  }
  return in.mark;
}

bool mvkGearModel::AtomsHold(const double* y, double* dy) const {
  for (const auto& atom : atoms_) {
    if (!HoldsPosition(*atom, y + atom->positionIndex) || !HoldsVelocity(*atom, y + atom->velocityIndex)) return false;
    if (dy != nullptr) StateAssembler::AtomDerivatives(*atom, y, dy);
  }
  for (const ModalAtom* m : modal_)
    if (!m->HoldsModal(y + m->modalIndex, y + m->modalIndex + m->ModalCount())) return false;
  return assembler_->HoldsParts(y);
}

int mvkGearModel::Derivatives(double t, const double* y, double* dy) {
  // A trial evaluation kept serves an evaluation of every variable only when it evaluated them all.
  bool reuse = kept_.valid && t == kept_.time && t == time_ && MayKeepEvaluation() &&
               (trialEvaluations_ || kept_.allVariables);
  // The atoms that hold y write their part of the derivatives as they are compared (an evaluation, when
  // one is made after all, writes them again).
  if (reuse) {
    double now[9];
    EvaluationSettings(now);
    reuse = std::equal(now, now + 9, kept_.settings) && AtomsHold(y, dy);
  }
  bool atomsMade = reuse;
  if (reuse) {
    ++reusedEvaluations_;
  } else {
    // The evaluation writes the atoms' derivatives as it sets their accelerations.
    derivativesTarget_ = {y, dy, false};
    const int code = Evaluate(t, y);
    atomsMade = derivativesTarget_.atomsMade;
    derivativesTarget_ = {};
    if (code != Integrator::kOk) return code;
  }
  if (!assembler_->GetDerivatives(y, dy, atomsMade)) return Integrator::kObjectFailed;
  return Integrator::kOk;
}

bool mvkGearModel::CheckTrial(double t, const double* y, double h) {
  trialEventFraction_ = -1.0;
  if (elements_.empty() && events_.empty()) return true;
  // Events and switching rows judge the evaluated trial state; without them the elements' checks see
  // the trial motion only, and the evaluation is spared.
  if (!events_.empty() || HasSwitchingRows()) {
    if (Evaluate(t, y) != Integrator::kOk) return true;  // the failure shows in the next step
    if (TrialFiresEvent(t)) return false;
  } else {
    // No switching rows, and the corrections that follow neither make nor read the nodes' reactions: they
    // stay until the evaluation of the accepted state.
    const int held = Place(t, y);
    for (KVCBase* e : elements_) ResetElement(*e, held, true);
    passesHold_ = assembler_ && readStepObjects_ == 0 && readVariables_.empty();
  }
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
  if (!MayKeepEvaluation()) ForgetEvaluation();
  // The maxima of the correction serve while the state is the corrected one.
  if (!maximaHold_) UpdateErrorMaxima();
  // A correction switched off still has its check: a breach is reported once per run.
  const double t = time_;
  if (!corrPos && !warnedPositions_ && (maxima_[0] > posPrecisionA || maxima_[1] > posPrecisionB)) {
    warnedPositions_ = true;
    const double worst = std::max(maxima_[0], maxima_[1]);
    GetInfoDesk()->AddMessage(5200, 81, InfoDesk::kDouble, &worst, InfoDesk::kDouble, &t);
  }
  if (!corrVel && !warnedVelocities_ && (maxima_[2] > velPrecisionA || maxima_[3] > velPrecisionB)) {
    warnedVelocities_ = true;
    const double worst = std::max(maxima_[2], maxima_[3]);
    GetInfoDesk()->AddMessage(5200, 82, InfoDesk::kDouble, &worst, InfoDesk::kDouble, &t);
  }
  // Switching rows: each element switches the rows whose state must change over the step just made (the
  // step checks bracketed it); one that switched nothing may start sticking.
  for (KVCBase* e : elements_) {
    if (!IsSwitching(*e)) continue;
    const int resets = structureResets_;
    e->ApplySwitch(step_);
    if (structureResets_ == resets) e->TryStick();
  }
  for (KVCBase* e : elements_) e->StoreKept();
  // The elements' kept values moved on: passes made from now on may differ.
  passesHold_ = maximaHold_ = false;
  for (mvkPassport* obj : stepObjects_) obj->AcceptStep();
  for (mvkBaseVariable* v : variables_) {
    if (!v->UsesHistory()) continue;
    if (mvkStorage* history = v->GetStorage()) {
      double x = 0.0;
      auto* input = dynamic_cast<mvkBaseVariable*>(v->GetParam(0));
      if (input && input->GetCachedValue(&x)) history->Append(t, x);
    }
    v->Invalidate();
    v->Update();
  }
  for (mvkBaseVariable* v : variables_) v->KeepStepValue();
  // The bodies' motion at the accepted state, in their working and display copies (their positions
  // taken already when the evaluation of this state took them for its variables).
  const bool positions = !framesTaken_;
  framesTaken_ = false;
  if (const auto takeMotions = velto::kernel::GetModelBuilders().takeMotions) {
    takeMotions(displayBodies_.data(), displayBodies_.size(), positions);
    return;
  }
  const auto& services = velto::model::GetProjectServices();
  const auto sync = velto::kernel::GetModelBuilders().syncDisplayCopy;
  for (mvkPassport* b : displayBodies_) {
    if (services.takePosition && positions) services.takePosition(b);
    if (services.takeVelocity) services.takeVelocity(b);
    if (services.takeAcceleration) services.takeAcceleration(b);
    if (sync) sync(b);
  }
}

namespace {
// The variable behind each sensor of the project, as last found in its place of the sensor index. The
// casts are made again only for an object not seen in its place before (or one of another class at the
// same address): a cast on every evaluation compares type names along the class tree, a few per cent of
// a run.
struct SensorVariable {
  const mvkPassport* object = nullptr;
  const std::type_info* type = nullptr;
  mvkBaseVariable* variable = nullptr;
};
thread_local std::vector<SensorVariable> tSensorVariables;
}  // namespace

void DynUpdateVariables() {
  project* p = GetCurrentProject();
  if (!p) return;
  const int n = p->GetSensorCount();
  std::vector<SensorVariable>& known = tSensorVariables;
  if (known.size() != static_cast<std::size_t>(n)) known.assign(static_cast<std::size_t>(n), SensorVariable{});
  // A research is on or not for the whole refresh: asked once.
  const bool research = kl::IsResearch();
  for (int i = 0; i < n; ++i) {
    mvkPassport* obj = p->GetSensorAt(i);
    if (!obj) continue;
    SensorVariable& k = known[static_cast<std::size_t>(i)];
    const std::type_info* type = &typeid(*obj);
    if (k.object != obj || k.type != type) k = {obj, type, dynamic_cast<mvkBaseVariable*>(obj)};
    if (k.variable) k.variable->RefreshValue(research);
  }
}

// ---------------------------------------------------------------------------------------------------
// Assembly of the initial state

bool mvkGearModel::PrepareLevel(int level) {
  ForgetEvaluation();
  if (level == 0) {
    ReleaseTargets();
    for (double& m : maxima_) m = 0.0;
    return true;
  }
  if (level == 1) {
    for (KVCBase* e : velocityTargets_)
      if (e->GetModel() == this) e->SetModel(nullptr);
    velocityTargets_.clear();
    return true;
  }
  if (!assembler_) return false;
  std::vector<double> y;
  assembler_->GetState(y);
  return Evaluate(time_, y.data()) == Integrator::kOk;
}

void mvkGearModel::SetPositionTargets(const std::vector<KVCBase*>& targets) {
  positionTargets_ = targets;
  for (KVCBase* e : targets) e->SetModel(this);
  assemblySolver_->Invalidate();
}

void mvkGearModel::SetVelocityTargets(const std::vector<KVCBase*>& targets) {
  velocityTargets_ = targets;
  for (KVCBase* e : targets) e->SetModel(this);
  assemblySolver_->Invalidate();
}

void mvkGearModel::ReleaseTargets() {
  for (KVCBase* e : positionTargets_)
    if (e->GetModel() == this) e->SetModel(nullptr);
  for (KVCBase* e : velocityTargets_)
    if (e->GetModel() == this) e->SetModel(nullptr);
  positionTargets_.clear();
  velocityTargets_.clear();
  assemblySolver_->Invalidate();
}

void mvkGearModel::AssemblyElements(const std::vector<KVCBase*>& targets) {
  assembly_ = elements_;
  assembly_.insert(assembly_.end(), targets.begin(), targets.end());
}

bool mvkGearModel::MeasureAssembly(AssemblyResult& result, bool velocities) {
  result.maxErrorA = result.maxErrorB = 0.0;
  result.worst = nullptr;
  double worstRelative = -1.0;
  for (KVCBase* e : assembly_) {
    if (!HasReactionRows(*e)) continue;
    e->ResetState();
    if (!e->UpdatePositionErrors() || !e->UpdateJacobian()) return false;
    if (velocities && !e->UpdateVelocityErrors()) return false;
    for (int r = 0; r < e->RowCount(); ++r) {
      if (!e->IsRowActive(r) || (!velocities && !IsPositionLevel(*e, r))) continue;
      const std::int32_t f = e->RowFlags(r);
      const double err = std::fabs(velocities ? e->velErrors.v[r] : e->posErrors.v[r]);
      const bool classB = (f & ROW_CLASS_B) != 0 && (f & ROW_CLASS_A) == 0;
      const double allowed = classB ? (velocities ? velPrecisionB : posPrecisionB)
                                    : (velocities ? velPrecisionA : posPrecisionA);
      (classB ? result.maxErrorB : result.maxErrorA) = std::max(classB ? result.maxErrorB : result.maxErrorA, err);
      if (err / allowed > worstRelative) {
        worstRelative = err / allowed;
        result.worst = e;
      }
    }
  }
  return true;
}

void mvkGearModel::MoveAtoms(double factor) {
  ForgetEvaluation();
  for (std::size_t i = 0; i < atoms_.size(); ++i) {
    IAtom& a = *atoms_[i];
    const vector3 origin = MxV(savedFrames_[i].rotation, factor * acc_[i].force) + savedFrames_[i].origin;
    const vector3 turn = factor * acc_[i].moment;
    const double angle = EuclidNorm(turn);
    quaternion q(savedFrames_[i].rotation);
    // Keep the quaternion's sign continuous with the atom's.
    const quaternion& p = a.GetQuaternion();
    if (q.q0 * p.q0 + q.q1 * p.q1 + q.q2 * p.q2 + q.q3 * p.q3 < 0.0) q = -1.0 * q;
    if (angle > 0.0) q = q * quaternion(turn / angle, angle);
    a.SetPosition(origin, q);
  }
  // The modal coordinates from those saved with the frames.
  for (std::size_t k = 0; k < modal_.size() && k < savedModal_.size(); ++k)
    modal_[k]->SetModalState(savedModal_[k].data(), modal_[k]->Qdot());
  AddModalDisplacements(false, factor);
}

bool mvkGearModel::SolvePositions(AssemblyResult& result, double tol) {
  ForgetEvaluation();
  result = AssemblyResult();
  if (!assembler_) return false;
  AssemblyElements(positionTargets_);
  assemblySolver_->Invalidate();
  assemblySolver_->Prepare(assembly_, SolverAtomCount());
  if (!MeasureAssembly(result, false)) return false;
  double factor = 1.0;
  double current = std::max(result.maxErrorA, result.maxErrorB);
  ErrorRows rhs(false);
  while (result.passes < maxIterations && current > goalPrecision) {
    ++result.passes;
    acc_.assign(static_cast<std::size_t>(SolverAtomCount()), strength());
    if (!assemblySolver_->Solve(acc_, rhs, goalPrecision, false)) break;
    savedFrames_.resize(atoms_.size());
    for (std::size_t i = 0; i < atoms_.size(); ++i) savedFrames_[i] = atoms_[i]->GetTrans();
    savedModal_.resize(modal_.size());
    for (std::size_t k = 0; k < modal_.size(); ++k)
      savedModal_[k].assign(modal_[k]->Q(), modal_[k]->Q() + modal_[k]->ModalCount());
    // Damping: the step is shortened until it reduces the largest error.
    bool reduced = false;
    while (factor >= 1e-4) {
      MoveAtoms(factor);
      if (!MeasureAssembly(result, false)) return false;
      const double next = std::max(result.maxErrorA, result.maxErrorB);
      if (next < current) {
        current = next;
        reduced = true;
        factor = std::min(1.0, factor * 1.7);
        break;
      }
      factor *= 0.5;
    }
    if (!reduced) {
      MoveAtoms(0.0);
      MeasureAssembly(result, false);
      break;
    }
  }
  result.converged = current <= goalPrecision;
  return result.maxErrorA <= tol * posPrecisionA && result.maxErrorB <= tol * posPrecisionB;
}

bool mvkGearModel::SolveVelocities(AssemblyResult& result) {
  ForgetEvaluation();
  result = AssemblyResult();
  if (!assembler_) return false;
  AssemblyElements(velocityTargets_);
  ReactionSolver solver(ReactionSolver::AllRows);
  solver.Prepare(assembly_, SolverAtomCount());
  if (!MeasureAssembly(result, true)) return false;
  if (std::max(result.maxErrorA, result.maxErrorB) > goalPrecision) {
    ErrorRows rhs(true);
    acc_.assign(static_cast<std::size_t>(SolverAtomCount()), strength());
    result.passes = 1;
    if (!solver.Solve(acc_, rhs, goalPrecision, false)) return false;
    for (std::size_t i = 0; i < atoms_.size(); ++i) {
      IAtom& a = *atoms_[i];
      a.SetVelocity(a.GetVelocity() + a.GetRotation() * acc_[i].force, a.GetOmegaLocal() + acc_[i].moment);
    }
    AddModalDisplacements(true, 1.0);
    if (!MeasureAssembly(result, true)) return false;
  }
  result.converged = std::max(result.maxErrorA, result.maxErrorB) <= goalPrecision;
  return result.maxErrorA <= velPrecisionA && result.maxErrorB <= velPrecisionB;
}

bool mvkGearModel::AskPrecision(const AssemblyResult& result) {
  const auto& ask = velto::kernel::GetKernelShell().askPositionPrecision;
  return ask ? ask(result) : true;
}
