#include "cadbridge/ChildRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace cadbridge {

int RunInChild(const std::function<int()>& work, std::chrono::milliseconds limit) {
  const pid_t child = ::fork();
  if (child < 0) return kChildNotStarted;
  // The limit is the child's processor time, which the system enforces: a reader caught in a loop is
  // stopped at it however busy the machine is, and one that only waits for its share of the processor
  // is not. A child that neither computes nor ends is stopped at a far later wall-clock bound.
  const auto cpuSeconds = static_cast<rlim_t>(std::max<long long>(1, (limit.count() + 999) / 1000));
  if (child == 0) {
    const rlimit cpu{cpuSeconds, cpuSeconds};  // soft = hard: killed outright, no signal to catch
    ::setrlimit(RLIMIT_CPU, &cpu);
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    int code = 255;
    try {
      code = work() & 0xFF;
    } catch (...) {
    }
    ::_exit(code);
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + 10 * limit + std::chrono::seconds(10);
  // Wait on a descriptor of the child where the system has one, so the answer comes the moment the
  // child ends; otherwise poll with growing pauses.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30))) : 0;
      if (ready < 0 && errno == EINTR) continue;
      break;
    }
    ::close(pidfd);
  }
  auto pause = std::chrono::microseconds(200);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 || Clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return done < 0 ? kChildCrashed : kChildTimedOut;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // The system kills the child at its processor limit.
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGKILL || WTERMSIG(status) == SIGXCPU)) return kChildTimedOut;
  return kChildCrashed;
}

}  // namespace cadbridge
