// The co-simulation model library: a test library (x' = −x + u, y = gain·x + bias) loaded from the
// project's folder and used through every wrapper; libraries that lack an export or fail to initialise;
// a library outside the project's folder; the answers of an interface with nothing loaded.
#include "elements/sensors/CoSimLibrary.h"

#include "files/ProjectManager.h"
#include "tests/files/ManagerTestFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velto::test {
namespace {

class CoSimLibrary : public ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    for (const char* name : {"cosim", "cosim_nogety", "cosim_initfails"})
      std::filesystem::copy_file(std::filesystem::path(VELTO_TEST_COSIM_DIR) / (std::string(name) + ".so"),
                                 dir / (std::string(name) + ".so"));
    WriteFile(dir / "model.vlr", "scalar k=1 [m];\n");
    manager* m = NewManager();
    ASSERT_TRUE(m->Open(Path("model.vlr"), true, false));
  }
};

TEST_F(CoSimLibrary, ModelThroughTheWrappers) {
  std::unique_ptr<SimulinkDll> lib = NewSimulinkDll();
  ASSERT_TRUE(lib->Load("cosim.so"));
  EXPECT_TRUE(lib->IsLoaded());
  EXPECT_EQ(lib->GetFileName(), "cosim.so");
  EXPECT_EQ(lib->GetModelName(), "lag");
  EXPECT_EQ(std::vector<int>({lib->GetNumU(), lib->GetNumY(), lib->GetNumX(), lib->GetNumDiscX(), lib->GetNumParameters()}),
            std::vector<int>({1, 1, 1, 0, 2}));
  EXPECT_EQ(lib->DeltaT(0.0), 1e-4);
  int index = 7;
  lib->GetParameterIndex("bias", index);
  EXPECT_EQ(index, 1);
  lib->GetParameterIndex("none", index);
  EXPECT_EQ(index, -1);
  std::string name = "kept";
  lib->GetParametersName(5, name);
  EXPECT_EQ(name, "kept");
  std::vector<double> values;
  lib->GetParameters(values);
  EXPECT_EQ(values, std::vector<double>({1.0, 0.0}));
  lib->SetParameters({3.0, 0.5});
  lib->GetParameters(values);
  EXPECT_EQ(values, std::vector<double>({3.0, 0.5}));
  std::vector<double> x, dx(1), y(1);
  lib->GetX(x);
  EXPECT_EQ(x, std::vector<double>({0.0}));
  lib->GetDX(0.0, {1.0}, {0.25}, dx);
  EXPECT_EQ(dx, std::vector<double>({0.75}));
  lib->GetY(0.0, {1.0}, {0.25}, y);
  EXPECT_EQ(y, std::vector<double>({3.0 * 0.25 + 0.5}));
  // Loading again initialises the model again.
  ASSERT_TRUE(lib->Load("cosim.so"));
  lib->GetParameters(values);
  EXPECT_EQ(values, std::vector<double>({1.0, 0.0}));
  EXPECT_TRUE(lib->Unload());
  EXPECT_FALSE(lib->IsLoaded());
}

// A missing export leaves nothing loaded; a failing initialisation leaves the library loaded; a file
// outside the project's folder, absent or no library is not loaded. Each failure says why, the loader's
// text naming the file or the missing export. With nothing loaded the wrappers answer empty.
TEST_F(CoSimLibrary, FailuresAndTheEmptyInterface) {
  std::unique_ptr<SimulinkDll> lib = NewSimulinkDll();
  WriteFile(dir / "notes.so", "not a library\n");
  const std::string outside = (std::filesystem::path(VELTO_TEST_COSIM_DIR) / "cosim.so").string();
  struct Case {
    std::string file;
    bool loaded;       // the library stays loaded after the failed Load
    std::string says;  // a part of the failure's text
  };
  const Case cases[] = {
      {"cosim_nogety.so", false, "SML_GetY"},
      {"cosim_initfails.so", true, "status 1"},
      {"missing.so", false, "missing.so"},
      {"notes.so", false, "notes.so"},
      {outside, false, "project's folder"},
      {"../cosim.so", false, "project's folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_FALSE(lib->Load(c.file));
    EXPECT_EQ(lib->IsLoaded(), c.loaded);
    EXPECT_NE(lib->GetErrorText().find(c.says), std::string::npos) << lib->GetErrorText();
  }
  // A load that succeeds has nothing to tell.
  ASSERT_TRUE(lib->Load("cosim.so"));
  EXPECT_EQ(lib->GetErrorText(), "");
  // A library not loadable keeps the loader's text apart from the file name.
  ASSERT_FALSE(lib->Load("missing.so"));
  EXPECT_GT(lib->GetErrorText().size(), std::string("missing.so").size());
  ASSERT_FALSE(lib->Load("missing.so"));
  EXPECT_FALSE(lib->IsLoaded());
  EXPECT_EQ(lib->GetModelName(), "");
  EXPECT_EQ(lib->GetNumU() + lib->GetNumY() + lib->GetNumX() + lib->GetNumParameters(), 0);
  EXPECT_EQ(lib->DeltaT(0.0), 0.0);
  int index = 3;
  lib->GetParameterIndex("gain", index);
  EXPECT_EQ(index, -1);
  std::vector<double> values = {1.0}, x = {2.0};
  lib->GetParameters(values);
  lib->GetX(x);
  EXPECT_TRUE(values.empty());
  EXPECT_TRUE(x.empty());
}

}  // namespace
}  // namespace velto::test
