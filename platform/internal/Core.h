// Shared state of the windowing and messaging core: per-thread queues, cross-thread sends, window and
// class records. One mutex (CoreMutex) guards all of it; it is never held while a window procedure, a
// hook, a timer procedure or Qt runs.
#pragma once

#include "platform/WinThread.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::internal {

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

std::mutex& CoreMutex();
using CoreLock = std::unique_lock<std::mutex>;

struct ThreadQueue;

// A message sent to another thread, or a call forwarded to it (job).
struct SendRecord {
  enum class State { Pending, Running, Done };
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::function<LRESULT()> job;
  LRESULT result = 0;
  State state = State::Pending;
  bool failed = false;  // the receiver had gone or the window was no longer there
  std::exception_ptr error;
  std::shared_ptr<ThreadQueue> sender;
};

struct TimerEntry {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  Clock::time_point due;
};

struct ThreadQueue {
  explicit ThreadQueue(DWORD id) : threadId(id) {}
  const DWORD threadId;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SendRecord>> incoming;
  bool quitPosted = false;
  int quitCode = 0;
  std::vector<TimerEntry> timers;
  bool alive = true;
  HWND focus = nullptr;
  HWND active = nullptr;
  // UI thread only: Qt's side of the queue.
  QObject* pump = nullptr;
  bool wakePending = false;
  std::vector<int> ownLoopLevels;     // Qt loop level of each of the layer's own waits in progress
  std::vector<Clock::time_point> waitDeadlines;
  Clock::time_point lastQtTurn{};
};

// ---- threads and queues (WinMessageQueue.cpp)
DWORD CurrentThreadId();
DWORD AllocateThreadId();
void AdoptThreadId(DWORD id);
std::shared_ptr<ThreadQueue> CurrentQueue();
std::shared_ptr<ThreadQueue> QueueOfThreadLocked(DWORD threadId);
// Makes a queue for a thread that is about to start (so that messages can be posted to it at once).
void CreateQueueForThread(DWORD threadId);
// Ends the calling thread's queue: pending sends fail, timers go, windows left are dropped silently.
void ShutdownCurrentQueue();
// Wakes a thread waiting on its queue (condition variable, or Qt's event loop on the UI thread).
void WakeLocked(ThreadQueue& q);
// The same wake in two halves: what it changes in the queue with the lock held, the wake itself once
// the caller has let the lock go, so that the thread woken does not run only to wait for the lock (on
// one core it runs at once and would find the lock taken).
struct PendingWake {
  std::shared_ptr<ThreadQueue> queue;
  QObject* pump = nullptr;  // the Qt wake to post, counted in PumpPostsInFlight until posted
};
PendingWake PrepareWakeLocked(const std::shared_ptr<ThreadQueue>& q);
void FinishWake(PendingWake& wake);
// Qt wakes prepared and not yet posted: the UI thread's pump is deleted only when there are none.
std::atomic<int>& PumpPostsInFlight();
// Runs every send waiting for the thread; the lock is held on entry and on return.
void ServicePendingSends(CoreLock& lock, ThreadQueue& q);
// Waits until ready() (called with the lock held) or the deadline, servicing sends. With pumpQt on
// the UI thread, Qt's event loop runs meanwhile. Returns ready().
bool WaitServicing(CoreLock& lock, ThreadQueue& q, const std::function<bool()>& ready,
                   Clock::time_point deadline, bool pumpQt);
bool QueueHasInputLocked(ThreadQueue& q, DWORD wakeMask, Clock::time_point now);
Clock::time_point NextTimerDueLocked(const ThreadQueue& q);
// When a wait should look at the timers again: the next due time, or a little later when a due timer
// is being passed over by a filtered wait.
Clock::time_point NextWakeForTimersLocked(const ThreadQueue& q, Clock::time_point now);
// Runs fn on the thread (at once when it is the calling thread). False when that thread has no queue.
bool CallOnThread(DWORD threadId, const std::function<LRESULT()>& fn, LRESULT* result);
// Posts an input message made from a Qt event (mouse moves are merged with a mouse move waiting last).
void PostInputMessage(const MSG& msg);
void SetLastCursorPos(POINT screen);
POINT LastCursorPos();
void RunGetMessageHooks(MSG* msg, bool removed);
// Dispatches what a modal loop that is not the layer's own should deliver: the messages posted so far
// and the due timers.
void DispatchForForeignLoop(ThreadQueue& q);
void DropTimersOfWindowLocked(ThreadQueue& q, HWND hwnd);
// Whether the calling thread has nothing waiting for it: no posted message, no send and no timer due
// within `horizon` (tests wait for the program to settle on it).
bool QueueIsIdle(Clock::duration horizon);
void PurgeMessagesOfWindowLocked(ThreadQueue& q, HWND hwnd);

