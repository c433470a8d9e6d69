// The gravity object: the acceleration of a parallel field along its direction vector with the standard
// magnitude (vector objects stand for unit directions, so a longer vector gives the same field); a
// gravity object without a direction is refused.
#include "model/Gravity.h"
#include "tests/geometry/GeometryTestSupport.h"

namespace velto::test {
namespace {

class GravityTest : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    velto::model::InstallGravityMaker();
    makers.Use("GravityPar", velto::model::GetClassMaker("GravityPar"));
  }
};

TEST_F(GravityTest, ParallelFieldFromItsVector) {
  struct Case {
    const char* text;
    double expected;
  };
  for (const Case& c : {Case{"vector d = vector(0, 0, -1);\ngravity g = parallel(d);", 9.80665},
                        Case{"vector d = vector(0, 0, -2);\ngravity g = parallel(d);", 9.80665}}) {
    SCOPED_TRACE(c.text);
    NewProject();
    ASSERT_EQ(Read(c.text), 0);
    auto* g = dynamic_cast<GravityPar*>(Find("g"));
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->Verify());
    vector3 acc;
    for (const vector3& at : {vector3(), vector3(5, -3, 100)}) {
      g->GetAcceleration(at, acc);
      EXPECT_NEAR(acc.x, 0.0, 1e-12);
      EXPECT_NEAR(acc.z, -c.expected, 1e-12);
    }
    EXPECT_EQ(g->GetDependLevel(false), 4);
  }
  GravityPar bare;
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(bare.Verify());
  ASSERT_EQ(GetInfoDesk()->GetCount(), 1);
  EXPECT_EQ(GetInfoDesk()->GetPending(0).group, 1800);
  EXPECT_EQ(GetInfoDesk()->GetPending(0).number, 2);
}

}  // namespace
}  // namespace velto::test
