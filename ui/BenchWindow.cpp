#include "ui/BenchWindow.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "elements/flex/FlexBody.h"
#include "kit/ViewObjects.h"
#include "kit/StatusLine.h"
#include "kvcore/kvmath.h"
#include "kvcore/kvtolerance.h"
#include "model/AssemblyLeast.h"
#include "model/EditArchive.h"
#include "model/ImageLeast.h"
#include "model/Manager.h"
#include "model/PassportInternal.h"
#include "model/Values.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "platform/WinControls.h"
#include "platform/WinDragDrop.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "render/DisplaySettingsSheet.h"
#include "render/Easel3D.h"
#include "render/GLSurface.h"
#include "model/catalogue/ObjectStruct.h"
#include "render/Camera.h"
#include "render/QtGLSurface.h"
#include "render/Video.h"
#include "model/KernelLink.h"
#include "ui/AssemblyChoice.h"
#include "ui/BenchBar.h"
#include "ui/BenchTools.h"
#include "ui/BodyForceView.h"
#include "ui/CameraDialogs.h"
#include "ui/EditorLink.h"
#include "ui/ObjectCommands.h"
#include "ui/RealTimeDisplay.h"
#include "ui/CoordWindow.h"
#include "ui/ViewConsole.h"
#include "ui/TopView.h"
#include "ui/ViewPicker.h"
#include "ui/ViewPicture.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velto::ui {

namespace {

constexpr int kAssemblyType = 102, kGroupType = 127, kFlagType = 136, kLocalSystemType = 109;
constexpr UINT_PTR kReadyTimer = 1, kReleaseTimer = 2, kDragTimer = 3, kLiveTimer = 4;
// A drag begins when the cursor moves more than this many pixels with a draggable object picked; each
// step needs a move of at least as many; steps run on a timer of 50 ms.
constexpr int kDragThreshold = 5;
constexpr UINT kDragPeriod = 50;
// Set when a drag step has moved the object (read and cleared at the release); set while a step runs.
bool g_objectMoved = false;
bool g_moveInProgress = false;
// The time a release in the shift and zoom modes waits for a second click.
constexpr UINT kDoubleClickWait = 400;
// A pick panel closes when the cursor moves this many pixels away from the picked point.
constexpr int kPanelSlack = 5;
// Broadcasts of the model and of runs.
using velto::broadcast::kDrawPicture;
using velto::broadcast::kHighlight;
using velto::broadcast::kHighlightCleared;
using velto::broadcast::kManyChanged;
using velto::broadcast::kObjectChanged;
using velto::broadcast::kObjectMoved;
using velto::broadcast::kObjectRebuilt;
using velto::broadcast::kObjectRemoved;
using velto::broadcast::kPickedObject;
using velto::broadcast::kProjectOpened;
using velto::broadcast::kResearchBegins;
using velto::broadcast::kResearchEnds;
constexpr UINT kProjectCloses = velto::broadcast::kProjectClosing, kJournalChanged = velto::broadcast::kJournalBinding,
               kModelTime = velto::broadcast::kNewState, kFrameShown = velto::broadcast::kPositionsChanged,
               kOutputStep = velto::broadcast::kStepDone, kEditorClosed = velto::broadcast::kKindToCreate,
               kProjectLoading = velto::broadcast::kProjectToLoad;
// Commands of the view's submenu.
constexpr UINT kCmdCloseView = 2119, kCmdSettings = 2123, kCmdGridSettings = 2130, kCmdUndo = 2131, kCmdRedo = 2132,
           kCmdLevel = 2137, kCmdFit = 2121,
           kCmdGrid = 2125, kCmdSnap = 2126, kCmdCopyPicture = 2135, kCmdRecord = 2142, kCmdRecordSettings = 2144,
           kCmdFrameSequence = 2147, kCmdFullScreen = 2148, kCmdAssembly = 2102, kCmdToolBar = 2133, kCmdTopView = 2128, kCmdCoordWindow = 2129,
           kCmdCoordinateBar = 2124, kCmdConsole = 1316, kCmdEditGroups = 2138, kCmdGroupsInEffect = 2139;
constexpr const char* kFullScreenClass = "VeltoFullScreen";
constexpr int kViewCaptionString = 14, kAssemblyCaptionString = 203, kGroupsQuestionString = 214,
              kMessageCaptionString = 44;

// A view's first film cannot begin while the real-time display window is open (it paces the run by
// the wall clock, the film by model time): message 5300/39 and true.
bool RefuseFilmBesideRealTime() {
  if (!TimeMachine::Instance()) return false;
  if (InfoDesk* desk = GetInfoDesk()) {
    desk->Add(5300, 39);
    HWND focus = GetFocus();
    desk->Show(focus ? focus : (kvShell ? kvShell->GetFrame() : nullptr), 44, MB_OK);
  }
  return true;
}

std::uint32_t g_viewNumbers = 0;

std::vector<BenchWindow*>& Benches() {
  static std::vector<BenchWindow*> benches;
  return benches;
}

// The view of a window: a view window's, or the full-screen window's (a window of its own class, not
// one of the shell's kinds).
BenchWindow* Of(HWND hwnd) {
  if (kvWindow* object = GetWindowObject(hwnd)) return dynamic_cast<BenchWindow*>(object);
  char name[33] = {};
  if (!IsWindow(hwnd) || !GetClassName(hwnd, name, sizeof name) || std::string(name) != kFullScreenClass) return nullptr;
  return dynamic_cast<BenchWindow*>(reinterpret_cast<kvWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
}

int LowX(LPARAM l) { return static_cast<short>(LOWORD(static_cast<DWORD>(l))); }
int HighY(LPARAM l) { return static_cast<short>(HIWORD(static_cast<DWORD>(l))); }

bool KeyHeld(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

LRESULT OnActivate(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  if (!kvShell) return 0;
  if (reinterpret_cast<HWND>(wParam) == hwnd) kvShell->SetFrameMenu();
  if (reinterpret_cast<HWND>(lParam) == hwnd) kvShell->SetKindMenu("bench");
  return 0;
}

LRESULT OnDestroy(HWND hwnd, UINT, WPARAM, LPARAM) {
  if (kvWindow* object = Of(hwnd)) {
    SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
    delete object;
  }
  return 0;
}

LRESULT OnSizeMessage(HWND hwnd, UINT, WPARAM, LPARAM) {
  BenchWindow* b = Of(hwnd);
  return b ? b->OnSize() : 0;
}

LRESULT OnTimerMessage(HWND hwnd, UINT, WPARAM id, LPARAM) {
  BenchWindow* b = Of(hwnd);
  return b ? b->OnTimer(id) : 0;
}

LRESULT OnModelMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  BenchWindow* b = Of(hwnd);
  return b ? b->OnModel(message, wParam, lParam) : 0;
}

LRESULT OnPictureMessage(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  BenchWindow* b = Of(hwnd);
  return b ? DrawViewPicture(*b, reinterpret_cast<HDC>(wParam), lParam) : 0;
}

LRESULT OnPaint(HWND hwnd, UINT, WPARAM, LPARAM) {
  if (BenchWindow* b = Of(hwnd); b && !b->HasPicture()) b->Redraw();
  return 0;
}

// Mouse messages come in the window's client coordinates: the picture begins below the tool bar.
LRESULT OnMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  BenchWindow* b = Of(hwnd);
  if (!b) return 0;
  const int x = LowX(lParam), y = HighY(lParam) - b->GetPictureTop();
  if (b->GetBar()) b->GetBar()->Update();
  LRESULT result = 0;
  switch (message) {
    case WM_LBUTTONDOWN: result = b->OnLeftDown(x, y); break;
    case WM_LBUTTONUP:
      result = b->OnLeftUp(x, y);
      b->GetTools().RefreshCursor();
      break;
    case WM_LBUTTONDBLCLK: result = b->OnLeftDoubleClick(x, y); break;
    case WM_MOUSEMOVE:
      result = b->OnMouseMove(x, y, wParam);
      b->GetTools().UpdateReadout(x, y);
      break;
    case WM_RBUTTONUP: result = b->OnRightDown(x, y); break;
    default: break;
  }
  return result;
}

LRESULT OnSetCursorMessage(HWND hwnd, UINT, WPARAM, LPARAM) {
  BenchWindow* b = Of(hwnd);
  return b ? b->OnSetCursor() : 0;
}

// A key (Ctrl, Shift, F2) may show a quasi-mode of the tool bar while it is held.
LRESULT OnKey(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  BenchWindow* b = Of(hwnd);
  if (!b) return 0;
  const LRESULT result = message == WM_KEYDOWN ? b->OnKeyDown(wParam) : b->OnKeyUp(wParam);
  if (b->GetBar()) b->GetBar()->Update();
  b->OnSetCursor();
  return result;
}

// The wheel's position comes in screen coordinates.
LRESULT OnWheelMessage(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  BenchWindow* b = Of(hwnd);
  if (!b) return 0;
  POINT p{LowX(lParam), HighY(lParam)};
  ScreenToClient(hwnd, &p);
  return b->OnWheel(wParam, p.x, p.y - b->GetPictureTop());
}

LRESULT OnCommandMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  BenchWindow* b = Of(hwnd);
  if (b && b->OnCommand(LOWORD(wParam))) return 0;
  return DefMDIChildProc(hwnd, message, wParam, lParam);
}

// Items a camera view's submenu has not; a project view's has not the frame sequence (2147). Both sorts of
// view share the submenu, so the items one sort took out are put back before the other's are taken.
constexpr UINT kCmdMinimise = 2149, kCmdStereo = 2150;
constexpr UINT kNotInCameraView[] = {kCmdUndo, kCmdRedo, kCmdGrid, kCmdSnap, kCmdGridSettings, kCmdCoordWindow,
                                     kCmdConsole, kCmdLevel, kCmdFit, 2140, kCmdCoordinateBar};
struct TakenMenuItem {
  int position;
  UINT id;
  UINT flags;
  std::string text;
};
std::map<HMENU, std::vector<TakenMenuItem>> g_takenViewItems;
// The items the full-screen view greyed that were enabled: a window's view enables them again.
std::map<HMENU, std::vector<UINT>> g_greyedForFullScreen;

