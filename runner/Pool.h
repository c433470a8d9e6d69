// A pool of worker processes on this machine that make the runs of a series.
//
// A worker is a program started with an argument vector (never through a shell). It reads its requests
// on standard input and answers on descriptor 3 (ServeRuns in Worker.h); its standard output is
// discarded and its standard error kept in a file of the pool's private folder, whose last lines are the
// message of a run that lost its worker. Each worker makes one run at a time; a worker that ends (a fault,
// a kill) in the middle of a run is replaced, and its run begins once more on another worker; a run that
// loses its worker twice fails with what ended it. A run still going at the time limit fails and its
// worker is stopped. No run's failure stops the series, and no result of another run is lost.
//
// The private folder (a fresh folder only this user can read, under $TMPDIR or /tmp) holds the runs'
// folders and the workers' error files; it is removed with the pool, and the folders that pools of
// processes that are gone left there are removed when the next pool makes its own.
#pragma once

#include "runner/Run.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velto::runner {

struct PoolOptions {
  // The worker's argument vector: the program, then its arguments.
  std::vector<std::string> workerArgs;
  // How many workers at most; 0 or less: as many as this machine has cores.
  int workers = 0;
  // The longest a run may take; zero: no limit.
  std::chrono::milliseconds runLimit{0};
  // The longest a worker may spend in a run without using the processor (waiting on something that never
  // comes); zero: no limit.
  std::chrono::milliseconds stallLimit{std::chrono::minutes(2)};
};

// Told after each run ends, in the order runs end: the run's index in the series, its result, and how
// many runs have ended of how many. The callback may take the result's files away (a series that writes
// them as runs end need not keep them all).
using Progress = std::function<void(std::size_t index, RunResult& result, std::size_t done, std::size_t total)>;

// The cores of this machine that this process may use (at least 1).
int CoreCount();
// The absolute name of the running program (for a worker that is this program).
std::string ThisProgram();

class LocalPool {
 public:
  explicit LocalPool(PoolOptions options);
  ~LocalPool();
  LocalPool(const LocalPool&) = delete;
  LocalPool& operator=(const LocalPool&) = delete;

  // Makes the runs, at most `workers` at a time, and answers their results in the order of `runs`.
  // Workers started for one series stay for the next. One series at a time: the caller waits for it.
  std::vector<RunResult> Run(const std::vector<RunSpec>& runs, const Progress& progress = {});

  // Starts the workers the next series would start (as many as it may use), so that their start goes on
  // while the caller prepares the series. One that cannot start is tried again by Run.
  void StartWorkers();
  // How many workers the pool uses at most.
  int WorkerCount() const;
  // The process ids of the workers alive now (each making a run or waiting for one).
  std::vector<long> WorkerIds() const;
  // Told when a run is handed to a worker: the run's index and the worker's process id.
  void OnRunStarted(std::function<void(std::size_t index, long pid)> f);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Convenience: one pool for one series.
std::vector<RunResult> RunLocally(const std::vector<RunSpec>& runs, const PoolOptions& options,
                                  const Progress& progress = {});

}  // namespace velto::runner
