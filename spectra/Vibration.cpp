#include "spectra/Vibration.h"

#include "spectra/Fourier.h"
#include "spectra/Spectrum.h"

#include "expressions/Table.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "numerics/Tolerance.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace velto::spectra {

const double VibrationActionOnBody::kNominal[kBands] = {0.8, 1,  1.25, 1.6, 2,  2.5, 3.15, 4,  5,  6.3, 8,
                                                        10,  12.5, 16, 20,  25, 31.5, 40, 50, 63, 80};
const double VibrationActionOnBody::kVerticalLimits[kBands] = {0.71,  0.63, 0.56, 0.5, 0.45, 0.4, 0.355,
                                                               0.315, 0.315, 0.315, 0.315, 0.4, 0.5, 0.63,
                                                               0.8,   1.0,  1.25, 1.6, 2.0, 2.5, 3.15};
// Band 6 (3.15 Hz) is 0.365, as tabulated.
const double VibrationActionOnBody::kHorizontalLimits[kBands] = {0.224, 0.224, 0.224, 0.224, 0.224, 0.28, 0.365,
                                                                 0.45,  0.56,  0.71,  0.9,   1.12,  1.4,  1.8,
                                                                 2.24,  2.8,   3.55,  4.5,   5.6,   7.1,  9.0};
const double VibrationActionOnBody::kVerticalWeights[kBands] = {0.45, 0.5, 0.56, 0.63, 0.71, 0.8,  0.9,
                                                                1,    1,   1,    1,    0.8,  0.63, 0.5,
                                                                0.4,  0.315, 0.25, 0.2, 0.16, 0.125, 0.1};
const double VibrationActionOnBody::kHorizontalWeights[kBands] = {1,    1,     1,    1,     1,    0.8,   0.63,
                                                                  0.5,  0.4,   0.315, 0.25, 0.2,  0.16,  0.125,
                                                                  0.1,  0.08,  0.063, 0.05, 0.04, 0.0315, 0.025};
const double VibrationActionOnBody::kDurationFactors[9] = {1, 0.75, 0.625, 0.425, 0.25, 0.184, 0.112, 0.068, 0.05};

namespace {

constexpr double kThirdOctave = 1.2599210498948732;  // 2^(1/3)

// Times as written in the record (seconds).
double FirstTime(const Table& t) { return *const_cast<Table&>(t)(0, 0); }
double LastTime(const Table& t) { return *const_cast<Table&>(t)(0, t.N_st(0) - 1); }

void Desk(int number) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Add(1300, number);
}

// Units of the current unit system for a dimension: its unit text read back.
saUnits CurrentUnits(const saUnits& dimension) { return saUnits::FromText(dimension.GetUnitsText()); }

// The duration label at position d of text 408 ("label;label;..."); the last one past the end.
kvstring DurationLabel(int d) {
  kvstring text;
  LoadResString(text, 408);
  std::string s = text.str(), last;
  int i = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t end = s.find(';', pos);
    if (end == std::string::npos) break;
    last = s.substr(pos, end - pos);
    if (i == d) return kvstring(last.c_str());
    ++i;
    pos = end + 1;
  }
  return kvstring(last.c_str());
}

void BandsAt(SpectrumInfo& s, double firstCentre, int count) {
  ResizeBands(s, count);
  for (int i = 0; i <= count; ++i) s.bandEdges[i] = firstCentre * std::pow(kThirdOctave, i - 0.5);
}

}  // namespace

VibrationActionOnBody::VibrationActionOnBody() {
  std::copy(kVerticalLimits, kVerticalLimits + kBands, verticalLimits);
  std::copy(kHorizontalLimits, kHorizontalLimits + kBands, horizontalLimits);
}

int VibrationActionOnBody::SetData(int a, double x, const Table* X, const Table* Y, const Table* Z) {
  tables[0] = X;
  tables[1] = Y;
  tables[2] = Z;
  if (!X && !Y && !Z) return 0;
  double T = 0;
  int n = 0;
  bool first = true;
  for (const Table* t : tables) {
    if (!t) continue;
    const int r = t->GetNColumns() > 0 ? t->N_st(0) : 0;
    if (r <= 0) {
      Desk(31);
      return 0;
    }
    const double Ti = LastTime(*t) - FirstTime(*t);
    if (first) {
      T = Ti;
      n = r;
      first = false;
    } else {
      if (!IsZero(T) && !IsZero(T - Ti)) ReportError(kvstring("VibrationActionOnBody::SetData - dtx!=dty"));
      T = Ti;
      n = std::min(n, r);
    }
  }
  if (n < 2 || 1 / x > T) {
    Desk(31);
    return 0;
  }
  if (T < 4.0) Desk(30);
  if (std::ceil(1000 * T) > n) Desk(29);
  const double m = std::ceil(a * T * x);
  if (m < 1) {
    Desk(31);
    return 0;
  }
  // The smallest power of two above m, at least 4; sizes past 2^26 are not analysed.
  int k = 2;
  while (k < 27 && std::ldexp(1.0, k) <= m) ++k;
  if (k >= 27) {
    Desk(31);
    return 0;
  }
  return 1 << k;
}

