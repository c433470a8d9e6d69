#include "kernel/NewtonSystem.h"

#include "kernel/ForceElement.h"
#include "kernel/GearModel.h"
#include "kernel/ProjectRun.h"
#include "numerics/ForceDiffMatrix.h"
#include "numerics/Matrix6.h"
#include "model/IntegralTime.h"
#include "model/UnitSystem.h"
#include "model/Variables.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

namespace {

bool TakesRows(const KVCBase& e) { return e.IsEnabled() && (e.kvcFlags & KVC_REACTIONS) != 0; }
bool AppliesForces(const KVCBase& e) { return e.IsEnabled() && (e.kvcFlags & KVC_FORCES) != 0; }

// A node's part of a row as the matrix takes it: the force part turned into world axes, the moment part
// in atom axes.
void WorldRow(const ConstraintNode& node, const strength& g, double* values) {
  const vector3 world = MxV(node.atom->GetRotation(), g.force);
  values[0] = world.x, values[1] = world.y, values[2] = world.z;
  values[3] = g.moment.x, values[4] = g.moment.y, values[5] = g.moment.z;
}

// The factor B of a row at cu = cq = 0 (see the header): 1 for a position-level row, 0 for a
// velocity-level one.
double RowFactor(const KVCBase& e, int r) {
  return (e.kvcFlags & KVC_POSITION_ROWS) != 0 && (e.RowFlags(r) & ROW_VELOCITY_LEVEL) == 0 ? 1.0 : 0.0;
}

// ε of a row per unit of Σ J²/M.
constexpr double kRowEpsilon = 1e-12;

// The atoms of the bodies that an object reaches through its parameters, itself included.
void CollectAtoms(mvkGearModel& model, mvkPassport* obj, std::vector<mvkPassport*>& seen, std::vector<int>& atoms) {
  if (!obj || std::find(seen.begin(), seen.end(), obj) != seen.end()) return;
  seen.push_back(obj);
  if (const BaseAtom* atom = model.FindAtom(velto::kernel::BodyOf(obj)); atom && atom->positionIndex >= 0) {
    const int a = atom->positionIndex / 7;
    if (std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
  }
  for (int i = 0; i < obj->GetParameterCount(); ++i) CollectAtoms(model, obj->GetParam(i), seen, atoms);
}

}  // namespace

ModelNewtonSystem::ModelNewtonSystem(mvkGearModel& model) : model_(model) {
  lu_.SetSymmetricStrategy(true);
  lu_.SetRegularised(true);
}


namespace {

// Moves an atom from its noted state by a small step of one coordinate (c: 0–2 the origin, 3–5 a turn
// about a local axis, or the six of the velocity and the angular velocity) and gives the step.
double MoveAtomCoordinate(IAtom* atom, vector3 origin, quaternion q, vector3 v, vector3 w, bool position, int c) {
  double step = 1e-8;
  if (position) {
    if (c < 3) {
      double& x = c == 0 ? origin.x : c == 1 ? origin.y : origin.z;
      step = 1e-8 * std::max(1.0, std::fabs(x));
      x += step;
    } else {
      vector3 axis;
      (c == 3 ? axis.x : c == 4 ? axis.y : axis.z) = 1.0;
      q = q * quaternion(axis, step);
    }
    atom->SetPosition(origin, q);
  } else {
    double& x = c == 0 ? v.x : c == 1 ? v.y : c == 2 ? v.z : c == 3 ? w.x : c == 4 ? w.y : w.z;
    step = 1e-8 * std::max(1.0, std::fabs(x));
    x += step;
    atom->SetVelocity(v, w);
  }
  return step;
}

}  // namespace

int ModelNewtonSystem::BodyCount() const { return model_.GetAtomCount(); }

ImplicitSystem::Settings ModelNewtonSystem::GetSettings() const { return NewtonSettingsOf(model_); }

ImplicitSystem::Settings NewtonSettingsOf(const mvkGearModel& model) {
  const CalcSettings& s = GetCalcSettings();
  ImplicitSystem::Settings out;
  out.passesPerMatrix = model.passesPerMatrix;
  out.maxPasses = model.maxIterations;
  out.derivativeLife = std::max<long>(1, s.LMMatrLife_steps);
  out.derivativeAge = s.LMMatrLife_time;
  return out;
}

int ModelNewtonSystem::SlotOf(int i, int j) const {
  const auto it = std::lower_bound(couplingKey_.begin(), couplingKey_.end(), std::make_pair(i, j));
  if (it == couplingKey_.end() || *it != std::make_pair(i, j)) return -1;
  const int s = static_cast<int>(it - couplingKey_.begin());
  return couplingUsed_[s] ? s : -1;
}

const double* ModelNewtonSystem::StiffnessBlock(int i, int j) const {
  const int s = SlotOf(i, j);
  return s < 0 ? nullptr : coupling_[s].K;
}

const double* ModelNewtonSystem::DampingBlock(int i, int j) const {
  const int s = SlotOf(i, j);
  return s < 0 ? nullptr : coupling_[s].C;
}

ModelNewtonSystem::Coupling& ModelNewtonSystem::CouplingOf(std::size_t e, int p, int q) {
  const int nodes = elementStart_[e + 1] - elementStart_[e];
  const int s = pairSlot_[static_cast<std::size_t>(pairStart_[e] + p * nodes + q)];
  couplingUsed_[s] = 1;
  return coupling_[s];
}

double ModelNewtonSystem::IntegrandByAtom(int k, int a, int c, bool position) const {
  double sum = 0.0;
  for (const AtomEntry& e : integrandByAtom_)
    if (e.value == k && e.unknown == 6 * a + c && e.position == position) sum += e.derivative;
  return sum;
}

double ModelNewtonSystem::ForceByIntegral(int a, int c, int k) const {
  double sum = 0.0;
  for (const AtomEntry& e : forceByIntegral_)
    if (e.value == k && e.unknown == 6 * a + c) sum += e.derivative;
  return sum;
}

void ModelNewtonSystem::LinkIntegrals() {
  integralLinks_.clear();
  const StateAssembler* assembler = model_.GetStateAssembler();
  if (!assembler) return;
  int first = 0, slot = 0;
  for (IntegralTime* part : assembler->GetIntegrals()) {
    if (part->IsCoupled() && part->IsIntegrating()) {
      IntegralLink link{part, first, slot, {}};
      if (mvkPassport* owner = part->GetIntegralOwner()) {
        std::vector<mvkPassport*> seen;
        CollectAtoms(model_, owner, seen, link.atoms);
      } else {
        for (int a = 0; a < model_.GetAtomCount(); ++a) link.atoms.push_back(a);
      }
      integralLinks_.push_back(std::move(link));
      slot += part->GetStateCount();
    }
    first += part->GetStateCount();
  }
}

bool ModelNewtonSystem::LinkedIntegrands(std::vector<double>& out) {
  out.clear();
  for (const IntegralLink& link : integralLinks_)
    for (int k = 0; k < link.part->GetStateCount(); ++k) {
      double g = 0.0;
      if (!link.part->GetIntegrand(static_cast<std::int16_t>(k), &g)) return false;
      out.push_back(g);
    }
  return true;
}

// The rows of the reaction solve at the model's current state.
void ModelNewtonSystem::CollectRows() {
  rowStart_.assign(1, 0);
  rowValues_.clear();
  rowEpsilon_.clear();
  rowFactor_.clear();
  groupStart_.assign(1, 0);
  groupNodeStart_.assign(1, 0);
  groupNode_.clear();
  for (int k = 0; k < model_.GetElementCount(); ++k) {
    KVCBase* e = model_.GetElement(k);
    if (!TakesRows(*e)) continue;
    const std::size_t firstNode = groupNode_.size();
    for (int i = 0; i < e->NodeCount(); ++i)
      if (const int a = e->Node(i).AtomNumber(); a >= 0) groupNode_.push_back(a);
    if (groupNode_.size() == firstNode || !e->UpdatePositionErrors() || !e->UpdateJacobian()) {
      groupNode_.resize(firstNode);
      continue;
    }
    const int firstRow = static_cast<int>(rowFactor_.size());
    for (int r = 0; r < e->RowCount(); ++r) {
      if (!e->IsRowActive(r)) continue;
      double weight = 0.0;
      for (int i = 0; i < e->NodeCount(); ++i) {
        const ConstraintNode& node = e->Node(i);
        const int a = node.AtomNumber();
        if (a < 0) continue;
        double values[6];
        WorldRow(node, node.GeneralisedRow(r), values);
        const double* m = &mass_[6 * static_cast<std::size_t>(a)];
        for (int c = 0; c < 6; ++c) {
          rowValues_.push_back(values[c]);
          weight += values[c] * values[c] / m[c];
        }
      }
      rowStart_.push_back(static_cast<int>(rowValues_.size()));
      rowEpsilon_.push_back(kRowEpsilon * weight);
      rowFactor_.push_back(RowFactor(*e, r));
    }
    if (static_cast<int>(rowFactor_.size()) == firstRow) {
      groupNode_.resize(firstNode);
      continue;
    }
    groupStart_.push_back(static_cast<int>(rowFactor_.size()));
    groupNodeStart_.push_back(static_cast<int>(groupNode_.size()));
  }
}

void ModelNewtonSystem::ReadAtoms(int atoms) {
  gyro_.resize(9 * static_cast<std::size_t>(atoms));
  for (int a = 0; a < atoms; ++a) ReadAtom(*model_.GetAtom(a), a);
}

void ModelNewtonSystem::ReadAtom(const IAtom& atom, int a) {
  // The gyroscopic term's derivative by ω: C = [ω]×I − [Iω]× on the rotations.
  const vector3& w = atom.GetOmegaLocal();
  const vector3& I = atom.GetInertia();
  const double mass = atom.GetMass();
  double* m = &mass_[6 * static_cast<std::size_t>(a)];
  m[0] = mass, m[1] = mass, m[2] = mass, m[3] = I.x, m[4] = I.y, m[5] = I.z;
  const vector3 Iw(I.x * w.x, I.y * w.y, I.z * w.z);
  const double wx[9] = {0, -w.z, w.y, w.z, 0, -w.x, -w.y, w.x, 0};
  const double iw[9] = {0, -Iw.z, Iw.y, Iw.z, 0, -Iw.x, -Iw.y, Iw.x, 0};
  const double inertia[3] = {I.x, I.y, I.z};
  double* g = &gyro_[9 * static_cast<std::size_t>(a)];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) g[3 * r + c] = wx[3 * r + c] * inertia[c] - iw[3 * r + c];
}

