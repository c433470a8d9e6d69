// The built-in variables of an assembly: what they are, what they read from the run state in the research
// state and outside it, and the derivatives they refuse.
#include "model/BuiltinVariables.h"

#include "kvcore/kvstring.h"
#include "model/KernelLink.h"
#include "model/Units.h"
#include "model/catalogue/Factory.h"
#include "desk/VeltoError.h"
#include "tests/model/CatalogueTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace kl = velto::kernel_link;
using velto::model::GetBuiltinVariableKinds;
using velto::model::MakeBuiltinVariable;
using velto::test::ProgErrorText;

namespace {

std::unique_ptr<mvkBaseVariable> Make(const char* name) {
  return std::unique_ptr<mvkBaseVariable>(MakeBuiltinVariable(kvstring(name)));
}

class BuiltinVariablesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    kl::SetResearchProbe({});
    kl::SetModelProbes({});
    kl::ResetModelClock();
    kl::SetComputing(false);
    kl::SetMultithreaded(false);
    kl::SetProgramState(0);
    kl::SetUiThread(std::this_thread::get_id());
  }
  static void Research(bool on) {
    kl::SetResearchProbe([on] { return on; });
  }
  // A running model: time 2.5, state 17, step 1e-3, errors 3e-6 (positions) and 4e-6 (velocities).
  static void RunningModel() {
    kl::SetModelTime(2.5);
    kl::SetStateNumber(17.0);
    kl::ModelProbes p;
    p.integratorStep = [] { return 1e-3; };
    p.positionErrorMax = [](double* x) {
      *x = 3e-6;
      return true;
    };
    p.velocityErrorMax = [](double* x) {
      *x = 4e-6;
      return true;
    };
    kl::SetModelProbes(p);
  }
  velto::test::QuietErrors quiet;
};

struct KindCase {
  const char* name;
  const char* className;
  int subtype;
  int timeExponent;  // 1 and kind 3 for seconds; 0 and kind 0 for a pure number
  int dependLevel;
  short derivOrderByTime;
  bool directSensor;
  double runningValue;  // under RunningModel()
};

const KindCase kCases[] = {
    {"time", "mvkGlobalTime", 164, 1, 1, 2, true, 2.5},
    {"stateNumber", "mvkStateNumber", 7, 0, 0, 0, false, 17.0},
    {"IntegratorStep", "mvkSensorIntegratorStep", 193, 1, 6, 0, false, 1e-3},
    {"constraint_pos_error_max", "mvkPositionError", 303, 0, 5, 0, false, 3e-6},
    {"constraint_vel_error_max", "mvkVelocityError", 304, 0, 5, 0, false, 4e-6},
};

TEST_F(BuiltinVariablesTest, KindsNamesAndUnits) {
  const auto& kinds = GetBuiltinVariableKinds();
  ASSERT_EQ(kinds.size(), std::size(kCases));
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const KindCase& c = kCases[i];
    SCOPED_TRACE(c.name);
    // The order is the one in which an assembly creates them.
    EXPECT_STREQ(kinds[i].name, c.name);
    EXPECT_STREQ(kinds[i].className, c.className);
    auto v = Make(c.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetType(false), 115);
    EXPECT_EQ(v->GetSubtype(), c.subtype);
    EXPECT_EQ(v->GetParameterCount(), 0);
    ASSERT_NE(v->GetUnits(), nullptr);
    const saUnits& u = *v->GetUnits();
    EXPECT_EQ(u.factor, 1.0);
    EXPECT_EQ(u.mass, 0);
    EXPECT_EQ(u.length, 0);
    EXPECT_EQ(u.time, c.timeExponent);
    EXPECT_EQ(u.angle, 0);
    EXPECT_EQ(u.temperature, 0);
    EXPECT_EQ(u.current, 0);
    EXPECT_EQ(u.kind, c.timeExponent == 1 ? 3 : 0);
    EXPECT_EQ(v->GetDependLevel(false), c.dependLevel);
    EXPECT_EQ(v->GetDependLevel(true), c.dependLevel);
    EXPECT_EQ(v->GetDerivOrderByTime(), c.derivOrderByTime);
    EXPECT_EQ(v->IsDirectSensor(), c.directSensor);
    EXPECT_FALSE(v->IsConstant());
    EXPECT_EQ(v->GetArgCount(), 0);
    // The assembly, not the variable, names them and marks them as system objects.
    EXPECT_FALSE(v->IsFlag4());
    EXPECT_EQ(v->GetNameIndex(), -1);
  }
  EXPECT_EQ(MakeBuiltinVariable(kvstring("PI")), nullptr);
  EXPECT_EQ(MakeBuiltinVariable(kvstring("Time")), nullptr);
}

