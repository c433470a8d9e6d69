// Cost of the kernel's right-hand side for N free rigid bodies under gravity (spinning, so the
// gyroscopic and quaternion terms work), and of whole Runge–Kutta–Fehlberg steps. The counter
// "per_body_eval" is the time of one evaluation divided by N: it must stay flat as N grows (the
// evaluation is linear in the number of bodies).
#include <benchmark/benchmark.h>

#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "model/Gravity.h"

#include <memory>
#include <vector>

namespace {

struct Gravity : GravityBase {
  vector3& GetAcceleration(const vector3&, vector3& g) override { return g = vector3(0.0, 0.0, -9.80665); }
};

std::unique_ptr<mvkGearModel> MakeFreeBodies(int n, Gravity* g) {
  velto::kernel::InstallNullKernelShell();
  auto model = std::make_unique<mvkGearModel>();
  model->SetGravity(g);
  for (int i = 0; i < n; ++i) {
    trans T;
    T.origin = vector3(i % 100, (i / 100) % 100, i / 10000);
    model->AddRigidAtom(nullptr, 1.0 + 0.001 * i, vector3(1.0, 2.0, 3.0), T, vector3(0.1, 0.0, 0.0),
                        vector3(0.5, 1.0, 1.5));
  }
  model->InitStateAssembler();
  return model;
}

void BM_FreeBodiesEvaluation(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Gravity g;
  auto model = MakeFreeBodies(n, &g);
  std::vector<double> y, dy;
  model->GetStateAssembler()->GetState(y);
  dy.resize(y.size());
  for (auto _ : state) {
    model->Derivatives(0.0, y.data(), dy.data());
    benchmark::DoNotOptimize(dy.data());
  }
  // Seconds per evaluation and body (shown with its SI prefix, e.g. "90n" for 90 ns).
  state.counters["per_body_eval"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FreeBodiesEvaluation)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_FreeBodiesRkfStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Gravity g;
  auto model = MakeFreeBodies(n, &g);
  Integrator in;
  in.SetParameters(2, 0.0, 1e-3, 1e-8, 1e-3, 1e-8, 1e-8);
  std::vector<double> y;
  model->GetStateAssembler()->GetState(y);
  double t = 0.0;
  in.step1(*model, t, y, 1e9);  // the integrator sizes its scratch at the first step
  for (auto _ : state) {
    in.step1(*model, t, y, 1e9);
    benchmark::DoNotOptimize(y.data());
  }
  state.counters["evals_per_step"] =
      static_cast<double>(in.GetEvaluationCount()) / static_cast<double>(std::max<long>(1, in.GetStepCount()));
}
BENCHMARK(BM_FreeBodiesRkfStep)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
