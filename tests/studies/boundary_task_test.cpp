// Restrictions and the boundary-value task on models with closed-form answers: the fall time of a ball
// (the height reaches 0 at T = √(2H/g)) and the stiffness of a spring-mass that reaches a given position.
#include "studies/BoundaryTask.h"
#include "tests/studies/StudyTestFixture.h"

#include "model/Variables.h"
#include "experiments/FileCommands.h"
#include "files/TextForm.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// A ball falling from rest from H = 4.5·g metres: its height is 0 at T = 3 s. A block of 2 kg on a
// spring k from 0.4 m, released 0.1 m out: x(0.3 s) = 0.4 + 0.1·cos(√(k/2)·0.3).
const std::string kModels =
    "scalar gAcc = 9.80665 [m/s2];\n"
    "scalar T = 1 [s];\n"
    "scalar zero = 0 [m];\n"
    "scalar A = 1e-10 [m];\n"
    "scalar R = 0;\n"
    "scalar iterations = 30;\n"
    "vector down = vector(0, 0, -1);\n"
    "vector up = vector(0, 0, 1);\n"
    "vector ex = vector(1, 0, 0);\n"
    "gravity g = parallel(down, g = gAcc);\n"
    "body base = body();\n"
    "body ball = body();\n"
    "body block = body();\n"
    "point o = point(0 [m], 0 [m], 0 [m]);\n"
    "point c = point(5 [m], 0 [m], 44.129925 [m]);\n"
    "point q = point(0.5 [m], 0 [m], 0 [m]);\n"
    "solid sp = sphere(c, 0.1 [m], mass = 2 [kg]);\n"
    "solid sq = sphere(q, 0.05 [m], mass = 2 [kg]);\n"
    "body ball < (c, sp);\n"
    "body block < (q, sq);\n"
    "set ground = base;\n"
    "joint slide = translational(base, block, q, ex);\n"
    "scalar k = 700 [N/m];\n"
    "scalar kLow = 300 [N/m];\n"
    "scalar kHigh = 1500 [N/m];\n"
    "scalar xTarget = 0.4960170286650366 [m];\n"
    "force spring1 = spring(base, o, block, q, k, s0 = 0.4 [m]);\n"
    "sensor height = displacement(o, c, up);\n"
    "sensor x = displacement(o, q, ex);\n"
    "command fall = constRK4(T, 0.01 [s]);\n"
    "command swing = autoRKF5(0.3 [s], 0.001 [s], 1e-8 [s], 0.01 [s], 1e-12, 1e-12);\n";

class BoundaryTaskTest : public velto::test::StudyTestFixture {};

TEST_F(BoundaryTaskTest, FindsTheFallTime) {
  manager* m = Research(kModels + "command when = boundaryProblem(list(T), list(height), list(zero), A, R, iterations, fall);\n");
  ASSERT_NE(m, nullptr);
  auto* when = Find<BoundaryTask>(m, "when");
  ASSERT_NE(when, nullptr);
  ASSERT_TRUE(when->Execute(false)) << Desk();
  auto* T = Find<mvkBaseVariable>(m, "T");
  double t = 0;
  ASSERT_TRUE(T->GetCachedValue(&t));
  EXPECT_NEAR(t, 3.0, 1e-9);
  EXPECT_TRUE(T->IsStudyMarked());
  EXPECT_EQ(m->studyId, 249);
  // The rows: the start, then one per iteration, the error falling to the tolerance.
  ASSERT_GE(when->ErrorRows().size(), 2u);
  EXPECT_NEAR(when->VariedRows().front()[0], 1.0, 1e-12);
  EXPECT_LE(std::fabs(when->ErrorRows().back()[1]), 1e-10);
  T->ClearStudyMark();
}

// x(0.3 s) = 0.4960170286650366 m holds for k = 800 N/m (cos 6) and for other stiffnesses (cos is even
// and periodic); from 700 N/m Newton reaches 800.
TEST_F(BoundaryTaskTest, FindsTheStiffnessOfAGivenPosition) {
  ASSERT_NEAR(0.4 + 0.1 * std::cos(6.0), 0.4960170286650366, 1e-15);
  manager* m = Research(kModels + "command stiff = boundaryProblem(list(k), list(x), list(xTarget), A, R, iterations, swing);\n");
  ASSERT_NE(m, nullptr);
  auto* stiff = Find<BoundaryTask>(m, "stiff");
  ASSERT_TRUE(stiff->Execute(false)) << Desk();
  double k = 0;
  ASSERT_TRUE(Find<mvkBaseVariable>(m, "k")->GetCachedValue(&k));
  EXPECT_NEAR(k, 800, 1e-4);
  Find<mvkBaseVariable>(m, "k")->ClearStudyMark();
}

