// The screen distances with which a view finds the primitive under the cursor, against distances worked
// out by hand from the primitives' outlines (identity view: screen x, y = scene x, y).
#include "elements/bodies/SolidPrimitives.h"
#include "elements/lines/Line.h"
#include "model/geometry/GeomPrimitives.h"
#include "model/geometry/PickMath.h"
#include "shapegeo/shapegeo.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

const matrix kIdentity = matrix::Identity();

void ExpectPoint(const vector3& p, double x, double y, const char* what) {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
}

TEST(Picking, PolylinesAndSegments) {
  mvkGeomPolyLine line(0, 0, 0);
  line.GetPoints() = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}};
  line.Transform(kIdentity);
  vector3 out;
  // On a vertex: 0 and that vertex.
  EXPECT_EQ(line.PickDistance(4, 0, out), 0.0);
  ExpectPoint(out, 4, 0, "vertex");
  // Beside the first segment: the max-norm distance to its foot.
  EXPECT_NEAR(line.PickDistance(2, 0.5, out), 0.5, 1e-12);
  ExpectPoint(out, 2, 0, "foot");
  // Beyond the end: the end point and the max-norm distance to it (max(1, 2) = 2).
  EXPECT_NEAR(line.PickDistance(5, 5, out), 2.0, 1e-12);
  ExpectPoint(out, 4, 3, "end");
  bool outside = false;
  velto::pick::SegmentScreenDistance(-1, 0.5, {0, 0, 0}, {4, 0, 0}, out, outside);
  EXPECT_TRUE(outside);
  // An empty polyline is never picked.
  mvkGeomPolyLine empty(0, 0, 0);
  empty.Transform(kIdentity);
  EXPECT_EQ(empty.PickDistance(0, 0, out), DBL_MAX);
  mvkGeomText text(0, 0, 0, 0);
  EXPECT_EQ(text.PickDistance(0, 0, out), DBL_MAX);
}

TEST(Picking, ArrowsAtTheirOriginOrAlongTheShaft) {
  struct Case { int kind; double x, y, distance, nx, ny; };
  const Case cases[] = {
      {0, 2, 0.5, 0.5, 2, 0},  // along the shaft: the foot on it
      {0, 5, 0, 1.0, 4, 0},    // beyond the tip: the tip
      {2, 2, 0.5, 2.0, 0, 0},  // an axis arrow: only its origin counts
      {4, -1, 0, 1.0, 0, 0},   // behind the origin: the origin
  };
  for (const Case& c : cases) {
    mvkGeomArrow arrow(0, c.kind);
    arrow.SetAxis({0, 0, 0}, {4, 0, 0});
    arrow.Transform(kIdentity);
    vector3 out;
    EXPECT_NEAR(arrow.PickDistance(c.x, c.y, out), c.distance, 1e-12) << c.kind;
    ExpectPoint(out, c.nx, c.ny, "arrow");
  }
}

TEST(Picking, SpheresAndCylinders) {
  vector3 out;
  mvkGeomSphere sphere(0, false);
  sphere.Set(trans(vector3(1, 1, 5)), 2.0, 1);
  sphere.Transform(kIdentity);
  EXPECT_EQ(sphere.PickDistance(2, 2, out), 0.0);
  ExpectPoint(out, 2, 2, "inside");
  EXPECT_NEAR(out.z, 5, 1e-12);
  EXPECT_NEAR(sphere.PickDistance(1 + 3, 1 + 4, out), 5 - 2, 1e-12);  // Euclidean distance − radius
  ExpectPoint(out, 1 + 1.2, 1 + 1.6, "outline");

  struct Case { vector3 axisDir; double x, y, distance; };
  // Radius 1, height 2, bottom centre at the origin.
  const Case cases[] = {
      {{0, 0, 1}, 0.5, 0.5, 0.0},              // end-on: a disc
      {{0, 0, 1}, 3, 4, 4.0},                  // end-on, outside: 5 − 1
      {{1, 0, 0}, 1, 3, 2.0},                  // side-on, 3 off the axis: 3 − 1
      {{1, 0, 0}, 1, 0.5, 0.0},                // on the side
      {{1, 0, 0}, 5, 0.5, 3.0},                // beyond the top end (x = 2), within the width: 5 − 2
      {{1, 0, 0}, 5, 5, 5.0},                  // beyond it outside the width: √(3² + 4²)
      {{0, 0.6, 0.8}, 0, 2 * 0.6 + 2, 1.2},    // tilted: the top end is an ellipse of half-axis 0.8 along y
  };
  for (const Case& c : cases) {
    mvkGeomCylinder cyl(0, false);
    // The frame's z axis along the direction.
    const vector3 z = c.axisDir;
    const vector3 x = std::fabs(z.x) < 0.9 ? UnitVector(VvV(vector3(1, 0, 0), z)) : vector3(0, 1, 0);
    const vector3 y = VvV(z, x);
    const matrix r(x, y, z);
    cyl.Set(trans(vector3(), r), 1.0, 2.0, 1);
    cyl.Transform(kIdentity);
    EXPECT_NEAR(cyl.PickDistance(c.x, c.y, out), c.distance, 1e-9) << c.axisDir.x << c.axisDir.y << " " << c.x << "," << c.y;
  }
}

TEST(Picking, TriangleSetsByTheirEdgesAndContainersByLevel) {
  mvkGeomOCTriangleSet set(0, 0, 0);
  set.SetVertices({{{0, 0, 0}, {2000, 0, 0}, {0, 2000, 0}}}, trans());  // millimetres
  set.SetTriangles({{{0, 1, 2}}});
  set.Transform(kIdentity);
  vector3 out;
  EXPECT_EQ(set.PickDistance(1, 1, out), 0.0);  // on the hypotenuse
  EXPECT_NEAR(set.PickDistance(1, -0.5, out), 0.5, 1e-12);
  ExpectPoint(out, 1, 0, "edge");

  mvkGeomContainer container(0);
  container.AddSlot();
  container.AddSlot();
  auto near = std::make_unique<mvkGeomSphere>(0, false);
  near->Set(trans(vector3(0, 0, 0)), 1.0, 0);
  auto far = std::make_unique<mvkGeomSphere>(0, false);
  far->Set(trans(vector3(10, 0, 0)), 1.0, 0);
  container.SetSlot(0, std::move(near));
  container.SetSlot(1, std::move(far));
  // Shaded: level 0 (the surface); wire frame: level 1; simplified: level 1 whatever the display.
  container.SetLevel(0);
  container.Transform(kIdentity);
  EXPECT_EQ(container.PickDistance(0, 0, out), 0.0);
  EXPECT_NEAR(container.GetBoxMax().x, 1.0, 1e-12);
  container.SetLevel(1);
  container.Transform(kIdentity);
  EXPECT_NEAR(container.PickDistance(0, 0, out), 9.0, 1e-12);
  container.SetLevel(0);
  container.SetSimplified(true);
  container.Transform(kIdentity);
  EXPECT_NEAR(container.GetBoxMax().x, 11.0, 1e-12);
  mvkGeomContainer emptyContainer(0);
  emptyContainer.Transform(kIdentity);
  EXPECT_EQ(emptyContainer.PickDistance(0, 0, out), DBL_MAX);
}

}  // namespace
