// A new project: its root stands on a fixed node at the identity, made by the node classes.
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/geometry/Node.h"
#include "tests/bodies/BodyProjectFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using NewProjectTest = velto::test::BodyProjectFixture;

TEST_F(NewProjectTest, TheRootStandsOnAFixedNodeAtTheIdentity) {
  manager* m = NewManager();
  ASSERT_TRUE(m->New());
  project* p = m->GetProject();
  assembly* root = p->GetRoot();
  ASSERT_NE(root, nullptr);
  auto* node = dynamic_cast<mvkNodeConst*>(root->GetParameterRaw(1));
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->GetConstFlag());
  EXPECT_TRUE(node->IsFlag3()) << "the root's own objects are internal";
  const trans placement = node->GetWorldTrans();
  EXPECT_EQ(placement.origin, vector3());
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(placement.rotation(i, j), i == j ? 1.0 : 0.0) << i << j;
  // The name string, the node and the flag go into the project in this order, the root after them.
  mvkPassport* flag = root->GetParameterRaw(root->GetParameterCount() - 1);
  ASSERT_NE(dynamic_cast<mvkFLAG*>(flag), nullptr);
  std::vector<mvkPassport*> order;
  for (mvkPassport* x : velto::model::detail::Items(*p))
    if (x == root->GetParameterRaw(0) || x == node || x == flag || x == root) order.push_back(x);
  EXPECT_EQ(order, (std::vector<mvkPassport*>{root->GetParameterRaw(0), node, flag, root}));
}

}  // namespace
