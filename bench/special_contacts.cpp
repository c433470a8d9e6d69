// Cost of point-surface contacts as their number grows: N balls of 1 kg rest on one floor, each held by its
// own "contactPS" at its static penetration (argument N). BM_ContactEvaluate times one evaluation of the
// model (every contact's force, gravity and the accelerations), BM_ContactSteps ten steps of the classical
// Runge-Kutta method (h = 1e-4 s) after the fixation. Both are reported with their fitted growth in N.
// BM_SpherePlaneEvaluate times the evaluation with the balls' spheres on the floor through "contactSS"
// instead (16 facets a ball, the closed-form areas of the patch and its parts), about 0.18 mm deep.
#include "bench/support/ModelProgram.h"
#include <benchmark/benchmark.h>

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "elements/bodies/BodyMakers.h"
#include "elements/forces/ForceMakers.h"
#include "elements/special/SpecialMakers.h"
#include "expressions/ExpressionCompiler.h"
#include "files/TextForm.h"
#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "kernel/ProjectRun.h"
#include "model/AssemblyLeast.h"
#include "model/BuiltinVariables.h"
#include "model/FlagString.h"
#include "model/Gravity.h"
#include "model/Groups.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ObjectLists.h"
#include "model/ProjectLeast.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/geometry/GeometryMakers.h"
#include "model/saFile.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

namespace {

void SetUpProgram() { velto::bench::SetUpModelProgram(); }

// N balls on a square grid 0.5 m apart, their lowest points 9.80665e-6 m (m·g/c) into the floor, or their
// spheres 0.1767 mm deep (m·g = k·π·h²·(3R − h)/3 with k = 1e9 N/m3).
std::string Balls(int n, bool spheres = false) {
  std::ostringstream s;
  s << "vector up=vector( 0, 0, 1 );\nvector down=vector( 0, 0, -1 );\n"
       "gravity g=parallel( down, g = 9.80665 [m/s2] );\n"
       "body base=body(  );\npoint o=point( 0 [m], 0 [m], 0 [m] );\n"
       "plane floor=planePV( o, up, l1 = 100 [m], l2 = 100 [m] );\nbody base < ( o, floor );\n"
       "set ground = base;\n";
  const int side = 1 + static_cast<int>(std::sqrt(static_cast<double>(n)));
  for (int i = 0; i < n; ++i) {
    const double x = 0.5 * (i % side) - 20.0, y = 0.5 * (i / side) - 20.0;
    s << "body b" << i << "=body(  );\n"
      << "point c" << i << "=point( " << x << " [m], " << y << " [m], " << (spheres ? "0.0998233" : "0.0999901933")
      << " [m] );\n"
      << "point p" << i << "=point( " << x << " [m], " << y << " [m], -0.0000098067 [m] );\n"
      << "solid s" << i << "=sphere( c" << i << ", 0.1 [m], mass = 1 [kg] );\n"
      << "body b" << i << " < ( c" << i << ", p" << i << ", s" << i << " );\n";
    if (spheres)
      s << "force k" << i << "=contactSS( s" << i << ", floor, 2e9 [N/m3], 2e9 [N/m3], C_r = 0.5, K_fr = 0.3 );\n";
    else
      s << "force k" << i << "=contactPS( p" << i << ", floor, 1e6 [N/m], C_r = 0.5, K_fr = 0.3, D_max = 0.01 [m] );\n";
  }
  return s.str();
}

bool Open(manager& m, int n, bool spheres = false) {
  m.New();
  manager::MakeCurrent(&m);
  saSFile file(kvstring(Balls(n, spheres).c_str()), "rt");
  mvkTF reader;
  reader.Read(&file, m.GetRoot());
  m.methodIndex = 1;
  m.initialStep = 1e-4;
  m.minStep = 1e-9;
  m.maxStep = 1e-4;
  return true;
}

// One evaluation of forces and accelerations of n resting spheres, by point contacts or (sphereOnPlane)
// by the sphere-plane surface contact.
void EvaluateContacts(benchmark::State& state, bool sphereOnPlane) {
  SetUpProgram();
  auto m = std::make_unique<manager>();
  const int n = static_cast<int>(state.range(0));
  Open(*m, n, sphereOnPlane);
  velto::kernel_link::SetModelTime(0.0);
  project* p = m->GetProject();
  if (!p->Fixation(false, true) || !p->GetModel()) {
    state.SkipWithError("project not fixed");
    return;
  }
  for (auto _ : state)
    if (p->GetModel()->ComputeForcesAndAccelerations(0.001, 0) != 0) state.SkipWithError("evaluation failed");
  state.SetComplexityN(n);
  p->GearUndo();
}

void BM_ContactEvaluate(benchmark::State& state) { EvaluateContacts(state, false); }
BENCHMARK(BM_ContactEvaluate)->RangeMultiplier(4)->Range(16, 1024)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

void BM_SpherePlaneEvaluate(benchmark::State& state) { EvaluateContacts(state, true); }
BENCHMARK(BM_SpherePlaneEvaluate)->RangeMultiplier(4)->Range(16, 1024)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

void BM_ContactSteps(benchmark::State& state) {
  SetUpProgram();
  auto m = std::make_unique<manager>();
  const int n = static_cast<int>(state.range(0));
  Open(*m, n);
  project* p = m->GetProject();
  for (auto _ : state) {
    state.PauseTiming();
    velto::kernel_link::SetModelTime(0.0);
    const bool fixed = p->Fixation(false, true);
    state.ResumeTiming();
    if (!fixed || !p->RunIntegration(10, 1e-3)) state.SkipWithError("run failed");
    state.PauseTiming();
    p->GearUndo();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ContactSteps)->RangeMultiplier(4)->Range(16, 1024)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
