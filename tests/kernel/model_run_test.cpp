// Runs of the computational model with analytic answers: free fall, the torque-free body (Newton–Euler
// with its gyroscopic term and quaternion kinematics), the limits that end a run with a message, and
// the run machinery around the model (output steps, state number, stop request, failed frames).
#include "kernel/GearModel.h"
#include "kernel/Run.h"
#include "kernel/RunThread.h"
#include "model/Gravity.h"
#include "model/Storage.h"
#include "model/Transformer.h"
#include "model/Variables.h"
#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using velto::kernel::RunContext;
using velto::test::KernelStateGuard;

namespace {

constexpr double kRunG = 9.80665;

struct ConstantGravity : GravityBase {
  vector3 g{0.0, 0.0, -kRunG};
  vector3& GetAcceleration(const vector3&, vector3& out) override { return out = g; }
};

trans At(double x, double y, double z) {
  trans T;
  T.origin = vector3(x, y, z);
  return T;
}

Integrator RunMethod(int method, double step, double tol = 1e-10) {
  Integrator in;
  EXPECT_TRUE(in.SetParameters(method, 0.0, step, 1e-8, 0.1, tol, tol));
  return in;
}

// Runs the model from model time 0 to end.
bool RunModel(mvkGearModel& model, Integrator& in, double end, int outputInterval = 1, RunContext* out = nullptr) {
  velto::kernel_link::SetModelTime(0.0);
  velto::kernel_link::SetStateNumber(1.0);
  RunContext ctx;
  ctx.model = &model;
  ctx.integrator = &in;
  ctx.endTime = end;
  ctx.outputInterval = outputInterval;
  if (!velto::kernel::CheckRunRequest(ctx)) return false;
  const bool ok = velto::kernel::DynamicsRunProc(&ctx);
  if (out) *out = ctx;
  return ok;
}

class ModelRunTest : public ::testing::Test {
 protected:
  void SetUp() override { velto::kernel::InstallNullKernelShell(); }
  KernelStateGuard guard_;
  ConstantGravity gravity_;
};

}  // namespace

// A 1 kg body falls from rest at 10 m for 1 s: z = 5.096675 m, v = −g, exactly for RK4 and RKF; a
// project without gravity leaves it at rest.
TEST_F(ModelRunTest, FreeFall) {
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    mvkGearModel model;
    model.SetGravity(&gravity_);
    IAtom* atom = model.AddRigidAtom(nullptr, 1.0, vector3(0.1, 0.1, 0.1), At(1.0, 2.0, 10.0));
    ASSERT_NE(atom, nullptr);
    model.InitStateAssembler();
    Integrator in = RunMethod(method, 0.01, 1e-8);
    ASSERT_TRUE(RunModel(model, in, 1.0));
    EXPECT_NEAR(atom->GetOrigin().z, 5.096675, 1e-9);
    EXPECT_NEAR(atom->GetVelocity().z, -kRunG, 1e-9);
    EXPECT_NEAR(atom->GetAcceleration().z, -kRunG, 1e-12);
    EXPECT_EQ(atom->GetOrigin().x, 1.0);
    EXPECT_EQ(velto::kernel_link::GetModelTime(), 1.0);
  }
  mvkGearModel still;
  IAtom* atom = still.AddRigidAtom(nullptr, 1.0, vector3(0.1, 0.1, 0.1), At(0.0, 0.0, 10.0));
  still.InitStateAssembler();
  Integrator in = RunMethod(1, 0.1);
  ASSERT_TRUE(RunModel(still, in, 1.0));
  EXPECT_EQ(atom->GetOrigin().z, 10.0);
}

