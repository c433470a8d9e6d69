#include "render/GLPictureWidget.h"

#include <QtCore/QEvent>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFramebufferObject>
#include <QtGui/QOpenGLFunctions>
#include <QtGui/QPainter>
#include <QtGui/QWindow>

namespace velto::render {

namespace {
constexpr const char* kObjectName = "veltoGLPicture";
}  // namespace

GLPictureWidget::GLPictureWidget(const QSurfaceFormat& format, QWidget* parent) : QWidget(parent), format_(format) {
  // The widget paints every pixel of itself: nothing behind it needs painting first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setObjectName(kObjectName);
}

GLPictureWidget* GLPictureWidget::FindIn(QWidget* parent) {
  return parent ? static_cast<GLPictureWidget*>(parent->findChild<QWidget*>(kObjectName)) : nullptr;
}

GLPictureWidget::~GLPictureWidget() {
  if (context_ && surface_ && context_->makeCurrent(surface_.get())) {
    framebuffer_.reset();
    context_->doneCurrent();
  }
  framebuffer_.release();  // a context that cannot be made current takes its objects with it
}

bool GLPictureWidget::isValid() const { return context_ != nullptr; }

QOpenGLContext* GLPictureWidget::context() const { return context_.get(); }

bool GLPictureWidget::event(QEvent* e) {
  // The context is made when the widget is first shown on a window, as the window system then has
  // what it needs.
  if (e->type() == QEvent::Show && !tried_ && window()->windowHandle()) Initialize();
  // A new size gets its framebuffer at once, bound with the context made current (the drawing code
  // does not make current again a context that already is).
  if (e->type() == QEvent::Resize && context_) makeCurrent();
  return QWidget::event(e);
}

void GLPictureWidget::Initialize() {
  tried_ = true;
  auto surface = std::make_unique<QOffscreenSurface>(window()->windowHandle()->screen());
  surface->setFormat(format_);
  surface->create();
  if (!surface->isValid()) return;
  auto context = std::make_unique<QOpenGLContext>();
  context->setFormat(format_);
  context->setScreen(surface->screen());
  if (!context->create()) return;
  surface_ = std::move(surface);
  context_ = std::move(context);
}

bool GLPictureWidget::BindFramebuffer() {
  const qreal ratio = devicePixelRatioF();
  const QSize size(std::max(1, static_cast<int>(width() * ratio)), std::max(1, static_cast<int>(height() * ratio)));
  if (!framebuffer_ || framebuffer_->size() != size) {
    framebuffer_.reset();
    framebuffer_ = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::CombinedDepthStencil);
  }
  return framebuffer_->bind();
}

void GLPictureWidget::makeCurrent() {
  if (!context_ || !context_->makeCurrent(surface_.get())) return;
  BindFramebuffer();
}

void GLPictureWidget::doneCurrent() {
  if (context_) context_->doneCurrent();
}

QImage GLPictureWidget::grabFramebuffer() {
  if (!context_) return {};
  // The drawing code keeps its context current between calls; put back whatever was current.
  QOpenGLContext* before = QOpenGLContext::currentContext();
  QSurface* beforeSurface = before ? before->surface() : nullptr;
  QImage picture;
  if (context_->makeCurrent(surface_.get()) && BindFramebuffer()) {
    // The colours as drawn, whatever the alpha channel holds (the picture is shown opaque).
    const QSize size = framebuffer_->size();
    QImage rows(size, QImage::Format_RGBA8888);
    QOpenGLFunctions* gl = context_->functions();
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, rows.bits());
    for (int y = 0; y < size.height(); ++y) {
      uchar* p = rows.scanLine(y);
      for (int x = 0; x < size.width(); ++x) p[4 * x + 3] = 0xFF;
    }
    picture = rows.mirrored().convertToFormat(QImage::Format_RGB32);
  }
  if (before && before != context_.get()) before->makeCurrent(beforeSurface);
  picture.setDevicePixelRatio(devicePixelRatioF());
  return picture;
}

void GLPictureWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage picture = grabFramebuffer();
  if (picture.isNull()) {
    painter.fillRect(rect(), palette().color(QPalette::Window));
    return;
  }
  painter.drawImage(QPoint(0, 0), picture);
}

}  // namespace velto::render
