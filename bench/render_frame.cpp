// One frame of a 3-D view drawn off-screen on Mesa's software renderer (800 × 600): models of n bodies,
// each shown as a sphere and a cylinder at quality 1 (80 and 32 triangles; fewer where a body is so small
// on the screen that fewer facets draw the same picture: 20 and 16 from 1,000 bodies on). Every frame
// prepares the moved bodies again and draws them, as a view does during a run.
//
// BM_RenderFrame/n: the time of one frame for n bodies, 10 to 5,000 (the cost should grow linearly with n).
// BM_RunLockWhileDrawing: a run thread takes the model lock every millisecond while frames of 1,000
// bodies are drawn; the counter max_wait_ms is the longest time the run thread waited for the lock.
#include "elements/bodies/SolidPrimitives.h"
#include "kernel/ModelLock.h"
#include "model/KernelLink.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/offscreen/OSMesaSurface.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace velto::render;

namespace {

class BodyPicture : public mvkImage {
 public:
  explicit BodyPicture(const vector3& at) : mvkImage(111, 2, 1, -1, nullptr, false), at_(at) {}
  bool IsHidden() override { return false; }
  void UpdatePrimitives() override {
    GetPrimitives().Clear();
    auto s = std::make_unique<mvkGeomSphere>(RGB(200, 60, 60), false);
    s->Set(trans(at_), 0.3, 1);
    GetPrimitives().Add(std::move(s));
    auto c = std::make_unique<mvkGeomCylinder>(RGB(60, 60, 200), false);
    c->Set(trans(at_ + vector3(0.35, 0, 0)), 0.1, 0.6, 1);
    GetPrimitives().Add(std::move(c));
  }
  void Move(double t) {
    at_.z = 0.1 * std::sin(t + at_.x);
    RebuildPrimitives();
  }

 private:
  vector3 at_;
};

struct Scene {
  std::unique_ptr<Display3D> display;
  std::vector<std::unique_ptr<BodyPicture>> bodies;
  explicit Scene(int n) {
    static bool started = false;
    if (!started) {
      static int argc = 1;
      static char name[] = "bench_render_frame";
      static char* argv[] = {name, nullptr};
      platform::InitApplication(argc, argv);
      started = true;
    }
    display = std::make_unique<Display3D>(std::make_unique<OSMesaSurface>(800, 600), 4);
    const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
    for (int i = 0; i < n; ++i) {
      bodies.push_back(std::make_unique<BodyPicture>(vector3(i % side, i / side, 0.0)));
      display->AddObject(bodies.back().get());
    }
    display->BuildScene(true, false);
    display->FitToScene();
  }
  void Frame(double t) {
    for (auto& b : bodies) b->Move(t);
    display->BuildScene(false, false);
  }
};

void BM_RenderFrame(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  double t = 0.0;
  for (auto _ : state) {
    scene.Frame(t);
    t += 0.01;
  }
  state.counters["bodies"] = double(state.range(0));
}
// The CPU column is the processor time of the whole process (the renderer's threads included), which a
// busy machine disturbs less than the wall time.
BENCHMARK(BM_RenderFrame)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_RunLockWhileDrawing(benchmark::State& state) {
  namespace kl = velto::kernel_link;
  Scene scene(1000);
  kl::SetMultithreaded(true);
  kl::SetUiThread(std::this_thread::get_id());
  kl::SetProgramState(2);
  std::atomic<bool> stop{false};
  std::atomic<double> maxWait{0.0};
  std::thread run([&] {
    while (!stop) {
      const auto t0 = std::chrono::steady_clock::now();
      TakeModelEvent();
      const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (waited > maxWait) maxWait = waited;
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // a step's work on the model
      ReleaseModelEvent();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  double t = 0.0;
  for (auto _ : state) {
    scene.Frame(t);
    t += 0.01;
  }
  stop = true;
  run.join();
  kl::SetProgramState(1);
  state.counters["max_wait_ms"] = maxWait.load();
}
BENCHMARK(BM_RunLockWhileDrawing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace
