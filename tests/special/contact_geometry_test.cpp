// The point-surface contact geometry and the friction ramp, against hand-computed answers.
#include "elements/special/ContactGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velto::special {
namespace {

// A plane through (1, 2, 3) whose normal is turned 90° about x (normal along −y), 4 m × 2 m.
trans TiltedPlane() {
  trans t;
  t.rotation = matrix(vector3(1, 0, 0), vector3(0, 0, 1), vector3(0, -1, 0));
  t.origin = vector3(1, 2, 3);
  return t;
}

TEST(PointPlaneContact, DistanceFootAndRectangle) {
  const trans plane = TiltedPlane();
  ASSERT_NEAR(plane.rotation.GetCol(2).y, -1.0, 1e-15);
  struct Case {
    vector3 p;
    double band;
    bool found;
    double distance;
  };
  const Case cases[] = {
      {{1.5, 2.3, 3.2}, 1.0, true, -0.3},    // behind the plane (against its normal)
      {{1.5, 1.6, 3.2}, 1.0, true, 0.4},     // on the normal's side
      {{3.0, 1.9, 3.0}, 1.0, true, 0.1},     // on the border x = +2: inside
      {{3.001, 1.9, 3.0}, 1.0, false, 0.1},  // just beside the rectangle
      {{1.0, 1.9, 4.001}, 1.0, false, 0.1},  // beside the rectangle along the plane's y (world z)
      {{1.0, 4.0, 3.0}, 2.0, true, -2.0},    // exactly at −band: within
      {{1.0, 4.0, 3.0}, 1.999, false, -2.0}, // outside the band
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << " " << c.p.y << " " << c.p.z);
    PointContact out;
    EXPECT_EQ(PointPlaneContact(c.p, plane, 4.0, 2.0, c.band, out), c.found);
    EXPECT_NEAR(out.distance, c.distance, 1e-12);
    if (c.found) {
      EXPECT_NEAR(out.normal.y, -1.0, 1e-15);
      EXPECT_NEAR(out.foot.y, 2.0, 1e-12);
      EXPECT_NEAR(out.foot.x, c.p.x, 1e-12);
    }
  }
}

TEST(PointSphereContact, OutsideOnInsideAndCentre) {
  const vector3 c(1, 1, 1);
  struct Case {
    vector3 p;
    bool found;
    double distance;
  };
  const Case cases[] = {
      {{1, 1, 3.5}, true, 1.5}, {{1, 1, 3.0}, true, 1.0}, {{1, 1, 2.0}, true, 0.0},
      {{1, 1.5, 1}, true, -0.5}, {{1, 1, 1}, true, -1.0}, {{4, 1, 1}, false, 2.0},
  };
  for (const Case& k : cases) {
    PointContact out;
    EXPECT_EQ(PointSphereContact(k.p, c, 1.0, 1.5, out), k.found) << k.p.x << " " << k.p.y << " " << k.p.z;
    EXPECT_NEAR(out.distance, k.distance, 1e-15);
  }
  PointContact out;
  PointSphereContact(vector3(1, 1.5, 1), c, 1.0, 1.5, out);
  EXPECT_NEAR(out.normal.y, 1.0, 1e-15);
  EXPECT_NEAR(out.foot.y, 2.0, 1e-15);
  PointSphereContact(c, c, 1.0, 1.5, out);
  EXPECT_EQ(EuclidNorm(out.normal), 0.0);
}

TEST(FrictionRamp, RisesToCoulombAtOneCentimetrePerSecond) {
  const double table[][2] = {{0.0, 0.0}, {0.005, 0.5}, {0.01, 1.0}, {-0.02, 1.0}, {-0.0025, 0.25}, {3.0, 1.0}};
  for (const auto& row : table) EXPECT_NEAR(FrictionRamp(0.4, 10.0, row[0]), 4.0 * row[1], 1e-12) << row[0];
}

}  // namespace
}  // namespace velto::special
