#include "expressions/Spline.h"

#include "expressions/Table.h"
#include "kvcore/kvstring.h"
#include "model/Passport.h"
#include "model/Variables.h"
#include "numerics/LSystem.h"
#include "numerics/RMatrix.h"
#include "numerics/Tolerance.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// One row of the spline system: (unknown, coefficient) pairs, merged when an unknown repeats.
using Row = std::vector<std::pair<int, double>>;

// The row with repeated unknowns merged and zero coefficients dropped, in ascending unknowns.
Row Merged(const Row& row) {
  Row sorted(row);
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Row unique;
  for (const auto& e : sorted) {
    if (!unique.empty() && unique.back().first == e.first)
      unique.back().second += e.second;
    else
      unique.push_back(e);
  }
  Row out;
  for (const auto& e : unique)
    if (e.second != 0.0) out.push_back(e);
  return out;
}

void AppendRow(RMatrix& m, const Row& row) {
  m << 1;
  const int i = m.nM - 1;
  for (const auto& [column, value] : row) {
    m.crtElem(i, column);
    *m(m.nnM - 1) = value;
  }
}

// Gaussian elimination with partial pivoting for a system whose rows, sorted by their first unknown,
// form a band (the not-a-knot spline systems with the unknowns numbered interval by interval): work and
// fill stay within the band, so the cost grows linearly with the number of knots. rhs holds one right
// side per row and receives the solution. False for a singular system.
bool SolveBanded(std::vector<Row> rows, std::vector<double>& rhs) {
  const int n = static_cast<int>(rows.size());
  // Dense segments [lo, lo + v.size()) of every row.
  struct Dense {
    int lo;
    int first;  // the first unknown before elimination (the sort key)
    std::vector<double> v;
    double b;
  };
  std::vector<Dense> a(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) {
    const Row& row = rows[static_cast<std::size_t>(r)];
    Dense& d = a[static_cast<std::size_t>(r)];
    d.b = rhs[static_cast<std::size_t>(r)];
    if (row.empty()) return false;
    d.lo = d.first = row.front().first;
    d.v.assign(static_cast<std::size_t>(row.back().first - d.lo + 1), 0.0);
    for (const auto& [c, value] : row) d.v[static_cast<std::size_t>(c - d.lo)] = value;
  }
  std::stable_sort(a.begin(), a.end(), [](const Dense& x, const Dense& y) { return x.first < y.first; });
  auto at = [](const Dense& d, int c) {
    const int k = c - d.lo;
    return k >= 0 && k < static_cast<int>(d.v.size()) ? d.v[static_cast<std::size_t>(k)] : 0.0;
  };
  for (int k = 0; k < n; ++k) {
    // Rows that can hold unknown k: those whose first unknown is not beyond it (contiguous after the sort).
    int end = k;
    while (end < n && a[static_cast<std::size_t>(end)].first <= k) ++end;
    int pivot = -1;
    double best = 0.0;
    for (int r = k; r < end; ++r) {
      const double v = std::fabs(at(a[static_cast<std::size_t>(r)], k));
      if (v > best) {
        best = v;
        pivot = r;
      }
    }
    if (pivot < 0 || !(best > 1e-300)) return false;
    std::swap(a[static_cast<std::size_t>(k)], a[static_cast<std::size_t>(pivot)]);
    Dense& p = a[static_cast<std::size_t>(k)];
    const double pk = at(p, k);
    const int hi = p.lo + static_cast<int>(p.v.size());
    for (int r = k + 1; r < end; ++r) {
      Dense& d = a[static_cast<std::size_t>(r)];
      const double f = at(d, k) / pk;
      if (f == 0.0) continue;
      const int dhi = d.lo + static_cast<int>(d.v.size());
      if (hi > dhi) d.v.resize(static_cast<std::size_t>(hi - d.lo), 0.0);
      for (int c = k; c < hi; ++c) d.v[static_cast<std::size_t>(c - d.lo)] -= f * at(p, c);
      d.v[static_cast<std::size_t>(k - d.lo)] = 0.0;
      d.b -= f * p.b;
      // The row now starts at a later unknown; it keeps its place among the candidates.
      d.first = std::max(d.first, k + 1);
    }
  }
  std::vector<double> x(static_cast<std::size_t>(n), 0.0);
  for (int k = n - 1; k >= 0; --k) {
    const Dense& p = a[static_cast<std::size_t>(k)];
    double sum = p.b;
    const int hi = p.lo + static_cast<int>(p.v.size());
    for (int c = k + 1; c < hi && c < n; ++c) sum -= at(p, c) * x[static_cast<std::size_t>(c)];
    x[static_cast<std::size_t>(k)] = sum / at(p, k);
  }
  rhs = x;
  return true;
}

}  // namespace

