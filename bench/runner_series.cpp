// What a series of runs costs through the runner's pool of worker processes of the program.
//   BM_Series/W       64 runs of the spring-mass-damper example, each with its own stiffness and 300 s of
//                     model time (about half a second of work), on W workers: the workers' start included.
//                     "per_run_s" is the wall-clock time per run; 4 workers should take at most 0.3 of
//                     one worker's time on a machine with 4 free cores.
//   BM_WorkerStart    a pool of one worker started and its first run of 2 s of model time made.
//   BM_ShortRun       one more such run on a worker already started: what each run costs beyond its
//                     integration (the run's folder, opening and closing the project).
// Run: build/bench/bench_runner_series
#include "runner/Pool.h"
#include "bench/support/ExampleCopy.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A copy of the example in a scratch folder, its command lasting `seconds` of model time.
std::string ExampleLasting(int seconds) {
  return velto::bench::SpringMassDamperLasting("2", seconds, "bench-runner", "smd-" + std::to_string(seconds) + ".vlr");
}

velto::runner::PoolOptions Options(int workers) {
  velto::runner::PoolOptions o;
  o.workerArgs = {VELTO_BENCH_PROGRAM, "[hide worker]"};
  o.workers = workers;
  return o;
}

velto::runner::RunSpec Spec(const std::string& project, double stiffness) {
  velto::runner::RunSpec s;
  s.project = project;
  s.command = "settle";
  s.values = {{"stiffness", stiffness}};
  s.sensors = {"x"};
  return s;
}

void BM_Series(benchmark::State& state) {
  const std::string project = ExampleLasting(300);
  std::vector<velto::runner::RunSpec> runs;
  for (int k = 0; k < 64; ++k) runs.push_back(Spec(project, 400.0 + 25.0 * k));
  for (auto _ : state) {
    const auto results = velto::runner::RunLocally(runs, Options(static_cast<int>(state.range(0))));
    for (const auto& r : results)
      if (!r.ok()) state.SkipWithError(r.message.c_str());
  }
  state.counters["per_run_s"] =
      benchmark::Counter(static_cast<double>(runs.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_Series)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_WorkerStart(benchmark::State& state) {
  const std::string project = ExampleLasting(2);
  for (auto _ : state) {
    const auto results = velto::runner::RunLocally({Spec(project, 800.0)}, Options(1));
    if (!results.front().ok()) state.SkipWithError(results.front().message.c_str());
  }
}
BENCHMARK(BM_WorkerStart)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShortRun(benchmark::State& state) {
  const std::string project = ExampleLasting(2);
  velto::runner::LocalPool pool(Options(1));
  pool.Run({Spec(project, 800.0)});
  for (auto _ : state) {
    const auto results = pool.Run({Spec(project, 800.0)});
    if (!results.front().ok()) state.SkipWithError(results.front().message.c_str());
  }
}
BENCHMARK(BM_ShortRun)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