int ViewItemPosition(HMENU menu, UINT id) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i)
    if (GetMenuItemID(menu, i) == id) return i;
  return -1;
}

bool IsMenuSeparator(HMENU menu, int position) {
  const UINT state = GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION);
  return state != 0xFFFFFFFFu && (state & MF_SEPARATOR);
}

void TakeViewItem(HMENU menu, int position) {
  char text[256] = {};
  GetMenuString(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
  const UINT state = GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION);
  g_takenViewItems[menu].push_back({position, GetMenuItemID(menu, position), state & (MF_SEPARATOR | MF_GRAYED | MF_CHECKED), text});
  DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
}

// The submenu with the items of this sort of view only.
void FitViewMenuToSort(HMENU menu, bool camera) {
  auto& taken = g_takenViewItems[menu];
  for (auto it = taken.rbegin(); it != taken.rend(); ++it)
    InsertMenu(menu, static_cast<UINT>(it->position), MF_BYPOSITION | it->flags, it->id,
               (it->flags & MF_SEPARATOR) ? nullptr : it->text.c_str());
  taken.clear();
  if (!camera) {
    if (const int at = ViewItemPosition(menu, kCmdFrameSequence); at >= 0) TakeViewItem(menu, at);
    return;
  }
  for (UINT id : kNotInCameraView)
    if (const int at = ViewItemPosition(menu, id); at >= 0) TakeViewItem(menu, at);
  for (int i = 0; i + 1 < GetMenuItemCount(menu);) {
    if (IsMenuSeparator(menu, i) && IsMenuSeparator(menu, i + 1)) TakeViewItem(menu, i);
    else ++i;
  }
}

// The view's submenu: undo and redo follow the project's archive.
LRESULT OnInitMenu(HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  BenchWindow* b = Of(hwnd);
  project* p = b && b->GetManager() ? b->GetManager()->GetProject() : nullptr;
  auto menu = reinterpret_cast<HMENU>(wParam);
  if (!menu) return 0;
  if (b && ViewItemPosition(menu, kCmdCloseView) >= 0) {
    FitViewMenuToSort(menu, b->GetDisplay().GetCamera() != nullptr);
    auto& greyed = g_greyedForFullScreen[menu];
    if (b->IsFullScreen()) {
      // The whole screen's view offers only to be closed, minimised or shown in stereo.
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (IsMenuSeparator(menu, i)) continue;
        const UINT was = EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_GRAYED);
        if (was != 0xFFFFFFFFu && !(was & (MF_GRAYED | MF_DISABLED))) greyed.push_back(GetMenuItemID(menu, i));
      }
      for (UINT id : {kCmdCloseView, kCmdMinimise, kCmdStereo}) EnableMenuItem(menu, id, MF_BYCOMMAND | MF_ENABLED);
      return 0;
    }
    for (UINT id : greyed) EnableMenuItem(menu, id, MF_BYCOMMAND | MF_ENABLED);
    greyed.clear();
    if (const camera* c = b->GetDisplay().GetCamera())
      CheckMenuItem(menu, kCmdFrameSequence, MF_BYCOMMAND | (c->IsSequenceOn() ? MF_CHECKED : MF_UNCHECKED));
  }
  const EditArchive* archive = p ? EditArchive::Find(p) : nullptr;
  EnableMenuItem(menu, kCmdUndo, MF_BYCOMMAND | (archive && archive->CanUndo() ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(menu, kCmdRedo, MF_BYCOMMAND | (archive && archive->CanRedo() ? MF_ENABLED : MF_GRAYED));
  if (!b) return 0;
  // The parts of the window: checked while shown; a camera view has no top view and no coordinate bar.
  const bool camera = b->GetDisplay().GetCamera() != nullptr;
  CheckMenuItem(menu, kCmdToolBar, MF_BYCOMMAND | (b->IsToolBarShown() ? MF_CHECKED : MF_UNCHECKED));
  CheckMenuItem(menu, kCmdTopView, MF_BYCOMMAND | (b->HasTopView() ? MF_CHECKED : MF_UNCHECKED));
  CheckMenuItem(menu, kCmdCoordinateBar, MF_BYCOMMAND | (b->GetTools().IsBarShown() ? MF_CHECKED : MF_UNCHECKED));
  EnableMenuItem(menu, kCmdTopView, MF_BYCOMMAND | (camera || b->IsFullScreen() ? MF_GRAYED : MF_ENABLED));
  EnableMenuItem(menu, kCmdCoordinateBar, MF_BYCOMMAND | (camera ? MF_GRAYED : MF_ENABLED));
  CheckMenuItem(menu, kCmdCoordWindow, MF_BYCOMMAND | (b->IsCoordinateWindowShown() ? MF_CHECKED : MF_UNCHECKED));
  EnableMenuItem(menu, kCmdCoordWindow, MF_BYCOMMAND | (b->GetCoordinateWindow() ? MF_ENABLED : MF_GRAYED));
  CheckMenuItem(menu, kCmdConsole, MF_BYCOMMAND | (b->IsConsoleShown() ? MF_CHECKED : MF_UNCHECKED));
  CheckMenuItem(menu, kCmdGroupsInEffect, MF_BYCOMMAND | (b->GetGroupAttributes().inEffect ? MF_CHECKED : MF_UNCHECKED));
  EnableMenuItem(menu, kCmdConsole, MF_BYCOMMAND | (camera ? MF_GRAYED : MF_ENABLED));
  EnableMenuItem(menu, kCmdAssembly, MF_BYCOMMAND | (b->GetFlexBody() || b->IsFullScreen() ? MF_GRAYED : MF_ENABLED));
  EnableMenuItem(menu, kCmdMinimise, MF_BYCOMMAND | MF_GRAYED);
  return 0;
}

// WM_NCHITTEST: while a film records, the frame keeps the size the film began with (every picture of a
// film has one size), so its sizing borders answer as client area; the caption still moves the view.
LRESULT ViewFrameHitTest(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT hit = DefMDIChildProc(hwnd, message, wParam, lParam);
  const BenchWindow* b = Of(hwnd);
  if (b && b->IsFilmFrame() && hit >= HTLEFT && hit <= HTBOTTOMRIGHT) return HTCLIENT;
  return hit;
}

// WM_SIZING: a camera view's frame keeps the camera's aspect for its picture while a border is dragged;
// a project view takes any size.
LRESULT ViewFrameSizing(HWND hwnd, UINT, WPARAM edge, LPARAM lParam) {
  BenchWindow* b = Of(hwnd);
  auto* r = reinterpret_cast<RECT*>(lParam);
  return b && r && b->KeepCameraAspect(edge, *r) ? 1 : 0;
}

const MessageWorker kBenchTable[] = {
    {WM_MDIACTIVATE, OnActivate},
    {WM_NCHITTEST, ViewFrameHitTest},
    {WM_SIZING, ViewFrameSizing},
    {WM_DESTROY, OnDestroy},
    {WM_SIZE, OnSizeMessage},
    {WM_TIMER, OnTimerMessage},
    {WM_PAINT, OnPaint},
    {WM_COMMAND, OnCommandMessage},
    {WM_INITMENUPOPUP, OnInitMenu},
    {WM_LBUTTONDOWN, OnMouse},
    {WM_LBUTTONUP, OnMouse},
    {WM_LBUTTONDBLCLK, OnMouse},
    {WM_MOUSEMOVE, OnMouse},
    {WM_RBUTTONUP, OnMouse},
    {WM_KEYDOWN, OnKey},
    {WM_KEYUP, OnKey},
    {WM_MOUSEWHEEL, OnWheelMessage},
    {WM_SETCURSOR, OnSetCursorMessage},
    {kProjectOpened, OnModelMessage},
    {kProjectCloses, OnModelMessage},
    {kResearchBegins, OnModelMessage},
    {kJournalChanged, OnModelMessage},
    {kModelTime, OnModelMessage},
    {kFrameShown, OnModelMessage},
    {kOutputStep, OnModelMessage},
    {kResearchEnds, OnModelMessage},
    {kObjectChanged, OnModelMessage},
    {kObjectRemoved, OnModelMessage},
    {kPickedObject, OnModelMessage},
    {kEditorClosed, OnModelMessage},
    {kManyChanged, OnModelMessage},
    {kObjectMoved, OnModelMessage},
    {kProjectLoading, OnModelMessage},
    {kHighlight, OnModelMessage},
    {kHighlightCleared, OnModelMessage},
    {kObjectRebuilt, OnModelMessage},
    {kDrawPicture, OnPictureMessage},
    {0, nullptr},
};

// The full-screen window runs the views' table; what it leaves goes to the default procedure.
LRESULT CALLBACK FullScreenProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  const bool handled = WalkMessageTable(kBenchTable, hwnd, message, wParam, lParam, &result);
  if (BenchWindow* b = Of(hwnd); b && handled && b->GetBar() && message != WM_DESTROY) b->GetBar()->Update();
  return handled ? result : DefWindowProc(hwnd, message, wParam, lParam);
}

kvstring ViewCaption(int number) {
  kvstring text;
  LoadResString(text, kViewCaptionString);
  if (text.IsEmpty()) text = "Project view";
  return text + " " + kvstring(std::to_string(number).c_str());
}

// Gives the window a client area of the size (the frame's own parts as the window has them now).
// The size given to SetWindowPos is the frame's; the frame's own parts are learnt from the first try.
void ResizeClientArea(HWND hwnd, int width, int height) {
  RECT outer{}, client{};
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &client);
  int w = (outer.right - outer.left) + width - client.right, h = (outer.bottom - outer.top) + height - client.bottom;
  for (int pass = 0; pass < 2; ++pass) {
    SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(hwnd, &client);
    if (client.right == width && client.bottom == height) return;
    w += width - client.right;
    h += height - client.bottom;
  }
}

kvstring AssemblyCaption(assembly* a) {
  kvstring text, name;
  LoadResString(text, kAssemblyCaptionString);
  if (text.IsEmpty()) text = "Assembly";
  a->GetFullName(name, '.');
  return text + " " + name;
}