// An unreachable target fails with its messages; the parameters go back to their own values.
TEST_F(BoundaryTaskTest, UnreachableTargetFails) {
  manager* m = Research(kModels +
                        "scalar far = 2 [m];\n"
                        "scalar few = 5;\n"
                        "command never = boundaryProblem(list(k), list(x), list(far), A, R, few, swing);\n");
  ASSERT_NE(m, nullptr);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(Find<BoundaryTask>(m, "never")->Execute(false));
  EXPECT_EQ(Pending(5200, 54), 1) << Desk();
  EXPECT_FALSE(Find<mvkBaseVariable>(m, "k")->IsStudyMarked());
}

// Random starts: from 700 N/m the first solve is cut off by its limit of 3 iterations; the search over
// [300, 1500] and a second solve reach a stiffness whose position is the target.
TEST_F(BoundaryTaskTest, RandomStartsFollowAFailedSolve) {
  BoundaryTask::SetRandomSeed(250159);
  manager* m = Research(kModels +
                        "scalar three = 3;\n"
                        "scalar loose = 1e-7 [m];\n"
                        "command again = boundaryProblem(list(k), list(x), list(xTarget), loose, R, three, swing,"
                        " nRandPoints = 20, bottomBound = list(kLow), topBound = list(kHigh));\n");
  ASSERT_NE(m, nullptr);
  auto* again = Find<BoundaryTask>(m, "again");
  ASSERT_TRUE(again->Execute(false)) << Desk();
  BoundaryTask::SetRandomSeed(0);
  EXPECT_TRUE(again->UsedRandomStart());
  double k = 0;
  ASSERT_TRUE(Find<mvkBaseVariable>(m, "k")->GetCachedValue(&k));
  EXPECT_NEAR(0.4 + 0.1 * std::cos(std::sqrt(k / 2) * 0.3), 0.4960170286650366, 1e-7) << k;
  EXPECT_GE(k, 300);
  EXPECT_LE(k, 1500);
  Find<mvkBaseVariable>(m, "k")->ClearStudyMark();
}

// A logical condition is read at the end of each run: one that holds at the fall time T = 3 s lets the
// task succeed there; one that does not hold there makes it fail with its number. The same whether the
// project's objects are numbered (as a save or a journalled run leaves them) or not (just opened).
TEST_F(BoundaryTaskTest, LogicalConditionsAreReadAtTheEndOfTheRun) {
  struct Case {
    const char* logical;
    bool holds;
    bool numbered;
  } cases[] = {{"time > 2.5 [s]", true, false},
               {"height < 0.5 [m]; time < 3.5 [s]", true, false},
               {"time > 3.5 [s]", false, false},
               {"time > 2.5 [s]", true, true},
               {"time > 3.5 [s]", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.logical) + (c.numbered ? ", numbered" : ""));
    InstallTextObjectReader();
    velto::test::WriteFile(dir / "logical.vlr",
                           kModels + "command when = boundaryProblem(list(T), list(height), list(zero), A, R, iterations, fall);\n");
    manager* m = Open("logical.vlr");
    ASSERT_NE(m, nullptr);
    auto* when = Find<BoundaryTask>(m, "when");
    BoundaryTask::EditRecord edit = when->ReadEdit();
    edit.logical = c.logical;
    ASSERT_TRUE(when->ApplyEdit(edit, nullptr, nullptr)) << Desk();
    if (c.numbered) m->GetProject()->Renumber(true);
    velto::kernel_link::ResetModelClock();
    ASSERT_TRUE(m->GetProject()->Fixation(true, true)) << Desk();
    ASSERT_EQ(ListedObjects(when->GetParam(10)).size(), std::string(c.logical).find(';') == std::string::npos ? 1u : 2u);
    GetInfoDesk()->SetTop(0);
    EXPECT_EQ(when->Execute(false), c.holds) << Desk();
    auto* T = Find<mvkBaseVariable>(m, "T");
    if (c.holds) {
      double t = 0;
      ASSERT_TRUE(T->GetCachedValue(&t));
      EXPECT_NEAR(t, 3.0, 1e-9);
    } else {
      EXPECT_EQ(Pending(5200, 63), 1) << Desk();
      EXPECT_FALSE(T->IsStudyMarked());
    }
    T->ClearStudyMark();
    if (project* p = GetCurrentProject(); p && p->IsFixed()) p->GearUndo();
    CloseManager(m);
  }
}

