// The diagram's commands against hand-computed ranges: zoom and one-step moves, scroll-bar ranges and
// positions, and the axis bands the mouse picks.
#include "plots/TableDiagram.h"

#include "platform/WinGdi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace velto::plots;

namespace {

struct Surface {
  Surface(int w, int h) : dc(CreateCompatibleDC(nullptr)), bitmap(CreateCompatibleBitmap(dc, w, h)) {
    old = SelectObject(dc, bitmap);
    options.right = w;
    options.bottom = h;
    options.noBackground = 0;
  }
  ~Surface() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  PictureOptions options;
};

// x = 0 .. last in steps of 1, every data column equal to x.
std::unique_ptr<TableDiagram> Diagram(int columns, int last, Surface& s) {
  std::vector<kvstring> names(static_cast<std::size_t>(columns), kvstring("c"));
  auto d = std::make_unique<TableDiagram>(nullptr, columns, nullptr, names.data(), nullptr, false, nullptr, false);
  std::vector<double> row(static_cast<std::size_t>(columns));
  for (int i = 0; i <= last; ++i) {
    std::fill(row.begin(), row.end(), static_cast<double>(i));
    d->AddRow(row.data());
  }
  d->SetOutputOptions(s.options);
  d->Draw(s.dc);
  return d;
}

}  // namespace

TEST(DiagramCommands, ZoomAndStepMoveTheRanges) {
  Surface s(400, 300);
  auto d = Diagram(2, 10, s);
  ASSERT_FLOAT_EQ(d->XAxis()->high, 10);
  d->ZoomInX(s.dc);
  EXPECT_FLOAT_EQ(d->XAxis()->low, 2.5f);
  EXPECT_FLOAT_EQ(d->XAxis()->high, 7.5f);
  EXPECT_TRUE(d->XAxis()->userScaled);
  d->Draw(s.dc);  // a later drawing keeps the zoomed scale
  EXPECT_FLOAT_EQ(d->XAxis()->low, 2.5f);
  d->ZoomOutX(s.dc);
  EXPECT_FLOAT_EQ(d->XAxis()->low, 0);
  EXPECT_FLOAT_EQ(d->XAxis()->high, 10);
  d->StepRight(s.dc);
  EXPECT_FLOAT_EQ(d->XAxis()->low, 1);
  EXPECT_FLOAT_EQ(d->XAxis()->high, 11);
  d->StepLeft(s.dc);
  EXPECT_FLOAT_EQ(d->XAxis()->low, 0);
  // Zoomed out to {-5, 15}, then placed on the grid of its step 2: {-6, 14}.
  d->ZoomOutY(true, s.dc);
  EXPECT_FLOAT_EQ(d->YAxis(0)->low, -6);
  EXPECT_FLOAT_EQ(d->YAxis(0)->high, 14);
  d->StepUp(true, s.dc);
  EXPECT_FLOAT_EQ(d->YAxis(0)->low, -4);
  EXPECT_FLOAT_EQ(d->YAxis(0)->high, 16);
  d->AutoScaleY(true, s.dc);
  EXPECT_FLOAT_EQ(d->YAxis(0)->low, 0);
  EXPECT_FLOAT_EQ(d->YAxis(0)->high, 10);
  // A logarithmic x axis moves by whole decades.
  d->SetXScale(LogScaleDesc{1, 10, 1}, true);
  d->XAxis()->low = 1;
  d->XAxis()->high = 1e4f;
  d->XAxis()->rangeValid = true;
  d->XAxis()->userScaled = true;
  d->StepRight(s.dc);
  EXPECT_FLOAT_EQ(d->XAxis()->low, 10);
}