Spline::Spline(int dimension) : dimension(dimension), scratch(dimension) {}

Spline::~Spline() = default;

bool Spline::Make(int kind_, int boundaryKind_) {
  kind = kind_;
  boundaryKind = boundaryKind_;
  const int count = GetPointCount() - 1;
  if (count < 1) ReportError("Spline::Make: Количество интервалов должно быть не менее 1"_kv);

  // Knots and divided differences.
  std::vector<double> h(static_cast<std::size_t>(count));
  std::vector<double> s(static_cast<std::size_t>(count) * dimension);
  {
    Rewind();
    double x0 = 0, x1 = 0;
    NVector y0(dimension), y1(dimension);
    GetNextPoint(&x0, &y0);
    for (int i = 0; i < count; ++i) {
      GetNextPoint(&x1, &y1);
      const double hi = x1 - x0;
      if (!(hi > 0)) ReportError("Spline::Make: Некорректный порядок узловых точек сплайна"_kv);
      h[static_cast<std::size_t>(i)] = hi;
      for (int j = 0; j < dimension; ++j) s[static_cast<std::size_t>(j) * count + i] = (y1[j] - y0[j]) / hi;
      x0 = x1;
      y0 = y1;
    }
  }
  if (kind != kCubic && kind != kQuartic) ReportError("Spline::Make : Неверный тип сплайна"_kv);
  if (boundaryKind != kPeriodic && boundaryKind != kNotAKnot)
    ReportError("Spline::Make: Неверный тип граничных условий"_kv);

  const bool quartic = kind == kQuartic;
  const int per = quartic ? 4 : 3;  // unknowns (and rows) per interval
  const int nB = 0, nC = count, nD = 2 * count, nE = 3 * count;
  auto b = [&](int i) { return nB + i; };
  auto c = [&](int i) { return nC + i; };
  auto d = [&](int i) { return nD + i; };
  auto e = [&](int i) { return nE + i; };

  // The rows in order, each with the divided difference it takes as its right side (-1: none).
  std::vector<Row> rows;
  std::vector<int> rhsOf;
  auto Add = [&](const Row& row) {
    rows.push_back(Merged(row));
    rhsOf.push_back(-1);
  };
  for (int i = 0; i < count; ++i) {
    const double hi = h[static_cast<std::size_t>(i)];
    Row interp = {{b(i), 1.0}, {c(i), hi}, {d(i), hi * hi}};
    if (quartic) interp.push_back({e(i), hi * hi * hi});
    Add(interp);
    rhsOf.back() = i;
    if (i == count - 1) break;
    Row d1 = {{b(i), 1.0}, {c(i), 2 * hi}, {d(i), 3 * hi * hi}, {b(i + 1), -1.0}};
    Row d2 = {{c(i), 1.0}, {d(i), 3 * hi}, {c(i + 1), -1.0}};
    if (quartic) {
      d1.push_back({e(i), 4 * hi * hi * hi});
      d2.push_back({e(i), 6 * hi * hi});
    }
    Add(d1);
    Add(d2);
    if (quartic) Add({{d(i), 1.0}, {e(i), 4 * hi}, {d(i + 1), -1.0}});
  }
  const int last = count - 1;
  if (boundaryKind == kPeriodic) {
    const double hl = h[static_cast<std::size_t>(last)];
    Row d1 = {{b(last), 1.0}, {c(last), 2 * hl}, {d(last), 3 * hl * hl}, {b(0), -1.0}};
    Row d2 = {{c(last), 1.0}, {d(last), 3 * hl}, {c(0), -1.0}};
    if (quartic) {
      d1.push_back({e(last), 4 * hl * hl * hl});
      d2.push_back({e(last), 6 * hl * hl});
    }
    Add(d1);
    Add(d2);
    if (quartic) Add({{d(last), 1.0}, {e(last), 4 * hl}, {d(0), -1.0}});
  } else if (!quartic) {
    if (count == 1) {
      Add({{c(0), 1.0}});
      Add({{d(0), 1.0}});
    } else if (count == 2) {
      Add({{d(0), 1.0}});
      Add({{d(1), 1.0}});
    } else {
      Add({{d(0), 1.0}, {d(1), -1.0}});
      Add({{d(last), 1.0}, {d(last - 1), -1.0}});
    }
  } else {
    if (count == 1) {
      Add({{c(0), 1.0}});
      Add({{d(0), 1.0}});
      Add({{e(0), 1.0}});
    } else if (count == 2) {
      Add({{d(0), 1.0}});
      Add({{e(0), 1.0}});
      Add({{e(1), 1.0}});
    } else if (count == 3) {
      Add({{e(0), 1.0}});
      Add({{e(1), 1.0}});
      Add({{e(2), 1.0}});
    } else {
      const int mid = count / 2;
      Add({{e(0), 1.0}, {e(1), -1.0}});
      Add({{e(last), 1.0}, {e(last - 1), -1.0}});
      Add({{e(mid - 1), 1.0}, {e(mid), -1.0}});
    }
  }

  n = count;
  const std::size_t size = static_cast<std::size_t>(dimension) * n;
  B.assign(size, 0.0);
  C.assign(size, 0.0);
  D.assign(size, 0.0);
  if (quartic)
    E.assign(size, 0.0);
  else
    E.clear();

  bool ok = true;
  if (boundaryKind == kNotAKnot) {
    // Numbered interval by interval the system is banded: a direct banded solve.
    auto banded = [&](int unknown) { return per * (unknown % n) + unknown / n; };
    std::vector<Row> bandRows = rows;
    for (Row& row : bandRows) {
      for (auto& e : row) e.first = banded(e.first);
      std::sort(row.begin(), row.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
    }
    for (int j = 0; j < dimension && ok; ++j) {
      std::vector<double> rhs(rows.size(), 0.0);
      for (std::size_t r = 0; r < rows.size(); ++r)
        if (rhsOf[r] >= 0) rhs[r] = s[static_cast<std::size_t>(j) * n + static_cast<std::size_t>(rhsOf[r])];
      if (!SolveBanded(bandRows, rhs)) {
        if (InfoDesk* desk = GetInfoDesk()) desk->Add(5200, 0);
        ok = false;
        break;
      }
      for (int i = 0; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>(j) * n + i;
        B[at] = rhs[static_cast<std::size_t>(banded(b(i)))];
        C[at] = rhs[static_cast<std::size_t>(banded(c(i)))];
        D[at] = rhs[static_cast<std::size_t>(banded(d(i)))];
        if (quartic) E[at] = rhs[static_cast<std::size_t>(banded(e(i)))];
      }
    }
  } else {
    RMatrix matrix(0, per * count, per * count * 5);
    for (const Row& row : rows) AppendRow(matrix, row);
    LSystemPlus system(1e-10);
    system.ClearMatrix();
    system.SetMatrix(matrix);
    NVector x;
    for (int j = 0; j < dimension && ok; ++j) {
      system.ClearB();
      for (int i = 0; i < n; ++i) {
        system.AppendB(s[static_cast<std::size_t>(j) * n + i]);
        for (int k = 1; k < per; ++k) system.AppendB(0.0);
      }
      if (!system.Solve()) {
        ok = false;
        break;
      }
      system.X(x);
      for (int i = 0; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>(j) * n + i;
        B[at] = x[b(i)];
        C[at] = x[c(i)];
        D[at] = x[d(i)];
        if (quartic) E[at] = x[e(i)];
      }
    }
  }
  if (!ok) {
    n = 0;
    B.clear();
    C.clear();
    D.clear();
    E.clear();
  }
  return ok;
}

int Spline::Locate(double x) {
  // The last knot k in 1..n−1 with x_k ≤ x, else 0.
  int lo = 0, hi = n - 1;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (GetAbscissa(mid) > x)
      hi = mid - 1;
    else
      lo = mid;
  }
  return lo;
}

