// The colours the monitor windows share: their background (the colour list's entries "Monitor" and
// "FunctionMonitor") and the grid (the entry "Net"), kept with the program's settings.
//
// The dialog "MONITORCOLOR" shows them on a preview (100): "Background colour" (101) and "Grid colour"
// (102) ask for a colour and change only the preview; "Highlight the zero axes" (103) switches the
// current monitor's zero axes at once (there is nothing to switch without a monitor). OK gives every
// monitor window the new background and grid and stores them in the colour list; Cancel leaves the
// monitors as they were. As the page "MONITORCOLOR1" of a monitor's settings sheet the sheet's OK and
// Cancel do the same.
#pragma once

#include "platform/WinTypes.h"

namespace velto::monitors {

// The background of the monitor windows (white without an entry).
COLORREF MonitorBackgroundColour();
// The grid colour of the monitor pictures: the list's "Net" once colours were applied, else the plots'.
COLORREF MonitorGridColour();

INT_PTR MonitorColorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs "MONITORCOLOR" over the owner; true when applied.
bool RunMonitorColourDialog(HWND owner);

}  // namespace velto::monitors