// The assembly a dotted name gives from the root (null when it names none).
assembly* FindAssemblyByName(assembly* root, const kvstring& dotted) {
  mvkPassport* at = root;
  const std::string name = dotted.str();
  std::size_t from = 0;
  while (at && from <= name.size()) {
    const std::size_t dot = name.find('.', from);
    const std::string part = name.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    at = at->FindChild(kvstring(part.c_str()));
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  return at && at->GetType(false) == kAssemblyType ? dynamic_cast<assembly*>(at) : nullptr;
}

// A camera view asks its tool bar for the viewing angle.
bool BarAngleOf(velto::render::Display3D* display, double& angle) {
  for (BenchWindow* b : Benches())
    if (&b->GetDisplay() == display && b->GetBar() && b->GetBar()->IsCameraLayout()) {
      angle = b->GetBar()->GetAngle();
      return true;
    }
  return false;
}

}  // namespace

const MessageWorker* BenchWindow::KindTable() { return kBenchTable; }

int BenchWindow::AllocViewNumber() {
  for (int n = 1; n <= kMaxViews; ++n)
    if (!(g_viewNumbers & (1u << (n - 1)))) {
      g_viewNumbers |= 1u << (n - 1);
      return n;
    }
  return 0;
}

void BenchWindow::FreeViewNumber(int n) {
  if (n >= 1 && n <= kMaxViews) g_viewNumbers &= ~(1u << (n - 1));
}

BenchWindow* BenchWindow::Find(manager* m) {
  for (BenchWindow* b : Benches())
    if (b->GetManager() == m && !b->closed_) return b;
  return nullptr;
}

std::vector<BenchWindow*> BenchWindow::All() { return Benches(); }

BenchWindow* BenchWindow::Open() {
  manager* m = GetCurrentManager();
  project* p = m ? m->GetProject() : nullptr;
  if (!kvShell || !p || !p->GetRoot()) return nullptr;
  if (BenchWindow* open = Find(m)) {
    if (HWND client = kvShell->GetClient()) SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(open->window_), 0);
    open->Rebuild(true);
    return open;
  }
  return Create(m, p);
}

BenchWindow* BenchWindow::OpenNew() {
  manager* m = GetCurrentManager();
  project* p = m ? m->GetProject() : nullptr;
  if (!kvShell || !p || !p->GetRoot()) return nullptr;
  return Create(m, p);
}

std::function<bool(BenchWindow&, mvkFlexBody&, bool)>& BenchWindow::FlexAnimationOpener() {
  static std::function<bool(BenchWindow&, mvkFlexBody&, bool)> opener;
  return opener;
}

BenchWindow* BenchWindow::OpenFlexBodyView(mvkFlexBody* body, bool modeShapes) {
  manager* m = GetCurrentManager();
  project* p = m ? m->GetProject() : nullptr;
  if (!kvShell || !p || !p->GetRoot() || !body) return nullptr;
  BenchWindow* view = Create(m, p);
  if (!view) return nullptr;
  view->flexBody_ = body;
  kvstring name;
  body->GetFullName(name);
  view->caption_ = ViewCaption(view->viewNumber_) + ": " + name;
  SetWindowText(view->window_, view->caption_.c_str());
  view->Rebuild(true);
  // Without an animation the view shows the body as it is.
  if (const auto& open = FlexAnimationOpener()) open(*view, *body, modeShapes);
  return view;
}

bool BenchWindow::RunFlexBodyCommand(int command, mvkFlexBody* body) {
  if (!body) return false;
  if (command >= 1048 && command <= 1051) {
    body->OpenMonitor({}, command - 1047);
    return true;
  }
  if (command == 1052 || command == 1053) {
    OpenFlexBodyView(body, command == 1052);
    return true;
  }
  return false;
}

void BenchWindow::CloseCompanions() {
  std::vector<std::function<void()>> closers;
  closers.swap(companions_);
  for (auto& close : closers)
    if (close) close();
}

BenchWindow* BenchWindow::FullScreen() {
  static bool switching = false;
  manager* m = GetCurrentManager();
  project* p = m ? m->GetProject() : nullptr;
  if (switching || !kvShell || !p || !p->GetRoot()) return nullptr;
  static bool registered = false;
  if (!registered) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = FullScreenProc;
    wc.cbWndExtra = 4;
    wc.hInstance = kvShell->GetInstance();
    wc.lpszClassName = kFullScreenClass;
    registered = RegisterClassEx(&wc) != 0;
    if (!registered) ReportError("!isRegisterFullScreen");
  }
  const int number = AllocViewNumber();
  if (number == 0) return nullptr;
  switching = true;
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  HWND hwnd = CreateWindowEx(WS_EX_TOPMOST, kFullScreenClass, "", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                             kvShell->GetFrame(), nullptr, kvShell->GetInstance(), nullptr);
  if (!hwnd) {
    switching = false;
    FreeViewNumber(number);
    return nullptr;
  }
  auto* bench = new BenchWindow(hwnd, number);
  bench->fullScreen_ = true;
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<kvWindow*>(bench)));
  kvShell->AddOwnWindow(hwnd, kvstring());
  ShowWindow(hwnd, SW_SHOW);
  bench->Layout();
  bench->ShowAssembly(p->GetRoot());
  SetTimer(hwnd, kReadyTimer, 50, nullptr);
  switching = false;
  return bench;
}

void BenchWindow::StereoFullScreen() {
  BenchWindow* full = fullScreen_ ? this : FullScreen();
  if (!full) return;
  full->GetDisplay().GetCanvas().GetStereo().enabled = true;
  if (full->IsReady()) full->Redraw();
}

BenchWindow* BenchWindow::Create(manager*, project*) {
  HWND client = kvShell->GetClient();
  if (!client) return nullptr;
  const int number = AllocViewNumber();
  if (number == 0) {
    kvstring caption;
    LoadResString(caption, 44);
    MessageBox(kvShell->GetFrame(), "Невозможно создать окно для вида проекта!"_kv.c_str(), caption.c_str(), MB_ICONERROR);
    return nullptr;
  }
  RECT area{};
  GetClientRect(client, &area);
  MDICREATESTRUCT mcs{};
  mcs.szClass = "bench";
  const kvstring title = ViewCaption(number);
  mcs.szTitle = title.c_str();
  mcs.hOwner = kvShell->GetInstance();
  // Each further view a little lower and to the right of the one before.
  const int offset = 24 * static_cast<int>(Benches().size());
  mcs.x = offset;
  mcs.y = offset;
  mcs.cx = std::max<LONG>(area.right * 7 / 10, 320);
  mcs.cy = std::max<LONG>(area.bottom * 7 / 10, 240);
  mcs.style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  HWND hwnd = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  if (!hwnd) {
    FreeViewNumber(number);
    return nullptr;
  }
  auto* bench = new BenchWindow(hwnd, number);
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<kvWindow*>(bench)));
  ShowWindow(hwnd, SW_SHOW);
  bench->ShowAssembly(GetCurrentManager()->GetProject()->GetRoot());
  // The OpenGL widget gets its context once the window is on the screen: until then the picture waits.
  SetTimer(hwnd, kReadyTimer, 50, nullptr);
  return bench;
}

BenchWindow::BenchWindow(HWND window, int number) : window_(window), viewNumber_(number) {
  if (!BaseCamera::ViewAngleSource()) BaseCamera::ViewAngleSource() = BarAngleOf;
  velto::render::QtGLSurface* surface = velto::render::QtGLSurface::ForWindow(window);
  display_ = std::make_unique<velto::render::Display3D>(std::unique_ptr<velto::render::GLSurface>(surface), 4);
  tools_ = std::make_unique<BenchTools>(*this);
  display_->SetSceneOverlay([](void* tools) { static_cast<BenchTools*>(tools)->DrawGrid(false); }, tools_.get());
  forces_ = std::make_unique<BodyForceView>(*this);
  Benches().push_back(this);
  if (kvShell) {
    bar_ = std::make_unique<BenchBar>(*this);
    tools_->CreateBar();
    coord_ = CoordWindow::Create(*this);
  }
  Layout();
  if (DropTargetMaker()) dropTarget_ = DropTargetMaker()(*this);
}

std::function<std::unique_ptr<IDropTarget>(BenchWindow&)>& BenchWindow::DropTargetMaker() {
  static std::function<std::unique_ptr<IDropTarget>(BenchWindow&)> maker;
  return maker;
}

bool BenchWindow::IsConsoleShown() const { return console_ && !console_->IsHidden(); }

void BenchWindow::SwitchConsole() {
  if (!HasProject() || display_->GetCamera()) return;
  if (!console_) console_ = std::make_unique<ViewConsole>(window_, *this, ViewConsole::kConsole);
  if (!console_->GetWindow()) return;
  const bool shown = !console_->IsHidden();
  console_->SetHidden(shown);
  if (shown) {
    InvalidateRect(window_, nullptr, FALSE);
  } else if (kvShell && kvShell->GetClient() && !fullScreen_) {
    SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(window_), 0);
  }
}

bool BenchWindow::IsCoordinateWindowShown() const { return coord_ && coord_->IsVisible(); }

void BenchWindow::SwitchCoordinateWindow() {
  if (coord_) coord_->ToggleVisible();
}

int BenchWindow::GetMode() const { return bar_ ? bar_->GetMode() : kNoTool; }

void BenchWindow::SetMode(int mode) {
  if (bar_) bar_->SelectMode(mode);
}

int BenchWindow::GetPictureTop() const {
  const auto* surface = dynamic_cast<const velto::render::QtGLSurface*>(&display_->GetCanvas().GetSurface());
  return surface ? surface->GetTop() : 0;
}

void BenchWindow::Layout() {
  RECT client{};
  GetClientRect(window_, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  int top = 0;
  if (bar_ && !bar_->IsHidden()) {
    bar_->Resize(width, height);
    top = bar_->GetHeight();
  }
  const int bottom = tools_->GetBarHeight();
  tools_->PlaceBar(width, height);
  if (auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&display_->GetCanvas().GetSurface()))
    surface->SetMargins(top, bottom);
  if (coord_) coord_->Place();
  const int oldWidth = pictureWidth_;
  pictureWidth_ = width;
  if (!top_) return;
  // The splitter keeps its share of the picture's width; too near the left edge the top view goes.
  if (oldWidth > 0 && oldWidth != width) {
    if (!top_->FollowResize(oldWidth)) top_.reset();
  } else {
    top_->Place(top_->GetSplitterX());
  }
}

