// The monitor window: an MDI child of the "Monitor" kind that plots chosen sensors of the open project
// against model time or against another sensor. It fills while a run goes on (one record per model state
// the run reports, appended while the run thread waits for the broadcast to be handled) and, when it is
// made while the project's journal holds frames, from the journal.
//
// The window object is the `monitor`; it owns the diagram (a TableDiagram drawn into a back buffer of the
// picture pane, a child window covering the monitor's client area). Diagram column 0 is the argument,
// column i the i-th sensor found; values are stored in the units of their column (SI value / the column's
// SI factor).
//
// Messages of the kind: the project's broadcasts build the diagram when research begins or a journal is
// taken up (6025, 6027, 6028), keep the records of a research that ends (6035; an empty diagram is
// dropped and the window hidden until the next research) and reset it before a project loads (6045),
// append a record for each new model state (6030; outside journal view), mark the journal's record in
// journal view (6031, 6033), draw into another device context (6046, picture export) and close the
// window with its project (6026).
#pragma once

#include "desk/ChildDialog.h"
#include "desk/WindowShell.h"
#include "monitors/BackBuffer.h"
#include "monitors/MonitorRequest.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class IDropTarget;
class mvkBaseVariable;
class mvkPassport;
class Table;
struct SpectrumInfo;

namespace velto::plots {
class TableDiagram;
struct DiagramSettings;
}  // namespace velto::plots

namespace velto::monitors {

class monitor : public kvWindow, public MonitorBarHost {
 public:
  // The window's object for `window` (the monitor window or its picture pane); title, argument, names
  // and table are copied from the request, the pens are the request's (names + 1 of them).
  monitor(HWND window, HWND pane, const MonitorRequest& request);
  ~monitor() override;
  monitor(const monitor&) = delete;
  monitor& operator=(const monitor&) = delete;

  // The monitor of a monitor window or of its picture pane; null for any other window.
  static monitor* Of(HWND hwnd);
  // The message table of the "Monitor" window kind.
  static const MessageWorker* KindTable();
  // Monitors alive now, and the number the last one was given (0 again once none is alive).
  static int LiveCount();
  static int Number();
  // The monitor window the monitor commands and dialogs act on (null when none).
  static HWND& CurrentWindow();
  // Set while a caller builds a monitor it fills itself: an empty monitor is then kept, nothing is
  // drawn, and the journal is not read.
  static bool& CreatingByCode();
  // Makes the drop target of each new monitor window (the program installs it; none: the windows take
  // no drops). The monitor owns the target and deletes it first when it goes.
  static std::function<std::unique_ptr<IDropTarget>(monitor&)>& DropTargetMaker();

  HWND GetWindow() const { return window_; }
  HWND GetPane() const { return pane_; }
  bool HasDiagram() const { return diagram_ != nullptr; }
  // The diagram, with the records a run has handed over since it was last brought up to date (on the
  // interface thread).
  plots::TableDiagram* GetDiagram();
  kvstring GetTitle() const { return title_; }
  // Stores the title and shows it as the window text.
  void SetTitle(const kvstring& title);
  const std::vector<kvstring>& GetSensorNames() const { return names_; }
  // The full name of the argument's sensor; empty when the argument is model time.
  const kvstring& GetArgumentName() const { return xName_; }
  // Diagram column of each sensor (entry 0 the argument); -1 for a column removed.
  const std::vector<int>& GetColumnMap() const { return columnMap_; }
  int GetColumnCount() const { return columnCount_; }
  bool IsBuildRefused() const { return buildRefused_; }
  bool IsEnabled() const { return enabled_; }

