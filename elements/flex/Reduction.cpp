// The modal reduction of a flexible body's finite-element data: for a link structure (how rigid joints
// tie its boundary points) a basis of normal modes and static shapes, orthonormal in the mass metric,
// turned by the reduced eigen solution into modes of unit modal mass with their eigenvalues, and the
// mass invariants over that basis. Variants are cached per link structure.
#include "elements/flex/FlexBodyData.h"

#include "elements/flex/GenMass.h"
#include "kernel/KernelState.h"
#include "numerics/EigenSolvers.h"
#include "desk/InfoDesk.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace velto::flex {

namespace {

// The value that stands for a frequency not computed yet.
constexpr double kNotComputed = 3.4028234663852886e38;

double Dot(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

}  // namespace

// ---- link structures ------------------------------------------------------------------------------------

void FlexBodyData::BuildLinkStructure(std::vector<std::vector<int>> pointGroups,
                                      const std::vector<std::vector<int>>& groups, LinkStructure& out) {
  out.clear();
  // 1. Clusters of groups that share points.
  std::vector<std::set<int>> clusters;
  for (const std::vector<int>& G : pointGroups) {
    if (G.empty()) continue;
    auto holds = [&](const std::set<int>& c) {
      return std::any_of(G.begin(), G.end(), [&](int g) { return c.count(g) != 0; });
    };
    auto first = std::find_if(clusters.begin(), clusters.end(), holds);
    if (first == clusters.end()) {
      clusters.emplace_back(G.begin(), G.end());
      continue;
    }
    first->insert(G.begin(), G.end());
    for (auto it = first + 1; it != clusters.end();) {
      if (holds(*it)) {
        first->insert(it->begin(), it->end());
        it = clusters.erase(it);
      } else {
        ++it;
      }
    }
  }
  // 2. Each point of a cluster learns its cluster; the reference point is the first point of the
  // cluster's lowest-numbered group.
  std::vector<int> refOfCluster(clusters.size(), -1);
  for (std::size_t c = 0; c < clusters.size(); ++c) {
    for (int g : clusters[c]) {  // ascending group numbers
      if (g < 0 || g >= static_cast<int>(groups.size())) continue;
      for (int p : groups[g]) {
        if (p >= 0 && p < static_cast<int>(pointGroups.size())) pointGroups[p] = {static_cast<int>(c)};
        if (refOfCluster[c] < 0) refOfCluster[c] = p;
      }
    }
  }
  // 3. One entry per lone point, one per cluster (every point of it a member), in the order of first points.
  for (int b = 0; b < static_cast<int>(pointGroups.size()); ++b) {
    if (pointGroups[b].empty()) {
      out.push_back({b, {}, nullptr});
      continue;
    }
    const int ref = refOfCluster[pointGroups[b][0]];
    auto entry = std::find_if(out.begin(), out.end(), [&](const LinkEntry& e) { return e.refPoint == ref && !e.members.empty(); });
    if (entry == out.end()) {
      out.push_back({ref, {}, nullptr});
      entry = out.end() - 1;
    }
    entry->members.push_back(b);
  }
}

// ---- the variant cache ----------------------------------------------------------------------------------

const ModalBasis* FlexBodyData::GetVariant(int i) const {
  return i >= 0 && i < VariantCount() ? &variants[i]->basis : nullptr;
}

bool FlexBodyData::StoreVariant(const LinkStructure& links, const ModalBasis& basis, int& index) {
  for (int i = 0; i < VariantCount(); ++i) {
    if (variants[i]->IsMadeFor(links)) {
      index = i;
      return false;
    }
  }
  variants.push_back(std::make_unique<VariantRecord>(VariantRecord{links, basis}));
  index = VariantCount() - 1;
  return true;
}

bool FlexBodyData::SelectVariant(const LinkStructure& links, int& index, bool& isNew, ModalBasis& pending) {
  for (int i = VariantCount() - 1; i >= 0; --i) {
    if (!variants[i]->IsMadeFor(links)) continue;
    isNew = false;
    index = i;
    pending.clear();
    if (index != currentVariant) {
      if (!FinishVariant(variants[i]->basis, true)) return false;
      currentVariant = index;
    }
    return true;
  }
  isNew = true;
  index = VariantCount();
  const bool ok = BuildVariant(links, pending);
  if (ok) currentVariant = index;
  return ok;
}

bool FlexBodyData::PrepareAtom(const LinkStructure& links, FlexAtomTarget* atom, const FlexDamping* damping,
                               int& index, bool& changed, bool linksUnchanged) {
  ModalBasis* basis = nullptr;
  bool ok = true;
  bool added = false;
  if (linksUnchanged) {
    if (index < 0 || index >= VariantCount()) return false;
    basis = &variants[index]->basis;
    if (index != currentVariant) ok = FinishVariant(*basis, true);
  } else {
    index = -1;
    for (int i = 0; i < VariantCount(); ++i)
      if (variants[i]->IsMadeFor(links)) index = i;
    changed = index < 0;
    if (changed) {
      variants.push_back(std::make_unique<VariantRecord>(VariantRecord{links, {}}));
      index = VariantCount() - 1;
      added = true;
    }
    basis = &variants[index]->basis;
    if (added) ok = BuildVariant(links, *basis);
    else if (index != currentVariant) ok = FinishVariant(*basis, true);
    else if (massBlocksStale) ok = ComputeInvariants(*basis);
  }
  if (!ok) {
    if (added) variants.pop_back();
    return false;
  }
  currentVariant = index;
  ComputeModalDamping(damping);
  if (atom) atom->TakeVariant(*this, variants[index]->links, *basis);
  return true;
}

// ---- building a variant ---------------------------------------------------------------------------------

bool FlexBodyData::BuildVariant(const LinkStructure& links, ModalBasis& basis) {
  if (!massPropsValid && !UpdateMassProperties()) return false;
  bool rigidAdded = false;
  if (!AssembleBasis(links, basis, rigidAdded)) return false;
  std::vector<int> rejected;
  FilterBasis(basis, rejected);
  if (rigidAdded) {
    for (int r = 0; r < 6; ++r) rejected.push_back(selectedModeCount + r);
  }
  CompactBasis(basis, rejected);
  if (!SolveReduced(basis)) return false;
  return FinishVariant(basis, false);
}

bool FlexBodyData::AssembleBasis(const LinkStructure& links, ModalBasis& basis, bool& rigidAdded) {
  basis.clear();
  rigidAdded = false;
  if (!loaded) return false;
  const int nO = nodes.InteriorDofCount();
  const int nN = nodes.DofCount();
  const int s = stressRequested ? stressRowCount : 0;
  const int len = nN + s;
  const int L = static_cast<int>(links.size());
  const int nIndep = nodes.IndependentCount();
  const int firstBoundary = nIndep - nodes.AsetCount();
  auto boundaryPosition = [&](int b) { return nodes.Independent(firstBoundary + b).position; };
  auto stress = [&](int rho, int column) {
    const DVector& row = stressColumns[rho];
    return column >= 0 && column < static_cast<int>(row.Size()) ? row[column] : 0.0;
  };
  const int nT = nodes.AsetDofCount();

  // Selected normal modes.
  for (int i = 0; i < selectedModeCount; ++i) {
    DVector v;
    v.Resize(len);
    v.SetZero();
    const int mode = selectedModes[i];
    const DVector& g = goqColumns[mode];
    for (int r = 0; r < nO && r < static_cast<int>(g.Size()); ++r) v[r] = g[r];
    for (int rho = 0; rho < s; ++rho) v[nN + rho] = stress(rho, nT + mode);
    basis.push_back(v);
  }
  // Rigid-body vectors.
  if (L > 0) {
    rigidAdded = true;
    for (int e = 0; e < 6; ++e) {
      DVector v;
      v.Resize(len);
      v.SetZero();
      for (int p = 0; p < nIndep; ++p) {
        const vector3& x = nodes.Independent(p).position;
        double* d = v.At(6 * p);
        switch (e) {
          case 0: case 1: case 2: d[e] = 1.0; break;
          case 3: d[1] = -x.z, d[2] = x.y, d[3] = 1.0; break;
          case 4: d[0] = x.z, d[2] = -x.x, d[4] = 1.0; break;
          default: d[0] = -x.y, d[1] = x.x, d[5] = 1.0; break;
        }
      }
      basis.push_back(v);
    }
  }
  // Static vectors, six per link entry.
  auto addG = [&](DVector& v, int column, double x) {
    if (x == 0.0) return;
    const DVector& g = gotColumns[column];
    for (int r = 0; r < nO && r < static_cast<int>(g.Size()); ++r) v[r] += x * g[r];
    for (int rho = 0; rho < s; ++rho) v[nN + rho] += x * stress(rho, column);
  };
  for (const LinkEntry& entry : links) {
    std::vector<DVector> six(6);
    for (DVector& v : six) {
      v.Resize(len);
      v.SetZero();
    }
    if (entry.members.empty()) {
      const int b = entry.refPoint;
      for (int e = 0; e < 6; ++e) {
        addG(six[e], 6 * b + e, 1.0);
        six[e][nO + 6 * b + e] = 1.0;
      }
    } else {
      const vector3 P0 = boundaryPosition(entry.refPoint);
      for (int b : entry.members) {
        const vector3 t = boundaryPosition(b) - P0;
        const int F = nO + 6 * b;
        for (int e = 0; e < 6; ++e) addG(six[e], 6 * b + e, 1.0);
        addG(six[3], 6 * b + 1, -t.z);
        addG(six[3], 6 * b + 2, t.y);
        addG(six[4], 6 * b + 0, t.z);
        addG(six[4], 6 * b + 2, -t.x);
        addG(six[5], 6 * b + 0, -t.y);
        addG(six[5], 6 * b + 1, t.x);
        six[3][F + 1] += -t.z, six[3][F + 2] += t.y;
        six[4][F + 0] += t.z, six[4][F + 2] += -t.x;
        six[5][F + 0] += -t.y, six[5][F + 1] += t.x;
        for (int e = 0; e < 6; ++e) six[e][F + e] += 1.0;
      }
    }
    for (DVector& v : six) basis.push_back(v);
  }
  return true;
}

void FlexBodyData::FilterBasis(ModalBasis& basis, std::vector<int>& rejected) {
  rejected.clear();
  const int nN = nodes.DofCount();
  const double tau = totalMass * 1e-12;
  std::vector<int> kept;
  std::vector<DVector> products;  // M v of every kept vector
  DVector Mv, u;
  for (int l = 0; l < static_cast<int>(basis.size()); ++l) {
    DVector& v = basis[l];
    u = v;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      const double c = Dot(products[k].Data(), u.Data(), nN);
      v.AddScaled(basis[kept[k]], -c);
    }
    MassProduct(v.Data(), Mv);
    const double h = Dot(v.Data(), Mv.Data(), nN);
    if (!(h >= tau)) {
      rejected.push_back(l);
      continue;
    }
    const double f = 1.0 / std::sqrt(h);
    v.Scale(f);
    Mv.Scale(f);
    kept.push_back(l);
    products.push_back(Mv);
  }
}

