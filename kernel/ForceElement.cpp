#include "kernel/ForceElement.h"

#include "storage/MemStream.h"
#include "kernel/GearModel.h"
#include "kernel/ProjectRun.h"
#include "kernel/SolverBlock.h"
#include "model/FlagString.h"
#include "model/IntegralTime.h"
#include "numerics/TVector_r.h"
#include "model/ModelLinks.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "numerics/ForceDiffMatrix.h"
#include "numerics/Matrix6.h"
#include "model/geometry/GeomPrimitives.h"
#include "model/geometry/KindSymbol.h"
#include "model/geometry/Node.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
// The catalogue's positions of the kind (its own and the key parameters), less the visibility flag
// mvkImage adds.
int KindPositions(int typeCode) {
  const int count = GetObjectStruct()->GetTotalParamCount(114, typeCode);
  return count > 0 ? count - 1 : 0;
}
}  // namespace

ForceElement::ForceElement(std::int16_t n, int typeCode, bool blockFlag)
    : mvkImage(114, typeCode, KindPositions(typeCode), -1, nullptr, false),
      blockFlag_(blockFlag),
      pointCount_(n) {
  drawsWorkers = 1;  // the element's nodes and vectors take its colour
  kvcFlags |= KVC_FORCES | KVC_ENABLED;
  // The name label beside the symbol (the symbol itself follows on the first update).
  primitives.Add(std::make_unique<mvkGeomText>(-20, 20, 1, 0));
  if (n > 0) {
    Allocate(n, 0);
    nodes_.assign(static_cast<std::size_t>(n), nullptr);
    pointForces_.assign(static_cast<std::size_t>(n), strength());
  }
}

ForceElement::~ForceElement() { FreeWork(); }

void ForceElement::SetPointCount(std::int16_t n) {
  if (n == pointCount_ || n < 0) return;
  FreeWork();
  pointCount_ = n;
  Allocate(n, 0);
  nodes_.assign(static_cast<std::size_t>(n), nullptr);
  pointForces_.assign(static_cast<std::size_t>(n), strength());
}

bool ForceElement::Fixation() {
  for (std::int16_t i = 0; i < pointCount_; ++i) velto::kernel::AttachToBody(GetBody(i), this, i);
  const int c = GetParameterCount();
  bool on = true;
  if (c >= 3) {
    if (auto* flag = dynamic_cast<mvkFLAG*>(GetParam(c - 3))) on = flag->GetValue() != 17;
  }
  switchedOn_ = on ? 1 : 0;
  if (on) {
    kvcFlags |= KVC_ENABLED;
    SetPassportFlag80();
  } else {
    kvcFlags &= ~KVC_ENABLED;
    ClearPassportFlag80();
  }
  return true;
}

void ForceElement::Reset() {
  for (strength& f : pointForces_) f.SetZero();
  SetPassportFlag80();
}

mvkPassport* ForceElement::GetBody(std::int16_t i) {
  mvkPassport* node = GetNode(static_cast<std::uint16_t>(i));
  for (mvkPassport* c = node ? node->GetContainer() : nullptr; c; c = c->GetContainer()) {
    if (c->GetType(false) == 112) return c;
    if (c->GetContainer() == c) break;
  }
  return nullptr;
}

trans& ForceElement::GetAttachTrans(trans& out, int i) {
  mvkNode* node = GetNode(static_cast<std::uint16_t>(i));
  out = node ? node->GetWorldTrans() : trans();
  return out;
}

mvkNode* ForceElement::FindNodeOfBody(mvkPassport* body) {
  for (std::int16_t i = 0; i < pointCount_; ++i)
    if (GetBody(i) == body) return nodes_[i];
  return nullptr;
}

vector3& ForceElement::GetAttachPoint(vector3& out, mvkPassport* body) {
  mvkNode* node = FindNodeOfBody(body);
  out = node ? node->GetWorldOrigin() : vector3();
  return out;
}

vector3 ForceElement::GetPosition() {
  mvkNode* node = GetNode(0);
  return mvkPassport::IsLiveObject(node) ? node->GetWorldOrigin() : vector3();
}

