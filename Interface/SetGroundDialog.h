// The ground body dialog (frame command 1406, template "SETGROUND"): the project's bodies in a tree, the
// chosen one in the one-row list beside it. A rigid body picked in the tree is highlighted in every view
// and becomes the choice; OK makes it the project's ground body (the project modified, every window told
// that it changed) when it differs from the ground in force. While the project is busy the dialog only
// shows the ground in force.
#pragma once

#include "platform/WinTypes.h"

// The dialog's procedure: tree 100, list 101, OK 506 and Cancel 507 (Enter and Escape act as they do).
INT_PTR SetGroundDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
