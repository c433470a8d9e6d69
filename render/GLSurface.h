// The drawing surface under a 3-D canvas: the window (or memory picture) with its OpenGL context.
//
// A canvas owns exactly one surface. The program's windows give a surface on a Qt OpenGL widget
// (one compatibility-profile context per canvas, the previous picture kept between frames); tests and
// benchmarks give a surface on Mesa's off-screen renderer. The canvas never sees which one it has.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <vector>

namespace velto::render {

class GLSurface {
 public:
  virtual ~GLSurface() = default;
  // Whether the surface has its OpenGL context (false when creating it failed).
  virtual bool HasContext() const = 0;
  // Whether the surface can draw now (a window that is not yet on the screen has no picture to draw
  // into; its frames are skipped, which is no failure).
  virtual bool IsReady() const { return true; }
  // Makes the surface's context current on this thread; false on failure.
  virtual bool MakeCurrent() = 0;
  // Whether the surface's context is the current one.
  virtual bool IsCurrent() const = 0;
  // Leaves no context current.
  virtual void DoneCurrent() = 0;
  // Presents the back buffer; false on failure. Single-buffered surfaces do nothing.
  virtual bool Swap() = 0;
  // The client area in pixels (left, top, right, bottom), as the window has it now.
  virtual RECT GetClientRect() const = 0;
  // Whether the context was lost since it was made (a reset of the graphics driver, for example).
  virtual bool IsContextLost() const { return false; }
  // The background colour of the window (COLORREF); white when the surface has no window.
  virtual COLORREF GetBackgroundRGB() const = 0;
  // Shows a dashed rectangle (client pixels) over the picture, or hides it (null); surfaces without a
  // window show nothing.
  virtual void ShowBand(const RECT* band) { (void)band; }
  // The picture the surface shows now, as rows from the top of 32-bit words 0xAARRGGBB (width × height
  // of them); false when the surface cannot give it.
  virtual bool ReadPicture(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    (void)pixels, (void)width, (void)height;
    return false;
  }
};

}  // namespace velto::render
