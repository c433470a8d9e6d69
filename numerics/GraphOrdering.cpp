#include "numerics/GraphOrdering.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

// ---- graph --------------------------------------------------------------------------------------------

IncidenceGraph::IncidenceGraph(const std::vector<int>& offsets, const std::vector<int>& ids)
    : offsets_(offsets), ids_(ids) {
  n_ = offsets_.empty() ? 0 : static_cast<int>(offsets_.size()) - 1;
  vertices_.resize(static_cast<size_t>(n_));
  for (int v = 0; v < n_; ++v) vertices_[v] = v;
  visited_.assign(static_cast<size_t>(n_), false);
  // Vertices holding each connection (negative numbers match nothing).
  std::unordered_map<int, std::vector<int>> holders;
  for (int v = 0; v < n_; ++v)
    for (int k = offsets_[v]; k < offsets_[v + 1]; ++k)
      if (ids_[k] >= 0) {
        std::vector<int>& h = holders[ids_[k]];
        if (h.empty() || h.back() != v) h.push_back(v);
      }
  adjacency_.assign(static_cast<size_t>(n_), {});
  for (int v = 0; v < n_; ++v) {
    std::vector<int>& adj = adjacency_[v];
    for (int k = offsets_[v]; k < offsets_[v + 1]; ++k) {
      if (ids_[k] < 0) continue;
      for (int u : holders[ids_[k]])
        if (u != v) adj.push_back(u);
    }
    std::sort(adj.begin(), adj.end());
    adj.erase(std::unique(adj.begin(), adj.end()), adj.end());
  }
}

void IncidenceGraph::Order(std::vector<int>& order, const std::vector<char>& anchored) {
  order.clear();
  components_.clear();
  visited_.assign(static_cast<size_t>(n_), false);
  visitedCount_ = 0;
  int lowest = 0;
  while (visitedCount_ < n_) {
    while (visited_[lowest]) ++lowest;
    std::vector<int> members;
    std::vector<int> stack;
    visited_[lowest] = true;
    ++visitedCount_;
    members.push_back(lowest);
    for (int u : adjacency_[lowest])
      if (!visited_[u]) stack.push_back(u);
    while (!stack.empty() && visitedCount_ < n_) {
      const int v = stack.back();
      stack.pop_back();
      if (visited_[v]) continue;
      visited_[v] = true;
      ++visitedCount_;
      members.push_back(v);
      for (int u : adjacency_[v])
        if (!visited_[u]) stack.push_back(u);
    }
    std::sort(members.begin(), members.end());
    std::vector<int> anchors;
    if (!anchored.empty())
      for (int i = 0; i < static_cast<int>(members.size()); ++i)
        if (anchored[members[i]]) anchors.push_back(i);
    components_.emplace_back(members, adjacency_);
    components_.back().SetAnchors(std::move(anchors));
  }
  for (GraphComponent& c : components_) {
    std::vector<int> local;
    c.Order(local);
    for (int l : local) order.push_back(c.GlobalNumbers()[l]);
  }
}

// ---- component ----------------------------------------------------------------------------------------

GraphComponent::GraphComponent(const std::vector<int>& globals, const std::vector<std::vector<int>>& adjacency)
    : globalNumbers_(globals) {
  const int m = Size();
  const int largest = m > 0 ? globals.back() : -1;
  localNumbers_.assign(static_cast<size_t>(largest + 1), -1);
  for (int i = 0; i < m; ++i) localNumbers_[globals[i]] = i;
  offsets_.assign(static_cast<size_t>(m) + 1, 0);
  for (int i = 0; i < m; ++i) {
    for (int g : adjacency[globals[i]])
      if (g <= largest && localNumbers_[g] >= 0) adjacency_.push_back(localNumbers_[g]);
    offsets_[i + 1] = static_cast<int>(adjacency_.size());
  }
  adjacency_.push_back(-1);
  visited_.assign(static_cast<size_t>(m), false);
  levelStarts_.reserve(static_cast<size_t>(m) + 1);
  visitList_.reserve(static_cast<size_t>(m));
}

