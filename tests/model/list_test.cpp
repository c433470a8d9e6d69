// List templates: shared bodies with one cursor, insertion rules, removal, lookups and lifetime.
#include "model/saList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A stand-in for a model object: identity test and order by number, and a destructor that counts.
struct ListedObj {
  explicit ListedObj(std::string n, int num = 0, int* deathCount = nullptr) : name(std::move(n)), number(num), deaths(deathCount) {}
  virtual ~ListedObj() {
    if (deaths) ++*deaths;
  }
  virtual bool IsSame(ListedObj* other) { return other == this; }
  bool IsLess(ListedObj* other) const { return number < other->number; }
  std::string name;
  int number;
  int* deaths;
};

// An object that stands for another one: its identity test answers for its target.
struct Alias : ListedObj {
  Alias(std::string n, ListedObj* of) : ListedObj(std::move(n)), target(of) {}
  bool IsSame(ListedObj* other) override { return other == this || other == target; }
  ListedObj* target;
};

}  // namespace

// Lookups in lists of ListedObj go through the virtual identity test, as lists of model objects do.
template <>
struct ListItemTraits<ListedObj> {
  static bool IsSame(ListedObj* a, ListedObj* b) { return a->IsSame(b); }
  static int Compare(ListedObj* a, ListedObj* b) { return ComparePassports(a, b); }
};

namespace {

// The items from the first node to the last, read through the links (the cursor is not used), with
// the links checked on the way.
template <class T>
std::string Names(const CommonList<T>& list) {
  std::string s;
  const ListBody* b = list.GetBody();
  const ListNode* prev = nullptr;
  int n = 0;
  for (const ListNode* node = b->first; node; node = node->next) {
    EXPECT_EQ(node->prev, prev);
    prev = node;
    ++n;
    s += static_cast<T*>(node->item)->name;
  }
  EXPECT_EQ(b->last, prev);
  EXPECT_EQ(b->count, n);
  return s;
}

std::string NameOf(ListedObj* o) { return o ? o->name : std::string("-"); }

class ListTest : public ::testing::Test {
 protected:
  ListedObj a{"a", 1}, b{"b", 2}, c{"c", 3}, x{"x", 9};

