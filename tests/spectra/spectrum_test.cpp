// Spectrum descriptions, the frequency scales read from the project text, and the Fourier transformation
// of tables against closed forms.
#include "spectra/Fourier.h"
#include "spectra/Scales.h"
#include "spectra/Spectrum.h"

#include "tests/spectra/SpectraTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

namespace velto::test {
namespace {

using namespace velto::spectra;
constexpr double kPi = std::numbers::pi;

TEST(SpectrumInfoOps, ValueAndArgumentConversionsAndCurveForms) {
  const double edges[] = {1, 2, 2.5};
  const double amplitudes[] = {2, 4};
  SpectrumInfo s(0);
  SetBands(s, 2, kFrequency, edges, kAmplitude, amplitudes);
  ConvertValueKind(s, kRms);
  EXPECT_NEAR(s.bandValues[0], std::sqrt(2.0), 1e-15);
  EXPECT_EQ(s.kinds[0], kRms);
  ConvertValueKind(s, kAmplitude);
  EXPECT_NEAR(s.bandValues[0], 2.0, 1e-15);
  EXPECT_NEAR(s.bandValues[1], 4.0, 1e-15);
  // Density over bands of width 1 and 0.5: variance 2 and 8 -> densities 2 and 16; back to variance.
  ConvertValueKind(s, kDensity);
  EXPECT_NEAR(s.bandValues[0], 2.0, 1e-15);
  EXPECT_NEAR(s.bandValues[1], 16.0, 1e-14);
  // To angular frequency: edges ×2π, densities ÷2π; the band variance (density × width) is kept.
  ConvertArgumentKind(s, kAngularFrequency);
  EXPECT_NEAR(s.bandEdges[0], 2 * kPi, 1e-14);
  EXPECT_NEAR(s.bandEdges[1], 4 * kPi, 1e-14);
  EXPECT_NEAR(s.bandValues[0], 2.0 / (2 * kPi), 1e-15);
  EXPECT_NEAR(s.bandValues[0] * (s.bandEdges[1] - s.bandEdges[0]), 2.0, 1e-14);
  ConvertArgumentKind(s, kFrequency);
  EXPECT_NEAR(s.bandEdges[1], 2.0, 1e-15);
  EXPECT_NEAR(s.bandValues[0], 2.0, 1e-14);
  ConvertValueKind(s, kVariance);
  EXPECT_NEAR(s.bandValues[1], 8.0, 1e-14);
  // To the current kinds: nothing changes.
  const std::vector<double> before = s.bandValues;
  ConvertValueKind(s, kVariance);
  ConvertArgumentKind(s, kFrequency);
  EXPECT_EQ(s.bandValues, before);

  // Curve forms: 8 rows for two bands, 6 for lines, 2 at the centres for the envelope.
  struct Form {
    int form, rows;
  } forms[] = {{kBands, 8}, {kLines, 6}, {kEnvelope, 2}, {7, 8}};
  for (const Form& f : forms) {
    Table t(2, 0, false);
    WriteCurve(s, t, f.form);
    EXPECT_EQ(t.GetRowCount(), f.rows) << f.form;
    EXPECT_EQ(s.drawMode, f.form);
    if (f.form == kEnvelope) {
      EXPECT_DOUBLE_EQ(*t(0, 1), 2.25);
      EXPECT_DOUBLE_EQ(*t(1, 1), 8.0);
    }
    if (f.form == kBands) {
      EXPECT_DOUBLE_EQ(*t(0, 5), 2.0);
      EXPECT_DOUBLE_EQ(*t(1, 5), 8.0);
      EXPECT_DOUBLE_EQ(*t(1, 7), 0.0);
    }
  }
  // A copy has arrays of its own.
  SpectrumInfo copy = s;
  copy.bandValues[0] = 99;
  EXPECT_NE(s.bandValues[0], 99);
  ResizeBands(copy, 0);
  EXPECT_EQ(copy.bandCount, 0);
  EXPECT_TRUE(copy.bandEdges.empty());
}

// The layouts of the linear and logarithmic scales, read from the project text.
TEST_F(SpectraTest, ComputedScaleLayouts) {
  struct Case {
    const char* text;
    std::vector<double> edges;  // empty: the count and two values are checked below
    int count;
    double first, last;
  };
  const double r3 = std::pow(2.0, 1.0 / 3);
  std::vector<double> third(21);
  for (int i = 0; i <= 20; ++i) third[i] = std::pow(2.0, i / 3.0);
  std::vector<double> octave = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};
  const Case cases[] = {
      {"linear( bounds:, 0 [Hz], upperBound = 100 [Hz], frequencyStep = 10 [Hz] )", {}, 11, 0, 100},
      {"linear( bounds:, 0 [Hz], upperBound = 104 [Hz], frequencyStep = 10 [Hz] )", {}, 12, 0, 110},
      {"linear( bounds:, 0 [Hz], upperBound = 100.4 [Hz], frequencyStep = 10 [Hz] )", {}, 11, 0, 100},
      {"linear( simpleMean:, 10 [Hz], upperBound = 100 [Hz], bandsN = 10 )", {}, 11, 5, 105},
      {"linear( bounds:, 1 [Hz], upperBound = 1000 [Hz], bandsN = 100 )", {}, 101, 1, 1000},
      {"linear( bounds:, 2 [Hz], upperBound_rel = 5, bandsN = 4 )", {2, 4, 6, 8, 10}, 5, 2, 10},
      {"linear( bounds:, 5 [Hz], upperBound = 5 [Hz], bandsN = 3 )", {5, 5, 5, 5}, 4, 5, 5},
      {"logarithmic( bounds:, 1 [Hz], upperBound = 100 [Hz], octaveParameter = 3 )", third, 21, 1,
       std::pow(2.0, 20 / 3.0)},
      {"logarithmic( simpleMean:, 1 [Hz], upperBound = 100 [Hz], octaveParameter = 3 )", {}, 22, 1 / std::sqrt(r3),
       std::pow(2.0, 20 / 3.0) * std::sqrt(r3)},
      {"logarithmic( bounds:, 1 [Hz], upperBound = 1000 [Hz], octaveParameter = 1 )", octave, 11, 1, 1024},
      {"logarithmic( bounds:, 3 [Hz], upperBound = 48 [Hz], bandsN = 1 )", {3, 48}, 2, 3, 48},
      {"logarithmic( bounds:, 1 [Hz], upperBound = 16 [Hz], bandsN = 4 )", {1, 2, 4, 8, 16}, 5, 1, 16},
  };
  for (const Case& c : cases) {
    NewProject();
    ASSERT_EQ(Read(std::string("spectralScale s=") + c.text + ";\n"), 0) << c.text;
    auto* s = dynamic_cast<OmegaSpectrum*>(Find("s"));
    ASSERT_NE(s, nullptr) << c.text;
    GetInfoDesk()->SetTop(0);
    EXPECT_TRUE(s->Verify()) << c.text << " " << LastMessage();
    std::vector<double> e;
    ASSERT_TRUE(s->GetBandEdges(e)) << c.text;
    ASSERT_EQ(static_cast<int>(e.size()), c.count) << c.text;
    EXPECT_NEAR(e.front(), c.first, 1e-9 * std::abs(c.last)) << c.text;
    EXPECT_NEAR(e.back(), c.last, 1e-9 * std::abs(c.last)) << c.text;
    for (std::size_t i = 0; i < c.edges.size(); ++i) EXPECT_NEAR(e[i], c.edges[i], 1e-9 * c.edges[i]) << c.text << " " << i;
    ASSERT_NE(s->GetUnits(), nullptr);
    EXPECT_TRUE(s->GetUnits()->IsSameDimension(saUnits(1.0, 0, 0, -1, 0, 0, 0, 0)));
  }
  // The linear defaults: lower 1, upper 1000, 100 bands, step 9.99.
  double lower = 1, upper = 1000, step = 0;
  int n = 100;
  OmegaSpectrumT1::LayoutBands(true, false, lower, upper, step, n);
  EXPECT_DOUBLE_EQ(step, 9.99);
}

// Verify refuses faulty parameters with the message of group 3200 that names the scale.
TEST_F(SpectraTest, ComputedScaleChecks) {
  struct Case {
    const char* text;
    int message;
  } cases[] = {
      {"linear( bounds:, 1 [Hz], upperBound = 2 [m], bandsN = 4 )", 1},
      {"linear( bounds:, 1 [Hz], upperBound = 2 [Hz], upperBound_rel = 3, bandsN = 4 )", 2},
      {"linear( bounds:, 1 [Hz], upperBound_rel = 3 [s], bandsN = 4 )", 3},
      {"linear( bounds:, 1 [Hz], upperBound = 9 [Hz], bandsN = 4 [s] )", 4},
      {"linear( bounds:, 1 [Hz], upperBound = 9 [Hz], bandsN = 4, frequencyStep = 1 [Hz] )", 5},
      {"linear( bounds:, 1 [Hz], upperBound = 9 [Hz], frequencyStep = 1 [m] )", 6},
      {"linear( simpleMean:, 1 [Hz], upperBound = 9 [Hz], bandsN = 1 )", 8},
      {"logarithmic( simpleMean:, 1 [Hz], upperBound = 9 [Hz], bandsN = 1 )", 8},
      {"logarithmic( bounds:, 1 [Hz], upperBound = 9 [Hz], bandsN = 2, octaveParameter = 3 )", 9},
      {"logarithmic( bounds:, 1 [Hz], upperBound = 9 [Hz], octaveParameter = 3 [Hz] )", 10},
      {"linear( bounds:, -1 [Hz], upperBound = 9 [Hz], bandsN = 2 )", 11},
      {"logarithmic( bounds:, 1 [Hz], bandsN = 2 )", 11},
      {"linear( bounds:, 1 [Hz], bandsN = 2 )", 12},
      {"linear( bounds:, 1 [Hz], upperBound = 9 [Hz] )", 12},
      {"linear( simpleMean:, 1 [Hz], upperBound = 9 [Hz], frequencyStep = 4 [Hz] )", 13},
      {"linear( bounds:, 10 [Hz], upperBound = 9 [Hz], bandsN = 2 )", 18},
  };
  // The reader builds what it reads: a scale that Verify refuses is refused by the reader (38), and the
  // desk holds Verify's message.
  for (const Case& c : cases) {
    NewProject();
    GetInfoDesk()->SetTop(0);
    EXPECT_EQ(Read(std::string("spectralScale s=") + c.text + ";\n"), 38) << c.text;
    EXPECT_TRUE(HasMessage(3200, c.message, "s")) << c.text << " " << LastMessage();
  }
  // An upper bound in kHz is converted into the lower bound's Hz.
  NewProject();
  ASSERT_EQ(Read("spectralScale s=linear( bounds:, 0 [Hz], upperBound = 0.1 [kHz], bandsN = 10 );\n"), 0);
  auto* s = dynamic_cast<OmegaSpectrum*>(Find("s"));
  EXPECT_TRUE(s->Verify());
  std::vector<double> e;
  ASSERT_TRUE(s->GetBandEdges(e));
  EXPECT_NEAR(e.back(), 100.0, 1e-9);
}

TEST_F(SpectraTest, ListAndTableScales) {
  ASSERT_EQ(Read("spectralScale a=array( list( 2 [Hz], 0.001 [kHz], 4 [Hz] ) );\n"), 0);
  auto scale = [this](const char* name) { return dynamic_cast<OmegaSpectrum*>(Find(name)); };
  std::vector<double> e;
  ASSERT_TRUE(scale("a")->Verify());
  ASSERT_TRUE(scale("a")->GetBandEdges(e));
  EXPECT_EQ(e, (std::vector<double>{1, 2, 4}));
  struct Refusal {
    const char* list;
    int message;
  } refusals[] = {{"list( 1 [Hz], 2 [Hz], 2 [Hz] )", 16}, {"list( 1 [Hz], 2 [m] )", 17}, {"list( 1 [Hz] )", 15}};
  for (const Refusal& r : refusals) {
    NewProject();
    GetInfoDesk()->SetTop(0);
    EXPECT_NE(Read(std::string("spectralScale b=array( ") + r.list + " );\n"), 0) << r.list;
    EXPECT_TRUE(HasMessage(3200, r.message, "b")) << r.list << " " << LastMessage();
  }

  // A table file with the edges out of order; a second verification reads it no more.
  {
    std::ofstream f("edges.tbl");
    f << "// edges\n1\nf [ Hz ]\n// f\n100\n10\n1000\n";
    std::ofstream g("two.tbl");
    g << "// two columns\n2\nf [ Hz ]\ng [ Hz ]\n// f g\n1 2\n3 4\n";
  }
  NewProject();
  ASSERT_EQ(Read("spectralScale t=table( \"edges.tbl\" );\n"), 0);
  auto* t = dynamic_cast<OmegaSpectrumT*>(Find("t"));
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->Verify());
  EXPECT_TRUE(t->Verify());
  EXPECT_EQ(t->FileReads(), 1);  // read once, when the reader built the scale
  ASSERT_TRUE(t->GetBandEdges(e));
  EXPECT_EQ(e, (std::vector<double>{10, 100, 1000}));
  GetInfoDesk()->SetTop(0);
  EXPECT_NE(Read("spectralScale w=table( \"two.tbl\" );\n"), 0);
  EXPECT_TRUE(HasMessage(3200, 14, "w")) << LastMessage();

