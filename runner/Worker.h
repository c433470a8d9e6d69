// The worker's side of a pool: requests in, results out, one run at a time.
#pragma once

#include "runner/Run.h"

#include <functional>
#include <string>

namespace velto::runner {

// Makes one run in this process: the project to open is `projectCopy` (a copy of spec.project in the
// run's private folder); the result's files are filled by the caller.
using RunHere = std::function<RunResult(const RunSpec& spec, const std::string& projectCopy)>;

// Serves requests until the request descriptor ends: each request names a run and its private folder;
// the folder is made (the project copied, the files beside the project brought along), the run made, the
// files it wrote collected, the folder removed and the result written back. 0 when the requests ended,
// 1 when the answers could not be written or a request did not read.
int ServeRuns(int requestFd, int resultFd, const RunHere& run);

// The private folder of a run: `folder` is made (mode 0700) and holds a copy of the project file; the
// tables (*.tbl, *.tbr) beside the project are copied, the other files beside it linked, so that the run
// reads what it would read in place and every file it writes stays in its folder. Hidden files (locks)
// are left out. The copy's name, or empty (with errno set) when the folder could not be made.
std::string PrepareRunFolder(const std::string& project, const std::string& folder);
// The files a run wrote in its folder since PrepareRunFolder (new or changed, the project copy and
// linked files aside), by name.
std::vector<OutputFile> CollectRunFiles(const std::string& folder, const std::string& projectCopy);
// Removes a folder and everything in it (links, not what they point to).
void RemoveFolder(const std::string& folder);

// Frames on a descriptor: a 32-bit little-endian length, then the bytes. Writing retries short writes;
// false on a broken descriptor. Reading false at the end of the descriptor or on a broken frame.
bool WriteFrame(int fd, const std::string& bytes);
bool ReadFrame(int fd, std::string* bytes);

}  // namespace velto::runner
