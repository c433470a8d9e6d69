// Atoms: the computational bodies of a model.
//
// Every body of a computational model is represented by one atom. An atom has a frame (reference point
// and axes), its motion and, for a rigid atom, its mass. The equations of motion, the constraint rows and
// the state vector are all written against atoms; the bodies of the project only read their motion back.
//
//   CAtom       the coordinate part: where the atom's velocity coordinates sit in the computational
//               blocks of the solvers and in the state vector (block membership, column indexes).
//   BaseAtom    a CAtom with a frame and a motion.
//   IAtom       a rigid atom: constant mass m and principal inertias I₁, I₂, I₃ about the reference
//               point, which is the mass centre; its axes are the principal axes.
//   GroundAtom  the fixed ground (and every body grouped rigidly with it): a frame that never moves,
//               no velocity coordinates, and an infinite mass (its response rows are zero).
//
// Frames and units. The atom frame A is placed in world W by (R_WA, x_WAo): rotation R (columns = atom
// axes in world components) kept as a unit quaternion p and the matrix made from it, and the reference
// point x (m). Motion state, as the state vector holds it:
//   v   velocity of the reference point, world axes (m/s);
//   ω_A angular velocity, atom axes (rad/s);
//   a_A acceleration of the reference point, atom axes: a_A = Rᵀ·v̇ (m/s²);
//   α_A angular acceleration, atom axes: α_A = ω̇_A = Rᵀ·ε (rad/s²), ε the world angular acceleration.
// The pair (a_A, α_A) is the atom's generalised acceleration: the columns against which the generalised
// rows of the constraints are written. The world forms are answered by GetOmega, GetAcceleration and
// GetAngularAcceleration.
//
// Response rows. For a row of reaction directions expressed in atom axes about the reference point
// (a "reference row", force part F and moment part M), SolveAcceleration gives the generalised row
// (for a rigid atom a copy of the reference row) and the response row: the atom's generalised
// acceleration under a unit reaction along the row, (F/m, M₁/I₁, M₂/I₂, M₃/I₃).
//
// Extension. The solver blocks and the state layout belong to the model that owns the atoms: the block
// and index fields of CAtom are set by it; a flexible or variable-mass atom overrides the virtual
// operations (velocity count, SolveAcceleration, AddInertiaTerms).
#pragma once

#include "kvcore/kvmath.h"
#include "numerics/TVector_r.h"

#include <cstdint>
#include <memory>
#include <vector>

class SolverBlock;
class IAtom;
class ModalAtom;
class ModalNodeAtom;

// The coordinate part of an atom: its place in the computational blocks. Atoms start on a cache line,
// whose first holds what every pass of the elements and the solvers asks of an atom: its places in the
// state and the blocks and its kind (the first members of BaseAtom).
class alignas(64) CAtom {
 public:
  CAtom() = default;
  virtual ~CAtom() = default;
  CAtom(const CAtom&) = delete;
  CAtom& operator=(const CAtom&) = delete;

  // Whether the atom's (first) block carries the model's flag.
  bool BlockFlag() const { return blockFlag_; }
  // Whether the atom has columns in the block, and its index there (−1 when it has none).
  bool GetBlockIndex(const SolverBlock* block, int& index) const;
  // The index in the first block; −1 when the atom has no block.
  int GetFlaggedIndex(int& index) const;
  // The second block (null for rigid atoms) and the index in it (−1 when none).
  SolverBlock* GetSecondBlock() const { return secondBlock_; }
  int GetSecondIndex(int& index) const;
  // The number of velocity coordinates in the block: 6 for a rigid atom, 0 where it has none.
  virtual int GetVelCount(const SolverBlock* block) const;
  // The number of velocity coordinates of the atom: 6 for a rigid atom, 0 for the ground.
  virtual int VelCount() const { return 6; }
  bool IsInBlock(const SolverBlock* block) const;
  bool IsInOtherBlock(const SolverBlock* block) const;
  bool IsSingleBlock() const { return secondBlock_ == nullptr; }

