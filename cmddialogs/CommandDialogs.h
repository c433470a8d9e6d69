// The dialogs over the project's experiment commands.
//
// "COMMANDALL" lists the commands under the root assembly that match a filter (0: every command; 224 to
// 239: every dynamics command, the system one included; any other value: exactly that sub-kind) and lets
// the user edit, run, delete or choose one. What was asked for is carried out after the dialog closed:
// an edit opens the command's editor, a run executes it interactively. New commands come from the
// frame's menu: the list has no button that creates one.
//
// "SELECTSYSDYN" chooses the main command of a kind: 224 dynamics, 242 position trace, 245 condition
// change. A choice that differs from the previous main command marks a project that is not busy as
// modified; for dynamics message 6036 with the command then also goes to every window.
//
// "COMMANDLIST" edits a command sequence: its name and its members, chosen among the commands that come
// before it in the project (a command may be added more than once). Every confirmation gives the
// sequence a new member list; a sequence that does not build (an empty list, a member that cannot run
// in a sequence) keeps the dialog open with the reasons in the output window. Cancel gives the sequence
// the list and the name it had when the dialog opened.
#pragma once

#include <vector>

class ComList;
class mvkPassport;

namespace velto::cmddialogs {

// The commands "COMMANDALL" lists for a filter, in project order.
std::vector<mvkPassport*> CommandsForFilter(int filter);

// Runs "COMMANDALL" over the frame with the filter (with a current project only).
void RunCommandAllDialog(int filter);
// The sequence's editor: enters a new sequence into the project and runs "COMMANDLIST"; true when
// confirmed (the project is then marked modified).
bool EditSequence(ComList* sequence);
// A new sequence through its editor; cancelled, it is deleted again.
void NewSequence();

// Runs "SELECTSYSDYN" for a kind (224, 242 or 245); true when confirmed.
bool RunSelectMainCommandDialog(int kind);

}  // namespace velto::cmddialogs
