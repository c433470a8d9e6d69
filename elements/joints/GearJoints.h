// Gears: two wheels in mesh on two bodies ("wheelGear", below), and gears carried by a housing: "reduction" (two gears, ratio ρ), "rack" (a wheel and a rack, radius R) and
// "differential" (a pinion and two side gears, ratio ρ).
//
// Positions: housing, the geared bodies (two, or three for the differential), point t and axis v of the
// first gear, point u and axis w of the second (the rack's line), the ratio (radius); then the joint's
// common positions. The housing is the last body too: it carries two nodes.
//
// Nodes (origin, x axis, common normal v × w in the xz plane), each hosted by its body:
//   reduction     0 housing (t, v), 1 gear 1 on node 0, 2 gear 2 (u, w), 3 housing (u, w)
//   rack          0 housing (t, v), 1 wheel (t, v), 2 rack (u, w), 3 housing (u, w)
//   differential  0 housing (t, v), 1 pinion (t, v), 2, 3 side gears (u, w), 4 housing (u, w)
// Row 0 ties the relative angles of the gears, each measured about the x axis of its housing node:
//   reduction θ1/ρ − θ2; differential θ1/ρ − (θ2 + θ3)/2; rack: the wheel angle against the rack's slide
//   s/R, reduced by whole turns. The reduction and the differential accumulate their angles over whole
//   turns from the start of the run (kept at every accepted step). The other rows hold each gear on the
//   housing: a revolute pair (point and two axis rows), the rack a prismatic one (lock and two lines).
#pragma once

#include "kvcore/vector3.h"
#include "elements/joints/Joint.h"

#include <array>
#include <vector>

class mvkVector;

class GearJoint : public joint {
 public:
  // Which node a gear sits on and which housing node it turns against.
  GearJoint(std::int16_t bodyCount, int subtypeCode, std::int16_t ownParams, int rows);
  bool Build() override;
  // The ratio (radius) must have its unit and be non-zero: (5500, 7) for a ratio, (5500, 0) for the
  // radius, (1000, 24) for zero.
  bool Verify() override;
  // Accumulated angles to 0, the joint's Fixation, then the ratio (radius) for the run.
  bool Fixation() override;
  void KeepState() override;
  void ClearKeptState() override;
  void ClearState() override;

  double GetRatio() const { return ratio_; }
  double GetAngle(int i) const { return angles_[i]; }
  mvkVector* GetNormal() const { return normal_; }

 protected:
  // The positional layout of the kind.
  virtual int RatioPosition() const = 0;
  virtual bool RatioIsLength() const { return false; }
  // Node i: whether it sits on the first (t, v) or second (u, w) axis, or refers to node 0.
  virtual int NodeAxis(int i) const = 0;  // 0 first axis, 1 second axis, 2 reference to node 0

  // World orientation of node k.
  matrix NodeOrientation(int k) const;
  // The x, y, z world axes of the housing nodes h0 (slot 0) and h1 (slot 1), taken by the position pass;
  // the other passes of the same state read them.
  void TakeHousingAxes(int h0, int h1);
  const vector3& HousingAxis(int slot, int i) const { return housingAxes_[3 * slot + i]; }
  // The angle of node j about the x axis of housing node h (in (−π, π]).
  double RelativeAngle(int h, int j) const;
  // Accumulated angle i := kept + the shortest turn to m.
  void Accumulate(int i, double m);
  // Revolute holding rows r … r+4 of node j on housing node h, whose axes are in `slot`.
  void RevolutePos(int r, int h, int j, int slot);
  void RevoluteJacobian(int r, int h, int j, int slot);
  void RevoluteVel(int r, int h, int j, int slot);
  void RevoluteAcc(int r, int h, int j, int slot);
  // Completes the body and reference rows of row 0 at every node.
  void CompleteGearRow();

  double ratio_ = 1.0;
  std::vector<double> angles_, keptAngles_;
  std::vector<vector3> housingAxes_;  // x, y, z of the first housing node, then of the second

 private:
  mvkVector* normal_ = nullptr;
};

class ReductionJoint : public GearJoint {
 public:
  ReductionJoint();
  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;

 protected:
  int RatioPosition() const override { return 7; }
  int NodeAxis(int i) const override { return i == 0 ? 0 : (i == 1 ? 2 : 1); }
};

class RackJoint : public GearJoint {
 public:
  RackJoint();
  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;

