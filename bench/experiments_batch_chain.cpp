// What a batch run costs beyond the kernel's own integration. A generated chain of N links (see
// bench/support/ChainProject.h) is run with Newmark's method, automatic step, tolerances 1e-6, for
// `duration` seconds of model time:
//   BM_BatchChain   the project opened by the program after its hidden start-up, its research begun and
//                   its table command run as a batch start runs it (journal frames, sensors and table
//                   rows at every output step, the run thread); the open and the research are not timed.
//   BM_KernelChain  the same chain as the kernel benchmark builds it (bench/kernel_constrained_chain.cpp:
//                   atoms and hinge rows made directly, no project), with the links' masses, inertias and
//                   hinges of the project, stepped by the same integrator settings.
// "per_model_s" is the time per second of model time; "steps" the accepted steps. The batch run should
// stay within 1.2 times the kernel's own time at the same steps.
// Run: build/bench/bench_experiments_batch_chain
#include "bench/support/ChainProject.h"
#include "kernel/GearModel.h"
#include "kernel/Integrator.h"
#include "kernel/KernelShell.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "tests/kernel/ConstrainedTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr double kDuration = 0.05;

// Counters of `seconds` of wall-clock time spent in the runs and `steps` accepted steps in them.
void Report(benchmark::State& state, double seconds, double steps) {
  const double runs = static_cast<double>(state.iterations());
  state.counters["steps"] = steps / runs;
  state.counters["per_model_s"] = seconds / (runs * kDuration);
}

void BM_BatchChain(benchmark::State& state) {
  velto::bench::StartHiddenProgram();
  const int n = static_cast<int>(state.range(0));
  const auto file = velto::bench::WriteChainProject(velto::bench::ChainText(n, "autoNEWMARK", kDuration),
                                                    "batch-" + std::to_string(n));
  double steps = 0.0, seconds = 0.0;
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
    const bool ran = velto::startup::ExecuteCommand(command, false);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    if (!ran) state.SkipWithError("the run failed");
    if (Integrator* in = m->GetIntegrator()) steps += static_cast<double>(in->GetStepCount());
    velto::bench::CloseWithManager(m);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(file.parent_path());
  Report(state, seconds, steps);
}
BENCHMARK(BM_BatchChain)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The chain of the project built directly in a kernel model.
struct KernelChain {
  velto::test::DownGravity gravity;
  std::vector<std::unique_ptr<velto::test::PairElement>> hinges;
  mvkGearModel model;

  explicit KernelChain(int n) {
    velto::kernel::InstallNullKernelShell();
    velto::kernel_link::SetModelTime(0.0);
    model.SetGravity(&gravity);
    const double l = 0.1, inertia = 0.4 * 0.01 * 0.01;  // a sphere of 1 kg and 0.01 m
    IAtom* previous = &model.GetGround();
    for (int i = 0; i < n; ++i) {
      IAtom* link = model.AddRigidAtom(nullptr, 1.0, vector3(inertia, inertia, inertia),
                                       velto::test::Frame(vector3(l * i + l / 2, 0, 0)));
      hinges.push_back(velto::test::MakeHinge(previous, link, vector3(l * i, 0, 0), vector3(0, 1, 0)));
      model.AddElement(hinges.back().get());
      previous = link;
    }
    model.InitStateAssembler();
  }
};

void BM_KernelChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double steps = 0.0, seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto chain = std::make_unique<KernelChain>(n);
    Integrator in;
    in.SetParameters(4, 0.0, 1e-3, 1e-8, kDuration, 1e-6, 1e-6);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (velto::test::StepModel(chain->model, in, kDuration) != 0) state.SkipWithError("run failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    steps += static_cast<double>(in.GetStepCount());
    state.PauseTiming();
    chain.reset();
    state.ResumeTiming();
  }
  Report(state, seconds, steps);
}
BENCHMARK(BM_KernelChain)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
