// The back buffer of a picture pane: a memory device context with a bitmap of the pane's client size,
// drawn into by the pane's owner and copied to the pane when it paints. The bitmap is made again when
// the pane's size changes.
#pragma once

#include "platform/WinTypes.h"

namespace velto::monitors {

class BackBuffer {
 public:
  BackBuffer() = default;
  ~BackBuffer();
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;

  // The buffer at the pane's present client size (at least 1 x 1), made or remade as needed.
  HDC Acquire(HWND pane);
  // The buffer as it is (null before the first Acquire).
  HDC Dc() const { return dc_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Whether the buffer exists at the pane's present client size.
  bool Fits(HWND pane) const;
  // Copies the buffer to the pane (WM_PAINT of the pane).
  void Paint(HWND pane) const;

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace velto::monitors
