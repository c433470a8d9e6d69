// Forces and moments whose magnitude is a function of sensors: a constant moment (a function without
// arguments, an empty list) spins up a disc of 0.01 kg m² at α = T/I; a force of a displacement sensor,
// −800 N/m times the block's position, makes a 2 kg oscillator of ω = 20 rad/s; "lock" turns the
// direction with the body and "unlock" keeps the world direction; the checks' error table.
#include "tests/forces/ForceProjectFixture.h"

#include "files/ProjectManager.h"
#include "storage/MemStream.h"
#include "kernel/Atoms.h"
#include "kernel/Integrator.h"
#include "model/IntegralTime.h"
#include "elements/forces/SensorForces.h"
#include "elements/sensors/MotionSensors.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velto::test {
namespace {

class SensorForces : public ForceProjectFixture {
 protected:
};

// Integral control through sensors under backward Euler: a 2 kg block on a slider pushed by −ki·z, z the
// integral sensor of its displacement x (ki = 2e7 N/m per s, so λh ≈ 2.2 at h = 0.01). The Newton matrix
// couples the integral value with the block through the sensors' parameters both ways, every step
// converges at once, and ten steps end at (x, v, z) = (I − hA)⁻¹⁰·(x₀, 0, 0), A = [[0, 1, 0],
// [0, 0, −ki/m], [1, 0, 0]].
TEST_F(SensorForces, IntegralControlUnderBackwardEuler) {
  project* p = OpenProject("body g=body(  );\nbody b=body(  );\n"
                           "point a=point( 0.49 [m], 0 [m], 0 [m] );\n"
                           "point c=point( 0.5 [m], 0 [m], 0 [m] );\n"
                           "vector ax=vector( 1, 0, 0 );\n"
                           "solid ball=sphere( c, 0.05 [m], mass = 2 [kg] );\n"
                           "body b < ( c, ball );\n"
                           "set ground = g;\n"
                           "joint slide=translational( g, b, c, ax );\n"
                           "sensor sx=displacement( a, c, ax );\n"
                           "sensor iz=integral( sx );\n"
                           "function lin(z [m]) = -20000000 [N/m] * #z;\n"
                           "force f=force( b, c, ax, lin, list( iz ) );\n");
  ASSERT_NE(p, nullptr);
  const double h = 0.01, ki = 2e7, mass = 2.0, x0 = 0.01;
  m->methodIndex = 7;
  m->initialStep = h;
  m->minStep = 1e-8;
  m->maxStep = h;
  ASSERT_TRUE(Run(p, 10 * h, 10));
  matrix step = matrix::Identity();
  step(0, 1) = -h, step(1, 2) = h * ki / mass, step(2, 0) = -h;
  const matrix next = inverse(step);
  vector3 s(x0, 0, 0);
  for (int n = 0; n < 10; ++n) s = next * s;
  EXPECT_EQ(m->GetIntegrator()->GetStepCount(), 10);
  EXPECT_LE(m->GetIntegrator()->GetNewtonPassCount(), 3 * 10);
  EXPECT_NEAR(B("b")->GetTrans()->origin.x + x0, s.x, 1e-9 * x0);
  auto* z = dynamic_cast<IntegralTime*>(Find("iz"));
  ASSERT_NE(z, nullptr);
  EXPECT_NEAR(z->GetStateValue(0), s.z, 1e-9 * x0 * h);
  p->GearUndo();
}

// θ = ½ (T/I) t² for a constant moment of 2 N m on the disc about its hinge (α = 200 rad/s²).
TEST_F(SensorForces, ConstantMomentSpinsUpADisc) {
  project* p = OpenProject("body g=body(  );\nbody b=body(  );\n"
                           "point o=point( 0 [m], 0 [m], 0 [m] );\n"
                           "point e=point( 0 [m], 0 [m], 0.05 [m] );\n"
                           "vector az=vector( 0, 0, 1 );\n"
                           "solid disc=cylinder( o, e, 0.1 [m], mass = 2 [kg] );\n"
                           "body b < ( o, e, disc );\n"
                           "set ground = g;\n"
                           "joint hinge=rotational( g, b, o, az );\n"
                           "function tq() = 2 [N m];\n"
                           "force t=moment( b, o, az, tq, list( ) );\n");
  ASSERT_NE(p, nullptr);
  UseRKF(1e-11);
  for (double T : {0.05, 0.1}) {
    ASSERT_TRUE(Run(p, T, 5));
    const matrix& R = B("b")->GetTrans()->rotation;
    EXPECT_NEAR(std::atan2(R(1, 0), R(0, 0)), 0.5 * 200.0 * T * T, 1e-9) << T;
    p->GearUndo();
  }
}

// The force −800 N/m · x, x read by a displacement sensor between the ground's origin and the block, on
// the block 0.5 m out: x = 0.5 cos 20t; the one-body force and the two-body force from the ground (whose
// second body, the block, takes −f) give the same curve.
TEST_F(SensorForces, SensorDrivenForceMakesAnOscillator) {
  const char* forces[] = {
      "force f=force( b, c, ax, lin, list( sx ) );\n",
      "function rev(x [m]) = 800 [N/m] * #x;\nforce f=force2( g, a, ax, b, c, rev, list( sx, sx ) );\n",
  };
  for (const char* force : forces) {
    SCOPED_TRACE(force);
    project* p = OpenProject(std::string("body g=body(  );\nbody b=body(  );\n"
                                         "point a=point( 0 [m], 0 [m], 0 [m] );\n"
                                         "point c=point( 0.5 [m], 0 [m], 0 [m] );\n"
                                         "vector ax=vector( 1, 0, 0 );\n"
                                         "solid ball=sphere( c, 0.05 [m], mass = 2 [kg] );\n"
                                         "body b < ( c, ball );\n"
                                         "set ground = g;\n"
                                         "joint slide=translational( g, b, c, ax );\n"
                                         "sensor sx=displacement( a, c, ax );\n"
                                         "function lin(x [m]) = -800 [N/m] * #x;\n") + force);
    ASSERT_NE(p, nullptr);
    UseRKF(1e-11);
    for (double T : {0.1, 0.3}) {
      ASSERT_TRUE(Run(p, T, 10));
      EXPECT_NEAR(B("b")->GetTrans()->origin.x + 0.5, 0.5 * std::cos(20.0 * T), 1e-7) << T;
      p->GearUndo();
    }
    CloseManager(m);
    m = nullptr;
  }
}

// A free body turned 90° about z: "lock" applies the force along its own X axis, now world Y, "unlock"
// along the world X of the vector object; at the point on the body neither adds a moment. The moment
// kinds follow the same rule; the two-body force acts at its second point and puts −f on the second body.
TEST_F(SensorForces, LockTurnsWithTheBodyUnlockKeepsTheWorldDirection) {
  project* p = OpenProject("body g=body(  );\nbody b=body(  );\nbody h=body(  );\n"
                           "point c=point( 0 [m], 0 [m], 0 [m] );\n"
                           "point q=point( 1 [m], 0 [m], 0 [m] );\n"
                           "vector ax=vector( 1, 0, 0 );\n"
                           "solid ball=sphere( c, 0.1 [m], mass = 1 [kg] );\n"
                           "solid other=sphere( q, 0.1 [m], mass = 1 [kg] );\n"
                           "body b < ( c, ball );\nbody h < ( q, other );\n"
                           "set ground = g;\n"
                           "function k3() = 3 [N];\nfunction m3() = 3 [N m];\n"
                           "force fl=force( b, c, ax, k3, list( ) );\n"
                           "force fu=force( b, c, ax, k3, list( ), fixing = unlock: );\n"
                           "force ml=moment( b, c, ax, m3, list( ) );\n"
                           "force mu=moment( b, c, ax, m3, list( ), fixing = unlock: );\n"
                           "force pl=force2( b, c, ax, h, q, k3, list( ) );\n");
  ASSERT_NE(p, nullptr);
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  IAtom* atom = B("b")->GetAtom();
  atom->SetPosition(atom->GetOrigin(), quaternion(std::cos(M_PI / 4), 0, 0, std::sin(M_PI / 4)));
  struct Case {
    const char* name;
    vector3 force, moment;
  };
  const Case cases[] = {
      {"fl", vector3(0, 3, 0), vector3()},
      {"fu", vector3(3, 0, 0), vector3()},
      {"ml", vector3(), vector3(0, 3, 0)},
      {"mu", vector3(), vector3(3, 0, 0)},
      {"pl", vector3(0, 3, 0), vector3(0, 0, 3)},  // acting at the second point, 1 m along world X
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* e = dynamic_cast<ForceElement*>(Find(c.name));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->Compute());
    const strength& s = e->Node(0).appliedForce;
    EXPECT_LE(EuclidNorm(s.force - c.force), 1e-12);
    EXPECT_LE(EuclidNorm(s.moment - c.moment - VvV(atom->PointPosition(e->Node(0).local.origin) - atom->GetOrigin(), s.force)), 1e-12);
  }
  auto* pl = dynamic_cast<ForceElement*>(Find("pl"));
  EXPECT_LE(EuclidNorm(pl->Node(1).appliedForce.force + vector3(0, 3, 0)), 1e-12);
}

