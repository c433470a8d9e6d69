// What open monitors add to a run. A generated chain of 16 links (bench/support/ChainProject.h) with one
// sensor per link (its centre's x offset from the first hinge) runs for 1 s of model time with an output
// step every 2 ms (500 records), the way the frame runs its dynamics command (its broadcasts shown):
//   BM_RunWithMonitors/0   no monitor open
//   BM_RunWithMonitors/4   four monitors of four sensors each, filled at every output step (one record per
//                          step; the pictures follow from their timers)
// "per_model_s" is the wall-clock time per second of model time, "cpu_per_model_s" the processor time of
// all the process's threads per second of model time (on a busy machine the steadier of the two),
// "ui_cpu_per_model_s" the part of it of the interface thread (the windows' drawing among it); "switches_per_step" the process's
// voluntary context switches per output step (a thread waiting for another), "preempted_per_step" the
// others (the scheduler taking a core away: the machine's load), and "rw_calls_per_step" its read and
// write calls per output step. Four monitors should cost at most 5 % more than none, and a run without
// monitors should switch at most twice per output step.
// Where the system lets the process count its own events, "syscalls_per_step" is the system calls of the
// interface thread and the run's threads per output step.
// Each process runs the chain once untimed before its timed runs. The arms are compared fairly in processes
// of their own, taking turns (scripts/interleaved-arms.py):
//   scripts/interleaved-arms.py --rounds 10 build/bench/bench_monitors_run BM_RunWithMonitors/0 BM_RunWithMonitors/4
// Run: build/bench/bench_monitors_run
#include "bench/support/ChainProject.h"
#include "bench/support/MonitoredRun.h"
#include "bench/support/ProcessCounters.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "monitors/Monitor.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kLinks = 16;
constexpr double kDuration = 1.0;

std::string MonitoredChainText() {
  std::string text = velto::bench::ChainText(kLinks, "autoRKF5", kDuration);
  // Output every 2 ms instead of once at the end.
  const std::string once = "1 [s], 0.001 [s], 1e-8 [s], 1 [s],";
  const auto at = text.find(once);
  if (at != std::string::npos) text.replace(at, once.size(), "1 [s], 0.001 [s], 1e-8 [s], 0.002 [s],");
  for (int i = 1; i <= kLinks; ++i)
    text += "sensor s" + std::to_string(i) + "=displacement( h1, c" + std::to_string(i) + ", ex );\n";
  return text;
}

// Opens the chain, opens the monitors and runs it; the run itself is timed (and added to *sum) when
// state is given. Empty when it ran, else what failed.
std::string RunOnce(const std::filesystem::path& file, int monitors, benchmark::State* state, velto::bench::Stretches* sum) {
  manager* m = velto::bench::OpenWithManager(file);
  mvkPassport* command = m ? velto::startup::FindRootChild(m, "run") : nullptr;
  if (!command || !velto::startup::BeginResearch(m)) return "the chain did not open";
  std::vector<HWND> windows;
  for (int k = 0; k < monitors; ++k) {
    std::vector<mvkPassport*> sensors;
    for (int i = 1; i <= 4; ++i)
      sensors.push_back(m->GetProject()->GetRoot()->FindChild(kvstring(("s" + std::to_string(4 * k + i)).c_str())));
    HWND w = velto::monitors::CreateMonitorFromObjects(sensors, kvstring());
    if (!w) break;
    MoveWindow(w, 0, 0, 640, 480, TRUE);
    windows.push_back(w);
  }
  if (static_cast<int>(windows.size()) != monitors) return "the monitors did not open";
  const bool ran = velto::bench::TimedMonitoredRun(m, command, windows, state, sum);
  velto::bench::CloseMonitoredRun(m, windows);
  return ran ? std::string() : "the run failed";
}

void BM_RunWithMonitors(benchmark::State& state) {
  // The system-call count takes in the run threads started from here on.
  velto::bench::ProcessCounters::StartCounting();
  velto::bench::StartHiddenProgram();
  // Monitors live in the frame's client area, and a run reports its steps only to a frame that is shown
  // (on Qt's off-screen platform without a display): both arms run with the frame shown.
  if (kvShell) kvShell->ShowFrame(SW_SHOW);
  const int monitors = static_cast<int>(state.range(0));
  const auto file = velto::bench::WriteChainProject(MonitoredChainText(), "monitors-" + std::to_string(monitors));
  // A first run untimed: what the process loads and allocates once is not laid on either arm's runs,
  // and every timed run finds the journal of the run before it in the same place.
  std::string error = RunOnce(file, monitors, nullptr, nullptr);
  velto::bench::Stretches sum;
  for (auto _ : state) {
    if (!error.empty()) break;
    state.PauseTiming();
    error = RunOnce(file, monitors, &state, &sum);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(file.parent_path());
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  velto::bench::ReportMonitoredRuns(state, sum, monitors, kDuration);
}
BENCHMARK(BM_RunWithMonitors)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
