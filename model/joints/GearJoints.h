// Gears carried by a housing: "reduction" (two gears, ratio ρ), "rack" (a wheel and a rack, radius R) and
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
#include "model/joints/Joint.h"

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

  // World orientation of node k and its x, y, z axes.
  matrix NodeOrientation(int k) const;
  vector3 NodeX(int k, int i) const { return NodeOrientation(k).GetCol(i); }
  // The angle of node j about the x axis of housing node h (in (−π, π]).
  double RelativeAngle(int h, int j) const;
  // Accumulated angle i := kept + the shortest turn to m.
  void Accumulate(int i, double m);
  // Revolute holding rows r … r+4 of node j on housing node h.
  void RevolutePos(int r, int h, int j);
  void RevoluteJacobian(int r, int h, int j);
  void RevoluteVel(int r, int h, int j);
  void RevoluteAcc(int r, int h, int j);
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