  // Set by the model when it forms its blocks.
  void SetBlock(SolverBlock* block, int index, bool flag);
  void SetSecondBlock(SolverBlock* block, int index);
  SolverBlock* GetBlock() const { return block_; }

  // Position of the atom's coordinates in the model's state vector (−1 while unplaced): the position
  // part starts at positionIndex, the velocity part at velocityIndex.
  int positionIndex = -1;
  int velocityIndex = -1;

 private:
  SolverBlock* block_ = nullptr;
  int blockIndex_ = -1;
  bool blockFlag_ = false;
  SolverBlock* secondBlock_ = nullptr;
  int secondIndex_ = -1;
};

// An atom with a frame and a motion.
class BaseAtom : public CAtom {
 public:
  BaseAtom() = default;

  // The coordinate part.
  CAtom* GetCAtom2() { return this; }
  const CAtom* GetCAtom2() const { return this; }
  // The atom as a rigid atom; null for other kinds.
  virtual IAtom* AsIAtom() { return nullptr; }
  // True for the fixed ground.
  virtual bool IsGround() const { return false; }

  // ---- frame (world ← atom) ----
  const trans& GetTrans() const { return frame_; }
  const matrix& GetRotation() const { return frame_.rotation; }
  const vector3& GetOrigin() const { return frame_.origin; }
  const quaternion& GetQuaternion() const { return quaternion_; }
  // Sets the reference point and the orientation (the quaternion is normalised).
  virtual void SetPosition(const vector3& origin, const quaternion& q);
  // The same from a rotation matrix, which must be a rotation.
  void SetPosition(const trans& frame);

  // ---- velocities ----
  // Reference-point velocity, world axes.
  const vector3& GetVelocity() const { return velocity_; }
  // Angular velocity in world axes (R·ω_A) and in atom axes.
  const vector3& GetOmega() const { return omegaWorld_; }
  const vector3& GetOmegaLocal() const { return omegaLocal_; }
  // Sets v (world) and ω (atom axes).
  virtual void SetVelocity(const vector3& v, const vector3& omegaLocal);
  // SetPosition and SetVelocity in one: the world angular velocity is made once, from the new rotation
  // and the new ω.
  virtual void SetMotion(const vector3& origin, const quaternion& q, const vector3& v, const vector3& omegaLocal);

  // ---- accelerations ----
  // Reference-point acceleration and angular acceleration, world axes and atom axes. The world forms
  // follow a new rotation when first read after it (a placement is mostly followed by new
  // accelerations, which make them at once).
  const vector3& GetAcceleration() const {
    if (worldAccelerationsStale_) MakeWorldAccelerations();
    return accWorld_;
  }
  const vector3& GetAngularAcceleration() const {
    if (worldAccelerationsStale_) MakeWorldAccelerations();
    return epsWorld_;
  }
  const vector3& GetAccelerationLocal() const { return accLocal_; }
  const vector3& GetAngularAccelerationLocal() const { return epsLocal_; }
  // Sets the generalised acceleration (a_A, α_A), atom axes.
  virtual void SetAcceleration(const vector3& aLocal, const vector3& epsLocal);

  // ---- points fixed in the atom (local point p in atom axes about the reference point) ----
  // World position x + R·p.
  vector3 PointPosition(const vector3& p) const { return TransPoint(frame_, p); }
  // World velocity v + ω × (R·p).
  void PointVelocity(const vector3& p, vector3& out) const;
  vector3 PointVelocity(const vector3& p) const;
  // World acceleration v̇ + ε × r + ω × (ω × r), r = R·p.
  vector3 PointAcceleration(const vector3& p) const;
  // The frame's rate and second derivative (kvcore detrans forms).
  detrans GetFrameVelocity() const { return B1byLVW(frame_.rotation, velocity_, omegaWorld_); }
  detrans GetFrameAcceleration() const {
    return B2byLWAE(frame_.rotation, omegaWorld_, GetAcceleration(), GetAngularAcceleration());
  }

 protected:
  // Refreshes the world form of ω after a change of the rotation or of the local forms; those of v̇ and ε
  // are made when next read (or set).
  void UpdateWorldMotion();
  // The world forms of v̇ and ε from the rotation and the local forms.
  void MakeWorldAccelerations() const;

