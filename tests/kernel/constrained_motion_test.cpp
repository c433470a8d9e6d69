// Constrained motion against analytic answers: pendulum periods and rod force, energy and constraint
// drift with and without the corrections, a chain, the slider–crank (closed loop, plain and
// redundant), inconsistent rows, a rigid group, and the reuse of the reaction structure.
#include "kernel/Reactions.h"
#include "tests/kernel/ConstrainedTestSupport.h"
#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace velto::test;

namespace {

Integrator Method(int method, double step, double tol = 1e-10) {
  Integrator in;
  EXPECT_TRUE(in.SetParameters(method, 0.0, step, 1e-8, 0.05, tol, tol));
  return in;
}

// A bob of 1 kg on a massless rod of length L hinged about the world y axis at the origin, released at
// rest at angle θ₀ from the downward vertical (towards +x). Optionally a second hinge doubles the first
// (a redundant but consistent constraint).
struct Pendulum {
  DownGravity gravity;
  std::vector<std::unique_ptr<PairElement>> hinges;  // outlive the model that holds them
  mvkGearModel model;
  IAtom* bob = nullptr;
  double L;

  Pendulum(double theta0, double length, double inertia, bool doubled = false) : L(length) {
    model.SetGravity(&gravity);
    bob = model.AddRigidAtom(nullptr, 1.0, vector3(inertia, inertia, inertia),
                             Frame(vector3(L * std::sin(theta0), 0.0, -L * std::cos(theta0))));
    for (int k = 0; k < (doubled ? 2 : 1); ++k) {
      hinges.push_back(MakeHinge(&model.GetGround(), bob, vector3(), vector3(0, 1, 0)));
      model.AddElement(hinges.back().get());
    }
    model.InitStateAssembler();
  }
  // Angle from the downward vertical and the energy (kinetic + potential, 0 at the start's height 0).
  double Angle() const { return std::atan2(bob->GetOrigin().x, -bob->GetOrigin().z); }
  double Energy() const {
    const vector3& v = bob->GetVelocity();
    const vector3& w = bob->GetOmegaLocal();
    const vector3& I = bob->GetInertia();
    return 0.5 * VxV(v, v) + 0.5 * (I.x * w.x * w.x + I.y * w.y * w.y + I.z * w.z * w.z) +
           kGravity * bob->GetOrigin().z;
  }
};

// Times at which the bob passes the bottom (x changes sign), interpolated linearly within a step.
struct Crossings {
  std::vector<double> times;
  double lastT = 0.0, lastX = 0.0;
  bool first = true;
  void Record(double t, double x) {
    if (!first && lastX * x < 0.0) times.push_back(lastT + (t - lastT) * lastX / (lastX - x));
    first = false;
    lastT = t;
    lastX = x;
  }
};

class ConstrainedMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::kernel::InstallNullKernelShell();
    velto::kernel_link::SetModelTime(0.0);
    GetInfoDesk()->SetTop(0);
  }
  KernelStateGuard guard_;
};

int CountMessages(int group, int number) {
  int n = 0;
  for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
    const InfoDesk::Pending p = GetInfoDesk()->GetPending(i);
    n += p.group == group && p.number == number;
  }
  return n;
}

// The rows of the kept-factor tests: each element's errors and Jacobian brought up to date, and a
// right-hand side that differs from row to row.
struct KeptFactorRows : ReactionSolver::RowRhs {
  bool Prepare(KVCBase& e) override { return e.UpdatePositionErrors() && e.UpdateJacobian(); }
  double Value(KVCBase&, int row, double jg) override { return 0.1 * (row + 1) - jg; }
};

// Whether the reactions g, from a solver that may have kept its factors, are bit for bit those a new
// solver finds by the same solve.
template <class Solve>
bool SameAsNewSolver(const std::vector<strength>& g, Solve& solve) {
  ReactionSolver fresh(ReactionSolver::AllRows);
  const std::vector<strength> f = solve(fresh, false);
  return g.size() == f.size() && std::memcmp(g.data(), f.data(), g.size() * sizeof(strength)) == 0;
}

// n links of 1 kg and length l with the given principal inertias, hinged end to end about the world y
// axis from the ground, lying along x.
void AddHingedChain(mvkGearModel& model, std::vector<std::unique_ptr<PairElement>>& hinges, int n, double l,
                    const vector3& inertia) {
  IAtom* previous = &model.GetGround();
  for (int i = 0; i < n; ++i) {
    IAtom* link = model.AddRigidAtom(nullptr, 1.0, inertia, Frame(vector3(l * i + l / 2, 0, 0)));
    hinges.push_back(MakeHinge(previous, link, vector3(l * i, 0, 0), vector3(0, 1, 0)));
    model.AddElement(hinges.back().get());
    previous = link;
  }
  model.InitStateAssembler();
}

}  // namespace

// Small and large swings of the simple pendulum (L = 1 m): T = 2π√(L/g) = 2.0064093 s at θ₀ = 0.01 rad
// (also under automatic Newmark and Park) and T = 4√(L/g)·K(sin π/4) = 2.3682463 s at θ₀ = π/2; the rod force at the bottom of the large swing is
// 3mg = 29.41995 N (the hinge's node reaction on the bob). A uniform rod of 1 m pinned at one end swings
// with T = 2π√(2L/3g) = 1.6382263 s.
TEST_F(ConstrainedMotion, PendulumPeriodsAndRodForce) {
  struct Case {
    double theta0, period;
    int method;
    double step;
  };
  for (const Case& c : {Case{0.01, 2.0064093 * (1.0 + 0.01 * 0.01 / 16.0), 1, 1e-3}, Case{0.01, 2.0064093 * (1.0 + 0.01 * 0.01 / 16.0), 2, 1e-3},
                        Case{0.01, 2.0064093 * (1.0 + 0.01 * 0.01 / 16.0), 4, 1e-3}, Case{0.01, 2.0064093 * (1.0 + 0.01 * 0.01 / 16.0), 6, 1e-3},
                        Case{kvPI / 2, 2.3682463, 1, 1e-3}, Case{kvPI / 2, 2.3682463, 2, 1e-3}}) {
    SCOPED_TRACE(testing::Message() << c.theta0 << " method " << c.method);
    velto::kernel_link::SetModelTime(0.0);
    Pendulum p(c.theta0, 1.0, 1e-6);
    Integrator in = Method(c.method, c.step, 1e-10);
    Crossings cross;
    double force = 0.0, best = 1.0;
    ASSERT_EQ(StepModel(p.model, in, 2.5,
                        [&](double t) {
                          cross.Record(t, p.bob->GetOrigin().x);
                          if (std::fabs(p.Angle()) < best) {
                            best = std::fabs(p.Angle());
                            force = p.hinges[0]->NodeReaction(1).force.z;
                          }
                        }),
              0);
    ASSERT_GE(cross.times.size(), 2u);
    EXPECT_NEAR(2.0 * (cross.times[1] - cross.times[0]), c.period, 1e-4);
    if (c.theta0 > 1.0) { EXPECT_NEAR(force, 3.0 * kGravity * std::cos(best) - 0.0, 1e-4 * 3.0 * kGravity); }
  }
  // The physical pendulum: a uniform rod (m = 1 kg, I = mL²/12 about its centre) hinged at one end.
  velto::kernel_link::SetModelTime(0.0);
  DownGravity gravity;
  std::unique_ptr<PairElement> hinge;
  mvkGearModel model;
  model.SetGravity(&gravity);
  const double theta0 = 0.01;
  IAtom* rod = model.AddRigidAtom(nullptr, 1.0, vector3(1.0 / 12, 1.0 / 12, 1e-6),
                                  Frame(vector3(0.5 * std::sin(theta0), 0.0, -0.5 * std::cos(theta0)),
                                        REPundo(0.0, -theta0, 0.0)));
  hinge = MakeHinge(&model.GetGround(), rod, vector3(), vector3(0, 1, 0));
  model.AddElement(hinge.get());
  model.InitStateAssembler();
  Integrator in = Method(2, 1e-3, 1e-10);
  Crossings cross;
  ASSERT_EQ(StepModel(model, in, 2.0, [&](double t) { cross.Record(t, rod->GetOrigin().x); }), 0);
  ASSERT_GE(cross.times.size(), 2u);
  EXPECT_NEAR(2.0 * (cross.times[1] - cross.times[0]), 1.6382263 * (1.0 + theta0 * theta0 / 16.0), 1e-4);
}

