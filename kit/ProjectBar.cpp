#include "kit/ProjectBar.h"

#include "desk/InfoDesk.h"
#include "desk/NumberFields.h"
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "experiments/Command.h"
#include "experiments/PositionTrace.h"
#include "kernel/KernelState.h"
#include "kit/Menus.h"
#include "kit/StatusLine.h"
#include "kit/Tips.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "platform/WinControls.h"
#include "platform/WinToolbar.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr BYTE E = TBSTATE_ENABLED;
constexpr BYTE I = TBSTATE_INDETERMINATE;
constexpr BYTE D = 0;
constexpr BYTE B = TBSTYLE_BUTTON;
constexpr BYTE C = TBSTYLE_CHECK;
constexpr BYTE G = TBSTYLE_CHECKGROUP;
constexpr ProjectBarEntry Sep(int width = 0) { return ProjectBarEntry{0, 0, TBSTYLE_SEP, 0, 0, width}; }
constexpr ProjectBarEntry Btn(int command, int picture, BYTE style, int tip, BYTE state = E) {
  return ProjectBarEntry{command, picture, style, tip, state, 0};
}
// The widths of the placeholder separators: the count field over 4 of them, the duration over 10, the
// step over 7 and the up-down over 2.
constexpr int kCountCell = 14, kDurationCell = 14, kStepCell = 8, kUpDownCell = 9;

#define VELTO_COMMON_ENTRIES(save, results, output2)                                                        \
  Sep(), Btn(1102, 0, B, 111), Btn(1101, 1, B, 112), Btn(1104, 2, B, 113, save), Btn(1103, 23, B, 136, results), \
      Btn(1107, 30, C, 143), Sep(), Btn(2201, 3, C, 114)

const ProjectBarEntry kStart[] = {VELTO_COMMON_ENTRIES(I, E, E), Sep()};

#define VELTO_EDIT_ENTRIES                                                                                     \
  VELTO_COMMON_ENTRIES(E, D, E), Btn(2203, 4, B, 115), Sep(), Btn(2205, 5, C, 116), Sep(), Btn(1301, 32, B, 227), \
      Sep(), Btn(1407, 11, B, 81), Sep(), Btn(1302, 6, B, 117), Btn(1311, 7, B, 118), Btn(1312, 8, B, 119), Sep(), \
      Btn(1210, 9, G, 120), Btn(1201, 10, G, 121), Btn(1213, 34, G, 441), Sep()

const ProjectBarEntry kEdit[] = {VELTO_EDIT_ENTRIES};

const ProjectBarEntry kResearch[] = {
    VELTO_EDIT_ENTRIES,
    // 24-28: the count field over 24-27.
    Sep(kCountCell), Sep(kCountCell), Sep(kCountCell), Sep(kCountCell), Sep(),
    Btn(1322, 33, B, 369), Sep(), Btn(3010, 31, B, 205), Sep(), Btn(1212, 12, B, 102), Sep(), Btn(1204, 13, B, 101),
    Btn(304, 14, B, 105), Sep(),
    // 38-48: the duration field over 38-47.
    Sep(kDurationCell), Sep(kDurationCell), Sep(kDurationCell), Sep(kDurationCell), Sep(kDurationCell),
    Sep(kDurationCell), Sep(kDurationCell), Sep(kDurationCell), Sep(kDurationCell), Sep(kDurationCell), Sep(),
    Btn(1203, 15, B, 125), Sep(), Btn(201, 20, B, 98), Btn(1211, 19, B, 99),
    // 53-61: the step field over 53-59, the up-down over 60-61.
    Sep(kStepCell), Sep(kStepCell), Sep(kStepCell), Sep(kStepCell), Sep(kStepCell), Sep(kStepCell), Sep(kStepCell),
    Sep(kUpDownCell), Sep(kUpDownCell)};

const ProjectBarEntry kJournal[] = {
    VELTO_EDIT_ENTRIES,
    Sep(kCountCell), Sep(kCountCell), Sep(kCountCell), Sep(kCountCell), Sep(),
    Btn(1322, 33, B, 369), Sep(), Btn(1212, 26, B, 141), Sep(), Btn(1206, 25, B, 138), Sep(), Btn(546, 28, B, 140),
    Btn(547, 27, B, 139), Sep(), Btn(1115, 29, C, 142), Sep()};