  // The kind, answered by IAtom's accessors (asked by every pass of every element and atom), set by the
  // constructors of the atoms with modal coordinates; kept beside the coordinate part.
  bool rigidRows_ = true;
  // Whether accWorld_ and epsWorld_ are still to be made for the present rotation.
  mutable bool worldAccelerationsStale_ = false;
  ModalAtom* modalAtom_ = nullptr;
  ModalNodeAtom* modalNode_ = nullptr;

  trans frame_;
  quaternion quaternion_;
  vector3 velocity_;
  vector3 omegaLocal_;
  vector3 omegaWorld_;
  vector3 accLocal_;
  vector3 epsLocal_;
  mutable vector3 accWorld_;
  mutable vector3 epsWorld_;
};

// A rigid atom with constant mass and principal inertias.
class IAtom : public BaseAtom {
 public:
  IAtom() = default;
  // Mass (kg) and principal inertias about the reference point (kg·m²), all positive.
  IAtom(double mass, const vector3& principalInertia) { SetMass(mass, principalInertia); }

  IAtom* AsIAtom() override { return this; }

  // Mass and principal inertias; their inverses are kept beside them (0 for an infinite value).
  virtual void SetMass(double mass, const vector3& principalInertia);
  double GetMass() const { return mass_; }
  const vector3& GetInertia() const { return inertia_; }
  double GetInverseMass() const { return inverseMass_; }
  const vector3& GetInverseInertia() const { return inverseInertia_; }

  // a · (ω × (ω × b)), ω the world angular velocity: the centripetal part of a point acceleration
  // along a, for a world arm b.
  double MixedProduct(const vector3& a, const vector3& b) const;
  // Converts a reference row (atom axes, about the reference point) into the generalised row and the
  // response row, each with its modal part (rigid: copy; response F/m and Mₖ/Iₖ; modal parts emptied).
  virtual void SolveAcceleration(const strength& reference, strength& generalised, DVector& generalisedModal,
                                 strength& response, DVector& responseModal) const;
  // Whether the generalised row of every reference row is that reference row itself (rigid atoms: true;
  // the atoms with modal coordinates, whose SolveAcceleration makes another generalised row: false).
  bool GeneralisedIsReference() const { return rigidRows_; }
  // Whether the response row of every reference row is that row scaled component by component by
  // ResponseWeights (rigid atoms: true; the atoms with modal coordinates, whose SolveAcceleration makes
  // another response row: false).
  bool ResponseIsWeighted() const { return rigidRows_; }
  // (1/m, 1/m, 1/m | 1/I₁, 1/I₂, 1/I₃): the factors of a weighted response row.
  strength ResponseWeights() const {
    return strength(vector3(inverseMass_, inverseMass_, inverseMass_), inverseInertia_);
  }
  // SolveAcceleration for the rows of one node at once: row r (0 ≤ r < count) is converted where
  // flags[r] & mask is set; a rigid atom leaves the modal parts as they are (only atoms with modal
  // coordinates fill them). generalised may be null when GeneralisedIsReference and response may be
  // null when ResponseIsWeighted: those rows are then not made. An atom kind that overrides
  // SolveAcceleration overrides this too.
  virtual void SolveAccelerations(int count, const std::int32_t* flags, std::int32_t mask, const strength* reference,
                                  strength* generalised, DVector* generalisedModal, strength* response,
                                  DVector* responseModal) const;
  // Writes a force screw acting at the reference point (atom axes) as the atom's generalised force
  // components into out[0..5] (force, then moment); out grows to 6 when shorter. A flexible atom
  // (withModal set) adds its modal components after them.
  virtual void AddInertiaTerms(const strength& s, DVector& out, bool withModal) const;

  // The atom's generalised acceleration under a generalised force f (atom axes): (F/m, Mₖ/Iₖ).
  strength ApplyInverseMass(const strength& f) const;

