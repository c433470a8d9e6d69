// The message queue: order and filters, WM_QUIT, timers on the UI thread and on a worker, Qt's events
// while GetMessage waits, a modal loop of Qt's that still delivers messages, and hooks.
#include "tests/platform/WinTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <atomic>
#include <memory>

namespace {

using velto::test::DrainQueue;
using velto::test::MessageLog;
using velto::test::PumpUntil;
using velto::test::ScopedClass;

QEventLoop* g_loop = nullptr;
UINT g_quitLoopOn = 0;

LRESULT QueueProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageLog::Add({hwnd, message, wParam, lParam, GetCurrentThreadId()});
  if (message == g_quitLoopOn && g_loop) g_loop->quit();
  if (message >= WM_USER && message < WM_USER + 100) return static_cast<LRESULT>(wParam) * 2;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Posts a message to a thread after a time limit unless cancelled: a GetMessage that would wait
// forever returns instead.
class Watchdog {
 public:
  explicit Watchdog(DWORD threadId, DWORD limitMs = 10000) {
    cancel_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE cancel = cancel_;
    thread_ = platform::StartThread([cancel, threadId, limitMs]() -> DWORD {
      if (WaitForSingleObject(cancel, limitMs) == WAIT_TIMEOUT) PostThreadMessage(threadId, kExpired, 0, 0);
      return 0;
    });
  }
  ~Watchdog() {
    SetEvent(cancel_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(cancel_);
  }
  static constexpr UINT kExpired = WM_USER + 999;

 private:
  HANDLE cancel_ = nullptr;
  HANDLE thread_ = nullptr;
};

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DrainQueue();
    MessageLog::Clear();
    window_ = CreateWindowEx(0, cls_.name(), "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window_);
    DrainQueue();
  }
  ScopedClass cls_{"WinTestQueue", QueueProc};
  HWND window_ = nullptr;
};

TEST_F(QueueTest, PostedMessagesKeepTheirOrderAndFiltersPickThem) {
  ASSERT_TRUE(PostMessage(window_, WM_USER + 1, 1, 0));
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 2, 2, 0));
  ASSERT_TRUE(PostMessage(window_, WM_USER + 3, 3, 0));

  MSG msg;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1) << "PM_NOREMOVE leaves the message";
  }
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u) << "a range takes a later message first";
  ASSERT_TRUE(PeekMessage(&msg, reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2u) << "(HWND)-1 takes thread messages";
  EXPECT_EQ(msg.hwnd, nullptr);
  ASSERT_TRUE(PeekMessage(&msg, window_, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_EQ(DispatchMessage(&msg), 2) << "DispatchMessage returns the procedure's result";
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));

  for (UINT m : {WM_USER + 4, WM_USER + 5, WM_USER + 6}) PostMessage(window_, m, m - WM_USER, 0);
  for (UINT m : {WM_USER + 4, WM_USER + 5, WM_USER + 6}) {
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, m);
    EXPECT_EQ(msg.hwnd, window_);
  }
}

TEST_F(QueueTest, QuitComesAfterThePostedMessagesWithItsCode) {
  PostMessage(window_, WM_USER + 1, 0, 0);
  PostQuitMessage(7);
  PostMessage(window_, WM_USER + 2, 0, 0);
  MSG msg;
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER + 1u);
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER + 2u);
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT is taken once";
}

TEST_F(QueueTest, ErrorsOfBadTargets) {
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  HWND gone = CreateWindowEx(0, cls_.name(), "", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  SetLastError(0);
  EXPECT_FALSE(PostMessage(gone, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(SendMessage(gone, WM_USER + 1, 5, 0), 0);
  MSG msg;
  EXPECT_EQ(GetMessage(&msg, gone, 0, 0), -1);
}

UINT_PTR g_timerProcId = 0;
HWND g_timerProcWindow = reinterpret_cast<HWND>(1);
int g_timerProcCalls = 0;

void CALLBACK CountingTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD) {
  if (message != WM_TIMER) return;
  g_timerProcWindow = hwnd;
  g_timerProcId = id;
  ++g_timerProcCalls;
}

TEST_F(QueueTest, TimersOfTheUiThread) {
  EXPECT_EQ(SetTimer(window_, 5, 20, nullptr), 5u);
  ASSERT_TRUE(PumpUntil([&] { return MessageLog::Count(WM_TIMER, window_) >= 2; })) << "a timer repeats";
  for (const auto& m : MessageLog::Only({WM_TIMER}, window_)) EXPECT_EQ(m.wParam, 5u);
  EXPECT_TRUE(KillTimer(window_, 5));
  EXPECT_FALSE(KillTimer(window_, 5));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 60, QS_TIMER), WAIT_TIMEOUT) << "no timer left";

  // A thread timer with a procedure: DispatchMessage calls the procedure.
  g_timerProcCalls = 0;
  const UINT_PTR id = SetTimer(nullptr, 0, 15, CountingTimerProc);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(PumpUntil([] { return g_timerProcCalls > 0; }));
  EXPECT_EQ(g_timerProcId, id);
  EXPECT_EQ(g_timerProcWindow, nullptr);
  EXPECT_TRUE(KillTimer(nullptr, id));

  // A due timer waits behind posted messages.
  SetTimer(window_, 9, 10, nullptr);
  Sleep(40);
  PostMessage(window_, WM_USER + 5, 0, 0);
  MSG msg;
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER + 5u);
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 9u);
  KillTimer(window_, 9);
}

