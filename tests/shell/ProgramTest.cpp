// The program itself, started as a user or a script starts it: the environment it prints, and the
// exit codes of runs that name a command object to run and end.
#include "tests/support/TestSupport.h"

#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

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
Result RunProgram(const std::vector<std::string>& args, const fs::path& folder) {
  velto::test::TempDir temp;
  std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" +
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

TEST_F(Program, PrintsTheKernelEnvironmentFirstAndInOrder) {
  const Result r = RunProgram({"[hide]", "examples/pendulum.vlr"}, velto::test::SourceDir());
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string folder = velto::test::ProgramPath().parent_path().string();
  // The folders do not exist beside the build's program: the variables are set all the same.
  ASSERT_FALSE(fs::exists(folder + "/OCAF_Resources"));
  const std::string expected = "CSF_ResourcesDefaults=" + folder + "/OCAF_Resources\n" +
                               "CSF_PluginDefaults=" + folder + "/OCAF_Resources\n" +
                               "CSF_GraphicShr=" + folder + "/libTKOpenGl.so\n" +
                               "CSF_UnitsDefinition=" + folder + "/Units/Units.dat\n" +
                               "CSF_UnitsLexicon=" + folder + "/Units/Lexi_Expr.dat\n";
  EXPECT_EQ(r.out.substr(0, expected.size()), expected);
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

}  // namespace
