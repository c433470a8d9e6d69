// The runner: the byte forms of runs and results, the private folder of a run, and a pool of worker
// processes (a small worker program whose command says what a run does).
#include "runner/Pool.h"
#include "runner/Run.h"
#include "runner/Worker.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace velto::runner;

namespace {

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scratch folder holding a project file, with TMPDIR pointing into it for the pool's private folder.
class RunnerFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("runner_test_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "project");
    fs::create_directories(root_ / "tmp");
    project_ = (root_ / "project" / "model.vlr").string();
    std::ofstream(project_) << "project text\n";
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (hadTmp_)
      ::setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    fs::remove_all(root_);
  }
  PoolOptions Options(int workers) const {
    PoolOptions o;
    o.workerArgs = {VELTO_TEST_RUNNER_WORKER};
    o.workers = workers;
    return o;
  }
  RunSpec Spec(const std::string& command, double x) const {
    RunSpec s;
    s.project = project_;
    s.command = command;
    s.values = {{"x", x}};
    return s;
  }
  bool TmpIsEmpty() const { return fs::is_empty(root_ / "tmp"); }

  fs::path root_;
  std::string project_;
  std::string oldTmp_;
  bool hadTmp_ = false;
};

}  // namespace

TEST(RunForms, RunsAndResultsCrossUnchangedAndCutFormsAreRefused) {
  RunSpec spec;
  spec.project = "/home/u/модель.vlr";
  spec.command = "result";
  spec.values = {{"stiffness", 812.5}, {"tiny", 4.9e-324}, {"negZero", -0.0}, {"big", 1.7976931348623157e308}};
  spec.sensors = {"x", "y"};
  RunSpec back;
  const std::string bytes = EncodeSpec(spec);
  ASSERT_TRUE(DecodeSpec(bytes, &back));
  EXPECT_EQ(back.project, spec.project);
  EXPECT_EQ(back.command, spec.command);
  ASSERT_EQ(back.values.size(), spec.values.size());
  for (std::size_t i = 0; i < spec.values.size(); ++i) {
    EXPECT_EQ(back.values[i].first, spec.values[i].first);
    EXPECT_EQ(std::signbit(back.values[i].second), std::signbit(spec.values[i].second));
    EXPECT_EQ(back.values[i].second, spec.values[i].second);
  }
  EXPECT_EQ(back.sensors, spec.sensors);

  RunResult result;
  result.code = kRunWorkerLost;
  result.message = "line one\nline two";
  result.outputs = {0.1, std::numeric_limits<double>::infinity()};
  result.files = {{"a.tbl", std::string("bytes\0with nul", 14)}, {"empty.txt", ""}};
  result.attempts = 2;
  result.signal = SIGKILL;
  RunResult rb;
  const std::string rbytes = EncodeResult(result);
  ASSERT_TRUE(DecodeResult(rbytes, &rb));
  EXPECT_EQ(rb.code, result.code);
  EXPECT_EQ(rb.message, result.message);
  EXPECT_EQ(rb.outputs, result.outputs);
  ASSERT_EQ(rb.files.size(), 2u);
  EXPECT_EQ(rb.files[0].content, result.files[0].content);
  EXPECT_EQ(rb.attempts, 2);
  EXPECT_EQ(rb.signal, SIGKILL);

  // Every form cut short, one with a byte too many, and a count far beyond the bytes are refused.
  for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(DecodeSpec(bytes.substr(0, n), &back)) << n;
  for (std::size_t n = 0; n < rbytes.size(); ++n) EXPECT_FALSE(DecodeResult(rbytes.substr(0, n), &rb)) << n;
  EXPECT_FALSE(DecodeSpec(bytes + "x", &back));
  std::string huge = EncodeSpec(RunSpec{});
  huge[8] = huge[9] = huge[10] = huge[11] = '\xff';  // the count of values
  EXPECT_FALSE(DecodeSpec(huge, &back));
}

