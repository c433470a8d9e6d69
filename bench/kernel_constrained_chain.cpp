// Cost of constrained motion: a chain of N links hinged end to end (revolute joints, the first to the
// ground) swinging under gravity from the horizontal.
//   BM_ChainEvaluation  one evaluation of the right-hand side (forces, constraint passes, reaction
//                       solve); "per_body_eval" is its time divided by N and must stay flat as N grows.
//   BM_ChainStructure   the first evaluation after the structure changed: the reaction system's blocks,
//                       their ordering and pattern are made again, then one evaluation.
//   BM_ChainRun         1 s of simulated time with Runge–Kutta–Fehlberg at tolerance 1e-6 and the
//                       position and velocity corrections after every step; "per_step" and "per_eval"
//                       are the times per accepted step and per evaluation made ("reused": stages
//                       answered by the evaluation after the step before, not counted in per_eval).
//   BM_ChainRunPark     0.2 s of simulated time with Park's method, automatic step, tolerance 1e-6 (the
//                       saddle-point Newton system through UMFPACK); "per_step" and "per_newton" are the
//                       times per accepted step and per Newton pass, "per_body_step" the step per link,
//                       "own_multipliers" the passes that carried the multipliers (no reaction solve).
//   BM_ChainParkGrowth  the growth of BM_ChainRunPark's cost per link from N = 100 to N = 1,000, measured so
//                       that the host's changes of pace fall on both sizes alike: rounds of ten runs of the
//                       short chain and one of the long one, in alternating order; "ratio" is the median of
//                       the rounds' ratios of the time per link-step (long over short), "ratio_of_sums" the
//                       ratio of the summed times, "short_per_body_step" and "long_per_body_step" in µs.
//   BM_ChainNewton      the linear algebra of one Newton pass of Park's method at the starting state: the
//                       Newton matrix assembled and factorised, then one correction solved ("per_body"
//                       is the time per link).
#include <benchmark/benchmark.h>

#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "kernel/NewtonSystem.h"
#include "kernel/Reactions.h"
#include "model/KernelLink.h"
#include "bench/support/HingedChain.h"
#include "tests/kernel/ConstrainedTestSupport.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Chain = velto::bench::HingedChain;