  void Fill(CommonList<ListedObj>& l) {
    l.Rewind(-1);
    for (ListedObj* o : {&a, &b, &c}) l.Add(o);
  }
};

TEST_F(ListTest, NextAndPrevWalkOnceThenStartAgain) {
  saList<ListedObj> l;
  Fill(l);
  l.Rewind(1);
  std::string walk;
  for (int i = 0; i < 5; ++i) walk += NameOf(l.Next());
  EXPECT_EQ(walk, "abc-a");

  l.Rewind(-1);
  walk.clear();
  for (int i = 0; i < 5; ++i) walk += NameOf(l.Prev());
  EXPECT_EQ(walk, "cba-c");

  l.Rewind(1);
  l.Rewind(7);  // not a valid place: nothing happens
  EXPECT_EQ(l.Current(), &a);
  l.Rewind(0);
  EXPECT_EQ(l.Current(), nullptr);
  EXPECT_EQ(l.GetCurrent(), nullptr);
}

TEST_F(ListTest, AddAndInsertAtCursorPlaceByCursor) {
  struct Case {
    int rewind;         // where the cursor is put before inserting
    bool insertBefore;  // InsertAtCursor instead of Add
    const char* expected;
  };
  const Case cases[] = {
      {0, false, "xabc"},  // no cursor: Add puts the item at the front
      {0, true, "abcx"},   // no cursor: InsertAtCursor puts it at the end
      {-1, false, "abcx"}, {-1, true, "abxc"}, {1, false, "axbc"}, {1, true, "xabc"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expected);
    saList<ListedObj> l;
    Fill(l);
    ListState st;
    l.GetState(st);
    EXPECT_EQ(st.sorted, 0);
    l.Rewind(k.rewind);
    if (k.insertBefore)
      l.InsertAtCursor(&x);
    else
      l.Add(&x);
    EXPECT_EQ(Names(l), k.expected);
    EXPECT_EQ(l.Current(), &x);  // the new node is the cursor
  }

  // Both start an empty list.
  saList<ListedObj> e1, e2;
  e1.Add(&x);
  e2.InsertAtCursor(&x);
  EXPECT_EQ(Names(e1), "x");
  EXPECT_EQ(Names(e2), "x");

  // saList::Insert follows the insert mode.
  saList<ListedObj> after, before(nullptr, 1);
  Fill(after);
  Fill(before);
  after.Rewind(1);
  before.Rewind(1);
  EXPECT_EQ(after.Insert(&x), &x);
  EXPECT_EQ(before.Insert(&x), &x);
  EXPECT_EQ(Names(after), "axbc");
  EXPECT_EQ(Names(before), "xabc");
}

TEST_F(ListTest, NewBodyStateAndArraysOfLists) {
  saList<ListedObj> l;
  ListState st;
  l.GetState(st);
  EXPECT_EQ(st.first, nullptr);
  EXPECT_EQ(st.last, nullptr);
  EXPECT_EQ(st.current, nullptr);
  EXPECT_EQ(st.count, 0);
  EXPECT_EQ(st.sorted, 1);
  EXPECT_EQ(st.shares, 0);
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(l.Next(), nullptr);
  EXPECT_EQ(l.Prev(), nullptr);
  ListedObj* out = &x;
  EXPECT_EQ(l.RemoveCurrent(out), nullptr);
  EXPECT_EQ(out, &x);

  auto arr = std::make_unique<saList<ListedObj>[]>(3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(arr[i].IsEmpty());
    EXPECT_EQ(arr[i].insertMode, 0);
    arr[i].Add(&a);
  }
  EXPECT_NE(arr[0].GetBody(), arr[1].GetBody());
}

TEST_F(ListTest, RemoveCurrent) {
  saList<ListedObj> l;
  Fill(l);

  l.Rewind(-1);  // on the last node
  ListedObj* out = nullptr;
  EXPECT_EQ(l.RemoveCurrent(out), &c);
  EXPECT_EQ(out, &c);
  EXPECT_EQ(l.GetCurrent(), nullptr);
  EXPECT_EQ(Names(l), "ab");

  out = &x;  // without a cursor nothing happens
  EXPECT_EQ(l.RemoveCurrent(out), nullptr);
  EXPECT_EQ(out, &x);
  EXPECT_EQ(l.GetCount(), 2);

  l.Rewind(1);  // on the first: the cursor moves to the following node
  EXPECT_EQ(l.RemoveCurrent(out), &a);
  EXPECT_EQ(l.Current(), &b);
  EXPECT_EQ(Names(l), "b");
  EXPECT_EQ(l.RemoveCurrent(out), &b);
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(l.GetHeadNode(), nullptr);
}

TEST_F(ListTest, ClearEmptiesWhereverTheCursorIs) {
  for (int where : {-1, 0, 1}) {
    saList<ListedObj> l;
    Fill(l);
    l.Rewind(where);
    l.Clear();
    ListState st;
    l.GetState(st);
    EXPECT_EQ(st.count, 0);
    EXPECT_EQ(st.first, nullptr);
    EXPECT_EQ(st.last, nullptr);
    EXPECT_EQ(st.current, nullptr);
    l.Add(&x);  // and it is usable afterwards
    EXPECT_EQ(Names(l), "x");
  }
}

TEST_F(ListTest, RemoveItemTakesTheFirstOccurrenceOnly) {
  saList<ListedObj> l;
  l.Rewind(-1);
  for (ListedObj* o : {&a, &b, &a, &c}) l.Add(o);

  l.Rewind(-1);  // cursor on c, elsewhere: it stays
  EXPECT_EQ(l.RemoveItem(&a), &a);
  EXPECT_EQ(Names(l), "bac");
  EXPECT_EQ(l.Current(), &c);

  l.Rewind(1);
  l.Next();  // cursor on the remaining a: it moves to the following node
  EXPECT_EQ(l.RemoveItem(&a), &a);
  EXPECT_EQ(Names(l), "bc");
  EXPECT_EQ(l.Current(), &c);

  EXPECT_EQ(l.RemoveItem(&x), &x);  // not held: nothing changes
  EXPECT_EQ(Names(l), "bc");
  EXPECT_EQ(l.Current(), &c);
}

TEST_F(ListTest, SkipLooksAroundWithoutMoving) {
  saList<ListedObj> l;
  Fill(l);
  l.Rewind(1);
  l.Next();  // cursor on b
  struct Case {
    int n;
    ListedObj* expected;
  };
  const Case cases[] = {{0, &b}, {1, &c}, {-1, &a}, {2, nullptr}, {-2, nullptr}, {5, nullptr}, {-5, nullptr}};
  for (const Case& k : cases) {
    EXPECT_EQ(l.Skip(k.n), k.expected) << k.n;
    EXPECT_EQ(l.Current(), &b);
  }
  l.Rewind(1);
  EXPECT_EQ(l.Skip(5), nullptr);  // the three-item case from the first node
  EXPECT_EQ(l.Skip(2), &c);
  l.Rewind(0);
  EXPECT_EQ(l.Skip(0), nullptr);
  EXPECT_EQ(l.Skip(1), nullptr);
  EXPECT_EQ(l.GetCurrent(), nullptr);
}

TEST_F(ListTest, GetCurrentAndSetCursorSaveAndRestore) {
  saList<ListedObj> l;
  Fill(l);
  l.Rewind(1);
  l.Next();
  ListNode* saved = l.GetCurrent();
  l.Rewind(-1);
  EXPECT_EQ(l.SetCursor(saved), saved);
  EXPECT_EQ(l.Current(), &b);
  EXPECT_EQ(l.SetCursor(nullptr), nullptr);
  EXPECT_EQ(l.Current(), nullptr);

  // A node that left the list: the cursor ends null.
  ListNode stray;
  stray.item = &x;
  l.Rewind(1);
  EXPECT_EQ(l.SetCursor(&stray), nullptr);
  EXPECT_EQ(l.GetCurrent(), nullptr);
}

TEST_F(ListTest, IsEqualComparesItemsInOrder) {
  saList<ListedObj> l1, l2, l4;
  Fill(l1);
  Fill(l2);
  l4.Add(&a);
  l4.Add(&b);

  l1.Rewind(-1);
  l2.Rewind(0);
  EXPECT_TRUE(l1.IsEqual(l2));
  EXPECT_EQ(l1.Current(), &c);  // cursors untouched
  EXPECT_EQ(l2.GetCurrent(), nullptr);

  saList<ListedObj> rev;
  rev.Rewind(-1);
  for (ListedObj* o : {&a, &c, &b}) rev.Add(o);
  EXPECT_FALSE(l1.IsEqual(rev));  // same items, other order

  // A list is not equal to a longer one that starts like it, in either direction.
  EXPECT_FALSE(l4.IsEqual(l1));
  EXPECT_FALSE(l1.IsEqual(l4));

  saList<ListedObj> shared(l1);
  EXPECT_TRUE(l1.IsEqual(shared));
  saList<ListedObj> empty1, empty2;
  EXPECT_TRUE(empty1.IsEqual(empty2));
}

TEST_F(ListTest, HandlesShareTheBodyAndOneCursor) {
  saList<ListedObj> l;
  Fill(l);
  l.Rewind(-1);

  saList<ListedObj> h = GetList(l);  // a freshly shared handle starts the shared cursor at the first node
  EXPECT_EQ(h.GetBody(), l.GetBody());
  EXPECT_EQ(l.Current(), &a);
  ListState st;
  l.GetState(st);
  EXPECT_EQ(st.shares, 1);

  EXPECT_EQ(h.Next(), &a);  // moving through one handle moves the other
  EXPECT_EQ(l.Current(), &b);
  h.Add(&x);  // changes through one handle are seen through the other
  EXPECT_EQ(Names(l), "abxc");

  {
    saList<ListedObj> copy = h;  // copying is sharing too
    EXPECT_EQ(copy.GetBody(), l.GetBody());
    EXPECT_EQ(l.Current(), &a);
    l.GetState(st);
    EXPECT_EQ(st.shares, 2);
  }
  l.GetState(st);
  EXPECT_EQ(st.shares, 1);

  // Assign shares another body and leaves its cursor alone.
  saList<ListedObj> other;
  other.Add(&c);
  other.Rewind(0);
  h.Assign(other);
  EXPECT_EQ(h.GetBody(), other.GetBody());
  EXPECT_EQ(other.GetCurrent(), nullptr);
  l.GetState(st);
  EXPECT_EQ(st.shares, 0);
  other.GetState(st);
  EXPECT_EQ(st.shares, 1);

  // Assigning a list to itself, or to another handle on its body, changes nothing.
  ListBody* body = h.GetBody();
  h = h;
  h.Assign(other);
  EXPECT_EQ(h.GetBody(), body);
  other.GetState(st);
  EXPECT_EQ(st.shares, 1);
  EXPECT_EQ(Names(h), "c");
}

TEST(ListLifetime, TheLastHandleFreesNodesButNeverItems) {
  int deaths = 0;
  std::vector<std::unique_ptr<ListedObj>> items;
  for (int i = 0; i < 3; ++i) items.push_back(std::make_unique<ListedObj>(std::string(1, char('p' + i)), i, &deaths));

  auto first = std::make_unique<saList<ListedObj>>();
  for (auto& o : items) first->Add(o.get());
  auto second = std::make_unique<saList<ListedObj>>(*first);

  first.reset();
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(Names(*second), "pqr");  // the body lives on with the other handle
  ListedObj* out = nullptr;
  second->Rewind(1);
  second->RemoveCurrent(out);
  second->RemoveItem(items[2].get());
  second.reset();  // frees the remaining node and the body (a leak checker sees the rest)
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(items[0]->name, "p");  // still alive and intact
  items.clear();
  EXPECT_EQ(deaths, 3);
}

TEST_F(ListTest, SortedListOrdersByNumberEqualNumbersFirst) {
  ListedObj one{"1", 1}, two{"2", 2}, three{"3", 3}, twoAgain{"T", 2};
  saSortList<ListedObj> s;
  for (ListedObj* o : {&three, &one, &two}) EXPECT_EQ(s.Insert(o), o);
  EXPECT_EQ(Names(s), "123");
  EXPECT_EQ(s.GetCurrent(), nullptr);  // insertion does not move the cursor
  s.Rewind(-1);
  s.Insert(&twoAgain);
  EXPECT_EQ(Names(s), "1T23");  // before the object with the equal number
  EXPECT_EQ(s.Current(), &three);
  ListState st;
  s.GetState(st);
  EXPECT_EQ(st.sorted, 1);

  // Filled from a chain: the items of the chain's nodes, sorted, and the sorted flag set.
  saList<ListedObj> unsorted;
  unsorted.Rewind(-1);
  for (ListedObj* o : {&three, &twoAgain, &one}) unsorted.Add(o);
  saSortList<ListedObj> fromChain(unsorted.GetHeadNode());
  EXPECT_EQ(Names(fromChain), "1T3");
  fromChain.GetState(st);
  EXPECT_EQ(st.sorted, 1);
  EXPECT_EQ(Names(unsorted), "3T1");
  saSortList<ListedObj> fromNothing(static_cast<ListNode*>(nullptr));
  EXPECT_TRUE(fromNothing.IsEmpty());
}

namespace {
struct Num {
  int v;
  std::string name;
  bool operator<(const Num& o) const { return v < o.v; }
};
struct Keyed {
  int key;
  std::string name;
  // Descending keys: the greater key first.
  int Compare(Keyed* other) const { return key > other->key ? -1 : (key < other->key ? 1 : 0); }
};
}  // namespace

TEST(SortedList, ItemTypesBringTheirOwnOrder) {
  // With operator<, equal values keep the order in which they came.
  Num n3{3, "3"}, n1{1, "1"}, n1b{1, "b"}, n2{2, "2"};
  saSortList<Num> s;
  for (Num* n : {&n3, &n1, &n2, &n1b}) s.Insert(n);
  EXPECT_EQ(Names(s), "1b23");

  Keyed k1{1, "1"}, k5{5, "5"}, k3{3, "3"};
  saSortList<Keyed> d;
  for (Keyed* k : {&k1, &k5, &k3}) d.Insert(k);
  EXPECT_EQ(Names(d), "531");
}

TEST_F(ListTest, StackInsertsAtTheFront) {
  saStack<ListedObj> s;
  for (ListedObj* o : {&a, &b, &c}) {
    s.Rewind(-1);
    EXPECT_EQ(s.Insert(o), o);
    EXPECT_EQ(s.Current(), o);  // the new node is the cursor
  }
  EXPECT_EQ(Names(s), "cba");
  EXPECT_EQ(s.GetCount(), 3);
}

TEST_F(ListTest, AddListAppendsAndKeepsTheCursor) {
  saList<ListedObj> l, more;
  l.Add(&a);
  l.Rewind(-1);
  l.Add(&b);
  more.Rewind(-1);
  more.Add(&c);
  more.Add(&x);
  more.Rewind(-1);  // other's cursor plays no part

  l.Rewind(1);
  l.AddList(more);
  EXPECT_EQ(Names(l), "abcx");
  EXPECT_EQ(l.Current(), &a);
  EXPECT_EQ(more.Current(), &x);

  l.AddList(l);  // a list added to itself is taken as it was
  EXPECT_EQ(Names(l), "abcxabcx");

  saList<ListedObj> empty;
  empty.AddList(more);
  EXPECT_EQ(Names(empty), "cx");
  EXPECT_EQ(empty.GetCurrent(), nullptr);

  ListedObj n2{"2", 2}, n1{"1", 1};
  saSortList<ListedObj> sorted;
  sorted.Insert(&n2);
  saList<ListedObj> src;
  src.Add(&n1);
  sorted.AddList(src);
  EXPECT_EQ(Names(sorted), "12");
}

TEST_F(ListTest, LookupsUseTheIdentityTest) {
  Alias aliasOfB{"B", &b};
  saList<ListedObj> l;
  l.Rewind(-1);
  for (ListedObj* o : {&a, static_cast<ListedObj*>(&aliasOfB), &c, &b}) l.Add(o);

  l.Rewind(1);
  EXPECT_TRUE(l.Contains(&b));  // found at the alias, which answers for b
  EXPECT_FALSE(l.Contains(&x));
  EXPECT_EQ(l.Current(), &a);  // Contains does not move the cursor

  EXPECT_TRUE(l.Find(&c));
  EXPECT_EQ(l.Current(), &c);
  EXPECT_FALSE(l.Find(&x));
  EXPECT_EQ(l.GetCurrent(), nullptr);

  // Removing while Find finds it removes every node that answers for the object.
  int rounds = 0;
  while (l.Find(&b)) {
    l.RemoveItem(&b);
    ++rounds;
  }
  EXPECT_EQ(rounds, 2);
  EXPECT_EQ(Names(l), "ac");
}

TEST(ListOfPlainItems, LookupsComparePointers) {
  // Without a specialised identity test, equal values are still different items.
  Num n1{1, "1"}, alsoOne{1, "1"};
  saList<Num> l;
  l.Add(&n1);
  EXPECT_TRUE(l.Contains(&n1));
  EXPECT_FALSE(l.Contains(&alsoOne));
  EXPECT_EQ(l.RemoveItem(&alsoOne), &alsoOne);
  EXPECT_EQ(l.GetCount(), 1);
}

}  // namespace

