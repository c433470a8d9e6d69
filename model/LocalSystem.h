// Local coordinate systems and the transforms between them.
//
// Every model object lives in the frame of some local system: an assembly, a body, a flexible body, a
// solid, a line, a surface. A local system is an object that answers IsKindOf(2); its frame is placed in
// the frame of the local system above it by its defining node.
//
// Frames are kvcore `trans` values: T maps coordinates given in a frame into the frame it is placed in
// (x_parent = R·x_local + o).
//
// Two modes:
//  - editing: chains are walked through owners, and a frame is placed by its defining node;
//  - computation (the current project is fixed): chains are walked through hosts (containers), and a
//    body or a flexible body gives its absolute transform from the computational model.
#pragma once

#include "kvcore/trans.h"
#include "model/ImageLeast.h"

// The base of every object with its own coordinate frame.
class mvkLocalSystem : public mvkImage {
 public:
  mvkLocalSystem(int typeCode, int subtype, int parameterCount, int nameIndex, mvkPassport* owner, bool flag);

  // True for family 2 (a local system); otherwise the image's answer.
  bool IsKindOf(int family) override;
  // The frame of this system in the frame of the local system that positions it (AddrSystem): the
  // defining node's local transform, carried into that frame when the node lives in another system.
  // A system without a defining node sits at the identity.
  virtual trans GetPlacement();
  // A hook sent to every local system by project::UpdateLocalSystems; does nothing here.
  virtual void Reserved70();

  mvkPassport* GetDefiningNode() const { return definingNode; }
  void SetDefiningNode(mvkPassport* node) { definingNode = node; }

 protected:
  // The placement read from a defining node (the algorithm of GetPlacement, for classes that find their
  // node elsewhere).
  trans PlacementFromNode(mvkPassport* node);

  mvkPassport* definingNode = nullptr;
};

// The local system that positions obj: the first local system up its owner chain (host chain in
// computation mode), obj itself not considered. Null for an assembly (102) or a node (109) without owner
// (host). A null object, or any other object without owner (host), raises a programming error.
mvkPassport* AddrSystem(mvkPassport* obj);

// out := the placement of b's frame in a's frame (maps coordinates in b's frame to a's). a and b are
// local systems or null; null stands for the reference object when one is set, else the global frame.
void CalcRelativeTrans(mvkPassport* a, mvkPassport* b, trans& out);
trans GetRelativeTrans(mvkPassport* a, mvkPassport* b);

// The program-wide reference object (a frame the manager sets while subprojects are in use); null
// normally.
mvkPassport* GetReferenceObject();
void SetReferenceObject(mvkPassport* obj);

// True while the current project is fixed: chains go through hosts, bodies answer from the model.
bool IsComputationMode();

// Products between two bodies (T is a body's current absolute transform, V its velocity, R and Ṙ their
// rotation parts).
trans GetTransInFrame(mvkPassport* b1, mvkPassport* b2);        // T1⁻¹·T2
detrans GetDeTransInFrame(mvkPassport* b1, mvkPassport* b2);    // d/dt (T1⁻¹·T2)
matrix GetRotationInFrame(mvkPassport* b1, mvkPassport* b2);    // R1ᵀ·R2
matrix GetRotationRateInFrame(mvkPassport* b1, mvkPassport* b2);  // R1ᵀ·Ṙ2 + Ṙ1ᵀ·R2

namespace velto::model {

// What the frame operations read from node and body classes, which live above this file. The node and
// body classes install their accessors; an empty entry answers the identity (zero rate).
struct FrameAccess {
  // mvkNode::GetLocalTrans: the node's placement in the frame of the local system that positions it.
  trans (*nodeLocalTrans)(mvkPassport* node) = nullptr;
  // A body's (112) or flexible body's (137) current absolute transform and velocity.
  trans (*bodyTrans)(mvkPassport* body) = nullptr;
  detrans (*bodyVelocity)(mvkPassport* body) = nullptr;
};

FrameAccess& GetFrameAccess();

trans NodeLocalTrans(mvkPassport* node);
trans BodyTrans(mvkPassport* body);
detrans BodyVelocity(mvkPassport* body);

}  // namespace velto::model
