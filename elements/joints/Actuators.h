// Actuators (type code 116): the direction along which a driving force or moment, whose magnitude the
// actuator does not hold, acts between two bodies. compute(i) answers the force screw that a unit effort
// applies at attachment i (0 on body A, 1 on body B), in the frame of that attachment's body.
//
//   ActuatorForce      131 "force"    positions body A, point A, vector, body B, point B; a force along the
//                                     vector as fixed in body A (it turns with A)
//   ActuatorMoment     133 "moment"   the same positions; a moment about that axis
//   ActuatorFreeForce  130            the same positions; a force along the vector fixed in space
//   ActuatorFreeMoment 132            the same positions; a moment about the vector fixed in space
//   ActuatorForcePP    134 "forcePP"  body A, point A, body B, point B; a force along the line from A's
//                                     point to B's (it follows the line)
// With d the direction in body A's frame, pA, pB the nodes' origins in their bodies, T body B's frame in
// body A's and R body A's rotation in body B's frame: force kinds at A (d, (T·pB − pA) × d) and at B
// (−R·d, 0); moment kinds at A (0, d) and at B (0, −R·d). So the two screws balance about B's point.
//
// Nodes (made by the first Build, children of the actuator, hosted by the bodies): the fixed-direction
// kinds a node with its x axis along the vector at point A and one with the same axes at point B; the
// others point nodes at A and B (and the point-to-point vector of "forcePP"). The actuator's position is
// its point A. Two equal bodies fail Build with (1500, 0).
#pragma once

#include "kvcore/mechanics.h"
#include "model/ImageLeast.h"

#include <cstdint>
#include <vector>

class mvkNode;
class mvkVector;

class Actuator : public mvkImage {
 public:
  Actuator(int subtype, int parameterCount, int nodeCount);
  ~Actuator() override;

  // The screw of a unit effort at attachment i (0: body A, else body B), overwritten by the next call.
  virtual const strength* compute(std::int16_t i) = 0;

  // Outside the research state every actuator is defined; inside it one that a motion which is on uses
  // (or an indirect one).
  bool IsDefined() override;
  int GetDependLevel(bool) override { return 3; }
  void UpdatePrimitives() override;
  // The world origin of node 0 (point A); the origin before the first Build.
  vector3 GetPosition() override;

  // The body of attachment i: the host of node i.
  mvkPassport* GetBody(std::int16_t i) const;
  mvkNode* GetNode(int i) const { return nodes_[i]; }

 protected:
  // Bodies at positions a and b; (1500, 0) when they are the same object. The nodes of an earlier Build
  // follow changed bodies.
  bool CheckBodies(int a, int b);
  // An internal, anonymous child of the actuator in the project.
  void Adopt(mvkPassport* obj);
  // The screw of the force (moment) kinds for the direction d in body A's frame.
  const strength* ForceScrew(std::int16_t i, const vector3& d);
  const strength* MomentScrew(std::int16_t i, const vector3& d);
  // A world direction in body A's frame.
  vector3 InBodyA(const vector3& world) const;

  std::int32_t nodeCount_;
  std::vector<mvkNode*> nodes_;
  strength screw_;
  mvkPassport* bodyA_ = nullptr;
  mvkPassport* bodyB_ = nullptr;
};

class ActuatorForce : public Actuator {
 public:
  ActuatorForce(int subtype = 131) : Actuator(subtype, 5, 2) {}
  bool Build() override;
  const strength* compute(std::int16_t i) override;

 protected:
  vector3 Direction() const;
};

class ActuatorMoment : public ActuatorForce {
 public:
  ActuatorMoment() : ActuatorForce(133) {}
  const strength* compute(std::int16_t i) override;
};

class ActuatorFreeForce : public Actuator {
 public:
  ActuatorFreeForce(int subtype = 130) : Actuator(subtype, 5, 2) {}
  bool Build() override;
  const strength* compute(std::int16_t i) override;

 protected:
  vector3 Direction() const;
};

class ActuatorFreeMoment : public ActuatorFreeForce {
 public:
  ActuatorFreeMoment() : ActuatorFreeForce(132) {}
  const strength* compute(std::int16_t i) override;
};

class ActuatorForcePP : public Actuator {
 public:
  ActuatorForcePP() : Actuator(134, 4, 2) {}
  bool Build() override;
  const strength* compute(std::int16_t i) override;

 private:
  mvkVector* line_ = nullptr;
};

// The factory's maker of type code 116: the kind of the subtype (130..134), else null.
mvkPassport* CreateActuator(int typeCode, int subtype, int parameterCount);