// A new list has no body until it is filled or shared: every reading operation answers as on an empty
// list, and a handle taken on it before it is filled shares what is added through either handle.
TEST(ListBodies, NewListsAnswerAsEmptyAndShareOnceFilled) {
  ListedObj a("a"), b("b");
  saList<ListedObj> fresh;
  EXPECT_TRUE(fresh.IsEmpty());
  EXPECT_EQ(fresh.GetCount(), 0);
  EXPECT_EQ(fresh.Next(), nullptr);
  EXPECT_EQ(fresh.Prev(), nullptr);
  EXPECT_EQ(fresh.Current(), nullptr);
  EXPECT_FALSE(fresh.Contains(&a));
  EXPECT_FALSE(fresh.Find(&a));
  EXPECT_EQ(fresh.RemoveItem(&a), &a);
  fresh.Rewind(1);
  fresh.Clear();
  ListState state;
  fresh.GetState(state);
  EXPECT_EQ(state.count, 0);
  EXPECT_EQ(state.sorted, 1);
  saList<ListedObj> other;
  EXPECT_TRUE(fresh.IsEqual(other));
  fresh.AddList(other);
  EXPECT_TRUE(fresh.IsEmpty());

  saList<ListedObj> handle(fresh);  // shares before anything is in it
  handle.AppendAtEnd(&a);
  fresh.AppendAtEnd(&b);
  EXPECT_EQ(Names(fresh), "ab");
  EXPECT_EQ(handle.GetBody(), fresh.GetBody());

  saSortList<ListedObj> sorted;
  sorted.Insert(&a);
  EXPECT_EQ(sorted.GetCount(), 1);
  saStack<ListedObj> stack;
  stack.Insert(&b);
  EXPECT_EQ(stack.Current(), &b);
}

