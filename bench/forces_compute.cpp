// Cost of the force elements at one evaluation of a model: KVCBase::Compute (the kind's force law and the
// distribution into the node records) of each spring, damper, 6x6, beam and anti-roll bar kind between two
// free bodies in general motion (argument: the kind's index in kKinds), and the closed-form derivatives
// (CalcForceDiff without reuse, i.e. with the relative motion read again) of the line damper and of the
// 6x6 element and the beam.
#include "bench/support/ModelProgram.h"
#include <benchmark/benchmark.h>

#include "expressions/ExpressionCompiler.h"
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
#include "elements/bodies/Body.h"
#include "elements/bodies/BodyMakers.h"
#include "model/catalogue/ObjectStruct.h"
#include "elements/forces/ForceMakers.h"
#include "model/geometry/GeometryMakers.h"
#include "elements/joints/JointMakers.h"
#include "elements/lines/LineMakers.h"
#include "model/saFile.h"
#include "files/TextForm.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <memory>
#include <string>

namespace {

const char* const kBodies =
    "body g=body(  );\n"
    "body b1=body(  );\n"
    "body b2=body(  );\n"
    "point p1=point( 0 [m], 0 [m], 0 [m] );\n"
    "point p2=point( 1 [m], 0.2 [m], 0.1 [m] );\n"
    "vector ax=vector( 1, 0, 0 );\n"
    "solid s1=sphere( p1, 0.1 [m], mass = 1 [kg] );\n"
    "solid s2=sphere( p2, 0.1 [m], mass = 2 [kg] );\n"
    "body b1 < ( p1, s1 );\n"
    "body b2 < ( p2, s2 );\n"
    "set ground = g;\n"
    "function ff(x [m]) = 500 [N/m] * #x + 300 [N/m2] * #x * #x;\n"
    "function fm(p [rad]) = 50 [N m] * sin(#p);\n"
    "function fd(v [m/s]) = 10 [N] * sin(#v / (1 [m/s]));\n"
    "node n=node( p1, 0.1 [rad], 0.2 [rad], 0.3 [rad] );\n"
    "point q=point( -0.02 [m], -0.1 [m], 0.24 [m] );\n"
    "body b1 < ( n, q );\n"
    "stifness6x6 k=symmetric( 1000, 100, -50, 20, -30, 10, 1500, 80, -15, 25, -5, 2000, 12, -8, 30, 60, 5, -4, 70, "
    "6, 80 );\n"
    "line ring=circle( p1, ax, 0.01 [m] );\n";

const char* const kKinds[] = {
    "force e=springTrans( b1, p1, ax, b2, p2, 1000 [N/m], F01 = 100 [N], damp = 0.01 [s] );\n",
    "force e=springTransForce( b1, p1, ax, b2, p2, ff, damp = 0.01 [s] );\n",
    "force e=spring( b1, p1, b2, p2, 800 [N/m], s0 = 0.5 [m], damp = 0.01 [s] );\n",
    "force e=springForce( b1, p1, b2, p2, ff, damp = 0.02 [s] );\n",
    "force e=springRotary( b1, p1, ax, b2, p2, 200 [N m/rad], M01 = 20 [N m], damp = 0.01 [s] );\n",
    "force e=springRotaryMoment( b1, p1, ax, b2, p2, fm, fi01 = 0.2 [rad], damp = 0.01 [s] );\n",
    "force e=damperTrans( b1, p1, ax, b2, p2, 30 [N s/m] );\n",
    "force e=damper( b1, p1, b2, p2, fd );\n",
    "force e=damperComplex( b1, p1, b2, p2, 40 [N s/m], 3 [N m s/rad] );\n",
    "force e=general( b1, n, b2, p2, k, Fx0 = 20 [N], damp = 0.01 [s] );\n",
    "force e=beam( b1, p1, b2, p2, ring, 2.1e11 [N/m2], 0.3, damp = 0.001 [s] );\n",
    "force e=stabilizer( b1, q, b1, p1, b2, p2, b2, 0.02 [m], 8e10 [N/m2], 0.3, damp = 0.01 [s] );\n",
};

void SetUpProgram() { velto::bench::SetUpModelProgram(); }

// The project with one element "e", fixed, the bodies moving; null when it cannot be made.
ForceElement* Prepare(manager& m, const char* kind) {
  m.New();
  manager::MakeCurrent(&m);
  saSFile file(kvstring((std::string(kBodies) + kind).c_str()), "rt");
  mvkTF reader;
  reader.Read(&file, m.GetRoot());
  velto::kernel_link::SetModelTime(0.0);
  if (!m.GetProject()->Fixation(false, true)) return nullptr;
  auto* e = dynamic_cast<ForceElement*>(m.GetRoot()->FindChild("e"));
  auto* b1 = AsBody(m.GetRoot()->FindChild("b1"));
  auto* b2 = AsBody(m.GetRoot()->FindChild("b2"));
  if (!e || !b1 || !b2 || !b1->GetAtom() || !b2->GetAtom()) return nullptr;
  b1->GetAtom()->SetVelocity(vector3(0.1, -0.2, 0.3), vector3(0.2, 0.1, -0.1));
  b2->GetAtom()->SetVelocity(vector3(-0.3, 0.2, 0.1), vector3(-0.1, 0.3, 0.2));
  return e;
}

void BM_Compute(benchmark::State& state) {
  SetUpProgram();
  auto m = std::make_unique<manager>();
  ForceElement* e = Prepare(*m, kKinds[state.range(0)]);
  if (!e) {
    state.SkipWithError("project not prepared");
    return;
  }
  for (auto _ : state) {
    if (!e->Compute()) state.SkipWithError("compute failed");
    benchmark::DoNotOptimize(e->Node(1).appliedForce);
  }
  const std::string line = kKinds[state.range(0)];
  state.SetLabel(line.substr(8, line.find('(') - 8));
  m->GetProject()->GearUndo();
}
BENCHMARK(BM_Compute)->DenseRange(0, 11)->Unit(benchmark::kNanosecond);

void BM_Derivatives(benchmark::State& state) {
  SetUpProgram();
  auto m = std::make_unique<manager>();
  ForceElement* e = Prepare(*m, kKinds[state.range(0)]);
  if (!e || !e->MakeDiffMatrix()) {
    state.SkipWithError("project not prepared");
    return;
  }
  for (auto _ : state)
    if (!e->CalcForceDiff(0)) state.SkipWithError("derivatives failed");
  const std::string line = kKinds[state.range(0)];
  state.SetLabel(line.substr(8, line.find('(') - 8));
  m->GetProject()->GearUndo();
}
// The line damper, the 6x6 element and the beam.
BENCHMARK(BM_Derivatives)->Arg(7)->Arg(9)->Arg(10)->Unit(benchmark::kNanosecond);

}  // namespace