void BM_ChainEvaluation(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Chain chain(n);
  // Two states a small turn of every link apart, evaluated in turn, so that no evaluation can reuse the
  // one before (neither the whole evaluation nor the factors of the reaction matrix).
  std::vector<double> y[2], dy;
  chain.model.GetStateAssembler()->GetState(y[0]);
  y[1] = y[0];
  for (int i = 0; i < n; ++i) y[1][7 * i + 5] += 1e-9;
  dy.resize(y[0].size());
  chain.model.Derivatives(0.0, y[1].data(), dy.data());  // the reaction structure is made once
  int k = 0;
  for (auto _ : state) {
    if (chain.model.Derivatives(0.0, y[k].data(), dy.data()) != 0) state.SkipWithError("evaluation failed");
    k = 1 - k;
    benchmark::DoNotOptimize(dy.data());
  }
  state.counters["refinements"] = chain.model.GetReactionSolver()->RefinementPasses();
  state.counters["per_body_eval"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainEvaluation)->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ChainStructure(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Chain chain(n);
  std::vector<double> y, dy;
  chain.model.GetStateAssembler()->GetState(y);
  dy.resize(y.size());
  for (auto _ : state) {
    chain.model.ResetStructure();
    if (chain.model.Derivatives(0.0, y.data(), dy.data()) != 0) state.SkipWithError("evaluation failed");
    benchmark::DoNotOptimize(dy.data());
  }
}
BENCHMARK(BM_ChainStructure)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ChainRun(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  long steps = 0, evaluations = 0, reused = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto chain = std::make_unique<Chain>(n);
    Integrator in;
    in.SetParameters(2, 0.0, 1e-3, 1e-8, 0.1, 1e-6, 1e-6);
    state.ResumeTiming();
    const int code = velto::test::StepModel(chain->model, in, 1.0);
    if (code != 0) state.SkipWithError("run failed");
    steps += in.GetStepCount();
    evaluations += in.GetEvaluationCount() - chain->model.GetReusedEvaluationCount();
    reused += chain->model.GetReusedEvaluationCount();
    state.PauseTiming();
    chain.reset();
    state.ResumeTiming();
  }
  state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
  state.counters["reused"] = static_cast<double>(reused) / static_cast<double>(state.iterations());
  state.counters["per_step"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["per_eval"] =
      benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainRun)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ChainRunPark(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  long steps = 0, passes = 0, factorizations = 0, own = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto chain = std::make_unique<Chain>(n);
    Integrator in;
    in.SetParameters(6, 0.0, 1e-3, 1e-8, 0.1, 1e-6, 1e-6);
    state.ResumeTiming();
    const int code = velto::test::StepModel(chain->model, in, 0.2);
    if (code != 0) state.SkipWithError("run failed");
    steps += in.GetStepCount();
    passes += in.GetNewtonPassCount();
    factorizations += in.GetFactorizationCount();
    own += static_cast<ModelNewtonSystem*>(chain->model.GetImplicitSystem())->GetMultiplierResiduals();
    state.PauseTiming();
    chain.reset();
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["steps"] = static_cast<double>(steps) / runs;
  state.counters["passes"] = static_cast<double>(passes) / runs;
  state.counters["factorizations"] = static_cast<double>(factorizations) / runs;
  state.counters["own_multipliers"] = static_cast<double>(own) / runs;
  state.counters["per_step"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["per_body_step"] = benchmark::Counter(static_cast<double>(steps) * n,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["per_newton"] =
      benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainRunPark)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One Park run of a chain of n links (as BM_ChainRunPark): returns its time in seconds, adds its steps.
double TimedParkRun(int n, long& steps) {
  auto chain = std::make_unique<Chain>(n);
  Integrator in;
  in.SetParameters(6, 0.0, 1e-3, 1e-8, 0.1, 1e-6, 1e-6);
  const auto t0 = std::chrono::steady_clock::now();
  const int code = velto::test::StepModel(chain->model, in, 0.2);
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  steps += in.GetStepCount();
  return code == 0 ? t : -1.0;
}

void BM_ChainParkGrowth(benchmark::State& state) {
  const int shortN = static_cast<int>(state.range(0)), longN = static_cast<int>(state.range(1));
  const int rounds = static_cast<int>(state.range(2));
  const int shortRuns = std::max(1, longN / shortN);
  for (auto _ : state) {
    std::vector<double> ratios;
    double shortTime = 0.0, longTime = 0.0;
    double shortBodySteps = 0.0, longBodySteps = 0.0;
    bool failed = false;
    for (int r = 0; r < rounds && !failed; ++r) {
      double ts = 0.0, tl = 0.0;
      long ss = 0, sl = 0;
      for (int part = 0; part < 2; ++part) {
        if ((part == 0) == (r % 2 == 0)) {
          for (int k = 0; k < shortRuns; ++k) {
            const double t = TimedParkRun(shortN, ss);
            failed = failed || t < 0.0;
            ts += t;
          }
        } else {
          const double t = TimedParkRun(longN, sl);
          failed = failed || t < 0.0;
          tl += t;
        }
      }
      const double bs = static_cast<double>(ss) * shortN, bl = static_cast<double>(sl) * longN;
      ratios.push_back((tl / bl) / (ts / bs));
      shortTime += ts;
      longTime += tl;
      shortBodySteps += bs;
      longBodySteps += bl;
    }
    if (failed) {
      state.SkipWithError("run failed");
      break;
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t m = ratios.size();
    state.counters["ratio"] = m % 2 ? ratios[m / 2] : 0.5 * (ratios[m / 2 - 1] + ratios[m / 2]);
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
    state.counters["ratio_of_sums"] = (longTime / longBodySteps) / (shortTime / shortBodySteps);
    state.counters["short_per_body_step"] = 1e6 * shortTime / shortBodySteps;
    state.counters["long_per_body_step"] = 1e6 * longTime / longBodySteps;
  }
}
BENCHMARK(BM_ChainParkGrowth)->Args({100, 1000, 8})->Unit(benchmark::kSecond)->Iterations(1);

void BM_ChainNewton(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Chain chain(n);
  std::vector<double> y;
  chain.model.GetStateAssembler()->GetState(y);
  if (chain.model.Evaluate(0.0, y.data()) != 0) state.SkipWithError("evaluation failed");
  auto* newton = static_cast<ModelNewtonSystem*>(chain.model.GetImplicitSystem());
  const double h = 1e-3;
  std::vector<double> r(6 * static_cast<std::size_t>(n), 1e-3), delta(r.size());
  // The pattern and the block order are made once, by the first factorisation.
  if (!newton->PrepareNewton(0.0, y.data(), 0.6 * h, 0.36 * h * h, true)) state.SkipWithError("Newton system failed");
  for (auto _ : state) {
    if (!newton->PrepareNewton(0.0, y.data(), 0.6 * h, 0.36 * h * h, false) || !newton->SolveNewton(r.data(), delta.data()))
      state.SkipWithError("Newton system failed");
    benchmark::DoNotOptimize(delta.data());
  }
  state.counters["per_body"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainNewton)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
