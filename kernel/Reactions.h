// The reaction solver of the computational model: the multipliers of the constraint rows.
//
// The rows taken are those of the enabled elements that have reaction rows (KVC_REACTIONS) and at least
// one node on a free atom: every active row (AllRows) or only the active position-level rows of the
// elements with position rows (PositionRows: rows without ROW_VELOCITY_LEVEL), the set the position
// correction works on. Each element's rows form one block row of the system.
//
// With J the generalised rows of the taken rows (atom columns, KVCBase's row contract), W the atoms'
// inverse mass and g the atoms' generalised accelerations on entry, Solve forms
//     A λ = b,   A = J·W·Jᵀ,   b_r = rhs(row r, (J·g)_r),
// and adds W·Jᵀ·λ to g. The same solve serves the reactions (g the free accelerations, b = c − h − J·g),
// the velocity correction (g = 0, b = −ė) and the position correction (g = 0, b = −e).
//
// A is symmetric positive semidefinite (every atom's response rows are W·G with W symmetric, so block
// (f, e) is the transpose of block (e, f) and each pair is formed once) and sparse: block (e, f) is
// nonzero only when elements e and f share a free atom. The block rows are numbered by reverse
// Cuthill–McKee over the element graph (component by component: unconnected groups of bodies never
// mix), the pattern with its fill-in is made once and kept until Invalidate (an element or a row
// switched), and each solve fills the lower triangle, factorises it in place (block L·D·Lᵀ of
// BlockSparseSymmetric, no pivoting, which A's symmetry and definiteness allow) and solves. A solve whose
// generalised and response rows are bit for bit those of an earlier solve that kept them (keepRows) of
// the matrix still factorised keeps its factors: the evaluation after the velocity correction, at the
// same positions, and the passes of the switching iteration. The rows are not copied: a keeping solve
// takes each element's count of row changes (KVCBase::RowsVersion) and has the element watch its rows,
// each slot keeps its atom's response weights, and a later solve compares those.
//
// Sweeps. The model's rows are far larger than the solver's own arrays, so a solve reads them in as few
// sweeps as it can, block by block in block order: one sweep makes the elements' passes (RowRhs::Prepare),
// reads their rows for J·g and the right-hand side and fills the blocks of A whose rows are all at hand;
// each product A·x reads every block's rows once more (W·Jᵀ·x, then J·(W·Jᵀ·x) for the blocks whose
// atoms are complete); the rows' reactions are written in a last sweep, which leaves the nodes'
// reactions to their elements to make when read (KVCBase::NodeReaction). A rigid atom's response rows are its
// generalised rows weighted by its inverse mass and inertias, made where they are used.
//
// Redundant rows. Closed loops of joints often constrain a motion twice, which makes A singular. A is
// factorised as it is while every pivot keeps at least 1e-12 of its diagonal value in A and the
// solution meets the residual limit below; once either fails, the structure's rows count as redundant
// and, from that solve until the structure is made again, the factorised matrix is
// F = A + ε·(diag A + δ), ε = 1e-10 and δ a small fraction of the largest diagonal value. The solution
// is refined against A itself (λ ← λ + F⁻¹(b − Aλ)). Residuals are measured on the equilibrated system
// (row r scaled by 1/√A_rr, so that the units of the rows do not matter) and must meet
// NLT_goalPrec·(1 + |b̂|∞), b̂ the scaled right-hand side. Consistent redundant rows so get a solution
// whose row equations all hold (the reactions are then not unique).
//
// The residual without the product. Where the factorisation took A as it is and every pivot came out
// positive, on a structure of rigid atoms whose blocks meet an atom with one node each (W diagonal and
// positive), the factors bound the residual: the backward error of the factorisation and the solves
// (|ΔA| ≤ γ·|L|·|D|·|Lᵀ|) and the rounding of the fill and of the product (≤ γ·|J|·W·|Jᵀ|), with each
// entry (i, j) of both matrices at most √(A_ii·A_jj) by Cauchy–Schwarz, give on the equilibrated system
// |b̂ − Âλ̂|∞ ≤ γ·w·max_r |λ_r|·√A_rr, γ = K·ε/(1 − K·ε) for the longest sums K of the fill, the
// factors, the solves and the product and w the widest row of L·Lᵀ's pattern. Where that bound meets a
// tenth of the limit, the product is not formed: no refinement could follow, and the bound stands for
// the residual. Elsewhere (and always once the rows proved redundant) the residual is formed.
//
// Rank drops at a point. Rows that are independent almost everywhere lose rank at some positions (a
// parallelogram linkage when its links lie on one line, a toggle at its dead point); there the row
// equations hold only for velocities that meet the rows to second order, which the velocities of a
// numerical state meet only approximately, and rows a motion passes through leave a small residual
// however the system is solved: a small fraction of the rows' velocity terms (a few 1e-4 of them on
// the way through a parallelogram's flat position), where rows that contradict each other leave a
// residual of the size of their terms. So, once the rows proved redundant, a largest residual (in the
// rows' own units) within 1 % of the rows' largest acceleration term (RowRhs::TermSizes) is taken as
// such a point: the least-squares solution serves and the motion goes on. Rows whose residual stays
// above both limits cannot hold together: Solve answers false and lists their elements
// (InconsistentElements). A right-hand side of errors (RowRhs::MustHold false) takes the least-squares
// solution as it is.
//
// Bounded rows. With SetBounded, the reaction solve (writeReactions) keeps the rows of the elements with
// switching or iterated rows (KVC_SWITCHING, KVC_ITERATED) within the bounds their elements give
// (KVCBase::GetRowBounds): starting from the unbounded solution, every row outside its bounds is held at
// the bound it passed and the other rows are solved again with the factorised matrix (the held rows'
// columns of A⁻¹ and a small dense system for their corrections), until no free row leaves its bounds.
// The free rows' equations then hold exactly; a held row is not released within one solve.
//
// One thread solves at a time; the solver's scratch is reused by every solve.
#pragma once

