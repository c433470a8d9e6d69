#include "model/TypeCodes.h"
#include "monitors/Monitor.h"
#include "monitors/SpectrumDialogs.h"
#include "monitors/MonitorMessages.h"
#include "monitors/MonitorColours.h"
#include "monitors/MonitorFont.h"
#include "monitors/MonitorTables.h"
#include "monitors/MonitorPens.h"
#include "monitors/MonitorRanges.h"
#include "monitors/MonitorScale.h"
#include "monitors/MonitorSettingsSheet.h"

#include "desk/DeskPlatform.h"
#include "desk/InfoDesk.h"
#include "desk/MenuOfCommand.h"
#include "desk/VeltoError.h"
#include "expressions/Table.h"
#include "files/JournalSerialize.h"
#include "kit/Menus.h"
#include "kernel/KernelState.h"
#include "model/KernelLink.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ModelBridge.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "plots/PictureExport.h"
#include "plots/TableViewer.h"
#include "texted/WindowSizeDialog.h"
#include "plots/TableDiagram.h"
#include "platform/WinGdi.h"
#include "platform/WinControls.h"
#include "platform/WinDragDrop.h"
#include "platform/WinScrollBar.h"
#include "platform/WinStatusBar.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

namespace velto::monitors {

namespace {

constexpr const char* kPaneClass = "MonitorPictureWindow";
constexpr UINT_PTR kShowTimer = 1;
constexpr std::chrono::milliseconds kShowInterval{100};
// While records stream in, the whole picture (needed when a range grew) is drawn at most this often: the
// run waits for the interface thread at every record, so each whole drawing costs the run its time.
constexpr std::chrono::milliseconds kWholeInterval{300};
using namespace velto::monitors::broadcast;
// String-table texts: the monitor's default title, the time column, and the two titles that count on
// their own.
constexpr int kTitleText = 18, kTimeText = 36, kOwnCountText1 = 274, kOwnCountText2 = 275;
// Desk messages: one / several sensors without journal values, argument not found, no value.
constexpr int kDeskGroup = 5300, kNoJournalValue = 28, kNoJournalValues = 29, kNoArgument = 41, kNoValue = 11;
using velto::kinds::kSensorType;
// Screen pixels per millimetre (96 dots per inch).
constexpr double kPixelsPerMm = 96.0 / 25.4;
// Commands of the monitor window: the ranges-and-units dialog and the settings (colours, pens).
constexpr int kScrollBand = 16;
constexpr int kRangesCommand = 2301, kScrollBarsCommand = 2328, kSettingsCommand = 2304, kCloseAllCommand = 2320, kViewTableCommand = 2321,
              kSavePictureAsCommand = 1315, kSavePictureCommand = 2324, kSizeCommand = 2325, kSaveAllCommand = 2326;
// The system-menu command that places the window, and its text.
constexpr UINT kPositionCommand = 888;
// Closing this monitor; handing curves to another monitor.
constexpr int kCloseCommand = 2319, kFirstPickingCommand = 2334, kLastPickingCommand = 2337;
// One menu item serves the table viewer of the plotted values and the choice among the tables drawn
// over the plot; a text table read into the plot.
constexpr int kChooseTableCommand = 2327, kOpenTableCommand = 2333;
// The monitor bar: shown or hidden; its zoom buttons (their images say which axes they act on), its
// scale buttons and the tool tips of its buttons.
constexpr int kBarCommand = 2329;
constexpr int kZoomInButton = 208, kZoomOutButton = 209, kShareScaleButton = 211, kOneCurveButton = 212, kCurveButton = 213;
constexpr int kBarGap = 2;
// The zoom buttons' drop-down menus and the pictures of their items in the bar's strip (the kinds 8..10
// and 11..13 the buttons show).
// Cursors of the picture: zooming in and out, over a y axis and over the x axis.
constexpr int kZoomInCursor = 212, kZoomOutCursor = 215, kYAxisCursor = 300, kXAxisCursor = 302;
constexpr int kZoomInMenu = 1060, kZoomOutMenu = 1050, kZoomStrip = 1000, kZoomInImage = 8, kZoomOutImage = 11;
// Curve picking started by a click with Ctrl or Shift held.
constexpr int kPickByCtrl = -2334, kPickByShift = -2336;
constexpr int kPositionText = 1634;
// Scroll codes of the scroll bars.
constexpr int kLineBack = 0, kLineForward = 1, kPageBack = 2, kPageForward = 3, kThumbPosition = 4, kThumbTrack = 5,
              kScrollToStart = 6, kScrollToEnd = 7;

// The journal's progress dialog: its bar, and how many frames are read between two steps of the message
// loop.
constexpr int kJournalProgressBar = 100;
constexpr std::int64_t kFramesPerLoopStep = 8;

int g_live = 0;
int g_number = 0;
int g_ownCount1 = 0, g_ownCount2 = 0;

kvstring ResText(int id) {
  kvstring s;
  LoadResString(s, id);
  return s;
}

// The column title of a sensor: its full name, and for one that stands for another object "=" and that
// object's full name.
kvstring SensorTitle(mvkPassport* obj, const kvstring& name) {
  mvkPassport* semantic = obj ? obj->GetSemantic(true) : nullptr;
  if (semantic && semantic != obj) return name + "=" + FullNameOf(semantic);
  return name;
}

project* ProjectOf(manager* m) { return m ? m->GetProject() : nullptr; }

// By full dotted name under the project's root assembly.
mvkPassport* FindByFullName(manager* m, const kvstring& name) {
  project* p = ProjectOf(m);
  if (!p || name.IsEmpty()) return nullptr;
  if (mvkPassport* root = p->GetRoot())
    if (mvkPassport* found = root->FindChild(name)) return found;
  return p->FindFullName(name);
}

// The journal the monitor reads: the manager's, when it holds frames.
JournalSerialize* FilledJournal(manager* m) {
  JournalSerialize* j = m ? m->GetJournal() : nullptr;
  return j && j->GetFrameCount() > 0 ? j : nullptr;
}

void ShowDesk(HWND owner) {
  if (InfoDesk* desk = GetInfoDesk(); desk && desk->GetCount() > 0) desk->Show(owner, kCaptionText, MB_ICONWARNING);
}

bool ResearchGoesOn(manager* m) {
  project* p = ProjectOf(m);
  return p && p->IsFixed();
}

// Guards every monitor's feed (what the run thread hands over) and a monitor's going away.
std::mutex& FeedMutex() {
  static std::mutex mutex;
  return mutex;
}

// The live monitors by their windows, under the feed lock: a run thread finds the monitor of a window
// here rather than through the window system's records (whose lock the interface thread takes at every
// message).
std::unordered_map<HWND, monitor*>& MonitorsByWindow() {
  static std::unordered_map<HWND, monitor*> monitors;
  return monitors;
}

monitor* FedMonitorOf(HWND hwnd) {
  const auto& monitors = MonitorsByWindow();
  const auto it = monitors.find(hwnd);
  return it == monitors.end() ? nullptr : it->second;
}

constexpr UINT kTakePendingMessage = WM_USER + 0x2F2;

LRESULT PaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  monitor* self = monitor::Of(hwnd);
  switch (message) {
    case kTakePendingMessage:
      if (self) self->TakePending();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      if (self) self->Paint();
      else {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
      }
      return 0;
    case WM_TIMER:
      if (self && wParam == kShowTimer) self->ShowPending();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDBLCLK:
      if (self) self->PaneMouse(message, wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_MOUSEWHEEL:
      if (self) self->Wheel(GET_WHEEL_DELTA_WPARAM(wParam));
      return 0;
    case WM_RBUTTONUP:
    case WM_KEYUP:
      // The monitor window answers the mouse and the keys of its picture.
      if (HWND parent = GetParent(hwnd)) return SendMessage(parent, message == WM_RBUTTONUP ? WM_RBUTTONDOWN : message, wParam, lParam);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

HWND CreatePane(HWND parent, int width, int height) {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &PaneProc;
    wc.cbWndExtra = 4;
    wc.hbrBackground = CreateSolidBrush(RGB(255, 255, 255));
    wc.lpszClassName = kPaneClass;
    RegisterClassEx(&wc);
  });
  return CreateWindowEx(0, kPaneClass, "MonitorPicture", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                        std::max(width, 1), std::max(height, 1), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(-1)),
                        nullptr, nullptr);
}

// ===== The kind's handlers =====

LRESULT OnCreate(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
  const auto* mcs = cs ? static_cast<const MDICREATESTRUCT*>(cs->lpCreateParams) : nullptr;
  const auto* request = mcs ? reinterpret_cast<const MonitorRequest*>(mcs->lParam) : nullptr;
  // A window made without a request gets its window object from its maker.
  if (!request) return 0;
  RECT r{};
  GetClientRect(hwnd, &r);
  HWND pane = CreatePane(hwnd, r.right, r.bottom);
  if (!pane) return -1;
  auto* m = new monitor(hwnd, pane, *request);
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<kvWindow*>(m)));
  SetWindowLongPtr(pane, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<kvWindow*>(m)));
  SetWindowText(hwnd, m->GetTitle().c_str());
  // The monitor bar above the picture (it tells the monitor itself).
  m->AttachBar();
  monitor::CurrentWindow() = hwnd;
  if (HMENU system = GetSystemMenu(hwnd, FALSE)) {
    InsertMenu(system, 0, MF_BYPOSITION | MF_STRING, kPositionCommand, ResText(kPositionText).c_str());
    InsertMenu(system, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  }
  return 0;
}

LRESULT OnDestroy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (monitor::CurrentWindow() == hwnd) monitor::CurrentWindow() = nullptr;
  if (monitor* m = monitor::Of(hwnd)) {
    {
      // A run thread finds the monitor by its window under the feed lock: once this is done it no longer can.
      std::lock_guard<std::mutex> lock(FeedMutex());
      MonitorsByWindow().erase(hwnd);
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      if (IsWindow(m->GetPane())) SetWindowLongPtr(m->GetPane(), GWLP_USERDATA, 0);
    }
    delete m;
    return 0;
  }
  // Any other window object goes with its window too.
  return DeleteWindowObject(hwnd, message, wParam, lParam);
}

LRESULT OnSize(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  if (wParam == SIZE_MINIMIZED) return 0;
  if (monitor* m = monitor::Of(hwnd)) m->Layout(LOWORD(lParam), HIWORD(lParam));
  return 0;
}

LRESULT OnActivate(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  if (!kvShell) return 0;
  HWND losing = reinterpret_cast<HWND>(wParam), gaining = reinterpret_cast<HWND>(lParam);
  if (losing == hwnd && gaining && IsWindow(gaining)) {
    char name[33] = {};
    GetClassName(gaining, name, sizeof name);
    if (std::string(name) != "Monitor") kvShell->SetFrameMenu();
  }
  if (gaining == hwnd) {
    kvShell->SetKindMenu("Monitor");
    monitor::CurrentWindow() = hwnd;
  }
  return 0;
}

