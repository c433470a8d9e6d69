// "electricCharge": a point charge fixed in a body. Every pair of switched-on charges of the model repels
// or attracts by Coulomb's law with the mean of their relative permittivities:
//   F = q1·q2 / (2π·ε0·(ε1 + ε2)·r²),  ε0 = 8.85·10⁻¹² F/m,
// along the line between them (like charges repel). Charges act on charges only; a switched-off charge
// neither feels nor exerts a force.
//
// Positions: body, point, charge q [s A], Eps (relative permittivity ≥ 1, 1 when absent), work, colour,
// visibility. The charge's node (an internal node at the point, on the body) is its attachment point.
#pragma once

#include "elements/forces/PairForce.h"

#include <vector>

class KVCModel;

class ElectricCharge : public PairForce {
 public:
  static constexpr double kEpsilon0 = 8.85e-12;  // F/m

  ElectricCharge();

  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  bool compute() override;
  vector3& GetAttachPoint(vector3& out, mvkPassport* body) override;
  bool IsCharge() override { return true; }

  double GetCharge() const { return q_; }
  double GetPermittivity() const { return eps_; }

 private:
  // The charges of the model (this one included), found once per model.
  void FindPeers();

  double q_ = 0.0;
  double eps_ = 1.0;
  std::vector<ElectricCharge*> peers_;
  KVCModel* peersModel_ = nullptr;
};
