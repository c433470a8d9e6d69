// The special force elements in projects: Coulomb's law between charges at a fixed state, and the checks
// that refuse bad contacts and charges with the object named.
#include "tests/special/SpecialProjectFixture.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "elements/special/Charges.h"
#include "elements/special/PointSurfaceContact.h"
#include "model/MediumProducts.h"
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

// A ball at rest under a "mediumV" of the given parameters (density, speed of sound, direction, speed).
std::string UniformMedium(const std::string& density, const std::string& sound, const std::string& wind) {
  return "vector ex=vector( 1 [m], 0 [m], 0 [m] );\n"
         "body g=body(  );\n"
         "point o=point( 0 [m], 0 [m], 0 [m] );\n"
         "body g < ( o );\n"
         "set ground = g;\n"
         "scalar rho=" + density + ";\n"
         "scalar sound=" + sound + ";\n"
         "function wind" + wind + ";\n"
         "medium air=mediumV( rho, sound, ex, wind );\n";
}

// A "mediumXYZ" on a node of the ground at (1, 0, 0) turning as a solid body at 2 rad/s about z, with the
// velocity components given.
std::string TurningMedium(const std::string& vx = "(x [m], y [m], z [m], t [s]) = -2 [1/s] * #y",
                          const std::string& vy = "(x [m], y [m], z [m], t [s]) = 2 [1/s] * #x",
                          const std::string& nodeOn = "g") {
  return "body g=body(  );\n"
         "body b=body(  );\n"
         "point o=point( 0 [m], 0 [m], 0 [m] );\n"
         "point p=point( 1 [m], 0 [m], 0 [m] );\n"
         "node n=nodePoint( p );\n"
         "body g < ( o );\n"
         + (nodeOn.empty() ? std::string() : "body " + nodeOn + " < ( n );\n") +
         "set ground = g;\n"
         "function rho(x [m], y [m], z [m], t [s]) = 1.2 [kg/m3];\n"
         "function sound(x [m], y [m], z [m], t [s]) = 340 [m/s];\n"
         "function vx" + vx + ";\n"
         "function vy" + vy + ";\n"
         "function vz(x [m], y [m], z [m], t [s]) = 0 [m/s];\n"
         "medium air=mediumXYZ( n, rho, sound, vx, vy, vz );\n";
}

// The media refuse parameters of the wrong kind when the project is read, naming the medium (or the
// density) and the function at fault.
TEST_F(SpecialElements, MediumChecks) {
  const std::string wind = "(t [s]) = 2 [m/s]";
  ExpectOpenReports(UniformMedium("1.2 [kg]", "340 [m/s]", wind), 5500, 4, "rho", {});
  ExpectOpenReports(UniformMedium("1.2 [kg/m3]", "340 [m]", wind), 2900, 6, "air", {});
  ExpectOpenReports(UniformMedium("1.2 [kg/m3]", "0 [m/s]", wind), 2900, 7, "air", {});
  ExpectOpenReports(UniformMedium("1.2 [kg/m3]", "340 [m/s]", "(t [s]) = 2 [m]"), 2900, 1, "air", {"wind"});
  ExpectOpenReports(UniformMedium("1.2 [kg/m3]", "340 [m/s]", "(x [m]) = 2 [m/s]"), 2900, 0, "air", {"wind"});
  ExpectOpenReports(TurningMedium("(x [m], y [m], z [m], t [s]) = 2 [1/s]"), 2900, 4, "air", {"vx", "X"});
  ExpectOpenReports(TurningMedium("(x [m], y [s], z [m], t [s]) = 2 [m/s]"), 2900, 2, "air", {"vx", "2", "X"});
  ExpectOpenReports(TurningMedium("(x [m], y [m], z [m], t [s]) = -2 [1/s] * #y",
                                  "(x [m], y [m], z [m], t [m]) = 2 [1/s] * #x"),
                    2900, 3, "air", {"vy", "Y"});
  // The node gives the medium its base body; a node on no body is refused when the project is fixed.
  const std::string vx = "(x [m], y [m], z [m], t [s]) = -2 [1/s] * #y", vy = "(x [m], y [m], z [m], t [s]) = 2 [1/s] * #x";
  project* p = OpenProject(TurningMedium(vx, vy, "b"));
  ASSERT_NE(p, nullptr);
  auto* air = dynamic_cast<MediumAeroXYZ*>(Find("air"));
  ASSERT_NE(air, nullptr);
  EXPECT_TRUE(air->Fixation());
  EXPECT_EQ(air->BaseBody(), Find("b"));
  CloseManager(m);
  m = nullptr;
  p = OpenProject(TurningMedium(vx, vy, ""));
  ASSERT_NE(p, nullptr);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(p->Fixation(false, true));
  bool named = false;
  for (const DeskEntry& d : DeskMessages())
    named |= d.group == 2900 && d.number == 5 && d.args.size() >= 2 && d.args[0] == "air" && d.args[1] == "n";
  EXPECT_TRUE(named) << testing::PrintToString(DeskMessages());
}