void ForceElement::UpdatePrimitives() {
  std::vector<vector3> points;
  for (mvkNode* node : nodes_)
    if (mvkPassport::IsLiveObject(node)) points.push_back(node->GetWorldOrigin());
  mvkBitmap& symbol =
      velto::model::UpdateKindSymbol(primitives, velto::model::kForceSymbolCode, GetSubtype(), points, GetColor());
  auto* label = primitives.GetCount() > 0 ? dynamic_cast<mvkGeomText*>(primitives.At(0)) : nullptr;
  if (!label) return;
  label->SetText(GetName());
  label->SetColor(GetColor());
  // Beside the symbol's centre; an element without points at its position.
  label->SetPosition(points.empty() ? GetPosition() : symbol.GetCentre());
}

bool ForceElement::NodeFrame(int i, matrix& bodyAxes, vector3& arm) {
  const ConstraintNode& rec = Node(i);
  if (!rec.atom) return false;
  const matrix& RA = rec.atom->GetRotation();
  arm = MxV(RA, rec.local.origin);
  bodyAxes = RA * rec.local.rotation;
  if (mvkNode* node = nodes_[i]; node && node->IsFixedNode()) bodyAxes = bodyAxes * transpose(node->GetBodyPlacement().rotation);
  return true;
}

bool ForceElement::Compute() {
  if (!IsEnabled()) {
    for (int i = 0; i < pointCount_; ++i) Node(i).appliedForce.SetZero();
    return true;
  }
  if (!compute()) return false;
  matrix R;
  vector3 arm;
  for (int i = 0; i < pointCount_; ++i) {
    strength& applied = Node(i).appliedForce;
    if (!NodeFrame(i, R, arm)) {
      applied.SetZero();
      continue;
    }
    const strength& p = pointForces_[i];
    applied.force = MxV(R, p.force);
    applied.moment = MxV(R, p.moment) + VvV(arm, applied.force);
  }
  return true;
}

bool ForceElement::HasFlaggedBlock() {
  if (!IsTakingPart()) return false;
  for (int i = 0; i < pointCount_; ++i)
    if (Node(i).atom && Node(i).atom->BlockFlag()) return true;
  return false;
}

bool ForceElement::TouchesBlock(const SolverBlock* block) {
  if (!IsTakingPart()) return false;
  for (int i = 0; i < pointCount_; ++i)
    if (Node(i).atom && Node(i).atom->IsInBlock(block)) return true;
  return false;
}

bool ForceElement::TouchesOtherBlock(const SolverBlock* block) {
  if (!IsTakingPart()) return false;
  for (int i = 0; i < pointCount_; ++i)
    if (Node(i).atom && Node(i).atom->IsInOtherBlock(block)) return true;
  return false;
}

void ForceElement::HoldForces(bool alreadyComputed) {
  if (!alreadyComputed) Compute();
  for (int i = 0; i < pointCount_; ++i) Node(i).heldForce = Node(i).appliedForce;
  held_ = true;
}

void ForceElement::ReleaseForces() {
  if (difference_) {
    for (int i = 0; i < pointCount_; ++i) Node(i).appliedForce = Node(i).heldForce;
    difference_ = false;
  }
  held_ = false;
}

bool ForceElement::SetActive(bool on) {
  if ((switchedOn_ != 0) == on) return true;
  switchedOn_ = on ? 1 : 0;
  project* p = GetCurrentProject();
  if (on) {
    SetPassportFlag80();
    if (p) p->AttachToModel(this);
    SwitchOn();
  } else {
    ClearPassportFlag80();
    if (p) p->DetachFromModel(this);
    SwitchOff();
  }
  velto::model::SendAll(6036, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(this)));
  return true;
}

bool ForceElement::Write(MemStream& stream) {
  const std::int32_t flags = switchedOn_ ? 0 : 1;
  if (stream.Write(&flags, sizeof flags, 1) != sizeof flags) return false;
  if (!switchedOn_) return true;
  return WriteNodes(stream);
}

