// What a stretch of a benchmark costs the process beyond its time: the context switches of all its
// threads (voluntary ones, when a thread waits for another, and the others, when the scheduler takes
// the core away), the read and write calls it made, the processor time of all its threads (user and
// system) and that of the thread that takes the counts (a benchmark's interface thread), taken around the
// stretch. Where the system lets the process count its own events (perf
// events), also the system calls made by the thread that called StartCounting and the threads started
// after it (a run's threads once they have ended).
#pragma once

#include <linux/perf_event.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>

namespace velto::bench {

namespace counting {

// An event counted in this thread and the threads it starts from now on; -1 when it cannot be.
inline int OpenInherited(std::uint32_t type, std::uint64_t config) {
  perf_event_attr a{};
  a.type = type;
  a.size = sizeof a;
  a.config = config;
  a.inherit = 1;
  a.exclude_hv = 1;
  return static_cast<int>(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
}

inline std::uint64_t Read(int fd) {
  std::uint64_t value = 0;
  if (fd < 0 || ::read(fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return 0;
  return value;
}

struct Events {
  int systemCalls = -1;
};

inline Events& Open() {
  static Events events = [] {
    Events e;
    // The tracepoint of every system call's entry.
    std::ifstream id("/sys/kernel/tracing/events/raw_syscalls/sys_enter/id");
    std::uint64_t tracepoint = 0;
    if (id >> tracepoint) e.systemCalls = OpenInherited(PERF_TYPE_TRACEPOINT, tracepoint);
    return e;
  }();
  return events;
}

}  // namespace counting

struct ProcessCounters {
  long voluntarySwitches = 0;
  long otherSwitches = 0;
  long readWriteCalls = 0;
  double cpuSeconds = 0.0;
  double systemCalls = 0.0;
  double threadCpuSeconds = 0.0;

  // Opens the system-call count (before the threads it is to count start).
  static void StartCounting() { counting::Open(); }
  static bool CountsSystemCalls() { return counting::Open().systemCalls >= 0; }

  static ProcessCounters Now() {
    ProcessCounters c;
    const counting::Events& events = counting::Open();
    c.systemCalls = static_cast<double>(counting::Read(events.systemCalls));
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) == 0) {
      c.voluntarySwitches = u.ru_nvcsw;
      c.otherSwitches = u.ru_nivcsw;
      c.cpuSeconds = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                     1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    }
    timespec own{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own) == 0)
      c.threadCpuSeconds = static_cast<double>(own.tv_sec) + 1e-9 * static_cast<double>(own.tv_nsec);
    // syscr and syscw of the process's io record.
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
      if (key == "syscr:" || key == "syscw:") c.readWriteCalls += value;
    return c;
  }

  ProcessCounters operator-(const ProcessCounters& before) const {
    return {voluntarySwitches - before.voluntarySwitches, otherSwitches - before.otherSwitches,
            readWriteCalls - before.readWriteCalls, cpuSeconds - before.cpuSeconds,
            systemCalls - before.systemCalls, threadCpuSeconds - before.threadCpuSeconds};
  }
  ProcessCounters& operator+=(const ProcessCounters& more) {
    voluntarySwitches += more.voluntarySwitches;
    otherSwitches += more.otherSwitches;
    readWriteCalls += more.readWriteCalls;
    cpuSeconds += more.cpuSeconds;
    systemCalls += more.systemCalls;
    threadCpuSeconds += more.threadCpuSeconds;
    return *this;
  }
};

}  // namespace velto::bench
