#include "ui/TopView.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "kvcore/kvstring.h"
#include "model/geometry/GeomPrimitives.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/GLSurface.h"
#include "render/QtGLSurface.h"
#include "ui/BenchWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace velto::ui {

namespace {

constexpr const char* kTopPaneClass = "AboveView";
constexpr const char* kTopTitleClass = "TitleWindow";
constexpr const char* kTopSplitterClass = "SplitWindow";
constexpr int kTopTitleString = 15;
// The share of the picture's width a new top view takes.
constexpr double kTopShare = 0.2;
// The caption's text starts this far left of the strip's middle.
constexpr int kTopTitleHalfWidth = 40;
constexpr int kTopColourDistance = 50;
bool g_topClassesRegistered = false;

TopView* TopOf(HWND hwnd) { return reinterpret_cast<TopView*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

COLORREF TopBackground(TopView* top) {
  return top ? top->GetDisplay().GetCanvas().GetSurface().GetBackgroundRGB() : RGB(255, 255, 255);
}

// Fills the window with the background of the views and draws the splitter's two edge lines or the
// caption's title in the line colour.
void PaintTopStrip(HWND hwnd, bool splitter) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  TopView* top = TopOf(hwnd);
  const COLORREF background = TopBackground(top);
  const COLORREF line = TopView::LineColour(background);
  RECT r{};
  GetClientRect(hwnd, &r);
  HBRUSH brush = CreateSolidBrush(background);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  if (splitter) {
    HPEN pen = CreatePen(PS_SOLID, 1, line);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 0, r.bottom);
    MoveToEx(dc, r.right - 1, 0, nullptr);
    LineTo(dc, r.right - 1, r.bottom);
    SelectObject(dc, old);
    DeleteObject(pen);
  } else {
    kvstring title;
    LoadResString(title, kTopTitleString);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, line);
    TextOut(dc, r.right / 2 - kTopTitleHalfWidth, 0, title.c_str(), static_cast<int>(std::strlen(title.c_str())));
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK TopTitleProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PaintTopStrip(hwnd, false);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The splitter follows the pointer while the left button holds it (the press holds the pointer).
struct TopDrag {
  HWND splitter = nullptr;
  int grabX = 0;
};
TopDrag g_topDrag;

LRESULT CALLBACK TopSplitterProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintTopStrip(hwnd, true);
      return 0;
    case WM_LBUTTONDOWN:
      g_topDrag = {hwnd, static_cast<short>(LOWORD(static_cast<DWORD>(lParam)))};
      return 0;
    case WM_MOUSEMOVE:
      if (g_topDrag.splitter == hwnd && (wParam & MK_LBUTTON)) {
        if (TopView* top = TopOf(hwnd)) {
          const int dx = static_cast<short>(LOWORD(static_cast<DWORD>(lParam))) - g_topDrag.grabX;
          if (dx != 0) top->Place(top->GetSplitterX() + dx);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      g_topDrag = {};
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK TopPaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps{};
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    if (TopView* top = TopOf(hwnd)) top->Draw();
    return 0;
  }
  if (message == WM_SIZE) {
    if (TopView* top = TopOf(hwnd)) top->GetDisplay().GetCanvas().UpdateViewport();
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

bool RegisterTopClasses() {
  if (g_topClassesRegistered) return true;
  const struct {
    const char* name;
    WNDPROC procedure;
  } classes[] = {{kTopSplitterClass, TopSplitterProc}, {kTopTitleClass, TopTitleProc}, {kTopPaneClass, TopPaneProc}};
  for (const auto& c : classes) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = c.procedure;
    wc.cbWndExtra = 8;
    wc.hInstance = kvShell ? kvShell->GetInstance() : nullptr;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = c.name;
    if (!RegisterClassEx(&wc)) return false;
  }
  g_topClassesRegistered = true;
  return true;
}

}  // namespace

COLORREF TopView::LineColour(COLORREF background) {
  const CustomColor table;
  const auto near = [background](std::uint32_t c) {
    return std::abs(static_cast<int>(GetRValue(c)) - GetRValue(background)) < kTopColourDistance &&
           std::abs(static_cast<int>(GetGValue(c)) - GetGValue(background)) < kTopColourDistance &&
           std::abs(static_cast<int>(GetBValue(c)) - GetBValue(background)) < kTopColourDistance;
  };
  int index = table.GetColor(1) == background ? 0 : 1;
  // Once round the table at most: a background near every colour gets its inverse.
  for (int tries = 0; tries < CustomColor::kCount; ++tries, index = (index + 1) % CustomColor::kCount)
    if (!near(table.GetColor(index))) return static_cast<COLORREF>(table.GetColor(index));
  return RGB(255 - GetRValue(background), 255 - GetGValue(background), 255 - GetBValue(background));
}

TopView::TopView(BenchWindow& main) : main_(main) {}

std::unique_ptr<TopView> TopView::Create(BenchWindow& main) {
  if (!RegisterTopClasses()) ReportError("Вид сверху для верстака не зарегистрирован"_kv);
  const RECT picture = main.GetPictureRect();
  const int width = picture.right - picture.left, height = picture.bottom - picture.top;
  const int caption = GetSystemMetrics(SM_CYCAPTION), frame = GetSystemMetrics(SM_CXFRAME);
  const int w = static_cast<int>(kTopShare * width);
  HINSTANCE instance = kvShell ? kvShell->GetInstance() : nullptr;
  HWND parent = main.GetWindow();
  std::unique_ptr<TopView> top(new TopView(main));
  kvstring title;
  LoadResString(title, kTopTitleString);
  top->pane_ = CreateWindowEx(0, kTopPaneClass, title.c_str(), WS_CHILD | WS_CLIPSIBLINGS, picture.left,
                              picture.top + caption, w, height - caption, parent, nullptr, instance, nullptr);
  if (!top->pane_) ReportError("Вид сверху для верстака не создан"_kv);
  top->title_ = CreateWindowEx(0, kTopTitleClass, "", WS_CHILD | WS_CLIPSIBLINGS, picture.left, picture.top, w, caption,
                               parent, nullptr, instance, nullptr);
  if (!top->title_) {
    top.reset();
    ReportError("Вид сверху для верстака не создан(title)"_kv);
  }
  top->splitter_ = CreateWindowEx(0, kTopSplitterClass, "", WS_CHILD | WS_CLIPSIBLINGS, picture.left + w, picture.top,
                                  frame, height, parent, nullptr, instance, nullptr);
  if (!top->splitter_) {
    top.reset();
    ReportError("Вид сверху для верстака не создан(split)"_kv);
  }
  top->splitX_ = w;
  auto* surface = velto::render::QtGLSurface::ForWindow(top->pane_);
  const SIZE s = main.GetClientSize();
  const double ppu = main.GetPixelsPerUnit();
  top->display_ = std::make_unique<velto::render::Display3D>(std::unique_ptr<velto::render::GLSurface>(surface), 6, 1,
                                                             static_cast<float>(s.cx / ppu), static_cast<float>(s.cy / ppu));
  for (HWND h : {top->pane_, top->title_, top->splitter_})
    SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(top.get()));
  top->TakeScene();
  for (HWND h : {top->pane_, top->title_, top->splitter_}) ShowWindow(h, SW_SHOWNA);
  return top;
}

