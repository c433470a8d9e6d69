// Diagrams drawn into memory pictures: the plot layout, and curves checked by sampled pixels at the
// positions the layout formulas give (isotropic mapping 1 unit wide, y up): a straight line through the
// frame's corners, a sine reaching the rows of its amplitude, a curve cut at the frame where it crosses.
#include "plots/TableDiagram.h"

#include "desk/VeltoError.h"
#include "platform/WinGdi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace velto::plots;

namespace {

const COLORREF kDiagramRed = RGB(255, 0, 0);

class DiagramCanvas {
 public:
  DiagramCanvas(int w, int h) : w_(w), h_(h), dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateCompatibleBitmap(dc_, w, h)) {
    old_ = SelectObject(dc_, bitmap_);
  }
  ~DiagramCanvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
  // Whether the colour is within `r` pixels of (x, y).
  bool Near(int x, int y, COLORREF c, int r = 1) const {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (at(x + dx, y + dy) == c) return true;
    return false;
  }
  PictureOptions Options() const {
    PictureOptions o;
    o.right = w_;
    o.bottom = h_;
    o.noBackground = 0;
    return o;
  }
  int w_, h_;

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

// Where the layout puts things, from its constants (one data column): the device point of a logical one.
struct Layout {
  Layout(int w, int h, int dataColumns) : W(w), H(h) {
    const double lh = static_cast<double>(h) / w;
    u = lh < 1 ? lh : 1;
    const double b = 0.01 + 0.05 + 0.01 + 5 * 0.019;
    left = (b * dataColumns + 0.01) * u;
    bottom = (0.05 + 0.05 + 0.01 + 0.04 + 0.01) * u;
    right = 1 - 0.05 * u;
    top = lh - 0.05 * u;
  }
  int DX(double x) const { return static_cast<int>(std::floor(x * W + 0.5)); }
  int DY(double y) const { return static_cast<int>(std::floor(H - y * W + 0.5)); }
  // A value pair on linear axes {xl, xh} x {yl, yh}.
  int PX(double x, double xl, double xh) const { return DX(left + (x - xl) / (xh - xl) * (right - left)); }
  int PY(double y, double yl, double yh) const { return DY(bottom + (y - yl) / (yh - yl) * (top - bottom)); }
  int W, H;
  double u, left, bottom, right, top;
};

std::unique_ptr<TableDiagram> MakeDiagram(int n) {
  std::vector<PenStyle> pens(static_cast<std::size_t>(n), PenStyle{RGB(0, 0, 0), 0, 0.0});
  if (n > 1) pens[1].colour = kDiagramRed;
  std::vector<kvstring> names;
  for (int i = 0; i < n; ++i) names.push_back(kvstring(i == 0 ? "t" : "x"));
  return std::make_unique<TableDiagram>(nullptr, n, pens.data(), names.data(), nullptr, false, nullptr, false);
}

void Draw(TableDiagram& d, DiagramCanvas& c) {
  d.SetOutputOptions(c.Options());
  d.Draw(c.dc(), std::string());
  d.ResetOutputOptions();
}

}  // namespace

TEST(DiagramLayout, PlotAreaAndAxisSharing) {
  struct Case {
    int w, h, columns;
    bool separate;
  } cases[] = {{400, 400, 2, true}, {400, 400, 3, true}, {400, 400, 4, false}, {800, 400, 6, true}, {800, 400, 8, false}};
  for (const auto& c : cases) {
    auto d = MakeDiagram(c.columns);
    DiagramCanvas canvas(c.w, c.h);
    Draw(*d, canvas);
    EXPECT_EQ(d->SeparateYAxes(), c.separate) << c.columns << " columns in " << c.w << "x" << c.h;
  }
  auto d = MakeDiagram(2);
  DiagramCanvas square(400, 400);
  Draw(*d, square);
  EXPECT_NEAR(d->plotLeft(), 0.175, 1e-6);
  EXPECT_NEAR(d->plotBottom(), 0.16, 1e-6);
  EXPECT_NEAR(d->plotRight(), 0.95, 1e-6);
  EXPECT_NEAR(d->plotTop(), 0.95, 1e-6);
  EXPECT_NEAR(d->yAxisPos(0), 0.175, 1e-6);
  EXPECT_TRUE(d->drawnOnce());
}

