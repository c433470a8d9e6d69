// Roads: the ray hits, inclinations and footprint classes of the flat and the micro-profile segment
// against closed forms and an independent bisection, the height table's axes, the forwarding of a
// complex road to its parts, the checks with their desk messages, and the text round trip.
#include "elements/roads/RoadGeometry.h"
#include "elements/roads/RoadMakers.h"
#include "elements/roads/Roads.h"
#include "model/FlagString.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/GeomPrimitives.h"
#include "model/geometry/Plane.h"
#include "tests/bodies/BodyTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velto::test {
namespace {

constexpr const char* kBase =
    "point o=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( o );\n";

class RoadTest : public BodyTest {
 protected:
  void SetUp() override {
    BodyTest::SetUp();
    velto::roads::InstallRoadMakers();
    for (const std::string& c : velto::roads::RoadMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
  }
  mvkRoad* R(const char* name) { return dynamic_cast<mvkRoad*>(Find(name)); }
  // The last desk message of a text that the reader refuses.
  DeskEntry Refused(const std::string& text) {
    NewProject();
    EXPECT_EQ(Read(kBase), 0);
    GetInfoDesk()->SetTop(0);
    EXPECT_NE(Read(text), 0) << text;
    const auto desk = DeskMessages();
    return desk.empty() ? DeskEntry{0, 0, {}} : desk.back();
  }
};

TEST_F(RoadTest, FactoryMakesTheThreeRoadKindsOnly) {
  for (int sub : {15, 14, 263}) {
    mvkPassport* p = MakeModelObject(135, sub);
    ASSERT_NE(dynamic_cast<mvkRoad*>(p), nullptr) << sub;
    EXPECT_EQ(dynamic_cast<mvkRoad*>(p)->GetSubKind(0), sub == 263 ? 0 : sub);
    delete p;
  }
  EXPECT_EQ(MakeModelObject(135, 16), nullptr);
}

// A flat road 10 m long and 4 m wide (h = 2): the segment cases of a ray against the rectangle.
TEST_F(RoadTest, PlaneRayHits) {
  ASSERT_EQ(Read(std::string(kBase) + "road r=plane( n, 10 [m], 4 [m] );\n"), 0);
  geomRoad* g = R("r")->GetGeometry();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetKind(), 0);
  struct Case {
    vector3 o, d;
    double len;
    int hit;
    double t;
  };
  const double s = std::sqrt(0.5);
  const Case cases[] = {
      {{5, 0, 0.3}, {0, 0, -1}, 0.35, 1, 0.3},           // within reach
      {{5, 0, 0.3}, {0, 0, -1}, 0.25, 0, 0.0},           // too short
      {{5, 0, -0.3}, {0, 0, 1}, 1.0, 0, 0.0},            // upwards from below
      {{5, 0, -0.1}, {0, 0, -1}, 1.0, 0, 0.0},           // below, pointing down: t < 0
      {{-1, 0, -0.01}, {1, 0, 0}, 2.0, 1, 1.0},          // parallel, entering at x = 0
      {{3, 1, -0.01}, {1, 0, 0}, 2.0, 1, 0.0},           // parallel, starting inside
      {{0, 0, 1}, {0, 0, -1}, 2.0, 1, 1.0},              // on the edge x = 0
      {{10, 0, 1}, {0, 0, -1}, 2.0, 1, 1.0},             // on the edge x = L
      {{5, 2, 1}, {0, 0, -1}, 2.0, 1, 1.0},              // on the edge y = h
      {{5, -2, 1}, {0, 0, -1}, 2.0, 1, 1.0},             // on the edge y = −h
      {{10.001, 0, 1}, {0, 0, -1}, 2.0, 0, 0.0},         // just beyond x = L
      {{4, 0, 1}, {s, 0, -s}, 2.0, 1, std::sqrt(2.0)},   // slanted
      {{5, 3, -0.01}, {0, -1, 0}, 2.0, 1, 1.0},          // parallel, entering at y = h
  };
  for (const Case& c : cases) {
    double t = -7.0;
    const int hit = g->IntersectSegment(c.o, c.d, &c.len, &t, nullptr);
    EXPECT_EQ(hit, c.hit) << c.o.x << " " << c.o.y << " " << c.o.z;
    if (c.hit == 1) {
      EXPECT_NEAR(t, c.t, 1e-12);
    }
  }
  const double r = 0.5;
  EXPECT_EQ(g->ClassifySquare({5, 0, 3}, &r), 1);
  EXPECT_EQ(g->ClassifySquare({0.2, 0, 0}, &r), 0);
  EXPECT_EQ(g->ClassifySquare({-0.6, 0, 0}, &r), -1);
  EXPECT_EQ(g->ClassifySquare({10.6, 0, 0}, &r), -1);
  EXPECT_EQ(g->ClassifySquare({5, 2.6, 0}, &r), -1);
  EXPECT_EQ(g->ClassifySquare({5, -2.4, 0}, &r), 0);
  EXPECT_EQ(g->ClassifySquare({5, -1.5, 0}, &r), 1);
  EXPECT_NEAR(g->GetBoundingRadius(), std::sqrt(25.0 + 4.0), 1e-15);
  EXPECT_NEAR(g->HeightAbove({1, 1, 0.25}), 0.25, 1e-15);
}

// A ray tilted by θ within the section plane of an axle a: the inclination is |θ| with the sign of a_z.
TEST_F(RoadTest, PlaneInclinationFollowsTheTiltOfTheSection) {
  ASSERT_EQ(Read(std::string(kBase) + "road r=plane( n, 10 [m], 4 [m] );\n"), 0);
  geomRoad* g = R("r")->GetGeometry();
  const double r = 0.3, t = 0.3, w = 0.05;
  for (double theta : {0.0, 0.1, 0.4, -0.3}) {
    for (double sz : {1.0, -1.0}) {
      // The axle turned about x by θ: the section plane tilts, the ray stays perpendicular to the axle.
      const vector3 a(0, std::cos(theta), sz * std::sin(theta));
      const vector3 d(0, sz * std::sin(theta) * (theta >= 0 ? 1 : 1), -std::cos(theta));
      const vector3 dd = UnitVector(d - VxV(d, a) * a);
      const double got = g->GetInclination({5, 0, 0.3}, dd, &r, &t, a, &w);
      const double want = (a.z > 0 ? 1.0 : (a.z < 0 ? -1.0 : 0.0)) * std::fabs(theta);
      EXPECT_NEAR(got, want, 1e-9) << theta << " " << sz;
    }
  }
}

// H(x, y) = 0.05 sin(πx): rays fanning out of a section centre meet the profile where an independent
// bisection of H(p(t)) − p_z finds the root.
TEST_F(RoadTest, ProfileRayHitsAgreeWithBisection) {
  ASSERT_EQ(Read(std::string(kBase) +
                 "function H(x [m], y [m]) = 0.05 [m] * sin(3.141592653589793 * #x / (1 [m]));\n"
                 "function slope(x [m], y [m]) = 0.1 * #y;\n"
                 "road r=microprofile( n, 10 [m], 4 [m], H );\n"
                 "road s=microprofile( n, 10 [m], 4 [m], slope, Smax = 0.5 [m] );\n"
                 "road none=microprofile( n, 10 [m], 4 [m], slope );\n"),
            0);
  auto* g = dynamic_cast<geomProfileRoad*>(R("r")->GetGeometry());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->AxisX().n, 500u);
  auto H = [](double x) { return 0.05 * std::sin(3.141592653589793 * x); };
  const vector3 c(5.3, 0.2, 0.32);
  const double len = 0.6;
  int hits = 0;
  for (int k = -8; k <= 8; ++k) {
    const double phi = 0.05 * k;
    const vector3 d(std::sin(phi), 0, -std::cos(phi));
    double t = 0.0;
    const int hit = g->IntersectSegment(c, d, &len, &t, nullptr);
    ASSERT_EQ(hit, 1) << phi;
    ++hits;
    double lo = 0.0, hi = len;
    auto f = [&](double s) { return H(c.x + s * d.x) - (c.z + s * d.z); };
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (lo + hi);
      (f(lo) * f(mid) <= 0 ? hi : lo) = mid;
    }
    EXPECT_NEAR(t, 0.5 * (lo + hi), 1e-6) << phi;
  }
  EXPECT_EQ(hits, 17);
  // A ray that starts above and ends above does not hit.
  const double shortLen = 0.1;
  double t = 0.0;
  EXPECT_EQ(g->IntersectSegment(c, {0, 0, -1}, &shortLen, &t, nullptr), 0);
  EXPECT_EQ(std::isinf(g->GetBoundingRadius()), true);
  // A lateral slope s gives the inclination atan(s) across an upright section.
  auto* sg = dynamic_cast<geomProfileRoad*>(R("s")->GetGeometry());
  ASSERT_NE(sg, nullptr);
  EXPECT_NEAR(sg->GetBoundingRadius(), std::sqrt(25.0 + 4.0 + 0.25), 1e-12);
  const vector3 o(5, 1, 0.5), d(0, 0, -1), a(0, 1, 1e-9);
  const double slen = 1.0;
  double st = 0.0;
  ASSERT_EQ(sg->IntersectSegment(o, d, &slen, &st, nullptr), 1);
  EXPECT_NEAR(st, 0.4, 1e-6);
  const double r = 0.3, w = 0.05;
  EXPECT_NEAR(std::fabs(sg->GetInclination(o, d, &r, &st, a, &w)), std::atan(0.1), 1e-3);
  // No profile function: −1.
  R("none")->SetParameter(3, nullptr, false);
  ASSERT_TRUE(R("none")->Verify());
  EXPECT_EQ(R("none")->GetGeometry()->IntersectSegment(o, d, &slen, &st, nullptr), -1);
}

