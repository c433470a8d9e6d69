// The Newton system of the implicit integrators for a computational model (mvkGearModel).
//
// Unknowns d: per free atom its acceleration v̇ (world) and angular acceleration ω̇ (atom axes), then the
// derivatives of the integral-time values; multipliers μ: one per active constraint row of the enabled
// elements with reaction rows (the rows of the reaction solve). For the residual r = d − A (A the
// constrained derivatives of the model's last evaluation) the correction solves the saddle-point system
//     [ S    −Jᵀ ] [Δ]   [ −M·r ]
//     [ −BJ  −εI ] [μ] = [  J·r ],     S = M + cu·C + cq·K,
// with M the atoms' masses and principal inertias (1 for the integral values), J the generalised rows
// (translational parts turned into world axes), B per row the factor by which the stabilisation of the
// evaluations follows the unknowns (1 + 2ξω·cu + ω²·cq for a position-level row, 1 + ω·cu for a
// velocity-level row, 1 without stabilisation), ε_ρ = 1e-12·Σ J²/M per row (it keeps redundant rows
// solvable and changes nothing measurable otherwise), K = −∂f/∂(x, θ) and C = −∂f/∂(v, ω) the
// derivatives of the applied forces f = (F world, Rᵀ·M_world − ω × Iω) with respect to the positions
// (θ a turn in atom axes) and velocities, and for the integral values the block I − cu·∂g/∂z of the
// own integrands g of every coupled part (IntegralTime::IsCoupled; by differences, see
// IntegralDerivatives). The integral values and the bodies are coupled both ways: a row of an integral
// value holds −cq·∂g/∂(x, θ) − cu·∂g/∂(v, ω) in the columns of the atoms its integrand depends on, and
// the rows of an atom −cu·∂f/∂z in the columns of the values its forces depend on. The matrix is
// unsymmetric and indefinite.
//
// Rows' derivatives. Asked for (TakeRowDerivatives, with the unknowns d of the pass), the rows' block
// −BJ takes in addition −cu·∂ρ/∂(v, ω) − cq·∂ρ/∂(x, θ) of the rows' equations ρ = G·d + h (h the
// rows' acceleration terms, d held), by forward differences (δ = 1e-8·max(1, |coordinate|)) with the
// atoms that share no element with rows moved together; each computation costs 12 sweeps of the
// elements per colour; asked to keep them, a matrix takes those of the last one while the rows' layout
// stays. Elsewhere these terms are O(h) beside J, but where rows lose rank at a point (a
// parallelogram linkage with its links on one line) J no longer fixes the motion across the lost
// direction, the rows' velocity terms do, and passes without them diverge however short the step.
//
// Factorisation. Without integral values the matrix is first taken in blocks: one per atom (6) and one
// per element with rows (its active rows). The blocks are eliminated in a greedy minimum-degree order
// of their graph in which an element's block comes only after every atom it touches, so its pivot is
// the Schur complement −B·J·S⁻¹·Jᵀ − εI of its rows (regular while the rows are independent), and an
// atom's pivot is S plus the stiffness its eliminated neighbours leave. For a chain or a tree of bodies
// this order makes no fill beyond a few blocks per joint, and the factorisation and the solves cost a
// fixed amount per body (BlockSparseMatrix, no pivoting between blocks). A pivot under 1e-9 of its
// row's own scale (the mass for an atom row, B·Σ J²/M for a constraint row: redundant or nearly
// dependent rows) ends this path until the structure changes, and so does an order whose fill grows
// beyond a few times the pattern (densely coupled models); UMFPACK then factorises the matrix (the
// symbolic analysis kept while the pattern stays the same), as it does for the models with integral
// values. The block structure is made from the assembled entry list when the structure changes (the
// counts, the rows' elements and atoms, the couplings in use); while it stays, the values go straight
// from the atoms, the couplings and the collected rows into the blocks, each block row just before
// the factorisation eliminates it.
//
// Multipliers. The passes may also carry the multipliers λ of the rows as unknowns of their own
// (StartMultiplierPasses: while the model allows it, see mvkGearModel::MayPassWithoutReactions). The
// residuals then need the forces and the rows at the trial state but no reaction solve
// (mvkGearModel::EvaluateWithoutReactions): for the unknowns r = d − W·(f + Jᵀλ), so that M·r is the
// residual M·d − f − Jᵀλ of the equations of motion, and for the rows G·d + h − c (c the stabilisation
// as the reaction solve makes it, with its bound). The same matrix gives the correction, the rows'
// right-hand side being their residual in place of J·r, and λ takes μ. They converge to the solution of
// the passes without multipliers (the same equations). λ starts from the elements' reactions of the
// last full evaluation, moved along the line through them and those read at the time before (while
// the rows stay the same): the closer it starts, the less of its correction goes into d through the
// rows of an older factorisation.
//
// The atoms of a coupled part are those of the bodies its owner reaches through its parameters (a
// sensor's bodies, points and vectors, the sensors it reads, and so on); a part without an owner is
// taken to depend on every atom. Their columns are taken with the forces' differences: a part counts as
// an element touching its atoms in the colouring, and its integrands are read at every perturbation.
//
// K and C: the gyroscopic part in closed form; a force element's part from its own derivative matrices
// where it gives them (ForceElement::HasDiffMatrix, CalcForceDiff; see ClosedForm), otherwise by forward
// differences (δ = 1e-8·max(1, |coordinate|)), each of the two matrices on its own: an element that gives
// only its velocity derivatives has its position derivatives taken by differences. Atoms that share no
// element taken by differences are perturbed together (a greedy colouring of the atoms over those
// elements), so a computation costs 6 force evaluations per colour and per matrix taken by differences,
// not per atom; the difference of each element's node forces goes to the one perturbed atom it touches.
// Forces of the elements only: gravity is uniform and acts at the mass centres, so it adds nothing.
//
// Closed forms: entry (i, j) of an element's matrix holds the derivatives of the force and couple at
// attachment i by the displacement (velocity) of attachment j's point and by the turn (angular velocity)
// of its body, all in the axes of the element's first attachment (its atom's rotation times the node's
// placement). The rigid atoms form one solver block (an atom's index there is its number): each such
// element records its pairs of atoms in the block once per structure (KVCBase::AssembleJacobian), and
// each computation has it add its products, in the atoms' axes with the rows about the reference point
// and the columns by the atoms' coordinates, into the block's index maps (KVCBase::CalcDerivatives);
// the sums of the atom pairs are turned into world forces by world displacements (TakeBlockSums). The
// position matrix gets in addition the terms of the turning atom's own axes and lever arm, and a
// velocity matrix the position terms of the turn that carries the velocities (FrameTerms).
#pragma once

