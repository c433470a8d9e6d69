// The automatic implicit methods on a closed loop of light links: six hinges, two legs of two links
// holding a platform on a spring (more rows than the loop has freedoms to lose), each link a 1 kg sphere
// of radius 0.158 mm at its middle, so that its inertia about its centre is 1e-8 kg·m². The angular
// accelerations of the links carry the round-off of their moments over that inertia: the corrections of
// the Newton passes stop shrinking there, far below the tolerances.
#include "tests/forces/ForceProjectFixture.h"

#include "kernel/Integrator.h"

#include <gtest/gtest.h>

#include <string>

namespace velto::test {
namespace {

const char* const kLightLoop =
    "vector down=vector( 0, 0, -1 );\n"
    "vector ex=vector( 1 [m], 0 [m], 0 [m] );\n"
    "vector ey=vector( 0 [m], 1 [m], 0 [m] );\n"
    "gravity g=parallel( down, g = 9.81 [m/s2] );\n"
    "body base=body(  );\nbody a1=body(  );\nbody a2=body(  );\nbody b1=body(  );\nbody b2=body(  );\n"
    "body top=body(  );\n"
    "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
    "point ha1=point( 0.2 [m], 0 [m], 0 [m] );\n"
    "point ha2=point( 0.41213203435596424 [m], 0 [m], 0.21213203435596423 [m] );\n"
    "point ha3=point( 0.2 [m], 0 [m], 0.42426406871192845 [m] );\n"
    "point hb1=point( 0 [m], 0.2 [m], 0 [m] );\n"
    "point hb2=point( 0 [m], 0.41213203435596424 [m], 0.21213203435596423 [m] );\n"
    "point hb3=point( 0 [m], 0.2 [m], 0.42426406871192845 [m] );\n"
    "point ma1=point( 0.30606601717798215 [m], 0 [m], 0.10606601717798211 [m] );\n"
    "point ma2=point( 0.30606601717798215 [m], 0 [m], 0.3181980515339463 [m] );\n"
    "point mb1=point( 0 [m], 0.30606601717798215 [m], 0.10606601717798211 [m] );\n"
    "point mb2=point( 0 [m], 0.30606601717798215 [m], 0.3181980515339463 [m] );\n"
    "point centre=point( 0 [m], 0 [m], 0.42426406871192845 [m] );\n"
    "solid sa1=sphere( ma1, 0.00015811388300841898 [m], mass = 1 [kg] );\n"
    "solid sa2=sphere( ma2, 0.00015811388300841898 [m], mass = 1 [kg] );\n"
    "solid sb1=sphere( mb1, 0.00015811388300841898 [m], mass = 1 [kg] );\n"
    "solid sb2=sphere( mb2, 0.00015811388300841898 [m], mass = 1 [kg] );\n"
    "solid platform=sphere( centre, 0.05 [m], mass = 2 [kg] );\n"
    "body a1 < ( ma1, sa1 );\nbody a2 < ( ma2, sa2 );\nbody b1 < ( mb1, sb1 );\nbody b2 < ( mb2, sb2 );\n"
    "body top < ( centre, platform );\n"
    "set ground = base;\n"
    "joint ja1=rotational( base, a1, ha1, ey );\n"
    "joint ja2=rotational( a1, a2, ha2, ey );\n"
    "joint ja3=rotational( a2, top, ha3, ey );\n"
    "joint jb3=rotational( top, b2, hb3, ex );\n"
    "joint jb2=rotational( b2, b1, hb2, ex );\n"
    "joint jb1=rotational( b1, base, hb1, ex );\n"
    "force spring1=spring( base, origin, top, centre, 400 [N/m], s0 = 0.4 [m] );\n";

class ImplicitLightLoop : public ForceProjectFixture {};

// Newmark's and Park's methods with automatic step at tolerances 1e-9 and 1e-10, 0.3 s (the platform's
// first half swing): passes that stop shrinking their corrections at that round-off have converged, so
// no trial fails its passes and halves the step. Each run takes at most three passes per step; the
// tenfold tighter tolerance takes at most 2.5 times the steps (a second-order method's steps grow as the
// cube root of the tolerance, 2.15 times); Newmark's method repeats at most a few trials (its error
// estimate alone rejects one now and then).
TEST_F(ImplicitLightLoop, PassesConvergeAtTheRoundOffOfTinyInertias) {
  for (int method : {4, 6}) {
    long looserSteps = 0;
    for (double tol : {1e-9, 1e-10}) {
      SCOPED_TRACE(testing::Message() << "method " << method << ", tolerance " << tol);
      project* p = OpenProject(kLightLoop);
      ASSERT_NE(p, nullptr);
      m->methodIndex = method;
      m->initialStep = 1e-3;
      m->minStep = 1e-9;
      m->maxStep = 0.01;
      m->absTolerance = tol;
      m->relTolerance = tol;
      ASSERT_TRUE(Run(p, 0.3, 30));
      const Integrator& in = *m->GetIntegrator();
      EXPECT_LE(in.GetNewtonPassCount(), 3 * in.GetStepCount());
      if (method == 4) {
        EXPECT_LE(in.GetRejectionCount(), 5);
      }
      if (looserSteps > 0) {
        EXPECT_LE(in.GetStepCount(), 2.5 * looserSteps);
      }
      looserSteps = in.GetStepCount();
      p->GearUndo();
      CloseManager(m);
      m = nullptr;
    }
  }
}

}  // namespace
}  // namespace velto::test