void GraphComponent::SetVisited(int v) {
  if (!visited_[v]) {
    visited_[v] = true;
    ++visitedCount_;
  }
}

void GraphComponent::ClearVisited() {
  std::fill(visited_.begin(), visited_.end(), false);
  visitedCount_ = 0;
}

int GraphComponent::BuildLevels(int root) {
  const int m = Size();
  visitList_.assign(1, root);
  levelStarts_.assign({0, 1});
  ClearVisited();
  SetVisited(root);
  int depth = 1;
  while (visitedCount_ < m && depth < m) {
    const int from = levelStarts_[depth - 1], to = levelStarts_[depth];
    for (int p = from; p < to; ++p) {
      const int v = visitList_[p];
      for (int a = offsets_[v]; a < offsets_[v + 1]; ++a) {
        const int u = adjacency_[a];
        if (!visited_[u]) {
          SetVisited(u);
          visitList_.push_back(u);
        }
      }
    }
    if (static_cast<int>(visitList_.size()) == to) break;  // nothing more reachable
    levelStarts_.push_back(static_cast<int>(visitList_.size()));
    ++depth;
  }
  ClearVisited();
  return depth;
}

int GraphComponent::LastLevelChoice(int depth) const {
  int best = -1;
  for (int p = levelStarts_[depth - 1]; p < levelStarts_[depth]; ++p) {
    const int v = visitList_[p];
    if (best < 0 || Degree(v) < Degree(best)) best = v;
  }
  return best;
}

void GraphComponent::FindStart(int& start) {
  const int m = Size();
  if (start < 0 || start >= m) start = 0;
  int h = BuildLevels(start);
  int x = LastLevelChoice(h);
  // The candidate after x depends on x alone, so once a candidate comes back the search only cycles
  // (on a path it swaps the two ends up to m times): the start it would end on is taken from the cycle.
  std::vector<int> seenAt(static_cast<size_t>(m), -1);
  std::vector<int> tried;
  for (int rep = 0; rep < m; ++rep) {
    if (const int first = seenAt[x]; first >= 0) {
      const int cycle = rep - first;
      start = tried[first + (m - 1 - first) % cycle];
      break;
    }
    seenAt[x] = rep;
    tried.push_back(x);
    const int h2 = BuildLevels(x);
    if (h2 < h) break;
    start = x;
    h = h2;
    x = LastLevelChoice(h2);
  }
}

void GraphComponent::Number(int start, std::vector<int>& order) {
  const int m = Size();
  order.assign(static_cast<size_t>(m), 0);
  order[0] = start;
  int k = 1;
  ClearVisited();
  SetVisited(start);
  auto candidates = [&](int v) {
    std::vector<std::pair<int, int>> list;  // (key, vertex)
    for (int a = offsets_[v]; a < offsets_[v + 1]; ++a) {
      const int u = adjacency_[a];
      if (visited_[u]) continue;
      int key = 0;
      for (int b = offsets_[u]; b < offsets_[u + 1]; ++b)
        if (!visited_[adjacency_[b]]) ++key;
      list.push_back({key, u});
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> out;
    out.reserve(list.size());
    for (const auto& p : list) {
      out.push_back(p.second);
      SetVisited(p.second);
    }
    return out;
  };
  std::vector<std::vector<int>> queue;
  queue.push_back(candidates(start));
  for (size_t front = 0; front < queue.size() && k < m; ++front) {
    const std::vector<int> list = queue[front];
    for (int v : list) {
      order[k++] = v;
      queue.push_back(candidates(v));
    }
  }
  std::reverse(order.begin(), order.end());
}

void GraphComponent::Order(std::vector<int>& order) {
  if (Size() == 1) {
    order.assign(1, 0);
    return;
  }
  int start = 0;
  if (anchors_.size() != 1 || Size() == 1)
    FindStart(start);
  else
    start = LastLevelChoice(BuildLevels(anchors_[0]));
  start_ = start;
  Number(start, order);
}
