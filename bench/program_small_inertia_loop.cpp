// What the automatic methods cost on a closed loop with tiny inertias: the six-hinge loop of the tests
// (tests/data/experiments/six_hinge_loop.vlr: two legs of two links holding a platform on a spring, more
// rows than the loop has freedoms to lose) with its links' spheres shrunk to a radius of 1.58 mm, so that
// each link's inertia about its centre is 1e-8 kg·m², run by the program as a batch run for 1 s of model
// time with Runge–Kutta–Fehlberg, Newmark's method and Park's method, automatic step, at tolerances
// (absolute and relative alike) 1e-6 … 1e-9. Per run: "steps" the table's rows (one per accepted step),
// "cpu_s" the process's processor time, and for the implicit methods "steps_per_rkf" their steps over
// RKF's at the same tolerance (made first, in the listed order): on this smooth motion the implicit
// methods should stay within about three times RKF's steps.
// Run: taskset -c 5 build/bench/bench_program_small_inertia_loop
#include "bench/support/BatchRun.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

struct LoopRun {
  bool ok = false;
  double rows = 0.0;
  double cpu = 0.0;
};

const char* const kMethods[] = {"autoRKF5", "autoNEWMARK", "autoPARK"};

// The loop in a scratch folder with its links made light and one command of `method` at `tolerance`.
LoopRun RunLoop(int method, int exponent) {
  std::ifstream in(std::string(VELTO_BENCH_SOURCE_DIR) + "/tests/data/experiments/six_hinge_loop.vlr");
  std::ostringstream text;
  text << in.rdbuf();
  std::string project = text.str();
  // 0.4 · 1 kg · r² = 1e-8 kg·m².
  const std::string from = "0.01 [m], mass = 1 [kg]", to = "0.00015811388300841898 [m], mass = 1 [kg]";
  int replaced = 0;
  for (auto at = project.find(from); at != std::string::npos; at = project.find(from, at + to.size()), ++replaced)
    project.replace(at, from.size(), to);
  if (replaced != 4) return {};
  const std::string tolerance = "1e-" + std::to_string(exponent);
  project += "command loopRun=" + std::string(kMethods[method]) + "( 1 [s], 0.001 [s], 1e-9 [s], 0.01 [s], " +
             tolerance + ", " + tolerance + " );\n" +
             "command loopTable=sensorsTable( \"loop.tbl\", loopRun, list( time, ztop ) );\n";
  const fs::path folder = fs::temp_directory_path() / ("bench-small-inertia-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(method) + "-" + std::to_string(exponent));
  fs::create_directories(folder);
  const fs::path file = folder / "loop.vlr";
  std::ofstream(file) << project;

  const std::string target = file.string() + "@loopTable@1";
  LoopRun out;
  rusage usage{};
  if (velto::bench::RunBatchTarget(target, usage)) {
    out.ok = true;
    out.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    // The rows follow the names line ("//...").
    std::ifstream table(folder / "loop.tbl");
    std::string line;
    bool rows = false;
    while (std::getline(table, line)) {
      if (rows && !line.empty()) out.rows += 1.0;
      if (line.rfind("//", 0) == 0) rows = true;
    }
  }
  fs::remove_all(folder);
  return out;
}

// Arguments: method (0 RKF, 1 Newmark, 2 Park), −log10 of the tolerance.
void BM_SmallInertiaLoop(benchmark::State& state) {
  static std::map<int, double> rkfSteps;
  const int method = static_cast<int>(state.range(0));
  const int exponent = static_cast<int>(state.range(1));
  LoopRun run;
  for (auto _ : state) {
    run = RunLoop(method, exponent);
    if (!run.ok) {
      state.SkipWithError("the run failed");
      return;
    }
  }
  const double steps = run.rows - 1.0;  // the first row is the starting state
  if (method == 0) rkfSteps[exponent] = steps;
  state.counters["steps"] = steps;
  state.counters["cpu_s"] = run.cpu;
  if (const auto rkf = rkfSteps.find(exponent); method > 0 && rkf != rkfSteps.end() && rkf->second > 0.0)
    state.counters["steps_per_rkf"] = steps / rkf->second;
}
BENCHMARK(BM_SmallInertiaLoop)
    ->ArgsProduct({{0, 1, 2}, {6, 7, 8, 9}})
    ->ArgNames({"method", "tol_exp"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