  // A read-only table file is read. The superuser may open any file for writing, so as the superuser the
  // read runs under an unprivileged user id, for whom the file is read-only.
  namespace fs = std::filesystem;
  { std::ofstream("ro.tbl") << "// edges\n1\nf [ Hz ]\n// f\n4\n2\n8\n"; }
  fs::permissions("ro.tbl", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(fs::current_path(), fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec, fs::perm_options::add);
  NewProject();
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(seteuid(65534), 0);
  }
  const int failures = Read("spectralScale r=table( \"ro.tbl\" );\n");
  if (root) {
    ASSERT_EQ(seteuid(0), 0);
  }
  EXPECT_EQ(failures, 0) << LastMessage();
  ASSERT_NE(Find("r"), nullptr);
  ASSERT_TRUE(dynamic_cast<OmegaSpectrum*>(Find("r"))->GetBandEdges(e));
  EXPECT_EQ(e, (std::vector<double>{2, 4, 8}));
}

// ---- The Fourier transformation of tables ----

Table Curve(int n, double t0, double t1, const std::function<double(double)>& f, const char* name = "y") {
  Table t(2, n, false);
  t.SetName(0, kvstring("t"));
  t.SetName(1, kvstring(name));
  t.SetsaUnits(0, saUnits(1.0, 0, 0, 1, 0, 0, 0, 0));
  for (int i = 0; i < n; ++i) {
    const double x = t0 + (t1 - t0) * i / (n - 1);
    const double row[2] = {x, f(x)};
    t.AddRow(row);
  }
  return t;
}

