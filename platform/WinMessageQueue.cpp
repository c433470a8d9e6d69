// The per-thread message queue: posted and input messages, WM_QUIT, timers, hooks and sends between
// threads.
//
// Every thread that touches the queue gets a ThreadQueue. A SendMessage to a window of another thread
// puts a SendRecord into the owner's `incoming` list and waits on its own queue; every wait of the layer
// (GetMessage, PeekMessage, SendMessage, the waits on kernel objects) runs the records waiting for its
// thread before it sleeps, so threads that send to each other, or a thread that waits on an event while
// another sends to it, always make progress.
#include "platform/internal/Core.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <atomic>
#include <unistd.h>
#include <unordered_map>

namespace platform::internal {

std::mutex& CoreMutex() {
  static auto* m = new std::mutex;  // never destroyed: threads may still end after static destruction
  return *m;
}

namespace {

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;
thread_local int t_inSend = 0;

std::atomic<int> g_cursorX{0};
std::atomic<int> g_cursorY{0};

std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>& QueuesLocked() {
  static auto* m = new std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>;
  return *m;
}

void ShutdownQueue(const std::shared_ptr<ThreadQueue>& q) {
  {
    CoreLock lock(CoreMutex());
    q->alive = false;
    auto& queues = QueuesLocked();
    auto it = queues.find(q->threadId);
    if (it != queues.end() && it->second == q) queues.erase(it);
    for (auto& record : q->incoming) {
      record->failed = true;
      record->state = SendRecord::State::Done;
      if (record->sender) WakeLocked(*record->sender);
    }
    q->incoming.clear();
    q->posted.clear();
    q->timers.clear();
    q->pump = nullptr;
  }
  DropWindowsOfThread(q->threadId);
}

struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (queue) ShutdownQueue(queue);
  }
};
thread_local QueueHolder t_queue;

struct HookEntry {
  HHOOK handle;
  HOOKPROC proc;
  DWORD threadId;
};
std::vector<HookEntry>& HooksLocked() {
  static auto* hooks = new std::vector<HookEntry>;
  return *hooks;
}
std::uintptr_t g_nextHook = 0x100;
// The chain of the hook call in progress on this thread (for CallNextHookEx).
thread_local const std::vector<HookEntry>* t_hookChain = nullptr;

UINT_PTR g_nextTimerId = 0x7FF0;

bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }
bool IsMouseButtonMessage(UINT m) { return m > WM_MOUSEMOVE && m <= 0x020D; }

DWORD QueueStateOf(UINT message) {
  if (IsKeyMessage(message)) return QS_KEY;
  if (message == WM_MOUSEMOVE) return QS_MOUSEMOVE;
  if (IsMouseButtonMessage(message)) return QS_MOUSEBUTTON;
  return QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

bool WindowFilterMatchesLocked(HWND filter, HWND hwnd) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) return hwnd == nullptr;
  return hwnd == filter || IsChildLocked(filter, hwnd);
}

bool RangeMatches(UINT filterMin, UINT filterMax, UINT message) {
  if (filterMin == 0 && filterMax == 0) return true;
  return message >= filterMin && message <= filterMax;
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  m.pt = LastCursorPos();
  return m;
}

bool TakeDueTimerLocked(ThreadQueue& q, MSG* msg, HWND filter, bool remove, Clock::time_point now) {
  TimerEntry* best = nullptr;
  for (auto& t : q.timers)
    if (t.due <= now && WindowFilterMatchesLocked(filter, t.hwnd) && (!best || t.due < best->due)) best = &t;
  if (!best) return false;
  *msg = MakeMessage(best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc));
  if (remove) best->due = now + std::chrono::milliseconds(best->elapse);
  return true;
}