int Spline::FindInterval(double x, double* xi, NVector* yi) {
  const int i = n > 0 ? Locate(x) : 0;
  *xi = GetAbscissa(i);
  yi->setN(dimension);
  for (int j = 0; j < dimension; ++j) (*yi)[j] = GetKnotValue(i, j);
  return i;
}

double Spline::Polynomial(int order, int j, int i, double y0, double t) const {
  const std::size_t at = static_cast<std::size_t>(j) * n + i;
  const double b = B[at], c = C[at], d = D[at], e = E.empty() ? 0.0 : E[at];
  switch (order) {
    case 0: return y0 + t * (b + t * (c + t * (d + t * e)));
    case 1: return b + t * (2 * c + t * (3 * d + t * 4 * e));
    case 2: return 2 * c + t * (6 * d + t * 12 * e);
    default: return 6 * d + t * 24 * e;
  }
}

double Spline::Evaluate(int order, double x) {
  if (n <= 0) return 0.0;
  const int i = Locate(x);
  const double t = x - GetAbscissa(i);
  return Polynomial(order, 0, i, order == 0 ? GetKnotValue(i, 0) : 0.0, t);
}

NVector& Spline::EvaluateAll(int order, double x, NVector& out) {
  out.setN(dimension, 0.0);
  if (n <= 0) return out;
  const int i = Locate(x);
  const double t = x - GetAbscissa(i);
  for (int j = 0; j < dimension; ++j) out[j] = Polynomial(order, j, i, order == 0 ? GetKnotValue(i, j) : 0.0, t);
  return out;
}

