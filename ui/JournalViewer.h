// The journal viewer and editor: a tool window ("LOOKJOURNAL_", registered with the shell as "LookBox")
// over the journal the current project manager shows. A slider (302) over all frames with an up-down
// (104) beside it, a list of the frames with their times (101), the number of the current frame and the
// frame count (105), the times of the first and the last frame (102, 103); an interval marked on the
// slider (543 start, 544 end, 545 clear; or by dragging the thumb with Shift held) limits what the
// playback plays; the current frame (106) or the interval's frames (107) can be deleted, and the journal
// thinned out to every n-th frame (108, the dialog "LOOKJOURNAL_OUT"). Every frame the viewer moves to is
// read into the model and announced to every window (6033 or 6031), so views, monitors and plots follow.
// Deleting and thinning are announced with 6047 (wParam 0 and the deleted range as MAKELPARAM(first,
// last); wParam 1 and the thinning step). The window keeps its screen rectangle in the settings
// ("LookBox": left, right, top, bottom as 4-byte integers).
//
// The viewer lives on the shell's thread; GetPlayStart, GetPlayEnd and GoToFirst are also called by the
// playback on the run thread.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

namespace velto::ui::JournalViewer {

// The open viewer's window; null when none is open.
HWND GetWindow();
// Opens the viewer (remembering the tool bar whose button 1115 tells whether it is open), shows a hidden
// one again, or closes a visible one.
void Toggle(HWND toolbar);
// The interval's first and last frame when one is marked and the viewer is open; else 0 and the last
// frame of the journal.
std::int64_t GetPlayStart();
std::int64_t GetPlayEnd();
// Moves to the interval's (or the journal's) first or last frame and shows it.
void GoToFirst();
void GoToLast();
// The slider's range, page, ticks and position anew from the journal, with the times of its first and
// last frame.
void RefreshSlider(HWND viewer);
// Frame -1: the frame list (combo 101) built anew over the listed range (the interval, or all frames)
// and the counter (105); a frame index: its entry selected and the counter set to it.
void UpdateTexts(std::int64_t frame);
// Whether the first two listed frames lie at different model times (known once the list was built).
bool HasDistinctTimes();

// The commands of the window (also reached by tests through WM_COMMAND).
bool MarkIntervalStart();
bool MarkIntervalEnd();
void ClearInterval();
bool DeleteCurrentFrame();
bool DeleteInterval();
bool ThinJournal();

INT_PTR JournalViewerDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT JournalViewerCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The thinning dialog ("LOOKJOURNAL_OUT"): the parameter points at N (every N-th record is kept), shown
// in field 100; "Yes" stores the field's unsigned number into N (0 when it is none) and ends with 1,
// "Cancel" ends with 0 and leaves N alone.
INT_PTR JournalThinningDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace velto::ui::JournalViewer
