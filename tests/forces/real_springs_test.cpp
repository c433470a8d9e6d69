// The coil spring and the torsion bar, whose stiffness comes from their geometry and material: a 5 kg
// block on a coil of G = 8e10 N/m², d = 5 mm, D = 50 mm and 10 coils (k = G d⁴/(8 n D³) = 5000 N/m,
// ω = 31.6228 rad/s); a disc of 0.01 kg m² on a 1 m bar of D = 20 mm (Kt = π G D⁴/(32 L) = 1256.637
// N m/rad); the preload rules and the error table of their checks.
#include "tests/forces/ForceProjectFixture.h"

#include "kernel/Atoms.h"
#include "model/Values.h"
#include "elements/forces/RealSprings.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velto::test {
namespace {

class RealSprings : public ForceProjectFixture {
 protected:
  void Close() {
    CloseManager(m);
    m = nullptr;
  }
};

const char* const kCoil = "0.05 [m], 0.05 [m], 0.005 [m], 10, 8e10 [N/m2]";

// The block starts 0.1 m beyond the free length 0.4 m: x = 0.1 cos ωt about the free length. With its
// points 0.3 m apart (a second coil, on another free body) and F0 = 100 N the free length is 0.28 m and the spring pulls with 100 N.
TEST_F(RealSprings, CoilSpringStiffnessPreloadAndOscillation) {
  project* p = OpenProject(std::string("body g=body(  );\nbody b=body(  );\nbody h=body(  );\n"
                                       "point a=point( 0 [m], 0 [m], 0 [m] );\n"
                                       "point c=point( 0.5 [m], 0 [m], 0 [m] );\n"
                                       "point q=point( 0.3 [m], 0 [m], 0 [m] );\n"
                                       "vector ax=vector( 1, 0, 0 );\n"
                                       "solid ball=sphere( c, 0.05 [m], mass = 5 [kg] );\n"
                                       "solid other=sphere( q, 0.05 [m], mass = 1 [kg] );\n"
                                       "body b < ( c, ball );\n"
                                       "body h < ( q, other );\n"
                                       "set ground = g;\n"
                                       "joint slide=translational( g, b, c, ax );\n"
                                       "force s=springCoiled( g, a, b, c, ") + kCoil + ", s0 = 0.4 [m] );\n"
                           "force pre=springCoiled( g, a, h, q, " + kCoil + ", F0 = 100 [N] );\n");
  ASSERT_NE(p, nullptr);
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  auto* s = dynamic_cast<SpringTransReal*>(Find("s"));
  auto* pre = dynamic_cast<SpringTransReal*>(Find("pre"));
  ASSERT_NE(s, nullptr);
  ASSERT_NE(pre, nullptr);
  EXPECT_NEAR(s->GetStiffness(), 5000.0, 5000.0 * 1e-12);
  EXPECT_NEAR(s->GetFreeLength(), 0.4, 1e-15);
  EXPECT_NEAR(pre->GetFreeLength(), 0.28, 1e-12);
  ASSERT_TRUE(pre->Compute());
  EXPECT_NEAR(pre->Node(0).appliedForce.force.x, 100.0, 1e-9);
  EXPECT_NEAR(pre->Node(1).appliedForce.force.x, -100.0, 1e-9);
  p->GearUndo();

  UseRKF(1e-11);
  const double w = std::sqrt(5000.0 / 5.0);
  EXPECT_NEAR(w, 31.6228, 1e-4);
  for (double T : {0.05, 0.2}) {
    ASSERT_TRUE(Run(p, T, 5));
    EXPECT_NEAR(B("b")->GetTrans()->origin.x, 0.1 * std::cos(w * T) - 0.1, 1e-8) << T;
    p->GearUndo();
  }
}

// The bar from the ground at the origin to a disc at (0, 0, 1) on a hinge about z, preloaded by
// M0 = 100 N m: φ0 = 100/Kt = 0.0796 rad, +100 N m about z on the ground and −100 N m on the disc at the
// start, and the disc swings about −φ0: θ = −φ0 (1 − cos ωt), ω = √(Kt/I).
TEST_F(RealSprings, TorsionBarStiffnessPreloadAndOscillation) {
  project* p = OpenProject("body g=body(  );\nbody b=body(  );\n"
                           "point o=point( 0 [m], 0 [m], 0 [m] );\n"
                           "point t=point( 0 [m], 0 [m], 1 [m] );\n"
                           "point e=point( 0 [m], 0 [m], 1.05 [m] );\n"
                           "vector az=vector( 0, 0, 1 );\n"
                           "solid disc=cylinder( t, e, 0.1 [m], mass = 2 [kg] );\n"
                           "body b < ( t, e, disc );\n"
                           "set ground = g;\n"
                           "joint hinge=rotational( g, b, t, az );\n"
                           "force bar=torsion( g, o, b, t, 0.02 [m], 8e10 [N/m2], M0 = 100 [N m] );\n");
  ASSERT_NE(p, nullptr);
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  auto* bar = dynamic_cast<SpringRotReal*>(Find("bar"));
  ASSERT_NE(bar, nullptr);
  const double Kt = bar->GetStiffness();
  EXPECT_NEAR(Kt, 1256.637, 1256.637 * 1e-6);
  EXPECT_NEAR(Kt, M_PI * 8e10 * std::pow(0.02, 4) / 32.0, 1e-12 * Kt);
  EXPECT_NEAR(bar->GetInitialTwist(), 0.0796, 1e-4);
  ASSERT_TRUE(bar->Compute());
  EXPECT_NEAR(bar->Node(0).appliedForce.moment.z, 100.0, 1e-9);
  EXPECT_NEAR(bar->Node(1).appliedForce.moment.z, -100.0, 1e-9);
  p->GearUndo();

  UseRKF(1e-11);
  const double phi0 = 100.0 / Kt, w = std::sqrt(Kt / 0.01);
  for (double T : {0.004, 0.011}) {
    ASSERT_TRUE(Run(p, T, 5));
    const matrix& R = B("b")->GetTrans()->rotation;
    EXPECT_NEAR(std::atan2(R(1, 0), R(0, 0)), -phi0 * (1.0 - std::cos(w * T)), 1e-8) << T;
    p->GearUndo();
  }
}

// The checks: each line fails with its message, the element's name first.
TEST_F(RealSprings, ErrorTable) {
  const std::string bodies =
      "body g=body(  );\nbody b1=body(  );\nbody b2=body(  );\n"
      "point p1=point( 0 [m], 0 [m], 0 [m] );\npoint p2=point( 1 [m], 0 [m], 0 [m] );\n"
      "solid s1=sphere( p1, 0.1 [m], mass = 1 [kg] );\nsolid s2=sphere( p2, 0.1 [m], mass = 1 [kg] );\n"
      "body b1 < ( p1, s1 );\nbody b2 < ( p2, s2 );\nset ground = g;\n"
      "scalar bad=1 [N];\nscalar neg=-0.05 [m];\nscalar zero=0;\nscalar gn=-1 [N/m2];\n";
  struct Case {
    const char* line;
    int group, number;
    std::vector<std::string> more;
  };
  const Case cases[] = {
      {"force e=springCoiled( b1, p1, b2, p2, bad, 0.05 [m], 0.005 [m], 10, 8e10 [N/m2] );\n", 1100, 26, {"bad", " [ m ]"}},
      {"force e=springCoiled( b1, p1, b2, p2, 0.05 [m], neg, 0.005 [m], 10, 8e10 [N/m2] );\n", 1100, 27, {"neg"}},
      {"force e=springCoiled( b1, p1, b2, p2, 0.05 [m], 0.05 [m], 0.005 [m], 10 [m], 8e10 [N/m2] );\n", 5500, 7, {}},
      {"force e=springCoiled( b1, p1, b2, p2, 0.05 [m], 0.05 [m], 0.005 [m], zero, 8e10 [N/m2] );\n", 1100, 28, {"zero"}},
      {"force e=springCoiled( b1, p1, b2, p2, 0.05 [m], 0.05 [m], 0.005 [m], 10, bad );\n", 1100, 29, {"bad", " [ kg/ m s2 ]"}},
      {"force e=springCoiled( b1, p1, b2, p2, 0.05 [m], 0.05 [m], 0.005 [m], 10, gn );\n", 1100, 30, {"gn"}},
      {"force e=springCoiled( b1, p1, b2, p2, 1 [m], 1 [m], 0.001 [m], 1000, 1 [N/m2], F0 = 1 [N] );\n", 1100, 20, {"F0"}},
      {"force e=springCoiled( b1, p1, b2, p2, 0.05 [m], 0.05 [m], 0.005 [m], 10, 8e10 [N/m2], F0 = 1 [m] );\n", 1100, 19, {"F0", " [ N ]"}},
      {"force e=springCoiled( b1, p1, b2, p2, 0.05 [m], 0.05 [m], 0.005 [m], 10, 8e10 [N/m2], s0 = 1 [N] );\n", 1100, 18, {"s0", " [ m ]"}},
      {"force e=springCoiled( b1, p1, b2, p2, 0.05 [m], 0.05 [m], 0.005 [m], 10, 8e10 [N/m2], F0 = 1 [N], s0 = 1 [m] );\n", 1100, 38, {}},
      {"force e=springCoiled( b1, p1, b2, p2, 0.05 [m], 0.05 [m], 0.005 [m], 10, 8e10 [N/m2], damp = -1 [s] );\n", 1100, 6, {}},
      {"force e=torsion( b1, p1, b2, p2, zero, 8e10 [N/m2] );\n", 1100, 26, {"zero", " [ m ]"}},
      {"force e=torsion( b1, p1, b2, p2, neg, 8e10 [N/m2] );\n", 1100, 27, {"neg"}},
      {"force e=torsion( b1, p1, b2, p2, 0.02 [m], gn );\n", 1100, 30, {"gn"}},
      {"force e=torsion( b1, p1, b2, p2, 0.02 [m], 8e10 [N/m2], M0 = 1 [N] );\n", 1100, 22, {"M0", " [ kg m2/ s2 ]"}},
      {"force e=torsion( b1, p1, b2, p2, 0.02 [m], 8e10 [N/m2], fi0 = 1 [m] );\n", 1100, 14, {"fi0", " [ rad ]"}},
      {"force e=torsion( b1, p1, b2, p2, 0.02 [m], 8e10 [N/m2], M0 = 1 [N m], fi0 = 0.1 [rad] );\n", 1100, 39, {}},
      {"force e=torsion( b1, p1, b2, p2, 0.02 [m], 8e10 [N/m2], fi0 = 1.2 [rad] );\n", 1100, 41, {}},
      {"force e=torsion( b1, p1, b2, p2, 0.02 [m], 8e10 [N/m2], damp = 1 [m] );\n", 1100, 5, {" [ s ]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ExpectOpenReports(bodies + c.line, c.group, c.number, "e", c.more);
  }
}

// Faults of the run: a coil of free length 1 m compressed below 5 % of it stops with (1100, 16); a bar
// shortened to 0.2 of its length, or twisted beyond 3π/4 (its 1.1 rad included), stops with (1100, 31) and (1100, 41); a fi0
// of 1.1 rad passes and the bar then starts with Kt·1.1 about its axis.
TEST_F(RealSprings, RunFaults) {
  project* p = OpenProject("body g=body(  );\nbody b1=body(  );\nbody b2=body(  );\n"
                           "point p1=point( 0 [m], 0 [m], 0 [m] );\npoint p2=point( 1 [m], 0 [m], 0 [m] );\n"
                           "solid s1=sphere( p1, 0.1 [m], mass = 1 [kg] );\n"
                           "solid s2=sphere( p2, 0.1 [m], mass = 1 [kg] );\n"
                           "body b1 < ( p1, s1 );\nbody b2 < ( p2, s2 );\nset ground = g;\n"
                           "force c=springCoiled( b1, p1, b2, p2, 0.05 [m], 0.05 [m], 0.005 [m], 10, 8e10 [N/m2],"
                           " s0 = 1 [m] );\n"
                           "force t=torsion( b1, p1, b2, p2, 0.02 [m], 8e10 [N/m2], fi0 = 1.1 [rad] );\n");
  ASSERT_NE(p, nullptr);
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  auto* c = dynamic_cast<SpringTransReal*>(Find("c"));
  auto* t = dynamic_cast<SpringRotReal*>(Find("t"));
  ASSERT_TRUE(t->Compute());
  EXPECT_NEAR(t->Node(0).appliedForce.moment.x, 1.1 * t->GetStiffness(), 1e-9);
  IAtom* a2 = B("b2")->GetAtom();
  struct Pose {
    double x, turn;
    bool coil, bar;
    int barMessage;
  };
  const Pose poses[] = {
      {0.051, 0.0, true, false, 31},
      {0.049, 0.0, false, false, 31},
      {0.21, 0.0, true, true, 0},
      {1.0, 2.356194490192345 - 1.1 - 1e-6, true, true, 0},
      {1.0, 2.356194490192345 - 1.1 + 1e-6, true, false, 41},
  };
  for (const Pose& pose : poses) {
    SCOPED_TRACE(testing::Message() << pose.x << " " << pose.turn);
    a2->SetPosition(vector3(pose.x, 0, 0), quaternion(std::cos(pose.turn / 2), std::sin(pose.turn / 2), 0, 0));
    GetInfoDesk()->SetTop(0);
    EXPECT_EQ(c->Compute(), pose.coil);
    if (!pose.coil) { EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{1100, 16, {"c"}}})); }
    GetInfoDesk()->SetTop(0);
    EXPECT_EQ(t->Compute(), pose.bar);
    if (!pose.bar) { EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{1100, pose.barMessage, {"t"}}})); }
  }
}

}  // namespace
}  // namespace velto::test
