#include "expressions/InterpolationTables.h"

#include "kvcore/kvstring.h"
#include "numerics/Tolerance.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>

void BuildGrowingGrid(double a, double b, double c, bool linear, std::vector<double>* grid) {
  grid->clear();
  if (IsZero(b - a)) return;
  int count = 0;
  if (linear) {
    count = static_cast<int>(std::ceil((std::sqrt(8 / c + 1) + 1) / 2));
    const double unit = (b - a) * 2 / (static_cast<double>(count - 1) * count);
    grid->push_back(a);
    for (long long i = 1; i <= count - 2; ++i) grid->push_back(a + static_cast<double>(i * (i + 1) / 2) * unit);
  } else {
    const double g = std::cbrt((108 + std::sqrt(11664 - 3 * c * c)) / (72 * c));
    count = static_cast<int>(std::ceil(g + 1 / (12 * g) + 0.5));
    const double unit = (b - a) * 6 / (static_cast<double>(count - 1) * count * (2.0 * count - 1));
    grid->push_back(a);
    for (long long i = 1; i <= count - 2; ++i)
      grid->push_back(a + static_cast<double>(i * (i + 1) * (2 * i + 1) / 6) * unit);
  }
  grid->push_back(b);
}

int GridCell(const std::vector<double>& x, short kind, double v) {
  const int n = static_cast<int>(x.size());
  if (v <= x[0]) return 0;
  if (v >= x[static_cast<std::size_t>(n - 1)]) return n - 2;
  if (kind == 1) {
    const double b = 2 * (v - x[0]) / (x[1] - x[0]);
    return static_cast<int>(std::floor((std::sqrt(4 * b + 1) - 1) / 2));
  }
  if (kind == 2) {
    if (x[1] > v) return 0;
    const double d = 6 * (v - x[0]) / (x[1] - x[0]);
    const double g = std::cbrt(54 * d + 3 * std::sqrt(324 * d * d - 3)) / 6;
    return static_cast<int>(std::floor(g + 1 / (12 * g) - 0.5));
  }
  // The last point not above v.
  return static_cast<int>(std::upper_bound(x.begin(), x.end(), v) - x.begin()) - 1;
}

namespace {

double Interpolate(double x, double x0, double v0, double x1, double v1) { return v0 + (v1 - v0) * (x - x0) / (x1 - x0); }

// The cell of v checked against the grid (the formula of a growing grid must fit it).
bool CheckedCell(const std::vector<double>& x, short kind, double v, int* cell) {
  const int n = static_cast<int>(x.size());
  const int p = GridCell(x, kind, v);
  if (p < 0 || p > n - 2) return false;
  const auto k = static_cast<std::size_t>(p);
  if (IsZero(x[k + 1] - x[k]) && !IsZero(v - x[k])) return false;
  const bool inside = v >= x[0] && v <= x[static_cast<std::size_t>(n - 1)];
  if (inside && (v < x[k] || v > x[k + 1]) && !IsZero(v - x[k])) return false;
  *cell = p;
  return true;
}

}  // namespace

// ===================== IST1 =====================

void IST1::SetGrid(double start, double end, double fraction, bool linear) {
  if (!(end > start)) return;
  BuildGrowingGrid(start, end, fraction, linear, &grid);
  n = static_cast<int>(grid.size());
  kind = linear ? 1 : 2;
}

double IST1::GetValue(double x) const {
  if (n <= 0) ReportError("IST1::GetValue: пустая таблица"_kv);
  if (n == 1) return values[0];
  int p = 0;
  if (!CheckedCell(grid, kind, x, &p)) ReportError("IST1::GetValue: ошибка при определении индекса"_kv);
  const auto k = static_cast<std::size_t>(p);
  if (IsZero(x - grid[k])) return values[k];
  if (IsZero(grid[k + 1] - grid[k])) ReportError("IST1::GetValue: ошибка при определении индекса"_kv);
  return Interpolate(x, grid[k], values[k], grid[k + 1], values[k + 1]);
}

