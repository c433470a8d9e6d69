// What the implicit methods cost as their tolerance changes: a chain of N links hinged end to end (the
// chain of kernel_constrained_chain) swinging under gravity from the horizontal for 0.2 s with Park's or
// Newmark's method and automatic step, at tolerances (absolute and relative alike) 1e-2 … 1e-6. Per run:
// "steps" accepted, "passes" Newton passes, "factorizations" of the Newton matrix, "rejections" trials
// repeated with a smaller step, "refreshes" computations of the force derivatives, "row_refreshes"
// computations of the rows' derivatives (each some two dozen evaluations of the rows), "evaluations" of
// the model's derivatives. On the run of each tolerance but the loosest, once the next looser one has run
// (as it does in the listed order): "looser_more_work" 1 when the looser run made more Newton passes,
// factorisations, force-derivative refreshes, rows' derivative refreshes or accepted steps than this one
// (the work a run's time is made of), else 0; and "looser_dearer" 1 when the looser run took more of the
// thread's time than this one (on a busy machine a matter of the load as well). Both must stay 0: a
// looser tolerance must never cost more than a tighter one.
#include <benchmark/benchmark.h>

#include "kernel/GearModel.h"
#include "kernel/Integrator.h"
#include "kernel/KernelShell.h"
#include "kernel/NewtonSystem.h"
#include "model/KernelLink.h"
#include "bench/support/HingedChain.h"
#include "tests/kernel/ConstrainedTestSupport.h"

#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using Chain = velto::bench::HingedChain;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Arguments: links, method (6 Park, 4 Newmark), −log10 of the tolerance.
void BM_ImplicitTolerance(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int method = static_cast<int>(state.range(1));
  const double tolerance = std::pow(10.0, -static_cast<double>(state.range(2)));
  long steps = 0, passes = 0, factorizations = 0, rejections = 0, refreshes = 0, rowRefreshes = 0, evaluations = 0;
  double seconds = 0.0;
  // The first case warms the caches and the allocator with an untimed run first, so that its time
  // compares with the next one's.
  static bool warmed = false;
  if (!warmed) {
    warmed = true;
    Chain chain(n);
    Integrator in;
    in.SetParameters(method, 0.0, 1e-3, 1e-8, 0.1, tolerance, tolerance);
    velto::test::StepModel(chain.model, in, 0.2);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto chain = std::make_unique<Chain>(n);
    Integrator in;
    in.SetParameters(method, 0.0, 1e-3, 1e-8, 0.1, tolerance, tolerance);
    state.ResumeTiming();
    const double c0 = ThreadSeconds();
    if (velto::test::StepModel(chain->model, in, 0.2) != 0) state.SkipWithError("run failed");
    seconds += ThreadSeconds() - c0;
    steps += in.GetStepCount();
    passes += in.GetNewtonPassCount();
    factorizations += in.GetFactorizationCount();
    rejections += in.GetRejectionCount();
    refreshes += in.GetDerivativeCount();
    evaluations += in.GetEvaluationCount();
    rowRefreshes += static_cast<ModelNewtonSystem*>(chain->model.GetImplicitSystem())->GetRowDerivativeCount();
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
  state.counters["row_refreshes"] = static_cast<double>(rowRefreshes) / runs;
  state.counters["evaluations"] = static_cast<double>(evaluations) / runs;
  // The work and the thread's time per run of each tolerance, by chain and method.
  struct Cost {
    double work[5];
    double seconds;
  };
  static std::map<std::tuple<int, int, int>, Cost> costOf;
  const int exponent = static_cast<int>(state.range(2));
  const Cost cost{{static_cast<double>(passes) / runs, static_cast<double>(factorizations) / runs,
                   static_cast<double>(refreshes) / runs, static_cast<double>(rowRefreshes) / runs,
                   static_cast<double>(steps) / runs},
                  seconds / runs};
  costOf[{n, method, exponent}] = cost;
  if (const auto looser = costOf.find({n, method, exponent - 1}); looser != costOf.end()) {
    bool more = false;
    for (int k = 0; k < 5; ++k) more = more || looser->second.work[k] > cost.work[k];
    state.counters["looser_more_work"] = more ? 1.0 : 0.0;
    state.counters["looser_dearer"] = looser->second.seconds > cost.seconds ? 1.0 : 0.0;
  }
}
BENCHMARK(BM_ImplicitTolerance)
    ->ArgsProduct({{100, 1000}, {6, 4}, {2, 3, 4, 5, 6}})
    ->ArgNames({"links", "method", "tol_exp"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
