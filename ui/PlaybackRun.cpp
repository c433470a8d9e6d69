#include "ui/PlaybackRun.h"

#include "files/JournalSerialize.h"
#include "kernel/KernelState.h"
#include "kit/ProjectBar.h"
#include "kit/StatusLine.h"
#include "model/Manager.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"
#include "ui/JournalViewer.h"
#include "ui/RealTimeDisplay.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace velto::ui {

namespace {

constexpr UINT kPlayAskFrame = 6061;
constexpr double kPlayZeroTime = 1e-12;
constexpr double kPlayMaxLag = 0.25;

std::mutex g_intervalLock;
PlayInterval g_interval;
std::atomic<bool> g_playing{false};

void PlaybackState(int state) {
  if (const auto& f = GetManagerServices().programState) f(state);
}

// The status line's time and share of the journal once the frame is in the model. The status line is
// drawn on the interface thread: a playback on the run thread has it done there.
void ShowPlaybackProgress() {
  const auto progress = [] {
    if (StatusLine* line = GetStatusLineObject()) line->UpdateProgressText();
  };
  if (!kvShell || kvShell->IsShellThread()) progress();
  else platform::internal::RunOnUiThread(progress);
}

// The pending desk messages shown by the frame (on the interface thread, whichever thread asks).
void ShowDeskByFrame(UINT type) {
  int answer = 0;
  if (HWND frame = ShellFrame()) SendMessage(frame, kPlayAskFrame, type, reinterpret_cast<LPARAM>(&answer));
  else GetInfoDesk()->Flush();
}

class PlayingFlag {
 public:
  PlayingFlag() { g_playing = true; }
  ~PlayingFlag() { g_playing = false; }
  PlayingFlag(const PlayingFlag&) = delete;
  PlayingFlag& operator=(const PlayingFlag&) = delete;
};

// The playback in stepping mode: every n-th frame from start, the start and the last frame always.
void PlaySteps(JournalSerialize& journal, std::int64_t start, std::int64_t end, int n, bool repeat, bool distinct) {
  std::int64_t k = 0;
  for (std::int64_t i = start; i < end; ++i, ++k) {
    if (k == n || i == start || i == end - 1) {
      if (!ShowJournalFrame(journal, i, distinct)) {
        ShowDeskByFrame(0);
        return;
      }
      k = 0;
    }
    if (IsStopRequested(true)) return;
    if (repeat && i == end - 1) {
      i = start - 1;
      k = -1;
    }
  }
}

// The playback at the real-time display's pace. Frame k is due at base + (time(k) − tBase) × scale on the
// clock; after a frame is shown the next one is the first whose due time still leaves room to draw it,
// and the playback waits until then. Behind by more than kPlayMaxLag, the schedule starts anew.
void PlayInRealTime(JournalSerialize& journal, std::int64_t start, std::int64_t end, bool repeat, bool distinct) {
  const double scale = TimeMachine::GetScale();
  TimeMachine::BeginRun();
  const double tEnd = journal.GetTime(end - 1);
  double base = RealTimeClock();
  double tBase = journal.GetTime(start);
  auto due = [&](std::int64_t k) { return base + (journal.GetTime(k) - tBase) * scale; };
  std::int64_t i = start;
  bool firstStep = true;
  int measurements = 0;
  while (i < end) {
    const double tick = RealTimeClock();
    if (IsStopRequested(true) || !TimeMachine::Instance()) break;
    if (!ShowJournalFrame(journal, i, distinct)) {
      ShowDeskByFrame(0);
      break;
    }
    if (i == end - 1) {
      if (!repeat) break;
      i = start;
      base = RealTimeClock();
      tBase = journal.GetTime(start);
      continue;
    }
    const double cost = RealTimeClock() - tick;
    if (i == start && cost > kPlayZeroTime) {
      const double capacity = std::ceil((tEnd - journal.GetTime(start)) * scale / cost);
      if (capacity < 5.0) {
        // Measured once more before giving up: the first frame may have paid for more than drawing.
        if (++measurements < 2) {
          base = RealTimeClock();
          continue;
        }
        GetInfoDesk()->AddMessage(5300, 35);
        ShowDeskByFrame(0);
        GoToFirstFrame(journal);
        break;
      }
    }
    double now = RealTimeClock();
    if (now - due(i) > kPlayMaxLag) {
      base = now;
      tBase = journal.GetTime(i);
    }
    std::int64_t j = i + 1;
    while (j < end - 1 && due(j) - cost < now) ++j;
    if ((tEnd - journal.GetTime(j)) * scale < cost) j = end - 1;
    const std::int64_t skipped = (j - i - 1) * 100 / (j - i);
    const double wait = due(j) - cost - now;
    i = j;
    if (firstStep) {
      firstStep = false;
      if (!ConfirmLongWait(wait)) break;
    }
    if (TimeMachine* tm = TimeMachine::Instance()) {
      HWND w = tm->GetWindow();
      const int work = skipped == 0 && wait > 0.0 ? static_cast<int>(100.0 - wait / (cost + wait) * 100.0) : 100;
      SendMessage(GetDlgItem(w, 300), WM_USER + 2, static_cast<WPARAM>(std::clamp(work, 0, 100)), 0);
      SendMessage(GetDlgItem(w, 500), WM_USER + 2, static_cast<WPARAM>(skipped), 0);
    } else {
      break;
    }
    if (wait > 0.0) WaitRealTime(wait);
    if (IsStopRequested(true)) break;
  }
  TimeMachine::EndRun();
}

}  // namespace

