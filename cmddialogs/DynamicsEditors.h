// The editors of the automatic-step ("RKF_AUTO5") and constant-step ("RK_CONST4") dynamics commands:
// the command's name, duration, steps and tolerances shown in the current unit system, read back as
// value descriptions of the text form (a number with units, an expression or the name of a value),
// and whether the command is the project's main dynamics command.
#pragma once

class ComDynamics;

namespace velto::cmddialogs {

// Runs the command's editor modally over the frame. A command not yet in the project joins it (an
// anonymous member of the root assembly) before the dialog opens. Confirmed: true, and a command that
// changed marks the project modified and is announced (6036). Cancelled: the command's parameters are
// put back; false.
bool EditDynamicsCommand(ComDynamics* command);

// Makes these editors the dynamics commands' own (their Edit).
void InstallDynamicsEditors();

}  // namespace velto::cmddialogs