bool ForceElement::Read(MemStream& stream) {
  std::int32_t flags = 0;
  if (stream.Read(&flags, sizeof flags, 1) != static_cast<int>(sizeof flags)) return false;
  const bool off = (flags & 1) != 0;
  if (off && switchedOn_) SetActive(false);
  if (!off && !switchedOn_) SetActive(true);
  if (!switchedOn_) return true;
  if (!ReadNodes(stream)) return false;
  // The inverse of Compute: the body-axes force at the node from the applied force about the atom's
  // reference point.
  matrix R;
  vector3 arm;
  for (int i = 0; i < pointCount_; ++i) {
    if (!NodeFrame(i, R, arm)) continue;
    const strength& applied = Node(i).appliedForce;
    pointForces_[i].force = VxM(applied.force, R);
    pointForces_[i].moment = VxM(applied.moment - VvV(arm, applied.force), R);
  }
  return true;
}

// ---- derivative matrices ------------------------------------------------------------------------------

void ForceElement::TakeForceDifference() {
  Compute();
  difference_ = true;
  for (int i = 0; i < pointCount_; ++i) {
    strength& applied = Node(i).appliedForce;
    const strength& held = Node(i).heldForce;
    applied.force = applied.force - held.force;
    applied.moment = applied.moment - held.moment;
  }
}

IAtom* ForceElement::GetParticipantAtom(int j) {
  if (j < pointCount_) return Node(j).atom;
  return participants_[static_cast<std::size_t>(j - pointCount_)].atom;
}

bool ForceElement::AddParticipant(IAtom* atom, int& index) {
  for (int i = 0; i < pointCount_; ++i) {
    if (Node(i).atom == atom) {
      index = i;
      return true;
    }
  }
  index = pointCount_ + static_cast<int>(participants_.size());
  participants_.push_back({atom, index});
  return true;
}

void ForceElement::AddDependent(IntegralTime* dependent, int& index) {
  index = static_cast<int>(dependents_.size());
  dependents_.push_back(dependent);
}

bool ForceElement::MakeDiffMatrix() {
  const int n = pointCount_, N = GetParticipantCount();
  for (auto* m : {&positionDiff_, &velocityDiff_}) {
    *m = std::make_unique<ForceDiffMatrix>(n, N);
    for (int k = 0; k < n * N; ++k) (*m)->Entry(k) = CreateMatrix6Like(4, 4, 4, 4);
  }
  return true;
}

void ForceElement::SetDiffMatrices(std::unique_ptr<ForceDiffMatrix> position,
                                   std::unique_ptr<ForceDiffMatrix> velocity) {
  positionDiff_ = std::move(position);
  velocityDiff_ = std::move(velocity);
}

void ForceElement::DiffToMatrix(int j, bool position, bool firstHalf, int axis, double scale) {
  ForceDiffMatrix* m = position ? positionDiff_.get() : velocityDiff_.get();
  if (!m) return;
  TakeForceDifference();
  for (int i = 0; i < pointCount_; ++i) {
    auto* block = dynamic_cast<matrix6*>(m->Entry(i, j));
    if (!block) continue;
    const strength& f = Node(i).appliedForce;
    block->SetColumn(firstHalf, axis, f.force * scale, f.moment * scale);
  }
}

void ForceElement::BuildFrames() {
  frames_.assign(static_cast<std::size_t>(GetParticipantCount()), trans());
  framesFlag_ = false;
  if (UsesDiffMatrix()) {
    for (int i = 0; i < pointCount_; ++i) frames_[i] = Node(i).local;
    if (!frames_.empty()) {
      const matrix& R = frames_.front().rotation;
      framesFlag_ = true;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) framesFlag_ = framesFlag_ && R(r, c) == (r == c ? 1.0 : 0.0);
    }
    return;
  }
  for (trans& f : frames_) f.origin = vector3();
}

void ForceElement::FillDiffMatrix() {
  if (frames_.size() != static_cast<std::size_t>(GetParticipantCount())) return;
  if (UsesDiffMatrix()) {
    if (pointCount_ <= 1 || !Node(0).atom) return;
    const matrix G = Node(0).atom->GetRotation() * Node(0).local.rotation;
    for (int i = 1; i < pointCount_; ++i)
      if (Node(i).atom) frames_[i].rotation = transpose(Node(i).atom->GetRotation()) * G;
    return;
  }
  for (int j = 0; j < GetParticipantCount(); ++j)
    if (IAtom* atom = GetParticipantAtom(j)) frames_[j].rotation = transpose(atom->GetRotation());
}