TEST_F(RunnerFolder, ARunFolderCopiesTablesLinksTheRestAndCollectsOnlyWhatTheRunWrote) {
  const fs::path home = root_ / "project";
  std::ofstream(home / "input.tbl") << "table\n";
  std::ofstream(home / "road.dat") << "data\n";
  std::ofstream(home / ".model.vlr.lock") << "123";
  fs::create_directories(home / "sub");
  const std::string folder = (root_ / "tmp" / "run").string();
  const std::string copy = PrepareRunFolder(project_, folder);
  ASSERT_EQ(copy, folder + "/model.vlr");
  EXPECT_EQ(ReadText(copy), "project text\n");
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::is_symlink(folder + "/input.tbl"));
  EXPECT_TRUE(fs::is_symlink(folder + "/road.dat"));
  EXPECT_FALSE(fs::exists(folder + "/.model.vlr.lock"));
  EXPECT_FALSE(fs::exists(folder + "/sub"));

  // The run rewrites the table it was given and writes a new file; the original table stays as it was.
  std::ofstream(folder + "/input.tbl") << "rewritten by the run\n";
  std::ofstream(folder + "/result.tbl") << "result\n";
  std::ofstream(copy) << "saved by the run\n";
  const std::vector<OutputFile> files = CollectRunFiles(folder, copy);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "input.tbl");
  EXPECT_EQ(files[0].content, "rewritten by the run\n");
  EXPECT_EQ(files[1].name, "result.tbl");
  EXPECT_EQ(ReadText(home / "input.tbl"), "table\n");

  RemoveFolder(folder);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(ReadText(home / "road.dat"), "data\n");

  // A project that is not there leaves no folder to run in.
  EXPECT_TRUE(PrepareRunFolder((home / "missing.vlr").string(), folder).empty());
}

TEST_F(RunnerFolder, ResultsComeInTheSeriesOrderWhateverTheNumberOfWorkers) {
  std::vector<RunSpec> runs;
  for (int i = 0; i < 24; ++i) runs.push_back(Spec(i % 3 == 0 ? "sleep" : "square", i % 3 == 0 ? 0.05 : i));
  for (int workers : {1, 4}) {
    std::vector<std::size_t> order;
    std::size_t lastDone = 0;
    const std::vector<RunResult> results =
        RunLocally(runs, Options(workers), [&](std::size_t index, const RunResult&, std::size_t done, std::size_t total) {
          order.push_back(index);
          EXPECT_EQ(done, lastDone + 1);
          EXPECT_EQ(total, runs.size());
          lastDone = done;
        });
    ASSERT_EQ(results.size(), runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const double x = runs[i].values[0].second;
      ASSERT_TRUE(results[i].ok()) << results[i].message;
      ASSERT_EQ(results[i].outputs.size(), 1u);
      EXPECT_EQ(results[i].outputs[0], x * x) << i;
      ASSERT_EQ(results[i].files.size(), 1u) << i;
      EXPECT_EQ(results[i].files[0].name, "square.txt");
      EXPECT_DOUBLE_EQ(std::stod(results[i].files[0].content), x * x);
      EXPECT_EQ(results[i].attempts, 1);
    }
    EXPECT_EQ(std::set<std::size_t>(order.begin(), order.end()).size(), runs.size());
    // The private folder went with the pool.
    EXPECT_TRUE(TmpIsEmpty());
  }
}