// Torque-free axisymmetric body I = diag(1, 1, 2), ω₀ = (1, 0, 2) in atom axes: ω = (cos 2t, sin 2t, 2);
// the world angular momentum (|L| = √17) and the kinetic energy 4.5 J stay constant, the quaternion
// unit.
TEST_F(ModelRunTest, TorqueFreeBody) {
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    mvkGearModel model;
    trans start = At(0.0, 0.0, 0.0);
    start.rotation = quaternion(0.8, 0.0, 0.6, 0.0).GetMatrix();  // any orientation
    IAtom* atom = model.AddRigidAtom(nullptr, 2.0, vector3(1.0, 1.0, 2.0), start, vector3(), vector3(1.0, 0.0, 2.0));
    ASSERT_NE(atom, nullptr);
    model.InitStateAssembler();
    auto momentum = [&] {
      const vector3& w = atom->GetOmegaLocal();
      return MxV(atom->GetRotation(), vector3(w.x, w.y, 2.0 * w.z));
    };
    auto energy = [&] {
      const vector3& w = atom->GetOmegaLocal();
      return 0.5 * (w.x * w.x + w.y * w.y + 2.0 * w.z * w.z);
    };
    const vector3 L0 = momentum();
    EXPECT_NEAR(EuclidNorm(L0), 4.123106, 1e-6);
    Integrator in = RunMethod(method, 1e-3, 1e-12);
    ASSERT_TRUE(RunModel(model, in, 1.0));
    const vector3& w = atom->GetOmegaLocal();
    EXPECT_NEAR(w.x, -0.416147, 1e-6);
    EXPECT_NEAR(w.y, 0.909297, 1e-6);
    EXPECT_NEAR(w.z, 2.0, 1e-12);
    EXPECT_LE(EuclidNorm(momentum() - L0), 1e-8);
    EXPECT_NEAR(energy(), 4.5, 1e-8);
    const quaternion& q = atom->GetQuaternion();
    const double norm = std::sqrt(q.q0 * q.q0 + q.q1 * q.q1 + q.q2 * q.q2 + q.q3 * q.q3);
    EXPECT_NEAR(norm, 1.0, 1e-12);
  }
}

// A velocity or an acceleration beyond its limit ends the run with false and its message naming the
// time; the atoms keep the last accepted (finite) state.
TEST_F(ModelRunTest, LimitsEndTheRun) {
  struct Case {
    vector3 g;
    vector3 v;
    int message;
  };
  for (const Case& c : {Case{vector3(0, 0, -1e9), vector3(), 72}, Case{vector3(), vector3(2e8, 0, 0), 71},
                        Case{vector3(0, 0, std::nan("")), vector3(), 72}}) {
    SCOPED_TRACE(c.message);
    ConstantGravity g;
    g.g = c.g;
    mvkGearModel model;
    model.SetGravity(&g);
    IAtom* atom = model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), At(0, 0, 0), c.v);
    model.InitStateAssembler();
    Integrator in = RunMethod(1, 0.01);
    const int before = GetInfoDesk()->GetCount();
    EXPECT_FALSE(RunModel(model, in, 1.0));
    ASSERT_GT(GetInfoDesk()->GetCount(), before);
    const auto m = GetInfoDesk()->GetPending(before);
    EXPECT_EQ(m.group, 5200);
    EXPECT_EQ(m.number, c.message);
    EXPECT_TRUE(std::isfinite(atom->GetOrigin().z));
    EXPECT_TRUE(std::isfinite(atom->GetVelocity().z));
  }
  // A mass below the minimum refuses the atom.
  mvkGearModel model;
  const int before = GetInfoDesk()->GetCount();
  EXPECT_EQ(model.AddRigidAtom(nullptr, 1e-12, vector3(1, 1, 1), At(0, 0, 0)), nullptr);
  ASSERT_EQ(GetInfoDesk()->GetCount(), before + 1);
  EXPECT_EQ(GetInfoDesk()->GetPending(before).number, 74);
  model.InitStateAssembler();
  EXPECT_EQ(model.GetStateAssembler(), nullptr) << "a model without state is empty";
}

