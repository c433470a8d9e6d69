// The constraint-reaction solvers' scalar sparse matrix: a row count and, per row, a singly linked list
// of elements {value, column, next} in ascending column order, each column at most once.
//
// This is the least form the numerics need (the block matrix reads it through PatternFromRows and
// FillFromRows); the simulation kernel's reaction solvers own and grow it. Elements are owned by the
// matrix and freed with it or by Clear.
#pragma once

#include <cstddef>
#include <vector>

struct SMatrixElem {
  double value = 0.0;
  int column = 0;
  SMatrixElem* next = nullptr;
};

class SMatrix {
 public:
  SMatrix() = default;
  explicit SMatrix(int rows) { SetRows(rows); }
  ~SMatrix() { Clear(); }
  SMatrix(const SMatrix&) = delete;
  SMatrix& operator=(const SMatrix&) = delete;

  int RowCount() const { return static_cast<int>(heads_.size()); }
  const SMatrixElem* Head(int row) const { return heads_[static_cast<std::size_t>(row)]; }

  // Empties the matrix and gives it `rows` empty rows.
  void SetRows(int rows) {
    Clear();
    heads_.assign(static_cast<std::size_t>(rows), nullptr);
    tails_.assign(static_cast<std::size_t>(rows), nullptr);
  }
  // Appends an element at the end of a row; the caller keeps the columns ascending.
  void Append(int row, int column, double value) {
    SMatrixElem* e = new SMatrixElem{value, column, nullptr};
    SMatrixElem*& tail = tails_[static_cast<std::size_t>(row)];
    if (tail)
      tail->next = e;
    else
      heads_[static_cast<std::size_t>(row)] = e;
    tail = e;
  }
  void Clear() {
    for (SMatrixElem* h : heads_)
      while (h) {
        SMatrixElem* n = h->next;
        delete h;
        h = n;
      }
    heads_.clear();
    tails_.clear();
  }

 private:
  std::vector<SMatrixElem*> heads_;
  std::vector<SMatrixElem*> tails_;
};
