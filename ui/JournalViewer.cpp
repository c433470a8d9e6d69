#include "ui/JournalViewer.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/RegistryValues.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "files/JournalSerialize.h"
#include "kernel/KernelState.h"
#include "kernel/RunThread.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "platform/WinControls.h"
#include "platform/WinStatusBar.h"
#include "platform/WinToolbar.h"
#include "platform/WinTrackbar.h"
#include "platform/WinUser.h"
#include "ui/PlaybackRun.h"
#include "ui/RealTimeDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace velto::ui::JournalViewer {

namespace {

// Controls of the viewer.
constexpr int kFrameList = 101, kFirstTime = 102, kLastTime = 103, kStepper = 104, kCounter = 105,
              kDeleteFrame = 106, kDeleteInterval = 107, kThin = 108, kSlider = 302, kMarkStart = 543,
              kMarkEnd = 544, kClearMarks = 545, kRealTime = 200;
constexpr int kViewerToggle = 1115;
// Broadcasts the viewer hears and sends.
using velto::broadcast::kPositionsChanged;
using velto::broadcast::kProjectOpened;
constexpr UINT kProjectClosed = velto::broadcast::kProjectClosing, kJournalRebound = velto::broadcast::kJournalBinding,
               kStepShown = velto::broadcast::kStepDone, kResearchEnded = velto::broadcast::kResearchEnds,
               kUnitsChanged = velto::broadcast::kWorkAssembly, kJournalEdited = velto::broadcast::kJournalRange;
// The combo box messages the list needs.
constexpr UINT kCbAddString = 0x0143, kCbResetContent = 0x014B, kCbSetCurSel = 0x014E, kCbGetCurSel = 0x0147,
               kCbGetItemData = 0x0150, kCbSetItemData = 0x0151, kCbInitStorage = 0x0161;
constexpr WORD kCbSelChange = 1;
constexpr int kStepperWidth = 18;
// Lists longer than this are built under a progress window that can stop them; the window is told of
// the progress every kListPumpEvery frames.
constexpr std::int64_t kListProgressFrom = 2000;
constexpr std::int64_t kListPumpEvery = 256;
constexpr double kViewerZero = 1e-12;

HWND g_viewer = nullptr;
HWND g_notifyBar = nullptr;
bool g_interval = false;     // a complete interval is marked
bool g_pending = false;      // one bound is marked, the other awaited
bool g_pendingIsStart = true;
int g_pendingAt = 0;
bool g_distinct = false;
double g_firstTime = -1.0, g_lastTime = -1.0;

JournalSerialize* ViewedJournal() {
  manager* m = GetCurrentManager();
  return m ? m->GetJournal() : nullptr;
}

HWND Slider() { return g_viewer ? GetDlgItem(g_viewer, kSlider) : nullptr; }

int SliderPos() {
  HWND s = Slider();
  return s ? static_cast<int>(SendMessage(s, TBM_GETPOS, 0, 0)) : 0;
}

void SetSliderPos(int pos) {
  if (HWND s = Slider()) SendMessage(s, TBM_SETPOS, TRUE, pos);
}

const saUnits& TimeDimension() {
  static const saUnits time(1.0, 0, 0, 1, 0, 0, 0, 0);
  return time;
}

kvstring TimeText(double t) {
  return FormatFloatSpec(15, 7, ToCurrentUnits(TimeDimension(), t)) + TimeDimension().GetUnitsText();
}

void ShowTime(HWND window, int id, double t) { SetDlgItemText(window, id, TimeText(t).c_str()); }

void ShowCounter(std::int64_t frame, std::int64_t count) {
  const kvstring text = kvstring(static_cast<int>(frame + 1)) + "/" + kvstring(static_cast<int>(count));
  SetDlgItemText(g_viewer, kCounter, text.c_str());
}

// The interval as the playback sees it.
void PublishInterval() {
  HWND s = Slider();
  if (g_interval && s) {
    const int a = static_cast<int>(SendMessage(s, TBM_GETSELSTART, 0, 0));
    const int b = static_cast<int>(SendMessage(s, TBM_GETSELEND, 0, 0));
    SetPlayInterval({std::min(a, b), std::max(a, b)});
  } else {
    SetPlayInterval({0, -1});
  }
}

void CompleteInterval(int a, int b) {
  if (HWND s = Slider()) {
    SendMessage(s, TBM_SETSELSTART, FALSE, std::min(a, b));
    SendMessage(s, TBM_SETSELEND, TRUE, std::max(a, b));
  }
  g_interval = true;
  g_pending = false;
  PublishInterval();
  UpdateTexts(-1);
}

void DropInterval() {
  if (HWND s = Slider()) SendMessage(s, TBM_CLEARSEL, TRUE, 0);
  g_interval = false;
  g_pending = false;
  PublishInterval();
}

bool ShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// Shows frame i: read into the model and announced (the viewer follows the announcement).
bool ShowFrame(std::int64_t i) {
  JournalSerialize* j = ViewedJournal();
  if (!j || i < 0 || i >= j->GetFrameCount()) return false;
  if (!ShowJournalFrame(*j, i, g_distinct ? 1 : 0)) {
    GetInfoDesk()->Flush();
    return false;
  }
  return true;
}

// A journal of a read-only project is changed only when the user agrees.
bool MayChangeJournal() {
  manager* m = GetCurrentManager();
  if (!m || !m->IsReadOnly()) return true;
  GetInfoDesk()->Add(5300, 74, m->GetFileName());
  return GetInfoDesk()->Show(g_viewer, 44, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

bool Refuse(int group, int number) {
  GetInfoDesk()->AddMessage(group, number);
  GetInfoDesk()->Show(g_viewer, 44, MB_ICONWARNING);
  return false;
}

bool Confirmed(int number) {
  GetInfoDesk()->AddMessage(5400, number);
  return GetInfoDesk()->Show(g_viewer, 44, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

// After the journal lost frames: the viewer on frame `at`, the change announced, everything shown anew.
void AfterEdit(std::int64_t at, WPARAM kind, LPARAM what) {
  JournalSerialize* j = ViewedJournal();
  if (!j) return;
  at = std::clamp<std::int64_t>(at, 0, std::max<std::int64_t>(0, j->GetFrameCount() - 1));
  g_firstTime = g_lastTime = -1.0;
  RefreshSlider(g_viewer);
  SetSliderPos(static_cast<int>(at));
  if (kvShell) kvShell->SendAll(kJournalEdited, kind, what);
  ShowFrame(at);
  RefreshSlider(g_viewer);
  UpdateTexts(-1);
}

// ---- the progress window of a long list

INT_PTR CALLBACK ListProgressProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      if (HWND bar = GetDlgItem(dialog, 100)) SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) DestroyWindow(dialog);
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

// ---- layout and placement

void Layout(HWND dialog, int width) {
  RECT r{};
  HWND slider = GetDlgItem(dialog, kSlider);
  HWND stepper = GetDlgItem(dialog, kStepper);
  if (!slider || !stepper) return;
  GetWindowRect(slider, &r);
  POINT at{r.left, r.top};
  ScreenToClient(dialog, &at);
  const int height = r.bottom - r.top;
  MoveWindow(slider, at.x, at.y, std::max(40, width - kStepperWidth - 2 - at.x), height, TRUE);
  MoveWindow(stepper, width - kStepperWidth - 2, at.y, kStepperWidth, height, TRUE);
  if (HWND label = GetDlgItem(dialog, kLastTime)) {
    RECT l{};
    GetWindowRect(label, &l);
    POINT p{l.left, l.top};
    ScreenToClient(dialog, &p);
    const int w = l.right - l.left;
    MoveWindow(label, width - kStepperWidth - 2 - 4 - w, p.y, w, l.bottom - l.top, TRUE);
  }
}

kvstring PlaceKey() { return WindowShell::GetRegistryRoot() + "\\LookBox"; }

void Place(HWND dialog) {
  velto::SettingsKey key;
  std::int32_t left = 0, right = 0, top = 0, bottom = 0;
  if (key.OpenRead(HKEY_CURRENT_USER, PlaceKey()) && key.ReadBinary("left", &left, 4) &&
      key.ReadBinary("right", &right, 4) && key.ReadBinary("top", &top, 4) && key.ReadBinary("bottom", &bottom, 4) &&
      right > left && bottom > top) {
    SetWindowPos(dialog, nullptr, left, top, right - left, bottom - top, SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  RECT client{};
  if (kvShell && kvShell->GetClient() && GetWindowRect(kvShell->GetClient(), &client))
    SetWindowPos(dialog, nullptr, client.left, client.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void KeepPlace(HWND dialog) {
  RECT r{};
  if (!GetWindowRect(dialog, &r)) return;
  velto::SettingsKey key;
  if (!key.OpenWrite(HKEY_CURRENT_USER, PlaceKey())) return;
  const std::int32_t left = r.left, right = r.right, top = r.top, bottom = r.bottom;
  key.WriteBinary("left", &left, 4);
  key.WriteBinary("right", &right, 4);
  key.WriteBinary("top", &top, 4);
  key.WriteBinary("bottom", &bottom, 4);
}

// ---- message handlers

INT_PTR OnInit(HWND dialog) {
  g_viewer = dialog;
  ShellWaitCursor wait;
  if (kvShell) kvShell->AddOwnWindow(dialog, kvstring("LookBox"));
  RECT client{};
  GetClientRect(dialog, &client);
  HINSTANCE instance = kvShell ? kvShell->GetInstance() : nullptr;
  CreateWindowEx(0, kTrackbarClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 6, 6, 200, 30, dialog,
                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kSlider)), instance, nullptr);
  HWND stepper = CreateWindowEx(0, "msctls_updown32", "", WS_CHILD | WS_VISIBLE, 210, 6, kStepperWidth, 30, dialog,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kStepper)), instance, nullptr);
  if (stepper) SendMessage(stepper, UDM_SETACCEL, 0, 0);
  g_firstTime = g_lastTime = -1.0;
  g_interval = g_pending = false;
  PublishInterval();
  UpdateTexts(-1);
  Place(dialog);
  GetClientRect(dialog, &client);
  Layout(dialog, client.right - client.left);
  RefreshSlider(dialog);
  return TRUE;
}

void OnJournalDestroy(HWND dialog) {
  if (dialog != g_viewer) return;
  KeepPlace(dialog);
  g_interval = g_pending = false;
  SetPlayInterval({0, -1});
  g_viewer = nullptr;
  if (g_notifyBar && IsWindow(g_notifyBar)) SendMessage(g_notifyBar, TB_CHECKBUTTON, kViewerToggle, FALSE);
  if (kvShell) kvShell->EnableCommand(kViewerToggle);
}

void OnSlider(WORD code) {
  JournalSerialize* j = ViewedJournal();
  if (!j || j->GetFrameCount() == 0) return;
  int pos = SliderPos();
  if (code == TB_THUMBTRACK) {
    if (!g_pending && ShiftHeld()) {
      if (HWND s = Slider()) {
        SendMessage(s, TBM_CLEARSEL, FALSE, 0);
        SendMessage(s, TBM_SETSELSTART, TRUE, pos);
      }
      g_pending = true;
      g_pendingIsStart = true;
      g_pendingAt = pos;
      g_interval = false;
      PublishInterval();
    }
    UpdateTexts(pos);
    return;
  }
  if (code != TB_THUMBPOSITION && code != TB_ENDTRACK) return;
  if (g_pending && ShiftHeld()) {
    CompleteInterval(g_pendingAt, pos);
  } else {
    pos = static_cast<int>(std::clamp<std::int64_t>(pos, GetPlayStart(), GetPlayEnd()));
  }
  SetSliderPos(pos);
  ShowFrame(pos);
}

LRESULT OnNotify(HWND dialog, LPARAM lParam) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header || header->idFrom != static_cast<UINT_PTR>(kStepper) || header->code != UDN_DELTAPOS) return 0;
  auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
  const std::int64_t next = static_cast<std::int64_t>(SliderPos()) + nm->iDelta;
  const bool inside = next >= GetPlayStart() && next <= GetPlayEnd();
  if (inside) ShowFrame(next);
  SetWindowLongPtr(dialog, DWLP_MSGRESULT, inside ? 0 : 1);
  return inside ? 0 : 1;
}

}  // namespace

HWND GetWindow() { return g_viewer; }

bool HasDistinctTimes() { return g_distinct; }

std::int64_t GetPlayStart() {
  JournalSerialize* j = ViewedJournal();
  return j && g_viewer ? velto::ui::GetPlayStart(*j) : 0;
}

std::int64_t GetPlayEnd() {
  JournalSerialize* j = ViewedJournal();
  if (!j) return -1;
  return g_viewer ? velto::ui::GetPlayEnd(*j) : j->GetFrameCount() - 1;
}

void GoToFirst() {
  JournalSerialize* j = ViewedJournal();
  if (!j || j->GetFrameCount() == 0) return;
  if (kvShell && kvShell->IsShellThread())
    if (const auto& clear = GetManagerServices().clearOutputWindow) clear();
  if (project* p = GetCurrentProject()) p->DeleteModel();
  const std::int64_t at = GetPlayStart();
  if (kvShell && kvShell->IsShellThread()) SetSliderPos(static_cast<int>(at));
  ShowFrame(at);
}

void GoToLast() {
  JournalSerialize* j = ViewedJournal();
  if (!j || j->GetFrameCount() == 0) return;
  const std::int64_t at = GetPlayEnd();
  SetSliderPos(static_cast<int>(at));
  ShowFrame(at);
}

void Toggle(HWND toolbar) {
  if (g_viewer) {
    if (IsWindowVisible(g_viewer)) {
      DestroyWindow(g_viewer);
    } else {
      ShowWindow(g_viewer, SW_SHOW);
      RefreshSlider(g_viewer);
      UpdateTexts(-1);
    }
    return;
  }
  if (!kvShell) return;
  g_notifyBar = toolbar;
  HWND viewer = kvShell->RunDialog("LOOKJOURNAL_", JournalViewerDialogProc);
  // Placed again once shown: only a window on the screen knows the size of its frame, which the kept
  // rectangle includes.
  if (viewer && viewer == g_viewer) {
    kvShell->LocalRun(0);
    if (g_viewer == viewer) Place(viewer);
  }
}

void RefreshSlider(HWND viewer) {
  JournalSerialize* j = ViewedJournal();
  if (!viewer || viewer != g_viewer || !j || j->GetFrameCount() == 0) return;
  const std::int64_t last = j->GetFrameCount() - 1;
  if (g_firstTime < 0.0) {
    g_firstTime = j->GetTime(0);
    g_lastTime = j->GetTime(last);
    if (project* p = GetCurrentProject()) p->ResetImages();
  }
  ShowTime(viewer, kFirstTime, g_firstTime);
  ShowTime(viewer, kLastTime, g_lastTime);
  HWND slider = Slider();
  if (!slider) return;
  RECT r{};
  GetClientRect(slider, &r);
  const std::int64_t slotCount = std::max<std::int64_t>(1, (r.right - r.left) / 10);
  SendMessage(slider, TBM_SETRANGEMIN, FALSE, 0);
  SendMessage(slider, TBM_SETRANGEMAX, FALSE, static_cast<LPARAM>(last));
  SendMessage(slider, TBM_SETLINESIZE, 0, 1);
  SendMessage(slider, TBM_CLEARTICS, FALSE, 0);
  if (last <= slotCount) {
    SendMessage(slider, TBM_SETPAGESIZE, 0, 1);
    for (std::int64_t i = 1; i < last; ++i) SendMessage(slider, TBM_SETTIC, 0, static_cast<LPARAM>(i));
  } else {
    const std::int64_t page = (last + slotCount - 1) / slotCount;
    SendMessage(slider, TBM_SETPAGESIZE, 0, static_cast<LPARAM>(page));
    for (std::int64_t k = 1; k < slotCount; ++k) SendMessage(slider, TBM_SETTIC, 0, static_cast<LPARAM>(page * k));
  }
  SendMessage(slider, TBM_SETPOS, TRUE, static_cast<LPARAM>(j->GetCurrentFrame()));
  if (HWND stepper = GetDlgItem(viewer, kStepper))
    SendMessage(stepper, UDM_SETRANGE32, 0, static_cast<LPARAM>(last > 32766 ? 32767 : last));
}

void UpdateTexts(std::int64_t frame) {
  HWND v = g_viewer;
  JournalSerialize* j = ViewedJournal();
  if (!v || !j) return;
  const std::int64_t count = j->GetFrameCount();
  HWND combo = GetDlgItem(v, kFrameList);
  if (frame >= 0) {
    ShowCounter(frame, count);
    if (!combo) return;
    const LRESULT first = SendMessage(combo, kCbGetItemData, 0, 0);
    const LRESULT at = first == LB_ERR ? -1 : static_cast<LRESULT>(frame) - first;
    SendMessage(combo, kCbSetCurSel, static_cast<WPARAM>(at >= 0 && at < 0x7FFFFFFF ? at : -1), 0);
    // An index past the list leaves nothing selected.
    if (SendMessage(combo, kCbGetCurSel, 0, 0) != at) SendMessage(combo, kCbSetCurSel, static_cast<WPARAM>(-1), 0);
    return;
  }
  const std::int64_t current = j->GetCurrentFrame();
  ShowCounter(current, count);
  if (!combo) return;
  SendMessage(combo, kCbResetContent, 0, 0);
  if (count == 0) return;
  std::int64_t lo = 0, hi = count - 1;
  if (g_interval) {
    HWND s = Slider();
    lo = std::clamp<std::int64_t>(SendMessage(s, TBM_GETSELSTART, 0, 0), 0, count - 1);
    hi = std::clamp<std::int64_t>(SendMessage(s, TBM_GETSELEND, 0, 0), lo, count - 1);
  }
  const std::int64_t n = hi - lo + 1;
  g_distinct = n > 1 && std::fabs(j->GetTime(lo + 1) - j->GetTime(lo)) > kViewerZero;
  HWND progress = nullptr;
  if (n > kListProgressFrom && kvShell && kvShell->IsShellThread()) {
    progress = kvShell->RunDialogParam("GRAPHPROGRESS", ListProgressProc, 100);
    DisableThreadPopups(progress);
  }
  // Asked between frames: false when the user stopped the list (the list then goes for good).
  auto goOn = [&](std::int64_t done) {
    if (!progress || done % kListPumpEvery != 0) return true;
    kvShell->LocalRun(0);
    if (!IsWindow(progress)) {
      EnableThreadPopups(nullptr);
      DestroyWindow(combo);
      return false;
    }
    if (HWND bar = GetDlgItem(progress, 100))
      SendMessage(bar, PBM_SETPOS, static_cast<WPARAM>((done + 1) * 100 / (2 * n)), 0);
    return true;
  };
  std::vector<kvstring> texts;
  texts.reserve(static_cast<std::size_t>(n));
  std::size_t total = 0;
  for (std::int64_t i = lo; i <= hi; ++i) {
    texts.push_back(kvstring(static_cast<int>(i + 1)) + ")" + TimeText(j->GetTime(i)));
    total += static_cast<std::size_t>(texts.back().Length());
    if (!goOn(i - lo)) return;
  }
  SendMessage(combo, kCbInitStorage, static_cast<WPARAM>(n), static_cast<LPARAM>(total));
  for (std::int64_t i = lo; i <= hi; ++i) {
    const LRESULT item = SendMessage(combo, kCbAddString, 0, reinterpret_cast<LPARAM>(texts[i - lo].c_str()));
    SendMessage(combo, kCbSetItemData, static_cast<WPARAM>(item), static_cast<LPARAM>(i));
    if (!goOn(n + i - lo)) return;
  }
  const std::int64_t shown = std::clamp(current, lo, hi);
  SendMessage(combo, kCbSetCurSel, static_cast<WPARAM>(shown - lo), 0);
  SetSliderPos(static_cast<int>(shown));
  if (progress) {
    EnableThreadPopups(nullptr);
    DestroyWindow(progress);
  }
}

bool MarkIntervalStart() {
  if (!g_viewer) return false;
  const int pos = SliderPos();
  if (g_interval) DropInterval();
  if (g_pending && !g_pendingIsStart) {
    CompleteInterval(pos, g_pendingAt);
  } else {
    // A second start before any end moves the start.
    if (HWND s = Slider()) {
      SendMessage(s, TBM_CLEARSEL, FALSE, 0);
      SendMessage(s, TBM_SETSELSTART, TRUE, pos);
    }
    g_interval = false;
    g_pending = true;
    g_pendingIsStart = true;
    g_pendingAt = pos;
  }
  SetFocus(Slider());
  return true;
}

bool MarkIntervalEnd() {
  if (!g_viewer) return false;
  const int pos = SliderPos();
  if (g_interval) DropInterval();
  if (g_pending && g_pendingIsStart) {
    CompleteInterval(g_pendingAt, pos);
  } else {
    if (HWND s = Slider()) {
      SendMessage(s, TBM_CLEARSEL, FALSE, 0);
      SendMessage(s, TBM_SETSELEND, TRUE, pos);
    }
    g_interval = false;
    g_pending = true;
    g_pendingIsStart = false;
    g_pendingAt = pos;
  }
  SetFocus(Slider());
  return true;
}

void ClearInterval() {
  if (!g_viewer) return;
  DropInterval();
  UpdateTexts(-1);
  SetFocus(Slider());
}

bool DeleteCurrentFrame() {
  JournalSerialize* j = ViewedJournal();
  if (!g_viewer || !j || !MayChangeJournal()) return false;
  if (j->GetFrameCount() <= 2) return Refuse(5400, 50);
  if (!Confirmed(48)) return false;
  ShellWaitCursor wait;
  const int p = SliderPos();
  if (!j->DeletePoints(p, p)) {
    GetInfoDesk()->Flush();
    return false;
  }
  AfterEdit(p == 0 ? 0 : p - 1, 0, MAKELPARAM(static_cast<WORD>(p), static_cast<WORD>(p)));
  return true;
}

bool DeleteInterval() {
  JournalSerialize* j = ViewedJournal();
  if (!g_viewer || !j || !MayChangeJournal()) return false;
  if (!g_interval) return Refuse(5400, 93);
  if (j->GetFrameCount() <= 2) return Refuse(5400, 50);
  if (!Confirmed(49)) return false;
  ShellWaitCursor wait;
  HWND s = Slider();
  const int first = static_cast<int>(SendMessage(s, TBM_GETSELSTART, 0, 0));
  const int last = static_cast<int>(SendMessage(s, TBM_GETSELEND, 0, 0));
  DropInterval();
  if (j->GetFrameCount() - (last - first + 1) <= 1) {
    UpdateTexts(-1);
    return Refuse(5400, 50);
  }
  if (!j->DeletePoints(first, last)) {
    GetInfoDesk()->Flush();
    return false;
  }
  AfterEdit(first == 0 ? 0 : first - 1, 0, MAKELPARAM(static_cast<WORD>(first), static_cast<WORD>(last)));
  return true;
}

// ===== Thinning on the run thread under its progress dialog =====

// The progress bar runs over this many steps, however many frames the journal has.
constexpr int kThinningSteps = 1000;

struct ThinningTask {
  HWND window = nullptr;  // the progress dialog
  HWND bar = nullptr;     // its progress bar
  JournalSerialize* journal = nullptr;
  int n = 0;
  mvkRunThread* thread = nullptr;
  bool starting = false;  // the dialog starts the thread (an inline run ends inside its start)
};

bool ThinOutProc(void* data) {
  auto* task = static_cast<ThinningTask*>(data);
  JournalSerialize* j = task->journal;
  const std::int64_t last = std::max<std::int64_t>(1, j->GetFrameCount() - 1);
  int shown = 0;
  if (task->bar) {
    SendMessage(task->bar, PBM_SETRANGE, 0, MAKELPARAM(0, kThinningSteps));
    SendMessage(task->bar, PBM_SETPOS, 0, 0);
  }
  const auto stop = [] {
    mvkRunThread::PausePoint();
    return IsStopRequested(false);
  };
  const auto copied = [&](std::int64_t frame) {
    const int step = static_cast<int>(std::min<std::int64_t>(kThinningSteps, frame * kThinningSteps / last));
    if (!task->bar || step == shown) return;
    shown = step;
    SendMessage(task->bar, PBM_SETPOS, static_cast<WPARAM>(step), 0);
  };
  return j->ThinOut(task->n, stop, copied);
}

INT_PTR ThinOutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* task = reinterpret_cast<ThinningTask*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  switch (message) {
    case WM_INITDIALOG:
      task = reinterpret_cast<ThinningTask*>(lParam);
      SetWindowLongPtr(dialog, GWLP_USERDATA, lParam);
      DisableThreadPopups(dialog);
      task->window = dialog;
      task->bar = GetDlgItem(dialog, 100);
      task->starting = true;
      task->thread->Go(dialog, false);
      task->starting = false;
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL && task) {
        AbortRun();
        DestroyWindow(dialog);
      }
      return TRUE;
    case kRunDoneMessage:
      EnableThreadPopups(nullptr);
      if (task && !task->starting) DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY:
      EnableThreadPopups(nullptr);
      if (task) {
        task->window = nullptr;
        task->bar = nullptr;
      }
      SetWindowLongPtr(dialog, GWLP_USERDATA, 0);
      if (kvShell) kvShell->SendAll(kPositionsChanged, 0, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

// Thins the journal to about every n-th frame on the run thread while the progress dialog shows how far
// it got; its Cancel stops the thinning and leaves the journal as it was. False when cancelled or failed.
bool ThinOnRunThread(JournalSerialize* j, int n) {
  ThinningTask task;
  task.journal = j;
  task.n = n;
  mvkRunThread thread(ThinOutProc, &task, 0);
  task.thread = &thread;
  j->SetPlayThread(&thread);
  HWND dialog = kvShell ? kvShell->RunDialogParam("DELPOINTS_PROGRESS", ThinOutDialogProc, reinterpret_cast<LPARAM>(&task))
                        : nullptr;
  if (!dialog) thread.Go(nullptr, true);
  thread.WaitDone();
  if (task.window && IsWindow(task.window)) DestroyWindow(task.window);
  const bool done = thread.GetResult();
  thread.Delete();
  j->ClearPlayThread(&thread);
  return done;
}

bool ThinJournal() {
  JournalSerialize* j = ViewedJournal();
  manager* m = GetCurrentManager();
  if (!g_viewer || !j || !m || !MayChangeJournal()) return false;
  int n = 2;
  const int level = GetInfoDesk()->GetCount();
  if (const auto& read = GetManagerServices().readCountField; !read || !read(*m, n)) {
    GetInfoDesk()->SetTop(level);
    n = 2;
  }
  if (!kvShell || !kvShell->RunModalDialogParam("LOOKJOURNAL_OUT", JournalThinningDialogProc,
                                                reinterpret_cast<LPARAM>(&n), false))
    return false;
  if (n <= 0 || n >= j->GetFrameCount()) return Refuse(5400, 50);
  if (!ThinOnRunThread(j, n)) {
    GetInfoDesk()->Flush();
    return false;
  }
  DropInterval();
  ShellWaitCursor wait;
  AfterEdit(0, 1, static_cast<LPARAM>(n));
  return true;
}

INT_PTR JournalThinningDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  static int* s_n = nullptr;
  switch (message) {
    case WM_INITDIALOG:
      s_n = reinterpret_cast<int*>(lParam);
      if (s_n) SetDlgItemText(dialog, 100, kvstring(*s_n).c_str());
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case 506: {
          char text[64] = {};
          GetDlgItemText(dialog, 100, text, sizeof text);
          char* end = nullptr;
          const unsigned long value = std::strtoul(text, &end, 10);
          // Anything but an unsigned number stores 0 (the caller then does nothing).
          const bool number = end != text && *end == '\0' && text[0] != '-' && value <= 0x7FFFFFFF;
          if (s_n) *s_n = number ? static_cast<int>(value) : 0;
          EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL:
        case 507:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

LRESULT JournalViewerCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  const UINT id = message == WM_SYSCOMMAND ? static_cast<UINT>(wParam) : LOWORD(wParam);
  switch (id) {
    case kMarkStart: return MarkIntervalStart();
    case kMarkEnd: return MarkIntervalEnd();
    case kClearMarks: ClearInterval(); return 1;
    case kDeleteFrame: return DeleteCurrentFrame();
    case kDeleteInterval: return DeleteInterval();
    case kThin: return ThinJournal();
    case kFrameList:
      if (HIWORD(wParam) == kCbSelChange) {
        HWND combo = GetDlgItem(dialog, kFrameList);
        const LRESULT item = SendMessage(combo, kCbGetCurSel, 0, 0);
        if (item != LB_ERR) {
          const LRESULT frame = SendMessage(combo, kCbGetItemData, static_cast<WPARAM>(item), 0);
          if (frame != LB_ERR) {
            SetSliderPos(static_cast<int>(frame));
            ShowFrame(frame);
          }
        }
      }
      return 1;
    case kRealTime: ToggleTimeMachine(false); return 1;
    default: return 0;
  }
}

INT_PTR JournalViewerDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnInit(dialog);
    case WM_HELP:
      if (kvShell) kvShell->ShowHelpTopic("::/Journal1_p6.htm");
      return TRUE;
    case WM_COMMAND:
      if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        DestroyWindow(dialog);
        return TRUE;
      }
      return JournalViewerCommand(dialog, message, wParam, lParam) ? TRUE : FALSE;
    case WM_SYSCOMMAND: return JournalViewerCommand(dialog, message, wParam, lParam) ? TRUE : FALSE;
    case WM_SIZE:
      Layout(dialog, LOWORD(lParam));
      RefreshSlider(dialog);
      return TRUE;
    case WM_CLOSE: DestroyWindow(dialog); return TRUE;
    case WM_DESTROY: OnJournalDestroy(dialog); return TRUE;
    case WM_NOTIFY: return OnNotify(dialog, lParam) ? TRUE : FALSE;
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, kSlider)) OnSlider(LOWORD(wParam));
      return TRUE;
    case kProjectOpened: {
      manager* m = GetCurrentManager();
      if (m && m->IsJournalView() && IsWindowVisible(dialog)) {
        RefreshSlider(dialog);
        UpdateTexts(-1);
      }
      return FALSE;
    }
    case kResearchEnded:
    case kProjectClosed:
    case kJournalRebound: DestroyWindow(dialog); return FALSE;
    case kPositionsChanged:
    case kStepShown: {
      const std::int64_t pos = static_cast<std::int64_t>(wParam) - (message == kStepShown ? 1 : 0);
      if (pos < 0) return FALSE;
      if (kvShell && kvShell->IsShellThread()) SetSliderPos(static_cast<int>(pos));
      UpdateTexts(pos);
      return FALSE;
    }
    case kUnitsChanged:
      if (g_firstTime >= 0.0) {
        ShowTime(dialog, kFirstTime, g_firstTime);
        ShowTime(dialog, kLastTime, g_lastTime);
      }
      UpdateTexts(-1);
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace velto::ui::JournalViewer
