// The ranges and units of a monitor's scales as the ranges-and-units list shows them, and their
// application: one row for the argument and one per vertical scale (a single row when the curves share
// one scale), each with its title, unit text, minimum and maximum.
//
// Applying takes the rows in order. A minimum or maximum that is not a number, or a maximum below the
// minimum, stops the application at that row with its desk message (the titles of the rows before it are
// already changed, nothing else). Otherwise every row's title, units and range are applied: a changed
// unit text of the same dimension converts the column's stored values (metres to millimetres multiplies
// them by 1000); the monitor takes the title given and its picture is drawn again.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <vector>

namespace velto::plots {
class TableDiagram;
}

namespace velto::monitors {

class monitor;

struct RangeRow {
  kvstring name;  // the sensor's full name, or the scale's title when the column has none
  kvstring sensor;  // the full name of the row's sensor; empty for time and for a scale of several curves
  kvstring title;
  kvstring unitText;
  kvstring minText;  // exponent notation, width 13, 5 digits
  kvstring maxText;
};

std::vector<RangeRow> ReadRangeRows(monitor& m);
// -1 when every row was applied; else the index of the row that stopped it (its desk message added).
int ApplyRangeRows(monitor& m, const std::vector<RangeRow>& rows, const kvstring& title);
// Converts diagram column `column` to the units of the text; false (desk message (5500, 8) or
// (5500, 12)) when the text is no units or another dimension.
bool ChangeColumnUnits(plots::TableDiagram& d, int column, const kvstring& text);

// The dialog "MONRANGEANDUNIT" of a monitor window: its rows in the report list 100 (name, title, unit
// text, minimum, maximum), each cell but the name edited in place where it is clicked, and the monitor's
// title (102); "Remove the curve" (121), "Up" (122) and "Down" (123) act on the selected row (the
// argument's row never moves and the last curve stays); "Close" (150) applies every row (ApplyRangeRows)
// and closes, or shows the message of the row that stopped it and selects that row. Escape and the close
// box leave without applying the rows (curves already removed or moved stay so).
INT_PTR RangeAndUnitsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the dialog for the monitor window; true when the rows were applied.
bool RunRangeAndUnitsDialog(HWND monitorWindow);

}  // namespace velto::monitors