namespace {

// Where a participant's atom lies in the solver's blocks.
struct ParticipantPlace {
  int first = -1, second = -1;
  SolverBlock* firstBlock = nullptr;
  SolverBlock* secondBlock = nullptr;
  bool single = true;
};

ParticipantPlace PlaceOfParticipant(const IAtom* atom) {
  ParticipantPlace p;
  if (!atom) return p;
  atom->GetFlaggedIndex(p.first);
  atom->GetSecondIndex(p.second);
  if (p.first != -1) p.firstBlock = atom->GetBlock();
  if (p.second != -1) p.secondBlock = atom->GetSecondBlock();
  p.single = atom->IsSingleBlock();
  return p;
}

// The products reach the solver in the atoms' own coordinates: the rows are moved to the reference
// point by the distribution, the columns here, from the motion of participant j's point to that of
// its atom's reference point (the point moves with the atom's turn).
class ParticipantColumns : public ForceDiffRegistrar {
 public:
  explicit ParticipantColumns(const std::vector<trans>& frames) : frames_(frames) {}
  void RegisterRowProduct(int, baseMatrix6&) override {}
  void RegisterColumnProduct(int j, baseMatrix6& product) override {
    if (j < 0 || static_cast<std::size_t>(j) >= frames_.size()) return;
    const vector3& r = frames_[static_cast<std::size_t>(j)].origin;
    if (!r.IsNull(0.0)) product.ShiftColumns(r);
  }

 private:
  const std::vector<trans>& frames_;
};

}  // namespace

bool ForceElement::AssembleJacobian(SolverBlock* block) {
  if (!IsTakingPart()) return true;
  if (!MakeDiffMatrix()) return false;
  if (!positionDiff_ && !velocityDiff_) return true;
  const int N = GetParticipantCount();
  std::vector<ParticipantPlace> places(static_cast<std::size_t>(N));
  for (int j = 0; j < N; ++j) places[static_cast<std::size_t>(j)] = PlaceOfParticipant(GetParticipantAtom(j));
  bool indexed = false;
  for (int i = 0; i < pointCount_; ++i) {
    const ParticipantPlace& a = places[static_cast<std::size_t>(i)];
    if (a.first == -1 && a.second == -1) continue;
    indexed = true;
    const auto record = [&](int kind, SolverBlock* rowBlock, int row, int column, int j) {
      if (!rowBlock) return;
      const long index = SolverBlock::PairIndex(row, column);
      if (positionDiff_) positionDiff_->AddPair(j + i * N, kind, rowBlock == block, rowBlock->PositionMap(), index);
      if (velocityDiff_) velocityDiff_->AddPair(j + i * N, kind, rowBlock == block, rowBlock->VelocityMap(), index);
    };
    for (int j = 0; j < N; ++j) {
      const ParticipantPlace& b = places[static_cast<std::size_t>(j)];
      if (b.first == -1 && b.second == -1) continue;
      if (a.single && b.single) {
        if (a.firstBlock && a.firstBlock == b.firstBlock) record(0, a.firstBlock, a.first, b.first, j);
        continue;
      }
      if (a.firstBlock && a.firstBlock == b.firstBlock) record(1, a.firstBlock, a.first, b.first, j);
      if (a.firstBlock && a.firstBlock == b.secondBlock) record(2, a.firstBlock, a.first, b.second, j);
      if (a.secondBlock && a.secondBlock == b.firstBlock) record(3, a.secondBlock, a.second, b.first, j);
      if (a.secondBlock && a.secondBlock == b.secondBlock) record(4, a.secondBlock, a.second, b.second, j);
    }
  }
  if (!indexed) return false;
  BuildFrames();
  ForceDiffFrames frames;
  for (const trans& f : frames_) frames.frames.push_back(&f);
  frames.keepFirstOrientation = framesFlag_;
  for (ForceDiffMatrix* m : {positionDiff_.get(), velocityDiff_.get()})
    if (m && !m->SetPairs(frames)) return false;
  return true;
}

bool ForceElement::CalcDerivatives(int k, int a, int b) {
  if (!positionDiff_ && !velocityDiff_) return true;
  if (!IsTakingPart()) return true;
  if (HasDiffMatrix() && !CalcForceDiff(k)) return false;
  FillDiffMatrix();
  ParticipantColumns columns(frames_);
  for (ForceDiffMatrix* m : {positionDiff_.get(), velocityDiff_.get()})
    if (m && m->IsPrepared() && !m->Distribute(&columns, a != 0, b != 0)) return false;
  return true;
}

