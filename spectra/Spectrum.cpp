#include "spectra/Spectrum.h"

#include "expressions/Table.h"

#include <cmath>

namespace velto::spectra {

namespace {

constexpr double kTwoPi = 2 * 3.141592653589793;

}  // namespace

void SetBands(SpectrumInfo& s, int n, int argumentKind, const double* edges, int valueKind, const double* values) {
  ResizeBands(s, n);
  for (int i = 0; i < s.bandCount; ++i) s.bandValues[i] = values[i];
  for (int i = 0; s.bandCount > 0 && i <= s.bandCount; ++i) s.bandEdges[i] = edges[i];
  s.kinds[2] = static_cast<std::int16_t>(argumentKind);
  s.kinds[0] = static_cast<std::int16_t>(valueKind);
}

void ResizeBands(SpectrumInfo& s, int n) {
  s.bandEdges.clear();
  s.bandValues.clear();
  s.bandCount = 0;
  if (n <= 0) return;
  s.bandEdges.assign(static_cast<std::size_t>(n) + 1, 0.0);
  s.bandValues.assign(static_cast<std::size_t>(n), 0.0);
  s.bandCount = n;
}

void ConvertValueKind(SpectrumInfo& s, int target) {
  if (target == s.kinds[0]) return;
  const int n = s.bandCount;
  if (s.kinds[0] != kVariance) {
    bool known = true;
    for (int i = 0; i < n; ++i) {
      double& v = s.bandValues[i];
      switch (s.kinds[0]) {
        case kAmplitude: v = v * v * 0.5; break;
        case kRms: v = v * v; break;
        case kDensity: v = v * (s.bandEdges[i + 1] - s.bandEdges[i]); break;
        default: known = false; break;
      }
    }
    if (!known) return;
    s.kinds[0] = kVariance;
  }
  if (target == kVariance) return;
  s.kinds[0] = static_cast<std::int16_t>(target);
  for (int i = 0; i < n; ++i) {
    double& v = s.bandValues[i];
    switch (target) {
      case kAmplitude: v = std::sqrt(v) * 1.4142135623730951; break;
      case kRms: v = std::sqrt(v); break;
      case kDensity: v = v / (s.bandEdges[i + 1] - s.bandEdges[i]); break;
      default: break;
    }
  }
}

void ConvertArgumentKind(SpectrumInfo& s, int target) {
  if (target == s.kinds[2]) return;
  const double f = target ? kTwoPi : 1 / kTwoPi;
  for (double& e : s.bandEdges) e *= f;
  if (s.kinds[0] == kDensity)
    for (double& v : s.bandValues) v /= f;
  s.kinds[2] = static_cast<std::int16_t>(target);
}

void WriteCurve(SpectrumInfo& s, Table& table, int form) {
  s.drawMode = form;
  for (int i = 0; i < s.bandCount; ++i) {
    const double a = s.bandEdges[i], b = s.bandEdges[i + 1], v = s.bandValues[i];
    const double c = (a + b) * 0.5;
    auto row = [&table](double x, double y) {
      const double r[2] = {x, y};
      table.AddRow(r);
    };
    if (form == kEnvelope) {
      row(c, v);
    } else if (form == kLines) {
      row(c, 0);
      row(c, v);
      row(c, 0);
    } else {
      row(a, 0);
      row(a, v);
      row(b, v);
      row(b, 0);
    }
  }
}

}  // namespace velto::spectra