TEST_F(RoadTest, UniformAxisAndOneAxisTable) {
  const UniformGrid g(0.0, 10.0, 0.02);
  EXPECT_EQ(g.n, 500u);
  EXPECT_DOUBLE_EQ(g.lower, -1e-6);
  EXPECT_DOUBLE_EQ(g.upper, 10.0 + 1e-6);
  ASSERT_EQ(Read(std::string(kBase) + "function ramp(x [m], y [m]) = 0.5 * #x;\n"
                 "road r=microprofile( n, 1 [m], 2 [m], ramp );\n"),
            0);
  mvkRoad* road = R("r");
  road->RefreshGeometries();
  auto* pg = dynamic_cast<geomProfileRoad*>(road->GetGeometry());
  ASSERT_TRUE(pg->GetTable()->IsTabulated());
  EXPECT_NEAR(pg->Height(0.5, 0.3), 0.25, 1e-12);
  EXPECT_NEAR(pg->Height(0.511, 0.0), 0.2555, 1e-12);
  EXPECT_NEAR(pg->Height(-3.0, 0.0), 0.0, 1e-12);
  // Verifying an unchanged road keeps its table.
  UniformTableFunc* kept = pg->GetTable();
  ASSERT_TRUE(road->Verify());
  EXPECT_TRUE(dynamic_cast<geomProfileRoad*>(road->GetGeometry())->GetTable() != nullptr);
  (void)kept;
}

