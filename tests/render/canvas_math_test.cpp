// The canvas's pure arithmetic: view fitting, projection distances, the colour scale, sphere domes,
// circle points and octagons, against values worked out by hand from their definitions.
#include "render/CanvasMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace velto::render;

TEST(CanvasMath, FittingFitsTheCircleIntoTheSmallerSide) {
  struct Case { int w, h; double radius, viewW, viewH, scale; };
  const Case cases[] = {
      {400, 300, 1.0, 2.0 * 400 / 300, 2.0, 150.0},  // landscape: the height takes the diameter
      {300, 400, 1.0, 2.0, 2.0 * 400 / 300, 150.0},  // portrait: the width takes it
      {200, 200, 2.0, 4.0, 4.0, 50.0},
      {0, 300, 1.0, 0.0, 0.0, 0.0},  // no client area: all sizes 0
  };
  for (const auto& c : cases) {
    const ViewFit f = FitRadiusSizes(c.w, c.h, c.radius);
    EXPECT_NEAR(f.viewWidth, c.viewW, 1e-12) << c.w << "x" << c.h;
    EXPECT_NEAR(f.viewHeight, c.viewH, 1e-12) << c.w << "x" << c.h;
    EXPECT_NEAR(f.scale, c.scale, 1e-12) << c.w << "x" << c.h;
  }
  const ViewFit byWidth = FitWidthSizes(400, 300, 8.0);
  EXPECT_DOUBLE_EQ(byWidth.viewHeight, 6.0);
  EXPECT_DOUBLE_EQ(byWidth.scale, 50.0);
  const ViewFit byHeight = FitHeightSizes(400, 300, 6.0);
  EXPECT_DOUBLE_EQ(byHeight.viewWidth, 8.0);
  EXPECT_DOUBLE_EQ(byHeight.scale, 50.0);
  EXPECT_EQ(FitHeightSizes(400, 0, 6.0).scale, 0.0);
}

TEST(CanvasMath, PerspectiveDistances) {
  EXPECT_DOUBLE_EQ(PerspectiveNear(50.0), 0.5);
  EXPECT_DOUBLE_EQ(PerspectiveNear(0.3), 0.01);
  // Factor 1: half angle 55.5°, the eye sees half the view height under it.
  EXPECT_DOUBLE_EQ(PerspectiveHalfAngle(1.0), 55.5);
  EXPECT_NEAR(PerspectiveEyeDistance(2.0, 1.0) * std::tan(55.5 * kvPI / 180.0), 1.0, 1e-12);
  // The perspective matrix maps a point at the top edge of the view angle to the top of the clip space.
  const Matrix4 p = PerspectiveMatrix(60.0, 1.0, 1.0, 10.0);
  const double d = 5.0, y = d * std::tan(30.0 * kvPI / 180.0);
  const double clipY = p[5] * y, clipW = p[11] * -d;
  EXPECT_NEAR(clipY / clipW, 1.0, 1e-12);
}

