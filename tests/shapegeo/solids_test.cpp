// Solids of the geometry library against textbook volumes, centres and inertias.
#include "tests/shapegeo/GeoTestSupport.h"

#include "shapegeo/ShapeGeoClasses.h"

#include <Bnd_Box.hxx>
#include <BRepBndLib.hxx>

#include <cmath>

using namespace geotest;
using namespace BaseGeometry;

namespace {

struct Mass {
  XYZ centre;
  double Ixx = 0, Ixy = 0, Ixz = 0, Iyy = 0, Iyz = 0, Izz = 0;
};

Mass MassOf(const Geo& g, double m) {
  Mass r;
  AsShape(g)->MassProperties(m, r.centre, r.Ixx, r.Ixy, r.Ixz, r.Iyy, r.Iyz, r.Izz);
  return r;
}

Bnd_Box Bounds(const Geo& g) {
  Bnd_Box box;
  BRepBndLib::AddOptimal(static_cast<shapegeo::Shape*>(g.get())->shape, box, Standard_False, Standard_False);
  return box;
}

void ExpectBounds(const Geo& g, XYZ lo, XYZ hi, double tol = 1e-7) {
  double x0, y0, z0, x1, y1, z1;
  Bounds(g).Get(x0, y0, z0, x1, y1, z1);
  ExpectNear(XYZ(x0, y0, z0), lo, tol);
  ExpectNear(XYZ(x1, y1, z1), hi, tol);
}

// Box 100³ about the origin less a cylinder of radius 20 along Z through it.
Geo CutBox() {
  Geo box(MakeGeomBox(100, 100, 100));
  Geo cyl(MakeGeomCylinder(20, 200));
  cyl->SetTransform(Translation(0, 0, -100));
  return Geo(MakeCutShape(box.get(), cyl.get()));
}

Geo SquareProfile(double half, double z) {
  return Polygon({XYZ(-half, -half, z), XYZ(half, -half, z), XYZ(half, half, z), XYZ(-half, half, z)});
}

}  // namespace

TEST(ShapeGeoSolids, PrimitivesMatchTextbookMassProperties) {
  constexpr double pi = M_PI;
  struct Row {
    const char* name;
    Geo shape;
    double mass, volume;
    XYZ centre;
    double Ixx, Iyy, Izz;
  };
  Row rows[] = {
      {"box", Geo(MakeGeomBox(100, 200, 300)), 6, 6.0e-3, XYZ(0, 0, 0), 0.065, 0.05, 0.025},
      {"cylinder", Geo(MakeGeomCylinder(50, 200)), 2, pi * 0.05 * 0.05 * 0.2, XYZ(0, 0, 0.1),
       2 * (3 * 0.05 * 0.05 + 0.2 * 0.2) / 12, 2 * (3 * 0.05 * 0.05 + 0.2 * 0.2) / 12, 2 * 0.05 * 0.05 / 2},
      {"sphere", Geo(MakeGeomSphere(100)), 10, 4.0 / 3.0 * pi * 1e-3, XYZ(0, 0, 0), 0.04, 0.04, 0.04},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(r.shape);
    EXPECT_EQ(r.shape->GetType(), kShape);
    ExpectRel(AsShape(r.shape)->Volume(), r.volume, 1e-9);
    const Mass m = MassOf(r.shape, r.mass);
    ExpectNear(m.centre, r.centre, 1e-12);
    ExpectRel(m.Ixx, r.Ixx, 1e-9);
    ExpectRel(m.Iyy, r.Iyy, 1e-9);
    ExpectRel(m.Izz, r.Izz, 1e-9);
    EXPECT_NEAR(m.Ixy, 0, 1e-12);
    EXPECT_NEAR(m.Ixz, 0, 1e-12);
    EXPECT_NEAR(m.Iyz, 0, 1e-12);
  }
}