  // Builds the diagram from the requested sensors when there is none (filled from the journal when one
  // is open); false when it cannot be built (then the build stays refused until one succeeds).
  bool BuildDiagram();
  // Drops the diagram, keeping pens, fixed scales and column titles for the next build.
  void ResetDiagram();
  // Appends the sensors' current values as one record and draws the new segments.
  void AddRecord();
  // Shows a copy of the table (column 0 the argument) instead of sensors: the monitor then keeps it
  // through runs and journals. False for a table without rows or value columns.
  bool ShowTable(const Table& table);
  bool ShowsTable() const { return tableOnly_; }
  // Takes the columns of the table (names, units; column 0 the argument) without its rows, for records
  // its maker appends (AppendValues); like a shown table, it is kept through runs and journals. False for
  // a table without value columns.
  bool StartFedTable(const Table& columns);
  // One record of SI values (column 0 the argument) appended to a fed table; the picture follows as in
  // AddRecord.
  void AppendValues(const std::vector<double>& values);
  // The descriptions of the spectra the shown table holds, by diagram column (null: no spectrum).
  void SetColumnSpectra(std::vector<std::shared_ptr<SpectrumInfo>> spectra) { columnSpectra_ = std::move(spectra); }
  SpectrumInfo* GetColumnSpectrum(int c) const {
    return c >= 0 && c < static_cast<int>(columnSpectra_.size()) ? columnSpectra_[static_cast<std::size_t>(c)].get()
                                                                  : nullptr;
  }
  // Draws the tables over the plot (curve picking, a table read from a file) and lays the window out
  // again; false, with nothing drawn, when a table's argument has another dimension than the plot's.
  bool TakeTables(const std::vector<Table>& tables);
  // Keeps only the records first..last (counted from 0) of the diagram's tables and draws the picture.
  void KeepRecords(int first, int last);
  // Lays the window out for its client size.
  void Relayout();
  // Draws the whole picture again (builds the diagram when there is none).
  void Redraw();
  // Draws once with the scales chosen from the data.
  void RedrawAutoScaled();
  // Keeps the sensor list in step when diagram column c is removed; false when no sensor has it.
  bool RemoveColumn(int c);
  // Keeps the sensor list in step when diagram columns a and b exchange places.
  void SwapColumns(int a, int b);
  // The requested name of the sensor shown in diagram column c; empty when none is.
  kvstring ColumnSensorName(int c) const;

  // The pens of the argument (entry 0) and of the curves, as the diagram draws them now.
  std::vector<MonitorPen> GetPens() const;
  // New pens for the diagram's columns (entry 0 the argument) and for the next build.
  void SetPens(const std::vector<MonitorPen>& pens);

  // ===== The monitor bar =====
  // The bar above the picture (null until made); shown unless hidden by command 2329.
  MonitorBar* GetBar() const { return bar_; }
  bool BarShown() const { return bar_ && !barHidden_; }
  void ToggleBar();
  // Makes the bar (once).
  void AttachBar();
  // The height the bar takes above the picture (0 when hidden or none).
  int BarBand() const;
  // Buttons 211..213 enabled with several scales of more than one curve; 211 and 212 pressed with their
  // diagram options; 208 pressed in zoom-in mode and 209 in zoom-out mode.
  void UpdateBar();
  // What the bar asks of its monitor.
  void SetMonitorBar(MonitorBar* bar) override { bar_ = bar; }
  void SetDisplayMode(int) override {}
  int GetStep() const override { return step_; }
  void SetStep(int step) override { step_ = step; }
  int GetThreeState() const override;
  void SetThreeState(int state) override;
  bool ToggleFirstOption() override;
  bool ToggleSecondOption() override;
  void RedrawDiagram() override { Redraw(); }
  void RebuildDiagram() override { Redraw(); }
  void RunRangeAndUnits(HWND monitorWindow) override;
  void ShowCurveInNewMonitor() override;
  void RedrawFull() override { RedrawAutoScaled(); }
  LRESULT OnBarNotify(HWND bar, const NMHDR* header) override;

  // ===== Navigation =====
  // Zoom mode: 0 none, 1 zoom in, 2 zoom out, 3 and 4 while a zoom-in or zoom-out rectangle is dragged.
  int GetZoomMode() const { return zoomMode_; }
  // Which axes the zoom-in (8 both, 9 x, 10 y) and zoom-out (11 both, 12 x, 13 y) modes act on.
  int GetZoomInKind() const { return zoomInKind_; }
  int GetZoomOutKind() const { return zoomOutKind_; }
  // Commands 2501..2503 (zoom in on both axes, x, y) and 2401..2403 (zoom out).
  void ChooseZoom(int command);
  // A wheel turn: away from the user (delta above 0) one zoom-out step on both axes, else a zoom-in step.
  void Wheel(int delta);
  // Scroll-bar codes on the x (or y) scale; codes above SB_ENDSCROLL change nothing.
  void Scroll(bool vertical, int code, int thumb);
  // The mouse in the picture pane (client coordinates of the pane).
  void PaneMouse(UINT message, WPARAM keys, int x, int y);
  // The cursor of the picture at the mouse's last point: the zoom cursor of a zoom drag, inside the plot
  // area that of the zoom mode (arrow, zoom in, zoom out), over a y axis or the x axis their hover cursor,
  // elsewhere the arrow. False without a diagram of curves (the window's own cursor then stays).
  bool SetPaneCursor();
  // The next vertical axis becomes the active one.
  void NextAxis();
  // Shows or hides the scroll bars along the plot area (command 2328).
  void ToggleScrollBars();
  bool ScrollBarsShown() const { return !scrollBarsHidden_; }
  HWND GetScrollBar(bool vertical) const { return vertical ? vScroll_ : hScroll_; }
  // Range, page and position of the scroll bars from the diagram's scroll data.
  void UpdateScrollBars();

