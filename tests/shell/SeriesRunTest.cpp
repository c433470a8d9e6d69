// Series through the program: how a pool of its workers is set up from the option and the settings, and
// the points of an analysis made one after another in this process and by a pool of the program's
// workers, which must agree to the last bit and follow the closed form.
#include "shell/SeriesRun.h"

#include "runner/Pool.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using velto::runner::RunResult;

TEST(SeriesOptions, WorkersComeFromTheOptionElseTheSettingElseTheCores) {
  velto::test::RunningProgram program;
  velto::test::ResetSettings();
  struct Case {
    const char* option;
    int setting;  // -1: none stored
    int workers;
    long long limitMs;
  };
  const Case cases[] = {
      {"hide series=a.tbl", -1, 0, 0},
      {"hide series=a.tbl", 3, 3, 0},
      {"hide, workers=2 series=a.tbl", 3, 2, 0},
      {"HIDE WORKERS=5 runLimit=1.5", -1, 5, 1500},
  };
  for (const Case& c : cases) {
    velto::test::ResetSettings();
    if (c.setting >= 0) velto::series::SetWorkersSetting(c.setting);
    EXPECT_EQ(velto::series::GetWorkersSetting(), c.setting < 0 ? 0 : c.setting) << c.option;
    const velto::runner::PoolOptions o = velto::series::WorkerPoolOptions(c.option);
    EXPECT_EQ(o.workers, c.workers) << c.option;
    EXPECT_EQ(o.runLimit.count(), c.limitMs) << c.option;
    ASSERT_EQ(o.workerArgs.size(), 2u);
    EXPECT_EQ(o.workerArgs[0], velto::runner::ThisProgram());
    // The worker shares the option's words (number format, language) and is told that it is one.
    EXPECT_EQ(o.workerArgs[1], std::string("[hide worker ") + c.option + "]");
  }
  EXPECT_EQ(velto::runner::LocalPool(velto::series::WorkerPoolOptions("hide")).WorkerCount(), velto::runner::CoreCount());
  EXPECT_TRUE(velto::series::IsSeriesStart("hide series=a.tbl"));
  EXPECT_TRUE(velto::series::IsSeriesStart("hide mpi"));
  EXPECT_FALSE(velto::series::IsSeriesStart("hide workers=4"));
  EXPECT_TRUE(velto::series::IsWorkerStart("hide worker"));
  EXPECT_FALSE(velto::series::IsWorkerStart("hide workers=4"));
  velto::test::ResetSettings();
}

TEST(SeriesPoints, WorkersGiveWhatRunsOneAfterAnotherGive) {
  velto::test::RunningProgram program;
  velto::test::ResetSettings();
  const fs::path folder = fs::temp_directory_path() / ("series-points-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path project = folder / "smd.vlr";
  fs::copy_file(fs::path(std::getenv("VELTO_SOURCE_DIR")) / "examples/spring-mass-damper.vlr", project,
                fs::copy_options::overwrite_existing);
  // Stiffness and damping per point; the third point names the damping by a scalar the project lacks.
  std::vector<std::vector<double>> points;
  for (int k = 0; k < 6; ++k) points.push_back({500.0 + 150.0 * k, 8.0 - k});
  const auto runs = velto::series::PointRuns(project.string(), "settle", {"stiffness", "damping"}, points, {"x"});
  ASSERT_EQ(runs.size(), points.size());
  auto wrong = runs;
  wrong[2].values[1].first = "noSuchScalar";

  std::vector<RunResult> here;
  for (const auto& spec : wrong) {
    // Each run in a folder of its own, as a worker makes it.
    const std::string runFolder = (folder / ("here-" + std::to_string(here.size()))).string();
    fs::create_directories(runFolder);
    const fs::path copy = fs::path(runFolder) / "smd.vlr";
    fs::copy_file(project, copy);
    here.push_back(velto::series::RunInThisProgram(spec, copy.string()));
  }
  velto::runner::PoolOptions options = velto::series::WorkerPoolOptions("hide");
  options.workerArgs[0] = velto::test::ProgramPath().string();
  options.workers = 3;
  const std::vector<RunResult> pooled = velto::runner::RunLocally(wrong, options);

  ASSERT_EQ(pooled.size(), here.size());
  for (std::size_t i = 0; i < here.size(); ++i) {
    EXPECT_EQ(pooled[i].code, here[i].code) << i << ": " << pooled[i].message;
    EXPECT_EQ(pooled[i].outputs, here[i].outputs) << i;
    if (i == 2) {
      EXPECT_EQ(here[i].code, velto::runner::kRunObjectMissing);
      EXPECT_NE(pooled[i].message.find("noSuchScalar"), std::string::npos) << pooled[i].message;
      continue;
    }
    // x(2 s) = L + s e^(-c t / 2m) (cos wt + (c / 2m w) sin wt), w = sqrt(k/m - (c/2m)^2).
    const double k = points[i][0], c = points[i][1], m = 2.0, t = 2.0;
    const double a = c / (2 * m), w = std::sqrt(k / m - a * a);
    const double x = 0.4 + 0.1 * std::exp(-a * t) * (std::cos(w * t) + a / w * std::sin(w * t));
    ASSERT_EQ(here[i].outputs.size(), 1u) << i << ": " << here[i].message;
    EXPECT_NEAR(here[i].outputs[0], x, 1e-6) << "k = " << k << ", c = " << c;
  }
  fs::remove_all(folder);
}

// The program words the endings of lost and stopped workers itself: the runner's own line does not
// join its message, what the run wrote does.
TEST(SeriesFailures, LostAndStoppedWorkersAreToldInTheProgramsWordsWithWhatTheRunWrote) {
  for (const int code : {velto::runner::kRunWorkerLost, velto::runner::kRunTimedOut}) {
    velto::runner::RunResult r;
    r.code = code;
    r.signal = 9;
    r.message = "the worker was ended by signal 9 (Killed)\nE5129: the run's own message";
    const std::string text = velto::series::FailureText(r).ToUtf8();
    EXPECT_EQ(text.find("the worker was ended"), std::string::npos) << text;
    EXPECT_NE(text.find("E5129: the run's own message"), std::string::npos) << text;
    EXPECT_NE(text.find(code == velto::runner::kRunWorkerLost ? "E5736" : "E5737"), std::string::npos) << text;
  }
}