#undef VELTO_EDIT_ENTRIES
#undef VELTO_COMMON_ENTRIES

static_assert(sizeof kStart / sizeof kStart[0] == 9);
static_assert(sizeof kEdit / sizeof kEdit[0] == 24);
static_assert(sizeof kResearch / sizeof kResearch[0] == 62);
static_assert(sizeof kJournal / sizeof kJournal[0] == 40);

struct Control {
  int id;
  const char* cls;
  DWORD style;
  int first, last;
  int tooltip;
};
const Control kControls[] = {
    {103, "Edit", WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL, 24, 27, 124},
    {101, "Edit", WS_BORDER | ES_AUTOHSCROLL, 38, 47, 123},
    {102, "Edit", WS_BORDER | ES_NUMBER | ES_READONLY | ES_AUTOHSCROLL, 53, 59, 108},
    {104, "msctls_updown32", 0, 60, 61, 100},
};

HWND g_host = nullptr;
HWND g_toolbar = nullptr;
ProjectBarSet g_set = ProjectBarSet::None;
// The text ShowDuration wrote last: a field the user has not touched since answers the manager's value
// (the run settings and the command objects change it).
kvstring g_shownDuration;

// The step field follows a running command's steps at most at the display's pace: a run announces each
// output step (hundreds a second), and every new text repaints the field and the bar under it. A step
// announced sooner than kStepFieldInterval after the last one shown waits for the field's timer, which
// shows the latest; the research's end shows it at once.
constexpr UINT_PTR kStepFieldTimer = 77;
constexpr UINT kStepFieldInterval = 16;  // ms
DWORD g_stepShownAt = 0;
int g_stepPending = 0;  // the step waiting for the timer, 0 when none

HINSTANCE Language() { return kvShell ? kvShell->GetResources() : nullptr; }

manager* Manager() { return GetCurrentManager(); }

bool ProjectOpen() {
  manager* m = Manager();
  return m && m->GetProject();
}

bool InResearch() {
  manager* m = Manager();
  return m && m->GetProject() && m->GetProject()->IsFixed();
}

void Relayout() {
  if (kvShell) kvShell->Relayout();
}

