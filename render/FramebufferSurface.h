// A canvas surface in memory on the window system's OpenGL: an off-screen context of its own (the same
// compatibility profile as the windows' canvases) drawing into a frame buffer object of a fixed size, for
// pictures that no window shows (the previews of assemblies). Single-buffered: Swap does nothing and the
// picture stays until the next frame.
#pragma once

#include "render/GLSurface.h"

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace velto::render {

class FramebufferSurface : public GLSurface {
 public:
  FramebufferSurface(int width, int height, COLORREF background);
  ~FramebufferSurface() override;

  bool HasContext() const override { return buffer_ != nullptr; }
  bool IsReady() const override { return buffer_ != nullptr; }
  bool MakeCurrent() override;
  bool IsCurrent() const override;
  void DoneCurrent() override;
  bool Swap() override { return true; }
  RECT GetClientRect() const override { return RECT{0, 0, width_, height_}; }
  COLORREF GetBackgroundRGB() const override { return background_; }
  bool ReadPicture(int& width, int& height, std::vector<std::uint8_t>& rgb) const override;

 private:
  int width_, height_;
  COLORREF background_;
  std::unique_ptr<QOffscreenSurface> surface_;
  std::unique_ptr<QOpenGLContext> context_;
  std::unique_ptr<QOpenGLFramebufferObject> buffer_;
};

}  // namespace velto::render