void IST1::InverseInit(const IST1& source) {
  if (&source == this) ReportError("IST1::InverseInit: недопустимое совпадение адресов"_kv);
  n = source.n;
  grid = source.values;
  values = source.grid;
  kind = -1;
  grid.resize(static_cast<std::size_t>(n));
  values.resize(static_cast<std::size_t>(n));
  // Passes of adjacent exchanges from the last pair towards the first, until a pass exchanges nothing.
  for (bool exchanged = true; exchanged;) {
    exchanged = false;
    for (int i = n - 1; i > 0; --i) {
      const auto k = static_cast<std::size_t>(i);
      if (grid[k - 1] > grid[k]) {
        std::swap(grid[k - 1], grid[k]);
        std::swap(values[k - 1], values[k]);
        exchanged = true;
      }
    }
  }
  std::vector<double> g, v;
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (!g.empty() && IsGeomZero(grid[k] - g.back())) continue;
    g.push_back(grid[k]);
    v.push_back(values[k]);
  }
  grid = g;
  values = v;
  n = static_cast<int>(grid.size());
}

void IST1::TestAndAverageFunctionSign(double factor, bool* changed, double tolerance) {
  *changed = false;
  if (n < 3) return;
  std::vector<double> chord(static_cast<std::size_t>(n), 0.0);
  std::vector<int> sign(static_cast<std::size_t>(n), 0);
  for (int j = 1; j <= n - 2; ++j) {
    const auto k = static_cast<std::size_t>(j);
    if (IsZero(grid[k + 1] - grid[k - 1])) ReportError("IST1::TestAndAverageFunctionSign: некорректная таблица"_kv);
    chord[k] = values[k - 1] + (grid[k] - grid[k - 1]) * (values[k + 1] - values[k - 1]) / (grid[k + 1] - grid[k - 1]);
    const double d = values[k] - chord[k];
    sign[k] = IsZero(d) ? 0 : Sign(d);
  }
  for (int start = 1; start <= n - 2;) {
    int end = start;
    while (end + 1 <= n - 2 && sign[static_cast<std::size_t>(end + 1)] == sign[static_cast<std::size_t>(start)]) ++end;
    if (sign[static_cast<std::size_t>(start)] != 0 && end - start + 1 <= 3) {
      for (int j = start; j <= end; ++j) {
        const auto k = static_cast<std::size_t>(j);
        if (std::fabs(chord[k] - values[k]) > tolerance) {
          values[k] += factor * (chord[k] - values[k]);
          *changed = true;
        }
      }
    }
    start = end + 1;
  }
}

int IST1::RepeatAverageFunctionSign(unsigned count, double factor) {
  for (unsigned i = 0; i < count; ++i) {
    bool changed = false;
    TestAndAverageFunctionSign(factor, &changed, 0.0);
    if (!changed) return 0;
  }
  return static_cast<int>(count);
}

// ===================== IST2 =====================

void IST2::SetGrid(bool xAxis, double start, double end, double fraction, bool linear) {
  if (!(end > start)) return;
  if (xAxis) {
    BuildGrowingGrid(start, end, fraction, linear, &xGrid);
    nx = static_cast<int>(xGrid.size());
    xKind = linear ? 1 : 2;
  } else {
    BuildGrowingGrid(start, end, fraction, linear, &yGrid);
    ny = static_cast<int>(yGrid.size());
    yKind = linear ? 1 : 2;
  }
}

void IST2::SizeValues() {
  values.assign(static_cast<std::size_t>(nx), std::vector<double>(static_cast<std::size_t>(ny), 0.0));
}

double IST2::GetValue(double x, double y) const {
  int p = 0, q = 0;
  if (nx < 2 || ny < 2 || !CheckedCell(xGrid, xKind, x, &p) || !CheckedCell(yGrid, yKind, y, &q))
    ReportError("IST2::GetValue: ошибка при определении индекса"_kv);
  const double x0 = xGrid[static_cast<std::size_t>(p)], x1 = xGrid[static_cast<std::size_t>(p + 1)];
  const double y0 = yGrid[static_cast<std::size_t>(q)], y1 = yGrid[static_cast<std::size_t>(q + 1)];
  const bool onX = IsZero(x - x0), onY = IsZero(y - y0);
  if (onX && onY) return At(p, q);
  if (onX) return Interpolate(y, y0, At(p, q), y1, At(p, q + 1));
  if (onY) return Interpolate(x, x0, At(p, q), x1, At(p + 1, q));
  if (IsZero(x1 - x0) || IsZero(y1 - y0)) ReportError("IST2::GetValue: ошибка при определении индекса"_kv);
  const double r0 = Interpolate(y, y0, At(p, q), y1, At(p, q + 1));
  const double r1 = Interpolate(y, y0, At(p + 1, q), y1, At(p + 1, q + 1));
  return Interpolate(x, x0, r0, x1, r1);
}

