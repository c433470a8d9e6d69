// Runs the program on the batch line for one target ("file@command@run"), its output thrown away, and
// reports how its process went: whether it ended with exit 0, and the resources it used.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace velto::bench {

// Whether the program ran the target to exit 0; `usage` holds the process's resources then. The program
// is the one built beside the benchmark, or the one VELTO_BENCH_PROGRAM names (another build of it, to
// compare two builds on the same runs).
inline bool RunBatchTarget(const std::string& target, rusage& usage) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const char* chosen = std::getenv("VELTO_BENCH_PROGRAM");
  std::string path = chosen && *chosen ? chosen : VELTO_BENCH_PROGRAM;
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

}  // namespace velto::bench
