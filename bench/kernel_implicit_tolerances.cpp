// What the implicit methods cost as their tolerance changes: a chain of N links hinged end to end (the
// chain of kernel_constrained_chain) swinging under gravity from the horizontal for 0.2 s with Park's or
// Newmark's method and automatic step, at tolerances (absolute and relative alike) 1e-2 … 1e-6. Per run:
// "steps" accepted, "passes" Newton passes, "factorizations" of the Newton matrix, "rejections" trials
// repeated with a smaller step, "refreshes" computations of the force derivatives. A looser tolerance must never cost more than a tighter one.
#include <benchmark/benchmark.h>

#include "kernel/GearModel.h"
#include "kernel/Integrator.h"
#include "kernel/KernelShell.h"
#include "model/KernelLink.h"
#include "bench/support/HingedChain.h"
#include "tests/kernel/ConstrainedTestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using Chain = velto::bench::HingedChain;

// Arguments: links, method (6 Park, 4 Newmark), −log10 of the tolerance.
void BM_ImplicitTolerance(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int method = static_cast<int>(state.range(1));
  const double tolerance = std::pow(10.0, -static_cast<double>(state.range(2)));
  long steps = 0, passes = 0, factorizations = 0, rejections = 0, refreshes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto chain = std::make_unique<Chain>(n);
    Integrator in;
    in.SetParameters(method, 0.0, 1e-3, 1e-8, 0.1, tolerance, tolerance);
    state.ResumeTiming();
    if (velto::test::StepModel(chain->model, in, 0.2) != 0) state.SkipWithError("run failed");
    steps += in.GetStepCount();
    passes += in.GetNewtonPassCount();
    factorizations += in.GetFactorizationCount();
    rejections += in.GetRejectionCount();
    refreshes += in.GetDerivativeCount();
    state.PauseTiming();
    chain.reset();
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["steps"] = static_cast<double>(steps) / runs;
  state.counters["passes"] = static_cast<double>(passes) / runs;
  state.counters["factorizations"] = static_cast<double>(factorizations) / runs;
  state.counters["rejections"] = static_cast<double>(rejections) / runs;
  state.counters["refreshes"] = static_cast<double>(refreshes) / runs;
}
BENCHMARK(BM_ImplicitTolerance)
    ->ArgsProduct({{100, 1000}, {6, 4}, {2, 3, 4, 5, 6}})
    ->ArgNames({"links", "method", "tol_exp"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
