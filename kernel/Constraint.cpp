#include "kernel/Constraint.h"

#include "storage/BinaryEncoding.h"
#include "storage/MemStream.h"
#include "kernel/ProjectRun.h"
#include "kernel/StrengthPairs.h"
#include "numerics/BlockSizes.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

// ---- ConstraintNode ---------------------------------------------------------------------------------

ConstraintNode::ConstraintNode() { local.rotation.SetZero(); }

void ConstraintNode::SetSweptRows(strength* world, strength* reference, int m) {
  rowCount = m;
  generalisedIsReference = false;
  responseIsWeighted = false;
  worldRow.Set(world, m);
  referenceRow.Set(reference, m);
  std::fill_n(world, m, strength());
  std::fill_n(reference, m, strength());
}

void ConstraintNode::SetOtherRows(int m) {
  for (auto* rows : {&generalisedRow, &responseRow}) rows->assign(m, strength());
  generalisedModal.clear();
  generalisedModal.resize(m);
  responseModal.clear();
  responseModal.resize(m);
}

strength ConstraintNode::BodyRow(int r) const { return VxM(worldRow[r], atom->GetRotation()); }

strength ConstraintNode::ResponseRow(int r) const {
  return responseIsWeighted ? atom->ApplyInverseMass(referenceRow[r]) : responseRow[r];
}

double RowValues::MaxAbs() const {
  double m = 0.0;
  for (int i = 0; i < n; ++i) {
    const double a = std::fabs(v[i]);
    if (a > m) m = a;
  }
  return m;
}

// ---- KVCBase: base behaviour of the virtual operations ----------------------------------------------

KVCBase::KVCBase() = default;
KVCBase::~KVCBase() { FreeNodes(); }

void KVCBase::FreeBlock::operator()(void* p) const { ::operator delete(p, std::align_val_t{alignof(ConstraintNode)}); }

namespace {
// An element's per-row value arrays, in the order of its block: the values of the passes, the reactions
// and row diagonals, the kept copies.
std::array<RowValues*, 9> PerRowValues(KVCBase& e) {
  return {&e.posErrors, &e.velErrors, &e.ownAccTerms, &e.atomAccTerms, &e.subtractedAccTerms,
          &e.reactions, &e.rowDiagonal, &e.keptPosErrors, &e.keptVelErrors};
}
}  // namespace

void KVCBase::FreeNodes() {
  for (ConstraintNode& node : Nodes()) node.~ConstraintNode();
  nodes_ = nullptr;
  rowFlags_ = nullptr;
  nodeCount_ = 0;
  nodeReactionsLeft_ = false;
  for (RowValues* v : PerRowValues(*this)) v->Set(nullptr, 0);
  block_.reset();
}

bool KVCBase::Compute() { return true; }
bool KVCBase::HasFlaggedBlock() { return false; }
bool KVCBase::TouchesBlock(const SolverBlock*) { return false; }
bool KVCBase::TouchesOtherBlock(const SolverBlock*) { return false; }
bool KVCBase::AssembleJacobian(SolverBlock*) { return true; }
bool KVCBase::CalcDerivatives(int, int, int) { return true; }
void KVCBase::FreeWork() {}
void KVCBase::HoldForces(bool) {}
void KVCBase::ReleaseForces() {}

void KVCBase::GetIterationChange(double& now, double& before) {
  iteratedValue = 0.0;
  now = 0.0;
  before = 0.0;
}

bool KVCBase::CalcSwitchForces() { return true; }
void KVCBase::TryStick() {}
bool KVCBase::CheckLimits() { return true; }
bool KVCBase::CheckStep(double) { return true; }
void KVCBase::ApplySwitch(double) {}
bool KVCBase::AdjustReactions() { return true; }

void KVCBase::GetRowBounds(int, bool& hasLower, double& lower, bool& hasUpper, double& upper) {
  hasLower = false;
  lower = 0.0;
  hasUpper = false;
  upper = 0.0;
}

void KVCBase::UpdateAttachPoints() {
  for (ConstraintNode& node : Nodes()) {
    if (node.atom != nullptr) node.worldPoint = TransPoint(node.atom->GetTrans(), node.local.origin);
  }
}

bool KVCBase::calcJacobianVirtual() { return true; }
bool KVCBase::calcErrPosVirtual() { return true; }
bool KVCBase::calcErrVelVirtual() { return true; }
bool KVCBase::calcAccTermsVirtual() { return true; }
void KVCBase::KeepState() {}
void KVCBase::ClearKeptState() {}
void KVCBase::ClearState() {}

