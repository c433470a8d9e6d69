// The piecewise functions through points and through two columns of a table file.
#include "expressions/FunctionProducts.h"

#include "expressions/TableRecords.h"
#include "storage/ProjectBinFile.h"
#include "model/FlagString.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/saFile.h"
#include "numerics/Tolerance.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>

namespace {

// Option codes of the interpolation flag.
constexpr int kLinear = 34;
constexpr int kCubic = 35;
constexpr int kQuartic = 36;

void Complain(mvkPassport* obj, int number) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Add(2000, number, MessageName(obj));
}

// The value of a point's coordinate i (0 x, 1 y); false when it cannot be read.
bool Coordinate(mvkPassport* point, int i, double* out) {
  mvkBaseVariable* v = point ? AsVariable(point->GetParam(i)) : nullptr;
  return v && v->GetCachedValue(out);
}

saUnits UnitsOf(mvkPassport* obj) { return obj && obj->GetUnits() ? *obj->GetUnits() : saUnits{}; }

// A position counts as empty when it holds nothing or an object marked 0x4.
mvkPassport* GivenParam(mvkPassport* obj, int i) {
  mvkPassport* p = obj->GetParam(i);
  return p && !p->IsFlag4() ? p : nullptr;
}

kvstring FileNameAt(mvkPassport* obj, int i) {
  auto* s = dynamic_cast<mvkString*>(obj->GetParam(i));
  return s ? s->GetString() : kvstring();
}

// Points sorted by x (stable: equal x keep the user's order); false when an x cannot be read.
bool SortByX(std::vector<mvkPassport*>& pts) {
  std::vector<std::pair<double, mvkPassport*>> keyed;
  for (mvkPassport* p : pts) {
    double x = 0;
    if (!Coordinate(p, 0, &x)) return false;
    keyed.emplace_back(x, p);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < pts.size(); ++i) pts[i] = keyed[i].second;
  return true;
}

// Two neighbours with equal x (within ZERO): (2000, 14). False also when an x cannot be read.
bool DistinctX(mvkPassport* owner, const std::vector<mvkPassport*>& pts) {
  for (std::size_t i = 1; i < pts.size(); ++i) {
    double a = 0, b = 0;
    if (!Coordinate(pts[i - 1], 0, &a) || !Coordinate(pts[i], 0, &b)) return false;
    if (IsZero(b - a)) {
      if (InfoDesk* desk = GetInfoDesk()) desk->Add(2000, 14, MessageName(owner), kvstring::FromDouble(a), kvstring::FromDouble(b));
      return false;
    }
  }
  return true;
}

// The segment of a sorted sequence of n ≥ 2 abscissas used at x: the first b ≥ 1 with x_b > x (the last
// point when there is none); the segment is (b − 1, b). Found by bisection.
template <class Abscissa>
int SegmentEnd(int n, double x, Abscissa at) {
  int lo = 1, hi = n - 1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (at(mid) > x)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

double Line(double x, double xa, double ya, double xb, double yb) {
  return ((yb - ya) * x + (ya * xb - yb * xa)) / (xb - xa);
}

// The exact integral of the linear interpolation over [a, b] (ends extended) for the segment walk of the
// piecewise kinds: point(s, &x, &y) reads point s, value(x) is the function. For b < a the integral over
// [b, a] negated.
template <class Point, class Value>
bool ExactIntegral(int count, double a, double b, Point point, Value value, double* out) {
  *out = 0.0;
  if (b < a) {
    const bool ok = ExactIntegral(count, b, a, point, value, out);
    *out = -*out;
    return ok;
  }
  bool started = false;
  const int m = count - 1;
  for (int s = 0; s < m; ++s) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!point(s, &x0, &y0) || !point(s + 1, &x1, &y1)) return false;
    if (b < x0 && started) break;
    if (a > x0 && a > x1 && s != m - 1) continue;
    if (!started) {
      x0 = a;
      y0 = value(a);
      started = true;
    }
    if (x1 > b || (x1 < b && s == m - 1)) {
      x1 = b;
      y1 = value(b);
    }
    *out += (y0 + y1) / 2 * (x1 - x0);
  }
  return true;
}

void ReplaceUnits(saUnits*& units, const saUnits& u) {
  if (units)
    *units = u;
  else
    units = new saUnits(u);
}

}  // namespace

short PiecewiseDerivOrder(std::uint8_t smoothing, std::uint8_t order) {
  if (!smoothing) return 0;
  return order ? 3 : 2;
}