LRESULT OnKey(HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  if (wParam == VK_ESCAPE) EndCurvePicking();
  monitor* m = monitor::Of(hwnd);
  if (!m || !m->HasDiagram()) return 0;
  // Home fits both axes to the data again; Tab makes the next vertical axis the active one; Ctrl+Insert
  // copies the picture.
  if (wParam == VK_INSERT && (GetKeyState(VK_CONTROL) & 0x8000)) plots::PictureSettings().SavePicture(hwnd, true);
  if (wParam == VK_HOME) m->RedrawAutoScaled();
  if (wParam == VK_TAB) m->NextAxis();
  return 0;
}

LRESULT OnWheel(HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  if (monitor* m = monitor::Of(hwnd)) m->Wheel(GET_WHEEL_DELTA_WPARAM(wParam));
  return 0;
}

LRESULT OnScrollMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  monitor* m = monitor::Of(hwnd);
  if (!m) return -1;
  m->Scroll(message == WM_VSCROLL, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
  return 0;
}

LRESULT OnBroadcastMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  monitor* m = monitor::Of(hwnd);
  return m ? m->OnBroadcast(message, wParam, lParam) : 0;
}

void CloseProjectMonitors();
LRESULT ViewMonitorTable(HWND hwnd, monitor& m);

// The frame of the window around its client area: what the window is wider and higher than its client.
SIZE FrameOf(HWND hwnd) {
  RECT w{}, c{};
  GetWindowRect(hwnd, &w);
  GetClientRect(hwnd, &c);
  return SIZE{(w.right - w.left) - (c.right - c.left), (w.bottom - w.top) - (c.bottom - c.top)};
}

// Command 2325: the picture pane's size typed in the size dialog; the window grows by the scroll bars'
// band around it while they are shown.
void SetMonitorSize(HWND hwnd, monitor& m) {
  RECT pane{};
  GetClientRect(m.GetPane(), &pane);
  WindowSizeRecord record;
  record.aspectWidth = 0;
  record.aspectHeight = 0;
  record.first = pane.right - pane.left;
  record.second = pane.bottom - pane.top;
  if (!ChooseWindowSize(hwnd, &record)) return;
  const int band = m.GetScrollBar(false) && m.ScrollBarsShown() ? kScrollBand : 0;
  const SIZE frame = FrameOf(hwnd);
  SetWindowPos(hwnd, nullptr, 0, 0, record.first + band + frame.cx, record.second + band + m.BarBand() + frame.cy,
               SWP_NOMOVE | SWP_NOZORDER);
}

