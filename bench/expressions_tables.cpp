// Evaluation of the tabulated functions: a piecewise-linear function through n points (value and slope)
// and a two-argument table of n × n grid points (value and both first derivatives), at arguments spread
// over the whole range so that every call searches anew. The time per call should grow as log n.
#include "expressions/FunctionProducts.h"
#include "expressions/ExpressionCompiler.h"
#include "model/FactoryProducts.h"
#include "model/FlagString.h"
#include "model/Values.h"
#include "model/saFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A piecewise-linear function through n points of sin, with the objects it refers to.
struct PieceLine {
  explicit PieceLine(int n) {
    for (int i = 0; i < n; ++i) {
      auto* p = new mvkPair(10);
      auto* x = new mvkValue();
      auto* y = new mvkValue();
      x->SetNumber(i * 0.01);
      y->SetNumber(std::sin(i * 0.01));
      p->SetParameter(0, x, false);
      p->SetParameter(1, y, false);
      list.SetParameter(static_cast<std::int16_t>(i), p, false);
      objects.emplace_back(x);
      objects.emplace_back(y);
      objects.emplace_back(p);
    }
    f.SetParameter(0, &list, false);
    f.Verify();
  }
  ~PieceLine() {
    f.SetParameter(0, nullptr, false);
    for (int i = list.GetParameterCount() - 1; i >= 0; --i) list.SetParameter(static_cast<std::int16_t>(i), nullptr, false);
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
      (*it)->SetParameter(0, nullptr, false);
      if ((*it)->GetParameterCount() > 1) (*it)->SetParameter(1, nullptr, false);
    }
  }
  mvkList list;
  mvkPieceLineF f;
  std::vector<std::unique_ptr<mvkPassport>> objects;
};

// A two-argument table of n × n values of sin(x)·cos(y) read from a file.
struct Grid {
  explicit Grid(int n) {
    path = (std::filesystem::temp_directory_path() / ("velto_bench_grid_" + std::to_string(n) + ".txt")).string();
    std::string text = std::to_string(n) + " z [ ] x [ ]";
    char cell[40];
    for (int i = 0; i < n; ++i) {
      std::snprintf(cell, sizeof cell, " %.6g", i * 0.01);
      text += cell;
    }
    text += " y [ ]\n";
    for (int j = 0; j < n; ++j) {
      std::snprintf(cell, sizeof cell, "%.6g", j * 0.02);
      text += cell;
      for (int i = 0; i < n; ++i) {
        std::snprintf(cell, sizeof cell, " %.9g", std::sin(i * 0.01) * std::cos(j * 0.02));
        text += cell;
      }
      text += "\n";
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    name.SetString(kvstring(path));
    f.SetParameter(0, &name, false);
    f.Verify();
  }
  ~Grid() {
    f.SetParameter(0, nullptr, false);
    std::filesystem::remove(path);
  }
  std::string path;
  mvkStringDef name{-1, nullptr};
  mvkTable2Function f;
};

void BM_PieceLineValueAndSlope(benchmark::State& state) {
  velto::expressions::InstallExpressionMakers();
  const int n = static_cast<int>(state.range(0));
  PieceLine p(n);
  const double span = (n - 1) * 0.01;
  double x = 0, sum = 0;
  for (auto _ : state) {
    x += 0.3819660113 * span;
    if (x > span) x -= span;
    sum += p.f.Function(x, 0, 0, 0, 0);
    sum += p.f.dFunction(0, x, 0, 0, 0, 0);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_PieceLineValueAndSlope)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

void BM_TwoArgumentTableValueAndGradient(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Grid g(n);
  const double sx = (n - 1) * 0.01, sy = (n - 1) * 0.02;
  double x = 0, y = 0, sum = 0;
  for (auto _ : state) {
    x += 0.3819660113 * sx;
    if (x > sx) x -= sx;
    y += 0.6180339887 * sy;
    if (y > sy) y -= sy;
    sum += g.f.Function(x, y, 0, 0, 0);
    sum += g.f.dFunction(0, x, y, 0, 0, 0);
    sum += g.f.dFunction(1, x, y, 0, 0, 0);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_TwoArgumentTableValueAndGradient)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

namespace {

// Making a cubic not-a-knot spline through n knots (one sparse decomposition).
void BM_CubicSplineMake(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  SplineV2 s;
  for (int i = 0; i < n; ++i) s.AddPoint(i * 0.01, std::sin(i * 0.01));
  for (auto _ : state) benchmark::DoNotOptimize(s.Make(Spline::kCubic, Spline::kNotAKnot));
}
BENCHMARK(BM_CubicSplineMake)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
