// The user's cache folder of the program: $XDG_CACHE_HOME/velto (~/.cache/velto when the variable is
// unset or not an absolute path). Each process keeps its scratch files (the journals of its runs) in a
// folder of its own named by its process id, so that what a process that was killed left behind can be
// told from what a running one holds. Paths are native (UTF-8).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The program's folder in the user's cache (not made here).
std::string CacheRoot();

// This process's cache folder, made on first use (mode 0700, with the program's folder); empty when it
// cannot be made.
std::string ProcessCacheFolder();

// Removes the cache folders of processes that are gone, with everything in them.
void RemoveAbandonedCaches();

// Removes this process's cache folder with whatever is left in it.
void RemoveProcessCache();

// The bytes free to this user on the file system that holds path (-1 when unknown).
std::int64_t FreeBytesAt(const std::string& path);

}  // namespace platform