// Output interval n over N accepted steps: ⌊N/n⌋ output steps (6030 and 6033 each), the last one at the
// end time when n divides N; the state number ends at 1 + N. Each output step's 6030 and 6033 are the
// latest broadcasts of one stretch; between output steps the run offers what it holds back ("."), and
// its end hands it over whatever the moment ("f"): with an output every 4th step "...[nd]" 25 times,
// then "f".
TEST_F(ModelRunTest, OutputStepsAndStateNumber) {
  std::vector<std::pair<UINT, WPARAM>> sent;
  std::vector<double> frameTimes;
  std::string heard;
  velto::kernel::KernelShell& shell = velto::kernel::GetKernelShell();
  shell.sendAll = [&](UINT m, WPARAM w, LPARAM) {
    sent.emplace_back(m, w);
    heard += m == 6030 ? "n" : m == 6033 ? "d" : "?";
  };
  shell.latestBroadcasts = [&](bool open) { heard += open ? "[" : "]"; };
  shell.handOverLatest = [&](bool force) { heard += force ? "f" : "."; };
  velto::kernel::GetRunHooks().writeJournalFrame = [&](double t) {
    frameTimes.push_back(t);
    return true;
  };
  mvkGearModel model;
  model.SetGravity(&gravity_);
  model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), At(0, 0, 0));
  model.InitStateAssembler();
  Integrator in = RunMethod(1, 0.01);
  RunContext ctx;
  ASSERT_TRUE(RunModel(model, in, 1.0, 4, &ctx));
  velto::kernel::GetRunHooks().writeJournalFrame = nullptr;
  EXPECT_EQ(ctx.acceptedSteps, 100);
  EXPECT_EQ(velto::kernel_link::GetStateNumber(), 101.0);
  ASSERT_EQ(frameTimes.size(), 25u);
  EXPECT_EQ(frameTimes.back(), 1.0);
  EXPECT_NEAR(frameTimes.front(), 0.04, 1e-12);
  ASSERT_EQ(sent.size(), 50u);
  EXPECT_EQ(sent[0].first, 6030u);
  EXPECT_EQ(sent[1], std::make_pair(UINT{6033}, WPARAM{4}));
  std::string expected;
  for (int k = 0; k < 25; ++k) expected += "...[nd]";
  EXPECT_EQ(heard, expected + "f");
}

// A stop request during a run ends it after the current step with success; a journal frame that cannot
// be written ends it with false.
TEST_F(ModelRunTest, StopAndFailedFrame) {
  mvkGearModel model;
  model.SetGravity(&gravity_);
  model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), At(0, 0, 0));
  model.InitStateAssembler();
  int frames = 0;
  velto::kernel::GetRunHooks().writeJournalFrame = [&](double) {
    if (++frames == 10) RequestStop();
    return true;
  };
  Integrator in = RunMethod(1, 0.01);
  RunContext ctx;
  EXPECT_TRUE(RunModel(model, in, 1.0, 1, &ctx));
  EXPECT_EQ(ctx.acceptedSteps, 10);
  EXPECT_FALSE(IsStopRequested(false));
  velto::kernel::GetRunHooks().writeJournalFrame = [&](double) { return false; };
  EXPECT_FALSE(RunModel(model, in, 1.0, 1, &ctx));
  EXPECT_EQ(ctx.acceptedSteps, 1);
  velto::kernel::GetRunHooks().writeJournalFrame = nullptr;
}

// The same run inline and on a worker thread gives bit-identical states.
TEST_F(ModelRunTest, InlineAndWorkerAreIdentical) {
  std::vector<double> finals[2];
  for (bool worker : {false, true}) {
    velto::kernel_link::SetMultithreaded(worker);
    velto::kernel_link::SetProgramState(2);
    mvkGearModel model;
    model.SetGravity(&gravity_);
    trans start = At(0, 0, 1);
    start.rotation = quaternion(0.6, 0.8, 0.0, 0.0).GetMatrix();
    model.AddRigidAtom(nullptr, 3.0, vector3(1.0, 2.0, 3.0), start, vector3(1, 0, 0), vector3(0.3, 2.0, 0.1));
    model.InitStateAssembler();
    Integrator in = RunMethod(2, 0.01, 1e-9);
    velto::kernel_link::SetModelTime(0.0);
    RunContext ctx;
    ctx.model = &model;
    ctx.integrator = &in;
    ctx.endTime = 2.0;
    mvkRunThread run(velto::kernel::DynamicsRunProc, &ctx, 0);
    EXPECT_EQ(run.IsMultithreadedRun(), worker);
    ASSERT_TRUE(run.Go(nullptr, true));
    model.GetStateAssembler()->GetState(finals[worker]);
  }
  ASSERT_EQ(finals[0].size(), finals[1].size());
  EXPECT_EQ(std::memcmp(finals[0].data(), finals[1].data(), finals[0].size() * sizeof(double)), 0);
}