// ---- structure --------------------------------------------------------------------------------------

void KVCBase::Allocate(int n, int m) {
  assert(n >= 0 && m >= 0);
  RowsChanged();
  FreeNodes();
  rowCount_ = m;
  // One block, in the order the sweeps over the elements read it: the node records, the row flags, the
  // per-row values of the passes, the reactions and row diagonals and the kept copies, then per node its
  // world and reference rows. The arrays that rigid atoms leave unused (generalised and response rows
  // and their modal parts) are made by the Jacobian pass for the nodes that need them: a project opened
  // and never run makes none, and a run of rigid bodies only.
  const std::array<RowValues*, 9> values = PerRowValues(*this);
  constexpr std::size_t kValues = std::tuple_size_v<decltype(values)>;
  const std::size_t nodes = static_cast<std::size_t>(n), rows = static_cast<std::size_t>(m);
  const std::size_t flagBytes = (rows * sizeof(std::int32_t) + sizeof(double) - 1) / sizeof(double) * sizeof(double);
  const std::size_t valueBytes = kValues * rows * sizeof(double);
  static_assert(alignof(strength) <= sizeof(double));
  const std::size_t bytes = nodes * sizeof(ConstraintNode) + flagBytes + valueBytes + 2 * nodes * rows * sizeof(strength);
  if (bytes > 0) {
    block_.reset(::operator new(bytes, std::align_val_t{alignof(ConstraintNode)}));
    char* at = static_cast<char*>(block_.get());
    nodes_ = reinterpret_cast<ConstraintNode*>(at);
    for (std::size_t i = 0; i < nodes; ++i) new (nodes_ + i) ConstraintNode();
    nodeCount_ = n;
    at += nodes * sizeof(ConstraintNode);
    rowFlags_ = reinterpret_cast<std::int32_t*>(at);
    std::fill_n(rowFlags_, rows, 0);
    at += flagBytes;
    auto* doubles = reinterpret_cast<double*>(at);
    std::fill_n(doubles, kValues * rows, 0.0);
    for (RowValues* v : values) {
      v->Set(doubles, m);
      doubles += rows;
    }
    auto* strengths = reinterpret_cast<strength*>(doubles);
    for (ConstraintNode& node : Nodes()) {
      node.owner = this;
      node.SetSweptRows(strengths, strengths + rows, m);
      strengths += 2 * rows;
    }
  }
}

std::int32_t& KVCBase::RowFlags(int r) {
  assert(r >= 0 && r < rowCount_);
  // (A flag given out to be changed: the node reactions left by the last solve are made over its rows.)
  MakeNodeReactions();
  return rowFlags_[r];
}

std::int32_t KVCBase::RowFlags(int r) const {
  assert(r >= 0 && r < rowCount_);
  return rowFlags_[r];
}

// ---- passes -----------------------------------------------------------------------------------------

namespace {
// The per-row vectors of the passes are short: zeroed in place.
// Written out for the usual row counts: a call of the library's fill costs more than these few stores.
[[gnu::always_inline]] inline void Zero(RowValues& v) {
  double* p = v.v;
  switch (v.n) {
    case 8: p[7] = 0.0; [[fallthrough]];
    case 7: p[6] = 0.0; [[fallthrough]];
    case 6: p[5] = 0.0; [[fallthrough]];
    case 5: p[4] = 0.0; [[fallthrough]];
    case 4: p[3] = 0.0; [[fallthrough]];
    case 3: p[2] = 0.0; [[fallthrough]];
    case 2: p[1] = 0.0; [[fallthrough]];
    case 1: p[0] = 0.0; [[fallthrough]];
    case 0: return;
    default: std::fill_n(p, v.n, 0.0);
  }
}
}  // namespace

bool KVCBase::UpdatePositionErrors() {
  if (posErrorsValid_) return true;
  for (ConstraintNode& node : Nodes()) {
    const trans& T = node.atom->GetTrans();
    node.arm = MxV(T.rotation, node.local.origin);
    node.position = T.origin + node.arm;
  }
  Zero(posErrors);
  posErrorsValid_ = calcErrPosVirtual();
  return posErrorsValid_;
}