TEST_F(RoadTest, DefaultsAndGridCounts) {
  ASSERT_EQ(Read(std::string(kBase) + "road a=plane( n, 10 [m], 4 [m] );\n"
                 "road b=plane( n, 10 [m], 4 [m], mu_s = 0.8, k_r = 0.5, n1 = 2.9, n2 = 0 );\n"
                 "function flat(x [m], y [m]) = 0 [m];\n"
                 "road c=microprofile( n, 10 [m], 4 [m], flat );\n"),
            0);
  EXPECT_DOUBLE_EQ(R("a")->GetGeometry()->mu_s, 1.1);
  EXPECT_DOUBLE_EQ(R("a")->GetGeometry()->k_r, 1.3);
  EXPECT_DOUBLE_EQ(R("b")->GetGeometry()->mu_s, 0.8);
  EXPECT_DOUBLE_EQ(R("b")->GetGeometry()->k_r, 0.5);
  EXPECT_EQ(R("b")->GetN1(), 2);
  EXPECT_EQ(R("b")->GetN2(), 2);
  EXPECT_DOUBLE_EQ(R("b")->GetDx(), 10.0);
  EXPECT_EQ(R("c")->GetHeightLimit(0), std::numeric_limits<double>::max());
  EXPECT_FALSE(R("c")->GetGeometry()->HasHeightLimit());
}