void FlexBodyData::CompactBasis(ModalBasis& basis, const std::vector<int>& rejected) {
  std::vector<bool> drop(basis.size(), false);
  for (int r : rejected)
    if (r >= 0 && r < static_cast<int>(basis.size())) drop[r] = true;
  ModalBasis kept;
  for (std::size_t i = 0; i < basis.size(); ++i)
    if (!drop[i]) kept.push_back(std::move(basis[i]));
  basis = std::move(kept);
}

bool FlexBodyData::SolveReduced(ModalBasis& basis) {
  const int nN = nodes.DofCount();
  const unsigned H = static_cast<unsigned>(basis.size());
  reducedStiffness.Resize(H, H);
  DVector w;
  for (unsigned i = 0; i < H; ++i) {
    StiffnessProduct(basis[i].Data(), w);
    reducedStiffness(i, i) = Dot(w.Data(), basis[i].Data(), nN);
    for (unsigned j = 0; j < i; ++j) reducedStiffness(i, j) = reducedStiffness(j, i) = Dot(w.Data(), basis[j].Data(), nN);
  }
  eigenValuesValid = false;
  eigenValues.Resize(H);
  if (H > 0) {
    ++eigenSolveCount;
    GEPSolverLanczos_Ortho<DMatrix, DMatrix, DMatrix> solver;
    DVectorList vectors;
    if (!solver.Setup(&reducedStiffness, nullptr, true, &eigenValues, &vectors) || !solver.Solve()) return false;
    solver.SortEigenpairs();
    double largest = 0.0;
    for (unsigned i = 0; i < H; ++i) largest = std::max(largest, std::fabs(eigenValues[i]));
    int zeros = 0;
    for (unsigned i = 0; i < H; ++i)
      if (std::fabs(eigenValues[i]) <= 1e-8 * largest) ++zeros;
    if (zeros > 0) {
      GetInfoDesk()->AddMessage(3300, 131, InfoDesk::kInt, &zeros);
      GetInfoDesk()->Flush();
    }
    solver.TransformEigenvectors(basis);
  }
  const unsigned len = H > 0 ? basis[0].Size() : 0;
  for (unsigned i = 0; i < H; ++i) {
    basis[i].Resize(len + 1);
    basis[i][len] = eigenValues[i];
  }
  eigenValuesValid = true;
  return true;
}

