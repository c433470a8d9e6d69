// The point-trace builder on a real project: the bob of a pendulum traced in cylindrical coordinates about
// its hinge axis keeps R at the rod's length (in metres or in millimetres) and Z at 0 while Fi swings
// between the release angles, the table line is built from the file, and refusals of the name come with
// their messages. The condition commands through the text form.
#include "experiments/Builders.h"
#include "experiments/ConditionCommands.h"
#include "elements/lines/LineMakers.h"
#include "expressions/Table.h"
#include "kernel/KernelShell.h"
#include "kernel/ProjectRun.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "model/geometry/Point.h"
#include "tests/files/ManagerTestFixture.h"
#include "tests/files/RunMakers.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <filesystem>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A pendulum of 1 m released at 30° from the bottom, swinging about the y axis; the node's Z axis is the
// hinge axis (X along x, Y along z).
const std::string kPendulum =
    "vector down = vector(0, 0, -1);\n"
    "vector ex = vector(1, 0, 0);\n"
    "vector ez = vector(0, 0, 1);\n"
    "vector hingeAxis = vector(0 [m], 1 [m], 0 [m]);\n"
    "gravity g = parallel(down);\n"
    "body base = body();\n"
    "body bob = body();\n"
    "point pivot = point(0 [m], 0 [m], 0 [m]);\n"
    "point centre = point(0.5 [m], 0 [m], -0.8660254037844386 [m]);\n"
    "node axes = nodeXY(pivot, ex, ez);\n"
    "solid ball = sphere(centre, 0.01 [m], mass = 2 [kg]);\n"
    "body bob < (centre, ball);\n"
    "set ground = base;\n"
    "joint hinge = rotational(base, bob, pivot, hingeAxis);\n"
    "command swing = autoRKF5(2 [s], 0.001 [s], 1e-9 [s], 0.02 [s], 1e-10, 1e-10);\n"
    "builder trace = pointTrace(centre, axes, line:, \"path\", \"path.tbl\", cylindricalCoord:, swing);\n"
    "scalar path = 1;\n"
    "builder clash = pointTrace(centre, axes, line:, \"path\", \"other.tbl\", cylindricalCoord:, swing);\n";

}  // namespace

class BuilderTest : public velto::test::ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
    velto::lines::InstallLineMakers();
    velto::test::UseRunMakers(makers, {&velto::lines::LineMakerClasses()});
  }
  void TearDown() override {
    if (project* p = GetCurrentProject(); p && p->IsFixed()) p->GearUndo();
    ManagerTestFixture::TearDown();
  }
  velto::test::KernelStateGuard guard_;
};

TEST_F(BuilderTest, CylindricalTraceOfAPendulumBuildsItsTableLine) {
  // Without the scalar "path" the builder may make its line.
  std::string text = kPendulum;
  text.erase(text.find("scalar path"));
  velto::test::WriteFile(dir / "model.vlr", text);
  manager* m = Open("model.vlr");
  ASSERT_NE(m, nullptr);
  auto* trace = dynamic_cast<MovingPoint*>(m->GetRoot()->FindChild("trace"));
  ASSERT_NE(trace, nullptr);
  ASSERT_TRUE(trace->Make(nullptr)) << Desk();
  EXPECT_GT(trace->GetRowCount(), 50);
  EXPECT_FALSE(m->GetProject()->IsFixed());

  std::ifstream in((dir / "path.tbl").string());
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "3");
  std::getline(in, line);
  EXPECT_EQ(line.rfind("//", 0), 0u) << line;
  std::getline(in, line);
  EXPECT_EQ(line.find("Fi "), 0u) << line;
  EXPECT_NE(line.find("   R "), std::string::npos) << line;
  EXPECT_NE(line.find("   Z "), std::string::npos) << line;
  int rows = 0;
  double lo = 1e9, hi = -1e9;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    double fi = 0, r = 0, z = 0;
    ASSERT_TRUE(row >> fi >> r >> z) << line;
    // Angles in the current unit (degrees), lengths in metres.
    EXPECT_NEAR(r, 1.0, 1e-6) << line;
    EXPECT_NEAR(z, 0.0, 1e-6) << line;
    lo = std::min(lo, fi), hi = std::max(hi, fi);
    ++rows;
  }
  EXPECT_EQ(rows, trace->GetRowCount());
  // The bob swings between 240° and 300° (its release angle) about the bottom at 270°.
  const double toAngle = ToCurrentUnits(saUnits("rad"), 1.0);
  EXPECT_NEAR(hi, 5.0 * kPi / 3.0 * toAngle, 1e-4 * toAngle);
  EXPECT_NEAR(lo, 4.0 * kPi / 3.0 * toAngle, 1e-3 * toAngle);

  // The line read the file: one vertex per row.
  mvkPassport* path = m->GetRoot()->FindChild("path");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->GetType(false), 107);
  EXPECT_EQ(path->GetSubtype(), 10);
}

