#include "ui/BenchWindow.h"

#include "model/ImageLeast.h"
#include "model/Manager.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/AssemblyLeast.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "render/DisplaySettingsSheet.h"

#include <algorithm>
#include <vector>

namespace velto::ui {

namespace {

constexpr int kAssemblyType = 102;
constexpr UINT_PTR kReadyTimer = 1;
// Broadcasts of the model and of runs (see the message numbers of the program's broadcasts).
constexpr UINT kProjectCloses = 6026;
constexpr UINT kObjectCreated = 6036, kObjectChanged = 6037, kObjectRemoved = 6041, kResearchBegins = 6027,
               kResearchEnds = 6025, kModelTime = 6030, kOutputStep = 6033, kProjectChanged = 6039;

std::vector<BenchWindow*>& Benches() {
  static std::vector<BenchWindow*> benches;
  return benches;
}

BenchWindow* Of(HWND hwnd) { return dynamic_cast<BenchWindow*>(GetWindowObject(hwnd)); }

LRESULT OnActivate(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  if (!kvShell) return 0;
  if (reinterpret_cast<HWND>(wParam) == hwnd) kvShell->SetFrameMenu();
  if (reinterpret_cast<HWND>(lParam) == hwnd) kvShell->SetKindMenu("bench");
  return 0;
}

LRESULT OnDestroy(HWND hwnd, UINT, WPARAM, LPARAM) {
  if (kvWindow* object = GetWindowObject(hwnd)) {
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

LRESULT OnModelMessage(HWND hwnd, UINT message, WPARAM, LPARAM) {
  BenchWindow* b = Of(hwnd);
  return b ? b->OnModel(message) : 0;
}

LRESULT OnPaint(HWND hwnd, UINT, WPARAM, LPARAM) {
  if (BenchWindow* b = Of(hwnd); b && !b->HasPicture()) b->Redraw();
  return 0;
}

// The right mouse button opens the view's display settings.
LRESULT OnRightButton(HWND hwnd, UINT, WPARAM, LPARAM) {
  if (BenchWindow* b = Of(hwnd)) b->EditSettings();
  return 0;
}

const MessageWorker kBenchTable[] = {
    {WM_MDIACTIVATE, OnActivate},
    {WM_DESTROY, OnDestroy},
    {WM_SIZE, OnSizeMessage},
    {WM_TIMER, OnTimerMessage},
    {WM_PAINT, OnPaint},
    {WM_RBUTTONUP, OnRightButton},
    {kProjectCloses, OnModelMessage},
    {kObjectCreated, OnModelMessage},
    {kObjectChanged, OnModelMessage},
    {kObjectRemoved, OnModelMessage},
    {kResearchBegins, OnModelMessage},
    {kResearchEnds, OnModelMessage},
    {kModelTime, OnModelMessage},
    {kOutputStep, OnModelMessage},
    {kProjectChanged, OnModelMessage},
    {0, nullptr},
};

}  // namespace

const MessageWorker* BenchWindow::KindTable() { return kBenchTable; }

BenchWindow* BenchWindow::Find(manager* m) {
  for (BenchWindow* b : Benches())
    if (b->GetManager() == m && !b->closed_) return b;
  return nullptr;
}

BenchWindow* BenchWindow::Open() {
  manager* m = GetCurrentManager();
  project* p = m ? m->GetProject() : nullptr;
  if (!kvShell || !p || !p->GetRoot()) return nullptr;
  if (BenchWindow* open = Find(m)) {
    if (HWND client = kvShell->GetClient()) SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(open->window_), 0);
    open->Rebuild(true);
    return open;
  }
  HWND client = kvShell->GetClient();
  if (!client) return nullptr;
  RECT area{};
  GetClientRect(client, &area);
  MDICREATESTRUCT mcs{};
  mcs.szClass = "bench";
  // The view is named after its project.
  const kvstring title = m->GetShortName().IsEmpty() ? p->GetRoot()->GetName() : m->GetShortName();
  mcs.szTitle = title.c_str();
  mcs.hOwner = kvShell->GetInstance();
  mcs.x = 0;
  mcs.y = 0;
  mcs.cx = std::max<LONG>(area.right * 7 / 10, 320);
  mcs.cy = std::max<LONG>(area.bottom * 7 / 10, 240);
  mcs.style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  HWND hwnd = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  if (!hwnd) return nullptr;
  SetWindowText(hwnd, title.c_str());
  auto* bench = new BenchWindow(hwnd);
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<kvWindow*>(bench)));
  ShowWindow(hwnd, SW_SHOW);
  bench->Rebuild(true);
  // The OpenGL widget gets its context once the window is on the screen: until then the picture waits.
  SetTimer(hwnd, kReadyTimer, 50, nullptr);
  return bench;
}

