// Force sensors: the components of a spring's load, of a slider's reaction and of a motion's driving force
// on a block, along vectors and about points of the block, against the closed forms of its motion; the
// checks of the element and the body; the three kinds through the program's files.
#include "tests/forces/ForceProjectFixture.h"

#include "kernel/Constraint.h"
#include "elements/sensors/ForceSensors.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velto::test {
namespace {

constexpr double kG = 9.80665;

// A 2 kg block at c on a slider along x, gravity along −z, a spring k = 800 N/m of free length 0.45 m
// from the ground's origin: c swings as x = 0.45 + 0.05 cos 20t. Points q and r are taken into the block
// 0.1 m above c and 0.1 m ahead of it.
const std::string kBlock =
    "body g=body(  );\nbody b=body(  );\n"
    "point a=point( 0 [m], 0 [m], 0 [m] );\n"
    "point c=point( 0.5 [m], 0 [m], 0 [m] );\n"
    "point q=point( 0.5 [m], 0 [m], 0.1 [m] );\n"
    "point r=point( 0.6 [m], 0 [m], 0 [m] );\n"
    "vector ax=vector( 1, 0, 0 );\nvector ay=vector( 0, 1, 0 );\nvector az=vector( 0, 0, 1 );\n"
    "vector down=vector( 0, 0, -1 );\n"
    "gravity gr=parallel( down );\n"
    "solid ball=sphere( c, 0.05 [m], mass = 2 [kg] );\n"
    "body b < ( c, ball );\n"
    "set ground = g;\n"
    "joint slide=translational( g, b, c, ax );\n"
    "force s=spring( g, a, b, c, 800 [N/m], s0 = 0.45 [m] );\n";

class ForceSensors : public ForceProjectFixture {
 protected:
  mvkAMCForce* S(const char* name) { return dynamic_cast<mvkAMCForce*>(Find(name)); }
  double Value(const char* name) {
    double x = std::nan("");
    mvkAMCForce* s = S(name);
    EXPECT_TRUE(s != nullptr && s->CalcValueDirect(&x)) << name;
    return x;
  }
};

// Along the slide the spring's load on the block is −k(x − 0.45) = −40 cos 20t, its moment about q along
// y is −0.1 times that; the slider holds the weight, mg up, and its moment about r along y is 0.1·mg.
// Held still by a motion the block needs k(x − 0.45) from it against the spring. The units follow the
// flag; no value exists before a run.
TEST_F(ForceSensors, ComponentsAgainstTheMotion) {
  project* p = OpenProject(kBlock +
                           "sensor fs=force( force:, b, c, ax, s );\n"
                           "sensor ms=force( moment:, b, q, ay, s );\n"
                           "sensor fj=jointForce( force:, b, c, az, slide );\n"
                           "sensor mj=jointForce( moment:, b, r, ay, slide );\n");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(S("fs")->GetUnits()->GetUnitsText(), saUnits(1.0, 1, 1, -2, 0, 0, 0, 0).GetUnitsText());
  EXPECT_EQ(S("ms")->GetUnits()->GetUnitsText(), saUnits(1.0, 1, 2, -2, 0, 0, 0, 0).GetUnitsText());
  double x = 0.0;
  EXPECT_FALSE(S("fs")->CalcValueDirect(&x));
  UseRKF(1e-11);
  for (double T : {0.05, 0.2}) {
    SCOPED_TRACE(T);
    ASSERT_TRUE(Run(p, T, 5));
    const double spring = -40.0 * std::cos(20.0 * T);
    EXPECT_NEAR(Value("fs"), spring, 1e-6);
    EXPECT_NEAR(Value("ms"), -0.1 * spring, 1e-7);
    EXPECT_NEAR(Value("fj"), 2.0 * kG, 1e-6);
    EXPECT_NEAR(Value("mj"), 0.2 * kG, 1e-7);
    p->GearUndo();
  }
  CloseManager(m);

  p = OpenProject(kBlock +
                  "point o=point( 0 [m], 0 [m], 0 [m] );\nvector ex=vector( 1, 0, 0 );\nbody g < ( o, ex );\n"
                  "sensor sx=displacement( o, c, ex );\n"
                  "scalar hold=0.5 [m];\n"
                  "motion mh=ideal2( hold, sx, time );\n"
                  "sensor fa=actuatorForce( force:, b, c, ax, mh );\n");
  ASSERT_NE(p, nullptr);
  m->runDuration = 0.1;
  m->runCount = 5;
  ASSERT_TRUE(m->BeginResearch());
  ASSERT_TRUE(m->RunDynamics());
  // The block stands at the law, 0.5 m: the drive balances the spring, −k(x − 0.45) at the block's place x.
  const double at = B("b")->GetTrans()->origin.x + 0.5;
  EXPECT_NEAR(B("b")->GetVelocity()->origin.x, 0.0, 1e-9);
  EXPECT_NEAR(at, 0.5, 1e-7);
  EXPECT_NEAR(Value("fa"), 800.0 * (at - 0.45), 1e-6);
}

// A body the element does not act on fails the build with (5500, 90), an element of another kind with
// (5500, 91); both name the sensor.
TEST_F(ForceSensors, ChecksOfTheElementAndTheBody) {
  project* p = OpenProject(kBlock + "body other=body(  );\nsensor fj=jointForce( force:, b, c, az, slide );\n");
  ASSERT_NE(p, nullptr);
  mvkAMCForce* fj = S("fj");
  ASSERT_NE(fj, nullptr);
  ASSERT_TRUE(fj->Build());
  struct Case {
    int position;
    const char* object;
    int number;
    std::vector<std::string> args;
  };
  const Case cases[] = {{1, "other", 90, {"fj", "other", "slide"}}, {4, "s", 91, {"fj", "s"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    mvkPassport* kept = fj->GetParameterRaw(static_cast<std::int16_t>(c.position));
    fj->SetParameter(static_cast<std::int16_t>(c.position), Find(c.object), false);
    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(fj->Build());
    EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, c.number, c.args}}));
    fj->SetParameter(static_cast<std::int16_t>(c.position), kept, false);
    EXPECT_TRUE(fj->Build());
  }
}

