// The anti-roll bar: its second lever built as the mirror image of the first, the four forces that
// balance in force and moment at any pose, the moment K·ψ about the bar axis, the damping moment of a
// twist rate (none for a rigid motion of the whole bar), a lever on a hinge oscillating at √(K/I), the
// roll stiffness against the bar's own as the levers shorten, and the error table.
#include "tests/forces/ForceProjectFixture.h"

#include "kernel/Atoms.h"
#include "elements/forces/Stabilizer.h"
#include "model/geometry/Node.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace velto::test {
namespace {

// Four free balls: lever 1 at (0.2, 0.5, 0), the bar ends at (0, ±0.5, 0), lever 2 at (0.2, −0.5, 0).
const char* const kStabilizerBodies =
    "body g=body(  );\nbody l1=body(  );\nbody e1=body(  );\nbody e2=body(  );\nbody l2=body(  );\n"
    "point a=point( 0.2 [m], 0.5 [m], 0 [m] );\n"
    "point b=point( 0 [m], 0.5 [m], 0 [m] );\n"
    "point c=point( 0 [m], -0.5 [m], 0 [m] );\n"
    "point d=point( 0.2 [m], -0.5 [m], 0 [m] );\n"
    "solid sa=sphere( a, 0.02 [m], mass = 1 [kg] );\nsolid sb=sphere( b, 0.02 [m], mass = 1 [kg] );\n"
    "solid sc=sphere( c, 0.02 [m], mass = 1 [kg] );\nsolid sd=sphere( d, 0.02 [m], mass = 1 [kg] );\n"
    "body l1 < ( a, sa );\nbody e1 < ( b, sb );\nbody e2 < ( c, sc );\nbody l2 < ( d, sd );\n"
    "set ground = g;\n"
    "scalar bad=1 [N];\nscalar neg=-0.02 [m];\nscalar gn=-1 [N/m2];\nscalar zero=0;\n";

class Stabilizer : public ForceProjectFixture {
 protected:
  SpringStabilizer* S() { return dynamic_cast<SpringStabilizer*>(Find("s")); }
  IAtom* A(const char* body) { return B(body)->GetAtom(); }
  // Force and moment about the world origin of all four attachments, and the moment of attachment i
  // about the bar axis (through bar end 1, from bar end 2 to bar end 1).
  void Sums(SpringStabilizer* s, vector3& force, vector3& moment, double axial[4], double& scale) {
    force = moment = vector3();
    scale = 0.0;
    const vector3 q1 = s->Node(1).atom->PointPosition(s->Node(1).local.origin);
    const vector3 q2 = s->Node(2).atom->PointPosition(s->Node(2).local.origin);
    const vector3 z = (q1 - q2) * (1.0 / EuclidNorm(q1 - q2));
    for (int i = 0; i < 4; ++i) {
      const ConstraintNode& n = s->Node(i);
      const vector3 q = n.atom->PointPosition(n.local.origin);
      const vector3& f = n.appliedForce.force;
      force = force + f;
      moment = moment + VvV(n.atom->GetOrigin(), f) + n.appliedForce.moment;
      axial[i] = VxV(VvV(q - q1, f) + n.appliedForce.moment - VvV(q - n.atom->GetOrigin(), f), z);
      scale += EuclidNorm(f);
    }
  }
};

const std::string kBar = "force s=stabilizer( l1, a, e1, b, e2, c, l2, 0.02 [m], 8e10 [N/m2], 0.3";

// The second lever's end is built at (0.2, −0.5, 0) and the bar starts untwisted and free of force.
// Turning the second lever's ball about the bar axis by ψ gives forces K·ψ/0.2 at both lever ends with
// moments +K·ψ and −K·ψ about the axis; at random poses of the four balls the forces sum to zero force and
// zero moment and the first lever's moment about the axis stays K·ψ.
TEST_F(Stabilizer, MirroredLeverBalanceAndMomentAboutTheBar) {
  project* p = OpenProject(std::string(kStabilizerBodies) + kBar + " );\n");
  ASSERT_NE(p, nullptr);
  SpringStabilizer* s = S();
  ASSERT_NE(s, nullptr);
  EXPECT_LE(EuclidNorm(s->GetNode(3)->GetWorldOrigin() - vector3(0.2, -0.5, 0)), 1e-15);
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  ASSERT_TRUE(s->Compute());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(EuclidNorm(s->Node(i).appliedForce.force), 0.0) << i;
  const double K = s->GetStiffness();
  EXPECT_NEAR(K, SpringStabilizer::RollStiffness(0.02, 8e10, 0.3, 0.2, 1.0, 0.2), 1e-12 * K);

  IAtom* lever2 = A("l2");
  const double psi = 0.01;
  // About +y through bar end 2 (the ball's centre moves on the circle of the lever).
  const matrix turn = REPundo(vector3(0, psi, 0));
  lever2->SetPosition(vector3(0, -0.5, 0) + MxV(turn, vector3(0.2, 0, 0)), quaternion(turn));
  ASSERT_TRUE(s->Compute());
  EXPECT_NEAR(s->GetTwist(), psi, 1e-14);
  vector3 force, moment;
  double axial[4], scale;
  Sums(s, force, moment, axial, scale);
  EXPECT_NEAR(axial[0], K * psi, 1e-12 * K);
  EXPECT_NEAR(axial[3], -K * psi, 1e-12 * K);
  EXPECT_NEAR(EuclidNorm(s->Node(0).appliedForce.force), K * psi / 0.2, 1e-12 * K);
  EXPECT_NEAR(EuclidNorm(s->Node(3).appliedForce.force), K * psi / 0.2, 1e-12 * K);
  EXPECT_LE(EuclidNorm(force), 1e-12 * scale);
  EXPECT_LE(EuclidNorm(moment), 1e-12 * scale);

  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE(trial);
    for (const char* body : {"l1", "e1", "e2", "l2"}) {
      IAtom* at = A(body);
      at->SetPosition(at->GetOrigin() + vector3(u(rng), u(rng), u(rng)) * 0.01,
                      quaternion(1.0, 0.05 * u(rng), 0.05 * u(rng), 0.05 * u(rng)));
    }
    ASSERT_TRUE(s->Compute());
    Sums(s, force, moment, axial, scale);
    EXPECT_GT(std::fabs(s->GetTwist()), 1e-4);
    EXPECT_NEAR(axial[0], K * s->GetTwist(), 1e-9 * K);
    EXPECT_LE(EuclidNorm(force), 1e-12 * scale);
    EXPECT_LE(EuclidNorm(moment), 1e-12 * scale);
  }
}

