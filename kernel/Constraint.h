// KVCBase: the computational side of everything that acts between bodies during a run (joints,
// conditions, prescribed motions, actuators, force elements, tires and contacts).
//
// An element owns one node record (ConstraintNode) per attached body and m equation rows. The
// computational model holds elements as KVCBase pointers and asks them, through the virtual operations
// below, for forces, Jacobian rows, position and velocity errors, acceleration terms and the switching
// of friction and limit rows. `constraint` adds the access to the attached bodies.
//
// Row contract (every element's rows must meet it). For each active row r the model writes
//     Σ_nodes generalised row · (a_A, α_A)  +  atom term_r  +  own term_r  −  subtracted term_r  =  c_r
// where (a_A, α_A) is the node atom's generalised acceleration (Atoms.h) and c_r the model's correction.
// Errors measure the second node relative to the first: the first node's world row carries the negative
// direction, the second node's the positive one, and the own term is the velocity-product part of the
// second time derivative of the position error. Consequently
//     velocity error_r = Σ_nodes world row · (node velocity, atom ω)            (world axes)
//     d/dt velocity error_r = Σ_nodes world row · (node acceleration without its centripetal part, ε)
//                             + atom term_r + own term_r − subtracted term_r,
// the atom term being Σ_nodes f·(ω × (ω × arm)) added by UpdateAccTerms.
//
// Row forms kept per node and row: world row W (world axes, at the node), body row B (W in the atom's
// axes), reference row O (B moved to the atom's reference point: move0(B, local origin)), generalised
// and response rows (filled by the atom in UpdateJacobian, active rows only; a rigid atom's are made
// from the reference row when asked).
//
// Passes. The model calls the four passes lazily, each only while its validity flag is clear and always
// in the order UpdatePositionErrors → UpdateJacobian → UpdateVelocityErrors → UpdateAccTerms (the
// Jacobian routines read node positions; the acceleration terms read arms and world rows). A pass whose
// flag is set answers true at once, so each is computed at most once per state; ResetState (a new state)
// and every switch of the element or of a row clear the flags.
//
// Indexes of nodes and rows are not validated (callers keep them in range; debug builds assert).
// Everything runs on the thread that evaluates the model; no operation takes a lock.
#pragma once

#include "kernel/Atoms.h"
#include "kernel/ElementMemory.h"
#include "numerics/NVector.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class KVCBase;
class SolverBlock;
class mvkPassport;
class MemStream;

// What an element tells the computational model that holds it.
class KVCModel {
 public:
  virtual ~KVCModel() = default;
  // The element's constraint structure changed (an element or one of its rows was switched): the model
  // discards its cached reaction-solver structures.
  virtual void ResetStructure() = 0;
};

// Flags of an element (KVCBase::kvcFlags).
enum KVCFlag : std::int32_t {
  KVC_ENABLED = 1,           // takes part in the computation
  KVC_FORCES = 2,            // applies forces: Compute, node applied forces into the atoms
  KVC_REACTIONS = 4,         // has reaction rows
  KVC_SWITCHING = 8,         // has switching rows
  KVC_ITERATED = 16,         // joins the model's switching iteration
  KVC_FRICTION = 32,         // has friction rows (set with 16; read by nobody)
  KVC_POSITION_ROWS = 64,    // has position-level rows
  KVC_VELOCITY_ROWS = 128,   // has velocity-level rows
  KVC_JOINT = 256,           // set by joints (read by nobody)
  KVC_MODEL_OPTION_1 = 512,  // turns on a model option
  KVC_MODEL_OPTION_2 = 1024, // turns on a model option
};

// Flags of one row (KVCBase::RowFlags(r)).
enum KVCRowFlag : std::int32_t {
  ROW_ACTIVE = 1,          // enters the reaction system; gets generalised forms and centripetal terms
  ROW_CLASS_A = 2,         // errors count in the class-A maxima
  ROW_CLASS_B = 4,         // errors count in the class-B maxima
  ROW_VELOCITY_LEVEL = 8,  // corrected from its velocity error alone; that error counts in class A
  ROW_REPORT_POS = 16,     // position error listed in the model's error report
  ROW_REPORT_VEL = 32,     // velocity error listed in the model's error report
  ROW_JOINT = 64,          // set by joints (read by nobody)
};

