// What the monitors of a flexible body add to a run. The example cantilever (examples/flex/cantilever.vlr:
// two 20-element beams under a tip force, 1 s of model time under RKF5, some 5700 output steps) runs its
// dynamics command the way the frame runs it (its broadcasts shown):
//   BM_FlexRunWithMonitors/0   no monitor open
//   BM_FlexRunWithMonitors/3   three monitors of the undamped beam, of all its modes: coordinates,
//                              velocities and accelerations, a row per output step each
//   BM_FlexRunWithMonitors/4   the same and a fourth of the modes' energies
// "per_model_s" is the wall-clock time per second of model time, "cpu_per_model_s" the processor time of
// all the process's threads per second of model time (on a busy machine the steadier of the two),
// "ui_cpu_per_model_s" the part of it of the interface thread (the windows' drawing among it); "records" the rows of the last monitor;
// "switches_per_step" the process's voluntary context switches per output step (a thread waiting for
// another), "preempted_per_step" the others (the scheduler taking a core away: the machine's load), and
// "rw_calls_per_step" its read and write calls per output step. Four monitors should cost at most 5 %
// more than none.
// Where the system lets the process count its own events, "syscalls_per_step" is the system calls of the
// interface thread and the run's threads per output step.
// Each process runs the cantilever once untimed before its timed runs. The arms are compared fairly in
// processes of their own, taking turns (scripts/interleaved-arms.py):
//   scripts/interleaved-arms.py --rounds 10 build/bench/bench_flex_monitors_run BM_FlexRunWithMonitors/0 BM_FlexRunWithMonitors/4
// Run: build/bench/bench_flex_monitors_run
#include "bench/support/ChainProject.h"
#include "bench/support/MonitoredRun.h"
#include "bench/support/ProcessCounters.h"
#include "elements/flex/FlexBody.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The model time of the example's swing.
constexpr double kSwingSeconds = 1.0;

// The example and its model files in a folder of this process's own (the project file is locked while
// open: another run of the benchmark must not find it).
fs::path CopyCantilever() {
  const fs::path examples = fs::path(VELTO_BENCH_SOURCE_DIR) / "examples" / "flex";
  const fs::path dir = fs::temp_directory_path() / ("velto-bench-flex-monitors-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const char* name : {"cantilever.vlr", "cantilever.bdf", "cantilever.pch"})
    fs::copy_file(examples / name, dir / name, fs::copy_options::overwrite_existing);
  return dir / "cantilever.vlr";
}

// Opens the cantilever and the monitors and, with state given, runs it, timing the run itself (added to
// *sum). Empty when it ran, else what failed.
std::string RunOnce(const fs::path& file, int monitors, benchmark::State* state, velto::bench::Stretches* sum) {
  manager* m = velto::bench::OpenWithManager(file);
  mvkPassport* command = m ? velto::startup::FindRootChild(m, "swing") : nullptr;
  auto* beam = m ? dynamic_cast<mvkFlexBody*>(m->GetProject()->GetRoot()->FindChild("beam")) : nullptr;
  if (!command || !beam || !velto::startup::BeginResearch(m)) return "the cantilever did not open";
  std::vector<HWND> windows;
  for (int kind = 1; kind <= monitors; ++kind) {
    HWND w = beam->OpenMonitor({}, kind);
    if (!w) break;
    MoveWindow(w, 0, 0, 640, 480, TRUE);
    windows.push_back(w);
  }
  if (static_cast<int>(windows.size()) != monitors) return "the monitors did not open";
  bool ran = true;
  if (state && sum) ran = velto::bench::TimedMonitoredRun(m, command, windows, state, sum);
  velto::bench::CloseMonitoredRun(m, windows);
  return ran ? std::string() : "the run failed";
}

void BM_FlexRunWithMonitors(benchmark::State& state) {
  // The system-call count takes in the run threads started from here on.
  velto::bench::ProcessCounters::StartCounting();
  velto::bench::StartHiddenProgram();
  if (kvShell) kvShell->ShowFrame(SW_SHOW);
  const int monitors = static_cast<int>(state.range(0));
  const fs::path file = CopyCantilever();
  // The cantilever opened once untimed, with its monitors: what the process loads and allocates once
  // (the beams' model files among it) is not laid on either arm's run. A run takes some 20 s, so the
  // process times one (the arms' figures come from several processes taking turns).
  std::string error = RunOnce(file, monitors, nullptr, nullptr);
  velto::bench::Stretches sum;
  for (auto _ : state) {
    if (!error.empty()) break;
    state.PauseTiming();
    error = RunOnce(file, monitors, &state, &sum);
    state.ResumeTiming();
  }
  fs::remove_all(file.parent_path());
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  velto::bench::ReportMonitoredRuns(state, sum, monitors, kSwingSeconds);
}
BENCHMARK(BM_FlexRunWithMonitors)->Arg(0)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