bool BenchWindow::KeepCameraAspect(WPARAM edge, RECT& frame) const {
  camera* c = display_->GetCamera();
  if (!c || fullScreen_) return false;
  const double aspect = c->GetAspect();
  if (!(aspect > 0)) return false;
  // What the frame holds beside the picture (caption, borders, the bars shown) stays as it is.
  RECT outer{};
  GetWindowRect(window_, &outer);
  const RECT picture = GetPictureRect();
  const LONG extraWidth = (outer.right - outer.left) - (picture.right - picture.left);
  const LONG extraHeight = (outer.bottom - outer.top) - (picture.bottom - picture.top);
  const LONG width = std::max<LONG>(1, frame.right - frame.left - extraWidth);
  const LONG height = std::max<LONG>(1, frame.bottom - frame.top - extraHeight);
  const LONG fromHeight = std::lround(height * aspect) + extraWidth, fromWidth = std::lround(width / aspect) + extraHeight;
  switch (edge) {
    case WMSZ_TOP:
    case WMSZ_BOTTOM: frame.right = frame.left + fromHeight; break;
    case WMSZ_TOPLEFT:
    case WMSZ_TOPRIGHT: frame.top = frame.bottom - fromWidth; break;
    case WMSZ_LEFT:
    case WMSZ_RIGHT:
    case WMSZ_BOTTOMLEFT:
    case WMSZ_BOTTOMRIGHT: frame.bottom = frame.top + fromWidth; break;
    default: return false;
  }
  return true;
}

RECT BenchWindow::GetPictureRect() const {
  RECT client{};
  GetClientRect(window_, &client);
  const int top = bar_ && !bar_->IsHidden() ? bar_->GetHeight() : 0;
  return RECT{0, top, client.right, std::max<LONG>(top, client.bottom - tools_->GetBarHeight())};
}

void BenchWindow::SwitchTopView() {
  if (top_) {
    top_.reset();
  } else if (!display_->GetCamera() && shown_) {
    top_ = TopView::Create(*this);
  }
  if (IsReady()) Redraw();
}

bool BenchWindow::IsToolBarShown() const { return bar_ && !bar_->IsHidden(); }

void BenchWindow::SwitchToolBar() {
  if (!bar_) return;
  const bool show = bar_->IsHidden();
  if (display_->GetCamera() && !fullScreen_) {
    // The picture keeps its size: the frame takes the bar's height on or off.
    bar_->Show(true);
    RECT client{};
    GetClientRect(window_, &client);
    bar_->Resize(client.right, client.bottom);
    const int h = bar_->GetHeight();
    bar_->Show(show);
    ResizeClientArea(window_, client.right, client.bottom + (show ? h : -h));
  } else {
    bar_->Show(show);
  }
  Layout();
  if (IsReady()) Redraw();
}

void BenchWindow::SetCamera(camera* c) {
  display_->SetCamera(c);
  if (!c) return;
  top_.reset();
  coord_.reset();
  // A camera view is not maximised: its picture keeps the camera's aspect.
  if (!fullScreen_) {
    SetWindowLongPtr(window_, GWL_STYLE, GetWindowLongPtr(window_, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_MAXIMIZEBOX));
    SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  c->GetFullName(caption_, '.');
  SetWindowText(window_, caption_.c_str());
  if (tools_->IsBarShown()) tools_->ToggleBar();
  if (bar_) {
    bar_->Rebuild();
    RECT client{};
    GetClientRect(window_, &client);
    bar_->Resize(client.right, client.bottom);
    bar_->Show(false);
  }
  Layout();
}

void BenchWindow::ChooseAssembly() {
  if (!flexBody_ && !fullScreen_) RunAssemblyChoice(*this);
  if (IsReady()) Redraw();
}

void BenchWindow::ShowChosenAssembly(assembly* a) {
  if (!a || !HasProject()) return;
  // Rows of another assembly's objects mean nothing to this one.
  if (a != shown_) groups_.Reset();
  kvstring name;
  if (!a->IsIndirect() && a != GetManager()->GetProject()->GetRoot()) a->GetFullName(name, '.');
  shownName_ = name;
  ShowAssembly(a);
}

void BenchWindow::SetGroupAttributesInEffect(bool on) {
  groups_.inEffect = on;
  ShellWaitCursor wait;
  Rebuild(false);
}

void BenchWindow::EditGroupAttributes() {
  if (!HasProject() || !RunGroupAttributeDialog(*this)) return;
  if (!groups_.inEffect) {
    kvstring question, caption;
    LoadResString(question, kGroupsQuestionString);
    LoadResString(caption, kMessageCaptionString);
    if (MessageBox(window_, question.c_str(), caption.c_str(), MB_YESNO) != IDYES) return;
    groups_.inEffect = true;
  }
  ShellWaitCursor wait;
  Rebuild(false);
}

void BenchWindow::ApplyComposition(int flags) {
  if ((flags & kToolBarPart) && bar_) bar_->Show(bar_->IsHidden());
  if (flags & kCoordinateBarPart) tools_->ToggleBar();
  if (flags & kTopViewPart) SwitchTopView();
  if (flags & kCoordinateWindowPart) SwitchCoordinateWindow();
  if (!(flags & (kToolBarPart | kCoordinateBarPart | kCoordinateWindowPart))) return;
  Layout();
  if (IsReady()) Redraw();
}

void BenchWindow::ShowPoints() {
  constexpr int kShownPointType = 111;
  ShowType(kShownPointType);
}

bool BenchWindow::IsTypeShown(int type) const {
  if (type == kAssemblyType) return true;
  const TypeFilter& filter = display_->GetSettings().filter;
  if (filter.mode == 0) return true;
  if (filter.mode != 1) return false;
  auto hides = [&filter](int t) { return t >= 0 && t < TypeFilter::kTypeCount && filter.hidden[t] != 0; };
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (catalogue && catalogue->HasAcceptedTypes(type)) return !hides(type);
  return !hides(0) && !hides(type);
}

void BenchWindow::ShowType(int type) {
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (!catalogue || !catalogue->IsVisualType(type) || IsTypeShown(type)) return;
  TypeFilter& filter = display_->GetSettings().filter;
  filter.hidden[0] = 0;
  if (type >= 0 && type < TypeFilter::kTypeCount) filter.hidden[type] = 0;
  if (IsReady()) Rebuild(false);
}

bool BenchWindow::IsForceDisplayOn() const { return forces_ && forces_->IsOn(); }

void BenchWindow::SwitchForceDisplay(bool on) {
  if (!forces_) return;
  if (on) forces_->SwitchOn();
  else forces_->SwitchOff();
}

void BenchWindow::ShowAllBodyForces() {
  if (forces_) forces_->ShowAllBodies();
}

LRESULT BenchWindow::OnSetCursor() {
  if (closed_) return 0;
  if (bar_) bar_->Update();
  tools_->UpdateCursor();
  return TRUE;
}

BenchWindow::~BenchWindow() {
  dropTarget_.reset();
  CloseCompanions();
  picker_.reset();
  video_.reset();
  auto& all = Benches();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  FreeViewNumber(viewNumber_);
  forces_.reset();
  console_.reset();
  top_.reset();
  coord_.reset();
  bar_.reset();
  // The canvas's context goes with the window's widget; the display must not outlive it.
  display_.reset();
  tools_.reset();
}

void BenchWindow::Collect(mvkImage* object) {
  if (!object) return;
  // An assembly draws nothing itself: its members are objects of the view, as the assemblies' access
  // filters and the view's kinds allow.
  if (object->GetType(false) == kAssemblyType) {
    std::vector<ViewObject> found;
    const auto shows = [this](mvkPassport* o) { return IsTypeShown(o->GetType(false)); };
    if (auto* a = dynamic_cast<assembly*>(object)) CollectViewObjects(a, shows, found);
    for (const ViewObject& v : found)
      if (v.object->GetType(false) != kAssemblyType) display_->AddObject(v.object->GetImage());
    return;
  }
  display_->AddObject(object);
}

bool BenchWindow::HasProject() const {
  const auto& all = GetManagers();
  return !closed_ && std::find(all.begin(), all.end(), GetManager()) != all.end() && GetManager()->GetProject();
}

bool BenchWindow::IsReady() const { return HasProject() && shown_ && display_->GetCanvas().IsReady(); }

void BenchWindow::Close() {
  // The objects go with the project: the view forgets them at once and its window goes soon after.
  closed_ = true;
  CloseCompanions();
  ClosePicker();
  top_.reset();
  display_->ClearScene();
  display_->SetHighlighted(nullptr);
  shown_ = nullptr;
  KillTimer(window_, kReadyTimer);
  if (fullScreen_) PostMessage(window_, WM_CLOSE, 0, 0);
  else if (kvShell && kvShell->GetClient()) PostMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(window_), 0);
}

void BenchWindow::ShowAssembly(assembly* a) {
  shown_ = a;
  if (!a) return;
  project* p = HasProject() ? GetManager()->GetProject() : nullptr;
  const bool root = !p || a == p->GetRoot();
  if (camera* c = display_->GetCamera()) {
    // A camera view goes by its camera, and by the assembly it shows when that is not the root.
    c->GetFullName(caption_, '.');
    if (!root) caption_ = caption_ + " (" + AssemblyCaption(a) + ")";
  } else {
    caption_ = root ? ViewCaption(viewNumber_) : AssemblyCaption(a);
  }
  SetWindowText(window_, caption_.c_str());
  Rebuild(true);
  // What the view shows decides what its bar offers (point placement in the project's model): the bar
  // looks at its buttons at once, not only when the pointer first crosses the picture.
  if (bar_ && HasProject()) bar_->Update();
}

