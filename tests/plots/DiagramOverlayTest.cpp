// Tables laid over a diagram: the diagram becomes a list of tables sharing the x axis, its columns map
// onto the tables, the new curves are drawn in the default colours at the pixels the layout gives, x
// units of another dimension are refused before anything changes, and unit changes convert the values.
#include "plots/TableDiagram.h"

#include "desk/VeltoError.h"
#include "model/Units.h"
#include "platform/WinGdi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace velto::plots;

namespace {

class OverlayCanvas {
 public:
  OverlayCanvas(int w, int h) : w_(w), h_(h), dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateCompatibleBitmap(dc_, w, h)) {
    old_ = SelectObject(dc_, bitmap_);
  }
  ~OverlayCanvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  bool Near(int x, int y, COLORREF c) const {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (GetPixel(dc_, x + dx, y + dy) == c) return true;
    return false;
  }
  void Draw(TableDiagram& d) const {
    PictureOptions o;
    o.right = w_;
    o.bottom = h_;
    o.noBackground = 0;
    d.SetOutputOptions(o);
    d.Draw(dc_, std::string());
    d.ResetOutputOptions();
  }
  int w_, h_;

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

// A table of an x column in `xUnit` and data columns f_k(x) = x + 10 k (k = 1 .. dataColumns), x = 0..10.
Table Ramp(int dataColumns, const char* xUnit, double slope = 1.0) {
  Table t(dataColumns + 1, 0, false);
  std::vector<double> row(static_cast<std::size_t>(dataColumns) + 1);
  for (int i = 0; i <= 10; ++i) {
    row[0] = i;
    for (int k = 1; k <= dataColumns; ++k) row[static_cast<std::size_t>(k)] = slope * i + 10.0 * (k - 1);
    t.AddRow(row.data());
  }
  std::vector<saUnits> units(static_cast<std::size_t>(dataColumns) + 1, saUnits("m"));
  units[0] = saUnits(xUnit);
  t.SetColumnUnits(units.data());
  t.SetName(0, kvstring("x"));
  for (int k = 1; k <= dataColumns; ++k) t.SetName(k, kvstring("f" + std::to_string(k)));
  return t;
}

std::unique_ptr<TableDiagram> DiagramOf(const Table& t) {
  std::vector<PenStyle> pens(static_cast<std::size_t>(t.GetNColumns()), PenStyle{RGB(0, 0, 255), 0, 0.0});
  return std::make_unique<TableDiagram>(nullptr, t.GetNColumns(), pens.data(), nullptr, nullptr, t, nullptr);
}

}  // namespace

TEST(DiagramOverlay, OwnCurvesAndTheNewTableBecomeOneTablePerCurve) {
  auto d = DiagramOf(Ramp(2, "s"));
  d->overDraw(Ramp(3, "s", 2.0), false, false);
  // Two own curves, then one table per data column of the laid table.
  ASSERT_EQ(d->Tables().size(), 5u);
  EXPECT_EQ(d->GetNColumns(), 6);
  EXPECT_EQ(d->GetRowCount(), 11);
  for (int m = 1; m <= 5; ++m) EXPECT_EQ(d->N_st(m), 11) << m;
  // Column m of the list: its table's values, against that table's x.
  EXPECT_DOUBLE_EQ(d->Value(2, 4), 4 + 10.0);
  EXPECT_DOUBLE_EQ(d->Value(3, 4), 8.0);
  EXPECT_DOUBLE_EQ(d->Value(5, 4), 8 + 20.0);
  EXPECT_DOUBLE_EQ(d->X(5, 7), 7.0);
  EXPECT_EQ(d->GetColumnName(4).str(), "f2");
  EXPECT_EQ(d->XAxis()->name, "x");
  // Rows past a table's last row read its last row.
  EXPECT_DOUBLE_EQ(d->Value(1, 40), 10.0);
  // Columns the list does not hold are program errors with their texts.
  EXPECT_THROW(d->Value(6, 0), VeltoProgException);
  EXPECT_THROW(d->X(0, 0), VeltoProgException);
  EXPECT_THROW(d->N_st(9), VeltoProgException);
  // A further overlay only appends tables; a curve without rows and without a name is dropped when the
  // diagram first becomes a list.
  kvstring names[2] = {kvstring(""), kvstring("")};
  TableDiagram empty(nullptr, 2, nullptr, names, nullptr, false, nullptr, false);
  empty.overDraw(Ramp(1, "s"), false, false);
  EXPECT_EQ(empty.Tables().size(), 1u);
  EXPECT_EQ(empty.GetNColumns(), 2);
}

