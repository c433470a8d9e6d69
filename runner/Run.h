// One independent run of a series, and what it gave back. A run opens a project in a private folder,
// gives scalars of the project's root new values, runs one command object and reads the values of
// sensors; the files the run wrote beside its project come back with it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velto::runner {

struct RunSpec {
  // The project file (absolute, UTF-8).
  std::string project;
  // The command object of the project's root assembly that the run executes.
  std::string command;
  // Scalars of the root assembly and the values they take for this run (SI).
  std::vector<std::pair<std::string, double>> values;
  // Sensors of the root assembly whose values are read after the command (SI, in this order).
  std::vector<std::string> sensors;
};

// How a run ended. The codes 0–7 are those of a batch run of the program; the negative ones are the
// runner's own.
enum RunCode : int {
  kRunOk = 0,
  kRunOpenFailed = 3,
  kRunObjectMissing = 4,
  kRunNotCommand = 5,
  kRunResearchFailed = 6,
  kRunFailed = 7,
  kRunValueRefused = 8,     // a value the scalar's own check refused
  kRunWorkerLost = -1,      // the worker ended (a fault, a kill) before it answered, twice
  kRunTimedOut = -2,        // the run was still going at the time limit (its worker was stopped)
  kRunNotStarted = -3,      // no worker could be started
};

struct OutputFile {
  std::string name;     // the file's name (no folder)
  std::string content;  // its bytes
};

struct RunResult {
  int code = kRunNotStarted;
  // The messages the run left (one per line), or what ended the worker.
  std::string message;
  // The sensors' values, one per RunSpec::sensors when the run succeeded.
  std::vector<double> outputs;
  // The files the run wrote beside its project, by name.
  std::vector<OutputFile> files;
  // How many workers began the run (2 after a worker was lost once).
  int attempts = 0;
  // The signal that ended the last worker, for kRunWorkerLost.
  int signal = 0;

  bool ok() const { return code == kRunOk; }
};

// The byte forms passed between processes (pipes, MPI): lengths and counts as 32-bit little-endian
// words, numbers as the 8 bytes of the double, so values cross unchanged. Decoding refuses a form that
// is cut short or runs past its end.
std::string EncodeSpec(const RunSpec& spec);
bool DecodeSpec(const std::string& bytes, RunSpec* spec);
std::string EncodeResult(const RunResult& result);
bool DecodeResult(const std::string& bytes, RunResult* result);

}  // namespace velto::runner
