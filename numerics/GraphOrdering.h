// Reverse Cuthill–McKee ordering of a graph given by incidence lists, component by component.
//
// Each vertex lists the numbers of its connections (offsets[v] … offsets[v + 1] − 1 into ids, ids ending
// with one extra −1); two vertices are neighbours when they share a connection. IncidenceGraph::Order
// returns the new order: entry k is the vertex that takes place k. Components come out in the order of
// their lowest vertex, each numbered by reverse Cuthill–McKee from a vertex of large eccentricity.
#pragma once

#include <vector>

class GraphComponent {
 public:
  // The component of the given global vertices (ascending), with the graph's global adjacency.
  GraphComponent(const std::vector<int>& globals, const std::vector<std::vector<int>>& adjacency);

  void Order(std::vector<int>& order);
  void FindStart(int& start);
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
};

class IncidenceGraph {
 public:
  IncidenceGraph(const std::vector<int>& offsets, const std::vector<int>& ids);
  void Order(std::vector<int>& order);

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