namespace {

// A variable whose value is the model time, and one that keeps the history of its parameter 0.
class ClockVariable : public mvkBaseVariable {
 public:
  explicit ClockVariable(int parameterCount = 0) : mvkBaseVariable(115, 1, parameterCount) {}
  short GetDerivOrderByTime() override { return 0; }
  bool calc_value(double* out) override {
    *out = velto::kernel_link::GetModelTime();
    return true;
  }
  bool calc_dValue(double* out) override { return *out = 1.0, true; }
  bool calc_ddValue(double* out) override { return *out = 0.0, true; }
};

class HistoryVariable : public ClockVariable {
 public:
  HistoryVariable() : ClockVariable(1) {}
  bool UsesHistory() override { return true; }
  mvkStorage* GetStorage() override { return &history; }
  bool calc_value(double* out) override {
    *out = static_cast<double>(history.GetCount());
    return true;
  }
  mvkStorage history;
};

}  // namespace

// After every accepted step (never after a trial evaluation) a variable that uses a history appends
// (model time, its input's value) and is evaluated again; every variable keeps its step value.
TEST_F(ModelRunTest, HistoriesGrowAtAcceptedSteps) {
  velto::kernel_link::SetResearchProbe([] { return true; });
  ClockVariable clock;
  HistoryVariable delayed;
  delayed.SetParameter(0, &clock, false);
  mvkGearModel model;
  model.SetGravity(&gravity_);
  model.AddRigidAtom(nullptr, 1.0, vector3(1, 1, 1), At(0, 0, 0));
  model.AddVariable(&clock);
  model.AddVariable(&delayed);
  model.InitStateAssembler();
  Integrator in = RunMethod(2, 0.01, 1e-8);
  RunContext ctx;
  ASSERT_TRUE(RunModel(model, in, 0.5, 1, &ctx));
  ASSERT_EQ(static_cast<long>(delayed.history.GetCount()), ctx.acceptedSteps);
  EXPECT_EQ(delayed.history.GetTime(delayed.history.GetCount() - 1), 0.5);
  for (std::size_t i = 0; i < delayed.history.GetCount(); ++i)
    EXPECT_EQ(delayed.history.GetValue(i), delayed.history.GetTime(i)) << i;
  EXPECT_EQ(delayed.GetStepValue(), static_cast<double>(ctx.acceptedSteps));
  EXPECT_EQ(clock.GetStepValue(), 0.5);
  delayed.SetParameter(0, nullptr, false);
  velto::kernel_link::SetResearchProbe(nullptr);
}

namespace {

// Watches the height of an atom; each switch notes its time and lowers the level by `drop`.
struct DroppingLevel : mvkTransformer {
  DroppingLevel(IAtom* a, double level, double drop) : mvkTransformer(1, nullptr), atom(a), drop(drop) {
    SetValue(0, level);
  }
  bool IsWorking() override { return true; }
  bool GetValueTransformer(int, double* out) override {
    *out = atom->GetOrigin().z;
    return true;
  }
  bool DoSwitch() override {
    times.push_back(velto::kernel_link::GetModelTime());
    SetValue(0, GetLevel(0) - drop);
    return true;
  }
  IAtom* atom;
  double drop;
  std::vector<double> times;
};

}  // namespace

// A level moved by a switch holds for the rest of the run: a body falling from rest at 10 m passes
// 9 m at √(2/g) and then the lowered level 6 m at √(8/g).
TEST_F(ModelRunTest, SwitchMovesItsOwnLevel) {
  mvkGearModel model;
  model.SetGravity(&gravity_);
  IAtom* atom = model.AddRigidAtom(nullptr, 1.0, vector3(0.1, 0.1, 0.1), At(0.0, 0.0, 10.0));
  DroppingLevel watch(atom, 9.0, 3.0);
  model.AddTransformer(&watch);
  model.InitStateAssembler();
  Integrator in = RunMethod(2, 0.01, 1e-8);
  ASSERT_TRUE(RunModel(model, in, 1.0));
  ASSERT_EQ(watch.times.size(), 2u);
  EXPECT_NEAR(watch.times[0], std::sqrt(2.0 / kRunG), 0.01);
  EXPECT_NEAR(watch.times[1], std::sqrt(8.0 / kRunG), 0.01);
  model.RemoveTransformer(&watch);
}
