#include "model/PointerTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

namespace {

const void* Key(std::uintptr_t k) { return reinterpret_cast<const void*>(k); }

// Random inserts and erases over a small key range, so that runs of colliding entries form, grow past
// the table's wrap-around and lose members from their middle: the table must agree with a map at
// every step.
TEST(PointerTable, AgreesWithAMapThroughInsertsAndErases) {
  std::mt19937 random(7);
  for (std::uintptr_t spread : {std::uintptr_t{8}, std::uintptr_t{4096}}) {
    PointerTable<int> table;
    std::unordered_map<const void*, int> expected;
    for (int step = 0; step < 20000; ++step) {
      const void* key = Key(spread * (random() % 300));  // key 0 (null) included
      if (random() % 3 == 0) {
        EXPECT_EQ(table.Erase(key), expected.erase(key) == 1);
      } else {
        table.Insert(key) = step;
        expected[key] = step;
      }
      ASSERT_EQ(table.Size(), expected.size());
    }
    for (std::uintptr_t k = 0; k < 300; ++k) {
      const void* key = Key(spread * k);
      const auto it = expected.find(key);
      const int* got = table.Find(key);
      ASSERT_EQ(got != nullptr, it != expected.end()) << k;
      if (got) { EXPECT_EQ(*got, it->second); }
    }
  }
}

TEST(PointerTable, NewEntriesStartValueInitialised) {
  PointerTable<int> table(100000);
  EXPECT_EQ(table.Insert(Key(16)), 0);
  table.Insert(Key(16)) = 5;
  EXPECT_EQ(table.Insert(Key(16)), 5);
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_EQ(table.Find(Key(32)), nullptr);
  EXPECT_FALSE(table.Erase(Key(32)));

  // A move takes the entries and leaves the source empty and usable.
  PointerTable<int> moved = std::move(table);
  EXPECT_EQ(moved.Size(), 1u);
  ASSERT_NE(moved.Find(Key(16)), nullptr);
  EXPECT_EQ(*moved.Find(Key(16)), 5);
  EXPECT_EQ(table.Size(), 0u);  // NOLINT(bugprone-use-after-move): the moved-from table is specified
  EXPECT_EQ(table.Find(Key(16)), nullptr);
  table.Insert(Key(48)) = 1;
  EXPECT_EQ(table.Size(), 1u);
}

}  // namespace
