// The settings of a monitor (command 2304) as one property sheet over the monitor window, captioned with
// text 144, of four pages: the colours of the monitor windows ("MONITORCOLOR1"), the pens of the curves
// and of the argument ("SELECTMONITORPEN1"), the font ("MVKCHOOSEFONT1") and the scales
// ("CHOOSE_SCALE"). The sheet opens on the page given (1..4; any other: the pens). Its OK gives the
// pens, the font and the scales chosen to the diagram and draws it again (the colour page applies the
// colours to every monitor itself); Cancel changes nothing.
#pragma once

#include "platform/WinTypes.h"

namespace velto::monitors {

class monitor;

// True when the sheet ended with OK.
bool RunMonitorSettings(HWND window, monitor& m, int startPage);

}  // namespace velto::monitors
