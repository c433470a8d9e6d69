// Program-wide state that the low services (the error routine, the message desk) read without knowing
// who owns it. The owners register a probe: the project manager tells whether a project is current,
// the object editor gives its window while it is open. Until a probe is set the answers are "no".
#pragma once

#include "platform/WinTypes.h"

#include <functional>

class manager;  // the project manager of an open project

namespace velto {

// The current project manager, or null. Window objects remember it when they are made so that
// broadcasts skip the windows of other projects.
void SetCurrentManagerProbe(std::function<manager*()> probe);
manager* GetCurrentManagerForWindows();
// While one lives, the broadcasts of the interface thread go to the windows of `m` in place of those of
// the current manager (a project closed while another one is current tells its own windows).
class BroadcastsToManager {
 public:
  explicit BroadcastsToManager(manager* m);
  ~BroadcastsToManager();
  BroadcastsToManager(const BroadcastsToManager&) = delete;
  BroadcastsToManager& operator=(const BroadcastsToManager&) = delete;

 private:
  manager* previous_;
  bool hadPrevious_;
};

// Whether a project is current.
void SetCurrentProjectProbe(std::function<bool()> probe);
bool IsProjectCurrent();

// The object editor's window while it is open, else null.
void SetObjectEditorWindowProbe(std::function<HWND()> probe);
HWND GetObjectEditorWindow();

// The program's own sound setting. The program never changes the desktop's sound settings: "beep off"
// silences only this program's signals.
void SetBeepOff(bool off);
bool IsBeepOff();
// Plays the signal of a message-box type (MB_OK, MB_ICONWARNING, ...) unless the program's beep is off.
void ProgramBeep(UINT type);

}  // namespace velto
