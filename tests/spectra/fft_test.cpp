// The real FFT and the band routines against closed forms, a direct sum and numpy's transform.
#include "spectra/RealFFT.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <vector>

using namespace velto::spectra;

namespace {

constexpr double kPi = std::numbers::pi;

std::vector<double> RandomSamples(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(static_cast<std::size_t>(n));
  for (double& v : x) v = u(rng);
  return x;
}

// F(k) = Σ x(j)·e^(+2πi·jk/N) by the direct sum, packed like the transform.
std::vector<double> DirectPacked(const std::vector<double>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<double> a(x.size());
  for (int k = 0; k <= n / 2; ++k) {
    long double re = 0, im = 0;
    for (int j = 0; j < n; ++j) {
      const long double arg = 2.0L * std::numbers::pi_v<long double> * ((static_cast<long long>(j) * k) % n) / n;
      re += x[j] * std::cos(arg);
      im += x[j] * std::sin(arg);
    }
    if (k == 0) a[0] = static_cast<double>(re);
    else if (k == n / 2) a[1] = static_cast<double>(re);
    else {
      a[2 * k] = static_cast<double>(re);
      a[2 * k + 1] = static_cast<double>(im);
    }
  }
  return a;
}

HarmonicBands BandsOf(const std::vector<double>& x, double step) {
  const int n = static_cast<int>(x.size());
  std::vector<double> b(x.size());
  ForwardRealFFT(n, x.data(), b.data());
  HarmonicBands bands;
  BuildHarmonicBands(n / 2, step, b.data(), bands, true);
  ComputeBandMeasures(bands, true);
  return bands;
}

}  // namespace