void DecodeInterpolation(mvkPassport* flag, std::uint8_t* smooth, std::uint8_t* kind) {
  *smooth = 0;
  *kind = 0;
  if (!flag || flag->IsFlag4()) return;
  auto* f = dynamic_cast<mvkFLAG*>(flag);
  const int option = f ? f->GetValue() : -1;
  switch (option) {
    case kLinear: return;
    case kCubic: *smooth = 1; return;
    case kQuartic:
      *smooth = 1;
      *kind = 1;
      return;
    default: ReportError("Недопустимый тип сплайн-интерполяции"_kv);
  }
}

// ===================== mvkPieceLineF =====================

namespace {
velto::expressions::PieceFunctionEditor g_pieceFunctionEditor = nullptr;
}  // namespace

void velto::expressions::SetPieceFunctionEditor(PieceFunctionEditor editor) { g_pieceFunctionEditor = editor; }

bool mvkPieceLineF::Edit() { return g_pieceFunctionEditor ? g_pieceFunctionEditor(this) : function::Edit(); }

bool mvkPieceLineF2::Edit() { return g_pieceFunctionEditor ? g_pieceFunctionEditor(this) : function::Edit(); }

mvkPieceLineF::~mvkPieceLineF() { delete argUnits; }

void mvkPieceLineF::SetArgUnits(const saUnits& u) { ReplaceUnits(argUnits, u); }

bool mvkPieceLineF::Verify() {
  if (!argUnits) argUnits = new saUnits();
  points.clear();
  xs.clear();
  ys.clear();
  spline.SetSource(nullptr);
  DecodeInterpolation(GetParam(1), &smoothing, &order);
  mvkPassport* list = GetParam(0);
  const int n = list ? list->GetParameterCount() : 0;
  if (n < 2) {
    Complain(this, 12);
    return false;
  }
  std::vector<mvkPassport*> pts;
  for (int i = 0; i < n; ++i) pts.push_back(list->GetParam(i));
  const saUnits xu = UnitsOf(pts[0] ? pts[0]->GetParam(0) : nullptr);
  const saUnits yu = UnitsOf(pts[0] ? pts[0]->GetParam(1) : nullptr);
  for (mvkPassport* p : pts) {
    if (!p || !UnitsOf(p->GetParam(0)).IsSameDimension(xu) || !UnitsOf(p->GetParam(1)).IsSameDimension(yu)) {
      Complain(this, 13);
      return false;
    }
  }
  if (!SortByX(pts)) return false;
  if (!DistinctX(this, pts)) return false;
  points = pts;
  for (mvkPassport* p : points) {
    xs.push_back(AsVariable(p->GetParam(0)));
    ys.push_back(AsVariable(p->GetParam(1)));
  }
  SetUnits(yu);
  *argUnits = xu;
  if (!smoothing) return true;
  spline.SetSource(&points);
  bool made = false;
  try {
    made = spline.Make(order, Spline::kNotAKnot);
  } catch (const VeltoException&) {
    made = false;
  }
  if (!made) Complain(this, 28);
  return made;
}

double mvkPieceLineF::X(int k) const {
  double v = 0.0;
  mvkBaseVariable* var = xs[static_cast<std::size_t>(k)];
  if (!var || !var->GetCachedValue(&v)) throw VeltoException();
  return v;
}

double mvkPieceLineF::Y(int k) const {
  double v = 0.0;
  mvkBaseVariable* var = ys[static_cast<std::size_t>(k)];
  if (!var || !var->GetCachedValue(&v)) throw VeltoException();
  return v;
}

double mvkPieceLineF::Function(double x, double, double, double, double) {
  const int n = static_cast<int>(xs.size());
  if (n < 2) return 0.0;
  if (smoothing) return spline.Value(x);
  const int b = SegmentEnd(n, x, [&](int k) { return X(k); });
  return Line(x, X(b - 1), Y(b - 1), X(b), Y(b));
}

double mvkPieceLineF::dFunction(short i, double x, double, double, double, double) {
  const int n = static_cast<int>(xs.size());
  if (i != 0 || n < 2) return 0.0;
  if (smoothing) return spline.dValue(x);
  const int b = SegmentEnd(n, x, [&](int k) { return X(k); });
  return (Y(b) - Y(b - 1)) / (X(b) - X(b - 1));
}

double mvkPieceLineF::ddFunction(short i, double x, double, double, double, double) {
  return i == 0 && smoothing ? spline.ddValue(x) : 0.0;
}

