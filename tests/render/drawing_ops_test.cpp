// The canvas's drawing operations and overlays on Mesa's off-screen renderer: primitive counts through
// GL feedback mode, covered areas against the analytic ones, line patterns and overlay placement in
// pixels.
#include "elements/flex/FlexBodyData.h"
#include "render/CanvasMath.h"
#include "render/FEMesh.h"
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

  // Queued unlit, the image is drawn the same; the lighting the drawing had goes on as it was.
  for (const bool lit : {true, false}) {
    Frame(200, 200, 2.0);
    if (lit) glEnable(GL_LIGHTING);
    else glDisable(GL_LIGHTING);
    canvas->AddPixelImageUnlit(rgba.data(), {0, 0, 0}, 0);
    EXPECT_EQ(glIsEnabled(GL_LIGHTING) == GL_TRUE, lit);
    canvas->EndFrame();
    EXPECT_TRUE(Near(surface->PixelAt(85, 100), kOpsRed)) << lit;
    EXPECT_EQ(CountNot(kOpsWhite), 20 * 40) << lit;
  }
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

TEST_F(DrawingOps, AxisLettersBesideTheTipAndTheMomentArc) {
  // 100 px per unit; an arrow along x ending at the origin, whose tip is pixel (100, 100) (rows run
  // down). Each letter's strokes span ±3 px about a point 5 px off the tip.
  auto lit = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Near(surface->PixelAt(x + dx, y + dy), kRed, 40)) return true;
    return false;
  };
  struct Case { int kind; int cx, cy; bool corners[4]; };  // corners: top-left, top-right, bottom-left, bottom-right
  const Case cases[] = {
      {1, 105, 95, {true, true, true, true}},     // x: both diagonals, right of and above the tip
      {2, 95, 95, {true, true, true, false}},     // y: left of and above the tip, its tail down to the left
      {3, 105, 105, {true, true, true, true}},    // z: right of and below the tip
      {0, 105, 95, {false, false, false, false}}, // a plain arrow: no letter
  };
  const vector3 base(-0.5, 0, 0), w(0.5, 0, 0);
  for (const auto& c : cases) {
    Frame(200, 200, 1.0, 1);
    canvas->DrawArrow({&base, &w, c.kind, kRed, 0, 0.0});
    EXPECT_EQ(lit(c.cx - 3, c.cy - 3), c.corners[0]) << c.kind;
    EXPECT_EQ(lit(c.cx + 3, c.cy - 3), c.corners[1]) << c.kind;
    EXPECT_EQ(lit(c.cx - 3, c.cy + 3), c.corners[2]) << c.kind;
    EXPECT_EQ(lit(c.cx + 3, c.cy + 3), c.corners[3]) << c.kind;
  }
  // The z's strokes along its top and bottom are horizontal; the x has none in its middle column's top.
  Frame(200, 200, 1.0, 1);
  canvas->DrawArrow({&base, &w, 3, kRed, 0, 0.0});
  EXPECT_TRUE(lit(105, 102));
  Frame(200, 200, 1.0, 1);
  canvas->DrawArrow({&base, &w, 1, kRed, 0, 0.0});
  EXPECT_FALSE(Near(surface->PixelAt(105, 92), kRed, 40));

  // A thick moment arrow (kind 5) pointing at the viewer: head size L = 8 px, the arc of radius 2L = 16 px
  // about the tip runs from −45° to 225° of its plane (here 0° points left and 90° up), leaving a gap
  // below the tip.
  Frame(200, 200, 1.0, 1);
  const vector3 origin(0, 0, 0), toward(0, 0, 0.6);
  canvas->DrawArrow({&origin, &toward, 5, kRed, 0, 4.0});
  EXPECT_TRUE(lit(84, 100));   // 0°
  EXPECT_TRUE(lit(100, 84));   // 90°
  EXPECT_TRUE(lit(116, 100));  // 180°
  EXPECT_FALSE(lit(100, 116)); // 270°: the gap
  int onCircle = 0;
  for (int deg = -40; deg <= 220; deg += 10) {
    const double r = deg * M_PI / 180;
    onCircle += lit(100 - int(std::lround(16 * std::cos(r))), 100 - int(std::lround(16 * std::sin(r))));
  }
  EXPECT_EQ(onCircle, 27);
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

