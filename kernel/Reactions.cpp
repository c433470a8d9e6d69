#include "kernel/Reactions.h"

#include "kernel/Atoms.h"
#include "kernel/Constraint.h"
#include "kernel/StrengthPairs.h"
#include "numerics/BlockSizes.h"
#include "numerics/GraphOrdering.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using block_sizes::BySize;
using block_sizes::Rows;
using strength_pairs::Pair;
using strength_pairs::Pairs;

constexpr double kRegularisation = 1e-10;
constexpr double kDiagonalFloor = 1e-8;  // of the largest diagonal value
constexpr int kRefinements = 4;
constexpr double kPivotFloor = 1e-12;  // of the row's diagonal value in A
// The residual a rank drop at a point may leave, as a fraction of the rows' largest acceleration term
// (see the header).
constexpr double kRankDrop = 1e-2;

inline double Dot(const strength& a, const strength& b) {
  return a.force.x * b.force.x + a.force.y * b.force.y + a.force.z * b.force.z + a.moment.x * b.moment.x +
         a.moment.y * b.moment.y + a.moment.z * b.moment.z;
}

// out[i] (= or, with add, +=) rows[i]·v for the h rows, two at a time.
[[gnu::always_inline]] inline void RowsTimes(const strength* rows, const Pairs& v, int h, bool add, double* out) {
  BySize(h, [&](auto size) {
    const int n = Rows(size, h);
    int i = 0;
#pragma GCC unroll 3
    for (; i + 1 < n; i += 2) {
      const Pair d = v.Dot(rows[i], rows[i + 1]);
      out[i] = add ? out[i] + d[0] : d[0];
      out[i + 1] = add ? out[i + 1] + d[1] : d[1];
    }
    if (i < n) out[i] = add ? out[i] + v.Dot(rows[i]) : v.Dot(rows[i]);
  });
}

}  // namespace

bool ReactionSolver::TakesRow(const KVCBase& e, int r) const {
  const std::int32_t f = e.RowFlags(r);
  if ((f & ROW_ACTIVE) == 0) return false;
  if (mode_ == AllRows) return true;
  return (e.kvcFlags & KVC_POSITION_ROWS) != 0 && (f & ROW_VELOCITY_LEVEL) == 0;
}