void ModelNewtonSystem::MakeSignature(int atoms, int values) {
  signature_.clear();
  signature_.push_back(atoms);
  signature_.push_back(values);
  signature_.push_back(slotBuilds_);  // couplingBlock_ is indexed by slot
  signature_.push_back(static_cast<int>(groupStart_.size()));
  signature_.insert(signature_.end(), groupStart_.begin(), groupStart_.end());
  signature_.insert(signature_.end(), groupNodeStart_.begin(), groupNodeStart_.end());
  signature_.insert(signature_.end(), groupNode_.begin(), groupNode_.end());
  for (std::size_t s = 0; s < couplingKey_.size(); ++s)
    if (couplingUsed_[s]) signature_.push_back(couplingKey_[s].first), signature_.push_back(couplingKey_[s].second);
}

void ModelNewtonSystem::ClassifyElements() {
  closedForm_.assign(forceElements_.size(), nullptr);
  byDifferences_.assign(forceElements_.size(), 3);
  if (!closedForms_) return;
  // The rigid atoms are the block's members, each at its number.
  for (int k = 0; k < model_.GetAtomCount(); ++k) {
    IAtom* atom = model_.GetAtom(k);
    const int a = atom->positionIndex >= 0 ? atom->positionIndex / 7 : -1;
    atom->SetBlock(a >= 0 ? &block_ : nullptr, a, true);
  }
  for (std::size_t e = 0; e < forceElements_.size(); ++e) {
    auto* element = dynamic_cast<ForceElement*>(forceElements_[e]);
    // Extra participants (atoms beyond the attachments) are not placed by the kernel: differences.
    if (!element || !element->HasDiffMatrix() || element->GetParticipantCount() != element->GetPointCount())
      continue;
    // The pairs are recorded once for the element's atoms; matrices made again since (or never
    // recorded) record them again.
    const std::vector<int> atoms(nodeAtom_.begin() + elementStart_[e], nodeAtom_.begin() + elementStart_[e + 1]);
    const ForceDiffMatrix* position = element->GetPositionDiff();
    const ForceDiffMatrix* velocity = element->GetVelocityDiff();
    const bool recorded = (position || velocity) && (!position || position->IsPrepared()) &&
                          (!velocity || velocity->IsPrepared());
    auto it = std::find_if(recordedPairs_.begin(), recordedPairs_.end(),
                           [element](const auto& r) { return r.first == element; });
    if (!recorded || it == recordedPairs_.end() || it->second != atoms) {
      if (!element->AssembleJacobian(&block_)) continue;
      if (it == recordedPairs_.end()) it = recordedPairs_.insert(recordedPairs_.end(), {element, {}});
      it->second = atoms;
    }
    position = element->GetPositionDiff();
    velocity = element->GetVelocityDiff();
    if (!position && !velocity) continue;
    closedForm_[e] = element;
    byDifferences_[e] = static_cast<unsigned char>((position ? 0 : 1) | (velocity ? 0 : 2));
  }
}

void ModelNewtonSystem::ColourAtoms() {
  forceElements_.clear();
  elementStart_.assign(1, 0);
  nodeAtom_.clear();
  for (int k = 0; k < model_.GetElementCount(); ++k) {
    KVCBase* e = model_.GetElement(k);
    if (!AppliesForces(*e)) continue;
    forceElements_.push_back(e);
    for (int i = 0; i < e->NodeCount(); ++i) nodeAtom_.push_back(e->Node(i).AtomNumber());
    elementStart_.push_back(static_cast<int>(nodeAtom_.size()));
  }
  ClassifyElements();
  LinkIntegrals();
  const int n = model_.GetAtomCount();
  // The colouring and the coupling slots again only when what they are made from changed.
  colourKeyNow_.assign({n, static_cast<int>(forceElements_.size()), static_cast<int>(integralLinks_.size())});
  for (std::size_t e = 0; e < forceElements_.size(); ++e)
    colourKeyNow_.push_back(byDifferences_[e] | (closedForm_[e] ? 4 : 0));
  colourKeyNow_.insert(colourKeyNow_.end(), nodeAtom_.begin(), nodeAtom_.end());
  colourKeyNow_.insert(colourKeyNow_.end(), elementStart_.begin(), elementStart_.end());
  for (const IntegralLink& link : integralLinks_) {
    colourKeyNow_.push_back(static_cast<int>(link.atoms.size()));
    colourKeyNow_.insert(colourKeyNow_.end(), link.atoms.begin(), link.atoms.end());
  }
  if (colourKeyNow_ == colourKey_ && colouredElements_ == forceElements_) return;
  colourKey_.swap(colourKeyNow_);
  colouredElements_ = forceElements_;
  ++slotBuilds_;
  // A slot per pair of atoms that an element joins (both ways, and each atom with itself).
  couplingKey_.clear();
  pairStart_.assign(1, 0);
  for (std::size_t e = 0; e < forceElements_.size(); ++e) {
    for (int p = elementStart_[e]; p < elementStart_[e + 1]; ++p)
      for (int q = elementStart_[e]; q < elementStart_[e + 1]; ++q)
        if (nodeAtom_[p] >= 0 && nodeAtom_[q] >= 0) couplingKey_.push_back({nodeAtom_[p], nodeAtom_[q]});
    const int nodes = elementStart_[e + 1] - elementStart_[e];
    pairStart_.push_back(pairStart_.back() + nodes * nodes);
  }
  std::sort(couplingKey_.begin(), couplingKey_.end());
  couplingKey_.erase(std::unique(couplingKey_.begin(), couplingKey_.end()), couplingKey_.end());
  coupling_.resize(couplingKey_.size());
  couplingUsed_.assign(couplingKey_.size(), 0);
  pairSlot_.assign(static_cast<std::size_t>(pairStart_.back()), -1);
  for (std::size_t e = 0; e < forceElements_.size(); ++e)
    for (int p = elementStart_[e]; p < elementStart_[e + 1]; ++p)
      for (int q = elementStart_[e]; q < elementStart_[e + 1]; ++q) {
        if (nodeAtom_[p] < 0 || nodeAtom_[q] < 0) continue;
        const auto it = std::lower_bound(couplingKey_.begin(), couplingKey_.end(), std::make_pair(nodeAtom_[p], nodeAtom_[q]));
        const int nodes = elementStart_[e + 1] - elementStart_[e];
        pairSlot_[static_cast<std::size_t>(pairStart_[e] + (p - elementStart_[e]) * nodes + q - elementStart_[e])] =
            static_cast<int>(it - couplingKey_.begin());
      }
  // Atoms are neighbours when an element taken by differences touches both; neighbours never share a
  // colour.
  std::vector<std::vector<int>> neighbours(static_cast<std::size_t>(n));
  for (std::size_t e = 0; e < forceElements_.size(); ++e)
    if (byDifferences_[e] != 0)
    for (int p = elementStart_[e]; p < elementStart_[e + 1]; ++p)
      for (int q = elementStart_[e]; q < elementStart_[e + 1]; ++q)
        if (nodeAtom_[p] >= 0 && nodeAtom_[q] >= 0 && nodeAtom_[p] != nodeAtom_[q])
          neighbours[nodeAtom_[p]].push_back(nodeAtom_[q]);
  for (const IntegralLink& link : integralLinks_)
    for (int a : link.atoms)
      for (int b : link.atoms)
        if (a != b) neighbours[a].push_back(b);
  // The atoms touched by an element taken by differences or by a coupled part get a colour.
  std::vector<unsigned char> touched(static_cast<std::size_t>(n), 0);
  for (std::size_t e = 0; e < forceElements_.size(); ++e)
    if (byDifferences_[e] != 0)
      for (int p = elementStart_[e]; p < elementStart_[e + 1]; ++p)
        if (nodeAtom_[p] >= 0) touched[nodeAtom_[p]] = 1;
  for (const IntegralLink& link : integralLinks_)
    for (int a : link.atoms) touched[a] = 1;
  colourOf_.assign(static_cast<std::size_t>(n), -1);
  colours_ = 0;
  std::vector<int> seen;
  for (int a = 0; a < n; ++a) {
    if (!touched[a]) continue;
    seen.assign(static_cast<std::size_t>(colours_) + 1, 0);
    for (int b : neighbours[a])
      if (colourOf_[b] >= 0) seen[colourOf_[b]] = 1;
    int c = 0;
    while (seen[c]) ++c;
    colourOf_[a] = c;
    colours_ = std::max(colours_, c + 1);
  }
}

void ModelNewtonSystem::NodeForces(std::vector<double>& out) {
  out.assign(6 * nodeAtom_.size(), 0.0);
  for (std::size_t e = 0; e < forceElements_.size(); ++e) {
    KVCBase* element = forceElements_[e];
    for (int p = elementStart_[e]; p < elementStart_[e + 1]; ++p) {
      if (nodeAtom_[p] < 0) continue;
      const ConstraintNode& node = element->Node(p - elementStart_[e]);
      const vector3 local = VxM(node.appliedForce.moment, node.atom->GetRotation());
      double* f = &out[6 * static_cast<std::size_t>(p)];
      f[0] = node.appliedForce.force.x, f[1] = node.appliedForce.force.y, f[2] = node.appliedForce.force.z;
      f[3] = local.x, f[4] = local.y, f[5] = local.z;
    }
  }
}

