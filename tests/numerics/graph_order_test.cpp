// Reverse Cuthill–McKee ordering of incidence graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "numerics/GraphOrdering.h"

namespace {

// Incidence lists from edges: every edge is one connection shared by its two vertices.
void FromEdges(int n, const std::vector<std::pair<int, int>>& edges, std::vector<int>& offsets, std::vector<int>& ids) {
  std::vector<std::vector<int>> lists(static_cast<size_t>(n));
  for (size_t e = 0; e < edges.size(); ++e) {
    lists[edges[e].first].push_back(static_cast<int>(e));
    lists[edges[e].second].push_back(static_cast<int>(e));
  }
  offsets.assign(1, 0);
  ids.clear();
  for (const auto& l : lists) {
    ids.insert(ids.end(), l.begin(), l.end());
    offsets.push_back(static_cast<int>(ids.size()));
  }
  ids.push_back(-1);
}

std::vector<int> Order(int n, const std::vector<std::pair<int, int>>& edges) {
  std::vector<int> offsets, ids, order;
  FromEdges(n, edges, offsets, ids);
  IncidenceGraph g(offsets, ids);
  g.Order(order);
  return order;
}

TEST(GraphOrdering, Examples) {
  struct Case {
    int n;
    std::vector<std::pair<int, int>> edges;
    std::vector<int> order;
  };
  const Case cases[] = {
      {0, {}, {}},
      {3, {{0, 2}}, {2, 0, 1}},
      {4, {{0, 1}, {1, 2}, {2, 3}}, {3, 2, 1, 0}},
      {5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, {4, 3, 2, 0, 1}},
      // components in the order of their lowest vertex, whatever their sizes
      {5, {{1, 3}, {3, 4}, {0, 2}}, {2, 0, 1, 3, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(Order(c.n, c.edges), c.order);
}

// A component's one anchored vertex (a constraint solver's element on the ground) comes first, whichever
// end of a path it is at, and the numbering starts from the vertex farthest from it; a component
// without anchors or with several keeps the ordering it has without them.
TEST(GraphOrdering, AnchoredVerticesComeFirst) {
  struct Case {
    const char* name;
    int n;
    std::vector<std::pair<int, int>> edges;
    std::vector<char> anchored;
    std::vector<int> order;
  };
  const std::vector<std::pair<int, int>> path{{0, 1}, {1, 2}, {2, 3}};
  const Case cases[] = {
      {"path from its first vertex", 4, path, {1, 0, 0, 0}, {0, 1, 2, 3}},
      {"path from its last vertex", 4, path, {0, 0, 0, 1}, {3, 2, 1, 0}},
      {"a star from a leaf", 5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, {0, 0, 0, 1, 0}, {4, 3, 2, 0, 1}},
      {"path held at both ends: as without anchors", 4, path, {1, 0, 0, 1}, {3, 2, 1, 0}},
      {"an unanchored component keeps its order", 7, {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {5, 6}}, {0, 0, 0, 1, 0, 0, 0},
       {0, 1, 2, 3, 4, 5, 6}},
      {"a lone anchored vertex", 3, {{1, 2}}, {1, 0, 1}, {0, 2, 1}},
  };
  for (const Case& c : cases) {
    std::vector<int> offsets, ids, order;
    FromEdges(c.n, c.edges, offsets, ids);
    IncidenceGraph(offsets, ids).Order(order, c.anchored);
    EXPECT_EQ(order, c.order) << c.name;
  }
  EXPECT_EQ(Order(3, {{0, 1}, {1, 2}}), (std::vector<int>{0, 1, 2}));  // the unanchored component alone
}

TEST(GraphOrdering, SharedConnectionsMakeOneNeighbour) {
  // vertices 0 and 1 share connections 5 and 7; 1 lists 7 twice; connection 9 is held by 2 alone
  const std::vector<int> offsets{0, 2, 5, 6};
  const std::vector<int> ids{5, 7, 7, 5, 7, 9, -1};
  IncidenceGraph g(offsets, ids);
  EXPECT_EQ(g.Adjacency()[0], std::vector<int>{1});
  EXPECT_EQ(g.Adjacency()[1], std::vector<int>{0});
  EXPECT_TRUE(g.Adjacency()[2].empty());
  std::vector<int> order;
  g.Order(order);
  EXPECT_EQ(order, (std::vector<int>{1, 0, 2}));
}

int Bandwidth(int n, const std::vector<std::pair<int, int>>& edges, const std::vector<int>& place) {
  int b = 0;
  for (auto [u, v] : edges) b = std::max(b, std::abs(place[u] - place[v]));
  (void)n;
  return b;
}

TEST(GraphOrdering, ScrambledGridsGetNarrowBands) {
  std::mt19937 g(5);
  for (auto [w, h] : {std::pair{10, 10}, std::pair{30, 7}, std::pair{4, 50}}) {
    const int n = w * h;
    std::vector<int> perm(static_cast<size_t>(n));
    std::iota(perm.begin(), perm.end(), 0);
    std::shuffle(perm.begin(), perm.end(), g);
    std::vector<std::pair<int, int>> edges;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (x + 1 < w) edges.push_back({perm[y * w + x], perm[y * w + x + 1]});
        if (y + 1 < h) edges.push_back({perm[y * w + x], perm[(y + 1) * w + x]});
      }
    const std::vector<int> order = Order(n, edges);
    ASSERT_EQ(static_cast<int>(order.size()), n);
    std::vector<int> place(static_cast<size_t>(n), -1);
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(place[order[k]], -1);  // each vertex once
      place[order[k]] = k;
    }
    std::vector<int> identity(static_cast<size_t>(n));
    std::iota(identity.begin(), identity.end(), 0);
    const int scrambled = Bandwidth(n, edges, identity);
    const int ordered = Bandwidth(n, edges, place);
    EXPECT_LE(ordered, scrambled);
    EXPECT_LE(ordered, std::min(w, h) + 1);
  }
}

}  // namespace
