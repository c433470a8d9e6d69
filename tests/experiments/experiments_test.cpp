// Experiment commands, events and reforms on real projects: the factory's command classes, the command
// checks, dynamics runs through the commands, the bracketing of every event kind against analytic
// crossing times, reforms acting in runs (stop, integral reset, joint removal with a model rebuild, a
// failing reform), forces and accelerations in a state, and the return to the start.
#include "experiments/Command.h"
#include "experiments/ConditionReforms.h"
#include "experiments/DynamicsCommands.h"
#include "experiments/Events.h"
#include "experiments/Reforms.h"
#include "experiments/SensorsTable.h"
#include "expressions/Table.h"
#include "files/JournalSerialize.h"
#include "files/TextForm.h"
#include "storage/MemStream.h"
#include "kernel/Atoms.h"
#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "kernel/ProjectJournal.h"
#include "kernel/Run.h"
#include "kernel/ProjectRun.h"
#include "model/AssemblyLeast.h"
#include "model/Gravity.h"
#include "model/IntegralTime.h"
#include "model/KernelLink.h"
#include "elements/bodies/Body.h"
#include "elements/bodies/BodyMakers.h"
#include "elements/bodies/MassInertia.h"
#include "model/catalogue/Factory.h"
#include "elements/forces/ForceMakers.h"
#include "model/geometry/GeometryMakers.h"
#include "elements/joints/JointMakers.h"
#include "elements/joints/Motions.h"
#include "model/FlagString.h"
#include "elements/sensors/BoolObject.h"
#include "elements/sensors/ProcessingSensors.h"
#include "elements/sensors/VibrationSensor.h"
#include "tests/files/ManagerTestFixture.h"
#include "tests/files/RunMakers.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace kl = velto::kernel_link;

namespace {

constexpr double kG = 9.80665;
constexpr double kPiExperiments = std::numbers::pi;

// The times at which the recording reforms acted, by reform name (filled by RecordingReform).
std::vector<std::pair<std::string, double>> g_actions;
// What the next recording reform answers.
bool g_reformAnswer = true;

// A reform that notes its name and the model time; stands under the class of "updateSensor".
class RecordingReform : public reform {
 public:
  RecordingReform() : reform(5, 2) {}
  bool Build() override { return true; }
  bool Apply() override {
    kvstring name;
    GetFullName(name);
    g_actions.emplace_back(name.str(), kl::GetModelTime());
    return g_reformAnswer;
  }
};

// s(t) = sin(2πt); stands under the class of "var" (115/14).
class SineSensor : public mvkBaseVariable {
 public:
  SineSensor() : mvkBaseVariable(115, 14, 1) {}
  bool calc_value(double* out) override {
    *out = std::sin(2 * kPiExperiments * kl::GetModelTime());
    return true;
  }
  bool calc_dValue(double* out) override { return false; }
  bool calc_ddValue(double* out) override { return false; }
  short GetDerivOrderByTime() override { return 0; }
  int GetDependLevel(bool resolve) override { return resolve ? 6 : 1; }
  bool IsDefined() override { return true; }
  bool IsConstant() override { return false; }
};

template <class T>
mvkPassport* Make(int, int, int) {
  return new T;
}

// A vibration-exposure sensor that notes the model times at which its record starts and finishes.
class RecordingVibration : public mvkVibrationActionSen {
 public:
  RecordingVibration() : mvkVibrationActionSen(267) {}
  void StartRecording() override { g_actions.emplace_back("start", kl::GetModelTime()); }
  void FinishRecording() override { g_actions.emplace_back("finish", kl::GetModelTime()); }
};

// The complete elliptic integral of the first kind K(k), by the arithmetic-geometric mean.
double EllipticK(double k) {
  double a = 1.0, b = std::sqrt(1.0 - k * k);
  for (int i = 0; i < 40 && std::abs(a - b) > 1e-16; ++i) {
    const double m = 0.5 * (a + b);
    b = std::sqrt(a * b);
    a = m;
  }
  return kPiExperiments / (2.0 * a);
}

// A ball of 2 kg dropped from height h above the ground body, under gravity.
std::string Ball(double h) {
  return "vector down = vector(0, 0, -1);\n"
         "vector up = vector(0, 0, 1);\n"
         "gravity g = parallel(down);\n"
         "body base = body();\n"
         "body ball = body();\n"
         "point o = point(0 [m], 0 [m], 0 [m]);\n"
         "point c = point(0 [m], 0 [m], " + std::to_string(h) + " [m]);\n"
         "solid sp = sphere(c, 0.1 [m], mass = 2 [kg]);\n"
         "body ball < (c, sp);\n"
         "set ground = base;\n"
         "sensor height = displacement(o, c, up);\n";
}

// A pendulum of length 1 m released at rest 30° from the vertical, hinged about y at the origin.
const std::string kPendulumProject =
    "vector down = vector(0, 0, -1);\n"
    "vector up = vector(0, 0, 1);\n"
    "vector ex = vector(1, 0, 0);\n"
    "vector ey = vector(0 [m], 1 [m], 0 [m]);\n"
    "gravity g = parallel(down);\n"
    "body base = body();\n"
    "body bob = body();\n"
    "point o = point(0 [m], 0 [m], 0 [m]);\n"
    "point c = point(0.5 [m], 0 [m], -0.8660254037844386 [m]);\n"
    "solid sp = sphere(c, 0.01 [m], mass = 2 [kg]);\n"
    "body bob < (c, sp);\n"
    "set ground = base;\n"
    "joint hinge = rotational(base, bob, o, ey);\n"
    "sensor x = displacement(o, c, ex);\n"
    "sensor z = displacement(o, c, up);\n";

// The bob is a sphere of radius 0.01 m on a 1 m rod: about the hinge its inertia is m·L²·(1 + 0.4·r²/L²).
constexpr double kPointShare = 1.0 / (1.0 + 0.4 * 0.01 * 0.01);

class ExperimentTest : public velto::test::ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
    velto::forces::InstallForceMakers();
    velto::test::UseRunMakers(makers, {&velto::forces::ForceMakerClasses()});
    makers.Use("UpdateSensor", &Make<RecordingReform>);
    makers.Use("mvkSensorByDiffEq", &Make<SineSensor>);
    g_actions.clear();
    g_reformAnswer = true;
  }
  void TearDown() override {
    if (project* p = GetCurrentProject(); p && p->IsFixed()) p->GearUndo();
    ManagerTestFixture::TearDown();
  }

  // Opens the text as a project and prepares its research.
  manager* Research(const std::string& text) {
    velto::test::WriteFile(dir / "model.vlr", text);
    manager* m = Open("model.vlr");
    if (!m) return nullptr;
    kl::ResetModelClock();
    EXPECT_TRUE(m->GetProject()->Fixation(true, true)) << Desk();
    return m;
  }
  template <class T = mvkPassport>
  T* Find(manager* m, const char* name) {
    return dynamic_cast<T*>(m->GetRoot()->FindChild(name));
  }
  double Value(manager* m, const char* sensor) {
    double v = 0.0;
    auto* s = Find<mvkBaseVariable>(m, sensor);
    EXPECT_TRUE(s && s->GetCachedValue(&v)) << sensor;
    return v;
  }
  std::vector<double> Times(const std::string& reformName) {
    std::vector<double> out;
    for (const auto& [name, t] : g_actions)
      if (name == reformName) out.push_back(t);
    return out;
  }

  // The program's own "updateSensor" reform and "var" sensor in place of the recording stand-ins.
  void UseRealSensorReforms() {
    makers.Use("UpdateSensor", &Make<UpdateSensor>);
    makers.Use("mvkSensorByDiffEq", &Make<mvkSensorByDiffEq>);
  }

  velto::test::KernelStateGuard guard_;
};

