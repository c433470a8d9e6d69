// Springs: translational springs along an axis fixed in the first body (linear, or a force function of
// the deformation), along the line between the two points (linear or a function), and rotational springs
// about an axis fixed in the first body (linear or a moment function of the twist). Each may damp with a
// time constant τ: the damping force is τ times the stiffness (or the characteristic's slope) times the
// rate of the deformation.
//
// Positions (then "work", colour, visibility):
//   springTrans        first body, point 1, axis, second body, point 2, c [N/m], F01, s01, damp
//   springTransForce   first body, point 1, axis, second body, point 2, F(Δ) [N], typeS1, damp
//   spring             first body, point 1, second body, point 2, c [N/m], F0, s0, damp
//   springForce        first body, point 1, second body, point 2, F(Δ) [N], typeS, damp
//   springRotary       first body, point 1, axis, second body, point 2, k [N m/rad], M01, fi01, damp
//   springRotaryMoment first body, point 1, axis, second body, point 2, M(φ) [N m], fi01, damp
// Without a free length the springs are unloaded (or loaded by the preload) in the assembled position.
#pragma once

#include "elements/forces/PairForce.h"

class mvkNodeConst;

// Linear spring along node 0's X axis (the axis vector), carried by the first body.
class SpringTrans : public PairForce {
 public:
  SpringTrans();
  bool Build() override;
  bool Fixation() override;
  bool Verify() override;
  bool compute() override;
  double GetFreeLength() const { return l0_; }

 private:
  double c_ = 0.0;
  bool freeLengthGiven_ = false;
  double l0_ = 0.0;
  bool damping_ = false;
  double tau_ = 0.0;
};

// Force F(Δ) of the deformation along node 0's X axis.
class SpringTransForce : public PairForce {
 public:
  SpringTransForce();
  bool Build() override;
  bool Fixation() override;
  bool Verify() override;
  bool compute() override;
  double GetFreeLength() const { return l0_; }

 private:
  mvkPassport* force_ = nullptr;
  bool initialLength_ = true;
  double l0_ = 0.0;
  bool damping_ = false;
  double tau_ = 0.0;
};

// Linear spring along the line between the two points.
class SpringSimple : public PairForce {
 public:
  SpringSimple();
  bool Build() override;
  bool Fixation() override;
  bool Verify() override;
  bool compute() override;
  double GetFreeLength() const { return l0_; }

 private:
  double lmin_ = 0.0;
  double c_ = 0.0;
  bool freeLengthGiven_ = false;
  double l0_ = 0.0;
  bool damping_ = false;
  double tau_ = 0.0;
};

// Force F(Δ) of the change of the distance between the points.
class SpringForce : public PairForce {
 public:
  SpringForce();
  bool Build() override;
  bool Fixation() override;
  bool Verify() override;
  bool compute() override;
  double GetFreeLength() const { return l0_; }

 private:
  double lmin_ = 0.0;
  mvkPassport* force_ = nullptr;
  bool initialLength_ = true;
  double l0_ = 0.0;
  bool damping_ = false;
  double tau_ = 0.0;
};

// What the two rotational springs share: node 0 on the first body (X along the axis), a reference node
// on the second body with node 0's axes at point 2, and node 1, the reference node turned by −φ0 about
// its X axis. The twist φ is the first rotation parameter of node 1 relative to node 0.
class RotarySpring : public PairForce {
 public:
  explicit RotarySpring(int typeCode) : PairForce(typeCode) {}
  bool Fixation() override;
  void Reset() override;
  // The turned frame from the reference node and φ0; (1100, 41) beyond 3π/8.
  bool TurnReference();
  double GetFreeAngle() const { return phi0_; }
  static constexpr double kMaxFreeAngle = 1.1780972450961724;  // 3π/8
  static constexpr double kMaxTwist = 2.356194490192345;       // 3π/4

 protected:
  bool BuildRotaryNodes();
  // The twist and the relative angular velocity about the axis; (1100, 41) beyond 3π/4.
  bool Twist(double* phi, double* rate, vector3& axis);
  // Node 1 placed at the turned frame.
  void PlaceTurnedNode();

  trans turned_;
  mvkNodeConst* turnedNode_ = nullptr;
  bool built_ = false;
  double phi0_ = 0.0;
  bool damping_ = false;
  double tau_ = 0.0;
};

// Linear torsion spring, moment k·φ.
class SpringRot : public RotarySpring {
 public:
  SpringRot();
  bool Build() override;
  bool Verify() override;
  bool compute() override;

 private:
  double k_ = 0.0;
  bool freeAngleGiven_ = false;
};

// Moment M(φ) of the twist.
class SpringRotMoment : public RotarySpring {
 public:
  SpringRotMoment();
  bool Build() override;
  bool Verify() override;
  bool compute() override;

 private:
  mvkPassport* moment_ = nullptr;
  bool freeAngleGiven_ = false;
};
