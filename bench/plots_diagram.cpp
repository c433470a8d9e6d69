// Drawing a table diagram: a full redraw of a large table (each curve reduced per pixel column, so the
// cost follows the rows once and the pixels drawn), and one record appended during a run (a segment per
// curve). 1,000 records a second stay within 5 % of a run while one append costs at most 50 us.
#include "plots/TableDiagram.h"

#include "platform/WinGdi.h"
#include "platform/WinUser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace velto::plots;

namespace {

void Start() {
  static bool started = false;
  if (started) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "bench_plots_diagram";
  static char* argv[] = {name, nullptr};
  platform::InitApplication(argc, argv);
  started = true;
}

struct Surface {
  Surface(int w, int h) : dc(CreateCompatibleDC(nullptr)), bitmap(CreateCompatibleBitmap(dc, w, h)) {
    old = SelectObject(dc, bitmap);
    options.right = w;
    options.bottom = h;
    options.noBackground = 0;
  }
  ~Surface() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  PictureOptions options;
};

std::unique_ptr<TableDiagram> Make(long rows) {
  kvstring names[2] = {kvstring("t"), kvstring("x")};
  auto d = std::make_unique<TableDiagram>(nullptr, 2, nullptr, names, nullptr, false, nullptr, false);
  for (long i = 0; i < rows; ++i) {
    const double t = i * 1e-3;
    const double r[2] = {t, std::sin(t) + 0.1 * std::sin(97.0 * t)};
    d->AddRow(r);
  }
  return d;
}

void BM_DiagramRedraw(benchmark::State& state) {
  Start();
  auto d = Make(state.range(0));
  Surface s(800, 600);
  d->SetOutputOptions(s.options);
  for (auto _ : state) d->Draw(s.dc, std::string());
  state.counters["points_drawn"] = static_cast<double>(d->DrawnCurvePoints());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DiagramRedraw)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_AppendRecord(benchmark::State& state) {
  Start();
  auto d = Make(1000);
  Surface s(800, 600);
  d->SetOutputOptions(s.options);
  d->Draw(s.dc, std::string());
  // Records that stay inside the ranges: a segment per curve.
  long i = 0;
  for (auto _ : state) {
    const double t = 0.5 + 1e-7 * static_cast<double>(i++ % 1000);
    const double r[2] = {t, std::sin(t)};
    d->add(2, r, s.dc);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
