// Opening and closing project texts of 1,000 to 100,000 statements: the text reader, the name tables,
// the project's object list and its destruction must stay linear in the number of objects.
//
// The generated text mixes the kinds a model holds most: scalars with units, formulas naming earlier
// scalars, strings, flags and comments, with names as users give them ("s1", "s2", ..., "s10", ...).
// Run: build/bench/bench_files_open_close (each size runs once; the growth exponent between 1,000
// and 100,000 statements is log(t(100000) / t(1000)) / log(100)).
#include "bench/support/GeneratedProject.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "desk/InfoDesk.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using velto::bench::GeneratedText;
using velto::bench::SetUpProgram;

void BM_OpenAndCloseText(benchmark::State& state) {
  SetUpProgram();
  const int statements = static_cast<int>(state.range(0));
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("velto-bench-" + std::to_string(statements) + ".vlr");
  {
    std::ofstream out(file, std::ios::binary);
    out << GeneratedText(statements);
  }
  manager owner;
  for (auto _ : state) {
    auto* p = new project(&owner, true);
    auto* root = new assembly(2, 3);
    root->SetTableObject(new mvkTableName);
    p->SetRoot(root);
    p->Add(root);
    const bool read = ReadProjectTextFile(p, kvstring(file.string()));
    if (!read) state.SkipWithError("the generated text did not read");
    benchmark::DoNotOptimize(p->GetCount());
    delete p;  // closing: every object goes
    GetInfoDesk()->SetTop(0);
  }
  std::filesystem::remove(file);
  state.SetComplexityN(statements);
  state.counters["statements"] = statements;
}

BENCHMARK(BM_OpenAndCloseText)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oN);

}  // namespace
