// The font of a monitor's texts (command 2304 with page 3): the font chooser's page "MVKCHOOSEFONT1" in a
// sheet of its own over the monitor, on a record of the monitor's diagram: a face that scales with the
// window, or a full font (face and size in points) chosen in the system font dialog.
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

// Runs the page over the owner on the record; true when confirmed (the record then holds the choice).
bool RunFontDialog(HWND owner, MonitorFontRecord* record);

// The record of the monitor's diagram as it is; false without a diagram.
bool ReadMonitorFont(monitor& m, MonitorFontRecord* record);
// The record given to the monitor's diagram (and kept for the diagrams it builds later); drawn again.
void ApplyMonitorFont(monitor& m, const MonitorFontRecord& record);

}  // namespace velto::monitors
