// The gravity object: the acceleration of a parallel field along its direction vector with the standard
// magnitude (vector objects stand for unit directions, so a longer vector gives the same field); a
// gravity object without a direction is refused.
#include "model/Gravity.h"
#include "model/ProjectLeast.h"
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

// Through a research a constant direction is read once; a gravity built again with another vector, and
// the next research, take the direction afresh.
TEST_F(GravityTest, AResearchTakesTheDirectionOfItsVector) {
  NewProject();
  ASSERT_EQ(Read("vector down = vector(0, 0, -1);\nvector side = vector(2, 0, 0);\ngravity g = parallel(down);"), 0);
  auto* g = dynamic_cast<GravityPar*>(Find("g"));
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->Build());
  project* p = GetCurrentProject();
  const auto along = [&](const vector3& direction) {
    vector3 acc;
    for (const vector3& at : {vector3(), vector3(5, -3, 100)}) {
      g->GetAcceleration(at, acc);
      EXPECT_NEAR(acc.x, 9.80665 * direction.x, 1e-12);
      EXPECT_NEAR(acc.y, 9.80665 * direction.y, 1e-12);
      EXPECT_NEAR(acc.z, 9.80665 * direction.z, 1e-12);
    }
  };
  p->SetFixed(true);
  ASSERT_TRUE(g->Fixation());
  along(vector3(0, 0, -1));
  g->SetParameter(0, Find("side"), false);
  ASSERT_TRUE(g->Build());
  along(vector3(1, 0, 0));
  g->Reset();
  p->SetFixed(false);
  g->SetParameter(0, Find("down"), false);
  ASSERT_TRUE(g->Build());
  p->SetFixed(true);
  ASSERT_TRUE(g->Fixation());
  along(vector3(0, 0, -1));
  g->Reset();
  p->SetFixed(false);
}

}  // namespace
}  // namespace velto::test
