// A plot of a numeric table on a window: the curves of the data columns against the x column (the
// table's column 0), an x axis, one y axis per data column or one common y axis, a grid and texts. The
// diagram is its own table (the rows it shows) and its own drawing surface.
//
// Diagram columns: column 0 is the x column; data column j is diagram column j + 1 (table column j + 1).
// Drawing maps the area isotropically 1 logical unit wide; the plot area (plotLeft..plotRight,
// plotBottom..plotTop) holds the curves. Records appended during a run (add) draw only the new segment of
// each computed curve unless a value leaves the ranges, which then grow by half the data's span.
//
// Large tables: each curve is reduced, per device pixel column, to its first, lowest, highest and last
// point before it is drawn, which paints the same pixels as drawing every point.
#pragma once

#include "expressions/Table.h"
#include "plots/AxisMath.h"
#include "plots/Easel.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velto::plots {

struct DiagramSettings {
  // Texts in the face alone, scaled with the window (true), or in the face at a fixed size of textHeight
  // points.
  bool useFaceName = true;
  // The face of the texts; empty: the interface font's.
  std::string faceName;
  // The fixed-size font serves the axis scales too (kept with the font choice).
  bool fontForScales = false;
  bool labelLayout = false;
  bool autoScale = false;
  int xDivisions = 10;
  int yDivisions = 10;
  float textHeight = 0.0f;
  bool currentColumnOnly = false;
  bool sameUnitsShareScale = false;
  bool boldZeroLines = false;
  int gridLinesPerDivision = 1;
  int currentColumn = 0;
};

// The colour of the plots' grid lines (program-wide); SetGridColor answers the previous one.
COLORREF GetGridColor();
COLORREF SetGridColor(COLORREF colour);

class TableDiagram : public Table, public Easel {
 public:
  // A diagram of its own table of n columns (x and n - 1 data columns); pens, names and units have n
  // entries (null: defaults).
  TableDiagram(HWND window, int n, const PenStyle* pens, const kvstring* names, const saUnits* units, bool key,
               DiagramSettings* settings, bool thinning);
  // A diagram of a copy of the table; the unit texts are the table's.
  TableDiagram(HWND window, int n, const PenStyle* pens, const kvstring* names, const saUnits* units,
               const Table& table, DiagramSettings* settings);
  ~TableDiagram() override;

  void BuildLayout(int n, const PenStyle* pens, const kvstring* names, const saUnits* units,
                   const kvstring* unitTexts, bool draw);
  void ReleaseLayout();

  // Diagram columns: without a table list the own table's columns; with one, column 0 is the first
  // table's x column and the data columns are the data columns of the tables in list order. Rows past a
  // list table's last row read its last row.
  int GetNColumns() const;
  int GetRowCount() const;
  int N_st(int i) const;
  // The x value that belongs to row r of diagram column m.
  double X(int m, int r);
  double Value(int i, int r);
  // The table that holds diagram column i and the column of it (null when none holds it).
  Table* HolderOf(int i, int* column);
  const std::vector<std::unique_ptr<Table>>& Tables() const { return tables_; }

  // ===== Columns, units and overlays =====
  kvstring GetColumnName(int i);
  kvstring GetUnitText(int i);
  saUnits GetsaUnits(int i);
  // The factor that turns diagram column i's values into SI, read from the table that holds the column (the
  // own table or one of the list's); 1 when the column has no units or no table holds it.
  double ColumnFactor(int i);
  // A two-column table of the curve of diagram column m (its x values and its values).
  Table GetCurveAsTable(int m);
  // Lays the table over the diagram: its curves join those shown (the diagram becomes a list of tables,
  // one per curve, sharing the x axis); with append its data columns are added to the own table instead.
  // A table whose x column has another dimension than the diagram's is refused (a program error) before
  // anything changes.
  void overDraw(const Table& table, bool append, bool redraw);
  // Keeps only the records first..last (counted from 0; a thinned table keeps the rows that stand for
  // them) of the own table, or of every table of the list.
  void SetRecordRange(int first, int last);
  // The column descriptions built again from the tables, with the default pens; drawn again.
  void Refresh();
  // Changes the x axis (or data column j's axis; -1 the current column) to other units, converting the
  // values when the unit text changes, and shows the range {low, high}.
  void SetXUnits(float low, float high, const kvstring& unitText);
  void SetYUnits(float low, float high, int j, const kvstring& unitText);

