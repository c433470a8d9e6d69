// The arithmetic of moving a 3-D view, against values worked out here from the geometry: the zoom step,
// the trackball's turn, the rounded pixel step, the shift of a drag, levelling to the world axes, the
// view record, and the stepping of a pick through its candidates.
#include "ui/ViewNavigation.h"
#include "ui/ViewPicker.h"

#include "kvcore/kvmath.h"
#include "model/ImageLeast.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

namespace {

using namespace velto::ui;

// The turn by a about the y (x) axis, written out.
matrix TurnAboutY(double a) { return matrix::FromRows(std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)); }
matrix TurnAboutX(double a) { return matrix::FromRows(1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)); }

void ExpectSameMatrix(const matrix& a, const matrix& b, double tol) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << i << "," << j;
}

// Each column a world axis (either sense), exactly.
void ExpectAxisAligned(const matrix& m) {
  for (int j = 0; j < 3; ++j) {
    const vector3 c = m.GetCol(j);
    const double big = std::max({std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
    EXPECT_NEAR(big, 1.0, 1e-12) << "column " << j;
    EXPECT_NEAR(std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z), 1.0, 1e-12) << "column " << j;
  }
}

TEST(ViewNavigation, AZoomStepMultipliesOrDividesTheScaleByTheFactorUnlessItWouldVanish) {
  struct Case {
    double scale;
    bool out;
    double expected;
  } cases[] = {
      {2.0, true, 3.0},
      {3.0, false, 2.0},
      {1.2e-6, false, 1.2e-6},  // 0.8e-6 lies within the geometric zero: kept
      {DBL_MAX / 1.2, true, DBL_MAX / 1.2},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(nav::ZoomedScale(c.scale, nav::kZoomFactor, c.out), c.expected) << c.scale << " " << c.out;
}

TEST(ViewNavigation, ATrackballDragTurnsAboutTheScreenAxisNormalToItByTwiceTheLiftedAngle) {
  const int w = 400, h = 400;
  const double r2 = 200.0 * 200.0 * 2;
  // The angle between two points of the picture lifted onto the sphere about its centre.
  auto lifted = [&](double ax, double ay, double bx, double by) {
    const double az = std::sqrt(r2 - ax * ax - ay * ay), bz = std::sqrt(r2 - bx * bx - by * by);
    const double dot = ax * bx + ay * by + az * bz;
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot);
  };
  matrix turn;
  // To the right: about the view's y axis, the front of the model following the mouse.
  ASSERT_TRUE(nav::TrackballTurn({210, 200, 0}, {220, 200, 0}, w, h, turn));
  const double theta = lifted(10, 0, 20, 0);
  ExpectSameMatrix(turn, TurnAboutY(-2 * theta), 1e-12);
  const vector3 front = transpose(turn) * vector3(0, 0, 1);
  EXPECT_GT(front.x, 0) << "a point in front moves to the right";
  // Downwards on the screen (pixels grow downwards): about the view's x axis.
  ASSERT_TRUE(nav::TrackballTurn({200, 210, 0}, {200, 230, 0}, w, h, turn));
  ExpectSameMatrix(turn, TurnAboutX(-2 * lifted(0, 10, 0, 30)), 1e-12);
  // No movement, and a chord whose middle is the centre: no turn.
  EXPECT_FALSE(nav::TrackballTurn({210, 200, 0}, {210, 200, 0}, w, h, turn));
  EXPECT_FALSE(nav::TrackballTurn({190, 200, 0}, {210, 200, 0}, w, h, turn));
  // A point held beyond the picture (the corner circle) still gives a finite turn.
  ASSERT_TRUE(nav::TrackballTurn({210, 200, 0}, {900, 200, 0}, w, h, turn));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(turn(i, j)));
}

