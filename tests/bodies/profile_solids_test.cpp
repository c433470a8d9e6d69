// Sections of planar profiles and the solids made from them (extrusion, body of revolution, pyramid):
// section integrals and mass records against closed-form answers, and the geometry library's own
// volumes and mass properties of the same shapes as an independent check.
#include "elements/bodies/ProfileSolids.h"
#include "elements/bodies/Sections.h"
#include "elements/lines/LineMakers.h"
#include "elements/lines/Line.h"
#include "shapegeo/shapegeo.h"
#include "tests/bodies/BodyTestSupport.h"

namespace velto::test {
namespace {

class ProfileTest : public BodyTest {
 protected:
  void SetUp() override {
    BodyTest::SetUp();
    for (const std::string& c : velto::lines::LineMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::lines::InstallLineMakers();
  }

  static std::string Point(const std::string& name, double x, double y, double z) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, "point %s=point( %.17g [m], %.17g [m], %.17g [m] );\n", name.c_str(), x, y, z);
    return buffer;
  }
  // A closed polyline through the given (x, y, z) corners, named name; points name0, name1, ...
  static std::string Polygon(const std::string& name, const std::vector<vector3>& corners) {
    std::string text, list;
    for (std::size_t k = 0; k < corners.size(); ++k) {
      const std::string p = name + std::to_string(k);
      text += Point(p, corners[k].x, corners[k].y, corners[k].z);
      list += (k ? ", " : "") + p;
    }
    return text + "line " + name + "=polyLine( list( " + list + ", " + name + "0 ) );\n";
  }
  mvkLine* L(const char* name) { return AsLine(Find(name)); }

  // The section of a line in world axes, projected parallel to z.
  MIC Integral(const char* line, double* area, bool axis = false) {
    mvkPrimitivSection s(L(line), trans(), true, axis);
    kvstring name("s");
    EXPECT_NE(s.ProjectDefault(&name), 0);
    const MIC r = s.GetIntegral();
    *area = s.GetArea();
    return r;
  }

