// Result tables of long runs: loading two columns of a binary table file of 20 variables (rows/s; the
// file is read in blocks and only the requested columns are kept, so memory follows the rows loaded, not
// the file), appending rows to a numeric table, and writing a table in its text form.
#include "experiments/BinaryTable.h"
#include "expressions/Table.h"
#include "model/Units.h"
#include "desk/InfoDesk.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kVariables = 20;

// A binary table file of kVariables variables "v0".."v19" and `rows` rows, written byte by byte.
std::string MakeFile(int rows) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("velto-bench-" + std::to_string(rows) + ".tbr")).string();
  std::ofstream out(path, std::ios::binary);
  out.write("vpp003", 7);
  const std::int16_t n = kVariables;
  out.write(reinterpret_cast<const char*>(&n), 2);
  unsigned char record[saUnits::kRecordSize];
  saUnits{}.ToRecord(record);
  for (int i = 0; i < kVariables; ++i) {
    const std::string name = "v" + std::to_string(i);
    out.write(name.c_str(), static_cast<std::streamsize>(name.size() + 1));
    out.write(reinterpret_cast<const char*>(record), sizeof record);
  }
  std::vector<double> row(kVariables + 1);
  for (int r = 0; r < rows; ++r) {
    for (int i = 0; i <= kVariables; ++i) row[static_cast<std::size_t>(i)] = r * 0.001 + i;
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size() * sizeof(double)));
  }
  return path;
}

void BM_LoadTwoColumns(benchmark::State& state) {
  if (!GetInfoDesk()) CreateInfoDesk();
  const int rows = static_cast<int>(state.range(0));
  const std::string path = MakeFile(rows);
  const double factors[3] = {1, 1, 1};
  for (auto _ : state) {
    BinaryTable file;
    file.Open(kvstring(path), BinaryFile::kRead, false);
    Table target(3, 0, false);
    file.LoadSensorTable(true, {"v3", "v17"}, factors, target, kvstring(), nullptr);
    benchmark::DoNotOptimize(target.GetRowCount());
  }
  state.SetItemsProcessed(state.iterations() * rows);
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadTwoColumns)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_AddRow(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const double row[4] = {1, 2, 3, 4};
  for (auto _ : state) {
    Table t(4, 0, false);
    for (int r = 0; r < rows; ++r) t.AddRow(row);
    benchmark::DoNotOptimize(t.GetRowCount());
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_AddRow)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TextForm(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  Table t(5, 0, false);
  for (int r = 0; r < rows; ++r) {
    const double row[5] = {r * 0.01, -r * 1e-3, r * 3.5, 1e-9 * r, 42.0};
    t.AddRow(row);
  }
  for (auto _ : state) benchmark::DoNotOptimize(t.TextForm({}).size());
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_TextForm)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