void IST2::InverseInit(bool byFirst, const IST2& source) {
  if (byFirst) {
    ny = source.ny;
    yGrid = source.yGrid;
    yKind = source.yKind;
    SizeValues();
    for (int k = 0; k < ny; ++k) {
      IST1 line;
      line.n = source.nx;
      line.grid = source.xGrid;
      line.kind = source.xKind;
      for (int i = 0; i < source.nx; ++i) line.values.push_back(source.At(i, k));
      IST1 inverse;
      inverse.InverseInit(line);
      for (int i = 0; i < nx; ++i) At(i, k) = inverse.GetValue(xGrid[static_cast<std::size_t>(i)]);
    }
  } else {
    nx = source.nx;
    xGrid = source.xGrid;
    xKind = source.xKind;
    SizeValues();
    for (int m = 0; m < nx; ++m) {
      IST1 line;
      line.n = source.ny;
      line.grid = source.yGrid;
      line.kind = source.yKind;
      line.values = source.values[static_cast<std::size_t>(m)];
      IST1 inverse;
      inverse.InverseInit(line);
      for (int k = 0; k < ny; ++k) At(m, k) = inverse.GetValue(yGrid[static_cast<std::size_t>(k)]);
    }
  }
}

void IST2::SuperpositionInit(bool flag, const IST2& a, const IST2& b) {
  if (flag) {
    if (a.ny != b.ny || a.yGrid != b.yGrid)
      ReportError("IST2::SuperpositionInit: вторые аргументы функций не совпадают"_kv);
  } else if (a.nx != b.nx || a.xGrid != b.xGrid) {
    ReportError("IST2::SuperpositionInit: первые аргументы функций не совпадают"_kv);
  }
  nx = b.nx;
  ny = b.ny;
  xGrid = b.xGrid;
  yGrid = b.yGrid;
  xKind = b.xKind;
  yKind = b.yKind;
  SizeValues();
  for (int i = 0; i < nx; ++i)
    for (int k = 0; k < ny; ++k)
      At(i, k) = flag ? a.GetValue(b.At(i, k), yGrid[static_cast<std::size_t>(k)])
                      : a.GetValue(xGrid[static_cast<std::size_t>(i)], b.At(i, k));
}

bool IST2::MakeMonotonic(bool alongX, bool increasing) {
  const int lines = alongX ? ny : nx;
  const int n = alongX ? nx : ny;
  const std::vector<double>& g = alongX ? xGrid : yGrid;
  for (int line = 0; line < lines; ++line) {
    auto v = [&](int j) -> double& { return alongX ? At(j, line) : At(line, j); };
    auto beyond = [&](double a, double b) { return increasing ? b > a : b < a; };
    for (int j = 0; j <= n - 2; ++j) {
      if (beyond(v(j), v(j + 1))) continue;
      int k = j + 2;
      while (k < n && !beyond(v(j), v(k))) ++k;
      if (k < n) {
        for (int m = j + 1; m < k; ++m)
          v(m) = Interpolate(g[static_cast<std::size_t>(m)], g[static_cast<std::size_t>(j)], v(j),
                             g[static_cast<std::size_t>(k)], v(k));
      } else {
        if (j == 0) return false;
        for (int m = j + 1; m < n; ++m)
          v(m) = Interpolate(g[static_cast<std::size_t>(m)], g[static_cast<std::size_t>(j - 1)], v(j - 1),
                             g[static_cast<std::size_t>(j)], v(j));
      }
    }
  }
  return true;
}

void IST2::TestAndAverageFunctionSign(bool alongX, double factor, bool* changed, double tolerance) {
  *changed = false;
  const int lines = alongX ? ny : nx;
  const int n = alongX ? nx : ny;
  for (int line = 0; line < lines; ++line) {
    IST1 t;
    t.n = n;
    t.grid = alongX ? xGrid : yGrid;
    t.kind = alongX ? xKind : yKind;
    for (int j = 0; j < n; ++j) t.values.push_back(alongX ? At(j, line) : At(line, j));
    bool c = false;
    t.TestAndAverageFunctionSign(factor, &c, tolerance);
    if (!c) continue;
    *changed = true;
    for (int j = 0; j < n; ++j) (alongX ? At(j, line) : At(line, j)) = t.values[static_cast<std::size_t>(j)];
  }
}

void IST2::RepeatAverageFunctionSign(unsigned count, double factor) {
  for (unsigned i = 0; i < count; ++i) {
    bool cx = false, cy = false;
    TestAndAverageFunctionSign(true, factor, &cx, 0.0);
    TestAndAverageFunctionSign(false, factor, &cy, 0.0);
    if (!cx && !cy) return;
  }
}