TEST(DiagramOverlay, AppendedColumnsJoinTheOwnTable) {
  auto d = DiagramOf(Ramp(1, "s"));
  d->overDraw(Ramp(2, "s", 3.0), true, false);
  EXPECT_TRUE(d->Tables().empty());
  ASSERT_EQ(d->GetNColumns(), 4);
  EXPECT_DOUBLE_EQ(d->Value(2, 3), 9.0);
  EXPECT_DOUBLE_EQ(d->Value(3, 3), 19.0);
  EXPECT_EQ(d->GetColumnName(3).str(), "f2");
  ASSERT_NE(d->YAxis(2), nullptr);
  // An empty diagram takes the x column too.
  kvstring names[2] = {kvstring("t"), kvstring("y")};
  TableDiagram empty(nullptr, 2, nullptr, names, nullptr, false, nullptr, false);
  empty.overDraw(Ramp(1, "s"), true, false);
  ASSERT_EQ(empty.GetNColumns(), 2);
  EXPECT_DOUBLE_EQ(empty.X(1, 4), 4.0);
  EXPECT_DOUBLE_EQ(empty.Value(1, 4), 4.0);
}

TEST(DiagramOverlay, LaidCurveDrawnInTheNextDefaultColourWhereTheScaleSays) {
  auto d = DiagramOf(Ramp(1, "s"));
  // y = 10 - x over the own y = x: two separate axes, each scaled {0, 10}.
  Table down(2, 0, false);
  for (int i = 0; i <= 10; ++i) {
    const double row[2] = {static_cast<double>(i), 10.0 - i};
    down.AddRow(row);
  }
  const saUnits units[2] = {saUnits("s"), saUnits("m")};
  down.SetColumnUnits(units);
  d->overDraw(down, false, false);
  ASSERT_TRUE(d->SeparateYAxes() || d->GetNColumns() == 3);
  OverlayCanvas c(640, 480);
  c.Draw(*d);
  ASSERT_TRUE(d->SeparateYAxes());
  const COLORREF second = RGB(200, 0, 0);  // the second colour of the default sequence
  const double lh = 480.0 / 640, u = lh;
  const double left = ((0.01 + 0.05 + 0.01 + 5 * 0.019) * 2 + 0.01) * u;
  const double bottom = (0.05 + 0.05 + 0.01 + 0.04 + 0.01) * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
  const auto px = [&](double x) { return static_cast<int>(std::floor((left + x / 10 * (right - left)) * 640 + 0.5)); };
  const auto py = [&](double y) { return static_cast<int>(std::floor(480 - (bottom + y / 10 * (top - bottom)) * 640 + 0.5)); };
  for (const double x : {1.0, 3.0, 5.5, 9.0}) {
    EXPECT_TRUE(c.Near(px(x), py(10 - x), second)) << "laid curve at x " << x;
    EXPECT_TRUE(c.Near(px(x), py(x), RGB(0, 0, 255))) << "own curve at x " << x;
  }
}

TEST(DiagramOverlay, XUnitsOfAnotherDimensionRefusedBeforeAnyChange) {
  auto d = DiagramOf(Ramp(1, "s"));
  d->overDraw(Ramp(1, "s"), false, false);
  ASSERT_EQ(d->GetNColumns(), 3);
  try {
    d->overDraw(Ramp(1, "m"), false, false);
    ADD_FAILURE() << "metres over seconds were taken";
  } catch (const VeltoProgException& e) {
    EXPECT_EQ(e.Text(), "TableDiagram.overDraw:не совпадают единицы у х-координаты"_kv);
  }
  EXPECT_EQ(d->GetNColumns(), 3);
  EXPECT_EQ(d->Tables().size(), 2u);
  // Minutes are a time too.
  d->overDraw(Ramp(1, "min"), false, false);
  EXPECT_EQ(d->GetNColumns(), 4);
}

