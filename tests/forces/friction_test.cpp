// Friction elements: a 1 kg block on a slide held by friction of limit L = 10 N and stiffness 1e4 N/m,
// pulled by a constant force F. F = 5 N sticks, x = (F/k)(1 − cos 100t) about the static deflection
// 5e-4 m; F = 15 N slides at a = (F − L)/m = 5 m/s². The deflection state moves only with accepted steps:
// stick, slide, re-stick on reversal; a rotational element keeps its sliding moment over full turns.
#include "tests/forces/ForceProjectFixture.h"

#include "kernel/Atoms.h"
#include "elements/forces/Friction.h"
#include "elements/sensors/MotionSensors.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velto::test {
namespace {

class Friction : public ForceProjectFixture {
 protected:
};

std::string FrictionBlock(const char* pull) {
  return std::string("body g=body(  );\nbody b=body(  );\n"
                     "point c=point( 0 [m], 0 [m], 0 [m] );\n"
                     "vector ax=vector( 1, 0, 0 );\n"
                     "solid ball=sphere( c, 0.05 [m], mass = 1 [kg] );\n"
                     "body b < ( c, ball );\nset ground = g;\n"
                     "joint slide=translational( g, b, c, ax );\n"
                     "sensor lim=var( 10 [N] );\n"
                     "force fr=transFrict( b, c, g, ax, lim, 1e4 [N/m] );\n"
                     "function pull() = ") + pull + ";\nforce f=force( b, c, ax, pull, list( ) );\n";
}

TEST_F(Friction, BlockSticksBelowAndSlidesAboveTheLimit) {
  {
    project* p = OpenProject(FrictionBlock("5 [N]"));
    ASSERT_NE(p, nullptr);
    UseRKF(1e-11);
    for (double T : {0.01, 0.025}) {
      ASSERT_TRUE(Run(p, T, 5));
      EXPECT_NEAR(B("b")->GetTrans()->origin.x, 5e-4 * (1.0 - std::cos(100.0 * T)), 1e-9) << T;
      p->GearUndo();
    }
    CloseManager(m);
    m = nullptr;
  }
  project* p = OpenProject(FrictionBlock("15 [N]"));
  ASSERT_NE(p, nullptr);
  UseRKF(1e-10);
  double v[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(Run(p, 0.2 * (i + 1), 10));
    v[i] = B("b")->GetVelocity()->origin.x;
    p->GearUndo();
  }
  EXPECT_NEAR((v[1] - v[0]) / 0.2, 5.0, 1e-6);
}

// The state at set poses of the block, evaluated (twice) with or without accepting: x in metres, the
// expected force on the block and deflection.
TEST_F(Friction, StickSlideAndReStickMoveWithAcceptedStepsOnly) {
  project* p = OpenProject("body g=body(  );\nbody b=body(  );\n"
                           "point c=point( 0 [m], 0 [m], 0 [m] );\nvector ax=vector( 1, 0, 0 );\n"
                           "solid ball=sphere( c, 0.05 [m], mass = 1 [kg] );\n"
                           "body b < ( c, ball );\nset ground = g;\n"
                           "sensor lim=var( 10 [N] );\nsensor limr=var( 10 [N m] );\n"
                           "force fr=transFrict( b, c, g, ax, lim, 1e4 [N/m] );\n"
                           "force rr=rotFrict( b, c, g, ax, limr, 1e4 [N m/rad] );\n");
  ASSERT_NE(p, nullptr);
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  auto* fr = dynamic_cast<FrictionElement*>(Find("fr"));
  ASSERT_NE(fr, nullptr);
  IAtom* atom = B("b")->GetAtom();
  struct Step {
    double x;
    bool accept;
    double force, z;
  };
  const Step steps[] = {
      {5e-4, false, -5.0, 5e-4},     // sticks: a spring of k
      {2e-3, false, -10.0, 1e-3},    // slides at the limit, not accepted
      {5e-4, false, -5.0, 5e-4},     // so the state is as before
      {2e-3, true, -10.0, 1e-3},     // slides, accepted: z₀ = 1e-3 at x₀ = 2e-3
      {1.8e-3, false, -8.0, 8e-4},   // reversing sticks at once
      {-1e-3, true, 10.0, -1e-3},    // slides the other way
      {-0.5e-3, false, 5.0, -5e-4},  // and sticks back
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.x);
    atom->SetPosition(vector3(s.x, 0, 0), quaternion(1, 0, 0, 0));
    for (int twice = 0; twice < 2; ++twice) {
      ASSERT_TRUE(fr->Compute());
      EXPECT_NEAR(fr->Node(0).appliedForce.force.x, s.force, 1e-9);
      EXPECT_NEAR(fr->Node(1).appliedForce.force.x, -s.force, 1e-9);
      EXPECT_NEAR(fr->GetDeflection(), s.z, 1e-15);
    }
    if (s.accept) fr->AcceptStep();
  }

  // The rotational element turned on by more than two full turns, accepting each step: the angle grows
  // on and the moment stays at −10 N m.
  auto* rr = dynamic_cast<FrictionElement*>(Find("rr"));
  for (double angle = 0.5; angle < 14.0; angle += 1.5) {
    SCOPED_TRACE(angle);
    atom->SetPosition(vector3(), quaternion(std::cos(angle / 2), std::sin(angle / 2), 0, 0));
    ASSERT_TRUE(rr->Compute());
    EXPECT_NEAR(rr->GetCoordinate(), angle, 1e-9);
    EXPECT_NEAR(rr->Node(0).appliedForce.moment.x, -10.0, 1e-9);
    rr->AcceptStep();
  }
}

TEST_F(Friction, ErrorTable) {
  const std::string model = "body g=body(  );\nbody b=body(  );\n"
                            "point c=point( 0 [m], 0 [m], 0 [m] );\nvector ax=vector( 1, 0, 0 );\n"
                            "body b < ( c );\nset ground = g;\n"
                            "sensor lim=var( 10 [N] );\nsensor dist=var( 1 [m] );\n";
  struct Case {
    const char* line;
    int number;
    std::vector<std::string> more;
  };
  const Case cases[] = {
      {"force e=transFrict( b, c, g, ax, dist, 1e4 [N/m] );\n", 125, {" [ N ]"}},
      {"force e=rotFrict( b, c, g, ax, lim, 1e4 [N m/rad] );\n", 125, {" [ kg m2/ s2 ]"}},
      {"force e=transFrict( b, c, g, ax, lim, 1e4 [N] );\n", 126, {" [ kg/ s2 ]"}},
      {"force e=transFrict( b, c, g, ax, lim, -1 [N/m] );\n", 127, {}},
      {"force e=transFrict( b, c, g, ax, lim, 1e4 [N/m], damp = 1 [m] );\n", 5, {" [ s ]"}},
      {"force e=transFrict( b, c, g, ax, lim, 1e4 [N/m], damp = -1 [s] );\n", 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ExpectOpenReports(model + c.line, 1100, c.number, "e", c.more);
  }
}

}  // namespace
}  // namespace velto::test