  // The atom of a node of a flexible body (ModalNodeAtom); null for other kinds.
  ModalNodeAtom* AsModalNode() { return modalNode_; }
  const ModalNodeAtom* AsModalNode() const { return modalNode_; }
  // The flexible atom (ModalAtom); null for other kinds.
  ModalAtom* AsModalAtom() { return modalAtom_; }

 protected:
  // The mass properties, on a cache line of their own (the free accelerations and the response rows
  // read them with the frame and the motion, not with the rest of the accelerations).
  alignas(64) double mass_ = 0.0;
  vector3 inertia_;
  double inverseMass_ = 0.0;
  vector3 inverseInertia_;
};

// The fixed ground: a frame that never moves, infinite mass, no velocity coordinates.
class GroundAtom final : public IAtom {
 public:
  GroundAtom() = default;
  explicit GroundAtom(const trans& frame) { BaseAtom::SetPosition(frame); }

  bool IsGround() const override { return true; }
  int VelCount() const override { return 0; }
  int GetVelCount(const SolverBlock*) const override { return 0; }
  // The ground keeps no motion and no mass: these leave it at rest with zero response.
  void SetVelocity(const vector3&, const vector3&) override {}
  void SetMotion(const vector3& origin, const quaternion& q, const vector3&, const vector3&) override {
    BaseAtom::SetPosition(origin, q);
  }
  void SetAcceleration(const vector3&, const vector3&) override {}
  void SetMass(double, const vector3&) override {}
  void SolveAcceleration(const strength& reference, strength& generalised, DVector& generalisedModal,
                         strength& response, DVector& responseModal) const override;
  void SolveAccelerations(int count, const std::int32_t* flags, std::int32_t mask, const strength* reference,
                          strength* generalised, DVector* generalisedModal, strength* response,
                          DVector* responseModal) const override;
};

// The atom as a rigid atom (the ground included); null for a null atom or another kind.
IAtom* GetIAtom(BaseAtom* atom);

// ---- flexible atoms -----------------------------------------------------------------------------------
//
// A flexible atom (a flexible body) moves with 6 + H coordinates: its frame (origin, rotation R) and H
// modal coordinates q. Its generalised acceleration is (a_A, α_A, q̈): a_A = Rᵀ·ẍ and α_A = ω̇ (frame
// axes) as for a rigid atom, then the modal accelerations. The mass matrix M(q) over these coordinates
// and the free accelerations belong to the implementation (the flexible-body library); the kernel asks
// for them through the virtual operations below.
//
// The state vector holds a flexible atom's frame and frame velocity where a rigid atom's are (7 + 6
// values) and its q and q̇ in a section of their own after the velocities of all atoms (modalIndex:
// q, then q̇, H each). In the reaction solvers the modal accelerations take the place of ⌈H/6⌉ extra
// atoms ("chunks", numbered from chunkAtom), six modal coordinates each (the last one padded with zeros),
// so that a generalised row over 6 + H coordinates is a row over the frame's atom and the chunks.
//
// Elements never attach to a flexible atom itself: every attachment goes through a node atom
// (ModalNodeAtom), a rigid-looking view of one point of the body: its frame is the deformed node's
// (origin at the node's deformed position, axes turned by the node's elastic rotation), its motion the
// node's. A node atom's generalised rows are rows over the flexible atom's coordinates (its rows with the
// node's shape rows) and its response rows M⁻¹ times those; the velocity-product part of the node's
// acceleration (VelocityTerms) enters the elements' acceleration terms. The body's frame itself is a node
// atom with no shape at the origin.
class ModalAtom : public IAtom {
 public:
  explicit ModalAtom(int modes);
  ~ModalAtom() override;

  int ModalCount() const { return h_; }
  int ChunkCount() const { return (h_ + 5) / 6; }
  const double* Q() const { return q_.data(); }
  const double* Qdot() const { return qdot_.data(); }
  const double* Qddot() const { return qddot_.data(); }
  // The modal coordinates and their rates (H values each); the node atoms follow at UpdateNodes.
  void SetModalState(const double* q, const double* qdot);
  void SetModalVelocities(const double* qdot);
  void SetModalAccelerations(const double* qddot);
  // Whether the modal state equals q and q̇ (H values each; qdot may be null: not compared).
  bool HoldsModal(const double* q, const double* qdot) const;