namespace {
// The rows of a watched element before its Jacobian pass (KVCBase::RowsVersion): per node its atom-kind
// flags; the runs of active rows of its generalised and, unless weighted, response rows one after
// another.
struct RowCopy {
  std::vector<strength> rows;
  std::vector<unsigned char> kinds;
};
thread_local RowCopy rowCopy;

unsigned char KindOf(const ConstraintNode& node) {
  return static_cast<unsigned char>((node.generalisedIsReference ? 1 : 0) | (node.responseIsWeighted ? 2 : 0));
}

// f(first, count) for every run of active rows; all: every row is active (one run).
template <class F>
void ForActiveRuns(const std::int32_t* flags, int rows, bool all, F f) {
  if (all) {
    f(0, rows);
    return;
  }
  for (int r = 0; r < rows;) {
    if ((flags[r] & ROW_ACTIVE) == 0) {
      ++r;
      continue;
    }
    int end = r + 1;
    while (end < rows && (flags[end] & ROW_ACTIVE) != 0) ++end;
    f(r, end - r);
    r = end;
  }
}

bool AllActive(const std::int32_t* flags, int rows) {
  std::int32_t all = ROW_ACTIVE;
  for (int r = 0; r < rows; ++r) all &= flags[r];
  return all != 0;
}
}  // namespace

// The watched rows run by run: kind(k, flags) for node k (false stops the walk) and then run(rows,
// count) for each run of its active generalised rows and, unless weighted, response rows, in the order
// they are copied. False when a call said stop.
template <class Kind, class Run>
bool KVCBase::ForWatchedRows(Kind kind, Run run) const {
  const bool all = AllActive(rowFlags_, rowCount_);
  bool going = true;
  for (std::size_t k = 0; k < static_cast<std::size_t>(nodeCount_) && going; ++k) {
    const ConstraintNode& node = nodes_[k];
    if (!kind(k, KindOf(node))) return false;
    const strength* generalised = node.GeneralisedRows();
    const strength* response = node.responseIsWeighted ? nullptr : node.responseRow.data();
    ForActiveRuns(rowFlags_, rowCount_, all, [&](int first, int count) {
      going = going && run(generalised + first, count);
      if (response) going = going && run(response + first, count);
    });
  }
  return going;
}

void KVCBase::CopyRows() const {
  RowCopy& c = rowCopy;
  const std::size_t most = 2 * static_cast<std::size_t>(nodeCount_) * static_cast<std::size_t>(rowCount_);
  if (c.rows.size() < most) c.rows.resize(most);
  c.kinds.resize(static_cast<std::size_t>(nodeCount_));
  strength* out = c.rows.data();
  ForWatchedRows([&c](std::size_t k, unsigned char kind) { return c.kinds[k] = kind, true; },
                 [&out](const strength* rows, int count) { return out = std::copy_n(rows, count, out), true; });
}

bool KVCBase::RowsAsCopied() const {
  const RowCopy& c = rowCopy;
  const strength* in = c.rows.data();
  return ForWatchedRows([&c](std::size_t k, unsigned char kind) { return c.kinds[k] == kind; },
                        [&in](const strength* rows, int count) {
                          const bool same = std::memcmp(rows, in, sizeof(strength) * static_cast<std::size_t>(count)) == 0;
                          in += count;
                          return same;
                        });
}

namespace {
// The modal parts of a node's active rows into its chunk arrays (six modal coordinates per chunk).
void PackChunks(ConstraintNode& node, int chunks) {
  const std::size_t m = static_cast<std::size_t>(node.rowCount);
  const std::size_t n = m * static_cast<std::size_t>(chunks);
  if (node.chunkRows.size() != n) node.chunkRows.assign(n, strength());
  if (node.chunkResponse.size() != n) node.chunkResponse.assign(n, strength());
  for (std::size_t r = 0; r < m; ++r) {
    const DVector& g = node.generalisedModal[r];
    const DVector& w = node.responseModal[r];
    const std::size_t h = g.Size();
    for (std::size_t c = 0; c < static_cast<std::size_t>(chunks); ++c) {
      double a[6] = {}, b[6] = {};
      for (std::size_t k = 0; k < 6 && 6 * c + k < h; ++k) {
        a[k] = g[static_cast<unsigned>(6 * c + k)];
        b[k] = w[static_cast<unsigned>(6 * c + k)];
      }
      node.chunkRows[c * m + r] = strength(vector3(a[0], a[1], a[2]), vector3(a[3], a[4], a[5]));
      node.chunkResponse[c * m + r] = strength(vector3(b[0], b[1], b[2]), vector3(b[3], b[4], b[5]));
    }
  }
}
}  // namespace

