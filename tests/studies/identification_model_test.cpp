// Identification of a spring-mass-damper's stiffness and damping from a noisy record of its position,
// through the model: every sample is a run of the dynamics command to the sample's time, and the runs of
// a residual vector and of its difference quotients go to the study runner together.
#include "studies/LeastSquares.h"
#include "studies/StudyRuns.h"
#include "tests/studies/StudyTestFixture.h"

#include "experiments/Command.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

// A block of 2 kg held by a spring k and a damper c, released at rest 0.1 m beyond the free length 0.4 m.
const char* kOscillator =
    "scalar k = 700 [N/m];\n"
    "scalar c = 5 [N s/m];\n"
    "scalar T = 0.5 [s];\n"
    "body g = body();\n"
    "body b = body();\n"
    "point a = point(0 [m], 0 [m], 0 [m]);\n"
    "point p = point(0.5 [m], 0 [m], 0 [m]);\n"
    "vector ax = vector(1, 0, 0);\n"
    "solid ball = sphere(p, 0.05 [m], mass = 2 [kg]);\n"
    "body b < (p, ball);\n"
    "set ground = g;\n"
    "joint slide = translational(g, b, p, ax);\n"
    "force s = spring(g, a, b, p, k, s0 = 0.4 [m]);\n"
    "force d = damper(g, a, b, p, c);\n"
    "sensor x = displacement(a, p, ax);\n"
    "command swing = autoRKF5(T, 0.001 [s], 1e-8 [s], 0.01 [s], 1e-11, 1e-11);\n";

// The position of the true oscillator (k = 800 N/m, c = 8 N s/m, m = 2 kg): ω₀ = 20, ζω₀ = 2.
double Truth(double t) {
  const double wd = std::sqrt(396.0);
  return 0.4 + 0.1 * std::exp(-2 * t) * (std::cos(wd * t) + 2 / wd * std::sin(wd * t));
}

struct ModelRecord {
  velto::studies::StudyFunction function;
  std::vector<double> times, record;
  mvkIdentification* id = nullptr;
  int runs = 0;

  // The positions of the model at every sample time, for each parameter vector.
  bool Positions(const std::vector<std::vector<double>>& parameters, std::vector<std::vector<double>>& out) {
    std::vector<std::vector<double>> points;
    for (const auto& x : parameters)
      for (double t : times) points.push_back({x[0], x[1], t});
    const auto outcomes = velto::studies::GetStudyRunner().Run(function, points, nullptr);
    runs += static_cast<int>(outcomes.size());
    if (outcomes.size() != points.size()) return false;
    out.assign(parameters.size(), {});
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      if (!outcomes[i].ok) return false;
      out[i / times.size()].push_back(outcomes[i].outputs[0]);
    }
    return true;
  }
  static bool Residual(void* context, const NVector& x) {
    auto* r = static_cast<ModelRecord*>(context);
    std::vector<std::vector<double>> pos;
    if (!r->Positions({{x(0), x(1)}}, pos)) return false;
    r->id->ClearResiduals();
    for (std::size_t i = 0; i < r->times.size(); ++i) r->id->AppendResidual(r->record[i] - pos[0][i]);
    return true;
  }
  // Forward differences: the base point and one step in each parameter, in one series of runs.
  static bool Sensitivity(void* context, const NVector& x) {
    auto* r = static_cast<ModelRecord*>(context);
    const double hk = 1e-4 * std::fabs(x(0)) + 1e-6, hc = 1e-4 * std::fabs(x(1)) + 1e-6;
    std::vector<std::vector<double>> pos;
    if (!r->Positions({{x(0), x(1)}, {x(0) + hk, x(1)}, {x(0), x(1) + hc}}, pos)) return false;
    RMatrix a;
    for (std::size_t i = 0; i < r->times.size(); ++i) {
      const int row = static_cast<int>(i);
      a << 1;
      a.crtElem(row, 0);
      *a(a.nnM - 1) = -(pos[1][i] - pos[0][i]) / hk;
      a.crtElem(row, 1);
      *a(a.nnM - 1) = -(pos[2][i] - pos[0][i]) / hc;
    }
    r->id->SetA(a);
    return true;
  }
};

// Converged when the criterion changes by less than 1e-9 of itself.
int Converged(int, double criterion, int* done) {
  static double last = -1;
  static int calls = 0;
  ++calls;
  const bool same = last > 0 && std::fabs(last - criterion) <= 1e-9 * criterion;
  last = criterion;
  if (same || calls > 30) {
    last = -1;
    calls = 0;
    *done = same ? 1 : 0;
    return 0;
  }
  return 1;
}

class IdentificationModelTest : public velto::test::StudyTestFixture {};

TEST_F(IdentificationModelTest, RecoversStiffnessAndDampingWithinTheirErrors) {
  manager* m = Research(kOscillator);
  ASSERT_NE(m, nullptr);
  ModelRecord record;
  record.function.command = Find<mvkCommand>(m, "swing");
  record.function.inputs = {Find(m, "k"), Find(m, "c"), Find(m, "T")};
  record.function.outputs = {Find(m, "x")};
  // 25 samples to 0.5 s with a measurement noise of 1 mm.
  const double sigma = 1e-3;
  std::mt19937 gen(2024);
  std::normal_distribution<double> noise(0, sigma);
  for (int i = 1; i <= 25; ++i) {
    record.times.push_back(0.02 * i);
    record.record.push_back(Truth(0.02 * i) + noise(gen));
  }
  mvkIdentification id(0.0);
  record.id = &id;
  id.SetCallbacks(&record, &ModelRecord::Sensitivity, &ModelRecord::Residual);
  id.SetIterationFn(&Converged);
  NVector p, x0;
  for (std::size_t i = 0; i < record.times.size(); ++i) p.Append(sigma * sigma);
  x0.Append(700);
  x0.Append(5);
  id.SetP(p);
  id.SetX0(x0);
  ASSERT_TRUE(id.run()) << Desk();
  std::vector<double> errors;
  ASSERT_TRUE(id.StandardErrors(errors));
  ASSERT_EQ(errors.size(), 2u);
  // The estimates lie within three standard errors of the truth, and the errors are those of a good fit.
  EXPECT_NEAR(id.Xcur(0), 800, 3 * errors[0]) << errors[0];
  EXPECT_NEAR(id.Xcur(1), 8, 3 * errors[1]) << errors[1];
  EXPECT_LT(errors[0], 5);
  EXPECT_LT(errors[1], 0.5);
  // The weighted residual sum is about the number of samples less the parameters.
  EXPECT_GT(id.Scur, 23 * 0.3);
  EXPECT_LT(id.Scur, 23 * 2.0);
  EXPECT_GT(record.runs, 0);
  for (mvkPassport* scalar : record.function.inputs) dynamic_cast<mvkBaseVariable*>(scalar)->ClearStudyMark();
}

}  // namespace
