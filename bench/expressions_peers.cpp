// Expression evaluation side by side with two other evaluator libraries (muparser, fparser optimised):
// the same formulas of about 5, 33 and 200 nodes in two arguments, their value, and their value with the
// first derivative by the first argument (exact here; a finite-difference pair, two evaluations, for the
// others). After the runs a table of the minimum times and of the ratios to the faster other library is
// printed.
#include "expressions/Expression.h"
#include "expressions/ExpressionCompiler.h"
#include "model/saFile.h"

#include <benchmark/benchmark.h>
#include <fparser.hh>
#include <muParser.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The formulas in a neutral form: X and Y the arguments, L( the natural logarithm.
std::string Formula(int size) {
  if (size == 5) return "X * Y + 2";
  const std::string block33 =
      "sin(X) * Y + cos(X * Y) / (1 + X * X) - exp(-Y) * 2 + sqrt(X + 3) * L(Y + 2) - X";
  if (size == 33) return block33;
  // About 200 nodes: six blocks of the kind above with their own numbers.
  std::string s;
  for (int k = 1; k <= 6; ++k) {
    const std::string a = std::to_string(k) + ".25", b = std::to_string(k + 1);
    if (k > 1) s += " + ";
    s += "sin(X * " + a + ") * Y + cos(X * Y) / (" + b + " + X * X) - exp(-Y) * " + a + " + sqrt(X + " + b +
         ") * L(Y + " + a + ")";
  }
  return s;
}

std::string Dialect(std::string s, const char* x, const char* y, const char* ln) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 'X') out += x;
    else if (s[i] == 'Y') out += y;
    else if (s[i] == 'L' && i + 1 < s.size() && s[i + 1] == '(') out += ln;
    else out += s[i];
  }
  return out;
}

mvkFunctionExpression* MakeOwn(int size) {
  velto::expressions::InstallExpressionMakers();
  const std::string text = Dialect(Formula(size), "#x", "#y", "ln");
  saSFile file{kvstring(text.c_str()), "r"};
  file.Open();
  TextScanner scanner(&file);
  scanner.MarkTextStart();
  scanner.Next();
  ExpressionCompiler compiler(scanner);
  const std::vector<ExpressionArgument> args = {{"x", saUnits{}}, {"y", saUnits{}}};
  auto* f = dynamic_cast<mvkFunctionExpression*>(compiler.CompileExpression(120, &args, nullptr, -1, false));
  if (!f || !f->Verify()) std::abort();
  return f;
}

int CountNodes(const mvkTreeExpr* t) {
  if (!t) return 0;
  int n = 1;
  for (int i = 0; i < t->childCount; ++i) n += CountNodes(t->children[i]);
  return n;
}

// One object per case: a formula whose derivative is asked for keeps the program of its value with
// that derivative (the value's code then also computes what the derivative reuses); a formula only
// evaluated never does.
mvkFunctionExpression* Own(int size, bool withDerivative = false) {
  static std::map<std::pair<int, bool>, mvkFunctionExpression*> made;
  auto& f = made[{size, withDerivative}];
  if (!f) f = MakeOwn(size);
  return f;
}

struct Mu {
  double x = 0, y = 0;
  mu::Parser p;
  explicit Mu(int size) {
    p.DefineVar("x", &x);
    p.DefineVar("y", &y);
    p.SetExpr(Dialect(Formula(size), "x", "y", "ln"));
    p.Eval();
  }
};
Mu& MuOf(int size) {
  static std::map<int, std::unique_ptr<Mu>> made;
  auto& m = made[size];
  if (!m) m = std::make_unique<Mu>(size);
  return *m;
}

FunctionParser& FpOf(int size) {
  static std::map<int, std::unique_ptr<FunctionParser>> made;
  auto& f = made[size];
  if (!f) {
    f = std::make_unique<FunctionParser>();
    if (f->Parse(Dialect(Formula(size), "x", "y", "log"), "x,y") >= 0) std::abort();
    f->Optimize();
  }
  return *f;
}

constexpr double kStep = 1e-6;  // the finite-difference step of the others' derivatives