// A node's world or reference rows: m strengths in the element's block (KVCBase::Allocate), not owned.
// A sweep may exchange them for arrays of its own for a while (swap), and gives them back.
class RowArray {
 public:
  strength* data() { return p_; }
  const strength* data() const { return p_; }
  std::size_t size() const { return static_cast<std::size_t>(n_); }
  bool empty() const { return n_ == 0; }
  strength& operator[](std::size_t r) {
    assert(r < size());
    return p_[r];
  }
  const strength& operator[](std::size_t r) const {
    assert(r < size());
    return p_[r];
  }
  strength* begin() { return p_; }
  strength* end() { return p_ + n_; }
  const strength* begin() const { return p_; }
  const strength* end() const { return p_ + n_; }
  void Set(strength* p, int n) {
    p_ = p;
    n_ = n;
  }
  void swap(RowArray& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
  }

 private:
  strength* p_ = nullptr;
  int n_ = 0;
};

// One of an element's per-row value arrays: m doubles in the element's block (KVCBase::Allocate), not
// owned. Assigning one to another copies the values (both of the element's m rows). A sweep may exchange
// an array for one of its own for a while (swap), and gives it back.
class RowValues {
 public:
  double* v = nullptr;  // the values
  int n = 0;            // their count: the element's rows

  RowValues() = default;
  RowValues(const RowValues&) = delete;
  // The view passes over (o is left empty).
  RowValues(RowValues&& o) noexcept : v(o.v), n(o.n) { o.Set(nullptr, 0); }
  RowValues& operator=(const RowValues& o) {
    assert(o.n == n);
    std::copy_n(o.v, n, v);
    return *this;
  }

  int Count() const { return n; }
  double* Data() { return v; }
  const double* Data() const { return v; }
  double& operator()(int i) {
    if (i < 0 || i >= n) numerics_detail::NVectorTBadIndex(false);
    return v[i];
  }
  double operator()(int i) const {
    if (i < 0 || i >= n) numerics_detail::NVectorTBadIndex(false);
    return v[i];
  }
  double& operator[](int i) {
    if (i < 0 || i >= n) numerics_detail::NVectorTBadIndex(true);
    return v[i];
  }
  double operator[](int i) const {
    if (i < 0 || i >= n) numerics_detail::NVectorTBadIndex(true);
    return v[i];
  }
  RowValues& Fill(double value) {
    std::fill_n(v, n, value);
    return *this;
  }
  // The largest magnitude (0 without values).
  double MaxAbs() const;
  void Set(double* p, int count) {
    v = p;
    n = count;
  }
  void swap(RowValues& o) noexcept {
    std::swap(v, o.v);
    std::swap(n, o.n);
  }
};

// The work record of one node: where the element attaches to a body's atom, and the rows there.
// The members every sweep over the elements reads or writes (the atom, the world and reference rows, the
// placement, the motion and the forces) come first, in as few cache lines as they fit; the generalised
// and response arrays (filled only for atoms other than rigid ones), the held force and the modal
// arrays, which only atoms with modal coordinates fill, last. A record starts a cache line.
struct alignas(64) ConstraintNode {
  ConstraintNode();
  ConstraintNode(const ConstraintNode&) = delete;
  ConstraintNode& operator=(const ConstraintNode&) = delete;

  // The rows in two parts: the world and reference rows, which every sweep reads, kept by the element
  // (placed at world and reference, m each, zeroed here); the generalised and response rows and the
  // modal parts, which only atoms other than rigid ones fill, allocated for m rows.
  void SetSweptRows(strength* world, strength* reference, int m);
  void SetOtherRows(int m);
  // Whether the generalised and response rows and their modal parts are made for the node's rows (the
  // Jacobian pass makes them for the atoms that need them).
  bool HasOtherRows() const { return generalisedModal.size() == static_cast<std::size_t>(rowCount); }
  int RowCount() const { return rowCount; }

