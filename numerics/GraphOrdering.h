// Reverse Cuthill–McKee ordering of a graph given by incidence lists, component by component.
//
// Each vertex lists the numbers of its connections (offsets[v] … offsets[v + 1] − 1 into ids, ids ending
// with one extra −1); two vertices are neighbours when they share a connection. IncidenceGraph::Order
// returns the new order: entry k is the vertex that takes place k. Components come out in the order of
// their lowest vertex, each numbered by reverse Cuthill–McKee from a vertex of large eccentricity.
//
// Anchored vertices (optional, one flag per vertex) change the start of a component that holds exactly
// one of them: the start is then a vertex farthest from it (of least degree in the last level of a
// search from it), so that the reversed numbering puts the anchored vertex at the front (first along a
// path) and the start last. A factorisation in that order meets the anchored rows early: the
// constraint solvers anchor the elements on the ground, and an open mechanism held by one of them,
// taken last, would weigh its rows against the whole mechanism (for a long chain a pivot some 1e-14 of
// its diagonal value at 10,000 links). A component anchored more than once closes loops through the
// ground, whose redundant rows the solvers regularise whatever the order: it keeps the order it has
// without anchors.
#pragma once

#include <utility>
#include <vector>

class GraphComponent {
 public:
  // The component of the given global vertices (ascending), with the graph's global adjacency.
  GraphComponent(const std::vector<int>& globals, const std::vector<std::vector<int>>& adjacency);

  void Order(std::vector<int>& order);
  void FindStart(int& start);
  // The component's anchored local vertices (see IncidenceGraph).
  void SetAnchors(std::vector<int> anchors) { anchors_ = std::move(anchors); }
  void Number(int start, std::vector<int>& order);

  const std::vector<int>& GlobalNumbers() const { return globalNumbers_; }
  int Start() const { return start_; }

 private:
  int Size() const { return static_cast<int>(globalNumbers_.size()); }
  int Degree(int v) const { return offsets_[v + 1] - offsets_[v]; }
  void SetVisited(int v);
  void ClearVisited();
  int BuildLevels(int root);  // the depth
  int LastLevelChoice(int depth) const;

  std::vector<int> globalNumbers_;
  std::vector<int> offsets_;
  std::vector<int> adjacency_;
  std::vector<int> localNumbers_;
  std::vector<bool> visited_;
  int visitedCount_ = 0;
  std::vector<int> levelStarts_;
  std::vector<int> visitList_;
  int start_ = 0;
  std::vector<int> anchors_;
};

class IncidenceGraph {
 public:
  IncidenceGraph(const std::vector<int>& offsets, const std::vector<int>& ids);
  // With anchored (one flag per vertex, or empty), see the file comment.
  void Order(std::vector<int>& order, const std::vector<char>& anchored = {});

  const std::vector<std::vector<int>>& Adjacency() const { return adjacency_; }

 private:
  std::vector<int> offsets_;
  std::vector<int> ids_;
  std::vector<int> vertices_;
  std::vector<std::vector<int>> adjacency_;
  std::vector<bool> visited_;
  int visitedCount_ = 0;
  int n_ = 0;
  std::vector<GraphComponent> components_;
};