TEST_F(SpectraTest, SpectrumOfACosineAtAHarmonic) {
  // On N = 1024 points over [0, T] the grid step is T/(N − 1): harmonic k lies at k/(N·dt).
  const int n = 1024;
  const double T = 10.0, dt = T / (n - 1), f0 = 37 / (n * dt), A = 0.8;
  const Table src = Curve(n, 0, T, [&](double t) { return A * std::cos(2 * kPi * f0 * t) + 3; });
  FourierTransformation ft;
  ft.SetSource(src);
  ft.SetPointExponent(10);
  ft.SetRange(0, T);
  ft.SetValueKind(kAmplitude);
  Table out;
  ASSERT_TRUE(ft.GetSpectrum(out, kEnvelope));
  ASSERT_NE(out.GetSpectrum(), nullptr);
  const SpectrumInfo frequencies = *out.GetSpectrum();
  const SpectrumInfo* s = &frequencies;
  ASSERT_EQ(s->bandCount, n / 2);
  EXPECT_NEAR(s->bandValues[36], A, 1e-9);
  EXPECT_NEAR(0.5 * (s->bandEdges[36] + s->bandEdges[37]), f0, 1e-12);
  for (int k = 0; k < s->bandCount; ++k)
    if (k != 36) {
      EXPECT_LT(s->bandValues[k], 1e-9) << k;
    }
  EXPECT_EQ(out.GetRowCount(), n / 2);
  EXPECT_EQ(std::string(out.GetName(1).c_str()), "spectrum_y");
  // Angular: the edges 2π times larger, the amplitude the same.
  ft.SetArgumentKind(kAngularFrequency);
  ASSERT_TRUE(ft.GetSpectrum(out, kBands));
  EXPECT_NEAR(out.GetSpectrum()->bandEdges[37], 2 * kPi * s->bandEdges[37], 1e-9);
  EXPECT_NEAR(out.GetSpectrum()->bandValues[36], A, 1e-9);
  EXPECT_EQ(out.GetRowCount(), 4 * (n / 2));

  // Density: its integral over the bands is the sum of the band variances, for both arguments.
  for (int arg : {kFrequency, kAngularFrequency}) {
    ft.SetArgumentKind(arg);
    ft.SetValueKind(kDensity);
    ASSERT_TRUE(ft.GetSpectrum(out, kBands));
    const SpectrumInfo d = *out.GetSpectrum();
    ft.SetValueKind(kVariance);
    ASSERT_TRUE(ft.GetSpectrum(out, kBands));
    const SpectrumInfo v = *out.GetSpectrum();
    double integral = 0, total = 0;
    for (int k = 0; k < d.bandCount; ++k) {
      integral += d.bandValues[k] * (d.bandEdges[k + 1] - d.bandEdges[k]);
      total += v.bandValues[k];
    }
    EXPECT_NEAR(integral, A * A / 2, 1e-9) << arg;
    EXPECT_NEAR(total, A * A / 2, 1e-9) << arg;
  }
}