// ===== The factory and the command base =====

TEST_F(ExperimentTest, FactoryMakesEveryCommandKindWithItsParametersIconAndMethod) {
  struct Case {
    int subKind;
    int parameters;
    int icon;
    int method;  // -1: not a dynamics command
  } cases[] = {{224, 0, 302, -1}, {225, 6, 302, 2}, {226, 2, 302, 1}, {227, 2, 302, 0}, {228, 6, 302, 6},
               {229, 6, 302, 4}, {230, 2, 302, 5}, {231, 2, 302, 3}, {295, 5, 180, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subKind);
    std::unique_ptr<mvkPassport> obj(MakeCommand(c.subKind));
    auto* cmd = dynamic_cast<mvkCommand*>(obj.get());
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->GetParameterCount(), c.parameters);
    EXPECT_EQ(cmd->GetIconId(), c.icon);
    EXPECT_EQ(cmd->GetCommandId(), -100);
    if (c.method >= 0) { EXPECT_EQ(dynamic_cast<ComDynamics*>(cmd)->methodIndex, c.method); }
  }
  // The system commands are system objects; the user kinds are not.
  std::unique_ptr<mvkPassport> sys(MakeCommand(224)), user(MakeCommand(225));
  EXPECT_TRUE(sys->IsFlag4());
  EXPECT_FALSE(user->IsFlag4());
  EXPECT_EQ(MakeCommand(240), nullptr);
  // The two system commands that only the root assembly makes.
  for (auto [cls, icon] : {std::pair{"ComStartingLine", 303}, std::pair{"ComForceAndAcc", 308}}) {
    std::unique_ptr<mvkPassport> obj(velto::model::GetClassMaker(cls)(301, 0, -1));
    auto* cmd = dynamic_cast<mvkCommand*>(obj.get());
    ASSERT_NE(cmd, nullptr) << cls;
    EXPECT_EQ(cmd->GetIconId(), icon);
    EXPECT_EQ(cmd->GetParameterCount(), 0);
    EXPECT_TRUE(cmd->IsFlag4());
  }
}

TEST_F(ExperimentTest, CommandIdsAboveTheMenuBaseOrNone) {
  ComDynamicsSys c;
  c.SetCommandId(-1);
  EXPECT_EQ(c.GetCommandId(), -1);
  c.SetCommandId(40001);
  EXPECT_EQ(c.GetCommandId(), 40001);
  for (int bad : {40000, 5000, 0}) {
    EXPECT_EQ(velto::test::ProgError([&] { c.SetCommandId(bad); }),
              "mvkCommand:идентификатор команды д.б. больше 5000");
    EXPECT_EQ(c.GetCommandId(), 40001);
  }
}

// The checks of the automatic- and constant-step commands, one row per case: the parameters as text
// and the desk message expected (0: passes).
TEST_F(ExperimentTest, VerifyChecksUnitsAndValuesInOrder) {
  struct Case {
    const char* args;
    int group, number;
  } autoCases[] = {
      {"1 [s], 2 [s], 0.5 [s], 1 [s], 0.001, 0.001", 0, 0},
      {"1 [s], 2 [s], 1.5 [s], 2 [s], 0.001, 0.001", 3000, 77},
      {"0 [s], 0.1 [s], 0.01 [s], 0.1 [s], 0.001, 0.001", 3000, 42},
      {"1 [s], 0 [s], 0.01 [s], 0.1 [s], 0.001, 0.001", 5400, 16},
      {"1 [s], 0.1 [s], 0 [s], 0.1 [s], 0.001, 0.001", 5400, 18},
      {"1 [s], 0.1 [s], 0.01 [s], 0.001 [s], 0.001, 0.001", 5400, 22},
      {"1 [s], 0.1 [s], 0.01 [s], 0.1 [s], -1, 0.001", 5400, 23},
      {"1 [s], 0.1 [s], 0.01 [s], 0.1 [s], 0.001, -1", 5400, 24},
      {"1 [m], 0.1 [s], 0.01 [s], 0.1 [s], 0.001, 0.001", 3000, 41},
      {"1 [s], 0.1 [m], 0.01 [s], 0.1 [s], 0.001, 0.001", 5400, 15},
      {"1 [s], 0.1 [s], 0.01 [s], 0.1 [s], 0.001 [m], 0.001", 5400, 20},
      {"1 [s], 0.1 [s], 0.01 [s], 0.1 [s], 0.001, 0.001 [s]", 5400, 21},
      {"1 [s], 0.1 [s], 0.1 [s], 0.1 [s], 0, 0", 0, 0},
  };
  struct ConstCase {
    const char* args;
    int group, number;
  } constCases[] = {{"1 [s], 1 [s]", 0, 0}, {"0.5 [s], 1 [s]", 3000, 77}, {"1 [s], 0 [s]", 5400, 26},
                    {"1 [s], 0.1 [m]", 3000, 42}, {"-1 [s], 0.1 [s]", 3000, 42}};
  std::string text;
  int k = 0;
  for (const Case& c : autoCases) text += "command a" + std::to_string(k++) + " = autoRKF5(" + c.args + ");\n";
  k = 0;
  for (const ConstCase& c : constCases) text += "command c" + std::to_string(k++) + " = constRK4(" + c.args + ");\n";
  // The project is read with the checks of Build; each command is checked again on its own.
  velto::test::WriteFile(dir / "model.vlr", text);
  manager* m = NewManager();
  m->Open(Path("model.vlr"), false, false);
  k = 0;
  auto check = [&](const char* prefix, int i, int group, int number) {
    const std::string name = prefix + std::to_string(i);
    SCOPED_TRACE(name);
    auto* cmd = Find(m, name.c_str());
    if (!cmd) {
      // Refused at reading: only a failing case may be.
      EXPECT_NE(group, 0);
      return;
    }
    GetInfoDesk()->SetTop(0);
    EXPECT_EQ(cmd->Verify(), group == 0) << Desk();
    if (group != 0) { EXPECT_EQ(Pending(group, number), 1) << Desk(); }
  };
  for (const Case& c : autoCases) check("a", k++, c.group, c.number);
  k = 0;
  for (const ConstCase& c : constCases) check("c", k++, c.group, c.number);
}