void BenchWindow::Rebuild(bool fit) {
  display_->ClearScene();
  if (!HasProject()) return;
  manager* m = GetManager();
  project* p = m ? m->GetProject() : nullptr;
  if (!shown_ && p) {
    shown_ = p->GetRoot();
    if (bar_) bar_->Update();
  }
  if (flexBody_) Collect(flexBody_);
  else if (shown_) Collect(shown_->GetImage());
  groups_.Apply(*display_);
  if (forces_) {
    std::vector<mvkImage*> arrows;
    forces_->AddShownTo(arrows);
    for (mvkImage* arrow : arrows) display_->AddObject(arrow);
  }
  if (mvkImage* h = display_->GetHighlighted(); h && !IsObjectShown(h)) display_->SetHighlighted(nullptr);
  if (top_) top_->TakeScene();
  if (fit || !fitted_) {
    // The scene's box comes from its first build.
    display_->RebuildScene(false);
    if (display_->GetCanvas().IsReady()) {
      FitScene(false);
      fitted_ = true;
    }
  }
  Redraw();
}

void BenchWindow::Redraw() {
  liveStateDrawn_ = false;
  if (!HasProject()) {
    if (!closed_) Close();
    return;
  }
  if (!display_->GetCanvas().IsReady()) return;
  if (!fitted_) {
    display_->RebuildScene(false);
    FitScene(false);
    fitted_ = true;
  }
  if (forces_) forces_->MarkForRebuild();
  display_->BuildScene(true, false);
  display_->ShowScene();
  drawn_ = true;
  if (top_) top_->Draw();
  if (coord_) coord_->Draw();
  liveStateDrawn_ = true;
  liveStateNumber_ = velto::kernel_link::GetStateNumber();
  liveStateTime_ = velto::kernel_link::GetModelTime();
  if (const auto& observe = DrawObserver()) observe(*this);
}

EditorLink& GetEditorLink() {
  static EditorLink link;
  return link;
}

std::function<void(BenchWindow&)>& BenchWindow::DrawObserver() {
  static std::function<void(BenchWindow&)> observer;
  return observer;
}

// ---- the view

matrix BenchWindow::GetOrientation() const { return const_cast<velto::render::Display3D&>(*display_).GetViewMatrix(); }
vector3 BenchWindow::GetTarget() const { return const_cast<velto::render::Display3D&>(*display_).GetViewOrigin(); }

void BenchWindow::FollowObject(mvkPassport* object) {
  display_->SetFollowed(object);
  display_->SetViewMatrix(matrix::Identity());
  display_->SetViewPoint(vector3());
}
double BenchWindow::GetScale() const { return display_->GetZoom(); }

SIZE BenchWindow::GetClientSize() const {
  const RECT r = display_->GetCanvas().GetSurface().GetClientRect();
  return SIZE{r.right - r.left, r.bottom - r.top};
}

double BenchWindow::GetPixelsPerUnit() const {
  const double ppu = display_->GetCanvas().GetPixelsPerUnit();
  if (ppu > 0) return ppu;
  const SIZE s = GetClientSize();
  return std::min(s.cx, s.cy) / (2.0 * std::max(GetScale(), 1e-300));
}

vector3 BenchWindow::PixelToView(double x, double y) const {
  const SIZE s = GetClientSize();
  const double ppu = GetPixelsPerUnit();
  const vector3 t = transpose(GetOrientation()) * GetTarget();
  return vector3(t.x + (x - s.cx / 2.0) / ppu, t.y - (y - s.cy / 2.0) / ppu, 0.0);
}

vector3 BenchWindow::WorldToPixel(const vector3& world) const {
  const SIZE s = GetClientSize();
  const double ppu = GetPixelsPerUnit();
  const matrix placing = transpose(GetOrientation());
  const vector3 v = placing * world, t = placing * GetTarget();
  return vector3(s.cx / 2.0 + (v.x - t.x) * ppu, s.cy / 2.0 - (v.y - t.y) * ppu, 0.0);
}

void BenchWindow::SetRecordFromView() { nav::SetRecord(record_, GetOrientation(), GetScale(), GetTarget()); }

void BenchWindow::ShowView(bool rebuild) {
  if (forces_) forces_->MarkForRebuild();
  if (rebuild) display_->RebuildScene(false);
  else display_->UpdateScene();
  display_->ShowScene();
  drawn_ = true;
  if (top_) top_->Draw();
  if (coord_) coord_->Draw();
  if (const auto& observe = DrawObserver()) observe(*this);
}

void BenchWindow::Zoom(bool out) {
  if (!IsReady()) return;
  display_->SetZoom(nav::ZoomedScale(GetScale(), zoomFactor_, out));
  display_->ScalePrimitives();
  const SIZE s = GetClientSize();
  CalcPixelStep(s.cx, s.cy);
  display_->GetCanvas().UpdateViewport();
  ShowView(true);
}

void BenchWindow::ZoomAbout(int x, int y, bool out) {
  if (!IsReady()) return;
  const double scale = GetScale();
  const double zoomed = nav::ZoomedScale(scale, zoomFactor_, out);
  const SIZE s = GetClientSize();
  if (zoomed != scale && x >= 0 && y >= 0 && x < s.cx && y < s.cy) {
    // The picture moves so that the cursor's point, scaled about the picture's centre, comes back under
    // the cursor: by (f − 1) times its offset from the centre, f the ratio of the scales.
    const vector3 centre(s.cx / 2.0, s.cy / 2.0, 0.0);
    const vector3 offset = vector3(x, y, 0.0) - centre;
    const vector3 shift = nav::DragShift(centre, centre + offset * (zoomed / scale - 1.0), GetPixelsPerUnit());
    display_->SetViewPoint(display_->GetViewPointMember() - display_->GetOwnViewMatrix() * shift);
  }
  Zoom(out);
  SetRecordFromView();
}

void BenchWindow::Rotate(const matrix& turn) {
  if (!IsReady()) return;
  // The turn is in the view's own axes (those of the followed object when it follows one).
  display_->SetViewMatrix(display_->GetOwnViewMatrix() * turn);
  SetRecordFromView();
  ShowView(true);
}

void BenchWindow::Shift(const vector3& viewVector) {
  if (!IsReady()) return;
  display_->SetViewPoint(display_->GetViewPointMember() - display_->GetOwnViewMatrix() * viewVector);
  SetRecordFromView();
  ShowView(false);
}

void BenchWindow::ResetShift() {
  display_->SetViewPoint(vector3());
  Shift(vector3());
}

void BenchWindow::ResetRotation() {
  display_->SetViewMatrix(matrix::Identity());
  if (!IsReady()) return;
  SetRecordFromView();
  ShowView(true);
}

void BenchWindow::FitScene(bool refresh) {
  display_->FitToScene();
  // Arrows (vectors, axes) are drawn at a length that follows the zoom, and the scene's box was taken
  // with their former length: the box is taken again with the lengths of the new zoom until the zoom
  // settles (each pass shrinks the arrows' part of the box by their share of the zoom).
  for (int pass = 0; pass < 4 && display_->GetCanvas().IsReady(); ++pass) {
    const double before = display_->GetZoom();
    display_->RebuildScene(false);
    display_->FitToScene();
    if (std::fabs(display_->GetZoom() - before) <= 1e-3 * before) break;
  }
  const SIZE s = GetClientSize();
  CalcPixelStep(s.cx, s.cy);
  if (refresh) ShowView(true);
  if (!(recordApplied_ && !refresh)) SetRecordFromView();
}

void BenchWindow::CalcPixelStep(int width, int height) {
  if (width == 0 && height == 0) return;
  // The visible world size along the longer side of the picture.
  const double ppu = GetPixelsPerUnit();
  const int pixels = height < width ? width : height;
  if (!(ppu > 0) || pixels <= 0) return;
  pixelStep_ = nav::PixelStep(pixels / ppu, pixels, 1.0);
}

void BenchWindow::AlignToNearestAxis() {
  matrix turn = matrix::Identity();
  if (nav::AlignToNearestAxisTurn(GetOrientation(), turn)) Rotate(turn);
}

bool BenchWindow::ApplyViewRecord(const ViewRecord& record, int* status, bool force) {
  int s = 0;
  if (!record.name.IsEmpty() && (record.name != record_.name || force)) {
    // The view may be named after a local system of the shown assembly; another object or none is
    // reported, and the record's scale and target serve.
    mvkPassport* found = shown_ ? shown_->FindChild(record.name) : nullptr;
    if (!found) s = 1;
    else if (found->GetType(false) != kLocalSystemType) s = 2;
  }
  display_->SetZoom(record.scale);
  display_->SetViewPoint(record.target);
  display_->SetViewMatrix(matrix::Identity());
  Rotate(REPundo(record.rotation));
  // A zoom by the factor 1 recomputes everything that follows the scale.
  const double factor = zoomFactor_;
  zoomFactor_ = 1.0;
  Zoom(true);
  zoomFactor_ = factor;
  record_ = record;
  record_.valid = true;
  recordApplied_ = true;
  if (status) *status = s;
  return s == 0;
}

void BenchWindow::ReapplyViewRecord() {
  const ViewRecord copy = record_;
  ApplyViewRecord(copy, nullptr, true);
}

// ---- mouse navigation

void BenchWindow::TrackNavigation(const vector3& point) {
  switch (GetMode()) {
    case kShift:
      if (navState_ == kIdle) {
        anchor_ = point;
        navState_ = kPanAnchor;
      } else if (navState_ == kPanning || navState_ == kPanAnchor) {
        ZoomToRect(anchor_, point, 0.0);
        navState_ = kPanning;
        anchor_ = point;
      }
      break;
    case kZoomIn:
    case kZoomOut:
      if (navState_ == kIdle) {
        anchor_ = point;
        navState_ = kRubberBand;
      } else if (navState_ == kRubberBand) {
        TrackRubberBand(point);
      }
      break;
    case kRotate: {
      if (navState_ == kIdle) {
        anchor_ = point;
        navState_ = kRotating;
        break;
      }
      if (navState_ != kRotating) break;
      const SIZE s = GetClientSize();
      matrix turn;
      if (!nav::TrackballTurn(anchor_, point, s.cx, s.cy, turn)) {
        navState_ = kIdle;
        break;
      }
      Rotate(turn);
      anchor_ = point;
      break;
    }
    default:
      break;
  }
}

