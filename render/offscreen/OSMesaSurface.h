// A canvas surface in memory on Mesa's off-screen renderer, for tests and benchmarks: one RGBA picture
// of the given size with its own compatibility context (depth and stencil buffers, display lists,
// bitmaps, stipple, fog). Single-buffered: Swap does nothing and the picture stays between frames.
#pragma once

#include "render/GLSurface.h"

#include <cstdint>
#include <vector>

namespace velto::render {

class OSMesaSurface : public GLSurface {
 public:
  OSMesaSurface(int width, int height, COLORREF background = 0x00FFFFFF);
  ~OSMesaSurface() override;

  bool HasContext() const override { return context_ != nullptr; }
  bool MakeCurrent() override;
  bool IsCurrent() const override;
  void DoneCurrent() override;
  bool Swap() override { return true; }
  RECT GetClientRect() const override;
  COLORREF GetBackgroundRGB() const override { return background_; }

  void SetBackground(COLORREF c) { background_ = c; }
  // Reports this client area instead of the picture's (a window shrunk to nothing, for example).
  void OverrideClientRect(const RECT& r) { override_ = true; overrideRect_ = r; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The colour of the pixel (x right, y down from the top left corner), as 0x00BBGGRR.
  COLORREF PixelAt(int x, int y) const;
  // The pixels in the picture (x right, y down) for which pred(colour) holds.
  template <class Pred>
  int CountPixels(Pred pred) const {
    int n = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) n += pred(PixelAt(x, y)) ? 1 : 0;
    return n;
  }
  bool ReadPicture(int& width, int& height, std::vector<std::uint8_t>& rgb) const override;
  // Writes the picture as a PNG file (a look at what a test drew).
  bool SavePng(const char* path) const;

 private:
  void* context_ = nullptr;
  int width_, height_;
  COLORREF background_;
  std::vector<std::uint8_t> pixels_;
  bool override_ = false;
  RECT overrideRect_{0, 0, 0, 0};
};

}  // namespace velto::render
