// The pens of a monitor's curves as the pen dialog edits them.
//
// PenTable (one for the program): an entry per curve and one more, the last, for the argument; each has
// a label and a pen. Whoever opens the pen dialog fills it (Init, SetName for every entry, SetPen for
// the entries whose pens are to be shown), runs the dialog, reads the pens on success and always ends
// with Free. A table whose pens were never set shows the default pens: curve m the curve colour m mod 7,
// the argument colour 0, solid, the thinnest width.
//
// The dialog "SelectMonitorPen": the entries (list 101), a sample of the selected pen (602), its line
// style (radio buttons 310 solid .. 314 dash-dot-dot), its colour (200, the colour dialog), its width in
// steps of 0.25 mm from 0.25 to 1.50 (read-only edit 500 and up-down 501, which wraps at both ends), and
// "Use for all curves" (700): the selected width for every pen and for the default pens of new monitors.
// A width that is none of the six steps is shown and kept as 0.25 mm. OK copies the working pens into
// the table; Cancel leaves the table as it was. As the page "SELECTMONITORPEN1" of a monitor's settings
// sheet the sheet's OK and Cancel do the same.
#pragma once

#include "kvcore/kvstring.h"
#include "monitors/MonitorRequest.h"

#include <vector>

namespace velto::monitors {

class PenTable {
 public:
  static PenTable& Get();

  void Init(int n);
  void SetName(int i, const kvstring& name);
  void SetPen(int i, const MonitorPen& pen);
  // The chosen pens; empty when there are none.
  const std::vector<MonitorPen>& GetPens() const { return pens_; }
  void Free();

  int Count() const { return static_cast<int>(pens_.size()); }
  const kvstring& Name(int i) const { return names_[static_cast<std::size_t>(i)]; }
  bool DefaultsPending() const { return defaultsPending_; }
  std::vector<MonitorPen>& Work() { return work_; }
  int& Current() { return current_; }
  // The pens as a dialog starts with them (the default pens when none were set).
  void BeginWork();
  void EndWork(bool keep);

 private:
  std::vector<MonitorPen> pens_;
  std::vector<kvstring> names_;
  std::vector<MonitorPen> work_;
  int current_ = 0;
  bool defaultsPending_ = true;
};

// The width steps of the pen dialog: position 0..5 for 0.25..1.50 mm; -1 for any other width.
int PenWidthPosition(double widthMm);

INT_PTR MonitorPenDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs "SelectMonitorPen" over the owner on the pen table; true when confirmed.
bool RunPenDialog(HWND owner);

// A picture the monitors' dialogs draw themselves (a pen's sample, the colours' preview): a child window of
// the class, with the id, over the place the dialog's template keeps for it (the control placeId, hidden),
// or at `fallback` (dialog coordinates) when the template has no such place.
HWND MakeDrawnPicture(HWND dialog, int placeId, RECT fallback, const char* windowClass, int id);

}  // namespace velto::monitors
