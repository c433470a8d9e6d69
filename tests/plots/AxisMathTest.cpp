// Axis arithmetic of the diagrams against hand-computed cases: logarithmic grids, 1-2-5 linear scales with
// their labels and multipliers, logarithmic scales and labels, zoom steps and the straight-line value.
#include "plots/AxisMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace velto::plots;

namespace {

std::vector<std::string> Trimmed(const std::vector<std::string>& labels) {
  std::vector<std::string> out;
  for (const auto& l : labels) {
    const auto b = l.find_first_not_of(' ');
    out.push_back(b == std::string::npos ? std::string() : l.substr(b, l.find_last_not_of(' ') - b + 1));
  }
  return out;
}

}  // namespace

TEST(LogGrid, NearestPointsStepsAndFills) {
  struct Case {
    double ratio, base, value, expected;
  } cases[] = {{10, 1, 3, 1}, {10, 1, 6, 10}, {10, 1, 5.5, 10}, {10, 1, 0, 1e-6}, {10, 1, -5, 1e-6}, {10, 1, 100, 100},
               {2, 1, 5, 4}, {2, 1, 7, 8}};
  for (const auto& c : cases)
    EXPECT_NEAR(NearestGridPoint(c.ratio, c.base, c.value), c.expected, 1e-12 * c.expected)
        << c.ratio << " " << c.base << " " << c.value;
  EXPECT_DOUBLE_EQ(GridStepDown(100, 10, 2), 1);
  EXPECT_DOUBLE_EQ(GridStepUp(1, 2, -3), 0.125);
  std::vector<double> v;
  FillGridPoints(1, 10, 4, &v);
  EXPECT_EQ(v, (std::vector<double>{1, 10, 100, 1000}));
  EXPECT_DOUBLE_EQ((LogScaleDesc{2, 10, 1}.GridPoint(-2)), 0.02);
}

