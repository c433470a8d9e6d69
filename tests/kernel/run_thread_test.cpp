// The run machinery: inline and worker runs, the end-of-run message, nested runs, stop requests,
// suspension and the model-state lock against a handler on the interface thread.
#include "kernel/ModelLock.h"
#include "kernel/RunThread.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/platform/WinTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using velto::test::KernelStateGuard;
using velto::test::OscillatorSystem;

namespace {

constexpr UINT kAskModel = 6030;

struct RunRecord {
  std::thread::id thread;
  mvkRunThread* current = nullptr;
  bool nestedMultithreaded = true;
  bool nestedResult = false;
  std::vector<double> states;  // x after every step of a spring–mass run
  int steps = 0;
  bool stoppedEarly = false;
  std::atomic<int> progress{0};
  int wantSteps = 200;
};

bool Nested(void* data) { return *static_cast<bool*>(data); }

// A spring–mass run with RK4, one step per loop, obeying the stop request after every step.
bool SpringRun(void* data) {
  auto* r = static_cast<RunRecord*>(data);
  r->thread = std::this_thread::get_id();
  r->current = GetCurrentRunThread();
  bool answer = true;
  mvkRunThread nested(Nested, &answer, 0);
  r->nestedResult = nested.Go(nullptr, true);
  r->nestedMultithreaded = nested.IsMultithreadedRun();
  OscillatorSystem spring;
  spring.k = 100.0;
  Integrator in;
  in.SetParameters(1, 0.0, 0.01, 1e-4, 0.1, 1e-3, 1e-3);
  std::vector<double> y{0.1, 0.0};
  double t = 0.0;
  while (r->steps < r->wantSteps) {
    mvkRunThread::PausePoint();
    if (in.step1(spring, t, y, 100.0) != 0) return false;
    r->states.push_back(y[0]);
    ++r->steps;
    r->progress.store(r->steps);
    if (IsStopRequested(true)) {
      r->stoppedEarly = true;
      break;
    }
  }
  return true;
}

std::atomic<int> g_doneCount{0};
std::atomic<WPARAM> g_doneResult{99};
std::atomic<DWORD> g_handlerThread{0};
std::atomic<bool> g_handlerSawLockFree{false};

LRESULT NotifyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunDoneMessage) {
    ++g_doneCount;
    g_doneResult = wParam;
    g_handlerThread = GetCurrentThreadId();
    return 0;
  }
  if (message == kAskModel) {
    // A window that reads the model waits for the model-state lock first.
    WaitModelEvent();
    g_handlerSawLockFree = !velto::kernel::IsModelEventTaken();
    g_handlerThread = GetCurrentThreadId();
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class RunThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::kernel::InstallDefaultKernelShell();
    velto::kernel::GetKernelShell().localRun = nullptr;
    g_doneCount = 0;
    g_doneResult = 99;
    g_handlerThread = 0;
    g_handlerSawLockFree = false;
    window_ = CreateWindowEx(0, class_.name(), "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { DestroyWindow(window_); }

  KernelStateGuard guard_;
  velto::test::ScopedClass class_{"KernelRunTest", NotifyProc};
  HWND window_ = nullptr;
};

}  // namespace

// Not multithreaded: the call-back runs inline, no current run thread, 6059 once with the result.
// Multithreaded on the interface thread: a worker runs it, is the current run thread meanwhile, its
// nested run is inline, and 6059 reaches the window on the window's thread while Go waits. Both runs
// produce bit-identical states.
TEST_F(RunThreadTest, InlineAndWorkerRuns) {
  std::vector<double> results[2];
  for (bool multithreaded : {false, true}) {
    SCOPED_TRACE(multithreaded);
    velto::kernel_link::SetMultithreaded(multithreaded);
    g_doneCount = 0;
    RunRecord record;
    {
      mvkRunThread run(SpringRun, &record, 0);
      EXPECT_EQ(run.IsMultithreadedRun(), multithreaded);
      EXPECT_TRUE(run.Go(window_, true));
      EXPECT_TRUE(run.IsDone());
      EXPECT_TRUE(run.GetResult());
      EXPECT_FALSE(run.Go(window_, true)) << "a run starts once";
    }
    EXPECT_EQ(GetCurrentRunThread(), nullptr);
    EXPECT_EQ(g_doneCount.load(), 1);
    EXPECT_EQ(g_doneResult.load(), 1u);
    EXPECT_EQ(g_handlerThread.load(), GetCurrentThreadId());
    EXPECT_EQ(record.thread != std::this_thread::get_id(), multithreaded);
    EXPECT_EQ(record.current != nullptr, multithreaded);
    EXPECT_FALSE(record.nestedMultithreaded);
    EXPECT_TRUE(record.nestedResult);
    EXPECT_EQ(record.steps, 200);
    results[multithreaded] = record.states;
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(double)), 0);
}

