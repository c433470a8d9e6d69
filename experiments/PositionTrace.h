// The stepping engine of position traces: the trace's conditions are moved from their start values
// towards their targets in a fixed number of equal steps, the model's position is searched under them at
// every step, and every step shown is announced to all windows (6033, wParam the step number) and
// recorded as a state (a frame of the recording journals, the rows of the commands that record rows,
// 6030), paced by the real-time display when that is open.
//
// A trace command prepares the trace (its conditions, the number of steps, the time per step) and runs it
// forward from step 1. Afterwards the project tool bar (while it shows the research buttons) steps one
// position back or forward with its up-down, or runs the trace back to step 1 with its button 201; the
// frame command 1211 runs it forward again while the step is below the last one.
//
// Step k (1-based) puts each value condition at start + (k − 1) × increment, where the increment is
// change / (steps − 1) (the change is the target itself for an increment, target − start for a final
// value; 0 with one step). Single steps run on the interface thread; runs go on the run thread when runs
// are multithreaded.
#pragma once

#include "platform/WinTypes.h"

#include <functional>
#include <vector>

class mvkCondition;
class mvkPassport;

namespace PosTrace {

// The trace list: conditions with their targets set (mvkCondition::SetTarget; mode 0 the change, 1 the
// final value). Conditions that do not hold exactly one value are switched on only.
void SetConditions(const std::vector<mvkCondition*>& conditions);
const std::vector<mvkCondition*>& GetConditions();
void SetTimeStep(double dt);
bool AdvancesTime();
// The number of steps (at least 1); the tool bar's range follows.
void SetStepCount(int n);
int GetStepCount();
// The trace command that runs the trace (null: none). Its fourth parameter with "finalPosition:"
// announces and records only the last step of a run.
void Prepare(mvkPassport* command);
mvkPassport* GetCommand();
// The current step, 1-based.
int GetCurrentStep();
// Start values and increments of the listed conditions (after Prepare).
double GetStartValue(std::size_t i);
double GetIncrement(std::size_t i);

// The project tool bar enters its research buttons (the trace begins again at step 1) or leaves them
// (the trace list is emptied).
void AttachBar(HWND toolbar);
void DetachBar();
HWND GetBar();

// One step of the model (+1 forward, −1 back) without announcing it; false when a condition is not
// defined (desk 1900/3) or the position cannot be found.
bool Step(int direction);
// The tool bar's up-down: one step, announced. An empty trace: desk 5400/53 over the bar.
bool StepForward();
bool StepBackward();
// A run from the current step to the last one (forward) or to step 1 (back), on the run thread when runs
// are multithreaded, with the manager's commands locked and the status line in state 6.
bool RunForward();
bool RunBackward();
// The run itself (on the calling thread).
bool Run(bool forward);
// Whether a step or a run is under way.
bool IsStepping();
// The bar's commands while nothing runs: 201 (run back) from step 2, 1211 (run forward) below the last
// step (or while no trace is prepared), the up-down; greyed while a step or run goes on.
void LockCommands();
void UnlockCommands();
bool CanRunForward();
bool CanRunBack();

// Every step announced, with its number (tests).
std::function<void(int step)>& StepShownObserver();

}  // namespace PosTrace
