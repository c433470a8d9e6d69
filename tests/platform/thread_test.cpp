// Threads, events and sends between threads: the handler runs on the window's thread while that thread
// waits (on an event, several objects, messages or its loop), two threads that send to each other,
// timeouts, windows of a thread that ends, calls from another thread, and errors crossing threads.
#include "platform/internal/QtBridge.h"
#include "tests/platform/WinTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using velto::test::DrainQueue;
using velto::test::MessageLog;
using velto::test::PumpUntil;
using velto::test::RecordingProc;
using velto::test::ScopedClass;

constexpr UINT kAsk = WM_USER + 20;     // answered with 42 by the UI window
constexpr UINT kPing = WM_USER + 30;    // answered with wParam + 1 by the UI window
constexpr UINT kPong = WM_USER + 31;    // the worker's window asks the UI window, and adds 1000
constexpr UINT kThrow = WM_USER + 40;   // the handler throws
constexpr UINT kDone = WM_USER + 50;

struct HandlerSeen {
  std::atomic<DWORD> thread{0};
  std::atomic<bool> inSend{false};
  std::atomic<int> calls{0};
};
HandlerSeen g_ui;
HandlerSeen g_worker;
HWND g_uiWindow = nullptr;

LRESULT UiProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kAsk:
    case kPing:
      g_ui.thread = GetCurrentThreadId();
      g_ui.inSend = InSendMessage() != FALSE;
      ++g_ui.calls;
      return message == kAsk ? 42 : static_cast<LRESULT>(wParam) + 1;
    case kThrow:
      throw std::runtime_error("handler failed");
    default:
      return RecordingProc(hwnd, message, wParam, lParam);
  }
}

LRESULT WorkerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPong || message == kAsk) {
    g_worker.thread = GetCurrentThreadId();
    ++g_worker.calls;
    if (message == kAsk) return 7;
    return SendMessage(g_uiWindow, kPing, wParam * 10, 0) + 1000;
  }
  return RecordingProc(hwnd, message, wParam, lParam);
}

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DrainQueue();
    MessageLog::Clear();
    g_ui.thread = 0;
    g_ui.calls = 0;
    g_ui.inSend = false;
    g_worker.thread = 0;
    g_worker.calls = 0;
    ui_ = CreateWindowEx(0, uiClass_.name(), "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(ui_, nullptr);
    g_uiWindow = ui_;
  }
  void TearDown() override {
    DestroyWindow(ui_);
    DrainQueue();
  }
  ScopedClass uiClass_{"WinTestUi", UiProc};
  ScopedClass workerClass_{"WinTestWorker", WorkerProc};
  HWND ui_ = nullptr;
};

enum class UiWait { SingleObject, MultipleObjects, MsgWait, MessageLoop };

TEST_F(ThreadTest, SendFromAWorkerRunsOnTheOwnerWhileTheOwnerWaits) {
  for (UiWait wait : {UiWait::SingleObject, UiWait::MultipleObjects, UiWait::MsgWait, UiWait::MessageLoop}) {
    SCOPED_TRACE(static_cast<int>(wait));
    g_ui.thread = 0;
    struct Shared {
      HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
      HANDLE other = CreateEvent(nullptr, FALSE, FALSE, nullptr);
      std::atomic<LRESULT> result{0};
      ~Shared() {
        CloseHandle(done);
        CloseHandle(other);
      }
    };
    auto shared = std::make_shared<Shared>();
    const DWORD uiThread = GetCurrentThreadId();
    const HWND target = ui_;
    // The worker sets the event only after its SendMessage has returned: the UI thread, waiting on
    // that event, must run the handler meanwhile.
    HANDLE worker = platform::StartThread([shared, target, uiThread]() -> DWORD {
      shared->result = SendMessage(target, kAsk, 0, 0);
      SetEvent(shared->done);
      PostThreadMessage(uiThread, kDone, 0, 0);
      return 0;
    });
    ASSERT_NE(worker, nullptr);

    switch (wait) {
      case UiWait::SingleObject:
        EXPECT_EQ(WaitForSingleObject(shared->done, 10000), WAIT_OBJECT_0);
        break;
      case UiWait::MultipleObjects: {
        HANDLE handles[2] = {shared->other, shared->done};
        EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 10000), WAIT_OBJECT_0 + 1);
        break;
      }
      case UiWait::MsgWait: {
        const DWORD start = GetTickCount();
        DWORD r = WAIT_TIMEOUT;
        while (GetTickCount() - start < 10000) {
          r = MsgWaitForMultipleObjects(1, &shared->done, FALSE, 10000, QS_ALLINPUT);
          if (r != WAIT_OBJECT_0 + 1) break;
          DrainQueue();  // input arrived first; keep waiting
        }
        EXPECT_EQ(r, WAIT_OBJECT_0);
        break;
      }
      case UiWait::MessageLoop:
        EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(shared->done, 0) == WAIT_OBJECT_0; }));
        break;
    }
    EXPECT_EQ(WaitForSingleObject(worker, 10000), WAIT_OBJECT_0);
    CloseHandle(worker);
    EXPECT_EQ(shared->result.load(), 42);
    EXPECT_EQ(g_ui.thread.load(), uiThread) << "the handler ran on the window's thread";
    EXPECT_TRUE(g_ui.inSend.load());
    DrainQueue();
  }
  EXPECT_FALSE(InSendMessage());
}

