// The scale settings of a monitor (the page "CHOOSE_SCALE" of its settings sheet, command 2304 with page
// 4): automatic scales, the number of divisions of each axis (1..20), and linear or logarithmic axes with
// the start and the base of a logarithmic one.
//
// Controls: check box 101 (automatic scale); division edits 103 (x) and 102 (y) with up-downs 107 and
// 108, which wrap from 1 to 20 and back; radios 200/300 (x linear/logarithmic) and 201/301 (y); the base
// combos 400/401 (the entries of string 409; a text holding "/" is the cube root of 2, one that is no
// number is 2) and the start edits 500/501. The sheet's OK refuses a base not above 1 (desk 5300/59) or a
// start not above 0 (5300/58), with the message, and the sheet stays open on the page; Cancel changes
// nothing.
#pragma once

#include "plots/AxisMath.h"
#include "platform/WinTypes.h"

namespace velto::monitors {

class monitor;

struct MonitorScaleRecord {
  bool autoScale = false;
  int xDivisions = 10;
  int yDivisions = 10;
  bool xLogarithmic = false;
  bool yLogarithmic = false;
  plots::LogScaleDesc xDesc;
  plots::LogScaleDesc yDesc;
  // Set when the page took the choice (the sheet's OK with the page made).
  bool confirmed = false;
};

// The page's procedure: its PROPSHEETPAGE's lParam is the record, which the sheet's OK fills.
INT_PTR ScaleSettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Forgets the record of the page (its sheet has ended).
void EndScalePage();

// The record of the monitor's diagram as it is (the y scale of its first curve); false without a diagram.
bool ReadMonitorScale(monitor& m, MonitorScaleRecord* record);
// The record given to the monitor's diagram (the y scale to every curve) and the picture drawn again.
void ApplyMonitorScale(monitor& m, const MonitorScaleRecord& record);

}  // namespace velto::monitors
