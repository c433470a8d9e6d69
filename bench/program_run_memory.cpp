// What a run's memory depends on: the pendulum example (examples/pendulum.vlr, its command "result" writing
// the bob's coordinates at every output step, the run's journal a frame per step) run by the program itself
// as a batch run for 20, 200, 2,000 and 6,000 s of model time, each in a process of its own. "peak_mb" is
// the process's peak resident memory, "rows" the table's rows (one per accepted step), and "bytes_per_row"
// what the peak grows by per row beyond the next shorter run (the first: beyond a run of 2 s, made once
// first): a run's memory must not grow with its length beyond the journal's index of its frames (8 bytes
// a frame). Past 8 MB of journal the frames go to the disk in larger batches, a step of some megabytes
// once.
// Run: taskset -c 5 build/bench/bench_program_run_memory
#include "bench/support/BatchRun.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct RunFigures {
  bool ok = false;
  double peakBytes = 0.0;
  double rows = 0.0;
};

// The example in a scratch folder with its command lasting `seconds`, run as a batch run.
RunFigures RunPendulum(int seconds) {
  std::ifstream in(std::string(VELTO_BENCH_SOURCE_DIR) + "/examples/pendulum.vlr");
  std::ostringstream text;
  text << in.rdbuf();
  std::string project = text.str();
  const std::string from = "autoRKF5( 4 [s]";
  const auto at = project.find(from);
  if (at == std::string::npos) return {};
  project.replace(at, from.size(), "autoRKF5( " + std::to_string(seconds) + " [s]");
  const fs::path folder = fs::temp_directory_path() / ("bench-run-memory-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(seconds));
  fs::create_directories(folder);
  const fs::path file = folder / "pendulum.vlr";
  std::ofstream(file) << project;

  const std::string target = file.string() + "@result@1";
  RunFigures out;
  rusage usage{};
  if (velto::bench::RunBatchTarget(target, usage)) {
    out.ok = true;
    out.peakBytes = 1024.0 * static_cast<double>(usage.ru_maxrss);
    std::ifstream table(folder / "pendulum_result.tbl");
    std::string line;
    // The head: the comment, the column count, a header per column and the names line.
    for (int skipped = 0; skipped < 5 && std::getline(table, line); ++skipped) {
    }
    while (std::getline(table, line))
      if (!line.empty()) out.rows += 1.0;
  }
  fs::remove_all(folder);
  return out;
}

void BM_RunMemory(benchmark::State& state) {
  // The runs made so far, by length.
  static std::map<int, RunFigures> made{{2, RunPendulum(2)}};
  const int seconds = static_cast<int>(state.range(0));
  const auto shorter = std::prev(made.lower_bound(seconds));
  const RunFigures base = shorter->second;
  if (!base.ok) {
    state.SkipWithError("the shorter run failed");
    return;
  }
  RunFigures run;
  for (auto _ : state) {
    run = RunPendulum(seconds);
    if (!run.ok) {
      state.SkipWithError("the run failed");
      return;
    }
  }
  made[seconds] = run;
  state.counters["peak_mb"] = run.peakBytes / (1024.0 * 1024.0);
  state.counters["rows"] = run.rows;
  state.counters["bytes_per_row"] = run.rows > base.rows ? (run.peakBytes - base.peakBytes) / (run.rows - base.rows) : 0.0;
}
BENCHMARK(BM_RunMemory)->Arg(20)->Arg(200)->Arg(2000)->Arg(6000)->ArgName("seconds")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