// ---- dependents -----------------------------------------------------------------------------------

void ForceLink::Setup(int rows, int velocityCount, bool single, double* firstTarget, double* secondTarget) {
  oneBlock = single;
  first = firstTarget;
  second = secondTarget;
  const int extra = std::max(0, (single || firstTarget) ? velocityCount - 6 : velocityCount);
  items.assign(static_cast<std::size_t>(std::max(0, rows)), ForceLinkItem{});
  for (ForceLinkItem& item : items) item.extra.assign(static_cast<std::size_t>(extra), 0.0);
}

void ForceLink::Scatter() const {
  if (first) {
    double* out = first;
    for (const ForceLinkItem& item : items) {
      const strength& s = item.value;
      for (double v : {s.force.x, s.force.y, s.force.z, s.moment.x, s.moment.y, s.moment.z}) *out++ += v;
      if (oneBlock)
        for (double v : item.extra) *out++ += v;
    }
  }
  if (second) {
    double* out = second;
    for (const ForceLinkItem& item : items)
      for (double v : item.extra) *out++ += v;
  }
}

void ForceElement::BuildDependentLinks(LinkTarget target, void* context) {
  const std::size_t n = static_cast<std::size_t>(pointCount_);
  links_.assign(dependents_.size() * n, ForceLink{});
  for (std::size_t k = 0; k < dependents_.size(); ++k) {
    IntegralTime* dependent = dependents_[k];
    const int rows = dependent && dependent->IsIntegrating() ? dependent->GetStateCount() : 0;
    if (rows <= 0) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const IAtom* atom = Node(static_cast<int>(i)).atom;
      double* first = nullptr;
      double* second = nullptr;
      if (!atom || !target || !target(context, static_cast<int>(k), static_cast<int>(i), rows, first, second)) continue;
      links_[k * n + i].Setup(rows, atom->VelCount(), atom->IsSingleBlock(), first, second);
    }
  }
}

const ForceLink* ForceElement::GetLink(int k, int i) const {
  const std::size_t at = static_cast<std::size_t>(k) * static_cast<std::size_t>(pointCount_) + static_cast<std::size_t>(i);
  return k >= 0 && i >= 0 && i < pointCount_ && at < links_.size() ? &links_[at] : nullptr;
}

void ForceElement::DiffToLinks(int k, int r, double scale) {
  TakeForceDifference();
  for (int i = 0; i < pointCount_; ++i) {
    const std::size_t at = static_cast<std::size_t>(k) * static_cast<std::size_t>(pointCount_) + static_cast<std::size_t>(i);
    if (k < 0 || at >= links_.size()) return;
    ForceLink& link = links_[at];
    if (!link.HasTarget() || r < 0 || static_cast<std::size_t>(r) >= link.items.size()) continue;
    const strength& f = Node(i).appliedForce;
    link.items[static_cast<std::size_t>(r)].value = strength(f.force * scale, f.moment * scale);
  }
}

void ForceElement::TransferLinks(int k) {
  for (int i = 0; i < pointCount_; ++i) {
    const std::size_t at = static_cast<std::size_t>(k) * static_cast<std::size_t>(pointCount_) + static_cast<std::size_t>(i);
    if (k < 0 || at >= links_.size()) return;
    ForceLink& link = links_[at];
    const IAtom* atom = Node(i).atom;
    if (!link.HasTarget() || !atom) continue;
    for (ForceLinkItem& item : link.items) {
      DVector terms;
      atom->AddInertiaTerms(item.value, terms, link.oneBlock || link.second != nullptr);
      for (std::size_t c = 0; c < item.extra.size() && 6 + c < terms.Size(); ++c) item.extra[c] = terms[static_cast<unsigned>(6 + c)];
    }
    link.Scatter();
  }
}

void ForceElement::ForgetDependents() {
  dependents_.clear();
  links_.clear();
}

void ForceElement::FreeWork() {
  participants_.clear();
  dependents_.clear();
  links_.clear();
  positionDiff_.reset();
  velocityDiff_.reset();
  frames_.clear();
  framesFlag_ = false;
}
