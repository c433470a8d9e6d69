// Nodes: points with axes, that is local coordinate frames.
//
// mvkNode is the base of every node kind. Joints, force elements, solids, planes, vectors and sensors
// attach to nodes; a node that belongs to a body is fixed at the start of a research in the body's frame
// (the body placement) and the run asks it for that placement without locks (GetTrans, GetAlfa,
// GetLambda). A node keeps three placements (each a kvcore trans, identity after construction):
//   body placement   its placement in the body's frame (Fixation; the constant placement of
//                    mvkNodeConst);
//   owner system     AddrSystem of the node and that system's world transform, written by Build while
//                    editing;
//   frame system     the nearest body when the node is fixed, else AddrSystem; and its world transform
//                    (UpdatePosition, and Build in the research state).
// A node is fixed in the research state when its in-body flag is set. A fixed node answers its world
// queries as the body's current transform × body placement, its local queries from the body placement;
// these queries write nothing into the node, so the run thread and the interface thread may ask at once
// without locks.
//
// Positions: the definition parameters of the kind, then the colour (role 2) and the visibility flag
// (role 26). The picture: a label (offsets 5, 15) and the X, Y and Z arrows (styles 1, 2, 3).
//
// Kinds (type code 109, sub-kind):
//   55 "node" point, angles a, b, c      3 (void) as "node"           2 "nodePN" point, orientation node
//   56 "nodePoint" point                 49..54 "nodeXY".."nodeZY" point, vector 1, vector 2
//   61 "nodePNFi" point, reference node, angles a, b, c                4 (reference) node
//   57, 58, 59 point, axis vector (X, Y or Z along it; made by other objects)
//   1 "const" the placement its owner sets
// The sub-kinds 278..283 ("nodePXY".."nodePZY") read as 49..54 and are written back under those.
// Three angles are turned into a rotation by kvcore REPundo (the rotation vector (a, b, c)).
#pragma once

#include "kvcore/matrix.h"
#include "kvcore/trans.h"
#include "model/geometry/Orient.h"
#include "model/geometry/Point.h"

#include <memory>

class mvkNode : public mvkPoint {
 public:
  // mvkPoint(subKind, countLessOne, 109), the four placements identity, label and three arrows.
  mvkNode(int subKind, int countLessOne);

  // ===== Added operations, in slot order =====
  virtual trans GetWorldTrans() = 0;
  virtual vector3 GetWorldOrigin() = 0;
  // Columns are the X, Y and Z axes.
  virtual matrix GetWorldMatrix() = 0;
  // Placement in the node's local system (AddrSystem).
  virtual trans GetLocalTrans() = 0;
  virtual vector3 GetLocalOrigin() = 0;
  virtual matrix GetLocalMatrix() = 0;
  virtual bool GetConstFlag() { return false; }

  // The body placement for the run; a node outside a body raises "Вызов функции GetTrans() для узла не
  // входящего в звено" (GetAlfa, GetLambda likewise).
  trans GetTrans();
  vector3 GetAlfa();
  matrix GetLambda();

  // 0, 109 and 111: the node itself; otherwise null.
  mvkPassport* CastTo(int typeCode) override;
  // Research state: UpdatePosition; editing: the owner system and its transform; then Verify.
  bool Build() override;
  // Body placement := the local placement carried into the nearest body's frame (see the class
  // comment); "node.Fixation():вызов функции в состоянии механизм запрещен" in the research state.
  bool Fixation() override;
  // Frame system := nearest body (fixed) or AddrSystem; frame transform := its world transform. True.
  bool UpdatePosition() override;
  // In-body flag false, frame system null, frame transform identity; the body placement stays.
  void Reset() override;
  void UpdatePrimitives() override;
  bool IsMovable() override;
  // The origin point drags; on success it moves to just before the node in the project's list.
  bool Travel(saList<mvkPassport>& values) override;
  vector3 GetPosition() override { return GetWorldOrigin(); }
  vector3 Vector3() override { return GetLocalOrigin(); }

  // Fixed: in the research state with the in-body flag set.
  bool IsFixedNode() const;
  const trans& GetBodyPlacement() const { return bodyPlacement; }

 protected:
  // A label and the three axis arrows.
  void MakePicture() override;
  // The world placement of a fixed node (computed, not stored).
  trans FixedWorldTrans();
  // The local system of the node and the transforms of the notation of the kinds.
  mvkPassport* OwnSystem();
  // The rotation part of GetRelativeTrans(world, own system).
  matrix WorldRotation();

  trans bodyPlacement;
  mvkPassport* ownerSystem = nullptr;
  trans ownerTrans;
  mvkPassport* frameSystem = nullptr;
  trans frameTrans;
};

// The node stand-in of an object (a node is its own); null otherwise.
mvkNode* AsNode(mvkPassport* obj);

// A node whose placement its owner sets (mvkLocalSystem::SetTrans or SetConstPlacement).
class mvkNodeConst : public mvkNode {
 public:
  // Without `drawn` the node has no picture.
  mvkNodeConst(bool drawn, bool constant);
  trans GetWorldTrans() override;
  vector3 GetWorldOrigin() override { return GetWorldTrans().origin; }
  matrix GetWorldMatrix() override { return GetWorldTrans().rotation; }
  trans GetLocalTrans() override { return bodyPlacement; }
  vector3 GetLocalOrigin() override { return bodyPlacement.origin; }
  matrix GetLocalMatrix() override { return bodyPlacement.rotation; }
  bool GetConstFlag() override { return constant; }
  // Saved placement := body placement, then the node's Fixation.
  bool Fixation() override;
  // The node's Reset, then the body placement and stored position back to the saved placement.
  void Reset() override;
  // Sets the constant placement (body placement and stored position).
  void SetConstPlacement(const trans& t);

