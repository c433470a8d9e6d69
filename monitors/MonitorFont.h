// The font of a monitor's texts ("MVKCHOOSEFONT1", command 2304 with page 3): a face that scales with the
// window, or a full font (face and size in points) chosen in the system font dialog.
//
// Controls: face list 101 with the sample 102 drawn in the selected face; check box 103 (texts scale with
// the window: the face of list 101 alone); check box 104 (the full font serves the axis scales too).
// Unticking 103 opens the font dialog at once; cancelling it ticks 103 again and clears 104. OK (1 or
// 506) takes the selected face and closes; without a selection it does nothing. Cancel (2 or 507)
// changes nothing.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <string>

namespace velto::monitors {

class monitor;

struct MonitorFontRecord {
  // The face of the list (texts that scale with the window).
  kvstring faceName;
  bool autoScale = true;
  bool applyToScale = false;
  // The full font: its face ("None" until one is chosen) and its size in tenths of a point.
  std::string fontFace = "None";
  int pointTenths = 0;
};

INT_PTR FontChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the page over the owner on the record; true when confirmed (the record then holds the choice).
bool RunFontDialog(HWND owner, MonitorFontRecord* record);

// The record of the monitor's diagram as it is; false without a diagram.
bool ReadMonitorFont(monitor& m, MonitorFontRecord* record);
// The record given to the monitor's diagram (and kept for the diagrams it builds later); drawn again.
void ApplyMonitorFont(monitor& m, const MonitorFontRecord& record);

}  // namespace velto::monitors