  // Row r in the atom's axes at the node (the world row turned by the atom's rotation); made when asked,
  // since no pass needs it.
  strength BodyRow(int r) const;
  // Row r in the atom's coordinates (meaningful for active rows). For an atom whose generalised row is
  // its reference row (every rigid atom) that row is not copied: this answers the reference row.
  const strength& GeneralisedRow(int r) const { return GeneralisedRows()[r]; }
  const strength* GeneralisedRows() const { return generalisedIsReference ? referenceRow.data() : generalisedRow.data(); }
  // The atom's acceleration answer to a unit reaction of row r (meaningful for active rows). For an atom
  // whose response is its reference row weighted (every rigid atom) that row is not stored: this makes it.
  strength ResponseRow(int r) const;

  // The atom's number in the model, from its state place (7 position values per atom); -1 without an
  // atom or for the ground, which has no place.
  int AtomNumber() const { return atom && atom->positionIndex >= 0 ? atom->positionIndex / 7 : -1; }

  IAtom* atom = nullptr;      // the body's atom (not owned); set when the model is built
  KVCBase* owner = nullptr;   // the element
  int rowCount = 0;
  bool generalisedIsReference = false;   // set by the Jacobian pass from the atom
  bool responseIsWeighted = false;       // set by the Jacobian pass from the atom: responseRow is not filled
  RowArray worldRow;          // world axes, at the node
  RowArray referenceRow;      // atom axes, about the reference point

  trans local;                // origin and axes in the atom's frame (rotation zero until placed)
  vector3 worldPoint;         // origin in world, refreshed by UpdateAttachPoints
  vector3 arm;                // R·local origin: lever from the reference point, world axes
  vector3 position;           // world position of the origin (atom origin + arm)
  vector3 velocity;           // world velocity of the origin
  // The reaction in a line of its own (its sweep reads the world rows' place and it alone of the record),
  // the applied force starting the next one (the forces' sweep reads it alone).
  // (Made when read after a reaction solve: read it through KVCBase::NodeReaction.)
  strength reaction;          // constraint reaction on the body here, written by the model (world, about the node point)
  alignas(64) strength appliedForce;  // what the element applies to the body here (world, about the reference point)
  strength switchForce;       // force of switching rows here (world, about the reference point)

  std::vector<strength> generalisedRow;  // the atom's coordinates (active rows), unless generalisedIsReference
  std::vector<strength> responseRow;     // the atom's acceleration answer to a unit reaction (active rows), unless responseIsWeighted
  strength heldForce;         // applied force saved by HoldForces (force elements)

  std::vector<DVector> generalisedModal;
  std::vector<DVector> responseModal;
  // On a node of a flexible body: the modal parts of the generalised and response rows in chunks of six
  // modal coordinates (zero-padded), chunk c of row r at c·rowCount + r (see ModalAtom).
  std::vector<strength> chunkRows;
  std::vector<strength> chunkResponse;
};

class KVCBase {
  // What the sweeps over the elements read of the element itself comes first, in as few cache lines as
  // it fits: the validity of the passes, the counts, the places of the node records and row flags in the
  // block, the element's flags and its per-row values (the values of the passes first).
  bool jacobianValid_ = false;
  bool posErrorsValid_ = false;
  bool velErrorsValid_ = false;
  bool accTermsValid_ = false;
  bool nodeReactionsLeft_ = false;  // the last reaction solve left the nodes' reactions to be made
  int nodeCount_ = 0;
  int rowCount_ = 0;
  ConstraintNode* nodes_ = nullptr;
  std::int32_t* rowFlags_ = nullptr;
  const void* rowsWatcher_ = nullptr;

