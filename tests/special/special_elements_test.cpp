// The special force elements in projects: Coulomb's law between charges at a fixed state, and the checks
// that refuse bad contacts and charges with the object named.
#include "tests/special/SpecialProjectFixture.h"

#include "elements/special/Charges.h"
#include "elements/special/PointSurfaceContact.h"
#include "kernel/GearModel.h"
#include "model/geometry/Node.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velto::test {
namespace {

class SpecialElements : public SpecialProjectFixture {
 protected:
  // Fixes the project and evaluates its forces at the starting state.
  bool Evaluate(project* p) {
    velto::kernel_link::SetModelTime(0.0);
    if (!p->Fixation(false, true) || !p->GetModel()) return false;
    return p->GetModel()->ComputeForcesAndAccelerations(0.001, 0) == 0;
  }
  vector3 ForceOn(const char* element) {
    auto* e = dynamic_cast<ForceElement*>(Find(element));
    return e ? e->PointForce(0).force : vector3(1e300, 0, 0);
  }
};

// Two bodies with charges at (0, 0, 0) and (0.1, 0, 0) (and a third far off when given).
std::string Charges(const std::string& first, const std::string& second, const std::string& extra = {}) {
  return "body g=body(  );\n"
         "body b1=body(  );\n"
         "body b2=body(  );\n"
         "point c1=point( 0 [m], 0 [m], 0 [m] );\n"
         "point c2=point( 0.1 [m], 0 [m], 0 [m] );\n"
         "solid s1=sphere( c1, 0.01 [m], mass = 1 [kg] );\n"
         "solid s2=sphere( c2, 0.01 [m], mass = 1 [kg] );\n"
         "body b1 < ( c1, s1 );\n"
         "body b2 < ( c2, s2 );\n"
         "set ground = g;\n"
         "force q1=electricCharge( b1, c1, " + first + " );\n"
         "force q2=electricCharge( b2, c2, " + second + " );\n" + extra;
}

// q1·q2 / (4π·ε0·ε·r²) with ε0 = 8.85e-12 F/m, r = 0.1 m: 0.8991804694457 N for 1 µC each in vacuum; the
// permittivities 1 and 3 act through their mean 2; unlike charges attract; a switched-off charge neither
// feels nor exerts a force.
TEST_F(SpecialElements, CoulombForceBetweenTwoCharges) {
  struct Case {
    const char* first;
    const char* second;
    double fx2;  // force on the second charge along x
  };
  const Case cases[] = {
      {"1e-6 [s A]", "1e-6 [s A]", 0.8991804694457363},
      {"1e-6 [s A]", "1e-6 [s A], Eps = 3", 0.44959023472286813},
      {"1e-6 [s A]", "-2e-6 [s A]", -2 * 0.8991804694457363},
      {"1e-6 [s A], work = off:", "1e-6 [s A]", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    project* p = OpenProject(Charges(c.first, c.second));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Evaluate(p));
    const vector3 f2 = ForceOn("q2");
    EXPECT_NEAR(f2.x, c.fx2, 1e-9 * std::fabs(c.fx2) + 1e-15);
    EXPECT_EQ(f2.y, 0.0);
    EXPECT_EQ(f2.z, 0.0);
    if (c.fx2 != 0.0) {
      EXPECT_NEAR(ForceOn("q1").x, -c.fx2, 1e-9 * std::fabs(c.fx2));
    }
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

// A single charge feels nothing; two charges at one place fail the evaluation with both named.
TEST_F(SpecialElements, LoneAndCoincidentCharges) {
  project* p = OpenProject(Charges("1e-6 [s A]", "1e-6 [s A], work = off:"));
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(Evaluate(p));
  EXPECT_EQ(ForceOn("q1").x, 0.0);
  p->GearUndo();
  CloseManager(m);
  m = nullptr;

  std::string text = Charges("1e-6 [s A]", "1e-6 [s A]");
  text.replace(text.find("point c2=point( 0.1 [m]"), 23, "point c2=point( 0.0 [m]");
  p = OpenProject(text);
  ASSERT_NE(p, nullptr);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(Evaluate(p));
  bool named = false;
  for (const DeskEntry& d : DeskMessages())
    if (d.group == 1100 && d.number == 99 && d.args.size() >= 2) named = d.args[0] != d.args[1];
  EXPECT_TRUE(named) << testing::PrintToString(DeskMessages());
}

TEST_F(SpecialElements, ChargeChecks) {
  ExpectOpenReports(Charges("1e-6 [s A]", "1e-6 [m]"), 1100, 97, "q2", {" [ s A ]"});
  ExpectOpenReports(Charges("1e-6 [s A]", "1e-6 [s A], Eps = 0.5"), 1100, 96, "q2", {});
}

// Two dipoles of 1 m² A at (0, 0, 0) and (x2, y2, z2) with the axes a1 and a2.
std::string Dipoles(const std::string& at, const std::string& a1, const std::string& a2) {
  return "body g=body(  );\n"
         "body b1=body(  );\n"
         "body b2=body(  );\n"
         "point c1=point( 0 [m], 0 [m], 0 [m] );\n"
         "point c2=point( " + at + " );\n"
         "vector a1=vector( " + a1 + " );\n"
         "vector a2=vector( " + a2 + " );\n"
         "solid s1=sphere( c1, 0.01 [m], mass = 1 [kg] );\n"
         "solid s2=sphere( c2, 0.01 [m], mass = 1 [kg] );\n"
         "body b1 < ( c1, s1 );\n"
         "body b2 < ( c2, s2 );\n"
         "set ground = g;\n"
         "force d1=magneticDipole( b1, c1, a1, 1 [m2 A] );\n"
         "force d2=magneticDipole( b2, c2, a2, 1 [m2 A] );\n";
}

// Coaxial dipoles 0.1 m apart attract with 6e-7·m²/r⁴ = 6e-3 N, side by side they repel with 3e-7·m²/r⁴,
// neither with a torque; for oblique axes the forces balance and the moments about the origin add up to
// zero.
TEST_F(SpecialElements, DipoleForcesAndTorques) {
  struct Case {
    const char* at;
    const char* a2;
    vector3 f2;
  };
  const Case cases[] = {{"0 [m], 0 [m], 0.1 [m]", "0, 0, 1", vector3(0, 0, -6e-3)},
                        {"0.1 [m], 0 [m], 0 [m]", "0, 0, 1", vector3(3e-3, 0, 0)},
                        {"0.07 [m], -0.03 [m], 0.05 [m]", "0.3, -0.8, 0.5", vector3(1e300, 0, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    project* p = OpenProject(Dipoles(c.at, "0, 0, 1", c.a2));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Evaluate(p));
    auto* d1 = dynamic_cast<ForceElement*>(Find("d1"));
    auto* d2 = dynamic_cast<ForceElement*>(Find("d2"));
    const strength s1 = d1->PointForce(0), s2 = d2->PointForce(0);
    const double scale = EuclidNorm(s2.force);
    EXPECT_NEAR(EuclidNorm(s1.force + s2.force), 0.0, 1e-12 * scale);
    const vector3 p2 = d2->GetNode(0)->GetWorldOrigin();
    EXPECT_NEAR(EuclidNorm(s1.moment + s2.moment + VvV(p2, s2.force)), 0.0, 1e-12 * scale);
    if (c.f2.x < 1e299) {
      EXPECT_NEAR(EuclidNorm(s2.force - c.f2), 0.0, 1e-12);
      EXPECT_NEAR(EuclidNorm(s2.moment), 0.0, 1e-15);
    }
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

// A ball on a floor, its lowest point in contact through "contactPS" with the given law and options.
std::string Contact(const std::string& law, const std::string& surface = "floor", const std::string& point = "bottom") {
  return "body g=body(  );\n"
         "body b=body(  );\n"
         "vector up=vector( 0, 0, 1 );\n"
         "point o=point( 0 [m], 0 [m], 0 [m] );\n"
         "plane floor=planePV( o, up, l1 = 4 [m], l2 = 4 [m] );\n"
         "body g < ( o, floor );\n"
         "point c=point( 0 [m], 0 [m], 0.099 [m] );\n"
         "point bottom=point( 0 [m], 0 [m], -0.001 [m] );\n"
         "solid ball=sphere( c, 0.1 [m], mass = 1 [kg] );\n"
         "body b < ( c, bottom, ball );\n"
         "set ground = g;\n"
         "force k=contactPS( " + point + ", " + surface + ", " + law + " );\n";
}

// At 1 mm of penetration at rest: N = c·δ along the floor's normal on the ball, the opposite on the
// floor; a function law gives F(δ); the "distance" variable reads the depth.
TEST_F(SpecialElements, ContactForceAtRest) {
  struct Case {
    const char* law;
    double fz;
  };
  const Case cases[] = {{"2e5 [N/m]", 200.0},
                        {"2e5", 200.0},
                        {"cube, C_r = 0.3, K_fr = 0.4", 1e-3 * 1e-3 * 1e-3 * 1e9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.law);
    project* p = OpenProject("function cube(x [m]) = 1e9 [N/m3] * #x * #x * #x;\n" + Contact(c.law));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Evaluate(p));
    auto* k = dynamic_cast<forcePointSurface*>(Find("k"));
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->InContact());
    EXPECT_NEAR(k->GetPenetration(), 1e-3, 1e-12);
    EXPECT_NEAR(ForceOn("k").z, c.fz, 1e-9 * c.fz);
    EXPECT_NEAR(k->PointForce(1).force.z, -c.fz, 1e-9 * c.fz);
    double depth = 0.0;
    EXPECT_TRUE(k->GetInfoValue(93, &depth));
    EXPECT_NEAR(depth, 1e-3, 1e-12);
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

// Bad contacts are refused when the project is read or fixed, with the element named.
TEST_F(SpecialElements, ContactChecks) {
  ExpectOpenReports(Contact("-5 [N/m]"), 1100, 4, "k", {});
  ExpectOpenReports(Contact("5 [N]"), 1100, 3, "k", {" [ kg/ s2 ]"});
  ExpectOpenReports(Contact("5 [N/m], D_max = -1 [m]"), 1100, 86, "k", {});
  ExpectOpenReports(Contact("5 [N/m], C_r = 1.5"), 1100, 82, "k", {});
  ExpectOpenReports(Contact("5 [N/m], K_fr = -0.1"), 1100, 89, "k", {});
  ExpectOpenReports("point ob=point( 1 [m], 0 [m], 0 [m] );\nnode nb=nodePoint( ob );\nsolid box1=box( nb, 0.1 [m], 0.1 [m], 0.1 [m] );\n" + Contact("5 [N/m]", "box1"), 1100, 83, "k",
                    {});
  // A point and a plane of one body.
  project* p = OpenProject(Contact("5 [N/m]", "floor", "o"));
  ASSERT_NE(p, nullptr);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(p->Fixation(false, true));
  bool named = false;
  for (const DeskEntry& d : DeskMessages())
    if (d.group == 1100 && d.number == 112) named = !d.args.empty() && d.args[0] == "k";
  EXPECT_TRUE(named) << testing::PrintToString(DeskMessages());
}

// A ball at rest in a "mediumV" blowing along x with `wind`, under "aerodynamics4" with cx = 0.5·cos αs and the
// given damping coefficient.
std::string Aero(const std::string& wind, const std::string& rate = "0 [1/rad]", const std::string& area = "0.01 [m2]") {
  return "vector ex=vector( 1 [m], 0 [m], 0 [m] );\n"
         "body g=body(  );\n"
         "body b=body(  );\n"
         "point c=point( 0 [m], 0 [m], 0 [m] );\n"
         "solid s=sphere( c, 0.05 [m], mass = 1 [kg] );\n"
         "node n=nodePoint( c );\n"
         "body b < ( c, s, n );\n"
         "set ground = g;\n"
         "function wind(t [s]) = " + wind + ";\n"
         "medium air=mediumV( 1.2 [kg/m3], 340 [m/s], ex, wind );\n"
         "function cx(a [rad]) = 0.5*cos(#a);\n"
         "function zero() = 0;\n"
         "function rate() = " + rate + ";\n"
         "force k=aerodynamics4( air, b, n, " + area + ", 1 [m], noAeroSymmetrical:, cx, zero, zero, zero, zero, zero, "
         "rate, rate, rate, list(  ) );\n";
}

// A wind of 2 m/s on a body at rest: the flow comes from behind (αs = π, cx = −0.5), and the load pushes the
// body downwind with ½·ρ·V²·S·0.5 = 0.012 N; in still air the load is zero.
TEST_F(SpecialElements, AerodynamicLoadInWind) {
  const double cases[][2] = {{2.0, 0.012}, {0.0, 0.0}, {-2.0, -0.012}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    project* p = OpenProject(Aero(std::to_string(c[0]) + " [m/s]"));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Evaluate(p));
    const vector3 f = ForceOn("k");
    EXPECT_NEAR(f.x, c[1], 1e-15);
    EXPECT_NEAR(f.y, 0.0, 1e-15);
    EXPECT_NEAR(f.z, 0.0, 1e-15);
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

TEST_F(SpecialElements, AerodynamicChecks) {
  ExpectOpenReports(Aero("2 [m/s]", "0.3"), 1100, 105, "k", {"rate", " [ 1/ rad ]"});
  ExpectOpenReports(Aero("2 [m/s]", "0 [1/rad]", "0.01 [m]"), 1100, 71, "k", {"0.01 [m]"});
}

}  // namespace
}  // namespace velto::test