TEST(DiagramScrollBars, RangesPositionsAndClamping) {
  Surface s(400, 300);
  auto d = Diagram(2, 100, s);
  // A view {0, 10} of 10 divisions over data {0, 100}: step 1, start -10, end 110.
  d->SetXRange({0, 10});
  d->XAxis()->userScaled = d->XAxis()->rangeValid = true;
  d->Draw(s.dc);
  int pos, max, min, divisions, step;
  d->GetXScrollInfo(&pos, &max, &min, &divisions, &step);
  EXPECT_EQ(step, 1);
  EXPECT_EQ(pos, 10);
  EXPECT_EQ(max, 119);
  EXPECT_EQ(min, 0);
  d->SetXScrollPos(15, s.dc);
  EXPECT_FLOAT_EQ(d->XAxis()->low, 5);
  EXPECT_FLOAT_EQ(d->XAxis()->high, 15);
  // Beyond the maximum: the view ends at it (position max - divisions + 1 = 110, x from 100 to 110).
  d->SetXScrollPos(500, s.dc);
  EXPECT_FLOAT_EQ(d->XAxis()->low, 100);
  // The same position again changes nothing.
  const float low = d->XAxis()->low;
  d->SetXScrollPos(110, s.dc);
  EXPECT_FLOAT_EQ(d->XAxis()->low, low);
  // Data 100,000 division widths of 0.1 wide: several divisions a position.
  Surface s2(400, 300);
  auto e = Diagram(2, 100000, s2);
  e->SetXRange({0, 1});
  e->XAxis()->userScaled = e->XAxis()->rangeValid = true;
  e->Draw(s2.dc);
  e->GetXScrollInfo(&pos, &max, &min, &divisions, &step);
  EXPECT_EQ(step, 31);
}

TEST(DiagramPicking, AxisBands) {
  Surface s(400, 400);
  auto d = Diagram(3, 10, s);  // two data columns: separate axes at 0.175 and 0.34
  ASSERT_TRUE(d->SeparateYAxes());
  const auto X = [](double x) { return static_cast<int>(x * 400); };
  const auto Y = [](double y) { return static_cast<int>(400 - y * 400); };
  EXPECT_EQ(d->HitTestAxis(X(0.1), Y(0.5)), 0);
  EXPECT_EQ(d->HitTestAxis(X(0.25), Y(0.5)), 1);
  EXPECT_EQ(d->HitTestAxis(X(0.6), Y(0.1)), -1);
  EXPECT_EQ(d->HitTestAxis(X(0.6), Y(0.6)), -2);
}

// Division counts chosen from the data (worked by hand with the 1-2-5 steps: a scale starts at the
// step's multiple at or below the data minimum and spans divisions * step).
TEST(DiagramDivisions, ChosenForBothDirections) {
  struct Case {
    double rows[2][3];  // x, data column 0, data column 1
    bool shareUnits;
    int xDivisions, yDivisions;
    Range axis0, axis1;
  };
  const Case cases[] = {
      // x {0, 1}: 10 divisions of 0.1 fit exactly. y: column 0 {-3, 5} reaches lowest, column 1 {2, 40}
      // highest; 8 divisions give {-3, 5} in steps of 1 and {0, 40} in steps of 5, both without waste
      // (6 divisions waste 1 + 20, 7 waste 1 + 30).
      {{{0, -3, 2}, {1, 5, 40}}, false, 10, 8, {-3, 5}, {0, 40}},
      // x {-0.00001, 1}: every scale starts at 0, none covers the data: 12 divisions. y: 6 divisions of 0.5
      // fit {-1, 2} and {0, 3} exactly; the current column 0 then shares one scale with column 1 (same
      // unit) over {-1, 3}: step 1, {-1, 5}.
      {{{-0.00001, 0, -1}, {1, 3, 2}}, true, 12, 6, {-1, 5}, {-1, 2}},
  };
  for (const Case& c : cases) {
    kvstring names[3] = {kvstring("t"), kvstring("a"), kvstring("b")};
    TableDiagram d(nullptr, 3, nullptr, names, nullptr, false, nullptr, false);
    for (const auto& row : c.rows) d.AddRow(row);
    d.settings().sameUnitsShareScale = c.shareUnits;
    d.YAxis(0)->unitText = d.YAxis(1)->unitText = "[m]";
    d.ChooseDivisions();
    EXPECT_TRUE(d.rescaleFromData());
    EXPECT_EQ(d.XAxis()->divisions, c.xDivisions);
    EXPECT_EQ(d.settings().yDivisions, c.yDivisions);
    ASSERT_EQ(d.YAxis(0)->divisions, c.yDivisions);
    EXPECT_EQ(d.YAxis(1)->divisions, c.yDivisions);
    EXPECT_NEAR(d.YAxis(0)->low, c.axis0.low, 1e-6);
    EXPECT_NEAR(d.YAxis(0)->high, c.axis0.high, 1e-6);
    EXPECT_NEAR(d.YAxis(1)->low, c.axis1.low, 1e-6);
    EXPECT_NEAR(d.YAxis(1)->high, c.axis1.high, 1e-6);
  }
}

