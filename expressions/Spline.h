// Interpolating splines of degree three (cubic, C²) or four (quartic, C³) through knots (x_k, y_k) whose
// values are vectors of a fixed dimension. The knots are not stored in the spline: each subclass reads
// them from its source, so one algorithm serves the four sources:
//
//   SplinemvkList  the point objects at the positional parameters of a model object (piecewise functions);
//   SplineTable    two columns of a numeric Table, in SI units (table functions);
//   SplineV2       an owned list of 2-D points kept in ascending x (two-argument tables);
//   SplineN        owned arrays of vector knots (lines through points).
//
// On interval i, with t = x − x_i, component j is y_ij + B t + C t² + D t³ [+ E t⁴]. Make solves for the
// coefficients: the not-a-knot system, numbered interval by interval, is banded and solved directly in
// time linear in the knots; the periodic one goes through the sparse rank-checking solver. A system that
// cannot be solved queues desk (5200, 0). Evaluation reads the knot values from
// the source at that moment and finds its interval by bisection over the abscissas (O(log n)). Points
// before the second knot use the first interval, points at or after the last knot the last one (the end
// polynomials extrapolate); a point on an inner knot belongs to the interval that starts there.
#pragma once

#include "numerics/NVector.h"

#include <vector>

class mvkPassport;
class Table;

class Spline {
 public:
  // Spline kinds and boundary kinds of Make.
  static constexpr int kCubic = 0;
  static constexpr int kQuartic = 1;
  static constexpr int kPeriodic = 0;
  static constexpr int kNotAKnot = 1;

  // The number of components of every knot value.
  explicit Spline(int dimension);
  virtual ~Spline();
  Spline(const Spline&) = delete;
  Spline& operator=(const Spline&) = delete;

  // ===== The source =====
  virtual int GetPointCount() = 0;
  // Puts the source's cursor on the first knot.
  virtual void Rewind() = 0;
  // Copies the knot under the cursor into x and y (resized to the dimension) and advances the cursor.
  virtual void GetNextPoint(double* x, NVector* y) = 0;
  // Knot k directly (0 ≤ k < GetPointCount()): its abscissa, and component j of its value.
  virtual double GetAbscissa(int k) = 0;
  virtual double GetKnotValue(int k, int j) = 0;

  // Computes the coefficients from the current knots with kind 0 (cubic) or 1 (quartic) and boundary
  // kind 0 (periodic) or 1 (not-a-knot). False, with no coefficients left, when the linear system could
  // not be solved (desk (5200, 0)). Fewer than two knots, abscissas not strictly
  // increasing, or an unknown kind are program errors.
  bool Make(int kind, int boundaryKind);

  // The interval that holds x (see the file comment), with the abscissa and value of its first knot.
  int FindInterval(double x, double* xi, NVector* yi);

  // Component 0 and its derivatives; 0.0 while the spline has no coefficients.
  double Value(double x) { return Evaluate(0, x); }
  double dValue(double x) { return Evaluate(1, x); }
  double ddValue(double x) { return Evaluate(2, x); }
  double dddValue(double x) { return Evaluate(3, x); }
  // All components; out is set to the dimension (zeros while there are no coefficients).
  NVector& Value(double x, NVector& out) { return EvaluateAll(0, x, out); }
  NVector& dValue(double x, NVector& out) { return EvaluateAll(1, x, out); }
  NVector& ddValue(double x, NVector& out) { return EvaluateAll(2, x, out); }

  int GetDimension() const { return dimension; }
  int GetIntervalCount() const { return n; }
  int GetKind() const { return kind; }
  int GetBoundaryKind() const { return boundaryKind; }

 private:
  // Interval index of x by bisection over the knot abscissas (n ≥ 1).
  int Locate(double x);
  // Derivative `order` (0..3) of component j at t on interval i, knot value y0.
  double Polynomial(int order, int j, int i, double y0, double t) const;
  double Evaluate(int order, double x);
  NVector& EvaluateAll(int order, double x, NVector& out);

  int dimension;
  int n = 0;
  int kind = 0;
  int boundaryKind = 1;
  std::vector<double> B, C, D, E;  // component j, interval i at j*n + i; E only for the quartic kind
  NVector scratch;
};

// Knots from a sequence of point objects (sorted by x by their owner): x = the value of the point's
// parameter 0, y the value of its parameter 1.
class SplinemvkList : public Spline {
 public:
  SplinemvkList() : Spline(1) {}

  int GetPointCount() override;
  void Rewind() override { cursor = 0; }
  void GetNextPoint(double* x, NVector* y) override;
  double GetAbscissa(int k) override;
  double GetKnotValue(int k, int j) override;

  const std::vector<mvkPassport*>* GetSource() const { return points; }
  void SetSource(const std::vector<mvkPassport*>* source) { points = source; }
  int GetCursor() const { return cursor; }

 private:
  mvkPassport* Point(int k);
  const std::vector<mvkPassport*>* points = nullptr;  // not owned
  int cursor = 0;
};

// Knots from two columns of a table (SI values): the x column and the y column.
class SplineTable : public Spline {
 public:
  SplineTable(int xColumn, int yColumn) : Spline(1), xColumn(xColumn), yColumn(yColumn) {}

  int GetPointCount() override;
  void Rewind() override { cursor = -1; }
  void GetNextPoint(double* x, NVector* y) override;
  double GetAbscissa(int k) override;
  double GetKnotValue(int k, int j) override;

  Table* GetTable() const { return table; }
  void SetTable(Table* t) { table = t; }
  void SetColumns(int x, int y) {
    xColumn = x;
    yColumn = y;
  }
  int GetXColumn() const { return xColumn; }
  int GetColumn() const { return yColumn; }
  int GetCursor() const { return cursor; }

 private:
  Table* table = nullptr;  // not owned
  int xColumn;
  int yColumn;
  int cursor = -1;
};

// An owned list of 2-D points in ascending x.
class SplineV2 : public Spline {
 public:
  SplineV2() : Spline(1) {}

  int GetPointCount() override { return static_cast<int>(xs.size()); }
  void Rewind() override { cursor = 0; }
  void GetNextPoint(double* x, NVector* y) override;
  double GetAbscissa(int k) override { return xs[static_cast<std::size_t>(k)]; }
  double GetKnotValue(int k, int) override { return ys[static_cast<std::size_t>(k)]; }

  // Inserts (x, y) in ascending x; an x within ZERO of a point already there leaves the list unchanged.
  void AddPoint(double x, double y);
  void ClearPoints();

 private:
  std::vector<double> xs, ys;
  std::size_t cursor = 0;
};

// A fixed number of vector knots, set one by one with Update.
class SplineN : public Spline {
 public:
  SplineN(int count, int dimension);

  int GetPointCount() override { return count; }
  void Rewind() override { cursor = 0; }
  void GetNextPoint(double* x, NVector* y) override;
  double GetAbscissa(int k) override { return xs[static_cast<std::size_t>(k)]; }
  double GetKnotValue(int k, int j) override { return values[static_cast<std::size_t>(k)][j]; }

  // Stores knot index; an index outside 0..count−1 is a program error.
  void Update(int index, double x, const NVector& y);

 private:
  int count;
  std::vector<double> xs;
  std::vector<NVector> values;
  int cursor = 0;
};