// A medium turning as a solid body at Ω = 2 rad/s about z around its node at (1, 0, 0): the flow at a point
// is Ω × (p − node), its curl is (0, 0, 2Ω) everywhere, ∂Vx/∂y = −Ω, and a point at rest moves relative to
// it with the opposite of that flow.
TEST_F(SpecialElements, TurningMediumField) {
  project* p = OpenProject(TurningMedium());
  ASSERT_NE(p, nullptr);
  auto* air = dynamic_cast<MediumAeroXYZ*>(Find("air"));
  ASSERT_NE(air, nullptr);
  ASSERT_TRUE(air->Fixation());
  EXPECT_EQ(air->BaseBody(), Find("g"));
  struct Case {
    vector3 at, relative;
  };
  const Case cases[] = {{vector3(1, 0, 0), vector3(0, 0, 0)},
                        {vector3(3, 0, 0.5), vector3(0, -4, 0)},
                        {vector3(1, -1, 0), vector3(-2, 0, 0)}};
  for (const Case& c : cases) {
    vector3 r, curl;
    ASSERT_TRUE(air->RelativeVelocityAt(c.at, vector3(), &r));
    EXPECT_NEAR(EuclidNorm(r - c.relative), 0.0, 1e-12);
    ASSERT_TRUE(air->CurlAt(c.at, &curl));
    EXPECT_NEAR(EuclidNorm(curl - vector3(0, 0, 4)), 0.0, 1e-6);
  }
  double g = 0.0;
  ASSERT_TRUE(air->GetVelocityDerivative(0, 1, vector3(0.3, 0.2, 0), &g));
  EXPECT_NEAR(g, -2.0, 1e-6);
  double rho = 0.0, a = 0.0;
  EXPECT_TRUE(air->DensityAt(vector3(5, 5, 5), &rho));
  EXPECT_TRUE(air->SoundSpeedAt(vector3(5, 5, 5), &a));
  EXPECT_EQ(rho, 1.2);
  EXPECT_EQ(a, 340.0);
}

// A ball at rest in a wind of 10 m/s along `wind`, under the given centre-of-pressure element.
std::string CentreAero(const std::string& wind, const std::string& element) {
  return "vector ex=vector( 1 [m], 0 [m], 0 [m] );\n"
         "vector ey=vector( 0 [m], 1 [m], 0 [m] );\n"
         "body g=body(  );\n"
         "body b=body(  );\n"
         "point c=point( 0 [m], 0 [m], 0 [m] );\n"
         "solid s=sphere( c, 0.05 [m], mass = 1 [kg] );\n"
         "body b < ( c, s );\n"
         "set ground = g;\n"
         "function wind(t [s]) = 10 [m/s];\n"
         "medium air=mediumV( 1.2 [kg/m3], 340 [m/s], " + wind + ", wind );\n"
         "function zero() = 0;\n"
         "function one() = 1;\n"
         "function third() = 0.3;\n"
         "function half() = 0.5;\n"
         "function none() = 0 [m];\n"
         "function rate() = 0 [1/rad];\n"
         "force k=" + element + ";\n";
}

