// The vibration load on a body against closed forms: sines of known amplitude in known third-octave
// bands give their RMS, weighted RMS and limit ratios by the band tables; the FFT size, the limit curves
// and the band spectrum of a record.
#include "spectra/Vibration.h"

#include "expressions/Table.h"
#include "tests/spectra/SpectraTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>
#include <functional>
#include <numbers>

namespace velto::test {
namespace {

using velto::spectra::VibrationActionOnBody;
using velto::spectra::VibrationExposure;
constexpr double kPiVibration = std::numbers::pi;

Table Record(int rows, double span, const std::function<double(double)>& a) {
  Table t(2, rows, false);
  for (int i = 0; i < rows; ++i) {
    const double time = span * i / (rows - 1);
    const double row[2] = {time, a(time)};
    t.AddRow(row);
  }
  return t;
}

TEST_F(SpectraTest, VibrationFftSizeAndRecordChecks) {
  VibrationActionOnBody v;
  const Table ten = Record(10001, 10, [](double) { return 0.0; });
  struct Case {
    int perPeriod;
    double upper, span;
    int rows, expected;
  } cases[] = {
      {8, 90, 10, 10001, 8192},  // m = 7200
      {1, 1, 8192, 9000, 16384}, // m = 8192 exactly: the power must exceed it
      {1, 1, 1, 3, 4},           // m = 1
      {1, 1, 3, 3, 4},           // m = 3
      {8, 90, 0.005, 3, 0},      // shorter than one period of the upper frequency
  };
  for (const Case& c : cases) {
    const Table t = Record(c.rows, c.span, [](double) { return 0.0; });
    GetInfoDesk()->SetTop(0);
    EXPECT_EQ(v.SetData(c.perPeriod, c.upper, &t, nullptr, nullptr), c.expected) << c.span;
  }
  // 3 s sampled every 0.5 ms: too short (30), but enough samples (no 29); the analysis goes on.
  const Table shortRecord = Record(6001, 3, [](double) { return 0.0; });
  GetInfoDesk()->SetTop(0);
  EXPECT_EQ(v.SetData(8, 90, nullptr, nullptr, &shortRecord), 4096);
  ASSERT_EQ(DeskMessages().size(), 1u);
  EXPECT_EQ(DeskMessages()[0].group, 1300);
  EXPECT_EQ(DeskMessages()[0].number, 30);
  // 10 s sampled at 500 Hz: fewer than one sample per millisecond (29) only.
  const Table sparse = Record(5001, 10, [](double) { return 0.0; });
  GetInfoDesk()->SetTop(0);
  EXPECT_EQ(v.SetData(8, 90, &sparse, nullptr, nullptr), 8192);
  ASSERT_EQ(DeskMessages().size(), 1u);
  EXPECT_EQ(DeskMessages()[0].number, 29);
  // One row, or no record at all.
  const Table one = Record(2, 10, [](double) { return 0.0; });
  Table empty(2, 0, false);
  GetInfoDesk()->SetTop(0);
  EXPECT_EQ(v.SetData(8, 90, &empty, nullptr, nullptr), 0);
  EXPECT_EQ(DeskMessages().back().number, 31);
  GetInfoDesk()->SetTop(0);
  EXPECT_EQ(v.SetData(8, 90, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(DeskMessages().empty());
  // Records of different spans are a program error.
  const Table nineAndHalf = Record(9501, 9.5, [](double) { return 0.0; });
  EXPECT_EQ(ProgError([&] { v.SetData(8, 90, &ten, &nineAndHalf, &ten); }), "VibrationActionOnBody::SetData - dtx!=dty");
}

// Records on the resampling grid itself (T = 10 s, N = 8192): a sine at a harmonic of the grid falls
// whole into one third-octave band.
TEST_F(SpectraTest, VibrationExposureOfSinesInKnownBands) {
  const int n = 8192;
  const double T = 10, df = (n - 1) / (n * T);
  const Table z = Record(n, T, [&](double t) { return std::sin(2 * kPiVibration * 40 * df * t); });  // 3.9995 Hz, band 7
  const Table x = Record(n, T, [&](double t) { return std::sin(2 * kPiVibration * 32 * df * t); });  // 3.1996 Hz, band 6
  VibrationActionOnBody v;
  VibrationExposure e;
  ASSERT_EQ(v.SetData(8, 90, nullptr, nullptr, &z), n);
  v.ComputeExposure(n, e);
  const double r = std::sqrt(0.5);
  EXPECT_NEAR(e.Az_rms, r, 1e-9);
  EXPECT_NEAR(e.Uz, r, 1e-9);  // vertical weight 1 at 4 Hz
  EXPECT_NEAR(e.U, r, 1e-9);
  EXPECT_NEAR(e.rUz_tiredness, r / 0.315, 1e-8);
  EXPECT_NEAR(e.rUz_safety, r / 0.315 / 2, 1e-8);
  EXPECT_NEAR(e.rUz_comfort, r / 0.315 * 3.15, 1e-8);
  EXPECT_EQ(e.Ax_rms, 0.0);
  EXPECT_EQ(e.Ux, 0.0);
  EXPECT_EQ(e.rUy_comfort, 0.0);

  VibrationExposure h;
  ASSERT_EQ(v.SetData(8, 90, &x, nullptr, nullptr), n);
  v.ComputeExposure(n, h);
  EXPECT_NEAR(h.Ax_rms, r, 1e-9);
  EXPECT_NEAR(h.Ux, 0.63 * r, 1e-9);           // horizontal weight 0.63 at 3.15 Hz
  EXPECT_NEAR(h.U, 1.4 * 0.63 * r, 1e-9);      // only x: U = 1.4·Ux
  EXPECT_NEAR(h.rUx_tiredness, r / 0.365, 1e-8);  // the horizontal limit of band 6 is 0.365
  EXPECT_EQ(h.Uz, 0.0);

  // Two tones on z in bands 3 (1.6 Hz, weight 0.63) and 13 (16 Hz, weight 0.5): the weighted RMS adds
  // the weighted band values in squares.
  const Table two = Record(n, T, [&](double t) {
    return 2 * std::sin(2 * kPiVibration * 16 * df * t) + 0.5 * std::cos(2 * kPiVibration * 160 * df * t);
  });
  VibrationExposure w;
  ASSERT_EQ(v.SetData(8, 90, nullptr, nullptr, &two), n);
  v.ComputeExposure(n, w);
  const double a1 = 2 * r, a2 = 0.5 * r;
  EXPECT_NEAR(w.Az_rms, std::hypot(a1, a2), 1e-9);
  EXPECT_NEAR(w.Uz, std::hypot(0.63 * a1, 0.5 * a2), 1e-9);
  EXPECT_NEAR(w.rUz_tiredness, std::max(a1 / 0.5, a2 / 0.63), 1e-8);

  // The same vertical sine sampled at 1 kHz (10001 rows) and resampled: within 3e-4.
  const Table fine = Record(10001, T, [&](double t) { return std::sin(2 * kPiVibration * 40 * df * t); });
  VibrationExposure f;
  ASSERT_EQ(v.SetData(8, 90, nullptr, nullptr, &fine), n);
  v.ComputeExposure(n, f);
  EXPECT_NEAR(f.Az_rms, r, 3e-4);
  EXPECT_NEAR(f.Uz, r, 3e-4);
}

// A record of eight tones off the harmonics (leakage over neighbouring bands included), 1 kHz over 10 s:
// the exposure computed independently with numpy (tests/data/spectra/make_exposure_reference.py).
TEST_F(SpectraTest, VibrationExposureAgreesWithAnIndependentComputation) {
  std::ifstream in(DataPath("spectra/exposure_reference.txt"));
  ASSERT_TRUE(in);
  struct Tone {
    double f, a, phase;
  };
  std::vector<Tone> tones;
  std::map<std::string, double> expected;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string word;
    ls >> word;
    if (word == "tone") {
      Tone t{};
      ls >> t.f >> t.a >> t.phase;
      tones.push_back(t);
    } else if (word == "z" || word == "x") {
      std::string what;
      double v = 0;
      ls >> what >> v;
      expected[word + " " + what] = v;
    }
  }
  ASSERT_EQ(tones.size(), 8u);
  ASSERT_EQ(expected.size(), 6u);
  const Table record = Record(10001, 10, [&](double t) {
    double a = 0;
    for (const Tone& tone : tones) a += tone.a * std::sin(2 * kPiVibration * tone.f * t + tone.phase);
    return a;
  });
  VibrationActionOnBody v;
  VibrationExposure e;
  const int n = v.SetData(8, 90, &record, nullptr, &record);
  ASSERT_EQ(n, 8192);
  v.ComputeExposure(n, e);
  EXPECT_NEAR(e.Az_rms, expected["z rms"], 1e-12);
  EXPECT_NEAR(e.Uz, expected["z weighted"], 1e-12);
  EXPECT_NEAR(e.rUz_tiredness, expected["z tiredness"], 1e-11);
  EXPECT_NEAR(e.Ax_rms, expected["x rms"], 1e-12);
  EXPECT_NEAR(e.Ux, expected["x weighted"], 1e-12);
  EXPECT_NEAR(e.rUx_tiredness, expected["x tiredness"], 1e-11);
  EXPECT_NEAR(e.U, std::sqrt(1.96 * e.Ux * e.Ux + e.Uz * e.Uz), 1e-12);
}

TEST_F(SpectraTest, VibrationLimitCurvesAndBandSpectrum) {
  const Table z = Record(4001, 10, [](double t) { return std::sin(2 * kPiVibration * 4 * t); });
  VibrationActionOnBody v;
  v.SetData(8, 90, nullptr, nullptr, &z);
  // Index 6 is the table; index 0 ×1/0.112, index 8 ×0.05/0.112; comfort at 4 Hz (band 7) = 0.1 m/s².
  Table tired = v.GetLimitCurve(1, 6);
  ASSERT_EQ(tired.GetRowCount(), 21);
  for (int b = 0; b < 21; ++b) {
    EXPECT_NEAR(*tired(0, b), VibrationActionOnBody::kNominal[b], 1e-12);
    EXPECT_NEAR(*tired(1, b), VibrationActionOnBody::kVerticalLimits[b], 1e-12);
  }
  EXPECT_NEAR(*v.GetLimitCurve(1, 0)(1, 7), 0.315 / 0.112, 1e-12);
  EXPECT_NEAR(*v.GetLimitCurve(1, 8)(1, 7), 0.315 * 0.05 / 0.112, 1e-12);
  EXPECT_NEAR(*v.GetLimitCurve(2, 6)(1, 7), 0.1, 1e-12);
  EXPECT_NEAR(*v.GetLimitCurve(0, 6)(1, 7), 0.63, 1e-12);
  EXPECT_EQ(std::string(v.GetLimitCurve(2, 6).GetName(1).ToUtf8()), "Comfort limit (8 h)");
  EXPECT_EQ(std::string(v.GetLimitCurve(0, 8).GetName(1).ToUtf8()), "Safety limit (24 h)");
  // The band spectrum: 84 rows in bands, 21 for the envelope, drawn at the nominal third-octave centres
  // 2^((b − 1)/3) Hz (1 Hz for band 1, 4 Hz for band 7); the 4 Hz sine lies in the band centred at 4 Hz.
  const int n = v.SetData(8, 90, nullptr, nullptr, &z);
  Table bands = v.GetSpectrum(n, 21, 0);
  EXPECT_EQ(bands.GetRowCount(), 84);
  EXPECT_EQ(std::string(bands.GetName(1).ToUtf8()), "Az_rms");
  Table envelope = v.GetSpectrum(n, 21, 1);
  ASSERT_EQ(envelope.GetRowCount(), 21);
  const double r = std::cbrt(2.0);
  for (int b = 0; b < 21; ++b) EXPECT_NEAR(*envelope(0, b), std::pow(2.0, (b - 1) / 3.0), 1e-12) << b;
  EXPECT_NEAR(*envelope(0, 1), 1.0, 1e-12);
  EXPECT_NEAR(*envelope(0, 7), 4.0, 1e-12);
  Table lines = v.GetSpectrum(n, 21, 2);
  ASSERT_EQ(lines.GetRowCount(), 63);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(*lines(0, 3 * 7 + k), 4.0, 1e-12) << k;
  EXPECT_NEAR(*lines(1, 3 * 7 + 1), *envelope(1, 7), 1e-12);
  EXPECT_NEAR(*bands(0, 4 * 7), 4.0 / std::sqrt(r), 1e-12);  // the lower edge of that band
  EXPECT_NEAR(*envelope(1, 7), std::sqrt(0.5), 2e-3);
  // No record: empty tables.
  v.SetData(8, 90, nullptr, nullptr, nullptr);
  EXPECT_EQ(v.GetSpectrum(n, 21, 0).GetRowCount(), 0);
  EXPECT_EQ(v.GetLimitCurve(1, 6).GetRowCount(), 0);
}

}  // namespace
}  // namespace velto::test
