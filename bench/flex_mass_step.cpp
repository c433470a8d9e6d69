// The per-step mass work of a flexible body: its generalised mass matrix assembled at the current modal
// coordinates from the precomputed invariants (orders 1 and 2), inverted by block elimination, and
// multiplied by the velocity; and the whole right-hand side of the free body's equations of motion. The
// invariants are computed once per body and are not timed here.
//
// The Part's algebra sets the cost: order 1 is linear in the number of modes H for the 3x3 terms and
// quadratic for the 3xH modal terms of the coupling rows; order 2 adds H²/2 cross terms; the inverse
// forms its HxH modal block (H²). Nothing grows with the number of nodes. Run with H = 10 … 100 and read
// the exponent from the times of the order-2 rows.
//
// FlexAtomEvaluation is the flexible atom in the computational model: one evaluation of the model's
// right-hand side (state placed, node atoms moved with the modes, gravity, free accelerations) for a
// free flexible body of H modes with `nodes` node atoms (the points joints and forces attach to). Its
// cost is the mass algebra above plus O(nodes·H) for the node atoms; the counter "per_node_mode" (time
// per evaluation over nodes·H) must stay flat in the node count.
#include "elements/flex/FlexAtom.h"
#include "elements/flex/FlexDynamics.h"
#include "elements/flex/GenMass.h"
#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "model/Gravity.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace velto::flex;

namespace {

struct Body {
  FEMGenMassMatrixBlocks blocks;
  FEMGenMassMatrix M, inverse;
  std::vector<double> q, qdot;

  Body(int H, int nodes, int order) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<LumpedNode> lumped(static_cast<std::size_t>(nodes));
    double mass = 0;
    for (LumpedNode& n : lumped) {
      n.mass.m = 1.0;
      n.mass.J = smatrix(0.01, 0.01, 0.01);
      n.r = {10.0 * d(gen), d(gen), d(gen)};
      mass += n.mass.m;
    }
    // Small shapes keep the matrix regular.
    std::vector<std::vector<double>> shapes(static_cast<std::size_t>(H), std::vector<double>(6 * nodes));
    std::vector<const double*> ptrs;
    for (auto& s : shapes) {
      for (double& x : s) x = 0.01 * d(gen);
      ptrs.push_back(s.data());
    }
    ComputeInvariants(mass, lumped, H, ptrs.data(), order, blocks);
    M.Prepare(H, true, true);
    q.assign(static_cast<std::size_t>(H), 0.01);
    qdot.assign(static_cast<std::size_t>(H), 0.1);
  }
};

void FlexMassStep(benchmark::State& state) {
  const int H = static_cast<int>(state.range(0));
  const int order = static_cast<int>(state.range(1));
  Body body(H, 200, order);
  DVector g;
  vector3 f, t;
  for (auto _ : state) {
    body.blocks.AssembleAt(body.q.data(), order, body.M);
    body.M.Invert(body.inverse);
    body.M.MulVelocity({1, 0, 0}, {0, 0, 1}, body.qdot.data(), f, t, g);
    benchmark::DoNotOptimize(g.Data());
  }
  state.counters["modes"] = H;
}
BENCHMARK(FlexMassStep)->ArgsProduct({{10, 20, 50, 100}, {1, 2}});

// The same step for one H and growing node counts: the time must not change.
void FlexMassStepNodes(benchmark::State& state) {
  Body body(50, static_cast<int>(state.range(0)), 2);
  DVector g;
  vector3 f, t;
  for (auto _ : state) {
    body.blocks.AssembleAt(body.q.data(), 2, body.M);
    body.M.Invert(body.inverse);
    body.M.MulVelocity({1, 0, 0}, {0, 0, 1}, body.qdot.data(), f, t, g);
    benchmark::DoNotOptimize(g.Data());
  }
}
BENCHMARK(FlexMassStepNodes)->Arg(50)->Arg(500)->Arg(5000);

// The whole right-hand side of a free flexible body (mass matrix, inverse, gyroscopic and modal-rate
// terms, elastic forces), as the body's atom evaluates it once per evaluation of a step.
void FlexBodyAccelerations(benchmark::State& state) {
  const int H = static_cast<int>(state.range(0));
  Body body(H, 200, 2);
  DVector lambda, damping;
  lambda.Resize(static_cast<unsigned>(H));
  for (int i = 0; i < H; ++i) lambda[static_cast<unsigned>(i)] = 100.0 * (i + 1);
  FlexModalDynamics dyn;
  dyn.Take(body.blocks, lambda, damping, 2);
  std::vector<double> qddot(static_cast<std::size_t>(H));
  vector3 vdot, wdot;
  for (auto _ : state) {
    dyn.Accelerations({1, 0, 0}, {0, 0, 1}, body.q.data(), body.qdot.data(), {}, {}, nullptr, vdot, wdot, qddot.data());
    benchmark::DoNotOptimize(qddot.data());
  }
  state.counters["modes"] = H;
}
BENCHMARK(FlexBodyAccelerations)->Arg(10)->Arg(20)->Arg(50)->Arg(100);

struct Gravity : GravityBase {
  vector3& GetAcceleration(const vector3&, vector3& g) override { return g = vector3(0.0, 0.0, -9.80665); }
};

void FlexAtomEvaluation(benchmark::State& state) {
  const int H = static_cast<int>(state.range(0));
  const int nodes = static_cast<int>(state.range(1));
  velto::kernel::InstallNullKernelShell();
  Body body(H, 200, 2);
  DVector lambda, damping;
  lambda.Resize(static_cast<unsigned>(H));
  for (int i = 0; i < H; ++i) lambda[static_cast<unsigned>(i)] = 100.0 * (i + 1);
  auto dyn = std::make_unique<FlexModalDynamics>();
  dyn->Take(body.blocks, lambda, damping, 2);
  auto atom = std::make_unique<FlexCAtom>(std::move(dyn));
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (int k = 0; k < nodes; ++k) {
    std::vector<double> shapes(static_cast<std::size_t>(6 * H));
    for (double& x : shapes) x = 0.01 * d(gen);
    atom->AddNode(vector3(10.0 * d(gen), d(gen), d(gen)), std::move(shapes));
  }
  atom->SetModalState(body.q.data(), body.qdot.data());
  atom->SetVelocity(vector3(0.1, 0, 0), vector3(0, 0, 1));
  Gravity g;
  mvkGearModel model;
  model.SetGravity(&g);
  model.AddModalAtom(nullptr, std::move(atom));
  model.InitStateAssembler();
  std::vector<double> y, dy;
  model.GetStateAssembler()->GetState(y);
  dy.resize(y.size());
  double t = 0.0;
  for (auto _ : state) {
    // A new state each time (as every stage of a step is): the node atoms follow the modes.
    y[model.GetModalAtoms()[0]->modalIndex] += 1e-12;
    t += 1e-9;
    model.Derivatives(t, y.data(), dy.data());
    benchmark::DoNotOptimize(dy.data());
  }
  state.counters["modes"] = H;
  state.counters["per_node_mode"] = benchmark::Counter(static_cast<double>(state.iterations()) * nodes * H,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FlexAtomEvaluation)->ArgsProduct({{10, 20, 50, 100}, {2, 20, 200}})->Unit(benchmark::kMicrosecond);

}  // namespace
