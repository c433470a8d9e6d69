#include "model/KernelLink.h"

#include "kvcore/kvstring.h"
#include "model/ProjectLeast.h"
#include "desk/InfoDesk.h"

#include <atomic>
#include <mutex>
#include <string>

namespace velto::kernel_link {
namespace {

thread_local bool tComputing = false;
std::atomic<bool> gMultithreaded{false};
std::atomic<int> gProgramState{1};
std::atomic<double> gModelTime{0.0};
std::atomic<double> gStateNumber{1.0};

std::thread::id& UiThread() {
  static std::thread::id id = std::this_thread::get_id();
  return id;
}
// The program's loading thread is the interface thread unless told otherwise.
const bool kUiThreadRecorded = (UiThread(), true);

std::function<bool()>& ResearchProbe() {
  static std::function<bool()> p;
  return p;
}
ModelProbes& Probes() {
  static ModelProbes p;
  return p;
}

std::mutex gFailureMutex;
int gFailureCount = 0;
std::string gFirstFailure;
double gFirstFailureTime = 0.0;

}  // namespace

bool IsComputing() { return tComputing; }
void SetComputing(bool on) { tComputing = on; }

bool IsMultithreaded() { return gMultithreaded.load(); }
void SetMultithreaded(bool on) { gMultithreaded.store(on); }
bool IsUiThread() { return !IsMultithreaded() || std::this_thread::get_id() == UiThread(); }
void SetUiThread(std::thread::id id) { UiThread() = id; }

int GetProgramState() { return gProgramState.load(); }
void SetProgramState(int state) { gProgramState.store(state); }
bool IsIdleProgramState(int s) { return s == 0 || s == 1 || s == 5 || s == 9; }

bool IsResearch() {
  if (ResearchProbe()) return ResearchProbe()();
  project* p = GetCurrentProject();
  return p && p->IsFixed();
}
void SetResearchProbe(std::function<bool()> probe) { ResearchProbe() = std::move(probe); }

double GetModelTime() { return gModelTime.load(); }
void SetModelTime(double t) { gModelTime.store(t); }
double GetStateNumber() { return gStateNumber.load(); }
void SetStateNumber(double n) { gStateNumber.store(n); }
void ResetModelClock() {
  SetModelTime(0.0);
  SetStateNumber(1.0);
}

void SetModelProbes(ModelProbes probes) { Probes() = std::move(probes); }
const ModelProbes& GetModelProbes() { return Probes(); }

void CountComputeFailure(const char* variableName) {
  std::lock_guard<std::mutex> lock(gFailureMutex);
  if (gFailureCount++ == 0) {
    gFirstFailure = variableName ? variableName : "";
    gFirstFailureTime = GetModelTime();
  }
}

int GetComputeFailureCount() {
  std::lock_guard<std::mutex> lock(gFailureMutex);
  return gFailureCount;
}

void ForgetComputeFailures() {
  std::lock_guard<std::mutex> lock(gFailureMutex);
  gFailureCount = 0;
  gFirstFailure.clear();
}

bool ReportComputeFailures() {
  std::int32_t count = 0;
  kvstring first;
  double time = 0.0;
  {
    std::lock_guard<std::mutex> lock(gFailureMutex);
    count = gFailureCount;
    first = kvstring(gFirstFailure);
    time = gFirstFailureTime;
    gFailureCount = 0;
    gFirstFailure.clear();
  }
  if (count == 0) return false;
  GetInfoDesk()->AddMessage(5200, 51, InfoDesk::kDouble, &time, InfoDesk::kText, &first);
  return true;
}

}  // namespace velto::kernel_link