TEST(DiagramPicture, StraightLineRunsThroughTheFrameCorners) {
  auto d = MakeDiagram(2);
  for (int i = 0; i <= 10; ++i) {
    const double row[2] = {static_cast<double>(i), static_cast<double>(i)};
    d->AddRow(row);
  }
  DiagramCanvas c(640, 480);
  Draw(*d, c);
  ASSERT_FLOAT_EQ(d->XAxis()->low, 0);
  ASSERT_FLOAT_EQ(d->XAxis()->high, 10);
  ASSERT_FLOAT_EQ(d->YAxis(0)->low, 0);
  ASSERT_FLOAT_EQ(d->YAxis(0)->high, 10);
  const Layout l(640, 480, 1);
  EXPECT_TRUE(c.Near(l.DX(l.left), l.DY(l.bottom), kDiagramRed)) << l.DX(l.left) << "," << l.DY(l.bottom);
  EXPECT_TRUE(c.Near(l.DX(l.right), l.DY(l.top), kDiagramRed)) << l.DX(l.right) << "," << l.DY(l.top);
  for (double v : {2.5, 5.0, 7.5}) EXPECT_TRUE(c.Near(l.PX(v, 0, 10), l.PY(v, 0, 10), kDiagramRed)) << v;
  // Off the line: background or grid, never the curve.
  EXPECT_NE(c.at(l.PX(5, 0, 10), l.PY(2, 0, 10)), kDiagramRed);
  EXPECT_EQ(c.at(2, 2), RGB(255, 255, 255));
}

TEST(DiagramPicture, SineReachesTheRowsOfItsAmplitude) {
  auto d = MakeDiagram(2);
  const double A = 2, twoPi = 2 * std::acos(-1.0);
  for (int i = 0; i <= 2000; ++i) {
    const double x = twoPi * i / 2000;
    const double row[2] = {x, A * std::sin(x)};
    d->AddRow(row);
  }
  DiagramCanvas c(640, 480);
  Draw(*d, c);
  // The y scale of {-2, 2} on 10 divisions: step 0.5 placed from the minimum, {-2, 3}.
  ASSERT_FLOAT_EQ(d->YAxis(0)->low, -2);
  ASSERT_FLOAT_EQ(d->YAxis(0)->high, 3);
  ASSERT_FLOAT_EQ(d->XAxis()->high, 10);
  const Layout l(640, 480, 1);
  int top = 1 << 30, bottom = -1;
  for (int x = l.DX(l.left) + 2; x < l.DX(l.right) - 1; ++x)
    for (int y = 0; y < 480; ++y)
      if (c.at(x, y) == kDiagramRed) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_NEAR(top, l.PY(A, -2, 3), 1);
  EXPECT_NEAR(bottom, l.PY(-A, -2, 3), 1);
  // The crest at x = pi/2.
  EXPECT_TRUE(c.Near(l.PX(twoPi / 4, 0, 10), l.PY(A, -2, 3), kDiagramRed));
}

TEST(DiagramPicture, CurveIsCutWhereItCrossesTheFrame) {
  auto d = MakeDiagram(2);
  for (int i = 0; i <= 10; ++i) {
    const double row[2] = {static_cast<double>(i), static_cast<double>(i)};
    d->AddRow(row);
  }
  d->SetXRange({2, 7});
  d->XAxis()->userScaled = true;
  d->XAxis()->rangeValid = true;
  ASSERT_FLOAT_EQ(d->XAxis()->low, 2);
  ASSERT_FLOAT_EQ(d->XAxis()->high, 7);
  DiagramCanvas c(640, 480);
  Draw(*d, c);
  const Layout l(640, 480, 1);
  // Enters on the left edge at y = 2, leaves on the right edge at y = 7.
  EXPECT_TRUE(c.Near(l.DX(l.left), l.PY(2, 0, 10), kDiagramRed));
  EXPECT_TRUE(c.Near(l.DX(l.right), l.PY(7, 0, 10), kDiagramRed));
  // Nothing of the curve right of the frame (left of it stand the axis's labels in the curve's colour),
  // nor below its entry point at the left edge.
  for (int y = 0; y < 480; ++y) EXPECT_NE(c.at(l.DX(l.right) + 3, y), kDiagramRed) << y;
  for (int y = l.PY(2, 0, 10) + 3; y < l.DY(l.bottom); ++y) EXPECT_NE(c.at(l.DX(l.left) + 2, y), kDiagramRed) << y;
  // Two points on either side of the window in x, y inside: a piece from edge to edge.
  auto e = MakeDiagram(2);
  const double a[2] = {0, 5}, b[2] = {10, 5};
  e->AddRow(a);
  e->AddRow(b);
  e->SetXRange({2, 7});
  e->XAxis()->userScaled = e->XAxis()->rangeValid = true;
  e->SetYRange(0, {0, 10}, true);
  e->YAxis(0)->userScaled = true;
  DiagramCanvas c2(640, 480);
  Draw(*e, c2);
  EXPECT_TRUE(c2.Near(l.DX(l.left) + 1, l.PY(5, 0, 10), kDiagramRed));
  EXPECT_TRUE(c2.Near(l.DX(l.right) - 1, l.PY(5, 0, 10), kDiagramRed));
}

