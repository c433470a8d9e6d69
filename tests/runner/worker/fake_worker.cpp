// A worker for the runner's tests: it serves runs through the runner's own worker loop, and its
// "command" says what a run does.
//   square     the output is the first value squared; writes "square.txt" beside the project copy
//   fail       fails with a message of its own that names the project copy
//   complain   fails with a message after writing a line on standard error
//   abort      ends the worker with SIGABRT, every time
//   abortOnce  ends the worker the first time (a marker beside the original project remembers it)
//   sleep      sleeps the first value in seconds, then answers like square
//   spin       keeps the processor busy for ever
#include "runner/Worker.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

using velto::runner::RunResult;
using velto::runner::RunSpec;

namespace {

RunResult Square(const RunSpec& spec, const std::string& copy) {
  RunResult r;
  r.code = velto::runner::kRunOk;
  const double x = spec.values.empty() ? 0.0 : spec.values[0].second;
  r.outputs.push_back(x * x);
  const std::string folder = copy.substr(0, copy.rfind('/'));
  std::ofstream(folder + "/square.txt") << x * x << '\n';
  return r;
}

RunResult Run(const RunSpec& spec, const std::string& copy) {
  if (spec.command == "fail") {
    RunResult r;
    r.code = velto::runner::kRunFailed;
    r.message = "failed on purpose in " + copy;
    return r;
  }
  if (spec.command == "complain") {
    std::fprintf(stderr, "a complaint on standard error\n");
    RunResult r;
    r.code = velto::runner::kRunFailed;
    r.message = "its own message";
    return r;
  }
  if (spec.command == "abort") {
    std::fprintf(stderr, "about to abort\n");
    std::fflush(stderr);
    std::abort();
  }
  if (spec.command == "abortOnce") {
    const std::string marker = spec.project + ".crashed";
    if (::access(marker.c_str(), F_OK) != 0) {
      std::ofstream(marker) << "1";
      std::abort();
    }
  }
  if (spec.command == "spin") {
    volatile unsigned long n = 0;
    for (;;) n = n + 1;
  }
  if (spec.command == "sleep") {
    const double s = spec.values.empty() ? 0.0 : spec.values[0].second;
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
  }
  return Square(spec, copy);
}

}  // namespace

int main() { return velto::runner::ServeRuns(0, 3, Run); }