TEST(CanvasMath, LookAtAndReflectionMatrices) {
  const Matrix4 m = LookAtMatrix({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
  const vector3 p = TransformPoint(m, {1, 2, 0});
  EXPECT_NEAR(p.x, 1.0, 1e-12);
  EXPECT_NEAR(p.y, 2.0, 1e-12);
  EXPECT_NEAR(p.z, -5.0, 1e-12);
  // Top view: the eye above on y, up = −z, so +z goes down the screen.
  const Matrix4 top = LookAtMatrix({0, 5, 0}, {0, 0, 0}, {0, 0, -1});
  EXPECT_LT(TransformPoint(top, {0, 0, 1}).y, 0.0);
  const Matrix4 r = ReflectionMatrix({2, 0, 0}, {1, 0, 0});
  const vector3 q = TransformPoint(r, {3, 1, 1});
  EXPECT_NEAR(q.x, 1.0, 1e-12);
  EXPECT_NEAR(q.y, 1.0, 1e-12);
  const Matrix4 twice = Multiply(r, r);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(twice[i], Identity4()[i], 1e-12);
}

TEST(CanvasMath, OctagonAndPalette) {
  const auto o = OctagonCorners(1.0, 2.0, 2.0);
  const double d = std::sqrt(2.0);
  const double expect[8][2] = {{3, 2}, {1 + d, 2 + d}, {1, 4}, {1 - d, 2 + d}, {-1, 2}, {1 - d, 2 - d}, {1, 0}, {1 + d, 2 - d}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(o[i].x, expect[i][0], 1e-12) << i;
    EXPECT_NEAR(o[i].y, expect[i][1], 1e-12) << i;
  }
  EXPECT_EQ(PaletteComponent(1, 1, 0), 255);
  EXPECT_EQ(PaletteComponent(2 << 3, 2, 3), 170);
  EXPECT_EQ(PaletteComponent(5, 3, 0), 182);
  EXPECT_EQ(PaletteComponent(5, 4, 0), 0);
}

TEST(CanvasMath, ValueToColorTable) {
  struct Case { double value, maximum; bool full; COLORREF colour; bool answer; };
  const Case cases[] = {
      {0.5, 1.0, true, RGB(0, 127, 255), true},    // band 2, half way from cyan to blue
      {0.5, 1.0, false, RGB(255, 127, 0), true},   // yellow → red
      {1e-9, 1.0, true, RGB(255, 255, 0), false},  // below the smallest value: yellow
      {1.0, 1.0, true, RGB(255, 0, 0), false},     // at the top: red
      {1e-8, 1.0, true, RGB(254, 255, 0), true},   // 255 + floor(−255·5e-8)
      {3.0, 10.0, true, RGB(0, 255, 127), true},   // 0.3: band 1 half way, blue 0 + floor(0.5·255)
      {0.9, 1.0, true, RGB(255, 0, 127), true},    // band 4 half way: blue 255 + floor(−127.5)
  };
  for (const auto& c : cases) {
    COLORREF out = 0;
    EXPECT_EQ(ValueToColor(c.value, c.maximum, &out, c.full), c.answer) << c.value;
    EXPECT_EQ(out, c.colour) << c.value << " full " << c.full;
  }
}

TEST(CanvasMath, ColorToValueInvertsTheScale) {
  struct Case { COLORREF c; double value; };
  const Case cases[] = {{RGB(0, 255, 0), 0.2}, {RGB(0, 255, 255), 0.4}, {RGB(0, 0, 255), 0.6},
                        {RGB(255, 0, 255), 0.8}, {RGB(255, 0, 0), 1.0}, {RGB(128, 128, 128), 0.0},
                        {RGB(255, 255, 0), 0.0}};
  for (const auto& c : cases) EXPECT_NEAR(ColorToValue(c.c, true), c.value, 1e-12) << std::hex << c.c;
  EXPECT_NEAR(ColorToValue(RGB(255, 127, 0), false), 1.0 - 127.0 / 255.0, 1e-12);
  // Every colour the scale gives reads back within one step of a channel (1/1275).
  for (int i = 1; i < 1000; ++i) {
    COLORREF c;
    ValueToColor(i / 1000.0, 1.0, &c, true);
    EXPECT_NEAR(ColorToValue(c, true), i / 1000.0, 1.0 / 1275 + 1e-12) << i;
  }
}

TEST(CanvasMath, EdgeBandCrossings) {
  double tFirst, tLast, step;
  std::vector<COLORREF> b;
  // Yellow to red crosses the four inner boundaries at fifths of the way.
  EXPECT_FALSE(EdgeBandCrossings(RGB(255, 255, 0), RGB(255, 0, 0), &tFirst, &tLast, &step, b, true));
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0], RGB(0, 255, 0));
  EXPECT_EQ(b[1], RGB(0, 255, 255));
  EXPECT_EQ(b[2], RGB(0, 0, 255));
  EXPECT_EQ(b[3], RGB(255, 0, 255));
  EXPECT_NEAR(tFirst, 0.2, 1e-12);
  EXPECT_NEAR(step, 0.2, 1e-12);
  EXPECT_NEAR(tLast, 0.2, 1e-12);
  // The other way round: the same boundaries in reverse.
  EXPECT_FALSE(EdgeBandCrossings(RGB(255, 0, 0), RGB(255, 255, 0), &tFirst, &tLast, &step, b, true));
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0], RGB(255, 0, 255));
  EXPECT_EQ(b[3], RGB(0, 255, 0));
  // From value 0.1 to 0.5: crossings at 0.2 and 0.4, i.e. at 1/4 and 3/4 of the way.
  COLORREF c1, c5;
  ValueToColor(0.1, 1, &c1, true);
  ValueToColor(0.5, 1, &c5, true);
  EXPECT_FALSE(EdgeBandCrossings(c1, c5, &tFirst, &tLast, &step, b, true));
  ASSERT_EQ(b.size(), 2u);
  const double u0 = ColorToValue(c1, true), u1 = ColorToValue(c5, true);
  EXPECT_NEAR(u0 + tFirst * (u1 - u0), 0.2, 1e-9);
  EXPECT_NEAR(u0 + (tFirst + step) * (u1 - u0), 0.4, 1e-9);
  // Same band, equal colours, or the two-colour palette: nothing crossed.
  EXPECT_TRUE(EdgeBandCrossings(RGB(255, 255, 0), RGB(128, 255, 0), &tFirst, &tLast, &step, b, true));
  EXPECT_TRUE(b.empty());
  EXPECT_TRUE(EdgeBandCrossings(RGB(255, 255, 0), RGB(255, 0, 0), &tFirst, &tLast, &step, b, false));
  // Ending on a boundary does not cross it.
  EXPECT_TRUE(EdgeBandCrossings(RGB(255, 255, 0), RGB(0, 255, 0), &tFirst, &tLast, &step, b, true));
}

