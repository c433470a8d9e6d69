// Splines through knots read on demand from a source: the base `Spline` and the two sources of the
// piecewise functions — a list of point objects of the model (SplinemvkList) and two columns of a
// numeric table (SplineTable). A spline only refers to its source; the owner sets it.
#pragma once

class mvkPassport;
class Table;

class Spline {
 public:
  // The number of components of every knot value.
  explicit Spline(int dimension) : dimension(dimension) {}
  virtual ~Spline() = default;
  Spline(const Spline&) = delete;
  Spline& operator=(const Spline&) = delete;

  // Puts the source's cursor on the first knot.
  virtual void Rewind() {}

  int GetDimension() const { return dimension; }

 private:
  int dimension;
};

// Knots from the point objects at the positional parameters of a source object.
class SplinemvkList : public Spline {
 public:
  SplinemvkList() : Spline(1) {}

  void Rewind() override { cursor = 0; }

  mvkPassport* GetSource() const { return points; }
  void SetSource(mvkPassport* source) { points = source; }
  int GetCursor() const { return cursor; }

 private:
  mvkPassport* points = nullptr;  // not owned
  int cursor = 0;
};

// Knots from two columns of a table: the argument column and the value column `column`.
class SplineTable : public Spline {
 public:
  SplineTable(Table* table, int column) : Spline(1), table(table), column(column) {}

  void Rewind() override { cursor = -1; }

  Table* GetTable() const { return table; }
  void SetTable(Table* t) { table = t; }
  int GetColumn() const { return column; }
  int GetCursor() const { return cursor; }

 private:
  Table* table;  // not owned
  int column;
  int cursor = -1;
};
