// Opening the object tree of a project of 10,000 objects: the tree window of the root assembly's contents
// (its first level filled, one item per offered object) must open in under a second. The project is the
// generated text of the project-file benchmarks.
// Run: build/bench/bench_objman_tree_open
#include "Interface/ObjectTreeWindow.h"
#include "bench/support/GeneratedProject.h"
#include "desk/InfoDesk.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "objman/RelationTrees.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using velto::bench::GeneratedText;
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
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("velto-bench-tree-" + std::to_string(statements) + ".vlr");
  {
    std::ofstream out(file, std::ios::binary);
    out << GeneratedText(statements);
  }
  manager owner;
  auto* p = new project(&owner, true);
  auto* root = new assembly(2, 3);
  root->SetTableObject(new mvkTableName);
  p->SetRoot(root);
  p->Add(root);
  if (!ReadProjectTextFile(p, kvstring(file.string()))) state.SkipWithError("the generated text did not read");
  int items = 0;
  for (auto _ : state) {
    auto* window = new ObjectTreeWindow(root, velto::objman::kContents);
    items = window->topLevelItem(0) ? window->topLevelItem(0)->childCount() : 0;
    delete window;
  }
  if (items < statements) state.SkipWithError("the tree did not list every object");
  state.counters["items"] = items;
  delete p;
  GetInfoDesk()->SetTop(0);
  std::filesystem::remove(file);
}

BENCHMARK(BM_OpenContentsTree)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