bool FlexBodyData::LoadVariantEigenValues(const ModalBasis* basis) {
  if (!basis) return false;
  eigenValues.Resize(static_cast<unsigned>(basis->size()));
  for (std::size_t i = 0; i < basis->size(); ++i) {
    const DVector& v = (*basis)[i];
    eigenValues[static_cast<unsigned>(i)] = v.Size() > 0 ? v[v.Size() - 1] : 0.0;
  }
  eigenValuesValid = true;
  return true;
}

bool FlexBodyData::FinishVariant(ModalBasis& basis, bool reused) {
  if (reused && !LoadVariantEigenValues(&basis)) return false;
  return ComputeInvariants(basis);
}

bool FlexBodyData::ComputeInvariants(const ModalBasis& basis) {
  if (!massPropsValid && !UpdateMassProperties()) return false;
  if (!massBlocks) massBlocks = std::make_unique<FEMGenMassMatrixBlocks>();
  std::vector<LumpedNode> lumped(static_cast<std::size_t>(nodes.IndependentCount()));
  for (int p = 0; p < nodes.IndependentCount(); ++p) {
    const FlexNode& n = nodes.Independent(p);
    lumped[p] = {{n.mass, n.offset, n.inertia}, n.position};
  }
  std::vector<const double*> shapes;
  for (const DVector& v : basis) shapes.push_back(v.Data());
  velto::flex::ComputeInvariants(totalMass, lumped, static_cast<int>(basis.size()), shapes.data(),
                                 velto::kernel::GetMassTermsOrder(), *massBlocks);
  massBlocksStale = false;
  return true;
}

