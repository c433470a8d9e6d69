#include "elements/flex/StressTensor.h"

#include "numerics/TVector_r.h"

#include <algorithm>
#include <cmath>

namespace velto::flex {

namespace {
int TotalOf(int dimension) { return dimension == 1 ? 4 : dimension == 2 ? 3 : dimension == 3 ? 6 : 0; }

double RowDot(const std::vector<double>& row, const std::vector<double>& q) {
  double s = 0.0;
  const std::size_t n = std::min(row.size(), q.size());
  for (std::size_t j = 0; j < n; ++j) s += row[j] * q[j];
  return s;
}
}  // namespace

StressTenzorMask::StressTenzorMask(int d) : dimension(d), componentTotal(static_cast<std::int16_t>(TotalOf(d))) {}

int StressTenzorMask::MapCode(int code) const {
  switch (dimension) {
    case 3: return code >= 1 && code <= 6 ? code - 1 : -1;
    case 2: return code == 1 ? 0 : code == 2 ? 1 : code == 4 ? 2 : -1;
    case 1: return code >= 1 && code <= 4 ? code - 1 : -1;
    default: return -1;
  }
}

bool StressTenzorMask::HasCode(int code) const {
  if (dimension != 2 && dimension != 3) return false;
  const int k = MapCode(code);
  return k >= 0 && (components >> k & 1) != 0;
}

bool StressTenzorMask::AddComponent(int code) {
  int k = -1;
  if (dimension == 1) {
    if (code != 1 || componentCount >= componentTotal) return false;
    k = componentCount;
  } else if (dimension == 2 || dimension == 3) {
    k = MapCode(code);
    if (k < 0 || (components >> k & 1) != 0) return false;
  } else {
    return false;
  }
  components = static_cast<std::uint8_t>(components | 1u << k);
  ++componentCount;
  return true;
}

bool StressTenzorMask::AddComponents(const std::vector<int>& codes) {
  for (int c : codes)
    if (!AddComponent(c)) return false;
  return true;
}

std::optional<StressTenzorMask> MakeStressMask(int kind, const std::vector<int>& codes) {
  StressTenzorMask mask(kind);
  switch (kind) {
    case 1:
      if (!mask.AddComponents(codes) || mask.componentCount != 4) return std::nullopt;
      return mask;
    case 2:
      mask.AddComponents({1, 2, 4});
      return mask;
    case 3:
      if (!mask.AddComponents(codes)) return std::nullopt;
      return mask;
    default:
      return std::nullopt;
  }
}

std::optional<StressTenzorMask> MakeMarkedStressMask(const std::vector<int>& codes) {
  StressTenzorMask mask(3);
  if (!mask.AddComponents(codes)) return std::nullopt;
  mask.marked = 1;
  return mask;
}

StressTenzor::StressTenzor(const StressTenzorMask* m) : mask(m) {
  const std::size_t b = m ? static_cast<std::size_t>(m->componentCount) : 0;
  fileRows.resize(b);
  basisRows.resize(b);
  values.assign(b, 0.0);
}

int StressTenzor::TakeBasisRows(const std::vector<DVector>& basis, int& row) {
  for (std::vector<double>& r : basisRows) {
    r.assign(basis.size(), 0.0);
    for (std::size_t j = 0; j < basis.size(); ++j)
      if (row >= 0 && static_cast<unsigned>(row) < basis[j].Size()) r[j] = basis[j][static_cast<unsigned>(row)];
    ++row;
  }
  return static_cast<int>(basisRows.size());
}

void StressTenzor::Evaluate(const std::vector<double>& q, bool useFileRows) {
  const std::vector<std::vector<double>>& rows = useFileRows ? fileRows : basisRows;
  for (std::size_t i = 0; i < values.size() && i < rows.size(); ++i) values[i] = RowDot(rows[i], q);
}

bool StressTenzor::Equivalent(const std::vector<double>& c, double& out) const {
  out = 0.0;
  if (!mask || mask->dimension != 2 || c.size() < 3) return false;
  const double s0 = c[static_cast<std::size_t>(mask->MapCode(1))], s1 = c[static_cast<std::size_t>(mask->MapCode(2))];
  const double s2 = c[static_cast<std::size_t>(mask->MapCode(4))];
  out = std::sqrt(0.5 * ((s0 - s1) * (s0 - s1) + s0 * s0 + s1 * s1) + 3.0 * s2 * s2);
  return true;
}

bool StressTenzor::Magnitude(const StressKey& k, const std::vector<double>& c, double& out) const {
  if (k.quantity == 1) {
    // A code the kind does not carry reads as no stress.
    const int i = mask ? mask->MapCode(k.component) : -1;
    out = i >= 0 && static_cast<std::size_t>(i) < c.size() ? std::fabs(c[static_cast<std::size_t>(i)]) : 0.0;
    return true;
  }
  if (k.quantity == 2) {
    Equivalent(c, out);
    return true;
  }
  return false;
}

void StressTenzor::EvaluateKey(const StressKey& k) {
  key = k;
  double v = 0.0;
  if (Magnitude(k, values, v)) value = v;
}

void StressTenzor::BuildAnimation(bool useFileRows, int p, int N) {
  steps = N;
  const std::size_t b = values.size();
  const std::vector<std::vector<double>>& rows = useFileRows ? fileRows : basisRows;
  animationRows.assign(static_cast<std::size_t>(2 * std::max(N, 0) + 1), std::vector<double>(b, 0.0));
  if (N > 0) {
    for (std::size_t i = 0; i < b && i < rows.size(); ++i)
      animationRows[1][i] = p >= 0 && static_cast<std::size_t>(p) < rows[i].size() ? rows[i][static_cast<std::size_t>(p)] / N : 0.0;
    for (int k = 2; k <= N; ++k)
      for (std::size_t i = 0; i < b; ++i) animationRows[k][i] = animationRows[k - 1][i] + animationRows[1][i];
    for (int k = 1; k <= N; ++k)
      for (std::size_t i = 0; i < b; ++i) animationRows[N + k][i] = -animationRows[k][i];
  }
  animationValues.assign(animationRows.size(), 0.0);
  animationKey = StressKey();
}

int StressFrameIndex(int t, int n) {
  if (t <= n) return t;
  if (t <= 2 * n) return 2 * n - t;
  if (t <= 3 * n) return t - n;
  return 5 * n - t;
}

double StressTenzor::AnimationValue(const StressKey& k, int frame) {
  const int N = steps;
  if (N <= 0 || animationRows.size() != static_cast<std::size_t>(2 * N + 1)) return 0.0;
  if (!(k == animationKey)) {
    animationKey = k;
    double v = 0.0;
    if (Magnitude(k, animationRows[static_cast<std::size_t>(N)], v)) {
      animationValues[0] = 0.0;
      for (int i = 1; i <= N; ++i) animationValues[static_cast<std::size_t>(i)] = animationValues[static_cast<std::size_t>(N + i)] = i * v / N;
    }
  }
  const int m = StressFrameIndex(frame, N);
  return m >= 0 && static_cast<std::size_t>(m) < animationValues.size() ? animationValues[static_cast<std::size_t>(m)] : 0.0;
}

void StressTenzor::ExtremeOverModes(const StressKey& k, bool useFileRows, double scale) {
  value = 0.0;
  key = k;
  const std::vector<std::vector<double>>& rows = useFileRows ? fileRows : basisRows;
  const std::size_t m = rows.empty() ? 0 : rows[0].size();
  std::vector<double> c(rows.size());
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t i = 0; i < rows.size(); ++i) c[i] = j < rows[i].size() ? rows[i][j] : 0.0;
    double v = 0.0;
    if (Magnitude(k, c, v)) value = std::max(value, v);
  }
  value *= scale;
}

double StressTenzor::Value(const StressKey& k, bool animated, int frame) {
  if (animated) return AnimationValue(k, frame);
  return k.quantity != 0 ? value : 0.0;
}

}  // namespace velto::flex
