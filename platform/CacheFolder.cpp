// The program's folders in the user's cache.
#include "platform/CacheFolder.h"

#include "platform/FileLocks.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::mutex g_mutex;
std::string g_made;  // this process's folder once made

// A folder name that is a process id: its digits.
long ProcessOfFolder(const std::string& name) {
  if (name.empty() || name.size() > 10) return 0;
  for (char c : name)
    if (c < '0' || c > '9') return 0;
  return std::strtol(name.c_str(), nullptr, 10);
}

}  // namespace

std::string CacheRoot() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/velto";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/velto";
  return "/tmp/velto-cache-" + std::to_string(static_cast<long>(::getuid()));
}

std::string ProcessCacheFolder() {
  std::lock_guard lock(g_mutex);
  const std::string folder = CacheRoot() + "/" + std::to_string(static_cast<long>(::getpid()));
  if (g_made == folder) return folder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
  ::chmod(folder.c_str(), 0700);
  g_made = folder;
  return folder;
}

void RemoveAbandonedCaches() {
  std::error_code ec;
  std::vector<fs::path> gone;
  for (fs::directory_iterator it(CacheRoot(), ec), end; !ec && it != end; it.increment(ec)) {
    const long pid = ProcessOfFolder(it->path().filename().string());
    if (!ProcessIsGone(pid)) continue;
    std::error_code kind;
    if (!fs::is_directory(fs::symlink_status(it->path(), kind))) continue;
    gone.push_back(it->path());
  }
  for (const fs::path& p : gone) {
    std::error_code ignored;
    fs::remove_all(p, ignored);
  }
}

void RemoveProcessCache() {
  std::lock_guard lock(g_mutex);
  const std::string folder = CacheRoot() + "/" + std::to_string(static_cast<long>(::getpid()));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  g_made.clear();
}

std::int64_t FreeBytesAt(const std::string& path) {
  struct statvfs s {};
  if (::statvfs(path.c_str(), &s) != 0) return -1;
  return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
}

}  // namespace platform