// G = ½·1.2·10²·0.01 = 0.6 N. A cross wind on "aerodynamics2" with c_n = 1 and the centre of pressure at
// 0.5·L = 1 m along the axis: the normal force G pushes downwind and turns the body about z by 1 m·G. A wind
// along the axis of "aerodynamics1" with c_a = 0.3 gives 0.3·G along it, and its c_n = 1 only a warning.
TEST_F(SpecialElements, CentreOfPressureLoads) {
  struct Case {
    const char* wind;
    const char* element;
    vector3 force, moment;
    int warning;  // number of a (1100, n) warning, or 0
  };
  const Case cases[] = {
      {"ey", "aerodynamics2( air, b, c, ex, 0.01 [m2], 2 [m], zero, one, half, rate, rate, list(  ) )",
       vector3(0, 0.6, 0), vector3(0, 0, 0.6), 0},
      {"ex", "aerodynamics1( air, b, c, ex, 0.01 [m2], third, one, none, list(  ) )", vector3(0.18, 0, 0),
       vector3(0, 0, 0), 74},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    project* p = OpenProject(CentreAero(c.wind, c.element));
    ASSERT_NE(p, nullptr);
    GetInfoDesk()->SetTop(0);
    ASSERT_TRUE(Evaluate(p));
    auto* k = dynamic_cast<ForceElement*>(Find("k"));
    EXPECT_NEAR(EuclidNorm(k->PointForce(0).force - c.force), 0.0, 1e-12);
    EXPECT_NEAR(EuclidNorm(k->PointForce(0).moment - c.moment), 0.0, 1e-12);
    bool warned = false;
    for (const DeskEntry& d : DeskMessages()) warned |= d.group == 1100 && d.number == c.warning;
    EXPECT_EQ(warned, c.warning != 0) << testing::PrintToString(DeskMessages());
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
  // With L = 0 the centre of pressure cannot settle: the evaluation fails and says so.
  project* p = OpenProject(
      CentreAero("ey", "aerodynamics2( air, b, c, ex, 0.01 [m2], 0 [m], zero, one, half, rate, rate, list(  ) )"));
  ASSERT_NE(p, nullptr);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(Evaluate(p));
  bool said = false;
  for (const DeskEntry& d : DeskMessages()) said |= d.group == 5200 && d.number == 65 && !d.args.empty() && d.args[0] == "k";
  EXPECT_TRUE(said) << testing::PrintToString(DeskMessages());
}

// A jet on a free body switched by the body's x, with the parameters given by name.
std::string Jet(const std::string& thrust, const std::string& rise, const std::string& exhaust, const std::string& width) {
  return "vector ex=vector( 1, 0, 0 );\n"
         "body g=body(  );\n"
         "body b=body(  );\n"
         "point o=point( 0 [m], 0 [m], 0 [m] );\n"
         "point c=point( 0 [m], 0 [m], 0 [m] );\n"
         "solid s=sphere( c, 0.05 [m], mass = 1 [kg] );\n"
         "body g < ( o );\n"
         "body b < ( c, s );\n"
         "set ground = g;\n"
         "sensor x=displacement( o, c, ex );\n"
         "scalar F=" + thrust + ";\n"
         "scalar Ton=" + rise + ";\n"
         "scalar u=" + exhaust + ";\n"
         "scalar w=" + width + ";\n"
         "force k=controlJet( b, c, ex, F, Ton, 0.05 [s], x, 1 [m], w, activeLeft:, u );\n";
}

// Bad jet parameters are refused when the project is read, naming the jet and the parameter.
TEST_F(SpecialElements, JetChecks) {
  ExpectOpenReports(Jet("0 [N]", "0.05 [s]", "1000 [m/s]", "0.2 [m]"), 1100, 49, "k", {"F"});
  ExpectOpenReports(Jet("10 [m]", "0.05 [s]", "1000 [m/s]", "0.2 [m]"), 1100, 43, "k", {"F", " [ kg m/ s2 ]"});
  ExpectOpenReports(Jet("10 [N]", "1e-7 [s]", "1000 [m/s]", "0.2 [m]"), 1100, 46, "k", {"Ton"});
  ExpectOpenReports(Jet("10 [N]", "0.05 [s]", "0 [m/s]", "0.2 [m]"), 1100, 48, "k", {"u"});
  ExpectOpenReports(Jet("10 [N]", "0.05 [s]", "1000 [m/s]", "0.2 [s]"), 1100, 47, "k", {"w", " [ m ]"});
  ExpectOpenReports(Jet("10 [N]", "0.05 [s]", "1000 [m/s]", "0 [m]"), 1100, 50, "k", {"w", " [ m ]"});
}

// A pin held by "forcePointLine1" on a line through the origin and the vertices given (x z pairs in m,
// on the ground), the last vertex `closing` when that names one.
std::string LineOf(const std::vector<std::pair<double, double>>& at, const char* closing = nullptr) {
  std::string points, names;
  for (std::size_t i = 0; i < at.size(); ++i) {
    const std::string name = "v" + std::to_string(i);
    points += "point " + name + "=point( " + std::to_string(at[i].first) + " [m], 0 [m], " +
              std::to_string(at[i].second) + " [m] );\n";
    names += (i ? ", " : "") + name;
  }
  const std::string line = closing ? names + ", " + closing : names;
  return "body g=body(  );\n"
         "body b=body(  );\n" + points +
         "body g < ( " + names + " );\n"
         "point c=point( 0.5 [m], 0 [m], 0.001 [m] );\n"
         "solid s=sphere( c, 0.01 [m], mass = 1 [kg] );\n"
         "body b < ( c, s );\n"
         "set ground = g;\n"
         "function stiff(d [m]) = 1e6 [N/m] * #d;\n"
         "force k=forcePointLine1( c, list( " + line + " ), stiff, list(  ) );\n";
}

// The line's shape is checked when the project is read: a segment more than four times the shortest
// (54), two segments meeting at more than 30 degrees (55), a line that closes on its first vertex (66).
TEST_F(SpecialElements, PointLineShape) {
  const double bend = std::numbers::pi / 180.0;
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> at;
    const char* closing;
    int number;  // the (1100, n) refusal, or 0
  };
  const Case cases[] = {
      {"1 m and 4 m", {{0, 0}, {1, 0}, {5, 0}}, nullptr, 0},
      {"1 m and 4.0001 m", {{0, 0}, {1, 0}, {5.0001, 0}}, nullptr, 54},
      {"29.9 degrees", {{0, 0}, {1, 0}, {1 + std::cos(29.9 * bend), std::sin(29.9 * bend)}}, nullptr, 0},
      {"30.1 degrees", {{0, 0}, {1, 0}, {1 + std::cos(30.1 * bend), std::sin(30.1 * bend)}}, nullptr, 55},
      {"closed", {}, "v0", 66},
  };
  // The closed line: thirteen equal chords round a circle, bending by 27.7 degrees.
  std::vector<std::pair<double, double>> ring;
  for (int i = 0; i < 13; ++i) ring.emplace_back(std::cos(2 * std::numbers::pi * i / 13), std::sin(2 * std::numbers::pi * i / 13));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.number) {
      ExpectOpenReports(LineOf(c.closing ? ring : c.at, c.closing), 1100, c.number, "k", {});
      continue;
    }
    OpenQuietly(LineOf(c.at, c.closing));
    for (const DeskEntry& d : DeskMessages()) EXPECT_NE(d.group, 1100) << testing::PrintToString(d.args);
    EXPECT_NE(m->GetProject(), nullptr);
    CloseManager(m);
    m = nullptr;
  }
}

