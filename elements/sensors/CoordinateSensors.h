// The coordinate children of joints: measured variables of the relative position of a second node
// (on a second body) seen from a first node (on a first body). Each is bound to its two ends by
// mvkAngleAxis::SetBodies(first body, first node, second body, second node, index).
//
// With M1, M2 the world orientations of the two nodes, P1, P2 their origins and e_k = M1·(axis k):
//   mvkAngleAxis             ("gamma", angle)   the turn of node 2 about e_k: the signed angle about e_k
//                                               from node 1's axis k+1 to node 2's axis k+1 (projected
//                                               onto the plane normal to e_k), continued over whole
//                                               turns from one evaluation to the next;
//   mvkBodyNodeDisplacement  ("s", "x", "y", "z", length)   (P2 − P1)·e_k;
//   mvkSensorREP             ("fiX", "fiY", "fiZ", angle)   component k of the rotation vector of
//                                               M1ᵀ·M2 (kvcore REPdo), in node 1's axes.
// Their rates are exact: for the rotation vector φ, φ̇ = J(φ)⁻¹·M1ᵀ·(ω2 − ω1) with J the left Jacobian of
// the rotation group (REPdo is singular at a half turn).
//
// The constructor takes the owner (an image: the variable becomes its system child and worker, named in
// its name table; a refused name is the program error "ObjectInfo:дублирование имени" + name +
// " для объекта " + the owner's full name; an empty name makes it anonymous), the name and whether it is
// a system object. All three are variables of subtype 2.
#pragma once

#include "kvcore/kvstring.h"
#include "elements/sensors/KinematicSensor.h"

class mvkAngleAxis : public KinematicSensor {
 public:
  mvkAngleAxis(mvkPassport* owner, const kvstring& name, bool system);

  // The two ends and the axis index (0 x, 1 y, 2 z of the first node).
  void SetBodies(mvkPassport* body1, mvkPassport* node1, mvkPassport* body2, mvkPassport* node2, int index);
  int GetIndex() const { return index_; }

  // The measured turn continued to the whole turn nearest the previous value.
  bool calc_value(double* out) override;
  // KinematicSensor::IsDefined with the ends' answer kept as SetBodies binds them (a joint's angle is
  // asked at every step and at every journal frame: the attachments' array is not read for it).
  bool IsDefined() override { return BindFromParameters() && endsBound_; }
  // The ends kept for a research are let go with the placements they were taken from.
  bool Fixation() override;
  void Reset() override;
  // With the ends kept: the variable's own members, then the ends' bodies; the base's stages otherwise.
  void AskMemory(int stage) const override;

 protected:
  mvkAngleAxis(int subtype, const saUnits& units, mvkPassport* owner, const kvstring& name, bool system);
  // The angle in (−π, π].
  bool Measure(const NodeMotion* nodes, int order, SensorMeasure& out) override;

  int index_ = 0;

 private:
  // The turn in (−π, π] now, as Measure gives it from the bodies' motion.
  bool TurnNow(double* out);
  // Takes what the turn reads of the two nodes whose placements are kept for the research (KeptNode):
  // their bodies and the columns of their placements it needs; false when a placement is not kept.
  bool KeepEnds();

  // What TurnNow reads at every accepted state, once the ends' placements are kept: each end's body (null:
  // it stands in world axes), node 1's placement columns index + 1 and index + 2, node 2's column
  // index + 1. Let go when the ends change, at Fixation and at Reset.
  struct KeptEnds {
    body* bodies[2] = {nullptr, nullptr};
    vector3 first[2];
    vector3 second;
  };
  KeptEnds ends_;
  bool endsKept_ = false;
  double continued_ = 0.0;
  bool hasContinued_ = false;
  // Both ends' nodes set (the two attachments are nodes).
  bool endsBound_ = false;
};

class mvkBodyNodeDisplacement : public mvkAngleAxis {
 public:
  mvkBodyNodeDisplacement(mvkPassport* owner, const kvstring& name, bool system);
  bool calc_value(double* out) override { return KinematicSensor::calc_value(out); }

 protected:
  bool Measure(const NodeMotion* nodes, int order, SensorMeasure& out) override;
};

class mvkSensorREP : public mvkAngleAxis {
 public:
  mvkSensorREP(mvkPassport* owner, const kvstring& name, bool system);
  bool calc_value(double* out) override { return KinematicSensor::calc_value(out); }

 protected:
  bool Measure(const NodeMotion* nodes, int order, SensorMeasure& out) override;
};

// Makes variable a system child and worker of owner named `name` (see above).
void JoinCoordinateOwner(mvkPassport* owner, mvkPassport* variable, const kvstring& name, bool system);