double mvkPieceLineF::dddFunction(short i, short j, short k, double x, double, double, double, double) {
  return i == 0 && j == 0 && k == 0 && smoothing ? spline.dddValue(x) : 0.0;
}

bool mvkPieceLineF::Integrate1(double a, double b, double tol, double* out) {
  if (smoothing) return function::Integrate1(a, b, tol, out);
  try {
    return ExactIntegral(
        static_cast<int>(points.size()), a, b,
        [&](int s, double* x, double* y) {
          mvkPassport* p = points[static_cast<std::size_t>(s)];
          return Coordinate(p, 0, x) && Coordinate(p, 1, y);
        },
        [&](double x) { return Function(x, 0, 0, 0, 0); }, out);
  } catch (const VeltoException&) {
    return false;
  }
}

double mvkPieceLineF::GetArgMin(short) {
  double x = 0.0;
  if (!points.empty()) Coordinate(points.front(), 0, &x);
  return x;
}

double mvkPieceLineF::GetArgMax(short) {
  double x = 0.0;
  if (!points.empty()) Coordinate(points.back(), 0, &x);
  return x;
}

double mvkPieceLineF::GetValueMax() {
  double y = 0.0;
  if (!points.empty()) Coordinate(points.front(), 1, &y);
  return y;
}

double mvkPieceLineF::GetValueMin() {
  double y = 0.0;
  if (!points.empty()) Coordinate(points.back(), 1, &y);
  return y;
}

// ===================== mvkPieceLineF2 =====================

namespace {
// The argument count of a point's y object (0 for a plain value).
short YArgCount(mvkPassport* point) {
  auto* f = dynamic_cast<function*>(point ? point->GetParam(1) : nullptr);
  return f ? f->GetArgCount() : 0;
}
}  // namespace

bool mvkPieceLineF2::Verify() {
  mvkPassport* list = GetParam(0);
  const int n = list ? list->GetParameterCount() : 0;
  if (n < 2) {
    Complain(this, 45);
    return false;
  }
  points.clear();
  std::vector<mvkPassport*> pts;
  for (int i = 0; i < n; ++i) pts.push_back(list->GetParam(i));
  if (!pts[0]) return false;
  saUnits xu = UnitsOf(pts[0]->GetParam(0));
  saUnits yu = UnitsOf(pts[0]->GetParam(1));
  SetUnits(yu);
  int t = YArgCount(pts[0]);
  int reference = 0;
  InfoDesk* desk = GetInfoDesk();
  const kvstring name = MessageName(this);
  for (int j = 0; j < n; ++j) {
    mvkPassport* p = pts[static_cast<std::size_t>(j)];
    if (!p || !UnitsOf(p->GetParam(0)).IsSameDimension(xu)) {
      if (desk) desk->Add(2000, 15, kvstring(j + 1), name);
      return false;
    }
    if (!UnitsOf(p->GetParam(1)).IsSameDimension(yu)) {
      if (desk) desk->Add(2000, 16, kvstring(j + 1), name);
      return false;
    }
    const int v = YArgCount(p);
    if (v > 4) {
      Complain(this, 47);
      return false;
    }
    auto* fy = dynamic_cast<function*>(p->GetParam(1));
    auto* fr = dynamic_cast<function*>(pts[static_cast<std::size_t>(reference)]->GetParam(1));
    for (int k = 0; k < std::min(t, v); ++k) {
      const saUnits* uk = fy ? fy->GetArgUnits(static_cast<short>(k)) : nullptr;
      const saUnits* rk = fr ? fr->GetArgUnits(static_cast<short>(k)) : nullptr;
      if (!(uk ? *uk : saUnits{}).IsSameDimension(rk ? *rk : saUnits{})) {
        if (desk) desk->Add(2000, 17, kvstring(k + 1), kvstring(j + 1), name);
        return false;
      }
    }
    if (v > t) {
      t = v;
      reference = j;
      xu = UnitsOf(p->GetParam(0));
      yu = UnitsOf(p->GetParam(1));
    }
  }
  argCount = t + 1;
  argUnits.assign(static_cast<std::size_t>(argCount), saUnits{});
  mvkPassport* ref = pts[static_cast<std::size_t>(reference)];
  argUnits[0] = UnitsOf(ref->GetParam(0));
  auto* fr = dynamic_cast<function*>(ref->GetParam(1));
  for (int k = 1; k < argCount; ++k) {
    const saUnits* u = fr ? fr->GetArgUnits(static_cast<short>(k - 1)) : nullptr;
    argUnits[static_cast<std::size_t>(k)] = u ? *u : saUnits{};
  }
  if (!SortByX(pts)) return false;
  if (!DistinctX(this, pts)) return false;
  points = pts;
  return true;
}

