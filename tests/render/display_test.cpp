// The 3-D display: levels, records and the own set drawn in their order, the depth-sorted blending of
// transparent objects, fitting, full and incremental builds, stereo passes, the model lock during a
// run, and the display settings records. Pictures come from Mesa's off-screen renderer and are checked
// by sampled pixels.
#include "elements/bodies/SolidPrimitives.h"
#include "desk/VeltoError.h"
#include "kernel/ModelLock.h"
#include "shapegeo/shapegeo.h"
#include "model/KernelLink.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/offscreen/OSMesaSurface.h"

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace velto::render;

namespace {

// A visible object that shows one sphere; it is never hidden and needs no project.
class Ball : public mvkImage {
 public:
  Ball(const vector3& centre, double radius, COLORREF colour) : mvkImage(111, 2, 1, -1, nullptr, false), centre_(centre), radius_(radius), colour_(colour) {}
  bool IsHidden() override { return false; }
  void UpdatePrimitives() override {
    ++updates;
    lockedDuringUpdate = velto::kernel::IsModelEventTaken();
    GetPrimitives().Clear();
    auto s = std::make_unique<mvkGeomSphere>(colour_, false);
    s->Set(trans(centre_), radius_, 3);
    GetPrimitives().Add(std::move(s));
  }
  void Move(const vector3& c) {
    centre_ = c;
    RebuildPrimitives();
  }
  int updates = 0;
  bool lockedDuringUpdate = false;

 private:
  vector3 centre_;
  double radius_;
  COLORREF colour_;
};

enum class Hue { Red, Green, Blue, Background, Mixed };
Hue HueOf(COLORREF c) {
  const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  if (r > 200 && g > 200 && b > 200) return Hue::Background;
  if (r > 40 && b > 40) return Hue::Mixed;
  if (r > g && r > b) return Hue::Red;
  if (g > r && g > b) return Hue::Green;
  return Hue::Blue;
}

class DisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_render";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
  }
  void SetUp() override { Easel3D::ResetProgramStateForTests(); }
  std::unique_ptr<Display3D> MakeDisplay(int w = 200, int h = 200) {
    auto s = std::make_unique<OSMesaSurface>(w, h);
    surface = s.get();
    auto d = std::make_unique<Display3D>(std::move(s), 4);
    d->SetZoom(2.0);  // the circle of radius 2 about the origin fills the window: 50 px per unit
    return d;
  }
  Hue At(int x, int y) const { return HueOf(surface->PixelAt(x, y)); }
  OSMesaSurface* surface = nullptr;
};

}  // namespace

TEST_F(DisplayTest, LevelsThenOwnSetInOrder) {
  auto d = MakeDisplay();
  // Three balls at the same place; without a level the own set is drawn once, as level 0.
  Ball red({0, 0, 0}, 1.0, RGB(220, 0, 0)), blue({0, 0, 0}, 1.0, RGB(0, 0, 220)), green({0, 0, 0}, 0.4, RGB(0, 200, 0));
  d->AddObject(&green);
  d->BuildScene(true, false);
  EXPECT_EQ(At(100, 100), Hue::Green);
  EXPECT_EQ(At(100 + 35, 100), Hue::Background);
  // Level 0 red, level 1 blue (its depth cleared first): blue covers red; the own set comes after the
  // last level, the green ball over both.
  const int r0 = d->AddViewRecord(0, 0, 100);
  d->AddToViewRecord(r0, &red);
  const int r1 = d->AddViewRecord(1, 0, 100);
  d->AddToViewRecord(r1, &blue);
  d->BuildScene(true, false);
  EXPECT_EQ(At(100 + 35, 100), Hue::Blue);
  EXPECT_EQ(At(100, 100), Hue::Green);
  EXPECT_TRUE(d->Contains(&blue));
  EXPECT_TRUE(d->Contains(&green));
  // The scene box spans the balls' boxes in view coordinates, not yet the view.
  d->ClearScene();
  EXPECT_FALSE(d->Contains(&blue));
}

