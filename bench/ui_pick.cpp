// Picking in a 3-D view: the candidates under a click in models of n bodies, each a body holding a point
// and a sphere of its own (laid out on a square grid, 1 m apart). The click is on one sphere; the pick
// walks every image of the shown assembly once (the answer must stay within a few milliseconds for
// 1,000 bodies and grow linearly with n).
//
// BM_PickUnderTheCursor/n: one pick (collecting, sorting and filtering the candidates).
#include "bench/support/GeneratedProject.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/ImageLeast.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "desk/InfoDesk.h"
#include "shell/ObjectClasses.h"
#include "ui/ViewPicker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void BM_PickUnderTheCursor(benchmark::State& state) {
  velto::bench::SetUpProgram();
  velto::startup::InstallObjectClasses();
  const int n = static_cast<int>(state.range(0));
  const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("velto-pick-" + std::to_string(n) + ".vlr");
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < n; ++i) {
      const std::string k = std::to_string(i);
      out << "body b" << k << "=body(  );\n"
          << "point p" << k << "=point( " << i % side << " [m], " << i / side << " [m], 0 [m] );\n"
          << "solid s" << k << "=sphere( p" << k << ", 0.3 [m], mass = 1 [kg] );\n"
          << "body b" << k << " < ( p" << k << ", s" << k << " );\n";
    }
  }
  // Opened as the program opens a project: read, built and made current.
  InstallProjectManager();
  manager* m = CreateProjectManager();
  if (!m || !m->Open(kvstring(file.string()), true, false)) {
    state.SkipWithError("the generated project did not open");
    return;
  }
  assembly* root = m->GetProject()->GetRoot();
  // The front view of the whole grid, the primitives placed as a view places them.
  mvkDisplay display;
  // An assembly draws nothing itself: its members are the objects of the view.
  std::vector<mvkImage*> objects;
  for (mvkPassport* c : velto::model::detail::Items(root->GetChildren()))
    if (c->IsKindOf(1)) {
      objects.push_back(c->GetImage());
      c->GetImage()->BuildDisplayFull(display);
    }
  velto::ui::PickQuery q;
  q.shown = root;
  q.display = &display;
  q.objects = objects;
  const int target = n / 2;
  q.point = vector3(target % side + 0.1, target / side - 0.1, 0.0);
  q.lowerLeft = vector3(-1, -1, 0);
  q.upperRight = vector3(side + 1, side + 1, 0);
  q.tolerance = 0.01;
  std::size_t found = 0;
  for (auto _ : state) {
    const auto candidates = velto::ui::CollectCandidates(q);
    found = candidates.size();
    benchmark::DoNotOptimize(candidates.data());
  }
  if (found == 0) state.SkipWithError("nothing was picked");
  state.counters["candidates"] = static_cast<double>(found);
  state.SetComplexityN(n);
  m->Close(false);
  DestroyProjectManager(m);
  GetInfoDesk()->SetTop(0);
  std::filesystem::remove(file);
}

BENCHMARK(BM_PickUnderTheCursor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
