// What a stretch of a benchmark costs the process beyond its time: the context switches of all its
// threads (voluntary ones, when a thread waits for another, and the others, when the scheduler takes
// the core away), the read and write calls it made and the processor time of all its threads (user and
// system), taken around the stretch.
#pragma once

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace velto::bench {

struct ProcessCounters {
  long voluntarySwitches = 0;
  long otherSwitches = 0;
  long readWriteCalls = 0;
  double cpuSeconds = 0.0;

  static ProcessCounters Now() {
    ProcessCounters c;
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) == 0) {
      c.voluntarySwitches = u.ru_nvcsw;
      c.otherSwitches = u.ru_nivcsw;
      c.cpuSeconds = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                     1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    }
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
            readWriteCalls - before.readWriteCalls, cpuSeconds - before.cpuSeconds};
  }
  ProcessCounters& operator+=(const ProcessCounters& more) {
    voluntarySwitches += more.voluntarySwitches;
    otherSwitches += more.otherSwitches;
    readWriteCalls += more.readWriteCalls;
    cpuSeconds += more.cpuSeconds;
    return *this;
  }
};

}  // namespace velto::bench