TEST_F(QueueTest, TimersAndQuitOnAWorkerThread) {
  struct Result {
    std::atomic<int> timers{0};
    std::atomic<bool> quitSeen{false};
    std::atomic<WPARAM> exitCode{0};
    std::atomic<DWORD> waited{WAIT_FAILED};
  };
  auto result = std::make_shared<Result>();
  HANDLE thread = platform::StartThread([result]() -> DWORD {
    HWND w = CreateWindowEx(0, "WinTestQueue", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!w) return 1;
    SetTimer(w, 1, 15, nullptr);
    result->waited = MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_TIMER);  // wakes when it is due
    MSG msg;
    BOOL got;
    while ((got = GetMessage(&msg, nullptr, 0, 0)) > 0) {
      if (msg.message == WM_TIMER && msg.hwnd == w && ++result->timers == 2) PostQuitMessage(3);
      DispatchMessage(&msg);
    }
    result->quitSeen = got == 0;
    result->exitCode = msg.wParam;
    DestroyWindow(w);
    return 0;
  });
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(result->waited.load(), WAIT_OBJECT_0);
  EXPECT_EQ(result->timers.load(), 2);
  EXPECT_TRUE(result->quitSeen);
  EXPECT_EQ(result->exitCode.load(), 3u);
}

TEST_F(QueueTest, GetMessageLetsQtRunWhileItWaits) {
  Watchdog watchdog(GetCurrentThreadId());
  const HWND target = window_;
  QTimer::singleShot(20, [target] { PostMessage(target, WM_USER + 9, 0, 0); });
  MSG msg;
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER + 9u) << "Qt's timer ran while GetMessage waited";
}

TEST_F(QueueTest, AModalLoopOfQtsDeliversPostedMessagesAndTimers) {
  QEventLoop loop;
  g_loop = &loop;
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);

  g_quitLoopOn = WM_USER + 4;
  PostMessage(window_, WM_USER + 4, 0, 0);
  loop.exec();
  EXPECT_EQ(MessageLog::Count(WM_USER + 4, window_), 1);

  g_quitLoopOn = WM_TIMER;
  SetTimer(window_, 3, 15, nullptr);
  loop.exec();
  EXPECT_GE(MessageLog::Count(WM_TIMER, window_), 1);
  KillTimer(window_, 3);
  g_loop = nullptr;
  g_quitLoopOn = 0;
}

HHOOK g_hooks[2] = {};
std::vector<std::pair<int, WPARAM>> g_hookCalls;

LRESULT CALLBACK FirstHook(int code, WPARAM wParam, LPARAM lParam) {
  g_hookCalls.emplace_back(1, wParam);
  auto* msg = reinterpret_cast<MSG*>(lParam);
  if (code == HC_ACTION && msg->message == WM_USER + 6) msg->wParam = 66;
  return CallNextHookEx(g_hooks[0], code, wParam, lParam);
}

LRESULT CALLBACK SecondHook(int code, WPARAM wParam, LPARAM lParam) {
  g_hookCalls.emplace_back(2, wParam);
  return CallNextHookEx(g_hooks[1], code, wParam, lParam);
}

TEST_F(QueueTest, GetMessageHooksSeeAndChangeMessages) {
  g_hookCalls.clear();
  g_hooks[0] = SetWindowsHookEx(WH_GETMESSAGE, FirstHook, nullptr, GetCurrentThreadId());
  g_hooks[1] = SetWindowsHookEx(WH_GETMESSAGE, SecondHook, nullptr, 0);
  ASSERT_TRUE(g_hooks[0] && g_hooks[1]);
  EXPECT_EQ(SetWindowsHookEx(99, FirstHook, nullptr, 0), nullptr);

  PostMessage(window_, WM_USER + 6, 1, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.wParam, 66u) << "the hook changed the message";
  // The hook installed last runs first and passes the message on.
  const std::vector<std::pair<int, WPARAM>> expected = {
      {2, PM_NOREMOVE}, {1, PM_NOREMOVE}, {2, PM_REMOVE}, {1, PM_REMOVE}};
  EXPECT_EQ(g_hookCalls, expected);

  EXPECT_TRUE(UnhookWindowsHookEx(g_hooks[0]));
  EXPECT_TRUE(UnhookWindowsHookEx(g_hooks[1]));
  EXPECT_FALSE(UnhookWindowsHookEx(g_hooks[1]));
  g_hookCalls.clear();
  PostMessage(window_, WM_USER + 6, 1, 0);
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_TRUE(g_hookCalls.empty());
}

}  // namespace
