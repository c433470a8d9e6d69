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
// outside the project's folder or absent is not loaded. With nothing loaded the wrappers answer empty.
TEST_F(CoSimLibrary, FailuresAndTheEmptyInterface) {
  std::unique_ptr<SimulinkDll> lib = NewSimulinkDll();
  EXPECT_FALSE(lib->Load("cosim_nogety.so"));
  EXPECT_FALSE(lib->IsLoaded());
  EXPECT_FALSE(lib->Load("cosim_initfails.so"));
  EXPECT_TRUE(lib->IsLoaded());
  const std::string outside = (std::filesystem::path(VELTO_TEST_COSIM_DIR) / "cosim.so").string();
  for (const std::string& file : {outside, std::string("../cosim.so"), std::string("missing.so")}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(lib->Load(file));
    EXPECT_FALSE(lib->IsLoaded());
  }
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
