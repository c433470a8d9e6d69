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
//
// The pairs are not summed by each element: the charges of a model share one solution and the dipoles
// another, made at each evaluation of the model by the first of them that is on (each unordered pair
// once); the others, computed after it, copy their records.
#pragma once

#include "elements/forces/PairForce.h"

#include <memory>
#include <vector>

class KVCModel;

// An element that acts with every other of its kind in the model: the model-wide solution of the pairs.
class FieldForce : public PairForce {
 public:
  bool Fixation() override;
  // Copies the element's record of the model's solution, made by the first element of the kind.
  bool compute() override;

 protected:
  explicit FieldForce(int typeCode) : PairForce(1, typeCode) {}

  // Where the element acts and the vector it turns with (its moment; zero for a charge), world axes;
  // false without the model's node record.
  virtual bool State(vector3& position, vector3& vector) = 0;
  // What one record of the solution holds: the state it was made for and the force and moment on the
  // element (world axes, about its point).
  struct Record {
    bool on = false;
    vector3 position, vector;
    vector3 force, moment;
  };
  // The pair (this, other): adds to both records; false after its desk message.
  virtual bool Pair(FieldForce& other, Record& mine, Record& theirs) = 0;

 private:
  struct Solution;
  // The elements of this kind in the model, sharing one solution.
  void Gather();
  bool IsOn();
  // Every pair of the elements that are on, for their state now; false after the failed pair's message
  // and (5200, 8).
  bool Solve();
  // This element's pairs with the others that are on, into its record alone; false as Solve.
  bool OwnPairs(Record& mine);

  std::shared_ptr<Solution> solution_;
  std::size_t index_ = 0;
};

class ElectricCharge : public FieldForce {
 public:
  static constexpr double kEpsilon0 = 8.85e-12;  // F/m

  ElectricCharge();

  bool Build() override;
  bool Verify() override;
  vector3& GetAttachPoint(vector3& out, mvkPassport* body) override;
  bool IsCharge() override { return true; }

  double GetCharge() const { return q_; }
  double GetPermittivity() const { return eps_; }

 private:
  bool State(vector3& position, vector3& vector) override;
  bool Pair(FieldForce& other, Record& mine, Record& theirs) override;

  double q_ = 0.0;
  double eps_ = 1.0;
};

class MagneticDipole : public FieldForce {
 public:
  MagneticDipole();

  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  vector3& GetAttachPoint(vector3& out, mvkPassport* body) override;
  bool IsDipole() override { return true; }

  double GetMoment() const { return m_; }

 private:
  bool State(vector3& position, vector3& moment) override;
  bool Pair(FieldForce& other, Record& mine, Record& theirs) override;

  double m_ = 0.0;
  vector3 axis_;  // unit axis in the body's axes
};
