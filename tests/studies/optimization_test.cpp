// The coordinate search on functions with known optima, and the optimisation command on a falling ball
// whose optimum is known in closed form.
#include "studies/Optimization.h"
#include "tests/studies/StudyTestFixture.h"

#include "model/Variables.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using velto::studies::CoordinateSearch;
using velto::studies::SearchSettings;

// A criterion from a function; every point counted.
struct Counted {
  std::function<double(const std::vector<double>&)> f;
  std::function<bool(const std::vector<double>&)> fails = [](const std::vector<double>&) { return false; };
  int calls = 0;
  velto::studies::CriterionBatch Batch() {
    return [this](const std::vector<std::vector<double>>& points, bool) {
      std::vector<std::pair<bool, double>> out;
      for (const auto& x : points) {
        ++calls;
        out.emplace_back(!fails(x), fails(x) ? 0.0 : f(x));
      }
      return out;
    };
  }
};

SearchSettings Settings(std::vector<double> x0, std::vector<double> steps, double lo, double hi, int direction, int H,
                        int K = 100) {
  SearchSettings s;
  s.x0 = x0;
  s.steps = steps;
  s.lower.assign(x0.size(), lo);
  s.upper.assign(x0.size(), hi);
  s.direction = direction;
  s.halvingLimit = H;
  s.iterationLimit = K;
  return s;
}

TEST(CoordinateSearchTest, ReachesKnownOptima) {
  struct Case {
    const char* what;
    SearchSettings settings;
    std::function<double(const std::vector<double>&)> f;
    std::vector<double> optimum;
    double tolerance;
  } cases[] = {
      {"maximum of -(x-3)^2", Settings({0}, {1}, -10, 10, 1, 3),
       [](const auto& x) { return -(x[0] - 3) * (x[0] - 3); }, {3}, 0},
      {"maximum of -(x+3)^2, found backwards", Settings({0}, {1}, -10, 10, 1, 3),
       [](const auto& x) { return -(x[0] + 3) * (x[0] + 3); }, {-3}, 0},
      {"maximum of -((x-3)^2 + 2(y+1)^2)", Settings({0, 0}, {1, 1}, -10, 10, 1, 10),
       [](const auto& x) { return -((x[0] - 3) * (x[0] - 3) + 2 * (x[1] + 1) * (x[1] + 1)); }, {3, -1}, 0},
      // The absolute success threshold 1e-5 on the criterion limits the accuracy to about √1e-5.
      {"minimum of (x-0.3)^2 + (y-0.7)^2", Settings({0, 0}, {1, 1}, -10, 10, -1, 20),
       [](const auto& x) { return (x[0] - 0.3) * (x[0] - 0.3) + (x[1] - 0.7) * (x[1] - 0.7); }, {0.3, 0.7}, 5e-3},
      // The bound is reached only by a pattern move: a pattern point on a bound is evaluated.
      {"maximum of x on [0, 5]", Settings({0}, {1}, 0, 5, 1, 3), [](const auto& x) { return x[0]; }, {5}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Counted criterion{c.f};
    const auto r = CoordinateSearch(c.settings, criterion.Batch());
    EXPECT_EQ(r.result, 0);
    EXPECT_FALSE(r.iterationLimit);
    ASSERT_EQ(r.x.size(), c.optimum.size());
    for (std::size_t i = 0; i < r.x.size(); ++i) EXPECT_NEAR(r.x[i], c.optimum[i], c.tolerance) << i;
    EXPECT_EQ(r.best, c.f(r.x));
    EXPECT_EQ(r.evaluations, criterion.calls);
  }
  // An exploration point on a bound is not evaluated: from 0 with step 5 on [0, 5] nothing is tried.
  Counted linear{[](const auto& x) { return x[0]; }};
  const auto bound = CoordinateSearch(Settings({0}, {5}, 0, 5, 1, 0), linear.Batch());
  EXPECT_EQ(bound.x[0], 0);
  EXPECT_EQ(linear.calls, 1);
}

TEST(CoordinateSearchTest, LimitsFailuresAndStops) {
  Counted f{[](const auto& x) { return -(x[0] - 3) * (x[0] - 3); }};
  // No iterations: the start point only, and the limit is reported.
  auto r = CoordinateSearch(Settings({1}, {1}, -10, 10, 1, 3, 0), f.Batch());
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(r.iterationLimit);
  EXPECT_EQ(r.x[0], 1);
  EXPECT_EQ(f.calls, 1);
  // Improvements below 1e-5 are no success: from 3 + 1e-3 with step 1e-3 nothing is gained.
  f.calls = 0;
  r = CoordinateSearch(Settings({3.001}, {1e-3}, -10, 10, 1, 0), f.Batch());
  EXPECT_EQ(r.x[0], 3.001);
  // A start point that cannot be evaluated: a second evaluation that keeps its messages, result 1.
  Counted broken{[](const auto& x) { return x[0]; }, [](const auto&) { return true; }};
  r = CoordinateSearch(Settings({1}, {1}, -10, 10, 1, 3), broken.Batch());
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(broken.calls, 2);
  // Failed trial points are only rejected.
  Counted holes{[](const auto& x) { return -(x[0] - 3) * (x[0] - 3); }, [](const auto& x) { return x[0] == 2.5; }};
  r = CoordinateSearch(Settings({0}, {1}, -10, 10, 1, 3), holes.Batch());
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.x[0], 3);
  // A stop during the search.
  std::atomic<bool> stop{false};
  Counted stopping{[&](const auto& x) {
    stop = true;
    return -(x[0] - 3) * (x[0] - 3);
  }};
  auto s = Settings({0}, {1}, -10, 10, 1, 3);
  s.stop = &stop;
  r = CoordinateSearch(s, stopping.Batch());
  EXPECT_EQ(r.result, 1);
}