 private:
  trans savedPlacement;
  bool constant;
};

// The kinds computed from their definition share the fixed-node pattern of the world and local queries.
class mvkNodeKind : public mvkNode {
 public:
  using mvkNode::mvkNode;
  trans GetWorldTrans() final;
  vector3 GetWorldOrigin() final;
  matrix GetWorldMatrix() final;
  trans GetLocalTrans() final;
  vector3 GetLocalOrigin() final;
  matrix GetLocalMatrix() final;

 protected:
  // The unfixed queries of the kind.
  virtual vector3 CalcLocalOrigin();
  virtual matrix CalcLocalMatrix() = 0;
  virtual trans CalcLocalTrans() { return trans(CalcLocalOrigin(), CalcLocalMatrix()); }
  virtual vector3 CalcWorldOrigin();
  virtual matrix CalcWorldMatrix() = 0;
  virtual trans CalcWorldTrans() { return trans(CalcWorldOrigin(), CalcWorldMatrix()); }
  // The origin point (parameter 0).
  mvkPoint* OriginPoint() { return AsPoint(GetParam(0)); }
};

// The referenced node's placement, carried into this node's system.
class mvkNodeRef : public mvkNodeKind {
 public:
  mvkNodeRef() : mvkNodeKind(4, 1) {}
  bool Verify() override;

 protected:
  vector3 CalcLocalOrigin() override;
  matrix CalcLocalMatrix() override;
  trans CalcLocalTrans() override;
  vector3 CalcWorldOrigin() override;
  matrix CalcWorldMatrix() override;
  trans CalcWorldTrans() override;
  mvkNode* Target();
};

// Origin point and the axes of another node ("nodePN").
class mvkNodeDef : public mvkNodeKind {
 public:
  mvkNodeDef() : mvkNodeKind(2, 3) {}
  bool Verify() override;

 protected:
  matrix CalcLocalMatrix() override;
  matrix CalcWorldMatrix() override;
};

// Origin point and the axes of the local system ("nodePoint").
class mvkNodePoint : public mvkNodeKind {
 public:
  mvkNodePoint() : mvkNodeKind(56, 2) {}
  bool Verify() override;

 protected:
  matrix CalcLocalMatrix() override { return matrix::Identity(); }
  matrix CalcWorldMatrix() override { return WorldRotation(); }
  trans CalcWorldTrans() override;
};

// Origin point with its X (57), Y (58) or Z (59) axis along a vector; made by other objects.
class mvkNodePV : public mvkNodeKind {
 public:
  explicit mvkNodePV(int subKind) : mvkNodeKind(subKind, 3) {}
  bool Verify() override;

 protected:
  matrix CalcLocalMatrix() override;
  matrix CalcWorldMatrix() override;
};
class mvkNodePVx : public mvkNodePV {
 public:
  mvkNodePVx() : mvkNodePV(57) {}
};
class mvkNodePVy : public mvkNodePV {
 public:
  mvkNodePVy() : mvkNodePV(58) {}
};
class mvkNodePVz : public mvkNodePV {
 public:
  mvkNodePVz() : mvkNodePV(59) {}
};

// Origin point with axes from an orientation member: three angles ("node", void) or two vectors
// ("nodeXY" .. "nodeZY"). The member is owned and contained by the node and built with it.
class mvkNodeOriented : public mvkNodeKind {
 public:
  // member: the orientation; definition: how many parameters after the origin it takes.
  mvkNodeOriented(int subKind, int countLessOne, std::unique_ptr<mvkOrient> member, int definition);
  ~mvkNodeOriented() override;
  // The node's own preparation, the raw parameters 1.. stored in the member, then the member's Build.
  bool Build() override;
  // The member's Verify.
  bool Verify() override;
  mvkOrient* GetOrientation() const { return orientation.get(); }

 protected:
  matrix CalcLocalMatrix() override;
  matrix CalcWorldMatrix() override;

 private:
  void FeedMember();
  std::unique_ptr<mvkOrient> orientation;
  int definition;
};

class mvkNodeVelto : public mvkNodeOriented {
 public:
  mvkNodeVelto();
};
class mvkNodeVoid : public mvkNodeOriented {
 public:
  mvkNodeVoid();
};
// The two-axis kinds: sub-kind 49 XY, 50 XZ, 51 YZ, 52 YX, 53 ZX, 54 ZY.
class mvkNodeXY : public mvkNodeOriented {
 public:
  mvkNodeXY();
};
class mvkNodeXZ : public mvkNodeOriented {
 public:
  mvkNodeXZ();
};
class mvkNodeYZ : public mvkNodeOriented {
 public:
  mvkNodeYZ();
};
class mvkNodeYX : public mvkNodeOriented {
 public:
  mvkNodeYX();
};
class mvkNodeZX : public mvkNodeOriented {
 public:
  mvkNodeZX();
};
class mvkNodeZY : public mvkNodeOriented {
 public:
  mvkNodeZY();
};

// Origin point, reference node and three angles ("nodePNFi"): the reference node's axes turned by
// REPundo(a, b, c).
class mvkNodeVeltoPN : public mvkNodeKind {
 public:
  mvkNodeVeltoPN() : mvkNodeKind(61, 6) {}
  // The angles readable, then a temporary angle orientation placed on the reference node checks them.
  bool Verify() override;

 protected:
  matrix CalcLocalMatrix() override;
  matrix CalcWorldMatrix() override;

 private:
  matrix Turn();
};