void FlexBodyData::ComputeModalDamping(const FlexDamping* damping) {
  const unsigned H = eigenValues.Size();
  modalDamping.Resize(H);
  modalDamping.SetZero();
  if (!damping) return;
  for (unsigned i = 0; i < H; ++i) {
    const double lambda = std::max(eigenValues[i], 0.0);
    switch (damping->kind) {
      case 1: modalDamping[i] = 2.0 * damping->ratio * std::sqrt(lambda); break;
      case 2:
        // A mode past the list of ratios stays undamped.
        modalDamping[i] = i < damping->ratios.size() ? 2.0 * damping->ratios[i] * std::sqrt(lambda) : 0.0;
        break;
      case 3: modalDamping[i] = damping->stiffnessFactor * eigenValues[i] + damping->constantTerm; break;
      default: break;
    }
  }
}

// ---- products and frequencies ---------------------------------------------------------------------------

void FlexBodyData::MassProduct(const double* x, DVector& y) const {
  const int n = nodes.IndependentCount();
  y.Resize(static_cast<unsigned>(6 * n));
  for (int p = 0; p < n; ++p) {
    const FlexNode& node = nodes.Independent(p);
    const double* v = x + 6 * p;
    vector3 f, t;
    NodeMassApply({node.mass, node.offset, node.inertia}, {v[0], v[1], v[2]}, {v[3], v[4], v[5]}, f, t);
    double* out = y.At(static_cast<unsigned>(6 * p));
    out[0] = f.x, out[1] = f.y, out[2] = f.z, out[3] = t.x, out[4] = t.y, out[5] = t.z;
  }
}

void FlexBodyData::StiffnessProduct(const double* x, DVector& y) const {
  const int nN = nodes.DofCount();
  y.Resize(static_cast<unsigned>(nN));
  y.SetZero();
  const int columns = std::min(nN, static_cast<int>(knnColumns.size()));
  for (int j = 0; j < columns; ++j) {
    const double xj = x[j];
    if (xj == 0.0) continue;
    const DSparseVector& col = knnColumns[j];
    for (unsigned k = 0; k < col.Size(); ++k) {
      const auto& e = col[k];
      if (static_cast<int>(e.key) < nN) y[e.key] += e.value * xj;
    }
  }
}

