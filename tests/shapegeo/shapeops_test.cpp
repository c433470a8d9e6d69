// Triangulation, display curves and surfaces made from solids.
#include "tests/shapegeo/GeoTestSupport.h"

#include "shapegeo/ShapeGeoClasses.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>

#include <cmath>

using namespace geotest;
using namespace BaseGeometry;

namespace {

double Dot(const XYZ& a, const XYZ& b) { return a.X() * b.X() + a.Y() * b.Y() + a.Z() * b.Z(); }
XYZ Cross(const XYZ& a, const XYZ& b) {
  return XYZ(a.Y() * b.Z() - a.Z() * b.Y(), a.Z() * b.X() - a.X() * b.Z(), a.X() * b.Y() - a.Y() * b.X());
}

// Signed volume (mm³) enclosed by each face's stored triangles, seen from the origin.
std::vector<double> FaceVolumes(Geometry* g) {
  std::vector<double> v;
  for (int f = 0; f < g->GetFaceCount(); ++f) {
    double sum = 0.0;
    for (int t = 0; t < g->GetTriangleCount(f); ++t) {
      XYZ a, b, c;
      EXPECT_TRUE(g->GetTriangle(f, t, a, b, c));
      sum += Dot(a, Cross(b, c)) / 6.0;
    }
    v.push_back(sum);
  }
  return v;
}

TopAbs_State Classify(const TopoDS_Shape& solid, const XYZ& p) {
  BRepClass3d_SolidClassifier classifier(solid, gp_Pnt(p.X(), p.Y(), p.Z()), 1e-7);
  return classifier.State();
}

double Area(Geometry* g) {
  double sum = 0.0;
  for (int f = 0; f < g->GetFaceCount(); ++f)
    for (int t = 0; t < g->GetTriangleCount(f); ++t) {
      XYZ a, b, c;
      g->GetTriangle(f, t, a, b, c);
      sum += 0.5 * Cross(b - a, c - a).Length();
    }
  return sum;
}

}  // namespace

TEST(ShapeGeoTriangulation, BoxHasSixFacesWithReversedKernelOrder) {
  Geo box(MakeGeomBox(10, 20, 30));
  XYZ a, b, c;
  EXPECT_FALSE(box->GetTriangle(0, 0, a, b, c));  // not yet triangulated
  ASSERT_TRUE(box->Triangulate(0.5));
  EXPECT_TRUE(box->IsTriangulated());
  EXPECT_EQ(box->GetDeflection(), 0.5);
  ASSERT_EQ(box->GetFaceCount(), 6);
  EXPECT_EQ(box->GetFaceNodes().size(), 6u);
  EXPECT_EQ(box->GetFaceTriangles().size(), 6u);
  // Triangles are stored clockwise seen from outside: each face's normal points inwards.
  for (int f = 0; f < 6; ++f) {
    ASSERT_GT(box->GetTriangleCount(f), 0);
    box->GetTriangle(f, 0, a, b, c);
    const XYZ n = Cross(b - a, c - a);
    const XYZ centroid((a.X() + b.X() + c.X()) / 3, (a.Y() + b.Y() + c.Y()) / 3, (a.Z() + b.Z() + c.Z()) / 3);
    EXPECT_LT(Dot(n, centroid), 0.0) << "face " << f;
  }
  // A copy starts untriangulated.
  Geo copy(box->Copy(Transform()));
  EXPECT_FALSE(copy->IsTriangulated());
  EXPECT_EQ(copy->GetFaceCount(), 0);
  EXPECT_EQ(copy->GetDeflection(), 0);
}

TEST(ShapeGeoTriangulation, EveryFaceIsOrientedTheSameWay) {
  Geo cyl(MakeGeomCylinder(20, 50));
  cyl->SetTransform(Translation(30, -10, 5));
  Geo box(MakeGeomBox(100, 100, 100));
  Geo hole(MakeGeomCylinder(20, 200));
  hole->SetTransform(Translation(0, 0, -100));
  struct Row {
    const char* name;
    Geo g;
    double deflection;
    double rel;  // the mesh of curved faces only approaches the volume
  };
  Row rows[] = {{"box", Geo(MakeGeomBox(10, 20, 30)), 0.1, 1e-9},
                {"cylinder", std::move(cyl), 0.01, 2e-3},
                {"sphere", Geo(MakeGeomSphere(10)), 0.01, 2e-3},
                {"cut box", Geo(MakeCutShape(box.get(), hole.get())), 0.05, 1e-3}};
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(r.g);
    ASSERT_TRUE(r.g->Triangulate(r.deflection));
    // Every face: a step from a triangle along its normal goes inside, against it outside.
    const TopoDS_Shape& solid = static_cast<shapegeo::Shape*>(r.g.get())->shape;
    double total = 0.0;
    for (int f = 0; f < r.g->GetFaceCount(); ++f) {
      SCOPED_TRACE(f);
      int t = 0;
      XYZ a, b, c, n;
      for (; t < r.g->GetTriangleCount(f); ++t) {
        r.g->GetTriangle(f, t, a, b, c);
        n = Cross(b - a, c - a);
        if (n.Length() > 1e-6) break;
      }
      ASSERT_LT(t, r.g->GetTriangleCount(f));
      n.Normalize();
      const XYZ m((a.X() + b.X() + c.X()) / 3, (a.Y() + b.Y() + c.Y()) / 3, (a.Z() + b.Z() + c.Z()) / 3);
      EXPECT_EQ(Classify(solid, m - n * -0.5), TopAbs_IN);
      EXPECT_EQ(Classify(solid, m - n * 0.5), TopAbs_OUT);
    }
    for (double v : FaceVolumes(r.g.get())) total += v;
    const double volume = AsShape(r.g)->Volume() * 1e9;
    EXPECT_NEAR(-total, volume, r.rel * volume);
  }
}

