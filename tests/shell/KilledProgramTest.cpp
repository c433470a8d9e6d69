// What a program stopped in the middle of a run leaves behind, and how the next one deals with it: the
// real program is started on a long run, stopped with a signal, and its project is opened and saved again.
#include "files/ProjectManager.h"
#include "model/Manager.h"
#include "platform/FileLocks.h"
#include "desk/WindowShell.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A pendulum whose dynamics run for days of model time: a run that is still going when it is stopped.
const char* const kLongRun =
    "scalar mass=2 [kg];\n"
    "vector down=vector( 0, 0, -1 );\n"
    "vector hingeAxis=vector( 0 [m], 1 [m], 0 [m] );\n"
    "gravity g=parallel( down, g = 9.80665 );\n"
    "body base=body(  );\n"
    "body bob=body(  );\n"
    "point pivot=point( 0 [m], 0 [m], 0 [m] );\n"
    "point centre=point( 0.5 [m], 0 [m], -0.8660254 [m] );\n"
    "solid ball=sphere( centre, 0.01 [m], mass = mass );\n"
    "body bob < ( centre, ball );\n"
    "set ground = base;\n"
    "joint hinge=rotational( base, bob, pivot, hingeAxis );\n"
    "command swing=autoRKF5( 1e7 [s], 0.001 [s], 1e-8 [s], 0.02 [s], 1e-9, 1e-9 );\n"
    "set dynamics = swing;\n";

// The program started headless on a batch run in `folder`, with its settings and caches in `home`.
class RunningBatch {
 public:
  RunningBatch(const fs::path& folder, const fs::path& home, const std::string& target) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v(*e);
      if (v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("XDG_CACHE_HOME=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0)
        continue;
      env.push_back(v);
    }
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string program = velto::test::ProgramPath().string();
    std::string hide = "[hide]";
    std::string argument = target;
    char* argv[] = {const_cast<char*>(program.c_str()), hide.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (home / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const fs::path here = fs::current_path();
    fs::current_path(folder);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    fs::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~RunningBatch() {
    if (pid_ > 0) Stop(SIGKILL);
  }
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Waits for the program to end by itself; its exit code (-1 when a signal ended it).
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  // Stops the program with the signal; true when the signal ended it.
  bool Stop(int signal) {
    if (pid_ <= 0) return false;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
  }

 private:
  pid_t pid_ = -1;
};

// Waits until `ready` holds (true) or a minute has passed (false).
template <class Ready>
bool WaitFor(Ready ready) {
  for (int i = 0; i < 600; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

unsigned Mode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
}

class KilledProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(velto::test::ProgramPath())) GTEST_SKIP() << "the program is not built: " << velto::test::ProgramPath();
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    program_ = std::make_unique<velto::test::RunningProgram>();
    boxes_ = std::make_unique<velto::test::BoxRecorder>(IDOK);
  }
  void TearDown() override {
    boxes_.reset();
    program_.reset();
  }
  std::unique_ptr<velto::test::RunningProgram> program_;
  std::unique_ptr<velto::test::BoxRecorder> boxes_;
};

// The project of a program stopped during a run keeps its mode; while the program runs another open is
// read-only, and once it is gone the project opens without a question and saves in place. The run's
// journal stays in the stopped program's folder of the user's cache (none in the project's folder) until
// the next program starts; that one, ending, leaves neither its mark nor its cache behind.
TEST_F(KilledProgram, LeavesItsProjectWritableAndItsCacheToTheNextStart) {
  // Opening a project makes its folder the working one; the folder goes at the end of each round.
  const fs::path start = fs::current_path();
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    velto::test::TempDir dir;
    struct BackToStart {
      const fs::path& start;
      ~BackToStart() { fs::current_path(start); }
    } back{start};
    const fs::path project = dir / "long.vlr";
    velto::test::WriteFile(project, kLongRun);
    ::chmod(project.c_str(), 0640);
    const fs::path lock = platform::LockFileName(project.string());
    RunningBatch batch(dir.path(), dir.path(), project.string() + "@swing@1");
    ASSERT_TRUE(batch.Started());
    // The run has begun once the program has taken the project (the mark it puts on an open file).
    ASSERT_TRUE(WaitFor([&] { return fs::exists(lock) || Mode(project) != 0640 || !batch.Running(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(batch.Running()) << velto::test::ReadFile(dir / "err");

    manager* m = CreateProjectManager();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Open(kvstring(project.string()), true, false));
    EXPECT_TRUE(m->IsReadOnly()) << "the file is open in the running program";
    EXPECT_FALSE(m->Save());
    ASSERT_TRUE(m->Close(false));

    const fs::path cache = dir / "cache" / "velto" / std::to_string(batch.Pid());
    ASSERT_TRUE(batch.Stop(signal));
    EXPECT_EQ(Mode(project), 0640u) << "the stopped program left the file's mode as it was";

    boxes_->boxes.clear();
    ASSERT_TRUE(m->Open(kvstring(project.string()), false, false));
    EXPECT_TRUE(boxes_->boxes.empty()) << "no question about a read-only file: "
                                       << (boxes_->boxes.empty() ? "" : boxes_->boxes.front().text.ToUtf8());
    EXPECT_FALSE(m->IsReadOnly());
    m->SetModified(true);
    EXPECT_TRUE(m->Save());
    EXPECT_EQ(Mode(project), 0640u);
    EXPECT_TRUE(fs::exists(lock)) << "the open project is marked as this program's";
    ASSERT_TRUE(m->Close(false));
    EXPECT_FALSE(fs::exists(lock)) << "and the mark goes with it";
    DestroyProjectManager(m);

    EXPECT_FALSE(fs::is_empty(cache));
    for (const auto& e : fs::directory_iterator(dir.path()))
      EXPECT_NE(e.path().filename().string().rfind("cache (", 0), 0u) << e.path();
    {
      RunningBatch next(dir.path(), dir.path(), project.string());
      EXPECT_EQ(next.Wait(), 0) << velto::test::ReadFile(dir / "err");
    }
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_TRUE(fs::is_empty(dir / "cache" / "velto"));
    EXPECT_FALSE(fs::exists(lock));
  }
}

}  // namespace