 public:
  // KVCFlag bits (named apart from the flags of the model objects that also derive from the passport).
  std::int32_t kvcFlags = 0;
  // Per-row values: the errors and acceleration terms the passes make, the reaction multiplier of each
  // row (written by the model), the model's diagonal coefficient of each row and the kept copies of the
  // errors.
  RowValues posErrors;
  RowValues velErrors;
  RowValues ownAccTerms;
  RowValues atomAccTerms;
  RowValues subtractedAccTerms;
  RowValues reactions;
  RowValues rowDiagonal;
  RowValues keptPosErrors;
  RowValues keptVelErrors;

  KVCBase();
  virtual ~KVCBase();
  KVCBase(const KVCBase&) = delete;
  KVCBase& operator=(const KVCBase&) = delete;

  // ---- virtual operations, in their fixed order, with the base behaviour ----
  // Forces for the current state into every node's applied force. Base: true.
  virtual bool Compute();
  // Block questions of the solvers. Base: false.
  virtual bool HasFlaggedBlock();
  virtual bool TouchesBlock(const SolverBlock* block);
  virtual bool TouchesOtherBlock(const SolverBlock* block);
  // Implicit integration: structure and values of force derivatives. Base: true.
  virtual bool AssembleJacobian(SolverBlock* block);
  virtual bool CalcDerivatives(int k, int a, int b);
  // Releases work data. Base: nothing.
  virtual void FreeWork();
  // Saves and restores the applied forces. Base: nothing.
  virtual void HoldForces(bool alreadyComputed);
  virtual void ReleaseForces();
  // The iterated value now and at the previous pass. Base: iterated value 0, both outputs 0.
  virtual void GetIterationChange(double& now, double& before);
  // Forces of the switching rows into every node's switch force. Base: true.
  virtual bool CalcSwitchForces();
  // Sliding rows whose relative speed is below the stick threshold start sticking. Base: nothing.
  virtual void TryStick();
  virtual bool CheckLimits();
  // Whether the switching rows stay valid over the step. Base: true.
  virtual bool CheckStep(double step);
  // Switches the rows whose state must change. Base: nothing.
  virtual void ApplySwitch(double step);
  // Corrects the reactions of switching rows; whether anything changed. Base: true.
  virtual bool AdjustReactions();
  // Bounds of one row's reaction. Base: none.
  virtual void GetRowBounds(int row, bool& hasLower, double& lower, bool& hasUpper, double& upper);
  // World point of every node = the atom's frame applied to the local origin.
  virtual void UpdateAttachPoints();
  // World, body and reference rows of every node for every row. Base: true (no rows).
  virtual bool calcJacobianVirtual();
  // Position (velocity) error of every row. Base: true.
  virtual bool calcErrPosVirtual();
  virtual bool calcErrVelVirtual();
  // Own acceleration term (and subtracted term) of every row. Base: true.
  virtual bool calcAccTermsVirtual();
  // Own accumulated values into their kept copies; zero the kept copies; zero the current values.
  virtual void KeepState();
  virtual void ClearKeptState();
  virtual void ClearState();
  // The values of its own that the element's passes read beside its record and nodes (an element that
  // keeps what one pass makes for the next), for the sweeps that ask for memory ahead. Base: none.
  virtual std::span<const std::byte> SweptState() const { return {}; }

  // ---- structure ----
  // n nodes and m rows: earlier node data and rows are discarded; every per-row vector is m zeros.
  void Allocate(int n, int m);
  int NodeCount() const { return nodeCount_; }
  int RowCount() const { return rowCount_; }
  ConstraintNode& Node(int i) {
    assert(i >= 0 && i < nodeCount_);
    return nodes_[i];
  }
  const ConstraintNode& Node(int i) const {
    assert(i >= 0 && i < nodeCount_);
    return nodes_[i];
  }

  std::int32_t& RowFlags(int r);
  std::int32_t RowFlags(int r) const;
  const std::int32_t* RowFlagData() const { return rowFlags_; }
  bool IsEnabled() const { return (kvcFlags & KVC_ENABLED) != 0; }
  bool IsRowActive(int r) const { return (RowFlags(r) & ROW_ACTIVE) != 0; }

