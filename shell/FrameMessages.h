// The frame's message table and its bars.
//
// The frame commands kept here are the window and output-window commands and exit; the project, run
// and settings commands join the table when their owners exist (the table is the one place to add them).
#pragma once

#include "platform/WinControls.h"
#include "desk/WindowShell.h"

// The frame's table, in the order of the frame's messages.
const MessageWorker* GetFrameMessageTable();

// The frame's WM_SIZE: places the bars (project bar across the top, the docked output window under it,
// the status line along the bottom, the object-kind bar along the right side).
LRESULT FrameSizeHandler(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT FrameCommand(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT FrameClose(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT FrameShowDeskMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The message desk, the project bar, the status line, the output window and the object-kind bar.
void CreateFrameBars();
// The project bar and the object-kind bar made again from the language's templates (the language
// changed); the kind bar keeps its visibility.
void RebuildFrameBars();
// The output window, the message desk and the status line.
void DestroyFrameBars();