  // Handlers of the kind's messages.
  void Layout(int width, int height);
  void Paint();
  // Shows the records appended since the picture was last shown.
  void ShowPending();
  LRESULT OnBroadcast(UINT message, WPARAM wParam, LPARAM lParam);

  // A run's step broadcasts taken on the run thread: the record of the sensors' values is queued for the
  // interface thread, which adds the queued records to the diagram when it gets to them, so that the
  // run never waits for a picture being drawn. False leaves the message to the window's own thread (a
  // sensor without a value, a monitor not fed by the run, journal view); a table fed by its own source
  // (QueueValues) hears no steps and takes them here.
  static bool TakeOnCallerThread(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // One record of SI values for a fed table (AppendValues), queued from any thread; false for a window
  // that is no fed monitor.
  static bool QueueValues(HWND hwnd, const std::vector<double>& values);
  // Adds the queued records to the diagram (interface thread).
  void TakePending();

 private:
  HDC Surface();
  void Show();
  // Runs a diagram command on the picture pane's surface and shows the result.
  void Act(const std::function<void(plots::TableDiagram&, HDC)>& command);
  void ApplyPaneOptions();
  bool FillFromJournal();
  double ValueOf(mvkBaseVariable* v, int column, bool* failed);
  // The SI factor of diagram column `column` (1 when it has none).
  double ColumnFactor(int column);
  // Appends a record in the columns' units to the diagram and shows it when its time has come.
  void AppendRow(std::vector<double>& record);
  void StartFeed();
  void StopFeed();
  // After the records were taken (interface thread): records that came meanwhile are taken from the
  // picture's timer; without any, the next one queued wakes the window.
  void KeepTaking();
  // The pens handed to the diagram: widths in the diagram's logical units.
  std::vector<plots::PenStyle> DiagramPens(const std::vector<MonitorPen>& pens) const;

  HWND window_ = nullptr;
  HWND pane_ = nullptr;
  std::unique_ptr<MonitorBar> ownBar_;
  MonitorBar* bar_ = nullptr;
  bool barHidden_ = false;
  // What the bar's buttons show (-1: not set yet).
  int barState_ = -1;
  int step_ = 0;
  kvstring title_;
  kvstring xName_;
  std::vector<kvstring> names_;
  std::vector<MonitorPen> pens_;
  int columnCount_ = 0;
  std::vector<mvkBaseVariable*> sensors_;
  std::vector<int> columnMap_;
  // What the run thread reads and writes, under the monitors' feed lock: the sensors of the columns as
  // they were when the diagram was built and the records (in the sensors' own units) not yet added;
  // the records of a fed table not yet added (SI values, as AppendValues takes them); whether the next
  // record queued must wake the window's thread. Records are taken in batches: once woken, the window
  // takes what came meanwhile from its picture's timer, and asks to be woken again only when it found
  // nothing more.
  // The records are kept one after another (pending_: feedSensors_.size() values each; fedPending_: the
  // value count, then the values), and the interface thread gives the buffers it took back emptied, so
  // that a run's records are queued without an allocation each.
  bool feedOn_ = false;
  std::vector<mvkBaseVariable*> feedSensors_;
  // Per feed sensor: found complete in this research (1) or not asked yet (0).
  std::vector<char> feedDefined_;
  std::vector<double> pending_;
  std::size_t pendingWidth_ = 0;
  std::vector<double> fedPending_;
  std::vector<double> takenPending_, takenFedPending_;
  bool wakeArmed_ = true;
  std::unique_ptr<plots::TableDiagram> diagram_;
  std::shared_ptr<Table> storedTable_;
  std::vector<std::shared_ptr<SpectrumInfo>> columnSpectra_;
  std::vector<kvstring> columnTitles_;
  std::unique_ptr<plots::DiagramSettings> settings_;
  std::unique_ptr<IDropTarget> dropTarget_;
  bool buildRefused_ = false;
  bool enabled_ = true;
  bool tableOnly_ = false;
  // The diagram holds the records of a research that has ended (shown until the next begins).
  bool keptFromResearch_ = false;
  // The back buffer of the picture pane.
  BackBuffer buffer_;
  std::chrono::steady_clock::time_point lastShown_{};
  // When the whole picture was last drawn.
  std::chrono::steady_clock::time_point lastWhole_{};
  bool showPending_ = false;
  // The axis ranges before a record was appended (kept to spare an allocation at every record).
  std::vector<std::pair<float, float>> rangesBefore_;
  // Rows of the diagram's table the picture shows; the whole picture is due at the next pass.
  int drawnRows_ = 0;
  bool wholePicture_ = false;
  int zoomMode_ = 0;
  int zoomInKind_ = 8, zoomOutKind_ = 11;
  // Pane coordinates where a zoom drag began and where the mouse was last.
  int anchorX_ = -1, anchorY_ = -1, lastX_ = 0, lastY_ = 0;
  // The scroll bars under and beside the plot area.
  HWND hScroll_ = nullptr, vScroll_ = nullptr;
  bool scrollBarsHidden_ = false;
  int clientWidth_ = 0, clientHeight_ = 0;
  // Puts the scroll bars along the plot area of the last drawing.
  void PlaceScrollBars();
};

// The progress dialog ("GRAPHPROGRESS") of the journal a monitor reads now; null when none is read.
HWND JournalProgressWindow();

// WM_MEASUREITEM of the kind: an owner-drawn menu item (wParam 0) measures itself; a control's item is
// left as it is. Answers 1.
LRESULT MonitorMeasureItem(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The drop-down menus of the bar's zoom buttons (zoom in: menu 1060; zoom out: 1050) at the point of the
// monitor window's client area; their items show the pictures the buttons take for them and choose the
// zoom commands 2501..2503 (2401..2403).
void ShowZoomInMenu(HWND window, int x, int y);
void ShowZoomOutMenu(HWND window, int x, int y);

// Child-window enumeration call-back: adds to the int at `counter` each unowned monitor window of the
// current project whose diagram holds at least one row in column 0 (a monitor without a diagram holds
// none). Always continues.
BOOL CALLBACK CountProjectMonitorsProc(HWND window, LPARAM counter);
// The monitors of the current project that show rows: the workspace's children counted by the above.
int CountProjectMonitors();

// Creators. Each fills its request and makes the window; the new window becomes the current monitor
// window. A monitor whose diagram cannot be built closes again (null is returned).
//
// A monitor of the listed objects (their full dotted names) against model time; an empty list creates
// nothing.
HWND CreateMonitorFromObjects(const std::vector<mvkPassport*>& objects, const kvstring& title);
// A monitor of the request as it stands (the creators' common path).
HWND CreateMonitorFromRequest(MonitorRequest& request);
// A monitor of one sensor against another (empty x name: model time), showing the table when one is
// given.
HWND CreateMonitorForPair(const kvstring& yName, const kvstring& xName, const Table* table);
// A monitor of a table (column 0 the argument): titled with the name of its column 1, whose curves are
// drawn over the plot. `sensorsTable`: the table of a sensor-table command.
HWND CreateMonitorForTable(const Table& table, bool sensorsTable);
// A monitor without curves that its caller fills (TakeTables, ShowTable); a text not empty becomes the
// title with the window's running number after it.
HWND CreateMonitorWindow(const kvstring& text);
// A monitor whose records its maker appends (AppendMonitorRecord), titled `title`, with the columns of
// `columns` (column 0 the argument; its rows are not taken). Null when it cannot be made.
HWND CreateFedMonitor(const kvstring& title, const Table& columns);
// One record of SI values appended to a monitor made by CreateFedMonitor (nothing for another window).
// On the interface thread; a run thread hands the record over by the synchronous message
// kAppendRecordMessage (wParam the value count, lParam the values), or queues it (QueueMonitorRecord).
void AppendMonitorRecord(HWND window, const std::vector<double>& values);
// The same record queued from any thread without waiting: the monitor's thread adds the records queued
// in batches, woken once for a batch rather than for each record (GetDiagram on the interface thread
// takes what is queued first). False for a window that is no fed monitor.
bool QueueMonitorRecord(HWND window, const std::vector<double>& values);
constexpr unsigned kAppendRecordMessage = 0x0400 + 0x2F1;

}  // namespace velto::monitors