// A pin at the origin on a line along x held by "forcePointLine2" with the gap vectors given.
std::string TwoGaps(const std::string& e1, const std::string& e2) {
  return "body g=body(  );\n"
         "body b=body(  );\n"
         "point o=point( 0 [m], 0 [m], 0 [m] );\n"
         "point start=point( -1 [m], 0 [m], 0 [m] );\n"
         "point finish=point( 9 [m], 0 [m], 0 [m] );\n"
         "body g < ( o, start, finish );\n"
         "point c=point( 0 [m], 0 [m], 0.001 [m] );\n"
         "solid s=sphere( c, 0.01 [m], mass = 1 [kg] );\n"
         "body b < ( c, s );\n"
         "set ground = g;\n"
         "vector e1=vector( " + e1 + " );\n"
         "vector e2=vector( " + e2 + " );\n"
         "function stiff(d [m]) = 1e6 [N/m] * #d;\n"
         "force k=forcePointLine2( c, list( start, finish ), e1, stiff, e2, stiff, list(  ) );\n";
}

// The gap vectors must stand 45° to 135° apart and each within 45° of the plane across the line; a pin
// 1 mm above the line along the first gap is pushed back by 1e6 N/m · 1 mm.
TEST_F(SpecialElements, TwoGapFrame) {
  struct Case {
    const char* e1;
    const char* e2;
    int number;  // the (1100, n) refusal, or 0
  };
  const Case cases[] = {
      {"0, 0, 1", "0 [m], sin(46 [deg])*1 [m], cos(46 [deg])*1 [m]", 0},
      {"0, 0, 1", "0 [m], sin(44 [deg])*1 [m], cos(44 [deg])*1 [m]", 63},
      {"0, 0, 1", "0 [m], sin(136 [deg])*1 [m], cos(136 [deg])*1 [m]", 63},
      {"1, 0, 0.9", "0, 1, 0", 64},
      {"0, 0, 1", "1, 0.9, 0", 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.e1) + " / " + c.e2);
    project* p = OpenProject(TwoGaps(c.e1, c.e2));
    ASSERT_NE(p, nullptr);
    GetInfoDesk()->SetTop(0);
    EXPECT_EQ(Evaluate(p), c.number == 0);
    if (c.number == 0) {
      EXPECT_NEAR(ForceOn("k").z, -1000.0, 1e-6);
      EXPECT_NEAR(ForceOn("k").y, 0.0, 1e-9);
    } else {
      bool said = false;
      for (const DeskEntry& d : DeskMessages()) said |= d.group == 1100 && d.number == c.number && d.args[0] == "k";
      EXPECT_TRUE(said) << testing::PrintToString(DeskMessages());
    }
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

}  // namespace
}  // namespace velto::test
