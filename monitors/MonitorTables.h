// The tables a monitor shows besides its own: the choice of one of the tables drawn over the plot for a
// table viewer ("TABLEARRAY", command 2327), a text table (*.tbl) read from a file and drawn over the
// plot (2333), and curve picking (2334..2337): the curve of the active axis (2334, 2336) or all curves
// (2335, 2337) handed to the monitor clicked next.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <string>

class Table;

namespace velto::monitors {

// The line of a table in the choice: the name of its column 1, or for three columns and more that name,
// " ... " and the name of its last column.
std::string TableChoiceLine(const Table& table);
INT_PTR ChooseTableDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Command 2327: the choice over the monitor window; the table chosen opens in a table viewer.
void ChooseMonitorTable(HWND window);

// Reads a text table file (read only); false when it does not read or has no value column.
bool ReadTableFile(const kvstring& fileName, Table& table);
// A text table file dropped on the monitor `window`: read and drawn over the plot; false, with nothing
// changed, when it does not read or its argument has another dimension than the plot's.
bool DrawTableFile(HWND window, const kvstring& fileName);

// Command 2333: a file of the "tbl" kind asked for (another kind is refused with a message and asked
// for again), read, and drawn over the plot when its argument has the dimension of the plot's.
void OpenTableIntoMonitor(HWND window);

// Commands 2334..2337 from the menu (value the command), or -2334 / -2336 from a click with Ctrl / Shift
// held in the monitor's picture. Any picking under way is ended first.
void StartCurvePicking(HWND window, int value);
// The picking's cursor update (CurveDrag::TrackCursor): false when none is under way, or when one begun
// by a click ends because its key or the left button was let go.
bool TrackCurvePicking();
// Ends the picking under way (Escape in a monitor; nothing when none is).
void EndCurvePicking();
bool CurvePickingActive();
// The command value of the picking under way (0 when none).
int CurvePickingValue();
// A left button pressed (down) or released in the picture of the monitor `window` while picking, at a
// screen point: hands the curves to the monitor clicked, when it is another one, and ends the picking.
// True when the click belonged to the picking.
bool CurvePickingClick(HWND window, bool down, POINT screen);

}  // namespace velto::monitors
