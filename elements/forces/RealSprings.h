// Springs whose stiffness follows from the geometry and the material of a real spring:
//   SpringTransReal  a helical (also conical) coil spring along the line between its two points:
//                    k = G·d⁴ / (2·n·(D1² + D2²)·(D1 + D2))   (G·d⁴/(8·n·D³) for D1 = D2 = D)
//   SpringRotReal    a solid circular torsion bar between its two points, twisting about that line:
//                    Kt = π·G·D⁴ / (32·L)
// Both may be preloaded (force F0 / moment M0 in the assembled position, or the free length s0 / the
// initial twist fi0) and damped with a time constant τ (τ times the stiffness times the deformation rate).
//
// Positions (then "work", colour, visibility):
//   springCoiled  first body, point 1, second body, point 2, D1 [m], D2 [m], d [m], n [], G [N/m2],
//                 F0 [N], s0 [m], damp [s]
//   torsion       first body, point 1, second body, point 2, D [m], G [N/m2], M0 [N m], fi0 [rad], damp [s]
#pragma once

#include "elements/forces/PairForce.h"

class mvkNodeConst;
class mvkNode;

// Coil spring; F0 > 0 is a tension in the assembled position.
class SpringTransReal : public PairForce {
 public:
  SpringTransReal();
  bool Build() override;
  bool Fixation() override;
  bool Verify() override;
  bool compute() override;
  double GetStiffness() const { return k_; }
  double GetFreeLength() const { return l0_; }

 private:
  // k from positions 4–8; false when a value is missing.
  bool Stiffness(double* k) const;

  double lmin_ = 0.0;
  double k_ = 0.0;
  bool freeLengthGiven_ = false;
  double l0_ = 0.0;
  bool damping_ = false;
  double tau_ = 0.0;
};

// Torsion bar. Node 0 on the first body has its X axis along the bar; the reference node on the second
// body starts with node 0's axes at point 2; node 1 is the reference node turned by φ0 about the bar, so
// the bar starts with the moment Kt·φ0 on the first body about the axis from point 1 to point 2.
class SpringRotReal : public PairForce {
 public:
  SpringRotReal();
  bool Build() override;
  bool Fixation() override;
  void Reset() override;
  bool Verify() override;
  bool compute() override;
  // Kt, φ0, the minimum length and the reference placement of node 1 from the nodes as placed; (1100,
  // 41) when |φ0| > 3π/8.
  bool PrepareReference();
  double GetStiffness() const { return kt_; }
  double GetInitialTwist() const { return phi0_; }
  static constexpr double kMaxInitialTwist = 1.1780972450961724;  // 3π/8
  static constexpr double kMaxTwist = 2.356194490192345;          // 3π/4

 private:
  trans reference_;
  double lmin_ = 0.0;
  mvkNode* referenceNode_ = nullptr;
  mvkPassport* axis_ = nullptr;
  mvkPassport* yAxis_ = nullptr;
  mvkNodeConst* turnedNode_ = nullptr;
  bool built_ = false;
  double kt_ = 0.0;
  bool twistGiven_ = false;
  double phi0_ = 0.0;
  bool damping_ = false;
  double tau_ = 0.0;
};