// A logarithmic axis zoomed into a band (decades from 1, a plot from 0 to the division count, so that
// division i runs from i - 1 to i): the new range runs between the boundaries just inside the band and
// gets one division per grid step.
TEST(DiagramCommands, LogZoomIntoBandByDivisions) {
  struct Case {
    int divisions, steps;
    double a, b;
    bool changed;
    int divisionsAfter;
    double low, high;
  };
  const Case cases[] = {
      // Band in divisions 2 and 5: {1e2, 1e4}, two grid steps, three divisions.
      {6, 1, 1.5, 4.5, true, 3, 1e2, 1e4},
      // Band in divisions 2 and 3: no whole division inside, the axis stays {1, 1e6}.
      {6, 1, 1.5, 2.5, false, 6, 1, 1e6},
      // Two decades a division, band in divisions 1 and 3: {1e2, 1e4}, three divisions as before.
      {3, 2, 0.5, 2.5, false, 3, 1e2, 1e4},
      // Five decades a division, band in divisions 1 and 6: twenty grid steps, at most 20 divisions.
      {6, 5, 0.5, 5.5, true, 20, 1e5, 1e25},
  };
  for (const Case& c : cases) {
    AxisScale axis(c.divisions, 0);
    axis.logScale = 1;
    axis.logDesc = LogScaleDesc{1, 10, c.steps};
    axis.low = 1;
    axis.high = c.divisions == 6 && c.steps == 1 ? 1e6f : 1e20f;
    Range r{c.a, c.b};
    EXPECT_EQ(TableDiagram::ScaleInc_logAxis(axis, c.divisions, 0, &r), c.changed) << c.a << " " << c.b;
    EXPECT_EQ(axis.divisions, c.divisionsAfter);
    EXPECT_EQ(axis.tickLabels.size(), static_cast<std::size_t>(c.divisionsAfter + 1));
    EXPECT_NEAR(std::log10(r.low), std::log10(c.low), 1e-9);
    EXPECT_NEAR(std::log10(r.high), std::log10(c.high), 1e-9);
  }
}