#include "kernel/Integrator.h"
#include "kernel/SolverBlock.h"
#include "numerics/BlockSparseMatrix.h"
#include "numerics/UmfpackLU.h"

#include <utility>
#include <vector>

class mvkGearModel;
class KVCBase;
class ForceDiffMatrix;
class ForceElement;
class IAtom;
class IntegralTime;

// The Newton settings of the implicit methods on a model: passes per matrix and passes at most from the
// model, the life of the derivatives from the program's calculation settings.
ImplicitSystem::Settings NewtonSettingsOf(const mvkGearModel& model);

class ModelNewtonSystem : public ImplicitSystem {
 public:
  explicit ModelNewtonSystem(mvkGearModel& model);

  int BodyCount() const override;
  Settings GetSettings() const override;
  bool PrepareNewton(double t, const double* y, double cu, double cq, bool refresh) override;
  bool SolveNewton(const double* r, double* delta) override;
  void TakeRowDerivatives(const double* d, bool again) override;
  // Computations of the rows' derivatives (TakeRowDerivatives) since the system was made.
  int GetRowDerivativeCount() const { return rowDerivativeCount_; }
  // Passes with the multipliers μ as unknowns of their own (see "Multipliers" above).
  bool StartMultiplierPasses(double t, double h) override;
  void TakeMultipliers(bool afterPasses) override;
  int MultiplierResidual(double t, const double* y, const double* d, double* r, bool matrixFollows) override;
  bool SolveWithMultipliers(const double* r, double* delta) override;
  // The multipliers of those passes, one per row in the system's row order.
  const std::vector<double>& GetMultipliers() const { return lambda_; }
  // Whether the passes may carry the multipliers (the default); off, every pass takes a full evaluation.
  void UseMultiplierPasses(bool on) { multiplierPasses_ = on; }
  // The residuals made with multipliers since the system was made.
  long GetMultiplierResiduals() const { return multiplierResiduals_; }

