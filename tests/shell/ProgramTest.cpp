// The program itself, started as a user or a script starts it: what it writes on standard output, and the
// exit codes of runs that name a command object to run and end.
#include "tests/support/TestSupport.h"

#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the program with the arguments (each quoted for the shell), headless, in `folder`.
// `prefix` goes in front of the environment settings (an `env -u NAME ` to start without a variable).
Result RunProgram(const std::vector<std::string>& args, const fs::path& folder, const std::string& prefix = "") {
  velto::test::TempDir temp;
  std::string command = "cd '" + folder.string() + "' && " + prefix + "QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" +
                        temp.path().string() + "' '" + velto::test::ProgramPath().string() + "'";
  for (const auto& a : args) command += " '" + a + "'";
  command += " > '" + (temp / "out").string() + "' 2> '" + (temp / "err").string() + "'";
  const int status = std::system(command.c_str());
  Result r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = velto::test::ReadFile(temp / "out");
  r.err = velto::test::ReadFile(temp / "err");
  return r;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(velto::test::ProgramPath())) GTEST_SKIP() << "the program is not built: " << velto::test::ProgramPath();
  }
};

// A script reads a batch run's standard output: the program adds nothing of its own there (the geometry
// kernel's environment is set silently), and without a runtime folder the toolkit does not warn about it.
TEST_F(Program, ABatchRunWritesNothingOfItsOwnOnStandardOutput) {
  velto::test::TempDir dir;
  fs::copy_file(velto::test::SourceDir() / "examples/pendulum.vlr", dir / "pendulum.vlr");
  const Result r = RunProgram({"[hide]", "pendulum.vlr@result@1"}, dir.path(), "env -u XDG_RUNTIME_DIR ");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "pendulum_result.tbl"));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find("XDG_RUNTIME_DIR"), std::string::npos) << r.err;
}

TEST_F(Program, BatchRunsEndWithTheirExitCodes) {
  velto::test::TempDir dir;
  velto::test::WriteFile(dir / "notes.txt", "text");
  velto::test::WriteFile(dir / "model.vlr", "set remark = \"\";\n");
  velto::test::WriteFile(dir / "broken.vlr", "scalar a=1 [m];\nscalar b=a*;\n");
  struct {
    std::vector<std::string> args;
    int code;
    const char* err;
  } cases[] = {
      // a project without the object, relative to the folder the program starts in
      {{"[hide]", "model.vlr@dyn1@1"}, 4, "E5703"},
      // the system dynamics command of a project without a ground body: no research
      {{"[hide]", "model.vlr@comDynamics@1"}, 6, "E5240"},
      // two at-signs with nothing between: an empty name, found nowhere
      {{"[hide]", "model.vlr@@1"}, 4, "E5703"},
      {{"[hide]", "missing.vlr@comDynamics@1"}, 3, "E5701"},
      {{"[hide]", "notes.txt@comDynamics@1"}, 2, "E5702"},
      // a text that cannot be read: the reader's message, with its place, reaches standard error too
      {{"[hide]", "broken.vlr@comDynamics@1"}, 3, "E5129: Ошибка в формуле"},
      // a hidden start tells a script that its project could not be opened, as a batch run does
      {{"[hide]", "broken.vlr"}, 3, "строка 2, позиция 13"},
      {{"[hide]", "noext"}, 2, "E5702"},
      // without the flag the program ends because nobody can see its frame, with the loop's code
      {{"[hide]", "model.vlr@comDynamics"}, 0, ""},
      {{"[hide]", "model.vlr"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Result r = RunProgram(c.args, dir.path());
    EXPECT_EQ(r.code, c.code) << r.err;
    if (*c.err) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
}

// Damaged finite-element files of the flexible cantilever example, run through the batch line: each is
// refused (exit code 3) with a message naming the file, the line and what is wrong, instead of a run on
// fewer modes or on values that are no numbers.
TEST_F(Program, DamagedFiniteElementFilesAreRefusedWithFileAndLine) {
  const fs::path example = velto::test::SourceDir() / "examples/flex";
  const std::string punch = velto::test::ReadFile(example / "cantilever.pch");
  const std::string bulk = velto::test::ReadFile(example / "cantilever.bdf");
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const auto lineOf = [](const std::string& text, const std::string& what) {
    return std::to_string(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.find(what)), '\n') + 1);
  };
  struct Case {
    const char* what;
    std::string pch, bdf;
    std::string want;  // the message's number, its file (in the test's folder) and its line
  };
  // The punch file cut in front of the second of the eight normal modes: the file ends at the first.
  const std::string cutPunch = punch.substr(0, punch.find("DMI,GOQ,2,"));
  const std::string nanProperty = replaced(bulk, "CBAR,2,1,1,2,", "CBAR,2,nan,1,2,");
  const std::string hugeProperty = replaced(bulk, "CBAR,3,1,2,3,", "CBAR,3,1e308,2,3,");
  const std::string infOrientation = replaced(bulk, "CBAR,4,1,3,4,0.,1.,0.", "CBAR,4,1,3,4,0.,inf,0.");
  const Case cases[] = {
      {"punch file cut inside GOQ", cutPunch, bulk,
       "E3396: @/cantilever.pch, строка " + std::to_string(std::count(cutPunch.begin(), cutPunch.end(), '\n'))},
      {"property number nan", punch, nanProperty, "E3344: @/cantilever.bdf, строка " + lineOf(nanProperty, "CBAR,2,")},
      {"property number 1e308", punch, hugeProperty, "E3344: @/cantilever.bdf, строка " + lineOf(hugeProperty, "CBAR,3,")},
      {"orientation inf", punch, infOrientation, "E3347: @/cantilever.bdf, строка " + lineOf(infOrientation, "CBAR,4,")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    velto::test::TempDir dir;
    fs::copy_file(example / "cantilever.vlr", dir / "cantilever.vlr");
    velto::test::WriteFile(dir / "cantilever.pch", c.pch);
    velto::test::WriteFile(dir / "cantilever.bdf", c.bdf);
    const Result r = RunProgram({"[hide]", "cantilever.vlr@result@1"}, dir.path());
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find(replaced(c.want, "@", dir.path().string())), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "cantilever_result.tbl"));
  }
}

}  // namespace
