// The kernel's own time per step on the hinged chain of N links (bench/support/HingedChain.h, the links
// of the generated chain project) at every size, by the explicit methods: 1 the Runge–Kutta method of
// order 4 at steps of 1e-3 s, 2 Runge–Kutta–Fehlberg with automatic step at tolerances 1e-6 (the
// position and velocity corrections after every step).
//   BM_ChainSteps/<method>/<N>  repeated runs of kDuration seconds of model time, each on a chain made
//       anew (its making and its first step not timed; times are the processor times of the benchmark's
//       thread); a run of a short chain is repeated so that each timed stretch holds
//       about a thousand link-steps. "per_step_us" and "per_step_min_us" are the median and the minimum
//       over the stretches of the time per accepted step, "per_link_step_ns" the median per step and link,
//       "steps" the accepted steps of a run, "timed_steps" those timed over all the stretches,
//       "allocs_per_step" the calls of operator new per step after the first step (which makes the
//       reaction structure) and "alloc_bytes_per_step" their bytes.
//   BM_ChainStepGrowth/<method>/<short>/<long>  the growth of the time per step and link from the short
//       chain to the long one, in rounds that time the short chain (repeated to the long one's links) and
//       the long one in alternating order, so that the host's changes of pace fall on both alike:
//       "ratio" the median of the rounds' ratios (long over short), "ratio_min" and "ratio_max" their
//       range. The kernel's time per step and link should not rise with N (ratio ≤ 1).
// Run pinned to one core: taskset -c 5 build/bench/bench_kernel_chain_steps
// Under callgrind (--collect-atstart=no) the instructions of the timed steps alone are collected
// (scripts/kernel-instructions.sh), where a busy host's processor times are too noisy for small changes.
#include "bench/support/HingedChain.h"
#include "kernel/Integrator.h"

#include <benchmark/benchmark.h>

#include <time.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VELTO_TIMED_STEPS_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define VELTO_TIMED_STEPS_COLLECT() ((void)0)
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

// The calls of operator new and their bytes, counted while `counting` is set.
std::atomic<bool> counting{false};
std::atomic<long> newCalls{0};
std::atomic<long> newBytes{0};

void* CountedNew(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) {
    newCalls.fetch_add(1, std::memory_order_relaxed);
    newBytes.fetch_add(static_cast<long>(n), std::memory_order_relaxed);
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return CountedNew(n); }
void* operator new[](std::size_t n) { return CountedNew(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr double kDuration = 0.02;

// The processor time of this thread, in seconds: on a busy host the time the core was taken away from
// the run is not counted (its misses of the caches are).
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct ChainRun {
  double seconds = 0.0;
  long steps = 0;
  long allocations = 0;  // after the first step
  long allocatedBytes = 0;
  long countedSteps = 0;
};

// One run of a chain of n links by `method` for kDuration seconds of model time, stepped as the kernel's
// tests step a model. The steps after the first are timed and their allocations counted (the chain's
// making and the first step, which makes the reaction structure, are not).
ChainRun TimedChainRun(int n, int method) {
  ChainRun run;
  auto chain = std::make_unique<velto::bench::HingedChain>(n, velto::bench::SphereLinkInertia());
  Integrator in;
  in.SetParameters(method, 0.0, 1e-3, 1e-8, kDuration, 1e-6, 1e-6);
  double t0 = 0.0;
  long calls0 = 0, bytes0 = 0;
  const int code = velto::test::StepModel(chain->model, in, kDuration, [&](double) {
    if (++run.steps > 1) return;
    t0 = ThreadSeconds();
    calls0 = newCalls.load();
    bytes0 = newBytes.load();
    counting = true;
    VELTO_TIMED_STEPS_COLLECT();
  });
  if (counting) VELTO_TIMED_STEPS_COLLECT();
  counting = false;
  run.seconds = ThreadSeconds() - t0;
  run.allocations = newCalls.load() - calls0;
  run.allocatedBytes = newBytes.load() - bytes0;
  run.countedSteps = std::max(0L, run.steps - 1);
  if (code != 0 || run.countedSteps == 0) run.seconds = -1.0;
  return run;
}

// Runs of a chain of n links repeated to about a thousand link-steps a stretch: the time per step.
struct Stretch {
  double perStep = 0.0;
  long steps = 0;  // timed
  ChainRun last;
};

Stretch TimedStretch(int n, int method, int repeats) {
  Stretch s;
  double seconds = 0.0;
  long steps = 0;
  for (int k = 0; k < repeats; ++k) {
    s.last = TimedChainRun(n, method);
    if (s.last.seconds < 0.0) {
      s.perStep = -1.0;
      return s;
    }
    seconds += s.last.seconds;
    steps += s.last.countedSteps;
  }
  s.perStep = seconds / static_cast<double>(std::max(1L, steps));
  s.steps = steps;
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size();
  return m % 2 ? v[m / 2] : 0.5 * (v[m / 2 - 1] + v[m / 2]);
}

void BM_ChainSteps(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const int repeats = std::max(1, 1000 / n), stretches = n >= 10000 ? 3 : 7;
  for (auto _ : state) {
    std::vector<double> perStep;
    ChainRun last;
    long timedSteps = 0;
    for (int r = 0; r < stretches; ++r) {
      const Stretch s = TimedStretch(n, method, repeats);
      if (s.perStep < 0.0) {
        state.SkipWithError("run failed");
        return;
      }
      perStep.push_back(s.perStep);
      last = s.last;
      timedSteps += s.steps;
    }
    const double median = Median(perStep);
    state.counters["per_step_us"] = 1e6 * median;
    state.counters["per_step_min_us"] = 1e6 * *std::min_element(perStep.begin(), perStep.end());
    state.counters["per_link_step_ns"] = 1e9 * median / n;
    state.counters["steps"] = static_cast<double>(last.steps);
    state.counters["timed_steps"] = static_cast<double>(timedSteps);
    const double counted = static_cast<double>(std::max(1L, last.countedSteps));
    state.counters["allocs_per_step"] = static_cast<double>(last.allocations) / counted;
    state.counters["alloc_bytes_per_step"] = static_cast<double>(last.allocatedBytes) / counted;
  }
}
BENCHMARK(BM_ChainSteps)
    ->ArgsProduct({{1, 2}, {10, 100, 1000, 2000, 5000, 10000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_ChainStepGrowth(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const int shortN = static_cast<int>(state.range(1)), longN = static_cast<int>(state.range(2));
  constexpr int kRounds = 8;
  for (auto _ : state) {
    std::vector<double> ratios;
    for (int r = 0; r < kRounds; ++r) {
      double shortPerStep = 0.0, longPerStep = 0.0;
      for (int part = 0; part < 2; ++part) {
        if ((part == 0) == (r % 2 == 0))
          shortPerStep = TimedStretch(shortN, method, std::max(1, longN / shortN)).perStep;
        else
          longPerStep = TimedStretch(longN, method, 1).perStep;
      }
      if (shortPerStep <= 0.0 || longPerStep <= 0.0) {
        state.SkipWithError("run failed");
        return;
      }
      ratios.push_back((longPerStep / longN) / (shortPerStep / shortN));
    }
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  }
}
BENCHMARK(BM_ChainStepGrowth)
    ->ArgsProduct({{1, 2}, {100}, {1000}})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
