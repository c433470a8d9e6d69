// The arithmetic of diagram axes: logarithmic grids (points base*ratio^k), linear scales with 1-2-5
// steps and readable tick labels, logarithmic scales and their labels, zoom steps of both kinds, and the
// straight-line value used to cut curves at the edges of a plot.
//
// Ranges are pairs {low, high}. Tick labels are texts of at most 10 characters, one per tick point
// (divisions + 1); the multiplier is the text the labels are read with ("*10(-4)", "(100000+x)", "*10"
// or empty), drawn beside the axis title.
#pragma once

#include <string>
#include <vector>

namespace velto::plots {

struct Range {
  double low = 0.0;
  double high = 1.0;
};

// A logarithmic grid: the points base*ratio^k for every integer k.
struct LogScaleDesc {
  double base = 1.0;
  double ratio = 10.0;
  int stepsPerDivision = 1;  // grid steps one division spans, rewritten by every logarithmic scaling
  double GridPoint(int n) const;
  bool IsSame(const LogScaleDesc& other) const;
};

// One axis of a diagram.
struct AxisScale {
  AxisScale(int divisions, int alignment);
  int logScale = 0;  // 1: logarithmic
  float low = 0.0f;
  float high = 1.0f;
  int divisions = 10;
  std::string name;
  int alignment = 0;  // -1 starts at the data minimum, 0 centred, +1 ends at the data maximum
  bool userScaled = false;
  bool rangeValid = false;
  std::string multiplier;
  std::string unitText;
  std::vector<std::string> tickLabels;  // divisions + 1
  bool computing = true;
  LogScaleDesc logDesc;
  // New division count with divisions + 1 cleared labels.
  void SetDivisions(int n);
};

// The width of a tick label in characters (5).
extern int g_labelWidth;

double PowInt(double x, int n);
bool IsZeroD(double x);   // |x| below the general zero (1e-12 unless the settings change it)
bool IsZeroF(float x);
// The ceiling of x when it lies less than 0.5 above x, else the floor (2.5 -> 2, -2.5 -> -3).
int NearestInt(float x);
int RoundToShort(double x);

// ===== Logarithmic grids =====
double NearestGridPoint(double ratio, double base, double value);
double GridStepUp(double value, double ratio, int n);
double GridStepDown(double value, double ratio, int n);
void FillGridPoints(double first, double ratio, int count, std::vector<double>* v);

// ===== Scales =====
// A linear scale with convenient limits for the range; labels only when makeLabels.
Range ScaleLinear(Range range, int divisions, int alignment, std::vector<std::string>* labels,
                  std::string* multiplier, bool makeLabels);
// A linear scale that covers the range (low <= min + 0.01 step, high >= max - 0.01 step); labels always.
Range FitLinear(Range range, int divisions, int alignment, std::vector<std::string>* labels,
                std::string* multiplier);
// A logarithmic scale on the grid base*ratio^k; *stepsPerDivision gets the grid steps per division.
Range ScaleLog(double ratio, double base, Range range, int divisions, std::vector<std::string>* labels,
               std::string* multiplier, int* stepsPerDivision, bool makeLabels);
// Tick labels of a logarithmic scale over the points q (every p-th point labelled, d + 1 labels).
void MakeLogTickLabels(int d, int w, int p, const std::vector<double>& q, Range range,
                       std::vector<std::string>* labels, std::string* multiplier);
// The decimal exponent of x as printed with width w + 5 and the precision.
double ExponentOf(double x, int w, int precision);

Range ScaleAxis(AxisScale& axis, Range range, bool makeLabels);
Range FitAxis(AxisScale& axis, Range range);

// ===== Zoom steps =====
Range ZoomLinearRange(Range range, int divisions, bool zoomOut);
// Returns the division count the axis has afterwards.
int ZoomLogRange(const LogScaleDesc& desc, Range range, int divisions, bool zoomOut, Range* out);
Range ZoomAxisScale(AxisScale& axis, Range range, bool zoomOut);

// ===== Scroll bars =====
// Scroll position and maximum of a logarithmic axis over the data {low, high}: the scroll range runs from
// d - 1 divisions below the grid point nearest the data's low end to the first grid point at or above its
// high end (at least 2d + 2 positions). The position counts from the start of the range to the axis's low
// end (0 when the axis starts at or below the range); the vertical form counts from the top instead.
void LogScrollRange(const AxisScale& axis, double low, double high, bool vertical, int* position, int* maximum);

// The value a at c on the straight line through (c1, a1) and (c2, a2).
double LineValueAt(double a1, double a2, double c1, double c2, double c);

}  // namespace velto::plots