TEST(ShapeGeoSolids, CutBoxMatchesBoxLessCylinder) {
  Geo cut = CutBox();
  ASSERT_TRUE(cut);
  const double rho = 7800.0;  // kg/m³
  const double vBox = 1e-3, vCyl = M_PI * 0.02 * 0.02 * 0.1, v = vBox - vCyl;
  ExpectRel(AsShape(cut)->Volume(), 8.7433629e-4, 1e-8);
  ExpectRel(AsShape(cut)->Volume(), v, 1e-9);
  const Mass m = MassOf(cut, rho * v);
  ExpectNear(m.centre, XYZ(0, 0, 0), 1e-12);
  const double ixx = rho * (vBox * (0.01 + 0.01) / 12 - vCyl * (3 * 0.02 * 0.02 + 0.1 * 0.1) / 12);
  const double izz = rho * (vBox * (0.01 + 0.01) / 12 - vCyl * 0.02 * 0.02 / 2);
  ExpectRel(m.Ixx, ixx, 1e-9);
  ExpectRel(m.Iyy, ixx, 1e-9);
  ExpectRel(m.Izz, izz, 1e-9);
  ExpectRel(m.Izz, 0.0128040, 1e-5);
}

TEST(ShapeGeoSolids, ProductsOfInertiaHaveTheTensorSign) {
  // A 100 x 20 x 20 bar turned 30 degrees about Z and moved: Ixy = -∫xy dm about the centre.
  Geo bar(MakeGeomBox(100, 20, 20));
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  bar->SetTransform(Transform(c, -s, 0, 50, s, c, 0, 20, 0, 0, 1, 10));
  const double m = 3.0;
  const double a = m * (0.02 * 0.02 + 0.02 * 0.02) / 12;  // about the long axis
  const double b = m * (0.1 * 0.1 + 0.02 * 0.02) / 12;    // about the short axes
  // The body tensor diag(a, b, b) turned by R: I = R diag R^T.
  const double ixx = a * c * c + b * s * s, iyy = a * s * s + b * c * c, ixy = (a - b) * c * s;
  const Mass r = MassOf(bar, m);
  ExpectNear(r.centre, XYZ(0.05, 0.02, 0.01), 1e-12);
  ExpectRel(r.Ixx, ixx, 1e-9);
  ExpectRel(r.Iyy, iyy, 1e-9);
  ExpectRel(r.Ixy, ixy, 1e-9);
  EXPECT_LT(r.Ixy, 0.0);  // the bar runs into the first quadrant: ∫xy dm > 0
  EXPECT_NEAR(r.Ixz, 0, 1e-12);
}

TEST(ShapeGeoSolids, MassZeroUsesUnitDensity) {
  Geo box(MakeGeomBox(10, 10, 10));  // 1000 mm³
  const Mass zero = MassOf(box, 0.0);
  const Mass two = MassOf(box, 2.0);
  // Mass 2 on 1000 mm³ is density 2 in the same unit as the fallback 1.
  ExpectRel(two.Ixx, 2 * zero.Ixx, 1e-12);
  ExpectRel(two.Ixx, 2.0 * (0.01 * 0.01 + 0.01 * 0.01) / 12, 1e-9);
}

TEST(ShapeGeoSolids, PrimitivesStandWhereTheySay) {
  ExpectBounds(Geo(MakeGeomBox(10, 20, 30)), XYZ(-5, -10, -15), XYZ(5, 10, 15));
  ExpectBounds(Geo(MakeGeomCylinder(10, 40)), XYZ(-10, -10, 0), XYZ(10, 10, 40));
  ExpectBounds(Geo(MakeGeomSphere(7)), XYZ(-7, -7, -7), XYZ(7, 7, 7));
  // A placement is read back exactly; the volume does not change.
  Geo box(MakeGeomBox(10, 20, 30));
  box->SetTransform(Translation(100, 0, 0));
  EXPECT_DOUBLE_EQ(box->GetTransform().Value(1, 4), 100.0);
  ExpectRel(AsShape(box)->Volume(), 6e-6, 1e-12);
  // A kernel refusal is a null result, not an exception.
  EXPECT_EQ(MakeGeomCylinder(0, 10), nullptr);
  EXPECT_EQ(MakeGeomBox(0, 10, 10), nullptr);
}

