// Records appended during a run: the first stores, the second draws the whole diagram, records inside the
// ranges draw only their new segment, records outside grow the range by half the data's span and draw
// everything again. Pictures written to files: checked by an independent PNG reader (Python's zlib).
#include "plots/DiagramWindow.h"
#include "plots/PictureExport.h"
#include "plots/TableDiagram.h"

#include "desk/VeltoError.h"
#include "platform/WinFileDialog.h"
#include "platform/WinGdi.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

using namespace velto::plots;

namespace {

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);

struct Canvas {
  Canvas(int w, int h) : w(w), h(h), dc(CreateCompatibleDC(nullptr)), bitmap(CreateCompatibleBitmap(dc, w, h)) {
    old = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  void Put(int x, int y, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    const RECT r{x, y, x + 1, y + 1};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  long Count(COLORREF c) const {
    long n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += GetPixel(dc, x, y) == c;
    return n;
  }
  int w, h;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

class Appending : public ::testing::Test {
 protected:
  void SetUp() override {
    PenStyle pens[2] = {{RGB(0, 0, 0), 0, 0.0}, {kRed, 0, 0.0}};
    kvstring names[2] = {kvstring("t"), kvstring("x")};
    d = std::make_unique<TableDiagram>(nullptr, 2, pens, names, nullptr, false, nullptr, false);
    PictureOptions o;
    o.right = canvas.w;
    o.bottom = canvas.h;
    o.noBackground = 0;
    d->SetOutputOptions(o);
  }
  void Add(double x, double y) {
    const double r[2] = {x, y};
    d->add(2, r, canvas.dc);
  }
  Canvas canvas{400, 300};
  std::unique_ptr<TableDiagram> d;
};

}  // namespace

TEST_F(Appending, SegmentsInsideTheRangesRangesGrowOutside) {
  Add(0, 0);
  EXPECT_FALSE(d->drawnOnce());
  EXPECT_EQ(canvas.Count(RGB(255, 255, 255)), 0);  // nothing drawn yet
  Add(1, 1);
  EXPECT_TRUE(d->drawnOnce());
  // Growth by half the data's span in the direction the values move: {0, 1.5} scaled to {0, 2}.
  EXPECT_FLOAT_EQ(d->XAxis()->low, 0);
  EXPECT_FLOAT_EQ(d->XAxis()->high, 2);
  EXPECT_FLOAT_EQ(d->YAxis(0)->high, 2);
  // A record inside the ranges draws its segment only: a mark on the background survives.
  canvas.Put(5, 5, kGreen);
  const long redBefore = canvas.Count(kRed);
  Add(1.5, 1.5);
  EXPECT_EQ(canvas.Count(kGreen), 1);
  EXPECT_GT(canvas.Count(kRed), redBefore);
  double px, py;
  d->MapPoint(0, 1.25, 1.25, &px, &py);
  // The segment's middle, in the mapping of the drawing (isotropic, 400 pixels per unit, y up).
  const int cx = static_cast<int>(std::floor(px * 400 + 0.5)), cy = static_cast<int>(std::floor(300 - py * 400 + 0.5));
  bool found = false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) found = found || GetPixel(canvas.dc, cx + dx, cy + dy) == kRed;
  EXPECT_TRUE(found) << cx << "," << cy;
  // x beyond the range: the upper end grows by half the data's span (data {0, 5} -> {0, 7.5} -> {0, 10})
  // and the whole diagram is drawn again.
  Add(5, 1.5);
  EXPECT_FLOAT_EQ(d->XAxis()->high, 10);
  EXPECT_FLOAT_EQ(d->XAxis()->low, 0);
  EXPECT_EQ(canvas.Count(kGreen), 0);
  // A y value below the range: the axis is placed on the data's maximum and grows downwards.
  Add(6, -3);
  EXPECT_EQ(d->YAxis(0)->alignment, 1);
  EXPECT_LE(d->YAxis(0)->low, -3 - 0.5 * 4.5 + 1e-6);
  // A column that is not computed gets no new segment.
  canvas.Put(5, 5, kGreen);
  d->resetComputingCol(0);
  const long red = canvas.Count(kRed);
  Add(6.5, 0);
  EXPECT_EQ(canvas.Count(kRed), red);
  EXPECT_EQ(d->GetRowCount(), 6);
}

// Rows appended without drawing and then drawn in two passes from the last row drawn give the pixels of
// the whole curve drawn at once: no gap where a pass begins, nothing drawn twice elsewhere.
TEST_F(Appending, RowsDrawnInPassesGiveTheWholeCurve) {
  Add(0, 0);
  Add(0.25, 0.5);
  d->SetXRange(Range{0, 10});
  d->SetYRange(0, Range{-2, 2}, true);
  d->Draw(canvas.dc, std::string());
  const auto append = [&](int from, int to) {
    for (int k = from; k < to; ++k) {
      const double r[2] = {0.25 * k + 0.0625 * (k % 3), 1.5 * std::sin(0.7 * k)};
      d->add(2, r, nullptr);
    }
  };
  append(2, 12);
  d->DrawSegments(2, canvas.dc);
  append(12, 36);
  d->DrawSegments(12, canvas.dc);
  ASSERT_EQ(d->GetRowCount(), 36);
  Canvas whole{canvas.w, canvas.h};
  d->Draw(whole.dc, std::string());
  long curve = 0;
  for (int y = 0; y < canvas.h; ++y)
    for (int x = 0; x < canvas.w; ++x) {
      const bool inPasses = GetPixel(canvas.dc, x, y) == kRed, inWhole = GetPixel(whole.dc, x, y) == kRed;
      EXPECT_EQ(inPasses, inWhole) << x << "," << y;
      curve += inWhole;
    }
  EXPECT_GT(curve, 300);
}

TEST_F(Appending, ShortRecordIsAProgramError) {
  velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
  std::string text;
  try {
    const double r[1] = {0};
    d->add(1, r, canvas.dc);
  } catch (const VeltoProgException& e) {
    text = e.Text().ToUtf8();
  }
  velto::SetErrorBoxHandler(nullptr);
  EXPECT_EQ(text, "TableDiagram::add - count> s");
}

TEST(PictureFiles, PngAtTheAskedSizeReadsBackWithItsPixels) {
  velto::test::TempDir dir;
  Table t(2, 0, false);
  kvstring names[2] = {kvstring("t"), kvstring("x")};
  t.SetNames(names);
  for (int i = 0; i <= 10; ++i) {
    const double r[2] = {static_cast<double>(i), static_cast<double>(i)};
    t.AddRow(r);
  }
  DiagramWindow* w = DiagramWindow::Open(nullptr, t, "picture");
  ASSERT_NE(w, nullptr);
  const std::string png = (dir.path() / "diagram.png").string();
  ASSERT_TRUE(w->SavePicture(png, 800, 600, true));
  const std::string bmp = (dir.path() / "diagram.bmp").string();
  ASSERT_TRUE(w->SavePicture(bmp, 320, 200));
  // BMP: the header's width and height.
  std::ifstream b(bmp, std::ios::binary);
  char header[26] = {};
  b.read(header, sizeof header);
  ASSERT_EQ(header[0], 'B');
  ASSERT_EQ(header[1], 'M');
  int32_t bw, bh;
  std::memcpy(&bw, header + 18, 4);
  std::memcpy(&bh, header + 22, 4);
  EXPECT_EQ(bw, 320);
  EXPECT_EQ(std::abs(bh), 200);
  // PNG: an independent reader decodes it; the curve y = x passes through the frame's corners and the
  // background outside the plot is white. The layout: 800 px per unit, plot from 0.16*0.75 ... (one data
  // column): left (0.165 + 0.01) * 0.75, right 1 - 0.05 * 0.75, bottom 0.16 * 0.75, top 0.75 - 0.05 * 0.75.
  const double u = 0.75;
  const auto X = [](double x) { return static_cast<int>(std::floor(x * 800 + 0.5)); };
  const auto Y = [](double y) { return static_cast<int>(std::floor(600 - y * 800 + 0.5)); };
  const int x0 = X(0.175 * u), y0 = Y(0.16 * u), x1 = X(1 - 0.05 * u), y1 = Y(0.75 - 0.05 * u);
  const int mx = X(0.175 * u + 0.5 * ((1 - 0.05 * u) - 0.175 * u)), my = Y(0.16 * u + 0.5 * ((0.75 - 0.05 * u) - 0.16 * u));
  const std::string script = (velto::test::SourceDir() / "tests" / "plots" / "read_png.py").string();
  const std::string cmd = "python3 " + script + " " + png + " 800 600 " + std::to_string(x0) + "," + std::to_string(y0) +
                          ",200,0,0 " + std::to_string(x1) + "," + std::to_string(y1) + ",200,0,0 " + std::to_string(mx) +
                          "," + std::to_string(my) + ",200,0,0 3,3,255,255,255";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  DestroyWindow(w->window());
}

// GIF, PCX and TIFF (LZW) files are read back by an independent reader written from the formats' layouts:
// the size asked, the curve y = x through the frame's corners and the mid point, white outside the plot.
TEST(PictureFiles, GifPcxAndTiffReadBackWithTheirPixels) {
  velto::test::TempDir dir;
  Table t(2, 0, false);
  for (int i = 0; i <= 10; ++i) {
    const double r[2] = {static_cast<double>(i), static_cast<double>(i)};
    t.AddRow(r);
  }
  DiagramWindow* w = DiagramWindow::Open(nullptr, t, "picture");
  ASSERT_NE(w, nullptr);
  const int W = 360, H = 240;
  const double u = static_cast<double>(H) / W;
  const auto X = [&](double x) { return static_cast<int>(std::floor(x * W + 0.5)); };
  const auto Y = [&](double y) { return static_cast<int>(std::floor(H - y * W + 0.5)); };
  const double l = 0.175 * u, r = 1 - 0.05 * u, b = 0.16 * u, top = u - 0.05 * u;
  const auto at = [](int x, int y, const char* rgb) { return " " + std::to_string(x) + "," + std::to_string(y) + "," + rgb; };
  const std::string samples = at(X(l), Y(b), "200,0,0") + at(X(r), Y(top), "200,0,0") +
                              at(X((l + r) / 2), Y((b + top) / 2), "200,0,0") + at(3, 3, "255,255,255");
  const std::string script = (velto::test::SourceDir() / "tests" / "plots" / "read_picture.py").string();
  for (const char* kind : {"gif", "pcx", "tiff"}) {
    const std::string file = (dir.path() / (std::string("diagram.") + (kind == std::string("tiff") ? "tif" : kind))).string();
    ASSERT_TRUE(w->SavePicture(file, W, H, true)) << kind;
    const std::string cmd = "python3 " + script + " " + file + " " + kind + " " + std::to_string(W) + " " +
                            std::to_string(H) + samples;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // A picture of more than 256 colours still makes a GIF, in the palette of the colours it uses most.
  std::vector<std::uint32_t> pixels(64 * 64);
  for (int i = 0; i < 64 * 64; ++i) pixels[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i * 4099u) & 0xFFFFFFu;
  HBITMAP bitmap = platform::CreateBitmapFromPixels(64, 64, pixels.data(), 64 * 4);
  const std::string gif = (dir.path() / "many.gif").string();
  EXPECT_TRUE(platform::SaveBitmapFile(bitmap, gif.c_str(), "GIF", -1));
  EXPECT_EQ(std::system(("python3 " + script + " " + gif + " gif 64 64").c_str()), 0);
  DeleteObject(bitmap);
  DestroyWindow(w->window());
}

// A window whose picture is a pattern of grey 2 x 2 cells (levels from a fixed sequence): in grey the
// encoder's colour planes are flat, so a JPEG of quality 100 keeps every sample within a level or two.
constexpr int kPatternWidth = 120, kPatternHeight = 80;
int PatternGrey(int cx, int cy) { return ((cx * 37 + cy * 91 + cx * cy * 13) % 11) * 25; }
LRESULT PatternWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kDrawPictureMessage) return DefWindowProc(hwnd, message, wParam, lParam);
  HDC dc = reinterpret_cast<HDC>(wParam);
  for (int cy = 0; cy < kPatternHeight / 2; ++cy)
    for (int cx = 0; cx < kPatternWidth / 2; ++cx) {
      const int g = PatternGrey(cx, cy);
      HBRUSH brush = CreateSolidBrush(RGB(g, g, g));
      const RECT cell{2 * cx, 2 * cy, 2 * cx + 2, 2 * cy + 2};
      FillRect(dc, &cell, brush);
      DeleteObject(brush);
    }
  return 0;
}

