// The dialogs that choose what a new monitor or board shows, and the frame commands that open them.
//
// "MonitorDialog": the project's sensors (list 103); the curves chosen (list 110) and the argument
// (list 112, at most one; time when empty); radio buttons 104 (curves) and 105 (argument) say where
// "Add" (108) puts the sensor selected in 103, "Remove" (109) takes the selected entry out of the list of
// the radio chosen; the title (edit 102) and thinning (check box 400). OK fills the first monitor request
// (nothing is chosen: the dialog ends with 0); Cancel empties it.
//
// "BoardDialog": the tree-to-list dialog (texted/ObjectChoiceDialogs.h) over the measured variables of the
// project's tree (tree 103), the variables chosen (list 104), "Add" (105), "Remove" (106), the board's
// title (edit 102) and help (107).
#pragma once

#include "platform/WinTypes.h"

class mvkPassport;

namespace velto::monitors {

INT_PTR MonitorSensorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// "MonitorDialog" of a plotting command (SetPlottingCommand), on the request given as its parameter:
// the curves are chosen among the command's functions (its parameter 3), the argument in plot mode 1
// among the project's "time" and those functions, in plot mode 0 among the command's arguments (its
// parameter 0). Captioned with text 274 (mode 0) or 275 (mode 1). OK with no curve ends with 0 and leaves
// the request; in plot mode 0 without an argument chosen the command must name exactly one, which
// becomes the argument, else desk message 5400/81 is shown and the dialog stays open.
INT_PTR PlotSensorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The plotting command the next plotting dialog serves (null: none, the project's sensors are offered)
// and its plot mode (0 or 1).
void SetPlottingCommand(mvkPassport* command, int mode);
mvkPassport* PlottingCommand();

// Frame command of a new monitor: the sensor dialog, then the monitor of the choice. 0 when created or
// cancelled, 1 when the window could not be made.
int NewMonitor(HWND owner);
// The plotting commands' monitor: the sensor dialog on the second request (the plotting command's own
// dialog, titled with its caption text, while one is set), then the monitor of the choice; null when
// cancelled or failed.
HWND NewMonitorDialog(HWND owner);
// The plotting command's curve choice: its dialog in plot mode `mode` on the second request (emptied
// first and titled with text 274 in mode 0, 275 in mode 1); true when curves were chosen, which the
// request then holds (names, argument, title, pens). The command is the plotting command only while its
// dialog is open.
bool ChoosePlottedCurves(mvkPassport* command, int mode);
// Frame command of a new board: the tree-to-list dialog, then the board of the variables chosen, in list
// order, titled with the name field. False when cancelled or failed.
bool OpenBoardDialog(HWND owner);

}  // namespace velto::monitors