TEST(CanvasMath, SphereDomePoints) {
  const int expected[] = {6, 26, 91};
  for (int level = 0; level < 3; ++level) {
    EXPECT_EQ(SphereDomePointCount(level), expected[level]);
    const double r = 2.5;
    const auto pts = MakeSphereDome(r, level);
    ASSERT_EQ(static_cast<int>(pts.size()), expected[level]);
    for (const auto& p : pts) EXPECT_NEAR(EuclidNorm(p), r, 1e-12);
    EXPECT_NEAR(pts[0].y, r, 1e-12);
    // The pentagon (ring n) lies at height r/√5 on a circle of radius 2r/√5.
    const int n = 1 << level;
    const int start = 1 + 5 * n * (n - 1) / 2;
    for (int k = 0; k < 5; ++k) {
      const vector3& c = pts[static_cast<std::size_t>(start + k * n)];
      EXPECT_NEAR(c.y, r / std::sqrt(5.0), 1e-12);
      EXPECT_NEAR(std::hypot(c.x, c.z), 2 * r / std::sqrt(5.0), 1e-12);
    }
    // No point lies below the middle of the band between the two pentagons.
    for (const auto& p : pts) EXPECT_GE(p.y, -1e-12);
  }
}

TEST(CanvasMath, CirclePointsMirrorInY) {
  for (int n : {5, 8, 32}) {
    const auto pts = MakeCirclePoints(3.0, n);
    ASSERT_EQ(static_cast<int>(pts.size()), n);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(EuclidNorm(pts[i]), 3.0, 1e-12);
      EXPECT_NEAR(std::atan2(pts[i].y, pts[i].x), std::remainder(2 * kvPI * i / n, 2 * kvPI), 1e-12);
      if (i > 0) {
        EXPECT_EQ(pts[i].x, pts[n - i].x);
        EXPECT_EQ(pts[i].y, -pts[n - i].y);
      }
    }
  }
}

