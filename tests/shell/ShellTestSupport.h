// Helpers of the shell's tests: the application object, a running program (shell, frame, bars and
// kinds, hidden), a fresh settings store, and a record of message boxes.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinControls.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velto::test {

// Creates the application object once for the whole test program.
void EnsureApplication();

// Empties the settings store (the test program's own folder) and reads it again.
void ResetSettings();
// Writes a settings file of the given text and reads it again.
void WriteSettings(const std::string& text);

// Every message box while it lives: recorded and answered with `answer`.
class BoxRecorder {
 public:
  explicit BoxRecorder(int answer = IDOK);
  ~BoxRecorder();
  struct Box {
    HWND owner;
    kvstring text;
    kvstring caption;
    UINT type;
  };
  std::vector<Box> boxes;
};

// Runs messages of the calling thread until none is left (and Qt has delivered its events).
void PumpMessages();
// Runs messages until the program has settled: nothing waiting (in its queue or in Qt's: a paint, a slot
// queued) and no timer due within half a second (while a command runs: nothing due now, and the timers due
// within half a second when the settle began have come due), for a twentieth of a second in a row (the
// window manager's answers to what was shown come meanwhile; an answer of it starts the twentieth anew);
// on the offscreen platform, which has none to come, two looks in a row. On a display,
// also once a mark sent through the window system when the queue went idle has come back (its answers to
// everything asked before are handed over then), and where the window manager had no part since the last
// settle and every window shown is mapped, as soon as that mark is back. At most `limit`. A settle right
// after another, with nothing delivered between them, goes on from where that one ended.
void Settle(std::chrono::milliseconds limit = std::chrono::milliseconds(500));
// Runs messages until `done` holds (at most `limit`: a bound for a busy machine, not a time to wait),
// then until the program has settled; whether `done` held.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Asks the window system to make the window's top-level window the active one and runs messages until it
// is (at most the bound of WaitFor); whether it is.
bool ActivateAndWait(HWND window);

// Saves what the window shows (children included) as a picture file; false when it cannot.
bool SaveWindowPicture(HWND window, const std::string& path);
// The pixels the display shows where the window is (what was last painted there, not a fresh
// rendering), as rows of 0xAARRGGBB values; empty when they cannot be read.
std::vector<std::vector<unsigned>> ShownPixels(HWND window);
// Whether the window is wide enough for what it shows (its text and picture).
bool ShowsAllOfItself(HWND window);

// The whole program without a command line: shell, frame (hidden unless asked), bars and kinds; a shown
// frame is the active window when the constructor returns.
class RunningProgram {
 public:
  explicit RunningProgram(int show = SW_HIDE);
  // The program started as a person starts it with no file named: its own start runs (its welcome dialog
  // comes up by itself), then its loop until something in it quits the loop.
  struct WithoutFile {};
  RunningProgram(WithoutFile, int show);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
};

// The lines of the output window (the message window) as it shows them, waiting lines moved in first,
// one per line of the answer.
std::string OutputLog();

}  // namespace velto::test