// The highlighted object (one of the view's) is drawn last and over everything: a small ball inside a
// bigger one shows through it once highlighted.
TEST_F(DisplayTest, TheHighlightedObjectIsDrawnOverEverything) {
  auto d = MakeDisplay();
  Ball outer({0, 0, 0}, 1.0, RGB(0, 200, 0)), inner({0, 0, 0}, 0.4, RGB(220, 0, 0));
  d->AddObject(&outer);
  d->AddObject(&inner);
  d->BuildScene(true, false);
  EXPECT_EQ(At(100, 100), Hue::Green) << "inside the big ball";
  d->SetHighlighted(&inner);
  d->BuildScene(true, false);
  EXPECT_EQ(At(100, 100), Hue::Red);
  EXPECT_EQ(At(100 + 35, 100), Hue::Green) << "outside the small ball";
  d->SetHighlighted(nullptr);
  d->BuildScene(true, false);
  EXPECT_EQ(At(100, 100), Hue::Green);
}

TEST_F(DisplayTest, TransparentRecordBlendsOverWhatLiesBehind) {
  auto d = MakeDisplay();
  // Two records of one level: the opaque blue ball far behind, the half-transparent red ball in front.
  // The level draws its records last-added first, but the depth sort draws the far ball first, so the
  // red one blends over it.
  Ball blue({-0.6, 0, -1.0}, 1.0, RGB(0, 0, 255)), red({0, 0, 1.0}, 1.0, RGB(255, 0, 0));
  const int front = d->AddViewRecord(0, 50, 100);
  d->AddToViewRecord(front, &red);
  const int back = d->AddViewRecord(0, 0, 100);
  d->AddToViewRecord(back, &blue);
  d->BuildScene(true, false);
  const COLORREF c = surface->PixelAt(100, 100);
  EXPECT_EQ(HueOf(c), Hue::Mixed) << int(GetRValue(c)) << " " << int(GetGValue(c)) << " " << int(GetBValue(c));
  // Right of the blue ball the red one lies over the background alone: red blended half and half with
  // white, so green and blue come from the background's half (and a little of the highlight light).
  const COLORREF edge = surface->PixelAt(100 + 40, 100);
  EXPECT_GT(GetRValue(edge), GetGValue(edge) + 40);
  EXPECT_NEAR(GetGValue(edge), 128, 8);
  EXPECT_EQ(GetGValue(edge), GetBValue(edge));
}

namespace {
// A visible object that shows square panes of side 2 about the z axis at the given depths, as one
// triangle set turned as a solid's near faces are (clockwise seen from +z, the viewer's side).
class Panes : public mvkImage {
 public:
  Panes(std::vector<double> depths, COLORREF colour) : mvkImage(105, 2, 1, -1, nullptr, false), depths_(std::move(depths)), colour_(colour) {}
  bool IsHidden() override { return false; }
  void UpdatePrimitives() override {
    GetPrimitives().Clear();
    auto set = std::make_unique<mvkGeomOCTriangleSet>(colour_, 0, 0);
    FaceNodes nodes;
    FaceTriangles triangles;
    for (double z : depths_) {
      const double mm = 1000.0 * z;  // the geometry library's unit
      nodes.push_back({{-1000, -1000, mm}, {1000, -1000, mm}, {1000, 1000, mm}, {-1000, 1000, mm}});
      triangles.push_back({{0, 2, 1}, {0, 3, 2}});
    }
    set->SetVertices(nodes, trans());
    set->SetTriangles(triangles);
    GetPrimitives().Add(std::move(set));
  }

 private:
  std::vector<double> depths_;
  COLORREF colour_;
};
}  // namespace

TEST_F(DisplayTest, DepthSortDrawsTheFacetsOfTransparentSolidsFarthestFirst) {
  // A half-transparent red solid of two panes (z = −0.5 and +0.5) with a half-transparent blue pane at
  // z = 0 between them. Sorted as whole solids the red one (its far side is farther) goes first and the
  // blue pane ends on top; sorted facet by facet the near red pane comes last and red dominates.
  for (const bool depthSort : {false, true}) {
    auto d = MakeDisplay();
    d->GetCanvas().SetDepthSort(depthSort);
    Panes red({-0.5, 0.5}, RGB(255, 0, 0)), blue({0.0}, RGB(0, 0, 255));
    const int r = d->AddViewRecord(0, 50, 100);
    d->AddToViewRecord(r, &red);
    d->AddToViewRecord(r, &blue);
    d->BuildScene(true, false);
    const COLORREF c = surface->PixelAt(100, 100);
    if (depthSort) {
      EXPECT_GT(GetRValue(c), GetBValue(c) + 40) << int(GetRValue(c)) << " " << int(GetBValue(c));
    } else {
      EXPECT_GT(GetBValue(c), GetRValue(c)) << int(GetRValue(c)) << " " << int(GetBValue(c));
    }
    // Outside the panes the background stays.
    EXPECT_EQ(At(5, 5), Hue::Background);
  }
}