// Small on the screen, coarser facets: the level (or ring) chosen strays less than a pixel from the true
// sphere (circle), measured on the points themselves (a facet of edge e on the unit sphere lies
// 1 − sqrt(1 − e²/3) inside it, e the longest distance from a point to its nearest neighbour), and the next
// coarser one would stray by half a pixel or more; an unknown scale keeps the level.
TEST(CanvasMath, SmallSpheresAndCylindersTakeFewerFacets) {
  const auto strays = [](int level) {
    const auto pts = MakeSphereDome(1.0, level);
    double longest = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      double nearest = 1e9;
      for (std::size_t j = 0; j < pts.size(); ++j)
        if (j != i) nearest = std::min(nearest, EuclidNorm(pts[i] - pts[j]));
      longest = std::max(longest, nearest);
    }
    return 1.0 - std::sqrt(1.0 - longest * longest / 3.0);
  };
  for (const double pixels : {1.0, 4.0, 10.0, 30.0, 100.0, 400.0, 5000.0}) {
    const int level = SphereLevelForPixels(4, pixels);
    ASSERT_GE(level, 0);
    ASSERT_LE(level, 4);
    if (level < 4) { EXPECT_LT(strays(level) * pixels, 1.0) << pixels; }
    if (level > 0) { EXPECT_GE(strays(level - 1) * pixels, 0.5) << pixels; }
    EXPECT_LE(SphereLevelForPixels(1, pixels), 1);
  }
  EXPECT_EQ(SphereLevelForPixels(4, 4.0), 0);
  EXPECT_EQ(SphereLevelForPixels(3, 0.0), 3);
  const struct {
    int count;
    double pixels;
    int expected;
  } circles[] = {{64, 1.0, 4}, {64, 3.0, 4}, {64, 4.0, 8}, {64, 15.0, 16}, {64, 1000.0, 64}, {8, 100.0, 8}, {32, 0.0, 32}};
  for (const auto& c : circles) {
    const int n = CirclePointsForPixels(c.count, c.pixels);
    EXPECT_EQ(n, c.expected) << c.count << " at " << c.pixels;
    if (n < c.count) { EXPECT_LT(c.pixels * (1.0 - std::cos(kvPI / n)), 1.0); }
  }
}

// The marker mask of a strip of two 15 × 15 cells: a cell's rows from the bottom up, two bytes a row,
// the leftmost pixel in the highest bit of the first byte, pixels 8..14 in bits 7..1 of the second.
TEST(CanvasMath, MarkerMaskBitLayout) {
  constexpr int kW = 30, kH = 15;
  std::vector<std::uint32_t> strip(kW * kH, 0xFF000000u);  // black (the key colour) with an alpha byte
  auto set = [&](int x, int yFromTop) { strip[static_cast<std::size_t>(yFromTop * kW + x)] = 0x00010000u; };
  set(0, 14);   // cell 0, bottom row, first pixel
  set(8, 14);   // cell 0, bottom row, ninth pixel
  set(14, 14);  // cell 0, bottom row, last pixel
  set(7, 0);    // cell 0, top row, eighth pixel
  for (int y = 0; y < kH; ++y)
    for (int x = 15; x < 30; ++x) strip[static_cast<std::size_t>(y * kW + x)] = 0x00FFFFFFu;  // cell 1 all set
  const std::vector<unsigned char> mask = CreateMarkerMask(strip.data(), kW, kH);
  ASSERT_EQ(mask.size(), 2u * kW);
  EXPECT_EQ(mask[0], 0x80);  // row 0 = the bottom row
  EXPECT_EQ(mask[1], 0x80 | 0x02);
  EXPECT_EQ(mask[2 * 14], 0x01);  // row 14 = the top row
  EXPECT_EQ(mask[2 * 14 + 1], 0x00);
  for (int row = 1; row < 14; ++row) EXPECT_EQ(mask[2 * row] | mask[2 * row + 1], 0) << row;
  // Cell 1 from byte 30: every pixel set, and bit 0 of each second byte still clear.
  for (int row = 0; row < kH; ++row) {
    EXPECT_EQ(mask[30 + 2 * row], 0xFF) << row;
    EXPECT_EQ(mask[30 + 2 * row + 1], 0xFE) << row;
  }
  // A strip that is no whole number of cells gives no mask.
  EXPECT_TRUE(CreateMarkerMask(strip.data(), 29, kH).empty());
  EXPECT_TRUE(CreateMarkerMask(nullptr, kW, kH).empty());
}