// Takes the next message that matches: posted and input messages in order, then WM_QUIT, then a due
// timer.
bool TakeMessageLocked(ThreadQueue& q, MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove,
                       Clock::time_point now) {
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (WindowFilterMatchesLocked(filter, it->hwnd) && RangeMatches(filterMin, filterMax, it->message)) {
      *msg = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
  }
  if (q.quitPosted) {
    *msg = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
    if (remove) q.quitPosted = false;
    return true;
  }
  if (RangeMatches(filterMin, filterMax, WM_TIMER)) return TakeDueTimerLocked(q, msg, filter, remove, now);
  return false;
}

// Keeps a Qt wake-up pending while the UI thread's queue holds messages, so that a modal loop of Qt's
// started from a handler still delivers them.
void KeepWakeLocked(ThreadQueue& q) {
  if (q.pump && (!q.posted.empty() || q.quitPosted || !q.incoming.empty())) WakeLocked(q);
}

bool IsUiQueue(const ThreadQueue& q) { return q.pump != nullptr && IsUiThread(); }

// Sends a record to another thread's queue and waits for it. `ok` is false when the thread had gone
// (or the window with it); `timedOut` when the deadline came first and the send was withdrawn.
LRESULT SendToThread(DWORD threadId, const std::shared_ptr<SendRecord>& record, Clock::time_point deadline,
                     bool* ok, bool* timedOut) {
  *ok = false;
  if (timedOut) *timedOut = false;
  auto self = CurrentQueue();
  CoreLock lock(CoreMutex());
  auto target = QueueOfThreadLocked(threadId);
  if (!target) {
    lock.unlock();
    SetLastError(ERROR_INVALID_THREAD_ID);
    return 0;
  }
  record->sender = self;
  target->incoming.push_back(record);
  // Woken with the lock free: the target takes the record at once, and when it runs on this core
  // meanwhile, the send may be done before this thread waits for it.
  PendingWake wake = PrepareWakeLocked(target);
  lock.unlock();
  FinishWake(wake);
  lock.lock();
  auto done = [&] { return record->state == SendRecord::State::Done; };
  if (!WaitServicing(lock, *self, done, deadline, false)) {
    if (record->state == SendRecord::State::Pending) {
      auto& in = target->incoming;
      in.erase(std::remove(in.begin(), in.end(), record), in.end());
      record->sender.reset();
      lock.unlock();
      if (timedOut) *timedOut = true;
      SetLastError(ERROR_TIMEOUT);
      return 0;
    }
    // Begun already: wait for it, so that data passed by pointer stays valid while it is used.
    WaitServicing(lock, *self, done, kNoDeadline, false);
  }
  record->sender.reset();
  lock.unlock();
  if (record->error) std::rethrow_exception(record->error);
  if (record->failed) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  *ok = true;
  return record->result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Threads and queues

DWORD CurrentThreadId() {
  if (!t_threadId) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

DWORD AllocateThreadId() { return g_nextThreadId.fetch_add(1); }

void AdoptThreadId(DWORD id) { t_threadId = id; }

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (t_queue.queue) return t_queue.queue;
  const DWORD id = CurrentThreadId();
  CoreLock lock(CoreMutex());
  auto& queues = QueuesLocked();
  auto it = queues.find(id);
  std::shared_ptr<ThreadQueue> q;
  if (it != queues.end()) {
    q = it->second;
  } else {
    q = std::make_shared<ThreadQueue>(id);
    queues.emplace(id, q);
  }
  t_queue.queue = q;
  return q;
}

std::shared_ptr<ThreadQueue> QueueOfThreadLocked(DWORD threadId) {
  auto& queues = QueuesLocked();
  auto it = queues.find(threadId);
  if (it == queues.end() || !it->second->alive) return nullptr;
  return it->second;
}

void CreateQueueForThread(DWORD threadId) {
  CoreLock lock(CoreMutex());
  auto& queues = QueuesLocked();
  if (!queues.count(threadId)) queues.emplace(threadId, std::make_shared<ThreadQueue>(threadId));
}

void ShutdownCurrentQueue() {
  auto q = CurrentQueue();
  t_queue.queue.reset();
  ShutdownQueue(q);
}

void WakeLocked(ThreadQueue& q) {
  q.cv.notify_all();
  if (q.pump && !q.wakePending) {
    q.wakePending = true;
    PostPumpWake(q.pump);
  }
}

std::atomic<int>& PumpPostsInFlight() {
  static std::atomic<int> count{0};
  return count;
}

PendingWake PrepareWakeLocked(const std::shared_ptr<ThreadQueue>& q) {
  PendingWake wake{q, nullptr};
  if (q->pump && !q->wakePending) {
    q->wakePending = true;
    wake.pump = q->pump;
    PumpPostsInFlight().fetch_add(1);
  }
  return wake;
}

void FinishWake(PendingWake& wake) {
  if (wake.queue) wake.queue->cv.notify_all();
  if (wake.pump) {
    PostPumpWake(wake.pump);
    wake.pump = nullptr;
    PumpPostsInFlight().fetch_sub(1);
  }
  wake.queue.reset();
}

void ServicePendingSends(CoreLock& lock, ThreadQueue& q) {
  while (!q.incoming.empty()) {
    auto record = q.incoming.front();
    q.incoming.pop_front();
    record->state = SendRecord::State::Running;
    lock.unlock();
    LRESULT result = 0;
    bool delivered = true;
    std::exception_ptr error;
    ++t_inSend;
    try {
      if (record->job)
        result = record->job();
      else
        result = CallProcOf(record->hwnd, record->message, record->wParam, record->lParam, &delivered);
    } catch (...) {
      error = std::current_exception();
    }
    --t_inSend;
    lock.lock();
    record->result = result;
    record->failed = !delivered;
    record->error = error;
    record->state = SendRecord::State::Done;
    if (record->sender) {
      // The sender is woken with the lock free: it takes the lock at once to see its send done.
      PendingWake wake = PrepareWakeLocked(record->sender);
      lock.unlock();
      FinishWake(wake);
      lock.lock();
    }
  }
}

bool WaitServicing(CoreLock& lock, ThreadQueue& q, const std::function<bool()>& ready,
                   Clock::time_point deadline, bool pumpQt) {
  for (;;) {
    ServicePendingSends(lock, q);
    if (ready()) return true;
    if (Clock::now() >= deadline) return false;
    if (pumpQt && IsUiQueue(q)) {
      lock.unlock();
      QtWaitOnce(q, deadline);
      lock.lock();
    } else {
      const auto wake = std::min(deadline, NextWakeForTimersLocked(q, Clock::now()));
      if (wake == kNoDeadline)
        q.cv.wait(lock);
      else
        q.cv.wait_until(lock, wake);
    }
  }
}

bool QueueHasInputLocked(ThreadQueue& q, DWORD wakeMask, Clock::time_point now) {
  for (const auto& m : q.posted)
    if (QueueStateOf(m.message) & wakeMask) return true;
  if (q.quitPosted && (wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE))) return true;
  if (wakeMask & QS_TIMER)
    for (const auto& t : q.timers)
      if (t.due <= now) return true;
  return false;
}