 protected:
  int RatioPosition() const override { return 7; }
  bool RatioIsLength() const override { return true; }
  int NodeAxis(int i) const override { return i < 2 ? 0 : 1; }
};

class DifferentialJoint : public GearJoint {
 public:
  DifferentialJoint();
  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;

 protected:
  int RatioPosition() const override { return 8; }
  int NodeAxis(int i) const override { return i < 2 ? 0 : 1; }
};

// Two wheels in mesh on two bodies, without a common carrier ("wheelGear").
//
// Positions: body of wheel 0, its centre (point) and axis (vector); body of wheel 1, its centre and axis;
// the ratio ρ (dimensionless); then the joint's common positions.
//
// Nodes: node i on wheel i at its centre, x along its axis, y towards the centre line (a vector from
// centre 0 to centre 1 the joint owns). One row, the gear equation θ0/ρ − θ1 = 0, where θi is the turn
// of wheel i about its axis a_i relative to a common frame M that follows the centre line u and the axis
// of the reference wheel k (the wheel whose axis is more nearly perpendicular to the centre line, chosen
// at Fixation): M = (e1, e2, e3) with e2 = u, e3 = unit(a_k × u), e1 = e2 × e3. With B_i = M·C_i (C_i the
// wheel's placement in M at Fixation), θi = a_i·(B_i·REPdo(B_iᵀ·G_i)). The turns are accumulated over
// whole turns from the start of the run (kept at every accepted step), so that the error does not jump
// when one wheel passes ±π while the other does not (a ratio other than ±1).
//
// With d = P1 − P0, L = |d|, w = a0/ρ − a1, q = (w × u)/L, r = (w·u)·u and Ω = (u·ω_k)·u + u × ḋ/L the
// angular velocity of the common frame, the velocity error is (ω0 − Ω)·a0/ρ − (ω1 − Ω)·a1, whence the
// world rows: node 0 (q | a0/ρ − [k = 0]·r), node 1 (−q | −a1 − [k = 1]·r). The own acceleration term is
// the velocity-product part of its rate: −ṙ·ω_k − q̇·ḋ (the terms ȧ_i·ω_i vanish since ȧ_i = ω_i × a_i),
// with u̇ = (ḋ − (u·ḋ)·u)/L, ẇ = ȧ0/ρ − ȧ1, ṙ = (ẇ·u + w·u̇)·u + (w·u)·u̇ and
// q̇ = (ẇ × u + w × u̇)/L − q·L̇/L, L̇ = u·ḋ (the last part from the changing centre distance).
class RackWheelJoint : public joint {
 public:
  RackWheelJoint();
  // Bodies from positions 0 and 3; the centre-line vector and the two nodes (made on the first Build).
  // True when they all build and Verify passes.
  bool Build() override;
  // The ratio as GearJoint checks it; then, once the nodes exist, coinciding centres or both axes within
  // 45° of the centre line fail with (1000, 3).
  bool Verify() override;
  // Accumulated turns to 0, the joint's Fixation, the ratio, then the common frame from the nodes' world
  // placements (FixFrames).
  bool Fixation() override;
  void KeepState() override { kept_ = angles_; }
  void ClearKeptState() override { kept_ = {0.0, 0.0}; }
  void ClearState() override { angles_ = {0.0, 0.0}; }

  // The reference wheel and the wheels' placements in the common frame, from the wheels' world centres
  // and orientations (x axis = wheel axis).
  void FixFrames(const vector3& p0, const matrix& g0, const vector3& p1, const matrix& g1);
  int GetReferenceWheel() const { return reference_; }
  double GetRatio() const { return ratio_; }
  double GetAngle(int i) const { return angles_[i]; }
  mvkVector* GetCentreLine() const { return centreLine_; }

  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;

 private:
  // The common frame for centre-line direction u and the reference wheel's axis.
  static matrix CommonFrame(const vector3& u, const vector3& axis);
  matrix NodeOrientation(int k) const;
  // The per-state quantities of the description above (from the node records).
  void UpdateGeometry();

  mvkVector* centreLine_ = nullptr;
  double ratio_ = 1.0;
  matrix c0_ = matrix::Identity(), c1_ = matrix::Identity();
  vector3 a0_, a1_;
  int reference_ = 0;
  vector3 d_, u_, w_, q_, r_;
  double length_ = 1.0;
  std::array<double, 2> angles_{0.0, 0.0}, kept_{0.0, 0.0};
};
