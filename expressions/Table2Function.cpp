// The two-argument table function: a grid read from a file, interpolated bilinearly or with splines.
#include "expressions/FunctionProducts.h"

#include "expressions/TableRecords.h"
#include "storage/ProjectBinFile.h"
#include "model/FlagString.h"
#include "model/saFile.h"
#include "numerics/Tolerance.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>

namespace {

void Complain(mvkPassport* obj, int number) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Add(2000, number, MessageName(obj));
}

mvkPassport* GivenParam(mvkPassport* obj, int i) {
  mvkPassport* p = obj->GetParam(i);
  return p && !p->IsFlag4() ? p : nullptr;
}

kvstring FileNameAt(mvkPassport* obj, int i) {
  auto* s = dynamic_cast<mvkString*>(obj->GetParam(i));
  return s ? s->GetString() : kvstring();
}

// L(x; p, zp, q, zq): the line through (p, zp) and (q, zq).
double Line(double x, double p, double zp, double q, double zq) { return (x * (zp - zq) + (zq * p - zp * q)) / (p - q); }

}  // namespace

mvkTable2Function::mvkTable2Function() : function(25, 2) {}

mvkTable2Function::~mvkTable2Function() = default;

int mvkTable2Function::Interval(const std::vector<double>& a, double x) {
  const int c = static_cast<int>(a.size());
  const bool ascending = a[static_cast<std::size_t>(c - 1)] >= a[0];
  if (ascending ? (x <= a[0] || IsZero(x - a[0])) : (x >= a[0] || IsZero(x - a[0]))) return 0;
  if (ascending ? x >= a.back() : x <= a.back()) return c - 2;
  // The first k with x between a(k) and a(k+1), ends included.
  const auto from = a.begin() + 1;
  const auto it = ascending ? std::lower_bound(from, a.end(), x)
                            : std::lower_bound(from, a.end(), x, [](double v, double key) { return v > key; });
  return static_cast<int>(it - from);
}

void mvkTable2Function::CacheGrid() {
  const int m = table->GetArg1Count(), n = table->GetArg2Count();
  a1.resize(static_cast<std::size_t>(m));
  a2.resize(static_cast<std::size_t>(n));
  z.resize(static_cast<std::size_t>(m) * static_cast<std::size_t>(n));
  for (int i = 0; i < m; ++i) a1[static_cast<std::size_t>(i)] = table->Arg1(i);
  for (int j = 0; j < n; ++j) {
    a2[static_cast<std::size_t>(j)] = table->Arg2(j);
    for (int i = 0; i < m; ++i) z[static_cast<std::size_t>(j) * m + i] = (*table)(j, i);
  }
}

bool mvkTable2Function::BuildSplines() {
  rowSplines.clear();
  columnSplines.clear();
  if (!smoothing) return true;
  const int m = static_cast<int>(a1.size()), n = static_cast<int>(a2.size());
  try {
    for (int i = 0; i < m; ++i) {
      auto s = std::make_unique<SplineV2>();
      for (int j = 0; j < n; ++j) s->AddPoint(a2[static_cast<std::size_t>(j)], z[static_cast<std::size_t>(j) * m + i]);
      if (!s->Make(order, Spline::kNotAKnot)) throw VeltoException();
      columnSplines.push_back(std::move(s));
    }
    for (int j = 0; j < n; ++j) {
      auto s = std::make_unique<SplineV2>();
      for (int i = 0; i < m; ++i) s->AddPoint(a1[static_cast<std::size_t>(i)], z[static_cast<std::size_t>(j) * m + i]);
      if (!s->Make(order, Spline::kNotAKnot)) throw VeltoException();
      rowSplines.push_back(std::move(s));
    }
  } catch (const VeltoException&) {
    rowSplines.clear();
    columnSplines.clear();
    Complain(this, 28);
    return false;
  }
  return true;
}

bool mvkTable2Function::Verify() {
  const kvstring name = FileNameAt(this, 0);
  bool reread = false;
  if (name != fileName || !table) {
    fileName = kvstring();
    saMapFile file(name, "r+");
    table = std::make_unique<Table2>();
    a1.clear();
    a2.clear();
    z.clear();
    if (!table->Read(&file)) return false;
    reread = true;
    if (table->GetArg1Count() < 2) {
      Complain(this, 24);
      return false;
    }
    if (table->GetArg2Count() < 2) {
      Complain(this, 25);
      return false;
    }
  }
  const std::uint8_t oldSmoothing = smoothing, oldOrder = order;
  DecodeInterpolation(GivenParam(this, 1), &smoothing, &order);
  if (!reread && smoothing == oldSmoothing && order == oldOrder) return true;
  const int m = table->GetArg1Count(), n = table->GetArg2Count();
  if (n < 2 || m < 2 || (smoothing && n < 3 && m < 3)) {
    Complain(this, 12);
    return false;
  }
  if (reread) {
    CacheGrid();
    // The second argument, then the first: one direction, no two equal neighbours.
    const std::vector<double>* grids[2] = {&a2, &a1};
    const int monotony[2] = {26, 27};
    for (int g = 0; g < 2; ++g) {
      const std::vector<double>& a = *grids[g];
      const bool ascending = !(a.front() > a.back());
      for (std::size_t k = 1; k < a.size(); ++k) {
        double previous = a[k - 1], current = a[k];
        if (IsZero(previous - current)) {
          if (InfoDesk* desk = GetInfoDesk()) {
            const kvstring fullName = MessageName(this);
            desk->AddMessage(2000, 14, InfoDesk::kText, &fullName, InfoDesk::kDouble, &previous, InfoDesk::kDouble,
                             &current);
          }
          return false;
        }
        if (ascending ? current < previous : current > previous) {
          Complain(this, monotony[g]);
          return false;
        }
      }
    }
    SetUnits(table->GetUnits(0));
  }
  if (!BuildSplines()) return false;
  fileName = name;
  return true;
}