TEST(DiagramOverlay, AxesKindsDivisionsAndComputingSurviveTheRebuild) {
  auto d = DiagramOf(Ramp(2, "s"));
  d->SetXScale(LogScaleDesc{1.0, 10.0, 1}, false);
  d->SetYScale(1, LogScaleDesc{2.0, 10.0, 1}, false);
  d->SetXDivisions(6);
  d->settings().autoScale = true;
  d->resetComputingCol(0);
  d->overDraw(Ramp(1, "s"), false, false);
  ASSERT_EQ(d->GetNColumns(), 4);
  EXPECT_EQ(d->XAxis()->logScale, 1);
  // One logarithmic data axis makes all of them logarithmic; a new column takes data column 0's grid.
  for (int j = 0; j < 3; ++j) EXPECT_EQ(d->YAxis(j)->logScale, 1) << j;
  EXPECT_DOUBLE_EQ(d->YAxis(1)->logDesc.base, 2.0);
  EXPECT_DOUBLE_EQ(d->YAxis(2)->logDesc.base, 1.0);
  EXPECT_EQ(d->XAxis()->divisions, 6);
  EXPECT_TRUE(d->settings().autoScale);
  EXPECT_FALSE(d->IsComputingCol(0));
  EXPECT_TRUE(d->IsComputingCol(1));
  EXPECT_FALSE(d->IsComputingCol(2));  // a new column is not being computed
}

TEST(DiagramOverlay, RecordsGoToTheComputedTablesOfTheList) {
  auto d = DiagramOf(Ramp(1, "s"));
  d->overDraw(Ramp(1, "s"), false, false);
  d->setComputingCol(0);
  d->setComputingCol(1);
  d->resetComputingCol(1);
  const double record[3] = {11, 111, 222};
  d->add(3, record, nullptr);
  EXPECT_EQ(d->Tables()[0]->GetRowCount(), 12);
  EXPECT_EQ(d->Tables()[1]->GetRowCount(), 11);
  EXPECT_DOUBLE_EQ(d->Value(1, 11), 111.0);
  EXPECT_DOUBLE_EQ(d->X(1, 11), 11.0);
  EXPECT_THROW(d->add(2, record, nullptr), VeltoProgException);
}

TEST(DiagramOverlay, DeletingAndSwappingCurvesOfTheList) {
  auto d = DiagramOf(Ramp(1, "s"));
  d->overDraw(Ramp(2, "s", 3.0), false, false);
  ASSERT_EQ(d->GetNColumns(), 4);
  d->SwapVertAxis(0, 1);
  EXPECT_DOUBLE_EQ(d->Value(1, 2), 6.0);
  EXPECT_DOUBLE_EQ(d->Value(2, 2), 2.0);
  // Only neighbours: refused before the axes change.
  AxisScale* first = d->YAxis(0);
  EXPECT_THROW(d->SwapVertAxis(0, 2), VeltoProgException);
  EXPECT_EQ(d->YAxis(0), first);
  d->settings().currentColumn = 2;
  ASSERT_TRUE(d->DeleteCurve(0));
  EXPECT_EQ(d->Tables().size(), 2u);
  EXPECT_EQ(d->GetNColumns(), 3);
  EXPECT_DOUBLE_EQ(d->Value(1, 2), 2.0);
  EXPECT_DOUBLE_EQ(d->Value(2, 2), 6.0 + 10.0);
}

TEST(DiagramUnits, XAndYUnitChangesConvertValuesAndTheShownRange) {
  auto d = DiagramOf(Ramp(1, "m", 0.2));
  ASSERT_EQ(d->XAxis()->unitText, std::string(saUnits("m").GetUnitsText().c_str()));
  d->SetXUnits(0, 10, kvstring(d->XAxis()->unitText.c_str()));  // the same text only sets the range
  EXPECT_DOUBLE_EQ(d->X(1, 10), 10.0);
  EXPECT_FLOAT_EQ(d->XAxis()->low, 0);
  EXPECT_FLOAT_EQ(d->XAxis()->high, 10);
  // From metres to millimetres with the range that is shown: values and range times 1000.
  d->SetXUnits(0, 10, kvstring("[mm]"));
  EXPECT_DOUBLE_EQ(d->X(1, 10), 10000.0);
  EXPECT_FLOAT_EQ(d->XAxis()->high, 10000);
  EXPECT_EQ(d->XAxis()->unitText, "[mm]");
  EXPECT_EQ(d->GetUnitText(0).str(), "[mm]");
  EXPECT_TRUE(d->XAxis()->userScaled);
  // A data column from metres to centimetres, range {0, 2} shown as {0, 200}.
  d->SetYRange(0, Range{0, 2}, true);
  d->SetYUnits(0, 2, 0, kvstring("[cm]"));
  EXPECT_DOUBLE_EQ(d->Value(1, 10), 200.0);
  EXPECT_FLOAT_EQ(d->YAxis(0)->high, 200);
  EXPECT_EQ(d->YAxis(0)->alignment, 0);
}
