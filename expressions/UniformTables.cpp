#include "expressions/UniformTables.h"

#include "expressions/Expression.h"
#include "model/Function.h"

#include <cmath>

namespace {
constexpr double kGridTolerance = 1e-6;
}  // namespace

UniformGrid::UniformGrid(double start_, double requestedEnd, double step_)
    : n(static_cast<unsigned>(std::floor((requestedEnd - start_) / step_ - kGridTolerance) + 1)),
      start(start_),
      end(start_ + n * step_),
      step(step_),
      lower(start_ - kGridTolerance),
      upper(start_ + n * step_ + kGridTolerance) {}

double UniformTableFunc::Value(double a, double b) {
  if (tabulated) return TableValue(a, b);
  double v = 0.0;
  f->Value(&v, a, b);
  return v;
}

void UniformTableFunc::SetGrids(const UniformGrid& first, const UniformGrid& second) {
  grids[0] = first;
  grids[1] = second;
  gridsSet = true;
  tabulated = false;
}

bool UniformTableFunc::SameGrids(const UniformGrid& first, const UniformGrid& second) const {
  auto same = [](const UniformGrid& p, const UniformGrid& q) {
    return p.n == q.n && std::fabs(p.start - q.start) <= kGridTolerance && std::fabs(p.end - q.end) <= kGridTolerance &&
           std::fabs(p.step - q.step) <= kGridTolerance;
  };
  return same(grids[0], first) && same(grids[1], second);
}

bool UniformTableFunc::UpdateTable(function* g, const UniformGrid& first, const UniformGrid& second,
                                   UniformTableFunc** table) {
  if (!*table || !(*table)->IsFor(g)) {
    delete *table;
    *table = CreateUniformTable(g);
    if (!*table) return false;
  } else if ((*table)->SameGrids(first, second)) {
    return false;
  }
  (*table)->SetGrids(first, second);
  return true;
}

UniformTableFunc* CreateUniformTable(function* f) {
  if (!f) return nullptr;
  const short n = f->GetArgCount();
  if (n == 0) return new UniformTableFunc_0D<double>(f);
  if (n == 1) return new UniformTableFunc_1D<TVector_r<unsigned int, double>>(f, true, false);
  if (n > 2) return nullptr;
  auto* e = dynamic_cast<mvkFunctionExpression*>(f);
  if (!e) return new UniformTableFunc_2D(f);
  e->MarkUsedArguments();
  const bool a = e->IsArgumentUsed(0), b = e->IsArgumentUsed(1);
  if (a && b) return new UniformTableFunc_2D(f);
  if (a || b) return new UniformTableFunc_1D<TVector_r<unsigned int, double>>(f, a, false);
  return new UniformTableFunc_0D<double>(f);
}

void UniformTableFunc_0D<double>::Prepare() {
  if (tabulated) return;
  tabulated = true;
  value = 0.0;
  f->Value(&value, 0, 0);
}

void UniformTableFunc_1D<TVector_r<unsigned int, double>>::Prepare() {
  if (tabulated) return;
  tabulated = true;
  const UniformGrid& g = grids[firstAxis ? 0 : 1];
  double args[2] = {0.0, 0.0};
  double& c = args[firstAxis ? 0 : 1];
  c = g.start;
  values.Resize(g.n + 1);
  for (unsigned k = 0; k <= g.n; ++k) {
    double v = 0.0;
    f->Value(&v, args[0], args[1]);
    values[k] = v;
    c += g.step;
  }
}

double UniformTableFunc_1D<TVector_r<unsigned int, double>>::TableValue(double a, double b) {
  const UniformGrid& g = grids[firstAxis ? 0 : 1];
  const double c = firstAxis ? a : b;
  if (c < g.start + kGridTolerance) return values[0];
  if (c > g.end - kGridTolerance) return values[g.n];
  const double e = (c - g.start) / g.step;
  const auto k = static_cast<unsigned>(std::floor(e));
  if (k >= g.n) return values[g.n];
  return values[k] + (values[k + 1] - values[k]) * (e - k);
}
