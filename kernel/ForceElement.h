// ForceElement: the common base of every force-producing model object (springs, dampers, given forces
// and moments, friction forces, beams, tires, jets, ...).
//
// An element acts on n attachment points; point i is a node (mvkNode) of a body. Each kind supplies
// `compute`, which fills the point forces for the current model state: point force i is expressed in
// the axes of the body that carries node i, its force acting at the node's origin and its moment a
// couple added to it. The base turns these into the applied forces of the node records that the
// computational model adds to the atoms (world axes, moment about the atom's reference point, the mass
// centre), switches the element on and off, holds forces during iterations and writes and reads its
// state in journal frames.
//
// Body axes in world, for node i with atom frame A and node record placement L (node in atom axes,
// set when the model binds the node) and the node's body placement P (node in body axes): R_body =
// R_A · R_L · R_Pᵀ; the lever arm from the reference point to the node is R_A · origin(L). Without an
// mvkNode the body axes are taken as R_A · R_L.
//
// Positions: each kind's own, then the three common last positions count−3 "work" (an mvkFLAG, 16 on,
// 17 off; missing or another value: on), count−2 the colour and count−1 the visibility flag.
#pragma once

#include "kernel/Constraint.h"
#include "model/ImageLeast.h"

#include <cstdint>
#include <memory>
#include <vector>

class ForceDiffMatrix;
class IntegralTime;
class mvkNode;
class MemStream;

// The derivatives of one attachment's force by the state rows of one dependent (an integral over time
// the element's forces depend on), and where they go.
struct ForceLinkItem {
  strength value;             // ∂(applied force)/∂(state row): world force, moment about the reference point
  std::vector<double> extra;  // the atom's further coordinates (modal components of a flexible atom)
};
struct ForceLink {
  std::vector<ForceLinkItem> items;  // one per state row of the dependent
  bool oneBlock = false;
  double* first = nullptr;   // six values per item (and, one-block, its further coordinates), or null
  double* second = nullptr;  // the further coordinates of every item, or null
  bool HasTarget() const { return first != nullptr || second != nullptr; }
  // rows items, each with velocityCount − 6 further coordinates when oneBlock or a first target is
  // given, else velocityCount.
  void Setup(int rows, int velocityCount, bool oneBlock, double* first, double* second);
  // Adds the items one after the other to the targets.
  void Scatter() const;
};

class ForceElement : public mvkImage, public constraint {
 public:
  // n attachment points, the kind's type code (the passport's sub-kind under kind 114) and the block
  // flag; the catalogue's positions of the kind. Switched on; n node records and zero point forces.
  ForceElement(std::int16_t n, int typeCode, bool blockFlag);
  ~ForceElement() override;

  // ===== mvkPassport / mvkImage =====
  // Registers every attachment point at its body (body::AttachElement) and settles the switched-on
  // state from the "work" flag; true.
  bool Fixation() override;
  // Every point force zero; the element defined.
  void Reset() override;
  // int32 flags word (bit 0: switched off); when on, the node records (constraint::WriteNodes).
  bool Write(MemStream& stream) override;
  // Reads that back: the switched state follows bit 0 (SetActive), an element on reads its node records
  // and rebuilds its point forces from the applied forces (the exact inverse of Compute).
  bool Read(MemStream& stream) override;
  // The world origin of node 0 (the origin without nodes).
  vector3 GetPosition() override;
  // The element's symbol, joining the attachment points that have their nodes.
  void UpdatePrimitives() override;