TEST_F(BuiltinVariablesTest, ResearchReadsTheRunStateOutsideItTheDirectValue) {
  RunningModel();
  for (const KindCase& c : kCases) {
    SCOPED_TRACE(c.name);
    auto v = Make(c.name);
    double x = -1.0;
    // Computed now, whatever the state.
    EXPECT_TRUE(v->calc_value(&x));
    EXPECT_DOUBLE_EQ(x, c.runningValue);
    EXPECT_TRUE(v->IsDefined());

    // Outside the research state a read is the direct value of a variable: 0.0, true.
    Research(false);
    x = -1.0;
    EXPECT_TRUE(v->GetCachedValue(&x));
    EXPECT_EQ(x, 0.0);

    // In the research state: the value taken when the state was evaluated, kept until invalidated.
    Research(true);
    ASSERT_TRUE(v->Update());
    x = -1.0;
    EXPECT_TRUE(v->GetCachedValue(&x));
    EXPECT_DOUBLE_EQ(x, c.runningValue);
    kl::SetModelTime(9.0);
    kl::SetStateNumber(99.0);
    EXPECT_TRUE(v->GetCachedValue(&x));
    EXPECT_DOUBLE_EQ(x, c.runningValue);
    kl::SetModelTime(2.5);
    kl::SetStateNumber(17.0);
    Research(false);
  }
}

TEST_F(BuiltinVariablesTest, ModelClockFollowsTheManagersReset) {
  Research(true);
  auto time = Make("time");
  auto state = Make("stateNumber");
  double x = -1.0;
  // Start-up: time 0, state number 1.
  time->Update();
  state->Update();
  EXPECT_TRUE(time->GetCachedValue(&x));
  EXPECT_EQ(x, 0.0);
  EXPECT_TRUE(state->GetCachedValue(&x));
  EXPECT_EQ(x, 1.0);
  // Advanced by the run, then reset.
  kl::SetModelTime(0.75);
  kl::SetStateNumber(4.0);
  time->Invalidate();
  state->Invalidate();
  time->Update();
  state->Update();
  EXPECT_TRUE(time->GetCachedValue(&x));
  EXPECT_EQ(x, 0.75);
  EXPECT_TRUE(state->GetCachedValue(&x));
  EXPECT_EQ(x, 4.0);
  kl::ResetModelClock();
  time->Invalidate();
  state->Invalidate();
  time->Update();
  state->Update();
  EXPECT_TRUE(time->GetCachedValue(&x));
  EXPECT_EQ(x, 0.0);
  EXPECT_TRUE(state->GetCachedValue(&x));
  EXPECT_EQ(x, 1.0);
}