void AddSet(ProjectBarSet set) {
  const ProjectBarEntry* entries = nullptr;
  const int n = GetProjectBarEntries(set, &entries);
  std::vector<TBBUTTON> buttons(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    TBBUTTON& b = buttons[static_cast<std::size_t>(i)];
    const ProjectBarEntry& e = entries[i];
    b.idCommand = e.command;
    b.iBitmap = e.command ? e.picture : e.width;
    b.fsStyle = e.style;
    b.fsState = e.state;
    b.dwData = static_cast<DWORD_PTR>(e.tooltip);
  }
  SendMessage(g_toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessage(g_toolbar, TB_SETBITMAPSIZE, 0, MAKELONG(kMenuImageSize, kMenuImageSize));
  TBADDBITMAP strip{Language(), static_cast<UINT_PTR>(kToolbarStrip)};
  SendMessage(g_toolbar, TB_ADDBITMAP, 36, reinterpret_cast<LPARAM>(&strip));
  SendMessage(g_toolbar, TB_ADDBUTTONS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(buttons.data()));
  g_set = set;
}

void Clear() {
  if (!g_toolbar || !IsWindow(g_toolbar)) return;
  for (LRESULT i = SendMessage(g_toolbar, TB_BUTTONCOUNT, 0, 0) - 1; i >= 0; --i)
    SendMessage(g_toolbar, TB_DELETEBUTTON, static_cast<WPARAM>(i), 0);
  if (g_host) mvkTips::Remove(g_host);
  std::vector<HWND> children;
  for (HWND c = GetWindow(g_toolbar, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  for (HWND c : children) DestroyWindow(c);
  g_set = ProjectBarSet::None;
}

void Enable(int id, bool on) { SendMessage(g_toolbar, TB_ENABLEBUTTON, static_cast<WPARAM>(id), MAKELONG(on ? 1 : 0, 0)); }
void Check(int id, bool on) { SendMessage(g_toolbar, TB_CHECKBUTTON, static_cast<WPARAM>(id), MAKELONG(on ? 1 : 0, 0)); }

bool OutputVisible() {
  HWND dock = kvShell ? kvShell->GetBarWindow(FrameBar::OutputDock) : nullptr;
  return dock && IsWindow(dock) && IsWindowVisible(dock);
}

bool EnsureToolbar() {
  if (g_toolbar && IsWindow(g_toolbar)) return true;
  if (kvShell && kvShell->GetFrame()) ProjectBar::Create(kvShell->GetFrame());
  return g_toolbar && IsWindow(g_toolbar);
}

void SetText(HWND w, const kvstring& text) {
  if (w) SetWindowText(w, text.c_str());
}

void ShowStep(HWND host, int step) {
  if (g_stepPending != 0) KillTimer(host, kStepFieldTimer);
  g_stepPending = 0;
  g_stepShownAt = GetTickCount();
  SetText(ProjectBar::GetControl(102), kvstring(step));
}

void ShowPendingStep(HWND host) {
  if (g_stepPending != 0) ShowStep(host, g_stepPending);
}

void AnnounceStep(HWND host, int step) {
  // Steps of a position trace or a playback come one at a time and show at once.
  const DWORD since = GetTickCount() - g_stepShownAt;
  if (!GetRunningTask() || since >= kStepFieldInterval) {
    ShowStep(host, step);
    return;
  }
  if (g_stepPending == 0) SetTimer(host, kStepFieldTimer, kStepFieldInterval - since, nullptr);
  g_stepPending = step;
}

// The bar's own commands; the others go to the frame.
LRESULT OnCommand(HWND, WPARAM wParam, LPARAM) {
  const int id = LOWORD(wParam);
  switch (id) {
    case 304: {
      // Runs the current command object with the duration of the run settings.
      SetBarRunActive(true);
      if (kvShell && kvShell->GetFrame()) SendMessage(kvShell->GetFrame(), WM_COMMAND, MAKEWPARAM(1204, 0), 0);
      SetBarRunActive(false);
      return 1;
    }
    case 201:
      // The position trace runs back to its first step.
      if (!PosTrace::IsStepping()) PosTrace::RunBackward();
      return 1;
    case 546:
    case 547:
      if (const auto& handler = JournalButtonHandler()) handler(id);
      return 1;
    case 101:
    case 102:
    case 103:
    case 104:
      return 0;  // notifications of the fields
    default:
      if (id > 1000 && kvShell && kvShell->GetFrame())
        PostMessage(kvShell->GetFrame(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
      return 0;
  }
}

LRESULT OnNotify(HWND host, LPARAM lParam) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header) return 0;
  if (header->code == UDN_DELTAPOS && header->idFrom == 104) {
    auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
    int lower = 0, upper = 0;
    SendMessage(header->hwndFrom, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    char text[32] = {};
    GetWindowText(ProjectBar::GetControl(102), text, sizeof text);
    const int step = std::atoi(text);
    const int next = step + nm->iDelta;
    if (next < lower || next > upper) {
      SetWindowLongPtr(host, DWLP_MSGRESULT, 1);
      return 1;
    }
    // One position of the trace forward or back; the field shows the new step when it is announced.
    const bool moved = !PosTrace::IsStepping() && (nm->iDelta >= 1 ? PosTrace::StepForward() : PosTrace::StepBackward());
    SetWindowLongPtr(host, DWLP_MSGRESULT, moved ? 0 : 1);
    return moved ? 0 : 1;
  }
  if (header->code == TTN_NEEDTEXT) {
    auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
    int tip = -1;
    const LRESULT index = SendMessage(g_toolbar, TB_COMMANDTOINDEX, header->idFrom, 0);
    if (index >= 0) {
      TBBUTTON b{};
      SendMessage(g_toolbar, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b));
      tip = static_cast<int>(b.dwData);
    } else {
      for (const Control& c : kControls)
        if (static_cast<UINT_PTR>(c.id) == header->idFrom) tip = c.tooltip;
    }
    if (tip < 0) return 0;
    info->lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(tip));
    info->hinst = Language();
    SetWindowLongPtr(host, DWLP_MSGRESULT, 1);
    return 1;
  }
  return 0;
}

INT_PTR CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      g_host = hwnd;
      g_toolbar = CreateWindowEx(WS_EX_WINDOWEDGE, "ToolbarWindow32", nullptr,
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_TRANSPARENT | TBSTYLE_FLAT |
                                     TBSTYLE_WRAPABLE | TBSTYLE_TOOLTIPS,
                                 0, 0, 100, 32, hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1)),
                                 kvShell ? kvShell->GetInstance() : nullptr, nullptr);
      if (kvShell) {
        kvShell->AddOwnWindow(hwnd, "ProjectBar");
        kvShell->SetBarWindow(FrameBar::ToolbarContainer, hwnd);
        kvShell->SetBarWindow(FrameBar::MainToolbar, g_toolbar);
      }
      if (InResearch()) ProjectBar::ShowResearchButtons();
      else if (ProjectOpen()) ProjectBar::ShowEditButtons();
      else ProjectBar::ShowStartButtons();
      return TRUE;
    }
    case WM_COMMAND:
      OnCommand(hwnd, wParam, lParam);
      return TRUE;
    case 6033:
      // The step of a position trace (or of the journal playback) shown.
      if (static_cast<int>(wParam) > 0) {
        AnnounceStep(hwnd, static_cast<int>(static_cast<unsigned>(wParam)));
        SetPlaybackStep(static_cast<int>(wParam));
      }
      return FALSE;
    case WM_TIMER:
      if (wParam != kStepFieldTimer) return FALSE;
      ShowPendingStep(hwnd);
      return TRUE;
    case 6025:
    case 6035:
    case 6027:
    case 6028:
      ShowPendingStep(hwnd);
      ProjectBar::Follow();
      return FALSE;
    case WM_NOTIFY:
      return OnNotify(hwnd, lParam) ? TRUE : FALSE;
    case WM_DESTROY:
      if (g_host == hwnd) {
        if (g_stepPending != 0) KillTimer(hwnd, kStepFieldTimer);
        g_stepPending = 0;
        if (kvShell) {
          if (kvShell->GetBarWindow(FrameBar::MainToolbar) == g_toolbar) kvShell->SetBarWindow(FrameBar::MainToolbar, nullptr);
          if (kvShell->GetBarWindow(FrameBar::ToolbarContainer) == hwnd) kvShell->SetBarWindow(FrameBar::ToolbarContainer, nullptr);
        }
        g_host = nullptr;
        g_toolbar = nullptr;
        g_set = ProjectBarSet::None;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

int GetProjectBarEntries(ProjectBarSet set, const ProjectBarEntry** entries) {
  switch (set) {
    case ProjectBarSet::Start: *entries = kStart; return static_cast<int>(std::size(kStart));
    case ProjectBarSet::Edit: *entries = kEdit; return static_cast<int>(std::size(kEdit));
    case ProjectBarSet::Research: *entries = kResearch; return static_cast<int>(std::size(kResearch));
    case ProjectBarSet::Journal: *entries = kJournal; return static_cast<int>(std::size(kJournal));
    case ProjectBarSet::None: break;
  }
  *entries = nullptr;
  return 0;
}

HWND ProjectBar::Create(HWND frame) {
  if (g_toolbar && IsWindow(g_toolbar)) return g_host;
  if (!kvShell || !frame) return nullptr;
  CreateDialogParam(kvShell->GetResources(), "HIDEDIALOG", frame, HostProc, 0);
  return g_host;
}

void ProjectBar::Destroy() {
  if (g_host && IsWindow(g_host)) DestroyWindow(g_host);
}

HWND ProjectBar::GetHost() { return g_host; }
HWND ProjectBar::GetToolbar() { return g_toolbar; }
ProjectBarSet ProjectBar::GetSet() { return g_set; }

HWND ProjectBar::GetControl(int id) {
  if (!g_toolbar) return nullptr;
  for (HWND c = GetWindow(g_toolbar, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetDlgCtrlID(c) == id) return c;
  return nullptr;
}

void ProjectBar::ShowStartButtons() {
  if (!EnsureToolbar()) return;
  Clear();
  PosTrace::DetachBar();
  AddSet(ProjectBarSet::Start);
  Check(2201, OutputVisible());
  Enable(1107, false);
  Enable(1103, false);
  Relayout();
}

void ProjectBar::ShowEditButtons() {
  if (!EnsureToolbar()) return;
  Clear();
  PosTrace::DetachBar();
  AddSet(ProjectBarSet::Edit);
  if (!ProjectOpen()) {
    for (int id : {1407, 1104, 2205, 1302, 1311, 1312, 1107, 1210, 1201, 1213}) Enable(id, false);
  }
  HWND left = kvShell ? kvShell->GetBarWindow(FrameBar::RefBookDock) : nullptr;
  Check(2205, left && IsWindow(left));
  Check(2201, OutputVisible());
  Relayout();
}

void ProjectBar::ShowResearchButtons() {
  if (!EnsureToolbar()) return;
  Clear();
  manager* m = Manager();
  if (m && m->IsJournalView()) {
    PosTrace::DetachBar();
    AddSet(ProjectBarSet::Journal);
    PlaceControls();
    SetText(GetControl(103), kvstring(m->runCount));
  } else {
    AddSet(ProjectBarSet::Research);
    PlaceControls();
    ShowDuration(m ? m->runDuration : 1.0);
    if (g_stepPending != 0 && g_host) KillTimer(g_host, kStepFieldTimer);
    g_stepPending = 0;
    SetText(GetControl(102), "1");
    SetText(GetControl(103), kvstring(m ? m->runCount : 1));
    Enable(201, false);
    // A trace begins again at its first step.
    PosTrace::AttachBar(g_toolbar);
    SetPlaybackStep(1);
  }
  // The record button stays down while the project records into its own file.
  Check(1107, m && m->IsPackedJournalRecording());
  Check(2201, OutputVisible());
  Relayout();
}

ProjectBarSet ProjectBar::WantedSet() {
  if (!ProjectOpen()) return ProjectBarSet::Start;
  if (!InResearch()) return ProjectBarSet::Edit;
  return Manager()->IsJournalView() ? ProjectBarSet::Journal : ProjectBarSet::Research;
}

void ProjectBar::Follow() {
  if (!g_toolbar) return;
  const ProjectBarSet want = WantedSet();
  if (want == g_set) return;
  switch (want) {
    case ProjectBarSet::Start: ShowStartButtons(); break;
    case ProjectBarSet::Edit: ShowEditButtons(); break;
    default: ShowResearchButtons(); break;
  }
}

void ProjectBar::PlaceControls() {
  if (!g_toolbar || !g_host) return;
  const int last = static_cast<int>(SendMessage(g_toolbar, TB_BUTTONCOUNT, 0, 0)) - 1;
  for (const Control& c : kControls) {
    if (c.last > last) continue;
    RECT a{}, b{};
    if (!SendMessage(g_toolbar, TB_GETITEMRECT, static_cast<WPARAM>(c.first), reinterpret_cast<LPARAM>(&a)) ||
        !SendMessage(g_toolbar, TB_GETITEMRECT, static_cast<WPARAM>(c.last), reinterpret_cast<LPARAM>(&b)))
      continue;
    RECT bar{};
    GetClientRect(g_toolbar, &bar);
    const int right = a.top == b.top ? b.right : bar.right;
    HWND w = GetControl(c.id);
    if (w) {
      MoveWindow(w, a.left, a.top, right - a.left, a.bottom - a.top, TRUE);
      continue;
    }
    w = CreateWindowEx(std::string(c.cls) == "Edit" ? WS_EX_CLIENTEDGE : 0, c.cls, "", WS_CHILD | WS_VISIBLE | c.style,
                       a.left, a.top + 3, right - a.left, a.bottom - a.top - 6, g_host,
                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c.id)), kvShell ? kvShell->GetInstance() : nullptr,
                       nullptr);
    if (!w) continue;
    SetParent(w, g_toolbar);
    mvkTips::Add(w, g_host);
    MoveWindow(w, a.left, a.top + 3, right - a.left, a.bottom - a.top - 6, TRUE);
    if (c.id == 104) {
      UpdateStepRange();
      SendMessage(w, UDM_SETPOS32, 0, 1);
      UDACCEL accel{1, 1};
      SendMessage(w, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
      // The journal playback enables it.
      if (g_set == ProjectBarSet::Research) EnableWindow(w, FALSE);
    }
  }
}

int ProjectBar::Size(int width, int top) {
  if (!g_host || !IsWindow(g_host) || !g_toolbar) return 0;
  SendMessage(g_toolbar, TB_AUTOSIZE, 0, 0);
  RECT r{};
  GetWindowRect(g_toolbar, &r);
  int h = r.bottom - r.top;
  MoveWindow(g_toolbar, 0, 0, width, h, TRUE);
  h += GetSystemMetrics(SM_CYFRAME);
  MoveWindow(g_host, 0, top, width, h, TRUE);
  ShowWindow(g_host, SW_SHOW);
  if (g_set == ProjectBarSet::Research || g_set == ProjectBarSet::Journal) PlaceControls();
  return h;
}

bool ProjectBar::ReadCountField(int* count) {
  manager* m = Manager();
  HWND field = GetControl(103);
  if (!field) {
    if (count) *count = m ? m->runCount : 1;
    return true;
  }
  char text[64] = {};
  GetWindowText(field, text, sizeof text);
  const int value = std::atoi(text);
  // A count below 1 (pasted text is not held to digits) cannot make a run.
  if (value <= 0) {
    GetInfoDesk()->AddMessage(5400, 94);
    return false;
  }
  if (m) m->runCount = value;
  if (count) *count = value;
  return true;
}

namespace {

// A number with an optional unit in brackets ("0.5", "2 [ms]", "1e-3 [ s ]"); false when it is none.
bool ReadTimeText(const kvstring& text, double* seconds, bool* wrongDimension) {
  *wrongDimension = false;
  double value = 0.0;
  std::optional<std::string> unit;
  if (!velto::ReadNumberWithUnitText(text.c_str(), &value, &unit)) return false;
  if (!unit) {
    *seconds = FromCurrentUnits(saUnits(1.0, 0, 0, 1, 0, 0, 0, 0), value);
    return true;
  }
  saUnits units;
  if (!TextToUnitValue(kvstring(unit->c_str()), &units)) return false;
  const saUnits time(1.0, 0, 0, 1, 0, 0, 0, 0);
  if (!units.IsSameDimension(time)) {
    *wrongDimension = true;
    return false;
  }
  *seconds = ConvertFromUnitText(kvstring(unit->c_str()), value);
  return true;
}

// A value of the project named by the text (a scalar of the root assembly, "period"): its value in
// seconds. One of another dimension is refused as such (the named object is left as it is); one without
// units counts in the current time unit, as a bare number does.
bool ReadNamedTime(manager* m, const kvstring& text, double* seconds, bool* wrongDimension) {
  *wrongDimension = false;
  std::string name = text.str();
  const auto first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
  project* p = m ? m->GetProject() : nullptr;
  mvkPassport* root = p ? p->GetRoot() : nullptr;
  auto* value = dynamic_cast<mvkBaseVariable*>(root ? root->FindChild(kvstring(name.c_str())) : nullptr);
  if (!value) return false;
  const saUnits time(1.0, 0, 0, 1, 0, 0, 0, 0);
  const saUnits* units = value->GetUnits();
  if (units && !units->IsDimensionless() && !units->IsSameDimension(time)) {
    *wrongDimension = true;
    return false;
  }
  double v = 0.0;
  if (!value->GetCachedValue(&v) || !std::isfinite(v)) return false;
  *seconds = units && !units->IsDimensionless() ? v : FromCurrentUnits(time, v);
  return true;
}

}  // namespace

double ProjectBar::BarRunDuration(const manager& m) {
  // The run settings' step durations: the first for the constant-step choice (selector 1), the second
  // otherwise; the bar's run takes a hundredth of it.
  const double chosen = m.methodIndex == 1 ? m.initialStep : m.maxStep;
  return chosen * 0.01;
}

bool ProjectBar::ReadDuration(double* seconds) {
  manager* m = Manager();
  if (IsBarRunActive() && m) {
    if (seconds) *seconds = BarRunDuration(*m);
    return true;
  }
  HWND field = GetControl(101);
  if (IsBarRunActive() || !field) {
    if (seconds) *seconds = m ? m->runDuration : 1.0;
    return true;
  }
  char text[256] = {};
  GetWindowText(field, text, sizeof text);
  double value = 0.0;
  bool wrongDimension = false;
  if (!ReadTimeText(kvstring(text), &value, &wrongDimension) &&
      (wrongDimension || !ReadNamedTime(m, kvstring(text), &value, &wrongDimension))) {
    GetInfoDesk()->AddMessage(5400, wrongDimension ? 0 : 54);
    return false;
  }
  // A duration of 0 would divide the progress by zero: refused as a negative one is.
  if (value <= 0.0) {
    GetInfoDesk()->AddMessage(5400, 54);
    return false;
  }
  if (m) m->runDuration = value;
  if (seconds) *seconds = value;
  return true;
}

kvstring ProjectBar::FormatDuration(double seconds) {
  const saUnits time(1.0, 0, 0, 1, 0, 0, 0, 0);
  const double t = ToCurrentUnits(time, seconds);
  kvstring text = (t < 1.0 || t > 99.999) ? FormatFloatSpec(15, 7, t) : FormatFixedSpec(6, 3, t);
  // The field is narrow: the padding of the width goes.
  std::string s = text.str();
  s.erase(0, s.find_first_not_of(' '));
  return kvstring(s.c_str()) + time.GetUnitsText();
}

void ProjectBar::ShowDuration(double seconds) {
  HWND field = GetControl(101);
  if (!field || !IsWindowEnabled(field)) return;
  g_shownDuration = FormatDuration(seconds);
  SetText(field, g_shownDuration);
}

void ProjectBar::UpdateStepRange() {
  if (kvShell) kvShell->EnableCommand(1211);
  if (g_toolbar) Enable(201, false);
  if (HWND updown = GetControl(104)) SendMessage(updown, UDM_SETRANGE32, 1, GetPlaybackStepCount());
}

int GetPlaybackStepCount() { return PosTrace::GetStepCount(); }
void SetPlaybackStepCount(int count) {
  PosTrace::SetStepCount(count);
  ProjectBar::UpdateStepRange();
}

std::function<void(int)>& JournalButtonHandler() {
  static std::function<void(int)> handler;
  return handler;
}

LRESULT StopCommand() {
  const int state = StatusLine::GetState();
  if (state != 0 && state != 1) RequestStop();
  return 1;
}

void InstallProjectBarServices() {
  ManagerServices& s = GetManagerServices();
  // Runs lock the trace's commands and give them back as the trace's step allows.
  s.playbackSteps = [](bool on) {
    if (on) {
      PosTrace::UnlockCommands();
      return;
    }
    PosTrace::LockCommands();
    if (HWND updown = ProjectBar::GetControl(104)) EnableWindow(updown, FALSE);
  };
  GetStatusLineSources().playbackPercent = [] {
    const int n = PosTrace::GetStepCount();
    return n > 0 ? PosTrace::GetCurrentStep() * 100 / n : 0;
  };
  s.projectBar = [] { return g_toolbar; };
  s.readCountField = [](manager& m, int& count) {
    if (!ProjectBar::GetControl(103) || GetRunningTask()) {
      count = m.runCount;
      if (count <= 0) {
        GetInfoDesk()->AddMessage(5400, 94);
        return false;
      }
      return true;
    }
    return ProjectBar::ReadCountField(&count);
  };
  s.readRunDuration = [](manager& m, double& duration) {
    if (IsBarRunActive()) {
      duration = ProjectBar::BarRunDuration(m);
      return true;
    }
    HWND field = ProjectBar::GetControl(101);
    char text[256] = {};
    if (field) GetWindowText(field, text, sizeof text);
    // A command object runs with its own duration; a field the user left as shown holds the manager's.
    if (!field || GetRunningTask() || kvstring(text) == g_shownDuration) {
      duration = m.runDuration;
      if (field && !GetRunningTask()) ProjectBar::ShowDuration(duration);
      return true;
    }
    return ProjectBar::ReadDuration(&duration);
  };
}
