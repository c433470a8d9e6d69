// What the program itself costs beyond the kernel on a batch run: the generated chain of N links
// (bench/support/ChainProject.h) run by VeltoW on the batch line ("chain.vlr@result@1": the dynamics
// command with its table of the tip written at every accepted step, the run's journal a frame a step), and
// the same chain built directly in the kernel (bench/support/HingedChain.h, the project's masses and
// inertias, the benchmark's hinges) stepped by the same method and steps, side by side:
//   BM_ProgramChain/<method>/<N>/<ms>  rounds of three runs in rotating order: the program on the chain
//       run for <ms> milliseconds of model time, the program on the same chain run for one step (its
//       start-up, opening, research and model making, which the first is charged less), and the
//       kernel's own run for <ms>. Times are processor times, the program's taken per thread as each
//       thread ends (bench/support/BatchRun.h), the kernel's of the benchmark's thread:
//       "program_ms" and "kernel_ms" the medians per run of the whole process (the program's less its
//       one-step run) and of the kernel, "program_min_ms" and "kernel_min_ms" the minima; "run_ms" and
//       "run_min_ms" the same of the program's run thread alone (less the one-step run's); "writer_ms"
//       the journal's writer thread and "interface_ms" the rest of the process (the interface thread,
//       threads the exit ends), medians less the one-step run's; "program_steps" the steps the longer
//       run took beyond the one-step run (its table's rows), "kernel_steps" the kernel's; "ratio" the
//       process's time per step over the kernel's (medians), "ratio_min" the same of the minima,
//       "ratio_run" and "ratio_run_min" those of the run thread; "ratio_run_paired" and
//       "ratio_run_paired_min" the median and the least of the rounds' own ratios of the run thread (each
//       round's runs side by side); "program_system_ms" the part of "program_ms" spent in the system
//       (medians, the one-step run's less). The program must stay within 1.2 times the kernel.
//   The methods: 1 the constant-step Runge–Kutta method of order 4 (step 1e-3 s), 2 Runge–Kutta–Fehlberg
//   with automatic step (tolerances 1e-6).
// Run pinned to one core (the program's threads share it): taskset -c 5 build/bench/bench_program_batch_chain
// (VELTO_BENCH_ROUNDS sets the rounds). Instructions per step, the same on a busy machine and where the
// processor's counters cannot be read: scripts/chain-instructions.sh build (one round under callgrind,
// the kernel's stepping alone in this process, each run of the program whole).
#include "bench/support/BatchRun.h"
#include "bench/support/ChainProject.h"
#include "bench/support/HingedChain.h"
#include "kernel/Integrator.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 5;
constexpr double kStep = 1e-3;

const char* ProjectMethod(int method) { return method == 1 ? "constRK4" : "autoRKF5"; }

// The rows of a table written by the chain's command "result": the lines of two numbers (its head is a
// count, a line per column and the names; a run stopped early ends with a comment).
long TableRows(const fs::path& table) {
  std::ifstream in(table);
  std::string line;
  long rows = 0;
  while (std::getline(in, line)) {
    double time = 0.0, tip = 0.0;
    if (std::sscanf(line.c_str(), "%lf %lf", &time, &tip) == 2) ++rows;
  }
  return rows;
}

struct ProgramRun {
  bool ok = false;
  double cpu = 0.0;     // seconds, every thread of the process
  double system = 0.0;  // of which in the system (the journal's writes, page faults)
  double run = 0.0;     // of which the run thread's
  double writer = 0.0;  // and the journal writer's
  long rows = 0;
};