TopView::~TopView() {
  // The canvas goes with the pane's widget: the display first.
  display_.reset();
  for (HWND h : {pane_, title_, splitter_})
    if (h && IsWindow(h)) {
      SetWindowLongPtr(h, GWLP_USERDATA, 0);
      DestroyWindow(h);
    }
  if (g_topDrag.splitter == splitter_) g_topDrag = {};
}

void TopView::TakeScene() {
  display_->ClearScene();
  velto::render::Display3D& main = main_.GetDisplay();
  for (mvkImage* object : main.GetObjects()) display_->AddObject(object);
  display_->GetSettings().InitFrom(main.GetSettings());
  display_->SetHighlighted(main.GetHighlighted());
}

void TopView::Place(int x) {
  const RECT picture = main_.GetPictureRect();
  const int width = picture.right - picture.left, height = picture.bottom - picture.top;
  const int caption = GetSystemMetrics(SM_CYCAPTION), frame = GetSystemMetrics(SM_CXFRAME);
  x = std::clamp(x, 0, std::max(0, width - frame));
  splitX_ = x;
  MoveWindow(title_, picture.left, picture.top, x, caption, TRUE);
  MoveWindow(pane_, picture.left, picture.top + caption, x, std::max(0, height - caption), TRUE);
  MoveWindow(splitter_, picture.left + x, picture.top, frame, height, TRUE);
  // The picture fills the pane at once.
  if (auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&display_->GetCanvas().GetSurface())) surface->SetMargins(0, 0);
  display_->GetCanvas().UpdateViewport();
  InvalidateRect(title_, nullptr, TRUE);
  InvalidateRect(splitter_, nullptr, TRUE);
  Draw();
}

bool TopView::FollowResize(int oldWidth) {
  const RECT picture = main_.GetPictureRect();
  const int width = picture.right - picture.left;
  const int x = oldWidth > 0 ? static_cast<int>(std::lround(static_cast<double>(width) * splitX_ / oldWidth)) : splitX_;
  if (x <= 2 * GetSystemMetrics(SM_CXFRAME)) return false;
  Place(x);
  return true;
}

void TopView::Draw() {
  if (!display_->GetCanvas().IsReady()) return;
  // From the main view's target, turned with it, as wide and high as it shows.
  const SIZE s = main_.GetClientSize();
  const double ppu = main_.GetPixelsPerUnit();
  if (ppu > 0) display_->SetFixedExtents(static_cast<float>(s.cx / ppu), static_cast<float>(s.cy / ppu));
  display_->SetViewMatrix(main_.GetOrientation());
  display_->SetViewPoint(main_.GetTarget());
  display_->SetZoom(main_.GetScale());
  display_->GetCanvas().UpdateViewport();
  display_->RebuildScene(false);
  display_->ShowScene();
}

}  // namespace velto::ui
