// The canvas's drawing operations and overlays on Mesa's off-screen renderer: primitive counts through
// GL feedback mode, covered areas against the analytic ones, line patterns and overlay placement in
// pixels.
#include "render/CanvasMath.h"
#include "render/Easel3D.h"
#include "render/offscreen/OSMesaSurface.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace velto::render;

namespace {

const COLORREF kOpsWhite = RGB(255, 255, 255);
const COLORREF kOpsRed = RGB(255, 0, 0);
const COLORREF kBlack = RGB(0, 0, 0);

bool Near(COLORREF a, COLORREF b, int tol = 2) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

class DrawingOps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_render";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
  }
  // A shaded or wire-frame frame on a w × h picture showing the circle of the radius about the origin.
  void Frame(int w, int h, double radius, short drawMode = 1) {
    Easel3D::ResetProgramStateForTests();
    auto s = std::make_unique<OSMesaSurface>(w, h);
    surface = s.get();
    canvas = std::make_unique<Easel3D>(std::move(s), 4);
    canvas->BeginFrame(drawMode, 32, 0, 0);
    canvas->SetViewVector({0, 0, 0});
    canvas->SetViewByRadius({0, 0, 0}, radius, {-radius, -radius, -radius}, {radius, radius, radius}, 0);
  }
  int CountNot(COLORREF c) const { return surface->CountPixels([&](COLORREF p) { return !Near(p, c, 0); }); }
  // Runs draw in GL feedback mode without face culling (the canvas's culling is off in perspective) and counts the polygons, lines, points and bitmaps it emits.
  template <class F>
  std::vector<int> Feedback(F draw) {
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    const bool perspective = canvas->IsPerspective();
    canvas->SetPerspective(1.0f, 30.0, 5.0);
    glRenderMode(GL_FEEDBACK);
    draw();
    const int n = glRenderMode(GL_RENDER);
    if (!perspective) canvas->SetPerspective(0.0f, 0.0, 0.0);
    std::vector<int> counts(4, 0);  // polygons, line segments, points, polygon vertices
    for (int i = 0; i < n;) {
      const int token = static_cast<int>(buffer[static_cast<std::size_t>(i++)]);
      if (token == GL_POLYGON_TOKEN) {
        const int v = static_cast<int>(buffer[static_cast<std::size_t>(i++)]);
        ++counts[0];
        counts[3] += v;
        i += 3 * v;
      } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
        ++counts[1];
        i += 6;
      } else if (token == GL_POINT_TOKEN) {
        ++counts[2];
        i += 3;
      } else if (token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
        i += 3;
      } else if (token == GL_PASS_THROUGH_TOKEN) {
        i += 1;
      }
    }
    return counts;
  }

  OSMesaSurface* surface = nullptr;
  std::unique_ptr<Easel3D> canvas;
};

}  // namespace

TEST_F(DrawingOps, SphereOfLevelZeroIsTwentyTriangles) {
  Frame(100, 100, 2.0);
  const auto dome = MakeSphereDome(1.0, 0);
  const auto counts = Feedback([&] { canvas->DrawSphere(dome, {0, 0, 0}, 1.0, 1, kOpsRed, true); });
  EXPECT_EQ(counts[0], 20);
  EXPECT_EQ(counts[3], 60);
  // Finer levels: 20·n² triangles (n = 2^level), each face of the icosahedron cut n² times.
  for (int level = 1; level <= 3; ++level) {
    const int n = 1 << level;
    const auto pts = MakeSphereDome(1.0, level);
    EXPECT_EQ(Feedback([&] { canvas->DrawSphere(pts, {0, 0, 0}, 1.0, n, kOpsRed, true); })[0], 20 * n * n) << level;
  }
}