saUnits* mvkPieceLineF2::GetArgUnits(short i) {
  if (i < 0 || i >= argCount || static_cast<std::size_t>(i) >= argUnits.size())
    ReportError("Неверный индекс аргумента в mvkPieceLineF2"_kv);
  return &argUnits[static_cast<std::size_t>(i)];
}

double mvkPieceLineF2::Function(double x, double a1, double a2, double a3, double a4) {
  const int n = static_cast<int>(points.size());
  if (n < 2) return 0.0;
  auto xAt = [&](int k) {
    double v = 0.0;
    Coordinate(points[static_cast<std::size_t>(k)], 0, &v);
    return v;
  };
  // The first point with x_i ≥ x, else the last.
  int lo = 0, hi = n - 1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (xAt(mid) >= x)
      hi = mid;
    else
      lo = mid + 1;
  }
  const int i = lo;
  const int j = i == 0 ? 1 : i - 1;
  const double extra[4] = {a1, a2, a3, a4};
  const short c = static_cast<short>(argCount - 1);
  auto yAt = [&](int k) {
    mvkPassport* y = points[static_cast<std::size_t>(k)]->GetParam(1);
    double v = 0.0;
    if (auto* f = dynamic_cast<function*>(y)) {
      const short own = f->GetArgCount();
      if (!f->ValueN(&v, std::min(c, own), extra)) throw VeltoException();
    } else {
      throw VeltoException();
    }
    return v;
  };
  const double xi = xAt(i), xj = xAt(j);
  const double yi = yAt(i), yj = yAt(j);
  return ((yi - yj) * x + (yj * xi - yi * xj)) / (xi - xj);
}

double mvkPieceLineF2::dFunction(short, double, double, double, double, double) {
  ReportError("У кусочно-линейной функции 2 не существует первой производной"_kv);
}

double mvkPieceLineF2::ddFunction(short, double, double, double, double, double) {
  ReportError("У кусочно-линейной функции 2 не существует второй производной"_kv);
}

double mvkPieceLineF2::dddFunction(short, short, short, double, double, double, double, double) {
  ReportError("У кусочно-линейной функции 2 не существует третьей производной"_kv);
}

// ===================== mvkTablePieceLine =====================

mvkTablePieceLine::~mvkTablePieceLine() { delete argUnits; }

void mvkTablePieceLine::SetArgUnits(const saUnits& u) { ReplaceUnits(argUnits, u); }

bool mvkTablePieceLine::ReadColumns(bool check) {
  const int columns = table ? table->GetNColumns() : 0;
  auto column = [&](int position, int fallback, int number, int* out) {
    mvkPassport* p = GivenParam(this, position);
    if (!p) {
      *out = fallback;
      return true;
    }
    double v = 0;
    mvkBaseVariable* var = AsVariable(p);
    if (!var || !var->GetCachedValue(&v)) return false;
    const int c = static_cast<int>(v);
    if (check && (c < 1 || c > columns || !UnitsOf(p).IsDimensionless())) {
      Complain(this, number);
      return false;
    }
    *out = c - 1;
    return true;
  };
  if (!column(2, 0, 61, &argColumn)) return false;
  // Without a value column the first column other than the argument column.
  if (!column(3, argColumn == 0 ? 1 : 0, 62, &valueColumn)) return false;
  if (check && valueColumn == argColumn && GivenParam(this, 3)) {
    Complain(this, 62);
    return false;
  }
  return true;
}

bool mvkTablePieceLine::Prepare(bool checkRows) {
  const int rows = table->GetRowCount();
  if (checkRows && (rows < 2 || (smoothing && rows < 3))) {
    Complain(this, 12);
    return false;
  }
  table->SortByColumn(argColumn);
  if (checkRows) {
    for (int r = 1; r < rows; ++r) {
      if (IsZero(table->GetCElement(argColumn, r) - table->GetCElement(argColumn, r - 1))) {
        Complain(this, 14);
        return false;
      }
    }
  }
  if (const saUnits* u = table->GetColumnUnits(valueColumn)) SetUnits(*u);
  if (const saUnits* u = table->GetColumnUnits(argColumn)) SetArgUnits(*u);
  spline.SetTable(table.get());
  spline.SetColumns(argColumn, valueColumn);
  if (!smoothing) return true;
  bool made = false;
  try {
    made = spline.Make(order, Spline::kNotAKnot);
  } catch (const VeltoException&) {
    made = false;
  }
  if (!made) Complain(this, 28);
  return made;
}