// The JPEG smoothing factor f (1..100) smooths the picture before it is encoded: with SF = f / 1024 each
// sample becomes (1 - 8 SF) of itself plus SF of each of its eight neighbours, the border repeated. The
// filter is computed here from the pattern and compared with the JPEG read back at quality 100: the file
// is the filtered picture, and, for f > 0, plainly not the unfiltered one.
TEST(PictureFiles, JpegIsSmoothedByItsFactorBeforeItIsEncoded) {
  velto::test::TempDir dir;
  WNDCLASS wc{};
  wc.lpfnWndProc = PatternWindowProc;
  wc.lpszClassName = "JpegPatternWindow";
  RegisterClass(&wc);
  HWND window = CreateWindowEx(0, "JpegPatternWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const int W = kPatternWidth, H = kPatternHeight;
  const auto grey = [&](int x, int y) {
    return static_cast<double>(PatternGrey(std::clamp(x, 0, W - 1) / 2, std::clamp(y, 0, H - 1) / 2));
  };
  PictureSettings s;
  s.width = W;
  s.height = H;
  s.format = 8;
  s.quality = 100;
  for (int factor : {0, 30, 100}) {
    SCOPED_TRACE(factor);
    s.smoothing = factor;
    const std::string jpg = (dir.path() / ("smooth" + std::to_string(factor) + ".jpg")).string();
    ASSERT_TRUE(s.Write(window, jpg));
    const QImage back = QImage(QString::fromStdString(jpg)).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(back.width(), W);
    ASSERT_EQ(back.height(), H);
    const double sf = factor / 1024.0;
    double worstFiltered = 0, worstPlain = 0, largestChange = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        double around = -grey(x, y);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) around += grey(x + dx, y + dy);
        const double filtered = (1 - 8 * sf) * grey(x, y) + sf * around;
        const uchar* p = back.constScanLine(y) + 3 * x;
        const double read = (p[0] + p[1] + p[2]) / 3.0;
        worstFiltered = std::max(worstFiltered, std::fabs(read - filtered));
        worstPlain = std::max(worstPlain, std::fabs(read - grey(x, y)));
        largestChange = std::max(largestChange, std::fabs(filtered - grey(x, y)));
      }
    EXPECT_LE(worstFiltered, 3.0);
    if (factor > 0) {
      EXPECT_GE(largestChange, factor * 0.5) << "the pattern's edges are smoothed";
      EXPECT_GE(worstPlain, largestChange - 3.0);
    }
  }
  DestroyWindow(window);
  UnregisterClass("JpegPatternWindow", nullptr);
}

