// Opening and closing project texts of 1,000 to 100,000 statements: the text reader, the name tables,
// the project's object list and its destruction must stay linear in the number of objects.
//
// The generated text mixes the kinds a model holds most: scalars with units, formulas naming earlier
// scalars, strings, flags and comments, with names as users give them ("s1", "s2", ..., "s10", ...).
// Run: build/bench/bench_files_open_close (each size runs once; the growth exponent between 1,000
// and 100,000 statements is log(t(100000) / t(1000)) / log(100)).
#include "expressions/ExpressionCompiler.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/BuiltinVariables.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinUser.h"
#include "shell/core/InfoDesk.h"
#include "shell/core/VeltoError.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string GeneratedText(int statements) {
  std::string text = "// generated model\n";
  for (int i = 1; i <= statements; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
      case 1: text += "scalar s" + n + "=" + n + " [m];\n"; break;
      case 2: text += "scalar e" + n + "=s" + std::to_string(i - 1) + "*2+1 [m];\n"; break;
      case 3: text += "string t" + n + "=\"text " + n + "\";\n"; break;
      case 4: text += "flag f" + n + "=show:;\n"; break;
      default: text += "scalar c" + n + "=e" + std::to_string(i - 3) + "/2;\n"; break;
    }
  }
  return text;
}

void SetUpProgram() {
  static bool done = false;
  if (done) return;
  done = true;
  velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
  velto::SetErrorLineSink([](const kvstring&) {});
  platform::SetMessageBoxHook([](HWND, const char*, const char*, UINT) { return IDOK; });
  BuildTypeCatalogue();
  InitUnitSystems();
  velto::expressions::InstallExpressionMakers();
  velto::model::InstallScalarMakers();
  velto::model::InstallFlagStringMakers();
  velto::model::InstallBuiltinVariableMakers();
}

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
