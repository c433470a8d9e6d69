#include "runner/Pool.h"

#include "platform/FileLocks.h"
#include "runner/Worker.h"

#include <dirent.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace velto::runner {

int CoreCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

std::string ThisProgram() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

using Clock = std::chrono::steady_clock;

// One worker process of a local pool.
struct PoolWorker {
  pid_t pid = -1;
  int requests = -1;  // our end of the worker's standard input
  int results = -1;   // our end of the worker's descriptor 3
  std::string errorFile;
  std::string buffer;            // answer bytes read so far
  long run = -1;                 // the run it is making, -1 when idle
  Clock::time_point started{};   // when that run was handed to it
  std::streamoff errorFrom = 0;  // the error file's size when that run began
  long long cpu = -1;            // its processor time when last seen to grow
  Clock::time_point busy{};      // when that was
};

namespace {

// The last lines of what a worker wrote on standard error since `from`.
std::string ErrorTail(const std::string& file, std::streamoff from) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  in.seekg(from);
  std::ostringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  constexpr std::size_t kKeep = 2000;
  if (text.size() > kKeep) text = text.substr(text.size() - kKeep);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::streamoff FileSize(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? static_cast<std::streamoff>(st.st_size) : 0;
}

std::string DescribeEnd(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = ::strsignal(sig);
    return "the worker was ended by signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
  }
  if (WIFEXITED(status)) return "the worker ended with exit code " + std::to_string(WEXITSTATUS(status));
  return "the worker ended";
}

// The private folders ("velto-runs-<process id>-…") that pools of processes that are gone left in `base`.
void RemoveAbandoned(const std::string& base) {
  DIR* d = ::opendir(base.c_str());
  if (!d) return;
  std::vector<std::string> gone;
  const std::string prefix = "velto-runs-";
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const long pid = std::atol(name.c_str() + prefix.size());
    struct stat st {};
    const std::string path = base + "/" + name;
    if (pid > 0 && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        platform::ProcessIsGone(pid))
      gone.push_back(path);
  }
  ::closedir(d);
  for (const std::string& path : gone) RemoveFolder(path);
}

// The processor time a process has used so far (its threads together), in clock ticks; -1 when unknown.
long long ProcessorTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(static_cast<long>(pid)) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return -1;
  // The fields after the command name (in parentheses, which may hold blanks): state is the 3rd field,
  // utime and stime the 14th and 15th.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = -1, stime = -1;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return utime < 0 || stime < 0 ? -1 : utime + stime;
}

}  // namespace

struct LocalPool::State {
  PoolOptions options;
  std::string folder;  // the private folder
  std::vector<PoolWorker> workers;
  int started = 0;  // workers started so far (names their error files)
  std::function<void(std::size_t, long)> onStarted;

  ~State() {
    // All are told first, so that they end side by side.
    for (PoolWorker& w : workers)
      if (w.requests >= 0) {
        ::close(w.requests);
        w.requests = -1;
      }
    for (PoolWorker& w : workers) Stop(w, false);
    if (!folder.empty()) RemoveFolder(folder);
  }

  // The workers running now.
  std::size_t Alive() const {
    return static_cast<std::size_t>(std::count_if(workers.begin(), workers.end(), [](const PoolWorker& w) { return w.pid > 0; }));
  }

  // A slot for a new worker: one whose worker ended, else a new one at the end.
  PoolWorker* FreeSlot() {
    auto slot = std::find_if(workers.begin(), workers.end(), [](const PoolWorker& w) { return w.pid <= 0; });
    if (slot == workers.end()) slot = workers.insert(workers.end(), PoolWorker{});
    return &*slot;
  }

