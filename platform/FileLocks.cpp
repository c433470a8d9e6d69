// Lock files that mark files open in a process.
#include "platform/FileLocks.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Who holds a mark: the process id, the process's start time (clock ticks after boot, so that a reused
// id is told from the process that died) and the host.
struct Holder {
  long pid = 0;
  unsigned long long started = 0;
  std::string host;
};

// The start time of a process from /proc (0 when it cannot be read).
unsigned long long StartTimeOf(long pid) {
  char name[64];
  std::snprintf(name, sizeof name, "/proc/%ld/stat", pid);
  FILE* f = std::fopen(name, "r");
  if (!f) return 0;
  char buffer[1024];
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = '\0';
  // The command name sits in parentheses and may hold blanks: the fields are counted after the last ')'.
  const char* p = std::strrchr(buffer, ')');
  if (!p) return 0;
  std::istringstream fields(p + 1);
  std::string field;
  // After the name come the state (field 3) ... the start time (field 22): the 20th field here.
  for (int i = 0; i < 20; ++i) {
    if (!(fields >> field)) return 0;
  }
  return std::strtoull(field.c_str(), nullptr, 10);
}

std::string HostName() {
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return "?";
  for (char* c = host; *c; ++c) {
    if (*c == ' ' || *c == '\n') *c = '_';
  }
  return host[0] ? std::string(host) : std::string("?");
}

const Holder& Me() {
  static const Holder me = [] {
    Holder h;
    h.pid = static_cast<long>(::getpid());
    h.started = StartTimeOf(h.pid);
    h.host = HostName();
    return h;
  }();
  return me;
}

std::string Text(const Holder& h) {
  return std::to_string(h.pid) + " " + std::to_string(h.started) + " " + h.host + "\n";
}

// The holder a lock file names; false when there is no lock file or it holds no holder.
bool ReadHolder(const std::string& lock, Holder* h) {
  const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[512];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return false;
  buffer[n] = '\0';
  std::istringstream in(buffer);
  if (!(in >> h->pid >> h->started >> h->host) || h->pid <= 0) return false;
  return true;
}

bool IsMe(const Holder& h) { return h.pid == Me().pid && h.host == Me().host && h.started == Me().started; }

// True when the holder still runs. A holder on another host cannot be checked and counts as running.
bool IsRunning(const Holder& h) {
  if (h.host != Me().host) return true;
  if (IsMe(h)) return true;
  if (ProcessIsGone(h.pid)) return false;
  // The id runs: it is the holder unless it was given to a process started later.
  const unsigned long long started = StartTimeOf(h.pid);
  return started == 0 || h.started == 0 || started == h.started;
}

// The file a path stands for (a link followed), so that every name of a file finds the same mark.
std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out(real);
  std::free(real);
  return out;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes this process's holder into a new file `name`; false when it cannot be made.
bool WriteNew(const std::string& name, bool exclusive) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC), 0644);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, Text(Me()));
  ::close(fd);
  if (!ok) ::unlink(name.c_str());
  return ok;
}

}  // namespace

std::string LockFileName(const std::string& path) {
  const std::string real = RealPath(path);
  const std::size_t slash = real.find_last_of('/');
  if (slash == std::string::npos) return "." + real + ".lock";
  return real.substr(0, slash + 1) + "." + real.substr(slash + 1) + ".lock";
}

bool MarkFileOpen(const std::string& path) {
  if (path.empty()) return false;
  const std::string lock = LockFileName(path);
  // The holder is written completely under a name of this process's own and then linked in under the
  // lock's name, so that no one ever reads a half-written lock.
  const std::string draft = lock + "." + std::to_string(Me().pid) + ".new";
  for (int attempt = 0; attempt < 4; ++attempt) {
    ::unlink(draft.c_str());
    if (!WriteNew(draft, true)) return false;
    const int linked = ::link(draft.c_str(), lock.c_str());
    const int linkError = errno;
    if (linked == 0) {
      ::unlink(draft.c_str());
      return true;
    }
    if (linkError != EEXIST) {
      // A file system without hard links: the lock is made exclusively in place.
      ::unlink(draft.c_str());
      if (WriteNew(lock, true)) return true;
      if (errno != EEXIST) return false;
    }
    Holder h;
    if (ReadHolder(lock, &h)) {
      if (IsMe(h)) {
        ::unlink(draft.c_str());
        return true;
      }
      if (IsRunning(h)) {
        ::unlink(draft.c_str());
        return false;
      }
    }
    // A stale lock (its process is gone, or it names no one): taken over, then read back, since another
    // process may take it over at the same moment.
    if (::rename(draft.c_str(), lock.c_str()) != 0) {
      ::unlink(draft.c_str());
      return false;
    }
    Holder now;
    if (ReadHolder(lock, &now) && IsMe(now)) return true;
  }
  ::unlink(draft.c_str());
  return false;
}

void UnmarkFileOpen(const std::string& path) {
  if (path.empty()) return;
  const std::string lock = LockFileName(path);
  Holder h;
  if (ReadHolder(lock, &h) && IsMe(h)) ::unlink(lock.c_str());
}

bool IsFileMarkedOpen(const std::string& path) {
  if (path.empty()) return false;
  Holder h;
  return ReadHolder(LockFileName(path), &h) && IsRunning(h);
}

bool IsFileMarkedByOther(const std::string& path) {
  if (path.empty()) return false;
  Holder h;
  return ReadHolder(LockFileName(path), &h) && !IsMe(h) && IsRunning(h);
}

bool ProcessIsGone(long pid) {
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace platform