// The one-body kinds through the text and the image and back unchanged, and their journal records: the
// point force rebuilt from a record equals the one written.
TEST_F(SensorForces, OneBodyKindsThroughFilesAndJournal) {
  const std::string model = "body g=body(  );\nbody b=body(  );\n"
                            "point c=point( 0.2 [m], 0 [m], 0 [m] );\nvector ax=vector( 1, 1, 0 );\n"
                            "solid ball=sphere( c, 0.1 [m], mass = 1 [kg] );\nbody b < ( c, ball );\n"
                            "set ground = g;\nfunction k3() = 3 [N];\nfunction m3() = 3 [N m];\n"
                            "force fv=force( b, c, ax, k3, list( ), fixing = unlock: );\n"
                            "force mv=moment( b, c, ax, m3, list( ) );\n";
  for (const char* ext : {".vlr", ".vbp"}) {
    SCOPED_TRACE(ext);
    ASSERT_NE(OpenProject(model), nullptr);
    auto save = [&](const std::string& name) {
      project* p = m->GetProject();
      return std::string(ext) == ".vlr" ? velto::files::WriteProjectTextFile(p, Path(name))
                                        : velto::files::WriteProjectImageFile(p, Path(name), false);
    };
    ASSERT_TRUE(save(std::string("first") + ext));
    CloseManager(m);
    m = Open(std::string("first") + ext);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(dynamic_cast<SensorLoad*>(Find("fv"))->IsUnlocked());
    EXPECT_FALSE(dynamic_cast<SensorLoad*>(Find("mv"))->IsUnlocked());
    ASSERT_TRUE(save(std::string("second") + ext));
    EXPECT_EQ(ReadFile(dir / (std::string("second") + ext)), ReadFile(dir / (std::string("first") + ext)));
    velto::kernel_link::SetModelTime(0.0);
    ASSERT_TRUE(m->GetProject()->Fixation(false, true));
    for (const char* name : {"fv", "mv"}) {
      auto* e = dynamic_cast<ForceElement*>(Find(name));
      ASSERT_TRUE(e->Compute());
      const strength before = e->PointForce(0);
      EXPECT_GT(EuclidNorm(before.force) + EuclidNorm(before.moment), 2.9) << name;
      MemStream stream;
      ASSERT_TRUE(e->Write(stream));
      e->PointForce(0).SetZero();
      ASSERT_TRUE(stream.SetPos(FilePos(0)));
      ASSERT_TRUE(e->Read(stream));
      EXPECT_LE(EuclidNorm(e->PointForce(0).force - before.force) + EuclidNorm(e->PointForce(0).moment - before.moment),
                1e-12)
          << name;
    }
    m->GetProject()->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

TEST_F(SensorForces, ErrorTable) {
  const std::string model =
      "body g=body(  );\nbody b=body(  );\n"
      "point c=point( 0 [m], 0 [m], 0 [m] );\npoint a=point( 1 [m], 0 [m], 0 [m] );\n"
      "vector ax=vector( 1, 0, 0 );\n"
      "solid ball=sphere( c, 0.1 [m], mass = 1 [kg] );\nbody b < ( c, ball );\nset ground = g;\n"
      "sensor sx=displacement( a, c, ax );\n"
      "function two(x [m], y [m]) = 1 [N/m] * #x;\n"
      "function kg(x [m]) = 1 [kg/m] * #x;\n"
      "function sec(x [s]) = 1 [N/s] * #x;\n"
      "function nm(x [m]) = 1 [N] * #x;\n";
  struct Case {
    const char* line;
    int number;
    std::vector<std::string> more;
  };
  const Case cases[] = {
      {"force e=force( b, c, ax, two, list( sx ) );\n", 10, {"two"}},
      {"force e=force( b, c, ax, sec, list( sx ) );\n", 11, {"0", "sec", "sx"}},
      {"force e=force( b, c, ax, kg, list( sx ) );\n", 1, {" [ N ]", "kg"}},
      {"force e=moment( b, c, ax, kg, list( sx ) );\n", 12, {" [ kg m2/ s2 ]", "kg"}},
      {"force e=moment2( g, a, ax, b, c, nm, list( ) );\n", 10, {"nm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ExpectOpenReports(model + c.line, 1100, c.number, "e", c.more);
  }
}

}  // namespace
}  // namespace velto::test
