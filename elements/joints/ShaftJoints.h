// The ball joint and the shaft joints.
//
// "spherical" (first body, second body, centre): both nodes refer to a centre node the joint owns; rows
// 0-2 point coincidence.
//
// The shaft kinds describe each body's shaft by an axis vector; their nodes are frames built from those
// vectors and an auxiliary vector product the joint owns:
//   "cardan", "transCardan" (first body, second body, centre, first shaft, second shaft, cross pin):
//       aux = second shaft × pin; node 0 (centre, z = first shaft, x = pin), node 1 (centre, z = second
//       shaft, y = aux); "cardan" 0-2 point coincidence, 3 the pin x0 stays perpendicular to y1;
//       "transCardan" 0-1 node 1 on the lines along x0, y0, 2 x0 perpendicular to y1.
//   "ideal", "transIdeal" (first body, second body, centre, first shaft, second shaft):
//       aux = first shaft × second shaft; node k (centre, z = shaft k, x = aux); "ideal" 0-2 point
//       coincidence, 3 no rotation about z0 + z1; "transIdeal" 0-1 lines along x0, y0, 2 about z0 + z1.
//   "rotTransfer" (first body, second body, point and axis of the first shaft, of the second shaft):
//       aux = first axis × second axis; node k (point k, z = axis k, x = aux); 0 no rotation about z0 + z1.
// x0, y0, z0 are node 0's local axes and y1, z1 node 1's, in world axes: recomputed by the
// position-error pass, reused by the other passes of the same state.
#pragma once

#include "kvcore/vector3.h"
#include "elements/joints/Joint.h"

class mvkNode;
class mvkVector;

class SphericalJoint : public joint {
 public:
  SphericalJoint();
  bool Build() override;
  mvkNode* GetCentreNode() const { return centre_; }

  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;

 private:
  mvkNode* centre_ = nullptr;
};

class ShaftJoint : public joint {
 public:
  // Where the nodes take their definitions: a raw position, or kAux for the auxiliary vector.
  static constexpr int kAux = -1;
  struct Layout {
    int auxA, auxB;                     // positions of the two factors of the auxiliary vector
    bool secondNodeZY;                  // node 1 is given by z and y (else z and x, like node 0)
    int point0, zAxis0, otherAxis0;     // node 0: origin, z axis, x axis
    int point1, zAxis1, otherAxis1;     // node 1: origin, z axis, x (or y) axis
  };

  ShaftJoint(int subtypeCode, std::int16_t ownParams, int rows, const Layout& layout);
  bool Build() override;
  mvkVector* GetAuxVector() const { return aux_; }

 protected:
  // Recomputes the world axes of the nodes.
  void UpdateAxes();

  vector3 x0_, y0_, z0_, y1_, z1_, n_;

 private:
  mvkPassport* Definition(int position);

  Layout layout_;
  mvkVector* aux_ = nullptr;
};

class CardanJoint : public ShaftJoint {
 public:
  CardanJoint();
  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;
};

class CardanTransJoint : public ShaftJoint {
 public:
  CardanTransJoint();
  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;
};

class VeltoJoint : public ShaftJoint {
 public:
  VeltoJoint();
  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;
};

class VeltoTransJoint : public ShaftJoint {
 public:
  VeltoTransJoint();
  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;
};

class RotExchangeJoint : public ShaftJoint {
 public:
  RotExchangeJoint();
  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;
};
