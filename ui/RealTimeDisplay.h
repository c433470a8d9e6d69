// The real-time display: a small tool window ("TIMEMACHINE", or "TIMEMACHINE_J" while a journal is
// viewed) with the display scale (real seconds per model second) and its gauges, and the pacing that runs
// use while it is open. A live run waits after every output step until the wall clock has caught up with
// the model time times the scale (each step paced against the previous one, so no lag accumulates); the
// journal playback shows its frames at that pace. With the window closed nothing is paced: runs go as fast
// as they can.
//
// The run-side calls (BeginRun, EndRun, PaceOutputStep, WaitRealTime, ConfirmLongWait,
// BroadcastJournalFrame) may run on the run thread; they reach the window only through synchronous
// messages, so its controls change on the interface thread.
#pragma once

#include "platform/WinTypes.h"

#include <functional>

namespace velto::ui {

// Seconds of a steady high-resolution clock. Tests may put their own clock in its place (an empty
// function gives the real one back).
double RealTimeClock();
void SetRealTimeClock(std::function<double()> clock);

// One output step of a paced live run: `real` seconds went by on the wall clock and `model` scaled model
// seconds in the model since the previous step. Returns how long to wait (0 when the model is behind) and
// the two gauges: the lag behind real time in percent (gauge 200) and the working share (gauge 300).
struct PaceStep {
  double wait = 0.0;
  int lag = 0;
  int work = 0;
};
PaceStep ComputePace(double real, double model);

class TimeMachine {
 public:
  // The open window's state; null when the window is closed.
  static TimeMachine* Instance();
  HWND GetWindow() const { return window_; }

  // The display scale (real seconds per model second, 1 at first); kept when the window closes.
  static double GetScale();
  // Reads the scale field: true at once without the window; an empty field gives false; a text that is
  // no positive number is refused (5300/36, the focus back in the field).
  static bool ReadScale(double* out);
  // Around a paced run: the window cannot be closed nor its scale edited, the gauges start at 0, and
  // the pacing interval starts now.
  static void BeginRun();
  static void EndRun();

  // The window's folded state (only the scale and the first gauge shown).
  bool IsFolded() const;
  void Fold();

  // The pacing interval (seconds of the clock, model time) at its start.
  double startClock = 0.0;
  double startModelTime = 0.0;

 private:
  friend INT_PTR TimeMachineProc(HWND, UINT, WPARAM, LPARAM);
  explicit TimeMachine(HWND window);
  HWND window_ = nullptr;
  int fullHeight_ = 0;
};

INT_PTR TimeMachineProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Opens or closes the window (reopen false: the frame command); with reopen true opens it only when it was
// closed because research ended.
void ToggleTimeMachine(bool reopen);
// Waits until `seconds` have passed on the clock, keeping the windows alive; a stop request ends it.
// Returns at once without the window.
void WaitRealTime(double seconds);
// Asks whether to go on when the next frame is more than 3 s away (5300/37); false: the caller stops.
bool ConfirmLongWait(double seconds);
// After every output step of a live run or a position trace: the per-step sensor rows, then the pacing.
void PaceOutputStep();
// A journal frame was shown: 6033 (wParam = index + 1) for a state frame (kind 1), else 6031 (wParam =
// index); lParam of 6033 points at the frame's time when the journal's frames carry distinct times, else
// 0.
void BroadcastJournalFrame(int kind, int index, bool distinctTimes);

// Connects the pacing with the run loop and the manager's runs (start-up).
void InstallRealTimeDisplay();

}  // namespace velto::ui