// In millimetres the file gives R as a thousand times the rod's length in metres and says so in its
// header; the angle keeps its own unit.
TEST_F(BuilderTest, InMillimetresTheTraceGivesRInMillimetres) {
  std::string text = kPendulum;
  text.erase(text.find("scalar path"));
  velto::test::WriteFile(dir / "model.vlr", text);
  manager* m = Open("model.vlr");
  ASSERT_NE(m, nullptr);
  struct BackToSi {
    ~BackToSi() { SelectUnitSystem("SI"); }
  } backToSi;
  SetCurrentUnit(1, "mm");
  auto* trace = dynamic_cast<MovingPoint*>(m->GetRoot()->FindChild("trace"));
  ASSERT_NE(trace, nullptr);
  ASSERT_TRUE(trace->Make(nullptr)) << Desk();

  std::ifstream in((dir / "path.tbl").string());
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "3");
  std::getline(in, line);
  EXPECT_EQ(line.rfind("//", 0), 0u) << line;
  std::getline(in, line);
  // Each column's name, a blank and its unit text (" [ mm ]").
  EXPECT_EQ(line.find("Fi  [ "), 0u) << line;
  EXPECT_NE(line.find(" ]   R  [ mm ]   Z  [ mm ]"), std::string::npos) << line;
  int rows = 0;
  double lo = 1e9, hi = -1e9;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    double fi = 0, r = 0, z = 0;
    ASSERT_TRUE(row >> fi >> r >> z) << line;
    EXPECT_NEAR(r, 1000.0, 1e-3) << line;
    EXPECT_NEAR(z, 0.0, 1e-3) << line;
    lo = std::min(lo, fi), hi = std::max(hi, fi);
    ++rows;
  }
  EXPECT_GT(rows, 50);
  const double toAngle = ToCurrentUnits(saUnits("rad"), 1.0);
  EXPECT_NEAR(hi, 5.0 * kPi / 3.0 * toAngle, 1e-4 * toAngle);
  EXPECT_NEAR(lo, 4.0 * kPi / 3.0 * toAngle, 1e-3 * toAngle);
}

// A builder whose target name is taken by an object of another kind, or is no name at all, cannot be read.
TEST_F(BuilderTest, ATargetNameTakenOrNoNameIsRefused) {
  struct Case {
    const char* name;
    std::string text;
    int group, number;
  };
  std::string noName = kPendulum;
  noName.erase(noName.find("scalar path"));
  noName.replace(noName.find("\"path\", \"path.tbl\""), 6, "\"2 path\"");
  const Case cases[] = {{"taken by a scalar", kPendulum, 5500, 65}, {"no identifier", noName, 5400, 52}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velto::test::WriteFile(dir / "model.vlr", c.text);
    GetInfoDesk()->SetTop(0);
    manager* m = NewManager();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->Open(Path("model.vlr"), false, false));
    bool said = false;
    for (int i = 0; i < GetInfoDesk()->GetCount(); ++i)
      said = said || (GetInfoDesk()->GetPending(i).group == c.group && GetInfoDesk()->GetPending(i).number == c.number);
    EXPECT_TRUE(said) << Desk();
  }
}

TEST(CoordinateConversions, AxisAndOriginCases) {
  // On the Z axis: cylindrical Fi 0, spherical Fi 3π/2; at the origin R = 0 and Teta = 0.
  EXPECT_EQ(CartesianToCylindrical({0, 0, 2}).x, 0.0);
  EXPECT_NEAR(CartesianToSpherical({0, 0, 2}).x, 1.5 * kPi, 1e-15);
  const vector3 origin = CartesianToSpherical({0, 0, 0});
  EXPECT_EQ(origin.z, 0.0);
  EXPECT_EQ(origin.y, 0.0);
}

// The condition elements, the condition change and the position trace keep their settings through the
// project's text form: an element's mode word, a trace's time increment and output word.
TEST_F(BuilderTest, ConditionCommandsSurviveTheTextForm) {
  std::filesystem::copy_file(velto::test::DataPath("experiments/slider_crank_conditions.vlr"), dir / "model.vlr");
  manager* m = Open("model.vlr");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(SaveAndReopen(m, "copy.vlr")) << Desk();
  const std::string text = velto::test::ReadFile((dir / "copy.vlr").string());
  EXPECT_NE(text.find("dataType = totalIncrement:"), std::string::npos) << text;
  assembly* root = m->GetRoot();
  auto* back = dynamic_cast<CPT_Element3*>(root->FindChild("back"));
  auto* upright = dynamic_cast<CPT_Element3*>(root->FindChild("upright"));
  ASSERT_TRUE(back && upright);
  EXPECT_EQ(back->GetChangeMode(), 0);
  EXPECT_EQ(upright->GetChangeMode(), 1);
  auto* last = dynamic_cast<ComPosTrace*>(root->FindChild("lastOnly"));
  ASSERT_NE(last, nullptr);
  ASSERT_NE(last->GetParam(2), nullptr);
  double increment = 0.0;
  ASSERT_TRUE(dynamic_cast<mvkBaseVariable*>(last->GetParam(2))->GetCachedValue(&increment));
  EXPECT_EQ(increment, 0.5);
  auto* change = dynamic_cast<ComCondChange*>(root->FindChild("toUpright"));
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(ListedConditions(change->GetParam(0)).size(), 1u);
  EXPECT_TRUE(change->Build());
  EXPECT_TRUE(last->Build());
  EXPECT_TRUE(change->CanRunInSequence());
  // The built-in condition change is a system command that no sequence may run.
  auto* builtIn = dynamic_cast<ComCondChange*>(root->FindChild("comConditionChange"));
  ASSERT_NE(builtIn, nullptr);
  EXPECT_FALSE(builtIn->CanRunInSequence());
}