bool ModelNewtonSystem::ComputeDerivatives() {
  integrandByAtom_.clear();
  ColourAtoms();
  std::fill(couplingUsed_.begin(), couplingUsed_.end(), 0);
  std::fill(coupling_.begin(), coupling_.end(), Coupling{});
  if (forceElements_.empty() && integralLinks_.empty()) return true;
  const int n = model_.GetAtomCount();
  std::vector<double> base, perturbed;
  if (model_.ComputeElementForces() != Integrator::kOk) return false;
  ++forceEvaluations_;
  // The closed forms at the state itself, summed in the block's index maps.
  block_.PositionMap().ReleaseValues();
  block_.VelocityMap().ReleaseValues();
  bool closed = false;
  for (std::size_t e = 0; e < forceElements_.size(); ++e) {
    if (!closedForm_[e]) continue;
    if (!closedForm_[e]->CalcDerivatives(0, 1, 1)) return false;
    closed = true;
  }
  if (closed) TakeBlockSums();
  for (std::size_t e = 0; e < forceElements_.size(); ++e)
    if (closedForm_[e]) FrameTerms(e);
  if (colours_ == 0) return true;
  unsigned char differenced = 0;  // bit 0: some positions by differences, bit 1: some velocities
  for (unsigned char d : byDifferences_) differenced = static_cast<unsigned char>(differenced | d);
  if (!integralLinks_.empty()) differenced = 3;
  NodeForces(base);
  std::vector<double> baseIntegrands, movedIntegrands;
  if (!LinkedIntegrands(baseIntegrands)) return false;
  std::vector<trans> frames(static_cast<std::size_t>(n));
  std::vector<quaternion> quats(static_cast<std::size_t>(n));
  std::vector<vector3> velocities(static_cast<std::size_t>(n)), omegas(static_cast<std::size_t>(n));
  std::vector<double> delta(static_cast<std::size_t>(n));
  for (int a = 0; a < n; ++a) {
    IAtom* atom = model_.GetAtom(a);
    quats[a] = atom->GetQuaternion();
    frames[a] = atom->GetTrans();
    velocities[a] = atom->GetVelocity();
    omegas[a] = atom->GetOmegaLocal();
  }
  bool ok = true;
  for (int colour = 0; colour < colours_ && ok; ++colour) {
    for (int coordinate = 0; coordinate < 12 && ok; ++coordinate) {
      const bool position = coordinate < 6;
      const int c = coordinate % 6;
      const unsigned char kind = position ? 1 : 2;
      if ((differenced & kind) == 0) continue;
      for (int a = 0; a < n; ++a) {
        if (colourOf_[a] != colour) continue;
        delta[a] = MoveAtomCoordinate(model_.GetAtom(a), frames[a].origin, quats[a], velocities[a], omegas[a], position, c);
      }
      ok = model_.ComputeElementForces() == Integrator::kOk;
      ++forceEvaluations_;
      NodeForces(perturbed);
      // Each element touches at most one perturbed atom: its differences are that atom's column.
      for (std::size_t e = 0; e < forceElements_.size() && ok; ++e) {
        if ((byDifferences_[e] & kind) == 0) continue;
        int moved = -1, movedNode = -1;
        for (int p = elementStart_[e]; p < elementStart_[e + 1]; ++p)
          if (nodeAtom_[p] >= 0 && colourOf_[nodeAtom_[p]] == colour) moved = nodeAtom_[p], movedNode = p - elementStart_[e];
        if (moved < 0) continue;
        for (int p = elementStart_[e]; p < elementStart_[e + 1]; ++p) {
          const int a = nodeAtom_[p];
          if (a < 0) continue;
          Coupling& block = CouplingOf(e, p - elementStart_[e], movedNode);
          double* m = position ? block.K : block.C;
          for (int r = 0; r < 6; ++r)
            m[6 * r + c] -= (perturbed[6 * p + r] - base[6 * p + r]) / delta[moved];
        }
      }
      // The integrands of the coupled parts: each has at most one perturbed atom.
      if (ok && !integralLinks_.empty()) ok = LinkedIntegrands(movedIntegrands);
      for (std::size_t k = 0; k < integralLinks_.size() && ok; ++k) {
        const IntegralLink& link = integralLinks_[k];
        int moved = -1;
        for (int a : link.atoms)
          if (colourOf_[a] == colour) moved = a;
        if (moved < 0) continue;
        for (int v = 0; v < link.part->GetStateCount(); ++v) {
          const double d = (movedIntegrands[link.slot + v] - baseIntegrands[link.slot + v]) / delta[moved];
          if (d != 0.0) integrandByAtom_.push_back({link.first + v, 6 * moved + c, position, d});
        }
      }
      for (int a = 0; a < n; ++a) {
        if (colourOf_[a] != colour) continue;
        IAtom* atom = model_.GetAtom(a);
        if (position)
          atom->SetPosition(frames[a].origin, quats[a]);
        else
          atom->SetVelocity(velocities[a], omegas[a]);
      }
    }
  }
  // The elements' forces of the state itself again.
  if (model_.ComputeElementForces() != Integrator::kOk) ok = false;
  ++forceEvaluations_;
  return ok;
}

void ModelNewtonSystem::TakeBlockSums() {
  for (const bool position : {true, false}) {
    for (const auto& [index, sum] : (position ? block_.PositionMap() : block_.VelocityMap()).Entries()) {
      if (!sum) continue;
      const int a = SolverBlock::Row(index), b = SolverBlock::Column(index);
      const auto it = std::lower_bound(couplingKey_.begin(), couplingKey_.end(), std::make_pair(a, b));
      if (it == couplingKey_.end() || *it != std::make_pair(a, b)) continue;
      const std::size_t slot = static_cast<std::size_t>(it - couplingKey_.begin());
      couplingUsed_[slot] = 1;
      double* block = position ? coupling_[slot].K : coupling_[slot].C;
      const matrix& Ra = model_.GetAtom(a)->GetRotation();
      const matrix& Rb = model_.GetAtom(b)->GetRotation();
      // The sum takes the force and moment in atom a's axes by the motion of atom b's reference point
      // and its turn, both in atom b's axes; the system's rows are the world force and the moment in
      // atom axes, its columns the world displacement (velocity) and the turn (angular velocity) in atom
      // axes. K and C hold the negative derivatives.
      for (int c = 0; c < 6; ++c) {
        double in[6] = {0, 0, 0, 0, 0, 0}, out[6] = {0, 0, 0, 0, 0, 0};
        if (c < 3)
          for (int k = 0; k < 3; ++k) in[k] = Rb(c, k);
        else
          in[c] = 1.0;
        sum->MulVector(in, out);
        const vector3 force = MxV(Ra, vector3(out[0], out[1], out[2]));
        const double column[6] = {force.x, force.y, force.z, out[3], out[4], out[5]};
        for (int r = 0; r < 6; ++r) block[6 * r + c] -= column[r];
      }
    }
  }
}

void ModelNewtonSystem::FrameTerms(std::size_t e) {
  ForceElement* element = closedForm_[e];
  const int points = element->GetPointCount();
  const ConstraintNode& first = element->Node(0);
  if (!first.atom) return;
  // With the velocities (v, ω in atom axes) held, a turn of atom j about a carries the point's velocity
  // ω × rj and the angular velocity ω with it: forces by velocities have position terms (the
  // differences of an element's positions hold them already).
  const ForceDiffMatrix* m = element->GetVelocityDiff();
  if (m && (byDifferences_[e] & 1) == 0 && m->Rows() >= points && m->Cols() >= points) {
    // The axes of the matrices: the first attachment's, in world.
    const matrix N = first.atom->GetRotation() * first.local.rotation;
    for (int i = 0; i < points; ++i) {
      if (nodeAtom_[elementStart_[e] + i] < 0) continue;
      const ConstraintNode& ni = element->Node(i);
      const matrix& Ri = ni.atom->GetRotation();
      const vector3 ri = MxV(Ri, ni.local.origin);
      for (int j = 0; j < points; ++j) {
        const baseMatrix6* entry = m->Entry(i * m->Cols() + j);
        if (nodeAtom_[elementStart_[e] + j] < 0 || !entry) continue;
        const ConstraintNode& nj = element->Node(j);
        const matrix& Rj = nj.atom->GetRotation();
        const vector3 rj = MxV(Rj, nj.local.origin);
        const vector3 w = MxV(Rj, nj.atom->GetOmegaLocal());
        double* stiffness = CouplingOf(e, i, j).K;
        for (int c = 3; c < 6; ++c) {
          const vector3 axis = Rj.GetCol(c - 3);
          // The motion (point velocity, angular velocity) in the element's axes, through the entry, and
          // the force and couple back in world; the rows: moments about the reference point in atom
          // i's axes.
          const vector3 dp = VxM(VvV(axis, VvV(w, rj)), N), dw = VxM(VvV(axis, w), N);
          const double in[6] = {dp.x, dp.y, dp.z, dw.x, dw.y, dw.z};
          double out[6] = {0, 0, 0, 0, 0, 0};
          entry->MulVector(in, out);
          const vector3 f = MxV(N, vector3(out[0], out[1], out[2]));
          const vector3 g = MxV(N, vector3(out[3], out[4], out[5]));
          const vector3 moment = VxM(g + VvV(ri, f), Ri);
          const double column[6] = {f.x, f.y, f.z, moment.x, moment.y, moment.z};
          for (int r = 0; r < 6; ++r) stiffness[6 * r + c] -= column[r];
        }
      }
    }
  }
  if (!element->GetPositionDiff()) return;
  // The turn of atom i turns its axes and its lever arm: ∂(Riᵀ·m)/∂θ = [m_A]×, and the arm's part
  // [F_A]×·[L]× (m the node's moment about the reference point, F its force, L the node's origin in the
  // atom, all in atom axes).
  for (int i = 0; i < points; ++i) {
    if (nodeAtom_[elementStart_[e] + i] < 0) continue;
    const ConstraintNode& ni = element->Node(i);
    const matrix& Ri = ni.atom->GetRotation();
    const vector3 mA = VxM(ni.appliedForce.moment, Ri), fA = VxM(ni.appliedForce.force, Ri);
    const matrix geometric = tilByV(mA) + tilByV(fA) * tilByV(ni.local.origin);
    double* block = CouplingOf(e, i, i).K;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) block[6 * (3 + r) + 3 + c] -= geometric(r, c);
  }
}

