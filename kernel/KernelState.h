// Program-wide state of the simulation kernel.
//
// The model time, the state number, the program state, the computing flag and the thread tests live with
// the model's variables (model/KernelLink.h) because the variables read them; this header gives them the
// names the rest of the program calls and adds what only the kernel owns: the stop request of the running
// computation, the run's failure flag, the mass-terms order of flexible atoms and the kernel's constants.
//
// Threads: the stop request and the failure flag are atomic; any thread may set or test them. The
// computing flag belongs to the thread that evaluates (thread-local).
#pragma once

#include "model/KernelLink.h"

// Whether runs go on a worker thread (the "Multithreaded" setting, read once at start-up).
inline bool IsMultithreaded() { return velto::kernel_link::IsMultithreaded(); }
// True on the interface thread, and always when runs are not multithreaded.
inline bool IsUiThread() { return velto::kernel_link::IsUiThread(); }

// The stop request of the running computation: tested (and with clear, cleared) by the run at every
// accepted step and by analysis loops; raised by the stop command, reforms and failed journal writes.
bool IsStopRequested(bool clear);
void RequestStop();

// The failure flag of the running computation: raised when something the run cannot go on without
// failed outside an evaluation (a journal frame that could not be written); the run then stops and
// answers false. A stop request alone ends a run with success.
bool IsRunFailed();
void SetRunFailed(bool failed);

namespace velto::kernel {

// The order (0, 1, 2) of the mass terms of flexible atoms; set from the precision settings at every
// model build, 2 at start.
int GetMassTermsOrder();
void SetMassTermsOrder(int order);

// Below this a value counts as zero in the kernel's tests.
inline constexpr double kNearZero = 1e-8;
// Convergence tolerance of the implicit solvers.
inline constexpr double kImplicitTolerance = 1e-8;

// Reads the "Multithreaded" value (DWORD, under the program's "Properties" key) into the run setting;
// a missing value leaves runs multithreaded.
void LoadMultithreadedSetting();

}  // namespace velto::kernel