  // Force evaluations made for the derivative matrices since the system was made, and the colours of
  // the last computation.
  long GetForceEvaluations() const { return forceEvaluations_; }
  int GetColourCount() const { return colours_; }
  // Sparse patterns of the Newton matrix made since the system was made (a factorisation with an
  // unchanged structure only fills in the values).
  int GetPatternBuilds() const { return patternBuilds_; }
  // The derivative matrices of the last computation: block (i, j) of K or C (6x6, row-major) of atoms
  // i and j; null when the forces of atom i do not depend on atom j through an element.
  const double* StiffnessBlock(int i, int j) const;
  const double* DampingBlock(int i, int j) const;
  int GetRowCount() const { return static_cast<int>(rowStart_.size()) - 1; }
  // ∂(integrand of integral value k)/∂(coordinate c of atom a) of the last computation, by the positions
  // (x, θ) or the velocities (v, ω); ∂(generalised force c of atom a)/∂(integral value k). 0 where no
  // coupling was found.
  double IntegrandByAtom(int k, int a, int c, bool position) const;
  double ForceByIntegral(int a, int c, int k) const;
  // Whether the elements' own derivative matrices are read where they give them (the default); off,
  // every element's derivatives are taken by differences.
  void UseClosedForms(bool on) { closedForms_ = on; }
  // Whether the block factorisation is tried (the default); off, UMFPACK factorises every matrix.
  void UseBlockFactorisation(bool on) { blockPath_ = on; }
  // Whether the last factorisation was the block one.
  bool FactorisedInBlocks() const { return inBlocks_; }

 private:
  struct Coupling {
    double K[36];
    double C[36];
  };
  void CollectRows();
  // Per atom its masses into mass_ and the gyroscopic part of C into gyro_: one pass over the atoms
  // (ReadAtoms; mass_ sized), or atom a alone (mass_ and gyro_ sized).
  void ReadAtoms(int atoms);
  void ReadAtom(const IAtom& atom, int a);
  // The residual of the passes with multipliers of atom a's unknowns into r (jointForce_ made).
  void AtomResidual(const IAtom& atom, int a, const double* d, double* r) const;
  // What the assembled pattern depends on, into signature_: the counts, the rows' groups with their
  // atoms and the couplings in use.
  void MakeSignature(int atoms, int values);
  bool ComputeDerivatives();
  void ColourAtoms();
  // The coupling block of atoms (nodeAtom_[p], nodeAtom_[q]) of force element e (p, q its nodes),
  // marked in use.
  Coupling& CouplingOf(std::size_t e, int p, int q);
  // The slot of the coupling of atoms (i, j) in use, or −1.
  int SlotOf(int i, int j) const;
  // The derivatives of the rows' equations ρ = G·d + h (d those of TakeRowDerivatives) by the atoms'
  // positions and velocities into rowDq_ and rowDv_, by differences; false when the elements fail.
  bool RowDerivatives();
  // The value of the rows' block of the matrix (without its sign) at index k of rowValues_, row rho:
  // B·G, and with the rows' derivatives cu·∂ρ/∂(v, ω) + cq·∂ρ/∂(x, θ) added.
  double RowEntry(std::size_t k, int rho, double cu, double cq) const {
    const double value = rowFactor_[static_cast<std::size_t>(rho)] * rowValues_[k];
    return rowDq_.empty() ? value : value + cu * rowDv_[k] + cq * rowDq_[k];
  }
  // Generalised node forces of every force element at the atoms' current state into out.
  void NodeForces(std::vector<double>& out);
  void IntegralDerivatives();
  void ForceDifferences();
  // The coupled, integrating parts and the atoms their integrands depend on.
  void LinkIntegrals();
  // The integrands of the linked parts into out (false when one cannot give it).
  bool LinkedIntegrands(std::vector<double>& out);
  // Sorts the force elements into those whose position (velocity) derivatives are taken by differences
  // and those that give them in closed form; makes the matrices of the latter.
  void ClassifyElements();
  // The sums of the closed forms in the block's index maps into the couplings' K and C.
  void TakeBlockSums();
  // The terms of the turning axes that the products leave out, of force element e (index among
  // forceElements_) with its own matrices.
  void FrameTerms(std::size_t e);
  // The matrix as a list of entries (entries_), and its compressed-column pattern made again when the
  // (row, column) sequence changed; true when it did.
  bool AssembleEntries(int atoms, int values, double cu, double cq);
  // The block structure of a new pattern (ap_, ai_): the elimination order, the block matrix with its
  // fill and where each atom's, coupling's and row's values go. False when the order fills too much.
  bool BuildBlocks(int atoms);
  // The values straight into the block matrix and its factorisation, each block row filled just
  // before it is eliminated (FillBlockRow); false when a pivot fails.
  bool FactorBlocks(double cu, double cq);
  void FillBlockRow(int position);
  // The correction for the residual r of the unknowns and, for the rows, rows (null: J·r); the rows'
  // part of the solution into mu when it is not null.
  bool Solve(const double* r, const double* rows, double* delta, double* mu);