bool ModelNewtonSystem::PrepareNewton(double /*t*/, const double* /*y*/, double cu, double cq, bool refresh) {
  const int n = model_.GetAtomCount();
  const StateAssembler* assembler = model_.GetStateAssembler();
  if (!assembler) return false;
  int values = 0;
  for (IntegralTime* part : assembler->GetIntegrals()) values += part->GetStateCount();
  unknowns_ = 6 * n + values;
  // The rows (and the atoms' masses) the residual of this pass took already, or collected now.
  if (!rowsTaken_) {
    mass_.assign(static_cast<std::size_t>(unknowns_), 1.0);
    ReadAtoms(n);
    CollectRows();
  }
  rowsTaken_ = false;
  if (refresh && !ComputeDerivatives()) return false;
  if (refresh) IntegralDerivatives();
  // The rows' derivatives of the last matrix serve again where asked while the rows are laid out the same.
  const bool keep = rowDerivativesAsked_ && rowDerivativesKept_ && !rowDq_.empty() &&
                    rowStart_ == rowDerivativeStart_ && groupNode_ == rowDerivativeNodes_;
  if (!keep) {
    rowDq_.clear();
    rowDv_.clear();
  }
  if (rowDerivativesAsked_ && !keep) {
    if (!RowDerivatives()) return false;
    rowDerivativeStart_ = rowStart_;
    rowDerivativeNodes_ = groupNode_;
  }
  rowDerivativesAsked_ = rowDerivativesKept_ = false;
  // The stabilisation terms of the rows follow the unknowns as the evaluations make them.
  const double period = std::max(model_.stabT, model_.stabN * model_.GetStepInUse());
  const bool stabilised = model_.stabilise && period > 0.0;
  const double omega = stabilised ? 2.0 * kvPI / period : 0.0;
  for (double& f : rowFactor_)
    f = f > 0.0 ? 1.0 + 2.0 * model_.stabKsi * omega * cu + omega * omega * cq : 1.0 + omega * cu;

  // While the structure of the block path stays, its values go straight into the blocks.
  const bool blockCase = blockPath_ && values == 0;
  if (blockCase) {
    MakeSignature(n, values);
    if (blocksReady_ && signature_ == blockSignature_) {
      inBlocks_ = FactorBlocks(cu, cq);
      if (inBlocks_) return true;
      blocksReady_ = false;
    }
  }
  inBlocks_ = false;
  if (AssembleEntries(n, values, cu, cq)) {
    umfpackPattern_ = false;
    blocksReady_ = blockCase && BuildBlocks(n);
    if (blocksReady_) {
      blockSignature_ = signature_;
      inBlocks_ = FactorBlocks(cu, cq);
      if (inBlocks_) return true;
      blocksReady_ = false;
    }
  }
  const int size = unknowns_ + GetRowCount();
  ax_.assign(ai_.size(), 0.0);
  for (std::size_t k = 0; k < order_.size(); ++k) ax_[slot_[k]] += entries_[order_[k]].value;
  if (umfpackPattern_) return lu_.Refactorize(ax_);
  umfpackPattern_ = true;
  std::vector<int> ap(ap_), ai(ai_);
  return lu_.SetCompressed(size, ap, ai, ax_);
}

bool ModelNewtonSystem::AssembleEntries(int n, int values, double cu, double cq) {
  const int rows = GetRowCount();
  const int size = unknowns_ + rows;
  std::vector<MatrixEntry>& entries = entries_;
  entries.clear();
  entries.reserve(static_cast<std::size_t>(15 * n + values + 2 * rowValues_.size() + rows + 36 * couplingKey_.size()));
  for (int a = 0; a < n; ++a) {
    for (int c = 0; c < 6; ++c) entries.push_back({6 * a + c, 6 * a + c, mass_[6 * a + c]});
    const double* g = &gyro_[9 * static_cast<std::size_t>(a)];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) entries.push_back({6 * a + 3 + r, 6 * a + 3 + c, cu * g[3 * r + c]});
  }
  for (std::size_t s = 0; s < couplingKey_.size(); ++s) {
    if (!couplingUsed_[s]) continue;
    const Coupling& block = coupling_[s];
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 6; ++c) {
        const double v = cu * block.C[6 * r + c] + cq * block.K[6 * r + c];
        entries.push_back({6 * couplingKey_[s].first + r, 6 * couplingKey_[s].second + c, v});
      }
  }
  for (int k = 0; k < values; ++k) entries.push_back({6 * n + k, 6 * n + k, 1.0});
  for (const IntegralEntry& e : integralBlocks_) entries.push_back({6 * n + e.row, 6 * n + e.column, -cu * e.value});
  for (const AtomEntry& e : integrandByAtom_)
    entries.push_back({6 * n + e.value, e.unknown, -(e.position ? cq : cu) * e.derivative});
  for (const AtomEntry& e : forceByIntegral_) entries.push_back({e.unknown, 6 * n + e.value, -cu * e.derivative});
  for (int g = 0; g + 1 < static_cast<int>(groupStart_.size()); ++g)
    for (int rho = groupStart_[g]; rho < groupStart_[g + 1]; ++rho) {
      const int row = unknowns_ + rho;
      const double* v = &rowValues_[static_cast<std::size_t>(rowStart_[rho])];
      for (int k = groupNodeStart_[g]; k < groupNodeStart_[g + 1]; ++k, v += 6)
        for (int c = 0; c < 6; ++c) {
          const int column = 6 * groupNode_[k] + c;
          entries.push_back({row, column, -RowEntry(static_cast<std::size_t>(v - rowValues_.data()) + c, rho, cu, cq)});
          entries.push_back({column, row, -v[c]});
        }
      entries.push_back({row, row, -rowEpsilon_[rho]});
    }
  // The pattern again only when the (row, column) sequence changed.
  bool same = pattern_.size() == entries.size() && static_cast<int>(ap_.size()) == size + 1;
  for (std::size_t k = 0; same && k < entries.size(); ++k)
    same = pattern_[k].first == entries[k].row && pattern_[k].second == entries[k].column;
  if (same) return false;
  // Compressed columns, duplicates summed: the entries bucketed by column (counting), each column's
  // rows sorted; order_ and slot_ keep where each entry goes.
  ++patternBuilds_;
  pattern_.resize(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) pattern_[k] = {entries[k].row, entries[k].column};
  ap_.assign(static_cast<std::size_t>(size) + 1, 0);
  ai_.clear();
  for (const MatrixEntry& e : entries) ++ap_[static_cast<std::size_t>(e.column) + 1];
  for (int c = 0; c < size; ++c) ap_[c + 1] += ap_[c];
  bucket_.resize(entries.size());
  {
    std::vector<int> next(ap_.begin(), ap_.end() - 1);
    for (std::size_t k = 0; k < entries.size(); ++k)
      bucket_[next[entries[k].column]++] = {entries[k].row, static_cast<int>(k)};
  }
  order_.resize(entries.size());
  slot_.resize(entries.size());
  ai_.reserve(entries.size());
  int written = 0;
  for (int c = 0; c < size; ++c) {
    auto* first = bucket_.data() + ap_[c];
    auto* last = bucket_.data() + ap_[c + 1];
    std::sort(first, last, [](const RowIndex& a, const RowIndex& b) { return a.row < b.row; });
    ap_[c] = written;
    for (auto* it = first; it != last; ++it) {
      if (it == first || it->row != (it - 1)->row) {
        ai_.push_back(it->row);
        ++written;
      }
      const std::size_t k = static_cast<std::size_t>(it - bucket_.data());
      order_[k] = it->entry;
      slot_[k] = written - 1;
    }
  }
  ap_[size] = written;
  return true;
}