bool KVCBase::UpdateJacobian() {
  if (jacobianValid_) return true;
  // The node reactions left by the last solve are made from its rows, before they are made again.
  MakeNodeReactions();
  const bool watched = rowsWatcher_ != nullptr;
  if (watched) {
    // The watch copies the generalised and response rows of a node not yet known to use the reference
    // rows (before its first pass): made as zeros for it.
    for (ConstraintNode& node : Nodes()) {
      if (!(node.generalisedIsReference && node.responseIsWeighted) && !node.HasOtherRows()) node.SetOtherRows(rowCount_);
    }
    CopyRows();
  }
  if (!calcJacobianVirtual()) {
    RowsChanged();
    return false;
  }
  for (ConstraintNode& node : Nodes()) {
    // An atom whose generalised row is the reference row is given no generalised array to copy into, one
    // whose response is the weighted reference row no response array: a rigid atom is given neither.
    // Written only when they change: the record's first line, which holds them, then stays clean.
    IAtom& atom = *node.atom;
    if (const bool g = atom.GeneralisedIsReference(); node.generalisedIsReference != g) node.generalisedIsReference = g;
    if (const bool w = atom.ResponseIsWeighted(); node.responseIsWeighted != w) node.responseIsWeighted = w;
    if (node.generalisedIsReference && node.responseIsWeighted) continue;
    if (!node.HasOtherRows()) node.SetOtherRows(rowCount_);
    atom.SolveAccelerations(rowCount_, rowFlags_, ROW_ACTIVE, node.referenceRow.data(),
                            node.generalisedIsReference ? nullptr : node.generalisedRow.data(), node.generalisedModal.data(),
                            node.responseIsWeighted ? nullptr : node.responseRow.data(), node.responseModal.data());
    if (const ModalNodeAtom* modal = atom.AsModalNode()) PackChunks(node, modal->Owner()->ChunkCount());
  }
  if (watched) {
    if (!RowsAsCopied()) RowsChanged();
  } else {
    ++rowsVersion_;
  }
  jacobianValid_ = true;
  return true;
}

bool KVCBase::UpdateVelocityErrors() {
  if (velErrorsValid_) return true;
  // A node's velocity v + ω × arm (the atom's PointVelocity): a valid position pass left the arms of
  // these positions, which need not be made again.
  if (posErrorsValid_) {
    for (ConstraintNode& node : Nodes()) {
      const IAtom& atom = *node.atom;
      node.velocity = atom.GetVelocity() + VvV(atom.GetOmega(), node.arm);
    }
  } else {
    for (ConstraintNode& node : Nodes()) node.atom->PointVelocity(node.local.origin, node.velocity);
  }
  Zero(velErrors);
  velErrorsValid_ = calcErrVelVirtual();
  return velErrorsValid_;
}

namespace {
// The node's centripetal acceleration ω × (ω × arm) (IAtom::MixedProduct's terms).
vector3 NodeCentripetal(const ConstraintNode& node) {
  const vector3& w = node.atom->GetOmega();
  return VvV(w, VvV(w, node.arm));
}
}  // namespace

bool KVCBase::UpdateAccTerms() {
  if (accTermsValid_) return true;
  Zero(ownAccTerms);
  Zero(subtractedAccTerms);
  if (!calcAccTermsVirtual()) return false;
  double* terms = atomAccTerms.v;
  // The usual element, two nodes on bodies without modal coordinates: each row's term in one go, the
  // same sum as below ((0 + node 0's part) + node 1's part; 0 for a row that is not active).
  if (nodeCount_ == 2 && nodes_[0].atom->AsModalNode() == nullptr && nodes_[1].atom->AsModalNode() == nullptr) {
    const vector3 c0 = NodeCentripetal(nodes_[0]);
    const vector3 c1 = NodeCentripetal(nodes_[1]);
    const strength* w0 = nodes_[0].worldRow.data();
    const strength* w1 = nodes_[1].worldRow.data();
    const std::int32_t* flags = rowFlags_;
    const int m = rowCount_;
    for (int r = 0; r < m; ++r) {
      double t = 0.0;
      if ((flags[r] & ROW_ACTIVE) != 0) {
        t += VxV(w0[r].force, c0);
        t += VxV(w1[r].force, c1);
      }
      terms[r] = t;
    }
    accTermsValid_ = true;
    return true;
  }
  const bool all = AllActive(rowFlags_, rowCount_);
  Zero(atomAccTerms);
  for (ConstraintNode& node : Nodes()) {
    // The node's centripetal acceleration, once per node.
    const vector3 centripetal = NodeCentripetal(node);
    const strength* world = node.worldRow.data();
    if (all) {
      for (int r = 0; r < rowCount_; ++r) terms[r] += VxV(world[r].force, centripetal);
    } else {
      for (int r = 0; r < rowCount_; ++r)
        if ((rowFlags_[r] & ROW_ACTIVE) != 0) terms[r] += VxV(world[r].force, centripetal);
    }
    // A node of a flexible body: the velocity-product part of the node frame's own acceleration.
    if (const ModalNodeAtom* modal = node.atom->AsModalNode()) {
      const strength& k = modal->VelocityTerms();
      for (int r = 0; r < rowCount_; ++r) {
        if ((rowFlags_[r] & ROW_ACTIVE) == 0) continue;
        const strength& W = node.worldRow[r];
        atomAccTerms.v[r] += VxV(W.force, k.force) + VxV(W.moment + VvV(node.arm, W.force), k.moment);
      }
    }
  }
  accTermsValid_ = true;
  return true;
}

