// The Fourier transformation of tables: one curve (a two-column table of argument and value) resampled
// onto 2^k equidistant points of a range and turned into
//  - the Fourier table "Fourier_<value column>": the curve rebuilt from its transform on that grid, and
//  - the spectrum table "spectrum_<value column>": band amplitude, RMS, variance or spectral density over
//    frequency or angular frequency, harmonic by harmonic or summed into the bands of a frequency scale.
//    The table carries the bands as its spectrum description.
// A working object: made, configured and asked once per curve; it keeps the last Fourier table until a
// setter changes the settings.
//
// BandSpectrumOfTable is the lean spectrum of the vibration evaluation (no names, units or checks);
// ScaleToUnitText re-expresses SI values in the unit a unit text names.
#pragma once

#include "expressions/Table.h"

#include <memory>

class OmegaSpectrum;

namespace velto::spectra {

class FourierTransformation {
 public:
  FourierTransformation();
  ~FourierTransformation();
  FourierTransformation(const FourierTransformation&) = delete;
  FourierTransformation& operator=(const FourierTransformation&) = delete;

  // The curve is resampled onto N = 2^k points.
  void SetPointExponent(int k);
  // 0 frequency, 1 angular frequency.
  void SetArgumentKind(int kind);
  // 0 amplitude, 1 RMS, 2 variance, 3 spectral density.
  void SetValueKind(int kind);
  // The stretch of the argument to transform; from > to reads a falling argument column in reverse.
  void SetRange(double from, double to);
  // Column 0 argument, column 1 value (copied).
  void SetSource(const Table& table);
  // The bands of a scale (its edges in SI), or none (null): every harmonic is its own band. False, with
  // no bands, when the scale gives no edges.
  bool SetScale(OmegaSpectrum* scale);
  void Invalidate();
  // 1 / (units of the argument column).
  saUnits GetFrequencyUnits() const;

  // The Fourier table; false after a reported failure (an argument that turns back within the range:
  // desk (5400, 99)).
  bool GetFourier(Table& out);
  // The spectrum table in curve form 0 bands, 1 envelope, 2 lines; false as GetFourier.
  bool GetSpectrum(Table& out, int curveForm);

 private:
  // Rows of the source within the range, rising, resampled onto N points; the step, 0 when nothing was
  // done.
  double Resample(std::vector<double>& samples);
  bool CheckRows(const char* who);

  int pointExponent = 10;
  double rangeFrom = 0, rangeTo = 0;
  int argumentKind = 0;
  int valueKind = 0;
  SpectrumInfo scale;  // edges in SI (Hz, or rad/s for an angular scale)
  Table source;
  Table fourierResult;
  bool fourierReady = false;
};

// The band spectrum of a table's curve over [from, to] (rising) on N points, into the bands that the
// spectrum arrives with (edges in cycles per argument unit): band variances, then converted to `kind`;
// with `angular` the edges ×2π and densities ÷2π. Always true.
bool BandSpectrumOfTable(int n, const Table& table, double from, double to, bool angular, int kind,
                         SpectrumInfo& spectrum);

// values(i) = values(i) · factor / (size in SI of one unit of the text); an unreadable text counts as
// a unit of size 1.
void ScaleToUnitText(const kvstring& unitText, double factor, int count, double* values);

}  // namespace velto::spectra