bool ModelNewtonSystem::BuildBlocks(int atoms) {
  const int groups = static_cast<int>(groupStart_.size()) - 1;
  const int count = atoms + groups;
  const int size = static_cast<int>(ap_.size()) - 1;
  if (count == 0) return false;
  // The block of each unknown and multiplier, and its first scalar.
  std::vector<int> blockOf(static_cast<std::size_t>(size)), first(static_cast<std::size_t>(count));
  for (int u = 0; u < 6 * atoms; ++u) blockOf[u] = u / 6;
  for (int a = 0; a < atoms; ++a) first[a] = 6 * a;
  for (int g = 0; g < groups; ++g) {
    first[atoms + g] = unknowns_ + groupStart_[g];
    for (int r = groupStart_[g]; r < groupStart_[g + 1]; ++r) blockOf[unknowns_ + r] = atoms + g;
  }
  auto blockSize = [&](int b) { return b < atoms ? 6 : groupStart_[b - atoms + 1] - groupStart_[b - atoms]; };
  // The block graph of the pattern.
  std::vector<std::vector<int>> adjacent(static_cast<std::size_t>(count));
  for (int j = 0; j < size; ++j)
    for (int k = ap_[j]; k < ap_[j + 1]; ++k) {
      const int bi = blockOf[ai_[k]], bj = blockOf[j];
      if (bi != bj) adjacent[bi].push_back(bj), adjacent[bj].push_back(bi);
    }
  long edges = 0;
  for (auto& list : adjacent) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    edges += static_cast<long>(list.size());
  }
  // Greedy minimum degree: among the atoms and the groups whose atoms are all gone, the block with the
  // fewest remaining neighbours (then the lowest number) goes next; its neighbours become neighbours of
  // each other.
  std::vector<int> pending(static_cast<std::size_t>(groups));
  std::vector<std::vector<int>> groupsOfAtom(static_cast<std::size_t>(atoms));
  for (int g = 0; g < groups; ++g)
    for (int k = groupNodeStart_[g]; k < groupNodeStart_[g + 1]; ++k) {
      std::vector<int>& list = groupsOfAtom[groupNode_[k]];
      if (list.empty() || list.back() != g) list.push_back(g), ++pending[g];
    }
  std::set<std::pair<int, int>> ready;
  std::vector<unsigned char> isReady(static_cast<std::size_t>(count), 0);
  for (int b = 0; b < count; ++b)
    if (b < atoms || pending[b - atoms] == 0) ready.insert({static_cast<int>(adjacent[b].size()), b}), isReady[b] = 1;
  std::vector<int> order, rank(static_cast<std::size_t>(count), -1), merged;
  order.reserve(static_cast<std::size_t>(count));
  const long budget = 4 * edges + 64L * count;
  while (!ready.empty()) {
    const int v = ready.begin()->second;
    ready.erase(ready.begin());
    isReady[v] = 0;
    rank[v] = static_cast<int>(order.size());
    order.push_back(v);
    const std::vector<int> around = std::move(adjacent[v]);
    adjacent[v].clear();
    for (int u : around) {
      const int before = static_cast<int>(adjacent[u].size());
      merged.clear();
      std::set_union(adjacent[u].begin(), adjacent[u].end(), around.begin(), around.end(), std::back_inserter(merged));
      merged.erase(std::remove_if(merged.begin(), merged.end(), [&](int w) { return w == u || w == v; }), merged.end());
      edges += static_cast<long>(merged.size()) - before;
      adjacent[u].swap(merged);
      if (isReady[u] && static_cast<int>(adjacent[u].size()) != before) {
        ready.erase({before, u});
        ready.insert({static_cast<int>(adjacent[u].size()), u});
      }
    }
    if (edges > budget) return false;
    if (v < atoms)
      for (int g : groupsOfAtom[v])
        if (--pending[g] == 0) ready.insert({static_cast<int>(adjacent[atoms + g].size()), atoms + g}), isReady[atoms + g] = 1;
  }
  if (static_cast<int>(order.size()) != count) return false;
  // The block matrix in that order with its fill, then made again so that the values lie in the order
  // the solves walk them, in three runs: the blocks left of the diagonal block row by block row, the
  // diagonal blocks, and the blocks right of it. The forward sweep of a solve reads the first two runs,
  // the backward sweep the last two (the diagonal blocks, which both read, last read by the forward
  // sweep first), so that neither streams the values the other reads.
  BlockSparseMatrix pattern;
  for (int b : order) pattern.AddRowBlock(blockSize(b)), pattern.AddColumnBlock(blockSize(b));
  for (int p = 0; p < count; ++p) pattern.AddBlock(p, p);
  for (int j = 0; j < size; ++j)
    for (int k = ap_[j]; k < ap_[j + 1]; ++k) pattern.AddBlock(rank[blockOf[ai_[k]]], rank[blockOf[j]]);
  pattern.SymbolicFill();
  blocks_.Clear();
  blocks_.CopyBlockSizes(pattern);
  for (int p = 0; p < count; ++p)
    for (int e = pattern.RowHead(p); e != 0 && pattern.GetEntry(e).col < p; e = pattern.GetEntry(e).next)
      blocks_.AddBlock(p, pattern.GetEntry(e).col);
  for (int p = 0; p < count; ++p) blocks_.AddBlock(p, p);
  for (int p = 0; p < count; ++p)
    for (int e = pattern.RowHead(p); e != 0; e = pattern.GetEntry(e).next)
      if (pattern.GetEntry(e).col > p) blocks_.AddBlock(p, pattern.GetEntry(e).col);
  blocks_.FindDiagonals();
  blocks_.AllocateValues();
  std::vector<int> start(static_cast<std::size_t>(count) + 1, 0);  // first scalar per position
  for (int p = 0; p < count; ++p) start[p + 1] = start[p] + blockSize(order[p]);
  place_.resize(static_cast<std::size_t>(size));
  for (int u = 0; u < size; ++u) place_[u] = start[rank[blockOf[u]]] + u - first[blockOf[u]];
  // Where the values of the atoms, the couplings in use and the rows go.
  const auto offset = [&](int bi, int bj) {
    return static_cast<int>(blocks_.FindBlock(rank[bi], rank[bj]) - blocks_.Values());
  };
  atomBlock_.resize(static_cast<std::size_t>(atoms));
  for (int a = 0; a < atoms; ++a) atomBlock_[a] = offset(a, a);
  couplingBlock_.assign(couplingKey_.size(), -1);
  for (std::size_t s = 0; s < couplingKey_.size(); ++s)
    if (couplingUsed_[s]) couplingBlock_[s] = offset(couplingKey_[s].first, couplingKey_[s].second);
  groupBlock_.resize(static_cast<std::size_t>(groups));
  rowBlock_.resize(groupNode_.size());
  columnBlock_.resize(groupNode_.size());
  for (int g = 0; g < groups; ++g) {
    groupBlock_[g] = offset(atoms + g, atoms + g);
    for (int k = groupNodeStart_[g]; k < groupNodeStart_[g + 1]; ++k) {
      rowBlock_[k] = offset(atoms + g, groupNode_[k]);
      columnBlock_[k] = offset(groupNode_[k], atoms + g);
    }
  }
  // What each block row is filled from.
  blockAt_ = order;
  nodeGroup_.resize(groupNode_.size());
  atomNodeStart_.assign(static_cast<std::size_t>(atoms) + 1, 0);
  for (int g = 0; g < groups; ++g)
    for (int k = groupNodeStart_[g]; k < groupNodeStart_[g + 1]; ++k) nodeGroup_[k] = g, ++atomNodeStart_[groupNode_[k] + 1];
  for (int a = 0; a < atoms; ++a) atomNodeStart_[a + 1] += atomNodeStart_[a];
  atomNode_.resize(groupNode_.size());
  {
    std::vector<int> next(atomNodeStart_.begin(), atomNodeStart_.end() - 1);
    for (int k = 0; k < static_cast<int>(groupNode_.size()); ++k) atomNode_[next[groupNode_[k]]++] = k;
  }
  atomCouplingStart_.assign(static_cast<std::size_t>(atoms) + 1, 0);
  atomCoupling_.clear();
  for (std::size_t s = 0; s < couplingKey_.size(); ++s)
    if (couplingUsed_[s]) atomCoupling_.push_back(static_cast<int>(s)), ++atomCouplingStart_[couplingKey_[s].first + 1];
  for (int a = 0; a < atoms; ++a) atomCouplingStart_[a + 1] += atomCouplingStart_[a];
  pivotScale_.resize(static_cast<std::size_t>(size));
  return true;
}

bool ModelNewtonSystem::FactorBlocks(double cu, double cq) {
  fillCu_ = cu;
  fillCq_ = cq;
  const auto fill = [](void* self, int position) { static_cast<ModelNewtonSystem*>(self)->FillBlockRow(position); };
  return blocks_.Factorize(1e-9, pivotScale_.data(), fill, this);
}

// The values of one block row (zero when called), each cell summed in the order of the entry list
// (AssembleEntries) so that the sums are the same: an atom's masses and gyroscopic terms, its
// couplings, then its columns of the rows; a group's rows and their diagonal.
void ModelNewtonSystem::FillBlockRow(int position) {
  double* values = blocks_.Values();
  const int atoms = static_cast<int>(atomBlock_.size());
  const int b = blockAt_[position];
  if (b < atoms) {
    const int a = b;
    double* block = values + atomBlock_[a];
    const double* m = &mass_[6 * static_cast<std::size_t>(a)];
    for (int c = 0; c < 6; ++c) {
      block[7 * c] += m[c];
      pivotScale_[place_[6 * a + c]] = m[c];
    }
    const double* g = &gyro_[9 * static_cast<std::size_t>(a)];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) block[6 * (3 + r) + 3 + c] += fillCu_ * g[3 * r + c];
    for (int k = atomCouplingStart_[a]; k < atomCouplingStart_[a + 1]; ++k) {
      const int s = atomCoupling_[k];
      double* target = values + couplingBlock_[s];
      const Coupling& pair = coupling_[s];
      for (int t = 0; t < 36; ++t) target[t] += fillCu_ * pair.C[t] + fillCq_ * pair.K[t];
    }
    for (int i = atomNodeStart_[a]; i < atomNodeStart_[a + 1]; ++i) {
      const int k = atomNode_[i], group = nodeGroup_[k];
      const int first = groupStart_[group], rows = groupStart_[group + 1] - first;
      const int node = k - groupNodeStart_[group];
      for (int rho = first; rho < first + rows; ++rho) {
        const double* v = &rowValues_[static_cast<std::size_t>(rowStart_[rho]) + 6 * static_cast<std::size_t>(node)];
        double* upper = values + columnBlock_[k] + (rho - first);  // (atom, group): 6 × rows
        for (int c = 0; c < 6; ++c) upper[c * rows] += -v[c];
      }
    }
    return;
  }
  const int group = b - atoms;
  const int first = groupStart_[group], rows = groupStart_[group + 1] - first;
  double* diagonal = values + groupBlock_[group];
  for (int rho = first; rho < first + rows; ++rho) {
    const int r = rho - first;
    const double f = rowFactor_[rho];
    std::size_t at = static_cast<std::size_t>(rowStart_[rho]);
    for (int k = groupNodeStart_[group]; k < groupNodeStart_[group + 1]; ++k, at += 6) {
      double* lower = values + rowBlock_[k] + 6 * r;  // (group, atom): rows × 6
      for (int c = 0; c < 6; ++c) lower[c] += -RowEntry(at + c, rho, fillCu_, fillCq_);
    }
    diagonal[r * rows + r] += -rowEpsilon_[rho];
    pivotScale_[place_[unknowns_ + rho]] = f * rowEpsilon_[rho] * 1e12;
  }
}

void ModelNewtonSystem::TakeRowDerivatives(const double* d, bool again) {
  rowDerivativeD_.assign(d, d + 6 * static_cast<std::size_t>(model_.GetAtomCount()));
  rowDerivativesAsked_ = true;
  rowDerivativesKept_ = !again;
}