  // The model holding the element (null outside a run).
  KVCModel* GetModel() const { return model_; }
  void SetModel(KVCModel* model) { model_ = model; }

  // ---- passes ----
  bool UpdatePositionErrors();
  bool UpdateJacobian();
  bool UpdateVelocityErrors();
  bool UpdateAccTerms();
  bool JacobianValid() const { return jacobianValid_; }
  // The passes were made into arrays lent for one sweep (the rows, errors and acceleration terms): every
  // pass is made again when next asked; until then the element's own arrays hold what they held before.
  void ForgetPasses() { InvalidatePasses(); }
  // A count of the changes of the rows the solvers read (every node's generalised rows and, unless
  // weighted, its response rows, of the active rows, with the node's two atom-kind flags): moved on by
  // every Jacobian pass and by every change of the structure, so that an unchanged count means rows
  // equal bit for bit. While the rows are watched, a Jacobian pass compares the rows it made with those
  // there before and moves the count only when one differs, which ends the watch: a solver that keeps
  // factors made of the rows watches them (by: the solver, only compared), so that passes made again at
  // the same positions leave its factors usable, and ends its watch when it no longer keeps them.
  std::uint64_t RowsVersion() const { return rowsVersion_; }
  void WatchRows(const void* by) { rowsWatcher_ = by; }
  void EndRowsWatch(const void* by) {
    if (rowsWatcher_ == by) rowsWatcher_ = nullptr;
  }
  bool PositionErrorsValid() const { return posErrorsValid_; }
  bool VelocityErrorsValid() const { return velErrorsValid_; }
  bool AccTermsValid() const { return accTermsValid_; }
  // A new state: validity flags cleared, errors and iterated value 0, ClearState, node forces 0. With
  // appliedOnly only the applied forces of the nodes are zeroed and their reactions and switch forces stay
  // as they are: for an evaluation that neither makes nor reads them (no reaction solve, no switching
  // rows), so that a sweep over many elements leaves their memory alone.
  void ResetState(bool appliedOnly = false);
  // The state placed again at the same positions and time (the atoms did not move): like ResetState, but
  // the passes made at these positions stay valid (position errors, Jacobian and the element's own
  // state that goes with them), and with sameVelocities also the velocity errors and acceleration terms.
  void ResetAtSamePositions(bool sameVelocities, bool appliedOnly = false);
  // New velocities at the same positions: the velocity errors and acceleration terms are made again at
  // their next pass (velocity errors 0 until then); the position errors and the Jacobian stay.
  void ResetVelocityPasses();
  // After an accepted step: kept copies of the errors and the iterated value, then KeepState.
  void StoreKept();
  // When the project is prepared for a run: kept copies 0, then ClearKeptState.
  void ClearKept();
  // Every node's reaction to 0.
  void ClearReactions();

  // ---- node reactions ----
  // The reaction solve writes the rows' reactions and leaves the nodes' reactions (world, at the node:
  // Σ world row·λ over the active rows) to be made when they are first read: most solves are those of a
  // step's trial evaluations, whose node reactions the next evaluation's reset clears unread. They are
  // made from the rows and reactions of the solve: before a Jacobian pass makes the rows again, before a
  // row's flags are given out to be changed (RowFlags, a switched row), before the rows are lent for a
  // sweep, and by every reader (NodeReaction, the node forces, the journal's records). A reset that
  // zeroes the node forces drops them.
  void LeaveNodeReactions() { nodeReactionsLeft_ = true; }
  void MakeNodeReactions() {
    if (nodeReactionsLeft_) SumNodeReactions();
  }
  // Node i's reaction, made first when the last solve left it.
  const strength& NodeReaction(int i) {
    MakeNodeReactions();
    return Node(i).reaction;
  }

