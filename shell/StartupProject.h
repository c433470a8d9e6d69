// The project-manager calls that start-up makes for a project named on the command line, and the
// welcome dialog shown without one.
//
// They go to the project manager (files/ProjectManager.h). Researches, command runs and the project's
// windows come with the kernel and the view windows: until then BeginResearch, ExecuteCommand and
// ShowProjectWindows answer "nothing done".
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

class manager;
class mvkPassport;

#include <vector>

namespace velto::startup {

// Installs the project manager and the services of the shell's windows it uses (status line, output
// window, project tool bar). Called once at start-up, before the settings are loaded.
void InstallProjectServices();

// A broadcast that the model or a run raises off the interface thread is made on it: the frame is sent
// this message (wParam the number of records, 0 counting as 1; lParam the first BroadcastRecord of an
// array) and the sender waits until the windows have handled them in turn. A run's new states also move
// the status line's progress.
inline constexpr UINT kFrameBroadcastMessage = 0x8070;
struct BroadcastRecord {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // The windows that took the message on the sender's thread already (WindowShell::OfferOnCallerThread).
  const std::vector<HWND>* taken = nullptr;
};
void BroadcastOnShellThread(const BroadcastRecord& record);
// A program state set off the interface thread (a run's end on its own thread) is posted to the frame
// with this message, which brings the frame's command states up to date on the interface thread.
inline constexpr UINT kFrameRefreshCommandsMessage = 0x8071;

// A new project manager with a new empty project, registered with the shell as a document and made
// current; null on failure.
manager* NewProjectManager();
// Reads the project file into the manager; false after the manager's own messages.
bool OpenProject(manager* m, const kvstring& fileName, bool show);
// Closes the project (asking to save when `ask`); false when the user cancelled.
bool CloseProject(manager* m, bool ask);
// Destroys the manager (its document must have been removed).
void DeleteManager(manager* m);
// The child of the project's root assembly with that name, or null.
mvkPassport* FindRootChild(manager* m, const kvstring& name);
// The object's type code (301: a command object).
int ObjectType(mvkPassport* object);
// Prepares a new research of the project; false with a desk message when it cannot begin.
bool BeginResearch(manager* m);
// Runs a command object; false when the run failed.
bool ExecuteCommand(mvkPassport* command, bool show);
// The project's windows after a project was opened.
int ShowProjectWindows(HWND frame, bool onlyInResearch);
// The welcome dialog (no file on the command line).
int ShowWelcome();

}  // namespace velto::startup