TEST_F(DrawingOps, SphereCoversItsDiscAndCullsTheRightFaces) {
  // Radius 1 at 50 pixels per unit: a disc of π·50² pixels.
  Frame(200, 200, 2.0);
  const auto pts = MakeSphereDome(1.0, 4);
  canvas->DrawSphere(pts, {0, 0, 0}, 1.0, 16, kOpsRed, true);
  const double disc = kvPI * 50 * 50;
  EXPECT_NEAR(CountNot(kOpsWhite), disc, disc * 0.02);
  // Seen from outside with back faces culled, only the front half draws: about half the triangles.
  std::vector<GLfloat> buffer(1 << 20);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  canvas->DrawSphere(pts, {0, 0, 0}, 1.0, 16, kOpsRed, true);
  const int words = glRenderMode(GL_RENDER);
  const int front = words / (2 + 3 * 3);  // each triangle: token, count, three vertices of three values
  EXPECT_NEAR(front, 20 * 256 / 2, 20 * 256 * 0.05);
  // Inside out (negative inverse radius, front faces culled): the far half draws instead, with normals
  // toward the centre; the picture covers the same disc.
  Frame(200, 200, 2.0);
  canvas->DrawSphere(pts, {0, 0, 0}, -1.0, 16, kOpsRed, false);
  EXPECT_NEAR(CountNot(kOpsWhite), disc, disc * 0.02);
  GLboolean cull = GL_TRUE;
  glGetBooleanv(GL_CULL_FACE, &cull);
  EXPECT_FALSE(cull);  // the guard put the state back
}

TEST_F(DrawingOps, CylinderEndOnIsADisc) {
  Frame(200, 200, 2.0);
  const int n = 64;
  auto ring = MakeCirclePoints(1.0, n);
  for (auto& p : ring) p.z -= 0.5;
  canvas->DrawCylinder(ring, {0, 0, -0.5}, {0, 0, 1}, 1.0, 1.0, n, kOpsRed, true);
  // The polygon of n corners inscribed in the circle: n/2·sin(2π/n)·r² in pixels.
  const double area = n / 2.0 * std::sin(2 * kvPI / n) * 50 * 50;
  EXPECT_NEAR(CountNot(kOpsWhite), area, area * 0.02);
  // Two caps of n triangles and n side quads (two triangles each).
  const auto all = Feedback([&] { canvas->DrawCylinder(ring, {0, 0, -0.5}, {0, 0, 1}, 1.0, 1.0, n, kOpsRed, false); });
  EXPECT_EQ(all[0], 2 * n + 2 * n);  // fans of n triangles each, the quad strip as 2n triangles
}

TEST_F(DrawingOps, LineStylesAndWidths) {
  Frame(200, 100, 1.0, 2);
  const vector3 a(-0.9, 0, 0), b(0.9, 0, 0);
  canvas->DrawStyledSegment(a, b, kOpsRed, 5, 0.0);  // style 5: nothing
  EXPECT_EQ(CountNot(kOpsWhite), 0);
  canvas->DrawStyledSegment(a, b, kOpsRed, 2, 0.0);  // 0xF0F0: runs of four pixels on and off
  std::vector<int> runs;
  int run = 0;
  bool on = false;
  for (int x = 0; x < 200; ++x) {
    const bool lit = Near(surface->PixelAt(x, 50), kOpsRed) || Near(surface->PixelAt(x, 49), kOpsRed);
    if (lit != on && run > 0) {
      runs.push_back(run);
      run = 0;
    }
    on = lit;
    ++run;
  }
  ASSERT_GT(runs.size(), 10u);
  for (std::size_t i = 1; i + 1 < runs.size(); ++i) EXPECT_EQ(runs[i], 4) << i;
  // A width in scene units becomes pixels: 0.04 units at 50 px/unit is a 2-pixel line.
  canvas->SetLineWidth(0.04);
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 2.0f);
  canvas->SetLineWidth(0.00001);
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);
}