bool mvkTablePieceLine::Verify() {
  if (!argUnits) argUnits = new saUnits();
  const kvstring name = FileNameAt(this, 0);
  if (name != fileName || fileName.IsEmpty()) {
    fileName = kvstring();
    saMapFile file(name, "r+");
    auto fresh = std::make_unique<Table>();
    const bool read = fresh->Read(&file);
    table = std::move(fresh);
    spline.SetTable(table.get());
    if (!read) return false;
    if (table->GetNColumns() < 2) {
      Complain(this, 18);
      return false;
    }
  }
  DecodeInterpolation(GivenParam(this, 1), &smoothing, &order);
  if (!ReadColumns(true)) return false;
  const bool ok = Prepare(true);
  fileName = ok ? name : kvstring();
  return ok;
}

bool mvkTablePieceLine::WritePassport(ProjectBinFile& file) {
  return velto::expressions::WritePassportAndTable(*this, file, table);
}

bool mvkTablePieceLine::ReadPassport(ProjectBinFile& file) {
  bool embedded = false;
  if (!velto::expressions::ReadPassportAndTable(*this, file, table, embedded)) return false;
  if (!embedded) return true;
  if (!argUnits) argUnits = new saUnits();
  DecodeInterpolation(GivenParam(this, 1), &smoothing, &order);
  if (!ReadColumns(false)) return false;
  const bool ok = Prepare(false);
  fileName = ok ? FileNameAt(this, 0) : kvstring();
  return true;
}

// ===================== Two columns of a table =====================

double TableColumnValue(Table& t, int argColumn, int valueColumn, double x) {
  const int b = SegmentEnd(t.GetRowCount(), x, [&](int k) { return t.GetCElement(argColumn, k); });
  return Line(x, t.GetCElement(argColumn, b - 1), t.GetCElement(valueColumn, b - 1), t.GetCElement(argColumn, b),
              t.GetCElement(valueColumn, b));
}

double TableColumnSlope(Table& t, int argColumn, int valueColumn, double x) {
  const int b = SegmentEnd(t.GetRowCount(), x, [&](int k) { return t.GetCElement(argColumn, k); });
  return (t.GetCElement(valueColumn, b) - t.GetCElement(valueColumn, b - 1)) /
         (t.GetCElement(argColumn, b) - t.GetCElement(argColumn, b - 1));
}

bool TableColumnIntegral(Table& t, int argColumn, int valueColumn, double a, double b, double* out) {
  return ExactIntegral(
      t.GetRowCount(), a, b,
      [&](int s, double* x, double* y) {
        *x = t.GetCElement(argColumn, s);
        *y = t.GetCElement(valueColumn, s);
        return true;
      },
      [&](double x) { return TableColumnValue(t, argColumn, valueColumn, x); }, out);
}

double mvkTablePieceLine::Function(double x, double, double, double, double) {
  if (!table || table->GetRowCount() < 2) return 0.0;
  if (smoothing) return spline.Value(x);
  return TableColumnValue(*table, argColumn, valueColumn, x);
}

double mvkTablePieceLine::dFunction(short i, double x, double, double, double, double) {
  if (i != 0 || !table || table->GetRowCount() < 2) return 0.0;
  if (smoothing) return spline.dValue(x);
  return TableColumnSlope(*table, argColumn, valueColumn, x);
}

double mvkTablePieceLine::ddFunction(short i, double x, double, double, double, double) {
  return i == 0 && smoothing ? spline.ddValue(x) : 0.0;
}

double mvkTablePieceLine::dddFunction(short i, short j, short k, double x, double, double, double, double) {
  return i == 0 && j == 0 && k == 0 && smoothing ? spline.dddValue(x) : 0.0;
}

bool mvkTablePieceLine::Integrate1(double a, double b, double tol, double* out) {
  if (smoothing) return function::Integrate1(a, b, tol, out);
  if (!table || table->GetRowCount() < 2) return false;
  return TableColumnIntegral(*table, argColumn, valueColumn, a, b, out);
}

double mvkTablePieceLine::GetArgMin(short) {
  return table && table->GetRowCount() > 0 ? table->GetCElement(argColumn, 0) : 0.0;
}

double mvkTablePieceLine::GetArgMax(short) {
  return table && table->GetRowCount() > 0 ? table->GetCElement(argColumn, table->GetRowCount() - 1) : 0.0;
}