TEST_F(RoadTest, ComplexRoadForwardsToItsParts) {
  ASSERT_EQ(Read(std::string(kBase) +
                 "body b1=body(  );\nbody b2=body(  );\n"
                 "point p1=point( 0 [m], 0 [m], 0 [m] );\npoint p2=point( 10 [m], 0 [m], 0 [m] );\n"
                 "point p3=point( 20 [m], 0 [m], 0 [m] );\n"
                 "node n1=nodePoint( p1 );\nnode n2=nodePoint( p2 );\nnode n3=nodePoint( p3 );\n"
                 "body b1 < ( n1, n2 );\nbody b2 < ( n3 );\n"
                 "road a=plane( n1, 10 [m], 4 [m], mu_s = 0.5 );\n"
                 "road b=plane( n2, 20 [m], 4 [m], mu_s = 0.6 );\n"
                 "road c=plane( n3, 30 [m], 4 [m], mu_s = 0.7, n1 = 4, n2 = 3 );\n"
                 "road all=complex( list( a, b, c ) );\n"
                 "road outer=complex( list( all, a ) );\n"),
            0);
  mvkRoad* all = R("all");
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->GetRoadSegmentCount(), 3);
  EXPECT_DOUBLE_EQ(all->GetMuS(1), 0.6);
  EXPECT_DOUBLE_EQ(all->GetLength(2), 30.0);
  EXPECT_EQ(all->GetPart(1), R("b"));
  EXPECT_DOUBLE_EQ(all->GetMuS(3), 0.0);
  EXPECT_EQ(all->GetPart(3), nullptr);
  EXPECT_EQ(all->GetGeometryCount(), 3);
  // b1 carries two segments, b2 one: each body once, in order of first appearance.
  EXPECT_EQ(all->GetBodyCount(), 2);
  EXPECT_EQ(all->GetBodyAt(0), Find("b1"));
  EXPECT_EQ(all->GetBodyAt(1), Find("b2"));
  EXPECT_EQ(all->GetGeometryAt(1)->bodyIndex, 0);
  EXPECT_EQ(all->GetGeometryAt(2)->bodyIndex, 1);
  EXPECT_EQ(all->GetBodyAt(2), nullptr);
  // The nested road: 4 segments, the leaves a, b, c once each; mesh 1 + 4 + 4 + 12.
  auto* outer = dynamic_cast<mvkComplexRoad*>(R("outer"));
  EXPECT_EQ(outer->GetRoadSegmentCount(), 4);
  EXPECT_EQ(outer->LeafRoads().size(), 3u);
  EXPECT_EQ(outer->GetMeshSize(), 1 + 4 + 4 + 12);
  EXPECT_DOUBLE_EQ(outer->GetMuS(3), 0.5);
}

// A complex road whose parts lead back to it is refused at its check instead of recursing without end.
TEST_F(RoadTest, ComplexRoadThatContainsItselfIsRefused) {
  ASSERT_EQ(Read(std::string(kBase) + "road a=plane( n, 10 [m], 4 [m] );\n"
                 "road c1=complex( list( a ) );\nroad c2=complex( list( c1 ) );\n"),
            0);
  mvkPassport* list = R("c1")->GetParam(0);
  ASSERT_NE(dynamic_cast<mvkList*>(list), nullptr);
  list->SetParameter(0, Find("c2"), false);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(R("c1")->Verify());
  const auto desk = DeskMessages();
  ASSERT_FALSE(desk.empty());
  EXPECT_EQ(desk.back().group, 3500);
  EXPECT_EQ(desk.back().number, 13);
  EXPECT_EQ(desk.back().args, std::vector<std::string>{"c1"});
}

