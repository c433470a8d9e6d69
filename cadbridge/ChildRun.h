// Work on untrusted files in a child process: the geometry kernel's readers trust their input, and a
// damaged file can make them read through invalid memory, abort or loop. The child's end tells the
// caller how the work went without ever taking the calling process down.
#pragma once

#include <chrono>
#include <functional>

namespace cadbridge {

// How a child's work ended when it did not end with an exit code of its own.
inline constexpr int kChildCrashed = -1;   // killed by a signal (a fault, an abort)
inline constexpr int kChildTimedOut = -2;  // its processor time reached the limit, or it hung (killed then)
inline constexpr int kChildNotStarted = -3;

// Runs `work` in a forked child and answers the code it returned (0–255), or one of the codes above.
// The child ends with _exit: it never returns into the caller's code, never flushes the caller's
// buffers and never runs its exit handlers. An exception out of `work` ends the child with 255.
// `limit` is the child's processor time (whole seconds, at least one), so a busy machine does not stop
// work that is merely slow to get the processor; a child that neither computes nor ends is stopped
// after ten times the limit and ten seconds more.
int RunInChild(const std::function<int()>& work, std::chrono::milliseconds limit);

}  // namespace cadbridge