TEST_F(ThreadTest, TwoThreadsSendingToEachOtherBothFinish) {
  struct Shared {
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> window{nullptr};
    std::atomic<LRESULT> workerResult{0};
    ~Shared() {
      CloseHandle(ready);
      CloseHandle(go);
    }
  };
  auto shared = std::make_shared<Shared>();
  const HWND uiWindow = ui_;
  DWORD workerId = 0;
  HANDLE worker = platform::StartThread(
      [shared, uiWindow]() -> DWORD {
        HWND own = CreateWindowEx(0, "WinTestWorker", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        shared->window = own;
        SetEvent(shared->ready);
        WaitForSingleObject(shared->go, 10000);
        // Sends to the UI window while the UI thread sends to this thread's window.
        shared->workerResult = SendMessage(uiWindow, kPing, 5, 0);
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
        DestroyWindow(own);
        return 0;
      },
      &workerId);
  ASSERT_NE(worker, nullptr);
  ASSERT_EQ(WaitForSingleObject(shared->ready, 10000), WAIT_OBJECT_0);
  const HWND workerWindow = shared->window;
  ASSERT_NE(workerWindow, nullptr);
  EXPECT_EQ(GetWindowThreadProcessId(workerWindow, nullptr), workerId);
  EXPECT_EQ(platform::internal::WidgetOf(workerWindow), nullptr) << "a window of another thread has no widget";

  SetEvent(shared->go);
  // The worker's procedure sends back to the UI window before it answers: 2 -> kPing(20) = 21 -> 1021.
  EXPECT_EQ(SendMessage(workerWindow, kPong, 2, 0), 1021);
  // A message the worker's loop takes when it is idle again.
  EXPECT_EQ(SendMessage(workerWindow, kAsk, 0, 0), 7);
  ASSERT_TRUE(PostThreadMessage(workerId, WM_QUIT, 0, 0));
  EXPECT_EQ(WaitForSingleObject(worker, 10000), WAIT_OBJECT_0);
  CloseHandle(worker);

  EXPECT_EQ(shared->workerResult.load(), 6);
  EXPECT_EQ(g_ui.thread.load(), GetCurrentThreadId());
  EXPECT_EQ(g_ui.calls.load(), 2);
  EXPECT_EQ(g_worker.thread.load(), workerId);
  EXPECT_FALSE(IsWindow(workerWindow));
}

TEST_F(ThreadTest, SendMessageTimeoutWithdrawsASendNotBegun) {
  // The worker's thread takes sends only when it waits; here it first blocks on a critical section,
  // which does not take sends.
  struct Shared {
    CRITICAL_SECTION gate{};
    HANDLE created = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> window{nullptr};
    Shared() { InitializeCriticalSection(&gate); }
    ~Shared() {
      DeleteCriticalSection(&gate);
      CloseHandle(created);
    }
  };
  auto shared = std::make_shared<Shared>();
  EnterCriticalSection(&shared->gate);
  DWORD workerId = 0;
  HANDLE worker = platform::StartThread(
      [shared]() -> DWORD {
        HWND own = CreateWindowEx(0, "WinTestWorker", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        shared->window = own;
        SetEvent(shared->created);
        EnterCriticalSection(&shared->gate);
        LeaveCriticalSection(&shared->gate);
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
        DestroyWindow(own);
        return 0;
      },
      &workerId);
  ASSERT_NE(worker, nullptr);
  ASSERT_EQ(WaitForSingleObject(shared->created, 10000), WAIT_OBJECT_0);
  const HWND target = shared->window;

  DWORD_PTR answer = 99;
  SetLastError(0);
  EXPECT_EQ(SendMessageTimeout(target, kAsk, 0, 0, SMTO_NORMAL, 30, &answer), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(answer, 0u);
  LeaveCriticalSection(&shared->gate);

  // The worker's loop runs now; the withdrawn send never reaches its procedure.
  EXPECT_EQ(SendMessageTimeout(target, kAsk, 0, 0, SMTO_NORMAL, 10000, &answer), 1);
  EXPECT_EQ(answer, 7u);
  EXPECT_EQ(g_worker.calls.load(), 1);
  PostThreadMessage(workerId, WM_QUIT, 0, 0);
  EXPECT_EQ(WaitForSingleObject(worker, 10000), WAIT_OBJECT_0);
  CloseHandle(worker);
}

TEST_F(ThreadTest, WindowsOfAThreadThatEndsAreDestroyedOnIt) {
  struct Shared {
    std::atomic<HWND> window{nullptr};
  };
  auto shared = std::make_shared<Shared>();
  DWORD workerId = 0;
  HANDLE worker = platform::StartThread(
      [shared]() -> DWORD {
        shared->window = CreateWindowEx(0, "WinTestWorker", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        return 12;
      },
      &workerId);
  ASSERT_NE(worker, nullptr);
  ASSERT_EQ(WaitForSingleObject(worker, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(worker, &code));
  EXPECT_EQ(code, 12u);
  CloseHandle(worker);

  const HWND window = shared->window;
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindow(window));
  const auto destroyed = MessageLog::Only({WM_DESTROY, WM_NCDESTROY}, window);
  ASSERT_EQ(destroyed.size(), 2u);
  for (const auto& m : destroyed) EXPECT_EQ(m.threadId, workerId);
  EXPECT_EQ(SendMessage(window, kAsk, 0, 0), 0);
  EXPECT_FALSE(PostThreadMessage(workerId, WM_USER, 0, 0)) << "its queue is gone";
}

TEST_F(ThreadTest, CallsFromAnotherThreadRunOnTheWindowsThread) {
  HWND child = CreateWindowEx(0, uiClass_.name(), "", WS_CHILD, 0, 0, 10, 10, ui_, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  struct Shared {
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<BOOL> shown{TRUE};
    std::atomic<BOOL> destroyed{TRUE};
    std::atomic<DWORD> destroyError{0};
    ~Shared() { CloseHandle(done); }
  };
  auto shared = std::make_shared<Shared>();
  const HWND top = ui_;
  MessageLog::Clear();
  HANDLE worker = platform::StartThread([shared, top, child]() -> DWORD {
    shared->shown = ShowWindow(top, SW_SHOW);
    SetWindowText(top, "abc");
    MoveWindow(child, 1, 2, 30, 40, TRUE);
    SetLastError(0);
    shared->destroyed = DestroyWindow(top);
    shared->destroyError = GetLastError();
    SetEvent(shared->done);
    return 0;
  });
  ASSERT_NE(worker, nullptr);
  ASSERT_EQ(WaitForSingleObject(shared->done, 10000), WAIT_OBJECT_0);
  WaitForSingleObject(worker, 10000);
  CloseHandle(worker);

  EXPECT_FALSE(shared->shown.load()) << "the window was hidden before";
  EXPECT_TRUE(IsWindowVisible(top));
  char text[8];
  GetWindowText(top, text, sizeof text);
  EXPECT_STREQ(text, "abc");
  RECT rc{};
  GetClientRect(child, &rc);
  EXPECT_EQ(rc.right, 30);
  EXPECT_EQ(rc.bottom, 40);
  const DWORD self = GetCurrentThreadId();
  for (UINT m : {WM_SHOWWINDOW, WM_SETTEXT}) {
    const auto seen = MessageLog::Only({m}, top);
    ASSERT_FALSE(seen.empty()) << m;
    EXPECT_EQ(seen.front().threadId, self) << m;
  }
  const auto sizes = MessageLog::Only({WM_SIZE}, child);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().threadId, self);
  EXPECT_FALSE(shared->destroyed.load()) << "only the window's own thread destroys it";
  EXPECT_EQ(shared->destroyError.load(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(top));
  ShowWindow(top, SW_HIDE);
}

TEST_F(ThreadTest, AnErrorInTheHandlerReachesTheSender) {
  struct Shared {
    std::string caught;
  };
  auto shared = std::make_shared<Shared>();
  const HWND target = ui_;
  HANDLE worker = platform::StartThread([shared, target]() -> DWORD {
    try {
      SendMessage(target, kThrow, 0, 0);
    } catch (const std::runtime_error& e) {
      shared->caught = e.what();
    }
    return 0;
  });
  ASSERT_NE(worker, nullptr);
  ASSERT_EQ(WaitForSingleObject(worker, 10000), WAIT_OBJECT_0);
  CloseHandle(worker);
  EXPECT_EQ(shared->caught, "handler failed");
  MSG msg;
  EXPECT_NO_THROW(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "the UI thread itself is not disturbed";
}

// ---- events, waits, threads, critical sections

TEST(KernelObjectsTest, EventsAndWaits) {
  HANDLE manual = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  HANDLE automatic = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  HANDLE off = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(manual && automatic && off);

  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0) << "a manual-reset event stays set";
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT) << "an auto-reset event is taken by one wait";
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  HANDLE three[3] = {off, manual, automatic};
  SetEvent(manual);
  SetEvent(automatic);
  EXPECT_EQ(WaitForMultipleObjects(3, three, FALSE, 0), WAIT_OBJECT_0 + 1) << "the first set one";
  EXPECT_EQ(WaitForMultipleObjects(3, three, TRUE, 0), WAIT_TIMEOUT) << "not all are set";
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0) << "a failed wait for all takes nothing";
  SetEvent(off);
  SetEvent(automatic);
  EXPECT_EQ(WaitForMultipleObjects(3, three, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(off, 0), WAIT_TIMEOUT) << "the wait for all took the auto-reset events";
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);

  const DWORD start = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(off, 40), WAIT_TIMEOUT);
  EXPECT_GE(GetTickCount() - start, 30u) << "a time-out waits";

  // Set from another thread while waiting.
  HANDLE setter = platform::StartThread([off]() -> DWORD {
    Sleep(20);
    SetEvent(off);
    return 0;
  });
  EXPECT_EQ(WaitForSingleObject(off, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(setter, 10000), WAIT_OBJECT_0);
  CloseHandle(setter);

  // Named events are shared.
  HANDLE first = CreateEvent(nullptr, TRUE, FALSE, "velto-test-named");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE second = CreateEvent(nullptr, TRUE, FALSE, "velto-test-named");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  CloseHandle(first);
  CloseHandle(second);

  for (HANDLE h : {manual, automatic, off}) EXPECT_TRUE(CloseHandle(h));
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(manual));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(manual));
}

TEST(KernelObjectsTest, ThreadsAndCriticalSections) {
  HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        WaitForSingleObject(static_cast<HANDLE>(p), 10000);
        return 17;
      },
      release, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  SetEvent(release);
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 17u);
  CloseHandle(thread);
  CloseHandle(release);
  EXPECT_EQ(CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 4 /*suspended*/, nullptr), nullptr);

  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // the owner may enter again
  auto tryFromOtherThread = [&cs] {
    std::atomic<BOOL> got{FALSE};
    HANDLE t = platform::StartThread([&cs, &got]() -> DWORD {
      got = TryEnterCriticalSection(&cs);
      if (got) LeaveCriticalSection(&cs);
      return 0;
    });
    WaitForSingleObject(t, 10000);
    CloseHandle(t);
    return got.load();
  };
  EXPECT_FALSE(tryFromOtherThread());
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(tryFromOtherThread()) << "entered twice, left once";
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(tryFromOtherThread());
  DeleteCriticalSection(&cs);
}

}  // namespace
