// The objects the Qt object tree shows below an object.
#include "model/Passport.h"
#include "shell/ObjectTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<mvkPassport*> Items(saList<mvkPassport>& list) {
  std::vector<mvkPassport*> out;
  list.Rewind(1);
  for (mvkPassport* p; (p = list.Next()) != nullptr;) out.push_back(p);
  return out;
}

TEST(ObjectTree, ChildrenUsersOrLinkedByMode) {
  mvkPassport owner(500, 0, 0, -1, nullptr, false);
  mvkPassport a(501, 0, 0, -1, nullptr, false);
  mvkPassport b(501, 0, 0, -1, nullptr, false);
  mvkPassport user(502, 0, 1, -1, nullptr, false);
  owner.SetChild(&a, false);
  owner.SetChild(&b, false);
  user.SetParameter(0, &a, false);
  struct {
    mvkPassport* object;
    int mode;
    std::vector<mvkPassport*> expected;
  } cases[] = {
      {&owner, 0, {&a, &b}}, {&a, 1, {&user}}, {&a, 3, {}}, {&owner, 2, {}}, {&a, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    saList<mvkPassport> list;
    CollectRelatedObjects(list, 112, c.mode, c.object);
    EXPECT_EQ(Items(list), c.expected);
  }
  // What the list held before stays in front.
  saList<mvkPassport> shared;
  shared.Add(&user);
  CollectRelatedObjects(shared, 112, 0, &owner);
  EXPECT_EQ(Items(shared), (std::vector<mvkPassport*>{&user, &a, &b}));
  user.SetParameter(0, nullptr, false);
}

}  // namespace
