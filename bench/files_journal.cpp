// Journal costs for a model of 10 bodies (13 state doubles each), 10 joints and 20 variables:
//  - BM_JournalRecordFrame: one frame assembled and appended, block fields rewritten (per frame);
//  - BM_JournalOpen: opening a journal of N frames (the frame index is built in one buffered pass);
//  - BM_JournalSeekAndRead: finding a random frame of a journal of N frames and reading it back.
// N is the benchmark argument; 10^6 frames make a journal of about 1.3 GB in the temporary folder.
//  - BM_RunStep: a real run of 10 free bodies falling under gravity through manager::RunDynamics, a
//    frame at every step; per step, without a journal (argument 0) and recording every frame into the
//    research journal (argument 1). The difference is the recording cost of a frame of a real project.
//  - BM_RecordingCost: the same runs made in pairs, with and without recording, and the recording cost
//    stated as a share of the run's time (cost_pct).
#include "bench/support/ModelProgram.h"
#include <benchmark/benchmark.h>

#include "expressions/ExpressionCompiler.h"
#include "files/JournalSerialize.h"
#include "files/TextForm.h"
#include "storage/ProjectBinFile.h"
#include "kernel/KernelShell.h"
#include "kernel/ProjectRun.h"
#include "model/AssemblyLeast.h"
#include "model/BuiltinVariables.h"
#include "model/FlagString.h"
#include "model/Gravity.h"
#include "model/Groups.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ObjectLists.h"
#include "model/ProjectLeast.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "elements/bodies/BodyMakers.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/geometry/GeometryMakers.h"
#include "elements/joints/JointMakers.h"
#include "model/saFile.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <filesystem>
#include <memory>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct BenchSubject : velto::files::JournalSubject {
  static constexpr int kCounts[9] = {10, 0, 10, 0, 0, 0, 0, 0, 20};
  static constexpr int kDoubles[9] = {13, 0, 2, 0, 0, 0, 0, 0, 1};
  double time = 0.0;
  double sink = 0.0;

  bool WriteImage(ProjectBinFile& f) override { return f.WriteFilePos(FilePos(5)) && f.Write("image", 1, 5) == 5; }
  int GetCount(int kind) override { return kCounts[kind]; }
  kvstring GetName(int kind, int i) override { return kvstring("obj" + std::to_string(kind) + "_" + std::to_string(i)); }
  std::int32_t GetSubtype(int, int) override { return 1; }
  bool WriteState(int kind, int i, MemStream& s) override {
    bool ok = s.WriteByte(1);
    for (int d = 0; d < kDoubles[kind]; ++d) ok = ok && s.WriteDouble(time + i + d);
    return ok;
  }
  bool ReadState(int kind, int, MemStream& s) override {
    std::uint8_t b = 0;
    bool ok = s.ReadByte(b);
    for (int d = 0; d < kDoubles[kind]; ++d) {
      double v = 0.0;
      ok = ok && s.ReadDouble(v);
      sink += v;
    }
    return ok;
  }
  bool ReadVariableValue(int, std::int32_t, MemStream& s, double& v) override {
    std::uint8_t b = 0;
    return s.ReadByte(b) && s.ReadDouble(v);
  }
  bool ReadCommandRecord(BinaryFile&, std::int32_t, std::int32_t) override { return true; }
  std::int32_t FindCommandSubtype(const kvstring&) override { return 224; }
  double GetModelTime() override { return time; }
  void SetModelTime(double t) override { time = t; }
  void SetRunState(int) override {}
};

velto::files::JournalCommand Command() {
  velto::files::JournalCommand c;
  c.name = "dynamics";
  c.system = true;
  return c;
}

std::string TempName(const char* what) {
  return std::string("/tmp/velto_bench_journal_") + what + "_" + std::to_string(::getpid()) + ".vpp";
}

// A journal of n frames in one block.
void MakeJournal(const std::string& path, std::int64_t n, BenchSubject& s) {
  JournalSerialize j;
  j.SetSubject(&s);
  j.Open(kvstring(path), BinaryFile::kWrite, true);
  j.BeginBlock(Command());
  for (std::int64_t k = 0; k < n; ++k) {
    s.time = k * 1e-3;
    j.WriteFrame();
  }
  j.Close();
}