#include "kernel/ElementMemory.h"
#include "kvcore/mechanics.h"
#include "numerics/BlockSparseSymmetric.h"

#include <cstdint>
#include <vector>

class KVCBase;

class ReactionSolver {
 public:
  enum Mode { AllRows, PositionRows };

  // The right-hand side of one row: jg = (J·g)_r, g the accelerations on entry.
  class RowRhs {
   public:
    virtual ~RowRhs() = default;
    // Called once per solve for each block's element, in block order, before the block's rows are read:
    // an evaluation makes the element's passes here, while its data are at hand. False stops the solve
    // (PassFailed). Base: true.
    virtual bool Prepare(KVCBase& element) { return true; }
    virtual double Value(KVCBase& element, int row, double jg) = 0;
    // The right-hand sides of count rows of one element (rows[i] with jg[i]) into out. Base: Value.
    virtual void Values(KVCBase& element, const int* rows, int count, const double* jg, double* out) {
      for (int i = 0; i < count; ++i) out[i] = Value(element, rows[i], jg[i]);
    }
    // The size of each row's acceleration terms (rows[i]: |h_r|, the part of the right-hand side made
    // from the velocities and the element's own accelerations), against which a rank drop of the rows
    // at a point is judged (see the file comment). Base: 0 (no allowance).
    virtual void TermSizes(KVCBase& element, const int* rows, int count, double* out) {
      for (int i = 0; i < count; ++i) out[i] = 0.0;
    }
    // Whether the rows' equations must hold: false for a right-hand side of errors to be reduced (the
    // corrections, which measure what they leave), where the least-squares solution of rows that lost
    // rank serves. Base: true.
    virtual bool MustHold() const { return true; }
  };

  explicit ReactionSolver(Mode mode) : mode_(mode) {}
  ReactionSolver(const ReactionSolver&) = delete;
  ReactionSolver& operator=(const ReactionSolver&) = delete;

  // The structure is made again at the next solve.
  void Invalidate() { valid_ = false; }
  // Makes the structure when it is not valid: the elements' rows, their order and the pattern of A.
  // Atoms are numbered by their state place (positionIndex / 7); the ground has none. A node on a
  // flexible body meets its atom and the atom's chunks (ModalAtom::chunkAtom on): atomCount counts both.
  void Prepare(const std::vector<KVCBase*>& elements, int atomCount);
  // Whether the prepared structure has no row.
  bool Empty() const { return rowCount_ == 0; }
  int RowCount() const { return rowCount_; }
  int BlockCount() const { return static_cast<int>(blocks_.size()); }
  // The enabled elements with reaction rows given to Prepare that got no block (no row taken, or no node
  // on a free atom), in their order: RowRhs::Prepare is not called for them.
  const std::vector<KVCBase*>& LeftOut() const { return leftOut_; }

  // One solve (see the file comment); the elements' Jacobian passes must be current. With
  // writeReactions (AllRows only), every element's reactions and row diagonals are written and its
  // nodes' reactions (world, at the node: Σ world row·λ) left to be made from them and the rows when
  // read (KVCBase::LeaveNodeReactions). False when A cannot be factorised or rows are inconsistent.
  // With keepRows (and in every bounded solve), the rows are kept for the next solve to compare (as the
  // elements' counts of row changes).
  bool Solve(std::vector<strength>& g, RowRhs& rhs, double goalPrecision, bool writeReactions,
             bool keepRows = false);
  // After a failed solve: whether RowRhs::Prepare refused (nothing was solved, g is unchanged).
  bool PassFailed() const { return passFailed_; }

