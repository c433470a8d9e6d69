// Memory device contexts: what the drawing calls put into the selected bitmap.
#include "platform/WinGdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kRed = 0x0000FF;

// A memory context on a white bitmap of the given size.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, width, height);
    old_ = SelectObject(dc_, bitmap_);
    Fill(0, 0, width, height, kWhite);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  void Fill(int l, int t, int r, int b, COLORREF c) {
    HBRUSH brush = CreateSolidBrush(c);
    const RECT rect{l, t, r, b};
    FillRect(dc_, &rect, brush);
    DeleteObject(brush);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  // The smallest rectangle holding every pixel that is not white; empty when there is none.
  RECT Inked() const {
    RECT r{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (At(x, y) != kWhite) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r.right > r.left ? r : RECT{0, 0, 0, 0};
  }
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) n += At(x, y) == c;
    return n;
  }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

TEST(MemoryDC, FillAndRectangleCoverTheirPixelsWithoutRightAndBottomEdges) {
  Canvas c(60, 40);
  EXPECT_EQ(c.At(0, 0), kWhite);
  EXPECT_EQ(c.At(60, 0), CLR_INVALID);  // outside the bitmap
  c.Fill(10, 5, 20, 15, kRed);
  EXPECT_EQ(c.At(10, 5), kRed);
  EXPECT_EQ(c.At(19, 14), kRed);
  EXPECT_EQ(c.At(20, 14), kWhite);
  EXPECT_EQ(c.At(19, 15), kWhite);

  // A black one-pixel outline with no fill.
  Canvas f(60, 40);
  HPEN pen = CreatePen(PS_SOLID, 1, kBlack);
  HGDIOBJ oldPen = SelectObject(f.dc(), pen);
  HGDIOBJ oldBrush = SelectObject(f.dc(), GetStockObject(NULL_BRUSH));
  ASSERT_TRUE(Rectangle(f.dc(), 5, 5, 25, 15));
  for (auto [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {24, 5}, {5, 14}, {24, 14}, {15, 5}, {15, 14}})
    EXPECT_EQ(f.At(x, y), kBlack) << x << "," << y;
  EXPECT_EQ(f.At(15, 10), kWhite);  // the inside is left alone
  EXPECT_EQ(f.At(25, 10), kWhite);
  EXPECT_EQ(f.At(15, 15), kWhite);
  SelectObject(f.dc(), oldBrush);
  // The context's own brush is white: the inside is filled.
  f.Fill(0, 0, 60, 40, kRed);
  ASSERT_TRUE(Rectangle(f.dc(), 5, 5, 25, 15));
  EXPECT_EQ(f.At(15, 10), kWhite);
  EXPECT_EQ(f.At(5, 5), kBlack);
  SelectObject(f.dc(), oldPen);
  DeleteObject(pen);
}

TEST(MemoryDC, TheClippingRegionLimitsEveryDrawing) {
  Canvas c(60, 40);
  HRGN region = CreateRectRgn(10, 10, 30, 20);
  EXPECT_EQ(SelectClipRgn(c.dc(), region), SIMPLEREGION);
  DeleteObject(region);  // the context keeps its own copy
  c.Fill(0, 0, 60, 40, kRed);
  EXPECT_EQ(c.Inked().left, 10);
  EXPECT_EQ(c.Inked().top, 10);
  EXPECT_EQ(c.Inked().right, 30);
  EXPECT_EQ(c.Inked().bottom, 20);
  EXPECT_EQ(SelectClipRgn(c.dc(), nullptr), SIMPLEREGION);
  c.Fill(0, 0, 60, 40, kBlack);
  EXPECT_EQ(c.At(0, 0), kBlack);
}

