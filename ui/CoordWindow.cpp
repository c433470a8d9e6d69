#include "ui/CoordWindow.h"

#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "model/AssemblyLeast.h"
#include "model/FactoryProducts.h"
#include "model/Values.h"
#include "model/geometry/GeomPrimitives.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/GLSurface.h"
#include "render/QtGLSurface.h"
#include "ui/BenchBar.h"
#include "ui/BenchTools.h"
#include "ui/BenchWindow.h"
#include "ui/ViewConsole.h"

#include <cmath>
#include <vector>

namespace velto::ui {

namespace {

constexpr const char* kCoordClass = "mvkCoordWindow";
// The custom colour of the axes when the program has no "Coord" colour.
constexpr int kCoordFallbackColour = 6;
bool g_coordClassRegistered = false;
int g_coordWindows = 0;

// The axes model shared by every coordinate window: a node at the origin with its colour object.
struct CoordAxes {
  assembly* holder = nullptr;
  std::vector<mvkPassport*> values;
  mvkPointDef* origin = nullptr;
  mvkColorRGB* colour = nullptr;
  mvkNodePoint* node = nullptr;
  COLORREF shown = 0;
};
CoordAxes* g_coordAxes = nullptr;

// Every part of the model belongs to its assembly (a system object of no project).
void CoordAdopt(mvkPassport* part) {
  part->SetOwner(g_coordAxes->holder);
  part->SetContainer(g_coordAxes->holder);
  mvkPassport::MarkSystem(part);
}

mvkValue* CoordValue(double x) {
  auto* v = new mvkValue();
  CoordAdopt(v);
  v->SetRawValue(x);
  v->Build();
  return v;
}

COLORREF CoordColour() {
  const COLORREF c = GetWindowColor("Coord");
  if (c != static_cast<COLORREF>(-1)) return c;
  return static_cast<COLORREF>(CustomColor().GetColor(kCoordFallbackColour));
}

// The colour object takes the colour's three bytes.
void PaintCoordAxes(COLORREF c) {
  CoordAxes& a = *g_coordAxes;
  const int bytes[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
  for (int i = 0; i < 3; ++i) {
    mvkValue* v = CoordValue(bytes[i]);
    a.values.push_back(v);
    a.colour->SetParameter(static_cast<std::int16_t>(i), v, false);
  }
  a.colour->Build();
  a.node->Build();
  a.shown = c;
}

void MakeCoordAxes() {
  if (g_coordAxes) return;
  g_coordAxes = new CoordAxes;
  CoordAxes& a = *g_coordAxes;
  a.holder = new assembly(2, 3);
  mvkPassport::MarkSystem(a.holder);
  a.origin = new mvkPointDef();
  CoordAdopt(a.origin);
  for (int i = 0; i < 3; ++i) {
    mvkValue* v = CoordValue(0.0);
    a.values.push_back(v);
    a.origin->SetParameter(static_cast<std::int16_t>(i), v, false);
  }
  a.origin->Build();
  a.colour = new mvkColorRGB();
  CoordAdopt(a.colour);
  a.node = new mvkNodePoint();
  CoordAdopt(a.node);
  a.node->SetParameter(0, a.origin, false);
  a.node->SetParameter(1, a.colour, false);
  PaintCoordAxes(CoordColour());
}

void DeleteCoordAxes() {
  if (!g_coordAxes) return;
  CoordAxes* a = g_coordAxes;
  g_coordAxes = nullptr;
  delete a->node;
  delete a->colour;
  delete a->origin;
  for (mvkPassport* v : a->values) delete v;
  delete a->holder;
  delete a;
}

bool SameCoordTurn(const matrix& a, const matrix& b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (a(i, j) != b(i, j)) return false;
  return true;
}

CoordWindow* CoordOf(HWND hwnd) { return reinterpret_cast<CoordWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

LRESULT CALLBACK CoordWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HELP:
      if (kvShell) kvShell->ShowHelpTopic("::/ViewProject1_p3.htm");
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      if (CoordWindow* w = CoordOf(hwnd)) w->Draw(true);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (CoordWindow* w = CoordOf(hwnd)) w->OnDoubleClick();
      return 0;
    case WM_RBUTTONUP:
      if (CoordWindow* w = CoordOf(hwnd)) w->OnRightClick();
      return 0;
    case WM_SETCURSOR:
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      if (CoordWindow* w = CoordOf(hwnd)) w->OnSetCursor();
      return TRUE;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int CoordWindow::Count() { return g_coordWindows; }
bool CoordWindow::HasAxesModel() { return g_coordAxes != nullptr; }

std::unique_ptr<CoordWindow> CoordWindow::Create(BenchWindow& view) {
  if (!g_coordClassRegistered) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC | CS_DBLCLKS;
    wc.lpfnWndProc = CoordWindowProc;
    wc.cbWndExtra = 4;
    wc.hInstance = kvShell ? kvShell->GetInstance() : nullptr;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kCoordClass;
    g_coordClassRegistered = RegisterClassEx(&wc) != 0;
    if (!g_coordClassRegistered) ReportError("Окно Система координат не зарегистрировано"_kv);
  }
  std::unique_ptr<CoordWindow> w(new CoordWindow(view));
  const RECT picture = view.GetPictureRect();
  w->window_ = CreateWindowEx(0, kCoordClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, picture.right - kSize,
                              picture.top, kSize, kSize, view.GetWindow(), nullptr,
                              kvShell ? kvShell->GetInstance() : nullptr, nullptr);
  if (!w->window_) return nullptr;
  ++g_coordWindows;
  MakeCoordAxes();
  auto* surface = velto::render::QtGLSurface::ForWindow(w->window_);
  w->display_ = std::make_unique<velto::render::Display3D>(std::unique_ptr<velto::render::GLSurface>(surface), 4);
  velto::render::DisplaySettings& settings = w->display_->GetSettings();
  // Every kind shown, wire frame, no trace; arrows a hundredth of the window.
  settings.filter.mode = 0;
  settings.flags = 0;
  settings.arrowSize = kSize * 0.01;
  w->display_->AddObject(g_coordAxes->node->GetImage());
  SetWindowLongPtr(w->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w.get()));
  return w;
}

CoordWindow::CoordWindow(BenchWindow& view) : view_(view) {}

CoordWindow::~CoordWindow() {
  pad_.reset();
  display_.reset();
  if (window_ && IsWindow(window_)) {
    SetWindowLongPtr(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (window_ && --g_coordWindows == 0) DeleteCoordAxes();
}

void CoordWindow::OnDoubleClick() { view_.AlignToNearestAxis(); }

void CoordWindow::OnRightClick() {
  if (view_.IsConsoleShown()) return;
  if (kvShell && kvShell->GetClient() && !view_.IsFullScreen())
    SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(view_.GetWindow()), 0);
  view_.SwitchConsole();
}

void CoordWindow::OnSetCursor() {
  if (view_.IsConsoleShown()) return;
  BenchBar* bar = view_.GetBar();
  const int mode = bar ? bar->GetMode() : 0;
  if (mode != BenchWindow::kRotate && mode != BenchWindow::kShift) return;
  if (kvShell && kvShell->GetClient() && !view_.IsFullScreen())
    SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(view_.GetWindow()), 0);
  bar->ResetMode();
  pad_.reset();
  pad_ = std::make_unique<ViewConsole>(window_, view_, mode == BenchWindow::kRotate ? ViewConsole::kRotationPad
                                                                                   : ViewConsole::kShiftPad);
  if (pad_->GetWindow() && !IsWindowVisible(pad_->GetWindow())) ShowWindow(pad_->GetWindow(), SW_SHOWNOACTIVATE);
}

void CoordWindow::DestroyPads() { pad_.reset(); }

bool CoordWindow::IsVisible() const { return window_ && IsWindowVisible(window_); }

void CoordWindow::ToggleVisible() {
  ShowWindow(window_, IsVisible() ? SW_HIDE : SW_SHOW);
  if (IsVisible()) Draw(true);
}

void CoordWindow::Place() {
  DestroyPads();
  const RECT picture = view_.GetPictureRect();
  MoveWindow(window_, picture.right - kSize, picture.top, kSize, kSize, TRUE);
  if (auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&display_->GetCanvas().GetSurface())) surface->SetMargins(0, 0);
  display_->GetCanvas().UpdateViewport();
  drawn_ = false;
}

void CoordWindow::Draw(bool force) {
  if (!IsVisible() || !display_->GetCanvas().IsReady() || !g_coordAxes) return;
  const matrix turn = view_.GetOrientation();
  const COLORREF c = CoordColour();
  if (!force && drawn_ && c == drawnColour_ && SameCoordTurn(turn, drawnTurn_)) return;
  // A changed "Coord" colour reaches the axes at their next drawing.
  if (c != g_coordAxes->shown) PaintCoordAxes(c);
  if (c != drawnColour_ || !drawn_) display_->RebuildPrimitives();
  drawn_ = true;
  drawnTurn_ = turn;
  drawnColour_ = c;
  // The world axes as the view sees them, the whole of them (scene -1..1) in the window.
  display_->SetViewMatrix(turn);
  display_->SetViewPoint(vector3());
  display_->SetZoom(1.0);
  display_->GetCanvas().UpdateViewport();
  display_->RebuildScene(false);
  display_->ShowScene();
}

}  // namespace velto::ui