TEST_F(RunnerFolder, FailuresCrashesAndHangsEndTheirOwnRunsOnly) {
  struct Case {
    const char* command;
    int code;
    int attempts;
    const char* inMessage;
  };
  const Case cases[] = {
      {"fail", kRunFailed, 1, "failed on purpose"},
      {"complain", kRunFailed, 1, "a complaint on standard error\nits own message"},
      {"abort", kRunWorkerLost, 2, "about to abort"},
      {"abortOnce", kRunOk, 2, ""},
      {"spin", kRunTimedOut, 1, "still going after 3 s"},
      {"sleep", kRunTimedOut, 1, "no processor time for 1 s"},
  };
  std::vector<RunSpec> runs;
  for (const Case& c : cases) {
    runs.push_back(Spec("square", 3));
    runs.push_back(Spec(c.command, c.command == std::string("sleep") ? 60 : 2));
  }
  PoolOptions options = Options(2);
  options.runLimit = std::chrono::milliseconds(3000);
  options.stallLimit = std::chrono::milliseconds(1000);
  const auto begun = std::chrono::steady_clock::now();
  const std::vector<RunResult> results = RunLocally(runs, options);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(30));
  ASSERT_EQ(results.size(), runs.size());
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const RunResult& neighbour = results[2 * k];
    const RunResult& r = results[2 * k + 1];
    ASSERT_TRUE(neighbour.ok()) << c.command << ": " << neighbour.message;
    EXPECT_EQ(neighbour.outputs, std::vector<double>{9.0});
    EXPECT_EQ(r.code, c.code) << c.command << ": " << r.message;
    EXPECT_EQ(r.attempts, c.attempts) << c.command;
    EXPECT_NE(r.message.find(c.inMessage), std::string::npos) << c.command << ": " << r.message;
    // A message names the project of the series, never the copy in the private folder.
    EXPECT_EQ(r.message.find("velto-runs"), std::string::npos) << r.message;
    if (c.command == std::string("fail")) {
      EXPECT_EQ(r.message, "failed on purpose in " + project_);
    }
    if (c.code == kRunWorkerLost) {
      EXPECT_EQ(r.signal, SIGABRT);
    }
    if (c.code == kRunOk) {
      EXPECT_EQ(r.outputs, std::vector<double>{4.0});
    }
  }
  EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(RunnerFolder, AWorkerKilledInTheMiddleOfASeriesLosesNoResult) {
  std::vector<RunSpec> runs;
  for (int i = 0; i < 12; ++i) runs.push_back(Spec("sleep", 0.2));
  LocalPool pool(Options(3));
  std::size_t killedRun = runs.size();
  // The fifth run's worker is killed as soon as the run is handed to it.
  pool.OnRunStarted([&](std::size_t index, long pid) {
    if (index == 4 && killedRun == runs.size()) {
      killedRun = index;
      ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
  });
  const std::vector<RunResult> results = pool.Run(runs);
  ASSERT_EQ(killedRun, 4u);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ASSERT_TRUE(results[i].ok()) << i << ": " << results[i].message;
    EXPECT_EQ(results[i].outputs, std::vector<double>{0.2 * 0.2});
    EXPECT_EQ(results[i].attempts, i == killedRun ? 2 : 1) << i;
  }
  // The pool keeps its workers for the next series: as many as it may use, all alive.
  EXPECT_EQ(pool.WorkerIds().size(), 3u);
  for (long pid : pool.WorkerIds()) EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);
  EXPECT_TRUE(pool.Run({Spec("square", 5)}).front().ok());
}

TEST_F(RunnerFolder, FoldersOfPoolsWhoseProcessIsGoneAreRemovedByTheNext) {
  // A process that has ended: its id is free now.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const fs::path left = root_ / "tmp" / ("velto-runs-" + std::to_string(child) + "-abcdef");
  const fs::path alive = root_ / "tmp" / ("velto-runs-" + std::to_string(::getpid()) + "-ghijkl");
  fs::create_directories(left / "run-1-1");
  std::ofstream(left / "run-1-1" / "model.vlr") << "left behind";
  fs::create_directories(alive);
  ASSERT_TRUE(RunLocally({Spec("square", 1)}, Options(1)).front().ok());
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(alive));
}

TEST_F(RunnerFolder, AWorkerThatCannotStartFailsEachRunWithTheReason) {
  PoolOptions options = Options(2);
  options.workerArgs = {(root_ / "no-such-program").string()};
  const std::vector<RunResult> results = RunLocally({Spec("square", 1), Spec("square", 2)}, options);
  for (const RunResult& r : results) {
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.message.find("no-such-program"), std::string::npos) << r.message;
  }
  EXPECT_GE(CoreCount(), 1);
  EXPECT_EQ(LocalPool(Options(0)).WorkerCount(), CoreCount());
}