TEST(DiagramPicture, LogarithmicAxisPlacesDecadesEvenly) {
  auto d = MakeDiagram(2);
  for (int i = 0; i <= 40; ++i) {
    const double x = i / 10.0;
    const double row[2] = {x, std::pow(10.0, x)};  // 1 .. 1e4
    d->AddRow(row);
  }
  d->SetYScale(0, LogScaleDesc{1, 10, 1}, true);
  DiagramCanvas c(640, 480);
  Draw(*d, c);
  ASSERT_FLOAT_EQ(d->YAxis(0)->low, 1);
  const double hi = d->YAxis(0)->high;
  const Layout l(640, 480, 1);
  // x = 2 -> y = 100: the fraction log(100)/log(hi) of the plot's height.
  const double frac = std::log(100.0) / std::log(hi);
  EXPECT_TRUE(c.Near(l.PX(2, 0, d->XAxis()->high), l.DY(l.bottom + frac * (l.top - l.bottom)), kDiagramRed));
  EXPECT_TRUE(c.Near(l.PX(3, 0, d->XAxis()->high), l.DY(l.bottom + 1.5 * frac * (l.top - l.bottom)), kDiagramRed));
}

TEST(DiagramErrors, ProgramErrorsKeepTheirTexts) {
  velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
  auto d = MakeDiagram(3);
  const auto text = [](auto&& f) {
    try {
      f();
    } catch (const VeltoProgException& e) {
      return e.Text().ToUtf8();
    }
    return std::string();
  };
  EXPECT_EQ(text([&] { d->setComputingCol(2); }), "TableDiagram::setComputingCol");
  EXPECT_EQ(text([&] { d->setComputingCol(1); }), "");
  EXPECT_EQ(text([] { Easel e(nullptr, 100); }), "Easel:error index of color");
  DiagramCanvas c(100, 100);
  Easel e(nullptr, 0);
  e.SetOutputOptions(c.Options());
  ASSERT_TRUE(e.BeginDraw(c.dc()));
  ASSERT_TRUE(e.SetLogicalRect(0, 0, 1, 1));
  Line2D line(&e, 10);
  line.SetX(0, 0, 0);
  line.SetX(1, 1, 1);
  EXPECT_EQ(text([&] { line.SetX(5, 0, 0); }), "Некорректное значение для n (Line2D::SetX)");
  e.EndDraw();
  velto::SetErrorBoxHandler(nullptr);
}

