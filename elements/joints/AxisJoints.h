// The joints of one axis: a point and a direction given on the first body define the joint axis (the
// local x axis of the first node); the second body turns about it ("rotational"), slides along it
// ("translational"), does both ("cylindrical") or does both tied by a pitch ("screw").
//
// Positions: first body, second body, the point on the axis (a point), the axis (a vector); the screw
// adds its pitch h (a length: sliding per full turn). Then the joint's common positions.
//
// Nodes: node 0 is given by the point with its x axis along the axis vector and hosted by the first
// body; node 1 takes node 0's placement (a reference node) and is hosted by the second body. At set-up
// both nodes coincide, so every position error starts at 0.
//
// Rows (node 0 first; y0, z0 the world directions of node 0's local y and z axes, recomputed by the
// position-error pass and reused by the other passes of the same state):
//   rotational     0-2 point coincidence, 3-4 no rotation about y0, z0 (angle between the x axes)
//   translational  0-2 no relative rotation, 3-4 node 1 on the lines along y0, z0
//   cylindrical    0-1 node 1 on the lines along y0, z0, 2-3 no rotation about y0, z0
//   screw          0 the screw row along x0, 1-2 lines along y0, z0, 3-4 no rotation about y0, z0
#pragma once

#include "kvcore/vector3.h"
#include "elements/joints/Joint.h"

// The common part of the four kinds: parameters, nodes and the world axes of node 0.
class AxisJoint : public joint {
 public:
  AxisJoint(int subtypeCode, std::int16_t ownParams, int rows);
  bool Build() override;
  // The stored axes, which every pass after the position pass reads.
  std::span<const std::byte> SweptState() const override {
    return {reinterpret_cast<const std::byte*>(&x0_), 3 * sizeof(vector3)};
  }

 protected:
  // Recomputes the stored world axes y and z of node 0, which every kind reads, and with withX also x
  // (the screw's own).
  void UpdateAxes(bool withX = false) {
    // Both taken before either is stored: the stores cannot then make the rotation be read again.
    const vector3 y = NodeWorldAxis(0, 1);
    const vector3 z = NodeWorldAxis(0, 2);
    y0_ = y;
    z0_ = z;
    if (withX) x0_ = NodeWorldAxis(0, 0);
  }

  vector3 x0_, y0_, z0_;
};

class RotationalJoint : public AxisJoint {
 public:
  RotationalJoint();
  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;
};

class TranslationalJoint : public AxisJoint {
 public:
  TranslationalJoint();
  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;
};

class CylindricalJoint : public AxisJoint {
 public:
  CylindricalJoint();
  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;
};

class ScrewJoint : public AxisJoint {
 public:
  ScrewJoint();
  // The pitch position must hold a length that is not empty: (5500, 0) for another unit, (5500, 6)
  // when it is empty.
  bool Verify() override;
  // The joint's Fixation, then h = the pitch for the current instant; a pitch without a value or zero
  // fails with (1000, 24).
  bool Fixation() override;
  double GetPitch() const { return h_; }

  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;

 private:
  double h_ = 1.0;
};
