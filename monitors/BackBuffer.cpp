#include "monitors/BackBuffer.h"

#include "platform/WinGdi.h"
#include "platform/WinUser.h"

#include <algorithm>

namespace velto::monitors {

BackBuffer::~BackBuffer() {
  if (!dc_) return;
  SelectObject(dc_, oldBitmap_);
  if (bitmap_) DeleteObject(bitmap_);
  DeleteDC(dc_);
}

bool BackBuffer::Fits(HWND pane) const {
  RECT r{};
  GetClientRect(pane, &r);
  return dc_ && r.right - r.left == width_ && r.bottom - r.top == height_;
}

HDC BackBuffer::Acquire(HWND pane) {
  RECT r{};
  GetClientRect(pane, &r);
  const int w = std::max(1, static_cast<int>(r.right - r.left)), h = std::max(1, static_cast<int>(r.bottom - r.top));
  if (dc_ && w == width_ && h == height_) return dc_;
  if (!dc_) dc_ = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(dc_, w, h);
  if (!b) return dc_;
  HGDIOBJ old = SelectObject(dc_, b);
  if (bitmap_) DeleteObject(bitmap_);
  else oldBitmap_ = old;
  bitmap_ = b;
  width_ = w;
  height_ = h;
  return dc_;
}

void BackBuffer::Paint(HWND pane) const {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(pane, &ps);
  if (dc_) BitBlt(dc, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
  EndPaint(pane, &ps);
}

}  // namespace velto::monitors
