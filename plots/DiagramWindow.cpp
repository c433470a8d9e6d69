#include "plots/DiagramWindow.h"
#include "plots/ScreenPlace.h"

#include "expressions/Table.h"
#include "plots/PictureExport.h"
#include "plots/TableDiagram.h"
#include "platform/WinGdi.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace velto::plots {

namespace {

constexpr const char* kClass = "VeltoDiagram";

}  // namespace

HWND DiagramWindow::Create(HWND owner, const std::string& title, DiagramWindow* self) {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DiagramWindow::Proc;
    wc.hbrBackground = CreateSolidBrush(RGB(255, 255, 255));
    wc.lpszClassName = kClass;
    RegisterClassEx(&wc);
  });
  HWND window = CreateWindowEx(0, kClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480,
                               owner, nullptr, nullptr, self);
  PlaceOnScreen(window, false);
  return window;
}

DiagramWindow* DiagramWindow::Open(HWND owner, const Table& table, const std::string& title) {
  auto* self = new DiagramWindow;
  const int n = table.GetNColumns();
  std::vector<kvstring> names;
  for (int i = 0; i < n; ++i) names.push_back(table.GetName(i));
  self->diagram_ = std::make_unique<TableDiagram>(nullptr, n, nullptr, names.data(), nullptr, table, nullptr);
  self->window_ = Create(owner, title, self);
  if (!self->window_) {
    delete self;
    return nullptr;
  }
  self->AttachSurface();
  ShowWindow(self->window_, SW_SHOW);
  self->Redraw();
  return self;
}

DiagramWindow* DiagramWindow::OpenEmpty(HWND owner, int n, const kvstring* names, const std::string& title) {
  auto* self = new DiagramWindow;
  self->diagram_ = std::make_unique<TableDiagram>(nullptr, n, nullptr, names, nullptr, false, nullptr, false);
  self->window_ = Create(owner, title, self);
  if (!self->window_) {
    delete self;
    return nullptr;
  }
  self->AttachSurface();
  ShowWindow(self->window_, SW_SHOW);
  self->Redraw();
  return self;
}

DiagramWindow* DiagramWindow::Of(HWND window) {
  return window && IsWindow(window) ? reinterpret_cast<DiagramWindow*>(GetWindowLongPtr(window, GWLP_USERDATA)) : nullptr;
}

DiagramWindow::~DiagramWindow() {
  if (buffer_) {
    SelectObject(buffer_, static_cast<HGDIOBJ>(oldBitmap_));
    DeleteObject(bitmap_);
    DeleteDC(buffer_);
  }
}

void DiagramWindow::Resize() {
  RECT r{};
  GetClientRect(window_, &r);
  const int w = std::max(1, static_cast<int>(r.right - r.left)), h = std::max(1, static_cast<int>(r.bottom - r.top));
  if (buffer_ && w == width_ && h == height_) return;
  if (!buffer_) buffer_ = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(buffer_, w, h);
  if (!b) return;
  HGDIOBJ old = SelectObject(buffer_, b);
  if (bitmap_) DeleteObject(bitmap_);
  else oldBitmap_ = old;
  bitmap_ = b;
  width_ = w;
  height_ = h;
}

HDC DiagramWindow::Surface() {
  Resize();
  return buffer_;
}

void DiagramWindow::AttachSurface() {
  // Drawings the diagram makes on its own window go to the back buffer and are then shown.
  diagram_->SetWindowSurface([this] { return Surface(); }, [this] { Show(); });
}

void DiagramWindow::Show() { InvalidateRect(window_, nullptr, FALSE); }

void DiagramWindow::Redraw() {
  HDC dc = Surface();
  if (!dc) return;
  PictureOptions o;
  o.right = width_;
  o.bottom = height_;
  o.noBackground = 0;
  // The screen picture is drawn like a picture of the window's own size (the curves' letter marker too).
  diagram_->SetOutputOptions(o);
  diagram_->Draw(dc, std::string());
  diagram_->ResetOutputOptions();
  Show();
}

void DiagramWindow::Add(const double* record, int count) {
  HDC dc = Surface();
  PictureOptions o;
  o.right = width_;
  o.bottom = height_;
  o.noBackground = 0;
  diagram_->SetOutputOptions(o);
  diagram_->add(count, record, dc);
  diagram_->ResetOutputOptions();
  Show();
}

bool DiagramWindow::SavePicture(const std::string& path, int width, int height, bool whiteBackground) {
  PictureSettings s;
  s.format = FormatOfFileName(path);
  s.width = width;
  s.height = height;
  s.whiteBackground = whiteBackground ? 1 : 0;
  return s.Write(window_, path);
}