BenchWindow::BenchWindow(HWND window) : window_(window) {
  velto::render::QtGLSurface* surface = velto::render::QtGLSurface::ForWindow(window);
  display_ = std::make_unique<velto::render::Display3D>(std::unique_ptr<velto::render::GLSurface>(surface), 4);
  Benches().push_back(this);
}

BenchWindow::~BenchWindow() {
  auto& all = Benches();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  // The canvas's context goes with the window's widget; the display must not outlive it.
  display_.reset();
}

void BenchWindow::Collect(mvkImage* object) {
  if (!object) return;
  // An assembly draws nothing itself: its members are objects of the view.
  if (object->GetType(false) == kAssemblyType) {
    for (mvkPassport* c : velto::model::detail::Items(object->GetChildren()))
      if (c->IsKindOf(1)) Collect(c->GetImage());
    return;
  }
  display_->AddObject(object);
}

bool BenchWindow::HasProject() const {
  const auto& all = GetManagers();
  return !closed_ && std::find(all.begin(), all.end(), GetManager()) != all.end() && GetManager()->GetProject();
}

void BenchWindow::Close() {
  // The objects go with the project: the view forgets them at once and its window goes soon after.
  closed_ = true;
  display_->ClearScene();
  display_->SetHighlighted(nullptr);
  KillTimer(window_, kReadyTimer);
  if (kvShell && kvShell->GetClient()) PostMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(window_), 0);
}

void BenchWindow::Rebuild(bool fit) {
  display_->ClearScene();
  if (!HasProject()) return;
  manager* m = GetManager();
  project* p = m ? m->GetProject() : nullptr;
  if (p && p->GetRoot()) Collect(p->GetRoot()->GetImage());
  if (fit || !fitted_) {
    // The scene's box comes from its first build.
    display_->RebuildScene(false);
    if (display_->GetCanvas().IsReady()) {
      display_->FitToScene();
      fitted_ = true;
    }
  }
  Redraw();
}

void BenchWindow::Redraw() {
  if (!HasProject()) {
    if (!closed_) Close();
    return;
  }
  if (!display_->GetCanvas().IsReady()) return;
  if (!fitted_) {
    display_->RebuildScene(false);
    display_->FitToScene();
    fitted_ = true;
  }
  display_->BuildScene(true, false);
  display_->ShowScene();
  drawn_ = true;
  if (const auto& observe = DrawObserver()) observe(*this);
}

std::function<void(BenchWindow&)>& BenchWindow::DrawObserver() {
  static std::function<void(BenchWindow&)> observer;
  return observer;
}

LRESULT BenchWindow::OnSize() {
  // The widget follows the window's size with Qt's own resize; draw once it has it.
  SetTimer(window_, kReadyTimer, 30, nullptr);
  return 0;
}

LRESULT BenchWindow::OnTimer(UINT_PTR id) {
  if (id != kReadyTimer) return 0;
  if (!display_->GetCanvas().IsReady()) return 0;
  KillTimer(window_, kReadyTimer);
  Redraw();
  return 0;
}

LRESULT BenchWindow::OnModel(UINT message) {
  if (closed_) return 0;
  switch (message) {
    case kProjectCloses:
      Close();
      break;
    case kObjectCreated:
    case kObjectRemoved:
    case kProjectChanged:
      Rebuild(false);
      break;
    case kObjectChanged:
    case kResearchBegins:
    case kResearchEnds:
      display_->RebuildPrimitives();
      Redraw();
      break;
    case kOutputStep:
      Redraw();
      break;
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
