// "contactSS" between a sphere and a plane in projects: the load of a ball pressed into a floor in either
// order of the pair, the shares of the two stiffnesses, the checks, and the three file forms.
#include "tests/special/SpecialProjectFixture.h"

#include "elements/special/SurfaceContact.h"
#include "kernel/GearModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velto::test {
namespace {

class SphereOnPlane : public SpecialProjectFixture {
 protected:
  bool EvaluateAtStart(project* p) {
    velto::kernel_link::SetModelTime(0.0);
    if (!p->Fixation(false, true) || !p->GetModel()) return false;
    return p->GetModel()->ComputeForcesAndAccelerations(0.001, 0) == 0;
  }
  forceSurfaceSurface* Element() { return dynamic_cast<forceSurfaceSurface*>(Find("k")); }
};

// A ball of radius 0.1 m whose centre is 0.0995 m above a 4 m floor (0.5 mm deep), in contact through the
// element written with the pair and parameters given.
std::string BallInFloor(const std::string& element, const std::string& extra = {}, const std::string& members = {}) {
  return "body g=body(  );\n"
         "body b=body(  );\n"
         "vector up=vector( 0, 0, 1 );\n"
         "point o=point( 0 [m], 0 [m], 0 [m] );\n"
         "plane floor=planePV( o, up, l1 = 4 [m], l2 = 4 [m] );\n"
         "plane wall=planePV( o, up, l1 = 1 [m], l2 = 1 [m] );\n"
         "body g < ( o, floor, wall );\n"
         "point c=point( 0.3 [m], -0.2 [m], 0.0995 [m] );\n"
         "solid ball=sphere( c, 0.1 [m], mass = 1 [kg] );\n" + extra +
         "body b < ( c, ball" + members + " );\n"
         "set ground = g;\n"
         "force k=" + element + ";\n";
}

const double kSphereDepth = 0.0005;
const double kSphereRadius = 0.1;

// The ball at rest 0.5 mm deep with the ball's stiffness 3e9 N/m3 and the floor's 1e9 N/m3 (7.5e8 in series):
// written sphere first or plane first, the element pushes the ball up with k·π·h²·(3R − h)/3 within 1 % (the
// facets' tilts) and nothing sideways, the floor down alike; the stiffer ball gives way a quarter of the
// depth, so the contact point lies h/4 above its lowest point (series springs share the depth inversely to
// their stiffnesses). A second fixation of the same project changes nothing.
TEST_F(SphereOnPlane, EitherOrderCarriesTheCapLoad) {
  const double h = kSphereDepth, R = kSphereRadius;
  const double expected = 7.5e8 * M_PI * h * h * (3 * R - h) / 3;
  vector3 first;
  for (const char* element : {"contactSS( ball, floor, 3e9 [N/m3], 1e9 [N/m3] )",
                              "contactSS( floor, ball, 1e9 [N/m3], 3e9 [N/m3] )"}) {
    SCOPED_TRACE(element);
    project* p = OpenProject(BallInFloor(element));
    ASSERT_NE(p, nullptr);
    for (int run = 0; run < 2; ++run) {
      ASSERT_TRUE(EvaluateAtStart(p));
      forceSurfaceSurface* k = Element();
      ASSERT_NE(k, nullptr);
      EXPECT_TRUE(k->InContact());
      EXPECT_EQ(k->FacetCount(), 16);
      EXPECT_EQ(k->StiffnessA(), 3e9);
      EXPECT_EQ(k->StiffnessB(), 1e9);
      // Node 0 is on the ball, node 1 on the floor, whatever the order of the pair.
      const vector3 onBall = k->Node(0).atom->GetRotation() * k->PointForce(0).force;
      const vector3 onFloor = k->Node(1).atom->GetRotation() * k->PointForce(1).force;
      EXPECT_NEAR(onBall.z, expected, 0.01 * expected);
      EXPECT_LT(onBall.z, expected);
      EXPECT_NEAR(onBall.x, 0.0, 1e-9 * expected);
      EXPECT_NEAR(onBall.y, 0.0, 1e-9 * expected);
      EXPECT_NEAR(EuclidNorm(onBall + onFloor), 0.0, 1e-9 * expected);
      if (first.z == 0.0) first = onBall;
      EXPECT_NEAR(EuclidNorm(onBall - first), 0.0, 1e-12 * expected);
      const vector3 at = k->Patch().reference;
      EXPECT_NEAR(at.x, 0.3, 1e-12);
      EXPECT_NEAR(at.y, -0.2, 1e-12);
      EXPECT_NEAR(at.z, -h + h / 4, 1e-12);
      p->GearUndo();
    }
    CloseManager(m);
    m = nullptr;
  }
}

// A ball half over the edge of a 1 m plate (its centre above x = 0.5) gets half the load; one beside the
// plate and one above the floor get none.
TEST_F(SphereOnPlane, OnlyThePlatesPartCounts) {
  const double h = kSphereDepth, R = kSphereRadius;
  const double whole = 5e8 * M_PI * h * h * (3 * R - h) / 3;
  struct Case {
    const char* x;
    const char* z;
    double share;
  };
  const Case cases[] = {{"0.5 [m]", "0.0995 [m]", 0.5}, {"0.6 [m]", "0.0995 [m]", 0.0}, {"0 [m]", "0.1001 [m]", 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.z);
    std::string text = BallInFloor("contactSS( ball, wall, 1e9 [N/m3], 1e9 [N/m3] )");
    text.replace(text.find("0.3 [m], -0.2 [m], 0.0995 [m]"), 29, std::string(c.x) + ", 0 [m], " + c.z);
    project* p = OpenProject(text);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(EvaluateAtStart(p));
    const vector3 onBall = Element()->Node(0).atom->GetRotation() * Element()->PointForce(0).force;
    EXPECT_NEAR(onBall.z, c.share * whole, 0.01 * whole);
    EXPECT_EQ(Element()->InContact(), c.share > 0.0);
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

// Bad pairs are refused with the element named: two planes or a plane of no area (83), a negative stiffness
// (4), a stiffness in N/m (91, with the surface named), a sphere and a plane of one body (112 at fixation).
TEST_F(SphereOnPlane, BadPairsAreRefused) {
  ExpectOpenReports(BallInFloor("contactSS( floor, wall, 1e9, 1e9 )"), 1100, 83, "k", {});
  ExpectOpenReports(BallInFloor("contactSS( ball, flat, 1e9, 1e9 )", "plane flat=planePV( o, up, l1 = 0 [m] );\n"), 1100,
                    83, "k", {});
  ExpectOpenReports(BallInFloor("contactSS( floor, ball, -1e9 [N/m3], 1e9 [N/m3] )"), 1100, 4, "k", {});
  ExpectOpenReports(BallInFloor("contactSS( floor, ball, 1e9 [N/m], 1e9 [N/m3] )"), 1100, 91, "k",
                    {"floor", " [ kg/ m2 s2 ]"});
  project* p = OpenProject(BallInFloor("contactSS( ball, mine, 1e9, 1e9 )",
                                       "plane mine=planePV( c, up, l1 = 1 [m], l2 = 1 [m] );\n", ", mine"));
  ASSERT_NE(p, nullptr);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(p->Fixation(false, true));
  bool named = false;
  for (const DeskEntry& d : DeskMessages())
    if (d.group == 1100 && d.number == 112) named = !d.args.empty() && d.args[0] == "k";
  EXPECT_TRUE(named) << testing::PrintToString(DeskMessages());
}

// The plane-first pair with friction and restitution goes through the text, binary and packed forms and
// comes back in its order with the same load.
TEST_F(SphereOnPlane, RoundTripsThroughTheThreeFileForms) {
  const std::string element = "contactSS( floor, ball, 1e9 [N/m3], 3e9 [N/m3], K_fr = 0.3, C_r = 0.5 )";
  project* p = OpenProject(BallInFloor(element));
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(EvaluateAtStart(p));
  const vector3 before = Element()->PointForce(0).force;
  ASSERT_GT(before.z, 1.0);
  p->GearUndo();
  for (const char* name : {"again.vlr", "again.vbp", "again.vpp"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SaveAndReopen(m, name)) << Desk();
    project* q = m->GetProject();
    ASSERT_NE(q, nullptr);
    forceSurfaceSurface* k = Element();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(FullNameOf(k->GetParam(0)), kvstring("floor"));
    EXPECT_EQ(FullNameOf(k->GetParam(1)), kvstring("ball"));
    ASSERT_TRUE(EvaluateAtStart(q));
    EXPECT_EQ(k->StiffnessA(), 3e9);
    EXPECT_NEAR(EuclidNorm(k->PointForce(0).force - before), 0.0, 1e-12 * before.z);
    q->GearUndo();
  }
  const std::string text = ReadFile(dir / "again.vlr");
  EXPECT_NE(text.find("contactSS( floor, ball,"), std::string::npos) << text;
}

}  // namespace
}  // namespace velto::test