// A stop request while a worker runs ends it after its current step, with success; AbortRun does the
// same from the interface thread and clears the request.
TEST_F(RunThreadTest, StopAndAbort) {
  velto::kernel_link::SetMultithreaded(true);
  for (bool abort : {false, true}) {
    SCOPED_TRACE(abort);
    RunRecord record;
    record.wantSteps = 1 << 30;
    mvkRunThread run(SpringRun, &record, 0);
    ASSERT_TRUE(run.Go(window_, false));
    while (record.progress.load() < 10) std::this_thread::yield();
    if (abort) {
      AbortRun();
      EXPECT_TRUE(run.IsDone());
    } else {
      RequestStop();
      run.WaitDone();
    }
    EXPECT_TRUE(run.GetResult());
    EXPECT_TRUE(record.stoppedEarly);
    EXPECT_FALSE(IsStopRequested(false));
  }
}

// Suspend holds the worker at its next pause point until Resume; pausing, the run first hands over the
// output step it holds back, so that the windows show the paused run where it stands.
TEST_F(RunThreadTest, SuspendAndResume) {
  std::atomic<int> forced{0};
  velto::kernel::GetKernelShell().handOverLatest = [&](bool force) { forced += force ? 1 : 0; };
  velto::kernel_link::SetMultithreaded(true);
  RunRecord record;
  record.wantSteps = 1 << 30;
  mvkRunThread run(SpringRun, &record, 0);
  ASSERT_TRUE(run.Go(nullptr, false));
  while (record.progress.load() < 5) std::this_thread::yield();
  EXPECT_EQ(forced.load(), 0) << "nothing is forced while the run goes on";
  run.Suspend();
  EXPECT_EQ(forced.load(), 1);
  const int held = record.progress.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(record.progress.load(), held);
  run.Resume();
  while (record.progress.load() < held + 5) std::this_thread::yield();
  RequestStop();
  run.WaitDone();
  EXPECT_TRUE(run.GetResult());
}

namespace {
struct LockRun {
  HWND window;
  int rounds = 50;
};
// A run that sends while it holds the lock (an event announced from the middle of its switching).
bool HoldingRun(void* data) {
  auto* r = static_cast<LockRun*>(data);
  for (int i = 0; i < r->rounds; ++i) {
    TakeModelEvent();
    velto::kernel::KernelSendMessage(r->window, kAskModel, 0, 0);
    const bool stillOurs = velto::kernel::IsModelEventTaken();
    ReleaseModelEvent();
    if (!stillOurs) return false;
  }
  return true;
}

// Each round: hold the model lock while "computing", release it, then ask a window synchronously.
bool LockingRun(void* data) {
  auto* r = static_cast<LockRun*>(data);
  for (int i = 0; i < r->rounds; ++i) {
    TakeModelEvent();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    ReleaseModelEvent();
    velto::kernel::KernelSendMessage(r->window, kAskModel, 0, 0);
  }
  return true;
}
}  // namespace

// A run holding the lock while it sends frees it for the send (the handler waits for it) and holds it
// again after.
TEST_F(RunThreadTest, ARunHoldingTheModelLockFreesItWhileAWindowHandlesItsMessage) {
  velto::kernel_link::SetMultithreaded(true);
  velto::kernel_link::SetProgramState(2);
  LockRun data{window_};
  mvkRunThread run(HoldingRun, &data, 0);
  EXPECT_TRUE(run.Go(window_, true)) << "the run holds the lock again after each send";
  EXPECT_TRUE(g_handlerSawLockFree.load());
  EXPECT_FALSE(velto::kernel::IsModelEventTaken());
}

// A handler on the interface thread that waits for the model lock while the run thread sends to it
// does not deadlock and finds the lock free.
TEST_F(RunThreadTest, HandlerWaitingForTheModelLock) {
  velto::kernel_link::SetMultithreaded(true);
  velto::kernel_link::SetProgramState(2);
  LockRun data{window_};
  mvkRunThread run(LockingRun, &data, 0);
  EXPECT_TRUE(run.Go(window_, true));
  EXPECT_TRUE(g_handlerSawLockFree.load());
  EXPECT_FALSE(velto::kernel::IsModelEventTaken());
}

// The lock acts only while a multithreaded run may write the model: in the idle program states (and
// without worker runs) taking it does nothing; otherwise a second taker waits for the first.
TEST_F(RunThreadTest, ModelLockSemantics) {
  velto::kernel_link::SetMultithreaded(true);
  velto::kernel_link::SetProgramState(1);
  TakeModelEvent();
  EXPECT_FALSE(velto::kernel::IsModelEventTaken());
  velto::kernel_link::SetProgramState(2);
  TakeModelEvent();
  EXPECT_TRUE(velto::kernel::IsModelEventTaken());
  std::atomic<bool> got{false};
  std::thread other([&] {
    TakeModelEvent();
    got = true;
    ReleaseModelEvent();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(got.load());
  ReleaseModelEvent();
  other.join();
  EXPECT_TRUE(got.load());
  EXPECT_FALSE(velto::kernel::IsModelEventTaken());
}