void BM_Own_Value(benchmark::State& state) {
  mvkFunctionExpression* f = Own(static_cast<int>(state.range(0)));
  double x = 0.3, sum = 0;
  for (auto _ : state) {
    sum += f->Function(x, 0.7, 0, 0, 0);
    x += 1e-9;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["nodes"] = CountNodes(f->GetTree());
}
void BM_Own_ValueAndDerivative(benchmark::State& state) {
  mvkFunctionExpression* f = Own(static_cast<int>(state.range(0)), true);
  double x = 0.3, sum = 0;
  for (auto _ : state) {
    sum += f->Function(x, 0.7, 0, 0, 0);
    sum += f->dFunction(0, x, 0.7, 0, 0, 0);
    x += 1e-9;
    benchmark::DoNotOptimize(sum);
  }
}
void BM_Muparser_Value(benchmark::State& state) {
  Mu& m = MuOf(static_cast<int>(state.range(0)));
  m.x = 0.3;
  m.y = 0.7;
  double sum = 0;
  for (auto _ : state) {
    sum += m.p.Eval();
    m.x += 1e-9;
    benchmark::DoNotOptimize(sum);
  }
}
void BM_Muparser_ValueAndDerivative(benchmark::State& state) {
  Mu& m = MuOf(static_cast<int>(state.range(0)));
  m.x = 0.3;
  m.y = 0.7;
  double sum = 0;
  for (auto _ : state) {
    const double v = m.p.Eval();
    m.x += kStep;
    const double d = (m.p.Eval() - v) / kStep;
    m.x -= kStep - 1e-9;
    sum += v + d;
    benchmark::DoNotOptimize(sum);
  }
}
void BM_Fparser_Value(benchmark::State& state) {
  FunctionParser& f = FpOf(static_cast<int>(state.range(0)));
  double v[2] = {0.3, 0.7}, sum = 0;
  for (auto _ : state) {
    sum += f.Eval(v);
    v[0] += 1e-9;
    benchmark::DoNotOptimize(sum);
  }
}
void BM_Fparser_ValueAndDerivative(benchmark::State& state) {
  FunctionParser& f = FpOf(static_cast<int>(state.range(0)));
  double v[2] = {0.3, 0.7}, sum = 0;
  for (auto _ : state) {
    const double a = f.Eval(v);
    v[0] += kStep;
    const double d = (f.Eval(v) - a) / kStep;
    v[0] -= kStep - 1e-9;
    sum += a + d;
    benchmark::DoNotOptimize(sum);
  }
}

#define PEER_BENCH(fn) BENCHMARK(fn)->Arg(5)->Arg(33)->Arg(200)->Repetitions(5)->MinTime(0.05)
PEER_BENCH(BM_Own_Value);
PEER_BENCH(BM_Muparser_Value);
PEER_BENCH(BM_Fparser_Value);
PEER_BENCH(BM_Own_ValueAndDerivative);
PEER_BENCH(BM_Muparser_ValueAndDerivative);
PEER_BENCH(BM_Fparser_ValueAndDerivative);

// The console report, and the minimum time of each benchmark (over its repetitions) for the table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> best;  // "<name>/<arg>" → ns
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      std::string name = r.benchmark_name();
      for (const char* tail : {"/min_time", "/repeats"}) {
        const auto at = name.find(tail);
        if (at != std::string::npos) name.erase(at);
      }
      const double ns = r.GetAdjustedRealTime();
      auto it = best.find(name);
      if (it == best.end() || ns < it->second) best[name] = ns;
    }
  }
};

void PrintTable(const std::map<std::string, double>& best) {
  auto at = [&](const std::string& k) {
    auto it = best.find(k);
    return it == best.end() ? -1.0 : it->second;
  };
  std::printf("\nns per evaluation (minimum of the repetitions); ratio = this program / the faster other\n");
  std::printf("%-22s %6s %10s %10s %10s %8s\n", "case", "nodes", "own", "muparser", "fparser", "ratio");
  for (const char* kind : {"Value", "ValueAndDerivative"}) {
    for (int size : {5, 33, 200}) {
      const std::string arg = "/" + std::to_string(size);
      const double own = at(std::string("BM_Own_") + kind + arg);
      const double mu = at(std::string("BM_Muparser_") + kind + arg);
      const double fp = at(std::string("BM_Fparser_") + kind + arg);
      if (own < 0 || mu < 0 || fp < 0) continue;
      std::printf("%-22s %6d %10.1f %10.1f %10.1f %8.2f\n", kind, CountNodes(Own(size)->GetTree()), own, mu, fp,
                  own / std::min(mu, fp));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintTable(reporter.best);
  return 0;
}