  // ---- switching ----
  void SwitchOn();
  void SwitchOff();
  void EnableRow(int row);
  void DisableRow(int row);

  // ---- error maxima (0 when no row qualifies) ----
  double MaxPosErrorA() const;
  double MaxPosErrorB() const;
  double MaxVelErrorA() const;  // rows of class A or velocity level
  double MaxVelErrorB() const;

  // ---- per-row values (declared first, beside the state every sweep reads) ----
  double iteratedValue = 0.0;
  double keptIteratedValue = 0.0;
  double stickVelocity = 1e-6;    // relative speed below which a switching row sticks
  double secondTolerance = 1e-5;  // read by no element

 private:
  void InvalidatePasses();
  void StructureChanged();
  void RowsChanged() {
    ++rowsVersion_;
    rowsWatcher_ = nullptr;
  }
  // The rows RowsVersion counts the changes of into the thread's scratch, and whether they still hold.
  void CopyRows() const;
  bool RowsAsCopied() const;
  template <class Kind, class Run>
  bool ForWatchedRows(Kind kind, Run run) const;
  void ZeroNodeForces(bool appliedOnly);
  void SumNodeReactions();

  KVCModel* model_ = nullptr;
  std::uint64_t rowsVersion_ = 0;
  // One block holds what every sweep reads of the element, in the order the sweeps read it: the node
  // records, the row flags, the per-row values and every node's world and reference rows (see Allocate).
  struct FreeBlock {
    void operator()(void* p) const;
  };
  std::unique_ptr<void, FreeBlock> block_;
  std::span<ConstraintNode> Nodes() { return {nodes_, static_cast<std::size_t>(nodeCount_)}; }
  std::span<const ConstraintNode> Nodes() const { return {nodes_, static_cast<std::size_t>(nodeCount_)}; }
  void FreeNodes();
};

// A KVCBase with access to the attached bodies.
class constraint : public KVCBase {
 public:
  constraint() = default;
  ~constraint() override = default;

  // The number of attached bodies and the body of attachment index.
  virtual std::int16_t GetBodyCount() = 0;
  virtual mvkPassport* GetBody(std::int16_t index) = 0;
  // The object that defines attachment index. Base: GetBody(index).
  virtual mvkPassport* GetAttachment(std::int16_t index);
  // The placement of attachment index. Base: the identity.
  virtual trans& GetAttachTrans(trans& out, int index);

  // The coordinate part of node i's atom (index not validated).
  CAtom* GetAtom(int i) { return Node(i).atom != nullptr ? Node(i).atom->GetCAtom2() : nullptr; }

  // ---- node records ----
  // Node index at the atom of the body of obj (obj itself when it is a body, else its first containing
  // body; the atom as the body answers it), placed at `placement` (world). False, with the node unbound,
  // when that body has no atom.
  bool SetNode(int index, mvkPassport* obj, const trans& placement);
  // Node index placed at `placement` (world): its local placement becomes inverse(atom frame)·placement.
  void SetNodeTrans(int index, const trans& placement);
  // Every node unbound from its atom (the model is dismantled).
  void ClearNodeAtoms();
  // The total force screw at node index (applied + switch + reaction, taken about the node point), world
  // axes; the node's arm is refreshed from its atom. The applied and switch forces are moved from the
  // reference point, the reaction is at the node point already. An index outside 0…n−1 is the program error
  // "constraint::nodeForceSKP(): некорректный индекс звена".
  strength nodeForceSKP(int index);
  // The node records in a journal frame (little-endian): int32 node count; per node the placement origin
  // (3 doubles), its rotation (9, row by row), the world point (3), the applied force and moment (6),
  // the reaction (6), the switch force (6); the element's flags as int32. Inside a model the world
  // points are refreshed first. False at the first failing item.
  bool WriteNodes(MemStream& stream);
  // Reads that layout back. A stream that holds more node records than the element has (or a negative
  // count) is refused before any record is read; records read before a failure keep their new values.
  bool ReadNodes(MemStream& stream);
};
