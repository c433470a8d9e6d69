// What an open 3-D view adds to a run. A generated chain of 16 links (bench/support/ChainProject.h) runs
// for 1 s of model time with an output step every 2 ms (500 steps), the way the frame runs its dynamics
// command (its broadcasts shown):
//   BM_RunWithView/0   no view open
//   BM_RunWithView/1   one project view (320 × 240), drawing at most 60 pictures a second of the run
//   BM_RunWithView/2   the same view drawing every output step (as a film being recorded does)
// "per_model_s" is the wall-clock time per second of model time. A view should cost at most 30 % more
// than none.
// Run under a display with OpenGL (on a virtual one: xvfb-run -a build/bench/bench_ui_run_view); without
// one the view gets no picture and the arms only time the broadcasts.
#include "bench/support/ChainProject.h"
#include "model/Manager.h"
#include "shell/FrameCommands.h"
#include "ui/BenchWindow.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr double kViewDuration = 1.0;

std::string ViewedChainText() {
  std::string text = velto::bench::ChainText(16, "autoRKF5", kViewDuration);
  const std::string once = "1 [s], 0.001 [s], 1e-8 [s], 1 [s],";
  const auto at = text.find(once);
  if (at != std::string::npos) text.replace(at, once.size(), "1 [s], 0.001 [s], 1e-8 [s], 0.002 [s],");
  return text;
}

void PumpFor(std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  MSG msg{};
  while (std::chrono::steady_clock::now() < until) {
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
}

void BM_RunWithView(benchmark::State& state) {
  velto::bench::StartHiddenProgram();
  if (kvShell) kvShell->ShowFrame(SW_SHOW);
  const int arm = static_cast<int>(state.range(0));
  const auto file = velto::bench::WriteChainProject(ViewedChainText(), "view-" + std::to_string(arm));
  const auto interval = velto::ui::BenchWindow::LiveDrawInterval();
  if (arm == 2) velto::ui::BenchWindow::LiveDrawInterval() = std::chrono::milliseconds(0);
  double seconds = 0.0;
  int pictures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    mvkPassport* command = nullptr;
    manager* m = velto::bench::OpenForCommand(file, "run", &command);
    if (!m) {
      state.SkipWithError("the chain did not open");
      break;
    }
    velto::ui::BenchWindow* view = nullptr;
    if (arm > 0) {
      velto::frame::ShowProjectWindows(kvShell->GetFrame(), false);
      view = velto::ui::BenchWindow::Find(m);
      if (!view) {
        state.SkipWithError("the view did not open");
        break;
      }
      MoveWindow(view->GetWindow(), 0, 0, 320, 240, TRUE);
      PumpFor(std::chrono::milliseconds(300));
    }
    int drawn = 0;
    velto::ui::BenchWindow::DrawObserver() = [&](velto::ui::BenchWindow&) { ++drawn; };
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ran = velto::startup::ExecuteCommand(command, true);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    velto::ui::BenchWindow::DrawObserver() = nullptr;
    pictures += drawn;
    if (!ran) state.SkipWithError("the run failed");
    velto::bench::CloseWithManager(m);
    PumpFor(std::chrono::milliseconds(50));
    state.ResumeTiming();
  }
  velto::ui::BenchWindow::LiveDrawInterval() = interval;
  std::filesystem::remove_all(file.parent_path());
  state.counters["per_model_s"] = seconds / (static_cast<double>(state.iterations()) * kViewDuration);
  state.counters["pictures"] = static_cast<double>(pictures) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RunWithView)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
