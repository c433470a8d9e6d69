#include "elements/flex/FlexDynamics.h"

#include "kernel/KernelState.h"

namespace velto::flex {

void FlexModalDynamics::Take(const FEMGenMassMatrixBlocks& blocks, const DVector& eigenValues, const DVector& damping,
                             int order) {
  blocks_.CopyFrom(blocks);
  h_ = blocks.GetH();
  order_ = order;
  lambda_ = eigenValues;
  damping_ = damping;
  if (static_cast<int>(damping_.Size()) != h_) {
    damping_.Resize(static_cast<unsigned>(h_));
    damping_.SetZero();
  }
  mass_.Prepare(h_, true, true);
  rhs_.assign(static_cast<std::size_t>(6 + h_), 0.0);
  out_.assign(static_cast<std::size_t>(6 + h_), 0.0);
  const std::vector<double> zero(static_cast<std::size_t>(h_), 0.0);
  Update(zero.data(), true);
}

void FlexModalDynamics::TakeVariant(const FlexBodyData& data, const LinkStructure& links, const ModalBasis& basis) {
  links_ = links;
  basis_ = basis;
  Take(*data.massBlocks, data.eigenValues, data.modalDamping, velto::kernel::GetMassTermsOrder());
}

void FlexModalDynamics::Update(const double* q, bool invert) {
  blocks_.AssembleAt(q, order_, mass_);
  if (invert) mass_.Invert(inverse_);
}

smatrix FlexModalDynamics::RotInertiaRate(int j, const double* q) const {
  smatrix S = blocks_.rotInertiaTerms1[j];
  if (order_ < 2) return S;
  S.AddScaled(blocks_.rotInertiaTerms2[j], 2.0 * q[j]);
  const std::size_t uj = static_cast<std::size_t>(j);
  for (std::size_t k = 0; k < uj; ++k) AddSymScaled(blocks_.CrossSym(uj, k), q[k], S);
  for (std::size_t k = uj + 1; k < static_cast<std::size_t>(h_); ++k) AddSymScaled(blocks_.CrossSym(k, uj), q[k], S);
  return S;
}

vector3 FlexModalDynamics::FirstMoment(const double* q) const {
  // Block 12 is −(Σ m (r + c))~ at q = 0; Σ m u_j = transRows − offsetRows.
  const matrix& B = blocks_.B12();
  vector3 s(-B.a[2][1], -B.a[0][2], -B.a[1][0]);
  for (int j = 0; j < h_; ++j) {
    const unsigned u = static_cast<unsigned>(j);
    s = s + q[j] * vector3(blocks_.transRows(0, u) - blocks_.offsetRows(0, u), blocks_.transRows(1, u) - blocks_.offsetRows(1, u),
                           blocks_.transRows(2, u) - blocks_.offsetRows(2, u));
  }
  return s;
}

void FlexModalDynamics::GravityForces(const vector3& g, const double* q, vector3& F, vector3& N, double* Q) const {
  F = blocks_.B11()(0, 0) * g;
  N = VvV(FirstMoment(q), g);
  for (int j = 0; j < h_; ++j) {
    const unsigned u = static_cast<unsigned>(j);
    Q[j] = (blocks_.transRows(0, u) - blocks_.offsetRows(0, u)) * g.x +
           (blocks_.transRows(1, u) - blocks_.offsetRows(1, u)) * g.y +
           (blocks_.transRows(2, u) - blocks_.offsetRows(2, u)) * g.z;
  }
}

void FlexModalDynamics::Momentum(const vector3& v, const vector3& w, const double* q, const double* qdot, vector3& pv,
                                 vector3& pw) {
  Update(q, false);
  mass_.MulVelocity(v, w, qdot, pv, pw, g_);
}

double FlexModalDynamics::KineticEnergy(const vector3& v, const vector3& w, const double* q, const double* qdot) {
  vector3 pv, pw;
  Momentum(v, w, q, qdot, pv, pw);
  double e = VxV(v, pv) + VxV(w, pw);
  for (int i = 0; i < h_; ++i) e += qdot[i] * g_[static_cast<unsigned>(i)];
  return 0.5 * e;
}

double FlexModalDynamics::StrainEnergy(const double* q) const {
  double e = 0.0;
  for (int i = 0; i < h_; ++i) e += lambda_[static_cast<unsigned>(i)] * q[i] * q[i];
  return 0.5 * e;
}

void FlexModalDynamics::Accelerations(const vector3& v, const vector3& w, const double* q, const double* qdot,
                                      const vector3& F, const vector3& N, const double* Q, vector3& vdot,
                                      vector3& wdot, double* qddot) {
  Update(q, true);
  vector3 pv, pw;
  mass_.MulVelocity(v, w, qdot, pv, pw, g_);
  // Applied and elastic forces, then the gyroscopic terms.
  vector3 fv = F - VvV(w, pv);
  vector3 fw = N - VvV(w, pw) - VvV(v, pv);
  double* fq = rhs_.data() + 6;
  for (int i = 0; i < h_; ++i) {
    const unsigned u = static_cast<unsigned>(i);
    fq[i] = (Q ? Q[i] : 0.0) - lambda_[u] * q[i] - damping_[u] * qdot[i];
  }
  // −Ṁ u and +∂T/∂q from the invariants: ∂M/∂q_j = [[0, C_j, 0], [C_jᵀ, S_j, R_j], [0, R_jᵀ, 0]].
  if (order_ >= 1) {
    for (int j = 0; j < h_; ++j) {
      const matrix& C = blocks_.couplingTerms[j];
      const DMatrix& R = blocks_.rotModalTerms[j];
      const smatrix S = RotInertiaRate(j, q);
      const vector3 Cw = C * w;
      const vector3 CTv = C.MulTV(v);
      const vector3 Sw = S * w;
      vector3 Rqdot;
      Add3xNTimesV(R, qdot, Rqdot);
      // ∂T/∂q_j = vᵀ C_j ω + ½ ωᵀ S_j ω + ωᵀ R_j q̇.
      fq[j] += VxV(v, Cw) + 0.5 * VxV(w, Sw) + VxV(w, Rqdot);
      const double r = qdot[j];
      if (r == 0.0) continue;
      fv = fv - r * Cw;
      fw = fw - r * (CTv + Sw + Rqdot);
      // The modal rows of ∂M/∂q_j u: R_jᵀ ω, times q̇_j.
      for (int k = 0; k < h_; ++k)
        fq[k] -= r * (R(0, static_cast<unsigned>(k)) * w.x + R(1, static_cast<unsigned>(k)) * w.y +
                      R(2, static_cast<unsigned>(k)) * w.z);
    }
  }
  rhs_[0] = fv.x, rhs_[1] = fv.y, rhs_[2] = fv.z;
  rhs_[3] = fw.x, rhs_[4] = fw.y, rhs_[5] = fw.z;
  std::fill(out_.begin(), out_.end(), 0.0);
  inverse_.MulVector(rhs_.data(), out_.data());
  vdot = {out_[0], out_[1], out_[2]};
  wdot = {out_[3], out_[4], out_[5]};
  for (int i = 0; i < h_; ++i) qddot[i] = out_[static_cast<std::size_t>(6 + i)];
}

}  // namespace velto::flex