// An argument written in milliseconds: the spectrum's frequencies come out in the unit of its frequency
// column, and the density integrates over them to the variance.
TEST_F(SpectraTest, SpectrumOfACurveOverMilliseconds) {
  const int n = 1024;
  const double T = 10000.0, dt = T / (n - 1), A = 1.5;  // ms
  const double f0 = 37 / (n * dt) * 1000;               // Hz
  Table src(2, n, false);
  src.SetNames(nullptr);
  src.SetsaUnits(0, saUnits(kvstring("ms")));
  src.SetsaUnits(0, kvstring(" [ ms ]"));
  for (int i = 0; i < n; ++i) {
    const double row[2] = {i * dt, A * std::cos(2 * kPi * f0 * i * dt / 1000)};
    src.AddRow(row);
  }
  FourierTransformation ft;
  ft.SetSource(src);
  ft.SetPointExponent(10);
  ft.SetRange(0, T);
  ft.SetValueKind(kAmplitude);
  Table out;
  ASSERT_TRUE(ft.GetSpectrum(out, kEnvelope));
  const double u0 = ConvertFromUnitText(out.GetUnitText(0), 1.0);  // the frequency column's unit in Hz
  const SpectrumInfo amplitude = *out.GetSpectrum();
  EXPECT_NEAR(amplitude.bandValues[36], A, 1e-9);
  EXPECT_NEAR(0.5 * (amplitude.bandEdges[36] + amplitude.bandEdges[37]) * u0, f0, 1e-9);
  ft.SetValueKind(kDensity);
  ASSERT_TRUE(ft.GetSpectrum(out, kBands));
  const SpectrumInfo* d = out.GetSpectrum();
  double integral = 0;
  for (int k = 0; k < d->bandCount; ++k) integral += d->bandValues[k] * (d->bandEdges[k + 1] - d->bandEdges[k]);
  EXPECT_NEAR(integral, A * A / 2, 1e-9);
}