bool ModelNewtonSystem::RowDerivatives() {
  const int n = model_.GetAtomCount();
  const int groups = static_cast<int>(groupStart_.size()) - 1;
  if (groups <= 0) return true;
  // The elements of the groups in the order CollectRows takes them, each with its active rows and its
  // nodes on atoms; the derivatives are left out when they are not those of the collected rows.
  std::vector<KVCBase*> element;
  std::vector<int> rowOf, nodeOf;
  for (int k = 0; k < model_.GetElementCount(); ++k) {
    KVCBase* e = model_.GetElement(k);
    if (!TakesRows(*e)) continue;
    const std::size_t nodes = nodeOf.size(), rows = rowOf.size();
    for (int i = 0; i < e->NodeCount(); ++i)
      if (e->Node(i).AtomNumber() >= 0) nodeOf.push_back(i);
    for (int r = 0; r < e->RowCount(); ++r)
      if (e->IsRowActive(r)) rowOf.push_back(r);
    if (nodeOf.size() == nodes || rowOf.size() == rows) {
      nodeOf.resize(nodes);
      rowOf.resize(rows);
      continue;
    }
    element.push_back(e);
  }
  if (static_cast<int>(element.size()) != groups || rowOf.size() != rowFactor_.size() || nodeOf.size() != groupNode_.size())
    return true;
  for (int g = 0; g < groups; ++g)
    for (int k = groupNodeStart_[g]; k < groupNodeStart_[g + 1]; ++k)
      if (element[g]->Node(nodeOf[k]).AtomNumber() != groupNode_[k]) return true;
  ++rowDerivativeCount_;
  // ρ of group g's rows at the atoms' current state.
  const auto rowsOf = [&](int g, double* out) {
    KVCBase& e = *element[g];
    if (!e.UpdatePositionErrors() || !e.UpdateJacobian() || !e.UpdateVelocityErrors() || !e.UpdateAccTerms())
      return false;
    for (int rho = groupStart_[g]; rho < groupStart_[g + 1]; ++rho) {
      const int r = rowOf[rho];
      double sum = e.atomAccTerms.v[r] + e.ownAccTerms.v[r] - e.subtractedAccTerms.v[r];
      for (int k = groupNodeStart_[g]; k < groupNodeStart_[g + 1]; ++k) {
        const ConstraintNode& node = e.Node(nodeOf[k]);
        double values[6];
        WorldRow(node, node.GeneralisedRow(r), values);
        const double* d = &rowDerivativeD_[6 * static_cast<std::size_t>(groupNode_[k])];
        for (int c = 0; c < 6; ++c) sum += values[c] * d[c];
      }
      out[rho - groupStart_[g]] = sum;
    }
    return true;
  };
  // Atoms that share an element with rows never move together.
  std::vector<std::vector<int>> neighbours(static_cast<std::size_t>(n));
  std::vector<unsigned char> touched(static_cast<std::size_t>(n), 0);
  for (int g = 0; g < groups; ++g)
    for (int p = groupNodeStart_[g]; p < groupNodeStart_[g + 1]; ++p) {
      touched[groupNode_[p]] = 1;
      for (int q = groupNodeStart_[g]; q < groupNodeStart_[g + 1]; ++q)
        if (groupNode_[p] != groupNode_[q]) neighbours[groupNode_[p]].push_back(groupNode_[q]);
    }
  std::vector<int> colour(static_cast<std::size_t>(n), -1), seen;
  int colours = 0;
  for (int a = 0; a < n; ++a) {
    if (!touched[a]) continue;
    seen.assign(static_cast<std::size_t>(colours) + 1, 0);
    for (int b : neighbours[a])
      if (colour[b] >= 0) seen[colour[b]] = 1;
    int c = 0;
    while (seen[c]) ++c;
    colour[a] = c;
    colours = std::max(colours, c + 1);
  }
  const std::size_t rows = rowFactor_.size();
  std::vector<double> base(rows), moved(rows);
  if (model_.ComputeElementForces() != Integrator::kOk) return false;
  for (int g = 0; g < groups; ++g)
    if (!rowsOf(g, &base[static_cast<std::size_t>(groupStart_[g])])) return false;
  rowDq_.assign(rowValues_.size(), 0.0);
  rowDv_.assign(rowValues_.size(), 0.0);
  std::vector<trans> frames(static_cast<std::size_t>(n));
  std::vector<quaternion> quats(static_cast<std::size_t>(n));
  std::vector<vector3> velocities(static_cast<std::size_t>(n)), omegas(static_cast<std::size_t>(n));
  std::vector<double> delta(static_cast<std::size_t>(n));
  for (int a = 0; a < n; ++a) {
    const IAtom* atom = model_.GetAtom(a);
    quats[a] = atom->GetQuaternion();
    frames[a] = atom->GetTrans();
    velocities[a] = atom->GetVelocity();
    omegas[a] = atom->GetOmegaLocal();
  }
  bool ok = true;
  for (int paint = 0; paint < colours && ok; ++paint)
    for (int coordinate = 0; coordinate < 12 && ok; ++coordinate) {
      const bool position = coordinate < 6;
      const int c = coordinate % 6;
      for (int a = 0; a < n; ++a) {
        if (colour[a] != paint) continue;
        delta[a] = MoveAtomCoordinate(model_.GetAtom(a), frames[a].origin, quats[a], velocities[a], omegas[a], position, c);
      }
      ok = model_.ComputeElementForces() == Integrator::kOk;
      std::vector<double>& target = position ? rowDq_ : rowDv_;
      for (int g = 0; g < groups && ok; ++g) {
        int node = -1;
        for (int k = groupNodeStart_[g]; k < groupNodeStart_[g + 1]; ++k)
          if (colour[groupNode_[k]] == paint) node = k;
        if (node < 0) continue;
        const int first = groupStart_[g];
        ok = rowsOf(g, &moved[static_cast<std::size_t>(first)]);
        const double step = delta[groupNode_[node]];
        for (int rho = first; ok && rho < groupStart_[g + 1]; ++rho)
          target[static_cast<std::size_t>(rowStart_[rho] + 6 * (node - groupNodeStart_[g]) + c)] =
              (moved[static_cast<std::size_t>(rho)] - base[static_cast<std::size_t>(rho)]) / step;
      }
      for (int a = 0; a < n; ++a) {
        if (colour[a] != paint) continue;
        IAtom* atom = model_.GetAtom(a);
        if (position)
          atom->SetPosition(frames[a].origin, quats[a]);
        else
          atom->SetVelocity(velocities[a], omegas[a]);
      }
    }
  if (model_.ComputeElementForces() != Integrator::kOk) ok = false;
  if (!ok) {
    rowDq_.clear();
    rowDv_.clear();
  }
  return ok;
}

bool ModelNewtonSystem::SolveNewton(const double* r, double* delta) {
  solvedMu_.resize(static_cast<std::size_t>(GetRowCount()));
  return Solve(r, nullptr, delta, solvedMu_.data());
}

bool ModelNewtonSystem::Solve(const double* r, const double* rowRhs, double* delta, double* mu) {
  const int rows = GetRowCount();
  const int size = unknowns_ + rows;
  // The right-hand side: −M·r for the unknowns, then J·r or the rows' own for the rows.
  const auto rowValue = [&](int group, int rho) {
    if (rowRhs) return rowRhs[rho];
    const double* v = &rowValues_[static_cast<std::size_t>(rowStart_[rho])];
    double jr = 0.0;
    for (int k = groupNodeStart_[group]; k < groupNodeStart_[group + 1]; ++k, v += 6) {
      const double* x = r + 6 * groupNode_[k];
      for (int c = 0; c < 6; ++c) jr += v[c] * x[c];
    }
    return jr;
  };
  if (inBlocks_) {
    // Made and read block by block in the factors' order, so that the solve's vector is streamed.
    solution_.resize(static_cast<std::size_t>(size));
    double* b = solution_.data();
    const int atoms = static_cast<int>(atomBlock_.size());
    double* x = b;
    for (const int block : blockAt_) {
      if (block < atoms) {
        const double* m = &mass_[6 * static_cast<std::size_t>(block)];
        const double* ra = r + 6 * block;
        for (int c = 0; c < 6; ++c) x[c] = -m[c] * ra[c];
        x += 6;
        continue;
      }
      const int group = block - atoms;
      const int first = groupStart_[group], end = groupStart_[group + 1];
      if (rowRhs)
        for (int rho = first; rho < end; ++rho) *x++ = rowRhs[rho];
      else
        for (int rho = first; rho < end; ++rho) *x++ = rowValue(group, rho);
    }
    blocks_.Solve(b, b);
    // x − x is 0 for every finite x and NaN otherwise.
    double finite = 0.0;
    x = b;
    for (const int block : blockAt_) {
      if (block < atoms) {
        double* d = delta + 6 * block;
        for (int c = 0; c < 6; ++c) d[c] = x[c], finite += x[c] - x[c];
        x += 6;
      } else {
        x += groupStart_[block - atoms + 1] - groupStart_[block - atoms];
      }
    }
    if (finite != 0.0) return false;
    if (mu) {
      x = b;
      for (const int block : blockAt_) {
        if (block < atoms) {
          x += 6;
          continue;
        }
        const int group = block - atoms;
        for (int rho = groupStart_[group]; rho < groupStart_[group + 1]; ++rho) mu[rho] = *x++;
      }
    }
    return true;
  }
  rhs_.resize(static_cast<std::size_t>(size));
  double* b = rhs_.data();
  for (int k = 0; k < unknowns_; ++k) b[k] = -mass_[k] * r[k];
  for (int g = 0; g + 1 < static_cast<int>(groupStart_.size()); ++g)
    for (int rho = groupStart_[g]; rho < groupStart_[g + 1]; ++rho) b[unknowns_ + rho] = rowValue(g, rho);
  solution_.resize(static_cast<std::size_t>(size));
  if (!lu_.Solve(rhs_.data(), solution_.data())) return false;
  std::copy(solution_.begin(), solution_.begin() + unknowns_, delta);
  if (mu) std::copy(solution_.begin() + unknowns_, solution_.end(), mu);
  return true;
}

bool ModelNewtonSystem::StartMultiplierPasses(double t, double h) {
  passResets_ = -1;
  if (!multiplierPasses_ || !model_.MayPassWithoutReactions()) return false;
  const int resets = model_.GetStructureResetCount();
  // The rows in the order CollectRows takes them, and their multipliers of the last full evaluation.
  passGroup_.clear();
  passNode_.clear();
  passRow_.clear();
  const bool newTime = readResets_[0] < 0 || t != readTime_[0];
  if (newTime) {
    read_[1].swap(read_[0]);
    readTime_[1] = readTime_[0];
    readResets_[1] = readResets_[0];
  }
  std::vector<double>& read = read_[0];
  read.clear();
  for (int k = 0; k < model_.GetElementCount(); ++k) {
    KVCBase* e = model_.GetElement(k);
    if (!TakesRows(*e)) continue;
    const PassGroup group{e, static_cast<int>(passNode_.size()), static_cast<int>(passRow_.size())};
    for (int i = 0; i < e->NodeCount(); ++i)
      if (const int a = e->Node(i).AtomNumber(); a >= 0) passNode_.push_back({i, a});
    for (int r = 0; r < e->RowCount(); ++r)
      if (e->IsRowActive(r)) passRow_.push_back(r);
    if (static_cast<int>(passNode_.size()) == group.nodes || static_cast<int>(passRow_.size()) == group.rows) {
      passNode_.resize(static_cast<std::size_t>(group.nodes));
      passRow_.resize(static_cast<std::size_t>(group.rows));
      continue;
    }
    passGroup_.push_back(group);
    for (std::size_t i = static_cast<std::size_t>(group.rows); i < passRow_.size(); ++i)
      read.push_back(e->reactions.v[passRow_[i]]);
  }
  passGroup_.push_back({nullptr, static_cast<int>(passNode_.size()), static_cast<int>(passRow_.size())});
  int values = 0;
  for (std::size_t g = 0; g < passGroup_.size(); ++g) {
    passGroup_[g].values = values;
    if (g + 1 < passGroup_.size())
      values += 6 * (passGroup_[g + 1].nodes - passGroup_[g].nodes) * (passGroup_[g + 1].rows - passGroup_[g].rows);
  }
  int widest = 0;
  for (std::size_t g = 0; g + 1 < passGroup_.size(); ++g)
    widest = std::max(widest, passGroup_[g + 1].rows - passGroup_[g].rows);
  rowJd_.resize(static_cast<std::size_t>(widest));
  rowJg_.resize(static_cast<std::size_t>(widest));
  rowB_.resize(static_cast<std::size_t>(widest));
  rowWeight_.resize(static_cast<std::size_t>(widest));
  readTime_[0] = t;
  readResets_[0] = resets;
  start_ = read;
  if (readResets_[1] == resets && read_[1].size() == read.size() && readTime_[1] < t) {
    const double s = h / (t - readTime_[1]);
    for (std::size_t i = 0; i < start_.size(); ++i) start_[i] += s * (read[i] - read_[1][i]);
  }
  lambda_ = start_;
  passResets_ = resets;
  return true;
}

