// Plane objects, the mirror vector, and the points derived from other geometric objects: placements
// against hand-computed values, their checks and desk messages, drawing data and the library face.
#include "model/catalogue/CatalogueRows.h"
#include "model/geometry/DerivedPoints.h"
#include "model/geometry/Plane.h"
#include "shapegeo/shapegeo.h"
#include "tests/geometry/GeometryTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <cmath>

namespace velto::test {
namespace {

class PlaneTest : public GeometryTest {
 protected:
  mvkPlane* PL(const char* name) { return AsPlane(Find(name)); }
  const std::string axes =
      "vector ex=vector( 1 [m], 0 [m], 0 [m] );\nvector ey=vector( 0 [m], 1 [m], 0 [m] );\n"
      "vector ez=vector( 0 [m], 0 [m], 1 [m] );\npoint o=point( 0 [m], 0 [m], 0 [m] );\n";

  // Reads text into a fresh project and answers the last desk message ({0, 0} when none).
  DeskEntry Refused(const std::string& text) {
    NewProject();
    EXPECT_EQ(Read(axes), 0);
    GetInfoDesk()->SetTop(0);
    EXPECT_NE(Read(text), 0) << text;
    const std::vector<DeskEntry> desk = DeskMessages();
    return desk.empty() ? DeskEntry{0, 0, {}} : desk.back();
  }
};

TEST_F(PlaneTest, KindsPlaceTheirFrames) {
  ASSERT_EQ(Read(axes +
                 "vector n=vector( 1 [m], 1 [m], 0 [m] );\n"
                 "point p=point( 1 [m], 2 [m], 3 [m] );\npoint q=point( 2 [m], 2 [m], 3 [m] );\n"
                 "point r=point( 1 [m], 3 [m], 3 [m] );\n"
                 "plane up=plane( ez, 2 [m] );\n"
                 "plane pv=planePV( p, n );\n"
                 "plane ppp=planePPP( p, q, r );\n"
                 "plane tilted=planePV( o, n, axisX = ez );\n"
                 "plane angled=plane( ez, 0 [m], axisX = n );\n"
                 "plane ref=pv;\n"),
            0);
  // "plane" (0, 0, 1) at distance 2: origin (0, 0, 2), distance 2, and the kvcore plane z = 2.
  ExpectVec(PL("up")->GetPlacement().origin, {0, 0, 2}, 1e-15);
  ExpectMat(PL("up")->GetPlacement().rotation, matrix::Identity(), 1e-15);
  EXPECT_NEAR(PL("up")->GetDistance(), 2.0, 1e-15);
  EXPECT_NEAR(PL("up")->GetPlane(nullptr).hPoint({5, -1, 2}), 0.0, 1e-15);

  const double s = std::sqrt(0.5);
  ExpectVec(PL("pv")->GetPlacement().origin, {1, 2, 3}, 1e-15);
  ExpectVec(PL("pv")->GetWorldNormal(), {s, s, 0}, 1e-15);
  EXPECT_NEAR(PL("pv")->GetDistance(), 3 * s, 1e-14);
  ExpectRotation(PL("pv")->GetPlacement().rotation, 1e-14, "pv");

  // Three points: normal (q − p) × (r − p) = (0, 0, 1), origin at the first point.
  ExpectVec(PL("ppp")->GetLocalNormal(), {0, 0, 1}, 1e-15);
  ExpectVec(PL("ppp")->GetPlacement().origin, {1, 2, 3}, 1e-15);

  // An x direction off the plane is projected into it.
  ExpectVec(PL("tilted")->GetPlacement().rotation.GetCol(0), {0, 0, 1}, 1e-15);
  ExpectVec(PL("angled")->GetPlacement().rotation.GetCol(0), {s, s, 0}, 1e-15);
  ExpectRotation(PL("angled")->GetPlacement().rotation, 1e-15, "angled");

  // A reference answers the referenced placement and sizes.
  ExpectVec(PL("ref")->GetPlacement().origin, {1, 2, 3}, 1e-15);
  ExpectVec(PL("ref")->GetWorldNormal(), {s, s, 0}, 1e-15);
  EXPECT_EQ(Find("ref")->GetSubtype(), 4);
}

TEST_F(PlaneTest, GridAndLabelFollowSizesAndCounts) {
  ASSERT_EQ(Read(axes +
                 "plane a=planePV( o, ez );\n"
                 "plane b=planePV( o, ez, l1 = 2 [m], l2 = 4 [m], n1 = 3, n2 = 1 );\n"
                 "plane c=planePV( o, ez, n1 = 0, n2 = 2 );\n"),
            0);
  mvkPlane* a = PL("a");
  EXPECT_EQ(a->GetGridX(), 2);
  EXPECT_EQ(a->GetGridY(), 2);
  EXPECT_DOUBLE_EQ(a->GetSizeX(), 1.0);
  a->UpdatePrimitives();
  ASSERT_EQ(a->GetPrimitives().GetCount(), 2);
  auto* mesh = dynamic_cast<mvkGeomRectMesh*>(a->GetPrimitives().At(1));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetRows(), 2);
  EXPECT_EQ(mesh->GetPointsPerRow(), 2);
  ExpectVec(mesh->GetPoint(0, 0), {-0.5, -0.5, 0}, 1e-15);
  ExpectVec(mesh->GetPoint(1, 1), {0.5, 0.5, 0}, 1e-15);
  auto* label = dynamic_cast<mvkGeomText*>(a->GetPrimitives().At(0));
  ASSERT_NE(label, nullptr);
  ExpectVec(label->GetPosition(), {-0.5, -0.5, 0}, 1e-15);
  EXPECT_EQ(Utf8(label->GetText()), "a");
  ExpectVec(a->GetPosition(), {-0.5, -0.5, 0}, 1e-15);