void ReactionSolver::Prepare(const std::vector<KVCBase*>& elements, int atomCount) {
  if (valid_ && atomCount == atomCount_) return;
  atomCount_ = atomCount;
  // Per element found: its rows taken and, per node, its atom number (−1 for a fixed node).
  struct Found {
    KVCBase* element;
    std::vector<int> rows, atoms, nodes, chunks;
    bool whole = true;
  };
  modal_ = false;
  std::vector<Found> found;
  leftOut_.clear();
  for (KVCBase* e : elements) {
    if (!e->IsEnabled() || (e->kvcFlags & KVC_REACTIONS) == 0) continue;
    Found b{e, {}, {}, {}, {}};
    for (int r = 0; r < e->RowCount(); ++r)
      if (TakesRow(*e, r)) b.rows.push_back(r);
    bool free = false;
    for (int k = 0; k < e->NodeCount(); ++k) {
      const ConstraintNode& node = e->Node(k);
      b.atoms.push_back(node.AtomNumber());
      b.nodes.push_back(k);
      b.chunks.push_back(0);
      free = free || b.atoms.back() >= 0;
      if (const ModalNodeAtom* modal = node.atom ? node.atom->AsModalNode() : nullptr; modal && b.atoms.back() >= 0) {
        const ModalAtom* owner = modal->Owner();
        for (int c = 0; c < owner->ChunkCount(); ++c) {
          b.atoms.push_back(owner->chunkAtom + c);
          b.nodes.push_back(k);
          b.chunks.push_back(c + 1);
        }
        modal_ = true;
      }
    }
    for (std::size_t i = 0; i < b.rows.size(); ++i) b.whole = b.whole && b.rows[i] == static_cast<int>(i);
    if (!b.rows.empty() && free)
      found.push_back(std::move(b));
    else
      leftOut_.push_back(e);
  }
  // Reverse Cuthill–McKee over the blocks, two blocks being neighbours when they share a free atom; a
  // group of blocks held by one block with a node on a fixed atom is numbered from that block on. Taken
  // last, that block's pivot is its rows against the whole mechanism they hold (the effective mass of
  // all the links behind it), which for a long chain held out of its plane falls to a few 1e-14 of the
  // rows' diagonal values; taken first, every pivot along a chain weighs its rows against about one
  // link.
  std::vector<int> offsets{0}, ids;
  std::vector<char> anchored;
  for (const Found& b : found) {
    for (int a : b.atoms) ids.push_back(a);
    offsets.push_back(static_cast<int>(ids.size()));
    anchored.push_back(std::any_of(b.atoms.begin(), b.atoms.end(), [](int a) { return a < 0; }) ? 1 : 0);
  }
  ids.push_back(-1);
  std::vector<int> order;
  if (!found.empty()) IncidenceGraph(offsets, ids).Order(order, anchored);
  blocks_.clear();
  blocks_.reserve(found.size());
  rowList_.clear();
  rowCount_ = 0;
  widest_ = 0;
  for (int k : order) {
    const Found& f = found[k];
    Block b;
    b.element = f.element;
    b.start = rowCount_;
    b.h = static_cast<int>(f.rows.size());
    b.whole = f.whole;
    blocks_.push_back(b);
    rowList_.insert(rowList_.end(), f.rows.begin(), f.rows.end());
    rowCount_ += b.h;
    widest_ = std::max(widest_, b.h);
  }
  iota_.resize(static_cast<std::size_t>(widest_));
  for (int i = 0; i < widest_; ++i) iota_[i] = i;
  for (Block& b : blocks_) b.rows = b.whole ? iota_.data() : rowList_.data() + b.start;

  // Slots: the nodes of the blocks on free atoms, the rows of those whose blocks take only some of their
  // element's rows packed one after another (a whole block's rows are read where its nodes keep them).
  slots_.clear();
  slotBlock_.clear();
  int packed = 0;
  std::vector<std::vector<int>> touches(static_cast<std::size_t>(atomCount));
  for (int i = 0; i < BlockCount(); ++i) {
    Block& b = blocks_[i];
    const std::vector<int>& atoms = found[order[i]].atoms;
    const std::vector<int>& nodes = found[order[i]].nodes;
    const std::vector<int>& chunks = found[order[i]].chunks;
    b.slotBegin = b.slotEnd = static_cast<int>(slots_.size());
    for (int k = 0; k < static_cast<int>(atoms.size()); ++k) {
      const int a = atoms[k];
      if (a < 0) continue;
      touches[a].push_back(static_cast<int>(slots_.size()));
      Slot s;
      s.atom = a;
      s.start = b.start;
      s.h = b.h;
      s.node = static_cast<std::int16_t>(nodes[k]);
      s.chunk = static_cast<std::int16_t>(chunks[k]);
      s.packed = packed;
      s.first = b.slotEnd == b.slotBegin;
      slots_.push_back(s);
      slotBlock_.push_back(i);
      b.slotEnd = static_cast<int>(slots_.size());
      if (!b.whole) packed += b.h;
    }
  }
  packedRows_.resize(static_cast<std::size_t>(packed));
  packedResponse_.resize(static_cast<std::size_t>(packed));
  std::vector<KVCBase*> inOrder;
  for (const Block& b : blocks_) inOrder.push_back(b.element);
  passMemory_.Record(inOrder, ElementMemory::Passes);
  reactionMemory_.Record(inOrder, ElementMemory::Reactions);
  scratch_.resize(static_cast<std::size_t>(kMadeSlots) * static_cast<std::size_t>(widest_));
  // The solves' scratch is sized with the structure: a solve allocates nothing (the first solve of a
  // correction that seldom solves comes many steps into a run).
  const std::size_t rows = static_cast<std::size_t>(rowCount_);
  for (std::vector<double>* v : {&b_, &x_, &r_, &diag_, &scale_}) v->resize(rows);
  jg_.resize(static_cast<std::size_t>(widest_));
  work_.resize(static_cast<std::size_t>(atomCount));

  // Pattern: every pair of blocks meeting at an atom, then the fill-in of the factors.
  matrix_.Clear();
  for (const Block& b : blocks_) matrix_.AddBlockRow(b.h);
  for (const auto& list : touches)
    for (int p : list)
      for (int q : list) matrix_.AddBlock(slotBlock_[p], slotBlock_[q]);
  matrix_.Analyse();
  couplings_.clear();
  std::vector<char> written(static_cast<std::size_t>(matrix_.ValueCount()) + 1, 0);
  for (const auto& list : touches)
    for (std::size_t i = 0; i < list.size(); ++i)
      for (std::size_t j = i; j < list.size(); ++j) {
        int p = list[i], q = list[j];
        if (slotBlock_[p] < slotBlock_[q]) std::swap(p, q);
        const int offset = matrix_.Offset(slotBlock_[p], slotBlock_[q]);
        couplings_.push_back({p, q, offset, written[offset] == 0, blocks_[slotBlock_[p]].h, blocks_[slotBlock_[q]].h});
        written[offset] = 1;
      }
  // The couplings by the block of p (each fills a block of p's block row), in their order within it: the
  // first sweep of a solve fills a block row once its rows are at hand, and the couplings of one block
  // (all in one block row) keep their order, so each block is written by the same coupling as before.
  std::stable_sort(couplings_.begin(), couplings_.end(),
                   [this](const Coupling& x, const Coupling& y) { return slotBlock_[x.p] < slotBlock_[y.p]; });
  couplingStart_.assign(blocks_.size() + 1, 0);
  for (const Coupling& c : couplings_) ++couplingStart_[slotBlock_[c.p] + 1];
  for (std::size_t k = 0; k < blocks_.size(); ++k) couplingStart_[k + 1] += couplingStart_[k];
  // A·x: W·Jᵀ·x is summed block by block; a block's rows J_k·(W·Jᵀ·x) are taken once the last block
  // meeting any of its atoms is summed.
  std::vector<int> lastBlock(static_cast<std::size_t>(atomCount), -1);
  for (std::size_t k = 0; k < slots_.size(); ++k)
    lastBlock[slots_[k].atom] = std::max(lastBlock[slots_[k].atom], slotBlock_[k]);
  std::vector<int> readyAt(blocks_.size(), 0);
  for (std::size_t k = 0; k < slots_.size(); ++k)
    readyAt[slotBlock_[k]] = std::max(readyAt[slotBlock_[k]], lastBlock[slots_[k].atom]);
  readyOrder_.resize(blocks_.size());
  for (int i = 0; i < BlockCount(); ++i) readyOrder_[i] = i;
  std::stable_sort(readyOrder_.begin(), readyOrder_.end(), [&readyAt](int x, int y) { return readyAt[x] < readyAt[y]; });
  readyEnd_.assign(blocks_.size(), 0);
  for (int i = 0; i < BlockCount(); ++i) ++readyEnd_[readyAt[i]];
  for (int i = 1; i < BlockCount(); ++i) readyEnd_[i] += readyEnd_[i - 1];
  // The blocks no coupling writes (the fill-in of the factors) are zeroed before every fill.
  std::vector<int> ranges;
  matrix_.BlockRanges(ranges);
  zeroRanges_.clear();
  for (std::size_t k = 0; k < ranges.size(); k += 2) {
    if (written[ranges[k]] != 0) continue;
    if (!zeroRanges_.empty() && zeroRanges_[zeroRanges_.size() - 2] + zeroRanges_.back() == ranges[k])
      zeroRanges_.back() += ranges[k + 1];
    else
      zeroRanges_.insert(zeroRanges_.end(), {ranges[k], ranges[k + 1]});
  }
  SelectFillKernels();
  TakeResidualBound(touches);
  diagonalOffsets_.resize(blocks_.size());
  for (int i = 0; i < BlockCount(); ++i) diagonalOffsets_[i] = matrix_.DiagonalOffset(i);
  ++patternBuilds_;
  regularised_ = false;
  factorsKept_ = false;
  rowsKept_ = false;
  valid_ = true;
}