  bool MakeFolder() {
    if (!folder.empty()) return true;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && *tmp) ? tmp : "/tmp";
    RemoveAbandoned(base);
    std::string pattern = base + "/velto-runs-" + std::to_string(static_cast<long>(::getpid())) + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) return false;
    folder = name.data();
    return true;
  }

  // Starts a worker; false (with `why`) when it could not be started.
  bool Start(PoolWorker* w, std::string* why) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
      *why = std::string("no pipe: ") + std::strerror(errno);
      return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
      *why = std::string("no pipe: ") + std::strerror(errno);
      ::close(in[0]);
      ::close(in[1]);
      return false;
    }
    w->errorFile = folder + "/worker-" + std::to_string(++started) + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, w->errorFile.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, out[1], 3);
    std::vector<char*> argv;
    for (const std::string& a : options.workerArgs) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = options.workerArgs.empty()
                       ? EINVAL
                       : ::posix_spawn(&pid, options.workerArgs[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
      *why = "the worker " + (options.workerArgs.empty() ? std::string() : options.workerArgs[0]) +
             " could not be started: " + std::strerror(rc);
      ::close(in[1]);
      ::close(out[0]);
      return false;
    }
    w->pid = pid;
    w->requests = in[1];
    w->results = out[0];
    w->buffer.clear();
    w->run = -1;
    return true;
  }

  // Ends a worker: politely (its requests end, it leaves by itself) or at once. Its exit status.
  int Stop(PoolWorker& w, bool kill) {
    int status = 0;
    if (w.pid <= 0) return status;
    if (w.requests >= 0) ::close(w.requests);
    w.requests = -1;
    if (kill) ::kill(w.pid, SIGKILL);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      const pid_t done = ::waitpid(w.pid, &status, WNOHANG);
      if (done == w.pid || done < 0) break;
      if (Clock::now() > deadline) {
        ::kill(w.pid, SIGKILL);
        ::waitpid(w.pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (w.results >= 0) ::close(w.results);
    w.results = -1;
    w.pid = -1;
    w.run = -1;
    return status;
  }

  int Limit() const { return options.workers > 0 ? options.workers : CoreCount(); }
};

LocalPool::LocalPool(PoolOptions options) : state_(std::make_unique<State>()) { state_->options = std::move(options); }

LocalPool::~LocalPool() = default;

void LocalPool::StartWorkers() {
  State& s = *state_;
  if (!s.MakeFolder()) return;
  for (std::size_t alive = s.Alive(); alive < static_cast<std::size_t>(std::max(1, s.Limit())); ++alive) {
    std::string why;
    if (!s.Start(s.FreeSlot(), &why)) return;
  }
}

int LocalPool::WorkerCount() const { return state_->Limit(); }

std::vector<long> LocalPool::WorkerIds() const {
  std::vector<long> ids;
  for (const PoolWorker& w : state_->workers)
    if (w.pid > 0) ids.push_back(w.pid);
  return ids;
}

void LocalPool::OnRunStarted(std::function<void(std::size_t, long)> f) { state_->onStarted = std::move(f); }

std::vector<RunResult> LocalPool::Run(const std::vector<RunSpec>& runs, const Progress& progress) {
  State& s = *state_;
  std::vector<RunResult> results(runs.size());
  std::vector<int> attempts(runs.size(), 0);
  std::vector<bool> finished(runs.size(), false);
  std::size_t done = 0;
  auto finish = [&](std::size_t index, RunResult r) {
    r.attempts = attempts[index];
    results[index] = std::move(r);
    finished[index] = true;
    ++done;
    if (progress) progress(index, results[index], done, runs.size());
  };
  if (runs.empty()) return results;
  if (!s.MakeFolder()) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      RunResult r;
      r.code = kRunNotStarted;
      r.message = std::string("no private folder for the runs: ") + std::strerror(errno);
      finish(i, std::move(r));
    }
    return results;
  }
  // A worker that has gone cannot take the series down with a broken pipe.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);

  std::deque<std::size_t> queue;
  for (std::size_t i = 0; i < runs.size(); ++i) queue.push_back(i);
  const std::size_t limit = static_cast<std::size_t>(std::max(1, s.Limit()));

  // Hands the next waiting run to an idle worker (starting workers as needed).
  auto dispatch = [&] {
    for (;;) {
      if (queue.empty()) return;
      PoolWorker* idle = nullptr;
      for (PoolWorker& w : s.workers)
        if (w.pid > 0 && w.run < 0) {
          idle = &w;
          break;
        }
      if (!idle) {
        if (s.Alive() >= limit) return;
        PoolWorker* slot = s.FreeSlot();
        std::string why;
        if (!s.Start(slot, &why)) {
          const std::size_t index = queue.front();
          queue.pop_front();
          ++attempts[index];
          RunResult r;
          r.code = kRunNotStarted;
          r.message = why;
          finish(index, std::move(r));
          continue;
        }
        idle = slot;
      }
      const std::size_t index = queue.front();
      queue.pop_front();
      ++attempts[index];
      const std::string folder = s.folder + "/run-" + std::to_string(index + 1) + "-" + std::to_string(attempts[index]);
      std::string request;
      const auto n = static_cast<std::uint32_t>(folder.size());
      for (int i = 0; i < 4; ++i) request += static_cast<char>((n >> (8 * i)) & 0xFF);
      request += folder;
      request += EncodeSpec(runs[index]);
      idle->run = static_cast<long>(index);
      idle->started = Clock::now();
      idle->busy = idle->started;
      idle->cpu = ProcessorTime(idle->pid);
      idle->errorFrom = FileSize(idle->errorFile);
      if (s.onStarted) s.onStarted(index, idle->pid);
      // A worker that is already gone shows up at the next look at the workers.
      WriteFrame(idle->requests, request);
    }
  };

  // A worker ended or broke its answer: its run begins again elsewhere, or fails the second time.
  enum class Loss { Ended, TimedOut, Stalled };
  auto lose = [&](PoolWorker& w, Loss why) {
    const long index = w.run;
    const std::streamoff from = w.errorFrom;
    const std::string errorFile = w.errorFile;
    const int status = s.Stop(w, true);
    if (index < 0) return;
    RunResult r;
    const std::string tail = ErrorTail(errorFile, from);
    if (why == Loss::TimedOut) {
      r.code = kRunTimedOut;
      r.message = "the run was still going after " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(s.options.runLimit).count()) +
                  " s; its worker was stopped";
    } else if (why == Loss::Stalled) {
      r.code = kRunTimedOut;
      r.message = "the run used no processor time for " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(s.options.stallLimit).count()) +
                  " s; its worker was stopped";
    } else if (attempts[static_cast<std::size_t>(index)] < 2) {
      queue.push_front(static_cast<std::size_t>(index));
      return;
    } else {
      r.code = kRunWorkerLost;
      r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      r.message = DescribeEnd(status);
    }
    if (!tail.empty()) r.message += "\n" + tail;
    finish(static_cast<std::size_t>(index), std::move(r));
  };

  dispatch();
  while (done < runs.size()) {
    std::vector<pollfd> fds;
    std::vector<PoolWorker*> owners;
    for (PoolWorker& w : s.workers)
      if (w.pid > 0 && w.run >= 0) {
        fds.push_back({w.results, POLLIN, 0});
        owners.push_back(&w);
      }
    if (fds.empty()) {
      // Nothing is going and runs still wait: no worker could be started for them (already answered).
      dispatch();
      if (queue.empty() && done < runs.size()) break;
      continue;
    }
    const int ready = ::poll(fds.data(), fds.size(), 100);
    if (ready < 0 && errno != EINTR) break;
    for (std::size_t k = 0; k < fds.size(); ++k) {
      PoolWorker& w = *owners[k];
      if (fds[k].revents == 0) continue;
      char chunk[1 << 16];
      const ssize_t n = ::read(w.results, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        lose(w, Loss::Ended);
        continue;
      }
      w.buffer.append(chunk, static_cast<std::size_t>(n));
      // A whole answer: the run is done.
      while (w.buffer.size() >= 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(w.buffer.data());
        const std::uint32_t size = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        if (w.buffer.size() - 4 < size) break;
        RunResult r;
        const bool read = DecodeResult(w.buffer.substr(4, size), &r);
        w.buffer.erase(0, 4 + size);
        if (!read || w.run < 0) {
          lose(w, Loss::Ended);
          break;
        }
        const auto index = static_cast<std::size_t>(w.run);
        w.run = -1;
        finish(index, std::move(r));
      }
    }
    // Runs past the time limit, and workers that wait on something that never comes.
    const auto now = Clock::now();
    for (PoolWorker& w : s.workers) {
      if (w.pid <= 0 || w.run < 0) continue;
      if (s.options.runLimit.count() > 0 && now - w.started > s.options.runLimit) {
        lose(w, Loss::TimedOut);
        continue;
      }
      if (s.options.stallLimit.count() > 0 && now - w.busy > std::chrono::milliseconds(250)) {
        const long long cpu = ProcessorTime(w.pid);
        if (cpu != w.cpu) {
          w.cpu = cpu;
          w.busy = now;
        } else if (now - w.busy > s.options.stallLimit) {
          lose(w, Loss::Stalled);
        }
      }
    }
    dispatch();
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (!finished[i]) {
      RunResult r;
      r.code = kRunNotStarted;
      r.message = "the run could not be handed to a worker";
      r.attempts = attempts[i];
      results[i] = std::move(r);
    }
  return results;
}

std::vector<RunResult> RunLocally(const std::vector<RunSpec>& runs, const PoolOptions& options,
                                  const Progress& progress) {
  LocalPool pool(options);
  return pool.Run(runs, progress);
}

}  // namespace velto::runner
