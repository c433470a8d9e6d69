// What the variables of the model read from the simulation kernel and the run state of the program.
//
// The kernel (and the frame's status line) fill these in; until then they answer as an idle program in the
// editing state with no computational model: no research, program state 0, runs not multithreaded, every
// caller on the interface thread, model time 0, state number 1, no integrator step, no constraint errors.
//
// The computing flag belongs to the thread that computes: it is set by the thread that evaluates a model
// state (or a variable's own value) and read by that thread only, so a reader on the interface thread never
// takes the computing branch of the cache while the run thread evaluates.
#pragma once

#include <functional>
#include <thread>

namespace velto::kernel_link {

// The computing flag of the calling thread.
bool IsComputing();
void SetComputing(bool on);
// Sets the calling thread's computing flag for its lifetime and puts the previous state back.
class ComputingScope {
 public:
  ComputingScope() : previous_(IsComputing()) { SetComputing(true); }
  ~ComputingScope() { SetComputing(previous_); }
  ComputingScope(const ComputingScope&) = delete;
  ComputingScope& operator=(const ComputingScope&) = delete;

 private:
  bool previous_;
};

// Whether runs go on a worker thread; whether the caller is the interface thread (always true when runs
// are not multithreaded).
bool IsMultithreaded();
void SetMultithreaded(bool on);
bool IsUiThread();
// The interface thread: the thread that loaded the program unless set.
void SetUiThread(std::thread::id id);

// The program state 0..9 of the frame's status line (2 dynamics running, 4 equilibrium running; in 0, 1,
// 5 and 9 no run writes the model).
int GetProgramState();
void SetProgramState(int state);
bool IsIdleProgramState(int state);

// The research state of the current project. Without a probe: the current project is fixed.
bool IsResearch();
void SetResearchProbe(std::function<bool()> probe);

// The program-wide model time and state number, reset by the manager when a research begins and ends
// (time 0, state number 1) and advanced by the integrator and by journal playback.
double GetModelTime();
void SetModelTime(double t);
double GetStateNumber();
void SetStateNumber(double n);
void ResetModelClock();

// Values read from the project's integrator and computational model; an empty entry means there is no
// integrator (step 0) or no model (no errors).
struct ModelProbes {
  std::function<double()> integratorStep;
  std::function<bool(double*)> positionErrorMax;  // false without a computational model
  std::function<bool(double*)> velocityErrorMax;
  // Whether the two maxima have values (a model exists), told without computing them (each is a sweep
  // over every element of the model); empty: the maxima themselves are asked.
  std::function<bool()> errorsDefined;
  std::function<bool(double*)> maxAcceleration;  // the equilibrium search's measure; false before one
};
void SetModelProbes(ModelProbes probes);
const ModelProbes& GetModelProbes();

// A value that cannot be computed inside a computation (or is not a finite number) is a failure: it
// counts as 0.0 where it was asked for, and the run counts the failures and stops after the step that
// met the first; ReportComputeFailures at the run's end names the first (desk message (5200, 51) with
// the model time it was met at and the variable's full name).
void CountComputeFailure(const char* variableName);
int GetComputeFailureCount();
// Adds the message when failures were counted, then starts counting afresh; true when it reported.
bool ReportComputeFailures();
// Starts counting afresh without a message.
void ForgetComputeFailures();

}  // namespace velto::kernel_link