TEST_F(DrawingOps, MeshFacesFillsOutlinesAndLines) {
  Frame(200, 200, 2.0, 1);
  const std::vector<vector3> nodes = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1.5, -1.5, 0}, {-1.5, 1.5, 0}};
  FlexDrawFace quad;
  quad.nodes = {0, 1, 2, 3};
  FlexDrawFace line;
  line.nodes = {4, 5, 3};
  line.line = true;
  FEMeshData mesh;
  std::vector<FlexDrawFace> faces = {quad};
  mesh.faces = &faces;
  mesh.nodes = &nodes;
  mesh.colour = kRed;
  // A quadrilateral: four triangles about its centroid and an outline of four segments.
  auto counts = Feedback([&] { canvas->DrawFEMesh(mesh); });
  EXPECT_EQ(counts[0], 4);
  EXPECT_EQ(counts[1], 4);
  // An interior face without interior edges: filled, not outlined.
  faces[0].interior = true;
  mesh.interiorEdges = false;
  counts = Feedback([&] { canvas->DrawFEMesh(mesh); });
  EXPECT_EQ(counts[0], 4);
  EXPECT_EQ(counts[1], 0);
  // A line face: a strip of two segments, never filled, no outline.
  faces = {line};
  counts = Feedback([&] { canvas->DrawFEMesh(mesh); });
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(counts[1], 2);
  // In wire frame a face is its outline.
  Frame(200, 200, 2.0, 2);
  faces = {quad};
  counts = Feedback([&] { canvas->DrawFEMesh(mesh); });
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(counts[1], 4);
}

TEST_F(DrawingOps, MeshNodeColoursAreBandsBetweenTheCornerValues) {
  // A square of 2 × 2 units on 50 px per unit, yellow along the bottom (value 0) and blue along the top
  // (0.6), on the full palette: every pixel reads back as a palette colour whose value lies between the
  // corners', growing upward; the black outline frames it.
  Frame(200, 200, 2.0, 1);
  const std::vector<vector3> nodes = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  std::vector<FlexDrawFace> faces(1);
  faces[0].nodes = {0, 1, 2, 3};
  const COLORREF yellow = RGB(255, 255, 0), blue = RGB(0, 0, 255);
  const std::vector<COLORREF> colours = {yellow, yellow, blue, blue};
  FEMeshData mesh;
  mesh.faces = &faces;
  mesh.nodes = &nodes;
  mesh.nodeColours = &colours;
  mesh.fullPalette = true;
  canvas->DrawFEMesh(mesh);
  double last = -1;
  for (int y = 147; y >= 53; y -= 4) {  // bottom to top, inside the square
    const COLORREF c = surface->PixelAt(100, y);
    const double v = ColorToValue(c, true);
    COLORREF back;
    ValueToColor(v, 1.0, &back, true);
    EXPECT_TRUE(Near(c, back, 3)) << y;
    EXPECT_GE(v, last - 0.01) << y;
    EXPECT_LE(v, 0.6 + 0.01);
    last = v;
  }
  // Halfway up the value is 0.3: between green (0.2) and cyan (0.4) on the band of rising blue.
  EXPECT_NEAR(ColorToValue(surface->PixelAt(100, 100), true), 0.3, 0.02);
  // The outline along x = −1 (pixel column 50, give or take the rasteriser's rounding).
  EXPECT_TRUE(Near(surface->PixelAt(49, 100), kBlack) || Near(surface->PixelAt(50, 100), kBlack) ||
              Near(surface->PixelAt(51, 100), kBlack));
}

