#include "render/offscreen/OSMesaSurface.h"

#include <GL/osmesa.h>
#include <QtGui/QImage>

#include <cstring>

namespace velto::render {

OSMesaSurface::OSMesaSurface(int width, int height, COLORREF background)
    : width_(width < 1 ? 1 : width), height_(height < 1 ? 1 : height), background_(background),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0) {
  context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
}

OSMesaSurface::~OSMesaSurface() {
  if (context_) {
    if (IsCurrent()) OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
    OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
  }
}

bool OSMesaSurface::MakeCurrent() {
  if (!context_) return false;
  return OSMesaMakeCurrent(static_cast<OSMesaContext>(context_), pixels_.data(), GL_UNSIGNED_BYTE, width_, height_) ==
         GL_TRUE;
}

bool OSMesaSurface::IsCurrent() const {
  return context_ && OSMesaGetCurrentContext() == static_cast<OSMesaContext>(context_);
}

void OSMesaSurface::DoneCurrent() {
  if (IsCurrent()) OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
}

RECT OSMesaSurface::GetClientRect() const {
  if (override_) return overrideRect_;
  return RECT{0, 0, width_, height_};
}

COLORREF OSMesaSurface::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFFFFu;
  if (IsCurrent()) glFinish();
  // Mesa's rows run bottom up.
  const std::size_t i = (static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
  return RGB(pixels_[i], pixels_[i + 1], pixels_[i + 2]);
}

bool OSMesaSurface::ReadPicture(int& width, int& height, std::vector<std::uint8_t>& rgb) const {
  if (IsCurrent()) glFinish();
  width = width_;
  height = height_;
  rgb.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      // The rows of the memory picture run from the bottom up.
      const std::size_t i = (static_cast<std::size_t>(height_ - 1 - y) * width_ + x) * 4;
      std::uint8_t* d = rgb.data() + (static_cast<std::size_t>(y) * width_ + x) * 3;
      d[0] = pixels_[i], d[1] = pixels_[i + 1], d[2] = pixels_[i + 2];
    }
  return true;
}

bool OSMesaSurface::SavePng(const char* path) const {
  if (IsCurrent()) glFinish();
  QImage image(width_, height_, QImage::Format_RGBX8888);  // the picture is opaque whatever its alpha bytes say
  for (int y = 0; y < height_; ++y)
    std::memcpy(image.scanLine(y), pixels_.data() + static_cast<std::size_t>(height_ - 1 - y) * width_ * 4,
                static_cast<std::size_t>(width_) * 4);
  for (int y = 0; y < height_; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < width_; ++x) line[x * 4 + 3] = 255;
  }
  return image.save(path);
}

}  // namespace velto::render