void KVCBase::InvalidatePasses() {
  jacobianValid_ = posErrorsValid_ = velErrorsValid_ = accTermsValid_ = false;
}

void KVCBase::ZeroNodeForces(bool appliedOnly) {
  if (!appliedOnly) nodeReactionsLeft_ = false;
  for (ConstraintNode& node : Nodes()) {
    node.appliedForce.SetZero();
    if (appliedOnly) continue;
    node.switchForce.SetZero();
    node.reaction.SetZero();
  }
}

void KVCBase::ResetState(bool appliedOnly) {
  InvalidatePasses();
  Zero(posErrors);
  Zero(velErrors);
  iteratedValue = 0.0;
  ClearState();
  ZeroNodeForces(appliedOnly);
}

void KVCBase::ResetAtSamePositions(bool sameVelocities, bool appliedOnly) {
  if (!sameVelocities) ResetVelocityPasses();
  iteratedValue = 0.0;
  ZeroNodeForces(appliedOnly);
}

void KVCBase::ResetVelocityPasses() {
  velErrorsValid_ = accTermsValid_ = false;
  Zero(velErrors);
}

void KVCBase::StoreKept() {
  keptPosErrors = posErrors;
  keptVelErrors = velErrors;
  keptIteratedValue = iteratedValue;
  KeepState();
}

void KVCBase::ClearKept() {
  keptPosErrors.Fill(0.0);
  keptVelErrors.Fill(0.0);
  keptIteratedValue = 0.0;
  ClearKeptState();
}

void KVCBase::ClearReactions() {
  nodeReactionsLeft_ = false;
  for (ConstraintNode& node : Nodes()) node.reaction.SetZero();
}

// The sums of the reaction solve's sweep (ReactionSolver::WriteReactions wrote the reactions of the rows
// it took, the active ones), in its order: row by row from the first, two values at a time.
void KVCBase::SumNodeReactions() {
  nodeReactionsLeft_ = false;
  const double* lambda = reactions.v;
  const bool all = AllActive(rowFlags_, rowCount_);
  for (ConstraintNode& node : Nodes()) {
    const strength* world = node.worldRow.data();
    strength_pairs::Pairs sum;
    if (all) {
      block_sizes::BySize(rowCount_, [&](auto size) {
        const int m = block_sizes::Rows(size, rowCount_);
#pragma GCC unroll 6
        for (int r = 0; r < m; ++r) sum.AddScaled(world[r], lambda[r]);
      });
    } else {
      for (int r = 0; r < rowCount_; ++r)
        if ((rowFlags_[r] & ROW_ACTIVE) != 0) sum.AddScaled(world[r], lambda[r]);
    }
    sum.StoreTo(node.reaction);
  }
}

// ---- switching --------------------------------------------------------------------------------------

void KVCBase::StructureChanged() {
  RowsChanged();
  if (model_ != nullptr) model_->ResetStructure();
}

void KVCBase::SwitchOff() {
  if ((kvcFlags & KVC_ENABLED) == 0) return;
  kvcFlags &= ~KVC_ENABLED;
  InvalidatePasses();
  keptPosErrors.Fill(0.0);
  keptVelErrors.Fill(0.0);
  keptIteratedValue = 0.0;
  ClearKeptState();
  StructureChanged();
}

void KVCBase::SwitchOn() {
  if ((kvcFlags & KVC_ENABLED) != 0) return;
  kvcFlags |= KVC_ENABLED;
  InvalidatePasses();
  keptPosErrors.Fill(0.0);
  keptVelErrors.Fill(0.0);
  keptIteratedValue = 0.0;
  ClearKeptState();
  StructureChanged();
}

