#pragma once
// A long run that a test reads the program beside (its menus, its bars) while it goes, held to a pace
// of the wall clock: left free, its thread would keep a processor busy all through the reading (on a
// small machine, away from the reading itself), and a fast machine would bring it to its end sooner.
// What the menus and bars show while a run goes is the same at any pace.
#include "kernel/Run.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace velto::test {

class LongRunPace {
 public:
  // Made once the program has started (it puts its own pace, the real-time display's, first), and
  // ended once no run is left.
  explicit LongRunPace(std::chrono::milliseconds perOutputStep)
      : previous_(velto::kernel::GetRunHooks().paceOutputStep), on_(std::make_shared<std::atomic<bool>>(false)) {
    velto::kernel::GetRunHooks().paceOutputStep = [pace = previous_, on = on_, period = perOutputStep,
                                                   last = std::chrono::steady_clock::time_point()]() mutable {
      if (pace) pace();
      if (!*on) return;
      std::this_thread::sleep_until(last + period);
      last = std::chrono::steady_clock::now();
    };
  }
  ~LongRunPace() { velto::kernel::GetRunHooks().paceOutputStep = previous_; }
  LongRunPace(const LongRunPace&) = delete;
  LongRunPace& operator=(const LongRunPace&) = delete;

  // Whether the runs that start now are held to the pace (those a test reads nothing beside go free).
  void Hold(bool on) { *on_ = on; }

 private:
  std::function<void()> previous_;
  std::shared_ptr<std::atomic<bool>> on_;
};

}  // namespace velto::test