TEST_F(DisplayTest, SolidsShowTheFacesThatTurnToTheViewer) {
  // An opaque pane turned as a solid's near face is drawn in parallel projection (where culling is on).
  auto d = MakeDisplay();
  Panes red({0.0}, RGB(255, 0, 0));
  d->AddObject(&red);
  d->BuildScene(true, false);
  EXPECT_EQ(At(100, 100), Hue::Red);
  EXPECT_EQ(At(5, 5), Hue::Background);
}

TEST(SortFacetOutput, NormalsPerVertexOrOneForAll) {
  std::vector<vector3> vertices(4), normals(4);
  SortFacet f;
  f.firstVertex = 0;
  f.vertexCount = 4;
  f.firstNormal = 0;
  f.normalCount = 2;
  velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
  auto surface = std::make_unique<OSMesaSurface>(20, 20);
  Easel3D canvas(std::move(surface), 4);
  EXPECT_THROW(f.Output(canvas, vertices, normals), VeltoProgException);
  f.normalCount = 1;
  EXPECT_NO_THROW(f.Output(canvas, vertices, normals));
  f.normalCount = 4;
  EXPECT_NO_THROW(f.Output(canvas, vertices, normals));
  f.firstVertex = 2;  // past the end of the vertex array
  EXPECT_THROW(f.Output(canvas, vertices, normals), VeltoProgException);
  velto::SetErrorBoxHandler(nullptr);
}

TEST_F(DisplayTest, FitToScene) {
  auto d = MakeDisplay();
  d->FitToScene();  // nothing built: the normalised bounds (−1, −1, 0)…(1, 1, 0)
  EXPECT_NEAR(d->GetZoom(), std::sqrt(2.0), 1e-12);
  Ball a({3, 0, 0}, 1.0, RGB(255, 0, 0)), b({-1, 2, 0}, 1.0, RGB(255, 0, 0));
  d->AddObject(&a);
  d->AddObject(&b);
  d->BuildScene(true, false);
  d->FitToScene();
  // Box (−2, −1)…(4, 3): half the diagonal of the x-y part, centred on (1, 1).
  EXPECT_NEAR(d->GetZoom(), 0.5 * std::hypot(6.0, 4.0), 1e-9);
  EXPECT_NEAR(d->GetViewPointMember().x, 1.0, 1e-9);
  EXPECT_NEAR(d->GetViewPointMember().y, 1.0, 1e-9);
  d->BuildScene(true, false);
  // Both balls inside the picture now: their centres at the projected pixels.
  const double scale = 100.0 / d->GetZoom();
  EXPECT_EQ(At(int(100 + 2 * scale), 100), Hue::Red);
  EXPECT_EQ(At(int(100 - 2 * scale), int(100 - 1 * scale)), Hue::Red);
}

// Arrows: an aimed arrow of kinds 0..3 re-aimed keeps the length it has; the view gives it its arrow
// size (the settings' 0.2, a float, of the zoom) when it fits the scene, and an arrow not scaled yet takes it as it
// is drawn. Thick arrows (kinds above 3) keep their true length, and a length below 1e-16 changes nothing.
class ScaledArrows : public mvkImage {
 public:
  ScaledArrows() : mvkImage(111, 2, 1, -1, nullptr, false) {}
  bool IsHidden() override { return false; }
  void UpdatePrimitives() override {
    GetPrimitives().Clear();
    for (int kind : {1, 4}) {
      auto a = std::make_unique<mvkGeomArrow>(RGB(0, 0, 255), kind);
      a->SetAxis({0, 0, 0}, {3, 0, 0});
      GetPrimitives().Add(std::move(a));
    }
  }
  mvkGeomArrow& At(int i) { return *static_cast<mvkGeomArrow*>(GetPrimitives().At(i)); }
};