TEST(ShapeGeoTriangulation, SphereAreaApproachesTheSurfaceAsDeflectionDrops) {
  Geo sphere(MakeGeomSphere(10));
  const double exact = 4 * M_PI * 100;
  double previous = 1e9;
  for (double d : {1.0, 0.1, 0.01}) {
    ASSERT_TRUE(sphere->Triangulate(d));
    const double err = std::abs(Area(sphere.get()) - exact);
    EXPECT_LT(err, previous);
    previous = err;
  }
  EXPECT_LT(previous / exact, 2e-3);
}

TEST(ShapeGeoDisplayCurves, IsoAndEdgeCurveCounts) {
  Geo box(MakeGeomBox(10, 10, 10));
  AsShape(box)->MakeIsoCurves(3, 3, false);
  // Plane faces on unbounded planes give their four edges in each direction.
  EXPECT_EQ(AsShape(box)->GetCurveCount(), 48);
  EXPECT_EQ(AsShape(box)->GetIsoCountU(), 3);
  EXPECT_EQ(AsShape(box)->GetIsoCountV(), 3);
  ASSERT_NE(AsShape(box)->GetCurve(0), nullptr);
  EXPECT_EQ(AsShape(box)->GetCurve(0)->GetType(), kCurve);
  // A second call replaces the first.
  AsShape(box)->MakeIsoCurves(2, 2, false);
  EXPECT_EQ(AsShape(box)->GetCurveCount(), 48);
  AsShape(box)->MakeEdgeCurves();
  EXPECT_EQ(AsShape(box)->GetCurveCount(), 48 + 24);

  // Cylinder: the side gets iso-lines, the two discs only circles.
  Geo cyl(MakeGeomCylinder(10, 20));
  AsShape(cyl)->MakeIsoCurves(3, 2, false);
  EXPECT_EQ(AsShape(cyl)->GetCurveCount(), 5);
  AsShape(cyl)->MakeIsoCurves(3, 2, true);
  EXPECT_EQ(AsShape(cyl)->GetCurveCount(), 7);
}

TEST(ShapeGeoDisplayCurves, IsoLinesSitWherePeriodicAndFiniteRangesPutThem) {
  // A sphere's surface has finite bounds and is U-periodic over [0, 2π]: meridians at π/3, π, 5π/3.
  Geo sphere(MakeGeomSphere(10));
  AsShape(sphere)->MakeIsoCurves(3, 1, false);
  ASSERT_GE(AsShape(sphere)->GetCurveCount(), 3);
  for (int i = 0; i < 3; ++i) {
    auto* c = dynamic_cast<Curve*>(AsShape(sphere)->GetCurve(i));
    ASSERT_TRUE(c);
    XYZ p;
    c->ClearCurrentEdge();
    ASSERT_TRUE(c->AbscissaPoint(0, p));
    ASSERT_TRUE(c->AbscissaPoint(c->Length() / 2, p));  // on the equator
    const double angle = std::atan2(p.Y(), p.X());
    EXPECT_NEAR(angle < 0 ? angle + 2 * M_PI : angle, (2 * i + 1) * M_PI / 3, 1e-6);
  }
  // A face on a cylinder of unbounded height takes its parameter box, U in [0, 2π] and V in
  // [0, 10], as finite ranges: lines at both ends and the middle.
  Handle(Geom_CylindricalSurface) cs = new Geom_CylindricalSurface(gp_Ax3(), 5.0);
  const TopoDS_Face side = BRepBuilderAPI_MakeFace(cs, 0, 2 * M_PI, 0, 10, 1e-7).Face();
  Geo g(MakeGeomShape(static_cast<void*>(const_cast<TopoDS_Face*>(&side))));
  AsShape(g)->MakeIsoCurves(3, 3, false);
  ASSERT_EQ(AsShape(g)->GetCurveCount(), 6);
  const double expectedU[] = {0, M_PI, 2 * M_PI};
  for (int i = 0; i < 3; ++i) {
    auto* c = dynamic_cast<Curve*>(AsShape(g)->GetCurve(i));
    ASSERT_TRUE(c);
    XYZ p;
    c->ClearCurrentEdge();
    ASSERT_TRUE(c->AbscissaPoint(0, p));
    EXPECT_NEAR(p.X(), 5 * std::cos(expectedU[i]), 1e-9);
    EXPECT_NEAR(p.Y(), 5 * std::sin(expectedU[i]), 1e-9);
  }
  // V iso-lines of the non-periodic direction at 0, 5 and 10.
  for (int i = 0; i < 3; ++i) {
    auto* c = dynamic_cast<Curve*>(AsShape(g)->GetCurve(3 + i));
    XYZ p;
    c->ClearCurrentEdge();
    ASSERT_TRUE(c->AbscissaPoint(0, p));
    EXPECT_NEAR(p.Z(), 5.0 * i, 1e-9);
  }
}

TEST(ShapeGeoDisplayCurves, SolidGivesItsSurface) {
  Geo box(MakeGeomBox(10, 10, 10));
  box->SetTransform(Translation(0, 0, 5));
  Geo s(AsShape(box)->MakeSurface());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetType(), kSurface);
  EXPECT_EQ(s->GetTransform().Value(3, 4), 5);
  Geo s2(SurfaceFromShape(box.get()));
  ASSERT_TRUE(s2);
  Geo s3(MakeGeomSurface(s2.get()));
  ASSERT_TRUE(s3);
  EXPECT_EQ(SurfaceFromShape(s2.get()), nullptr);
}
