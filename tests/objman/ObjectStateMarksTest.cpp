// What the Qt trees and tables are told about an object's state (the marks of its picture), and the
// filter of switchable objects, on the slider-crank example in the running program (hidden): while it is
// edited and while research runs, where a locked joint is frozen.
#include "model/ModelBridge.h"

#include "shell/ObjectMenu.h"
#include "tests/objman/SliderCrankFixture.h"
#include "tests/support/ObjectMenuClicks.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

using Marks = std::vector<std::string>;

class ObjectStateMarksTest : public velto::test::SliderCrankProject {
 protected:
  void TearDown() override {
    if (manager_ && manager_->GetProject() && manager_->GetProject()->IsFixed()) manager_->EndResearch(true);
    SliderCrankProject::TearDown();
  }
  Marks MarksOf(const char* name) {
    ObjectDescription d;
    velto::model::DescribeObject(name ? Object(name) : nullptr, &d);
    return Marks(d.marks.begin(), d.marks.end());
  }
  std::vector<std::string> Switchable() {
    std::list<mvkPassport*> out;
    velto::model::ListObjects(out, nullptr, 0, 8, -1, nullptr, 0);
    std::vector<std::string> names;
    for (mvkPassport* o : out) names.push_back(o->GetName().ToUtf8());
    return names;
  }
};

TEST_F(ObjectStateMarksTest, MarksFollowTheModelWhileEditedAndDuringResearch) {
  if (platform::IsHeadless()) GTEST_SKIP() << "the joint's menu needs a display";
  const std::vector<std::string> joints{"j1", "j2", "j3", "j4"};
  struct Case {
    const char* object;
    Marks marks;
  } edited[] = {{"base", {"body", "ground"}}, {"crankBody", {"body"}}, {"j1", {"joint"}}, {"tipX", {"sensor"}}};
  for (const Case& c : edited) EXPECT_EQ(MarksOf(c.object), c.marks) << c.object;
  EXPECT_EQ(Switchable(), joints) << "joints can be locked while the project is edited";
  manager_->SetModified(true);
  EXPECT_EQ(MarksOf(nullptr), (Marks{"assembly", "chassem"})) << "the modified project's root";

  ASSERT_TRUE(manager_->BeginResearch());
  EXPECT_EQ(Switchable(), joints) << "the joints of the running model can be locked";
  EXPECT_EQ(MarksOf("j1"), (Marks{"joint"}));
  ASSERT_TRUE(velto::test::ChooseInObjectMenu(Object("j1"), 10011)) << "the lock item of j1's menu";
  EXPECT_EQ(MarksOf("j1"), (Marks{"joint", "freeze"})) << "a locked joint is frozen";
  EXPECT_EQ(MarksOf("j2"), (Marks{"joint"}));
  ASSERT_TRUE(velto::test::ChooseInObjectMenu(Object("j1"), 10012)) << "the release item of j1's menu";
  EXPECT_EQ(MarksOf("j1"), (Marks{"joint"}));
}

}  // namespace