// Zooming out into a band squeezes the present view into it: a linear x axis {0, 10} with a band over
// the middle fifth of the plot becomes about {-20, 30} before its scaling; a logarithmic one squeezes its
// decades the same way and refuses a range that would pass 1e20; a band of no width changes nothing.
TEST(DiagramCommands, ZoomOutIntoTheBand) {
  Surface s(400, 300);
  auto d = Diagram(2, 10, s);
  double a = 0, b = 0;
  // A band over the fractions f1..f2 of the plot's width (and the middle of its height).
  const auto band = [&](double f1, double f2) {
    d->BeginDraw(s.dc);
    d->SetIsotropicWidth(0, 0, 1);
    const auto px = [&](double f) {
      return static_cast<int>(std::lround((d->plotLeft() + f * (d->plotRight() - d->plotLeft())) * 400));
    };
    d->SetBandStart(px(f1), 150);
    d->SetBandEnd(px(f2), 150);
    a = d->DeviceToLogicalX(px(f1));
    b = d->DeviceToLogicalX(px(f2));
    d->EndDraw();
  };
  const double p0 = d->plotLeft(), p1 = d->plotRight();
  band(0.4, 0.6);
  const Range raw{0 - (a - p0) * 10 / (b - a), 0 - (a - p1) * 10 / (b - a)};
  EXPECT_NEAR(raw.low, -20, 0.5);
  EXPECT_NEAR(raw.high, 30, 0.5);
  AxisScale copy = *d->XAxis();
  const Range scaled = ScaleAxis(copy, raw, true);
  const Range y{d->YAxis(0)->low, d->YAxis(0)->high};
  d->ZoomOutToBandX(s.dc);
  EXPECT_FLOAT_EQ(d->XAxis()->low, static_cast<float>(scaled.low));
  EXPECT_FLOAT_EQ(d->XAxis()->high, static_cast<float>(scaled.high));
  EXPECT_FLOAT_EQ(d->YAxis(0)->high, static_cast<float>(y.high));
  // No height: the y part of the whole command ends after its x part.
  d->ZoomOutToBand(s.dc);
  EXPECT_FLOAT_EQ(d->YAxis(0)->low, static_cast<float>(y.low));
  EXPECT_FLOAT_EQ(d->YAxis(0)->high, static_cast<float>(y.high));
  // No width: nothing changes.
  band(0.5, 0.5);
  const Range x{d->XAxis()->low, d->XAxis()->high};
  d->ZoomOutToBandX(s.dc);
  EXPECT_FLOAT_EQ(d->XAxis()->low, static_cast<float>(x.low));
  EXPECT_FLOAT_EQ(d->XAxis()->high, static_cast<float>(x.high));

  // Logarithmic {1, 1e4}: the band over the middle fifth takes its four decades, so twenty decades fill
  // the plot, about {1e-8, 1e12}; a band of a tenth would need {1e-18, 1e22} and is refused.
  d->SetXScale(LogScaleDesc{1, 10, 1}, true);
  d->XAxis()->low = 1;
  d->XAxis()->high = 1e4f;
  d->XAxis()->rangeValid = true;
  d->XAxis()->userScaled = true;
  band(0.45, 0.55);
  d->ZoomOutToBandX(s.dc);
  EXPECT_FLOAT_EQ(d->XAxis()->low, 1);
  EXPECT_FLOAT_EQ(d->XAxis()->high, 1e4f);
  band(0.4, 0.6);
  const double l = 0 - (a - p0) * 4 / (b - a), h = 0 - (a - p1) * 4 / (b - a);
  copy = *d->XAxis();
  const Range logScaled = ScaleAxis(copy, Range{std::pow(10.0, l), std::pow(10.0, h)}, true);
  d->ZoomOutToBandX(s.dc);
  EXPECT_NEAR(l, -8, 0.2);
  EXPECT_NEAR(h, 12, 0.2);
  EXPECT_NEAR(std::log10(d->XAxis()->low), std::log10(logScaled.low), 1e-5);
  EXPECT_NEAR(std::log10(d->XAxis()->high), std::log10(logScaled.high), 1e-5);
  EXPECT_LE(d->XAxis()->low, 1e-7f);
  EXPECT_GE(d->XAxis()->high, 1e11f);
}

