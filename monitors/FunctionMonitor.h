// The function monitor: an MDI child of the "FunctionMonitor" kind that draws functions of the project
// (objects of type code 120) as curves over one of their arguments, the other arguments fixed. It does
// not depend on a run: it evaluates the functions itself, 101 points (100 steps) per curve.
//
// The window holds the picture pane on the left (a 10 x 10 grid, axis labels and titles, a legend beside
// each curve) and the function viewer on the right (FuncViewer), with which the user chooses, draws and
// removes functions and shifts and zooms the axes. Ranges are kept twice: in the axis units the viewer's
// unit fields name and in SI; the horizontal range is common to all drawn functions (the first one drawn
// sets it), the vertical one grows with every function drawn.
//
// Picture coordinates: origin at the pane's lower left corner, x to the right, y upwards, one unit per
// pixel. With u = trunc(0.031 min(W, H)) and w = trunc(0.6 u) the plot area runs from L = trunc(1.5u + 7w)
// to R = trunc(W - 12w) and from D = trunc(3.7u) to T = trunc(H - 1.5u).
#pragma once

#include "desk/WindowShell.h"
#include "monitors/BackBuffer.h"
#include "plots/Easel.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class function;
class mvkPassport;

namespace velto::monitors {

class FuncViewer;

// One drawn function: the function (not owned), its free argument (1-based), the fixed argument values
// in SI and the index of its colour in FunctionColors.
struct ViewingFunction {
  function* fn = nullptr;
  int freeArgument = 1;
  std::array<double, 5> values{};
  int colour = 0;
  // Argument j's value in the current unit system, "%10.3e" followed by the unit text of its units.
  kvstring GetArgumentText(int j) const;
};

// The colours of the function monitors' curves (copied from the monitors' curve colours by every viewer).
std::array<COLORREF, 7>& FunctionColors();
// Function monitors made since the program started (never decreases).
int FunctionMonitorCount();

class mvkFunMonitor : public kvWindow, public plots::Easel {
 public:
  // A monitor drawing into the pane: no viewer, nothing drawn, ranges empty.
  explicit mvkFunMonitor(HWND pane);
  ~mvkFunMonitor() override;
  mvkFunMonitor(const mvkFunMonitor&) = delete;
  mvkFunMonitor& operator=(const mvkFunMonitor&) = delete;

  // The monitor of a function monitor window or of its picture pane; null for any other window.
  static mvkFunMonitor* Of(HWND hwnd);
  // The message table of the "FunctionMonitor" window kind.
  static const MessageWorker* KindTable();

  FuncViewer* GetViewer() const { return viewer_.get(); }
  void SetViewer(std::unique_ptr<FuncViewer> viewer);
  HWND GetPane() const { return pane_; }
  const kvstring& GetTitle() const { return title_; }
  void SetTitle(const kvstring& t) { title_ = t; }
  std::vector<std::unique_ptr<ViewingFunction>>& Drawn() { return drawn_; }

  // Ranges: in axis units, and in SI.
  double xMin = 0, xMax = 0, yMin = 1e10, yMax = -1e10;
  double xMinSI = 0, xMaxSI = 0, yMinSI = 1e10, yMaxSI = -1e10;
  // One grid division in axis units.
  double xStep = 0.1, yStep = 0.1;
  // Colour index of the last drawn function; -1 when none was drawn.
  int colourCounter = -1;
  // Unit texts of the abscissa and ordinate fields, kept while the window is not active.
  kvstring abscissaUnits, ordinateUnits;
  // Label texts of the 11 grid lines of each axis and the axes' multiplier texts.
  std::vector<std::string> xLabels, yLabels;
  std::string xMultiplier, yMultiplier;

  // Back to the empty ranges of a new monitor.
  void ResetRanges();
  // The ranges taken again from SI, changed by the command (shift and zoom buttons), made into scales of
  // 10 divisions, and drawn. False when a unit field does not read.
  bool RescaleAndRedraw(int command);
  // Draws into dc (with the output options in force), or into the pane when dc is null.
  void Draw(HDC dc);
  // The pane's picture saved under a name and format the user chooses.
  void SavePictureAs();
  // Puts the monitor's state into its viewer.
  void FillViewer();
  // The pane's painting.
  void Paint();
  // Broadcast 6037 and 6036 with the object.
  void OnObjectRemoved(mvkPassport* obj);
  void OnObjectChanged(mvkPassport* obj);

 private:
  HWND pane_ = nullptr;
  std::unique_ptr<FuncViewer> viewer_;
  std::vector<std::unique_ptr<ViewingFunction>> drawn_;
  kvstring title_;
  // The back buffer of the pane.
  BackBuffer buffer_;
};

// Frame command 1314: a new function monitor window (null when it cannot be made; the user is told).
HWND NewFunctionMonitor(HWND frame);

}  // namespace velto::monitors
