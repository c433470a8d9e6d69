// The kind of a window of the shell's kinds, found once per window: every message a kind's window gets
// and every broadcast it hears would otherwise look its class name up among the kinds again.
#pragma once

#include "platform/WinTypes.h"

class WindowChild;

// The kind whose class the window has; null for a window of no kind of the shell (looked up each time).
// A kind found is kept for the window until ForgetKindOfWindow.
const WindowChild* KindOfWindow(HWND hwnd);
// Forgets the window's kind (at its last message).
void ForgetKindOfWindow(HWND hwnd);
// Forgets the kinds of all windows (the shell and its kinds go).
void ForgetKindsOfWindows();