Clock::time_point NextTimerDueLocked(const ThreadQueue& q) {
  Clock::time_point due = kNoDeadline;
  for (const auto& t : q.timers) due = std::min(due, t.due);
  return due;
}

bool QueueIsIdle(Clock::duration horizon) {
  const std::shared_ptr<ThreadQueue> q = CurrentQueue();
  if (!q) return true;
  CoreLock lock(CoreMutex());
  return q->posted.empty() && q->incoming.empty() && NextTimerDueLocked(*q) > Clock::now() + horizon;
}

Clock::time_point NextWakeForTimersLocked(const ThreadQueue& q, Clock::time_point now) {
  const auto due = NextTimerDueLocked(q);
  // A timer that is due already but was not taken is not wanted by this wait: look again later
  // rather than spin.
  if (due <= now) return now + std::chrono::milliseconds(50);
  return due;
}

bool CallOnThread(DWORD threadId, const std::function<LRESULT()>& fn, LRESULT* result) {
  if (threadId == CurrentThreadId()) {
    *result = fn();
    return true;
  }
  auto record = std::make_shared<SendRecord>();
  record->job = fn;
  bool ok = false;
  *result = SendToThread(threadId, record, kNoDeadline, &ok, nullptr);
  return ok;
}

bool RunOnUiThread(const std::function<void()>& fn) {
  const DWORD ui = platform::GetUiThreadId();
  if (!ui) return false;
  LRESULT ignored = 0;
  return CallOnThread(
      ui,
      [&]() -> LRESULT {
        fn();
        return 0;
      },
      &ignored);
}

