// Springs and dampers in runs of the kernel against the analytic answers of the linear oscillators: a
// 2 kg block on a translational joint held by a spring of 800 N/m (ω = 20 rad/s), with gravity along the
// joint (static offset mg/c), damped by a damper of 8 N s/m or by the spring's damping time 0.01 s (the
// same curve, ζ = 0.1), and a disc of 0.01 kg m² on a hinge held by a torsion spring of 200 N m/rad
// (ω = 141.42 rad/s) loaded by a preload moment.
#include "tests/forces/ForceProjectFixture.h"

#include "elements/forces/Springs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velto::test {
namespace {

constexpr double kSpringG = 9.80665;

// A 2 kg ball whose centre starts at (0.5, 0, 0) on a slide along the axis `ax` of the ground, the spring
// anchored at the origin. `extra` adds the spring, damper and gravity lines.
std::string Block(const std::string& extra, const char* axis = "1, 0, 0", const char* start = "0.5 [m], 0 [m], 0 [m]") {
  return std::string("body g=body(  );\n"
                     "body b=body(  );\n"
                     "point a=point( 0 [m], 0 [m], 0 [m] );\n"
                     "point c=point( ") + start + " );\n"
         "vector ax=vector( " + axis + " );\n"
         "solid ball=sphere( c, 0.05 [m], mass = 2 [kg] );\n"
         "body b < ( c, ball );\n"
         "set ground = g;\n"
         "joint slide=translational( g, b, c, ax );\n" + extra;
}

// x(t) of the oscillator m ẍ + b ẋ + k x = 0 from x(0) = x0 at rest.
double Damped(double k, double mass, double b, double x0, double t) {
  const double w = std::sqrt(k / mass), zeta = b / (2.0 * std::sqrt(k * mass));
  const double wd = w * std::sqrt(1.0 - zeta * zeta);
  return x0 * std::exp(-zeta * w * t) * (std::cos(wd * t) + zeta * w / wd * std::sin(wd * t));
}

class SpringScenario : public ForceProjectFixture {};

// The free oscillator: the spring's free length 0.4 m given, the block 0.1 m out: x = 0.4 + 0.1 cos 20t,
// for the line spring, the axis spring and the spring of a force function of the deformation measured
// from the assembled length (800·(Δ + 0.1 m)) or from zero (800·(L − 0.4 m)).
TEST_F(SpringScenario, SpringMassOscillator) {
  const char* springs[] = {
      "force s=spring( g, a, b, c, 800 [N/m], s0 = 0.4 [m] );\n",
      "force s=springTrans( g, a, ax, b, c, 800 [N/m], s01 = 0.4 [m] );\n",
      "function lin(x [m]) = 800 [N/m] * (#x + 0.1 [m]);\n"
      "force s=springForce( g, a, b, c, lin );\n",
      "function lin(x [m]) = 800 [N/m] * (#x - 0.4 [m]);\n"
      "force s=springForce( g, a, b, c, lin, typeS = distance: );\n",
  };
  for (const char* spring : springs) {
    SCOPED_TRACE(spring);
    project* p = OpenProject(Block(spring));
    ASSERT_NE(p, nullptr);
    UseRKF(1e-11);
    const double T = 0.5;
    ASSERT_TRUE(Run(p, T, 10));
    EXPECT_NEAR(B("b")->GetTrans()->origin.x, 0.1 * std::cos(20.0 * T) - 0.1, 1e-7);
    EXPECT_NEAR(B("b")->GetVelocity()->origin.x, -2.0 * std::sin(20.0 * T), 1e-6);
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

// Gravity along the slide: the spring, unloaded at the start, sags to mg/c = 0.0245166 m about which the
// block swings: z = −(mg/c)(1 − cos ωt).
TEST_F(SpringScenario, StaticDeflectionUnderGravity) {
  project* p = OpenProject(Block("vector down=vector( 0, 0, -1 );\n"
                                 "gravity gr=parallel( down );\n"
                                 "point top=point( 0 [m], 0 [m], 1 [m] );\n"
                                 "force s=spring( g, top, b, c, 800 [N/m] );\n",
                                 "0, 0, 1", "0 [m], 0 [m], 0 [m]"));
  ASSERT_NE(p, nullptr);
  UseRKF(1e-11);
  const double sag = 2.0 * kSpringG / 800.0;
  EXPECT_NEAR(sag, 0.0245166, 1e-7);
  for (double T : {0.1, 0.25}) {
    ASSERT_TRUE(Run(p, T, 5));
    EXPECT_NEAR(B("b")->GetTrans()->origin.z, -sag * (1.0 - std::cos(20.0 * T)), 1e-8) << T;
    p->GearUndo();
  }
}

// Viscous damping b = 8 N s/m (ζ = 0.1): a damper beside the spring and the spring's own damping time
// τ = b/c = 0.01 s give the same curve, the analytic one; its logarithmic decrement is 0.631484.
TEST_F(SpringScenario, DampedOscillatorBothForms) {
  const double zeta = 0.1;
  EXPECT_NEAR(2.0 * M_PI * zeta / std::sqrt(1.0 - zeta * zeta), 0.631484, 1e-6);
  const char* forms[] = {
      "force s=spring( g, a, b, c, 800 [N/m], s0 = 0.4 [m] );\n"
      "force d=damper( g, a, b, c, 8 [N s/m] );\n",
      "force s=spring( g, a, b, c, 800 [N/m], s0 = 0.4 [m], damp = 0.01 [s] );\n",
  };
  const double wd = 20.0 * std::sqrt(1.0 - zeta * zeta);
  const double period = 2.0 * M_PI / wd;
  double ends[2][2];
  int k = 0;
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    project* p = OpenProject(Block(form));
    ASSERT_NE(p, nullptr);
    UseRKF(1e-11);
    // One and two damped periods: the amplitude ratio per period is exp(−decrement).
    for (int n : {1, 2}) {
      ASSERT_TRUE(Run(p, n * period, 10));
      const double x = B("b")->GetTrans()->origin.x + 0.1;
      EXPECT_NEAR(x, Damped(800.0, 2.0, 8.0, 0.1, n * period), 1e-8);
      EXPECT_NEAR(x / 0.1, std::pow(0.531802, n), 2e-6);
      ends[k][n - 1] = x;
      p->GearUndo();
    }
    CloseManager(m);
    m = nullptr;
    ++k;
  }
  EXPECT_NEAR(ends[0][0], ends[1][0], 1e-9);
  EXPECT_NEAR(ends[0][1], ends[1][1], 1e-9);
}

// A disc (cylinder r = 0.1 m, 2 kg, I = 0.01 kg m²) on a hinge about z with a torsion spring of
// 200 N m/rad preloaded by 20 N m: the free angle is −0.1 rad, the disc swings about −0.1 rad,
// θ = −0.1 (1 − cos ωt), ω = √(k/I) = 141.4214 rad/s.
TEST_F(SpringScenario, TorsionalOscillator) {
  project* p = OpenProject("body g=body(  );\n"
                           "body b=body(  );\n"
                           "point o=point( 0 [m], 0 [m], 0 [m] );\n"
                           "point e=point( 0 [m], 0 [m], 0.05 [m] );\n"
                           "vector az=vector( 0, 0, 1 );\n"
                           "solid disc=cylinder( o, e, 0.1 [m], mass = 2 [kg] );\n"
                           "body b < ( o, e, disc );\n"
                           "set ground = g;\n"
                           "joint hinge=rotational( g, b, o, az );\n"
                           "force t=springRotary( g, o, az, b, o, 200 [N m/rad], M01 = 20 [N m] );\n");
  ASSERT_NE(p, nullptr);
  UseRKF(1e-11);
  auto* spring = dynamic_cast<SpringRot*>(Find("t"));
  ASSERT_NE(spring, nullptr);
  EXPECT_NEAR(spring->GetFreeAngle(), -0.1, 1e-15);
  const double w = std::sqrt(200.0 / 0.01);
  EXPECT_NEAR(w, 141.4214, 1e-4);
  // At the start the moment on the ground is +20 N m about z, on the disc −20 N m.
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  ASSERT_TRUE(spring->Compute());
  EXPECT_NEAR(spring->Node(0).appliedForce.moment.z, 20.0, 1e-9);
  EXPECT_NEAR(spring->Node(1).appliedForce.moment.z, -20.0, 1e-9);
  p->GearUndo();
  for (double T : {0.01, 0.02}) {
    ASSERT_TRUE(Run(p, T, 5));
    const matrix& R = B("b")->GetTrans()->rotation;
    const double theta = std::atan2(R(1, 0), R(0, 0));
    EXPECT_NEAR(theta, -0.1 * (1.0 - std::cos(w * T)), 1e-8) << T;
    p->GearUndo();
  }
}

}  // namespace
}  // namespace velto::test
