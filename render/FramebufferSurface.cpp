#include "render/FramebufferSurface.h"
#include "render/QtGLSurface.h"

#include <QtGui/QImage>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFramebufferObject>
#include <QtGui/QSurfaceFormat>

#include <algorithm>

namespace velto::render {

FramebufferSurface::FramebufferSurface(int width, int height, COLORREF background)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), background_(background) {
  QSurfaceFormat format;
  format.setVersion(2, 1);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  surface_ = std::make_unique<QOffscreenSurface>();
  surface_->setFormat(format);
  surface_->create();
  context_ = std::make_unique<QOpenGLContext>();
  context_->setFormat(format);
  if (!surface_->isValid() || !context_->create() || !context_->makeCurrent(surface_.get())) return;
  buffer_ = std::make_unique<QOpenGLFramebufferObject>(width_, height_,
                                                       QOpenGLFramebufferObject::CombinedDepthStencil);
  if (!buffer_->isValid()) buffer_.reset();
  context_->doneCurrent();
}

FramebufferSurface::~FramebufferSurface() {
  // The buffer goes with its context current.
  const bool current = buffer_ && context_->makeCurrent(surface_.get());
  buffer_.reset();
  if (current) context_->doneCurrent();
}

bool FramebufferSurface::MakeCurrent() {
  if (!buffer_ || !context_->makeCurrent(surface_.get())) return false;
  return buffer_->bind();
}

bool FramebufferSurface::IsCurrent() const {
  return buffer_ && QOpenGLContext::currentContext() == context_.get();
}

void FramebufferSurface::DoneCurrent() {
  if (buffer_) context_->doneCurrent();
}

bool FramebufferSurface::ReadPicture(int& width, int& height, std::vector<std::uint8_t>& rgb) const {
  if (!buffer_) return false;
  QOpenGLContext* previous = QOpenGLContext::currentContext();
  QSurface* previousSurface = previous ? previous->surface() : nullptr;
  if (!context_->makeCurrent(surface_.get())) return false;
  const QImage image = buffer_->toImage();
  if (previous && previousSurface) previous->makeCurrent(previousSurface);
  else context_->doneCurrent();
  return ImageToRgbRows(image, width, height, rgb);
}

}  // namespace velto::render