inline strength ReactionSolver::Weights(const Slot& s) {
  static_assert(sizeof(Slot) == 64);
  return strength(vector3(s.weight[0], s.weight[0], s.weight[0]), vector3(s.weight[1], s.weight[2], s.weight[3]));
}

inline void ReactionSolver::SetWeights(Slot& s, const strength& w) {
  s.weight[0] = w.force.x;
  s.weight[1] = w.moment.x;
  s.weight[2] = w.moment.y;
  s.weight[3] = w.moment.z;
}

inline bool ReactionSolver::SameWeights(const Slot& s, const strength& w) {
  const strength kept = Weights(s);
  return std::memcmp(&kept, &w, sizeof(strength)) == 0;
}

inline const strength* ReactionSolver::Response(int q) {
  const Slot& s = slots_[q];
  if (!s.weighted) return s.response;
  static_assert((kMadeSlots & (kMadeSlots - 1)) == 0);
  const int entry = q & (kMadeSlots - 1);  // (q ≥ 0)
  strength* out = scratch_.data() + static_cast<std::size_t>(entry) * static_cast<std::size_t>(widest_);
  if (madeSlot_[entry] == q) return out;
  // As the atom makes them (IAtom::SolveAccelerations).
  const Pairs w(Weights(s));
  BySize(s.h, [&](auto size) {
    const int h = Rows(size, s.h);
#pragma GCC unroll 6
    for (int i = 0; i < h; ++i) {
      const Pairs r(s.rows[i]);
      Pairs(r.a * w.a, r.b * w.b, r.c * w.c).StoreTo(out[i]);
    }
  });
  madeSlot_[entry] = q;
  return out;
}

bool ReactionSolver::GatherAndFill(const std::vector<strength>& g, RowRhs& rhs, bool keep) {
  const std::size_t n = static_cast<std::size_t>(rowCount_);
  jg_.resize(static_cast<std::size_t>(widest_));
  b_.resize(n);
  // While the rows may still equal the kept ones the fill waits; the blocks passed meanwhile are filled
  // when the first difference shows.
  const bool mayKeep = factorsKept_ && rowsKept_ && !modal_;
  bool same = mayKeep;
  int filled = 0;
  // The first difference: the fill starts, and the rows are kept (if at all) only once the solve succeeds.
  const auto differs = [&] {
    StartFill(true);
    rowsKept_ = false;
    same = false;
  };
  if (!same) differs();
  for (int k = 0; k < BlockCount(); ++k) {
    Block& b = blocks_[k];
    passMemory_.Ask(k + ElementMemory::kAhead);
    // Past the first difference the rows are not compared (nor kept unless keep watches them again):
    // the element's Jacobian pass need not copy them for the watch.
    if (!same && !keep) b.element->EndRowsWatch(this);
    if (!rhs.Prepare(*b.element)) {
      passFailed_ = true;
      return false;
    }
    // The element's rows are those kept while its count of row changes is the one taken then.
    const std::uint64_t version = b.element->RowsVersion();
    if (same && version != b.keptVersion) differs();
    if (keep) {
      b.keptVersion = version;
      b.element->WatchRows(this);
    } else if (!same) {
      // Rows no longer kept need no watch: the passes to come need not compare them.
      b.element->EndRowsWatch(this);
    }
    const std::size_t h = static_cast<std::size_t>(b.h);
    double* jb = jg_.data();  // the block's J·g
    // The block's first slot writes jg, the others add (every block has a slot).
    for (int next = b.slotBegin; next < b.slotEnd; ++next) {
      Slot& s = slots_[next];
      const bool add = !s.first;
      const ConstraintNode& node = b.element->Node(s.node);
      if (s.chunk > 0) {
        // A chunk of a flexible atom's modal coordinates (never kept: see modal_).
        s.weighted = s.keptWeighted = false;
        const std::size_t m = static_cast<std::size_t>(node.rowCount);
        const strength* chunkRows = node.chunkRows.data() + static_cast<std::size_t>(s.chunk - 1) * m;
        const strength* chunkResponse = node.chunkResponse.data() + static_cast<std::size_t>(s.chunk - 1) * m;
        if (b.whole) {
          s.rows = chunkRows;
          s.response = chunkResponse;
        } else {
          strength* rows = packedRows_.data() + s.packed;
          strength* response = packedResponse_.data() + s.packed;
          for (std::size_t i = 0; i < h; ++i) {
            rows[i] = chunkRows[b.rows[i]];
            response[i] = chunkResponse[b.rows[i]];
          }
          s.rows = rows;
          s.response = response;
        }
      } else {
      s.weighted = node.responseIsWeighted;
      // The weights of a weighted response are kept in the slot (while the rows are kept, every solve
      // since met the kept ones).
      if (s.weighted) {
        const strength weight = node.atom->ResponseWeights();
        if (same && !(s.keptWeighted && SameWeights(s, weight))) differs();
        SetWeights(s, weight);
      } else if (same && s.keptWeighted) {
        differs();
      }
      if (keep) s.keptWeighted = s.weighted;
      if (b.whole) {
        s.rows = node.GeneralisedRows();
        if (!s.weighted) s.response = node.responseRow.data();
      } else {
        strength* rows = packedRows_.data() + s.packed;
        strength* response = packedResponse_.data() + s.packed;
        for (std::size_t i = 0; i < h; ++i) rows[i] = node.GeneralisedRow(b.rows[i]);
        if (!s.weighted)
          for (std::size_t i = 0; i < h; ++i) response[i] = node.responseRow[b.rows[i]];
        s.rows = rows;
        if (!s.weighted) s.response = response;
      }
      }
      RowsTimes(s.rows, Pairs(g[s.atom]), b.h, add, jb);
    }
    rhs.Values(*b.element, b.rows, b.h, jb, b_.data() + b.start);
    if (!same)
      for (; filled <= k; ++filled) FillBlock(filled, true);
  }
  return same;
}

