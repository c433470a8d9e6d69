// Cost of tires on a road: one evaluation of every tire (KVCBase::Compute: contact with the flat road,
// slips, the brush of 40 elements and the loads on both bodies) and a whole integration step (RK4) of
// n vehicles of four wheels each rolling with a slip angle on one road (argument: n). The same evaluation
// on a micro-profile road (a gentle wave of 1 cm) goes through the contact grid: rays of 5 strips and the
// sectors that can reach the wave's crest, their volumes, the grid forces and the equivalent contact. The
// time per tire stays the same from 1 to 100 vehicles: the cost grows linearly with the model. Tire models
// M2 and M3 always go through the contact grid and then evaluate their tread of 5 × 500 elements (the
// elements of the patch anchored by one accepted evaluation before the timing); M3 adds the ring springs
// of its ring body.
#include "bench/support/ModelProgram.h"
#include <benchmark/benchmark.h>

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "elements/bodies/Body.h"
#include "elements/bodies/BodyMakers.h"
#include "elements/forces/ForceMakers.h"
#include "elements/joints/JointMakers.h"
#include "elements/roads/RoadMakers.h"
#include "elements/tires/TireMakers.h"
#include "expressions/ExpressionCompiler.h"
#include "files/TextForm.h"
#include "kernel/Atoms.h"
#include "kernel/ForceElement.h"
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
#include <string>
#include <vector>

namespace {

void SetUpProgram() { velto::bench::SetUpModelProgram(); }

// n vehicles of four wheels (750 kg each, the load of its tire at the nominal deflection 0.02 m · 0.4^{2/3}).
std::string Project(int n, bool profile = false, const std::string& model = "") {
  std::string t =
      "vector down=vector( 0, 0, -1 );\ngravity gr=parallel( down );\n"
      "body g=body(  );\npoint o=point( 0 [m], -500 [m], 0 [m] );\nnode rn=nodePoint( o );\n"
      "body g < ( o, rn );\nset ground = g;\nvector ax=vector( 0, 1, 0 );\n";
  t += profile ? "function H(x [m], y [m]) = 0.01 [m] * sin(0.5 * #x / (1 [m]));\n"
                 "road r=microprofile( rn, 1000 [m], 2000 [m], H, Smax = 0.01 [m] );\n"
               : "road r=plane( rn, 10000 [m], 2000 [m] );\n";
  t +=
      "template tg=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.15 [m] );\n"
      "template tp=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad]" +
      (model.empty() ? std::string() : ", tireModel = " + model) + " );\n";
  const bool ring = model == "M3:";
  const double z = 0.3 - 0.02 * std::pow(750.0 * 9.80665 / 3000.0, 2.0 / 3.0);
  for (int v = 0; v < n; ++v)
    for (int k = 0; k < 4; ++k) {
      const std::string id = std::to_string(v) + "_" + std::to_string(k);
      const double x = 10.0 + 5.0 * v + 2.5 * (k / 2), y = -400.0 + 1.5 * (k % 2);
      char line[512];
      std::snprintf(line, sizeof line,
                    "body w%s=body(  );\npoint c%s=point( %g [m], %g [m], %.12g [m] );\n"
                    "solid s%s=sphere( c%s, 0.3 [m], mass = 750 [kg] );\nbody w%s < ( c%s, s%s );\n"
                    "force t%s=tire( r, w%s, c%s, ax, tp );\n",
                    id.c_str(), id.c_str(), x, y, z + (profile ? 0.01 * std::sin(0.5 * x) : 0.0), id.c_str(), id.c_str(), id.c_str(), id.c_str(), id.c_str(),
                    id.c_str(), id.c_str(), id.c_str());
      t += line;
      if (ring) {
        // The ring body at the wheel centre, named by the tire.
        std::snprintf(line, sizeof line,
                      "body q%s=body(  );\npoint rc%s=point( %g [m], %g [m], %.12g [m] );\n"
                      "solid rs%s=sphere( rc%s, 0.3 [m], mass = 10 [kg] );\nbody q%s < ( rc%s, rs%s );\n",
                      id.c_str(), id.c_str(), x, y, z, id.c_str(), id.c_str(), id.c_str(), id.c_str(), id.c_str());
        const std::string tire = "force t" + id + "=tire( r, w" + id + ", c" + id + ", ax, tp );\n";
        t.replace(t.rfind(tire), tire.size(),
                  line + ("force t" + id + "=tire( r, w" + id + ", c" + id + ", ax, tp, tireRing = q" + id + " );\n"));
      }
    }
  return t;
}

struct Fleet {
  std::unique_ptr<manager> m = std::make_unique<manager>();
  std::vector<ForceElement*> tires;
  bool Open(int n, bool profile = false, const std::string& model = "") {
    m->New();
    manager::MakeCurrent(m.get());
    saSFile file(kvstring(Project(n, profile, model).c_str()), "rt");
    mvkTF reader;
    reader.Read(&file, m->GetRoot());
    velto::kernel_link::SetModelTime(0.0);
    if (!m->GetProject()->Fixation(false, true)) return false;
    for (int v = 0; v < n; ++v)
      for (int k = 0; k < 4; ++k) {
        const std::string id = std::to_string(v) + "_" + std::to_string(k);
        auto* t = dynamic_cast<ForceElement*>(m->GetRoot()->FindChild(kvstring(("t" + id).c_str())));
        auto* w = AsBody(m->GetRoot()->FindChild(kvstring(("w" + id).c_str())));
        if (!t || !w || !w->GetAtom()) return false;
        // 20 m/s with a slip angle of 2°, rolling.
        w->GetAtom()->SetVelocity(vector3(20.0, 20.0 * std::tan(0.035), 0), vector3(0, 20.0 / 0.293, 0));
        tires.push_back(t);
      }
    // One accepted evaluation: the tread models anchor the elements of the patch.
    for (ForceElement* t : tires) {
      if (!t->Compute()) return false;
      t->KeepState();
    }
    return true;
  }
};

// Every tire's forces once, per tire: on flat segments by the closed form, or through the contact grid.
void EvaluateTires(benchmark::State& state, bool grid, const std::string& model = "") {
  SetUpProgram();
  Fleet f;
  if (!f.Open(static_cast<int>(state.range(0)), grid, model)) {
    state.SkipWithError("project not prepared");
    return;
  }
  for (auto _ : state)
    for (ForceElement* t : f.tires)
      if (!t->Compute()) state.SkipWithError("compute failed");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.tires.size()));
  f.m->GetProject()->GearUndo();
}

void BM_TireEvaluation(benchmark::State& state) { EvaluateTires(state, false); }
BENCHMARK(BM_TireEvaluation)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TireEvaluationGrid(benchmark::State& state) { EvaluateTires(state, true); }
BENCHMARK(BM_TireEvaluationGrid)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TireEvaluationM2(benchmark::State& state) { EvaluateTires(state, false, "M2:"); }
BENCHMARK(BM_TireEvaluationM2)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TireEvaluationM3(benchmark::State& state) { EvaluateTires(state, false, "M3:"); }
BENCHMARK(BM_TireEvaluationM3)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// Ten RK4 steps of 1 ms, per step.
void BM_VehicleStep(benchmark::State& state) {
  SetUpProgram();
  for (auto _ : state) {
    state.PauseTiming();
    Fleet f;
    if (!f.Open(static_cast<int>(state.range(0)))) {
      state.SkipWithError("project not prepared");
      return;
    }
    f.m->methodIndex = 1;
    f.m->initialStep = 1e-3;
    state.ResumeTiming();
    if (!f.m->GetProject()->RunIntegration(10, 0.01)) state.SkipWithError("run failed");
    state.PauseTiming();
    f.m->GetProject()->GearUndo();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10 * 4 * state.range(0));
}
BENCHMARK(BM_VehicleStep)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
