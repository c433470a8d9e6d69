// The playback of the viewed journal: its frames are read into the model one after another and announced
// to every window, so that views, monitors and plots redraw as if the run went on again. It starts at the
// shown frame (over again from the first frame of the play interval when the shown one is its last) and
// ends at the interval's last frame, at a stop request or when a frame cannot be read; with the
// "AutoRepeatJournal" setting it starts over until stopped.
//
// Two modes: with the real-time display closed every n-th frame is shown (n the project tool bar's output
// interval; the first and last frames always) as fast as the views draw; with it open the frames are
// shown at the display scale against the wall clock, frames closer together than one frame's drawing
// time skipped.
#pragma once

#include <cstdint>
#include <functional>

class JournalSerialize;

namespace velto::ui {

// The play interval: frames first..last of the journal (inclusive). Without one (last < 0) playback covers
// the whole journal.
struct PlayInterval {
  std::int64_t first = 0;
  std::int64_t last = -1;
};
void SetPlayInterval(const PlayInterval& interval);
PlayInterval GetPlayInterval();
// The first and the last frame playback covers (the interval's, else 0 and count − 1).
std::int64_t GetPlayStart(const JournalSerialize& journal);
std::int64_t GetPlayEnd(const JournalSerialize& journal);

// Shows frame i of the viewed journal: read into the model, announced (6033 or 6031) and the status line
// told; the journal stays positioned on frame i. False when the frame cannot be read (its messages
// queued). distinct: whether the frames carry distinct times (-1: told by frames 0 and 1).
bool ShowJournalFrame(JournalSerialize& journal, std::int64_t i, int distinct = -1);
// Frames from and from + 1 lie at different model times.
bool HasDistinctTimes(JournalSerialize& journal, std::int64_t from);
// Shows the first frame of the play interval (frame 0 without one).
bool GoToFirstFrame(JournalSerialize& journal);

// The run-thread body of the playback of the current manager's journal; false when it gave up before
// playing (no frames, a journal that cannot be shown at real-time pace).
bool JournalPlaybackProc();
// True while a playback runs.
bool IsPlaying();

// Observes every frame the playback (or the viewer) shows: the frame's index (tests).
std::function<void(std::int64_t)>& FrameShownObserver();

// Connects the playback with the manager's runs in journal view (start-up).
void InstallJournalPlayback();

}  // namespace velto::ui