void KVCBase::DisableRow(int row) {
  std::int32_t& f = RowFlags(row);
  if ((f & ROW_ACTIVE) == 0) return;
  f &= ~ROW_ACTIVE;
  InvalidatePasses();
  StructureChanged();
}

void KVCBase::EnableRow(int row) {
  std::int32_t& f = RowFlags(row);
  if ((f & ROW_ACTIVE) != 0) return;
  f |= ROW_ACTIVE;
  InvalidatePasses();
  StructureChanged();
}

// ---- error maxima -----------------------------------------------------------------------------------

namespace {
double MaxOver(const RowValues& values, const std::int32_t* rowFlags, int rows, std::int32_t mask) {
  double m = 0.0;
  for (int r = 0; r < rows; ++r) {
    if ((rowFlags[r] & mask) != 0) m = std::max(m, std::fabs(values.v[r]));
  }
  return m;
}
}  // namespace

double KVCBase::MaxPosErrorA() const { return MaxOver(posErrors, rowFlags_, rowCount_, ROW_CLASS_A); }
double KVCBase::MaxPosErrorB() const { return MaxOver(posErrors, rowFlags_, rowCount_, ROW_CLASS_B); }
double KVCBase::MaxVelErrorA() const { return MaxOver(velErrors, rowFlags_, rowCount_, ROW_CLASS_A | ROW_VELOCITY_LEVEL); }
double KVCBase::MaxVelErrorB() const { return MaxOver(velErrors, rowFlags_, rowCount_, ROW_CLASS_B); }

// ---- ElementMemory ----------------------------------------------------------------------------------

void ElementMemory::Ask(const void* p, std::size_t bytes) {
  if (bytes == 0) return;
  const char* c = static_cast<const char*>(p);
  for (std::size_t o = 0; o < bytes; o += 64) __builtin_prefetch(c + o);
  __builtin_prefetch(c + bytes - 1);
}

void ElementMemory::Record(const std::vector<KVCBase*>& elements, Kind kind) {
  Clear();
  if (elements.size() < kFrom) return;
  start_.reserve(elements.size() + 1);
  start_.push_back(0);
  constexpr std::uintptr_t kLine = 64;
  // The element's ranges as [first line, last line] addresses.
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> lines;
  for (std::size_t k = 0; k < elements.size(); ++k) {
    const KVCBase& e = *elements[k];
    lines.clear();
    const auto add = [&](const void* p, std::size_t bytes) {
      if (p == nullptr || bytes == 0) return;
      const auto a = reinterpret_cast<std::uintptr_t>(p);
      lines.emplace_back(a & ~(kLine - 1), (a + bytes - 1) & ~(kLine - 1));
    };
    const std::size_t values = static_cast<std::size_t>(e.RowCount()) * sizeof(double);
    const std::size_t rows = static_cast<std::size_t>(e.RowCount()) * sizeof(strength);
    const std::size_t flags = static_cast<std::size_t>(e.RowCount()) * sizeof(std::int32_t);
    add(&e, sizeof(KVCBase));
    if (kind == Passes || kind == Sweep) {
      const std::span<const std::byte> own = e.SweptState();
      add(own.data(), own.size());
      add(e.RowFlagData(), flags);
      for (const RowValues* v : {&e.posErrors, &e.velErrors, &e.ownAccTerms, &e.atomAccTerms, &e.subtractedAccTerms})
        add(v->v, values);
    } else if (kind == Reactions) {
      add(e.reactions.v, values);
      add(e.rowDiagonal.v, values);
    } else if (kind == Records) {
      add(e.RowFlagData(), flags);
      add(e.reactions.v, values);
    } else {
      add(e.posErrors.v, values);
      add(e.velErrors.v, values);
    }
    // (The reactions' sweep reads no node: the elements make their nodes' reactions when read.)
    for (int j = 0; kind != Reactions && j < e.NodeCount(); ++j) {
      const ConstraintNode& node = e.Node(j);
      // The node's record up to the last member the sweep reads (the passes: its motion; the forces:
      // the forces it zeroes and takes).
      const char* start = reinterpret_cast<const char*>(&node);
      const auto upTo = [start](const auto& member) {
        return static_cast<std::size_t>(reinterpret_cast<const char*>(&member + 1) - start);
      };
      if (kind == Passes) {
        add(&node, upTo(node.velocity));
        add(node.worldRow.data(), rows);
        add(node.referenceRow.data(), rows);
      } else if (kind == Sweep) {
        // (The rows are made into lent arrays: mvkGearModel::SweepWithoutReactions.)
        add(&node, upTo(node.velocity));
        add(&node.appliedForce, sizeof(strength));
      } else {
        add(&node, upTo(node.switchForce));
        if (kind == Records) add(node.worldRow.data(), rows);
      }
    }
    std::sort(lines.begin(), lines.end());
    for (std::size_t i = 0; i < lines.size();) {
      std::uintptr_t first = lines[i].first, last = lines[i].second;
      for (++i; i < lines.size() && lines[i].first <= last + 2 * kLine; ++i) last = std::max(last, lines[i].second);
      for (; first <= last; first += 64 * kLine) {
        const std::uintptr_t count = std::min<std::uintptr_t>(64, (last - first) / kLine + 1);
        ranges_.push_back(static_cast<std::size_t>(first | (count - 1)));
      }
    }
    start_.push_back(static_cast<unsigned>(ranges_.size()));
  }
}

