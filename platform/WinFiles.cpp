// Files of the platform layer on POSIX descriptors, mmap and rename.
#include "platform/WinFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cctype>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/FileLocks.h"
#include "platform/internal/FileSystem.h"
#include "platform/internal/Modules.h"

namespace platform {

std::string NativePath(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace platform

namespace platform::internal {

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EBUSY:
      return ERROR_SHARING_VIOLATION;
    default:
      return ERROR_GEN_FAILURE;
  }
}

DWORD SetLastErrorFromErrno(int err) {
  const DWORD code = ErrorFromErrno(err);
  SetLastError(code);
  return code;
}

}  // namespace platform::internal

namespace {

using platform::internal::ErrorFromErrno;
using platform::internal::SetLastErrorFromErrno;

constexpr DWORD kAllocationGranularity = 65536;
constexpr long long kEpochDifference = 11644473600LL;  // seconds from 1601-01-01 to 1970-01-01

bool IsReadOnlyMode(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// The user mask of the process, read without changing it.
mode_t UserMask() {
  static const mode_t mask = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return static_cast<mode_t>(022);
  }();
  return mask;
}

std::string ParentFolder(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// ERROR_FILE_NOT_FOUND when the folder exists, else ERROR_PATH_NOT_FOUND.
DWORD MissingError(const std::string& path) {
  struct stat st {};
  if (::stat(ParentFolder(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
  return ERROR_PATH_NOT_FOUND;
}

DWORD PathError(int err, const std::string& path) {
  if (err == ENOENT) return MissingError(path);
  return ErrorFromErrno(err);
}

BOOL FailWithCode(DWORD code) {
  SetLastError(code);
  return FALSE;
}

void SyncFolder(const std::string& path) {
  const int dir = ::open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// Temporary files beside a target are named ".<name>.tmp-<process id>-XXXXXX", so that one that a killed
// process left behind can be told from one that a running process is writing. Older programs named them
// ".<name>.tmp-XXXXXX", without their process.
bool IsTemporaryTail(const std::string& tail, long* pid) {
  const auto isRandom = [](const std::string& t) {
    return t.size() == 6 && std::all_of(t.begin(), t.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
  };
  *pid = 0;
  const std::size_t dash = tail.find('-');
  if (dash == std::string::npos) return isRandom(tail);
  if (dash == 0 || dash > 10 || !isRandom(tail.substr(dash + 1))) return false;
  for (std::size_t i = 0; i < dash; ++i)
    if (tail[i] < '0' || tail[i] > '9') return false;
  *pid = std::strtol(tail.substr(0, dash).c_str(), nullptr, 10);
  return *pid > 0;
}

// Removes the temporary files of `name` in `folder` that no running process writes: those of processes
// that are gone, and those of older programs untouched for a day.
void RemoveStaleTemps(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::string head = "." + name + ".tmp-";
  std::vector<std::string> stale;
  const std::time_t now = std::time(nullptr);
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry.size() <= head.size() || entry.compare(0, head.size(), head) != 0) continue;
    long pid = 0;
    if (!IsTemporaryTail(entry.substr(head.size()), &pid)) continue;
    const std::string path = (folder == "/" ? std::string("/") : folder + "/") + entry;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const bool gone = pid > 0 ? platform::ProcessIsGone(pid) : now - st.st_mtime > 24 * 3600;
    if (gone) stale.push_back(path);
  }
  ::closedir(dir);
  for (const std::string& path : stale) ::unlink(path.c_str());
}

// A new, empty temporary file beside the target; -1 with errno on failure. Temporary files of the same
// target that killed processes left behind are removed first.
int CreateTempBeside(const std::string& target, std::string& tempPath) {
  const std::string folder = ParentFolder(target);
  const auto slash = target.find_last_of('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  RemoveStaleTemps(folder, name);
  tempPath = (folder == "/" ? std::string("/") : folder + "/") + "." + name + ".tmp-" +
             std::to_string(static_cast<long>(::getpid())) + "-XXXXXX";
  std::vector<char> buf(tempPath.begin(), tempPath.end());
  buf.push_back('\0');
  const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd >= 0) tempPath.assign(buf.data());
  return fd;
}

bool WriteWholeBuffer(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::atomic<std::size_t> g_failNextWriteAfter{std::numeric_limits<std::size_t>::max()};
std::atomic<bool> g_refuseDirectWrites{false};

// The followed target of a symbolic link, so that a replace keeps the link.
std::string ResolveLink(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string out(real);
      std::free(real);
      return out;
    }
  }
  return path;
}

std::string IdentityOf(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." + std::to_string(st.st_mtim.tv_nsec);
}

FILETIME ToFileTime(const timespec& ts) {
  long long ticks = (static_cast<long long>(ts.tv_sec) + kEpochDifference) * 10000000LL + ts.tv_nsec / 100;
  if (ticks < 0) ticks = 0;
  const auto u = static_cast<unsigned long long>(ticks);
  return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
}

unsigned long long Ticks(const FILETIME& ft) {
  return (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

timespec FromFileTime(const FILETIME& ft) {
  const unsigned long long ticks = Ticks(ft);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(static_cast<long long>(ticks / 10000000ULL) - kEpochDifference);
  ts.tv_nsec = static_cast<long>((ticks % 10000000ULL) * 100);
  return ts;
}

FILETIME CreationTime(int fd, const char* path, const struct stat& st) {
  struct statx stx {};
  const int rc = fd >= 0 ? ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &stx)
                         : ::statx(AT_FDCWD, path, 0, STATX_BTIME, &stx);
  if (rc == 0 && (stx.stx_mask & STATX_BTIME)) {
    timespec ts{};
    ts.tv_sec = stx.stx_btime.tv_sec;
    ts.tv_nsec = stx.stx_btime.tv_nsec;
    return ToFileTime(ts);
  }
  return ToFileTime(st.st_mtim);
}

// Kernel objects of this area. A handle is the address of its object; the table keeps the live ones,
// so that a stale or foreign handle is recognised instead of being followed.
struct FileObject {
  enum Kind { kFile, kMapping } kind = kFile;
  int fd = -1;
  DWORD access = 0;        // files: GENERIC_READ / GENERIC_WRITE
  DWORD protect = 0;       // mappings: PAGE_*
  unsigned long long size = 0;  // mappings: the mapped size
  unsigned long long pos = 0;   // files: the handle's own position (reads and writes use pread/pwrite)
  dev_t dev = 0;                // files: identity of the opened file, for the views check
  ino_t ino = 0;
  ~FileObject() {
    if (fd >= 0) ::close(fd);
  }
};

struct View {
  std::size_t length = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  unsigned long long end = 0;  // file offset just past the view
};

std::mutex g_fileObjectsMutex;
std::unordered_map<HANDLE, std::shared_ptr<FileObject>> g_objects;
std::map<const void*, View> g_views;

HANDLE Register(std::shared_ptr<FileObject> object) {
  HANDLE h = object.get();
  std::lock_guard lock(g_fileObjectsMutex);
  g_objects.emplace(h, std::move(object));
  return h;
}

std::shared_ptr<FileObject> FindFileObject(HANDLE h, FileObject::Kind kind) {
  {
    std::lock_guard lock(g_fileObjectsMutex);
    const auto it = g_objects.find(h);
    if (it != g_objects.end() && it->second->kind == kind) return it->second;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// Read-ahead. Record readers take a file field by field (a few bytes a call); one block read ahead
// serves them from memory. One block is kept for the whole program, for the handle read last: any write,
// truncation, mapping, rename, copy or deletion through this layer forgets it, so a handle never reads
// bytes older than the last change made through any handle. Files with a mapped view are read directly,
// since a view changes the file without a call here.
constexpr std::size_t kReadAhead = 64 * 1024;

struct ReadCache {
  const FileObject* owner = nullptr;
  unsigned long long start = 0;
  std::size_t length = 0;
  std::vector<char> bytes;
};

std::mutex g_io;  // handle positions and the read-ahead block; taken before g_fileObjectsMutex, never after
ReadCache g_cache;

void DropReadCacheLocked() {
  g_cache.owner = nullptr;
  g_cache.length = 0;
}

void ForgetReadCache() {
  std::lock_guard io(g_io);
  DropReadCacheLocked();
}

bool HasViewOf(dev_t dev, ino_t ino) {
  std::lock_guard lock(g_fileObjectsMutex);
  for (const auto& [base, view] : g_views) {
    if (view.dev == dev && view.ino == ino) return true;
  }
  return false;
}

// Reads up to `size` bytes at `offset`; the count read (0 at the end of the file), -1 with errno.
ssize_t ReadAt(int fd, char* out, std::size_t size, unsigned long long offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// True when cutting the file to newSize would leave a mapped view past its end.
bool CutHitsView(dev_t dev, ino_t ino, unsigned long long newSize) {
  std::lock_guard lock(g_fileObjectsMutex);
  for (const auto& [base, view] : g_views) {
    if (view.dev == dev && view.ino == ino && view.end > newSize) return true;
  }
  return false;
}

}  // namespace

namespace platform::internal {

bool IsFileObject(HANDLE handle) {
  std::lock_guard lock(g_fileObjectsMutex);
  return g_objects.count(handle) != 0;
}

DWORD WriteFileAtomically(const std::string& nativePath, std::string_view bytes, std::string* identity) {
  ForgetReadCache();
  const std::size_t failAfter = g_failNextWriteAfter.exchange(std::numeric_limits<std::size_t>::max());
  const std::string target = ResolveLink(nativePath);
  std::string temp;
  const int fd = CreateTempBeside(target, temp);
  if (fd < 0) return PathError(errno, target);

  auto fail = [&](DWORD code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return code;
  };
  struct stat old {};
  const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~UserMask());
  if (::fchmod(fd, mode) != 0) return fail(ErrorFromErrno(errno));
  if (failAfter < bytes.size()) {
    WriteWholeBuffer(fd, bytes.data(), failAfter);
    return fail(ERROR_DISK_FULL);
  }
  if (!WriteWholeBuffer(fd, bytes.data(), bytes.size())) return fail(ErrorFromErrno(errno));
  if (::fsync(fd) != 0) return fail(ErrorFromErrno(errno));
  struct stat written {};
  if (identity && ::fstat(fd, &written) == 0) *identity = IdentityOf(written);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return ErrorFromErrno(err);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return ErrorFromErrno(err);
  }
  SyncFolder(target);
  return ERROR_SUCCESS;
}

std::string FileIdentity(const std::string& nativePath) {
  struct stat st {};
  if (::stat(nativePath.c_str(), &st) != 0) return {};
  return IdentityOf(st);
}

void FailNextAtomicWrite(std::size_t bytes) { g_failNextWriteAfter = bytes; }

void RefuseDirectWrites(bool refuse) { g_refuseDirectWrites = refuse; }

}  // namespace platform::internal

// ----- files -----

HANDLE CreateFile(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPVOID security, DWORD creation,
                  DWORD flagsAndAttributes, HANDLE templateFile) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::string path = platform::NativePath(fileName);
  const bool wantRead = (desiredAccess & GENERIC_READ) != 0;
  const bool wantWrite = (desiredAccess & GENERIC_WRITE) != 0;
  int flags = O_CLOEXEC | (wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY);
  bool truncates = false;
  switch (creation) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      truncates = true;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!wantWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      truncates = true;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;

  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    if (creation == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
    if (S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode) && (wantWrite || truncates)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    if (truncates && CutHitsView(st.st_dev, st.st_ino, 0)) {
      SetLastError(ERROR_USER_MAPPED_FILE);
      return INVALID_HANDLE_VALUE;
    }
  }
  const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetLastError(PathError(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (flagsAndAttributes & FILE_FLAG_RANDOM_ACCESS) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  if (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  auto object = std::make_shared<FileObject>();
  object->kind = FileObject::kFile;
  object->fd = fd;
  object->dev = opened.st_dev;
  object->ino = opened.st_ino;
  ForgetReadCache();  // the open may have cut the file
  object->access = desiredAccess & (GENERIC_READ | GENERIC_WRITE);
  HANDLE h = Register(std::move(object));
  SetLastError(exists && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                 : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, LPVOID overlapped) {
  if (bytesRead) *bytesRead = 0;
  const auto object = FindFileObject(file, FileObject::kFile);
  if (!object) return FALSE;
  if (overlapped || (!buffer && bytesToRead)) return FailWithCode(ERROR_INVALID_PARAMETER);
  if (!(object->access & GENERIC_READ)) return FailWithCode(ERROR_ACCESS_DENIED);
  auto* out = static_cast<char*>(buffer);
  std::lock_guard io(g_io);
  DWORD done = 0;
  auto failRead = [&](int err) {
    object->pos += done;
    if (bytesRead) *bytesRead = done;
    SetLastErrorFromErrno(err);
    return FALSE;
  };
  if (bytesToRead >= kReadAhead || HasViewOf(object->dev, object->ino)) {
    if (g_cache.owner == object.get()) DropReadCacheLocked();
    const ssize_t n = ReadAt(object->fd, out, bytesToRead, object->pos);
    if (n < 0) return failRead(errno);
    done = static_cast<DWORD>(n);
  } else {
    while (done < bytesToRead) {
      const unsigned long long pos = object->pos + done;
      if (g_cache.owner == object.get() && pos >= g_cache.start && pos < g_cache.start + g_cache.length) {
        const auto from = static_cast<std::size_t>(pos - g_cache.start);
        const std::size_t take = std::min<std::size_t>(bytesToRead - done, g_cache.length - from);
        std::memcpy(out + done, g_cache.bytes.data() + from, take);
        done += static_cast<DWORD>(take);
        continue;
      }
      DropReadCacheLocked();
      g_cache.bytes.resize(kReadAhead);
      const ssize_t n = ReadAt(object->fd, g_cache.bytes.data(), kReadAhead, pos);
      if (n < 0) return failRead(errno);
      if (n == 0) break;
      g_cache.owner = object.get();
      g_cache.start = pos;
      g_cache.length = static_cast<std::size_t>(n);
    }
  }
  object->pos += done;
  if (bytesRead) *bytesRead = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten, LPVOID overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  const auto object = FindFileObject(file, FileObject::kFile);
  if (!object) return FALSE;
  if (overlapped || (!buffer && bytesToWrite)) return FailWithCode(ERROR_INVALID_PARAMETER);
  if (!(object->access & GENERIC_WRITE)) return FailWithCode(ERROR_ACCESS_DENIED);
  const auto* in = static_cast<const char*>(buffer);
  std::lock_guard io(g_io);
  DropReadCacheLocked();
  DWORD done = 0;
  while (done < bytesToWrite) {
    const ssize_t n = ::pwrite(object->fd, in + done, bytesToWrite - done, static_cast<off_t>(object->pos + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      object->pos += done;
      if (bytesWritten) *bytesWritten = done;
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  object->pos += done;
  if (bytesWritten) *bytesWritten = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod) {
  const auto object = FindFileObject(file, FileObject::kFile);
  if (!object) return FALSE;
  std::lock_guard io(g_io);
  long long base = 0;
  if (moveMethod == FILE_CURRENT) {
    base = static_cast<long long>(object->pos);
  } else if (moveMethod == FILE_END) {
    struct stat st {};
    if (::fstat(object->fd, &st) != 0) return FailWithCode(ErrorFromErrno(errno));
    base = st.st_size;
  } else if (moveMethod != FILE_BEGIN) {
    return FailWithCode(ERROR_INVALID_PARAMETER);
  }
  long long target = 0;
  if (__builtin_add_overflow(base, distance.QuadPart, &target)) return FailWithCode(ERROR_INVALID_PARAMETER);
  if (target < 0) return FailWithCode(ERROR_NEGATIVE_SEEK);
  object->pos = static_cast<unsigned long long>(target);
  if (newPosition) newPosition->QuadPart = target;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD moveMethod) {
  LARGE_INTEGER distance{};
  if (distanceHigh) {
    const auto hi = static_cast<unsigned long long>(static_cast<DWORD>(*distanceHigh));
    distance.QuadPart = static_cast<LONGLONG>((hi << 32) | static_cast<DWORD>(distanceLow));
  } else {
    distance.QuadPart = distanceLow;
  }
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(file, distance, &position, moveMethod)) return INVALID_SET_FILE_POINTER;
  const auto u = static_cast<unsigned long long>(position.QuadPart);
  if (distanceHigh) {
    *distanceHigh = static_cast<LONG>(static_cast<DWORD>(u >> 32));
  } else if (u > 0xFFFFFFFFull) {
    // The position does not fit the 32-bit result; it is kept, as the system would.
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  return static_cast<DWORD>(u & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE file) {
  const auto object = FindFileObject(file, FileObject::kFile);
  if (!object) return FALSE;
  if (!(object->access & GENERIC_WRITE)) return FailWithCode(ERROR_ACCESS_DENIED);
  std::lock_guard io(g_io);
  DropReadCacheLocked();
  const auto cur = static_cast<off_t>(object->pos);
  struct stat st {};
  if (::fstat(object->fd, &st) != 0) return FailWithCode(ErrorFromErrno(errno));
  if (cur < st.st_size && CutHitsView(st.st_dev, st.st_ino, static_cast<unsigned long long>(cur))) {
    return FailWithCode(ERROR_USER_MAPPED_FILE);
  }
  if (::ftruncate(object->fd, cur) != 0) return FailWithCode(ErrorFromErrno(errno));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  const auto object = FindFileObject(file, FileObject::kFile);
  if (!object) return FALSE;
  if (!size) return FailWithCode(ERROR_INVALID_PARAMETER);
  struct stat st {};
  if (::fstat(object->fd, &st) != 0) return FailWithCode(ErrorFromErrno(errno));
  size->QuadPart = st.st_size;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
  const auto u = static_cast<unsigned long long>(size.QuadPart);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(u >> 32);
  return static_cast<DWORD>(u & 0xFFFFFFFFu);
}

BOOL FlushFileBuffers(HANDLE file) {
  const auto object = FindFileObject(file, FileObject::kFile);
  if (!object) return FALSE;
  if (::fsync(object->fd) != 0 && errno != EINVAL) return FailWithCode(ErrorFromErrno(errno));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  const auto object = FindFileObject(file, FileObject::kFile);
  if (!object) return FALSE;
  struct stat st {};
  if (::fstat(object->fd, &st) != 0) return FailWithCode(ErrorFromErrno(errno));
  if (creation) *creation = CreationTime(object->fd, nullptr, st);
  if (lastAccess) *lastAccess = ToFileTime(st.st_atim);
  if (lastWrite) *lastWrite = ToFileTime(st.st_mtim);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  const auto object = FindFileObject(file, FileObject::kFile);
  if (!object) return FALSE;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = times[0];
  if (lastAccess) times[0] = FromFileTime(*lastAccess);
  if (lastWrite) times[1] = FromFileTime(*lastWrite);
  if (::futimens(object->fd, times) != 0) return FailWithCode(ErrorFromErrno(errno));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  const unsigned long long x = Ticks(*a);
  const unsigned long long y = Ticks(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// ----- mapping -----

HANDLE CreateFileMapping(HANDLE file, LPVOID security, DWORD protect, DWORD maximumSizeHigh,
                         DWORD maximumSizeLow, LPCSTR name) {
  const auto object = FindFileObject(file, FileObject::kFile);
  if (!object) return nullptr;
  protect &= 0xFFu;
  if (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!(object->access & GENERIC_READ) || (protect == PAGE_READWRITE && !(object->access & GENERIC_WRITE))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  ForgetReadCache();
  struct stat st {};
  if (::fstat(object->fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  unsigned long long size = (static_cast<unsigned long long>(maximumSizeHigh) << 32) | maximumSizeLow;
  const auto current = static_cast<unsigned long long>(st.st_size);
  if (size == 0) {
    if (current == 0) {
      SetLastError(ERROR_FILE_INVALID);
      return nullptr;
    }
    size = current;
  } else if (size > current) {
    // A writable mapping grows the file to its size; a read-only one cannot reach past the end.
    if (protect != PAGE_READWRITE) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (::ftruncate(object->fd, static_cast<off_t>(size)) != 0) {
      SetLastErrorFromErrno(errno);
      return nullptr;
    }
  }
  const int fd = ::fcntl(object->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  auto mapping = std::make_shared<FileObject>();
  mapping->kind = FileObject::kMapping;
  mapping->fd = fd;
  mapping->access = object->access;
  mapping->protect = protect;
  mapping->size = size;
  HANDLE h = Register(std::move(mapping));
  SetLastError(ERROR_SUCCESS);
  return h;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytesToMap) {
  const auto object = FindFileObject(mapping, FileObject::kMapping);
  if (!object) return nullptr;
  const unsigned long long offset = (static_cast<unsigned long long>(offsetHigh) << 32) | offsetLow;
  if (offset % kAllocationGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  if (offset >= object->size || (bytesToMap > 0 && bytesToMap > object->size - offset)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::size_t length = bytesToMap > 0 ? bytesToMap : static_cast<std::size_t>(object->size - offset);
  int prot = PROT_READ;
  int flags = MAP_SHARED;
  if (desiredAccess & FILE_MAP_WRITE) {
    if (object->protect == PAGE_READONLY) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    prot |= PROT_WRITE;
    if (object->protect == PAGE_WRITECOPY) flags = MAP_PRIVATE;
  } else if (desiredAccess & FILE_MAP_COPY) {
    prot |= PROT_WRITE;
    flags = MAP_PRIVATE;
  } else if (!(desiredAccess & FILE_MAP_READ)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* base = ::mmap(nullptr, length, prot, flags, object->fd, static_cast<off_t>(offset));
  if (base == MAP_FAILED) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  struct stat st {};
  ::fstat(object->fd, &st);
  {
    std::lock_guard lock(g_fileObjectsMutex);
    g_views[base] = View{length, st.st_dev, st.st_ino, offset + length};
  }
  SetLastError(ERROR_SUCCESS);
  return base;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
  std::size_t length = 0;
  {
    std::lock_guard lock(g_fileObjectsMutex);
    const auto it = g_views.find(baseAddress);
    if (it == g_views.end()) return FailWithCode(ERROR_INVALID_ADDRESS);
    length = it->second.length;
    g_views.erase(it);
  }
  ::munmap(const_cast<void*>(baseAddress), length);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T bytesToFlush) {
  const auto* address = static_cast<const char*>(baseAddress);
  const char* start = nullptr;
  std::size_t length = 0;
  {
    std::lock_guard lock(g_fileObjectsMutex);
    auto it = g_views.upper_bound(baseAddress);
    if (it == g_views.begin()) return FailWithCode(ERROR_INVALID_ADDRESS);
    --it;
    const auto* viewBase = static_cast<const char*>(it->first);
    if (address >= viewBase + it->second.length) return FailWithCode(ERROR_INVALID_ADDRESS);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    start = viewBase + ((address - viewBase) / page) * page;
    const std::size_t toEnd = static_cast<std::size_t>(viewBase + it->second.length - start);
    length = bytesToFlush == 0 ? toEnd : std::min(toEnd, static_cast<std::size_t>(address - start) + bytesToFlush);
  }
  if (::msync(const_cast<char*>(start), length, MS_SYNC) != 0) return FailWithCode(ErrorFromErrno(errno));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  *info = SYSTEM_INFO{};
  const auto page = static_cast<DWORD>(::sysconf(_SC_PAGESIZE));
  const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
#if defined(__x86_64__)
  info->wProcessorArchitecture = 9;
#elif defined(__aarch64__)
  info->wProcessorArchitecture = 12;
#endif
  info->dwPageSize = page;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(0x10000));
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(0x7FFFFFFEFFFFull));
  info->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
  info->dwActiveProcessorMask =
      info->dwNumberOfProcessors >= 64 ? ~DWORD_PTR{0} : ((DWORD_PTR{1} << info->dwNumberOfProcessors) - 1);
  info->dwAllocationGranularity = std::max(kAllocationGranularity, page);
}

BOOL platform::WriteFileAt(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, std::int64_t offset,
                          DWORD* bytesWritten) {
  if (bytesWritten) *bytesWritten = 0;
  if (!buffer && bytesToWrite) {
    if (!FindFileObject(file, FileObject::kFile)) return FALSE;
    return FailWithCode(ERROR_INVALID_PARAMETER);
  }
  // One piece of a gather write.
  const FilePiece piece{buffer, bytesToWrite};
  std::size_t done = 0;
  const BOOL ok = WriteFileGatherAt(file, &piece, 1, offset, &done);
  if (bytesWritten) *bytesWritten = static_cast<DWORD>(done);
  return ok;
}

BOOL platform::WriteFileGatherAt(HANDLE file, const FilePiece* pieces, int count, std::int64_t offset,
                                 std::size_t* bytesWritten) {
  if (bytesWritten) *bytesWritten = 0;
  const auto object = FindFileObject(file, FileObject::kFile);
  if (!object) return FALSE;
  if (offset < 0 || count < 0 || (!pieces && count > 0)) return FailWithCode(ERROR_INVALID_PARAMETER);
  if (!(object->access & GENERIC_WRITE)) return FailWithCode(ERROR_ACCESS_DENIED);
  std::vector<iovec> left;
  left.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    if (pieces[i].length > 0) left.push_back({const_cast<void*>(pieces[i].data), pieces[i].length});
  // The read-ahead block may hold the bytes written here (through this handle or another one of the file).
  ForgetReadCache();
  std::size_t done = 0;
  std::size_t first = 0;
  while (first < left.size()) {
    const int n = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
    const ssize_t w = ::pwritev(object->fd, left.data() + first, n, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      if (bytesWritten) *bytesWritten = done;
      // Nothing written and no reason given: no room.
      SetLastErrorFromErrno(w < 0 ? errno : ENOSPC);
      return FALSE;
    }
    done += static_cast<std::size_t>(w);
    // Past the pieces written whole, into the one written in part.
    auto rest = static_cast<std::size_t>(w);
    while (first < left.size() && rest >= left[first].iov_len) rest -= left[first++].iov_len;
    if (first < left.size() && rest > 0) {
      left[first].iov_base = static_cast<char*>(left[first].iov_base) + rest;
      left[first].iov_len -= rest;
    }
  }
  if (bytesWritten) *bytesWritten = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL platform::StreamWrittenRange(HANDLE file, std::int64_t offset, std::int64_t length, std::int64_t dropFrom,
                                  std::int64_t dropTo) {
  const auto object = FindFileObject(file, FileObject::kFile);
  if (!object) return FALSE;
  if (offset >= 0 && length > 0) ::sync_file_range(object->fd, offset, length, SYNC_FILE_RANGE_WRITE);
  if (dropFrom >= 0 && dropTo > dropFrom) ::posix_fadvise(object->fd, dropFrom, dropTo - dropFrom, POSIX_FADV_DONTNEED);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

HANDLE platform::OpenDirectWrites(HANDLE file, std::size_t* alignment) {
  const auto object = FindFileObject(file, FileObject::kFile);
  if (!object) return nullptr;
  if (!(object->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (g_refuseDirectWrites) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A descriptor of its own (the flag is one of the open file, shared by duplicates), on the same file
  // whatever became of its name.
  const std::string self = "/proc/self/fd/" + std::to_string(object->fd);
  int fd;
  do {
    fd = ::open(self.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != object->dev || opened.st_ino != object->ino) {
    ::close(fd);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto direct = std::make_shared<FileObject>();
  direct->kind = FileObject::kFile;
  direct->fd = fd;
  direct->dev = opened.st_dev;
  direct->ino = opened.st_ino;
  direct->access = GENERIC_WRITE;
  // Pages serve every device's block size but the rarest; a device that wants more refuses the writes.
  if (alignment) *alignment = std::max<std::size_t>(4096, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
  HANDLE h = Register(std::move(direct));
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL platform::CloseFile(HANDLE handle) {
  std::shared_ptr<FileObject> object;
  {
    std::lock_guard lock(g_fileObjectsMutex);
    const auto it = g_objects.find(handle);
    if (it == g_objects.end()) return FailWithCode(ERROR_INVALID_HANDLE);
    object = std::move(it->second);
    g_objects.erase(it);
  }
  {
    std::lock_guard io(g_io);
    if (g_cache.owner == object.get()) DropReadCacheLocked();
  }
  // The descriptor closes when the last user of the object lets it go.
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// ----- names -----

DWORD GetFileAttributes(LPCSTR fileName) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  const std::string path = platform::NativePath(fileName);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    SetLastError(PathError(errno, path));
    return INVALID_FILE_ATTRIBUTES;
  }
  SetLastError(ERROR_SUCCESS);
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY | (IsReadOnlyMode(st.st_mode) ? FILE_ATTRIBUTE_READONLY : 0);
  return IsReadOnlyMode(st.st_mode) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

BOOL GetFileAttributesEx(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (level != GetFileExInfoStandard || !info) return FailWithCode(ERROR_INVALID_PARAMETER);
  const DWORD attributes = GetFileAttributes(fileName);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  const std::string path = platform::NativePath(fileName);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FailWithCode(PathError(errno, path));
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
  data->dwFileAttributes = attributes;
  data->ftCreationTime = CreationTime(-1, path.c_str(), st);
  data->ftLastAccessTime = ToFileTime(st.st_atim);
  data->ftLastWriteTime = ToFileTime(st.st_mtim);
  const auto size = S_ISDIR(st.st_mode) ? 0ull : static_cast<unsigned long long>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetFileAttributes(LPCSTR fileName, DWORD attributes) {
  ForgetReadCache();
  if (!fileName || !*fileName) return FailWithCode(ERROR_PATH_NOT_FOUND);
  const std::string path = platform::NativePath(fileName);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FailWithCode(PathError(errno, path));
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~static_cast<mode_t>(0222);
  } else if (IsReadOnlyMode(mode)) {
    mode |= S_IWUSR | (0222 & ~UserMask() & ((mode & 0444) >> 1));
  }
  if (mode != (st.st_mode & 07777) && ::chmod(path.c_str(), mode) != 0) return FailWithCode(ErrorFromErrno(errno));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {

// Copies the open source into a new temporary file beside the target, with its permissions and times.
DWORD CopyToTemp(int in, const struct stat& source, const std::string& target, std::string& temp) {
  const int out = CreateTempBeside(target, temp);
  if (out < 0) return PathError(errno, target);
  auto fail = [&](int err) {
    ::close(out);
    ::unlink(temp.c_str());
    return ErrorFromErrno(err);
  };
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) break;
    if (!WriteWholeBuffer(out, buffer.data(), static_cast<std::size_t>(n))) return fail(errno);
  }
  const timespec times[2] = {source.st_atim, source.st_mtim};
  if (::fchmod(out, source.st_mode & 07777) != 0 || ::futimens(out, times) != 0 || ::fsync(out) != 0) {
    return fail(errno);
  }
  if (::close(out) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return ErrorFromErrno(err);
  }
  return ERROR_SUCCESS;
}

// Renames without replacing an existing target: ERROR_FILE_EXISTS when there is one.
int RenameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link does not replace either.
  if (::link(from, to) != 0) return errno;
  ::unlink(from);
  return 0;
}

}  // namespace

BOOL CopyFile(LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists) {
  ForgetReadCache();
  if (!existingFile || !*existingFile || !newFile || !*newFile) return FailWithCode(ERROR_PATH_NOT_FOUND);
  const std::string source = platform::NativePath(existingFile);
  const std::string target = ResolveLink(platform::NativePath(newFile));
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FailWithCode(PathError(errno, source));
  struct stat src {};
  if (::fstat(in, &src) != 0 || S_ISDIR(src.st_mode)) {
    ::close(in);
    return FailWithCode(ERROR_ACCESS_DENIED);
  }
  struct stat dst {};
  if (::stat(target.c_str(), &dst) == 0) {
    DWORD refuse = ERROR_SUCCESS;
    if (failIfExists) {
      refuse = ERROR_FILE_EXISTS;
    } else if (S_ISDIR(dst.st_mode) || IsReadOnlyMode(dst.st_mode)) {
      refuse = ERROR_ACCESS_DENIED;
    } else if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
      ::close(in);  // a file copied onto itself is already what was asked for
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    if (refuse != ERROR_SUCCESS) {
      ::close(in);
      return FailWithCode(refuse);
    }
  }
  std::string temp;
  const DWORD copied = CopyToTemp(in, src, target, temp);
  ::close(in);
  if (copied != ERROR_SUCCESS) return FailWithCode(copied);
  const int err = failIfExists ? RenameNoReplace(temp.c_str(), target.c_str())
                               : (::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno);
  if (err != 0) {
    ::unlink(temp.c_str());
    return FailWithCode(err == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(err));
  }
  SyncFolder(target);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL MoveFileEx(LPCSTR existingFile, LPCSTR newFile, DWORD flags) {
  ForgetReadCache();
  if (!existingFile || !*existingFile || !newFile || !*newFile) return FailWithCode(ERROR_INVALID_PARAMETER);
  const std::string source = platform::NativePath(existingFile);
  const std::string target = platform::NativePath(newFile);
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  struct stat src {};
  if (::lstat(source.c_str(), &src) != 0) return FailWithCode(PathError(errno, source));
  struct stat dst {};
  if (::lstat(target.c_str(), &dst) == 0) {
    const bool same = dst.st_dev == src.st_dev && dst.st_ino == src.st_ino;
    if (!same) {
      if (!replace) return FailWithCode(ERROR_ALREADY_EXISTS);
      if (S_ISDIR(dst.st_mode) || (S_ISREG(dst.st_mode) && IsReadOnlyMode(dst.st_mode))) {
        return FailWithCode(ERROR_ACCESS_DENIED);
      }
    }
  }
  int err = replace ? (::rename(source.c_str(), target.c_str()) == 0 ? 0 : errno)
                    : RenameNoReplace(source.c_str(), target.c_str());
  if (err == EXDEV) {
    if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(src.st_mode)) return FailWithCode(ERROR_NOT_SAME_DEVICE);
    if (!CopyFile(existingFile, newFile, replace ? FALSE : TRUE)) return FALSE;
    if (::unlink(source.c_str()) != 0) return FailWithCode(ErrorFromErrno(errno));
    err = 0;
  }
  if (err != 0) return FailWithCode(err == EEXIST ? ERROR_ALREADY_EXISTS : PathError(err, err == ENOENT ? target : source));
  if (flags & MOVEFILE_WRITE_THROUGH) SyncFolder(target);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL MoveFile(LPCSTR existingFile, LPCSTR newFile) { return MoveFileEx(existingFile, newFile, MOVEFILE_COPY_ALLOWED); }

BOOL DeleteFile(LPCSTR fileName) {
  ForgetReadCache();
  if (!fileName || !*fileName) return FailWithCode(ERROR_PATH_NOT_FOUND);
  const std::string path = platform::NativePath(fileName);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return FailWithCode(PathError(errno, path));
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode))) return FailWithCode(ERROR_ACCESS_DENIED);
  if (::unlink(path.c_str()) != 0) return FailWithCode(ErrorFromErrno(errno));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {

DWORD CopyOut(const std::string& text, DWORD size, LPSTR buffer) {
  const auto length = static_cast<DWORD>(text.size());
  if (!buffer || size <= length) {
    SetLastError(ERROR_SUCCESS);
    return length + 1;  // the size needed, with the terminating zero
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[length] = '\0';
  SetLastError(ERROR_SUCCESS);
  return length;
}

}  // namespace

DWORD GetTempPath(DWORD bufferLength, LPSTR buffer) {
  std::string folder = "/tmp";
  if (const char* env = std::getenv("TMPDIR"); env && env[0] == '/') {
    struct stat st {};
    if (::stat(env, &st) == 0 && S_ISDIR(st.st_mode)) folder = env;
  }
  if (folder.back() != '/') folder += '/';
  return CopyOut(folder, bufferLength, buffer);
}

DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD size) {
  std::string path;
  if (!module) {
    std::vector<char> buf(256);
    for (;;) {
      const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
      if (n < 0) {
        SetLastErrorFromErrno(errno);
        return 0;
      }
      if (static_cast<std::size_t>(n) < buf.size()) {
        path.assign(buf.data(), static_cast<std::size_t>(n));
        break;
      }
      buf.resize(buf.size() * 2);
    }
  } else if (!platform::internal::ModulePath(module, path)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < size) {
    std::memcpy(fileName, path.data(), path.size());
    fileName[path.size()] = '\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
  }
  std::memcpy(fileName, path.data(), size - 1);
  fileName[size - 1] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

BOOL platform::FileReplacement::Begin(std::string_view path) {
  Abort();
  if (path.empty()) return FailWithCode(ERROR_PATH_NOT_FOUND);
  const std::string native = NativePath(path);
  struct stat st {};
  if (::stat(native.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || IsReadOnlyMode(st.st_mode)))
    return FailWithCode(ERROR_ACCESS_DENIED);
  ForgetReadCache();
  target_ = ResolveLink(native);
  const int fd = CreateTempBeside(target_, temp_);
  if (fd < 0) return FailWithCode(PathError(errno, target_));
  const mode_t mode = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~UserMask());
  if (::fchmod(fd, mode) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp_.c_str());
    return FailWithCode(internal::ErrorFromErrno(err));
  }
  fd_ = fd;
  return TRUE;
}

BOOL platform::FileReplacement::Write(std::string_view bytes) {
  if (fd_ < 0) return FailWithCode(ERROR_INVALID_HANDLE);
  if (WriteWholeBuffer(fd_, bytes.data(), bytes.size())) return TRUE;
  const int err = errno;
  Abort();
  return FailWithCode(internal::ErrorFromErrno(err));
}

BOOL platform::FileReplacement::Commit() {
  if (fd_ < 0) return FailWithCode(ERROR_INVALID_HANDLE);
  const int fd = fd_;
  fd_ = -1;
  int err = ::fsync(fd) != 0 ? errno : 0;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp_.c_str());
    return FailWithCode(internal::ErrorFromErrno(err));
  }
  ForgetReadCache();
  SyncFolder(target_);
  return TRUE;
}

void platform::FileReplacement::Abort() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temp_.c_str());
  fd_ = -1;
}

BOOL platform::ReplaceFileAtomically(std::string_view path, std::string_view bytes) {
  if (path.empty()) return FailWithCode(ERROR_PATH_NOT_FOUND);
  const std::string native = NativePath(path);
  struct stat st {};
  if (::stat(native.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || IsReadOnlyMode(st.st_mode)) return FailWithCode(ERROR_ACCESS_DENIED);
  }
  const DWORD code = internal::WriteFileAtomically(native, bytes);
  SetLastError(code);
  return code == ERROR_SUCCESS ? TRUE : FALSE;
}