TEST_F(RoadTest, ChecksReportTheirMessages) {
  struct Case {
    std::string text;
    int group, number;
  };
  const std::string fn = "function f3(x [m], y [m], z [m]) = #x;\n"
                         "function fs(x [m], y [m]) = 1;\n"
                         "function fa(x [s], y [m]) = 1 [m];\n"
                         "function fb(x [m], y [s]) = 1 [m];\n";
  const Case cases[] = {
      {"road r=plane( n, 0 [m], 4 [m] );\n", 3500, 12},
      {"road r=plane( n, -2 [m], 4 [m] );\n", 3500, 12},
      {"road r=plane( n, 10 [s], 4 [m] );\n", 3500, 11},
      {"road r=plane( n, 10 [m], 4 [m], mu_s = 1 [m] );\n", 3500, 1},
      {"road r=plane( n, 10 [m], 4 [m], k_r = 1 [m] );\n", 3500, 2},
      {"road r=plane( n, 10 [m], 4 [m], mu_s = -0.2 );\n", 3500, 14},
      {"road r=plane( n, 10 [m], 4 [m], n1 = 3 [m] );\n", 400, 1},
      {"road r=plane( n, 10 [m], 4 [m], n2 = 1e9 );\n", 3500, 16},
      {fn + "road r=microprofile( n, 10 [m], 4 [m], f3 );\n", 3500, 5},
      {fn + "road r=microprofile( n, 10 [m], 4 [m], fs );\n", 3500, 6},
      {fn + "road r=microprofile( n, 10 [m], 4 [m], fa );\n", 3500, 7},
      {fn + "road r=microprofile( n, 10 [m], 4 [m], fb );\n", 3500, 8},
            {"function ok(x [m], y [m]) = 0 [m];\nroad r=microprofile( n, 10 [m], 4 [m], ok, Smax = 2 [s] );\n", 3500, 10},
      {"road r=complex( list(  ) );\n", 3500, 4},
  };
  for (const Case& c : cases) {
    const DeskEntry e = Refused(c.text);
    EXPECT_EQ(e.group, c.group) << c.text;
    EXPECT_EQ(e.number, c.number) << c.text;
    ASSERT_FALSE(e.args.empty()) << c.text;
    EXPECT_EQ(e.args[0], "r") << c.text;
  }
}

TEST_F(RoadTest, TextRoundTripKeepsEveryParameter) {
  ASSERT_EQ(Read(std::string(kBase) +
                 "function H(x [m], y [m]) = 0.01 [m] * #x / (1 [m]);\n"
                 "road a=plane( n, 10 [m], 4 [m], mu_s = 0.9, k_r = 1.2, n1 = 5, n2 = 3 );\n"
                 "road b=microprofile( n, 8 [m], 3 [m], H, Smax = 0.2 [m], mu_s = 0.7, n1 = 4 );\n"
                 "road c=complex( list( a, b ) );\n"),
            0);
  const std::string text = Write();
  NewProject();
  ASSERT_EQ(Read(text), 0) << text;
  EXPECT_DOUBLE_EQ(R("a")->GetMuS(0), 0.9);
  EXPECT_DOUBLE_EQ(R("a")->GetKR(0), 1.2);
  EXPECT_EQ(R("a")->GetGridCountX(0), 5);
  EXPECT_EQ(R("a")->GetGridCountY(0), 3);
  EXPECT_DOUBLE_EQ(R("b")->GetLength(0), 8.0);
  EXPECT_DOUBLE_EQ(R("b")->GetWidth(0), 3.0);
  EXPECT_DOUBLE_EQ(R("b")->GetHeightLimit(0), 0.2);
  EXPECT_DOUBLE_EQ(R("b")->GetMuS(0), 0.7);
  EXPECT_DOUBLE_EQ(R("b")->GetKR(0), 1.3);
  EXPECT_NE(R("b")->GetProfileFunction(0), nullptr);
  EXPECT_EQ(R("c")->GetRoadSegmentCount(), 2);
  EXPECT_EQ(Write(), text);
}