// Damped by τ: the second lever turning about the bar at ω adds K·τ·ω to the moment; all four balls
// moving as one rigid body (any translation and rotation) add nothing.
TEST_F(Stabilizer, DampingFollowsTheTwistRateOnly) {
  project* p = OpenProject(std::string(kStabilizerBodies) + kBar + ", damp = 0.01 [s] );\n");
  ASSERT_NE(p, nullptr);
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  SpringStabilizer* s = S();
  const double K = s->GetStiffness(), w = 2.0;
  IAtom* lever2 = A("l2");
  // About +y through bar end 2: the ball's centre (0.2, −0.5, 0) moves at ω × (0.2, 0, 0).
  lever2->SetVelocity(VvV(vector3(0, w, 0), vector3(0.2, 0, 0)), vector3(0, w, 0));
  ASSERT_TRUE(s->Compute());
  vector3 force, moment;
  double axial[4], scale;
  Sums(s, force, moment, axial, scale);
  EXPECT_NEAR(axial[0], K * 0.01 * w, 1e-9 * K);

  const vector3 V(0.3, -0.2, 0.5), W(0.7, -1.1, 0.4), c(0.1, 0.2, -0.3);
  for (const char* body : {"l1", "e1", "e2", "l2"}) {
    IAtom* at = A(body);
    at->SetVelocity(V + VvV(W, at->GetOrigin() - c), VxM(W, at->GetRotation()));
  }
  ASSERT_TRUE(s->Compute());
  for (int i = 0; i < 4; ++i) EXPECT_LE(EuclidNorm(s->Node(i).appliedForce.force), 1e-12 * K) << i;
}

// The second lever's ball (1 kg, I = 0.04016 kg m² about the bar axis) on a hinge about the bar axis, the
// rest held by the ground, turned by a constant moment T = 10 N m about the axis: the twist equals the
// hinge angle, so θ = (T/K)(1 − cos ωt) with ω = √(K/I).
TEST_F(Stabilizer, LeverOnAHingeOscillatesAtTheRollFrequency) {
  project* p = OpenProject(
      "body g=body(  );\nbody l2=body(  );\n"
      "point a=point( 0.2 [m], 0.5 [m], 0 [m] );\npoint b=point( 0 [m], 0.5 [m], 0 [m] );\n"
      "point c=point( 0 [m], -0.5 [m], 0 [m] );\npoint d=point( 0.2 [m], -0.5 [m], 0 [m] );\n"
      "vector ay=vector( 0, 1, 0 );\n"
      "solid sd=sphere( d, 0.02 [m], mass = 1 [kg] );\n"
      "body l2 < ( d, sd );\nset ground = g;\n"
      "joint h=rotational( g, l2, c, ay );\n"
      "function tq() = 10 [N m];\n"
      "force t=moment( l2, d, ay, tq, list( ) );\n"
      "force s=stabilizer( g, a, g, b, g, c, l2, 0.02 [m], 8e10 [N/m2], 0.3 );\n");
  ASSERT_NE(p, nullptr);
  UseRKF(1e-11);
  const double K = SpringStabilizer::RollStiffness(0.02, 8e10, 0.3, 0.2, 1.0, 0.2);
  const double I = 0.4 * 1.0 * 0.02 * 0.02 + 1.0 * 0.2 * 0.2, w = std::sqrt(K / I);
  for (double T : {0.004, 0.013}) {
    SCOPED_TRACE(T);
    ASSERT_TRUE(Run(p, T, 5));
    const matrix& R = B("l2")->GetTrans()->rotation;
    EXPECT_NEAR(std::atan2(R(0, 2), R(0, 0)), 10.0 / K * (1.0 - std::cos(w * T)), 1e-8);
    EXPECT_NEAR(S()->GetStiffness(), K, 1e-12 * K);
    p->GearUndo();
  }
}