void BenchWindow::TrackRubberBand(const vector3& point) {
  if (navState_ != kRubberBand) return;
  const int dx = static_cast<int>(point.x - anchor_.x), dy = static_cast<int>(point.y - anchor_.y);
  if (std::abs(dx) > nav::kRubberBandMinimum && std::abs(dy) > nav::kRubberBandMinimum) {
    band_ = RECT{static_cast<LONG>(std::min(point.x, anchor_.x)), static_cast<LONG>(std::min(point.y, anchor_.y)),
                 static_cast<LONG>(std::max(point.x, anchor_.x)), static_cast<LONG>(std::max(point.y, anchor_.y))};
    hasBand_ = true;
    display_->GetCanvas().GetSurface().ShowBand(&band_);
  } else {
    DestroyBand();
  }
}

void BenchWindow::DestroyBand() {
  if (hasBand_) display_->GetCanvas().GetSurface().ShowBand(nullptr);
  hasBand_ = false;
  band_ = RECT{};
}

void BenchWindow::ZoomToRubberBand() {
  if (!hasBand_) {
    Zoom(GetMode() == kZoomOut);
    return;
  }
  const SIZE s = GetClientSize();
  const vector3 p1((band_.left + band_.right) / 2.0, (band_.top + band_.bottom) / 2.0, 0.0);
  const vector3 p2(s.cx / 2.0, s.cy / 2.0, 0.0);
  const double hw = (band_.right - band_.left) / 2.0, hh = (band_.bottom - band_.top) / 2.0;
  double factor = zoomFactor_;
  if (hw != 0 && hh != 0) {
    const double ppu = GetPixelsPerUnit();
    double k, length;
    if (hw < hh) {
      k = s.cy < s.cx ? 1.0 : static_cast<double>(s.cx) / s.cy;
      length = k * hh / ppu;
    } else {
      k = s.cx < s.cy ? 1.0 : static_cast<double>(s.cy) / s.cx;
      length = k * hw / ppu;
    }
    factor = length / GetScale();
  }
  ZoomToRect(p1, p2, factor);
  DestroyBand();
}

void BenchWindow::ZoomToRect(vector3 from, vector3 to, double factor) {
  const int mode = GetMode();
  if (mode == kZoomOut) std::swap(from, to);
  const vector3 shift = nav::DragShift(from, to, GetPixelsPerUnit());
  if (to.x == from.x && to.y == from.y) return;
  if (std::fabs(factor) <= GetGeomZERO()) {
    Shift(shift);
    return;
  }
  const double remembered = zoomFactor_;
  zoomFactor_ = factor;
  if (mode == kZoomIn) {
    display_->SetViewPoint(display_->GetViewPointMember() - display_->GetOwnViewMatrix() * shift);
    Zoom(hasBand_);
  } else {
    display_->SetViewPoint(display_->GetViewPointMember() - display_->GetOwnViewMatrix() * (shift / factor));
    Zoom(!hasBand_);
  }
  zoomFactor_ = remembered;
  SetRecordFromView();
}

void BenchWindow::EndNavigation(bool escape) {
  if (KeyHeld(VK_SHIFT) && navState_ == kPanAnchor) {
    const SIZE s = GetClientSize();
    ZoomToRect(anchor_, vector3(s.cx / 2.0, s.cy / 2.0, 0.0), 0.0);
  } else if (navState_ == kRubberBand) {
    if (escape) DestroyBand();
    else ZoomToRubberBand();
  }
  navState_ = kIdle;
  navigating_ = false;
}

// ---- picking

void BenchWindow::ClosePicker() { picker_.reset(); }

mvkImage* BenchWindow::GetHighlighted() const { return display_->GetHighlighted(); }

void BenchWindow::Highlight(mvkImage* object) {
  if (display_->GetHighlighted() == object) return;
  display_->SetHighlighted(object);
  if (IsReady()) ShowView(false);
}

bool BenchWindow::IsObjectShown(mvkPassport* object) {
  if (!object || !shown_) return false;
  if (object->IsKindOf(1))
    if (mvkImage* image = object->GetImage(); image && image->IsHidden()) return false;
  if (object == shown_) return true;
  return shown_->Contains(object, false);
}

void BenchWindow::StartPick(int x, int y, int wanted, bool showPanel) {
  // While the object editor waits for a parameter, only objects of its kind made before the edited one.
  const int limit = IsAwaitingPick() ? GetPickNumberLimit() : -1;
  if (IsAwaitingPick()) wanted = GetNextParameterKind();
  picker_ = std::make_unique<ViewPicker>(*this, wanted, x, y, limit, showPanel);
  announce_ = true;
  if (!picker_->GetCurrent()) {
    picker_.reset();
    return;
  }
  picker_->Follow();
}

void BenchWindow::Announce(mvkImage* object) {
  if (!object || object == static_cast<mvkPassport*>(shown_)) return;
  // Every view picking a base system hears of the pick.
  for (BenchWindow* b : Benches()) b->tools_->OnPicked(object);
  if (kvShell) kvShell->PostAll(kPickedObject, reinterpret_cast<WPARAM>(window_), reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(object)));
  if (StatusLine* status = GetStatusLineObject()) status->SetText(PickedName(object), false);
}

LRESULT BenchWindow::OnLeftDown(int x, int y) {
  if (closed_) return 0;
  lastMouse_ = POINT{x, y};
  int mode = GetMode();
  if (mode == kNoTool) {
    HWND client = kvShell ? kvShell->GetClient() : nullptr;
    HWND active = client ? reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    if (active && active != window_) return 0;
    mode = kSelect;
  }
  if (mode == kRotate || mode == kShift || mode == kZoomIn || mode == kZoomOut) {
    navigating_ = true;
    TrackNavigation(vector3(x, y, 0));
    return 0;
  }
  if (mode == kPlacePoint) {
    placePending_ = true;
    return 0;
  }
  if (mode == kBodyChoice) {
    // The body under the cursor, chosen at the release, shows its forces (or the object a dialog waits
    // for).
    ClosePicker();
    if (shown_) StartPick(x, y, pickKind_ ? pickKind_ : velto::kinds::kBodyType, true);
    return 0;
  }
  if (picker_ && picker_->GetCurrent() && IsAwaitingPick() &&
      picker_->GetCurrent()->GetType(false) != GetNextParameterKind())
    ClosePicker();
  if (!picker_) {
    if (!shown_) return 0;
    StartPick(x, y, 0, true);
  } else {
    picker_->Follow();
  }
  if (picker_ && picker_->GetCurrent()) return 0;
  lastMouse_ = POINT{x, y};
  ClosePicker();
  return 0;
}

LRESULT BenchWindow::OnMouseMove(int x, int y, WPARAM keys) {
  if (closed_) return 0;
  // Back over the picture: the coordinate window's pad goes.
  if (coord_ && coord_->GetPad()) coord_->DestroyPads();
  if ((keys & MK_LBUTTON) && picker_ && !dragTimer_ && CanDragObject(picker_->GetCurrent()) &&
      (std::abs(x - lastMouse_.x) > kDragThreshold || std::abs(y - lastMouse_.y) > kDragThreshold)) {
    // The drag begins: the undo archive keeps the object as it was.
    EditArchive::Of(GetManager()->GetProject())->Push(picker_->GetCurrent());
    dragTimer_ = kDragTimer;
    dragging_ = true;
    SetTimer(window_, kDragTimer, kDragPeriod, nullptr);
    return 0;
  }
  if ((keys & MK_LBUTTON) && navigating_) {
    TrackNavigation(vector3(x, y, 0));
    return 0;
  }
  if (!(keys & MK_LBUTTON) && picker_ &&
      (std::abs(x - lastMouse_.x) > kPanelSlack || std::abs(y - lastMouse_.y) > kPanelSlack))
    ClosePicker();
  return 0;
}

LRESULT BenchWindow::OnLeftUp(int x, int y) {
  if (closed_) return 1;
  if (const int mode = GetMode(); mode == kShift || mode == kZoomIn || mode == kZoomOut) {
    // Wait one double-click time: a second click then acts instead.
    releasePending_ = true;
    pendingRelease_ = POINT{x, y};
    SetTimer(window_, kReleaseTimer, kDoubleClickWait, nullptr);
    return 1;
  }
  HandleRelease(x, y);
  return 1;
}

void BenchWindow::HandleRelease(int x, int y) {
  if (placePending_) {
    placePending_ = false;
    if (GetMode() == kPlacePoint) tools_->CreatePointAt(x, y);
    return;
  }
  if (dragTimer_) EndDrag(x, y);
  if (navigating_) {
    EndNavigation(false);
  } else if (GetHighlighted() && !picker_) {
    if (kvShell) kvShell->PostAll(kHighlightCleared, reinterpret_cast<WPARAM>(window_), 0);
  }
  if (picker_ && picker_->GetCurrent() && GetMode() == kBodyChoice) {
    mvkImage* chosen = picker_->GetCurrent();
    ClosePicker();
    // A body opens its force dialog; anything else is a pick (a reduction point for that dialog).
    if (chosen->GetType(false) == velto::kinds::kBodyType && forces_) forces_->OpenDialog(chosen);
    else Announce(chosen);
    return;
  }
  if (picker_ && picker_->GetCurrent()) {
    mvkImage* chosen = picker_->GetCurrent();
    if (announce_ && chosen != static_cast<mvkPassport*>(shown_)) {
      Announce(chosen);
      ClosePicker();
    } else {
      picker_->MoveTo(x, y);
    }
  }
}

LRESULT BenchWindow::OnLeftDoubleClick(int, int) {
  if (closed_) return 1;
  KillTimer(window_, kReleaseTimer);
  releasePending_ = false;
  navigating_ = false;
  navState_ = kIdle;
  DestroyBand();
  switch (GetMode()) {
    case kRotate: AlignToNearestAxis(); break;
    case kShift: ResetShift(); break;
    case kZoomIn:
    case kZoomOut: FitScene(true); break;
    default: break;
  }
  return 1;
}