// The protocol: three lines per iteration, the criterion and parameters right-aligned.
TEST(CoordinateSearchTest, ProtocolRecordsEveryIteration) {
  velto::test::TempDir dir;
  Counted f{[](const auto& x) { return -(x[0] - 3) * (x[0] - 3); }};
  auto s = Settings({0}, {1}, -10, 10, 1, 3);
  s.protocolFile = kvstring((dir.path() / "run.opr").string());
  s.names = {"crit", "p"};
  const auto r = CoordinateSearch(s, f.Batch());
  const std::string text = velto::test::ReadFile(dir.path() / "run.opr");
  int lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines % 3, 0);
  EXPECT_GE(lines, 9);
  EXPECT_NE(text.find("              p  \n"), std::string::npos) << text;
  EXPECT_NE(text.find("0.0000000e+00    3.0000000e+00  \n"), std::string::npos) << text;
  EXPECT_EQ(r.x[0], 3);
}

// A ball of 2 kg falls from H = 4.5·g (in metres) under the gravity g; the integral of its height over the
// run, ∫₀ᵀ (H − g·t²/2) dt, is largest where the height is 0: T = √(2H/g) = 3 s.
const char* kFall =
    "scalar gAcc = 9.80665 [m/s2];\n"
    "scalar T = 1 [s];\n"
    "scalar Tlow = 0.1 [s];\n"
    "scalar Thigh = 10 [s];\n"
    "scalar Tstep = 1 [s];\n"
    "scalar halvings = 20;\n"
    "scalar limit = 100;\n"
    "vector down = vector(0, 0, -1);\n"
    "vector up = vector(0, 0, 1);\n"
    "gravity g = parallel(down, g = gAcc);\n"
    "body base = body();\n"
    "body ball = body();\n"
    "point o = point(0 [m], 0 [m], 0 [m]);\n"
    "point c = point(0 [m], 0 [m], 44.129925 [m]);\n"
    "solid sp = sphere(c, 0.1 [m], mass = 2 [kg]);\n"
    "body ball < (c, sp);\n"
    "set ground = base;\n"
    "sensor height = displacement(o, c, up);\n"
    "sensor area = integral(height);\n"
    "command fall = constRK4(T, 0.01 [s]);\n"
    "command best = optimizeCoord(maximum:, area, list(T), list(Tlow), list(Thigh), list(Tstep), halvings, limit,"
    " fall);\n";

class OptimizationTest : public velto::test::StudyTestFixture {};