// The order keys rise along the list through any mix of insertions and removals: at the end, at the
// front, at one place over and over (which exhausts the room between two keys again and again) and at
// random places, and they are kept, not rebuilt, once asked for.
TEST(ListOrder, KeysRiseAlongTheListThroughAnyInsertions) {
  std::vector<std::unique_ptr<Num>> items;
  auto item = [&items] {
    items.push_back(std::make_unique<Num>(Num{static_cast<int>(items.size()), ""}));
    return items.back().get();
  };
  saList<Num> l;
  auto rising = [&l] {
    std::uint64_t before = 0;
    int n = 0;
    for (const ListNode* node = l.GetHeadNode(); node; node = node->next, ++n) {
      const std::uint64_t key = l.OrderOf(node);
      if (key <= before) return ::testing::AssertionFailure() << "node " << n << " key " << key << " after " << before;
      before = key;
    }
    return ::testing::AssertionSuccess();
  };
  for (int i = 0; i < 100; ++i) l.AppendAtEnd(item());
  ASSERT_TRUE(rising());
  // At the end, at the front and 5,000 times before one node.
  for (int i = 0; i < 100; ++i) l.AppendAtEnd(item());
  for (int i = 0; i < 100; ++i) l.LinkBefore(new ListNode{item(), nullptr, nullptr}, l.GetHeadNode());
  ListNode* fixed = l.NodeOf(items[150].get());
  for (int i = 0; i < 5000; ++i) l.LinkBefore(new ListNode{item(), nullptr, nullptr}, fixed);
  ASSERT_TRUE(rising());
  // Each new node after the one before it, so always between the same node and the last one placed.
  l.Find(items[20].get());
  for (int i = 0; i < 5000; ++i) l.Add(item());
  ASSERT_TRUE(rising());
  EXPECT_GT(l.OrderSpreads(), 0u);
  // Random removals and insertions at random places.
  std::uint32_t draw = 12345;
  auto next = [&draw](int n) {
    draw = draw * 1664525u + 1013904223u;
    return static_cast<int>((draw >> 8) % static_cast<std::uint32_t>(n));
  };
  for (int i = 0; i < 4000; ++i) {
    ListNode* at = l.GetHeadNode();
    for (int k = next(l.GetCount()); k > 0; --k) at = at->next;
    if (i % 3 == 0) {
      l.RemoveItem(static_cast<Num*>(at->item));
    } else {
      l.LinkBefore(new ListNode{item(), nullptr, nullptr}, at);
    }
  }
  EXPECT_EQ(l.GetCount(), 10300 - 1334 + 2666);
  EXPECT_TRUE(rising());
  l.Clear();
  l.AppendAtEnd(items[0].get());
  l.AppendAtEnd(items[1].get());
  EXPECT_LT(l.OrderOf(l.GetHeadNode()), l.OrderOf(l.GetHeadNode()->next));
}