// The large swing over 20 s with both corrections (RKF 1e-8): the energy holds to 1e-6 of mgL and the
// constraint errors stay within E2amc_PosPrec and E2amc_VelPrec at every accepted step.
TEST_F(ConstrainedMotion, EnergyAndErrorsWithCorrections) {
  Pendulum p(kvPI / 2, 1.0, 1e-6);
  Integrator in = Method(2, 1e-3, 1e-8);
  const double e0 = p.Energy();
  double drift = 0.0, worstPos = 0.0, worstVel = 0.0;
  ASSERT_EQ(StepModel(p.model, in, 20.0,
                      [&](double) {
                        drift = std::max(drift, std::fabs(p.Energy() - e0));
                        worstPos = std::max(worstPos, std::max(p.model.GetMaxPosErrorA(), p.model.GetMaxPosErrorB()));
                        worstVel = std::max(worstVel, std::max(p.model.GetMaxVelErrorA(), p.model.GetMaxVelErrorB()));
                      }),
            0);
  EXPECT_LE(drift / kGravity, 1e-6);
  EXPECT_LE(worstPos, 1e-5);
  EXPECT_LE(worstVel, 1e-5);
  EXPECT_EQ(p.model.GetReactionSolver()->PatternBuilds(), 1);
}

// Corrections off, RK4 h = 1e-3, the bob started with a small velocity along the rod (2e-5 m/s, a
// velocity error the rows do not remove by themselves): the stabilisation alone keeps the errors bounded
// (no growth from the first 10 s to the next, at most 1e-4); without it the position error grows
// linearly to at least ten times the stabilised one. A breach of the allowed errors with a correction
// off is a warning given once per run, not a failure.
TEST_F(ConstrainedMotion, DriftBoundedByStabilisation) {
  double stabilised = 0.0;
  for (bool stabilise : {true, false}) {
    SCOPED_TRACE(stabilise);
    velto::kernel_link::SetModelTime(0.0);
    GetInfoDesk()->SetTop(0);
    Pendulum p(kvPI / 2, 1.0, 1e-6);
    p.bob->SetVelocity(vector3(2e-5, 0, 0), vector3());
    p.model.corrPos = p.model.corrVel = false;
    p.model.stabilise = stabilise;
    Integrator in = Method(1, 1e-3);
    double first = 0.0, second = 0.0, last = 0.0;
    ASSERT_EQ(StepModel(p.model, in, 20.0,
                        [&](double t) {
                          const double e = std::max(p.model.GetMaxPosErrorA(), p.model.GetMaxPosErrorB());
                          (t <= 10.0 ? first : second) = std::max(t <= 10.0 ? first : second, e);
                          last = e;
                        }),
              0);
    EXPECT_EQ(CountMessages(5200, 82), 1);  // the starting velocity error
    if (stabilise) {
      EXPECT_LE(second, 2.0 * first);
      EXPECT_LE(second, 1e-4);
      EXPECT_EQ(CountMessages(5200, 81), 0);
      stabilised = last;
    } else {
      EXPECT_GE(last, 10.0 * stabilised);
      EXPECT_NEAR(last, 20.0 * 2e-5, 1e-5);
      EXPECT_EQ(CountMessages(5200, 81), 1);
    }
  }
}

// A doubled hinge is redundant but consistent: the run goes on, the motion is the plain pendulum's, the
// reaction system's residual stays below 1e-9 and the two hinges share the rod force.
TEST_F(ConstrainedMotion, RedundantHingeRuns) {
  Pendulum single(kvPI / 2, 1.0, 1e-6);
  Integrator in1 = Method(2, 1e-3, 1e-9);
  ASSERT_EQ(StepModel(single.model, in1, 1.0), 0);
  velto::kernel_link::SetModelTime(0.0);
  Pendulum doubled(kvPI / 2, 1.0, 1e-6, true);
  Integrator in2 = Method(2, 1e-3, 1e-9);
  double residual = 0.0;
  ASSERT_EQ(StepModel(doubled.model, in2, 1.0,
                      [&](double) { residual = std::max(residual, doubled.model.GetReactionSolver()->Residual()); }),
            0);
  EXPECT_LE(residual, 1e-9);
  EXPECT_NEAR(doubled.Angle(), single.Angle(), 1e-7);
  const vector3 total = doubled.hinges[0]->NodeReaction(1).force + doubled.hinges[1]->NodeReaction(1).force;
  EXPECT_LE(EuclidNorm(total - single.hinges[0]->NodeReaction(1).force), 1e-6);
}

// Rows that contradict each other (the same point held at two accelerations) fail the evaluation with
// code 4 and desk message (5200, 73).
TEST_F(ConstrainedMotion, InconsistentRowsFail) {
  std::unique_ptr<PairElement> contra;
  Pendulum p(0.3, 1.0, 1e-6);
  contra = MakeBall(&p.model.GetGround(), p.bob, p.bob->GetOrigin());
  contra->acc = [](PairElement& c) {
    PointAccTerms(c, 0, 0, 1);
    c.ownAccTerms.v[0] = 1.0;  // demands another acceleration of the bob than the hinge allows
  };
  p.model.AddElement(contra.get());
  std::vector<double> y;
  p.model.GetStateAssembler()->GetState(y);
  EXPECT_EQ(p.model.Evaluate(0.0, y.data()), Integrator::kReactions);
  EXPECT_EQ(CountMessages(5200, 73), 1);
  // The message gives the time at which the rows contradict each other.
  GetInfoDesk()->SetTop(0);
  EXPECT_EQ(p.model.Evaluate(0.5, y.data()), Integrator::kReactions);
  ASSERT_EQ(CountMessages(5200, 73), 1);
  EXPECT_EQ(GetInfoDesk()->GetPending(GetInfoDesk()->GetCount() - 1).args[1].ToUtf8(), "0.5");
  // Switched off, the contradiction is gone and the structure is made again.
  contra->SwitchOff();
  EXPECT_EQ(p.model.Evaluate(0.0, y.data()), 0);
}

