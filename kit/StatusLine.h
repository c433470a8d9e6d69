// The frame's status line and the program state.
//
// The program state is one number 0..9 for the whole program: 0 research with nothing running, 1 editing,
// 2 a dynamics run, 3 (treated like 2), 4 an equilibrium search, 5 the forces-and-accelerations
// computation, 6 a journal played back step by step, 7 a journal replayed in the run window, 8 an
// analysis task, 9 the starting position being assembled. It exists before the status line does.
//
// The status line is a status window along the bottom of the frame with two parts while editing, three
// in the other idle states, and a progress bar in part 0 while a run, a search or a playback goes on. A
// persistent (error) text is drawn highlighted in part 0 until it is cleared.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <functional>

struct DRAWITEMSTRUCT;

class StatusLine {
 public:
  // Creates the status window in the frame (when the frame is a window) and becomes the global object.
  explicit StatusLine(HWND frame);
  ~StatusLine();
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  static int GetState();
  // Enters a state (values outside 0..9 change nothing); the state that holds afterwards.
  static int SetState(int state);

  // Called with the frame's new client width and height: moves the window and rebuilds the parts.
  void Resize(int width, int bottom);
  // Drops a persistent text and shows the current state again.
  void Clear();
  // An ordinary text in part 0: ignored while a computation shows its progress (states 2, 6, 7, 8) and
  // when empty; a persistent text keeps its place unless force.
  void SetText(const kvstring& text, bool force);
  // A persistent text in part 0, drawn highlighted, kept until Clear or a forced SetText.
  void SetErrorText(const kvstring& text);
  void ShowFirstPartText(const kvstring& text);
  // The model time in the current time unit and, in the progress view, the share done.
  void UpdateProgressText();
  // A progress display for long file work that leaves the state alone: below 0 nothing, 100 or more
  // removes the bar.
  void ShowProgress(int percent, const kvstring& text);
  // The frame's WM_DRAWITEM for the status window: paints the persistent text.
  LRESULT DrawPersistentText(const DRAWITEMSTRUCT* item);

  double GetRunStartTime() const { return runStartTime_; }
  int GetPlaybackStartStep() const { return playbackStartStep_; }
  HWND GetWindow() const { return window_; }
  HWND GetProgressBar() const { return progress_; }
  bool HasErrorText() const { return persistent_; }
  const kvstring& GetPersistentText() const { return persistentText_; }
  // The text of a part as set last (the persistent text is owner-drawn and not among them).
  kvstring GetPartText(int part) const;
  // The progress text drawn beside the bar last.
  const kvstring& GetProgressText() const { return progressText_; }
  // The model time shown last.
  const kvstring& GetTimeText() const { return timeText_; }
  // The percent given to the bar last; -1 when none was computed.
  int GetLastPercent() const { return lastPercent_; }

 private:
  void ApplyState(int state);
  void EditingView();
  void IdleView();
  void ProgressView();
  void PlaceProgressBar(const RECT& part);
  void DestroyProgressBar();

  HWND window_ = nullptr;
  HWND progress_ = nullptr;
  double runStartTime_ = 0.0;
  int playbackStartStep_ = 0;
  double searchStartStep_ = 0.0;
  bool persistent_ = false;
  kvstring persistentText_;
  kvstring progressText_;
  kvstring timeText_;
  int lastPercent_ = -1;
};

StatusLine* GetStatusLineObject();

// The model time as the status line shows it: in the current time unit, exponential above 99 and
// between 0 and 1e-10, fixed otherwise, followed by the unit text.
kvstring FormatStatusTime(double seconds);
// The same without the padding blanks, with fewer digits where it would be wider than `width` pixels in
// the status line's font (the time part of the idle view is 130 pixels wide).
kvstring FitStatusTime(double seconds, int width);

// The playback's current step (kept by the playback).
int GetPlaybackStep();
void SetPlaybackStep(int step);

// What the status line reads of the parts of the program that run computations. Every entry may be
// empty: the defaults read the current project manager and the running task.
struct StatusLineSources {
  std::function<double()> modelTime;            // the model time in seconds
  std::function<double()> stepCounter;          // the integration step counter
  std::function<kvstring()> runningTaskName;    // the dotted name of the running analysis task; empty: none
  std::function<double()> runDuration;          // the duration of a dynamics run in seconds
  std::function<int()> equilibriumIterations;   // the search's total number of iterations (100)
  std::function<int()> playbackPercent;
  // The journal replayed in the run window: false without one.
  std::function<bool(long long* current, long long* count)> journalFrames;
  std::function<bool()> journalViewed;          // a stored journal is viewed
  std::function<int()> projectKind;             // 0 none, 1 a main project, 2 a subproject
  std::function<kvstring()> windowTitle;        // the project manager's window title
};
StatusLineSources& GetStatusLineSources();

// The common tail of the frame's WM_MENUSELECT and of a window's WM_SETCURSOR: the ready text while
// nothing runs, then the default handling (1 while a drag of curves sets its own cursor).
LRESULT ReadyTextDefProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The frame's status line: made with the frame, deleted at shutdown.
void CreateStatusLine(HWND frame);
void DeleteStatusLine();
