// Rigid bodies: the model objects that move.
//
// A body (type code 112) is a local system whose frame carries everything that belongs to it (solids,
// points, nodes, mass-inertia objects). It keeps its motion in two copies: the working copy, which the
// thread that computes reads and refreshes from the body's atom, and the display copy, which the
// interface thread reads while a run goes on another thread (filled by SyncDisplayCopy after each
// accepted step). Frames are world ← body: GetTrans maps body coordinates into world coordinates.
//
// During a run the body frame is the atom frame composed with a fixed offset (body = atom ∘ offset):
// the atom's reference point is the body's mass centre and its axes the principal axes, so the offset
// is rarely the identity.
//
// bodyClassic (subtype 2) is the body the user defines: its mass properties are the sum of those of its
// solids (105) and mass-inertia objects (125), in the body frame; it owns the system points "bodyMC"
// (mass centre) and "bodyGC" (base point).
//
// Desk messages: (900, 0) negative total mass, (5500, 18) the mass centre cannot be re-evaluated; both
// name the body (full dotted name).
#pragma once

#include "kvcore/mechanics.h"
#include "kvcore/trans.h"
#include "model/LocalSystem.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class BaseAtom;
class IAtom;
class MemStream;
class mvkNodeConst;
class mvkPointConst;
class mvkPointRef;

// An element attached to a body at one of its attachment points. Made by the element, owned by the
// body once attached.
struct BodyAttachment {
  mvkPassport* element = nullptr;
  int pointIndex = 0;
};

// Where the frames of bodies with an atom come from at one moment (body::FramesFrom).
enum class BodyFrameSource : unsigned char { kAtom, kWorkingCopy, kDisplayCopy };

class body : public mvkLocalSystem {
 public:
  body(int subtype, int parameterCount);
  ~body() override;

  // Drops the model link and every attachment record.
  void Reset() override;
  // 6 when resolve is true, else 0.
  int GetDependLevel(bool resolve) override;
  // Journal frame: position, velocity, acceleration (each a vector3 and a 3x3 matrix) and the atom
  // offset; 48 doubles. False at the first failed stream operation. Final: WriteAll writes the same
  // records.
  bool Write(MemStream& stream) final;
  // The journal records of n bodies one after the other, as their Write writes them, the access rule
  // asked once for all of them (a frame's section of bodies). False when the stream cannot hold them.
  static bool WriteAll(body* const* bodies, std::size_t n, MemStream& stream);
  // Reads the four blocks into the working copy and the atom offset, then SyncDisplayCopy and
  // UpdateFixedNodes.
  bool Read(MemStream& stream) override;
  // The colour object's value when the colour position holds one; otherwise an entry of the custom
  // colour table chosen once per body from the program-wide counter (see SetBodyColorCounter).
  std::uint32_t GetColor() override;

  // ===== Added operations, in slot order =====
  // True for the body the user defines (bodyClassic), false for a body a flexible body makes at one of
  // its grid points (bodyNode); only a classic body may be the project's ground.
  virtual bool IsClassic() const = 0;
  virtual void UpdateFixedNodes() {}
  // World position of the base point.
  virtual vector3 GetBasePoint() = 0;
  // World position of the mass centre; zero in the base.
  virtual vector3 GetMassCentre() { return vector3(); }
  virtual bool HasMassModel() = 0;
  virtual bool HasActiveMassChange() { return false; }
  // The mass properties in the body frame, or with inAtomFrame in the atom frame; empty in the base.
  virtual MIC GetMIC(bool inAtomFrame) { return MIC(); }
  // Recomputes the mass properties; false in the base.
  virtual bool UpdateMass(bool onlyVariable) { return false; }
  // Sets the atom offset so that atomFrame ∘ offset is the body frame: the current frame (fromCurrent)
  // or the frame the definition gives (world frame of the positioning system ∘ GetPlacement).
  virtual void SetAtomFrame(bool fromCurrent, const trans& atomFrame);