TEST(ShapeGeoSolids, BooleansRefuseWrongOperands) {
  Geo box(MakeGeomBox(10, 10, 10));
  XYZ pts[] = {XYZ(0, 0, 0), XYZ(10, 0, 0)};
  Geo line(MakeGeomPolyline(pts, 2));
  TopoDS_Shape empty;
  Geo nullShape(MakeGeomShape(static_cast<void*>(&empty)));
  EXPECT_EQ(MakeCutShape(box.get(), line.get()), nullptr);
  EXPECT_EQ(MakeCutShape(line.get(), box.get()), nullptr);
  EXPECT_EQ(MakeCutShape(box.get(), nullShape.get()), nullptr);
  EXPECT_EQ(MakeCommonShape(nullShape.get(), box.get()), nullptr);
  EXPECT_EQ(MakeCutShape(box.get(), nullptr), nullptr);
  EXPECT_EQ(MakeGeomShape(line.get()), nullptr);
  EXPECT_EQ(MakeGeomShape(static_cast<void*>(nullptr)), nullptr);

  // Disjoint spheres have no common part.
  Geo a(MakeGeomSphere(10)), b(MakeGeomSphere(10));
  b->SetTransform(Translation(100, 0, 0));
  EXPECT_EQ(MakeCommonShape(a.get(), b.get()), nullptr);
  // Overlapping boxes: the common part is the overlap.
  Geo c(MakeGeomBox(10, 10, 10));
  c->SetTransform(Translation(5, 0, 0));
  Geo common(MakeCommonShape(box.get(), c.get()));
  ASSERT_TRUE(common);
  ExpectRel(AsShape(common)->Volume(), 500e-9, 1e-9);
}

TEST(ShapeGeoSolids, MirrorReflectsThePlacedShapeWithoutKernelErrors) {
  XYZ origin(0, 0, 0), nx(1, 0, 0);
  const Transform m = MakeMirrorTransform(origin, nx);
  EXPECT_DOUBLE_EQ(m.Value(1, 1), -1);
  EXPECT_DOUBLE_EQ(m.Value(2, 2), 1);
  EXPECT_DOUBLE_EQ(m.Value(3, 3), 1);
  EXPECT_DOUBLE_EQ(m.Value(1, 2), 0);
  EXPECT_DOUBLE_EQ(m.Value(1, 4), 0);

  // An asymmetric solid: a box off the mirror plane with a bite taken out at +y.
  Geo box(MakeGeomBox(20, 40, 10));
  Geo bite(MakeGeomBox(10, 10, 20));
  bite->SetTransform(Translation(0, 20, 0));
  Geo body(MakeCutShape(box.get(), bite.get()));
  ASSERT_TRUE(body);
  body->SetTransform(Translation(100, 0, 0));
  Transform identity;
  Geo mirror(MakeMirrorShape(body.get(), identity, origin, nx));
  ASSERT_TRUE(mirror);
  const Transform placed = mirror->GetTransform();
  EXPECT_NEAR(placed.Value(1, 4), -100, 1e-12);
  EXPECT_NEAR(placed.Value(1, 1), -1, 1e-12);
  EXPECT_DOUBLE_EQ(body->GetTransform().Value(1, 4), 100);  // the source stays
  ExpectRel(AsShape(mirror)->Volume(), AsShape(body)->Volume(), 1e-12);
  const Mass src = MassOf(body, 1.0), img = MassOf(mirror, 1.0);
  ExpectNear(img.centre, XYZ(-src.centre.X(), src.centre.Y(), src.centre.Z()), 1e-12);
  ExpectRel(img.Ixy, -src.Ixy, 1e-9, 1e-15);
  // Mirroring the mirror image back gives the source's placement and centre.
  Geo back(MakeMirrorShape(mirror.get(), identity, origin, nx));
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->GetTransform().Value(1, 4), 100, 1e-12);
  EXPECT_NEAR(back->GetTransform().Value(1, 1), 1, 1e-12);
  ExpectNear(MassOf(back, 1.0).centre, src.centre, 1e-12);
  // The mirror image takes part in Booleans like any solid.
  Geo slab(MakeGeomBox(400, 400, 2));
  Geo rest(MakeCutShape(mirror.get(), slab.get()));
  ASSERT_TRUE(rest);
  ExpectRel(AsShape(rest)->Volume(), AsShape(body)->Volume() * 8.0 / 10.0, 1e-9);
  // The mirror image meshes.
  EXPECT_TRUE(mirror->Triangulate(0.1));
  EXPECT_GT(mirror->GetFaceCount(), 6);
}