void PostInputMessage(const MSG& msg) {
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(msg.hwnd);
  if (!w) return;
  auto q = QueueOfThreadLocked(w->threadId);
  if (!q) return;
  if (msg.message == WM_MOUSEMOVE && !q->posted.empty() && q->posted.back().message == WM_MOUSEMOVE &&
      q->posted.back().hwnd == msg.hwnd) {
    q->posted.back() = msg;  // only the latest position of a move matters
  } else {
    q->posted.push_back(msg);
  }
  WakeLocked(*q);
}

void SetLastCursorPos(POINT screen) {
  g_cursorX = screen.x;
  g_cursorY = screen.y;
}

POINT LastCursorPos() { return POINT{g_cursorX.load(), g_cursorY.load()}; }

void RunGetMessageHooks(MSG* msg, bool removed) {
  std::vector<HookEntry> chain;
  {
    CoreLock lock(CoreMutex());
    const DWORD self = CurrentThreadId();
    const auto& hooks = HooksLocked();
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
      if (it->threadId == 0 || it->threadId == self) chain.push_back(*it);
  }
  if (chain.empty()) return;
  const auto* previous = t_hookChain;
  t_hookChain = &chain;
  struct Restore {
    const std::vector<HookEntry>* previous;
    ~Restore() { t_hookChain = previous; }
  } restore{previous};
  ++ProcDepth();
  struct Depth {
    ~Depth() { --ProcDepth(); }
  } depth;
  chain.front().proc(HC_ACTION, removed ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(msg));
}

void DispatchForForeignLoop(ThreadQueue& q) {
  size_t count = 0;
  {
    CoreLock lock(CoreMutex());
    count = q.posted.size();
  }
  for (size_t i = 0; i < count; ++i) {
    MSG m{};
    {
      CoreLock lock(CoreMutex());
      if (q.posted.empty() || q.posted.front().message == WM_QUIT) break;
      m = q.posted.front();
      q.posted.pop_front();
    }
    RunGetMessageHooks(&m, true);
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  for (int i = 0; i < 64; ++i) {
    MSG m{};
    {
      CoreLock lock(CoreMutex());
      if (!TakeDueTimerLocked(q, &m, nullptr, true, Clock::now())) break;
    }
    RunGetMessageHooks(&m, true);
    DispatchMessage(&m);
  }
}

void DropTimersOfWindowLocked(ThreadQueue& q, HWND hwnd) {
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const TimerEntry& t) { return t.hwnd == hwnd; }),
                 q.timers.end());
}

void PurgeMessagesOfWindowLocked(ThreadQueue& q, HWND hwnd) {
  q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                 q.posted.end());
}

}  // namespace platform::internal

using namespace platform::internal;

// ---------------------------------------------------------------------------------------------------
// The public interface

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)) && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto q = CurrentQueue();
  FlushDeferredDeletesIfOutermost();
  if (IsUiQueue(*q) && Clock::now() - q->lastQtTurn > std::chrono::milliseconds(50)) {
    // Posted messages come before Qt's events; still let Qt deliver input and paint now and then.
    QtProcessPending(*q);
    RethrowHeldException();
  }
  CoreLock lock(CoreMutex());
  for (;;) {
    ServicePendingSends(lock, *q);
    if (TakeMessageLocked(*q, msg, hwnd, filterMin, filterMax, true, Clock::now())) {
      KeepWakeLocked(*q);
      lock.unlock();
      RunGetMessageHooks(msg, true);
      return msg->message != WM_QUIT;
    }
    if (IsUiQueue(*q)) {
      lock.unlock();
      QtWaitOnce(*q, kNoDeadline);
      RethrowHeldException();
      lock.lock();
    } else {
      const auto wake = NextWakeForTimersLocked(*q, Clock::now());
      if (wake == kNoDeadline)
        q->cv.wait(lock);
      else
        q->cv.wait_until(lock, wake);
    }
  }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto q = CurrentQueue();
  // Qt's events are let in at most every few milliseconds: a long computation that peeks after every
  // step keeps its pace and the windows stay alive.
  if (IsUiQueue(*q) && Clock::now() - q->lastQtTurn >= std::chrono::milliseconds(5)) {
    QtProcessPending(*q);
    RethrowHeldException();
  }
  CoreLock lock(CoreMutex());
  ServicePendingSends(lock, *q);
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  const bool found = TakeMessageLocked(*q, msg, hwnd, filterMin, filterMax, remove, Clock::now());
  KeepWakeLocked(*q);
  if (!found) return FALSE;
  lock.unlock();
  RunGetMessageHooks(msg, remove);
  return TRUE;
}

BOOL WaitMessage() {
  auto q = CurrentQueue();
  CoreLock lock(CoreMutex());
  WaitServicing(
      lock, *q, [&] { return QueueHasInputLocked(*q, QS_ALLEVENTS, Clock::now()); }, kNoDeadline, true);
  lock.unlock();
  RethrowHeldException();
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || !(msg->lPrivate & 0x10000)) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  MSG ch = *msg;
  ch.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  ch.wParam = msg->lPrivate & 0xFF;
  ch.lPrivate = 0;
  auto q = CurrentQueue();
  CoreLock lock(CoreMutex());
  q->posted.push_front(ch);
  WakeLocked(*q);
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    bool live = false;
    {
      auto q = CurrentQueue();
      CoreLock lock(CoreMutex());
      for (const auto& t : q->timers)
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc) live = true;
    }
    if (live) {
      ++ProcDepth();
      struct Depth {
        ~Depth() { --ProcDepth(); }
      } depth;
      proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    }
    return 0;
  }
  if (!msg->hwnd) return 0;
  bool delivered = false;
  const LRESULT result = CallProcOf(msg->hwnd, msg->message, msg->wParam, msg->lParam, &delivered);
  if (!delivered) SetLastError(IsWindow(msg->hwnd) ? ERROR_MESSAGE_SYNC_ONLY : ERROR_INVALID_WINDOW_HANDLE);
  return result;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> self;
  if (threadId == CurrentThreadId()) self = CurrentQueue();
  CoreLock lock(CoreMutex());
  auto q = self ? self : QueueOfThreadLocked(threadId);
  if (!q || !q->alive) {
    lock.unlock();
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  q->posted.push_back(MakeMessage(nullptr, message, wParam, lParam));
  WakeLocked(*q);
  return TRUE;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostThreadMessage(CurrentThreadId(), message, wParam, lParam);
  CoreLock lock(CoreMutex());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    lock.unlock();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto q = QueueOfThreadLocked(w->threadId);
  if (!q) {
    lock.unlock();
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  q->posted.push_back(MakeMessage(hwnd, message, wParam, lParam));
  WakeLocked(*q);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  auto q = CurrentQueue();
  CoreLock lock(CoreMutex());
  q->quitPosted = true;
  q->quitCode = exitCode;
  WakeLocked(*q);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowRecord(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->threadId == CurrentThreadId()) return CallProcOf(hwnd, message, wParam, lParam);
  auto record = std::make_shared<SendRecord>();
  record->hwnd = hwnd;
  record->message = message;
  record->wParam = wParam;
  record->lParam = lParam;
  bool ok = false;
  return SendToThread(w->threadId, record, kNoDeadline, &ok, nullptr);
}

LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                           DWORD_PTR* result) {
  (void)flags;
  if (result) *result = 0;
  auto w = FindWindowRecord(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->threadId == CurrentThreadId()) {
    bool delivered = false;
    const LRESULT r = CallProcOf(hwnd, message, wParam, lParam, &delivered);
    if (result) *result = static_cast<DWORD_PTR>(r);
    return delivered ? 1 : 0;
  }
  auto record = std::make_shared<SendRecord>();
  record->hwnd = hwnd;
  record->message = message;
  record->wParam = wParam;
  record->lParam = lParam;
  bool ok = false;
  bool timedOut = false;
  const LRESULT r =
      SendToThread(w->threadId, record, Clock::now() + std::chrono::milliseconds(timeout), &ok, &timedOut);
  if (!ok) return 0;
  if (result) *result = static_cast<DWORD_PTR>(r);
  return 1;
}