TEST_F(DisplayTest, ArrowsTakeTheViewsArrowSizeThickOnesTheirOwnLength) {
  mvkGeomArrow thin(0, 1), thick(0, 4);
  thin.ScaleTo(2.0);
  EXPECT_FALSE(thin.IsScaled()) << "not aimed yet";
  thin.SetAxis({0, 0, 0}, {4, 0, 0});
  thick.SetAxis({0, 0, 0}, {4, 0, 0});
  thin.ScaleTo(2.0);
  thick.ScaleTo(2.0);
  EXPECT_NEAR(thin.GetAxis().x, 2.0, 1e-15);
  EXPECT_TRUE(thin.IsScaled());
  EXPECT_NEAR(thick.GetAxis().x, 4.0, 1e-15);
  EXPECT_FALSE(thick.IsScaled());
  thin.SetAxis({1, 1, 1}, {0, 0.5, 0});
  thick.SetAxis({1, 1, 1}, {0, 0.5, 0});
  EXPECT_NEAR(thin.GetAxis().y, 2.0, 1e-15) << "re-aimed: the same length";
  EXPECT_NEAR(thick.GetAxis().y, 0.5, 1e-15) << "its true length";
  thin.ScaleTo(1e-17);
  EXPECT_NEAR(thin.GetAxis().y, 2.0, 1e-15);

  auto d = MakeDisplay();
  ScaledArrows arrows;
  Ball ball({0, 0, 0}, 1.0, RGB(255, 0, 0));
  d->AddObject(&ball);
  d->AddObject(&arrows);
  d->BuildScene(true, false);
  EXPECT_NEAR(EuclidNorm(arrows.At(0).GetAxis()), double(0.2f) * d->GetZoom(), 1e-12) << "scaled as drawn";
  d->SetZoom(5.0);
  d->FitToScene();
  EXPECT_NEAR(EuclidNorm(arrows.At(0).GetAxis()), double(0.2f) * d->GetZoom(), 1e-12) << "scaled by the fit";
  EXPECT_NEAR(EuclidNorm(arrows.At(1).GetAxis()), 3.0, 1e-12);
}

TEST_F(DisplayTest, IncrementalBuildsWhileCurrentFullAfterAnother) {
  auto d1 = MakeDisplay();
  OSMesaSurface* s1 = surface;
  auto d2 = MakeDisplay();
  Ball ball({0, 0, 0}, 1.0, RGB(255, 0, 0));
  d1->AddObject(&ball);
  d2->AddObject(&ball);
  d1->BuildScene(true, false);
  EXPECT_EQ(ball.updates, 1);
  d1->UpdateScene();
  EXPECT_EQ(d1->GetFullBuildCount(), 1);  // current: incremental
  d2->UpdateScene();
  EXPECT_EQ(d2->GetFullBuildCount(), 1);  // not current: full
  d1->UpdateScene();
  EXPECT_EQ(d1->GetFullBuildCount(), 2);  // d2 built last: full again
  EXPECT_EQ(ball.updates, 1);              // the primitives themselves were made once
  EXPECT_EQ(HueOf(s1->PixelAt(100, 100)), Hue::Red);
  EXPECT_TRUE(d1->HasUnshownPicture());
  d1->ShowScene();
  EXPECT_FALSE(d1->HasUnshownPicture());
}

namespace {
// A point's marker: an object showing one marker primitive at a point.
class MarkerDot : public mvkImage {
 public:
  MarkerDot(const vector3& at, int style, COLORREF colour) : mvkImage(111, 2, 1, -1, nullptr, false), at_(at), style_(style), colour_(colour) {}
  bool IsHidden() override { return false; }
  void UpdatePrimitives() override {
    GetPrimitives().Clear();
    auto m = std::make_unique<mvkGeomMarker>(colour_, style_);
    m->SetPoint(at_);
    GetPrimitives().Add(std::move(m));
  }

 private:
  vector3 at_;
  int style_;
  COLORREF colour_;
};
}  // namespace