// g[atom] += Σ response row·x over the slot's rows; a weighted response row is made as the atom makes it.
[[gnu::always_inline]] inline void ReactionSolver::ApplySlotResponse(const Slot& s, const double* x, std::vector<strength>& g) const {
  const double* xb = x + s.start;
  Pairs sum;
  BySize(s.h, [&](auto size) {
    const int h = Rows(size, s.h);
    if (s.weighted) {
      const Pairs w(Weights(s));
#pragma GCC unroll 6
      for (int i = 0; i < h; ++i) {
        const Pairs r(s.rows[i]);
        const Pair k = strength_pairs::Both(xb[i]);
        sum.a += (r.a * w.a) * k;
        sum.b += (r.b * w.b) * k;
        sum.c += (r.c * w.c) * k;
      }
    } else {
#pragma GCC unroll 6
      for (int i = 0; i < h; ++i) sum.AddScaled(s.response[i], xb[i]);
    }
  });
  strength_pairs::AddTo(g[s.atom], sum);
}

void ReactionSolver::ApplyResponse(const double* x, std::vector<strength>& g) const {
  for (const Slot& s : slots_) ApplySlotResponse(s, x, g);
}

// out (the block's rows) = J_k·w: the block's first slot writes, the others add.
inline void ReactionSolver::MultiplyRows(int block, const std::vector<strength>& w, double* out) const {
  const Block& b = blocks_[block];
  for (int next = b.slotBegin; next < b.slotEnd; ++next) {
    const Slot& s = slots_[next];
    RowsTimes(s.rows, Pairs(w[s.atom]), s.h, !s.first, out + s.start);
  }
}

void ReactionSolver::MultiplyA(const std::vector<double>& x, std::vector<double>& out) {
  out.resize(static_cast<std::size_t>(rowCount_));
  SweepResponse<true>(x.data(), out.data());
}

namespace {

// v (row-major hp × hq) = or += rows · responseᵀ; Lower: the lower triangle only (hp = hq). H > 0: the
// block sizes are H, known when compiled.
template <int H, bool Lower, bool Assign>
void FillCoupling(const strength* rows, const strength* response, double* v, int hpRun, int hqRun) {
  const int hp = H > 0 ? H : hpRun;
  const int hq = H > 0 ? H : hqRun;
#pragma GCC unroll 6
  for (int i = 0; i < hp; ++i) {
    const Pairs r(rows[i]);
    double* out = v + i * hq;
    const int width = Lower ? i + 1 : hq;
    int j = 0;
#pragma GCC unroll 3
    for (; j + 1 < width; j += 2) {
      const Pair d = r.Dot(response[j], response[j + 1]);
      if constexpr (Assign)
        strength_pairs::Store(out + j, d);
      else
        strength_pairs::Store(out + j, strength_pairs::Load(out + j) + d);
    }
    if (j < width) {
      const double d = r.Dot(response[j]);
      if constexpr (Assign)
        out[j] = d;
      else
        out[j] += d;
    }
  }
}

using FillKernel = void (*)(const strength*, const strength*, double*, int, int);

template <int H>
FillKernel KernelBySize(bool lower, bool assign) {
  if (lower) return assign ? &FillCoupling<H, true, true> : &FillCoupling<H, true, false>;
  return assign ? &FillCoupling<H, false, true> : &FillCoupling<H, false, false>;
}

// Two slots of one block (two nodes of an element on the same atom): the lower triangle of the diagonal
// block gets the pair and its mirror.
template <bool Assign>
void FillSameBlock(const strength* rows, const strength* response, double* v, int h, int) {
  const bool assign = Assign;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j <= i; ++j) {
      const double d = i == j ? 2.0 * ::Dot(rows[i], response[i]) : ::Dot(rows[i], response[j]) + ::Dot(rows[j], response[i]);
      if (assign)
        v[i * h + j] = d;
      else
        v[i * h + j] += d;
    }
}

}  // namespace

