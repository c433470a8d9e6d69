// The font of a monitor's texts (the page "MVKCHOOSEFONT1" of its settings sheet, command 2304 with page
// 3), on a record of the monitor's diagram: a face that scales with the window, or a full font (face and
// size in points) chosen in the system font dialog.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <string>

struct FontSettings;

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

// The record as the font page's settings, and the page's settings as the record.
void ToFontSettings(const MonitorFontRecord& record, FontSettings* settings);
void FromFontSettings(const FontSettings& settings, MonitorFontRecord* record);
bool SameFont(const MonitorFontRecord& a, const MonitorFontRecord& b);

// The record of the monitor's diagram as it is; false without a diagram.
bool ReadMonitorFont(monitor& m, MonitorFontRecord* record);
// The record given to the monitor's diagram (and kept for the diagrams it builds later); drawn again.
void ApplyMonitorFont(monitor& m, const MonitorFontRecord& record);

}  // namespace velto::monitors
