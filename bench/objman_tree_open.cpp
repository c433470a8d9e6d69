// Opening the object tree of a project of 10,000 objects: the tree window of the root assembly's contents
// (its first level filled, one item per offered object) must open in under a second. The project is the
// generated text of the project-file benchmarks.
// Run: build/bench/bench_objman_tree_open
#include "Interface/ObjectTreeWindow.h"
#include "bench/support/GeneratedProject.h"
#include "objman/RelationTrees.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using velto::bench::SetUpProgram;

void StartWindows() {
  static bool started = false;
  if (started) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "bench_objman_tree_open";
  static char* argv[] = {name, nullptr};
  platform::InitApplication(argc, argv);
  started = true;
}

void BM_OpenContentsTree(benchmark::State& state) {
  SetUpProgram();
  StartWindows();
  const int statements = static_cast<int>(state.range(0));
  velto::bench::GeneratedProject generated(statements, "tree");
  if (!generated.read) state.SkipWithError("the generated text did not read");
  int items = 0;
  for (auto _ : state) {
    auto* window = new ObjectTreeWindow(generated.root, velto::objman::kContents);
    items = window->topLevelItem(0) ? window->topLevelItem(0)->childCount() : 0;
    delete window;
  }
  if (items < statements) state.SkipWithError("the tree did not list every object");
  state.counters["items"] = items;
}

BENCHMARK(BM_OpenContentsTree)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
