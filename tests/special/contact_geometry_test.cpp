// The point-surface contact geometry and the friction ramp, against hand-computed answers.
#include "elements/special/ContactGeometry.h"
#include "elements/special/PointLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

namespace velto::special {
namespace {

// The chord spline through 25 points of a half circle of radius 1 (bends of 7.5°): foot points of points
// off the circle lie on the circle within 1e-4 and in the point's direction from the centre (within 1e-4
// rad, 4e-4 from well inside the bend: the spline's normals tilt slightly from the circle's, which moves the
// foot point by the tilt times the distance), and the line there is square to the way to the point (the
// derivative of the squared distance below the search's target 1e-12); a straight two-point line gives
// the exact projection; a point behind the start has no foot point.
TEST(ChordSpline, FootPointsOnHalfCircleAndLine) {
  std::vector<vector3> arc;
  const double pi = 3.14159265358979323846;
  for (int i = 0; i <= 24; ++i) arc.emplace_back(std::cos(pi * i / 24), std::sin(pi * i / 24), 0.0);
  ChordSpline spline;
  ASSERT_TRUE(spline.Make(arc));
  for (double phi : {0.1, 0.5, 1.3, 2.0, 3.0}) {
    for (double r : {0.3, 0.8, 1.0, 1.2}) {
      const vector3 p(r * std::cos(phi), r * std::sin(phi), 0.05);
      double s = 0.0;
      ASSERT_TRUE(spline.FootPoint(p, &s)) << phi << " " << r;
      const vector3 f = spline.Value(s);
      EXPECT_NEAR(EuclidNorm(f), 1.0, 1e-4) << phi << " " << r;
      EXPECT_NEAR(std::atan2(f.y, f.x), phi, r < 0.5 ? 4e-4 : 1e-4) << phi << " " << r;
      EXPECT_LT(std::fabs(2.0 * VxV(f - p, spline.Derivative(s))), 1e-12) << phi << " " << r;
    }
  }
  ChordSpline line;
  ASSERT_TRUE(line.Make({vector3(0, 0, 0), vector3(2, 0, 0)}));
  double s = 0.0;
  ASSERT_TRUE(line.FootPoint(vector3(0.7, 0.3, -0.2), &s));
  EXPECT_NEAR(s, 0.7, 1e-12);
  // Past an end the parameter goes on beyond it (the element's event functions watch it).
  for (double x : {-0.5, 2.5}) {
    ASSERT_TRUE(line.FootPoint(vector3(x, 0.1, 0), &s));
    EXPECT_NEAR(s, x, 1e-12);
  }
  EXPECT_FALSE(line.Make({vector3(1, 1, 1), vector3(1, 1, 1)}));
}

// Two spheres against the closed form of their lens, V = π·(R + r − d)²·(d² + 2d·r − 3r² + 2d·R + 6r·R − 3R²)/(12d)
// for the radii R, r and the centre distance d: the contact point on the plane of the intersection circle,
// the normal from B towards A; apart, or one swallowed by the other, no volume.
TEST(SphereSphereContact, LensVolumeAndNormal) {
  auto lens = [](double R, double r, double d) {
    return M_PI * (R + r - d) * (R + r - d) * (d * d + 2 * d * r - 3 * r * r + 2 * d * R + 6 * r * R - 3 * R * R) /
           (12 * d);
  };
  struct Case {
    double RA, RB, d;
    bool found;
  };
  const Case cases[] = {
      {0.1, 0.1, 0.199, true},   // equal spheres, 1 mm deep
      {0.3, 1.0, 1.05, true},    // a small sphere well into a large one
      {1.0, 0.3, 1.25, true},    // the same the other way round
      {0.1, 0.1, 0.2001, false}, // apart
      {0.3, 1.0, 0.6, false},    // deeper than the small radius
  };
  const vector3 dir = vector3(2, -1, 2) * (1.0 / 3.0);
  const vector3 cB(0.5, -0.2, 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.RA << " " << c.RB << " " << c.d);
    const vector3 cA = cB + dir * c.d;
    SphereContact out;
    EXPECT_EQ(SphereSphereContact(cA, c.RA, cB, c.RB, out), c.found);
    EXPECT_NEAR(out.gap, c.d - c.RA - c.RB, 1e-15);
    EXPECT_NEAR(EuclidNorm(out.normal - dir), 0.0, 1e-15);
    if (c.found && out.gap < 0.0) {
      EXPECT_NEAR(out.volume, lens(c.RA, c.RB, c.d), 1e-12 * lens(c.RA, c.RB, c.d));
      // The contact point lies on both spheres' intersection circle plane at the circle's radius from both
      // surfaces' common points.
      const double a2 = c.RB * c.RB - EuclidNorm(out.point - cB) * EuclidNorm(out.point - cB);
      EXPECT_NEAR(a2, c.RA * c.RA - EuclidNorm(out.point - cA) * EuclidNorm(out.point - cA), 1e-12);
      EXPECT_NEAR(out.circle * out.circle, a2, 1e-12);
    } else {
      EXPECT_EQ(out.volume, 0.0);
    }
  }
}

}  // namespace
}  // namespace velto::special
