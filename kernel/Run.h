// A dynamics run: the loop that advances the model with the integrator, accepts steps, writes the
// output steps and obeys stop requests.
//
// DynamicsRunProc(RunContext*) is the run thread's call-back (mvkRunThread); project::RunIntegration
// starts it. Before the first step every force element of the model settles its mode
// (ForceElement::UpdateMode, in model order; false ends the run with false). Per accepted step, with the model lock held: the step (trial evaluations), the accepted
// state evaluated again (atoms, accelerations and variables consistent), model time and state number
// advanced, run state 4, the model's accepted-step protocol. Then, without the lock, every
// outputInterval-th step the output step (DynOutputStep): the journal frame (a failure sets the run's
// failure flag and a stop request), broadcast 6030 (lParam = the model time as float bits) and 6033
// (wParam = the step number, lParam = a pointer to the model time) as the latest broadcasts of the step
// (KernelLatestBroadcasts: the windows on the interface thread hear them once they have something to
// show, at a pause and at the run's end). After every step a stop request
// ends the run with success; a project model marked for rebuilding is made again (the atoms where
// their bodies are, moving as they move) and the run goes on with it; a failed step, a failed frame or a failed evaluation end it with false and
// their desk messages, and so does a value of the model that could not be computed or is not finite (counted
// by the kernel link's compute failures, reported at the end with the first one's name and time). After
// the starting state is evaluated, before the first step, the start-row hook writes the rows of that state.
#pragma once

#include <functional>

class Integrator;
class mvkGearModel;
class project;

namespace velto::kernel {

// What the run writes at output steps, installed by the journals; none: nothing is written.
struct RunHooks {
  std::function<bool(double modelTime)> writeJournalFrame;
  // After the frame: the result rows of the commands that record them (their answer is not looked at).
  std::function<void()> resultRows;
  // Once the starting state is evaluated, before the first step: the rows of that state.
  std::function<void()> startRows;
  // Before and after the integration (real-time pacing).
  std::function<void()> beginRun;
  std::function<void()> endRun;
  // After every output step (its frame and rows): the real-time pacing.
  std::function<void()> paceOutputStep;
  // Whether the real-time display paces runs now.
  std::function<bool()> pacing;
};
RunHooks& GetRunHooks();

struct RunContext {
  project* owner = nullptr;  // may be null: a model run outside a project
  mvkGearModel* model = nullptr;
  Integrator* integrator = nullptr;
  int outputInterval = 1;
  double endTime = 0.0;
  // Counts of the run (read by tests and the status line).
  long acceptedSteps = 0;
  long outputSteps = 0;
  double outputTime = 0.0;  // the model time that 6033 points at
  long eventSteps = 0;       // accepted steps at which events fired
  long rebuilds = 0;         // models made again after reforms
};

// Runs ctx (a RunContext*) to its end time; see the file comment.
bool DynamicsRunProc(void* ctx);

// Refuses a run that cannot start (bad output interval or end time) with its message.
bool CheckRunRequest(const RunContext& ctx);

}  // namespace velto::kernel
