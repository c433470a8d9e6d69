// Planes and surfaces: construction, projection, local properties and nearest points.
#include "tests/shapegeo/GeoTestSupport.h"

#include "shapegeo/ShapeGeoClasses.h"

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <BRep_Tool.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_Surface.hxx>

#include <cmath>

using namespace geotest;
using namespace BaseGeometry;

namespace {

Surface* AsSurface(const Geo& g) { return dynamic_cast<Surface*>(g.get()); }

gp_Pnt At(const Geo& g, double u, double v) {
  const TopoDS_Face f = static_cast<shapegeo::Surface*>(g.get())->FirstFace();
  return BRep_Tool::Surface(f)->Value(u, v);
}

Geo Plane(XYZ o, XYZ n, XYZ x, double h = 5) { return Geo(MakeGeomPlane(o, n, x, -h, h, -h, h)); }

}  // namespace

TEST(ShapeGeoSurfaces, PlanesCoverTheirRectangle) {
  XYZ o(0, 0, 0), n(0, 0, 1), x(1, 0, 0);
  Geo plane(MakeGeomPlane(o, n, x, -5, 5, -2, 2));
  ASSERT_TRUE(plane);
  Bnd_Box box;
  BRepBndLib::AddOptimal(static_cast<shapegeo::Surface*>(plane.get())->shape, box, Standard_False, Standard_False);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  ExpectNear(XYZ(x0, y0, z0), XYZ(-5, -2, 0), 1e-9);
  ExpectNear(XYZ(x1, y1, z1), XYZ(5, 2, 0), 1e-9);
  // An oblique X direction keeps only its part perpendicular to the normal.
  XYZ oblique(1, 0, 1);
  Geo tilted(MakeGeomPlane(o, n, oblique, 0, 1, 0, 1));
  const gp_Pnt p = At(tilted, 1, 0);
  EXPECT_NEAR(p.X(), 1, 1e-12);
  EXPECT_NEAR(p.Z(), 0, 1e-12);
  XYZ zero(0, 0, 0);
  EXPECT_EQ(MakeGeomPlane(o, zero, x, 0, 1, 0, 1), nullptr);
  // Kernel surfaces, whole or trimmed.
  Handle(Geom_Surface) sphere = new Geom_SphericalSurface(gp_Ax3(), 3.0);
  Geo whole(MakeGeomSurface(static_cast<void*>(sphere.get())));
  ASSERT_TRUE(whole);
  Geo part(MakeGeomSurface(static_cast<void*>(sphere.get()), zero, 0, M_PI, 0, 1));
  ASSERT_TRUE(part);
  EXPECT_EQ(MakeGeomSurface(static_cast<void*>(nullptr)), nullptr);
  Geo copy(MakeGeomSurface(part.get()));
  ASSERT_TRUE(copy);
  EXPECT_FALSE(AsSurface(copy)->HasCurrentFace());
}

TEST(ShapeGeoSurfaces, ProjectionPrefersTheBoundary) {
  XYZ o(0, 0, 0), n(0, 0, 1), x(1, 0, 0);
  Geo plane = Plane(o, n, x);
  double u = 0, v = 0;
  bool f1 = true, f2 = true, f3 = true, f4 = true;
  XYZ onEdge(-5 + 0.0004, 1.5, 0.0002);
  ASSERT_TRUE(AsSurface(plane)->ProjectPoint(onEdge, u, v, f1, f2, f3, f4));
  EXPECT_EQ(u, -5.0);
  EXPECT_NEAR(v, 1.5, 1e-9);
  EXPECT_FALSE(f1 || f2 || f3 || f4);
  EXPECT_TRUE(AsSurface(plane)->HasCurrentFace());
  XYZ inside(1, 2, 3);
  ASSERT_TRUE(AsSurface(plane)->ProjectPoint(inside, u, v, f1, f2, f3, f4));
  EXPECT_NEAR(u, 1, 1e-9);
  EXPECT_NEAR(v, 2, 1e-9);
  AsSurface(plane)->ClearCurrentFace();
  EXPECT_FALSE(AsSurface(plane)->HasCurrentFace());
}