// A placeable metafile of 0.5 m x 0.25 m: 23622 x 11811 units at 1200 per inch, a header whose eleven
// words give zero by exclusive or, and records that an independent reader walks: the curve y = x runs
// from the frame's lower left corner to its upper right one (y down in the metafile), the tick labels are
// texts. A metre-wide picture, beyond the header's 16-bit fields, keeps its size at fewer units per inch.
TEST(PictureFiles, PlaceableMetafileWithTheCurveAndTheLabels) {
  velto::test::TempDir dir;
  Table t(2, 0, false);
  for (int i = 0; i <= 10; ++i) {
    const double r[2] = {static_cast<double>(i), static_cast<double>(i)};
    t.AddRow(r);
  }
  DiagramWindow* w = DiagramWindow::Open(nullptr, t, "picture");
  ASSERT_NE(w, nullptr);
  PictureSettings s;
  s.format = 2;
  s.width = 0.5;
  s.height = 0.25;
  s.whiteBackground = 1;
  const std::string wmf = (dir.path() / "diagram.wmf").string();
  ASSERT_TRUE(s.Write(w->window(), wmf));
  const int W = 23622, H = 11811;
  const double u = 0.5;
  const auto X = [&](double x) { return static_cast<int>(std::floor(x * W + 0.5)); };
  const auto Y = [&](double y) { return static_cast<int>(std::floor(H - y * W + 0.5)); };
  const auto at = [](int x, int y) { return " line:" + std::to_string(x) + "," + std::to_string(y) + ",200,0,0"; };
  const std::string script = (velto::test::SourceDir() / "tests" / "plots" / "read_wmf.py").string();
  const std::string cmd = "python3 " + script + " " + wmf + " 23622 11811 1200" + at(X(0.175 * u), Y(0.16 * u)) +
                          at(X(1 - 0.05 * u), Y(u - 0.05 * u)) + " text:10 text:5";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;

  s.width = 1.0;
  s.height = 0.5;
  const std::string wide = (dir.path() / "wide.wmf").string();
  ASSERT_TRUE(s.Write(w->window(), wide));
  std::ifstream in(wide, std::ios::binary);
  unsigned char head[22] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const int right = head[10] | (head[11] << 8), bottom = head[12] | (head[13] << 8), inch = head[14] | (head[15] << 8);
  EXPECT_LE(right, 32767);
  EXPECT_NEAR(right / static_cast<double>(inch) * 0.0254, 1.0, 0.002);
  EXPECT_NEAR(bottom / static_cast<double>(inch) * 0.0254, 0.5, 0.002);
  // A target that cannot be written: false, and nothing left behind.
  EXPECT_FALSE(s.Write(w->window(), (dir.path() / "missing" / "x.wmf").string()));
  // The metafile keeps the clipped curve's end points to a unit of 23622 a width: x shown over {2, 7},
  // the curve enters on the left edge at y = 2 and leaves on the right edge at y = 7 (y over {0, 10}).
  TableDiagram& d = w->diagram();
  d.SetXRange({2, 7});
  d.XAxis()->userScaled = d.XAxis()->rangeValid = true;
  d.SetYRange(0, {0, 10}, true);
  d.YAxis(0)->userScaled = true;
  s.width = 0.5;
  s.height = 0.25;
  const std::string cut = (dir.path() / "cut.wmf").string();
  ASSERT_TRUE(s.Write(w->window(), cut));
  const double fl = 0.175 * u, fr = 1 - 0.05 * u, fb = 0.16 * u, ft = u - 0.05 * u;
  const std::string cutCmd = "python3 " + script + " " + cut + " 23622 11811 1200" + at(X(fl), Y(fb + 0.2 * (ft - fb))) +
                             at(X(fr), Y(fb + 0.7 * (ft - fb)));
  EXPECT_EQ(std::system(cutCmd.c_str()), 0) << cutCmd;
  DestroyWindow(w->window());
}