// The three kinds through the text, the binary project and the package, and the text again: kind,
// positions and flag kept.
TEST_F(ForceSensors, KindsRoundTripThroughTheProgramsFiles) {
  ASSERT_NE(OpenProject(kBlock +
                        "point o=point( 0 [m], 0 [m], 0 [m] );\nvector ex=vector( 1, 0, 0 );\nbody g < ( o, ex );\n"
                        "sensor sx=displacement( o, c, ex );\n"
                        "scalar hold=0.5 [m];\n"
                        "motion mh=ideal2( hold, sx, time );\n"
                        "sensor fs=force( moment:, b, q, ay, s, fixing = unlock: );\n"
                        "sensor fj=jointForce( force:, b, c, az, slide );\n"
                        "sensor fa=actuatorForce( force:, b, c, ax, mh );\n"),
            nullptr);
  for (const char* form : {"first.vlr", "model.vbp", "model.vpp", "last.vlr"}) {
    SCOPED_TRACE(form);
    m->SetFileName(Path(form));
    ASSERT_TRUE(m->Save());
    ASSERT_TRUE(m->Close(false));
    ASSERT_TRUE(m->Open(Path(form), true, false));
    const struct {
      const char* name;
      int subtype;
      bool moment;
      const char* element;
    } kinds[] = {{"fs", 166, true, "s"}, {"fj", 167, false, "slide"}, {"fa", 168, false, "mh"}};
    for (const auto& k : kinds) {
      mvkAMCForce* s = S(k.name);
      ASSERT_NE(s, nullptr) << k.name;
      EXPECT_EQ(s->GetSubtype(), k.subtype);
      EXPECT_EQ(s->GetParameterCount(), 6);
      EXPECT_EQ(s->IsMoment(), k.moment);
      EXPECT_EQ(dynamic_cast<mvkPassport*>(s->GetElement()), Find(k.element));
    }
  }
}

}  // namespace
}  // namespace velto::test