TEST(CanvasMath, BandTrianglePiecesStayInOneBand) {
  struct Case { COLORREF c0, c1, c2; int minPieces; };
  COLORREF mid;
  ValueToColor(0.5, 1.0, &mid, true);
  const Case cases[] = {
      {RGB(255, 255, 0), RGB(255, 255, 0), RGB(0, 0, 255), 3},  // yellow, yellow, blue: three bands
      {RGB(255, 255, 0), RGB(255, 0, 0), mid, 5},                // across all five bands
      {RGB(200, 255, 0), RGB(100, 255, 0), RGB(150, 255, 0), 1},  // one band: the triangle itself
  };
  const vector3 p0(0, 0, 0), p1(4, 0, 0), p2(0, 3, 0);
  for (const auto& c : cases) {
    const auto v = CutBandTriangle(p0, p1, p2, c.c0, c.c1, c.c2);
    ASSERT_EQ(v.size() % 3, 0u);
    EXPECT_GE(static_cast<int>(v.size() / 3), c.minPieces);
    const double values[3] = {ColorToValue(c.c0, true), ColorToValue(c.c1, true), ColorToValue(c.c2, true)};
    const double lo = std::min({values[0], values[1], values[2]}), hi = std::max({values[0], values[1], values[2]});
    double area = 0.0;
    for (std::size_t i = 0; i < v.size(); i += 3) {
      // One band per piece, and every value between the corners' values.
      const double a = std::min({v[i].value, v[i + 1].value, v[i + 2].value});
      const double b = std::max({v[i].value, v[i + 1].value, v[i + 2].value});
      EXPECT_LE(std::floor(a * 5 + 1e-9), std::ceil(b * 5 - 1e-9) - 1 + 1e-9);
      EXPECT_GE(a, lo - 1e-12);
      EXPECT_LE(b, hi + 1e-12);
      // Each vertex's value is the corners' linear interpolation at its point.
      for (int k = 0; k < 3; ++k) {
        const vector3& q = v[i + k].point;
        const double s = q.x / 4.0, t = q.y / 3.0;
        EXPECT_NEAR(v[i + k].value, values[0] + s * (values[1] - values[0]) + t * (values[2] - values[0]), 1e-9);
      }
      area += 0.5 * EuclidNorm(VvV(v[i + 1].point - v[i].point, v[i + 2].point - v[i].point));
    }
    EXPECT_NEAR(area, 6.0, 1e-9);  // the pieces tile the triangle
  }
}

TEST(CanvasMath, MomentArcPointsRunFromMinus45To225Degrees) {
  const vector3 A(0.5, 0, 0), B(0, 0.5, 0);
  const auto q = MomentArcPoints(A, B);
  for (int i = 0; i <= 12; ++i) {
    const double angle = (-45.0 + 22.5 * i) * M_PI / 180.0;
    EXPECT_NEAR(q[static_cast<std::size_t>(i)].x, std::cos(angle), 1e-12) << i;
    EXPECT_NEAR(q[static_cast<std::size_t>(i)].y, std::sin(angle), 1e-12) << i;
    EXPECT_EQ(q[static_cast<std::size_t>(i)].z, 0.0);
  }
  EXPECT_NEAR(q[13].x, q[12].x, 1e-12);
  EXPECT_NEAR(q[13].y, q[12].y + 1.0, 1e-12);
}