  // Three lines along X put one through the middle; a count of 1 (or 0) draws the two borders.
  mvkPlane* b = PL("b");
  EXPECT_EQ(b->GetGridX(), 3);
  EXPECT_EQ(b->GetGridY(), 2);
  b->UpdatePrimitives();
  mesh = dynamic_cast<mvkGeomRectMesh*>(b->GetPrimitives().At(1));
  ASSERT_NE(mesh, nullptr);
  ExpectVec(mesh->GetPoint(1, 0), {0, -2, 0}, 1e-15);
  ExpectVec(mesh->GetPoint(2, 1), {1, 2, 0}, 1e-15);
  EXPECT_EQ(PL("c")->GetGridX(), 2);
}

TEST_F(PlaneTest, DisplayModeChoosesTheStyleAndASignChangeRebuilds) {
  ASSERT_EQ(Read(axes + "plane a=planePV( o, ez, surfaceStyle = lineStyle:, lineStyle = dash: );\n"), 0);
  mvkPlane* a = PL("a");
  EXPECT_EQ(a->GetStyle(), 1);
  a->UpdatePrimitives();
  EXPECT_EQ(a->GetPrimitives().At(1)->GetStyle(), 1);
  // The display mode switched to points: the style changes sign and the picture is built again.
  auto* mode = dynamic_cast<mvkFLAG*>(a->GetParam(a->GetParameterCount() - 5));
  ASSERT_NE(mode, nullptr);
  mode->Set(32);
  EXPECT_EQ(a->GetStyle(), -1);
  a->UpdatePrimitives();
  EXPECT_EQ(a->GetPrimitives().At(1)->GetStyle(), -1);
}

TEST_F(PlaneTest, TheLibraryFaceCarriesThePlanesAxes) {
  ASSERT_EQ(Read(axes + "point p=point( 0.1 [m], 0.2 [m], 0.3 [m] );\n"
                        "plane a=planePV( p, ex, l1 = 0.4 [m], l2 = 0.2 [m] );\n"),
            0);
  auto* face = dynamic_cast<BaseGeometry::Surface*>(PL("a")->GetGeometry());
  ASSERT_NE(face, nullptr);
  BaseDraw3D::XYZ point, normal, dmin, dmax;
  double cmin = 0, cmax = 0;
  ASSERT_TRUE(face->GetParameters(0.0, 0.0, 1e-6, point, normal, dmin, dmax, cmin, cmax));
  EXPECT_NEAR(point.X(), 100.0, 1e-9);
  EXPECT_NEAR(point.Y(), 200.0, 1e-9);
  EXPECT_NEAR(point.Z(), 300.0, 1e-9);
  EXPECT_NEAR(std::fabs(normal.X()), 1.0, 1e-12);
  // The face's parameters run along the plane's own x and y axes (millimetres).
  const matrix R = PL("a")->GetPlacement().rotation;
  ASSERT_TRUE(face->GetParameters(200.0, 100.0, 1e-6, point, normal, dmin, dmax, cmin, cmax));
  const vector3 want = vector3(100, 200, 300) + 200.0 * R.GetCol(0) + 100.0 * R.GetCol(1);
  EXPECT_NEAR(point.X(), want.x, 1e-9);
  EXPECT_NEAR(point.Y(), want.y, 1e-9);
  EXPECT_NEAR(point.Z(), want.z, 1e-9);
}

TEST_F(PlaneTest, ChecksGiveTheirDeskMessages) {
  const struct {
    std::string text;
    DeskEntry want;
  } cases[] = {
      {"point a=point( 1 [m], 1 [m], 0 [m] );\npoint b=point( 2 [m], 2 [m], 0 [m] );\nplane p=planePPP( o, a, b );",
       {400, 3, {"p"}}},
      {"plane p=planePPP( o, o, o );", {400, 3, {"p"}}},
      {"plane p=planePV( o, ez, axisX = ez );", {400, 4, {"p", "ez"}}},
      {"plane p=planePV( o, ez, l1 = 1 [kg] );", {400, 0, {"p"}}},
      {"plane p=planePV( o, ez, n2 = 3 [m] );", {400, 1, {"p"}}},
      {"plane p=plane( ez, 2 [s] );", {400, 2, {"p"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Refused(c.text + "\n"), c.want);
  }
}

// ===== Mirror vector =====

TEST_F(PlaneTest, MirrorVectorsReflectInThePlane) {
  ASSERT_EQ(Read(axes + "point p=point( 2 [m], 1 [m], 0 [m] );\n"
                        "vector v=vector( 1 [m], 0 [m], 0 [m], point = p );\n"
                        "vector w=vector( 1 [m], 0 [m], 1 [m] );\n"
                        "plane yz=plane( ex, 0.5 [m] );\nplane xy=plane( ez, 0 [m] );\n"
                        "vector m1=mirror( v, yz );\nvector m2=mirror( v, xy );\nvector m3=mirror( w, yz );\n"),
            0);
  ExpectVec(V("m1")->gVector3(), {-1, 0, 0}, 1e-15);
  ExpectVec(V("m2")->gVector3(), {1, 0, 0}, 1e-15);
  const double s = std::sqrt(0.5);
  ExpectVec(V("m3")->gVector3(), {-s, 0, s}, 1e-15);
  // Its arrow starts at the mirror image of the source's attachment point.
  mvkPassport* key = Find("m1")->MakeKeyObject(catalogue::key::point, false);
  ASSERT_NE(dynamic_cast<mvkPointPLS*>(key), nullptr);
  ExpectVec(AsPoint(key)->gPoint3(), {-1, 1, 0}, 1e-15);
}

// ===== Derived points =====

TEST_F(PlaneTest, DerivedPointsFollowTheirDefinitions) {
  ASSERT_EQ(Read(axes + "point a=point( 1 [m], 2 [m], 3 [m] );\npoint b=point( 3 [m], 2 [m], -1 [m] );\n"
                        "vector d=vector( 0 [m], 3 [m], 4 [m] );\n"
                        "point half=pointOnRay( a, b, 0.5 );\npoint same=pointOnRay( a, a, 0.7 );\n"
                        "point beyond=pointOnRay( a, b, 2 );\n"
                        "point moved=move( a, d, 10 [m] );\npoint still=move( a, d, 0 [m] );\n"
                        "plane tilt=planePV( b, d );\nplane floor=plane( ez, 1 [m] );\n"
                        "point image=mirror( a, floor );\npoint image2=mirror( a, tilt );\n"
                        "point foot=pointToPlane( a, floor );\n"
                        "vector slant=vector( 1 [m], 0 [m], 1 [m] );\n"
                        "point along=pointToPlane( a, floor, projectDirection = slant );\n"),
            0);
  ExpectVec(P("half")->gPoint3(), {2, 2, 1}, 1e-15);
  ExpectVec(P("same")->gPoint3(), {1, 2, 3}, 1e-15);
  ExpectVec(P("beyond")->gPoint3(), {5, 2, -5}, 1e-14);
  ExpectVec(P("moved")->gPoint3(), {1, 8, 11}, 1e-14);
  ExpectVec(P("still")->gPoint3(), {1, 2, 3}, 1e-15);
  ExpectVec(P("image")->gPoint3(), {1, 2, -1}, 1e-15);
  // a − b = (−2, 0, 4); its height over the plane through b with normal (0, 0.6, 0.8) is 3.2.
  ExpectVec(P("image2")->gPoint3(), vector3(1, 2, 3) - 6.4 * vector3(0, 0.6, 0.8), 1e-14);
  ExpectVec(P("foot")->gPoint3(), {1, 2, 1}, 1e-15);
  ExpectVec(P("along")->gPoint3(), {-1, 2, 1}, 1e-15);
  EXPECT_TRUE(Find("along")->IsVariable());
}

TEST_F(PlaneTest, CircleConstructionsInTheirAuxiliaryFrame) {
  const double r3 = std::sqrt(0.75);
  vector3 out;
  EXPECT_EQ(IntersectCircles(1, 1, 2, out), 0);
  ExpectVec(out, {1, 0, 0}, 1e-15, "touching circles");
  EXPECT_EQ(IntersectCircles(1, 1, 1, out), 0);
  ExpectVec(out, {0.5, r3, 0}, 1e-15, "crossing circles");
  EXPECT_EQ(TangentFromPoint(1, 2, out), 0);
  ExpectVec(out, {0.5, r3, 0}, 1e-15, "tangent from a point");
  EXPECT_EQ(CommonTangent(1, 1, 4, true, out), 0);
  ExpectVec(out, {0, 1, 0}, 1e-15, "outer tangent, equal radii");
  EXPECT_EQ(CommonTangent(1, 0.5, 3, false, out), 0);
  ExpectVec(out, {0.5, r3, 0}, 1e-15, "inner tangent");
  EXPECT_EQ(CommonTangent(1, 0.5, 3, true, out), 0);
  ExpectVec(out, {1.0 / 6.0, 0.98601329718326935, 0}, 1e-12, "outer tangent");
  // Refusals: negative radius 2, coincident centres 1, nested circles 3, point at the centre 4,
  // point inside the circle 3, overlapping circles for an inner tangent 3.
  EXPECT_EQ(IntersectCircles(-1, 1, 2, out), 2);
  EXPECT_EQ(IntersectCircles(1, 1, 0, out), 1);
  EXPECT_EQ(IntersectCircles(3, 1, 1, out), 3);
  EXPECT_EQ(TangentFromPoint(1, 0, out), 4);
  EXPECT_EQ(TangentFromPoint(2, 1, out), 3);
  EXPECT_EQ(CommonTangent(1, 1, 1, false, out), 3);
  EXPECT_EQ(CommonTangent(1, -1, 1, true, out), 2);
}

TEST_F(PlaneTest, CirclePointsStandInThePlaneOfTheirNormal) {
  // Centres on the world Y axis, normal along X: the auxiliary frame has X = world Y and Y = X × Y... in
  // world terms N × (C2 − C1) = (1, 0, 0) × (0, 1, 0) = (0, 0, 1).
  ASSERT_EQ(Read(axes + "point c2=point( 0 [m], 2 [m], 0 [m] );\npoint c3=point( 0 [m], 3 [m], 0 [m] );\n"
                        "point x=intersectionCC( o, 1 [m], c2, 1 [m], ex );\n"
                        "point t=tangentC( o, 1 [m], c2, ex );\n"
                        "point out=tangentCC( o, 1 [m], c3, 0.5 [m], ex );\n"
                        "point in=tangentCC( o, 1 [m], c3, 0.5 [m], ex, tangentSide = tangentInternal: );\n"),
            0);
  const double r3 = std::sqrt(0.75);
  ExpectVec(P("x")->gPoint3(), {0, 1, 0}, 1e-12);
  ExpectVec(P("t")->gPoint3(), {0, 0.5, r3}, 1e-12);
  ExpectVec(P("out")->gPoint3(), {0, 1.0 / 6.0, 0.98601329718326935}, 1e-12);
  ExpectVec(P("in")->gPoint3(), {0, 0.5, r3}, 1e-12);
  auto* x = dynamic_cast<mvkPointCircles*>(Find("x"));
  ASSERT_NE(x, nullptr);
  ASSERT_NE(x->GetAuxNode(), nullptr);
  EXPECT_TRUE(x->GetAuxNode()->IsFlag3());
  EXPECT_TRUE(x->IsVariable());
}

TEST_F(PlaneTest, DerivedPointChecksGiveTheirDeskMessages) {
  const struct {
    std::string text;
    DeskEntry want;
  } cases[] = {
      {"point c=point( 2 [m], 0 [m], 0 [m] );\npoint p=intersectionCC( o, -1 [m], c, 1 [m], ez );", {100, 2, {"p"}}},
      {"point p=intersectionCC( o, 1 [m], o, 1 [m], ez );", {200, 0, {}}},
      {"point c=point( 0.5 [m], 0 [m], 0 [m] );\npoint p=intersectionCC( o, 3 [m], c, 1 [m], ez );", {100, 3, {"p"}}},
      {"point c=point( 0.5 [m], 0 [m], 0 [m] );\npoint p=tangentC( o, 1 [m], c, ez );", {100, 3, {"p"}}},
      {"point c=point( 2 [m], 0 [m], 0 [m] );\npoint p=tangentC( o, 1 [kg], c, ez );", {5500, 0, {"p"}}},
      {"point p=pointOnRay( o, o, 0.5 [m] );", {5500, 7, {"p"}}},
      {"vector d=vector( 1 [m], 1 [m], 1 [m] );\npoint p=move( o, d, 1 [s] );", {5500, 0, {"p"}}},
      {"plane f=plane( ez, 1 [m] );\npoint p=pointToPlane( o, f, projectDirection = ex );", {100, 0, {"p"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const DeskEntry got = Refused(c.text + "\n");
    EXPECT_EQ(got.group, c.want.group);
    EXPECT_EQ(got.number, c.want.number);
    if (!c.want.args.empty()) {
      EXPECT_EQ(got.args, c.want.args);
    }
  }
}

}  // namespace
}  // namespace velto::test