TEST(EaselMapping, LogicalRectanglesAndClamping) {
  DiagramCanvas c(200, 100);
  Easel e(nullptr, 0);
  PictureOptions o = c.Options();
  e.SetOutputOptions(o);
  EXPECT_FALSE(e.SetLogicalRect(0, 0, 1, 1));  // no pass open
  ASSERT_TRUE(e.BeginDraw(c.dc()));
  ASSERT_TRUE(e.SetLogicalRect(0, 0, 1, 1));
  double x = 0, y = 0;
  EXPECT_TRUE(e.ToDevice(x, y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 100);
  x = 1, y = 1;
  e.ToDevice(x, y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(e.SetLogicalRect(0, 0, 1, 0));
  DiagramCanvas wide(400, 300);
  e.EndDraw();
  e.SetOutputOptions(wide.Options());
  ASSERT_TRUE(e.BeginDraw(wide.dc()));
  EXPECT_DOUBLE_EQ(e.SetIsotropicWidth(0, 0, 1), 0.75);
  // A point far outside is pulled onto the 32767 circle.
  x = 1000, y = 0.5;
  EXPECT_FALSE(e.ToDevice(x, y));
  EXPECT_LE(std::hypot(x, y), 32767.5);
  // The 13-pixel cross and its erasure.
  const RECT all{0, 0, 400, 300};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(wide.dc(), &all, white);
  DeleteObject(white);
  e.DrawCross(kDiagramRed, 0.5, 0.375);
  int red = 0;
  for (int py = 0; py < 300; ++py)
    for (int px = 0; px < 400; ++px) red += wide.at(px, py) == kDiagramRed;
  EXPECT_EQ(red, 13);
  e.EraseCross(0.5, 0.375);
  red = 0;
  for (int py = 0; py < 300; ++py)
    for (int px = 0; px < 400; ++px) red += wide.at(px, py) == kDiagramRed;
  EXPECT_EQ(red, 0);
  e.EndDraw();
}

TEST(DiagramPicture, LargeTableDrawsTheSamePixelsAsEveryPoint) {
  // 20,000 rows of a noisy curve on 532 pixel columns: reduced per pixel column before drawing.
  auto d = MakeDiagram(2);
  std::vector<double> xs, ys;
  for (int i = 0; i < 20000; ++i) {
    const double x = i * 1e-3;
    const double y = std::sin(x) + 0.3 * std::sin(137.0 * x) * std::cos(11.0 * x);
    const double row[2] = {x, y};
    d->AddRow(row);
    xs.push_back(x);
    ys.push_back(y);
  }
  DiagramCanvas c(640, 480);
  Draw(*d, c);
  EXPECT_LT(d->DrawnCurvePoints(), 4 * 640);
  // Every point through the same mapping, drawn as one polyline on a blank picture.
  DiagramCanvas ref(640, 480);
  const RECT all{0, 0, 640, 480};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(ref.dc(), &all, white);
  DeleteObject(white);
  std::vector<POINT> pts;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    double px, py;
    d->MapPoint(0, xs[i], ys[i], &px, &py);
    pts.push_back(POINT{static_cast<LONG>(std::floor(px * 640 + 0.5)), static_cast<LONG>(std::floor(480 - py * 640 + 0.5))});
  }
  pts.push_back(POINT{pts.back().x + 1, pts.back().y});
  HPEN pen = CreatePen(PS_SOLID, 1, kDiagramRed);
  HGDIOBJ old = SelectObject(ref.dc(), pen);
  Polyline(ref.dc(), pts.data(), static_cast<int>(pts.size()));
  SelectObject(ref.dc(), old);
  DeleteObject(pen);
  // Inside the plot's frame (the axis labels left of it are in the curve's colour too).
  const Layout l(640, 480, 1);
  long differ = 0, red = 0;
  for (int y = l.DY(l.top); y <= l.DY(l.bottom); ++y)
    for (int x = l.DX(l.left) + 1; x <= l.DX(l.right); ++x) {
      const bool a = c.at(x, y) == kDiagramRed, b = ref.at(x, y) == kDiagramRed;
      red += b;
      differ += a != b;
    }
  EXPECT_GT(red, 1000);
  EXPECT_EQ(differ, 0);
}

TEST(EaselColours, HlsConversionsAndFading) {
  const Hls red = ColorRGBToHLS(RGB(255, 0, 0));
  EXPECT_EQ(red.h, 0);
  EXPECT_EQ(red.l, 126);
  EXPECT_EQ(red.s, 252);
  const Hls grey = ColorRGBToHLS(RGB(128, 128, 128));
  EXPECT_EQ(grey.h, 168);
  EXPECT_EQ(grey.l, 126);
  EXPECT_EQ(grey.s, 0);
  EXPECT_EQ(ColorHLSToRGB(0, 126, 252), RGB(255, 0, 0));
  // Round trips of the primaries and a few mixtures.
  for (COLORREF c : {RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0), RGB(0, 255, 255)}) {
    const Hls v = ColorRGBToHLS(c);
    EXPECT_EQ(ColorHLSToRGB(v.h, v.l, v.s), c);
  }
  // On white, level 255 fades a black line to (233, 233, 233), level 128 to (127, 127, 127); the
  // background stays; 0 changes nothing; -1 and 300 paint the area plainly.
  struct Case {
    int level;
    COLORREF line;
  } cases[] = {{255, RGB(233, 233, 233)}, {128, RGB(127, 127, 127)}, {0, RGB(0, 0, 0)}, {-1, RGB(255, 255, 255)},
               {300, RGB(255, 255, 255)}};
  for (const auto& c : cases) {
    DiagramCanvas canvas(50, 50);
    Easel e(nullptr, 0);
    e.SetOutputOptions(canvas.Options());
    ASSERT_TRUE(e.BeginDraw(canvas.dc()));
    e.EraseBackground(256);
    e.BeginPixelMode();
    e.MovePenTo(5, 10);
    e.DrawLineTo(PenStyle{RGB(0, 0, 0), 0, 0.0}, 40, 10);
    e.EraseBackground(c.level);
    EXPECT_EQ(canvas.at(20, 10), c.line) << c.level;
    EXPECT_EQ(canvas.at(20, 30), RGB(255, 255, 255)) << c.level;
    e.EndDraw();
  }
}