LRESULT BenchWindow::OnKeyDown(WPARAM key) {
  if (key == VK_ESCAPE && navigating_) {
    EndNavigation(true);
  } else if (key == VK_ESCAPE && fullScreen_) {
    // Esc only puts the full-screen view aside.
    ShowWindow(window_, SW_MINIMIZE);
    return 0;
  }
  if (key == VK_F9 && !fullScreen_) FullScreen();
  if (key == VK_F8) StereoFullScreen();
  if (key == VK_F4 && fullScreen_) {
    // The group display attributes' dialog cannot stand over a window that covers the screen: the view
    // steps aside while the dialog is open and comes back after it.
    ShowWindow(window_, SW_MINIMIZE);
    EditGroupAttributes();
    if (IsWindow(window_)) ShowWindow(window_, SW_RESTORE);
    return 0;
  }
  if (key == VK_INSERT && KeyHeld(VK_CONTROL)) CopyViewPicture(*this);
  return 0;
}

LRESULT BenchWindow::OnKeyUp(WPARAM key) {
  if (closed_) return 0;
  const bool ctrl = KeyHeld(VK_CONTROL), shift = KeyHeld(VK_SHIFT);
  if (picker_) {
    if (key == VK_RETURN) {
      mvkImage* chosen = picker_->GetCurrent();
      if (announce_) Announce(chosen);
      ClosePicker();
      return 0;
    }
    if (key == VK_TAB) {
      shift ? picker_->Prev() : picker_->Next();
      picker_->Follow();
      return 0;
    }
  } else if (key == VK_TAB && shown_) {
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(window_, &p);
    StartPick(p.x, p.y - GetPictureTop(), 0, true);
    return 0;
  }
  if (ctrl && (key == 'Z' || key == 'Y')) OnCommand(key == 'Z' ? kCmdUndo : kCmdRedo);
  return 0;
}

LRESULT BenchWindow::OnWheel(WPARAM wParam, int x, int y) {
  const WORD keys = LOWORD(wParam);
  if (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL)) return 0;
  const auto delta = static_cast<short>(HIWORD(wParam));
  if (delta == 0) return 0;
  // Forward (away from the user) brings the model nearer; the point under the cursor stays where it is.
  ZoomAbout(x, y, delta < 0);
  return 0;
}

LRESULT BenchWindow::OnRightDown(int x, int y) {
  if (!shown_ || closed_) return 0;
  if (navigating_) return 1;
  // The object of an open picking panel, else the highlighted object, else the object under the cursor
  // shows its context menu; on empty space the view's settings open.
  mvkPassport* object = picker_ ? static_cast<mvkPassport*>(picker_->GetCurrent()) : nullptr;
  ClosePicker();
  if (!object) object = GetHighlighted();
  if (!object && !flexBody_) {
    // The nearest candidate of the project's own: the program's system objects (the project's axes)
    // give way to what lies under or behind them.
    ViewPicker pick(*this, 0, x, y, -1, false);
    for (mvkImage* candidate : pick.GetCandidates())
      if (candidate && !candidate->IsFlag4()) {
        object = candidate;
        break;
      }
    if (!object) object = pick.GetCurrent();
  }
  if (object) {
    ShowObjectPopupMenu(object, "bench");
    return 1;
  }
  EditSettings();
  return 1;
}

LRESULT BenchWindow::OnCommand(UINT id) {
  project* p = HasProject() ? GetManager()->GetProject() : nullptr;
  switch (id) {
    case kCmdCopyPicture:
      CopyViewPicture(*this);
      return 1;
    case kCmdFit:
      FitScene(true);
      return 1;
    case kCmdGrid:
      tools_->ToggleGrid();
      if (bar_) bar_->Update();
      Redraw();
      return 1;
    case kCmdSnap:
      tools_->ToggleSnap();
      return 1;
    case kCmdCloseView:
      if (fullScreen_) PostMessage(window_, WM_CLOSE, 0, 0);
      else CloseChildWindow(window_, WM_COMMAND, 0, 0);
      return 1;
    case kCmdFullScreen:
      if (!fullScreen_) FullScreen();
      return 1;
    case kCmdStereo:
      StereoFullScreen();
      return 1;
    case kCmdSettings:
      EditSettings();
      return 1;
    case kCmdGridSettings:
      // The settings opened at their grid page.
      velto::render::sheet::SetRememberedPage(velto::render::kGridPage);
      EditSettings();
      return 1;
    case kCmdAssembly:
      ChooseAssembly();
      return 1;
    case kCmdToolBar:
      SwitchToolBar();
      return 1;
    case kCmdTopView:
      SwitchTopView();
      return 1;
    case kCmdEditGroups:
      EditGroupAttributes();
      return 1;
    case kCmdGroupsInEffect:
      SetGroupAttributesInEffect(!groups_.inEffect);
      return 1;
    case kCmdCoordWindow:
      SwitchCoordinateWindow();
      return 1;
    case kCmdConsole:
      SwitchConsole();
      return 1;
    case kCmdCoordinateBar:
      if (display_->GetCamera()) return 1;
      tools_->ToggleBar();
      Layout();
      if (IsReady()) Redraw();
      return 1;
    case kCmdRecord:
      // Stops a running film, else starts one (asking for its file when it has none).
      if (video_ && video_->IsRecording()) {
        video_->Stop();
        playbackFrame_ = -1;
        SetFilmFrame(false);
      } else if (!video_ && RefuseFilmBesideRealTime()) {
        return 1;
      } else {
        playbackFrame_ = -1;
        if (GetVideo().Start()) SetFilmFrame(true);
      }
      return 1;
    case kCmdFrameSequence:
      ToggleFrameSequence(*this);
      return 1;
    case kCmdRecordSettings:
      if (!video_ && RefuseFilmBesideRealTime()) return 1;
      if (!GetVideo().IsRecording()) video_->Setup();
      return 1;
    case kCmdUndo:
      if (p) EditArchive::Of(p)->Undo();
      return 1;
    case kCmdRedo:
      if (p) EditArchive::Of(p)->Redo();
      return 1;
    case kCmdLevel:
      AlignToNearestAxis();
      return 1;
    default:
      return 0;
  }
}

// ---- dragging

bool BenchWindow::CanDragObject(mvkImage* object) {
  if (!object || !object->IsMovable() || object->IsFlag4() || !HasProject()) return false;
  project* p = GetManager()->GetProject();
  if (!shown_ || shown_ != p->GetRoot() || !shown_->Contains(object, true)) return false;
  return !GetManager()->IsProjectBusy();
}

void BenchWindow::DragStep() {
  static bool inStep = false;
  if (inStep || !dragTimer_) return;
  inStep = true;
  POINT c{};
  GetCursorPos(&c);
  ScreenToClient(window_, &c);
  c.y -= GetPictureTop();
  if (picker_ && picker_->GetCurrent() &&
      (std::abs(c.x - lastMouse_.x) >= kDragThreshold || std::abs(c.y - lastMouse_.y) >= kDragThreshold)) {
    g_objectMoved = true;
    MoveObjectToCursor(picker_->GetCurrent(), c.x, c.y);
    dragging_ = false;
  }
  inStep = false;
}

void BenchWindow::EndDrag(int x, int y) {
  KillTimer(window_, dragTimer_);
  dragTimer_ = 0;
  dragging_ = false;
  mvkImage* object = picker_ ? picker_->GetCurrent() : nullptr;
  project* p = HasProject() ? GetManager()->GetProject() : nullptr;
  if (object && g_objectMoved) {
    g_objectMoved = false;
    MoveObjectToCursor(object, x, y);
    // The values the drag made stay as the user's own: a later drag's snapshot may record them.
    saList<mvkPassport> none;
    object->Travel(none);
  } else if (object && p) {
    // A drag that moved nothing takes back the snapshot its start recorded (older ones stay).
    EditArchive::Of(p)->DropLastEntryOf(object);
  }
  g_objectMoved = false;
  if (kvShell && object)
    kvShell->SendAll(kObjectChanged, reinterpret_cast<WPARAM>(window_), reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(object)));
  announce_ = false;
}

bool BenchWindow::MoveObjectToCursor(mvkImage* object, int x, int y) {
  if (!object || !HasProject()) return false;
  project* p = GetManager()->GetProject();
  assembly* root = p->GetRoot();
  g_moveInProgress = true;
  announce_ = false;
  const matrix o = GetOrientation();
  // The cursor's world point and the plane through the object's point parallel to the picture.
  const vector3 cursor = o * PixelToView(x, y);
  const vector3 normal = o.GetCol(2);
  vector3 kept;
  object->GetScreenPoint(kept);
  const vector3 at = o * kept;
  const vector3 c = cursor + normal * VxV(at - cursor, normal);
  mvkValue* made[3];
  saList<mvkPassport> list;
  for (int i = 0; i < 3; ++i) {
    auto* v = new mvkValue();
    v->SetOwner(root);
    v->SetRawValue(c[i]);
    char text[32];
    std::snprintf(text, sizeof text, "%12.4e", c[i]);
    v->SetText(kvstring(text));
    v->Build();
    p->Insert(v);
    if (g_objectMoved) mvkPassport::MarkSystem(v);
    made[i] = v;
    list.AppendAtEnd(v);
  }
  // The length and angle factors of the view's coordinates (no display units here: 1), no base node,
  // and whether the drag goes on.
  mvkValue length, angleFactor, draggingNumber;
  length.SetRawValue(1.0);
  angleFactor.SetRawValue(1.0);
  draggingNumber.SetRawValue(dragging_ ? 1.0 : 0.0);
  length.Build();
  angleFactor.Build();
  draggingNumber.Build();
  list.AppendAtEnd(&length);
  list.AppendAtEnd(&angleFactor);
  list.AppendAtEnd(&draggingNumber);
  const bool accepted = object->Travel(list);
  if (accepted) {
    object->RebuildPrimitives();
    lastMouse_ = POINT{x, y};
    if (picker_) picker_->MoveTo(x, y);
    GetManager()->SetModified(true);
    if (g_objectMoved && kvShell)
      kvShell->SendAll(kObjectMoved, reinterpret_cast<WPARAM>(window_), reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(object)));
    if (picker_) picker_->ShowCoordinates();
    ShowView(false);
  } else {
    for (mvkValue* v : made)
      if (p->Contains(v)) p->Remove(v);
    object->Propagate(true, false);
    if (!g_objectMoved) {
      saList<mvkPassport> none;
      object->Travel(none);
    }
  }
  g_moveInProgress = false;
  return accepted;
}

// ---- messages

