// The rigid link: glues two bodies together for a run. The computational model makes one for each pair
// of bodies that must move as one (frozen joints, rigid joints) and builds it; it has no positions and no
// picture. Six rows (point coincidence and no relative rotation) hold the relative pose the bodies had
// when the link was built.
#pragma once

#include "elements/joints/Joint.h"

class mvkRigidLink : public joint {
 public:
  mvkRigidLink(mvkPassport* first, mvkPassport* second);
  // Deletes the two nodes.
  ~mvkRigidLink() override;
  // For each body a fixed node at the world origin with the world axes (its placement in the body is the
  // inverse of the body's current transform), hosted by the body; then the link is enabled. True.
  bool Build() override;
  // Node i's placement in its body carried by the body's current transform.
  trans& GetAttachTrans(trans& out, int index) override;

  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;
};
