#include "kernel/Atoms.h"

#include "kernel/StrengthPairs.h"

#include <algorithm>
#include <cmath>

// ---- CAtom ------------------------------------------------------------------------------------------

bool CAtom::GetBlockIndex(const SolverBlock* block, int& index) const {
  if (block != nullptr && block == block_) {
    index = blockIndex_;
    return true;
  }
  if (block != nullptr && block == secondBlock_) {
    index = secondIndex_;
    return true;
  }
  index = -1;
  return false;
}

int CAtom::GetFlaggedIndex(int& index) const {
  index = block_ != nullptr ? blockIndex_ : -1;
  return index;
}

int CAtom::GetSecondIndex(int& index) const {
  index = secondBlock_ != nullptr ? secondIndex_ : -1;
  return index;
}

int CAtom::GetVelCount(const SolverBlock* block) const { return IsInBlock(block) ? VelCount() : 0; }

bool CAtom::IsInBlock(const SolverBlock* block) const {
  return block != nullptr && (block == block_ || block == secondBlock_);
}

bool CAtom::IsInOtherBlock(const SolverBlock* block) const {
  return (block_ != nullptr && block_ != block) || (secondBlock_ != nullptr && secondBlock_ != block);
}

void CAtom::SetBlock(SolverBlock* block, int index, bool flag) {
  block_ = block;
  blockIndex_ = block != nullptr ? index : -1;
  blockFlag_ = block != nullptr && flag;
}

void CAtom::SetSecondBlock(SolverBlock* block, int index) {
  secondBlock_ = block;
  secondIndex_ = block != nullptr ? index : -1;
}

// ---- BaseAtom ---------------------------------------------------------------------------------------

void BaseAtom::SetPosition(const vector3& origin, const quaternion& q) {
  quaternion_ = q;
  quaternion_.Normalize();
  // (The rotation written into the frame: no matrix made and copied.)
  quaternion_.GetMatrix(frame_.rotation);
  frame_.origin = origin;
  UpdateWorldMotion();
}

void BaseAtom::SetPosition(const trans& frame) { SetPosition(frame.origin, quaternion(frame.rotation)); }

void BaseAtom::SetVelocity(const vector3& v, const vector3& omegaLocal) {
  velocity_ = v;
  omegaLocal_ = omegaLocal;
  omegaWorld_ = frame_.rotation * omegaLocal_;
}

void BaseAtom::SetMotion(const vector3& origin, const quaternion& q, const vector3& v, const vector3& omegaLocal) {
  velocity_ = v;
  omegaLocal_ = omegaLocal;
  BaseAtom::SetPosition(origin, q);  // the world motion made from the new rotation and the new ω
}

void BaseAtom::SetAcceleration(const vector3& aLocal, const vector3& epsLocal) {
  accLocal_ = aLocal;
  epsLocal_ = epsLocal;
  accWorld_ = frame_.rotation * accLocal_;
  epsWorld_ = frame_.rotation * epsLocal_;
  worldAccelerationsStale_ = false;
}

void BaseAtom::UpdateWorldMotion() {
  omegaWorld_ = frame_.rotation * omegaLocal_;
  worldAccelerationsStale_ = true;
}

void BaseAtom::MakeWorldAccelerations() const {
  // Both products made before either is stored (a store could alias the rotation's elements and would
  // have them loaded again).
  const matrix& R = frame_.rotation;
  const vector3 a = R * accLocal_, e = R * epsLocal_;
  accWorld_ = a;
  epsWorld_ = e;
  worldAccelerationsStale_ = false;
}

void BaseAtom::PointVelocity(const vector3& p, vector3& out) const {
  out = velocity_ + VvV(omegaWorld_, frame_.rotation * p);
}

vector3 BaseAtom::PointVelocity(const vector3& p) const {
  vector3 out;
  PointVelocity(p, out);
  return out;
}

vector3 BaseAtom::PointAcceleration(const vector3& p) const {
  const vector3 r = frame_.rotation * p;
  return GetAcceleration() + VvV(GetAngularAcceleration(), r) + VvV(omegaWorld_, VvV(omegaWorld_, r));
}