// A line sets, for each point of its steps from the start (the end excluded), a square of the pen's width
// around the point (its left/top part (w - 1) / 2), in every direction and within the clipping region.
TEST(MemoryDC, ALineSetsTheSquaresOfItsStepsAndNotItsEnd) {
  struct Case {
    int width;
    POINT from, to;
    bool clipped;
  };
  const Case cases[] = {
      {1, {3, 4}, {50, 4}, false},   {1, {50, 30}, {3, 30}, false},  {1, {7, 2}, {7, 35}, false},
      {1, {40, 35}, {5, 3}, false},  {1, {2, 30}, {55, 21}, false},  {1, {9, 1}, {14, 38}, false},
      {3, {3, 20}, {55, 12}, false}, {3, {50, 3}, {41, 36}, false},  {4, {5, 5}, {50, 5}, false},
      {2, {56, 33}, {4, 8}, false},  {1, {0, 18}, {59, 26}, true},   {3, {30, 0}, {22, 39}, true},
  };
  for (const Case& k : cases) {
    Canvas c(60, 40);
    const RECT clip{10, 8, 45, 30};
    if (k.clipped) {
      HRGN region = CreateRectRgn(clip.left, clip.top, clip.right, clip.bottom);
      SelectClipRgn(c.dc(), region);
      DeleteObject(region);
    }
    HPEN pen = CreatePen(PS_SOLID, k.width, kRed);
    HGDIOBJ old = SelectObject(c.dc(), pen);
    MoveToEx(c.dc(), k.from.x, k.from.y, nullptr);
    ASSERT_TRUE(LineTo(c.dc(), k.to.x, k.to.y));
    SelectObject(c.dc(), old);
    DeleteObject(pen);
    std::vector<std::vector<bool>> want(40, std::vector<bool>(60, false));
    const int dx = k.to.x - k.from.x, dy = k.to.y - k.from.y, steps = std::max(std::abs(dx), std::abs(dy));
    for (int i = 0; i < steps; ++i) {
      const int px = k.from.x + static_cast<int>(std::lround(static_cast<double>(dx) * i / steps));
      const int py = k.from.y + static_cast<int>(std::lround(static_cast<double>(dy) * i / steps));
      for (int y = py - (k.width - 1) / 2; y < py - (k.width - 1) / 2 + k.width; ++y)
        for (int x = px - (k.width - 1) / 2; x < px - (k.width - 1) / 2 + k.width; ++x) {
          const bool inside = x >= 0 && x < 60 && y >= 0 && y < 40 &&
                              (!k.clipped || (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom));
          if (inside) want[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = true;
        }
    }
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x)
        wrong += (c.At(x, y) == kRed) != want[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    EXPECT_EQ(wrong, 0) << "width " << k.width << " from " << k.from.x << "," << k.from.y << " to " << k.to.x << ","
                        << k.to.y << (k.clipped ? " clipped" : "");
  }
}

TEST(MemoryDC, TextIsDrawnInItsCellInTheTextColour) {
  Canvas c(200, 60);
  HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  HGDIOBJ old = SelectObject(c.dc(), font);
  SIZE one{}, two{};
  ASSERT_TRUE(GetTextExtentPoint32(c.dc(), "W", 1, &one));
  ASSERT_TRUE(GetTextExtentPoint32(c.dc(), "WW", 2, &two));
  EXPECT_GT(one.cx, 0);
  EXPECT_GT(two.cx, one.cx);
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(c.dc(), &tm));
  EXPECT_EQ(tm.tmHeight, one.cy);
  EXPECT_GE(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);

  SetBkMode(c.dc(), TRANSPARENT);
  SetTextColor(c.dc(), kBlack);
  // "Ёж" in code page 1251.
  const char text[] = "WW \xA8\xE6";
  SIZE extent{};
  GetTextExtentPoint32(c.dc(), text, 5, &extent);
  ASSERT_TRUE(TextOut(c.dc(), 20, 10, text, 5));
  const RECT ink = c.Inked();
  EXPECT_GT(ink.right, ink.left) << "something was drawn";
  EXPECT_GE(ink.left, 20);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.right, 20 + extent.cx + 1);
  EXPECT_LE(ink.bottom, 10 + extent.cy);
  EXPECT_EQ(c.Count(kRed), 0);

  // Opaque text fills its cell with the background colour first.
  SetBkMode(c.dc(), OPAQUE);
  SetBkColor(c.dc(), kRed);
  TextOut(c.dc(), 20, 35, "W", 1);
  EXPECT_EQ(c.At(20, 35), kRed);
  EXPECT_EQ(c.At(19, 35), kWhite);

  // A bigger font gives a taller and wider cell (the same text measured before in the smaller one); the
  // smaller font measures as before.
  HFONT big = CreateFont(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  EXPECT_EQ(SelectObject(c.dc(), big), font);
  SIZE tall{};
  GetTextExtentPoint32(c.dc(), "W", 1, &tall);
  EXPECT_GT(tall.cy, one.cy);
  EXPECT_GT(tall.cx, one.cx);
  SelectObject(c.dc(), font);
  SIZE again{};
  GetTextExtentPoint32(c.dc(), "W", 1, &again);
  EXPECT_EQ(again.cx, one.cx);
  EXPECT_EQ(again.cy, one.cy);
  SelectObject(c.dc(), old);
  DeleteObject(big);
  DeleteObject(font);
}

TEST(MemoryDC, SelectingGivesBackThePreviousObjectAndDeadContextsRefuse) {
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN a = CreatePen(PS_SOLID, 1, kRed);
  HPEN b = CreatePen(PS_SOLID, 2, kBlack);
  HGDIOBJ first = SelectObject(dc, a);
  EXPECT_NE(first, nullptr);  // the context's own pen
  EXPECT_EQ(SelectObject(dc, b), a);
  EXPECT_EQ(SelectObject(dc, first), b);
  EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
  EXPECT_EQ(SetMapMode(dc, 2), 0);  // metric modes are not known
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(SelectObject(dc, a), nullptr);
  EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
  EXPECT_FALSE(TextOut(dc, 0, 0, "x", 1));
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 0, 10), nullptr);
  DeleteObject(a);
  DeleteObject(b);
}

}  // namespace