// ===== SplinemvkList =====

namespace {
double PointCoordinate(mvkPassport* point, int i) {
  double v = 0.0;
  mvkBaseVariable* var = point ? AsVariable(point->GetParam(i)) : nullptr;
  if (!var || !var->GetCachedValue(&v)) throw VeltoException();
  return v;
}
}  // namespace

int SplinemvkList::GetPointCount() { return points ? static_cast<int>(points->size()) : 0; }

mvkPassport* SplinemvkList::Point(int k) {
  if (!points) ReportError("SplinemvkList::GetNextPoint: нулевой указатель на список точек"_kv);
  return (*points)[static_cast<std::size_t>(k)];
}

void SplinemvkList::GetNextPoint(double* x, NVector* y) {
  mvkPassport* p = Point(cursor++);
  *x = PointCoordinate(p, 0);
  y->setN(1);
  (*y)[0] = PointCoordinate(p, 1);
}

double SplinemvkList::GetAbscissa(int k) { return PointCoordinate(Point(k), 0); }
double SplinemvkList::GetKnotValue(int k, int) { return PointCoordinate(Point(k), 1); }

// ===== SplineTable =====

int SplineTable::GetPointCount() { return table ? table->GetRowCount() : 0; }

void SplineTable::GetNextPoint(double* x, NVector* y) {
  if (!table) ReportError("SplineTable::GetNextPoint: нулевой указатель на таблицу с точками"_kv);
  ++cursor;
  *x = table->GetCElement(xColumn, cursor);
  y->setN(1);
  (*y)[0] = table->GetCElement(yColumn, cursor);
}

double SplineTable::GetAbscissa(int k) {
  if (!table) ReportError("SplineTable::GetNextPoint: нулевой указатель на таблицу с точками"_kv);
  return table->GetCElement(xColumn, k);
}

double SplineTable::GetKnotValue(int k, int) {
  if (!table) ReportError("SplineTable::GetNextPoint: нулевой указатель на таблицу с точками"_kv);
  return table->GetCElement(yColumn, k);
}

// ===== SplineV2 =====

void SplineV2::GetNextPoint(double* x, NVector* y) {
  *x = xs[cursor];
  y->setN(1);
  (*y)[0] = ys[cursor];
  ++cursor;
}

void SplineV2::AddPoint(double x, double y) {
  std::size_t at = 0;
  for (; at < xs.size(); ++at) {
    if (IsZero(xs[at] - x)) return;
    if (xs[at] > x) break;
  }
  xs.insert(xs.begin() + static_cast<std::ptrdiff_t>(at), x);
  ys.insert(ys.begin() + static_cast<std::ptrdiff_t>(at), y);
}

void SplineV2::ClearPoints() {
  xs.clear();
  ys.clear();
  cursor = 0;
}

// ===== SplineN =====

SplineN::SplineN(int count, int dimension)
    : Spline(dimension), count(count), xs(static_cast<std::size_t>(count)),
      values(static_cast<std::size_t>(count), NVector(dimension)) {}

void SplineN::GetNextPoint(double* x, NVector* y) {
  if (cursor >= count) ReportError("SplineN.GetNextPoint:неверный индекс текущей точки"_kv);
  *x = xs[static_cast<std::size_t>(cursor)];
  *y = values[static_cast<std::size_t>(cursor)];
  ++cursor;
}

void SplineN::Update(int index, double x, const NVector& y) {
  if (index < 0 || index >= count) ReportError("SplineN.Update:неверный индекс точки"_kv);
  xs[static_cast<std::size_t>(index)] = x;
  values[static_cast<std::size_t>(index)] = y;
}