LRESULT BenchWindow::OnSize() {
  Layout();
  // The widget follows the window's size with Qt's own resize; draw once it has it.
  SetTimer(window_, kReadyTimer, 30, nullptr);
  return 0;
}

std::chrono::milliseconds& BenchWindow::LiveDrawInterval() {
  static std::chrono::milliseconds interval{16};
  return interval;
}

bool BenchWindow::SkipsLiveStep(UINT message) {
  if (message != kOutputStep && message != kModelTime) return false;
  manager* m = GetManager();
  if (!m || m->IsJournalView()) return false;
  // A film, a frame sequence, the real-time display and a view without a drawing interval take every
  // step: the run is asked for the next.
  const std::chrono::milliseconds interval = LiveDrawInterval();
  camera* c = display_->GetCamera();
  if ((video_ && video_->IsRecording()) || (c && c->IsSequenceOn()) || TimeMachine::Instance() || interval.count() <= 0) {
    WishNextOutputStep();
    return false;
  }
  if (std::chrono::steady_clock::now() - lastLiveDraw_ >= interval) return false;
  // The latest state is drawn when no other step came meanwhile.
  if (!livePending_) {
    livePending_ = true;
    SetTimer(window_, kLiveTimer, static_cast<UINT>(interval.count()), nullptr);
  }
  return true;
}

LRESULT BenchWindow::OnTimer(UINT_PTR id) {
  if (id == kLiveTimer) {
    KillTimer(window_, kLiveTimer);
    if (livePending_) {
      livePending_ = false;
      Redraw();
      lastLiveDraw_ = std::chrono::steady_clock::now();
    }
    return 0;
  }
  if (id == kDragTimer) {
    DragStep();
    return 0;
  }
  if (id == kReleaseTimer) {
    KillTimer(window_, kReleaseTimer);
    if (releasePending_) {
      releasePending_ = false;
      HandleRelease(pendingRelease_.x, pendingRelease_.y);
    }
    return 0;
  }
  if (id != kReadyTimer) return 0;
  if (!display_->GetCanvas().IsReady()) {
    // A canvas that will never draw (no OpenGL on this display) is not waited for any longer.
    if (!display_->GetCanvas().CanBecomeReady()) KillTimer(window_, kReadyTimer);
    return 0;
  }
  KillTimer(window_, kReadyTimer);
  const SIZE s = GetClientSize();
  CalcPixelStep(s.cx, s.cy);
  Redraw();
  return 0;
}

void BenchWindow::FeedFilm(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!video_->IsRecording()) {
    // A film that stopped itself (a failed write, its size limit) gives the frame its boxes back.
    if (filmFrame_) SetFilmFrame(false);
    return;
  }
  // Positions shown without a new step count only when the project shows a journal.
  if (message == kFrameShown && !(GetManager() && GetManager()->IsJournalView())) return;
  if (message == kOutputStep && lParam == 0) {
    // A played step without a time of its own: the film counts the steps from the first one played.
    playbackFrame_ = playbackFrame_ == -1 ? static_cast<int>(wParam) : playbackFrame_ + 1;
    video_->OnStep(message, playbackFrame_, false);
  } else {
    video_->OnStep(message, velto::kernel_link::GetModelTime(), true);
  }
  if (!video_->IsRecording() && filmFrame_) SetFilmFrame(false);
}

void BenchWindow::SetFilmFrame(bool recording) {
  if (fullScreen_) return;
  filmFrame_ = recording;
  // While a film records, the frame can be neither minimised nor maximised (nor sized), so that every
  // picture of the film has one size; a camera view has no maximise box.
  LONG_PTR style = GetWindowLongPtr(window_, GWL_STYLE);
  const LONG_PTR boxes = display_->GetCamera() ? WS_MINIMIZEBOX : (WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  style = recording ? (style & ~static_cast<LONG_PTR>(WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) : (style | boxes);
  SetWindowLongPtr(window_, GWL_STYLE, style);
  SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

mvkVideo& BenchWindow::GetVideo() {
  if (!video_) {
    velto::render::Display3D* d = display_.get();
    video_ = std::make_unique<mvkVideo>(window_, [d](int& w, int& h, std::vector<std::uint8_t>& rgb) {
      return d->GetCanvas().GetSurface().ReadPicture(w, h, rgb);
    });
  }
  return *video_;
}

LRESULT BenchWindow::OnModel(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = HandleModel(message, wParam, lParam);
  // The tool bar re-evaluates its buttons after each message of the model, as after the user's: the end
  // of research takes the body-force buttons and their mode away, the end of a run gives them.
  if (bar_ && HasProject()) bar_->Update();
  return result;
}

bool BenchWindow::ShowsLiveState() const {
  manager* m = GetManager();
  return liveStateDrawn_ && m && !m->IsJournalView() && velto::kernel_link::GetStateNumber() == liveStateNumber_ &&
         velto::kernel_link::GetModelTime() == liveStateTime_;
}

LRESULT BenchWindow::HandleModel(UINT message, WPARAM wParam, LPARAM lParam) {
  if (closed_) return 0;
  // Whatever else the project tells may change the picture.
  if (message != kModelTime && message != kOutputStep && message != kFrameShown) liveStateDrawn_ = false;
  auto* object = reinterpret_cast<mvkPassport*>(lParam);
  switch (message) {
    case kProjectCloses:
      groups_.Reset();
      if (forces_) forces_->RemoveAll();
      Close();
      break;
    case kProjectLoading:
      // A camera view goes with the camera; a project view stays, empty, until the project is there.
      if (display_->GetCamera()) {
        if (forces_) forces_->RemoveAll();
        Close();
        break;
      }
      ClosePicker();
      display_->ClearScene();
      display_->SetHighlighted(nullptr);
      if (top_) top_->TakeScene();
      shown_ = nullptr;
      groups_.Reset();
      break;
    case kProjectOpened: {
      if (!HasProject()) break;
      project* p = GetManager()->GetProject();
      if (!p->GetRoot()) break;
      if (wParam == 0) display_->SetViewMatrix(matrix::Identity());
      tools_->Reset();
      // The assembly chosen before, when the project still has it.
      assembly* chosen = shownName_.IsEmpty() ? nullptr : FindAssemblyByName(p->GetRoot(), shownName_);
      // The view goes back to what its record holds (the fit of the new scene would replace it).
      const ViewRecord kept = record_;
      ShowAssembly(chosen ? chosen : p->GetRoot());
      if (kept.valid) ApplyViewRecord(kept, nullptr, true);
      break;
    }
    case kResearchBegins:
      // A view that animates a flexible body gives way to the run.
      if (flexBody_ && HasCompanions()) {
        CloseCompanions();
        if (kvShell && kvShell->GetClient()) PostMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(window_), 0);
        break;
      }
      [[fallthrough]];
    case kResearchEnds:
    case kJournalChanged:
      if (message != kResearchBegins && forces_) forces_->RemoveAll();
      display_->RebuildPrimitives();
      Rebuild(false);
      break;
    case kModelTime:
    case kFrameShown:
    case kOutputStep:
      if (SkipsLiveStep(message)) break;
      if (message == kFrameShown || !ShowsLiveState()) Redraw();
      if (message != kFrameShown) {
        lastLiveDraw_ = std::chrono::steady_clock::now();
        livePending_ = false;
        KillTimer(window_, kLiveTimer);
      }
      if (video_) FeedFilm(message, wParam, lParam);
      FeedFrameSequence(*this);
      break;
    case kPickedObject:
      // An object picked anywhere (a tree, an object menu) is the base system a view is picking.
      tools_->OnPicked(object);
      break;
    case kObjectRemoved:
      tools_->OnObjectRemoved(object);
      groups_.RemoveObject(object);
      if (forces_) forces_->OnObjectRemoved(object);
      if (object) {
        if (GetHighlighted() && static_cast<mvkPassport*>(GetHighlighted()) == object) display_->SetHighlighted(nullptr);
        if (picker_) ClosePicker();
        // The object goes: the view must not draw it any more.
        if (object->IsKindOf(1))
          if (mvkImage* image = object->GetImage()) {
            display_->RemoveObject(image);
            if (top_) top_->GetDisplay().RemoveObject(image);
          }
      }
      break;
    case kObjectChanged:
    case kObjectRebuilt:
    case kObjectMoved:
    case kManyChanged: {
      if (reinterpret_cast<HWND>(wParam) == window_ && wParam != 0) break;
      bool rebuild = !object || message == kManyChanged || object->GetType(false) == kAssemblyType ||
                     object->GetType(false) == kGroupType;
      if (!rebuild && (object->IsKindOf(1) || object->GetType(false) == kFlagType)) {
        const bool contains = object->IsKindOf(1) && display_->Contains(object);
        rebuild = object->GetType(false) == kFlagType || IsObjectShown(object) != contains ||
                  (object->GetContainer() && contains);
      }
      if (rebuild) {
        Rebuild(false);
      } else {
        display_->RebuildPrimitives();
        Redraw();
      }
      break;
    }
    case kEditorClosed:
      // The kind a dialog or the editor waits for a pick of (lParam -1; 0: the pick ended).
      if (lParam == -1) pickKind_ = static_cast<int>(wParam);
      Rebuild(false);
      break;
    case kHighlight:
    case kHighlightCleared: {
      if (!HasProject()) break;
      if (!KeyHeld(VK_CONTROL) && reinterpret_cast<HWND>(wParam) != window_ && !GetHighlighted()) break;
      if (message == kHighlightCleared) {
        Highlight(nullptr);
        break;
      }
      mvkPassport* o = object ? object->Dereference() : nullptr;
      if (o && o->HasReferent())
        if (mvkPassport* referent = o->GetSemantic(true)) o = referent;
      if (!o) {
        Highlight(nullptr);
      } else if (o->GetType(false) == kAssemblyType) {
        display_->SetHighlighted(nullptr);
      } else if (o->IsKindOf(1) && IsObjectShown(o)) {
        Highlight(o->GetImage());
      } else {
        Highlight(nullptr);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

void BenchWindow::EditSettings() {
  const auto& editor = velto::render::DisplaySettingsEditor();
  if (editor && editor(*display_)) Redraw();
}

}  // namespace velto::ui