bool FlexBodyData::RayleighQuotient(const DVector& x, double& out) {
  const int nN = nodes.DofCount();
  DVector y;
  ++stiffnessProductCount;
  StiffnessProduct(x.Data(), y);
  const double k = Dot(x.Data(), y.Data(), nN);
  if (k < 0.0) {
    out = 0.0;
    return true;
  }
  MassProduct(x.Data(), y);
  const double mu = Dot(x.Data(), y.Data(), nN);
  if (mu < 1e-32) return false;
  out = k / mu;
  return true;
}

bool FlexBodyData::GetModeFrequency(int b, bool fromFile, double& omega) {
  if (!fromFile) {
    if (!eigenValuesValid || b < 0 || b >= static_cast<int>(eigenValues.Size())) return false;
    omega = std::sqrt(std::max(eigenValues[b], 0.0));
    return true;
  }
  if (b < 0 || b >= aSetSize) return false;
  if (!massPropsValid && !UpdateMassProperties()) return false;
  const int nO = nodes.InteriorDofCount();
  const int nN = nodes.DofCount();
  const int nT = nodes.AsetDofCount();
  DVector x;
  x.Resize(static_cast<unsigned>(nN));
  x.SetZero();
  if (b < modeCount) {
    if (static_cast<int>(modalStiffness.Size()) != modeCount) {
      modalStiffness.Resize(static_cast<unsigned>(modeCount));
      for (int i = 0; i < modeCount; ++i) modalStiffness[i] = kNotComputed;
    }
    if (modalStiffness[b] != kNotComputed) {
      omega = std::sqrt(std::max(modalStiffness[b], 0.0));
      return true;
    }
    const DVector& g = goqColumns[b];
    for (int r = 0; r < nO && r < static_cast<int>(g.Size()); ++r) x[r] = g[r];
    double w2 = 0.0;
    if (!RayleighQuotient(x, w2)) return false;
    modalStiffness[b] = w2;
    omega = std::sqrt(w2);
    return true;
  }
  const int d = b - modeCount;
  if (static_cast<int>(staticModeFrequencies.Size()) != nT) {
    staticModeFrequencies.Resize(static_cast<unsigned>(nT));
    for (int i = 0; i < nT; ++i) staticModeFrequencies[i] = kNotComputed;
  }
  if (staticModeFrequencies[d] != kNotComputed) {
    omega = staticModeFrequencies[d];
    return true;
  }
  const DVector& g = gotColumns[d];
  for (int r = 0; r < nO && r < static_cast<int>(g.Size()); ++r) x[r] = g[r];
  x[nO + d] = 1.0;
  double w2 = 0.0;
  if (!RayleighQuotient(x, w2)) return false;
  omega = std::sqrt(w2);
  staticModeFrequencies[d] = omega;
  return true;
}

namespace {
// The highest frequency of the eigenvalues (rad/s): false when they are not valid or the largest is zero.
bool HighestFrequency(const DVector& eigenValues, bool valid, double& omega) {
  if (!valid) return false;
  double largest = 0.0;
  for (unsigned i = 0; i < eigenValues.Size(); ++i) largest = std::max(largest, eigenValues[i]);
  if (std::fabs(largest) < 1e-8) return false;
  omega = std::sqrt(largest);
  return true;
}
}  // namespace

bool FlexBodyData::GetArrowScale(double& out) const {
  // Without eigenvalues the inverse is 1, and so is the scale.
  double inverse = 1.0;
  if (!GetInverseMaxFrequency(inverse)) return false;
  const double omega = 1.0 / inverse;
  out = omega <= 100.0 ? 1.0 : omega <= 1000.0 ? 1.11 - 0.0011 * omega : 10.0 / omega;
  return true;
}

bool FlexBodyData::GetInverseMaxFrequency(double& out) const {
  if (eigenValues.Size() == 0) {
    out = 1.0;
    return true;
  }
  double omega = 0.0;
  if (!HighestFrequency(eigenValues, eigenValuesValid, omega)) return false;
  out = 1.0 / omega;
  return true;
}

}  // namespace velto::flex