// ===== Runs =====

// A dropped ball through an automatic-step command: the analytic fall, the manager's settings after the
// run, a refusal outside the research state; a constant-step command sets only its step and method.
TEST_F(ExperimentTest, DynamicsCommandsRunTheFallWithTheirSettings) {
  manager* m = Research(Ball(10) +
                        "command fall = autoRKF5(1 [s], 0.001 [s], 1e-6 [s], 0.1 [s], 1e-10, 1e-10);\n"
                        "command rk4 = constRK4(0.5 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  auto* fall = Find<ComDynamicsAuto>(m, "fall");
  ASSERT_NE(fall, nullptr);
  ASSERT_TRUE(fall->CanExecute());
  ASSERT_TRUE(fall->Execute(false)) << Desk();
  EXPECT_DOUBLE_EQ(kl::GetModelTime(), 1.0);
  EXPECT_NEAR(Value(m, "height"), 10 - 0.5 * kG, 1e-9 * 10);
  EXPECT_EQ(m->methodIndex, 2);
  EXPECT_EQ(m->initialStep, 0.001);
  EXPECT_EQ(m->minStep, 1e-6);
  EXPECT_EQ(m->maxStep, 0.1);
  EXPECT_EQ(m->absTolerance, 1e-10);
  EXPECT_EQ(m->relTolerance, 1e-10);
  EXPECT_EQ(GetDynamicsProgress(), 100);

  // Choosing the constant-step command as the main one keeps only its step; running it sets the method.
  auto* rk4 = Find<ComDynamicsConst>(m, "rk4");
  SetActiveDynamicsCommand(rk4);
  EXPECT_EQ(GetActiveDynamicsCommand(), rk4);
  EXPECT_EQ(m->constantStep, 0.01);
  EXPECT_EQ(m->initialStep, 0.001);
  EXPECT_EQ(m->methodIndex, 2);
  ASSERT_TRUE(rk4->Execute(false)) << Desk();
  EXPECT_EQ(m->methodIndex, 1);
  EXPECT_EQ(m->initialStep, 0.01);
  EXPECT_NEAR(kl::GetModelTime(), 1.5, 1e-12);
  EXPECT_NEAR(Value(m, "height"), 10 - 0.5 * kG * 1.5 * 1.5, 1e-9 * 10);

  m->GetProject()->GearUndo();
  EXPECT_FALSE(fall->CanExecute());
  EXPECT_EQ(velto::test::ProgError([&] { fall->Execute(false); }), "ComDynamics.Execute:команду нельзя выполнить");
  CloseManager(m);

  // A project read with a main dynamics command gives the manager that command's settings at once, in
  // text and in binary form.
  const std::string text = Ball(10) +
                           "command fall = autoRKF5(1 [s], 0.002 [s], 1e-7 [s], 0.05 [s], 1e-8, 1e-9);\n"
                           "set dynamics = fall;\n";
  for (const char* file : {"main.vlr", "main.vbp"}) {
    SCOPED_TRACE(file);
    velto::test::WriteFile(dir / "main.vlr", text);
    if (std::string(file) == "main.vbp") {
      manager* first = Open("main.vlr");
      ASSERT_NE(first, nullptr);
      first->SetFileName(Path("main.vbp"));
      ASSERT_TRUE(first->Save()) << Desk();
      CloseManager(first);
    }
    manager* read = Open(file);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(GetActiveDynamicsCommand(), Find(read, "fall"));
    EXPECT_EQ(read->initialStep, 0.002);
    EXPECT_EQ(read->minStep, 1e-7);
    EXPECT_EQ(read->maxStep, 0.05);
    EXPECT_EQ(read->absTolerance, 1e-8);
    EXPECT_EQ(read->relTolerance, 1e-9);
    CloseManager(read);
  }
}

// A reference command answers and runs as the command it refers to; without one it does neither.
TEST_F(ExperimentTest, ReferenceCommandStandsForItsCommand) {
  manager* m = Research(Ball(10) + "command rk4 = constRK4(0.5 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  std::unique_ptr<mvkPassport> made(project::MakeObject(301, 4));
  auto* reference = dynamic_cast<ComReference*>(made.get());
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->GetCommandId(), -1);
  EXPECT_FALSE(reference->CanExecute());
  EXPECT_FALSE(reference->Execute(false));
  reference->SetParameter(0, Find(m, "rk4"), false);
  EXPECT_TRUE(reference->CanExecute());
  ASSERT_TRUE(reference->Execute(false)) << Desk();
  EXPECT_NEAR(kl::GetModelTime(), 0.5, 1e-12);
  EXPECT_NEAR(Value(m, "height"), 10 - 0.5 * kG * 0.25, 1e-9 * 10);
  reference->SetParameter(0, nullptr, false);
  m->GetProject()->GearUndo();
  EXPECT_FALSE(reference->CanExecute());
  // The equilibrium run's block is named by a local reference command of the same kind.
  std::unique_ptr<mvkPassport> local = GetManagerServices().equilibriumCommand();
  ASSERT_NE(dynamic_cast<ComReference*>(local.get()), nullptr);
  const velto::files::JournalCommand c = velto::kernel::MakeJournalCommand(local.get());
  EXPECT_FALSE(c.system);
  EXPECT_EQ(c.type, 301);
  EXPECT_EQ(c.subtype, 4);
  EXPECT_FALSE(c.record.empty());
}

// Event bracketing on s = sin(2πt) over two periods: a crossing of 0.5 (both ways, "multiply:"), a point
// switch at 0.5 (its upward reform on the way up, its downward one on the way down), an interval switch
// over [-0.5, 0.5], and the three extremum kinds. Every action at its analytic time within 1e-7.
TEST_F(ExperimentTest, EventsFireAtTheAnalyticTimes) {
  manager* m = Research(Ball(1000) +
                        "sensor s = var(0);\n"
                        "reform cross = updateSensor(s, s);\n"
                        "reform rise = updateSensor(s, s);\n"
                        "reform fall = updateSensor(s, s);\n"
                        "reform leave = updateSensor(s, s);\n"
                        "reform enter = updateSensor(s, s);\n"
                        "reform top = updateSensor(s, s);\n"
                        "reform bottom = updateSensor(s, s);\n"
                        "reform any = updateSensor(s, s);\n"
                        "reform once = updateSensor(s, s);\n"
                        "event e1 = reformsBySensor(list(cross), s, 0.5, ratio = multiply:);\n"
                        "event e2 = pointSwitchM(fall, rise, s, 0.5);\n"
                        "event e3 = intervalSwitchM(leave, enter, s, -0.5, 0.5);\n"
                        "event e4 = extremum(list(top), s, maximum:, ratio = multiply:);\n"
                        "event e5 = extremum(list(bottom), s, minimum:, ratio = multiply:);\n"
                        "event e6 = extremum(list(any), s, any:, ratio = multiply:);\n"
                        "event e7 = reformsBySensor(list(once), s, 0.5);\n"
                        "command run = constRK4(2 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(Find<mvkCommand>(m, "run")->Execute(false)) << Desk();
  auto expect = [&](const char* reform, std::vector<double> times) {
    SCOPED_TRACE(reform);
    const std::vector<double> got = Times(reform);
    ASSERT_EQ(got.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(got[i], times[i], 1e-7) << i;
  };
  expect("cross", {1.0 / 12, 5.0 / 12, 13.0 / 12, 17.0 / 12});
  expect("once", {1.0 / 12});
  expect("rise", {1.0 / 12, 13.0 / 12});
  expect("fall", {5.0 / 12, 17.0 / 12});
  // Leaving [-0.5, 0.5] upward at 1/12 and downward at 7/12; entering at 5/12 and 11/12.
  expect("leave", {1.0 / 12, 7.0 / 12, 13.0 / 12, 19.0 / 12});
  expect("enter", {5.0 / 12, 11.0 / 12, 17.0 / 12, 23.0 / 12});
  expect("top", {0.25, 1.25});
  expect("bottom", {0.75, 1.75});
  expect("any", {0.25, 0.75, 1.25, 1.75});
  // The single event left the model after it acted; the desk has its 1700/5 for each action.
  EXPECT_TRUE(Find<event>(m, "e7")->HasFired());
  EXPECT_EQ(Pending(1700, 5), 4 + 1 + 4 + 8 + 2 + 2 + 4);
}

// A ball dropped from 1 m with a "stop" reform when its height crosses 0: the run ends, successfully,
// at t = √(2h/g).
TEST_F(ExperimentTest, StopReformEndsTheRunAtTheEvent) {
  manager* m = Research(Ball(1) +
                        "reform halt = stop();\n"
                        "event ground = reformsBySensor(list(halt), height, 0 [m]);\n"
                        "command fall = autoRKF5(2 [s], 0.001 [s], 1e-9 [s], 0.05 [s], 1e-10, 1e-10);\n");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(Find<mvkCommand>(m, "fall")->Execute(false)) << Desk();
  EXPECT_NEAR(kl::GetModelTime(), std::sqrt(2.0 / kG), 1e-6);
  EXPECT_NEAR(Value(m, "height"), 0.0, 1e-5);
  EXPECT_EQ(Pending(1700, 5), 1);
}

// A reform that fails ends the run with failure and 1700/0 naming the event.
TEST_F(ExperimentTest, FailingReformFailsTheRun) {
  manager* m = Research(Ball(10) +
                        "sensor s = var(0);\n"
                        "reform broken = updateSensor(s, s);\n"
                        "event e = reformsBySensor(list(broken), s, 0.5);\n"
                        "command run = constRK4(1 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  g_reformAnswer = false;
  EXPECT_FALSE(Find<mvkCommand>(m, "run")->Execute(false));
  EXPECT_EQ(Pending(1700, 0), 1) << Desk();
  EXPECT_NEAR(kl::GetModelTime(), 1.0 / 12, 1e-7);
  g_reformAnswer = true;
  CloseManager(m);

  // A joint out of the computation cannot be frozen or freed: the reform refuses it (1700, 6) and the
  // run stops at the event.
  GetInfoDesk()->SetTop(0);
  m = Research(kPendulumProject +
               "joint spare = rotational(base, bob, o, ey, work = off:);\n"
               "reform lock = jointFreeze(spare);\n"
               "event bottom = reformsBySensor(list(lock), x, 0 [m]);\n"
               "command run = autoRKF5(1 [s], 0.001 [s], 1e-9 [s], 0.01 [s], 1e-10, 1e-10);\n");
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(Find<mvkCommand>(m, "run")->Execute(false));
  EXPECT_EQ(Pending(1700, 6), 1) << Desk();
  EXPECT_EQ(Pending(1700, 0), 1) << Desk();
  EXPECT_LT(kl::GetModelTime(), 1.0);
}

// The integral of the model time, reset to 0 at t = 1 by "integralsNull": ∫₁² t dt = 1.5 at t = 2.
TEST_F(ExperimentTest, IntegralResetByAReform) {
  manager* m = Research(Ball(1000) +
                        "sensor q = integral(time);\n"
                        "reform reset = integralNull(q);\n"
                        "event at1 = reformsBySensor(list(reset), time, 1 [s]);\n"
                        "command run = constRK4(2 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Find(m, "reset")->GetSubtype(), 151) << "the single form became the list form";
  ASSERT_TRUE(Find<mvkCommand>(m, "run")->Execute(false)) << Desk();
  EXPECT_NEAR(Value(m, "q"), 1.5, 1e-9);
}

// The pendulum's hinge is deleted when the bob first passes the vertical: the model is built again from
// the bodies' motion at that instant and the bob flies off as a projectile.
TEST_F(ExperimentTest, JointDeletionRebuildsTheModelAndKeepsTheMotion) {
  manager* m = Research(kPendulumProject +
                        "reform cut = jointDelete(hinge);\n"
                        "event bottom = reformsBySensor(list(cut), x, 0 [m]);\n"
                        "command run = autoRKF5(1 [s], 0.001 [s], 1e-9 [s], 0.01 [s], 1e-10, 1e-10);\n");
  ASSERT_NE(m, nullptr);
  auto* run = Find<mvkCommand>(m, "run");
  // The moment of release and the bob's state then, from a run of the hinged pendulum up to it.
  velto::kernel::GetModelBuilders();
  ASSERT_TRUE(run->Execute(false)) << Desk();
  ASSERT_EQ(Pending(1700, 5), 1) << Desk();
  // Energy: at the bottom the speed is √(2gL(1 − cos 30°)·k), horizontal (k: the share of the bob's
  // translation in its kinetic energy about the hinge); then free flight.
  const double v = std::sqrt(2 * kG * (1 - std::cos(kPiExperiments / 6)) * kPointShare);
  mvkGearModel* model = m->GetProject()->GetModel();
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetAtomCount(), 1);
  const double t = kl::GetModelTime();
  ASSERT_NEAR(t, 1.0, 1e-12);
  const IAtom* bob = model->GetAtom(0);
  // The release time from the flight: x = -v (t - te) while z falls from -1.
  const double flight = -bob->GetOrigin().x / v;
  EXPECT_NEAR(bob->GetVelocity().x, -v, 1e-5);
  EXPECT_NEAR(bob->GetVelocity().z, -kG * flight, 1e-4);
  EXPECT_NEAR(bob->GetOrigin().z, -1 - 0.5 * kG * flight * flight, 1e-5);
}

// Forces and accelerations of the pendulum at rest at 30°: the bob's acceleration is g·sin 30° along the
// path; the return to the start puts the bob back after a run.
TEST_F(ExperimentTest, ForcesAndAccelerationsThenBackToTheStart) {
  manager* m = Research(kPendulumProject + "command run = autoRKF5(0.3 [s], 0.001 [s], 1e-9 [s], 0.01 [s], 1e-10, 1e-10);\n");
  ASSERT_NE(m, nullptr);
  auto* forces = Find<ComForceAndAcc>(m, "comForceAndAccelerate");
  ASSERT_NE(forces, nullptr);
  ASSERT_TRUE(forces->Execute(false)) << Desk();
  const IAtom* bob = m->GetProject()->GetModel()->GetAtom(0);
  const vector3 a = bob->GetAcceleration();
  // Tangent to the circle at 30° (moving towards the vertical): (-cos 30°, 0, -sin 30°).
  EXPECT_NEAR(a.x, -kG * kPointShare * std::sin(kPiExperiments / 6) * std::cos(kPiExperiments / 6), 1e-7);
  EXPECT_NEAR(a.z, -kG * kPointShare * std::sin(kPiExperiments / 6) * std::sin(kPiExperiments / 6), 1e-7);

  std::vector<UINT> broadcasts;
  velto::kernel::GetKernelShell().sendAll = [&](UINT msg, WPARAM, LPARAM) {
    if (msg == 6035 || msg == 6027 || msg == 6031) broadcasts.push_back(msg);
  };
  ASSERT_TRUE(Find<mvkCommand>(m, "run")->Execute(false)) << Desk();
  EXPECT_LT(Value(m, "x"), 0.49);
  auto* back = Find<ComStartingLine>(m, "comStartingLine");
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(back->Execute(false)) << Desk();
  EXPECT_EQ(kl::GetModelTime(), 0.0);
  EXPECT_EQ(kl::GetStateNumber(), 1.0);
  EXPECT_NEAR(m->GetProject()->GetModel()->GetAtom(0)->GetOrigin().x, 0.5, 1e-12);
  EXPECT_EQ(broadcasts, (std::vector<UINT>{6035, 6027, 6031}));
  EXPECT_EQ(kl::GetProgramState(), 0);
}

// The journal record of an event: a word whose bit 0 says "not working" and, for the single-firing kinds,
// 'Y' or 'N' for the fired mark; reading it back restores both, and a short record is refused.
TEST_F(ExperimentTest, EventJournalRecordRestoresActiveAndFired) {
  manager* m = Research(Ball(1000) +
                        "sensor s = var(0);\n"
                        "reform r = updateSensor(s, s);\n"
                        "event e = reformsBySensor(list(r), s, 0.5);\n"
                        "event p = pointSwitchM(r, r, s, 0.5);\n"
                        "command run = constRK4(0.2 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  auto* e = Find<eventReformsBySensor>(m, "e");
  auto* p = Find<eventPointSwitch>(m, "p");
  MemStream before, after, point;
  ASSERT_TRUE(e->Write(before));
  ASSERT_TRUE(p->Write(point));
  EXPECT_EQ(before.GetPos().Get(), 5);
  EXPECT_EQ(point.GetPos().Get(), 4);
  ASSERT_TRUE(Find<mvkCommand>(m, "run")->Execute(false)) << Desk();
  ASSERT_TRUE(e->HasFired());
  EXPECT_FALSE(e->IsWorking());
  ASSERT_TRUE(e->Write(after));
  // Replaying the frame before the firing re-arms the event; the one after leaves it idle again.
  before.SetPos(FilePos(0));
  ASSERT_TRUE(e->Read(before));
  EXPECT_FALSE(e->HasFired());
  EXPECT_TRUE(e->IsWorking());
  after.SetPos(FilePos(0));
  ASSERT_TRUE(e->Read(after));
  EXPECT_TRUE(e->HasFired());
  EXPECT_FALSE(e->IsWorking());
  MemStream cut;
  const std::int32_t word = 0;
  cut.Write(&word, 4, 1);
  cut.SetPos(FilePos(0));
  EXPECT_FALSE(e->Read(cut));
}

// An event's timer recorded in journal frames: its running byte and start time travel behind its value,
// so a frame replayed gives the timer as it ran, and the values of the variables behind it in the frame
// read back unshifted.
TEST_F(ExperimentTest, TimerTravelsInJournalFrames) {
  manager* m = Research(Ball(1000) +
                        "sensor s = var(0);\n"
                        "reform r = updateSensor(s, s);\n"
                        "event e = reformsBySensor(list(r), s, 0.5, timer = timerOn:);\n"
                        "sensor after = var(0);\n"
                        "command run = constRK4(0.2 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  auto* timer = dynamic_cast<mvkRelativeTime*>(Find<mvkPassport>(m, "e")->FindChild("timer"));
  ASSERT_NE(timer, nullptr);
  JournalSerialize j;
  velto::kernel::ProjectJournalSubject subject(m);
  j.SetSubject(&subject);
  ASSERT_TRUE(j.Open(Path("run.vpp"), BinaryFile::kWrite, true)) << Desk();
  ASSERT_TRUE(j.BeginBlock(velto::kernel::MakeJournalCommand(nullptr)));
  m->runCount = 1;
  velto::kernel::GetRunHooks().writeJournalFrame = [&j](double) { return j.WriteFrame(); };
  const bool ran = Find<mvkCommand>(m, "run")->Execute(false);
  velto::kernel::GetRunHooks().writeJournalFrame = nullptr;
  ASSERT_TRUE(ran) << Desk();
  // Every accepted step gives a frame (the event's bracketing adds steps).
  const std::int64_t count = j.GetFrameCount();
  ASSERT_GE(count, 20);
  const double fired = 1.0 / 12;  // sin(2πt) = 0.5
  for (std::int64_t k : {count - 1, std::int64_t{0}, count / 2}) {
    SCOPED_TRACE(k);
    j.SeekFrame(k, false);
    std::int32_t code = 0;
    ASSERT_TRUE(j.ReadFrame(code));
    const double t = kl::GetModelTime();
    EXPECT_EQ(timer->IsRunning(), t > fired);
    double value = 0.0;
    ASSERT_TRUE(timer->calc_value(&value));
    EXPECT_NEAR(value, t > fired ? t - fired : 0.0, 1e-7);
  }
  // Journalled values of the variables around the timer, read from the frames alone.
  Table table(3, 0, false);
  const double factors[] = {1.0, 1.0, 1.0};
  j.SeekFrame(0, false);
  ASSERT_TRUE(j.ReadTable(true, {"s", "after"}, factors, table, ""));
  ASSERT_EQ(table.GetRowCount(), count);
  for (int k = 0; k < count; ++k) {
    const double t = *table(0, k);
    EXPECT_EQ(t, j.GetTime(k));
    EXPECT_NEAR(*table(1, k), std::sin(2 * kPiExperiments * t), 1e-12) << k;
    EXPECT_NEAR(*table(2, k), std::sin(2 * kPiExperiments * t), 1e-12) << k;
  }
  j.Close();
}

// The sensor table of a run: a row for the starting state and one per output step, named after the
// sensors, written beside the project.
TEST_F(ExperimentTest, SensorTableRecordsEveryOutputStep) {
  manager* m = Research(Ball(10) +
                        "command fall = constRK4(0.1 [s], 0.01 [s]);\n"
                        "command tab = sensorsTable(\"fall.tbl\", fall, list(time, height));\n");
  ASSERT_NE(m, nullptr);
  auto* tab = Find<ComSensorsTable>(m, "tab");
  ASSERT_TRUE(tab->Execute(false)) << Desk();
  ASSERT_NE(tab->GetTable(), nullptr);
  // The starting state and the ten output steps.
  EXPECT_EQ(tab->GetRowCount(), 11);
  const std::string text = velto::test::ReadFile(dir / "fall.tbl");
  EXPECT_EQ(text.substr(0, text.find("\n", text.find("//"))), "2\ntime [ s ]\nheight [ m ]\n//time  height");
  EXPECT_TRUE(ResultRowCommands().empty());
}

// The reform conditions of an assembly: the before-reform acts first and its condition is switched off
// at once, the after-reform once the others are solved; both are off afterwards. A failing reform fails
// the assembly, and a reform condition asked to act while off is a programming error.
TEST_F(ExperimentTest, ReformConditionsActBeforeAndAfterTheOthers) {
  manager* m = Research(Ball(10) +
                        "sensor s = var(0);\n"
                        "reform after = updateSensor(s, s);\n"
                        "reform before = updateSensor(s, s);\n"
                        "condition ca = reformAfterConditions(after);\n"
                        "condition cb = reformBeforeConditions(before);\n");
  ASSERT_NE(m, nullptr);
  auto* ca = Find<mvkCondition>(m, "ca");
  auto* cb = Find<mvkCondition>(m, "cb");
  ASSERT_TRUE(ca && cb);
  ASSERT_EQ(g_actions.size(), 2u);
  EXPECT_EQ(g_actions[0].first, "before");
  EXPECT_EQ(g_actions[1].first, "after");
  EXPECT_FALSE(ca->IsOn());
  EXPECT_FALSE(cb->IsOn());
  EXPECT_EQ(velto::test::ProgError([&] { ca->DoAfter(); }), "mvkConditionAfter::DoAfter()");

  g_actions.clear();
  g_reformAnswer = false;
  ca->SetOn(true);
  cb->SetOn(true);
  EXPECT_FALSE(m->GetProject()->AssembleWithConditions(false, false));
  ASSERT_EQ(g_actions.size(), 1u);
  EXPECT_EQ(g_actions[0].first, "before");
}

// ===== Reforms in runs =====

// The pendulum held at its start by a motion of the hinge angle; at t = 0.5 the motion is switched off
// (and the catching event armed), the bob swings and comes back to rest at 30° a full period later, where
// switching the motion on again holds it. The period from the elliptic integral: T = 4·K(sin 15°)·√(L/g)
// with the bob's rotary share in L.
TEST_F(ExperimentTest, MotionReleasedAndCaughtAgainAtThePeriod) {
  const double period = 4 * EllipticK(std::sin(kPiExperiments / 12)) * std::sqrt(1.0 / (kG * kPointShare));
  const double end = 2.9;
  ASSERT_GT(end, 0.5 + period + 0.2);
  manager* m = Research(kPendulumProject +
                        "scalar start = 0 [rad];\n"
                        "motion hold = ideal2(start, hinge.gamma, time);\n"
                        "reform grab = motionsOn(list(hold));\n"
                        "event catch = extremum(list(grab), x, maximum:, work = off:, timer = timerOn:);\n"
                        "reform release = motionOff(hold);\n"
                        "reform arm = eventOn(catch);\n"
                        "event go = reformsBySensor(list(release, arm), time, 0.5 [s]);\n"
                        "command run = autoRKF5(2.9 [s], 0.001 [s], 1e-9 [s], 0.01 [s], 1e-11, 1e-11);\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Find(m, "release")->GetSubtype(), 149) << "the single form became the list form";
  ASSERT_TRUE(Find<mvkCommand>(m, "run")->Execute(false)) << Desk();
  ASSERT_NEAR(kl::GetModelTime(), end, 1e-9);
  auto* timer = dynamic_cast<mvkBaseVariable*>(Find(m, "catch")->FindChild("timer"));
  ASSERT_NE(timer, nullptr);
  double held = 0.0;
  ASSERT_TRUE(timer->GetCachedValue(&held));
  EXPECT_NEAR(end - held, 0.5 + period, 1e-6);
  EXPECT_TRUE(Find<motion>(m, "hold")->IsOn());
  EXPECT_NEAR(Value(m, "x"), 0.5, 1e-6);
  EXPECT_NEAR(Value(m, "z"), -0.8660254037844386, 1e-6);
}

// A 2 kg body pushed by 10 N along x; at t = 1 its point mass is set to (or raised by) 4 kg: after that
// the acceleration is 10 N over the new mass. x(2) = ½·5·1 + 5·1 + ½·a₂, v(2) = 5 + a₂.
TEST_F(ExperimentTest, MassChangeChangesTheAccelerationUnderAKnownForce) {
  const struct {
    const char* mode;
    double newMass;
  } cases[] = {{"setMass:", 1 + 4}, {"addMass:", 2 + 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    manager* m = Research(std::string("body base = body();\nbody b = body();\nset ground = base;\n"
                                      "vector ex = vector(1, 0, 0);\n"
                                      "point o = point(0 [m], 0 [m], 0 [m]);\n"
                                      "solid sp = sphere(o, 0.1 [m], mass = 1 [kg]);\n"
                                      "MIC extra = massPoint(o, 1 [kg]);\n"
                                      "body b < (o, sp, extra);\n"
                                      "point w = point(0 [m], 0 [m], 0 [m]);\n"
                                      "sensor x = displacement(w, o, ex);\n"
                                      "function push() = 10 [N];\n"
                                      "force f = force(b, o, ex, push, list());\n"
                                      "sensor load = 4 [kg] + 0 [kg/s] * time;\n"
                                      "reform grow = changeMass(extra, ") +
                          c.mode +
                          ", load);\n"
                          "event at1 = reformsBySensor(list(grow), time, 1 [s]);\n"
                          "command run = constRK4(2 [s], 0.01 [s]);\n");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(Find<mvkCommand>(m, "run")->Execute(false)) << Desk();
    const double a2 = 10.0 / c.newMass;
    EXPECT_NEAR(Find<MICmvk>(m, "extra")->GetCurrentMass(), c.newMass - 1, 1e-12);
    EXPECT_NEAR(Value(m, "x"), 2.5 + 5 + 0.5 * a2, 1e-9);
    EXPECT_NEAR(m->GetProject()->GetModel()->GetAtom(0)->GetVelocity().x, 5 + a2, 1e-9);
    m->GetProject()->GearUndo();
    CloseManager(m);
  }
}

// Two mass-flow controls of 0.5 kg/s: the first, on from the start, is switched off at t = 1; the second,
// off at the start, is switched on then. At t = 2 each has added 0.5 kg.
TEST_F(ExperimentTest, MassFlowControlsSwitchedAtAnEvent) {
  manager* m = Research(Ball(1000) +
                        "scalar flow = 0.5 [kg/s];\n"
                        "MIC tank = massPoint(c, 1 [kg]);\n"
                        "MIC spare = massPoint(c, 1 [kg]);\n"
                        "MIP_change early = MIP_control_1(tank, list(flow));\n"
                        "MIP_change late = MIP_control_1(spare, list(flow), work = off:);\n"
                        "reform stopFlow = MIPControlsOff(list(early));\n"
                        "reform startFlow = MIPControlsOn(list(late));\n"
                        "event at1 = reformsBySensor(list(stopFlow, startFlow), time, 1 [s]);\n"
                        "command run = constRK4(2 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(Find<mvkCommand>(m, "run")->Execute(false)) << Desk();
  for (const char* name : {"early", "late"}) {
    auto* control = Find<ControlMIC>(m, name);
    ASSERT_NE(control, nullptr) << name;
    EXPECT_NEAR(control->GetIntegral(), 0.5, 1e-9) << name;
  }
  EXPECT_FALSE(Find<ControlMIC>(m, "early")->IsMassChangeOn());
  EXPECT_TRUE(Find<ControlMIC>(m, "late")->IsMassChangeOn());
}

// "updateSensor" copies the model time into a "var" sensor at t = 0.3, where it stays (no equation
// moves it); a reference reform to a stop ends the run at the height's crossing, √(2h/g). Targets that
// are not "var" sensors, or of another dimension than the source, are refused at Build.
TEST_F(ExperimentTest, SensorCopiedIntoAVariableAndReferenceReform) {
  UseRealSensorReforms();
  manager* m = Research(Ball(1) +
                        "sensor v = var(0 [s]);\n"
                        "reform copy = updateSensor(v, time);\n"
                        "event at = reformsBySensor(list(copy), time, 0.3 [s]);\n"
                        "reform halt = stop();\n"
                        "reform again = halt;\n"
                        "event ground = reformsBySensor(list(again), height, 0 [m]);\n"
                        "command fall = autoRKF5(2 [s], 0.001 [s], 1e-9 [s], 0.05 [s], 1e-10, 1e-10);\n");
  ASSERT_NE(m, nullptr);
  auto* again = Find<ReformRef>(m, "again");
  ASSERT_NE(again, nullptr) << Desk();
  ASSERT_TRUE(Find<mvkCommand>(m, "fall")->Execute(false)) << Desk();
  EXPECT_NEAR(Value(m, "v"), 0.3, 1e-9);
  EXPECT_NEAR(kl::GetModelTime(), std::sqrt(2.0 / kG), 1e-6);
  m->GetProject()->GearUndo();
  CloseManager(m);

  // A target that is not a "var" sensor (1600/6), or of another dimension than its source (1600/7).
  m = Research(Ball(1) + "sensor v = var(0);\n");
  ASSERT_NE(m, nullptr);
  Find(m, "v")->SetUnits(saUnits(1.0, 1, 0, 0, 0, 0, 0, 2));
  for (const char* target : {"height", "v"}) {
    SCOPED_TRACE(target);
    GetInfoDesk()->SetTop(0);
    std::unique_ptr<mvkPassport> copy(project::MakeObject(119, 5));
    ASSERT_NE(dynamic_cast<UpdateSensor*>(copy.get()), nullptr);
    copy->SetParameter(0, Find(m, target), false);
    copy->SetParameter(1, Find(m, "height"), false);
    EXPECT_FALSE(copy->Build());
    EXPECT_EQ(Pending(1600, target[0] == 'v' ? 7 : 6), 1) << Desk();
    copy->SetParameter(0, nullptr, false);
    copy->SetParameter(1, nullptr, false);
  }
}

// "updateSensorsDLL" at t = 1 calls the user function y = 2u₀ + u₁, z = u₀ − u₁ of the time and the
// height into two "var" sensors, which keep the values to the end; a function returning 3 fails the
// reform with 5500/54 (carrying 3) and the run, and leaves the outputs as they were; a function that is
// not in the library is refused when the project is read.
TEST_F(ExperimentTest, UserFunctionWritesTheVariables) {
  UseRealSensorReforms();
  std::filesystem::copy_file(VELTO_TEST_USER_PROGRAM, dir / "userprogram.so");
  auto text = [](const char* function) {
    return Ball(1000) + "sensor y = var(0);\nsensor z = var(0);\n"
                        "reform call = updateSensorsDLL(\"userprogram.so\", \"" + function +
           "\", list(time, height), list(y, z));\n"
           "event at = reformsBySensor(list(call), time, 1 [s]);\n"
           "command run = constRK4(2 [s], 0.01 [s]);\n";
  };
  manager* m = Research(text("twice"));
  ASSERT_NE(m, nullptr);
  auto* call = Find<UpdateSensorsDLL>(m, "call");
  void* library = call->GetLibrary();
  ASSERT_NE(library, nullptr);
  ASSERT_TRUE(call->Verify());
  EXPECT_EQ(call->GetLibrary(), library) << "the same names keep the library";
  ASSERT_TRUE(Find<mvkCommand>(m, "run")->Execute(false)) << Desk();
  const double h = 1000 - 0.5 * kG;
  EXPECT_NEAR(Value(m, "y"), 2 * 1 + h, 1e-9);
  EXPECT_NEAR(Value(m, "z"), 1 - h, 1e-9);
  m->GetProject()->GearUndo();
  CloseManager(m);

  GetInfoDesk()->SetTop(0);
  m = Research(text("fails"));
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(Find<mvkCommand>(m, "run")->Execute(false));
  EXPECT_NEAR(kl::GetModelTime(), 1.0, 1e-9);
  ASSERT_EQ(Pending(5500, 54), 1) << Desk();
  for (int i = 0; i < GetInfoDesk()->GetCount(); ++i)
    if (const auto msg = GetInfoDesk()->GetPending(i); msg.group == 5500 && msg.number == 54) {
      EXPECT_EQ(msg.args[1].str(), "fails");
      EXPECT_EQ(msg.args[2].str(), "3");
    }
  EXPECT_EQ(Pending(1700, 0), 1);
  EXPECT_EQ(Value(m, "y"), 0.0);
  EXPECT_EQ(Value(m, "z"), 0.0);
  m->GetProject()->GearUndo();
  CloseManager(m);

  GetInfoDesk()->SetTop(0);
  velto::test::WriteFile(dir / "bad.vlr", text("absent"));
  manager* bad = NewManager();
  bad->Open(Path("bad.vlr"), false, false);
  EXPECT_EQ(Pending(5500, 52), 1) << Desk();
  CloseManager(bad);
}

// The vibration records start at t = 0.5 and finish at t = 1.5; anything but a vibration-exposure sensor
// in their lists is refused with 1600/5.
TEST_F(ExperimentTest, VibrationRecordsStartAndFinishAtTheirEvents) {
  makers.Use("mvkVibrationActionSen1", &Make<RecordingVibration>);
  manager* m = Research(Ball(1000) +
                        "node n = node(c, 0 [rad], 0 [rad], 0 [rad]);\n"
                        "sensor_array seat = vibration(ball, n);\n"
                        "reform begin = vibrationStart(list(seat));\n"
                        "reform end = vibrationFinish(list(seat));\n"
                        "event e1 = reformsBySensor(list(begin), time, 0.5 [s]);\n"
                        "event e2 = reformsBySensor(list(end), time, 1.5 [s]);\n"
                        "command run = constRK4(2 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(Find<mvkCommand>(m, "run")->Execute(false)) << Desk();
  EXPECT_EQ(Times("start").size(), 1u);
  EXPECT_EQ(Times("finish").size(), 1u);
  EXPECT_NEAR(Times("start").at(0), 0.5, 1e-9);
  EXPECT_NEAR(Times("finish").at(0), 1.5, 1e-9);

  // Anything else in the list: the sensor of the height.
  GetInfoDesk()->SetTop(0);
  auto* other = new mvkList;
  m->GetProject()->Insert(other);
  other->SetParameter(0, Find(m, "height"), false);
  std::unique_ptr<mvkPassport> begin(project::MakeObject(119, 270));
  ASSERT_NE(dynamic_cast<ReformVibration*>(begin.get()), nullptr);
  begin->SetParameter(0, other, false);
  EXPECT_FALSE(begin->Build());
  EXPECT_EQ(Pending(1600, 5), 1) << Desk();
  begin->SetParameter(0, nullptr, false);
}

// ===== Gauges and logical conditions =====

// A ball dropped from 10 m: the gauge of an event at t = 1 keeps the height then, g/2 below the start;
// the gauge of an event acting at every crossing keeps the value of its last action; an event whose
// logical condition does not hold when it fires does nothing.
TEST_F(ExperimentTest, GaugesKeepTheValuesOfTheLastActionAndConditionsGateTheActions) {
  manager* m = Research(Ball(10) +
                        "sensor s = var(0);\n"
                        "reform early = updateSensor(s, s);\n"
                        "reform late = updateSensor(s, s);\n"
                        "event at1 = reformsBySensor(list(early), time, 1 [s], gauge = list(height, time));\n"
                        "event cross = reformsBySensor(list(late), s, 0.5, ratio = multiply:, gauge = list(time));\n"
                        "command run = constRK4(2 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  // The condition "time > 1 [s]" in the crossing event's list of conditions.
  InstallTextObjectReader();
  project* p = m->GetProject();
  auto* text = dynamic_cast<mvkString*>(project::MakeObject(122, 2));
  ASSERT_NE(text, nullptr);
  text->SetString("time > 1 [s]");
  auto* condition = dynamic_cast<mvkBoolObj*>(project::MakeObject(18, 3));
  ASSERT_NE(condition, nullptr);
  auto* conditions = new mvkList;
  for (mvkPassport* obj : {static_cast<mvkPassport*>(text), static_cast<mvkPassport*>(condition),
                           static_cast<mvkPassport*>(conditions)}) {
    m->GetRoot()->SetChild(obj, false);
    mvkPassport::MarkAnonymous(obj, false);
    p->Insert(obj);
  }
  condition->SetParameter(0, text, false);
  ASSERT_TRUE(condition->Build()) << Desk();
  conditions->SetParameter(0, condition, false);
  Find(m, "cross")->SetParameter(3, conditions, false);
  bool holds = true;
  ASSERT_TRUE(condition->GetValue(&holds));
  EXPECT_FALSE(holds) << "at the start";
  auto gauge = [&](const char* event, const char* name) {
    auto* child = dynamic_cast<mvkBaseVariable*>(Find(m, event)->FindChild(name));
    double v = -1.0;
    EXPECT_TRUE(child && child->GetCachedValue(&v)) << event << "." << name;
    return v;
  };
  EXPECT_EQ(gauge("at1", "height"), 0.0);
  ASSERT_TRUE(Find<mvkCommand>(m, "run")->Execute(false)) << Desk();
  EXPECT_NEAR(gauge("at1", "height"), 10 - 0.5 * kG, 1e-9);
  EXPECT_NEAR(gauge("at1", "time"), 1.0, 1e-7);
  // s = sin 2πt crosses 0.5 at 1/12, 5/12, 13/12 and 17/12; only the last two are after t = 1.
  const std::vector<double> late = Times("late");
  ASSERT_EQ(late.size(), 2u);
  EXPECT_NEAR(late[0], 13.0 / 12, 1e-7);
  EXPECT_NEAR(late[1], 17.0 / 12, 1e-7);
  EXPECT_NEAR(gauge("cross", "time"), 17.0 / 12, 1e-7);
}

// The gauge children follow the list: a sensor taken out of it takes its child away, unless the child
// is used, which keeps it and fails the check with 5500/19.
TEST_F(ExperimentTest, GaugeChildrenFollowTheirList) {
  manager* m = Research(Ball(10) +
                        "reform halt = stop();\n"
                        "event e = reformsBySensor(list(halt), time, 1 [s], gauge = list(height, time));\n"
                        "sensor reader = e.height;\n");
  ASSERT_NE(m, nullptr);
  m->GetProject()->GearUndo();
  auto* e = Find<event>(m, "e");
  ASSERT_NE(e->FindChild("time"), nullptr);
  mvkPassport* gauge = e->GetParameterRaw(5);
  ASSERT_NE(gauge, nullptr);
  gauge->SetParameter(1, nullptr, false);
  ASSERT_TRUE(e->Verify()) << Desk();
  EXPECT_EQ(e->FindChild("time"), nullptr);
  ASSERT_NE(e->FindChild("height"), nullptr);
  gauge->SetParameter(0, nullptr, false);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(e->Verify());
  EXPECT_EQ(Pending(5500, 19), 1) << Desk();
  EXPECT_NE(e->FindChild("height"), nullptr);
}

}  // namespace
