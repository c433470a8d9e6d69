// The canvas on Mesa's off-screen renderer: pictures checked by sampled pixels at positions the
// projection formulas give, colours from the blending formulas, primitive counts through GL feedback
// mode, and GL state queries.
#include "render/Easel3D.h"
#include "render/CanvasMath.h"
#include "render/offscreen/OSMesaSurface.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"
#include "desk/RegistryValues.h"
#include "desk/WindowShell.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace velto::render;

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);

::testing::AssertionResult ColourNear(COLORREF got, COLORREF want, int tol = 2) {
  const int d = std::max({std::abs(GetRValue(got) - GetRValue(want)), std::abs(GetGValue(got) - GetGValue(want)),
                          std::abs(GetBValue(got) - GetBValue(want))});
  if (d <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << int(GetRValue(got)) << ", " << int(GetGValue(got)) << ", "
                                       << int(GetBValue(got)) << ") want (" << int(GetRValue(want)) << ", "
                                       << int(GetGValue(want)) << ", " << int(GetBValue(want)) << ")";
}

// A canvas on an off-screen picture; the view is the unit-radius circle about the origin unless a test
// sets another.
struct Rig {
  OSMesaSurface* surface;
  std::unique_ptr<Easel3D> canvas;
  Rig(int w, int h, short mode = 4, COLORREF background = kWhite) {
    auto s = std::make_unique<OSMesaSurface>(w, h, background);
    surface = s.get();
    canvas = std::make_unique<Easel3D>(std::move(s), mode);
  }
  void Begin(short drawMode = 1, int fade = 32, int fog = 0, int eye = 0) { canvas->BeginFrame(drawMode, fade, fog, eye); }
  void View(double radius = 1.0, int eye = 0) {
    canvas->SetViewVector({0, 0, 0});
    canvas->SetViewByRadius({0, 0, 0}, radius, {-radius, -radius, -radius}, {radius, radius, radius}, eye);
  }
  // A square of side 2·half in the screen plane about (h, v) at depth d, unlit.
  void Square(double h, double v, double half, COLORREF c, double d = 0.0) {
    glDisable(GL_LIGHTING);
    canvas->SetColor(c);
    glBegin(GL_QUADS);
    auto at = [&](double a, double b) {
      vector3 p;
      canvas->HorizontalOf(p) = a;
      canvas->VerticalOf(p) = b;
      canvas->DepthOf(p) = d;
      canvas->Vertex(p);
    };
    at(h - half, v - half);
    at(h + half, v - half);
    at(h + half, v + half);
    at(h - half, v + half);
    glEnd();
  }
  COLORREF At(int x, int y) const { return surface->PixelAt(x, y); }
  int Count(COLORREF c, int tol = 2) const {
    return surface->CountPixels([&](COLORREF p) { return bool(ColourNear(p, c, tol)); });
  }
  // The first and last column (row) of the picture in which the colour shows along a row (column).
  std::pair<int, int> RunInRow(int y, COLORREF c) const {
    int first = -1, last = -1;
    for (int x = 0; x < surface->Width(); ++x)
      if (ColourNear(At(x, y), c)) { if (first < 0) first = x; last = x; }
    return {first, last};
  }
  std::pair<int, int> RunInColumn(int x, COLORREF c) const {
    int first = -1, last = -1;
    for (int y = 0; y < surface->Height(); ++y)
      if (ColourNear(At(x, y), c)) { if (first < 0) first = y; last = y; }
    return {first, last};
  }
};

class CanvasGL : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_render";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
  }
  void SetUp() override { Easel3D::ResetProgramStateForTests(); }
};

}  // namespace

TEST_F(CanvasGL, ClearingAndFadingThePreviousPicture) {
  Rig rig(200, 150);
  rig.Begin(1, 32);
  EXPECT_EQ(rig.Count(kWhite, 0), 200 * 150);
  rig.View();
  rig.Square(0, 0, 0.5, kRed);
  rig.canvas->EndFrame();
  // Fade 0 keeps the previous picture; fade 16 moves it a quarter of the way (128/512) to the background.
  rig.Begin(1, 0);
  EXPECT_TRUE(ColourNear(rig.At(100, 75), kRed));
  rig.Begin(1, 16);
  EXPECT_TRUE(ColourNear(rig.At(100, 75), RGB(255, 64, 64), 3));
  EXPECT_TRUE(ColourNear(rig.At(5, 5), kWhite));
  // A full clear again.
  rig.Begin(1, 32);
  EXPECT_TRUE(ColourNear(rig.At(100, 75), kWhite, 0));
}