// System command 888: the window's top-left corner in the workspace, typed in the same dialog; the
// window keeps its size.
void SetMonitorPosition(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  POINT corner{r.left, r.top};
  if (HWND parent = GetParent(hwnd)) ScreenToClient(parent, &corner);
  WindowSizeRecord record;
  record.aspectWidth = r.left;
  record.aspectHeight = -r.top;
  record.first = corner.x;
  record.second = corner.y;
  if (!ChooseWindowSize(hwnd, &record)) return;
  SetWindowPos(hwnd, nullptr, record.first, record.second, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The monitor windows of the current project, in the workspace's order.
std::vector<HWND> ProjectMonitorWindows() {
  std::vector<HWND> windows;
  if (!kvShell || !kvShell->GetClient()) return windows;
  manager* current = GetCurrentManager();
  for (HWND w = GetWindow(kvShell->GetClient(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    monitor* m = monitor::Of(w);
    if (!m || m->GetWindow() != w || GetWindow(w, GW_OWNER)) continue;
    if (m->GetManager() && m->GetManager() != current) continue;
    windows.push_back(w);
  }
  return windows;
}

// A monitor's title as a file name: the characters a file name cannot hold become "_".
std::string TitleAsFileName(const kvstring& title) {
  std::string name = title.ToUtf8();
  for (char& c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') c = '_';
  return name.empty() ? std::string("monitor") : name;
}

// Command 2326: the pictures of all monitors in one folder and one format, each under its title; the
// first asks for the folder and the format (its name shown, not editable), the others follow without
// asking. Nothing when the first is cancelled.
void SaveAllMonitorPictures() {
  const std::vector<HWND> windows = ProjectMonitorWindows();
  if (windows.empty()) return;
  plots::PictureSettings settings;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    monitor* m = monitor::Of(windows[i]);
    if (!m) continue;
    if (!settings.SaveSeries(windows[i], i == 0, 1, TitleAsFileName(m->GetTitle()))) return;
  }
}

LRESULT OnCommand(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (message == WM_COMMAND) {
    monitor* m = monitor::Of(hwnd);
    if (id == kRangesCommand) {
      if (m && m->HasDiagram()) {
        monitor::CurrentWindow() = hwnd;
        RunRangeAndUnitsDialog(hwnd);
      }
      return 0;
    }
    if (id == kSettingsCommand) {
      monitor::CurrentWindow() = hwnd;
      // Page 1 the colours, page 3 the font, page 4 the scales, page 2 (and any other) the pens.
      if (m) RunMonitorSettings(hwnd, *m, static_cast<int>(lParam));
      return 0;
    }
    if ((id >= 2501 && id <= 2503) || (id >= 2401 && id <= 2403)) {
      if (m) m->ChooseZoom(id);
      return 0;
    }
    if (id == kScrollBarsCommand) {
      if (m) m->ToggleScrollBars();
      return 0;
    }
    if (id == kBarCommand) {
      if (m) m->ToggleBar();
      return 0;
    }
    if (id == kCloseCommand) return CloseChildWindow(hwnd, message, wParam, lParam);
    if (id == kCloseAllCommand) {
      CloseProjectMonitors();
      return 0;
    }
    if (id == kViewTableCommand) return m ? ViewMonitorTable(hwnd, *m) : 1;
    if (id == kChooseTableCommand) {
      ChooseMonitorTable(hwnd);
      return 0;
    }
    if (id == kOpenTableCommand) {
      OpenTableIntoMonitor(hwnd);
      return 0;
    }
    if (id >= kFirstPickingCommand && id <= kLastPickingCommand) {
      StartCurvePicking(hwnd, id);
      return 0;
    }
    if (id == kSizeCommand) {
      if (m) SetMonitorSize(hwnd, *m);
      return 0;
    }
    if (id == kSavePictureCommand) {
      if (m && m->HasDiagram()) plots::PictureSettings().SavePicture(hwnd, true);
      return 0;
    }
    if (id == kSaveAllCommand) {
      SaveAllMonitorPictures();
      return 0;
    }
    if (id == kSavePictureAsCommand) {
      if (m && m->HasDiagram()) {
        char title[256] = {};
        GetWindowText(hwnd, title, sizeof title);
        plots::PictureSettings().SaveAs(hwnd, title);
      }
      return 0;
    }
  }
  if (message == WM_SYSCOMMAND) {
    if (wParam == kPositionCommand) {
      SetMonitorPosition(hwnd);
      return 0;
    }
    // The shell's child procedure runs the default handling of a system command after this one.
    return 0;
  }
  if (LOWORD(wParam) == kSpectralAnalysisCommand) return ShowSpectralAnalysisDialog(hwnd);
  if (LOWORD(wParam) == kFourierTransformCommand) return ShowFourierTransformDialog(hwnd);
  if (LOWORD(wParam) == kSpectrumScaleChangeCommand) return ShowSpectrumScaleChangeDialog(hwnd);
  return DefMDIChildProc(hwnd, message, wParam, lParam);
}

// Closes every monitor window of the current project that agrees to close.
void CloseProjectMonitors() {
  for (HWND w : ProjectMonitorWindows())
    if (IsWindow(w) && SendMessage(w, WM_QUERYENDSESSION, 0, 0) != 0)
      SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
}

// A table viewer of the plotted values (the diagram's own table), titled as the window; 1 when the
// diagram has no data columns.
LRESULT ViewMonitorTable(HWND hwnd, monitor& m) {
  plots::TableDiagram* d = m.GetDiagram();
  if (!d || d->GetNColumns() < 2 || !kvShell) return 1;
  char title[256] = {};
  GetWindowText(hwnd, title, sizeof title);
  new plots::TableViewer(kvShell->GetFrame(), d, title, false);
  return 0;
}

// The commands of a menu and of its submenus, in order.
void CommandsOf(HMENU menu, std::vector<UINT>* ids) {
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      CommandsOf(sub, ids);
      continue;
    }
    const UINT id = GetMenuItemID(menu, i);
    if (id != 0 && id != static_cast<UINT>(-1)) ids->push_back(id);
  }
}

// WM_INITMENUPOPUP: the states of the monitor's commands, in the pop-up that holds the close command.
// A minimised monitor offers only the closing commands and those its diagram allows; curves can be
// handed to another monitor only while two monitors show rows.
LRESULT OnInitMenu(HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  auto* popup = reinterpret_cast<HMENU>(wParam);
  monitor* m = monitor::Of(hwnd);
  if (!popup || !m) return 0;
  std::vector<UINT> ids;
  CommandsOf(popup, &ids);
  if (std::find(ids.begin(), ids.end(), static_cast<UINT>(kCloseCommand)) == ids.end()) return 0;
  plots::TableDiagram* d = m->GetDiagram();
  if (!d) return 0;
  CheckMenuItem(popup, kScrollBarsCommand, MF_BYCOMMAND | (m->ScrollBarsShown() ? MF_CHECKED : MF_UNCHECKED));
  CheckMenuItem(popup, kBarCommand, MF_BYCOMMAND | (m->BarShown() ? MF_CHECKED : MF_UNCHECKED));
  // With tables drawn over the plot the item of the table viewer chooses one of them, and back.
  const bool overlaid = !d->Tables().empty();
  const UINT from = static_cast<UINT>(overlaid ? kViewTableCommand : kChooseTableCommand);
  const UINT to = static_cast<UINT>(overlaid ? kChooseTableCommand : kViewTableCommand);
  if (std::find(ids.begin(), ids.end(), from) != ids.end()) {
    char text[256] = {};
    GetMenuString(popup, from, text, sizeof text, MF_BYCOMMAND);
    ModifyMenu(popup, from, MF_BYCOMMAND | MF_STRING, to, text);
    std::replace(ids.begin(), ids.end(), from, to);
  }
  const bool iconic = IsIconic(hwnd) != FALSE;
  for (UINT id : ids) {
    const bool closing = id == static_cast<UINT>(kCloseCommand) || id == static_cast<UINT>(kCloseAllCommand);
    EnableMenuItem(popup, id, MF_BYCOMMAND | (iconic && !closing ? MF_GRAYED : MF_ENABLED));
  }
  if (!iconic) {
    const UINT picking = CountProjectMonitors() >= 2 ? MF_ENABLED : MF_GRAYED;
    for (int id = kFirstPickingCommand; id <= kLastPickingCommand; ++id) EnableMenuItem(popup, static_cast<UINT>(id), MF_BYCOMMAND | picking);
  }
  const bool rows = d->GetRowCount() > 0;
  bool spectrum = false;
  for (int c = 0; c < d->GetNColumns(); ++c) spectrum = spectrum || m->GetColumnSpectrum(c) != nullptr;
  EnableMenuItem(popup, kSpectralAnalysisCommand, MF_BYCOMMAND | (rows ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(popup, kFourierTransformCommand, MF_BYCOMMAND | (rows ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(popup, kSpectrumScaleChangeCommand, MF_BYCOMMAND | (spectrum ? MF_ENABLED : MF_GRAYED));
  return 0;
}

// The monitor's menu at the point of a right click: the frame menu's submenu that holds the ranges
// command.
LRESULT OnRightButton(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  if (!kvShell) return 0;
  HMENU popup = FindMenuOfCommand(GetMenu(kvShell->GetFrame()), kRangesCommand, true);
  if (!popup) return 0;
  POINT p{GET_X_LPARAM(lParam), static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
  ClientToScreen(hwnd, &p);
  TrackPopupMenu(popup, TPM_LEFTBUTTON, p.x, p.y, 0, hwnd, nullptr);
  return 0;
}

// A record handed over by a run thread (AppendMonitorRecord).
LRESULT OnAppendRecord(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  const auto* values = reinterpret_cast<const double*>(lParam);
  if (monitor* m = monitor::Of(hwnd); m && values) m->AppendValues(std::vector<double>(values, values + wParam));
  return 0;
}

// F1 over a monitor: the page on monitors.
LRESULT OnMonitorHelp(HWND, UINT, WPARAM, LPARAM) {
  if (kvShell) kvShell->ShowHelpTopic("::/monitorsensor1_p0.htm");
  return 1;
}

LRESULT OnMonitorDrawItem(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnMonitorSetCursor(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

const MessageWorker kMonitorTable[] = {
    {WM_CREATE, OnCreate},
    {kAppendRecordMessage, OnAppendRecord},
    {WM_COMMAND, OnCommand},
    {WM_SYSCOMMAND, OnCommand},
    {WM_DESTROY, OnDestroy},
    {WM_SIZE, OnSize},
    {WM_MDIACTIVATE, OnActivate},
    {WM_KEYUP, OnKey},
    {WM_MOUSEWHEEL, OnWheel},
    {WM_RBUTTONDOWN, OnRightButton},
    {WM_HSCROLL, OnScrollMessage},
    {WM_VSCROLL, OnScrollMessage},
    {WM_MEASUREITEM, MonitorMeasureItem},
    {WM_DRAWITEM, OnMonitorDrawItem},
    {WM_SETCURSOR, OnMonitorSetCursor},
    {WM_INITMENUPOPUP, OnInitMenu},
    {WM_HELP, OnMonitorHelp},
    {kProjectClosed, CloseChildWindow},
    {kProjectOpened, OnBroadcastMessage},
    {kResearchBegins, OnBroadcastMessage},
    {kJournalTakenUp, OnBroadcastMessage},
    {kJournalBinding, OnBroadcastMessage},
    {kResearchEnds, OnBroadcastMessage},
    {kProjectToLoad, OnBroadcastMessage},
    {kNewState, OnBroadcastMessage},
    {kPositions, OnBroadcastMessage},
    {kStepDone, OnBroadcastMessage},
    {kDrawPicture, OnBroadcastMessage},
    {kJournalRange, OnBroadcastMessage},
    {0, nullptr},
};

// The dialog under which a journal is read: its bar runs from 0 to the percentage given; "Stop" (2)
// closes it, which ends the reading.
INT_PTR CALLBACK JournalProgressProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (HWND bar = GetDlgItem(dialog, kJournalProgressBar)) {
        SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<int>(lParam)));
        SendMessage(bar, PBM_SETPOS, 0, 0);
      }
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

HWND& JournalProgress() {
  static HWND window = nullptr;
  return window;
}

// Closes a monitor window that has nothing to show.
void CloseEmpty(HWND hwnd) {
  if (!kvShell || !kvShell->GetClient()) return;
  HWND client = kvShell->GetClient();
  HWND active = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
  SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
  SendMessage(client, WM_MDIREFRESHMENU, 0, 0);
  if (!active || active == hwnd) kvShell->SetFrameMenu();
}

}  // namespace

BOOL CALLBACK CountProjectMonitorsProc(HWND window, LPARAM counter) {
  char name[16] = {};
  if (!counter || !GetClassName(window, name, sizeof name) || std::strcmp(name, "Monitor") != 0) return TRUE;
  if (GetWindow(window, GW_OWNER)) return TRUE;
  monitor* m = monitor::Of(window);
  if (!m || m->GetWindow() != window || (m->GetManager() && m->GetManager() != GetCurrentManager())) return TRUE;
  // A monitor before its first build, or while its build is refused, has no diagram and so no rows.
  if (m->GetDiagram() && m->GetDiagram()->N_st(0) > 0) ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

int CountProjectMonitors() {
  int n = 0;
  if (kvShell && kvShell->GetClient()) EnumChildWindows(kvShell->GetClient(), CountProjectMonitorsProc, reinterpret_cast<LPARAM>(&n));
  return n;
}

HWND JournalProgressWindow() { return JournalProgress(); }

LRESULT MonitorMeasureItem(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  if (wParam == 0 && lParam) kvMenuItem::MeasureItemThunk(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
  return 1;
}

namespace {

// The menu's first submenu with the strip's pictures first..first + 2 on its items, tracked at the point
// of the window's client area; the commands chosen come to the window.
void ShowZoomMenu(HWND window, int x, int y, int menuId, int firstImage) {
  if (!kvShell || !IsWindow(window)) return;
  HMENU menu = LoadMenu(kvShell->GetResources(), MAKEINTRESOURCE(menuId));
  HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
  if (!popup) {
    if (menu) DestroyMenu(menu);
    return;
  }
  const int images[] = {firstImage, firstImage + 1, firstImage + 2};
  MakeMenuImagesFromIndices(popup, kZoomStrip, images, 3);
  POINT at{x, y};
  ClientToScreen(window, &at);
  TrackPopupMenu(popup, TPM_LEFTBUTTON, at.x, at.y, 0, window, nullptr);
  for (int i = GetMenuItemCount(popup) - 1; i >= 0; --i) DeleteMenuItemAt(popup, i);
  DestroyMenu(menu);
}

// The cursor over the picture (a curve picking keeps its own while it lasts).
LRESULT OnMonitorSetCursor(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  // The cursor update that comes with the release of the button carrying a drag begun by a click leaves
  // the drag to the release, which drops it (the pressed picture holds the mouse until then).
  if (HIWORD(lParam) == WM_LBUTTONUP && CurvePickingValue() < 0) return TRUE;
  if (TrackCurvePicking()) return TRUE;
  monitor* m = monitor::Of(hwnd);
  if (!m || LOWORD(lParam) != HTCLIENT || reinterpret_cast<HWND>(wParam) != m->GetPane()) return FALSE;
  return m->SetPaneCursor() ? TRUE : FALSE;
}

// Owner-drawn items of the window's menus draw themselves.
LRESULT OnMonitorDrawItem(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  if (wParam == 0 && lParam) kvMenuItem::DrawItemThunk(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
  return 1;
}

}  // namespace

void ShowZoomInMenu(HWND window, int x, int y) { ShowZoomMenu(window, x, y, kZoomInMenu, kZoomInImage); }
void ShowZoomOutMenu(HWND window, int x, int y) { ShowZoomMenu(window, x, y, kZoomOutMenu, kZoomOutImage); }

// ===== The monitor =====

monitor::monitor(HWND window, HWND pane, const MonitorRequest& request)
    : window_(window), pane_(pane), title_(request.title), xName_(request.xName), names_(request.names),
      settings_(std::make_unique<plots::DiagramSettings>()) {
  pens_ = request.GetPens(static_cast<int>(names_.size()) + 1);
  if (request.table) storedTable_ = std::make_shared<Table>(*request.table);
  ++g_number;
  ++g_live;
  const kvstring own1 = ResText(kOwnCountText1), own2 = ResText(kOwnCountText2);
  if (title_.IsEmpty()) title_ = ResText(kTitleText) + " " + kvstring(std::to_string(g_number).c_str());
  else if (!own1.IsEmpty() && title_ == own1) title_ = title_ + " " + kvstring(std::to_string(++g_ownCount1).c_str());
  else if (!own2.IsEmpty() && title_ == own2) title_ = title_ + " " + kvstring(std::to_string(++g_ownCount2).c_str());
  if (DropTargetMaker()) dropTarget_ = DropTargetMaker()(*this);
  if (window_) {
    std::lock_guard<std::mutex> lock(FeedMutex());
    MonitorsByWindow()[window_] = this;
  }
}

monitor::~monitor() {
  {
    std::lock_guard<std::mutex> lock(FeedMutex());
    auto& monitors = MonitorsByWindow();
    if (const auto it = monitors.find(window_); it != monitors.end() && it->second == this) monitors.erase(it);
  }
  dropTarget_.reset();
  diagram_.reset();
  if (--g_live <= 0) {
    g_live = 0;
    g_number = 0;
  }
}

monitor* monitor::Of(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  if (auto* m = dynamic_cast<monitor*>(GetWindowObject(hwnd))) return m;
  // The picture pane is no window of the shell's kinds: its user data is the monitor itself.
  char name[40] = {};
  GetClassName(hwnd, name, sizeof name);
  if (std::string(name) != kPaneClass) return nullptr;
  return dynamic_cast<monitor*>(reinterpret_cast<kvWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
}

const MessageWorker* monitor::KindTable() { return kMonitorTable; }

int monitor::LiveCount() { return g_live; }
int monitor::Number() { return g_number; }

std::function<std::unique_ptr<IDropTarget>(monitor&)>& monitor::DropTargetMaker() {
  static std::function<std::unique_ptr<IDropTarget>(monitor&)> maker;
  return maker;
}

HWND& monitor::CurrentWindow() {
  static HWND current = nullptr;
  return current;
}

bool& monitor::CreatingByCode() {
  static bool on = false;
  return on;
}

void monitor::SetTitle(const kvstring& title) {
  title_ = title;
  if (pane_ && IsWindow(window_)) SetWindowText(window_, title_.c_str());
}

// ===== Drawing =====

HDC monitor::Surface() { return buffer_.Acquire(pane_); }

void monitor::Show() { InvalidateRect(pane_, nullptr, FALSE); }

void monitor::ApplyPaneOptions() {
  diagram_->SetBackColor(static_cast<int>(MonitorBackgroundColour()));
  plots::PictureOptions o;
  o.right = buffer_.Width();
  o.bottom = buffer_.Height();
  o.noBackground = 0;
  diagram_->SetOutputOptions(o);
}

void monitor::Paint() {
  buffer_.Paint(pane_);
}

void monitor::Layout(int width, int height) {
  if (!IsWindow(pane_)) return;
  clientWidth_ = width;
  clientHeight_ = height;
  if (!hScroll_ && diagram_) {
    hScroll_ = CreateWindowEx(0, kScrollBarClass, "", WS_CHILD | SBS_HORZ, 0, 0, 0, 0, window_, nullptr, nullptr, nullptr);
    vScroll_ = CreateWindowEx(0, kScrollBarClass, "", WS_CHILD | SBS_VERT, 0, 0, 0, 0, window_, nullptr, nullptr, nullptr);
  }
  // The bar runs along the top; the scroll bars take a band of 16 pixels along the bottom and the right
  // edge.
  if (bar_) {
    bar_->Resize(width, height);
    ShowWindow(bar_->GetWindow(), barHidden_ ? SW_HIDE : SW_SHOW);
  }
  const int top = BarBand();
  const int band = hScroll_ && !scrollBarsHidden_ ? kScrollBand : 0;
  MoveWindow(pane_, 0, top, std::max(width - band, 1), std::max(height - band - top, 1), TRUE);
  if (width > 0 && height > 0 && (diagram_ || !CreatingByCode())) Redraw();
  PlaceScrollBars();
}

void monitor::PlaceScrollBars() {
  if (!hScroll_ || !vScroll_) return;
  const bool show = !scrollBarsHidden_ && diagram_ && diagram_->GetNColumns() > 1 && !CreatingByCode();
  ShowWindow(hScroll_, show ? SW_SHOW : SW_HIDE);
  ShowWindow(vScroll_, show ? SW_SHOW : SW_HIDE);
  if (!show) return;
  // The plot area in pane pixels: the diagram is one unit wide, y up from the pane's bottom.
  RECT r{};
  GetClientRect(pane_, &r);
  const double W = r.right, H = r.bottom;
  const plots::TableDiagram& d = *diagram_;
  const int x1 = static_cast<int>(d.plotLeft() * W + 0.5), x2 = static_cast<int>(d.plotRight() * W + 0.5);
  const int y1 = static_cast<int>(H - d.plotTop() * W + 0.5), y2 = static_cast<int>(H - d.plotBottom() * W + 0.5);
  MoveWindow(hScroll_, x1, clientHeight_ - kScrollBand, std::max(x2 - x1, 1), kScrollBand, TRUE);
  MoveWindow(vScroll_, clientWidth_ - kScrollBand, y1 + BarBand(), kScrollBand, std::max(y2 - y1, 1), TRUE);
  UpdateScrollBars();
}

void monitor::UpdateScrollBars() {
  if (!diagram_ || !hScroll_ || !vScroll_ || diagram_->GetNColumns() < 2) return;
  int pos = 0, max = 0, min = 0, page = 0, line = 0;
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  diagram_->GetXScrollInfo(&pos, &max, &min, &page, &line);
  si.nMin = min;
  si.nMax = max;
  si.nPage = static_cast<UINT>(std::max(page, 0));
  si.nPos = pos;
  SetScrollInfo(hScroll_, SB_CTL, &si, TRUE);
  diagram_->GetYScrollInfo(&pos, &max, &min, &page, &line);
  si.nMin = min;
  si.nMax = max;
  si.nPage = static_cast<UINT>(std::max(page, 0));
  si.nPos = pos;
  SetScrollInfo(vScroll_, SB_CTL, &si, TRUE);
}

void monitor::AttachBar() {
  if (!ownBar_) ownBar_ = std::make_unique<MonitorBar>(window_);
  if (!bar_ && ownBar_->GetWindow()) bar_ = ownBar_.get();
  UpdateBar();
}

int monitor::BarBand() const {
  if (!bar_ || barHidden_ || !bar_->GetToolbar()) return 0;
  RECT r{};
  GetWindowRect(bar_->GetToolbar(), &r);
  return (r.bottom - r.top) + kBarGap;
}

void monitor::ToggleBar() {
  barHidden_ = !barHidden_;
  Relayout();
}

void monitor::UpdateBar() {
  HWND tb = bar_ ? bar_->GetToolbar() : nullptr;
  if (!tb) return;
  plots::TableDiagram* d = diagram_.get();
  const bool scales = d && d->GetNColumns() > 2 && d->SeparateYAxes();
  // The buttons are set only when what they show changes: the plot is drawn again many times a second
  // during a run.
  const int state = (scales ? 1 : 0) | (scales && d->settings().sameUnitsShareScale ? 2 : 0) |
                    (scales && d->settings().currentColumnOnly ? 4 : 0) | (zoomMode_ << 3) | (zoomInKind_ << 6) |
                    (zoomOutKind_ << 10);
  if (state == barState_) return;
  barState_ = state;
  for (int id : {kShareScaleButton, kOneCurveButton, kCurveButton})
    SendMessage(tb, TB_SETSTATE, static_cast<WPARAM>(id), MAKELPARAM(scales ? TBSTATE_ENABLED : 0, 0));
  if (scales) {
    SendMessage(tb, TB_CHECKBUTTON, kShareScaleButton, MAKELPARAM(d->settings().sameUnitsShareScale ? 1 : 0, 0));
    SendMessage(tb, TB_CHECKBUTTON, kOneCurveButton, MAKELPARAM(d->settings().currentColumnOnly ? 1 : 0, 0));
  }
  SendMessage(tb, TB_CHANGEBITMAP, kZoomInButton, MAKELPARAM(zoomInKind_, 0));
  SendMessage(tb, TB_CHANGEBITMAP, kZoomOutButton, MAKELPARAM(zoomOutKind_, 0));
  SendMessage(tb, TB_CHECKBUTTON, kZoomInButton, MAKELPARAM(zoomMode_ == 1 || zoomMode_ == 3 ? 1 : 0, 0));
  SendMessage(tb, TB_CHECKBUTTON, kZoomOutButton, MAKELPARAM(zoomMode_ == 2 || zoomMode_ == 4 ? 1 : 0, 0));
}

int monitor::GetThreeState() const { return zoomMode_ == 3 ? 1 : zoomMode_ == 4 ? 2 : zoomMode_; }

void monitor::SetThreeState(int state) {
  zoomMode_ = state == 1 || state == 2 ? state : 0;
  anchorX_ = anchorY_ = -1;
}

bool monitor::ToggleFirstOption() {
  if (!diagram_) return false;
  bool& on = diagram_->settings().sameUnitsShareScale;
  on = !on;
  return on;
}

bool monitor::ToggleSecondOption() {
  if (!diagram_) return false;
  bool& on = diagram_->settings().currentColumnOnly;
  on = !on;
  if (!on) Redraw();
  return on;
}

void monitor::RunRangeAndUnits(HWND monitorWindow) {
  if (!diagram_) return;
  CurrentWindow() = monitorWindow;
  RunRangeAndUnitsDialog(monitorWindow);
}

void monitor::ShowCurveInNewMonitor() {
  if (!diagram_ || diagram_->GetNColumns() < 2) return;
  const int active = std::clamp(diagram_->settings().currentColumn, 0, diagram_->GetNColumns() - 2);
  const Table curve = diagram_->GetCurveAsTable(active + 1);
  CreateMonitorForTable(curve, false);
}

LRESULT monitor::OnBarNotify(HWND, const NMHDR* header) {
  if (header && header->code == TBN_DROPDOWN) {
    // The zoom buttons' menus, below the button's left edge.
    const auto* pressed = reinterpret_cast<const NMTOOLBAR*>(header);
    HWND toolbar = header->hwndFrom;
    if ((pressed->iItem != kZoomInButton && pressed->iItem != kZoomOutButton) || !toolbar) return TBDDRET_DEFAULT;
    RECT button{}, bar{};
    SendMessage(toolbar, TB_GETRECT, static_cast<WPARAM>(pressed->iItem), reinterpret_cast<LPARAM>(&button));
    GetClientRect(toolbar, &bar);
    POINT at{button.left, bar.bottom};
    ClientToScreen(toolbar, &at);
    ScreenToClient(window_, &at);
    if (pressed->iItem == kZoomInButton) ShowZoomInMenu(window_, at.x, at.y);
    else ShowZoomOutMenu(window_, at.x, at.y);
    return TBDDRET_DEFAULT;
  }
  if (!header || header->code != TTN_NEEDTEXT) return 1;
  auto* tip = const_cast<NMTTDISPINFO*>(reinterpret_cast<const NMTTDISPINFO*>(header));
  int text = 0;
  switch (static_cast<int>(header->idFrom)) {
    case 201: case 202: case 203: case 204: case 205: case 206: case 207:
      text = 339 + static_cast<int>(header->idFrom) - 201;
      break;
    case kZoomInButton: text = zoomInKind_ == 9 ? 349 : zoomInKind_ == 10 ? 350 : 348; break;
    case kZoomOutButton: text = zoomOutKind_ == 12 ? 352 : zoomOutKind_ == 13 ? 353 : 351; break;
    case 210: text = 338; break;
    case kShareScaleButton: text = 346; break;
    case kOneCurveButton: text = 347; break;
    case kCurveButton: text = 354; break;
    case 214: text = 365; break;
    default: break;
  }
  const std::string shown = text ? std::string(ResText(text).c_str()) : std::string("unknown");
  std::snprintf(tip->szText, sizeof tip->szText, "%s", shown.c_str());
  tip->lpszText = tip->szText;
  return 1;
}

void monitor::ToggleScrollBars() {
  scrollBarsHidden_ = !scrollBarsHidden_;
  RECT r{};
  GetClientRect(window_, &r);
  Layout(r.right, r.bottom);
}

bool monitor::TakeTables(const std::vector<Table>& tables) {
  if (!diagram_) return false;
  const saUnits* own = diagram_->GetColumnUnits(0);
  for (const Table& t : tables) {
    const saUnits* theirs = t.GetColumnUnits(0);
    if (t.GetNColumns() < 2 || (own && theirs && !own->IsSameDimension(*theirs))) return false;
  }
  if (!diagram_->Tables().empty()) {
    const saUnits* first = diagram_->Tables().front()->GetColumnUnits(0);
    for (const Table& t : tables)
      if (const saUnits* theirs = t.GetColumnUnits(0); first && theirs && !first->IsSameDimension(*theirs)) return false;
  }
  for (const Table& t : tables) diagram_->overDraw(t, false, false);
  // The curves of the sensors go on taking the records of a run; the tables' curves are drawn as read.
  for (int j = 0; j + 1 < diagram_->GetNColumns(); ++j)
    if (j + 1 < columnCount_) diagram_->setComputingCol(j);
    else diagram_->resetComputingCol(j);
  wholePicture_ = true;
  Relayout();
  return true;
}

void monitor::KeepRecords(int first, int last) {
  if (!diagram_) return;
  diagram_->SetRecordRange(first, last);
  Redraw();
}

void monitor::Relayout() {
  RECT r{};
  GetClientRect(window_, &r);
  Layout(r.right, r.bottom);
}

void monitor::Redraw() {
  if (!diagram_) {
    if (!BuildDiagram()) buildRefused_ = true;
    return;
  }
  if (CreatingByCode()) return;
  HDC dc = Surface();
  ApplyPaneOptions();
  diagram_->Draw(dc, std::string());
  diagram_->ResetOutputOptions();
  drawnRows_ = diagram_->GetRowCount();
  wholePicture_ = false;
  lastWhole_ = std::chrono::steady_clock::now();
  Show();
  UpdateBar();
  UpdateScrollBars();
}

void monitor::RedrawAutoScaled() {
  if (!diagram_) return;
  HDC dc = Surface();
  ApplyPaneOptions();
  diagram_->AutoScaleX(dc);
  diagram_->AutoScaleY(true, dc);
  diagram_->ResetOutputOptions();
  drawnRows_ = diagram_->GetRowCount();
  wholePicture_ = false;
  Show();
  UpdateScrollBars();
}

std::vector<plots::PenStyle> monitor::DiagramPens(const std::vector<MonitorPen>& pens) const {
  // The diagram is one logical unit wide: a width in millimetres is that many screen pixels over the
  // pane's width.
  RECT r{};
  if (pane_) GetClientRect(pane_, &r);
  const double paneWidth = r.right > 0 ? static_cast<double>(r.right) : 0.0;
  std::vector<plots::PenStyle> out;
  for (const MonitorPen& p : pens)
    out.push_back(plots::PenStyle{p.colour, p.style, paneWidth > 0 ? p.widthMm * kPixelsPerMm / paneWidth : 0.0});
  return out;
}

// ===== Building =====

bool monitor::ShowTable(const Table& table) {
  const int n = table.GetNColumns();
  if (n < 2 || table.GetRowCount() == 0) return false;
  StopFeed();
  std::vector<kvstring> titles(static_cast<std::size_t>(n));
  std::vector<saUnits> units(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) {
    titles[static_cast<std::size_t>(c)] = table.GetName(c);
    if (const saUnits* u = table.GetColumnUnits(c)) units[static_cast<std::size_t>(c)] = *u;
  }
  MonitorRequest request;
  pens_ = request.GetPens(n);
  const std::vector<plots::PenStyle> pens = DiagramPens(pens_);
  diagram_ = std::make_unique<plots::TableDiagram>(nullptr, n, pens.data(), titles.data(), units.data(), table,
                                                   settings_.get());
  tableOnly_ = true;
  buildRefused_ = false;
  sensors_.assign(static_cast<std::size_t>(n), nullptr);
  columnCount_ = n;
  columnMap_.resize(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) columnMap_[static_cast<std::size_t>(c)] = c;
  for (int j = 0; j + 1 < n; ++j) diagram_->setComputingCol(j);
  Redraw();
  return true;
}

bool monitor::BuildDiagram() {
  if (!enabled_) return false;
  if (diagram_) return true;
  if (buildRefused_) return false;
  manager* m = GetManager() ? GetManager() : GetCurrentManager();
  if (!ProjectOf(m)) return false;
  if (kvShell) kvShell->SetWaitCursor(IDC_WAIT);
  struct CursorBack {
    ~CursorBack() {
      if (kvShell) kvShell->RestoreCursor();
    }
  } cursorBack;
  JournalSerialize* journal = CreatingByCode() ? nullptr : FilledJournal(m);

  // The argument.
  std::vector<mvkBaseVariable*> sensors{nullptr};
  std::vector<int> from{0};  // the request entry (pen, scale, title) of each column
  if (!xName_.IsEmpty()) {
    mvkPassport* x = FindByFullName(m, xName_);
    auto* v = x ? dynamic_cast<mvkBaseVariable*>(x->Dereference()) : nullptr;
    if (!v) {
      buildRefused_ = true;
      GetInfoDesk()->Add(kDeskGroup, kNoArgument, xName_);
      ShowDesk(velto::desk_platform::FocusWindow());
      return false;
    }
    if (journal && !journal->IsJournalled(FullNameOf(v))) {
      buildRefused_ = true;
      return false;
    }
    sensors[0] = v;
  }
  // The y sensors, in the order they were asked for.
  kvstring missing;
  int missingCount = 0;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    mvkPassport* obj = FindByFullName(m, names_[i]);
    if (!obj || !velto::model::IsCompatibleType(kSensorType, obj)) continue;
    auto* v = dynamic_cast<mvkBaseVariable*>(obj->Dereference());
    if (!v) continue;
    if (obj->IsFlag3() && !CreatingByCode()) continue;
    if (journal && !journal->IsJournalled(FullNameOf(v))) {
      if (missingCount++ > 0) missing += ", ";
      missing += names_[i];
      continue;
    }
    sensors.push_back(v);
    from.push_back(static_cast<int>(i) + 1);
  }
  if (missingCount > 0) {
    GetInfoDesk()->Add(kDeskGroup, missingCount == 1 ? kNoJournalValue : kNoJournalValues, missing);
    ShowDesk(velto::desk_platform::FocusWindow());
  }
  if (sensors.size() == 1 && !CreatingByCode()) {
    buildRefused_ = true;
    return false;
  }
  const int n = static_cast<int>(sensors.size());
  // Titles, units and pens of the columns.
  std::vector<kvstring> titles(static_cast<std::size_t>(n));
  std::vector<saUnits> units(static_cast<std::size_t>(n));
  std::vector<MonitorPen> pens(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) {
    const auto k = static_cast<std::size_t>(c);
    pens[k] = pens_[static_cast<std::size_t>(from[k])];
    mvkBaseVariable* v = sensors[k];
    if (c == 0 && !v) {
      titles[k] = ResText(kTimeText);
      units[k] = saUnits(1.0, 0, 0, 1, 0, 0, 0, 0);
      continue;
    }
    titles[k] = SensorTitle(v, c == 0 ? xName_ : names_[static_cast<std::size_t>(from[k]) - 1]);
    if (const saUnits* u = v->GetUnits()) units[k] = saUnits::FromText(u->GetUnitsText());
  }
  for (int c = 0; c < n && c < static_cast<int>(columnTitles_.size()); ++c)
    if (!columnTitles_[static_cast<std::size_t>(c)].IsEmpty()) titles[static_cast<std::size_t>(c)] = columnTitles_[static_cast<std::size_t>(c)];
  const std::vector<plots::PenStyle> diagramPens = DiagramPens(pens);
  if (storedTable_ && storedTable_->GetRowCount() > 0) {
    diagram_ = std::make_unique<plots::TableDiagram>(nullptr, n, diagramPens.data(), titles.data(), units.data(),
                                                     *storedTable_, settings_.get());
    storedTable_.reset();
  } else {
    diagram_ = std::make_unique<plots::TableDiagram>(nullptr, n, diagramPens.data(), titles.data(), units.data(), false,
                                                     settings_.get(), ApplyThinning());
  }
  sensors_ = sensors;
  columnCount_ = n;
  columnMap_.resize(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) columnMap_[static_cast<std::size_t>(c)] = c;
  // The names of the sensors not found are dropped; the rest keep their pens.
  {
    std::vector<kvstring> kept;
    std::vector<MonitorPen> keptPens{pens_[0]};
    for (int c = 1; c < n; ++c) {
      kept.push_back(names_[static_cast<std::size_t>(from[static_cast<std::size_t>(c)]) - 1]);
      keptPens.push_back(pens_[static_cast<std::size_t>(from[static_cast<std::size_t>(c)])]);
    }
    if (!CreatingByCode()) {
      names_ = kept;
      pens_ = keptPens;
    }
  }
  if (journal) FillFromJournal();
  for (int j = 0; j + 1 < n; ++j) diagram_->setComputingCol(j);
  if (n > 0 && !CreatingByCode()) Redraw();
  buildRefused_ = false;
  StartFeed();
  return true;
}

bool monitor::FillFromJournal() {
  manager* m = GetManager() ? GetManager() : GetCurrentManager();
  JournalSerialize* journal = FilledJournal(m);
  if (!journal || !diagram_) return false;
  const int n = columnCount_;
  std::vector<kvstring> names;
  for (int c = 1; c < n; ++c) names.push_back(FullNameOf(sensors_[static_cast<std::size_t>(c)]));
  std::vector<double> factors(static_cast<std::size_t>(n), 1.0);
  for (int c = 0; c < n; ++c) factors[static_cast<std::size_t>(c)] = 1.0 / ColumnFactor(c);
  const bool timeKey = sensors_[0] == nullptr;
  const kvstring keyName = timeKey ? kvstring() : FullNameOf(sensors_[0]);
  // The journal is read under the progress dialog, whose "Stop" ends the reading with the rows read so far;
  // the interface stays alive meanwhile, with the program's other windows disabled.
  HWND progress = kvShell ? kvShell->RunDialogParam("GRAPHPROGRESS", JournalProgressProc, 100) : nullptr;
  JournalProgress() = progress;
  DisableThreadPopups(progress);
  int shownPercent = -1;
  const auto step = [&](std::int64_t done, std::int64_t total) {
    if (!progress) return true;
    // A step of the message loop every few frames: one per frame would cost more than the reading.
    if (done % kFramesPerLoopStep == 1 && kvShell) kvShell->LocalRun();
    if (!IsWindow(progress)) return false;
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    if (percent != shownPercent)
      if (HWND bar = GetDlgItem(progress, kJournalProgressBar)) SendMessage(bar, PBM_SETPOS, static_cast<WPARAM>(shownPercent = percent), 0);
    return true;
  };
  const bool read = journal->ReadTable(timeKey, names, factors.data(), *diagram_, keyName, step, true);
  EnableThreadPopups(progress);
  JournalProgress() = nullptr;
  if (progress && IsWindow(progress)) DestroyWindow(progress);
  else if (progress) SetFocus(pane_);
  return read;
}

void monitor::ResetDiagram() {
  if (!enabled_ || !diagram_ || buildRefused_) return;
  StopFeed();
  // The names and pens of the sensors still shown, in the order of their columns (columns removed from
  // the diagram lose their names).
  std::vector<kvstring> names;
  std::vector<MonitorPen> pens{pens_[0]};
  for (int c = 1; c < columnCount_; ++c)
    for (std::size_t i = 1; i < columnMap_.size(); ++i)
      if (columnMap_[i] == c && i - 1 < names_.size()) {
        names.push_back(names_[i - 1]);
        pens.push_back(i < pens_.size() ? pens_[i] : pens_.back());
      }
  names_ = names;
  pens_ = pens;
  // The diagram's column titles are kept for the next build.
  columnTitles_.assign(static_cast<std::size_t>(columnCount_), kvstring());
  for (int c = 0; c < columnCount_; ++c) columnTitles_[static_cast<std::size_t>(c)] = diagram_->GetName(c);
  diagram_.reset();
  sensors_.clear();
  columnMap_.clear();
  columnCount_ = 0;
  drawnRows_ = 0;
  // An empty picture.
  if (buffer_.Dc()) {
    RECT r{0, 0, buffer_.Width(), buffer_.Height()};
    HBRUSH b = CreateSolidBrush(MonitorBackgroundColour());
    FillRect(buffer_.Dc(), &r, b);
    DeleteObject(b);
    Show();
  }
}

// ===== Appending during a run =====

double monitor::ValueOf(mvkBaseVariable* v, int column, bool* failed) {
  if (!v || !v->IsDefined()) return 0.0;
  double value = 0.0;
  bool has = false;
  try {
    has = v->GetCachedValue(&value);
  } catch (const VeltoException&) {
    has = false;
  }
  if (!has) {
    if (!*failed) {
      *failed = true;
      if (InfoDesk* desk = GetInfoDesk(); desk && desk->GetCount() == 0) desk->Add(kDeskGroup, kNoValue, FullNameOf(v));
      ShowDesk(pane_);
      RequestStop();
    }
    return 0.0;
  }
  return value / ColumnFactor(column);
}

double monitor::ColumnFactor(int column) {
  // Once tables are laid over the diagram its own table is empty: the diagram reads the factor from the
  // table that shows the column.
  return diagram_ ? diagram_->ColumnFactor(column) : 1.0;
}

void monitor::AddRecord() {
  // The records queued before this one go first.
  TakePending();
  if (buildRefused_ || names_.empty()) return;
  if (!diagram_) {
    if (!ProjectOf(GetManager() ? GetManager() : GetCurrentManager()) || !BuildDiagram()) return;
  }
  const int n = columnCount_;
  // A diagram without the columns of the sensors has nothing to draw the record in.
  if (n <= 0 || diagram_->GetNColumns() < n) return;
  std::vector<double> record(static_cast<std::size_t>(n), 0.0);
  bool failed = false;
  if (!sensors_[0]) {
    record[0] = velto::kernel_link::GetModelTime() / ColumnFactor(0);
  } else {
    record[0] = ValueOf(sensors_[0], 0, &failed);
  }
  for (int i = 1; i < static_cast<int>(sensors_.size()); ++i) {
    const int c = columnMap_[static_cast<std::size_t>(i)];
    if (c < 0 || c >= n) continue;
    record[static_cast<std::size_t>(c)] = ValueOf(sensors_[static_cast<std::size_t>(i)], c, &failed);
  }
  AppendRow(record);
}

bool monitor::StartFedTable(const Table& columns) {
  const int n = columns.GetNColumns();
  if (n < 2) return false;
  StopFeed();
  std::vector<kvstring> titles(static_cast<std::size_t>(n));
  std::vector<saUnits> units(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) {
    titles[static_cast<std::size_t>(c)] = columns.GetName(c);
    if (const saUnits* u = columns.GetColumnUnits(c)) units[static_cast<std::size_t>(c)] = *u;
  }
  MonitorRequest request;
  pens_ = request.GetPens(n);
  const std::vector<plots::PenStyle> pens = DiagramPens(pens_);
  diagram_ = std::make_unique<plots::TableDiagram>(nullptr, n, pens.data(), titles.data(), units.data(), false,
                                                   settings_.get(), ApplyThinning());
  tableOnly_ = true;
  buildRefused_ = false;
  sensors_.assign(static_cast<std::size_t>(n), nullptr);
  columnCount_ = n;
  columnMap_.resize(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) columnMap_[static_cast<std::size_t>(c)] = c;
  for (int j = 0; j + 1 < n; ++j) diagram_->setComputingCol(j);
  drawnRows_ = 0;
  wholePicture_ = true;
  return true;
}

void monitor::AppendValues(const std::vector<double>& values) {
  if (!diagram_ || !tableOnly_) return;
  const int n = columnCount_;
  std::vector<double> record(static_cast<std::size_t>(n), 0.0);
  for (int c = 0; c < n && c < static_cast<int>(values.size()); ++c)
    record[static_cast<std::size_t>(c)] = values[static_cast<std::size_t>(c)] / ColumnFactor(c);
  AppendRow(record);
}

void monitor::AppendRow(std::vector<double>& record) {
  const int n = columnCount_;
  if (!diagram_ || n <= 0 || diagram_->GetNColumns() < n) return;
  // The record goes into the diagram's table (its ranges grow as the values need). The picture is
  // brought up to date from a timer, at most every kShowInterval, with the segments of all the records
  // appended since in one pass (the whole picture when a range grew or the table was thinned): the run
  // thread that reported the record goes on meanwhile instead of waiting for the drawing, and a fast
  // run is not drawn record by record.
  const auto rangeOf = [](const plots::AxisScale* a) { return a ? std::pair<float, float>{a->low, a->high} : std::pair<float, float>{}; };
  rangesBefore_.clear();
  rangesBefore_.push_back(rangeOf(diagram_->XAxis()));
  for (int j = 0; j + 1 < n; ++j) rangesBefore_.push_back(rangeOf(diagram_->AxisOfColumn(j)));
  // The curves of tables drawn over the plot follow the sensors' columns and take nothing of the record.
  if (diagram_->GetNColumns() > n) record.resize(static_cast<std::size_t>(diagram_->GetNColumns()), 0.0);
  diagram_->add(static_cast<int>(record.size()), record.data(), nullptr);
  bool grew = rangeOf(diagram_->XAxis()) != rangesBefore_[0];
  for (int j = 0; j + 1 < n && !grew; ++j) grew = rangeOf(diagram_->AxisOfColumn(j)) != rangesBefore_[static_cast<std::size_t>(j) + 1];
  if (grew || diagram_->GetRowCount() < drawnRows_) wholePicture_ = true;
  if (showPending_) return;
  showPending_ = true;
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastShown_);
  const auto wait = since >= kShowInterval ? std::chrono::milliseconds(1) : kShowInterval - since;
  SetTimer(pane_, kShowTimer, static_cast<UINT>(wait.count()), nullptr);
}

void monitor::ShowPending() {
  TakePending();
  if (showPending_) KillTimer(pane_, kShowTimer);
  showPending_ = false;
  const auto now = std::chrono::steady_clock::now();
  if (!diagram_) {
    KeepTaking();
    return;
  }
  if (wholePicture_ || drawnRows_ < 1) {
    // The picture shown stays until the whole one is due (the new records cannot be drawn onto it at
    // the old scales); the records are all in the diagram meanwhile.
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastWhole_);
    if (drawnRows_ >= 1 && since < kWholeInterval) {
      showPending_ = true;
      SetTimer(pane_, kShowTimer, static_cast<UINT>((kWholeInterval - since).count()), nullptr);
      return;
    }
    lastShown_ = now;
    Redraw();
    KeepTaking();
    return;
  }
  lastShown_ = now;
  HDC dc = Surface();
  ApplyPaneOptions();
  diagram_->DrawSegments(drawnRows_, dc);
  diagram_->ResetOutputOptions();
  drawnRows_ = diagram_->GetRowCount();
  Show();
  KeepTaking();
}

void monitor::KeepTaking() {
  if (showPending_) return;  // the timer comes and takes them
  bool more = false;
  {
    std::lock_guard<std::mutex> lock(FeedMutex());
    more = !pending_.empty() || !fedPending_.empty();
    if (!more) wakeArmed_ = true;
  }
  if (!more) return;
  showPending_ = true;
  SetTimer(pane_, kShowTimer, static_cast<UINT>(kShowInterval.count()), nullptr);
}

// ===== The run's feed =====

plots::TableDiagram* monitor::GetDiagram() {
  if (kvShell && kvShell->IsShellThread()) TakePending();
  return diagram_.get();
}

void monitor::StartFeed() {
  std::lock_guard<std::mutex> lock(FeedMutex());
  feedOn_ = diagram_ && !tableOnly_ && !buildRefused_ && !names_.empty() && !sensors_.empty();
  feedSensors_ = feedOn_ ? sensors_ : std::vector<mvkBaseVariable*>();
  feedDefined_.assign(feedSensors_.size(), 0);
  if (!feedOn_) return;
  // Records still queued at another width belong to no diagram of this feed.
  if (pendingWidth_ != feedSensors_.size()) pending_.clear();
  pendingWidth_ = feedSensors_.size();
}

void monitor::StopFeed() {
  {
    std::lock_guard<std::mutex> lock(FeedMutex());
    feedOn_ = false;
    feedSensors_.clear();
    feedDefined_.clear();
  }
  // What was queued belongs to the diagram as it stands.
  TakePending();
}

bool monitor::TakeOnCallerThread(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message != kNewState && message != kPositions && message != kStepDone) return false;
  std::unique_lock<std::mutex> lock(FeedMutex());
  monitor* self = FedMonitorOf(hwnd);
  if (!self) return false;
  // A table fed by its own source (QueueValues) takes nothing from the steps.
  if (!self->feedOn_) return self->tableOnly_;
  manager* m = self->GetManager() ? self->GetManager() : GetCurrentManager();
  // Outside research none of them does anything; in journal view the steps redraw the picture (its
  // records are the journal's), which the window's own thread does.
  if (!ResearchGoesOn(m)) return true;
  if (m->IsJournalView()) return message == kNewState;
  if (message != kNewState) return true;
  const std::vector<mvkBaseVariable*>& sensors = self->feedSensors_;
  std::vector<double>& pending = self->pending_;
  const std::size_t start = pending.size();
  pending.resize(start + sensors.size(), 0.0);
  double* record = pending.data() + start;
  for (std::size_t i = 0; i < sensors.size(); ++i) {
    mvkBaseVariable* v = sensors[i];
    if (i == 0 && !v) {
      record[0] = velto::kernel_link::GetModelTime();
      continue;
    }
    // Whether a sensor is complete is asked once in a research (the model does not change in it).
    char& defined = self->feedDefined_[i];
    if (!v) continue;
    if (!defined) {
      if (!v->IsDefined()) continue;
      defined = 1;
    }
    bool has = false;
    try {
      has = v->GetCachedValue(&record[i]);
    } catch (const VeltoException&) {
      has = false;
    }
    // A sensor without a value is reported (and the run stopped) by the window's own thread, after the
    // records queued before.
    if (!has) {
      pending.resize(start);
      return false;
    }
  }
  const bool wake = std::exchange(self->wakeArmed_, false);
  HWND pane = self->pane_;
  lock.unlock();
  if (wake) PostMessage(pane, kTakePendingMessage, 0, 0);
  return true;
}

bool monitor::QueueValues(HWND hwnd, const std::vector<double>& values) {
  std::unique_lock<std::mutex> lock(FeedMutex());
  monitor* self = FedMonitorOf(hwnd);
  if (!self || !self->tableOnly_) return false;
  std::vector<double>& fed = self->fedPending_;
  fed.push_back(static_cast<double>(values.size()));
  fed.insert(fed.end(), values.begin(), values.end());
  const bool wake = std::exchange(self->wakeArmed_, false);
  HWND pane = self->pane_;
  lock.unlock();
  if (wake) PostMessage(pane, kTakePendingMessage, 0, 0);
  return true;
}

void monitor::TakePending() {
  std::vector<double>& taken = takenPending_;
  std::vector<double>& fed = takenFedPending_;
  std::size_t width = 0;
  {
    std::lock_guard<std::mutex> lock(FeedMutex());
    taken.swap(pending_);
    fed.swap(fedPending_);
    width = pendingWidth_;
  }
  std::vector<double> values;
  for (std::size_t at = 0; at < fed.size();) {
    const auto count = static_cast<std::size_t>(fed[at]);
    values.assign(fed.begin() + static_cast<std::ptrdiff_t>(at + 1), fed.begin() + static_cast<std::ptrdiff_t>(at + 1 + count));
    AppendValues(values);
    at += 1 + count;
  }
  fed.clear();
  const int n = columnCount_;
  std::vector<double> record;
  if (diagram_ && width > 0) {
    for (std::size_t at = 0; at + width <= taken.size(); at += width) {
      // Each value into its column, in the column's units.
      record.assign(static_cast<std::size_t>(n), 0.0);
      for (std::size_t i = 0; i < width; ++i) {
        const int c = i == 0 ? 0 : (i < columnMap_.size() ? columnMap_[i] : -1);
        if (c < 0 || c >= n) continue;
        record[static_cast<std::size_t>(c)] = taken[at + i] / ColumnFactor(c);
      }
      AppendRow(record);
    }
  }
  taken.clear();
  KeepTaking();
}

// ===== Columns =====

bool monitor::RemoveColumn(int c) {
  if (columnMap_.empty()) return false;
  std::size_t at = columnMap_.size();
  for (std::size_t i = 1; i < columnMap_.size(); ++i)
    if (columnMap_[i] == c) at = i;
  if (at == columnMap_.size()) return false;
  columnMap_[at] = -1;
  for (std::size_t i = 1; i < columnMap_.size(); ++i)
    if (columnMap_[i] > c) --columnMap_[i];
  if (columnCount_ > 0) --columnCount_;
  return true;
}

// The names and pens stay with their sensors; the map says which column each sensor has.
void monitor::SwapColumns(int a, int b) {
  std::size_t ia = columnMap_.size(), ib = columnMap_.size();
  for (std::size_t i = 1; i < columnMap_.size(); ++i) {
    if (columnMap_[i] == a) ia = i;
    if (columnMap_[i] == b) ib = i;
  }
  if (ia < columnMap_.size()) columnMap_[ia] = b;
  if (ib < columnMap_.size()) columnMap_[ib] = a;
}

kvstring monitor::ColumnSensorName(int c) const {
  for (std::size_t i = 1; i < columnMap_.size(); ++i)
    if (columnMap_[i] == c && i - 1 < names_.size()) return names_[i - 1];
  return kvstring();
}

// ===== Pens =====

std::vector<MonitorPen> monitor::GetPens() const {
  if (!diagram_) return pens_;
  std::vector<MonitorPen> out;
  const int n = diagram_->GetNColumns();
  for (int c = 0; c < n; ++c) {
    const plots::PenStyle p = diagram_->GetPen(c);
    // Widths in millimetres: the pen of the column's sensor, as requested.
    double mm = 0.5;
    for (std::size_t i = 0; i < columnMap_.size(); ++i)
      if (columnMap_[i] == c && i < pens_.size()) mm = pens_[i].widthMm;
    out.push_back(MonitorPen{p.colour, p.style, mm});
  }
  return out;
}

void monitor::SetPens(const std::vector<MonitorPen>& pens) {
  if (!diagram_) return;
  const std::vector<plots::PenStyle> drawn = DiagramPens(pens);
  for (int c = 0; c < static_cast<int>(drawn.size()) && c < diagram_->GetNColumns(); ++c) diagram_->SetPen(c, drawn[static_cast<std::size_t>(c)]);
  // The sensors keep their pens through the next build.
  for (std::size_t i = 0; i < columnMap_.size() && i < pens_.size(); ++i) {
    const int c = columnMap_[i];
    if (c >= 0 && c < static_cast<int>(pens.size())) pens_[i] = pens[static_cast<std::size_t>(c)];
  }
}

// ===== Navigation =====

void monitor::Act(const std::function<void(plots::TableDiagram&, HDC)>& command) {
  if (!diagram_ || diagram_->GetNColumns() < 2) return;
  HDC dc = Surface();
  ApplyPaneOptions();
  command(*diagram_, dc);
  diagram_->ResetOutputOptions();
  drawnRows_ = diagram_->GetRowCount();
  wholePicture_ = false;
  Show();
  UpdateScrollBars();
}

void monitor::ChooseZoom(int command) {
  const bool in = command >= 2501;
  if (in) zoomInKind_ = 8 + (command - 2501);
  else zoomOutKind_ = 11 + (command - 2401);
  zoomMode_ = in ? 1 : 2;
  UpdateBar();
  if (bar_ && bar_->GetToolbar()) InvalidateRect(bar_->GetToolbar(), nullptr, TRUE);
}

void monitor::Wheel(int delta) {
  Act([&](plots::TableDiagram& d, HDC dc) {
    if (delta > 0) {
      d.ZoomOutX(dc);
      d.ZoomOutY(true, dc);
    } else {
      d.ZoomInX(dc);
      d.ZoomInY(true, dc);
    }
  });
}

void monitor::Scroll(bool vertical, int code, int thumb) {
  if (!diagram_ || code > kScrollToEnd) return;
  int pos = 0, max = 0, min = 0, page = 0, line = 0;
  if (vertical) diagram_->GetYScrollInfo(&pos, &max, &min, &page, &line);
  else diagram_->GetXScrollInfo(&pos, &max, &min, &page, &line);
  line = 1;
  switch (code) {
    case kLineBack: pos -= line; break;
    case kLineForward: pos += line; break;
    case kPageBack: pos -= page; break;
    case kPageForward: pos += page; break;
    case kScrollToStart: pos = 0; break;
    case kScrollToEnd: pos = max - page + 1; break;
    case kThumbPosition:
    case kThumbTrack: pos = thumb; break;
    default: return;
  }
  Act([&](plots::TableDiagram& d, HDC dc) {
    if (vertical) d.SetYScrollPos(pos, dc);
    else d.SetXScrollPos(pos, dc);
  });
}

void monitor::NextAxis() {
  Act([](plots::TableDiagram& d, HDC dc) { d.NextCurrentColumn(dc); });
}

bool monitor::SetPaneCursor() {
  if (!diagram_ || diagram_->GetNColumns() < 2 || !kvShell) return false;
  plots::TableDiagram& d = *diagram_;
  int cursor = 0;
  if (zoomMode_ == 3 || zoomMode_ == 4) {
    cursor = zoomMode_ == 3 ? kZoomInCursor : kZoomOutCursor;
  } else {
    // The cursor is set as the pointer comes to a point, before the pane hears of its move there: the
    // shape follows the pointer's place now.
    POINT at{};
    GetCursorPos(&at);
    ScreenToClient(pane_, &at);
    HDC dc = Surface();
    ApplyPaneOptions();
    d.BeginDraw(dc);
    d.SetIsotropicWidth(0, 0, 1);
    const double lx = d.DeviceToLogicalX(at.x), ly = d.DeviceToLogicalY(at.y);
    const int hit = d.HitTestAxis(at.x, at.y);
    d.EndDraw();
    d.ResetOutputOptions();
    const bool inPlot = lx >= d.plotLeft() && lx <= d.plotRight() && ly >= d.plotBottom() && ly <= d.plotTop();
    if (inPlot) cursor = zoomMode_ == 1 ? kZoomInCursor : zoomMode_ == 2 ? kZoomOutCursor : 0;
    else if (hit >= 0) cursor = kYAxisCursor;
    else if (hit == -1) cursor = kXAxisCursor;
  }
  HCURSOR shape = cursor ? LoadCursor(kvShell->GetResources(), MAKEINTRESOURCE(cursor)) : nullptr;
  SetCursor(shape ? shape : LoadCursor(nullptr, IDC_ARROW));
  return true;
}

void monitor::PaneMouse(UINT message, WPARAM keys, int x, int y) {
  // A curve picking under way takes the clicks first; Ctrl or Shift with the button starts one.
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
    POINT screen{x, y};
    ClientToScreen(pane_, &screen);
    if (CurvePickingActive() && CurvePickingClick(window_, message == WM_LBUTTONDOWN, screen)) return;
    if (message == WM_LBUTTONDOWN && (keys & (MK_CONTROL | MK_SHIFT))) {
      StartCurvePicking(window_, (keys & MK_CONTROL) ? kPickByCtrl : kPickByShift);
      return;
    }
  }
  if (!diagram_ || diagram_->GetNColumns() < 2) return;
  plots::TableDiagram& d = *diagram_;
  // Where a pane point lies against the plot area: -1 before it, 0 in it, 1 beyond (x left to right, y
  // bottom to top).
  const auto sides = [&](int px, int py, int* sx, int* sy) {
    HDC dc = Surface();
    ApplyPaneOptions();
    d.BeginDraw(dc);
    d.SetIsotropicWidth(0, 0, 1);
    const double lx = d.DeviceToLogicalX(px), ly = d.DeviceToLogicalY(py);
    d.EndDraw();
    d.ResetOutputOptions();
    *sx = lx < d.plotLeft() ? -1 : lx > d.plotRight() ? 1 : 0;
    *sy = ly < d.plotBottom() ? -1 : ly > d.plotTop() ? 1 : 0;
  };
  const auto axisAt = [&](int px, int py) {
    HDC dc = Surface();
    ApplyPaneOptions();
    d.BeginDraw(dc);
    d.SetIsotropicWidth(0, 0, 1);
    const int hit = d.HitTestAxis(px, py);
    d.EndDraw();
    d.ResetOutputOptions();
    return hit;
  };
  switch (message) {
    case WM_MOUSEMOVE:
      lastX_ = x;
      lastY_ = y;
      return;
    case WM_LBUTTONDOWN: {
      lastX_ = x;
      lastY_ = y;
      const int hit = axisAt(x, y);
      if (hit >= 0 && d.SeparateYAxes() && hit != d.settings().currentColumn) {
        d.settings().currentColumn = hit;
        Redraw();
      }
      if (zoomMode_ == 1 || zoomMode_ == 2) {
        anchorX_ = x;
        anchorY_ = y;
        zoomMode_ += 2;
      }
      return;
    }
    case WM_LBUTTONUP: {
      lastX_ = x;
      lastY_ = y;
      if (zoomMode_ != 3 && zoomMode_ != 4) return;
      const bool in = zoomMode_ == 3;
      int ax = 0, ay = 0, bx = 0, by = 0;
      sides(anchorX_, anchorY_, &ax, &ay);
      sides(x, y, &bx, &by);
      // Both ends beyond the same side: nothing to zoom into.
      if ((ax != 0 && ax == bx) || (ay != 0 && ay == by)) {
        zoomMode_ = in ? 1 : 2;
        return;
      }
      const int dx = std::abs(x - anchorX_), dy = std::abs(y - anchorY_);
      const int kind = in ? zoomInKind_ - 8 : zoomOutKind_ - 11;  // 0 both, 1 x, 2 y
      bool zx = kind != 2 && dx > 2, zy = kind != 1 && dy > 2;
      Act([&](plots::TableDiagram& t, HDC dc) {
        if (!zx && !zy) {
          // A click: one step at the point on the axes of the mode.
          if (kind != 2) in ? t.ZoomInX(dc) : t.ZoomOutX(dc);
          if (kind != 1) in ? t.ZoomInY(true, dc) : t.ZoomOutY(true, dc);
          return;
        }
        // The rectangle in the plot's logical units, in the mapping of the last drawing.
        t.BeginDraw(dc);
        t.SetIsotropicWidth(0, 0, 1);
        t.SetBandStart(anchorX_, anchorY_);
        t.SetBandEnd(x, y);
        t.EndDraw();
        if (zx && zy) in ? t.ZoomToBand(dc) : t.ZoomOutToBand(dc);
        else if (zx) in ? t.ZoomToBandX(dc) : t.ZoomOutToBandX(dc);
        else in ? t.ZoomToBandY(dc) : t.ZoomOutToBandY(dc);
      });
      zoomMode_ = 0;
      anchorX_ = anchorY_ = -1;
      UpdateBar();
      return;
    }
    case WM_LBUTTONDBLCLK: {
      const int hit = axisAt(x, y);
      if (hit >= 0) Act([](plots::TableDiagram& t, HDC dc) { t.AutoScaleY(false, dc); });
      else if (hit == -1) Act([](plots::TableDiagram& t, HDC dc) { t.AutoScaleX(dc); });
      return;
    }
    default:
      return;
  }
}

// ===== Broadcasts =====

LRESULT monitor::OnBroadcast(UINT message, WPARAM wParam, LPARAM lParam) {
  TakePending();
  manager* m = GetManager() ? GetManager() : GetCurrentManager();
  // A monitor of a table shows it whatever the project does.
  if (tableOnly_ && message != kDrawPicture) return 0;
  if (message == kResearchBegins || message == kResearchEnds) {
    // The sensors are asked again whether they are complete in the next research.
    std::lock_guard<std::mutex> lock(FeedMutex());
    feedDefined_.assign(feedSensors_.size(), 0);
  }
  switch (message) {
    case kProjectOpened:
    case kResearchBegins:
    case kJournalTakenUp:
      if (message == kResearchBegins) {
        enabled_ = true;
        EnableWindow(window_, TRUE);
        ShowWindow(window_, SW_SHOW);
      }
      // The records kept from the last research make way for what the new one shows.
      if (keptFromResearch_) ResetDiagram();
      keptFromResearch_ = false;
      if (!diagram_ && !BuildDiagram() && !CreatingByCode()) CloseEmpty(window_);
      return 0;
    case kResearchEnds:
      if (!enabled_) return 0;
      // The research's journal is closed (and its file gone) by now: the records the monitor holds are
      // the journal's, and it keeps showing them until research begins again. With none there is
      // nothing to show until then.
      if (diagram_ && diagram_->GetRowCount() > 0) {
        keptFromResearch_ = true;
        return 0;
      }
      ResetDiagram();
      ShowWindow(window_, SW_HIDE);
      EnableWindow(window_, FALSE);
      enabled_ = false;
      return 0;
    case kProjectToLoad:
      if (!enabled_) return 0;
      ResetDiagram();
      keptFromResearch_ = false;
      return 0;
    case kNewState:
      // One record per model state reported (the step broadcast that follows it only marks records in
      // journal view).
      if (ResearchGoesOn(m) && !(m && m->IsJournalView())) AddRecord();
      return 0;
    case kPositions:
    case kStepDone:
      if (ResearchGoesOn(m) && diagram_ && m && m->IsJournalView()) Redraw();
      return 0;
    case kDrawPicture: {
      const auto* o = reinterpret_cast<const plots::PictureOptions*>(lParam);
      if (!diagram_ || !wParam) return 0;
      if (o) diagram_->SetOutputOptions(*o);
      diagram_->SetBackColor(static_cast<int>(MonitorBackgroundColour()));
      diagram_->Draw(reinterpret_cast<HDC>(wParam), std::string());
      diagram_->ResetOutputOptions();
      return static_cast<LRESULT>(MonitorBackgroundColour());
    }
    case kJournalRange:
      if (wParam) {
        ResetDiagram();
        BuildDiagram();
      } else {
        KeepRecords(LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
      }
      return 0;
    default:
      return 0;
  }
}

// ===== Creators =====

HWND CreateMonitorFromRequest(MonitorRequest& request) {
  if (!kvShell || !kvShell->GetClient()) return nullptr;
  HWND client = kvShell->GetClient();
  // The curves are drawn on the picture's own background.
  ChooseFirstCurveColour(MonitorBackgroundColour());
  const kvstring caption = ResText(kTitleText);
  MDICREATESTRUCT mcs{};
  mcs.szClass = "Monitor";
  mcs.szTitle = caption.c_str();
  mcs.hOwner = kvShell->GetInstance();
  mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
  mcs.style = WS_VISIBLE | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
  mcs.lParam = reinterpret_cast<LPARAM>(&request);
  HWND hwnd = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  monitor* m = monitor::Of(hwnd);
  if (!m) {
    kvstring text = ResText(16);
    MessageBox(kvShell->GetFrame(), text.c_str(), ResText(kCaptionText).c_str(), MB_ICONERROR);
    return nullptr;
  }
  monitor::CurrentWindow() = hwnd;
  // The first layout builds the diagram.
  RECT r{};
  GetClientRect(hwnd, &r);
  m->Layout(r.right, r.bottom);
  if (!m->HasDiagram() && !monitor::CreatingByCode()) {
    CloseEmpty(hwnd);
    return nullptr;
  }
  return hwnd;
}

HWND CreateMonitorFromObjects(const std::vector<mvkPassport*>& objects, const kvstring& title) {
  if (objects.empty()) return nullptr;
  MonitorRequest& request = FirstMonitorRequest();
  request.Reset();
  request.xMode = false;
  // The objects against model time: an argument chosen for an earlier monitor (in the sensor dialog, or
  // a pair) is no part of this request.
  request.xName = kvstring();
  for (mvkPassport* obj : objects) request.AddName(FullNameOf(obj));
  request.title = title;
  return CreateMonitorFromRequest(request);
}

HWND CreateFedMonitor(const kvstring& title, const Table& columns) {
  if (columns.GetNColumns() < 2) return nullptr;
  MonitorRequest request;
  request.title = title;
  const bool saved = monitor::CreatingByCode();
  monitor::CreatingByCode() = true;
  HWND hwnd = CreateMonitorFromRequest(request);
  monitor::CreatingByCode() = saved;
  monitor* m = monitor::Of(hwnd);
  if (!m) return nullptr;
  if (!m->StartFedTable(columns)) {
    CloseEmpty(hwnd);
    return nullptr;
  }
  m->SetTitle(title);
  m->Redraw();
  return hwnd;
}

void AppendMonitorRecord(HWND window, const std::vector<double>& values) {
  if (monitor* m = monitor::Of(window); m && IsWindow(window)) m->AppendValues(values);
}

bool QueueMonitorRecord(HWND window, const std::vector<double>& values) { return monitor::QueueValues(window, values); }

namespace {

// Pens chosen in the pen table before a monitor of one curve is made: its first pen draws the curve, its
// second the argument; the table is freed.
void TakePenTablePens(MonitorRequest& request) {
  PenTable& t = PenTable::Get();
  const std::vector<MonitorPen>& chosen = t.GetPens();
  if (!chosen.empty()) {
    request.pens = request.GetPens(2);
    request.pens[0] = chosen.size() > 1 ? chosen[1] : chosen[0];
    request.pens[1] = chosen[0];
    t.Free();
  }
}

// A creator's request made into a window while the creating-by-code flag is set (the diagram built then
// starts without curves when the request names none and reads no journal), then laid out once with the
// flag as it was.
HWND CreateByCode(MonitorRequest& request) {
  const bool saved = monitor::CreatingByCode();
  monitor::CreatingByCode() = true;
  HWND window = CreateMonitorFromRequest(request);
  monitor* m = monitor::Of(window);
  if (m) m->BuildDiagram();
  monitor::CreatingByCode() = saved;
  if (m) m->Relayout();
  return window;
}

}  // namespace

HWND CreateMonitorForPair(const kvstring& yName, const kvstring& xName, const Table* table) {
  MonitorRequest& request = FirstMonitorRequest();
  request.Reset();
  request.AddName(yName);
  request.xMode = true;
  request.AddName(xName);
  request.xMode = false;
  if (table) request.table = std::make_shared<Table>(*table);
  TakePenTablePens(request);
  return CreateMonitorFromRequest(request);
}

HWND CreateMonitorForTable(const Table& table, bool sensorsTable) {
  (void)sensorsTable;
  if (table.GetNColumns() < 2) return nullptr;
  MonitorRequest& request = SecondMonitorRequest();
  request.Reset();
  const kvstring first = table.GetName(1);
  request.title = first;
  std::string y = first.c_str();
  if (const auto bracket = y.find('('); bracket != std::string::npos) y.erase(bracket);
  request.xMode = false;
  request.AddName(kvstring(y.c_str()));
  request.xName = kvstring();
  TakePenTablePens(request);
  HWND window = CreateByCode(request);
  monitor* m = monitor::Of(window);
  if (!m) return nullptr;
  plots::TableDiagram* d = m->GetDiagram();
  if (d && d->GetNColumns() > 0 && d->Tables().empty()) d->SetName(0, kvstring());
  if (table.GetRowCount() > 0) {
    if (!d) m->ShowTable(table);
    else m->TakeTables({table});
  }
  return window;
}

HWND CreateMonitorWindow(const kvstring& text) {
  MonitorRequest& request = SecondMonitorRequest();
  request.Reset();
  request.xMode = false;
  request.AddName(kvstring());
  request.xName = kvstring();
  TakePenTablePens(request);
  HWND window = CreateByCode(request);
  monitor* m = monitor::Of(window);
  if (!m) return nullptr;
  if (!text.IsEmpty()) {
    // The text, then the running number of the title made for the window.
    const std::string made = m->GetTitle().c_str();
    const auto blank = made.find(' ');
    m->SetTitle(blank == std::string::npos ? text : text + kvstring(made.substr(blank).c_str()));
  }
  return window;
}

}  // namespace velto::monitors