LRESULT DiagramWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  DiagramWindow* self = reinterpret_cast<DiagramWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProc(hwnd, message, wParam, lParam);
  TableDiagram& d = *self->diagram_;
  // The commands draw into the back buffer with the window's size in force.
  const auto command = [&](auto&& f) {
    HDC dc = self->Surface();
    PictureOptions o;
    o.right = self->width_;
    o.bottom = self->height_;
    o.noBackground = 0;
    d.SetOutputOptions(o);
    f(dc);
    d.ResetOutputOptions();
    self->Show();
  };
  switch (message) {
    case WM_SIZE:
      if (self->window_) self->Redraw();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (self->buffer_) BitBlt(dc, 0, 0, self->width_, self->height_, self->buffer_, 0, 0, SRCCOPY);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case kDrawPictureMessage: {
      const auto* o = reinterpret_cast<const PictureOptions*>(lParam);
      if (!o || !wParam) return 0;
      d.SetOutputOptions(*o);
      d.Draw(reinterpret_cast<HDC>(wParam), "HardCopy");
      d.ResetOutputOptions();
      return static_cast<LRESULT>(RGB(255, 255, 255));
    }
    case WM_GETDLGCODE:
      // Its keys (Ctrl+S, Ctrl+C) are its own, not the frame's shortcuts.
      return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      switch (static_cast<int>(wParam)) {
        case VK_ADD:
        case VK_OEM_PLUS:
          command([&](HDC dc) {
            d.ZoomInX(dc);
            d.ZoomInY(!d.settings().currentColumnOnly, dc);
          });
          return 0;
        case VK_SUBTRACT:
        case VK_OEM_MINUS:
          command([&](HDC dc) {
            d.ZoomOutX(dc);
            d.ZoomOutY(!d.settings().currentColumnOnly, dc);
          });
          return 0;
        case VK_LEFT: command([&](HDC dc) { d.StepLeft(dc); }); return 0;
        case VK_RIGHT: command([&](HDC dc) { d.StepRight(dc); }); return 0;
        case VK_UP: command([&](HDC dc) { d.StepUp(!d.settings().currentColumnOnly, dc); }); return 0;
        case VK_DOWN: command([&](HDC dc) { d.StepDown(!d.settings().currentColumnOnly, dc); }); return 0;
        case VK_TAB: command([&](HDC dc) { d.NextCurrentColumn(dc); }); return 0;
        case 'T': command([&](HDC) { d.ToggleCurrentColumnOnly(true); }); return 0;
        case 'Y': command([&](HDC dc) { d.AutoScaleCurrentY(dc); }); return 0;
        case 'S':
          // Ctrl+S: the picture into a file, at the window's size.
          if (GetKeyState(VK_CONTROL) < 0) {
            PictureSettings picture;
            picture.SaveAs(hwnd, 1, std::string());
          }
          return 0;
        case 'C':
        case VK_INSERT:
          // Ctrl+C or Ctrl+Insert: the picture on the clipboard, at the window's size.
          if (GetKeyState(VK_CONTROL) < 0) {
            PictureSettings picture;
            picture.SavePicture(hwnd, false);
          }
          return 0;
        case VK_HOME:
          command([&](HDC dc) {
            d.AutoScaleX(dc);
            d.AutoScaleY(true, dc);
          });
          return 0;
        default:
          break;
      }
      break;
    case WM_MOUSEWHEEL:
      command([&](HDC dc) {
        const bool all = !d.settings().currentColumnOnly;
        if (GET_WHEEL_DELTA_WPARAM(wParam) > 0) {
          d.ZoomInX(dc);
          d.ZoomInY(all, dc);
        } else {
          d.ZoomOutX(dc);
          d.ZoomOutY(all, dc);
        }
      });
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      self->dragging_ = true;
      self->dragOut_ = message == WM_RBUTTONDOWN;
      self->dragKeys_ = static_cast<int>(wParam & (MK_SHIFT | MK_CONTROL));
      self->dragX_ = GET_X_LPARAM(lParam);
      self->dragY_ = GET_Y_LPARAM(lParam);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (self->dragging_ && self->dragOut_ == (message == WM_RBUTTONUP)) {
        self->dragging_ = false;
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        // Shift keeps the band to x, Ctrl to y; a band needs some extent in each direction it acts on.
        const bool alongX = self->dragKeys_ != MK_CONTROL, alongY = self->dragKeys_ != MK_SHIFT;
        if ((!alongX || std::abs(x - self->dragX_) > 4) && (!alongY || std::abs(y - self->dragY_) > 4)) {
          command([&](HDC dc) {
            // The band's corners are read in the mapping of the last drawing.
            d.BeginDraw(dc);
            d.SetIsotropicWidth(0, 0, 1);
            d.SetBandStart(self->dragX_, self->dragY_);
            d.SetBandEnd(x, y);
            d.EndDraw();
            const bool out = self->dragOut_;
            if (alongX && alongY) out ? d.ZoomOutToBand(dc) : d.ZoomToBand(dc);
            else if (alongX) out ? d.ZoomOutToBandX(dc) : d.ZoomToBandX(dc);
            else out ? d.ZoomOutToBandY(dc) : d.ZoomToBandY(dc);
          });
        }
        // The context menu of the right button's release has nothing to offer after a band.
        return 0;
      }
      break;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_NCDESTROY: {
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      delete self;
      return DefWindowProc(hwnd, message, wParam, lParam);
    }
    default:
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace velto::plots