// The marker bank lives from the first display to the last: bitmap 110 of the resources is loaded by
// the first display made, its mask made on first use, and both go with the last display; a new display
// loads the bitmap again.
TEST_F(DisplayTest, TheMarkerBankLivesWithTheDisplays) {
  ASSERT_EQ(Display3D::GetLiveCount(), 0);
  EXPECT_FALSE(Display3D::HasMarkerBitmap());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto first = MakeDisplay();
    auto second = MakeDisplay();
    EXPECT_EQ(Display3D::GetLiveCount(), 2);
    ASSERT_TRUE(Display3D::HasMarkerBitmap()) << "bitmap 110 of the resources";
    EXPECT_FALSE(Display3D::HasMarkerMask()) << "made on first use";
    const unsigned char* mask = Display3D::GetMarkerMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(Display3D::GetMarkerMask(), mask) << "made once";
    first.reset();
    EXPECT_TRUE(Display3D::HasMarkerBitmap() && Display3D::HasMarkerMask()) << "a display still lives";
    second.reset();
    EXPECT_EQ(Display3D::GetLiveCount(), 0);
    EXPECT_FALSE(Display3D::HasMarkerBitmap());
    EXPECT_FALSE(Display3D::HasMarkerMask());
  }
}

// A marker of each bitmap kind is drawn as its cell of the marker bitmap, in the marker's colour, with
// the cell's lower left corner on the point: every pixel of the 15 × 15 block is coloured exactly where
// the resource's picture (read here with Qt) is not black. Kinds 0, 1 and 4 are points, not bitmaps.
TEST_F(DisplayTest, MarkersShowTheirCellOfTheMarkerBitmap) {
  const char* source = std::getenv("VELTO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const QImage strip(QString(source) + "/resources/bitmaps/110.png");
  ASSERT_EQ(strip.height(), 15);
  ASSERT_EQ(strip.width(), 60);
  // Kind → cell: 6 → 0, 3 → 2, 5 → 3, any other → 1. A marker primitive keeps kinds up to 5 (above as
  // the one-pixel 4); kinds 6 and 7 are drawn on the canvas with the display's mask directly.
  struct Case {
    int kind, cell;
    bool primitive;
  } cases[] = {{2, 1, true}, {3, 2, true}, {5, 3, true}, {6, 0, false}, {7, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const int cell = c.cell;
    auto d = MakeDisplay();
    MarkerDot dot({0, 0, 0}, c.kind, RGB(220, 0, 0));
    static int direct = 0;
    direct = c.kind;
    if (c.primitive) d->AddObject(&dot);
    else
      d->SetSceneOverlay([](void* display) {
        static_cast<Display3D*>(display)->GetCanvas().DrawMarker(Display3D::GetMarkerMask(), {0, 0, 0},
                                                                 static_cast<short>(direct), RGB(220, 0, 0), 5);
      }, d.get());
    d->BuildScene(true, false);
    // The point is the window's centre (100, 100); the block spans columns 100..114 and, counted from
    // the top, rows 85..99.
    int set = 0;
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 15; ++x) {
        const bool inked = (strip.pixel(15 * cell + x, y) & 0xFFFFFFu) != 0;
        set += inked;
        EXPECT_EQ(At(100 + x, 85 + y), inked ? Hue::Red : Hue::Background) << "cell pixel " << x << ", " << y;
      }
    EXPECT_GT(set, 8);
    // Nothing outside the block.
    for (int y = 70; y < 115; ++y)
      for (int x = 85; x < 130; ++x)
        if (x < 100 || x > 114 || y < 85 || y > 99) {
          ASSERT_EQ(At(x, y), Hue::Background) << x << ", " << y;
        }
  }
}

TEST_F(DisplayTest, StereoDrawsBothEyes) {
  auto d = MakeDisplay(400, 200);
  d->GetCanvas().GetStereo().enabled = true;
  d->GetCanvas().GetStereo().separation = 0.0;
  Ball ball({0, 0, 0}, 0.5, RGB(255, 0, 0));
  d->AddObject(&ball);
  d->BuildScene(true, false);
  // One ball in the middle of each half.
  EXPECT_EQ(At(100, 100), Hue::Red);
  EXPECT_EQ(At(300, 100), Hue::Red);
  EXPECT_EQ(At(200, 100), Hue::Background);
}

TEST_F(DisplayTest, RunThreadHoldsTheModelWhileTheViewWaits) {
  namespace kl = velto::kernel_link;
  const bool wasMulti = kl::IsMultithreaded();
  const int wasState = kl::GetProgramState();
  kl::SetMultithreaded(true);
  kl::SetUiThread(std::this_thread::get_id());
  auto d = MakeDisplay();
  Ball ball({0, 0, 0}, 1.0, RGB(255, 0, 0));
  d->AddObject(&ball);
  // Idle state: no lock is taken for the preparation.
  kl::SetProgramState(1);
  d->BuildScene(true, false);
  EXPECT_FALSE(ball.lockedDuringUpdate);
  // A run (state 2): the run thread holds the model for a while; the view's preparation waits for it,
  // prepares under the lock, and has released it when it draws.
  kl::SetProgramState(2);
  std::atomic<bool> holding{false}, released{false};
  std::thread run([&] {
    TakeModelEvent();
    holding = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ball.Move({0.5, 0, 0});  // the run moves the model while it holds it
    released = true;
    ReleaseModelEvent();
  });
  while (!holding) std::this_thread::yield();
  d->BuildScene(false, false);
  EXPECT_TRUE(released);
  EXPECT_EQ(ball.updates, 2);
  EXPECT_TRUE(ball.lockedDuringUpdate);
  EXPECT_FALSE(velto::kernel::IsModelEventTaken());
  run.join();
  // The picture shows the moved ball (centre 25 px right of the middle).
  EXPECT_EQ(At(100 + 25 + 40, 100), Hue::Red);
  EXPECT_EQ(At(100 - 40, 100), Hue::Background);
  kl::SetProgramState(wasState);
  kl::SetMultithreaded(wasMulti);
}

TEST(DisplaySettingsRecord, DefaultsAndOwnFonts) {
  auto source = std::make_unique<DisplaySettings>();
  source->InitFrom(DefaultDisplaySettings());
  EXPECT_FLOAT_EQ(source->arrowSize, 0.2f);
  EXPECT_EQ(source->depthShading, 7);
  EXPECT_EQ(source->trailShading, 7);
  EXPECT_DOUBLE_EQ(source->material, 0.3);
  EXPECT_DOUBLE_EQ(source->projection, 0.0);
  ASSERT_NE(source->font, nullptr);
  EXPECT_NE(source->font, DefaultDisplaySettings().font);
  DisplaySettings copy;
  copy.Assign(*source);
  EXPECT_NE(copy.font, source->font);
  source.reset();  // the source's font goes; the copy's stays usable
  HDC dc = nullptr;
  (void)dc;
  EXPECT_NE(copy.font, nullptr);

  FEMDisplaySettings fem;
  fem.SetAmplitudes(2, 3, 4);
  fem.RaiseAmplitudes(1, 0, 0);
  EXPECT_EQ(fem.translationAmplitude, 2);
  EXPECT_EQ(fem.rotationAmplitude, 3);
  EXPECT_EQ(fem.combinedAmplitude, 4);
  fem.RaiseAmplitudes(5, 0, 6);
  EXPECT_EQ(fem.translationAmplitude, 5);
  EXPECT_EQ(fem.combinedAmplitude, 6);
  fem.deformationFactor = 2;
  EXPECT_EQ(fem.GetLegendValue(), 12);  // combined amplitude × factor
  // The factors by index: the magnification counts only while it is switched on.
  fem.stressFactor = 3;
  fem.deformationScale = 5;
  EXPECT_EQ(fem.GetFactor(0), 2);
  EXPECT_EQ(fem.GetFactor(1), 3);
  EXPECT_EQ(fem.GetFactor(2), 1.0);
  fem.scaleOn = true;
  EXPECT_EQ(fem.GetFactor(2), 5);
  EXPECT_EQ(fem.GetFactor(3), 0);
  EXPECT_EQ(fem.GetFactor(-1), 0);
  fem.deformationMode = false;
  fem.stressFactor = 0.5;
  fem.SetStressMaximum(8);
  fem.RaiseStressMaximum(4);
  EXPECT_EQ(fem.GetLegendValue(), 4);
}
