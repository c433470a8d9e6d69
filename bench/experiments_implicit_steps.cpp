// What the automatic methods cost on smooth motions, against Runge–Kutta–Fehlberg at the same tolerance.
// Three projects, each opened by the program's project manager (hidden start-up) and its one dynamics
// command run as a batch start runs it:
//   loop          the six-hinge loop of the tests (tests/data/experiments/six_hinge_loop.vlr: two legs of
//                 two links holding a platform on a spring, more rows than the loop has freedoms to lose)
//                 with its links' spheres shrunk to a radius of 1.58 mm, so that each link's inertia about
//                 its centre is 1e-8 kg·m²; 1 s, largest step 0.01 s;
//   parallelogram the parallelogram linkage passing its flat positions (tests/data/experiments/
//                 parallelogram.vlr); 2 s, largest step 0.01 s;
//   pendulum      the example pendulum (examples/pendulum.vlr); 4 s, largest step 0.02 s.
// BM_AutomaticStep runs RKF, Newmark's method and Park's method with automatic step at tolerances
// (absolute and relative alike) 1e-6 … 1e-10; BM_ConstantStep the constant-step Newmark and Park methods
// on the loop at 0.01 and 0.001 s. Per run: "steps" accepted, "rejected" trials repeated with a smaller
// step, "passes" Newton passes, "factorizations" of the Newton matrix, "evaluations" of the model's
// derivatives, "cpu_s" the process's processor time in the run (every thread), and for the implicit
// methods "steps_per_rkf" and "cpu_per_rkf", their steps and time over RKF's at the same tolerance (made
// first, in the listed order). On these smooth motions the implicit methods should stay within about
// three times RKF's steps where their order allows: their error estimates are of the third power of the
// step, RKF's of the fifth, so their steps grow as the cube root of the tolerance's inverse and RKF's as
// the fifth root, and the ratio of steps grows by 10^(2/15) ≈ 1.36 for each tenfold tighter tolerance.
// Run: taskset -c 5 build/bench/bench_experiments_implicit_steps [--benchmark_filter=...]
#include "bench/support/ChainProject.h"
#include "kernel/Integrator.h"
#include "model/Manager.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Project {
  const char* name;
  const char* file;  // in the source tree
  double duration;
  double maxStep;
};
constexpr Project kProjects[] = {{"loop", "tests/data/experiments/six_hinge_loop.vlr", 1.0, 0.01},
                                 {"parallelogram", "tests/data/experiments/parallelogram.vlr", 2.0, 0.01},
                                 {"pendulum", "examples/pendulum.vlr", 4.0, 0.02}};
const char* const kAutomatic[] = {"autoRKF5", "autoNEWMARK", "autoPARK"};
const char* const kConstant[] = {"constNEWMARK", "constPARK"};

struct Counts {
  bool ok = false;
  double steps = 0, rejected = 0, passes = 0, factorizations = 0, evaluations = 0, cpu = 0;
};

// The project's text with `command` appended as the dynamics command "benchRun" (the loop's links made
// light first); empty when the text is not as expected.
std::string ProjectText(const Project& project, const std::string& command) {
  std::ifstream in(std::string(VELTO_BENCH_SOURCE_DIR) + "/" + project.file);
  std::ostringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  if (std::string(project.name) == "loop") {
    // 0.4 · 1 kg · r² = 1e-8 kg·m².
    const std::string from = "0.01 [m], mass = 1 [kg]", to = "0.00015811388300841898 [m], mass = 1 [kg]";
    int replaced = 0;
    for (auto at = body.find(from); at != std::string::npos; at = body.find(from, at + to.size()), ++replaced)
      body.replace(at, from.size(), to);
    if (replaced != 4) return {};
  }
  return body + "command benchRun=" + command + ";\n";
}

