#include "kernel/RunThread.h"

#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "platform/WinThread.h"

#include <pthread.h>

namespace {
std::atomic<mvkRunThread*> gCurrentRun{nullptr};
}  // namespace

mvkRunThread* GetCurrentRunThread() { return gCurrentRun.load(); }

mvkRunThread::mvkRunThread(Callback callback, void* data, int /*priority*/)
    : callback_(callback),
      data_(data),
      multithreaded_(velto::kernel_link::IsMultithreaded() && velto::kernel_link::IsUiThread()) {}

mvkRunThread::~mvkRunThread() { Delete(); }

bool mvkRunThread::Go(HWND notify, bool wait) {
  if (started_ || !callback_) return false;
  started_ = true;
  notify_ = notify;
  if (multithreaded_) {
    doneEvent_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (doneEvent_) {
      gCurrentRun.store(this);
      try {
        worker_ = std::thread([this] {
          // Named, so that a look at the process's threads (a profiler, a benchmark) tells the run apart.
          pthread_setname_np(pthread_self(), "velto-run");
          {
            std::lock_guard<std::mutex> g(pauseMutex_);
            workerId_ = std::this_thread::get_id();
          }
          // Nothing the run raises ends the program: the run ends as failed (what failed has told the
          // user by then, as a program error does).
          bool result = false;
          try {
            result = callback_(data_);
          } catch (...) {
            SetRunFailed(true);
            result = false;
          }
          Finish(result);
        });
      } catch (...) {
        gCurrentRun.store(nullptr);
        CloseHandle(doneEvent_);
        doneEvent_ = nullptr;
        multithreaded_ = false;
      }
    } else {
      multithreaded_ = false;
    }
  }
  if (!multithreaded_) {
    Finish(callback_(data_));
    return result_.load();
  }
  if (!wait) return true;
  WaitDone();
  return result_.load();
}

void mvkRunThread::Finish(bool result) {
  result_.store(result);
  if (notify_) velto::kernel::KernelSendMessage(notify_, kRunDoneMessage, result ? 1 : 0, 0);
  if (multithreaded_ && GetCurrentRunThread() == this) gCurrentRun.store(nullptr);
  done_.store(true);
  if (doneEvent_) SetEvent(doneEvent_);
}

void mvkRunThread::WaitDone() {
  if (!started_) return;
  if (!multithreaded_ || !doneEvent_) return;
  while (!done_.load()) {
    if (velto::kernel::GetKernelShell().localRun) {
      if (MsgWaitForMultipleObjects(1, &doneEvent_, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) break;
      velto::kernel::KernelLocalRun();
    } else {
      WaitForSingleObject(doneEvent_, INFINITE);
    }
  }
  if (worker_.joinable()) worker_.join();
}

void mvkRunThread::Suspend() {
  if (!multithreaded_ || !started_ || done_.load()) {
    mvkRunThread* current = GetCurrentRunThread();
    if (current && current != this) current->Suspend();
    return;
  }
  {
    std::lock_guard<std::mutex> g(pauseMutex_);
    pauseRequested_ = true;
  }
  // Wait for the run to reach its pause point (or to end), keeping the interface alive.
  for (;;) {
    {
      std::lock_guard<std::mutex> g(pauseMutex_);
      if (paused_ || done_.load()) return;
    }
    velto::kernel::KernelLocalRun();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_SENDMESSAGE);
  }
}

void mvkRunThread::Resume() {
  if (!multithreaded_ || !started_) {
    mvkRunThread* current = GetCurrentRunThread();
    if (current && current != this) current->Resume();
    return;
  }
  {
    std::lock_guard<std::mutex> g(pauseMutex_);
    pauseRequested_ = false;
  }
  pauseCv_.notify_all();
}

bool mvkRunThread::PausePoint() {
  mvkRunThread* run = GetCurrentRunThread();
  if (!run) return false;
  std::unique_lock<std::mutex> g(run->pauseMutex_);
  if (std::this_thread::get_id() != run->workerId_ || !run->pauseRequested_) return false;
  // The windows show the paused run where it stands (it sends with the pause lock free).
  g.unlock();
  velto::kernel::KernelHandOverLatest(true);
  g.lock();
  if (!run->pauseRequested_) return false;
  run->paused_ = true;
  run->pauseCv_.wait(g, [run] { return !run->pauseRequested_; });
  run->paused_ = false;
  return true;
}

void mvkRunThread::Delete() {
  if (multithreaded_ && started_) {
    Resume();
    WaitDone();
  }
  if (worker_.joinable()) worker_.join();
  if (doneEvent_) {
    CloseHandle(doneEvent_);
    doneEvent_ = nullptr;
  }
  IsStopRequested(true);
  mvkRunThread* self = this;
  gCurrentRun.compare_exchange_strong(self, nullptr);
}

void AbortRun() {
  mvkRunThread* run = GetCurrentRunThread();
  if (!run) return;
  RequestStop();
  auto& shell = velto::kernel::GetKernelShell();
  if (shell.enableFrame) shell.enableFrame(false);
  run->Resume();
  run->WaitDone();
  if (shell.enableFrame) shell.enableFrame(true);
  IsStopRequested(true);
}
