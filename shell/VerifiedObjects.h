// The objects verified during the calculation (dialog "POSVERIFY", frame command 1422): the project's
// state objects, their number, and the switch that fixes auxiliary objects to the ground while computing.
#pragma once

#include "platform/WinUser.h"

namespace velto::shell {

// List 200: every state object of the current project but the program's own anonymous ones; a selected
// row highlights its object (6048) and a right click on a row opens the object's menu. Edit 300: their
// number. Check box 100: the project's auto-attachment option, switched (with its warning while the
// project computes) only by OK; closing otherwise changes nothing.
INT_PTR VerifiedObjectsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the dialog over the frame; nothing without a current project.
void RunVerifiedObjectsDialog();

}  // namespace velto::shell
