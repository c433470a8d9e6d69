// The numerical core of the spectral analysis: a radix-2 FFT of complex and real sequences, the
// resampling of a tabulated curve onto an equidistant grid, harmonic bands with their four measures
// (amplitude, RMS, power, spectral density), the redistribution of band quantities onto the bands of
// another scale and the synthesis of a random realisation from band densities.
//
// All routines work on plain arrays of doubles whose lengths are passed separately and keep no state.
//
// Packed real spectrum: a real sequence of N values (N a power of two) and its transform share one array
// of N values: a(0) = F(0), a(1) = F(N/2) (both real), a(2k) = Re F(k) and a(2k+1) = Im F(k) for
// k = 1 .. N/2 − 1, with F(k) = Σ x(j)·e^(+2πi·jk/N) (positive exponent).
#pragma once

#include <vector>

namespace velto::spectra {

// Z(k) = Σ z(j)·e^(sign·2πi·jk/M) in place over M complex values stored as (re, im) pairs; no scaling.
void ComplexFFT(double* data, int m, int sign);
// sign +1: the N real values become their packed spectrum; sign −1: a packed spectrum becomes N/2 times
// the real sequence it came from. N is a power of two, at least 8 in use.
void RealFFT(double* data, int n, int sign);
// destination = packed spectrum of (2/N)·source; the source is unchanged. With this factor |F(k)| is the
// amplitude of a sinusoid at harmonic k.
void ForwardRealFFT(int n, const double* source, double* destination);
// destination = the inverse of a copy of the packed source; after ForwardRealFFT it gives the samples back.
void InverseRealFFT(int n, const double* source, double* destination);

// An index into n ascending abscissas: 0 when value ≤ x(0) (or unordered), n − 1 when value ≥ x(n−1),
// else the first i from the hint on (from 0 when the hint is out of range) with value ≤ x(i); 0 when
// there is none from there on.
int LocateAbscissa(int n, const double* x, int hint, double value);
// The curve (x, y) on `count` equidistant points from `from` to `to` into out: the first point takes the
// ordinate of the first abscissa not below `from`; every later point lies on the chord from the previous
// output point to the first table point at or beyond it. Returns the step, or 0 (out untouched) when
// count ≤ 1 or the step is zero.
double ResampleUniform(int n, const double* x, const double* y, double from, double to, int count, double* out);
inline double LinearBlend(double a, double b, double t) { return (1 - t) * a + t * b; }

// The harmonic bands of one transformed signal of N samples: half = N/2 bands, band k holding harmonic
// k + 1 centred on its frequency and df = 1/(N·step) wide (the last one df/2 wide).
struct HarmonicBands {
  int bandCount = 0;
  std::vector<double> edges;  // bandCount + 1, ascending, in cycles per unit of the sample spacing
  std::vector<double> re, im;
  std::vector<double> power;      // |F|²/2
  std::vector<double> amplitude;  // |F|
  std::vector<double> rms;        // |F|/√2
  std::vector<double> density;    // power / band width
};

// Edges, re and im of the record from a packed spectrum of 2·half values; `allocate` sizes the arrays.
void BuildHarmonicBands(int half, double step, const double* packed, HarmonicBands& bands, bool allocate);
// power, amplitude, rms and density from re, im and edges.
void ComputeBandMeasures(HarmonicBands& bands, bool allocate);
// The part of the band values (each spread evenly over its band) that falls between lo and hi.
double BandShare(int count, const double* edges, const double* values, double lo, double hi);
// out(i) = BandShare over scale band i, for i = 0 .. m − 1.
void SumOverBands(int count, const double* edges, const double* values, int m, const double* scaleEdges, double* out);

// One random realisation from band densities: edges are angular frequencies (m + 1), densities per unit
// of angular frequency (m); n points from start over duration into times and values. Seed 0 takes the
// clock. One draw (0 .. 32767) per band gives its phase.
void SynthesizeRealization(unsigned seed, int m, const double* edges, const double* densities, double start,
                           double duration, int n, double* values, double* times);

}  // namespace velto::spectra