// A chain of N links hinged end to end swings under gravity: energy and constraint errors hold, and the
// reaction structure is made once.
TEST_F(ConstrainedMotion, ChainConservesEnergy) {
  const int n = 10;
  DownGravity gravity;
  std::vector<std::unique_ptr<PairElement>> hinges;
  mvkGearModel model;
  model.SetGravity(&gravity);
  const double l = 0.2;
  AddHingedChain(model, hinges, n, l, vector3(l * l / 12, l * l / 12, 1e-4));
  auto energy = [&] {
    double e = 0.0;
    for (int i = 0; i < model.GetAtomCount(); ++i) {
      const IAtom& a = *model.GetAtom(i);
      const vector3& v = a.GetVelocity();
      const vector3& w = a.GetOmegaLocal();
      const vector3& I = a.GetInertia();
      e += 0.5 * a.GetMass() * VxV(v, v) + 0.5 * (I.x * w.x * w.x + I.y * w.y * w.y + I.z * w.z * w.z) +
           a.GetMass() * kGravity * a.GetOrigin().z;
    }
    return e;
  };
  const double e0 = energy();
  Integrator in = Method(2, 1e-3, 1e-8);
  double drift = 0.0;
  ASSERT_EQ(StepModel(model, in, 1.0, [&](double) { drift = std::max(drift, std::fabs(energy() - e0)); }), 0);
  const double scale = n * kGravity * n * l / 2;  // the order of the potential energy released
  EXPECT_LE(drift / scale, 1e-6);
  EXPECT_LE(model.GetMaxPosErrorA(), 1e-5);
  EXPECT_EQ(model.GetReactionSolver()->PatternBuilds(), 1);
  EXPECT_EQ(model.GetReactionSolver()->BlockCount(), n);
}

// A long chain of beads (links of 0.1 m, 1 kg, principal inertias 1e-9 kg·m²) hinged end to end about y
// from the ground: out of its plane it is held rigid, a cantilever whose effective inertia about the
// ground hinge is some 3e13 times a bead's. A factorisation that took the ground hinge's rows last met
// that ratio in their pivot, judged the rows redundant and solved a regularised matrix that needed
// refinement; taken first, every pivot weighs a hinge against about one bead. The first step's solves
// must meet their limit at once, with a tenth of it to spare.
TEST_F(ConstrainedMotion, LongChainSolvesWithoutRegularisation) {
  const int n = 200;
  DownGravity gravity;
  std::vector<std::unique_ptr<PairElement>> hinges;
  mvkGearModel model;
  model.SetGravity(&gravity);
  AddHingedChain(model, hinges, n, 0.1, vector3(1e-9, 1e-9, 1e-9));
  Integrator in = Method(1, 1e-4);
  int worstPasses = 0;
  double worstResidual = 0.0;
  ASSERT_EQ(StepModel(model, in, 1e-4, [&](double) {
              const ReactionSolver& s = *model.GetReactionSolver();
              worstPasses = std::max(worstPasses, s.RefinementPasses());
              worstResidual = std::max(worstResidual, s.Residual() / s.ResidualLimit());
            }),
            0);
  const ReactionSolver& solver = *model.GetReactionSolver();
  EXPECT_FALSE(solver.ProvedRedundant());
  EXPECT_EQ(worstPasses, 0);
  EXPECT_LE(worstResidual, 0.1);
}