void ReactionSolver::SelectFillKernels() {
  fillKernels_.resize(couplings_.size());
  for (std::size_t k = 0; k < couplings_.size(); ++k) {
    const Coupling& c = couplings_[k];
    const Slot& sp = slots_[c.p];
    const Slot& sq = slots_[c.q];
    const int hp = sp.h;
    const int hq = sq.h;
    FillKernel& f = fillKernels_[k];
    if (c.p != c.q && slotBlock_[c.p] == slotBlock_[c.q]) {
      f = c.first ? &FillSameBlock<true> : &FillSameBlock<false>;
      continue;
    }
    const bool lower = c.p == c.q;
    switch (hp == hq ? hp : 0) {
      case 1: f = KernelBySize<1>(lower, c.first); break;
      case 2: f = KernelBySize<2>(lower, c.first); break;
      case 3: f = KernelBySize<3>(lower, c.first); break;
      case 4: f = KernelBySize<4>(lower, c.first); break;
      case 5: f = KernelBySize<5>(lower, c.first); break;
      case 6: f = KernelBySize<6>(lower, c.first); break;
      default: f = KernelBySize<0>(lower, c.first); break;
    }
  }
}

void ReactionSolver::StartFill(bool diagonals) {
  // The blocks no coupling writes (the fill-in of the factors) are zeroed; the factors are gone.
  double* values = matrix_.Values();
  for (std::size_t k = 0; k < zeroRanges_.size(); k += 2)
    std::memset(values + zeroRanges_[k], 0, sizeof(double) * static_cast<std::size_t>(zeroRanges_[k + 1]));
  factorsKept_ = false;
  std::fill_n(madeSlot_, kMadeSlots, -1);
  if (!diagonals) return;
  diag_.resize(static_cast<std::size_t>(rowCount_));
  largest_ = 0.0;
}

void ReactionSolver::FillBlock(int k, bool diagonals) {
  // The lower triangle of A = J·W·Jᵀ in block row k, block by block from the pairs of nodes that meet at
  // an atom.
  double* const values = matrix_.Values();
  const Coupling* const couplings = couplings_.data();
  const FillKernel* const kernels = fillKernels_.data();
  const int end = couplingStart_[k + 1];
  for (int i = couplingStart_[k]; i < end; ++i) {
    const Coupling& c = couplings[i];
    kernels[i](slots_[c.p].rows, Response(c.q), values + c.offset, c.hp, c.hq);
  }
  if (!diagonals) return;
  const Block& b = blocks_[k];
  const std::size_t s = static_cast<std::size_t>(b.h);
  const double* d = values + diagonalOffsets_[k];
  double* const diag = diag_.data() + b.start;
  double largest = largest_;
  for (std::size_t i = 0; i < s; ++i) {
    const double v = d[i * (s + 1)];
    diag[i] = v;
    largest = std::max(largest, std::fabs(v));
  }
  largest_ = largest;
}

void ReactionSolver::FillMatrix() {
  StartFill(false);
  for (int k = 0; k < BlockCount(); ++k) FillBlock(k, false);
}

bool ReactionSolver::Factorize(double largest) {
  if (!regularised_) return matrix_.Factorize(kPivotFloor, diag_.data());  // pivots against |A_rr|
  double* values = matrix_.Values();
  for (int k = 0; k < BlockCount(); ++k) {
    const std::size_t s = static_cast<std::size_t>(blocks_[k].h);
    double* d = values + diagonalOffsets_[k];
    for (std::size_t i = 0; i < s; ++i)
      d[i * (s + 1)] += kRegularisation * (std::fabs(diag_[blocks_[k].start + i]) + kDiagonalFloor * largest);
  }
  return matrix_.Factorize(0.0, nullptr);
}

void ReactionSolver::TakeResidualBound(const std::vector<std::vector<int>>& touches) {
  boundFactor_ = rowFactor_ = 0.0;
  if (modal_ || rowCount_ == 0) return;
  // The longest sums: of the factorisation and the solves (the widths of L), of a value of A (six terms
  // per coupling of its block row), of W·Jᵀ·x at an atom (its slots' rows, each term a product of three
  // values) and of J·(W·Jᵀ·x) in a row (six terms per slot of its block).
  int couplings = 0, slots = 0, atomRows = 0, atomSlots = 0;
  for (int k = 0; k < BlockCount(); ++k) {
    couplings = std::max(couplings, couplingStart_[k + 1] - couplingStart_[k]);
    slots = std::max(slots, blocks_[k].slotEnd - blocks_[k].slotBegin);
  }
  for (const Coupling& c : couplings_)
    if (c.p != c.q && slotBlock_[c.p] == slotBlock_[c.q]) return;  // two nodes of a block on one atom
  for (const std::vector<int>& list : touches) {
    int rows = 0;
    for (int p : list) rows += slots_[p].h;
    atomRows = std::max(atomRows, rows);
    atomSlots = std::max(atomSlots, static_cast<int>(list.size()));
  }
  const double terms = 3.0 * matrix_.FactorWidth() + 10.0 + 6.0 * couplings + 2.0 + atomRows + atomSlots + 2.0 +
                       7.0 * slots + 12.0;
  const double u = std::numeric_limits<double>::epsilon();  // twice the unit round-off, to spare
  if (!(terms * u < 0.01)) return;
  rowFactor_ = 1.1 * (terms * u / (1.0 - terms * u));
  boundFactor_ = rowFactor_ * matrix_.ProductWidth();
  matrix_.ProductPattern(nearStart_, near_);
  blockSum_.resize(blocks_.size());
  blockBoundsSkips_ = 0;
}

