// Light tables of a function of one (IST1) and two (IST2) arguments on ascending grids whose steps may
// grow along the axis, read by linear (bilinear) interpolation and extrapolated with the end cells. A grid
// made by BuildGrowingGrid with linearly (kind 1) or quadratically (kind 2) growing steps finds the cell of
// an argument by a closed formula; any other grid (kind −1) by bisection. Around them: inversion,
// composition, forcing monotonic lines and smoothing short oscillations, which the tire characteristics
// use. Every failure is a program error with the text given at the operation.
#pragma once

#include <vector>

// Writes the points of a grid from a to b whose k-th step is k·l (linear) or k²·m (quadratic) and whose
// first step is at most c·(b − a); an empty grid when b − a is zero.
void BuildGrowingGrid(double a, double b, double c, bool linear, std::vector<double>* grid);

// The cell p (0..n−2) of x on an ascending grid of n ≥ 2 points of the given kind.
int GridCell(const std::vector<double>& grid, short kind, double x);

class IST1 {
 public:
  IST1() = default;

  double GetValue(double x) const;
  // This table becomes the inverse function of source (sorted, repeated arguments collapsed).
  void InverseInit(const IST1& source);
  // One smoothing pass over short runs of alternating curvature (at least three points).
  void TestAndAverageFunctionSign(double factor, bool* changed, double tolerance);
  int RepeatAverageFunctionSign(unsigned count, double factor);
  // A growing grid from start to end (only when end > start); the values are not sized.
  void SetGrid(double start, double end, double fraction, bool linear);

  int n = 0;
  std::vector<double> grid;
  std::vector<double> values;
  short kind = -1;
};

class IST2 {
 public:
  IST2() = default;

  double GetValue(double x, double y) const;
  void InverseInit(bool byFirst, const IST2& source);
  // C(x, y) = A(B(x, y), y) with flag, else A(x, B(x, y)).
  void SuperpositionInit(bool flag, const IST2& a, const IST2& b);
  bool MakeMonotonic(bool alongX, bool increasing);
  void TestAndAverageFunctionSign(bool alongX, double factor, bool* changed, double tolerance);
  void RepeatAverageFunctionSign(unsigned count, double factor);
  void SetGrid(bool xAxis, double start, double end, double fraction, bool linear);
  // Sizes the values to nx × ny (zeros).
  void SizeValues();

  double& At(int i, int k) { return values[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]; }
  double At(int i, int k) const { return values[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]; }

  int nx = 0;
  int ny = 0;
  std::vector<double> xGrid;
  std::vector<double> yGrid;
  std::vector<std::vector<double>> values;  // values[i][k] at (x_i, y_k)
  short xKind = -1;
  short yKind = -1;
};