  // ===== Motion access (world axes) =====
  // The chosen copy (working or display, see the .cpp), refreshed from the atom when the rules allow.
  trans* GetTrans();
  detrans* GetVelocity();
  detrans* GetAcceleration();
  // Where GetTrans takes the frame of every body with an atom from now (the same for all of them at one
  // moment on one thread): the atom, the working copy as it stands, or the display copy.
  static BodyFrameSource FramesFrom() {
    if (UseDisplayCopy()) return BodyFrameSource::kDisplayCopy;
    return LinkedRefreshState() < 1 ? BodyFrameSource::kAtom : BodyFrameSource::kWorkingCopy;
  }
  // What GetTrans gives, with `source` as FramesFrom() answers now, without refreshing the working copy
  // and without asking the access rule again (a sweep over many bodies that only reads their frames
  // spares the copies' writes and the rule's questions).
  trans FrameNow(BodyFrameSource source);
  // The working copy itself where FrameNow would answer with it, else null (a sweep that reads a column
  // or two of many frames need not copy them).
  const trans* WorkingFrame(BodyFrameSource source) const {
    return modelLink && source == BodyFrameSource::kWorkingCopy ? &position : nullptr;
  }
  // Hints for a sweep that takes the motion of many bodies from their atoms: asks the memory for the
  // body's motion copies and atom offset (stage 1) and, its model link at hand, for the atom's motion
  // (stage 2); with `positionOnly` only for what a take of the position reads and writes.
  void AskMotionMemory(int stage, bool positionOnly) const;
  // A hint: asks the memory for what FrameNow reads of the body.
  void AskFrameMemory() const {
    __builtin_prefetch(&modelLink);
    __builtin_prefetch(&atomOffset);
    __builtin_prefetch(reinterpret_cast<const char*>(&atomOffset) + sizeof(trans) - 1);
  }
  // The body's atom as a rigid atom; null without a model link or for another kind of atom.
  IAtom* GetAtom();
  BaseAtom* GetModelLink() const { return modelLink; }
  // Set by the model builder; null when the model is dropped.
  void SetModelLink(BaseAtom* atom) { modelLink = atom; }
  trans* GetAtomTrans() { return &atomOffset; }
  // Copies the working motion into the display copy.
  void SyncDisplayCopy();
  // Take-over from the atom: the working copy's position (velocity, acceleration) from the body's atom
  // and its offset; nothing without a model link.
  void TakeModelPosition();
  void TakeModelVelocity();
  void TakeModelAcceleration();
  // The three takes and SyncDisplayCopy, as an accepted step makes them one after the other (the
  // position's only with `position`: the working position is already the atom's).
  void TakeModelMotion(bool position);
  // Before a computation: the placement the definition gives (in the global frame) and zero velocity
  // and acceleration, in the working, the display and the starting copy.
  void PlaceAtStart();
  // The working position and velocity become the starting state (after an initial-state assembly, or
  // when a journal frame shown is where the next computation starts).
  void KeepAssembledState();
  // Whether a starting state was set since the body was last reset, and the state itself.
  bool HasStartState() const { return hasStart; }
  const trans& GetStartPosition() const { return startPosition; }
  const detrans& GetStartVelocity() const { return startVelocity; }
  // The body's rigid atom (not the ground) takes the starting state through the atom offset; nothing
  // without one or without a starting state.
  void StartAtomMotion();
  // The body's rigid atom (not the ground) takes the working copy's position and velocity through the
  // atom offset; nothing without one.
  void RestoreAtomMotion();

  // Files the record by the kind of its element: 113 joints, 114 force elements, 117 motions. A record
  // of another kind is not filed (and is deleted); the answer says whether it was filed.
  bool AttachElement(std::unique_ptr<BodyAttachment> record);
  const std::vector<std::unique_ptr<BodyAttachment>>& GetJoints() const { return joints; }
  const std::vector<std::unique_ptr<BodyAttachment>>& GetForces() const { return forces; }
  const std::vector<std::unique_ptr<BodyAttachment>>& GetMotions() const { return motions; }

  int GetColorIndex() const { return colorIndex; }
  mvkNodeConst* GetInternalNode() const { return internalNode; }

 protected:
  // The chosen copy of the access rule (the same for every body at one moment on one thread).
  static bool UseDisplayCopy();
  // Whether a refresh from the atom may run now for the bound of one access (1 position, 2 velocity,
  // 3 acceleration): whether RefreshState() lies below it.
  bool MayRefresh(int bound) const { return RefreshState() < bound; }
  // The run state the copies are held at (the lowest when there is no project); the largest int when no
  // refresh may run now (no atom, or the window thread reading while a run thread computes).
  int RefreshState() const { return modelLink ? LinkedRefreshState() : std::numeric_limits<int>::max(); }
  // RefreshState() of a body with an atom: the same for every such body at one moment on one thread.
  static int LinkedRefreshState();
  // The journal record with the copy chosen and the refresh state given, stored at `out`.
  static constexpr int kRecordBytes = 48 * 8;
  void StoreRecord(unsigned char* out, bool display, int state);
  // The copies refreshed from the atom as far as the refresh state allows.
  void RefreshCopies(bool display, int state);

  int colorIndex = -1;
  // What a run reads and writes of every body at every step (the atom, its offset, the working and the
  // display copies) lies together from the start of a cache line: 680 bytes, 11 lines.
  alignas(64) BaseAtom* modelLink = nullptr;
  trans atomOffset;
  trans position;
  detrans velocity;
  detrans acceleration;
  trans displayPosition;
  detrans displayVelocity;
  detrans displayAcceleration;
  trans startPosition;
  detrans startVelocity;
  bool hasStart = false;
  std::vector<std::unique_ptr<BodyAttachment>> joints;
  std::vector<std::unique_ptr<BodyAttachment>> forces;
  std::vector<std::unique_ptr<BodyAttachment>> motions;
  mvkNodeConst* internalNode = nullptr;
};