bool ReactionSolver::ResidualWithinBound() {
  if (boundFactor_ == 0.0 || regularised_) return false;
  const std::size_t n = static_cast<std::size_t>(rowCount_);
  // Every |x_r|·√|A_rr| (√|A_rr| = 1/scale_r) within the tenth of the limit over the factor, given up at
  // the first row past it (or not a number): the rows of the largest multipliers tend to come first. The
  // same sweep takes max |x_r| and min scale_r for the bound reported.
  const double most = 0.1 * residualLimit_ / boundFactor_;
  double largest = 0.0, least = scale_[0];
  for (std::size_t i = 0; i < n; ++i) {
    const double x = std::fabs(x_[i]);
    if (!(x <= most * scale_[i])) return false;
    largest = std::max(largest, x);
    least = std::min(least, scale_[i]);
  }
  if (!BoundApplies()) return false;
  // The bound reported: the tenth of the limit, or the factor times max |x_r| over min scale_r when less.
  residual_ = std::min(0.1 * residualLimit_, boundFactor_ * largest / least);
  return true;
}

bool ReactionSolver::BoundApplies() const {
  if (boundFactor_ == 0.0 || regularised_ || !matrix_.PositivePivots()) return false;
  // (Every slot's response is its rows weighted by the atom's, a diagonal positive W.)
  for (const Slot& s : slots_)
    if (!s.weighted) return false;
  return true;
}

// The rounding of A_is (its fill, the factorisation and the solves, the product that forms the residual)
// is within rowFactor_·√A_ii·√A_ss, and it has values only where A or |L|·|Lᵀ| may have them. So the
// scaled residual of a row i of block k is within rowFactor_ times the sum of |x_s|·√A_ss over the rows
// s of the blocks of k's row of that pattern: the terms of the bound of every row (which takes
// ProductWidth of them, each at the largest) less those of the columns where row i has no values.
// (√A_ss is taken as 1/scale_s, not less; the 1.1 of the factor spares the rounding of the sums.)
// Where the multipliers of a few rows are large (the rows that hold a long chain), the bound of every
// row fails while most blocks' own bounds meet a tenth of the limit: only the others' residuals are
// formed, from W·Jᵀ·x_ (their atoms complete after the sweep). Every block within a tenth of the limit,
// by its bound or its residual, is the state the residual of every row would have reached without a
// refinement: residual_ is the largest of them and r_ holds the residuals of the blocks formed.
// Otherwise false, r_ left to be made again.
bool ReactionSolver::ResidualWithinBlockBounds() {
  const double most = 0.1 * residualLimit_;
  const int blocks = BlockCount();
  double* const sums = blockSum_.data();
  for (int k = 0; k < blocks; ++k) {
    const Block& b = blocks_[k];
    double sum = 0.0;
    for (int i = b.start; i < b.start + b.h; ++i) sum += std::fabs(x_[i]) / scale_[i];
    sums[k] = sum;
  }
  double largest = 0.0;
  int formed = 0;
  // Where most blocks' residuals had to be formed (or one missed the limit), the bounds cost more than
  // they spare: the next solves form every residual at once, until the bounds are tried again.
  const auto ends = [&](bool within) {
    if (!within || 2 * formed > blocks) blockBoundsSkips_ = kBlockBoundsSkips;
    return within;
  };
  for (int k = 0; k < blocks; ++k) {
    double near = 0.0;
    for (int q = nearStart_[k]; q < nearStart_[k + 1]; ++q) near += sums[near_[q]];
    const double bound = rowFactor_ * near;
    if (bound <= most) {
      largest = std::max(largest, bound);
      continue;
    }
    ++formed;
    MultiplyRows(k, work_, r_.data());
    const Block& b = blocks_[k];
    for (int i = b.start; i < b.start + b.h; ++i) {
      r_[i] = b_[i] - r_[i];
      const double r = std::fabs(r_[i] * scale_[i]);
      if (!(r <= most)) return ends(false);
      largest = std::max(largest, r);
    }
  }
  residual_ = largest;
  return ends(true);
}

template <bool WithRows>
void ReactionSolver::SweepResponse(const double* x, double* out) {
  work_.assign(static_cast<std::size_t>(atomCount_), strength());
  // One sweep: W·Jᵀ·x into work_ block by block; WithRows, each block's rows taken as soon as its atoms
  // are complete (every row is in a block with a slot).
  int next = 0;
  for (int k = 0; k < BlockCount(); ++k) {
    // Large models: the rows of the block a few ahead are asked for (see ElementMemory).
    const int ahead = k + static_cast<int>(ElementMemory::kAhead);
    if (!passMemory_.Empty() && ahead < BlockCount())
      for (int i = blocks_[ahead].slotBegin; i < blocks_[ahead].slotEnd; ++i)
        ElementMemory::Ask(slots_[i].rows, static_cast<std::size_t>(slots_[i].h) * sizeof(strength));
    for (int i = blocks_[k].slotBegin; i < blocks_[k].slotEnd; ++i) ApplySlotResponse(slots_[i], x, work_);
    if constexpr (WithRows)
      for (; next < readyEnd_[k]; ++next) MultiplyRows(readyOrder_[next], work_, out);
  }
}