void SetPlayInterval(const PlayInterval& interval) {
  std::lock_guard lock(g_intervalLock);
  g_interval = interval;
}

PlayInterval GetPlayInterval() {
  std::lock_guard lock(g_intervalLock);
  return g_interval;
}

std::int64_t GetPlayStart(const JournalSerialize& journal) {
  const PlayInterval in = GetPlayInterval();
  if (in.last >= 0 && in.first <= in.last && in.last < journal.GetFrameCount()) return in.first;
  return 0;
}

std::int64_t GetPlayEnd(const JournalSerialize& journal) {
  const PlayInterval in = GetPlayInterval();
  if (in.last >= 0 && in.first <= in.last && in.last < journal.GetFrameCount()) return in.last;
  return journal.GetFrameCount() - 1;
}

std::function<void(std::int64_t)>& FrameShownObserver() {
  static std::function<void(std::int64_t)> observer;
  return observer;
}

bool HasDistinctTimes(JournalSerialize& journal, std::int64_t from) {
  return from >= 0 && from + 1 < journal.GetFrameCount() &&
         std::fabs(journal.GetTime(from + 1) - journal.GetTime(from)) > kPlayZeroTime;
}

bool ShowJournalFrame(JournalSerialize& journal, std::int64_t i, int distinct) {
  if (i < 0 || i >= journal.GetFrameCount()) return false;
  journal.SeekFrame(i, false);
  std::int32_t kind = 0;
  if (!journal.ReadFrame(kind)) return false;
  // The journal stays on the frame shown: a playback goes on from it.
  journal.SeekFrame(i, false);
  if (kvShell && kvShell->IsShellThread()) GetInfoDesk()->Flush();
  if (const auto& observe = FrameShownObserver()) observe(i);
  BroadcastJournalFrame(kind, static_cast<int>(i), distinct < 0 ? HasDistinctTimes(journal, 0) : distinct != 0);
  ShowPlaybackProgress();
  return true;
}

bool GoToFirstFrame(JournalSerialize& journal) {
  if (journal.GetFrameCount() == 0) return false;
  if (kvShell && kvShell->IsShellThread())
    if (const auto& clear = GetManagerServices().clearOutputWindow) clear();
  return ShowJournalFrame(journal, GetPlayStart(journal));
}

bool IsPlaying() { return g_playing; }

bool JournalPlaybackProc() {
  manager* m = GetCurrentManager();
  JournalSerialize* journal = m ? m->GetJournal() : nullptr;
  if (!journal) return false;
  PlayingFlag playing;
  const std::int64_t end = journal->GetFrameCount() == 0 ? 0 : GetPlayEnd(*journal) + 1;
  if (end <= 0) {
    GetInfoDesk()->AddMessage(5300, 13);
    ShowDeskByFrame(0);
    return false;
  }
  std::int64_t start = journal->GetCurrentFrame();
  if (start < GetPlayStart(*journal) || start >= end) start = GetPlayStart(*journal);
  if (start == end - 1) {
    // From the last frame playing starts over at the first (shown as the first frame played).
    if (kvShell && kvShell->IsShellThread())
      if (const auto& clear = GetManagerServices().clearOutputWindow) clear();
    start = GetPlayStart(*journal);
    if (journal->GetFrameCount() == 1 && start == 0) start = 1;
  }
  const bool distinct = HasDistinctTimes(*journal, start);
  const bool repeat = GetProgramProperties().autoRepeatJournal;
  PlaybackState(7);
  if (!TimeMachine::Instance()) {
    PlaySteps(*journal, start, end, std::max(1, m->runCount), repeat, distinct);
  } else if (end < 5) {
    GetInfoDesk()->AddMessage(5300, 34);
    ShowDeskByFrame(0);
    PlaybackState(0);
    return false;
  } else if (!distinct) {
    GetInfoDesk()->AddMessage(5300, 38);
    ShowDeskByFrame(0);
    GoToFirstFrame(*journal);
    PlaybackState(0);
    return false;
  } else if (start < end) {
    PlayInRealTime(*journal, start, end, repeat, distinct);
  }
  PlaybackState(0);
  // The idle status line keeps the time of the frame the playback ended on.
  ShowPlaybackProgress();
  return true;
}

void InstallJournalPlayback() {
  GetManagerServices().playJournal = [] { return JournalPlaybackProc(); };
  // The bar's journal buttons: to the first and the last frame of the interval (or of the journal).
  JournalButtonHandler() = [](int command) {
    if (IsPlaying()) return;
    if (command == 546) JournalViewer::GoToFirst();
    else if (command == 547) JournalViewer::GoToLast();
  };
}

}  // namespace velto::ui