TEST(RealFFT, MatchesTheDirectSumWithThePositiveExponent) {
  for (int n = 8; n <= 1024; n *= 2) {
    const auto x = RandomSamples(n, static_cast<unsigned>(n));
    auto a = x;
    RealFFT(a.data(), n, +1);
    const auto d = DirectPacked(x);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(a[i], d[i], 1e-12 * n) << "N " << n << " position " << i;
    // Back: N/2 times the samples.
    RealFFT(a.data(), n, -1);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(a[i], x[i] * n / 2, 1e-12 * n) << "N " << n;
    // ForwardRealFFT and InverseRealFFT give the samples back.
    std::vector<double> b(x.size()), c(x.size());
    ForwardRealFFT(n, x.data(), b.data());
    InverseRealFFT(n, b.data(), c.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(c[i], x[i], 1e-13) << "N " << n;
  }
}

TEST(RealFFT, ComplexTransformThereAndBackGivesMTimesTheValues) {
  const int m = 64;
  const auto z = RandomSamples(2 * m, 7);
  auto w = z;
  ComplexFFT(w.data(), m, +1);
  ComplexFFT(w.data(), m, -1);
  for (int i = 0; i < 2 * m; ++i) EXPECT_NEAR(w[i], m * z[i], 1e-12 * m);
}

// The reference file holds numpy.fft.rfft of random sequences (made by make_rfft_reference.py beside
// it). numpy uses the negative exponent: the packed imaginary parts are the negated ones of numpy.
TEST(RealFFT, AgreesWithNumpyTransformsStoredAsData) {
  std::ifstream in(velto::test::DataPath("spectra/rfft_reference.txt"));
  ASSERT_TRUE(in) << "reference file";
  std::string tag;
  int sets = 0;
  while (in >> tag) {
    ASSERT_EQ(tag, "N");
    int n = 0;
    in >> n;
    std::vector<double> x(static_cast<std::size_t>(n));
    for (double& v : x) in >> v;
    std::vector<double> re(static_cast<std::size_t>(n / 2 + 1)), im(re.size());
    for (std::size_t k = 0; k < re.size(); ++k) in >> re[k] >> im[k];
    auto a = x;
    RealFFT(a.data(), n, +1);
    EXPECT_NEAR(a[0], re[0], 1e-12 * n);
    EXPECT_NEAR(a[1], re[static_cast<std::size_t>(n / 2)], 1e-12 * n);
    for (int k = 1; k < n / 2; ++k) {
      EXPECT_NEAR(a[2 * k], re[k], 1e-12 * n) << "N " << n << " k " << k;
      EXPECT_NEAR(a[2 * k + 1], -im[k], 1e-12 * n) << "N " << n << " k " << k;
    }
    ++sets;
  }
  EXPECT_EQ(sets, 4);
}

TEST(HarmonicBands, SinesOfKnownAmplitudesGiveTheirBandsAndParsevalsTotal) {
  // A sum of three harmonics of a 1024-point record over 2 s, plus a constant that no band keeps.
  const int n = 1024;
  const double step = 2.0 / n;
  struct Tone {
    int k;
    double amplitude, phase;
  } tones[] = {{5, 1.5, 0.3}, {40, 0.25, -1.1}, {311, 3.0, 2.0}};
  std::vector<double> x(n);
  for (int j = 0; j < n; ++j) {
    x[j] = 0.7;
    for (const Tone& t : tones) x[j] += t.amplitude * std::cos(2 * kPi * t.k * j / n + t.phase);
  }
  const HarmonicBands b = BandsOf(x, step);
  ASSERT_EQ(b.bandCount, n / 2);
  const double df = 1.0 / (n * step);
  for (const Tone& t : tones) {
    const int band = t.k - 1;
    EXPECT_NEAR(b.amplitude[band], t.amplitude, 1e-9);
    EXPECT_NEAR(b.rms[band], t.amplitude / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(b.power[band], t.amplitude * t.amplitude / 2, 1e-9);
    EXPECT_NEAR(b.density[band], t.amplitude * t.amplitude / 2 / df, 1e-8);
    EXPECT_NEAR(0.5 * (b.edges[band] + b.edges[band + 1]), t.k * df, 1e-12);
  }
  double total = 0, others = 0;
  for (int k = 0; k < b.bandCount; ++k) {
    total += b.power[k];
    if (k != 4 && k != 39 && k != 310) others = std::max(others, b.amplitude[k]);
  }
  EXPECT_LT(others, 1e-12);
  // Parseval: the band powers add up to the variance of the record about its mean.
  double mean = 0, variance = 0;
  for (double v : x) mean += v / n;
  for (double v : x) variance += (v - mean) * (v - mean) / n;
  EXPECT_NEAR(total, variance, 1e-12);
  // The edges: (k + 1)·df − df/2, the last band half as wide.
  EXPECT_NEAR(b.edges[0], df / 2, 1e-15);
  EXPECT_NEAR(b.edges[n / 2] - b.edges[n / 2 - 1], df / 2, 1e-12);
}

TEST(HarmonicBands, ConstantAndAlternatingSignals) {
  const int n = 64;
  std::vector<double> c(n, 3.0), alt(n);
  for (int j = 0; j < n; ++j) alt[j] = j % 2 ? -1.25 : 1.25;
  const HarmonicBands bc = BandsOf(c, 1.0);
  for (double a : bc.amplitude) EXPECT_NEAR(a, 0.0, 1e-13);
  const HarmonicBands ba = BandsOf(alt, 1.0);
  EXPECT_NEAR(ba.amplitude[n / 2 - 1], 2.5, 1e-13);  // 2A in the last band
  for (int k = 0; k + 1 < n / 2; ++k) EXPECT_NEAR(ba.amplitude[k], 0.0, 1e-13);
}

// White noise: the band powers, summed onto octave bands, share the variance in proportion to the
// number of harmonics each octave holds, and the octave sums add up to Parseval's total.
TEST(BandSums, OctaveSumsOfWhiteNoiseAndBandShares) {
  const int n = 1 << 16;
  std::mt19937 rng(5);
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<double> x(static_cast<std::size_t>(n));
  for (double& v : x) v = g(rng);
  const double step = 1e-3;  // 1 kHz sampling: harmonics up to 500 Hz, df = 1000/65536 Hz
  const HarmonicBands b = BandsOf(x, step);
  const std::vector<double> octaves = {b.edges[0], 15.625, 31.25, 62.5, 125, 250, b.edges[n / 2]};
  std::vector<double> sums(octaves.size() - 1);
  SumOverBands(b.bandCount, b.edges.data(), b.power.data(), static_cast<int>(sums.size()), octaves.data(), sums.data());
  double total = 0, bandTotal = 0, mean = 0, variance = 0;
  for (double s : sums) total += s;
  for (double p : b.power) bandTotal += p;
  for (double v : x) mean += v / n;
  for (double v : x) variance += (v - mean) * (v - mean) / n;
  EXPECT_NEAR(total, bandTotal, 1e-9 * bandTotal);
  // Parseval: the harmonics below half the sampling rate hold their variance; the scaling 2/N of the
  // transform doubles the harmonic at half the sampling rate, so its power counts twice its variance.
  EXPECT_NEAR(bandTotal - b.power[n / 2 - 1] / 2, variance, 1e-9 * variance);
  // Each octave holds a share of the variance in proportion to its width (flat spectrum): within the
  // statistical scatter of its number of harmonics (at least 1000 of them: a few per cent).
  const double width = octaves.back() - octaves.front();
  for (std::size_t i = 1; i < sums.size(); ++i) {
    const double expected = variance * (octaves[i + 1] - octaves[i]) / width;
    EXPECT_NEAR(sums[i], expected, 0.1 * expected) << "octave " << i;
  }

  // BandShare on a small set: the whole range, a part of one band, reversed and outside ranges.
  const double e[] = {0, 1, 3, 4};
  const double v[] = {2, 4, 1};
  EXPECT_DOUBLE_EQ(BandShare(3, e, v, 0, 4), 7.0);
  EXPECT_DOUBLE_EQ(BandShare(3, e, v, 1.5, 2.0), 1.0);   // a quarter of band 1
  EXPECT_DOUBLE_EQ(BandShare(3, e, v, 0.5, 3.5), 1 + 4 + 0.5);
  EXPECT_DOUBLE_EQ(BandShare(3, e, v, -5, 10), 7.0);     // parts outside the edges count nothing
  EXPECT_EQ(BandShare(3, e, v, 2, 1), 0.0);
  EXPECT_EQ(BandShare(3, e, v, 4, 9), 0.0);
  EXPECT_EQ(BandShare(3, e, v, -3, 0), 0.0);
}

TEST(ResampleUniform, GridsOfTheTableAndBetweenItsPoints) {
  const double x[] = {0, 1, 2, 3};
  const double y[] = {0, 1, 0, 1};
  double out[7] = {};
  // A grid equal to the abscissas reproduces the ordinates.
  EXPECT_DOUBLE_EQ(ResampleUniform(4, x, y, 0, 3, 4, out), 1.0);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(out[i], y[i]);
  // A finer grid interpolates linearly on the segment that holds each point.
  ResampleUniform(4, x, y, 0, 3, 5, out);
  const double expected[] = {0, 0.75, 0.5, 0.25, 1.0};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i], expected[i], 1e-15) << i;
  // A start strictly between two abscissas takes the upper ordinate.
  ResampleUniform(4, x, y, 0.5, 2.5, 3, out);
  EXPECT_DOUBLE_EQ(out[0], 1.0);
  EXPECT_DOUBLE_EQ(out[1], 0.5);
  // Past the last abscissa the last ordinate holds (no division by a vanishing interval).
  ResampleUniform(4, x, y, 2, 5, 4, out);
  EXPECT_DOUBLE_EQ(out[2], 1.0);
  EXPECT_DOUBLE_EQ(out[3], 1.0);
  // from = to, or a single point: nothing written, step 0.
  out[0] = -7;
  EXPECT_EQ(ResampleUniform(4, x, y, 1, 1, 5, out), 0.0);
  EXPECT_EQ(ResampleUniform(4, x, y, 0, 3, 1, out), 0.0);
  EXPECT_EQ(out[0], -7);
  // LocateAbscissa: below, above and from a hint.
  EXPECT_EQ(LocateAbscissa(4, x, 2, -1), 0);
  EXPECT_EQ(LocateAbscissa(4, x, 0, 9), 3);
  EXPECT_EQ(LocateAbscissa(4, x, 1, 1.5), 2);
  EXPECT_EQ(LocateAbscissa(4, x, 3, 0.5), 3);
  EXPECT_EQ(LocateAbscissa(4, x, 0, std::nan("")), 0);
}