TEST(ShapeGeoSolids, PrismRunsBetweenThePlanesThroughTheOriginAndTheVector) {
  Geo square = Polygon({XYZ(0, 0, 20), XYZ(10, 0, 20), XYZ(10, 10, 20), XYZ(0, 10, 20)});
  Geo prism(MakeGeomPrism(square.get(), XYZ(0, 0, 50)));
  ASSERT_TRUE(prism);
  ExpectRel(AsShape(prism)->Volume(), 5.0e-6, 1e-9);
  ExpectBounds(prism, XYZ(0, 0, 0), XYZ(10, 10, 50), 1e-6);
  ExpectNear(MassOf(prism, 1.0).centre, XYZ(0.005, 0.005, 0.025), 1e-12);
  EXPECT_EQ(MakeGeomPrism(prism.get(), XYZ(0, 0, 1)), nullptr);  // not a curve
}

TEST(ShapeGeoSolids, RevolutionOfARectangleIsATube) {
  Geo rect = Polygon({XYZ(0, 20, 0), XYZ(100, 20, 0), XYZ(100, 50, 0), XYZ(0, 50, 0)});
  const double full = M_PI * (0.05 * 0.05 - 0.02 * 0.02) * 0.1;
  Geo tube(MakeGeomRevolve(rect.get(), XYZ(1, 0, 0), 2 * M_PI));
  ASSERT_TRUE(tube);
  ExpectRel(AsShape(tube)->Volume(), full, 1e-9);
  ExpectRel(AsShape(tube)->Volume(), 6.5973446e-4, 1e-8);
  const Mass m = MassOf(tube, 1.0);
  EXPECT_NEAR(m.centre.X(), 0.05, 1e-12);
  EXPECT_NEAR(m.centre.Y(), 0.0, 1e-12);
  EXPECT_NEAR(m.centre.Z(), 0.0, 1e-12);
  Geo quarter(MakeGeomRevolve(rect.get(), XYZ(1, 0, 0), M_PI / 2));
  ASSERT_TRUE(quarter);
  ExpectRel(AsShape(quarter)->Volume(), full / 4, 1e-9);
}

TEST(ShapeGeoSolids, APlacedProfileRevolvesWhereItIsPlaced) {
  // A unit square at the origin placed 1 m up: the tube between radii 1 and 2 m, 1 m long.
  Geo rect = Polygon({XYZ(0, 0, 0), XYZ(1000, 0, 0), XYZ(1000, 1000, 0), XYZ(0, 1000, 0)});
  Geo placed(MakeGeomCurve(rect.get()));
  placed->SetTransform(Transform(1, 0, 0, 0, 0, 1, 0, 1000, 0, 0, 1, 0));
  Geo tube(MakeGeomRevolve(placed.get(), XYZ(1, 0, 0), 2 * M_PI));
  ASSERT_TRUE(tube);
  ExpectRel(AsShape(tube)->Volume(), 3 * M_PI, 1e-9);
}

