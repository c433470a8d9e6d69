// Child dialogs: tool bars and panels that sit inside a window (above a monitor's diagram, in a 3-D
// view, in viewers) are modeless dialogs owned by a ChildDialog, which binds the dialog to its message
// table through one shared dialog procedure. Every live child dialog is in one program-wide list, in
// creation order. MonitorBar is the child dialog that carries the tool bar of a monitor window.
#pragma once

#include "platform/WinControls.h"
#include "desk/WindowShell.h"

class ChildDialog {
 public:
  // The object joins the list first; then the dialog is made from the template with ChildDialogProc.
  ChildDialog(HINSTANCE resources, const char* templateName, HWND parent, const MessageWorker* table, LPARAM parameter);
  // Leaves the list; the window itself is destroyed by its parent.
  virtual ~ChildDialog();
  ChildDialog(const ChildDialog&) = delete;
  ChildDialog& operator=(const ChildDialog&) = delete;

  virtual void Resize(int width, int height) {}
  virtual void Update() {}

  HWND GetWindow() const { return window_; }
  const MessageWorker* GetTable() const { return table_; }

 private:
  friend ChildDialog* FindChildDialog(HWND hwnd);
  HWND window_ = nullptr;
  const MessageWorker* table_ = nullptr;
};

// The list entry with that dialog window; when none has it, the first entry that has a table and no
// window yet is bound to this window (this is how the messages sent while the dialog is being made find
// their object); null otherwise.
ChildDialog* FindChildDialog(HWND hwnd);
// Walks the object's table and lets it update itself; keeps the window that holds a focused bar looking
// active. The handler's result when one ran, else FALSE.
INT_PTR ChildDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class MonitorBar;

// What the monitor bar asks of its monitor: the window object of a monitor window implements it.
class MonitorBarHost {
 public:
  virtual ~MonitorBarHost() = default;
  virtual void SetMonitorBar(MonitorBar* bar) = 0;
  // Display modes 1 to 4.
  virtual void SetDisplayMode(int mode) = 0;
  // The diagram's step setting, its three-state setting (0 none, 1 first, 2 second) and its options.
  virtual int GetStep() const = 0;
  virtual void SetStep(int step) = 0;
  virtual int GetThreeState() const = 0;
  virtual void SetThreeState(int state) = 0;
  // Toggles the option of button 211 (no redraw) or 212; answers the new state.
  virtual bool ToggleFirstOption() = 0;
  virtual bool ToggleSecondOption() = 0;
  virtual void RedrawDiagram() = 0;
  virtual void RebuildDiagram() = 0;
  // The "MONRANGEANDUNIT" dialog for this monitor window.
  virtual void RunRangeAndUnits(HWND monitorWindow) = 0;
  // The current curve copied into a new two-column table, shown by a new monitor window.
  virtual void ShowCurveInNewMonitor() = 0;
  // A full redraw keeping the draw mode.
  virtual void RedrawFull() = 0;
  // Tool tips and button notifications of the bar's tool bar.
  virtual LRESULT OnBarNotify(HWND bar, const NMHDR* header) = 0;
};

class MonitorBar : public ChildDialog {
 public:
  explicit MonitorBar(HWND monitorWindow);
  void Resize(int width, int height) override;
  // Makes the tool bar when it does not exist yet.
  void Update() override;
  HWND GetToolbar() const { return toolbar_; }

  // The bar's table: WM_COMMAND (201..214) and WM_NOTIFY.
  static const MessageWorker* Table();

 private:
  HWND toolbar_ = nullptr;
};
