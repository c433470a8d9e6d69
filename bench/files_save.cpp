// Saving the project of the opening benchmark (1,000 to 100,000 statements) as text and as a binary
// image: the writers, and the reading back that checks each save before it replaces the file, must stay
// linear in the number of objects. The project is read once per size, outside the timing.
// Run: build/bench/bench_files_save (each size runs once).
#include "bench/support/GeneratedProject.h"
#include "files/ProjectManager.h"
#include "desk/InfoDesk.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

enum Form { kText = 0, kBinary = 1 };

void BM_SaveProject(benchmark::State& state) {
  const int statements = static_cast<int>(state.range(0));
  const auto form = static_cast<Form>(state.range(1));
  velto::bench::GeneratedProject generated(statements, "save");
  const std::filesystem::path target = std::filesystem::temp_directory_path() /
                                       ("velto-bench-saved-" + std::to_string(statements) + (form == kText ? ".vlr" : ".vbp"));
  if (!generated.read) state.SkipWithError("the generated text did not read");
  for (auto _ : state) {
    const bool saved = form == kText ? velto::files::WriteProjectTextFile(generated.p, kvstring(target.string()))
                                     : velto::files::WriteProjectImageFile(generated.p, kvstring(target.string()), false);
    if (!saved) state.SkipWithError("the save failed");
    GetInfoDesk()->SetTop(0);
  }
  std::filesystem::remove(target);
  state.counters["statements"] = statements;
}

BENCHMARK(BM_SaveProject)
    ->ArgNames({"statements", "binary"})
    ->ArgsProduct({{1000, 10000, 100000}, {kText, kBinary}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