// x_ from the factors, refined against A down to a tenth of the limit while it still gains; r_ the
// residual b − A·x_ and residual_ its largest scaled value. Where the bound of the residual that the
// factors give already meets a tenth of the limit, the residual is not formed (no refinement could
// follow): residual_ is that bound and r_ is left as it is; work_ holds W·Jᵀ·x_ either way. Where it
// fails, the blocks whose own bound meets it are spared (ResidualWithinBlockBounds).
void ReactionSolver::SolveRefined() {
  const std::size_t n = static_cast<std::size_t>(rowCount_);
  x_.assign(b_.begin(), b_.end());
  matrix_.Solve(x_.data());
  refinements_ = 0;
  if (ResidualWithinBound()) {
    SweepResponse<false>(x_.data(), nullptr);
    return;
  }
  // Whether work_ holds W·Jᵀ·x_ for the x_ of the first pass below.
  bool response = false;
  if (blockBoundsSkips_ > 0) {
    --blockBoundsSkips_;
  } else if (BoundApplies()) {
    SweepResponse<false>(x_.data(), nullptr);
    if (ResidualWithinBlockBounds()) return;
    response = true;
  }
  double previous = 0.0;
  for (int pass = 0;; ++pass) {
    refinements_ = pass;
    if (pass == 0 && response) {
      // A·x_ = J·(W·Jᵀ·x_) from the sweep made for the blocks' bounds: the products MultiplyA makes.
      for (int k = 0; k < BlockCount(); ++k) MultiplyRows(k, work_, r_.data());
    } else {
      MultiplyA(x_, r_);
    }
    residual_ = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      r_[i] = b_[i] - r_[i];
      residual_ = std::max(residual_, std::fabs(r_[i] * scale_[i]));
    }
    if (!(residual_ > 0.1 * residualLimit_) || pass == kRefinements || (pass > 0 && residual_ > 0.5 * previous))
      break;
    previous = residual_;
    matrix_.Solve(r_.data());
    for (std::size_t i = 0; i < n; ++i) x_[i] += r_[i];
  }
}

bool ReactionSolver::Solve(std::vector<strength>& g, RowRhs& rhs, double goalPrecision, bool writeReactions,
                           bool keepRows) {
  inconsistent_.clear();
  residual_ = 0.0;
  residualLimit_ = 0.0;
  if (rowCount_ == 0) return true;
  // (An element makes its node reactions from its active rows: the rows the AllRows structure takes.)
  assert(!writeReactions || mode_ == AllRows);
  const std::size_t n = static_cast<std::size_t>(rowCount_);

  // The passes, the rows, the right-hand side and A. Rows equal to those kept with the factorised matrix
  // (the same positions, e.g. an evaluation after the velocity correction) keep its factors.
  passFailed_ = false;
  const bool keep = keepRows || bounded_;
  const bool kept = GatherAndFill(g, rhs, keep);
  if (passFailed_) return false;
  const double largest = largest_;
  double bMax = 0.0;
  if (!kept) {
    rowsKept_ = false;
    // Residuals are measured on the equilibrated system (rows scaled by 1/√A_rr), which makes the test
    // independent of the rows' units.
    scale_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double scale = 1.0 / std::sqrt(std::fabs(diag_[i]) + kDiagonalFloor * largest);
      scale_[i] = scale;
      bMax = std::max(bMax, std::fabs(b_[i] * scale));
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) bMax = std::max(bMax, std::fabs(b_[i] * scale_[i]));
  }
  residualLimit_ = goalPrecision * (1.0 + bMax);
  // A is factorised as it is while every pivot keeps a fair part of its diagonal value and the solution
  // meets the limit. A cancelled pivot or a missed limit shows redundant rows: from then on, while the
  // structure holds, the regularised matrix is factorised.
  bool factored = false;
  const bool usable = largest > 0.0 && std::isfinite(largest);
  for (bool reuse = kept;; reuse = false) {
    factored = usable && (reuse || Factorize(largest));
    if (factored) {
      SolveRefined();
    } else {
      r_ = b_;
      residual_ = bMax;
    }
    if (!usable || regularised_ || (factored && residual_ <= residualLimit_)) break;
    regularised_ = true;
    FillMatrix();
  }
  factorsKept_ = factored;
  // The first sweep copied the rows to keep.
  if (factored && keep) rowsKept_ = true;
  // Rows that lost rank: the least-squares solution serves for errors, and for accelerations while the
  // residual is that of a rank drop at a point.
  bool holds = residual_ <= residualLimit_;
  if (factored && !holds && regularised_) {
    if (!rhs.MustHold()) {
      holds = true;
    } else {
      // The residual left, in the rows' own units, against their largest acceleration term (asked of
      // the elements only here: the passes that made the terms are those of this solve).
      termSize_.resize(n);
      for (const Block& b : blocks_) rhs.TermSizes(*b.element, b.rows, b.h, termSize_.data() + b.start);
      double left = 0.0, terms = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        left = std::max(left, std::fabs(r_[i]));
        terms = std::max(terms, termSize_[i]);
      }
      holds = left <= kRankDrop * terms;
    }
  }
  if (!factored || !holds) {
    for (const Block& b : blocks_) {
      bool bad = !factored;
      for (std::size_t i = 0; i < static_cast<std::size_t>(b.h) && !bad; ++i)
        bad = !(std::fabs(r_[b.start + i] * scale_[b.start + i]) <= residualLimit_);
      if (bad) inconsistent_.push_back(b.element);
    }
    return false;
  }

  // The residual check left W·Jᵀ·x in work_; bounds that move x make it again.
  if (writeReactions && bounded_ && ApplyBounds()) {
    ApplyResponse(x_.data(), g);
  } else {
    for (std::size_t a = 0; a < work_.size(); ++a) {
      g[a].force += work_[a].force;
      g[a].moment += work_[a].moment;
    }
  }
  if (writeReactions) WriteReactions(x_.data(), true);
  return true;
}

