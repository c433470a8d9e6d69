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
//   BM_ChainNewton      the linear algebra of one Newton pass of Park's method at the starting state: the
//                       Newton matrix assembled and factorised, then one correction solved ("per_body"
//                       is the time per link).
#include <benchmark/benchmark.h>

#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "kernel/NewtonSystem.h"
#include "kernel/Reactions.h"
#include "model/KernelLink.h"
#include "tests/kernel/ConstrainedTestSupport.h"

#include <memory>
#include <vector>

namespace {

using velto::test::PairElement;

struct Chain {
  velto::test::DownGravity gravity;
  std::vector<std::unique_ptr<PairElement>> hinges;
  mvkGearModel model;

  explicit Chain(int n) {
    velto::kernel::InstallNullKernelShell();
    velto::kernel_link::SetModelTime(0.0);
    model.SetGravity(&gravity);
    const double l = 0.1;  // links of 1 kg and 0.1 m
    IAtom* previous = &model.GetGround();
    for (int i = 0; i < n; ++i) {
      IAtom* link = model.AddRigidAtom(nullptr, 1.0, vector3(l * l / 12.0, l * l / 12.0, 1e-4),
                                       velto::test::Frame(vector3(l * i + l / 2, 0, 0)));
      hinges.push_back(velto::test::MakeHinge(previous, link, vector3(l * i, 0, 0), vector3(0, 1, 0)));
      model.AddElement(hinges.back().get());
      previous = link;
    }
    model.InitStateAssembler();
  }
};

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
