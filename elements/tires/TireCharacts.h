// What the characteristics view shows of a tire parameter set ("tireParams"): the stiffness coefficients
// and the ring share computed for display on a characteristic set of its own (so that looking never
// changes what the tire models read), the six values of the dialog, and the table of the cornering
// stiffness against the vertical load, from 0.1·F0 to 2·F0 in steps of 0.1·F0.
#pragma once

#include "elements/tires/TireParams.h"

#include <array>
#include <memory>
#include <vector>

struct TireLoadRow {
  double load = 0.0;                // [N]
  double corneringStiffness = 0.0;  // [N/deg]
};

// The windows that show a view (its dialog and its load-table window), made by the program's shell.
// Destroying them closes both windows.
class TireCharactsWindows {
 public:
  virtual ~TireCharactsWindows() = default;
  // After a change of the template: computes again and updates what is open.
  virtual void Refresh() = 0;
};

class TireCharactsView {
 public:
  static constexpr int kRows = 20;
  // The dialog's values in this order, with their display format (format letter, digits).
  static constexpr const char* kNames[6] = {"Cyp", "Cxp", "Cyr", "Cphir", "Cbetr", "kr"};

  // When dirty: the coefficients of the template's current values; valid when they could be computed
  // (then no longer dirty, and the load table filled). updated tells whether anything was computed.
  bool ComputeForView(MvkTireT& params, bool* updated);
  // A change of the template: computed again at the next look.
  void Invalidate() { dirty = true; }

  bool dirty = true;
  bool valid = false;
  StiffnessRecord coefficients;
  double kr = 0.0;
  std::array<double, 6> values{};
  std::vector<TireLoadRow> rows;
  // Set when the last computation failed for want of a ring split (model M3); range then holds the values
  // between which tireRKx would have given one.
  bool splitFailed = false;
  double range[2] = {0.0, 0.0};
  // The windows of the view; null until it is first shown.
  std::unique_ptr<TireCharactsWindows> windows;
};