void ElementMemory::Ask(std::size_t k) const {
  if (k + 1 >= start_.size()) return;
  // A range's lines are asked for straight on from its last one (its count less one, 0 to 63, chooses
  // where to enter): a sweep asks for a few dozen lines an element in ranges of a few lines, and a loop
  // per line would cost several instructions a request.
#define ELEMENT_MEMORY_LINE(n)         \
  case n:                              \
    __builtin_prefetch(c + 64 * (n)); \
    [[fallthrough]];
  const std::size_t* range = ranges_.data() + start_[k];
  const std::size_t* const end = ranges_.data() + start_[k + 1];
  for (; range != end; ++range) {
    // (The record's own bytes as the address: its count lies within the range's first line, and every
    // address asked for lies in the line meant.)
    const char* const c = reinterpret_cast<const char*>(*range);
    switch (*range & 63) {
      ELEMENT_MEMORY_LINE(63) ELEMENT_MEMORY_LINE(62) ELEMENT_MEMORY_LINE(61) ELEMENT_MEMORY_LINE(60) ELEMENT_MEMORY_LINE(59) ELEMENT_MEMORY_LINE(58)
      ELEMENT_MEMORY_LINE(57) ELEMENT_MEMORY_LINE(56) ELEMENT_MEMORY_LINE(55) ELEMENT_MEMORY_LINE(54) ELEMENT_MEMORY_LINE(53) ELEMENT_MEMORY_LINE(52)
      ELEMENT_MEMORY_LINE(51) ELEMENT_MEMORY_LINE(50) ELEMENT_MEMORY_LINE(49) ELEMENT_MEMORY_LINE(48) ELEMENT_MEMORY_LINE(47) ELEMENT_MEMORY_LINE(46)
      ELEMENT_MEMORY_LINE(45) ELEMENT_MEMORY_LINE(44) ELEMENT_MEMORY_LINE(43) ELEMENT_MEMORY_LINE(42) ELEMENT_MEMORY_LINE(41) ELEMENT_MEMORY_LINE(40)
      ELEMENT_MEMORY_LINE(39) ELEMENT_MEMORY_LINE(38) ELEMENT_MEMORY_LINE(37) ELEMENT_MEMORY_LINE(36) ELEMENT_MEMORY_LINE(35) ELEMENT_MEMORY_LINE(34)
      ELEMENT_MEMORY_LINE(33) ELEMENT_MEMORY_LINE(32) ELEMENT_MEMORY_LINE(31) ELEMENT_MEMORY_LINE(30) ELEMENT_MEMORY_LINE(29) ELEMENT_MEMORY_LINE(28)
      ELEMENT_MEMORY_LINE(27) ELEMENT_MEMORY_LINE(26) ELEMENT_MEMORY_LINE(25) ELEMENT_MEMORY_LINE(24) ELEMENT_MEMORY_LINE(23) ELEMENT_MEMORY_LINE(22)
      ELEMENT_MEMORY_LINE(21) ELEMENT_MEMORY_LINE(20) ELEMENT_MEMORY_LINE(19) ELEMENT_MEMORY_LINE(18) ELEMENT_MEMORY_LINE(17) ELEMENT_MEMORY_LINE(16)
      ELEMENT_MEMORY_LINE(15) ELEMENT_MEMORY_LINE(14) ELEMENT_MEMORY_LINE(13) ELEMENT_MEMORY_LINE(12) ELEMENT_MEMORY_LINE(11) ELEMENT_MEMORY_LINE(10)
      ELEMENT_MEMORY_LINE(9) ELEMENT_MEMORY_LINE(8) ELEMENT_MEMORY_LINE(7) ELEMENT_MEMORY_LINE(6) ELEMENT_MEMORY_LINE(5) ELEMENT_MEMORY_LINE(4)
      ELEMENT_MEMORY_LINE(3) ELEMENT_MEMORY_LINE(2) ELEMENT_MEMORY_LINE(1)
      default:
        __builtin_prefetch(c);
    }
  }
#undef ELEMENT_MEMORY_LINE
}