// ---- IAtom ------------------------------------------------------------------------------------------

namespace {
double InverseOf(double x) { return x > 0.0 && std::isfinite(x) ? 1.0 / x : 0.0; }
}  // namespace

void IAtom::SetMass(double mass, const vector3& principalInertia) {
  mass_ = mass;
  inertia_ = principalInertia;
  inverseMass_ = InverseOf(mass);
  inverseInertia_ = {InverseOf(principalInertia.x), InverseOf(principalInertia.y), InverseOf(principalInertia.z)};
}

double IAtom::MixedProduct(const vector3& a, const vector3& b) const {
  return VxV(a, VvV(omegaWorld_, VvV(omegaWorld_, b)));
}

strength IAtom::ApplyInverseMass(const strength& f) const {
  return {inverseMass_ * f.force, Hadamard(inverseInertia_, f.moment)};
}

void IAtom::SolveAcceleration(const strength& reference, strength& generalised, DVector& generalisedModal,
                              strength& response, DVector& responseModal) const {
  generalised = reference;
  generalisedModal.Clear();
  response = ApplyInverseMass(reference);
  responseModal.Clear();
}

void IAtom::SolveAccelerations(int count, const std::int32_t* flags, std::int32_t mask, const strength* reference,
                               strength* generalised, DVector* generalisedModal, strength* response,
                               DVector* responseModal) const {
  // A rigid atom has no modal coordinates: the modal parts are left as they are (empty: only the atoms
  // with modal coordinates fill them), which spares the passes touching them.
  using strength_pairs::Pair;
  const Pair wa{inverseMass_, inverseMass_}, wb{inverseMass_, inverseInertia_.x},
      wc{inverseInertia_.y, inverseInertia_.z};
  if (generalised == nullptr && response == nullptr) return;
  for (int r = 0; r < count; ++r) {
    if ((flags[r] & mask) == 0) continue;
    const strength_pairs::Pairs s(reference[r]);
    if (generalised != nullptr) s.StoreTo(generalised[r]);
    if (response != nullptr) strength_pairs::Pairs(s.a * wa, s.b * wb, s.c * wc).StoreTo(response[r]);
  }
}

void IAtom::AddInertiaTerms(const strength& s, DVector& out, bool) const {
  if (out.Size() < 6) out.Resize(6u);
  out[0] = s.force.x;
  out[1] = s.force.y;
  out[2] = s.force.z;
  out[3] = s.moment.x;
  out[4] = s.moment.y;
  out[5] = s.moment.z;
}

// ---- GroundAtom -------------------------------------------------------------------------------------

void GroundAtom::SolveAcceleration(const strength& reference, strength& generalised, DVector& generalisedModal,
                                   strength& response, DVector& responseModal) const {
  generalised = reference;
  generalisedModal.Clear();
  response.SetZero();
  responseModal.Clear();
}

void GroundAtom::SolveAccelerations(int count, const std::int32_t* flags, std::int32_t mask,
                                    const strength* reference, strength* generalised, DVector* generalisedModal,
                                    strength* response, DVector* responseModal) const {
  strength unused, unusedResponse;
  for (int r = 0; r < count; ++r)
    if ((flags[r] & mask) != 0)
      SolveAcceleration(reference[r], generalised != nullptr ? generalised[r] : unused, generalisedModal[r],
                        response != nullptr ? response[r] : unusedResponse, responseModal[r]);
}

IAtom* GetIAtom(BaseAtom* atom) { return atom != nullptr ? atom->AsIAtom() : nullptr; }

// ---- ModalAtom --------------------------------------------------------------------------------------

ModalAtom::ModalAtom(int modes)
    : h_(modes),
      q_(static_cast<std::size_t>(modes), 0.0),
      qdot_(static_cast<std::size_t>(modes), 0.0),
      qddot_(static_cast<std::size_t>(modes), 0.0) {
  modalAtom_ = this;
  rigidRows_ = false;
  generalisedForce.assign(static_cast<std::size_t>(6 + modes), 0.0);
}

