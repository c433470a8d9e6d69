// "electricCharge": a point charge fixed in a body. Every pair of switched-on charges of the model repels
// or attracts by Coulomb's law with the mean of their relative permittivities:
//   F = q1·q2 / (2π·ε0·(ε1 + ε2)·r²),  ε0 = 8.85·10⁻¹² F/m,
// along the line between them (like charges repel). Charges act on charges only; a switched-off charge
// neither feels nor exerts a force.
//
// Positions: body, point, charge q [s A], Eps (relative permittivity ≥ 1, 1 when absent), work, colour,
// visibility. The charge's node (an internal node at the point, on the body) is its attachment point.
//
// "magneticDipole": a point magnetic dipole m·a fixed in a body (a the unit direction of the axis vector).
// Every pair of switched-on dipoles interacts through the dipole field: with r from dipole 1 to dipole 2,
//   B = 10⁻⁷·(3·r·(m1·r) − m1·r²)/r⁵ at dipole 2, F = ∇(m2·B), τ = m2 × B,
// and dipole 1 takes the field of dipole 2 in the same way (−F, and the torque that keeps the pair's angular
// momentum). Dipoles act on dipoles only. Positions: body, point, axis, moment m [m2 A], work, colour,
// visibility.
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

class MagneticDipole : public PairForce {
 public:
  MagneticDipole();

  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  bool compute() override;
  vector3& GetAttachPoint(vector3& out, mvkPassport* body) override;
  bool IsDipole() override { return true; }

  double GetMoment() const { return m_; }

 private:
  // The dipole's world position and moment vector now; false without the model's node record.
  bool State(vector3& position, vector3& moment);

  double m_ = 0.0;
  vector3 axis_;  // unit axis in the body's axes
  std::vector<MagneticDipole*> peers_;
  KVCModel* peersModel_ = nullptr;
};
