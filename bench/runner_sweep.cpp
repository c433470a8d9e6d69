// What a parametric analysis of 20 points costs when its points go to worker processes of the program.
//   BM_Sweep/W   the analysis "sweep" of the spring-mass-damper example (20 stiffnesses), each point's
//                dynamics lasting 300 s of model time, run through the batch line with "workers=W"; W = 0
//                runs the points one after another in the program itself. The program's start and the
//                workers' start are included. 4 workers should take at most 0.35 of one worker's time on
//                a machine with 4 free cores.
// Run: build/bench/bench_runner_sweep
#include "bench/support/ExampleCopy.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A copy of the example in a scratch folder, its command lasting `seconds` of model time.
std::string ExampleLasting(int seconds) {
  return velto::bench::SpringMassDamperLasting("0.3", seconds, "bench-sweep", "smd.vlr");
}

void BM_Sweep(benchmark::State& state) {
  const std::string project = ExampleLasting(300);
  const long workers = state.range(0);
  const std::string option = workers > 0 ? "[hide workers=" + std::to_string(workers) + "]" : "[hide]";
  const std::string line = "QT_QPA_PLATFORM=offscreen '" + std::string(VELTO_BENCH_PROGRAM) + "' '" + option + "' '" +
                           project + "@sweep@1' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(line.c_str()) != 0) state.SkipWithError("the analysis failed");
  fs::remove_all(fs::path(project).parent_path());
}
BENCHMARK(BM_Sweep)->Arg(0)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