ModalAtom::~ModalAtom() = default;

void ModalAtom::SetModalState(const double* q, const double* qdot) {
  std::copy(q, q + h_, q_.begin());
  std::copy(qdot, qdot + h_, qdot_.begin());
}

void ModalAtom::SetModalVelocities(const double* qdot) { std::copy(qdot, qdot + h_, qdot_.begin()); }

void ModalAtom::SetModalAccelerations(const double* qddot) { std::copy(qddot, qddot + h_, qddot_.begin()); }

bool ModalAtom::HoldsModal(const double* q, const double* qdot) const {
  if (!std::equal(q, q + h_, q_.begin())) return false;
  return qdot == nullptr || std::equal(qdot, qdot + h_, qdot_.begin());
}

ModalNodeAtom* ModalAtom::AddNode(const vector3& r, std::vector<double> shapes) {
  shapes.resize(static_cast<std::size_t>(6 * h_), 0.0);
  nodes_.push_back(std::make_unique<ModalNodeAtom>(this, r, std::move(shapes)));
  nodes_.back()->positionIndex = positionIndex;
  nodes_.back()->velocityIndex = velocityIndex;
  nodes_.back()->Update();
  return nodes_.back().get();
}

ModalNodeAtom* ModalAtom::Node(int i) const { return nodes_[static_cast<std::size_t>(i)].get(); }

void ModalAtom::UpdateNodes() {
  for (auto& n : nodes_) n->Update();
}

void ModalAtom::UpdateNodeAccelerations() {
  std::vector<double>& acc = nodeAccelerations_;
  acc.resize(static_cast<std::size_t>(6 + h_));
  const vector3& a = GetAccelerationLocal();
  const vector3& e = GetAngularAccelerationLocal();
  acc[0] = a.x, acc[1] = a.y, acc[2] = a.z, acc[3] = e.x, acc[4] = e.y, acc[5] = e.z;
  std::copy(qddot_.begin(), qddot_.end(), acc.begin() + 6);
  for (auto& n : nodes_) n->UpdateAcceleration(acc.data());
}

void ModalAtom::PlaceNodes() {
  for (auto& n : nodes_) {
    n->positionIndex = positionIndex;
    n->velocityIndex = velocityIndex;
  }
}

// ---- ModalNodeAtom ----------------------------------------------------------------------------------

ModalNodeAtom::ModalNodeAtom(ModalAtom* owner, const vector3& r, std::vector<double> shapes)
    : owner_(owner), r_(r), shapes_(std::move(shapes)), s_(r) {
  elastic_.SetIdentity();
  modalNode_ = this;
  rigidRows_ = false;
}

void ModalNodeAtom::Update() {
  const int H = owner_->ModalCount();
  const double* q = owner_->Q();
  const double* qd = owner_->Qdot();
  const double* phi = shapes_.data();
  vector3 u, theta, ud, thetad;
  for (int j = 0; j < H; ++j) {
    u += q[j] * vector3(phi[j], phi[H + j], phi[2 * H + j]);
    theta += q[j] * vector3(phi[3 * H + j], phi[4 * H + j], phi[5 * H + j]);
    ud += qd[j] * vector3(phi[j], phi[H + j], phi[2 * H + j]);
    thetad += qd[j] * vector3(phi[3 * H + j], phi[4 * H + j], phi[5 * H + j]);
  }
  s_ = r_ + u;
  elastic_ = REPundo(theta);
  const trans& F = owner_->GetTrans();
  const matrix& R = F.rotation;
  trans node;
  node.origin = F.origin + R * s_;
  node.rotation = R * elastic_;
  BaseAtom::SetPosition(node);
  const vector3& w = owner_->GetOmegaLocal();
  const vector3 v = owner_->GetVelocity() + R * (VvV(w, s_) + ud);
  const vector3 omegaWorld = R * (w + thetad);
  BaseAtom::SetVelocity(v, frame_.rotation.MulTV(omegaWorld));
  kappa_ = strength(R * (VvV(w, VvV(w, s_)) + 2.0 * VvV(w, ud)), R * VvV(w, thetad));
}