  // ===== Axes =====
  AxisScale* XAxis() { return xAxis_.get(); }
  AxisScale* YAxis(int j) { return j >= 0 && j < static_cast<int>(yAxes_.size()) ? yAxes_[static_cast<std::size_t>(j)].get() : nullptr; }
  AxisScale* CommonYAxis() { return commonYAxis_.get(); }
  AxisScale* AxisOfColumn(int j) { return separateYAxes_ ? YAxis(j) : commonYAxis_.get(); }
  bool SeparateYAxes() const { return separateYAxes_; }
  void GetDataRange(int i, double* low, double* high);
  Range GetCommonDataRange();
  void SetXScale(const LogScaleDesc& desc, bool makeLabels);
  void SetYScale(int j, const LogScaleDesc& desc, bool makeLabels);
  void SetXLinear();
  void SetYLinear(int j);
  void SetXRange(Range r);
  void SetYRange(int j, Range r, bool apply);
  void SetCommonYRange(Range r, bool apply);
  void setComputingCol(int j);
  void resetComputingCol(int j);
  bool IsComputingCol(int j);

  // ===== Drawing =====
  // The whole diagram into dc (null: the window's surface). A name other than "HardCopy" is a title.
  void Draw(HDC dc, const std::string& name = std::string());
  void LayoutPlot();
  // The texts' size for this drawing: scaled with the window, or the fixed size of the settings.
  void FitTextSize();
  // Appends a record (element 0 the x value, element i diagram column i) and brings the picture up to
  // date.
  void add(int count, const double* record, HDC dc);
  // Draws the curves' segments that end at rows first..last (the rows appended since the picture was
  // last brought up to date) in one pass.
  void DrawSegments(int first, HDC dc);

  float plotLeft() const { return plotLeft_; }
  float plotBottom() const { return plotBottom_; }
  float plotRight() const { return plotRight_; }
  float plotTop() const { return plotTop_; }
  double yAxisPos(int j) const { return yAxisPos_[static_cast<std::size_t>(j)]; }
  float unit() const { return unit_; }
  DiagramSettings& settings() { return *settings_; }
  bool drawnOnce() const { return drawnOnce_; }
  bool rescaleFromData() const { return rescaleFromData_; }
  // The logical point (in the base system of the last drawing) of a value pair of data column j.
  void MapPoint(int j, double x, double y, double* px, double* py);
  // Device pixels set by the last full drawing's curves (for measurements).
  long DrawnCurvePoints() const { return drawnPoints_; }
  // The pen of diagram column i (0 the argument's axis); out of range: the default pen.
  PenStyle GetPen(int i) const;
  void SetPen(int i, const PenStyle& pen);
  // Removes data column j (diagram column j + 1) with its axis and pen; the current axis stays on a
  // column that exists. False for a column that does not exist or the last data column.
  bool DeleteCurve(int j);
  // Exchanges data columns a and b with their axes and pens.
  void SwapVertAxis(int a, int b);

  // ===== Commands =====
  void ZoomOutX(HDC dc);
  void ZoomInX(HDC dc);
  void ZoomOutY(bool all, HDC dc);
  void ZoomInY(bool all, HDC dc);
  void StepLeft(HDC dc);
  void StepRight(HDC dc);
  void StepUp(bool all, HDC dc);
  void StepDown(bool all, HDC dc);
  void AutoScaleX(HDC dc);
  void AutoScaleY(bool all, HDC dc);
  // AutoScaleX, then one more plain drawing into dc.
  void AutoScaleXAndDraw(HDC dc);
  // The current column's axis scaled to its data (on the own window), then one more plain drawing into dc.
  void AutoScaleCurrentY(HDC dc);
  // y commands between the current column alone and every column; draws on the own window when asked.
  void ToggleCurrentColumnOnly(bool redraw);
  void SetBandStart(int x, int y);
  void SetBandEnd(int x, int y);
  // Zoom into the rubber band along x, y or both.
  void ZoomToBandX(HDC dc);
  void ZoomToBandY(HDC dc);
  void ZoomToBand(HDC dc);
  // Zoom out so that the present view fills the rubber band, along x, y or both. A band of no extent, or
  // a logarithmic axis whose new range would leave the positive numbers or pass 1e20, ends the command
  // without drawing.
  void ZoomOutToBandX(HDC dc);
  void ZoomOutToBandY(HDC dc);
  void ZoomOutToBand(HDC dc);
  // Zoom of a logarithmic axis into the band range->low..range->high of a plot running from p0 to p1:
  // the new range (out in *range) runs between the division boundaries just inside the band, and the
  // axis takes one division per grid step of it (at most 20). A range of fewer than two grid steps is
  // refused (*range becomes the axis's own). True when the axis's division count changed.
  static bool ScaleInc_logAxis(AxisScale& axis, double p1, double p0, Range* range);
  void SetXDivisions(int n);
  void SetYDivisions(int n);
  void ChooseDivisions();
  int HitTestAxis(int x, int y);
  // The row of the own table whose key is the given one (the key itself without a key column).
  int RowForKey(int key);
  // The current-point marker: a cross on every computing curve at the row of the record key, drawn on
  // the own window (or into dc); the marker of the last call is erased first. It is drawn again at the end
  // of every drawing while it is shown.
  void ShowCurrentPoint(int key, HDC dc = nullptr);
  void EraseCurrentPoint(int j);
  int MarkerRow() const { return markerRow_; }
  // Whether a current-point marker is on the screen (one flag for the whole program).
  static bool MarkerShown();
  static void SetMarkerShown(bool shown);
  void NextCurrentColumn(HDC dc);

