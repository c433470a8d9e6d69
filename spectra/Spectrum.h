// Operations on the description of a spectrum (SpectrumInfo, kept by a table): setting and resizing the
// bands, converting the band values between the four kinds and the edges between frequency and angular
// frequency, and writing the bands into a two-column table as one of three curve forms.
//
// The kind words of the description: kinds[0] the value kind now, kinds[1] the value kind chosen for
// display, kinds[2] the argument kind now, kinds[3] the argument kind chosen for display.
#pragma once

#include <cstdint>

struct SpectrumInfo;
class Table;

namespace velto::spectra {

// Value kinds: the band values relate through the band variance P (Δ the band width).
enum ValueKind : std::int16_t {
  kAmplitude = 0,  // A, P = A²/2
  kRms = 1,        // R, P = R²
  kVariance = 2,   // P
  kDensity = 3,    // D, P = D·Δ
};
// Argument kinds of the edges.
enum ArgumentKind : std::int16_t { kFrequency = 0, kAngularFrequency = 1 };
// Curve forms of WriteCurve.
enum CurveForm : std::int16_t { kBands = 0, kEnvelope = 1, kLines = 2 };

// Replaces both arrays by copies of the given ones (n + 1 edges, n values) and sets the count, the
// argument kind and the value kind.
void SetBands(SpectrumInfo& s, int n, int argumentKind, const double* edges, int valueKind, const double* values);
// n + 1 edges and n values (zeros) for n > 0; no bands for n ≤ 0.
void ResizeBands(SpectrumInfo& s, int n);
// The values to the target kind through the band variance; the current kind becomes target. An unknown
// current kind leaves the values as they are.
void ConvertValueKind(SpectrumInfo& s, int target);
// The edges (and densities) to the target argument: ×2π towards angular frequency, a density ÷2π, so
// that density times band width keeps the band variance.
void ConvertArgumentKind(SpectrumInfo& s, int target);
// Stores the form and appends its rows to a two-column table: per band (edge, 0), (edge, v),
// (next edge, v), (next edge, 0) for bands (and any unknown form); (centre, v) for the envelope;
// (centre, 0), (centre, v), (centre, 0) for lines.
void WriteCurve(SpectrumInfo& s, Table& table, int form);

}  // namespace velto::spectra