// K = 3πGd⁴a²(1 + ν)/(32(3La²(1 + ν) + 2l³)): with the arm a = l its ratio to the bar's own πGd⁴/(32L)
// is 3(1 + ν)L/(3(1 + ν)L + 2l), which tends to 1 as the levers shorten, and K never exceeds the bar's.
TEST_F(Stabilizer, RollStiffnessTendsToTheBarsAsTheLeversStiffen) {
  const double G = 8e10, d = 0.02, L = 1.0, nu = 0.3, bar = std::numbers::pi * G * std::pow(d, 4) / (32.0 * L);
  double previous = 0.0;
  for (double l : {0.2, 0.02, 0.002, 2e-5}) {
    SCOPED_TRACE(l);
    const double K = SpringStabilizer::RollStiffness(d, G, nu, l, L, l);
    EXPECT_NEAR(K / bar, 3.0 * (1.0 + nu) * L / (3.0 * (1.0 + nu) * L + 2.0 * l), 1e-14);
    EXPECT_LT(K, bar);
    EXPECT_GT(K, previous);
    previous = K;
  }
  EXPECT_NEAR(previous, bar, 2e-5 * bar);
  EXPECT_NEAR(bar, 1256.637, 1e-3);
}

// The checks: each case fails with its message naming the element first; during the computation a lever
// turned within cosine 0.8 of the bar and a lever end brought onto the bar end stop it.
TEST_F(Stabilizer, ErrorTable) {
  struct Case {
    const char* points;  // lever end 1 and the rest of the arguments after the bodies' points
    const char* args;
    int group, number;
    std::vector<std::string> more;
  };
  const Case cases[] = {
      {"0 [m], 0.5 [m], 0 [m]", "0.02 [m], 8e10 [N/m2], 0.3", 1100, 31, {}},
      {"0.1 [m], 0.6732 [m], 0 [m]", "0.02 [m], 8e10 [N/m2], 0.3", 1100, 32, {}},
      {"0.8 [m], -0.1 [m], 0 [m]", "0.02 [m], 8e10 [N/m2], 0.3", 1100, 33, {}},
      {"0.2 [m], 0.5 [m], 0 [m]", "bad, 8e10 [N/m2], 0.3", 1100, 26, {"bad", " [ m ]"}},
      {"0.2 [m], 0.5 [m], 0 [m]", "neg, 8e10 [N/m2], 0.3", 1100, 27, {"neg"}},
      {"0.2 [m], 0.5 [m], 0 [m]", "0.02 [m], bad, 0.3", 1100, 34, {"bad", " [ kg/ m s2 ]"}},
      {"0.2 [m], 0.5 [m], 0 [m]", "0.02 [m], gn, 0.3", 1100, 35, {"gn"}},
      {"0.2 [m], 0.5 [m], 0 [m]", "0.02 [m], 8e10 [N/m2], 0.3 [m]", 5500, 7, {}},
      {"0.2 [m], 0.5 [m], 0 [m]", "0.02 [m], 8e10 [N/m2], zero", 1100, 36, {"zero"}},
      {"0.2 [m], 0.5 [m], 0 [m]", "0.02 [m], 8e10 [N/m2], 0.3, damp = 1 [m]", 1100, 5, {" [ s ]"}},
      {"0.2 [m], 0.5 [m], 0 [m]", "0.02 [m], 8e10 [N/m2], 0.3, damp = -1 [s]", 1100, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.points) + " / " + c.args);
    ExpectOpenReports(std::string(kStabilizerBodies) + "point f=point( " + c.points + " );\nbody l1 < ( f );\n" +
                "force s=stabilizer( l1, f, e1, b, e2, c, l2, " + c.args + " );\n", c.group, c.number, "s", c.more);
  }

  project* p = OpenProject(std::string(kStabilizerBodies) + kBar + " );\n");
  ASSERT_NE(p, nullptr);
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  IAtom* lever1 = A("l1");
  struct Move {
    vector3 at;
    int number;
  };
  // Lever 1 turned 60° toward the bar about z through bar end 1 (cosine 0.87), or onto the bar end.
  const Move moves[] = {{vector3(0.1, 0.5 + 0.2 * std::sin(std::numbers::pi / 3), 0), 37}, {vector3(0, 0.5, 0), 16}};
  for (const Move& mv : moves) {
    SCOPED_TRACE(mv.number);
    GetInfoDesk()->SetTop(0);
    lever1->SetPosition(mv.at, lever1->GetQuaternion());
    EXPECT_FALSE(S()->Compute());
    EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{1100, mv.number, {"s"}}}));
  }
}

}  // namespace
}  // namespace velto::test
