// Marks of files open in a process: a lock file beside the file (".<name>.lock") that holds the id of
// the process that opened it, its start time and its host. The file itself keeps its mode. A mark whose
// process is gone (killed, crashed) is stale: it counts as no mark and the next process takes it over.
// Paths are native (UTF-8) paths.
#pragma once

#include <string>

namespace platform {

// The name of the lock file that marks path.
std::string LockFileName(const std::string& path);

// Marks path as open in this process. True when this process holds the mark afterwards (it made it, it
// held it already, or it took over a stale one); false when a running process holds it or no lock file
// can be made (a folder without write access).
bool MarkFileOpen(const std::string& path);

// Removes this process's mark of path; a mark of another running process is left alone.
void UnmarkFileOpen(const std::string& path);

// True when a running process (this one included) marks path as open.
bool IsFileMarkedOpen(const std::string& path);

// True when a running process other than this one marks path as open.
bool IsFileMarkedByOther(const std::string& path);

// True when no process of this host has the id pid any more (what a killed process left can go). This
// process and ids that cannot be checked count as running.
bool ProcessIsGone(long pid);

}  // namespace platform
