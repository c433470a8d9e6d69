// The vibration graph of a vibration-exposure sensor: the dialogs "ORDER_FOR_VIBR1" (kind 1: time window,
// comparison limits, exposure duration, curve form) and "ORDER_FOR_VIBR2" (kind 2: time window and curve
// form) and the monitor window they open, which shows the third-octave band spectrum of RMS acceleration
// of one measuring axis over the chosen time window on logarithmic axes (one third-octave per division
// from 0.01), with the chosen limit curves for kind 1.
//
// In journal view a sensor without samples of the axis has them read from the journalled result
// variable ("Ax", "Ay" or "Az") under a progress window for as long as the dialog is open.
//
// Kept while the program runs: the curve-form button (400 bands, 401 envelope, 402 lines; first 400) and
// the duration index (first 6). Confirming the kind-2 dialog leaves the duration alone.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

class mvkVibrationActionSen;
class Table;

namespace velto::monitors {

// The graph dialog of the sensor's `dialogAxis` (what the sensor's ShowDialogX/Y/Z open).
void ShowVibrationDialog(mvkVibrationActionSen* sensor);
INT_PTR VibrationGraphDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The graph window of one axis (0 x, 1 y, 2 z) over the time window [window[0], window[1]] in seconds
// (null: the whole record), with the limit curves of criteria {comfort, tiredness, safety} for duration
// index d (kind 1 only) and curve form 0 bands, 1 envelope, 2 lines. True when a window was filled.
bool ShowVibrationGraph(mvkVibrationActionSen* sensor, int axis, const double* window, const bool criteria[3],
                        int duration, int form);
// The rows of the record that a time window selects: the first row nearest to t0 from the first row at
// or after it (the earlier one on a tie), the last the first row at or after t1 (the final row when the
// record ends before t1). False when t0 lies after the whole record.
bool VibrationWindowRows(const Table& record, double t0, double t1, int* first, int* last);
// The curve-form button and duration index the next dialog opens with.
std::int16_t& GraphCurveForm();
std::int16_t& GraphDurationIndex();
// Lets the sensors open their dialog here.
void InstallVibrationGraph();

}  // namespace velto::monitors