void ModelNewtonSystem::TakeMultipliers(bool afterPasses) {
  if (!afterPasses || passResets_ < 0 || solvedMu_.size() != start_.size()) {
    lambda_ = start_;
    return;
  }
  lambda_.clear();
  for (std::size_t g = 0; g + 1 < passGroup_.size(); ++g) {
    const KVCBase& e = *passGroup_[g].element;
    for (int i = passGroup_[g].rows; i < passGroup_[g + 1].rows; ++i)
      lambda_.push_back(e.reactions.v[passRow_[static_cast<std::size_t>(i)]] + solvedMu_[static_cast<std::size_t>(i)]);
  }
}

// The rows' part of a residual, element by element as the evaluation makes each one's passes (its rows
// are then at hand): per row G·d and G·a₀ (a₀ the free accelerations), per atom Jᵀλ (atom axes), and
// the rows' residuals G·d + h − c = G·d − G·a₀ − (c − h − G·a₀).
class ModelNewtonSystem::ResidualRows : public mvkGearModel::RowVisitor {
 public:
  // With collect, the rows are also taken for the matrix that follows, as CollectRows would take them.
  ResidualRows(ModelNewtonSystem& system, const double* d, double* r, bool collect)
      : s_(system), d_(d), r_(r), collect_(collect) {}
  // An atom's Jᵀλ starts from zero before its first element's rows; once its last element's are in, its
  // residual (AtomResidual) and, with collect, its masses (ReadAtom) are made while its record is at hand,
  // and whether its derivatives are beyond the acceleration limit is noted.
  void OpenAtom(int a) override {
    double* f = &s_.jointForce_[6 * static_cast<std::size_t>(a)];
    for (int c = 0; c < 6; ++c) f[c] = 0.0;
    ++opened_;
  }
  void CloseAtom(int a) override {
    const IAtom& atom = *s_.model_.GetAtom(a);
    s_.AtomResidual(atom, a, d_, r_);
    if (collect_) s_.ReadAtom(atom, a);
    if (!s_.model_.WithinAccelerationLimit(d_ + 6 * static_cast<std::size_t>(a))) beyondLimit_ = true;
    ++closed_;
  }
  void Rows(KVCBase& e) override {
    if (next_ + 1 >= s_.passGroup_.size() || s_.passGroup_[next_].element != &e) return;
    const PassGroup& group = s_.passGroup_[next_];
    const PassGroup& end = s_.passGroup_[++next_];
    const int* rows = &s_.passRow_[static_cast<std::size_t>(group.rows)];
    const int count = end.rows - group.rows;
    const double* lambda = &s_.lambda_[static_cast<std::size_t>(group.rows)];
    double* jd = s_.rowJd_.data();
    double* jg = s_.rowJg_.data();
    double* weight = s_.rowWeight_.data();
    for (int i = 0; i < count; ++i) jd[i] = jg[i] = weight[i] = 0.0;
    const int nodes = end.nodes - group.nodes;
    const std::vector<strength>& free = s_.model_.GetFreeAccelerations();
    for (int k = group.nodes; k < end.nodes; ++k) {
      const PassNode& pn = s_.passNode_[static_cast<std::size_t>(k)];
      const ConstraintNode& node = e.Node(pn.node);
      const strength* G = node.GeneralisedRows();
      const double* da = d_ + 6 * pn.atom;
      const vector3 v = VxM(vector3(da[0], da[1], da[2]), node.atom->GetRotation());  // atom axes
      const vector3 w(da[3], da[4], da[5]);
      const strength& a0 = free[static_cast<std::size_t>(pn.atom)];
      double* f = &s_.jointForce_[6 * static_cast<std::size_t>(pn.atom)];
      if (collect_) {
        const IAtom& atom = *node.atom;
        const vector3& inertia = atom.GetInertia();
        const double m[6] = {atom.GetMass(), atom.GetMass(), atom.GetMass(), inertia.x, inertia.y, inertia.z};
        double* values = &s_.rowValues_[static_cast<std::size_t>(group.values + 6 * (k - group.nodes))];
        for (int i = 0; i < count; ++i, values += 6 * nodes) {
          WorldRow(node, G[rows[i]], values);
          for (int c = 0; c < 6; ++c) weight[i] += values[c] * values[c] / m[c];
        }
      }
      for (int i = 0; i < count; ++i) {
        const strength& row = G[rows[i]];
        jd[i] += VxV(row.force, v) + VxV(row.moment, w);
        jg[i] += VxV(row.force, a0.force) + VxV(row.moment, a0.moment);
        const double li = lambda[i];
        f[0] += row.force.x * li, f[1] += row.force.y * li, f[2] += row.force.z * li;
        f[3] += row.moment.x * li, f[4] += row.moment.y * li, f[5] += row.moment.z * li;
      }
    }
    double* b = s_.rowB_.data();
    s_.model_.StabilisedRowValues(e, rows, count, jg, b);
    double* out = &s_.rowResidual_[static_cast<std::size_t>(group.rows)];
    for (int i = 0; i < count; ++i) out[i] = jd[i] - jg[i] - b[i];
    if (collect_) {
      for (int i = 0; i < count; ++i) {
        s_.rowEpsilon_[static_cast<std::size_t>(group.rows + i)] = kRowEpsilon * weight[i];
        s_.rowFactor_[static_cast<std::size_t>(group.rows + i)] = RowFactor(e, rows[i]);
      }
    }
  }
  // Whether every group was met.
  bool Complete() const { return next_ + 1 == s_.passGroup_.size(); }
  int Opened() const { return opened_; }
  int Closed() const { return closed_; }
  bool BeyondLimit() const { return beyondLimit_; }

 private:
  ModelNewtonSystem& s_;
  const double* d_;
  double* r_;
  bool collect_;
  std::size_t next_ = 0;
  int opened_ = 0, closed_ = 0;
  bool beyondLimit_ = false;
};

int ModelNewtonSystem::MultiplierResidual(double t, const double* y, const double* d, double* r, bool matrixFollows) {
  rowsTaken_ = false;
  if (passResets_ < 0 || model_.GetStructureResetCount() != passResets_) return kNoMultiplierPass;
  const int atoms = model_.GetAtomCount();
  const std::size_t n6 = 6 * static_cast<std::size_t>(atoms);
  jointForce_.resize(n6);  // zeroed atom by atom as the visits open the atoms
  rowResidual_.resize(lambda_.size());
  // The rows for the matrix: the structure from the groups, the values from the visits.
  const bool collect = matrixFollows && model_.GetStateAssembler() && model_.GetStateAssembler()->GetIntegrals().empty();
  if (collect) {
    const std::size_t rows = lambda_.size();
    rowStart_.resize(rows + 1);
    rowEpsilon_.resize(rows);
    rowFactor_.resize(rows);
    groupStart_.assign(1, 0);
    groupNodeStart_.assign(1, 0);
    groupNode_.clear();
    rowStart_[0] = 0;
    for (std::size_t g = 0; g + 1 < passGroup_.size(); ++g) {
      const PassGroup& group = passGroup_[g];
      const PassGroup& end = passGroup_[g + 1];
      for (int k = group.nodes; k < end.nodes; ++k) groupNode_.push_back(passNode_[static_cast<std::size_t>(k)].atom);
      for (int i = group.rows; i < end.rows; ++i)
        rowStart_[static_cast<std::size_t>(i) + 1] = rowStart_[static_cast<std::size_t>(i)] + 6 * (end.nodes - group.nodes);
      groupStart_.push_back(end.rows);
      groupNodeStart_.push_back(static_cast<int>(groupNode_.size()));
    }
    rowValues_.resize(static_cast<std::size_t>(rowStart_[rows]));
    mass_.resize(n6);
    gyro_.resize(9 * static_cast<std::size_t>(atoms));
  }
  ResidualRows visitor(*this, d, r, collect);
  if (const int code = model_.EvaluateWithoutReactions(t, y, &visitor); code != Integrator::kOk) return code;
  // A row switched by the elements' passes: the rows are not those of the multipliers.
  if (model_.GetStructureResetCount() != passResets_ || !visitor.Complete()) return kNoMultiplierPass;
  // The visits made every atom's part (a model with rows), or none of it.
  const bool visited = visitor.Opened() == atoms && visitor.Closed() == atoms;
  if (!visited || visitor.BeyondLimit())
    if (const int code = model_.CheckAccelerations(d); code != Integrator::kOk) return code;
  ++multiplierResiduals_;
  if (!visited) {
    std::fill(jointForce_.begin(), jointForce_.end(), 0.0);
    for (int a = 0; a < atoms; ++a) AtomResidual(*model_.GetAtom(a), a, d, r);
  }
  if (collect) {
    unknowns_ = 6 * atoms;
    if (!visited) ReadAtoms(atoms);
    rowsTaken_ = true;
  }
  return Integrator::kOk;
}

// r = d − (a₀ + W·Jᵀλ) of atom a, the accelerations turned into world axes as the evaluations give them.
void ModelNewtonSystem::AtomResidual(const IAtom& atom, int a, const double* d, double* r) const {
  const double* f = &jointForce_[6 * static_cast<std::size_t>(a)];
  const strength& a0 = model_.GetFreeAccelerations()[static_cast<std::size_t>(a)];
  const double w = atom.GetInverseMass();
  const vector3& wi = atom.GetInverseInertia();
  const vector3 world = MxV(atom.GetRotation(), vector3(a0.force.x + w * f[0], a0.force.y + w * f[1], a0.force.z + w * f[2]));
  const double* da = d + 6 * static_cast<std::size_t>(a);
  double* ra = r + 6 * static_cast<std::size_t>(a);
  ra[0] = da[0] - world.x, ra[1] = da[1] - world.y, ra[2] = da[2] - world.z;
  ra[3] = da[3] - (a0.moment.x + wi.x * f[3]);
  ra[4] = da[4] - (a0.moment.y + wi.y * f[4]);
  ra[5] = da[5] - (a0.moment.z + wi.z * f[5]);
}

