// Small services the project manager's files share: the status line, the program state and the desk.
#pragma once

namespace velto::files {

// Shows resource text textId on the status line (nothing without a frame).
void Status(int textId);
// Sets the program state for the kernel and the frame.
void ProgramState(int state);
// Flushes the desk into the output window and shows the window.
void FlushToOutput();

}  // namespace velto::files
