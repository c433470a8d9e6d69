// A run of a project's command with monitors open, timed the way the monitor benchmarks time it: the
// run's wall-clock and counted stretch added up, with the journal's output steps and the rows of the last
// monitor.
#pragma once

#include "bench/support/ChainProject.h"
#include "bench/support/ProcessCounters.h"
#include "files/JournalSerialize.h"
#include "model/Manager.h"
#include "monitors/Monitor.h"
#include "plots/TableDiagram.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace velto::bench {

// What the timed stretches of the runs add up to.
struct Stretches {
  double seconds = 0.0;
  ProcessCounters counters;
  long outputSteps = 0;
  double records = 0.0;
};

// Runs the command as the frame runs it (its broadcasts shown), the run alone timed when state is given
// and added to *sum when both are; whether it ran.
inline bool TimedMonitoredRun(manager* m, mvkPassport* command, const std::vector<HWND>& windows,
                              benchmark::State* state, Stretches* sum) {
  if (state) state->ResumeTiming();
  const auto before = ProcessCounters::Now();
  const auto t0 = std::chrono::steady_clock::now();
  const bool ran = velto::startup::ExecuteCommand(command, true);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const auto counted = ProcessCounters::Now() - before;
  if (state) state->PauseTiming();
  if (state && sum) {
    sum->seconds += seconds;
    sum->counters += counted;
    if (JournalSerialize* journal = m->GetJournal()) sum->outputSteps += journal->GetFrameCount();
    for (HWND w : windows)
      if (auto* mon = velto::monitors::monitor::Of(w); mon && mon->GetDiagram())
        sum->records = mon->GetDiagram()->GetRowCount();
  }
  return ran;
}

// The counters of the timed runs, per output step and per second of model time (each run `modelSeconds`
// long); "records" the rows of the last monitor when monitors were open.
inline void ReportMonitoredRuns(benchmark::State& state, const Stretches& sum, int monitors, double modelSeconds) {
  const double steps = static_cast<double>(std::max(sum.outputSteps, 1L));
  const double modelTime = static_cast<double>(state.iterations()) * modelSeconds;
  const ProcessCounters& counters = sum.counters;
  if (monitors > 0) state.counters["records"] = sum.records;
  state.counters["switches_per_step"] = static_cast<double>(counters.voluntarySwitches) / steps;
  state.counters["preempted_per_step"] = static_cast<double>(counters.otherSwitches) / steps;
  state.counters["rw_calls_per_step"] = static_cast<double>(counters.readWriteCalls) / steps;
  if (ProcessCounters::CountsSystemCalls()) state.counters["syscalls_per_step"] = counters.systemCalls / steps;
  state.counters["per_model_s"] = sum.seconds / modelTime;
  state.counters["cpu_per_model_s"] = counters.cpuSeconds / modelTime;
  state.counters["ui_cpu_per_model_s"] = counters.threadCpuSeconds / modelTime;
}

// The monitors and the project closed after a run.
inline void CloseMonitoredRun(manager* m, const std::vector<HWND>& windows) {
  for (HWND w : windows) SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
  CloseWithManager(m);
}

}  // namespace velto::bench