// The evaluation after an accepted step serves as the first stage of the next one: a run that forgets
// it after every step makes every stage afresh and must reach bit for bit the same state. Afterwards, at
// a kept evaluation, everything that may change its result makes Derivatives evaluate again.
TEST_F(ConstrainedMotion, EvaluationAfterAStepServesTheNextStage) {
  struct Chain3 {
    DownGravity gravity;
    std::vector<std::unique_ptr<PairElement>> hinges;
    mvkGearModel model;
    Chain3() {
      model.SetGravity(&gravity);
      AddHingedChain(model, hinges, 3, 0.1, vector3(1e-3, 1e-3, 1e-4));
    }
    std::vector<double> State() const {
      std::vector<double> y;
      model.GetStateAssembler()->GetState(y);
      return y;
    }
  };
  Chain3 kept, fresh;
  Integrator in1 = Method(2, 1e-3, 1e-8), in2 = Method(2, 1e-3, 1e-8);
  ASSERT_EQ(StepModel(kept.model, in1, 0.5), 0);
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_EQ(StepModel(fresh.model, in2, 0.5, [&](double) { fresh.model.ForgetEvaluation(); }), 0);
  EXPECT_GT(kept.model.GetReusedEvaluationCount(), in1.GetStepCount() / 2);
  EXPECT_EQ(fresh.model.GetReusedEvaluationCount(), 0);
  EXPECT_EQ(in1.GetStepCount(), in2.GetStepCount());
  EXPECT_EQ(kept.State(), fresh.State());

  struct Case {
    const char* what;
    std::function<void(Chain3&, double&)> change;  // may change the time asked
    bool reused;
  };
  const Case cases[] = {
      {"nothing", [](Chain3&, double&) {}, true},
      {"an atom moved", [](Chain3& c, double&) { c.model.GetAtom(1)->SetPosition(Frame(vector3(0.2, 0, 0.01))); }, false},
      {"another time", [](Chain3&, double& t) { t += 1e-3; }, false},
      {"a step that lengthens the stabilisation period", [](Chain3& c, double&) { c.model.StepInUse(1.0); }, false},
      {"the structure changed", [](Chain3& c, double&) { c.model.ResetStructure(); }, false},
      {"a switching element", [](Chain3& c, double&) { c.hinges[2]->kvcFlags |= KVC_SWITCHING; }, false},
      {"a correction", [](Chain3& c, double& t) {
         std::vector<double> y = c.State();
         c.model.Correct(t, y.data());
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chain3 chain;
    std::vector<double> y = chain.State(), dy0(y.size()), dy(y.size());
    y[7 * 3 + 6 * 2 + 4] = 2.0;  // the last link turns
    chain.model.StepInUse(1e-3);
    ASSERT_EQ(chain.model.Evaluate(0.0, y.data()), 0);
    double t = 0.0;
    c.change(chain, t);
    ASSERT_EQ(chain.model.Derivatives(t, y.data(), dy.data()), 0);
    EXPECT_EQ(chain.model.GetReusedEvaluationCount(), c.reused ? 1 : 0);
    chain.model.ForgetEvaluation();
    ASSERT_EQ(chain.model.Derivatives(t, y.data(), dy0.data()), 0);
    EXPECT_EQ(dy, dy0);
  }
}

// A trial that the step control rejects is repeated from the same state with a smaller step: it takes its
// first stage from the rejected trial, unless the step changes what an evaluation makes (here the
// stabilisation period, which follows every step when stabT is short). Either way the run reaches bit
// for bit the state and the steps of a model that evaluates every first stage again.
TEST_F(ConstrainedMotion, RepeatedTrialTakesTheFirstStageOfTheRejectedOne) {
  struct EveryStage : mvkGearModel {
    unsigned long DerivativesMark(double) override { return 0; }
  };
  struct Case {
    const char* what;
    double stabT;
    bool taken;
  };
  const Case cases[] = {{"the period does not follow the step", 0.1, true},
                        {"the period follows the step", 1e-4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    velto::kernel_link::SetModelTime(0.0);
    DownGravity gravity;
    std::vector<std::unique_ptr<PairElement>> hinges, again;
    mvkGearModel model;
    EveryStage every;
    for (mvkGearModel* m : {&model, static_cast<mvkGearModel*>(&every)}) {
      m->SetGravity(&gravity);
      AddHingedChain(*m, m == &model ? hinges : again, 3, 0.1, vector3(1e-3, 1e-3, 1e-4));
      m->stabT = c.stabT;
    }
    Integrator in1 = Method(2, 1e-3, 1e-9), in2 = Method(2, 1e-3, 1e-9);
    ASSERT_EQ(StepModel(model, in1, 0.1), 0);
    velto::kernel_link::SetModelTime(0.0);
    ASSERT_EQ(StepModel(every, in2, 0.1), 0);
    ASSERT_GT(in2.GetRejectionCount(), 0);
    EXPECT_EQ(in1.GetStepCount(), in2.GetStepCount());
    EXPECT_EQ(in1.GetRejectionCount(), in2.GetRejectionCount());
    if (c.taken)
      EXPECT_EQ(in1.GetEvaluationCount() + in2.GetRejectionCount(), in2.GetEvaluationCount());
    else
      EXPECT_EQ(in1.GetEvaluationCount(), in2.GetEvaluationCount());
    std::vector<double> y1, y2;
    model.GetStateAssembler()->GetState(y1);
    every.GetStateAssembler()->GetState(y2);
    EXPECT_EQ(y1, y2);
  }
}

// The residual a solve reports (its largest scaled residual, or where the bound the factors give of it
// meets a tenth of the limit, that bound) is never below the residual of the multipliers it found,
// measured here in extended precision: chains of hinges of even and of very uneven links, with small
// and large right-hand sides. Along a long chain the multipliers of the middle hinges, which hold the
// rest, are some hundred times those of the ends: the bound of every row fails, the ends' blocks meet a
// tenth of the limit by their own bounds and only the middle's residuals are formed; the reported
// residual is then those bounds, which must not fall below the residual of the rows they stand for.
TEST_F(ConstrainedMotion, ReportedResidualBoundsTheResidualOfTheMultipliers) {
  struct ScaledRows : ReactionSolver::RowRhs {
    double size = 1.0;
    bool Prepare(KVCBase& e) override { return e.UpdatePositionErrors() && e.UpdateJacobian(); }
    double Value(KVCBase&, int row, double jg) override { return size * 0.1 * (row + 1) - jg; }
  };
  struct Case {
    const char* what;
    double lightMass;  // of the last link
    double size;
    int n;        // links
    double goal;  // the solve's precision
  };
  const Case cases[] = {{"even links", 2.0, 1.0, 6, 1e-10},
                        {"even links, large right-hand side", 2.0, 1e6, 6, 1e-10},
                        {"a light last link", 1e-7, 1.0, 6, 1e-10},
                        {"a light last link, large right-hand side", 1e-7, 1e6, 6, 1e-10},
                        {"a long chain", 2.0, 1.0, 40, 4e-9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = c.n;
    std::vector<std::unique_ptr<IAtom>> atoms;
    for (int i = 0; i < n; ++i) {
      atoms.push_back(std::make_unique<IAtom>(i + 1 == n ? c.lightMass : 2.0 + i, vector3(0.5, 1.0 + i, 4.0)));
      atoms[i]->positionIndex = 7 * i;
      atoms[i]->SetPosition(Frame(vector3(i, 0.0, 0.0), REPundo(0.1 * i, 0.0, 0.0)));
    }
    std::vector<std::unique_ptr<PairElement>> hinges;
    std::vector<KVCBase*> elements;
    for (int i = 0; i + 1 < n; ++i) {
      hinges.push_back(MakeHinge(atoms[i].get(), atoms[i + 1].get(), vector3(i + 0.5, 0.0, 0.0), vector3(0, 1, 0)));
      elements.push_back(hinges.back().get());
    }
    ScaledRows rhs;
    rhs.size = c.size;
    ReactionSolver solver(ReactionSolver::AllRows);
    solver.Prepare(elements, n);
    std::vector<strength> g(n);
    ASSERT_TRUE(solver.Solve(g, rhs, c.goal, true));
    // W·Jᵀ·λ per atom and the rows' residuals, all in extended precision.
    using Wide = long double;
    std::vector<std::array<Wide, 6>> response(n, std::array<Wide, 6>{});
    const auto parts = [](const strength& s) {
      return std::array<Wide, 6>{s.force.x, s.force.y, s.force.z, s.moment.x, s.moment.y, s.moment.z};
    };
    for (KVCBase* e : elements)
      for (int k = 0; k < e->NodeCount(); ++k) {
        const ConstraintNode& node = e->Node(k);
        const std::array<Wide, 6> w = parts(node.atom->ResponseWeights());
        for (int r = 0; r < e->RowCount(); ++r) {
          const std::array<Wide, 6> row = parts(node.GeneralisedRow(r));
          for (int j = 0; j < 6; ++j) response[node.AtomNumber()][j] += row[j] * w[j] * Wide(e->reactions.v[r]);
        }
      }
    Wide worst = 0;
    for (KVCBase* e : elements)
      for (int r = 0; r < e->RowCount(); ++r) {
        Wide made = 0;
        for (int k = 0; k < e->NodeCount(); ++k) {
          const ConstraintNode& node = e->Node(k);
          const std::array<Wide, 6> row = parts(node.GeneralisedRow(r));
          for (int j = 0; j < 6; ++j) made += row[j] * response[node.AtomNumber()][j];
        }
        const Wide residual = (Wide(c.size * 0.1 * (r + 1)) - made) / std::sqrt(Wide(e->rowDiagonal.v[r]));
        worst = std::max(worst, residual < 0 ? -residual : residual);
      }
    EXPECT_LE(worst, std::max(Wide(solver.Residual()), Wide(1e-6 * solver.ResidualLimit())));
    EXPECT_LE(solver.Residual(), solver.ResidualLimit());
  }
}

// After a correction the elements' passes and the four error maxima of the corrected state serve the
// evaluation there and the accepted step; what differs from that state (velocities, time, a position)
// has its passes made afresh. Each case must give bit for bit the derivatives and maxima of an
// evaluation that makes every pass afresh. The crank's drive makes the errors depend on time.
TEST_F(ConstrainedMotion, CorrectedStateServesItsPasses) {
  struct Crank {
    DownGravity gravity;
    std::unique_ptr<PairElement> pivot, drive, pin;
    mvkGearModel model;
    Crank() {
      model.SetGravity(&gravity);
      const vector3 y(0, 1, 0);
      IAtom* crank = model.AddRigidAtom(nullptr, 1.0, vector3(1e-3, 1e-3, 1e-3), Frame(vector3(0.05, 0, 0)),
                                        vector3(0, 0, -0.5), vector3(0, 10, 0));
      IAtom* link = model.AddRigidAtom(nullptr, 1.0, vector3(1e-3, 1e-3, 1e-3), Frame(vector3(0.15, 0, 0)),
                                       vector3(0, 0, -1.5), vector3(0, 10, 0));
      pivot = MakeHinge(&model.GetGround(), crank, vector3(), y);
      drive = MakeDrive(&model.GetGround(), crank, vector3(), y, 10.0);
      pin = MakeHinge(crank, link, vector3(0.1, 0, 0), y);
      for (PairElement* e : {pivot.get(), drive.get(), pin.get()}) model.AddElement(e);
      model.InitStateAssembler();
    }
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<double>&, double&)> change;
  };
  const int linkX = 7, linkVz = 14 + 6 + 2;
  const Case cases[] = {
      {"the corrected state", [](std::vector<double>&, double&) {}},
      {"new velocities", [&](std::vector<double>& y, double&) { y[linkVz] += 1e-3; }},
      {"another time", [](std::vector<double>&, double& t) { t += 1e-4; }},
      {"a moved atom", [&](std::vector<double>& y, double&) { y[linkX] += 1e-6; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Crank m;
    std::vector<double> y;
    m.model.GetStateAssembler()->GetState(y);
    // Off the constraints, so that both corrections act; 10 ms into the drive's motion.
    y[linkX + 2] += 1e-5;
    y[linkVz] += 1e-3;
    double t = 0.01;
    velto::kernel_link::SetModelTime(t);
    m.model.StepInUse(1e-3);
    ASSERT_TRUE(m.model.CheckTrial(t, y.data(), 1e-3));
    ASSERT_EQ(m.model.Correct(t, y.data()), 0);
    c.change(y, t);
    ASSERT_EQ(m.model.Evaluate(t, y.data()), 0);
    m.model.AcceptStep();
    const double kept[4] = {m.model.GetMaxPosErrorA(), m.model.GetMaxPosErrorB(), m.model.GetMaxVelErrorA(),
                            m.model.GetMaxVelErrorB()};
    std::vector<double> dy(y.size()), dy0(y.size());
    ASSERT_EQ(m.model.Derivatives(t, y.data(), dy.data()), 0);
    m.model.ForgetEvaluation();
    ASSERT_EQ(m.model.Derivatives(t, y.data(), dy0.data()), 0);
    EXPECT_EQ(dy, dy0);
    m.model.UpdateErrorMaxima();
    EXPECT_EQ(kept[0], m.model.GetMaxPosErrorA());
    EXPECT_EQ(kept[1], m.model.GetMaxPosErrorB());
    EXPECT_EQ(kept[2], m.model.GetMaxVelErrorA());
    EXPECT_EQ(kept[3], m.model.GetMaxVelErrorB());
  }
}

// A solve that kept its rows lets a later solve keep its factors only while the rows and the atoms'
// masses are those it factorised: the answers are bit for bit those of a new solver when the rows are
// made again at the same positions, after a body turned, and after a mass changed.
TEST_F(ConstrainedMotion, KeptFactorsFollowTheRows) {
  IAtom a(2.0, {0.5, 1.0, 4.0}), b(4.0, {1.0, 2.0, 0.25});
  a.positionIndex = 0;
  b.positionIndex = 7;
  a.SetPosition(Frame(vector3(0.0, 0.0, 0.0)));
  b.SetPosition(Frame(vector3(1.0, 0.0, 0.0), REPundo(0.1, 0.0, 0.0)));
  auto hinge = MakeHinge(&a, &b, vector3(0.5, 0.0, 0.0), vector3(0, 1, 0));
  KeptFactorRows rhs;
  const std::vector<KVCBase*> elements{hinge.get()};
  const auto solve = [&](ReactionSolver& s, bool keep) {
    std::vector<strength> g{strength({0.0, 0.0, -9.8}, {0.1, 0.0, 0.0}), strength({0.0, 0.0, -9.8}, {})};
    s.Prepare(elements, 2);
    EXPECT_TRUE(s.Solve(g, rhs, 1e-10, true, keep));
    return g;
  };
  const auto asNew = [&](const std::vector<strength>& g) { return SameAsNewSolver(g, solve); };
  ReactionSolver kept(ReactionSolver::AllRows);
  solve(kept, true);
  hinge->ResetState();
  EXPECT_TRUE(asNew(solve(kept, false)));
  solve(kept, true);
  b.SetPosition(Frame(vector3(1.0, 0.0, 0.0), REPundo(0.3, 0.0, 0.0)));
  hinge->ResetState();
  EXPECT_TRUE(asNew(solve(kept, false)));
  solve(kept, true);
  b.SetMass(5.0, {1.0, 2.0, 0.25});
  EXPECT_TRUE(asNew(solve(kept, false)));
}

// The same along a chain of three hinges, where a solve that meets changed rows at one element no longer
// watches the rows of the elements after it: whichever end of the chain turns, a solve that kept its
// rows there lets the next solve at those positions keep its factors, and every answer is bit for bit
// that of a new solver.
TEST_F(ConstrainedMotion, KeptFactorsFollowTheRowsAlongAChain) {
  for (int turned = 0; turned < 4; turned += 3) {
    SCOPED_TRACE(turned);
    std::vector<std::unique_ptr<IAtom>> atoms;
    for (int i = 0; i < 4; ++i) {
      atoms.push_back(std::make_unique<IAtom>(2.0 + i, vector3(0.5, 1.0 + i, 4.0)));
      atoms[i]->positionIndex = 7 * i;
      atoms[i]->SetPosition(Frame(vector3(i, 0.0, 0.0), REPundo(0.1 * i, 0.0, 0.0)));
    }
    std::vector<std::unique_ptr<PairElement>> hinges;
    std::vector<KVCBase*> elements;
    for (int i = 0; i < 3; ++i) {
      hinges.push_back(MakeHinge(atoms[i].get(), atoms[i + 1].get(), vector3(i + 0.5, 0.0, 0.0), vector3(0, 1, 0)));
      elements.push_back(hinges.back().get());
    }
    KeptFactorRows rhs;
    const auto reset = [&] {
      for (auto& h : hinges) h->ResetState();
    };
    const auto solve = [&](ReactionSolver& s, bool keep) {
      std::vector<strength> g;
      for (int i = 0; i < 4; ++i) g.push_back(strength({0.0, 0.0, -9.8}, {0.1 * i, 0.0, 0.0}));
      s.Prepare(elements, 4);
      EXPECT_TRUE(s.Solve(g, rhs, 1e-10, true, keep));
      return g;
    };
    const auto asNew = [&](const std::vector<strength>& g) { return SameAsNewSolver(g, solve); };
    ReactionSolver kept(ReactionSolver::AllRows);
    solve(kept, true);
    atoms[turned]->SetPosition(Frame(vector3(turned, 0.0, 0.0), REPundo(0.4, 0.0, 0.0)));
    reset();
    EXPECT_TRUE(asNew(solve(kept, false)));
    reset();
    solve(kept, true);
    reset();
    EXPECT_TRUE(asNew(solve(kept, false)));
    atoms[3 - turned]->SetPosition(Frame(vector3(3 - turned, 0.0, 0.0), REPundo(-0.2, 0.0, 0.0)));
    reset();
    EXPECT_TRUE(asNew(solve(kept, false)));
  }
}

// A correction that meets an element refusing its pass fails with its code and message: the positions'
// when the Jacobian is refused, the velocities' when the velocity errors are (with the position
// correction on, which measures them at its final positions, and off).
TEST_F(ConstrainedMotion, RefusedPassFailsItsCorrection) {
  struct Case {
    const char* what;
    bool positions, refuseJacobian;
    int code, message;
  };
  const Case cases[] = {
      {"Jacobian refused", true, true, Integrator::kPositionCorrection, 75},
      {"velocity errors refused", true, false, Integrator::kVelocityCorrection, 76},
      {"velocity errors refused, positions not corrected", false, false, Integrator::kVelocityCorrection, 76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetInfoDesk()->SetTop(0);
    Pendulum p(0.3, 1.0, 1e-3);
    std::vector<double> y;
    p.model.GetStateAssembler()->GetState(y);
    y[2] += 1e-4;  // off the constraint in position and velocity
    y[7 + 0] += 1e-3;
    p.model.corrPos = c.positions;
    (c.refuseJacobian ? p.hinges[0]->jacobianAnswer : p.hinges[0]->velocityAnswer) = false;
    EXPECT_EQ(p.model.Correct(0.0, y.data()), c.code);
    EXPECT_EQ(CountMessages(5200, c.message), 1);
    EXPECT_EQ(GetInfoDesk()->GetCount(), 1);
  }
}

// Slider–crank: crank r = 0.1 m turned by an ideal drive φ = 10t about z, rod l = 0.4 m, slider on the x
// axis: x = r cos φ + √(l² − r² sin²φ); at φ = 60°: x = 0.4405125 m, v = −0.9769086 m/s. The rod meets the
// slider by a point joint free in z (two rows: a determinate loop) or by a full point joint (a third,
// redundant row); both give the same kinematics.
TEST_F(ConstrainedMotion, SliderCrank) {
  for (bool redundant : {false, true}) {
    SCOPED_TRACE(redundant);
    velto::kernel_link::SetModelTime(0.0);
    std::unique_ptr<PairElement> pivot, drive, pin, ball, guide;
    mvkGearModel model;
    const double r = 0.1, l = 0.4, rate = 10.0;
    IAtom* crank = model.AddRigidAtom(nullptr, 1.0, vector3(1e-3, 1e-3, 1e-3), Frame(vector3(r / 2, 0, 0)),
                                      vector3(0, rate * r / 2, 0), vector3(0, 0, rate));
    IAtom* rod = model.AddRigidAtom(nullptr, 1.0, vector3(1e-3, 1e-2, 1e-2), Frame(vector3(r + l / 2, 0, 0)),
                                    vector3(0, rate * r / 2, 0), vector3(0, 0, -rate * r / l));
    IAtom* slider = model.AddRigidAtom(nullptr, 1.0, vector3(1e-3, 1e-3, 1e-3), Frame(vector3(r + l, 0, 0)));
    GroundAtom& ground = model.GetGround();
    const vector3 z(0, 0, 1);
    pivot = MakeHinge(&ground, crank, vector3(), z);
    drive = MakeDrive(&ground, crank, vector3(), z, rate);
    pin = MakeHinge(crank, rod, vector3(r, 0, 0), z);
    ball = MakeBall(rod, slider, vector3(r + l, 0, 0));
    if (!redundant) ball->DisableRow(2);
    guide = MakeSlider(&ground, slider, vector3(r + l, 0, 0), vector3(1, 0, 0));
    for (PairElement* e : {pivot.get(), drive.get(), pin.get(), ball.get(), guide.get()}) model.AddElement(e);
    model.InitStateAssembler();
    Integrator in = Method(2, 1e-3, 1e-10);
    double residual = 0.0;
    // The run ends exactly at φ = 60°.
    ASSERT_EQ(StepModel(model, in, kvPI / 3 / rate,
                        [&](double) { residual = std::max(residual, model.GetReactionSolver()->Residual()); }),
              0);
    EXPECT_NEAR(slider->GetOrigin().x, 0.4405125, 1e-6);
    EXPECT_NEAR(slider->GetVelocity().x, -0.9769086, 1e-6);
    EXPECT_LE(residual, 1e-9);
  }
}

// A rigid group: three bodies held together by rigid links fall and tumble as one body; their relative
// poses stay within 1e-9.
TEST_F(ConstrainedMotion, RigidGroupMovesAsOne) {
  DownGravity gravity;
  std::unique_ptr<PairElement> ab, ac;
  mvkGearModel model;
  model.SetGravity(&gravity);
  IAtom* a = model.AddRigidAtom(nullptr, 1.0, vector3(0.1, 0.2, 0.3), Frame(vector3(0, 0, 0)), vector3(1, 0, 0),
                                vector3(0.3, -0.2, 1.0));
  IAtom* b = model.AddRigidAtom(nullptr, 2.0, vector3(0.2, 0.2, 0.1), Frame(vector3(0.5, 0, 0), REPundo(0.3, 0, 0)));
  IAtom* c = model.AddRigidAtom(nullptr, 0.5, vector3(0.05, 0.1, 0.1), Frame(vector3(0, 0.4, 0.1)));
  // Velocities consistent with one rigid motion (v + ω × r for each centre).
  const vector3 w = MxV(a->GetRotation(), a->GetOmegaLocal());
  for (IAtom* x : {b, c})
    x->SetVelocity(a->GetVelocity() + VvV(w, x->GetOrigin() - a->GetOrigin()), VxM(w, x->GetRotation()));
  ab = MakeWeld(a, b, vector3(0.25, 0, 0));
  ac = MakeWeld(a, c, vector3(0, 0.2, 0.05));
  model.AddElement(ab.get());
  model.AddElement(ac.get());
  model.InitStateAssembler();
  const trans relB = iAxA(a->GetTrans(), b->GetTrans());
  const trans relC = iAxA(a->GetTrans(), c->GetTrans());
  Integrator in = Method(2, 1e-3, 1e-10);
  ASSERT_EQ(StepModel(model, in, 1.0), 0);
  for (auto [x, rel] : {std::pair{b, relB}, std::pair{c, relC}}) {
    const trans now = iAxA(a->GetTrans(), x->GetTrans());
    EXPECT_LE(EuclidNorm(now.origin - rel.origin), 1e-9);
    EXPECT_LE(EuclidNorm(REPdo(iAxA(now.rotation, rel.rotation))), 1e-9);
  }
}

namespace {

// The slider–crank of the SliderCrank test without its drive, at rest in its design position (φ = 0),
// for the assembly tests. Rows of targets are added by the tests.
struct Mechanism {
  std::vector<std::unique_ptr<PairElement>> joints;
  mvkGearModel model;
  IAtom *crank, *rod, *slider;
  static constexpr double r = 0.1, l = 0.4;

  explicit Mechanism(double rodLength = l) {
    crank = model.AddRigidAtom(nullptr, 1.0, vector3(1e-3, 1e-3, 1e-3), Frame(vector3(r / 2, 0, 0)));
    rod = model.AddRigidAtom(nullptr, 1.0, vector3(1e-3, 1e-2, 1e-2), Frame(vector3(r + l / 2, 0, 0)));
    slider = model.AddRigidAtom(nullptr, 1.0, vector3(1e-3, 1e-3, 1e-3), Frame(vector3(r + l, 0, 0)));
    const vector3 z(0, 0, 1);
    joints.push_back(MakeHinge(&model.GetGround(), crank, vector3(), z));
    joints.push_back(MakeHinge(crank, rod, vector3(r, 0, 0), z));
    // The rod's far end, rodLength from the pin (the design places it at l).
    joints.push_back(MakeBall(rod, slider, vector3(r + rodLength, 0, 0)));
    joints.back()->DisableRow(2);
    joints.push_back(MakeSlider(&model.GetGround(), slider, vector3(r + l, 0, 0), vector3(1, 0, 0)));
    for (auto& j : joints) model.AddElement(j.get());
    model.InitStateAssembler();
  }
  double CrankAngle() const { return std::atan2(crank->GetOrigin().y, crank->GetOrigin().x); }
};

// A position target: the crank's turn about z from the ground equals angle (a condition row at level 0).
std::unique_ptr<PairElement> AngleTarget(Mechanism& m, double angle) {
  auto t = MakeDrive(&m.model.GetGround(), m.crank, vector3(), vector3(0, 0, 1), 0.0);
  t->pos = [angle](PairElement& c) {
    AxisPosErrorAngle(c, 0, 0, c.NodeAxis(0, 0), 1, 1);
    c.posErrors.v[0] = std::remainder(c.posErrors.v[0] - angle, 2.0 * kvPI);
  };
  t->kvcFlags = KVC_ENABLED | KVC_REACTIONS | KVC_POSITION_ROWS;
  return t;
}

}  // namespace

// Position assembly of the slider–crank with a crank-angle target of 60°, every body started 0.05 m and
// 0.2 rad away from its design place: x = 0.4405125 m, errors down to NLT_goalPrec.
TEST_F(ConstrainedMotion, PositionAssemblyReachesTarget) {
  Mechanism m;
  auto target = AngleTarget(m, kvPI / 3);  // placed at the design position, like every node
  for (IAtom* a : {m.crank, m.rod, m.slider})
    a->SetPosition(Frame(a->GetOrigin() + vector3(0.05, -0.05, 0.05), REPundo(0.2, -0.1, 0.2)));
  ASSERT_TRUE(m.model.PrepareLevel(0));
  m.model.SetPositionTargets({target.get()});
  AssemblyResult result;
  ASSERT_TRUE(m.model.SolvePositions(result, 1.0));
  EXPECT_TRUE(result.converged);
  EXPECT_LE(result.passes, m.model.maxIterations);
  EXPECT_LE(std::max(result.maxErrorA, result.maxErrorB), 1e-10);
  EXPECT_NEAR(m.slider->GetOrigin().x, 0.4405125, 1e-6);
  EXPECT_NEAR(m.CrankAngle(), kvPI / 3, 1e-9);
  m.model.ReleaseTargets();
  EXPECT_EQ(target->GetModel(), nullptr);
}

// A rod too short for the slider's line (its end 0.3 m off the guide in z): the assembly misses, tells the
// worst element, and the precision question decides (no answer installed: the assembly fails).
TEST_F(ConstrainedMotion, PositionAssemblyUnreachable) {
  Mechanism m;
  auto lift = MakeBall(m.rod, m.slider, vector3(Mechanism::r + Mechanism::l, 0, 0));
  lift->pos = [](PairElement& c) {
    PointPosError(c, 0, 0, 1);
    c.posErrors.v[2] -= 0.3;  // the slider would have to leave its guide
  };
  lift->kvcFlags = KVC_ENABLED | KVC_REACTIONS | KVC_POSITION_ROWS;
  m.model.SetPositionTargets({lift.get()});
  AssemblyResult result;
  EXPECT_FALSE(m.model.SolvePositions(result, 1.0));
  EXPECT_FALSE(result.converged);
  EXPECT_GT(result.maxErrorA, 1e-5);
  EXPECT_NE(result.worst, nullptr);
  EXPECT_TRUE(m.model.AskPrecision(result));
  int asked = 0;
  velto::kernel::GetKernelShell().askPositionPrecision = [&](const AssemblyResult& r) {
    ++asked;
    return r.maxErrorA > 1.0;  // "go on" for a small miss
  };
  EXPECT_FALSE(m.model.AskPrecision(result));
  EXPECT_EQ(asked, 1);
  m.model.ReleaseTargets();
}

// Velocity assembly with the slider's velocity along x prescribed to 1 m/s at φ = 60° (a velocity-level
// target): the crank turns at ω = v / (dx/dφ), dx/dφ = −r sin φ − r² sin φ cos φ / √(l² − r² sin² φ).
TEST_F(ConstrainedMotion, VelocityAssembly) {
  Mechanism m;
  auto angle = AngleTarget(m, kvPI / 3);
  m.model.SetPositionTargets({angle.get()});
  AssemblyResult result;
  ASSERT_TRUE(m.model.SolvePositions(result, 1.0));
  ASSERT_TRUE(m.model.PrepareLevel(1));
  m.model.ReleaseTargets();
  auto speed = MakeSlider(&m.model.GetGround(), m.slider, m.slider->GetOrigin(), vector3(1, 0, 0));
  speed->Allocate(2, 1);
  speed->Node(0).atom = &m.model.GetGround();
  speed->Node(1).atom = m.slider;
  speed->SetNodeTrans(0, Frame(m.slider->GetOrigin()));
  speed->SetNodeTrans(1, Frame(m.slider->GetOrigin()));
  speed->RowFlags(0) = ROW_ACTIVE | ROW_CLASS_A | ROW_VELOCITY_LEVEL;
  speed->kvcFlags = KVC_ENABLED | KVC_REACTIONS | KVC_VELOCITY_ROWS;
  speed->pos = [](PairElement&) {};
  speed->jacobian = [](PairElement& c) {
    CompleteRows(c, 0, 0, 1);
    c.Node(0).worldRow[0] = strength(vector3(-1, 0, 0), vector3());
    c.Node(1).worldRow[0] = strength(vector3(1, 0, 0), vector3());
    CompleteRows(c, 0, 0, 1);
  };
  speed->vel = [](PairElement& c) { c.velErrors.v[0] = c.Node(1).velocity.x - c.Node(0).velocity.x - 1.0; };
  speed->acc = [](PairElement&) {};
  m.model.SetVelocityTargets({speed.get()});
  ASSERT_TRUE(m.model.SolveVelocities(result));
  EXPECT_LE(std::max(result.maxErrorA, result.maxErrorB), 1e-9);
  const double r = Mechanism::r, l = Mechanism::l, phi = kvPI / 3;
  const double dxdphi = -r * std::sin(phi) - r * r * std::sin(phi) * std::cos(phi) / std::sqrt(l * l - r * r * std::sin(phi) * std::sin(phi));
  EXPECT_NEAR(m.slider->GetVelocity().x, 1.0, 1e-9);
  EXPECT_NEAR(m.crank->GetOmega().z, 1.0 / dxdphi, 1e-9);
  m.model.ReleaseTargets();
  ASSERT_TRUE(m.model.PrepareLevel(2));
}

namespace {

// Every node's Σ world row·λ over the element's active rows, from its rows and reactions as they stand:
// the sums a reaction solve's sweep made at the solve.
std::vector<strength> SumsOfTheRows(const std::vector<std::unique_ptr<PairElement>>& elements) {
  std::vector<strength> sums;
  for (const auto& e : elements)
    for (int k = 0; k < e->NodeCount(); ++k) {
      double s[6] = {};
      for (int r = 0; r < e->RowCount(); ++r) {
        if (!e->IsRowActive(r)) continue;
        const strength& w = e->Node(k).worldRow[r];
        const double parts[6] = {w.force.x, w.force.y, w.force.z, w.moment.x, w.moment.y, w.moment.z};
        for (int c = 0; c < 6; ++c) s[c] += parts[c] * e->reactions.v[r];
      }
      sums.push_back(strength({s[0], s[1], s[2]}, {s[3], s[4], s[5]}));
    }
  return sums;
}

bool SameBits(const strength& a, const strength& b) { return std::memcmp(&a, &b, sizeof(strength)) == 0; }
bool SameValues(const strength& a, const strength& b) {
  return a.force.x == b.force.x && a.force.y == b.force.y && a.force.z == b.force.z && a.moment.x == b.moment.x &&
         a.moment.y == b.moment.y && a.moment.z == b.moment.z;
}

}  // namespace

// The node reactions of a reaction solve are made when first read, from the rows and reactions of that
// solve: whatever happened since (the position correction of a step, which makes the rows again at the
// corrected state; a correction of its own; a row switched off; reactions applied again by the
// switching iteration, then the rows made again), a reader gets bit for bit the sums taken at the solve, and through the node
// forces their values; after a reset that zeroes the node forces it gets zero.
TEST_F(ConstrainedMotion, NodeReactionsAreThoseOfTheirSolve) {
  // A chain of three links, the last one turning out of the plane, whose model takes the sums at the
  // step's last solve as the correction starts.
  struct Recording : mvkGearModel {
    std::function<void()> atCorrect;
    int Correct(double t, double* y) override {
      if (atCorrect) atCorrect();
      return mvkGearModel::Correct(t, y);
    }
  };
  struct Chain {
    DownGravity gravity;
    std::vector<std::unique_ptr<PairElement>> hinges;
    Recording model;
    Chain() {
      model.SetGravity(&gravity);
      AddHingedChain(model, hinges, 3, 0.1, vector3(1e-3, 2e-3, 1e-4));
    }
  };
  struct Case {
    const char* what;
    bool switching;
    // What follows the evaluation; it may take the sums afresh at a later solve.
    std::function<void(Chain&, std::vector<double>& y, std::vector<strength>& sums)> then;
    bool rowsMoved;  // the rows are no longer those of the solve
    bool zero;
    bool nodeForces;  // read through the node forces
  };
  const Case cases[] = {
      {"a step, read after its position correction", false,
       [](Chain& c, std::vector<double>& y, std::vector<strength>& sums) {
         Integrator in = Method(1, 1e-2);
         c.model.atCorrect = [&] { sums = SumsOfTheRows(c.hinges); };
         double t = 0.0;
         ASSERT_EQ(in.step1(c.model, t, y, 1.0), 0);
       },
       true, false, false},
      {"reactions applied again by the switching iteration, then a position correction", true,
       [](Chain& c, std::vector<double>& y, std::vector<strength>&) {
         c.model.corrVel = false;
         y[7 * 2 + 2] += 1e-3;
         ASSERT_EQ(c.model.Correct(0.0, y.data()), 0);
       },
       true, false, true},
      {"a correction of displaced positions", false,
       [](Chain& c, std::vector<double>& y, std::vector<strength>&) {
         y[7 * 2 + 2] += 1e-3;
         ASSERT_EQ(c.model.Correct(0.0, y.data()), 0);
       },
       true, false, true},
      {"a row switched off", false,
       [](Chain& c, std::vector<double>&, std::vector<strength>&) { c.hinges[1]->DisableRow(0); }, true, false,
       false},
      {"a reset of the node forces", false,
       [](Chain& c, std::vector<double>&, std::vector<strength>&) { ASSERT_EQ(c.model.ComputeElementForces(), 0); },
       false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    velto::kernel_link::SetModelTime(0.0);
    Chain chain;
    if (c.switching) chain.hinges[2]->kvcFlags |= KVC_SWITCHING;
    std::vector<double> y;
    chain.model.GetStateAssembler()->GetState(y);
    y[7 * 3 + 6 * 2 + 3] = 3.0;  // the last link turns about x and y
    y[7 * 3 + 6 * 2 + 4] = 2.0;
    chain.model.StepInUse(1e-2);
    ASSERT_EQ(chain.model.Evaluate(0.0, y.data()), 0);
    std::vector<strength> sums = SumsOfTheRows(chain.hinges);
    ASSERT_NO_FATAL_FAILURE(c.then(chain, y, sums));
    // (A make from the rows as they stand now would differ.)
    if (c.rowsMoved) {
      const std::vector<strength> now = SumsOfTheRows(chain.hinges);
      bool differ = false;
      for (std::size_t i = 0; i < sums.size(); ++i) differ = differ || !SameBits(now[i], sums[i]);
      EXPECT_TRUE(differ);
    }
    std::size_t i = 0;
    for (const auto& h : chain.hinges)
      for (int k = 0; k < h->NodeCount(); ++k, ++i) {
        const strength expected = c.zero ? strength() : sums[i];
        if (c.nodeForces) {
          // (A hinge applies no force of its own.)
          EXPECT_TRUE(SameValues(h->nodeForceSKP(k), expected)) << i;
        } else {
          EXPECT_TRUE(SameBits(h->NodeReaction(k), expected)) << i;
        }
        if (!c.zero) {
          EXPECT_GT(EuclidNorm(expected.force), 0.1) << i;
        }
      }
  }
}
