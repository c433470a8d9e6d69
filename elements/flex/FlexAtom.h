// The flexible atom of the computational model: a floating frame with the modes of a flexible body's
// current variant (FlexModalDynamics), as the kernel's ModalAtom asks for it. The kernel keeps its state
// (frame, modal coordinates); this class answers the generalised forces of gravity, the free
// accelerations and the products with the inverse of the mass matrix M(q).
#pragma once

#include "elements/flex/FlexDynamics.h"
#include "kernel/Atoms.h"

#include <memory>
#include <vector>

namespace velto::flex {

class FlexCAtom final : public ModalAtom {
 public:
  explicit FlexCAtom(std::unique_ptr<FlexModalDynamics> dyn);

  void AddGravityForces(const vector3& gLocal, double* f) override;
  void FreeAccelerations(const double* f, double* acc) override;
  void ApplyInverseMass(const double* g, double* out) override;
  double TotalMass() const override;

  // ½ uᵀ M(q) u and ½ qᵀ Λ q at the present state.
  double Kinetic();
  double Strain() const;
  const FlexModalDynamics& Dynamics() const { return *dyn_; }

 private:
  std::unique_ptr<FlexModalDynamics> dyn_;
  FEMGenMassMatrix inverse_;
  bool ownInverse_ = false;  // inverse_ (not the dynamics' own) is the inverse at lastQ_
  std::vector<double> lastQ_;
  vector3 scratchV_, scratchW_;
};

}  // namespace velto::flex
