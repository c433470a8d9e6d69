// Mass properties of solids and bodies against closed-form answers: the primitive formulas, the sum of
// a body's solids and masses with the parallel-axis shift, the sign of the products of inertia, a turned
// solid, and the Boolean solids against the analytic difference of their operands.
#include "tests/bodies/BodyTestSupport.h"

namespace velto::test {
namespace {

constexpr double kRel = 1e-12;

MIC Diagonal(double m, const vector3& c, double xx, double yy, double zz) { return MIC(m, c, smatrix(xx, yy, zz)); }

TEST_F(BodyTest, AnalyticMassPropertiesOfSolidsAndBodies) {
  const double cylMass = 3.0 * kPi;
  const struct {
    const char* name;
    std::string text;
    // "solid": the record of solid s in its own frame; "body": the record of body b.
    bool isBody;
    MIC want;
  } cases[] = {
      {"box 2x1x1 m, 12 kg",
       "point o=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( o );\n"
       "solid s=box( n, 2 [m], 1 [m], 1 [m], mass = 12 [kg] );\n",
       false, Diagonal(12, {}, 2, 5, 5)},
      {"cylinder r 1, h 3, density 1",
       "point a=point( 0 [m], 0 [m], 0 [m] );\npoint e=point( 0 [m], 0 [m], 3 [m] );\n"
       "solid s=cylinder( a, e, 1 [m], density = 1 [kg/m3] );\n",
       false, Diagonal(cylMass, {0, 0, 1.5}, cylMass, cylMass, cylMass / 2)},
      {"sphere r 0.5, 10 kg",
       "point c=point( 0 [m], 0 [m], 0 [m] );\nsolid s=sphere( c, 0.5 [m], mass = 10 [kg] );\n", false,
       Diagonal(10, {}, 1, 1, 1)},
      {"two spheres r 0.1, 1 kg at x = ±0.5",
       "body b=body(  );\npoint c1=point( 0.5 [m], 0 [m], 0 [m] );\npoint c2=point( -0.5 [m], 0 [m], 0 [m] );\n"
       "solid s1=sphere( c1, 0.1 [m], mass = 1 [kg] );\nsolid s2=sphere( c2, 0.1 [m], mass = 1 [kg] );\n"
       "body b < ( c1, c2, s1, s2 );\n",
       true, Diagonal(2, {}, 0.008, 0.508, 0.508)},
      // Point-like spheres at (1, 1, 0) and (-1, -1, 0): the xy element is -Σ m x y = -2.
      {"product of inertia sign",
       "body b=body(  );\npoint c1=point( 1 [m], 1 [m], 0 [m] );\npoint c2=point( -1 [m], -1 [m], 0 [m] );\n"
       "solid s1=sphere( c1, 0.001 [m], mass = 1 [kg] );\nsolid s2=sphere( c2, 0.001 [m], mass = 1 [kg] );\n"
       "body b < ( c1, c2, s1, s2 );\n",
       true, MIC(2, {}, smatrix(2 + 0.8e-6, -2, 0, 2 + 0.8e-6, 0, 4 + 0.8e-6))},
      {"box turned 90° about z swaps Ixx and Iyy",
       "body b=body(  );\npoint o=point( 0 [m], 0 [m], 0 [m] );\n"
       "node n=node( o, 0 [rad], 0 [rad], 1.5707963267948966 [rad] );\n"
       "solid s=box( n, 2 [m], 1 [m], 1 [m], mass = 12 [kg] );\nbody b < ( o, n, s );\n",
       true, Diagonal(12, {}, 5, 2, 5)},
      {"mass centre between two masses",
       "body b=body(  );\npoint c1=point( 1 [m], 0 [m], 0 [m] );\npoint c2=point( 3 [m], 0 [m], 0 [m] );\n"
       "MIC m1=massPoint( c1, 1 [kg] );\nMIC m2=massPoint( c2, 3 [kg] );\nbody b < ( c1, c2, m1, m2 );\n",
       true, MIC(4, {2.5, 0, 0}, smatrix(0, 0, 0, 3, 0, 3))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewProject();
    ASSERT_EQ(Read(c.text), 0);
    if (!c.isBody) {
      ASSERT_NE(S("s"), nullptr);
      ExpectMIC(S("s")->GetMIC(), c.want, kRel);
      // "solidMC" stands at the mass centre, hidden, a mass-property result.
      auto* mc = dynamic_cast<mvkPointConst*>(S("s")->FindChild("solidMC"));
      ASSERT_NE(mc, nullptr);
      ExpectVec(mc->Vector3(), c.want.centre, 1e-15);
      EXPECT_NE(mc->GetFlags() & mvkPassport::kMassDerived, 0);
      continue;
    }
    bodyClassic* b = B("b");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->UpdateMass(false));
    ExpectMIC(b->GetMIC(false), c.want, kRel);
    ExpectVec(b->GetBodyMC()->Vector3(), c.want.centre, 1e-15);
    ExpectVec(b->GetMassCentre(), c.want.centre, 1e-15);
  }
}

TEST_F(BodyTest, BodyInAPlacedFrameSumsInItsOwnAxes) {
  // A mass in the body frame gives the same record whether or not the body's owner moves; the atom
  // frame re-expresses it with the atom offset.
  ASSERT_EQ(Read("body b=body(  );\npoint c=point( 1 [m], 2 [m], 0 [m] );\n"
                 "MIC m=massPoint( c, 2 [kg] );\nbody b < ( c, m );\n"),
            0);
  bodyClassic* b = B("b");
  ASSERT_TRUE(b->UpdateMass(false));
  ExpectMIC(b->GetMIC(false), MIC(2, {1, 2, 0}, smatrix()), kRel);
  const trans offset(vector3(-1, -2, 0), Rz(kPi / 2));
  *b->GetAtomTrans() = offset;
  ExpectMIC(b->GetMIC(true), MIC(2, {-3, -1, 0}, smatrix()), kRel);
}

// A mass object given by a formula over other mass objects: 1 kg at x = 1 and 3 kg at x = 3 sum to
// 4 kg at x = 2.5 with Iyy = Izz = 1·1.5² + 3·0.5² = 3 about that centre; twice the first is 2 kg at
// x = 1. Read back after saving, the formulas give the same records.
TEST_F(BodyTest, MassObjectFromAFormula) {
  const std::string text =
      "point c1=point( 1 [m], 0 [m], 0 [m] );\npoint c2=point( 3 [m], 0 [m], 0 [m] );\n"
      "MIC m1=massPoint( c1, 1 [kg] );\nMIC m2=massPoint( c2, 3 [kg] );\n"
      "MIC sum=m1+m2;\nMIC twice=m1*2;\n";
  ASSERT_EQ(Read(text), 0);
  const MIC wantSum(4, {2.5, 0, 0}, smatrix(0, 0, 0, 3, 0, 3));
  const MIC wantTwice(2, {1, 0, 0}, smatrix());
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_NE(M("sum"), nullptr);
    ASSERT_TRUE(M("sum")->Build());
    MIC got;
    ASSERT_TRUE(M("sum")->GetMIC(got, false));
    ExpectMIC(got, wantSum, kRel);
    ASSERT_TRUE(M("twice")->Build());
    ASSERT_TRUE(M("twice")->GetMIC(got, false));
    ExpectMIC(got, wantTwice, kRel);
    if (pass == 0) {
      const std::string saved = Write();
      NewProject();
      ASSERT_EQ(Read(saved), 0);
    }
  }
}

TEST_F(BodyTest, BooleanSolidsMatchTheAnalyticDifferences) {
  // The intersection of a 2x1x1 box with a box that contains it is the small box: with 12 kg its
  // inertia must come out as the box formula's, which catches any unit slip between the library's
  // mass properties (mm) and the model (m).
  ASSERT_EQ(Read("point o=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( o );\n"
                 "solid small=box( n, 2 [m], 1 [m], 1 [m] );\nsolid big=box( n, 3 [m], 3 [m], 3 [m] );\n"
                 "solid s=intersection( small, big, mass = 12 [kg] );\n"),
            0);
  ExpectMIC(S("s")->GetMIC(), Diagonal(12, {}, 2, 5, 5), 1e-6);

  // A 2 m cube of density 1 minus a 1 m cube in its (+,+,+) corner: the difference of the two records.
  NewProject();
  ASSERT_EQ(Read("point o=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( o );\n"
                 "point q=point( 0.5 [m], 0.5 [m], 0.5 [m] );\nnode nq=nodePoint( q );\n"
                 "solid big=box( n, 2 [m], 2 [m], 2 [m] );\nsolid corner=box( nq, 1 [m], 1 [m], 1 [m] );\n"
                 "solid s=subtraction( big, corner, density = 1 [kg/m3] );\n"),
            0);
  const MIC big = Diagonal(8, {}, 16.0 / 3, 16.0 / 3, 16.0 / 3);
  const MIC corner = Diagonal(1, {0.5, 0.5, 0.5}, 1.0 / 6, 1.0 / 6, 1.0 / 6);
  ExpectMIC(S("s")->GetMIC(), big - corner, 1e-6);
  // Its solidMC stands at the centre of the remaining mass.
  ExpectVec(AsPoint(S("s")->FindChild("solidMC"))->Vector3(), (big - corner).centre, 1e-9);
}

}  // namespace
}  // namespace velto::test