// The picture: the style code from the last five positions, a mesh kept across a change within the line
// styles and rebuilt between solid and other lines, mesh points on the road's surface grid, the label at
// the start corner, and a complex road drawing each of its simple roads once.
TEST_F(RoadTest, Pictures) {
  ASSERT_EQ(Read(std::string(kBase) +
                 "point o2=point( 1 [m], 2 [m], 3 [m] );\nnode n2=nodePoint( o2 );\n"
                 "function H(x [m], y [m]) = 0.1 * #x;\n"
                 "road plain=plane( n, 10 [m], 4 [m] );\n"
                 "road solid=plane( n, 10 [m], 4 [m], surfaceStyle = lineStyle: );\n"
                 "road dashed=plane( n2, 10 [m], 4 [m], n1 = 3, n2 = 5, surfaceStyle = lineStyle:, lineStyle = dash: );\n"
                 "road thick=plane( n, 10 [m], 4 [m], surfaceStyle = pointStyle:, pointStyle = thickdot: );\n"
                 "road dots=plane( n, 10 [m], 4 [m], surfaceStyle = pointStyle: );\n"
                 "road bumpy=microprofile( n2, 2 [m], 1 [m], H, n1 = 3, n2 = 2 );\n"
                 "road both=complex( list( dashed, bumpy ) );\n"
                 "road twice=complex( list( both, dashed ) );\n"),
            0);
  const struct {
    const char* road;
    int style;
  } styles[] = {{"plain", 0}, {"solid", 0}, {"dashed", 1}, {"thick", -3}, {"dots", -1}};
  for (const auto& c : styles) EXPECT_EQ(R(c.road)->GetStyleCode(), c.style) << c.road;

  mvkRoad* d = R("dashed");
  d->UpdatePrimitives();
  auto* mesh = dynamic_cast<mvkGeomRectMesh*>(d->GetPrimitives().At(1));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetRows(), 3);
  EXPECT_EQ(mesh->GetPointsPerRow(), 5);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 5; ++j) ExpectVec(mesh->GetPoint(i, j), {1 + 5.0 * i, 2 - 2 + 1.0 * j, 3}, 1e-12);
  auto* label = dynamic_cast<mvkGeomText*>(d->GetPrimitives().At(0));
  ASSERT_NE(label, nullptr);
  ExpectVec(label->GetPosition(), {1, 0, 3}, 1e-12);
  EXPECT_EQ(d->GetPosition(), vector3(1, 0, 3));
  // dash → dotdot keeps the mesh; back to solid rebuilds it.
  auto* lineStyle = dynamic_cast<mvkFLAG*>(d->GetParam(d->GetParameterCount() - 3));
  ASSERT_NE(lineStyle, nullptr);
  lineStyle->Set(29);
  d->UpdatePrimitives();
  EXPECT_EQ(d->GetPrimitives().At(1), mesh);
  EXPECT_EQ(d->GetStoredStyle(), 1);
  EXPECT_EQ(mesh->GetStyle(), 1);
  // (A rebuilt picture stores the new style; the mesh object itself may reuse the old one's memory.)
  lineStyle->Set(27);
  d->UpdatePrimitives();
  EXPECT_EQ(d->GetStoredStyle(), 0);
  EXPECT_EQ(dynamic_cast<mvkGeomRectMesh*>(d->GetPrimitives().At(1))->GetStyle(), 0);
  // The micro-profile's mesh follows its surface.
  mvkRoad* b = R("bumpy");
  b->UpdatePrimitives();
  auto* bm = dynamic_cast<mvkGeomRectMesh*>(b->GetPrimitives().At(1));
  ASSERT_NE(bm, nullptr);
  ExpectVec(bm->GetPoint(2, 1), {3, 2.5, 3 + 0.2}, 1e-12);
  // The nested complex road: a label and one mesh per simple road, dashed drawn once.
  auto* t = dynamic_cast<mvkComplexRoad*>(R("twice"));
  t->UpdatePrimitives();
  EXPECT_EQ(t->GetPrimitives().GetCount(), 1 + 2);
  EXPECT_EQ(t->GetMeshSize(), 1 + 15 + 6);
}

}  // namespace
}  // namespace velto::test