  // ===== Scroll bars =====
  void SetScrollRange();
  void GetXScrollInfo(int* pos, int* max, int* min, int* divisions, int* step) const;
  void GetYScrollInfo(int* pos, int* max, int* min, int* divisions, int* step) const;
  void SetXScrollPos(int position, HDC dc);
  void SetYScrollPos(int position, HDC dc);

  // Where drawings without a device context go: the window's surface (a back buffer) and what to do
  // after each drawing (show it).
  void SetWindowSurface(std::function<HDC()> acquire, std::function<void()> drawn) {
    acquire_ = std::move(acquire);
    drawn_ = std::move(drawn);
  }

 private:
  void Construct(HWND window, DiagramSettings* settings);
  // The cells of diagram column m row by row: the value of row r at (*base)[r * stride + column], its x
  // value at (*base)[r * stride]; the rows past the holder's last row are not there.
  int CellsOf(int m, const double** base, std::ptrdiff_t* stride, int* column);
  void RebuildFromTables(const std::vector<PenStyle>& pens, bool draw);
  void ChangeColumnUnits(int i, AxisScale& axis, const kvstring& unitText, float* low, float* high);
  void SetScrollRangeOverColumns();
  std::vector<AxisScale*> ActedYAxes(bool all);
  void ZoomY(bool all, bool out, HDC dc);
  // One direction of a band zoom (out: the view into the band); false when the command is to end here
  // without drawing.
  bool BandZoomX(bool out);
  // A band zoom along x, y or both (out: the view into the band), drawn unless a direction ends it.
  void BandCommand(bool x, bool y, bool out, HDC dc);
  bool BandZoomY(bool out);
  bool BandRange(AxisScale& a, double p0, double p1, double band1, double band2, bool out, Range* r);
  void DrawAfterCommand(HDC dc);
  void PrepareAxisRange(AxisScale& axis, int column, bool common);
  void DrawGrid();
  void DrawXAxis();
  void DrawYAxis(int j);
  void DrawCommonYAxis();
  void DrawCurves();
  // The curve of data column j + 1 from row `from` on (0: the whole curve).
  void DrawCurve(int j, int from = 0);
  // The segment of data column j + 1 from row r - 1 to row r (the mapping of MapSetup(j) in force).
  void DrawSegment(int j, int r);
  bool BeginPass(HDC dc);
  void EndPass();
  void MapSetup(int j);
  double MapX(double x) const;
  double MapY(double y) const;
  void Replace(double* x, double* y) const;
  bool VisiblePiece(double x1, double y1, double x2, double y2, double* a, double* b, double* c, double* d) const;
  void TextOut(const std::string& text, COLORREF colour, double x, double y, double angle, double cw);
  double TextWidth(const std::string& text);

  float unit_ = 1, leftMargin_ = 0.01f, topMargin_ = 0.05f, rightMargin_ = 0.05f, bottomMargin_ = 0.05f;
  float textGap_ = 0.05f, markerWidth_ = 0.03f, charHeight_ = 0.04f, charWidth_ = 0.019f, tickLength_ = 0.01f;
  float growFraction_ = 0.5f;
  std::vector<PenStyle> pens_;
  int markerRow_ = 0;
  int keyRowCache_ = 0;
  bool rescaleFromData_ = true, drawnOnce_ = false, appending_ = false;
  std::string faceName_;
  double bandX1_ = 0, bandY1_ = 0, bandX2_ = 0, bandY2_ = 0;
  int xScrollMin_ = 0, xScrollMax_ = 0, yScrollMin_ = 0, yScrollMax_ = 0, xScrollPos_ = 0, yScrollPos_ = 0;
  int xScrollStep_ = 1, yScrollStep_ = 1;
  std::unique_ptr<DiagramSettings> ownSettings_;
  DiagramSettings* settings_ = nullptr;
  float plotLeft_ = 0, plotBottom_ = 0, plotRight_ = 1, plotTop_ = 1;
  std::unique_ptr<AxisScale> xAxis_;
  std::vector<std::unique_ptr<AxisScale>> yAxes_;
  std::unique_ptr<AxisScale> commonYAxis_;
  std::vector<double> yAxisPos_;
  bool separateYAxes_ = true;
  std::vector<std::unique_ptr<Table>> tables_;
  std::function<HDC()> acquire_;
  std::function<void()> drawn_;
  bool passFromWindow_ = false;
  long drawnPoints_ = 0;
  // The mapping of the curve being drawn.
  const AxisScale* mx_ = nullptr;
  const AxisScale* my_ = nullptr;
  double kx_ = 0, bx_ = 0, ky_ = 0, by_ = 0;
};

}  // namespace velto::plots