BOOL InSendMessage() { return t_inSend > 0; }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, 0x7FFFFFFF);
  auto q = CurrentQueue();
  UINT_PTR result = 0;
  {
    CoreLock lock(CoreMutex());
    if (hwnd) {
      auto w = FindWindowLocked(hwnd);
      if (!w) {
        lock.unlock();
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      if (w->threadId != q->threadId) {
        lock.unlock();
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
      }
    }
    auto it = std::find_if(q->timers.begin(), q->timers.end(), [&](const TimerEntry& t) {
      return t.hwnd == hwnd && (hwnd ? t.id == id : (id != 0 && t.id == id));
    });
    if (!hwnd && it == q->timers.end()) {
      do {
        id = g_nextTimerId++;
      } while (id == 0 || std::any_of(q->timers.begin(), q->timers.end(),
                                      [&](const TimerEntry& t) { return !t.hwnd && t.id == id; }));
    }
    TimerEntry entry{hwnd, id, elapse, proc, Clock::now() + std::chrono::milliseconds(elapse)};
    if (it != q->timers.end())
      *it = entry;
    else
      q->timers.push_back(entry);
    result = hwnd ? (id ? id : 1) : id;
  }
  if (IsUiQueue(*q)) RearmPump(*q);
  return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto q = CurrentQueue();
  bool found = false;
  {
    CoreLock lock(CoreMutex());
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
    if (it != q->timers.end()) {
      q->timers.erase(it);
      found = true;
    }
  }
  if (!found) {
    SetLastError(ERROR_INVALID_TIMER_ID);
    return FALSE;
  }
  if (IsUiQueue(*q)) RearmPump(*q);
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  auto w = FindWindowRecord(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = static_cast<DWORD>(getpid());
  return w->threadId;
}

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
  (void)module;
  if (idHook != WH_GETMESSAGE) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  CoreLock lock(CoreMutex());
  auto handle = reinterpret_cast<HHOOK>(g_nextHook);
  g_nextHook += 0x10;
  HooksLocked().push_back(HookEntry{handle, proc, threadId});
  return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  CoreLock lock(CoreMutex());
  auto& hooks = HooksLocked();
  auto it = std::find_if(hooks.begin(), hooks.end(), [&](const HookEntry& h) { return h.handle == hook; });
  if (it == hooks.end()) {
    lock.unlock();
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  hooks.erase(it);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  const auto* chain = t_hookChain;
  if (!chain) return 0;
  for (size_t i = 0; i + 1 < chain->size(); ++i)
    if ((*chain)[i].handle == hook) return (*chain)[i + 1].proc(code, wParam, lParam);
  return 0;
}