TEST(PictureFiles, SaveDialogWritesTheChosenTypeAtTheWindowSize) {
  velto::test::TempDir dir;
  Table t(2, 0, false);
  for (int i = 0; i <= 4; ++i) {
    const double r[2] = {static_cast<double>(i), static_cast<double>(i * i)};
    t.AddRow(r);
  }
  DiagramWindow* w = DiagramWindow::Open(nullptr, t, "picture");
  ASSERT_NE(w, nullptr);
  MoveWindow(w->window(), 0, 0, 500, 400, TRUE);
  RECT client{};
  GetClientRect(w->window(), &client);
  std::vector<platform::FileDialogRequest> asked;
  platform::SetFileDialogHook([&](const platform::FileDialogRequest& r) {
    asked.push_back(r);
    return platform::FileDialogAnswer{true, (dir.path() / "chart").string(), 4};  // PNG, no extension typed
  });
  PictureSettings settings;
  const std::string name = settings.SaveAs(w->window(), "");
  platform::SetFileDialogHook(nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].save);
  ASSERT_EQ(asked[0].filters.size(), 6u);
  EXPECT_EQ(asked[0].filters[3].first, "PNG(*.png)");
  EXPECT_EQ(name, (dir.path() / "chart.png").string());
  EXPECT_EQ(settings.format, 6);
  const std::string script = (velto::test::SourceDir() / "tests" / "plots" / "read_png.py").string();
  const std::string cmd = "python3 " + script + " " + name + " " + std::to_string(client.right) + " " +
                          std::to_string(client.bottom);
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  DestroyWindow(w->window());
}
