#include "kernel/Atoms.h"

#include "kernel/StrengthPairs.h"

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
  frame_.origin = origin;
  frame_.rotation = quaternion_.GetMatrix();
  UpdateWorldMotion();
}

void BaseAtom::SetPosition(const trans& frame) { SetPosition(frame.origin, quaternion(frame.rotation)); }

void BaseAtom::SetVelocity(const vector3& v, const vector3& omegaLocal) {
  velocity_ = v;
  omegaLocal_ = omegaLocal;
  omegaWorld_ = frame_.rotation * omegaLocal_;
}

void BaseAtom::SetAcceleration(const vector3& aLocal, const vector3& epsLocal) {
  accLocal_ = aLocal;
  epsLocal_ = epsLocal;
  accWorld_ = frame_.rotation * accLocal_;
  epsWorld_ = frame_.rotation * epsLocal_;
}

void BaseAtom::UpdateWorldMotion() {
  omegaWorld_ = frame_.rotation * omegaLocal_;
  accWorld_ = frame_.rotation * accLocal_;
  epsWorld_ = frame_.rotation * epsLocal_;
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
  return accWorld_ + VvV(epsWorld_, r) + VvV(omegaWorld_, VvV(omegaWorld_, r));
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