TEST_F(SpectraTest, SpectrumSummedOverAScaleAndFailures) {
  const int n = 2048;
  const double T = 20.0, dt = T / (n - 1), df = 1 / (n * dt);
  // Two cosines: 1 at harmonic 30 (≈ 1.5 Hz), 2 at harmonic 100 (≈ 5 Hz).
  const Table src = Curve(n, 0, T, [&](double t) {
    return std::cos(2 * kPi * 30 * df * t) + 2 * std::cos(2 * kPi * 100 * df * t);
  });
  ASSERT_EQ(Read("spectralScale oct=logarithmic( bounds:, 0.5 [Hz], upperBound = 15 [Hz], octaveParameter = 1 );\n"
                 "spectralScale high=linear( bounds:, 100 [Hz], upperBound = 200 [Hz], bandsN = 4 );\n"),
            0);
  auto* oct = dynamic_cast<OmegaSpectrum*>(Find("oct"));
  ASSERT_TRUE(oct->Verify());
  FourierTransformation ft;
  ft.SetSource(src);
  ft.SetPointExponent(11);
  ft.SetRange(0, T);
  ft.SetValueKind(kVariance);
  ASSERT_TRUE(ft.SetScale(oct));
  Table out;
  ASSERT_TRUE(ft.GetSpectrum(out, kBands));
  const SpectrumInfo* s = out.GetSpectrum();
  ASSERT_EQ(s->bandCount, 5);  // 0.5-1-2-4-8-16 Hz
  // ≈1.5 Hz lies in the second octave, ≈5 Hz in the fourth: variances 1/2 and 2.
  EXPECT_NEAR(s->bandValues[1], 0.5, 1e-9);
  EXPECT_NEAR(s->bandValues[3], 2.0, 1e-9);
  EXPECT_NEAR(s->bandValues[0] + s->bandValues[2] + s->bandValues[4], 0.0, 1e-9);
  EXPECT_NEAR(s->bandEdges[5], 16.0, 1e-9);
  // Amplitudes over the same scale.
  ft.SetValueKind(kAmplitude);
  ASSERT_TRUE(ft.GetSpectrum(out, kEnvelope));
  EXPECT_NEAR(out.GetSpectrum()->bandValues[3], 2.0, 1e-9);
  // Bands above the harmonics give zeros.
  auto* high = dynamic_cast<OmegaSpectrum*>(Find("high"));
  ASSERT_TRUE(high->Verify());
  ASSERT_TRUE(ft.SetScale(high));
  ASSERT_TRUE(ft.GetSpectrum(out, kEnvelope));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out.GetSpectrum()->bandValues[k], 0.0);

  // A falling argument read from rangeFrom > rangeTo transforms like the rising curve.
  Table falling(2, n, false);
  for (int i = n - 1; i >= 0; --i) {
    const double row[2] = {*const_cast<Table&>(src)(0, i), *const_cast<Table&>(src)(1, i)};
    falling.AddRow(row);
  }
  ft.SetScale(nullptr);
  ft.SetValueKind(kAmplitude);
  ASSERT_TRUE(ft.GetSpectrum(out, kEnvelope));
  const SpectrumInfo rising = *out.GetSpectrum();
  ft.SetSource(falling);
  ft.SetRange(T, 0);
  ASSERT_TRUE(ft.GetSpectrum(out, kEnvelope));
  for (int k = 0; k < rising.bandCount; ++k) EXPECT_NEAR(out.GetSpectrum()->bandValues[k], rising.bandValues[k], 1e-12);

  // An argument that turns back within the range: (5400, 97) and no table.
  Table back = Curve(50, 0, 1, [](double t) { return t; });
  *back(0, 20) = 0.1;
  ft.SetSource(back);
  ft.SetRange(0, 1);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(ft.GetSpectrum(out, kBands));
  EXPECT_FALSE(ft.GetFourier(out));
  ASSERT_FALSE(DeskMessages().empty());
  EXPECT_EQ(DeskMessages().back().group, 5400);
  EXPECT_EQ(DeskMessages().back().number, 97);
}