TEST_F(OptimizationTest, FindsTheDurationOfTheLargestArea) {
  manager* m = Research(kFall);
  ASSERT_NE(m, nullptr);
  auto* best = Find<OptimizeCoord>(m, "best");
  ASSERT_NE(best, nullptr);
  ASSERT_TRUE(best->Verify()) << Desk();
  ASSERT_TRUE(best->Execute(false)) << Desk();
  ASSERT_EQ(best->GetOptimum().size(), 1u);
  EXPECT_NEAR(best->GetOptimum()[0], 3.0, 1e-6);
  const double H = 4.5 * 9.80665;
  EXPECT_NEAR(best->GetBestValue(), 3 * H - 9.80665 * 27 / 6, 1e-6);
  EXPECT_EQ(Pending(5200, 53), 1) << Desk();
  // The optimum stays in T as its study value; the model is prepared there.
  auto* T = Find<mvkBaseVariable>(m, "T");
  EXPECT_TRUE(T->IsStudyMarked());
  double t = 0;
  ASSERT_TRUE(T->GetCachedValue(&t));
  EXPECT_NEAR(t, 3.0, 1e-6);
  EXPECT_TRUE(m->GetProject()->IsFixed());
  EXPECT_EQ(m->studyId, 248);
  T->ClearStudyMark();
}

// A quadratic criterion of two scalars, −((p − 2.375)² + 2·(q + 1.25)²), has its maximum 0 at
// p = 2.375, q = −1.25; from (0, 0) with unit steps the halvings reach it. The criterion is a sensor of
// the scalars alone, read at the end of each run.
TEST_F(OptimizationTest, QuadraticCriterionReachesItsOptimum) {
  manager* m = Research(std::string(kFall) +
                        "scalar p = 0;\n"
                        "scalar q = 0;\n"
                        "scalar low = -10;\n"
                        "scalar high = 10;\n"
                        "scalar unit = 1;\n"
                        "sensor bowl = -((p - 2.375) * (p - 2.375) + 2 * (q + 1.25) * (q + 1.25));\n"
                        "command top = optimizeCoord(maximum:, bowl, list(p, q), list(low, low), list(high, high),"
                        " list(unit, unit), halvings, limit, fall);\n");
  ASSERT_NE(m, nullptr);
  auto* top = Find<OptimizeCoord>(m, "top");
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(top->Execute(false)) << Desk();
  ASSERT_EQ(top->GetOptimum().size(), 2u);
  EXPECT_NEAR(top->GetOptimum()[0], 2.375, 1e-6) << Desk();
  EXPECT_NEAR(top->GetOptimum()[1], -1.25, 1e-6);
  EXPECT_NEAR(top->GetBestValue(), 0.0, 1e-6);
  for (const char* name : {"p", "q"}) Find<mvkBaseVariable>(m, name)->ClearStudyMark();
}

TEST_F(OptimizationTest, VerifyRefusesWhatCannotBeSearched) {
  struct Case {
    const char* replace;
    const char* with;
    int group, number;
  } cases[] = {
      {"list(T), list(Tlow)", "list(), list(Tlow)", 3000, 16},
      {"list(Tlow), list(Thigh)", "list(Tlow, Tlow), list(Thigh)", 3000, 11},
      {"list(Tlow)", "list(Thigh)", 3000, 22},
      {"list(Thigh)", "list(Tlow)", 3000, 23},
      {"list(Tstep)", "list(gAcc)", 3000, 79},
      {"list(Tlow)", "list(gAcc)", 3000, 12},
      {"scalar halvings = 20;", "scalar halvings = -1;", 3000, 18},
      {"scalar limit = 100;", "scalar limit = 100 [s];", 3000, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with);
    std::string text = kFall;
    const std::size_t at = text.find(c.replace, text.find(c.replace[0] == 's' ? "scalar" : "command best"));
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(c.replace).size(), c.with);
    velto::test::WriteFile(dir / "bad.vlr", text);
    GetInfoDesk()->SetTop(0);
    manager* m = NewManager();
    EXPECT_FALSE(m->Open(Path("bad.vlr"), false, false));
    EXPECT_EQ(Pending(c.group, c.number), 1) << Desk();
    CloseManager(m);
  }
}

}  // namespace
