// Points at the mass centre of a list of bodies: the running mean of the bodies' centres.
#include "elements/bodies/MassCentres.h"
#include "tests/bodies/BodyTestSupport.h"

namespace velto::test {
namespace {

TEST_F(BodyTest, MassCentrePointsAverageTheBodiesCentres) {
  ASSERT_EQ(Read("point p1=point( 0 [m], 1 [m], 0 [m] );\npoint p2=point( 4 [m], 1 [m], 2 [m] );\n"
                 "MIC m1=massPoint( p1, 1 [kg] );\nMIC m2=massPoint( p2, 3 [kg] );\n"
                 "body b1=body(  );\nbody b2=body(  );\nbody empty=body(  );\n"
                 "body b1 < ( p1, m1 );\nbody b2 < ( p2, m2 );\n"
                 "point both=massCenter( list( b1, b2 ) );\npoint none=massCenter( list( empty ) );\n"),
            0);
  ASSERT_TRUE(B("b1")->UpdateMass(false));
  ASSERT_TRUE(B("b2")->UpdateMass(false));
  ExpectVec(P("both")->gPoint3(), {3, 1, 1.5}, 1e-15);
  ExpectVec(P("none")->gPoint3(), {0, 0, 0}, 0.0);
  EXPECT_NE(Find("both")->GetFlags() & mvkPassport::kMassDerived, 0);
}

}  // namespace
}  // namespace velto::test
