// The rings of named nodes: the order nodes are found and walked in, removal at each place of the ring
// (the ring stays closed, an emptied list has both words null), and the deletion of every node.
#include "desk/NamedLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A node that counts its deletions.
class CountedNode : public listElement {
 public:
  CountedNode(const char* text, int* deleted) : deleted_(deleted) { name = kvstring(text); }
  ~CountedNode() override { ++*deleted_; }

 private:
  int* deleted_;
};

std::vector<std::string> Walk(const listElementList& list) {
  std::vector<std::string> names;
  listElementIterator it;
  it.Init(list);
  while (listElement* node = it.Next()) names.emplace_back(node->name.c_str());
  return names;
}

// Whether the last node links back to the first (or both words are null).
bool Closed(const listElementList& list) {
  if (!list.first || !list.last) return !list.first && !list.last;
  return list.last->next == list.first;
}

TEST(NamedLists, PrependedNodesAreFoundAndWalkedNewestFirst) {
  int deleted = 0;
  listElementList list;
  list.Prepend(nullptr);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.FindByName(kvstring("A")), nullptr);
  auto* a = new CountedNode("A", &deleted);
  list.Prepend(a);
  EXPECT_EQ(list.first, a);
  EXPECT_EQ(list.last, a);
  EXPECT_EQ(a->next, a) << "a single node links to itself";
  list.Prepend(new CountedNode("B", &deleted));
  list.Prepend(new CountedNode("C", &deleted));
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(Closed(list));
  EXPECT_EQ(list.FindByName(kvstring("A")), a);
  EXPECT_EQ(list.FindByName(kvstring("a")), nullptr) << "names are compared case-sensitively";
  list.DeleteAll();
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  list.DeleteAll();
  EXPECT_EQ(deleted, 3) << "an empty list deletes nothing";
}

// Each place a node can be taken from: the list that is left, in walking order, still a closed ring;
// the node comes back unlinked and undeleted.
TEST(NamedLists, RemovingANodeKeepsTheRingClosed) {
  struct Case {
    std::vector<const char*> prepended;
    const char* removed;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {{"A", "B", "C"}, "A", {"C", "B"}},  // the last node: its predecessor becomes the last
      {{"A", "B", "C"}, "C", {"B", "A"}},  // the first node
      {{"A", "B", "C"}, "B", {"C", "A"}},  // a middle one
      {{"A"}, "A", {}},                    // the only node: both words null
      {{"A", "B"}, "Z", {"B", "A"}},       // no such name: nothing removed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    int deleted = 0;
    listElementList list;
    for (const char* n : c.prepended) list.Prepend(new CountedNode(n, &deleted));
    listElement* removed = list.RemoveByName(kvstring(c.removed));
    EXPECT_EQ(Walk(list), c.left);
    EXPECT_TRUE(Closed(list));
    EXPECT_EQ(list.Count(), static_cast<int>(c.left.size()));
    if (c.left.size() == c.prepended.size()) {
      EXPECT_EQ(removed, nullptr);
    } else {
      ASSERT_NE(removed, nullptr);
      EXPECT_EQ(std::string(removed->name.c_str()), c.removed);
      EXPECT_EQ(removed->next, nullptr);
      EXPECT_EQ(list.FindByName(kvstring(c.removed)), nullptr);
      delete removed;
    }
    list.DeleteAll();
    EXPECT_EQ(deleted, static_cast<int>(c.prepended.size()));
  }
}

}  // namespace
