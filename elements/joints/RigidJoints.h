// Joints that glue bodies together rigidly: "rigid" glues every body of a list, "rigid2" glues one body
// to the body of a list whose base point lies nearest to its own.
//
// Neither has equation rows: the computational model joins the bodies of every switched-on rigid joint
// (and of every frozen joint) into rigid connections. The kinds keep their body and node tables current
// and control the switched-on bit.
//
// Positions: "rigid" (0 the list of bodies, at least two; "work", "color", "visible"); "rigid2" (0 the
// body to fix, 1 the list of candidate bodies; "work", "color", "visible"). No "freeze" position: a rigid
// joint is always active, and "work" off (option 17) switches it off.
//
// Nodes: internal, nameless reference nodes (mvkNodeRef) of the joint, one per body, each on its body's
// internal node (the origin of the body frame) and hosted by the body.
//
// Desk messages: (1000, 43) fewer than two bodies in the list of "rigid"; (1000, 44) an element of the
// list of "rigid2" that is not a body; (1000, 45) the body "rigid2" would fix to is the body itself.
#pragma once

#include "elements/joints/Joint.h"

#include <vector>

// The elements of a list position (nested lists flattened, each list entered once), in order.
std::vector<mvkPassport*> ListElements(mvkPassport* list);

class RigidJoint : public joint {
 public:
  RigidJoint();
  // Always active; switched on unless "work" is off.
  void SetupState() override;
  // The body table := the list; the nodes of an earlier Build are removed from the project and new ones
  // made. Fewer than two elements: (1000, 43), false.
  bool Build() override;
  // SetupState; true.
  bool Fixation() override;
};

class RigidJoint2 : public joint {
 public:
  RigidJoint2();
  void SetupState() override;
  // Verify.
  bool Build() override;
  // Body 0 := position 0; body 1 := the element of the list whose base point lies nearest to body 0's
  // (the first of equally near ones); the two nodes made when missing and put on the bodies. An empty
  // list leaves both entries empty (the joint connects nothing). False for an element that is not a body
  // or a nearest body that is body 0 itself (with their desk messages).
  bool Verify() override;
  bool Fixation() override;
  // Whether Verify found a body to fix to.
  bool ConnectsBodies() const { return bodies_[0] != nullptr && bodies_[1] != nullptr; }

 private:
  void DropNodes();
};