void ModalNodeAtom::UpdateAcceleration(const double* acc) {
  const int H = owner_->ModalCount();
  const double* phi = shapes_.data();
  vector3 a(acc[0], acc[1], acc[2]), e(acc[3], acc[4], acc[5]);
  a = a + VvV(e, s_);
  for (int j = 0; j < H; ++j) {
    const double x = acc[6 + j];
    a += x * vector3(phi[j], phi[H + j], phi[2 * H + j]);
    e += x * vector3(phi[3 * H + j], phi[4 * H + j], phi[5 * H + j]);
  }
  const matrix& R = owner_->GetRotation();
  const vector3 aWorld = R * a + kappa_.force;
  const vector3 eWorld = R * e + kappa_.moment;
  BaseAtom::SetAcceleration(frame_.rotation.MulTV(aWorld), frame_.rotation.MulTV(eWorld));
}

void ModalNodeAtom::GeneralisedRow(const strength& world, double* g) const {
  const int H = owner_->ModalCount();
  const matrix& R = owner_->GetRotation();
  const vector3 f = R.MulTV(world.force);
  const vector3 m = R.MulTV(world.moment);
  const vector3 mo = m + VvV(s_, f);
  g[0] = f.x, g[1] = f.y, g[2] = f.z, g[3] = mo.x, g[4] = mo.y, g[5] = mo.z;
  const double* phi = shapes_.data();
  for (int j = 0; j < H; ++j)
    g[6 + j] = f.x * phi[j] + f.y * phi[H + j] + f.z * phi[2 * H + j] + m.x * phi[3 * H + j] +
               m.y * phi[4 * H + j] + m.z * phi[5 * H + j];
}

void ModalNodeAtom::AddForce(const strength& world, double* f) const {
  const std::size_t n = static_cast<std::size_t>(6 + owner_->ModalCount());
  if (g_.size() != n) g_.assign(n, 0.0);
  GeneralisedRow(world, g_.data());
  for (std::size_t i = 0; i < n; ++i) f[i] += g_[i];
}

void ModalNodeAtom::SolveAcceleration(const strength& reference, strength& generalised, DVector& generalisedModal,
                                      strength& response, DVector& responseModal) const {
  const int H = owner_->ModalCount();
  const std::size_t n = static_cast<std::size_t>(6 + H);
  if (g_.size() != n) g_.assign(n, 0.0);
  if (out_.size() != n) out_.assign(n, 0.0);
  // The reference row is in node axes about the node point: into world axes at the node point.
  const strength world(frame_.rotation * reference.force, frame_.rotation * reference.moment);
  GeneralisedRow(world, g_.data());
  owner_->ApplyInverseMass(g_.data(), out_.data());
  generalised = strength(vector3(g_[0], g_[1], g_[2]), vector3(g_[3], g_[4], g_[5]));
  response = strength(vector3(out_[0], out_[1], out_[2]), vector3(out_[3], out_[4], out_[5]));
  generalisedModal.Resize(static_cast<unsigned>(H));
  responseModal.Resize(static_cast<unsigned>(H));
  for (int j = 0; j < H; ++j) {
    generalisedModal[static_cast<unsigned>(j)] = g_[6 + static_cast<std::size_t>(j)];
    responseModal[static_cast<unsigned>(j)] = out_[6 + static_cast<std::size_t>(j)];
  }
}

void ModalNodeAtom::SolveAccelerations(int count, const std::int32_t* flags, std::int32_t mask,
                                       const strength* reference, strength* generalised, DVector* generalisedModal,
                                       strength* response, DVector* responseModal) const {
  strength unusedG, unusedR;
  for (int r = 0; r < count; ++r)
    if ((flags[r] & mask) != 0)
      SolveAcceleration(reference[r], generalised != nullptr ? generalised[r] : unusedG, generalisedModal[r],
                        response != nullptr ? response[r] : unusedR, responseModal[r]);
}
