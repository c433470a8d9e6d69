// The drawing of solids as data: deflection and segment rules, the primitives a solid builds from its
// shape, and the re-triangulation that follows a change of the drawing quality.
#include "elements/bodies/SolidPrimitives.h"
#include "shapegeo/shapegeo.h"
#include "tests/bodies/BodyTestSupport.h"

#include <cfloat>

namespace velto::test {
namespace {

class SolidDrawingTest : public BodyTest {
 protected:
  void TearDown() override {
    velto::model::SetDrawingQuality(32);
    BodyTest::TearDown();
  }
};

TEST_F(SolidDrawingTest, SegmentAndDeflectionRules) {
  EXPECT_DOUBLE_EQ(mvkSolid::SolidDeflection(32), 1000.0 * (kPi / 32) * (kPi / 32) / 2);
  const int qualities[][2] = {{16, 1}, {32, 2}, {64, 3}, {128, 4}, {20, 4}};
  for (const auto& q : qualities) EXPECT_EQ(mvkSolid::QualityIndex(q[0]), q[1]) << q[0];

  ASSERT_EQ(Read("point o=point( 0 [m], 0 [m], 0 [m] );\npoint e=point( 0 [m], 0 [m], 0.1 [m] );\n"
                 "point far=point( 0 [m], 0 [m], 2 [m] );\n"
                 "solid shortC=cylinder( o, e, 0.1 [m], mass = 1 [kg] );\n"
                 "solid longC=cylinder( o, far, 0.1 [m], mass = 1 [kg] );\n"
                 "solid s=sphere( o, 0.1 [m], mass = 1 [kg] );\n"),
            0);
  auto* shortC = dynamic_cast<mvkCylinder*>(S("shortC"));
  auto* longC = dynamic_cast<mvkCylinder*>(S("longC"));
  const int cylinderSegments[][2] = {{16, 8}, {32, 16}, {64, 32}, {128, 64}};
  const int sphereSegments[][2] = {{16, 10}, {32, 20}, {64, 40}, {128, 80}};
  for (int i = 0; i < 4; ++i) {
    velto::model::SetDrawingQuality(cylinderSegments[i][0]);
    EXPECT_EQ(longC->GetSegmentCount(), cylinderSegments[i][1]);
    EXPECT_EQ(S("s")->GetSegmentCount(), sphereSegments[i][1]);
  }
  // Lines along the faces: at least 3, else ⌊h / 2r⌋.
  EXPECT_EQ(shortC->EdgeLineCount(), 3);
  EXPECT_EQ(longC->EdgeLineCount(), 10);
}

TEST_F(SolidDrawingTest, SolidsBuildTheirPicture) {
  ASSERT_EQ(Read("point o=point( 1 [m], 0 [m], 0 [m] );\nnode n=nodePoint( o );\n"
                 "point e=point( 1 [m], 0 [m], 0.3 [m] );\n"
                 "solid bx=box( n, 0.2 [m], 0.1 [m], 0.1 [m], mass = 1 [kg] );\n"
                 "solid cy=cylinder( o, e, 0.05 [m], mass = 1 [kg] );\n"
                 "solid big=box( n, 1 [m], 1 [m], 1 [m] );\n"
                 "solid both=intersection( bx, big, mass = 1 [kg] );\n"),
            0);
  mvkSolid* bx = S("bx");
  bx->UpdatePrimitives();
  PrimitiveList& list = bx->GetPrimitives();
  ASSERT_EQ(list.GetCount(), 2);
  auto* label = dynamic_cast<mvkGeomText*>(list.At(0));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetText(), "bx");
  // Labelled at the corner (−a/2, −b/2, −c/2) of the box's frame.
  ExpectVec(label->GetPosition(), {0.9, -0.05, -0.05}, 1e-15);
  auto* container = dynamic_cast<mvkGeomContainer*>(list.At(1));
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(container->GetSlotCount(), 2);
  auto* triangles = dynamic_cast<mvkGeomOCTriangleSet*>(container->GetSlot(0));
  ASSERT_NE(triangles, nullptr);
  // 6 faces of 2 triangles, each vertex within the box placed at x = 1.
  ASSERT_EQ(triangles->GetTriangleCount(), 12);
  const auto& placed = triangles->GetPlacedVertices();
  for (std::size_t f = 0; f < placed.size(); ++f)
    for (const auto& t : triangles->GetTriangles()[f])
      for (int k : t) {
        const vector3& v = placed[f].at(static_cast<std::size_t>(k));
        EXPECT_NEAR(std::fabs(v.x - 1), 0.1, 1e-12);
        EXPECT_LE(std::fabs(v.y), 0.05 + 1e-12);
      }
  auto* edges = dynamic_cast<mvkGeomPolyLineSet*>(container->GetSlot(1));
  ASSERT_NE(edges, nullptr);
  EXPECT_FALSE(edges->GetLines().empty());
  for (const mvkGeomEdgeLine& line : edges->GetLines()) EXPECT_EQ(line.points.size(), 33u);

  // A change of the drawing quality re-triangulates the next time the picture is refreshed.
  auto* shape = dynamic_cast<BaseGeometry::Shape*>(S("cy")->GetGeometry());
  ASSERT_NE(shape, nullptr);
  S("cy")->UpdatePrimitives();
  EXPECT_NEAR(shape->GetDeflection(), S("cy")->GetDeflection(), 1e-12);
  velto::model::SetDrawingQuality(64);
  S("cy")->UpdatePrimitives();
  EXPECT_NEAR(shape->GetDeflection(), mvkSolid::SolidDeflection(32), 1e-12);
  auto* cylinderSlot =
      dynamic_cast<mvkGeomCylinder*>(dynamic_cast<mvkGeomContainer*>(S("cy")->GetPrimitives().At(1))->GetSlot(0));
  ASSERT_NE(cylinderSlot, nullptr);
  EXPECT_EQ(cylinderSlot->GetKind(), 9);
  EXPECT_DOUBLE_EQ(cylinderSlot->radius, 0.05);
  EXPECT_NEAR(cylinderSlot->height, 0.3, 1e-15);
  EXPECT_EQ(cylinderSlot->quality, 3);

  // A Boolean solid draws its triangles directly: a label and a triangle set.
  S("both")->UpdatePrimitives();
  ASSERT_EQ(S("both")->GetPrimitives().GetCount(), 2);
  EXPECT_NE(dynamic_cast<mvkGeomOCTriangleSet*>(S("both")->GetPrimitives().At(1)), nullptr);

  // A new primitive has an empty box.
  mvkGeomSphere sphere(0, false);
  EXPECT_EQ(sphere.GetKind(), 8);
  EXPECT_EQ(sphere.GetBoxMin().x, DBL_MAX);
  EXPECT_EQ(sphere.GetDepth(), DBL_MAX);
}

}  // namespace
}  // namespace velto::test
