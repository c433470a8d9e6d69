// The coordinates of a model's joints read in a research: the value a coordinate gives from the kept
// placements of its nodes (the columns of the node axes it needs only) against the value of the same
// sensor from the whole motions of its nodes, for hinges about axes along and across the world's.
#include "elements/joints/Joint.h"
#include "elements/sensors/CoordinateSensors.h"
#include "tests/sensors/SensorRunFixture.h"

#include <cmath>
#include <string>

namespace velto::test {
namespace {

// Three links swinging under gravity from hinges about y, about a skew axis and about z (the skew hinge
// turns the third link's axis away from the vertical, so that every hinge turns).
const std::string kSwingingChain =
    "vector down=vector( 0, 0, -1 );\n"
    "vector ay=vector( 0 [m], 1 [m], 0 [m] );\n"
    "vector askew=vector( 0 [m], 1 [m], 1 [m] );\n"
    "vector az=vector( 0 [m], 0 [m], 1 [m] );\n"
    "gravity g=parallel( down );\n"
    "body base=body(  );\n"
    "set ground = base;\n"
    "body b1=body(  );\n"
    "point h1=point( 0 [m], 0 [m], 0 [m] );\n"
    "point c1=point( 0.05 [m], 0 [m], 0 [m] );\n"
    "solid m1=sphere( c1, 0.01 [m], mass = 1 [kg] );\n"
    "body b1 < ( c1, m1 );\n"
    "joint j1=rotational( base, b1, h1, ay );\n"
    "body b2=body(  );\n"
    "point h2=point( 0.1 [m], 0 [m], 0 [m] );\n"
    "point c2=point( 0.15 [m], 0.02 [m], 0 [m] );\n"
    "solid m2=sphere( c2, 0.01 [m], mass = 1 [kg] );\n"
    "body b2 < ( c2, m2 );\n"
    "joint j2=rotational( b1, b2, h2, askew );\n"
    "body b3=body(  );\n"
    "point h3=point( 0.2 [m], 0.04 [m], 0 [m] );\n"
    "point c3=point( 0.25 [m], 0.04 [m], 0.01 [m] );\n"
    "solid m3=sphere( c3, 0.01 [m], mass = 1 [kg] );\n"
    "body b3 < ( c3, m3 );\n"
    "joint j3=rotational( b2, b3, h3, az );\n"
    "command run=constRK4( 0.2 [s], 0.001 [s] );\n"
    "set dynamics = run;\n";

class CoordinateRun : public SensorRunFixture {};

TEST_F(CoordinateRun, KeptPlacementsGiveTheValueOfTheWholeMotions) {
  WriteFile(dir / "model.vlr", kSwingingChain);
  manager* m = Open("model.vlr");
  ASSERT_NE(m, nullptr) << Desk();
  ASSERT_TRUE(Fix(m)) << Desk();
  ASSERT_TRUE(Run(m)) << Desk();
  for (const char* name : {"j1", "j2", "j3"}) {
    auto* j = dynamic_cast<joint*>(m->GetRoot()->FindChild(kvstring(name)));
    ASSERT_NE(j, nullptr) << name;
    mvkAngleAxis* gamma = j->GetCoordinate("gamma");
    ASSERT_NE(gamma, nullptr) << name;
    double whole = 0.0, kept = 0.0;
    ASSERT_TRUE(gamma->KinematicSensor::calc_value(&whole)) << name;
    ASSERT_TRUE(gamma->calc_value(&kept)) << name;
    // The run turned the hinge; the continued value is the turn itself while it stays within a half turn.
    EXPECT_GT(std::fabs(whole), 1e-3) << name;
    EXPECT_NEAR(kept, whole, 1e-15) << name;
  }
}

}  // namespace
}  // namespace velto::test