TEST_F(DrawingOps, LegendAtTheRightEdge) {
  const LegendBox box = LegendLayout(800, 600, 0);
  EXPECT_DOUBLE_EQ(box.right, 400 - 65);
  EXPECT_DOUBLE_EQ(box.left, 400 - 90);
  EXPECT_GE(box.top - box.bottom, 250);
  EXPECT_DOUBLE_EQ(box.top, 300 - 15);
  // A short view still gets 250 px of band.
  const LegendBox low = LegendLayout(800, 200, 0);
  EXPECT_DOUBLE_EQ(low.top - low.bottom, 250);
  EXPECT_EQ(LegendLabel(0.0), "0");
  EXPECT_EQ(LegendLabel(0.1 * 123.456 * 3), "37.04");
  EXPECT_EQ(LegendLabel(1.5e-7), "1.5e-07");

  Frame(800, 600, 1.0, 1);
  HFONT font = CreateFont(-14, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  canvas->SetLegend(123.456, true, 0, font);
  EXPECT_TRUE(canvas->HasLegend());
  canvas->EndFrame();
  EXPECT_FALSE(canvas->HasLegend());
  // Band pixels (rows run down; the band spans y = 300 − 285 = 15 down to 300 + 285 = 585): yellow at the
  // bottom, red at the top, cyan at the middle (value 0.4 lies at 40 % of the height).
  const int x = 400 + 322;  // inside the band between its frame and its ticks
  EXPECT_TRUE(Near(surface->PixelAt(x, 583), RGB(255, 255, 0), 12));
  EXPECT_TRUE(Near(surface->PixelAt(x, 17), RGB(255, 0, 0), 12));
  const int cyanRow = int(std::lround(585 - 0.4 * 570));
  EXPECT_TRUE(Near(surface->PixelAt(x, cyanRow), RGB(0, 255, 255), 12));
  // Labels right of the band: dark pixels beside the top row and none far right of the view's edge zone.
  int labelPixels = 0;
  for (int y = 0; y < 20; ++y)
    for (int xx = 400 + 342; xx < 800; ++xx) labelPixels += Near(surface->PixelAt(xx, y), kBlack, 80);
  EXPECT_GT(labelPixels, 10);
  DeleteObject(font);
}

TEST(FlexDrawFaces, FacesOfElementsAndTheirSharedFaces) {
  // Two quadrilateral shells side by side and a bar: the shells' faces are cycles of their nodes, the bar a
  // line face; the same cycle met again (the reversed shell over the first) is one interior face.
  velto::flex::FlexBodyData data("a", "b");
  for (int i = 0; i < 6; ++i) {
    velto::flex::FlexNode n;
    n.id = i + 1;
    n.position = vector3(i % 3, i / 3, 0);
    data.nodes.InsertNode(n, true);
  }
  data.nodes.Renumber();
  velto::flex::ElementType shell;
  shell.name = "CQUAD4";
  velto::flex::ElementFace f;
  f.closed = 1;
  for (int k = 1; k <= 4; ++k) f.corners.push_back({k, false, false});
  shell.faces.push_back(f);
  velto::flex::ElementType bar;
  bar.name = "CBAR";
  velto::flex::ElementFace g;
  g.closed = 2;
  g.corners = {{1, false, false}, {2, false, false}};
  bar.faces.push_back(g);
  auto element = [&](const velto::flex::ElementType* t, std::vector<int> idx) {
    velto::flex::FlexElement e;
    e.type = t;
    e.nodeIndices = idx;
    data.elements.push_back(e);
  };
  element(&shell, {0, 1, 4, 3});
  element(&shell, {1, 2, 5, 4});
  element(&shell, {3, 4, 1, 0});  // the first one's cycle, backward
  element(&bar, {0, 2});
  std::vector<FlexDrawFace> faces;
  std::vector<vector3> nodes;
  MakeFlexDrawFaces(data, faces, nodes);
  ASSERT_EQ(nodes.size(), 6u);
  EXPECT_EQ(nodes[5].x, 2);
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(faces[0].nodes, (std::vector<std::int32_t>{0, 1, 4, 3}));
  EXPECT_TRUE(faces[0].interior);
  EXPECT_EQ(faces[0].elements, (std::vector<std::int32_t>{0, 2}));
  EXPECT_FALSE(faces[1].interior);
  EXPECT_TRUE(faces[2].line);

  // The cycle test: forward and backward from any start; another order is not the same cycle.
  FlexDrawFace a;
  a.nodes = {1, 2, 3, 4};
  FlexDrawFace b;
  b.nodes = {3, 4, 1, 2};
  EXPECT_TRUE(a.IsSameCycle(b));
  b.nodes = {3, 2, 1, 4};
  EXPECT_TRUE(a.IsSameCycle(b));
  b.nodes = {3, 1, 2, 4};
  EXPECT_FALSE(a.IsSameCycle(b));
  b.nodes = {9, 1};
  EXPECT_FALSE(a.IsSameCycle(b));
  EXPECT_TRUE(a.AddElement(7, true));
  EXPECT_FALSE(a.AddElement(7, false));
  EXPECT_TRUE(a.colourIndexed);
}