TEST(ShapeGeoSurfaces, LocalPropertiesOfPlaneAndSphere) {
  XYZ o(0, 0, 0), n(0, 0, 1), x(1, 0, 0);
  Geo plane = Plane(o, n, x);
  XYZ p, normal, dmin, dmax;
  double kmin = 1, kmax = 1;
  ASSERT_TRUE(AsSurface(plane)->GetParameters(1, 2, 1e-7, p, normal, dmin, dmax, kmin, kmax));
  ExpectNear(p, XYZ(1, 2, 0), 1e-12);
  ExpectNear(normal, XYZ(0, 0, 1), 1e-12);
  EXPECT_EQ(kmin, 0.0);
  EXPECT_EQ(kmax, 0.0);
  Geo sphere(MakeGeomSphere(4));
  Geo s(AsShape(sphere)->MakeSurface());
  ASSERT_TRUE(AsSurface(s)->GetParameters(0.3, 0.2, 1e-7, p, normal, dmin, dmax, kmin, kmax));
  EXPECT_NEAR(std::abs(kmin), 0.25, 1e-9);
  EXPECT_NEAR(std::abs(kmax), 0.25, 1e-9);
  EXPECT_NEAR(p.Length(), 4, 1e-12);
}

TEST(ShapeGeoSurfaces, NearestPointsWithCurvesAndSurfaces) {
  XYZ o(0, 0, 0), nz(0, 0, 1), nx(1, 0, 0), ny(0, 1, 0);
  Geo plane = Plane(o, nz, nx);
  // A segment through the face once.
  XYZ seg[] = {XYZ(1, 2, -5), XYZ(1, 2, 5)};
  Geo line(MakeGeomPolyline(seg, 2));
  double t = 0, u = 0, v = 0;
  unsigned count = 0;
  ASSERT_TRUE(AsSurface(plane)->ExtremaCurve(AsCurve(line), t, u, v, count));
  EXPECT_NEAR(t, 5, 1e-7);
  EXPECT_NEAR(u, 1, 1e-7);
  EXPECT_NEAR(v, 2, 1e-7);
  // A circle through it twice: the middle of both crossings.
  XYZ centre(1, 0, 0);
  Geo circle(MakeGeomCircle(centre, ny, 3.0));
  ASSERT_TRUE(AsSurface(plane)->ExtremaCurve(AsCurve(circle), t, u, v, count));
  EXPECT_NEAR(u, 1, 1e-7);
  EXPECT_NEAR(v, 0, 1e-7);
  // A segment above the face: the nearest pair.
  XYZ above[] = {XYZ(-1, 1, 2), XYZ(1, 1, 2)};
  Geo high(MakeGeomPolyline(above, 2));
  ASSERT_TRUE(AsSurface(plane)->ExtremaCurve(AsCurve(high), t, u, v, count));
  EXPECT_NEAR(v, 1, 1e-7);
  // A curve without edges has nothing to offer.
  Geo empty(new shapegeo::Curve(TopoDS_Wire()));
  EXPECT_FALSE(AsSurface(plane)->ExtremaCurve(AsCurve(empty), t, u, v, count));

  // Two planes crossing along the Y axis: both answers map to the centre of the crossing.
  XYZ shifted(0, 1, 0);
  Geo wall = Plane(shifted, nx, ny);
  double uA = 0, vA = 0, uB = 0, vB = 0;
  ASSERT_TRUE(AsSurface(plane)->ExtremaSurface(wall.get(), uA, vA, uB, vB, count));
  const gp_Pnt a = At(plane, uA, vA), b = At(wall, uB, vB);
  EXPECT_NEAR(a.Distance(b), 0, 1e-7);
  EXPECT_NEAR(a.X(), 0, 1e-7);
  EXPECT_NEAR(a.Z(), 0, 1e-7);
  EXPECT_NEAR(a.Y(), 0.5, 1e-6);  // the middle of the common stretch y in [-4, 5]
  EXPECT_FALSE(AsSurface(plane)->ExtremaSurface(line.get(), uA, vA, uB, vB, count));
}

TEST(ShapeGeoSurfaces, MassCentreOfAWire) {
  XYZ seg[] = {XYZ(0, 0, 0), XYZ(10, 0, 0)};
  Geo line(MakeGeomPolyline(seg, 2));
  TopoDS_Shape wire = static_cast<shapegeo::Curve*>(line.get())->wire;
  Geo shape(MakeGeomShape(static_cast<void*>(&wire)));
  ExpectNear(GetMassCenter(shape.get()), XYZ(5, 0, 0), 1e-12);
  ExpectNear(GetMassCenter(line.get()), XYZ(0, 0, 0), 0);
  Geo box(MakeGeomBox(1, 1, 1));
  ExpectNear(GetMassCenter(box.get()), XYZ(0, 0, 0), 0);
}