TEST_F(BoundaryTaskTest, VerifyRefusesIncompleteTasks) {
  struct Case {
    const char* command;
    int number;
  } cases[] = {
      {"command bad = boundaryProblem(list(), list(height), list(zero), A, R, iterations, fall);", 43},
      {"command bad = boundaryProblem(list(T), list(), list(), A, R, iterations, fall);", 46},
      {"command bad = boundaryProblem(list(T), list(height), list(zero, zero), A, R, iterations, fall);", 44},
      {"command bad = boundaryProblem(list(T), list(height), list(T), A, R, iterations, fall);", 45},
      {"command bad = boundaryProblem(list(k), list(x), list(xTarget), A, R, iterations, swing,"
       " nRandPoints = 3, bottomBound = list(kLow, kLow), topBound = list(kHigh));", 70},
      {"command bad = boundaryProblem(list(k), list(x), list(xTarget), A, R, iterations, swing,"
       " nRandPoints = 3, bottomBound = list(T), topBound = list(kHigh));", 71},
      {"command bad = boundaryProblem(list(k), list(x), list(xTarget), A, R, iterations, swing,"
       " nRandPoints = 3, bottomBound = list(kHigh), topBound = list(kHigh));", 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    velto::test::WriteFile(dir / "bad.vlr", kModels + c.command + "\n");
    GetInfoDesk()->SetTop(0);
    manager* m = NewManager();
    EXPECT_FALSE(m->Open(Path("bad.vlr"), false, false));
    EXPECT_EQ(Pending(3000, c.number), 1) << Desk();
    CloseManager(m);
  }
}

TEST_F(BoundaryTaskTest, RestrictionsMeasureTheirViolation) {
  manager* m = Research(kModels + "scalar one = 1 [m];\nscalar three = 3 [m];\nscalar span = 2 [s];\n");
  ASSERT_NE(m, nullptr);
  mvkPassport* one = Find(m, "one");
  mvkPassport* three = Find(m, "three");
  mvkPassport* height = Find(m, "height");
  struct Case {
    mvkPassport* lower;
    mvkPassport* upper;
    double x, violation;
  } cases[] = {
      {one, three, 2, 0},      {one, three, 0.5, 0.5}, {one, three, 4, 1}, {one, three, 1, 0},
      {one, three, 3, 0},      {one, nullptr, 0, 1},   {one, nullptr, 5, 0}, {nullptr, three, 4, 1},
      {nullptr, three, -5, 0}, {one, one, 1, 0},       {one, one, 1.5, 0.5}, {nullptr, nullptr, 7, 0},
  };
  for (const Case& c : cases) {
    mvkRestriction r;
    r.SetParameter(0, height, false);
    if (c.lower) r.SetParameter(1, c.lower, false);
    if (c.upper) r.SetParameter(2, c.upper, false);
    EXPECT_TRUE(r.Verify()) << Desk();
    double v = -1;
    ASSERT_TRUE(r.Violation(c.x, &v));
    EXPECT_DOUBLE_EQ(v, c.violation) << c.x;
    r.SetParameter(0, nullptr, false);
    r.SetParameter(1, nullptr, false);
    r.SetParameter(2, nullptr, false);
  }
  struct Refusal {
    mvkPassport* lower;
    mvkPassport* upper;
    int number;
  } refusals[] = {{three, one, 73}, {Find(m, "span"), three, 74}};
  for (const Refusal& c : refusals) {
    GetInfoDesk()->SetTop(0);
    mvkRestriction r;
    r.SetParameter(0, height, false);
    r.SetParameter(1, c.lower, false);
    r.SetParameter(2, c.upper, false);
    EXPECT_FALSE(r.Verify());
    EXPECT_EQ(Pending(3000, c.number), 1) << Desk();
    r.SetParameter(0, nullptr, false);
    r.SetParameter(1, nullptr, false);
    r.SetParameter(2, nullptr, false);
  }
}

}  // namespace