TEST(ViewNavigation, ThePixelStepIsTheRoundedLengthOfOnePixel) {
  struct Case {
    double world, pixels, unit, expected;
  } cases[] = {
      {12.3, 1000, 1.0, 0.1},      // 0.0123 per pixel: the power of ten above it
      {0.5, 1, 1.0, 1.0},          // below the unit but above a tenth of it
      {37.0, 1, 1.0, 20.0},        // above the unit: the 1-2-5 value below it
      {1.0, 1, 1.0, 1.0},          // exactly one unit
      {0.0123, 1, 0.001, 0.01},    // a pixel of 12.3 mm in millimetres: 10 mm
  };
  for (const Case& c : cases)
    EXPECT_NEAR(nav::PixelStep(c.world, c.pixels, c.unit), c.expected, 1e-12 * c.expected) << c.world / c.pixels;
}

TEST(ViewNavigation, NiceStepsBelowAValue) {
  const double cases[][2] = {{0.03, 0.02}, {0.0013, 0.001}, {37, 20}, {50, 50}, {99, 50}, {1, 1}, {7.5e-5, 5e-5}};
  for (const auto& c : cases) EXPECT_NEAR(nav::NiceStepBelow(c[0]), c[1], 1e-12 * c[1]) << c[0];
}

TEST(ViewNavigation, ADragShiftsTheViewByItsLengthInWorldUnits) {
  // 30 pixels right and 40 up at 10 pixels a unit: 3 right and 4 up in view axes.
  const vector3 s = nav::DragShift({100, 100, 0}, {130, 60, 0}, 10.0);
  EXPECT_NEAR(s.x, 3.0, 1e-12);
  EXPECT_NEAR(s.y, 4.0, 1e-12);
  EXPECT_EQ(s.z, 0.0);
  const vector3 none = nav::DragShift({5, 5, 0}, {5, 5, 0}, 10.0);
  EXPECT_EQ(EuclidNorm(none), 0.0);
}

TEST(ViewNavigation, LevellingLaysTheViewOnTheNearestWorldAxes) {
  matrix turn;
  EXPECT_FALSE(nav::AlignToNearestAxisTurn(matrix::Identity(), turn)) << "a levelled view turns nothing";
  // 50° about the screen vertical: the viewing direction lies 40° from world x, 50° from world z.
  const matrix o = TurnAboutY(50.0 * M_PI / 180.0);
  EXPECT_NEAR(nav::NearestAxisAngle(o, {0, 0, 1}, nullptr), 40.0 * M_PI / 180.0, 1e-12);
  ASSERT_TRUE(nav::AlignToNearestAxisTurn(o, turn));
  const matrix levelled = o * turn;
  ExpectAxisAligned(levelled);
  EXPECT_NEAR(std::fabs(levelled.GetCol(2).x), 1.0, 1e-12) << "the view looks along world x";
  EXPECT_FALSE(nav::AlignToNearestAxisTurn(levelled, turn)) << "levelling twice turns nothing more";
  // Any orientation ends on the axes.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  for (int i = 0; i < 20; ++i) {
    const matrix any = REPundo(vector3(u(random), u(random), u(random)));
    matrix t = matrix::Identity();
    nav::AlignToNearestAxisTurn(any, t);
    ExpectAxisAligned(any * t);
  }
}

// An orientation whose viewing direction (its third column) is the unit vector v.
matrix LookingAlong(const vector3& v) {
  const vector3 axis = VvV(vector3(0, 0, 1), v);
  if (EuclidNorm(axis) < 1e-15) return matrix::Identity();
  return REPundo(UnitVector(axis) * std::acos(v.z));
}

vector3 Direction(double elevationDeg, double azimuthDeg) {
  const double e = elevationDeg * M_PI / 180.0, a = azimuthDeg * M_PI / 180.0;
  return vector3(std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e));
}