  // Bounds of switching rows in the reaction solve (see above).
  void SetBounded(bool on) { bounded_ = on; }
  // g += W·Jᵀ·λ with λ the elements' present reactions (after elements adjusted them); every node's
  // reaction is left again to be made from them. For the structure of the last solve.
  void ApplyReactions(std::vector<strength>& g);

  // After a solve: the largest scaled residual |b̂ − Âλ̂|∞ over all rows (or the bound of it that spared
  // forming it, see above), and its limit.
  double Residual() const { return residual_; }
  double ResidualLimit() const { return residualLimit_; }
  // After a failed solve: the elements with an inconsistent row, each once, in block order.
  const std::vector<KVCBase*>& InconsistentElements() const { return inconsistent_; }
  // Refinement passes of the last solve.
  int RefinementPasses() const { return refinements_; }
  // Whether the rows of the structure proved redundant (the regularised matrix is factorised).
  bool ProvedRedundant() const { return regularised_; }
  // Number of times the structure was made (for the tests of its reuse).
  int PatternBuilds() const { return patternBuilds_; }

 private:
  // What the sweeps read of a block is kept small (the element's rows taken and the atoms of its nodes
  // are elsewhere).
  struct Block {
    KVCBase* element = nullptr;
    const int* rows = nullptr;       // the element's rows taken: rowList_ from start, or iota_ when whole
    std::uint64_t keptVersion = 0;   // the element's RowsVersion when the rows were last kept
    int start = 0;                   // first scalar row
    int h = 0;                       // rows taken
    int slotBegin = 0, slotEnd = 0;  // its slots
    bool whole = false;              // rows are 0, 1, …: the node's row arrays are read in place
  };
  // One node of a block on a free atom, in one cache line. Its generalised and response rows are read
  // where the node keeps them (a block of all the element's rows) or copied into the packed arrays (some
  // rows left out); a weighted response (rigid atoms) is the generalised rows scaled by the atom's
  // response weights, made where it is used. Those weights are (1/m, 1/m, 1/m | 1/I₁, 1/I₂, 1/I₃)
  // (IAtom::ResponseWeights): the slot keeps 1/m and the three 1/I.
  struct alignas(64) Slot {
    const strength* rows = nullptr;  // set by each solve
    union {
      const strength* response = nullptr;  // unweighted: set by each solve
      double weight[4];                    // weighted: 1/m, 1/I₁, 1/I₂, 1/I₃, set by each solve
    };
    int atom = 0;
    int start = 0;   // its block's first scalar row
    int h = 0;       // its block's rows
    std::int16_t node = 0;
    std::int16_t chunk = 0;  // 0: the atom's own coordinates; c > 0: chunk c − 1 of a flexible atom's modes
    int packed = 0;  // first of its rows in the packed arrays (blocks not whole)
    bool first = false;  // the first slot of its block
    bool weighted = false;
    bool keptWeighted = false;  // weighted when the rows were last kept; weight then holds the kept weights
  };
  // A weighted slot's response weights; they into the slot; whether w is bit for bit the slot's weights.
  static strength Weights(const Slot& s);
  static void SetWeights(Slot& s, const strength& w);
  static bool SameWeights(const Slot& s, const strength& w);
  // Two slots meeting at an atom, p's block not before q's, with the value offset in A of the lower
  // block (p, q); A is symmetric, so each pair is formed once. A slot met with itself (p = q) fills the
  // lower triangle of its diagonal block. The first coupling of a block writes it, the others add.
  struct Coupling {
    int p, q;
    int offset;
    bool first;
    int hp, hq;  // rows of p's and q's blocks
  };
  // The fill of one coupling's block (rows of p, response of q, its values, hp, hq).
  using FillKernel = void (*)(const strength*, const strength*, double*, int, int);

