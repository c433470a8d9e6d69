#include "spectra/Fourier.h"

#include "spectra/RealFFT.h"
#include "spectra/Scales.h"
#include "spectra/Spectrum.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "numerics/Tolerance.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velto::spectra {

namespace {

constexpr double kTwoPi = 2 * 3.141592653589793;
// The argument column turns back within the range of the transformation (group 5400).
constexpr int kMsgArgumentTurnsBack = 97;

// The rows of a two-column table as written, rising in the argument when `reverse` reads them from the end.
void ReadRows(const Table& t, bool reverse, std::vector<double>& x, std::vector<double>& y) {
  auto& table = const_cast<Table&>(t);
  const int rows = t.N_st(1);
  x.resize(static_cast<std::size_t>(rows));
  y.resize(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    const int r = reverse ? rows - 1 - i : i;
    x[i] = *table(0, r);
    y[i] = *table(1, r);
  }
}

double UnitSize(const kvstring& text) { return ConvertFromUnitText(text, 1.0); }

}  // namespace

void ScaleToUnitText(const kvstring& unitText, double factor, int count, double* values) {
  double u = UnitSize(unitText);
  if (!(u > 0) || !std::isfinite(u)) u = 1.0;
  for (int i = 0; i < count; ++i) values[i] = values[i] * factor / u;
}

bool BandSpectrumOfTable(int n, const Table& table, double from, double to, bool angular, int kind,
                         SpectrumInfo& spectrum) {
  std::vector<double> x, y, a(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n));
  ReadRows(table, !(to > from), x, y);
  const double dt = ResampleUniform(static_cast<int>(x.size()), x.data(), y.data(), from, to, n, a.data());
  const int m = spectrum.bandCount;
  if (dt == 0.0) {
    std::fill(spectrum.bandValues.begin(), spectrum.bandValues.end(), 0.0);
  } else {
    ForwardRealFFT(n, a.data(), b.data());
    HarmonicBands bands;
    BuildHarmonicBands(n / 2, dt, b.data(), bands, true);
    ComputeBandMeasures(bands, true);
    SumOverBands(bands.bandCount, bands.edges.data(), bands.power.data(), m, spectrum.bandEdges.data(),
                 spectrum.bandValues.data());
  }
  spectrum.kinds[0] = kVariance;
  if (kind != kVariance) ConvertValueKind(spectrum, kind);
  if (angular) {
    for (double& e : spectrum.bandEdges) e *= kTwoPi;
    if (kind == kDensity)
      for (double& v : spectrum.bandValues) v /= kTwoPi;
  }
  return true;
}

FourierTransformation::FourierTransformation() = default;
FourierTransformation::~FourierTransformation() = default;

void FourierTransformation::SetPointExponent(int k) {
  pointExponent = k;
  Invalidate();
}
void FourierTransformation::SetArgumentKind(int kind) {
  argumentKind = kind;
  Invalidate();
}
void FourierTransformation::SetValueKind(int kind) {
  valueKind = kind;
  Invalidate();
}
void FourierTransformation::SetRange(double from, double to) {
  rangeFrom = from;
  rangeTo = to;
  Invalidate();
}
void FourierTransformation::SetSource(const Table& table) {
  source = table;
  Invalidate();
}

bool FourierTransformation::SetScale(OmegaSpectrum* s) {
  std::vector<double> edges;
  const bool given = s && s->GetBandEdges(edges) && edges.size() >= 2;
  ResizeBands(scale, given ? static_cast<int>(edges.size()) - 1 : 0);
  if (given) {
    std::copy(edges.begin(), edges.end(), scale.bandEdges.begin());
    scale.units[2] = s->GetUnits() ? *s->GetUnits() : saUnits{};
  }
  Invalidate();
  return given || !s;
}

void FourierTransformation::Invalidate() {
  fourierResult = Table();
  fourierReady = false;
}

saUnits FourierTransformation::GetFrequencyUnits() const {
  const saUnits* u = source.GetNColumns() > 0 ? source.GetColumnUnits(0) : nullptr;
  return u ? saUnits{}.Divide(*u) : saUnits{};
}

bool FourierTransformation::CheckRows(const char* who) {
  if (source.GetNColumns() < 2 || source.N_st(0) != source.N_st(1)) ReportError(kvstring(who));
  return true;
}

double FourierTransformation::Resample(std::vector<double>& a) {
  const double lo = std::min(rangeFrom, rangeTo), hi = std::max(rangeFrom, rangeTo);
  const int n = static_cast<int>(PowInt(2.0, pointExponent));
  std::vector<double> x, y;
  ReadRows(source, !(rangeTo > rangeFrom), x, y);
  a.assign(static_cast<std::size_t>(n), 0.0);
  return ResampleUniform(static_cast<int>(x.size()), x.data(), y.data(), lo, hi, n, a.data());
}

