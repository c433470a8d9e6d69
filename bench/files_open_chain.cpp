// Opening a project of many bodies: generated chains of 100, 1,000, 3,000 and 10,000 links (six statements a
// link: a body, two points, a sphere, the body's contents and a revolute joint) opened through the
// program's project manager after its hidden start-up, as a batch start opens them, with the statements in
// each of four orders (the second argument, bench/support/ChainProject.h): interleaved link by link (0),
// grouped by kind as the examples are written (1), reversed (2) and shuffled (3). The open must stay
// linear in the number of bodies in every order: "per_body_us" (the open's time divided by the links, in
// µs) must not grow from 1,000 to 10,000 links, and 10,000 links open within a second. Closing is timed apart ("close_s"). On a busy machine the processor time of the
// open ("open_cpu_s", "per_body_cpu_us": the thread's own time) is the figure to compare; most of it is the
// first touch of the memory the objects take, whose amount "heap_per_body_kb" gives (the heap in use after
// the open less before it, per link).
// Run: taskset -c N build/bench/bench_files_open_chain --benchmark_repetitions=5
//        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (the figures: min and median of the repetitions, interleaved).
#include "bench/support/ChainProject.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The bytes the allocator has handed out and not yet taken back (0 where it does not tell).
double HeapInUse() {
#if defined(__GLIBC__)
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
#else
  return 0.0;
#endif
}

void BM_OpenChain(benchmark::State& state) {
  velto::bench::StartHiddenProgram();
  const int n = static_cast<int>(state.range(0));
  const auto order = static_cast<velto::bench::ChainOrder>(state.range(1));
  const auto file = velto::bench::WriteChainProject(velto::bench::ChainText(n, "autoNEWMARK", 0.01, order),
                                                    "open-" + std::to_string(n) + "-" + ChainOrderName(order));
  state.SetLabel(ChainOrderName(order));
  double opening = 0.0, closing = 0.0, openingCpu = 0.0, heap = 0.0;
  for (auto _ : state) {
    const double h0 = HeapInUse();
    const double c0 = ThreadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    manager* m = velto::bench::OpenWithManager(file);
    const auto t1 = std::chrono::steady_clock::now();
    openingCpu += ThreadCpuSeconds() - c0;
    heap += HeapInUse() - h0;
    if (!m) {
      state.SkipWithError("the chain did not open");
      break;
    }
    velto::bench::CloseWithManager(m);
    const auto t2 = std::chrono::steady_clock::now();
    opening += std::chrono::duration<double>(t1 - t0).count();
    closing += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  std::filesystem::remove_all(file.parent_path());
  const double runs = static_cast<double>(state.iterations());
  state.counters["bodies"] = n;
  state.counters["per_body_us"] = 1e6 * opening / runs / n;
  state.counters["close_s"] = closing / runs;
  state.counters["open_cpu_s"] = openingCpu / runs;
  state.counters["per_body_cpu_us"] = 1e6 * openingCpu / runs / n;
  state.counters["heap_per_body_kb"] = heap / runs / n / 1024.0;
}
BENCHMARK(BM_OpenChain)
    ->ArgsProduct({{100, 1000, 3000, 10000}, {0, 1, 2, 3}})
    ->ArgNames({"links", "order"})
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