// The current-point marker on the curve y = x (rows 0..10) of a 400 x 300 picture: a cross of the curve's
// colour at the row before the key, moved by the next key, kept by a redraw. The plot area of the layout
// (one data column, logical height 0.75): x from 0.175 u to 1 - 0.05 u, y from 0.16 u to 0.75 - 0.05 u,
// u = 0.75, y up; the cross's arms reach 3 pixels out along the diagonals.
TEST(DiagramMarker, CrossFollowsTheCurrentRecord) {
  Surface s(400, 300);
  TableDiagram::SetMarkerShown(false);
  auto d = Diagram(2, 10, s);
  ASSERT_FLOAT_EQ(d->XAxis()->low, 0);
  ASSERT_FLOAT_EQ(d->XAxis()->high, 10);
  ASSERT_FLOAT_EQ(d->YAxis(0)->low, 0);
  ASSERT_FLOAT_EQ(d->YAxis(0)->high, 10);
  const double u = 0.75, left = 0.175 * u, right = 1 - 0.05 * u, bottom = 0.16 * u, top = 0.75 - 0.05 * u;
  const auto px = [&](double v) { return static_cast<int>((left + v / 10 * (right - left)) * 400); };
  const auto py = [&](double v) { return static_cast<int>(300 - (bottom + v / 10 * (top - bottom)) * 400); };
  const COLORREF curve = RGB(200, 0, 0);
  // Arm ends off the curve (which climbs less than 45 degrees on the screen): down-right and up-left.
  const auto crossAt = [&](double v) {
    bool all = true;
    for (const int k : {-3, 3}) {
      bool hit = false;
      for (int dy = -1; dy <= 1 && !hit; ++dy)
        for (int dx = -1; dx <= 1 && !hit; ++dx) hit = GetPixel(s.dc, px(v) + k + dx, py(v) + k + dy) == curve;
      all = all && hit;
    }
    return all;
  };
  ASSERT_FALSE(crossAt(5));
  d->ShowCurrentPoint(6, s.dc);  // key 6: row 5
  EXPECT_TRUE(TableDiagram::MarkerShown());
  EXPECT_EQ(d->MarkerRow(), 6);
  EXPECT_TRUE(crossAt(5));
  d->ShowCurrentPoint(9, s.dc);  // moves: the cross at row 5 is erased
  EXPECT_FALSE(crossAt(5));
  EXPECT_TRUE(crossAt(8));
  d->Draw(s.dc);  // a redraw keeps it
  EXPECT_TRUE(crossAt(8));
  d->ShowCurrentPoint(50, s.dc);  // beyond the rows: no cross anywhere
  EXPECT_FALSE(crossAt(8));
  EXPECT_EQ(d->MarkerRow(), 50);
  TableDiagram::SetMarkerShown(false);
}

// The vertical scroll range of two separate axes: data column 0's axis {0, 10} (10 divisions, data
// {0, 10}) runs from -10 to 20 in steps of 1; column 1's axis {0, 100} over data {-50, 150} runs from
// -150 to 250 in steps of 10, which is -15 to 25 in column 0's scale. Together: 40 steps, the view's top
// 15 steps below the range's top; the maximum rounded up to whole views: 39.
TEST(DiagramScrollBars, SeparateAxesShareOneVerticalRange) {
  Surface s(400, 400);
  kvstring names[3] = {kvstring("t"), kvstring("a"), kvstring("b")};
  TableDiagram d(nullptr, 3, nullptr, names, nullptr, false, nullptr, false);
  const double rows[2][3] = {{0, 0, -50}, {1, 10, 150}};
  for (const auto& row : rows) d.AddRow(row);
  d.SetOutputOptions(s.options);
  d.Draw(s.dc);
  ASSERT_TRUE(d.SeparateYAxes());
  const Range views[2] = {{0, 10}, {0, 100}};
  for (int j = 0; j < 2; ++j) {
    ASSERT_EQ(d.YAxis(j)->divisions, 10);
    d.YAxis(j)->low = static_cast<float>(views[j].low);
    d.YAxis(j)->high = static_cast<float>(views[j].high);
  }
  d.SetScrollRange();
  int pos, max, min, divisions, step;
  d.GetYScrollInfo(&pos, &max, &min, &divisions, &step);
  EXPECT_EQ(step, 1);
  EXPECT_EQ(pos, 15);
  EXPECT_EQ(max, 39);
}
