// The generalised 6x6 element "general": a linear elastic connection of all six degrees of freedom
// between a node on the first body and a point on the second. The displacement δ and the rotation
// vector θ of node 1 (on the second body) seen from node 0 (on the first), in node 0's axes, give the
// generalised force on the second body
//     F = −K·(δ, θ) − τ·K·(ṙ, ω)        (force at node 1's origin, moment about it; node 0's axes)
// with K the 6x6 matrix of a stiffness object, ṙ and ω the rates of the relative position and rotation
// and τ the damping time. The first body takes −F, its moment carried to node 0's origin. A preload P
// (Fx0 … Mz0) places node 1 so that the element starts with F = −P; without one the initial position is
// free of force.
//
// Positions (then "work", colour, visibility): first body, node, second body, point, stiffness,
// Fx0 [N], Fy0, Fz0, Mx0 [N m], My0, Mz0, damp [s].
//
// The element gives the implicit integrators closed-form derivatives of its forces (CalcForceDiff):
// cell (i, j) of the position matrix is ∂(force on node i, moment about node i's origin)/∂(translation
// of body j, rotation of body j about node j's origin); of the velocity matrix the same by the velocity
// of node j's origin and the angular velocity of body j. Rows and columns are in node 0's axes, held
// fixed at the current state (so the turning of node 0 with the first body is part of the derivative);
// the position cells hold the velocities of the node origins and the bodies' angular velocities (world)
// fixed. The cells are exact.
#pragma once

#include "elements/forces/PairForce.h"

class baseMatrix6;
class mvkNodeConst;
class Stiffness6x6;

// What the elements of a linear 6x6 law share: the law, its damping and its derivative cells.
class LinearSixForce : public PairForce {
 public:
  bool HasDiffMatrix() override { return true; }
  // Position cells, and velocity cells when damped: general 6x6 matrices made once.
  bool MakeDiffMatrix() override;
  // The cells at the state of the last compute (computed first when k is 0).
  bool CalcForceDiff(int k) override;
  bool IsDamped() const { return damped_; }
  // Generalised force on the second body of the last compute (node 0's axes).
  const strength& GetForce() const { return force_; }

  static constexpr double kMaxRotation = 2.356194490192345;  // 3π/4

 protected:
  explicit LinearSixForce(int typeCode) : PairForce(typeCode) {}
  // The kind's matrix K (null when it has none).
  virtual const baseMatrix6* Law() = 0;
  // F = −K·(r − u0, θ) − τ·K·(ṙ, ω) on the second body and its counterpart on the first; (1100, 41)
  // when |θ| > 3π/4.
  bool ApplyLaw(const baseMatrix6& K, const vector3& u0);

  bool damped_ = false;
  double tau_ = 0.0;

 private:
  // Of the last compute: node 1 seen from node 0 (node 0's axes), the rotation vector and the force.
  vector3 r_;
  vector3 theta_;
  // The rates of r and of the rotation and the first body's angular velocity (node 0's axes).
  vector3 rdot_;
  vector3 omega_;
  vector3 omega0_;
  strength force_;
};

class ForceGeneralize : public LinearSixForce {
 public:
  ForceGeneralize();
  bool Build() override;
  bool Fixation() override;
  void Reset() override;
  bool Verify() override;
  bool compute() override;

  // The translational offset u0 and the rotational offset θ0 that give the preload in the initial
  // position: K·(r0 − u0, θ0) = P with r0 the point on the second body in node 0's frame. (1100, 42)
  // when no offset gives the preload (it acts along a direction of no stiffness); (1100, 41) when
  // |θ0| > 3π/8. Node 1's placement in the second body follows.
  bool PrepareReference();
  const vector3& GetOffset() const { return u0_; }
  const vector3& GetRotationOffset() const { return theta0_; }

  static constexpr double kMaxInitialRotation = 1.1780972450961724;  // 3π/8

 protected:
  const baseMatrix6* Law() override;

 private:
  Stiffness6x6* StiffnessObject() const;

  mvkNode* referenceNode_ = nullptr;
  mvkNodeConst* placedNode_ = nullptr;
  bool built_ = false;
  trans reference_;
  vector3 u0_;
  vector3 theta0_;
  strength preload_;
};