TEST(ShapeGeoSolids, RevolutionTurnsTheProfileToThePlusYSideFirst) {
  // A profile in the plane y = 0 with mean point (10, 0, 50) goes to (10, 50, 0) before revolving:
  // a quarter turn then sweeps from +Y towards +Z.
  Geo rect = Polygon({XYZ(5, 0, 45), XYZ(15, 0, 45), XYZ(15, 0, 55), XYZ(5, 0, 55)});
  Geo quarter(MakeGeomRevolve(rect.get(), XYZ(1, 0, 0), M_PI / 2));
  ASSERT_TRUE(quarter);
  double x0, y0, z0, x1, y1, z1;
  Bounds(quarter).Get(x0, y0, z0, x1, y1, z1);
  EXPECT_NEAR(x0, 5, 1e-6);
  EXPECT_NEAR(x1, 15, 1e-6);
  EXPECT_NEAR(y0, 0, 1e-6);
  EXPECT_NEAR(y1, 55, 1e-6);
  EXPECT_NEAR(z0, 0, 1e-6);
  EXPECT_NEAR(z1, 55, 1e-6);
  // Pappus: area 100 mm² times the path of the centroid (radius 50 over a quarter turn).
  ExpectRel(AsShape(quarter)->Volume(), 100 * 50 * M_PI / 2 * 1e-9, 1e-9);
}

TEST(ShapeGeoSolids, PyramidAndFrustumByCentralProjection) {
  Geo base = SquareProfile(50, 0);
  std::vector<int> counts{2, 2, 2, 2};
  XYZ apex(0, 0, 300), b(0, 0, 0), cut(0, 0, 150), up(0, 0, 1), none(0, 0, 0);
  Geo pyramid(MakeGeomPyramid(base.get(), counts, false, apex, b, cut, up));
  ASSERT_TRUE(pyramid);
  ExpectRel(AsShape(pyramid)->Volume(), 1.0e-3, 1e-9);
  ExpectNear(MassOf(pyramid, 1.0).centre, XYZ(0, 0, 0.075), 1e-12);
  Geo frustum(MakeGeomPyramid(base.get(), counts, true, apex, b, cut, up));
  ASSERT_TRUE(frustum);
  ExpectRel(AsShape(frustum)->Volume(), 8.75e-4, 1e-9);
  // A zero normal takes the direction from the base point to the apex.
  Geo same(MakeGeomPyramid(base.get(), counts, false, apex, b, cut, none));
  ASSERT_TRUE(same);
  ExpectRel(AsShape(same)->Volume(), 1.0e-3, 1e-9);
  // A base drawn above the base plane is projected down onto it from the apex.
  Geo high = SquareProfile(25, 150);
  Geo projected(MakeGeomPyramid(high.get(), counts, false, apex, b, cut, up));
  ASSERT_TRUE(projected);
  ExpectRel(AsShape(projected)->Volume(), 1.0e-3, 1e-9);
  // Apex below and cut point above z = 0: base and cut points change places.
  XYZ apexDown(0, 0, -300), cutUp(0, 0, 150);
  Geo swapped(MakeGeomPyramid(base.get(), counts, true, apexDown, b, cutUp, none));
  ASSERT_TRUE(swapped);
  // The base plane is now z = 150: the base is projected from the apex onto it (scaled 1.5), and the
  // frustum is cut at z = 0, where the original base lies.
  const double big = 150.0 * 150.0 * 450.0 / 3.0, small = 100.0 * 100.0 * 300.0 / 3.0;
  ExpectRel(AsShape(swapped)->Volume(), (big - small) * 1e-9, 1e-9);
  // The apex on the base itself leaves no projection: null, not an exception.
  XYZ onBase(50, -50, 0);
  EXPECT_EQ(MakeGeomPyramid(base.get(), counts, false, onBase, b, cut, up), nullptr);
}

TEST(ShapeGeoSolids, SetScaleStretchesAwayFromTheAxis) {
  Geo cyl(MakeGeomCylinder(10, 20));
  const double v = AsShape(cyl)->Volume();
  static_cast<shapegeo::Shape*>(cyl.get())->SetScale(XYZ(0, 0, 1), 2.0);
  ExpectRel(AsShape(cyl)->Volume(), 4 * v, 1e-6);
}
