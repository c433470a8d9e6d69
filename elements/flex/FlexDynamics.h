// The equations of motion of a free flexible body in its floating frame.
//
// Coordinates: the frame (origin x and rotation R in world) and H modal coordinates q. Velocities
// u = (v, ω, q̇): v = Rᵀ ẋ the origin's velocity in frame axes, ω the angular velocity in frame axes.
// The kinetic energy is T = ½ uᵀ M(q) u with the generalised mass of GenMass.h; the modes carry the
// stiffness Λ = diag(λ) and the damping D = diag(d). With p = M u (p_v, p_ω, p_q) the equations are
// (Boltzmann–Hamel in frame axes)
//   ṗ_v + ω × p_v = F
//   ṗ_ω + ω × p_ω + v × p_v = N
//   ṗ_q − ∂T/∂q = Q − Λ q − D q̇,
// F and N the applied force and moment about the origin in frame axes, Q the modal forces. Hence
//   M u̇ = (F, N, Q − Λq − Dq̇) − Ṁ u − (ω × p_v, ω × p_ω + v × p_v, −∂T/∂q),  Ṁ = Σ q̇_j ∂M/∂q_j,
// where ∂M/∂q_j comes from the first- and second-order invariants of the order in use. Every product
// is of the size of the invariants (3x3, 3xH): a step costs O(H²), whatever the number of nodes.
#pragma once

#include "elements/flex/FlexBodyData.h"
#include "elements/flex/GenMass.h"

namespace velto::flex {

class FlexModalDynamics : public FlexAtomTarget {
 public:
  // The invariants, eigenvalues and modal damping of a variant, and the order of the mass terms.
  void Take(const FEMGenMassMatrixBlocks& blocks, const DVector& eigenValues, const DVector& damping, int order);
  // The same from the data's current variant, in the program-wide order of the mass terms; the link
  // structure and the basis are kept.
  void TakeVariant(const FlexBodyData& data, const LinkStructure& links, const ModalBasis& basis) override;
  int H() const { return h_; }
  const LinkStructure& Links() const { return links_; }
  const ModalBasis& Basis() const { return basis_; }

  // (v̇, ω̇, q̈) at the state (v, ω, q, q̇) under (F, N, Q) (Q may be null: no modal forces). v̇ is the
  // rate of v in frame axes (the origin's acceleration in frame axes is v̇ + ω × v).
  void Accelerations(const vector3& v, const vector3& w, const double* q, const double* qdot, const vector3& F,
                     const vector3& N, const double* Q, vector3& vdot, vector3& wdot, double* qddot);
  // ½ uᵀ M(q) u and ½ qᵀ Λ q.
  double KineticEnergy(const vector3& v, const vector3& w, const double* q, const double* qdot);
  double StrainEnergy(const double* q) const;
  // p = M(q) u: (p_v, p_ω) the momentum and the angular momentum about the origin, frame axes.
  void Momentum(const vector3& v, const vector3& w, const double* q, const double* qdot, vector3& pv, vector3& pw);
  // Σ m (r' + c) over the nodes, r' = r + Σ q_j u_j: the first mass moment about the origin, frame axes.
  vector3 FirstMoment(const double* q) const;
  // The generalised forces of a uniform gravity g (frame axes): F = m g, N = FirstMoment × g and
  // Q_j = g · Σ m u_j (Q: H values). They derive from the potential −g · FirstMoment (the offsets c keep
  // their directions, as in the mass matrix).
  void GravityForces(const vector3& g, const double* q, vector3& F, vector3& N, double* Q) const;
  // The mass matrix at the last q given and its inverse.
  const FEMGenMassMatrix& Mass() const { return mass_; }
  const FEMGenMassMatrix& InverseMass() const { return inverse_; }

 private:
  // M(q) and, when asked, its inverse.
  void Update(const double* q, bool invert);
  // ∂B22/∂q_j.
  smatrix RotInertiaRate(int j, const double* q) const;

  LinkStructure links_;
  ModalBasis basis_;
  FEMGenMassMatrixBlocks blocks_;
  FEMGenMassMatrix mass_, inverse_;
  DVector lambda_, damping_;
  int order_ = 2;
  int h_ = 0;
  std::vector<double> rhs_, out_;
  DVector g_;
};

}  // namespace velto::flex
