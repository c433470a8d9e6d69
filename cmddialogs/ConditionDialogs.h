// The editors of the condition-change ("ConditionEdit") and position-trace ("ConditionTrace") commands.
//
// The list offers the project's conditions that have their value (a user command sees only those that
// come before it in the project; the built-in condition change sees all). Column 0 names the condition
// and ticks it for use (a click toggles the tick); for a condition with one value, column 1 shows
// "finalValue:" or "totalIncrement:" (a click offers both in a menu) and column 2 the value: a click
// opens an editor in the cell, whose text is read as the text form's value description (a number with
// units, an expression or the name of a scalar) and must have the units of the condition's value
// (E1901 otherwise, and the cell keeps its text). A changed value or mode ticks its row.
//
// Confirmed, the ticked conditions become the command's new element list in the list's order: a named
// scalar stays the condition's value object, a typed number becomes a value of its own. The trace editor
// also reads the number of points, the time increment per point (0 or empty: none) and whether only the
// last position is output. A command that does not build keeps the dialog open with the reasons in the
// output window; Cancel puts back what the command had. The check box makes the command the project's
// main command of its kind.
//
// The same list is the first page of the equilibrium settings' property sheet ("ConditionEqulibrium"):
// the project's conditions but the reforms' ones, ticked when they are among the manager's equilibrium
// conditions, with the value each has in the research state; a value typed into a cell holds at once
// when the sheet is confirmed, and the ticked conditions become the manager's equilibrium conditions.
#pragma once

#include "platform/WinTypes.h"

#include <vector>

class mvkCommand;
class mvkPassport;

namespace velto::cmddialogs {

// Runs the command's editor modally over the frame (a new command joins the project first). True when
// confirmed; a change marks the project modified and is announced (6036).
bool EditConditionCommand(mvkCommand* command);

// Makes this editor the condition-change and position-trace commands' own (their Edit).
void InstallConditionEditors();

// Readies the equilibrium sheet's page of conditions with the conditions ticked on it; false without a
// current project or while the page is ready already. CloseEquilibriumConditionsPage ends it once the
// sheet has closed.
bool PrepareEquilibriumConditionsPage(const std::vector<mvkPassport*>& conditions);
INT_PTR ConditionEquilibriumPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
void CloseEquilibriumConditionsPage();

}  // namespace velto::cmddialogs
