// The diagram's commands against hand-computed ranges: zoom and one-step moves, scroll-bar ranges and
// positions, and the axis bands the mouse picks.
#include "plots/TableDiagram.h"

#include "platform/WinGdi.h"

#include <gtest/gtest.h>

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