TEST(SynthesizeRealization, OneBandIsASineOfTheBandsAmplitudeAndSeedsRepeat) {
  const double edges[] = {10.0, 10.5};  // rad/s
  const double density[] = {2.0};
  const int n = 4001;
  std::vector<double> v(n), t(n), v2(n), t2(n);
  SynthesizeRealization(123, 1, edges, density, 0.0, 40.0, n, v.data(), t.data());
  SynthesizeRealization(123, 1, edges, density, 0.0, 40.0, n, v2.data(), t2.data());
  EXPECT_EQ(v, v2);
  EXPECT_DOUBLE_EQ(t[1], 0.01);
  // Amplitude √(2·S·Δ) = √2 at ω = 10.25: fit a and b of a·sin ωt + b·cos ωt by least squares.
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (int j = 0; j < n; ++j) {
    const double s = std::sin(10.25 * t[j]), c = std::cos(10.25 * t[j]);
    ss += s * s;
    cc += c * c;
    sc += s * c;
    ys += v[j] * s;
    yc += v[j] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  EXPECT_NEAR(std::hypot(a, b), std::sqrt(2.0), 1e-9);
  for (int j = 0; j < n; ++j) EXPECT_NEAR(v[j], a * std::sin(10.25 * t[j]) + b * std::cos(10.25 * t[j]), 1e-9);
}