void BM_JournalRecordFrame(benchmark::State& state) {
  const std::string path = TempName("record");
  BenchSubject s;
  JournalSerialize j;
  j.SetSubject(&s);
  j.Open(kvstring(path), BinaryFile::kWrite, true);
  j.BeginBlock(Command());
  std::int64_t frames = 0;
  for (auto _ : state) {
    s.time = frames++ * 1e-3;
    if (!j.WriteFrame()) state.SkipWithError("frame not written");
    // A fresh block every 100,000 frames keeps the index of the benchmark's own journal small.
    if (frames % 100000 == 0) j.BeginBlock(Command());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(j.GetFrameEnd(0).Get() - j.GetFrameStart(0).Get());
  j.Close();
  std::remove(path.c_str());
}
BENCHMARK(BM_JournalRecordFrame);

void BM_JournalOpen(benchmark::State& state) {
  const std::string path = TempName("open");
  BenchSubject s;
  MakeJournal(path, state.range(0), s);
  for (auto _ : state) {
    JournalSerialize j;
    j.SetSubject(&s);
    if (!j.OpenDataOnly(kvstring(path)) || j.GetFrameCount() != state.range(0)) state.SkipWithError("not opened");
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_JournalOpen)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_JournalSeekAndRead(benchmark::State& state) {
  const std::string path = TempName("seek");
  BenchSubject s;
  MakeJournal(path, state.range(0), s);
  JournalSerialize j;
  j.SetSubject(&s);
  j.OpenDataOnly(kvstring(path));
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> pick(0, state.range(0) - 1);
  for (auto _ : state) {
    const std::int64_t k = pick(random);
    j.SeekFrame(k, false);
    std::int32_t code = 0;
    if (!j.ReadFrame(code) || s.time != k * 1e-3) state.SkipWithError("wrong frame");
  }
  j.Close();
  std::remove(path.c_str());
}
BENCHMARK(BM_JournalSeekAndRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);


// The program's object classes and the kernel, headless.
void SetUpProgram() { velto::bench::SetUpModelProgram(); }

// A research of a 10-body model, constant step 1e-3 s, a frame at every step, in a folder of its own that
// goes with it: 10 free bodies falling under gravity (the lightest step there is, ≈ 7 µs), or a chain of 10
// links, each 0.5 m long with 2 kg at its end, hinged to the ground and to each other about the y axis and
// let go at 30° from the vertical (every step solves the joints' reactions).
class FallingBodies {
 public:
  explicit FallingBodies(bool chain = false) {
    SetUpProgram();
    folder = std::filesystem::temp_directory_path() / ("velto_bench_run_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    m = std::make_unique<manager>();
    m->New();
    manager::MakeCurrent(m.get());
    std::string text = "body ground=body(  );\nvector d=vector( 0, 0, -1 );\ngravity grav=parallel( d );\n";
    if (chain) text += "vector ey=vector( 0 [m], 1 [m], 0 [m] );\npoint h0=point( 0 [m], 0 [m], 0 [m] );\n";
    for (int i = 0; i < 10; ++i) {
      const std::string n = std::to_string(i), next = std::to_string(i + 1);
      const std::string at = chain ? std::to_string(0.25 * (i + 1)) + " [m], 0 [m], " +
                                         std::to_string(-0.4330127018922193 * (i + 1)) + " [m]"
                                   : n + " [m], 0 [m], 10 [m]";
      text += "body b" + n + "=body(  );\npoint c" + n + "=point( " + at + " );\nsolid s" + n + "=sphere( c" + n +
              ", 0.1 [m], mass = 2 [kg] );\nbody b" + n + " < ( c" + n + ", s" + n + " );\n";
      if (chain)
        text += "point h" + next + "=point( " + at + " );\njoint j" + n + "=rotational( " +
                (i == 0 ? std::string("ground") : "b" + std::to_string(i - 1)) + ", b" + n + ", h" + n + ", ey );\n";
    }
    saSFile file(kvstring(text.c_str()), "rt");
    mvkTF reader;
    reader.Read(&file, m->GetRoot());
    m->GetProject()->SetGround(m->GetRoot()->FindChild("ground"));
    m->methodIndex = 1;
    m->initialStep = 1e-3;
    m->runCount = 1;
  }
  ~FallingBodies() {
    m->EndResearch(false);
    GetProgramProperties().writeCache = true;
    m.reset();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
  }
  FallingBodies(const FallingBodies&) = delete;
  FallingBodies& operator=(const FallingBodies&) = delete;

  // Research begun with (true) or without a research journal.
  bool Begin(bool journal) {
    GetProgramProperties().writeCache = journal;
    return m->BeginResearch();
  }
  // A run of `steps` steps; with `record` false the research journal is kept but records nothing.
  bool Run(int steps, bool record) {
    if (JournalSerialize* j = m->GetResearchJournal())
      j->SetOpenMode(record ? BinaryFile::kWrite : JournalSerialize::kKept);
    m->runDuration = steps * 1e-3;
    return m->RunDynamics();
  }

  std::unique_ptr<manager> m;

 private:
  std::filesystem::path folder;
  std::filesystem::path previous;
};

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
double ProcessSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
// The CPU time of the calling thread: the run's (runs are made on the thread that starts them).
double ThreadSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// The time the calling thread waited, ready to run, for a processor (0 where the system does not say).
double RunnableWaitSeconds() {
  std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
  if (!f) return 0.0;
  unsigned long long onCpu = 0, waiting = 0;
  const bool read = std::fscanf(f, "%llu %llu", &onCpu, &waiting) == 2;
  std::fclose(f);
  return read ? 1e-9 * static_cast<double>(waiting) : 0.0;
}

// Per step of a run of 500 steps: without a journal (argument 0) and recording every frame (argument 1).
void BM_RunStep(benchmark::State& state) {
  FallingBodies bodies;
  if (!bodies.Begin(state.range(0) != 0)) state.SkipWithError("research not begun");
  for (auto _ : state) {
    if (!bodies.Run(500, state.range(0) != 0)) state.SkipWithError("run failed");
  }
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * 500,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (JournalSerialize* j = bodies.m->GetResearchJournal()) {
    state.counters["frames"] = static_cast<double>(j->GetFrameCount());
    state.counters["bytes_per_frame"] = static_cast<double>(j->GetFrameEnd(0).Get() - j->GetFrameStart(0).Get());
  }
}
BENCHMARK(BM_RunStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The recording cost as a share of a run's time: every iteration makes the same run of N steps (the
// argument) of the same model twice, once recording a frame at every step into the research journal and
// once with the journal not recording, in alternating order. cost_pct is the run time with the journal
// over the run time without it, less 1, in per cent, from wall-clock time (the run's time as the user
// waits for it); cpu_cost_pct the same from the CPU time of the whole process (all its threads), and
// run_thread_cost_pct from the CPU time of the run's own thread.
// Argument 1000000 records the goal's journal of 10^6 frames (about 4.4 GB on disk while it runs).
// BM_RecordingCostDirect: the same with the journal written past the page cache from its first byte on
// (where the file system takes direct writes; a journal does so only beyond its first 8 MB), so that
// the run waits for the disk instead of copying into the page cache; BM_RecordingCostCached: the goal's
// journal written through the page cache all the way. Counter `direct`: 1 when direct writes were made.
void RecordingCost(benchmark::State& state, std::int64_t directFrom, bool chain = false) {
  const int steps = static_cast<int>(state.range(0));
  FallingBodies bodies(chain);
  if (!bodies.Begin(true)) state.SkipWithError("research not begun");
  if (JournalSerialize* j = bodies.m->GetResearchJournal()) j->SetDirectWritesFrom(directFrom);
  double plain = 0.0, recorded = 0.0, plainCpu = 0.0, recordedCpu = 0.0, plainThread = 0.0, recordedThread = 0.0;
  bool recordFirst = false;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      const bool record = (pass == 0) == recordFirst;
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = ProcessSeconds();
      const double r0 = ThreadSeconds();
      if (!bodies.Run(steps, record)) state.SkipWithError("run failed");
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const double cpu = ProcessSeconds() - c0;
      (record ? recorded : plain) += wall;
      (record ? recordedCpu : plainCpu) += cpu;
      (record ? recordedThread : plainThread) += ThreadSeconds() - r0;
    }
    recordFirst = !recordFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["run_ms"] = 1e3 * plain / n;
  state.counters["journal_run_ms"] = 1e3 * recorded / n;
  state.counters["cost_pct"] = 100.0 * (recorded / plain - 1.0);
  state.counters["cpu_cost_pct"] = 100.0 * (recordedCpu / plainCpu - 1.0);
  state.counters["run_thread_cost_pct"] = 100.0 * (recordedThread / plainThread - 1.0);
  if (JournalSerialize* j = bodies.m->GetResearchJournal()) {
    state.counters["frames"] = static_cast<double>(j->GetFrameCount());
    state.counters["direct"] = j->IsWritingDirect() ? 1.0 : 0.0;
  }
}
void BM_RecordingCost(benchmark::State& state) { RecordingCost(state, JournalSerialize::kDirectWritesFrom); }
void BM_RecordingCostDirect(benchmark::State& state) { RecordingCost(state, 0); }
void BM_RecordingCostCached(benchmark::State& state) { RecordingCost(state, std::numeric_limits<std::int64_t>::max()); }
// BM_RecordingCostChain: the recording cost of the chain of 10 links.
void BM_RecordingCostChain(benchmark::State& state) {
  RecordingCost(state, JournalSerialize::kDirectWritesFrom, true);
}
BENCHMARK(BM_RecordingCost)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordingCost)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RecordingCostDirect)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordingCostCached)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RecordingCostChain)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordingCostChain)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