void ReactionSolver::WriteReactions(const double* x, bool diagonals) {
  for (int k = 0; k < BlockCount(); ++k) {
    const Block& b = blocks_[k];
    reactionMemory_.Ask(k + ElementMemory::kAhead);
    KVCBase& e = *b.element;
    // (The blocks before the first difference of the first sweep are still watched.)
    if (!rowsKept_) e.EndRowsWatch(this);
    const double* xb = x + b.start;
    if (b.whole) {
      // (A copy of a few values in line: a call of the library's copy costs more.)
      const double* d = diag_.data() + b.start;
      BySize(b.h, [&](auto size) {
        const int h = Rows(size, b.h);
#pragma GCC unroll 6
        for (int i = 0; i < h; ++i) e.reactions.v[i] = xb[i];
        if (diagonals)
#pragma GCC unroll 6
          for (int i = 0; i < h; ++i) e.rowDiagonal.v[i] = d[i];
      });
    } else {
      for (std::size_t i = 0; i < static_cast<std::size_t>(b.h); ++i) {
        e.reactions.v[b.rows[i]] = xb[i];
        if (diagonals) e.rowDiagonal.v[b.rows[i]] = diag_[b.start + i];
      }
    }
    // The nodes' reactions are made from these and the element's rows when read (the rows taken are
    // its active ones).
    e.LeaveNodeReactions();
  }
}

void ReactionSolver::ApplyReactions(std::vector<strength>& g) {
  x_.assign(static_cast<std::size_t>(rowCount_), 0.0);
  for (const Block& b : blocks_)
    for (std::size_t i = 0; i < static_cast<std::size_t>(b.h); ++i) x_[b.start + i] = b.element->reactions.v[b.rows[i]];
  ApplyResponse(x_.data(), g);
  WriteReactions(x_.data(), false);
}

bool ReactionSolver::ApplyBounds() {
  const std::size_t n = static_cast<std::size_t>(rowCount_);
  lower_.assign(n, 0.0);
  upper_.assign(n, 0.0);
  hasLower_.assign(n, 0);
  hasUpper_.assign(n, 0);
  bool any = false;
  for (const Block& b : blocks_) {
    KVCBase& e = *b.element;
    if ((e.kvcFlags & (KVC_SWITCHING | KVC_ITERATED)) == 0) continue;
    for (std::size_t i = 0; i < static_cast<std::size_t>(b.h); ++i) {
      bool hl = false, hu = false;
      double lo = 0.0, up = 0.0;
      e.GetRowBounds(b.rows[i], hl, lo, hu, up);
      const std::size_t k = b.start + i;
      hasLower_[k] = hl;
      hasUpper_[k] = hu;
      lower_[k] = lo;
      upper_[k] = up;
      any = any || hl || hu;
    }
  }
  if (!any) return false;
  free_ = x_;
  heldRows_.clear();
  held_.clear();
  for (std::size_t pass = 0; pass <= n; ++pass) {
    bool added = false;
    for (std::size_t k = 0; k < n; ++k) {
      if (std::find(heldRows_.begin(), heldRows_.end(), static_cast<int>(k)) != heldRows_.end()) continue;
      const double x = x_[k];
      if (hasLower_[k] && x < lower_[k] - 1e-12 * (1.0 + std::fabs(lower_[k]))) {
        heldRows_.push_back(static_cast<int>(k));
        held_.push_back(lower_[k]);
        added = true;
      } else if (hasUpper_[k] && x > upper_[k] + 1e-12 * (1.0 + std::fabs(upper_[k]))) {
        heldRows_.push_back(static_cast<int>(k));
        held_.push_back(upper_[k]);
        added = true;
      }
    }
    if (!added) return pass > 0;
    // x = x_free + Z·μ with Z the held rows' columns of A⁻¹, μ such that the held rows take their bounds.
    const std::size_t m = heldRows_.size();
    columns_.assign(n * m, 0.0);
    for (std::size_t j = 0; j < m; ++j) {
      unit_.assign(n, 0.0);
      unit_[heldRows_[j]] = 1.0;
      matrix_.Solve(unit_.data());
      for (std::size_t k = 0; k < n; ++k) columns_[k * m + j] = unit_[k];
    }
    // Dense solve of S·μ = bound − x_free over the held rows (partial pivoting).
    small_.assign(m * (m + 1), 0.0);
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t j = 0; j < m; ++j) small_[i * (m + 1) + j] = columns_[heldRows_[i] * m + j];
      small_[i * (m + 1) + m] = held_[i] - free_[heldRows_[i]];
    }
    for (std::size_t c = 0; c < m; ++c) {
      std::size_t pivot = c;
      for (std::size_t r = c + 1; r < m; ++r)
        if (std::fabs(small_[r * (m + 1) + c]) > std::fabs(small_[pivot * (m + 1) + c])) pivot = r;
      if (pivot != c)
        for (std::size_t j = 0; j <= m; ++j) std::swap(small_[c * (m + 1) + j], small_[pivot * (m + 1) + j]);
      const double d = small_[c * (m + 1) + c];
      if (d == 0.0) continue;
      for (std::size_t r = 0; r < m; ++r) {
        if (r == c) continue;
        const double f = small_[r * (m + 1) + c] / d;
        if (f == 0.0) continue;
        for (std::size_t j = c; j <= m; ++j) small_[r * (m + 1) + j] -= f * small_[c * (m + 1) + j];
      }
    }
    x_ = free_;
    for (std::size_t j = 0; j < m; ++j) {
      const double d = small_[j * (m + 1) + j];
      const double mu = d != 0.0 ? small_[j * (m + 1) + m] / d : 0.0;
      for (std::size_t k = 0; k < n; ++k) x_[k] += columns_[k * m + j] * mu;
    }
    for (std::size_t j = 0; j < m; ++j) x_[heldRows_[j]] = held_[j];
  }
  return true;
}