// The run thread is the one the program names "velto-run"; a program that names none (another build,
// one under a tool that keeps thread names to itself) is charged its whole process as its run.
ProgramRun RunProgram(const fs::path& project) {
  ProgramRun out;
  fs::remove(project.parent_path() / "chain_result.tbl");
  rusage usage{};
  std::vector<velto::bench::ThreadTime> threads;
  if (!velto::bench::RunBatchTargetThreads(project.string() + "@result@1", usage, threads)) return out;
  bool seen = false;
  for (const velto::bench::ThreadTime& t : threads) {
    if (t.name == "velto-run") {
      out.run += t.seconds;
      seen = true;
    } else if (t.name == "velto-journal") {
      out.writer += t.seconds;
    }
  }
  out.ok = true;
  out.cpu = velto::bench::ProcessSeconds(usage);
  if (!seen) out.run = out.cpu - out.writer;
  out.system = static_cast<double>(usage.ru_stime.tv_sec) + 1e-6 * static_cast<double>(usage.ru_stime.tv_usec);
  out.rows = TableRows(project.parent_path() / "chain_result.tbl");
  return out;
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The kernel's stepping of a chain made for it (a function of its own, so that a count of instructions
// can be taken over it alone: valgrind --tool=callgrind --toggle-collect='*StepKernelChain*').
[[gnu::noinline]] int StepKernelChain(velto::bench::HingedChain& chain, Integrator& in, double duration) {
  return velto::test::StepModel(chain.model, in, duration);
}

// The kernel's run of the chain: its processor time in seconds (negative when it failed), its steps.
double RunKernel(int n, int method, double duration, long& steps) {
  auto chain = std::make_unique<velto::bench::HingedChain>(n, velto::bench::SphereLinkInertia());
  Integrator in;
  in.SetParameters(method, 0.0, kStep, 1e-8, duration, 1e-6, 1e-6);
  const double c0 = ThreadSeconds();
  const int code = StepKernelChain(*chain, in, duration);
  const double cpu = ThreadSeconds() - c0;
  steps = in.GetStepCount();
  return code == 0 ? cpu : -1.0;
}

// The rounds of a benchmark: kRounds, or VELTO_BENCH_ROUNDS (more for a steadier median on a busy
// machine, one under a count of instructions).
int Rounds() {
  const char* rounds = std::getenv("VELTO_BENCH_ROUNDS");
  const int r = rounds ? std::atoi(rounds) : 0;
  return r > 0 ? r : kRounds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size();
  return m % 2 ? v[m / 2] : 0.5 * (v[m / 2 - 1] + v[m / 2]);
}

void BM_ProgramChain(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const double duration = 1e-3 * static_cast<double>(state.range(2));
  const std::string tag = std::string(ProjectMethod(method)) + "-" + std::to_string(n);
  const fs::path full = velto::bench::WriteChainProject(velto::bench::ChainText(n, ProjectMethod(method), duration),
                                                        "program-" + tag);
  const fs::path once = velto::bench::WriteChainProject(velto::bench::ChainText(n, ProjectMethod(method), kStep),
                                                        "program-once-" + tag);
  std::vector<double> program, programOnce, kernel, programSystem, onceSystem;
  std::vector<double> runThread, runOnce, writer, writerOnce, interface, interfaceOnce, paired;
  long programSteps = 0, onceRows = 0, kernelSteps = 0;
  for (auto _ : state) {
    for (int r = 0, rounds = Rounds(); r < rounds; ++r) {
      double roundRun = 0.0, roundOnce = 0.0, roundKernel = 0.0;
      for (int part = 0; part < 3; ++part) {
        switch ((part + r) % 3) {
          case 0: {
            const ProgramRun run = RunProgram(full);
            if (!run.ok) state.SkipWithError("the program's run failed");
            program.push_back(run.cpu);
            programSystem.push_back(run.system);
            runThread.push_back(run.run);
            writer.push_back(run.writer);
            interface.push_back(run.cpu - run.run - run.writer);
            roundRun = run.run;
            programSteps = run.rows;
            break;
          }
          case 1: {
            const ProgramRun run = RunProgram(once);
            if (!run.ok) state.SkipWithError("the program's one-step run failed");
            programOnce.push_back(run.cpu);
            onceSystem.push_back(run.system);
            runOnce.push_back(run.run);
            writerOnce.push_back(run.writer);
            interfaceOnce.push_back(run.cpu - run.run - run.writer);
            roundOnce = run.run;
            onceRows = run.rows;
            break;
          }
          default: {
            const double cpu = RunKernel(n, method, duration, kernelSteps);
            if (cpu < 0.0) state.SkipWithError("the kernel's run failed");
            kernel.push_back(cpu);
            roundKernel = cpu;
          }
        }
      }
      if (roundKernel > 0.0) paired.push_back((roundRun - roundOnce) / roundKernel);
    }
  }
  fs::remove_all(full.parent_path());
  fs::remove_all(once.parent_path());
  if (program.empty() || programOnce.empty() || kernel.empty()) return;
  const double steps = static_cast<double>(programSteps - onceRows);
  const double p = Median(program) - Median(programOnce);
  const double pMin = *std::min_element(program.begin(), program.end()) -
                      *std::min_element(programOnce.begin(), programOnce.end());
  const double k = Median(kernel), kMin = *std::min_element(kernel.begin(), kernel.end());
  state.counters["program_ms"] = 1e3 * p;
  state.counters["program_min_ms"] = 1e3 * pMin;
  state.counters["startup_ms"] = 1e3 * Median(programOnce);
  state.counters["program_system_ms"] = 1e3 * (Median(programSystem) - Median(onceSystem));
  state.counters["kernel_ms"] = 1e3 * k;
  state.counters["kernel_min_ms"] = 1e3 * kMin;
  state.counters["program_steps"] = steps;
  state.counters["kernel_steps"] = static_cast<double>(kernelSteps);
  const double ks = static_cast<double>(kernelSteps);
  state.counters["ratio"] = (p / steps) / (k / ks);
  state.counters["ratio_min"] = (pMin / steps) / (kMin / ks);
  const double rt = Median(runThread) - Median(runOnce);
  const double rtMin = *std::min_element(runThread.begin(), runThread.end()) -
                       *std::min_element(runOnce.begin(), runOnce.end());
  state.counters["run_ms"] = 1e3 * rt;
  state.counters["run_min_ms"] = 1e3 * rtMin;
  state.counters["writer_ms"] = 1e3 * (Median(writer) - Median(writerOnce));
  state.counters["interface_ms"] = 1e3 * (Median(interface) - Median(interfaceOnce));
  state.counters["ratio_run"] = (rt / steps) / (k / ks);
  state.counters["ratio_run_min"] = (rtMin / steps) / (kMin / ks);
  // A round's ratio: its run thread less its one-step run's, over its kernel, per step.
  const double stepRatio = ks / steps;
  state.counters["ratio_run_paired"] = Median(paired) * stepRatio;
  state.counters["ratio_run_paired_min"] = *std::min_element(paired.begin(), paired.end()) * stepRatio;
}
BENCHMARK(BM_ProgramChain)
    ->ArgNames({"method", "N", "ms"})
    ->Args({1, 100, 1000})
    ->Args({2, 100, 500})
    ->Args({1, 1000, 200})
    ->Args({2, 1000, 100})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