TEST_F(SpectraTest, FourierTableRebuildsTheCurveAndIsKept) {
  const int n = 256;
  const Table src = Curve(n, 1, 3, [](double t) { return std::exp(-t) * std::sin(7 * t); }, "q");
  FourierTransformation ft;
  ft.SetSource(src);
  ft.SetPointExponent(8);
  ft.SetRange(1, 3);
  Table out;
  ASSERT_TRUE(ft.GetFourier(out));
  ASSERT_EQ(out.GetRowCount(), n);
  EXPECT_EQ(std::string(out.GetName(1).c_str()), "Fourier_q");
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(*out(0, i), *const_cast<Table&>(src)(0, i), 1e-12);
    EXPECT_NEAR(*out(1, i), *const_cast<Table&>(src)(1, i), 1e-13);
  }
  // Kept until a setter changes the settings: a changed source alone would not show.
  *out(1, 0) = 42;
  Table again;
  ASSERT_TRUE(ft.GetFourier(again));
  EXPECT_NE(*again(1, 0), 42);
  ft.SetRange(1, 2);
  ASSERT_TRUE(ft.GetFourier(again));
  EXPECT_NEAR(*again(0, n - 1), 2.0, 1e-12);
}

// The spring-mass-damper's position written by the program's batch line: the peak of its spectrum
// lies at the natural frequency √(k/m)/(2π) within one bin.
TEST_F(SpectraTest, SpectrumOfABatchRunsSensorTablePeaksAtTheNaturalFrequency) {
  const auto work = dir.path();
  std::filesystem::copy_file(DataPath("spectra/smd_spectrum.vlr"), work / "smd_spectrum.vlr");
  const std::string command = std::string("\"") + VELTO_TEST_PROGRAM + "\" \"[hide]\" \"" +
                              (work / "smd_spectrum.vlr").string() + "@result@1\" >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  saMapFile file(kvstring((work / "smd.tbl").string().c_str()), "r");
  Table table;
  ASSERT_TRUE(table.Read(&file));
  ASSERT_EQ(table.GetNColumns(), 2);
  ASSERT_GT(table.GetRowCount(), 1000);
  FourierTransformation ft;
  ft.SetSource(table);
  ft.SetPointExponent(11);
  const double t1 = *table(0, table.GetRowCount() - 1);
  ft.SetRange(0, t1);
  ft.SetValueKind(kAmplitude);
  Table out;
  ASSERT_TRUE(ft.GetSpectrum(out, kEnvelope));
  const SpectrumInfo* s = out.GetSpectrum();
  int peak = 0;
  for (int k = 1; k < s->bandCount; ++k)
    if (s->bandValues[k] > s->bandValues[peak]) peak = k;
  const double fn = std::sqrt(800.0 / 2.0) / (2 * kPi);
  const double df = s->bandEdges[1] - s->bandEdges[0];
  EXPECT_NEAR(0.5 * (s->bandEdges[peak] + s->bandEdges[peak + 1]), fn, df);
  EXPECT_NEAR(df, 1 / t1 * 2047.0 / 2048.0, 1e-12);
}

}  // namespace
}  // namespace velto::test