// A logical rectangle filled under a mapping lands on the pixels the mapping's formula gives:
// pixel = (logical - window origin) * viewport extent / window extent + viewport origin, one scale for
// both axes in the isotropic mode (the smaller), its signs kept.
TEST(MemoryDC, MappingModesPlaceLogicalRectanglesOnThePixelsOfTheirFormula) {
  struct Case {
    const char* name;
    int mode;
    SIZE windowExt, viewportExt;
    POINT windowOrg, viewportOrg;
    RECT logical, pixels;
  };
  const Case cases[] = {
      {"text mode with a viewport origin", MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {10, 5}, {0, 0, 20, 10}, {10, 5, 30, 15}},
      // The centred mapping of a 100 x 50 area: y runs upwards about the centre.
      {"centred", MM_ISOTROPIC, {100, 50}, {100, -50}, {50, 25}, {50, 25}, {50, 25, 60, 35}, {50, 15, 60, 25}},
      {"isotropic takes the smaller scale", MM_ISOTROPIC, {10, 10}, {100, -40}, {0, 0}, {0, 40}, {0, 0, 5, 5}, {0, 20, 20, 40}},
      {"anisotropic", MM_ANISOTROPIC, {10, 10}, {100, -40}, {0, 0}, {0, 40}, {0, 0, 5, 5}, {0, 20, 50, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(100, 50);
    ASSERT_EQ(SetMapMode(canvas.dc(), c.mode), MM_TEXT);
    if (c.mode != MM_TEXT) {
      EXPECT_TRUE(SetWindowExtEx(canvas.dc(), c.windowExt.cx, c.windowExt.cy, nullptr));
      EXPECT_TRUE(SetViewportExtEx(canvas.dc(), c.viewportExt.cx, c.viewportExt.cy, nullptr));
    }
    SetWindowOrgEx(canvas.dc(), c.windowOrg.x, c.windowOrg.y, nullptr);
    SetViewportOrgEx(canvas.dc(), c.viewportOrg.x, c.viewportOrg.y, nullptr);
    POINT corners[2] = {{c.logical.left, c.logical.top}, {c.logical.right, c.logical.bottom}};
    ASSERT_TRUE(LPtoDP(canvas.dc(), corners, 2));
    ASSERT_TRUE(DPtoLP(canvas.dc(), corners, 2));
    EXPECT_EQ(corners[0].x, c.logical.left);
    EXPECT_EQ(corners[1].y, c.logical.bottom);
    canvas.Fill(c.logical.left, c.logical.top, c.logical.right, c.logical.bottom, kRed);
    EXPECT_EQ(canvas.At((c.logical.left + c.logical.right) / 2, (c.logical.top + c.logical.bottom) / 2), kRed)
        << "reading takes logical points too";
    SetMapMode(canvas.dc(), MM_TEXT);
    SetWindowOrgEx(canvas.dc(), 0, 0, nullptr);
    SetViewportOrgEx(canvas.dc(), 0, 0, nullptr);
    const RECT inked = canvas.Inked();
    EXPECT_EQ(inked.left, c.pixels.left);
    EXPECT_EQ(inked.top, c.pixels.top);
    EXPECT_EQ(inked.right, c.pixels.right);
    EXPECT_EQ(inked.bottom, c.pixels.bottom);
  }
}

TEST(MemoryDC, LinesFollowTheCentredMappingAndExtentsNeedAScalingMode) {
  Canvas canvas(100, 50);
  EXPECT_FALSE(SetWindowExtEx(canvas.dc(), 100, 50, nullptr)) << "text mode has no extents";
  SetMapMode(canvas.dc(), MM_ISOTROPIC);
  EXPECT_FALSE(SetViewportExtEx(canvas.dc(), 0, 50, nullptr));
  SetWindowExtEx(canvas.dc(), 100, 50, nullptr);
  SetViewportExtEx(canvas.dc(), 100, -50, nullptr);
  SetWindowOrgEx(canvas.dc(), 50, 25, nullptr);
  SetViewportOrgEx(canvas.dc(), 50, 25, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old = SelectObject(canvas.dc(), pen);
  // Ten units up from the centre: the pixels above it, the end point not drawn.
  MoveToEx(canvas.dc(), 50, 25, nullptr);
  LineTo(canvas.dc(), 50, 35);
  SelectObject(canvas.dc(), old);
  DeleteObject(pen);
  SetMapMode(canvas.dc(), MM_TEXT);
  SetWindowOrgEx(canvas.dc(), 0, 0, nullptr);
  SetViewportOrgEx(canvas.dc(), 0, 0, nullptr);
  const RECT inked = canvas.Inked();
  EXPECT_EQ(inked.left, 50);
  EXPECT_EQ(inked.right, 51);
  EXPECT_EQ(inked.top, 16);
  EXPECT_EQ(inked.bottom, 26);
}

namespace {

// A picture of every kind of drawing call: fills, clipped and turned texts, wide and thin lines, outlines,
// an ellipse, copies from another context and within the same bitmap. `seen` gets the pixel a drawn
// rectangle left, read back while the picture is drawn.
void DrawEveryKind(Canvas& c, const Canvas& other, COLORREF* seen) {
  HDC dc = c.dc();
  c.Fill(5, 5, 60, 30, 0x336699);
  *seen = GetPixel(dc, 10, 10);
  HFONT font = CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "");
  HFONT turned = CreateFont(-12, 0, 900, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextColor(dc, kRed);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 8, 40, "Time, s", 7);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, 0x00FF00);
  TextOut(dc, 70, 8, "1.25e-3", 7);
  HRGN clip = CreateRectRgn(20, 60, 50, 70);
  SelectClipRgn(dc, clip);
  TextOut(dc, 10, 58, "clipped text", 12);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
  SelectObject(dc, turned);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 120, 90, "x [m]", 5);
  SelectObject(dc, oldFont);
  DeleteObject(turned);
  DeleteObject(font);
  HPEN wide = CreatePen(PS_SOLID, 3, 0x8000FF);
  HPEN thin = CreatePen(PS_SOLID, 1, kBlack);
  HGDIOBJ oldPen = SelectObject(dc, wide);
  MoveToEx(dc, 10, 80, nullptr);
  LineTo(dc, 90, 95);
  Rectangle(dc, 100, 40, 140, 70);
  SelectObject(dc, thin);
  const POINT line[3] = {{5, 99}, {60, 70}, {150, 99}};
  Polyline(dc, line, 3);
  Ellipse(dc, 30, 20, 70, 50);
  SelectObject(dc, oldPen);
  DeleteObject(wide);
  DeleteObject(thin);
  BitBlt(dc, 140, 5, 15, 15, other.dc(), 0, 0, SRCCOPY);
  BitBlt(dc, 0, 0, 20, 20, dc, 100, 40, SRCCOPY);
  BitBlt(dc, 60, 60, 10, 10, other.dc(), 2, 2, SRCINVERT);
}

TEST(MemoryDC, AHeldPainterDrawsThePixelsOfAPainterForEachCall) {
  Canvas other(20, 20);
  other.Fill(3, 3, 12, 17, 0x123456);
  Canvas plain(160, 100), held(160, 100);
  COLORREF seenPlain = 0, seenHeld = 0;
  DrawEveryKind(plain, other, &seenPlain);
  platform::BeginHeldPainting(held.dc());
  platform::BeginHeldPainting(held.dc());  // pairs nest
  DrawEveryKind(held, other, &seenHeld);
  platform::EndHeldPainting(held.dc());
  // What is drawn shows at once, while the painter is held.
  EXPECT_EQ(held.At(50, 8), 0x336699u);
  platform::EndHeldPainting(held.dc());
  EXPECT_EQ(seenPlain, 0x336699u);
  EXPECT_EQ(seenHeld, 0x336699u);
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  std::vector<std::uint32_t> a, b;
  ASSERT_TRUE(platform::GetBitmapPixels(plain.bitmap(), &w1, &h1, &a));
  ASSERT_TRUE(platform::GetBitmapPixels(held.bitmap(), &w2, &h2, &b));
  ASSERT_EQ(a.size(), b.size());
  int differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
  EXPECT_EQ(differ, 0);
  EXPECT_GT(plain.Count(kRed), 20);  // the texts are there
  // Once given back, another painter draws on the bitmap as before.
  held.Fill(0, 0, 5, 5, kBlack);
  EXPECT_EQ(held.At(2, 2), kBlack);
}

TEST(MemoryDC, AContextDeletedWhileItHoldsAPainterGivesItBack) {
  Canvas c(40, 40);
  HDC second = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(second, c.bitmap());
  platform::BeginHeldPainting(second);
  HBRUSH brush = CreateSolidBrush(kRed);
  const RECT r{0, 0, 10, 10};
  FillRect(second, &r, brush);
  SelectObject(second, old);
  DeleteDC(second);
  // The bitmap's own context paints on it with a painter of its own again.
  const RECT s{20, 20, 30, 30};
  FillRect(c.dc(), &s, brush);
  DeleteObject(brush);
  EXPECT_EQ(c.At(5, 5), kRed);
  EXPECT_EQ(c.At(25, 25), kRed);
}

}  // namespace