class bodyClassic : public body {
 public:
  bodyClassic();
  ~bodyClassic() override;

  // First Build makes "bodyMC" and "bodyGC"; every Build places the internal node and rebinds bodyGC to
  // position 0 (or the internal node), builds it and verifies the body.
  bool Build() override;
  // Clears the display-valid byte of every visible object the body hosts; true.
  bool Verify() override;
  // Collects the fixed nodes, fixes the internal node and sets the variable-mass flag; true.
  bool Fixation() override;
  bool UpdateMassProperties() override;
  trans GetPlacement() override { return trans(); }
  vector3 GetPosition() override { return GetBasePoint(); }
  // A body is drawn through what it holds. One that holds nothing shown draws its frame instead (three
  // arrows along its axes from its base point, and its name there), so that it can be seen and picked
  // in a view.
  void UpdatePrimitives() override;
  // Whether an object the body holds (other than its own system points) is shown.
  bool ShowsHeldObject();

  void UpdateFixedNodes() override;
  vector3 GetBasePoint() override;
  vector3 GetMassCentre() override;
  bool IsClassic() const override { return true; }
  bool HasMassModel() override { return true; }
  bool HasActiveMassChange() override;
  MIC GetMIC(bool inAtomFrame) override;
  // Sums the solids and mass-inertia objects into the body frame (see the .cpp); moves "bodyMC".
  bool UpdateMass(bool onlyVariable) override;
  // During a run, for the body's atom: the mass properties with the mass-flow controls at their current
  // integrals (UpdateMass(true) without moving "bodyMC" and the drawing). False with (2400, 4) or
  // (900, 0) when a mass runs below zero.
  bool TakeMassFlow();

  const MIC& GetSolidsMIC() const { return solidsMIC; }
  bool HasVariableMass() const { return variableMass; }
  mvkPointConst* GetBodyMC() const { return bodyMC; }
  mvkPointRef* GetBodyGC() const { return bodyGC; }

 private:
  // The solids (105) and mass-inertia objects (125) the body hosts, at any depth, in project order.
  std::vector<mvkPassport*> Hosted(int typeCode);
  // The sum of UpdateMass into total; false when a mass object gives no record.
  bool SumMass(bool onlyVariable, MIC& total);

  MIC solidsMIC;
  MIC massProperties;
  bool variableMass = false;
  mvkPointConst* bodyMC = nullptr;
  mvkPointRef* bodyGC = nullptr;
  std::vector<mvkPassport*> fixedNodes;
};

// A body that stands for one node of a flexible body (subtype 56): a fixed frame in its owner and one
// system point "center" at its origin.
class bodyNode : public body {
 public:
  bodyNode(int nodeNumber, const trans& frame);

  // Places the body with its stored frame and gives the internal node its owner and container; true.
  bool Build() override;
  trans GetPlacement() override { return frame; }
  vector3 GetPosition() override { return GetBasePoint(); }
  mvkImage* GetImage() override;
  void UpdatePrimitives() override;
  vector3 GetBasePoint() override;
  bool IsClassic() const override { return false; }
  bool HasMassModel() override { return false; }

  // Stores the frame (also when the flexible body's nodes move); the first call makes "center".
  void Place(const trans& newFrame);
  // The atom offset for an atom at world frame W: W⁻¹ ∘ (stored frame).
  trans AtomOffsetFor(const trans& W) const { return iAxA(W, frame); }
  int GetNodeNumber() const { return nodeNumber; }
  mvkPointConst* GetCentre() const { return centre; }

 private:
  trans frame;
  mvkPointConst* centre = nullptr;
  int nodeNumber;
};

// The body of an object (a body is its own); null otherwise.
body* AsBody(mvkPassport* obj);

// (ω_B − ω_A)-based velocity of a point fixed in body B (given in B's body frame) relative to the frame
// of body A, world components, from the two atoms; A null stands for the world. Requires atoms.
void GetRelativePointVelocity(body* a, body* b, const vector3& point, vector3& out);
// ω(B) − ω(A), world components, from GetVelocity and GetTrans of each body (A null: the world).
void GetRelativeAngularVelocity(body* a, body* b, vector3& out);

namespace velto::model {

// The frame operations read the bodies' current transforms and velocities.
void InstallBodyFrameAccess();

// Whether a run thread is active (installed by the kernel; none by default).
void SetRunThreadProbe(bool (*probe)());

}  // namespace velto::model