  // ===== Operations of the kinds =====
  virtual bool compute() = 0;
  virtual bool HasMultipleBodies() { return pointCount_ > 1; }
  virtual bool UsesDiffMatrix() { return HasDiffMatrix(); }
  virtual bool HasDiffMatrix() { return false; }
  // Creates the position- and velocity-derivative matrices: n rows and GetParticipantCount columns of
  // general 6x6 blocks, all zero; true.
  virtual bool MakeDiffMatrix();
  virtual bool CalcForceDiff(int k) { return false; }
  // Brings the participant frames to the current state: with UsesDiffMatrix, frame i (i ≥ 1) gets the
  // rotation R_iᵀ·(R_0·L_0) (R the atoms' rotations, L_0 the rotation of attachment record 0), nothing
  // with a single attachment; otherwise frame j gets R_jᵀ.
  virtual void FillDiffMatrix();
  // World position of the element's node on that body (the body must be one of the element's).
  virtual vector3& GetAttachPoint(vector3& out, mvkPassport* body);
  // Switches the element on or off: the passport's defined bit, the model's membership, the KVCBase
  // bit and broadcast 6036 with the element; nothing when the state does not change. True.
  virtual bool SetActive(bool on);
  virtual bool UpdateMode() { return true; }
  virtual mvkPassport* GetFieldSource() { return nullptr; }
  virtual bool IsFieldForce() { return true; }
  virtual bool IsCharge() { return false; }
  virtual bool IsDipole() { return false; }

  // ===== KVCBase / constraint =====
  // Switched off: every applied force zero, true, compute not called. Otherwise compute (false: false,
  // the applied forces unchanged) and the point forces distributed into the node records.
  bool Compute() override;
  bool HasFlaggedBlock() override;
  bool TouchesBlock(const SolverBlock* block) override;
  bool TouchesOtherBlock(const SolverBlock* block) override;
  // Implicit integration: an element that does not take part answers true and makes nothing;
  // otherwise the derivative matrices are made (MakeDiffMatrix; both absent: true), false when no
  // attachment's atom has an index in a solver block. Every pair (attachment i, participant j) whose
  // atoms share a block is recorded in both matrices at cell j + i·N, its destination registered in
  // the index map of i's block (position or velocity map) at the pair of the atoms' indexes; then the
  // participant frames are built and handed to the matrices with the pairs; true.
  bool AssembleJacobian(SolverBlock* block) override;
  // With matrices and taking part: CalcForceDiff(k) when the kind has closed-form derivatives (false:
  // false), FillDiffMatrix, then each prepared matrix adds its products, in the atoms' axes and
  // coordinates (rows about the reference point, columns by the reference point's motion and the
  // atom's turn), into the index maps its pairs were registered in (first and second halves as a and
  // b ask); false when a matrix cannot.
  bool CalcDerivatives(int k, int a, int b) override;
  // Empties the extra participants and the dependents and deletes the matrices and the frames.
  void FreeWork() override;
  // Without alreadyComputed, Compute first (its answer unused); then every applied force into its held
  // force and the held flag set.
  void HoldForces(bool alreadyComputed) override;
  // After TakeForceDifference the held forces go back into the applied forces; the held flag clears.
  void ReleaseForces() override;
  std::int16_t GetBodyCount() override { return pointCount_; }
  // The body that hosts node i (the first container of type code 112); null without one.
  mvkPassport* GetBody(std::int16_t i) override;
  // The world placement of node i.
  trans& GetAttachTrans(trans& out, int i) override;

  // ===== Non-virtual =====
  mvkNode* GetNode(std::uint16_t i) const { return i < nodes_.size() ? nodes_[i] : nullptr; }
  // The kinds' Build fills the node array.
  void SetNode(std::uint16_t i, mvkNode* node) { nodes_[i] = node; }
  // A kind whose attachments follow its parameters (a tire on a road of several bodies) resizes them
  // before a run: n node records, no nodes and zero point forces; nothing when the count is n already.
  void SetPointCount(std::int16_t n);
  using constraint::SetNode;
  mvkNode* FindNodeOfBody(mvkPassport* body);
  bool IsTakingPart() const { return blockFlag_ && IsEnabled(); }
  // The flag the kind gave the constructor (every kind gives true).
  bool IsElementActive() const { return blockFlag_; }
  bool IsSwitchedOn() const { return switchedOn_ != 0; }
  strength& PointForce(int i) { return pointForces_[i]; }
  std::int16_t GetPointCount() const { return pointCount_; }
  // Force differences (finite-difference derivatives): Compute (answer unused), the difference flag set
  // (ReleaseForces then restores the held forces), and every applied force less its held force.
  void TakeForceDifference();
  bool IsHeld() const { return held_; }

