#include "runner/Worker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace velto::runner {

namespace {

// The record of the files a run's folder held before the run: "name size mtime-ns" per line.
constexpr const char* kInputsRecord = ".inputs";

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LowerExtension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool CopyFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, buffer, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  return ok;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string Stamp(const struct stat& st) {
  return std::to_string(static_cast<long long>(st.st_size)) + " " +
         std::to_string(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec);
}

// The text written to descriptor `fd` (a file) from offset `from` on, without its last line end.
std::string TextSince(int fd, off_t from) {
  std::string text;
  char buffer[4096];
  for (off_t at = from;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

}  // namespace

bool WriteFrame(int fd, const std::string& bytes) {
  char head[4];
  const auto n = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) head[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return WriteAll(fd, head, 4) && WriteAll(fd, bytes.data(), bytes.size());
}

bool ReadFrame(int fd, std::string* bytes) {
  unsigned char head[4];
  if (!ReadAll(fd, reinterpret_cast<char*>(head), 4)) return false;
  const std::uint32_t n = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
  bytes->assign(n, '\0');
  return n == 0 || ReadAll(fd, bytes->data(), n);
}

std::string PrepareRunFolder(const std::string& project, const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0) return {};
  const std::string name = NameOf(project);
  const std::string copy = folder + "/" + name;
  if (!CopyFile(project, copy)) return {};
  const std::string home = Folder(project);
  std::ostringstream record;
  for (const std::string& entry : Entries(home)) {
    if (entry == name) continue;
    const std::string from = home + "/" + entry;
    const std::string to = folder + "/" + entry;
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string ext = LowerExtension(entry);
    if (ext == "tbl" || ext == "tbr") {
      // A table may be written by the run as well as read: the run gets its own.
      if (!CopyFile(from, to)) continue;
      struct stat copied {};
      if (::stat(to.c_str(), &copied) == 0) record << entry << '\n' << Stamp(copied) << '\n';
    } else {
      if (::symlink(from.c_str(), to.c_str()) != 0) continue;
    }
  }
  std::ofstream(folder + "/" + kInputsRecord) << record.str();
  return copy;
}

std::vector<OutputFile> CollectRunFiles(const std::string& folder, const std::string& projectCopy) {
  std::map<std::string, std::string> before;
  {
    std::ifstream in(folder + "/" + kInputsRecord);
    std::string name, stamp;
    while (std::getline(in, name) && std::getline(in, stamp)) before[name] = stamp;
  }
  const std::string copyName = NameOf(projectCopy);
  std::vector<OutputFile> files;
  for (const std::string& entry : Entries(folder)) {
    if (entry == copyName) continue;
    const std::string path = folder + "/" + entry;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto old = before.find(entry);
    if (old != before.end() && old->second == Stamp(st)) continue;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    files.push_back({entry, content.str()});
  }
  return files;
}

void RemoveFolder(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (d) {
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    for (const std::string& name : names) {
      const std::string path = folder + "/" + name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        RemoveFolder(path);
      else
        ::unlink(path.c_str());
    }
  }
  ::rmdir(folder.c_str());
}

int ServeRuns(int requestFd, int resultFd, const RunHere& run) {
  std::string frame;
  while (ReadFrame(requestFd, &frame)) {
    // A request: the run's folder, then the run.
    if (frame.size() < 4) return 1;
    const std::uint32_t n = static_cast<unsigned char>(frame[0]) | (static_cast<unsigned char>(frame[1]) << 8) |
                            (static_cast<unsigned char>(frame[2]) << 16) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(frame[3])) << 24);
    if (frame.size() - 4 < n) return 1;
    const std::string folder = frame.substr(4, n);
    RunSpec spec;
    if (!DecodeSpec(frame.substr(4 + n), &spec)) return 1;
    RunResult result;
    // What the run writes on standard error (its messages, when the program shows them there) is the
    // message of a run that failed without one of its own.
    struct stat err {};
    const bool errIsFile = ::fstat(2, &err) == 0 && S_ISREG(err.st_mode);
    const off_t errFrom = errIsFile ? ::lseek(2, 0, SEEK_END) : 0;
    const std::string copy = PrepareRunFolder(spec.project, folder);
    if (copy.empty()) {
      result.code = kRunOpenFailed;
      result.message = "The run's folder " + folder + " could not be made from " + spec.project + ": " +
                       std::strerror(errno);
    } else {
      result = run(spec, copy);
      result.files = CollectRunFiles(folder, copy);
    }
    std::fflush(stderr);
    if (!result.ok() && errIsFile) {
      // What the run wrote on standard error comes first (the program writes a run's reasons there as it
      // shows them), then the messages the run answered with.
      const std::string written = TextSince(2, errFrom);
      if (!written.empty() && result.message.find(written) == std::string::npos)
        result.message = result.message.empty() ? written : written + "\n" + result.message;
    }
    // The messages name the project the series was given, not its copy.
    if (!copy.empty()) ReplaceAll(&result.message, copy, spec.project);
    RemoveFolder(folder);
    if (!WriteFrame(resultFd, EncodeResult(result))) return 1;
  }
  return 0;
}

}  // namespace velto::runner
