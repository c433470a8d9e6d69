#include "spectra/RealFFT.h"

#include "expressions/FunctionProducts.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velto::spectra {

namespace {

// The twiddle recurrence shared by both transforms: w' = w·(1 + wpr + i·wpi).
inline void Advance(double& wr, double& wi, double wpr, double wpi) {
  const double t = wr;
  wr = t * wpr - wi * wpi + wr;
  wi = wi * wpr + t * wpi + wi;
}

}  // namespace

void ComplexFFT(double* data, int m, int sign) {
  if (m < 2) return;
  // Bit reversal, j following i with its bits reversed.
  for (int i = 0, j = 0; i < m; ++i) {
    if (j > i) {
      std::swap(data[2 * i], data[2 * j]);
      std::swap(data[2 * i + 1], data[2 * j + 1]);
    }
    int bit = m >> 1;
    while (bit >= 1 && (j & bit)) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
  // Butterflies over blocks of length L = 2, 4, ..., M; two sines per pass.
  for (int len = 2; len <= m; len <<= 1) {
    const double theta = sign * (6.28318530717959 / len);
    const double s = std::sin(0.5 * theta);
    const double wpr = -2.0 * s * s;
    const double wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    const int halfLen = len >> 1;
    for (int k = 0; k < halfLen; ++k) {
      for (int b = 0; b < m; b += len) {
        double* p = data + 2 * (b + k);
        double* q = data + 2 * (b + k + halfLen);
        const double tr = wr * q[0] - wi * q[1];
        const double ti = wr * q[1] + wi * q[0];
        q[0] = p[0] - tr;
        q[1] = p[1] - ti;
        p[0] += tr;
        p[1] += ti;
      }
      Advance(wr, wi, wpr, wpi);
    }
  }
}

void RealFFT(double* a, int n, int sign) {
  double theta = 3.141592653589793 / (n / 2);
  const double c1 = 0.5;
  double c2;
  if (sign >= 0) {
    c2 = -0.5;
    ComplexFFT(a, n / 2, +1);
  } else {
    c2 = 0.5;
    theta = -theta;
  }
  const double s = std::sin(0.5 * theta);
  const double wpr = -2.0 * s * s;
  const double wpi = std::sin(theta);
  double wr = 1.0 + wpr, wi = wpi;
  for (int k = 1; k < n / 4; ++k) {
    const int i1 = 2 * k, i2 = 2 * k + 1, i3 = n - 2 * k, i4 = n - 2 * k + 1;
    const double h1r = c1 * (a[i1] + a[i3]);
    const double h1i = c1 * (a[i2] - a[i4]);
    const double h2r = -c2 * (a[i2] + a[i4]);
    const double h2i = c2 * (a[i1] - a[i3]);
    a[i1] = h1r + wr * h2r - wi * h2i;
    a[i2] = h1i + wr * h2i + wi * h2r;
    a[i3] = h1r - wr * h2r + wi * h2i;
    a[i4] = -h1i + wr * h2i + wi * h2r;
    Advance(wr, wi, wpr, wpi);
  }
  const double h = a[0];
  if (sign >= 0) {
    a[0] = h + a[1];
    a[1] = h - a[1];
  } else {
    a[0] = c1 * (h + a[1]);
    a[1] = c1 * (h - a[1]);
    ComplexFFT(a, n / 2, -1);
  }
}

void ForwardRealFFT(int n, const double* source, double* destination) {
  const double f = 2.0 / n;
  for (int i = 0; i < n; ++i) destination[i] = source[i] * f;
  RealFFT(destination, n, +1);
}

void InverseRealFFT(int n, const double* source, double* destination) {
  std::copy(source, source + n, destination);
  RealFFT(destination, n, -1);
}

int LocateAbscissa(int n, const double* x, int hint, double value) {
  if (n <= 0) return 0;
  const int start = hint >= 0 && hint < n ? hint : 0;
  if (!(value > x[0])) return 0;  // also when unordered
  if (value >= x[n - 1]) return n - 1;
  for (int i = start; i < n; ++i)
    if (value <= x[i]) return i;
  return 0;
}

double ResampleUniform(int n, const double* x, const double* y, double from, double to, int count, double* out) {
  if (count <= 1 || n <= 0) return 0.0;
  const double step = (to - from) / (count - 1);
  if (step == 0.0 || !std::isfinite(step)) return 0.0;
  int i = LocateAbscissa(n, x, 0, from);
  out[0] = y[i];
  for (int j = 1; j < count; ++j) {
    const double t = from + j * step;
    i = LocateAbscissa(n, x, i, t);
    // Linear interpolation on the table segment that holds t; beyond either end the end ordinate.
    if (i > 0 && t < x[i] && x[i] > x[i - 1])
      out[j] = LinearBlend(y[i - 1], y[i], (t - x[i - 1]) / (x[i] - x[i - 1]));
    else
      out[j] = y[i];
  }
  return step;
}

void BuildHarmonicBands(int half, double step, const double* a, HarmonicBands& bands, bool allocate) {
  const double df = 1.0 / (2.0 * step * half);
  bands.bandCount = half;
  if (allocate || static_cast<int>(bands.re.size()) < half) {
    bands.edges.assign(static_cast<std::size_t>(half) + 1, 0.0);
    bands.re.assign(static_cast<std::size_t>(half), 0.0);
    bands.im.assign(static_cast<std::size_t>(half), 0.0);
  }
  for (int k = 0; k < half; ++k) bands.edges[k] = (k + 1) * df - df / 2;
  bands.edges[half] = half * df;
  for (int k = 0; k + 1 < half; ++k) {
    bands.re[k] = a[2 * k + 2];
    bands.im[k] = a[2 * k + 3];
  }
  if (half > 0) {
    bands.re[half - 1] = a[1];
    bands.im[half - 1] = 0.0;
  }
}

void ComputeBandMeasures(HarmonicBands& b, bool allocate) {
  const auto n = static_cast<std::size_t>(b.bandCount);
  if (allocate || b.power.size() < n) {
    b.power.assign(n, 0.0);
    b.amplitude.assign(n, 0.0);
    b.rms.assign(n, 0.0);
    b.density.assign(n, 0.0);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const double q = b.re[k] * b.re[k] + b.im[k] * b.im[k];
    b.power[k] = q / 2;
    b.amplitude[k] = std::sqrt(q);
    b.rms[k] = b.amplitude[k] / 1.4142135623730951;
    b.density[k] = b.power[k] / (b.edges[k + 1] - b.edges[k]);
  }
}

double BandShare(int count, const double* e, const double* v, double lo, double hi) {
  if (count <= 0 || e[0] >= hi || e[count] <= lo || lo > hi) return 0.0;
  int i = 0;
  while (i <= count && e[i] < lo) ++i;
  int j = count;
  while (j >= 0 && e[j] > hi) --j;
  if (j < i) return v[j] * (hi - lo) / (e[i] - e[j]);
  double whole = 0.0;
  for (int k = i; k < j; ++k) whole += v[k];
  const double lower = i == 0 ? 0.0 : v[i - 1] * (e[i] - lo) / (e[i] - e[i - 1]);
  const double upper = j == count ? 0.0 : v[j] * (hi - e[j]) / (e[j + 1] - e[j]);
  return (lower + upper) + whole;
}

void SumOverBands(int count, const double* edges, const double* values, int m, const double* scaleEdges, double* out) {
  for (int i = 0; i < m; ++i) out[i] = BandShare(count, edges, values, scaleEdges[i], scaleEdges[i + 1]);
}

void SynthesizeRealization(unsigned seed, int m, const double* edges, const double* densities, double start,
                           double duration, int n, double* values, double* times) {
  std::vector<double> e(edges, edges + m + 1), s(densities, densities + m), xs, ys;
  SpectralSum(seed, e, s, start, duration, n, &xs, &ys);
  std::copy(xs.begin(), xs.end(), times);
  std::copy(ys.begin(), ys.end(), values);
}

}  // namespace velto::spectra