bool ModelNewtonSystem::SolveWithMultipliers(const double* r, double* delta) {
  if (passResets_ < 0 || static_cast<std::size_t>(GetRowCount()) != lambda_.size()) return false;
  mu_.resize(lambda_.size());
  if (!Solve(r, rowResidual_.data(), delta, mu_.data())) return false;
  for (std::size_t i = 0; i < lambda_.size(); ++i) lambda_[i] += mu_[i];
  return true;
}

namespace {

// Whether obj reaches target through its parameters (itself included).
bool ReachesObject(mvkPassport* obj, const mvkPassport* target, std::vector<mvkPassport*>& seen) {
  if (!obj) return false;
  if (obj == target) return true;
  if (std::find(seen.begin(), seen.end(), obj) != seen.end()) return false;
  seen.push_back(obj);
  for (int i = 0; i < obj->GetParameterCount(); ++i)
    if (ReachesObject(obj->GetParam(i), target, seen)) return true;
  return false;
}

// The link targets of the elements' dependents: consecutive stretches of one value array, each item of
// a link `stride` values (six and the atom's further coordinates).
struct LinkSlots {
  std::vector<double>* values;
  std::vector<int>* starts;  // per link of the element, its first value, −1 without targets
  const ForceElement* element;
  static bool Target(void* context, int k, int i, int rows, double*& first, double*& second) {
    auto* self = static_cast<LinkSlots*>(context);
    const IAtom* atom = self->element->Node(i).atom;
    const int stride = std::max(6, atom->VelCount());
    const std::size_t at = static_cast<std::size_t>(k) * self->element->GetPointCount() + static_cast<std::size_t>(i);
    if (at >= self->starts->size() || (*self->starts)[at] < 0 ||
        (*self->starts)[at] + rows * stride > static_cast<int>(self->values->size()))
      return false;
    first = self->values->data() + (*self->starts)[at];
    second = nullptr;
    return true;
  }
};

}  // namespace

// The derivatives by the integral values of every coupled, integrating part: each value in turn is moved
// by δ = g·1e-6 (|δ| ≥ 1e-6, the sign of its derivative, + for 0), the part's owner (a measured variable)
// invalidated and the variables brought up to date, the integrands of the coupled parts read again and
// the forces of the elements that depend on the part (its dependents: elements that reach the part's
// owner through their parameters, every element for a part without an owner) differenced through their
// dependent links; the values go back afterwards. A model with force elements of other kinds, or a
// system told to take every derivative by differences, computes every element's forces at each move.
void ModelNewtonSystem::IntegralDerivatives() {
  integralBlocks_.clear();
  forceByIntegral_.clear();
  if (integralLinks_.empty()) return;
  std::vector<ForceElement*> elements(forceElements_.size(), nullptr);
  bool linked = true;
  for (std::size_t e = 0; e < forceElements_.size(); ++e) {
    elements[e] = dynamic_cast<ForceElement*>(forceElements_[e]);
    linked = linked && elements[e] != nullptr;
  }
  if (!linked || !closedForms_) {
    ForceDifferences();
    return;
  }
  std::vector<double> reference, moved;
  if (!LinkedIntegrands(reference)) return;
  // The dependents: per link, the elements that depend on its part.
  std::vector<std::vector<std::size_t>> dependents(integralLinks_.size());
  for (std::size_t e = 0; e < elements.size(); ++e) {
    ForceElement* element = elements[e];
    element->ForgetDependents();
    for (std::size_t l = 0; l < integralLinks_.size(); ++l) {
      const mvkPassport* owner = integralLinks_[l].part->GetIntegralOwner();
      std::vector<mvkPassport*> seen;
      if (owner && !ReachesObject(element, owner, seen)) continue;
      int k = 0;
      element->AddDependent(integralLinks_[l].part, k);
      dependents[l].push_back(e);
    }
  }
  // Their links: one stretch of linkValues_ per (dependent, attachment on an atom).
  std::vector<std::vector<int>> starts(elements.size());
  int total = 0;
  for (std::size_t e = 0; e < elements.size(); ++e) {
    ForceElement* element = elements[e];
    const int n = element->GetPointCount();
    starts[e].assign(static_cast<std::size_t>(element->GetDependentCount() * n), -1);
    int k = 0;
    for (std::size_t l = 0; l < integralLinks_.size(); ++l) {
      if (std::find(dependents[l].begin(), dependents[l].end(), e) == dependents[l].end()) continue;
      const int rows = integralLinks_[l].part->GetStateCount();
      for (int i = 0; i < n; ++i) {
        const IAtom* atom = element->Node(i).atom;
        if (!atom || nodeAtom_[static_cast<std::size_t>(elementStart_[e] + i)] < 0) continue;
        starts[e][static_cast<std::size_t>(k * n + i)] = total;
        total += rows * std::max(6, atom->VelCount());
      }
      ++k;
    }
  }
  linkValues_.assign(static_cast<std::size_t>(total), 0.0);
  for (std::size_t e = 0; e < elements.size(); ++e) {
    LinkSlots slots{&linkValues_, &starts[e], elements[e]};
    elements[e]->BuildDependentLinks(&LinkSlots::Target, &slots);
  }
  // The dependent index of element e for link l: its place among the links it depends on.
  auto dependentIndex = [&](std::size_t e, std::size_t l) {
    int k = 0;
    for (std::size_t m = 0; m < l; ++m)
      if (std::find(dependents[m].begin(), dependents[m].end(), e) != dependents[m].end()) ++k;
    return k;
  };
  for (std::size_t l = 0; l < integralLinks_.size(); ++l) {
    const IntegralLink& link = integralLinks_[l];
    IntegralTime* part = link.part;
    auto* owner = dynamic_cast<mvkBaseVariable*>(part->GetIntegralOwner());
    std::vector<double> deltas(static_cast<std::size_t>(part->GetStateCount()), 0.0);
    for (int j = 0; j < part->GetStateCount(); ++j) {
      const double value = part->GetStateValue(j);
      const double g = reference[link.slot + j];
      const double sign = g < 0.0 ? -1.0 : 1.0;
      const double delta = sign * std::max(std::fabs(g) * 1e-6, 1e-6);
      deltas[static_cast<std::size_t>(j)] = delta;
      for (std::size_t e : dependents[l]) elements[e]->HoldForces(true);
      part->SetStateValue(j, value + delta);
      if (owner) owner->Invalidate();
      model_.RefreshVariables();
      for (std::size_t e : dependents[l]) {
        elements[e]->DiffToLinks(dependentIndex(e, l), j, 1.0 / delta);
        ++forceEvaluations_;
      }
      const bool ok = LinkedIntegrands(moved);
      part->SetStateValue(j, value);
      if (owner) owner->Invalidate();
      for (std::size_t e : dependents[l]) elements[e]->ReleaseForces();
      if (!ok) continue;
      for (const IntegralLink& other : integralLinks_)
        for (int k = 0; k < other.part->GetStateCount(); ++k) {
          const double d = (moved[other.slot + k] - reference[other.slot + k]) / delta;
          if (d != 0.0 || &other == &link) integralBlocks_.push_back({other.first + k, link.first + j, d});
        }
    }
    model_.RefreshVariables();
    // The links' derivatives into their targets, then into the atoms' rows (moments in atom axes).
    for (std::size_t e : dependents[l]) elements[e]->TransferLinks(dependentIndex(e, l));
    for (int j = 0; j < part->GetStateCount(); ++j)
      for (std::size_t e : dependents[l]) {
        ForceElement* element = elements[e];
        const int n = element->GetPointCount(), k = dependentIndex(e, l);
        for (int i = 0; i < n; ++i) {
          const int start = starts[e][static_cast<std::size_t>(k * n + i)];
          if (start < 0) continue;
          const ConstraintNode& node = element->Node(i);
          const int stride = std::max(6, node.atom->VelCount());
          const double* v = &linkValues_[static_cast<std::size_t>(start + j * stride)];
          const vector3 local = VxM(vector3(v[3], v[4], v[5]), node.atom->GetRotation());
          const double values[6] = {v[0], v[1], v[2], local.x, local.y, local.z};
          const int atom = nodeAtom_[static_cast<std::size_t>(elementStart_[e] + i)];
          for (int r = 0; r < 6; ++r)
            if (values[r] != 0.0) forceByIntegral_.push_back({link.first + j, 6 * atom + r, false, values[r]});
        }
      }
  }
  // The state's own forces and variables again.
  model_.ComputeElementForces();
  ++forceEvaluations_;
}

// IntegralDerivatives for models with force elements that have no dependent links: every element's
// forces computed again at each move of an integral value.
void ModelNewtonSystem::ForceDifferences() {
  std::vector<double> reference, moved, baseForces, forces;
  if (!LinkedIntegrands(reference)) return;
  NodeForces(baseForces);
  for (const IntegralLink& link : integralLinks_) {
    IntegralTime* part = link.part;
    auto* owner = dynamic_cast<mvkBaseVariable*>(part->GetIntegralOwner());
    for (int j = 0; j < part->GetStateCount(); ++j) {
      const double value = part->GetStateValue(j);
      const double g = reference[link.slot + j];
      const double sign = g < 0.0 ? -1.0 : 1.0;
      const double delta = sign * std::max(std::fabs(g) * 1e-6, 1e-6);
      part->SetStateValue(j, value + delta);
      if (owner) owner->Invalidate();
      const bool computed = model_.ComputeElementForces() == Integrator::kOk;
      ++forceEvaluations_;
      const bool ok = computed && LinkedIntegrands(moved);
      if (computed) NodeForces(forces);
      part->SetStateValue(j, value);
      if (owner) owner->Invalidate();
      if (!ok) continue;
      for (const IntegralLink& other : integralLinks_)
        for (int k = 0; k < other.part->GetStateCount(); ++k) {
          const double d = (moved[other.slot + k] - reference[other.slot + k]) / delta;
          if (d != 0.0 || &other == &link) integralBlocks_.push_back({other.first + k, link.first + j, d});
        }
      for (std::size_t p = 0; p < nodeAtom_.size(); ++p) {
        if (nodeAtom_[p] < 0) continue;
        for (int r = 0; r < 6; ++r) {
          const double d = (forces[6 * p + r] - baseForces[6 * p + r]) / delta;
          if (d != 0.0) forceByIntegral_.push_back({link.first + j, 6 * nodeAtom_[p] + r, false, d});
        }
      }
    }
  }
  model_.ComputeElementForces();
  ++forceEvaluations_;
}