TEST_F(CanvasGL, FogFollowsTheDepthRange) {
  Rig rig(200, 150);
  rig.Begin(1, 32, 32);
  rig.View();
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  GLfloat end = 0;
  glGetFloatv(GL_FOG_END, &end);
  EXPECT_NEAR(end, rig.canvas->GetDepthRange(), 1e-5);
  EXPECT_NEAR(rig.canvas->GetDepthRange(), 2.02, 1e-12);  // the bounds' depth plus the two 0.01 margins
  rig.Begin(1, 32, 0);
  rig.View();
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(CanvasGL, TransparencyAndFadeColours) {
  Rig rig(200, 150);
  rig.Begin();
  rig.View();
  rig.canvas->SetTransparency(0);
  EXPECT_EQ(rig.canvas->GetAlpha(), 1.0f);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  rig.Square(0, 0, 0.9, kBlue, -0.5);
  rig.canvas->SetTransparency(25);
  EXPECT_FLOAT_EQ(rig.canvas->GetAlpha(), 0.75f);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(Easel3D::GetLastTransparency(), 25);
  rig.Square(0, 0, 0.5, kRed, 0.5);
  EXPECT_TRUE(ColourNear(rig.At(100, 75), RGB(191, 0, 64), 3));
  // Fade 0 draws the background colour, 100 the pure colour.
  rig.canvas->SetTransparency(0);
  rig.canvas->SetFadePercent(0);
  rig.Square(-0.6, 0, 0.1, kRed, 0.6);
  EXPECT_TRUE(ColourNear(rig.At(100 - 45, 75), kWhite));
  rig.canvas->SetFadePercent(100);
  EXPECT_EQ(rig.canvas->GetFadeFactor(), 1.0f);
  rig.Square(0.6, 0, 0.1, kRed, 0.6);
  EXPECT_TRUE(ColourNear(rig.At(100 + 45, 75), kRed, 0));
  // In wire frame transparency changes nothing.
  rig.Begin(2);
  rig.canvas->SetTransparency(50);
  EXPECT_EQ(rig.canvas->GetAlpha(), 1.0f);
}

TEST_F(CanvasGL, ParallelProjectionPutsTheUnitSquareWhereTheFitSays) {
  Rig rig(400, 300);
  rig.Begin();
  rig.View(1.0);
  EXPECT_DOUBLE_EQ(rig.canvas->GetViewHeight(), 2.0);
  EXPECT_DOUBLE_EQ(rig.canvas->GetViewWidth(), 2.0 * 400 / 300);
  EXPECT_DOUBLE_EQ(rig.canvas->GetPixelsPerUnit(), 150.0);
  EXPECT_DOUBLE_EQ(rig.canvas->GetPixelSize(), 2.0 / 300);
  rig.Square(0, 0, 0.5, kRed);
  const auto row = rig.RunInRow(150, kRed);
  const auto column = rig.RunInColumn(200, kRed);
  EXPECT_NEAR(row.first, 125, 1);
  EXPECT_NEAR(row.second, 274, 1);
  EXPECT_NEAR(column.first, 75, 1);
  EXPECT_NEAR(column.second, 224, 1);
  EXPECT_NEAR(rig.Count(kRed), 150 * 150, 150 * 150 * 0.02);
  // A square off the centre moves by its offset times the scale (y up on the screen in mode 4).
  rig.Begin();
  rig.View(1.0);
  rig.Square(0.5, 0.5, 0.1, kBlue);
  EXPECT_TRUE(ColourNear(rig.At(200 + 75, 150 - 75), kBlue));
}

TEST_F(CanvasGL, ViewCentreAwayFromTheOrigin) {
  // The view vector is subtracted before OpenGL sees a vertex: a view centred far from the origin draws
  // the same picture as one at the origin.
  Rig rig(400, 300);
  rig.Begin();
  const vector3 c(1e6, -2e6, 3e6);
  rig.canvas->SetViewVector(c);
  rig.canvas->SetViewByRadius(c, 1.0, c - vector3(1, 1, 1), c + vector3(1, 1, 1), 0);
  rig.Square(1e6, -2e6, 0.5, kRed, 3e6);
  EXPECT_NEAR(rig.RunInRow(150, kRed).first, 125, 1);
  EXPECT_NEAR(rig.RunInColumn(200, kRed).second, 224, 1);
}

TEST_F(CanvasGL, TopViewTurnsDepthIntoScreenVertical) {
  Rig rig(200, 200, 6);
  rig.Begin();
  rig.View(1.0);
  // Two markers: larger z must appear lower on the screen.
  glDisable(GL_LIGHTING);
  rig.canvas->SetColor(kRed);
  glPointSize(5);
  glBegin(GL_POINTS);
  rig.canvas->Vertex(0, 0, 0.5);
  glEnd();
  rig.canvas->SetColor(kBlue);
  glBegin(GL_POINTS);
  rig.canvas->Vertex(0, 0, -0.5);
  glEnd();
  EXPECT_TRUE(ColourNear(rig.At(100, 100 + 50), kRed));
  EXPECT_TRUE(ColourNear(rig.At(100, 100 - 50), kBlue));
}

TEST_F(CanvasGL, PerspectiveCubeLandsAtTheProjectedPixels) {
  Rig rig(300, 300);
  rig.canvas->SetPerspective(1.0f, 30.0, 5.0);
  EXPECT_TRUE(rig.canvas->IsPerspective());
  rig.Begin();
  rig.View(1.0);
  // The eye sits 5 units in front of the centre; the front face of a unit cube (z = 0.5) is 4.5 units
  // away, its corner (0.5, 0.5) projects to 0.5 / 4.5 / tan(30°) of the half height.
  rig.Square(0, 0, 0.5, kRed, 0.5);
  const double halfPixels = 150.0 * (0.5 / 4.5) / std::tan(30.0 * kvPI / 180.0);
  const auto row = rig.RunInRow(150, kRed);
  EXPECT_NEAR(row.first, 150 - halfPixels, 1.0);
  EXPECT_NEAR(row.second + 1, 150 + halfPixels, 1.0);
  // The eye is 5 − 1.01 from the nearest depth of the bounds: the near plane at a hundredth of that.
  EXPECT_NEAR(rig.canvas->GetNearDistance(), 0.0399, 1e-12);
}

TEST_F(CanvasGL, PerspectiveSettings) {
  Rig rig(100, 100);
  rig.canvas->SetPerspective(0.05f, 30.0, 5.0);
  EXPECT_FALSE(rig.canvas->IsPerspective());
  // Near distances: one hundredth of the eye's distance to the nearest depth, 0.01 under 1.
  rig.canvas->SetPerspective(1.0f, 30.0, 50.0 + 1.01);
  rig.Begin();
  rig.View(1.0);  // nearest depth 1.01 in front of the centre: the eye is 50 from it
  EXPECT_NEAR(rig.canvas->GetNearDistance(), 0.5, 1e-12);
  rig.canvas->SetPerspective(1.0f, 30.0, 0.3 + 1.01);
  rig.Begin();
  rig.View(1.0);
  EXPECT_DOUBLE_EQ(rig.canvas->GetNearDistance(), 0.01);
}

TEST_F(CanvasGL, SmallWindowsAndTinyRadii) {
  auto s = std::make_unique<OSMesaSurface>(50, 50);
  OSMesaSurface* surface = s.get();
  surface->OverrideClientRect(RECT{0, 0, 0, 40});
  Easel3D canvas(std::move(s), 4);
  EXPECT_TRUE(canvas.IsTooSmall());
  canvas.FitRadius(0, 0, 1.0, 0);
  EXPECT_EQ(canvas.GetViewWidth(), 0.0);
  EXPECT_EQ(canvas.GetViewHeight(), 0.0);
  EXPECT_EQ(canvas.GetPixelsPerUnit(), 0.0);
  surface->OverrideClientRect(RECT{0, 0, 50, 50});
  EXPECT_FALSE(canvas.IsTooSmall());
  canvas.FitRadius(0, 0, 1.0, 0);
  canvas.FitRadius(3, 4, 1e-13, 0);  // only the radius and the centre change
  EXPECT_EQ(canvas.GetRadius(), 1e-13);
  EXPECT_EQ(canvas.GetCentreH(), 3.0);
  EXPECT_EQ(canvas.GetViewHeight(), 2.0);
  EXPECT_EQ(canvas.GetPixelsPerUnit(), 25.0);
}

TEST_F(CanvasGL, SideBySideStereoWithTheRightEyeMirrored) {
  Rig rig(400, 200);
  auto& stereo = rig.canvas->GetStereo();
  stereo.enabled = true;
  stereo.mirrorRight = true;
  stereo.separation = 0.0;
  rig.Begin(1, 32, 0, -1);
  rig.View(1.0, -1);
  // An asymmetric shape: a red square right of the centre.
  rig.Square(0.5, 0, 0.2, kRed);
  const auto left = rig.RunInRow(100, kRed);
  EXPECT_GE(left.first, 0);
  EXPECT_LT(left.second, 200);  // only the left half
  GLint front = 0;
  glGetIntegerv(GL_FRONT_FACE, &front);
  EXPECT_EQ(front, GL_CCW);
  rig.canvas->SetFogAndClear(0, 0, 1);
  rig.View(1.0, 1);
  rig.Square(0.5, 0, 0.2, kRed);
  glGetIntegerv(GL_FRONT_FACE, &front);
  EXPECT_EQ(front, GL_CW);
  // The right half shows the square mirrored: left of its half's centre by as much as the left eye's
  // is right of its own.
  int firstRight = -1, lastRight = -1;
  for (int x = 200; x < 400; ++x)
    if (ColourNear(rig.At(x, 100), kRed)) { if (firstRight < 0) firstRight = x; lastRight = x; }
  ASSERT_GE(firstRight, 0);
  EXPECT_NEAR((left.first + left.second) / 2.0 - 100, 300 - (firstRight + lastRight) / 2.0, 1.0);
  EXPECT_GT((left.first + left.second) / 2.0, 100);
}

TEST_F(CanvasGL, WireFrameSwitchRedoesTheState) {
  Rig rig(100, 100);
  rig.Begin(1);
  GLint mode[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, mode);
  EXPECT_EQ(mode[0], GL_FILL);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_LINE_STIPPLE));
  rig.Begin(2);
  glGetIntegerv(GL_POLYGON_MODE, mode);
  EXPECT_EQ(mode[0], GL_LINE);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  // The highlight light follows the light intensity.
  rig.canvas->SetLightIntensity(0.5f);
  rig.Begin(1);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  rig.canvas->SetLightIntensity(0.0f);
  rig.Begin(1);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
}