// The recording cost of the goal's journal of 10^6 frames, measured so that the host's changes of pace
// fall on both sides alike: runs of N steps (the first argument) of the same model, one recording and
// one not, in alternating order, until the journal holds F frames (the second argument, 10^6); each
// side's time is the sum of its runs. A recorded run ends only when its frames are in the file (the
// writer thread idle), so the pace of the disk is charged to the recording as in one long run; the
// final close of the journal is charged too. Each recorded run adds a block to the journal (its header,
// the wait at its end and the file cut to its length are charged to the recording as well, which one
// long run would pay once). Third argument: the file position in MB from which the journal is written
// past the page cache (where the file system lets it; a journal does so from 8 MB on).
// Counters: cost_pct (wall clock: the figure of the goal), run_thread_cost_pct and cpu_cost_pct (CPU
// time of the run's thread and of the whole process), journal_blocked_s (the recorded runs' thread
// neither running nor ready to run, beyond the plain runs': waiting for the writer thread or the file
// system), journal_runnable_wait_s (ready but not given a processor, beyond the plain runs'), run_s and
// journal_run_s (the two sides' sums), close_s, journal_mb (the file before it was closed), blocks.
// The journal takes about 4.4 GB of disk for the free bodies, 9.9 GB for the chain; it is deleted at
// the end.
// The two models bound what a recording costs. The chain (BM_LongRecordingCostChain) is the smallest
// model of 10 bodies that does a model's work at every step: joints whose reactions are solved, about
// 55 µs a step. The free bodies (BM_LongRecordingCost) take the lightest step there is, about 7 µs,
// where storing the frame's 4.4 KB in memory that has left the caches is by itself close to a tenth of
// the step: there the figure follows the host's memory and disk more than the journal's own code.
void LongRecordingCost(benchmark::State& state, bool chain) {
  const int steps = static_cast<int>(state.range(0));
  const std::int64_t frames = state.range(1);
  for (auto _ : state) {
    FallingBodies bodies(chain);
    if (!bodies.Begin(true) || !bodies.m->GetResearchJournal()) {
      state.SkipWithError("research not begun");
      break;
    }
    JournalSerialize& j = *bodies.m->GetResearchJournal();
    j.SetDirectWritesFrom(state.range(2) * 1024 * 1024);
    double plain = 0.0, recorded = 0.0, plainCpu = 0.0, recordedCpu = 0.0, plainThread = 0.0, recordedThread = 0.0;
    double plainWait = 0.0, recordedWait = 0.0;
    bool recordFirst = true, failed = false;
    std::int64_t blocks = 0;
    while (!failed && j.GetFrameCount() < frames) {
      const int n = static_cast<int>(std::min<std::int64_t>(steps, frames - j.GetFrameCount()));
      for (int pass = 0; pass < 2 && !failed; ++pass) {
        const bool record = (pass == 0) == recordFirst;
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = ProcessSeconds();
        const double r0 = ThreadSeconds();
        const double w0 = RunnableWaitSeconds();
        if (!bodies.Run(n, record)) {
          state.SkipWithError("run failed");
          failed = true;
        }
        (record ? recorded : plain) += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        (record ? recordedCpu : plainCpu) += ProcessSeconds() - c0;
        (record ? recordedThread : plainThread) += ThreadSeconds() - r0;
        (record ? recordedWait : plainWait) += RunnableWaitSeconds() - w0;
      }
      recordFirst = !recordFirst;
      ++blocks;
    }
    state.counters["frames"] = static_cast<double>(j.GetFrameCount());
    state.counters["journal_mb"] = static_cast<double>(std::filesystem::file_size(j.GetName().c_str())) / 1e6;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ProcessSeconds();
    const double r0 = ThreadSeconds();
    j.Close();
    const double close = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    recorded += close;
    recordedCpu += ProcessSeconds() - c0;
    recordedThread += ThreadSeconds() - r0;
    state.counters["close_s"] = close;
    state.counters["journal_blocked_s"] = (recorded - recordedThread - recordedWait) - (plain - plainThread - plainWait);
    state.counters["journal_runnable_wait_s"] = recordedWait - plainWait;
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["run_s"] = plain;
    state.counters["journal_run_s"] = recorded;
    state.counters["cost_pct"] = 100.0 * (recorded / plain - 1.0);
    state.counters["cpu_cost_pct"] = 100.0 * (recordedCpu / plainCpu - 1.0);
    state.counters["run_thread_cost_pct"] = 100.0 * (recordedThread / plainThread - 1.0);
  }
}
void BM_LongRecordingCost(benchmark::State& state) { LongRecordingCost(state, false); }
void BM_LongRecordingCostChain(benchmark::State& state) { LongRecordingCost(state, true); }
BENCHMARK(BM_LongRecordingCost)
    ->Args({20000, 1000000, 256})
    ->Args({20000, 1000000, 64})
    ->Args({20000, 1000000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_LongRecordingCostChain)
    ->Args({5000, 1000000, 256})
    ->Args({5000, 1000000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
