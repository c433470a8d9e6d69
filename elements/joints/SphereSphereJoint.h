// A massless rod with a ball joint at each end ("sphericalSpherical"): the distance between a point of
// one body and a point of another stays what it was when the project was prepared for the run.
//
// Positions: first body, first point, second body, second point, then the joint's common positions.
// Nodes: a point node at each point, hosted by its body. One row: (d·d − L0²)/2 with d = P1 − P0.
#pragma once

#include "elements/joints/Joint.h"

class SphereSphereJoint : public joint {
 public:
  SphereSphereJoint();
  bool Build() override;
  // The joint's Fixation, then the rod length L0 = the distance of the two node origins.
  bool Fixation() override;
  double GetLength() const { return length_; }

  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;

 private:
  double length_ = 0.0;
};