  // State place of q (q̇ follows), and the solver number of the first chunk; set by the model.
  int modalIndex = -1;
  int chunkAtom = -1;

  // A node at r (frame axes, undeformed) with its shape rows: shapes[c·H + j] is component c (0..2
  // translation, 3..5 rotation, frame axes) of mode j at the node. The atom owns it.
  ModalNodeAtom* AddNode(const vector3& r, std::vector<double> shapes);
  int NodeCount() const { return static_cast<int>(nodes_.size()); }
  ModalNodeAtom* Node(int i) const;
  // The nodes' frames and velocities from the atom's present state; their accelerations from the
  // generalised acceleration g (6 + H: a_A, α_A, q̈).
  void UpdateNodes();
  void UpdateNodeAccelerations();
  // The nodes' state places follow the atom's (their atom number is the flexible atom's).
  void PlaceNodes();

  // ---- the dynamics (the implementation) ----
  // The generalised force (6 + H, frame axes, moment about the origin) of the uniform gravity g (frame
  // axes), added into f.
  virtual void AddGravityForces(const vector3& gLocal, double* f) = 0;
  // The free generalised accelerations (a_A, α_A, q̈) at the present state under the generalised applied
  // forces f (6 + H, without the elastic, damping and velocity terms, which the implementation adds).
  virtual void FreeAccelerations(const double* f, double* acc) = 0;
  // out = M(q)⁻¹ g (6 + H values each), at the present modal coordinates.
  virtual void ApplyInverseMass(const double* g, double* out) = 0;
  // Total mass (for the limits and messages).
  virtual double TotalMass() const = 0;

  // Applied forces (with the weight) and the switch forces gathered from the node atoms by the model
  // during an evaluation (6 + H).
  std::vector<double> generalisedForce;
  std::vector<double> switchForce;

 protected:
  int h_ = 0;
  std::vector<double> q_, qdot_, qddot_;
  std::vector<std::unique_ptr<ModalNodeAtom>> nodes_;
  // The generalised acceleration handed to the nodes (UpdateNodeAccelerations), kept between calls.
  std::vector<double> nodeAccelerations_;
};

class ModalNodeAtom final : public IAtom {
 public:
  ModalNodeAtom(ModalAtom* owner, const vector3& r, std::vector<double> shapes);

  void SolveAcceleration(const strength& reference, strength& generalised, DVector& generalisedModal,
                         strength& response, DVector& responseModal) const override;
  void SolveAccelerations(int count, const std::int32_t* flags, std::int32_t mask, const strength* reference,
                          strength* generalised, DVector* generalisedModal, strength* response,
                          DVector* responseModal) const override;
  // The node's motion has no mass of its own: these keep the owner's state as it is.
  void SetMass(double, const vector3&) override {}

  ModalAtom* Owner() const { return owner_; }
  const vector3& RestPosition() const { return r_; }
  // The deformed position in the owner's frame axes.
  const vector3& Deformed() const { return s_; }
  const double* Shapes() const { return shapes_.data(); }
  // The velocity-product part of the node's acceleration and angular acceleration (world axes).
  const strength& VelocityTerms() const { return kappa_; }
  // Adds the generalised force (6 + H, owner's frame axes, moment about its origin) of a force screw at
  // the node point (world axes) into f.
  void AddForce(const strength& world, double* f) const;
  // The generalised row (6 + H) of a row written in world axes at the node point.
  void GeneralisedRow(const strength& world, double* g) const;

  // From the owner's present state.
  void Update();
  // From the owner's generalised acceleration (6 + H).
  void UpdateAcceleration(const double* acc);
 private:
  ModalAtom* owner_;
  vector3 r_;
  std::vector<double> shapes_;
  vector3 s_;
  matrix elastic_;  // the node's elastic rotation (frame axes)
  strength kappa_;
  mutable std::vector<double> g_, out_;
};
