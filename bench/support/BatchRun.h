// Runs the program on the batch line for one target ("file@command@run"), its output thrown away, and
// reports how its process went: whether it ended with exit 0, and the resources it used; traced, also the
// processor time of each of its threads.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace velto::bench {

// The program run: the one built beside the benchmark, or the one VELTO_BENCH_PROGRAM names (another build
// of it, to compare two builds on the same runs).
inline std::string BatchProgram() {
  const char* chosen = std::getenv("VELTO_BENCH_PROGRAM");
  return chosen && *chosen ? chosen : VELTO_BENCH_PROGRAM;
}

// Whether the program ran the target to exit 0; `usage` holds the process's resources then.
inline bool RunBatchTarget(const std::string& target, rusage& usage) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string path = BatchProgram();
  char* program = path.data();
  char hide[] = "[hide]";
  char* argv[] = {program, hide, const_cast<char*>(target.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  bool ok = false;
  if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    ok = wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

// A thread of the program as it ended: its name ("velto-run" the run, "velto-journal" the journal's
// writer, the program's name for the interface thread) and the processor time it used, in seconds (the
// scheduler's count in nanoseconds, not the 10 ms ticks of the process's times).
struct ThreadTime {
  std::string name;
  double seconds = 0.0;
};

namespace batch_run_detail {

inline ThreadTime ReadThread(pid_t process, pid_t thread) {
  const std::string dir = "/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/";
  ThreadTime t;
  std::ifstream(dir + "comm") >> t.name;
  unsigned long long ns = 0;
  std::ifstream(dir + "schedstat") >> ns;
  t.seconds = 1e-9 * static_cast<double>(ns);
  return t;
}

}  // namespace batch_run_detail

// RunBatchTarget with each thread's processor time taken as it ends: the program runs traced, stopped at
// every thread's exit (nothing else stops it: the signals it gets pass on at once), where the thread's
// count is read before it goes. Threads that end with the process's own exit are counted only in `usage`
// (a thread the exit kills is not stopped), and so is every thread where the system refuses the tracing
// (`threads` stays empty). False, as RunBatchTarget, unless the program ended with exit 0.
inline bool RunBatchTargetThreads(const std::string& target, rusage& usage, std::vector<ThreadTime>& threads) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  threads.clear();
  std::string path = BatchProgram();
  char hide[] = "[hide]";
  std::string aim = target;
  char* argv[] = {path.data(), hide, aim.data(), nullptr};
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execve(argv[0], argv, environ);
    _exit(127);
  }
  int status = 0;
  // The stop at the program's start, where the tracing is set up. Where tracing is refused the program
  // runs untraced to its end: then only `usage` tells of it.
  rusage first{};
  if (wait4(pid, &status, 0, &first) != pid) return false;
  if (!WIFSTOPPED(status)) {
    usage = first;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         reinterpret_cast<void*>(static_cast<long>(PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL)));
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  bool ok = false;
  for (;;) {
    rusage ru{};
    const pid_t tid = wait4(-1, &status, __WALL, &ru);
    if (tid < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (tid != pid) continue;
      usage = ru;
      ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      break;
    }
    if (!WIFSTOPPED(status)) continue;
    const int event = status >> 16;
    long deliver = 0;
    if (event == PTRACE_EVENT_EXIT) {
      threads.push_back(batch_run_detail::ReadThread(pid, tid));
    } else if (event == 0 && WSTOPSIG(status) != SIGSTOP && WSTOPSIG(status) != SIGTRAP) {
      // A signal of the program's own: it gets it as it would untraced. (A new thread's first stop, a
      // SIGSTOP, and the start's SIGTRAP are the tracing's.)
      deliver = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(deliver));
  }
  return ok;
}

// The seconds of the process (user and system) in `usage`.
inline double ProcessSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

}  // namespace velto::bench
