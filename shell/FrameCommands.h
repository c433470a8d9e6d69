// The frame's commands: the dispatch of WM_COMMAND (subproject entries, experiment command objects,
// document entries, the command table, and what is left to the active window), the command table with
// its handlers (project files and results, modes, runs and experiment commands, windows, settings and
// help), the settings dialog, and the rules that say which commands are enabled in the program's
// present state.
//
// A command is enabled only when its handler can act now: commands whose windows or dialogs this build
// does not have are greyed for good, and the others follow the project's state (no project, editing,
// research, journal view, a run holding the project).
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinControls.h"
#include "desk/WindowShell.h"

#include <vector>

namespace velto::frame {

// The frame's WM_COMMAND.
LRESULT FrameCommand(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);

// The command table: {command id, handler}, ended by an entry with a null handler.
const MessageWorker* GetCommandTable();
// The ids of the table, in table order.
std::vector<UINT> CommandTableIds();

// Whether the command can act in the program's present state (and exists in this build).
bool IsCommandEnabled(UINT id);
// Enables or greys every command of the table, the commands of the output window excepted (they follow
// the window), and greys the frame's close item while a run holds the project. Nothing while the shell's
// command lock is set.
void RefreshCommandStates();
// After a broadcast: the journals' broadcast (6029) refreshes the command states.
void AfterBroadcast(UINT message);
// After the manager's own update of the command states for a project broadcast (6025 opened or
// current, 6026 closing, 6027 research, 6035 editing) or for the command lock (0).
void AfterCommandUpdate(unsigned message);

// While an object of this class lives the output window is not emptied when a project becomes current
// again (the messages of a failed open stay readable).
class KeepOutput {
 public:
  KeepOutput();
  ~KeepOutput();
  KeepOutput(const KeepOutput&) = delete;
  KeepOutput& operator=(const KeepOutput&) = delete;
};
bool IsOutputKept();

// The frame's menus as they open (WM_INITMENUPOPUP), the status line while an item is selected
// (WM_MENUSELECT) and the frame's menus on a right click into the free area of the MDI client
// (WM_PARENTNOTIFY).
LRESULT FrameInitMenuPopup(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT FrameMenuSelect(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT FrameParentNotify(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);

// The settings dialog "PROPERTIES".
INT_PTR SettingsDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Yes/No question (text 442) whether to open the new file newName saved from oldName; Yes opens it in a
// new document.
void OpenFileQuestion(HWND owner, const kvstring& oldName, const kvstring& newName);

// Opens a project file in a new document (wait cursor); a manager left without a project is removed
// again. True when the project was opened.
bool OpenInNewDocument(const kvstring& name);

// The project's windows after a project was created or opened.
int ShowProjectWindows(HWND frame, bool onlyInResearch);

}  // namespace velto::frame
