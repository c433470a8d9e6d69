#include "elements/flex/FlexAtom.h"

#include <algorithm>
#include <cmath>

namespace velto::flex {

FlexCAtom::FlexCAtom(std::unique_ptr<FlexModalDynamics> dyn) : ModalAtom(dyn->H()), dyn_(std::move(dyn)) {
  lastQ_.assign(static_cast<std::size_t>(h_), std::nan(""));
}

void FlexCAtom::AddGravityForces(const vector3& gLocal, double* f) {
  vector3 F, N;
  std::vector<double> Q(static_cast<std::size_t>(h_), 0.0);
  dyn_->GravityForces(gLocal, q_.data(), F, N, Q.data());
  f[0] += F.x, f[1] += F.y, f[2] += F.z, f[3] += N.x, f[4] += N.y, f[5] += N.z;
  for (int j = 0; j < h_; ++j) f[6 + j] += Q[static_cast<std::size_t>(j)];
}

void FlexCAtom::FreeAccelerations(const double* f, double* acc) {
  // The dynamics write the rate of the frame-axes velocity; the atom's a_A is the origin's acceleration
  // in frame axes, that rate plus ω × v.
  const vector3 v = GetRotation().MulTV(GetVelocity());
  const vector3& w = GetOmegaLocal();
  vector3 vdot, wdot;
  dyn_->Accelerations(v, w, q_.data(), qdot_.data(), vector3(f[0], f[1], f[2]), vector3(f[3], f[4], f[5]), f + 6,
                      vdot, wdot, acc + 6);
  // The accelerations brought the dynamics' mass matrix and its inverse to q.
  lastQ_ = q_;
  ownInverse_ = false;
  const vector3 a = vdot + VvV(w, v);
  acc[0] = a.x, acc[1] = a.y, acc[2] = a.z, acc[3] = wdot.x, acc[4] = wdot.y, acc[5] = wdot.z;
}

void FlexCAtom::ApplyInverseMass(const double* g, double* out) {
  if (lastQ_ != q_) {
    dyn_->Momentum(vector3(), vector3(), q_.data(), qdot_.data(), scratchV_, scratchW_);  // M(q)
    dyn_->Mass().Invert(inverse_);
    lastQ_ = q_;
    ownInverse_ = true;
  }
  const FEMGenMassMatrix& W = ownInverse_ ? inverse_ : dyn_->InverseMass();
  std::fill(out, out + 6 + h_, 0.0);
  W.MulVector(g, out);
}

double FlexCAtom::TotalMass() const { return dyn_->Mass().B11()(0, 0); }

double FlexCAtom::Kinetic() {
  const vector3 v = GetRotation().MulTV(GetVelocity());
  return dyn_->KineticEnergy(v, GetOmegaLocal(), q_.data(), qdot_.data());
}

double FlexCAtom::Strain() const { return dyn_->StrainEnergy(q_.data()); }

}  // namespace velto::flex