  bool TakesRow(const KVCBase& e, int r) const;
  // Whether it moved x_.
  bool ApplyBounds();
  // Every element's reactions from x (and its row diagonals); its nodes' reactions left to be made.
  void WriteReactions(const double* x, bool diagonals);
  // The first sweep of a solve: the elements' passes, the slots' rows, the right-hand side b_ (jg_ = J·g of
  // the block at hand) and, unless the rows equal those of the kept factors (the answer), the blocks of A
  // with diag_ and largest_; with keep, the rows are kept (the elements' counts of row changes
  // taken, their rows watched; rowsKept_ is cleared until the solve succeeds). Sets passFailed_ when a
  // pass refuses.
  bool GatherAndFill(const std::vector<strength>& g, RowRhs& rhs, bool keep);
  void SelectFillKernels();
  // Before a fill: the fill-in zeroed; with diagonals, the diagonal values are taken afresh.
  void StartFill(bool diagonals);
  // The blocks of A in block row k (all of whose couplings' rows are set); with diagonals, its
  // diagonal values into diag_ and largest_.
  void FillBlock(int k, bool diagonals);
  void FillMatrix();
  // The response rows of slot q: in place, or made into scratch_ (kept there for the next couplings).
  const strength* Response(int q);
  bool Factorize(double largest);
  // The bound of the residual of a solve from the factors (see SolveRefined), made with the structure:
  // boundFactor_ (0: none for the structure), from the longest sums of the fill, the factorisation, the
  // solves and the product.
  void TakeResidualBound(const std::vector<std::vector<int>>& touches);
  // Whether the bound for x_ meets a tenth of the limit (residual_ then that bound).
  bool ResidualWithinBound();
  // Whether the bounds hold for the solve: set for the structure, A not regularised, every pivot
  // positive, every slot weighted.
  bool BoundApplies() const;
  // Where that bound fails and the bounds hold, with work_ = W·Jᵀ·x_: whether every block meets a tenth
  // of the limit by the bound of its own rows or, where that fails, by its residual (see SolveRefined).
  bool ResidualWithinBlockBounds();
  // work_ = W·Jᵀ·x; WithRows, also out = J·work_ = A·x (MultiplyA).
  template <bool WithRows>
  void SweepResponse(const double* x, double* out);
  void SolveRefined();
  void MultiplyA(const std::vector<double>& x, std::vector<double>& out);
  void ApplyResponse(const double* x, std::vector<strength>& g) const;
  void ApplySlotResponse(const Slot& s, const double* x, std::vector<strength>& g) const;
  void MultiplyRows(int block, const std::vector<strength>& w, double* out) const;

  Mode mode_;
  bool valid_ = false;
  bool bounded_ = false;
  bool regularised_ = false;  // the structure's rows proved redundant
  bool factorsKept_ = false;  // matrix_ holds the factors of the last solve's A
  bool rowsKept_ = false;     // the kept rows (blocks' keptVersion, slots' kept weights) are those of matrix_'s factors
  bool passFailed_ = false;
  bool modal_ = false;  // slots of flexible atoms' modes: the rows are never kept
  int rowCount_ = 0;
  int atomCount_ = 0;
  std::vector<Block> blocks_;
  std::vector<int> rowList_;  // the blocks' rows taken, one after another (scalar row order)
  std::vector<int> iota_;     // 0, 1, …: the rows of the whole blocks
  std::vector<Slot> slots_;  // in block order
  std::vector<int> slotBlock_;  // per slot: its block
  std::vector<Coupling> couplings_;        // by the block of p
  std::vector<int> couplingStart_;         // per block and one more: its couplings
  std::vector<int> readyOrder_, readyEnd_;  // blocks in the order A·x multiplies their rows; per block: how many after it
  std::vector<KVCBase*> leftOut_;
  std::vector<FillKernel> fillKernels_;  // per coupling
  std::vector<int> diagonalOffsets_;  // per block
  std::vector<int> zeroRanges_;       // (offset, count) pairs of the values no coupling writes (fill-in)
  BlockSparseSymmetric matrix_;
  int patternBuilds_ = 0;
  // Scratch.
  std::vector<double> b_, x_, r_, diag_, scale_, jg_, termSize_;
  double boundFactor_ = 0.0;
  // The bound of the residual block by block: rowFactor_ (boundFactor_ without the width of the
  // product), per block the blocks of its row of A's and |L|·|Lᵀ|'s pattern (nearStart_, near_) and per
  // block its rows' sum of |x_r|·√|A_rr| (blockSum_).
  double rowFactor_ = 0.0;
  std::vector<int> nearStart_, near_;
  std::vector<double> blockSum_;
  // The solves left to form every residual at once before the blocks' bounds are tried again (see
  // ResidualWithinBlockBounds).
  static constexpr int kBlockBoundsSkips = 8;
  int blockBoundsSkips_ = 0;
  std::vector<strength> work_, packedRows_, packedResponse_, scratch_;
  // Weighted response rows made by the fill: room for kMadeSlots slots of widest_ rows, slot q's at
  // q mod kMadeSlots while madeSlot_ names it.
  static constexpr int kMadeSlots = 16;
  int madeSlot_[kMadeSlots] = {};
  int widest_ = 0;
  // Where the blocks' elements keep what the first sweep and the sweep of the reactions read (large
  // models only), asked for a few blocks ahead.
  ElementMemory passMemory_, reactionMemory_;
  double largest_ = 0.0;  // the largest diagonal value of A
  double residual_ = 0.0;
  int refinements_ = 0;
  double residualLimit_ = 0.0;
  std::vector<KVCBase*> inconsistent_;
  // Scratch of the bounds.
  std::vector<double> lower_, upper_, free_, held_, columns_, small_, unit_;
  std::vector<char> hasLower_, hasUpper_;
  std::vector<int> heldRows_;
};
