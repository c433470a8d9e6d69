// What a batch run costs beyond the kernel's own integration. A generated chain of N links (see
// bench/support/ChainProject.h) is run for `duration` seconds of model time by a method (the second
// argument: 4 Newmark's, 2 Runge–Kutta–Fehlberg, both with automatic step at tolerances 1e-6, 1 the
// Runge–Kutta method of order 4 at steps of 1e-3 s):
//   BM_BatchChain   the project opened by the program after its hidden start-up, its research begun and
//                   its table command run as a batch start runs it (journal frames, sensors and table
//                   rows at every output step, the run thread); the open and the research are not timed.
//   BM_ModelChain   the computational model the research made from the same project, stepped directly
//                   by the kernel with the integrator settings below (no run thread, journal frames,
//                   table rows, events or messages): what the batch run costs beyond its integration.
//   BM_KernelChain  the same chain as the kernel benchmark builds it (bench/kernel_constrained_chain.cpp:
//                   atoms and hinge rows made directly, no project), with the links' masses, inertias and
//                   hinges of the project, stepped by the same integrator settings.
// "per_model_s" is the time per second of model time; "steps" the accepted steps. The batch run should
// stay within 1.2 times the kernel's own time on its own model (BM_ModelChain) at the same steps;
// BM_KernelChain's hinges make the rows of the project's revolute joints as those joints make them, without
// the joints' objects (bench/support/HingedChain.h).
// Run: build/bench/bench_experiments_batch_chain
#include "bench/support/ChainProject.h"
#include "bench/support/HingedChain.h"
#include "kernel/GearModel.h"
#include "kernel/Integrator.h"
#include "kernel/KernelShell.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "tests/kernel/ConstrainedTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr double kDuration = 0.05;

const char* MethodName(int method) {
  switch (method) {
    case 1: return "constRK4";
    case 2: return "autoRKF5";
    default: return "autoNEWMARK";
  }
}

// The processor time of the whole process (every thread), in seconds.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Counters of `seconds` of wall-clock time and `cpu` of processor time (all threads: the batch run
// integrates on a thread of its own) spent in the runs, and `steps` accepted steps in them.
void Report(benchmark::State& state, double seconds, double cpu, double steps) {
  const double runs = static_cast<double>(state.iterations());
  state.counters["steps"] = steps / runs;
  state.counters["per_model_s"] = seconds / (runs * kDuration);
  state.counters["cpu_per_model_s"] = cpu / (runs * kDuration);
}

void BM_BatchChain(benchmark::State& state) {
  velto::bench::StartHiddenProgram();
  const int n = static_cast<int>(state.range(0)), method = static_cast<int>(state.range(1));
  const auto file = velto::bench::WriteChainProject(velto::bench::ChainText(n, MethodName(method), kDuration),
                                                    "batch-" + std::to_string(n));
  double steps = 0.0, seconds = 0.0, cpu = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    manager* m = velto::bench::OpenWithManager(file);
    mvkPassport* command = m ? velto::startup::FindRootChild(m, "result") : nullptr;
    if (!command || !velto::startup::BeginResearch(m)) {
      state.SkipWithError("the chain did not open");
      break;
    }
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ProcessSeconds();
    const bool ran = velto::startup::ExecuteCommand(command, false);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += ProcessSeconds() - c0;
    state.PauseTiming();
    if (!ran) state.SkipWithError("the run failed");
    if (Integrator* in = m->GetIntegrator()) steps += static_cast<double>(in->GetStepCount());
    velto::bench::CloseWithManager(m);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(file.parent_path());
  Report(state, seconds, cpu, steps);
}
BENCHMARK(BM_BatchChain)->ArgsProduct({{100, 1000}, {4, 2, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The steps of a run without what surrounds them: each step's trial evaluations marked as a run marks
// them (they bring up to date only the variables the elements read), the accepted state evaluated.
int StepAsRunsDo(mvkGearModel& model, Integrator& in, double end) {
  double t = velto::kernel_link::GetModelTime();
  std::vector<double> y;
  model.GetStateAssembler()->GetState(y);
  in.Reset();
  model.BeginRun();
  int code = model.Evaluate(t, y.data());
  while (code == 0 && t < end) {
    model.SetTrialEvaluations(true);
    code = in.step1(model, t, y, end);
    model.SetTrialEvaluations(false);
    if (code == 0) code = model.Evaluate(t, y.data());
    if (code != 0) break;
    velto::kernel_link::SetModelTime(t);
    model.AcceptStep();
  }
  return code;
}

void BM_ModelChain(benchmark::State& state) {
  velto::bench::StartHiddenProgram();
  const int n = static_cast<int>(state.range(0)), method = static_cast<int>(state.range(1));
  const auto file = velto::bench::WriteChainProject(velto::bench::ChainText(n, MethodName(method), kDuration),
                                                    "model-" + std::to_string(n));
  double steps = 0.0, seconds = 0.0, cpu = 0.0, reused = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    manager* m = velto::bench::OpenWithManager(file);
    project* p = m ? m->GetProject() : nullptr;
    if (!p || !velto::startup::BeginResearch(m) || !p->MakeModel()) {
      state.SkipWithError("the chain did not open");
      break;
    }
    Integrator in;
    in.SetParameters(method, 0.0, 1e-3, 1e-8, kDuration, 1e-6, 1e-6);
    const double end = velto::kernel_link::GetModelTime() + kDuration;
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ProcessSeconds();
    if (StepAsRunsDo(*p->GetModel(), in, end) != 0) state.SkipWithError("run failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += ProcessSeconds() - c0;
    state.PauseTiming();
    steps += static_cast<double>(in.GetStepCount());
    reused += static_cast<double>(p->GetModel()->GetReusedEvaluationCount());
    velto::bench::CloseWithManager(m);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(file.parent_path());
  Report(state, seconds, cpu, steps);
  state.counters["reused"] = reused / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ModelChain)->ArgsProduct({{100, 1000}, {4, 2, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_KernelChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), method = static_cast<int>(state.range(1));
  double steps = 0.0, seconds = 0.0, cpu = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto chain = std::make_unique<velto::bench::HingedChain>(n, velto::bench::SphereLinkInertia());
    Integrator in;
    in.SetParameters(method, 0.0, 1e-3, 1e-8, kDuration, 1e-6, 1e-6);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ProcessSeconds();
    if (velto::test::StepModel(chain->model, in, kDuration) != 0) state.SkipWithError("run failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += ProcessSeconds() - c0;
    steps += static_cast<double>(in.GetStepCount());
    state.PauseTiming();
    chain.reset();
    state.ResumeTiming();
  }
  Report(state, seconds, cpu, steps);
}
BENCHMARK(BM_KernelChain)->ArgsProduct({{100, 1000}, {4, 2, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
