// Caches of precomputed values in front of a function of at most two arguments, for functions evaluated
// very often during a run (the height profile of a road): a function of no argument is one constant, a
// function that depends on one argument is tabulated on a uniform grid along it and read by linear
// interpolation (the end values hold outside the grid), a function that depends on both is passed through.
//
// The owner makes a table with CreateUniformTable (or UniformTableFunc::UpdateTable), calls Prepare when
// it wants the values computed and Value at every evaluation; new grids drop the tabulated values.
#pragma once

#include "numerics/TVector_r.h"

class function;

// One axis: n steps of `step` from start; end = start + n·step (the requested end moved up to a whole
// number of steps); lower and upper the ends widened by 1e-6.
struct UniformGrid {
  UniformGrid() = default;
  UniformGrid(double start, double requestedEnd, double step);

  unsigned n = 0;
  double start = 0.0;
  double end = 0.0;
  double step = 0.0;
  double lower = 0.0;
  double upper = 0.0;
};

class UniformTableFunc {
 public:
  explicit UniformTableFunc(function* f) : f(f) {}
  virtual ~UniformTableFunc() = default;
  UniformTableFunc(const UniformTableFunc&) = delete;
  UniformTableFunc& operator=(const UniformTableFunc&) = delete;

  virtual double TableValue(double a, double b) = 0;
  // Fills the table when it is not yet filled.
  virtual void Prepare() = 0;

  // From the table when tabulated, else the function's own value at (a, b).
  double Value(double a, double b);
  bool IsFor(function* g) const { return f == g; }
  void SetGrids(const UniformGrid& first, const UniformGrid& second);
  // The same n, and start, end and step each within 1e-6.
  bool SameGrids(const UniformGrid& first, const UniformGrid& second) const;
  bool IsTabulated() const { return tabulated; }

  // Makes *table a table for g with these grids: a new one when there is none or it is for another
  // function (none for a function of more than two arguments: false); false when its grids are already
  // these; otherwise the grids are set (values dropped) and true.
  static bool UpdateTable(function* g, const UniformGrid& first, const UniformGrid& second, UniformTableFunc** table);

 protected:
  function* f;  // not owned
  UniformGrid grids[2];
  bool gridsSet = false;
  bool tabulated = false;
};

// The class by the argument count of f (and, for a two-argument function expression, by the arguments
// it uses); null for more than two arguments.
UniformTableFunc* CreateUniformTable(function* f);

template <class T>
class UniformTableFunc_0D;

template <>
class UniformTableFunc_0D<double> : public UniformTableFunc {
 public:
  explicit UniformTableFunc_0D(function* f) : UniformTableFunc(f) {}
  double TableValue(double, double) override { return value; }
  void Prepare() override;

 private:
  double value = 0.0;
};

template <>
class UniformTableFunc_0D<TVector_r<unsigned int, double>> : public UniformTableFunc {
 public:
  explicit UniformTableFunc_0D(function* f) : UniformTableFunc(f) {}
  double TableValue(double, double) override { return 0.0; }
  void Prepare() override {}

 protected:
  TVector_r<unsigned int, double> values;
};

template <>
class UniformTableFunc_0D<TMatrix_r<unsigned int, double>> : public UniformTableFunc {
 public:
  explicit UniformTableFunc_0D(function* f) : UniformTableFunc(f) {}
  double TableValue(double, double) override { return 0.0; }
  void Prepare() override {}

 protected:
  TMatrix_r<unsigned int, double> values;
};

template <class T>
class UniformTableFunc_1D;

// Tabulated along the first argument (firstAxis) or the second.
template <>
class UniformTableFunc_1D<TVector_r<unsigned int, double>> : public UniformTableFunc_0D<TVector_r<unsigned int, double>> {
 public:
  UniformTableFunc_1D(function* f, bool firstAxis, bool second)
      : UniformTableFunc_0D(f), firstAxis(firstAxis), second(second) {}
  double TableValue(double a, double b) override;
  void Prepare() override;

 private:
  bool firstAxis;
  bool second;  // kept, not read
};

template <>
class UniformTableFunc_1D<TMatrix_r<unsigned int, double>> : public UniformTableFunc_0D<TMatrix_r<unsigned int, double>> {
 public:
  UniformTableFunc_1D(function* f, bool first, bool second) : UniformTableFunc_0D(f), first(first), second(second) {}

 private:
  bool first;
  bool second;
};

// Never tabulated: every value is the function's own.
class UniformTableFunc_2D : public UniformTableFunc_1D<TMatrix_r<unsigned int, double>> {
 public:
  explicit UniformTableFunc_2D(function* f) : UniformTableFunc_1D(f, true, true) {}
  void Prepare() override { tabulated = false; }
};