// ---- Qt side (QtApp.cpp)
bool WidgetsAvailable();
// One turn of Qt's event loop on the UI thread, blocking until something happens or the deadline.
void QtWaitOnce(ThreadQueue& q, Clock::time_point deadline);
// Lets Qt deliver what is waiting without blocking.
void QtProcessPending(ThreadQueue& q);
void RearmPump(ThreadQueue& q);
void PostPumpWake(QObject* pump);
void FlushDeferredDeletesIfOutermost();
int& ProcDepth();

// ---- windows (WinWindow.cpp)

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  LPCSTR menuName = nullptr;  // points into menuNameText, or an integer resource id
  std::string menuNameText;
  std::vector<BYTE> extra;
  int windowCount = 0;
  bool system = false;
  WidgetFactory factory;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;
  std::vector<BYTE> extra;
  std::string text;
  HWND parent = nullptr;
  HWND owner = nullptr;
  std::vector<HWND> children;  // creation order: GW_CHILD is the first
  DWORD threadId = 0;
  bool messageOnly = false;
  bool destroying = false;
  bool dead = false;
  bool hiddenByOwner = false;
  bool placedOnScreen = false;  // a top-level window was put inside the screen at its first show
  bool placeWhenDecorated = false;  // ... before its decoration was known: once more when it is
  bool hasWidget = false;   // readable on any thread under the lock
  QPointer<QWidget> widget;  // UI thread only
  bool ownsWidget = false;  // the layer made the widget (a WindowWidget)
  // Cached geometry (kept on the window's thread): the client area and the window rectangle, in the
  // parent's client coordinates for child windows and in screen coordinates for top-level ones.
  QRect client;
  QRect frame;
  // A top-level window's outer rectangle asked for before the window system had put its decoration
  // around the window: applied again once the decoration is known (UI thread only).
  QRect pendingOuter;
  bool hasPendingOuter = false;
};

std::shared_ptr<Window> FindWindowLocked(HWND hwnd);
std::shared_ptr<Window> FindWindowRecord(HWND hwnd);
bool IsChildLocked(HWND parent, HWND hwnd);
// Calls the window's current procedure (on its thread).
LRESULT CallProcOf(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* delivered = nullptr);
// Drops the windows of a thread that ends without destroying them (no messages).
void DropWindowsOfThread(DWORD threadId);
// Destroys (with messages) the top-level windows the calling thread still has.
void DestroyWindowsOfCurrentThread();
// Removes every window without messages; deletes the widgets (application shutdown).
void DropAllWindows();
// After a Qt geometry or state change: refreshes the cache and sends WM_WINDOWPOSCHANGED.
void NotifyGeometry(HWND hwnd, bool forceSize);
// Applies a top-level window's pending outer rectangle once its decoration is known.
void ApplyPendingOuter(HWND hwnd, QWidget* widget);
// Puts a window shown before its decoration was known inside the screen again, once it is decorated.
void KeepInsideOnceDecorated(HWND hwnd, QWidget* widget);
// Focus and activation changes that Qt reports.
void QtFocusIn(HWND hwnd);
void QtFocusOut(HWND hwnd, QWidget* newFocus);
void QtActivated(HWND hwnd);
void QtDeactivated(HWND hwnd);
void QtVisibilityChanged(HWND hwnd, bool visible);
void QtWindowStateChanged(HWND hwnd);
void QtWidgetDestroyed(HWND hwnd);
// Sends WM_ACTIVATEAPP to every top-level window of the UI thread.
void BroadcastActivateApp(bool active);
// The system's colours changed: every window of the UI thread takes its class background again, every
// top-level window gets WM_SYSCOLORCHANGE, and all of them are painted again.
void BroadcastSysColorChange();
// The system colours of a palette (the application palette changed); the system colour brushes follow.
void SetSystemColors(const QPalette& palette);
// Gives the brushes of GetSysColorBrush the current system colours (WinGdi.cpp).
void RefreshSysColorBrushes();
HWND HwndOfWidget(const QObject* widget);

// ---- sizing borders of child windows (WinSizing.cpp): installed once by InitApplication
void InstallSizingFilter();
// ---- Alt+Space brings up a top-level window's menu (WinMenu.cpp): installed once by InitApplication
void InstallWindowMenuKey();

// ---- the widget (WindowWidget.cpp)
QWidget* CreateWindowWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags);
void DetachWindowWidget(QWidget* widget);
void InstallEventBridge(QWidget* widget, HWND hwnd);
void RemoveEventBridge(QWidget* widget);

}  // namespace platform::internal