TEST_F(DrawingOps, MarkersAndBitmapPlacement) {
  Frame(200, 200, 2.0, 2);
  // Marker kind 4: one pixel; kinds 0 and 1: a 2-pixel point.
  canvas->DrawMarker(nullptr, {0, 0, 0}, 4, kOpsRed, 5);
  EXPECT_EQ(CountNot(kOpsWhite), 1);
  canvas->BeginFrame(2, 32, 0, 0);
  canvas->DrawMarker(nullptr, {0, 0, 0}, 1, kOpsRed, 5);
  EXPECT_EQ(CountNot(kOpsWhite), 4);
  // Other kinds queue a 15×15 bitmap of the marker bank: kind 7 takes cell 1 (bytes 30..59).
  std::vector<unsigned char> bank(120, 0);
  for (int i = 30; i < 60; ++i) bank[static_cast<std::size_t>(i)] = 0xFF;
  EXPECT_EQ(Easel3D::MarkerBitmapOffset(7), 30);
  EXPECT_EQ(Easel3D::MarkerBitmapOffset(6), 0);
  EXPECT_EQ(Easel3D::MarkerBitmapOffset(3), 60);
  EXPECT_EQ(Easel3D::MarkerBitmapOffset(5), 90);
  canvas->BeginFrame(2, 32, 0, 0);
  canvas->SetViewByRadius({0, 0, 0}, 2.0, {-2, -2, -2}, {2, 2, 2}, 0);
  canvas->DrawMarker(bank.data(), {0, 0, 0}, 7, kOpsRed, 5);
  EXPECT_EQ(CountNot(kOpsWhite), 0);  // queued, not yet drawn
  canvas->EndFrame();
  // Placement 5: the lower left corner on the point (100, 100), so rows 86..100 and columns 100..114.
  EXPECT_EQ(CountNot(kOpsWhite), 15 * 15);
  // (Rows counted from the top: window row 100 from the bottom is row 99.)
  EXPECT_TRUE(Near(surface->PixelAt(100, 99), kOpsRed));
  EXPECT_TRUE(Near(surface->PixelAt(114, 85), kOpsRed));
  EXPECT_FALSE(Near(surface->PixelAt(99, 99), kOpsRed));
  EXPECT_FALSE(Near(surface->PixelAt(100, 100), kOpsRed));
  // Placement 0: centred on the point.
  canvas->BeginFrame(2, 32, 0, 0);
  canvas->SetViewByRadius({0, 0, 0}, 2.0, {-2, -2, -2}, {2, 2, 2}, 0);
  canvas->AddBitmap(bank.data() + 30, {0, 0, 0}, 0, kOpsRed);
  canvas->EndFrame();
  EXPECT_EQ(CountNot(kOpsWhite), 15 * 15);
  // The corner at 100 − 7.5 = 92.5 pixels: columns 92..106, window rows 92..106 (rows 93..107 from the top).
  EXPECT_TRUE(Near(surface->PixelAt(92, 107), kOpsRed));
  EXPECT_TRUE(Near(surface->PixelAt(106, 93), kOpsRed));
  EXPECT_FALSE(Near(surface->PixelAt(107, 100), kOpsRed));
}

TEST_F(DrawingOps, PixelImagesAlphaIsTransparency) {
  Frame(200, 200, 2.0);
  // Left half opaque red (alpha byte 0), right half invisible (255).
  std::vector<unsigned char> rgba(40 * 40 * 4);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      unsigned char* p = &rgba[static_cast<std::size_t>((y * 40 + x) * 4)];
      p[0] = 255, p[1] = 0, p[2] = 0, p[3] = x < 20 ? 0 : 255;
    }
  canvas->AddPixelImage(rgba.data(), {0, 0, 0}, 0);
  canvas->EndFrame();  // pixel images alone are drawn at the end of the frame
  EXPECT_TRUE(Near(surface->PixelAt(85, 100), kOpsRed));
  EXPECT_TRUE(Near(surface->PixelAt(115, 100), kOpsWhite));
  EXPECT_EQ(CountNot(kOpsWhite), 20 * 40);
}