TEST(LinearScale, RangesLabelsAndMultipliers) {
  struct Case {
    Range in;
    Range out;
    std::string multiplier;
    std::string first, last;
    std::string firstRaw;
  } cases[] = {
      {{0, 0}, {-0.5, 0.5}, "", "-0.5", "0.5", " -0.5"},
      {{3, 3}, {0, 10}, "", "0", "10", "    0"},
      {{100000, 100010}, {100000, 100010}, "(100000+x)", "0", "10", "    0"},
      {{0.001, 0.002}, {0.001, 0.002}, "*10(-4)", "10", "20", "   10"},
      {{-7, 13}, {-8, 12}, "", "-8", "12", "   -8"},
      {{0, 1e6}, {0, 1e6}, "*10(5)", "0", "10", "    0"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> labels;
    std::string multiplier;
    const Range r = ScaleLinear(c.in, 10, 0, &labels, &multiplier, true);
    EXPECT_NEAR(r.low, c.out.low, 1e-9 * std::max(1.0, std::fabs(c.out.low))) << c.in.low;
    EXPECT_NEAR(r.high, c.out.high, 1e-9 * std::max(1.0, std::fabs(c.out.high))) << c.in.low;
    EXPECT_EQ(multiplier, c.multiplier) << c.in.low;
    ASSERT_EQ(labels.size(), 11u);
    EXPECT_EQ(Trimmed(labels).front(), c.first) << c.in.low;
    EXPECT_EQ(Trimmed(labels).back(), c.last) << c.in.low;
    EXPECT_EQ(labels.front(), c.firstRaw) << c.in.low;
  }
  // Every label of {0.001, 0.002}: 10 .. 20.
  std::vector<std::string> labels;
  std::string multiplier;
  ScaleLinear({0.001, 0.002}, 10, 0, &labels, &multiplier, true);
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(Trimmed(labels)[static_cast<std::size_t>(k)], std::to_string(10 + k));
  // Aligned at the maximum: the scale ends on the step above it.
  const Range up = ScaleLinear({0.3, 9.2}, 10, 1, nullptr, nullptr, false);
  EXPECT_DOUBLE_EQ(up.high, 10);
  EXPECT_DOUBLE_EQ(up.low, 0);
  // No labels asked: the buffers are cleared only.
  labels.assign(3, "x");
  ScaleLinear({0, 1}, 0, 0, &labels, &multiplier, false);
  EXPECT_EQ(labels, std::vector<std::string>(1, std::string(10, ' ')));
}

TEST(LinearScale, FitAlwaysCoversItsRange) {
  std::vector<std::string> labels;
  std::string multiplier;
  const Range r = FitLinear({0.5, 9.7}, 10, 0, &labels, &multiplier);
  EXPECT_DOUBLE_EQ(r.low, 0);
  EXPECT_DOUBLE_EQ(r.high, 10);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> mag(-8, 8), u(-1, 1);
  for (int i = 0; i < 2000; ++i) {
    const double scale = std::pow(10.0, mag(rng));
    const double a = u(rng) * scale, b = a + std::fabs(u(rng)) * scale * std::pow(10.0, -std::fabs(u(rng)) * 3);
    for (int align : {-1, 0, 1})
      for (int d : {4, 7, 10}) {
        const Range f = FitLinear({a, b}, d, align, &labels, &multiplier);
        const double step = (f.high - f.low) / d;
        EXPECT_LE(f.low, std::min(a, b) + 0.01 * step) << a << " " << b << " " << align << " " << d;
        EXPECT_GE(f.high, std::max(a, b) - 0.01 * step) << a << " " << b << " " << align << " " << d;
        // The step is 1, 2 or 5 times a power of ten.
        const double m = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        EXPECT_TRUE(std::fabs(m - 1) < 1e-6 || std::fabs(m - 2) < 1e-6 || std::fabs(m - 5) < 1e-6) << step;
      }
  }
}

TEST(LinearScale, ZoomStepsAndRounding) {
  Range in = ZoomLinearRange({0, 10}, 10, false), out = ZoomLinearRange({0, 10}, 10, true);
  EXPECT_DOUBLE_EQ(in.low, 2.5);
  EXPECT_DOUBLE_EQ(in.high, 7.5);
  EXPECT_DOUBLE_EQ(out.low, -5);
  EXPECT_DOUBLE_EQ(out.high, 15);
  // Step 2 zooms out to step 5 (factor 2.5), step 5 in to step 2 (0.4).
  out = ZoomLinearRange({0, 20}, 10, true);
  EXPECT_DOUBLE_EQ(out.high - out.low, 50);
  in = ZoomLinearRange({0, 50}, 10, false);
  EXPECT_DOUBLE_EQ(in.high - in.low, 20);
  const Range huge{0, 2e12}, tiny{0, 5e-13};
  EXPECT_DOUBLE_EQ(ZoomLinearRange(huge, 10, true).high, 2e12);
  EXPECT_DOUBLE_EQ(ZoomLinearRange(tiny, 10, false).high, 5e-13);
  EXPECT_EQ(NearestInt(2.5f), 2);
  EXPECT_EQ(NearestInt(2.6f), 3);
  EXPECT_EQ(NearestInt(-2.5f), -3);
  EXPECT_EQ(RoundToShort(2.5), 2);
  EXPECT_EQ(RoundToShort(2.6), 3);
  EXPECT_EQ(RoundToShort(-2.5), -3);
}

TEST(LogScale, RangesAndLabels) {
  std::vector<std::string> labels;
  std::string multiplier;
  int p = 0;
  Range r = ScaleLog(10, 1, {3, 500}, 2, &labels, &multiplier, &p, true);
  EXPECT_DOUBLE_EQ(r.low, 1);
  EXPECT_DOUBLE_EQ(r.high, 100);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(multiplier, "*10");
  EXPECT_EQ(labels, (std::vector<std::string>{"0.1", "1", "   10"}));
  r = ScaleLog(10, 1, {3, 500}, 10, nullptr, nullptr, &p, false);
  EXPECT_DOUBLE_EQ(r.low, 1);
  EXPECT_NEAR(r.high, 1e10, 1);
  // Twelve decades on 4 divisions: three decades a division.
  r = ScaleLog(10, 1, {1, 5e11}, 4, &labels, &multiplier, &p, true);
  EXPECT_EQ(p, 3);
  EXPECT_NEAR(r.high, 1e12, 1e-3);
  std::vector<double> q;
  FillGridPoints(0.001, 10, 7, &q);
  MakeLogTickLabels(6, 5, 1, q, {0.001, 1000}, &labels, &multiplier);
  EXPECT_EQ(multiplier, "");
  EXPECT_EQ(labels, (std::vector<std::string>{"0.001", "0.01", "0.1", "1", "   10", "  100", " 1000"}));
  FillGridPoints(1e-8, 10, 5, &q);
  MakeLogTickLabels(4, 5, 1, q, {1e-8, 1e-4}, &labels, &multiplier);
  EXPECT_EQ(multiplier, "*10(-6)");
  EXPECT_EQ(labels.front(), "0.01");
  EXPECT_EQ(labels.back(), "  100");
  MakeLogTickLabels(1, 5, 1, {3e-5, 20000}, {1, 1}, &labels, &multiplier);
  EXPECT_EQ(labels, (std::vector<std::string>{"3e-5", "2e4"}));
  // p = 2: every second of 21 points, 11 labels.
  FillGridPoints(1, 10, 21, &q);
  MakeLogTickLabels(10, 5, 2, q, {1, 1e20}, &labels, &multiplier);
  EXPECT_EQ(multiplier, "*10(10)");
  ASSERT_EQ(labels.size(), 11u);
  EXPECT_EQ(labels[5], "1");  // 1e10 / 1e10
  EXPECT_EQ(labels[4], "0.01");
}

TEST(LogScale, ZoomSteps) {
  LogScaleDesc desc{1, 10, 1};
  Range out;
  EXPECT_EQ(ZoomLogRange(desc, {1, 1e4}, 4, false, &out), 4);
  EXPECT_DOUBLE_EQ(out.high, 1e4);
  EXPECT_EQ(ZoomLogRange(desc, {1, 1e6}, 6, false, &out), 4);
  EXPECT_DOUBLE_EQ(out.low, 10);
  EXPECT_DOUBLE_EQ(out.high, 1e5);
  // Out: two decades a division around the middle point.
  EXPECT_EQ(ZoomLogRange(desc, {1, 1e6}, 6, true, &out), 6);
  EXPECT_NEAR(std::log10(out.low), 3 - 6, 1e-9);
  EXPECT_NEAR(std::log10(out.high), 3 + 6, 1e-9);
}

// Scroll ranges of logarithmic axes (decades, base = the axis's low end). The range starts d - 1 divisions
// below the grid point nearest the data's low end and ends at the first grid point past its high end.
TEST(LogScale, ScrollRanges) {
  struct Case {
    float low;
    int divisions, steps;
    double dataLow, dataHigh;
    int position, maximum, fromTop;
  };
  const Case cases[] = {
      // Start 0.01; low 1 two steps on; 1000 (past 900) five steps: under the least maximum 2*3 + 2.
      {1, 3, 1, 1, 900, 2, 8, 8 - 2 - 3 + 1},
      // Start 1e-4; low 1 four steps on; 1e6 ten steps: maximum 10 + 1.
      {1, 2, 1, 1e-3, 9e5, 4, 11, 11 - 4 - 2 + 1},
      // Two decades a division: start 0.01, low one step on, 1e12 seven steps: 7 + 2.
      {1, 2, 2, 1, 9e11, 1, 9, 9 - 1 - 2 + 1},
      // The axis starts at the range's start (1) above all the data: no position, and the search ends.
      {1, 1, 1, 0.8, 0.9, 0, 4, 4},
  };
  for (const Case& c : cases) {
    AxisScale a(c.divisions, 0);
    a.logScale = 1;
    a.low = c.low;
    a.logDesc = LogScaleDesc{1, 10, c.steps};
    int position = -7, maximum = -7;
    LogScrollRange(a, c.dataLow, c.dataHigh, false, &position, &maximum);
    EXPECT_EQ(position, c.position) << c.dataHigh;
    EXPECT_EQ(maximum, c.maximum) << c.dataHigh;
    LogScrollRange(a, c.dataLow, c.dataHigh, true, &position, &maximum);
    EXPECT_EQ(position, c.fromTop) << c.dataHigh;
    EXPECT_EQ(maximum, c.maximum) << c.dataHigh;
  }
}

TEST(LineValue, StraightLineCases) {
  EXPECT_DOUBLE_EQ(LineValueAt(1, 3, 0, 2, 1), 2);
  EXPECT_DOUBLE_EQ(LineValueAt(1, 1, 0, 2, 5), 1);
  EXPECT_DOUBLE_EQ(LineValueAt(0, 10, 0, 1, 0.25), 2.5);
  // A steep line whose c-step per a-step is below the zero: the scaled division still gives the value.
  EXPECT_NEAR(LineValueAt(0, 1e14, 0, 1, 0.5), 5e13, 1);
}