void VibrationActionOnBody::ComputeExposure(int n, VibrationExposure& out) {
  if (!tables[0] && !tables[1] && !tables[2]) return;
  double rms[3] = {0, 0, 0}, weighted[3] = {0, 0, 0}, tired[3] = {0, 0, 0}, safe[3] = {0, 0, 0},
         comfort[3] = {0, 0, 0};
  for (int axis = 0; axis < 3; ++axis) {
    const Table* t = tables[axis];
    if (!t) continue;
    SpectrumInfo s(0);
    BandsAt(s, 0.8, kBands);
    BandSpectrumOfTable(n, *t, FirstTime(*t), LastTime(*t), false, kRms, s);
    const double* w = axis == 2 ? kVerticalWeights : kHorizontalWeights;
    const double* L = axis == 2 ? verticalLimits : horizontalLimits;
    double sum = 0, wsum = 0;
    for (int b = 0; b < kBands; ++b) {
      const double ab = s.bandValues[b];
      sum += ab * ab;
      wsum += (w[b] * ab) * (w[b] * ab);
      const double u = ab / L[b];
      tired[axis] = std::max(tired[axis], u);
      safe[axis] = std::max(safe[axis], 0.5 * u);
      comfort[axis] = std::max(comfort[axis], 3.15 * u);
    }
    rms[axis] = std::sqrt(sum);
    weighted[axis] = std::sqrt(wsum);
  }
  out.Ax_rms = rms[0];
  out.Ay_rms = rms[1];
  out.Az_rms = rms[2];
  out.Ux = weighted[0];
  out.Uy = weighted[1];
  out.Uz = weighted[2];
  out.U = std::sqrt(1.96 * out.Ux * out.Ux + 1.96 * out.Uy * out.Uy + out.Uz * out.Uz);
  out.rUx_tiredness = tired[0];
  out.rUy_tiredness = tired[1];
  out.rUz_tiredness = tired[2];
  out.rUx_safety = safe[0];
  out.rUy_safety = safe[1];
  out.rUz_safety = safe[2];
  out.rUx_comfort = comfort[0];
  out.rUy_comfort = comfort[1];
  out.rUz_comfort = comfort[2];
}

Table VibrationActionOnBody::MakeLimitTable(int kind, const double* L, std::int16_t d) {
  Table t(2, 0, false);
  kvstring c0, title;
  LoadResString(c0, 393);
  LoadResString(title, kind == 0 ? 398 : kind == 1 ? 396 : 397);
  t.SetName(0, c0);
  t.SetName(1, title + kvstring(" (") + DurationLabel(d) + kvstring(")"));
  t.SetsaUnits(0, CurrentUnits(saUnits(1.0, 0, 0, -1, 0, 0, 0, 0)));
  t.SetsaUnits(1, CurrentUnits(saUnits(1.0, 0, 1, -2, 0, 0, 0, 0)));
  const double f0 = *t.Factor(0), f1 = *t.Factor(1);
  const int index = d < 0 ? 0 : d > 8 ? 8 : d;
  const double factor = kDurationFactors[index] / 0.112;
  for (int b = 0; b < kBands; ++b) {
    const double v = kind == 0 ? 2 * L[b] : kind == 1 ? L[b] : L[b] / 3.15;
    const double row[2] = {kNominal[b] / f0, v * factor / f1};
    t.AddRow(row);
  }
  return t;
}

Table VibrationActionOnBody::GetLimitCurve(int kind, std::int16_t d) {
  Table result;
  if (tables[0]) result = MakeLimitTable(kind, horizontalLimits, d);
  if (tables[1]) result = MakeLimitTable(kind, horizontalLimits, d);
  if (tables[2]) result = MakeLimitTable(kind, verticalLimits, d);
  return result;
}

Table VibrationActionOnBody::GetSpectrum(int n, int bandCount, std::int16_t form) {
  Table result(2, 0, false);
  int axis = -1;
  for (int i = 0; i < 3; ++i)
    if (tables[i]) axis = i;
  if (axis < 0) return result;
  static const char* const titles[3] = {"Ax_rms", "Ay_rms", "Az_rms"};
  SpectrumInfo s(0);
  BandsAt(s, 0.7937005259840998, bandCount);
  kvstring c0;
  LoadResString(c0, 393);
  result.SetName(0, c0);
  result.SetName(1, kvstring(titles[axis]));
  result.SetsaUnits(0, CurrentUnits(saUnits(1.0, 0, 0, -1, 0, 0, 0, 0)));
  result.SetsaUnits(1, CurrentUnits(saUnits(1.0, 0, 1, -2, 0, 0, 0, 0)));
  const double f0 = *result.Factor(0), f1 = *result.Factor(1);
  const Table& t = *tables[axis];
  BandSpectrumOfTable(n, t, FirstTime(t), LastTime(t), false, kRms, s);
  Table curve(2, 0, false);
  WriteCurve(s, curve, form);
  // The envelope and the lines stand at the nominal third-octave centres 2^((b - 1)/3) Hz, the geometric
  // middles of the band edges, not at the arithmetic middles the general curve writer uses.
  const int perBand = form == 1 ? 1 : form == 2 ? 3 : 0;
  for (int i = 0; i < curve.GetRowCount(); ++i) {
    double x = *curve(0, i);
    if (perBand) {
      const int b = i / perBand;
      x = std::sqrt(s.bandEdges[b] * s.bandEdges[b + 1]);
    }
    const double row[2] = {x / f0, *curve(1, i) / f1};
    result.AddRow(row);
  }
  return result;
}

}  // namespace velto::spectra