TEST_F(DrawingOps, TextsAreDrawnAtTheirOffsetsInTheFirstFont) {
  Frame(300, 200, 2.0, 2);
  HFONT big = CreateFont(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
  HFONT small = CreateFont(-10, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
  // "Ш" in CP1251 (0xD8): a wide glyph whose strokes reach the baseline.
  const char text[] = "\xD8";
  canvas->AddText(text, {0, 0, 0}, 10, -4, big, kBlack);
  canvas->AddText(text, {1.0, 0, 0}, 0, 0, small, kBlack);
  canvas->EndFrame();
  // Columns and rows with ink around each anchor.
  auto inkBox = [&](int x0, int x1) {
    int left = 1000, right = -1, top = 1000, bottom = -1;
    for (int y = 0; y < 200; ++y)
      for (int x = x0; x < x1; ++x)
        if (Near(surface->PixelAt(x, y), kBlack, 100)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    return std::array<int, 4>{left, right, top, bottom};
  };
  const auto first = inkBox(100, 190);
  const auto second = inkBox(200, 300);
  ASSERT_GE(first[1], 0);
  ASSERT_GE(second[1], 0);
  // The anchor (150, 100) moved 10 pixels right and 4 down: the glyph starts right of x = 160 and its
  // baseline lies 4 rows below the anchor.
  EXPECT_GE(first[0], 160);
  EXPECT_LE(first[0], 166);
  EXPECT_NEAR(first[3], 104 - 1, 2);
  // Both in the first (large) font: glyphs of the same height.
  EXPECT_NEAR(second[3] - second[2], first[3] - first[2], 1);
  EXPECT_GT(first[3] - first[2], 20);
  DeleteObject(big);
  DeleteObject(small);
}

TEST_F(DrawingOps, ArrowThresholds) {
  struct Case { double radius; int kind; double length; bool drawn; };
  const Case cases[] = {
      {10.0, 0, 1.0, true},    // 10 px/unit: head 0.125 units = 1.25 px, drawn
      {100.0, 0, 1.0, false},  // 1 px/unit: head 0.125 px, nothing
      {1.0, 4, 0.4, false},    // thick, 40 px long: shorter than 8·4/0.65 ≈ 49 px, nothing
      {1.0, 4, 0.6, true},     // 60 px: drawn
  };
  for (const auto& c : cases) {
    Frame(200, 200, c.radius, 1);
    const vector3 base(0, 0, 0), w(c.length, 0, 0);
    canvas->DrawArrow({&base, &w, c.kind, kOpsRed, 0, c.kind > 3 ? 4.0 : 0.0});
    EXPECT_EQ(CountNot(kOpsWhite) > 0, c.drawn) << c.radius << " " << c.kind;
  }
  // Straight at the viewer: a point at the tip inside an octagon; straight away from it, thick: a cross
  // in an octagon filled with black.
  Frame(200, 200, 1.0, 1);
  const vector3 base(0, 0, 0), toward(0, 0, 0.5), away(0, 0, -0.5);
  canvas->DrawArrow({&base, &toward, 0, kOpsRed, 0, 0.0});
  EXPECT_TRUE(Near(surface->PixelAt(100, 100), kOpsRed));
  EXPECT_TRUE(Near(surface->PixelAt(103, 103), kOpsWhite));
  Frame(200, 200, 1.0, 1);
  canvas->DrawArrow({&base, &away, 4, kOpsRed, 0, 4.0});
  const double L = 2 * 4.0 / 100.0 * 100.0;  // head size 8 px
  EXPECT_TRUE(Near(surface->PixelAt(100 + int(L / 2), 100 + int(L / 4)), kBlack));
}

TEST_F(DrawingOps, ShadedGridIsCellsAndABorder) {
  Frame(200, 200, 2.0, 1);
  const std::vector<std::vector<vector3>> rows = {{{-1, -1, 0}, {1, -1, 0}}, {{-1, 1, 0}, {1, 1, 0}}};
  const auto counts = Feedback([&] { canvas->DrawGrid(rows, true, 0, kOpsRed, nullptr, 0); });
  EXPECT_EQ(counts[3], 6);  // one cell (the renderer hands a quad on as two triangles)
  EXPECT_EQ(counts[1], 4);  // the border strip of five vertices: four segments
  canvas->DrawGrid(rows, true, 0, kOpsRed, nullptr, 0);
  EXPECT_NEAR(CountNot(kOpsWhite), 100 * 100, 100 * 100 * 0.02);
}

TEST_F(DrawingOps, BandTriangleColoursStayOnThePalette) {
  Frame(200, 200, 1.0, 1);
  const COLORREF yellow = RGB(255, 255, 0), blue = RGB(0, 0, 255);
  canvas->DrawBandTriangle({-0.9, -0.9, 0}, {0.9, -0.9, 0}, {-0.9, 0.9, 0}, yellow, yellow, blue);
  // Values run from 0 (yellow, bottom edge) to 0.6 (blue, top corner). Every pixel inside reads back
  // as a value between the corners' and lies on the palette's path.
  int inside = 0;
  for (int y = 20; y < 190; y += 3)
    for (int x = 10; x < 190; x += 3) {
      const COLORREF c = surface->PixelAt(x, y);
      if (Near(c, kOpsWhite, 0)) continue;
      ++inside;
      const double v = ColorToValue(c, true);
      EXPECT_GE(v, -1e-9);
      EXPECT_LE(v, 0.6 + 1.0 / 255);
      COLORREF back;
      ValueToColor(v, 1.0, &back, true);
      EXPECT_TRUE(Near(c, back, 3)) << x << "," << y;
    }
  EXPECT_GT(inside, 1000);
  // Up the left edge the value grows linearly with height: at a third of the way it is 0.2 (green).
  const int row = 100 + int(100 * (0.9 - 1.8 / 3));  // y = −0.9 + 1.8/3 = −0.3 → row 100 + 30
  const double v = ColorToValue(surface->PixelAt(12, row), true);
  EXPECT_NEAR(v, 0.2, 0.02);
}
