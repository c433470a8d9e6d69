// The equilibrium search's tolerances belong to the project: its text and binary forms carry them, a
// project saved in either form and opened again keeps them, and a batch run of the reopened file searches
// with them. The model is the block of 2 kg on a spring of 1000 N/m whose rest lies m·g/k below the
// spring's free length: z = 1 − 0.5 − 2·9.80665/1000 = 0.4803867 m.
#include "elements/forces/ForceMakers.h"
#include "elements/sensors/MotionSensors.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "tests/files/ManagerTestFixture.h"
#include "tests/files/RunMakers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using velto::test::ReadFile;
using velto::test::WriteFile;

constexpr double kRest = 1.0 - 0.5 - 2.0 * 9.80665 / 1000.0;

class EquilibriumTolerancesTest : public velto::test::ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    velto::forces::InstallForceMakers();
    velto::sensors::InstallSensorMakers();
    velto::test::UseRunMakers(makers, {&velto::forces::ForceMakerClasses(), &velto::sensors::SensorMakerClasses()});
  }
  // The hanging block with the given "set" lines at its end.
  void WriteProject(const std::string& name, const std::string& settings) {
    WriteFile(dir / name, ReadFile(velto::test::DataPath("experiments/equilibrium_free.vlr")) + settings);
  }

  // Runs the command "result" of the file through the program's batch line and gives the block's final
  // height from the table eq.tbl it writes beside the file (NAN when the run or the table failed).
  double BatchRest(const std::string& name, const std::string& option = {}) {
    std::filesystem::remove(dir / "eq.tbl");
    const std::string command = "\"" + velto::test::ProgramPath().string() + "\" \"[hide tableFormat=%.15e" +
                                (option.empty() ? "" : " " + option) + "]\" \"" + (dir / name).string() +
                                "@result@1\" >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return NAN;
    std::istringstream rows(ReadFile(dir / "eq.tbl"));
    std::string line;
    while (std::getline(rows, line))
      if (line.rfind("//", 0) == 0) break;
    double z = NAN;
    rows >> z;
    return z;
  }
};

constexpr EquilibriumTolerances kLoose{1.0, 0.5, 1e-3};

// Loose tolerances set in the text form end the search visibly before the rest (it is left above 1e-6 m
// off and within the 1e-3 m the rest tolerance allows of the model's 1 m), tight ones or the defaults
// put the block at m·g/k to 1e-9 m; a command-line option replaces the project's own.
TEST_F(EquilibriumTolerancesTest, TheTextFormsTolerancesDecideWhereTheSearchStops) {
  WriteProject("loose.vlr",
               "set equilibriumAbsTolerance = 1;\nset equilibriumRelTolerance = 0.5;\n"
               "set equilibriumRestTolerance = 1e-3;\n");
  WriteProject("tight.vlr",
               "set equilibriumAbsTolerance = 1e-9;\nset equilibriumRelTolerance = 1e-9;\n"
               "set equilibriumRestTolerance = 1e-14;\n");
  WriteProject("plain.vlr", "");
  const double loose = BatchRest("loose.vlr");
  EXPECT_GT(std::fabs(loose - kRest), 1e-6) << loose;
  EXPECT_LT(std::fabs(loose - kRest), 1e-3) << loose;
  EXPECT_NEAR(BatchRest("tight.vlr"), kRest, 1e-9);
  EXPECT_NEAR(BatchRest("plain.vlr"), kRest, 1e-9);
  EXPECT_NEAR(BatchRest("loose.vlr", "equilibriumRestTolerance=1e-14"), kRest, 1e-9);
  const double looseByOption =
      BatchRest("plain.vlr", "equilibriumAbsTolerance=1 equilibriumRelTolerance=0.5 equilibriumRestTolerance=1e-3");
  EXPECT_EQ(looseByOption, loose);
}

// Opened, the project's tolerances become its manager's; saved as text and as binary and opened again they
// are the same, and a batch run of each copy stops where the first did. A file without them (every file
// written before, and every one written with the defaults) gives the defaults, also to a manager whose
// last project had others.
TEST_F(EquilibriumTolerancesTest, TheTolerancesSurviveSavingAndReopeningInBothForms) {
  WriteProject("loose.vlr",
               "set equilibriumAbsTolerance = 1;\nset equilibriumRelTolerance = 0.5;\n"
               "set equilibriumRestTolerance = 1e-3;\n");
  const double first = BatchRest("loose.vlr");
  ASSERT_GT(std::fabs(first - kRest), 1e-6);
  for (const char* copy : {"copy.vlr", "copy.vbp", "copy.vpp"}) {
    SCOPED_TRACE(copy);
    manager* m = Open("loose.vlr");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetEquilibriumTolerances(), kLoose);
    ASSERT_TRUE(SaveAndReopen(m, copy)) << Desk();
    EXPECT_EQ(m->GetEquilibriumTolerances(), kLoose);
    CloseManager(m);
    EXPECT_EQ(BatchRest(copy), first);
  }
  EXPECT_NE(ReadFile(dir / "copy.vlr").find("set equilibriumRestTolerance = 0.001;"), std::string::npos);

  // Back to the defaults: the text has no tolerance lines, the binary image ends with the commands as
  // before, and a manager whose project had loose tolerances takes the defaults from such files.
  for (const char* copy : {"copy.vlr", "copy.vbp"}) {
    SCOPED_TRACE(copy);
    manager* m = Open(copy);
    ASSERT_NE(m, nullptr);
    const std::string loose = ReadFile(dir / copy);
    m->SetEquilibriumTolerances(EquilibriumTolerances());
    const std::string plain = std::string("plain") + (copy + 4);
    ASSERT_TRUE(SaveAndReopen(m, plain)) << Desk();
    EXPECT_EQ(m->GetEquilibriumTolerances(), EquilibriumTolerances());
    const std::string written = ReadFile(dir / plain);
    if (std::string(copy).ends_with(".vlr")) {
      EXPECT_EQ(written.find("set equilibrium"), std::string::npos);
    } else {
      // The loose image is the same but for its length field and the tail of kind 1 and three doubles.
      EXPECT_EQ(loose.size(), written.size() + 4 + 3 * 8);
      EXPECT_EQ(loose.substr(19, written.size() - 19), written.substr(19));
    }
    ASSERT_TRUE(m->Close(false));
    ASSERT_TRUE(m->Open(Path(copy), true, false));
    EXPECT_EQ(m->GetEquilibriumTolerances(), kLoose);
    ASSERT_TRUE(m->Close(false));
    ASSERT_TRUE(m->Open(Path(plain), true, false));
    EXPECT_EQ(m->GetEquilibriumTolerances(), EquilibriumTolerances());
    CloseManager(m);
  }
}

}  // namespace