TEST_F(BuiltinVariablesTest, NoModelNoIntegrator) {
  // No probes: no integrator and no computational model.
  auto step = Make("IntegratorStep");
  double x = -1.0;
  EXPECT_TRUE(step->calc_value(&x));
  EXPECT_EQ(x, 0.0);
  EXPECT_TRUE(step->IsDefined());

  for (const char* name : {"constraint_pos_error_max", "constraint_vel_error_max"}) {
    SCOPED_TRACE(name);
    auto e = Make(name);
    x = -1.0;
    EXPECT_FALSE(e->calc_value(&x));
    EXPECT_EQ(x, 0.0);
    EXPECT_FALSE(e->IsDefined());
    // In the research state the evaluation leaves no value, and a read says so.
    Research(true);
    ASSERT_TRUE(e->Update());
    EXPECT_FALSE(e->IsValid());
    x = -1.0;
    EXPECT_FALSE(e->GetCachedValue(&x));
    EXPECT_EQ(x, 0.0);
    Research(false);
  }

  // A model that exists but whose probe of one error fails leaves only that one undefined.
  kl::ModelProbes p;
  p.positionErrorMax = [](double* v) {
    *v = 7.0;  // not to be trusted when the probe fails
    return false;
  };
  p.velocityErrorMax = [](double* v) {
    *v = 2e-9;
    return true;
  };
  kl::SetModelProbes(p);
  auto pos = Make("constraint_pos_error_max");
  auto vel = Make("constraint_vel_error_max");
  x = -1.0;
  EXPECT_FALSE(pos->calc_value(&x));
  EXPECT_EQ(x, 0.0);
  EXPECT_FALSE(pos->IsDefined());
  EXPECT_TRUE(vel->calc_value(&x));
  EXPECT_EQ(x, 2e-9);
  EXPECT_TRUE(vel->IsDefined());
}

TEST_F(BuiltinVariablesTest, TimeDerivativesAndAtoms) {
  kl::SetModelTime(3.25);
  auto time = Make("time");
  double x = -1.0;
  EXPECT_TRUE(time->GetDValue(&x));
  EXPECT_EQ(x, 1.0);
  EXPECT_TRUE(time->GetDDValue(&x));
  EXPECT_EQ(x, 0.0);
  // For the state being evaluated.
  x = -1.0;
  EXPECT_TRUE(time->valueAtom(&x));
  EXPECT_EQ(x, 3.25);
  EXPECT_TRUE(time->dValueAtom(&x));
  EXPECT_EQ(x, 1.0);
  EXPECT_FALSE(time->valueAtom(nullptr));
  // The others compute nothing from atoms and write nothing.
  auto step = Make("IntegratorStep");
  x = -1.0;
  EXPECT_TRUE(step->valueAtom(&x));
  EXPECT_TRUE(step->dValueAtom(&x));
  EXPECT_EQ(x, -1.0);
}

TEST_F(BuiltinVariablesTest, DerivativesOfCountersAndErrorsAreProgrammingErrors) {
  RunningModel();
  struct Case {
    const char* name;
    const char* d;
    const char* dd;
  } cases[] = {
      {"IntegratorStep", "mvkSensorIntegratorStep::dValue()", "mvkSensorIntegratorStep::ddValue()"},
      {"stateNumber", "mvkStateNumber::dValue()", "mvkStateNumber::ddValue()"},
      {"constraint_pos_error_max", "mvkStateNumber::dValue()", "mvkStateNumber::ddValue()"},
      {"constraint_vel_error_max", "mvkStateNumber::dValue()", "mvkStateNumber::ddValue()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = Make(c.name);
    double x = -1.0;
    EXPECT_EQ(ProgErrorText([&] { v->GetDValue(&x); }), c.d);
    EXPECT_EQ(ProgErrorText([&] { v->GetDDValue(&x); }), c.dd);
    EXPECT_EQ(x, -1.0);
  }
}

TEST_F(BuiltinVariablesTest, FactoryMakesTheCataloguedOnes) {
  velto::model::InstallBuiltinVariableMakers();
  std::unique_ptr<mvkPassport> time(MakeModelObject(115, 164));
  std::unique_ptr<mvkPassport> step(MakeModelObject(115, 193));
  EXPECT_NE(dynamic_cast<mvkGlobalTime*>(time.get()), nullptr);
  EXPECT_NE(dynamic_cast<mvkSensorIntegratorStep*>(step.get()), nullptr);
  // Subtype 7 of the sensor family is another class: the state number is made by the assembly only.
  std::unique_ptr<mvkPassport> seven(MakeModelObject(115, 7));
  EXPECT_EQ(dynamic_cast<mvkStateNumber*>(seven.get()), nullptr);
  // Other suites stand in their own classes for makers that are missing.
  velto::model::SetClassMaker("mvkGlobalTime", nullptr);
  velto::model::SetClassMaker("mvkSensorIntegratorStep", nullptr);
}

}  // namespace
