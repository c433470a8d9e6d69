// Evaluation of a 30-node function expression and of its first derivative.
#include "expressions/Expression.h"
#include "expressions/ExpressionCompiler.h"
#include "model/saFile.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

mvkFunctionExpression* Make() {
  velto::expressions::InstallExpressionMakers();
  // 30 nodes: arguments, numbers, arithmetic and built-in functions.
  static const char* text = "sin(#x) * #y + cos(#x * #y) / (1 + #x * #x) - exp(-#y) * 2 + sqrt(#x + 3) * ln(#y + 2) - #x";
  saSFile file{kvstring(text), "r"};
  file.Open();
  TextScanner scanner(&file);
  scanner.MarkTextStart();
  scanner.Next();
  ExpressionCompiler compiler(scanner);
  const std::vector<ExpressionArgument> args = {{"x", saUnits{}}, {"y", saUnits{}}};
  auto* f = dynamic_cast<mvkFunctionExpression*>(compiler.CompileExpression(120, &args, nullptr, -1, false));
  f->Verify();
  return f;
}

int CountNodes(const mvkTreeExpr* t) {
  if (!t) return 0;
  int n = 1;
  for (int i = 0; i < t->childCount; ++i) n += CountNodes(t->children[i]);
  return n;
}

void BM_ValueAndFirstDerivative(benchmark::State& state) {
  static mvkFunctionExpression* f = Make();
  double x = 0.3, y = 0.7, sum = 0;
  for (auto _ : state) {
    sum += f->Function(x, y, 0, 0, 0);
    sum += f->dFunction(0, x, y, 0, 0, 0);
    x += 1e-9;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["nodes"] = CountNodes(f->GetTree());
  state.counters["dnodes"] = CountNodes(f->GetDerivativeTree(1, 0));
}
BENCHMARK(BM_ValueAndFirstDerivative)->Iterations(1000000);

void BM_Value(benchmark::State& state) {
  static mvkFunctionExpression* f = Make();
  double x = 0.3, sum = 0;
  for (auto _ : state) {
    sum += f->Function(x, 0.7, 0, 0, 0);
    x += 1e-9;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Value)->Iterations(1000000);

// The same value through the tree walk (a copy of the tree has no flat form), for comparison.
void BM_ValueByTreeWalk(benchmark::State& state) {
  static mvkFunctionExpression* f = Make();
  static const mvkTreeExpr* copy = f->GetTree()->CopyTree();
  double x = 0.3, sum = 0;
  for (auto _ : state) {
    sum += f->Evaluate(copy, x, 0.7).value;
    x += 1e-9;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ValueByTreeWalk)->Iterations(1000000);

}  // namespace
