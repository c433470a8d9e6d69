// Threads, events, waits, critical sections and the handle table of kernel objects.
//
// Waitable objects (events, threads) keep their state under the core lock, together with the message
// queues, so that one wait can watch objects and its thread's incoming sends at the same time: a thread
// that waits registers its queue with each object, and SetEvent or a thread's end wakes those queues.
#include "platform/WinFiles.h"
#include "platform/internal/Core.h"
#include "platform/internal/FileSystem.h"
#include "platform/internal/Handles.h"

#include <algorithm>
#include <thread>
#include <unordered_map>

namespace platform::internal {
namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> objects;
  std::uintptr_t next = 0x1000;
};

HandleTable& Handles() {
  static auto* table = new HandleTable;  // never destroyed: handles may be closed during exit
  return *table;
}

// State guarded by CoreMutex.
class Waitable : public KernelObject {
 public:
  virtual bool SignaledLocked() const { return signaled; }
  virtual void AcquireLocked() {}
  void SignalLocked() {
    signaled = true;
    for (ThreadQueue* q : waiters) WakeLocked(*q);
  }
  bool signaled = false;
  std::vector<ThreadQueue*> waiters;
};

class EventObject final : public Waitable {
 public:
  explicit EventObject(bool manual) : manualReset(manual) {}
  void AcquireLocked() override {
    if (!manualReset) signaled = false;
  }
  const bool manualReset;
};

class ThreadObject final : public Waitable {
 public:
  DWORD id = 0;
  DWORD exitCode = STILL_ACTIVE;
};

std::unordered_map<std::string, std::weak_ptr<EventObject>>& NamedEventsLocked() {
  static auto* names = new std::unordered_map<std::string, std::weak_ptr<EventObject>>;
  return *names;
}

DWORD WaitImpl(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds, bool messages,
               DWORD wakeMask) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles) || (count == 0 && !messages)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Waitable>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto object = LookupHandleAs<Waitable>(handles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  auto q = CurrentQueue();
  const auto deadline =
      milliseconds == INFINITE ? kNoDeadline : Clock::now() + std::chrono::milliseconds(milliseconds);
  CoreLock lock(CoreMutex());
  for (auto& o : objects) o->waiters.push_back(q.get());
  DWORD result = WAIT_TIMEOUT;
  auto ready = [&]() -> bool {
    if (waitAll && count > 0) {
      const bool all = std::all_of(objects.begin(), objects.end(), [](const auto& o) { return o->SignaledLocked(); });
      if (all && (!messages || QueueHasInputLocked(*q, wakeMask, Clock::now()))) {
        for (auto& o : objects) o->AcquireLocked();
        result = WAIT_OBJECT_0;
        return true;
      }
      return false;
    }
    for (DWORD i = 0; i < count; ++i) {
      if (objects[i]->SignaledLocked()) {
        objects[i]->AcquireLocked();
        result = WAIT_OBJECT_0 + i;
        return true;
      }
    }
    if (messages && QueueHasInputLocked(*q, wakeMask, Clock::now())) {
      result = WAIT_OBJECT_0 + count;
      return true;
    }
    return false;
  };
  struct Unregister {
    std::vector<std::shared_ptr<Waitable>>& objects;
    ThreadQueue* q;
    ~Unregister() {
      for (auto& o : objects) {
        auto& w = o->waiters;
        auto it = std::find(w.begin(), w.end(), q);
        if (it != w.end()) w.erase(it);
      }
    }
  };
  {
    Unregister unregister{objects, q.get()};
    WaitServicing(lock, *q, ready, deadline, messages);
  }
  lock.unlock();
  if (messages) RethrowHeldException();
  return result;
}

void RunThreadBody(const std::shared_ptr<ThreadObject>& self, const std::function<DWORD()>& body) {
  AdoptThreadId(self->id);
  CurrentQueue();
  const DWORD code = body();
  DestroyWindowsOfCurrentThread();
  ShutdownCurrentQueue();
  CoreLock lock(CoreMutex());
  self->exitCode = code;
  self->SignalLocked();
}

std::recursive_mutex* SectionOf(CRITICAL_SECTION* section) {
  return section ? static_cast<std::recursive_mutex*>(section->impl) : nullptr;
}

}  // namespace

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
  auto& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.next += 4;
  auto handle = reinterpret_cast<HANDLE>(table.next);
  table.objects.emplace(handle, std::move(object));
  return handle;
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  auto& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.objects.find(handle);
  return it == table.objects.end() ? nullptr : it->second;
}

bool ReleaseHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  {
    auto& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.objects.find(handle);
    if (it == table.objects.end()) return false;
    object = std::move(it->second);
    table.objects.erase(it);
  }
  return true;  // the object goes here, outside the table's lock, unless others still hold it
}

}  // namespace platform::internal

using namespace platform::internal;

namespace platform {

HANDLE StartThread(std::function<DWORD()> body, DWORD* threadId) {
  if (!body) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto self = std::make_shared<ThreadObject>();
  self->id = AllocateThreadId();
  CreateQueueForThread(self->id);  // messages may be posted to it at once
  HANDLE handle = RegisterHandle(self);
  try {
    std::thread([self, body = std::move(body)] { RunThreadBody(self, body); }).detach();
  } catch (...) {
    ReleaseHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = self->id;
  return handle;
}

}  // namespace platform

HANDLE CreateThread(const void* threadAttributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId) {
  (void)threadAttributes;
  (void)stackSize;
  if (!start || creationFlags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform::StartThread([start, parameter] { return start(parameter); }, threadId);
}

DWORD GetCurrentThreadId() { return CurrentThreadId(); }

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object || !exitCode) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  CoreLock lock(CoreMutex());
  *exitCode = object->exitCode;
  return TRUE;
}

HANDLE CreateEvent(const void* eventAttributes, BOOL manualReset, BOOL initialState, LPCSTR name) {
  (void)eventAttributes;
  std::shared_ptr<EventObject> event;
  bool existed = false;
  {
    CoreLock lock(CoreMutex());
    if (name && *name) {
      auto& names = NamedEventsLocked();
      event = names[name].lock();
      existed = event != nullptr;
      if (!event) {
        event = std::make_shared<EventObject>(manualReset != FALSE);
        event->signaled = initialState != FALSE;
        names[name] = event;
      }
    } else {
      event = std::make_shared<EventObject>(manualReset != FALSE);
      event->signaled = initialState != FALSE;
    }
  }
  HANDLE handle = RegisterHandle(event);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL SetEvent(HANDLE event) {
  auto object = LookupHandleAs<EventObject>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  CoreLock lock(CoreMutex());
  object->SignalLocked();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = LookupHandleAs<EventObject>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  CoreLock lock(CoreMutex());
  object->signaled = false;
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  if (ReleaseHandle(handle)) return TRUE;
  if (IsFileObject(handle)) return platform::CloseFile(handle);  // files and mappings
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitImpl(1, &handle, false, milliseconds, false, 0);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  return WaitImpl(count, handles, waitAll != FALSE, milliseconds, false, 0);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
  return WaitImpl(count, handles, waitAll != FALSE, milliseconds, true, wakeMask);
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ULONGLONG GetTickCount64() {
  return static_cast<ULONGLONG>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  if (section) section->impl = new std::recursive_mutex;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
  if (auto* m = SectionOf(section)) m->lock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
  auto* m = SectionOf(section);
  return m && m->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
  if (auto* m = SectionOf(section)) m->unlock();
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  if (!section) return;
  delete SectionOf(section);
  section->impl = nullptr;
}
