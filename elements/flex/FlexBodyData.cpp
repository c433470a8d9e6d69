#include "elements/flex/FlexBodyData.h"

#include "elements/flex/GenMass.h"
#include "kvcore/kvmath.h"
#include "kvcore/mechanics.h"
#include "numerics/UmfpackLU.h"
#include "platform/WinFiles.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"

#include <algorithm>
#include <cmath>

namespace velto::flex {

// ---------------------------------------------------------------------------------------------------
// Grid points

void AllFlexNodes::Clear() {
  list_.clear();
  independent_.clear();
  asetCount_ = 0;
  dense_ = true;
}

bool AllFlexNodes::InsertNode(const FlexNode& node, bool check) {
  if (!check) {
    list_.push_back(node);
    return true;
  }
  auto at = std::lower_bound(list_.begin(), list_.end(), node.id,
                             [](const FlexNode& n, int id) { return n.id < id; });
  if (at != list_.end() && at->id == node.id) return false;
  list_.insert(at, node);
  return true;
}

void AllFlexNodes::Renumber() {
  for (int i = 0; i < Count(); ++i) list_[i].index = i;
  dense_ = true;
  for (int i = 1; i < Count(); ++i) dense_ = dense_ && list_[i].id == list_[i - 1].id + 1;
}

std::vector<vector3> AllFlexNodes::Turns(const std::vector<double>* field) const {
  const std::size_t n = list_.size();
  std::vector<vector3> turn(n);
  if (field && !field->empty())
    for (std::size_t k = 0; k < independent_.size(); ++k) {
      const std::size_t o = 6 * k;
      if (o + 5 >= field->size()) break;
      turn[static_cast<std::size_t>(independent_[k])] = vector3((*field)[o + 3], (*field)[o + 4], (*field)[o + 5]);
    }
  for (std::size_t i = 0; i < n; ++i)
    if (list_[i].IsDependent()) turn[i] = turn[static_cast<std::size_t>(list_[i].master)];
  return turn;
}

std::vector<vector3> AllFlexNodes::Placed(const std::vector<double>* field, double scale) const {
  const std::size_t n = list_.size();
  std::vector<vector3> out(n);
  const std::vector<vector3> turn = Turns(field);
  for (std::size_t i = 0; i < n; ++i) out[i] = list_[i].position;
  if (field && !field->empty())
    for (std::size_t k = 0; k < independent_.size(); ++k) {
      const std::size_t o = 6 * k, i = static_cast<std::size_t>(independent_[k]);
      if (o + 5 >= field->size()) break;
      out[i] = out[i] + scale * vector3((*field)[o], (*field)[o + 1], (*field)[o + 2]);
    }
  for (std::size_t i = 0; i < n; ++i) {
    const FlexNode& node = list_[i];
    if (!node.IsDependent()) continue;
    const auto m = static_cast<std::size_t>(node.master);
    out[i] = out[m] + MxV(REPundo(turn[m]), node.position - list_[m].position);
  }
  return out;
}

void AllFlexNodes::BuildIndependentList() {
  independent_.clear();
  for (int i = 0; i < Count(); ++i) {
    if (!list_[i].IsDependent()) independent_.push_back(i);
  }
}

// ---------------------------------------------------------------------------------------------------
// Creation

FlexBodyData::FlexBodyData(const kvstring& bulkName, const kvstring& punchName)
    : bulkFileName(SetFileExtension(bulkName, ".bdf")),
      punchFileName(SetFileExtension(punchName, ".pch")),
      elemTypesFileName(DefaultElementTypesFile()) {}

FlexBodyData::~FlexBodyData() = default;

kvstring FlexBodyData::SetFileExtension(const kvstring& name, const char* extension) {
  // The extension of the file name itself: a full stop in a folder's name does not count.
  const std::string text = name.c_str();
  const std::size_t slash = text.find_last_of("/\\");
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = text.find('.', start);
  if (dot == std::string::npos) return kvstring((text + extension).c_str());
  if (text.compare(dot, std::string::npos, extension) != 0) {
    GetInfoDesk()->AddMessage(3300, 11, InfoDesk::kText, &name);
  }
  return name;
}

kvstring FlexBodyData::DefaultElementTypesFile() {
  std::string folder;
  if (kvShell) {
    folder = kvstring(kvShell->GetProgramFolderText()).ToUtf8();
  } else {
    std::vector<char> path(4096);
    const DWORD n = GetModuleFileName(nullptr, path.data(), static_cast<DWORD>(path.size()));
    const std::string p(path.data(), n < path.size() ? n : 0);
    const std::size_t slash = p.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string() : p.substr(0, slash);
  }
  return kvstring::FromUtf8(folder + "/NastranElemTypes.txt");
}

bool FlexBodyData::Load(bool checkBulk, bool checkPunch) {
  loaded = false;
  if (!ReadElementTypes(elemTypesFileName, elemTypes)) return false;
  if (!ReadBulkData(bulkFileName, checkBulk)) return false;
  if (!ReadPunch(punchFileName, checkPunch)) return false;
  loaded = true;
  massPropsValid = false;
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Scales and units

bool FlexBodyData::ComputeScales() {
  bboxDiagonal = 0.0;
  if (!loaded || nodes.IndependentCount() == 0) return false;
  vector3 lo = nodes.Independent(0).position, hi = lo;
  for (int k = 1; k < nodes.IndependentCount(); ++k) {
    const vector3& p = nodes.Independent(k).position;
    lo = vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  bboxDiagonal = EuclidNormPrecise(hi - lo);
  const double L = bboxDiagonal > 1e-8 ? bboxDiagonal : 1e-8;
  drawStep = 0.1 * L;
  drawWeight = 0.5;
  drawDistanceSq = (drawStep / drawWeight) * (drawStep / drawWeight);
  drawTolerance = std::sqrt(drawWeight * drawWeight * drawDistanceSq + drawStep * drawStep);
  return true;
}

bool FlexBodyData::ChangeUnits(const UnitsScaleRecord& f) {
  if (f.IsIdentity()) return true;
  const double l = f.length, a = f.angle, m = f.mass, t = f.time;
  // Grid points: positions by l; nodal masses by m, first moments by l·m, moments of inertia by l²·m.
  const double blockFactor[2][2] = {{m, l * m}, {l * m, l * l * m}};
  for (int i = 0; i < nodes.Count(); ++i) {
    FlexNode& node = nodes.NodeAt(i);
    node.position = node.position * l;
    for (int r = 0; r < 6; ++r) {
      for (int c = 0; c < 6; ++c) node.massBlock[r][c] *= blockFactor[r / 3][c / 3];
    }
    node.mass *= m;
    node.offset = node.offset * l;
    node.inertia.Scale(l * l * m);
    node.size *= l;
  }
  // KNN: force per length, force per angle and moment per angle.
  const double d[3] = {m / (t * t), l * m / (t * t), l * l * m / (t * t)};
  for (std::size_t j = 0; j < knnColumns.size(); ++j) {
    DSparseVector& column = knnColumns[j];
    const int cj = (j % 6) < 3 ? 0 : 1;
    for (unsigned k = 0; k < column.Size(); ++k) {
      const int ci = (column[k].key % 6) < 3 ? 0 : 1;
      const double factor = d[ci + cj];
      if (factor != 1.0) column[k].value *= factor;
    }
  }
  // GOQ: modes normalised to unit modal mass.
  const double trans = 1.0 / std::sqrt(m), rot = (a / l) / std::sqrt(m);
  for (DVector& column : goqColumns) {
    for (unsigned r = 0; r < column.Size(); ++r) {
      const double factor = (r % 6) < 3 ? trans : rot;
      if (factor != 1.0) column[r] *= factor;
    }
  }
  // GOT: rotations per translation and translations per rotation.
  if (l / a != 1.0) {
    const int nO = nodes.InteriorDofCount();
    for (std::size_t j = 0; j < gotColumns.size(); ++j) {
      const std::size_t dof = static_cast<std::size_t>(nO) + j;
      if (dof < zeroStiffnessDofs.size() && zeroStiffnessDofs[dof]) continue;
      const bool translational = (j % 6) < 3;
      const double factor = translational ? a / l : l / a;
      DVector& column = gotColumns[j];
      for (unsigned r = 0; r < column.Size(); ++r) {
        const bool rowRotational = (r % 6) >= 3;
        if (rowRotational == translational) column[r] *= factor;
      }
    }
  }
  massPropsValid = false;
  ComputeScales();
  return true;
}

bool FlexBodyData::RepairZeroStiffnessDofs() {
  if (zeroStiffnessDofs.empty()) return true;
  const int nO = nodes.InteriorDofCount(), nN = nodes.DofCount();
  const int interiorPoints = nO / 6;
  const auto flagged = [&](int dof) {
    return dof >= 0 && dof < static_cast<int>(zeroStiffnessDofs.size()) && zeroStiffnessDofs[dof];
  };
  // Independent-point index of every point of the list (-1 for a dependent point).
  std::vector<int> independentOf(nodes.Count(), -1);
  for (int k = 0; k < nodes.IndependentCount(); ++k) independentOf[nodes.Independent(k).index] = k;

  for (int k = 0; k < nodes.AsetCount(); ++k) {
    const int point = interiorPoints + k;  // independent index of the boundary point
    if (point >= nodes.IndependentCount()) break;
    bool any = false;
    for (int e = 0; e < 6; ++e) {
      if (!flagged(nO + 6 * k + e)) continue;
      any = true;
      if (6 * k + e < static_cast<int>(gotColumns.size())) gotColumns[6 * k + e].SetZero();
    }
    if (!any) continue;

    // The points that share an element with the boundary point.
    const FlexNode& boundary = nodes.Independent(point);
    std::vector<int> A;
    for (int e : boundary.elements) {
      for (int j : elements[e].nodeIndices) {
        const int c = j < 0 ? -1 : independentOf[j];
        if (c < 0 || c == point || std::find(A.begin(), A.end(), c) != A.end()) continue;
        A.push_back(c);
      }
    }
    std::sort(A.begin(), A.end());
    if (A.empty()) continue;
    if (A.back() >= interiorPoints) {
      int kIndex = point, member = A.back();
      GetInfoDesk()->AddMessage(3300, 97, InfoDesk::kInt, &kIndex, InfoDesk::kInt, &member);
      return false;
    }

    // Static constraint modes of the neighbours' degrees of freedom: mode j for j = 6·(position in A) + e.
    std::vector<DVector> modes(6 * A.size());
    const bool reduce = 6 * static_cast<int>(A.size()) < nO;
    if (reduce) {
      std::vector<int> removed;
      std::size_t next = 0;
      for (int p = 0; p < interiorPoints; ++p) {
        const bool inA = next < A.size() && A[next] == p;
        if (inA) ++next;
        for (int e = 0; e < 6; ++e) {
          if (inA || flagged(6 * p + e)) removed.push_back(6 * p + e);
        }
      }
      for (int d = nO; d < nN; ++d) removed.push_back(d);
      std::vector<int> reducedOf(nN, -1);
      std::vector<int> keptInterior;
      for (int d = 0, r = 0, x = 0; d < nN; ++d) {
        if (x < static_cast<int>(removed.size()) && removed[x] == d) {
          ++x;
          continue;
        }
        reducedOf[d] = r++;
        keptInterior.push_back(d);
      }
      std::vector<DSparseVector> F;
      if (!InvertReducedSparse(knnColumns, F, removed, 1e-8)) return false;
      for (std::size_t a = 0; a < A.size(); ++a) {
        for (int e = 0; e < 6; ++e) {
          const int D = 6 * A[a] + e;
          DVector& mode = modes[6 * a + e];
          if (flagged(D)) continue;
          std::vector<double> w(keptInterior.size(), 0.0);
          const DSparseVector& column = knnColumns[D];
          for (unsigned t = 0; t < column.Size(); ++t) {
            const int row = static_cast<int>(column[t].key);
            if (row < nN && reducedOf[row] >= 0) w[reducedOf[row]] = column[t].value;
          }
          mode = DVector(nO);
          mode.SetZero();
          for (std::size_t rho = 0; rho < keptInterior.size() && rho < F.size(); ++rho) {
            double dot = 0.0;
            for (unsigned t = 0; t < F[rho].Size(); ++t) dot += F[rho][t].value * w[F[rho][t].key];
            mode[keptInterior[rho]] = -dot;
          }
          mode[D] = 1.0;
        }
      }
    } else {
      for (std::size_t a = 0; a < A.size(); ++a) {
        for (int e = 0; e < 6; ++e) {
          const int m = 6 * A[a] + e;
          if (flagged(m)) continue;
          modes[6 * a + e] = DVector(nO);
          modes[6 * a + e].SetZero();
          modes[6 * a + e][m] = 1.0;
        }
      }
    }

    // The neighbours follow the boundary point rigidly.
    const auto add = [&](int column, int neighbourDof, int mode, double sigma) {
      if (column >= static_cast<int>(gotColumns.size())) return;
      DVector& target = gotColumns[column];
      if (!flagged(neighbourDof)) {
        const DVector& source = modes[mode];
        for (unsigned t = 0; t < source.Size() && t < target.Size(); ++t) target[t] += sigma * source[t];
      } else if (neighbourDof < static_cast<int>(target.Size())) {
        target[neighbourDof] += sigma;
      }
    };
    for (std::size_t a = 0; a < A.size(); ++a) {
      const int c = A[a];
      const vector3 r = nodes.Independent(c).position - boundary.position;
      const int j0 = 6 * static_cast<int>(a);
      // Rotation about x moves y by −r_z and z by r_y; about y: z by −r_x, x by r_z; about z: x by −r_y,
      // y by r_x.
      const struct {
        int translation;
        double sigma;
      } moves[3][2] = {{{1, -r.z}, {2, r.y}}, {{2, -r.x}, {0, r.z}}, {{0, -r.y}, {1, r.x}}};
      for (int i = 0; i < 3; ++i) {
        if (!flagged(nO + 6 * k + 3 + i)) continue;
        for (const auto& mv : moves[i]) add(6 * k + 3 + i, 6 * c + mv.translation, j0 + mv.translation, mv.sigma);
      }
      for (int e = 0; e < 6; ++e) {
        if (flagged(nO + 6 * k + e)) add(6 * k + e, 6 * c + e, j0 + e, 1.0);
      }
    }
  }
  return true;
}

void FlexBodyData::ClearVariants() {
  variants.clear();
  currentVariant = -1;
}

// ---------------------------------------------------------------------------------------------------
// Setters

bool FlexBodyData::SetTotalMass(double x) {
  totalMassGiven = false;
  massPropsValid = false;
  if (!(x > 0.0)) {
    GetInfoDesk()->AddMessage(3300, 102, InfoDesk::kDouble, &x);
    return false;
  }
  totalMass = x;
  totalMassGiven = true;
  return true;
}

bool FlexBodyData::SetSelectedModes(const std::vector<int>& modes) {
  int count = static_cast<int>(modes.size());
  selectedModeCount = count;
  if (count > modeCount) {
    GetInfoDesk()->AddMessage(3300, 103, InfoDesk::kInt, &count, InfoDesk::kInt, &modeCount);
    return false;
  }
  selectedModes = modes;
  return true;
}

bool FlexBodyData::GetEntry(int i, FlexEntry& out) const {
  out.clear();
  const ModalBasis* basis = GetVariant(i);
  if (!basis) return false;
  out.reserve(basis->size());
  for (const DVector& shape : *basis) out.emplace_back(shape.Data(), shape.Data() + shape.Size());
  return true;
}

int FlexBodyData::AppendEntry(const FlexEntry& entry) {
  const auto equals = [&entry](const ModalBasis& basis) {
    if (basis.size() != entry.size()) return false;
    for (std::size_t j = 0; j < basis.size(); ++j)
      if (basis[j].Size() != entry[j].size() || !std::equal(entry[j].begin(), entry[j].end(), basis[j].Data()))
        return false;
    return true;
  };
  for (int i = 0; i < VariantCount(); ++i)
    if (equals(variants[i]->basis)) return i;
  VariantRecord record;
  record.fromJournal = true;
  record.basis.reserve(entry.size());
  for (const std::vector<double>& part : entry) {
    DVector shape(static_cast<unsigned>(part.size()));
    std::copy(part.begin(), part.end(), shape.Data());
    record.basis.push_back(std::move(shape));
  }
  variants.push_back(std::make_unique<VariantRecord>(std::move(record)));
  return VariantCount() - 1;
}

// ---------------------------------------------------------------------------------------------------
// Mass properties

bool FlexBodyData::UpdateMassProperties() {
  massPropsValid = false;
  if (!totalMassGiven) totalMass = 0.0;
  massCentre = vector3();
  inertia = smatrix();
  const int n = nodes.IndependentCount();
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    FlexNode& node = nodes.Independent(k);
    node.mass = (node.massBlock[0][0] + node.massBlock[1][1] + node.massBlock[2][2]) / 3.0;
    if (node.mass <= 0.0) {
      double mass = node.mass;
      int id = node.id;
      GetInfoDesk()->AddMessage(3300, 105, InfoDesk::kDouble, &mass, InfoDesk::kInt, &id);
      return false;
    }
    sum += node.mass;
  }
  if (totalMassGiven) {
    for (int k = 0; k < n; ++k) nodes.Independent(k).mass *= totalMass / sum;
  } else {
    totalMass = sum;
  }
  // Size of every point: the mean distance to the distinct points that share an element with it.
  for (int i = 0; i < nodes.Count(); ++i) {
    FlexNode& node = nodes.NodeAt(i);
    std::vector<int> neighbours;
    for (int e : node.elements) {
      for (int j : elements[e].nodeIndices) {
        if (j >= 0 && j != i && std::find(neighbours.begin(), neighbours.end(), j) == neighbours.end()) {
          neighbours.push_back(j);
        }
      }
    }
    double total = 0.0;
    for (int j : neighbours) total += EuclidNormPrecise(nodes.NodeAt(j).position - node.position);
    node.size = neighbours.empty() ? 0.0 : total / static_cast<double>(neighbours.size());
  }
  vector3 moment;
  for (int k = 0; k < n; ++k) {
    FlexNode& node = nodes.Independent(k);
    const double m = node.mass;
    const auto& S = node.massBlock;  // coupling block S(i, j) = massBlock[i][3 + j]
    const vector3 v(S[1][5] - S[2][4], S[2][3] - S[0][5], S[0][4] - S[1][3]);
    node.offset = EuclidNormPrecise(v) < 1e-16 ? vector3() : v * (1.0 / (2.0 * m));
    moment = moment + (node.position + node.offset) * m;

    // Inertia about the point.
    const vector3& c = node.offset;
    const double cc[3] = {c.x, c.y, c.z};
    smatrix J;
    for (int i = 0; i < 3; ++i) {
      for (int j = i; j < 3; ++j) J(i, j) = node.massBlock[3 + i][3 + j];
    }
    const double block[3] = {J(0, 0), J(1, 1), J(2, 2)};
    if (block[0] == 0.0 || block[1] == 0.0 || block[2] == 0.0) {
      smatrix R;
      for (int e = 0; e < 3; ++e) {
        const int f = (e + 1) % 3, g = (e + 2) % 3;
        const double tfg = -m * cc[f] * cc[g];
        R(f, g) = (block[f] == 0.0 || block[g] == 0.0) ? tfg : J(f, g);
        const double least = m * (cc[f] * cc[f] + cc[g] * cc[g]) + 0.1 * m * node.size * node.size;
        R(e, e) = block[e] >= least ? block[e] : least;
      }
      J = R;
    }
    // Triangle fix on the first axis that breaks it.
    for (int e = 0; e < 3; ++e) {
      const int f = (e + 1) % 3, g = (e + 2) % 3;
      if (J(e, e) > J(f, f) + J(g, g)) {
        const double half = (J(e, e) - J(f, f) - J(g, g)) / 2.0;
        J(f, f) += half;
        J(g, g) += half;
        break;
      }
    }
    for (int e = 0; e < 3; ++e) {
      const int f = (e + 1) % 3, g = (e + 2) % 3;
      if (std::fabs(J(f, g)) > J(e, e) / 2.0) J(f, g) = std::copysign(J(e, e) / 2.0, J(f, g));
    }
    node.inertia = J;

    // Shifted to the model's origin and added.
    const double p[3] = {node.position.x, node.position.y, node.position.z};
    const double q[3] = {p[0] + cc[0], p[1] + cc[1], p[2] + cc[2]};
    for (int e = 0; e < 3; ++e) {
      const int f = (e + 1) % 3, g = (e + 2) % 3;
      inertia(e, e) += J(e, e) + m * ((q[f] + cc[f]) * p[f] + (q[g] + cc[g]) * p[g]);
      inertia(f, g) += J(f, g) - m * (q[f] * q[g] - cc[f] * cc[g]);
    }
  }
  massCentre = moment * (1.0 / totalMass);
  massPropsValid = true;
  return true;
}

vector3 FlexBodyData::GetMassCentre() {
  if (!massPropsValid) UpdateMassProperties();
  return massCentre;
}

bool FlexBodyData::GetMassProperties(MIC& out) {
  if (!massPropsValid && !UpdateMassProperties()) return false;
  // The record holds its tensor about the centre: the parallel-axis shift of the tensor about the
  // origin.
  const vector3& c = massCentre;
  const double m = totalMass;
  smatrix J = inertia;
  J(0, 0) -= m * (c.y * c.y + c.z * c.z);
  J(1, 1) -= m * (c.x * c.x + c.z * c.z);
  J(2, 2) -= m * (c.x * c.x + c.y * c.y);
  J(0, 1) += m * c.x * c.y;
  J(0, 2) += m * c.x * c.z;
  J(1, 2) += m * c.y * c.z;
  out = MIC(m, c, J);
  return true;
}

int FlexBodyData::StressElementCount() const {
  return stressSet ? static_cast<int>(stressSet->elementIndices.size()) : static_cast<int>(elements.size());
}

const FlexElement& FlexBodyData::StressElementAt(int k) const {
  return stressSet ? elements[stressSet->elementIndices[k]] : elements[k];
}

}  // namespace velto::flex