bool FourierTransformation::GetFourier(Table& out) {
  if (fourierReady) {
    out = fourierResult;
    return true;
  }
  const double lo = std::min(rangeFrom, rangeTo), hi = std::max(rangeFrom, rangeTo);
  const double range[2] = {lo, hi};
  if (source.GetNColumns() >= 2 && !source.IsMonotonic(0, range)) {
    GetInfoDesk()->Add(5400, kMsgArgumentTurnsBack);
    return false;
  }
  CheckRows("mvkFourierTransformation::GetFourier");
  Table t(2, 0, false);
  t.SetNames(nullptr);
  t.SetName(0, source.GetName(0));
  if (const saUnits* u = source.GetColumnUnits(0)) t.SetsaUnits(0, *u);
  t.SetsaUnits(0, source.GetUnitText(0));
  if (const saUnits* u = source.GetColumnUnits(1)) t.SetsaUnits(1, *u);
  t.SetsaUnits(1, source.GetUnitText(1));
  t.SetName(1, kvstring("Fourier_") + source.GetName(1));
  std::vector<double> a;
  const double dt = Resample(a);
  const int n = static_cast<int>(a.size());
  // A range of no length gives a table without rows.
  if (dt != 0.0) {
    std::vector<double> b(a.size());
    ForwardRealFFT(n, a.data(), b.data());
    InverseRealFFT(n, b.data(), a.data());
    for (int i = 0; i < n; ++i) {
      const double row[2] = {lo + i * dt, a[i]};
      t.AddRow(row);
    }
  }
  fourierResult = t;
  fourierReady = true;
  out = t;
  return true;
}

bool FourierTransformation::GetSpectrum(Table& out, int curveForm) {
  CheckRows("mvkFourierTransformation::GetSpectrum");
  Table t(2, 0, false);
  t.SetNames(nullptr);
  t.SetName(1, kvstring("spectrum_") + source.GetName(1));
  const saUnits argUnits = source.GetColumnUnits(0) ? *source.GetColumnUnits(0) : saUnits{};
  const saUnits valUnits = source.GetColumnUnits(1) ? *source.GetColumnUnits(1) : saUnits{};
  kvstring name;
  if (argumentKind == kAngularFrequency) {
    saUnits angle;
    angle.angle = 1;
    t.SetsaUnits(0, angle.Divide(argUnits));
    t.SetName(0, LoadResString(name, 394));
  } else {
    t.SetsaUnits(0, saUnits{}.Divide(argUnits));
    t.SetName(0, LoadResString(name, 393));
  }
  // Sizes in SI of the source's units: the frequency per written argument unit in Hz, and the value
  // factors that bring the band values to SI.
  const double xs = UnitSize(source.GetUnitText(0)), ys = UnitSize(source.GetUnitText(1));
  const double frequencyFactor = IsZero(xs - 1) || !(xs > 0) ? 1.0 : 1.0 / xs;
  saUnits u1 = valUnits;
  double valueFactor = ys;
  if (valueKind == kDensity) {
    u1 = valUnits.Multiply(valUnits).Divide(*t.GetColumnUnits(0));
    valueFactor = ys * ys / frequencyFactor;  // per written frequency unit -> per Hz
  } else if (valueKind == kVariance) {
    u1 = valUnits.Multiply(valUnits);
    valueFactor = ys * ys;
  }
  t.SetsaUnits(1, u1);

  const double lo = std::min(rangeFrom, rangeTo), hi = std::max(rangeFrom, rangeTo);
  const double range[2] = {lo, hi};
  if (!source.IsMonotonic(0, range)) {
    GetInfoDesk()->Add(5400, kMsgArgumentTurnsBack);
    return false;
  }
  std::vector<double> a;
  const double dt = Resample(a);
  if (dt == 0.0) {
    // A range of no length has no harmonics: an empty spectrum.
    SpectrumInfo r(0);
    r.kinds[0] = r.kinds[1] = static_cast<std::int16_t>(valueKind);
    r.kinds[2] = r.kinds[3] = static_cast<std::int16_t>(argumentKind);
    WriteCurve(r, t, curveForm);
    t.SetSpectrum(r);
    out = t;
    return true;
  }
  const int n = static_cast<int>(a.size());
  std::vector<double> b(a.size());
  ForwardRealFFT(n, a.data(), b.data());
  HarmonicBands bands;
  BuildHarmonicBands(n / 2, dt, b.data(), bands, true);
  ComputeBandMeasures(bands, true);

  SpectrumInfo r(0);
  if (scale.bandCount > 0) {
    r = scale;
    // Scale edges in SI (Hz, or rad/s) to cycles per written argument unit like the harmonic edges.
    for (double& e : r.bandEdges) e = e / frequencyFactor / (argumentKind == kAngularFrequency ? kTwoPi : 1.0);
    r.kinds[0] = kVariance;
    SumOverBands(bands.bandCount, bands.edges.data(), bands.power.data(), r.bandCount, r.bandEdges.data(),
                 r.bandValues.data());
    r.kinds[2] = r.kinds[3] = static_cast<std::int16_t>(argumentKind);
    if (valueKind != kVariance) {
      ConvertValueKind(r, valueKind);
      r.kinds[1] = static_cast<std::int16_t>(valueKind);
    }
  } else {
    const std::vector<double>* v = &bands.amplitude;
    if (valueKind == kRms) v = &bands.rms;
    if (valueKind == kVariance) v = &bands.power;
    if (valueKind == kDensity) v = &bands.density;
    SetBands(r, bands.bandCount, argumentKind, bands.edges.data(), valueKind, v->data());
    r.kinds[1] = static_cast<std::int16_t>(valueKind);
    r.kinds[3] = static_cast<std::int16_t>(argumentKind);
  }
  ScaleToUnitText(t.GetUnitText(0), frequencyFactor, r.bandCount + 1, r.bandEdges.data());
  ScaleToUnitText(t.GetUnitText(1), valueFactor, r.bandCount, r.bandValues.data());
  if (argumentKind == kAngularFrequency) {
    for (double& e : r.bandEdges) e *= kTwoPi;
    if (valueKind == kDensity)
      for (double& v : r.bandValues) v /= kTwoPi;
  }
  WriteCurve(r, t, curveForm);
  t.SetSpectrum(r);
  out = t;
  return true;
}

}  // namespace velto::spectra