// Levelling for a round grid about world z (angle step 15°): a view looking nearly along z looks along it
// exactly; any other looks horizontally at the azimuth of the step nearest to its own (the lower on a
// tie); a horizontal view on a quarter turn or on a step stays.
TEST(ViewNavigation, ARoundGridLevelsTheViewOntoWorldZOrHorizontallyOntoAnAngleStep) {
  const double step = 15.0 * M_PI / 180.0;
  struct Case {
    double elevation, azimuth;  // degrees
    bool turns;
    vector3 expected;
  } cases[] = {
      {80.0, 30.0, true, {0, 0, 1}},
      {-85.0, 10.0, true, {0, 0, -1}},
      {20.0, 50.0, true, Direction(0, 45)},
      {0.0, 38.0, true, Direction(0, 45)},
      {-30.0, 91.0, true, Direction(0, 90)},
      {0.0, 90.0, false, Direction(0, 90)},
      {0.0, -60.0, false, Direction(0, -60)},
  };
  for (const Case& c : cases) {
    const matrix o = LookingAlong(Direction(c.elevation, c.azimuth));
    matrix turn = matrix::Identity();
    EXPECT_EQ(nav::AlignToRoundGridTurn(o, step, turn), c.turns) << c.elevation << " " << c.azimuth;
    const matrix levelled = o * turn;
    const vector3 v = levelled.GetCol(2);
    EXPECT_NEAR(v.x, c.expected.x, 1e-12) << c.elevation << " " << c.azimuth;
    EXPECT_NEAR(v.y, c.expected.y, 1e-12) << c.elevation << " " << c.azimuth;
    EXPECT_NEAR(v.z, c.expected.z, 1e-12) << c.elevation << " " << c.azimuth;
    ExpectSameMatrix(transpose(levelled) * levelled, matrix::Identity(), 1e-12);
  }
}

// The depth shift that puts the target on a grid plane of the length step 0.1 (the lower on a tie), or
// exactly on the plane through the origin.
TEST(ViewNavigation, TheTargetsDepthGoesOntoTheNearestGridPlane) {
  struct Case {
    vector3 target;
    bool exact;
    double shift;
  } cases[] = {
      {{5, -2, 0.23}, false, 0.03}, {{0, 0, -0.25}, false, -0.05}, {{0, 0, 0.2}, false, 0.0},
      {{1, 1, 0.23}, true, 0.23},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(nav::TargetDepthShift(matrix::Identity(), c.target, 0.1, c.exact), c.shift, 1e-12) << c.target.z;
  // Along another viewing direction the depth is measured along it.
  const matrix o = LookingAlong(vector3(1, 0, 0));
  EXPECT_NEAR(nav::TargetDepthShift(o, vector3(0.37, 4, 4), 0.1, false), -0.03, 1e-12);
}

TEST(ViewNavigation, TheViewRecordKeepsTheOrientationScaleAndTarget) {
  ViewRecord record;
  record.name = "kept";
  const matrix o = REPundo(vector3(0.3, -1.1, 0.7));
  nav::SetRecord(record, o, 2.5, vector3(1, 2, 3));
  EXPECT_TRUE(record.valid);
  EXPECT_EQ(record.name, kvstring("kept"));
  EXPECT_EQ(record.scale, 2.5);
  EXPECT_EQ(record.target.y, 2.0);
  ExpectSameMatrix(REPundo(record.rotation), o, 1e-12);
}

TEST(ViewNavigation, TabAndShiftTabStepThroughTheCandidatesWithoutWrapping) {
  mvkImage a(111, 2), b(111, 2);
  ViewPicker picker(nullptr, {&a, &b}, false);
  EXPECT_EQ(picker.GetCurrent(), &a) << "the nearest first";
  EXPECT_EQ(picker.Next(), &b);
  EXPECT_EQ(picker.Next(), &b);
  EXPECT_EQ(picker.Prev(), &a);
  EXPECT_EQ(picker.Prev(), &a);
  ViewPicker none(nullptr, {}, false);
  EXPECT_EQ(none.GetCurrent(), nullptr);
  EXPECT_EQ(none.Next(), nullptr);
}

}  // namespace
