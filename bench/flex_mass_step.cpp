// The per-step mass work of a flexible body: its generalised mass matrix assembled at the current modal
// coordinates from the precomputed invariants (orders 1 and 2), inverted by block elimination, and
// multiplied by the velocity; and the whole right-hand side of the free body's equations of motion. The
// invariants are computed once per body and are not timed here.
//
// The Part's algebra sets the cost: order 1 is linear in the number of modes H for the 3x3 terms and
// quadratic for the 3xH modal terms of the coupling rows; order 2 adds H²/2 cross terms; the inverse
// forms its HxH modal block (H²). Nothing grows with the number of nodes. Run with H = 10 … 100 and read
// the exponent from the times of the order-2 rows.
#include "elements/flex/FlexDynamics.h"
#include "elements/flex/GenMass.h"

#include <benchmark/benchmark.h>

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

}  // namespace