  // The library's mass record of a solid's shape (world axes) for the solid's mass.
  MIC LibraryRecord(mvkSolid* s) {
    auto* shape = dynamic_cast<BaseGeometry::Shape*>(s->GetGeometry());
    EXPECT_NE(shape, nullptr);
    if (!shape) return MIC();
    BaseDraw3D::XYZ c;
    double xx, xy, xz, yy, yz, zz;
    const double m = s->GetStoredMIC().mass;
    shape->MassProperties(m, c, xx, xy, xz, yy, yz, zz);
    return MIC(m, vector3(c.X(), c.Y(), c.Z()), smatrix(xx, xy, xz, yy, yz, zz)).Moved(s->GetWorldFrame());
  }
};

TEST_F(ProfileTest, SectionIntegralsOfSquaresRectanglesAndCircles) {
  const double c = std::cos(0.5), s = std::sin(0.5);
  auto turned = [&](double u, double v) { return vector3(3 + u * c - v * s, 1 + u * s + v * c, 0); };
  ASSERT_EQ(Read(Polygon("sq", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
                 Polygon("cw", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}) +
                 Polygon("rect", {turned(0, 0), turned(2, 0), turned(2, 1), turned(0, 1)}) +
                 "point o=point( 0 [m], 0 [m], 0 [m] );\nvector z=vector( 0 [m], 0 [m], 1 [m] );\n"
                 "line ring=circle( o, z, 1 [m] );\n"),
            0);
  double area = 0.0;
  for (const char* name : {"sq", "cw"}) {
    SCOPED_TRACE(name);
    const MIC r = Integral(name, &area);
    EXPECT_NEAR(area, 1.0, 1e-14);
    ExpectVec(r.centre, {0.5, 0.5, 0}, 1e-14);
    EXPECT_NEAR(r.tensor(0, 0), 1.0 / 12, 1e-14);
    EXPECT_NEAR(r.tensor(1, 1), 1.0 / 12, 1e-14);
    EXPECT_NEAR(r.tensor(0, 1), 0.0, 1e-14);
    EXPECT_NEAR(r.tensor(2, 2), 1.0 / 6, 1e-14);
  }
  // A 2 × 1 rectangle turned by 0.5 rad: Iuu = 2/12, Ivv = 8/12 in its own axes.
  const MIC r = Integral("rect", &area);
  EXPECT_NEAR(area, 2.0, 1e-13);
  ExpectVec(r.centre, turned(1, 0.5), 1e-13);
  const double iuu = 2.0 / 12, ivv = 8.0 / 12;
  EXPECT_NEAR(r.tensor(0, 0), iuu * c * c + ivv * s * s, 1e-13);
  EXPECT_NEAR(r.tensor(1, 1), iuu * s * s + ivv * c * c, 1e-13);
  EXPECT_NEAR(r.tensor(0, 1), (ivv - iuu) * s * c, 1e-13);
  // The circle of radius 1 as a 128-gon: area π, ∫y² = π/4.
  const MIC k = Integral("ring", &area);
  EXPECT_NEAR(area / kPi, 1.0, 1e-3);
  ExpectVec(k.centre, {0, 0, 0}, 1e-12);
  EXPECT_NEAR(k.tensor(0, 0) / (kPi / 4), 1.0, 1e-3);
  EXPECT_NEAR(k.tensor(0, 1), 0.0, 1e-12);
}

TEST_F(ProfileTest, SectionProjectionsAndRefusals) {
  ASSERT_EQ(Read(Polygon("eight", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}) +
                 Polygon("twice", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}}) +
                 Polygon("below", {{0, -0.5, 0}, {1, 0.5, 0}, {0, 1, 0}}) +
                 Polygon("onaxis", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
                 Polygon("two", {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}) +
                 Point("q", 1, 0, 1) + Point("r", 0, 1, 1) + "line tri=polyLine( list( q, r, twice0 ) );\n" +
                 Polygon("line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}})),
            0);
  kvstring name("s");
  auto project = [&](const char* line, bool axis) {
    GetInfoDesk()->SetTop(0);
    mvkPrimitivSection s(L(line), trans(), true, axis);
    const int result = s.ProjectDefault(&name);
    const auto desk = DeskMessages();
    return std::make_pair(result, desk.empty() ? DeskEntry{0, 0, {}} : desk.back());
  };
  EXPECT_EQ(project("eight", false), std::make_pair(0, DeskEntry{700, 10, {"s"}}));
  EXPECT_EQ(project("below", true), std::make_pair(0, DeskEntry{700, 8, {"s"}}));
  EXPECT_EQ(project("two", true), std::make_pair(0, DeskEntry{700, 15, {"s"}}));
  EXPECT_EQ(project("line", false).first, 0);
  EXPECT_EQ(project("onaxis", true).first, 2);
  EXPECT_EQ(project("onaxis", false).first, 1);
  // A repeated point is kept once and the closing point is not doubled: 3 corners and the closing one.
  mvkPrimitivSection once(L("twice"), trans(), true, false);
  ASSERT_EQ(once.ProjectDefault(&name), 1);
  EXPECT_EQ(once.GetCount(), 4);
  // A central projection from (0, 0, 2) takes (1, 0, 1) to (2, 0).
  mvkPrimitivSection central(L("tri"), trans(), vector3(0, 0, 2), true);
  ASSERT_EQ(central.Project(&name, 0, true), 1);
  EXPECT_NEAR(central.GetX()[0], 2.0, 1e-15);
  EXPECT_NEAR(central.GetY()[0], 0.0, 1e-15);
  EXPECT_EQ(central.VertexPosition(), 1);
}

TEST_F(ProfileTest, ExtrusionOfTheUnitSquare) {
  ASSERT_EQ(Read(Polygon("sq", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) + Point("top", 0, 0, 2) +
                 "solid e=extrude( sq, sq0, top, density = 1 [kg/m3] );\n"),
            0);
  mvkSolid* e = S("e");
  const MIC world = e->GetMIC().Moved(e->GetWorldFrame());
  ExpectMIC(world, MIC(2, {0.5, 0.5, 1}, smatrix(5.0 / 6, 5.0 / 6, 1.0 / 3)), 1e-13);
  auto* shape = dynamic_cast<BaseGeometry::Shape*>(e->GetGeometry());
  ASSERT_NE(shape, nullptr);
  EXPECT_NEAR(shape->Volume(), 2.0, 1e-9);
  ExpectMIC(LibraryRecord(e), world, 1e-9, "library");
}

TEST_F(ProfileTest, PyramidsFullAndCut) {
  ASSERT_EQ(Read(Polygon("sq", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) + Point("apex", 0.5, 0.5, 3) +
                 Point("cut", 0.2, 0.7, 1.5) + Point("bp", 0.5, 0.5, 0) +
                 "solid p=pyramid( sq, apex, bp, mass = 1 [kg] );\n"
                 "solid f=pyramid( sq, apex, bp, pyramidP2 = cut, density = 1 [kg/m3] );\n"),
            0);
  mvkSolid* p = S("p");
  const MIC full = p->GetMIC().Moved(p->GetWorldFrame());
  ExpectMIC(full, MIC(1, {0.5, 0.5, 0.75}, smatrix(0.3875, 0.3875, 0.1)), 1e-12);
  ExpectMIC(LibraryRecord(p), full, 1e-6, "library, full");
  // Cut at half height: V = 1 · (1.5 − 2.25/3 + 3.375/27) = 0.875.
  mvkSolid* f = S("f");
  EXPECT_NEAR(f->GetMIC().mass, 0.875, 1e-12);
  EXPECT_NEAR(dynamic_cast<BaseGeometry::Shape*>(f->GetGeometry())->Volume(), 0.875, 1e-6);
  ExpectMIC(LibraryRecord(f), f->GetMIC().Moved(f->GetWorldFrame()), 1e-6, "library, cut");
  // The default base normal follows the apex.
  SetNumber(Find("apex"), 0, 0.8);
  ASSERT_TRUE(p->Build());
  ExpectVec(p->GetWorldFrame().rotation.GetCol(2), UnitVector(vector3(0.3, 0, 3)), 1e-12);
}

TEST_F(ProfileTest, BodiesOfRevolution) {
  ASSERT_EQ(Read(Polygon("rect", {{0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}) +
                 Polygon("back", {{0, 1, 0}, {0, 2, 0}, {1, 2, 0}, {1, 1, 0}}) +
                 Polygon("small", {{0, 0.02, 0}, {0.1, 0.02, 0}, {0.1, 0.05, 0}, {0, 0.05, 0}}) +
                 "point ax=point( 0 [m], 0 [m], 0 [m] );\n"
                 "vector x=vector( 1 [m], 0 [m], 0 [m], point = ax );\n"
                 "solid a=spin( rect, x, density = 1 [kg/m3] );\n"
                 "solid b=spin( back, x, density = 1 [kg/m3] );\n"
                 "solid q=spin( rect, x, spinFi = -1.5707963267948966 [rad], density = 1 [kg/m3] );\n"
                 "solid c=spin( small, x, density = 7800 [kg/m3] );\n"),
            0);
  // Mass 3π whichever way the profile runs, the centre on the axis.
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    const MIC r = S(name)->GetMIC().Moved(S(name)->GetWorldFrame());
    EXPECT_NEAR(r.mass, 3 * kPi, 1e-9);
    EXPECT_NEAR(r.centre.y, 0.0, 1e-12);
    EXPECT_NEAR(r.centre.z, 0.0, 1e-12);
    // A thick tube: Ixx = m (r1² + r2²)/2, Iyy = m ((r1² + r2²)/4 + L²/12).
    EXPECT_NEAR(r.tensor(0, 0), 3 * kPi * 2.5, 1e-9);
    EXPECT_NEAR(r.tensor(1, 1), 3 * kPi * (1.25 + 1.0 / 12), 1e-9);
    ExpectMIC(LibraryRecord(S(name)), r, 1e-6, "library");
  }
  // The quarter turn about −X: a quarter of the tube, its centre at the distance of a quarter ring's
  // centroid from the axis, 4√2 (r2³ − r1³) / (3π (r2² − r1²)), and its axial moment shifted there.
  mvkSolid* q = S("q");
  const MIC quarter = q->GetMIC();
  EXPECT_NEAR(quarter.mass, 0.75 * kPi, 1e-9);
  const double rc = 4.0 * (8.0 - 1.0) / (3.0 * kPi * 3.0) * std::sqrt(2.0);
  EXPECT_NEAR(std::hypot(quarter.centre.y, quarter.centre.z), rc, 1e-9);
  EXPECT_NEAR(quarter.tensor(0, 0), 0.75 * kPi * (2.5 - rc * rc), 1e-9);
  // The library's quarter starts from the +Y side of the axis, as the closed form does.
  ExpectMIC(LibraryRecord(q), quarter.Moved(q->GetWorldFrame()), 1e-6, "library, quarter");
  // The small ring: V = π (0.05² − 0.02²) 0.1 = 6.5973e-4 m³.
  auto* ring = dynamic_cast<BaseGeometry::Shape*>(S("c")->GetGeometry());
  ASSERT_NE(ring, nullptr);
  EXPECT_NEAR(ring->Volume(), 6.5973e-4, 1e-8);
  EXPECT_NEAR(S("c")->GetMIC().mass, 7800 * kPi * (0.05 * 0.05 - 0.02 * 0.02) * 0.1, 1e-9);
}

TEST_F(ProfileTest, ProfileChecksGiveTheirDeskMessages) {
  const std::string base = Polygon("sq", {{0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}) +
                           Polygon("diamond", {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}) +
                           "vector vz=vector( 0 [m], 0 [m], 1 [m] );\n" +
                           Point("ax", 0, 0, 0) + "vector x=vector( 1 [m], 0 [m], 0 [m], point = ax );\n" +
                           Point("up", 0.5, 1.5, 2) +
                           Point("level", 3, 3, 0) + Point("over", 0.5, 1.5, 3);
  const struct {
    std::string text;
    int number;
  } cases[] = {
      {"solid s=spin( sq, x, spinFi = 0 [rad] );", 12},
      {"solid s=spin( sq, x, spinFi = 7 [rad] );", 12},
      {"solid s=spin( diamond, x );", 13},
      {"solid s=extrude( sq, sq0, sq0 );", 11},
      {"solid s=pyramid( sq, level, sq0, pyramidV = vz );", 6},
      {"solid s=pyramid( sq, up, sq0, pyramidP2 = over );", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NewProject();
    ASSERT_EQ(Read(base), 0);
    GetInfoDesk()->SetTop(0);
    EXPECT_NE(Read(c.text + "\n"), 0);
    const std::vector<DeskEntry> desk = DeskMessages();
    ASSERT_FALSE(desk.empty());
    EXPECT_EQ(desk.back().group, 700);
    EXPECT_EQ(desk.back().number, c.number);
  }
}

// ===== Derived solids =====

TEST_F(ProfileTest, BooleansOfPrimitivesAndMirroredOperands) {
  ASSERT_EQ(Read("point o=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( o );\n"
                 "point b=point( 0 [m], 0 [m], -0.1 [m] );\npoint t=point( 0 [m], 0 [m], 0.1 [m] );\n"
                 "solid bx=box( n, 0.1 [m], 0.1 [m], 0.1 [m] );\n"
                 "solid hole=cylinder( b, t, 0.02 [m] );\n"
                 "solid cut=subtraction( bx, hole, density = 7800 [kg/m3] );\n"
                 "point s=point( 0.3 [m], 0 [m], 0 [m] );\nsolid ball=sphere( s, 0.05 [m] );\n"
                 "vector ex=vector( 1 [m], 0 [m], 0 [m] );\nplane yz=plane( ex, 0 [m] );\n"
                 "solid image=mirror( ball, yz );\n"
                 "point c=point( -0.3 [m], 0 [m], 0 [m] );\nsolid big=sphere( c, 0.06 [m] );\n"
                 "solid common=intersection( image, big, density = 1000 [kg/m3] );\n"),
            0);
  // Box 0.1³ minus a through-hole of radius 0.02 at 7800 kg/m³.
  const MIC r = S("cut")->GetMIC();
  const double m = 7800 * (1e-3 - kPi * 0.02 * 0.02 * 0.1);
  EXPECT_NEAR(r.mass, 6.8198, 1e-4);
  EXPECT_NEAR(r.mass, m, 1e-9);
  const double hole = 7800 * kPi * 0.02 * 0.02 * 0.1;
  EXPECT_NEAR(r.tensor(2, 2), 7800e-3 * 0.02 / 12 * 1.0 - hole * 0.02 * 0.02 / 2, 1e-9);
  EXPECT_NEAR(r.tensor(2, 2), 0.012804, 1e-6);
  // The mirror image of the ball lies inside the big sphere: their common part is the ball.
  ASSERT_NE(S("common")->GetGeometry(), nullptr);
  EXPECT_NEAR(S("common")->GetMIC().mass, 1000 * 4.0 / 3 * kPi * 0.05 * 0.05 * 0.05, 1e-6);
}

}  // namespace
}  // namespace velto::test