Counts Run(const Project& project, const std::string& command, const std::string& tag) {
  velto::bench::StartHiddenProgram();
  Counts out;
  const std::string text = ProjectText(project, command);
  if (text.empty()) return out;
  const fs::path file = velto::bench::WriteChainProject(text, "implicit-" + tag);
  mvkPassport* run = nullptr;
  if (manager* m = velto::bench::OpenForCommand(file, "benchRun", &run)) {
    const double c0 = ProcessSeconds();
    out.ok = velto::startup::ExecuteCommand(run, false);
    out.cpu = ProcessSeconds() - c0;
    if (Integrator* in = m->GetIntegrator()) {
      out.steps = static_cast<double>(in->GetStepCount());
      out.rejected = static_cast<double>(in->GetRejectionCount());
      out.passes = static_cast<double>(in->GetNewtonPassCount());
      out.factorizations = static_cast<double>(in->GetFactorizationCount());
      out.evaluations = static_cast<double>(in->GetEvaluationCount());
    }
    velto::bench::CloseWithManager(m);
  }
  fs::remove_all(file.parent_path());
  return out;
}

void Report(benchmark::State& state, const Counts& run) {
  state.counters["steps"] = run.steps;
  state.counters["rejected"] = run.rejected;
  state.counters["passes"] = run.passes;
  state.counters["factorizations"] = run.factorizations;
  state.counters["evaluations"] = run.evaluations;
  state.counters["cpu_s"] = run.cpu;
}

std::string Seconds(double s) {
  std::ostringstream o;
  o.precision(17);
  o << s << " [s]";
  return o.str();
}

// Arguments: project (0 loop, 1 parallelogram, 2 pendulum), method (0 RKF, 1 Newmark, 2 Park), −log10
// of the tolerance.
void BM_AutomaticStep(benchmark::State& state) {
  static std::map<std::pair<long, long>, Counts> rkf;
  const Project& project = kProjects[state.range(0)];
  const int method = static_cast<int>(state.range(1));
  const long exponent = static_cast<long>(state.range(2));
  const std::string tolerance = "1e-" + std::to_string(exponent);
  const std::string command = std::string(kAutomatic[method]) + "( " + Seconds(project.duration) +
                              ", 0.001 [s], 1e-9 [s], " + Seconds(project.maxStep) + ", " + tolerance + ", " +
                              tolerance + " )";
  Counts run;
  for (auto _ : state) {
    run = Run(project, command, std::to_string(method) + "-" + std::to_string(exponent));
    if (!run.ok) {
      state.SkipWithError("the run failed");
      return;
    }
  }
  Report(state, run);
  if (method == 0) rkf[{state.range(0), exponent}] = run;
  if (const auto r = rkf.find({state.range(0), exponent}); method > 0 && r != rkf.end() && r->second.steps > 0) {
    state.counters["steps_per_rkf"] = run.steps / r->second.steps;
    state.counters["cpu_per_rkf"] = run.cpu / r->second.cpu;
  }
}
BENCHMARK(BM_AutomaticStep)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {6, 7, 8, 9, 10}})
    ->ArgNames({"project", "method", "tol_exp"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Arguments: method (0 Newmark, 1 Park), the step in milliseconds; on the loop.
void BM_ConstantStep(benchmark::State& state) {
  const Project& project = kProjects[0];
  const int method = static_cast<int>(state.range(0));
  const std::string command = std::string(kConstant[method]) + "( " + Seconds(project.duration) + ", " +
                              Seconds(1e-3 * static_cast<double>(state.range(1))) + " )";
  Counts run;
  for (auto _ : state) {
    run = Run(project, command, "c" + std::to_string(method) + "-" + std::to_string(state.range(1)));
    if (!run.ok) {
      state.SkipWithError("the run failed");
      return;
    }
  }
  Report(state, run);
}
BENCHMARK(BM_ConstantStep)
    ->ArgsProduct({{0, 1}, {10, 1}})
    ->ArgNames({"method", "step_ms"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
