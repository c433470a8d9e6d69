// Cost of a wheel rolling on deformable soil: one evaluation of the tire on soil (the sectors that can reach
// the soil: gathering the columns under their footprints, pressing, shearing) followed by the step
// acceptance of the tire (the columns written) and of the soil (its law applied), per step, the wheel
// advancing 1 mm a step (over 3 m, then again) 3 cm deep. The argument is the number of soil cells along the strip
// (its length at a cell of 5 mm): the time per step stays the same from 10³ to 10⁶ cells, since only the
// columns under the contact are visited.
#include "bench/support/ModelProgram.h"
#include <benchmark/benchmark.h>

#include "elements/bodies/Body.h"
#include "elements/soil/SoilObject.h"
#include "elements/tires/SoilTire.h"
#include "files/TextForm.h"
#include "kernel/Atoms.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/saFile.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

std::string SoilWheelProject(double length) {
  char buf[2048];
  std::snprintf(buf, sizeof buf,
                "vector down=vector( 0, 0, -1 );\ngravity gr=parallel( down );\n"
                "body base=body(  );\nbody wheel=body(  );\n"
                "point o=point( 0 [m], 0 [m], 0 [m] );\nnode sn=nodePoint( o );\nbody base < ( o, sn );\n"
                "set ground = base;\n"
                "point c=point( 1 [m], 0 [m], 0.3 [m] );\nvector ax=vector( 0, 1, 0 );\n"
                "solid hub=sphere( c, 0.3 [m], mass = 300 [kg] );\nbody wheel < ( c, hub );\n"
                "template strip=soilSurf( %.17g [m], 1 [m], 0.005 [m] );\n"
                "template loam=soilCoeffParams( 1500 [kg/m3], 0 [Pa], 30 [deg], 500000 [N/m2], 0.5, 0.02 [m], "
                "0.06 [m], 0 [N/m2], 1e7 [N/m3], 1e6 [N/m3], 0.6, 0.5, 1 );\n"
                "road bed=soil( sn, strip, loam );\n"
                "template tg=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.15 [m] );\n"
                "template ts=tireSoilParams( tg, 3000 [N], 0.001 [m], 0 );\n"
                "force t=tireSoil( bed, wheel, c, ax, ts );\n",
                length);
  return buf;
}

void BM_SoilWheelStep(benchmark::State& state) {
  velto::bench::SetUpModelProgram();
  auto m = std::make_unique<manager>();
  m->New();
  manager::MakeCurrent(m.get());
  saSFile file(kvstring(SoilWheelProject(0.005 * static_cast<double>(state.range(0))).c_str()), "rt");
  mvkTF reader;
  reader.Read(&file, m->GetRoot());
  velto::kernel_link::SetModelTime(0.0);
  auto* tire = dynamic_cast<mvkSoilTire*>(m->GetRoot()->FindChild(kvstring("t")));
  auto* soil = dynamic_cast<mvkSoil*>(m->GetRoot()->FindChild(kvstring("bed")));
  auto* wheel = AsBody(m->GetRoot()->FindChild(kvstring("wheel")));
  if (!tire || !soil || !wheel || !m->GetProject()->Fixation(false, true) || !wheel->GetAtom()) {
    state.SkipWithError("project not prepared");
    return;
  }
  IAtom* atom = wheel->GetAtom();
  int i = 0;
  for (auto _ : state) {
    ++i;
    const double x = 1.0 + 0.001 * (i % 3000), phi = x / 0.3;
    atom->SetPosition(vector3(x, 0, 0.3 - 0.03), quaternion(std::cos(phi / 2), 0, std::sin(phi / 2), 0));
    atom->SetVelocity(vector3(0.5, 0, 0), vector3(0, 0.5 / 0.3, 0));
    velto::kernel_link::SetModelTime(0.002 * i);
    if (!tire->Compute()) state.SkipWithError("compute failed");
    tire->AcceptStep();
    soil->AcceptStep();
  }
  state.SetItemsProcessed(state.iterations());
  m->GetProject()->GearUndo();
}
BENCHMARK(BM_SoilWheelStep)->Arg(1000)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