bool mvkTable2Function::WritePassport(ProjectBinFile& file) {
  return velto::expressions::WritePassportAndTable(*this, file, table);
}

bool mvkTable2Function::ReadPassport(ProjectBinFile& file) {
  bool embedded = false;
  if (!velto::expressions::ReadPassportAndTable(*this, file, table, embedded)) return false;
  if (!embedded) return true;
  DecodeInterpolation(GivenParam(this, 1), &smoothing, &order);
  SetUnits(table->GetUnits(0));
  if (table->GetArg1Count() < 2 || table->GetArg2Count() < 2) return false;
  CacheGrid();
  if (!BuildSplines()) return false;
  fileName = FileNameAt(this, 0);
  return true;
}

double mvkTable2Function::Bilinear(double x1, double x2) {
  const int m = static_cast<int>(a1.size());
  const int j0 = Interval(a2, x2), j1 = j0 + 1;
  const int i0 = Interval(a1, x1), i1 = i0 + 1;
  auto zz = [&](int j, int i) { return z[static_cast<std::size_t>(j) * m + i]; };
  const double r0 = Line(x1, a1[i0], zz(j0, i0), a1[i1], zz(j0, i1));
  const double r1 = Line(x1, a1[i0], zz(j1, i0), a1[i1], zz(j1, i1));
  return Line(x2, a2[j0], r0, a2[j1], r1);
}

double mvkTable2Function::BilinearSlope(short i, double x1, double x2) {
  const int m = static_cast<int>(a1.size());
  const int j0 = Interval(a2, x2), j1 = j0 + 1;
  const int i0 = Interval(a1, x1), i1 = i0 + 1;
  auto zz = [&](int j, int k) { return z[static_cast<std::size_t>(j) * m + k]; };
  if (i == 0) {
    const double c0 = Line(x2, a2[j0], zz(j0, i0), a2[j1], zz(j1, i0));
    const double c1 = Line(x2, a2[j0], zz(j0, i1), a2[j1], zz(j1, i1));
    return (c0 - c1) / (a1[i0] - a1[i1]);
  }
  const double r0 = Line(x1, a1[i0], zz(j0, i0), a1[i1], zz(j0, i1));
  const double r1 = Line(x1, a1[i0], zz(j1, i0), a1[i1], zz(j1, i1));
  return (r0 - r1) / (a2[j0] - a2[j1]);
}

double mvkTable2Function::SplineDerivative(int d, short i, double x1, double x2) {
  SplineV2 across;
  int kind = Spline::kCubic;
  double at = x2;
  if (d > 0 && i == 0) {
    for (std::size_t k = 0; k < a1.size(); ++k) across.AddPoint(a1[k], columnSplines[k]->Value(x2));
    at = x1;
  } else {
    for (std::size_t j = 0; j < a2.size(); ++j) across.AddPoint(a2[j], rowSplines[j]->Value(x1));
    if (d == 0) kind = order;
  }
  if (!across.Make(kind, Spline::kNotAKnot)) {
    Complain(this, 28);
    throw VeltoException();
  }
  switch (d) {
    case 0: return across.Value(at);
    case 1: return across.dValue(at);
    case 2: return across.ddValue(at);
    default: return across.dddValue(at);
  }
}

double mvkTable2Function::Function(double x1, double x2, double, double, double) {
  if (a1.size() < 2 || a2.size() < 2) throw VeltoException();
  return smoothing ? SplineDerivative(0, 0, x1, x2) : Bilinear(x1, x2);
}

double mvkTable2Function::dFunction(short i, double x1, double x2, double, double, double) {
  if (a1.size() < 2 || a2.size() < 2) throw VeltoException();
  return smoothing ? SplineDerivative(1, i, x1, x2) : BilinearSlope(i, x1, x2);
}

double mvkTable2Function::ddFunction(short i, double x1, double x2, double, double, double) {
  if (!smoothing) return 0.0;
  if (a1.size() < 2 || a2.size() < 2) throw VeltoException();
  return SplineDerivative(2, i, x1, x2);
}

double mvkTable2Function::dddFunction(short i, short j, short k, double x1, double x2, double, double, double) {
  if (!smoothing || i != j || j != k) return 0.0;
  if (a1.size() < 2 || a2.size() < 2) throw VeltoException();
  return SplineDerivative(3, i, x1, x2);
}

saUnits* mvkTable2Function::GetArgUnits(short i) {
  if (!table) return nullptr;
  return &table->GetUnits(i == 0 ? 1 : 2);
}

double mvkTable2Function::GetArgMin(short i) {
  const std::vector<double>& a = i == 0 ? a1 : a2;
  return a.empty() ? 0.0 : std::min(a.front(), a.back());
}

double mvkTable2Function::GetArgMax(short i) {
  const std::vector<double>& a = i == 0 ? a1 : a2;
  return a.empty() ? 0.0 : std::max(a.front(), a.back());
}
