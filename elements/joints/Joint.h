// joint: the base of every joint kind (type code 113).
//
// A joint is a visible model object (mvkImage) that connects bodies and, during a run, gives the
// computational model equation rows through its constraint part. The base does what does not depend on
// the kind: the two on/off states, the check of its bodies before a run, the state record in journal
// frames, the common frame of a kind's Build and the coordinate children. Each kind adds its parameters,
// nodes, rows and equations (the routines of kernel/ConstraintEquations.h).
//
// Two states:
//   enabled (constraint flag KVC_ENABLED)  the "work" position: option 17 takes the joint out of the
//                                           computation; any other value or an empty position keeps it;
//   active                                  the "freeze" position: option 70 freezes the joint, whose
//                                           bodies then move as one (rigid links) instead of through its
//                                           rows; changed during a run by SetActive, which asks for a
//                                           rebuild of the computational model.
//
// Positions of a kind with k own parameters (k + 4 in all): 0 … k−1 the kind's own (two-body kinds: the
// bodies at 0 and 1), k "freeze", k+1 "work", then "color" and "visible". A joint with positions shows a
// text label (its first primitive).
//
// Coordinate children are measured variables that report the joint's relative coordinates ("gamma", "s",
// "x", "fiX", ...: elements/sensors/CoordinateSensors.h). A kind makes them in its constructor with the joint
// as owner and records them (AddCoordinateChild); every Build binds them to (body i, node i, body j,
// node j, index) with mvkAngleAxis::SetBodies (i, j = 0, 1 unless the kind says otherwise) and puts them
// into the project. Children never put into a project go with the joint.
#pragma once

#include "kernel/Constraint.h"
#include "model/ImageLeast.h"

#include <cstdint>
#include <vector>

class MemStream;
class mvkAngleAxis;
class mvkNode;

// Option codes of the joint's positions.
enum JointOption : int {
  JOINT_WORK_ON = 16,
  JOINT_WORK_OFF = 17,
  JOINT_FREEZE = 70,
  JOINT_NO_FREEZE = 71,
};

// Type and subtype codes the base tests.
inline constexpr int kJointTypeCode = 113;
inline constexpr int kRigidJointSubtype = 293;
inline constexpr int kRigidJoint2Subtype = 317;

class joint : public mvkImage, public constraint {
 public:
  // ownParams: the kind's own positions (−3 for a kind with no positions at all).
  joint(std::int16_t bodyCount, int subtypeCode, std::int16_t ownParams);
  ~joint() override;

  // ---- operations added by the joint, in slot order ----
  // Reads "freeze" into Active and "work" into the enabled bit.
  virtual void SetupState();
  // A joint coordinate by code (3–5 and 10–12: 0); another code is a program error.
  virtual double Value(mvkPassport* first, mvkPassport* second, int code);
  virtual double dValue(mvkPassport* first, mvkPassport* second, int code);
  virtual double ddValue(mvkPassport* first, mvkPassport* second, int code);
  // Freezes (false) or frees (true) the joint during a run: the model is rebuilt and the windows told
  // (6036). Nothing for the current value or for the rigid joint kind.
  virtual void SetActive(bool on);

  // ---- passport ----
  // Before a run: program error in the research state; SetupState; an enabled joint whose bodies are
  // not all different fails with desk message (1000, 20).
  bool Fixation() override;
  // Marks the joint defined.
  void Reset() override;
  // The state record of journal frames: int32 flags (bit 0 not enabled, else bit 1 not active), then the
  // node states when enabled and active.
  bool Write(MemStream& stream) override;
  bool Read(MemStream& stream) override;
  int GetDependLevel(bool resolve) override;
  bool Build() override;
  bool Verify() override;
  // The label: the joint's name and colour at GetPosition; outside the research state the states are
  // read again, inside it a joint out of the computation shows no text.
  void UpdatePrimitives() override;
  // The world origin of the first node (the origin while there is none).
  vector3 GetPosition() override;

  // ---- constraint ----
  std::int16_t GetBodyCount() override { return bodyCount_; }
  mvkPassport* GetBody(std::int16_t index) override;
  // The world placement of attachment node object i (the identity while there is none).
  trans& GetAttachTrans(trans& out, int index) override;

  // The joint is switched on (not frozen): the on/off parameter at setup, then SetActive.
  bool IsElementActive() const { return active_; }
  // Whether the joint takes part in the computation: only such a joint may be frozen or freed.
  bool IsSwitchable() const { return IsEnabled(); }
  std::int16_t OwnParameterCount() const { return ownParams_; }
  // The attachment node object of body i (null until the kind's first Build).
  mvkNode* GetNodeObject(int i) const { return nodeObjects_[i]; }
  // World direction of node k's local axis i (0 x, 1 y, 2 z): the atom's rotation times column i of the
  // node's local rotation, read in place (the position passes take their axes with it).
  vector3 NodeWorldAxis(int k, int i) const {
    const ConstraintNode& n = Node(k);
    const matrix& L = n.local.rotation;
    return n.atom->GetRotation() * vector3(L.a[0][i], L.a[1][i], L.a[2][i]);
  }

  // The coordinate child of that name, or null.
  mvkAngleAxis* GetCoordinate(const char* name);

 protected:
  // The common frame of a two-body kind's Build: the bodies from positions 0 and 1, then the coordinate
  // children bound when the nodes exist.
  void TakeBodiesFromParameters();
  void SetNodeObject(int i, mvkNode* node) { nodeObjects_[i] = node; }
  // The body and node tables resized to count entries, all null (kinds whose bodies come from a list).
  void ResizeBodyTable(std::int16_t count);
  void SetActiveState(bool active) { active_ = active; }
  // A coordinate child made with the joint as owner, measuring node `second` from node `first` about (or
  // along) axis `index` of node `first`. Returns the variable.
  mvkAngleAxis* AddCoordinateChild(mvkAngleAxis* variable, int index, int first = 0, int second = 1);
  // Each coordinate child whose two nodes exist: bound to its bodies and nodes, and put into the project.
  void BindCoordinateChildren();
  // The option at a position; 0 when it is empty or holds no option.
  int OptionAt(int position) const;
  // The flags every kind with equation rows sets: reactions, position and velocity rows, joint; every
  // row active, class A, reported at both levels and marked a joint row.
  void SetJointRowFlags();
  // An object the joint owns in the current project: inserted, marked internal and anonymous and made
  // the joint's child. Returns obj.
  mvkPassport* AdoptOwnObject(mvkPassport* obj);
  // Node i hosted by body i (again when the user changed the body).
  void HostNodeAtBody(int i);

  std::vector<mvkPassport*> bodies_;

 private:
  struct CoordinateChild {
    mvkAngleAxis* variable;
    int index, first, second;
  };

  bool active_ = true;
  std::int16_t bodyCount_;
  std::int16_t ownParams_;
  std::vector<mvkNode*> nodeObjects_;
  std::vector<CoordinateChild> coordinates_;
};
