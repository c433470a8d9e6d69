// The real FFT of 2^10 .. 2^20 points: its cost grows as N log N. With FFTW present the same transform
// by FFTW (a plan made once, FFTW_ESTIMATE) runs in the same program for the ratio of the two.
#include "spectra/RealFFT.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#ifdef VELTO_BENCH_FFTW
#include <fftw3.h>
#endif

namespace {

std::vector<double> Signal(int n) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) x[j] = std::sin(0.37 * j) + 0.5 * std::cos(1.91 * j + 0.2);
  return x;
}

void BM_ForwardRealFFT(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto x = Signal(n);
  std::vector<double> out(x.size());
  for (auto _ : state) {
    velto::spectra::ForwardRealFFT(n, x.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ForwardRealFFT)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oNLogN);

#ifdef VELTO_BENCH_FFTW
void BM_FftwRealToComplex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto x = Signal(n);
  std::vector<double> in(x.size());
  auto* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1)));
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
  for (auto _ : state) {
    // The same work as ForwardRealFFT: scale a copy of the samples, then transform.
    for (int j = 0; j < n; ++j) in[j] = x[j] * (2.0 / n);
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftw_destroy_plan(plan);
  fftw_free(out);
  state.SetComplexityN(n);
}
BENCHMARK(BM_FftwRealToComplex)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oNLogN);
#endif

}  // namespace
