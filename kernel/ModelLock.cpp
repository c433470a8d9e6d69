#include "kernel/ModelLock.h"

#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "platform/WinThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct ModelLockState {
  std::mutex mutex;
  std::condition_variable freed;
  bool taken = false;
  std::thread::id holder;
};

ModelLockState& Lock() {
  static ModelLockState state;
  return state;
}

bool LockBypassed() {
  return !IsMultithreaded() || velto::kernel_link::IsIdleProgramState(velto::kernel_link::GetProgramState());
}

}  // namespace

void CreateModelEvent() {
  ModelLockState& s = Lock();
  std::lock_guard<std::mutex> g(s.mutex);
  s.taken = false;
}

void CloseModelEvent() { CreateModelEvent(); }

void TakeModelEvent() {
  if (LockBypassed()) return;
  ModelLockState& s = Lock();
  std::unique_lock<std::mutex> g(s.mutex);
  if (s.taken && s.holder == std::this_thread::get_id()) return;  // already ours
  s.freed.wait(g, [&] { return !s.taken; });
  s.taken = true;
  s.holder = std::this_thread::get_id();
}

void ReleaseModelEvent() {
  if (LockBypassed()) return;
  ModelLockState& s = Lock();
  {
    std::lock_guard<std::mutex> g(s.mutex);
    if (!s.taken || s.holder != std::this_thread::get_id()) return;
    s.taken = false;
    s.holder = {};
  }
  s.freed.notify_all();
}

void WaitModelEvent() {
  if (LockBypassed()) return;
  ModelLockState& s = Lock();
  for (;;) {
    {
      std::unique_lock<std::mutex> g(s.mutex);
      if (!s.taken || s.holder == std::this_thread::get_id()) return;
      if (!IsUiThread()) {
        s.freed.wait(g, [&] { return !s.taken; });
        return;
      }
    }
    // The interface thread keeps its messages and the run thread's sends moving while it waits.
    velto::kernel::KernelLocalRun();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_SENDMESSAGE);
  }
}

namespace velto::kernel {
bool IsModelEventTaken() {
  ModelLockState& s = Lock();
  std::lock_guard<std::mutex> g(s.mutex);
  return s.taken;
}

bool IsModelEventHeldHere() {
  if (LockBypassed()) return false;
  ModelLockState& s = Lock();
  std::lock_guard<std::mutex> g(s.mutex);
  return s.taken && s.holder == std::this_thread::get_id();
}
}  // namespace velto::kernel