  // ===== Derivative matrices (implicit integration) =====
  // Participants: the attachments' atoms (0 … n−1), then extra atoms the forces depend on.
  int GetParticipantCount() const { return pointCount_ + static_cast<int>(participants_.size()); }
  IAtom* GetParticipantAtom(int j);
  // The index of the atom among the participants: the first attachment that has it, else a new extra
  // participant (index n + its place among them); true.
  bool AddParticipant(IAtom* atom, int& index);
  // Another object with state values of its own that the forces depend on; its place among them.
  void AddDependent(IntegralTime* dependent, int& index);
  int GetDependentCount() const { return static_cast<int>(dependents_.size()); }
  // The targets of the links of dependent k at attachment i (rows: the dependent's state rows): false
  // leaves the link without targets.
  using LinkTarget = bool (*)(void* context, int k, int i, int rows, double*& first, double*& second);
  // One link per (dependent k, attachment i), at k·n + i: for every integrating dependent and every
  // attachment on an atom, the targets the caller gives; the others stay empty.
  void BuildDependentLinks(LinkTarget target, void* context);
  // After HoldForces and a move δ of state row r of dependent k: TakeForceDifference, then every
  // attachment's applied force times scale (1/δ) into item r of its link (links with targets only).
  void DiffToLinks(int k, int r, double scale);
  // The items of dependent k's links converted by their atoms (a flexible atom adds its modal
  // components) and added to the links' targets.
  void TransferLinks(int k);
  // The dependents and their links forgotten (the derivative matrices stay).
  void ForgetDependents();
  const ForceLink* GetLink(int k, int i) const;
  // After HoldForces and a perturbation δ of one coordinate of participant j: TakeForceDifference, then
  // every attachment's applied force times scale (1/δ) into column axis (0–2) of the left (firstHalf)
  // or right half of block (i, j) of the position or velocity matrix (force above, moment below).
  // Nothing without that matrix.
  void DiffToMatrix(int j, bool position, bool firstHalf, int axis, double scale);
  // One frame per participant: with UsesDiffMatrix the attachment records' placements (flag: the first
  // has no rotation), otherwise frames at the origin (flag clear).
  void BuildFrames();
  ForceDiffMatrix* GetPositionDiff() const { return positionDiff_.get(); }
  ForceDiffMatrix* GetVelocityDiff() const { return velocityDiff_.get(); }
  const std::vector<trans>& GetFrames() const { return frames_; }
  bool FramesKeepFirstOrientation() const { return framesFlag_; }

 protected:
  // The body axes of node i in world and the lever arm (world) from its atom's reference point.
  bool NodeFrame(int i, matrix& bodyAxes, vector3& arm);
  // A kind with derivative matrices of its own shape installs them here (either may be null).
  void SetDiffMatrices(std::unique_ptr<ForceDiffMatrix> position, std::unique_ptr<ForceDiffMatrix> velocity);

  bool blockFlag_;
  bool held_ = false;
  bool difference_ = false;
  std::int16_t pointCount_;
  std::vector<mvkNode*> nodes_;
  std::vector<strength> pointForces_;
  std::uint8_t switchedOn_ = 1;

 private:
  struct Participant {
    IAtom* atom;
    int index;
  };
  std::vector<Participant> participants_;
  std::vector<IntegralTime*> dependents_;
  std::vector<ForceLink> links_;
  std::unique_ptr<ForceDiffMatrix> positionDiff_;
  std::unique_ptr<ForceDiffMatrix> velocityDiff_;
  std::vector<trans> frames_;
  bool framesFlag_ = false;
};