// ---- constraint -------------------------------------------------------------------------------------

mvkPassport* constraint::GetAttachment(std::int16_t index) { return GetBody(index); }

trans& constraint::GetAttachTrans(trans& out, int) {
  out.SetIdentity();
  return out;
}

bool constraint::SetNode(int index, mvkPassport* obj, const trans& placement) {
  const auto bodyAtom = velto::kernel::GetModelBuilders().bodyAtom;
  mvkPassport* body = velto::kernel::BodyOf(obj);
  IAtom* atom = body && bodyAtom ? GetIAtom(bodyAtom(body)) : nullptr;
  Node(index).atom = atom;
  if (atom) SetNodeTrans(index, placement);
  return atom != nullptr;
}

void constraint::SetNodeTrans(int index, const trans& placement) {
  ConstraintNode& node = Node(index);
  node.local = node.atom != nullptr ? iAxA(node.atom->GetTrans(), placement) : placement;
}

void constraint::ClearNodeAtoms() {
  for (int i = 0; i < NodeCount(); ++i) Node(i).atom = nullptr;
}

strength constraint::nodeForceSKP(int index) {
  if (index < 0 || index >= NodeCount()) {
    ReportError(kvstring::FromUtf8("constraint::nodeForceSKP(): некорректный индекс звена"));
  }
  MakeNodeReactions();
  ConstraintNode& node = Node(index);
  node.arm = node.atom != nullptr ? MxV(node.atom->GetRotation(), node.local.origin) : node.local.origin;
  // The reaction is written at the node point already (from the world rows).
  return node.reaction + move(node.appliedForce + node.switchForce, nullVector3, node.arm);
}

namespace {
bool ReadStrength(MemStream& s, strength& f) { return s.ReadVector3(f.force) && s.ReadVector3(f.moment); }
}  // namespace

bool constraint::WriteNodes(MemStream& stream) {
  if (GetModel() != nullptr) UpdateAttachPoints();
  MakeNodeReactions();
  if (!stream.WriteInt32(NodeCount())) return false;
  // A node's record (33 doubles: placement origin and rotation by rows, world point, then the applied
  // force, the reaction and the switching force, each force then moment) is stored in one piece: a
  // journal writes it for every node at every frame.
  constexpr int kNodeDoubles = 3 + 9 + 3 + 3 * 6;
  for (int i = 0; i < NodeCount(); ++i) {
    const ConstraintNode& n = Node(i);
    unsigned char* at = stream.Append(8 * kNodeDoubles);
    if (!at) return false;
    const auto put = [&at](const vector3& v) {
      const double values[3] = {v.x, v.y, v.z};
      velto::files::EncodeDoubles(values, 3, at);
      at += 24;
    };
    put(n.local.origin);
    velto::files::EncodeDoubles(&n.local.rotation.a[0][0], 9, at);
    at += 72;
    put(n.worldPoint);
    for (const strength* f : {&n.appliedForce, &n.reaction, &n.switchForce}) {
      put(f->force);
      put(f->moment);
    }
  }
  return stream.WriteInt32(kvcFlags);
}

bool constraint::ReadNodes(MemStream& stream) {
  std::int32_t count = 0;
  if (!stream.ReadInt32(count)) return false;
  if (count < 0 || count > NodeCount()) return false;
  // (The records read replace the reactions; the nodes beyond them keep those of the last solve.)
  MakeNodeReactions();
  for (int i = 0; i < count; ++i) {
    ConstraintNode& n = Node(i);
    if (!stream.ReadVector3(n.local.origin) || !stream.ReadTrans(n.local.rotation) ||
        !stream.ReadVector3(n.worldPoint) || !ReadStrength(stream, n.appliedForce) ||
        !ReadStrength(stream, n.reaction) || !ReadStrength(stream, n.switchForce)) {
      return false;
    }
  }
  return stream.ReadInt32(kvcFlags);
}
