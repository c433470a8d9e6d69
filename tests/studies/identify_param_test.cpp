// The identification command on a spring-mass: the stiffness is found from the measured curve of the
// position, x(t) = 0.4 m + 0.1 m·cos(√(k/m)·t) with k = 800 N/m and m = 2 kg, sampled by the integrator at
// the argument values of the command. The samples are taken at the step that reaches each argument
// value; the constant step 1/1024 s reaches the sample times 1/64 s apart exactly.
#include "studies/IdentifyParam.h"
#include "tests/studies/StudyTestFixture.h"

#include "model/Variables.h"

#include <cmath>
#include <string>

namespace {

const std::string kSpringMass =
    "scalar k = 760 [N/m];\n"
    "scalar kScale = 100 [N/m];\n"
    "scalar w = 0.001 [m];\n"
    "scalar t0 = 0.015625 [s];\n"
    "scalar t1 = 0.390625 [s];\n"
    "scalar points = 25;\n"
    "scalar iterations = 30;\n"
    "scalar absErr = 1e-6;\n"
    "scalar relErr = 1e-8;\n"
    "scalar dStep = 1e-2;\n"
    "body g = body();\n"
    "body b = body();\n"
    "point a = point(0 [m], 0 [m], 0 [m]);\n"
    "point c = point(0.5 [m], 0 [m], 0 [m]);\n"
    "vector ax = vector(1, 0, 0);\n"
    "solid ball = sphere(c, 0.05 [m], mass = 2 [kg]);\n"
    "body b < (c, ball);\n"
    "set ground = g;\n"
    "joint slide = translational(g, b, c, ax);\n"
    "force s = spring(g, a, b, c, k, s0 = 0.4 [m]);\n"
    "sensor x = displacement(a, c, ax);\n"
    "function meas(t [s]) = 0.4 [m] + 0.1 [m]*cos(20*#t/(1 [s]));\n"
    "command swing = constRK4(0.5 [s], 0.0009765625 [s]);\n"
    "set dynamics = swing;\n";

class IdentifyParamTest : public velto::test::StudyTestFixture {};

TEST_F(IdentifyParamTest, FindsTheStiffnessOfAMeasuredSwing) {
  manager* m = Research(kSpringMass +
                        "command ident = identification(list(k), list(kScale), list(x), list(meas), list(w), time, t0,"
                        " t1, points, iterations, absErr, relErr, dStep);\n");
  ASSERT_NE(m, nullptr);
  auto* ident = Find<IdentifyParam>(m, "ident");
  ASSERT_NE(ident, nullptr);
  ASSERT_TRUE(ident->Execute(false)) << Desk();
  auto* k = Find<mvkBaseVariable>(m, "k");
  double value = 0;
  ASSERT_TRUE(k->GetCachedValue(&value));
  EXPECT_NEAR(value, 800, 1e-3);
  EXPECT_EQ(m->studyId, 250);
  ASSERT_GE(ident->History().size(), 2u);
  // The RMS criterion falls from the start to the fit.
  EXPECT_GT(ident->History().front()[0], 1);
  EXPECT_LT(ident->History().back()[0], 1e-2);
  k->ClearStudyMark();
}

// The run ends before the last sample: 5200/59, then 5200/57, and k keeps its own value.
TEST_F(IdentifyParamTest, ShortRunFails) {
  manager* m = Research(kSpringMass +
                        "scalar late = 0.8 [s];\n"
                        "command ident = identification(list(k), list(kScale), list(x), list(meas), list(w), time, t0,"
                        " late, points, iterations, absErr, relErr, dStep);\n");
  ASSERT_NE(m, nullptr);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(Find<IdentifyParam>(m, "ident")->Execute(false));
  EXPECT_EQ(Pending(5200, 59), 1) << Desk();
  EXPECT_EQ(Pending(5200, 57), 1) << Desk();
  EXPECT_FALSE(Find<mvkBaseVariable>(m, "k")->IsStudyMarked());
}

TEST_F(IdentifyParamTest, VerifyRefusesIncompleteCommands) {
  struct Case {
    const char* command;
    int number;
  } cases[] = {
      {"list(), list(kScale), list(x), list(meas), list(w), time, t0, t1, points, iterations, absErr, relErr, dStep", 43},
      {"list(k), list(kScale), list(x), list(), list(w), time, t0, t1, points, iterations, absErr, relErr, dStep", 48},
      {"list(k), list(kScale), list(x), list(meas), list(), time, t0, t1, points, iterations, absErr, relErr, dStep", 49},
      {"list(k), list(kScale), list(x), list(meas), list(kScale), time, t0, t1, points, iterations, absErr, relErr,"
       " dStep", 61},
      {"list(k), list(kScale), list(x), list(meas), list(w), time, t0, t1, absErr, iterations, absErr, relErr, dStep",
       53},
      {"list(k), list(kScale), list(x), list(meas), list(w), time, t0, t1, points, absErr, absErr, relErr, dStep", 57},
      {"list(k), list(kScale), list(x), list(meas), list(w), time, w, t1, points, iterations, absErr, relErr, dStep", 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    velto::test::WriteFile(dir / "bad.vlr", kSpringMass + "command bad = identification(" + c.command + ");\n");
    GetInfoDesk()->SetTop(0);
    manager* m = NewManager();
    EXPECT_FALSE(m->Open(Path("bad.vlr"), false, false));
    EXPECT_EQ(Pending(3000, c.number), 1) << Desk();
    CloseManager(m);
  }
}

}  // namespace