TEST_F(CanvasGL, CanvasWithoutContextDoesNothing) {
  // A surface whose context cannot be made: OpenGL becomes unusable for the run, frames do nothing and
  // the canvas goes without touching a context.
  struct Broken : OSMesaSurface {
    Broken() : OSMesaSurface(10, 10) {}
    bool MakeCurrent() override { return false; }
  };
  {
    Easel3D canvas(std::make_unique<Broken>(), 4);
    EXPECT_FALSE(Easel3D::IsOpenGLAvailable());
    canvas.BeginFrame(1, 32, 0, 0);
    canvas.EndFrame();
  }
  EXPECT_FALSE(Easel3D::IsOpenGLAvailable());
}

TEST_F(CanvasGL, DrawingFailureIsMarkedAndStopsOverlays) {
  // A context lost during a frame: the mark is made in the settings, the failure is reported once, and
  // from then on frames of every canvas draw no overlays.
  struct Losing : OSMesaSurface {
    Losing() : OSMesaSurface(60, 60) {}
    bool lost = false;
    bool IsContextLost() const override { return lost; }
  };
  auto s = std::make_unique<Losing>();
  Losing* surface = s.get();
  Easel3D canvas(std::move(s), 4);
  std::vector<unsigned char> bits(30, 0xFF);
  auto frameWithBitmap = [&](Easel3D& c) {
    c.BeginFrame(1, 32, 0, 0);
    c.SetViewVector({0, 0, 0});
    c.SetViewByRadius({0, 0, 0}, 1.0, {-1, -1, -1}, {1, 1, 1}, 0);
    c.AddBitmap(bits.data(), {0, 0, 0}, 0, kRed);
    c.EndFrame();
  };
  frameWithBitmap(canvas);
  EXPECT_TRUE(ColourNear(surface->PixelAt(30, 30), kRed));
  EXPECT_FALSE(Easel3D::HasVideoError());
  surface->lost = true;
  frameWithBitmap(canvas);
  EXPECT_TRUE(Easel3D::HasVideoError());
  velto::SettingsKey mark;
  EXPECT_TRUE(mark.OpenRead(HKEY_LOCAL_MACHINE, WindowShell::GetRegistryRoot() + "\\ErrorVideo"));
  // A second canvas after the failure: its overlays are skipped.
  Rig other(60, 60);
  frameWithBitmap(*other.canvas);
  EXPECT_TRUE(ColourNear(other.At(30, 30), kWhite, 0));
  // The next run finds the mark when its first canvas is made.
  Easel3D::ResetProgramStateForTests();
  Rig next(20, 20);
  EXPECT_TRUE(Easel3D::HasVideoError());
  mark.Close();
  RegDeleteKey(HKEY_LOCAL_MACHINE, (WindowShell::GetRegistryRoot() + "\\ErrorVideo").c_str());
}
