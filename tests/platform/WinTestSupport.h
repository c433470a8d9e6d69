// Helpers of the window and message tests: a window procedure that records what it gets, and a
// bounded message pump (a failing test fails instead of hanging).
#pragma once

#include "platform/WinThread.h"
#include "platform/WinUser.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velto::test {

struct RecordedMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD threadId;
};

// Messages seen by RecordingProc, from any thread.
class MessageLog {
 public:
  static void Add(const RecordedMessage& m) {
    std::lock_guard<std::mutex> lock(Mutex());
    Log().push_back(m);
  }
  static std::vector<RecordedMessage> All() {
    std::lock_guard<std::mutex> lock(Mutex());
    return Log();
  }
  // The messages of the given numbers, in order (all windows when hwnd is null).
  static std::vector<RecordedMessage> Only(std::initializer_list<UINT> messages, HWND hwnd = nullptr) {
    std::vector<RecordedMessage> out;
    for (const auto& m : All()) {
      if (hwnd && m.hwnd != hwnd) continue;
      for (UINT wanted : messages)
        if (m.message == wanted) out.push_back(m);
    }
    return out;
  }
  static int Count(UINT message, HWND hwnd = nullptr) {
    int n = 0;
    for (const auto& m : All())
      if (m.message == message && (!hwnd || m.hwnd == hwnd)) ++n;
    return n;
  }
  static void Clear() {
    std::lock_guard<std::mutex> lock(Mutex());
    Log().clear();
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<RecordedMessage>& Log() {
    static std::vector<RecordedMessage> log;
    return log;
  }
};

// Records every message and leaves it to DefWindowProc.
inline LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageLog::Add({hwnd, message, wParam, lParam, GetCurrentThreadId()});
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Registers a class with the procedure (and the extra bytes) for the test's lifetime.
class ScopedClass {
 public:
  ScopedClass(const char* name, WNDPROC proc, int wndExtra = 0, int clsExtra = 0, UINT style = 0) : name_(name) {
    WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = wndExtra;
    wc.cbClsExtra = clsExtra;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = name;
    atom_ = RegisterClass(&wc);
  }
  ~ScopedClass() { UnregisterClass(name_.c_str(), nullptr); }
  ATOM atom() const { return atom_; }
  const char* name() const { return name_.c_str(); }

 private:
  std::string name_;
  ATOM atom_ = 0;
};

// Gets and dispatches messages on the calling thread until done() or the time limit; true when done.
inline bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 10000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > limitMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  return true;
}

// Empties the calling thread's queue without dispatching.
inline void DrainQueue() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

}  // namespace velto::test
