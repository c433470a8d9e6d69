// mvkRunThread: one computation (a dynamics run, an equilibrium search, an analysis) run by a call-back.
//
// A run is multithreaded only when its object is created on the interface thread while runs are
// multithreaded; otherwise (created on a run thread: a nested run, or runs not multithreaded) the
// call-back runs inline in Go. A worker run is the program's current run thread (GetCurrentRunThread)
// from Go until it ends; at its end the worker sends message 6059 (wParam = the call-back's result) to
// the notify window, synchronously, when that window still exists.
//
// Waiting (Go with wait, WaitDone, Suspend, AbortRun) runs the interface's message loop and services
// the cross-thread sends of the platform layer, so the worker's synchronous messages never deadlock.
// Priority is accepted and ignored.
#pragma once

#include "platform/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// The message a worker sends to its notify window when the run ends.
inline constexpr UINT kRunDoneMessage = 6059;

class mvkRunThread {
 public:
  using Callback = bool (*)(void*);

  mvkRunThread(Callback callback, void* data, int priority);
  ~mvkRunThread();
  mvkRunThread(const mvkRunThread&) = delete;
  mvkRunThread& operator=(const mvkRunThread&) = delete;

  // Starts the run (inline when not multithreaded or when the thread cannot be made). With wait the
  // caller waits until it ends. Answers the call-back's result when it ran inline or was waited for,
  // true at once otherwise. A second Go on the same object answers false.
  bool Go(HWND notify, bool wait);
  // Waits (running the message loop) until the run has ended; nothing when it never started.
  void WaitDone();
  bool GetResult() const { return result_.load(); }
  bool IsMultithreadedRun() const { return multithreaded_; }
  bool IsDone() const { return done_.load(); }
  // Pauses the run at its next pause point and returns when it has paused (or at once when this run is
  // not a running worker); Resume lets it go on. Without a worker of its own the current run thread is
  // suspended.
  void Suspend();
  void Resume();
  // Waits for a started worker, clears the stop request and the current-run-thread pointer.
  void Delete();

  // Called by a run between steps: blocks while the run is suspended; whether it was.
  static bool PausePoint();

 private:
  void Finish(bool result);

  Callback callback_;
  void* data_;
  bool multithreaded_;
  bool started_ = false;
  HWND notify_ = nullptr;
  std::thread worker_;
  std::thread::id workerId_;  // set by the worker itself, under pauseMutex_
  void* doneEvent_ = nullptr;  // platform event, signalled when the run has ended
  std::atomic<bool> result_{false};
  std::atomic<bool> done_{false};
  std::mutex pauseMutex_;
  std::condition_variable pauseCv_;
  bool pauseRequested_ = false;
  bool paused_ = false;
};

// The run working on a worker thread; null when none.
mvkRunThread* GetCurrentRunThread();
// When a worker runs: requests a stop, disables the frame, waits (running the message loop) until the
// worker has ended, enables the frame and clears the stop request.
void AbortRun();