  mvkGearModel& model_;
  std::vector<KVCBase*> forceElements_;
  std::vector<int> elementStart_;  // per force element: its first node in the node-force arrays
  std::vector<int> nodeAtom_;      // per node of the force elements: the atom number, −1 for none
  std::vector<int> colourOf_;
  std::vector<ForceElement*> closedForm_;     // per force element: its own matrices, or null
  // The block of the rigid atoms into whose index maps the closed forms are summed, and per element
  // the atoms its pairs were recorded with.
  SolverBlock block_;
  std::vector<std::pair<const ForceElement*, std::vector<int>>> recordedPairs_;
  std::vector<unsigned char> byDifferences_;  // per force element: bit 0 positions, bit 1 velocities
  bool closedForms_ = true;
  int colours_ = 0;
  // What the colouring and the coupling slots were made from (the force elements, their atoms and
  // kinds, the coupled parts' atoms); they are made again only when it changes.
  std::vector<int> colourKey_, colourKeyNow_;
  std::vector<KVCBase*> colouredElements_;
  // The couplings: one slot per pair (i, j) of atoms that a force element joins, sorted by (i, j); a
  // computation of the derivatives marks the slots it writes (the others are not in the matrix).
  std::vector<std::pair<int, int>> couplingKey_;
  std::vector<Coupling> coupling_;
  std::vector<unsigned char> couplingUsed_;
  std::vector<int> pairStart_;  // per force element: its first entry in pairSlot_ (nodes × nodes)
  std::vector<int> pairSlot_;   // per force element and node pair: the slot, −1 for a node on no atom
  int slotBuilds_ = 0;
  struct IntegralEntry {
    int row, column;  // integral values
    double value;     // ∂g_row/∂z_column
  };
  std::vector<IntegralEntry> integralBlocks_;
  struct IntegralLink {
    IntegralTime* part;
    int first;               // its first value among the integral values
    int slot;                // its first integrand in LinkedIntegrands
    std::vector<int> atoms;  // the atoms its integrands depend on
  };
  std::vector<IntegralLink> integralLinks_;
  struct AtomEntry {
    int value;    // integral value
    int unknown;  // 6·atom + coordinate
    bool position;
    double derivative;  // ∂g_value/∂coordinate (rows of values), or ∂f_unknown/∂z_value
  };
  std::vector<AtomEntry> integrandByAtom_;
  std::vector<AtomEntry> forceByIntegral_;
  std::vector<double> linkValues_;  // the targets of the force elements' dependent links
  // Rows, collected once per factorisation. Element group g (an element with active rows) has the rows
  // [groupStart_[g], groupStart_[g+1]) and the nodes on atoms groupNode_[groupNodeStart_[g] ..
  // groupNodeStart_[g+1]) (atom numbers in node order); row ρ holds 6 values per node of its group at
  // rowValues_[rowStart_[ρ] ..) (world force, moment in atom axes).
  std::vector<int> rowStart_{0};
  std::vector<double> rowValues_;
  std::vector<double> rowEpsilon_;
  std::vector<int> groupStart_{0};
  std::vector<int> groupNodeStart_{0};
  std::vector<int> groupNode_;
  std::vector<double> rowFactor_;
  // The rows' derivatives of the matrix being made (empty: none), laid out as rowValues_, and the unknowns
  // they are taken at.
  std::vector<double> rowDq_, rowDv_;
  std::vector<double> rowDerivativeD_;
  bool rowDerivativesAsked_ = false;
  // Asked to keep the rows' derivatives of the last matrix, and the rows' layout they were taken in.
  bool rowDerivativesKept_ = false;
  std::vector<int> rowDerivativeStart_, rowDerivativeNodes_;
  int rowDerivativeCount_ = 0;
  std::vector<double> mass_;  // per unknown
  std::vector<double> gyro_;  // per atom: [ω]×I − [Iω]× (3×3, row-major)
  int unknowns_ = 0;
  UmfpackLU lu_;
  std::vector<double> rhs_, solution_;
  // The matrix in assembly for UMFPACK: its entries in the order they are made, and the
  // compressed-column pattern made from the (row, column) sequence of the last build. While the
  // sequence stays the same (the model's structure, its active rows and the couplings unchanged) only
  // the values are filled in again: entry order_[k] is added to cell slot_[k], in the order of the
  // build, so the sums come out the same.
  struct MatrixEntry {
    int row, column;
    double value;
  };
  std::vector<MatrixEntry> entries_;
  std::vector<std::pair<int, int>> pattern_;  // (row, column) per entry of the last build
  std::vector<int> order_, slot_;
  std::vector<int> ap_, ai_;
  std::vector<double> ax_;
  int patternBuilds_ = 0;
  bool umfpackPattern_ = false;  // lu_ holds the pattern of ap_, ai_
  std::vector<int> signature_, blockSignature_;  // now, and that of the block structure
  // The block factorisation (see the file comment): where the values of each atom, coupling and row
  // go among the block values (filled in the order of the entry list, so that the sums are those of
  // the assembly), per unknown and multiplier its place in the block order, the pivots' scales in that
  // order.
  bool blockPath_ = true;
  bool blocksReady_ = false;  // the pattern's block structure is made and its pivots held so far
  bool inBlocks_ = false;
  BlockSparseMatrix blocks_;
  std::vector<int> atomBlock_;      // per atom: its diagonal block
  std::vector<int> couplingBlock_;  // per coupling slot: its block (−1 when not in use)
  std::vector<int> groupBlock_;     // per group: its diagonal block
  std::vector<int> rowBlock_;       // per group node: the block (group, atom), rows × 6
  std::vector<int> columnBlock_;    // per group node: the block (atom, group), 6 × rows
  std::vector<int> blockAt_;        // per block position: the atom, or atoms + the group
  std::vector<int> nodeGroup_;      // per group node: its group
  std::vector<int> atomNodeStart_;  // per atom: its group nodes at atomNode_[atomNodeStart_[a] ..)
  std::vector<int> atomNode_;
  std::vector<int> atomCouplingStart_;  // per atom: the couplings in use of its row at atomCoupling_[..)
  std::vector<int> atomCoupling_;
  double fillCu_ = 0.0, fillCq_ = 0.0;
  std::vector<int> place_;
  std::vector<double> pivotScale_;
  struct RowIndex {
    int row;
    int entry;
  };
  std::vector<RowIndex> bucket_;
  long forceEvaluations_ = 0;
  // The passes with multipliers: the rows as CollectRows takes them (per element group its element,
  // its nodes on atoms at passNode_[passGroup_[g].nodes ..) and its rows at passRow_[passGroup_[g].rows
  // ..)), made at the start of the passes and serving while the model's structure stays; the
  // multipliers λ per row; per atom Jᵀλ (atom axes); the rows' residuals.
  class ResidualRows;
  struct PassGroup {
    KVCBase* element;
    int nodes, rows;  // first entries in passNode_ / passRow_ (the next group's are the ends)
    int values;       // first of its rows' values in rowValues_
  };
  struct PassNode {
    int node, atom;
  };
  std::vector<PassGroup> passGroup_;
  std::vector<PassNode> passNode_;
  std::vector<int> passRow_;
  int passResets_ = -1;
  bool multiplierPasses_ = true;
  long multiplierResiduals_ = 0;
  // The multipliers read at the start of the passes from the last two times (the newest first), for
  // the line the starting values are taken along.
  double readTime_[2] = {0.0, 0.0};
  int readResets_[2] = {-1, -1};
  std::vector<double> read_[2];
  std::vector<double> start_;      // the multipliers the passes start from
  std::vector<double> solvedMu_;   // the rows' part of the last SolveNewton
  std::vector<double> lambda_, mu_, rowResidual_, jointForce_;
  std::vector<double> rowJd_, rowJg_, rowB_, rowWeight_;
  bool rowsTaken_ = false;  // the last residual took the rows and masses for the PrepareNewton that follows
};
